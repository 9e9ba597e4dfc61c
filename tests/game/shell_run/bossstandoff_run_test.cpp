// The act-four stand-off played by the game program, run headless with a
// script in place of the player: the section begins as play starts, the
// second hero is the sniper, looking through the scope, with 21 seconds on
// the clock while Vadrik and Miravel change their paired poses. One shot at Vadrik is the success: the
// camera flies to him, the pair play his death, the video "cs_l4s4" is asked
// for and the stage ends. Without a shot the clock runs out: the timeout's
// outcome scene plays and the death menu opens. Both runs end with no error
// line and nothing left on the heap.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_bossstandoff.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoStandoffLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

class StandoffRun : public GameRun {
 protected:
  RunResult play(const std::string& script) {
    writeData(demodata::Options{false, {}});
    return runScript(script, {"--world", std::to_string(DemoStandoffLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  }
  static void clean(const RunResult& r) {
    expectCleanAndLoaded(r);
    EXPECT_NE(r.log.find("Resource list is clean"), std::string::npos) << r.log;
  }
};

TEST_F(StandoffRun, AShotAtVadrikIsTheSuccessHisDeathPoseThenTheVideoAndTheEndOfTheStage) {
  const RunResult r = play(
      script::Stage("frames 60\n" + script::Shot("sights.bmp") + "key MOUSE1\nwait EndStage: world 39 ends\nframes 50\nquit\n"));
  clean(r);
  // The section of act 4 makes the second hero the sniper; the pair take
  // their poses together.
  GameRun::expectInOrder(r.log, {"HandleBossSectionBegin: act 4 stage 2", "Combat: sniper mode on",
                                 "CCharacterRequestVadrik: boss_borsk takes pose"});
  // The shot hits Vadrik (it does not kill him): the success, the flight to
  // him, the fade, the video and the end of the stage.
  GameRun::expectInOrder(r.log, {"HandleBossSectionEnd: outcome 1", "Fight: boss_borsk is hit at (1091.0, 0.0, 499.0)",
                                 "Combat: sniper mode off", "the success video \"cs_l4s4\" is requested",
                                 "HandleBossSectionUpdate: the section is over; the stage ends",
                                 "MainGameGameState::EndStage: world 39 ends"});
  EXPECT_EQ(r.log.find("Vadrik dies"), std::string::npos) << "one shot does not kill him";
  EXPECT_EQ(r.log.find("outcome 2"), std::string::npos) << "Miravel stands out of the line";

  // Vadrik (his blue jacket) in the sights, Miravel (yellow) to his left.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "sights.bmp")) << r.log;
  const int blue = shot.Count(280, 200, 360, 320, [](int r0, int g, int b) { return b > 120 && r0 < 60 && g < 60; });
  EXPECT_GT(blue, 30) << "Vadrik in the middle of the view";
  const int yellow = shot.Count(100, 200, 280, 320, [](int r0, int g, int b) { return r0 > 120 && g > 120 && b < 60; });
  EXPECT_GT(yellow, 30) << "Miravel beside him";
  // He is seen through the scope: its hair (the demo's scope is one dark
  // line across the middle of the view) crosses his jacket, which is
  // brighter a few rows above and below it.
  int crossed = 0;
  for (int x = 300; x < 340; ++x) {
    int above[3], on[3], below[3];
    shot.At(x, 237, above);
    shot.At(x, 240, on);
    shot.At(x, 243, below);
    if (gamerun::Sum(on) + 60 < gamerun::Sum(above) && gamerun::Sum(on) + 60 < gamerun::Sum(below)) ++crossed;
  }
  EXPECT_GT(crossed, 5) << "the scope's hair across Vadrik";
}

TEST_F(StandoffRun, WithoutAShotTheClockRunsOutTheTimeoutScenePlaysAndTheDeathMenuOpens) {
  const RunResult r = play(script::Stage("wait ShowDeathMenu\nframes 30\nquit\n"));
  clean(r);
  GameRun::expectInOrder(r.log, {"HandleBossSectionBegin: act 4 stage 2", "Combat: sniper mode on",
                                 "HandleBossSectionEnd: outcome 0",
                                 "HandleBossSectionEnd: outcome 0 plays cut-scene 39 (w4s3_outcome_to)",
                                 "Combat: sniper mode off",
                                 "OnBossOutcomeSceneEnd: the outcome scene has ended; the death menu opens",
                                 "MainGameGameState::ShowDeathMenu: reason 4"});
  // Vadrik changes his pose more than once in the 21 seconds.
  size_t poses = 0;
  for (size_t at = r.log.find("CCharacterRequestVadrik: boss_borsk takes pose"); at != std::string::npos;
       at = r.log.find("CCharacterRequestVadrik: boss_borsk takes pose", at + 1))
    ++poses;
  EXPECT_GE(poses, 3u) << r.log;
  EXPECT_EQ(r.log.find("EndStage"), std::string::npos);
}

}  // namespace
