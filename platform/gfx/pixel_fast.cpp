// Fused pixel routines: for the state combinations most draws use, the whole
// pipeline (depth, interpolation, sampling, the first stage, blending and the
// store) runs four pixels at a time in registers, with no span arrays in
// between. Each routine does the very arithmetic of the general steps in the
// same order (the same 64-pixel spans, the same plane bases, the same
// roundings), so the pixels are identical; the tests hold them to it.
//
// Covered: 32-bit ARGB/XRGB targets with every channel written; no depth, or
// a 24-bit depth surface tested early (no stencil, no alpha test); no fog or
// specular; either the diffuse colour passed on, or one stage that modulates
// or selects a 32-bit power-of-two wrapped texture (point or bilinear, one
// level) and the diffuse colour; no blending or the source-alpha blend.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel.h"
#include "platform/gfx/pixel_simd.h"

#include <algorithm>
#include <cstring>

namespace gfx {

#if defined(__SSE2__)

namespace {

enum TexMode { TEX_NONE, TEX_POINT, TEX_LINEAR };
// What the colour or the alpha of the stage computes.
enum Combine : uint8_t { COMB_PASS, COMB_TEXTURE, COMB_DIFFUSE, COMB_MODULATE };

// Depth functions by number; 0 stands for no depth test at all.
constexpr uint32_t kNoDepth = 0;

struct Vec4 {
    __m128 c[4];  // r, g, b, a
};

inline __m128 sat4(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// Bytes of four packed ARGB words as channel floats, as the sampler makes them.
inline Vec4 unpack4(__m128i c) {
    const __m128 inv = _mm_set1_ps(1.0f / 255.0f);
    const __m128i ff = _mm_set1_epi32(255);
    Vec4 t;
    t.c[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 16), ff)), inv);
    t.c[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, 8), ff)), inv);
    t.c[2] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(c, ff)), inv);
    t.c[3] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(c, 24)), inv);
    return t;
}

// Float channels to bytes as the store does: scaled, rounded, clamped.
inline __m128i toBytes(__m128 v) {
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    v = _mm_add_ps(_mm_mul_ps(v, scale), half);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), scale));
}

inline __m128i packARGB(__m128i r, __m128i g, __m128i b, __m128i a) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r, 16)),
                        _mm_or_si128(_mm_slli_epi32(g, 8), b));
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// floor() of four clamped coordinates, as the sampler takes it.
inline __m128i floor4(__m128 x) {
    __m128i i = _mm_cvttps_epi32(x);
    return _mm_sub_epi32(i, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))), _mm_set1_epi32(1)));
}

inline __m128 clampCoord4(__m128 x) {
    return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-16777216.0f)), _mm_set1_ps(16777216.0f));
}

// Four words into one register without a trip through memory (a wide load
// of narrow stores stalls).
inline __m128i gather4(const uint32_t* c) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[0])), _mm_cvtsi32_si128(int(c[1]))),
                              _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[2])), _mm_cvtsi32_si128(int(c[3]))));
}

inline uint32_t laneCount(__m128i mask) {
    static constexpr uint8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kBits[_mm_movemask_ps(_mm_castsi128_ps(mask))];
}

struct TexLevel {
    const uint8_t* bits;
    size_t pitch;
    int32_t w, h;
    float fw, fh;
    uint32_t opaque;
};

inline __m128i samplePoint(const TexLevel& t, __m128 u, __m128 v) {
    __m128i ix = _mm_and_si128(floor4(clampCoord4(_mm_mul_ps(u, _mm_set1_ps(t.fw)))), _mm_set1_epi32(t.w - 1));
    __m128i iy = _mm_and_si128(floor4(clampCoord4(_mm_mul_ps(v, _mm_set1_ps(t.fh)))), _mm_set1_epi32(t.h - 1));
    alignas(16) int32_t xs[4], ys[4];
    uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), iy);
    for (int j = 0; j < 4; ++j) c[j] = load32(t.bits + size_t(ys[j]) * t.pitch + 4 * size_t(xs[j]));
    return _mm_or_si128(gather4(c), _mm_set1_epi32(int(t.opaque)));
}

