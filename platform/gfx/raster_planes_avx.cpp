// Set-up's planes four at a time in double lanes of 256 bits, for processors
// with AVX, and eight at a time in lanes of 512 bits where the processor has
// them: the same operations per plane, in the same order, as the
// two-at-a-time and one-at-a-time forms in raster_internal.h, so the planes
// are the same to the bit. A triangle of the actors' programs has eight
// planes (z, q, the diffuse colour and one coordinate pair): one step of
// eight, or two of four, instead of four of two.
#include "platform/gfx/raster_planes.h"

#include <immintrin.h>

#include "platform/gfx/raster_internal.h"

#include "platform/gfx/simd_target.h"

namespace gfx {

namespace {
bool haveAvx() {
    __builtin_cpu_init();  // (run before the program's constructors are known to have run)
    return __builtin_cpu_supports("avx");
}
}  // namespace

const bool kPlanesFourAtOnce = haveAvx();
const bool kPlanesEightAtOnce = haveAvx() && __builtin_cpu_supports("avx512f");

GFX_TARGET_BEGIN("avx")

namespace {

template <bool Scaled>
__attribute__((always_inline)) inline void planesFourT(const float* v0, const float* v1, const float* v2, int count, double x10, double y10, double x20,
                 double y20, double inv, Plane* pl) {
    const __m256d vx10 = _mm256_set1_pd(x10), vy10 = _mm256_set1_pd(y10), vx20 = _mm256_set1_pd(x20),
                  vy20 = _mm256_set1_pd(y20), vinv = _mm256_set1_pd(inv);
    const __m128 w0 = _mm_set1_ps(v0[1]), w1 = _mm_set1_ps(v1[1]), w2 = _mm_set1_ps(v2[1]);
    // Lanes of the attributes (from the third value on) taken times rhw:
    // in the first four, the last two.
    const __m128 firstScaled = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        auto fourFloats = [&](const float* f, __m128 w) {
            const __m128 raw = _mm_loadu_ps(f);
            if (!Scaled) return raw;
            const __m128 scaled = _mm_mul_ps(raw, w);
            return k == 0 ? _mm_blendv_ps(raw, scaled, firstScaled) : scaled;
        };
        const __m128 cs = fourFloats(v0 + k, w0);
        const __m256d a0 = _mm256_cvtps_pd(cs), a1 = _mm256_cvtps_pd(fourFloats(v1 + k, w1)),
                      a2 = _mm256_cvtps_pd(fourFloats(v2 + k, w2));
        const __m256d d10 = _mm256_sub_pd(a1, a0), d20 = _mm256_sub_pd(a2, a0);
        const __m128 dx =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d10, vy20), _mm256_mul_pd(d20, vy10)), vinv));
        const __m128 dy =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d20, vx10), _mm256_mul_pd(d10, vx20)), vinv));
        // c, dx and dy of four planes into twelve floats in plane order:
        // c0 dx0 dy0 c1 | dx1 dy1 c2 dx2 | dy2 c3 dx3 dy3.
        const __m128 cx01 = _mm_unpacklo_ps(cs, dx), cx23 = _mm_unpackhi_ps(cs, dx);
        const __m128 yc01 = _mm_unpacklo_ps(dy, cs), yc23 = _mm_unpackhi_ps(dy, cs);
        const __m128 xy01 = _mm_unpacklo_ps(dx, dy), xy23 = _mm_unpackhi_ps(dx, dy);
        float* o = reinterpret_cast<float*>(pl + k);
        _mm_storeu_ps(o, _mm_shuffle_ps(cx01, yc01, _MM_SHUFFLE(3, 0, 1, 0)));
        _mm_storeu_ps(o + 4, _mm_shuffle_ps(xy01, cx23, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(o + 8, _mm_shuffle_ps(yc23, xy23, _MM_SHUFFLE(3, 2, 3, 0)));
    }
    for (; k < count; ++k) {
        const bool scale = Scaled && k >= 2;
        const float c0 = scale ? v0[k] * v0[1] : v0[k], c1 = scale ? v1[k] * v1[1] : v1[k],
                    c2 = scale ? v2[k] * v2[1] : v2[k];
        const double d10 = double(c1) - c0, d20 = double(c2) - c0;
        pl[k].c = c0;
        pl[k].dx = float((d10 * y20 - d20 * y10) * inv);
        pl[k].dy = float((d20 * x10 - d10 * x20) * inv);
    }
}

}  // namespace

