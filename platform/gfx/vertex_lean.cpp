// The fixed-function stage, the view-volume test and the mapping to the
// screen fused into one pass per vertex, for the states most draws use: one
// world matrix, directional lights without specular, no vertex fog and no
// texture-coordinate generation. The vertex goes from the stream straight
// into the form triangle set-up reads, with no records in between. Every
// value is computed with the general stage's operations in its order, so
// the picture is the same; the tests compare the two.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/gfx/device_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// The view-volume test of the clipper: x, y within w, z within [0, w].
inline uint32_t viewCode(const float* p)
{
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]))) return ~0u;
    const float w = p[3];
    return (p[0] < -w ? 1u : 0u) | (p[0] > w ? 2u : 0u) | (p[1] < -w ? 4u : 0u) | (p[1] > w ? 8u : 0u) |
           (p[2] < 0.0f ? 16u : 0u) | (p[2] > w ? 32u : 0u);
}

inline float saturate(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
inline float clamp01(float v) { return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v); }

// b / 255 for every byte: the stage's quotients, without a division each.
struct ByteFloats {
    float v[256];
    ByteFloats()
    {
        for (int b = 0; b < 256; ++b) v[b] = float(b) / 255.0f;
    }
};
const ByteFloats kByteFloats;

inline void colourFloats(const uint8_t* p, float* out)
{
    uint32_t c;
    std::memcpy(&c, p, 4);
    out[0] = kByteFloats.v[(c >> 16) & 0xFF];
    out[1] = kByteFloats.v[(c >> 8) & 0xFF];
    out[2] = kByteFloats.v[c & 0xFF];
    out[3] = kByteFloats.v[c >> 24];
}

// Floats of RasterVertex, as the rasteriser's attribute slots name them.
constexpr int kDiffuseFloat = 4, kSpecularFloat = 8, kFogFloat = 12, kTexFloat = 14;
constexpr int kRasterFloats = int(sizeof(RasterVertex) / sizeof(float));
static_assert(offsetof(RasterVertex, diffuse) == kDiffuseFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, specular) == kSpecularFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, fog) == kFogFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, tex) == kTexFloat * sizeof(float), "RasterVertex layout");

std::atomic<bool> leanEnabled{true};
std::atomic<uint64_t> leanDraws{0};

}  // namespace

void setLeanVertexPathEnabled(bool enabled) { leanEnabled.store(enabled); }
bool leanVertexPathEnabled() { return leanEnabled.load(std::memory_order_relaxed); }
uint64_t leanVertexDraws() { return leanDraws.load(std::memory_order_relaxed); }
void countLeanVertexDraw() { leanDraws.fetch_add(1, std::memory_order_relaxed); }

