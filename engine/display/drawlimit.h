// Holding a decal's draw to the pixels it can change. A decal or a blob
// shadow is drawn over whole receiver triangles (a floor of a coarse mesh),
// but its texture, read clamped, covers only a small part of them: beyond
// it every pixel reads the texture's edge texels, and where those are black
// (for a draw that darkens) or clear (for one whose clear pixels the alpha
// test turns away) such pixels are left as they were, and the device need
// not shade them.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"

struct ZTexture;

// What the edge texels of every level of every frame of a texture all are.
constexpr uint32_t ZDEDGE_BLACK = 1;  // red, green and blue 0
constexpr uint32_t ZDEDGE_CLEAR = 2;  // alpha 0

// The ZDEDGE_ flags that hold for the texture; 0 for a null texture, no
// device, or a format it does not read (compressed or paletted ones). The
// first call reads the texture back, which waits for the queued draws; the
// answer is kept on the texture until its pixels are written again.
uint32_t zdTextureEdge(ZTexture* texture);

// The world box round the parts of a triangle list (count vertices) whose
// texture coordinates lie within 0..1; false when a triangle's coordinates
// do not span its plane (then no box holds it).
bool zdTexturedFootprint(const ZVertex* vertices, int32_t count, float lo[3], float hi[3]);

// Limits the coming draws to the render target's pixels that the world box
// lo..hi can reach (under the device's present transforms and viewport, with
// a margin), when the device's present state leaves the target as it is at
// pixels that read the edge texels of the bound stage-0 texture (`edge`, its
// zdTextureEdge flags): stage 0 read clamped through its own coordinates,
// and either a black edge darkening (the colour a product with the texture,
// the blend the target times one minus it, no fog, specular, depth or
// stencil writes, and the target's alpha unwritten or the edge clear too) or
// a clear edge turned away (the alpha a product with or a choice of the
// texture's, an alpha test that fails alpha 0, no stencil).
// The limit is the device's scissor, which nothing else holds while decals
// are drawn. Returns whether it set a limit; zdEndDrawLimit lifts one that
// was set.
bool zdBeginDrawLimit(const float lo[3], const float hi[3], uint32_t edge);
void zdEndDrawLimit();
