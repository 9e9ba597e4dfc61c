// The bosses' later phases and other outcomes, and what the player hears of
// them, played by the game program run headless with a script in place of
// the player.
//
// Tamsk with his health in two bars: the hero's fire empties the first, his
// minigun is destroyed (a blast at its muzzle, the hero's controls locked a
// moment), he draws his shotgun and goes on in his second phase from the
// arena's centre. His hit lines come from his sound bank, Dresko's taunts
// from the arena's trash talk.
//
// Tamsk when the fight opens with the hero's run to a cover: he stands and
// fires at the running hero.
//
// Grell with his sofa for the second act point: the way from the TV to the
// sofa is blocked, so he is sent to the act point between first; the hero's
// fire brings him down and the video of his death plays.
//
// The stand-off with Miravel or the partner first on the sniper's line, or
// with a Vadrik the shot kills: each has its own outcome.
//
// Castrel's duel lost: the hero takes the gun fight through its stages but
// does not fire when Castrel draws; Castrel is quicker, the hero falls
// (all his health at once) and the death menu opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_boss.h"
#include "tools/demodata/demo_bosscastrel.h"
#include "tools/demodata/demo_bossstandoff.h"
#include "tools/demodata/demo_tamsk.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoBossLayout;
using demodata::DemoCastrelLayout;
using demodata::DemoStandoffLayout;
using demodata::DemoTamskLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class BossPhasesRun : public GameRun {};

TEST_F(BossPhasesRun, TamskLosesHisMinigunWithHisFirstBarAndFightsOnWithHisShotgun) {
  demodata::Options options{false, {}};
  options.tamskTwoBars = true;
  writeData(options);
  // From his first burst the hero fires a fixed number of shots: enough
  // hits to empty the first bar (his positions 1 and 4, where he spends most
  // of his time, are on the hero's line), too few to empty both; then a
  // while of the new phase.
  std::string s = script::Stage("wait step 3 at position 1\n");
  s += script::Fire(50, 12) + "wait the shotgun phase begins\nframes 300\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoTamskLayout::kWorldIndex), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  GameRun::expectInOrder(r.log, {"CCharacterRequestTamsk: step 3 at position 1", "CCharacterRequestTamsk: hit at position",
                                 "CCharacterRequestTamsk: the minigun is destroyed",
                                 "CCharacterRequestTamsk: the shotgun phase begins", "CCharacterRequestTamsk: step",
                                 "GameShutdown: shutting down", "Resource list is clean"});
  // The shotgun was made (no fallback to the broken minigun), and his steps
  // after the change are those of the second phase.
  EXPECT_EQ(r.log.find("the shotgun could not be made"), std::string::npos) << r.log;
  const size_t begins = r.log.find("the shotgun phase begins");
  ASSERT_NE(begins, std::string::npos);
  EXPECT_NE(r.log.find("phase 1)", begins), std::string::npos) << r.log.substr(begins);
  EXPECT_EQ(r.log.find("phase 0)", begins), std::string::npos) << r.log.substr(begins);
  EXPECT_EQ(r.log.find("Tamsk dies"), std::string::npos) << "half his health is left";

  // What the player hears of it: Tamsk's hit lines from his sound bank, put
  // where he stands a moment after the hit; Dresko's taunts at him (one hit
  // in ten may bring one), streamed from the arena's trash talk, each found.
  EXPECT_NE(r.log.find("NPCSpeech: boss_tamsk says \"s_tt_hit_kasembo_00.wav\" from the sound bank"), std::string::npos)
      << r.log;
  EXPECT_EQ(r.log.find("is not among the loaded streams"), std::string::npos) << r.log;
}

