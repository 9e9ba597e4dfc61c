// The per-draw pixel program: depth and stencil, specular, fog, alpha test,
// blending, the colour write mask and the store into the render target.
#include "platform/gfx/pixel.h"

#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

inline float sat(float v) { return saturate(v); }

// Render states are 32-bit words, and the fog parameters are kept in them as float bit patterns.
// Copying the bytes reinterprets the word without breaking the aliasing rules: 0x3f800000 gives
// 1.0, where a numeric conversion would give 1065353216.
float floatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The function is fixed at compile time, so the inner loops carry no switch. The operand order
// matters: a is the incoming value and b the stored depth or the alpha reference. A code outside
// the listed ones passes, the same as CMP_ALWAYS.
template <uint32_t Func, typename T>
inline bool compare(T a, T b) {
    if constexpr (Func == CMP_NEVER) return false;
    else if constexpr (Func == CMP_LESS) return a < b;
    else if constexpr (Func == CMP_EQUAL) return a == b;
    else if constexpr (Func == CMP_LESSEQUAL) return a <= b;
    else if constexpr (Func == CMP_GREATER) return a > b;
    else if constexpr (Func == CMP_NOTEQUAL) return a != b;
    else if constexpr (Func == CMP_GREATEREQUAL) return a >= b;
    else return true;
}

// The run-time twin of compare. It is called only while the stencil table is built, 256 times for
// a program, so the switch costs nothing per pixel. Unlisted codes pass here too, and the two
// functions must stay in agreement.
bool compareRuntime(uint32_t func, uint32_t a, uint32_t b) {
    switch (func) {
    case CMP_NEVER: return false;
    case CMP_LESS: return a < b;
    case CMP_EQUAL: return a == b;
    case CMP_LESSEQUAL: return a <= b;
    case CMP_GREATER: return a > b;
    case CMP_NOTEQUAL: return a != b;
    case CMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}


// ---------------------------------------------------------------- depth and stencil

template <Format D>
struct DepthTraits;
// Each specialisation describes one depth word: its size in bytes, how far the depth sits above
// the low bits, which low bits are stencil, and the largest depth value. With D24S8 the word
// 0x12345680 splits into depth 0x123456 and stencil 0x80. The primary template has no body, so
// using a format without a specialisation fails to compile.
template <> struct DepthTraits<FMT_D16> {
    static constexpr uint32_t bytes = 2, shift = 0, smask = 0;
    static constexpr double maxv = 65535.0;
};
template <> struct DepthTraits<FMT_D16_LOCKABLE> : DepthTraits<FMT_D16> {};
template <> struct DepthTraits<FMT_D15S1> {
    static constexpr uint32_t bytes = 2, shift = 1, smask = 1;
    static constexpr double maxv = 32767.0;
};
template <> struct DepthTraits<FMT_D32> {
    static constexpr uint32_t bytes = 4, shift = 0, smask = 0;
    static constexpr double maxv = 4294967295.0;
};
template <> struct DepthTraits<FMT_D24S8> {
    static constexpr uint32_t bytes = 4, shift = 8, smask = 0xff;
    static constexpr double maxv = 16777215.0;
};
template <> struct DepthTraits<FMT_D24X8> {
    static constexpr uint32_t bytes = 4, shift = 8, smask = 0;
    static constexpr double maxv = 16777215.0;
};
// The depth starts at bit 8 although only four stencil bits exist. Bits 4 to 7 are outside smask,
// so a depth or stencil write stores them as zero.
template <> struct DepthTraits<FMT_D24X4S4> {
    static constexpr uint32_t bytes = 4, shift = 8, smask = 0xf;
    static constexpr double maxv = 16777215.0;
};

template <Format D>
inline uint32_t loadDS(const uint8_t* row, int x) {
    if constexpr (DepthTraits<D>::bytes == 2) return load16(row + 2 * x);
    else return load32(row + 4 * x);
}
template <Format D>
inline void storeDS(uint8_t* row, int x, uint32_t v) {
    if constexpr (DepthTraits<D>::bytes == 2) store16(row + 2 * x, uint16_t(v));
    else store32(row + 4 * x, v);
}

template <Format D>
inline uint32_t quantise(float z) {
    using T = DepthTraits<D>;
    // Derives the bit count from the largest value, testing the widest first. The comparisons are
    // strict, so 16777215 fails the first test and passes the second, giving 24; likewise 65535
    // gives 16 and 32767 falls through to 15.
    return quantiseDepthBits(z, T::maxv > 16777215.0 ? 32 : T::maxv > 65535.0 ? 24 : T::maxv > 32767.0 ? 16 : 15);
}

// Tests the span's depth. Without stencil and without a late write it also
// writes the depth (Write) and drops failing pixels; otherwise it only
// records the result for the late step.
template <Format D, uint32_t Func, bool Test, bool Write, bool Late>
void earlyDepth(const DrawProgram& p, SpanData& s) {
    using T = DepthTraits<D>;
    uint8_t* row = p.st.depthStencil.bits + size_t(s.y) * p.st.depthStencil.pitch;
    const int n = s.n;
    int k = 0;
#if defined(__SSE2__)
    // 24-bit depth in 32-bit words: four pixels at a time. Depth values stay
    // below 2^24, so signed comparisons order them correctly.
    if constexpr (T::bytes == 4 && T::shift == 8) {
        const __m128 scale = _mm_set1_ps(16777215.0f), half = _mm_set1_ps(0.5f);
        const __m128 zero = _mm_setzero_ps(), oneF = _mm_set1_ps(1.0f);
        const __m128i maxv = _mm_set1_epi32(16777215), smask = _mm_set1_epi32(int(T::smask));
        uint8_t* base = row + 4 * size_t(s.x);
        for (; k + 4 <= n; k += 4) {
            // The operand order also settles NaN: _mm_max_ps returns its second operand when
            // either is NaN, so such a depth becomes 0 and cannot reach the integer conversion.
            __m128 zf = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(s.z + k), zero), oneF);
            __m128i z = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zf, scale), half));
            // A depth of 1.0 makes 16777215.5, which a float cannot hold and which rounds to
            // 16777216. Without this clamp the shift left by 8 would push that single bit out of
            // the word and store the farthest depth as 0.
            __m128i over = _mm_cmpgt_epi32(z, maxv);
            z = _mm_or_si128(_mm_and_si128(over, maxv), _mm_andnot_si128(over, z));
            __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * k));
            __m128i pass = Test ? compare4<Func>(z, _mm_srli_epi32(raw, 8)) : _mm_set1_epi32(-1);
            // Both the new depth and the untouched old word, stencil bits included, are kept per
            // pixel. lateDepthStencil works from these rows and does not read the depth surface
            // again.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.depthNew + k), z);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.depthOld + k), raw);
            bytesFromMask(pass, s.zpass + k);
            // With a late step the live flags stay as they were, even for pixels that fail the
            // depth test. Those pixels must still reach lateDepthStencil, because the stencil
            // operation for a depth failure has to be applied to them.
            if constexpr (!Late) {
                __m128i live = _mm_and_si128(maskFromBytes(s.live + k), pass);
                bytesFromMask(live, s.live + k);
                if constexpr (Write) {
                    __m128i nw = _mm_or_si128(_mm_slli_epi32(z, 8), _mm_and_si128(raw, smask));
                    // All four words are stored at once, so lanes that are not live must get their
                    // old word back. In the live lanes only the depth changes and the stencil bits
                    // are carried over.
                    nw = _mm_or_si128(_mm_and_si128(live, nw), _mm_andnot_si128(live, raw));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + 4 * k), nw);
                }
            }
        }
    }
