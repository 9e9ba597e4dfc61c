// The death menu as a player meets it when a mission fails: the stand-off's
// clock runs out, the menu opens with Restart chosen, Down moves the
// highlight to Quit (the chosen line lights up, the other dims) and Return
// quits.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tools/demodata/demo_bossstandoff.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

// Pixels of a line of the menu drawn in the chosen line's light grey (225),
// and in the other line's darker grey (175), by their summed channels.
int FailedMissionLit(const Picture& p, int y0, int y1) {
  return p.Count(215, y0, 330, y1, [](int r, int g, int b) { return r + g + b >= 640; });
}
int FailedMissionDim(const Picture& p, int y0, int y1) {
  return p.Count(215, y0, 330, y1, [](int r, int g, int b) { return r + g + b >= 480 && r + g + b <= 580; });
}
constexpr int kRestartTop = 276, kRestartBottom = 303, kQuitTop = 306, kQuitBottom = 334;

class FailedMissionRun : public GameRun {};

TEST_F(FailedMissionRun, TheDeathMenuMovesItsHighlightToQuitAndQuits) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(gamerun::script::Stage(R"(wait ShowDeathMenu
frames 150
)" + gamerun::script::Shot("restart.bmp") + "key DOWN\nframes 30\n" +
                                                       gamerun::script::Shot("quit.bmp") +
                                                       "key RETURN\nwait GameMain: no current state\n"),
                                {"--world", std::to_string(demodata::DemoStandoffLayout::kWorld), "--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"OnBossOutcomeSceneEnd: the outcome scene has ended; the death menu opens",
                        "MainGameGameState::ShowDeathMenu: reason 4", "RunScript: screenshot quit.bmp",
                        "MainGameGameState::OnDeathMenu: quit", "GameShutdown: shutting down",
                        "Resource list is clean"});
  EXPECT_EQ(r.log.find("OnDeathMenu: restart"), std::string::npos) << r.log;

  Picture before, after;
  ASSERT_TRUE(before.Read(folder_ + "restart.bmp"));
  ASSERT_TRUE(after.Read(folder_ + "quit.bmp"));
  // Restart lit, Quit dim as the menu opens; the other way round after Down.
  EXPECT_GT(FailedMissionLit(before, kRestartTop, kRestartBottom), 200);
  EXPECT_EQ(FailedMissionLit(before, kQuitTop, kQuitBottom), 0);
  EXPECT_GT(FailedMissionDim(before, kQuitTop, kQuitBottom), 100);
  EXPECT_EQ(FailedMissionLit(after, kRestartTop, kRestartBottom), 0);
  EXPECT_GT(FailedMissionDim(after, kRestartTop, kRestartBottom), 100);
  EXPECT_GT(FailedMissionLit(after, kQuitTop, kQuitBottom), 200);
}

}  // namespace
