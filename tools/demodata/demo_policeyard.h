// The police yard: a small stage of its own (world "tovenar\w_w2s1_test5",
// the developer start "--world 25") where the police take part in a fight.
// An officer walks his beat across the yard; a second stands behind the
// hero, and a lookout of the enemies walks his round in front of him. A few
// seconds in, the action area's wave starts: both officers join the fight,
// the walking one runs to his post ahead (a point for the police), the
// lookout joins the wave's count and its gunman comes out. The officer at
// his post is the nearest target the gunmen have. Behind a wall at the far
// end, in a sector of its own, a drifter roams until he finds a path to
// walk, and a third officer stands by; a hit the level deals fells the
// drifter, and the level then streams that sector out and back in.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoPoliceYardLayout {
  static constexpr int kWorld = 25;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test5.teb";
  static constexpr const char* kWorldName = "w_w2s1_test5";
  static constexpr const char* kSector = "policeyard";
  static constexpr const char* kAnnexSector = "policeyard_annex";
  static constexpr float kFloorLo[3] = {-2000.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {2000.0f, 0.0f, 2500.0f};
  // The hero facing +z, his shotgun (kind 5) in hand.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroHealth = 5000;
  static constexpr int kHeroShotgun = 5;
  // The action area, the middle of the yard; its one wave starts a few
  // seconds into play.
  static constexpr const char* kAreaNode = "policeyard_area";
  static constexpr float kAreaLo[3] = {-1500.0f, -50.0f, -1400.0f};
  static constexpr float kAreaHi[3] = {1500.0f, 300.0f, 1000.0f};
  static constexpr float kWaveAt = 0.5f;
  static constexpr float kReserveWakesAt = 0.3f;
  static constexpr const char* kTimer = "policeyard_timer";
  // The wave's gunman, hidden until it starts, and the lookout, who walks
  // his round (a patrol path) from the start and is counted in the wave when
  // it starts. Each has a standing point of the wave just before him.
  static constexpr const char* kGunman = "gunman";
  static constexpr float kGunmanAt[3] = {-40.0f, 0.0f, -650.0f};
  static constexpr const char* kLookout = "lookout";
  static constexpr const char* kLookoutPath = "lookout_round";
  static constexpr float kLookoutPoints[2][3] = {{400.0f, 0.0f, -300.0f}, {40.0f, 0.0f, -600.0f}};
  static constexpr float kLookoutPointAt[3] = {40.0f, 0.0f, -710.0f};
  static constexpr float kGunmanPointAt[3] = {-40.0f, 0.0f, -710.0f};
  static constexpr int kEnemyHealth = 150;
  // The officer on his beat (an enemy path walked from end to end) and the
  // police's point of the wave, ahead on the hero's right, in the gunmen's
  // view and nearer to them than the hero is.
  static constexpr const char* kWalkingOfficer = "officer_walking";
  static constexpr const char* kBeatPath = "officer_beat";
  static constexpr float kBeatPoints[2][3] = {{900.0f, 0.0f, -1200.0f}, {900.0f, 0.0f, 600.0f}};
  static constexpr const char* kPolicePoint = "police_post";
  static constexpr float kPolicePointAt[3] = {150.0f, 0.0f, -850.0f};
  static constexpr int kWalkingOfficerHealth = 5;
  // The officer behind the hero on his left, of another group of points (he
  // keeps off the post), who outlives the fight.
  static constexpr const char* kStandingOfficer = "officer_standing";
  static constexpr float kStandingOfficerAt[3] = {-400.0f, 0.0f, -1250.0f};
  // A reserve of the fight, in none of the wave's groups, out of play (as a
  // wave's man is) until the level wakes him just before the wave starts; he
  // stands far off on the hero's left.
  static constexpr const char* kReserve = "reserve";
  static constexpr float kReserveAt[3] = {-1300.0f, 0.0f, 600.0f};
  // Behind the far wall, in the annex's sector: the drifter, roaming, with a
  // free-roaming path that starts a stride from him, and the officer who
  // stands by, looking the other way (his start state is the partner's walk
  // beside the hero, which an officer has no walk for: he stands). A few seconds in, a hit the level
  // deals fells the drifter on his walk; a second after he is dead, the
  // annex streams out, and back in a second later.
  static constexpr float kFarWallLo[3] = {-1500.0f, 0.0f, 1400.0f};
  static constexpr float kFarWallHi[3] = {1500.0f, 300.0f, 1450.0f};
  static constexpr const char* kDrifter = "drifter";
  static constexpr float kDrifterAt[3] = {1000.0f, 0.0f, 2000.0f};
  static constexpr const char* kDrifterCover = "drifter_cover";
  static constexpr const char* kDrifterPath = "drifter_path";
  static constexpr float kDrifterPoints[3][3] = {{1100.0f, 0.0f, 2050.0f}, {1400.0f, 0.0f, 2200.0f}, {1700.0f, 0.0f, 2300.0f}};
  // A straggler walks out along the annex's exit path, away from the yard.
  static constexpr const char* kStraggler = "straggler";
  static constexpr const char* kStragglerPath = "straggler_exit";
  static constexpr float kStragglerPoints[2][3] = {{0.0f, 0.0f, 1700.0f}, {0.0f, 0.0f, 2400.0f}};
  static constexpr const char* kAnnexOfficer = "officer_by";
  static constexpr float kAnnexOfficerAt[3] = {-1200.0f, 0.0f, 2000.0f};
  static constexpr const char* kAnnexTimer = "policeyard_annex_timer";
  static constexpr float kDrifterFallsAt = 4.0f;
  static constexpr float kAnnexOutAfter = 1.0f;
  static constexpr float kAnnexBackAfter = 2.0f;
  // Colours: the enemies olive, the police dark blue.
  static constexpr unsigned kEnemyColour = 0xFF606010u;
  static constexpr unsigned kPoliceColour = 0xFF101060u;
};

// The stage's level file and its sector packages into allpaks.
bool AddDemoPoliceYard(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
