// The texture stage combiner: per stage a colour operation and an alpha
// operation on up to three arguments, each possibly complemented or with its
// alpha replicated. Every result is saturated to [0,1].
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace gfx {

namespace {

inline float sat(float v) { return saturate(v); }

// One channel of an operation. a1, a2, a0 are the arguments' values of this
// channel, al1 the first argument's alpha, ba the blend alpha of the
// BLEND*ALPHA operations.
template <uint32_t Op>
inline float opChannel(float a1, float a2, float a0, float al1, float ba) {
    // Op is a template constant, so each instantiation keeps one formula and the pixel loops carry
    // no branch on the operation. Results may leave [0,1] here and the callers clamp them:
    // TOP_ADDSIGNED of 0.25 and 0 gives -0.25, which becomes 0. An operation not listed yields a1.
    if constexpr (Op == TOP_SELECTARG1) return a1;
    else if constexpr (Op == TOP_SELECTARG2) return a2;
    else if constexpr (Op == TOP_MODULATE) return a1 * a2;
    else if constexpr (Op == TOP_MODULATE2X) return a1 * a2 * 2.0f;
    else if constexpr (Op == TOP_MODULATE4X) return a1 * a2 * 4.0f;
    else if constexpr (Op == TOP_ADD) return a1 + a2;
    else if constexpr (Op == TOP_ADDSIGNED) return a1 + a2 - 0.5f;
    else if constexpr (Op == TOP_ADDSIGNED2X) return (a1 + a2 - 0.5f) * 2.0f;
    else if constexpr (Op == TOP_SUBTRACT) return a1 - a2;
    else if constexpr (Op == TOP_ADDSMOOTH) return a1 + a2 - a1 * a2;
    else if constexpr (Op == TOP_BLENDDIFFUSEALPHA || Op == TOP_BLENDTEXTUREALPHA ||
                       Op == TOP_BLENDFACTORALPHA || Op == TOP_BLENDCURRENTALPHA)
        return a1 * ba + a2 * (1.0f - ba);
    else if constexpr (Op == TOP_BLENDTEXTUREALPHAPM) return a1 + a2 * (1.0f - ba);
    else if constexpr (Op == TOP_MODULATEALPHA_ADDCOLOR) return a1 + al1 * a2;
    else if constexpr (Op == TOP_MODULATECOLOR_ADDALPHA) return a1 * a2 + al1;
    else if constexpr (Op == TOP_MODULATEINVALPHA_ADDCOLOR) return (1.0f - al1) * a2 + a1;
    else if constexpr (Op == TOP_MODULATEINVCOLOR_ADDALPHA) return (1.0f - a1) * a2 + al1;
    else if constexpr (Op == TOP_MULTIPLYADD) return a0 + a1 * a2;
    else if constexpr (Op == TOP_LERP) return a0 * a1 + (1.0f - a0) * a2;
    else return a1;
}

// One channel row of an operation. Only `o` is written, and it never
// aliases an input (the callers route aliasing through a local row).
template <uint32_t Op>
inline void opRow(int n, float* __restrict o, const float* __restrict x1, const float* __restrict x2,
                  const float* __restrict x0, const float* __restrict al, const float* __restrict ba) {
    // k is shared by both loops, so the scalar loop picks up where the vector loop stopped. With n
    // = 10 a modulate does pixels 0 to 7 in two vector steps and 8 and 9 one by one; the other
    // operations start the scalar loop at 0.
    int k = 0;
#if defined(__SSE2__)
    if constexpr (Op == TOP_MODULATE || Op == TOP_MODULATE2X || Op == TOP_MODULATE4X) {
        // The most common operations, four at a time.
        const __m128 scale = _mm_set1_ps(Op == TOP_MODULATE ? 1.0f : Op == TOP_MODULATE2X ? 2.0f : 4.0f);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        for (; k + 4 <= n; k += 4) {
            // Unaligned loads, so the rows need no 16-byte alignment.
            __m128 v = _mm_mul_ps(_mm_loadu_ps(x1 + k), _mm_loadu_ps(x2 + k));
            if constexpr (Op != TOP_MODULATE) v = _mm_mul_ps(v, scale);
            // The value is the first operand of the max because _mm_max_ps returns its second
            // operand when either is NaN: a NaN product is stored as 0.
            _mm_storeu_ps(o + k, _mm_min_ps(_mm_max_ps(v, zero), one));
        }
    }
#endif
    // Does the whole row for operations without a vector form, and the last n % 4 pixels for the
    // modulates.
    for (; k < n; ++k) o[k] = sat(opChannel<Op>(x1[k], x2[k], x0[k], al[k], ba[k]));
}

// Guards opRow's __restrict promise. The output is often an input as well, as when a stage reads
// and writes the current colour; then the result goes through a local row. Comparing start
// pointers is enough as long as two rows are either the same or disjoint.
template <uint32_t Op>
inline void opRowAny(int n, float* o, const float* x1, const float* x2, const float* x0,
                     const float* al, const float* ba) {
    if (o != x1 && o != x2 && o != x0 && o != al && o != ba) {
        opRow<Op>(n, o, x1, x2, x0, al, ba);
        return;
    }
    // Holds one span, so n must not exceed kSpan.
    float tmp[kSpan];
    opRow<Op>(n, tmp, x1, x2, x0, al, ba);
    copyRow(o, tmp, n);
}

// Writes red, green and blue and leaves out[3] alone, so an alpha that is also an argument keeps
// its old value for the alpha operation that follows.
template <uint32_t Op>
void colourOp(int n, float* const out[4], const float* const a1[4], const float* const a2[4],
              const float* const a0[4], const float* const ba) {
    if constexpr (Op == TOP_DOTPRODUCT3) {
        for (int k = 0; k < n; ++k) {
            // The dot product reads the three channels of a pixel before writing one, so the
            // output may be an argument without a temporary row. Arguments are biased by 0.5: for
            // (1, 0.5, 0.5) with itself the sum is 0.25, and times 4 that gives 1.
            float d = (a1[0][k] - 0.5f) * (a2[0][k] - 0.5f) + (a1[1][k] - 0.5f) * (a2[1][k] - 0.5f) +
                      (a1[2][k] - 0.5f) * (a2[2][k] - 0.5f);
            d = sat(4.0f * d);
            out[0][k] = d;
            out[1][k] = d;
            out[2][k] = d;
        }
    } else if constexpr (Op == TOP_SELECTARG1 || Op == TOP_SELECTARG2) {
        // Selecting: a saturated copy, or nothing when the argument is the
        // output row itself.
        for (int c = 0; c < 3; ++c) {
            const float* src = Op == TOP_SELECTARG1 ? a1[c] : a2[c];
            if (src == out[c]) continue;
            float* o = out[c];
            for (int k = 0; k < n; ++k) o[k] = sat(src[k]);
        }
    } else {
        // Channel c reads row c and the alpha rows, none of which an earlier pass of this loop has
        // written, so handling aliasing one row at a time is enough. a1[3] serves the operations
        // that mix the first argument's alpha into colour.
        for (int c = 0; c < 3; ++c) opRowAny<Op>(n, out[c], a1[c], a2[c], a0[c], a1[3], ba);
    }
}

// The single-channel counterpart of colourOp. The first argument is passed a second time as its
// own alpha, so TOP_MODULATEALPHA_ADDCOLOR comes out as a1 + a1 * a2 here.
template <uint32_t Op>
void alphaOp(int n, float* out, const float* a1, const float* a2, const float* a0, const float* ba) {
    if constexpr (Op == TOP_DOTPRODUCT3) {
        for (int k = 0; k < n; ++k) out[k] = sat(4.0f * (a1[k] - 0.5f) * (a2[k] - 0.5f));
    } else if constexpr (Op == TOP_SELECTARG1 || Op == TOP_SELECTARG2) {
        const float* src = Op == TOP_SELECTARG1 ? a1 : a2;
        if (src != out)
            for (int k = 0; k < n; ++k) out[k] = sat(src[k]);
    } else {
        opRowAny<Op>(n, out, a1, a2, a0, a1, ba);
    }
}

// Stages that leave the current colour as it is (bump mapping stages).
void colourKeep(int, float* const[4], const float* const[4], const float* const[4],
                const float* const[4], const float*) {}
// Has the signature of the real operations, so runCombiner calls through the pointer without
// testing for stages that keep alpha.
void alphaKeep(int, float*, const float*, const float*, const float*, const float*) {}

// Turns the run-time operation number into a template instantiation. setupStage does this once per
// stage, so the choice is not repeated for each span.
ColourOpFn colourOpFn(uint32_t op) {
    switch (op) {
#define GFX_CASE(O) case O: return colourOp<O>;
    GFX_CASE(TOP_SELECTARG1) GFX_CASE(TOP_SELECTARG2) GFX_CASE(TOP_MODULATE)
    GFX_CASE(TOP_MODULATE2X) GFX_CASE(TOP_MODULATE4X) GFX_CASE(TOP_ADD) GFX_CASE(TOP_ADDSIGNED)
    GFX_CASE(TOP_ADDSIGNED2X) GFX_CASE(TOP_SUBTRACT) GFX_CASE(TOP_ADDSMOOTH)
    GFX_CASE(TOP_BLENDDIFFUSEALPHA) GFX_CASE(TOP_BLENDTEXTUREALPHA) GFX_CASE(TOP_BLENDFACTORALPHA)
    GFX_CASE(TOP_BLENDTEXTUREALPHAPM) GFX_CASE(TOP_BLENDCURRENTALPHA)
    GFX_CASE(TOP_MODULATEALPHA_ADDCOLOR) GFX_CASE(TOP_MODULATECOLOR_ADDALPHA)
    GFX_CASE(TOP_MODULATEINVALPHA_ADDCOLOR) GFX_CASE(TOP_MODULATEINVCOLOR_ADDALPHA)
    GFX_CASE(TOP_DOTPRODUCT3) GFX_CASE(TOP_MULTIPLYADD) GFX_CASE(TOP_LERP)
#undef GFX_CASE
    case TOP_PREMODULATE: return colourOp<TOP_MODULATE>;  // arg1 times the next stage's texel
    // Bump stages change the next stage's coordinates in runCombiner instead of producing a
    // colour.
    case TOP_BUMPENVMAP: case TOP_BUMPENVMAPLUMINANCE: return colourKeep;
    default: return colourOp<TOP_SELECTARG1>;
    }
}

// The same table for alpha, with one difference: TOP_DISABLE has a case of its own and keeps the
// alpha, since a stage may work on colour alone.
AlphaOpFn alphaOpFn(uint32_t op) {
    switch (op) {
#define GFX_CASE(O) case O: return alphaOp<O>;
    GFX_CASE(TOP_SELECTARG1) GFX_CASE(TOP_SELECTARG2) GFX_CASE(TOP_MODULATE)
    GFX_CASE(TOP_MODULATE2X) GFX_CASE(TOP_MODULATE4X) GFX_CASE(TOP_ADD) GFX_CASE(TOP_ADDSIGNED)
    GFX_CASE(TOP_ADDSIGNED2X) GFX_CASE(TOP_SUBTRACT) GFX_CASE(TOP_ADDSMOOTH)
    GFX_CASE(TOP_BLENDDIFFUSEALPHA) GFX_CASE(TOP_BLENDTEXTUREALPHA) GFX_CASE(TOP_BLENDFACTORALPHA)
    GFX_CASE(TOP_BLENDTEXTUREALPHAPM) GFX_CASE(TOP_BLENDCURRENTALPHA)
    GFX_CASE(TOP_MODULATEALPHA_ADDCOLOR) GFX_CASE(TOP_MODULATECOLOR_ADDALPHA)
    GFX_CASE(TOP_MODULATEINVALPHA_ADDCOLOR) GFX_CASE(TOP_MODULATEINVCOLOR_ADDALPHA)
    GFX_CASE(TOP_DOTPRODUCT3) GFX_CASE(TOP_MULTIPLYADD) GFX_CASE(TOP_LERP)
#undef GFX_CASE
    case TOP_PREMODULATE: return alphaOp<TOP_MODULATE>;
    case TOP_BUMPENVMAP: case TOP_BUMPENVMAPLUMINANCE: case TOP_DISABLE: return alphaKeep;
    default: return alphaOp<TOP_SELECTARG1>;
    }
}

StageArg decodeArg(uint32_t v) {
    StageArg a;
    a.source = v & TA_SELECTMASK;
    // Selector values past TA_TEMP read the current colour, so sourceArrays gets a source it
    // knows.
    if (a.source > TA_TEMP) a.source = TA_CURRENT;
    a.complement = (v & TA_COMPLEMENT) != 0;
    a.alphaReplicate = (v & TA_ALPHAREPLICATE) != 0;
    return a;
}

// Names the source whose alpha weighs the two arguments of a blend. Operations that do not blend
// get TA_CURRENT, which costs runCombiner a pointer lookup and does not count as a texture use in
// setupStage.
uint32_t blendSource(uint32_t op) {
    switch (op) {
    case TOP_BLENDDIFFUSEALPHA: return TA_DIFFUSE;
    case TOP_BLENDTEXTUREALPHA: case TOP_BLENDTEXTUREALPHAPM: return TA_TEXTURE;
    case TOP_BLENDFACTORALPHA: return TA_TFACTOR;
    default: return TA_CURRENT;
    }
}

float floatFromBits(uint32_t u) {
    float f;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules:
    // 0x3F800000 becomes 1.0f.
    std::memcpy(&f, &u, 4);
    return f;
}

// The four channel arrays of an argument's source. Until a stage writes the
// current colour, it is the diffuse colour itself (`fresh`).
inline void sourceArrays(const DrawProgram& p, SpanData& s, int stage, uint32_t src, bool fresh,
                         const float* out[4]) {
    // Points at rows of kSpan floats, so arr[c] is the row of channel c for the whole span.
    const float(*arr)[kSpan];
    switch (src) {
    case TA_DIFFUSE: arr = s.diffuse; break;
    case TA_TEXTURE: arr = s.texel[stage]; break;
    case TA_TFACTOR: arr = p.tfactorSpan; break;
    case TA_SPECULAR: arr = s.specular; break;
    case TA_TEMP: arr = s.temp; break;
    default: arr = fresh ? s.diffuse : s.current; break;
    }
    // Hands out pointers and copies no pixels, so a later write to the source shows through them.
    for (int c = 0; c < 4; ++c) out[c] = arr[c];
}

// Resolves an argument into channel pointers, writing modified copies into
// scratch slot `slot` when needed. `channels` is 4 for colour arguments
// (whose alpha some operations read) and 1 (alpha only) for alpha ones.
inline void resolveArg(const DrawProgram& p, SpanData& s, int stage, const StageArg& a, int slot,
                       bool alphaOnly, bool fresh, const float* out[4]) {
    const float* src[4];
    sourceArrays(p, s, stage, a.source, fresh, src);
    // Replication comes before the complement: with both set, each channel becomes one minus the
    // alpha.
    if (a.alphaReplicate) src[0] = src[1] = src[2] = src[3];
    if (!a.complement) {
        // An unmodified argument points straight at its source, which may also be the stage's
        // output; opRowAny and the select branches deal with that.
        for (int c = 0; c < 4; ++c) out[c] = src[c];
        return;
    }
    const int n = s.n;
    // Each argument of a stage needs its own slot, because the pointers handed out stay in use
    // until both operations have run.
    float(*dst)[kSpan] = s.scratch[slot];
    // One row is enough when the caller wants alpha alone or the channels are equal, so it is
    // computed once and shared by the four pointers.
    if (alphaOnly || a.alphaReplicate) {
        for (int k = 0; k < n; ++k) dst[3][k] = 1.0f - src[3][k];
        out[0] = out[1] = out[2] = out[3] = dst[3];
        return;
    }
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < n; ++k) dst[c][k] = 1.0f - src[c][k];
        out[c] = dst[c];
    }
}

