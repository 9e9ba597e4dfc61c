// The display device on the software device, headless: opening and its
// step-down search, the adapter requirement, presents and clears, recovery
// from a lost device, render targets, and a textured quad saved as a BMP.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display_test_support.h"
#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tests/support/backbuffer.h"
#include "tests/support/engine_start.h"

using namespace gfx;

namespace {

// A factory over the software one whose adapters, modes and depth formats a
// test chooses, as machines of the time offered them.
class ScriptedFactory : public Factory {
 public:
  // Takes over the caller's reference to the real factory and gives it back when its own count,
  // which starts at 1 for the creator, reaches zero.
  explicit ScriptedFactory(Factory* real) : real_(real) {}
  uint32_t addRef() override { return ++refs_; }
  uint32_t release() override {
    // The count is copied first because refs_ is gone once the object has deleted itself.
    const uint32_t left = --refs_;
    if (!left) {
      real_->release();
      delete this;
    }
    return left;
  }
  uint32_t getAdapterCount() override { return adapters; }
  Result getAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* id) override {
    const Result hr = real_->getAdapterIdentifier(0, flags, id);
    // Each scripted adapter borrows the identity of real adapter 0 and differs in the first byte:
    // 0xA0 for the first, 0xA1 for the second. That byte is what a required adapter id can be
    // matched on.
    id->deviceIdentifier[0] = uint8_t(0xA0 + adapter);
    return hr;
  }
  uint32_t getAdapterModeCount(uint32_t) override { return uint32_t(modes.size()); }
  Result enumAdapterModes(uint32_t, uint32_t mode, DisplayMode* out) override {
    // Modes are numbered from 0, and the same list serves each adapter index.
    if (mode >= modes.size()) return ERR_INVALIDCALL;
    *out = modes[mode];
    return OK;
  }
  Result getAdapterDisplayMode(uint32_t a, DisplayMode* mode) override {
    return real_->getAdapterDisplayMode(a, mode);
  }
  // The scripted index is dropped here and in the queries below, so the software factory's adapter
  // 0 answers for whichever adapter is asked about.
  Result checkDeviceType(uint32_t, DevType type, Format d, Format b, bool w) override {
    return real_->checkDeviceType(0, type, d, b, w);
  }
  Result checkDeviceFormat(uint32_t, DevType type, Format a, uint32_t usage, ResourceType r,
                           Format f) override {
    // A non-empty list is the whole truth for depth formats: what is not in it is unavailable,
    // even if the software device has it. An empty list leaves the question to the real factory,
    // as do requests without depth usage.
    if ((usage & USAGE_DEPTHSTENCIL) && !depthFormats.empty()) {
      for (Format ok : depthFormats)
        if (ok == f) return OK;
      return ERR_NOTAVAILABLE;
    }
    return real_->checkDeviceFormat(0, type, a, usage, r, f);
  }
  Result checkDeviceMultiSampleType(uint32_t, DevType type, Format f, bool w, uint32_t m) override {
    return real_->checkDeviceMultiSampleType(0, type, f, w, m);
  }
  Result checkDepthStencilMatch(uint32_t, DevType type, Format a, Format r, Format d) override {
    return real_->checkDepthStencilMatch(0, type, a, r, d);
  }
  Result getDeviceCaps(uint32_t, DevType type, Caps* caps) override {
    return real_->getDeviceCaps(0, type, caps);
  }
  Result createDevice(uint32_t, DevType type, OSWindow* w, uint32_t flags, PresentParameters* p,
                      Device** d) override {
    return real_->createDevice(0, type, w, flags, p, d);
  }

  // These are static because the display code makes the factory itself through a plain function
  // pointer, so a test has no instance to set up. Fill them before opening the display; TearDown
  // puts them back for the next test.
  static inline std::vector<DisplayMode> modes;
  static inline std::vector<Format> depthFormats;
  static inline uint32_t adapters = 1;

 private:
  Factory* real_;
  uint32_t refs_ = 1;
};

// Has the signature the display code expects of a factory creator, and passes on a null from the
// real one instead of wrapping it.
Factory* makeScripted(uint32_t sdk) {
  Factory* real = createFactory(sdk);
  return real ? new ScriptedFactory(real) : nullptr;
}

// Nothing resets this between tests, so a test that counts resumes must zero it first.
int gResumes = 0;
void onResume(const char*, const char*, const uint32_t*, void*) { ++gResumes; }

