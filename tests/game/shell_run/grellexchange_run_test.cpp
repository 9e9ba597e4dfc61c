// Grell's room played by the game program, run headless with a script in
// place of the player: the hero holds his fire and lets Grell shoot it out
// with him. Two or three shots a pop from a six-round clip: by his third pop
// at the latest the clip is dry, he reloads and takes cover, and from his
// next pop his shots reach the hero again.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_boss.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoBossLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class GrellExchangeRun : public GameRun {};

TEST_F(GrellExchangeRun, GrellEmptiesHisClipReloadsInCoverAndFiresAgain) {
  writeData(demodata::Options{false, {}});
  const std::string s = script::Stage(script::kAimAtTheBoss) +
                        "wait Grell reloads his shotgun\nwait grell fires\nwait dresko is hit\nframes 10\nquit\n";
  const RunResult r = runScript(s, {"--world", std::to_string(DemoBossLayout::kWorld), "--frames", "9000"});
  expectCleanAndLoaded(r);
  const size_t reload = r.log.find("CCharacterRequestGrell: Grell reloads his shotgun");
  ASSERT_NE(reload, std::string::npos) << r.log;
  // Not before his clip has had two pops at least.
  const std::string before = r.log.substr(0, reload);
  size_t pops = 0;
  for (size_t at = before.find("Fight: grell fires"); at != std::string::npos;
       at = before.find("Fight: grell fires", at + 1))
    ++pops;
  EXPECT_GE(pops, 2u) << r.log;
  // Reloading he goes into cover (request 8); then he pops out, fires and hits.
  GameRun::expectInOrder(r.log.substr(reload), {"Grell reloads his shotgun", "Fight: grell moves at", ": request 8",
                                                "Fight: grell fires", "Fight: dresko is hit"});
  EXPECT_EQ(r.log.find("ShowDeathMenu"), std::string::npos) << "the hero lives through it";
}

}  // namespace