bool argUsesTexture(const StageArg& a) { return a.source == TA_TEXTURE; }

}  // namespace

// Decodes the raw stage states into the form runCombiner works from. The operations are normalised
// first, because the functions, blend sources and flags below are derived from them.
void setupStage(const PipelineState& st, int stage, StageProgram& sp) {
    sp = StageProgram();
    const uint32_t* ts = st.stageStates[stage];
    sp.colourOp = ts[TSS_COLOROP];
    sp.alphaOp = ts[TSS_ALPHAOP];
    // Values outside TOP_DISABLE to TOP_LERP count as disabled, which keeps unknown numbers out of
    // the lookups that follow.
    if (sp.colourOp < TOP_DISABLE || sp.colourOp > TOP_LERP) sp.colourOp = TOP_DISABLE;
    if (sp.alphaOp < TOP_DISABLE || sp.alphaOp > TOP_LERP) sp.alphaOp = TOP_DISABLE;
    // Index 0 holds argument 1, index 1 argument 2 and index 2 argument 0, the extra operand of
    // TOP_MULTIPLYADD and TOP_LERP. The `uses` arrays follow the same order.
    sp.colourArg[0] = decodeArg(ts[TSS_COLORARG1]);
    sp.colourArg[1] = decodeArg(ts[TSS_COLORARG2]);
    sp.colourArg[2] = decodeArg(ts[TSS_COLORARG0]);
    sp.alphaArg[0] = decodeArg(ts[TSS_ALPHAARG1]);
    sp.alphaArg[1] = decodeArg(ts[TSS_ALPHAARG2]);
    sp.alphaArg[2] = decodeArg(ts[TSS_ALPHAARG0]);
    sp.colourBlendSource = blendSource(sp.colourOp);
    sp.alphaBlendSource = blendSource(sp.alphaOp);
    // Modifier bits are masked off before the comparison, and a result argument other than TA_TEMP
    // writes the current colour.
    sp.toTemp = (ts[TSS_RESULTARG] & TA_SELECTMASK) == TA_TEMP;
    sp.colourFn = colourOpFn(sp.colourOp);
    sp.alphaFn = alphaOpFn(sp.alphaOp);
    // A dot product also replaces alpha: runCombiner copies the red result over whatever the alpha
    // operation produced.
    sp.dot3ToAlpha = sp.colourOp == TOP_DOTPRODUCT3;
    sp.bump = sp.colourOp == TOP_BUMPENVMAP || sp.colourOp == TOP_BUMPENVMAPLUMINANCE;
    sp.bumpLuminance = sp.colourOp == TOP_BUMPENVMAPLUMINANCE;
    sp.premodulate = sp.colourOp == TOP_PREMODULATE;
    // Stage states are stored as integers, and these carry float bits. The order is 00, 01, 10,
    // 11, which the indices in runCombiner's perturbation rely on.
    sp.bumpMat[0] = floatFromBits(ts[TSS_BUMPENVMAT00]);
    sp.bumpMat[1] = floatFromBits(ts[TSS_BUMPENVMAT01]);
    sp.bumpMat[2] = floatFromBits(ts[TSS_BUMPENVMAT10]);
    sp.bumpMat[3] = floatFromBits(ts[TSS_BUMPENVMAT11]);
    sp.lumScale = floatFromBits(ts[TSS_BUMPENVLSCALE]);
    sp.lumOffset = floatFromBits(ts[TSS_BUMPENVLOFFSET]);
    // Tells runCombiner that the operation will not write these channels, so the current colour
    // must hold real data beforehand.
    sp.keepsColour = sp.colourOp == TOP_BUMPENVMAP || sp.colourOp == TOP_BUMPENVMAPLUMINANCE;
    sp.keepsAlpha = sp.alphaOp == TOP_DISABLE || sp.alphaOp == TOP_BUMPENVMAP ||
                    sp.alphaOp == TOP_BUMPENVMAPLUMINANCE;
    // Which arguments an operation reads; the others are not resolved.
    auto uses = [](uint32_t op, bool out[3]) {
        bool keep = op == TOP_DISABLE || op == TOP_BUMPENVMAP || op == TOP_BUMPENVMAPLUMINANCE;
        // TOP_SELECTARG2 gives {false, true, false}, TOP_MODULATE {true, true, false} and TOP_LERP
        // {true, true, true}.
        out[0] = !keep && op != TOP_SELECTARG2;
        out[1] = !keep && op != TOP_SELECTARG1;
        out[2] = op == TOP_MULTIPLYADD || op == TOP_LERP;
    };
    uses(sp.colourOp, sp.colourUses);
    uses(sp.alphaOp, sp.alphaUses);
    bool ternary = sp.colourOp == TOP_MULTIPLYADD || sp.colourOp == TOP_LERP;
    bool alphaTernary = sp.alphaOp == TOP_MULTIPLYADD || sp.alphaOp == TOP_LERP;
    // Only arguments the operations read count: a texture named by an
    // argument nothing reads (the first one of "select the second") is
    // neither sampled nor given coordinates.
    sp.usesTexture = sp.bump || (sp.colourUses[0] && argUsesTexture(sp.colourArg[0])) ||
                     (sp.colourUses[1] && argUsesTexture(sp.colourArg[1])) ||
                     (ternary && argUsesTexture(sp.colourArg[2])) ||
                     sp.colourBlendSource == TA_TEXTURE ||
                     (sp.alphaOp != TOP_DISABLE &&
                      ((sp.alphaUses[0] && argUsesTexture(sp.alphaArg[0])) ||
                       (sp.alphaUses[1] && argUsesTexture(sp.alphaArg[1])) ||
                       (alphaTernary && argUsesTexture(sp.alphaArg[2])) ||
                       sp.alphaBlendSource == TA_TEXTURE));
}

