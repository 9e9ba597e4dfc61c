// The hero at his cover: the zoom table, the stick's pop-out windows, the lean
// weights, the end of a pop-out, the look input and the cover animations; then
// the pop out and in, the weapon zoom and the boss-section hop on a hero; and
// the low cover over a crouched hero that drops his lock-on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/tovenar.h"
#include "hero_mode_fixture.h"
#include "weaponworld_fixture.h"

namespace {

// Radians in one degree. The fields of view compared further down are in radians: a pistol's 23
// degrees come to about 0.401, and the unzoomed 0.87266463 is 50 degrees.
constexpr float kDegree = 0.017453292f;

TEST(HeroCoverRules, TheZoomTableByAmmunitionClass) {
  // The degrees are the field of view while zoomed, and the divisor is what CoverLookInput divides
  // the look input by, so a pistol's 6 makes it turn at a sixth of the normal rate.
  struct Row {
    int32_t ammoClass;
    float degrees, divisor;
  } rows[] = {{AMMO_PISTOL, 23, 6}, {AMMO_SHELLS, 40, 9}, {AMMO_SMG, 34, 8}, {AMMO_RIFLE, 28, 7}};
  for (const Row& r : rows) {
    EXPECT_EQ(CoverZoomOf(r.ammoClass).degrees, r.degrees) << r.ammoClass;
    EXPECT_EQ(CoverZoomOf(r.ammoClass).lookDivisor, r.divisor) << r.ammoClass;
  }
}

TEST(HeroCoverRules, PopOutNeedsTheStickPast09TowardsASideTheCoverAllows) {
  // Headings run from 0 at stick down through right (about 1.57) and up (about 3.14) to left
  // (about 4.71), as the stick() helper below also computes them. In the bits 1 allows left, 2
  // right and 4 up, so 6 forbids left, 3 forbids up and 5 forbids right.
  struct Case {
    float magnitude, heading;
    uint8_t bits;
    int32_t side;
  } cases[] = {
      {0.9f, 4.5f, 7, POPSIDE_NONE},        // exactly 0.9 does not pop out
      {0.901f, 4.5f, 7, POPSIDE_LEFT},      // above it does
      {1.0f, 3.926991f, 7, POPSIDE_LEFT},   // the left window starts at 225 degrees
      {1.0f, 3.9269f, 7, POPSIDE_UP},       // just before it: up
      {1.0f, 2.3561945f, 7, POPSIDE_UP},
      {1.0f, 2.3561f, 7, POPSIDE_RIGHT},
      {1.0f, 0.7853981f, 7, POPSIDE_RIGHT},
      {1.0f, 4.5f, 6, POPSIDE_NONE},        // no left lean: left does not pop (nor fall to another side)
      {1.0f, 3.14f, 3, POPSIDE_NONE},       // no up lean
      {1.0f, 1.5f, 5, POPSIDE_NONE},        // no right lean
      {1.0f, 6.28f, 1, POPSIDE_LEFT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PopOutSide(c.magnitude, c.heading, c.bits), c.side) << c.magnitude << " " << c.heading << " " << int(c.bits);
  // Headings from 0 up to 45 degrees (just right of straight down) never pop out.
  for (float a = 0.0f; a < 0.785f; a += 0.05f) EXPECT_EQ(PopOutSide(1.0f, a, 7), POPSIDE_NONE) << a;
}

TEST(HeroCoverRules, LeanWeightsFollowTheStickWithinTheCoversBits) {
  // The weights stand in the order rest, left, right, up. Rest is 1 minus the stick's magnitude
  // even when a lean is forbidden, and the leans take the x and y shares on their own, so the sum
  // need not be 1: at (0.5, -0.5) with magnitude 0.7 it is 0.3 + 0.5 + 0.5 = 1.3.
  struct Case {
    float x, y, magnitude;
    uint8_t bits;
    bool reframing;
    float w[4];
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 7, false, {1, 0, 0, 0}},
      {-0.5f, 0.0f, 0.5f, 7, false, {0.5f, 0.5f, 0, 0}},
      {0.5f, -0.5f, 0.7f, 7, false, {0.3f, 0, 0.5f, 0.5f}},
      {0.5f, -0.5f, 0.7f, 1, false, {0.3f, 0, 0, 0}},   // only left allowed
      {-0.5f, 0.5f, 0.7f, 7, false, {0.3f, 0.5f, 0, 0}}, // pulling back leans nowhere
      {-0.5f, 0.0f, 0.5f, 7, true, {1, 0, 0, 0}},        // the camera re-frames
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: WantedLeanWeights has to write all four entries, zeros
    // included.
    float w[4];
    WantedLeanWeights(c.x, c.y, c.magnitude, c.bits, c.reframing, w);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w[i], c.w[i]) << c.x << " " << c.y << " weight " << i;
  }
}

