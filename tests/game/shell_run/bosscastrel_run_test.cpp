// Castrel's arena played by the game program, run headless with a script in
// place of the player: Castrel mans the mounted gun as play starts; the gun
// turns on the partner and fires at him, and each time the hero's fire takes
// Castrel past a stage's health threshold it turns on the hero for three
// shots and grows faster, seven stages in all. Nearly spent, Castrel cannot
// be killed while the fight runs (he keeps 10); the level sends the partner
// on his run, the partner throws his grenade, the gun blows up and its
// cut-scene is asked for; the hero takes up his sniper rifle, Castrel draws
// on him, the hero's one shot is first and kills him, the last cut-scene is
// asked for and the stage ends. The run ends with no error line and nothing
// left on the heap. On the story's stage in the same arena the hero keeps
// the duel's rifle, sees his crosshair on Castrel as he draws, and a shot
// some time into the draw is still first. Another run has the hero step
// back from the fight, which brings Castrel to his point under the order
// camera.
#include <gtest/gtest.h>

#include <algorithm>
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

// The hero's rifle takes 25 a hit (Castrel takes a round's plain damage,
// wherever it lands): enough shots for each stage's threshold and no more,
// each stage waited for, so that Castrel is nearly spent only in the last
// stage, when the level sends the partner off. He draws with 100: four
// hits bring him down before the last cut-scene comes.
std::string duelScript() {
  // The gun turns on the partner first.
  std::string s = script::Stage(script::kAimAtTheBoss + script::Shot("duel.bmp") + "wait the gun fires at fenwald\n");
  const int shots[8] = {1, 4, 3, 3, 2, 3, 3, 2};
  for (int stage = 0; stage < 8; ++stage) {
    if (stage > 0) s += "wait stage " + std::to_string(stage) + ", the gun turns faster\n";
    s += script::Fire(shots[stage], 30);
  }
  return s + "wait the gun duel is over\n";
}

std::string castrelScript() {
  // The duel over, the hero takes his sniper rifle for the draw.
  std::string s = duelScript() + "key Q\nwait HUD: weapon kind 13\n";
  s += "wait Castrel draws\n" + script::Fire(12, 4) + "wait EndStage: world 41 ends\nframes 50\nquit\n";
  return s;
}

// Light in the crosshair's orange over Castrel's green jacket, at the middle
// of the picture where the hero's aim meets him.
int CrosshairOverCastrel(const Picture& p) {
  return p.Count(280, 200, 360, 280, [](int r0, int, int b) { return r0 > 80 && b < 40 && r0 > b + 50; });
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
  // blows up, the first cut-scene; he draws with 100, the hero shoots first
  // and kills him, the last cut-scene and the end of the stage.
  GameRun::expectInOrder(r.log, {"CCharacterRequestCastrel: the gun duel is over at health 10",
                                 "Fight: fenwald thinks at", "CCharacterRequestCastrel: the gun is destroyed",
                                 "VideoPlaybackGameState", "cs_l5s7",
                                 // Back from the video the hero stands at rest, breathing
                                 // with his long gun (the rest's two-handed form).
                                 "Hero: at rest, move state 0, rest animation 151",
                                 "CCharacterRequestCastrel: Castrel draws",
                                 "Fight: castrel is hit at (0.0, 65.0, 900.0): health 10 -> 100",
                                 // The one shot is first and fatal: his dying line, he falls,
                                 // and the picture still fades to the last cut-scene.
                                 "CCharacterRequestCastrel: the player shot first",
                                 "castrel says \"s_tt_die_ruvano_00.wav\"", "Fight: castrel thinks at",
                                 "AI Dying", "Fight: castrel moves at", ": request 7",
                                 "Fight: castrel is hit at (0.0, 65.0, 900.0): health 100 -> 0", "cs_l5s8",
                                 "MainGameGameState::EndStage: world 41 ends", "Resource list is clean"});
  // He draws on the hero, who has taken up his sniper rifle since the duel.
  GameRun::expectInOrder(r.log, {"CCharacterRequestCastrel: the gun duel is over", "HUD: weapon kind 13",
                                 "CCharacterRequestCastrel: Castrel draws"});
  EXPECT_EQ(r.log.find("Castrel was quicker"), std::string::npos);
  EXPECT_EQ(r.log.find("ShowDeathMenu"), std::string::npos);

  // Castrel (his green jacket) at his gun ahead of the hero.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "duel.bmp")) << r.log;
  const int green = shot.Count(260, 150, 380, 330, [](int r0, int g, int b) { return g > 120 && r0 < 80 && b < 80; });
  EXPECT_GT(green, 10) << "Castrel in view";
}

