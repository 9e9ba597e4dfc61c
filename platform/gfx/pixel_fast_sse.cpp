// The fused pixel routines 4 pixels wide (SSE2, every x86-64 processor).
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel_fast.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)

#include <immintrin.h>

namespace gfx {
namespace fast4 {
namespace {
#define FAST_WIDTH 4
#include "platform/gfx/pixel_fast_impl.h"
#undef FAST_WIDTH
}  // namespace

FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate) {
    return pickFor(depthFunc, tex, flat, blend, modulate);
}
}  // namespace fast4
}  // namespace gfx

#endif
