#include "platform/gfx/raster_cover.h"

#include <cmath>

namespace gfx {

namespace {

bool sameSurface(const SurfaceView& a, const SurfaceView& b) {
    return a.bits == b.bits && a.pitch == b.pitch && a.format == b.format;
}

// Depth words whose every bit a depth write decides but the stencil bits,
// which it keeps: a write over earlier writes leaves what it alone leaves.
bool depthWriteOverwrites(Format f) { return f == FMT_D24S8 || f == FMT_D24X8 || f == FMT_D24X4S4; }

bool plainArg(const StageArg& a) { return !a.complement && !a.alphaReplicate; }
bool diffuseArg(const StageArg& a) { return plainArg(a) && (a.source == TA_DIFFUSE || a.source == TA_CURRENT); }

// What the alpha the test sees is the diffuse alpha times (1, or 2 or 4 for
// a doubling or quadrupling modulate): the diffuse alpha selected, or
// modulated by an unbound texture's 1 (the engine's untextured overlays);
// 0 when it is anything else.
float diffuseAlphaScale(const DrawProgram& p) {
    if (p.passDiffuse) return 1.0f;
    if (p.usesTemp || p.stageCount < 1) return 0.0f;
    const StageProgram& s0 = p.stages[0];
    if (s0.toTemp) return 0.0f;
    float scale = 0.0f;
    const StageArg &a = s0.alphaArg[0], &b = s0.alphaArg[1];
    auto unboundTexture = [&](const StageArg& t) { return plainArg(t) && t.source == TA_TEXTURE && !p.samplers[0].tex; };
    switch (s0.alphaOp) {
    case TOP_DISABLE: scale = 1.0f; break;
    case TOP_SELECTARG1: scale = diffuseArg(a) ? 1.0f : 0.0f; break;
    case TOP_SELECTARG2: scale = diffuseArg(b) ? 1.0f : 0.0f; break;
    case TOP_MODULATE:
    case TOP_MODULATE2X:
    case TOP_MODULATE4X:
        // (1 times the alpha is the alpha; doubling and quadrupling are exact.)
        if ((diffuseArg(a) && unboundTexture(b)) || (unboundTexture(a) && diffuseArg(b)))
            scale = s0.alphaOp == TOP_MODULATE ? 1.0f : s0.alphaOp == TOP_MODULATE2X ? 2.0f : 4.0f;
        break;
    default: return 0.0f;
    }
    // Later stages that leave the alpha alone.
    for (int s = 1; s < p.stageCount; ++s)
        if (p.stages[s].alphaOp != TOP_DISABLE || p.stages[s].toTemp) return 0.0f;
    return scale;
}

bool alphaPasses(uint32_t func, uint32_t a, uint32_t ref) {
    switch (func) {
    case CMP_LESS: return a < ref;
    case CMP_EQUAL: return a == ref;
    case CMP_LESSEQUAL: return a <= ref;
    case CMP_GREATER: return a > ref;
    case CMP_NOTEQUAL: return a != ref;
    case CMP_GREATEREQUAL: return a >= ref;
    case CMP_ALWAYS: return true;
    default: return false;
    }
}

}  // namespace

bool drawIgnoresTarget(const DrawProgram& p) {
    const Format f = p.st.renderTarget.format;
    if ((f != FMT_A8R8G8B8 && f != FMT_X8R8G8B8) || !p.valid || !p.store || !p.writesColour || p.writeMask != 0xf || p.maskFn || p.loadDest || p.blend ||
        p.storeBlendsSrcAlpha || p.fillMode != FILL_SOLID || p.pointSprite || p.stencilEnabled)
        return false;
    if (p.depthEnabled && p.st.renderStates[RS_ZFUNC] != CMP_ALWAYS) return false;
    // The alpha test: none, or one on the diffuse alpha (decided per
    // primitive); the specular colour added never reaches the alpha, but a
    // draw with one is no cover that matters.
    return !p.alphaTest || (diffuseAlphaScale(p) != 0.0f && !p.specularAdd);
}

bool coverAlphaPasses(const DrawProgram& p, const Plane* planes, bool affine) {
    if (!p.alphaTest) return true;
    // The diffuse alpha is the fourth attribute: plane 5. Constant over the
    // primitive and read without a divide, it is c at every pixel.
    const Plane& a = planes[5];
    if (a.dx != 0.0f || a.dy != 0.0f || !std::isfinite(a.c) || (p.attrs[3].perspective && !affine)) return false;
    const float v = a.c * diffuseAlphaScale(p);
    const float s = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return alphaPasses(p.st.renderStates[RS_ALPHAFUNC], uint32_t(s * 255.0f + 0.5f), p.alphaRef);
}

bool drawHiddenBy(const DrawProgram& q, const DrawProgram& cover) {
    if (q.stencilEnabled || !sameSurface(q.st.renderTarget, cover.st.renderTarget)) return false;
    if (!q.depthWrite) return true;
    return cover.depthWrite && sameSurface(q.st.depthStencil, cover.st.depthStencil) &&
           depthWriteOverwrites(q.st.depthStencil.format);
}

bool clearHiddenBy(uint32_t flags, const RasterRect& rect, const SurfaceView& target, const SurfaceView& depth,
                   const DrawProgram& cover) {
    if (flags & CLEAR_STENCIL) return false;
    // Only within the target, which the cover's tile test measures.
    const SurfaceView& rt = cover.st.renderTarget;
    if (rect.left < 0 || rect.top < 0 || rect.right > int32_t(rt.width) || rect.bottom > int32_t(rt.height))
        return false;
    if ((flags & CLEAR_TARGET) && !sameSurface(target, rt)) return false;
    if (flags & CLEAR_ZBUFFER)
        return cover.depthWrite && sameSurface(depth, cover.st.depthStencil) && depthWriteOverwrites(depth.format);
    return true;
}

}  // namespace gfx
