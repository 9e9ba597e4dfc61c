// The device: creation, the state stores, scenes, clears, target selection,
// device loss and reset.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/gfx/device_core.h"
#include "platform/gfx/vsinterp.h"
#include "platform/os/os.h"

namespace gfx {

static uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// ---------------------------------------------------------------- creation

Result createDeviceImpl(Factory* factory, OSWindow* focusWindow, uint32_t behaviourFlags, PresentParameters* params,
                        Device** device)
{
    // Exactly one processing mode must be chosen. The masked value is compared whole, so no bit
    // set and two bits set both match none of the three.
    uint32_t processing = behaviourFlags & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                            CREATE_MIXED_VERTEXPROCESSING);
    if (processing != CREATE_SOFTWARE_VERTEXPROCESSING && processing != CREATE_HARDWARE_VERTEXPROCESSING &&
        processing != CREATE_MIXED_VERTEXPROCESSING)
        return ERR_INVALIDCALL;
    // Full screen needs a window from one of the two sources. A windowed device without one gets
    // past this check, but buildSwapChain then wants an explicit size.
    if (!params->windowed && !focusWindow && !params->deviceWindow) return ERR_INVALIDCALL;
    auto* d = new DeviceImpl(factory, focusWindow, behaviourFlags);
    Result r = d->buildSwapChain(params);
    if (failed(r)) {
        // The half-built device is given back through its normal release, and *device is not
        // written.
        d->release();
        return r;
    }
    *device = d;
    return OK;
}

// Takes a reference on the factory that onPublicZero gives back. lastPresent_ starts at the
// creation time so that getRasterStatus has a reference point before the first present.
DeviceImpl::DeviceImpl(Factory* factory, OSWindow* focusWindow, uint32_t behaviourFlags)
    : factory_(factory), focusWindow_(focusWindow), behaviour_(behaviourFlags), raster_(0)
{
    factory_->addRef();
    fillSoftwareCaps(&caps_);
    lastPresent_ = std::chrono::steady_clock::now();
}

DeviceImpl::~DeviceImpl()
{
    // Finishes queued work while the members it may refer to still exist.
    raster_.flush();
}

void DeviceImpl::flush(const Rasteriser::FlushCopy* copy)
{
    // Resources may be released, and so flush, on any thread.
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // The queue runs first, because the lists emptied below are what keeps its surfaces and
    // textures alive.
    raster_.flush(copy);
    // Let go outside the member lists: a release may end in a destructor
    // that flushes again. Surfaces go before the textures that own them.
    std::vector<InternalRef<SurfaceImpl>> surfaces;
    std::vector<InternalRef<TextureImpl>> textures;
    surfaces.swap(retainedSurfaces_);
    textures.swap(retainedTextures_);
    // With the memory of what was retained gone, the next retainForQueue takes fresh references
    // for the same bindings.
    std::fill(std::begin(lastRetained_), std::end(lastRetained_), nullptr);
    queuedTargets_.clear();
    sampledTextures_.clear();
    // After a flush, CPU writes and releases may have happened: choose anew.
    lastStateValid_ = false;
    surfaces.clear();
    textures.clear();
}

// Keeps what queued work uses alive until the next flush, so that bindings can change freely in
// between. lastRetained_ remembers the last object per slot: a run of draws with the same bindings
// adds one reference, not one per draw. Slots from kMaxStages on hold the render target and the
// depth surface.
void DeviceImpl::retainForQueue()
{
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        TextureImpl* t = textures_[s].get();
        if (t && lastRetained_[s] != t) {
            retainedTextures_.emplace_back(t);
            lastRetained_[s] = t;
        }
    }
    SurfaceImpl* surfaces[2] = {renderTarget_.get(), depthStencil_.get()};
    for (int i = 0; i < 2; ++i) {
        SurfaceImpl* s = surfaces[i];
        if (!s || lastRetained_[kMaxStages + i] == s) continue;
        // A surface belonging to a texture needs the texture kept as well. Only the colour target,
        // index 0, is noted as queued for writing, which is what flushIfSamplingQueuedTarget looks
        // for.
        if (s->container) {
            retainedTextures_.emplace_back(s->container);
            if (i == 0) queuedTargets_.push_back(s->container);
        }
        retainedSurfaces_.emplace_back(s);
        lastRetained_[kMaxStages + i] = s;
    }
}

// Covers reading after writing: if a bound texture is the target of work still in the queue, that
// work must finish before the texture is sampled. One flush covers the remaining stages, hence the
// early return.
void DeviceImpl::flushIfSamplingQueuedTarget()
{
    if (queuedTargets_.empty()) return;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        const TextureImpl* t = textures_[s].get();
        if (t && std::find(queuedTargets_.begin(), queuedTargets_.end(), t) != queuedTargets_.end()) {
            flush();
            return;
        }
    }
}

// Records the bound textures, each once, for flushIfTargetSampled. flush empties the list.
void DeviceImpl::noteSampledTextures()
{
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        const TextureImpl* t = textures_[s].get();
        if (t && std::find(sampledTextures_.begin(), sampledTextures_.end(), t) == sampledTextures_.end())
            sampledTextures_.push_back(t);
    }
}

