// The game as a player meets it, run headless on the demo data with a script
// in place of the player: the title, the main menu's New game, the new-game
// video, the stage's loading screen, the world once its package is in, play
// with the level script's on-screen text, the way back to the front end
// through the developer menu's End State, and the end of the program through
// its Quit Game, with pictures taken on the way and no heap left in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

bool orange(int r, int g, int b) { return r > 180 && g > 40 && g < 150 && b < 60; }
bool light(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
bool reddish(int r, int g, int b) { return r > 100 && g < 40 && b < 40; }
bool skyish(int r, int, int b) { return b > 80 && b > r; }

// The player's way through, step by step; each wait names a line of the log.
// The developer menu: gamestate, File, then `item` (from its first).
std::string developerFileItem(int item) {
  std::string s = "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < item; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\n";
}

const std::string kScript = gamerun::script::kToTheMainMenu + R"(# New, then New game on the first-run page
key RETURN
frames 60
key DOWN
frames 10
key RETURN
wait FrontEndGameState: starting stage 1
wait MainGameGameState::BuildLoadingScreen
frames 20
shot loading.bmp
wait every package is present
wait press fire to start
key RETURN
wait play starts
wait DisplayOnScreenText: line 0
# the loading screen goes and the picture fades in from black over 2 s
frames 115
shot play.bmp
)" + developerFileItem(1) /* End State */ + R"(wait ending Main Game
wait FrontEndGameState: title screen
frames 60
shot front.bmp
)" + developerFileItem(5) /* and out: Quit Game, the sixth item */;

class NewGameRun : public GameRun {};

TEST_F(NewGameRun, FromTheMainMenuIntoTheDemoStageAndBack) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kScript, {"--frames", gamerun::GameRun::kFrameCap, "--debug-menu"});
  expectClean(r);
  expectInOrder(r.log, {
                           "FrontEndGameState: main menu",
                           "FrontEndGameState: requesting video 4",
                           "FrontEndGameState: starting stage 1",
                           "MainGameGameState::BuildLoadingScreen: act 1 stage 1",
                           "RunScript: screenshot loading.bmp",
                           "getting package handle: tovenarw_w1s1_main",
                           "------loading tovenarw_w1s1_main normally",
                           "every package is present; waiting for the player",
                           "press fire to start",
                           "play starts",
                           "DisplayOnScreenText: line 0 \"The crate is in the box\"",
                           "RunScript: screenshot play.bmp",
                           "GameState::OnDebugMenuItem: ending Main Game",
                           "FrontEndGameState: title screen",
                           "RunScript: screenshot front.bmp",
                           "GameMain: no current state",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });

  // The loading screen: the orange "Loading" title, the mission lines on the
  // black band, the logo's placeholder, and none of the stage behind them.
  Picture loading;
  ASSERT_TRUE(loading.Read(folder_ + "loading.bmp")) << r.log;
  ASSERT_EQ(loading.width, 640);
  EXPECT_GT(loading.Count(170, 250, 330, 275, orange), 20) << "the loading title";
  EXPECT_GT(loading.Count(140, 295, 420, 380, light), 40) << "the mission lines";
  EXPECT_GT(loading.Count(50, 190, 290, 240, [](int r0, int g, int b) { return r0 + g + b > 0; }), 2000) << "the logo";
  EXPECT_EQ(loading.Count(60, 280, 600, 400, reddish), 0) << "the stage is hidden";

  // Play: the follow camera's view of the hero on his ledge against the
  // sky, and the trigger's text 100 units below the centre.
  Picture play;
  ASSERT_TRUE(play.Read(folder_ + "play.bmp"));
  EXPECT_GT(play.Count(270, 270, 370, 480, [](int r0, int g, int b) { return !skyish(r0, g, b); }), 8000)
      << "the hero";
  EXPECT_GT(play.Count(0, 470, 640, 480, [](int r0, int g, int b) { return r0 > 70 && r0 > b + 15 && g > 55; }), 1000)
      << "his ledge";
  EXPECT_GT(play.Count(0, 0, 640, 100, skyish), 50000) << "the sky";
  EXPECT_GT(play.Count(220, 325, 420, 355, light), 30) << "the on-screen text";

  // Back in the front end: the title's band (at one of its two heights) is
  // there again, the stage is gone.
  Picture front;
  ASSERT_TRUE(front.Read(folder_ + "front.bmp"));
  EXPECT_GT(front.Count(0, 0, 640, 480, [](int r0, int g, int b) { return r0 + g + b > 60; }), 640 * 480 / 4)
      << "the front end's band";
  EXPECT_LT(front.Count(100, 300, 190, 320, reddish), 100) << "no red crate";
  EXPECT_LT(front.Count(220, 325, 420, 355, light), 30) << "no on-screen text";
}

}  // namespace