TEST(HeroCoverRules, APopOutEndsWhenTheStickEasesOrPointsBack) {
  // With hold set the stick must stay at 0.9 or more, so 0.89 ends the pop-out. Without hold a
  // released stick keeps him out, and just a push away from his side ends it: 0.6 to the right for
  // a left pop-out, or y at 0.6, though not at 0.5, for an upward one.
  struct Case {
    int32_t side;
    float x, y, magnitude;
    int32_t hold;
    bool ends;
  } cases[] = {
      {POPSIDE_LEFT, -1.0f, 0.0f, 0.9f, 1, false}, {POPSIDE_LEFT, -0.89f, 0.0f, 0.89f, 1, true},
      {POPSIDE_LEFT, 0.0f, 0.0f, 0.0f, 0, false},  {POPSIDE_LEFT, 0.6f, 0.0f, 0.6f, 0, true},
      {POPSIDE_RIGHT, 0.6f, 0.0f, 0.6f, 0, false}, {POPSIDE_RIGHT, -0.6f, 0.0f, 0.6f, 0, true},
      {POPSIDE_UP, 0.0f, 0.5f, 0.5f, 0, false},    {POPSIDE_UP, 0.0f, 0.6f, 0.6f, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StickEndsPopOut(c.side, c.x, c.y, c.magnitude, c.hold), c.ends) << c.side << " " << c.x << " " << c.y;
}

TEST(HeroCoverRules, LookInputYawIsExactlyZeroWithoutXAndAZoomedPistolLooksSixTimesSlower) {
  // These rules run without the hero fixture, so the global settings are saved here and put back
  // on the last line. Keep the checks between as EXPECT: a failing ASSERT would return early and
  // leave the changed settings to later tests.
  const ActionModeSettings saved = TheActionModeSettings;
  TheActionModeSettings = ActionModeSettings{};
  float in[2];
  CoverLookInput(0.5f, 0.0f, 0.5f, false, AMMO_PISTOL, in);
  EXPECT_EQ(in[0], 0.0f);
  // Negative zero compares equal to 0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(in[0]));
  EXPECT_FLOAT_EQ(in[1], -(2.0f * 0.5f * 0.5f / 0.3f));
  float zoomed[2];
  CoverLookInput(0.5f, 0.4f, 0.3f, false, AMMO_PISTOL, in);
  CoverLookInput(0.5f, 0.4f, 0.3f, true, AMMO_PISTOL, zoomed);
  EXPECT_FLOAT_EQ(zoomed[0], in[0] / 6.0f);
  EXPECT_FLOAT_EQ(zoomed[1], in[1] / 6.0f);
  // The unzoomed result in "in" still serves as the baseline here; it must not be overwritten
  // before this comparison.
  CoverLookInput(0.5f, 0.4f, 0.3f, true, AMMO_RIFLE, zoomed);
  EXPECT_FLOAT_EQ(zoomed[0], in[0] / 7.0f);
  TheActionModeSettings.usePcAnalogueStick = 1;
  CoverLookInput(0.5f, 1.0f, 0.0f, false, AMMO_PISTOL, in);
  // The exponent is chosen so that 0.5 raised to it gives 0.7, which makes the expected yaw -(0.7
  // * 0.005 / 0.3), about -0.0117.
  EXPECT_FLOAT_EQ(in[0], -(std::pow(0.5f, std::log(0.7f) / std::log(0.5f)) * 0.005f / 0.3f));
  TheActionModeSettings = saved;
}

TEST(HeroCoverRules, CoverAnimationsByWeaponAndCover) {
  struct Aim {
    int32_t kind, anim;
  } aims[] = {{4, 75}, {5, 187}, {6, 187}, {7, 198}, {10, 198}, {11, 198}, {12, 198}, {8, 76}, {0, 74}, {13, 74}};
  for (const Aim& a : aims) EXPECT_EQ(CoverAimAnim(a.kind), a.anim) << a.kind;
  // The sign of the speed is part of the expectation: upward pop-ins, and sideways ones at cover
  // 1, have -1.2, while sideways ones at cover 0 have +1.2.
  struct PopIn {
    int32_t side, kind, cover, anim;
    float speed;
  } popIns[] = {
      {POPSIDE_UP, 5, 0, 148, -1.2f},   {POPSIDE_UP, 0, 1, 36, -1.2f},
      {POPSIDE_LEFT, 6, 0, 149, 1.2f},  {POPSIDE_RIGHT, 6, 0, 150, 1.2f},
      {POPSIDE_LEFT, 0, 0, 37, 1.2f},   {POPSIDE_RIGHT, 0, 0, 38, 1.2f},
      {POPSIDE_LEFT, 5, 1, 185, -1.2f}, {POPSIDE_RIGHT, 5, 1, 186, -1.2f},
      {POPSIDE_LEFT, 3, 1, 72, -1.2f},  {POPSIDE_RIGHT, 3, 1, 73, -1.2f},
  };
  for (const PopIn& p : popIns) {
    // Reset for each row, so a call that failed to write the speed would show up as 0 instead of
    // passing on the previous row's value.
    float speed = 0.0f;
    EXPECT_EQ(CoverPopInAnim(p.side, p.kind, p.cover, &speed), p.anim) << p.side << " " << p.kind << " " << p.cover;
    EXPECT_EQ(speed, p.speed);
  }
  // The ids follow the order of the lean weights: rest, left, right, up. The cover changes the
  // first three, but the up lean stays 35 for one hand and 144 for two.
  struct Lean {
    int32_t hands, cover, ids[4];
  } leans[] = {{1, 0, {21, 32, 33, 35}}, {1, 1, {67, 68, 69, 35}}, {2, 0, {137, 139, 140, 144}},
               {2, 2, {180, 181, 182, 144}}};
  for (const Lean& l : leans) {
    int32_t ids[4];
    CoverLeanAnims(l.hands, l.cover, ids);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ids[i], l.ids[i]) << l.hands << " " << l.cover << " " << i;
    // The rest animation has its own lookup, which must agree with the first entry of the lean
    // set.
    EXPECT_EQ(CoverRestAnim(l.hands, l.cover), l.ids[0]);
  }
}

