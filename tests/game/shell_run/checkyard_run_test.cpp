// The checkpoint yard as a player meets it: walking ahead, the hero passes
// the checkpoint, which is stored, and steps onto the pit's edge beyond it;
// the yard's script starts him from the checkpoint: he stands at its node
// again, the dark edge of the pit still ahead of him.
#include <cstdio>
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tools/demodata/demo_checkyard.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

class CheckyardRun : public GameRun {
 protected:
  using L = demodata::DemoCheckyardLayout;
  // Where the hero stops, from the log line at `at`: short of the pit's edge
  // and no further back than the checkpoint.
  static void expectStopBetweenCheckpointAndPit(const std::string& log, size_t at, const char* what) {
    ASSERT_NE(at, std::string::npos) << log;
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Hero: stops at (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_LT(z, L::kPitBoxLo[2]) << what;
    EXPECT_GE(z, L::kCheckpointAt[2]) << "no further back than the checkpoint";
  }
  // The pit's dark edge across the floor ahead of him in the picture.
  void expectPitEdgeAhead(const char* shot) {
    Picture p;
    ASSERT_TRUE(p.Read(folder_ + shot)) << shot;
    EXPECT_GT(p.Count(0, p.height * 330 / 480, p.width * 250 / 640, p.height * 400 / 480,
                      [](int r0, int g, int b) { return r0 + g + b < 90; }),
              5000)
        << shot << ": the pit's edge";
  }
};

TEST_F(CheckyardRun, ThePitsEdgeStartsTheHeroFromTheCheckpointHePassed) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(script::Stage("frames 60\nhold W\nwait RestartFromCheckpoint: hero\nrelease W\n"
                                              "frames 60\n" +
                                              script::Shot("back.bmp") + "quit\n"),
                                {"--world", std::to_string(L::kWorld), "--frames", kFrameCap});
  expectClean(r);
  char at[64];
  std::snprintf(at, sizeof at, "at (%.1f, %.1f, %.1f)", double(L::kCheckpointAt[0]), double(L::kCheckpointAt[1]),
                double(L::kCheckpointAt[2]));
  expectInOrder(r.log, {"Hero: controlled at (0.0, 0.0, -900.0)", std::string("CheckpointReached: hero 0 ") + at,
                        std::string("RestartFromCheckpoint: hero 0 ") + at, "Hero: stops at (",
                        "GameShutdown: shutting down", "Resource list is clean"});
  // He walked on from the checkpoint into the pit's edge before he was sent
  // back: where he stops, a stride or so on from the node, lies short of it.
  expectStopBetweenCheckpointAndPit(r.log, r.log.find("Hero: stops at (", r.log.find("RestartFromCheckpoint: hero 0")),
                                    "short of the pit");
  expectPitEdgeAhead("back.bmp");
}

// A player who keeps running after he is sent back steps onto the pit's edge
// again, and is sent back again, each time: however long he holds the key
// he never gets beyond the edge.
TEST_F(CheckyardRun, EveryStepOntoThePitsEdgeStartsHimFromTheCheckpointAgain) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(script::Stage("frames 60\nhold W\nwait RestartFromCheckpoint: hero\n" +
                                              script::Shot("sent_back.bmp") + "frames 400\nrelease W\nframes 60\nquit\n"),
                                {"--world", std::to_string(L::kWorld), "--frames", kFrameCap});
  expectClean(r);
  size_t restarts = 0;
  for (size_t at = r.log.find("RestartFromCheckpoint: hero 0 at"); at != std::string::npos;
       at = r.log.find("RestartFromCheckpoint: hero 0 at", at + 1))
    ++restarts;
  EXPECT_GE(restarts, 3u) << r.log;
  expectStopBetweenCheckpointAndPit(r.log, r.log.rfind("Hero: stops at ("), "never beyond the edge");
  // Sent back, he sees the pit's dark edge across the floor ahead of him.
  expectPitEdgeAhead("sent_back.bmp");
}

}  // namespace
