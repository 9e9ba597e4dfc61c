// The hero's sniper mode and gas countdown: the zoom's limits and bounce, the
// toggle with and without the rifle, a weapon swap and a hand-over of
// control leaving the scope, the countdown that runs once per stage and its
// drain of one health point a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/display/view.h"
#include "game/audio/speechstream.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/listener.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "game/tovenar/tovenar.h"
#include "hero_mode_fixture.h"

namespace {

constexpr float kDegree = 0.017453292f;

// --- The zoom rule ------------------------------------------------------------------

TEST(SniperZoom, TheStickZoomsBetweenFiveAndFiftyDegreesAndStopsAtEitherLimit) {
  struct Case {
    float stickY;
    float limit;
  } cases[] = {{-1.0f, kSniperFovMin}, {1.0f, kSniperFovMax}, {-0.3f, kSniperFovMin}};
  for (const Case& c : cases) {
    SniperZoomStep s;
    s.fov = 30.0f * kDegree;
    int steps = 0;
    while (s.fov != c.limit && steps < 1000) {
      StepSniperZoom(&s, c.stickY, 1.0f, 1.0f / 60.0f);
      ++steps;
    }
    EXPECT_EQ(s.fov, c.limit) << c.stickY;
    EXPECT_EQ(s.zoomInput, 0.0f) << "silenced at the limit";
    EXPECT_EQ(s.zoomRate, 0.0f);
    // Pushing on against the limit keeps it there.
    StepSniperZoom(&s, c.stickY, 1.0f, 1.0f / 60.0f);
    EXPECT_EQ(s.fov, c.limit);
  }
}

TEST(SniperZoom, TheRateIsSmoothedByHalfAStepAndScaledByTheFrameFactor) {
  SniperZoomStep s;
  s.fov = 30.0f * kDegree;
  StepSniperZoom(&s, -1.0f, 2.0f, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(s.zoomInput, 2.0f);
  EXPECT_FLOAT_EQ(s.zoomRate, 1.0f);
  EXPECT_FLOAT_EQ(s.fov, 29.0f * kDegree);
  StepSniperZoom(&s, -1.0f, 2.0f, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(s.zoomRate, 1.5f);
}

TEST(SniperZoom, AShotsBounceRunsHalfATurnAtTenRadiansASecond) {
  SniperZoomStep s;
  s.fov = 20.0f * kDegree;
  s.bouncing = true;
  const float dt = 0.05f;  // half a radian of phase a step
  StepSniperZoom(&s, 0.0f, 1.0f, dt);
  EXPECT_FLOAT_EQ(s.bouncePhase, 0.5f);
  EXPECT_FLOAT_EQ(s.zoomInput, -std::cos(0.5f));
  EXPECT_TRUE(s.bouncing);
  int steps = 1;
  while (s.bouncing && steps < 100) {
    StepSniperZoom(&s, 0.0f, 1.0f, dt);
    ++steps;
  }
  EXPECT_EQ(steps, 7) << "pi is passed on the seventh step (3.5 radians)";
  EXPECT_EQ(s.bouncePhase, 0.0f);
  EXPECT_FLOAT_EQ(s.zoomInput, 1.0f) << "the last step adds -cos(pi)";
}

TEST(SniperZoom, TheDisplayValueRestsAt128OnlyWhileTheScopeIsStill) {
  struct Case {
    float rate;
    bool bouncing;
    float target, speed;
  } cases[] = {{0.0f, false, 128.0f, 0.15f},
               {0.001f, false, 128.0f, 0.15f},
               {-0.001f, false, 128.0f, 0.15f},
               {0.0011f, false, 80.0f, 0.2f},
               {0.0f, true, 80.0f, 0.2f}};
  for (const Case& c : cases) {
    const DisplayEase e = SniperDisplayEase(c.rate, c.bouncing);
    EXPECT_EQ(e.target, c.target) << c.rate << " " << c.bouncing;
    EXPECT_EQ(e.rate, c.speed);
  }
}

// --- The hero ------------------------------------------------------------------------

class SniperHero : public herotest::HeroModeTest {
 protected:
  void SetUp() override {
    HeroModeTest::SetUp();
    SetHeroDisplay(&display);
  }
  // Whether the HUD, which reads the hero each frame, shows the gas-mask hint
  // and the time left.
  bool gasShown() const { return (h->modeFlags & HMF_GAS_RUNNING) && !(h->modeFlags & HMF_GAS_STOPPED); }
  void giveRifle() {
    CWeapon* rifle = TheWeaponSystem.CreateWeapon(WK_SNIPER_PSG, h, nullptr, 10);
    ASSERT_NE(rifle, nullptr);
    h->weaponA = h->currentWeapon = rifle;
  }
  void pressSniper() {
    Controllers[0].channels[TheHeroChannels.sniper].pressed = 1;
    h->UpdateSniperZoom();
    Controllers[0].channels[TheHeroChannels.sniper].pressed = 0;
  }

};

TEST_F(SniperHero, TheToggleWithoutTheRifleOnlyMarksAChangePending) {
  pressSniper();
  EXPECT_FALSE(h->InSniperMode());
  EXPECT_EQ(h->sniperChangePending, 1);
  EXPECT_EQ(h->sniperChangeOn, 1);
  EXPECT_TRUE(display.scopeAlphas.empty()) << "no overlay";
}

TEST_F(SniperHero, TheToggleWithTheRifleShowsTheScopeAndZoomsWithTheMoveStick) {
  giveRifle();
  pressSniper();
  ASSERT_TRUE(h->InSniperMode());
  ASSERT_FALSE(display.scopeAlphas.empty());
  EXPECT_EQ(display.scopeAlphas.back(), 1.0f);
  EXPECT_TRUE(h->currentWeapon->hidden);
  // The stick fully forward zooms all the way in and stops, the sound silenced.
  Controllers[0].left.y = -1.0f;
  for (int i = 0; i < 200; ++i) h->UpdateSniperZoom();
  EXPECT_EQ(TheGameSettings->fovX, kSniperFovMin);
  EXPECT_FLOAT_EQ(TheGameSettings->fovY, kSniperFovMin * 0.75f);
  EXPECT_EQ(TheGameSettings->targetFovX, kSniperFovMin) << "the blend holds the scope's view";
  EXPECT_EQ(h->zoomVoice, -1);
  EXPECT_EQ(TheGameSettings->targetSaturation, 128.0f);
  // A shot of the rifle starts the bounce, which ends by itself.
  StartSniperZoomBounce(h);
  EXPECT_TRUE(h->modeFlags & HMF_ZOOM_BOUNCE);
  Controllers[0].left.y = 0.0f;
  h->UpdateSniperZoom();
  EXPECT_EQ(TheGameSettings->targetSaturation, 80.0f);
  for (int i = 0; i < 60; ++i) h->UpdateSniperZoom();
  EXPECT_FALSE(h->modeFlags & HMF_ZOOM_BOUNCE);
  // The toggle again leaves the scope with the wide view back.
  pressSniper();
  EXPECT_FALSE(h->InSniperMode());
  EXPECT_EQ(display.scopeAlphas.back(), 0.0f);
  EXPECT_FLOAT_EQ(TheGameSettings->fovX, kSniperFovMax);
  EXPECT_FLOAT_EQ(TheGameSettings->fovY, 37.5f * kDegree) << "50 by 37.5 degrees, not squashed";
  EXPECT_FALSE(h->currentWeapon->hidden);
}

TEST_F(SniperHero, TheToggleIsRefusedWhileBlockedOrRunning) {
  giveRifle();
  h->SetSniperBlocked(1);
  pressSniper();
  EXPECT_FALSE(h->InSniperMode());
  h->SetSniperBlocked(0);
  h->moveState = MOVE_RUN;
  pressSniper();
  EXPECT_FALSE(h->InSniperMode());
  h->moveState = MOVE_STAND;
  pressSniper();
  EXPECT_TRUE(h->InSniperMode());
}

TEST_F(SniperHero, AWeaponSwapLeavesTheScope) {
  giveRifle();
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
  ASSERT_NE(pistol, nullptr);
  h->weaponB = pistol;
  h->SetSniperMode(1);
  TheGameSettings->fovX = TheGameSettings->targetFovX = 10.0f * kDegree;
  ASSERT_EQ(h->SwapWeapon(1), 1);
  EXPECT_FALSE(h->InSniperMode());
  EXPECT_EQ(display.scopeAlphas.back(), 0.0f) << "the overlays go with the mode";
  EXPECT_FLOAT_EQ(TheGameSettings->fovX, kSniperFovMax);
  EXPECT_FLOAT_EQ(TheGameSettings->fovY, 37.5f * kDegree);
}

// Control handed to the partner while the hero looks through the scope: the
// scope, its zoomed view and its overlays go, and the hero who gave up
// control is seen again (no update of his finishes the change later). The
// level may have put his second gun in his hand first: the scope goes all
// the same. Out of the scope the hand-over leaves the view alone.
TEST_F(SniperHero, HandingControlOverLeavesTheScope) {
  struct Case {
    const char* what;
    bool scope;
    bool rifleInHand;
  };
  const Case cases[] = {{"in the scope", true, true},
                        {"in the scope, another gun put in his hand", true, false},
                        {"out of the scope", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerEntity partner("fenwald", CK_FENWALD);
    PlayerEntity::heroes[0] = h;
    PlayerEntity::heroes[1] = &partner;
    PlayerEntity::controlledHero = 0;
    h->model = new ResourceActor(0, "hero.obe", &h->transform, 0, nullptr);
    giveRifle();
    CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
    ASSERT_NE(pistol, nullptr);
    h->weaponB = pistol;
    CWeapon* rifle = h->currentWeapon;
    if (c.scope) {
      h->SetSniperMode(1);
      h->FinishSniperModeChange();
      ASSERT_EQ(h->model->opacity, 0.0f);
      TheGameSettings->fovX = TheGameSettings->targetFovX = 10.0f * kDegree;
    } else {
      TheGameSettings->fovX = TheGameSettings->targetFovX = 30.0f * kDegree;
    }
    if (!c.rifleInHand) h->currentWeapon = pistol;
    display.scopeAlphas.clear();
    h->switchRequest = 1;
    h->HandControlOver();
    EXPECT_EQ(PlayerEntity::controlledHero, 1);
    EXPECT_EQ(h->switchRequest, 0);
    EXPECT_FALSE(h->InSniperMode());
    EXPECT_EQ(h->sniperChangePending, 0) << "nothing left for a later update";
    EXPECT_EQ(h->model->opacity, 1.0f) << "the hero is seen again";
    EXPECT_FALSE(rifle->hidden);
    if (c.scope) {
      ASSERT_FALSE(display.scopeAlphas.empty());
      EXPECT_EQ(display.scopeAlphas.back(), 0.0f) << "the overlays go";
      EXPECT_FLOAT_EQ(TheGameSettings->fovX, kSniperFovMax);
      EXPECT_FLOAT_EQ(TheGameSettings->fovY, 37.5f * kDegree);
    } else {
      EXPECT_TRUE(display.scopeAlphas.empty());
      EXPECT_FLOAT_EQ(TheGameSettings->fovX, 30.0f * kDegree) << "the view is left as it was";
    }
    PlayerEntity::heroes[1] = nullptr;
    PlayerEntity::controlledHero = 0;
    h->weaponA = h->weaponB = h->currentWeapon = nullptr;
    TheWeaponSystem.Shutdown();
    delete h->model;
    h->model = nullptr;
  }
}

// In the scope the view is far from the hero: sounds and streamed lines are
// placed as heard from where he stands, and only then.
TEST_F(SniperHero, InTheScopeTheHeroIsTheListener) {
  h->transform.position = ZVector{1000, 0, 0, 1};
  ZVector at{};
  EXPECT_TRUE(PlayerExists());
  EXPECT_FALSE(PlayerListeningPosition(&at)) << "outside the scope the camera listens";
  h->modeFlags |= HMF_SNIPER;
  ASSERT_TRUE(PlayerListeningPosition(&at));
  EXPECT_EQ(at.x, 1000.0f);
  // A speaker 1100 units to the hero's world -X: half loud, all on one side.
  SpeechStream line;
  const ZVector speaker{-100, 0, 0, 1};
  line.SetVolumeFromPosition(&speaker);
  EXPECT_EQ(line.volume, 127);
  EXPECT_EQ(line.pan, 255);
  // The animation events' sounds and the AIs' speech hear from his eye.
  AnimEventHero* const eventHero = TheAnimEventHero();
  ASSERT_NE(eventHero, nullptr);
  h->eyePoint = ZVector{1000, 200, 0, 1};
  ZVector ear{};
  ASSERT_TRUE(eventHero->ListeningPoint(&ear));
  EXPECT_EQ(ear.y, 200.0f);
  h->modeFlags &= ~HMF_SNIPER;
  EXPECT_FALSE(eventHero->ListeningPoint(&ear)) << "outside the scope the camera listens";
  h->modeFlags |= HMF_SNIPER;
  PlayerEntity::controlledHero = -1;
  EXPECT_FALSE(PlayerExists());
  EXPECT_FALSE(PlayerListeningPosition(&at));
  EXPECT_FALSE(eventHero->ListeningPoint(&ear));
  PlayerEntity::controlledHero = 0;
}

TEST_F(SniperHero, TheCountdownRunsOncePerStage) {
  h->StartGasCountdown(30.0f);
  EXPECT_TRUE(h->modeFlags & HMF_GAS_RUNNING);
  EXPECT_EQ(h->gasTimer, 30.0f);
  EXPECT_TRUE(gasShown());
  h->StartGasCountdown(10.0f);
  EXPECT_EQ(h->gasTimer, 30.0f) << "a running countdown is not restarted";
  h->StopGasCountdown();
  EXPECT_FALSE(h->modeFlags & HMF_GAS_RUNNING);
  EXPECT_TRUE(h->modeFlags & HMF_GAS_STOPPED);
  EXPECT_FALSE(gasShown());
  h->StopGasCountdown();
  EXPECT_FALSE(gasShown());
  h->StartGasCountdown(10.0f);
  EXPECT_FALSE(h->modeFlags & HMF_GAS_RUNNING) << "nothing after a stop";
  EXPECT_FALSE(gasShown());
}

TEST_F(SniperHero, AnExpiredCountdownDrainsOneHealthPointAFrameUnlessProtected) {
  texp_PlayerEntity block;
  block.m_health = 5;
  h->m_class = &block;
  h->StartGasCountdown(0.05f);
  h->UpdateGasCountdown();
  h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 5) << "still time left";
  EXPECT_TRUE(gasShown());
  EXPECT_NEAR(h->gasTimer, 0.0f, 0.05f) << "the time left, as the HUD shows it";
  h->UpdateGasCountdown();
  EXPECT_EQ(h->gasTimer, 0.0f);
  EXPECT_EQ(block.m_health, 4);
  h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 3);
  PlayerEntity::heroesInvincible = 1;
  h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 3) << "the protection switch";
  PlayerEntity::heroesInvincible = 0;
  for (int i = 0; i < 3; ++i) h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 0);
  EXPECT_EQ(h->moveState, MOVE_DEATH);
  h->m_class = nullptr;
}

