// The broad phase (pair finding in flat and tree spaces), the dispatch of one
// pair, and placing a body: the collision work of every simulation step.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"

namespace {

// Measures pair finding in a flat space and in a rooted tree, one sphere dispatch and the moving
// of one body. The pair benchmarks fill a space with a repeatable field of nodes and count pairs
// through a callback, while the other two set up their own shapes. The engine heap must exist
// before anything is created, so each path makes sure of it first, and a heap that already has a
// size is kept.
void EnsureHeap() {
  if (zkHeapGetSize() == 0) zInitHeap(nullptr, 64u << 20);
}

struct Field {
  std::vector<ZVector> boxes;
  std::vector<ZCollisionNode*> nodes;
  ZCollisionSpace* space = nullptr;

  // n unit spheres on a jittered grid, every fourth one moving, spaced so that
  // each touches a few neighbours.
  Field(int n, int type) {
    EnsureHeap();
    space = zcCollisionSpaceCreate(nullptr, type, 0, 0);
    // Sized once before the loop, so the box addresses handed to the nodes do not move while the
    // field is filled.
    boxes.resize(2 * static_cast<size_t>(n));
    std::uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
      // A fixed seed and a linear congruential step give the same layout on every run; the jitter
      // lies in [0, 1).
      seed = seed * 214013u + 2531011u;
      const float jitter = static_cast<float>((seed >> 16) & 0x7FFF) / 32768.0f;
      const ZVector c = {static_cast<float>(i % 32) * 1.8f + jitter, static_cast<float>(i / 32) * 1.8f, 0.0f, 1.0f};
      boxes[2 * i] = {c.x - 1, c.y - 1, c.z - 1, 1};
      boxes[2 * i + 1] = {c.x + 1, c.y + 1, c.z + 1, 1};
      // The body pointers are only distinct non-null numbers, 16 for node 0 and 64 for node 3. No
      // body stands behind them, so a callback must not follow them.
      ZCollisionNode* node = zcCollisionNodeCreate(nullptr, (i % 4 == 0) ? std::uint32_t{ZCOLNODE_MOVING} : 0u,
                                                   reinterpret_cast<ZBody*>(static_cast<std::uintptr_t>(16 + 16 * i)));
      zcCollisionNodeSetBounds(node, 1.0f, &boxes[2 * i]);
      const ZVector still = {0, 0, 0, 1};
      zcCollisionNodeSetMotion(node, &c, &still, -1.0f);
      zcCollisionSpaceInsertNode(space, node, nullptr);
      nodes.push_back(node);
    }
  }
  ~Field() {
    zcCollisionSpaceDelete(space);
    // The space goes first, then the nodes, which the field owns through its own list.
    for (ZCollisionNode* n : nodes) zcCollisionNodeDelete(n);
  }
};

std::int32_t CountPair(ZCollisionSpace*, ZCollisionNode*, ZCollisionNode*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

void BM_FindPairsFlat(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)), ZCOLSPACE_FLAT);
  int pairs = 0;
  for (auto _ : state) {
    pairs = 0;
    zcCollisionSpaceFindPairs(field.space, CountPair, &pairs);
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = pairs;
}
BENCHMARK(BM_FindPairsFlat)->Arg(64)->Arg(256)->Arg(1024);

void BM_FindPairsTree(benchmark::State& state) {
  // Static nodes under a root: the moving ones meet them through one subtree.
  EnsureHeap();
  Field field(static_cast<int>(state.range(0)), ZCOLSPACE_TREE);
  ZCollisionSpace* rooted = zcCollisionSpaceCreate(nullptr, ZCOLSPACE_TREE, ZCOLSPACE_ROOT, 0);
  // Each node leaves the field's space before it enters the rooted one. The field still owns the
  // nodes and deletes them at scope end, after the rooted space is gone.
  for (ZCollisionNode* n : field.nodes) {
    zcCollisionSpaceRemoveNode(field.space, n);
    zcCollisionSpaceInsertNode(rooted, n, nullptr);
  }
  int pairs = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports the pairs of one search and not a running total.
    pairs = 0;
    zcCollisionSpaceFindPairs(rooted, CountPair, &pairs);
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = pairs;
  zcCollisionSpaceDelete(rooted);
}
BENCHMARK(BM_FindPairsTree)->Arg(64)->Arg(256)->Arg(1024);

void BM_DispatchPair(benchmark::State& state) {
  EnsureHeap();
  ZShapeSphere a = {{0, 0, 0, 1}, 1.0f};
  ZContact contacts[4];
  const std::uint32_t flags = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zcCollide(ZBODYTYPE_ALWAYSCOLLIDE, nullptr, ZBODYTYPE_SPHERE, &a, nullptr, nullptr,
                                       nullptr, flags, contacts, 4));
  }
}
BENCHMARK(BM_DispatchPair);

void BM_PlaceStaticBody(benchmark::State& state) {
  EnsureHeap();
  ZShapeBox box = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 2, 3, 1}};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  const ZVector at = {0, 0, 0, 1};
  ZQuaternion q;
  zQuaternionRotationY(&q, 0.3f);
  ZBody* body = zcBodyCreate(nullptr, g, nullptr, &at, &q, 0, 0, nullptr);
  ZVector p = {0, 0, 0, 1};
  for (auto _ : state) {
    // Shifts the body a little each pass, so no call repeats the position just set.
    p.x += 0.001f;
    zcBodySetPosition(body, &p, 0, 0);
    benchmark::DoNotOptimize(body->boxMax);
  }
  // The body was created from the geometry, so it is deleted before it.
  zcBodyDelete(body);
  zcCollisionGeometryDelete(g);
}
BENCHMARK(BM_PlaceStaticBody);

}  // namespace

BENCHMARK_MAIN();
