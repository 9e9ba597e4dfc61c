// Castrel's arena played by the game program, run headless with a script in
// place of the player: Castrel mans the mounted gun as play starts; the gun
// turns on the partner and fires at him, and each time the hero's fire takes
// Castrel past a stage's health threshold it turns on the hero for three
// shots and grows faster, seven stages in all. Nearly spent, Castrel cannot
// be killed while the fight runs (he keeps 10); the level sends the partner
// on his run, the partner throws his grenade, the gun blows up and its
// cut-scene is asked for; then Castrel draws on the hero, the hero's shot is
// first, the last cut-scene is asked for and the stage ends. The run ends
// with no error line and nothing left on the heap.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_bosscastrel.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoCastrelLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The hero's rounds take 10 a hit (Castrel takes a round's plain damage,
// wherever it lands): enough shots for each stage's threshold (and one to
// spare), each stage waited for, so that Castrel is nearly spent only in the
// last stage, when the level sends the partner off.
std::string castrelScript() {
  std::string s = script::Stage(script::kAimAtTheBoss + script::Shot("duel.bmp"));
  const int shots[8] = {3, 8, 8, 7, 7, 8, 7, 7};
  for (int stage = 0; stage < 8; ++stage) {
    if (stage > 0) s += "wait stage " + std::to_string(stage) + ", the gun turns faster\n";
    s += script::Fire(shots[stage], 30);
  }
  s += "wait Castrel draws\n" + script::Fire(15, 3) + "wait EndStage: world 41 ends\nframes 50\nquit\n";
  return s;
}

class CastrelRun : public GameRun {};

TEST_F(CastrelRun, TheGunDuelsThroughItsSevenStagesBlowsUpAndTheHeroOutdrawsCastrel) {
  writeData(demodata::Options{false, {}});
  const RunResult r =
      runScript(castrelScript(), {"--world", std::to_string(DemoCastrelLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  EXPECT_EQ(r.log.find("*** WARNING *** no \"castrel gun\""), std::string::npos) << r.log;

  // The gun is manned, turns on the partner, and after the first threshold on the hero.
  GameRun::expectInOrder(r.log, {"ActionPoint Enemy castrel is in wave 0", "CCharacterRequestCastrel: the gun is manned",
                                 "Fight: castrel is hit", "the gun fires at dresko (stage 0)",
                                 "stage 1, the gun turns faster"});
  EXPECT_NE(r.log.find("the gun fires at fenwald"), std::string::npos) << r.log;
  // Seven stages, each ended by the third shot at the hero.
  std::vector<std::string> stages;
  for (int stage = 1; stage <= 7; ++stage) stages.push_back("stage " + std::to_string(stage) + ", the gun turns faster");
  GameRun::expectInOrder(r.log, stages);
  EXPECT_NE(r.log.find("Fight: dresko is hit"), std::string::npos) << "the gun's shots reach the hero";

  // Nearly spent he keeps 10 while the fight runs; the partner runs, the gun
  // blows up, the first cut-scene; he draws, the hero shoots first, the last
  // cut-scene and the end of the stage.
  GameRun::expectInOrder(r.log, {"CCharacterRequestCastrel: the gun duel is over at health 10",
                                 "Fight: fenwald thinks at", "CCharacterRequestCastrel: the gun is destroyed",
                                 "VideoPlaybackGameState", "cs_l5s7",
                                 // Back from the video the hero stands at rest, breathing
                                 // with his rifle (the rest's two-handed form).
                                 "Hero: at rest, move state 0, rest animation 151",
                                 "CCharacterRequestCastrel: Castrel draws",
                                 "CCharacterRequestCastrel: the player shot first", "cs_l5s8",
                                 "MainGameGameState::EndStage: world 41 ends", "Resource list is clean"});
  EXPECT_EQ(r.log.find("Castrel was quicker"), std::string::npos);
  EXPECT_EQ(r.log.find("CCharacterRequestCastrel: Castrel dies"), std::string::npos);

  // Castrel (his green jacket) at his gun ahead of the hero.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "duel.bmp")) << r.log;
  const int green = shot.Count(260, 150, 380, 330, [](int r0, int g, int b) { return g > 120 && r0 < 80 && b < 80; });
  EXPECT_GT(green, 10) << "Castrel in view";
}

}  // namespace
