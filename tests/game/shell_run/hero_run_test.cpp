// The hero played in the demo stage by the game program, run headless with a
// script in place of the player: he stands on his ledge when play starts,
// walks while forward is held, falls off the ledge and lands, the mouse turns
// the view, his shots at the crate before him damage it until it breaks and
// empty the clip that a reload fills again from what he carries; the run ends
// with no error line and nothing left on the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demodata.h"
#include "tools/demodata/demostage.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// A "Hero: WHAT at (x, y, z) [aiming at N degrees]" line of the stage's log.
struct HeroPlace {
  bool found = false;
  float x = 0, y = 0, z = 0, heading = 0;
};

// The n-th (from 0) line of the log that starts with the text.
HeroPlace heroPlace(const std::string& log, const std::string& what, int n) {
  HeroPlace p;
  const std::string key = "Hero: " + what + " at (";
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = log.find(key, at);
    if (at == std::string::npos) return p;
    at += key.size();
  }
  // The place, and the aim's heading where the line gives it.
  p.found = std::sscanf(log.c_str() + at, "%f, %f, %f) aiming at %f degrees", &p.x, &p.y, &p.z, &p.heading) >= 3;
  return p;
}

struct Reload {
  bool found = false;
  int kind = 0, clipBefore = 0, clipAfter = 0, reserveBefore = 0, reserveAfter = 0;
};

Reload reloadLine(const std::string& log) {
  Reload r;
  const size_t at = log.find("Hero: reloaded weapon kind ");
  if (at == std::string::npos) return r;
  r.found = std::sscanf(log.c_str() + at, "Hero: reloaded weapon kind %d: clip %d -> %d, reserve %d -> %d", &r.kind,
                        &r.clipBefore, &r.clipAfter, &r.reserveBefore, &r.reserveAfter) == 5;
  return r;
}

bool sky(int r, int g, int b) { return r == 64 && g == 96 && b == 128; }
bool wall(int r, int g, int b) { return b > 100 && r < 50 && g < 50; }
// The wooden crate as lit in the demo stage, whole and damaged.
bool wood(int r, int g, int b) { return r > 100 && r < 125 && g > 62 && g < 82 && b < 35; }
bool damagedWood(int r, int g, int b) { return r > 80 && r < 100 && g > 46 && g < 66 && b < 32; }
// The hero's dark hair and his skin.
bool hair(int r, int g, int b) { return r > 20 && r < 48 && g <= r && g > r - 4 && b <= g && b > g - 8; }
bool skin(int r, int g, int b) { return r > 180 && r < 220 && g > 115 && g < 150 && b > 70 && b < 105; }

std::string heroScript() {
  // Forward for one second: off the ledge he falls and lands; then down
  // onto the crate in front of him (the level aim passes over it).
  std::string s = script::Stage(script::kFadedIn + "shot standing.bmp\n" + script::kOffTheLedge + "shot walked.bmp\n" +
                                script::kLookDown + R"(shot aimed.bmp
draw off
# each press fires a burst; at half its health the crate turns damaged
key MOUSE1
frames 20
key MOUSE1
wait Hero: crate_wood_1 damaged, health 20
frames 20
shot damaged.bmp
key MOUSE1
frames 20
key MOUSE1
wait Hero: crate_wood_1 breaks
frames 20
shot broken.bmp
draw on
)");
  for (int i = 0; i < 20; ++i) s += "mouse 200 0\n";
  s += R"(frames 30
shot turned.bmp
draw off
hold W
frames 25
release W
frames 20
# a burst from the long gun, then a reload
hold MOUSE1
frames 100
release MOUSE1
frames 10
key R
wait Hero: reloaded
frames 20
quit
)";
  return s;
}

class HeroRun : public GameRun {};

