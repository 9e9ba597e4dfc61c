// The "SET " loader on arbitrary bytes: the image is checked and, when
// accepted, prepared (texture words, colours, the corner outcode table),
// drawn under a view that culls some cells, and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/actor/actor_mesh_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {

bool Start() {
  zMakeCRCTable();
  if (!zInitHeap(nullptr, 256u << 20)) return false;
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  return zInitDisplayModule() != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (16u << 20)) return 0;
  void* image = zkHeapAlloc(unsigned(size ? size : 1), "fuzz", __LINE__, 0);
  if (!image) return 0;
  std::memcpy(image, data, size);
  if (ZSet* set = zaPrepareSet(image, uint32_t(size), 1, 0)) {
    for (int kind : {1, 2, 4}) zaDrawSet(set, kind);
    zFreeSetResource(&set->resource);  // frees the image
  } else {
    zkHeapFree(image);
  }
  return 0;
}
