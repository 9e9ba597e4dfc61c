// The pixel back end of the software device: what the device front hands over
// once vertices are transformed, lit, clipped and culled.
//
// The front keeps the state stores and calls, per draw:
//   beginDraw(snapshot)  -> the pixel routines are chosen here, once per draw
//   drawTriangles / drawLines / drawPoints (screen-space vertices, copied)
// and, whenever the CPU is about to touch a surface or texture that was drawn
// with or into (lock, present, read-back, release, reset), flush().
// Clears go through the same queue so they stay in order with the draws.
//
// Numbering: formats, render states, texture stage states and their values
// keep the documented Direct3D 8 numbers, because the engine's data and code
// carry them. The device's public header may reuse these enumerations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx {

// ---------------------------------------------------------------- formats

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum Format : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A8P8 = 40,
    FMT_P8 = 41,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_A4L4 = 52,
    FMT_V8U8 = 60,
    FMT_L6V5U5 = 61,
    FMT_X8L8V8U8 = 62,
    FMT_Q8W8V8U8 = 63,
    FMT_V16U16 = 64,
    FMT_W11V11U10 = 65,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_VERTEXDATA = 100,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_UYVY = makeFourCC('U', 'Y', 'V', 'Y'),
    FMT_YUY2 = makeFourCC('Y', 'U', 'Y', '2'),
    FMT_DXT1 = makeFourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = makeFourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = makeFourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = makeFourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

// Format helpers (formats.cpp). "Supported" means the sampler can read it;
// render targets may be any supported non-compressed colour format; depth
// surfaces any of the D* formats above.
bool formatIsSupportedTexture(Format f);
bool formatIsRenderTarget(Format f);
bool formatIsDepth(Format f);
bool formatIsCompressed(Format f);      // DXT1..DXT5: 4x4 blocks
uint32_t formatBitsPerPixel(Format f);  // 4 for DXT1, 8 for DXT2..5, 0 if unknown
uint32_t formatStencilBits(Format f);   // 0 for non-depth formats
uint32_t formatDepthBits(Format f);     // 0 for non-depth formats
// Bytes of one row (of pixels, or of 4x4 blocks for DXT), and number of such
// rows, for a level of the given size. Pitch of views must be at least this.
uint32_t formatRowBytes(Format f, uint32_t width);
uint32_t formatRowCount(Format f, uint32_t height);

// ---------------------------------------------------------------- render states

enum RenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_LINEPATTERN = 10,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_ZVISIBLE = 30,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,  // float bits
    RS_FOGEND = 37,    // float bits
    RS_FOGDENSITY = 38,  // float bits
    RS_EDGEANTIALIAS = 40,
    RS_ZBIAS = 47,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,  // .. RS_WRAP7 = 135
    RS_WRAP7 = 135,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_SOFTWAREVERTEXPROCESSING = 153,
    RS_POINTSIZE = 154,      // float bits
    RS_POINTSIZE_MIN = 155,  // float bits
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_PATCHEDGESTYLE = 163,
    RS_PATCHSEGMENTS = 164,
    RS_DEBUGMONITORTOKEN = 165,
    RS_POINTSIZE_MAX = 166,  // float bits
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_TWEENFACTOR = 170,
    RS_BLENDOP = 171,
    RS_POSITIONORDER = 172,
    RS_NORMALORDER = 173,
};
constexpr uint32_t kRenderStateCount = 256;  // size of the snapshot's array

enum TextureStageState : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,  // float bits
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_BORDERCOLOR = 15,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,  // float bits
    TSS_MAXMIPLEVEL = 20,
    TSS_MAXANISOTROPY = 21,
    TSS_BUMPENVLSCALE = 22,   // float bits
    TSS_BUMPENVLOFFSET = 23,  // float bits
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_ADDRESSW = 25,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
};
constexpr uint32_t kStageStateCount = 32;  // size of one stage's array
constexpr uint32_t kMaxStages = 8;
constexpr uint32_t kMaxTexCoords = 8;
constexpr uint32_t kMaxMipLevels = 16;

