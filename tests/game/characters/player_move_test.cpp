// The hero's movement rules: stick sectors and classes, the state each stick
// chooses (sideways and roll rules), state speeds, velocity smoothing, fall
// and landing times, the eye height and the upper-body lean.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/playermove.h"

namespace {

constexpr float kDeg = 0.017453292f;

// A stick of a length towards a compass heading (0 forward, clockwise).
void stick(float length, float headingDegrees, float* x, float* y) {
  *x = length * std::sin(headingDegrees * kDeg);
  *y = -length * std::cos(headingDegrees * kDeg);
}

int32_t choose(float length, float heading, bool crouched = false, bool roll = false, int32_t moveState = 0,
               bool cutscene = false) {
  float x, y;
  stick(length, heading, &x, &y);
  MoveChoiceInput in;
  in.dirs = ClassifyMoveStick(x, y);
  in.stick = ClassifyStickLength(x, y);
  in.crouched = crouched;
  in.rollRequested = roll;
  in.moveState = moveState;
  in.cutsceneRunning = cutscene;
  return ChooseHeroMoveState(in);
}

TEST(PlayerMove, StickSectorsFollowTheHeadingAndTheDeadZone) {
  struct Row {
    float length, heading;
    int32_t dir8, dir4;
  };
  const Row rows[] = {
      {0.39f, 0.0f, 8, 8},   {0.41f, 0.0f, 0, 0},   {1.0f, 22.0f, 0, 0},   {1.0f, 23.0f, 1, 0},
      {1.0f, 90.0f, 2, 2},   {1.0f, 135.0f, 3, 2},  {1.0f, 180.0f, 4, 4},  {1.0f, 225.0f, 5, 4},
      {1.0f, 270.0f, 6, 6},  {1.0f, 315.0f, 7, 6},  {1.0f, 338.0f, 0, 0},  {1.0f, -10.0f, 0, 0},
  };
  for (const Row& r : rows) {
    float x, y;
    stick(r.length, r.heading, &x, &y);
    const MoveDirections d = ClassifyMoveStick(x, y);
    EXPECT_EQ(d.dir8, r.dir8) << r.length << " at " << r.heading;
    EXPECT_EQ(d.dir4, r.dir4) << r.length << " at " << r.heading;
  }
  // A stick that is not a number gives the forward sector, never a wild index.
  const MoveDirections nan = ClassifyMoveStick(NAN, -1.0f);
  EXPECT_TRUE(nan.dir8 == 8 || (nan.dir8 >= 0 && nan.dir8 <= 7));
}

TEST(PlayerMove, StickLengthChoosesWalkJogAndRun) {
  struct Row {
    float length, heading;
    bool crouched, roll;
    int32_t moveState, expected;
  };
  const Row rows[] = {
      {0.39f, 0.0f, false, false, 0, HMS_IDLE},
      {0.39f, 0.0f, true, false, 0, HMS_CROUCH_IDLE},
      {0.39f, 0.0f, false, false, HMS_FALLING, HMS_FALLING},
      {0.41f, 0.0f, false, false, 0, HMS_WALK_N},
      {0.72f, 0.0f, false, false, 0, HMS_JOG_N},    // squared 0.52: jog
      {0.84f, 0.0f, false, false, 0, HMS_RUN},      // squared 0.71: run
      {0.84f, 45.0f, false, false, 0, HMS_JOG_NE},  // no run off the straight line
      {0.5f, 45.0f, false, false, 0, HMS_WALK_NE},
      {0.5f, 180.0f, false, false, 0, HMS_WALK_S},
      {0.84f, 180.0f, false, false, 0, HMS_JOG_S},
      {0.5f, 225.0f, false, false, 0, HMS_WALK_SW},
      {0.84f, 225.0f, false, false, 0, HMS_JOG_W},
      {0.84f, 315.0f, false, false, 0, HMS_JOG_NW},
      {0.5f, 0.0f, true, false, 0, 18},
      {0.5f, 45.0f, true, false, 0, 22},
      {0.5f, 90.0f, true, false, 0, 19},
      {0.5f, 135.0f, true, false, 0, 23},
      {0.5f, 180.0f, true, false, 0, 20},
      {0.5f, 225.0f, true, false, 0, 24},
      {0.5f, 270.0f, true, false, 0, 21},
      {0.5f, 315.0f, true, false, 0, 25},
  };
  for (const Row& r : rows)
    EXPECT_EQ(choose(r.length, r.heading, r.crouched, r.roll, r.moveState), r.expected)
        << r.length << " at " << r.heading << (r.crouched ? " crouched" : "");
}

TEST(PlayerMove, SidewaysAndRollRules) {
  struct Row {
    float length, heading;
    bool roll;
    int32_t expected;
  };
  const Row rows[] = {
      // Walking sideways (sectors 2, 3, 6, 7) walks right or left.
      {0.5f, 90.0f, false, HMS_WALK_E},
      {0.5f, 135.0f, false, HMS_WALK_E},  // back-right falls into the sideways rule
      {0.5f, 270.0f, false, HMS_WALK_W},
      {0.5f, 315.0f, false, HMS_WALK_W},
      {0.84f, 90.0f, false, HMS_JOG_E},
      {0.84f, 135.0f, false, HMS_JOG_E},
      {0.84f, 270.0f, false, HMS_JOG_W},
      // Rolls.
      {0.84f, 0.0f, true, HMS_ROLL_FORWARD},
      {0.84f, 45.0f, true, HMS_ROLL_RIGHT},
      {0.84f, 90.0f, true, HMS_ROLL_RIGHT},
      {0.84f, 135.0f, true, HMS_NONE},  // towards back-right no state at all
      {0.84f, 270.0f, true, HMS_ROLL_LEFT},
      {0.84f, 315.0f, true, HMS_ROLL_LEFT},
      // No backward roll: the jog back stays.
      {0.84f, 180.0f, true, HMS_JOG_S},
      {0.84f, 225.0f, true, HMS_JOG_W},
  };
  for (const Row& r : rows)
    EXPECT_EQ(choose(r.length, r.heading, false, r.roll), r.expected) << r.heading << (r.roll ? " roll" : "");
  // A cut-scene never rolls.
  EXPECT_EQ(choose(0.84f, 0.0f, false, true, 0, true), HMS_RUN);
  bool running = false;
  EXPECT_EQ(HeroMoveStateSpeed(HMS_NONE, &running), 0.0f);
}

TEST(PlayerMove, StateSpeedsAndTheRunFlag) {
  struct Row {
    int32_t state;
    float speed;
  };
  const Row rows[] = {{1, 2.5f},  {5, 2.5f},  {8, 2.5f},   {2, 3.0f},  {3, 3.0f},  {4, 2.0f},  {9, 5.5f},
                      {10, 7.0f}, {12, 7.0f}, {13, 6.0f},  {16, 6.0f}, {28, 6.0f}, {29, 6.0f}, {18, 2.8f},
                      {20, 2.8f}, {19, 1.8f}, {21, 1.8f},  {22, 2.25f}, {25, 2.25f}, {27, 9.5f}, {0, 0.0f},
                      {17, 0.0f}, {26, 0.0f}, {31, 0.0f}, {33, 0.0f}};
  for (const Row& r : rows) {
    bool running = false;
    EXPECT_FLOAT_EQ(HeroMoveStateSpeed(r.state, &running), r.speed) << r.state;
  }
  // A forward roll out of a run is faster; the jog forward and a stop clear the flag.
  bool running = false;
  EXPECT_FLOAT_EQ(HeroMoveStateSpeed(HMS_ROLL_FORWARD, &running), 7.0f);
  HeroMoveStateSpeed(HMS_RUN, &running);
  EXPECT_TRUE(running);
  HeroMoveStateSpeed(HMS_WALK_N, &running);  // a walk keeps the flag
  EXPECT_TRUE(running);
  EXPECT_FLOAT_EQ(HeroMoveStateSpeed(HMS_ROLL_FORWARD, &running), 9.0f);
  EXPECT_TRUE(running);
  HeroMoveStateSpeed(HMS_JOG_N, &running);
  EXPECT_FALSE(running);
  HeroMoveStateSpeed(HMS_RUN, &running);
  HeroMoveStateSpeed(HMS_IDLE, &running);
  EXPECT_FALSE(running);
}

TEST(PlayerMove, VelocitySmoothingAndEyeHeight) {
  // 0.3 of the gap per sixtieth, scaled by the step.
  struct Row {
    float v, desired, dt60, expected;
  };
  const Row rows[] = {{0.0f, 10.0f, 1.0f, 3.0f}, {3.0f, 10.0f, 1.0f, 5.1f}, {0.0f, 10.0f, 2.0f, 6.0f},
                      {10.0f, 0.0f, 0.5f, 8.5f}, {5.0f, 5.0f, 4.0f, 5.0f}};
  for (const Row& r : rows) EXPECT_NEAR(SmoothHeroVelocity(r.v, r.desired, r.dt60), r.expected, 1e-5f);
  // Crouching lowers the eye from 200 to 150 over a few steps.
  float eye = kEyeHeightStanding;
  const float expected[] = {185.0f, 174.5f, 167.15f, 162.005f};
  for (float e : expected) {
    eye = StepEyeHeight(eye, true, 1.0f);
    EXPECT_NEAR(eye, e, 1e-3f);
  }
  for (int i = 0; i < 60; ++i) eye = StepEyeHeight(eye, false, 1.0f);
  EXPECT_NEAR(eye, kEyeHeightStanding, 1e-3f);
}

TEST(PlayerMove, FallStartsAfterFiveSixtiethsAndTheLandingHoldsThirty) {
  // Four sixtieths in the air: no fall, and landing again is quiet.
  HeroFallClock c;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Step(true, 1.0f), HeroFallClock::NONE);
  EXPECT_FALSE(c.falling);
  EXPECT_EQ(c.Step(false, 1.0f), HeroFallClock::LANDED_QUIETLY);
  EXPECT_FALSE(c.Landing());
  EXPECT_EQ(c.fallTime, 0.0f);
  // The fifth sixtieth starts the fall (once).
  for (int i = 0; i < 4; ++i) c.Step(true, 1.0f);
  EXPECT_EQ(c.Step(true, 1.0f), HeroFallClock::START_FALL);
  EXPECT_EQ(c.Step(true, 1.0f), HeroFallClock::NONE);
  EXPECT_TRUE(c.falling);
  // Landing holds the hero for 30 sixtieths, then ends.
  EXPECT_EQ(c.Step(false, 1.0f), HeroFallClock::LAND);
  EXPECT_FALSE(c.falling);
  int held = 0;
  HeroFallClock::Event e = HeroFallClock::NONE;
  while (c.Landing() && held < 100) {
    e = c.Step(false, 1.0f);
    ++held;
  }
  EXPECT_EQ(held, 30);
  EXPECT_EQ(e, HeroFallClock::LANDING_OVER);
  // Long frames count in sixtieths too: two steps of 2.5.
  HeroFallClock slow;
  EXPECT_EQ(slow.Step(true, 2.5f), HeroFallClock::NONE);
  EXPECT_EQ(slow.Step(true, 2.5f), HeroFallClock::START_FALL);
}