// The opposite case, writing after reading: queued draws still sample the texture about to be
// written. A target without a container, such as a plain surface, never causes a flush here.
void DeviceImpl::flushIfTargetSampled()
{
    const TextureImpl* t = renderTarget_ ? renderTarget_->container : nullptr;
    if (t && std::find(sampledTextures_.begin(), sampledTextures_.end(), t) != sampledTextures_.end()) flush();
}

// Teardown in dependency order: the queue first, then the bindings, then the swap chain they may
// refer to, and the factory last.
void DeviceImpl::onPublicZero()
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    flush();
    for (auto& t : textures_) t.reset(nullptr);
    stream_.reset(nullptr);
    indices_.reset(nullptr);
    renderTarget_.reset(nullptr);
    renderTargetTexture_.reset(nullptr);
    depthStencil_.reset(nullptr);
    releaseSwapChain();
    shaders_.clear();
    presenter_.reset();
    Factory* f = factory_;
    // The member is cleared before the release, so nothing reached from that call finds a stale
    // factory.
    factory_ = nullptr;
    if (f) f->release();
}

// Drops the device's internal references. The pointers are nulled, so calling it again, or with
// half a chain built, does nothing more.
void DeviceImpl::releaseSwapChain()
{
    if (backBuffer_) {
        backBuffer_->internalRelease();
        backBuffer_ = nullptr;
    }
    if (autoDepth_) {
        autoDepth_->internalRelease();
        autoDepth_ = nullptr;
    }
}

