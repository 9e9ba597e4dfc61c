// The software device's factory: the one adapter, its identifier, its modes,
// the format checks and the caps record.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/device_internal.h"

namespace gfx {

// Describes a single software adapter to the application and hands out devices on it. The
// factory's check methods first reject a wrong adapter number, then a device type other than
// DEVTYPE_HAL, and only then put formats to the small predicates above the class, so each format
// rule lives in one place. Mode questions go through adapterModes(), which builds its list afresh
// from fixed sizes and what SDL reports about the desktop. The factory keeps no data beyond its
// reference counts, so its queries need no particular order. createDevice() checks its arguments
// and leaves the real work to createDeviceImpl().
Result createDeviceImpl(Factory* factory, OSWindow* focusWindow, uint32_t behaviourFlags, PresentParameters* params,
                        Device** device);

// ---------------------------------------------------------------- caps

// The one place that says what the software adapter can do.
void fillSoftwareCaps(Caps* c)
{
    // Fields not assigned below stay 0, so a capability is denied unless a line here grants it.
    std::memset(c, 0, sizeof *c);
    c->deviceType = DEVTYPE_HAL;
    c->adapterOrdinal = 0;
    c->presentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    c->devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    c->primitiveMiscCaps = PMISCCAPS_MASKZ | PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW |
                           PMISCCAPS_COLORWRITEENABLE | PMISCCAPS_TSSARGTEMP | PMISCCAPS_BLENDOP;
    c->rasterCaps = PRASTERCAPS_ZTEST | PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE | PRASTERCAPS_MIPMAPLODBIAS |
                    PRASTERCAPS_ZBIAS | PRASTERCAPS_FOGRANGE | PRASTERCAPS_ZFOG | PRASTERCAPS_COLORPERSPECTIVE |
                    0x00100000 /* W fog */;
    c->zCmpCaps = 0xFF;      // all eight compare functions
    c->alphaCmpCaps = 0xFF;
    c->srcBlendCaps = 0x1FFF;  // all thirteen blend factors
    c->destBlendCaps = 0x1FFF;
    c->shadeCaps = 0x00000008 | 0x00000200 | 0x00004000 | 0x00080000;  // Gouraud colour, specular, alpha, fog
    c->textureCaps = PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_PROJECTED | PTEXTURECAPS_MIPMAP;
    c->textureFilterCaps = 0x00000100 | 0x00000200 | 0x00010000 | 0x00020000 | 0x01000000 | 0x02000000;
    c->textureAddressCaps = 0x3F;  // wrap, mirror, clamp, border, independent u/v, mirror once
    c->lineCaps = 0x1F;
    c->maxTextureWidth = 4096;
    c->maxTextureHeight = 4096;
    c->maxTextureRepeat = 8192;
    c->maxTextureAspectRatio = 4096;
    c->maxAnisotropy = 1;
    c->maxVertexW = 1.0e10f;
    c->stencilCaps = 0xFF;  // all eight stencil operations
    c->fvfCaps = kMaxTexCoords;
    uint32_t ops = 0;
    // The loop takes in both ends of the range and leaves out the two bump-mapping operations. An
    // operation added between TOP_DISABLE and TOP_LERP is therefore advertised at once, unless it
    // is excluded here too.
    for (uint32_t op = TOP_DISABLE; op <= TOP_LERP; ++op)
        if (op != TOP_BUMPENVMAP && op != TOP_BUMPENVMAPLUMINANCE) ops |= texOpCap(op);
    c->textureOpCaps = ops;
    c->maxTextureBlendStages = kMaxStages;
    c->maxSimultaneousTextures = kMaxStages;
    c->vertexProcessingCaps = VTXPCAPS_TEXGEN | VTXPCAPS_MATERIALSOURCE7 | VTXPCAPS_DIRECTIONALLIGHTS |
                              VTXPCAPS_POSITIONALLIGHTS | VTXPCAPS_LOCALVIEWER;
    // The same number as LeanVertexPath::kMaxLights, the size of that path's light array.
    c->maxActiveLights = 8;
    c->maxUserClipPlanes = kMaxClipPlanes;
    // Matches the four-entry matrix arrays in FixedStageSetup; raising it means growing those as
    // well.
    c->maxVertexBlendMatrices = 4;
    c->maxVertexBlendMatrixIndex = 0;
    // The same as the default pointSizeMax in ClipSetup.
    c->maxPointSize = 64.0f;
    c->maxPrimitiveCount = 0x000FFFFF;
    c->maxVertexIndex = 0x00FFFFFF;
    c->maxStreams = 1;
    c->maxStreamStride = 256;
    c->vertexShaderVersion = vertexShaderVersion(1, 1);
    c->maxVertexShaderConst = kMaxVertexShaderConst;
    c->pixelShaderVersion = 0;
    c->maxPixelShaderValue = 0.0f;
}

// Formats with an alpha channel are left out: a display mode has no use for one. The check methods
// also use this to judge the adapter format they are given.
bool isDisplayFormat(Format f)
{
    return f == FMT_X8R8G8B8 || f == FMT_R5G6B5 || f == FMT_X1R5G5B5 || f == FMT_R8G8B8;
}

static bool isBackBufferFormat(Format f)
{
    // A back buffer may be any display format, or one of two formats that carry alpha.
    return isDisplayFormat(f) || f == FMT_A8R8G8B8 || f == FMT_A1R5G5B5;
}

bool isDepthFormatSupported(Format f)
{
    return f == FMT_D16 || f == FMT_D16_LOCKABLE || f == FMT_D24S8 || f == FMT_D24X8 || f == FMT_D32;
}

bool isTextureFormatSupported(Format f) { return formatIsSupportedTexture(f); }

// Compressed formats are refused here whatever formatIsRenderTarget() says of them.
bool isRenderTargetFormatSupported(Format f) { return formatIsRenderTarget(f) && !formatIsCompressed(f); }

// ---------------------------------------------------------------- modes

// A display is there when SDL's video runs on a real driver with a screen.
static bool haveDisplay()
{
    // Asked first because the driver and display queries below mean something only once SDL's
    // video is initialised.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL's "dummy" and "offscreen" drivers start up normally but show nothing, so they count as
    // no display.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
    // SDL returns a negative number on failure, so the test for more than 0 covers both an error
    // and an empty list.
    return SDL_GetNumVideoDisplays() > 0;
}

DisplayMode desktopMode()
{
    if (haveDisplay()) {
        SDL_DisplayMode m;
        // Display 0 stands for the one adapter. If the query fails, control falls through to the
        // fixed mode at the end.
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            // Only a depth of exactly 16 bits gives FMT_R5G6B5. SDL counts its XRGB8888 format as
            // 24 bits, so the test is for 16 and not for 32. Any other depth, 15 included, is
            // reported as FMT_X8R8G8B8.
            Format f = SDL_BITSPERPIXEL(m.format) == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8;
            // SDL gives a refresh rate of 0 when it does not know it; 60 is reported then.
            return DisplayMode{uint32_t(m.w), uint32_t(m.h), m.refresh_rate > 0 ? uint32_t(m.refresh_rate) : 60, f};
        }
    }
    // Without a display the answer is still a valid mode, so callers have no failure to handle.
    return DisplayMode{1024, 768, 60, FMT_X8R8G8B8};
}

