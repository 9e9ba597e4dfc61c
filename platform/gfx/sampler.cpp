// Texture sampling: addressing, point and bilinear filtering, mip selection.
//
// Texel centres sit at (i + 0.5) / size in texture space. The level, filter
// and address routines are chosen per draw; a span is cut into runs of
// pixels that share a level and a filter, and each run is one call.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Lookup tables from a byte to its float value, so that turning a texel channel into a float is
// one load. toFloats reads both tables; setupSampler uses u for the border colour.
struct ByteTables {
    float u[256];  // unsigned normalised
    float s[256];  // signed normalised, -128 reads as -1
    ByteTables() {
        for (int i = 0; i < 256; ++i) {
            u[i] = float(i) / 255.0f;
            // The cast to int8_t gives the byte its sign: 255 becomes -1 and reads as -1/127. Byte
            // 128 becomes -128, and -128/127 lies just below -1, so the max brings it back to -1,
            // the same value that byte 129 (-127) has.
            int v = int(int8_t(uint8_t(i)));
            s[i] = std::max(-1.0f, float(v) / 127.0f);
        }
    }
};
const ByteTables kBytes;

// The states are 32-bit words; this one takes the word as the bits of a float. memcpy does that
// without breaking the aliasing rules a pointer cast would.
inline float floatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Texel index along one axis, -1 meaning the border colour.
inline int32_t toIndex(float t) {
    // At 2^24 a float stops holding every whole number, so coordinates beyond it have no exact
    // texel anyway. The bound also keeps the conversion to int32_t in range, which infinities and
    // huge values would overflow.
    if (!(t > -16777216.0f)) t = -16777216.0f;  // also catches NaN
    if (t > 16777216.0f) t = 16777216.0f;
    return fastFloor(t);
}

// The remainder in C++ takes the sign of i, so negatives need one more step: with size 4, -1 % 4
// is -1 and becomes 3, while -8 % 4 is 0 and stays. size must be above zero.
inline int32_t wrapIndex(int32_t i, int32_t size) {
    int32_t m = i % size;
    return m < 0 ? m + size : m;
}

// One period is the texture followed by its reflection, 2 * size texels long. With size 4, index 4
// gives 8 - 1 - 4 = 3 and index -1 wraps to 7 and gives 0, so the edge texel appears twice in a
// row at each fold.
inline int32_t mirrorIndex(int32_t i, int32_t size) {
    int32_t m = wrapIndex(i, 2 * size);
    return m >= size ? 2 * size - 1 - m : m;
}

// Maps any texel index to one inside the texture. Border mode alone can return -1, and the
// sampling runs rely on that: they test the sign of x | y to find a border texel on either axis.
template <uint32_t Mode>
inline int32_t addressIndex(int32_t i, int32_t size) {
    if constexpr (Mode == TADDRESS_WRAP) {
        return wrapIndex(i, size);
    } else if constexpr (Mode == TADDRESS_MIRROR) {
        return mirrorIndex(i, size);
    } else if constexpr (Mode == TADDRESS_CLAMP) {
        return std::clamp(i, 0, size - 1);
    } else if constexpr (Mode == TADDRESS_BORDER) {
        return (i < 0 || i >= size) ? -1 : i;
    } else {  // mirror once: mirrored about zero, then clamped
        // -1 becomes 0 and -3 becomes 2, so the reflection again repeats the edge texel. Past size
        // - 1 on either side the last texel is held.
        if (i < 0) i = -i - 1;
        return std::min(i, size - 1);
    }
}

// floor(t * size) for a run, four at a time where SSE2 is there.
inline void scaledFloor(const float* t, int k0, int k1, float size, int32_t* out) {
    // k counts from the start of the span, not of the run, so t and out are indexed alike and a
    // run may begin at any pixel. That is why the vector loop uses unaligned loads and stores.
    int k = k0;
#if defined(__SSE2__)
    const __m128 vs = _mm_set1_ps(size);
    const __m128 lo = _mm_set1_ps(-16777216.0f), hi = _mm_set1_ps(16777216.0f);
    const __m128i one = _mm_set1_epi32(1);
    for (; k + 4 <= k1; k += 4) {
        // maxps returns its second operand when either is NaN: the bound.
        __m128 x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(t + k), vs), lo), hi);
        __m128i i = _mm_cvttps_epi32(x);
        // cvttps cuts toward zero, so a negative fraction lands one too high. -0.25 becomes 0, the
        // compare finds -0.25 < 0, and its all-ones mask cut down to 1 is subtracted, giving -1.
        // Whole numbers compare equal and stay.
        i = _mm_sub_epi32(i, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), i);
    }
#endif
    // Takes the last few pixels, or the whole run without SSE2. toIndex applies the same bounds
    // and the same floor, so a pixel's texel does not depend on which loop handled it.
    for (; k < k1; ++k) out[k] = toIndex(t[k] * size);
}