#endif
    for (int j = k; j < n; ++j) s.depthNew[j] = quantise<D>(s.z[j]);
    // Handles the pixels left over from the groups of four, or the whole span when the vector path
    // does not apply. It continues from the same k and must give the same results as the vector
    // code, or seams would appear at the ends of spans.
    for (; k < n; ++k) {
        uint32_t raw = loadDS<D>(row, s.x + k);
        uint32_t old = raw >> T::shift;
        uint32_t z = s.depthNew[k];
        bool pass = !Test || compare<Func>(z, old);
        s.depthOld[k] = raw;
        s.zpass[k] = pass;
        if constexpr (!Late) {
            bool live = s.live[k] && pass;
            s.live[k] = live;
            if constexpr (Write) {
                // The stencil bits of the old word are put back under the new depth. With D15S1,
                // depth 100 over a word whose stencil bit is 1 stores 100 * 2 + 1 = 201.
                if (live) storeDS<D>(row, s.x + k, (z << T::shift) | (raw & T::smask));
            }
        }
    }
}

// After the alpha test: stencil test and operations, then the depth write.
template <Format D>
void lateDepthStencil(const DrawProgram& p, SpanData& s) {
    using T = DepthTraits<D>;
    // Relies on earlyDepth having run on the same span first, since depthOld, depthNew and zpass
    // come from there.
    uint8_t* row = p.st.depthStencil.bits + size_t(s.y) * p.st.depthStencil.pitch;
    const int n = s.n;
    const bool write = p.depthWrite;
    for (int k = 0; k < n; ++k) {
        // Pixels already dropped, for example by the alpha test, change neither stencil nor depth;
        // not even the stencil fail operation applies to them.
        if (!s.live[k]) continue;
        uint32_t raw = s.depthOld[k];
        uint32_t st = raw & T::smask;
        bool spass = !p.stencilEnabled || p.stencilPass[st];
        bool zpass = s.zpass[k];
        // The index matches the order of the ops array in buildDrawProgram: 0 for stencil failure,
        // 1 for depth failure, 2 for both passed. A stencil failure takes precedence, so the depth
        // result does not matter then.
        uint32_t outcome = !spass ? 0u : (!zpass ? 1u : 2u);
        uint32_t newSt = p.stencilEnabled ? p.stencilResult[outcome][st] : st;
        // The new depth goes in only when both tests pass and depth writing is on; otherwise the
        // old depth is rebuilt from the raw word, so that a stencil change alone can still be
        // stored.
        uint32_t depth = (spass && zpass && write) ? s.depthNew[k] : (raw >> T::shift);
        uint32_t v = (depth << T::shift) | (newSt & T::smask);
        if (v != raw) storeDS<D>(row, s.x + k, v);
        // The colour store looks only at the live flags, so both test results have to be folded
        // into them here.
        s.live[k] = spass && zpass;
    }
}

// In the late case Write is fixed to false, because the late step does the writing and earlyDepth
// ignores the flag there. This also saves a needless set of instantiations.
template <Format D, uint32_t Func, bool Test>
SpanFn earlyFor(bool write, bool late) {
    if (late) return earlyDepth<D, Func, Test, false, true>;
    return write ? earlyDepth<D, Func, Test, true, false> : earlyDepth<D, Func, Test, false, false>;
}

template <Format D>
SpanFn earlyForFunc(uint32_t func, bool test, bool write, bool late) {
    // With the test off, the function code has no effect and each pixel is recorded as passing.
    // That is what stencil without depth testing needs: the depth failure operation is then never
    // chosen.
    if (!test) return earlyFor<D, CMP_ALWAYS, false>(write, late);
    switch (func) {
    case CMP_NEVER: return earlyFor<D, CMP_NEVER, true>(write, late);
    case CMP_LESS: return earlyFor<D, CMP_LESS, true>(write, late);
    case CMP_EQUAL: return earlyFor<D, CMP_EQUAL, true>(write, late);
    case CMP_LESSEQUAL: return earlyFor<D, CMP_LESSEQUAL, true>(write, late);
    case CMP_GREATER: return earlyFor<D, CMP_GREATER, true>(write, late);
    case CMP_NOTEQUAL: return earlyFor<D, CMP_NOTEQUAL, true>(write, late);
    case CMP_GREATEREQUAL: return earlyFor<D, CMP_GREATEREQUAL, true>(write, late);
    default: return earlyFor<D, CMP_ALWAYS, true>(write, late);
    }
}

// Turns the run-time format, function and flags into one earlyDepth instantiation, plus the late
// step when it is needed. depthWrite and lateDepth must be final before the call, as they are read
// from the program here. An unlisted format leaves both pointers as the caller set them, which is
// null.
void chooseDepth(DrawProgram& p, bool test, uint32_t func) {
    Format f = p.st.depthStencil.format;
    bool write = p.depthWrite, late = p.lateDepth;
    switch (f) {
#define GFX_CASE(F)                                                  \
    case F:                                                          \
        p.earlyDepth = earlyForFunc<F>(func, test, write, late);     \
        p.lateDepthStencil = late ? lateDepthStencil<F> : nullptr;   \
        break;
    GFX_CASE(FMT_D16) GFX_CASE(FMT_D16_LOCKABLE) GFX_CASE(FMT_D15S1) GFX_CASE(FMT_D32)
    GFX_CASE(FMT_D24S8) GFX_CASE(FMT_D24X8) GFX_CASE(FMT_D24X4S4)
#undef GFX_CASE
    default: break;
    }
}

// v must already lie within maxv. The saturating forms stop at the ends, while the plain ones wrap
// through the mask: with maxv 255, INCR takes 255 to 0 and DECR takes 0 to 255. An unlisted
// operation keeps the value.
uint32_t stencilOp(uint32_t op, uint32_t v, uint32_t ref, uint32_t maxv) {
    switch (op) {
    case STENCILOP_ZERO: return 0;
    case STENCILOP_REPLACE: return ref & maxv;
    case STENCILOP_INCRSAT: return v >= maxv ? maxv : v + 1;
    case STENCILOP_DECRSAT: return v == 0 ? 0 : v - 1;
    case STENCILOP_INVERT: return ~v & maxv;
    case STENCILOP_INCR: return (v + 1) & maxv;
    case STENCILOP_DECR: return (v - 1) & maxv;
    default: return v;
    }
}

