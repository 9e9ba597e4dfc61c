// The fused pixel routines 4 pixels wide (SSE2, every x86-64 processor).
#include "platform/gfx/formats_texel.h"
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

#define FAST_WIDTH 4
#define FAST_NAMESPACE fast4
#include "platform/gfx/pixel_fast_width.h"

#endif
