// The stand-off's sniper under fire while he looks through the scope: a
// gunman beside Vadrik is told by the level to shoot at him and is felled a
// few seconds later. Each of the gunman's shots is seen from the scope, his
// hits cost the sniper health, and after them the player's view is the scope's again, Vadrik under its hair;
// the player's shot at Vadrik still ends the stand-off with its success.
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

class StandoffScopeRun : public GameRun {};

TEST_F(StandoffScopeRun, AGunmansShotsAtTheScopedSniperLeaveHimLookingThroughTheScope) {
  demodata::Options options{false, {}};
  options.standoffGunman = true;
  writeData(options);
  const std::string fires = std::string("Fight: ") + DemoStandoffLayout::kGunmanNode + " fires at";
  const RunResult r = runScript(
      script::Stage("wait AI ShootDead\nframes 60\n" + script::Shot("under_fire.bmp") +
                    "frames 240\n" + script::Shot("after.bmp") +
                    "key MOUSE1\nwait EndStage: world 39 ends\nframes 50\nquit\n"),
      {"--world", std::to_string(DemoStandoffLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // The gunman fires while the sniper is in his scope, before the shot that
  // ends the section takes him out of it; his hits show on the HUD's health.
  GameRun::expectInOrder(r.log, {"HandleBossSectionBegin: act 4 stage 2", "Combat: sniper mode on", "AI ShootDead", fires,
                                 "Hero: hit, health", "HUD: health", "RunScript: screenshot under_fire.bmp", "HitDestructable: [standoff_gunman] takes 100",
                                 "RunScript: screenshot after.bmp",
                                 "HandleBossSectionEnd: outcome 1", "Combat: sniper mode off",
                                 "MainGameGameState::EndStage: world 39 ends"});

  // Both while he fires and after him, the view is the scope's: its hair
  // (one dark line across the middle) crosses Vadrik's blue jacket, brighter
  // a few rows above and below it.
  for (const char* file : {"under_fire.bmp", "after.bmp"}) {
    SCOPED_TRACE(file);
    Picture shot;
    ASSERT_TRUE(shot.Read(folder_ + file)) << r.log;
    const int blue = shot.Count(280, 200, 360, 320, [](int r0, int g, int b) { return b > 120 && r0 < 60 && g < 60; });
    EXPECT_GT(blue, 30) << "Vadrik in the middle of the view";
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
}

}  // namespace
