// The boss helicopter's arena (developer start "--world 7") played by the
// game program, run headless with a script in place of the player: as the
// helicopter circles in front of him, the hero steps onto the plate at the
// roof's side and the fuel store under the helicopter blows up. The blast
// reaches it and takes nothing from it (only direct hits count): back in
// his place, the hero's first hit takes it from its full 4500 by his rifle's
// 25, and each hit after by 25 more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_heli.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoHeliLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

std::string blastScript() {
  std::string s = script::kPressFireToPlay + "draw off\nwait \"Attack round 1\"\nframes 50\n";
  // Right onto the plate; the store goes up; back to his place.
  s += "hold D\nframes 60\nrelease D\nwait AddExplosion\nhold A\nframes 60\nrelease A\nframes 30\n";
  s += script::Fire(30, 6) + "quit\n";
  return s;
}

class HeliBlastRun : public GameRun {};

TEST_F(HeliBlastRun, TheFuelStoresBlastUnderTheHelicopterTakesNothingFromIt) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(blastScript(), {"--world", std::to_string(DemoHeliLayout::kWorld), "--frames", "9000"});
  expectCleanAndLoaded(r);
  const std::string heli = std::string("BossHelicopterEntity: \"") + DemoHeliLayout::kHeliNode + "\" ";
  GameRun::expectInOrder(r.log, {heli + "state 2 \"Attack round 1\"", "AddExplosion: at [heli_store], radius 1000",
                                 "Hero: boss_heli damaged, health 4475", "Hero: boss_heli damaged, health 4450"});
  const size_t blast = r.log.find("AddExplosion: at [heli_store]");
  ASSERT_NE(blast, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Hero: boss_heli damaged"), r.log.find("Hero: boss_heli damaged", blast))
      << "no hit before the blast";
  int last = 4500;
  const std::string key = "Hero: boss_heli damaged, health ";
  for (size_t at = r.log.find(key); at != std::string::npos; at = r.log.find(key, at + 1)) {
    const int health = std::atoi(r.log.c_str() + at + key.size());
    EXPECT_EQ(health, last - 25) << r.log.substr(at, 60);
    last = health;
  }
}

}  // namespace
