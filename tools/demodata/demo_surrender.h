// The gunpoint yard: a small stage of its own (world "tovenar\w_testhobbe",
// the developer start "--world 43") where an enemy gives up to the hero. He
// starts with his pistol in hand facing a guard a few strides ahead who
// stands passive on a stand, his gun held out towards the hero right in the
// hero's line of fire: the first shot knocks the gun out of his hand and he
// gives up (the icon of his arrest rises over his head); the next hit kills
// one who gave up (the icon of his execution). Behind him a second guard
// stands on a step, his empty left hand where the hero's aim falls once the
// first is gone: a wounded hand makes him give up too. The hero's shotgun is
// his second weapon.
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
  // The guards, passive (no start state: they wait to be woken) and facing
  // the hero (-z), a little to the side of straight ahead: the first so
  // that the gun in his right hand lies on the line of the hero's aim, the
  // second (behind him, higher) so that his left hand does.
  static constexpr int kGuards = 2;
  static constexpr const char* kGuardNames[kGuards] = {"guard_ahead", "guard_behind"};
  static constexpr float kGuardAt[kGuards][3] = {{22.0f, 90.0f, -600.0f}, {-23.0f, 107.0f, -560.0f}};
  // The step the second guard stands on.
  static constexpr float kStepLo[3] = {-60.0f, 90.0f, -580.0f};
  static constexpr float kStepHi[3] = {30.0f, 107.0f, -540.0f};
  // The stand the guards stand on, raising their guns to the height of the
  // hero's aim.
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
