// Render targets: textures the engine draws into and then uses as textures,
// made in power-of-two sizes, selected with their own viewports, dropped and
// remade around a display stop or a device loss.
#include "engine/display/rendertarget.h"

#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"

using namespace gfx;

// Keeps render targets in a circular list whose head, this record, also stands for the back
// buffer. Creation settles size and formats, makes the device objects and links the record at the
// tail; selection gives its surfaces to the device and applies its viewport. Deletion first takes
// the target out of use, then unlinks and frees it. Suspending releases the device objects but
// keeps the records, from which resuming builds the objects again.
ZRenderTarget zdBackBufferTarget;

namespace {

constexpr unsigned short kHeapDisplay = 0x2003;

void ensureList() {
  // An empty list is a head linked to itself, so walks end at the head and need no null test. A
  // null `next` means the head was not set up yet.
  if (!zdBackBufferTarget.next) zdBackBufferTarget.next = zdBackBufferTarget.prev = &zdBackBufferTarget;
}

// Releases until the count reaches 0, dropping references held elsewhere as well, so no other
// pointer to the object may be used afterwards.
template <typename T>
void releaseAll(T*& o) {
  if (o)
    while (o->release() != 0) {
    }
  o = nullptr;
}

// Largest power of two not above v: 300 gives 256, and 0 or less gives 0. Comparing with v / 2
// keeps p from overflowing for large v.
int32_t highestBit(int32_t v) {
  int32_t p = 1;
  while (p <= v / 2) p *= 2;
  return v > 0 ? p : 0;
}

// Asks whether textures of this format can be drawn into alongside the current back buffer format.
// Without a factory no format is accepted.
bool formatAccepted(Format f) {
  Factory* fac = zdDisplayState.direct3D;
  return fac && succeeded(fac->checkDeviceFormat(0, DEVTYPE_HAL, zdDisplayState.backBufferFormat,
                                                 USAGE_RENDERTARGET, RTYPE_TEXTURE, f));
}

bool depthAccepted(Format f) {
  Factory* fac = zdDisplayState.direct3D;
  return fac && succeeded(fac->checkDeviceFormat(0, DEVTYPE_HAL, zdDisplayState.backBufferFormat,
                                                 USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f));
}

// Makes the device objects of a target; the messages name the caller. A
// target in the back buffer's format names its texture failure plainly.
bool makeObjects(ZRenderTarget* t, const char* who, bool withOwnDepth, bool plainMessage) {
  Device* dev = zdDisplayState.device;
  if (!dev) return false;
  // Render targets must live in the default pool, whose contents do not survive a device reset;
  // hence the suspend and resume pair below. A single mip level makes level 0 the whole picture.
  Result hr = dev->createTexture(uint32_t(t->width), uint32_t(t->height), 1, USAGE_RENDERTARGET,
                                 t->colourFormat, POOL_DEFAULT, &t->deviceTexture);
  if (failed(hr)) {
    t->deviceTexture = nullptr;
    zkPrintError(plainMessage ? "%s: CreateTexture failure (%s)\n"
                              : "%s: CreateTexture failure on render target (%s)\n",
                 who, resultName(hr));
    return false;
  }
  if (withOwnDepth) {
    hr = dev->createDepthStencilSurface(uint32_t(t->width), uint32_t(t->height), t->depthFormat,
                                        MULTISAMPLE_NONE, &t->depthStencil);
    if (failed(hr)) {
      t->depthStencil = nullptr;
      zkPrintError("%s: CreateTexture failure on depth/stencil buffer (%s)\n", who, resultName(hr));
      // Each failure undoes the earlier steps and leaves the pointers null, so a null
      // deviceTexture marks a target without objects.
      releaseAll(t->deviceTexture);
      return false;
    }
  }
  // This adds a reference of its own, which has to be released separately from the texture's.
  hr = t->deviceTexture->getSurfaceLevel(0, &t->surface);
  if (failed(hr)) {
    t->surface = nullptr;
    zkPrintError("%s: GetSurfaceLevel failure (%s)\n", who, resultName(hr));
    releaseAll(t->deviceTexture);
    releaseAll(t->depthStencil);
    return false;
  }
  return true;
}

}  // namespace