inline __m128i sampleLinear(const TexLevel& t, __m128 u, __m128 v) {
    const __m128 half = _mm_set1_ps(0.5f), w256 = _mm_set1_ps(256.0f);
    __m128 x = clampCoord4(_mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(t.fw)), half));
    __m128 y = clampCoord4(_mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(t.fh)), half));
    __m128i tx = floor4(x), ty = floor4(y);
    __m128i wx = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(tx)), w256));
    __m128i wy = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(ty)), w256));
    alignas(16) int32_t xs[4], ys[4], wxs[4], wys[4];
    uint32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), tx);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), ty);
    _mm_store_si128(reinterpret_cast<__m128i*>(wxs), wx);
    _mm_store_si128(reinterpret_cast<__m128i*>(wys), wy);
    const int32_t mw = t.w - 1, mh = t.h - 1;
    for (int j = 0; j < 4; ++j) {
        const int32_t x0 = xs[j] & mw, x1 = (xs[j] + 1) & mw;
        const uint8_t* r0 = t.bits + size_t(ys[j] & mh) * t.pitch;
        const uint8_t* r1 = t.bits + size_t((ys[j] + 1) & mh) * t.pitch;
        if (x1 == x0 + 1)
            c[j] = t.opaque | bilerpPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + 4 * x0)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + 4 * x0)),
                                          uint32_t(wxs[j]), uint32_t(wys[j]));
        else
            c[j] = t.opaque | bilerpARGB(load32(r0 + 4 * x0), load32(r0 + 4 * x1), load32(r1 + 4 * x0),
                                         load32(r1 + 4 * x1), uint32_t(wxs[j]), uint32_t(wys[j]));
    }
    return gather4(c);
}

inline __m128 combine(Combine mode, __m128 tex, __m128 diffuse) {
    switch (mode) {
    case COMB_TEXTURE: return sat4(tex);
    case COMB_DIFFUSE: return sat4(diffuse);
    case COMB_MODULATE: return sat4(_mm_mul_ps(tex, diffuse));
    default: return diffuse;
    }
}

