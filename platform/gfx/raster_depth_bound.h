// The farthest stored depth of each 8x8 block of a tile, for draws whose
// pixels that fail the depth test change nothing (no depth write, no stencil
// operation on a failed test: the shadow volumes). Where a triangle's nearest
// depth over a block lies behind the block's farthest stored depth, every
// pixel of it there fails, and the rows' runs are cut short before any pixel
// is shaded: the surfaces come out the same, and the pixels a late depth test
// would have counted are counted all the same.
#pragma once

#include "platform/gfx/pixel.h"

#include <cstdint>

namespace gfx {

struct TileDepthBound {
    static constexpr int kBlock = 8, kBlocks = 8;  // pixels on a block's side; blocks on a tile's side
    uint32_t epoch = 0;                 // valid while it equals the rasteriser's; 0 never is
    const uint8_t* bits = nullptr;      // the depth surface it was taken from
    uint32_t farthest[kBlocks * kBlocks];  // the depth bits (word >> 8), rows of blocks
    uint32_t least = 0, most = 0;       // the least and the most of them
};

// Whether the draw's pixels that fail the depth test leave every surface as
// it is, and its depth test (less or less-equal on 24 bits over a 32-bit
// word) is one a farthest depth can decide.
bool depthBoundApplies(const DrawProgram& p);

// Takes the farthest depth of each block of the tile whose top left pixel is
// (left, top) from the surface (blocks past its edges hold 0).
void takeDepthBound(TileDepthBound& b, const SurfaceView& ds, int32_t left, int32_t top, int tileSize);

// Cuts from the runs [x0s[r], x1s[r]) of rows yStart + r (all within the
// tile at (tileLeft, tileTop)) the blocks where every pixel fails the depth
// test, and drops the empty rows at either end (yStart and rows change).
// Returns how many of the pixels cut the draw counts as shaded: all of them
// where its depth test is held back (the routines count every covered
// pixel then), none otherwise (a pixel failing an early test is not).
uint32_t cutHiddenRuns(const DrawProgram& p, const Plane& z, float ox, float oy, const TileDepthBound& b,
                       int32_t tileLeft, int32_t tileTop, int32_t& yStart, int32_t& rows, int32_t* x0s,
                       int32_t* x1s);

}  // namespace gfx
