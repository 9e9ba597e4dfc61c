// Surfaces for the CPU and screenshots: the back buffer as a 24-bit BMP file
// or as blue-green-red bytes in memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/display/displaystate.h"
#include "engine/display/rendertarget.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/fs.h"

using namespace gfx;

namespace {

// Converts one row of surface pixels to blue-green-red bytes.
class RowConverter {
 public:
  RowConverter(int32_t bits, int32_t is555) : bits_(bits) {
    if (bits != 16) return;
    red_.resize(65536);
    green_.resize(65536);
    blue_.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
      if (is555) {
        red_[v] = uint8_t(((v >> 10) & 31) << 3);
        green_[v] = uint8_t(((v >> 5) & 31) << 3);
      } else {
        red_[v] = uint8_t(((v >> 11) & 31) << 3);
        green_[v] = uint8_t(((v >> 5) & 63) << 2);
      }
      blue_[v] = uint8_t((v & 31) << 3);
    }
  }
  bool supported() const { return bits_ == 16 || bits_ == 24 || bits_ == 32; }
  void convert(const uint8_t* src, int32_t width, uint8_t* out) const {
    for (int32_t x = 0; x < width; ++x, out += 3) {
      if (bits_ == 16) {
        const uint32_t v = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
        out[0] = blue_[v];
        out[1] = green_[v];
        out[2] = red_[v];
      } else {
        const uint8_t* p = src + x * (bits_ / 8);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
  }

 private:
  int32_t bits_;
  std::vector<uint8_t> red_, green_, blue_;
};

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void* zLockSurface(Surface* s, int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                   int32_t* is555, int32_t* pitch) {
  if (!s) return nullptr;
  SurfaceDesc desc{};
  Result hr = s->getDesc(&desc);
  if (failed(hr)) {
    zkPrintf("zLockSurface: GetDesc failed (%s)\n", resultName(hr));
    return nullptr;
  }
  LockedRect locked{};
  hr = s->lockRect(&locked, nullptr, 0);
  if (failed(hr)) {
    zkPrintf("zLockSurface: Lock failed (%s)\n", resultName(hr));
    return nullptr;
  }
  if (width) *width = int32_t(desc.width);
  if (height) *height = int32_t(desc.height);
  if (pitch) *pitch = locked.pitch;
  int32_t bits = -1, five = 0;
  switch (desc.format) {
    case FMT_R8G8B8: bits = 24; break;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8: bits = 32; break;
    case FMT_R5G6B5: bits = 16; break;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: bits = 16; five = 1; break;
    default: break;
  }
  if (bits > 0 && bitsPerPixel) *bitsPerPixel = bits;
  if (is555) *is555 = five;
  return locked.bits;
}

void zUnlockSurface(Surface* s) {
  if (!s) return;
  const Result hr = s->unlockRect();
  if (failed(hr)) zkPrintf("zUnlockSurface: *** Unlock surface FAILED (%s) ***\n", resultName(hr));
}

int32_t zSaveSurfaceAsBMP(Surface* s, const char* name) {
  if (!zdDisplayState.device || !s || !name) return 0;
  // The name is a path as it stands (the screen saver below has already put
  // it in the program folder); it is not placed anywhere else.
  FILE* file = osOpenFile(name, "wb", zProgramFolder);
  if (!file) {
    zkPrintf("zSaveSurfaceAsBMP: Could not write file '%s'\n", name);
    return 0;
  }
  int32_t width = 0, height = 0, bits = 0, five = 0, pitch = 0;
  auto* pixels = static_cast<const uint8_t*>(zLockSurface(s, &width, &height, &bits, &five, &pitch));
  if (!pixels) {
    zkPrintf("zSaveSurfaceAsBMP: Could not lock/describe back buffer\n");
    zkCloseFile(file);
    return 0;
  }
  int32_t result = 0;
  const RowConverter converter(bits, five);
  if (!converter.supported()) {
    zkPrintf("zSaveSurfaceAsBMP: Unsupported pixel format\n");
  } else {
    const uint32_t rowBytes = (uint32_t(width) * 3u + 3u) & ~3u;
    std::vector<uint8_t> image(54 + size_t(rowBytes) * uint32_t(height), 0);
    uint8_t* h = image.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, uint32_t(image.size()));
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, uint32_t(width));
    put32(h + 22, uint32_t(height));
    put16(h + 26, 1);
    put16(h + 28, 24);
    uint8_t* out = h + 54;
    for (int32_t row = height - 1; row >= 0; --row, out += rowBytes)
      converter.convert(pixels + ptrdiff_t(row) * pitch, width, out);
    result = zkWriteFile(file, image.data(), int(image.size())) ? 1 : 0;
  }
  zUnlockSurface(s);
  zkCloseFile(file);
  return result;
}

int32_t zdSaveScreenAsBMP(const char* name, int32_t second) {
  if (second != 0 || !name) return 0;
  // A drive-letter name stands as it is; any other lies in the program
  // folder, where the kernel's file layer puts relative names. A name whose
  // full path would not fit the 256-byte path buffer is refused rather than
  // cut short.
  char path[256];
  const int n = (name[0] && name[1] == ':')
                    ? std::snprintf(path, sizeof path, "%s", name)
                    : std::snprintf(path, sizeof path, "%s%s", zProgramFolder, name);
  if (n < 0 || size_t(n) >= sizeof path) return 0;
  return zSaveSurfaceAsBMP(zdDisplayState.backBuffer, path);
}

uint8_t* zGrabScreen() {
  Surface* s = zdDisplayState.backBuffer;
  if (!s) return nullptr;
  int32_t width = 0, height = 0, bits = 0, five = 0, pitch = 0;
  auto* pixels = static_cast<const uint8_t*>(zLockSurface(s, &width, &height, &bits, &five, &pitch));
  if (!pixels) {
    zkPrintf("zGrabScreen: could not lock backbuffer\n");
    return nullptr;
  }
  const int32_t sw = zdDisplayState.screenWidth, sh = zdDisplayState.screenHeight;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(sw) * size_t(sh) * 3u));
  const RowConverter converter(bits, five);
  // The surface is the screen's size; should they ever differ, only what
  // both hold is copied.
  if (buffer && converter.supported() && width == sw && height == sh) {
    uint8_t* out = buffer;
    for (int32_t row = sh - 1; row >= 0; --row, out += size_t(sw) * 3u)
      converter.convert(pixels + ptrdiff_t(row) * pitch, sw, out);
  }
  zUnlockSurface(s);
  return buffer;
}