bool LeanVertexPath::prepare(const FixedStageSetup& s, const FvfLayout& layout, const ClipSetup& clip,
                             bool fogFromSpecular)
{
    usable = false;
    if (layout.pretransformed || layout.weightCount > 0 || layout.indexedBeta || s.blendMatrices != 1 ||
        s.indexedBlend || s.needEyeDistance || s.fogVertex || clip.planeCount != 0)
        return false;
    if (s.lighting && s.specular) return false;
    lighting = s.lighting;
    lightCount = 0;
    if (lighting) {
        for (const auto& L : s.lights) {
            if (L.light.type != LIGHT_DIRECTIONAL || lightCount >= kMaxLights) return false;
            Light& l = lights[lightCount++];
            for (int j = 0; j < 3; ++j) l.toLight[j] = -L.dir[j];
            l.ambient[0] = L.light.ambient.r, l.ambient[1] = L.light.ambient.g, l.ambient[2] = L.light.ambient.b;
            l.diffuse[0] = L.light.diffuse.r, l.diffuse[1] = L.light.diffuse.g, l.diffuse[2] = L.light.diffuse.b;
        }
    }
    stageCount = std::min<uint32_t>(s.stageCount, kMaxTexCoords);
    for (uint32_t st = 0; st < stageCount; ++st) {
        const auto& sc = s.stages[st];
        if (sc.index & 0xFFFF0000u) return false;  // generated coordinates
        const uint32_t set = sc.index & 0xFFFFu;
        texSet[st] = set < kMaxTexCoords ? int(set) : 0;
        texTransform[st] = (sc.flags & 0xFF) != TTFF_DISABLE;
        texMatrix[st] = sc.transform;
    }
    worldView = s.worldView[0];
    projection = s.projection;
    normalMatrix = s.normalMatrix[0];
    needNormals = s.needNormals;
    normalize = s.normalize;
    layoutOf = layout;
    // Which colour each material term takes, as the general stage picks it.
    auto source = [&](uint32_t src) {
        if (!s.colourVertex) return 0;
        if (src == MCS_COLOR1 && layout.diffuse >= 0) return 1;
        if (src == MCS_COLOR2 && layout.specular >= 0) return 2;
        return 0;
    };
    diffuseFrom = source(s.diffuseSource);
    ambientFrom = source(s.ambientSource);
    emissiveFrom = source(s.emissiveSource);
    const ColorValue* mats[3] = {&s.material.diffuse, &s.material.ambient, &s.material.emissive};
    for (int m = 0; m < 3; ++m) {
        const ColorValue& c = *mats[m];
        material[m][0] = c.r, material[m][1] = c.g, material[m][2] = c.b, material[m][3] = c.a;
    }
    // Every directional light adds its ambient part alike to every vertex:
    // the sum, in the stage's order, once per draw.
    ambient[0] = s.ambient.r, ambient[1] = s.ambient.g, ambient[2] = s.ambient.b;
    for (int i = 0; i < lightCount; ++i)
        for (int c = 0; c < 3; ++c) ambient[c] += lights[i].ambient[c] * 1.0f;
    this->fogFromSpecular = fogFromSpecular;
    const RasterViewport& vp = clip.viewport;
    vpX = float(vp.x), vpY = float(vp.y), vpW = float(vp.width), vpH = float(vp.height);
    minZ = vp.minZ, zRange = vp.maxZ - vp.minZ;
    usable = true;
    return true;
}

bool LeanVertexPath::setAttributes(const uint16_t* floats, int count)
{
    // Only what map() writes: the colours, the fog factor and the sets of
    // the stages that sample.
    attrCount = 0;
    for (int a = 0; a < count; ++a) {
        const int f = floats[a];
        const bool written = (f >= kDiffuseFloat && f <= kFogFloat) ||
                             (f >= kTexFloat && f < kTexFloat + 4 * int(stageCount));
        if (!written || a >= int(sizeof attrFloats / sizeof attrFloats[0])) return false;
        attrFloats[a] = uint16_t(f);
    }
    attrCount = count;
    return true;
}