// Values of the states above.
enum TextureOp : uint32_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17,
    TOP_MODULATEALPHA_ADDCOLOR = 18,
    TOP_MODULATECOLOR_ADDALPHA = 19,
    TOP_MODULATEINVALPHA_ADDCOLOR = 20,
    TOP_MODULATEINVCOLOR_ADDALPHA = 21,
    TOP_BUMPENVMAP = 22,
    TOP_BUMPENVMAPLUMINANCE = 23,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
};

enum TextureArg : uint32_t {
    TA_SELECTMASK = 0x0f,
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};

enum Blend : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
};

enum BlendOp : uint32_t {
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT = 2,
    BLENDOP_REVSUBTRACT = 3,
    BLENDOP_MIN = 4,
    BLENDOP_MAX = 5,
};

enum CmpFunc : uint32_t {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};

enum StencilOp : uint32_t {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};

enum FillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum ShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2, SHADE_PHONG = 3 };
enum CullMode : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum FogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum ZBufferType : uint32_t { ZB_FALSE = 0, ZB_TRUE = 1, ZB_USEW = 2 };
enum TextureAddress : uint32_t {
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR = 2,
    TADDRESS_CLAMP = 3,
    TADDRESS_BORDER = 4,
    TADDRESS_MIRRORONCE = 5,
};
enum TextureFilter : uint32_t {
    TEXF_NONE = 0,
    TEXF_POINT = 1,
    TEXF_LINEAR = 2,
    TEXF_ANISOTROPIC = 3,  // sampled as linear
    TEXF_FLATCUBIC = 4,    // sampled as linear
    TEXF_GAUSSIANCUBIC = 5,  // sampled as linear
};
enum TextureTransformFlags : uint32_t {
    TTFF_DISABLE = 0,
    TTFF_COUNT1 = 1,
    TTFF_COUNT2 = 2,
    TTFF_COUNT3 = 3,
    TTFF_COUNT4 = 4,
    TTFF_PROJECTED = 256,
};
enum WrapFlags : uint32_t { WRAP_U = 1, WRAP_V = 2, WRAP_W = 4 };
enum ColourWrite : uint32_t {
    COLORWRITE_RED = 1,
    COLORWRITE_GREEN = 2,
    COLORWRITE_BLUE = 4,
    COLORWRITE_ALPHA = 8,
};
enum ClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Fills an array of kRenderStateCount / a stage's kStageStateCount values with
// the documented defaults (stage 0 modulates texture by diffuse, the others
// are disabled). Handy for the device's own stores and for tests.
void setDefaultRenderStates(uint32_t* renderStates);
void setDefaultStageStates(uint32_t stage, uint32_t* stageStates);

// ---------------------------------------------------------------- views

// A rectangle of pixels: [left, right) x [top, bottom).
struct RasterRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One level of pixel memory, owned by the device. For DXT formats a "row" is
// a row of 4x4 blocks and pitch is the bytes between two such rows.
struct SurfaceView {
    uint8_t* bits = nullptr;  // null: no surface
    int32_t pitch = 0;        // bytes
    uint32_t width = 0, height = 0;
    Format format = FMT_UNKNOWN;
};

// A texture as the sampler sees it: level 0 is the largest; each next level
// halves each side (never below 1). levelCount 0 means no texture bound.
struct TextureView {
    uint32_t levelCount = 0;
    SurfaceView levels[kMaxMipLevels];
};

struct RasterViewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

