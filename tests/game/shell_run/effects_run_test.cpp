// The effects where the game starts them, played by a script on the demo
// stage: the hero's shot lights a muzzle flash before his barrel for a frame,
// and, with the view turned down to his feet, his projected shadow darkens
// the ledge beside him by its filter's shade (and nothing else: a run
// without shadows differs from it only there).
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/assetkit/config_writer.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::Changed;
using gamerun::RunResult;
using gamerun::Sum;
namespace script = gamerun::script;

const std::string kEffectsScript = script::Stage(script::kFadedIn + R"(draw on
frames 2
shot standing.bmp
# one round from the ledge: the flash lasts its frame
key MOUSE1
shot flash.bmp
frames 1
shot flashgone.bmp
# the view down to the ledge at his feet, where his shadow falls
mouse 0 200
mouse 0 200
mouse 0 200
mouse 0 200
mouse 0 200
frames 30
shot feet.bmp
quit
)");

class EffectsRun : public GameRun {
 protected:
  RunResult play(bool shadows) {
    assetkit::ConfigValues values;
    values.shadows = shadows ? 1 : 0;
    EXPECT_TRUE(assetkit::WriteWholeFile(folder_ + assetkit::kConfigFileName, assetkit::ConfigFile(values)));
    return runStageScript(kEffectsScript);
  }
  Picture picture(const char* file) {
    Picture p;
    EXPECT_TRUE(p.Read(folder_ + file)) << file;
    return p;
  }
};

TEST_F(EffectsRun, TheMuzzleFlashAndTheHerosShadowShowWhereTheGameStartsThem) {
  writeData(demodata::Options{false, {}});
  const RunResult withShadows = play(true);
  expectCleanAndLoaded(withShadows);
  expectInOrder(withShadows.log,
                {"play starts", "RunScript: screenshot standing.bmp", "HUD: ammunition 24/",
                 "RunScript: screenshot flash.bmp", "RunScript: screenshot flashgone.bmp",
                 "RunScript: screenshot feet.bmp", "quit"});
  const Picture standing = picture("standing.bmp"), flash = picture("flash.bmp"),
                flashGone = picture("flashgone.bmp");
  ASSERT_EQ(standing.width, 640);

  // The flash: a bright patch before the hero's barrel in the frame of the
  // shot (beside him as the camera behind him sees it), gone the frame after.
  EXPECT_GE(Changed(standing, flash, 230, 330, 300, 410, 200), 150);
  EXPECT_LE(Changed(standing, flashGone, 230, 330, 300, 410, 200), 5);

  // The shadow: the same run without shadows is brighter on the ledge by
  // the hero's feet, and no pixel beyond that ground differs: the floor
  // below, the walls and the crates take nothing of his shadow. (The map
  // the ground samples is the one drawn at the end of the frame before.)
  const Picture feet = picture("feet.bmp");
  const RunResult without = play(false);
  expectCleanAndLoaded(without);
  const Picture plain = picture("feet.bmp");
  ASSERT_EQ(plain.width, feet.width);
  const int byHim = Changed(feet, plain, 240, 300, 420, 480, 30);
  EXPECT_GE(byHim, 1000) << "the ground by the hero darker with shadows";
  // The shadow takes at most the filter's share of the light (its grey, 145
  // of 255), less at its blurred edge: no darkened pixel keeps under 35% of
  // its brightness, and its core keeps 35% to 55%.
  int core = 0, black = 0, tooDark = 0;
  for (int y = 300; y < 480; ++y)
    for (int x = 240; x < 420; ++x) {
      int lit[3], dark[3];
      plain.At(x, y, lit);
      feet.At(x, y, dark);
      if (Sum(lit) - Sum(dark) < 30) continue;
      const float kept = float(Sum(dark)) / float(Sum(lit));
      core += kept <= 0.55f ? 1 : 0;
      tooDark += kept < 0.35f ? 1 : 0;
      black += Sum(dark) == 0 ? 1 : 0;
    }
  EXPECT_GE(core, byHim / 2) << "the shade of the shadow";
  EXPECT_EQ(tooDark, 0);
  EXPECT_EQ(black, 0);
  auto differs = [](const int* a, const int* b) { return Sum(a) != Sum(b); };
  const int elsewhere = gamerun::CountPairs(feet, plain, 0, 0, feet.width, 300, differs) +
                        gamerun::CountPairs(feet, plain, 0, 300, 240, 480, differs) +
                        gamerun::CountPairs(feet, plain, 420, 300, feet.width, 480, differs);
  EXPECT_EQ(elsewhere, 0) << "a shadow reaches no further than the ground around its caster";
}

}  // namespace
