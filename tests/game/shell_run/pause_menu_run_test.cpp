// The pause menu as a player meets it, the game run headless on the demo data
// with a script in place of the player: from the front end into the demo
// stage, Escape opens the menu over the stage, Continue goes on playing,
// Restart (answered Yes) loads the stage afresh, and Quit (answered Yes)
// returns to the front end; no error on the way and no heap left in use. The
// level's on-screen text waits under the menu.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
namespace script = gamerun::script;

// The menu's title, "Paused", in its orange.
bool titleOrange(int r, int g, int b) { return r > 200 && g > 130 && g < 210 && b < 60; }

// Each page takes input once its labels have started to fade in (under a
// second): the script waits that long before a key.
const std::string kScript = R"(# the picture fades in; pausing is allowed once it has
frames 115
shot play.bmp
key ESCAPE
wait PauseMenu: open
frames 50
shot paused.bmp
# the audio page and back (a move waits 0.3 s for the next)
key DOWN
frames 20
key DOWN
frames 20
key RETURN
wait PauseMenu: audio
frames 80
shot audio.bmp
key ESCAPE
frames 60
key UP
frames 20
key UP
frames 20
# Continue
key RETURN
wait PauseMenu: continue
frames 20
shot resumed.bmp
)" + script::kPauseRestart + "wait MainGameGameState::BuildLoadingScreen: act 1 stage 1\n" +
                             script::kPressFireToPlay + "frames 115\n" + script::kPauseQuit +
                             "frames 60\nshot front.bmp\nquit\n";

class PauseMenuRun : public GameRun {};

TEST_F(PauseMenuRun, EscapeOpensItAndItsContinueRestartAndQuitDoWhatTheySay) {
  writeData(demodata::Options{false, {}});
  const gamerun::RunResult r = runScript(gamerun::kScriptIntoTheDemoStage + kScript, {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {
                           "FrontEndGameState: starting stage 1",
                           "play starts",
                           "RunScript: screenshot play.bmp",
                           "PauseMenu: open",
                           "RunScript: screenshot paused.bmp",
                           "PauseMenu: audio",
                           "RunScript: screenshot audio.bmp",
                           "PauseMenu: continue",
                           "RunScript: screenshot resumed.bmp",
                           "PauseMenu: open",
                           "PauseMenu: restart?",
                           "PauseMenu: restarting stage 1",
                           "MainGameGameState::BuildLoadingScreen: act 1 stage 1",
                           "play starts",
                           "PauseMenu: open",
                           "PauseMenu: quit?",
                           "PauseMenu: quitting the stage",
                           "FrontEndGameState: title screen",
                           "RunScript: screenshot front.bmp",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });
  // Once continued, the stage is not paused again until asked.
  const size_t continued = r.log.find("PauseMenu: continue");
  const size_t resumedShot = r.log.find("RunScript: screenshot resumed.bmp");
  ASSERT_NE(continued, std::string::npos);
  EXPECT_EQ(r.log.substr(continued, resumedShot - continued).find("PauseMenu: open"), std::string::npos);

  Picture play, paused, audio, resumed, front;
  ASSERT_TRUE(play.Read(folder_ + "play.bmp")) << r.log;
  ASSERT_TRUE(paused.Read(folder_ + "paused.bmp"));
  ASSERT_TRUE(audio.Read(folder_ + "audio.bmp"));
  ASSERT_TRUE(resumed.Read(folder_ + "resumed.bmp"));
  ASSERT_TRUE(front.Read(folder_ + "front.bmp"));
  // The title sits 90 units above the centre of the 640 x 480 picture.
  EXPECT_EQ(play.Count(200, 130, 440, 170, titleOrange), 0) << "no menu while playing";
  EXPECT_GT(paused.Count(200, 130, 440, 170, titleOrange), 100) << "the menu's title";
  // Samples (every second pixel each way) that differ between two pictures.
  auto differing = [](const Picture& a, const Picture& b) {
    int changed = 0;
    for (int y = 0; y < 480; y += 2)
      for (int x = 0; x < 640; x += 2) {
        int p[3], q[3];
        a.At(x, y, p);
        b.At(x, y, q);
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ++changed;
      }
    return changed;
  };
  const int changed = differing(play, paused);
  EXPECT_GT(changed, 320 * 240 / 10) << "the menu covers the stage";
  // The level's on-screen text (white, 100 units below the centre, where the
  // menu's last items stand) shows in play, is put away under the menu and
  // its pages, and comes back with play.
  auto white = [](int r0, int g, int b) { return r0 > 245 && g > 245 && b > 245; };
  EXPECT_GT(play.Count(170, 330, 470, 352, white), 300) << "the level's text in play";
  EXPECT_LT(paused.Count(170, 330, 470, 352, white), 30) << "the level's text over the menu";
  EXPECT_LT(audio.Count(170, 330, 470, 352, white), 30) << "the level's text over the audio page";
  EXPECT_GT(resumed.Count(170, 330, 470, 352, white), 300) << "the level's text back in play";
  // The audio page: each bar's fill (orange where it starts) over its track,
  // 12 units above the centre for the music and 65 units apart.
  for (int bar = 0; bar < 3; ++bar) {
    const int y = 240 - 12 + 65 * bar;
    EXPECT_GT(audio.Count(222, y - 4, 232, y + 4, [](int r0, int g, int b) { return r0 > b + 40 && r0 > g; }), 20)
        << "the fill of bar " << bar;
  }
  // Continued: the menu is gone and the stage shows as before.
  EXPECT_EQ(resumed.Count(200, 130, 440, 170, titleOrange), 0);
  EXPECT_LT(differing(play, resumed), 320 * 240 / 20) << "the stage as it was before the pause";
  // Quit: the front end, and no stage.
  EXPECT_GT(differing(play, front), 320 * 240 / 10) << "the stage is gone";
}

}  // namespace
