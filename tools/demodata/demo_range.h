// The demo target range: the stage the front end's target-range entries
// start (world "tovenar\w_shootinggallery"): a floor, a back wall, the hero
// with his pistol behind a cover point, the range's manager (a spline of
// five lanes of seven points with twenty cross segments) and five pop-up
// targets of each kind the challenges and the training send out (plain,
// civilian, accuracy, with a gun); with the range's strings and the medal
// textures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoRangeLayout {
  static constexpr const char* kLevelFile = "tovenar\\w_shootinggallery.teb";
  static constexpr const char* kWorldName = "w_shootinggallery";
  static constexpr const char* kSector = "range";
  static constexpr const char* kManagerNode = "target_manager";
  static constexpr int kTargets = 5;
  // Lane r, point k of the spline: x = kLaneX0 + kPointStep k, z = kLaneZ0 + kLaneStep r.
  static constexpr float kLaneX0 = -450.0f, kPointStep = 150.0f, kLaneZ0 = 900.0f, kLaneStep = 250.0f;
  static constexpr float kTargetHeight = 200.0f;
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, 0.0f};
  static constexpr float kCoverAt[3] = {0.0f, 0.0f, 120.0f};
  static constexpr unsigned kTargetColour = 0xFF807010;
  // Five civilian and five accuracy targets wait in rows behind the hero.
  // Their colours: civilians blue, accuracy targets red.
  static constexpr unsigned kCivilianColour = 0xFF1050D0, kAccuracyColour = 0xFFD01010;
  static constexpr float kOtherKindsX0 = -300.0f, kCiviliansZ = -600.0f, kAccuracyZ = -800.0f;
  // Five targets with a gun wait in a row behind the hero too, until the
  // training sends them out turned, showing their backs: the back is the
  // gun but for a strip of the body at one edge. Green.
  static constexpr float kGunTargetsZ = -400.0f;
  static constexpr unsigned kGunColour = 0xFF20A040;
};

assetkit::Level DemoRangeLevel();
// Adds the level file and its sector packages to allpaks.
bool AddDemoRange(assetkit::PackageWriter& allpaks, std::string* error);
// The medal textures of the challenge list.
void AppendRangeFiles(std::vector<NeededFile>& files);
// The range's strings: the challenge list, the intro and outro pages, the
// counter and the training's lines.
const std::vector<std::pair<std::string, std::string>>& DemoRangeStrings();

}  // namespace demodata
