// An act played through from Quick Play's "all stages" entry: once the title's
// unlock sequence has opened Quick Play, Act I's all-stages run starts on its
// first stage. Its debrief (the save declined) would go on to the act's next
// stage, the third (Act I has no second), which the demo's data does not
// hold: the run ends there and the front end comes back, with no error.
#include <string>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

std::string ActRunPress(const char* key, int frames) {
  return std::string("key ") + key + "\nframes " + std::to_string(frames) + "\n";
}

std::string ActRunScript() {
  std::string s = "draw off\nwait FrontEndGameState: title screen\nframes 60\n";
  for (const char* key : {"UP", "UP", "DOWN", "DOWN", "LEFT", "RIGHT"}) s += ActRunPress(key, 10);
  s += "frames 20\nkey RETURN\nwait FrontEndGameState: loading the profile\nframes 2\nkey ESCAPE\n"
       "wait FrontEndGameState: main menu\nframes 110\n";
  // Quick Play (below New Game; Continue is greyed), Act I, down past its
  // two stages to all stages.
  s += ActRunPress("DOWN", 30) + ActRunPress("RETURN", 120) + ActRunPress("RETURN", 120) + ActRunPress("DOWN", 30) +
       ActRunPress("DOWN", 30) + "key RETURN\nwait FrontEndGameState: starting stage\n" +
       gamerun::script::kPressFireToPlay;
  // The stage ended from the developer menu (combat, Main Game Debug, End
  // Level); the debrief skipped through, the save declined.
  s += "frames 60\nkey F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\n"
       "wait PostLevelDeBriefGameState: line 0 revealed\nkey RETURN\n"
       "wait PostLevelDeBriefGameState: the reveal was skipped\nframes 30\nkey RETURN\n"
       "wait PostLevelDeBriefGameState: the save prompt is open\nframes 100\nkey ESCAPE\n"
       "wait PostLevelDeBriefGameState: prompt answered no\nwait FrontEndGameState: title screen\nframes 20\nquit\n";
  return s;
}

class ActRunRun : public GameRun {};

TEST_F(ActRunRun, AnActsAllStagesRunEndsAfterTheLastStageTheDataHolds) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(ActRunScript(), {"--frames", kFrameCap, "--debug-menu"});
  expectClean(r);
  expectInOrder(r.log, {"FrontEndGameState: starting stage 1",
                        "MainGameGameState::BuildLoadingScreen: act 1 stage 1: \"STR_LEVEL_ACT_1\" "
                        "\"STR_FRONTEND_DESC_ACT1_STAGEI\"",
                        "play starts", "PostLevelDeBriefGameState: debrief of act 1 stage 1, return word 0",
                        "PostLevelDeBriefGameState: prompt answered no",
                        "PostLevelDeBriefGameState: the data holds no stage 3: the act's run ends here",
                        "FrontEndGameState: title screen", "GameShutdown: shutting down",
                        "Resource list is clean"});
  // Not sent on to the stage the data lacks, whose level would end the game
  // in an error box.
  EXPECT_EQ(r.log.find("on to stage 3 of the act"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("BuildLoadingScreen: act 1 stage 3"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("has no level to play"), std::string::npos) << r.log;
}

}  // namespace