// --- On a hero -------------------------------------------------------------------------

// The mode's own operations, recorded.
class TestCoverMode : public HeroCoverMode {
 public:
  // Answers by search mode alone, whatever the first argument is. A side left null counts as
  // having no cover, and other modes find nothing.
  HidingPointEntity* FindCover(int32_t, int32_t mode) override {
    ++searches;
    return mode == COVERSEARCH_LEFT ? left : (mode == COVERSEARCH_RIGHT ? right : nullptr);
  }
  // Records the target and marks the move as under way, but moves nobody, so a test can read which
  // cover was picked.
  int32_t StartMoveToCover() override {
    moves.push_back(targetCover);
    movingToCover = 1;
    return 1;
  }
  // Just counts the call; the mode's state stays as it was, so a test can go on inspecting it.
  void Deactivate() override { ++deactivations; }

  HidingPointEntity* left = nullptr;
  HidingPointEntity* right = nullptr;
  int searches = 0;
  int deactivations = 0;
  std::vector<HidingPointEntity*> moves;
};

class HeroAtCover : public herotest::HeroModeTest {
 protected:
  // The mode is never handed the hero: the base fixture has already made h the controlled one. He
  // gets a pistol as current weapon, which decides the 23 degree zoom, and a cover at the origin
  // facing +z that allows all three leans.
  void SetUp() override {
    HeroModeTest::SetUp();
    SetHeroDisplay(&display);
    pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
    h->weaponA = h->currentWeapon = pistol;
    mode.coverPosition = ZVector{0, 0, 0, 1};
    mode.coverDirection = ZVector{0, 0, 1, 1};
    mode.leanBits = 7;
    mode.modeKind = ACTIONMODE_SINGLE;
  }
  // Keeps magnitude and heading in step with x and y, as the mode's code may read either pair. Up
  // is (0, -1) with heading pi; left is (-1, 0), where atan2 gives -1.57 and the added full turn
  // makes it 4.71. The magnitude isn't clamped, so a full diagonal would give 1.41.
  static void stick(float x, float y) {
    ControllerStick& s = Controllers[0].left;
    s.x = x, s.y = y;
    s.magnitude = std::sqrt(x * x + y * y);
    s.heading = std::atan2(x, y);
    if (s.heading < 0.0f) s.heading += 6.2831855f;
  }