// Every listed mode opens on any screen: a full-screen device is a
// desktop-sized borderless window with the back buffer scaled to fit (the
// screen's own mode never changes), so the list holds the classic sizes
// whatever the screen, plus the desktop's own size.
static std::vector<DisplayMode> adapterModes()
{
    std::vector<DisplayMode> modes;
    // Adds one size in both formats, skipping entries already listed. The rate is part of the
    // comparison: a 1024 x 768 desktop at 60 Hz adds nothing to the classic sizes, while the same
    // desktop at 75 Hz adds two modes.
    auto add = [&](uint32_t w, uint32_t h, uint32_t rate) {
        for (Format f : {FMT_R5G6B5, FMT_X8R8G8B8}) {
            bool dup = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
                return m.width == w && m.height == h && m.format == f && m.refreshRate == rate;
            });
            if (!dup) modes.push_back(DisplayMode{w, h, rate, f});
        }
    };
    static const uint32_t classic[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                          {1280, 960}, {1280, 1024}, {1600, 1200}};
    // Seven sizes in two formats make 14 modes, so the list is never empty. A 1920 x 1080 desktop
    // brings it to 16.
    for (auto& s : classic) add(s[0], s[1], 60);
    DisplayMode desk = desktopMode();
    // A desktop smaller than 640 x 480 or larger than 8192 either way is left out, and only the
    // classic sizes remain.
    if (desk.width >= 640 && desk.height >= 480 && desk.width <= 8192 && desk.height <= 8192)
        add(desk.width, desk.height, desk.refreshRate);
    // A stable enumeration order: the 16-bit modes first, then by size and rate.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        // This is a valid ordering only while the list holds two formats. With a third, two
        // different formats that are not FMT_R5G6B5 would compare as equal without their sizes
        // being looked at, which breaks what the sort requires.
        if (a.format != b.format) return a.format == FMT_R5G6B5;
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
    return modes;
}