// Works in two passes over out: first the plain floor of t * size, then the addressing in place.
// Mode is a template argument so that the second loop carries no switch per pixel.
template <uint32_t Mode>
void addressPointT(const float* t, int k0, int k1, int32_t size, int32_t* out) {
    scaledFloor(t, k0, k1, float(size), out);
    // For a power of two the remainder is a mask, and two's complement makes it right for
    // negatives too: with size 8, -1 & 7 is 7. Other sizes take the loop below with its division.
    if (Mode == TADDRESS_WRAP && (size & (size - 1)) == 0) {
        for (int k = k0; k < k1; ++k) out[k] &= size - 1;
        return;
    }
    for (int k = k0; k < k1; ++k) out[k] = addressIndex<Mode>(out[k], size);
}

// Finds the two neighbouring texels on one axis and the weight of the second. Taking half off
// moves from texel edges to texel centres: with t = 0.5 and size 4, x is 1.5, so texels 1 and 2
// are mixed half and half.
template <uint32_t Mode>
void addressLinearT(const float* t, int k0, int k1, int32_t size, int32_t* i0, int32_t* i1,
                    float* frac) {
    float fs = float(size);
    for (int k = k0; k < k1; ++k) {
        float x = t[k] * fs - 0.5f;
        if (!(x > -16777216.0f)) x = -16777216.0f;
        if (x > 16777216.0f) x = 16777216.0f;
        int32_t i = fastFloor(x);
        // The weight comes from the index before addressing. Taken after wrapping or clamping, the
        // difference would no longer be a fraction.
        frac[k] = x - float(i);
        // Both neighbours are addressed on their own, because they can part at an edge: with i = 3
        // and size 4, wrapping gives 3 and 0, clamping gives 3 and 3, and border gives 3 and -1.
        i0[k] = addressIndex<Mode>(i, size);
        i1[k] = addressIndex<Mode>(i + 1, size);
    }
}

using AddressPointFn = void (*)(const float*, int, int, int32_t, int32_t*);
using AddressLinearFn = void (*)(const float*, int, int, int32_t, int32_t*, int32_t*, float*);
using AnyRun = void (*)(const StageSampler&, const SurfaceView&, SpanData&, const float*, const float*,
                        float* const[4], int, int);

// Chosen once for a run and axis, so the switch stays out of the pixel loops. Wrapping is the
// default, which agrees with setupSampler turning unknown modes into wrapping.
AddressPointFn addressPointFn(uint32_t mode) {
    switch (mode) {
    case TADDRESS_MIRROR: return addressPointT<TADDRESS_MIRROR>;
    case TADDRESS_CLAMP: return addressPointT<TADDRESS_CLAMP>;
    case TADDRESS_BORDER: return addressPointT<TADDRESS_BORDER>;
    case TADDRESS_MIRRORONCE: return addressPointT<TADDRESS_MIRRORONCE>;
    default: return addressPointT<TADDRESS_WRAP>;
    }
}

AddressLinearFn addressLinearFn(uint32_t mode) {
    switch (mode) {
    case TADDRESS_MIRROR: return addressLinearT<TADDRESS_MIRROR>;
    case TADDRESS_CLAMP: return addressLinearT<TADDRESS_CLAMP>;
    case TADDRESS_BORDER: return addressLinearT<TADDRESS_BORDER>;
    case TADDRESS_MIRRORONCE: return addressLinearT<TADDRESS_MIRRORONCE>;
    default: return addressLinearT<TADDRESS_WRAP>;
    }
}

// Writes one packed texel to position k of the four channel rows. For bump formats the red and
// green bytes are signed and go through the s table; blue and alpha are unsigned in both cases.
template <Format F>
inline void toFloats(uint32_t c, float* const out[4], int k) {
    if constexpr (formatIsBump(F)) {
        out[CH_R][k] = kBytes.s[(c >> 16) & 255];
        out[CH_G][k] = kBytes.s[(c >> 8) & 255];
    } else {
        out[CH_R][k] = kBytes.u[(c >> 16) & 255];
        out[CH_G][k] = kBytes.u[(c >> 8) & 255];
    }
    out[CH_B][k] = kBytes.u[c & 255];
    out[CH_A][k] = kBytes.u[c >> 24];
}

// Packed ARGB texels into the four channel rows.
void unpackARGB(const uint32_t* packed, float* const out[4], int k0, int k1) {
    // Multiplying by the reciprocal replaces four divisions a pixel. The bytes pass through
    // int32_t because SSE2 converts signed integers to float directly but has no such instruction
    // for unsigned ones; values up to 255 lose nothing by it.
    constexpr float inv = 1.0f / 255.0f;
    // The __restrict pointers promise that the four rows do not overlap, which lets the loop be
    // vectorised. A caller must not pass the same row for two channels.
    float* __restrict r = out[CH_R];
    float* __restrict g = out[CH_G];
    float* __restrict b = out[CH_B];
    float* __restrict a = out[CH_A];
    for (int k = k0; k < k1; ++k) {
        uint32_t c = packed[k];
        r[k] = float(int32_t((c >> 16) & 255)) * inv;
        g[k] = float(int32_t((c >> 8) & 255)) * inv;
        b[k] = float(int32_t(c & 255)) * inv;
        a[k] = float(int32_t(c >> 24)) * inv;
    }
}