TEST_F(HeroRun, TheHeroStandsWalksBreaksACrateTurnsFiresAndReloads) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(heroScript());
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "Hero: controlled at", "RunScript: screenshot standing.bmp",
                        "Hero: starts moving", "Hero: falls", "Hero: lands", "RunScript: screenshot walked.bmp",
                        "RunScript: screenshot aimed.bmp", "Hero: crate_wood_1 damaged, health 30",
                        "Hero: crate_wood_1 damaged, health 20", "RunScript: screenshot damaged.bmp",
                        "Hero: crate_wood_1 damaged, health 10", "Hero: crate_wood_1 breaks",
                        "RunScript: screenshot broken.bmp", "RunScript: screenshot turned.bmp", "Hero: stops", "Hero: reloaded", "quit",
                        "GameShutdown: shutting down", "Resource list is clean"});

  // He stands where the level puts him, looking along his facing (+z, to
  // the crates: a heading of half a turn).
  const float* at = demodata::DemoStageLayout::kHeroAt;
  const HeroPlace start = heroPlace(r.log, "controlled", 0);
  ASSERT_TRUE(start.found) << r.log;
  EXPECT_FLOAT_EQ(start.x, at[0]);
  EXPECT_FLOAT_EQ(start.y, at[1]);
  EXPECT_FLOAT_EQ(start.z, at[2]);
  EXPECT_NEAR(std::fabs(start.heading), 180.0f, 1.0f);
  // A second of forward takes him along his aim off the ledge's edge: he
  // falls and lands on the floor with the landing animation.
  const HeroPlace fall = heroPlace(r.log, "falls", 0), landed = heroPlace(r.log, "lands", 0);
  ASSERT_TRUE(fall.found && landed.found) << r.log;
  EXPECT_NEAR(fall.x, at[0], 20.0f) << "straight on";
  EXPECT_GT(fall.z, demodata::DemoStageLayout::kLedgeHi[2]) << "past the ledge's edge";
  EXPECT_NEAR(landed.y, 0.0f, 1.0f) << "on the floor";
  EXPECT_GT(landed.z, fall.z - 1.0f);
  const size_t landLine = r.log.find("Hero: lands at");
  ASSERT_NE(landLine, std::string::npos);
  EXPECT_NE(r.log.find("_land\"", landLine), std::string::npos) << "the landing animation plays";
  // The mouse turned his aim (and with it the next walk's direction).
  const HeroPlace turned = heroPlace(r.log, "stops", 0);
  ASSERT_TRUE(turned.found) << r.log;
  const float turn = std::remainder(turned.heading - start.heading, 360.0f);
  EXPECT_GT(std::fabs(turn), 10.0f) << r.log;
  // The burst spent rounds from the clip; the reload filled it from what he
  // carries (the reserve counts the clip's rounds too).
  const Reload reload = reloadLine(r.log);
  ASSERT_TRUE(reload.found) << r.log;
  EXPECT_EQ(reload.kind, demodata::DemoStageLayout::kHeroLongGun);
  EXPECT_GT(reload.clipAfter, reload.clipBefore);
  EXPECT_LT(reload.reserveAfter, demodata::DemoStageLayout::kHeroLongGunRounds) << "the shots came from the reserve";
  EXPECT_EQ(reload.reserveAfter, reload.reserveBefore) << "a reload only moves rounds into the clip";
  EXPECT_LE(reload.clipAfter, reload.reserveAfter);

  // The pictures: from the ledge the follow camera shows him before the
  // back wall; down by the crates the wall fills more of the view; turned,
  // the view has left the wall.
  Picture standing, walkedShot, turnedShot, aimed, damaged, broken;
  ASSERT_TRUE(standing.Read(folder_ + "standing.bmp")) << r.log;
  ASSERT_TRUE(walkedShot.Read(folder_ + "walked.bmp"));
  ASSERT_TRUE(turnedShot.Read(folder_ + "turned.bmp"));
  ASSERT_TRUE(aimed.Read(folder_ + "aimed.bmp"));
  ASSERT_TRUE(damaged.Read(folder_ + "damaged.bmp"));
  ASSERT_TRUE(broken.Read(folder_ + "broken.bmp"));
  // With the ledge's wall close behind him the camera stays behind his head
  // (it sat in it): his hair at the foot of the level view, his head and
  // shoulders when he looks down at the crate.
  EXPECT_GT(walkedShot.Count(220, 440, 420, 480, hair), 200) << "his head at the foot of the view";
  EXPECT_GT(aimed.Count(220, 340, 420, 480, hair), 3000) << "his head";
  EXPECT_GT(aimed.Count(220, 340, 420, 480, skin), 1000) << "his neck";
  // The crate under the crosshair: whole, then its damaged model, then gone.
  EXPECT_GT(aimed.Count(260, 180, 380, 300, wood), 10000) << "the crate under the crosshair";
  EXPECT_LT(damaged.Count(260, 180, 380, 300, wood), 100) << "no longer whole";
  EXPECT_GT(damaged.Count(260, 180, 380, 300, damagedWood), 10000) << "the damaged crate";
  EXPECT_LT(broken.Count(260, 180, 380, 300, [](int r0, int g, int b) { return wood(r0, g, b) || damagedWood(r0, g, b); }),
            100)
      << "the crate broke";
  EXPECT_GT(standing.Count(270, 270, 370, 480, [](int r0, int g, int b) { return !sky(r0, g, b); }), 8000)
      << "the hero on his ledge";
  const int wallStanding = standing.Count(0, 0, 640, 480, wall);
  EXPECT_GT(wallStanding, 20000) << "the back wall";
  EXPECT_GT(walkedShot.Count(0, 0, 640, 480, wall), wallStanding * 3 / 2) << "nearer the wall";
  EXPECT_LT(turnedShot.Count(0, 0, 640, 480, wall), wallStanding / 2) << "turned away from it";
  // How far the view turns depends on how long the mouse keeps reporting
  // its last move (real time): the view changed, whatever it shows now.
  int changed = 0;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2) {
      int a[3], b[3];
      walkedShot.At(x, y, a);
      turnedShot.At(x, y, b);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++changed;
    }
  EXPECT_GT(changed, 200) << "the turned view";
}


