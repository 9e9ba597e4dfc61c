// The demo stage's fight played by the game program, run headless with a
// script in place of the player: the enemies of the arena's wave stay hidden
// until the hero walks into the action area; then they appear, go into
// Action, run to their cover behind the crates, pop out and fire; the partner
// walks his path along and takes his own point; the hero shoots the enemy in
// front of him, and the wave counts it; then the other, and the stage ends.
// The run ends with no error line and nothing left on the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoFightLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The places of a character's "Fight: NAME WHAT at (x, y, z)" lines.
struct Place {
  float x = 0, y = 0, z = 0;
};
std::vector<Place> places(const std::string& log, const std::string& name, const std::string& what) {
  std::vector<Place> found;
  const std::string key = "Fight: " + name + " " + what + " at (";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    Place p;
    if (std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f)", &p.x, &p.y, &p.z) == 3) found.push_back(p);
  }
  return found;
}

// Whether a line of the log starts with `start` and holds `part`.
bool hasLine(const std::string& log, const std::string& start, const std::string& part) {
  for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
    const size_t end = log.find('\n', at);
    if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find(part) != std::string::npos)
      return true;
  }
  return false;
}

// Into the stage, off the ledge, sideways into the action area, then a shot
// of the wave in cover and the hero's shots: first at the cover in front of
// him, then, a step to his right, at the other (a script holds at most 256
// steps).
std::string fightScript() {
  return script::Stage(script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + "frames 200\n" +
                       script::Shot("wave.bmp") + script::Fire(50, 12) + "hold D\nframes 38\nrelease D\nframes 20\n" +
                       script::Fire(60, 12) + "quit\n");
}

class FightRun : public GameRun {};

TEST_F(FightRun, TheWaveAppearsWhenTheHeroEntersTakesCoverAndFiresAndTheOneInFrontOfHimFalls) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(fightScript());
  expectCleanAndLoaded(r);

  // Hidden until the hero walks into the area: the wave counts its two
  // enemies and shows them.
  const size_t landed = r.log.find("Hero: lands at");
  const size_t wave = r.log.find("ActionPoint wave 0 has 2 enemies. Total 2");
  ASSERT_NE(landed, std::string::npos) << r.log;
  ASSERT_NE(wave, std::string::npos) << r.log;
  EXPECT_LT(landed, wave);
  for (const char* name : DemoFightLayout::kEnemies) {
    const std::string who = std::string("Fight: ") + name;
    const size_t appears = r.log.find(who + " appears at");
    EXPECT_GT(appears, wave) << name << "\n" << r.log;
    EXPECT_NE(r.log.find(who + " thinks at", appears), std::string::npos) << name;
    EXPECT_NE(r.log.find(who + " fires at", appears), std::string::npos) << name << " fires from cover";
    // They ran from where they stood to the action points behind the crates.
    const std::vector<Place> shots = places(r.log, name, "fires");
    ASSERT_FALSE(shots.empty()) << name;
    EXPECT_NEAR(shots.front().z, DemoFightLayout::kEnemyCoverAt[0][2] + 80.0f, 30.0f) << name;
    EXPECT_NEAR(shots.front().y, DemoFightLayout::kPlatformHeight, 1.0f) << name << " on the raised floor";
  }
  // The partner walks his path along the hero's way, then takes his own
  // action point of the wave.
  const std::string partner = std::string("Fight: ") + DemoFightLayout::kPartnerNode;
  EXPECT_TRUE(hasLine(r.log, partner + " thinks at", "AI RelFolPath")) << r.log;
  bool partnerAtPoint = false;
  for (const Place& p : places(r.log, DemoFightLayout::kPartnerNode, "thinks"))
    partnerAtPoint = partnerAtPoint || (std::fabs(p.x - DemoFightLayout::kPartnerPointAt[0]) < 30.0f &&
                                        std::fabs(p.z - DemoFightLayout::kPartnerPointAt[2]) < 30.0f);
  EXPECT_TRUE(partnerAtPoint) << r.log;
  // The one in front of the hero falls and the wave counts it; the other
  // comes out of its cover again once it has hidden long enough with a full
  // clip, falls to the hero's shots from his second place, and the stage ends.
  gamerun::GameRun::expectInOrder(r.log, {"ActionPoint wave 0 has 2 enemies", "Enemies left in Action Wave = 1",
                                          "Enemies left in Action Wave = 0", "EndStage: world 1 ends",
                                          "GameShutdown: shutting down", "Resource list is clean"});
  EXPECT_TRUE(hasLine(r.log, "Fight: enemy_", "AI Dying")) << r.log;
  // The debrief counts both kills, and the hero's hits on their bodies give
  // the stage an accuracy above nothing.
  const std::string values = "PostLevelDeBriefGameState: stage values $0, 0/4, 0, 0, 2, ";
  const size_t debrief = r.log.find(values);
  ASSERT_NE(debrief, std::string::npos) << r.log;
  int accuracy = -1;
  ASSERT_EQ(std::sscanf(r.log.c_str() + debrief + values.size(), "%d%%", &accuracy), 1);
  EXPECT_GT(accuracy, 0);
  EXPECT_LE(accuracy, 100);

  // The wave in cover: both enemies' jackets show over the crates.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "wave.bmp")) << r.log;
  // (Below the HUD's band at the top: its health bar is green too.)
  const int green = shot.Count(0, 120, 640, 480, [](int r0, int g, int b) { return g > 90 && g > r0 + 50 && g > b + 50; });
  const int yellow = shot.Count(0, 0, 640, 480, [](int r0, int g, int b) {
    return r0 > 90 && g > 90 && b < r0 / 2 && (r0 > g ? r0 - g : g - r0) < 30;
  });
  EXPECT_GT(green, 30) << "the light enemy";
  EXPECT_GT(yellow, 30) << "the medium enemy";
}

