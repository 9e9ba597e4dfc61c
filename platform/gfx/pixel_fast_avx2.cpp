// The fused pixel routines 8 pixels wide, compiled for their instruction set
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

GFX_TARGET_BEGIN("avx2,popcnt,bmi")
#define FAST_WIDTH 8
#define FAST_NAMESPACE fast8
#include "platform/gfx/pixel_fast_width.h"
GFX_TARGET_END

#endif
