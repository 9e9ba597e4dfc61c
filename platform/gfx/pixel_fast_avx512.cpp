// The fused pixel routines 16 pixels wide, compiled for their instruction set
// alone; pixel_fast.cpp runs them only where the processor has it.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel_fast.h"
#include "platform/gfx/pixel_simd.h"
#include "platform/gfx/simd_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)

#include <immintrin.h>

// (GCC 12's AVX-512 headers start some intrinsics from an undefined
// register on purpose, which its own flow analysis reports; clang has no
// such warning.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
GFX_TARGET_BEGIN("avx2,popcnt,bmi,avx512f,avx512bw,avx512vl,avx512dq")
#define FAST_WIDTH 16
#define FAST_NAMESPACE fast16
#include "platform/gfx/pixel_fast_width.h"
GFX_TARGET_END

#endif