TEST_F(BossPhasesRun, TamskFiresStandingWhileTheHeroRunsToHisCover) {
  demodata::Options options{false, {}};
  options.tamskCover = true;
  writeData(options);
  const RunResult r = runScript(script::Stage("wait standing fire at the running hero\nframes 100\nquit\n"),
                                {"--world", std::to_string(DemoTamskLayout::kWorldIndex), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // He stands at the centre and sprays the hero's way with his minigun.
  GameRun::expectInOrder(r.log, {"Fight: boss_tamsk appears at",
                                 "CCharacterRequestTamsk: standing fire at the running hero from position 4",
                                 "Fight: boss_tamsk fires at"});
}

TEST_F(BossPhasesRun, GrellIsSentRoundHisSofaAndHisDeathPlaysHisVideo) {
  demodata::Options options;
  options.grellSofa = true;
  writeData(options);
  std::string s = script::Stage(script::kAimAtTheBoss);
  s += script::Fire(160, 15) + "wait EndStage: world 37 ends\nframes 50\nquit\n";
  const RunResult r = runScript(s, {"--world", std::to_string(DemoBossLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // He holds the sofa, then the TV; from there his way to the sofa is
  // blocked, and he runs to the point between and holds that.
  GameRun::expectInOrder(r.log, {"Fight: grell thinks at (1380.0, 110.0, 2620.0)", "Fight: grell thinks at (1380.0, 110.0, 2420.0)",
                                 "CCharacterRequestGrell: the way from Enemy_TV_Act to Enemy_Sofa_Act is blocked; first to "
                                 "EnemyAct 4"});
  bool between = false;
  const std::string thinks = "Fight: grell thinks at (1380.0, ";
  for (size_t at = r.log.find(thinks, r.log.find("is blocked")); at != std::string::npos && !between;
       at = r.log.find(thinks, at + 1))
    between = r.log.substr(at, r.log.find('\n', at) - at).find(", 2520.0)") != std::string::npos;
  EXPECT_TRUE(between) << "he holds the point between";
  // His hit lines come from his sound bank; Dresko's taunts at him are found.
  EXPECT_NE(r.log.find("NPCSpeech: grell says \"s_tt_hit_grell_00.wav\" from the sound bank"), std::string::npos);
  EXPECT_EQ(r.log.find("is not among the loaded streams"), std::string::npos) << r.log;
  // Brought down, he says his last words and fades the picture out; the
  // video of his death plays to its end and the stage ends.
  GameRun::expectInOrder(r.log, {"CCharacterRequestGrell: his last words on voice",
                                 "CCharacterRequestGrell: grell is down",
                                 "CCharacterRequestGrell: the fade is over; playing video 1",
                                 "VideoPlaybackGameState: Video: finished NORMALLY (cs_l1s3.bik)",
                                 "MainGameGameState::EndStage: world 37 ends", "Resource list is clean"});
  EXPECT_EQ(r.log.find("no act point"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("his last words on voice -1"), std::string::npos) << "his death line is heard";
}

// The stand-off with someone else first on the sniper's line: the one shot
// the player fires decides the outcome.
TEST_F(BossPhasesRun, TheStandOffsOtherOutcomesFollowWhomTheShotHits) {
  struct Case {
    int line;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Miravel hit: her outcome scene, then the death menu.
      {1,
       {"HandleBossSectionEnd: outcome 2", "Fight: boss_miravel is hit",
        "HandleBossSectionEnd: outcome 2 plays cut-scene 40 (w4s3_outcome_mh)",
        "OnBossOutcomeSceneEnd: the outcome scene has ended; the death menu opens",
        "MainGameGameState::ShowDeathMenu: reason 4"}},
      // The partner hit: his outcome scene, then the death menu.
      {2,
       {"HandleBossSectionEnd: outcome 3", "Fight: dresko is hit",
        "HandleBossSectionEnd: outcome 3 plays cut-scene 41 (w4s3_outcome_ph)",
        "OnBossOutcomeSceneEnd: the outcome scene has ended; the death menu opens",
        "MainGameGameState::ShowDeathMenu: reason 4"}},
      // Vadrik killed by the shot: the stage ends at once.
      {3,
       {"HandleBossSectionEnd: outcome 1", "CCharacterRequestVadrik: Vadrik dies; the stage ends",
        "MainGameGameState::EndStage: world 39 ends"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    demodata::Options options{false, {}};
    options.standoffLine = c.line;
    writeData(options);
    const RunResult r = runScript(script::Stage("frames 60\nkey MOUSE1\nframes 600\nquit\n"),
                                  {"--world", std::to_string(DemoStandoffLayout::kWorld), "--frames", GameRun::kFrameCap});
    expectCleanAndLoaded(r);
    GameRun::expectInOrder(r.log, c.lines);
  }
}

TEST_F(BossPhasesRun, CastrelIsQuickerWhenTheHeroDoesNotDraw) {
  writeData(demodata::Options{false, {}});
  // Each stage of the gun fight taken with enough hits, as the player wins it.
  std::string s = script::Stage(script::kAimAtTheBoss);
  const int shots[8] = {3, 8, 8, 7, 7, 8, 7, 7};
  for (int stage = 0; stage < 8; ++stage) {
    if (stage > 0) s += "wait stage " + std::to_string(stage) + ", the gun turns faster\n";
    s += script::Fire(shots[stage], 30);
  }
  s += "wait Castrel draws\nwait Castrel was quicker\nwait ShowDeathMenu\nframes 30\nquit\n";
  const RunResult r = runScript(s, {"--world", std::to_string(DemoCastrelLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  GameRun::expectInOrder(r.log, {"Castrel draws", "CCharacterRequestCastrel: Castrel was quicker; dresko falls",
                                 "Fight: dresko is hit at (0.0, 0.0, 0.0): health 20000 -> 0",
                                 "MainGameGameState::ShowDeathMenu: reason 0"});
  EXPECT_EQ(r.log.find("EndStage: world 41 ends"), std::string::npos) << "the duel is lost";
  // His taunt as the gun turns faster (said at once where he stands) and his
  // hit lines (a moment after each hit) come from his sound bank.
  GameRun::expectInOrder(r.log, {"stage 1, the gun turns faster",
                                 "NPCSpeech: castrel says \"s_tt_taunt_ruvano_00.wav\" from the sound bank"});
  EXPECT_NE(r.log.find("NPCSpeech: castrel says \"s_tt_hit_ruvano_00.wav\" from the sound bank"), std::string::npos);
  EXPECT_EQ(r.log.find("is not among the loaded streams"), std::string::npos) << r.log;
}

}  // namespace
