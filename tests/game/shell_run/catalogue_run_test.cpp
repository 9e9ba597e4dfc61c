// The catalogue room (a world of its own), whose level names every class of
// the level tool and every condition and action once: it loads without an
// error, every file its hero asks of the room's packages is there, and the
// hero walks in it.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_catalogue.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class CatalogueRun : public GameRun {};

TEST_F(CatalogueRun, TheRoomLoadsEveryClassWithNothingMissingAndTheHeroWalksInIt) {
  writeData(demodata::Options{});
  const RunResult r = runScript(script::Stage(script::kFadedIn + "hold W\nframes 60\nrelease W\nwait Hero: stops at\n"
                                                                 "frames 20\nquit\n"),
                                {"--world", std::to_string(demodata::DemoCatalogueLayout::kWorldIndex), "--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {std::string("parsed '") + demodata::DemoCatalogueLayout::kLevelFile + "'", "play starts", "Hero: controlled at",
                        "Hero: stops at", "Resource list is clean"});
  // The engine's note that it rounds the screen effect's capture target down
  // to powers of two is the only error-channel line a world shows.
  size_t at = 0;
  while ((at = r.log.find("ERROR", at)) != std::string::npos) {
    const size_t end = r.log.find('\n', at);
    const std::string line = r.log.substr(at, end - at);
    if (line.find("Render targets must be powers of two") == std::string::npos) ADD_FAILURE() << line;
    at = end;
  }
  // Once the level is read, every file the room's objects ask for (the
  // hero's role table among them) is in the room's packages.
  const size_t parsed = r.log.find("ParseTETFile() parsed");
  ASSERT_NE(parsed, std::string::npos) << r.log;
  const size_t missing = r.log.find("Could not find", parsed);
  EXPECT_EQ(missing, std::string::npos) << r.log.substr(missing, r.log.find('\n', missing) - missing);
}

}  // namespace
