// The act-four stand-off and its boss section: Vadrik's paired poses, the
// hits on Vadrik, Miravel and the partner that end the section with their
// outcomes, the 21-second countdown and its ticks, the sniper's aim window,
// the outcome camera's flight and slow motion, the end check, and the end of
// a failure scene, which leaves the world's fog distances as they are.
#include <gtest/gtest.h>

#include <cmath>

#include "bosstamsk_fixture.h"
#include "request_fixture.h"
#include <cstring>
#include "game/ai/aibase.h"
#include "game/ai/bossai.h"
#include "game/ai/bosstamsk.h"
#include "game/ai/request.h"
#include "game/ai/bosssection.h"
#include "game/ai/bossvadrik.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/videoplayback.h"
#include "game/world/camera.h"
#include "game/world/worldquery.h"

namespace {

// Stands up what the section reads from globals: the act and stage numbers, a sniper in hero slot
// 1, a current camera and a counting stage. SetUp puts the section values and flags in a known
// state and TearDown undoes it, because these globals outlive a test and would leak one case's
// outcome into the next.
class StandOff : public tamsktest::TamskArena {
 protected:
  void SetUp() override {
    TamskArena::SetUp();
    savedAct = CurrentAct;
    savedStage = CurrentStage;
    // The values, the section flag and the video flags are all reset: a video flag left at 1 would
    // let an ended section finish on its next update instead of waiting.
    TheBossSectionValues = BossSectionValues{};
    BossSectionFlag = 0;
    for (int32_t& f : VideoOverFlags) f = 0;
    sniper = new PlayerEntity("dresko", CK_DRESKO);
    PlayerEntity::heroes[1] = sniper;
    sniper->transform.position = ZVector{0, 0, -2000, 1};
    TheCameraManager = new CameraManager;
    camera = new GameCamera(nullptr);
    // The outcome tests count on this place: with the hit near the origin the flight starts about
    // 5,000 units away along z, so a blend of 0.6 means an eye at about z = -3000.
    camera->position = ZVector{0, 200, -5000, 1};
    TheCameraManager->current = camera;
    // The counters are static and keep their values from test to test, so each set-up starts them
    // afresh.
    endStages = 0;
    deathMenus.clear();
    fogReleases = 0;
    SetBossSectionStage(&mainState);
  }
  void TearDown() override {
    // The manager lets go of the camera before the camera is deleted, and the global is cleared
    // after the manager, so neither is left pointing at freed memory.
    TheCameraManager->current = nullptr;
    delete camera;
    delete TheCameraManager;
    TheCameraManager = nullptr;
    delete sniper->crosshair.crosshairSet;
    sniper->crosshair.crosshairSet = nullptr;
    // The hero slot is emptied before the sniper is deleted, so the global table does not keep a
    // dangling entry.
    PlayerEntity::heroes[1] = nullptr;
    delete sniper;
    SetBossSectionStage(nullptr);
    CurrentAct = savedAct;
    CurrentStage = savedStage;
    TheBossSectionValues = BossSectionValues{};
    BossSectionFlag = 0;
    for (int32_t& f : VideoOverFlags) f = 0;
    TamskArena::TearDown();
  }
  // Call this before HandleBossSectionBegin: in another act the beginning raises the flag but
  // starts no countdown and does not hold the sniper. TearDown puts the saved act and stage back.
  void actFour() {
    CurrentAct = 4;
    CurrentStage = 3;
  }

