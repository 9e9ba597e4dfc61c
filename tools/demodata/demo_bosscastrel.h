// Castrel's arena: a stage of its own (world "tovenar\w_castrel", act 5
// stage 3, reached by the developer start "--world 41"). Castrel mans the
// mounted gun ("castrel gun") across the hall from the hero; the partner
// Fenwald runs to his point by the wall when the gun is manned. The gun
// duels with the two heroes while the hero's fire wears Castrel down through
// his seven stages; once he is nearly spent the level sends Fenwald along
// his run, Fenwald throws his grenade, the gun blows up, the cut-scene is
// asked for, and Castrel draws on the hero, who must shoot first.
//
// The gun's linked nodes (each the first child of the one before): the seat
// Castrel sits at, the hero's place for the finale, Castrel's place for it,
// and the point Fenwald runs to.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoCastrelLayout {
  static constexpr int kWorld = 41;
  static constexpr const char* kLevelFile = "tovenar\\w_castrel.teb";
  static constexpr const char* kWorldName = "w_castrel";
  // The same arena as the story's act 5 stage 3 (world "tovenar\w_w5s3",
  // "--world 20"), the stage the story goes on to from the minigun arena.
  static constexpr const char* kStoryLevelFile = "tovenar\\w_w5s3.teb";
  static constexpr const char* kStoryWorldName = "w_w5s3";
  static constexpr int kStoryWorld = 20;
  static constexpr const char* kSector = "hall";
  static constexpr const char* kAreaNode = "castrel_area";
  static constexpr const char* kHeroNode = "dresko";
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr const char* kCastrelNode = "castrel";
  static constexpr const char* kGunNode = "castrel gun";
  static constexpr const char* kPartnerRun = "fenwald_run";
  // Behind the hero's start: entered, Castrel is put at his action point.
  static constexpr const char* kOrderTrigger = "castrel_order_box";
  static constexpr float kOrderAt[3] = {0.0f, 0.0f, -300.0f};
  // The hero at the origin facing +z, Castrel's gun straight ahead on a
  // raised floor kPlatformHeight high, where the hero's level aim meets him.
  static constexpr float kPlatformHeight = 110.0f;
  static constexpr float kPlatformLo[3] = {-1500.0f, 0.0f, 1000.0f};
  static constexpr float kPlatformHi[3] = {1500.0f, 110.0f, 1800.0f};
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, 0.0f};
  static constexpr float kGunAt[3] = {0.0f, 110.0f, 1300.0f};
  static constexpr float kSeatAt[3] = {0.0f, 110.0f, 1250.0f};
  // Castrel's place for the draw: on a step before the platform, low enough
  // that the hero's level aim (his eyes, 200 up) meets his chest.
  static constexpr float kEndAt[3] = {0.0f, 65.0f, 900.0f};
  static constexpr float kStepLo[3] = {-100.0f, 0.0f, 800.0f};
  static constexpr float kStepHi[3] = {100.0f, 65.0f, 1000.0f};
  static constexpr float kPartnerAt[3] = {-700.0f, 0.0f, 200.0f};
  static constexpr float kPartnerPointAt[3] = {-700.0f, 0.0f, 600.0f};
  // Fenwald's run before his grenade: from his point towards the gun.
  static constexpr float kPartnerRunPoints[2][3] = {{-700.0f, 0.0f, 600.0f}, {-500.0f, 0.0f, 800.0f}};
  // Castrel's health: the seven stages' thresholds lie below 500.
  static constexpr int kCastrelHealth = 500;
  // The level sends Fenwald along his run at this health (Castrel keeps 10
  // while the fight runs: the last stage ends below 16).
  static constexpr int kRunHealth = 15;
  static constexpr int kHeroHealth = 20000;
  // The hero's guns in this fight: the assault rifle (kind 10, 25 a hit)
  // for the gun duel, and the sniper rifle (kind 13, 200 a hit), whose one
  // shot brings Castrel down from the 100 he draws with: the picture fades
  // to the last cut-scene after the player's first shot.
  static constexpr int kHeroRifle = 10;
  static constexpr int kHeroSniperRifle = 13;
  static constexpr const char* kCastrelModel = "demo_castrel";
  static constexpr const char* kPartnerModel = "demo_castrel_fenwald";
  static constexpr const char* kGunModel = "demo_castrel_gun";
  static constexpr std::uint32_t kCastrelJacket = 0xFF20A020;
  // The videos of the finale: the gun's end and the last shot.
  static constexpr const char* kVideos[2] = {"cs_l5s7", "cs_l5s8"};
};

// With Options::castrelCover his act point at the seat is low cover instead
// of open.
bool AddDemoCastrel(assetkit::PackageWriter& allpaks, std::string* error, const Options& options = Options{});
// The arena's sound package (act 5, stage 3).
void AppendCastrelFiles(std::vector<NeededFile>& files);

}  // namespace demodata
