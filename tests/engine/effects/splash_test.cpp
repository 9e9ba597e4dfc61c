// Animated splash pictures: pieces, masks, modifiers, batching and a drawn frame.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_test_support.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zmaths.h"

namespace {

using etest::LinkTest;

// A modifier that records its calls and asks for given masks.
class Probe : public CZAnimSplashModifier {
 public:
  Probe(uint32_t set, uint32_t reset, int* deleted = nullptr) : set_(set), reset_(reset), deleted_(deleted) {}
  ~Probe() override {
    if (deleted_) ++*deleted_;
  }
  void Begin() override { ++begins; }
  void End() override { ++ends; }
  void Apply(float, CZAnimSplash* s) override {
    ++applies;
    // Moves every piece off its rest place and darkens red, as a relative modifier would.
    for (int i = 0; i < s->VertexCount(); ++i) {
      s->Vertices()[i].x += 1.0f;
      s->Vertices()[i].colour[0] /= 2;
    }
  }
  uint32_t GetSetMask() override { return set_; }
  uint32_t GetResetMask() override { return reset_; }
  int begins = 0, ends = 0, applies = 0;

 private:
  uint32_t set_, reset_;
  int* deleted_;
};

TEST_F(LinkTest, GridShapesBuildStripsInBothModes) {
  struct Case {
    int columns, rows, mode, strips, perStrip;
  } cases[] = {{3, 2, 0, 2, 8}, {3, 2, 1, 6, 4}, {1, 1, 0, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(c.columns, c.rows, c.mode));
    ASSERT_EQ(splash.Start(), 1);
    ASSERT_EQ(splash.StripCount(), c.strips);
    ASSERT_EQ(splash.VertexCount(), c.strips * c.perStrip);
    for (int s = 0; s < c.strips; ++s) {
      EXPECT_EQ(splash.Strips()[s].count, c.perStrip);
      EXPECT_EQ(splash.Strips()[s].first, s * c.perStrip);
    }
    // Reset at start: positions and texture coordinates from the rest place, colours 127.
    const CZAnimSplashVertex& last = splash.Vertices()[splash.VertexCount() - 1];
    EXPECT_FLOAT_EQ(last.x, 1.0f);
    EXPECT_FLOAT_EQ(last.y, 1.0f);
    EXPECT_FLOAT_EQ(last.u, 1.0f);
    EXPECT_EQ(last.colour[7], 127);
    splash.Stop();
    EXPECT_EQ(splash.IsActive(), 0);
  }
  // Mode 1, cell row 1 column 2 of a 3 x 2 grid: (u2, v1), (u2, v2), (u3, v1), (u3, v2).
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(3, 2, 1));
  ASSERT_EQ(splash.Start(), 1);
  const CZAnimSplashVertex* v = splash.Vertices() + splash.Strips()[5].first;
  const float expected[4][2] = {{2 / 3.0f, 0.5f}, {2 / 3.0f, 1.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].restU, expected[i][0]);
    EXPECT_FLOAT_EQ(v[i].restV, expected[i][1]);
  }
  // A grid without cells cannot start.
  CZAnimSplash empty(nullptr, new CZAnimSplashGridShape(0, 2, 0));
  EXPECT_EQ(empty.Start(), 0);
  EXPECT_EQ(empty.IsActive(), 0);
}