// Shared by creation and reset. The parameters are checked before the old chain is touched, so a
// refused request leaves the old surfaces in place. On success *p receives the values actually
// chosen; on failure it is unchanged.
Result DeviceImpl::buildSwapChain(PresentParameters* p)
{
    if (p->backBufferCount > 1) return ERR_INVALIDCALL;
    if (p->multiSampleType != MULTISAMPLE_NONE) return ERR_INVALIDCALL;
    if (p->swapEffect < SWAPEFFECT_DISCARD || p->swapEffect > SWAPEFFECT_COPY_VSYNC) return ERR_INVALIDCALL;
    if (p->enableAutoDepthStencil && !isDepthFormatSupported(p->autoDepthStencilFormat)) return ERR_INVALIDCALL;
    // The window named in the parameters wins over the focus window. Both may be null.
    OSWindow* window = p->deviceWindow ? p->deviceWindow : focusWindow_;
    PresentParameters chosen = *p;
    // Missing dimensions are filled in one by one: width 0 and height 480 over a 640 by 400 client
    // area gives 640 by 480. Full screen must state its size.
    if (chosen.backBufferWidth == 0 || chosen.backBufferHeight == 0) {
        if (!chosen.windowed || !window) return ERR_INVALIDCALL;
        int w = 0, h = 0;
        osGetClientSize(window, &w, &h);
        // An empty client area gives no size to work with.
        if (w <= 0 || h <= 0) return ERR_INVALIDCALL;
        if (chosen.backBufferWidth == 0) chosen.backBufferWidth = uint32_t(w);
        if (chosen.backBufferHeight == 0) chosen.backBufferHeight = uint32_t(h);
    }
    // An unknown format means the desktop's, which makes sense for a window but not for full
    // screen.
    if (chosen.backBufferFormat == FMT_UNKNOWN) {
        if (!chosen.windowed) return ERR_INVALIDCALL;
        chosen.backBufferFormat = desktopMode().format;
    }
    Format f = chosen.backBufferFormat;
    if (!(isDisplayFormat(f) || f == FMT_A8R8G8B8 || f == FMT_A1R5G5B5)) return ERR_INVALIDCALL;
    if (chosen.backBufferWidth > 8192 || chosen.backBufferHeight > 8192) return ERR_INVALIDCALL;
    // A count of 0 is accepted above and reported back as 1.
    chosen.backBufferCount = 1;

    // Queued work may still draw into the old surfaces, so it has to finish before they are
    // released.
    flush();
    releaseSwapChain();
    SurfaceImpl* back = newSurface(SurfaceKind::BackBuffer, chosen.backBufferWidth, chosen.backBufferHeight, f,
                                   USAGE_RENDERTARGET, POOL_DEFAULT,
                                   (chosen.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (!back) return ERR_OUTOFVIDEOMEMORY;
    // The device holds its swap chain internally; getBackBuffer hands out
    // public references.
    back->internalAdd();
    back->publicRelease();
    backBuffer_ = back;
    if (chosen.enableAutoDepthStencil) {
        SurfaceImpl* depth = newSurface(SurfaceKind::AutoDepth, chosen.backBufferWidth, chosen.backBufferHeight,
                                        chosen.autoDepthStencilFormat, USAGE_DEPTHSTENCIL, POOL_DEFAULT,
                                        chosen.autoDepthStencilFormat == FMT_D16_LOCKABLE);
        if (!depth) {
            // Without its depth buffer the chain is incomplete, so the back buffer just made goes
            // too.
            releaseSwapChain();
            return ERR_OUTOFVIDEOMEMORY;
        }
        // The internal reference is added before the public one is dropped, so the surface always
        // has an owner. Its public count then shows what the application holds, which is what
        // reset checks.
        depth->internalAdd();
        depth->publicRelease();
        autoDepth_ = depth;
    }
    params_ = chosen;
    *p = chosen;
    // Waiting for vertical sync applies to full screen alone; a windowed device ignores the
    // presentation interval here.
    bool vsync = !chosen.windowed && chosen.presentationInterval != PRESENT_INTERVAL_IMMEDIATE;
    // Without a window there is no presenter, so users of presenter_ must test it for null.
    presenter_ = window ? createPresenter(window, !chosen.windowed, vsync) : nullptr;
    presented_.clear();
    presentedPending_ = false;
    presentedStore_.bytes.clear();
    presentedWidth_ = presentedHeight_ = 0;
    // Must come after both surfaces are stored: the defaults bind them, size the viewport from the
    // back buffer and switch depth testing on if a depth buffer exists.
    setDefaultState();
    return OK;
}

namespace {
// Shared by the devices of the process, so two devices never draw the same number.
std::atomic<uint64_t> fixedInputsNumbers{0};
}

// Stamps the fixed-function inputs with a new number, so equal numbers mean unchanged inputs.
// fetch_add returns the old value, so the first stamp is 1 and 0 is not handed out. Relaxed order
// is enough because uniqueness is the sole requirement.
void DeviceImpl::fixedInputsChanged() { fixedInputs_ = fixedInputsNumbers.fetch_add(1, std::memory_order_relaxed) + 1; }

// Every state as a freshly created (or reset) device has it.
void DeviceImpl::setDefaultState()
{
    setDefaultRenderStates(renderStates_);
    for (uint32_t s = 0; s < kMaxStages; ++s) setDefaultStageStates(s, stageStates_[s]);
    // These two depend on the device rather than on a fixed default, so they overwrite what
    // setDefaultRenderStates wrote.
    renderStates_[RS_ZENABLE] = autoDepth_ ? ZB_TRUE : ZB_FALSE;
    renderStates_[RS_SOFTWAREVERTEXPROCESSING] = (behaviour_ & CREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0;
    statesAsLast_ = false;
    fixedInputsChanged();
    for (auto& m : world_) m = matrixIdentity();
    view_ = projection_ = matrixIdentity();
    for (auto& m : textureTransform_) m = matrixIdentity();
    // Covers the whole back buffer, which must exist by now.
    viewport_ = Viewport{0, 0, backBuffer_->store.width, backBuffer_->store.height, 0.0f, 1.0f};
    material_ = Material{};
    lights_.clear();
    lightEnabled_.clear();
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    std::memset(constants_, 0, sizeof constants_);
    vertexShader_ = 0;
    for (auto& t : textures_) t.reset(nullptr);
    stream_.reset(nullptr);
    streamStride_ = 0;
    indices_.reset(nullptr);
    baseVertexIndex_ = 0;
    // The back buffer becomes the target again, with no texture behind it. depthStencil_ becomes
    // null when there is no automatic depth buffer.
    renderTarget_.reset(backBuffer_);
    renderTargetTexture_.reset(nullptr);
    depthStencil_.reset(autoDepth_);
    inScene_ = false;
}

// ---------------------------------------------------------------- loss and reset

void DeviceImpl::loseDevice(uint32_t lostPolls)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    lossState_ = LossState::Lost;
    // At least one poll, because testCooperativeLevel decrements before it compares: an unsigned 0
    // would wrap round and keep the device lost for billions of polls.
    lostPolls_ = std::max(1u, lostPolls);
    lostUntilWindowBack_ = false;
}

// Polling is what moves a lost device on. After loseDevice(2) the first two calls answer
// ERR_DEVICELOST, the second of them moving the state to NotReset, and the third answers
// ERR_DEVICENOTRESET. From there a successful reset leads back to Operational.
Result DeviceImpl::testCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    switch (lossState_) {
        case LossState::Operational:
            return OK;
        case LossState::Lost:
            if (lostUntilWindowBack_) {
                // In this mode the loss lasts as long as the presenter is unusable, whatever the
                // poll count. The call that finds it usable still answers lost, and the next one
                // asks for the reset.
                if (presenter_ && !presenter_->usable()) return ERR_DEVICELOST;
                lostUntilWindowBack_ = false;
                lossState_ = LossState::NotReset;
                return ERR_DEVICELOST;
            }
            if (--lostPolls_ == 0) lossState_ = LossState::NotReset;
            return ERR_DEVICELOST;
        case LossState::NotReset:
            return ERR_DEVICENOTRESET;
    }
    return OK;
}

// Allowed in the Operational and NotReset states; a device still lost has to be polled until
// testCooperativeLevel asks for the reset.
Result DeviceImpl::reset(PresentParameters* params)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!params) return ERR_INVALIDCALL;
    if (lossState_ == LossState::Lost) return ERR_DEVICELOST;
    // Runs the queue before the bindings are dropped and the swap chain is replaced.
    flush();
    // What the application still holds of the default pool, and of the swap
    // chain, would point at memory the reset throws away.
    bool held = defaultResources_ > 0 || (backBuffer_ && backBuffer_->publicCount() > 0) ||
                (autoDepth_ && autoDepth_->publicCount() > 0);
    // Refused before a binding is touched, but the device now counts as not reset: the application
    // must release what it holds and call again.
    if (held) {
        lossState_ = LossState::NotReset;
        return ERR_INVALIDCALL;
    }
    // Bindings go first so that nothing keeps the old swap chain alive.
    for (auto& t : textures_) t.reset(nullptr);
    stream_.reset(nullptr);
    indices_.reset(nullptr);
    renderTarget_.reset(nullptr);
    renderTargetTexture_.reset(nullptr);
    depthStencil_.reset(nullptr);
    // Works on a copy, so the caller's parameters change on success alone.
    PresentParameters copy = *params;
    Result r = buildSwapChain(&copy);
    if (failed(r)) {
        // The bindings are already gone at this point, so the device stays unusable until a later
        // reset succeeds.
        lossState_ = LossState::NotReset;
        return r;
    }
    *params = copy;
    lossState_ = LossState::Operational;
    return OK;
}

