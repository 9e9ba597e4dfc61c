// The heap under the churn of a running game, and the name hash on the names
// the engine looks up.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/kernel/zkernel.h"

namespace {
constexpr unsigned kHeapSize = 48u << 20;

// Mixed sizes: mostly small objects, now and then a large load.
unsigned nextSize(unsigned& seed) {
  seed = seed * 214013u + 2531011u;
  unsigned r = (seed >> 16) & 0x7FFF;
  if (r % 1024 == 0) return (1u << 20) + (r << 4);  // large: from the top of the heap
  if (r % 8 == 0) return 4096 + (r & 0x3FFF);
  return 16 + (r & 0x1FF);
}

void BM_HeapChurn(benchmark::State& state) {
  const unsigned live = static_cast<unsigned>(state.range(0));
  zInitHeap(nullptr, kHeapSize);
  {
    // The slot table itself comes from the heap (the global new goes there
    // once it is up), so it has to be gone before the heap's leak report.
    std::vector<void*> slots(live, nullptr);
    unsigned seed = 12345;
    for (unsigned i = 0; i < live; ++i) slots[i] = zkHeapAlloc(nextSize(seed), "bench", 0, ZHEAPFLAG_MALLOC);
    for (auto _ : state) {
      seed = seed * 214013u + 2531011u;
      unsigned slot = (seed >> 16) % live;
      zkHeapFree(slots[slot]);
      slots[slot] = zkHeapAlloc(nextSize(seed), "bench", 0, ZHEAPFLAG_MALLOC);
      benchmark::DoNotOptimize(slots[slot]);
    }
    for (void* p : slots) zkHeapFree(p);
  }
  zShutdownHeap();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeapChurn)->Arg(64)->Arg(1024)->Arg(8192);

void BM_HeapSmallAllocFree(benchmark::State& state) {
  zInitHeap(nullptr, kHeapSize);
  for (auto _ : state) {
    void* p = zkHeapAlloc(48, "bench", 0, ZHEAPFLAG_MALLOC);
    benchmark::DoNotOptimize(p);
    zkHeapFree(p);
  }
  zShutdownHeap();
}
BENCHMARK(BM_HeapSmallAllocFree);

const char* const kNames[] = {
    "textures\\characters\\hero_body_d.tex", "PAKLOADED", "ANIMEVENT", "tovenarsector_harbour_03",
    "STR_MENU_OPTIONS_SOUND", "sounds/weapons/pistol_fire_01.wav", "_DiskError", "allpaks",
};

void BM_StringCRC(benchmark::State& state) {
  zMakeCRCTable();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const char* n : kNames) {
      benchmark::DoNotOptimize(zkStringCRC(n));
    }
  }
  for (const char* n : kNames) bytes += std::char_traits<char>::length(n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kNames)));
}
BENCHMARK(BM_StringCRC);

void BM_StringCRCNoCase(benchmark::State& state) {
  zMakeCRCTable();
  for (auto _ : state) {
    for (const char* n : kNames) benchmark::DoNotOptimize(zkStringCRCNoCase(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kNames)));
}
BENCHMARK(BM_StringCRCNoCase);
}  // namespace

BENCHMARK_MAIN();
