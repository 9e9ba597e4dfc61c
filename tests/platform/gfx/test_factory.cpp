// The factory: the one adapter, its modes, the format checks and the caps.
#include <set>
#include <utility>

#include "gfx_fixture.h"
#include "platform/gfx/device_internal.h"

using namespace gfxtest;

// A version other than SDK_VERSION yields a null pointer instead of an object, so there is nothing
// to release here.
TEST(GfxFactory, RefusesAnotherInterfaceVersion)
{
    EXPECT_EQ(createFactory(SDK_VERSION + 1), nullptr);
}

TEST(GfxFactory, OneSoftwareAdapterWithAFixedIdentifier)
{
    Factory* f = createFactory(SDK_VERSION);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getAdapterCount(), 1u);
    AdapterIdentifier a{}, b{};
    // The two queries differ in their flags alone. Both structures start zeroed, so the names,
    // version and identifier checked below must have been written by the calls.
    ASSERT_EQ(f->getAdapterIdentifier(0, ENUM_NO_WHQL_LEVEL, &a), OK);
    ASSERT_EQ(f->getAdapterIdentifier(0, 0, &b), OK);
    EXPECT_GT(std::strlen(a.driver), 0u);
    EXPECT_GT(std::strlen(a.description), 0u);
    EXPECT_EQ(std::memcmp(a.deviceIdentifier, b.deviceIdentifier, 16), 0);
    // The halves are joined with OR, so a version that is zero in one half still passes.
    EXPECT_NE(a.driverVersionHighPart | a.driverVersionLowPart, 0u);
    // With one adapter the valid index is 0, so 1 is the first index past the end.
    EXPECT_EQ(f->getAdapterIdentifier(1, 0, &a), ERR_INVALIDCALL);
    // release returns the references left; 0 shows that the queries kept no hold on the factory.
    EXPECT_EQ(f->release(), 0u);
}

// The list is walked by index and sorted by format into two sets, so a size listed twice counts
// once and extra sizes do no harm. Each of the five sizes has to appear in both the 16-bit and the
// 32-bit set.
TEST(GfxFactory, HeadlessModeListCoversTheFixedSizesInBothDepths)
{
    Factory* f = createFactory(SDK_VERSION);
    std::set<std::pair<uint32_t, uint32_t>> sizes16, sizes32;
    uint32_t n = f->getAdapterModeCount(0);
    for (uint32_t i = 0; i < n; ++i) {
        DisplayMode m{};
        ASSERT_EQ(f->enumAdapterModes(0, i, &m), OK);
        if (m.format == FMT_R5G6B5) sizes16.insert({m.width, m.height});
        if (m.format == FMT_X8R8G8B8) sizes32.insert({m.width, m.height});
    }
    for (auto s : {std::pair<uint32_t, uint32_t>{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}}) {
        EXPECT_TRUE(sizes16.count(s)) << s.first << "x" << s.second;
        EXPECT_TRUE(sizes32.count(s)) << s.first << "x" << s.second;
    }
    DisplayMode m{};
    EXPECT_EQ(f->enumAdapterModes(0, n, &m), ERR_INVALIDCALL);
    ASSERT_EQ(f->getAdapterDisplayMode(0, &m), OK);
    EXPECT_GT(m.width, 0u);
    EXPECT_TRUE(m.format == FMT_X8R8G8B8 || m.format == FMT_R5G6B5);
    f->release();
}

// The calls run while the table is being initialised, in row order, so their results are already
// stored when the loop compares them. The factory must therefore exist before the table does.
TEST(GfxFactory, FormatChecks)
{
    Factory* f = createFactory(SDK_VERSION);
    struct Row {
        const char* what;
        Result got, expected;
    } rows[] = {
        {"32-bit display", f->checkDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, false), OK},
        {"16-bit display", f->checkDeviceType(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, false), OK},
        {"alpha back buffer", f->checkDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, true), OK},
        {"no reference device", f->checkDeviceType(0, DEVTYPE_REF, FMT_X8R8G8B8, FMT_X8R8G8B8, true),
         ERR_NOTAVAILABLE},
        {"depth-only display", f->checkDeviceType(0, DEVTYPE_HAL, FMT_D16, FMT_D16, true), ERR_NOTAVAILABLE},
        {"D24S8 depth", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D24S8),
         OK},
        {"D32 depth", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D32), OK},
        {"D24X8 depth", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D24X8),
         OK},
        {"colour as depth",
         f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_A8R8G8B8),
         ERR_NOTAVAILABLE},
        {"A8R8G8B8 render texture",
         f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_RENDERTARGET, RTYPE_TEXTURE, FMT_A8R8G8B8), OK},
        {"R5G6B5 render texture",
         f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_RENDERTARGET, RTYPE_TEXTURE, FMT_R5G6B5), OK},
        {"DXT1 render texture",
         f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_RENDERTARGET, RTYPE_TEXTURE, FMT_DXT1),
         ERR_NOTAVAILABLE},
        {"DXT5 texture", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_DXT5), OK},
        {"A4R4G4B4 texture", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A4R4G4B4), OK},
        {"L8 texture", f->checkDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_L8), OK},
        {"depth match", f->checkDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24S8), OK},
        {"16-bit target with D32", f->checkDepthStencilMatch(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, FMT_D32), OK},
        {"no multisampling", f->checkDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_NONE), OK},
        {"4 samples", f->checkDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, 4), ERR_NOTAVAILABLE},
        {"second adapter", f->checkDeviceType(1, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, true), ERR_INVALIDCALL},
    };
    // A wrong row is reported by its label and the loop goes on, so one failure does not hide the
    // next.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
    f->release();
}

