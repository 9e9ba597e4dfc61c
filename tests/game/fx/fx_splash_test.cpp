// SPLASH, MUZZLEFLASH, GLINT and BLOODSTAIN: the rules each type runs by,
// started from definition scripts through the manager.
#include <cmath>
#include <cstring>
#include <string>

#include "fx_types_fixture.h"
#include "fx_view.h"
#include "engine/display/displaystate.h"
#include "game/fx/fx_bloodstain.h"
#include "game/fx/fx_glint.h"
#include "game/fx/fx_muzzleflash.h"
#include "game/fx/fx_splash.h"
#include "game/shell/gamesettings.h"

namespace {

// Runs four effect types from short scripts and compares their state with values worked out by
// hand. Most tests start one effect, move it on by calling its Update directly or by writing its
// age, and then read its fields or the pixels it draws. Calling Update on the effect itself lets a
// test choose the time step and see the return value, which is false once the effect is over.
// Tests that start several effects kill the old one and release its script before the next.
// TearDown puts FrameFactor back to 1 before the base cleans up.
class SplashTest : public FxTypeTest {
 protected:
  void TearDown() override {
    FrameFactor = 1.0f;
    FxTypeTest::TearDown();
  }
};

// SPLASH TIME, frames, RIPPLE DELTA SIZE and RIPPLE FADE TIME vary; the
// ripple starts at half-size 0.1 m and its colour is (1, 1, 1, 1).
std::string SplashScript(float splashTime, int frames, float fadeTime) {
  // The order of the values is what gives them their meaning, so a value added or moved here
  // shifts those after it.
  return "\"splash\" SPLASH 1 END 1.0 TIME { 0.0 " + std::to_string(splashTime) +
         " \"qwripples.bmp\" \"qwsplash1.gif\" " + std::to_string(frames) + " 1.0 1.0 0.1 1.1 1.0 1.0 1.0 1.0 " +
         std::to_string(fadeTime) + " 1.0 1.0 1.0 1.0 }";
}

TEST_F(SplashTest, TheRippleSpreadsAndFadesAndTheSplashEndsWithItsLifetime) {
  CFxSplash* s = Start<CFxSplash>(SplashScript(0.4f, 8, 1.0f).c_str(), 2.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->rippleHalfSize, 10.0f);
  EXPECT_TRUE(s->Update(0.5f));
  // The half-size grows by 1.1 m a second, 110 units, so half a second adds 55 and gives 65.
  EXPECT_FLOAT_EQ(s->rippleHalfSize, 10.0f + 110.0f * 0.5f);
  // Frames: trunc(8 x age / 0.4 + 0.5), held on the last frame (7): frame 8
  // would wrap round to the first in the last 1/16 of the splash time.
  const struct {
    float age;
    int32_t frame;
  } frames[] = {{0.0f, 0}, {0.03f, 1}, {0.2f, 4}, {0.36f, 7}, {0.38f, 7}, {0.399f, 7}, {0.5f, 7}};
  // Writing the age directly tests the frame choice alone. At 0.03 the sum is 0.6 + 0.5 = 1.1,
  // frame 1; at 0.38 it is 7.6 + 0.5 = 8.1, which is held at 7.
  for (const auto& f : frames) {
    s->age = f.age;
    EXPECT_EQ(s->SplashFrame(), f.frame) << f.age;
  }
  // The ripple fades from its fade time (1.0) to the end of its lifetime (2.0).
  s->age = 1.5f;
  s->Draw();
  // Halfway from 1.0 to 2.0 half the alpha is left: 127 x 0.5 = 63.5, truncated to 63. The vertex
  // colour takes its top byte from the table entry for that alpha.
  EXPECT_EQ(s->rippleAlpha, 63);
  EXPECT_EQ(s->ripple[0].diffuse & 0xFF000000u, zdColourTableAlpha[63] & 0xFF000000u);
  // 1.9 + 0.2 passes the lifetime of 2.0, so this update reports the end.
  s->age = 1.9f;
  EXPECT_FALSE(s->Update(0.2f)) << "no shutdown: it ends with its lifetime";
}

TEST_F(SplashTest, ARippleWhoseFadeTimeLiesBeyondTheLifetimeNeverFades) {
  CFxSplash* s = Start<CFxSplash>(SplashScript(0.4f, 8, 5.0f).c_str(), 2.0f);
  ASSERT_NE(s, nullptr);
  // Read before any draw, as the colour an unfaded ripple must still have just before its end.
  const uint32_t colour = s->ripple[0].diffuse;
  s->age = 1.99f;
  s->Draw();
  EXPECT_EQ(s->ripple[0].diffuse, colour);
  // A splash time of 0 shows no billboard and divides by nothing.
  manager->KillAll();
  data->ReleaseScript(1);
  CFxSplash* flat = Start<CFxSplash>(SplashScript(0.0f, 8, 1.0f).c_str(), 2.0f);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->SplashFrame(), 7);
}