// The bilinear footprint of a run of 32-bit texels: the top-left texel
// (before addressing) and the 8-bit weights, as the general linear run
// computes them (x = t * size - 0.5, held to +-2^24, NaN to the low bound).
// A loop of four at a time where SSE2 is there. The rows it fills: the
// texel columns and lines, and the weights across and down.
struct Footprint {
    const int32_t *ix, *iy, *wx, *wy;
};
Footprint linearFootprint(const SurfaceView& lv, SpanData& s, const float* u, const float* v, int k0, int k1) {
    const float fw = float(int32_t(lv.width)), fh = float(int32_t(lv.height));
    // The span's index rows are borrowed here with another meaning than in addressLinearT: iu1 and
    // iv1 receive the 8-bit weights, not the second texel's indices. The callers find the second
    // texel themselves by adding one.
    int32_t* __restrict ix = s.iu0;
    int32_t* __restrict iy = s.iv0;
    int32_t* __restrict wx = s.iu1;
    int32_t* __restrict wy = s.iv1;
    int k = k0;
#if defined(__SSE2__)
    {
        const __m128 vw = _mm_set1_ps(fw), vh = _mm_set1_ps(fh), half = _mm_set1_ps(0.5f);
        const __m128 lo = _mm_set1_ps(-16777216.0f), hi = _mm_set1_ps(16777216.0f);
        // Scaling by 256 and cutting off the rest turns a fraction into an 8-bit weight: 0.75
        // becomes 192.
        const __m128 w256 = _mm_set1_ps(256.0f);
        const __m128i one = _mm_set1_epi32(1);
        for (; k + 4 <= k1; k += 4) {
            __m128 x = _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u + k), vw), half), lo), hi);
            __m128 y = _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v + k), vh), half), lo), hi);
            __m128i tx = _mm_cvttps_epi32(x), ty = _mm_cvttps_epi32(y);
            // Truncation rounds negatives up: step back where it did.
            tx = _mm_sub_epi32(tx, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(tx))), one));
            ty = _mm_sub_epi32(ty, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(y, _mm_cvtepi32_ps(ty))), one));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ix + k), tx);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(iy + k), ty);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wx + k),
                             _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(tx)), w256)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wy + k),
                             _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(ty)), w256)));
        }
    }
#endif
    // The remaining pixels follow the same steps one at a time, so that a texel and its weights
    // come out the same wherever the run starts.
    for (; k < k1; ++k) {
        float x = clampCoord(u[k] * fw - 0.5f);
        float y = clampCoord(v[k] * fh - 0.5f);
        int32_t fx = fastFloor(x), fy = fastFloor(y);
        ix[k] = fx;
        iy[k] = fy;
        wx[k] = int32_t((x - float(fx)) * 256.0f);
        wy[k] = int32_t((y - float(fy)) * 256.0f);
    }
    return Footprint{ix, iy, wx, wy};
}

// The common case of 32-bit texels with wrapping on both axes, in integer
// arithmetic. Coordinates first (a loop the compiler vectorises), then the
// texel fetches and blends, then the conversion to channel rows.
template <bool Opaque>
void linearRunARGBWrap(const StageSampler&, const SurfaceView& lv, SpanData& s, const float* u,
                       const float* v, float* const out[4], int k0, int k1) {
    const int32_t w = int32_t(lv.width), h = int32_t(lv.height);
    const auto [ix, iy, wx, wy] = linearFootprint(lv, s, u, v, k0, k1);
    // packed is indexed by span position like the rows, so it has room for a whole span although
    // just k0 to k1 is filled. unpackARGB reads the same range and no more.
    uint32_t packed[kSpan];
    // Both sizes must be powers of two, since one loop handles both axes. Otherwise the second
    // loop wraps by division.
    const bool pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    const uint8_t* bits = lv.bits;
    const size_t pitch = size_t(lv.pitch);
    // With Opaque the alpha byte of the stored texels has no meaning, so it is forced to 255. It
    // can be set on the blended result because no border texel with an alpha of its own is mixed
    // in here.
    const uint32_t opaque = Opaque ? 0xff000000u : 0u;
    if (pow2) {
        const int32_t mw = w - 1, mh = h - 1;
        for (int j = k0; j < k1; ++j) {
            // The second column is masked separately from the first: with width 8 and ix = -1, x0
            // is 7 and x1 is 0.
            const int32_t x0 = ix[j] & mw, x1 = (ix[j] + 1) & mw;
            const uint8_t* r0 = bits + size_t(iy[j] & mh) * pitch;
            const uint8_t* r1 = bits + size_t((iy[j] + 1) & mh) * pitch;
#if defined(__SSE2__)
            // The eight-byte load takes texels x0 and x0 + 1, so it fits unless the pair straddles
            // the seam. There x1 is 0, and in a texture one texel wide both are 0; these pixels
            // fall to the four single loads.
            if (x1 == x0 + 1) {  // both texels of a row side by side: one load each
                packed[j] = opaque | bilerpPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + 4 * x0)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + 4 * x0)),
                                                 uint32_t(wx[j]), uint32_t(wy[j]));
                continue;
            }
