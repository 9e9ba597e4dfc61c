// The story's minigun arena (act 5 stage 2) as a player meets it: the fight
// starts with the hero's run to his first cover; held, the action-mode
// button shows an arrow at the side of the screen where the next cover
// lies, and hops him there with the stick that way; released in the second
// cover the arrow is gone, and held again it points back to the first.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tools/demodata/demo_tamsk.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

class ActionArrowsRun : public GameRun {
 protected:
  // The pure white of the arrows at the screen's left or right edge, at the
  // height of the horizon.
  static int arrowAt(const Picture& p, bool right) {
    const int x0 = right ? p.width * 520 / 640 : p.width * 40 / 640;
    return p.Count(x0, p.height * 220 / 480, x0 + p.width * 80 / 640, p.height * 300 / 480,
                   [](int r, int g, int b) { return r > 240 && g > 240 && b > 240; });
  }
};

TEST_F(ActionArrowsRun, InTheStorysMinigunArenaAnArrowPointsToTheCoverTheHeroCanHopTo) {
  using L = demodata::DemoTamskLayout;
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(script::Stage(R"(wait Combat: hero takes cover
frames 120
hold SPACE
frames 40
)" + script::Shot("right.bmp") + R"(hold D
wait Combat: hero leaves cover
release D
release SPACE
wait Combat: hero takes cover
frames 60
)" + script::Shot("none.bmp") + "hold SPACE\nframes 40\n" + script::Shot("left.bmp") + "quit\n"),
                                {"--world", std::to_string(L::kStoryWorldIndex), "--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"MainGameGameState::UpdateManagers: play starts",
                        "Combat: hero takes cover at (300.0, 0.0, 100.0)", "Combat: hero leaves cover",
                        "Combat: hero takes cover at (700.0, 0.0, 100.0)", "GameShutdown: shutting down",
                        "Resource list is clean"});
  Picture right, none, left;
  ASSERT_TRUE(right.Read(folder_ + "right.bmp")) << r.log;
  ASSERT_TRUE(none.Read(folder_ + "none.bmp"));
  ASSERT_TRUE(left.Read(folder_ + "left.bmp"));
  EXPECT_GT(arrowAt(right, true), 300) << "the next cover lies to the right";
  EXPECT_EQ(arrowAt(right, false), 0);
  EXPECT_EQ(arrowAt(none, true), 0) << "the button released";
  EXPECT_EQ(arrowAt(none, false), 0);
  EXPECT_GT(arrowAt(left, false), 300) << "from the second cover the first lies to the left";
  EXPECT_EQ(arrowAt(left, true), 0) << "and none further right";
}

}  // namespace
