// Sprites, beams and ribbons built in screen space from a 3D camera: corner
// layout, texture coordinates, rejection, fog, and a sprite drawn on the
// software device.
#include <cmath>
#include <vector>

#include "display2_support.h"
#include "engine/kernel/zfiles.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

using d2test::near;

class SpriteTest : public d2test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    zdSetProjectionMode(1, 1);
    zdSetWorldMatrixIdentity();
    zdSetCameraPosition(0, 0, -200);
    zdApplyCamera();
    zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  }
  // Screen x of a world point on the x axis.
  static float screenX(float x) {
    ZVector p{x, 0, 0, 1}, s;
    zdProjectPoints(&s, &p, 1);
    return zdViewState.centreX + s.x;
  }
  static constexpr int32_t kWhite[4] = {128, 128, 128, 128};
};

TEST_F(SpriteTest, AlignedSpriteCornersInStripOrderWithFlips) {
  ZVector p{0, 0, 0, 0};
  ZScreenVertex v[4];
  ASSERT_EQ(zdDrawSpriteAligned(&p, 10, 5, 0, nullptr, 0, 0, 128, 0, 0, 128, v, 0.25f), 1);
  EXPECT_FLOAT_EQ(p.w, 1.0f);
  const float ex[4] = {330, 330, 310, 310}, ey[4] = {235, 245, 235, 245};
  const float eu[4] = {1, 1, 0, 0}, ev[4] = {0, 1, 0, 1};
  ZVector s;
  zdProjectPoints(&s, &p, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, ex[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ey[i]) << i;
    EXPECT_FLOAT_EQ(v[i].u, eu[i]);
    EXPECT_FLOAT_EQ(v[i].v, ev[i]);
    EXPECT_FLOAT_EQ(v[i].z, s.z + 0.25f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].diffuse, zdColourTableRed[128] | zdColourTableAlpha[128]);
    EXPECT_EQ(v[i].specular, 0xFF000000u);  // fog off
  }
  ASSERT_EQ(zdDrawSpriteAligned(&p, 10, 5, 0, nullptr, 1, 1, 128, 0, 0, 128, v, 0), 1);
  const float fu[4] = {0, 0, 1, 1}, fv[4] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].u, fu[i]);
    EXPECT_FLOAT_EQ(v[i].v, fv[i]);
  }
  // A quarter turn maps (+a, -b) to (-b, -a) on the screen.
  ASSERT_EQ(zdDrawSpriteAligned(&p, 10, 5, 1.5707964f, nullptr, 0, 0, 128, 0, 0, 128, v, 0), 1);
  EXPECT_NEAR(v[0].x, 320 - 5, 0.2f);
  EXPECT_NEAR(v[0].y, 240 - 10, 0.2f);
}