// Everything that decides how pixels come out of one draw. Copied at
// beginDraw, so the front may change its stores right after.
struct PipelineState {
    uint32_t renderStates[kRenderStateCount];               // indexed by RenderState
    uint32_t stageStates[kMaxStages][kStageStateCount];     // indexed by TextureStageState
    TextureView textures[kMaxStages];                       // levelCount 0: none bound
    SurfaceView renderTarget;
    SurfaceView depthStencil;  // bits null: no depth-stencil surface
    RasterViewport viewport;   // pixels outside are never written
    bool scissorEnable = false;
    RasterRect scissor;        // further limits writes when enabled
    // Table fog measures distance by eye depth w (1/rhw), with start and end
    // in eye units, when the front sees a perspective projection; otherwise
    // by the depth z in [0,1]. The front decides, as it owns the transforms.
    bool tableFogUsesW = false;
    PipelineState();  // documented defaults, no texture, no surfaces
};

// ---------------------------------------------------------------- vertices

// A vertex after transform, lighting, fog factor, texgen, texture transform,
// clipping and the viewport: the last thing the front produces.
struct RasterVertex {
    float x, y;     // pixels; pixel centres lie on integer coordinates
    float z;        // depth in [0,1] after the viewport's Z range
    float rhw;      // 1/w, used for perspective-correct interpolation and W fog
    float diffuse[4];   // r, g, b, a in [0,1]
    float specular[4];  // r, g, b, a in [0,1]; a only reaches stages that read it
    float fog;          // vertex fog factor: 1 = no fog, 0 = all fog colour
    float pointSize;    // pixels, already scaled and clamped; points only
    // Coordinates that stage s samples with, after TEXCOORDINDEX selection,
    // generation and the stage's texture transform. With TTFF_PROJECTED in the
    // stage's TEXTURETRANSFORMFLAGS the back end divides by component
    // (count - 1) per pixel.
    float tex[kMaxTexCoords][4];
};

// ---------------------------------------------------------------- the back end

// Which pixel routines draws use: the fastest the processor has, the fused
// routines four, eight or sixteen pixels wide (each where the processor has
// them, else the next narrower), or the general steps only. The picture is
// the same whichever; tests check that it is.
enum class PixelPaths { Best, Four, Eight, Sixteen, General };

struct RasterStats {
    uint64_t pixelsShaded = 0;  // pixels that reached the combiner
    uint64_t trianglesDrawn = 0;
};

// The threads a count of 0 starts: one per processor the process may run on.
unsigned defaultThreadCount();

class Rasteriser {
public:
    // threadCount 0 means one per processor the process may run on; 1 runs
    // everything on the thread that calls flush().
    explicit Rasteriser(unsigned threadCount = 1);
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // Changes the number of worker threads; flushes first.
    void setThreadCount(unsigned threadCount);
    unsigned threadCount() const;

    // Starts a run of draws with one state; the pixel routines are chosen
    // here. The state is copied. Returns false (and later draws are dropped)
    // when the state names a render target it cannot write.
    bool beginDraw(const PipelineState& state);

    // Takes up again, for the draws that follow, a program built a moment
    // ago (by this or a recent beginDraw, in this queue or an earlier one)
    // whose state `same` finds equal to the one beginDraw would be given,
    // instead of building it anew; false when none is, and nothing changes.
    // `same` must hold only where the states' bytes are equal.
    template <class Same>
    bool beginRecentDraw(Same&& same) {
        prepareDraw();
        for (uint32_t i = 0, n = recentDrawCount(); i < n; ++i)
            if (same(recentDrawState(i))) {
                reuseDraw(i);
                return true;
            }
        return false;
    }
    // The state of the last beginDraw or beginRecentDraw.
    const PipelineState& currentDrawState() const;

    // Called between two draws that keep the last beginDraw's state: a long
    // queue may go to the background here, as it may at beginDraw.
    void betweenDraws();

    // Draws already clipped and culled primitives in the state of the last
    // beginDraw. Vertices are copied. indices null means in order. Triangles
    // honour RS_FILLMODE (points and wireframe too) and RS_SHADEMODE (flat
    // takes the first vertex's colours); lines and points use their own rules.
    void drawTriangles(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                       uint32_t indexCount);
    void drawLines(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                   uint32_t indexCount);
    void drawPoints(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                    uint32_t indexCount);

