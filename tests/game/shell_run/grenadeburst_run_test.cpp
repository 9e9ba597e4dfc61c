// A grenade in the wave yard, as a player throws it: the second wave's guard
// has come out a few strides ahead of the hero, with the bystander who joined
// his wave beside him. The grenade lands short of them, and its blast kills
// the bystander first, while the guard still stands (so not the fight's last
// death), then the guard; each bursts with blood thrown up and away from the
// blast, dark red against the yellow wall behind them.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_waveyard.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoWaveYardLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Blood over the wall: red with next to no green or blue (the wall is
// yellow, the guards teal and olive, the hero's hair black).
bool blood(int r, int g, int b) { return r >= 25 && g <= 12 && b <= 12 && r > 3 * g; }

class GrenadeBurstRun : public GameRun {};

TEST_F(GrenadeBurstRun, TheHerosGrenadeKillsTheBystanderAndTheGuardWhoBurstWithBlood) {
  writeData(demodata::Options{false, {}});
  // The aim lowered a little towards the guards, a few strides ahead.
  std::string lower;
  for (int i = 0; i < 3; ++i) lower += "mouse 0 30\nframes 5\n";
  const std::string before = "draw off\n" + script::kPressFireToPlay + "wait Hero: controlled at\nframes 105\n" +
                             "wait wave0_guard is hidden\nframes 30\ndraw on\n" + lower + script::Shot("before.bmp");
  const std::string s = before + "draw on\nkey MOUSE2\nwait Combat: hero throws a grenade\n" +
                        "wait wave1_guard is hit at\nframes 6\n" + script::Shot("burst.bmp") + "frames 30\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoWaveYardLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t from = r.log.rfind('\n', at) + 1;
    const std::string line = r.log.substr(from, r.log.find('\n', at) - from);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }
  const std::string guard = std::string("Fight: ") + DemoWaveYardLayout::kWaveEnemies[1];
  const std::string joiner = std::string("Fight: ") + DemoWaveYardLayout::kJoiner;
  expectInOrder(r.log, {"RunScript: screenshot before.bmp", "Combat: hero throws a grenade, 0 left",
                        "Enemies left in Action Wave = 0 (total remaining 1)", joiner + " is hit at",
                        ": health 40 -> 0\n", "Enemies left in Action Wave = 0 (total remaining 0)",
                        guard + " is hit at", ": health 40 -> 0\n", "RunScript: screenshot burst.bmp"});

  Picture was, burst;
  ASSERT_TRUE(was.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(burst.Read(folder_ + "burst.bmp")) << r.log;
  // Round the two of them, over the wall: no blood before the throw, a
  // cloud of it round each body after the blast (the guard's, a few frames
  // old, still rising).
  EXPECT_EQ(was.Count(260, 170, 460, 300, blood), 0);
  EXPECT_GT(burst.Count(260, 170, 360, 300, blood), 300) << "round the guard";
  EXPECT_GT(burst.Count(360, 170, 460, 300, blood), 1500) << "round the bystander";
}

}  // namespace
