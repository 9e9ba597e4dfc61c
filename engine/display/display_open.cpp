// Opening and closing the display: the search over adapters, colour and Z
// depths and resolutions, the device start with its capability report, and
// the stop that keeps the device states for a later start.
#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/display_device.h"
#include "engine/display/display_hooks.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/os.h"

using namespace gfx;

const uint8_t* zdRequiredAdapterId = nullptr;
AdapterIdentifier zdAdapterIdentifier;
ZTextureStageStateRoutine zTextureStageStateRoutine = nullptr;

// Entry i belongs to zdSavedRenderStateValues[i]: stopDevice reads the device in this order and
// zStartDisplay writes it back in the same one. A new id needs the count in the header raised with
// it, as a raised count alone would leave a zero id at the end.
const uint32_t zdSavedRenderStateIds[ZD_SAVED_RENDER_STATES] = {
    RS_ZENABLE, RS_FILLMODE, RS_SHADEMODE, RS_LINEPATTERN, RS_ZWRITEENABLE, RS_ALPHATESTENABLE,
    RS_LASTPIXEL, RS_SRCBLEND, RS_DESTBLEND, RS_CULLMODE, RS_ZFUNC, RS_ALPHAREF, RS_ALPHAFUNC,
    RS_DITHERENABLE, RS_ALPHABLENDENABLE, RS_FOGENABLE, RS_SPECULARENABLE, RS_ZVISIBLE,
    RS_FOGCOLOR, RS_FOGTABLEMODE, RS_FOGSTART, RS_FOGEND, RS_FOGDENSITY, RS_EDGEANTIALIAS,
    RS_ZBIAS, RS_RANGEFOGENABLE, RS_STENCILENABLE, RS_STENCILFAIL, RS_STENCILZFAIL,
    RS_STENCILPASS, RS_STENCILFUNC, RS_STENCILREF, RS_STENCILMASK, RS_STENCILWRITEMASK,
    RS_TEXTUREFACTOR, RS_WRAP0, RS_WRAP0 + 1, RS_WRAP0 + 2, RS_WRAP0 + 3, RS_WRAP0 + 4,
    RS_WRAP0 + 5, RS_WRAP0 + 6, RS_WRAP7, RS_CLIPPING, RS_LIGHTING, RS_AMBIENT,
    RS_FOGVERTEXMODE, RS_COLORVERTEX, RS_LOCALVIEWER, RS_NORMALIZENORMALS,
    RS_DIFFUSEMATERIALSOURCE, RS_SPECULARMATERIALSOURCE, RS_AMBIENTMATERIALSOURCE,
    RS_EMISSIVEMATERIALSOURCE, RS_VERTEXBLEND, RS_CLIPPLANEENABLE};
// Paired by index with zdSavedStageStateValues. Only texture stage 0 is saved and restored.
const uint32_t zdSavedStageStateIds[ZD_SAVED_STAGE_STATES] = {
    TSS_COLOROP, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG1, TSS_ALPHAARG2,
    TSS_BUMPENVMAT00, TSS_BUMPENVMAT01, TSS_BUMPENVMAT10, TSS_BUMPENVMAT11, TSS_TEXCOORDINDEX,
    TSS_ADDRESSU, TSS_ADDRESSV, TSS_BORDERCOLOR, TSS_MAGFILTER, TSS_MINFILTER, TSS_MIPFILTER,
    TSS_MIPMAPLODBIAS, TSS_MAXMIPLEVEL, TSS_MAXANISOTROPY, TSS_BUMPENVLSCALE,
    TSS_BUMPENVLOFFSET, TSS_TEXTURETRANSFORMFLAGS};
uint32_t zdSavedRenderStateValues[ZD_SAVED_RENDER_STATES];
uint32_t zdSavedStageStateValues[ZD_SAVED_STAGE_STATES];
// Stays 0 until the first stopDevice has filled the value arrays, so the first start does not
// write their initial zeros to the device.
int32_t zdRestoreDeviceStates = 0;