// ---------------------------------------------------------------- the factory

namespace {

// Starts with one public reference, from Counted, and overrides none of its hooks, so it is
// deleted once its public and internal counts are both 0.
class FactoryImpl final : public Factory, public Counted {
public:
    uint32_t addRef() override { return publicAdd(); }
    uint32_t release() override { return publicRelease(); }

    uint32_t getAdapterCount() override { return 1; }

    Result getAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) override
    {
        if (adapter != 0 || !id) return ERR_INVALIDCALL;
        // Clears the whole record, so fields not filled in below read as 0.
        std::memset(id, 0, sizeof *id);
        std::strcpy(id->driver, "zsoftgfx");
        std::strcpy(id->description, "Software rasteriser");
        id->driverVersionHighPart = (1u << 16) | 0u;  // product 1, version 0
        id->driverVersionLowPart = (0u << 16) | 1u;   // sub-version 0, build 1
        static const uint8_t kIdentifier[16] = {0x5a, 0x53, 0x47, 0x46, 0x58, 0x2d, 0x53, 0x57,
                                                0x2d, 0x41, 0x44, 0x41, 0x50, 0x54, 0x30, 0x31};
        // The bytes are constant, so the identifier is the same on every run and every machine.
        std::memcpy(id->deviceIdentifier, kIdentifier, 16);
        return OK;
    }

    uint32_t getAdapterModeCount(uint32_t adapter) override
    {
        // An unknown adapter gives 0 modes, as a count has no room for an error code.
        return adapter == 0 ? uint32_t(adapterModes().size()) : 0;
    }