class DisplayTest : public ::testing::Test, public dtest::LogCapture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("display test"));
    ASSERT_EQ(zInitDisplayModule(), 1);
    zdRequiredAdapterId = nullptr;
    // Stopping the display sets this flag to 1, so it is cleared here to keep one test's saved
    // states out of the next.
    zdRestoreDeviceStates = 0;
    // Cleared last, so that messages from the start-up above cannot satisfy a check in the test.
    log().clear();
  }
  void TearDown() override {
    // A test may end with the display open or closed, also by a failed assertion. Closing is done
    // only when open and comes before the module shuts down.
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zShutdownDisplayModule();
    zShutdownEvents();
    // Back to the default factory; otherwise the next test would open on the scripted one.
    zdSetFactoryCreator(nullptr);
    zdRequiredAdapterId = nullptr;
    ScriptedFactory::modes.clear();
    ScriptedFactory::depthFormats.clear();
    ScriptedFactory::adapters = 1;
  }
  // Pixel (x, y) of the back buffer as 0xAARRGGBB.
  static uint32_t backBufferPixel(int32_t x, int32_t y) { return testsupport::BackBufferPixel(x, y); }
};

TEST_F(DisplayTest, OpensHeadlessAndReportsTheMode) {
  // The arguments are width, height, colour bits, depth bits and flags. A depth of 24 brings 8
  // stencil bits with it.
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1) << log();
  EXPECT_TRUE(logged("Display established at (640 x 480) in 32 bpp with a 24 bit Z buffer and 8 bit "
                     "stencil buffer\n"))
      << log();
  EXPECT_TRUE(logged("zStartDisplay: Trying (640x480) 32 bpp 24 Z\n"));
  EXPECT_TRUE(logged("zStartDisplay: Modulate2X IS supported on this card\n"));
  EXPECT_TRUE(logged("zStartDisplay: Device supports Vertex Shaders v1.1"));
  int32_t w, h, c, z;
  zdGetDisplayMode(&w, &h, &c, &z);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(c, 32);
  EXPECT_EQ(z, 24);
  // Each output pointer may be null, for callers that want only some of the values.
  zdGetDisplayMode(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(zdDisplayState.stencilBits, 8);
  EXPECT_EQ(zdDisplayState.deviceCreated, 1);
  EXPECT_NE(zdSharedVertexBuffer, nullptr);
  // Colour tables with the doubled blend: 128 is full intensity at the stage.
  EXPECT_EQ(zdColourTableRed[128], 0x00800000u);
  EXPECT_FLOAT_EQ(zdByteToUnitTable[255], 1.0f);
  EXPECT_EQ(zdGetTargetFrameRate(), 60);

  log().clear();
  // Opening twice is refused with 0 and a log line; the caller has to close first.
  EXPECT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 0);
  EXPECT_TRUE(logged("zbOpenDisplay: Display is already open\n"));

  zdCloseDisplay();
  EXPECT_EQ(zdDisplayState.device, nullptr);
  log().clear();
  // A second close is harmless to call and only logs, which is checked after clearing the messages
  // of the first.
  zdCloseDisplay();
  EXPECT_TRUE(logged("zdCloseDisplay: Display is not open\n"));
}

TEST_F(DisplayTest, WindowedAndAntialiasedOpens) {
  // Windowed: the desktop's format decides the colour depth; no multisampling
  // clears the antialias flag and the swap effect is a copy.
  ASSERT_EQ(zdOpenDisplay(640, 480, 16, 24, ZDISPLAYFLAG_WINDOWED | ZDISPLAYFLAG_ANTIALIAS | 0x01), 1)
      << log();
  EXPECT_TRUE(logged("zStartDisplay: Windowed screen mode is ("));
  EXPECT_EQ(zdDisplayState.colourBits, 32);
  EXPECT_EQ(zdDisplayState.openFlags & ZDISPLAYFLAG_ANTIALIAS, 0u);
  EXPECT_EQ(zdDisplayState.presentParameters.swapEffect, SWAPEFFECT_COPY);
  zdCloseDisplay();
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 16, 0x41), 1);
  EXPECT_EQ(zdDisplayState.presentParameters.swapEffect, SWAPEFFECT_FLIP);
  EXPECT_EQ(zdDisplayState.zBits, 16);  // 16 or less: D16 without stencil
  EXPECT_EQ(zdDisplayState.stencilBits, 0);
}

