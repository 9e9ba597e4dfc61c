// The story going on from one stage to the next as a player meets it: a
// profile whose story stands at act 5's minigun arena is continued from the
// main menu; the stage is ended from the developer menu, its debrief is read
// and left, the progress saved, and the debrief takes the player on to the
// story's next stage, Castrel's arena (act 5 stage 3), whose loading screen
// names it and whose play starts with Castrel at his gun.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/demodata/demo_bosscastrel.h"
#include "tools/demodata/demo_tamsk.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

// Continue (the main menu's highlight rests on it), the stage ended from the
// developer menu (combat, Main Game Debug, End Level), the stage page's
// reveal skipped and the page left, the save prompt answered yes, the first
// slot taken and the save confirmed; then the next stage's play.
const std::string kStoryOnScript = gamerun::kProfileToMainMenu + R"(key RETURN
wait press fire to start
key RETURN
wait play starts
frames 60
key F10
frames 2
key RIGHT
frames 2
key DOWN
frames 2
key RETURN
frames 2
key RETURN
wait PostLevelDeBriefGameState: line 0 revealed
key RETURN
wait PostLevelDeBriefGameState: the reveal was skipped
frames 30
key RETURN
wait PostLevelDeBriefGameState: the save prompt is open
frames 60
key RETURN
wait STATUS CHANGE: ZGAMESAVE_NOSTATE
frames 30
key LSHIFT
frames 60
key LSHIFT
wait ZGAMESAVE_SAVEOK
frames 30
key LSHIFT
wait PostLevelDeBriefGameState: on to story stage
wait press fire to start
key RETURN
wait play starts
frames 60
quit
)";

class StoryOnRun : public GameRun {};

TEST_F(StoryOnRun, TheDebriefOfTheMinigunArenaLeadsOnToCastrelsArena) {
  writeData(demodata::Options{false, {}});
  constexpr int kArenaStep = 15;  // the minigun arena's entry in the story's list
  gamerun::WriteProfile(folder_ + "data/quellwick2/",
                        {{gamerun::kCampaignStageWord, demodata::DemoTamskLayout::kStoryWorldIndex},
                         {gamerun::kFurthestStepWord, kArenaStep},
                         {gamerun::kContinueWord, 1}});
  const RunResult r = runScript(kStoryOnScript, {"--frames", kFrameCap, "--debug-menu"});
  expectClean(r);
  const std::string next = std::to_string(demodata::DemoCastrelLayout::kStoryWorld);
  expectInOrder(r.log, {"FrontEndGameState: starting stage 19", "MainGameGameState::EndStage: world 19 ends",
                        "PostLevelDeBriefGameState: debrief of act 5 stage 2",
                        "PostLevelDeBriefGameState: the stage page is left for the save prompt",
                        "zGameSaveSave: Writing file 800 bytes",
                        "PostLevelDeBriefGameState: on to story stage " + next,
                        "MainGameGameState::BuildLoadingScreen: act 5 stage 3: \"STR_LEVEL_ACT_5\" "
                        "\"STR_FRONTEND_DESC_ACT5_STAGEIII\" \"STR_LEVEL5_MISSIONS_3A\"",
                        "play starts", "CCharacterRequestCastrel: the gun is manned",
                        "GameShutdown: shutting down", "Resource list is clean"});
  EXPECT_EQ(r.log.find("the story ends here"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("cannot be played"), std::string::npos) << r.log;
}

}  // namespace
