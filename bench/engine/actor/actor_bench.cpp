// Per-frame cost of actors: animating and updating the node trees of many
// instances of a 31-node skeleton (a spine with two arms and two legs), with
// a looping walk on every node.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/actr_writer.h"

namespace {

using namespace assetkit;

// Times two stages of an actor's frame, the animation step and the node tree update, for 1, 100 or
// 500 instances. A single skeleton image is built and checked on first use, then kept in a static
// and shared by each crowd, while a crowd owns only its instances. The spine is 7 nodes and each
// of the four limbs 6, so 7 + 24 = 31.
ZActor* Skeleton() {
  static ZActor* model = nullptr;
  if (model) return model;
  zMakeCRCTable();
  zInitEvents();
  zInitHeap(nullptr, 256u << 20);
  ActrWriter w;
  auto node = [&](const std::string& name, int parent) {
    ActrNode n;
    n.name = name;
    n.position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {15, {0, 1, 0}}, {30, {0, 0, 0}}});
    n.orientation = ActrOrientationTrack::Keys(
        {{0, {0, 0, 0, 1}}, {10, {0, 0.3827f, 0, 0.9239f}}, {20, {0.3827f, 0, 0, 0.9239f}}, {30, {0, 0, 0, 1}}});
    return w.AddNode(n, parent);
  };
  int spine = node("motion", -1);
  for (int i = 0; i < 6; ++i) spine = node("spine" + std::to_string(i), spine);
  for (int limb = 0; limb < 4; ++limb) {
    // Restarts at the last spine node, so the four limbs are sibling chains and not one long
    // chain.
    int parent = spine;
    for (int j = 0; j < 6; ++j) parent = node("limb" + std::to_string(limb) + "_" + std::to_string(j), parent);
  }
  w.AddSegment({"walk", 0, 30 << 10, 0});
  const Bytes image = w.Build();
  void* block = zkHeapAlloc(unsigned(image.size()), "bench", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  if (zaCheckActorImage(block, uint32_t(image.size()))) return nullptr;
  model = static_cast<ZActor*>(block);
  return model;
}

struct Crowd {
  std::vector<ZActorInstance*> instances;
  explicit Crowd(int count) {
    ZActor* model = Skeleton();
    for (int i = 0; i < count; ++i) {
      ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 2, "bench", __LINE__);
      // Spreads the start times so that instances are not all at the same key: instance 1 starts
      // at 977, instance 32 at 31264 - 30720 = 544.
      zaPlayNodeAnimation(inst, nullptr, zaFindAnimSegmentByName(inst, "walk"), 0, (i * 977) % (30 << 10),
                          ZCHANNEL_LOOP, nullptr, nullptr, 1);
      inst->position = {float(i), 0, 0, 1};
      instances.push_back(inst);
    }
  }
  ~Crowd() {
    for (ZActorInstance* inst : instances) zaDeleteActorInstance(inst);
  }
};

void BM_AnimateInstances(benchmark::State& state) {
  Crowd crowd(int(state.range(0)));
  ZVector motion;
  for (auto _ : state)
    for (ZActorInstance* inst : crowd.instances) zaUpdateActorAnimation(inst, inst->nodes, 0.5f, &motion);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimateInstances)->Arg(1)->Arg(100)->Arg(500);

void BM_UpdateNodeTrees(benchmark::State& state) {
  Crowd crowd(int(state.range(0)));
  // One untimed animation step poses the nodes first, so the loop measures the tree update alone.
  for (ZActorInstance* inst : crowd.instances) zaUpdateActorAnimation(inst, inst->nodes, 0.5f, nullptr);
  for (auto _ : state)
    for (ZActorInstance* inst : crowd.instances) zaUpdateActorInstance(inst, 0x01);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateNodeTrees)->Arg(1)->Arg(100)->Arg(500);

}  // namespace
BENCHMARK_MAIN();