    // Solid triangles whose vertices the caller maps straight into the form
    // set-up reads, without a list of RasterVertex between: reserve room,
    // write every vertex slot with packVertex (any thread may write its own
    // slots) and the kept triangles' indices, then commit. Returns false
    // when the draw must go through drawTriangles instead (point or
    // wireframe fill, no state, more triangles than one queue holds).
    struct DirectTriangles {
        float* vertices = nullptr;    // vertexCount slots of `stride` floats
        uint32_t* indices = nullptr;  // three per triangle, room for maxTriangles
        uint32_t stride = 0, vertexCount = 0, maxTriangles = 0;
        // Set before the commit to have set-up (on the workers) drop the
        // triangles this CullMode culls and those of no or no finite area
        // (twice the signed area from x and y in floats, as the front
        // measures it); 0: the caller culled already.
        uint32_t cull = 0;
    };
    bool beginDirectTriangles(uint32_t vertexCount, uint32_t maxTriangles, DirectTriangles* out);
    void packVertex(const RasterVertex& v, float* out) const;
    // The floats of RasterVertex that packVertex puts after x, y, z and rhw,
    // in order (at most 64); returns how many.
    int packedAttributes(uint16_t* floats) const;
    void commitDirectTriangles(const DirectTriangles& batch, uint32_t triangles);

    // Clears in queue order. rects null (or count 0) clears the whole
    // viewport; otherwise each rectangle intersected with the viewport.
    // colour is 0xAARRGGBB; z in [0,1]; target or depthStencil may be null.
    void clear(uint32_t flags, const RasterRect* rects, uint32_t rectCount, uint32_t colour, float z,
               uint32_t stencil, const SurfaceView* target, const SurfaceView* depthStencil,
               const RasterViewport& viewport);

    // Runs everything queued and joins the workers. Call before the CPU
    // reads, writes or frees any surface or texture a queued draw uses.
    // With copy, copy(context, r) is also called for rectangles that
    // together cover [0, width) x [0, height) once, each after everything
    // queued is drawn there (most on the workers, a tile as it is done).
    struct FlushCopy {
        void (*copy)(void* context, const RasterRect& r) = nullptr;
        void* context = nullptr;
        uint32_t width = 0, height = 0;
    };
    void flush(const FlushCopy* copy = nullptr);

    // Runs job(context, begin, end) over [0, total) in pieces of `grain` on
    // the worker threads and the caller, and returns when all are done. Not
    // while another call into this rasteriser runs.
    void parallelFor(uint32_t total, uint32_t grain, void (*job)(void* context, uint32_t begin, uint32_t end),
                     void* context);

    RasterStats stats() const;

    // For tests: the pixel routines of the draws that follow.
    void setPixelPaths(PixelPaths paths);

    struct Impl;

private:
    // With more than one thread, the queue is handed over to spare_ when it
    // has grown long, and a thread of its own draws it (with spare_'s
    // workers, one thread fewer than impl_'s) while draws go on into
    // impl_'s; anything that runs impl_'s queue waits for it first, and
    // meanwhile takes tiles of it as one more worker when it is drawn in
    // tiles (the background's threads and the caller: no more than asked).
    struct Background;
    std::unique_ptr<Impl> impl_, spare_;
    std::unique_ptr<Background> background_;  // (stopped before the queues go)
    void startBackground(unsigned threadCount);
    // Hands a long queue over to the background when it is free; with
    // keepState the fresh queue draws on in the current state.
    void handOver(bool keepState);
    void prepareDraw();
    uint32_t recentDrawCount() const;
    const PipelineState& recentDrawState(uint32_t i) const;
    void reuseDraw(uint32_t i);
};

}  // namespace gfx
