// The device object itself, shared by the files that implement its parts:
// device.cpp (creation, state, scene, targets, loss and reset), resource.cpp
// (creation of resources), vertex_draw.cpp (draw calls), present.cpp.
#pragma once

#include <chrono>
#include <map>
#include <mutex>

#include "platform/gfx/device_internal.h"

namespace gfx {

class DeviceImpl final : public Device, public Counted {
public:
    DeviceImpl(Factory* factory, OSWindow* focusWindow, uint32_t behaviourFlags);
    ~DeviceImpl() override;
    // Builds the swap chain from the parameters (creation and reset).
    Result buildSwapChain(PresentParameters* params);

    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override { return publicRelease(); }

    Result testCooperativeLevel() override;
    uint32_t getAvailableTextureMem() override;
    Result getDeviceCaps(Caps* caps) override;
    Result getDisplayMode(DisplayMode* mode) override;
    Result reset(PresentParameters* params) override;
    Result present(const Rect* source, const Rect* dest, OSWindow* destWindow, const void* dirtyRegion) override;
    Result getBackBuffer(uint32_t index, uint32_t type, Surface** surface) override;
    Result getRasterStatus(RasterStatus* status) override;

    Result createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                         Texture** texture) override;
    Result createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                              VertexBuffer** buffer) override;
    Result createIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                             IndexBuffer** buffer) override;
    Result createRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample, bool lockable,
                              Surface** surface) override;
    Result createDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                     Surface** surface) override;
    Result createImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) override;
    Result copyRects(Surface* source, const Rect* sourceRects, uint32_t count, Surface* dest,
                     const int32_t* destPoints) override;

    Result setRenderTarget(Surface* target, Surface* depthStencil) override;
    Result getRenderTarget(Surface** target) override;
    Result getDepthStencilSurface(Surface** depthStencil) override;
    Result beginScene() override;
    Result endScene() override;
    Result clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                 uint32_t stencil) override;

    Result setTransform(uint32_t state, const Matrix* matrix) override;
    Result getTransform(uint32_t state, Matrix* matrix) override;
    Result multiplyTransform(uint32_t state, const Matrix* matrix) override;
    Result setViewport(const Viewport* viewport) override;
    Result getViewport(Viewport* viewport) override;
    Result setScissor(const Rect* rect) override;
    Result setMaterial(const Material* material) override;
    Result getMaterial(Material* material) override;
    Result setLight(uint32_t index, const Light* light) override;
    Result getLight(uint32_t index, Light* light) override;
    Result lightEnable(uint32_t index, bool enable) override;
    Result getLightEnable(uint32_t index, bool* enable) override;
    Result setClipPlane(uint32_t index, const float* plane) override;
    Result getClipPlane(uint32_t index, float* plane) override;
    Result setRenderState(uint32_t state, uint32_t value) override;
    Result getRenderState(uint32_t state, uint32_t* value) override;
    Result setTexture(uint32_t stage, Texture* texture) override;
    Result getTexture(uint32_t stage, Texture** texture) override;
    Result setTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    Result getTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) override;

    Result setVertexShader(uint32_t handle) override;
    Result getVertexShader(uint32_t* handle) override;
    Result createVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                              uint32_t usage) override;
    Result deleteVertexShader(uint32_t handle) override;
    Result setVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    Result getVertexShaderConstant(uint32_t reg, void* data, uint32_t count) override;
    Result setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override;
    Result getStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) override;
    Result setIndices(IndexBuffer* indices, uint32_t baseVertexIndex) override;
    Result getIndices(IndexBuffer** indices, uint32_t* baseVertexIndex) override;

    Result drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                uint32_t primitiveCount) override;
    Result drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride) override;
    Result drawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                  uint32_t primitiveCount, const void* indices, Format indexFormat,
                                  const void* vertices, uint32_t stride) override;

    void loseDevice(uint32_t lostPolls) override;
    void setThreadCount(unsigned threads) override;
    const uint32_t* getPresentedImage(uint32_t* width, uint32_t* height) override;

    // Shared with the resources.
    std::recursive_mutex& apiLock() { return apiLock_; }
    // Runs the queued pixel work; what it kept alive may go afterwards.
    void flush(const Rasteriser::FlushCopy* copy = nullptr);
    void countDefault(int delta) { defaultResources_ += delta; }
    SurfaceImpl* newSurface(SurfaceKind kind, uint32_t width, uint32_t height, Format format, uint32_t usage,
                            Pool pool, bool lockable);

protected:
    void onPublicZero() override;