  PlayerEntity* sniper = nullptr;
  GameCamera* camera = nullptr;
  // The main game state as the section sees it (the HUD's steps are not watched).
  struct MainState final : BossSectionStage {
    void RefreshWeapon() override {}
    void SetBossCounter(float) override {}
    void SetBossBarVisible(int32_t) override {}
    void HideOverlays(float, int32_t) override {}
    void ReleaseFogHold() override { ++fogReleases; }
    void RequestDeathMenu(int32_t reason) override { deathMenus.push_back(reason); }
    void EndStage() override { ++endStages; }
  } mainState;
  int32_t savedAct = 0, savedStage = 0;
  // Static because a nested struct has no enclosing object to reach: MainState's methods can count
  // into these without a pointer to the fixture.
  static inline int endStages = 0;
  static inline std::vector<int32_t> deathMenus;
  static inline int fogReleases = 0;
};

// --- Vadrik and Miravel ------------------------------------------------------------------

class Vadrik : public StandOff {
 protected:
  void SetUp() override {
    StandOff::SetUp();
    vadrik = figure(CK_VADRIK, "boss_borsk");
    partner = figure(CK_MIRAVEL, "boss_miravel");
    vadrikAI = new CAIVadrik(vadrik);
    vadrikAI->partner = partner;
    vadrik->ai = vadrikAI;
    poses = new CCharacterRequestVadrik(vadrik);
    vadrik->request = poses;
  }
  // Names the animation on the body channel. The channel gives a hash, so the fixture's name table
  // is hashed entry by entry until one matches; an empty channel or an animation outside the table
  // gives "(none)".
  std::string upper(const CharacterEntity* c) const {
    const uint32_t h = c->GetPlayingAnim(ANIM_BODY);
    for (int i = 0; i < tamsktest::kTamskFigureAnimCount; ++i)
      if (crc(tamsktest::kTamskFigureAnims[i]) == h) return tamsktest::kTamskFigureAnims[i];
    return "(none)";
  }

