// The HUD of the demo stage as the game program shows it, run headless with a
// script in place of the player: once play starts the health bar (green, its
// length the hero's health), the armour strip, the current weapon's icon with
// its ammunition and the grenades stand where the layout puts them; a shot
// takes a round off the count; a hit in the fight shortens the bar. Through
// the front end with subtitles switched on, the hero's remark when he has
// stood still too long shows its line under the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_hud.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoHudLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The 640 x 480 layout: the bars' top left corner (5 - 272, 202 - 5 from the
// centre, anchored at their left and top edges), the health row in the bar
// texture's band, the armour row in its strip; the main weapon icon (128 x 64
// centred on 208 + 5, 170 - 5) and the ammunition text's box (right and bottom
// edge at 246.4 + 5, 148.667 - 5).
constexpr int kBarLeft = 320 + 5 - 272, kBarTop = 240 - (202 - 5);
constexpr int kHealthRow = kBarTop + (DemoHudLayout::kBarRows[0] + DemoHudLayout::kBarRows[1]) / 2;
constexpr int kArmourRow = kBarTop + (DemoHudLayout::kBarRows[2] + DemoHudLayout::kBarRows[3]) / 2;
constexpr int kIconX0 = 320 + 213 - 64, kIconY0 = 240 - 165 - 32;
constexpr int kAmmoX1 = 320 + 251, kAmmoY1 = 240 - 144;

bool green(int r, int g, int b) { return g > 150 && r < 90 && b < 90; }
bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

// The bar's shown length in pixels along its row: where the green ends.
int greenRun(const Picture& p, int row) {
  int n = 0;
  for (int x = kBarLeft; x < kBarLeft + 256; ++x) {
    int c[3];
    p.At(x, row, c);
    if (!green(c[0], c[1], c[2])) break;
    ++n;
  }
  return n;
}

// The last value of a "KEY%d" line before `before` in the log (-1: none).
int lastValue(const std::string& log, const std::string& key, size_t before) {
  int value = -1;
  for (size_t at = log.find(key); at != std::string::npos && at < before; at = log.find(key, at + 1))
    std::sscanf(log.c_str() + at + key.size(), "%d", &value);
  return value;
}

// The last "HUD: health N of M" before `before`: the fraction N / M (-1: none).
float lastHealthFraction(const std::string& log, size_t before) {
  float f = -1.0f;
  const std::string key = "HUD: health ";
  for (size_t at = log.find(key); at != std::string::npos && at < before; at = log.find(key, at + 1)) {
    int n = 0, m = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%d of %d", &n, &m) == 2 && m > 0) f = float(n) / float(m);
  }
  return f;
}

int barPixels(float fraction) { return int(std::lround((fraction * 0.63f + 0.02f) * 256.0f)); }

class HudRun : public GameRun {};

