// Every world the demo data carries, started as a developer starts it
// (`--world N`), played from its loading screen to the end of the stage: its
// log holds no error, and its loading screen's texts are in the data's string
// table. And the demo stage's edges: the hero who walks into them stays on
// the floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demodata.h"
#include "tools/demodata/demo_strings.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

// The stage ended from the developer menu: "combat", then its End Level.
const std::string kEndLevel = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\n";

struct World {
  int index;
  int act, stage;      // as the game's world table gives them
  std::string toEnd;   // from play to the end of the stage
};

// The office ends when the captain is done and the player has answered him,
// the script yard when its script is done; every other stage is ended from
// the developer menu once play runs.
const World kWorlds[] = {
    {1, 1, 1, "frames 100\n" + kEndLevel},
    {7, 2, 3, "frames 100\n" + kEndLevel},
    {20, 5, 3, "frames 100\n" + kEndLevel},
    {21, 0, 0, "frames 100\n" + kEndLevel},
    {22, 0, 0, "frames 100\n" + kEndLevel},
    {23, 0, 0, "frames 100\n" + kEndLevel},
    {24, 0, 0, "frames 100\n" + kEndLevel},
    {25, 0, 0, "frames 100\n" + kEndLevel},
    {26, 0, 0, "frames 100\n" + kEndLevel},
    {27, 0, 0, "frames 100\n" + kEndLevel},
    {28, 0, 0, "frames 100\n" + kEndLevel},
    {30, 0, 0, "frames 100\n" + kEndLevel},
    {31, 0, 0, "frames 100\n" + kEndLevel},
    {34, 0, 0, "frames 100\n" + kEndLevel},
    {29, 0, 0, "frames 100\n" + kEndLevel},
    {37, 1, 3, "frames 100\n" + kEndLevel},
    {39, 4, 2, "frames 100\n" + kEndLevel},
    {40, 5, 2, "frames 100\n" + kEndLevel},
    {41, 5, 3, "frames 100\n" + kEndLevel},
    {44, 0, 0, "frames 100\n" + kEndLevel},
    {45, 0, 0, "frames 100\n" + kEndLevel},
    {46, 0, 0, ""},
    // The catalogue room: every class and every condition and action of the
    // level tool, loaded.
    {47, 0, 0, "frames 100\n" + kEndLevel},
    {48, 6, 2, "wait CaptainPellimoreStage: waiting for the player\nframes 60\nkey RETURN\n"},
};

// The lines of the log that report an error. The engine reports on its error
// channel that it rounds the screen-sized capture target of the screen effect
// down to powers of two, as it does on every screen whose sides are not: that
// is no fault of the data.
std::vector<std::string> errorLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find("ERROR") != std::string::npos &&
        line.find("Render targets must be powers of two") == std::string::npos)
      lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

class WorldsRun : public GameRun {};

TEST_F(WorldsRun, EveryDemoWorldPlaysToItsEndWithoutAnErrorAndWithItsTexts) {
  writeData(demodata::Options{});
  // Every key of the game's texts goes into each language's table.
  auto inTable = [](const std::string& key) {
    for (int i = 0; i < demodata::kGameStringCount; ++i)
      if (key == demodata::kGameStrings[i].key) return true;
    return false;
  };
  for (const World& w : kWorlds) {
    SCOPED_TRACE("world " + std::to_string(w.index));
    const std::string ends = "MainGameGameState::EndStage: world " + std::to_string(w.index) + " ends";
    const RunResult r = runScript(script::Stage(w.toEnd + "wait " + ends + "\nframes 100\nquit\n"),
                                  {"--world", std::to_string(w.index), "--frames", "8000", "--debug-menu"});
    EXPECT_EQ(r.status, 0) << r.log;
    expectInOrder(r.log, {"play starts", ends, "Resource list is clean"});
    for (const std::string& line : errorLines(r.log)) ADD_FAILURE() << line;
    // What the loading screen of an act's stage shows: the act, the stage's
    // name and its three mission lines, each a key of the string table.
    if (w.act < 1 || w.act > 5) continue;
    static const char* const kRoman[4] = {"", "I", "II", "III"};
    std::vector<std::string> keys = {"STR_LEVEL_ACT_" + std::to_string(w.act),
                                     "STR_FRONTEND_DESC_ACT" + std::to_string(w.act) + "_STAGE" + kRoman[w.stage]};
    for (char c : {'A', 'B', 'C'})
      keys.push_back("STR_LEVEL" + std::to_string(w.act) + "_MISSIONS_" + std::to_string(w.stage) + c);
    for (const std::string& key : keys)
      EXPECT_TRUE(inTable(key)) << key << " is not in the string table";
  }
}

// Off the ledge onto the floor, then left for ten seconds: the hero meets the
// wall at the floor's edge and stands there, on the floor.
TEST_F(WorldsRun, TheHeroWhoWalksIntoTheEdgeStaysOnTheFloor) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(script::Stage(script::kFadedIn + script::kOffTheLedge +
                                                   "hold A\nframes 500\nrelease A\nframes 50\nquit\n"));
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"Hero: falls at", "Hero: lands at", "Hero: stops at", "Resource list is clean"});
  const size_t landed = r.log.find("Hero: lands at");
  ASSERT_NE(landed, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Hero: falls at", landed), std::string::npos) << "he fell again, off the floor";
  const size_t stop = r.log.rfind("Hero: stops at (");
  ASSERT_NE(stop, std::string::npos) << r.log;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + stop, "Hero: stops at (%f, %f, %f)", &x, &y, &z), 3) << r.log;
  // The floor's top is at 0 and its edge at x = -1000.
  EXPECT_NEAR(y, 0.0f, 1.0f) << r.log;
  EXPECT_GT(x, -1000.0f) << r.log;
  EXPECT_LT(x, -900.0f) << "he walked all the way to the wall";
}

}  // namespace