TEST_F(SplashTest, AfterItsSplashTimeOnlyTheRippleIsDrawn) {
  openDisplay();
  fxview::LookAtOrigin();
  zdSetCameraPosition(0, 0, -200);
  // One frame and a fade time beyond the lifetime keep the picture steady, so the splash time
  // alone decides what changes between the two draws.
  CFxSplash* s = Start<CFxSplash>(SplashScript(0.4f, 1, 5.0f).c_str(), 2.0f);
  ASSERT_NE(s, nullptr);
  // The billboard stands 100 units tall above the point; the ripple lies flat
  // (edge-on from a camera at its height).
  fxview::DrawFrame([&] { s->Draw(); });
  EXPECT_NE(pixel(320, 240 - 40), 0u) << "the billboard while the splash shows";
  s->age = 0.5f;
  fxview::DrawFrame([&] { s->Draw(); });
  EXPECT_EQ(pixel(320, 240 - 40), 0u) << "only the ripple after the splash time";
}

TEST_F(SplashTest, TypesThatNeedAPlaceAreNotMadeWithoutOne) {
  // Each script gives only its first few values, yet each must still parse as one definition. The
  // start then fails for want of a transform and returns null.
  const char* scripts[] = {
      "\"a\" SPLASH 1 END 1.0 TIME { 0.0 0.4 }",
      "\"a\" MUZZLEFLASH 1 END 1.0 TIME { 0.0 2.5 }",
      "\"a\" BLOODSTAIN 1 END 1.0 TIME { 0.0 \"stain.bmp\" 10.0 }",
  };
  for (const char* script : scripts) {
    ASSERT_EQ(data->ParseScript(script, 1), 1);
    EXPECT_EQ(manager->StartEffect("a", nullptr, 1.0f), nullptr) << script;
    data->ReleaseScript(1);
  }
  EXPECT_NE(log().find("started without a place"), std::string::npos);
  ASSERT_EQ(data->ParseScript("\"g\" GLINT 1 END 1.0 TIME { 0.0 \"glint.bmp\" 0.1 }", 1), 1);
  EXPECT_NE(manager->StartEffect("g", nullptr, 1.0f), nullptr) << "a glint twinkles at the origin";
}

std::string FlashScript(int frames, float frameTime) {
  // Two numbers, twelve texture names, the colour, and then the frame count and the time per
  // frame, in the order the effect reads them.
  std::string s = "\"flash\" MUZZLEFLASH 1 END 1.0 TIME { 0.0 2.0 5.0";
  for (int i = 0; i < 12; ++i) s += " \"t" + std::to_string(i) + ".bmp\"";
  return s + " 1.0 1.0 1.0 1.0 " + std::to_string(frames) + " " + std::to_string(frameTime) + " }";
}

TEST_F(SplashTest, AMuzzleFlashPlaysItsFramesOnceAndIsSizedByTheTransformsScale) {
  const struct {
    int frames, made;
    float frameTime;
    int updates;  // of 1/60 s while it lives
  } cases[] = {{1, 1, 0.05f, 2}, {3, 3, 0.05f, 8}, {9, 6, 0.0f, 5}, {0, 1, 0.0f, 0}};
  for (const auto& c : cases) {
    CFxMuzzleFlash* f = Start<CFxMuzzleFlash>(
        FlashScript(c.frames, c.frameTime).c_str(), 1.0f,
        new CFixedEffectTransform(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{3, 1, 1, 1}));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->frameCount, c.made) << c.frames;
    // The transform's scale is 3 in x and 1 in y and z, so these results can only come from x: a
    // flash size of 3 and a cone length of 2.0 x 3 = 6.
    EXPECT_FLOAT_EQ(f->flashSize, 3.0f);
    EXPECT_FLOAT_EQ(f->coneLengthScale, 6.0f);
    EXPECT_NE(f->flashTextures[c.made - 1], nullptr);
    int updates = 0;
    while (f->Update(1.0f / 60.0f) && updates < 100) ++updates;
    EXPECT_EQ(updates, c.updates) << c.frames << " frames of " << c.frameTime;
    manager->KillAll();
    data->ReleaseScript(1);
  }
}

