// Surfaces, textures, vertex and index buffers of the software device, and
// the two-count lifetime they share.
#include <algorithm>
#include <cstring>

#include "platform/gfx/device_core.h"

namespace gfx {

// ---------------------------------------------------------------- counting

uint32_t Counted::publicRelease()
{
    uint32_t before = publicRefs_.load();
    // A failed exchange reloads before with the present count, so zero is tested again on each try
    // and the count cannot wrap below zero, even when several threads release at once.
    while (before != 0 && !publicRefs_.compare_exchange_weak(before, before - 1)) {
    }
    if (before == 0) return 0;  // an extra release: nothing left to drop
    uint32_t left = before - 1;
    if (left == 0) {
        // Hold the object while it lets go of what it holds: that may drop
        // the last internal reference to it.
        internalAdd();
        // The hook runs while the internal reference taken above still holds the object. The
        // release after it may destroy the object, so from there on only the local left is used.
        onPublicZero();
        internalRelease();
    }
    return left;
}

void Counted::internalRelease()
{
    // Reaching zero here is not enough to destroy the object, as the application may still hold
    // it; maybeDestroy checks both counts.
    if (--internalRefs_ == 0) maybeDestroy();
}

void Counted::maybeDestroy()
{
    if (publicRefs_ == 0 && internalRefs_ == 0) {
        bool expected = false;
        // Two threads may both see the counts at zero; the exchange lets just one of them call
        // destroy().
        if (destroyed_.compare_exchange_strong(expected, true)) destroy();
    }
}

// ---------------------------------------------------------------- pixel memory

bool PixelStore::allocate(uint32_t w, uint32_t h, Format f)
{
    // For block-compressed formats a row is a row of blocks, so rows can be smaller than h. A zero
    // from either helper fails the call before the store is changed. A row of 10 bytes gets a
    // pitch of 12.
    uint32_t row = formatRowBytes(f, w);
    uint32_t rows = formatRowCount(f, h);
    if (row == 0 || rows == 0) return false;
    // Rows start on 4-byte boundaries, as callers of locks expect.
    pitch = int32_t((row + 3) & ~3u);
    width = w;
    height = h;
    format = f;
    bytes.assign(size_t(pitch) * rows, 0);
    return true;
}

static Result lockPixels(PixelStore& store, LockedRect* locked, const Rect* rect)
{
    if (!locked) return ERR_INVALIDCALL;
    uint8_t* bits = store.bytes.data();
    if (rect) {
        // Right and bottom are exclusive, and an empty rectangle is refused. Ruling out negative
        // values here matters because the offsets below are computed in size_t, where they would
        // wrap.
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(store.width) ||
            rect->bottom > int32_t(store.height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return ERR_INVALIDCALL;
        if (formatIsCompressed(store.format)) {
            // Compressed pixels can only be addressed by whole 4x4 blocks, so the top left corner
            // must lie on a block boundary.
            if ((rect->left & 3) || (rect->top & 3)) return ERR_INVALIDCALL;
            // A row 4 pixels wide is one block, so its byte count is the block size. With 8-byte
            // blocks, left 8 and top 4 lead to an offset of one pitch plus 16 bytes.
            uint32_t blockBytes = formatRowBytes(store.format, 4);
            bits += size_t(rect->top / 4) * store.pitch + size_t(rect->left / 4) * blockBytes;
        } else {
            bits += size_t(rect->top) * store.pitch + size_t(rect->left) * formatBitsPerPixel(store.format) / 8;
        }
    }
    locked->pitch = store.pitch;
    locked->bits = bits;
    return OK;
}

// ---------------------------------------------------------------- surfaces

SurfaceImpl::SurfaceImpl(DeviceImpl* d, SurfaceKind k, uint32_t u, Pool p, bool l)
    : kind(k), usage(u), pool(p), lockable(l), device(d)
{
    // Each surface keeps its device alive; the destructor gives this reference back.
    device->internalAdd();
    // The matching decrement is in onPublicZero, not in the destructor, so the count follows what
    // the application holds rather than when the memory goes.
    if (countsAgainstReset()) device->countDefault(+1);
}

SurfaceImpl::~SurfaceImpl() { device->internalRelease(); }

bool SurfaceImpl::countsAgainstReset() const
{
    // Texture levels are left out because their texture is already counted for them.
    return pool == POOL_DEFAULT && kind != SurfaceKind::TextureLevel && kind != SurfaceKind::BackBuffer &&
           kind != SurfaceKind::AutoDepth;
}

uint32_t SurfaceImpl::release()
{
    // The last reference to a level may be the last thing holding its
    // texture, which owns the level: the texture stays until the release is
    // over.
    TextureImpl* owner = container;
    // The container is read into a local first, as this surface may no longer exist once
    // publicRelease returns.
    if (owner) owner->internalAdd();
    uint32_t left = publicRelease();
    if (owner) owner->internalRelease();
    return left;
}

// What the application holds is what a reset checks: an object released
// by the application but still bound inside the device does not count, as
// the reset drops the bindings.
void SurfaceImpl::onPublicZero()
{
    // Gives back the texture reference taken in onPublicRevived; the two hooks must stay paired or
    // the texture leaks or goes too early.
    if (container) container->internalRelease();
    if (countsAgainstReset()) device->countDefault(-1);
}

void SurfaceImpl::onPublicRevived()
{
    // A level handed out keeps its texture alive.
    if (container) container->internalAdd();
    if (countsAgainstReset()) device->countDefault(+1);
}

void SurfaceImpl::destroy()
{
    // Levels live and die with their texture.
    if (kind == SurfaceKind::TextureLevel) return;
    // Queued drawing may still refer to these pixels, so it is finished before the memory is
    // freed.
    device->flush();
    delete this;
}

Result SurfaceImpl::getDesc(SurfaceDesc* desc)
{
    if (!desc) return ERR_INVALIDCALL;
    desc->format = store.format;
    desc->type = RTYPE_SURFACE;
    desc->usage = usage;
    desc->pool = pool;
    // Size of the stored bytes, including the padding at the end of each row.
    desc->size = uint32_t(store.bytes.size());
    desc->multiSampleType = MULTISAMPLE_NONE;
    desc->width = store.width;
    desc->height = store.height;
    return OK;
}

Result SurfaceImpl::lockRect(LockedRect* out, const Rect* rect, uint32_t)
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    // Only one lock may be open at a time; a second attempt fails until unlockRect is called.
    if (!lockable || locked) return ERR_INVALIDCALL;
    // Finishes queued drawing first, so the caller sees its results and nothing queued earlier
    // writes to the pixels during the lock.
    device->flush();
    Result r = lockPixels(store, out, rect);
    // Set only on success, so a failed lock needs no unlock.
    if (r == OK) locked = true;
    return r;
}

Result SurfaceImpl::unlockRect()
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    if (!locked) return ERR_INVALIDCALL;
    locked = false;
    return OK;
}

