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

class CheckyardRun : public GameRun {};

TEST_F(CheckyardRun, ThePitsEdgeStartsTheHeroFromTheCheckpointHePassed) {
  using L = demodata::DemoCheckyardLayout;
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
  const size_t stops = r.log.find("Hero: stops at (", r.log.find("RestartFromCheckpoint: hero 0"));
  ASSERT_NE(stops, std::string::npos) << r.log;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + stops, "Hero: stops at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_LT(z, L::kPitBoxLo[2]) << "short of the pit";
  EXPECT_GE(z, L::kCheckpointAt[2]) << "no further back than the checkpoint";
  // The pit's dark edge across the floor ahead of him.
  Picture back;
  ASSERT_TRUE(back.Read(folder_ + "back.bmp")) << r.log;
  EXPECT_GT(back.Count(0, back.height * 330 / 480, back.width * 250 / 640, back.height * 400 / 480,
                       [](int r0, int g, int b) { return r0 + g + b < 90; }),
            5000)
      << "the pit's edge";
}

// A player who keeps running after he is sent back steps onto the pit's edge
// again, and is sent back again, each time: however long he holds the key
// he never gets beyond the edge.
TEST_F(CheckyardRun, EveryStepOntoThePitsEdgeStartsHimFromTheCheckpointAgain) {
  using L = demodata::DemoCheckyardLayout;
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
  const size_t stops = r.log.rfind("Hero: stops at (");
  ASSERT_NE(stops, std::string::npos) << r.log;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + stops, "Hero: stops at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_LT(z, L::kPitBoxLo[2]) << "never beyond the edge";
  EXPECT_GE(z, L::kCheckpointAt[2]) << "no further back than the checkpoint";
  // Sent back, he sees the pit's dark edge across the floor ahead of him.
  Picture back;
  ASSERT_TRUE(back.Read(folder_ + "sent_back.bmp")) << r.log;
  EXPECT_GT(back.Count(0, back.height * 330 / 480, back.width * 250 / 640, back.height * 400 / 480,
                       [](int r0, int g, int b) { return r0 + g + b < 90; }),
            5000)
      << "the pit's edge ahead";
}

}  // namespace