#endif
            packed[j] = opaque | bilerpARGB(load32(r0 + 4 * x0), load32(r0 + 4 * x1), load32(r1 + 4 * x0),
                                            load32(r1 + 4 * x1), uint32_t(wx[j]), uint32_t(wy[j]));
        }
    } else {
        for (int j = k0; j < k1; ++j) {
            const int32_t x0 = wrapIndex(ix[j], w), x1 = wrapIndex(ix[j] + 1, w);
            const uint8_t* r0 = bits + size_t(wrapIndex(iy[j], h)) * pitch;
            const uint8_t* r1 = bits + size_t(wrapIndex(iy[j] + 1, h)) * pitch;
            packed[j] = opaque | bilerpARGB(load32(r0 + 4 * x0), load32(r0 + 4 * x1), load32(r1 + 4 * x0),
                                            load32(r1 + 4 * x1), uint32_t(wx[j]), uint32_t(wy[j]));
        }
    }
    unpackARGB(packed, out, k0, k1);
}

// 32-bit texels with clamped or bordered axes (or one of them wrapped), in
// integer arithmetic: the general linear run's texels and weights, without
// its per-texel calls. Where both texels of a row lie side by side inside
// the texture they come in one load.
template <bool Opaque, uint32_t ModeU, uint32_t ModeV>
void linearRunARGBAddressed(const StageSampler& ss, const SurfaceView& lv, SpanData& s, const float* u,
                            const float* v, float* const out[4], int k0, int k1) {
    const int32_t w = int32_t(lv.width), h = int32_t(lv.height);
    const auto [ix, iy, wx, wy] = linearFootprint(lv, s, u, v, k0, k1);
    const uint8_t* bits = lv.bits;
    const size_t pitch = size_t(lv.pitch);
    // As the general fetch reads them: an X8R8G8B8 texel opaque, the border as it is.
    const uint32_t opaque = Opaque ? 0xff000000u : 0u;
    // The border colour goes into the blend with its own alpha even when the texels are made
    // opaque. So opaque is put on the texels before blending here, not on the result as in
    // linearRunARGBWrap.
    const uint32_t border = ss.borderARGB;
    uint32_t packed[kSpan];
    for (int j = k0; j < k1; ++j) {
        // Both neighbours are addressed on each axis, so with border mode one of them may be -1
        // while the other is a real texel.
        const int32_t x0 = addressIndex<ModeU>(ix[j], w), x1 = addressIndex<ModeU>(ix[j] + 1, w);
        const int32_t y0 = addressIndex<ModeV>(iy[j], h), y1 = addressIndex<ModeV>(iy[j] + 1, h);
        const uint8_t* r0 = bits + size_t(y0) * pitch;
        const uint8_t* r1 = bits + size_t(y1) * pitch;
#if defined(__SSE2__)
        // Neighbouring columns are not enough: at the left border x0 = -1 and x1 = 0 also differ
        // by one, and the load would begin outside the row. y0 | y1 is negative as soon as one of
        // the two lines is border.
        if (x1 == x0 + 1 && x0 >= 0 && (y0 | y1) >= 0) {
            const __m128i o = _mm_set1_epi32(int(opaque));
            packed[j] = bilerpPairs(
                _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + 4 * size_t(x0))), o),
                _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + 4 * size_t(x0))), o),
                uint32_t(wx[j]), uint32_t(wy[j]));
            continue;
        }
#endif
        // A texel is border when either of its coordinates is -1, and the sign bit of x | y shows
        // both cases in one test. The row is read just when neither is.
        auto texel = [&](int32_t x, const uint8_t* row, int32_t y) {
            return (x | y) < 0 ? border : (load32(row + 4 * size_t(x)) | opaque);
        };
        packed[j] = bilerpARGB(texel(x0, r0, y0), texel(x1, r0, y0), texel(x0, r1, y1), texel(x1, r1, y1),
                               uint32_t(wx[j]), uint32_t(wy[j]));
    }
    unpackARGB(packed, out, k0, k1);
}

