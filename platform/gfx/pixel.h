// Internal to the pixel back end: the per-draw pixel program and the span
// that flows through it.
//
// Pixels are processed in spans of up to kSpan pixels of one row. Every step
// (depth test, sampling, each combiner stage, fog, alpha test, stencil,
// blending, the store) is a function chosen once per draw from tables of
// template instances, and runs over the whole span; nothing inside a span
// loop decides on a state. These general steps cover every state and are the
// reference; the states most draws use also get a fused routine
// (pixel_fast.cpp) that does the same arithmetic for several pixels at once
// in registers, chosen in the same place.
#pragma once

// The span loops are written for the vectoriser; let it vectorise loops of
// variable length too (with run-time checks), not only those of fixed
// length that the default cost model at -O2 accepts.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

#include "platform/gfx/raster.h"

#include <cstdint>

namespace gfx {

constexpr int kSpan = 64;

// Channels of the colour arrays.
enum { CH_R = 0, CH_G = 1, CH_B = 2, CH_A = 3 };

struct alignas(64) SpanData {
    int32_t x = 0, y = 0, n = 0;  // first pixel, row, pixel count
    uint8_t live[kSpan];   // still to be written
    uint8_t zpass[kSpan];  // depth test result, for the stencil operations
    float z[kSpan];        // depth after bias, [0,1]
    float w[kSpan];        // 1/rhw at the pixel
    float diffuse[4][kSpan];
    float specular[4][kSpan];
    float fog[kSpan];                       // vertex fog factor
    float coord[kMaxStages][4][kSpan];      // texture coordinates per stage
    float lod[kMaxStages][kSpan];           // log2 of the texel footprint, level 0
    float texel[kMaxStages][4][kSpan];      // sampled colour per stage
    float current[4][kSpan];
    float temp[4][kSpan];
    float dest[4][kSpan];                   // destination colour for blending
    float scratch[6][4][kSpan];             // modified combiner arguments
    int32_t iu0[kSpan], iu1[kSpan], iv0[kSpan], iv1[kSpan];  // sampler scratch
    float fu[kSpan], fv[kSpan];
    uint32_t depthOld[kSpan];
    uint32_t depthNew[kSpan];
    uint64_t shaded = 0;   // statistics, per worker
};

struct DrawProgram;

// A value interpolated across a primitive: value at the primitive's origin
// and its gradients per pixel. At pixel (x, y) it is (c + dx * fx) + dy * fy
// in floats, in that order, with fx = float(x) - ox and fy = float(y) - oy:
// a pixel's value depends on the pixel alone, whichever run or block of
// pixels it is shaded in.
struct Plane {
    float c, dx, dy;
};

// What the fused pixel routines need of a primitive: its planes (z, q, then
// the program's attributes), its origin, and whether it is affine.
// A triangle at most `width` columns wide from column `left` on (within what
// one thread draws): its three edge functions at (left, first row), their
// steps along a row (a) and down the rows (b), all known to stay in 32 bits;
// inside where every one is >= 0.
struct SmallCover {
    int32_t e0[3], a[3], b[3];
    int32_t left, width;
};

struct FastPrim {
    const Plane* planes;
    float ox, oy;
    bool affine;
    // When set and no wider than the routine's vector, the rows' runs come
    // from the edge functions and the run arrays are not read.
    const SmallCover* cover = nullptr;
    // A second primitive drawn after this one, of the same program and
    // affinity, its cover over the same columns and rows (the rows and
    // columns the call is given span both). Where the two cover no pixel in
    // common they are shaded together, a lane taking the values of the one
    // that covers it; pixels both cover are shaded by the first, then the
    // second, as two calls would.
    const FastPrim* second = nullptr;
};

// Shades, for rows y0 .. y0 + rows - 1 of a primitive, pixels [x0s[r], x1s[r])
// of row r in one pass; returns the pixels that passed the depth test. Pixels
// of those rows left of limitX are the calling thread's alone (read and
// written back unchanged when a vector of pixels overhangs a run).
using FastRowsFn = uint32_t (*)(const DrawProgram& p, const FastPrim& pr, int32_t y0, int32_t rows,
                                const int32_t* x0s, const int32_t* x1s, int32_t limitX);

// Copies a row of floats; short rows are the rule, so no library call.
inline void copyRow(float* dst, const float* src, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        float a = src[k], b = src[k + 1], c = src[k + 2], d = src[k + 3];
        dst[k] = a;
        dst[k + 1] = b;
        dst[k + 2] = c;
        dst[k + 3] = d;
    }
    for (; k < n; ++k) dst[k] = src[k];
}

using SpanFn = void (*)(const DrawProgram& p, SpanData& s);
using FactorFn = void (*)(SpanData& s, float (*out)[kSpan]);

// One step of RS_ZBIAS, in depth units: pulls a primitive towards the viewer
// by a couple of steps of a 16-bit depth buffer per unit.
constexpr float kZBiasUnit = 2.0f / 65536.0f;
using StageSpanFn = void (*)(const DrawProgram& p, SpanData& s, int stage);

