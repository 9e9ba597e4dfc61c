// The wave yard played by the game program, run headless with a script in
// place of the player: the first wave's guard stands straight ahead; when the
// level brings the second wave out of turn with the others' characters
// hidden, the first wave's guard is gone from the hero's view and from the
// counts, the second wave's guard comes out behind where he stood, and the
// bystander told into Action joins the running wave. The hero's shotgun
// kills the second wave's guard, whose body slides back into the wall behind
// him: the count the game reports then holds only the bystander. Turned to
// the bystander, the hero shoots him too, and none is left: the waves end.
// A pigeon sits on the wall until the first shots scare it away.
// With the second wave's guard struck down by the level before the waves,
// the first wave's end is the end of the waves.
#include <gtest/gtest.h>

#include <cstdlib>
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

// White pixels (the pigeon) along the top of the wall.
int pigeonPixels(const Picture& p) {
  int n = 0;
  for (int y = p.height * 130 / 480; y < p.height * 175 / 480; ++y)
    for (int x = p.width * 380 / 640; x < p.width * 470 / 640; ++x) {
      int c[3];
      p.At(x, y, c);
      if (c[0] > 200 && c[1] > 200 && c[2] > 200) ++n;
    }
  return n;
}

// Blue-green pixels (the first wave's guard) beside the hero's head, where
// the guard's shoulders show.
int firstGuardPixels(const Picture& p) {
  int n = 0;
  for (int y = p.height * 285 / 480; y < p.height * 335 / 480; ++y)
    for (int x = p.width * 290 / 640; x < p.width * 350 / 640; ++x) {
      int c[3];
      p.At(x, y, c);
      if (c[1] > 70 && c[2] > 70 && c[0] < 60 && std::abs(c[1] - c[2]) < 40) ++n;
    }
  return n;
}

class WaveYardRun : public GameRun {};

TEST_F(WaveYardRun, AWaveBroughtOutOfTurnHidesTheOthersAndABystanderJoinsIt) {
  writeData(demodata::Options{false, {}});
  // The picture faded in before the waves start; once they have, the guard's
  // shots ring out.
  // The aim lowered onto the second guard's body, a few strides ahead (the
  // look follows the mouse in drawn frames, a step at a time); drawn while
  // shooting, as the hit volumes follow the bones only in drawn frames.
  // Then the aim turned right onto the bystander, who stands close by.
  std::string lower, turn;
  for (int i = 0; i < 3; ++i) lower += "mouse 0 30\nframes 5\n";
  for (int i = 0; i < 7; ++i) turn += std::string("mouse ") + (i < 2 ? "60" : "40") + " 0\nframes 5\n";
  const std::string s = "draw off\n" + script::kPressFireToPlay + "wait Hero: controlled at\nframes 105\n" +
                        script::Shot("perched.bmp") + "wait ActionPoint wave 1 has\nframes 150\n" + script::Shot("before.bmp") + "wait wave0_guard is hidden\nframes 30\ndraw on\n" + lower +
                        script::Shot("after.bmp") + "draw on\n" + script::Fire(4, 25) +
                        "wait Enemies left in Action Wave\nframes 20\ndraw on\n" + turn + script::Shot("turned.bmp") +
                        "draw on\n" + script::Fire(12, 25) + "frames 100\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoWaveYardLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t from = r.log.rfind('\n', at) + 1;
    const std::string line = r.log.substr(from, r.log.find('\n', at) - from);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }

  // Two waves of one guard each; the first's guard hidden as the second
  // comes out of turn, the bystander in Action with it. Once the second's
  // guard is shot dead his wave is empty, and the one left is the
  // bystander: the hidden guard no longer counts.
  const std::string first = std::string("Fight: ") + DemoWaveYardLayout::kWaveEnemies[0];
  const std::string second = std::string("Fight: ") + DemoWaveYardLayout::kWaveEnemies[1];
  const std::string joiner = std::string("Fight: ") + DemoWaveYardLayout::kJoiner;
  expectInOrder(r.log, {"ActionPoint wave 0 has 1 enemies. Total 1", "ActionPoint wave 1 has 1 enemies. Total 2",
                        first + " appears at", "RunScript: screenshot before.bmp", first + " is hidden at",
                        second + " appears at", joiner + " thinks at",
                        ": AI Action!", "RunScript: screenshot after.bmp", "key MOUSE1",
                        "Enemies left in Action Wave = 0 (total remaining 1)", second + " thinks at", ": AI Dying",
                        second + " is hit at", ": health " + std::to_string(DemoWaveYardLayout::kEnemyHealth) + " -> 0\n",
                        "RunScript: screenshot turned.bmp", "Enemies left in Action Wave = 0 (total remaining 0)",
                        joiner + " thinks at", ": AI Dying", "GameShutdown: shutting down", "Resource list is clean"});

  // The first wave's guard stood straight ahead; after the hiding he is not
  // to be seen there (the second's, in olive, stands in his place).
  Picture perched, before, after;
  ASSERT_TRUE(perched.Read(folder_ + "perched.bmp"));
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(after.Read(folder_ + "after.bmp"));
  // The pigeon sat on the wall until the first shots, then flew off.
  EXPECT_GT(pigeonPixels(perched), 50);
  EXPECT_EQ(pigeonPixels(before), 0);
  EXPECT_GT(firstGuardPixels(before), 100);
  EXPECT_EQ(firstGuardPixels(after), 0);
}

// The second wave's guard, out before the waves, is struck down by the level
// before they start: his wave is left with no one to fight. Once the hero
// has shot the first wave's guard the waves are over (the second wave is
// passed over, its dead guard left down), rather than waiting for ever in a
// wave whose count starts at 0.
TEST_F(WaveYardRun, AWaveWhoseGuardIsDownBeforeTheWavesIsPassedOverAndTheWavesEnd) {
  demodata::Options options{false, {}};
  options.waveGuardDownEarly = true;
  writeData(options);
  std::string lower;
  for (int i = 0; i < 3; ++i) lower += "mouse 0 30\nframes 5\n";
  const std::string s = "draw off\n" + script::kPressFireToPlay + "wait ActionPoint wave 1 has\nframes 60\ndraw on\n" +
                        lower + script::Fire(4, 25) + "wait Enemies left in Action Wave\nframes 100\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoWaveYardLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  const std::string first = std::string("Fight: ") + DemoWaveYardLayout::kWaveEnemies[0];
  const std::string second = std::string("Fight: ") + DemoWaveYardLayout::kWaveEnemies[1];
  expectInOrder(r.log, {second + " thinks at", ": AI Dying", "ActionPoint wave 0 has 1 enemies. Total 1",
                        "ActionPoint wave 1 has 0 enemies. Total 1", "key MOUSE1",
                        "Enemies left in Action Wave = 0 (total remaining 0)", "ActionPointMode: the area's waves are over",
                        "GameShutdown: shutting down", "Resource list is clean"});
  EXPECT_EQ(r.log.find("Trying to decrease"), std::string::npos) << r.log;
}

}  // namespace
