// The marks the combat leaves on the demo stage, played by the game program
// with a script: a shot at the stone wall leaves a dark hole where it struck
// (and nowhere else on the wall), and a grenade's blast leaves a scorch on
// the floor that stays after the blast and is gone once its hold and fade
// have run out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
using gamerun::Sum;
namespace script = gamerun::script;

// Down off the ledge, to the floor before the wall; one round at it. The
// pictures are taken once the impact's dust has gone.
const std::string kHoleScript = script::Stage(script::kFadedIn + script::kOffTheLedge + R"(draw on
frames 2
shot before.bmp
key MOUSE1
wait Combat: bullet holes 1
frames 100
shot after.bmp
draw off
quit
)");

// A grenade from the ledge bursts on the floor below; he follows it down,
// looks down at the floor where it burst, and looks again half a minute on
// (the scorch holds for 20 s and fades over 8 s).
const std::string kScorchScript = script::Stage(R"(wait Hero: controlled at
frames 160
key MOUSE2
wait Combat: hero throws a grenade
wait Combat: crate_wood_2 breaks in the blast
frames 100
hold W
frames 50
release W
wait Hero: lands at
frames 200
)" + script::kLookDown + R"(shot scorched.bmp
draw off
frames 1500
)" + script::Shot("faded.bmp") + "quit\n");

// Pixels of the rectangle at least `by` (> 0) darker (summed over the
// channels) in `b` than in `a`.
int Darker(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int by) {
  return gamerun::Changed(a, b, x0, y0, x1, y1, -by);
}

class MarksRun : public GameRun {};

TEST_F(MarksRun, AShotAtTheWallLeavesADarkHoleWhereItStruck) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kHoleScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "Hero: lands at", "RunScript: screenshot before.bmp", "HUD: ammunition 24/",
                        "Combat: bullet holes 1, the newest at (", "RunScript: screenshot after.bmp", "quit",
                        "Resource list is clean"});
  // On the wall's face (its front lies at z = 800), in front of the hero.
  const size_t at = r.log.find("Combat: bullet holes 1, the newest at (");
  ASSERT_NE(at, std::string::npos);
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + at + 39, "%f, %f, %f", &x, &y, &z), 3);
  EXPECT_NEAR(z, 800.0f, 0.5f) << "on the wall's face";
  EXPECT_GT(y, 100.0f);
  EXPECT_LT(y, 300.0f);

  Picture before, after;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(after.Read(folder_ + "after.bmp"));
  ASSERT_EQ(before.width, 640);
  // The round went where the crosshair points, the middle of the picture:
  // the wall is nearly black there, around the crosshair's own strokes (which
  // hide most of a hole of the smallest sizes) ...
  EXPECT_GE(Darker(before, after, 305, 225, 335, 255, 120), 6) << "the hole";
  EXPECT_GT(after.Count(305, 225, 335, 255, [](int r, int g, int b) { return r + g + b < 60; }), 5);
  EXPECT_EQ(before.Count(305, 225, 335, 255, [](int r, int g, int b) { return r + g + b < 60; }), 0);
  // ... and nowhere else on the wall (the on-screen text below it comes and goes).
  int elsewhere = 0;
  for (int yy = 130; yy < 320; ++yy)
    for (int xx = 130; xx < 440; ++xx) {
      if (xx >= 295 && xx < 345 && yy >= 215 && yy < 265) continue;
      elsewhere += Darker(before, after, xx, yy, xx + 1, yy + 1, 60);
    }
  EXPECT_EQ(elsewhere, 0);
}

// The floor's grey as lit in the arena.
bool floorGrey(int r, int g, int b) { return r == 80 && g == 80 && b == 80; }

TEST_F(MarksRun, AGrenadesBlastLeavesAScorchOnTheFloorUntilItsHoldAndFadeRunOut) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kScorchScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "Combat: hero throws a grenade, 2 left", "Combat: scorch marks 1",
                        "Combat: crate_wood_2 breaks in the blast", "Hero: lands at",
                        "RunScript: screenshot scorched.bmp", "RunScript: screenshot faded.bmp", "quit",
                        "Resource list is clean"});
  Picture scorched, faded;
  ASSERT_TRUE(scorched.Read(folder_ + "scorched.bmp")) << r.log;
  ASSERT_TRUE(faded.Read(folder_ + "faded.bmp"));
  // Half a minute on the floor ahead of him is its plain grey again ...
  const int plainFloor = faded.Count(0, 150, 640, 480, floorGrey);
  EXPECT_GT(plainFloor, 100000) << "the floor ahead, looked down at";
  // ... where the scorch had darkened much of it, most in its middle (the
  // texture's light centre takes more than 40% of the light) and less
  // towards its rim.
  int scorchedFloor = 0, deep = 0;
  for (int y = 150; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      int before[3], now[3];
      faded.At(x, y, before);
      scorched.At(x, y, now);
      if (!floorGrey(before[0], before[1], before[2])) continue;
      scorchedFloor += Sum(now) <= Sum(before) - 30 ? 1 : 0;
      deep += Sum(now) * 10 <= Sum(before) * 6 ? 1 : 0;
    }
  EXPECT_GT(scorchedFloor, 40000) << "the scorch";
  EXPECT_GT(deep, 10000) << "its dark middle";
  EXPECT_LT(deep, scorchedFloor * 2 / 3) << "fading out towards its rim";
}

}  // namespace