// How one stage samples its texture.
struct StageSampler {
    const TextureView* tex = nullptr;  // null: reads as opaque white
    uint32_t addressU = TADDRESS_WRAP, addressV = TADDRESS_WRAP;
    uint32_t magFilter = TEXF_POINT, minFilter = TEXF_POINT, mipFilter = TEXF_NONE;
    float lodBias = 0.0f;
    uint32_t baseLevel = 0;  // from the max-mip-level state, within the chain
    uint32_t levelCount = 0; // usable levels of the chain
    bool needLod = false;
    bool signedUV = false;   // bump-map formats: red and green are signed
    float border[4] = {0, 0, 0, 0};
    uint32_t borderARGB = 0;
    // Sample a run of pixels from one level with one filter.
    void (*run[2])(const StageSampler& ss, const SurfaceView& level, SpanData& s,
                   const float* u, const float* v, float* const out[4], int k0,
                   int k1) = {nullptr, nullptr};  // [0] point, [1] linear
};

// Source of one combiner argument, decided per draw.
struct StageArg {
    uint32_t source = TA_CURRENT;  // TA_DIFFUSE .. TA_TEMP
    bool complement = false;
    bool alphaReplicate = false;
};

using ColourOpFn = void (*)(int n, float* const out[4], const float* const a1[4],
                            const float* const a2[4], const float* const a0[4],
                            const float* const blendAlpha);
using AlphaOpFn = void (*)(int n, float* out, const float* a1, const float* a2, const float* a0,
                           const float* blendAlpha);

struct StageProgram {
    uint32_t colourOp = TOP_DISABLE, alphaOp = TOP_DISABLE;
    StageArg colourArg[3];  // arg1, arg2, arg0
    StageArg alphaArg[3];
    uint32_t colourBlendSource = 0;  // which alpha the BLEND*ALPHA ops read (a TA_ value)
    uint32_t alphaBlendSource = 0;
    bool toTemp = false;           // result argument is TA_TEMP
    ColourOpFn colourFn = nullptr;
    AlphaOpFn alphaFn = nullptr;
    bool dot3ToAlpha = false;      // DOTPRODUCT3 colour result also replaces alpha
    bool bump = false, bumpLuminance = false;  // perturbs the next stage
    bool premodulate = false;      // modulates by the next stage's texel
    bool usesTexture = false;      // the stage samples its texture
    bool keepsColour = false, keepsAlpha = false;  // operations that leave current alone
    bool colourUses[3] = {true, true, false};      // arguments read: arg1, arg2, arg0
    bool alphaUses[3] = {true, true, false};
    float bumpMat[4] = {0, 0, 0, 0};
    float lumScale = 0, lumOffset = 0;
};

// An attribute interpolated across a primitive: a float of RasterVertex,
// written into a float array of SpanData.
struct AttrSlot {
    uint16_t vertexFloat;  // index into RasterVertex viewed as floats
    uint16_t spanOffset;   // float index into SpanData of the array
    bool perspective;
};

constexpr int kMaxAttrs = 4 + 4 + 1 + kMaxStages * 4;

struct DrawProgram {
    PipelineState st;
    bool valid = false;
    int32_t clipL = 0, clipT = 0, clipR = 0, clipB = 0;  // where pixels may be written
    int32_t surfaceRight = 0;  // columns every surface of the draw has

    // Interpolation.
    int attrCount = 0;
    AttrSlot attrs[kMaxAttrs];
    // The planes set-up makes for each triangle (z, q, then attributes in
    // order): those the fused routines read when they draw the state, else
    // one per attribute.
    int setUpPlanes = 2;
    bool flat = false;
    bool needW = false;  // perspective attributes, W fog or LOD
    bool needWAlways = false;  // W fog or LOD, even for affine primitives
    int coordAttr[kMaxStages][2];  // attribute index of u and v per stage, -1 none
    bool projected[kMaxStages];
    int projComponent[kMaxStages];
    uint32_t wrap[kMaxStages];     // cylindrical wrapping of u and v (WRAP_U, WRAP_V)
    bool anyWrap = false;          // some stage wraps
    int lodOrProjected[kMaxStages];  // stages needing a level of detail or a divide
    int lodOrProjectedCount = 0;
    bool pointSprite = false;
    bool lastPixel = true;
    uint32_t fillMode = FILL_SOLID;

    // Depth and stencil.
    bool depthEnabled = false;  // test (and maybe write) against a depth surface
    bool depthWrite = false;
    bool stencilEnabled = false;
    bool lateDepth = false;     // depth and stencil written after the alpha test
    float zBias = 0.0f;
    SpanFn earlyDepth = nullptr;  // fills zpass; with !lateDepth also writes and masks live
    SpanFn lateDepthStencil = nullptr;
    bool stencilPass[256];            // stencil test by stored value
    uint8_t stencilResult[3][256];    // new value by outcome (fail, depth fail, pass) and old

