// Inside the device front: the concrete objects behind gfx.h and what the
// vertex stage, the clipper and the present share. Never included outside
// platform/gfx.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/os/system_alloc.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/vsinterp.h"

namespace gfx {

class DeviceImpl;
class TextureImpl;

// Two counts: what the application holds (returned by addRef/release) and
// what the device holds internally (bindings, children). The object goes
// away when both are 0, so a texture released while still bound on a stage
// stays readable until it is unbound, and a resource that outlives its
// device's last public reference never touches freed memory.
class Counted {
public:
    uint32_t publicAdd()
    {
        uint32_t n = ++publicRefs_;
        if (n == 1) onPublicRevived();
        return n;
    }
    uint32_t publicRelease();
    void internalAdd() { ++internalRefs_; }
    void internalRelease();
    uint32_t publicCount() const { return publicRefs_; }
    // For objects that start with no public holder (texture levels).
    void startUnheld() { publicRefs_ = 0; }

protected:
    virtual ~Counted() = default;
    // Runs when the public count reaches 0, and when a getter hands the
    // object out again from 0 (a level, or a released object still bound).
    virtual void onPublicZero() {}
    virtual void onPublicRevived() {}
    // Deletes the object; children of a container override it.
    virtual void destroy() { delete this; }
    void maybeDestroy();

    std::atomic<uint32_t> publicRefs_{1};
    std::atomic<uint32_t> internalRefs_{0};
    std::atomic<bool> destroyed_{false};
};

// Keeps a Counted object alive by an internal reference.
template <class T>
class InternalRef {
public:
    InternalRef() = default;
    explicit InternalRef(T* p) : p_(p) { if (p_) p_->internalAdd(); }
    InternalRef(const InternalRef& o) : InternalRef(o.p_) {}
    InternalRef& operator=(const InternalRef& o) { reset(o.p_); return *this; }
    ~InternalRef() { reset(nullptr); }
    void reset(T* p) {
        if (p) p->internalAdd();
        T* old = p_;
        p_ = p;
        if (old) old->internalRelease();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// ---------------------------------------------------------------- resources

// Memory starting on a cache line. A surface whose pitch is a multiple of
// 64 bytes then has every row on a line of its own: the pixel routines'
// widest vectors never straddle two lines, and threads drawing neighbouring
// tiles never write to one line (a heap block's start, 16 bytes from a line
// at best, made both happen at every tile's edge).
template <typename T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kLine{64};
    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};

// Pixel memory of one surface, in the documented layout of its format.
struct PixelStore {
    std::vector<uint8_t, CacheLineAllocator<uint8_t>> bytes;
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    Format format = FMT_UNKNOWN;
    SurfaceView view() { return SurfaceView{bytes.empty() ? nullptr : bytes.data(), pitch, width, height, format}; }
    bool allocate(uint32_t w, uint32_t h, Format f);
};

enum class SurfaceKind { Plain, BackBuffer, AutoDepth, RenderTarget, DepthStencil, Image, TextureLevel };

class SurfaceImpl final : public Surface, public Counted {
public:
    SurfaceImpl(DeviceImpl* device, SurfaceKind kind, uint32_t usage, Pool pool, bool lockable);
    ~SurfaceImpl() override;
    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override;
    Result getDesc(SurfaceDesc* desc) override;
    Result lockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
    Result unlockRect() override;

    PixelStore store;
    SurfaceKind kind;
    uint32_t usage;
    Pool pool;
    bool lockable;
    bool locked = false;
    TextureImpl* container = nullptr;  // for texture levels
    DeviceImpl* device;

protected:
    void onPublicZero() override;
    void onPublicRevived() override;
    void destroy() override;
    // Default-pool surfaces the application holds keep a reset from happening.
    bool countsAgainstReset() const;
};

class TextureImpl final : public Texture, public Counted {
public:
    TextureImpl(DeviceImpl* device, uint32_t usage, Pool pool);
    ~TextureImpl() override;
    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override { return publicRelease(); }
    uint32_t getLevelCount() override { return uint32_t(levels.size()); }
    Result getLevelDesc(uint32_t level, SurfaceDesc* desc) override;
    Result getSurfaceLevel(uint32_t level, Surface** surface) override;
    Result lockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
    Result unlockRect(uint32_t level) override;
    Pool getPool() override { return pool; }

