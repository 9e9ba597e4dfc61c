// The slide yard: a small stage of its own (world "tovenar\w_w2s1_test4",
// the developer start "--world 24"). The hero faces a passive gunman a few
// strides ahead with his shotgun in hand; behind the gunman stand a low
// barrel that breaks at a touch and, further back, a wall. The shotgun blast
// throws the dead gunman back: his body knocks the barrel over (it bursts in
// a puff of dust) and slides on into the wall, where it slumps down and fades
// at once. A second gunman, felled by the level on a ramp, settles to its
// slope; a third, sent to hide and then hit by the level in his cover,
// dodges out towards the next hiding place. Off to the side stands Miravel, the stand-off's second, with the
// enemy's controller that her kind keeps: the level tells her to search, to
// play an animation, to follow a path, to hide at her point, to shoot the
// hero dead and at last to give up, and tells the hero's partner to give up
// too; neither's request object takes any of it, so both stay where they
// stand. Once the body has gone the level puts Solenka at her action point,
// and the view turns to her.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoSlideYardLayout {
  static constexpr int kWorld = 24;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test4.teb";
  static constexpr const char* kWorldName = "w_w2s1_test4";
  static constexpr const char* kSector = "slideyard";
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1200.0f};
  // The hero facing +z with his shotgun (kind 5) in hand.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kShotgun = 5;
  // The gunman, passive and facing the hero, within the shotgun's throw, on
  // a stand that raises his chest to the hero's aim; the stand reaches back
  // to the wall.
  static constexpr const char* kGunmanNode = "gunman_slide";
  static constexpr float kGunmanAt[3] = {0.0f, 90.0f, -720.0f};
  static constexpr float kStandLo[3] = {-300.0f, 0.0f, -780.0f};
  static constexpr float kStandHi[3] = {300.0f, 90.0f, -440.0f};
  static constexpr int kGunmanHealth = 10;
  static constexpr std::uint32_t kGunmanJacket = 0xFF207070;
  // The barrel behind him, lower than the shot's line and than his chest.
  static constexpr const char* kBarrelNode = "slide_barrel";
  static constexpr float kBarrelAt[3] = {0.0f, 90.0f, -610.0f};
  static constexpr float kBarrelLo[3] = {-30.0f, 0.0f, -30.0f};
  static constexpr float kBarrelHi[3] = {30.0f, 80.0f, 30.0f};
  static constexpr int kBarrelHealth = 4;
  // The wall behind them both (it never breaks).
  static constexpr float kWallLo[3] = {-400.0f, 0.0f, -470.0f};
  static constexpr float kWallHi[3] = {400.0f, 320.0f, -440.0f};
  // A second gunman on a ramp off to the side, out of the shot's way: the
  // level fells him, and his body settles to the ramp's slope.
  static constexpr const char* kRampGunmanNode = "gunman_ramp";
  static constexpr float kRampGunmanAt[3] = {600.0f, 10.0f, -900.0f};
  static constexpr const char* kRampNode = "slide_ramp";
  // The ramp: a block whose top (at the node) is turned 15 degrees about x.
  static constexpr float kRampAt[3] = {600.0f, 10.0f, -900.0f};
  static constexpr float kRampTurn[4] = {0.1305262f, 0.0f, 0.0f, 0.9914449f};
  static constexpr float kRampLo[3] = {-100.0f, -60.0f, -100.0f};
  static constexpr float kRampHi[3] = {100.0f, 0.0f, 100.0f};
  // A gunman without a gun whom the level sends to hide at a point, then
  // hits there: his cover no longer holds, and he dodges out, and the hiding
  // place a stride ahead of him is where he goes next.
  static constexpr const char* kHiderNode = "hider";
  static constexpr float kHiderAt[3] = {400.0f, 0.0f, -200.0f};
  static constexpr const char* kHiderPoint = "hider_point";
  static constexpr const char* kHiderNextPoint = "hider_next";
  static constexpr float kHiderNextAt[3] = {400.0f, 0.0f, -300.0f};
  static constexpr std::uint32_t kHiderJacket = 0xFF806020;
  // Miravel, off to the side, facing the hero; the path the level gives her.
  static constexpr const char* kMiravelNode = "miravel";
  static constexpr float kMiravelAt[3] = {-600.0f, 0.0f, -500.0f};
  static constexpr std::uint32_t kMiravelJacket = 0xFFC0C020;
  static constexpr const char* kMiravelPath = "miravel_walk";
  static constexpr const char* kMiravelPoint = "miravel_point";
  // The partner, to the hero's left and a little behind.
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr float kPartnerAt[3] = {300.0f, 0.0f, -1060.0f};
  // Solenka, passive at the far corner; once the gunman's body has gone
  // the level puts her at her action point, which frames her in the enraged
  // shot.
  static constexpr const char* kSolenkaNode = "solenka";
  static constexpr float kSolenkaAt[3] = {800.0f, 0.0f, 600.0f};
  static constexpr const char* kSolenkaPoint = "solenka_point";
  static constexpr float kSolenkaPointAt[3] = {700.0f, 0.0f, 0.0f};
  static constexpr std::uint32_t kSolenkaJacket = 0xFFC020C0;
  static constexpr const char* kTimer = "slide_clock";
  static constexpr const char* kLateTimer = "slide_late_clock";
};

// The stage's level file and its sector packages into allpaks.
bool AddDemoSlideYard(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
