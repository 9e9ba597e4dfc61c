// Compiles the functions that follow, up to GFX_TARGET_END, for the given
// instruction sets (a comma-separated list such as "avx2,popcnt,bmi"); the
// callers run them only where the processor has those sets. Headers are
// included before the region, so their inline functions stay plain.
#pragma once

#define GFX_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define GFX_TARGET_BEGIN(sets) GFX_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define GFX_TARGET_END GFX_PRAGMA(clang attribute pop)
#else
#define GFX_TARGET_BEGIN(sets) GFX_PRAGMA(GCC push_options) GFX_PRAGMA(GCC target(sets))
#define GFX_TARGET_END GFX_PRAGMA(GCC pop_options)
#endif
