// The end of the demo stage as a player meets it, run headless on the demo
// data in three programs one after another, sharing the player's saves:
// 1. a new game: the hero breaks the crate with four bursts and the stage is
//    ended from the developer menu (its "End Level"; the demo fight's own end
//    depends on when the last enemy leaves his cover); the debrief reveals the
//    stage's lines, a press skips the rest, the next leaves the page, the
//    progress is saved, and, as the demo holds no further stage of the
//    story, the story ends there as the game's last stage ends it: the
//    credits over the front end, no error box, nothing left to continue;
// 2. a restart: the saved progress is loaded, the demo stage is played alone
//    from Quick Play and ended the same way; after the debrief and its save
//    the front end is current again and its statistics page shows the totals
//    of both stages;
// 3. a restart: loaded again, the statistics page shows the same totals.
// And the captain's office started directly: his debriefing plays its clips
// (the intro of no act is missing and costs its wait), types the act's lines
// on his computer screen, waits for the player and ends the stage.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Into the demo stage's play, then four bursts into the crate below the
// ledge, and the stage ended from the developer menu: combat, Main Game
// Debug, End Level.
const std::string kPlayAndEnd = script::kFadedIn + script::kOffTheLedge + script::kLookDown + R"(draw off
key MOUSE1
frames 20
key MOUSE1
frames 20
key MOUSE1
frames 20
key MOUSE1
wait Hero: crate_wood_1 breaks
frames 20
key F10
frames 2
key RIGHT
frames 2
key DOWN
frames 2
key RETURN
frames 2
key RETURN
)";

// The save prompt answered yes, the first slot taken and the save confirmed.
const char* const kSave = R"(wait PostLevelDeBriefGameState: the save prompt is open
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
)";

// From the main menu's item above Police HQ: Police HQ, then its Game
// Statistics (two below its first item).
const char* const kHQStatistics = R"(frames 30
key DOWN
frames 30
key RETURN
frames 120
key DOWN
frames 30
key DOWN
frames 30
key RETURN
wait FrontEndGameState: game statistics
)";

// The title, the profile loaded from the first slot, the main menu.
const char* const kLoad = R"(draw off
wait FrontEndGameState: title screen
frames 60
key RETURN
wait FrontEndGameState: loading the profile
frames 60
key RETURN
wait ZGAMESAVE_LOADYN
frames 60
key LSHIFT
wait ZGAMESAVE_LOADOK
frames 60
key LSHIFT
wait FrontEndGameState: main menu
frames 110
)";

std::string firstRun() {
  std::string s = gamerun::kScriptIntoTheDemoStage;
  s += kPlayAndEnd;
  s += R"(wait PostLevelDeBriefGameState: line 1 revealed
draw on
frames 20
shot revealed.bmp
draw off
key RETURN
wait PostLevelDeBriefGameState: the reveal was skipped
draw on
frames 20
shot skipped.bmp
draw off
key RETURN
)";
  s += kSave;
  s += "wait FrontEndGameState: credits\nframes 60\n" + script::Shot("credits.bmp") + "quit\n";
  return s;
}

// Loaded (the highlight on New Game, Continue greyed): Quick Play, Act I,
// its first stage.
std::string secondRun() {
  std::string s = kLoad;
  s += R"(key DOWN
frames 30
key RETURN
frames 120
key RETURN
frames 120
key RETURN
wait FrontEndGameState: starting stage 1
)";
  s += script::kPressFireToPlay + kPlayAndEnd;
  s += R"(wait PostLevelDeBriefGameState: line 0 revealed
key RETURN
wait PostLevelDeBriefGameState: the reveal was skipped
frames 30
key RETURN
)";
  s += kSave;
  // Back at the title (the highlight on New Game; Continue is greyed, as the
  // demo's story has ended): Police HQ, Game Statistics.
  s += R"(wait PostLevelDeBriefGameState: back to the state below
wait FrontEndGameState: title screen
frames 60
key RETURN
wait FrontEndGameState: main menu
frames 110
key DOWN
frames 30
key DOWN
)";
  s += kHQStatistics;
  s += R"(frames 120
draw on
frames 2
shot stats.bmp
quit
)";
  return s;
}

// Loaded: Police HQ (three presses down from New Game, past the greyed
// Continue), Game Statistics.
std::string thirdRun() {
  std::string s = kLoad;
  s += R"(key DOWN
frames 30
key DOWN
)";
  s += kHQStatistics;
  s += "quit\n";
  return s;
}

class DebriefRun : public GameRun {
 protected:
  RunResult play(const std::string& script) { return runScript(script, {"--frames", gamerun::GameRun::kFrameCap, "--debug-menu"}); }
  static std::string line(const std::string& log, const std::string& start) {
    const size_t at = log.find(start);
    if (at == std::string::npos) return "";
    return log.substr(at, log.find('\n', at) - at);
  }
};

