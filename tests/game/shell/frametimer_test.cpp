// The frame timer on a clock the test moves.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ctime>

#include "engine/kernel/zkernel.h"
#include "game/shell/gamesettings.h"

namespace {

struct FakeClock {
  int64_t now = 0;
  int64_t step = 0;  // added on every reading (0: the clock stands until the test moves it)
};

int64_t readFake(void* user) {
  auto* c = static_cast<FakeClock*>(user);
  c->now += c->step;
  return c->now;
}

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zInitTimer();
    timer.readClock = readFake;
    timer.clockUser = &clock;
    timer.Update();  // takes the start reading
  }
  // One frame of `seconds` (the clock moves while the timer waits).
  void frame(double seconds) {
    clock.now += int64_t(seconds * double(zkTicksPerSecond));
    timer.Update();
  }
  FakeClock clock;
  FrameTimer timer;
};

TEST_F(FrameTimerTest, TheFirstUpdateOnlyStartsTheMeasurement) {
  FrameTimer fresh;
  fresh.readClock = readFake;
  fresh.clockUser = &clock;
  FrameTime = 0.5f;
  fresh.Update();
  EXPECT_EQ(fresh.frameCounter, 0u);
  EXPECT_EQ(FrameTime, 0.5f);
}

TEST_F(FrameTimerTest, PublishedTimes) {
  struct Case {
    double seconds;
    float scale;
    float frameTime, unscaled, factor;
  };
  const Case cases[] = {
      {0.02, 1.0f, 0.02f, 0.02f, 1.2f},     // at the cap
      {1.0, 1.0f, 0.02f, 0.02f, 1.2f},      // a frame slower than 0.5 s counts as one capped frame
      {0.04, 1.0f, 0.04f, 0.04f, 2.4f},     // 25 frames a second
      {0.02, 0.05f, 0.001f, 0.02f, 0.5f},   // factor clamped up
      {0.25, 1.0f, 0.25f, 0.25f, 4.0f},     // factor clamped down
  };
  for (const Case& c : cases) {
    timer.currentScale = timer.targetScale = c.scale;
    frame(c.seconds);
    EXPECT_NEAR(FrameTime, c.frameTime, 1e-5f) << c.seconds;
    EXPECT_NEAR(FrameTimeUnscaled, c.unscaled, 1e-5f) << c.seconds;
    EXPECT_NEAR(FrameFactor, c.factor, 1e-4f) << c.seconds;
  }
}

TEST_F(FrameTimerTest, AFastFrameWaitsForTheCap) {
  clock.step = zkTicksPerSecond / 1000;  // every reading moves 1 ms
  timer.Update();
  EXPECT_NEAR(FrameTimeUnscaled, 0.02f, 0.0011f);
  EXPECT_LE(timer.rate, 50.0f);
}

TEST_F(FrameTimerTest, TimeScaleRampsToItsTargetAndStops) {
  timer.SetTimeScale(0.2f, 0.5f);
  EXPECT_NEAR(timer.rampRate, -1.6f, 1e-5f);
  float last = 1.0f;
  for (int i = 0; i < 30; ++i) {
    frame(0.02);
    EXPECT_LE(timer.currentScale, last);
    last = timer.currentScale;
  }
  EXPECT_EQ(timer.currentScale, 0.2f);
  EXPECT_EQ(timer.rampRate, 0.0f);
  frame(0.02);
  EXPECT_NEAR(FrameTime, FrameTimeUnscaled / 5.0f, 1e-6f);
  timer.SetTimeScale(1.0f, 0.0f);
  frame(0.02);
  EXPECT_EQ(timer.currentScale, 1.0f) << "no duration: the next update jumps";
  EXPECT_TRUE(timer.flags & FrameTimer::FLAG_SCALECHANGED);
}

// A clock that only the frame loop moves (a run with a fixed frame time): a
// frame shorter than the cap is taken as it is, and the stall does not wait on
// a clock that never moves by itself.
TEST_F(FrameTimerTest, AClockThatStandsBetweenFramesNeverKeepsTheTimerWaiting) {
  const double steps[] = {0.01, 0.005, 0.001, 0.019};
  for (double step : steps) {
    frame(step);
    EXPECT_NEAR(FrameTimeUnscaled, float(step), float(step) * 0.01f) << step;
  }
  timer.flags |= FrameTimer::FLAG_STALL;
  frame(0.01);
  EXPECT_NEAR(FrameTimeUnscaled, 0.01f, 0.0001f);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// On the engine clock a frame ahead of the cap sleeps until it is due: the
// frames last 1/50 s but cost the processor next to nothing.
TEST(FrameTimerEngineClock, AFrameAheadOfTheCapSleepsInsteadOfSpinning) {
  zInitTimer();
  FrameTimer timer;
  timer.Update();
  const int64_t start = zkGetTicks();
  const double cpuStart = threadCpuSeconds();
  for (int i = 0; i < 10; ++i) timer.Update();
  const double wall = zkTicksToMs(zkGetElapsedTicks(start, zkGetTicks())) / 1000.0;
  const double cpu = threadCpuSeconds() - cpuStart;
  EXPECT_GE(wall, 0.19);
  EXPECT_GE(FrameTimeUnscaled, 0.0199f);
  EXPECT_LT(cpu, wall * 0.3) << "cpu " << cpu << " s of " << wall << " s";
}

// A quit request ends the stall's half-second wait at once.
TEST(FrameTimerEngineClock, AQuitRequestEndsTheWaits) {
  zInitTimer();
  FrameTimer timer;
  timer.Update();
  timer.flags |= FrameTimer::FLAG_STALL;
  zExternalQuitRequested = 1;
  const int64_t start = zkGetTicks();
  timer.Update();
  timer.Update();
  const float ms = zkTicksToMs(zkGetElapsedTicks(start, zkGetTicks()));
  zExternalQuitRequested = 0;
  EXPECT_LT(ms, 250.0f) << "two stalled frames would take a second";
}

TEST(GameSettingsTest, FieldOfViewBlendsAFifthOfTheDifferenceAFrame) {
  GameSettings s;
  s.targetFovX = 1.0f;
  s.fovX = 0.8726646f;
  const float before = s.fovX;
  // Update sets the engine's field of view too; without a display that only stores it.
  s.Update();
  EXPECT_NEAR(s.fovX, before + (1.0f - before) * 0.2f, 1e-6f);
  EXPECT_EQ(s.SetTargetFov(1.2f), 1);
  EXPECT_NEAR(s.targetFovY, 0.9f, 1e-6f);
}

}  // namespace
