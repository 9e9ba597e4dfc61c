// The walk cheat as a player meets it: a profile whose cheat is unlocked is
// loaded, act one's first stage is chosen from quick play (a continued story
// turns every cheat off), and the hero steps into the arena's wave. Its
// enemies make for their points as it starts; with the cheat switched on
// they walk there instead of running, and take longer.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

// The totals' word of the walk cheat: bit 1 unlocked, bit 0 on.
constexpr int kWalkCheatWord = 81;

// A key no one listens to in play, pressed every four frames once the wave
// is out: the log's lines of its presses count the frames.
std::string ticks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key 67\nframes 4\n";
  return s;
}

const std::string kQuickPlayWave =
    gamerun::kProfileToMainMenu +
    "key DOWN\nframes 10\nkey DOWN\nframes 10\nkey RETURN\nframes 120\nkey RETURN\nframes 120\nkey RETURN\n"
    "wait press fire to start\nkey RETURN\n" +
    script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + ticks(200) + "quit\n";

// The ticks from the wave's start until the light enemy, sent to his point
// (request 10), is there.
int ticksToHisPoint(const std::string& log) {
  const std::string moves = "Fight: enemy_light moves at (";
  size_t go = std::string::npos;
  for (size_t at = log.find(moves); at != std::string::npos && go == std::string::npos; at = log.find(moves, at + 1)) {
    const size_t end = log.find('\n', at);
    if (log.compare(end - 12, 12, ": request 10") == 0) go = end;
  }
  if (go == std::string::npos) return -1;
  const size_t there = log.find("Fight: enemy_light ", go);
  if (there == std::string::npos) return -1;
  int n = 0;
  for (size_t at = log.find(": key 67\n", go); at != std::string::npos && at < there; at = log.find(": key 67\n", at + 1))
    ++n;
  return n;
}

class WalkCheatRun : public GameRun {};

TEST_F(WalkCheatRun, TheWalkCheatMakesTheEnemiesWalkToTheirPoints) {
  int ticks[2] = {0, 0};
  for (const int32_t word : {2, 3}) {
    SCOPED_TRACE(word);
    writeData(demodata::Options{false, {}});
    gamerun::WriteProfile(folder_ + "data/quellwick2/", {{gamerun::kFurthestStepWord, 1}, {kWalkCheatWord, word}});
    const RunResult r = runScript(kQuickPlayWave, {"--frames", kFrameCap});
    expectClean(r);
    expectInOrder(r.log, {"-> ZGAMESAVE_LOADOK", "FrontEndGameState: starting stage 1",
                          "ActionPoint wave 0 has 2 enemies", "GameShutdown: shutting down"});
    ticks[word & 1] = ticksToHisPoint(r.log);
    ASSERT_GT(ticks[word & 1], 0) << r.log;
  }
  // Walking, he takes far longer over the same way.
  EXPECT_GT(ticks[1], ticks[0] * 3 / 2) << "off " << ticks[0] << ", on " << ticks[1];
}

}  // namespace