// ---------------------------------------------------------------- colour steps

void specularAdd(const DrawProgram&, SpanData& s) {
    const int n = s.n;
    // Only red, green and blue receive the specular colour. Alpha is left alone, so the alpha test
    // and the blend factors still see the combiner's alpha.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < n; ++k) s.current[c][k] = sat(s.current[c][k] + s.specular[c][k]);
}

// f is the share of the pixel's own colour that remains: 1 is unfogged and 0 is pure fog colour.
// FOG_NONE means the factor was interpolated from the vertices; the other modes compute it from w
// or z. Linear fog from 10 to 20 at distance 12.5 gives (20 - 12.5) / 10 = 0.75.
template <uint32_t Mode, bool UseW>
void fogSpan(const DrawProgram& p, SpanData& s) {
    const int n = s.n;
    float f[kSpan];
    for (int k = 0; k < n; ++k) {
        if constexpr (Mode == FOG_NONE) {
            f[k] = sat(s.fog[k]);
        } else {
            float d = UseW ? s.w[k] : s.z[k];
            if constexpr (Mode == FOG_LINEAR) {
                float range = p.fogEnd - p.fogStart;
                // When start and end coincide the division is impossible, so the fog becomes a
                // hard step: clear in front of fogEnd and full from there on.
                f[k] = range != 0.0f ? sat((p.fogEnd - d) / range) : (d < p.fogEnd ? 1.0f : 0.0f);
            } else if constexpr (Mode == FOG_EXP) {
                f[k] = sat(std::exp(-p.fogDensity * d));
            } else {
                float x = p.fogDensity * d;
                f[k] = sat(std::exp(-x * x));
            }
        }
    }
    // Three channels only, so fog cannot change what the alpha test or source alpha blending does
    // afterwards.
    for (int c = 0; c < 3; ++c) {
        float fc = p.fogColour[c];
        for (int k = 0; k < n; ++k) s.current[c][k] = f[k] * s.current[c][k] + (1.0f - f[k]) * fc;
    }
}

SpanFn fogFn(uint32_t mode, bool useW) {
    switch (mode) {
    case FOG_LINEAR: return useW ? fogSpan<FOG_LINEAR, true> : fogSpan<FOG_LINEAR, false>;
    case FOG_EXP: return useW ? fogSpan<FOG_EXP, true> : fogSpan<FOG_EXP, false>;
    case FOG_EXP2: return useW ? fogSpan<FOG_EXP2, true> : fogSpan<FOG_EXP2, false>;
    // Vertex fog reads neither z nor w, so a single instantiation serves both values of useW.
    default: return fogSpan<FOG_NONE, false>;
    }
}

template <uint32_t Func>
void alphaTestSpan(const DrawProgram& p, SpanData& s) {
    const int n = s.n;
    const uint32_t ref = p.alphaRef;
    for (int k = 0; k < n; ++k) {
        // Alpha is rounded to a byte first, so the comparison with the reference is between
        // integers and CMP_EQUAL is usable. An alpha of 0.5 becomes 127.5 + 0.5 = 128 and equals a
        // reference of 128.
        uint32_t a = uint32_t(sat(s.current[3][k]) * 255.0f + 0.5f);
        // The test can only clear a live flag. Pixels dropped by an earlier step stay dropped.
        s.live[k] = s.live[k] && compare<Func>(a, ref);
    }
}

SpanFn alphaTestFn(uint32_t func) {
    switch (func) {
    case CMP_NEVER: return alphaTestSpan<CMP_NEVER>;
    case CMP_LESS: return alphaTestSpan<CMP_LESS>;
    case CMP_EQUAL: return alphaTestSpan<CMP_EQUAL>;
    case CMP_LESSEQUAL: return alphaTestSpan<CMP_LESSEQUAL>;
    case CMP_GREATER: return alphaTestSpan<CMP_GREATER>;
    case CMP_NOTEQUAL: return alphaTestSpan<CMP_NOTEQUAL>;
    case CMP_GREATEREQUAL: return alphaTestSpan<CMP_GREATEREQUAL>;
    // A test that lets everything pass is returned as null. buildDrawProgram also uses the pointer
    // to decide on late depth, so alpha testing with CMP_ALWAYS keeps the cheaper early depth
    // write.
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- blending

constexpr float kInv255 = 1.0f / 255.0f;

// Rounds to the nearest byte by adding a half and truncating. Saturating first keeps the result in
// 0 to 255, so the packed channels cannot run into each other: 1.0 gives 255.5 and then 255.
inline uint32_t toByte(float v) { return uint32_t(sat(v) * 255.0f + 0.5f); }

template <Format F>
void loadDestSpan(const DrawProgram& p, SpanData& s) {
    const SurfaceView& t = p.st.renderTarget;
    const uint8_t* row = t.bits + size_t(s.y) * t.pitch;
    const int n = s.n;
    int k = 0;
#if defined(__SSE2__)
    if constexpr (F == FMT_A8R8G8B8 || F == FMT_X8R8G8B8) {
        const __m128 inv = _mm_set1_ps(kInv255);
        const __m128i ff = _mm_set1_epi32(255);
        // X8R8G8B8 has no alpha of its own, so its top byte is forced to 255 and destination alpha
        // reads as 1.0. For A8R8G8B8 the fill is zero and changes nothing.
        const __m128i alphaFill = _mm_set1_epi32(F == FMT_X8R8G8B8 ? int(0xff000000u) : 0);
        for (; k + 4 <= n; k += 4) {
            __m128i c = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * size_t(s.x + k))), alphaFill);
            _mm_storeu_ps(s.dest[0] + k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 16), ff)), inv));
            _mm_storeu_ps(s.dest[1] + k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 8), ff)), inv));
            _mm_storeu_ps(s.dest[2] + k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(c, ff)), inv));
            _mm_storeu_ps(s.dest[3] + k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(c, 24)), inv));
        }
    }
#endif
    for (; k < n; ++k) {
        // Other formats, and the last few pixels of a span, go through an 8-bit ARGB word. The
        // rows come out as red, green, blue, alpha, the same channel order as in current, which
        // the blend and mask steps depend on.
        uint32_t c = texelARGB<F>(row, uint32_t(s.x + k));
        s.dest[0][k] = float((c >> 16) & 255) * kInv255;
        s.dest[1][k] = float((c >> 8) & 255) * kInv255;
        s.dest[2][k] = float(c & 255) * kInv255;
        s.dest[3][k] = float(c >> 24) * kInv255;
    }
}

