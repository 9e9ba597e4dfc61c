// Effects and developer overlays as a player (or a level designer) meets
// them in the demo, played by the game program run headless with a script.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Main Game Debug > Draw Conditions (its fifteenth item), then the menus
// closed again.
std::string drawConditionsItem() {
  std::string s = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 14; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 10\n";
}

// Off the ledge towards the arena, where a condition not yet true stands in
// view; the same view without and with the overlay.
std::string conditionScript() {
  std::string s = script::kFadedIn + "hold D\nframes 100\nrelease D\nwait Hero: stops\nframes 20\n";
  s += script::Shot("plain.bmp") + drawConditionsItem() + script::Shot("labels.bmp") + "quit\n";
  return script::Stage(s);
}

// The label of a live condition that is false: full red.
bool falseLabel(int r, int g, int b) { return r >= 200 && g <= 60 && b <= 60; }

class FxWorldRun : public GameRun {};

TEST_F(FxWorldRun, TheConditionOverlayLabelsTheLiveConditionsInView) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(conditionScript(), {"--world", "1", "--frames", kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"RunScript: screenshot plain.bmp", "menus closed", "RunScript: screenshot labels.bmp", "quit",
                        "Resource list is clean"});
  Picture plain, labels;
  ASSERT_TRUE(plain.Read(folder_ + "plain.bmp")) << r.log;
  ASSERT_TRUE(labels.Read(folder_ + "labels.bmp"));
  // Nothing of that red in the plain view; the label's line of text, low on
  // the right, with the overlay.
  EXPECT_EQ(plain.Count(0, 0, 640, 480, falseLabel), 0);
  EXPECT_GT(labels.Count(470, 380, 640, 425, falseLabel), 500);
}

}  // namespace
