// Small SIMD pieces shared by the general pixel steps, the sampler and the
// fused pixel routines, so that all of them round alike.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/raster.h"

namespace gfx {

#if defined(__SSE2__)
// Four bytes of a mask row (0 or 1) as four all-ones or all-zero lanes.
inline __m128i maskFromBytes(const uint8_t* b) {
    int32_t v;
    std::memcpy(&v, b, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
    return _mm_cmpgt_epi32(w, zero);
}
// Four lanes of all-ones or zero back to four bytes of 1 or 0.
inline void bytesFromMask(__m128i m, uint8_t* b) {
    __m128i one = _mm_and_si128(m, _mm_set1_epi32(1));
    __m128i p16 = _mm_packs_epi32(one, one);
    int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(p16, p16));
    std::memcpy(b, &v, 4);
}
// Signed 32-bit comparison of a against b for a depth function.
template <uint32_t Func>
inline __m128i compare4(__m128i a, __m128i b) {
    const __m128i ones = _mm_set1_epi32(-1);
    if constexpr (Func == CMP_NEVER) return _mm_setzero_si128();
    else if constexpr (Func == CMP_LESS) return _mm_cmplt_epi32(a, b);
    else if constexpr (Func == CMP_EQUAL) return _mm_cmpeq_epi32(a, b);
    else if constexpr (Func == CMP_LESSEQUAL) return _mm_xor_si128(_mm_cmpgt_epi32(a, b), ones);
    else if constexpr (Func == CMP_GREATER) return _mm_cmpgt_epi32(a, b);
    else if constexpr (Func == CMP_NOTEQUAL) return _mm_xor_si128(_mm_cmpeq_epi32(a, b), ones);
    else if constexpr (Func == CMP_GREATEREQUAL) return _mm_xor_si128(_mm_cmplt_epi32(a, b), ones);
    else return ones;
}
#endif

#if defined(__SSE2__)
// Bilinear blend with 8-bit weights (0..256), as fixed-function hardware
// filtered, of two texel pairs: in each, the left texel in the low 32 bits
// and the right one above it; one pair for the top row, one for the bottom.
inline uint32_t bilerpPairs(__m128i topPair, __m128i bottomPair, uint32_t wx, uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(topPair, zero);
    __m128i bot = _mm_unpacklo_epi8(bottomPair, zero);
    __m128i col = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - wy))),
                                               _mm_mullo_epi16(bot, _mm_set1_epi16(short(wy)))),
                                 8);
    const short l = short(256 - wx), rr = short(wx);
    __m128i prod = _mm_mullo_epi16(col, _mm_set_epi16(rr, rr, rr, rr, l, l, l, l));
    __m128i sum = _mm_srli_epi16(_mm_add_epi16(prod, _mm_srli_si128(prod, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}
#endif

// Bilinear blend of four ARGB texels with 8-bit weights (0..256).
inline uint32_t bilerpARGB(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx,
                           uint32_t wy) {
#if defined(__SSE2__)
    return bilerpPairs(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c10))),
                       _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c01)), _mm_cvtsi32_si128(int(c11))),
                       wx, wy);
#else
    auto lerp2 = [](uint32_t a, uint32_t b, uint32_t t) {
        uint32_t al = a & 0x00ff00ffu, ah = (a >> 8) & 0x00ff00ffu;
        uint32_t bl = b & 0x00ff00ffu, bh = (b >> 8) & 0x00ff00ffu;
        uint32_t lo = ((al * (256 - t) + bl * t) >> 8) & 0x00ff00ffu;
        uint32_t hi = ((ah * (256 - t) + bh * t) >> 8) & 0x00ff00ffu;
        return lo | (hi << 8);
    };
    return lerp2(lerp2(c00, c01, wy), lerp2(c10, c11, wy), wx);
#endif
}

}  // namespace gfx
