// Simulation systems from arbitrary simulation-data images: the check comes
// first; what it accepts is built, stepped in a small world and deleted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool heap = zInitHeap(nullptr, 64u << 20) == 1;
  // A size of 0 would ask for no check at all (a kernel resource checked when loaded).
  if (!heap || size == 0 || size > (1u << 20)) return 0;
  auto* image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(size + 1), "fuzz", __LINE__, 0x2001));
  if (!image) return 0;
  std::memcpy(image, data, size);
  ZSimulationSystem* system = zcSystemCreate(nullptr, image, 0, 1.0f, nullptr, 0, nullptr,
                                             static_cast<std::uint32_t>(size));
  if (system) {
    ZSimulation* sim = zcSimulationCreate(nullptr, 20, 0, nullptr, 0, 4, 20, 0, -1);
    if (sim) {
      zcSimulationAddSystem(sim, system, nullptr);
      zcSimulationStep(sim, 1.0f / 60.0f, -1, 0, 0);
      zcSimulationRemoveSystem(sim, system);
      zcSimulationDestroy(sim);
    }
    zcSystemDelete(system);
  }
  zkHeapFree(image);
  return 0;
}
