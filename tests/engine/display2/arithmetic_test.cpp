// Tables for the display's arithmetic: the depth bias, screen points taken
// into the world, copying a block between textures, and render targets made
// again after a suspension.
#include <cmath>
#include <cstring>

#include "display2_support.h"

namespace {

using d2test::DisplayFixture;

class DisplayArithmetic : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    zdSetViewport(0, 0, 640, 480);
    zdSetClipDistances(10.0f, 10000.0f);
    zdSetFieldOfView(1.2217305f, 0.0f);
    zdResetCamera();
    zdApplyCamera();
    zdSetDepthBias(0.0f);
  }
  void TearDown() override {
    zdSetDepthBias(0.0f);
    zdSetProjectionMode(1, 0);
    DisplayFixture::TearDown();
  }
  static float Depth(const ZVector& p) {
    ZVector out;
    zdProjectPoints(&out, &p, 1);
    return out.z;
  }
  static float InverseW(const ZVector& p) {
    ZVector out;
    zdProjectPoints(&out, &p, 1);
    return out.w;
  }
};

TEST_F(DisplayArithmetic, DepthBiasShiftsProjectedDepthByTheBiasOverW) {
  const ZVector points[] = {{0, 0, 20, 1}, {5, -3, 100, 1}, {-50, 20, 1000, 1}};
  const float biases[] = {0.01f, -0.02f, 0.0005f};
  for (int mode = 1; mode >= 0; --mode) {
    zdSetProjectionMode(mode, 1);
    for (const ZVector& p : points) {
      zdSetDepthBias(0.0f);
      const float plain = Depth(p), inverseW = InverseW(p);
      for (float bias : biases) {
        zdSetDepthBias(bias);
        // The bias is absolute: setting it again changes nothing. (Depths near 1
        // keep few bits for the difference.)
        zdSetDepthBias(bias);
        EXPECT_NEAR(Depth(p) - plain, bias * inverseW, 3e-5f) << "mode " << mode << " z " << p.z << " bias " << bias;
      }
      zdSetDepthBias(0.0f);
      EXPECT_NEAR(Depth(p), plain, 3e-5f);
    }
  }
}

// Nested drawing sets a bias, a stronger one, then puts each back: both
// projections come back bit for bit, so 2D drawing at depth 0 stays on screen.
TEST_F(DisplayArithmetic, BiasesPutBackRestoreBothProjectionsExactly) {
  zInitScreenProjection();
  zdSetDepthBias(0.0f);
  const ZMatrix perspective = zdViewState.perspective, flat = zdViewState.projection2D;
  for (float outer : {-0.01f, 0.003f, -1.0f}) {
    zdSetDepthBias(outer);
    for (float inner : {-5.1f, 0.7f, -0.3333f}) {
      zdSetDepthBias(inner);
      zdSetDepthBias(outer);
    }
    zdSetDepthBias(0.0f);
    EXPECT_EQ(std::memcmp(&perspective, &zdViewState.perspective, sizeof perspective), 0) << outer;
    EXPECT_EQ(std::memcmp(&flat, &zdViewState.projection2D, sizeof flat), 0) << outer;
    EXPECT_EQ(zdViewState.projection2D.m[3][2], 0.0f) << outer;
  }
}