namespace {

ZFactoryCreator gFactoryCreator = nullptr;

// Releases until the count reaches zero, which also drops references held elsewhere. Any other
// pointer to the object dangles afterwards, so its holders must have let go before.
void releaseAll(Object*& o) {
  if (o)
    while (o->release() != 0) {
    }
  o = nullptr;
}

// Lets the loop above serve any interface type. The copy is an Object*, so the call picks the
// plain overload rather than this template again, and the caller's own pointer is cleared
// separately.
template <typename T>
void releaseAll(T*& o) {
  Object* p = o;
  releaseAll(p);
  o = nullptr;
}

// Bits per pixel as stored, so the formats with five bits per channel count as 16 and X8R8G8B8 as
// 32. The -1 for other formats equals none of the depths the search asks for, so such modes never
// match.
int32_t formatDepth(Format f) {
  switch (f) {
    case FMT_R8G8B8: return 24;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8: return 32;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: return 16;
    default: return -1;
  }
}

int32_t refuseStageState(uint32_t, uint32_t, uint32_t) { return ERR_INVALIDCALL; }
int32_t passStageState(uint32_t stage, uint32_t state, uint32_t value) {
  return zdev::link().SetTextureStageState(stage, state, value);
}

// Releases what a failed start made.
int32_t failStart(Factory*& factory, Device*& device) {
  releaseAll(device);
  releaseAll(factory);
  zdDisplayState.device = nullptr;
  zdDisplayState.direct3D = nullptr;
  return 0;
}

void logCapabilities(const Caps& c) {
  zkPrintf("zStartDisplay: BlendOp alpha blending %s supported\n",
           (c.primitiveMiscCaps & PMISCCAPS_BLENDOP) ? "IS" : "IS NOT");
  zkPrintf("zStartDisplay: FrameWrite settings %s supported\n",
           (c.primitiveMiscCaps & PMISCCAPS_COLORWRITEENABLE) ? "ARE" : "ARE NOT");
  // The version word holds the major number in its second byte and the minor in its lowest:
  // 0xFFFE0101 prints as v1.1, with the upper half masked off.
  zkPrintf("zStartDisplay: Device supports Vertex Shaders v%d.%d with %d constant registers\n",
           int((c.vertexShaderVersion >> 8) & 0xFF), int(c.vertexShaderVersion & 0xFF),
           int(c.maxVertexShaderConst));
  zkPrintf("zStartDisplay: Edge anti-aliasing %s supported\n",
           (c.rasterCaps & PRASTERCAPS_ANTIALIASEDGES) ? "IS" : "IS NOT");
  zkPrintf("zStartDisplay: There are %d texture blend stages with %d simultaneous textures\n",
           int(c.maxTextureBlendStages), int(c.maxSimultaneousTextures));
  zkPrintf("zStartDisplay: Max point size is %.2f\n", double(c.maxPointSize));
}

}  // namespace

void zdSetFactoryCreator(ZFactoryCreator creator) { gFactoryCreator = creator; }

