// The developer menu's "Restart State" during play: the stage's loading
// screen comes back, and play starts again on the same world.
#include <string>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

class RestartStateRun : public GameRun {};

TEST_F(RestartStateRun, RestartStateLoadsTheSameStageAgain) {
  writeData(demodata::Options{false, {}});
  // gamestate > File > Restart State (after New State and End State).
  const std::string script = gamerun::script::Stage(
      "frames 30\nkey F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\nkey DOWN\nframes 2\n"
      "key RETURN\n" +
      gamerun::script::kPressFireToPlay + "frames 20\nquit\n");
  const RunResult r = runScript(script, {"--world", "1", "--debug-menu", "--frames", kFrameCap});
  expectClean(r);
  const std::string loading = "MainGameGameState::BuildLoadingScreen: act 1 stage 1";
  expectInOrder(r.log, {loading, "play starts", loading, "play starts", "GameShutdown: shutting down",
                        "Resource list is clean"});
  EXPECT_EQ(r.log.find("GameState::OnDebugMenuItem: ending"), std::string::npos) << "restarted, not ended";
}

}  // namespace
