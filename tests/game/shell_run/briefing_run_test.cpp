// The captain's spoken briefing over the demo stage's loading screen (act 1,
// stage 1), with the game program run headless: the line opens with the
// loading screen, plays once its stream has filled and is cut off by the start
// of play, or ends by itself when the player waits; without its package the
// stage loads in silence. Every run ends cleanly with nothing left on the heap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

constexpr const char* kOpened =
    "MainGameGameState::OpenBriefing: the captain's briefing \"cappel_brief_l1.wav\" waits to play";
constexpr const char* kPlays = "MainGameGameState::UpdateBriefing: the captain's briefing plays";
constexpr const char* kCutOff = "MainGameGameState::CloseBriefing: the captain's briefing is cut off: play starts";
constexpr const char* kOver = "MainGameGameState::UpdateBriefing: the captain's briefing is over";

class BriefingRun : public GameRun {
 protected:
  // The demo stage played until a few frames after the start of play; the
  // player presses fire once the prompt is up and `waitFrames` have passed.
  RunResult playStage(const std::string& beforeStart, int waitFrames) {
    std::string script = "draw off\n" + beforeStart + "wait press fire to start\n";
    if (waitFrames > 0) script += "frames " + std::to_string(waitFrames) + "\n";
    script += "key RETURN\nwait play starts\nframes 20\nquit\n";
    return runStageScript(script);
  }
  static void expectClean(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  }
};

TEST_F(BriefingRun, TheLoadingPlaysTheBriefingAndThePlayersStartCutsItOff) {
  ASSERT_NO_FATAL_FAILURE(writeData(demodata::Options{false, {}}));
  const RunResult r = playStage(std::string("wait ") + kPlays + "\n", 0);
  expectClean(r);
  expectInOrder(r.log, {kOpened, kPlays, "press fire to start", kCutOff, "MainGameGameState::UpdateManagers: play starts"});
  EXPECT_EQ(r.log.find(kOver), std::string::npos) << "the line was still playing when play started";
}

TEST_F(BriefingRun, ABriefingLeftToPlayEndsByItselfAndPlayStartsInSilence) {
  ASSERT_NO_FATAL_FAILURE(writeData(demodata::Options{false, {}}));
  // The demo line lasts 6 s; the player waits 8 s at the prompt.
  const RunResult r = playStage(std::string("wait ") + kPlays + "\n", 400);
  expectClean(r);
  expectInOrder(r.log, {kOpened, kPlays, kOver, "MainGameGameState::UpdateManagers: play starts"});
  EXPECT_EQ(r.log.find("the captain's briefing is cut off"), std::string::npos) << "nothing was left to cut off";
}

TEST_F(BriefingRun, WithoutTheIntroPackageTheStageLoadsInSilence) {
  ASSERT_NO_FATAL_FAILURE(writeData(demodata::Options{false, {}}));
  ASSERT_TRUE(std::filesystem::remove(folder_ + "pmrintro.pc"));
  const RunResult r = playStage("", 0);
  expectClean(r);
  expectInOrder(r.log, {"no briefing package \"pmrintro\"; the stage loads without the captain's briefing "
                        "\"cappel_brief_l1.wav\"",
                        "press fire to start", "MainGameGameState::UpdateManagers: play starts"});
  EXPECT_EQ(r.log.find(kPlays), std::string::npos);
}

TEST_F(BriefingRun, WithoutItsLineInTheIntroPackageTheStageLoadsInSilence) {
  ASSERT_NO_FATAL_FAILURE(writeData(demodata::Options{false, {}}));
  // An intro package that holds something else: the music package's track.
  std::filesystem::copy_file(folder_ + "general/music.pc", folder_ + "pmrintro.pc",
                             std::filesystem::copy_options::overwrite_existing);
  const RunResult r = playStage("", 0);
  expectClean(r);
  expectInOrder(r.log, {"the captain's briefing \"cappel_brief_l1.wav\" could not be opened from \"pmrintro\"",
                        "press fire to start", "MainGameGameState::UpdateManagers: play starts"});
  EXPECT_EQ(r.log.find(kPlays), std::string::npos);
}

}  // namespace