// Four 32-bit words at p, of which the first m are real (m < 4: a copy).
struct Quad {
    uint32_t* p;
    int m;
    alignas(16) uint32_t tmp[4];
    __m128i load() {
        if (m >= 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        for (int j = 0; j < 4; ++j) tmp[j] = j < m ? p[j] : 0;
        return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
    }
    void store(__m128i v) {
        if (m >= 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
            return;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
        for (int j = 0; j < m; ++j) p[j] = tmp[j];
    }
};

inline float planeBase(const Plane& pl, float fx, float fy) { return pl.c + pl.dx * fx + pl.dy * fy; }

template <uint32_t ZFunc, int Tex, bool Flat, bool Blend>
uint32_t fastRun(const DrawProgram& p, const FastPrim& pr, int32_t y, int32_t x0, int32_t x1) {
    const Plane* pl = pr.planes;
    const SurfaceView& rt = p.st.renderTarget;
    uint32_t* crow = reinterpret_cast<uint32_t*>(rt.bits + size_t(y) * rt.pitch);
    uint32_t* zrow = nullptr;
    if constexpr (ZFunc != kNoDepth)
        zrow = reinterpret_cast<uint32_t*>(p.st.depthStencil.bits + size_t(y) * p.st.depthStencil.pitch);
    const bool zwrite = p.depthWrite;
    const __m128i smask = _mm_set1_epi32(int(p.fastStencilMask));
    const bool persp = !pr.affine;
    const bool diffusePersp = persp && !p.flat;
    const bool needW = persp && (Tex != TEX_NONE || !p.flat);
    const Combine colourMode = Combine(p.fastColour), alphaMode = Combine(p.fastAlpha);
    TexLevel tl{};
    int ua = 0, va = 0;
    if constexpr (Tex != TEX_NONE) {
        const StageSampler& ss = p.samplers[0];
        const SurfaceView& lv = ss.tex->levels[ss.baseLevel];
        tl = TexLevel{lv.bits, size_t(lv.pitch), int32_t(lv.width), int32_t(lv.height), float(lv.width),
                      float(lv.height), lv.format == FMT_X8R8G8B8 ? 0xff000000u : 0u};
        ua = 2 + p.coordAttr[0][0];
        va = 2 + p.coordAttr[0][1];
    }
    const float fy = float(y) - pr.oy;
    const __m128 one = _mm_set1_ps(1.0f), four = _mm_set1_ps(4.0f);
    uint32_t shaded = 0;
    for (int32_t xs = x0; xs < x1; xs += kSpan) {
        const int n = int(std::min<int32_t>(kSpan, x1 - xs));
        const float fx = float(xs) - pr.ox;
        const __m128 zb = _mm_set1_ps(pl[0].c + pl[0].dx * fx + pl[0].dy * fy - p.zBias);
        const __m128 zdx = _mm_set1_ps(pl[0].dx);
        const __m128 qb = _mm_set1_ps(planeBase(pl[1], fx, fy)), qdx = _mm_set1_ps(pl[1].dx);
        __m128 db[4], ddx[4];
        for (int c = 0; c < 4; ++c) {
            db[c] = _mm_set1_ps(planeBase(pl[2 + c], fx, fy));
            ddx[c] = _mm_set1_ps(pl[2 + c].dx);
        }
        __m128 ub = _mm_setzero_ps(), udx = ub, vb = ub, vdx = ub;
        if constexpr (Tex != TEX_NONE) {
            ub = _mm_set1_ps(planeBase(pl[ua], fx, fy));
            udx = _mm_set1_ps(pl[ua].dx);
            vb = _mm_set1_ps(planeBase(pl[va], fx, fy));
            vdx = _mm_set1_ps(pl[va].dx);
        }
        // The flat colour: one value over the span, stored as is.
        __m128i flatPacked = _mm_setzero_si128();
        if constexpr (Flat && Tex == TEX_NONE && !Blend)
            flatPacked = packARGB(toBytes(db[0]), toBytes(db[1]), toBytes(db[2]), toBytes(db[3]));
        __m128 kv = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        for (int k = 0; k < n; k += 4, kv = _mm_add_ps(kv, four)) {
            const int m = n - k;
            __m128i live = m >= 4 ? _mm_set1_epi32(-1)
                                  : _mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(m));
            if constexpr (ZFunc != kNoDepth) {
                Quad zq{zrow + xs + k, m, {}};
                __m128 zf = sat4(_mm_add_ps(zb, _mm_mul_ps(zdx, kv)));
                __m128i z = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zf, _mm_set1_ps(16777215.0f)), _mm_set1_ps(0.5f)));
                const __m128i maxv = _mm_set1_epi32(16777215);
                __m128i over = _mm_cmpgt_epi32(z, maxv);
                z = select(over, maxv, z);
                __m128i raw = zq.load();
                live = _mm_and_si128(live, compare4<ZFunc>(z, _mm_srli_epi32(raw, 8)));
                if (_mm_movemask_epi8(live) == 0) continue;
                if (zwrite) zq.store(select(live, _mm_or_si128(_mm_slli_epi32(z, 8), _mm_and_si128(raw, smask)), raw));
            }
            shaded += laneCount(live);
            __m128 w = one;
            if (needW) {
                __m128 q = _mm_add_ps(qb, _mm_mul_ps(qdx, kv));
                w = _mm_div_ps(one, _mm_max_ps(q, _mm_set1_ps(1e-30f)));
            }
            Quad cq{crow + xs + k, m, {}};
            __m128i packed;
            if constexpr (Flat && Tex == TEX_NONE && !Blend) {
                packed = flatPacked;
            } else {
                Vec4 d;
                for (int c = 0; c < 4; ++c) {
                    if constexpr (Flat) {
                        d.c[c] = db[c];
                    } else {
                        d.c[c] = _mm_add_ps(db[c], _mm_mul_ps(ddx[c], kv));
                        if (diffusePersp) d.c[c] = _mm_mul_ps(d.c[c], w);
                    }
                }
                Vec4 col = d;
                if constexpr (Tex != TEX_NONE) {
                    __m128 u = _mm_add_ps(ub, _mm_mul_ps(udx, kv)), v = _mm_add_ps(vb, _mm_mul_ps(vdx, kv));
                    if (persp) {
                        u = _mm_mul_ps(u, w);
                        v = _mm_mul_ps(v, w);
                    }
                    Vec4 t = unpack4(Tex == TEX_POINT ? samplePoint(tl, u, v) : sampleLinear(tl, u, v));
                    for (int c = 0; c < 3; ++c) col.c[c] = combine(colourMode, t.c[c], d.c[c]);
                    col.c[3] = combine(alphaMode, t.c[3], d.c[3]);
                }
                if constexpr (Blend) {
                    const __m128i ff = _mm_set1_epi32(255);
                    const __m128 inv = _mm_set1_ps(1.0f / 255.0f);
                    __m128i old = cq.load();
                    __m128i dst = _mm_or_si128(old, _mm_set1_epi32(int(p.fastAlphaFill)));
                    __m128 a = col.c[3], ia = _mm_sub_ps(one, a);
                    __m128i ch[4] = {_mm_and_si128(_mm_srli_epi32(dst, 16), ff), _mm_and_si128(_mm_srli_epi32(dst, 8), ff),
                                     _mm_and_si128(dst, ff), _mm_srli_epi32(dst, 24)};
                    __m128i out[4];
                    for (int c = 0; c < 4; ++c) {
                        __m128 dv = _mm_mul_ps(_mm_cvtepi32_ps(ch[c]), inv);
                        __m128 v = sat4(_mm_add_ps(_mm_mul_ps(col.c[c], a), _mm_mul_ps(dv, ia)));
                        out[c] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
                    }
                    cq.store(select(live, packARGB(out[0], out[1], out[2], out[3]), old));
                    continue;
                }
                packed = packARGB(toBytes(col.c[0]), toBytes(col.c[1]), toBytes(col.c[2]), toBytes(col.c[3]));
            }
            if (m >= 4 && _mm_movemask_epi8(live) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cq.p), packed);
            } else {
                __m128i old = cq.load();
                cq.store(select(live, packed, old));
            }
        }
    }
    return shaded;
}