// ---------------------------------------------------------------- information

uint32_t DeviceImpl::getAvailableTextureMem() { return 128u << 20; }

Result DeviceImpl::getDeviceCaps(Caps* caps)
{
    if (!caps) return ERR_INVALIDCALL;
    *caps = caps_;
    return OK;
}

Result DeviceImpl::getDisplayMode(DisplayMode* mode)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!mode) return ERR_INVALIDCALL;
    // A window shares the desktop's mode. Full screen reports its own: a refresh rate of 0 is
    // given as 60, and back buffer formats with alpha are reported as their counterparts without
    // it.
    if (params_.windowed) {
        *mode = desktopMode();
    } else {
        *mode = DisplayMode{params_.backBufferWidth, params_.backBufferHeight,
                            params_.fullScreenRefreshRate ? params_.fullScreenRefreshRate : 60,
                            params_.backBufferFormat == FMT_A8R8G8B8   ? FMT_X8R8G8B8
                            : params_.backBufferFormat == FMT_A1R5G5B5 ? FMT_X1R5G5B5
                                                                       : params_.backBufferFormat};
    }
    return OK;
}

// Adds a public reference that the caller must release; while it is held, reset refuses to run.
Result DeviceImpl::getBackBuffer(uint32_t index, uint32_t, Surface** surface)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (index != 0 || !surface || !backBuffer_) return ERR_INVALIDCALL;
    backBuffer_->publicAdd();
    *surface = backBuffer_;
    return OK;
}

Result DeviceImpl::getRasterStatus(RasterStatus* status)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!status) return ERR_INVALIDCALL;
    // A display refreshing 60 times a second, in step with the last present;
    // a few lines of vertical blank after the visible ones.
    uint32_t height = params_.backBufferHeight;
    // A height of 600 gives 600 + 30 + 1 = 631 lines. The final 1 guarantees a blank line even for
    // heights under 20.
    uint32_t total = height + height / 20 + 1;
    double frame = 1.0 / 60.0;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastPresent_).count();
    double phase = t / frame - double(uint64_t(t / frame));
    // The min keeps the line inside the frame should the product round up to the total.
    uint32_t line = std::min(total - 1, uint32_t(phase * total));
    status->inVBlank = line >= height;
    status->scanLine = status->inVBlank ? 0 : line;
    return OK;
}

void DeviceImpl::setThreadCount(unsigned threads)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    raster_.setThreadCount(threads);
}

// ---------------------------------------------------------------- targets and scenes

Result DeviceImpl::setRenderTarget(Surface* target, Surface* depthStencil)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // A null target keeps the current one, while a null depth surface unbinds depth. The checks
    // below finish before a binding changes, so a refused call has no effect.
    auto* rt = target ? static_cast<SurfaceImpl*>(target) : renderTarget_.get();
    auto* ds = static_cast<SurfaceImpl*>(depthStencil);
    if (!rt || !(rt->usage & USAGE_RENDERTARGET)) return ERR_INVALIDCALL;
    if (ds) {
        if (!(ds->usage & USAGE_DEPTHSTENCIL)) return ERR_INVALIDCALL;
        // The depth surface may be larger than the target but not smaller in either direction,
        // since both are addressed by the same pixel.
        if (ds->store.width < rt->store.width || ds->store.height < rt->store.height) return ERR_INVALIDCALL;
    }
    // Queued work keeps the old target alive by itself (retainForQueue).
    renderTarget_.reset(rt);
    renderTargetTexture_.reset(rt->container);
    depthStencil_.reset(ds);
    // A new target brings a viewport covering all of it.
    viewport_ = Viewport{0, 0, rt->store.width, rt->store.height, 0.0f, 1.0f};
    // A scissor set for the old target does not carry over; it must be set again after a change of
    // target.
    scissorOn_ = false;
    return OK;
}

// Hands out a public reference, which the caller must release.
Result DeviceImpl::getRenderTarget(Surface** target)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!target || !renderTarget_) return ERR_INVALIDCALL;
    SurfaceImpl* s = renderTarget_.get();
    s->publicAdd();
    *target = s;
    return OK;
}

Result DeviceImpl::getDepthStencilSurface(Surface** depthStencil)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!depthStencil) return ERR_INVALIDCALL;
    // No depth surface is an answer of its own, distinct from a bad call, and the output pointer
    // is not written.
    if (!depthStencil_) return ERR_NOTFOUND;
    depthStencil_->publicAdd();
    *depthStencil = depthStencil_.get();
    return OK;
}

Result DeviceImpl::beginScene()
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // Scenes do not nest: a second begin without an end is refused and leaves the open scene
    // alone.
    if (inScene_) return ERR_INVALIDCALL;
    inScene_ = true;
    return OK;
}

Result DeviceImpl::endScene()
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!inScene_) return ERR_INVALIDCALL;
    inScene_ = false;
    return OK;
}