// Fills four factor rows for a blend factor. src is the source colour.
template <uint32_t Factor>
void blendFactor(SpanData& s, float (*out)[kSpan]) {
    const int n = s.n;
    // The factors read the source colour directly from current, so they must be computed before a
    // blend writes its result there.
    const float(*src)[kSpan] = s.current;
    const float(*dst)[kSpan] = s.dest;
    for (int k = 0; k < n; ++k) {
        float f[4];
        if constexpr (Factor == BLEND_ZERO) {
            f[0] = f[1] = f[2] = f[3] = 0.0f;
        } else if constexpr (Factor == BLEND_ONE) {
            f[0] = f[1] = f[2] = f[3] = 1.0f;
        } else if constexpr (Factor == BLEND_SRCCOLOR) {
            for (int c = 0; c < 4; ++c) f[c] = src[c][k];
        } else if constexpr (Factor == BLEND_INVSRCCOLOR) {
            for (int c = 0; c < 4; ++c) f[c] = 1.0f - src[c][k];
        } else if constexpr (Factor == BLEND_SRCALPHA || Factor == BLEND_BOTHSRCALPHA) {
            // buildDrawProgram replaces the BOTH forms when they are the source factor, so they
            // arrive here only as a destination factor, where they act as plain source alpha or
            // its inverse.
            f[0] = f[1] = f[2] = f[3] = src[3][k];
        } else if constexpr (Factor == BLEND_INVSRCALPHA || Factor == BLEND_BOTHINVSRCALPHA) {
            f[0] = f[1] = f[2] = f[3] = 1.0f - src[3][k];
        } else if constexpr (Factor == BLEND_DESTALPHA) {
            f[0] = f[1] = f[2] = f[3] = dst[3][k];
        } else if constexpr (Factor == BLEND_INVDESTALPHA) {
            f[0] = f[1] = f[2] = f[3] = 1.0f - dst[3][k];
        } else if constexpr (Factor == BLEND_DESTCOLOR) {
            for (int c = 0; c < 4; ++c) f[c] = dst[c][k];
        } else if constexpr (Factor == BLEND_INVDESTCOLOR) {
            for (int c = 0; c < 4; ++c) f[c] = 1.0f - dst[c][k];
        } else if constexpr (Factor == BLEND_SRCALPHASAT) {
            // The colour factor is the smaller of source alpha and the room left in destination
            // alpha: with 0.75 and 0.5 it is min(0.75, 0.5) = 0.5. The alpha channel uses 1
            // instead.
            f[0] = f[1] = f[2] = std::min(src[3][k], 1.0f - dst[3][k]);
            f[3] = 1.0f;
        }
        for (int c = 0; c < 4; ++c) out[c][k] = f[c];
    }
}

FactorFn factorFn(uint32_t f) {
    switch (f) {
#define GFX_CASE(F) case F: return blendFactor<F>;
    GFX_CASE(BLEND_ZERO) GFX_CASE(BLEND_ONE) GFX_CASE(BLEND_SRCCOLOR) GFX_CASE(BLEND_INVSRCCOLOR)
    GFX_CASE(BLEND_SRCALPHA) GFX_CASE(BLEND_INVSRCALPHA) GFX_CASE(BLEND_DESTALPHA)
    GFX_CASE(BLEND_INVDESTALPHA) GFX_CASE(BLEND_DESTCOLOR) GFX_CASE(BLEND_INVDESTCOLOR)
    GFX_CASE(BLEND_SRCALPHASAT) GFX_CASE(BLEND_BOTHSRCALPHA) GFX_CASE(BLEND_BOTHINVSRCALPHA)
#undef GFX_CASE
    default: return blendFactor<BLEND_ONE>;
    }
}

template <uint32_t Op>
void blendGeneric(const DrawProgram& p, SpanData& s) {
    const int n = s.n;
    if constexpr (Op == BLENDOP_MIN || Op == BLENDOP_MAX) {
        // The factors do not take part in minimum and maximum.
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < n; ++k)
                s.current[c][k] = Op == BLENDOP_MIN ? std::min(s.current[c][k], s.dest[c][k])
                                                    : std::max(s.current[c][k], s.dest[c][k]);
        return;
    } else {
        float(*fs)[kSpan] = s.scratch[0];
        float(*fd)[kSpan] = s.scratch[1];
        // Both factor sets are finished in scratch before the loop below starts, because that loop
        // overwrites current, which the factors are taken from.
        p.srcFactor(s, fs);
        p.destFactor(s, fd);
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < n; ++k) {
                float a = s.current[c][k] * fs[c][k], b = s.dest[c][k] * fd[c][k];
                float r;
                // SUBTRACT is source minus destination and REVSUBTRACT the reverse. Either can go
                // below zero and ADD can exceed one, hence the clamp: 0.25 - 0.75 is stored as 0.
                if constexpr (Op == BLENDOP_ADD) r = a + b;
                else if constexpr (Op == BLENDOP_SUBTRACT) r = a - b;
                else r = b - a;
                s.current[c][k] = sat(r);
            }
        }
    }
}

// The usual transparency blend, source alpha and its inverse, added.
void blendSrcAlpha(const DrawProgram&, SpanData& s) {
    const int n = s.n;
    float alpha[kSpan];
    // Alpha is itself one of the four blended channels, so the weights are taken from a copy that
    // the loop does not write. A source alpha of 0.5 over a destination alpha of 1.0 leaves 0.25 +
    // 0.5 = 0.75.
    copyRow(alpha, s.current[3], n);
    for (int c = 0; c < 4; ++c) {
        float* src = s.current[c];
        const float* dst = s.dest[c];
        int k = 0;
#if defined(__SSE2__)
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        for (; k + 4 <= n; k += 4) {
            __m128 a = _mm_loadu_ps(alpha + k);
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(src + k), a),
                                  _mm_mul_ps(_mm_loadu_ps(dst + k), _mm_sub_ps(one, a)));
            _mm_storeu_ps(src + k, _mm_min_ps(_mm_max_ps(v, zero), one));
        }
#endif
        for (; k < n; ++k) src[k] = sat(src[k] * alpha[k] + dst[k] * (1.0f - alpha[k]));
    }
}

