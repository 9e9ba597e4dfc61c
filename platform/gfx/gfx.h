// The software graphics device: a device of the fixed-function class the
// engine was written for, drawn entirely on the processor.
//
// Objects are reference counted: every create and every get that hands out an
// object adds one reference, and release() returns how many are left (the
// object is gone at 0). Methods return OK or an ERR_ code (see gfxtypes.h);
// out-pointers are written only on success. Formats, render states and
// texture stage states with their values come from raster.h, the rest from
// gfxtypes.h; all numbers are the documented ones.
//
// Order of use: createFactory -> Factory::createDevice -> per frame
// beginScene, state and draws, endScene, present. When testCooperativeLevel
// reports ERR_DEVICELOST, wait for ERR_DEVICENOTRESET, release every
// default-pool resource and the back-buffer/depth-surface references, then
// reset(); managed resources survive.
#pragma once

#include <cstdint>

#include "platform/gfx/gfxtypes.h"
#include "platform/gfx/raster.h"

struct OSWindow;

namespace gfx {

// ---------------------------------------------------------------- records

struct AdapterIdentifier {
    char driver[512];
    char description[512];
    uint32_t driverVersionLowPart;   // build parts: (sub-version << 16) | build
    uint32_t driverVersionHighPart;  // (product << 16) | version
    uint32_t vendorId, deviceId, subSysId, revision;
    uint8_t deviceIdentifier[16];  // fixed for the one software adapter
    uint32_t whqlLevel;
};

struct DisplayMode {
    uint32_t width, height, refreshRate;
    Format format;
};

// Every capability the engine reads, in one record; the values of the one
// software adapter are filled in by factory.cpp and nowhere else.
struct Caps {
    DevType deviceType;
    uint32_t adapterOrdinal;
    uint32_t caps, caps2, caps3;
    uint32_t presentationIntervals;
    uint32_t devCaps;
    uint32_t primitiveMiscCaps;
    uint32_t rasterCaps;
    uint32_t zCmpCaps, srcBlendCaps, destBlendCaps, alphaCmpCaps;
    uint32_t shadeCaps, textureCaps, textureFilterCaps, textureAddressCaps;
    uint32_t lineCaps;
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t maxTextureRepeat, maxTextureAspectRatio, maxAnisotropy;
    float maxVertexW;
    float guardBandLeft, guardBandTop, guardBandRight, guardBandBottom;
    float extentsAdjust;
    uint32_t stencilCaps;
    uint32_t fvfCaps;  // low 16 bits: texture coordinate sets
    uint32_t textureOpCaps;
    uint32_t maxTextureBlendStages, maxSimultaneousTextures;
    uint32_t vertexProcessingCaps;
    uint32_t maxActiveLights, maxUserClipPlanes;
    uint32_t maxVertexBlendMatrices, maxVertexBlendMatrixIndex;
    float maxPointSize;
    uint32_t maxPrimitiveCount, maxVertexIndex;
    uint32_t maxStreams, maxStreamStride;
    uint32_t vertexShaderVersion, maxVertexShaderConst;
    uint32_t pixelShaderVersion;
    float maxPixelShaderValue;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0, backBufferHeight = 0;  // 0: the window's client size
    Format backBufferFormat = FMT_UNKNOWN;                 // UNKNOWN when windowed: the desktop's
    uint32_t backBufferCount = 1;                          // 0 counts as 1; at most 1 here
    uint32_t multiSampleType = MULTISAMPLE_NONE;
    SwapEffect swapEffect = SWAPEFFECT_DISCARD;
    OSWindow* deviceWindow = nullptr;  // null: the focus window given at creation
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = FMT_UNKNOWN;
    uint32_t flags = 0;  // PRESENTFLAG_
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

struct SurfaceDesc {
    Format format;
    ResourceType type;
    uint32_t usage;
    Pool pool;
    uint32_t size;  // bytes
    uint32_t multiSampleType;
    uint32_t width, height;
};

struct LockedRect {
    int32_t pitch;
    void* bits;
};

struct VertexBufferDesc {
    Format format;  // FMT_VERTEXDATA
    ResourceType type;
    uint32_t usage;
    Pool pool;
    uint32_t size;
    uint32_t fvf;
};

struct IndexBufferDesc {
    Format format;  // FMT_INDEX16
    ResourceType type;
    uint32_t usage;
    Pool pool;
    uint32_t size;
};

struct RasterStatus {
    bool inVBlank;
    uint32_t scanLine;
};

// ---------------------------------------------------------------- objects

class Object {
public:
    // Adds a reference; returns the references now held.
    virtual uint32_t addRef() = 0;
    // Drops one reference; returns the references left (0: the object is gone).
    virtual uint32_t release() = 0;

protected:
    virtual ~Object() = default;
};

class Surface : public Object {
public:
    // Format, usage, pool, size of the surface.
    virtual Result getDesc(SurfaceDesc* desc) = 0;
    // rect null: the whole surface. A back buffer locks only when created
    // with PRESENTFLAG_LOCKABLE_BACKBUFFER; depth surfaces only when lockable.
    virtual Result lockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    // Ends the lock; the pointer from lockRect is invalid afterwards.
    virtual Result unlockRect() = 0;
};

class Texture : public Object {
public:
    // Mip levels, level 0 the largest; each next halves both sides (never below 1).
    virtual uint32_t getLevelCount() = 0;
    virtual Result getLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
    // The level as a surface (adds a reference to it; the caller releases).
    virtual Result getSurfaceLevel(uint32_t level, Surface** surface) = 0;
    // Locks a level (rect null: all of it); render-target textures do not lock.
    virtual Result lockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    virtual Result unlockRect(uint32_t level) = 0;
    virtual Pool getPool() = 0;
};

class VertexBuffer : public Object {
public:
    // size 0 locks from offset to the end. LOCK_DISCARD (dynamic buffers)
    // hands out fresh memory so queued draws keep the old contents;
    // LOCK_NOOVERWRITE promises not to touch what queued draws use;
    // LOCK_READONLY promises not to write.
    virtual Result lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    // Ends one lock; ERR_INVALIDCALL when none is open.
    virtual Result unlock() = 0;
    virtual Result getDesc(VertexBufferDesc* desc) = 0;
};

class IndexBuffer : public Object {
public:
    // As VertexBuffer::lock, over bytes of 16-bit indices.
    virtual Result lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual Result unlock() = 0;
    virtual Result getDesc(IndexBufferDesc* desc) = 0;
};

// ---------------------------------------------------------------- programmable vertex stage

// What a vertex stage writes for one vertex: the clip-space position, two
// colours, eight texture coordinates, the fog factor and the point size. The
// fixed-function stage writes the same record, so a vertex program can take
// its place.
struct VertexStageOutput {
    float position[4];
    float diffuse[4];   // r, g, b, a, clamped to [0,1] by the device
    float specular[4];
    float tex[kMaxTexCoords][4];
    float fog;        // 1 = no fog
    float pointSize;  // 0: use RS_POINTSIZE
};

// A compiled vertex program (vs.1.1). The device's own interpreter compiles
// the tokens that assembleVertexShader (vsasm.h) makes from program text;
// setVertexProgramCompiler replaces it, and with null createVertexShader with
// a function fails with ERR_NOTAVAILABLE.
class VertexProgram {
public:
    virtual ~VertexProgram() = default;
    // inputs: the 16 input registers of one vertex (unused ones are 0,0,0,1);
    // constants: the device's constant registers (96 of four floats). Called
    // from several threads at once for the vertices of one draw.
    virtual void run(const float (*inputs)[4], const float (*constants)[4], VertexStageOutput* out) const = 0;
    // The same for count vertices at once (inputs[k] the registers of vertex
    // k, its record at out + k * outStride bytes), with the very results of
    // run() on each; a program may take them together, a few lanes wide.
    virtual void runMany(uint32_t count, const float (*inputs)[16][4], const float (*constants)[4],
                         VertexStageOutput* out, size_t outStride) const
    {
        for (uint32_t k = 0; k < count; ++k)
            run(inputs[k], constants,
                reinterpret_cast<VertexStageOutput*>(reinterpret_cast<char*>(out) + k * outStride));
    }
};
using VertexProgramCompiler = VertexProgram* (*)(const uint32_t* function);
void setVertexProgramCompiler(VertexProgramCompiler compiler);

constexpr uint32_t kMaxVertexShaderConst = 96;

// Vertex declaration tokens for createVertexShader.
constexpr uint32_t vsdStream(uint32_t stream) { return (1u << 29) | stream; }
constexpr uint32_t vsdReg(uint32_t reg, uint32_t type) { return (2u << 29) | (type << 16) | reg; }
constexpr uint32_t vsdSkip(uint32_t dwords) { return (2u << 29) | 0x10000000u | (dwords << 16); }
constexpr uint32_t vsdEnd() { return 0xFFFFFFFFu; }
enum VertexDataType : uint32_t {
    VSDT_FLOAT1 = 0,
    VSDT_FLOAT2 = 1,
    VSDT_FLOAT3 = 2,
    VSDT_FLOAT4 = 3,
    VSDT_COLOR = 4,  // 0xAARRGGBB read as (r, g, b, a)
    VSDT_UBYTE4 = 5,
    VSDT_SHORT2 = 6,
    VSDT_SHORT4 = 7,
};

// ---------------------------------------------------------------- device

class Device : public Object {
public:
    // OK, ERR_DEVICELOST while the device is lost and cannot yet be reset,
    // ERR_DEVICENOTRESET once it can.
    virtual Result testCooperativeLevel() = 0;
    // Bytes of texture memory the device reports (a fixed amount).
    virtual uint32_t getAvailableTextureMem() = 0;
    // The caps the device was created with (those of the adapter).
    virtual Result getDeviceCaps(Caps* caps) = 0;
    // Windowed: the desktop's mode; full screen: the back buffer's size and format.
    virtual Result getDisplayMode(DisplayMode* mode) = 0;
    // Rebuilds the swap chain and puts every state back to its default. Fails
    // with ERR_INVALIDCALL while a default-pool resource or a reference to the
    // back buffer or the automatic depth surface is still held.
    virtual Result reset(PresentParameters* params) = 0;
    // Shows the back buffer: into the window, scaled to its client area, or
    // into the device's memory image when headless. Rectangles and window
    // override may be null.
    virtual Result present(const Rect* source, const Rect* dest, OSWindow* destWindow, const void* dirtyRegion) = 0;
    // Back buffer 0 (adds a reference; release it before a reset).
    virtual Result getBackBuffer(uint32_t index, uint32_t type, Surface** surface) = 0;
    // The scan line of a 60 Hz display in step with the presents.
    virtual Result getRasterStatus(RasterStatus* status) = 0;

