// The crosshair: the colour table with its fade, the fade behind the hero's
// own body, the candidate's pulse, the quad on a headless display (and no
// quad without its texture), and the marker set that never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/crosshair.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/resources.h"
#include "shell_fixture.h"
#include "tests/support/backbuffer.h"

namespace {

TEST(Crosshair, ColourByTheFirstCaseThatHolds) {
  struct Row {
    bool cover, partner, locked, candidate;
    float pulse, fade;
    CrosshairColour expected;
  };
  const Row rows[] = {
      {true, false, true, true, 0.0f, 0.0f, {0, 150, 0, 255}},        // behind cover wins
      {false, true, true, true, 0.0f, 0.0f, {0, 150, 0, 255}},        // the partner on the ray
      {false, false, true, true, 0.0f, 0.0f, {150, 0, 0, 255}},       // locked on
      {false, false, false, false, 0.0f, 0.0f, {150, 150, 0, 255}},   // nothing offered
      {false, false, false, true, 0.0f, 0.0f, {250, 100, 0, 127}},    // a candidate: pulsing
      {false, false, false, true, 3.14159265f, 0.0f, {250, 100, 0, 254}},
      {false, false, false, true, 3.0f * 3.14159265f, 0.0f, {250, 100, 0, 0}},
      {false, false, false, false, 0.0f, -100.5f, {150, 150, 0, 155}},  // fade truncated towards zero
      {false, false, false, false, 0.0f, -255.0f, {150, 150, 0, 0}},
      {false, false, false, true, 0.0f, -200.0f, {250, 100, 0, 0}},     // clamped at 0
  };
  for (const Row& r : rows) {
    CrosshairAimState s;
    s.behindCover = r.cover;
    s.onPartner = r.partner;
    s.lockedOn = r.locked;
    s.candidate = r.candidate;
    s.markerPulse = r.pulse;
    s.markerFade = r.fade;
    const CrosshairColour c = ChooseCrosshairColour(s);
    EXPECT_EQ(c.r, r.expected.r);
    EXPECT_EQ(c.g, r.expected.g);
    EXPECT_EQ(c.b, r.expected.b);
    EXPECT_NEAR(c.a, r.expected.a, 1) << "pulse " << r.pulse << " fade " << r.fade;
  }
}

TEST(Crosshair, FadesOutBehindTheBodyAndBackInThirteenSixtieths) {
  float fade = 0.0f;
  int steps = 0;
  while (fade > -255.0f && steps < 100) {
    fade = FadeCrosshairMarker(fade, true, 1.0f);
    ++steps;
  }
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(fade, -255.0f);
  EXPECT_EQ(FadeCrosshairMarker(fade, true, 4.0f), -255.0f);
  steps = 0;
  while (fade < 0.0f && steps < 100) {
    fade = FadeCrosshairMarker(fade, false, 1.0f);
    ++steps;
  }
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(fade, 0.0f);
  EXPECT_EQ(FadeCrosshairMarker(0.0f, false, 1.0f), 0.0f);
  // Long frames fade faster: 20 per sixtieth.
  EXPECT_EQ(FadeCrosshairMarker(0.0f, true, 2.5f), -50.0f);
}

TEST(Crosshair, CandidatePulsePeriodIsFourPiSixtieths) {
  CrosshairAimState s;
  s.candidate = true;
  int lo = 255, hi = 0;
  for (int i = 0; i < 1000; ++i) {
    s.markerPulse = float(i) * 0.01f * 12.566371f;  // one period in 100 samples
    const int a = ChooseCrosshairColour(s).a;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 254);
  s.markerPulse = 0.5f * 12.566371f;
  const int half = ChooseCrosshairColour(s).a;
  s.markerPulse = 12.566371f;
  EXPECT_NEAR(ChooseCrosshairColour(s).a, 127, 1);
  EXPECT_NEAR(half, 127, 1);
}

class CrosshairDrawTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    openDisplay();
  }
  // A white, opaque 32 x 32 texture.
  static ZTexture* whiteTexture() {
    ZTexture* t = zdCreateTexture(32, 32, 1, 1, 0);
    if (t == nullptr) return nullptr;
    int32_t w, h, pitch;
    auto* p = static_cast<uint8_t*>(zLockTexture(t, 0, &w, &h, &pitch, nullptr, nullptr));
    if (p != nullptr) {
      for (int32_t y = 0; y < h; ++y) std::memset(p + y * pitch, 0xFF, size_t(w) * 4);
      zUnlockTexture(t, 0, 1);
    }
    return t;
  }
};

