// The lean vertex path sixteen vertices at a time, compiled for AVX-512
// alone; LeanVertexPath::prepare picks it only where the processor has it.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/gfx/device_internal.h"
#include "platform/gfx/simd_target.h"

#if defined(__SSE2__)

#include <immintrin.h>

// (GCC 12's AVX-512 headers start some intrinsics from an undefined
// register on purpose, which its own flow analysis reports; clang has no
// such warning.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The compiler's AVX-512 header leaves the upper parts of widened vectors
// undefined on purpose, and GCC warns of it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

GFX_TARGET_BEGIN("avx2,avx512f,avx512dq,avx512vl")

namespace gfx {
namespace {

// memcpy lets the field sit at any byte offset in the vertex.
inline float floatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Four floats of vertices k, k + 4, k + 8 and k + 12 in the four quarters.
inline __m512 rowQuad(const uint8_t* const* v, int k, int o)
{
    // Quarter q takes vertex k + 4q: for k = 1 the register holds vertices 1, 5, 9 and 13.
    auto row = [&](int q) { return _mm_loadu_ps(reinterpret_cast<const float*>(v[k + 4 * q] + o)); };
    const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(row(0)), row(1), 1);
    const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(row(2)), row(3), 1);
    // The cast leaves the upper 256 bits undefined until this insert fills them. The insert is an
    // AVX-512DQ instruction, one reason that feature is required.
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// The 4x4 transpose within each quarter.
inline void transposeQuarters(__m512& a, __m512& b, __m512& c, __m512& d)
{
    // The unpacks pair a with b and c with d, and the shuffles join those pairs, so within each
    // quarter a ends as a0 b0 c0 d0 and d as a3 b3 c3 d3.
    const __m512 t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpacklo_ps(c, d), t2 = _mm512_unpackhi_ps(a, b),
                 t3 = _mm512_unpackhi_ps(c, d);
    a = _mm512_shuffle_ps(t0, t1, 0x44);
    b = _mm512_shuffle_ps(t0, t1, 0xEE);
    c = _mm512_shuffle_ps(t2, t3, 0x44);
    d = _mm512_shuffle_ps(t2, t3, 0xEE);
}

// The sixteen-lane vector for vertex_lean_lanes.h; comparisons give the
// processor's mask registers.
struct V16 {
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int N = 16;
    static F splat(float f) { return _mm512_set1_ps(f); }
    static F zero() { return _mm512_setzero_ps(); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F sqrt(F a) { return _mm512_sqrt_ps(a); }
    // Gives one bit per lane instead of a full-width vector, so the results can go to both, select
    // and mask but not to and_ or or_.
    static M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    // True for NaN as well, as in the narrower vectors; an ordered greater-than would treat such
    // lanes differently.
    static M nle(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLE_UQ); }
    static M neq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
    // The & promotes both masks to int, so the result is narrowed back to sixteen bits.
    static M both(M a, M b) { return M(a & b); }
    static F and_(F a, F b) { return _mm512_and_ps(a, b); }
    static F or_(F a, F b) { return _mm512_or_ps(a, b); }
    static F andnot(F a, F b) { return _mm512_andnot_ps(a, b); }
    // The blend takes its last operand where the bit is set, so a has to come last.
    static F select(M mask, F a, F b) { return _mm512_mask_blend_ps(mask, b, a); }
    // v > 0 ? (v < 1 ? v : 1) : 0, NaN to 0.
    static F saturate(F v)
    {
        const F one = splat(1.0f);
        // The inner blend caps values at 1, and the zeroing move then clears each lane that is not
        // above 0, NaN lanes among them.
        return _mm512_maskz_mov_ps(gt(v, zero()), _mm512_mask_blend_ps(lt(v, one), one, v));
    }
    // Compares the magnitude with infinity; both NaN and infinity give a cleared bit.
    static M finite(F v) { return lt(_mm512_and_ps(v, _mm512_castsi512_ps(_mm512_set1_epi32(0x7FFFFFFF))), splat(INFINITY)); }
    // The bits are already in lane order, lane 0 lowest, as movemask gives them for the narrower
    // vectors.
    static int mask(M m) { return int(m); }
    // Needs 64-byte alignment, as does store, so a buffer aligned for fewer lanes is not enough.
    static F load(const float* p) { return _mm512_load_ps(p); }
    static void store(float* p, F v) { _mm512_store_ps(p, v); }
    static F fieldLanes(const uint8_t* const* v, int o)
    {
        return _mm512_setr_ps(floatAt(v[0] + o), floatAt(v[1] + o), floatAt(v[2] + o), floatAt(v[3] + o),
                              floatAt(v[4] + o), floatAt(v[5] + o), floatAt(v[6] + o), floatAt(v[7] + o),
                              floatAt(v[8] + o), floatAt(v[9] + o), floatAt(v[10] + o), floatAt(v[11] + o),
                              floatAt(v[12] + o), floatAt(v[13] + o), floatAt(v[14] + o), floatAt(v[15] + o));
    }
    // Only the type changes; no arithmetic touches the bits, so packed colours arrive intact.
    static I words(const uint8_t* const* v, int o) { return _mm512_castps_si512(fieldLanes(v, o)); }
    static F byteLanes(I words, int shift)
    {
        return _mm512_cvtepi32_ps(
            _mm512_and_si512(_mm512_srl_epi32(words, _mm_cvtsi32_si128(shift)), _mm512_set1_epi32(0xFF)));
    }
    __attribute__((always_inline)) static void row4(const uint8_t* const* v, int o, F* out)
    {
        // Each register holds every fourth vertex, so after the transpose each component runs
        // through vertices 0 to 15 in order.
        F a = rowQuad(v, 0, o), b = rowQuad(v, 1, o), c = rowQuad(v, 2, o), d = rowQuad(v, 3, o);
        transposeQuarters(a, b, c, d);
        out[0] = a, out[1] = b, out[2] = c, out[3] = d;
    }
    __attribute__((always_inline)) static void storeRows(F a, F b, F c, F d, float* out, size_t outStride)
    {
        transposeQuarters(a, b, c, d);
        const F rows[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) {
            // Quarter q of rows[k] is vertex k + 4q, so the four stores write rows k, k + 4, k + 8
            // and k + 12.
            _mm_storeu_ps(out + k * outStride, _mm512_castps512_ps128(rows[k]));
            _mm_storeu_ps(out + (k + 4) * outStride, _mm512_extractf32x4_ps(rows[k], 1));
            _mm_storeu_ps(out + (k + 8) * outStride, _mm512_extractf32x4_ps(rows[k], 2));
            _mm_storeu_ps(out + (k + 12) * outStride, _mm512_extractf32x4_ps(rows[k], 3));
        }
    }
    __attribute__((always_inline)) static void storeRows8(F a, F b, F c, F d, F e, F f, F g, F h, float* out, size_t outStride)
    {
        transposeQuarters(a, b, c, d);
        transposeQuarters(e, f, g, h);
        const F lo[4] = {a, b, c, d}, hi[4] = {e, f, g, h};
        // Quarters q of lo and hi side by side: vertex 4q + k whole.
        const __m512i first = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
        const __m512i second = _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
        for (int k = 0; k < 4; ++k) {
            // For k = 1, p holds the eight floats of vertex 1 and then those of vertex 5, and q
            // those of vertices 9 and 13, so each half can be stored whole.
            const F p = _mm512_permutex2var_ps(lo[k], first, hi[k]), q = _mm512_permutex2var_ps(lo[k], second, hi[k]);
            _mm256_storeu_ps(out + k * outStride, _mm512_castps512_ps256(p));
            _mm256_storeu_ps(out + (k + 4) * outStride, _mm512_extractf32x8_ps(p, 1));
            _mm256_storeu_ps(out + (k + 8) * outStride, _mm512_castps512_ps256(q));
            _mm256_storeu_ps(out + (k + 12) * outStride, _mm512_extractf32x8_ps(q, 1));
        }
    }
};

#include "platform/gfx/vertex_lean_lanes.h"

}  // namespace

// The entry point mapRun uses when lanes is 16. prepare() sets that value only after haveAvx512()
// succeeds, and a call from elsewhere would need the same check.
uint32_t leanMapSixteen(const LeanVertexPath& path, const uint8_t* vertex, size_t stride, uint32_t count, float* out,
                        size_t outStride)
{
    return mapRunLanes<V16>(path, vertex, stride, count, out, outStride);
}

}  // namespace gfx

// Closes the target region after the entry point, so that the instantiated loop and its caller are
// built for the same instruction set.
GFX_TARGET_END

#endif
