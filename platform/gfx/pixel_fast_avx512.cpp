// The fused pixel routines 16 pixels wide, compiled for their instruction set
// alone; pixel_fast.cpp runs them only where the processor has it.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel_fast.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)

#include <immintrin.h>

// (GCC 12's AVX-512 headers start some intrinsics from an undefined
// register on purpose, which its own flow analysis reports.)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,bmi,avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("popcnt,bmi,avx512f,avx512bw,avx512vl,avx512dq")
#endif

namespace gfx {
namespace fast16 {
namespace {
#define FAST_WIDTH 16
#include "platform/gfx/pixel_fast_impl.h"
#undef FAST_WIDTH
}  // namespace

FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate) {
    return pickFor(depthFunc, tex, flat, blend, modulate);
}
}  // namespace fast16
}  // namespace gfx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