TEST_F(CrosshairDrawTest, QuadLandsAtItsScreenPointInItsColour) {
  ResourceTexture texture(zkStringCRC("general\\effects"), "guncrosshair.bmp");
  texture.texture = whiteTexture();
  ASSERT_NE(texture.texture, nullptr);
  zdPresentFrame(0, 0, 0, 0, 0);
  zdBeginScene();
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);  // always
  EXPECT_TRUE(DrawCrosshairQuad(&texture, 100.0f, 50.0f, CrosshairColour{150, 0, 0, 255}));
  zdEndScene();
  // (100, 50) from the centre with y up: column 420, row 190; 16 either side.
  const uint32_t inside = testsupport::BackBufferRGB(420, 190);
  EXPECT_GT((inside >> 16) & 255, 100u) << std::hex << inside;
  EXPECT_LT((inside >> 8) & 255, 30u) << std::hex << inside;
  EXPECT_EQ(testsupport::BackBufferRGB(420 + 20, 190), 0u);
  EXPECT_EQ(testsupport::BackBufferRGB(320, 240), 0u);
  // The projection is 3D again afterwards.
  EXPECT_EQ(zdViewState.projectionMode, 1);
  // The scene may leave either culling on: the quad shows all the same.
  for (int cull : {1, 2}) {
    zdPresentFrame(0, 0, 0, 0, 0);
    zdBeginScene();
    zdSetRenderState(ZRENDERSTATE_CULLMODE, uint32_t(cull), 0);
    EXPECT_TRUE(DrawCrosshairQuad(&texture, 100.0f, 50.0f, CrosshairColour{150, 0, 0, 255}));
    zdEndScene();
    EXPECT_GT((testsupport::BackBufferRGB(420, 190) >> 16) & 255, 100u) << "cull mode " << cull;
  }
  zdSetRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdDeleteTexture(texture.texture);
  texture.texture = nullptr;
}

TEST_F(CrosshairDrawTest, NoTextureOrNoImageDrawsNothing) {
  ResourceTexture unloaded(zkStringCRC("general\\effects"), "guncrosshair.bmp");
  zdPresentFrame(0, 0, 0, 0, 0);
  zdBeginScene();
  EXPECT_FALSE(DrawCrosshairQuad(nullptr, 0.0f, 0.0f, CrosshairColour{150, 150, 0, 255}));
  EXPECT_FALSE(DrawCrosshairQuad(&unloaded, 0.0f, 0.0f, CrosshairColour{150, 150, 0, 255}));
  zdEndScene();
  EXPECT_EQ(testsupport::BackBufferRGB(320, 240), 0u);
}

TEST_F(CrosshairDrawTest, MarkerSetIsBuiltAndNeverShows) {
  CrosshairOverlays o;
  o.Build(nullptr, 1280.0f, 720.0f);
  ASSERT_NE(o.crosshairSet, nullptr);
  EXPECT_STREQ(o.crosshairSet->name, "crosshair");
  EXPECT_EQ(o.crosshairSet->flags, 0x0Bu);
  for (int i = 0; i < kCrosshairTextureCount; ++i) {
    ASSERT_NE(o.crosshairTextures[i], nullptr);
    EXPECT_STREQ(o.crosshairTextures[i]->name, kCrosshairTextureFiles[i]);
  }
  // Sizes scale with the screen; images 3 and 10 are square.
  for (int i = 0; i < kCrosshairImageCount; ++i) {
    ASSERT_NE(o.crosshairOverlays[i], nullptr);
    EXPECT_EQ(o.crosshairOverlays[i]->parent, o.crosshairSet->root) << i;
    const bool square = i == 3 || i == 10;
    EXPECT_FLOAT_EQ(2.0f * o.crosshairOverlays[i]->halfWidth, 64.0f) << i;
    EXPECT_FLOAT_EQ(2.0f * o.crosshairOverlays[i]->halfHeight, square ? 64.0f : 48.0f) << i;
  }
  EXPECT_EQ(o.crosshairOverlays[2]->texture, o.crosshairTextures[3]);
  EXPECT_EQ(o.crosshairOverlays[9]->texture, o.crosshairTextures[3]);
  EXPECT_EQ(o.crosshairOverlays[10]->texture, o.crosshairTextures[8]);
  // Hidden: the root's alpha is 0 at once; moves and scales go to the root.
  o.HideSet();
  EXPECT_EQ(o.crosshairSet->root->GetPropertyComponent(OVP_COLOUR, 3), 0.0f);
  o.MoveRoot(10.0f, 20.0f);
  EXPECT_EQ(o.crosshairRootPos[0], 10.0f);
  EXPECT_TRUE(o.crosshairSet->root->IsAnimating(OVP_POSITION));
  o.PlaceImages(-1000.0f, 5.0f);
  EXPECT_EQ(o.crosshairOverlays[4]->GetPropertyComponent(OVP_POSITION, 0), -1000.0f);
  o.RecolourLockImages(2);
  EXPECT_GT(o.crosshairOverlays[2]->GetPropertyComponent(OVP_COLOUR, 0), 0.9f);
  EXPECT_EQ(o.crosshairSet->root->GetPropertyComponent(OVP_COLOUR, 3), 0.0f);
  // Nothing is missing here; a build without a set or textures must not
  // crash the other operations either.
  CrosshairOverlays empty;
  empty.HideSet();
  empty.MoveRoot(1.0f, 1.0f);
  empty.ScaleRoot(2.0f);
  empty.PlaceImages(0.0f, 0.0f);
  empty.RecolourLockImages(1);
  empty.SetMarkerLook(true, false);
  delete o.crosshairSet;
  for (ResourceTexture* t : o.crosshairTextures) delete t;
}

}  // namespace