TEST_F(DisplayTest, ColourTablesWithoutTheDoubledBlendDoubleAndSaturate) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01 | ZDISPLAYFLAG_NOMODULATE2X), 1);
  EXPECT_TRUE(logged("zStartDisplay: Modulate2X NOT supported on this card\n"));
  // Without the doubled blend the tables do the doubling, as the smaller of 2 * j and 255: 100
  // gives 200, 127 gives 254, and 128 would give 256 and is held at 255. Each table has its value
  // already shifted to its channel, so four entries can be joined with OR.
  const struct {
    int j;
    uint32_t value;
  } cases[] = {{0, 0}, {1, 2}, {100, 200}, {127, 254}, {128, 255}, {255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(zdColourTableRed[c.j], c.value << 16) << c.j;
    EXPECT_EQ(zdColourTableGreen[c.j], c.value << 8) << c.j;
    EXPECT_EQ(zdColourTableBlue[c.j], c.value) << c.j;
    EXPECT_EQ(zdColourTableAlpha[c.j], c.value << 24) << c.j;
  }
  EXPECT_EQ(zTextureStageStateRoutine(0, TSS_COLOROP, TOP_MODULATE), ERR_INVALIDCALL);
  EXPECT_EQ(zdTextureSetRoutine, zBindTextureModulateOrDiffuse);
}

TEST_F(DisplayTest, TickerCallsTheCallbackUntilTheDisplayCloses) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  // The callback is a plain function pointer, so its lambda can capture nothing and the counter
  // has to be static. It is atomic because the ticks arrive while this thread sleeps and reads it.
  static std::atomic<int> ticks{0};
  static int step = 1;
  ticks = 0;
  EXPECT_EQ(zdSetDisplayThreadCallback([](void* arg) { ticks += *static_cast<int*>(arg); }, &step), 1);
  // Waits at most 6000 * 10 ms, a minute, for a slow machine, but leaves as soon as two ticks have
  // come.
  for (int i = 0; i < 6000 && ticks < 2; ++i) zkSleep(10);
  EXPECT_GE(ticks.load(), 2);
  zdCloseDisplay();
  // Read after the close has returned. For the count to hold through the next 40 ms, the close
  // must already have ended the ticking.
  const int after = ticks;
  zkSleep(40);
  EXPECT_EQ(ticks.load(), after);
  zdSetDisplayThreadCallback(nullptr, nullptr);
}

TEST_F(DisplayTest, StepDownSearchTriesDepthsThenSizesInOrder) {
  zdSetFactoryCreator(makeScripted);
  // The creator must be in place before the open, which is when the factory is made.
  ScriptedFactory::modes = {{1024, 768, 60, FMT_R5G6B5}};
  // With one 16 bit mode and only D16, the search first lowers the depths at the requested size,
  // 32, 24, 16, and then keeps 16 and walks down the sizes to 1024 x 768.
  ScriptedFactory::depthFormats = {FMT_D16};
  ASSERT_EQ(zdOpenDisplay(1600, 1200, 32, 32, 0x01), 1);
  const char* tries[] = {
      "Failed to start display @ (1600 x 1200), 32 bpp, 32 Z",
      "Failed to start display @ (1600 x 1200), 24 bpp, 24 Z",
      "Failed to start display @ (1600 x 1200), 16 bpp, 16 Z",
      "Failed to start display @ (1280 x 1024), 16 bpp, 16 Z",
      "Failed to start display @ (1152 x 864), 16 bpp, 16 Z",
      "Display established at (1024 x 768) in 16 bpp with a 16 bit Z buffer and no stencil buffer",
  };
  size_t at = 0;
  for (const char* t : tries) {
    // Each search starts where the last message was found, so the messages must appear in this
    // order and not merely be present.
    const size_t found = log().find(t, at);
    ASSERT_NE(found, std::string::npos) << t << "\n" << log();
    at = found;
  }
  EXPECT_EQ(zdColourTableRed[128], 0x00800000u);
}