Result DeviceImpl::clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // At least one known flag is needed, and an unknown bit refuses the whole call.
    if (flags == 0 || (flags & ~uint32_t(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL))) return ERR_INVALIDCALL;
    if (count > 0 && !rects) return ERR_INVALIDCALL;
    SurfaceImpl* ds = depthStencil_.get();
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !ds) return ERR_INVALIDCALL;
    // ds is not null here, because the check before covers the stencil flag too.
    if ((flags & CLEAR_STENCIL) && formatStencilBits(ds->store.format) == 0) return ERR_INVALIDCALL;
    // Comes after the argument checks, so bad calls are still reported when drawing is not
    // allowed; valid ones succeed without doing anything.
    if (!drawingAllowed()) return OK;
    std::vector<RasterRect> rr;
    rr.reserve(count);
    for (uint32_t i = 0; i < count; ++i) rr.push_back(RasterRect{rects[i].left, rects[i].top, rects[i].right,
                                                                 rects[i].bottom});
    SurfaceView target = renderTarget_->store.view();
    SurfaceView depth = ds ? ds->store.view() : SurfaceView{};
    RasterViewport vp{viewport_.x, viewport_.y, viewport_.width, viewport_.height, viewport_.minZ, viewport_.maxZ};
    // The order matters: a flush drops the retained references, so it has to come before
    // retainForQueue takes those this clear needs.
    if (flags & CLEAR_TARGET) flushIfTargetSampled();
    retainForQueue();
    // Without rectangles a null list is passed rather than an empty one. Depth is clamped to
    // [0,1], and a surface is passed only if the flags ask to clear it.
    raster_.clear(flags, rr.empty() ? nullptr : rr.data(), uint32_t(rr.size()), colour, std::clamp(z, 0.0f, 1.0f),
                  stencil, (flags & CLEAR_TARGET) ? &target : nullptr,
                  (flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) ? &depth : nullptr, vp);
    return OK;
}

// ---------------------------------------------------------------- fixed-function state

static Matrix* transformSlot(uint32_t state, Matrix* world, Matrix& view, Matrix& projection, Matrix* texture)
{
    // The one mapping from state number to stored matrix, shared by set, get and multiply. The
    // texture and world ranges are indexed by offset from their first constant, and an unknown
    // number gives null, which the callers turn into ERR_INVALIDCALL.
    if (state == TS_VIEW) return &view;
    if (state == TS_PROJECTION) return &projection;
    if (state >= TS_TEXTURE0 && state <= TS_TEXTURE7) return &texture[state - TS_TEXTURE0];
    if (state >= TS_WORLD && state <= TS_WORLD3) return &world[state - TS_WORLD];
    return nullptr;
}

Result DeviceImpl::setTransform(uint32_t state, const Matrix* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    Matrix* slot = transformSlot(state, world_, view_, projection_, textureTransform_);
    if (!slot || !matrix) return ERR_INVALIDCALL;
    *slot = *matrix;
    // New number for the fixed-function inputs, as in the other setters that change them; a setter
    // added later must do the same.
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getTransform(uint32_t state, Matrix* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    Matrix* slot = transformSlot(state, world_, view_, projection_, textureTransform_);
    if (!slot || !matrix) return ERR_INVALIDCALL;
    *matrix = *slot;
    return OK;
}

// The given matrix is the left operand and the stored one the right. Matrix products do not
// commute, so swapping them would apply the transforms in another order.
Result DeviceImpl::multiplyTransform(uint32_t state, const Matrix* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    Matrix* slot = transformSlot(state, world_, view_, projection_, textureTransform_);
    if (!slot || !matrix) return ERR_INVALIDCALL;
    *slot = matrixMultiply(*matrix, *slot);
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::setViewport(const Viewport* vp)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!vp || !renderTarget_) return ERR_INVALIDCALL;
    const PixelStore& s = renderTarget_->store;
    // The sums are taken in 64 bits: in 32 bits x = 0xFFFFFFFF with width 2 would wrap to 1 and
    // pass.
    if (vp->width == 0 || vp->height == 0 || uint64_t(vp->x) + vp->width > s.width ||
        uint64_t(vp->y) + vp->height > s.height)
        return ERR_INVALIDCALL;
    // Written as the negation of what is wanted, so a NaN depth fails the comparisons and is
    // refused. minZ equal to maxZ is allowed.
    if (!(vp->minZ >= 0.0f && vp->maxZ <= 1.0f && vp->minZ <= vp->maxZ)) return ERR_INVALIDCALL;
    viewport_ = *vp;
    return OK;
}

Result DeviceImpl::setScissor(const Rect* rect)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // A reversed rectangle is refused, an empty one accepted. Null switches the scissor off.
    if (rect && (rect->left > rect->right || rect->top > rect->bottom)) return ERR_INVALIDCALL;
    scissorOn_ = rect != nullptr;
    scissor_ = rect ? *rect : Rect{};
    return OK;
}

Result DeviceImpl::getViewport(Viewport* vp)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!vp) return ERR_INVALIDCALL;
    *vp = viewport_;
    return OK;
}

Result DeviceImpl::setMaterial(const Material* m)
{
    if (!m) return ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    material_ = *m;
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getMaterial(Material* m)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!m) return ERR_INVALIDCALL;
    *m = material_;
    return OK;
}