// Blending with source alpha and its inverse straight into a 32-bit target:
// the destination is read, blended and written in one pass.
template <Format F>
void storeBlendSrcAlpha(const DrawProgram& p, SpanData& s) {
    const SurfaceView& t = p.st.renderTarget;
    // The pointer already includes s.x, unlike the one in storeSpan. Everything below therefore
    // indexes with k alone; adding s.x again would shift the span to the right.
    uint8_t* row = t.bits + size_t(s.y) * t.pitch + 4 * size_t(s.x);
    const int n = s.n;
    int k = 0;
#if defined(__SSE2__)
    const __m128 inv = _mm_set1_ps(kInv255), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i ff = _mm_set1_epi32(255);
    const __m128i alphaFill = _mm_set1_epi32(F == FMT_X8R8G8B8 ? int(0xff000000u) : 0);
    for (; k + 4 <= n; k += 4) {
        __m128i* dst = reinterpret_cast<__m128i*>(row + 4 * size_t(k));
        __m128i old = _mm_loadu_si128(dst);
        // The filled copy is used for blending only. Dead lanes are restored from old, so the
        // unused byte of an X8R8G8B8 pixel is not altered where nothing is drawn.
        __m128i d = _mm_or_si128(old, alphaFill);
        __m128 a = _mm_loadu_ps(s.current[3] + k), ia = _mm_sub_ps(one, a);
        auto blend = [&](int c, __m128i destChannel) {
            __m128 dv = _mm_mul_ps(_mm_cvtepi32_ps(destChannel), inv);
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(s.current[c] + k), a), _mm_mul_ps(dv, ia));
            v = _mm_min_ps(_mm_max_ps(v, zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        };
        __m128i r = blend(0, _mm_and_si128(_mm_srli_epi32(d, 16), ff));
        __m128i g = blend(1, _mm_and_si128(_mm_srli_epi32(d, 8), ff));
        __m128i b = blend(2, _mm_and_si128(d, ff));
        __m128i al = blend(3, _mm_srli_epi32(d, 24));
        __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(al, 24), _mm_slli_epi32(r, 16)),
                                 _mm_or_si128(_mm_slli_epi32(g, 8), b));
        __m128i live = maskFromBytes(s.live + k);
        // The store covers four pixels whatever their flags, so lanes that are not live write back
        // what was just read.
        _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(live, c), _mm_andnot_si128(live, old)));
    }
#endif
    for (; k < n; ++k) {
        if (!s.live[k]) continue;
        uint32_t d = texelARGB<F>(row, uint32_t(k));
        float a = s.current[3][k];
        float dc[4] = {float((d >> 16) & 255) * kInv255, float((d >> 8) & 255) * kInv255,
                       float(d & 255) * kInv255, float(d >> 24) * kInv255};
        uint32_t bytes[4];
        // Blends in floats and rounds once. Source 1.0 with alpha 0.25 over the byte 128 gives
        // 0.25 + 0.502 * 0.75 = 0.626, stored as 160.
        for (int c = 0; c < 4; ++c) bytes[c] = toByte(sat(s.current[c][k] * a + dc[c] * (1.0f - a)));
        storeARGB<F>(row, uint32_t(k), (bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2]);
    }
}

void applyWriteMask(const DrawProgram& p, SpanData& s) {
    const int n = s.n;
    // A channel that must not be written takes the destination's value, so the store puts back
    // what was there. This needs loadDest to have run, which buildDrawProgram arranges for each
    // mask other than 0xf. A mask of 0x7, for instance, replaces only the alpha row.
    for (int c = 0; c < 4; ++c) {
        // Write-enable bits are red 1, green 2, blue 4, alpha 8.
        if (p.writeMask & (1u << c)) continue;
        copyRow(s.current[c], s.dest[c], n);
    }
}


template <Format F>
void storeSpan(const DrawProgram& p, SpanData& s) {
    const SurfaceView& t = p.st.renderTarget;
    uint8_t* row = t.bits + size_t(s.y) * t.pitch;
    const int n = s.n;
    // Holds the span as 8-bit ARGB words for targets that are not 32 bits wide per pixel; those
    // are converted one pixel at a time at the end.
    uint32_t packed[kSpan];
    int k = 0;
#if defined(__SSE2__)
    {
        const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
        auto channel = [&](int c) {
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(s.current[c] + k), scale), half);
            // Here the clamp follows the rounding offset, with 255 as the upper limit, and gives
            // the same bytes as toByte: 1.0 becomes 255.5, is cut to 255.0 and converts to 255.
            return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
        };
        for (; k + 4 <= n; k += 4) {
            __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channel(3), 24), _mm_slli_epi32(channel(0), 16)),
                                     _mm_or_si128(_mm_slli_epi32(channel(1), 8), channel(2)));
            if constexpr (F == FMT_A8R8G8B8 || F == FMT_X8R8G8B8) {
                __m128i* dst = reinterpret_cast<__m128i*>(row + 4 * size_t(s.x + k));
                __m128i live = maskFromBytes(s.live + k);
                __m128i old = _mm_loadu_si128(dst);
                _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(live, c), _mm_andnot_si128(live, old)));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + k), c);
            }
        }
        // The 32-bit targets have already been written inside the vector loop, so only the last
        // one to three pixels remain and the packed row is not used.
        if constexpr (F == FMT_A8R8G8B8 || F == FMT_X8R8G8B8) {
            for (int j = k; j < n; ++j)
                if (s.live[j])
                    storeARGB<F>(row, uint32_t(s.x + j),
                                 (toByte(s.current[3][j]) << 24) | (toByte(s.current[0][j]) << 16) |
                                     (toByte(s.current[1][j]) << 8) | toByte(s.current[2][j]));
            return;
        }
    }
#endif
    // Continues at the k where the vector loop stopped, or at 0 without SSE2. Dead pixels are
    // packed as well; the live test comes in the loop that stores.
    for (; k < n; ++k)
        packed[k] = (toByte(s.current[3][k]) << 24) | (toByte(s.current[0][k]) << 16) |
                    (toByte(s.current[1][k]) << 8) | toByte(s.current[2][k]);
    for (int j = 0; j < n; ++j)
        if (s.live[j]) storeARGB<F>(row, uint32_t(s.x + j), packed[j]);
}

// needDest tells whether a later step reads the destination rows; without it the read of the
// target is skipped altogether. A format not listed leaves store null, which makes
// buildDrawProgram give up.
void chooseTargetFns(DrawProgram& p, bool needDest) {
    switch (p.st.renderTarget.format) {
#define GFX_CASE(F)                                           \
    case F:                                                   \
        p.store = storeSpan<F>;                               \
        p.loadDest = needDest ? loadDestSpan<F> : nullptr;    \
        break;
    GFX_CASE(FMT_R8G8B8) GFX_CASE(FMT_A8R8G8B8) GFX_CASE(FMT_X8R8G8B8) GFX_CASE(FMT_R5G6B5)
    GFX_CASE(FMT_X1R5G5B5) GFX_CASE(FMT_A1R5G5B5) GFX_CASE(FMT_A4R4G4B4) GFX_CASE(FMT_X4R4G4B4)
    GFX_CASE(FMT_R3G3B2) GFX_CASE(FMT_A8R3G3B2) GFX_CASE(FMT_A8) GFX_CASE(FMT_L8)
    GFX_CASE(FMT_A8L8) GFX_CASE(FMT_A4L4)
#undef GFX_CASE
    default: p.store = nullptr; p.loadDest = nullptr; break;
    }
}

// ---------------------------------------------------------------- attributes

