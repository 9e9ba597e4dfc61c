// The demo stage's window in a real run: the hero shoots it from his ledge;
// two shots crack it, the third breaks it into shards that fall and fade.
#include <cmath>

#include "tests/game/shell_run/game_run.h"
#include "tools/demodata/demo_glass.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

std::string glassScript() {
  std::string s = script::Stage(script::kFadedIn + "shot before.bmp\n");
  // One round at a time.
  for (int i = 0; i < 5; ++i) {
    s += "hold MOUSE1\nframes 2\nrelease MOUSE1\nframes 40\n";
    if (i == 1) s += "shot cracked.bmp\n";
  }
  s += R"(frames 20
shot broken.bmp
frames 400
shot faded.bmp
quit
)";
  return s;
}

class GlassRun : public GameRun {};

TEST_F(GlassRun, TheHeroCracksAndBreaksTheWindow) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(glassScript());
  expectCleanAndLoaded(r);
  Picture before, cracked, broken, faded;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(cracked.Read(folder_ + "cracked.bmp"));
  ASSERT_TRUE(broken.Read(folder_ + "broken.bmp"));
  ASSERT_TRUE(faded.Read(folder_ + "faded.bmp"));
  // The window hangs under the crosshair, above the hero's head; its cracks
  // light it up (the demo data has no crack texture: each crack adds light
  // over the whole pane), and once broken the sky and the wall show through
  // again. The shots scatter: a second shot that lands on the first crack
  // adds none, so the pane may carry one crack or two, lit either way.
  auto bright = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
  auto sky = [](int r, int g, int b) { return r == 64 && g == 96 && b == 128; };
  const int x0 = 290, y0 = 200, x1 = 350, y1 = 270;
  const int area = (x1 - x0) * (y1 - y0);
  auto lit = [&](const Picture& after) {
    return gamerun::CountPairs(before, after, x0, y0, x1, y1, [](const int* was, const int* now) {
      return now[0] - was[0] >= 80 && now[1] - was[1] >= 80 && now[2] - was[2] >= 80;
    });
  };
  EXPECT_EQ(before.Count(x0, y0, x1, y1, bright), 0);
  EXPECT_LT(before.Count(x0, y0, x1, y1, sky), area / 2) << "the pane tints the sky behind it";
  EXPECT_GT(lit(cracked), area / 2) << "cracked";
  EXPECT_EQ(broken.Count(x0, y0, x1, y1, bright), 0) << "broken";
  EXPECT_GT(faded.Count(x0, y0, x1, y1, sky), area / 2) << "nothing left of it";
}

}  // namespace
