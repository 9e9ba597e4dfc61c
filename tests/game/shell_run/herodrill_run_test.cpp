// The hero's drill on the demo stage, played by the game program with a
// script: he takes the sniper rifle on the ledge, goes down to the floor,
// fires one round through the scope at the stone wall ahead, lowers the
// scope, and rolls sideways across the floor; in a boss fight he hops from
// one cover to the next; and after the demo stage's fight the partner
// follows the area's exit path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_tamsk.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

const std::string kDrillScript = script::Stage(script::kFadedIn + R"(hold A
wait Combat: hero holds weapon kind 13
frames 3
release A
wait Hero: stops
frames 20
)" + script::kOffTheLedge + R"(key SPACE
wait Combat: sniper mode on
frames 30
key MOUSE1
wait Combat: bullet holes 1
frames 10
key SPACE
wait Combat: sniper mode off
frames 30
hold D
frames 10
key LSHIFT
wait Hero: roll plays
frames 40
release D
wait Hero: stops
quit
)");

// The three numbers of the first "(x, y, z)" after `key` in the log.
bool pointAfter(const std::string& log, const std::string& key, float p[3]) {
  const size_t at = log.find(key);
  return at != std::string::npos && std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f", &p[0], &p[1], &p[2]) == 3;
}

class HeroDrillRun : public GameRun {};

TEST_F(HeroDrillRun, TheHeroFiresThroughTheScopeAndRolls) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kDrillScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Combat: hero holds weapon kind 13", "Hero: lands at", "Combat: sniper mode on",
                        "HUD: ammunition 5/", "Combat: bullet holes 1, the newest at (", "Combat: sniper mode off",
                        "Hero: rolls at (", "Hero: roll plays \"p_g_s_roll_e\"", "Hero: stops at (", "quit",
                        "GameShutdown: shutting down", "Resource list is clean"});

  // Through the scope the round strikes the wall straight ahead of him (he
  // faces along +z), at about the height of his eye.
  float landed[3], hole[3];
  ASSERT_TRUE(pointAfter(r.log, "Hero: lands at (", landed)) << r.log;
  ASSERT_TRUE(pointAfter(r.log, "Combat: bullet holes 1, the newest at (", hole)) << r.log;
  EXPECT_NEAR(hole[0], landed[0], 5.0f);
  EXPECT_GT(hole[1], landed[1] + 150.0f);
  EXPECT_LT(hole[1], landed[1] + 230.0f);
  EXPECT_GT(hole[2], landed[2] + 500.0f);

  // The roll to the right carries him to the right (+x) along the floor.
  float rolled[3], stopped[3];
  ASSERT_TRUE(pointAfter(r.log, "Hero: rolls at (", rolled)) << r.log;
  const size_t roll = r.log.find("Hero: rolls at (");
  ASSERT_TRUE(pointAfter(r.log.substr(roll), "Hero: stops at (", stopped)) << r.log;
  EXPECT_GT(stopped[0], rolled[0] + 150.0f);
  EXPECT_NEAR(stopped[1], rolled[1], 1.0f);
}

// In Tamsk's arena the hero runs to his cover as the fight starts; held, the
// action-mode button with the stick to the right hops him to the next cover
// along, which he takes as he took the first.
TEST_F(HeroDrillRun, InABossFightTheHeroHopsToTheNextCover) {
  using L = demodata::DemoTamskLayout;
  demodata::Options options{false, {}};
  options.tamskCover = true;
  options.tamskSecondCover = true;
  writeData(options);
  const RunResult r = runScript(script::Stage(R"(wait Combat: hero takes cover
frames 120
hold SPACE
frames 30
hold D
wait Combat: hero leaves cover
release D
release SPACE
wait Combat: hero takes cover
frames 30
quit
)"),
                                {"--world", std::to_string(L::kWorldIndex), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  const auto at = [](const float p[3]) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", double(p[0]), double(p[1]), double(p[2]));
    return std::string(text);
  };
  expectInOrder(r.log, {"Combat: hero takes cover at " + at(L::kHeroCoverAt), "Combat: hero leaves cover",
                        "Combat: hero takes cover at " + at(L::kSecondHeroCoverAt), "quit", "Resource list is clean"});
}

// The demo stage's fight with an exit path in its area: once the hero has
// shot the wave down, the partner leaves his point to follow that path (he
// walks his path beside the hero before the fight, and would go back to that
// without one).
TEST_F(HeroDrillRun, AfterTheFightThePartnerFollowsTheAreasExitPath) {
  demodata::Options options{false, {}};
  options.partnerExitPath = true;
  writeData(options);
  const RunResult r = runStageScript(script::Stage(
      script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + "frames 200\n" + script::Shot("wave.bmp") +
      script::Fire(50, 12) + "hold D\nframes 38\nrelease D\nframes 20\n" + script::Fire(60, 12) + "quit\n"));
  expectCleanAndLoaded(r);
  const std::string partner = std::string("Fight: ") + demodata::DemoFightLayout::kPartnerNode + " thinks at (";
  expectInOrder(r.log, {partner, "AI RelFolPath", "Enemies left in Action Wave = 0", partner, "AI FolPath",
                        "EndStage: world 1 ends", "Resource list is clean"});
  const size_t over = r.log.find("Enemies left in Action Wave = 0");
  ASSERT_NE(over, std::string::npos);
  const size_t next = r.log.find(partner, over);
  ASSERT_NE(next, std::string::npos);
  EXPECT_NE(r.log.substr(next, r.log.find('\n', next) - next).find("AI FolPath"), std::string::npos) << r.log.substr(over);
}

}  // namespace