    // Resources. Each create hands out one reference to a new object.
    // Textures: levels 0 makes the whole chain; usage 0 or USAGE_RENDERTARGET
    // (default pool, one level).
    virtual Result createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                 Pool pool, Texture** texture) = 0;
    // length in bytes; fvf 0 for a buffer read through a vertex declaration.
    virtual Result createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      VertexBuffer** buffer) = 0;
    // FMT_INDEX16 only.
    virtual Result createIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     IndexBuffer** buffer) = 0;
    // A render-target surface of the default pool.
    virtual Result createRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                      bool lockable, Surface** surface) = 0;
    // A depth-stencil surface of the default pool; only FMT_D16_LOCKABLE locks.
    virtual Result createDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                             Surface** surface) = 0;
    // A system-memory surface, e.g. the destination of a read-back.
    virtual Result createImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) = 0;
    // Copies rectangles between surfaces of the same format (null rects: the
    // whole source to (0, 0)); used for read-back of render targets.
    virtual Result copyRects(Surface* source, const Rect* sourceRects, uint32_t count, Surface* dest,
                             const int32_t* destPoints) = 0;

    // Targets. target null keeps the current colour target; depth null means
    // none. The target must have USAGE_RENDERTARGET (back buffer, render-target
    // surface or level of a render-target texture); the viewport becomes all of it.
    virtual Result setRenderTarget(Surface* target, Surface* depthStencil) = 0;
    // The current colour target (adds a reference).
    virtual Result getRenderTarget(Surface** target) = 0;
    // The current depth surface (adds a reference); ERR_NOTFOUND when none.
    virtual Result getDepthStencilSurface(Surface** depthStencil) = 0;

    // Brackets the draws of a frame; draws outside a scene are refused.
    virtual Result beginScene() = 0;
    virtual Result endScene() = 0;
    // rects null (count 0): the whole viewport. colour is 0xAARRGGBB.
    virtual Result clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) = 0;

    // Fixed-function state. Every setter copies what it is given.
    // state: TS_WORLD..TS_WORLD3, TS_VIEW, TS_PROJECTION, TS_TEXTURE0..7.
    virtual Result setTransform(uint32_t state, const Matrix* matrix) = 0;
    virtual Result getTransform(uint32_t state, Matrix* matrix) = 0;
    // The transform becomes matrix x transform.
    virtual Result multiplyTransform(uint32_t state, const Matrix* matrix) = 0;
    // Must lie inside the render target; a new target resets it to all of it.
    virtual Result setViewport(const Viewport* viewport) = 0;
    virtual Result getViewport(Viewport* viewport) = 0;
    // Draws write no pixel outside the rectangle (null: no limit); where
    // vertices land, and clears, are as without it. A new target takes none.
    virtual Result setScissor(const Rect* rect) = 0;
    virtual Result setMaterial(const Material* material) = 0;
    virtual Result getMaterial(Material* material) = 0;
    // Any index; positions and directions in world space. At most
    // Caps::maxActiveLights enabled lights are used, lowest indices first.
    virtual Result setLight(uint32_t index, const Light* light) = 0;
    virtual Result getLight(uint32_t index, Light* light) = 0;
    // Enabling a light never set gives it the default white directional light.
    virtual Result lightEnable(uint32_t index, bool enable) = 0;
    virtual Result getLightEnable(uint32_t index, bool* enable) = 0;
    // plane: a, b, c, d in world space; points with ax + by + cz + dw < 0 are clipped.
    virtual Result setClipPlane(uint32_t index, const float* plane) = 0;
    virtual Result getClipPlane(uint32_t index, float* plane) = 0;
    // state: an RS_ number; float states take the float's bits.
    virtual Result setRenderState(uint32_t state, uint32_t value) = 0;
    virtual Result getRenderState(uint32_t state, uint32_t* value) = 0;
    // texture null unbinds; the stage keeps no reference the caller sees.
    virtual Result setTexture(uint32_t stage, Texture* texture) = 0;
    // The texture on the stage (adds a reference), null when none.
    virtual Result getTexture(uint32_t stage, Texture** texture) = 0;
    // stage 0..7; state: a TSS_ number.
    virtual Result setTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual Result getTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) = 0;

    // Vertex input and drawing. handle: an FVF code, or a handle from
    // createVertexShader (those have bit 0 set, which no FVF code has).
    virtual Result setVertexShader(uint32_t handle) = 0;
    // The current handle; 0 when none (after the current program was deleted).
    virtual Result getVertexShader(uint32_t* handle) = 0;
    // declaration: tokens ended by vsdEnd(); function: vs.1.1 tokens, or
    // null for the fixed-function stage fed through the declaration.
    virtual Result createVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                                      uint32_t usage) = 0;
    virtual Result deleteVertexShader(uint32_t handle) = 0;
    // count registers of four floats from reg; all of them within the 96.
    virtual Result setVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual Result getVertexShaderConstant(uint32_t reg, void* data, uint32_t count) = 0;
    // Stream 0 only; buffer null unbinds. The device keeps no reference the caller sees.
    virtual Result setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) = 0;
    // The bound buffer (adds a reference) and its stride.
    virtual Result getStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) = 0;
    // Indices of the indexed draws; baseVertexIndex is added to each index.
    virtual Result setIndices(IndexBuffer* indices, uint32_t baseVertexIndex) = 0;
    virtual Result getIndices(IndexBuffer** indices, uint32_t* baseVertexIndex) = 0;

    // Draws from stream 0 in the current vertex format; between beginScene
    // and endScene. Vertices are read during the call. A lost device draws
    // nothing and reports OK.
    virtual Result drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Every index must lie in [minIndex, minIndex + vertexCount).
    virtual Result drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from the caller's memory; afterwards no stream or indices are bound.
    virtual Result drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) = 0;
    // indexFormat FMT_INDEX16; no stream or indices are bound afterwards.
    virtual Result drawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride) = 0;

    // ---- Our own additions: test hooks and settings.

    // Loses the device, as a window that loses its surface does.
    // testCooperativeLevel then reports ERR_DEVICELOST for lostPolls calls
    // (at least one) and ERR_DEVICENOTRESET after that.
    virtual void loseDevice(uint32_t lostPolls) = 0;
    // Threads the vertex and pixel work of large draws are split across (0:
    // one per processor the process may run on, the default). The picture is the same whatever
    // the count.
    virtual void setThreadCount(unsigned threads) = 0;
    // The last presented picture as 0xAARRGGBB pixels, row by row (headless
    // and windowed alike); null before the first present. Valid until the
    // next present or reset.
    virtual const uint32_t* getPresentedImage(uint32_t* width, uint32_t* height) = 0;
};