TEST_F(HudRun, HealthWeaponAndAmmunitionShowAndFollowAShotAndAHit) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(script::Stage(
      "wait Hero: controlled at\nframes 150\n" + script::Shot("hud.bmp") + "key MOUSE1\nframes 30\n" +
      script::Shot("shot.bmp") + script::kOffTheLedge + script::kIntoTheWave +
      "hold W\nframes 120\nrelease W\nwait HUD: health 9\nframes 2\n" + script::Shot("hit.bmp") + "quit\n"));
  expectCleanAndLoaded(r);
  // The HUD's own textures and font are all there.
  for (const char* file : {"health_bar.bmp", "armour_bar.bmp", "handgotb.ttf", "grenade.bmp", "buddymarker.bmp"})
    EXPECT_EQ(r.log.find(std::string("Could not find '") + file), std::string::npos) << file;

  const size_t hudShot = r.log.find("RunScript: screenshot hud.bmp");
  const size_t shotShot = r.log.find("RunScript: screenshot shot.bmp");
  const size_t hitShot = r.log.find("RunScript: screenshot hit.bmp");
  ASSERT_NE(hitShot, std::string::npos) << r.log;
  const int kind = lastValue(r.log, "HUD: weapon kind ", hudShot);
  ASSERT_GE(kind, 0) << r.log;
  // One round less after the shot.
  int clipBefore = 0, clipAfter = 0, restBefore = 0, restAfter = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + r.log.rfind("HUD: ammunition ", hudShot) + 16, "%d/%d", &clipBefore, &restBefore), 2);
  ASSERT_EQ(std::sscanf(r.log.c_str() + r.log.rfind("HUD: ammunition ", shotShot) + 16, "%d/%d", &clipAfter, &restAfter), 2);
  EXPECT_EQ(clipAfter, clipBefore - 1);
  EXPECT_EQ(restAfter, restBefore);

  Picture hud, shot, hit;
  ASSERT_TRUE(hud.Read(folder_ + "hud.bmp"));
  ASSERT_TRUE(shot.Read(folder_ + "shot.bmp"));
  ASSERT_TRUE(hit.Read(folder_ + "hit.bmp"));
  // Full health: a green bar 0.65 of its width, the dark background beyond.
  const float health = lastHealthFraction(r.log, hudShot);
  ASSERT_GT(health, 0.0f) << r.log;
  const int full = greenRun(hud, kHealthRow);
  EXPECT_NEAR(full, barPixels(health), 1);
  int beyond[3];
  hud.At(kBarLeft + full + 10, kHealthRow, beyond);
  EXPECT_LT(beyond[0] + beyond[1] + beyond[2], 200) << "the background past the bar's end";
  // The armour strip under it.
  EXPECT_GT(hud.Count(kBarLeft, kArmourRow, kBarLeft + 256, kArmourRow + 1, white), 100);
  // The current weapon's icon in its colour, the grenade icon and count left of it.
  const uint32_t icon = DemoHudLayout::IconColour(kind);
  const int ir = int(icon >> 16 & 0xFF), ig = int(icon >> 8 & 0xFF), ib = int(icon & 0xFF);
  const int iconPixels = hud.Count(kIconX0, kIconY0, kIconX0 + 128, kIconY0 + 64, [&](int r0, int g, int b) {
    return std::abs(r0 - ir) < 12 && std::abs(g - ig) < 12 && std::abs(b - ib) < 12;
  });
  EXPECT_GT(iconPixels, 128 * 64 / 2) << "weapon kind " << kind;
  // The count's digits changed where the text stands, and nothing else of the HUD did.
  const auto differs = [](const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    return gamerun::CountPairs(a, b, x0, y0, x1, y1,
                               [](const int* p, const int* q) { return p[0] != q[0] || p[1] != q[1] || p[2] != q[2]; });
  };
  EXPECT_GT(differs(hud, shot, kAmmoX1 - 90, kAmmoY1 - 24, kAmmoX1, kAmmoY1), 10) << "the ammunition count";
  EXPECT_EQ(differs(hud, shot, kBarLeft, kBarTop, kBarLeft + 256, kBarTop + 32), 0) << "the bars";
  // Hit: the bar is shorter, by the health lost.
  const float after = lastHealthFraction(r.log, hitShot);
  ASSERT_LT(after, health) << r.log;
  const int shortened = greenRun(hit, kHealthRow);
  EXPECT_LT(shortened, full);
  EXPECT_NEAR(shortened, barPixels(after), 1);
}

// The way into the demo stage with a stop on the way: from the main menu to
// Options, Audio, down to the subtitles, switched on and accepted; back to
// the main menu's first item, and on into a new game as usual.
std::string scriptSubtitlesOn() {
  std::string options = "key DOWN\nframes 20\nkey RETURN\nframes 90\nkey DOWN\nframes 20\nkey RETURN\nframes 150\n";
  for (int i = 0; i < 3; ++i) options += "key DOWN\nframes 30\n";
  options += "key RIGHT\nframes 40\nkey RETURN\nframes 60\nkey ESCAPE\nframes 90\nkey UP\nframes 20\n";
  return script::kToTheMainMenu + options + script::kNewGame;
}

TEST_F(HudRun, TheHerosRemarkShowsItsSubtitleWhenSubtitlesAreOn) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(scriptSubtitlesOn() + "frames 600\n" + script::Shot("before.bmp") +
                                    "wait Subtitle:\nframes 25\n" + script::Shot("subtitle.bmp") + "quit\n",
                                {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  // Left standing, the hero remarks on it; the line's key names its subtitle.
  gamerun::GameRun::expectInOrder(r.log, {"play starts", "RunScript: screenshot before.bmp", "Speech: line \"s_dresko",
                                          "Subtitle: STR_DRESKO_", "RunScript: screenshot subtitle.bmp"});
  Picture before, subtitle;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(subtitle.Read(folder_ + "subtitle.bmp"));
  // The line's light grey letters in the box under the centre (at 145 below it).
  const auto letters = [](int r0, int g, int b) {
    return r0 > 190 && g > 190 && b > 190 && std::abs(r0 - g) < 12 && std::abs(g - b) < 12;
  };
  const int without = before.Count(40, 240 + 120, 600, 240 + 170, letters);
  const int with = subtitle.Count(40, 240 + 120, 600, 240 + 170, letters);
  EXPECT_GT(with, without + 150) << "the subtitle's letters";
}

}  // namespace
