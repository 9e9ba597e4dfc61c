// The hero's armour as the game program shows it: a hero who starts without
// armour shows his jacket from behind; once he walks over the armour pack the
// vest of his armour model is drawn over it, and it follows him on.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_armour.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The vest as lit on the ledge: an olive drab that nothing else of the stage shows.
bool vest(int r, int g, int b) { return g > r && g - r < 40 && r > 60 && r < 120 && b < r - 25; }

class ArmourRun : public GameRun {};

TEST_F(ArmourRun, TheVestShowsOnceTheHeroHasArmourAndNotBefore) {
  demodata::Options options{false, {}};
  options.armourPack = true;
  writeData(options);
  const RunResult r = runStageScript(script::Stage("wait Hero: controlled at\nframes 100\n" + script::Shot("bare.bmp") +
                                                    "hold W\nwait Pickup [armour_pack] taken\nrelease W\nframes 40\n" +
                                                    script::Shot("armour.bmp") + "quit\n"));
  expectCleanAndLoaded(r);
  const std::string taken = "Pickup [armour_pack] taken: health 100, armour " +
                            std::to_string(demodata::DemoArmourLayout::kPackGain);
  EXPECT_NE(r.log.find(taken), std::string::npos) << r.log;
  Picture bare, armour;
  ASSERT_TRUE(bare.Read(folder_ + "bare.bmp"));
  ASSERT_TRUE(armour.Read(folder_ + "armour.bmp"));
  // The hero stands in the middle of the picture, his back to the camera.
  EXPECT_LT(bare.Count(0, 0, 640, 480, vest), 20) << "no armour: his jacket only";
  EXPECT_GT(armour.Count(200, 200, 440, 480, vest), 2000) << "the vest over his back";
}

}  // namespace