// Picks the integer run for a pair of address modes, or nullptr where there is none: mirrored
// modes, and border on one axis alone. chooseRuns then keeps the general linear run it has already
// set.
template <bool Opaque>
AnyRun addressedLinearARGB(uint32_t u, uint32_t v) {
    auto clampOr = [](uint32_t m) { return m == TADDRESS_CLAMP || m == TADDRESS_WRAP; };
    if (u == TADDRESS_BORDER && v == TADDRESS_BORDER)
        return linearRunARGBAddressed<Opaque, TADDRESS_BORDER, TADDRESS_BORDER>;
    if (!clampOr(u) || !clampOr(v)) return nullptr;
    if (u == TADDRESS_CLAMP && v == TADDRESS_CLAMP) return linearRunARGBAddressed<Opaque, TADDRESS_CLAMP, TADDRESS_CLAMP>;
    if (u == TADDRESS_CLAMP) return linearRunARGBAddressed<Opaque, TADDRESS_CLAMP, TADDRESS_WRAP>;
    if (v == TADDRESS_CLAMP) return linearRunARGBAddressed<Opaque, TADDRESS_WRAP, TADDRESS_CLAMP>;
    return nullptr;  // both wrapped: linearRunARGBWrap
}

// Point sampling of 32-bit texels, any addressing.
template <bool Opaque>
void pointRunARGB(const StageSampler& ss, const SurfaceView& lv, SpanData& s, const float* u,
                  const float* v, float* const out[4], int k0, int k1) {
    // The index rows of the span are scratch space that each run overwrites between k0 and k1, so
    // nothing in them may be expected to outlast the call.
    addressPointFn(ss.addressU)(u, k0, k1, int32_t(lv.width), s.iu0);
    addressPointFn(ss.addressV)(v, k0, k1, int32_t(lv.height), s.iv0);
    uint32_t packed[kSpan];
    for (int k = k0; k < k1; ++k) {
        int32_t x = s.iu0[k], y = s.iv0[k];
        uint32_t c = (x | y) < 0 ? ss.borderARGB
                                 : load32(lv.bits + size_t(y) * size_t(lv.pitch) + 4 * size_t(x));
        // Alpha is forced for real texels alone; a border pixel keeps the alpha of the border
        // colour in the opaque format too.
        packed[k] = Opaque && (x | y) >= 0 ? (c | 0xff000000u) : c;
    }
    unpackARGB(packed, out, k0, k1);
}

// Reads texels of one level. Compressed levels keep the last decoded blocks
// (four, so that the 2x2 neighbourhood of a bilinear tap rarely misses).
template <Format F, bool Compressed = formatIsCompressedConst(F)>
struct Fetcher {
    const uint8_t* bits;
    size_t pitch;
    explicit Fetcher(const SurfaceView& lv) : bits(lv.bits), pitch(size_t(lv.pitch)) {}
    // Takes coordinates that have already been addressed. A border index of -1 must be caught by
    // the caller, since as unsigned it would point far outside the level.
    uint32_t get(uint32_t x, uint32_t y) { return texelARGB<F>(bits + y * pitch, x); }
};

template <Format F>
struct Fetcher<F, true> {
    static constexpr size_t kBlockBytes = F == FMT_DXT1 ? 8 : 16;
    const uint8_t* bits;
    size_t pitch;
    // One decoded 4x4 block and the address it came from. texels holds nothing until block is set,
    // and the null start value matches no real block because levels without bits are refused in
    // setupSampler.
    struct Slot {
        const uint8_t* block = nullptr;
        uint32_t texels[16];
    } slots[4];
    explicit Fetcher(const SurfaceView& lv) : bits(lv.bits), pitch(size_t(lv.pitch)) {}
    uint32_t get(uint32_t x, uint32_t y) {
        uint32_t bx = x >> 2, by = y >> 2;
        // For compressed levels the pitch spans one row of blocks, that is four lines of texels,
        // so it is multiplied by the block row by and not by y.
        const uint8_t* block = bits + by * pitch + bx * kBlockBytes;
        // The low bits of the block position pick the slot, so the four blocks around a shared
        // corner go to four different slots. A tap across texels 3 and 4 reads blocks 0 and 1,
        // from slots 0 and 1, without one pushing out the other.
        Slot& sl = slots[(bx & 1) | ((by & 1) << 1)];
        // The address alone identifies a block. That holds while the texture's memory does not
        // change, and each run starts with a new fetcher and empty slots.
        if (sl.block != block) {
            decodeDXTBlock(F, block, sl.texels);
            sl.block = block;
        }
        return sl.texels[(y & 3) * 4 + (x & 3)];
    }
};

template <Format F>
void pointRun(const StageSampler& ss, const SurfaceView& lv, SpanData& s, const float* u,
              const float* v, float* const out[4], int k0, int k1) {
    addressPointFn(ss.addressU)(u, k0, k1, int32_t(lv.width), s.iu0);
    addressPointFn(ss.addressV)(v, k0, k1, int32_t(lv.height), s.iv0);
    Fetcher<F> fetch(lv);
    // Bump texels are converted one by one, because unpackARGB reads all four bytes as unsigned
    // and would lose the sign of red and green.
    if constexpr (formatIsBump(F)) {
        for (int k = k0; k < k1; ++k) {
            int32_t x = s.iu0[k], y = s.iv0[k];
            if ((x | y) < 0) {
                for (int c = 0; c < 4; ++c) out[c][k] = ss.border[c];
                continue;
            }
            toFloats<F>(fetch.get(uint32_t(x), uint32_t(y)), out, k);
        }
    } else {
        uint32_t packed[kSpan];
        for (int k = k0; k < k1; ++k) {
            int32_t x = s.iu0[k], y = s.iv0[k];
            packed[k] = (x | y) < 0 ? ss.borderARGB : fetch.get(uint32_t(x), uint32_t(y));
        }
        unpackARGB(packed, out, k0, k1);
    }
}

