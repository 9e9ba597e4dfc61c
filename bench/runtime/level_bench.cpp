// Load time of a generated level of 5,000 nodes in the text form and in the
// typed token form, and their ratio (the token form exists so that a level is
// read without text parsing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/tovenar/tovenar.h"
#include "tools/assetkit/level_writer.h"

namespace {

// 5,000 nodes: props with destructable classes, reference points with effect
// classes, trigger boxes and conditions with an expression and two actions,
// spread over ten sectors in small trees.
assetkit::Level BigLevel() {
  assetkit::Level level;
  // Ten sectors of 100 groups, each group one entitynode with four children, give 10 x 100 x 5 =
  // 5,000 nodes. The printed label in main states that number, so change them together.
  for (int s = 0; s < 10; ++s) {
    assetkit::LevelSector sector;
    sector.name = s == 0 ? "World" : "Sector" + std::to_string(s);
    for (int g = 0; g < 100; ++g) {
      // The sector name is part of each node name, so the references built from `base` below name
      // nodes of the same group: the effect class and the condition both point at "_0", the prop.
      std::string base = sector.name + "_" + std::to_string(g);
      assetkit::LevelNode group;
      group.kind = "entitynode";
      group.name = base;
      for (int k = 0; k < 4; ++k) {
        assetkit::LevelNode n;
        n.name = base + "_" + std::to_string(k);
        n.position[0] = static_cast<float>(g * 10 + k);
        switch (k) {
          case 0:
            n.kind = "prop";
            n.hasClass = true;
            n.cls = {"DestructableEntity", 1, {{"m_health", "25"}}};
            n.record = assetkit::PropRecord({"crate", "crate_broken"}, "crate_col");
            break;
          case 1:
            n.kind = "refpoint";
            n.hasClass = true;
            n.cls = {"EffectEntity", 1, {{"m_node", base + "_0"}}};
            break;
          case 2: {
            n.kind = "trigger_box";
            const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
            n.record = assetkit::TriggerBoxRecord(mn, mx);
            break;
          }
          default: {
            n.kind = "condition";
            n.hasCondition = true;
            n.condition.expression.operands.push_back({0, {"FuncIsInsideTriggerBox", {base + "_0", base + "_2"}}, nullptr, 0});
            n.condition.actions.push_back({"OpenDoorAction", {base + "_0"}});
            n.condition.actions.push_back({"EnableNode", {base + "_1", "1"}});
            break;
          }
        }
        group.children.push_back(n);
      }
      sector.nodes.push_back(group);
    }
    level.sectors.push_back(sector);
  }
  return level;
}

// Both images are made by Setup from one token list, so the two forms describe the same level and
// their times can be compared.
assetkit::Bytes gText, gBinary;

// Runs its body once per process however many benchmarks call it. The kernel tables, timer,
// resources, heap and game runtime are brought up before the level is built or any world is
// parsed.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  zMakeCRCTable();
  zInitTimer();
  zInitResources();
  zInitHeap(nullptr, 512u << 20);
  TovenarRuntimeInitialise();
  std::vector<assetkit::LevelToken> tokens = assetkit::LevelTokens(BigLevel());
  gText = assetkit::LevelText(tokens);
  gBinary = assetkit::LevelBinary(tokens);
}

// Times the construction of a world and the parse together, and reads the clock before the delete
// so that tearing the world down is not counted. A failed parse aborts, because its time would
// spoil the totals.
double LoadSeconds(const assetkit::Bytes& image) {
  auto start = std::chrono::steady_clock::now();
  CTWorld* world = new CTWorld();
  if (!world->ParseTETData(image.data(), static_cast<uint32_t>(image.size()), 0)) std::abort();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  delete world;
  return seconds;
}

void BM_LoadLevelText(benchmark::State& state) {
  // Called ahead of the loop, so generating the level stays out of the measured time.
  Setup();
  for (auto _ : state) {
    CTWorld* world = new CTWorld();
    benchmark::DoNotOptimize(world->ParseTETData(gText.data(), static_cast<uint32_t>(gText.size()), 0));
    // Only construction and parsing are measured; the delete runs with the clock stopped.
    state.PauseTiming();
    delete world;
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(gText.size());
}

void BM_LoadLevelTokens(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    CTWorld* world = new CTWorld();
    benchmark::DoNotOptimize(world->ParseTETData(gBinary.data(), static_cast<uint32_t>(gBinary.size()), 0));
    state.PauseTiming();
    delete world;
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(gBinary.size());
}

// The ratio of the two load times, measured side by side in one run.
void BM_TextToTokenRatio(benchmark::State& state) {
  Setup();
  double text = 0, tokens = 0;
  for (auto _ : state) {
    text += LoadSeconds(gText);
    tokens += LoadSeconds(gBinary);
  }
  // A ratio of the summed times, not a mean of per-pass ratios, so one odd pass weighs no more
  // than its own length.
  state.counters["text_over_tokens"] = tokens > 0 ? text / tokens : 0;
}

}  // namespace

BENCHMARK(BM_LoadLevelText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelTokens)->Unit(benchmark::kMillisecond);
// The count is fixed at ten because the result is the counter, not the time per iteration that the
// library would otherwise tune the count for.
BENCHMARK(BM_TextToTokenRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Needed here as well: a command-line filter can leave no benchmark to run, and the loads below
  // need the images.
  Setup();
  double text = 0, tokens = 0;
  for (int i = 0; i < 5; ++i) {
    text += LoadSeconds(gText);
    tokens += LoadSeconds(gBinary);
  }
  // The totals are seconds over five passes, so the mean in milliseconds is total x 1000 / 5 =
  // total x 200; a total of 0.05 s prints as 10.00 ms.
  std::printf("5,000-node level: text %.2f ms, tokens %.2f ms, text/tokens %.2f\n", text * 200.0, tokens * 200.0,
              tokens > 0 ? text / tokens : 0.0);
  benchmark::Shutdown();
  return 0;
}