Result DeviceImpl::setLight(uint32_t index, const Light* light)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!light || light->type < LIGHT_POINT || light->type > LIGHT_DIRECTIONAL) return ERR_INVALIDCALL;
    // The negated form also refuses a NaN range. Directional lights skip the check.
    if (light->type != LIGHT_DIRECTIONAL && !(light->range >= 0.0f)) return ERR_INVALIDCALL;
    // Lights are kept by index in a map, so indices may be sparse and setting one again replaces
    // it. Whether it is enabled is stored separately and does not change here.
    lights_[index] = *light;
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getLight(uint32_t index, Light* light)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return ERR_INVALIDCALL;
    *light = it->second;
    return OK;
}

Result DeviceImpl::lightEnable(uint32_t index, bool enable)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // This also happens when the call disables the light: the index then exists, and getLight
    // finds it.
    if (lights_.find(index) == lights_.end()) {
        // Enabling a light never set gives it the default: a white
        // directional light along +z.
        Light l{};
        l.type = LIGHT_DIRECTIONAL;
        l.diffuse = ColorValue{1, 1, 1, 0};
        l.direction = Vector3{0, 0, 1};
        lights_[index] = l;
    }
    lightEnabled_[index] = enable;
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getLightEnable(uint32_t index, bool* enable)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // An index never set is an error, while a light that was set but never enabled or disabled
    // reads as false.
    if (!enable || lights_.find(index) == lights_.end()) return ERR_INVALIDCALL;
    auto it = lightEnabled_.find(index);
    *enable = it != lightEnabled_.end() && it->second;
    return OK;
}

Result DeviceImpl::setClipPlane(uint32_t index, const float* plane)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (index >= kMaxClipPlanes || !plane) return ERR_INVALIDCALL;
    std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
    return OK;
}

Result DeviceImpl::getClipPlane(uint32_t index, float* plane)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (index >= kMaxClipPlanes || !plane) return ERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes_[index], sizeof clipPlanes_[index]);
    return OK;
}

Result DeviceImpl::setRenderState(uint32_t state, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (state >= kRenderStateCount) return ERR_INVALIDCALL;
    // Vertex processing can be switched on a mixed device alone. On the others the call succeeds
    // and the value fixed by setDefaultState stays.
    if (state == RS_SOFTWAREVERTEXPROCESSING && !(behaviour_ & CREATE_MIXED_VERTEXPROCESSING)) return OK;
    renderStates_[state] = value;
    // Cleared even when the new value equals the old one; the states are not compared here.
    statesAsLast_ = false;
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getRenderState(uint32_t state, uint32_t* value)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (state >= kRenderStateCount || !value) return ERR_INVALIDCALL;
    *value = renderStates_[state];
    return OK;
}

Result DeviceImpl::setTexture(uint32_t stage, Texture* texture)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stage >= kMaxStages) return ERR_INVALIDCALL;
    auto* t = static_cast<TextureImpl*>(texture);
    // Refused before the binding changes, so the stage keeps its previous texture.
    if (t && t->pool == POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    // Queued draws keep the old texture alive by themselves (retainForQueue).
    textures_[stage].reset(t);
    return OK;
}

Result DeviceImpl::getTexture(uint32_t stage, Texture** texture)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stage >= kMaxStages || !texture) return ERR_INVALIDCALL;
    TextureImpl* t = textures_[stage].get();
    // An empty stage is a success that returns null, and no reference is taken then.
    if (t) t->publicAdd();
    *texture = t;
    return OK;
}

Result DeviceImpl::setTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stage >= kMaxStages || state >= kStageStateCount) return ERR_INVALIDCALL;
    stageStates_[stage][state] = value;
    statesAsLast_ = false;
    fixedInputsChanged();
    return OK;
}

Result DeviceImpl::getTextureStageState(uint32_t stage, uint32_t state, uint32_t* value)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stage >= kMaxStages || state >= kStageStateCount || !value) return ERR_INVALIDCALL;
    *value = stageStates_[stage][state];
    return OK;
}

// ---------------------------------------------------------------- vertex input

Result DeviceImpl::setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stream != 0) return ERR_INVALIDCALL;
    // The stride is checked only with a buffer: unbinding by null accepts any stride, 0 included.
    if (buffer && (stride == 0 || stride > caps_.maxStreamStride)) return ERR_INVALIDCALL;
    stream_.reset(static_cast<VertexBufferImpl*>(buffer));
    streamStride_ = stride;
    return OK;
}

Result DeviceImpl::getStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (stream != 0 || !buffer || !stride) return ERR_INVALIDCALL;
    VertexBufferImpl* b = stream_.get();
    if (b) b->publicAdd();
    *buffer = b;
    *stride = streamStride_;
    return OK;
}

Result DeviceImpl::setIndices(IndexBuffer* indices, uint32_t baseVertexIndex)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    indices_.reset(static_cast<IndexBufferImpl*>(indices));
    // Stored together with the buffer and returned by getIndices. Neither value is checked against
    // the vertex buffer here.
    baseVertexIndex_ = baseVertexIndex;
    return OK;
}

Result DeviceImpl::getIndices(IndexBuffer** indices, uint32_t* baseVertexIndex)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!indices || !baseVertexIndex) return ERR_INVALIDCALL;
    IndexBufferImpl* b = indices_.get();
    if (b) b->publicAdd();
    *indices = b;
    *baseVertexIndex = baseVertexIndex_;
    return OK;
}