template <Format F>
void linearRun(const StageSampler& ss, const SurfaceView& lv, SpanData& s, const float* u,
               const float* v, float* const out[4], int k0, int k1) {
    addressLinearFn(ss.addressU)(u, k0, k1, int32_t(lv.width), s.iu0, s.iu1, s.fu);
    addressLinearFn(ss.addressV)(v, k0, k1, int32_t(lv.height), s.iv0, s.iv1, s.fv);
    Fetcher<F> fetch(lv);
    auto texel = [&](int32_t x, int32_t y) {
        return (x | y) < 0 ? ss.borderARGB : fetch.get(uint32_t(x), uint32_t(y));
    };
    // A blend of packed bytes treats them as unsigned. Halfway between 0xFF and 0x01 it would find
    // 0x80, which reads as -1, although the signed values are -1/127 and 1/127 and their middle is
    // 0.
    if constexpr (formatIsBump(F)) {
        // Signed channels: filtered in floating point.
        float t00[4][1], t10[4][1], t01[4][1], t11[4][1];
        // toFloats writes to channel rows, so each texel gets four rows of length one and is
        // stored at position 0. In the names the first digit is the column and the second the
        // line.
        float* const p00[4] = {t00[0], t00[1], t00[2], t00[3]};
        float* const p10[4] = {t10[0], t10[1], t10[2], t10[3]};
        float* const p01[4] = {t01[0], t01[1], t01[2], t01[3]};
        float* const p11[4] = {t11[0], t11[1], t11[2], t11[3]};
        for (int k = k0; k < k1; ++k) {
            toFloats<F>(texel(s.iu0[k], s.iv0[k]), p00, 0);
            toFloats<F>(texel(s.iu1[k], s.iv0[k]), p10, 0);
            toFloats<F>(texel(s.iu0[k], s.iv1[k]), p01, 0);
            toFloats<F>(texel(s.iu1[k], s.iv1[k]), p11, 0);
            float fu = s.fu[k], fv = s.fv[k];
            for (int c = 0; c < 4; ++c) {
                // Across first, then down: fu mixes the two columns in both lines, and fv mixes
                // the two results. With fu = 0.25 a quarter of the right texel goes in.
                float top = t00[c][0] + (t10[c][0] - t00[c][0]) * fu;
                float bottom = t01[c][0] + (t11[c][0] - t01[c][0]) * fu;
                out[c][k] = top + (bottom - top) * fv;
            }
        }
    } else {
        uint32_t packed[kSpan];
        // The weights are cut to 8 bits exactly as linearFootprint cuts them, so the general run
        // and the special 32-bit runs blend with the same numbers.
        for (int k = k0; k < k1; ++k) {
            packed[k] = bilerpARGB(texel(s.iu0[k], s.iv0[k]), texel(s.iu1[k], s.iv0[k]),
                                   texel(s.iu0[k], s.iv1[k]), texel(s.iu1[k], s.iv1[k]),
                                   uint32_t(s.fu[k] * 256.0f), uint32_t(s.fv[k] * 256.0f));
        }
        unpackARGB(packed, out, k0, k1);
    }
}

// Slot 0 is point sampling and slot 1 linear. filterKind returns these same numbers, and
// sampleStage uses them as the index.
template <Format F>
void setRuns(StageSampler& ss) {
    ss.run[0] = pointRun<F>;
    ss.run[1] = linearRun<F>;
}

