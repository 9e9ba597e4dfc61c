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
    // A NaN would fail each comparison below and leave a code of 0, so non-finite coordinates are
    // caught first and given every bit.
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]))) return ~0u;
    const float w = p[3];
    // A negative w sets at least one x bit, since x is either above w or at most w and so below
    // -w. A code of 0 therefore implies w >= 0. For example, (3, 0, 1, 2) gives 2, because x
    // exceeds w.
    return (p[0] < -w ? 1u : 0u) | (p[0] > w ? 2u : 0u) | (p[1] < -w ? 4u : 0u) | (p[1] > w ? 8u : 0u) |
           (p[2] < 0.0f ? 16u : 0u) | (p[2] > w ? 32u : 0u);
}

// NaN fails v > 0 and becomes 0 here, whereas clamp01 passes NaN through. map() applies saturate
// last, so a NaN colour ends as 0.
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

// The packed word holds alpha in its top byte, then red, green and blue; out receives them as r,
// g, b, a. For example, 0x80FF0040 gives 1, 0, about 0.251 and about 0.502. The memcpy allows a
// colour at any alignment.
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
// map() fills a plain float array by these slot numbers, so a change to RasterVertex has to stop
// the build here, or colours and coordinates would land in the wrong slots.
static_assert(offsetof(RasterVertex, diffuse) == kDiffuseFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, specular) == kSpecularFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, fog) == kFogFloat * sizeof(float), "RasterVertex layout");
static_assert(offsetof(RasterVertex, tex) == kTexFloat * sizeof(float), "RasterVertex layout");

// prepare() does not consult this flag; a caller that wants to honour it has to ask
// leanVertexPathEnabled().
std::atomic<bool> leanEnabled{true};
// An upper bound that prepare() reads, so a change takes effect at the next prepare() and not in a
// path already set up.
std::atomic<int> leanLanesAllowed{16};
std::atomic<uint64_t> leanDraws{0}, leanEightDraws{0}, leanSixteenDraws{0};

bool haveAvx2()
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    // The processor is asked once, on the first call; later calls return the stored answer.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

bool haveAvx512()
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    // These are the features named in the target list of the sixteen-lane code. If that list
    // grows, this test has to grow with it, or the wide code could run on a processor that lacks
    // an instruction it uses.
    static const bool have = haveAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                             __builtin_cpu_supports("avx512vl");
    return have;
#else
    return false;
#endif
}

}  // namespace

void setLeanVertexPathEnabled(bool enabled) { leanEnabled.store(enabled); }
bool leanVertexPathEnabled() { return leanEnabled.load(std::memory_order_relaxed); }
uint64_t leanVertexDraws() { return leanDraws.load(std::memory_order_relaxed); }
void countLeanVertexDraw(int lanes)
{
    // The counters are independent statistics, so relaxed order is enough, though a reader may see
    // one updated before another. A four-lane draw raises only this total.
    leanDraws.fetch_add(1, std::memory_order_relaxed);
    if (lanes == 8) leanEightDraws.fetch_add(1, std::memory_order_relaxed);
    if (lanes == 16) leanSixteenDraws.fetch_add(1, std::memory_order_relaxed);
}
void setLeanVertexLanes(int lanes) { leanLanesAllowed.store(lanes); }
uint64_t leanVertexWideDraws(int lanes)
{
    // Both arms are lvalues of one type, so the conditional yields a reference to the chosen
    // counter and nothing is copied.
    return (lanes == 16 ? leanSixteenDraws : leanEightDraws).load(std::memory_order_relaxed);
}