// The pages' light letters over the dark blue of their panels.
bool pageText(int r, int g, int b) { return r > 150 && g > 140 && b > 120; }

// The press that leaves the debrief's page is held as a hand holds a key: it
// opens the save question and must not answer it; the question waits for a
// press of its own (here Escape, no).
TEST_F(DebriefRun, AKeyHeldFromTheDebriefLeavesTheSaveQuestionUnanswered) {
  writeData(demodata::Options{false, {}});
  const RunResult r = play(gamerun::kScriptIntoTheDemoStage + kPlayAndEnd + R"(wait PostLevelDeBriefGameState: line 1 revealed
key RETURN
wait PostLevelDeBriefGameState: the reveal was skipped
frames 20
hold RETURN
frames 15
release RETURN
wait PostLevelDeBriefGameState: the save prompt is open
frames 100
key ESCAPE
wait prompt answered no
frames 60
quit
)");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("prompt answered yes"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("ZGAMESAVE_SAVEYN"), std::string::npos) << "no save was started\n" << r.log;
}

TEST_F(DebriefRun, TheStagesDebriefThenTheFrontEndWhoseStatisticsTheSaveKeeps) {
  writeData(demodata::Options{false, {}});

  const RunResult first = play(firstRun());
  EXPECT_EQ(first.status, 0) << first.log;
  expectInOrder(first.log, {"MainGameGameState::EndStage: world 1 ends",
                            "PostLevelDeBriefGameState: stage values $0, 0/4, 0, 0, 0, 0%",
                            "PostLevelDeBriefGameState: debrief of act 1 stage 1, return word 0",
                            "PostLevelDeBriefGameState: line 0 revealed", "PostLevelDeBriefGameState: line 1 revealed",
                            "RunScript: screenshot revealed.bmp",
                            // act 1 stage 1 awards a mugshot
                            "PostLevelDeBriefGameState: stage rewards: award 1",
                            "PostLevelDeBriefGameState: the reveal was skipped", "RunScript: screenshot skipped.bmp",
                            "PostLevelDeBriefGameState: the stage page is left for the save prompt",
                            "PostLevelDeBriefGameState: the data holds no stage 3: the story ends here",
                            "CSaveLoad::OnConfirmMenu: prompt answered yes", "zGameSaveSave: Writing file 800 bytes",
                            "PostLevelDeBriefGameState: back to the state below", "FrontEndGameState: credits",
                            "RunScript: screenshot credits.bmp", "Resource list is clean"});
  EXPECT_EQ(first.log.find("cannot be played"), std::string::npos) << "no error box for a stage the demo lacks";
  EXPECT_EQ(first.log.find("could not be read"), std::string::npos);
  EXPECT_EQ(first.log.find("PostLevelDeBriefGameState: line 2 revealed"), std::string::npos)
      << "the skip came before the third line";
  // While revealing, two lines are up; once skipped, all six.
  Picture revealed, skipped;
  ASSERT_TRUE(revealed.Read(folder_ + "revealed.bmp")) << first.log;
  ASSERT_TRUE(skipped.Read(folder_ + "skipped.bmp")) << first.log;
  const int upper = revealed.Count(310, 105, 560, 155, pageText), lower = revealed.Count(310, 160, 560, 255, pageText);
  EXPECT_GT(upper, 500) << "the first two lines";
  EXPECT_LT(lower, 20) << "the other lines are still flat";
  EXPECT_GT(skipped.Count(310, 160, 560, 255, pageText), 1000) << "every line after the skip";
  EXPECT_GT(skipped.Count(330, 300, 520, 340, pageText), 200) << "the new mugshot notice";

  const RunResult second = play(secondRun());
  EXPECT_EQ(second.status, 0) << second.log;
  expectInOrder(second.log, {"ZGAMESAVE_LOADOK", "FrontEndGameState: starting stage 1",
                             "MainGameGameState::EndStage: world 1 ends",
                             "PostLevelDeBriefGameState: debrief of act 1 stage 1, return word -1",
                             "PostLevelDeBriefGameState: the reveal was skipped",
                             "PostLevelDeBriefGameState: the stage page is left for the save prompt",
                             "zGameSaveSave: Writing file 800 bytes",
                             "PostLevelDeBriefGameState: back to the state below", "FrontEndGameState: title screen",
                             "FrontEndGameState: game statistics", "Resource list is clean"});
  const std::string totals = line(second.log, "FrontEndGameState: game statistics");
  int shots = -1, hits = -1, kills = -1, damage = -1;
  ASSERT_EQ(std::sscanf(totals.c_str(), "FrontEndGameState: game statistics: shots %d, hits %d, kills %d, damage %d",
                        &shots, &hits, &kills, &damage),
            4)
      << totals;
  // Four bursts in each stage, all of them counted in the totals.
  EXPECT_GE(shots, 8) << totals;
  EXPECT_EQ(shots % 2, 0) << totals;
  Picture stats;
  ASSERT_TRUE(stats.Read(folder_ + "stats.bmp")) << second.log;
  EXPECT_GT(stats.Count(320, 100, 560, 300, pageText), 1500) << "the statistics page is up";

  const RunResult third = play(thirdRun());
  EXPECT_EQ(third.status, 0) << third.log;
  EXPECT_EQ(line(third.log, "FrontEndGameState: game statistics"), totals) << "the save kept the totals";
}