uint32_t LeanVertexPath::map(const uint8_t* v, float* out) const
{
    const FvfLayout& l = layoutOf;
    float pos[3];
    std::memcpy(pos, v, 12);
    const Matrix& m = worldView;
    float eye[4], clipPos[4];
    for (int j = 0; j < 4; ++j) eye[j] = pos[0] * m.m[0][j] + pos[1] * m.m[1][j] + pos[2] * m.m[2][j] + 1.0f * m.m[3][j];
    const Matrix& p = projection;
    for (int j = 0; j < 4; ++j)
        clipPos[j] = eye[0] * p.m[0][j] + eye[1] * p.m[1][j] + eye[2] * p.m[2][j] + eye[3] * p.m[3][j];
    const uint32_t code = viewCode(clipPos);
    if (code) return code;

    alignas(16) float rv[kRasterFloats];
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f}, specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (l.diffuse >= 0) colourFloats(v + l.diffuse, diffuse);
    if (l.specular >= 0) colourFloats(v + l.specular, specular);
    if (!lighting) {
        for (int k = 0; k < 4; ++k) {
            rv[kDiffuseFloat + k] = saturate(diffuse[k]);
            rv[kSpecularFloat + k] = saturate(specular[k]);
        }
    } else {
        float n0 = 0.0f, n1 = 0.0f, n2 = 0.0f;
        if (needNormals) {
            float n[3];
            std::memcpy(n, v + l.normal, 12);
            const Matrix& nm = normalMatrix;
            n0 = n[0] * nm.m[0][0] + n[1] * nm.m[1][0] + n[2] * nm.m[2][0];
            n1 = n[0] * nm.m[0][1] + n[1] * nm.m[1][1] + n[2] * nm.m[2][1];
            n2 = n[0] * nm.m[0][2] + n[1] * nm.m[1][2] + n[2] * nm.m[2][2];
        }
        if (normalize) {
            const float len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
            if (len > 0.0f) {
                const float inv = 1.0f / len;
                n0 *= inv;
                n1 *= inv;
                n2 *= inv;
            }
        }
        const float* colours[3] = {material[0], diffuse, specular};
        const float* md = diffuseFrom ? colours[diffuseFrom] : material[0];
        const float* ma = ambientFrom ? colours[ambientFrom] : material[1];
        const float* me = emissiveFrom ? colours[emissiveFrom] : material[2];
        const float a0 = ambient[0], a1 = ambient[1], a2 = ambient[2];
        float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f;
        const bool hasNormal = l.normal >= 0;
        for (int i = 0; i < lightCount; ++i) {
            const Light& L = lights[i];
            // A directional light: no attenuation, no cone (a factor of one).
            if (!hasNormal) continue;
            const float ndotl = n0 * L.toLight[0] + n1 * L.toLight[1] + n2 * L.toLight[2];
            if (ndotl <= 0.0f) continue;
            d0 += L.diffuse[0] * ndotl * 1.0f;
            d1 += L.diffuse[1] * ndotl * 1.0f;
            d2 += L.diffuse[2] * ndotl * 1.0f;
        }
        rv[kDiffuseFloat + 0] = saturate(clamp01(ma[0] * a0 + md[0] * d0 + me[0]));
        rv[kDiffuseFloat + 1] = saturate(clamp01(ma[1] * a1 + md[1] * d1 + me[1]));
        rv[kDiffuseFloat + 2] = saturate(clamp01(ma[2] * a2 + md[2] * d2 + me[2]));
        rv[kDiffuseFloat + 3] = saturate(clamp01(md[3]));
        rv[kSpecularFloat + 0] = rv[kSpecularFloat + 1] = rv[kSpecularFloat + 2] = 0.0f;
        rv[kSpecularFloat + 3] = saturate(specular[3]);
    }
    // Lit or not, the specular alpha is the vertex's own.
    rv[kFogFloat] = fogFromSpecular ? saturate(specular[3]) : 1.0f;
    for (uint32_t st = 0; st < stageCount; ++st) {
        const int set = texSet[st];
        float src[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        if (set < l.texCount) {
            const int n = l.texSize[set];
            for (int k = 0; k < 4; ++k) {
                if (k < n) std::memcpy(&src[k], v + l.tex[set] + 4 * k, 4);
                else src[k] = k == n ? 1.0f : 0.0f;
            }
        }
        float* t = rv + kTexFloat + 4 * st;
        if (texTransform[st]) {
            const Matrix& tm = texMatrix[st];
            for (int j = 0; j < 4; ++j)
                t[j] = src[0] * tm.m[0][j] + src[1] * tm.m[1][j] + src[2] * tm.m[2][j] + src[3] * tm.m[3][j];
        } else {
            for (int k = 0; k < 4; ++k) t[k] = src[k];
        }
    }
    // The viewport, as the clipper maps a vertex it leaves alone.
    const float w = clipPos[3];
    const float inv = w != 0.0f ? 1.0f / w : 1.0f;
    out[0] = vpX + (1.0f + clipPos[0] * inv) * vpW * 0.5f;
    out[1] = vpY + (1.0f - clipPos[1] * inv) * vpH * 0.5f;
    out[2] = minZ + saturate(clipPos[2] * inv) * zRange;
    out[3] = inv;
    for (int a = 0; a < attrCount; ++a) out[4 + a] = rv[attrFloats[a]];
    return 0;
}

#if defined(__SSE2__)
namespace {

// One float of each of four vertices as lanes, straight from the loads (a
// vector load of values just stored one by one would stall).
inline __m128 floatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return _mm_set_ss(f);
}
inline __m128 lanesOf(const uint8_t* const* v, int offset)
{
    return _mm_movelh_ps(_mm_unpacklo_ps(floatAt(v[0] + offset), floatAt(v[1] + offset)),
                         _mm_unpacklo_ps(floatAt(v[2] + offset), floatAt(v[3] + offset)));
}

inline __m128 splat(float f) { return _mm_set1_ps(f); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// saturate() lane by lane: NaN and anything not above 0 give 0.
inline __m128 saturate4(__m128 v)
{
    const __m128 one = splat(1.0f);
    return _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), select(_mm_cmplt_ps(v, one), v, one));
}

