// The fixed-function vertex stage: vertex blending, transform, lighting with
// material sources, vertex fog, texture-coordinate generation and texture
// transforms. It writes the same record a vertex program writes.
#include <algorithm>
#include <cmath>

#include "platform/gfx/device_internal.h"

namespace gfx {

namespace {

// Points are row vectors multiplied from the left, so a translation sits in row 3 and is scaled by
// p[3]. Each out[j] reads all of p after earlier elements of out were written, so out must not
// overlap p.
inline void transformPoint(const float* p, const Matrix& m, float* out)
{
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + p[3] * m.m[3][j];
}

// Uses only the upper 3x3, so a translation cannot shift a normal. The result is not rescaled, and
// out must not overlap n.
inline void transformNormal(const float* n, const Matrix& m, float* out)
{
    for (int j = 0; j < 3; ++j) out[j] = n[0] * m.m[0][j] + n[1] * m.m[1][j] + n[2] * m.m[2][j];
}

inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is instead of being divided by zero, so callers may get a length of
// 0 back, not always 1.
inline void normalise3(float* v)
{
    float len = std::sqrt(dot3(v, v));
    if (len > 0.0f) {
        float inv = 1.0f / len;
        v[0] *= inv;
        v[1] *= inv;
        v[2] *= inv;
    }
}

// Returns a pointer into the caller's data, not a copy. The material colour is passed as the
// address of its r member and later indexed, which relies on r, g, b and a lying next to each
// other as floats.
inline const float* pick(uint32_t source, const float* material, const float* colour1, const float* colour2,
                         bool haveColour1, bool haveColour2)
{
    // A vertex colour the vertex does not have falls back to the material.
    if (source == MCS_COLOR1 && haveColour1) return colour1;
    if (source == MCS_COLOR2 && haveColour2) return colour2;
    return material;
}

}  // namespace

// Blending yields one camera-space position and normal, and lighting, fog and generated texture
// coordinates all read these. The setup must agree with itself: lighting or generated coordinates
// that use the normal need needNormals, and range fog needs needEyeDistance, otherwise they work
// with zeros. Both out and eyeDistance are written unconditionally.
void fixedVertexStage(const FixedStageSetup& s, const FvfLayout& layout, const VertexInput& in,
                      VertexStageOutput* out, float* eyeDistance)
{
    // ---- Position and normal in camera space, with vertex blending.
    float eye[4] = {0, 0, 0, 0};
    float normal[3] = {0, 0, 0};
    int matrices = s.blendMatrices;
    if (matrices <= 1) {
        transformPoint(in.position, s.worldView[0], eye);
        if (s.needNormals) transformNormal(in.normal, s.normalMatrix[0], normal);
    } else {
        // The vertex stores one weight fewer than there are matrices, and the last matrix gets the
        // remainder so the weights sum to 1. With three matrices and stored weights 0.5 and 0.3,
        // the last one gets 0.2.
        float last = 1.0f;
        for (int i = 0; i < matrices; ++i) {
            float w;
            if (i < matrices - 1) {
                w = in.weights[i];
                last -= w;
            } else {
                w = last;
            }
            // Indices come from vertex data, so they are capped to stay within the four matrices:
            // an index of 7 uses matrix 3. Without indexing, matrix i goes with weight i.
            int m = s.indexedBlend ? std::min<int>(in.indices[i], 3) : i;
            float p[4], n[3];
            transformPoint(in.position, s.worldView[m], p);
            for (int k = 0; k < 4; ++k) eye[k] += w * p[k];
            if (s.needNormals) {
                transformNormal(in.normal, s.normalMatrix[m], n);
                for (int k = 0; k < 3; ++k) normal[k] += w * n[k];
            }
        }
    }
    // Projection is applied once, after blending, because the blend matrices stop at camera space.
    transformPoint(eye, s.projection, out->position);
    // Scaling matrices and blending both change the normal's length: two perpendicular unit
    // normals blended at 0.5 each give a length of about 0.71, which would dim the diffuse term by
    // the same factor.
    if (s.normalize) normalise3(normal);

    // The distance to the eye serves range fog and point scaling only.
    float eyeLen = s.needEyeDistance ? std::sqrt(dot3(eye, eye)) : 0.0f;
    *eyeDistance = eyeLen;

    // ---- Colours.
    bool haveDiffuse = layout.diffuse >= 0, haveSpecular = layout.specular >= 0;
    // Without lighting the vertex colours pass through unclamped. fvfFetch has already filled in
    // white diffuse and zero specular for a vertex that lacks them.
    if (!s.lighting) {
        for (int k = 0; k < 4; ++k) {
            out->diffuse[k] = in.diffuse[k];
            out->specular[k] = in.specular[k];
        }
    } else {
        bool cv = s.colourVertex;
        // With colourVertex off, 0 is passed as the source so that the material colour is chosen
        // whatever the vertex holds.
        const float* md = pick(cv ? s.diffuseSource : 0, &s.material.diffuse.r, in.diffuse, in.specular,
                               haveDiffuse, haveSpecular);
        const float* ma = pick(cv ? s.ambientSource : 0, &s.material.ambient.r, in.diffuse, in.specular,
                               haveDiffuse, haveSpecular);
        const float* ms = pick(cv ? s.specularSource : 0, &s.material.specular.r, in.diffuse, in.specular,
                               haveDiffuse, haveSpecular);
        const float* me = pick(cv ? s.emissiveSource : 0, &s.material.emissive.r, in.diffuse, in.specular,
                               haveDiffuse, haveSpecular);
        // Light is summed per kind first and multiplied by the material colours once after the
        // loop. The global ambient is the starting value, so it reaches the vertex even with no
        // lights.
        float amb[3] = {s.ambient.r, s.ambient.g, s.ambient.b};
        float dif[3] = {0, 0, 0};
        float spe[3] = {0, 0, 0};
        bool hasNormal = layout.normal >= 0;
        for (const auto& L : s.lights) {
            float ldir[3];  // from the vertex toward the light
            float atten = 1.0f, spot = 1.0f;
            // A directional light has no position, so range, attenuation and cone are skipped and
            // atten and spot stay 1.
            if (L.light.type == LIGHT_DIRECTIONAL) {
                ldir[0] = -L.dir[0];
                ldir[1] = -L.dir[1];
                ldir[2] = -L.dir[2];
            } else {
                ldir[0] = L.pos[0] - eye[0];
                ldir[1] = L.pos[1] - eye[1];
                ldir[2] = L.pos[2] - eye[2];
                float d = std::sqrt(dot3(ldir, ldir));
                if (d > L.light.range) continue;  // beyond its range a light adds nothing
                float den = L.light.attenuation0 + L.light.attenuation1 * d + L.light.attenuation2 * d * d;
                // The guard covers attenuation factors that are all zero. With factors 1, 0 and
                // 0.25 at distance 2, den is 2 and the light arrives at half strength.
                atten = den > 0.0f ? 1.0f / den : 1.0f;
                // With the light exactly at the vertex, ldir stays zero; ndotl is then 0 and only
                // the light's ambient part is added.
                if (d > 0.0f) {
                    ldir[0] /= d;
                    ldir[1] /= d;
                    ldir[2] /= d;
                }
                if (L.light.type == LIGHT_SPOT) {
                    // ldir points toward the light and L.dir away from it, hence the minus sign.
                    // The result is the cosine of the angle off the cone's axis, provided L.dir
                    // has unit length.
                    float rho = -dot3(ldir, L.dir);
                    // Testing the outer cone first also protects the division below: if both
                    // cosines are equal, no rho can pass this test and still enter the second
                    // branch.
                    if (rho <= L.cosHalfPhi)
                        spot = 0.0f;
                    else if (rho <= L.cosHalfTheta) {
                        // t runs from 0 at the outer cone to 1 at the inner one. With cosines 0.5
                        // and 0.9, a rho of 0.7 gives t = 0.5, and a falloff of 2 turns that into
                        // 0.25.
                        float t = (rho - L.cosHalfPhi) / (L.cosHalfTheta - L.cosHalfPhi);
                        spot = L.light.falloff == 1.0f ? t : std::pow(std::max(t, 0.0f), L.light.falloff);
                    }
                }
            }
            float k = atten * spot;
            amb[0] += L.light.ambient.r * k;
            amb[1] += L.light.ambient.g * k;
            amb[2] += L.light.ambient.b * k;
            // Ambient is added before this check, so a vertex without a normal still receives it.
            if (!hasNormal || k == 0.0f) continue;
            float ndotl = dot3(normal, ldir);
            // A surface facing away gets neither diffuse nor specular light, since this also skips
            // the highlight below.
            if (ndotl <= 0.0f) continue;
            dif[0] += L.light.diffuse.r * ndotl * k;
            dif[1] += L.light.diffuse.g * ndotl * k;
            dif[2] += L.light.diffuse.b * ndotl * k;
            if (s.specular) {
                float h[3];
                if (s.localViewer) {
                    float toEye[3] = {-eye[0], -eye[1], -eye[2]};
                    normalise3(toEye);
                    h[0] = toEye[0] + ldir[0];
                    h[1] = toEye[1] + ldir[1];
                    h[2] = toEye[2] + ldir[2];
                } else {
                    // A viewer at infinity: toward the eye is -z in camera space.
                    h[0] = ldir[0];
                    h[1] = ldir[1];
                    h[2] = ldir[2] - 1.0f;
                }
                normalise3(h);
                float ndoth = dot3(normal, h);
                if (ndoth > 0.0f) {
                    // A power of zero gives a constant highlight of 1 wherever ndoth is positive,
                    // without calling pow.
                    float p = s.material.power > 0.0f ? std::pow(ndoth, s.material.power) : 1.0f;
                    spe[0] += L.light.specular.r * p * k;
                    spe[1] += L.light.specular.g * p * k;
                    spe[2] += L.light.specular.b * p * k;
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            // Clamping waits until the sum is complete, so contributions of 0.8 and 0.6 saturate
            // at 1 only here.
            out->diffuse[c] = std::clamp(ma[c] * amb[c] + md[c] * dif[c] + me[c], 0.0f, 1.0f);
            out->specular[c] = s.specular ? std::clamp(ms[c] * spe[c], 0.0f, 1.0f) : 0.0f;
        }
        // Alpha comes from the chosen diffuse source alone; lights do not change it.
        out->diffuse[3] = std::clamp(md[3], 0.0f, 1.0f);
        // The specular alpha is the vertex's own: it carries a fog factor
        // when neither fog mode computes one.
        out->specular[3] = in.specular[3];
    }

    // ---- Vertex fog.
    out->fog = 1.0f;
    if (s.fogVertex) {
        // Depth is taken as a magnitude, so the sign of z does not matter. Range fog uses the true
        // distance, which does not change when the camera merely turns.
        float d = s.rangeFog ? eyeLen : std::fabs(eye[2]);
        float f = 1.0f;
        switch (s.fogMode) {
            case FOG_LINEAR:
                // A factor of 1 means no fog: with start 10 and end 50, a distance of 20 gives 30
                // / 40 = 0.75. Equal start and end would divide by zero, so they become a hard
                // step.
                f = s.fogEnd != s.fogStart ? (s.fogEnd - d) / (s.fogEnd - s.fogStart) : (d < s.fogEnd ? 1.0f : 0.0f);
                break;
            case FOG_EXP:
                f = std::exp(-s.fogDensity * d);
                break;
            case FOG_EXP2: {
                float x = s.fogDensity * d;
                f = std::exp(-x * x);
                break;
            }
            default:
                break;
        }
        out->fog = std::clamp(f, 0.0f, 1.0f);
    }

    // ---- Texture coordinates, per stage.
    for (uint32_t st = 0; st < kMaxTexCoords; ++st) {
        float* t = out->tex[st];
        // Coordinate sets from stageCount upward are not written and keep whatever the record held
        // before.
        if (st >= s.stageCount) break;  // stages that sample nothing
        const auto& sc = s.stages[st];
        float src[4];
        // The high half of the index selects how coordinates are generated; the low half names a
        // vertex set and matters only in the default case.
        switch (sc.index & 0xFFFF0000u) {
            case TSS_TCI_CAMERASPACENORMAL:
                src[0] = normal[0], src[1] = normal[1], src[2] = normal[2], src[3] = 1.0f;
                break;
            case TSS_TCI_CAMERASPACEPOSITION:
                src[0] = eye[0], src[1] = eye[1], src[2] = eye[2], src[3] = 1.0f;
                break;
            case TSS_TCI_CAMERASPACEREFLECTIONVECTOR: {
                // The eye ray mirrored about the normal.
                float e[3] = {eye[0], eye[1], eye[2]};
                if (s.localViewer)
                    normalise3(e);
                else
                    e[0] = 0.0f, e[1] = 0.0f, e[2] = 1.0f;
                float n[3] = {normal[0], normal[1], normal[2]};
                // This mirror formula assumes a unit normal. For e = (0, 0, 1) and n = (0, 0, -1),
                // k is -2 and the result is (0, 0, -1), straight back to the viewer.
                float k = 2.0f * dot3(e, n);
                src[0] = e[0] - k * n[0];
                src[1] = e[1] - k * n[1];
                src[2] = e[2] - k * n[2];
                src[3] = 1.0f;
                break;
            }
            default: {
                uint32_t set = sc.index & 0xFFFFu;
                // A set number out of range reads set 0 instead of running past the array.
                const float* c = in.tex[set < kMaxTexCoords ? set : 0];
                src[0] = c[0], src[1] = c[1], src[2] = c[2], src[3] = c[3];
                break;
            }
        }
        if ((sc.flags & 0xFF) != TTFF_DISABLE)
            transformPoint(src, sc.transform, t);
        else
            t[0] = src[0], t[1] = src[1], t[2] = src[2], t[3] = src[3];
    }

    // ---- Point size.
    out->pointSize = layout.pointSize >= 0 ? in.pointSize : s.pointSize;
}

}  // namespace gfx
