// The act-four stand-off: a stage of its own (world "tovenar\w_borsk", act 4
// stage 2, reached by the developer start "--world 39"). Vadrik ("boss_borsk")
// stands with Miravel ("boss_miravel", his linked partner) and the first hero
// Dresko across the yard; the player is Fenwald, the second hero, at his
// sniper point ("FenwaldSniperPt") with a sniper rifle. The boss section
// begins when play starts: 21 seconds to shoot. A hit on Vadrik is the
// success (his death pose, then the video "cs_l4s4" and the end of the
// stage); when the time runs out the timeout scene ("w4s3_outcome_to", a
// cut-scene rig) plays and the death menu opens.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoStandoffLayout {
  static constexpr int kWorld = 39;
  static constexpr const char* kLevelFile = "tovenar\\w_borsk.teb";
  static constexpr const char* kWorldName = "w_borsk";
  static constexpr const char* kSector = "yard";
  static constexpr const char* kSniperNode = "fenwald";
  static constexpr const char* kSniperPoint = "FenwaldSniperPt";
  static constexpr const char* kFirstHeroNode = "dresko";
  static constexpr const char* kBossNode = "boss_borsk";
  static constexpr const char* kSecondNode = "boss_miravel";
  static constexpr const char* kTimeoutScene = "w4s3_outcome_to";
  // The outcome scenes of a hit on Miravel and of a hit on the partner.
  static constexpr const char* kSecondHitScene = "w4s3_outcome_mh";
  static constexpr const char* kPartnerHitScene = "w4s3_outcome_ph";
  // The sniper stands in a pit (his eye at the others' chests). The scene
  // stands where his aim, held between the yaws 2.0 and 2.5, can reach it:
  // the section turns him towards Dresko, who stands on the yaw 2.0 (where
  // the aim the sniper starts with is held), with Vadrik in front of him on
  // the same line; Miravel stands on the yaw 2.3, out of the line.
  static constexpr float kSniperAt[3] = {0.0f, -60.0f, 0.0f};
  static constexpr float kBossAt[3] = {1091.0f, 0.0f, 499.0f};
  static constexpr float kFirstHeroAt[3] = {1455.0f, 0.0f, 666.0f};
  static constexpr float kSecondAt[3] = {969.0f, 0.0f, 866.0f};
  // Enough that the one shot does not kill him (his death would end the
  // stage before the success is played).
  static constexpr int kBossHealth = 3000;
  // With Options::standoffLine 3 he has this little: the one shot kills him.
  static constexpr int kFrailBossHealth = 50;
  static constexpr int kSniperRifle = 13;
  static constexpr const char* kBossModel = "demo_vadrik";
  static constexpr const char* kSecondModel = "demo_miravel";
  static constexpr std::uint32_t kBossJacket = 0xFF2020C0;
  static constexpr std::uint32_t kSecondJacket = 0xFFC0C020;
  // With Options::standoffGunman: a gunman right of Vadrik, out of the
  // line between the sniper and the others, whom the level tells to fire at
  // the sniper kGunmanFiresAt seconds into play and fells at kGunmanFelledAt.
  static constexpr const char* kGunmanNode = "standoff_gunman";
  static constexpr const char* kGunmanModel = "demo_standoff_gunman";
  static constexpr std::uint32_t kGunmanJacket = 0xFF601010;
  static constexpr float kGunmanAt[3] = {1280.0f, 0.0f, 226.0f};
  static constexpr const char* kGunmanTimer = "standoff_gunman_timer";
  static constexpr float kGunmanFiresAt = 1.0f;
  static constexpr float kGunmanFelledAt = 4.0f;
};

// The stand-off's poses (both characters) with the enemy set.
std::vector<std::string> StandoffSegmentNames();
bool AddDemoStandoff(assetkit::PackageWriter& allpaks, std::string* error, const Options& options = Options{});
// The stage's sound package (act 4, stage 2).
void AppendStandoffFiles(std::vector<NeededFile>& files);

}  // namespace demodata
