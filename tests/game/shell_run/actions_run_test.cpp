// The script yard played as a player meets it: its level script counts,
// widens the view and hands the player the second hero, who walks forward
// through a trigger plane and a trigger sphere to a gas mask; it opens and
// shuts a door, switches a group of crates off and on, starts and stops an
// effect, sets off a blast, runs the gas countdown on screen, brings out an
// enemy, moves him to his point and strikes him down, changes the music,
// fades the screen out and in, and ends the stage. Handed Fenwald while
// looking through Dresko's sniper scope, the player sees plainly again, and
// sees Dresko.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_actions.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
using L = demodata::DemoActionsLayout;

std::string line(const char* key) { return demodata::DemoActionsText(key); }

// The screen's line for `key` as the log reports it.
std::string shown(const char* key) { return "\"" + line(key) + "\"\n"; }

// The crates' colour (orange, lit) and the gas countdown's (green).
bool crateColoured(int r, int g, int b) { return r > 120 && g > 70 && b < 60 && r > g + 30; }
bool countdownColoured(int r, int g, int b) { return g > 150 && r < 140 && b < 140 && g > r + 60; }

struct Place {
  bool found = false;
  float x = 0, y = 0, z = 0;
};

Place placeAfter(const std::string& log, const std::string& key, size_t from) {
  Place p;
  const size_t at = log.find(key, from);
  if (at == std::string::npos) return p;
  p.found = std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f", &p.x, &p.y, &p.z) == 3;
  return p;
}

class ActionsRun : public GameRun {};

