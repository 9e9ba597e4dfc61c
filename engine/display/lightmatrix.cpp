// The LTMX resource and its colour lookup.
#include <cstring>
#include <initializer_list>

#include "engine/display/lightmatrix.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {
// Checks a light matrix image when it is loaded and then answers colour lookups from it. The whole
// image is tested once against its size and its data offset is stored; lookups rely on that and
// read cells without bounds checks. Dense grids are indexed directly, while octrees are walked
// from the root block by the bits of the coordinates.
constexpr uint32_t kDataOffset = sizeof(ZLightMatrix);

int32_t entryAt(const uint8_t* data, uint32_t index) {
  int32_t v;
  std::memcpy(&v, data + 4u * index, 4);
  return v;
}

// Counts the halvings down to 1: a side of 32 gives 5 levels, a side of 1 gives 0.
int32_t octreeLevels(int32_t side) {
  int32_t levels = 0;
  while (side > 1) {
    side /= 2;
    ++levels;
  }
  return levels;
}
}  // namespace

const uint8_t* zdGetLightMatrixData(const ZLightMatrix* m) {
  return reinterpret_cast<const uint8_t*>(m) + m->data;
}

int32_t zdPrepareLightMatrix(void* image, uint32_t size) {
  if (!image || size < kDataOffset) {
    zkPrintf("zLoadLightMatrixResource: Light matrix file is too short (%u bytes)\n", size);
    return 0;
  }
  auto* m = static_cast<ZLightMatrix*>(image);
  // Cannot wrap below zero, as shorter files were refused above.
  const uint32_t dataBytes = size - kDataOffset;
  const uint8_t* data = static_cast<const uint8_t*>(image) + kDataOffset;
  if (m->type & ZLIGHTMATRIX_DENSE) {
    const uint64_t cell = (m->type & ZLIGHTMATRIX_16BIT) ? 2 : 3;
    // Each partial product is checked against the bytes present before the
    // next factor, so no product of three 31-bit sizes can wrap past the check.
    bool fits = m->sizeX > 0 && m->sizeY > 0 && m->sizeZ > 0;
    uint64_t bytes = cell;
    for (int32_t factor : {m->sizeX, m->sizeY, m->sizeZ}) {
      if (!fits) break;
      bytes *= uint64_t(factor);
      // A 16 x 16 x 16 grid of 3-byte cells is tested at 48, 768 and 12288 bytes.
      fits = bytes <= dataBytes;
    }
    if (!fits) {
      zkPrintf("zLoadLightMatrixResource: Grid %d x %d x %d does not fit in the file\n",
               m->sizeX, m->sizeY, m->sizeZ);
      return 0;
    }
  } else if (m->type & ZLIGHTMATRIX_OCTREE) {
    // Every link must name a whole block of 8 inside the file, as the lookup
    // follows them without further checks.
    const uint32_t entries = dataBytes / 4;
    // The lookup starts in block 0, so a whole root block must exist.
    bool sound = entries >= 8;
    for (uint32_t i = 0; sound && i < entries; ++i) {
      const int32_t e = entryAt(data, i);
      // A negative entry is a link. With 16 entries, link 8 passes (8 + 8 = 16) and link 9 fails;
      // the 64-bit sum keeps a huge link from wrapping.
      if (e < 0 && uint64_t(uint32_t(e) & 0x7FFFFFFFu) + 8 > entries) sound = false;
    }
    if (!sound) {
      zkPrintf("zLoadLightMatrixResource: Octree links point outside the file\n");
      return 0;
    }
  }
  // Unknown types load as they are; the lookup reports them.
  m->data = kDataOffset;
  return 1;
}

ZResource* zLoadLightMatrixResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  if (size <= 0 || !zdPrepareLightMatrix(image, uint32_t(size))) {
    // An image from a resident package is not freed here, the same rule zFreeLightMatrixResource
    // applies through the resource's flag.
    if (!(package && zkIsPackageResident(package))) zkHeapFree(image);
    return nullptr;
  }
  return static_cast<ZResource*>(image);
}

void zFreeLightMatrixResource(ZResource* resource) {
  if (resource && !(resource->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(resource);
}

int32_t zdGetLightMatrixElement(const ZLightMatrix* m, int32_t x, int32_t y, int32_t z,
                                int32_t* red, int32_t* green, int32_t* blue) {
  const uint8_t* data = zdGetLightMatrixData(m);
  if (m->type & ZLIGHTMATRIX_DENSE) {
    // x runs fastest, then z, then y: with sizeX 4 and sizeZ 3, cell (1, 2, 0) is 1 + 4 * (0 + 3 *
    // 2) = 25.
    const int64_t index = x + int64_t(m->sizeX) * (z + int64_t(m->sizeZ) * y);
    if (m->type & ZLIGHTMATRIX_16BIT) {
      // Low byte first. The low bits of each channel stay 0, so 0xFFFF gives 248, 252, 248 and not
      // full 255.
      const uint32_t v = uint32_t(data[2 * index]) | uint32_t(data[2 * index + 1]) << 8;
      *red = int32_t((v >> 8) & 0xF8);
      *green = int32_t((v >> 3) & 0xFC);
      *blue = int32_t((v & 0x1F) << 3);
    } else {
      *red = data[3 * index];
      *green = data[3 * index + 1];
      *blue = data[3 * index + 2];
    }
    return 1;
  }
  if (m->type & ZLIGHTMATRIX_OCTREE) {
    const int32_t levels = octreeLevels(m->sizeX);
    uint32_t block = 0;
    for (int32_t depth = 0; depth < levels; ++depth) {
      // Tests the coordinates from the highest bit down: a side of 8 uses 4, 2, then 1.
      const int32_t b = 1 << (levels - 1 - depth);
      // In a cube of side 8, cell (5, 2, 0) takes children 4, 2 and 4.
      const uint32_t child = ((x & b) ? 4 : 0) + ((y & b) ? 2 : 0) + ((z & b) ? 1 : 0);
      const int32_t entry = entryAt(data, block + child);
      // A colour may stand at any depth and then covers its whole sub-cube, so the walk can end
      // early.
      if (entry >= 0) {
        *red = (entry >> 16) & 0xFF;
        *green = (entry >> 8) & 0xFF;
        *blue = entry & 0xFF;
        return 1;
      }
      // Links count 4-byte entries from the start of the data, not bytes.
      block = uint32_t(entry) & 0x7FFFFFFFu;
    }
    zkPrintf("zdGetLightMatrixElement: Couldn't find light value in octree for index %d %d %d\n",
             x, y, z);
    return 1;
  }
  zkPrintf("zdGetLightMatrixElement: Invalid light matrix type\n");
  return 0;
}
