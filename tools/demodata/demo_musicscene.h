// The music-scene yard: a small stage of its own (world
// "tovenar\w_brannock_test6", the developer start "--world 32") whose
// cut-scene comes with music. A few strides ahead of the hero a trigger
// starts the scene with the menu's music track; the scene waits until the
// track's stream is ready, then its camera moves over the yard and play
// returns to the hero.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoMusicSceneLayout {
  static constexpr int kWorld = 32;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test6.teb";
  static constexpr const char* kWorldName = "w_brannock_test6";
  static constexpr const char* kSector = "musicscene";
  static constexpr const char* kRigNode = "music_rig";
  // The scene and the music track it brings (the track the general music
  // package holds).
  static constexpr int kScene = 3;
  static constexpr int kMusicTrack = 42;
  static constexpr float kFloorLo[3] = {-1000.0f, -20.0f, -1400.0f};
  static constexpr float kFloorHi[3] = {1000.0f, 0.0f, 800.0f};
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr const char* kTrigger = "music_scene_trigger";
  static constexpr float kTriggerAt[3] = {0.0f, 0.0f, -800.0f};
  static constexpr float kTriggerLo[3] = {-300.0f, -100.0f, -45.0f};
  static constexpr float kTriggerHi[3] = {300.0f, 200.0f, 45.0f};
};

// The stage's level file and its sector package into allpaks.
bool AddDemoMusicScene(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
