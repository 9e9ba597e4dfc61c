// The software device on a real X server whose screen is 1280x1024: every
// classic mode is offered, and a full-screen 640x480 device fills a
// desktop-sized window with its picture scaled up, aspect kept.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/gfx/gfx.h"
#include "platform/os/os.h"

using namespace gfx;

namespace {
intptr_t quietProc(OSWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

uint32_t pixelAt(SDL_Renderer* r, int x, int y) {
  SDL_Rect one{x, y, 1, 1};
  uint32_t p = 0;
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &p, 4);
  return p & 0xFFFFFFu;
}

TEST(GfxOnAScreen, FullScreenIsADesktopWindowWithThePictureScaledToFit) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run through with_xvfb.sh)";
  OSWindow* window = osCreateMainWindow("gfx window", 640, 480, quietProc);
  ASSERT_NE(window, nullptr);
  auto* sdl = static_cast<SDL_Window*>(osGetNativeWindow(window));
  ASSERT_NE(sdl, nullptr) << "no real window";

  Factory* factory = createFactory(SDK_VERSION);
  ASSERT_NE(factory, nullptr);
  DisplayMode desk{};
  ASSERT_EQ(factory->getAdapterDisplayMode(0, &desk), OK);
  EXPECT_EQ(desk.width, 1280u);
  EXPECT_EQ(desk.height, 1024u);
  // The classic sizes are there although the screen has only its own mode.
  bool has640 = false, hasDesktop = false;
  for (uint32_t i = 0, n = factory->getAdapterModeCount(0); i < n; ++i) {
    DisplayMode m{};
    ASSERT_EQ(factory->enumAdapterModes(0, i, &m), OK);
    if (m.format != FMT_X8R8G8B8) continue;
    has640 |= m.width == 640 && m.height == 480;
    hasDesktop |= m.width == desk.width && m.height == desk.height;
  }
  EXPECT_TRUE(has640);
  EXPECT_TRUE(hasDesktop);

  PresentParameters pp;
  pp.backBufferWidth = 640;
  pp.backBufferHeight = 480;
  pp.backBufferFormat = FMT_X8R8G8B8;
  pp.windowed = false;
  pp.swapEffect = SWAPEFFECT_FLIP;
  pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
  Device* device = nullptr;
  ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, window, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), OK);
  for (int i = 0; i < 5; ++i) {
    SDL_PumpEvents();
    ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), OK);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
    SDL_Delay(20);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  SDL_Renderer* r = SDL_GetRenderer(sdl);
  ASSERT_NE(r, nullptr);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  ASSERT_EQ(ow, 1280);
  ASSERT_EQ(oh, 1024);
  // 640x480 doubled is 1280x960: black bars of 32 rows above and below, the
  // picture across the whole width.
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {{640, 10, 0}, {640, 31, 0}, {640, 33, 0xFF0000}, {2, 512, 0xFF0000},
                {1277, 512, 0xFF0000}, {640, 990, 0xFF0000}, {640, 993, 0}, {640, 1020, 0}};
  for (const Probe& p : probes) EXPECT_EQ(pixelAt(r, p.x, p.y), p.colour) << p.x << "," << p.y;

  device->release();
  factory->release();
  osDestroyWindow(window);
}
}  // namespace