  TestCoverMode mode;
  CWeapon* pistol = nullptr;
};

TEST_F(HeroAtCover, APopOutStartsANewCoverCycleAndExposesTheHero) {
  // Switched off first, so that finding it on afterwards proves the pop-out did it.
  h->SetRayCollidable(false);
  h->coverCycle = 3;
  mode.popSide = POPSIDE_UP;
  mode.leanWeights[1] = 0.4f;
  mode.inCover = 1;
  weaponModelRestored = 1;
  mode.StartPopOut();
  EXPECT_EQ(mode.heroPoppedOut, 1);
  EXPECT_EQ(h->coverCycle, 0) << "the ring of four wraps";
  EXPECT_EQ(mode.inCover, 0);
  EXPECT_EQ(mode.leanWeights[0], 1.0f);
  EXPECT_EQ(mode.leanWeights[1], 0.0f);
  EXPECT_EQ(weaponModelRestored, 0);
  EXPECT_TRUE(h->RayCollidable()) << "shots can hit him now";
  EXPECT_EQ(pistol->hiRes, 1);
  // The heroes' protection keeps him off the rays.
  h->SetRayCollidable(false);
  PlayerEntity::heroesInvincible = 1;
  mode.StartPopOut();
  EXPECT_FALSE(h->RayCollidable());
}

TEST_F(HeroAtCover, APopInWaitsForFiringThrowingAndHolsteringToFinish) {
  mode.popSide = POPSIDE_LEFT;
  mode.StartPopOut();
  // A refused EndPopOut leaves him popped out, so one StartPopOut serves all three rounds and the
  // successful attempt after them.
  for (int32_t busy : {COVER_HOLSTERING, COVER_THROWING, COVER_FIRING}) {
    mode.heroActivity = busy;
    mode.EndPopOut();
    EXPECT_EQ(mode.heroPoppedOut, 1) << busy;
  }
  mode.heroActivity = COVER_AIMING;
  // StartPopOut made him hittable; with this setting the pop-in has to take him off the rays
  // again.
  TheActionModeSettings.invincibleWhenHiding = 1;
  mode.EndPopOut();
  EXPECT_EQ(mode.heroPoppedOut, 0);
  EXPECT_FALSE(h->RayCollidable()) << "Invincible When Hiding";
  EXPECT_FLOAT_EQ(TheGameSettings->targetFovX, 0.87266463f);
  // The view returns faster here than when the zoom is toggled, where the rates are 0.3 going in
  // and 0.2 coming out.
  EXPECT_EQ(TheGameSettings->fovBlendRate, 1.0f);
  EXPECT_FLOAT_EQ(Controllers[0].left.lockOut, 0.3f) << "the sticks rest a moment";
}