// Down from the ledge, Escape opens the pause menu over the stage with him in
// it, Continue lets him walk on, Restart loads the stage afresh with him back
// on his ledge, and Quit returns to the front end.
const std::string kPauseScript = script::kFadedIn + script::kOffTheLedge + R"(draw on
frames 2
shot playing.bmp
key ESCAPE
wait PauseMenu: open
frames 50
shot paused.bmp
key RETURN
wait PauseMenu: continue
frames 20
hold S
frames 30
release S
frames 20
)" + script::kPauseRestart + script::kPressFireToPlay +
                                  "wait Hero: controlled at\nframes 115\n" + script::kPauseQuit + "frames 30\nquit\n";

bool titleOrange(int r, int g, int b) { return r > 200 && g > 130 && g < 210 && b < 60; }

TEST_F(HeroRun, ThePauseMenuOverHimContinuesRestartsAndQuits) {
  writeData(demodata::Options{false, {}});
  // From the front end, so that quitting the stage has somewhere to go.
  const RunResult r = runScript(gamerun::kScriptIntoTheDemoStage + kPauseScript, {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"FrontEndGameState: starting stage 1", "play starts", "Hero: controlled at", "Hero: lands",
                        "RunScript: screenshot playing.bmp", "PauseMenu: open",
                        "RunScript: screenshot paused.bmp", "PauseMenu: continue", "Hero: stops", "PauseMenu: open", "PauseMenu: restart?", "PauseMenu: restarting stage 1",
                        "play starts", "Hero: controlled at", "PauseMenu: open", "PauseMenu: quit?",
                        "PauseMenu: quitting the stage", "FrontEndGameState: title screen",
                        "GameShutdown: shutting down", "Resource list is clean"});
  // After Continue he walks again from where he stood.
  const HeroPlace landed = heroPlace(r.log, "lands", 0), stopped = heroPlace(r.log, "stops", 0);
  ASSERT_TRUE(landed.found && stopped.found) << r.log;
  EXPECT_LT(stopped.z, landed.z - 20.0f) << "backwards, away from the crates";
  // The restart puts him back on his ledge.
  const HeroPlace again = heroPlace(r.log, "controlled", 1);
  ASSERT_TRUE(again.found) << r.log;
  const float* at = demodata::DemoStageLayout::kHeroAt;
  EXPECT_FLOAT_EQ(again.x, at[0]);
  EXPECT_FLOAT_EQ(again.y, at[1]);
  EXPECT_FLOAT_EQ(again.z, at[2]);

  Picture playing, paused;
  ASSERT_TRUE(playing.Read(folder_ + "playing.bmp")) << r.log;
  ASSERT_TRUE(paused.Read(folder_ + "paused.bmp"));
  EXPECT_EQ(playing.Count(200, 130, 440, 170, titleOrange), 0) << "no menu while playing";
  EXPECT_GT(paused.Count(200, 130, 440, 170, titleOrange), 100) << "the menu's title over the stage";
}


// With a fixed frame time a scripted mouse move turns the view by the same
// amount in every run, however fast the frames pass on the wall clock.
TEST_F(HeroRun, AScriptedMouseMoveTurnsHimTheSameInEveryRun) {
  writeData(demodata::Options{false, {}});
  std::string turn = script::kFadedIn + "draw on\n";  // the look follows the mouse in the frames the game draws
  for (int i = 0; i < 6; ++i) turn += "mouse 150 0\nframes 3\n";
  turn += "frames 10\ndraw off\nhold S\nframes 10\nrelease S\nwait Hero: stops\nquit\n";
  float heading[2] = {};
  for (float& h : heading) {
    const RunResult r = runStageScript(script::Stage(turn));
    ASSERT_EQ(r.status, 0) << r.log;
    const HeroPlace start = heroPlace(r.log, "controlled", 0), stopped = heroPlace(r.log, "stops", 0);
    ASSERT_TRUE(start.found && stopped.found) << r.log;
    h = std::remainder(stopped.heading - start.heading, 360.0f);
  }
  EXPECT_GT(std::fabs(heading[0]), 5.0f) << "the mouse turned him";
  EXPECT_EQ(heading[0], heading[1]);
}

}  // namespace