TEST_F(SniperHero, TheLevelsStopEndsTheDrainForGood) {
  texp_PlayerEntity block;
  block.m_health = 5;
  h->m_class = &block;
  h->StartGasCountdown(0.0f);
  h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 4);
  h->StopGasCountdown();
  // Even were the running bit set again, a stopped countdown drains nothing.
  h->modeFlags |= HMF_GAS_RUNNING;
  h->UpdateGasCountdown();
  EXPECT_EQ(block.m_health, 4);
  EXPECT_FALSE(gasShown()) << "the HUD shows no more time";
  h->m_class = nullptr;
}

}  // namespace

namespace {

// --- The scope's sway ---------------------------------------------------------------

TEST(SniperSwayRule, TheAimSwaysByTwoPhasesAndTheNarrowerViewSwaysWider) {
  struct Case {
    float fov;
  } cases[] = {{kSniperFovMin}, {20.0f * kDegree}, {kSniperFovMax}};
  for (const Case& c : cases) {
    SniperSway s;
    float pitch = 0.0f, yaw = 0.0f;
    StepSniperSway(&s, 0.5f, c.fov, &pitch, &yaw);
    // The first step: the pitch phase at 0 (cos 1), the yaw phase at pi (sin 0).
    EXPECT_FLOAT_EQ(pitch, 5.235988e-06f / c.fov) << c.fov;
    EXPECT_NEAR(yaw, 0.0f, 1e-9f);
    EXPECT_FLOAT_EQ(s.pitchPhase, 0.8f);
    EXPECT_FLOAT_EQ(s.yawPhase, 3.14159265f + 0.5f);
    // A second step moves by the new phases.
    const float p0 = pitch, y0 = yaw;
    StepSniperSway(&s, 0.5f, c.fov, &pitch, &yaw);
    EXPECT_FLOAT_EQ(pitch - p0, std::cos(0.8f) * 5.235988e-06f / c.fov);
    EXPECT_NEAR(yaw - y0, std::sin(3.14159265f + 0.5f) * 5.235988e-06f / c.fov, 1e-10f);
  }
  // The phases wrap at two pi.
  SniperSway s;
  float pitch = 0.0f, yaw = 0.0f;
  for (int i = 0; i < 600; ++i) StepSniperSway(&s, 1.0f / 60.0f, kSniperFovMin, &pitch, &yaw);
  EXPECT_GE(s.pitchPhase, 0.0f);
  EXPECT_LT(s.pitchPhase, 2.0f * 3.14159265f);
  EXPECT_NEAR(s.pitchPhase, std::fmod(16.0f, 2.0f * 3.14159265f), 1e-3f);
  EXPECT_NEAR(s.yawPhase, std::fmod(3.14159265f + 10.0f, 2.0f * 3.14159265f), 1e-3f);
}

TEST_F(SniperHero, InTheScopeTheAimDriftsWithTheSwayWhileTheSticksRest) {
  giveRifle();
  pressSniper();
  ASSERT_TRUE(h->InSniperMode());
  TheGameSettings->fovX = kSniperFovMin;
  const SniperSway before = TheSniperSway;
  h->aimAngles[0] = h->aimAngles[1] = 0.0f;
  h->UpdateAiming(1.0f);
  EXPECT_FLOAT_EQ(h->aimAngles[0], std::cos(before.pitchPhase) * 5.235988e-06f / kSniperFovMin);
  EXPECT_NEAR(h->aimAngles[1], std::sin(before.yawPhase) * 5.235988e-06f / kSniperFovMin, 1e-9f);
  EXPECT_NE(TheSniperSway.pitchPhase, before.pitchPhase) << "the phases run on";
}

}  // namespace

