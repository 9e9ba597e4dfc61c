// Simulated steps per second (one step = one 1/240 s sub-step) of the
// simulation systems: a cloth of 32 x 32 particles hanging from two corners
// and a rope of 100 segments hanging from one end. Bodies never rest
// (automatic disabling is off), so every step does the whole work of the
// springs, the air and the collisions with the ground.
#include <benchmark/benchmark.h>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"

namespace {

constexpr float kStep = 1.0f / 240.0f;

void EnsureHeap() {
  if (zkHeapGetSize() == 0) zInitHeap(nullptr, 256u << 20);
}

ZVector V(float x, float y, float z) { return {x, y, z, 1.0f}; }

ZSimulation* World(int contacts) {
  ZSimulation* s = zcSimulationCreate(nullptr, contacts, ZSIMCREATE_NOAUTOBODYDISABLING, nullptr, 0, 8, 16, 0, -1);
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, kStep);
  ZShapePlane plane = {{0.0f, 1.0f, 0.0f}, 0.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_PLANE, &plane, 0.0f, 0, 7);
  const ZVector origin = V(0, 0, 0);
  ZBody* ground = zcBodyCreate(nullptr, g, nullptr, &origin, nullptr,
                               ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION, 0, nullptr);
  zcSimulationAddBody(s, ground, nullptr);
  return s;
}

void Run(benchmark::State& state, ZSimulation* s, ZSimulationSystem* system) {
  for (int i = 0; i < 60; ++i) zcSimulationStep(s, kStep, -1, 0, 0);  // settle into the hanging shape
  for (auto _ : state) zcSimulationStep(s, kStep, -1, 0, 0);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = system->bodyCount;
  state.counters["joints"] = system->jointCount;
  zcSystemDelete(system);
  zcSimulationDestroy(s);
}

void BM_Cloth32x32(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(400);
  const ZVector at = V(0, 200, 0);
  ZSimulationSystem* cloth = zcClothCreate(nullptr, 150.0f, 150.0f, 31, 31, 1.0f, 50.0f, 0, &at, nullptr, ZCLOTH_SHEAR,
                                           nullptr);
  zcSimulationAddSystem(s, cloth, nullptr);
  // Pinned at the two top corners: those particles do not move.
  zcBodySetFlags(zClothGetParticle(cloth, 0, 31), ZBODYFLAG_MOVING, 0);
  zcBodySetFlags(zClothGetParticle(cloth, 31, 31), ZBODYFLAG_MOVING, 0);
  Run(state, s, cloth);
}
BENCHMARK(BM_Cloth32x32)->Unit(benchmark::kMicrosecond);

void BM_Rope100(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200);
  const ZVector a = V(0, 300, 0), b = V(250, 300, 0);
  ZSimulationSystem* rope = zcRopeCreate(nullptr, nullptr, ZROPE_FREE, &a, &b, 100, 1.0f, 20.0f, 0, 0, nullptr);
  zcSimulationAddSystem(s, rope, nullptr);
  Run(state, s, rope);
}
BENCHMARK(BM_Rope100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
