// The pair routines the simulation runs most per step, through the dispatcher:
// sphere, box, capsule and cylinder pairs that touch, and a moving sphere.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/collision/zcollision.h"

namespace {

// Runs fixed pairs of shapes through the collision dispatcher, asking for the same full set of
// results each time. Every benchmark builds its two shapes once and hands them with their type
// codes to a shared loop, so the figures differ only by pair and motion. The type code must match
// the shape passed with it, since the dispatcher is given the two separately.
constexpr std::uint32_t kAll =
    ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_DEPTH;

ZQuaternion Turn(float angle) {
  ZQuaternion q;
  zQuaternionRotationY(&q, angle);
  return q;
}

// The template accepts any two shape types and passes their addresses on. A null motion means a
// test at rest.
template <typename A, typename B>
void Pair(benchmark::State& state, std::int32_t kindA, const A& a, std::int32_t kindB, const B& b,
          const ZVector* motion) {
  ZContact contacts[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(zcCollide(kindA, &a, kindB, &b, motion, nullptr, nullptr, kAll, contacts, 4));
    // Makes the compiler treat the contacts as read, so their writes cannot be dropped between
    // passes.
    benchmark::ClobberMemory();
  }
}

void BM_SphereSphere(benchmark::State& state) {
  const ZShapeSphere a = {{0, 0, 0, 1}, 1.0f}, b = {{1.5f, 0.2f, 0, 1}, 1.0f};
  Pair(state, ZBODYTYPE_SPHERE, a, ZBODYTYPE_SPHERE, b, nullptr);
}
BENCHMARK(BM_SphereSphere);

void BM_SphereSphereSwept(benchmark::State& state) {
  const ZShapeSphere a = {{-3, 0, 0, 1}, 0.5f}, b = {{0, 0.2f, 0, 1}, 0.5f};
  // The spheres start apart and meet on the way: the centres are 1 apart when x is about -0.98, so
  // contact comes after 2.02 of the 4 units, near fraction 0.505.
  const ZVector motion = {4, 0, 0, 0};
  Pair(state, ZBODYTYPE_SPHERE, a, ZBODYTYPE_SPHERE, b, &motion);
}
BENCHMARK(BM_SphereSphereSwept);

void BM_SphereBox(benchmark::State& state) {
  const ZShapeSphere a = {{1.3f, 0.4f, 0.2f, 1}, 0.5f};
  const ZShapeBox b = {{0, 0, 0, 1}, Turn(0.4f), {1, 1, 1, 1}};
  Pair(state, ZBODYTYPE_SPHERE, a, ZBODYTYPE_BOX, b, nullptr);
}
BENCHMARK(BM_SphereBox);

void BM_BoxBox(benchmark::State& state) {
  const ZShapeBox a = {{0, 0, 0, 1}, Turn(0.2f), {1, 1, 1, 1}};
  const ZShapeBox b = {{1.8f, 0.3f, 0.1f, 1}, Turn(0.9f), {1, 1, 1, 1}};
  Pair(state, ZBODYTYPE_BOX, a, ZBODYTYPE_BOX, b, nullptr);
}
BENCHMARK(BM_BoxBox);

void BM_CapsuleCapsule(benchmark::State& state) {
  const ZShapeCapsule a = {{0, 0, 0, 1}, Turn(0.0f), 0.5f, 2.0f};
  const ZShapeCapsule b = {{0.8f, 0.5f, 0.2f, 1}, Turn(0.3f), 0.5f, 2.0f};
  Pair(state, ZBODYTYPE_CAPSULE, a, ZBODYTYPE_CAPSULE, b, nullptr);
}
BENCHMARK(BM_CapsuleCapsule);

void BM_CapsuleBox(benchmark::State& state) {
  const ZShapeCapsule a = {{0.5f, 0.9f, 0.2f, 1}, Turn(0.3f), 0.5f, 2.0f};
  const ZShapeBox b = {{0, 0, 0, 1}, Turn(0.6f), {1, 1, 1, 1}};
  Pair(state, ZBODYTYPE_CAPSULE, a, ZBODYTYPE_BOX, b, nullptr);
}
BENCHMARK(BM_CapsuleBox);

void BM_CylinderCylinder(benchmark::State& state) {
  // This shape has no orientation field, unlike the turned cylinder it meets.
  const ZShapeAACylinder a = {{0, 0, 0, 1}, 1.0f, 2.0f};
  const ZShapeCylinder b = {{1.5f, 0.5f, 0, 1}, Turn(0.5f), 1.0f, 2.0f};
  Pair(state, ZBODYTYPE_AACYLINDER, a, ZBODYTYPE_CYLINDER, b, nullptr);
}
BENCHMARK(BM_CylinderCylinder);

}  // namespace
BENCHMARK_MAIN();
