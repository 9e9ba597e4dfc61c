// The damage counter as a player meets it on the demo stage: the hero breaks
// the window over his ledge, a moment later the counter fades in at the
// foot of the screen and counts up to the window's price, holds it and fades
// out.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tools/demodata/demo_glass.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

std::string damageCounterScript() {
  std::string s = script::Stage(script::kFadedIn + "shot before.bmp\n");
  for (int i = 0; i < 5; ++i) s += "hold MOUSE1\nframes 2\nrelease MOUSE1\nframes 40\n";
  s += R"(frames 60
shot counting.bmp
frames 150
shot counted.bmp
frames 400
shot gone.bmp
quit
)";
  return s;
}

class DamageCounterRun : public GameRun {};

TEST_F(DamageCounterRun, BreakingTheWindowCountsItsPriceOnTheDamageCounter) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(damageCounterScript());
  expectCleanAndLoaded(r);
  Picture before, counting, counted, gone;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(counting.Read(folder_ + "counting.bmp"));
  ASSERT_TRUE(counted.Read(folder_ + "counted.bmp"));
  ASSERT_TRUE(gone.Read(folder_ + "gone.bmp"));
  // The counter's white figures stand at the top of the screen, right of the
  // middle, where the health bar ends: nothing white there before the window
  // breaks, the figures while the counter counts and holds, and nothing once
  // it has faded out again.
  auto white = [](const Picture& p) {
    return p.Count(p.width * 300 / 640, p.height * 46 / 480, p.width * 350 / 640, p.height * 72 / 480,
                   [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; });
  };
  EXPECT_EQ(white(before), 0);
  EXPECT_GT(white(counting), 40);
  EXPECT_GT(white(counted), 40);
  EXPECT_EQ(white(gone), 0);
}

}  // namespace
