// The boss helicopter's arena: a stage of its own (world 7, "tovenar\w_w2s3",
// the developer start "--world 7") with a rooftop, the hero on it, and the
// helicopter with its routes as child splines: the start route in from far
// away, an arc of hovering points in front of the hero (in his line of fire),
// fly-over routes that come in at him from either side, their finishing
// routes, the death route and the roof's outline.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoHeliLayout {
  static constexpr int kWorld = 7;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s3.teb";
  static constexpr const char* kWorldName = "w_w2s3";
  static constexpr const char* kSector = "roof";
  static constexpr const char* kHeliNode = "boss_heli";
  static constexpr const char* kHeroNode = "dresko";
  // The roof: its top at y = 0, the hero in its middle facing +z.
  static constexpr float kRoofHalf = 3000.0f;
  static constexpr std::uint32_t kRoofColour = 0xFF404850;
  static constexpr std::uint32_t kHeliColour = 0xFF206020;  // a dark green body
  static constexpr std::uint32_t kRotorColour = 0xFF101010;
  // Where the helicopter starts (far away, high) and its arc of hovering
  // points in front of the hero, at the height of his gun.
  static constexpr float kHeliStart[3] = {0.0f, 2000.0f, 12000.0f};
  static constexpr float kArcPoints[4][3] = {
      {0.0f, 180.0f, 1800.0f}, {-120.0f, 200.0f, 2300.0f}, {120.0f, 180.0f, 2800.0f}, {0.0f, 220.0f, 2100.0f}};
  // The hero's health, enough to stand the helicopter's fire for the run.
  static constexpr int kHeroHealth = 30000;
  // His rifle (kind 10) and its rounds.
  static constexpr int kHeroRifle = 10;
  static constexpr int kHeroRounds = 3000;
  static constexpr const char* kVideo = "cs_l2s8";
  // The fuel store that blows up under it (the blast's centre, a box round
  // the hovering points that it must be in, the blast's reach) when the hero
  // steps onto the plate at the roof's side, to his right.
  static constexpr const char* kBlastNode = "heli_store";
  static constexpr const char* kBlastBox = "heli_store_box";
  static constexpr float kBlastAt[3] = {0.0f, 200.0f, 2300.0f};
  static constexpr int kBlastRadius = 1000;
  static constexpr const char* kPlate = "heli_store_plate";
  static constexpr float kPlateAt[3] = {400.0f, 0.0f, 0.0f};
};

// The arena's level file and its sector packages into allpaks.
bool AddDemoHeliStage(assetkit::PackageWriter& allpaks, std::string* error);
// The textures its effects find in memory and the stage's sound package.
void AppendHeliFiles(std::vector<NeededFile>& files);
// The effect definitions the helicopter starts by name ("explosion01", "enginesmoke").
std::string DemoHeliEffects();
// The arena's strings (loading screen, the helicopter's name).
const std::vector<std::pair<std::string, std::string>>& DemoHeliStrings();

}  // namespace demodata
