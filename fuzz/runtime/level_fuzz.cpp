// The level reader against arbitrary level images. The input is the image
// itself: a first byte '#' selects the text form, any other the typed
// binary tokens. A world that loads is also ticked, dumped and destroyed, so
// that what the reader built is walked too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../kernel/fuzz_kernel_support.h"
#include "engine/kernel/zkernel.h"
#include "game/tovenar/tovenar.h"

namespace {

uint32_t gFrames = 0;
uint32_t Frames() { return gFrames; }
int64_t Ticks() { return gFrames * 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = (FuzzKernelStart(), CTSetClocks(Frames, Ticks, 1000), TovenarRuntimeInitialise(), true);
  (void)started;
  // An exact copy, so that a read past the end is caught.
  std::vector<std::uint8_t> image(data, data + size);
  CTWorld* world = new CTWorld();
  if (world->ParseTETData(image.data(), static_cast<std::uint32_t>(image.size()), 0)) {
    for (int frame = 0; frame < 3; ++frame, ++gFrames) world->UpdateConditions();
    static char dump[1 << 16];
    world->DumpNodeTrees(dump, sizeof dump);
  }
  delete world;
  CTDeleteSharedClassInstances(0);
  return 0;
}