// ---------------------------------------------------------------- vertex shaders

static VertexProgramCompiler gCompiler = compileVertexProgram;  // our vs.1.1 interpreter unless replaced

// The compiler is shared by the devices of the process. It affects shaders created afterwards, as
// existing ones keep their program; with null, createVertexShader answers ERR_NOTAVAILABLE.
void setVertexProgramCompiler(VertexProgramCompiler compiler) { gCompiler = compiler; }

// Size in bytes of one element in the stream. An unknown type gives 0, which createVertexShader
// uses as its validity test.
static uint32_t declTypeBytes(uint32_t type)
{
    switch (type) {
        case VSDT_FLOAT1: return 4;
        case VSDT_FLOAT2: return 8;
        case VSDT_FLOAT3: return 12;
        case VSDT_FLOAT4: return 16;
        case VSDT_COLOR: return 4;
        case VSDT_UBYTE4: return 4;
        case VSDT_SHORT2: return 4;
        case VSDT_SHORT4: return 8;
        default: return 0;
    }
}

// Reads the declaration token by token into elements and constants, compiles the function, then
// stores the shader in a slot. The unique_ptr frees the unfinished object on each early return,
// and *handle is written on success alone.
Result DeviceImpl::createVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                                      uint32_t)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!declaration || !handle) return ERR_INVALIDCALL;
    auto shader = std::make_unique<VertexShaderObject>();
    uint32_t offset = 0;
    bool streamSeen = false;
    for (size_t i = 0; declaration[i] != vsdEnd(); ++i) {
        uint32_t token = declaration[i];
        // The top three bits give the token's kind: 1 selects the stream, 2 is a vertex element or
        // a gap, 4 introduces constants. Other kinds are refused, apart from the all-zero token.
        uint32_t kind = token >> 29;
        if (token == 0) continue;  // no operation
        if (kind == 1) {
            if ((token & 0xF) != 0 || streamSeen) return ERR_INVALIDCALL;  // stream 0 only
            streamSeen = true;
        } else if (kind == 2) {
            if (!streamSeen) return ERR_INVALIDCALL;
            if (token & 0x10000000u) {
                // A gap counts in units of four bytes: a count of 3 moves the offset by 12 and
                // adds no element.
                offset += ((token >> 16) & 0xF) * 4;
            } else {
                uint32_t reg = token & 0x1F, type = (token >> 16) & 0xF;
                uint32_t bytes = declTypeBytes(type);
                if (reg >= 16 || bytes == 0) return ERR_INVALIDCALL;
                // Elements are packed in the order declared. FLOAT3, COLOR and FLOAT2 land at
                // offsets 0, 12 and 16, and the stride becomes 24.
                shader->elements.push_back(VertexDeclElement{reg, type, offset});
                offset += bytes;
            }
        } else if (kind == 4) {
            uint32_t count = (token >> 25) & 0xF, addr = token & 0x7F;
            for (uint32_t c = 0; c < count; ++c) {
                std::array<float, 4> v;
                // Each constant takes the four tokens after its header. They are copied as raw
                // bits, since they are floats stored in integers.
                std::memcpy(v.data(), &declaration[i + 1 + c * 4], 16);
                shader->constants.emplace_back(addr + c, v);
            }
            // Steps over the constant data, so it is not read as tokens. With two constants i
            // moves by 8, and the loop's own increment reaches the next token.
            i += count * 4;
        } else {
            return ERR_INVALIDCALL;
        }
        if (i > 4096) return ERR_INVALIDCALL;  // an unterminated declaration
    }
    shader->streamStride = offset;
    if (function) {
        if (!gCompiler) return ERR_NOTAVAILABLE;
        // The shader object takes ownership of the compiled program. A null result means the
        // function was rejected.
        shader->program.reset(gCompiler(function));
        if (!shader->program) return ERR_INVALIDCALL;
    } else {
        return ERR_NOTAVAILABLE;  // declarations feed programs only
    }
    // Slots freed by deleteVertexShader are used again, lowest first, so a new shader may get the
    // handle of a deleted one. The vector does not shrink, which keeps the other handles valid.
    for (size_t i = 0; i < shaders_.size(); ++i) {
        if (!shaders_[i]) {
            shaders_[i] = std::move(shader);
            *handle = shaderHandle(uint32_t(i));
            return OK;
        }
    }
    shaders_.push_back(std::move(shader));
    *handle = shaderHandle(uint32_t(shaders_.size() - 1));
    return OK;
}

Result DeviceImpl::deleteVertexShader(uint32_t handle)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!isShaderHandle(handle)) return ERR_INVALIDCALL;
    uint32_t i = shaderSlot(handle);
    if (i >= shaders_.size() || !shaders_[i]) return ERR_INVALIDCALL;
    shaders_[i].reset();
    // A deleted shader must not stay current, as its slot may soon hold another one.
    if (vertexShader_ == handle) vertexShader_ = 0;
    return OK;
}