    // Shading.
    int samplerCount = 0;  // stages 0 .. samplerCount-1 may sample
    StageSampler samplers[kMaxStages];
    int stageCount = 0;    // active combiner stages
    StageProgram stages[kMaxStages];
    float tfactorSpan[4][kSpan];   // the texture factor, as span rows
    float tfactorOne[kSpan];       // a row of ones
    bool usesTemp = false;
    bool passDiffuse = false;      // the stages only pass the diffuse colour on
    bool needDiffuse = true, needSpecular = false, needVertexFog = false;
    SpanFn specularAdd = nullptr;
    SpanFn fog = nullptr;
    int fogAttr = -1;  // attribute index of the vertex fog factor, -1 none
    float fogColour[3] = {0, 0, 0};
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    SpanFn alphaTest = nullptr;
    uint32_t alphaRef = 0;

    // Output.
    SpanFn loadDest = nullptr;     // null when neither blending nor the write mask reads it
    SpanFn blend = nullptr;        // null: source replaces destination
    uint32_t srcBlend = BLEND_ONE, destBlend = BLEND_ZERO, blendOp = BLENDOP_ADD;
    FactorFn srcFactor = nullptr, destFactor = nullptr;
    uint32_t writeMask = 0xf;
    bool writesColour = true;
    SpanFn maskFn = nullptr;
    SpanFn store = nullptr;
    bool destHasAlpha = true;

    // A fused routine for the whole pixel pipeline of this state, or null
    // (pixel_fast.cpp). It gives the very pixels the general steps give.
    FastRowsFn fastRows = nullptr;
    FastRowsFn fastRowsNarrow = nullptr;  // the same, narrower: for small triangles
    int fastLanes = 0, fastNarrowLanes = 0;  // pixels fastRows, fastRowsNarrow do at once
    bool storeBlendsSrcAlpha = false;  // the store does the source-alpha blend itself
    bool fastBlendKeeps = false;       // the blend is zero times the source plus the destination
    uint32_t fastStencilMask = 0;      // bits of a depth word the fused routines keep
    // A pixel that fails the depth test changes no depth or stencil bit,
    // whether or not it passes the alpha test.
    bool fastZFailInert = false;
    uint32_t fastAlphaFill = 0;        // alpha a target without alpha reads as
    uint8_t fastColour = 0, fastAlpha = 0;  // what stage 0 computes (pixel_fast.cpp)
    // The same as the fused routines read it, worked out once per draw: for
    // colour and alpha, masks of the operands used (all ones or 0), 1 for an
    // operand not used, and the scale; and the alpha test's function as its
    // three outcomes (less, equal, greater), masks too.
    struct FastCombine {
        int32_t useTex, useDiffuse;
        float texOne, diffuseOne, scale;
    } fastCombine[2] = {};
    int32_t fastAlphaOutcomes[3] = {};
    // The depth function as the same three outcomes, for the routine that
    // tests by any function (a function out of range passes all).
    int32_t fastDepthOutcomes[3] = {};
    // Stage 0's texture level as the fused routines sample it: its words,
    // pitch and size (as floats too), the alpha an X8R8G8B8 texel takes,
    // the texel index masks of a wrapped axis (all ones for a clamped one),
    // and whether both axes are bordered, by which colour.
    struct FastTexture {
        const uint8_t* bits;
        size_t pitch;
        int32_t w, h;
        float fw, fh;
        uint32_t opaque;
        int32_t mu, mv;
        bool border;
        uint32_t borderColour;
    } fastTexture = {};
    bool fastUnboundTexture = false;   // stage 0 reads an unbound texture: 1 in every channel
    // Stage 0's coordinates divided by a third one (a projected texture) at
    // every pixel: the attribute index of the divisor.
    bool fastProjected = false;
    int fastDivisorAttr = -1;
};

// Builds the program for a state (pixel.cpp). Returns false when nothing can
// be drawn (no render target or a format the back end cannot write).
// paths chooses between the fused routines and the general steps (tests).
bool buildDrawProgram(const PipelineState& st, DrawProgram& p, PixelPaths paths = PixelPaths::Best);

// Picks the fused routine for a built program, or null (pixel_fast.cpp).
// lanes (when given) receives the pixels the chosen routine does at once.
FastRowsFn chooseFastRows(DrawProgram& p, PixelPaths paths, int* lanes = nullptr);

// Runs the program over a span whose coverage, z and (when needed) w and
// attributes are filled in. The early depth step has already run.
void shadeSpan(const DrawProgram& p, SpanData& s);

// Sampling (sampler.cpp): fills s.texel[stage] from s.coord[stage] and s.lod.
void sampleStage(const DrawProgram& p, SpanData& s, int stage);
void setupSampler(const PipelineState& st, int stage, StageSampler& ss);

// Combiner (combiner.cpp).
void setupStage(const PipelineState& st, int stage, StageProgram& sp);
void runCombiner(const DrawProgram& p, SpanData& s);

}  // namespace gfx
