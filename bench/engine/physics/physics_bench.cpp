// Simulated steps per second (one step = one 1/240 s sub-step) of the
// standard scenes: a 10-box stack, a 100-box pile, a 20-link chain and a
// rag-doll-sized joint group held by the dense constraint solver or by the
// fast constraint solver. Bodies never rest (automatic disabling is off), so
// every step does the scene's whole collision and solver work. Each scene
// reports its moving bodies and its contacts per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"

namespace {

constexpr float kStep = 1.0f / 240.0f;

void EnsureHeap() {
  if (zkHeapGetSize() == 0) zInitHeap(nullptr, 256u << 20);
}

ZVector V(float x, float y, float z) { return {x, y, z, 1.0f}; }

// Centimetre world as the game configures it; preset 0 (spring contacts and soft joints) or 1 (solver joints).
ZSimulation* World(int contacts, int joints, int preset) {
  ZSimulation* s = zcSimulationCreate(nullptr, contacts, ZSIMCREATE_NOAUTOBODYDISABLING | ZSIMCREATE_CONSTRAINTSOLVER,
                                      nullptr, 0, 8, joints, 0, -1);
  zcSimulationConfigure(s, preset, 100.0f, 1.0f, 0.0f, kStep);
  return s;
}

ZBody* Body(ZSimulation* s, std::int32_t kind, void* shape, const ZVector& at, float mass) {
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, mass, 0, 7);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &at, nullptr,
                          (mass > 0.0f ? ZBODYFLAG_MOVING : 0u) | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                              ZBODYFLAG_DELETEWITHSIMULATION,
                          0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

ZBody* Box(ZSimulation* s, const ZVector& at, float hx, float hy, float hz, float mass) {
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(hx, hy, hz)};
  return Body(s, ZBODYTYPE_BOX, &box, at, mass);
}

void Ground(ZSimulation* s) {
  ZShapePlane plane = {{0.0f, 1.0f, 0.0f}, 0.0f};
  Body(s, ZBODYTYPE_PLANE, &plane, V(0, 0, 0), 0.0f);
}

ZJoint* Join(ZSimulation* s, ZBody* a, ZBody* b, const ZVector& o1, const ZVector& o2, std::int32_t type,
             const float* params, std::uint32_t extra = 0) {
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION | extra, type,
                            params, nullptr);
  zcSimulationAddJoint(s, j, 0);
  return j;
}

int MovingBodies(ZSimulation* s) {
  int n = 0;
  for (ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b))
    if (b->flags & ZBODYFLAG_MOVING) ++n;
  return n;
}

// Steps the scene once per iteration after a warm-up, counting contacts.
void Measure(benchmark::State& state, ZSimulation* s) {
  for (int i = 0; i < 60; ++i) zcSimulationStep(s, kStep, -1, 0, 0);
  double contacts = 0.0;
  for (auto _ : state) {
    zcSimulationStep(s, kStep, -1, s->constraintFlags, 0);
    contacts += s->contactCount;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = MovingBodies(s);
  state.counters["contacts/step"] = state.iterations() ? contacts / static_cast<double>(state.iterations()) : 0.0;
  state.counters["sub-joints"] = s->jointCount;
  zcSimulationDestroy(s);
}

void BM_Stack10(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 0, 0);
  Ground(s);
  for (int i = 0; i < 10; ++i) Box(s, V(0, 50.0f + 100.0f * i, 0), 50, 50, 50, 1);
  Measure(state, s);
}

void BM_Pile100(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(1000, 0, 0);
  Ground(s);
  for (int i = 0; i < 100; ++i) {
    const int x = i % 5, z = (i / 5) % 5, y = i / 25;
    Box(s, V(110.0f * x, 100.0f + 120.0f * y, 110.0f * z), 50, 50, 50, 1);
  }
  Measure(state, s);
}