TEST_F(SplashTest, AGlintWaitsRisesHoldsAndFadesAndEndsWhileDarkOnceShutDown) {
  // Wait rate 0.25 (0.05..0.25 a frame step), hold 0.5, rise and fade 0.25.
  CFxGlint* g = Start<CFxGlint>("\"g\" GLINT 1 END 1.0 TIME { 0.0 \"glint.bmp\" 0.25 0.5 0.25 20.0 0.1 0.0 3.0 }",
                                -1.0f);
  ASSERT_NE(g, nullptr);
  FrameFactor = 1.0f;
  int steps = 0;
  while (g->glintState == GLINT_WAITING && steps < 100) g->Update(1.0f / 60.0f), ++steps;
  // At the slowest rate, 0.05 a step, the wait takes 20 steps. One more is allowed for rounding.
  EXPECT_LE(steps, 21);
  ASSERT_EQ(g->glintState, GLINT_RISING);
  EXPECT_GE(g->size, 16.0f);
  EXPECT_LE(g->size, 20.0f);
  const float radius = std::sqrt(g->offset[0] * g->offset[0] + g->offset[2] * g->offset[2]);
  EXPECT_GE(radius, 2.0f);
  EXPECT_LE(radius, 5.0f);
  float last = 0.0f;
  // At 0.25 a step, four steps bring the intensity from 0 to 1, and the fourth also moves the
  // glint on to holding.
  for (int i = 0; i < 4; ++i) {
    g->Update(1.0f / 60.0f);
    EXPECT_GT(g->intensity, last - 1e-6f);
    last = g->intensity;
  }
  EXPECT_FLOAT_EQ(g->intensity, 1.0f) << "brightest at the end of its rise";
  EXPECT_EQ(g->glintState, GLINT_HOLDING);
  while (g->glintState == GLINT_HOLDING) g->Update(1.0f / 60.0f);
  ASSERT_EQ(g->glintState, GLINT_FADING);
  g->Update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(g->intensity, 0.75f);
  manager->ShutdownEffect(g);
  // The shutdown comes at 0.75, so this step still leaves light to fade. Once dark, the glint ends
  // and does not go back to waiting.
  EXPECT_TRUE(g->Update(1.0f / 60.0f)) << "still fading";
  int more = 0;
  while (g->Update(1.0f / 60.0f) && more < 100) ++more;
  EXPECT_LT(more, 5) << "a shut-down glint ends as soon as it is dark";
}

TEST_F(SplashTest, ABloodStainGrowsByAShrinkingStepAndFadesPerUpdate) {
  CFxBloodStain* b = Start<CFxBloodStain>(
      "\"stain\" BLOODSTAIN 1 END 1.0 TIME { 0.0 \"stain.bmp\" 10.0 0.08 1.0 0.0 0.0 0.1 }", 1.0f);
  ASSERT_NE(b, nullptr);
  const struct {
    // Each update adds the growth to the size, then takes 0.04 off the growth and 0.03 off the
    // alpha, neither going below 0: 10 + 0.08 = 10.08, then 10.08 + 0.04 = 10.12, where the size
    // stays.
    float size, growth, alpha;
  } steps[] = {{10.08f, 0.04f, 0.07f}, {10.12f, 0.0f, 0.04f}, {10.12f, 0.0f, 0.01f}, {10.12f, 0.0f, 0.0f},
               {10.12f, 0.0f, 0.0f}};
  for (const auto& s : steps) {
    // Steps of 5 s against a lifetime of 1 s show that neither the frame time nor the lifetime
    // counts here.
    EXPECT_TRUE(b->Update(5.0f)) << "per update, whatever the frame time; never by itself";
    EXPECT_NEAR(b->ValueFloat(1), s.size, 1e-5f);
    EXPECT_NEAR(b->ValueFloat(2), s.growth, 1e-6f);
    EXPECT_NEAR(b->ValueFloat(6), s.alpha, 1e-6f);
  }
  EXPECT_FLOAT_EQ(b->age, 0.0f) << "the stain does not age";
}

}  // namespace
