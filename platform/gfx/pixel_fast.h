// What the fused pixel routines' chooser (pixel_fast.cpp) and the routines
// themselves, compiled once per vector width (pixel_fast_sse.cpp,
// pixel_fast_avx2.cpp, pixel_fast_avx512.cpp), agree on.
#pragma once

#include "platform/gfx/pixel.h"

#include <cstdint>

namespace gfx {

enum TexMode { TEX_NONE, TEX_POINT, TEX_LINEAR };
// What the colour or the alpha of the stage computes.
enum Combine : uint8_t { COMB_PASS, COMB_TEXTURE, COMB_DIFFUSE, COMB_MODULATE, COMB_MODULATE2X };
// How the colour reaches the target: stored, blended by source alpha, or
// blended by any two of the common factors.
enum BlendKind { BLEND_NONE, BLEND_SRC_ALPHA, BLEND_FACTORS };

// Depth functions by number; 0 stands for no depth test at all, and kAnyDepth
// for the routine that tests by the draw's function, whichever it is.
constexpr uint32_t kNoDepth = 0;
constexpr uint32_t kAnyDepth = 0xff;

// The routine of one width for a depth function (kNoDepth, or a CmpFunc), a
// TexMode, flat shading, a BlendKind and whether stage 0 modulates by the
// texture.
#define GFX_FAST_PICK(ns)                                                                 \
    namespace ns {                                                                        \
    FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate);    \
    }
GFX_FAST_PICK(fast4)
GFX_FAST_PICK(fast8)
GFX_FAST_PICK(fast16)
#undef GFX_FAST_PICK

}  // namespace gfx
