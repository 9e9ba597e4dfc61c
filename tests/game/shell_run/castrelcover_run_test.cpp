// Castrel's arena with his act point at the gun's seat made low cover,
// played by the game program, run headless with a script in place of the
// player: Castrel keeps hiding at it and popping out while the gun duels (his
// requests are refused: the gun does his fighting), through the gun's first
// stages; from its third stage on he now and then moves on from his point
// instead of popping out (one pop in five), and his controller leaves its
// cycle. The hero stops firing at that stage, so the duel waits there until
// he does.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_bosscastrel.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoCastrelLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class CastrelCoverRun : public GameRun {};

TEST_F(CastrelCoverRun, HeHidesAndPopsOutUntilTheDuelsThirdStageThenMovesOn) {
  demodata::Options options{false, {}};
  options.castrelCover = true;
  writeData(options);
  std::string s = script::Stage(script::kAimAtTheBoss + "wait the gun fires at fenwald\n" + script::Fire(1, 30));
  s += "wait stage 1, the gun turns faster\n" + script::Fire(4, 30) + "wait stage 2, the gun turns faster\n";
  s += "wait AI FolPath\nframes 20\nquit\n";
  const RunResult r = runScript(s, {"--world", std::to_string(DemoCastrelLayout::kWorld), "--frames", "20000"});
  expectCleanAndLoaded(r);
  const std::string castrel = std::string("Fight: ") + DemoCastrelLayout::kCastrelNode + " thinks at ";
  const size_t third = r.log.find("CCharacterRequestCastrel: stage 2, the gun turns faster");
  ASSERT_NE(third, std::string::npos) << r.log;
  // Through the first stages he hides (sub-state 1) and pops out (2) again and again.
  const std::string before = r.log.substr(0, third);
  int hides = 0;
  for (size_t at = before.find(": AI Action!, sub-state 1"); at != std::string::npos;
       at = before.find(": AI Action!, sub-state 1", at + 1))
    ++hides;
  EXPECT_GE(hides, 3) << before;
  EXPECT_EQ(before.find("AI FolPath"), std::string::npos) << "no moving on before the third stage";
  // At the third stage he moves on.
  GameRun::expectInOrder(r.log.substr(third), {castrel, ": AI FolPath"});
}

}  // namespace
