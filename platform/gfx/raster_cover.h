// Work a later opaque draw hides. A draw whose pixels depend on nothing
// already in the target (no blend, every channel written, no depth or
// stencil test, an alpha test every pixel passes) and that covers a whole
// tile, or whole rows at its top or bottom, overwrites every colour and
// depth word there that the tile's earlier work wrote: where that earlier
// work changes nothing else (no stencil, the same target, depth only where
// the cover writes depth too), the tiles skip it there (and a clear that
// also clears the stencil, which the cover keeps, clears only the stencil
// there). The full-screen layers of the front end under its opaque border
// bars, and its clear, are the case that matters.
#pragma once

#include "platform/gfx/pixel.h"

#include <cstdint>

namespace gfx {

// Whether a draw's pixels depend on nothing in the target or the depth and
// stencil surface, apart from the alpha test (coverAlphaPasses decides that
// per primitive).
bool drawIgnoresTarget(const DrawProgram& p);

// For a draw drawIgnoresTarget accepts, whether every pixel of a primitive
// with these planes (z, q, then the attributes) passes its alpha test:
// without a test, or where the tested alpha is the diffuse alpha (maybe
// doubled by the stage), the same at every pixel, and passes.
bool coverAlphaPasses(const DrawProgram& p, const Plane* planes, bool affine);

// Whether what a draw writes is all overwritten by the covering draw where
// the covering draw shades every pixel.
bool drawHiddenBy(const DrawProgram& q, const DrawProgram& cover);

// The same for a clear of `flags` over `rect` of these surfaces.
bool clearHiddenBy(uint32_t flags, const RasterRect& rect, const SurfaceView& target, const SurfaceView& depth,
                   const DrawProgram& cover);

}  // namespace gfx
