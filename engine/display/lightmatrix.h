// Light matrices (the LTMX resource): a 3D grid of baked light colours over
// a region of a level, stored densely or as an octree of colour blocks.
#pragma once

#include <cstdint>

#include "engine/kernel/zresource.h"

struct ZPackage;

enum ZLightMatrixType : int32_t {
  ZLIGHTMATRIX_DENSE = 0x1,
  ZLIGHTMATRIX_OCTREE = 0x2,  // with bit 0 clear
  ZLIGHTMATRIX_16BIT = 0x4,   // with bit 0: RGB565 cells, else 24-bit RGB
};

// The loaded file. `data` is the offset of the cell data from the record's
// start (52 once loaded); read it with zdGetLightMatrixData.
struct ZLightMatrix {
  ZResource resource;
  int32_t type;
  int32_t sizeX, sizeY, sizeZ;  // an octree: sizeX is the cube's side
  uint32_t data;
};
static_assert(sizeof(ZLightMatrix) == 52, "the LTMX header is 52 bytes");

// The first byte of the cell data.
const uint8_t* zdGetLightMatrixData(const ZLightMatrix* matrix);

// LTMX load and free handlers (registered at display module start). A file
// whose cells do not fit in it, or whose octree links point outside it, is
// refused with a log line (null).
ZResource* zLoadLightMatrixResource(ZPackage* package, uint32_t nameCRC);
void zFreeLightMatrixResource(ZResource* matrix);
// Checks an LTMX image of `size` bytes in place and sets its data word; 1 when
// sound, else 0 (logged).
int32_t zdPrepareLightMatrix(void* image, uint32_t size);

// The colour of cell (x, y, z) as 0-255 integers; the indices must lie inside
// the grid (callers clamp). 1, or 0 for an unknown type (logged). A cell the
// octree does not reach is logged and leaves the outputs as they were.
int32_t zdGetLightMatrixElement(const ZLightMatrix* matrix, int32_t x, int32_t y, int32_t z,
                                int32_t* red, int32_t* green, int32_t* blue);
