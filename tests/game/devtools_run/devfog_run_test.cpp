// The developer menu's fog values on the demo stage: the combat page's Main
// Game Debug menu lists the fog's range and colour; choosing one hands the
// values to the world, which says what it took.
#include <string>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

class DevFogRun : public GameRun {};

TEST_F(DevFogRun, ChoosingAFogItemHandsTheFogValuesToTheWorld) {
  writeData(demodata::Options{false, {}});
  // combat > Main Game Debug, then up from its first item round to the last
  // but one, the fog's blue, and chosen; then up past green, red and the far
  // distance to the near distance, chosen.
  std::string script = gamerun::script::Stage("frames 60\n");
  script += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  script += "key UP\nframes 2\nkey UP\nframes 2\nkey RETURN\nframes 2\n";
  script += "wait the developer's fog\n";
  for (int i = 0; i < 4; ++i) script += "key UP\nframes 2\n";
  script += "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 10\nquit\n";
  const RunResult r = runScript(script, {"--world", "1", "--debug-menu", "--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"MainGameGameState::UpdateManagers: play starts",
                        "MainGameGameState: the developer's fog colour: near 0, far 10000, colour 0 0 0",
                        "MainGameGameState: the developer's fog range: near 0, far 10000, colour 0 0 0",
                        "CDebugMenuGui::Update: menus closed", "GameShutdown: shutting down",
                        "Resource list is clean"});
}

}  // namespace
