// The ACTR model check on arbitrary bytes: an accepted image has its meshes
// and soft skin prepared (there is no device, so no vertex buffers), is made
// into an instance, every segment is played, blended and looped over it with
// events raised, node matrices are built, a shadow volume's silhouette is
// found, and everything is deleted again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/actor/actor_image.h"
#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {

bool Start() {
  zMakeCRCTable();
  if (!zInitHeap(nullptr, 256u << 20)) return false;
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  zkCreateEvent("ANIMEVENT");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (16u << 20)) return 0;
  // A heap block, as the loader's images are, so alignment matches.
  void* image = zkHeapAlloc(unsigned(size ? size : 1), "fuzz", __LINE__, 0);
  if (!image) return 0;
  std::memcpy(image, data, size);
  if (!zaCheckActorImage(image, uint32_t(size))) {
    auto* model = static_cast<ZActor*>(image);
    zaPrepareActorImage(model, uint32_t(size), 0);
    if (ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 3, "fuzz", __LINE__)) {
      const ZAnimSegment* segs = inst->segments;
      for (uint32_t i = 0; i < inst->segmentCount && i < 4; ++i) {
        const ZAnimSegment* next = &segs[(i + 1) % inst->segmentCount];
        zaPlayNodeAnimation(inst, nullptr, &segs[i], 0, -1, i & 1 ? ZCHANNEL_LOOP : 0, nullptr, nullptr, 2);
        zaBlendNodeAnimation(inst, nullptr, &segs[i], next, 0, 0, -1, -1, 0.3f, ZCHANNEL_HOLD, nullptr, nullptr, 1);
        zaFadeInNodeAnimation(inst, nullptr, next, -700, -1, 0.2f, 0, nullptr, nullptr, 1);
      }
      ZVector motion;
      for (int step = 0; step < 6; ++step) {
        zaUpdateActorAnimation(inst, inst->nodes, 1.7f * float(step), &motion);
        zaUpdateActorInstance(inst, 0x01);
      }
      zaSetNodeTreeAnimationFrame(inst, nullptr, 12345, 1);
      const ZVector light = {1, 2, 3, 1};
      zaCreateShadowVolume(inst, nullptr, &light, 10.0f, 0);  // no buffer without a device: null
      zaSetActorTextureTime(model, 77);
      zaDeleteActorInstance(inst);
    }
    zaDumpAnimEvents(model);
    zFreeActorResource(&model->resource);  // frees the image
    return 0;
  }
  zkHeapFree(image);
  return 0;
}