    TextureView view();

    std::vector<SurfaceImpl*> levels;
    uint32_t usage;
    Pool pool;
    DeviceImpl* device;

protected:
    void onPublicZero() override;
    void onPublicRevived() override;
};

class VertexBufferImpl final : public VertexBuffer, public Counted {
public:
    VertexBufferImpl(DeviceImpl* device, uint32_t length, uint32_t usage, uint32_t fvf, Pool pool);
    ~VertexBufferImpl() override;
    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override { return publicRelease(); }
    Result lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    Result unlock() override;
    Result getDesc(VertexBufferDesc* desc) override;

    std::vector<uint8_t> bytes;
    uint32_t usage, fvf;
    Pool pool;
    int lockCount = 0;
    DeviceImpl* device;

protected:
    void onPublicZero() override;
    void onPublicRevived() override;
};

class IndexBufferImpl final : public IndexBuffer, public Counted {
public:
    IndexBufferImpl(DeviceImpl* device, uint32_t length, uint32_t usage, Format format, Pool pool);
    ~IndexBufferImpl() override;
    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override { return publicRelease(); }
    Result lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    Result unlock() override;
    Result getDesc(IndexBufferDesc* desc) override;

    std::vector<uint8_t> bytes;
    uint32_t usage;
    Format format;
    Pool pool;
    int lockCount = 0;
    DeviceImpl* device;

protected:
    void onPublicZero() override;
    void onPublicRevived() override;
};

// ---------------------------------------------------------------- vertex input

// One vertex as read from the stream, before the vertex stage.
struct VertexInput {
    float position[4];  // x, y, z, 1 (or x, y, z, rhw)
    float weights[4];
    uint8_t indices[4];
    float normal[3];
    float pointSize;
    float diffuse[4];
    float specular[4];
    float tex[kMaxTexCoords][4];
};

// Where each field of an FVF vertex lies; -1 where absent.
struct FvfLayout {
    uint32_t fvf = 0;
    uint32_t size = 0;  // bytes the code describes
    bool pretransformed = false;
    int weightCount = 0;       // floats of blend weights (without the index word)
    bool indexedBeta = false;  // last beta is four index bytes
    int normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    int position = 0, weights = -1, indices = -1;
    int texCount = 0;
    int tex[kMaxTexCoords] = {};
    int texSize[kMaxTexCoords] = {};
};

bool fvfDecode(uint32_t fvf, FvfLayout* layout);
void fvfFetch(const FvfLayout& layout, const uint8_t* vertex, VertexInput* out);

// Handles of vertex programs have bit 0 set, which no vertex format code
// has, so both share the one selection.
constexpr bool isShaderHandle(uint32_t handle) { return (handle & 1u) != 0; }
constexpr uint32_t shaderHandle(uint32_t slot) { return (slot << 1) | 1u; }
constexpr uint32_t shaderSlot(uint32_t handle) { return handle >> 1; }

// A vertex shader created with createVertexShader.
struct VertexDeclElement {
    uint32_t reg, type, offset;
};
struct VertexShaderObject {
    std::vector<VertexDeclElement> elements;
    uint32_t streamStride = 0;  // bytes the declaration reads
    std::vector<std::pair<uint32_t, std::array<float, 4>>> constants;  // preset by the declaration
    std::unique_ptr<VertexProgram> program;
};

// ---------------------------------------------------------------- vertex stage

// Everything the fixed-function stage reads, gathered once per draw.
struct FixedStageSetup {
    Matrix world[4];
    Matrix worldView[4];
    Matrix view, projection;
    Matrix worldViewProj[4];
    Matrix normalMatrix[4];  // inverse transpose of worldView, 3x3 part used
    int blendMatrices = 1;   // matrices mixed per vertex
    bool indexedBlend = false;
    bool lighting = false, specular = false, localViewer = true, normalize = false, colourVertex = true;
    uint32_t diffuseSource = 1, specularSource = 2, ambientSource = 0, emissiveSource = 0;
    ColorValue ambient{};
    Material material{};
    struct ActiveLight {
        Light light;
        float pos[3];  // camera space
        float dir[3];  // camera space, normalised, pointing from the light
        float cosHalfTheta, cosHalfPhi;
    };
    SystemVector<ActiveLight> lights;  // kept per thread (see system_alloc.h)
    bool needEyeDistance = true;  // range fog or point scaling
    bool needNormals = true;      // the vertices have normals and lighting or texgen reads them
    bool fogVertex = false;
    uint32_t fogMode = 0;
    bool rangeFog = false;
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    struct StageCoords {
        uint32_t index;   // TSS_TEXCOORDINDEX
        uint32_t flags;   // TSS_TEXTURETRANSFORMFLAGS
        Matrix transform;
    } stages[kMaxStages];
    uint32_t stageCount = 0;
    float pointSize = 1.0f;
    bool pointScale = false;
    float pointScaleA = 1, pointScaleB = 0, pointScaleC = 0;
};

// Runs the fixed-function stage on one vertex. eyeDepth receives the
// camera-space distance used for point scaling.
void fixedVertexStage(const FixedStageSetup& setup, const FvfLayout& layout, const VertexInput& in,
                      VertexStageOutput* out, float* eyeDistance);

// The fixed-function stage, the view-volume test and the viewport mapping
// in one pass, for draws of common states (vertex_lean.cpp): one matrix,
// directional lights without specular, no vertex fog, no generated texture
// coordinates, no user clip planes. The same values as the general stage.
struct ClipSetup;
struct LeanVertexPath {
    // Whether the draw's state allows the path; fills what map() reads.
    bool prepare(const FixedStageSetup& setup, const FvfLayout& layout, const ClipSetup& clip, bool fogFromSpecular);
    // The floats of RasterVertex the rasteriser's compact vertex carries;
    // false when one of them is not something the path computes.
    bool setAttributes(const uint16_t* floats, int count);
    // The vertex's view-volume outcode; when 0, its compact form is in out.
    uint32_t map(const uint8_t* vertex, float* out) const;
    // count vertices a stride apart, `lanes` at a time (four; eight where
    // the processor has AVX2, sixteen where it has AVX-512), into slots outStride floats apart; returns
    // their outcodes ORed (the slots of vertices outside are left as map()
    // leaves them).
    uint32_t mapRun(const uint8_t* vertex, size_t stride, uint32_t count, float* out, size_t outStride) const;

