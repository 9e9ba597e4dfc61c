// Simulated steps per second (one step = one 1/240 s sub-step) of the
// simulation systems: a cloth of 32 x 32 particles hanging from two corners,
// a rope of 100 segments hanging from one end and ten rag dolls (eleven
// spheres and ten ball joints each, built from simulation data) on a floor. Bodies never rest
// (automatic disabling is off), so every step does the whole work of the
// springs, the air and the collisions with the ground.
#include <benchmark/benchmark.h>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"
#include "tools/assetkit/simd_writer.h"

#include <cstring>
#include <vector>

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

// A rag doll of eleven limbs: pelvis, chest, head, two-part arms and legs.
std::vector<std::uint32_t> RagdollImage() {
  struct Limb {
    int parent;
    float x, y;
  };
  static const Limb kLimbs[] = {{-1, 0, 100}, {0, 0, 130},  {1, 0, 160},  {1, -25, 130}, {3, -50, 130}, {1, 25, 130},
                                {5, 50, 130}, {0, -10, 70}, {7, -10, 35}, {0, 10, 70},   {9, 10, 35}};
  assetkit::SimulationDataDesc d;
  d.type = 1;
  d.geometry = {assetkit::SimSphere(8.0f, 5.0f)};
  for (const Limb& l : kLimbs) {
    assetkit::SimBody b;
    b.position = {l.x, l.y, 0, 1};
    d.bodies.push_back(b);
  }
  for (int i = 1; i < 11; ++i) {
    const Limb &l = kLimbs[i], &p = kLimbs[l.parent];
    assetkit::SimJoint j;
    j.type = ZJOINT_BALLANDSOCKET;
    j.body1 = l.parent;
    j.body2 = i;
    j.anchor1 = {l.x - p.x, l.y - p.y, 0, 1};  // at the limb's own node
    j.anchor2 = {0, 0, 0, 1};
    d.joints.push_back(j);
  }
  const assetkit::Bytes bytes = assetkit::BuildSimulationData(d);
  std::vector<std::uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  return image;
}

void BM_TenRagdolls(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(400);
  std::vector<std::uint32_t> image = RagdollImage();
  std::vector<ZSimulationSystem*> dolls;
  for (int i = 0; i < 10; ++i) {
    ZSimulationSystem* doll = zcSystemCreate(nullptr, image.data(), ZSYSFLAG_NOSELFCOLLISION, 1.0f, nullptr, 0,
                                             nullptr, static_cast<std::uint32_t>(image.size() * 4));
    const ZVector at = V(static_cast<float>(i % 5) * 150.0f, 20.0f, static_cast<float>(i / 5) * 150.0f);
    zcSystemSetPosition(doll, &at, 0);
    zcSimulationAddSystem(s, doll, nullptr);
    dolls.push_back(doll);
  }
  for (int i = 0; i < 60; ++i) zcSimulationStep(s, kStep, -1, 0, 0);  // lying on the floor
  for (auto _ : state) zcSimulationStep(s, kStep, -1, 0, 0);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = 110;
  for (ZSimulationSystem* doll : dolls) zcSystemDelete(doll);
  zcSimulationDestroy(s);
}
BENCHMARK(BM_TenRagdolls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