    Result enumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) override
    {
        if (adapter != 0 || !out) return ERR_INVALIDCALL;
        // Rebuilt on each call, so an index keeps its meaning only while the desktop mode stays
        // the same. With just the classic sizes, index 0 is 640 x 480 in FMT_R5G6B5 and index 7 is
        // the same size in FMT_X8R8G8B8.
        auto modes = adapterModes();
        // A caller may also count upwards until this error instead of asking for the count first.
        if (mode >= modes.size()) return ERR_INVALIDCALL;
        *out = modes[mode];
        return OK;
    }

    Result getAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override
    {
        if (adapter != 0 || !mode) return ERR_INVALIDCALL;
        *mode = desktopMode();
        return OK;
    }

    Result checkDeviceType(uint32_t adapter, DevType type, Format displayFormat, Format backBufferFormat,
                           bool) override
    {
        if (adapter != 0) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
        // Each format is judged alone and the two are not compared, so a back buffer may differ
        // from the display format. The unnamed bool does not affect the answer.
        if (!isDisplayFormat(displayFormat) || !isBackBufferFormat(backBufferFormat)) return ERR_NOTAVAILABLE;
        return OK;
    }

    Result checkDeviceFormat(uint32_t adapter, DevType type, Format adapterFormat, uint32_t usage,
                             ResourceType resourceType, Format checkFormat) override
    {
        if (adapter != 0) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL || !isDisplayFormat(adapterFormat)) return ERR_NOTAVAILABLE;
        // Tested before the render-target flag, so a usage with both flags is answered as a
        // depth-stencil question. Depth formats are offered as surfaces only, never as textures.
        if (usage & USAGE_DEPTHSTENCIL) {
            return (resourceType == RTYPE_SURFACE && isDepthFormatSupported(checkFormat)) ? OK : ERR_NOTAVAILABLE;
        }
        if (usage & USAGE_RENDERTARGET) {
            if (resourceType != RTYPE_SURFACE && resourceType != RTYPE_TEXTURE) return ERR_NOTAVAILABLE;
            return isRenderTargetFormatSupported(checkFormat) ? OK : ERR_NOTAVAILABLE;
        }
        // Reached only when neither usage flag above is set; other usage bits are ignored.
        switch (resourceType) {
            case RTYPE_TEXTURE:
            case RTYPE_SURFACE:
                return isTextureFormatSupported(checkFormat) ? OK : ERR_NOTAVAILABLE;
            case RTYPE_VERTEXBUFFER:
                return checkFormat == FMT_VERTEXDATA ? OK : ERR_NOTAVAILABLE;
            case RTYPE_INDEXBUFFER:
                // Only 16-bit indices are accepted.
                return checkFormat == FMT_INDEX16 ? OK : ERR_NOTAVAILABLE;
            default:
                return ERR_NOTAVAILABLE;
        }
    }

    Result checkDeviceMultiSampleType(uint32_t adapter, DevType type, Format, bool, uint32_t multiSample) override
    {
        if (adapter != 0) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
        // The rasteriser draws one sample a pixel.
        return multiSample == MULTISAMPLE_NONE ? OK : ERR_NOTAVAILABLE;
    }

    Result checkDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFormat, Format renderTargetFormat,
                                  Format depthStencilFormat) override
    {
        if (adapter != 0) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL || !isDisplayFormat(adapterFormat)) return ERR_NOTAVAILABLE;
        // Any supported colour format goes with any supported depth format: their bit depths are
        // not compared, so FMT_D16 and FMT_D32 get the same answer for a given target.
        if (!isRenderTargetFormatSupported(renderTargetFormat) || !isDepthFormatSupported(depthStencilFormat))
            return ERR_NOTAVAILABLE;
        return OK;
    }

    Result getDeviceCaps(uint32_t adapter, DevType type, Caps* caps) override
    {
        if (adapter != 0 || !caps) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
        fillSoftwareCaps(caps);
        return OK;
    }

    Result createDevice(uint32_t adapter, DevType type, OSWindow* focusWindow, uint32_t behaviourFlags,
                        PresentParameters* params, Device** device) override
    {
        if (adapter != 0 || !params || !device) return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
        // Passes the factory itself along and returns the result unchanged, so failures in device
        // creation reach the caller as they are.
        return createDeviceImpl(this, focusWindow, behaviourFlags, params, device);
    }
};

}  // namespace

// Returns null when the caller was built against a different SDK_VERSION, so the result must be
// checked. Otherwise the caller holds the new object's one public reference and gives it up with
// release().
Factory* createFactory(uint32_t sdkVersion)
{
    if (sdkVersion != SDK_VERSION) return nullptr;
    return new FactoryImpl();
}

