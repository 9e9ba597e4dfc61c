// The hero's aiming rules: the look curves and their dead zone, the look-rate
// ramp, the pitch limits, and the lock-on button, screen radius and drop rules.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/playeraim_rules.h"

namespace {

constexpr float kDeg = 0.017453292f;

TEST(PlayerAim, ResponseCurvesAndDeadZone) {
  const LookTuning standard = HeroLookTuning(0), alternative = HeroLookTuning(1);
  EXPECT_FLOAT_EQ(standard.fineX, 0.5f);
  EXPECT_FLOAT_EQ(standard.coarseY, 0.4f);
  EXPECT_FLOAT_EQ(alternative.fineX, 0.045f);
  EXPECT_FLOAT_EQ(alternative.accelStepY, 0.2f);
  EXPECT_FLOAT_EQ(alternative.actionAimScale, 0.3f);
  struct Row {
    float u, b;
    bool fade;
    float expected;
  };
  const Row rows[] = {
      {0.0019f, 0.5f, false, 0.0f},  {-0.0019f, 0.5f, false, 0.0f}, {0.002f, 0.5f, false, 0.5f * 0.002f * 0.002f},
      {1.0f, 0.5f, false, 0.5f},     {-1.0f, 0.5f, false, 0.5f},    {3.0f, 0.4f, false, 0.4f},
      {0.5f, 0.4f, false, 0.1f},     {1.0f, 0.5f, true, 0.0f},
  };
  for (const Row& r : rows) EXPECT_NEAR(LookResponse(r.u, r.b, r.fade), r.expected, 1e-7f) << r.u;
  EXPECT_FLOAT_EQ(LookSensitivity(0.5f), 1.7f);
  EXPECT_FLOAT_EQ(LookSensitivity(0.0f), 0.1f);
  EXPECT_FLOAT_EQ(LookSensitivity(5.0f), 3.4f);
}

TEST(PlayerAim, LookRateRampsByGrowingStepsAndFallsAtOnce) {
  LookRateAxis x;
  // A full deflection: rates grow by 0.01, 0.02, 0.03 ... times the step.
  const float expected[] = {0.01f, 0.03f, 0.06f, 0.10f, 0.15f, 0.21f, 0.28f, 0.36f, 0.45f, 0.55f};
  for (float e : expected) {
    x.Step(0.5f, true, 1.0f);
    EXPECT_NEAR(x.rate, e, 1e-5f);
  }
  // Releasing drops the rate at once and resets the ramp.
  x.Step(0.0f, true, 1.0f);
  EXPECT_EQ(x.rate, 0.0f);
  EXPECT_EQ(x.accumulator, 0.0f);
  x.Step(0.5f, true, 1.0f);
  EXPECT_NEAR(x.rate, 0.01f, 1e-6f);
  // The action-mode step (0.1) ramps ten times slower.
  LookRateAxis a;
  a.Step(0.5f, true, 0.1f);
  a.Step(0.5f, true, 0.1f);
  EXPECT_NEAR(a.rate, 0.003f, 1e-6f);
  // Changing between the fine and coarse curve restarts the accumulator.
  LookRateAxis c;
  c.Step(0.5f, true, 1.0f);
  c.Step(0.5f, true, 1.0f);  // accumulator 0.02, rate 0.03
  c.Step(0.5f, false, 1.0f);
  EXPECT_NEAR(c.rate, 0.04f, 1e-6f);
}

TEST(PlayerAim, PitchLimits) {
  struct Row {
    int32_t anim;
    float lo, hi;
  };
  const Row rows[] = {{24, -20, 25},  {31, -20, 25}, {129, -20, 25}, {136, -20, 25}, {48, -25, 30}, {53, -25, 30},
                      {59, -25, 30},  {89, -25, 30}, {159, -25, 30}, {172, -25, 30}, {56, -30, 20}, {88, -30, 20},
                      {167, -30, 20}, {39, -20, 30}, {-1, -20, 30}};
  for (const Row& r : rows) {
    float lo, hi;
    BodyPitchLimits(r.anim, &lo, &hi);
    EXPECT_NEAR(lo, r.lo * kDeg, 1e-6f) << r.anim;
    EXPECT_NEAR(hi, r.hi * kDeg, 1e-6f) << r.anim;
  }
  EXPECT_FLOAT_EQ(ClampAimPitch(-2.0f), -60.0f * kDeg);
  EXPECT_FLOAT_EQ(ClampAimPitch(1.0f), 45.0f * kDeg);
  EXPECT_FLOAT_EQ(ClampAimPitch(0.1f), 0.1f);
  EXPECT_NEAR(WrapAimAngle(3.5f), 3.5f - 6.2831853f, 1e-5f);
  EXPECT_NEAR(WrapAimAngle(-3.5f), 6.2831853f - 3.5f, 1e-5f);
  EXPECT_NEAR(WrapAimAngle(0.5f), 0.5f, 1e-6f);
  EXPECT_EQ(WrapAimAngle(NAN), 0.0f);
}

TEST(PlayerAim, LockOnScreenRadiusShrinksWithDistance) {
  struct Row {
    float d;
    bool wide;
    float r;
  };
  const Row rows[] = {{0, false, 60}, {1000, false, 30}, {2000, false, 0}, {3000, false, 0}, {1000, true, 60}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(LockOnScreenRadius(r.d, r.wide), r.r) << r.d;
  EXPECT_FLOAT_EQ(RangeTargetScreenRadius(2000.0f, false), 30.0f);
  EXPECT_FLOAT_EQ(RangeTargetScreenRadius(2000.0f, true), 60.0f);
}

TEST(PlayerAim, LockOnButtonPicksAndDrops) {
  // Each step: held, candidate, sniper, sniper grip -> lockOnHeld, state.
  struct Step {
    bool held, candidate, sniper, grip;
    int32_t lock, state;
  };
  const Step steps[] = {
      {false, true, false, false, 0, 0},
      {true, true, false, false, 1, 1},   // press with a candidate: locked
      {true, false, false, false, 1, 2},  // held: the lock stays while held
      {false, true, false, false, 0, 0},  // released: gone
      {true, false, false, false, 0, 3},  // press without a candidate: must release first
      {true, true, false, false, 0, 3},   // a candidate now does not lock
      {false, true, false, false, 0, 0},  // released
      {true, true, true, false, 0, 1},    // sniper mode: no lock
      {true, true, false, true, 0, 2},    // grip class 4 (sniper rifle): no lock
  };
  LockOnButton b;
  int32_t lock = 0;
  int i = 0;
  for (const Step& s : steps) {
    lock = b.Step(s.held, lock, s.candidate, s.sniper, s.grip);
    EXPECT_EQ(lock, s.lock) << "step " << i;
    EXPECT_EQ(b.state, s.state) << "step " << i;
    ++i;
  }
  // Drop rules of a held lock.
  LockOnTargetState t;
  t.weaponRange = 5000.0f;
  t.distance = 4999.0f;
  EXPECT_FALSE(ShouldDropLockOn(t));
  t.distance = 5001.0f;
  EXPECT_TRUE(ShouldDropLockOn(t));
  t.distance = 100.0f;
  t.enemyDying = true;
  EXPECT_TRUE(ShouldDropLockOn(t));
  t.enemyDying = false;
  t.active = false;
  EXPECT_TRUE(ShouldDropLockOn(t));
  t.active = true;
  t.rangeTargetDown = true;
  EXPECT_TRUE(ShouldDropLockOn(t));
}

TEST(PlayerAim, RangeTargetsAreLockableUnlessGoingDownHiddenOrLeaving) {
  // State: lockable, a held lock on it dropped.
  struct Row {
    int32_t state;
    bool lockable, down;
  };
  const Row rows[] = {{0, true, false},  {1, true, false},   {2, true, false},   {3, true, false},
                      {4, false, true},  {5, false, true},   {6, true, false},   {7, true, false},
                      {8, false, false}, {9, false, false},  {10, false, false}, {11, false, false},
                      {12, true, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(RangeTargetLockable(r.state), r.lockable) << r.state;
    EXPECT_EQ(RangeTargetDown(r.state), r.down) << r.state;
  }
}

}  // namespace