// Sets the general runs for the format first and then replaces them where a quicker one exists, so
// the order matters. An unlisted format leaves the runs unset, which setupSampler reads as not
// sampleable. The address modes in ss must be final by now.
void chooseRuns(Format f, StageSampler& ss) {
    switch (f) {
#define GFX_CASE(F) case F: setRuns<F>(ss); break;
    GFX_CASE(FMT_R8G8B8) GFX_CASE(FMT_A8R8G8B8) GFX_CASE(FMT_X8R8G8B8) GFX_CASE(FMT_R5G6B5)
    GFX_CASE(FMT_X1R5G5B5) GFX_CASE(FMT_A1R5G5B5) GFX_CASE(FMT_A4R4G4B4) GFX_CASE(FMT_X4R4G4B4)
    GFX_CASE(FMT_R3G3B2) GFX_CASE(FMT_A8R3G3B2) GFX_CASE(FMT_A8) GFX_CASE(FMT_L8)
    GFX_CASE(FMT_A8L8) GFX_CASE(FMT_A4L4) GFX_CASE(FMT_DXT1) GFX_CASE(FMT_DXT2)
    GFX_CASE(FMT_DXT3) GFX_CASE(FMT_DXT4) GFX_CASE(FMT_DXT5) GFX_CASE(FMT_V8U8)
    GFX_CASE(FMT_L6V5U5) GFX_CASE(FMT_X8L8V8U8)
#undef GFX_CASE
    default: break;
    }
    if (f == FMT_A8R8G8B8) ss.run[0] = pointRunARGB<false>;
    if (f == FMT_X8R8G8B8) ss.run[0] = pointRunARGB<true>;
    if (ss.addressU == TADDRESS_WRAP && ss.addressV == TADDRESS_WRAP) {
        if (f == FMT_A8R8G8B8) ss.run[1] = linearRunARGBWrap<false>;
        if (f == FMT_X8R8G8B8) ss.run[1] = linearRunARGBWrap<true>;
    } else if (f == FMT_A8R8G8B8 || f == FMT_X8R8G8B8) {
        if (AnyRun r = f == FMT_A8R8G8B8 ? addressedLinearARGB<false>(ss.addressU, ss.addressV)
                                         : addressedLinearARGB<true>(ss.addressU, ss.addressV))
            ss.run[1] = r;
    }
}

// Anything other than none or point, anisotropic filters included, is sampled as linear.
uint32_t filterKind(uint32_t f) { return f == TEXF_NONE || f == TEXF_POINT ? 0u : 1u; }

}  // namespace

// Turns the states of one stage into what sampleStage needs. A texture that cannot be sampled
// leaves ss.tex null, and that is the one sign sampleStage looks at.
void setupSampler(const PipelineState& st, int stage, StageSampler& ss) {
    ss = StageSampler();
    const TextureView& t = st.textures[stage];
    if (t.levelCount == 0 || !formatIsSupportedTexture(t.levels[0].format) || !t.levels[0].bits ||
        t.levels[0].width == 0 || t.levels[0].height == 0)
        return;
    const uint32_t* ts = st.stageStates[stage];
    ss.tex = &t;
    ss.addressU = ts[TSS_ADDRESSU];
    ss.addressV = ts[TSS_ADDRESSV];
    if (ss.addressU < TADDRESS_WRAP || ss.addressU > TADDRESS_MIRRORONCE) ss.addressU = TADDRESS_WRAP;
    if (ss.addressV < TADDRESS_WRAP || ss.addressV > TADDRESS_MIRRORONCE) ss.addressV = TADDRESS_WRAP;
    ss.magFilter = filterKind(ts[TSS_MAGFILTER]);
    ss.minFilter = filterKind(ts[TSS_MINFILTER]);
    // 0 stays on the base level, 1 takes the nearest level, 2 mixes two levels. sampleStage
    // branches on these numbers.
    ss.mipFilter = ts[TSS_MIPFILTER] == TEXF_NONE ? 0u : ts[TSS_MIPFILTER] == TEXF_POINT ? 1u : 2u;
    ss.lodBias = floatFromBits(ts[TSS_MIPMAPLODBIAS]);
    // A bias that is infinite or not a number would spoil the level of every pixel, so it counts
    // as none.
    if (!std::isfinite(ss.lodBias)) ss.lodBias = 0.0f;
    // Only the leading levels that are really there and fit their format.
    uint32_t levels = 0;
    // Stops at the first unusable level, so the accepted ones have no gap: if level 2 of five has
    // no bits, two levels remain. All must share the format of level 0, because the runs are
    // chosen once for the whole texture.
    for (uint32_t l = 0; l < std::min(t.levelCount, kMaxMipLevels); ++l) {
        const SurfaceView& lv = t.levels[l];
        if (!lv.bits || lv.width == 0 || lv.height == 0 || lv.format != t.levels[0].format ||
            lv.pitch < int32_t(formatRowBytes(lv.format, lv.width)))
            break;
        levels = l + 1;
    }
    if (levels == 0) {
        ss.tex = nullptr;
        return;
    }
    ss.levelCount = levels;
    // Held to the last level present: a setting of 5 with three levels gives 2.
    ss.baseLevel = std::min(ts[TSS_MAXMIPLEVEL], levels - 1);
    // With one level left there is nothing to choose between, and dropping the mip filter can
    // spare the per-pixel work below.
    if (levels - ss.baseLevel <= 1) ss.mipFilter = 0;
    // The level of detail decides two things, the filter and the mip level. When both filters
    // agree and there is no mip filter, neither depends on it and the whole span becomes one run.
    ss.needLod = ss.magFilter != ss.minFilter || ss.mipFilter != 0;
    ss.signedUV = formatIsBump(t.levels[0].format);
    uint32_t b = ts[TSS_BORDERCOLOR];
    // Kept in both forms: packed for the integer blends, and as floats for the bump point run,
    // which writes channel rows directly.
    ss.borderARGB = b;
    ss.border[CH_R] = kBytes.u[(b >> 16) & 255];
    ss.border[CH_G] = kBytes.u[(b >> 8) & 255];
    ss.border[CH_B] = kBytes.u[b & 255];
    ss.border[CH_A] = kBytes.u[b >> 24];
    chooseRuns(t.levels[0].format, ss);
    if (!ss.run[0]) ss.tex = nullptr;
}

