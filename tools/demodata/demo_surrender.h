// The gunpoint yard: a small stage of its own (world "tovenar\w_testhobbe",
// the developer start "--world 43") where enemies give up to the hero. He
// starts with his pistol facing a row of guards a few strides ahead, each
// standing idle with his gun held out towards him: a shot on a guard's gun
// knocks it out of his hand, a shot on his gun hand makes him drop it, and
// either way he gives up (his status icon shows over him). His shotgun, the
// second weapon, never makes anyone give up; its blast throws a guard back
// against the wall behind him, where the body slides down.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoSurrenderLayout {
  static constexpr int kWorld = 43;
  static constexpr const char* kLevelFile = "tovenar\\w_testhobbe.teb";
  static constexpr const char* kWorldName = "w_testhobbe";
  static constexpr const char* kSector = "gunpoint";
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1200.0f};
  // The hero facing +z with his pistol (kind 0) in hand, his shotgun (kind 5)
  // second.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroHealth = 5000;
  static constexpr int kHeroShotgun = 5;
  // The guards, idle and facing the hero (-z), straight ahead of him.
  static constexpr int kGuards = 1;
  static constexpr const char* kGuardNames[kGuards] = {"guard_ahead"};
  static constexpr float kGuardAt[kGuards][3] = {{22.0f, 90.0f, -600.0f}};
  // The stand the guards stand on, raising their guns into the line of fire.
  static constexpr float kStandLo[3] = {-400.0f, 0.0f, -700.0f};
  static constexpr float kStandHi[3] = {400.0f, 90.0f, -300.0f};
  static constexpr int kGuardHealth = 200;
};

// The stage's level file and its sector packages into allpaks (the sound
// package of act 0, stage 0 is the AI yard's).
bool AddDemoSurrender(assetkit::PackageWriter& allpaks, std::string* error);
// The pictures of the icon over a character who gave up (and of one shot
// after giving up), which every stage draws from the effects package.
void AppendSurrenderFiles(std::vector<NeededFile>& files);

}  // namespace demodata