// Limits are tested as minimums where a larger value is just as good, while the shader version has
// to be exactly 1.1. Each bit is tested on its own, so further capability bits may be set.
TEST(GfxFactory, CapsReportWhatTheEngineReads)
{
    Factory* f = createFactory(SDK_VERSION);
    Caps c{};
    ASSERT_EQ(f->getDeviceCaps(0, DEVTYPE_HAL, &c), OK);
    EXPECT_TRUE(c.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(c.vertexShaderVersion, vertexShaderVersion(1, 1));
    EXPECT_GE(c.maxVertexShaderConst, 96u);
    EXPECT_TRUE(c.textureOpCaps & TEXOPCAPS_MODULATE2X);
    EXPECT_TRUE(c.primitiveMiscCaps & PMISCCAPS_BLENDOP);
    EXPECT_TRUE(c.primitiveMiscCaps & PMISCCAPS_COLORWRITEENABLE);
    EXPECT_GE(c.maxActiveLights, 8u);
    EXPECT_GE(c.maxSimultaneousTextures, 2u);
    EXPECT_GE(c.maxTextureBlendStages, 8u);
    EXPECT_GE(c.maxTextureWidth, 2048u);
    EXPECT_GT(c.maxPointSize, 1.0f);
    EXPECT_GE(c.maxUserClipPlanes, 6u);
    // Any texture size is accepted, so neither power-of-two rule is reported.
    EXPECT_FALSE(c.textureCaps & PTEXTURECAPS_POW2);
    EXPECT_FALSE(c.textureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL);
    f->release();
}

// The expected boxes follow from scaling by the smaller of the two ratios and centring. For
// 640x480 in 1280x1024 the ratios are 2 and 2.13, so the picture becomes 1280x960 and the 64 spare
// rows split into 32 above and 32 below. In 1920x1080 the height decides at 2.25, giving 1440x1080
// with 240 columns on each side. A 0x0 picture has no ratio, hence its own row.
TEST(GfxPresent, FullScreenPicturesKeepTheirAspect)
{
    struct Row {
        uint32_t w, h, areaW, areaH;
        Rect expected;
    } rows[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 992}},    // bars above and below
        {640, 480, 1920, 1080, {240, 0, 1680, 1080}},  // bars left and right
        {640, 480, 640, 480, {0, 0, 640, 480}},        // same size: no bars
        {800, 600, 1024, 768, {0, 0, 1024, 768}},      // same aspect
        {1600, 1200, 1024, 768, {0, 0, 1024, 768}},    // scaled down
        {0, 0, 800, 600, {0, 0, 800, 600}},            // nothing to fit: the whole area
    };
    for (const Row& r : rows) {
        Rect got = fitKeepingAspect(r.w, r.h, r.areaW, r.areaH);
        // Right and bottom are exclusive edges: a 640x480 picture that fills its area ends at 640
        // and 480.
        EXPECT_EQ(got.left, r.expected.left) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
        EXPECT_EQ(got.top, r.expected.top) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
        EXPECT_EQ(got.right, r.expected.right) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
        EXPECT_EQ(got.bottom, r.expected.bottom) << r.w << "x" << r.h << " in " << r.areaW << "x" << r.areaH;
    }
}

// Rows on cache lines of their own keep threads drawing neighbouring tiles
// off each other's lines; a heap block alone starts 16 bytes from one.
TEST(GfxSurfaceMemory, PixelMemoryStartsOnACacheLine)
{
    // The sizes include a single 2-byte pixel and rows of 33 four-byte pixels, 132 bytes, which is
    // no multiple of 64, so the alignment cannot come from a convenient size.
    const struct {
        uint32_t w, h;
        Format f;
    } cases[] = {{640, 480, FMT_A8R8G8B8}, {640, 480, FMT_D24S8}, {1, 1, FMT_R5G6B5}, {33, 7, FMT_X8R8G8B8}};
    for (const auto& c : cases) {
        PixelStore s;
        ASSERT_TRUE(s.allocate(c.w, c.h, c.f));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.bytes.data()) % 64, 0u) << c.w << "x" << c.h;
        // Clearing alone would keep the capacity, and the next allocate could reuse the block just
        // checked; shrinking asks for it to be given back, so that the second address is tested
        // afresh.
        s.bytes.clear();
        s.bytes.shrink_to_fit();
        ASSERT_TRUE(s.allocate(c.w, c.h, c.f));  // and again after a reallocation
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.bytes.data()) % 64, 0u) << c.w << "x" << c.h;
    }
}
