// The display's back buffer read back by the tests that draw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/display/displaystate.h"
#include "engine/display/rendertarget.h"

namespace testsupport {

// Pixel (x, y) of the back buffer as stored, 0xAARRGGBB with rows from the
// top; 0 outside the buffer or when it cannot be locked.
inline uint32_t BackBufferPixel(int32_t x, int32_t y) {
  int32_t w, h, bits = 0, format, pitch;
  auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &format, &pitch));
  uint32_t v = 0;
  if (p != nullptr && x >= 0 && y >= 0 && x < w && y < h) std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * 4, 4);
  zUnlockSurface(zdDisplayState.backBuffer);
  return v;
}

// The same pixel's colour, 0xRRGGBB.
inline uint32_t BackBufferRGB(int32_t x, int32_t y) { return BackBufferPixel(x, y) & 0xFFFFFF; }

}  // namespace testsupport