namespace {

TEST_F(SniperHero, AShotThroughTheScopeTestsItsImpactsFromTheHerosEye) {
  CameraManager cameras;
  GameCamera camera(nullptr);
  camera.position = ZVector{0, 0, -500, 1};
  camera.target = ZVector{0, 0, 0, 1};
  CameraManager* const savedCameras = TheCameraManager;
  TheCameraManager = &cameras;
  PlayerEntity partner("fenwald", CK_FENWALD);
  PlayerEntity::heroes[1] = &partner;
  PlayerEntity::controlledHero = 0;  // the partner's construction took control
  h->eyePoint = ZVector{100, 200, 300, 1};
  partner.modeFlags |= HMF_SNIPER;
  // Whoever shoots (the partner here, in a scope of his own or not): the
  // controlled hero's scope decides.
  struct Case {
    bool scoped, haveCamera;
    bool moved;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    h->modeFlags = c.scoped ? (h->modeFlags | HMF_SNIPER) : (h->modeFlags & ~HMF_SNIPER);
    cameras.current = c.haveCamera ? &camera : nullptr;
    const ZVector elsewhere{7, 8, 9, 1}, ahead{7, 8, 100, 1};
    zdSetCameraLookAt(&elsewhere, &ahead, 0.0f);
    zdApplyCamera();
    const bool moved = BeginHeroScopeShot();
    EXPECT_EQ(moved, c.moved) << c.scoped << c.haveCamera;
    const ZVector& during = zdViewState.cameraPosition;
    EXPECT_FLOAT_EQ(during.x, c.moved ? 100.0f : 7.0f);
    EXPECT_FLOAT_EQ(during.z, c.moved ? 300.0f : 9.0f);
    if (c.moved) {
      EndHeroScopeShot();
      EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, -500.0f) << "the camera's own view comes back";
    }
  }
  // The frame's present looks the same way: from the eye along the camera's direction.
  h->modeFlags |= HMF_SNIPER;
  cameras.current = &camera;
  ZVector eye{}, target{};
  ASSERT_TRUE(ControlledHeroScopeView(&eye, &target));
  EXPECT_FLOAT_EQ(eye.y, 200.0f);
  EXPECT_FLOAT_EQ(target.x, 100.0f);
  EXPECT_FLOAT_EQ(target.y, 200.0f);
  EXPECT_FLOAT_EQ(target.z, 800.0f);
  PlayerEntity::heroes[1] = nullptr;
  cameras.current = nullptr;
  TheCameraManager = savedCameras;
}

}  // namespace