void zInitRenderTargets() {
  // Forgets the list without freeing anything, so no target may be linked when this runs.
  std::memset(&zdBackBufferTarget, 0, sizeof zdBackBufferTarget);
  ensureList();
}

ZRenderTarget* zdCreateRenderTarget(int32_t width, int32_t height, int32_t bits, int32_t depth,
                                    uint32_t flags) {
  ensureList();
  if (!zdDisplayState.device || width < 1 || height < 1) return nullptr;
  auto* t = static_cast<ZRenderTarget*>(
      zkHeapAlloc(sizeof(ZRenderTarget), "pcRender", __LINE__, kHeapDisplay));
  if (!t) return nullptr;
  std::memset(t, 0, sizeof *t);

  // A request for 640 x 480 becomes 512 x 256.
  int32_t w = highestBit(width), h = highestBit(height);
  if (w != width || h != height)
    zkPrintError("zdCreateRenderTarget: PC Render targets must be powers of two in each dimension, "
                 "rounding down to (%dx%d)\n",
                 w, h);
  const Caps& caps = zdDisplayState.caps;
  // A limit of 0 in the caps counts as no limit.
  if (caps.maxTextureWidth && w > int32_t(caps.maxTextureWidth)) w = int32_t(caps.maxTextureWidth);
  if (caps.maxTextureHeight && h > int32_t(caps.maxTextureHeight)) h = int32_t(caps.maxTextureHeight);

  bool ownDepth = false;
  // Such a target borrows the screen's depth buffer, which must be at least as large as the colour
  // surface; hence the cap at the screen size. The caller's bits and depth are replaced by the
  // display's.
  if (!(flags & ZRENDERTARGET_OWNFORMAT)) {
    if (w > zdDisplayState.screenWidth) w = zdDisplayState.screenWidth;
    if (h > zdDisplayState.screenHeight) h = zdDisplayState.screenHeight;
    bits = zdDisplayState.colourBits;
    depth = zdDisplayState.zBits;
    t->colourFormat = zdDisplayState.backBufferFormat;
  } else {
    // From here depth is a yes or no that takes the colour's size: 16 bits with depth 24 becomes
    // depth 16.
    if (depth) depth = bits;
    Format colour = FMT_UNKNOWN, depthFormat = FMT_UNKNOWN;
    if (bits == 16) {
      // Formats without alpha come first, and A1R5G5B5 is the last resort unless alpha is
      // forbidden. NEEDALPHA skips straight to it.
      if (!(flags & ZRENDERTARGET_NEEDALPHA)) {
        if (formatAccepted(FMT_R5G6B5)) colour = FMT_R5G6B5;
        else if (formatAccepted(FMT_X1R5G5B5)) colour = FMT_X1R5G5B5;
      }
      if (colour == FMT_UNKNOWN && !(flags & ZRENDERTARGET_NOALPHA) && formatAccepted(FMT_A1R5G5B5))
        colour = FMT_A1R5G5B5;
      if (colour != FMT_UNKNOWN && depth) {
        if (depthAccepted(FMT_D16)) depthFormat = FMT_D16;
        else colour = FMT_UNKNOWN;  // no 16-bit depth: take 32 bits throughout
      }
    }
    // Also the fallback for a 16-bit request that found no colour format or no matching depth
    // format, so the target can end up with 32 bits.
    if (bits == 32 || (bits == 16 && colour == FMT_UNKNOWN)) {
      bits = 32;
      if (depth) depth = 32;
      // The order is reversed from the 16-bit case: alpha is preferred here unless the flags
      // forbid it.
      if (!(flags & ZRENDERTARGET_NOALPHA) && formatAccepted(FMT_A8R8G8B8)) colour = FMT_A8R8G8B8;
      else if (!(flags & ZRENDERTARGET_NEEDALPHA) && formatAccepted(FMT_X8R8G8B8))
        colour = FMT_X8R8G8B8;
      if (colour == FMT_UNKNOWN) {
        zkPrintError("zdCreateRenderTarget: Could not find a compatible 32bit render/texture format\n");
        // The record is not linked yet and owns no device objects, so freeing its memory is
        // enough.
        zkHeapFree(t);
        return nullptr;
      }
      if (depth) {
        if (depthAccepted(FMT_D32)) depthFormat = FMT_D32;
        else if (depthAccepted(FMT_D24S8)) depthFormat = FMT_D24S8;
        else {
          zkPrintError("zdCreateRenderTarget: Could not find a compatible 32bit depth/stencil format\n");
          zkHeapFree(t);
          return nullptr;
        }
      }
    }
    t->colourFormat = colour;
    t->depthFormat = depthFormat;
    ownDepth = depth != 0;
  }
  // Filled in before makeObjects, which reads the size and formats from the record.
  // zResumeRenderTargets later depends on the same fields.
  t->width = w;
  t->height = h;
  t->colourBits = bits;
  t->depthBits = depth;
  t->flags = flags;
  if (!makeObjects(t, "zdCreateRenderTarget", ownDepth, !(flags & ZRENDERTARGET_OWNFORMAT))) {
    zkHeapFree(t);
    return nullptr;
  }
  t->viewportWidth = t->clipWidth = w;
  t->viewportHeight = t->clipHeight = h;
  // Linked only after the objects exist, so a failed creation never shows up in the list. The old
  // tail must be updated through the head's `prev` before that is overwritten.
  t->prev = zdBackBufferTarget.prev;
  t->next = &zdBackBufferTarget;
  zdBackBufferTarget.prev->next = t;
  zdBackBufferTarget.prev = t;
  return t;
}

