// The draw-list yard played by the game program: the hero starts facing two
// posts that the level hands to its sector's draw lists (red on the left in
// the first, blue on the right in the second) and, between them, a sign
// whose texture animates. A player sees both posts drawn, and the sign's
// colour change as the seconds go by. He walks over a box of
// grenades and the HUD counts them. Then, as a developer
// looks into the yard, the developer menu's switches that draw the
// collision volumes, the sector's box and the names of the props go on, and
// the picture shows their outlines and labels over the same view, under the
// HUD.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_drawlists.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoDrawListsLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

class DrawListsRun : public GameRun {};

TEST_F(DrawListsRun, ThePostsOfBothDrawListsShowAndTheSignsTextureAnimates) {
  writeData(demodata::Options{false, {}});
  // Four pictures half a second apart (25 frames of 0.02 s): the sign's two
  // frames last half a second each, so the pictures show both of them.
  std::string run = "draw off\n" + script::kPressFireToPlay + script::kFadedIn +
                    "draw on\nframes 2\nshot first.bmp\nframes 25\nshot second.bmp\nframes 25\nshot third.bmp\n"
                    "frames 25\nshot fourth.bmp\n";
  // A few strides ahead, over the box of grenades: the HUD counts them.
  run += "hold W\nwait Pickup [" + std::string(DemoDrawListsLayout::kGrenades) +
         "] taken\nrelease W\nframes 30\nshot grenades.bmp\n";
  // combat > Main Game Debug: the five "Draw Coll." switches (the eighth to
  // the twelfth items), the meshes' and "Display Char Idents", each turned
  // on; the menus closed.
  run += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 7; ++i) run += "key DOWN\nframes 2\n";
  for (int i = 0; i < 7; ++i) run += "key RETURN\nframes 2\nkey DOWN\nframes 2\n";
  run += "key F10\nwait menus closed\nframes 20\nshot debug.bmp\nquit\n";
  const RunResult r = runScript(run, {"--world", std::to_string(DemoDrawListsLayout::kWorld), "--frames",
                                      GameRun::kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  // Every stage's log says its render targets were rounded down to powers of two.
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }

  Picture first, second, third, fourth;
  ASSERT_TRUE(first.Read(folder_ + "first.bmp"));
  ASSERT_TRUE(second.Read(folder_ + "second.bmp"));
  ASSERT_TRUE(third.Read(folder_ + "third.bmp"));
  ASSERT_TRUE(fourth.Read(folder_ + "fourth.bmp"));
  const int w = first.width, h = first.height;
  // The posts' and the sign's own colours, not the hero's shirt or jeans.
  auto red = [](int r, int g, int b) { return r > 150 && g < 40 && b < 40; };
  auto blue = [](int r, int g, int b) { return b > 150 && r < 40 && g < 40; };
  auto green = [](int r, int g, int b) { return g > 150 && r < 40 && b < 40; };
  auto magenta = [](int r, int g, int b) { return r > 150 && b > 150 && g < 40; };
  // Below the HUD: the red post left of the middle, the blue one right of
  // it; each only on its side.
  const int top = h / 3;
  EXPECT_GT(first.Count(0, top, w / 2, h, red), 400);
  EXPECT_EQ(first.Count(w / 2, top, w, h, red), 0);
  EXPECT_GT(first.Count(w / 2, top, w, h, blue), 400);
  EXPECT_EQ(first.Count(0, top, w / 2, h, blue), 0);
  // The sign in the middle: each picture shows one of its colours, and
  // both colours are seen. (Consecutive pictures are not required to
  // differ: on a slow machine one of them has been seen to repeat the last.)
  const int x0 = w * 2 / 5, x1 = w * 3 / 5;
  int greens = 0, magentas = 0;
  std::string counts;
  for (const Picture* p : {&first, &second, &third, &fourth}) {
    const int g = p->Count(x0, top, x1, h, green), m = p->Count(x0, top, x1, h, magenta);
    counts += std::to_string(g) + "/" + std::to_string(m) + " ";
    EXPECT_TRUE((g > 200) != (m > 200)) << counts;
    greens += g > 200 ? 1 : 0;
    magentas += m > 200 ? 1 : 0;
  }
  EXPECT_GT(greens, 0) << counts;
  EXPECT_GT(magentas, 0) << counts;

  // The grenade counter beside the HUD's grenade icon: no longer the 0 it
  // showed before the box was taken.
  Picture grenades;
  ASSERT_TRUE(grenades.Read(folder_ + "grenades.bmp"));
  const int counter = gamerun::CountPairs(first, grenades, w * 440 / 640, h * 75 / 480, w * 465 / 640,
                                          h * 100 / 480, [](const int* a, const int* b) {
                                            return std::abs(a[0] - b[0]) > 60 || std::abs(a[1] - b[1]) > 60 ||
                                                   std::abs(a[2] - b[2]) > 60;
                                          });
  EXPECT_GT(counter, 10);

  // The developer's switches: white outlines of the volumes and boxes over
  // the view, where the yard has no white at all.
  Picture debug;
  ASSERT_TRUE(debug.Read(folder_ + "debug.bmp"));
  auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
  EXPECT_EQ(first.Count(0, top, w, h, white), 0);
  EXPECT_GT(debug.Count(0, top, w, h, white), 300);
  // The outlines are drawn with the HUD still over them: its health bar shows
  // as it did before the switches went on.
  auto barGreen = [](int r, int g, int b) { return g > 180 && r < 60 && b < 60; };
  const int bx0 = w * 50 / 640, bx1 = w * 310 / 640, by0 = h * 40 / 480, by1 = h * 66 / 480;
  EXPECT_GT(first.Count(bx0, by0, bx1, by1, barGreen), 500);
  EXPECT_GT(debug.Count(bx0, by0, bx1, by1, barGreen), 500);
}

}  // namespace