// ---------------------------------------------------------------- textures

TextureImpl::TextureImpl(DeviceImpl* d, uint32_t u, Pool p) : usage(u), pool(p), device(d)
{
    device->internalAdd();
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

TextureImpl::~TextureImpl()
{
    // The order matters: queued draws may still sample the levels, so they finish before the
    // levels are deleted. The device is released last, since the flush and the level destructors
    // still use it.
    device->flush();
    // Levels are deleted directly because SurfaceImpl::destroy() does nothing for them.
    for (SurfaceImpl* s : levels) delete s;
    device->internalRelease();
}

void TextureImpl::onPublicZero()
{
    if (pool == POOL_DEFAULT) device->countDefault(-1);
}

void TextureImpl::onPublicRevived()
{
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

TextureView TextureImpl::view()
{
    TextureView v;
    // Limits the count to kMaxMipLevels, so the loop cannot fill more entries than that in the
    // view.
    v.levelCount = uint32_t(std::min<size_t>(levels.size(), kMaxMipLevels));
    for (uint32_t i = 0; i < v.levelCount; ++i) v.levels[i] = levels[i]->store.view();
    return v;
}

Result TextureImpl::getLevelDesc(uint32_t level, SurfaceDesc* desc)
{
    if (level >= levels.size()) return ERR_INVALIDCALL;
    return levels[level]->getDesc(desc);
}

Result TextureImpl::getSurfaceLevel(uint32_t level, Surface** surface)
{
    if (level >= levels.size() || !surface) return ERR_INVALIDCALL;
    SurfaceImpl* s = levels[level];
    // The caller receives a public reference of its own and has to release it; through the level
    // it also keeps the texture alive.
    s->publicAdd();
    *surface = s;
    return OK;
}

Result TextureImpl::lockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t)
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    if (level >= levels.size()) return ERR_INVALIDCALL;
    // Render targets of the default pool are not lockable.
    if (usage & USAGE_RENDERTARGET) return ERR_INVALIDCALL;
    SurfaceImpl* s = levels[level];
    // This is the same flag that SurfaceImpl::lockRect uses, so a level cannot be locked through
    // the texture and through its surface at once.
    if (s->locked) return ERR_INVALIDCALL;
    device->flush();
    Result r = lockPixels(s->store, out, rect);
    if (r == OK) s->locked = true;
    return r;
}

