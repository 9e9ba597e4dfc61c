// Tracer fire: the first frame shows the whole shot line, then a streak of
// at most 1,200 units travels at 22,500 units a second and ends when its rear
// passes the front or its 4 seconds are up; the pool of 100 and the switch.
#include <algorithm>
#include <cmath>

#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/tracerfire.h"

namespace {

class TracerFireTest : public FxTest {
 protected:
  void TearDown() override {
    delete tracers;
    TracersEnabled = 1;
    FxTest::TearDown();
  }
  CTraserFireSystem* tracers = new CTraserFireSystem;
};

constexpr float kDt = 1.0f / 60.0f;  // 375 units a frame

TEST_F(TracerFireTest, AShotLineIsShownWholeThenTravelsAsAStreakThatStopsAtTheEnd) {
  EXPECT_EQ(TheTracerFireSystem, tracers);
  // Steps of 22,500 / 64 = 351.5625 units, exact in floats; the front lands
  // exactly on the end after the eighth update.
  const float end = 8.0f * 351.5625f;
  ASSERT_EQ(tracers->AddTracer(ZVector{0, 0, 0, 1}, ZVector{end, 0, 0, 1}), 1);
  CTracer& t = tracers->tracers[0];
  EXPECT_FLOAT_EQ(t.life, 40.0f);
  EXPECT_GE(t.width, TracerWidth - 1.0f);
  EXPECT_LE(t.width, TracerWidth + 1.0f);
  // Rear and front after each update, in steps (the shot runs along x).
  struct Step {
    float rear, front;
    int32_t active;
  } steps[] = {
      {0, 8, 1},  // first frame: the whole line
      {0, 2, 1},  // the streak grows from the muzzle...
      {0, 3, 1},
      {0, 4, 1},  // ...until it is 1,200 long (here 1,406.25)
      {1, 5, 1},  // then the rear moves on
      {2, 6, 1},
      {3, 7, 1},
      {4, 8, 1},  // the front lands on the end and holds there
      {5, 8, 1},
      {6, 8, 1},
      {7, 8, 1},
      {8, 8, 0},  // rear meets front
  };
  for (const Step& s : steps) {
    tracers->Update(1.0f / 64.0f);
    EXPECT_FLOAT_EQ(t.rear.x, s.rear * 351.5625f) << "step with front " << s.front;
    EXPECT_FLOAT_EQ(t.front.x, s.front * 351.5625f) << "step with rear " << s.rear;
    EXPECT_EQ(t.active, s.active) << "step with rear " << s.rear;
  }
  EXPECT_EQ(tracers->ActiveCount(), 0);
}

TEST_F(TracerFireTest, AFrontThatStepsPastTheEndStopsThere) {
  tracers->AddTracer(ZVector{0, 0, 0, 1}, ZVector{0, 0, 3000, 1});
  CTracer& t = tracers->tracers[0];
  float furthest = 0.0f;
  for (int i = 0; i < 60 && t.active; ++i) {
    tracers->Update(kDt);
    if (i > 0) furthest = std::max(furthest, t.front.z);
    if (t.active) {
      EXPECT_LE(t.rear.z, t.front.z);
    }
  }
  EXPECT_FLOAT_EQ(furthest, 3000.0f);
  EXPECT_EQ(t.active, 0);
}

TEST_F(TracerFireTest, AnEndNearerThanOneStepIsReachedAtOnceAndTheTracerShrinksFromTheRear) {
  tracers->AddTracer(ZVector{0, 0, 0, 1}, ZVector{0, 0, 200, 1});
  CTracer& t = tracers->tracers[0];
  tracers->Update(kDt);
  EXPECT_EQ(t.reachedEnd, 1);
  EXPECT_FLOAT_EQ(t.length, 0.0f);
  EXPECT_FLOAT_EQ(t.front.z, 200.0f);
  EXPECT_EQ(t.active, 1) << "drawn once over the whole line";
  tracers->Update(kDt);
  EXPECT_EQ(t.active, 0) << "the rear passed the front";
}

TEST_F(TracerFireTest, ALongShotEndsAfterFourSeconds) {
  tracers->AddTracer(ZVector{0, 0, 0, 1}, ZVector{1.0e6f, 0, 0, 1});
  CTracer& t = tracers->tracers[0];
  int frames = 0;
  while (t.active && frames < 1000) {
    tracers->Update(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 40) << "life 40 falls by 10 a second";
  EXPECT_LT(t.rear.x, 1.0e6f) << "it ended by age, not by reaching the end";
}

TEST_F(TracerFireTest, ThePoolHoldsOneHundredAndTheSwitchTurnsTracersOff) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(tracers->AddTracer(ZVector{0, 0, 0, 1}, ZVector{0, 0, 5000, 1}), 1);
  EXPECT_EQ(tracers->ActiveCount(), 100);
  EXPECT_EQ(tracers->AddTracer(ZVector{1, 1, 1, 1}, ZVector{0, 0, 5000, 1}), 1) << "a full pool drops it silently";
  EXPECT_EQ(tracers->ActiveCount(), 100);
  for (const CTracer& t : tracers->tracers) EXPECT_EQ(t.start.x, 0.0f);
  // Freed slots are taken first-come from the front.
  tracers->tracers[42].active = 0;
  tracers->AddTracer(ZVector{7, 0, 0, 1}, ZVector{0, 0, 5000, 1});
  EXPECT_EQ(tracers->tracers[42].start.x, 7.0f);

  tracers->tracers[3].active = 0;
  TracersEnabled = 0;
  EXPECT_EQ(tracers->AddTracer(ZVector{9, 0, 0, 1}, ZVector{0, 0, 5000, 1}), 0);
  EXPECT_EQ(tracers->tracers[3].active, 0);
}

TEST_F(TracerFireTest, TheStreakIsDrawnAlongTheShotAndNowhereElse) {
  openDisplay();
  fxview::LookAtOrigin();
  TracerColour = 138;
  TracerAlpha = 120;
  tracers->AddTracer(ZVector{-100, 0, 0, 1}, ZVector{100, 0, 0, 1});
  tracers->Update(kDt);
  fxview::DrawFrame([&] { tracers->Render(); });
  TracerAlpha = 9;
  const auto screenX = fxview::ScreenX;
  for (float x : {-80.0f, 0.0f, 80.0f}) EXPECT_NE(pixel(screenX(x), 240), 0u) << "on the shot line at " << x;
  EXPECT_EQ(pixel(320, 200), 0u);
  EXPECT_EQ(pixel(screenX(-150.0f), 240), 0u) << "behind the muzzle";
  EXPECT_EQ(pixel(screenX(150.0f), 240), 0u) << "past the end";
}

}  // namespace