TEST_F(LinkTest, MasksDecideWhatIsResetEachUpdate) {
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(2, 2, 1));
  auto* relative = new Probe(0, ZSPLASH_POSITION | ZSPLASH_RED);
  auto* overwrite = new Probe(ZSPLASH_RED, 0);
  ASSERT_EQ(splash.AddModifier(relative), 1);
  ASSERT_EQ(splash.AddModifier(overwrite), 1);
  ASSERT_EQ(splash.Start(), 1);
  EXPECT_EQ(splash.SetMask(), ZSPLASH_RED);
  EXPECT_EQ(splash.ResetMask(), ZSPLASH_POSITION);  // red is overwritten, so not reset
  EXPECT_EQ(relative->begins, 1);

  splash.Update(0.5f, 0);
  splash.Update(0.5f, 0);
  const CZAnimSplashVertex& v = splash.Vertices()[0];
  EXPECT_FLOAT_EQ(v.x, 2.0f);  // reset before each update: moved once by each probe
  EXPECT_EQ(v.colour[0], 0);    // owned by the modifier that sets it: never reset
  EXPECT_EQ(v.colour[1], 127);  // touched by none: reset once at start
  EXPECT_EQ(relative->applies, 2);
  splash.Stop();
  EXPECT_EQ(overwrite->ends, 1);
  splash.Update(0.5f, 0);  // inactive: nothing
  EXPECT_EQ(relative->applies, 2);
}

TEST_F(LinkTest, NinthModifierIsRefusedAndTheRestAreReleased) {
  int deleted = 0;
  {
    CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(1, 1, 0));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(splash.AddModifier(new Probe(0, 0, &deleted)), 1);
    auto* ninth = new Probe(0, 0, &deleted);
    EXPECT_EQ(splash.AddModifier(ninth), 0);
    ninth->Release();  // still the caller's
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(splash.Start(), 1);
  }  // destroyed while active
  EXPECT_EQ(deleted, 9);
}

TEST_F(LinkTest, ColourModifierSetsOrScalesItsChannels) {
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(1, 1, 0));
  auto* colour = new CZAnimSplashColourModifier(0, 1, 2, 1);
  splash.AddModifier(colour);
  EXPECT_EQ(colour->GetSetMask(), ZSPLASH_RED);
  EXPECT_EQ(colour->GetResetMask(), ZSPLASH_GREEN | ZSPLASH_ALPHA);
  const int depth = zdRenderState.depths[ZRENDERSTATE_ALPHABLEND];
  ASSERT_EQ(splash.Start(), 1);
  EXPECT_EQ(zdRenderState.depths[ZRENDERSTATE_ALPHABLEND], depth + 1);  // alpha not kept: blending pushed
  splash.Update(1.0f, 0);
  EXPECT_EQ(splash.Vertices()[0].colour[0], 127);
  EXPECT_EQ(splash.Vertices()[0].colour[1], 127);
  splash.Update(0.5f, 0);
  EXPECT_EQ(splash.Vertices()[0].colour[0], 63);
  EXPECT_EQ(splash.Vertices()[0].colour[1], 63);  // 128 x 127 / 256
  EXPECT_EQ(splash.Vertices()[0].colour[2], 127);
  splash.Stop();
  EXPECT_EQ(zdRenderState.depths[ZRENDERSTATE_ALPHABLEND], depth);
}

TEST_F(LinkTest, ScatterLeavesProgressOneAloneAndRepeatsItsPattern) {
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(4, 4, 1));
  splash.AddModifier(new CZAnimSplashScatterModifier());
  ASSERT_EQ(splash.Start(), 1);
  splash.Update(1.0f, 0);
  for (int i = 0; i < splash.VertexCount(); ++i) {
    EXPECT_EQ(splash.Vertices()[i].x, splash.Vertices()[i].restU);
    EXPECT_EQ(splash.Vertices()[i].y, splash.Vertices()[i].restV);
  }
  EXPECT_FLOAT_EQ(zdViewState.world.m[0][0], 1.0f);  // turned by 0
  EXPECT_FLOAT_EQ(zdViewState.world.m[0][1], 0.0f);

  splash.Update(0.0f, 0);  // a = 1: moved 1.5 away, every vertex of a strip alike
  const CZAnimSplashVertex* v = splash.Vertices();
  const float dx = v[0].x - v[0].restU, dy = v[0].y - v[0].restV;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.5f, 1e-5);
  EXPECT_FLOAT_EQ(v[3].x - v[3].restU, dx);
  zSetRandomSeed(0x251D53F3u);
  const float angle = float(zRandom() % 360) / 6.2831855f + 3.1415927f;
  EXPECT_NEAR(dx, std::cos(angle) * 1.5f, 1e-5);
  const float first = v[5].x;
  splash.Update(0.0f, 0);
  EXPECT_EQ(v[5].x, first);  // the same pattern every frame
}