private:
    enum class LossState { Operational, Lost, NotReset };

    void setDefaultState();
    void releaseSwapChain();
    bool drawingAllowed() const { return lossState_ == LossState::Operational && renderTarget_; }
    // The vertex stage and the hand-over to the back end (vertex_draw.cpp).
    Result drawVertices(PrimitiveType type, uint32_t primitiveCount, const uint8_t* vertexBase, uint32_t stride,
                        uint32_t vertexBytes, const void* indices, uint32_t firstIndex, int32_t baseVertex,
                        uint32_t minIndex, uint32_t vertexCount);
    void buildPipelineState(PipelineState* state);
    bool pipelineStateIs(const PipelineState& last, bool statesKnown = false) const;
    void buildFixedSetup(FixedStageSetup* setup, int matrices, bool needNormals);
    // What buildFixedSetup reads (transforms, material, lights, render and
    // stage states) takes a new number at every write, unique among all
    // devices: a draw's thread keeps the setup it last built, with the
    // device and number it was built for, and builds anew only where they
    // differ.
    void fixedInputsChanged();
    uint64_t fixedInputs_ = 0;
    void buildClipSetup(ClipSetup* setup, bool programmable);

    Factory* factory_;
    OSWindow* focusWindow_;
    uint32_t behaviour_;
    Caps caps_{};
    PresentParameters params_{};
    std::unique_ptr<Presenter> presenter_;
    std::recursive_mutex apiLock_;
    Rasteriser raster_;
    VertexWorkers vertexWorkers_{raster_};
    std::atomic<int> defaultResources_{0};

    SurfaceImpl* backBuffer_ = nullptr;  // held internally by the device
    SurfaceImpl* autoDepth_ = nullptr;
    InternalRef<SurfaceImpl> renderTarget_, depthStencil_;
    InternalRef<TextureImpl> renderTargetTexture_;  // keeps a texture level target alive
    InternalRef<TextureImpl> textures_[kMaxStages];
    InternalRef<VertexBufferImpl> stream_;
    uint32_t streamStride_ = 0;
    InternalRef<IndexBufferImpl> indices_;
    uint32_t baseVertexIndex_ = 0;

    uint32_t renderStates_[kRenderStateCount];
    uint32_t stageStates_[kMaxStages][kStageStateCount];
    Matrix world_[4], view_, projection_, textureTransform_[kMaxStages];
    // The normal matrix (inverse transposed) of each world-view matrix last
    // used, by blend matrix.
    struct NormalMatrixMemo {
        Matrix worldView{}, normal{};
        bool valid = false;
    };
    NormalMatrixMemo normalMemo_[4];
    Viewport viewport_{};
    bool scissorOn_ = false;
    Rect scissor_{};
    Material material_{};
    std::map<uint32_t, Light> lights_;
    std::map<uint32_t, bool> lightEnabled_;
    float clipPlanes_[kMaxClipPlanes][4] = {};
    uint32_t vertexShader_ = 0;
    std::vector<std::unique_ptr<VertexShaderObject>> shaders_;
    float constants_[kMaxVertexShaderConst][4] = {};
    bool inScene_ = false;

    LossState lossState_ = LossState::Operational;
    uint32_t lostPolls_ = 0;
    bool lostUntilWindowBack_ = false;
    std::vector<uint32_t> presented_;
    // The last presented picture as the back buffer held it, when presented_
    // is still to be made from it (headless, discarding presents).
    PixelStore presentedStore_;
    bool presentedPending_ = false;
    uint32_t presentedWidth_ = 0, presentedHeight_ = 0;
    std::chrono::steady_clock::time_point lastPresent_;

    // Textures and surfaces that queued draws and clears read: kept alive
    // until the next flush, so that changing a binding never waits for the
    // queue. The last kept object per slot (8 stages, target, depth) saves
    // keeping it again and again.
    void retainForQueue();
    std::vector<InternalRef<TextureImpl>> retainedTextures_;
    std::vector<InternalRef<SurfaceImpl>> retainedSurfaces_;
    const void* lastRetained_[kMaxStages + 2] = {};
    // Textures whose surfaces queued work draws into: a draw that samples one
    // runs the queue first, since the queue's tiles run apart and one of its
    // tiles could read texels another has not written yet.
    std::vector<const TextureImpl*> queuedTargets_;
    void flushIfSamplingQueuedTarget();
    // Textures the queued draws sample: drawing into one of them, or
    // clearing it, waits until those draws have read it. (The rasteriser
    // runs its tiles in any order, so a later draw into a texture could
    // otherwise reach its pixels before an earlier draw elsewhere on the
    // screen has sampled them.)
    std::vector<const TextureImpl*> sampledTextures_;
    void noteSampledTextures();
    void flushIfTargetSampled();
    // The state of the last beginDraw since the last flush: a draw in the
    // same state skips choosing the pixel routines again.
    PipelineState lastState_;
    bool lastStateValid_ = false;
    // Whether renderStates_ and stageStates_ are still the bytes of
    // lastState_'s: every write to them clears it, and a draw that took
    // lastState_ from them (or found them equal) sets it. Their compare,
    // some two kilobytes a draw, is then left out.
    bool statesAsLast_ = false;

    // Scratch of the draw path, kept to avoid allocations per draw.
    std::vector<ClipVertex> clipScratch_;
    std::vector<RasterVertex> screenScratch_;
    std::vector<uint32_t> indexScratch_;
};

}  // namespace gfx
