// The LTMX loader on arbitrary bytes: every accepted light matrix is read at
// the corners and the middle of its grid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/display/zdisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::vector<uint8_t> image(data, data + size);
  if (!zdPrepareLightMatrix(image.data(), uint32_t(image.size()))) return 0;
  const auto* m = reinterpret_cast<const ZLightMatrix*>(image.data());
  // Callers keep their indices inside the grid: the octree's is a cube.
  const bool octree = !(m->type & ZLIGHTMATRIX_DENSE);
  const int32_t sx = m->sizeX, sy = octree ? m->sizeX : m->sizeY, sz = octree ? m->sizeX : m->sizeZ;
  if (sx <= 0 || sy <= 0 || sz <= 0) return 0;
  const int32_t xs[3] = {0, sx / 2, sx - 1}, ys[3] = {0, sy / 2, sy - 1}, zs[3] = {0, sz / 2, sz - 1};
  for (int32_t x : xs)
    for (int32_t y : ys)
      for (int32_t z : zs) {
        int32_t r = 0, g = 0, b = 0;
        zdGetLightMatrixElement(m, x, y, z, &r, &g, &b);
      }
  return 0;
}