TEST_F(DisplayTest, ARequestThatIsNoModeIsSearchedFromSaneModesInFewTries) {
  zdSetFactoryCreator(makeScripted);
  // The one mode on offer is where each of the bad requests below has to end up.
  ScriptedFactory::modes = {{640, 480, 60, FMT_R5G6B5}};
  ScriptedFactory::depthFormats = {FMT_D16};
  struct Case {
    int32_t width, height, colour, z;
  } cases[] = {
      {1094795585, 1094795585, 1094795585, 1094795585},  // a settings file of garbage
      {0, 0, 0, 0},                                      // a zero-filled one
      {-640, 480, -32, 7},
      {640, 480, 20, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.colour << "/" << c.z);
    log().clear();
    ASSERT_EQ(zdOpenDisplay(c.width, c.height, c.colour, c.z, 0x01), 1) << log();
    size_t tries = 0;
    // Restarting one character past each hit makes the loop count every failed try once and end at
    // npos.
    for (size_t at = log().find("Failed to start display"); at != std::string::npos;
         at = log().find("Failed to start display", at + 1))
      ++tries;
    // The bound shows that the search begins from a sane mode instead of counting down from a huge
    // or negative size.
    EXPECT_LE(tries, 15u) << log();
    EXPECT_TRUE(logged("Display established at (640 x 480) in 16 bpp")) << log();
    zdCloseDisplay();
  }
}

TEST_F(DisplayTest, AQuitRequestEndsTheSearch) {
  zdSetFactoryCreator(makeScripted);
  ScriptedFactory::modes = {{640, 480, 60, FMT_R5G6B5}};
  // Set before the open. The first try fails because 1600 x 1200 is not on the list, and the
  // search must then stop before it lowers the depth to 24.
  zExternalQuitRequested = 1;
  log().clear();
  EXPECT_EQ(zdOpenDisplay(1600, 1200, 32, 32, 0x01), 0);
  // Cleared straight after the call, as a flag left set would end the searches of later tests too.
  zExternalQuitRequested = 0;
  EXPECT_TRUE(logged("zdOpenDisplay: the program was asked to quit")) << log();
  EXPECT_EQ(log().find("24 bpp"), std::string::npos) << "no second try";
}

TEST_F(DisplayTest, KeepFlagsStopTheSearch) {
  zdSetFactoryCreator(makeScripted);
  ScriptedFactory::modes = {{640, 480, 60, FMT_R5G6B5}};
  // Capturing covers only the first open and ends where the text is fetched below.
  testing::internal::CaptureStderr();
  // 800 x 600 is not on offer, so with the size fixed each depth fails. The 640 x 480 mode would
  // have worked but must not be tried.
  EXPECT_EQ(zdOpenDisplay(800, 600, 32, 24, 0x01 | ZDISPLAYFLAG_KEEPSIZE), 0);
  // The player is told, not only the log.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("The display could not be opened in any mode"),
            std::string::npos);
  EXPECT_TRUE(logged("Could not open display in any resolution or depth combination"));
  EXPECT_TRUE(logged("zdOpenDisplay: *** FATAL ERROR  Could not open display ***\n"));
  EXPECT_EQ(log().find("(640 x 480)"), std::string::npos);
  // The first search tried 24 bpp at its own size, so its messages must go before the check for
  // that text below.
  log().clear();
  // This time the size is right and the depths are fixed: only a 16 bit mode exists, and the
  // search may not step down to it.
  EXPECT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01 | ZDISPLAYFLAG_KEEPDEPTHS), 0);
  EXPECT_EQ(log().find("24 bpp"), std::string::npos);
}

TEST_F(DisplayTest, RequiredAdapterThatMatchesNothingIsDroppedForTheSecondPass) {
  zdSetFactoryCreator(makeScripted);
  ScriptedFactory::modes = {{640, 480, 60, FMT_X8R8G8B8}};
  ScriptedFactory::adapters = 2;
  // The first byte, 0x55, differs from both scripted adapters, 0xA0 and 0xA1, so the first pass
  // rejects them all. The array is static because the global keeps a pointer to it, which may
  // still be set when TearDown runs.
  static const uint8_t kNoSuchAdapter[16] = {0x55};
  zdRequiredAdapterId = kNoSuchAdapter;
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  EXPECT_TRUE(logged("zStartDisplay: Rejecting display device due to clients GUID requirements\n"));
  EXPECT_TRUE(logged("Could not open display in any resolution or depth combination"));
  // The second pass runs without the requirement and gets the mode first asked for, with no step
  // down.
  EXPECT_TRUE(logged("Display established at (640 x 480) in 32 bpp"));
  // The chosen adapter (the first) is now the required one.
  ASSERT_NE(zdRequiredAdapterId, nullptr);
  EXPECT_EQ(zdRequiredAdapterId[0], 0xA0);
}