TEST_F(HeroAtCover, OutOfCoverTheCrouchButtonTogglesTheWeaponZoom) {
  mode.popSide = POPSIDE_UP;
  mode.StartPopOut();
  stick(0.0f, -1.0f);  // held up: stays out
  // Nothing polls the pad between updates, so this press stays set and the second UpdatePoppedOut
  // below sees it as another press, which toggles the zoom back off.
  Controllers[0].channels[TheHeroChannels.action].pressed = 1;
  mode.UpdatePoppedOut();
  EXPECT_EQ(mode.zoomed, 1);
  EXPECT_FLOAT_EQ(TheGameSettings->targetFovX, 23.0f * kDegree) << "a pistol zooms to 23 degrees";
  EXPECT_FLOAT_EQ(TheGameSettings->fovBlendRate, 0.3f);
  mode.UpdatePoppedOut();
  EXPECT_EQ(mode.zoomed, 0);
  EXPECT_FLOAT_EQ(TheGameSettings->targetFovX, 0.87266463f);
  EXPECT_FLOAT_EQ(TheGameSettings->fovBlendRate, 0.2f);
  EXPECT_EQ(mode.heroPoppedOut, 1);
  // Letting the stick go pops him back in.
  Controllers[0].channels[TheHeroChannels.action].pressed = 0;
  stick(0.0f, 0.0f);
  // Aiming is an activity that lets the pop-in go through; while firing, throwing or holstering it
  // would be held back.
  mode.heroActivity = COVER_AIMING;
  mode.UpdatePoppedOut();
  EXPECT_EQ(mode.heroPoppedOut, 0);
}

TEST_F(HeroAtCover, ABossHopNeedsTheButtonHeldTheHeroRestingAndACoverOnThatSide) {
  // A made-up address that serves as an identity: the test mode hands it out, stores it and
  // compares it. It must never be dereferenced.
  auto* leftPoint = reinterpret_cast<HidingPointEntity*>(uintptr_t(0x1000));
  mode.modeKind = ACTIONMODE_WAVES;
  mode.bossFight = 1;
  mode.heroActivity = COVER_RESTING;
  mode.left = leftPoint;
  // The hop looks at held, not pressed. The single-cover test below uses pressed on the same
  // channel to leave the cover.
  Controllers[0].channels[TheHeroChannels.actionMode].held = 1;
  stick(1.0f, 0.0f);  // towards the right, which has no cover
  weaponModelRestored = 1;
  mode.UpdateHidden();
  EXPECT_TRUE(mode.moves.empty());
  EXPECT_EQ(display.arrows, std::vector<int32_t>{0}) << "only the left arrow shows";
  stick(-1.0f, 0.0f);
  mode.heroActivity = COVER_RELOADING;
  mode.UpdateHidden();
  EXPECT_TRUE(mode.moves.empty()) << "not while reloading";
  mode.heroActivity = COVER_RESTING;
  Controllers[0].channels[TheHeroChannels.actionMode].held = 0;
  display.arrows.clear();
  mode.UpdateHidden();
  EXPECT_TRUE(mode.moves.empty()) << "not without the button";
  Controllers[0].channels[TheHeroChannels.actionMode].held = 1;
  stick(-0.4f, 0.0f);
  mode.UpdateHidden();
  EXPECT_TRUE(mode.moves.empty()) << "the stick must pass 0.5";
  stick(-0.6f, 0.0f);
  mode.UpdateHidden();
  // An ASSERT, because the next line would read past the end of an empty vector.
  ASSERT_EQ(mode.moves.size(), 1u);
  EXPECT_EQ(mode.moves[0], leftPoint);
  // Left is 1 here, whereas the arrow display above numbers its left arrow 0.
  EXPECT_EQ(mode.hopSide, 1);
  EXPECT_EQ(h->crosshairEnabled, 0);
  EXPECT_EQ(display.arrows.back(), -1) << "the arrows go";
}

