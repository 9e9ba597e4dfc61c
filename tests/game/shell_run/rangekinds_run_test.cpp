// The target range's other kinds of challenge as a player meets them, from
// a profile that has the second challenge (civilians among the targets) and
// the eleventh (accuracy targets) unlocked: the civilian challenge is chosen
// and started, its first wave sends civilians out among the plain targets,
// and the pause menu's quit gives the challenge up (the targets go down, the
// instructor falls silent); then the accuracy challenge's first wave sends
// out the accuracy targets.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/assetkit/assetkit.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

// The challenge the list's highlight reaches by these keys from the
// training's entry chosen and started; a picture of its first wave once its
// targets are out, then `rest`.
std::string challengeScript(std::initializer_list<const char*> keys, const std::string& rest) {
  std::string s = gamerun::kProfileToChallengeList;
  for (const char* k : keys) s += std::string("key ") + k + "\nframes 20\n";
  s += R"(key RETURN
wait PauseMenu: challenge
frames 170
key RETURN
wait CTargetManager: wave 0 of challenge
frames 150
draw on
frames 2
shot wave.bmp
draw off
)";
  return s + rest;
}

// In a running challenge, the pause menu's quit (up, round to the last
// item) answered yes: the challenge is given up and the range left.
const char* const kGiveUp = R"(key ESCAPE
wait PauseMenu: open
frames 50
key UP
frames 20
key RETURN
wait PauseMenu: quit?
frames 60
key DOWN
frames 20
key RETURN
wait PauseMenu: leaving the target range
wait the save screen is open
frames 100
key ESCAPE
wait FrontEndGameState: title screen
frames 10
quit
)";

class RangeKindsRun : public GameRun {
 protected:
  // Pixels of the picture near a target colour (0xAARRGGBB) as the range's
  // light leaves it: the hue's strongest channel clearly above the others.
  // Only the band of the range where the targets stand up is counted (the
  // hero's jacket below it is reddish too).
  static int targetsOfColour(const gamerun::Picture& p, bool blue) {
    return p.Count(0, p.height * 5 / 16, p.width, p.height * 9 / 16, [blue](int r, int g, int b) {
      return blue ? (b > 120 && b > r + 80 && g > r + 20) : (r > 120 && r > g + 80 && r > b + 80);
    });
  }
};

TEST_F(RangeKindsRun, CiviliansComeOutInTheirChallengeAndTheAccuracyTargetsInTheirs) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteRangeProfile(folder_ + "data/quellwick2/", {1, 10});
  const RunResult civilians = runScript(challengeScript({"DOWN"}, kGiveUp), {"--frames", kFrameCap});
  expectClean(civilians);
  expectInOrder(civilians.log, {"PauseMenu: challenge 1 chosen", "CTargetManager: challenge 1 starts",
                                "CTargetManager: wave 0 of challenge 1", "PauseMenu: quit?",
                                "PauseMenu: leaving the target range", "FrontEndGameState: title screen"});
  gamerun::Picture wave;
  ASSERT_TRUE(wave.Read(folder_ + "wave.bmp"));
  EXPECT_GT(targetsOfColour(wave, true), 0) << targetsOfColour(wave, false);
  EXPECT_EQ(targetsOfColour(wave, false), 0);

  const RunResult accuracy = runScript(challengeScript({"DOWN", "RIGHT"}, "quit\n"), {"--frames", kFrameCap});
  expectClean(accuracy);
  expectInOrder(accuracy.log, {"PauseMenu: challenge 10 chosen", "CTargetManager: challenge 10 starts",
                               "CTargetManager: wave 0 of challenge 10"});
  ASSERT_TRUE(wave.Read(folder_ + "wave.bmp"));
  EXPECT_GT(targetsOfColour(wave, false), 0);
  EXPECT_EQ(targetsOfColour(wave, true), 0);
}

// The first shotgun challenge hands the hero a shotgun in his cover; he
// pops out and his shot takes down a board of the first wave, and he gives
// the challenge up.
TEST_F(RangeKindsRun, TheShotgunChallengeHandsTheHeroAShotgunInHisCover) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteRangeProfile(folder_ + "data/quellwick2/", {4});
  const RunResult r = runScript(challengeScript({"DOWN"}, "hold W\nframes 60\nkey MOUSE1\nframes 60\nrelease W\nframes 60\n" +
                                                              std::string(kGiveUp)),
                                {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"PauseMenu: challenge 4 chosen", "CTargetManager: challenge 4 starts",
                        "Combat: hero holds weapon kind 5", "CTargetManager: wave 0 of challenge 4",
                        "Combat: hero pops out", "CTargetManager: a target of kind 0 was hit; score 1 of 5",
                        "HUD: ammunition 5/", "PauseMenu: leaving the target range",
                        "FrontEndGameState: title screen"});
  gamerun::Picture wave;
  ASSERT_TRUE(wave.Read(folder_ + "wave.bmp"));
  EXPECT_GT(wave.Count(0, wave.height * 5 / 16, wave.width, wave.height * 9 / 16,
                       [](int r0, int g, int b) { return r0 > 100 && g > 90 && b < 40; }),
            500)
      << "the wave's boards";
}

}  // namespace
