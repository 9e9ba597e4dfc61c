// The boss arena: the stage of the developer start "--world 37" (world
// "tovenar\w_grell"), a room where the hero faces Grell, the shotgun boss on
// foot, who holds two act points of his room ("Enemy_TV_Act" and
// "Enemy_Stereo_Act") and runs between them along the action area's paths.
// The hero enters with the fight already on: the level starts the action
// area's wave (Grell is its one enemy) as a boss fight when play starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoBossLayout {
  static constexpr int kWorld = 37;
  static constexpr const char* kLevelFile = "tovenar\\w_grell.teb";
  static constexpr const char* kWorldName = "w_grell";
  static constexpr const char* kSector = "grellroom";
  // The room: its floor, the hero's place (facing +z, towards Grell) and Grell's.
  static constexpr float kRoomLo[3] = {580.0f, -20.0f, 1170.0f};
  static constexpr float kRoomHi[3] = {2180.0f, 0.0f, 3170.0f};
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {1380.0f, 0.0f, 1570.0f};
  // Grell's half of the room is a raised floor kPlatformHeight high: the
  // hero's level aim meets him there over his crates.
  static constexpr float kPlatformLo[3] = {580.0f, 0.0f, 2250.0f};
  static constexpr float kPlatformHi[3] = {2180.0f, 110.0f, 3170.0f};
  static constexpr const char* kGrellNode = "grell";
  static constexpr float kGrellAt[3] = {1380.0f, 110.0f, 2700.0f};
  static constexpr int kGrellHealth = 400;
  static constexpr int kGrellHealthBars = 4;
  static constexpr int kGrellWeapon = 5;  // the 12-gauge shotgun
  static constexpr std::uint32_t kGrellJacket = 0xFF801818;
  static constexpr const char* kGrellModel = "demo_grell";
  // His act points, straight ahead of the hero, each behind a low crate he
  // crouches behind and pops out of, and the action area they belong to.
  static constexpr const char* kActPoints[2] = {"Enemy_TV_Act", "Enemy_Stereo_Act"};
  static constexpr float kActAt[2][3] = {{1380.0f, 110.0f, 2420.0f}, {1380.0f, 110.0f, 2620.0f}};
  static constexpr float kCrateAhead = 80.0f;
  static constexpr float kCrateHeight = 50.0f;
  // With Options::grellSofa the point behind is his sofa ("Enemy_Sofa_Act"):
  // the way from the TV to it is blocked, and he is sent to the act point
  // between first ("EnemyAct 4", on his line between the two, with a path
  // of its own from the TV).
  static constexpr const char* kSofaPoint = "Enemy_Sofa_Act";
  static constexpr const char* kBetweenPoint = "EnemyAct 4";
  static constexpr float kBetweenAt[3] = {1380.0f, 110.0f, 2520.0f};
  // The video of his death.
  static constexpr const char* kVideo = "cs_l1s3";
  static constexpr const char* kAreaNode = "grell_area";
  static constexpr const char* kPath = "grell_run";
};

// Adds the arena's level file and sector packages to allpaks.
bool AddDemoBossStage(assetkit::PackageWriter& allpaks, std::string* error, const Options& options = Options{});
// The files the arena needs in the nested packages: its act's sound package
// and the thought-bubble icons.
void AppendBossFiles(std::vector<NeededFile>& files);
// The boss model's segment names: the boss table with the enemy set.
std::vector<std::string> GrellSegmentNames();
// An act point for enemies (m_whoFor 2) of the area's wave 0, facing the
// hero (-z): low cover (m_type 0) unless another type is given (2: open).
assetkit::LevelNode GrellActPoint(const char* name, const float at[3], int type = 0);
// An action-mode path between two act points named in `names`, from a to b;
// its run animations (by their numbers in the boss table, there and back)
// tell Grell to run it with his own animations instead of walking it.
assetkit::LevelNode GrellRunPath(const std::string& name, const char* const names[2], const float* a, const float* b,
                                 int runThere, int runBack);

}  // namespace demodata