Result TextureImpl::unlockRect(uint32_t level)
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    if (level >= levels.size() || !levels[level]->locked) return ERR_INVALIDCALL;
    levels[level]->locked = false;
    return OK;
}

// ---------------------------------------------------------------- buffers

// Common lock rules of both buffer kinds.
static Result lockBuffer(DeviceImpl* device, std::vector<uint8_t>& bytes, uint32_t usage, int& lockCount,
                         uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    if (!data) return ERR_INVALIDCALL;
    // A read-only lock contradicts both discard and no-overwrite, which announce writing.
    if ((flags & LOCK_READONLY) && (flags & (LOCK_DISCARD | LOCK_NOOVERWRITE))) return ERR_INVALIDCALL;
    uint32_t length = uint32_t(bytes.size());
    if (offset > length) return ERR_INVALIDCALL;
    // A size of 0 means the rest of the buffer: with length 100 and offset 40 it becomes 60.
    if (size == 0) size = length - offset;
    // Compared by subtraction because offset + size could overflow 32 bits. The offset test above
    // keeps length - offset from wrapping.
    if (size > length - offset) return ERR_INVALIDCALL;
    // Draws read the vertices while they are issued and the back end keeps
    // its own copies, so discard and no-overwrite need no renaming: the
    // memory is free to be written as soon as the draw call has returned.
    (void)device;
    (void)usage;
    *data = bytes.data() + offset;
    // A count rather than a flag: unlike surfaces, buffers may be locked again while locked, and
    // each lock needs its own unlock.
    ++lockCount;
    return OK;
}

VertexBufferImpl::VertexBufferImpl(DeviceImpl* d, uint32_t length, uint32_t u, uint32_t f, Pool p)
    : usage(u), fvf(f), pool(p), device(d)
{
    bytes.assign(length, 0);
    device->internalAdd();
    // Balanced in onPublicZero, as for surfaces, so a buffer the application has released no
    // longer counts.
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

VertexBufferImpl::~VertexBufferImpl() { device->internalRelease(); }

void VertexBufferImpl::onPublicZero()
{
    if (pool == POOL_DEFAULT) device->countDefault(-1);
}

void VertexBufferImpl::onPublicRevived()
{
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

Result VertexBufferImpl::lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    return lockBuffer(device, bytes, usage, lockCount, offset, size, data, flags);
}

Result VertexBufferImpl::unlock()
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    // An unlock without an open lock is refused, which keeps the count from going negative.
    if (lockCount == 0) return ERR_INVALIDCALL;
    --lockCount;
    return OK;
}

Result VertexBufferImpl::getDesc(VertexBufferDesc* desc)
{
    if (!desc) return ERR_INVALIDCALL;
    *desc = VertexBufferDesc{FMT_VERTEXDATA, RTYPE_VERTEXBUFFER, usage, pool, uint32_t(bytes.size()), fvf};
    return OK;
}

IndexBufferImpl::IndexBufferImpl(DeviceImpl* d, uint32_t length, uint32_t u, Format f, Pool p)
    : usage(u), format(f), pool(p), device(d)
{
    bytes.assign(length, 0);
    device->internalAdd();
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

IndexBufferImpl::~IndexBufferImpl() { device->internalRelease(); }

void IndexBufferImpl::onPublicZero()
{
    if (pool == POOL_DEFAULT) device->countDefault(-1);
}

void IndexBufferImpl::onPublicRevived()
{
    if (pool == POOL_DEFAULT) device->countDefault(+1);
}

Result IndexBufferImpl::lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    return lockBuffer(device, bytes, usage, lockCount, offset, size, data, flags);
}

