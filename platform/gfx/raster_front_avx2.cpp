// The front of set-up for eight triangles at once, one to a lane of 256
// bits, for processors with AVX2: the same operations per triangle, in the
// same order, as frontOfFour and frontOfTriangle (raster_internal.h), so
// the same triangles are kept with the same fronts. Set-up takes the
// triangles of a draw in groups of eight already; this halves the steps of
// the front's part of it.
#include "platform/gfx/raster_internal.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "platform/gfx/simd_target.h"

namespace gfx {

namespace {
bool haveAvx2() {
    __builtin_cpu_init();  // (run before the program's constructors are known to have run)
    return __builtin_cpu_supports("avx2");
}
}  // namespace

const bool raster_detail::kFrontEightAtOnce = haveAvx2();

GFX_TARGET_BEGIN("avx2")

namespace {

// Eight coordinates in sixteenths of a pixel, as snapLanes rounds four.
__m256i snapEight(__m256 v) {
    const __m256 s = _mm256_mul_ps(v, _mm256_set1_ps(float(kSubPixel)));
    const __m256 mag = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), s);
    __m256i i = _mm256_cvttps_epi32(mag);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(mag, _mm256_cvtepi32_ps(i)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    i = _mm256_sub_epi32(i, _mm256_castps_si256(up));  // (true is -1)
    const __m256i neg = _mm256_srai_epi32(_mm256_castps_si256(s), 31);
    return _mm256_sub_epi32(_mm256_xor_si256(i, neg), neg);
}

__m256i pick(__m256i m, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, m); }  // a where m
__m256i min3(__m256i a, __m256i b, __m256i c) { return _mm256_min_epi32(_mm256_min_epi32(a, b), c); }
__m256i max3(__m256i a, __m256i b, __m256i c) { return _mm256_max_epi32(_mm256_max_epi32(a, b), c); }
// The ceiling of a sixteenth, by arithmetic shifts.
__m256i ceil16(__m256i v) {
    return _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_srai_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), v), 4));
}

__m256i notFinite(__m256 v) {
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(v), exponent), exponent);
}

}  // namespace