void planesFour(bool scaled, const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                double x20, double y20, double inv, Plane* pl) {
    if (scaled) planesFourT<true>(v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
    else planesFourT<false>(v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
}

// The edges as finishTriangle makes them: edge e runs from vertex e to the
// next, and all three are worked out at once, one to a lane. Then the
// planes, whose usual eight (the actors' programs) take the two steps of
// four without a loop between.
void Rasteriser::Impl::finishPlain(const DrawProgram& p, const float* a, const float* b, const float* c,
                                   const TriangleFront& f, Prim& pr, Arena<Plane>& out) {
    static_assert(offsetof(Prim, b) == offsetof(Prim, a) + 12 && offsetof(Prim, c) >= offsetof(Prim, b) + 16,
                  "a's fourth lane lands on b, b's on the padding before c");
    static_assert(offsetof(TriangleFront, Y) == 12 && offsetof(TriangleFront, xMin) == 24, "X, then Y");
    static_assert(kSubPixel == 16, "the shifts below multiply by 16");
    const float *v0 = a, *v1 = f.swapped ? c : b, *v2 = f.swapped ? b : c;
    takeFront(f, pr);
    const __m128i zero = _mm_setzero_si128();
    const __m128i X = _mm_load_si128(reinterpret_cast<const __m128i*>(f.X));   // X0 X1 X2 (Y0)
    const __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.Y));  // Y0 Y1 Y2 (xMin)
    const __m128i dX = _mm_sub_epi32(_mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
    const __m128i dY = _mm_sub_epi32(_mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pr.a), _mm_slli_epi32(_mm_sub_epi32(zero, dY), 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pr.b), _mm_slli_epi32(dX, 4));
    // Pixel centres exactly on an edge belong to the triangle only for top
    // and left edges: one less (-1 in 64 bits) for the others.
    const __m128i topLeft = _mm_or_si128(_mm_cmpgt_epi32(zero, dY),
                                         _mm_and_si128(_mm_cmpeq_epi32(dY, zero), _mm_cmpgt_epi32(dX, zero)));
    const __m128i less = _mm_andnot_si128(topLeft, _mm_set1_epi32(-1));
    // dY * X - dX * Y in 64 bits: edges 0 and 2 in the even lanes, edge 1
    // moved there.
    auto sum = [&](__m128i dx, __m128i dy, __m128i x, __m128i y, __m128i l) {
        return _mm_add_epi64(_mm_sub_epi64(_mm_mul_epi32(dy, x), _mm_mul_epi32(dx, y)), l);
    };
    const __m128i c02 = sum(dX, dY, X, Y, _mm_shuffle_epi32(less, _MM_SHUFFLE(2, 2, 0, 0)));
    const __m128i c1 = sum(_mm_srli_epi64(dX, 32), _mm_srli_epi64(dY, 32), _mm_srli_epi64(X, 32),
                           _mm_srli_epi64(Y, 32), _mm_shuffle_epi32(less, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pr.c), _mm_unpacklo_epi64(c02, c1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&pr.c[2]), _mm_unpackhi_epi64(c02, c02));

    // Planes, from the snapped positions (exact in floats: below 2^24).
    constexpr double kSixteenth = 1.0 / kSubPixel;
    pr.ox = float(f.X[0]) * float(kSixteenth);
    pr.oy = float(f.Y[0]) * float(kSixteenth);
    const double x10 = double(f.X[1] - f.X[0]) * kSixteenth, y10 = double(f.Y[1] - f.Y[0]) * kSixteenth;
    const double x20 = double(f.X[2] - f.X[0]) * kSixteenth, y20 = double(f.Y[2] - f.Y[0]) * kSixteenth;
    const int count = p.setUpPlanes;
    pr.affine = v0[3] == v1[3] && v0[3] == v2[3];
    pr.plane = uint32_t(out.size());
    Plane* pl = out.grow(size_t(count));
    if (count == 8) {
        if (pr.affine) planesFourT<false>(v0 + 2, v1 + 2, v2 + 2, 8, x10, y10, x20, y20, f.inv, pl);
        else planesFourT<true>(v0 + 2, v1 + 2, v2 + 2, 8, x10, y10, x20, y20, f.inv, pl);
        return;
    }
    if (pr.affine) planesFourT<false>(v0 + 2, v1 + 2, v2 + 2, count, x10, y10, x20, y20, f.inv, pl);
    else planesFourT<true>(v0 + 2, v1 + 2, v2 + 2, count, x10, y10, x20, y20, f.inv, pl);
}

