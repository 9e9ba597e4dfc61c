// The partner's temper: a small stage of its own (world
// "tovenar\w_brannock_test2", the developer start "--world 28") where the
// hero's partner roams on a step ahead of him. The hero's shots that hit him
// make him turn his gun on the hero for a few seconds, after which he calms
// down by himself. Once the hero has moved off to one side, the partner takes
// the cover point ahead of him whose cover now stands between them, and goes
// into hiding at his own action point beside it. As play
// starts, a line the level gives to no one cuts in on the heroes' word, and
// the controlled hero's shout breaks in.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoPartnerTemperLayout {
  static constexpr int kWorld = 28;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test2.teb";
  static constexpr const char* kWorldName = "w_brannock_test2";
  static constexpr const char* kSector = "tempyard";
  static constexpr float kFloorLo[3] = {-1500.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1500.0f, 0.0f, 1500.0f};
  // The hero facing +z, his shotgun (kind 5) in hand.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroShotgun = 5;
  // The partner a few strides straight ahead, facing the hero, roaming;
  // tough enough to take the hero's shots.
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr float kPartnerAt[3] = {0.0f, 60.0f, -700.0f};
  // He stands on a low step, where the hero's level aim meets his body.
  static constexpr float kStepLo[3] = {-120.0f, 0.0f, -800.0f};
  static constexpr float kStepHi[3] = {280.0f, 60.0f, -560.0f};
  static constexpr int kPartnerHealth = 3000;
  // Seconds of play when the heroes' word starts, and when the level's line
  // for no one in particular cuts in on it.
  static constexpr const char* kTimer = "tempyard_timer";
  static constexpr float kWordAt = 1.0f;
  static constexpr float kRadioAt = 1.1f;
  // His cover point (for the partner: whoFor 3) a stride ahead of him,
  // facing across his way: its cover is no cover from where the hero starts,
  // and he leaves it be until the hero has moved off to his right.
  static constexpr const char* kPartnerPoint = "fenwald_point";
  static constexpr float kPartnerPointAt[3] = {60.0f, 60.0f, -790.0f};
  // Hiding, a hero makes for the nearest of his action points: the
  // partner's is a little further on.
  static constexpr const char* kPartnerActionPoint = "fenwald_action_point";
  static constexpr float kPartnerActionPointAt[3] = {140.0f, 60.0f, -760.0f};
};

// The stage's level file and its sector packages into allpaks.
bool AddDemoPartnerTemper(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