TEST_F(DisplayTest, PresentClearsByRenderStateNine) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  const uint32_t frames = zdGetFrameCounter();
  // Presenting returns the new frame count, one more than before.
  EXPECT_EQ(zdPresentFrame(10, 20, 30, 128, 0), frames + 1);
  // The clear colour 10, 20, 30 reads back as 0A, 14, 1E. The alpha byte is masked off and not
  // compared.
  EXPECT_EQ(backBufferPixel(5, 5) & 0xFFFFFF, 0x0A141Eu);
  // The mask is read when the frame is presented, so it is set before the call it should affect.
  zdSetRenderState(ZRENDERSTATE_CLEARMASK, 0, 0);
  zdPresentFrame(200, 200, 200, 128, 0);
  EXPECT_EQ(backBufferPixel(5, 5) & 0xFFFFFF, 0x0A141Eu);  // mask 0 clears nothing
  zdSetRenderState(ZRENDERSTATE_CLEARMASK, 0x10, 0);
  zdPresentFrame(200, 200, 200, 128, 0);
  EXPECT_EQ(backBufferPixel(5, 5) & 0xFFFFFF, 0x0A141Eu);  // depth only
  EXPECT_EQ(zdBeginScene(), 1);
  EXPECT_EQ(zdDisplayState.inScene, 1);
  zdEndScene();
  EXPECT_EQ(zdDisplayState.inScene, 0);
}

TEST_F(DisplayTest, StopAndStartRestoreTheSavedDeviceStates) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  // Both states are set on the device itself, past the engine's own state calls, so they can
  // return only if stopping saves the device's states and starting writes them back.
  zdDisplayState.device->setRenderState(RS_STENCILREF, 77);
  zdDisplayState.device->setTextureStageState(0, TSS_BORDERCOLOR, 0x123456);
  ASSERT_EQ(zStopDisplay(), 1);
  EXPECT_EQ(zdRestoreDeviceStates, 1);
  // Nothing is running any more, so a second stop returns 0.
  EXPECT_EQ(zStopDisplay(), 0);
  // Starting takes no arguments: it uses the mode kept from the earlier open.
  ASSERT_EQ(zStartDisplay(), 1);
  uint32_t v = 0;
  zdDisplayState.device->getRenderState(RS_STENCILREF, &v);
  EXPECT_EQ(v, 77u);
  zdDisplayState.device->getTextureStageState(0, TSS_BORDERCOLOR, &v);
  EXPECT_EQ(v, 0x123456u);
}

TEST_F(DisplayTest, SixteenBitTargetWithoutSixteenBitDepthBecomesThirtyTwo) {
  zdSetFactoryCreator(makeScripted);
  ScriptedFactory::modes = {{640, 480, 60, FMT_X8R8G8B8}};
  // With D16 missing, a 16 bit colour and depth request cannot be met as asked, and both are
  // raised to 32.
  ScriptedFactory::depthFormats = {FMT_D24S8, FMT_D32};
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  ZRenderTarget* t = zdCreateRenderTarget(128, 128, 16, 16, ZRENDERTARGET_OWNFORMAT);
  ASSERT_NE(t, nullptr) << log();
  int32_t c = 0, z = 0;
  zdGetRenderTargetInfo(t, nullptr, nullptr, &c, &z);
  EXPECT_EQ(c, 32);
  EXPECT_EQ(z, 32);
  // D24S8 comes first in the list, yet the 32 bit depth format is chosen.
  EXPECT_EQ(t->depthFormat, FMT_D32);
}

