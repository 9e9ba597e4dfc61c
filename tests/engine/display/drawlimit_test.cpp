// Holding a decal's draw to its texture's square, on the software device: a
// decal drawn over a whole floor with the limit leaves the very picture the
// unlimited draw leaves, and the limit is refused where the pixels beyond
// the square would change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display_test_support.h"
#include "engine/display/drawlimit.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "tests/support/engine_start.h"
#include "tools/assetkit/texr_writer.h"

using namespace gfx;

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class DrawLimitTest : public ::testing::Test, public dtest::LogCapture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("draw limit test"));
    ASSERT_EQ(zInitDisplayModule(), 1);
    ASSERT_EQ(zdOpenDisplay(kWidth, kHeight, 32, 24, 0x01), 1);
  }
  void TearDown() override {
    for (ZTexture* t : made) zdDeleteTexture(t);
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zShutdownDisplayModule();
    zShutdownEvents();
  }

  // A 16x16 texture: `inside` in the middle, `edge` on its outer ring.
  ZTexture* texture(uint32_t inside, uint32_t edge) {
    assetkit::TexrWriter w(16, 16, assetkit::kTexr8888ARGB, 1);
    std::vector<uint32_t> texels(256);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool ring = x == 0 || y == 0 || x == 15 || y == 15;
        // A little variety inside, so that filtering has something to mix.
        texels[size_t(y) * 16 + size_t(x)] = ring ? edge : inside ^ uint32_t((x * 7 + y * 13) & 0x1F);
      }
    EXPECT_TRUE(w.AddFrame(1, texels));
    const assetkit::Bytes image = w.Build();
    ZTexture* t = zdLoadTexture(image.data(), image.size());
    if (t != nullptr) made.push_back(t);
    return t;
  }

  // A backdrop of varied colours over the whole screen.
  static void backdrop() {
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
    zdSetTexture(0, nullptr);
    const ZVertex quad[4] = {
        {-320, 240, 0.5f, 0, 0, -1, 0xFF2040C0u, 0, 0},
        {320, 240, 0.5f, 0, 0, -1, 0xFFC08020u, 1, 0},
        {-320, -240, 0.5f, 0, 0, -1, 0xFF40C080u, 0, 1},
        {320, -240, 0.5f, 0, 0, -1, 0xFFE0E0E0u, 1, 1},
    };
    zdDrawPrimitiveLit(ZPRIM_QUADS, quad, 4);
  }

  // A "floor" of two triangles over most of the screen whose texture covers
  // only a square of `span` pixels round (cx, cy).
  static void floorVertices(float cx, float cy, float span, ZVertex out[6]) {
    const float x[4] = {-300, 300, 300, -300}, y[4] = {220, 220, -220, -220};
    ZVertex c[4];
    for (int i = 0; i < 4; ++i)
      c[i] = ZVertex{x[i], y[i], 0.4f, 0, 0, -1, 0xFFFFFFFFu, (x[i] - cx) / span + 0.5f, (cy - y[i]) / span + 0.5f};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) out[i] = c[order[i]];
  }

  // The backdrop, then the floor drawn with the texture in the blend mode,
  // held to the texture's square when `limit`; the screen as drawn, and
  // whether the limit was set.
  std::vector<uint32_t> draw(ZTexture* t, int32_t blendMode, bool limit, bool* limited, uint32_t wrap = 0,
                             uint32_t alphaTest = 4) {
    zdPresentFrame(0, 0, 0, 128, 0);
    zdSetProjectionMode(0, 0);
    zdSetWorldMatrixIdentity();
    zdBeginScene();
    backdrop();
    zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 2, 0);
    zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
    zdSetRenderState(ZRENDERSTATE_ALPHATEST, alphaTest, 1);  // 4: alpha 1 and above
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(blendMode), 0);
    zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, wrap, 0);
    zdSetTexture(0, t);
    ZVertex floor[6];
    floorVertices(37.0f, -21.0f, 90.0f, floor);
    *limited = false;
    if (limit) {
      float lo[3], hi[3];
      EXPECT_TRUE(zdTexturedFootprint(floor, 6, lo, hi));
      *limited = zdBeginDrawLimit(lo, hi, zdTextureEdge(t));
    }
    zdDrawPrimitive(ZPRIM_TRIANGLES, floor, 6, ZFVF_VERTEX);
    if (*limited) zdEndDrawLimit();
    zdEndScene();
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    int32_t w = 0, h = 0, bits = 0, format = 0, pitch = 0;
    auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &format, &pitch));
    EXPECT_NE(p, nullptr);
    if (p != nullptr && w == kWidth && h == kHeight)
      for (int32_t y = 0; y < h; ++y) std::memcpy(&pixels[size_t(y) * kWidth], p + ptrdiff_t(y) * pitch, kWidth * 4);
    zUnlockSurface(zdDisplayState.backBuffer);
    zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, 0, 0);
    return pixels;
  }

  // The bits of a back-buffer pixel that are part of the picture.
  static uint32_t pictureBits() {
    Surface* target = nullptr;
    SurfaceDesc desc{};
    if (zdDisplayState.device->getRenderTarget(&target) == OK && target != nullptr) {
      target->getDesc(&desc);
      target->release();
    }
    return desc.format == FMT_X8R8G8B8 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  }

  std::vector<ZTexture*> made;
};