// Makes one attempt with the size, depths and flags already in zdDisplayState and returns 0 if it
// fails or a device exists. zdOpenDisplay calls it repeatedly with smaller requests. A failed
// attempt may still have changed colourBits or cleared the antialias flag.
int32_t zStartDisplay() {
  ZDisplayState& d = zdDisplayState;
  if (d.device) return 0;
  zkPrintf("zStartDisplay: Trying (%dx%d) %d bpp %d Z\n", d.screenWidth, d.screenHeight,
           d.colourBits, d.zBits);

  Factory* factory = (gFactoryCreator ? gFactoryCreator : createFactory)(SDK_VERSION);
  Device* device = nullptr;
  if (!factory) {
    zkPrintf("zStartDisplay: *** ERROR : Direct3DCreate8 Failed ***\n");
    return 0;
  }
  const uint32_t adapters = factory->getAdapterCount();
  zkPrintf("zStartDisplay: Found %d display adapters\n", int(adapters));

  const bool windowed = (d.openFlags & ZDISPLAYFLAG_WINDOWED) != 0;
  Format format = FMT_UNKNOWN;
  uint32_t adapter = 0;
  bool chosen = false;
  // A window takes its format from the desktop of adapter 0, so only that adapter is tried; full
  // screen goes through them in order and stops at the first that fits.
  for (uint32_t i = 0; i < (windowed ? 1u : adapters) && !chosen; ++i) {
    if (windowed) {
      DisplayMode mode{};
      const Result hr = factory->getAdapterDisplayMode(0, &mode);
      if (failed(hr)) {
        zkPrintf("zStartDisplay: *** ERROR : GetAdapterDisplayMode failed (%s) ***\n",
                 resultName(hr));
        return failStart(factory, device);
      }
      zkPrintf("zStartDisplay: Windowed screen mode is (%dx%d), %dHz, %s\n", int(mode.width),
               int(mode.height), int(mode.refreshRate), zGetDisplayFormatName(mode.format));
      format = mode.format;
      // A window cannot choose its colour depth, so the desktop's replaces the requested one. The
      // search in zdOpenDisplay then compares the Z depth with this value.
      d.colourBits = formatDepth(format);
    } else {
      bool found = false;
      const uint32_t modes = factory->getAdapterModeCount(i);
      for (uint32_t m = 0; m < modes && !found; ++m) {
        DisplayMode mode{};
        if (failed(factory->enumAdapterModes(i, m, &mode))) continue;
        // The first mode with the right size and depth wins; its refresh rate is not looked at.
        if (int32_t(mode.width) == d.screenWidth && int32_t(mode.height) == d.screenHeight &&
            formatDepth(mode.format) == d.colourBits) {
          format = mode.format;
          found = true;
        }
      }
      if (!found) {
        zkPrintf("zStartDisplay: Could not find fullscreen mode to match %dx%d %dbpp\n",
                 d.screenWidth, d.screenHeight, d.colourBits);
        return failStart(factory, device);
      }
      zkPrintf("zStartDisplay: Found compatible fullscreen mode with format %s\n",
               zGetDisplayFormatName(format));
    }

    if (failed(factory->getAdapterIdentifier(i, ENUM_NO_WHQL_LEVEL, &zdAdapterIdentifier))) {
      // The record is printed further down, so it is emptied rather than left with the text of an
      // earlier adapter.
      std::memset(&zdAdapterIdentifier, 0, sizeof zdAdapterIdentifier);
    } else if (zdRequiredAdapterId &&
               std::memcmp(zdRequiredAdapterId, zdAdapterIdentifier.deviceIdentifier, 16) != 0) {
      zkPrintf("zStartDisplay: Rejecting display device due to clients GUID requirements\n");
      continue;
    }
    if (failed(factory->checkDeviceType(i, DEVTYPE_HAL, format, format, windowed))) continue;
    adapter = i;
    chosen = true;
  }
  if (!chosen) {
    zkPrintf("zStartDisplay: Could not find a compatible adapter\n");
    return failStart(factory, device);
  }

  // Depth buffer: 16 bits unless more were asked for and the adapter has them.
  Format depthFormat = FMT_D16;
  int32_t zBits = 16, stencilBits = 0;
  if (d.zBits > 16) {
    // The order is a preference: a format with stencil comes first, even ahead of a deeper Z. A
    // request for 32 bits on an adapter with D24S8 therefore gives 24 bits of Z and 8 of stencil.
    // If none of the three is offered, the 16-bit default stands.
    const struct {
      Format f;
      int32_t z, stencil;
    } tries[] = {{FMT_D24S8, 24, 8}, {FMT_D32, 32, 0}, {FMT_D24X8, 24, 0}};
    for (const auto& t : tries) {
      if (succeeded(factory->checkDeviceFormat(adapter, DEVTYPE_HAL, format, USAGE_DEPTHSTENCIL,
                                               RTYPE_SURFACE, t.f))) {
        depthFormat = t.f;
        zBits = t.z;
        stencilBits = t.stencil;
        break;
      }
    }
  }
  zkPrintf("zStartDisplay: Trying depth format %s\n", zGetDisplayFormatName(depthFormat));
  {
    // The check above only tells that the depth format exists on the adapter; this one tells
    // whether it can be used together with the chosen colour format.
    const Result hr =
        factory->checkDepthStencilMatch(adapter, DEVTYPE_HAL, format, format, depthFormat);
    if (failed(hr)) {
      zkPrintf("zStartDisplay: Depth format is not compatible with render target (%s)\n",
               resultName(hr));
      return failStart(factory, device);
    }
  }

  Caps& caps = d.caps;
  {
    // Needed before the device exists, because the choice of vertex processing below depends on
    // it.
    const Result hr = factory->getDeviceCaps(adapter, DEVTYPE_HAL, &caps);
    if (failed(hr)) {
      zkPrintf("zStartDisplay: GetDeviceCaps failed (%s)\n", resultName(hr));
      return failStart(factory, device);
    }
  }
  logCapabilities(caps);
  bool anySamples = false;
  for (uint32_t n = 2; n <= 16; ++n) {
    if (succeeded(factory->checkDeviceMultiSampleType(adapter, DEVTYPE_HAL, format, windowed, n))) {
      zkPrintf("zStartDisplay: %d sample multisampling IS supported\n", int(n));
      anySamples = true;
    }
  }
  if (!anySamples) {
    // The flag is cleared in the shared state, so later tries of the same pass in zdOpenDisplay go
    // on without antialiasing.
    d.openFlags &= ~uint32_t(ZDISPLAYFLAG_ANTIALIAS);
    zkPrintf("zStartDisplay: No multisampling capability supported\n");
  }
  const AdapterIdentifier& id = zdAdapterIdentifier;
  // Each word packs two numbers: high part 0x0004000D with low part 0x0001088E prints product 4,
  // version 13.1 build 2190.
  zkPrintf("zStartDisplay: Using adapter '%s' '%s', product %d, version %d.%d build %d\n",
           id.driver, id.description, int(id.driverVersionHighPart >> 16),
           int(id.driverVersionHighPart & 0xFFFF), int(id.driverVersionLowPart >> 16),
           int(id.driverVersionLowPart & 0xFFFF));

  const bool antialias = (d.openFlags & ZDISPLAYFLAG_ANTIALIAS) != 0;
  PresentParameters& pp = d.presentParameters;
  pp = PresentParameters{};
  pp.backBufferWidth = uint32_t(d.screenWidth);
  pp.backBufferHeight = uint32_t(d.screenHeight);
  pp.backBufferFormat = format;
  pp.backBufferCount = 1;
  pp.multiSampleType = antialias ? 4u : uint32_t(MULTISAMPLE_NONE);
  // Direct3D 8 allows multisampling only with the discard effect, and for the same reason the
  // lockable back buffer is given up below when antialiasing is on.
  pp.swapEffect = antialias ? SWAPEFFECT_DISCARD : (windowed ? SWAPEFFECT_COPY : SWAPEFFECT_FLIP);
  pp.windowed = windowed;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = depthFormat;
  pp.flags = antialias ? 0u : PRESENTFLAG_LOCKABLE_BACKBUFFER;
  // Direct3D 8 accepts only the default interval for a window, so the field keeps its initial
  // value there.
  if (!windowed)
    pp.presentationInterval = (d.openFlags & ZDISPLAYFLAG_IMMEDIATE) ? PRESENT_INTERVAL_IMMEDIATE
                                                                     : PRESENT_INTERVAL_ONE;

  // Both start from the adapter's caps. If the retry below falls back to software, only
  // hwVertexProcessing drops to 0, while hwSelected still tells what the adapter offered.
  d.hwVertexProcessing = d.hwSelected = (caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0;
  const uint32_t mt = (d.openFlags & ZDISPLAYFLAG_MULTITHREADED) ? CREATE_MULTITHREADED : 0u;
  Result hr = factory->createDevice(
      adapter, DEVTYPE_HAL, zMainWindow,
      (d.hwVertexProcessing ? CREATE_MIXED_VERTEXPROCESSING : CREATE_SOFTWARE_VERTEXPROCESSING) | mt,
      &pp, &device);
  if (failed(hr)) {
    zkPrintf("zStartDisplay: CreateDevice failed (%s)\n", resultName(hr));
    // Without hardware support the first attempt was already a software one, so repeating it would
    // gain nothing.
    if (!d.hwVertexProcessing) return failStart(factory, device);
    d.hwVertexProcessing = 0;
    zkPrintf("zStartDisplay: Disabling TnL and trying again...\n");
    hr = factory->createDevice(adapter, DEVTYPE_HAL, zMainWindow,
                               CREATE_SOFTWARE_VERTEXPROCESSING | mt, &pp, &device);
    if (failed(hr)) {
      zkPrintf("zStartDisplay: CreateDevice failed again so we are terminal (%s)\n",
               resultName(hr));
      return failStart(factory, device);
    }
    zkPrintf("zStartDisplay: CreateDevice succeeded this time so proceeding with software vertex "
             "processing...\n");
  }
  zkPrintf("zStartDisplay: TnL hardware %s available\n", d.hwVertexProcessing ? "IS" : "IS NOT");
  // Published only once creation succeeded; a failure after this point goes through failStart,
  // which clears both again.
  d.direct3D = factory;
  d.device = device;

  // A windowed game gets a client area of the back buffer's size, at the top
  // left of the desktop; full screen, the device scales to the window.
  if (windowed) osSetClientSize(zMainWindow, d.screenWidth, d.screenHeight);
  hr = device->getBackBuffer(0, 0, &d.backBuffer);
  if (failed(hr)) {
    zkPrintf("zStartDisplay: GetBackBuffer failed (%s)\n", resultName(hr));
    return failStart(factory, device);
  }
  hr = device->getDepthStencilSurface(&d.depthStencil);
  if (failed(hr)) {
    zkPrintf("zStartDisplay: GetDepthStencilBuffer failed (%s)\n", resultName(hr));
    // This surface belongs to the device, so it is released while the device still exists.
    releaseAll(d.backBuffer);
    return failStart(factory, device);
  }

  zResetVertexFormatCache();
  zdSetVertexFormat(ZFVF_VERTEX, nullptr);
  // Asks the created device itself, whose answer replaces that of the adapter for the lights,
  // texture operations and texture sizes below.
  hr = device->getDeviceCaps(&caps);
  if (failed(hr)) zkPrintf("zStartDisplay: GetDeviceCaps failed (%s)\n", resultName(hr));
  // A device that reports no lights of its own gets a limit of 32 instead of zero.
  if (caps.maxActiveLights >= 1) {
    zdDeviceLightLimit = int32_t(caps.maxActiveLights);
    zkPrintf("zStartDisplay: Device supports up to %d active HW light sources\n", zdDeviceLightLimit);
  } else {
    zdDeviceLightLimit = 32;
    zkPrintf("zStartDisplay: Device supports up to %d active SW light sources\n", zdDeviceLightLimit);
  }
  zTextureStageStateRoutine =
      (d.openFlags & ZDISPLAYFLAG_NOMODULATE2X) ? refuseStageState : passStageState;

  // Needs both the caller's consent and the device's support; the colour tables built next must
  // agree with this choice.
  d.doubledBlend = !(d.openFlags & ZDISPLAYFLAG_NOMODULATE2X) &&
                   (caps.textureOpCaps & TEXOPCAPS_MODULATE2X);
  if (d.doubledBlend) {
    zkPrintf("zStartDisplay: Modulate2X IS supported on this card\n");
    zBuildColourTables(1);
    zdev::link().SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE2X);
  } else {
    zkPrintf("zStartDisplay: Modulate2X NOT supported on this card\n");
    zBuildColourTables(0);
  }
  zApplyTextureColourMode();

  // The shift turns bytes into megabytes: 67108864 becomes 64.
  zkPrintf("zStartDisplay: Found %d Mb of texture memory\n", int(device->getAvailableTextureMem() >> 20));
  zkPrintf("zStartDisplay: Global Non-POW2 textures %s supported\n",
           (caps.textureCaps & PTEXTURECAPS_POW2) ? "ARE NOT" : "ARE");
  zkPrintf("zStartDisplay: Conditional Non-POW2 textures %s supported\n",
           (caps.textureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL) ? "ARE" : "ARE NOT");

  d.halfWidth = d.screenWidth / 2;
  d.halfHeight = d.screenHeight / 2;
  d.backBufferFormat = format;
  // From here the state holds what was obtained instead of what was asked for, and
  // zdGetDisplayMode reports it. A request for 32 bits may read back as 24.
  d.zBits = zBits;
  d.stencilBits = stencilBits;
  zInitScreenProjection();
  zdSetViewport(0, 0, d.screenWidth, d.screenHeight);

  Material material{};
  material.diffuse = material.ambient = material.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  material.power = 8.0f;
  device->setMaterial(&material);

  // Set after the last step that can fail, so a failed attempt never leaves the display marked as
  // open.
  d.openFlags |= ZDISPLAYFLAG_OPEN;
  zResetRenderStates();
  zRebuildPerspective();
  zdSetProjectionMode(1, 0);
  zdSetClipDistances(10.0f, 10000.0f);
  zdSetFogRange(8000.0f, 10000.0f);
  zdSetFogColour(0, 0, 0);

  // Twice, because there is one back buffer besides the visible one: both are cleared to black
  // before the first real frame.
  for (int i = 0; i < 2; ++i) {
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
    device->present(nullptr, nullptr, nullptr, nullptr);
  }

  // The counterpart of the four suspend calls in stopDevice, possible only now that a device
  // exists again.
  zResumeVertexBuffers();
  zResumeIndexBuffers();
  zResumeRenderTargets();
  zResumeTextures();

  // Comes after the default states set above, so that the values kept from the previous device
  // have the last word.
  if (zdRestoreDeviceStates) {
    for (int i = 0; i < ZD_SAVED_RENDER_STATES; ++i)
      device->setRenderState(zdSavedRenderStateIds[i], zdSavedRenderStateValues[i]);
    for (int i = 0; i < ZD_SAVED_STAGE_STATES; ++i)
      device->setTextureStageState(0, zdSavedStageStateIds[i], zdSavedStageStateValues[i]);
  }

  if (zdHooks.restoreDeviceLights) zdHooks.restoreDeviceLights();
  if (zdHooks.initShaderSelector) zdHooks.initShaderSelector();

  d.deviceCreated = 1;
  d.inScene = 0;
  zdRequiredAdapterId = zdAdapterIdentifier.deviceIdentifier;
  return 1;
}

