// The fused pixel routines 8 pixels wide, compiled for their instruction set
// alone; pixel_fast.cpp runs them only where the processor has it.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel_fast.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi")
#endif

namespace gfx {
namespace fast8 {
namespace {
#define FAST_WIDTH 8
#include "platform/gfx/pixel_fast_impl.h"
#undef FAST_WIDTH
}  // namespace

FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate) {
    return pickFor(depthFunc, tex, flat, blend, modulate);
}
}  // namespace fast8
}  // namespace gfx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
