// The frame step: sub-step counts, adaptive sub-steps, advance batches,
// pausing and bit-identical repetition.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/physics/zphys2d.h"
#include "physics_support.h"

namespace {

int gAdvances = 0;
std::vector<std::uint32_t> gAdvanceFlags;
void CountAdvance(ZSimulation* s) {
  ++gAdvances;
  gAdvanceFlags.push_back(s->flags);
}

// The recorded flags are handed back after every test: a buffer still held
// when the engine heap shuts down is reported as a leak.
class SimulationStep : public ::testing::Test {
 protected:
  void TearDown() override { std::vector<std::uint32_t>().swap(gAdvanceFlags); }
};

ZSimulation* Counting() {
  ZSimulation* s = GameSimulation();
  zcSimulationSetPostAdvanceCallback(s, CountAdvance);
  gAdvances = 0;
  gAdvanceFlags.clear();
  return s;
}

TEST_F(SimulationStep, PausedDoesNothing) {
  ZSimulation* s = Counting();
  ZBody* box = AddBox(s, V(0, 100, 0), 10, 10, 10, 1);
  const std::int32_t paused = static_cast<std::int32_t>(s->flags | ZSIM_PAUSED);
  EXPECT_EQ(zcSimulationStep(s, 1.0f / 60.0f, paused, 0, 0), 0);
  EXPECT_EQ(gAdvances, 0);
  EXPECT_FLOAT_EQ(box->position.y, 100.0f);
  EXPECT_EQ(s->frameTimeTotal, 0.0f);
  EXPECT_EQ(s->flags, static_cast<std::uint32_t>(paused));
  zcSimulationDestroy(s);
}

TEST_F(SimulationStep, FixedSubStepsPerFrame) {
  ZSimulation* s = Counting();
  zcSimulationStep(s, 1.0f / 60.0f, -1, 0, 0);
  ASSERT_EQ(gAdvances, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((gAdvanceFlags[i] & ZSIM_LASTSUBSTEP) != 0, i == 3) << i;
  for (int f = 0; f < 200; ++f) {
    gAdvances = 0;
    zcSimulationStep(s, 1.0f / 60.0f, -1, 0, 0);
    EXPECT_GE(gAdvances, 3);
    EXPECT_LE(gAdvances, 5);
    EXPECT_GE(s->simulatedTime, s->frameTimeTotal);
    EXPECT_LT(s->simulatedTime - s->frameTimeTotal, s->subStep);
  }
  zcSimulationDestroy(s);
}

TEST_F(SimulationStep, ShortFramesCarryOver) {
  ZSimulation* s = Counting();
  zcSimulationStep(s, 1.0f / 480.0f, -1, 0, 0);
  EXPECT_EQ(gAdvances, 1);
  zcSimulationStep(s, 1.0f / 480.0f, -1, 0, 0);
  EXPECT_EQ(gAdvances, 1);
  zcSimulationDestroy(s);
}

TEST_F(SimulationStep, AdaptiveSubStep) {
  ZSimulation* s = Counting();
  s->flags = (s->flags & ~ZSIM_FIXEDTIMESTEP) | ZSIM_ADAPTIVETIMESTEP;
  const float base = s->subStep;
  const float adjust = s->subStepAdjust;
  zcSimulationStep(s, 1.0f / 60.0f, -1, 0, 0);
  EXPECT_FLOAT_EQ(s->subStep, base);
  zcSimulationStep(s, 1.0f / 25.0f, -1, 0, 0);
  EXPECT_FLOAT_EQ(s->subStep, base + adjust);
  zcSimulationStep(s, 1.0f / 20.0f, -1, 0, 0);
  EXPECT_FLOAT_EQ(s->subStep, base + 2 * adjust);
  zcSimulationStep(s, 1.0f / 20.0f, -1, 0, 0);
  EXPECT_FLOAT_EQ(s->subStep, base + 2 * adjust);
  zcSimulationStep(s, 1.0f / 70.0f, -1, 0, 0);
  EXPECT_FLOAT_EQ(s->subStep, base + adjust);
  zcSimulationStep(s, 1.0f / 80.0f, -1, 0, 0);
  EXPECT_NEAR(s->subStep, base, 1e-9f);
  zcSimulationStep(s, 1.0f / 90.0f, -1, 0, 0);
  EXPECT_NEAR(s->subStep, base, 1e-9f);
  zcSimulationDestroy(s);
}

TEST_F(SimulationStep, AdvanceBatches) {
  const struct {
    int iterations;
    int advances;
    int result;
    bool full;
  } cases[] = {{1, 1, 1, true}, {4, 1, 1, false}, {2, 2, 1, false}};
  for (const auto& c : cases) {
    ZSimulation* s = Counting();
    s->iterations = c.iterations;
    const std::int32_t r = zSimulationSubStep(s, 1.0f / 240.0f, -1, 0, 0);
    EXPECT_EQ(r, c.result) << c.iterations;
    EXPECT_EQ(gAdvances, c.advances) << c.iterations;
    EXPECT_EQ((gAdvanceFlags[0] & ZSIM_FULLMOVEMENT) != 0, c.full) << c.iterations;
    zcSimulationDestroy(s);
  }
}

TEST_F(SimulationStep, VariableStepRunsOneSubStep) {
  ZSimulation* s = Counting();
  s->flags &= ~ZSIM_FIXEDTIMESTEP;
  ZBody* box = AddBox(s, V(0, 100, 0), 10, 10, 10, 1);
  zcSimulationStep(s, 0.01f, -1, 0, 0);
  EXPECT_EQ(gAdvances, 1);
  EXPECT_FLOAT_EQ(s->lastFrameTime, 0.0f);
  EXPECT_LT(box->position.y, 100.0f);
  zcSimulationDestroy(s);
}

TEST_F(SimulationStep, BadFrameTimeIsRefused) {
  ZSimulation* s = Counting();
  ClearLog();
  EXPECT_EQ(zcSimulationStep(s, std::nanf(""), -1, 0, 0), 0);
  EXPECT_EQ(gAdvances, 0);
  EXPECT_NE(LogText().find("zcSimulationStep"), std::string::npos);
  zcSimulationDestroy(s);
}

// A frame that runs away is stopped from inside by its advances, so that a
// step that would never return fails the test instead of hanging it.
constexpr int kRunaway = 64;
int gFrameAdvances = 0;
bool gRanAway = false;
template <typename Simulation>
void StopRunaway(Simulation* s) {
  if (++gFrameAdvances < kRunaway) return;
  gRanAway = true;
  s->frameTimeTotal = -1.0f;
}

// The sub-steps (one advance each in an empty world) of frames of 1/60 s
// from clocks at the given time; -1 for a frame that ran away.
template <typename Simulation, typename Step>
std::vector<int> SubStepsOf(Simulation* s, float clock, float subStep, int frames, Step step) {
  s->subStep = subStep;
  s->simulatedTime = s->frameTimeTotal = clock;
  std::vector<int> counts;
  for (int f = 0; f < frames; ++f) {
    gFrameAdvances = 0;
    gRanAway = false;
    const int n = step(s);
    counts.push_back(gRanAway ? -1 : n);
    if (gRanAway) break;
  }
  return counts;
}

std::vector<int> SubStepsFrom(float clock, float subStep, int frames) {
  ZSimulation* s = GameSimulation();
  zcSimulationSetPostAdvanceCallback(s, StopRunaway<ZSimulation>);
  const std::vector<int> counts = SubStepsOf(s, clock, subStep, frames, [](ZSimulation* x) {
    return zcSimulationStep(x, 1.0f / 60.0f, -1, 0, 0);
  });
  zcSimulationDestroy(s);
  return counts;
}

std::vector<int> SubStepsFrom2D(float clock, float subStep, int frames) {
  ZSimulation2D* s = zcSimulation2DCreate(nullptr, 10, 0, nullptr, 0, 4, 0, 0, 0);
  zcSimulation2DSetPostAdvanceCallback(s, StopRunaway<ZSimulation2D>);
  const std::vector<int> counts = SubStepsOf(s, clock, subStep, frames, [](ZSimulation2D* x) {
    return zcSimulation2DStep(x, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP);
  });
  zcSimulation2DDelete(s);
  return counts;
}

// After a day or more of stepping, frames still run the sub-steps of
// ordinary play (at 65,536 s they ran half of them, from 131,072 s the step
// never returned), in the 3D and the 2D simulation alike.
TEST_F(SimulationStep, LongRunningClocksKeepTheSubStepsOfOrdinaryPlay) {
  constexpr float kStep = 1.0f / 240.0f;
  constexpr int kFrames = 600;
  const std::vector<int> ordinary = SubStepsFrom(0.0f, kStep, kFrames);
  ASSERT_EQ(ordinary.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(ordinary.front(), 4);
  const std::vector<int> ordinary2D = SubStepsFrom2D(0.0f, kStep, kFrames);
  EXPECT_EQ(ordinary2D, ordinary);
  for (const float clock : {4096.0f, 65536.0f, 131072.0f, 1048576.0f, 3e7f}) {
    EXPECT_EQ(SubStepsFrom(clock, kStep, kFrames), ordinary) << clock;
    EXPECT_EQ(SubStepsFrom2D(clock, kStep, kFrames), ordinary) << clock;
  }
  // Clocks apart by a sub-step keep their order: the whole seconds come off
  // both, and the frame ends with the simulated time just ahead.
  ZSimulation* s = GameSimulation();
  s->simulatedTime = 5000.0f + kStep;
  s->frameTimeTotal = 5000.0f;
  EXPECT_EQ(zcSimulationStep(s, 1.0f / 60.0f, -1, 0, 0), 3);
  EXPECT_LT(s->frameTimeTotal, 1.0f);
  EXPECT_GE(s->simulatedTime, s->frameTimeTotal);
  EXPECT_LT(s->simulatedTime - s->frameTimeTotal, kStep);
  zcSimulationDestroy(s);
}

// A sub-step too short to move a clock (microseconds, at a clock of 100 s)
// ends its frame after one sub-step rather than never.
TEST_F(SimulationStep, ASubStepTooShortToMoveTheClockEndsItsFrame) {
  EXPECT_EQ(SubStepsFrom(100.0f, 1e-7f, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(SubStepsFrom2D(100.0f, 1e-7f, 3), (std::vector<int>{1, 1, 1}));
}

// Every body's dynamic state as bytes.
std::vector<unsigned char> Snapshot(ZSimulation* s) {
  std::vector<unsigned char> out;
  for (ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b)) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b);
    out.insert(out.end(), p, p + 128);
  }
  return out;
}

std::vector<unsigned char> RunPile() {
  ZSimulation* s = GameSimulation(-1, ZSIMCREATE_CONSTRAINTSOLVER, 200);
  s->flags |= ZSIM_CS_CONTACT_IMPULSES;
  AddGround(s);
  for (int i = 0; i < 12; ++i) {
    ZQuaternion q;
    const ZVector aa = V(0.3f, 1.0f, 0.2f, 0.25f * i);
    zQuaternionFromAxisAngle(&q, &aa);
    zQuaternionNormalise(&q, &q);
    AddBox(s, V(7.0f * (i % 3), 30.0f + 45.0f * i, 5.0f * (i % 2)), 15, 10, 12, 5, &q);
  }
  StepFrames(s, 240);
  std::vector<unsigned char> state = Snapshot(s);
  zcSimulationDestroy(s);
  return state;
}

TEST_F(SimulationStep, SameSceneTwiceIsBitIdentical) {
  const std::vector<unsigned char> a = RunPile();
  const std::vector<unsigned char> b = RunPile();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
}

}  // namespace