void BM_Chain20(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(50, 20, 1);
  zJointLimitLever = 25.0f;
  ZBody* prev = nullptr;
  for (int i = 0; i < 20; ++i) {
    ZShapeCapsule capsule = {V(-40, 0, 0), {0, 0, 0.70710678f, 0.70710678f}, 10.0f, 80.0f};
    ZBody* link = Body(s, ZBODYTYPE_CAPSULE, &capsule, V(100.0f * i + 50.0f, 2500, 0), 1);
    zcBodySetFlags(link, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    const ZVector left = V(-50, 0, 0), right = V(50, 0, 0), pivot = V(0, 2500, 0);
    if (prev) Join(s, prev, link, right, left, ZJOINT_BALLANDSOCKET, nullptr);
    else Join(s, nullptr, link, pivot, left, ZJOINT_BALLANDSOCKET, nullptr);
    prev = link;
  }
  s->constraintFlags = 0;
  Measure(state, s);
}

// A 15-body rag doll: pelvis, belly, chest and head, two arms of three and two
// legs (one with a foot), with 9 cone-and-twist joints (limited ball) and 5 limited hinges.
struct RagDoll {
  std::vector<ZJoint*> joints;
};

RagDoll BuildRagDoll(ZSimulation* s, std::uint32_t jointFlags) {
  RagDoll doll;
  zJointLimitLever = 25.0f;
  const float cone[11] = {0, -1, 0, 1, 0, -1, 0, 1, 0.7f, -0.4f, 0.4f};
  const float knee[6] = {1, 0, 0, 1, -1.5f, 0.0f};
  const float elbow[6] = {0, 0, 1, 1, 0.0f, 1.5f};
  ZBody* pelvis = Box(s, V(0, 200, 0), 30, 15, 15, 10);
  ZBody* belly = Box(s, V(0, 235, 0), 28, 15, 14, 8);
  ZBody* chest = Box(s, V(0, 270, 0), 32, 18, 16, 10);
  ZBody* head = Box(s, V(0, 315, 0), 12, 14, 12, 4);
  auto link = [&](ZBody* a, ZBody* b, const ZVector& at, std::int32_t type, const float* p) {
    const ZVector o1 = V(at.x - a->position.x, at.y - a->position.y, at.z - a->position.z);
    const ZVector o2 = V(at.x - b->position.x, at.y - b->position.y, at.z - b->position.z);
    ZJoint* j = Join(s, a, b, o1, o2, type, p, jointFlags);
    doll.joints.push_back(j);
  };
  for (ZBody* b : {pelvis, belly, chest, head})
    zcBodySetFlags(b, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
  link(pelvis, belly, V(0, 218, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  link(belly, chest, V(0, 252, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  link(chest, head, V(0, 298, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  for (int side = -1; side <= 1; side += 2) {
    ZBody* upper = Box(s, V(side * 55.0f, 280, 0), 20, 6, 6, 2);
    ZBody* lower = Box(s, V(side * 95.0f, 280, 0), 18, 5, 5, 1.5f);
    ZBody* hand = Box(s, V(side * 122.0f, 280, 0), 7, 4, 6, 0.5f);
    ZBody* thigh = Box(s, V(side * 16.0f, 160, 0), 9, 24, 9, 6);
    ZBody* shin = Box(s, V(side * 16.0f, 105, 0), 8, 24, 8, 4);
    ZBody* foot = side < 0 ? Box(s, V(side * 16.0f, 74, 6), 7, 5, 14, 1) : nullptr;
    for (ZBody* b : {upper, lower, hand, thigh, shin})
      zcBodySetFlags(b, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    link(chest, upper, V(side * 35.0f, 280, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(upper, lower, V(side * 76.0f, 280, 0), ZJOINT_LIMITEDHINGE, elbow);
    link(lower, hand, V(side * 114.0f, 280, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(pelvis, thigh, V(side * 16.0f, 185, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(thigh, shin, V(side * 16.0f, 132, 0), ZJOINT_LIMITEDHINGE, knee);
    if (foot) {
      zcBodySetFlags(foot, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
      link(shin, foot, V(side * 16.0f, 80, 0), ZJOINT_LIMITEDHINGE, knee);
    }
  }
  return doll;
}

// The fast set runs where a simulation system would: after the forces of every body are in.
ZFastConstraintSet* gFastSet = nullptr;
void FastSetForces(ZSimulation* s, ZBody* body, float step) {
  zSimulationDefaultForceCallback(s, body, step);
  if (zcSimulationNextBody(s, body) == nullptr && gFastSet) {
    zSimulationUpdateJointFrames(s);
    zcFastConstraintSetSolve(gFastSet);
  }
}

void BM_RagDollDenseSolver(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 40, 1);
  Ground(s);
  BuildRagDoll(s, 0);
  s->constraintFlags = 0;
  Measure(state, s);
}

void BM_RagDollFastSolver(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 40, 0);
  Ground(s);
  RagDoll doll = BuildRagDoll(s, ZJOINTFLAG_NOCONSTRAINTSOLVER);
  gFastSet = zJointNoofConstraints(nullptr, doll.joints.data(), static_cast<std::int32_t>(doll.joints.size()), 1, 0);
  zcSimulationSetForceCallback(s, FastSetForces);
  Measure(state, s);
  zcFastConstraintSetDelete(gFastSet);
  gFastSet = nullptr;
}

BENCHMARK(BM_Stack10)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Pile100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Chain20)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RagDollDenseSolver)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RagDollFastSolver)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
