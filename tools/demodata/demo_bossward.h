// The boss ward: a small stage of its own (world "tovenar\w_brannock_test5",
// the developer start "--world 31") of two sectors. The hero starts in the
// hall facing the ward, a room beyond it where Grell holds two act points
// behind their crates (the fight is on from the start), Vadrik stands posing,
// and a guard falls dead as play starts. A few steps back the hero enters a
// trigger that leaves only the hall loaded: the ward streams out with its
// people. Walking forward again past his start he enters a second trigger
// that brings the ward back: its people are bound to their models again and
// carry on where they were (the guard stays dead, his body no longer drawn).
// The level told Grell to rest while the ward was away: back, he stands
// idle at his point until the level sends him to his first point, from
// where he fights on. Tamsk, kept out of play at the back of the ward (as his
// own arena keeps him before his fight) while it went and came, is brought in
// a little later and fires from his position.
#pragma once

#include <cstdint>
#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoBossWardLayout {
  static constexpr int kWorld = 31;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test5.teb";
  static constexpr const char* kWorldName = "w_brannock_test5";
  static constexpr const char* kHall = "ward_hall";
  static constexpr const char* kWard = "ward_room";
  // The hall's floor (the hero's), the ward's beyond it (+z).
  static constexpr float kHallLo[3] = {-900.0f, -20.0f, -1400.0f};
  static constexpr float kHallHi[3] = {900.0f, 0.0f, 500.0f};
  static constexpr float kWardLo[3] = {-900.0f, -20.0f, 500.0f};
  static constexpr float kWardHi[3] = {900.0f, 0.0f, 2100.0f};
  // Grell's half of the ward is raised, as in his own room.
  static constexpr float kPlatformLo[3] = {-900.0f, 0.0f, 700.0f};
  static constexpr float kPlatformHi[3] = {900.0f, 110.0f, 2100.0f};
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -200.0f};
  static constexpr int kHeroHealth = 20000;
  // The triggers: behind the hero (the ward streams out) and ahead of his
  // start (it streams back). Boxes about their centres.
  static constexpr const char* kAwayTrigger = "ward_away";
  static constexpr float kAwayAt[3] = {0.0f, 0.0f, -800.0f};
  static constexpr const char* kBackTrigger = "ward_back";
  static constexpr float kBackAt[3] = {0.0f, 0.0f, 150.0f};
  static constexpr float kTriggerLo[3] = {-900.0f, -50.0f, -100.0f};
  static constexpr float kTriggerHi[3] = {900.0f, 300.0f, 100.0f};
  // Grell, his two act points behind crates, and the run between them.
  static constexpr const char* kAreaNode = "ward_area";
  static constexpr const char* kGrellNode = "grell";
  static constexpr float kGrellAt[3] = {0.0f, 110.0f, 1300.0f};
  static constexpr int kGrellHealth = 4000;
  static constexpr std::uint32_t kGrellJacket = 0xFF801818;
  static constexpr const char* kGrellModel = "demo_ward_grell";
  static constexpr const char* kActPoints[2] = {"Enemy_TV_Act", "Enemy_Stereo_Act"};
  // The first is open (he stands behind its crate and fires over it), the
  // second low cover; they lie apart, so that a run from the first to the
  // second passes beside the second's crate.
  static constexpr float kActAt[2][3] = {{-200.0f, 110.0f, 1000.0f}, {200.0f, 110.0f, 1200.0f}};
  static constexpr const char* kPath = "ward_grell_run";
  // Vadrik, to the hero's left on the platform.
  static constexpr const char* kVadrikNode = "boss_borsk";
  static constexpr float kVadrikAt[3] = {-450.0f, 110.0f, 1100.0f};
  static constexpr std::uint32_t kVadrikJacket = 0xFF183080;
  static constexpr const char* kVadrikModel = "demo_ward_vadrik";
  // Tamsk, hidden and out of play at the back (at his centre, position 4)
  // until the level brings him in kTamskComesAt seconds after the ward's
  // return; his five positions lie behind Grell's points.
  static constexpr const char* kTamskNode = "boss_tamsk";
  static constexpr float kTamskPositions[5][3] = {{-500.0f, 110.0f, 1750.0f},
                                                  {0.0f, 110.0f, 1650.0f},
                                                  {500.0f, 110.0f, 1750.0f},
                                                  {700.0f, 110.0f, 1650.0f},
                                                  {0.0f, 110.0f, 1850.0f}};
  static constexpr const char* kTamskModel = "demo_ward_tamsk";
  static constexpr float kTamskComesAt = 16.0f;
  // The guard who falls as play starts, to the hero's right.
  static constexpr const char* kGuardNode = "ward_guard";
  static constexpr float kGuardAt[3] = {450.0f, 110.0f, 1100.0f};
  static constexpr const char* kGuardModel = "demo_ward_guard";
  // The timer started as the ward comes back; Grell, told to rest while the
  // ward was away, is sent to his first point kWakeAt seconds later.
  static constexpr const char* kTimer = "ward_timer";
  static constexpr float kWakeAt = 12.0f;
  // A sound of the ward's own package, which the level plays by name as play
  // starts and again as Grell is sent to his point after the ward's return.
  static constexpr const char* kWardSound = "s_wardclock.wav";
};

// The stage's level file and its sector packages into allpaks.
bool AddDemoBossWard(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
