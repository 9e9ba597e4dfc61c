// Simulation systems from arbitrary simulation-data images: the check comes
// first; what it accepts is built, stepped in a small world and deleted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"

namespace {

// A built system joins a small world, is stepped once and deleted.
void Exercise(ZSimulationSystem* system) {
  if (!system) return;
  ZSimulation* sim = zcSimulationCreate(nullptr, 20, 0, nullptr, 0, 4, 20, 0, -1);
  if (sim) {
    zcSimulationAddSystem(sim, system, nullptr);
    zcSimulationStep(sim, 1.0f / 60.0f, -1, 0, 0);
    zcSimulationRemoveSystem(sim, system);
    zcSimulationDestroy(sim);
  }
  zcSystemDelete(system);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool heap = zInitHeap(nullptr, 64u << 20) == 1;
  if (!heap || size == 0 || size > (1u << 20)) return 0;
  auto* image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(size + 1), "fuzz", __LINE__, 0x2001));
  if (!image) return 0;
  std::memcpy(image, data, size);
  // Both ways in: creation told the image's size (it checks the image itself),
  // and the packaged way, where the loader's check passes the block on and
  // creation trusts it. The sized creation may rewrite joint types in place,
  // so the packaged run comes first, from its own copy.
  auto* packaged = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(size + 1), "fuzz", __LINE__, 0x2001));
  if (packaged) {
    std::memcpy(packaged, data, size);
    if (!zSimulationDataCheckImage(packaged, static_cast<std::uint32_t>(size)))
      Exercise(zcSystemCreate(nullptr, packaged, 0, 1.0f, nullptr, 0, nullptr, 0));
    zkHeapFree(packaged);
  }
  Exercise(zcSystemCreate(nullptr, image, 0, 1.0f, nullptr, 0, nullptr, static_cast<std::uint32_t>(size)));
  zkHeapFree(image);
  return 0;
}