template <uint32_t ZFunc>
FastRunFn pickShading(int tex, bool flat, bool blend) {
    switch (tex) {
    case TEX_POINT: return blend ? fastRun<ZFunc, TEX_POINT, false, true> : fastRun<ZFunc, TEX_POINT, false, false>;
    case TEX_LINEAR:
        return blend ? fastRun<ZFunc, TEX_LINEAR, false, true> : fastRun<ZFunc, TEX_LINEAR, false, false>;
    default:
        if (flat) return blend ? fastRun<ZFunc, TEX_NONE, true, true> : fastRun<ZFunc, TEX_NONE, true, false>;
        return blend ? fastRun<ZFunc, TEX_NONE, false, true> : fastRun<ZFunc, TEX_NONE, false, false>;
    }
}

bool plainArg(const StageArg& a) { return !a.complement && !a.alphaReplicate; }

// What a stage-0 operation computes from the texture and the diffuse colour,
// or false when it is something else.
bool stageCombine(uint32_t op, const StageArg* args, Combine* out) {
    auto source = [](const StageArg& a) -> int {
        if (!plainArg(a)) return -1;
        if (a.source == TA_TEXTURE) return COMB_TEXTURE;
        if (a.source == TA_DIFFUSE || a.source == TA_CURRENT) return COMB_DIFFUSE;
        return -1;
    };
    int s1 = source(args[0]), s2 = source(args[1]);
    switch (op) {
    case TOP_SELECTARG1:
        if (s1 < 0) return false;
        *out = Combine(s1);
        return true;
    case TOP_SELECTARG2:
        if (s2 < 0) return false;
        *out = Combine(s2);
        return true;
    case TOP_MODULATE:
        if (s1 < 0 || s2 < 0 || s1 == s2) return false;
        *out = COMB_MODULATE;
        return true;
    default: return false;
    }
}

}  // namespace

