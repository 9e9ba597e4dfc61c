// A stage's level file damaged so that the reader reads past what it cannot
// make out: whoever runs the game is told once, on stderr, which file was read
// with how many errors; a stage left without a hero for the player ends the
// run with a message that names the file and a failure status, and one that
// still has its hero is played as the reader recovered it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_entities.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

class DamagedLevelRun : public GameRun {
 protected:
  // The bird yard's data with `from` replaced by `to` (as long) once, at its
  // first place after `after` in the level file.
  void writeDamaged(const std::string& after, const std::string& from, const std::string& to) {
    writeData(demodata::Options{false, {}});
    ASSERT_EQ(from.size(), to.size());
    std::fstream io(folder_ + "allpaks.pc", std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const size_t mark = bytes.find(after);
    ASSERT_NE(mark, std::string::npos) << after;
    const size_t at = bytes.find(from, mark);
    ASSERT_NE(at, std::string::npos) << from;
    io.seekp(std::streamoff(at));
    io.write(to.data(), std::streamsize(to.size()));
  }
  // The number in the one stderr line that reports the level's errors (-1
  // when there is none, or more than one).
  static int reportedErrors(const std::string& err) {
    const std::string line = std::string("QWpc: the level file \"") + demodata::DemoEntitiesLayout::kLevelFile + "\"";
    const size_t at = err.find(line);
    if (at == std::string::npos || err.find(line, at + 1) != std::string::npos) return -1;
    const size_t with = err.find("was read with ", at);
    return with == std::string::npos ? -1 : std::atoi(err.c_str() + with + 14);
  }
};

// One changed count in the yard's sector record (38 nodes read as 3): the
// hero's record, further on, is read as stray tokens, and so are thousands
// of others.
TEST_F(DamagedLevelRun, AStageLeftWithoutItsHeroIsNamedAndTheRunFails) {
  writeDamaged("\"sector\" \"birdyard\"", " 38 38 \"prop\"", " 38 03 \"prop\"");
  const RunResult r = run({"--world", "27", "--frames", kFrameCap});
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_GT(reportedErrors(r.err), 1000) << r.err;
  EXPECT_NE(r.err.find(std::string("Alert: The stage \"tovenar\\w_brannock_test1\" cannot be played: its level file \"") +
                       demodata::DemoEntitiesLayout::kLevelFile + "\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("places no hero for the player to control"), std::string::npos) << r.err;
  expectInOrder(r.log, {"*** Unexpected TET token", "places no hero for the player",
                        "GameMain: the game's data failed; ending the run", "GameShutdown: shutting down"});
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
}

// A prop whose class the reader does not know: it stays a plain node, the
// stage is played, and stderr says once that the file had one error.
TEST_F(DamagedLevelRun, ALevelReadPastAnErrorIsPlayedAndSaysSo) {
  writeDamaged("\"sector\" \"birdyard\"", "\"LandscapeEntity\"", "\"LandscapeEntitx\"");
  const RunResult r = runUntil({"MainGameWorld::Update: every package is present"}, {"--world", "27"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(reportedErrors(r.err), 1) << r.err;
  EXPECT_NE(r.log.find("unknown entity class 'LandscapeEntitx'"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("places no hero"), std::string::npos) << r.log;
}

}  // namespace