// ---------------------------------------------------------------- factory

class Factory : public Object {
public:
    // 1: the software adapter.
    virtual uint32_t getAdapterCount() = 0;
    // Driver name, description, version and a fixed device identifier; flags ignored.
    virtual Result getAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) = 0;
    // Modes of the desktop when a display is there, else 640x480 to
    // 1600x1200 in 16 and 32 bits.
    virtual uint32_t getAdapterModeCount(uint32_t adapter) = 0;
    virtual Result enumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) = 0;
    // The desktop's mode (headless: 1024x768, 32 bits).
    virtual Result getAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
    // OK or ERR_NOTAVAILABLE; only DEVTYPE_HAL exists.
    virtual Result checkDeviceType(uint32_t adapter, DevType type, Format displayFormat, Format backBufferFormat,
                                   bool windowed) = 0;
    // Whether checkFormat serves as a texture, render target (USAGE_RENDERTARGET)
    // or depth surface (USAGE_DEPTHSTENCIL).
    virtual Result checkDeviceFormat(uint32_t adapter, DevType type, Format adapterFormat, uint32_t usage,
                                     ResourceType resourceType, Format checkFormat) = 0;
    // Only MULTISAMPLE_NONE is available.
    virtual Result checkDeviceMultiSampleType(uint32_t adapter, DevType type, Format surfaceFormat, bool windowed,
                                              uint32_t multiSampleType) = 0;
    // Any supported depth format goes with any supported colour target.
    virtual Result checkDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFormat,
                                          Format renderTargetFormat, Format depthStencilFormat) = 0;
    // The software adapter's caps.
    virtual Result getDeviceCaps(uint32_t adapter, DevType type, Caps* caps) = 0;
    // focusWindow may be null when params->deviceWindow is given, or for a
    // device that only ever presents to memory.
    // behaviourFlags: exactly one of the CREATE_*_VERTEXPROCESSING flags, plus
    // CREATE_MULTITHREADED for callers on several threads (every call is
    // serialised in any case). params is completed with the sizes and format
    // chosen. The device holds a reference to the factory.
    virtual Result createDevice(uint32_t adapter, DevType type, OSWindow* focusWindow, uint32_t behaviourFlags,
                                PresentParameters* params, Device** device) = 0;
};

// Creates the factory; null when sdkVersion is not SDK_VERSION.
Factory* createFactory(uint32_t sdkVersion);

// The name of a result code ("ERR_DEVICELOST"), for log messages.
const char* resultName(Result result);
// The name of a format ("FMT_X8R8G8B8").
const char* formatName(Format format);

}  // namespace gfx
