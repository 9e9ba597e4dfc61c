// Keys on the front end's questions as a player presses them: held for a
// while, not for one frame, and the save slots picked with the arrows.
#include <filesystem>
#include <string>

#include "game_run.h"

namespace fs = std::filesystem;
using gamerun::GameRun;
using gamerun::RunResult;

namespace {

// From the main menu to the options' load and save page, its Save item
// chosen and the question answered yes: the save slots are listed.
const std::string kToTheSaveSlots = R"(key DOWN
frames 20
key RETURN
frames 90
key DOWN
frames 20
key DOWN
frames 20
key RETURN
frames 90
key DOWN
frames 20
key RETURN
frames 40
key RETURN
wait -> ZGAMESAVE_SAVEYN
frames 10
)";

}  // namespace

// The press that leaves the title is held as a hand holds a key (a fifth of a
// second and more): it opens the load question and must not answer it too.
// The question stays up until it is answered with a press of its own.
TEST_F(GameRun, AKeyHeldFromTheTitleLeavesTheLoadQuestionUnanswered) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(R"(draw off
wait FrontEndGameState: title screen
frames 60
hold RETURN
frames 15
release RETURN
wait FrontEndGameState: loading the profile
frames 100
key ESCAPE
wait FrontEndGameState: prompt answered no
wait FrontEndGameState: main menu
frames 20
quit
)",
                                {"--frames", "4000"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("prompt answered yes"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("-> ZGAMESAVE_"), std::string::npos) << "no load was started\n" << r.log;
  EXPECT_NE(r.log.find("FrontEndGameState: prompt answered no"), std::string::npos) << r.log;
}

// The save slots: the arrows move the highlight down the list (it does not
// wrap) and the select key saves into the slot highlighted.
TEST_F(GameRun, TheArrowsChooseTheSaveSlot) {
  struct Case {
    const char* moves;
    const char* saved;
  };
  const Case cases[] = {
      {"", "Quellwick2A"},
      {"key DOWN\nframes 10\n", "Quellwick2B"},
      {"key DOWN\nframes 10\nkey DOWN\nframes 10\n", "Quellwick2C"},
      {"key DOWN\nframes 10\nkey DOWN\nframes 10\nkey DOWN\nframes 10\n", "Quellwick2C"},
      {"key DOWN\nframes 10\nkey DOWN\nframes 10\nkey UP\nframes 10\n", "Quellwick2B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    writeData(demodata::Options{false, {}});
    const std::string saves = folder_ + "data/quellwick2/";
    fs::remove_all(saves);
    const RunResult r = runScript(gamerun::script::kToTheMainMenu + kToTheSaveSlots + c.moves + R"(key 42
frames 40
key 42
wait -> ZGAMESAVE_SAVEOK
frames 20
quit
)",
                                  {"--frames", "6000"});
    EXPECT_EQ(r.status, 0) << r.log;
    for (const char* name : {"Quellwick2A", "Quellwick2B", "Quellwick2C"})
      EXPECT_EQ(fs::exists(saves + name), std::string(name) == c.saved) << name << "\n" << r.log;
  }
}