// The story's stage in the same arena: a player who keeps the rifle of the
// duel sees his crosshair on Castrel as he draws, and a shot a second and a
// half into the draw (a player's time to see it after the cut-scene and
// answer) is first: the last cut-scene comes and the stage ends.
TEST_F(CastrelRun, AShotInTimeWithTheDuelsRifleOutdrawsCastrelOnTheStorysStage) {
  writeData(demodata::Options{false, {}});
  // Pictures of the first half second of the draw (the crosshair pulses on
  // a target, so one picture may fall in its dim phase), then his answer.
  std::string draw = "wait Castrel draws\n";
  for (int i = 0; i < 4; ++i) draw += "frames 5\n" + script::Shot("draw" + std::to_string(i) + ".bmp");
  const std::string s = duelScript() + draw + "frames 47\n" + script::Fire(1, 10) +
                        "wait EndStage: world 20 ends\nframes 50\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoCastrelLayout::kStoryWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  GameRun::expectInOrder(r.log, {"CCharacterRequestCastrel: the gun is destroyed", "cs_l5s7",
                                 "CCharacterRequestCastrel: Castrel draws", "RunScript: screenshot draw3.bmp",
                                 "CCharacterRequestCastrel: the player shot first", "cs_l5s8",
                                 "MainGameGameState::EndStage: world 20 ends", "Resource list is clean"});
  EXPECT_EQ(r.log.find("Castrel was quicker"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("ShowDeathMenu"), std::string::npos);
  int crosshair = 0;
  for (int i = 0; i < 4; ++i) {
    Picture draw;
    ASSERT_TRUE(draw.Read(folder_ + "draw" + std::to_string(i) + ".bmp")) << r.log;
    crosshair = std::max(crosshair, CrosshairOverCastrel(draw));
  }
  EXPECT_GT(crosshair, 50) << "the crosshair shows where the answer goes";
}

// The hero steps back from the fight into the box behind him: the level puts
// Castrel at his action point, and the camera leaves the hero to hold on
// Castrel from before him while he gives his order; then the hero has his
// control back, in cover, and Castrel is back in action at his gun.
TEST_F(CastrelRun, SteppingBackBringsCastrelToHisPointUnderTheOrderCamera) {
  writeData(demodata::Options{false, {}});
  const std::string s = script::Stage("frames 30\n" + script::Shot("before.bmp") +
                                      "hold S\nwait : request 19\nrelease S\n" + script::Shot("order.bmp") +
                                      "wait Combat: hero takes cover\nframes 10\nquit\n");
  const RunResult r = runScript(s, {"--world", std::to_string(DemoCastrelLayout::kWorld), "--frames", "2000"});
  expectCleanAndLoaded(r);
  GameRun::expectInOrder(r.log, {"CCharacterRequestCastrel: the gun is manned", "Fight: castrel moves at",
                                 ": request 19", "RunScript: screenshot order.bmp", "Fight: castrel thinks at",
                                 "AI Action!", "Fight: castrel moves at", ": request 0", "Combat: hero takes cover",
                                 "Resource list is clean"});

  // From behind the hero Castrel (his green jacket) is a small figure at his
  // gun; the order camera frames him from close before him.
  const auto green = [](int r0, int g, int b) { return g > 120 && r0 < 80 && b < 80; };
  Picture before, order;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(order.Read(folder_ + "order.bmp")) << r.log;
  const int far = before.Count(0, 0, before.width, before.height, green);
  const int near = order.Count(0, 0, order.width, order.height, green);
  EXPECT_GT(far, 10) << "Castrel in view before";
  EXPECT_GT(near, 20 * far) << "the camera holds on Castrel: " << far << " -> " << near;
}

}  // namespace
