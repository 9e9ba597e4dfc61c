// The frame step: sub-step counts, adaptive sub-steps, advance batches,
// pausing and bit-identical repetition.
#include <cmath>
#include <cstring>
#include <vector>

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
