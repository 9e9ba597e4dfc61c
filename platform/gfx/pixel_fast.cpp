// Fused pixel routines: for the state combinations most draws use, the whole
// pipeline (depth, interpolation, sampling, the first stage, blending and the
// store) runs four pixels at a time in registers (eight with AVX2 and sixteen
// with AVX-512, when the processor has them), with no span arrays in
// between. Each routine does the very arithmetic of the general steps in the
// same order (a plane's value at a pixel depends on the pixel alone, and the
// same roundings follow), so the pixels are identical; the tests hold them
// to it.
//
// Covered: 32-bit ARGB/XRGB targets with every channel written; no depth, or
// a 24-bit depth surface, written before or, with the alpha test or stencil,
// after shading; any stencil function and operations beside a depth test
// (the actors' states: they count into the stencil what their shadows
// read); any alpha test; fog by the vertices' factor, none by depth; no
// specular; either the
// diffuse colour passed on, or one stage that modulates (once or doubled) or
// selects a 32-bit texture (point or bilinear, one level; wrapped on a
// power-of-two axis or clamped; or projected, with a border past its edges)
// or an unbound one (1 everywhere) and the
// diffuse colour, maybe followed by a stage that modulates by an unbound
// texture (which changes nothing); no blending, or two of the common factors
// added or subtracted.
#include "platform/gfx/pixel_fast.h"

namespace gfx {

#if defined(__SSE2__)

namespace {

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
    case TOP_MODULATE2X:
        if (s1 < 0 || s2 < 0 || s1 == s2) return false;
        *out = op == TOP_MODULATE ? COMB_MODULATE : COMB_MODULATE2X;
        return true;
    default: return false;
    }
}

// A second stage that leaves the first one's result as it is: it modulates
// the current colour by an unbound texture (1 in every channel; the first
// stage's result is already saturated, so x * 1 is x) or selects it, and
// keeps the alpha. The engine's default states leave such a stage on.
bool stageKeepsCurrent(const DrawProgram& p, int stage) {
    const StageProgram& sp = p.stages[stage];
    if (sp.toTemp || sp.alphaOp != TOP_DISABLE || !plainArg(sp.colourArg[0]) || !plainArg(sp.colourArg[1]))
        return false;
    const uint32_t a1 = sp.colourArg[0].source, a2 = sp.colourArg[1].source;
    switch (sp.colourOp) {
    case TOP_SELECTARG1: return a1 == TA_CURRENT;
    case TOP_SELECTARG2: return a2 == TA_CURRENT;
    case TOP_MODULATE:
        return !p.samplers[stage].tex &&
               ((a1 == TA_TEXTURE && a2 == TA_CURRENT) || (a1 == TA_CURRENT && a2 == TA_TEXTURE));
    default: return false;
    }
}

}  // namespace