TEST_F(DisplayArithmetic, ScreenPointsAlongTheRayIntoTheWorld) {
  const float tanH = std::tan(1.2217305f * 0.5f), tanV = std::tan(zdViewState.fovV * 0.5f);
  struct Case {
    float sx, sy, distance;
    int mode;
  };
  const Case cases[] = {
      {0, 0, 90, 1},    {160, 0, 90, 1},  {-320, 120, 40, 1}, {0, 0, 90, 2},
      {160, 0, 90, 2},  {320, -240, 5, 2}, {0, 0, 90, 0},     {160, 120, 50, 0},
  };
  for (const Case& c : cases) {
    // The near-plane point under the screen point, 10 ahead of the camera.
    const ZVector near{c.sx / 320.0f * tanH * 10.0f, c.sy / 240.0f * tanV * 10.0f, 10.0f, 1};
    ZVector expected;
    if (c.mode == 1) {
      const float s = (c.distance + 10.0f) / 10.0f;  // scaled from the near plane
      expected = {near.x * s, near.y * s, near.z * s, 1};
    } else if (c.mode == 2) {
      const float len = std::sqrt(near.x * near.x + near.y * near.y + near.z * near.z);
      const float s = (c.distance + 10.0f) / len;  // that far from the camera
      expected = {near.x * s, near.y * s, near.z * s, 1};
    } else {
      expected = {near.x, near.y, near.z + c.distance, 1};  // straight ahead of the near point
    }
    ZVector p;
    zdScreenPointToWorld(c.sx, c.sy, c.distance, &p, c.mode);
    EXPECT_NEAR(p.x, expected.x, 1e-3f) << c.sx << "," << c.sy << " mode " << c.mode;
    EXPECT_NEAR(p.y, expected.y, 1e-3f) << c.sx << "," << c.sy << " mode " << c.mode;
    EXPECT_NEAR(p.z, expected.z, 1e-3f) << c.sx << "," << c.sy << " mode " << c.mode;
  }
  // A camera moved and turned a quarter about y: mode 0 goes along its view.
  const ZVector eye{100, 0, 0, 1}, target{200, 0, 0, 1};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  ZVector p;
  zdScreenPointToWorld(0, 0, 50, &p, 0);
  EXPECT_NEAR(p.x, 160.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
  zdScreenPointToWorld(0, 0, 50, &p, 2);
  EXPECT_NEAR(p.x, 160.0f, 1e-3f);
}

// A field of view of 0, or near and far clip distances that meet, leave a
// projection that no screen point can be taken back through: the point is
// then the eye (it was taken through an inverse of infinities, or one never
// made). Said once in the log.
TEST_F(DisplayArithmetic, UnprojectingThroughAProjectionWithoutAnInverseGivesTheEye) {
  const ZVector eye{30, -20, 5, 1}, target{30, -20, 100, 1};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  const float fovH = zdViewState.fovH, fovV = zdViewState.fovV;
  const float nearClip = zdViewState.nearClip, farClip = zdViewState.farClip;
  struct Case {
    const char* name;
    float fov, nearClip, farClip;
  };
  const Case cases[] = {
      {"field of view 0", 0.0f, nearClip, farClip},
      {"near and far clip equal", fovH, 50.0f, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zdSetFieldOfView(c.fov, c.fov == fovH ? fovV : 0.0f);
    zdSetClipDistances(c.nearClip, c.farClip);
    for (float sx : {0.0f, 40.0f}) {
      ZVector p{-1, -1, -1, -1};
      zdUnprojectPoint(sx, 10.0f, &p);
      EXPECT_EQ(p.x, eye.x);
      EXPECT_EQ(p.y, eye.y);
      EXPECT_EQ(p.z, eye.z);
      EXPECT_EQ(p.w, 1.0f);
    }
    zdSetFieldOfView(fovH, fovV);
    zdSetClipDistances(nearClip, farClip);
  }
  const std::string line = "zdUnprojectPoint projection: a placement that cannot be inverted";
  EXPECT_NE(log().find(line), std::string::npos) << log();
  EXPECT_EQ(log().find(line), log().rfind(line)) << "logged once";
  // Put back, the projection takes points back again.
  ZVector p;
  zdUnprojectPoint(0.0f, 0.0f, &p);
  EXPECT_NEAR(p.z, eye.z + nearClip, 1e-3f);
}

TEST_F(DisplayArithmetic, CopyTextureRegionTakesADestinationSizedBlock) {
  ZTexture* source = zdCreateTexture(64, 64, 1, 1, 0);
  ZTexture* dest = zdCreateTexture(16, 16, 1, 1, 0);
  ASSERT_TRUE(source && dest);
  int32_t w, h, pitch;
  auto* s = static_cast<uint8_t*>(zLockTexture(source, 0, &w, &h, &pitch, nullptr, nullptr));
  ASSERT_NE(s, nullptr);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
      std::memcpy(s + y * pitch + x * 4, &v, 4);
    }
  zUnlockTexture(source, 0, 1);
  struct Case {
    float fx, fy;
    int32_t x0, y0;  // the source texel copied to (0, 0); -1: nothing copied
  };
  // The block's start is found at two bytes a texel, so on these 32-bit
  // textures it lies at half the x fraction.
  const Case cases[] = {
      {0.0f, 0.0f, 0, 0},   {0.5f, 0.25f, 4, 4},  {1.0f, 0.0f, 8, 0},   {0.0f, 3.0f, 0, 48},
      {0.0f, 3.25f, -1, 0}, {-0.5f, 0.0f, -1, 0}, {7.0f, 0.0f, -1, 0},  {6.0f, 1.0f, 48, 16},
  };
  for (const Case& c : cases) {
    int32_t dw, dh, dp;
    auto* d = static_cast<uint8_t*>(zLockTexture(dest, 0, &dw, &dh, &dp, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    for (int32_t y = 0; y < dh; ++y) std::memset(d + y * dp, 0xAB, size_t(dw) * 4);
    zUnlockTexture(dest, 0, 1);
    zdCopyTextureRegion(source, dest, c.fx, c.fy);
    d = static_cast<uint8_t*>(zLockTexture(dest, 0, &dw, &dh, &dp, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    for (int32_t y = 0; y < dh; y += 5)
      for (int32_t x = 0; x < dw; x += 5) {
        uint32_t v;
        std::memcpy(&v, d + y * dp + x * 4, 4);
        const uint32_t want = c.x0 < 0 ? 0xABABABABu : 0xFF000000u | uint32_t(c.x0 + x) << 8 | uint32_t(c.y0 + y);
        EXPECT_EQ(v, want) << c.fx << "," << c.fy << " at " << x << "," << y;
      }
    zUnlockTexture(dest, 0, 0);
  }
  zdDeleteTexture(source);
  zdDeleteTexture(dest);
}

TEST_F(DisplayArithmetic, RenderTargetsAreMadeAgainAfterASuspension) {
  struct Case {
    int32_t width, height, colourBits, depthBits;
    uint32_t flags;
  };
  const Case cases[] = {{64, 64, 32, 0, 0}, {128, 32, 16, 16, ZRENDERTARGET_OWNFORMAT}, {256, 256, 32, 24, ZRENDERTARGET_OWNFORMAT}};
  ZRenderTarget* targets[3];
  gfx::Format formats[3];
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    targets[i] = zdCreateRenderTarget(c.width, c.height, c.colourBits, c.depthBits, c.flags);
    ASSERT_NE(targets[i], nullptr) << i;
    formats[i] = targets[i]->colourFormat;
  }
  zSuspendRenderTargets();
  for (ZRenderTarget* t : targets) {
    EXPECT_EQ(t->deviceTexture, nullptr);
    EXPECT_EQ(t->surface, nullptr);
    EXPECT_EQ(t->depthStencil, nullptr);
  }
  zResumeRenderTargets();
  gfx::Texture* made[3];
  for (int i = 0; i < 3; ++i) {
    ZRenderTarget* t = targets[i];
    ASSERT_NE(t->deviceTexture, nullptr) << i;
    EXPECT_NE(t->surface, nullptr) << i;
    EXPECT_EQ(t->depthStencil != nullptr, (cases[i].flags & ZRENDERTARGET_OWNFORMAT) && cases[i].depthBits) << i;
    EXPECT_EQ(t->colourFormat, formats[i]) << i;
    gfx::SurfaceDesc desc{};
    ASSERT_EQ(t->deviceTexture->getLevelDesc(0, &desc), gfx::OK);
    EXPECT_EQ(int32_t(desc.width), cases[i].width) << i;
    EXPECT_EQ(int32_t(desc.height), cases[i].height) << i;
    made[i] = t->deviceTexture;
  }
  // A second resume keeps what exists; the targets still select and draw.
  zResumeRenderTargets();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(targets[i]->deviceTexture, made[i]);
  EXPECT_EQ(zdSetRenderTarget(targets[2], 255, 0, 0, 255, 1.0f, 3), 1);
  EXPECT_EQ(zdSetRenderTarget(nullptr, 0, 0, 0, 0, 1.0f, 0), 1);
  for (ZRenderTarget* t : targets) zdDeleteRenderTarget(t);
}

}  // namespace
