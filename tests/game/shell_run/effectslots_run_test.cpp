// Effects that nothing but their own time ends, played by the game program
// run headless with a script in place of the player: in Castrel's arena the
// mounted gun fires at the partner for several minutes, each shot leaving
// its smoke at the muzzle and shaking dust from the ceiling. Every puff ends
// by itself, so the stage's 64 effect slots never fill and later effects
// (the blasts, the plaster) are still started.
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

class EffectSlotsRun : public GameRun {};

TEST_F(EffectSlotsRun, CastrelsGunFiresForMinutesWithoutFillingTheEffectSlots) {
  demodata::Options options{false, {}};
  options.bossRoomEffects = true;
  writeData(options);
  // The hero leaves the gun alone: it keeps firing at the partner, about a
  // shot every four seconds, more than 64 shots in all.
  const std::string s = script::Stage("wait the gun fires at fenwald\nframes 20000\nquit\n");
  const RunResult r = runScript(s, {"--world", std::to_string(DemoCastrelLayout::kWorld), "--frames", "25000"});
  expectCleanAndLoaded(r);
  // The log writes a line said again and again once, with the count of repeats.
  const std::string fires = "CCharacterRequestCastrel: the gun fires at fenwald (stage 0)";
  const std::string repeated = " (repeated ";
  int shots = 0;
  for (size_t at = r.log.find(fires); at != std::string::npos; at = r.log.find(fires, at + 1)) {
    ++shots;
    const size_t end = at + fires.size();
    if (r.log.compare(end, repeated.size(), repeated) == 0) shots += std::stoi(r.log.substr(end + repeated.size()));
  }
  EXPECT_GT(shots, 64) << "the gun fired more shots than there are slots";
  EXPECT_EQ(r.log.find("effect slots are in use"), std::string::npos) << r.log;
}

}  // namespace
