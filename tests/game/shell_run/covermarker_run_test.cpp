// The action mode's cover markers met as a player meets them, the game
// program run headless with a script in place of the player: once the wave
// has come out, the cover point the action button would take the hero to is
// marked on the floor before its crate.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_hud.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoHudLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

class CoverMarkerRun : public GameRun {
 protected:
  // Into the arena's wave, a step to the right so that the hero no longer
  // hides the point before the left crate, and a look down at the floor.
  RunResult runIntoTheWave(const demodata::Options& options) {
    writeData(options);
    return runStageScript(script::Stage(script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave +
                                        "frames 20\nhold D\nframes 20\nrelease D\nframes 20\n"
                                        "draw on\nmouse 0 100\nmouse 0 100\nframes 30\nshot markers.bmp\nquit\n"));
  }
};

// The same run with and without the marker models: with them, the floor
// before the left crate turns orange where the chosen point lies; without
// them nothing is drawn there.
TEST_F(CoverMarkerRun, TheChosenCoverPointIsMarkedOnTheFloor) {
  const RunResult marked = runIntoTheWave(demodata::Options{false, {}});
  expectCleanAndLoaded(marked);
  Picture with;
  ASSERT_TRUE(with.Read(folder_ + "markers.bmp")) << marked.log;

  TearDown();
  SetUp();
  demodata::Options bare{false, {}};
  bare.leaveOut = {DemoHudLayout::kCoverMarker, DemoHudLayout::kTargetMarker};
  const RunResult unmarked = runIntoTheWave(bare);
  EXPECT_EQ(unmarked.status, 0) << unmarked.log;
  Picture without;
  ASSERT_TRUE(without.Read(folder_ + "markers.bmp")) << unmarked.log;

  // Pixels of the lower left quarter whose red rose well above their blue:
  // the half see-through orange tile over the grey floor.
  const int orange = gamerun::CountPairs(without, with, 0, 360, 320, 480, [](const int* a, const int* b) {
    return b[0] - a[0] > 40 && b[0] - b[2] > 80;
  });
  EXPECT_GT(orange, 200) << "the chosen cover point";
  // Above the floor nothing changed: the marker is a tile, not a wall.
  const int above = gamerun::CountPairs(without, with, 0, 120, 640, 240, [](const int* a, const int* b) {
    return gamerun::Sum(a) != gamerun::Sum(b);
  });
  EXPECT_EQ(above, 0);
}

}  // namespace