TEST_F(HeroAtCover, TheFrameCountsCoverAndExposedTimeAndSingleCoverEndsWithTheButton) {
  mode.heroActivity = COVER_RESTING;
  mode.UpdateHeroInCover();
  // The times are kept per cover cycle. The hero starts in cycle 0, and the pop-out below moves
  // him to cycle 1, which is why the exposed time is then read at index 1.
  EXPECT_FLOAT_EQ(h->coverTime[0], 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(mode.timeHidden, 1.0f / 60.0f);
  mode.popSide = POPSIDE_UP;
  mode.StartPopOut();
  stick(0.0f, -1.0f);
  mode.UpdateHeroInCover();
  EXPECT_FLOAT_EQ(h->exposedTime[1], 1.0f / 60.0f);
  // Hidden time starts over once he is out, while timeAtCover keeps running through both frames
  // and reaches 2/60.
  EXPECT_EQ(mode.timeHidden, 0.0f);
  EXPECT_FLOAT_EQ(mode.timeAtCover, 2.0f / 60.0f);
  EXPECT_EQ(mode.deactivations, 0);
  Controllers[0].channels[TheHeroChannels.actionMode].pressed = 1;
  mode.UpdateHeroInCover();
  EXPECT_EQ(mode.deactivations, 1);
}

// --- The low cover over a crouched hero -----------------------------------------------

class HeroUnderLowCover : public herotest::HeroModeTest {
 protected:
  void SetUp() override {
    HeroModeTest::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    // The queries are given this array of raw pointers, so both it and the sector have to outlive
    // their use; TearDown unregisters them first.
    SetQuerySectors(sectors, 1);
    SetHeroActionMode(&actionMode);
    // The hero at the origin, his last body yaw turned to +x (ahead is +x).
    h->transform.position = ZVector{0, 0, 0, 1};
    h->bodyAngles[4] = 1.5707963f;
  }
  // The order matters: queries let go of the sector before the walls and the sector are destroyed,
  // and the base fixture deletes the hero last.
  void TearDown() override {
    SetQuerySectors(nullptr, 0);
    for (GameEntity* e : entities) delete e;
    entities.clear();
    sector.reset();
    HeroModeTest::TearDown();
  }
  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<GameEntity*> entities;
};

TEST_F(HeroUnderLowCover, ACoverAcrossHisHeadHeightDropsTheLockOnOfACrouchedHeroInIt) {
  openDisplay();
  struct Case {
    const char* what;
    float wallAt;  // x of a wall across the line; 0: none
    bool action, crouched, out;
    bool dropped;
  };
  // Walls 50 ahead and 60 behind both count, so the tested line runs both ways from him; one 90
  // ahead is out of reach. The last three rows keep the wall at 50 and change one condition each,
  // showing that crouching, being in action mode and not being popped out are all required.
  const Case cases[] = {
      {"crouched in cover, wall 50 ahead", 50.0f, true, true, false, true},
      {"crouched in cover, wall 60 behind", -60.0f, true, true, false, true},
      {"crouched in cover, wall beyond the line", 90.0f, true, true, false, false},
      {"crouched in cover, nothing there", 0.0f, true, true, false, false},
      {"standing in cover", 50.0f, true, false, false, false},
      {"crouched but popped out", 50.0f, true, true, true, false},
      {"crouched outside action mode", 50.0f, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row's wall is taken out of both collision lists before it is deleted; otherwise
    // the next ray would meet a freed entity, or a wall that this row doesn't have.
    for (GameEntity* e : entities) {
      sector->collision.rayTest.Remove(static_cast<WorldCollidable*>(static_cast<CollisionEntity*>(e)));
      sector->collision.collidable.Remove(static_cast<WorldCollidable*>(static_cast<CollisionEntity*>(e)));
      delete e;
    }
    entities.clear();
    if (c.wallAt != 0.0f) AddPlane(sector.get(), &entities, true, c.wallAt, 3);
    h->controlMode = c.action ? HCM_ACTION : HCM_EXPLORE;
    h->SetCrouched(c.crouched ? 1 : 0);
    actionMode.poppedOut = c.out;
    EXPECT_EQ(LowCoverBlocksLockOn(h), c.dropped);
    // The shot's ray drops a held lock there.
    h->lockOnHeld = 1;
    // Both lock flags are set again for each row, since an earlier row may have dropped the lock.
    // ComputeFireRay must then clear the held one exactly when LowCoverBlocksLockOn said so.
    h->lockOnCandidate = 1;
    WorldRay ray;
    h->ComputeFireRay(&ray);
    EXPECT_EQ(h->lockOnHeld, c.dropped ? 0 : 1);
  }
}

}  // namespace