FastRowsFn chooseFastRows(DrawProgram& p, PixelPaths paths, int* lanes) {
    int unused = 0;
    if (!lanes) lanes = &unused;
    if (paths == PixelPaths::General) return nullptr;
    const SurfaceView& rt = p.st.renderTarget;
    if (rt.format != FMT_A8R8G8B8 && rt.format != FMT_X8R8G8B8) return nullptr;
    // The alpha test is fused (with the depth write it holds back), and so
    // is stencil beside a depth test (by the routine that tests any depth
    // function).
    if (p.writeMask != 0xf || p.maskFn || p.specularAdd || p.fillMode != FILL_SOLID) return nullptr;
    // Fog by the vertices' factor (the effects' sprites) is fused; fog by
    // depth is not.
    if (p.fog && (!p.needVertexFog || p.fogAttr < 0)) return nullptr;
    if (p.stencilEnabled && (!p.depthEnabled || !p.lateDepth)) return nullptr;
    if (p.alphaTest) {
        const uint32_t f = p.st.renderStates[RS_ALPHAFUNC];
        if (f < CMP_NEVER || f > CMP_GREATEREQUAL) return nullptr;
    }
    // Blending: none, the source-alpha blend fused into the store, or two
    // factors of the common kinds added or subtracted.
    int blend = BLEND_NONE;
    auto fusedFactor = [](uint32_t f) { return f >= BLEND_ZERO && f <= BLEND_INVDESTCOLOR; };
    if (p.storeBlendsSrcAlpha) {
        blend = BLEND_SRC_ALPHA;
    } else if (p.blend) {
        if (p.blendOp != BLENDOP_ADD && p.blendOp != BLENDOP_SUBTRACT && p.blendOp != BLENDOP_REVSUBTRACT)
            return nullptr;
        if (!fusedFactor(p.srcBlend) || !fusedFactor(p.destBlend)) return nullptr;
        blend = BLEND_FACTORS;
    } else if (p.loadDest) {
        return nullptr;
    }
    p.fastBlendKeeps = blend == BLEND_FACTORS && p.srcBlend == BLEND_ZERO && p.destBlend == BLEND_ONE &&
                       p.blendOp == BLENDOP_ADD;
    p.fastAlphaFill = rt.format == FMT_X8R8G8B8 ? 0xff000000u : 0u;
    // Depth: none or 24 bits in a 32-bit word, tested before shading.
    uint32_t func = kNoDepth, drawnFunc = kNoDepth;
    if (p.depthEnabled) {
        Format f = p.st.depthStencil.format;
        if (f != FMT_D24S8 && f != FMT_D24X8 && f != FMT_D24X4S4) return nullptr;
        func = p.st.renderStates[RS_ZFUNC];
        if (func < CMP_NEVER || func > CMP_ALWAYS) func = CMP_ALWAYS;
        drawnFunc = func;
        // Depth held back for the alpha test: the routine that tests any
        // function, so that the common ones' routines carry no such path.
        if (p.lateDepth || p.stencilEnabled) func = kAnyDepth;
        p.fastStencilMask = f == FMT_D24S8 ? 0xffu : f == FMT_D24X4S4 ? 0xfu : 0u;
    } else if (p.earlyDepth) {
        return nullptr;
    }
    int tex = TEX_NONE;
    p.fastColour = COMB_PASS;
    p.fastAlpha = COMB_PASS;
    p.fastUnboundTexture = false;
    p.fastProjected = false;
    p.fastTexture = {};
    p.fastDivisorAttr = -1;
    if (!p.passDiffuse) {
        if (p.stageCount < 1 || p.stageCount > 2 || p.usesTemp) return nullptr;
        if (p.stageCount == 2 && !stageKeepsCurrent(p, 1)) return nullptr;
        const StageProgram& s0 = p.stages[0];
        Combine c, a;
        if (s0.toTemp || !stageCombine(s0.colourOp, s0.colourArg, &c) || !stageCombine(s0.alphaOp, s0.alphaArg, &a))
            return nullptr;
        p.fastColour = c;
        p.fastAlpha = a;
        // An unbound texture reads as 1 in every channel: no sampling.
        p.fastUnboundTexture = !p.samplers[0].tex;
        auto textured = [](Combine m) { return m == COMB_TEXTURE || m == COMB_MODULATE || m == COMB_MODULATE2X; };
        if (!p.fastUnboundTexture && (textured(c) || textured(a))) {
            const StageSampler& ss = p.samplers[0];
            // A projected texture (a projected shadow on its receivers) is
            // read with a border past both edges on both axes (whatever lies
            // beyond the projector's frustum): the projected routines alone
            // test for it, so that the others carry no such test.
            const bool projected = p.projected[0];
            const bool border = ss.addressU == TADDRESS_BORDER && ss.addressV == TADDRESS_BORDER;
            auto addressing = [](uint32_t mode) { return mode == TADDRESS_WRAP || mode == TADDRESS_CLAMP; };
            if (!ss.tex || ss.needLod || (!(projected && border) && (!addressing(ss.addressU) || !addressing(ss.addressV))) ||
                p.coordAttr[0][0] < 0 || p.coordAttr[0][1] < 0)
                return nullptr;
            const SurfaceView& lv = ss.tex->levels[ss.baseLevel];
            // The general fetch makes an X8R8G8B8 texel opaque but not the
            // border colour: bordered, the routines take textures with alpha.
            if (border && lv.format != FMT_A8R8G8B8) return nullptr;
            p.fastProjected = projected;
            p.fastDivisorAttr = projected ? p.coordAttr[0][0] + p.projComponent[0] : -1;
            // Wrapping masks the texel index, so a wrapped axis must be a
            // power of two. Texel offsets are taken in 32 bits.
            if ((lv.format != FMT_A8R8G8B8 && lv.format != FMT_X8R8G8B8) ||
                (ss.addressU == TADDRESS_WRAP && (lv.width & (lv.width - 1))) ||
                (ss.addressV == TADDRESS_WRAP && (lv.height & (lv.height - 1))) ||
                uint64_t(lv.pitch) * lv.height >= (1u << 31))
                return nullptr;
            tex = ss.magFilter ? TEX_LINEAR : TEX_POINT;
            p.fastTexture = DrawProgram::FastTexture{
                lv.bits, size_t(lv.pitch), int32_t(lv.width), int32_t(lv.height), float(lv.width),
                float(lv.height), lv.format == FMT_X8R8G8B8 ? 0xff000000u : 0u,
                ss.addressU == TADDRESS_WRAP ? int32_t(lv.width) - 1 : -1,
                ss.addressV == TADDRESS_WRAP ? int32_t(lv.height) - 1 : -1,
                border, ss.borderARGB};
        }
    }
    // Held-back depth: a pixel failing the depth test rewrites its depth
    // word with the bits outside depth and stencil cleared (none on D24S8)
    // and takes the stencil operation for a failed depth test or a failed
    // stencil test; where all of that leaves the word as it was, such a
    // pixel needs no shading.
    p.fastZFailInert = false;
    if (p.depthEnabled && p.lateDepth && p.fastStencilMask == 0xffu) {
        bool inert = true;
        for (uint32_t v = 0; v < 256 && inert && p.stencilEnabled; ++v)
            inert = p.stencilResult[1][v] == v && (p.stencilPass[v] || p.stencilResult[0][v] == v);
        p.fastZFailInert = inert;
    }
    // Zero times the source plus the destination, where stage 0 saturates
    // every channel (it reads an unbound texture): the source is finite, so
    // the target keeps its words and only the alpha test needs the colour.
    if (p.fastBlendKeeps && tex == TEX_NONE && p.fastUnboundTexture) blend = BLEND_KEEP;
    // Kept, and counted into the stencil where only a pixel that passes
    // every test changes it (the shadow volumes): the routine of its own,
    // by the draw's depth function where that one has routines.
    if (blend == BLEND_KEEP && p.stencilEnabled && p.fastZFailInert) {
        blend = BLEND_STENCIL_ONLY;
        func = drawnFunc == CMP_LESS || drawnFunc == CMP_LESSEQUAL ? drawnFunc : kAnyDepth;
    }
    auto combine = [](uint8_t mode) {
        const bool both = mode == COMB_MODULATE || mode == COMB_MODULATE2X;
        const bool t = mode == COMB_TEXTURE || both, d = mode == COMB_DIFFUSE || both;
        return DrawProgram::FastCombine{t ? -1 : 0, d ? -1 : 0, t ? 0.0f : 1.0f, d ? 0.0f : 1.0f,
                                        mode == COMB_MODULATE2X ? 2.0f : 1.0f};
    };
    p.fastCombine[0] = combine(p.fastColour);
    p.fastCombine[1] = combine(p.fastAlpha);
    const uint32_t alphaFunc = p.st.renderStates[RS_ALPHAFUNC] - CMP_NEVER;
    for (int i = 0; i < 3; ++i) p.fastAlphaOutcomes[i] = (alphaFunc >> i) & 1 ? -1 : 0;
    const uint32_t zf = p.st.renderStates[RS_ZFUNC];
    const uint32_t depthOutcomes = zf >= CMP_NEVER && zf <= CMP_ALWAYS ? zf - CMP_NEVER : 7u;
    for (int i = 0; i < 3; ++i) p.fastDepthOutcomes[i] = (depthOutcomes >> i) & 1 ? -1 : 0;
    static const bool haveAvx2 =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    static const bool haveAvx512 = haveAvx2 && __builtin_cpu_supports("avx512f") &&
                                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                                   __builtin_cpu_supports("avx512dq");
    // Colour and alpha both the texture times the diffuse colour, once or
    // doubled alike (the actors' skins).
    const bool modulate = p.fastColour == p.fastAlpha &&
                          (p.fastColour == COMB_MODULATE || p.fastColour == COMB_MODULATE2X);
    // The flat routine stores the diffuse colour as it is, without stage 0
    // or fog.
    const bool flat = p.flat && !p.fastUnboundTexture && !p.fog;
    if ((paths == PixelPaths::Sixteen || paths == PixelPaths::Best) && haveAvx512) {
        *lanes = 16;
        return fast16::pick(func, tex, flat, blend, modulate, p.fastProjected);
    }
    if ((paths == PixelPaths::Best || paths == PixelPaths::Eight || paths == PixelPaths::Sixteen) && haveAvx2) {
        *lanes = 8;
        return fast8::pick(func, tex, flat, blend, modulate, p.fastProjected);
    }
    *lanes = 4;
    return fast4::pick(func, tex, flat, blend, modulate, p.fastProjected);
}

#else

FastRowsFn chooseFastRows(DrawProgram&, PixelPaths, int*) { return nullptr; }

#endif

}  // namespace gfx