void zdDeleteRenderTarget(ZRenderTarget* t) {
  ensureList();
  // Each inner call unlinks the first target, so the loop reads the head's `next` afresh and does
  // not step from a freed record.
  if (!t) {
    while (zdBackBufferTarget.next != &zdBackBufferTarget) zdDeleteRenderTarget(zdBackBufferTarget.next);
    return;
  }
  // The head is a static object and must not reach the heap free.
  if (t == &zdBackBufferTarget) return;
  // Goes back to the back buffer first, so the device does not go on drawing into a surface about
  // to be released.
  if (zdDisplayState.currentRenderTarget == t) zdSetRenderTarget(nullptr, 0, 0, 0, 0, 0.0f, 0);
  // Unbound before the free, because the stage slots hold a pointer into this record.
  for (int32_t stage = 0; stage < 2; ++stage)
    if (zdRenderState.stageTextures[stage] == &t->texture) zdSetTexture(stage, nullptr);
  t->prev->next = t->next;
  t->next->prev = t->prev;
  if (t->surface) t->surface->release();
  if (t->deviceTexture) t->deviceTexture->release();
  if (t->depthStencil) t->depthStencil->release();
  zkHeapFree(t);
}

int32_t zdSetRenderTarget(ZRenderTarget* t, int32_t red, int32_t green, int32_t blue,
                          int32_t alpha, float depth, uint32_t clearFlags) {
  ZDisplayState& d = zdDisplayState;
  if (!d.device) return 0;
  Surface* colour = d.backBuffer;
  Surface* depthSurface = d.depthStencil;
  if (t) {
    colour = t->surface;
    // Uses the target's own depth buffer if it has one, the screen's if it was made with depth but
    // shares, and otherwise none.
    depthSurface = t->depthStencil ? t->depthStencil : (t->depthBits ? d.depthStencil : nullptr);
  }
  const Result hr = d.device->setRenderTarget(colour, depthSurface);
  // Leaves before currentRenderTarget is touched, so the record still names the previous target.
  if (failed(hr)) {
    zkPrintError("zdSetRenderTarget: SetRenderTarget failed (%s)\n", resultName(hr));
    return 0;
  }
  ZRenderTarget* target = t ? t : &zdBackBufferTarget;
  d.currentRenderTarget = target;
  // Read before zdSetViewport and applied after it, so the target keeps the clip it had. On the
  // back buffer's first selection these are still 0 and the clip step is skipped.
  const int32_t cx = target->clipX, cy = target->clipY, cw = target->clipWidth, ch = target->clipHeight;
  if (!t && target->viewportWidth == 0) {
    // The back buffer's record before any viewport was set: the whole screen.
    target->viewportWidth = target->clipWidth = d.screenWidth;
    target->viewportHeight = target->clipHeight = d.screenHeight;
  }
  // Viewport rectangles are measured on the screen; a target's own size
  // stands in for the screen's while it is selected.
  const int32_t sw = d.screenWidth, sh = d.screenHeight;
  if (t) {
    d.screenWidth = t->width;
    d.screenHeight = t->height;
  }
  zdSetViewport(target->viewportX, target->viewportY, target->viewportWidth, target->viewportHeight);
  if (cw > 0 && ch > 0) zdSetViewportClip(cx, cy, cw, ch);
  // The real screen size must return, as zdCreateRenderTarget and the back buffer's first viewport
  // take their limits from it.
  d.screenWidth = sw;
  d.screenHeight = sh;

  uint32_t flags = 0;
  if (clearFlags & 1) flags |= CLEAR_TARGET;
  // A target without a depth buffer (a projector's shadow map) has only its
  // colour cleared: the device refuses a clear that names a depth buffer it
  // does not have, and would leave the last picture in place.
  if ((clearFlags & 2) && depthSurface != nullptr) flags |= CLEAR_ZBUFFER;
  if (flags) {
    // Packed as alpha, red, green, blue from the top byte: alpha 255 with red 16 gives 0xFF100000.
    const uint32_t c = (clearFlags & 1) ? (uint32_t(alpha & 255) << 24 | uint32_t(red & 255) << 16 |
                                          uint32_t(green & 255) << 8 | uint32_t(blue & 255))
                                       : 0u;
    // Without rectangles the device clears the current viewport, so this has to follow the
    // viewport calls.
    d.device->clear(0, nullptr, flags, c, depth, 0);
  }
  return 1;
}