// The office's run: each clip's segments with their subtitle lines, the
// screen over the office with the act's lines typed out, the confirmation.
const std::string kOffice =
    script::Stage("wait CaptainPellimoreStage: state 2\nframes 60\n" + script::Shot("intro.bmp") +
                  "wait CaptainPellimoreStage: waiting for the player\nframes 60\n" + script::Shot("waiting.bmp") +
                  "key RETURN\nwait CaptainPellimoreStage: state 6\nframes 100\nquit\n");

bool orange(int r, int g, int b) { return r > 180 && g > 60 && g < 170 && b < 90; }
bool white(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
// The computer's blue backdrop and its paler side strips.
bool deepBlue(int r, int g, int b) { return r < 30 && g < 40 && b > 90; }
bool strip(int r, int g, int b) { return r > 30 && r < 60 && g > 35 && g < 60 && b > 80 && b < 110; }

TEST_F(DebriefRun, TheCaptainDebriefsTheActInHisOffice) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kOffice, {"--world", "48", "--frames", gamerun::GameRun::kFrameCap});
  EXPECT_EQ(r.status, 0) << r.log;
  // Each clip's three segments show their three lines in words.
  const std::string line = "CaptainPellimoreStage: subtitle \"";
  expectInOrder(r.log, {"CaptainPellimoreStage: clips intro 0", "CaptainPellimoreStage: the debriefing starts",
                        "CaptainPellimoreStage: the captain is here",
                        "CaptainPellimoreStage: state 1, clip cappel_app_init_l0_v1.wav (missing)",
                        "CaptainPellimoreStage: state 2, clip cappel_normal_0", line, line, line,
                        "RunScript: screenshot intro.bmp", "CaptainPellimoreStage: state 3, clip cappel_dam_l1_v5.wav",
                        line + "Hardly a scratch on the city.\"", line + "That's how police work is done.\"",
                        line + "Keep it that way.\"", "CaptainPellimoreStage: state 4, clip cappel_evid_bad_0", line,
                        "CaptainPellimoreStage: waiting for the player", "RunScript: screenshot waiting.bmp",
                        "CaptainPellimoreStage: state 5, clip cappel_clos_", line, "CaptainPellimoreStage: state 6",
                        "MainGameGameState::EndStage: world 48 ends", "Resource list is clean"});
  int subtitles = 0;
  for (size_t at = r.log.find(line); at != std::string::npos; at = r.log.find(line, at + 1)) {
    ++subtitles;
    const std::string shown = r.log.substr(at, r.log.find('\n', at) - at);
    EXPECT_EQ(shown.find("STR_"), std::string::npos) << "a key as the captain's subtitle: " << shown;
    EXPECT_NE(shown, line + "\"") << "an empty subtitle";
  }
  EXPECT_GE(subtitles, 12) << "three lines each of the arrests, damage, evidence and closing clips";
  // The office's script ends the stage when the captain has finished, as his
  // scene does: it ends once.
  const size_t ends = r.log.find("MainGameGameState::EndStage: world 48 ends");
  ASSERT_NE(ends, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("MainGameGameState::EndStage", ends + 1), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("has no camera"), std::string::npos) << "the face camera was found";
  EXPECT_EQ(r.log.find("zero length segment"), std::string::npos);
  // The missing intro cost two seconds, then the screen came up over the
  // office; once the evidence has been spoken every line is typed and the
  // prompt is up.
  Picture intro, waiting;
  ASSERT_TRUE(intro.Read(folder_ + "intro.bmp")) << r.log;
  ASSERT_TRUE(waiting.Read(folder_ + "waiting.bmp")) << r.log;
  EXPECT_GT(intro.Count(60, 170, 300, 330, deepBlue), 10000) << "the blue backdrop";
  EXPECT_GT(intro.Count(0, 0, 30, 480, strip), 3000) << "the left strip (34 pixels), paler than the backdrop";
  EXPECT_GT(intro.Count(612, 0, 640, 480, strip), 3000) << "the right strip";
  EXPECT_EQ(intro.Count(40, 0, 600, 480, strip), 0) << "no strip between them";
  EXPECT_EQ(intro.Count(170, 390, 470, 415, white), 0) << "no prompt yet";
  EXPECT_GT(waiting.Count(310, 40, 560, 310, orange), 2000) << "the act's lines typed out";
  EXPECT_GT(waiting.Count(170, 390, 470, 415, white), 500) << "the prompt to continue";
}

}  // namespace