GFX_TARGET_END

// (GCC 12's AVX-512 headers start some intrinsics from an undefined
// register on purpose, which its own flow analysis reports.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
GFX_TARGET_BEGIN("avx512f")

namespace {

template <bool Scaled>
void planesEightT(const float* v0, const float* v1, const float* v2, int count, double x10, double y10, double x20,
                  double y20, double inv, Plane* pl) {
    const __m512d vx10 = _mm512_set1_pd(x10), vy10 = _mm512_set1_pd(y10), vx20 = _mm512_set1_pd(x20),
                  vy20 = _mm512_set1_pd(y20), vinv = _mm512_set1_pd(inv);
    const __m256 w0 = _mm256_set1_ps(v0[1]), w1 = _mm256_set1_ps(v1[1]), w2 = _mm256_set1_ps(v2[1]);
    // Of the eight floats of each plane triple's output, where each comes
    // from: c of plane p at p, dx at 8 + p (the first source), dy at 16 + p
    // (the second): c0 dx0 dy0 c1 dx1 dy1 ...
    const __m512i firstSixteen = _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
    const __m512i lastEight = _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        // Attributes (from the third value on) taken times rhw: in the first
        // eight, all but the first two.
        auto eightFloats = [&](const float* f, __m256 w) {
            const __m256 raw = _mm256_loadu_ps(f);
            if (!Scaled) return raw;
            const __m256 scaled = _mm256_mul_ps(raw, w);
            return k == 0 ? _mm256_blend_ps(scaled, raw, 0x03) : scaled;
        };
        const __m256 cs = eightFloats(v0 + k, w0);
        const __m512d a0 = _mm512_cvtps_pd(cs), a1 = _mm512_cvtps_pd(eightFloats(v1 + k, w1)),
                      a2 = _mm512_cvtps_pd(eightFloats(v2 + k, w2));
        const __m512d d10 = _mm512_sub_pd(a1, a0), d20 = _mm512_sub_pd(a2, a0);
        const __m256 dx =
            _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d10, vy20), _mm512_mul_pd(d20, vy10)), vinv));
        const __m256 dy =
            _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(d20, vx10), _mm512_mul_pd(d10, vx20)), vinv));
        const __m512 cdx = _mm512_castpd_ps(
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(cs)), _mm256_castps_pd(dx), 1));
        const __m512 dyWide = _mm512_castps256_ps512(dy);
        float* o = reinterpret_cast<float*>(pl + k);
        _mm512_storeu_ps(o, _mm512_permutex2var_ps(cdx, firstSixteen, dyWide));
        _mm256_storeu_ps(o + 16, _mm512_castps512_ps256(_mm512_permutex2var_ps(cdx, lastEight, dyWide)));
    }
    for (; k < count; ++k) {
        const bool scale = Scaled && k >= 2;
        const float c0 = scale ? v0[k] * v0[1] : v0[k], c1 = scale ? v1[k] * v1[1] : v1[k],
                    c2 = scale ? v2[k] * v2[1] : v2[k];
        const double d10 = double(c1) - c0, d20 = double(c2) - c0;
        pl[k].c = c0;
        pl[k].dx = float((d10 * y20 - d20 * y10) * inv);
        pl[k].dy = float((d20 * x10 - d10 * x20) * inv);
    }
}

}  // namespace

void planesEight(bool scaled, const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                 double x20, double y20, double inv, Plane* pl) {
    if (scaled) planesEightT<true>(v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
    else planesEightT<false>(v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
}

GFX_TARGET_END

}  // namespace gfx