TEST_F(DisplayTest, RenderTargetSizesAndSelection) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  // Each side is cut to the largest power of two that fits: 300 becomes 256 and 200 becomes 128.
  ZRenderTarget* t = zdCreateRenderTarget(300, 200, 32, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(logged("rounding down to (256x128)"));
  int32_t w, h, c, z;
  zdGetRenderTargetInfo(t, &w, &h, &c, &z);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  // The first target's rounding message must go, or the check below would find it although 256 x
  // 256 needs no rounding.
  log().clear();
  ZRenderTarget* u = zdCreateRenderTarget(256, 256, 16, 16, ZRENDERTARGET_OWNFORMAT);
  ASSERT_NE(u, nullptr);
  EXPECT_FALSE(logged("rounding"));
  // The two alpha flags contradict each other, so no format can satisfy the request and the result
  // is null.
  EXPECT_EQ(zdCreateRenderTarget(64, 64, 32, 0,
                                 ZRENDERTARGET_OWNFORMAT | ZRENDERTARGET_NOALPHA | ZRENDERTARGET_NEEDALPHA),
            nullptr);
  EXPECT_TRUE(logged("Could not find a compatible 32bit render/texture format"));

  ASSERT_EQ(zdSetRenderTarget(u, 255, 0, 0, 255, 1.0f, 1), 1);
  EXPECT_EQ(zdSetRenderTarget(u, 0, 0, 0, 0, 0.5f, 2), 1);  // depth only
  EXPECT_EQ(zdDisplayState.currentRenderTarget, u);
  // Selecting a target sets the viewport to its size. It returns to 640 once the back buffer is
  // selected again.
  EXPECT_FLOAT_EQ(zdViewState.viewportWidth, 256.0f);
  EXPECT_EQ(zdSetRenderTargetAsTexture(nullptr, 0), 0);
  // Deleting the current target selects the back buffer first.
  zdDeleteRenderTarget(u);
  EXPECT_EQ(zdDisplayState.currentRenderTarget, &zdBackBufferTarget);
  EXPECT_FLOAT_EQ(zdViewState.viewportWidth, 640.0f);
  EXPECT_EQ(zdLockRenderTarget(t), 0);
  EXPECT_TRUE(logged("STUB: zdLockRenderTarget\n"));
}

