// The screen effect on the software device: at level 128 the frame goes
// straight to the back buffer; otherwise the capture is blended back over it
// with the level as alpha, and the present's clear mask follows.
#include "game/fx/screenfx.h"

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/shell/gamesettings.h"

namespace {

class ScreenFXTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    settings = new GameSettings;
    TheGameSettings = settings;
  }
  void TearDown() override {
    DestroyScreenFX(&holder);
    TheGameSettings = nullptr;
    delete settings;
    FxTest::TearDown();
  }
  // The back buffer blue, then a frame whose scene is all red.
  void Frame(float level) {
    settings->saturation = level;
    zdSetRenderTarget(nullptr, 0, 0, 255, 255, 1.0f, 3);
    zdBeginScene();
    BeginScreenFX(&holder);
    zdClear(255, 0, 0, 255, 1.0f, 0, 0xF);
    EndScreenFX(&holder);
    zdEndScene();
  }
  GameSettings* settings = nullptr;
  CScreenFX* holder = nullptr;
};

TEST_F(ScreenFXTest, TheLevelBlendsTheCaptureOverTheBackBuffer) {
  openDisplay();
  ASSERT_EQ(CreateScreenFX(&holder), 1);
  ASSERT_NE(holder->target, nullptr);
  EXPECT_EQ(holder->width, 512) << "power-of-two sides, rounded down";
  EXPECT_EQ(holder->height, 256);
  struct Case {
    float level;
    uint32_t redMin, redMax, blueMin, blueMax;
    uint32_t clearMask;
  } cases[] = {
      {128.0f, 250, 255, 0, 0, 255},    // the scene straight into the back buffer
      {255.0f, 240, 255, 0, 15, 16},    // the capture replaces the colour
      {0.0f, 0, 0, 250, 255, 16},       // the capture is invisible
      {127.9f, 245, 255, 0, 8, 16},     // alpha 127 of the engine's 128: nearly all capture
      {64.0f, 110, 145, 110, 145, 16},  // half and half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Frame(c.level);
    const uint32_t p = pixel(320, 240);
    EXPECT_GE(p >> 16 & 255, c.redMin) << std::hex << p;
    EXPECT_LE(p >> 16 & 255, c.redMax) << std::hex << p;
    EXPECT_GE(p & 255, c.blueMin) << std::hex << p;
    EXPECT_LE(p & 255, c.blueMax) << std::hex << p;
    EXPECT_EQ(settings->gameClearMask, c.clearMask);
    EXPECT_EQ(zdDisplayState.currentRenderTarget, &zdBackBufferTarget) << "the frame ends on the back buffer";
  }
}

TEST_F(ScreenFXTest, WithoutATargetTheFrameIsDrawnNormally) {
  openDisplay();
  ASSERT_EQ(CreateScreenFX(&holder), 1);
  holder->ReleaseTarget();
  ASSERT_EQ(holder->target, nullptr);
  Frame(64.0f);
  const uint32_t p = pixel(320, 240);
  EXPECT_GE(p >> 16 & 255, 250u) << std::hex << p;
  EXPECT_EQ(p & 255, 0u) << std::hex << p;
  EXPECT_EQ(settings->gameClearMask, 255u) << "no redraw, no change of the clear mask";
  DestroyScreenFX(&holder);
  EXPECT_EQ(holder, nullptr);
  BeginScreenFX(&holder);
  EndScreenFX(&holder);
}

}  // namespace