// Row j of v x m for the four lanes, summed in the scalar order.
inline __m128 column4(const __m128* v, const Matrix& m, int j)
{
    return add(add(add(mul(v[0], splat(m.m[0][j])), mul(v[1], splat(m.m[1][j]))), mul(v[2], splat(m.m[2][j]))),
               mul(v[3], splat(m.m[3][j])));
}

// Packed colours as channel lanes: the bytes over 255, as the stage reads them.
inline void colourLanes(const uint8_t* const* v, int offset, __m128* c)
{
    const __m128i words = _mm_castps_si128(lanesOf(v, offset));
    const __m128i ff = _mm_set1_epi32(0xFF);
    const __m128 k255 = splat(255.0f);
    c[0] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 16), ff)), k255);
    c[1] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 8), ff)), k255);
    c[2] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(words, ff)), k255);
    c[3] = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(words, 24)), k255);
}

inline __m128 finite4(__m128 v)
{
    const __m128 abs = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_cmplt_ps(abs, splat(INFINITY));
}

}  // namespace
#endif

uint32_t LeanVertexPath::map4(const uint8_t* v, size_t stride, float* out, size_t outStride, uint32_t* codes) const
{
    const uint8_t* at[4] = {v, v + stride, v + 2 * stride, v + 3 * stride};
#if defined(__SSE2__)
    const FvfLayout& l = layoutOf;
    const __m128 one = splat(1.0f), zero = _mm_setzero_ps();
    const __m128 pos[4] = {lanesOf(at, 0), lanesOf(at, 4), lanesOf(at, 8), one};
    __m128 eye[4], cp[4];
    for (int j = 0; j < 4; ++j) eye[j] = column4(pos, worldView, j);
    for (int j = 0; j < 4; ++j) cp[j] = column4(eye, projection, j);
    // The view-volume test; a group with a vertex outside goes vertex by vertex.
    {
        const __m128 w = cp[3], negW = _mm_xor_ps(w, splat(-0.0f));
        const __m128 finite = _mm_and_ps(_mm_and_ps(finite4(cp[0]), finite4(cp[1])), _mm_and_ps(finite4(cp[2]), finite4(w)));
        const __m128 outside = _mm_or_ps(
            _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(cp[0], negW), _mm_cmpgt_ps(cp[0], w)),
                      _mm_or_ps(_mm_cmplt_ps(cp[1], negW), _mm_cmpgt_ps(cp[1], w))),
            _mm_or_ps(_mm_cmplt_ps(cp[2], zero), _mm_cmpgt_ps(cp[2], w)));
        if (_mm_movemask_ps(outside) != 0 || _mm_movemask_ps(finite) != 15) {
            uint32_t any = 0;
            for (int k = 0; k < 4; ++k) any |= codes[k] = map(at[k], out + k * outStride);
            return any;
        }
        codes[0] = codes[1] = codes[2] = codes[3] = 0;
    }

    alignas(16) float rv[kRasterFloats][4];
    auto put = [&](int f, __m128 value) { _mm_store_ps(rv[f], value); };
    __m128 diffuse[4] = {one, one, one, one}, specular[4] = {zero, zero, zero, zero};
    if (l.diffuse >= 0) colourLanes(at, l.diffuse, diffuse);
    if (l.specular >= 0) colourLanes(at, l.specular, specular);
    if (!lighting) {
        for (int k = 0; k < 4; ++k) {
            put(kDiffuseFloat + k, saturate4(diffuse[k]));
            put(kSpecularFloat + k, saturate4(specular[k]));
        }
    } else {
        __m128 n[3] = {zero, zero, zero};
        if (needNormals) {
            const __m128 in[4] = {lanesOf(at, l.normal), lanesOf(at, l.normal + 4), lanesOf(at, l.normal + 8), zero};
            for (int j = 0; j < 3; ++j)
                n[j] = add(add(mul(in[0], splat(normalMatrix.m[0][j])), mul(in[1], splat(normalMatrix.m[1][j]))),
                           mul(in[2], splat(normalMatrix.m[2][j])));
        }
        if (normalize) {
            const __m128 len = _mm_sqrt_ps(add(add(mul(n[0], n[0]), mul(n[1], n[1])), mul(n[2], n[2])));
            const __m128 positive = _mm_cmpgt_ps(len, zero);
            const __m128 inv = _mm_div_ps(one, len);
            for (auto& c : n) c = select(positive, mul(c, inv), c);
        }
        const __m128* material4[3] = {nullptr, diffuse, specular};
        __m128 md[4], ma[4], me[4];
        for (int c = 0; c < 4; ++c) {
            md[c] = diffuseFrom ? material4[diffuseFrom][c] : splat(material[0][c]);
            ma[c] = ambientFrom ? material4[ambientFrom][c] : splat(material[1][c]);
            me[c] = emissiveFrom ? material4[emissiveFrom][c] : splat(material[2][c]);
        }
        __m128 d[3] = {zero, zero, zero};
        if (l.normal >= 0)
            for (int i = 0; i < lightCount; ++i) {
                const Light& L = lights[i];
                const __m128 ndotl = add(add(mul(n[0], splat(L.toLight[0])), mul(n[1], splat(L.toLight[1]))),
                                         mul(n[2], splat(L.toLight[2])));
                const __m128 lit = _mm_cmpnle_ps(ndotl, zero);  // NaN too, as the stage lets it through
                for (int c = 0; c < 3; ++c) d[c] = select(lit, add(d[c], mul(splat(L.diffuse[c]), ndotl)), d[c]);
            }
        for (int c = 0; c < 3; ++c) {
            put(kDiffuseFloat + c, saturate4(add(add(mul(ma[c], splat(ambient[c])), mul(md[c], d[c])), me[c])));
            put(kSpecularFloat + c, zero);
        }
        put(kDiffuseFloat + 3, saturate4(md[3]));
        put(kSpecularFloat + 3, saturate4(specular[3]));
    }
    put(kFogFloat, fogFromSpecular ? saturate4(specular[3]) : one);
    for (uint32_t st = 0; st < stageCount; ++st) {
        const int set = texSet[st];
        __m128 src[4] = {zero, zero, one, zero};
        if (set < l.texCount) {
            const int n = l.texSize[set];
            for (int k = 0; k < 4; ++k) {
                if (k < n) src[k] = lanesOf(at, l.tex[set] + 4 * k);
                else src[k] = k == n ? one : zero;
            }
        }
        for (int j = 0; j < 4; ++j) put(kTexFloat + 4 * int(st) + j, texTransform[st] ? column4(src, texMatrix[st], j) : src[j]);
    }
    const __m128 w = cp[3];
    const __m128 inv = select(_mm_cmpneq_ps(w, zero), _mm_div_ps(one, w), one);
    const __m128 half = splat(0.5f);
    __m128 x = add(splat(vpX), mul(mul(add(one, mul(cp[0], inv)), splat(vpW)), half));
    __m128 y = add(splat(vpY), mul(mul(_mm_sub_ps(one, mul(cp[1], inv)), splat(vpH)), half));
    __m128 z = add(splat(minZ), mul(saturate4(mul(cp[2], inv)), splat(zRange)));
    __m128 r = inv;
    _MM_TRANSPOSE4_PS(x, y, z, r);
    const __m128 rows[4] = {x, y, z, r};
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(out + k * outStride, rows[k]);
    // The attributes: four consecutive floats (a colour, a coordinate set)
    // by one transpose, others one by one.
    const int count = attrCount;
    for (int a = 0; a < count;) {
        const int f = attrFloats[a];
        if (a + 4 <= count && attrFloats[a + 1] == f + 1 && attrFloats[a + 2] == f + 2 && attrFloats[a + 3] == f + 3) {
            __m128 c0 = _mm_load_ps(rv[f]), c1 = _mm_load_ps(rv[f + 1]), c2 = _mm_load_ps(rv[f + 2]),
                   c3 = _mm_load_ps(rv[f + 3]);
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            _mm_storeu_ps(out + 4 + a, c0);
            _mm_storeu_ps(out + outStride + 4 + a, c1);
            _mm_storeu_ps(out + 2 * outStride + 4 + a, c2);
            _mm_storeu_ps(out + 3 * outStride + 4 + a, c3);
            a += 4;
            continue;
        }
        for (int k = 0; k < 4; ++k) out[k * outStride + 4 + size_t(a)] = rv[f][k];
        ++a;
    }
    return 0;
#else
    uint32_t any = 0;
    for (int k = 0; k < 4; ++k) any |= codes[k] = map(at[k], out + k * outStride);
    return any;
#endif
}

}  // namespace gfx