// Decides whether a draw's state fits this path and, if so, gathers what map() needs from it. It
// has to run before setAttributes(), which depends on stageCount, and before map() or mapRun(),
// neither of which checks usable. On false, some members may already hold the new state while
// others keep the old.
bool LeanVertexPath::prepare(const FixedStageSetup& s, const FvfLayout& layout, const ClipSetup& clip,
                             bool fogFromSpecular)
{
    // Cleared first so that each early return below leaves the path marked unusable.
    usable = false;
    // Blend weights in the vertex are read only by vertex blending: with it
    // off (one matrix, no indices), a skinned mesh's vertices (the processor
    // skinning path's) take this path too.
    if (layout.pretransformed || s.blendMatrices != 1 || s.indexedBlend || s.needEyeDistance || s.fogVertex ||
        clip.planeCount != 0)
        return false;
    // The specular flag matters only with lighting on; unlit vertices just pass their own specular
    // colour through.
    if (s.lighting && s.specular) return false;
    lighting = s.lighting;
    lightCount = 0;
    if (lighting) {
        for (const auto& L : s.lights) {
            // Testing the count before the increment keeps the index inside lights; one
            // directional light too many is refused, not dropped.
            if (L.light.type != LIGHT_DIRECTIONAL || lightCount >= kMaxLights) return false;
            Light& l = lights[lightCount++];
            // Reversed so that a surface facing the light gets a positive dot product: a direction
            // of (0, 0, 1) and a normal of (0, 0, -1) give 1.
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
        // A set number beyond the limit falls back to set 0, which keeps map() inside the layout's
        // arrays.
        texSet[st] = set < kMaxTexCoords ? int(set) : 0;
        // Only the low byte decides; a flag set above it does not turn the transform on by itself.
        texTransform[st] = (sc.flags & 0xFF) != TTFF_DISABLE;
        texMatrix[st] = sc.transform;
    }
    // The first matrix is enough because blending and indexed matrices were refused above.
    worldView = s.worldView[0];
    projection = s.projection;
    normalMatrix = s.normalMatrix[0];
    needNormals = s.needNormals;
    normalize = s.normalize;
    layoutOf = layout;
    // Which colour each material term takes, as the general stage picks it.
    auto source = [&](uint32_t src) {
        // The result indexes map()'s colours array: 1 is the vertex diffuse, 2 the vertex
        // specular, and 0 means the material. A vertex colour that the layout lacks falls back to
        // the material.
        if (!s.colourVertex) return 0;
        if (src == MCS_COLOR1 && layout.diffuse >= 0) return 1;
        if (src == MCS_COLOR2 && layout.specular >= 0) return 2;
        return 0;
    };
    diffuseFrom = source(s.diffuseSource);
    ambientFrom = source(s.ambientSource);
    emissiveFrom = source(s.emissiveSource);
    // This order fixes the meaning of material[0], [1] and [2], which map() reads as diffuse,
    // ambient and emissive.
    const ColorValue* mats[3] = {&s.material.diffuse, &s.material.ambient, &s.material.emissive};
    for (int m = 0; m < 3; ++m) {
        const ColorValue& c = *mats[m];
        material[m][0] = c.r, material[m][1] = c.g, material[m][2] = c.b, material[m][3] = c.a;
    }
    // Every directional light adds its ambient part alike to every vertex:
    // the sum, in the stage's order, once per draw.
    ambient[0] = s.ambient.r, ambient[1] = s.ambient.g, ambient[2] = s.ambient.b;
    // Added light by light, since floating-point sums depend on order. A scene ambient of 0.2 with
    // lights of 0.1 and 0.3 comes to about 0.6, and map() then has only the diffuse parts left to
    // sum.
    for (int i = 0; i < lightCount; ++i)
        for (int c = 0; c < 3; ++c) ambient[c] += lights[i].ambient[c] * 1.0f;
    this->fogFromSpecular = fogFromSpecular;
    const RasterViewport& vp = clip.viewport;
    vpX = float(vp.x), vpY = float(vp.y), vpW = float(vp.width), vpH = float(vp.height);
    minZ = vp.minZ, zRange = vp.maxZ - vp.minZ;
    const int allowed = leanLanesAllowed.load(std::memory_order_relaxed);
    // Takes the widest form that both the cap and the processor allow. A cap of 12 gives 8 lanes
    // with AVX2, and a cap of 16 without AVX-512 also falls to 8. Four is the floor, whatever the
    // cap.
    lanes = allowed >= 16 && haveAvx512() ? 16 : allowed >= 8 && haveAvx2() ? 8 : 4;
    usable = true;
    return true;
}

// Records which floats of the raster vertex map() copies out behind the position, in the caller's
// order. With two stages the accepted slots are 4 to 12 and 14 to 21; slot 13 is refused because
// map() never fills it.
bool LeanVertexPath::setAttributes(const uint16_t* floats, int count)
{
    // Only what map() writes: the colours, the fog factor and the sets of
    // the stages that sample.
    attrCount = 0;
    for (int a = 0; a < count; ++a) {
        const int f = floats[a];
        const bool written = (f >= kDiffuseFloat && f <= kFogFloat) ||
                             (f >= kTexFloat && f < kTexFloat + 4 * int(stageCount));
        // map() leaves its scratch vertex uninitialised, so accepting an unwritten slot would send
        // garbage to the rasteriser. After a refusal attrCount stays 0.
        if (!written || a >= int(sizeof attrFloats / sizeof attrFloats[0])) return false;
        attrFloats[a] = uint16_t(f);
    }
    attrCount = count;
    return true;
}

// Handles one vertex. A non-zero result is its view-volume code, and out is then untouched; on 0,
// out holds 4 + attrCount floats: screen x, y, depth, 1/w and the chosen attributes.
uint32_t LeanVertexPath::map(const uint8_t* v, float* out) const
{
    const FvfLayout& l = layoutOf;
    float pos[3];
    std::memcpy(pos, v, 12);
    const Matrix& m = worldView;
    float eye[4], clipPos[4];
    // Row vector times matrix, with an implied w of 1 that brings in the translation row.
    // World-view and projection are applied one after the other; a single combined matrix would
    // round differently.
    for (int j = 0; j < 4; ++j) eye[j] = pos[0] * m.m[0][j] + pos[1] * m.m[1][j] + pos[2] * m.m[2][j] + 1.0f * m.m[3][j];
    const Matrix& p = projection;
    for (int j = 0; j < 4; ++j)
        clipPos[j] = eye[0] * p.m[0][j] + eye[1] * p.m[1][j] + eye[2] * p.m[2][j] + eye[3] * p.m[3][j];
    const uint32_t code = viewCode(clipPos);
    if (code) return code;

    // Slots 0 to 3 stay unset, as the position goes straight to out.
    alignas(16) float rv[kRasterFloats];
    // A vertex without colours counts as opaque white with a specular of zero, alpha included. A
    // negative offset in the layout marks a missing colour.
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
            // The offset is not tested here, so needNormals may be set only with a layout that has
            // a normal.
            std::memcpy(n, v + l.normal, 12);
            const Matrix& nm = normalMatrix;
            n0 = n[0] * nm.m[0][0] + n[1] * nm.m[1][0] + n[2] * nm.m[2][0];
            n1 = n[0] * nm.m[0][1] + n[1] * nm.m[1][1] + n[2] * nm.m[2][1];
            n2 = n[0] * nm.m[0][2] + n[1] * nm.m[1][2] + n[2] * nm.m[2][2];
        }
        if (normalize) {
            const float len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
            // A zero normal is left as it is, which avoids dividing by zero; its dot products are
            // then 0 and no light adds diffuse.
            if (len > 0.0f) {
                const float inv = 1.0f / len;
                n0 *= inv;
                n1 *= inv;
                n2 *= inv;
            }
        }
        // Entry 0 only keeps the indices aligned with the codes from prepare(); the selections
        // below go to the material row directly when the code is 0.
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
            // Lights behind the surface add nothing. A NaN product does not take this exit; it
            // spoils the sums and is turned into 0 by the final saturate.
            if (ndotl <= 0.0f) continue;
            d0 += L.diffuse[0] * ndotl * 1.0f;
            d1 += L.diffuse[1] * ndotl * 1.0f;
            d2 += L.diffuse[2] * ndotl * 1.0f;
        }
        // Ambient, diffuse and emissive in one sum: with ma 1, a0 0.2, md 0.5, d0 0.8 and me 0 the
        // channel is 0.2 + 0.4 = 0.6.
        rv[kDiffuseFloat + 0] = saturate(clamp01(ma[0] * a0 + md[0] * d0 + me[0]));
        rv[kDiffuseFloat + 1] = saturate(clamp01(ma[1] * a1 + md[1] * d1 + me[1]));
        rv[kDiffuseFloat + 2] = saturate(clamp01(ma[2] * a2 + md[2] * d2 + me[2]));
        // Alpha comes from the diffuse source alone; lights do not change it.
        rv[kDiffuseFloat + 3] = saturate(clamp01(md[3]));
        // prepare() refuses lit specular, so no light can contribute to these channels.
        rv[kSpecularFloat + 0] = rv[kSpecularFloat + 1] = rv[kSpecularFloat + 2] = 0.0f;
        rv[kSpecularFloat + 3] = saturate(specular[3]);
    }
    // Lit or not, the specular alpha is the vertex's own.
    rv[kFogFloat] = fogFromSpecular ? saturate(specular[3]) : 1.0f;
    for (uint32_t st = 0; st < stageCount; ++st) {
        const int set = texSet[st];
        // A stage whose set the layout lacks gets the same values as a two-float set holding (0,
        // 0).
        float src[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        if (set < l.texCount) {
            const int n = l.texSize[set];
            for (int k = 0; k < 4; ++k) {
                // A short set is padded with a 1 right after its last float and zeros beyond:
                // (0.25, 0.5) becomes (0.25, 0.5, 1, 0). With two floats, the third matrix row
                // therefore acts as the translation.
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
    // w can be 0 here only when x, y and z are 0 too, as the view test rejects the rest; the
    // factor of 1 keeps infinity out of the output.
    const float inv = w != 0.0f ? 1.0f / w : 1.0f;
    // Maps [-1, 1] to the viewport: with vpX 0 and vpW 640, an x/w of 0.5 gives 1.5 * 640 * 0.5 =
    // 480. For y the sign is flipped, so y/w of 1 lands on the top edge.
    out[0] = vpX + (1.0f + clipPos[0] * inv) * vpW * 0.5f;
    out[1] = vpY + (1.0f - clipPos[1] * inv) * vpH * 0.5f;
    // Multiplying by a rounded reciprocal can stray just past 1, so the quotient is clamped before
    // scaling to the depth range.
    out[2] = minZ + saturate(clipPos[2] * inv) * zRange;
    out[3] = inv;
    for (int a = 0; a < attrCount; ++a) out[4 + a] = rv[attrFloats[a]];
    return 0;
}

#if defined(__SSE2__)
namespace {

// One float of each of four vertices as lanes, straight from the loads.
inline __m128 floatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return _mm_set_ss(f);
}

// The four-lane vector for vertex_lean_lanes.h.
struct V4 {
    using F = __m128;
    using I = __m128i;
    static constexpr int N = 4;
    using M = F;  // lanes of all ones or zeros
    static M both(M a, M b) { return and_(a, b); }
    static F splat(float f) { return _mm_set1_ps(f); }
    static F zero() { return _mm_setzero_ps(); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    static F lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F le(F a, F b) { return _mm_cmple_ps(a, b); }
    static F gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    // True for NaN, unlike gt, and so the exact opposite of the scalar test ndotl <= 0.
    static F nle(F a, F b) { return _mm_cmpnle_ps(a, b); }
    static F neq(F a, F b) { return _mm_cmpneq_ps(a, b); }
    static F and_(F a, F b) { return _mm_and_ps(a, b); }
    static F or_(F a, F b) { return _mm_or_ps(a, b); }
    static F andnot(F a, F b) { return _mm_andnot_ps(a, b); }
    // Works bit by bit, so each mask lane must be all ones or all zeros; a is taken where it is
    // ones.
    static F select(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // v > 0 ? (v < 1 ? v : 1) : 0, NaN to 0.
    static F saturate(F v) { return and_(gt(v, zero()), select(lt(v, splat(1.0f)), v, splat(1.0f))); }
    static F finite(F v)
    {
        // Clearing the sign bit gives the magnitude; infinity is not below INFINITY and NaN
        // compares false, so both fail.
        return _mm_cmplt_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), splat(INFINITY));
    }
    static int mask(F v) { return _mm_movemask_ps(v); }
    // Needs 16-byte alignment, as does store; the row functions below accept any address.
    static F load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, F v) { _mm_store_ps(p, v); }
    static F fieldLanes(const uint8_t* const* v, int offset)
    {
        // The first unpack gives vertices 0 and 1 in its low half, the second 2 and 3, and movelh
        // joins them in vertex order.
        return _mm_movelh_ps(_mm_unpacklo_ps(floatAt(v[0] + offset), floatAt(v[1] + offset)),
                             _mm_unpacklo_ps(floatAt(v[2] + offset), floatAt(v[3] + offset)));
    }
    // The bits pass only through loads and shuffles, never arithmetic, so a packed colour survives
    // being carried as a float.
    static I words(const uint8_t* const* v, int offset) { return _mm_castps_si128(fieldLanes(v, offset)); }
    static F byteLanes(I words, int shift)
    {
        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(words, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(0xFF)));
    }
    static void row4(const uint8_t* const* v, int offset, F* out)
    {
        // Reads 16 bytes at the offset from each vertex, so all of them must be readable. The
        // transpose then turns four vertices into one vector per component.
        F r0 = _mm_loadu_ps(reinterpret_cast<const float*>(v[0] + offset)),
          r1 = _mm_loadu_ps(reinterpret_cast<const float*>(v[1] + offset)),
          r2 = _mm_loadu_ps(reinterpret_cast<const float*>(v[2] + offset)),
          r3 = _mm_loadu_ps(reinterpret_cast<const float*>(v[3] + offset));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = r0, out[1] = r1, out[2] = r2, out[3] = r3;
    }
    static void storeRows(F a, F b, F c, F d, float* out, size_t outStride)
    {
        // The inverse of row4: component vectors become one row per vertex. outStride counts
        // floats, not bytes.
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(out, a);
        _mm_storeu_ps(out + outStride, b);
        _mm_storeu_ps(out + 2 * outStride, c);
        _mm_storeu_ps(out + 3 * outStride, d);
    }
    static void storeRows8(F a, F b, F c, F d, F e, F f, F g, F h, float* out, size_t outStride)
    {
        storeRows(a, b, c, d, out, outStride);
        storeRows(e, f, g, h, out + 4, outStride);
    }
};

#include "platform/gfx/vertex_lean_lanes.h"

}  // namespace
#endif

// Maps count vertices in the width that prepare() chose. stride is in bytes while outStride is in
// floats.
uint32_t LeanVertexPath::mapRun(const uint8_t* v, size_t stride, uint32_t count, float* out, size_t outStride) const
{
#if defined(__SSE2__)
    // The wide versions may be entered only through this choice, since prepare() checked the
    // processor when it set lanes.
    if (lanes == 16) return leanMapSixteen(*this, v, stride, count, out, outStride);
    if (lanes == 8) return leanMapEight(*this, v, stride, count, out, outStride);
    return mapRunLanes<V4>(*this, v, stride, count, out, outStride);
#else
    // The codes are OR-ed without an early exit: 0 means every vertex was written, and otherwise
    // those outside leave their output rows as they were.
    uint32_t any = 0;
    for (uint32_t k = 0; k < count; ++k) any |= map(v + size_t(k) * stride, out + k * outStride);
    return any;
#endif
}

}  // namespace gfx