TEST_F(ActionsRun, TheYardsScriptDrivesHeroesDoorsCratesEffectsGasAndAnEnemyToTheStagesEnd) {
  writeData(demodata::Options{});  // with the videos: the script shows a film
  const std::string world = std::to_string(L::kWorldIndex);
  namespace script = gamerun::script;
  const RunResult r =
      runScript(script::Stage("wait " + line("STR_ACTIONS_COUNTER_SET") + "\nframes 20\n" + script::Shot("narrow.bmp") +
                              "wait " + line("STR_ACTIONS_WIDE_VIEW") + "\nframes 60\n" + script::Shot("wide.bmp") +
                              "wait " + line("STR_ACTIONS_HANDOVER") + "\nframes 25\n" + script::Shot("before.bmp") +
                              "wait StartGasCountdown\nframes 15\n" + script::Shot("gas.bmp") +
                              "hold W\nframes 100\nrelease W\nwait Pickup [act_gas_mask] taken\nframes 40\n" +
                              script::Shot("mask.bmp") + "wait MainGameGameState::EndStage: world " + world +
                              " ends\nframes 50\nquit\n"),
                {"--world", world, "--frames", kFrameCap});
  expectClean(r);
  // No error line (but the engine's note that it rounds the screen-sized
  // capture target down to powers of two, as on every such screen).
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t start = r.log.rfind('\n', at) + 1;
    const std::string errorLine = r.log.substr(start, r.log.find('\n', at) - start);
    if (errorLine.find("Render targets must be powers of two") == std::string::npos) ADD_FAILURE() << errorLine;
  }
  EXPECT_EQ(r.log.find(shown("STR_ACTIONS_DRESKO_PLANE")), std::string::npos) << "Dresko stayed where he was";

  // The script's steps in their order, each with what the player meets.
  expectInOrder(r.log, {"play starts",
                        shown("STR_ACTIONS_SET_PIECE_WAITS"),
                        shown("STR_ACTIONS_COUNTER_SET"),
                        shown("STR_ACTIONS_COUNTER_RESET"),
                        shown("STR_ACTIONS_WIDE_VIEW"),
                        "character switched to FENWALD",
                        shown("STR_ACTIONS_HANDOVER"),
                        "PlayerEntity::StartGasCountdown: 5.0 seconds",
                        "Door [act_door] opens",
                        shown("STR_ACTIONS_DOOR_OPEN"),
                        "StartEffectAction: [act_effect] started",
                        "AddExplosion: at [act_blast], radius 150, damage 0",
                        shown("STR_ACTIONS_CRATES_GONE"),
                        "Door [act_door] closes",
                        "StopEffectAction: [act_effect] stopped",
                        shown("STR_ACTIONS_CRATES_BACK"),
                        "PlayerEntity::StopGasCountdown: 0.0 seconds were left",
                        shown("STR_ACTIONS_ENEMY_OUT"),
                        shown("STR_ACTIONS_ENEMY_AT_POINT"),
                        "HitDestructable: [act_enemy] takes 100",
                        shown("STR_ACTIONS_ENEMY_DEAD"),
                        "streamId==42",
                        "Starting m_cstm",
                        "(ambient1.wav)",
                        shown("STR_ACTIONS_SET_PIECE"),
                        shown("STR_ACTIONS_FADED_OUT"),
                        "VideoPlaybackGameState: Video: finished NORMALLY (cs_l1s1.bik)",
                        "streamId==42",
                        "(ambient1.wav)",
                        shown("STR_ACTIONS_FILM_OVER"),
                        shown("STR_ACTIONS_TIMER_STOPPED"),
                        shown("STR_ACTIONS_ALL_STILL"),
                        "MainGameGameState::EndStage: world " + world + " ends",
                        "Resource list is clean"});
  // The hum turned on with no fade is heard at once at full volume, and fades out.
  {
    const size_t in = r.log.find("SoundFXManager: ambient emitter 1 has faded in");
    ASSERT_NE(in, std::string::npos) << r.log;
    const std::string inLine = r.log.substr(in, r.log.find('\n', in) - in);
    EXPECT_NE(inLine.find("at volume 255)"), std::string::npos) << inLine;
    EXPECT_NE(r.log.find("SoundFXManager: ambient emitter 1 has faded out", in), std::string::npos) << r.log;
  }
  // Conditions seen along the way (their order among each other is the
  // frame's order of the script, not the story's).
  for (const char* key : {"STR_ACTIONS_PLANE",
                          "STR_ACTIONS_ANY_PLANE",
                          "STR_ACTIONS_SPHERE_IN",
                          "STR_ACTIONS_ANY_SPHERE_IN",
                          "STR_ACTIONS_INSIDE_SPHERE",
                          "STR_ACTIONS_SPHERE_OUT",
                          "STR_ACTIONS_ANY_SPHERE_OUT",
                          "STR_ACTIONS_BOX_OUT",
                          "STR_ACTIONS_ANY_BOX_OUT",
                          "STR_ACTIONS_GAS_MASK",
                          "STR_ACTIONS_ENEMY_HEALTH",
                          "STR_ACTIONS_ENEMY_LEFT_START",
                          "STR_ACTIONS_ENEMY_REACHED_POINT",
                          "STR_ACTIONS_ENEMY_AWARE",
                          "STR_ACTIONS_ENEMY_SEES",
                          "STR_ACTIONS_IN_COVER",
                          "STR_ACTIONS_DEAD_COUNT",
                          "STR_ACTIONS_ALL_DEAD",
                          "STR_ACTIONS_ANY_ENEMY_DEAD",
                          "STR_ACTIONS_SET_PIECE_LOADED"})
    EXPECT_NE(r.log.find(shown(key)), std::string::npos) << "never shown: " << line(key) << "\n" << r.log;
  // The set piece's vessel lends its animations.
  EXPECT_NE(r.log.find("Anim segments in SetPieceAnimVessel act_setpiece_vessel"), std::string::npos) << r.log;

  // After the hand-over the player controls Fenwald where he stood, and his
  // walk takes him forward through the plane, the sphere and the mask.
  const size_t handover = r.log.find("character switched to FENWALD");
  ASSERT_NE(handover, std::string::npos) << r.log;
  const Place start = placeAfter(r.log, "Hero: controlled at (", handover);
  ASSERT_TRUE(start.found) << r.log;
  EXPECT_NEAR(start.x, L::kFenwaldAt[0], 1.0f);
  EXPECT_NEAR(start.z, L::kFenwaldAt[2], 1.0f);
  const Place stop = placeAfter(r.log, "Hero: stops at (", handover);
  ASSERT_TRUE(stop.found) << r.log;
  EXPECT_GT(stop.z, L::kMaskAt[2]) << r.log;
  // The countdown runs out while he wears the mask he found: the gas does
  // him no harm.
  const size_t gas = r.log.find("PlayerEntity::StartGasCountdown");
  const size_t over = r.log.find("PlayerEntity::StopGasCountdown");
  ASSERT_NE(gas, std::string::npos);
  ASSERT_NE(over, std::string::npos);
  const std::string during = r.log.substr(gas, over - gas);
  EXPECT_EQ(during.find("Hero: hit"), std::string::npos) << during;
  EXPECT_EQ(during.find("HUD: health"), std::string::npos) << during;

  // The wider view shows the crates smaller; the gas countdown's figures
  // are on screen while it runs and gone once the mask is found.
  Picture narrow, wide, before, gassed, masked;
  ASSERT_TRUE(narrow.Read(folder_ + "narrow.bmp"));
  ASSERT_TRUE(wide.Read(folder_ + "wide.bmp"));
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(gassed.Read(folder_ + "gas.bmp"));
  ASSERT_TRUE(masked.Read(folder_ + "mask.bmp"));
  const int w = narrow.width, h = narrow.height;
  const int cratesNarrow = narrow.Count(0, 0, w, h, crateColoured), cratesWide = wide.Count(0, 0, w, h, crateColoured);
  EXPECT_GT(cratesNarrow, 200);
  EXPECT_LT(cratesWide * 10, cratesNarrow * 8) << cratesNarrow << " crate pixels before, " << cratesWide << " after";
  // The hint and its figures stand above the screen's middle, below the
  // health bar (which is green too).
  const int x0 = w * 3 / 10, x1 = w * 7 / 10, y0 = h * 24 / 100, y1 = h * 38 / 100;
  const int figuresBefore = before.Count(x0, y0, x1, y1, countdownColoured);
  const int figures = gassed.Count(x0, y0, x1, y1, countdownColoured);
  const int figuresMasked = masked.Count(x0, y0, x1, y1, countdownColoured);
  EXPECT_GT(figures, figuresBefore + 20) << figuresBefore << " before the gas, " << figures << " in it";
  EXPECT_LT(figuresMasked * 4, figures) << figures << " in the gas, " << figuresMasked << " with the mask";
}

