// Vertex programs sixteen vertices wide, compiled for AVX-512: the inputs,
// the records and relative constant reads are gathered.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/gfx/simd_target.h"
#include "platform/gfx/vsinterp_internal.h"

#include <immintrin.h>

// (GCC 12's AVX-512 headers start some intrinsics from an undefined
// register on purpose, which its own flow analysis reports; clang has no
// such warning.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

GFX_TARGET_BEGIN("avx2,avx512f,avx512dq,avx512vl")

namespace gfx {
namespace vsi {
namespace {

struct Avx512Lanes : LaneTypes<16> {
    static constexpr bool kCallForms = false;
    static F gather(const float* base, I at)
    {
        return F(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), __mmask16(0xFFFF), __m512i(at), base, 4));
    }
    static F gatherIf(const float* base, I at, I mask)
    {
        const __mmask16 m = _mm512_test_epi32_mask(__m512i(mask), __m512i(mask));
        return F(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, __m512i(at), base, 4));
    }
    static bool allEqual(I k, int x)
    {
        return _mm512_cmpeq_epi32_mask(__m512i(k), _mm512_set1_epi32(x)) == 0xFFFF;
    }
    static F sqrt(F x) { return F(_mm512_maskz_sqrt_ps(__mmask16(0xFFFF), __m512(x))); }
    static F floor(F x) { return F(_mm512_roundscale_ps(__m512(x), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)); }
    static bool anyLane(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) != 0; }
    // Four floats of each of sixteen vertices (vertex j at first + j *
    // strideFloats; lanes from n on repeat vertex n - 1) as four rows of
    // lanes: one load per vertex and a 4x4 transpose in each quarter.
    static void rowsFour(const float* first, size_t strideFloats, uint32_t n, F* out)
    {
        // (A whole group, the common case, needs no clamping of its rows.)
        if (n >= 16) rowsFourOf(first, strideFloats, 16, out);
        else rowsFourOf(first, strideFloats, n, out);
    }
    __attribute__((always_inline)) static void rowsFourOf(const float* first, size_t strideFloats, uint32_t n, F* out)
    {
        auto row = [&](uint32_t j) { return _mm_loadu_ps(first + size_t(j < n ? j : n - 1) * strideFloats); };
        auto quad = [&](uint32_t k) {
            const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(row(k)), row(k + 4), 1);
            const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(row(k + 8)), row(k + 12), 1);
            return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
        };
        const __m512 a = quad(0), b = quad(1), c = quad(2), d = quad(3);
        const __m512 t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpacklo_ps(c, d), t2 = _mm512_unpackhi_ps(a, b),
                     t3 = _mm512_unpackhi_ps(c, d);
        out[0] = F(_mm512_shuffle_ps(t0, t1, 0x44));
        out[1] = F(_mm512_shuffle_ps(t0, t1, 0xEE));
        out[2] = F(_mm512_shuffle_ps(t2, t3, 0x44));
        out[3] = F(_mm512_shuffle_ps(t2, t3, 0xEE));
    }
    // Rows 0-3 (sixteen floats each) as four floats of each of sixteen
    // records outStride floats apart: a 4x4 transpose in each quarter.
    static void storeFour(const float (*rows)[16], float* out, size_t outStride)
    {
        const __m512 a = _mm512_load_ps(rows[0]), b = _mm512_load_ps(rows[1]), c = _mm512_load_ps(rows[2]),
                     d = _mm512_load_ps(rows[3]);
        const __m512 t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpacklo_ps(c, d), t2 = _mm512_unpackhi_ps(a, b),
                     t3 = _mm512_unpackhi_ps(c, d);
        const __m512 q[4] = {_mm512_shuffle_ps(t0, t1, 0x44), _mm512_shuffle_ps(t0, t1, 0xEE),
                             _mm512_shuffle_ps(t2, t3, 0x44), _mm512_shuffle_ps(t2, t3, 0xEE)};
        // Quarter k of q[j] holds vertex 4k + j.
        for (int j = 0; j < 4; ++j) {
            _mm_storeu_ps(out + j * outStride, _mm512_castps512_ps128(q[j]));
            _mm_storeu_ps(out + (j + 4) * outStride, _mm512_extractf32x4_ps(q[j], 1));
            _mm_storeu_ps(out + (j + 8) * outStride, _mm512_extractf32x4_ps(q[j], 2));
            _mm_storeu_ps(out + (j + 12) * outStride, _mm512_extractf32x4_ps(q[j], 3));
        }
    }
};

#include "platform/gfx/vsinterp_lanes.h"

}  // namespace

void runLanes16Avx512(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                      size_t strideFloats)
{
    runLanesT<Avx512Lanes>(p, count, in, c, out, strideFloats);
}

uint32_t mapLanes16Avx512(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                          uint32_t count, float* out, size_t outStride)
{
    return mapLanesT<Avx512Lanes>(m, p, plan, src, count, out, outStride);
}

}  // namespace vsi
}  // namespace gfx

GFX_TARGET_END
