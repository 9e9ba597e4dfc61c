// The lean vertex path eight vertices at a time, compiled for AVX2 alone;
// LeanVertexPath::prepare picks it only where the processor has it.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/gfx/device_internal.h"
#include "platform/gfx/simd_target.h"

#if defined(__SSE2__)

#include <immintrin.h>

// Supplies the eight-lane vector operations that the shared loop in vertex_lean_lanes.h is
// instantiated with, and one entry point that LeanVertexPath::mapRun calls when lanes is 8.
// Strided vertices are gathered into one vector per component, and finished components are
// transposed back into one row per vertex. Most shuffles work within 128-bit halves, so vertex k
// is paired with vertex k + 4 throughout. The loop is included inside the unnamed namespace, which
// gives this file its own copy, built for this target.
GFX_TARGET_BEGIN("avx2")

namespace gfx {
namespace {

inline float floatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline int wordAt(const uint8_t* p)
{
    int w;
    std::memcpy(&w, p, 4);
    return w;
}

// Four floats of vertex k in the low half and of vertex k + 4 in the high.
inline __m256 rowPair(const uint8_t* lo, const uint8_t* hi)
{
    // The cast leaves the upper half undefined; the insert then fills it.
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(lo))),
                                _mm_loadu_ps(reinterpret_cast<const float*>(hi)), 1);
}

// The 4x4 transpose within each half.
inline void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d)
{
    // In each half t0 is a0 b0 a1 b1 and t1 is c0 d0 c1 d1. Selector 0x44 joins their low pairs
    // into a0 b0 c0 d0, and 0xEE the high pairs into a1 b1 c1 d1.
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d), t2 = _mm256_unpackhi_ps(a, b),
                 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t1, 0x44);
    b = _mm256_shuffle_ps(t0, t1, 0xEE);
    c = _mm256_shuffle_ps(t2, t3, 0x44);
    d = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// The eight-lane vector for vertex_lean_lanes.h.
struct V8 {
    using F = __m256;
    using I = __m256i;
    static constexpr int N = 8;
    using M = F;  // lanes of all ones or zeros
    static M both(M a, M b) { return and_(a, b); }
    static F splat(float f) { return _mm256_set1_ps(f); }
    static F zero() { return _mm256_setzero_ps(); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    // The ordered predicates are false when either side is NaN, which saturate and finite rely on.
    static F lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static F gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    // An unordered predicate: a NaN lane counts as true, matching the four-lane form.
    static F nle(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NLE_UQ); }
    static F neq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static F and_(F a, F b) { return _mm256_and_ps(a, b); }
    static F or_(F a, F b) { return _mm256_or_ps(a, b); }
    static F andnot(F a, F b) { return _mm256_andnot_ps(a, b); }
    // The intrinsic takes its second operand where the mask's sign bit is set, hence b before a.
    static F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    // v > 0 ? (v < 1 ? v : 1) : 0, NaN to 0.
    static F saturate(F v) { return and_(gt(v, zero()), select(lt(v, splat(1.0f)), v, splat(1.0f))); }
    static F finite(F v)
    {
        return lt(_mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))), splat(INFINITY));
    }
    static int mask(F v) { return _mm256_movemask_ps(v); }
    // Needs 32-byte alignment, as does store.
    static F load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, F v) { _mm256_store_ps(p, v); }
    static F fieldLanes(const uint8_t* const* v, int o)
    {
        return _mm256_setr_ps(floatAt(v[0] + o), floatAt(v[1] + o), floatAt(v[2] + o), floatAt(v[3] + o),
                              floatAt(v[4] + o), floatAt(v[5] + o), floatAt(v[6] + o), floatAt(v[7] + o));
    }
    static I words(const uint8_t* const* v, int o)
    {
        return _mm256_setr_epi32(wordAt(v[0] + o), wordAt(v[1] + o), wordAt(v[2] + o), wordAt(v[3] + o),
                                 wordAt(v[4] + o), wordAt(v[5] + o), wordAt(v[6] + o), wordAt(v[7] + o));
    }
    static F byteLanes(I words, int shift)
    {
        // Shifts the wanted byte down and masks off the rest; 0 to 255 convert to float exactly.
        return _mm256_cvtepi32_ps(
            _mm256_and_si256(_mm256_srl_epi32(words, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF)));
    }
    static void row4(const uint8_t* const* v, int o, F* out)
    {
        // With vertices k and k + 4 sharing a register, the transpose leaves out[0] holding the
        // first component of vertices 0 to 7 in order, with no shuffle across the halves.
        F a = rowPair(v[0] + o, v[4] + o), b = rowPair(v[1] + o, v[5] + o), c = rowPair(v[2] + o, v[6] + o),
          d = rowPair(v[3] + o, v[7] + o);
        transposeHalves(a, b, c, d);
        out[0] = a, out[1] = b, out[2] = c, out[3] = d;
    }
    static void storeRows(F a, F b, F c, F d, float* out, size_t outStride)
    {
        transposeHalves(a, b, c, d);
        const F rows[4] = {a, b, c, d};
        // After the transpose, rows[k] holds vertex k in its low half and vertex k + 4 in its high
        // half.
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_ps(out + k * outStride, _mm256_castps256_ps128(rows[k]));
            _mm_storeu_ps(out + (k + 4) * outStride, _mm256_extractf128_ps(rows[k], 1));
        }
    }
    // Eight floats of each vertex at once (x, y, z, rhw and a colour).
    static void storeRows8(F a, F b, F c, F d, F e, F f, F g, F h, float* out, size_t outStride)
    {
        transposeHalves(a, b, c, d);
        transposeHalves(e, f, g, h);
        const F lo[4] = {a, b, c, d}, hi[4] = {e, f, g, h};
        for (int k = 0; k < 4; ++k) {
            // 0x20 joins the two low halves, which is all eight floats of vertex k; 0x31 joins the
            // high halves for vertex k + 4.
            _mm256_storeu_ps(out + k * outStride, _mm256_permute2f128_ps(lo[k], hi[k], 0x20));
            _mm256_storeu_ps(out + (k + 4) * outStride, _mm256_permute2f128_ps(lo[k], hi[k], 0x31));
        }
    }
};

#include "platform/gfx/vertex_lean_lanes.h"

}  // namespace

// Kept outside the unnamed namespace so that mapRun can link to it. It does not test the processor
// itself.
uint32_t leanMapEight(const LeanVertexPath& path, const uint8_t* vertex, size_t stride, uint32_t count, float* out,
                      size_t outStride)
{
    return mapRunLanes<V8>(path, vertex, stride, count, out, outStride);
}

}  // namespace gfx

// Pairs with GFX_TARGET_BEGIN; code that must run on lesser processors belongs outside the two.
GFX_TARGET_END

#endif