Result IndexBufferImpl::unlock()
{
    std::lock_guard<std::recursive_mutex> guard(device->apiLock());
    // Same rule as for vertex buffers: one unlock for each successful lock.
    if (lockCount == 0) return ERR_INVALIDCALL;
    --lockCount;
    return OK;
}

Result IndexBufferImpl::getDesc(IndexBufferDesc* desc)
{
    if (!desc) return ERR_INVALIDCALL;
    *desc = IndexBufferDesc{format, RTYPE_INDEXBUFFER, usage, pool, uint32_t(bytes.size())};
    return OK;
}

// ---------------------------------------------------------------- creation

Result DeviceImpl::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                 Pool pool, Texture** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    if (!out || width == 0 || height == 0) return ERR_INVALIDCALL;
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return ERR_INVALIDCALL;
    if (usage & ~(USAGE_RENDERTARGET | USAGE_DYNAMIC)) return ERR_INVALIDCALL;
    // Render targets exist only in the default pool.
    if ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT) return ERR_INVALIDCALL;
    if (pool != POOL_DEFAULT && pool != POOL_MANAGED && pool != POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    bool ok = (usage & USAGE_RENDERTARGET) ? isRenderTargetFormatSupported(format) : isTextureFormatSupported(format);
    if (!ok) return ERR_INVALIDCALL;
    uint32_t full = 1;
    // Counts the levels down to 1x1, halving each side, rounding down and holding it at 1. A 16x4
    // texture goes through 8x2, 4x1, 2x1 and 1x1, so full is 5.
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
    // Zero asks for the whole chain, and a request beyond it is shortened rather than refused.
    if (levels == 0 || levels > full) levels = full;
    levels = std::min(levels, kMaxMipLevels);
    if ((usage & USAGE_RENDERTARGET) && levels != 1) levels = 1;

    auto* t = new TextureImpl(this, usage, pool);
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        auto* s = new SurfaceImpl(this, SurfaceKind::TextureLevel, usage, pool, !(usage & USAGE_RENDERTARGET));
        s->startUnheld();  // nobody holds a level until it is asked for
        s->container = t;
        if (!s->store.allocate(w, h, format)) {
            // The failed level is not in t->levels yet, so it is deleted by hand; releasing the
            // texture then frees the levels made before it.
            delete s;
            t->release();
            return ERR_OUTOFVIDEOMEMORY;
        }
        t->levels.push_back(s);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    *out = t;
    return OK;
}

Result DeviceImpl::createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    if (!out || length == 0) return ERR_INVALIDCALL;
    if (pool != POOL_DEFAULT && pool != POOL_MANAGED && pool != POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return ERR_INVALIDCALL;
    // An fvf of 0 skips the layout check. Otherwise the code must decode and the buffer must hold
    // at least one whole vertex.
    if (fvf != 0) {
        FvfLayout layout;
        if (!fvfDecode(fvf, &layout) || length < layout.size) return ERR_INVALIDCALL;
    }
    *out = new VertexBufferImpl(this, length, usage, fvf, pool);
    return OK;
}

Result DeviceImpl::createIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, IndexBuffer** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    // Two bytes is the size of one 16-bit index, the only format accepted below.
    if (!out || length < 2) return ERR_INVALIDCALL;
    if (format != FMT_INDEX16) return ERR_INVALIDCALL;
    if (pool != POOL_DEFAULT && pool != POOL_MANAGED && pool != POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return ERR_INVALIDCALL;
    *out = new IndexBufferImpl(this, length, usage, format, pool);
    return OK;
}

SurfaceImpl* DeviceImpl::newSurface(SurfaceKind kind, uint32_t width, uint32_t height, Format format,
                                    uint32_t usage, Pool pool, bool lockable)
{
    auto* s = new SurfaceImpl(this, kind, usage, pool, lockable);
    if (!s->store.allocate(width, height, format)) {
        // Goes through release() rather than delete, so that the reset count raised in the
        // constructor is lowered again by onPublicZero. Callers turn the null into their own error
        // code.
        s->release();
        return nullptr;
    }
    return s;
}