void sampleStage(const DrawProgram& p, SpanData& s, int stage) {
    const StageSampler& ss = p.samplers[stage];
    float* const out[4] = {s.texel[stage][0], s.texel[stage][1], s.texel[stage][2],
                           s.texel[stage][3]};
    const int n = s.n;
    if (!ss.tex) {
        // A stage without a usable texture reads as opaque white, so multiplying by it changes
        // nothing.
        for (int c = 0; c < 4; ++c) std::fill_n(out[c], n, 1.0f);
        return;
    }
    const TextureView& t = *ss.tex;
    const float* u = s.coord[stage][0];
    const float* v = s.coord[stage][1];
    if (!ss.needLod) {
        ss.run[ss.magFilter](ss, t.levels[ss.baseLevel], s, u, v, out, 0, n);
        return;
    }
    // Per pixel: the level, the filter and, for linear mip filtering, the
    // weight of the next smaller level.
    const int32_t last = int32_t(ss.levelCount) - 1;
    const int32_t base = int32_t(ss.baseLevel);
    int32_t level[kSpan], filt[kSpan];
    float frac[kSpan];
    bool anyFrac = false;
    for (int k = 0; k < n; ++k) {
        float lod = s.lod[stage][k] + ss.lodBias;
        if (!(lod > 0.0f)) {  // magnified, or NaN
            level[k] = base;
            filt[k] = int32_t(ss.magFilter);
            frac[k] = 0.0f;
            continue;
        }
        filt[k] = int32_t(ss.minFilter);
        // Keeps an infinite level of detail from overflowing the conversion to int32_t below.
        lod = std::min(lod, 64.0f);
        // Mode 1 rounds to the nearest level: 1.4 gives 1 and 1.5 gives 2, then held between base
        // and last. Modes 0 and 1 use a single level, so their frac is zero.
        if (ss.mipFilter == 0) {
            level[k] = base;
            frac[k] = 0.0f;
        } else if (ss.mipFilter == 1) {
            // The level the footprint asks for, never larger than the base.
            level[k] = std::clamp(int32_t(std::floor(lod + 0.5f)), base, last);
            frac[k] = 0.0f;
        } else {
            // The whole part names the larger level and the rest is the share of the next: 2.25
            // takes level 2 with a quarter of level 3.
            float fl = std::floor(lod);
            int32_t l = int32_t(fl);
            // Below the base there is no mixing: with base 2 and a level of detail of 1.6 the
            // pixel reads level 2 alone. At the last level there is no smaller one to mix in, so
            // frac above zero guarantees that level + 1 exists.
            if (l < base) {
                level[k] = base;
                frac[k] = 0.0f;
            } else if (l >= last) {
                level[k] = last;
                frac[k] = 0.0f;
            } else {
                level[k] = l;
                frac[k] = lod - fl;
                anyFrac |= frac[k] > 0.0f;
            }
        }
    }
    // Neighbouring pixels with the same level and filter go out in one call. The cuts fall exactly
    // where one of the two changes, so the runs cover the span without overlap.
    for (int k0 = 0; k0 < n;) {
        int k1 = k0 + 1;
        while (k1 < n && level[k1] == level[k0] && filt[k1] == filt[k0]) ++k1;
        ss.run[filt[k0]](ss, t.levels[level[k0]], s, u, v, out, k0, k1);
        k0 = k1;
    }
    if (!anyFrac) return;
    // The second level goes to a scratch row, since out already holds the first and both are
    // needed for the mix.
    float* const next[4] = {s.scratch[0][0], s.scratch[0][1], s.scratch[0][2], s.scratch[0][3]};
    // Visits again just the pixels that have a share of the next level. The runs are cut anew
    // because a zero frac in the middle of a first-pass run ends one here.
    for (int k0 = 0; k0 < n;) {
        if (frac[k0] <= 0.0f) {
            ++k0;
            continue;
        }
        int k1 = k0 + 1;
        while (k1 < n && frac[k1] > 0.0f && level[k1] == level[k0] && filt[k1] == filt[k0]) ++k1;
        ss.run[filt[k0]](ss, t.levels[level[k0] + 1], s, u, v, next, k0, k1);
        for (int c = 0; c < 4; ++c)
            for (int k = k0; k < k1; ++k) out[c][k] += (next[c][k] - out[c][k]) * frac[k];
        k0 = k1;
    }
}

}  // namespace gfx
