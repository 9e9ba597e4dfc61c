// Projection cameras: placement, the lens and its matrix, applying and
// removing on texture stages, render-texture targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects_test_support.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zmaths.h"

namespace {

using etest::LinkTest;

// A projector with nothing bound, to check the common parts.
class PlainProjector : public CZTextureProjectionCamera {
 public:
  explicit PlainProjector(int mode, uint32_t flags = 0) : CZTextureProjectionCamera(mode, nullptr, flags) {}
};

ZVector Times(const ZVector& v, const ZMatrix& m) {
  ZVector out;
  zMatrixTransformVector4(&out, &m, &v);
  return out;
}

TEST_F(LinkTest, LookAtTurnsTheProjectorTowardsItsTarget) {
  const ZVector eyes[] = {{0, 0, -100, 1}, {30, 40, -50, 1}, {-70, 10, 20, 1}, {0, 80, 0, 1}, {5, -60, 0, 1}};
  for (const ZVector& eye : eyes) {
    SCOPED_TRACE(eye.x + eye.y);
    PlainProjector camera(0);
    camera.SetTarget(1, 2, 3);
    camera.SetEye(eye.x, eye.y, eye.z);
    ZVector forward{1 - eye.x, 2 - eye.y, 3 - eye.z, 0};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    const ZVector inView = Times(forward, camera.ViewRotation());
    EXPECT_NEAR(inView.x, 0.0f, 1e-3f * length);
    EXPECT_NEAR(inView.y, 0.0f, 1e-3f * length);
    EXPECT_NEAR(inView.z, length, 1e-3f * length);
    // The camera rotation is the view rotation's transpose.
    EXPECT_FLOAT_EQ(camera.CameraRotation().m[0][2], camera.ViewRotation().m[2][0]);
  }
  // Straight above: pitch +90 degrees.
  PlainProjector above(0);
  above.SetTarget(0, 0, 0);
  above.SetEye(0, 50, 0);
  ZMatrix expected;
  zMatrixRotationYX(&expected, -1.5707964f, 3.1415927f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(above.ViewRotation().m[r][c], expected.m[r][c], 1e-6f);
}

TEST_F(LinkTest, RotationModePlacesTheEyeBehindTheTarget) {
  PlainProjector camera(1);
  EXPECT_FLOAT_EQ(camera.Eye().z, -100.0f);  // identity, distance 100
  camera.SetTarget(10, 0, 0);
  camera.SetAngles(0, 1.5707964f, 0, 50);
  // Turned a quarter about y: the eye lies 50 along one side of the target, level with it.
  EXPECT_NEAR(std::fabs(camera.Eye().x - 10.0f), 50.0f, 1e-3f);
  EXPECT_NEAR(camera.Eye().z, 0.0f, 1e-3f);
  camera.SetAngles(0, 0, 0, 0);  // distance 0 keeps 50
  EXPECT_NEAR(camera.Eye().z, -50.0f, 1e-4f);

  float yaw = 0, pitch = 0, roll = 0;
  camera.SetAngleSources(&pitch, &yaw, &roll, 20);
  EXPECT_NE(camera.Flags() & ZPROJCAM_FOLLOWANGLES, 0u);
  yaw = 3.1415927f;
  camera.Update();
  EXPECT_NEAR(camera.Eye().z, 20.0f, 1e-3f);  // turned half round: behind is now +z

  ZVector followed{1, 2, 3, 1};
  camera.SetTargetVector(&followed, 1);
  followed.x = 7;
  camera.Update();
  EXPECT_FLOAT_EQ(camera.Target().x, 7.0f);
}

TEST_F(LinkTest, LensAndTextureScaleBuildTheProjectionMatrix) {
  PlainProjector camera(0);
  const ZMatrix& p = camera.TextureProjection();
  EXPECT_FLOAT_EQ(p.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(p.m[1][1], -0.5f);
  EXPECT_FLOAT_EQ(p.m[2][2], 5000.0f / 4995.0f);
  EXPECT_FLOAT_EQ(p.m[2][0], 0.5f);
  EXPECT_FLOAT_EQ(p.m[2][1], 0.5f);
  EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);

  camera.SetLens(0, 0, 0, 2000);  // only the far distance changes
  EXPECT_FLOAT_EQ(camera.NearDistance(), 5.0f);
  EXPECT_FLOAT_EQ(p.m[2][2], 2000.0f / 1995.0f);
  EXPECT_FLOAT_EQ(p.m[0][0], 0.5f);

  camera.SetLens(1.0f, 0, 0, 0);
  EXPECT_FLOAT_EQ(p.m[0][0], 0.5f / std::tan(0.5f));

  camera.SetTextureScale(4, 2);
  EXPECT_NE(camera.Flags() & ZPROJCAM_TILED, 0u);
  EXPECT_FLOAT_EQ(camera.TextureScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(p.m[2][1], 1.0f);
  camera.SetTextureScale(1, 1);
  EXPECT_EQ(camera.Flags() & ZPROJCAM_TILED, 0u);
  EXPECT_FLOAT_EQ(camera.TextureScaleX(), 0.5f);

  camera.SetLens(0, 0, 100, 100);  // a lens without depth must not divide by zero
  EXPECT_TRUE(std::isfinite(p.m[2][2]));
}

TEST_F(LinkTest, AppliedStageProjectsWorldPointsIntoTheTexture) {
  zdResetCamera();
  zdApplyCamera();  // the display camera at the origin, unturned
  PlainProjector camera(0);  // eye (0, 0, -100) looking at the origin
  ASSERT_EQ(camera.ApplyProjection(1), 1);
  const std::vector<float>& m16 = link.transforms[gfx::TS_TEXTURE0 + 1];
  ASSERT_EQ(m16.size(), 16u);
  ZMatrix m;
  std::memcpy(&m, m16.data(), sizeof m);
  // The stage divides by the third coordinate.
  auto uv = [&](float x, float y, float z) {
    const ZVector t = Times(ZVector{x, y, z, 1}, m);
    return std::pair{t.x / t.z, t.y / t.z};
  };
  EXPECT_NEAR(uv(0, 0, 0).first, 0.5f, 0.002f);
  EXPECT_NEAR(uv(0, 0, 0).second, 0.5f, 0.002f);
  EXPECT_NEAR(uv(100, 0, 0).first, 1.0f, 0.002f);   // the right edge of a 90-degree lens
  EXPECT_NEAR(uv(0, 50, 0).second, 0.25f, 0.002f);  // v points down
  EXPECT_EQ(link.Stage(1, gfx::TSS_TEXCOORDINDEX) & gfx::TSS_TCI_CAMERASPACEPOSITION,
            uint32_t(gfx::TSS_TCI_CAMERASPACEPOSITION));
  camera.RemoveProjection(1);
  EXPECT_EQ(link.Stage(1, gfx::TSS_TEXTURETRANSFORMFLAGS), uint32_t(gfx::TTFF_DISABLE));
}

TEST_F(LinkTest, ApplyAndRemoveLeaveTheEngineStatesAsTheyWere) {
  auto snapshot = [] {
    std::vector<uint32_t> s;
    for (int i = 0; i < ZRENDERSTATE_COUNT; ++i) {
      if (i == ZRENDERSTATE_STAGEENABLE) continue;  // records the last stage it was set for
      s.push_back(zdRenderState.states[i].value);
      s.push_back(uint32_t(zdRenderState.depths[i]));
      s.push_back(uint32_t(zdRenderState.lockCounts[i]));
    }
    return s;
  };
  CZRenderTextureCamera rtt(0, 64, 64, 0, 32);  // no device: no target, the stage work all the same
  CZRenderTextureCamera multiply(0, 64, 64, ZPROJCAM_MULTIPLY, 0);
  CZTargetProjectionCamera target(0, nullptr, 0);
  PlainProjector texture(1, ZPROJCAM_STENCIL);
  const std::vector<uint32_t> before = snapshot();
  for (int stage : {0, 1, 3}) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(rtt.ApplyProjection(stage), 1);
    EXPECT_EQ(zdRenderState.lockCounts[ZRENDERSTATE_ALPHABLEND], 1);
    EXPECT_EQ(multiply.ApplyProjectionAs(stage, 1, nullptr), 2);
    EXPECT_EQ(target.ApplyProjection(stage), 3);
    EXPECT_EQ(texture.ApplyProjection(stage), 4);
    EXPECT_EQ(zeProjectionCount, 4);
    EXPECT_EQ(link.rs[gfx::RS_STENCILENABLE], 1u);
    EXPECT_EQ(link.rs[gfx::RS_STENCILFUNC], uint32_t(gfx::CMP_EQUAL));
    texture.RemoveProjection(stage);
    EXPECT_EQ(link.rs[gfx::RS_STENCILENABLE], 0u);
    target.RemoveProjection(stage);
    multiply.RemoveProjection(stage);
    rtt.RemoveProjection(stage);
    EXPECT_EQ(zeProjectionCount, 0);
    EXPECT_EQ(zeStageProjectionCount[stage], 0);
    EXPECT_EQ(link.Stage(stage, gfx::TSS_ADDRESSU), uint32_t(gfx::TADDRESS_WRAP));
    EXPECT_EQ(snapshot(), before);
  }
  // Multiplying projection on stage 0 blends source by destination colour.
  multiply.ApplyProjection(0);
  EXPECT_EQ(link.rs[gfx::RS_SRCBLEND], uint32_t(gfx::BLEND_DESTCOLOR));
  EXPECT_EQ(link.rs[gfx::RS_DESTBLEND], uint32_t(gfx::BLEND_ZERO));
  multiply.RemoveProjection(0);
  // Stages outside 0-7 and removes without an apply are refused without harm.
  EXPECT_EQ(rtt.ApplyProjection(8), 0);
  rtt.RemoveProjection(-1);
  target.RemoveProjection(2);
  EXPECT_EQ(zeProjectionCount, 0);
  EXPECT_EQ(zeStageProjectionCount[2], 0);
}

TEST_F(LinkTest, FrustumIsDrawnAsThirteenLines) {
  PlainProjector camera(0);
  link.draws.clear();
  camera.DrawFrustum();
  ASSERT_EQ(link.draws.size(), 1u);
  EXPECT_EQ(link.draws[0].type, uint32_t(gfx::PT_LINELIST));
  EXPECT_EQ(link.draws[0].primitives, 13u);
  const float far = 5000.0f * std::sin(0.7853982f);
  EXPECT_NEAR(std::fabs(link.draws[0].vertices[1].x), far, 0.01f);
  EXPECT_NEAR(link.draws[0].vertices[1].z, 5000.0f * std::cos(0.7853982f), 0.01f);
}

using etest::DisplayTest;

TEST_F(DisplayTest, RenderTextureTargetsAndTheCameraTheyLend) {
  struct Case {
    int width;
    uint32_t flags;
    int bits, expectedWidth, expectedBits;
  } cases[] = {{100, 0, 0, 128, 32}, {100, ZPROJCAM_MULTIPLY, 0, 128, 16}, {64, 0, 16, 64, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CZRenderTextureCamera camera(0, c.width, 64, c.flags, c.bits);
    ASSERT_NE(camera.RenderTarget(), nullptr);
    int32_t w = 0, h = 0, bits = 0;
    zdGetRenderTargetInfo(camera.RenderTarget(), &w, &h, &bits, nullptr);
    EXPECT_EQ(w, c.expectedWidth);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(bits, c.expectedBits);
  }
  zdSetCameraPosition(1, 2, 3);
  zdSetClipDistances(2, 300);
  zdApplyCamera();
  CZBlurredRenderTextureCamera blurred(0, 64, 64);
  ASSERT_NE(blurred.SecondTarget(), nullptr);
  blurred.SetEye(0, 0, -40);
  blurred.BeginRender(ZPROJRENDER_SELECT | ZPROJRENDER_CLEAR);
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, -40.0f);
  EXPECT_FLOAT_EQ(zdViewState.farClip, 5000.0f);
  blurred.EndRender(ZPROJRENDER_RESTORE);  // with the filter pass
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(zdViewState.farClip, 300.0f);
  EXPECT_EQ(zdViewState.modeDepth, 0);
}


// Every word of a render target, read back through a copy into system memory
// (empty when it cannot be read).
std::vector<uint32_t> TargetWords(ZRenderTarget* target) {
  std::vector<uint32_t> words;
  gfx::Surface* copy = nullptr;
  gfx::Device* device = zdDisplayState.device;
  if (target == nullptr ||
      device->createImageSurface(uint32_t(target->width), uint32_t(target->height), target->colourFormat, &copy) !=
          gfx::OK)
    return words;
  int32_t w = 0, h = 0, bpp = 0, is555 = 0, pitch = 0;
  const uint8_t* bits = nullptr;
  if (device->copyRects(target->surface, nullptr, 0, copy, nullptr) == gfx::OK)
    bits = static_cast<const uint8_t*>(zLockSurface(copy, &w, &h, &bpp, &is555, &pitch));
  for (int32_t y = 0; bits != nullptr && y < h; ++y)
    for (int32_t x = 0; x < w; ++x) words.push_back(reinterpret_cast<const uint32_t*>(bits + size_t(y) * size_t(pitch))[x]);
  if (bits != nullptr) zUnlockSurface(copy);
  copy->release();
  return words;
}

// A shadow map is drawn again every frame the character moves or animates:
// each render that asks for a clear starts from the clear colour, so that
// the map (and the filtered target made from it) holds this frame's picture
// only, not every pose drawn before. The map has no depth buffer of its own.
TEST_F(DisplayTest, EachClearedRenderOfAMapHoldsOnlyWhatItDraws) {
  CZBlurredRenderTextureCamera camera(0, 64, 64);
  ASSERT_NE(camera.RenderTarget(), nullptr);
  ASSERT_NE(camera.SecondTarget(), nullptr);
  int32_t depthBits = -1;
  zdGetRenderTargetInfo(camera.RenderTarget(), nullptr, nullptr, nullptr, &depthBits);
  EXPECT_EQ(depthBits, 0);
  camera.SetEye(0, 0, -100);
  // An opaque square on the left of the map, or on its right.
  auto render = [&](float left) {
    const ZVertex square[4] = {{left, -20, 0, 0, 0, 0, 0xFF204060u, 0, 0},
                               {left, 20, 0, 0, 0, 0, 0xFF204060u, 0, 0},
                               {left + 20, -20, 0, 0, 0, 0, 0xFF204060u, 0, 0},
                               {left + 20, 20, 0, 0, 0, 0, 0xFF204060u, 0, 0}};
    zdBeginScene();
    camera.BeginRender(ZPROJRENDER_SELECT | ZPROJRENDER_CLEAR);
    zdSetWorldMatrixIdentity();
    zdSetTexture(0, nullptr);
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
    zdDrawPrimitive(ZPRIM_TRISTRIP, square, 4, ZFVF_VERTEX);
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
    camera.EndRender(ZPROJRENDER_RESTORE);
    zdEndScene();
  };
  render(10.0f);
  const std::vector<uint32_t> rightMap = TargetWords(camera.RenderTarget());
  const std::vector<uint32_t> rightFiltered = TargetWords(camera.SecondTarget());
  ASSERT_EQ(rightMap.size(), 64u * 64u);
  const auto cleared = std::count(rightMap.begin(), rightMap.end(), 0u);
  EXPECT_GT(cleared, 0);
  EXPECT_LT(cleared, 64 * 64) << "the square is in the map";
  render(-30.0f);
  render(10.0f);
  EXPECT_EQ(TargetWords(camera.RenderTarget()), rightMap) << "the square on the left is gone";
  EXPECT_EQ(TargetWords(camera.SecondTarget()), rightFiltered);
}

// The filter pass writes only the alpha of its second target: what it leaves
// there (and the device states it leaves behind) are those of its two quads
// drawn with the colour write held to alpha, whichever way it draws them.
// The map holds a gradient whose alpha runs out to 0, the filter texture a
// pattern of alphas; fog is on, as a level's may be, and the second stage
// modulates.
TEST_F(DisplayTest, TheFilterPassLeavesTheSecondTargetAsAlphaOnlyWritesDo) {
  ZTexture* filter = zdCreateTexture(32, 32, 1, 1, 0);
  ASSERT_NE(filter, nullptr);
  {
    int32_t w = 0, h = 0, pitch = 0, format = 0;
    auto* bits = static_cast<uint8_t*>(zLockTexture(filter, 0, &w, &h, &pitch, &format, nullptr));
    ASSERT_NE(bits, nullptr);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pitch))[x] =
            (uint32_t((x * 37 + y * 11) & 255) << 24) | 0x00C08040u;
    zUnlockTexture(filter, 0, 1);
  }
  CZBlurredRenderTextureCamera camera(0, 64, 64);
  ASSERT_NE(camera.SecondTarget(), nullptr);
  camera.SetFilterTexture(filter);
  camera.SetEye(0, 0, -100);
  // What the map holds (the gradient, a square, nothing), how its texture
  // is addressed (clamped, as the shadows' maps are read, or repeated) and
  // the first stage's alpha operation: the pass holds its quads to the
  // map's drawn part only where that leaves the same pixels.
  enum Map { kGradient, kSquare, kNothing };
  struct Case {
    const char* name;
    Map map;
    float left, bottom, size;  // the square's, in the map's view
    bool clamped;
    uint32_t alphaOp, alphaArg1;
  } cases[] = {
      {"gradient, repeated", kGradient, 0, 0, 0, false, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"gradient, clamped", kGradient, 0, 0, 0, true, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"square off the middle", kSquare, 20, -50, 30, true, gfx::TOP_MODULATE, gfx::TA_TEXTURE},
      {"square over the left and top edges", kSquare, -140, 40, 80, true, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"square over the whole map", kSquare, -150, -150, 300, true, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"nothing drawn", kNothing, 0, 0, 0, true, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"square over the left and top edges, repeated", kSquare, -140, 40, 80, false, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE},
      {"alpha from the texture's complement", kSquare, 20, -50, 30, true, gfx::TOP_SELECTARG1,
       gfx::TA_TEXTURE | gfx::TA_COMPLEMENT},
  };
  // The first stage's alpha and the texture address as they were, put back
  // after the cases.
  uint32_t alphaBefore[3] = {};
  for (uint32_t i = 0; i < 3; ++i)
    zdDisplayState.device->getTextureStageState(0, gfx::TSS_ALPHAOP + i, &alphaBefore[i]);
  const uint32_t wrapBefore = zdGetRenderState(ZRENDERSTATE_TEXTUREWRAP, nullptr);
  for (const Case& c : cases) {
  SCOPED_TRACE(c.name);
  // Fog on, the second stage as the actors leave it (colour on, alpha off)
  // and depth on, before each of the two ways.
  auto setUpStates = [&] {
    zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
    zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, c.clamped ? 12 : 3, 0);
    zdSetDeviceStageState(0, gfx::TSS_ALPHAOP, c.alphaOp);
    zdSetDeviceStageState(0, gfx::TSS_ALPHAARG1, c.alphaArg1);
    zdSetDeviceStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    zdSetDeviceStageState(1, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    zdSetDeviceStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    zdSetDeviceRenderState(gfx::RS_ZENABLE, gfx::ZB_TRUE);
  };
  auto drawMap = [&] {
    const ZVertex gradient[4] = {{-30, -30, 0, 0, 0, 0, 0xFF4080C0u, 0, 0},
                                 {-30, 30, 0, 0, 0, 0, 0x80FF0000u, 0, 0},
                                 {30, -30, 0, 0, 0, 0, 0x0000FF00u, 0, 0},
                                 {30, 30, 0, 0, 0, 0, 0x000000FFu, 0, 0}};
    const float l = c.left, b = c.bottom, r = c.left + c.size, t = c.bottom + c.size;
    const ZVertex square[4] = {{l, b, 0, 0, 0, 0, 0xC0204060u, 0, 0},
                               {l, t, 0, 0, 0, 0, 0xC0204060u, 0, 0},
                               {r, b, 0, 0, 0, 0, 0xC0204060u, 0, 0},
                               {r, t, 0, 0, 0, 0, 0xC0204060u, 0, 0}};
    if (c.map == kNothing) return;
    zdSetWorldMatrixIdentity();
    zdSetTexture(0, nullptr);
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
    zdDrawPrimitive(ZPRIM_TRISTRIP, c.map == kGradient ? gradient : square, 4, ZFVF_VERTEX);
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  };
  // Read back through a copy into system memory.
  auto secondTarget = [&] {
    std::vector<uint32_t> pixels;
    gfx::Surface* copy = nullptr;
    gfx::Device* device = zdDisplayState.device;
    if (device->createImageSurface(64, 64, camera.SecondTarget()->colourFormat, &copy) != gfx::OK) return pixels;
    int32_t w = 0, h = 0, bpp = 0, is555 = 0, pitch = 0;
    const uint8_t* bits = nullptr;
    if (device->copyRects(camera.SecondTarget()->surface, nullptr, 0, copy, nullptr) == gfx::OK)
      bits = static_cast<const uint8_t*>(zLockSurface(copy, &w, &h, &bpp, &is555, &pitch));
    for (int32_t y = 0; bits != nullptr && y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(bits + size_t(y) * size_t(pitch))[x]);
    if (bits != nullptr) zUnlockSurface(copy);
    copy->release();
    return pixels;
  };
  auto deviceStates = [] {
    std::vector<uint32_t> v;
    uint32_t value = 0;
    for (uint32_t state : {gfx::RS_FOGENABLE, gfx::RS_COLORWRITEENABLE, gfx::RS_LIGHTING, gfx::RS_ZENABLE}) {
      zdDisplayState.device->getRenderState(state, &value);
      v.push_back(value);
    }
    for (uint32_t stage : {0u, 1u})
      for (uint32_t state : {gfx::TSS_COLOROP, gfx::TSS_COLORARG1, gfx::TSS_COLORARG2, gfx::TSS_ALPHAOP}) {
        zdDisplayState.device->getTextureStageState(stage, state, &value);
        v.push_back(value);
      }
    return v;
  };

  setUpStates();
  zdBeginScene();
  camera.BeginRender(ZPROJRENDER_SELECT | ZPROJRENDER_CLEAR);
  drawMap();
  camera.EndRender(ZPROJRENDER_RESTORE);
  zdEndScene();
  const std::vector<uint32_t> got = secondTarget();
  const std::vector<uint32_t> statesAfter = deviceStates();

  // The same quads, each drawn as it stands with only alpha written.
  int32_t w = 0, h = 0;
  zdGetDisplayMode(&w, &h, nullptr, nullptr);
  const float hw = float(w) * 0.5f, hh = float(h) * 0.5f;
  const uint32_t grey = zdColourTableRed[127] | zdColourTableGreen[127] | zdColourTableBlue[127] | zdColourTableAlpha[127];
  const ZVertex quad[4] = {{-hw, -hh, 0, 0, 0, 0, grey, 0, 1}, {-hw, hh, 0, 0, 0, 0, grey, 0, 0},
                           {hw, -hh, 0, 0, 0, 0, grey, 1, 1}, {hw, hh, 0, 0, 0, 0, grey, 1, 0}};
  setUpStates();
  zdBeginScene();
  camera.BeginRender(ZPROJRENDER_SELECT | ZPROJRENDER_CLEAR);
  drawMap();
  camera.EndRender(0);
  zdSetRenderTarget(camera.SecondTarget(), 0, 0, 0, 0, 1.0f, 3);
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 4, 0);
  zdPushRenderState(ZRENDERSTATE_COLOURWRITE, 16, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREFILTER, 2, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHATEST, 1, 0);
  zdSetTexture(0, filter);
  zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
  zdSetRenderState(ZRENDERSTATE_ALPHATEST, 6, 0);
  zdSetRenderTargetAsTexture(camera.RenderTarget(), 0);
  zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
  for (ZRenderStateId s : {ZRENDERSTATE_ALPHATEST, ZRENDERSTATE_TEXTUREFILTER, ZRENDERSTATE_DEPTHWRITE,
                           ZRENDERSTATE_DEPTHTEST, ZRENDERSTATE_COLOURWRITE, ZRENDERSTATE_BLENDMODE,
                           ZRENDERSTATE_ALPHABLEND})
    zdPopRenderState(s);
  zdPopProjectionMode();
  zdSetRenderTarget(nullptr, 0, 0, 0, 255, 1.0f, 0);
  zdEndScene();
  const std::vector<uint32_t> want = secondTarget();

  ASSERT_EQ(got.size(), 64u * 64u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(statesAfter, deviceStates());
  if (c.map == kGradient) {
    // Both kinds of texel are there: cleared by the map's clear alpha, and filtered.
    EXPECT_NE(std::count(want.begin(), want.end(), 0u), 0);
    EXPECT_NE(std::count_if(want.begin(), want.end(), [](uint32_t p) { return p > 0x00FFFFFFu; }), 0);
  }
  }
  for (uint32_t i = 0; i < 3; ++i) zdSetDeviceStageState(0, gfx::TSS_ALPHAOP + i, alphaBefore[i]);
  zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, wrapBefore, 0);
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdDeleteTexture(filter);
}

}  // namespace