uint32_t Rasteriser::Impl::frontOfEight(const DrawProgram& p, const float* const (*tri)[3], uint32_t cull,
                                        TriangleFront* f) {
    __m256 x[3], y[3];
    __m256i bad = _mm256_setzero_si256();
    const __m256 sign = _mm256_set1_ps(-0.0f), limit = _mm256_set1_ps(float(kMaxCoord));
    #pragma GCC unroll 8
    for (int j = 0; j < 3; ++j) {
        __m128 r[8];
        #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_ps(tri[k][j]);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);  // x, y, z, rhw of triangles 0-3's vertex j
        _MM_TRANSPOSE4_PS(r[4], r[5], r[6], r[7]);  // and of triangles 4-7's
        __m256 v[4];
        #pragma GCC unroll 8
        for (int c = 0; c < 4; ++c) v[c] = _mm256_insertf128_ps(_mm256_castps128_ps256(r[c]), r[4 + c], 1);
        x[j] = v[0];
        y[j] = v[1];
        bad = _mm256_or_si256(bad, _mm256_or_si256(_mm256_or_si256(notFinite(v[0]), notFinite(v[1])),
                                                   _mm256_or_si256(notFinite(v[2]), notFinite(v[3]))));
        // |x| and |y| below the limit (NaN already caught).
        bad = _mm256_or_si256(
            bad, _mm256_castps_si256(_mm256_or_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, v[0]), limit, _CMP_GE_OQ),
                                                  _mm256_cmp_ps(_mm256_andnot_ps(sign, v[1]), limit, _CMP_GE_OQ))));
    }
    uint32_t keep = ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(bad))) & 0xff;
    if (cull) {
        const __m256 area = _mm256_add_ps(
            _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(x[0], y[1]), _mm256_mul_ps(x[1], y[0])),
                          _mm256_sub_ps(_mm256_mul_ps(x[1], y[2]), _mm256_mul_ps(x[2], y[1]))),
            _mm256_sub_ps(_mm256_mul_ps(x[2], y[0]), _mm256_mul_ps(x[0], y[2])));
        const __m256 zero = _mm256_setzero_ps();
        __m256i dropped = _mm256_or_si256(_mm256_castps_si256(_mm256_cmp_ps(area, zero, _CMP_EQ_OQ)), notFinite(area));
        if (cull == CULL_CCW)
            dropped = _mm256_or_si256(dropped, _mm256_castps_si256(_mm256_cmp_ps(area, zero, _CMP_LT_OQ)));
        if (cull == CULL_CW)
            dropped = _mm256_or_si256(dropped, _mm256_castps_si256(_mm256_cmp_ps(area, zero, _CMP_GT_OQ)));
        keep &= ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(dropped)));
    }
    if (!keep) return 0;
    __m256i X[3], Y[3];
    #pragma GCC unroll 8
    for (int j = 0; j < 3; ++j) {
        X[j] = snapEight(x[j]);
        Y[j] = snapEight(y[j]);
    }
    // Twice the areas in doubles, exact (below 2^51), four lanes at a time.
    const __m256i x10 = _mm256_sub_epi32(X[1], X[0]), y10 = _mm256_sub_epi32(Y[1], Y[0]);
    const __m256i x20 = _mm256_sub_epi32(X[2], X[0]), y20 = _mm256_sub_epi32(Y[2], Y[0]);
    auto area2 = [&](int half) {
        auto d = [&](__m256i v) {
            return _mm256_cvtepi32_pd(half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
        };
        return _mm256_sub_pd(_mm256_mul_pd(d(x10), d(y20)), _mm256_mul_pd(d(x20), d(y10)));
    };
    const __m256d areaLo = area2(0), areaHi = area2(1), zero = _mm256_setzero_pd();
    const uint32_t empty = uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(areaLo, zero, _CMP_EQ_OQ)) |
                                    (_mm256_movemask_pd(_mm256_cmp_pd(areaHi, zero, _CMP_EQ_OQ)) << 4));
    keep &= ~empty;
    const uint32_t negativeBits = uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(areaLo, zero, _CMP_LT_OQ)) |
                                           (_mm256_movemask_pd(_mm256_cmp_pd(areaHi, zero, _CMP_LT_OQ)) << 4));
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i negative =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(negativeBits)), laneBits), laneBits);
    const __m256d signD = _mm256_set1_pd(-0.0), scale = _mm256_set1_pd(256.0);
    alignas(32) double inv[8];
    _mm256_store_pd(inv, _mm256_div_pd(scale, _mm256_andnot_pd(signD, areaLo)));
    _mm256_store_pd(inv + 4, _mm256_div_pd(scale, _mm256_andnot_pd(signD, areaHi)));
    const __m256i X1 = pick(negative, X[2], X[1]), X2 = pick(negative, X[1], X[2]);
    const __m256i Y1 = pick(negative, Y[2], Y[1]), Y2 = pick(negative, Y[1], Y[2]);
    const __m256i loX = min3(X[0], X1, X2), hiX = max3(X[0], X1, X2);
    const __m256i loY = min3(Y[0], Y1, Y2), hiY = max3(Y[0], Y1, Y2);
    const __m256i xMin = _mm256_max_epi32(ceil16(loX), _mm256_set1_epi32(p.clipL));
    const __m256i xMax = _mm256_min_epi32(_mm256_srai_epi32(hiX, 4), _mm256_set1_epi32(p.clipR - 1));
    const __m256i yMin = _mm256_max_epi32(ceil16(loY), _mm256_set1_epi32(p.clipT));
    const __m256i yMax = _mm256_min_epi32(_mm256_srai_epi32(hiY, 4), _mm256_set1_epi32(p.clipB - 1));
    const __m256i small =
        _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(kSmallWidth), _mm256_sub_epi32(hiX, loX)),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(kSmallHeight), _mm256_sub_epi32(hiY, loY)));
    const __m256i none = _mm256_or_si256(_mm256_cmpgt_epi32(xMin, xMax), _mm256_cmpgt_epi32(yMin, yMax));
    keep &= ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(none)));
    // Lanes to triangles: the twelve words of each front, four at a time,
    // for the first four triangles and then the last four.
    static_assert(offsetof(TriangleFront, swapped) == 40 && offsetof(TriangleFront, small) == 44 &&
                      offsetof(TriangleFront, inv) == 48,
                  "a front's words are three vectors");
    const __m256i words[3][4] = {{X[0], X1, X2, Y[0]}, {Y1, Y2, xMin, xMax}, {yMin, yMax, negative, small}};
    #pragma GCC unroll 8
    for (int half = 0; half < 2; ++half) {
        #pragma GCC unroll 8
        for (int r = 0; r < 3; ++r) {
            __m128 rows[4];
            #pragma GCC unroll 8
            for (int c = 0; c < 4; ++c)
                rows[c] = _mm_castsi128_ps(half ? _mm256_extracti128_si256(words[r][c], 1)
                                                : _mm256_castsi256_si128(words[r][c]));
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
            #pragma GCC unroll 8
            for (int k = 0; k < 4; ++k) _mm_store_ps(reinterpret_cast<float*>(&f[4 * half + k]) + 4 * r, rows[k]);
        }
    }
    #pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) f[k].inv = inv[k];
    return keep;
}

GFX_TARGET_END

}  // namespace gfx

#endif
