// The wave yard: a small stage of its own (world "tovenar\w_brannock_test3",
// the developer start "--world 29") where the level script moves the action
// area's waves about as a level does: the first wave's enemy stands straight
// ahead of the hero; a few seconds in, the second wave is brought out of
// turn with the others' characters hidden (the first wave's enemy goes, and
// his count with him), and a bystander is told into Action, so that he
// joins the running wave. The second wave's guard stands where the first
// stood, in the hero's line of fire, a wall close behind him; once he and
// the bystander are dead the waves are over. A pigeon perched on the wall
// flies off at the first shots. The hero carries one grenade, enough to kill
// the guard and the bystander together.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoWaveYardLayout {
  static constexpr int kWorld = 29;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test3.teb";
  static constexpr const char* kWorldName = "w_brannock_test3";
  static constexpr const char* kSector = "waveyard";
  static constexpr float kFloorLo[3] = {-2000.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {2000.0f, 0.0f, 2500.0f};
  // The hero facing +z, his shotgun (kind 5) in hand, his pistol first.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroHealth = 5000;
  static constexpr int kHeroShotgun = 5;
  // The action area, the middle of the yard; its waves start with play.
  static constexpr const char* kAreaNode = "waveyard_area";
  static constexpr float kAreaLo[3] = {-1500.0f, -50.0f, -600.0f};
  static constexpr float kAreaHi[3] = {1500.0f, 300.0f, 2000.0f};
  static constexpr int kWaves = 2;
  // One enemy a wave, each on a standing point of his wave just before where
  // he stands, both at one spot a few strides straight ahead of the hero,
  // with a wall close behind them: a body the shotgun throws back slides
  // into it.
  static constexpr const char* kWaveEnemies[kWaves] = {"wave0_guard", "wave1_guard"};
  static constexpr float kWaveEnemyAt[kWaves][3] = {{0.0f, 0.0f, -700.0f}, {0.0f, 0.0f, -700.0f}};
  static constexpr float kWallLo[3] = {-400.0f, 0.0f, -450.0f};
  static constexpr float kWallHi[3] = {400.0f, 300.0f, -400.0f};
  static constexpr int kEnemyHealth = 40;
  // Their colours: the first wave's guard blue-green, the second's olive.
  static constexpr unsigned kWaveColours[kWaves] = {0xFF207070u, 0xFF606010u};
  // The bystander close by on the hero's right, before the wall, passive
  // until told into Action.
  static constexpr const char* kJoiner = "joining_guard";
  static constexpr float kJoinerAt[3] = {160.0f, 0.0f, -640.0f};
  // Seconds of play when the waves start (once the picture has faded in),
  // and when the second wave comes out of turn and the bystander joins.
  static constexpr float kWavesAt = 2.5f;
  static constexpr float kOutOfTurnAt = 6.5f;
  // With the second wave's guard struck down early: when that is.
  static constexpr float kDownEarlyAt = 1.0f;
  static constexpr const char* kTimer = "waveyard_timer";
  // A pigeon perched on the wall, which the first shots scare away to the
  // sky far behind the wall.
  static constexpr const char* kBird = "pigeon";
  static constexpr float kBirdAt[3] = {150.0f, 300.0f, -425.0f};
  static constexpr const char* kBirdSky = "pigeon_sky";
  static constexpr float kBirdSkyAt[3] = {0.0f, 900.0f, 2000.0f};
  static constexpr float kBirdSkyLo[3] = {-500.0f, 0.0f, -300.0f};
  static constexpr float kBirdSkyHi[3] = {500.0f, 300.0f, 300.0f};
};

// The stage's level file and its sector packages into allpaks. With
// guardDownEarly the level brings the second wave's guard out and strikes
// him down before the waves start, and brings no wave out of turn.
bool AddDemoWaveYard(assetkit::PackageWriter& allpaks, std::string* error, bool guardDownEarly = false);

}  // namespace demodata
