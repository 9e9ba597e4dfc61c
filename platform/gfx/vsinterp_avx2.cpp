// Vertex programs eight vertices wide, compiled for AVX2: the inputs, the
// records and relative constant reads are gathered, or turned across the
// lanes four floats at a time where they lie side by side.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/gfx/simd_target.h"
#include "platform/gfx/vsinterp_internal.h"

#include <immintrin.h>

GFX_TARGET_BEGIN("avx2")

namespace gfx {
namespace vsi {
namespace {

struct Avx2Lanes : LaneTypes<8> {
    static constexpr bool kCallForms = false;
    static F gather(const float* base, I at) { return F(_mm256_i32gather_ps(base, __m256i(at), 4)); }
    static F gatherIf(const float* base, I at, I mask)
    {
        return F(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, __m256i(at), __m256(mask), 4));
    }
    static bool allEqual(I k, int x)
    {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(__m256i(k), _mm256_set1_epi32(x))) == -1;
    }
    static F sqrt(F x) { return F(_mm256_sqrt_ps(__m256(x))); }
    static F floor(F x) { return F(_mm256_floor_ps(__m256(x))); }
    static bool anyLane(I m) { return _mm256_movemask_ps(__m256(m)) != 0; }
    // Four floats of each of eight vertices (vertex j at first + j *
    // strideFloats; lanes from n on repeat vertex n - 1) as four rows of
    // lanes: one load per vertex and a 4x4 transpose in each half.
    static void rowsFour(const float* first, size_t strideFloats, uint32_t n, F* out)
    {
        // (A whole group, the common case, needs no clamping of its rows.)
        if (n >= 8) rowsFourOf(first, strideFloats, 8, out);
        else rowsFourOf(first, strideFloats, n, out);
    }
    __attribute__((always_inline)) static void rowsFourOf(const float* first, size_t strideFloats, uint32_t n, F* out)
    {
        auto row = [&](uint32_t j) { return _mm_loadu_ps(first + size_t(j < n ? j : n - 1) * strideFloats); };
        auto pair = [&](uint32_t k) { return _mm256_insertf128_ps(_mm256_castps128_ps256(row(k)), row(k + 4), 1); };
        const __m256 a = pair(0), b = pair(1), c = pair(2), d = pair(3);
        const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d), t2 = _mm256_unpackhi_ps(a, b),
                     t3 = _mm256_unpackhi_ps(c, d);
        out[0] = F(_mm256_shuffle_ps(t0, t1, 0x44));
        out[1] = F(_mm256_shuffle_ps(t0, t1, 0xEE));
        out[2] = F(_mm256_shuffle_ps(t2, t3, 0x44));
        out[3] = F(_mm256_shuffle_ps(t2, t3, 0xEE));
    }
    // Rows 0-3 (eight floats each) as four floats of each of eight records
    // outStride floats apart: a 4x4 transpose in each half.
    static void storeFour(const float (*rows)[8], float* out, size_t outStride)
    {
        const __m256 a = _mm256_load_ps(rows[0]), b = _mm256_load_ps(rows[1]), c = _mm256_load_ps(rows[2]),
                     d = _mm256_load_ps(rows[3]);
        const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d), t2 = _mm256_unpackhi_ps(a, b),
                     t3 = _mm256_unpackhi_ps(c, d);
        const __m256 q[4] = {_mm256_shuffle_ps(t0, t1, 0x44), _mm256_shuffle_ps(t0, t1, 0xEE),
                             _mm256_shuffle_ps(t2, t3, 0x44), _mm256_shuffle_ps(t2, t3, 0xEE)};
        // Half k of q[j] holds vertex 4k + j. (Unrolled: as a loop the
        // compiler kept q in memory and read it back per vertex pair.)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            _mm_storeu_ps(out + j * outStride, _mm256_castps256_ps128(q[j]));
            _mm_storeu_ps(out + (j + 4) * outStride, _mm256_extractf128_ps(q[j], 1));
        }
    }
};

#include "platform/gfx/vsinterp_lanes.h"

}  // namespace

void runLanes8Avx2(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                   size_t strideFloats)
{
    runLanesT<Avx2Lanes>(p, count, in, c, out, strideFloats);
}

uint32_t mapLanes8Avx2(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                       uint32_t count, float* out, size_t outStride)
{
    return mapLanesT<Avx2Lanes>(m, p, plan, src, count, out, outStride);
}

}  // namespace vsi
}  // namespace gfx

GFX_TARGET_END