Result DeviceImpl::createRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                      bool lockable, Surface** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    if (!out || width == 0 || height == 0 || multiSample != MULTISAMPLE_NONE) return ERR_INVALIDCALL;
    if (!isRenderTargetFormatSupported(format)) return ERR_INVALIDCALL;
    SurfaceImpl* s = newSurface(SurfaceKind::RenderTarget, width, height, format, USAGE_RENDERTARGET, POOL_DEFAULT,
                                lockable);
    if (!s) return ERR_OUTOFVIDEOMEMORY;
    *out = s;
    return OK;
}

Result DeviceImpl::createDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                             Surface** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    if (!out || width == 0 || height == 0 || multiSample != MULTISAMPLE_NONE) return ERR_INVALIDCALL;
    if (!isDepthFormatSupported(format)) return ERR_INVALIDCALL;
    SurfaceImpl* s = newSurface(SurfaceKind::DepthStencil, width, height, format, USAGE_DEPTHSTENCIL, POOL_DEFAULT,
                                format == FMT_D16_LOCKABLE);
    if (!s) return ERR_OUTOFVIDEOMEMORY;
    *out = s;
    return OK;
}

Result DeviceImpl::createImageSurface(uint32_t width, uint32_t height, Format format, Surface** out)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    if (!out || width == 0 || height == 0) return ERR_INVALIDCALL;
    if (!isTextureFormatSupported(format)) return ERR_INVALIDCALL;
    SurfaceImpl* s = newSurface(SurfaceKind::Image, width, height, format, 0, POOL_SYSTEMMEM, true);
    if (!s) return ERR_OUTOFMEMORY;
    *out = s;
    return OK;
}

Result DeviceImpl::copyRects(Surface* source, const Rect* sourceRects, uint32_t count, Surface* dest,
                             const int32_t* destPoints)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock());
    auto* src = static_cast<SurfaceImpl*>(source);
    auto* dst = static_cast<SurfaceImpl*>(dest);
    // Copying within one surface is refused; the rows go through memcpy, which does not allow
    // overlapping memory.
    if (!src || !dst || src == dst) return ERR_INVALIDCALL;
    if (src->store.format != dst->store.format || formatIsCompressed(src->store.format)) return ERR_INVALIDCALL;
    // Earlier draws into either surface must land before the copy reads or overwrites their
    // pixels.
    flush();
    Rect whole{0, 0, int32_t(src->store.width), int32_t(src->store.height)};
    if (!sourceRects || count == 0) {
        sourceRects = &whole;
        count = 1;
    }
    uint32_t bpp = formatBitsPerPixel(src->store.format) / 8;
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = sourceRects[i];
        // destPoints holds x, y pairs, one for each rectangle. Without it each rectangle lands at
        // the same position it has in the source.
        int32_t dx = destPoints ? destPoints[2 * i] : r.left;
        int32_t dy = destPoints ? destPoints[2 * i + 1] : r.top;
        if (!destPoints && sourceRects == &whole) dx = dy = 0;
        int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Each rectangle is checked just before it is copied, so when a later one fails, the
        // earlier ones have already been written to the destination. There is no scaling or
        // clipping: a rectangle that does not fit is an error.
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > int32_t(src->store.width) ||
            r.bottom > int32_t(src->store.height) || dx < 0 || dy < 0 || dx + w > int32_t(dst->store.width) ||
            dy + h > int32_t(dst->store.height))
            return ERR_INVALIDCALL;
        // Copied row by row because the two surfaces may have different pitches. At 2 bytes per
        // pixel, a rectangle 10 wide moves 20 bytes for each row and leaves the rest of the row
        // alone.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(dst->store.bytes.data() + size_t(dy + y) * dst->store.pitch + size_t(dx) * bpp,
                        src->store.bytes.data() + size_t(r.top + y) * src->store.pitch + size_t(r.left) * bpp,
                        size_t(w) * bpp);
    }
    return OK;
}

}  // namespace gfx
