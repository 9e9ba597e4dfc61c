// The pickup yard: a small stage of its own (world "tovenar\w_w2s1_test1",
// the developer start "--world 21") where the hero and his partner meet a
// guard who holds a sub-machine gun out towards them from a low stand with
// a wall close behind it. The hero's first shot knocks the gun out of the
// guard's hand; it strikes the wall and falls on the stand, in the hero's
// reach once he has walked up to the stand, and the use key takes it (the
// hero remarks on the new gun). His one grenade, thrown at the wall, bounces
// back to his and his partner's feet: he says it was a bad throw, and when
// the blast hurts his partner he cuts himself short to say so.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoAIReqLayout {
  static constexpr int kWorld = 21;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test1.teb";
  static constexpr const char* kWorldName = "w_w2s1_test1";
  static constexpr const char* kSector = "pickyard";
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1200.0f};
  // The hero facing +z with his pistol in hand, his shotgun second and one
  // grenade; his partner beside him, a little behind.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroHealth = 5000;
  static constexpr int kHeroShotgun = 5;
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr float kPartnerAt[3] = {-140.0f, 0.0f, -1060.0f};
  static constexpr int kPartnerHealth = 5000;
  // The guard, passive and facing the hero, on the stand that raises his
  // gun to the hero's aim; his gun is a sub-machine gun (kind 7).
  static constexpr const char* kGuardNode = "guard_smg";
  static constexpr float kGuardAt[3] = {22.0f, 90.0f, -600.0f};
  static constexpr int kGuardHealth = 200;
  static constexpr int kGuardWeapon = 7;
  static constexpr float kStandLo[3] = {-400.0f, 0.0f, -640.0f};
  static constexpr float kStandHi[3] = {400.0f, 90.0f, -560.0f};
  static constexpr float kWallLo[3] = {-400.0f, 0.0f, -560.0f};
  static constexpr float kWallHi[3] = {400.0f, 320.0f, -530.0f};
};

// The partner's fight: a second stage (world "tovenar\w_w2s1_test2", the
// developer start "--world 22"). The partner, told to snipe from where he
// stands, ducks and rises, fires his bursts, aims between them and reloads
// at a gunman and a sniper across the yard who fire back; the hero stays
// back behind a wall, where a police officer stands on a step in front of
// him: shot twice by the hero, the officer turns his gun on him. The gunman
// and the sniper are far tougher than the partner, who falls in the end.
struct DemoPartnerFightLayout {
  static constexpr int kWorld = 22;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test2.teb";
  static constexpr const char* kWorldName = "w_w2s1_test2";
  static constexpr const char* kSector = "partneryard";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1200.0f};
  static constexpr float kCoverLo[3] = {-150.0f, 0.0f, -1100.0f};
  static constexpr float kCoverHi[3] = {150.0f, 260.0f, -1060.0f};
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr float kPartnerAt[3] = {-300.0f, 0.0f, -700.0f};
  // A police officer on a step on the hero's side of his wall, facing him,
  // his body in the hero's line of fire.
  static constexpr const char* kOfficerNode = "officer";
  static constexpr float kOfficerAt[3] = {0.0f, 90.0f, -1130.0f};
  static constexpr float kStepLo[3] = {-60.0f, 0.0f, -1160.0f};
  static constexpr float kStepHi[3] = {60.0f, 90.0f, -1100.0f};
  static constexpr int kOfficerHealth = 500;
  // A cover point of the hero's at his wall, to the right of the step.
  static constexpr const char* kHeroCoverNode = "hero_wall";
  static constexpr float kHeroCoverAt[3] = {140.0f, 0.0f, -1170.0f};
  static constexpr int kPartnerHealth = 60;
  static constexpr int kEnemies = 2;
  static constexpr const char* kEnemyNames[kEnemies] = {"gunman_russ", "sniper_russ"};
  // The sniper stands far back: his hits leave the partner the odd breath to
  // take aim between the gunman's.
  static constexpr float kEnemyAt[kEnemies][3] = {{200.0f, 0.0f, 100.0f}, {-300.0f, 0.0f, 900.0f}};
  static constexpr int kEnemyHealth = 3000;
};

// The stages' level files and their sector packages into allpaks.
bool AddDemoAIReq(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