// A 4x4 texture of four coloured quadrants, opaque.
assetkit::TexrWriter quadrantWriter() {
  assetkit::TexrWriter w(4, 4, assetkit::kTexr8888ARGB, 1);
  std::vector<uint32_t> texels(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texels[y * 4 + x] = y < 2 ? (x < 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
  // A non-fatal check, since the fatal kind returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(w.AddFrame(1, texels));
  return w;
}

assetkit::Bytes quadrantTexture() { return quadrantWriter().Build(); }

// Draws into the current back buffer without presenting, so a caller can read the pixels right
// after. It needs an open display and leaves the filter, depth test, projection and texture as set
// here.
void drawQuad(ZTexture* texture) {
  // In this projection the origin is the screen centre, so at 640 x 480 the quad covers x 220 to
  // 420 and y 140 to 340 counted from the top left.
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 1, 0);  // point sampling
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdSetTexture(0, texture);
  // 128 is full intensity when the texture stage doubles, so white is entry 128 of each table and
  // leaves the texels their own colour.
  const uint32_t white = zdColourTableAlpha[128] | zdColourTableRed[128] |
                         zdColourTableGreen[128] | zdColourTableBlue[128];
  // A 200x200 quad around the screen centre, in strip order, y up.
  const ZVertex quad[4] = {
      {-100, 100, 0.5f, 0, 0, -1, white, 0, 0},
      {100, 100, 0.5f, 0, 0, -1, white, 1, 0},
      {-100, -100, 0.5f, 0, 0, -1, white, 0, 1},
      {100, -100, 0.5f, 0, 0, -1, white, 1, 1},
  };
  zdBeginScene();
  zdDrawPrimitiveLit(ZPRIM_QUADS, quad, 4);
  zdEndScene();
}

TEST_F(DisplayTest, TexturedQuadFromAPackageIsSavedAsAScreenshot) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  assetkit::PackageWriter pw(7);
  ASSERT_TRUE(assetkit::AddTexture(pw, "textures\\quadrants.tex", quadrantWriter()));
  assetkit::Bytes image = pw.Build();
  // The package is built in memory and copied to a block from the engine's own heap, so no package
  // file is needed.
  void* block = zkHeapAlloc(unsigned(image.size()), "test", __LINE__, 0x2001);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, image.data(), image.size());
  ZPackage* package = zFixupPackage("test", 0, block, uint32_t(image.size()));
  ASSERT_NE(package, nullptr);
  auto* texture = reinterpret_cast<ZTexture*>(
      zLoadResource(package, "textures\\quadrants.tex", ZRESOURCETYPE_TEXR, 0xDEFA));
  ASSERT_NE(texture, nullptr) << log();
  EXPECT_NE(texture->keptImage, nullptr);  // a resident package keeps its image

  // Clears the back buffer to black first; the pixel checked outside the quad depends on it.
  zdPresentFrame(0, 0, 0, 128, 0);
  drawQuad(texture);

  // The folder name is a writable array because mkdtemp replaces the trailing X characters in
  // place.
  char folder[] = "/tmp/zdisplay_shotXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char saved[sizeof zProgramFolder];
  std::memcpy(saved, zProgramFolder, sizeof saved);
  // The slash belongs to the folder's text, as the file name is joined directly after it. The old
  // value is kept in saved because this global serves the whole process.
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s/", folder);
  EXPECT_EQ(zdSaveScreenAsBMP("shot.bmp", 1), 0);
  ASSERT_EQ(zdSaveScreenAsBMP("shot.bmp", 0), 1) << log();
  std::memcpy(zProgramFolder, saved, sizeof saved);

  const std::string path = std::string(folder) + "/shot.bmp";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep the line from being read as a function
  // declaration.
  const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bytes are already in memory, so the file goes before the checks that could end the test.
  // The folder follows, since only an empty one can be removed.
  std::remove(path.c_str());
  std::remove(folder);
  // 54 header bytes plus 640 * 480 * 3 = 921600 for the pixels. A row is 1920 bytes, already a
  // multiple of 4, so there is no padding.
  ASSERT_EQ(bmp.size(), 921654u);
  // Joins four bytes, lowest first. The top one is made unsigned before the shift, since a value
  // of 128 or more shifted by 24 would not fit an int.
  const auto u32 = [&](size_t o) { return uint32_t(bmp[o]) | bmp[o + 1] << 8 | bmp[o + 2] << 16 | uint32_t(bmp[o + 3]) << 24; };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(u32(2), 921654u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 640u);
  EXPECT_EQ(u32(22), 480u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(u32(30), 0u);
  // Pixel (x, y) from the top: rows are stored bottom-up, blue-green-red.
  const auto pixel = [&](int x, int y) {
    // The top row is stored last: pixel (0, 0) is at 54 + 479 * 1920 = 919734.
    const size_t o = 54 + size_t(479 - y) * 640 * 3 + size_t(x) * 3;
    return uint32_t(bmp[o + 2]) << 16 | uint32_t(bmp[o + 1]) << 8 | bmp[o];
  };
  const auto near = [](uint32_t a, uint32_t b) {
    // Compares the three colour bytes one by one and allows each to be off by 2, which leaves room
    // for rounding in the doubled blend.
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 2) return false;
    return true;
  };
  // The quadrants are 100 pixels wide, and each of the four points checked is the centre of one,
  // well away from the edges.
  EXPECT_TRUE(near(pixel(270, 190), 0xFF0000)) << std::hex << pixel(270, 190);  // top left red
  EXPECT_TRUE(near(pixel(370, 190), 0x00FF00)) << std::hex << pixel(370, 190);  // top right green
  EXPECT_TRUE(near(pixel(270, 290), 0x0000FF)) << std::hex << pixel(270, 290);  // bottom left blue
  EXPECT_TRUE(near(pixel(370, 290), 0xFFFFFF)) << std::hex << pixel(370, 290);  // bottom right white
  EXPECT_EQ(pixel(100, 100), 0u);                                               // outside: cleared

  uint8_t* grab = zGrabScreen();
  ASSERT_NE(grab, nullptr);
  // The grab starts with the same row as the stored pixels, which is the bottom row of the screen.
  EXPECT_EQ(0, std::memcmp(grab, bmp.data() + 54, 640 * 3));
  // The grabbed memory belongs to the caller and is released with free.
  std::free(grab);
  zkClosePackage(package, 0);
}

// A screenshot lands where its name says: in the program folder, not in the
// folder the program runs in; a surface saved under a full path is written
// at that path; a name too long for the path buffer is refused.
TEST_F(DisplayTest, ScreenshotsAreWrittenWhereTheirPathsPoint) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  zdPresentFrame(0, 0, 0, 128, 0);
  char program[] = "/tmp/zdisplay_progXXXXXX";
  // A second folder tells the two cases apart: a full path must not end up under the program
  // folder.
  char other[] = "/tmp/zdisplay_otherXXXXXX";
  ASSERT_NE(mkdtemp(program), nullptr);
  ASSERT_NE(mkdtemp(other), nullptr);
  char saved[sizeof zProgramFolder];
  std::memcpy(saved, zProgramFolder, sizeof saved);
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s/", program);
  const std::string direct = std::string(other) + "/direct.bmp";
  // The three results are only stored here and checked after the program folder has been put back,
  // so no check can run while the global is changed.
  const int32_t surfaceSaved = zSaveSurfaceAsBMP(zdDisplayState.backBuffer, direct.c_str());
  const int32_t screenSaved = zdSaveScreenAsBMP("screen.bmp", 0);
  const int32_t tooLong = zdSaveScreenAsBMP(std::string(300, 'x').c_str(), 0);
  std::memcpy(zProgramFolder, saved, sizeof saved);

  // Opening at the end makes the position equal to the size. A file that cannot be opened gives
  // -1, which differs from an empty one.
  const auto size = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1L;
  };
  const long bytes = 921654;
  EXPECT_EQ(surfaceSaved, 1) << log();
  EXPECT_EQ(size(direct), bytes);
  EXPECT_EQ(screenSaved, 1) << log();
  EXPECT_EQ(size(std::string(program) + "/screen.bmp"), bytes);
  EXPECT_EQ(tooLong, 0);
  // The files go first because the folders must be empty to be removed.
  std::remove(direct.c_str());
  std::remove((std::string(program) + "/screen.bmp").c_str());
  std::remove(program);
  std::remove(other);
}