// Dresko carries a sniper rifle and the player looks through its scope when
// the script hands him Fenwald: the scope goes with the hand-over (its
// overlays and its narrow view), and Dresko, whom the scope had hidden, is
// seen again beside Fenwald.
TEST_F(ActionsRun, HandedTheOtherHeroWhileInTheScopeThePlayerSeesPlainlyAndTheFirstHeroAgain) {
  demodata::Options options{false, {}};
  options.actionsSniper = true;
  writeData(options);
  namespace script = gamerun::script;
  // In the scope, zoomed in with the stick forward; after the hand-over the
  // view turned left from behind Fenwald towards where Dresko stands.
  std::string turnLeft;
  for (int i = 0; i < 36; ++i) turnLeft += "mouse -60 0\nframes 5\n";
  const RunResult r = runScript(
      script::Stage("wait " + line("STR_ACTIONS_WIDE_VIEW") + "\nframes 10\nkey SPACE\nwait Combat: sniper mode on\n" +
                    "draw on\nhold W\nframes 20\nrelease W\nframes 5\n" + script::Shot("scoped.bmp") + "wait " +
                    line("STR_ACTIONS_HANDOVER") + "\nframes 25\ndraw on\n" + turnLeft + "frames 20\n" +
                    script::Shot("turned.bmp") + "frames 10\nquit\n"),
      {"--world", std::to_string(L::kWorldIndex), "--frames", kFrameCap});
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Combat: sniper mode on", "RunScript: screenshot scoped.bmp", "character switched to FENWALD",
                        "RunScript: screenshot turned.bmp"});
  // Dresko's blue trousers, left of Fenwald's back and above where his own
  // legs show.
  Picture turned;
  ASSERT_TRUE(turned.Read(folder_ + "turned.bmp")) << r.log;
  const int dresko = turned.Count(240, 300, 278, 390, [](int r0, int g, int b) { return b > 50 && r0 < 30 && g < 40; });
  EXPECT_GT(dresko, 100) << "the hero who gave up control is seen";
}

}  // namespace
