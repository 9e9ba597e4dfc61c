// The decapitation cheat as a player meets it: a profile whose cheat is
// unlocked is loaded, act one's first stage is chosen from quick play (a
// continued story turns every cheat off), and the hero fires at the enemy
// who rises from his cover straight ahead: the shot that kills him takes
// his head off when the cheat is switched on, and only then.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

// The totals' word of the decapitation cheat: bit 1 unlocked, bit 0 on.
constexpr int kDecapitationCheatWord = 76;

// Main menu > quick play > act one > its first stage; off the ledge into the
// arena's wave, a look up a little to the height of the enemy's head as he
// rises from his cover ahead, and shots until he has fallen.
const std::string kQuickPlayHeadShot =
    gamerun::kProfileToMainMenu +
    "key DOWN\nframes 10\nkey DOWN\nframes 10\nkey RETURN\nframes 120\nkey RETURN\nframes 120\nkey RETURN\n"
    "wait press fire to start\nkey RETURN\n" +
    script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + "frames 200\ndraw on\nmouse 0 -30\nframes 30\ndraw off\n" + script::Fire(40, 10) +
    "frames 60\nquit\n";

class HeadshotRun : public GameRun {};

TEST_F(HeadshotRun, TheDecapitationCheatTakesTheHeadOfAManKilledByAHeadShotOnlyWhenSwitchedOn) {
  struct Case {
    int32_t cheatWord;
    bool headOff;
  };
  for (const Case& c : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(c.cheatWord);
    writeData(demodata::Options{false, {}});
    gamerun::WriteProfile(folder_ + "data/quellwick2/",
                          {{gamerun::kFurthestStepWord, 1}, {kDecapitationCheatWord, c.cheatWord}});
    const RunResult r = runScript(kQuickPlayHeadShot, {"--frames", kFrameCap});
    expectClean(r);
    // Quick play, not a continued story: the stage starts with the
    // profile's cheats as they are.
    expectInOrder(r.log, {"-> ZGAMESAVE_LOADOK", "FrontEndGameState: main menu", "FrontEndGameState: starting stage 1",
                          "Hero: controlled at", ": AI Dying", "-> 0\n",
                          "GameShutdown: shutting down", "Resource list is clean"});
    // A head goes only with the life of the man it was shot off.
    EXPECT_EQ(r.log.find("loses his head") != std::string::npos, c.headOff) << r.log;
    if (c.headOff)
      expectInOrder(r.log, {"Fight: enemy_medium is hit at (1386.5, 60.0, 690.0): health 10 -> 0\n",
                            "Fight: enemy_medium loses his head at (1386.5, 60.0, 690.0)"});
  }
}

}  // namespace
