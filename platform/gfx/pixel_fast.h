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
// How the colour reaches the target: stored, blended by source alpha,
// blended by any two of the common factors, or kept (zero times a source
// that is always finite plus the destination: the stencil volumes' state).
// BLEND_STENCIL_ONLY: kept, with the stencil counted beside the depth test
// where a pixel failing either test leaves the stencil as it is (the
// volumes as they are drawn): a routine of its own, which needs none of the
// general stencil path's steps for the other outcomes.
enum BlendKind { BLEND_NONE, BLEND_SRC_ALPHA, BLEND_FACTORS, BLEND_KEEP, BLEND_STENCIL_ONLY };

// Depth functions by number; 0 stands for no depth test at all, and kAnyDepth
// for the routine that tests by the draw's function, whichever it is.
constexpr uint32_t kNoDepth = 0;
constexpr uint32_t kAnyDepth = 0xff;

// The routines of one width for one depth function (kNoDepth, CMP_LESS,
// CMP_LESSEQUAL, or kAnyDepth for every other one), by TexMode, flat
// shading, a BlendKind, whether stage 0 modulates by the texture and whether
// its coordinates are projected (divided by a third one per pixel). Each
// width's routines build in four parts, one per depth function, so that no
// part takes the compiler long and the parts build side by side
// (platform/gfx/CMakeLists.txt); pick() takes a draw's depth function to its
// part.
#define GFX_FAST_PICK(ns)                                                                                      \
    namespace ns {                                                                                             \
    template <uint32_t DepthFunc>                                                                              \
    FastRowsFn pickDepth(int tex, bool flat, int blend, bool modulate, bool projected);                        \
    template <>                                                                                                \
    FastRowsFn pickDepth<kNoDepth>(int tex, bool flat, int blend, bool modulate, bool projected);              \
    template <>                                                                                                \
    FastRowsFn pickDepth<CMP_LESS>(int tex, bool flat, int blend, bool modulate, bool projected);              \
    template <>                                                                                                \
    FastRowsFn pickDepth<CMP_LESSEQUAL>(int tex, bool flat, int blend, bool modulate, bool projected);         \
    template <>                                                                                                \
    FastRowsFn pickDepth<kAnyDepth>(int tex, bool flat, int blend, bool modulate, bool projected);             \
    inline FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate, bool projected) { \
        switch (depthFunc) {                                                                                   \
        case kNoDepth: return pickDepth<kNoDepth>(tex, flat, blend, modulate, projected);                      \
        case CMP_LESS: return pickDepth<CMP_LESS>(tex, flat, blend, modulate, projected);                      \
        case CMP_LESSEQUAL: return pickDepth<CMP_LESSEQUAL>(tex, flat, blend, modulate, projected);            \
        default: return pickDepth<kAnyDepth>(tex, flat, blend, modulate, projected);                           \
        }                                                                                                      \
    }                                                                                                          \
    }
GFX_FAST_PICK(fast4)
GFX_FAST_PICK(fast8)
GFX_FAST_PICK(fast16)
#undef GFX_FAST_PICK

}  // namespace gfx