TEST_F(LinkTest, LongStripsAreDrawnInOverlappingBatches) {
  // One row of 149 cells: a strip of 300 vertices, then a second row.
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(149, 2, 0));
  ASSERT_EQ(splash.Start(), 1);
  ASSERT_EQ(splash.Strips()[0].count, 300);
  link.draws.clear();
  splash.Update(1.0f, 1);
  ASSERT_EQ(link.draws.size(), 4u);
  EXPECT_EQ(link.draws[0].vertices.size(), 256u);
  EXPECT_EQ(link.draws[1].vertices.size(), 46u);
  EXPECT_EQ(link.draws[2].vertices.size(), 256u);
  EXPECT_EQ(link.draws[1].primitives, 44u);
  // The second batch starts two vertices back: vertex 254 of the strip.
  const CZAnimSplashVertex& v254 = splash.Vertices()[254];
  EXPECT_FLOAT_EQ(link.draws[1].vertices[0].x, (v254.x - 0.5f) * 640.0f);
  EXPECT_FLOAT_EQ(link.draws[1].vertices[0].y, -(v254.y - 0.5f) * 480.0f);
  EXPECT_EQ(link.draws[0].vertices[0].diffuse, 0x7F7F7F7Fu);
  EXPECT_EQ(zdRenderState.states[ZRENDERSTATE_TEXTUREWRAP].value, 12u);
  splash.Stop();
}

TEST_F(LinkTest, SplashCameraIsGivenBackAtStop) {
  zdSetCameraPosition(1.0f, 2.0f, 3.0f);
  zdSetFieldOfView(1.0f, 0.75f);
  zdSetClipDistances(2.0f, 300.0f);
  zdApplyCamera();
  {
    CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(1, 1, 0));
    ASSERT_EQ(splash.Start(), 1);
    EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, -320.0f);
    EXPECT_FLOAT_EQ(zdViewState.fovH, 1.5707964f);
    EXPECT_FLOAT_EQ(zdViewState.farClip, 5000.0f);
    ASSERT_EQ(splash.Start(), 1);  // a restart keeps the first saved camera
  }
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, 3.0f);
  EXPECT_FLOAT_EQ(zdViewState.fovV, 0.75f);
  EXPECT_FLOAT_EQ(zdViewState.nearClip, 2.0f);
  EXPECT_FLOAT_EQ(zdViewState.farClip, 300.0f);
}

using etest::DisplayTest;

TEST_F(DisplayTest, SplashFillsTheScreenWithItsFadedColour) {
  CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(4, 3, 0));
  splash.AddModifier(new CZAnimSplashColourModifier(0, 0, 0, 2));
  ASSERT_EQ(splash.Start(), 1);
  zdPresentFrame(0, 0, 0, 128, 0);
  ASSERT_EQ(zdBeginScene(), 1);
  zdSetProjectionMode(1, 0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  splash.Update(0.5f, 1);  // 63 of 128: about half intensity
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdEndScene();
  // Without a texture the diffuse colour shows as the colour table gives it.
  const int expected = int((zdColourTableRed[63] >> 16) & 255);
  ASSERT_GT(expected, 50);
  for (auto [x, y] : {std::pair{5, 5}, {320, 240}, {634, 474}}) {
    const uint32_t p = Pixel(x, y) & 0xFFFFFF;
    SCOPED_TRACE(x);
    for (int s = 0; s < 24; s += 8) EXPECT_NEAR(int((p >> s) & 255), expected, 2) << std::hex << p;
  }
  splash.Stop();
}

}  // namespace