    bool usable = false;
    int lanes = 4;

    // What the draw's state leaves to compute; the lane routines
    // (vertex_lean_lanes.h) read it too.
    static constexpr int kMaxLights = 8;
    struct Light {
        float toLight[3], ambient[3], diffuse[3];
    };
    Matrix worldView, projection, normalMatrix;
    bool lighting = false, needNormals = false, normalize = false, fogFromSpecular = false;
    int lightCount = 0;
    Light lights[kMaxLights];
    int diffuseFrom = 0, ambientFrom = 0, emissiveFrom = 0;  // 0 material, 1 diffuse, 2 specular colour
    float material[3][4];  // diffuse, ambient, emissive
    float ambient[3];
    uint32_t stageCount = 0;
    int texSet[kMaxTexCoords] = {};
    bool texTransform[kMaxTexCoords] = {};
    Matrix texMatrix[kMaxTexCoords];
    FvfLayout layoutOf;
    float vpX = 0, vpY = 0, vpW = 0, vpH = 0, minZ = 0, zRange = 1;
    int attrCount = 0;
    uint16_t attrFloats[64] = {};
};
// For tests: whether draws may take the lean path (they may by default).
void setLeanVertexPathEnabled(bool enabled);
bool leanVertexPathEnabled();
uint64_t leanVertexDraws();  // draws mapped through the path so far
void countLeanVertexDraw(int lanes);
// For tests: the widest lane groups the path may use (16, 8, or 4 to keep
// to SSE), and how many draws went through groups of `lanes` (8 or 16) so far.
void setLeanVertexLanes(int lanes);
uint64_t leanVertexWideDraws(int lanes);
// mapRun eight lanes at a time, compiled for AVX2 alone (vertex_lean_avx2.cpp),
// and sixteen, for AVX-512 (vertex_lean_avx512.cpp); built only where the
// compiler has SSE2, as are their callers.
uint32_t leanMapEight(const LeanVertexPath& path, const uint8_t* vertex, size_t stride, uint32_t count, float* out,
                      size_t outStride);
uint32_t leanMapSixteen(const LeanVertexPath& path, const uint8_t* vertex, size_t stride, uint32_t count, float* out,
                        size_t outStride);
// A draw's vertices mapped straight from the stream into the rasteriser's
// compact form, for draws inside the view volume (vertex k at src + k *
// stride): through the lean fixed-function path or a program's map.
class DirectVertices {
public:
    // The floats of RasterVertex the compact vertex carries; false when the
    // source cannot give one of them.
    virtual bool setAttributes(const uint16_t* floats, int count) = 0;
    // Vertices [begin, begin + count) into slots outStride floats apart;
    // nonzero when one lies outside the view volume (the draw then goes the
    // general way, and the slots need not all be written).
    virtual uint32_t mapRun(uint32_t begin, uint32_t count, float* out, size_t outStride) const = 0;
    // Counts a draw that went this way, for tests.
    virtual void counted() const = 0;

protected:
    ~DirectVertices() = default;
};
struct LeanVertices final : DirectVertices {
    LeanVertices(LeanVertexPath* path, const uint8_t* src, uint32_t stride) : path(path), src(src), stride(stride) {}
    bool setAttributes(const uint16_t* floats, int count) override { return path->setAttributes(floats, count); }
    uint32_t mapRun(uint32_t begin, uint32_t count, float* out, size_t outStride) const override
    {
        return path->mapRun(src + size_t(begin) * stride, stride, count, out, outStride);
    }
    void counted() const override { countLeanVertexDraw(path->lanes); }