TEST(PlayerMove, UpperBodyLeanTable) {
  struct Row {
    int32_t ch2, head, dir8;
    bool moving, twoHanded;
    bool matches;
    float yaw, pitch;
  };
  const Row rows[] = {
      {103, -1, 8, false, false, true, 15.0f, 0.0f},
      {205, 168, 8, false, true, true, -15.0f, -10.0f},
      {205, 57, 8, false, true, false, 0.0f, 0.0f},
      {204, 43, 8, false, true, true, -20.0f, -20.0f},
      {9, 57, 5, true, false, true, 0.0f, 20.0f},
      {9, 43, 1, true, false, true, -10.0f, -10.0f},
      {9, 19, 4, true, false, true, -30.0f, -10.0f},
      {9, 107, 3, true, false, true, 20.0f, 20.0f},
      {9, 109, 7, true, false, true, -10.0f, 20.0f},
      {9, 168, 6, true, true, true, 0.0f, -10.0f},
      {9, 125, 4, true, true, true, 0.0f, -20.0f},
      {9, 43, 0, true, true, true, -20.0f, -30.0f},
      {9, 19, 1, true, true, true, 0.0f, 10.0f},
      {9, 168, 2, true, true, false, 0.0f, 0.0f},
      {0, 57, 0, false, false, true, 0.0f, 10.0f},
      {0, 43, 2, false, false, true, -10.0f, 20.0f},
      {0, 107, 6, false, false, true, -40.0f, 20.0f},
      {0, 168, 5, false, true, true, -30.0f, 0.0f},
      {0, 168, 0, false, true, false, 0.0f, 0.0f},
      {0, -1, 0, false, false, false, 0.0f, 0.0f},
  };
  for (const Row& r : rows) {
    LeanInput in;
    in.channel2Anim = r.ch2;
    in.sequenceHead = r.head;
    in.moveDir8 = r.dir8;
    in.moving = r.moving;
    in.twoHanded = r.twoHanded;
    float yaw = 99.0f, pitch = 99.0f;
    ASSERT_EQ(ChooseUpperBodyLean(in, &yaw, &pitch), r.matches) << r.ch2 << " " << r.head << " " << r.dir8;
    if (!r.matches) continue;
    EXPECT_EQ(yaw, r.yaw) << r.ch2 << " " << r.head << " " << r.dir8;
    EXPECT_EQ(pitch, r.pitch) << r.ch2 << " " << r.head << " " << r.dir8;
  }
}

TEST(PlayerMove, TheTurnOnTheSpotFollowsTheLookSticksPace) {
  const struct {
    float x, y, pace;
  } rows[] = {
      {0.0f, 0.0f, 1.0f},     // at rest: the animation's own pace
      {0.05f, 0.0f, 0.3f},    // slow turns never below 0.3
      {0.15f, 0.0f, 0.3f},    // exactly 0.3
      {0.2f, 0.05f, 0.5f},    // 2 x (|x| + |y|)
      {-0.3f, -0.1f, 0.8f},   // either way
      {0.5f, 0.0f, 1.0f},     // exactly 1
      {0.9f, 0.4f, 1.0f},     // never above the animation's own
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(TurnOnSpotPace(r.x, r.y), r.pace) << r.x << " " << r.y;
}

}  // namespace