void zdGetRenderTargetInfo(const ZRenderTarget* t, int32_t* width, int32_t* height,
                           int32_t* colourBits, int32_t* depthBits) {
  // A null target leaves the outputs untouched, and a caller may pass null for any value it does
  // not want.
  if (!t) return;
  if (width) *width = t->width;
  if (height) *height = t->height;
  if (colourBits) *colourBits = t->colourBits;
  if (depthBits) *depthBits = t->depthBits;
}

int32_t zdSetRenderTargetAsTexture(ZRenderTarget* t, int32_t stage) {
  if (!t || stage < 0 || stage > 1) return 0;
  // Applies when stage 0 goes from empty to textured, so it must look at the slot before the
  // assignment below fills it.
  if (stage == 0 && !zdRenderState.stageTextures[0] && zdDisplayState.doubledBlend) {
    zdev::link().SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    if (zdRenderState.doubledAlpha) zdev::link().SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE2X);
  }
  // zdDeleteRenderTarget compares this address to find the stages it has to unbind.
  zdRenderState.stageTextures[stage] = &t->texture;
  const Result hr = zdev::link().SetTexture(uint32_t(stage), t->deviceTexture);
  if (failed(hr)) {
    zkPrintf("zdSetRenderTargetAsTexture: SetTexture failed (%s)\n", resultName(hr));
    return 0;
  }
  return 1;
}

int32_t zdLockRenderTarget(ZRenderTarget*) {
  zkPrintf("STUB: zdLockRenderTarget\n");
  return 0;
}

void zdUnlockRenderTarget(ZRenderTarget*) { zkPrintf("STUB: zdUnlockRenderTarget\n"); }

void zSuspendRenderTargets() {
  ensureList();
  for (ZRenderTarget* t = zdBackBufferTarget.next; t != &zdBackBufferTarget; t = t->next) {
    // The surface belongs to the texture, so its reference goes first. Size, formats and flags
    // stay in the record for the resume.
    if (t->surface) t->surface->release();
    t->surface = nullptr;
    releaseAll(t->depthStencil);
    releaseAll(t->deviceTexture);
  }
}

void zResumeRenderTargets() {
  ensureList();
  for (ZRenderTarget* t = zdBackBufferTarget.next; t != &zdBackBufferTarget; t = t->next) {
    // Targets that still have their objects are skipped, so a second resume does not leak them.
    if (t->deviceTexture) continue;
    // The flag has to be tested as well, since a target sharing the screen's depth buffer also has
    // depthBits set.
    const bool ownDepth = (t->flags & ZRENDERTARGET_OWNFORMAT) && t->depthBits;
    // A failure leaves deviceTexture null, so the next resume tries this target again while the
    // others carry on.
    makeObjects(t, "zResumeRenderTargets", ownDepth, false);
  }
}
