// The TEXR texture loader on arbitrary bytes: every image is checked and, when
// accepted, built into device textures kept in memory, its frames stepped
// through and its paletted indices re-expanded, then deleted.
#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <vector>

#include "fuzz/display/fuzz_display_link.h"
#include "engine/display/zdisplay.h"

namespace {
fuzzdisplay::MemoryLink gLink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zdev::setLink(&gLink);
  // A copy of exactly the input's length, so that any read past it is seen.
  std::vector<uint8_t> image(data, data + size);
  ZTexture* t = zdLoadTexture(image.data(), image.size());
  if (t) {
    for (int32_t i = -2; i < 3; ++i) zdSetTextureFrameAtTime(t, i * 37);
    void* palette = nullptr;
    if (zLockTexture(t, 0, nullptr, nullptr, nullptr, nullptr, &palette)) zUnlockTexture(t, 0, 1);
    t->keptImage = image.data();
    t->keptImageSize = uint32_t(image.size());
    zSuspendTextures();
    zResumeTextures();
    zdDeleteTexture(t);
  }
  return 0;
}
