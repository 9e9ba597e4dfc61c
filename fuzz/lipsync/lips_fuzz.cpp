// The LIPS image check on arbitrary bytes; an accepted image is read at every
// frame and just past its end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sound/zsound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The loader sees images in heap blocks, aligned for their header words.
  std::vector<std::uint32_t> block((size + 3) / 4 + 1);
  std::memcpy(block.data(), data, size);
  if (!zsCheckLipSyncImage(block.data(), static_cast<int>(size))) return 0;
  ZLipSync* lips = reinterpret_cast<ZLipSync*>(block.data());
  int shape, value, extra[8];
  for (std::uint32_t f = 0; f <= lips->frameCount && f < 4096; ++f)
    zGetLipSyncFrame(lips, static_cast<float>(f) * 1024.0f / 60.0f + 1.0f, &shape, &value, extra);
  zGetLipSyncFrame(lips, -5.0f, &shape, &value, extra);
  zGetLipSyncFrame(lips, 1e30f, &shape, &value, extra);
  return 0;
}