Result DeviceImpl::setVertexShader(uint32_t handle)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (isShaderHandle(handle)) {
        uint32_t i = shaderSlot(handle);
        if (i >= shaders_.size() || !shaders_[i]) return ERR_INVALIDCALL;
        // The declaration's constants are loaded each time the shader is set and replace what
        // setVertexShaderConstant had put in those registers. The modulo keeps a register number
        // past the end inside the array.
        for (auto& c : shaders_[i]->constants) std::memcpy(constants_[c.first % kMaxVertexShaderConst], c.second.data(), 16);
    } else {
        // A handle that is not a shader's is taken as a vertex format code. It is decoded just to
        // check it, and the layout is dropped.
        FvfLayout layout;
        if (!fvfDecode(handle, &layout)) return ERR_INVALIDCALL;
    }
    vertexShader_ = handle;
    return OK;
}

Result DeviceImpl::getVertexShader(uint32_t* handle)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!handle) return ERR_INVALIDCALL;
    *handle = vertexShader_;
    return OK;
}

Result DeviceImpl::setVertexShaderConstant(uint32_t reg, const void* data, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    // The count is compared with the space left after reg, since reg + count could wrap. reg is
    // checked first, so the subtraction cannot go below zero.
    if (!data || reg >= kMaxVertexShaderConst || count > kMaxVertexShaderConst - reg) return ERR_INVALIDCALL;
    // A register is four floats, 16 bytes, and count is in registers. A count of 0 copies nothing.
    std::memcpy(constants_[reg], data, size_t(count) * 16);
    return OK;
}

Result DeviceImpl::getVertexShaderConstant(uint32_t reg, void* data, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!data || reg >= kMaxVertexShaderConst || count > kMaxVertexShaderConst - reg) return ERR_INVALIDCALL;
    std::memcpy(data, constants_[reg], size_t(count) * 16);
    return OK;
}

// ---------------------------------------------------------------- the pixel state of a draw

void DeviceImpl::buildPipelineState(PipelineState* ps)
{
    // Builds the full snapshot of a draw's pixel state. It holds views, not references, so the
    // surfaces and textures must be kept alive some other way, as retainForQueue does. A render
    // target must be bound. pipelineStateIs mirrors this function, so a field added here has to be
    // compared there.
    std::memcpy(ps->renderStates, renderStates_, sizeof renderStates_);
    std::memcpy(ps->stageStates, stageStates_, sizeof stageStates_);
    for (uint32_t s = 0; s < kMaxStages; ++s)
        ps->textures[s] = textures_[s] ? textures_[s]->view() : TextureView{};
    ps->renderTarget = renderTarget_->store.view();
    ps->depthStencil = depthStencil_ ? depthStencil_->store.view() : SurfaceView{};
    ps->viewport = RasterViewport{viewport_.x, viewport_.y, viewport_.width, viewport_.height, viewport_.minZ,
                                  viewport_.maxZ};
    ps->scissorEnable = scissorOn_;
    // When the scissor is off the rectangle is zeroed, so pipelineStateIs need not look at it in
    // that case.
    ps->scissor = scissorOn_ ? RasterRect{scissor_.left, scissor_.top, scissor_.right, scissor_.bottom} : RasterRect{};
    // A perspective projection puts the eye depth into w: table fog then
    // measures by w in eye units.
    ps->tableFogUsesW = projection_.m[2][3] != 0.0f;
    (void)floatBits;
}

// Whether buildPipelineState would now build a state whose bytes are those of
// `last` (one it built), found without building it: most draws follow one in
// the same state, and building and comparing the whole state (the texture
// views' sixteen levels each among it) cost a draw of a few dozen vertices
// as much as its vertices. Each part compares as its bytes do; a texture's
// levels past its count are zero in both. With statesKnown the render and
// stage states are taken as last's without comparing them.
bool DeviceImpl::pipelineStateIs(const PipelineState& last, bool statesKnown) const
{
    // Compares bytes, not values: 0.0f and -0.0f differ, while a NaN equals itself bit for bit. A
    // false mismatch only costs a rebuild.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!statesKnown && (!same(last.renderStates, renderStates_) || !same(last.stageStates, stageStates_)))
        return false;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        const TextureView& was = last.textures[s];
        const TextureImpl* t = textures_[s].get();
        if (!t) {
            // An empty stage was built as a default view, so a level count of 0 stands for no
            // texture.
            if (was.levelCount != 0) return false;
            continue;
        }
        // Capped at kMaxMipLevels, the number of levels a view is taken to hold, so the loop below
        // stays inside its array.
        const uint32_t count = uint32_t(std::min<size_t>(t->levels.size(), kMaxMipLevels));
        if (was.levelCount != count) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!same(was.levels[i], t->levels[i]->store.view())) return false;
    }
    if (!same(last.renderTarget, renderTarget_->store.view()) ||
        !same(last.depthStencil, depthStencil_ ? depthStencil_->store.view() : SurfaceView{}))
        return false;
    const RasterViewport viewport{viewport_.x, viewport_.y, viewport_.width, viewport_.height, viewport_.minZ,
                                  viewport_.maxZ};
    // The flag goes first: once both sides agree, the rectangles matter only if the scissor is on.
    if (last.scissorEnable != scissorOn_) return false;
    if (scissorOn_ && (last.scissor.left != scissor_.left || last.scissor.top != scissor_.top ||
                       last.scissor.right != scissor_.right || last.scissor.bottom != scissor_.bottom))
        return false;
    // The fog test must be the same expression as in buildPipelineState, or an unchanged state
    // would never match.
    return same(last.viewport, viewport) && last.tableFogUsesW == (projection_.m[2][3] != 0.0f);
}

}  // namespace gfx