namespace {

// Needs a device: both callers check for one first. Everything that depends on the device is read
// or released before the device itself goes.
void stopDevice() {
  ZDisplayState& d = zdDisplayState;
  // Joins the thread first, so no ticker callback runs while the device is being taken down.
  zStopDisplayTicker();
  // The states live in the device, so they must be read before it is released.
  for (int i = 0; i < ZD_SAVED_RENDER_STATES; ++i)
    d.device->getRenderState(zdSavedRenderStateIds[i], &zdSavedRenderStateValues[i]);
  for (int i = 0; i < ZD_SAVED_STAGE_STATES; ++i)
    d.device->getTextureStageState(0, zdSavedStageStateIds[i], &zdSavedStageStateValues[i]);
  zdRestoreDeviceStates = 1;

  if (zdHooks.shutdownShaderSelector) zdHooks.shutdownShaderSelector();
  // These must come before releaseAll, which forces the device's count to zero whatever still
  // refers to it.
  zSuspendVertexBuffers();
  zSuspendIndexBuffers();
  zSuspendRenderTargets();
  zSuspendTextures();
  if (d.backBuffer) d.backBuffer->release();
  d.backBuffer = nullptr;
  if (d.depthStencil) d.depthStencil->release();
  d.depthStencil = nullptr;
  releaseAll(d.device);
  releaseAll(d.direct3D);
  d.deviceCreated = 0;
}

}  // namespace