TEST_F(DisplayTest, LostDeviceIsRecoveredWithTheSameBuffersAndTextures) {
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  gResumes = 0;
  ZEventClient* client = zkAddEventCallback("_Resume", onResume, nullptr);
  ASSERT_NE(client, nullptr);

  ZVertexBuffer* vb = nullptr;
  ASSERT_EQ(zdVertexBufferCreate(&vb, 4, ZFVF_VERTEX, ZVERTEXBUFFER_READABLE, 0), 1);
  auto* v = static_cast<ZVertex*>(zdVertexBufferLock(vb, 0));
  ASSERT_NE(v, nullptr);
  // A mark in the last vertex, to be found again after the reset. 0.25 is exact in a float, so it
  // can be compared for equality.
  v[3].u = 0.25f;
  zdVertexBufferUnlock(vb);
  const assetkit::Bytes image = quadrantTexture();
  ZTexture* texture = zdLoadTexture(image.data(), image.size());
  ASSERT_NE(texture, nullptr);
  // A texture from a resident package has this pointer set by the loader; one loaded from plain
  // memory gets it here. It borrows the bytes of image, which must therefore outlive the texture.
  texture->keptImage = image.data();
  texture->keptImageSize = uint32_t(image.size());
  // Switched on only to see that the engine's render states survive the reset.
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  ZRenderTarget* rt = zdCreateRenderTarget(64, 64, 32, 0, 0);
  ASSERT_NE(rt, nullptr);

  zdDisplayState.device->loseDevice(3);
  // This one call notices the loss, waits, resets the device and resumes the resources, so the
  // messages of the whole recovery are in the log when it returns.
  zdPresentFrame(0, 0, 0, 128, 0);
  EXPECT_TRUE(logged("D3D device lost, waiting for ready state\n"));
  EXPECT_TRUE(logged("D3D device needs to be reset, suspending resources\n"));
  EXPECT_TRUE(logged("D3D device reset, resuming resources\n"));
  EXPECT_FALSE(logged("all is now lost")) << log();
  EXPECT_TRUE(logged("D3D device resumed\n"));
  EXPECT_EQ(gResumes, 1);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_FOG, nullptr), 1u);
  // The target object is the same one as before the loss, and must hold a device texture again.
  EXPECT_NE(rt->deviceTexture, nullptr);

  // The buffer is locked afresh, since the address from the first lock was good only until its
  // unlock.
  v = static_cast<ZVertex*>(zdVertexBufferLock(vb, 2));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[3].u, 0.25f);
  zdVertexBufferUnlock(vb);
  ASSERT_NE(texture->currentTexture, nullptr);

  // Drawing goes on: the quad shows its texture again.
  zdPresentFrame(0, 0, 0, 128, 0);
  // Fog goes off again so that it cannot tint the colour checked below.
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  drawQuad(texture);
  // The centre of the red quadrant, the same point as in the screenshot test, read from the back
  // buffer before it is presented.
  const uint32_t p = backBufferPixel(270, 190) & 0xFFFFFF;
  EXPECT_GE(p >> 16, 0xFDu) << std::hex << p;
  EXPECT_LE(p & 0xFFFF, 0x0202u) << std::hex << p;

  // Deleted while image, whose bytes it points to, is still alive, and before TearDown closes the
  // display.
  zdDeleteTexture(texture);
  zdVertexBufferDestroy(vb);
  zkDeleteEventClient(client);
}

}  // namespace