// A hero who walks in and holds his fire meets the enemies first: his partner
// takes a point further from them than where the hero stands (the wave's
// enemies go for the nearer hero), and twenty seconds after the wave has come
// out both enemies still stand: the partner has not won the fight alone.
TEST_F(FightRun, TheHeroMeetsTheWaveBeforeHisPartnerDoes) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(script::Stage(script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave +
                                                   "frames 1000\nquit\n"));
  expectCleanAndLoaded(r);
  std::vector<Place> heroStops;
  const std::string stop = "Hero: stops at (";
  for (size_t at = r.log.find(stop); at != std::string::npos; at = r.log.find(stop, at + 1)) {
    Place p;
    if (std::sscanf(r.log.c_str() + at + stop.size(), "%f, %f, %f)", &p.x, &p.y, &p.z) == 3) heroStops.push_back(p);
  }
  ASSERT_FALSE(heroStops.empty()) << r.log;
  const Place hero = heroStops.back();
  bool partnerAtPoint = false;
  for (const Place& p : places(r.log, DemoFightLayout::kPartnerNode, "thinks"))
    partnerAtPoint = partnerAtPoint || (std::fabs(p.x - DemoFightLayout::kPartnerPointAt[0]) < 30.0f &&
                                        std::fabs(p.z - DemoFightLayout::kPartnerPointAt[2]) < 30.0f);
  EXPECT_TRUE(partnerAtPoint) << "the partner took his point\n" << r.log;
  for (const auto& cover : DemoFightLayout::kEnemyCoverAt) {
    // The enemies' points lie 80 units behind their crates.
    const float ex = cover[0], ez = cover[2] + 80.0f;
    const float heroD = std::hypot(hero.x - ex, hero.z - ez);
    const float partnerD =
        std::hypot(DemoFightLayout::kPartnerPointAt[0] - ex, DemoFightLayout::kPartnerPointAt[2] - ez);
    EXPECT_LT(heroD, partnerD) << "the enemy at x " << ex << " is nearer the partner than the hero";
  }
  for (const char* name : DemoFightLayout::kEnemies)
    EXPECT_NE(r.log.find(std::string("Fight: ") + name + " fires at"), std::string::npos) << name << " fights";
  EXPECT_EQ(r.log.find("Enemies left in Action Wave ="), std::string::npos) << "an enemy fell to the partner alone";
}

// A weak hero (2 health, no armour: one hit) walks in, steps forward out of the
// corridor so that he stands nearer to the enemies than his partner, and
// stands still: the enemies shoot him down, the death menu fades in, and its
// first item restarts the stage.
TEST_F(FightRun, AHeroWhoStandsStillInTheOpenDiesAndTheDeathMenuRestartsTheStage) {
  demodata::Options options{false, {}};
  options.heroHealth = 2;
  writeData(options);
  const RunResult r = runStageScript(script::Stage(script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + R"(frames 100
hold W
frames 60
release W
wait MainGameGameState::ShowDeathMenu
frames 150
)" + script::Shot("death.bmp") + R"(key RETURN
wait MainGameGameState::OnDeathMenu: restart
wait MainGameGameState::BuildLoadingScreen: act 1 stage 1
)" + script::kPressFireToPlay + "frames 20\nquit\n"));
  expectCleanAndLoaded(r);
  EXPECT_TRUE(hasLine(r.log, "Fight: dresko is hit", "-> 0")) << r.log;
  gamerun::GameRun::expectInOrder(r.log, {"ActionPoint wave 0 has 2 enemies", "Fight: dresko is hit",
                                          "MainGameGameState::ShowDeathMenu: reason",
                                          "MainGameGameState::OnDeathMenu: restart",
                                          "MainGameGameState::BuildLoadingScreen: act 1 stage 1", "play starts",
                                          "GameShutdown: shutting down", "Resource list is clean"});
  // Nobody of the wave died: the partner did not win the fight first.
  const size_t died = r.log.find("ShowDeathMenu");
  EXPECT_EQ(r.log.substr(0, died).find("Enemies left in Action Wave = 0"), std::string::npos);
  // The menu over the stage: its light texts stand out of the darkened picture.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "death.bmp")) << r.log;
  const int light = shot.Count(0, 0, 640, 480, [](int r0, int g, int b) { return r0 > 150 && g > 150 && b > 150; });
  EXPECT_GT(light, 100) << "the menu's texts";
}

}  // namespace
