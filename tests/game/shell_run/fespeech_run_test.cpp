// The audio page's speech row in the running game: each step of the speech
// volume plays the next segment of the preview line through the sound layer,
// at the volume just set; steps while a segment plays add nothing; back puts
// the old volume back, and the line and its package leave with the program.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

// From the main menu to the audio page's speech row (the line loaded at once,
// before the title screen): a step, one more while its segment plays, and two
// after each segment's end (the second to the left); back once the last has
// finished.
const char* const kFromTheMainMenu = R"(# Options, then Audio
key DOWN
frames 20
key RETURN
frames 90
key DOWN
frames 20
key RETURN
frames 150
# down to the speech row
key DOWN
frames 30
key DOWN
frames 30
key RIGHT
frames 2
key RIGHT
frames 10
key RIGHT
frames 10
key LEFT
wait FrontEndGameState: speech preview finished
frames 5
key ESCAPE
frames 60
quit
)";

// The shared way in as far as the main menu, then the steps above.
std::string script() {
  const std::string into = gamerun::kScriptIntoTheDemoStage;
  const std::string mainMenu = "wait FrontEndGameState: main menu\nframes 110\n";
  return into.substr(0, into.find(mainMenu) + mainMenu.size()) + kFromTheMainMenu;
}

size_t count(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

TEST_F(GameRun, TheSpeechRowOfTheAudioPagePlaysThePreviewLineStepByStep) {
  writeData(demodata::Options{false, {}});
  {
    std::ofstream out(folder_ + "script.txt");
    out << script();
  }
  // Frames enough for a slow machine.
  const RunResult r = run({"--frames", "60000", "--script", folder_ + "script.txt"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("*** WARNING ***"), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  // From 75%: up to 76 (the first segment), 77 while it plays (nothing), 78
  // (the second) and down to 77 (the third); the sound layer plays each.
  // The paused line is ready after one poll: loaded before the title screen.
  GameRun::expectInOrder(r.log, {"FrontEndGameState: speech preview s_fenwaldkillgeneric1.wav opened, paused",
                                 "FrontEndGameState: speech preview loaded", "FrontEndGameState: title screen",
                                 "FrontEndGameState: main menu",
                                 "FrontEndGameState: speech preview plays segment 1 of 3 at 76%, stream playing",
                                 "FrontEndGameState: speech preview plays segment 2 of 3 at 78%, stream playing",
                                 "FrontEndGameState: speech preview plays segment 3 of 3 at 77%, stream playing",
                                 "FrontEndGameState: speech preview finished", ": quit"});
  EXPECT_EQ(count(r.log, "speech preview plays"), 3u) << r.log;
}

}  // namespace
