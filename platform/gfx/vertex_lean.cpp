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
    ambient[0] = s.ambient.r, ambient[1] = s.ambient.g, ambient[2] = s.ambient.b;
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
        float a0 = ambient[0], a1 = ambient[1], a2 = ambient[2];
        float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f;
        const bool hasNormal = l.normal >= 0;
        for (int i = 0; i < lightCount; ++i) {
            const Light& L = lights[i];
            // A directional light: no attenuation, no cone (a factor of one).
            a0 += L.ambient[0] * 1.0f;
            a1 += L.ambient[1] * 1.0f;
            a2 += L.ambient[2] * 1.0f;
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

}  // namespace gfx
