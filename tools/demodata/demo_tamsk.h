// The minigun boss's arena: a stage of its own (world "tovenar\w_tamsk",
// act 5 stage 2, reached by the developer start "--world 40") with Tamsk
// on his five positions of an action area, the hero facing him, the models
// his grenade and his broken minigun need, and the videos the bosses on foot
// ask for.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoTamskLayout {
  static constexpr const char* kLevelFile = "tovenar\\w_tamsk.teb";
  static constexpr const char* kWorldName = "w_tamsk";
  static constexpr int kWorldIndex = 40;
  // The same arena as the story's act 5 stage 2 (world "tovenar\w_w5s2",
  // "--world 19"), with both of the hero's covers: the HUD there has the
  // arrows that point to the cover the hero can hop to.
  static constexpr const char* kStoryLevelFile = "tovenar\\w_w5s2.teb";
  static constexpr const char* kStoryWorldName = "w_w5s2";
  static constexpr int kStoryWorldIndex = 19;
  static constexpr const char* kSector = "arena";
  static constexpr const char* kAreaNode = "tamsk_area";
  static constexpr const char* kTamskNode = "boss_tamsk";
  static constexpr const char* kTamskModel = "demo_tamsk";
  static constexpr const char* kHeroNode = "dresko";
  // Tamsk's positions 0-4 (4 the centre), the same for both phases (groups
  // 0-4 and 5-9). Positions 1 and 4 lie straight ahead of the hero, who
  // stands at the origin facing +z and hides in no cover (his group is 0):
  // Tamsk walks from the centre to 1, from where he can fire at group 0.
  // His positions lie on a raised floor kPlatformHeight high, where the
  // hero's level aim meets him.
  static constexpr float kPlatformHeight = 60.0f;
  static constexpr float kPlatformLo[3] = {-1500.0f, 0.0f, 300.0f};
  static constexpr float kPlatformHi[3] = {1500.0f, 60.0f, 1600.0f};
  static constexpr float kPositions[5][3] = {{-600.0f, 60.0f, 900.0f},
                                             {0.0f, 60.0f, 600.0f},
                                             {600.0f, 60.0f, 900.0f},
                                             {900.0f, 60.0f, 400.0f},
                                             {0.0f, 60.0f, 1000.0f}};
  // In the shotgun phase his position 0 lies between 1 and the centre, on
  // the hero's line as well: from the centre he goes there.
  static constexpr float kShotgunPosition0[3] = {0.0f, 60.0f, 800.0f};
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, 0.0f};
  // One health bar: thirty-five of the hero's shots (10 each) bring him
  // down with his minigun (the shotgun phase needs a hero in cover, which
  // this arena does not give him).
  static constexpr int kTamskHealth = 350;
  static constexpr int kTamskHealthBars = 1;
  // With Options::tamskTwoBars he has two bars of half the health each: the
  // first emptied destroys his minigun and he goes on with his shotgun.
  static constexpr int kTwoBars = 2;
  // With Options::tamskCover the hero has a cover a few steps to his right
  // (his group 0) and the fight starts with his run to it, through Tamsk's
  // standing fire.
  static constexpr const char* kHeroCover = "hero_cover_0";
  static constexpr float kHeroCoverAt[3] = {300.0f, 0.0f, 100.0f};
  // With Options::tamskSecondCover a second one further right, which the
  // hero in the first can hop to.
  static constexpr const char* kSecondHeroCover = "hero_cover_1";
  static constexpr float kSecondHeroCoverAt[3] = {700.0f, 0.0f, 100.0f};
  static constexpr int kHeroHealth = 20000;
  static constexpr int kMinigunKind = 17;
  // The videos the bosses on foot ask for: the minigun boss's death and the
  // act-four stand-off's success.
  static constexpr const char* kVideos[2] = {"cs_l5s6", "cs_l4s4"};
};

// Tamsk's animations (the model carries its own set), and his model: his
// walks move him as gaits do.
const std::vector<std::string>& TamskSegmentNames();
assetkit::ActrWriter TamskModel();
// One of his positions: an open act point for enemies of wave 0 in `group`
// (the position, plus 5 in his second phase), facing the hero's side (-z).
assetkit::LevelNode TamskPositionPoint(const std::string& name, int group, const float at[3]);
// The level file and the sector packages of the arena.
bool AddDemoTamsk(assetkit::PackageWriter& allpaks, std::string* error, const Options& options = Options{});
// The arena's sound package (act 5, stage 2).
void AppendTamskFiles(std::vector<NeededFile>& files);

}  // namespace demodata
