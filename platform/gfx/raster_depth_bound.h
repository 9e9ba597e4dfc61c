// What each 8x8 block of a tile holds, for draws whose pixels that fail a
// test change nothing: the farthest stored depth, for draws that write no
// depth and take no stencil operation on a failed depth test (the shadow
// volumes), and the least and most stored stencil values, for draws that
// take no operation on a failed stencil test (the shadows' shade). Where a
// triangle's nearest depth over a block lies behind the block's farthest, or
// no stencil value the block holds passes, every pixel of it there fails,
// and the rows' runs are cut short before any pixel is shaded: the surfaces
// come out the same, and the pixels a held-back test would have counted are
// counted all the same.
#pragma once

#include "platform/gfx/pixel.h"

#include <cstdint>

namespace gfx {

struct TileDepthBound {
    static constexpr int kBlock = 8, kBlocks = 8;  // pixels on a block's side; blocks on a tile's side
    // Each part is valid while its epoch equals the rasteriser's (0 never
    // does) and it was taken from the surface the draw tests against.
    uint32_t epoch = 0, stencilEpoch = 0;
    const uint8_t* bits = nullptr;
    const uint8_t* stencilBits = nullptr;
    uint32_t farthest[kBlocks * kBlocks];  // the depth bits (word >> 8), rows of blocks
    uint32_t least = 0, most = 0;       // the least and the most of them
    uint32_t bandLeast[kBlocks], bandMost[kBlocks];  // the same for each row of blocks
    uint8_t stencilLeast[kBlocks * kBlocks], stencilMost[kBlocks * kBlocks];
};

// Whether the draw's pixels that fail the depth test leave every surface as
// it is, and its depth test (less or less-equal on 24 bits over a 32-bit
// word) is one a farthest depth can decide.
bool depthBoundApplies(const DrawProgram& p);

// Whether the draw tests an 8-bit stencil and its pixels that fail the
// stencil test leave every surface as it is.
bool stencilBoundApplies(const DrawProgram& p);

// Whether the draw may change stored stencil values.
bool writesStencil(const DrawProgram& p);

// Take the farthest depth, or the least and most stencil values, of each
// block of the tile whose top left pixel is (left, top) from a D24 surface
// (blocks past its edges hold 0, and take no part in the least and most
// farthest depths of the tile or of a row of blocks).
void takeDepthBound(TileDepthBound& b, const SurfaceView& ds, int32_t left, int32_t top, int tileSize);
void takeStencilBound(TileDepthBound& b, const SurfaceView& ds, int32_t left, int32_t top, int tileSize);

// The blocks (bit 8 * row + column) where every stencil value the block
// holds fails the draw's stencil test.
uint64_t stencilHiddenBlocks(const DrawProgram& p, const TileDepthBound& b);

// Cuts from the runs [x0s[r], x1s[r]) of rows yStart + r (all within the
// tile at (tileLeft, tileTop), and within columns [left, right]) the blocks
// where every pixel fails the depth test (by the plane z, when given) or
// which `hidden` names, and drops the empty rows at either end (yStart and
// rows change). Returns how many of the pixels cut the draw counts as
// shaded: all of them where its tests are held back (the routines count
// every covered pixel then), none otherwise (a pixel failing an early test
// is not).
uint32_t cutHiddenRuns(const DrawProgram& p, const Plane* z, float ox, float oy, const TileDepthBound& b,
                       uint64_t hidden, int32_t tileLeft, int32_t tileTop, int32_t left, int32_t right,
                       int32_t& yStart, int32_t& rows, int32_t* x0s, int32_t* x1s);

}  // namespace gfx