FastRunFn chooseFastRun(DrawProgram& p) {
    const SurfaceView& rt = p.st.renderTarget;
    if (rt.format != FMT_A8R8G8B8 && rt.format != FMT_X8R8G8B8) return nullptr;
    if (p.writeMask != 0xf || p.maskFn || p.specularAdd || p.fog || p.alphaTest || p.stencilEnabled ||
        p.lateDepth || p.fillMode != FILL_SOLID)
        return nullptr;
    // Blending: none, or the source-alpha blend fused into the store.
    bool blend = false;
    if (p.storeBlendsSrcAlpha) blend = true;
    else if (p.blend || p.loadDest) return nullptr;
    p.fastAlphaFill = rt.format == FMT_X8R8G8B8 ? 0xff000000u : 0u;
    // Depth: none or 24 bits in a 32-bit word, tested before shading.
    uint32_t func = kNoDepth;
    if (p.depthEnabled) {
        Format f = p.st.depthStencil.format;
        if (f != FMT_D24S8 && f != FMT_D24X8 && f != FMT_D24X4S4) return nullptr;
        func = p.st.renderStates[RS_ZFUNC];
        if (func < CMP_NEVER || func > CMP_ALWAYS) func = CMP_ALWAYS;
        p.fastStencilMask = f == FMT_D24S8 ? 0xffu : f == FMT_D24X4S4 ? 0xfu : 0u;
    } else if (p.earlyDepth) {
        return nullptr;
    }
    int tex = TEX_NONE;
    p.fastColour = COMB_PASS;
    p.fastAlpha = COMB_PASS;
    if (!p.passDiffuse) {
        if (p.stageCount != 1 || p.usesTemp) return nullptr;
        const StageProgram& s0 = p.stages[0];
        Combine c, a;
        if (s0.toTemp || !stageCombine(s0.colourOp, s0.colourArg, &c) || !stageCombine(s0.alphaOp, s0.alphaArg, &a))
            return nullptr;
        p.fastColour = c;
        p.fastAlpha = a;
        if (c == COMB_TEXTURE || c == COMB_MODULATE || a == COMB_TEXTURE || a == COMB_MODULATE) {
            const StageSampler& ss = p.samplers[0];
            if (!ss.tex || ss.needLod || p.projected[0] || ss.addressU != TADDRESS_WRAP ||
                ss.addressV != TADDRESS_WRAP || p.coordAttr[0][0] < 0 || p.coordAttr[0][1] < 0)
                return nullptr;
            const SurfaceView& lv = ss.tex->levels[ss.baseLevel];
            if ((lv.format != FMT_A8R8G8B8 && lv.format != FMT_X8R8G8B8) || (lv.width & (lv.width - 1)) ||
                (lv.height & (lv.height - 1)))
                return nullptr;
            tex = ss.magFilter ? TEX_LINEAR : TEX_POINT;
        }
    }
    const bool flat = p.flat;
    switch (func) {
    case kNoDepth: return pickShading<kNoDepth>(tex, flat, blend);
    case CMP_NEVER: return pickShading<CMP_NEVER>(tex, flat, blend);
    case CMP_LESS: return pickShading<CMP_LESS>(tex, flat, blend);
    case CMP_EQUAL: return pickShading<CMP_EQUAL>(tex, flat, blend);
    case CMP_LESSEQUAL: return pickShading<CMP_LESSEQUAL>(tex, flat, blend);
    case CMP_GREATER: return pickShading<CMP_GREATER>(tex, flat, blend);
    case CMP_NOTEQUAL: return pickShading<CMP_NOTEQUAL>(tex, flat, blend);
    case CMP_GREATEREQUAL: return pickShading<CMP_GREATEREQUAL>(tex, flat, blend);
    default: return pickShading<CMP_ALWAYS>(tex, flat, blend);
    }
}

#else

FastRunFn chooseFastRun(DrawProgram&) { return nullptr; }

#endif

}  // namespace gfx