// Leaves the open flag and the mode in place, so zStartDisplay can bring the same display back.
// Until zdCloseDisplay is called, zdOpenDisplay still refuses to run.
int32_t zStopDisplay() {
  if (!zdDisplayState.device) return 0;
  stopDevice();
  return 1;
}

namespace {
// The largest width or height taken as asked; a request beyond it is replaced by the first entry
// of kSizes.
constexpr int32_t kMaxSide = 16384;
// 16, 24 or 32: the nearest below, or 16 for less.
int32_t saneDepth(int32_t bits) {
  if (bits >= 32) return 32;
  if (bits >= 24) return 24;
  return 16;
}
}  // namespace

// Retries zStartDisplay with smaller and smaller requests until one works, then makes the shared
// vertex buffer, sets the default view and starts the ticker. Returns 1 when open, and 0 when
// already open, when asked to quit or when nothing worked.
int32_t zdOpenDisplay(int32_t width, int32_t height, int32_t colourBits, int32_t zBits,
                      uint32_t flags) {
  ZDisplayState& d = zdDisplayState;
  if (d.openFlags & ZDISPLAYFLAG_OPEN) {
    zkPrintf("zbOpenDisplay: Display is already open\n");
    return 0;
  }
  static constexpr int32_t kSizes[5][2] = {{1280, 1024}, {1152, 864}, {1024, 768}, {800, 600}, {640, 480}};
  // With a required adapter the search may run twice: the first pass ends by clearing the
  // requirement, and the second starts over with any adapter allowed.
  int passes = zdRequiredAdapterId ? 2 : 1;
  bool open = false;
  // Floating-point traps stay masked in this build, so the device's
  // divisions need no masking of their own around the search.
  // The search steps through sane modes only: depths of 16 to 32 bits and
  // sizes a screen can have. Anything else is taken to the nearest of them
  // first, so the number of tries stays small whatever was asked for.
  const int32_t saneColour = saneDepth(colourBits), saneZ = saneDepth(zBits);
  const bool saneSize = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
  if (saneColour != colourBits || saneZ != zBits || !saneSize)
    zkPrintf("zdOpenDisplay: *** WARNING *** (%d x %d), %d bpp, %d Z is not a display mode: trying (%d x %d), %d bpp, "
             "%d Z and below\n",
             width, height, colourBits, zBits, saneSize ? width : kSizes[0][0], saneSize ? height : kSizes[0][1],
             saneColour, saneZ);
  if (!saneSize) {
    width = kSizes[0][0];
    height = kSizes[0][1];
  }
  for (int pass = 0; pass < passes && !open; ++pass) {
    // Each pass begins again from the full request, since the previous one has stepped these
    // fields down.
    d.screenWidth = width;
    d.screenHeight = height;
    d.colourBits = saneColour;
    d.zBits = saneZ;
    // The open bit records a state and is not an option, so a caller cannot pass it in.
    d.openFlags = flags & ~uint32_t(ZDISPLAYFLAG_OPEN);
    for (;;) {
      if (zStartDisplay()) {
        open = true;
        break;
      }
      // Checked only after a failed try, so a display that did start is kept even when a quit is
      // pending.
      if (zkQuitRequested()) {
        zkPrintf("zdOpenDisplay: the program was asked to quit\n");
        // Ends the outer loop as well, and serves below as the sign that the player asked to quit.
        passes = 0;
        break;
      }
      zkPrintf("zdOpenDisplay: *** WARNING *** Failed to start display @ (%d x %d), %d bpp, %d Z\n",
               d.screenWidth, d.screenHeight, d.colourBits, d.zBits);
      bool stepped = false;
      // Depths are lowered before the size. Full screen, colour 32 with Z 16 goes to 24 and 16,
      // then 16 and 16; colour 16 with Z 32 goes to 16 and 24, then 16 and 16. Equal depths fall
      // together.
      if (!(flags & ZDISPLAYFLAG_KEEPDEPTHS)) {
        if (flags & ZDISPLAYFLAG_WINDOWED) {
          // In a window only Z can move, and it goes straight to the desktop's colour depth, up or
          // down. Once they are equal, the size is the next thing to change.
          if (d.zBits != d.colourBits) {
            d.zBits = d.colourBits;
            stepped = true;
          }
        } else if (d.zBits < d.colourBits) {
          d.colourBits -= 8;
          stepped = true;
        } else if (d.zBits > d.colourBits) {
          d.zBits -= 8;
          stepped = true;
        } else if (d.colourBits > 16) {
          d.colourBits -= 8;
          d.zBits -= 8;
          stepped = true;
        }
      }
      if (!stepped && !(flags & ZDISPLAYFLAG_KEEPSIZE) && d.screenWidth > 640) {
        // Takes the first listed width below the current one: 1920 goes to 1280 x 1024, and 700 to
        // 640 x 480. The depths stay where the steps above left them, so a full screen search goes
        // on at 16 bits unless depths are kept.
        for (const auto& s : kSizes) {
          if (s[0] < d.screenWidth) {
            d.screenWidth = s[0];
            d.screenHeight = s[1];
            stepped = true;
            break;
          }
        }
      }
      if (!stepped) {
        zkPrintf("zdOpenDisplay: *** FATAL ERROR *** Could not open display in any resolution or "
                 "depth combination\n");
        // Drops the requirement so that a second pass, if there is one, accepts any adapter.
        zdRequiredAdapterId = nullptr;
        break;
      }
    }
  }
  if (!open && passes == 0) return 0;  // asked to quit: nothing to tell the player
  if (!open) {
    zkPrintf("zdOpenDisplay: *** FATAL ERROR  Could not open display ***\n");
    // The game's log is usually off: the player gets a box and a line on
    // stderr rather than a program that just ends.
    zkAlert("The display could not be opened in any mode (see the log for each try).");
    return 0;
  }
  // Made once per open and not by zStartDisplay; zdCloseDisplay destroys it.
  zCreateSharedVertexBuffer();
  if (d.stencilBits)
    zkPrintf("Display established at (%d x %d) in %d bpp with a %d bit Z buffer and %d bit stencil "
             "buffer\n",
             d.screenWidth, d.screenHeight, d.colourBits, d.zBits, d.stencilBits);
  else
    zkPrintf("Display established at (%d x %d) in %d bpp with a %d bit Z buffer and no stencil "
             "buffer\n",
             d.screenWidth, d.screenHeight, d.colourBits, d.zBits);
  zdSetClipDistances(10.0f, 10000.0f);
  // The angle is in radians and equals 70 degrees.
  zdSetFieldOfView(1.2217305f, 0.0f);
  zStartDisplayTicker();
  return 1;
}

void zdCloseDisplay() {
  ZDisplayState& d = zdDisplayState;
  if (!(d.openFlags & ZDISPLAYFLAG_OPEN)) {
    zkPrintf("zdCloseDisplay: Display is not open\n");
    return;
  }
  // Done before stopDevice, while the device may still be there.
  zDestroySharedVertexBuffer();
  // There is no device if zStopDisplay ran earlier; the display still counts as open then, and
  // only the ticker and the flag are left to deal with.
  if (d.device) stopDevice();
  else zStopDisplayTicker();
  d.openFlags &= ~uint32_t(ZDISPLAYFLAG_OPEN);
}

// Null pointers are skipped, so a caller can ask for some of the values only. After a failed
// search these are the last values tried.
void zdGetDisplayMode(int32_t* width, int32_t* height, int32_t* colourBits, int32_t* zBits) {
  if (width) *width = zdDisplayState.screenWidth;
  if (height) *height = zdDisplayState.screenHeight;
  if (colourBits) *colourBits = zdDisplayState.colourBits;
  if (zBits) *zBits = zdDisplayState.zBits;
}