// Returns string literals, which the caller must not free.
const char* resultName(Result r)
{
    switch (r) {
        case OK: return "OK";
        case ERR_WRONGTEXTUREFORMAT: return "ERR_WRONGTEXTUREFORMAT";
        case ERR_UNSUPPORTEDCOLOROPERATION: return "ERR_UNSUPPORTEDCOLOROPERATION";
        case ERR_UNSUPPORTEDCOLORARG: return "ERR_UNSUPPORTEDCOLORARG";
        case ERR_UNSUPPORTEDALPHAOPERATION: return "ERR_UNSUPPORTEDALPHAOPERATION";
        case ERR_UNSUPPORTEDALPHAARG: return "ERR_UNSUPPORTEDALPHAARG";
        case ERR_TOOMANYOPERATIONS: return "ERR_TOOMANYOPERATIONS";
        case ERR_CONFLICTINGTEXTUREFILTER: return "ERR_CONFLICTINGTEXTUREFILTER";
        case ERR_UNSUPPORTEDFACTORVALUE: return "ERR_UNSUPPORTEDFACTORVALUE";
        case ERR_CONFLICTINGRENDERSTATE: return "ERR_CONFLICTINGRENDERSTATE";
        case ERR_UNSUPPORTEDTEXTUREFILTER: return "ERR_UNSUPPORTEDTEXTUREFILTER";
        case ERR_DRIVERINTERNALERROR: return "ERR_DRIVERINTERNALERROR";
        case ERR_OUTOFVIDEOMEMORY: return "ERR_OUTOFVIDEOMEMORY";
        case ERR_NOTFOUND: return "ERR_NOTFOUND";
        case ERR_MOREDATA: return "ERR_MOREDATA";
        case ERR_DEVICELOST: return "ERR_DEVICELOST";
        case ERR_DEVICENOTRESET: return "ERR_DEVICENOTRESET";
        case ERR_NOTAVAILABLE: return "ERR_NOTAVAILABLE";
        case ERR_INVALIDDEVICE: return "ERR_INVALIDDEVICE";
        case ERR_INVALIDCALL: return "ERR_INVALIDCALL";
        case ERR_DRIVERINVALIDCALL: return "ERR_DRIVERINVALIDCALL";
        case ERR_OUTOFMEMORY: return "ERR_OUTOFMEMORY";
        case ERR_NOTIMPL: return "ERR_NOTIMPL";
        case ERR_FAIL: return "ERR_FAIL";
        // Success and failure are told apart by sign: an unlisted code of 0 or more reads as "OK",
        // an unlisted negative one as "ERR_UNKNOWN".
        default: return r >= 0 ? "OK" : "ERR_UNKNOWN";
    }
}

const char* formatName(Format f)
{
    switch (f) {
        case FMT_UNKNOWN: return "FMT_UNKNOWN";
        case FMT_R8G8B8: return "FMT_R8G8B8";
        case FMT_A8R8G8B8: return "FMT_A8R8G8B8";
        case FMT_X8R8G8B8: return "FMT_X8R8G8B8";
        case FMT_R5G6B5: return "FMT_R5G6B5";
        case FMT_X1R5G5B5: return "FMT_X1R5G5B5";
        case FMT_A1R5G5B5: return "FMT_A1R5G5B5";
        case FMT_A4R4G4B4: return "FMT_A4R4G4B4";
        case FMT_A8: return "FMT_A8";
        case FMT_L8: return "FMT_L8";
        case FMT_D16_LOCKABLE: return "FMT_D16_LOCKABLE";
        case FMT_D32: return "FMT_D32";
        case FMT_D24S8: return "FMT_D24S8";
        case FMT_D24X8: return "FMT_D24X8";
        case FMT_D16: return "FMT_D16";
        case FMT_INDEX16: return "FMT_INDEX16";
        case FMT_DXT1: return "FMT_DXT1";
        case FMT_DXT2: return "FMT_DXT2";
        case FMT_DXT3: return "FMT_DXT3";
        case FMT_DXT4: return "FMT_DXT4";
        case FMT_DXT5: return "FMT_DXT5";
        // A format without a case of its own still gets a printable name, never null.
        default: return "FMT_OTHER";
    }
}

}  // namespace gfx