TEST_F(SpriteTest, SpritesBehindOrBeyondTheFarPlaneOrOffScreenAreRejected) {
  ZScreenVertex v[4];
  ZVector behind{0, 0, -400, 1}, far{0, 0, 20000, 1};
  EXPECT_EQ(zdDrawSpriteAligned(&behind, 10, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 0);
  EXPECT_EQ(zdDrawSpriteAligned(&far, 10, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 0);
  EXPECT_EQ(zdDrawSprite(&behind, 10, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 0);
  EXPECT_EQ(zdDrawSprite(&behind, 10, 10, 0.5f, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 0);
  // A point right of the screen: a sprite whose left edge lands exactly on
  // the right edge is rejected, one a pixel wider is kept.
  ZVector right{200, 0, 0, 1};
  const float sx = screenX(200);
  ASSERT_GT(sx, 660.0f);
  const float a = sx - 640.0f;
  EXPECT_EQ(zdDrawSpriteAligned(&right, a, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 0);
  EXPECT_EQ(zdDrawSpriteAligned(&right, a + 1, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 1);
}

TEST_F(SpriteTest, WorldSpritesScaleByDepthAndColourFormsMapCorners) {
  ZVector p{0, 0, 0, 1};
  ZScreenVertex v[4];
  float pw = 0, ph = 0;
  zdGetProjectedSize(&p, 10, 5, &pw, &ph);
  ASSERT_EQ(zdDrawSprite(&p, 10, 5, 0, nullptr, 0, 0, 128, 128, 128, 128, v, 0), 1);
  EXPECT_FLOAT_EQ(v[0].x, 320 + pw);
  EXPECT_FLOAT_EQ(v[0].y, 240 - ph);
  const int32_t c0[4] = {1, 0, 0, 0}, c1[4] = {2, 0, 0, 0}, c2[4] = {3, 0, 0, 0},
                c3[4] = {4, 0, 0, 0};
  ASSERT_EQ(zdDrawSpriteColours(&p, 10, 5, 0, nullptr, 0, 0, c0, c1, c2, c3, v, 0), 1);
  EXPECT_EQ(v[0].diffuse, zdColourTableRed[4]);
  EXPECT_EQ(v[1].diffuse, zdColourTableRed[3]);
  EXPECT_EQ(v[2].diffuse, zdColourTableRed[1]);
  EXPECT_EQ(v[3].diffuse, zdColourTableRed[2]);
  // Turned: each world offset is projected on its own (a half turn mirrors).
  ASSERT_EQ(zdDrawSprite(&p, 10, 5, 3.14159265f, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 1);
  EXPECT_NEAR(v[0].x, 320 - pw, 0.01f);
  EXPECT_NEAR(v[0].y, 240 + ph, 0.01f);
}

TEST_F(SpriteTest, FogFactorInTheSpecularAlpha) {
  ZVector p{0, 0, 0, 1};
  ZScreenVertex v[4];
  ZVector s;
  zdProjectPoints(&s, &p, 1);
  const float f = s.z / s.w;  // the point's clip-space depth
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  struct Case {
    float start, end;
    uint32_t alpha;
  } cases[] = {{f + 10, f + 100, 255}, {f - 100, f - 10, 0}, {f - 50, f + 50, 128}};
  for (const Case& c : cases) {
    zdSetFogRange(c.start, c.end);
    ASSERT_EQ(zdDrawSpriteAligned(&p, 10, 10, 0, nullptr, 0, 0, 0, 0, 0, 0, v, 0), 1);
    EXPECT_NEAR(double(v[0].specular >> 24), double(c.alpha), 1.0) << c.start;
  }
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
}

TEST_F(SpriteTest, SpriteIsDrawnOnTheDevice) {
  assetkit::TexrWriter w(4, 4, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(16, 0xFF00FF00u)));
  assetkit::PackageWriter pw(7);
  ASSERT_TRUE(assetkit::AddTexture(pw, "glow.tex", w));
  ZPackage* package = residentPackage(pw.Build());
  auto* t = reinterpret_cast<ZTexture*>(zLoadResource(package, "glow.tex", ZRESOURCETYPE_TEXR, 0xDEFA));
  ASSERT_NE(t, nullptr);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);  // always
  zdBeginScene();
  ZVector p{0, 0, 0, 1};
  EXPECT_EQ(zdDrawSpriteAligned(&p, 20, 10, 0, t, 0, 0, 128, 128, 128, 128, nullptr, 0), 1);
  zdEndScene();
  EXPECT_TRUE(near(pixel(320, 240), 0x00FF00)) << std::hex << pixel(320, 240);
  EXPECT_TRUE(near(pixel(335, 245), 0x00FF00)) << std::hex << pixel(335, 245);
  EXPECT_EQ(pixel(345, 240), 0u);
  EXPECT_EQ(pixel(320, 255), 0u);
}

TEST_F(SpriteTest, ScreenBeamVerticesAndDegenerateBeams) {
  ZVector a{-50, 0, 0, 1}, b{50, 0, 0, 1};
  ZScreenVertex v[8];
  const int32_t red[4] = {128, 0, 0, 128}, blue[4] = {0, 0, 128, 128};
  ASSERT_EQ(zDrawScreenBeam(&a, 4, 2, red, &b, 2, 3, blue, nullptr, v, 0), 1);
  const float x0 = screenX(-50), x1 = screenX(50);
  // Direction (1, 0): across (0, -w), along (c, 0).
  const float ex[8] = {x0 - 2, x0 - 2, x0, x0, x1, x1, x1 + 3, x1 + 3};
  const float ey[8] = {244, 236, 244, 236, 242, 238, 242, 238};
  const float eu[8] = {0, 1, 0, 1, 0.25f, 0.75f, 0.25f, 0.75f};
  const float ev[8] = {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(v[i].x, ex[i], 0.2f) << i;  // the fast square root is a few per cent off
    EXPECT_NEAR(v[i].y, ey[i], 0.2f) << i;
    EXPECT_FLOAT_EQ(v[i].u, eu[i]) << i;
    EXPECT_FLOAT_EQ(v[i].v, ev[i]) << i;
    EXPECT_EQ(v[i].diffuse, i < 4 ? zdColourTableRed[128] | zdColourTableAlpha[128]
                                  : zdColourTableBlue[128] | zdColourTableAlpha[128]);
    EXPECT_EQ(v[i].specular, 0xFF000000u);
  }
  // Coinciding ends: no direction, every vertex on the point.
  ASSERT_EQ(zDrawScreenBeam(&a, 4, 2, red, &a, 4, 2, red, nullptr, v, 0), 1);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(v[i].x, x0);
  // Both ends far off to the left of the screen: not drawn.
  ZVector l0{-5000, 0, 0, 1}, l1{-4000, 0, 100, 1};
  EXPECT_EQ(zDrawScreenBeam(&l0, 4, 2, red, &l1, 4, 2, red, nullptr, v, 0), 0);
  EXPECT_EQ(zdDrawBeam(&a, 2, 1, red, &b, 2, 1, red, nullptr, v, 0), 1);
}

TEST_F(SpriteTest, ClippedBeamMovesTheHiddenEnd) {
  ZScreenVertex v[8];
  const int32_t c0[4] = {0, 0, 0, 0}, c1[4] = {200, 200, 200, 200};
  ZVector h0{0, 0, -300, 1}, h1{10, 0, -250, 1};
  EXPECT_EQ(zdDrawBeamClipped(&h0, 2, 1, c0, &h1, 2, 1, c1, nullptr, v, 0), 0);
  // One end behind the camera: the beam is still built, its hidden end
  // brought in front and its colour part of the way.
  ZVector a{0, 0, 100, 1}, b{0, 0, -400, 1};
  ASSERT_EQ(zdDrawBeamClipped(&a, 2, 1, c0, &b, 2, 1, c1, nullptr, v, 0), 1);
  const uint32_t full = zdColourTableRed[200] | zdColourTableGreen[200] |
                       zdColourTableBlue[200] | zdColourTableAlpha[200];
  EXPECT_EQ(v[0].diffuse, 0u);
  EXPECT_NE(v[7].diffuse, 0u);
  EXPECT_NE(v[7].diffuse, full);
  EXPECT_GE(v[7].z, 0.0f);
}

TEST_F(SpriteTest, RibbonsOfPointsAndTheirClippedForm) {
  ZVector pts[3] = {{-50, 0, 0, 1}, {0, 0, 0, 1}, {50, 0, 0, 1}};
  const float widths[3] = {3, 3, 3};
  int32_t colours[12] = {};
  ZScreenVertex v[10];
  ASSERT_EQ(zBuildScreenRibbon(2, pts, widths, colours, v, 0), 8);
  const float x0 = screenX(-50);
  // Start cap one width behind the first point, then the pair across it.
  EXPECT_NEAR(v[0].x, x0 - 3, 0.2f);
  EXPECT_NEAR(v[0].y, 243, 0.2f);
  EXPECT_NEAR(v[1].y, 237, 0.2f);
  EXPECT_FLOAT_EQ(v[0].u, 0);
  EXPECT_FLOAT_EQ(v[1].u, 1);
  EXPECT_FLOAT_EQ(v[2].x, x0);
  EXPECT_FLOAT_EQ(v[2].v, 0.5f);
  EXPECT_FLOAT_EQ(v[7].v, 1.0f);
  EXPECT_NEAR(v[7].x, 320 + 3, 0.2f);
  ASSERT_EQ(zBuildScreenRibbon(3, pts, widths, colours, v, 0), 10);
  EXPECT_FLOAT_EQ(v[4].x, 320);  // the inner point
  float pixels[3];
  EXPECT_EQ(zdBuildRibbon(3, pts, widths, pixels, colours, v, 0), 10);
  EXPECT_GT(pixels[0], 0.0f);
  ZVector behind[2] = {{0, 0, 0, 1}, {0, 0, -400, 1}};
  EXPECT_EQ(zBuildScreenRibbon(2, behind, widths, colours, v, 0), 0);
  EXPECT_EQ(zdBuildRibbon(2, behind, widths, pixels, colours, v, 0), 0);

  // Clipped: a point behind the camera splits nothing off the visible run
  // but is moved in; all points behind give nothing.
  ZRibbonPoint rp[3] = {};
  const float zs[3] = {100, 0, -400};
  for (int i = 0; i < 3; ++i) {
    rp[i].point = {float(i * 10), 0, zs[i], 1};
    rp[i].attributes[0] = 2;
    rp[i].attributes[1] = 128;
  }
  ZScreenVertex out[30];
  EXPECT_EQ(zdBuildClippedRibbon(3, rp, out, 0), 2 * 3 + 4 + 2);
  EXPECT_EQ(out[0].x, out[1].x);
  EXPECT_EQ(out[11].x, out[10].x);
  ZRibbonPoint a = rp[1], b = rp[2];
  EXPECT_EQ(zClipSegmentToDepth(&a, &b), 2);
  EXPECT_NEAR(b.clip.z, 3.0f, 1e-3f);
  for (auto& p : rp) p.point.z = -400;
  EXPECT_EQ(zdBuildClippedRibbon(3, rp, out, 0), 0);
}

}  // namespace