// Runs the stages in order over one span. A stage samples its texture if needed, resolves its
// arguments to row pointers, then runs colour and alpha into the current or temp rows. On return
// s.current holds the result, even when no stage wrote it.
void runCombiner(const DrawProgram& p, SpanData& s) {
    const int n = s.n;
    bool fresh = true;  // current is still the diffuse colour, not yet copied
    // A stage may read temp before an earlier one has written it, and would otherwise see values
    // left from another span.
    if (p.usesTemp)
        for (int c = 0; c < 4; ++c) std::memset(s.temp[c], 0, sizeof(float) * n);
    // Keeps a stage from being sampled twice. That saves work, and it also preserves texels
    // already scaled by bump luminance, which a second sampling would overwrite. The extra entry
    // keeps the index st + 1 valid for the last stage.
    bool sampled[kMaxStages + 1] = {};
    for (int st = 0; st < p.stageCount; ++st) {
        const StageProgram& sp = p.stages[st];
        if (sp.usesTexture && !sampled[st]) {
            sampleStage(p, s, st);
            sampled[st] = true;
        }
        if (sp.bump && st + 1 < int(kMaxStages)) {
            // Perturb the next stage's coordinates by this stage's (du, dv),
            // then sample it.
            float* u = s.coord[st + 1][0];
            float* v = s.coord[st + 1][1];
            const float* du = s.texel[st][CH_R];
            const float* dv = s.texel[st][CH_G];
            for (int k = 0; k < n; ++k) {
                // The coordinates are changed in place. With matrix {0.1, 0, 0, 0.2}, du = 0.5 and
                // dv = -0.5, u grows by 0.05 and v shrinks by 0.1.
                u[k] += sp.bumpMat[0] * du[k] + sp.bumpMat[2] * dv[k];
                v[k] += sp.bumpMat[1] * du[k] + sp.bumpMat[3] * dv[k];
            }
            sampleStage(p, s, st + 1);
            sampled[st + 1] = true;
            if (sp.bumpLuminance) {
                const float* lum = s.texel[st][CH_B];
                for (int k = 0; k < n; ++k) {
                    // A luminance of 0.5 with scale 1 and offset 0.25 gives a factor of 0.75. It
                    // is clamped, so it never brightens the texel, and alpha is left out.
                    float l = sat(lum[k] * sp.lumScale + sp.lumOffset);
                    for (int c = 0; c < 3; ++c) s.texel[st + 1][c][k] *= l;
                }
            }
        }
        // A stage that leaves part of the current colour as it is needs
        // the real copy.
        if (fresh && !sp.toTemp && (sp.keepsColour || sp.keepsAlpha)) {
            for (int c = 0; c < 4; ++c) copyRow(s.current[c], s.diffuse[c], n);
            // Cleared before the arguments are resolved, so that they point at s.current from here
            // on.
            fresh = false;
        }
        const float* c1[4];
        const float* c2[4];
        const float* c0[4];
        const float* a1[4];
        const float* a2[4];
        const float* a0[4];
        // Gives arguments the operation ignores a valid row, since the operation functions take
        // and index a full set of pointers.
        const float* unused[4] = {p.tfactorOne, p.tfactorOne, p.tfactorOne, p.tfactorOne};
        auto arg = [&](const StageArg& a, bool used, int slot, bool alphaOnly, const float* out[4]) {
            if (used) resolveArg(p, s, st, a, slot, alphaOnly, fresh, out);
            else
                for (int c = 0; c < 4; ++c) out[c] = unused[c];
        };
        // The six calls use six different scratch slots, so complemented copies for colour and
        // alpha do not overwrite each other.
        arg(sp.colourArg[0], sp.colourUses[0], 1, false, c1);
        arg(sp.colourArg[1], sp.colourUses[1], 2, false, c2);
        arg(sp.colourArg[2], sp.colourUses[2], 3, false, c0);
        arg(sp.alphaArg[0], sp.alphaUses[0], 4, true, a1);
        arg(sp.alphaArg[1], sp.alphaUses[1], 5, true, a2);
        arg(sp.alphaArg[2], sp.alphaUses[2], 0, true, a0);
        const float* src[4];
        sourceArrays(p, s, st, sp.colourBlendSource, fresh, src);
        const float* colourBA = src[3];
        sourceArrays(p, s, st, sp.alphaBlendSource, fresh, src);
        const float* alphaBA = src[3];

        // Premodulate multiplies by the next stage's texel in place of its own second argument. It
        // samples that stage early, and the sampled flag lets the next stage reuse the texels.
        if (sp.premodulate && st + 1 < p.stageCount) {
            if (!sampled[st + 1]) {
                sampleStage(p, s, st + 1);
                sampled[st + 1] = true;
            }
            c2[0] = s.texel[st + 1][0];
            c2[1] = s.texel[st + 1][1];
            c2[2] = s.texel[st + 1][2];
            a2[3] = s.texel[st + 1][3];
        } else if (sp.premodulate) {
            c2[0] = c2[1] = c2[2] = p.tfactorOne;
            a2[3] = p.tfactorOne;
        }

        float(*dst)[kSpan] = sp.toTemp ? s.temp : s.current;
        float* const out[4] = {dst[0], dst[1], dst[2], dst[3]};
        // Colour first: it writes only red, green and blue, and may read the
        // old alpha; the alpha operation reads only alpha channels.
        sp.colourFn(n, out, c1, c2, c0, colourBA);
        // alphaKeep writes nothing, so without this copy temp would keep its old alpha beside the
        // new colour.
        if (sp.toTemp && sp.alphaOp == TOP_DISABLE)
            copyRow(out[3], fresh ? s.diffuse[3] : s.current[3], n);
        sp.alphaFn(n, out[3], a1[3], a2[3], a0[3], alphaBA);
        // Must follow the alpha operation, whose result it replaces.
        if (sp.dot3ToAlpha) copyRow(out[3], out[0], n);
        if (!sp.toTemp) fresh = false;
    }
    // Reached with no stages, or when the stages wrote temp alone: the diffuse colour is then the
    // result and has to be put into s.current.
    if (fresh)
        for (int c = 0; c < 4; ++c) copyRow(s.current[c], s.diffuse[c], n);
}

}  // namespace gfx