    LeanVertexPath* path;
    const uint8_t* src;
    uint32_t stride;
};
struct ProgramVertices final : DirectVertices {
    ProgramVertices(ProgramVertexMap* map, const uint8_t* src) : map(map), src(src) {}
    bool setAttributes(const uint16_t* floats, int count) override;
    uint32_t mapRun(uint32_t begin, uint32_t count, float* out, size_t outStride) const override
    {
        return map->mapRun(src + size_t(begin) * map->stride, count, out, outStride);
    }
    void counted() const override { countProgramVertexMapDraw(); }

    ProgramVertexMap* map;
    const uint8_t* src;
};

// Shares a range of vertices out over the threads (vertex_workers.cpp).
class VertexWorkers {
public:
    using Job = std::function<void(uint32_t begin, uint32_t end)>;
    // The threads are the rasteriser's own: one set of threads serves the
    // vertex stage and the pixels, so a frame wakes no second set.
    explicit VertexWorkers(Rasteriser& raster) : raster_(raster) {}
    // Runs job over [0, total) in pieces of grain; returns when all are done.
    void run(uint32_t total, uint32_t grain, const Job& job);
    // A job that calls f where it stands: one pointer, which std::function
    // keeps inline, so a draw's jobs take nothing from the heap (whose use
    // must not depend on how threads interleave).
    template <typename F>
    static Job ref(F& f)
    {
        return [p = &f](uint32_t begin, uint32_t end) { (*p)(begin, end); };
    }

private:
    Rasteriser& raster_;
};

// ---------------------------------------------------------------- matrices

Matrix matrixIdentity();
Matrix matrixMultiply(const Matrix& a, const Matrix& b);  // a then b
bool matrixInverse(const Matrix& m, Matrix* out);
Matrix matrixTranspose(const Matrix& m);

// ---------------------------------------------------------------- assembly and clipping

// A vertex after the vertex stage, in clip space, on its way to the clipper.
struct ClipVertex {
    VertexStageOutput v;
    float eyeDistance;  // for point scaling
};

struct ClipSetup {
    float planes[kMaxClipPlanes][4];  // clip-space user planes
    uint32_t planeCount = 0;
    bool clipping = true;
    uint32_t cull = CULL_CCW;
    bool flat = false;
    RasterViewport viewport;
    // Point sizes.
    float pointSizeMin = 0, pointSizeMax = 64;
    bool pointScale = false;
    float pointScaleA = 1, pointScaleB = 0, pointScaleC = 0;
    float defaultPointSize = 1;
    uint32_t stageCount = kMaxStages;
};

// Assembles primitives from processed vertices (indices relative to the
// processed array, or null for in order), clips, culls, maps to the viewport
// and hands them to the back end. With `produce`, the vertices are not
// processed yet: produce(begin, end) writes vertices [begin, end) of the
// `produceCount`, and runs beside their mapping while they are hot in the
// cache. With `lean` too, draws inside the view volume take the vertices
// from the stream through the lean path instead, and produce runs only when
// the clipper is needed. indexBound, when not 0, is one more than the
// largest index (the caller has it from its range check).
void assembleAndDraw(Rasteriser& raster, VertexWorkers& workers, const ClipSetup& setup, PrimitiveType type,
                     const ClipVertex* vertices, const uint32_t* indices, uint32_t primitiveCount,
                     const VertexWorkers::Job* produce = nullptr, uint32_t produceCount = 0,
                     DirectVertices* lean = nullptr, uint32_t indexBound = 0);
// Pre-transformed vertices: already in screen space; only culled.
void assembleScreenAndDraw(Rasteriser& raster, const ClipSetup& setup, PrimitiveType type,
                           const RasterVertex* vertices, const uint32_t* indices, uint32_t primitiveCount);
uint32_t primitiveVertexCount(PrimitiveType type, uint32_t primitiveCount);

// ---------------------------------------------------------------- present

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows the image (0xAARRGGBB, width x height). Returns false when the
    // window could not be drawn to.
    virtual bool show(const uint32_t* pixels, uint32_t width, uint32_t height) = 0;
    // False while the window cannot show a full-screen picture (minimised):
    // the device is lost until it can again.
    virtual bool usable() const { return true; }
};
std::unique_ptr<Presenter> createPresenter(OSWindow* window, bool fullScreen, bool vsync);
// The presenter of an SDL window given directly (sdlWindow is an SDL_Window*).
std::unique_ptr<Presenter> createWindowPresenter(void* sdlWindow, bool fullScreen, bool vsync);

// Where a width x height picture goes inside an areaWidth x areaHeight window:
// as large as fits with its aspect kept, centred (the bars stay black).
Rect fitKeepingAspect(uint32_t width, uint32_t height, uint32_t areaWidth, uint32_t areaHeight);

// Converts a surface to 0xAARRGGBB pixels (X formats get alpha 255).
void surfaceToArgb(const SurfaceView& surface, std::vector<uint32_t>* out);
// The rectangle of it into the same place of out, a picture of its size.
void surfaceRectToArgb(const SurfaceView& surface, uint32_t* out, const RasterRect& rect);

// ---------------------------------------------------------------- the factory's knowledge

void fillSoftwareCaps(Caps* caps);
bool isDisplayFormat(Format f);
bool isDepthFormatSupported(Format f);
bool isTextureFormatSupported(Format f);
bool isRenderTargetFormatSupported(Format f);
DisplayMode desktopMode();

}  // namespace gfx