  CharacterEntity* vadrik = nullptr;
  CharacterEntity* partner = nullptr;
  CAIVadrik* vadrikAI = nullptr;
  CCharacterRequestVadrik* poses = nullptr;
};

TEST_F(Vadrik, BothPlayThePoseAndASecondIdleLeavesItRunning) {
  ASSERT_TRUE(poses->RequestIdle());
  EXPECT_EQ(poses->ownerAI, vadrikAI);
  EXPECT_EQ(vadrik->collisionFlags & CF_SWEPT, 0u) << "the animations place him";
  // The pose comes from a random draw, so the seed is picked by the draw it yields: a remainder of
  // 0 by 3 leads to the Dresko aim here, and a remainder of 2 to the side step in a later test.
  zSetRandomSeed(seedWhere([](int v) { return v % 3 == 0; }));
  poses->UpdateIdle();
  ASSERT_EQ(poses->pose, CCharacterRequestVadrik::POSE_AIM_DRESKO);
  const char* start = ::VadrikPoses[poses->pose].start;
  EXPECT_EQ(upper(vadrik), start);
  EXPECT_EQ(upper(partner), start);
  // The lower bound is one frame short of 2 seconds, which leaves room for an update that has
  // already taken its frame time off the new aim time.
  EXPECT_GE(poses->aimTime, 2.0f - FrameTime);
  EXPECT_LE(poses->aimTime, 5.0f);
  EXPECT_GE(poses->fidgetTimer, 3.0f);
  EXPECT_LE(poses->fidgetTimer, 6.0f);
  const int32_t pose = poses->pose;
  EXPECT_FALSE(poses->RequestIdle());
  EXPECT_EQ(poses->pose, pose);
  EXPECT_EQ(upper(vadrik), start);
}

// Made as the level makes him: the model's bind creates his request object,
// then his controller, whose start-up asks for the first Idle before he holds
// the controller. His partner still takes the poses with him.
TEST_F(Vadrik, MadeAsTheLevelMakesHimThePartnerPosesWithHim) {
  // Controllers and request classes have to be registered before the bind below, since the bind is
  // what creates both objects from them.
  SetCharacterControllers(&AIControllers());
  RegisterBossRequestClasses();
  InstallTamskBossRequests();
  auto* made = new CharacterEntity("boss_borsk", CK_VADRIK);
  std::strcpy(made->m_name, "boss_borsk");
  made->m_flags |= CTNODE_ENABLED;
  made->kindFlags |= EKF_BOSS | EKF_NONPLAYABLE;
  partner->m_gameObject = static_cast<GameEntity*>(partner);
  // Unlike in SetUp, nobody hands the AI its partner. He is hung under the new figure as its first
  // child, and the check on madeAI->partner shows that the start-up found him.
  made->m_firstChild = partner;
  figures.push_back(made);
  requesttest::BindFigure(
      made,
      requesttest::FigureImage(
          std::vector<std::string>(tamsktest::kTamskFigureAnims, tamsktest::kTamskFigureAnims + tamsktest::kTamskFigureAnimCount)),
      &blocks);
  auto* madeAI = dynamic_cast<CAIVadrik*>(made->ai.get());
  auto* madePoses = dynamic_cast<CCharacterRequestVadrik*>(made->request.get());
  ASSERT_NE(madeAI, nullptr);
  ASSERT_NE(madePoses, nullptr);
  ASSERT_EQ(madeAI->partner, partner);
  EXPECT_EQ(madePoses->lastRequest, Request_Idle) << "the controller's start-up asked for Idle";
  EXPECT_FALSE(madePoses->RequestIdle()) << "and a later one is refused";
  zSetRandomSeed(seedWhere([](int v) { return v % 3 == 0; }));
  madePoses->UpdateIdle();
  ASSERT_EQ(madePoses->pose, CCharacterRequestVadrik::POSE_AIM_DRESKO);
  EXPECT_EQ(upper(made), ::VadrikPoses[madePoses->pose].start);
  EXPECT_EQ(upper(partner), ::VadrikPoses[madePoses->pose].start);
  // The partner is unhooked before the teardown, because he was made on his own by SetUp and must
  // not be reached through this figure as well.
  made->m_firstChild = nullptr;
  SetCharacterControllers(nullptr);
}

TEST_F(Vadrik, AnEmptyChannelBeforeTheTimeIsUpGivesTheOtherAimingPose) {
  poses->RequestIdle();
  for (uint32_t seed : {1u, 2u, 3u, 99u, 1234u}) {
    // Odd seeds start from pose 1 and even ones from pose 0, so both directions of the swap are
    // covered: seed 3 goes from 1 to 0, seed 1234 from 0 to 1.
    const int32_t before = int32_t(seed % 2);
    poses->pose = before;
    zSetRandomSeed(seed);
    // Time is still left on the pose, so the emptied channel is the reason for the change, and the
    // differing seeds show that the swap does not hang on the draw.
    poses->aimTime = 1.0f;
    vadrik->StopAnimChannel(ANIM_BODY);
    poses->UpdateIdle();
    EXPECT_EQ(poses->pose, 1 - before) << "seed " << seed;
  }
}

TEST_F(Vadrik, SideStepsAlternate) {
  poses->RequestIdle();
  poses->pose = CCharacterRequestVadrik::POSE_AIM_DRESKO;
  const uint32_t stepSeed = seedWhere([](int v) { return v % 3 == 2; });
  const char* expected[] = {"step_left", "step_right", "step_left"};
  for (const char* step : expected) {
    poses->aimTime = 0.0f;
    // The same seed is set before every choice, so the draw is identical each time; left and right
    // can alternate only through what the request object remembers of its last step.
    zSetRandomSeed(stepSeed);
    poses->ChoosePose();
    EXPECT_EQ(poses->pose, CCharacterRequestVadrik::POSE_SIDESTEP);
    EXPECT_EQ(upper(vadrik), step);
    EXPECT_EQ(upper(partner), step);
  }
}

TEST_F(Vadrik, HitsEndTheSectionWithTheirOutcomes) {
  actFour();
  HandleBossSectionBegin();
  auto* miravel = new CCharacterRequestMiravel(partner);
  partner->request = miravel;
  EXPECT_TRUE(miravel->RequestIdle());
  EXPECT_TRUE(miravel->RequestDeath(nullptr, nullptr, nullptr));
  const ZVector from{0, 0, 0, 1};
  // Without a hit record nothing ends.
  EXPECT_EQ(poses->RequestStruck(&from, nullptr), 0);
  EXPECT_EQ(TheBossSectionValues.bossEnded, 0);
  struct Case {
    CCharacterRequest* who;
    int32_t outcome;
  };
  for (const Case c : {Case{poses, BOSS_OUTCOME_SUCCESS}, Case{miravel, BOSS_OUTCOME_SECOND}}) {
    // Cleared for each case so that the second hit has to raise it again. bossEnded stays at 1
    // from the first case, which shows that a later hit can still replace the outcome.
    TheBossSectionValues.bossCinematic = 0;
    WorldHit hit{};
    // The x coordinate is ten times the outcome, so the stored point can be matched to the hit
    // that gave it.
    hit.contact.point = ZVector{10.0f * float(c.outcome), 150, 30, 1};
    EXPECT_EQ(c.who->RequestStruck(&from, &hit), 0);
    EXPECT_EQ(TheBossSectionValues.bossEnded, 1);
    EXPECT_EQ(TheBossSectionValues.bossCinematic, 1);
    EXPECT_EQ(TheBossSectionValues.bossOutcome, c.outcome);
    EXPECT_FLOAT_EQ(TheBossSectionValues.bossOutcomePoint.x, 10.0f * float(c.outcome));
  }
  // The partner's hit reaches the section only while it runs in act 4.
  EXPECT_TRUE(BossSectionRunning());
  // Nothing but the act changes between the two checks, so the act number alone makes the section
  // count as not running.
  CurrentAct = 5;
  EXPECT_FALSE(BossSectionRunning());
  // Vadrik's death ends the stage.
  EXPECT_TRUE(poses->RequestDeath(nullptr, &from, nullptr));
  EXPECT_EQ(endStages, 1);
}

// --- The section ------------------------------------------------------------------------------

TEST_F(StandOff, OutsideActFourTheSectionOnlySetsAndClearsItsFlag) {
  CurrentAct = 5;
  HandleBossSectionBegin();
  EXPECT_EQ(BossSectionFlag, 1);
  EXPECT_EQ(TheBossSectionValues.bossTimer, 0.0f);
  EXPECT_EQ(sniper->noMove, 0);
  HandleBossSectionUpdate();
  EXPECT_EQ(BossSectionFlag, 1);
  const ZVector at{1, 2, 3, 1};
  // Outside act four the end marks the section as ended but starts no camera flight; the following
  // update then takes the flag down without ending the stage.
  HandleBossSectionEnd(&at, BOSS_OUTCOME_SUCCESS);
  EXPECT_EQ(TheBossSectionValues.bossEnded, 1);
  EXPECT_EQ(TheBossSectionValues.bossCinematic, 0);
  HandleBossSectionUpdate();
  EXPECT_EQ(BossSectionFlag, 0);
  EXPECT_EQ(endStages, 0);
}

TEST_F(StandOff, TheCountdownTicksAtMostOnceAFrameAndTheTimeoutWaitsForTheVideoFlag) {
  actFour();
  HandleBossSectionBegin();
  EXPECT_FLOAT_EQ(TheBossSectionValues.bossTimer, 21.0f);
  EXPECT_EQ(sniper->noMove, 1);
  EXPECT_EQ(sniper->controlMode, 2);
  // Long frames of 2.5 s: one tick each, the rest of the time carried.
  FrameTime = 2.5f;
  // Each frame adds 2.5 and one tick takes 1 off: 0 + 2.5 - 1 = 1.5, then 3.0, then 4.5. Ticking
  // until the remainder fell below 1 would give other numbers.
  const float ticks[] = {1.5f, 3.0f, 4.5f};
  for (float expected : ticks) {
    HandleBossSectionUpdate();
    EXPECT_FLOAT_EQ(TheBossSectionValues.bossTickTime, expected);
  }
  EXPECT_FLOAT_EQ(TheBossSectionValues.bossTimer, 13.5f);
  EXPECT_EQ(TheBossSectionValues.bossEnded, 0);
  // From 13.5 seconds, five frames leave 1.0 and the sixth takes the timer below zero, which ends
  // the section and gives the sniper his movement back.
  for (int i = 0; i < 6; ++i) HandleBossSectionUpdate();
  EXPECT_EQ(TheBossSectionValues.bossEnded, 1) << "the time ran out";
  EXPECT_EQ(TheBossSectionValues.bossCinematic, 0) << "the timeout goes straight to its scene";
  EXPECT_EQ(sniper->noMove, 0);
  EXPECT_EQ(sniper->controlMode, 0);
  EXPECT_TRUE(logged("no outcome scene \"w4s3_outcome_to\""));
  const float tickBefore = TheBossSectionValues.bossTickTime;
  HandleBossSectionUpdate();
  EXPECT_FLOAT_EQ(TheBossSectionValues.bossTickTime, tickBefore + 2.5f) << "no ticks once ended";
  EXPECT_EQ(BossSectionFlag, 1);
  // The timeout waits on the same flag as the success. Until it is set the section flag stays up,
  // and the update that sees it both clears the section and ends the stage.
  VideoOverFlags[kBossSuccessVideoFlag] = 1;
  HandleBossSectionUpdate();
  EXPECT_EQ(BossSectionFlag, 0);
  EXPECT_EQ(endStages, 1);
}

TEST_F(StandOff, TheSnipersAimIsHeldInItsWindow) {
  actFour();
  HandleBossSectionBegin();
  struct Case {
    float yaw, pitch, wantYaw, wantPitch, yawRate, pitchRate;
  };
  // Yaw is held between 2.0 and 2.5 and pitch between -0.15 and 0.25. An axis pushed back to its
  // edge has its look rate cut from 1 to 0.1, while the other axis keeps its own rate.
  const Case cases[] = {{3.0f, 0.0f, 2.5f, 0.0f, 0.1f, 1.0f},
                        {1.0f, 0.5f, 2.0f, 0.25f, 0.1f, 0.1f},
                        {2.2f, -0.5f, 2.2f, -0.15f, 1.0f, 0.1f},
                        {2.2f, 0.1f, 2.2f, 0.1f, 1.0f, 1.0f}};
  FrameTime = 1.0f / 60.0f;
  for (const Case& c : cases) {
    // The two arrays run in opposite order: aimAngles holds pitch at 0 and yaw at 1, while
    // lookRate holds yaw at 0 and pitch at 1.
    sniper->aimAngles[1] = c.yaw;
    sniper->aimAngles[0] = c.pitch;
    sniper->lookRate[0] = sniper->lookRate[1] = 1.0f;
    HandleBossSectionUpdate();
    EXPECT_FLOAT_EQ(sniper->aimAngles[1], c.wantYaw);
    EXPECT_FLOAT_EQ(sniper->aimAngles[0], c.wantPitch);
    EXPECT_FLOAT_EQ(sniper->lookRate[0], c.yawRate);
    EXPECT_FLOAT_EQ(sniper->lookRate[1], c.pitchRate);
  }
}

TEST_F(StandOff, TheOutcomeFlightBlendsTheEyeInFadesOutAt3000AndArrivesWithin350) {
  actFour();
  HandleBossSectionBegin();
  FrameTime = 1.0f / 60.0f;
  const ZVector at{0, 100, 0, 1};
  HandleBossSectionEnd(&at, BOSS_OUTCOME_SECOND);
  const BossSectionValues& v = TheBossSectionValues;
  EXPECT_EQ(v.bossCinematic, 1);
  EXPECT_FLOAT_EQ(v.bossSavedEye.z, -5000.0f);
  HandleBossSectionUpdate();
  // The first frame's eye lies almost at the saved one.
  EXPECT_NEAR(camera->position.z, -5000.0f * (0.999f - 1.5f / 60.0f), 0.5f);
  EXPECT_FLOAT_EQ(camera->target.y, 100.0f);
  EXPECT_FLOAT_EQ(TheFrameTimer->currentScale, v.bossSlowMotion);
  // Starts at 1 for the update already made above; the limit of 100 keeps a flight that never
  // arrives from hanging the test.
  int frames = 1;
  bool fadedBeforeArrival = false;
  while (!v.bossArrived && frames < 100) {
    HandleBossSectionUpdate();
    ++frames;
    if (!v.bossArrived && v.bossFadeStarted && !fadedBeforeArrival) {
      fadedBeforeArrival = true;
      EXPECT_LT(std::fabs(camera->position.z), 3000.0f);
      // A frame moves the eye 125 units, so the first one under 3,000 cannot be below 2,875: frame
      // 15 stands near 3,120 and frame 16 near 2,995.
      EXPECT_GT(std::fabs(camera->position.z), 2800.0f);
    }
  }
  EXPECT_TRUE(fadedBeforeArrival);
  EXPECT_TRUE(v.bossArrived);
  EXPECT_TRUE(v.bossFadeStarted);
  // The blend falls by 1.5 x the frame time: below 350 / 5,000 after 37 frames.
  EXPECT_EQ(frames, 38);
  EXPECT_EQ(v.bossCinematic, 0);
  EXPECT_FLOAT_EQ(TheFrameTimer->currentScale, 1.0f);
}

TEST_F(StandOff, TheSlowMotionReachesItsFloorAfter450FramesOfFlight) {
  actFour();
  HandleBossSectionBegin();
  // The slow motion steps by the update and not by time: 450 updates at this frame time take just
  // 0.000675 off the blend, so the eye stays far out while the scale falls to its floor.
  FrameTime = 1e-6f;  // a flight that does not get anywhere
  const ZVector at{0, 100, 0, 1};
  HandleBossSectionEnd(&at, BOSS_OUTCOME_SUCCESS);
  for (int i = 0; i < 449; ++i) HandleBossSectionUpdate();
  EXPECT_GT(TheBossSectionValues.bossSlowMotion, 0.1f);
  HandleBossSectionUpdate();
  // Compared loosely because many small float steps add up to it; one update later the value sits
  // exactly on the floor.
  EXPECT_NEAR(TheBossSectionValues.bossSlowMotion, 0.1f, 1e-4f);
  HandleBossSectionUpdate();
  EXPECT_FLOAT_EQ(TheBossSectionValues.bossSlowMotion, 0.1f);
  EXPECT_EQ(TheBossSectionValues.bossFadeStarted, 0) << "the success does not fade out on the way";
}

TEST_F(StandOff, AFailureScenesEndOpensTheDeathMenuAndLeavesTheFogDistances) {
  actFour();
  // Current and target distances are both set, so a change to either, at once or as the start of a
  // fade, would show in the checks below.
  world->fogNear = world->targetFogNear = 1200.0f;
  world->fogFar = world->targetFogFar = 9000.0f;
  OnBossOutcomeSceneEnd(1, 0);
  EXPECT_TRUE(deathMenus.empty()) << "reason 1: the scene only starts";
  OnBossOutcomeSceneEnd(7, 0);
  EXPECT_TRUE(deathMenus.empty());
  // Reason 0 is the one that acts: it asks for the death menu with 4 and releases the fog hold.
  // The release count of 1 covers all three calls, so the earlier two released nothing.
  OnBossOutcomeSceneEnd(0, 0);
  EXPECT_EQ(deathMenus, std::vector<int32_t>{4});
  EXPECT_EQ(fogReleases, 1);
  EXPECT_FLOAT_EQ(world->fogNear, 1200.0f);
  EXPECT_FLOAT_EQ(world->fogFar, 9000.0f);
  EXPECT_FLOAT_EQ(world->targetFogNear, 1200.0f);
  EXPECT_FLOAT_EQ(world->targetFogFar, 9000.0f);
}

}  // namespace