constexpr uint16_t vf(size_t offset) { return uint16_t(offset / sizeof(float)); }
// Converts a byte offset into a count of floats, since attributes are addressed as float positions
// within the vertex and the span: byte 16 becomes 4. The field must be aligned to a float and its
// index must fit in 16 bits.
constexpr uint16_t sf(size_t offset) { return uint16_t(offset / sizeof(float)); }

// Attributes are numbered in the order they are added. Callers that need an index later, for fog
// or texture coordinates, read attrCount just before the call.
void addAttr(DrawProgram& p, uint16_t vertexFloat, uint16_t spanFloat, bool perspective) {
    AttrSlot& a = p.attrs[p.attrCount++];
    a.vertexFloat = vertexFloat;
    a.spanOffset = spanFloat;
    a.perspective = perspective;
}

}  // namespace

// Resolves the state once per draw into function pointers, tables and attribute lists, so that the
// span code need not look at render states. Returns false when nothing can be drawn: an unusable
// target, or an empty clip rectangle. The sections depend on each other, so their order matters:
// stages and fog decide the attributes, and the alpha test decides how depth is written.
bool buildDrawProgram(const PipelineState& st, DrawProgram& p, PixelPaths paths) {
    p.st = st;
    const uint32_t* rs = p.st.renderStates;
    // Stays false through the early returns and is set only near the end, once the clip rectangle
    // is known.
    p.valid = false;
    const SurfaceView& rt = p.st.renderTarget;
    if (!rt.bits || !formatIsRenderTarget(rt.format) || rt.width == 0 || rt.height == 0 ||
        rt.pitch < int32_t(formatRowBytes(rt.format, rt.width)))
        return false;

    // Where pixels may go.
    const RasterViewport& vp = p.st.viewport;
    // The edges are added in 64 bits so that x + width cannot overflow before it is cut down to
    // the size of the target.
    int64_t l = vp.x, t = vp.y, r = int64_t(vp.x) + vp.width, b = int64_t(vp.y) + vp.height;
    r = std::min<int64_t>(r, rt.width);
    b = std::min<int64_t>(b, rt.height);
    if (p.st.scissorEnable) {
        l = std::max<int64_t>(l, p.st.scissor.left);
        t = std::max<int64_t>(t, p.st.scissor.top);
        r = std::min<int64_t>(r, p.st.scissor.right);
        b = std::min<int64_t>(b, p.st.scissor.bottom);
    }
    const SurfaceView& ds = p.st.depthStencil;
    bool haveDepth = ds.bits && formatIsDepth(ds.format) &&
                     ds.pitch >= int32_t(formatRowBytes(ds.format, ds.width));
    // The depth functions use the same x and y as the colour store, so the rectangle must fit both
    // surfaces. This applies whenever a usable depth surface is attached, even with the depth test
    // off.
    if (haveDepth) {
        r = std::min<int64_t>(r, ds.width);
        b = std::min<int64_t>(b, ds.height);
    }
    p.clipL = int32_t(l);
    p.clipT = int32_t(t);
    // Keeps the right edge from falling left of the left one. An empty intersection becomes a
    // rectangle of zero width, which the validity check near the end rejects.
    p.clipR = int32_t(std::max(l, r));
    // The limit of the surfaces themselves, without viewport or scissor, so it can lie to the
    // right of clipR.
    p.surfaceRight = int32_t(haveDepth ? std::min(rt.width, ds.width) : rt.width);
    p.clipB = int32_t(std::max(t, b));

    p.fillMode = rs[RS_FILLMODE];
    if (p.fillMode < FILL_POINT || p.fillMode > FILL_SOLID) p.fillMode = FILL_SOLID;
    p.flat = rs[RS_SHADEMODE] == SHADE_FLAT;
    p.lastPixel = rs[RS_LASTPIXEL] != 0;
    p.pointSprite = rs[RS_POINTSPRITEENABLE] != 0;

    // Combiner stages: up to the first disabled colour operation.
    p.stageCount = 0;
    p.usesTemp = false;
    for (int s = 0; s < int(kMaxStages); ++s) {
        setupStage(p.st, s, p.stages[s]);
        // Stages after the first disabled one are not set up, and their entries in p.stages must
        // not be relied on. Stage 0 is filled in either way, which is why it can be examined below
        // even when stageCount is 0.
        if (p.stages[s].colourOp == TOP_DISABLE) break;
        p.stageCount = s + 1;
    }
    // The untextured case of one stage selecting the diffuse colour (or no
    // stage at all) needs no combiner run.
    {
        const StageProgram& s0 = p.stages[0];
        // At stage 0 no earlier stage has produced a result, so the current colour is still the
        // diffuse colour and both sources mean the same. A complement or alpha replicate modifier
        // changes the value and rules the shortcut out.
        auto plainDiffuse = [](const StageArg& a) {
            return (a.source == TA_DIFFUSE || a.source == TA_CURRENT) && !a.complement && !a.alphaReplicate;
        };
        bool colourDiffuse = (s0.colourOp == TOP_SELECTARG1 && plainDiffuse(s0.colourArg[0])) ||
                             (s0.colourOp == TOP_SELECTARG2 && plainDiffuse(s0.colourArg[1]));
        bool alphaDiffuse = (s0.alphaOp == TOP_SELECTARG1 && plainDiffuse(s0.alphaArg[0])) ||
                            (s0.alphaOp == TOP_SELECTARG2 && plainDiffuse(s0.alphaArg[1])) ||
                            s0.alphaOp == TOP_DISABLE;
        // A result sent to the temporary register does not end up in current, so such a stage must
        // go through the combiner. When the flag is set, shadeSpan copies the diffuse rows
        // instead.
        p.passDiffuse = p.stageCount == 0 ||
                        (p.stageCount == 1 && colourDiffuse && alphaDiffuse && !s0.toTemp);
    }
    bool needSpecularArg = false;
    bool needCoords[kMaxStages + 1] = {};
    for (int s = 0; s < p.stageCount; ++s) {
        const StageProgram& sp = p.stages[s];
        for (int i = 0; i < 3; ++i) {
            needSpecularArg |= sp.colourArg[i].source == TA_SPECULAR || sp.alphaArg[i].source == TA_SPECULAR;
            p.usesTemp |= sp.colourArg[i].source == TA_TEMP || sp.alphaArg[i].source == TA_TEMP;
        }
        p.usesTemp |= sp.toTemp;
        needCoords[s] |= sp.usesTexture;
        // A bump or premodulate stage also claims the coordinates and sampler of the stage after
        // it, even if that stage lies beyond stageCount. The last stage has no successor.
        if ((sp.bump || sp.premodulate) && s + 1 < int(kMaxStages)) needCoords[s + 1] = true;
    }
    for (int s = 0; s < int(kMaxStages); ++s) {
        // Cleared for each stage, used or not, so that nothing from an earlier build of the same
        // program remains.
        p.samplers[s] = StageSampler();
        if (needCoords[s]) setupSampler(p.st, s, p.samplers[s]);
    }
    uint32_t tf = rs[RS_TEXTUREFACTOR];
    float tfc[4] = {float((tf >> 16) & 255) / 255.0f, float((tf >> 8) & 255) / 255.0f,
                    float(tf & 255) / 255.0f, float(tf >> 24) / 255.0f};
    // The factor is spread over whole rows so that it can be read like any other per-pixel
    // argument. 0x80ff0000 fills red with 1.0, green and blue with 0 and alpha with 128 / 255.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < kSpan; ++k) p.tfactorSpan[c][k] = tfc[c];
    for (int k = 0; k < kSpan; ++k) p.tfactorOne[k] = 1.0f;

    // Specular and fog.
    bool specEnable = rs[RS_SPECULARENABLE] != 0;
    p.specularAdd = specEnable ? specularAdd : nullptr;
    // Specular is also interpolated when a stage merely reads it as an argument, although it is
    // then not added at the end.
    p.needSpecular = specEnable || needSpecularArg;
    p.fog = nullptr;
    p.needVertexFog = false;
    bool tableFog = false;
    if (rs[RS_FOGENABLE]) {
        uint32_t table = rs[RS_FOGTABLEMODE];
        // A valid table mode takes precedence over vertex fog. Any other value falls back to the
        // factor interpolated from the vertices, which then needs an attribute of its own.
        if (table >= FOG_EXP && table <= FOG_LINEAR) {
            p.fog = fogFn(table, p.st.tableFogUsesW);
            tableFog = true;
        } else {
            p.fog = fogFn(FOG_NONE, false);
            p.needVertexFog = true;
        }
        uint32_t fc = rs[RS_FOGCOLOR];
        p.fogColour[0] = float((fc >> 16) & 255) / 255.0f;
        p.fogColour[1] = float((fc >> 8) & 255) / 255.0f;
        p.fogColour[2] = float(fc & 255) / 255.0f;
        p.fogStart = floatFromBits(rs[RS_FOGSTART]);
        p.fogEnd = floatFromBits(rs[RS_FOGEND]);
        p.fogDensity = floatFromBits(rs[RS_FOGDENSITY]);
    }

    // Alpha test.
    p.alphaTest = rs[RS_ALPHATESTENABLE] ? alphaTestFn(rs[RS_ALPHAFUNC]) : nullptr;
    p.alphaRef = rs[RS_ALPHAREF] & 0xff;

    // Depth and stencil.
    p.depthEnabled = haveDepth && rs[RS_ZENABLE] != ZB_FALSE;
    p.depthWrite = p.depthEnabled && rs[RS_ZWRITEENABLE] != 0;
    uint32_t stencilBits = haveDepth ? formatStencilBits(ds.format) : 0;
    p.stencilEnabled = stencilBits > 0 && rs[RS_STENCILENABLE] != 0;
    // Depth must not be written before the pixel's fate is known. A pixel the alpha test rejects
    // would otherwise still hide what is drawn behind it later. If depth is not written, the early
    // test may drop pixels at once, because there is nothing to take back.
    p.lateDepth = p.stencilEnabled || (p.alphaTest && p.depthWrite);
    p.zBias = float(std::min<uint32_t>(rs[RS_ZBIAS], 16)) * kZBiasUnit;
    p.earlyDepth = nullptr;
    p.lateDepthStencil = nullptr;
    if (p.depthEnabled || p.stencilEnabled) {
        // Also needed with the depth test off, because the stencil step takes its words and pass
        // flags from earlyDepth.
        chooseDepth(p, p.depthEnabled, rs[RS_ZFUNC]);
        if (!p.depthEnabled) p.depthWrite = false;
    }
    if (p.stencilEnabled) {
        uint32_t maxv = (1u << stencilBits) - 1;
        uint32_t ref = rs[RS_STENCILREF] & maxv, mask = rs[RS_STENCILMASK] & maxv;
        uint32_t wmask = rs[RS_STENCILWRITEMASK] & maxv;
        uint32_t ops[3] = {rs[RS_STENCILFAIL], rs[RS_STENCILZFAIL], rs[RS_STENCILPASS]};
        // The tables cover a full byte whatever the stencil width, with the index masked to the
        // valid bits, so the span code needs only a lookup per pixel.
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t sv = v & maxv;
            // The reference is the left operand: CMP_LESS passes when the masked reference is
            // below the masked stored value, so reference 1 passes against a stored 3.
            p.stencilPass[v] = compareRuntime(rs[RS_STENCILFUNC], ref & mask, sv & mask);
            for (int o = 0; o < 3; ++o) {
                uint32_t nv = stencilOp(ops[o], sv, ref, maxv);
                // Bits outside the write mask keep their old value. Storing zero over 0xab with
                // mask 0x0f leaves 0xa0.
                p.stencilResult[o][v] = uint8_t((sv & ~wmask) | (nv & wmask));
            }
        }
    }

    // Blending and the store.
    p.writeMask = rs[RS_COLORWRITEENABLE] & 0xf;
    p.blend = nullptr;
    p.storeBlendsSrcAlpha = false;
    bool blendOn = rs[RS_ALPHABLENDENABLE] != 0;
    if (blendOn) {
        uint32_t src = rs[RS_SRCBLEND], dst = rs[RS_DESTBLEND], op = rs[RS_BLENDOP];
        // The BOTH codes set the two factors together, so the destination factor from the state is
        // overridden.
        if (src == BLEND_BOTHSRCALPHA) {
            src = BLEND_SRCALPHA;
            dst = BLEND_INVSRCALPHA;
        } else if (src == BLEND_BOTHINVSRCALPHA) {
            src = BLEND_INVSRCALPHA;
            dst = BLEND_SRCALPHA;
        }
        if (op < BLENDOP_ADD || op > BLENDOP_MAX) op = BLENDOP_ADD;
        p.srcBlend = src;
        p.destBlend = dst;
        p.blendOp = op;
        p.srcFactor = factorFn(src);
        p.destFactor = factorFn(dst);
        if (op == BLENDOP_ADD && src == BLEND_SRCALPHA && dst == BLEND_INVSRCALPHA) {
            p.blend = blendSrcAlpha;
        } else if (op == BLENDOP_ADD && src == BLEND_ONE && dst == BLEND_ZERO) {
            // Source times one plus destination times zero is the source itself. Clearing blendOn
            // as well saves reading the target, unless the write mask needs it.
            p.blend = nullptr;
            blendOn = false;
        } else {
            switch (op) {
            case BLENDOP_SUBTRACT: p.blend = blendGeneric<BLENDOP_SUBTRACT>; break;
            case BLENDOP_REVSUBTRACT: p.blend = blendGeneric<BLENDOP_REVSUBTRACT>; break;
            case BLENDOP_MIN: p.blend = blendGeneric<BLENDOP_MIN>; break;
            case BLENDOP_MAX: p.blend = blendGeneric<BLENDOP_MAX>; break;
            default: p.blend = blendGeneric<BLENDOP_ADD>; break;
            }
        }
    }
    p.maskFn = p.writeMask != 0xf ? applyWriteMask : nullptr;
    chooseTargetFns(p, blendOn || p.writeMask != 0xf);
    if (!p.store) return false;
    // The fused store has no write mask step, so it may be used only when each channel is written.
    // It reads and blends the destination itself; leaving blend set as well would apply the blend
    // twice.
    if (p.blend == blendSrcAlpha && p.writeMask == 0xf &&
        (rt.format == FMT_A8R8G8B8 || rt.format == FMT_X8R8G8B8)) {
        p.store = rt.format == FMT_A8R8G8B8 ? storeBlendSrcAlpha<FMT_A8R8G8B8>
                                            : storeBlendSrcAlpha<FMT_X8R8G8B8>;
        p.blend = nullptr;
        p.loadDest = nullptr;
        p.storeBlendsSrcAlpha = true;
    }
    p.writesColour = p.writeMask != 0;
    p.destHasAlpha = formatHasAlpha(rt.format);

    // Attributes to interpolate.
    p.attrCount = 0;
    const bool persp = true;
    // Diffuse has to come first: the plane count at the end assumes it takes attributes 0 to 3.
    // The vertex holds its channels side by side, while the span keeps a row of kSpan values per
    // channel, hence the different steps. Flat shading needs no perspective correction.
    for (int c = 0; c < 4; ++c)
        addAttr(p, vf(offsetof(RasterVertex, diffuse)) + c,
                sf(offsetof(SpanData, diffuse)) + c * kSpan, !p.flat && persp);
    if (p.needSpecular)
        for (int c = 0; c < 4; ++c)
            addAttr(p, vf(offsetof(RasterVertex, specular)) + c,
                    sf(offsetof(SpanData, specular)) + c * kSpan, !p.flat && persp);
    p.fogAttr = -1;
    if (p.needVertexFog) {
        p.fogAttr = p.attrCount;
        addAttr(p, vf(offsetof(RasterVertex, fog)), sf(offsetof(SpanData, fog)), true);
    }
    p.needW = tableFog && p.st.tableFogUsesW;
    for (int s = 0; s < int(kMaxStages); ++s) {
        // An index of -1 marks a stage without coordinates; the loops further down test for it.
        p.coordAttr[s][0] = p.coordAttr[s][1] = -1;
        p.projected[s] = false;
        p.projComponent[s] = 0;
        p.wrap[s] = 0;
        if (!needCoords[s]) continue;
        uint32_t ttf = p.st.stageStates[s][TSS_TEXTURETRANSFORMFLAGS];
        uint32_t count = ttf & 0xff;
        int comps = 2;
        // The last transformed component becomes the divisor, so a count of 3 interpolates three
        // components and divides by the one at index 2. With the flag set but a count outside 2 to
        // 4, the stage uses two plain coordinates.
        if ((ttf & TTFF_PROJECTED) && count >= 2 && count <= 4) {
            p.projected[s] = true;
            p.projComponent[s] = int(count) - 1;
            comps = int(count);
        }
        // Only the low 16 bits name a coordinate set; the generation mode above them is dropped.
        // The set picks the wrap state, while the coordinates are read from the vertex slot of the
        // stage itself. Sets from 8 up have no wrapping.
        uint32_t set = p.st.stageStates[s][TSS_TEXCOORDINDEX] & 0xffff;
        p.wrap[s] = set < 8 ? rs[RS_WRAP0 + set] & (WRAP_U | WRAP_V) : 0;
        for (int c = 0; c < comps; ++c) {
            if (c < 2) p.coordAttr[s][c] = p.attrCount;
            addAttr(p, vf(offsetof(RasterVertex, tex)) + uint16_t(s * 4 + c),
                    sf(offsetof(SpanData, coord)) + uint16_t((s * 4 + c) * kSpan), true);
        }
        if (p.samplers[s].needLod) p.needW = true;
    }
    p.anyWrap = false;
    for (int s = 0; s < int(kMaxStages); ++s) p.anyWrap |= p.wrap[s] != 0;
    p.lodOrProjectedCount = 0;
    for (int s = 0; s < int(kMaxStages); ++s)
        if (p.coordAttr[s][0] >= 0 && (p.samplers[s].needLod || p.projected[s]))
            p.lodOrProjected[p.lodOrProjectedCount++] = s;
    // w itself is read by W fog and the level of detail; affine primitives
    // need it for nothing else.
    p.needWAlways = p.needW;
    // Must come after the copy into needWAlways, which records the need for w before perspective
    // correction is counted.
    for (int i = 0; i < p.attrCount; ++i) p.needW |= p.attrs[i].perspective;
    p.valid = p.clipR > p.clipL && p.clipB > p.clipT;
    p.fastRows = chooseFastRows(p, paths, &p.fastLanes);
    // Sixteen lanes waste most of themselves on rows a few pixels long.
    p.fastRowsNarrow = chooseFastRows(p, paths == PixelPaths::Best ? PixelPaths::Eight : paths, &p.fastNarrowLanes);
    // The fused routines read z, q, the diffuse colour (the first four
    // attributes), the vertex fog factor and stage 0's coordinates (with
    // their divisor when projected) alone: a
    // later stage's coordinates, which they never sample with, need no planes.
    p.setUpPlanes = 2 + p.attrCount;
    if (p.fastRows && p.fastRowsNarrow)
        p.setUpPlanes = std::min(p.setUpPlanes, std::max({6, 3 + p.coordAttr[0][0], 3 + p.coordAttr[0][1],
                                                          3 + p.fogAttr, p.fastProjected ? 3 + p.fastDivisorAttr : 0}));
    return p.valid;
}

// Runs the chosen steps on one span; a null pointer means the step is not needed. With late depth,
// earlyDepth must already have filled the span's depth rows. The alpha test precedes the late
// depth step so that rejected pixels leave depth and stencil unchanged.
void shadeSpan(const DrawProgram& p, SpanData& s) {
    if (p.passDiffuse) {
        for (int c = 0; c < 4; ++c) copyRow(s.current[c], s.diffuse[c], s.n);
    } else {
        runCombiner(p, s);
    }
    if (p.specularAdd) p.specularAdd(p, s);
    if (p.fog) p.fog(p, s);
    if (p.alphaTest) p.alphaTest(p, s);
    if (p.lateDepthStencil) p.lateDepthStencil(p, s);
    // The exit comes after the late step, so a draw with all colour writes masked off still
    // updates depth and stencil.
    if (!p.writesColour) return;
    // The destination is loaded before blending and masking, which both read it. The mask comes
    // after the blend, since blending would otherwise alter the channels just restored.
    if (p.loadDest) p.loadDest(p, s);
    if (p.blend) p.blend(p, s);
    if (p.maskFn) p.maskFn(p, s);
    p.store(p, s);
}

}  // namespace gfx