TEST_F(DrawLimitTest, EdgeFlagsFollowTheOuterRing) {
  const struct {
    uint32_t inside, edge, flags;
  } cases[] = {
      {0xFFC0A080u, 0xFF000000u, ZDEDGE_BLACK},
      {0xFFC0A080u, 0x00102030u, ZDEDGE_CLEAR},
      {0xFFC0A080u, 0x00000000u, ZDEDGE_BLACK | ZDEDGE_CLEAR},
      {0xFFC0A080u, 0xFF010000u, 0},
  };
  for (const auto& c : cases) {
    ZTexture* t = texture(c.inside, c.edge);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zdTextureEdge(t), c.flags) << std::hex << c.edge;
  }
  EXPECT_EQ(zdTextureEdge(nullptr), 0u);
  // The answer is kept on the texture, and forgotten when its pixels are
  // written: a ring painted over later is read anew.
  ZTexture* t = texture(0xFFC0A080u, 0x00000000u);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zdTextureEdge(t), ZDEDGE_BLACK | ZDEDGE_CLEAR);
  int32_t w = 0, h = 0, pitch = 0;
  auto* bits = static_cast<uint8_t*>(zLockTexture(t, 0, &w, &h, &pitch, nullptr, nullptr));
  ASSERT_NE(bits, nullptr);
  const uint32_t opaque = 0xFF000000u;
  std::memcpy(bits, &opaque, 4);  // the top left corner
  zUnlockTexture(t, 0, 1);
  EXPECT_EQ(zdTextureEdge(t), ZDEDGE_BLACK);
}

TEST_F(DrawLimitTest, HeldDecalsLeaveThePictureTheWholeDrawLeaves) {
  const struct {
    const char* what;
    uint32_t inside, edge;
    int32_t blendMode;
  } cases[] = {
      {"darkening, black and clear edge", 0xFFC0A080u, 0x00000000u, 3},
      // The blend takes the target's alpha times one minus the edge's: the
      // back buffer here has none.
      {"darkening, black opaque edge", 0xFFC0A080u, 0xFF000000u, 3},
      {"blended, clear edge", 0xC0C02020u, 0x00FFFFFFu, 0},
  };
  for (const auto& c : cases) {
    ZTexture* t = texture(c.inside, c.edge);
    ASSERT_NE(t, nullptr);
    bool limited = false;
    const std::vector<uint32_t> whole = draw(t, c.blendMode, false, &limited);
    const std::vector<uint32_t> held = draw(t, c.blendMode, true, &limited);
    EXPECT_TRUE(limited) << c.what;
    // The decal did change the picture, and held it is the same.
    bool unlimited = false;
    const std::vector<uint32_t> without = draw(nullptr, c.blendMode, false, &unlimited);
    EXPECT_NE(whole, without) << c.what;
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += ((whole[i] ^ held[i]) & pictureBits()) != 0;
    EXPECT_EQ(differing, 0u) << c.what;
  }
}

TEST_F(DrawLimitTest, RefusedWhereThePixelsBeyondWouldChange) {
  bool limited = true;
  // An edge that darkens: the whole floor takes it.
  draw(texture(0xFFC0A080u, 0xFF101010u), 3, true, &limited);
  EXPECT_FALSE(limited);
  // A black edge, read wrapped: the texture repeats over the floor.
  draw(texture(0xFFC0A080u, 0x00000000u), 3, true, &limited, 3);
  EXPECT_FALSE(limited);
  // A clear edge with no alpha test: the blend alone would keep the target.
  draw(texture(0xC0C02020u, 0x00FFFFFFu), 0, true, &limited, 0, 1);
  EXPECT_FALSE(limited);
}

}  // namespace
