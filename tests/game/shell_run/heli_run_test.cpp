// The boss helicopter's arena played by the game program, run headless with a
// script in place of the player (developer start "--world 7"): the
// helicopter arrives along its start route, circles in front of the hero and
// fires its mini-guns, whose rounds hit him (he flinches) or chip the
// concrete roof though the frames are not drawn; the hero's shots (scripted
// clicks) hit it, its canopy letting them through to the body; its time of circling over, it makes its fly-over passes,
// leaves and comes up again from below its arc to circle; then the
// developer menu's "Hit Boss Helicopter" (the main game's developer page)
// lands the heavier hits that take it through its health stages, since a
// script's few hundred steps cannot hold the clicks its health asks for. At
// half health it breaks off for its cinematic, fights on with rockets, and at
// zero flies its death route exploding; then it asks for the end video and
// the stage ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_heli.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoHeliLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Main Game Debug > Hit Boss Helicopter, then the menus closed again.
constexpr const char* kDeveloperHitKeys =
    "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\n"
    "key RETURN\nframes 2\nkey F10\n";

// Three developer hits; the last one ends a stage of the fight, whose line
// the log gets before the menus have closed.
std::string threeDeveloperHits(const char* stageLine) {
  std::string s;
  for (int i = 0; i < 2; ++i) s += std::string(kDeveloperHitKeys) + "wait menus closed\nframes 20\n";
  return s + kDeveloperHitKeys + "wait " + stageLine + "\nwait menus closed\n";
}

std::string shot(const char* file) { return std::string("draw on\nframes 1\nshot ") + file + "\ndraw off\n"; }

std::string heliScript() {
  std::string s = script::kPressFireToPlay + "draw off\n";
  s += "wait \"Attack round 1\"\nframes 50\n";
  // The hero fires at it as it hovers in his line of fire.
  s += script::Fire(40, 6);
  s += shot("round1.bmp");
  // It circles and fires at him a while longer: its rounds find him. Then it
  // breaks off for its fly-over passes, leaves, and comes up again from below
  // the arc to circle once more.
  s += "wait fly-over pass on\nwait leaves on\nwait \"Random spawn attack\"\n";
  s += "wait \"Circling attack\"\nframes 100\n";
  s += threeDeveloperHits("\"Mid fight transition\"") + "frames 40\n" + shot("transition.bmp");
  s += "wait \"Attack round 2\"\nwait rocket 1 from pod\nframes 45\n" + shot("rockets.bmp");
  s += threeDeveloperHits("\"Helicopter dead-dying\"") + "frames 100\n" + shot("dying.bmp");
  s += "wait requests the video\nframes 50\nquit\n";
  return s;
}

// The number of "Hero: boss_heli damaged" lines: the hero's own hits and the developer's.
int countOf(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

bool isGreen(int r, int g, int b) { return g > 70 && g > r + 30 && g > b + 30; }
// Its body whether the light falls on the side seen or not.
bool isBody(int r, int g, int b) { return g > r + 15 && g > b + 15; }

class HeliRun : public GameRun {};

TEST_F(HeliRun, TheHelicopterFliesFightsTakesItsHitsAndGoesDown) {
  writeData(demodata::Options{false, {}});
  const RunResult r =
      runScript(heliScript(), {"--world", std::to_string(DemoHeliLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  EXPECT_EQ(r.log.find("is missing a route spline"), std::string::npos) << r.log;

  const std::string heli = std::string("BossHelicopterEntity: \"") + DemoHeliLayout::kHeliNode + "\" ";
  // The level's health 100 gave way to the helicopter's own.
  EXPECT_NE(r.log.find(heli + "state 1 \"Moving into position (starting)\" (health 4500;"), std::string::npos) << r.log;
  GameRun::expectInOrder(
      r.log, {heli + "state 1 \"Moving into position (starting)\"", "BossHelicopter: cinematic presentation on",
              heli + "state 2 \"Attack round 1\"", "BossHelicopter: cinematic presentation off",
              "BossHelicopter: boss bar \"Attack helicopter\"", heli + "sub-state 1 \"Circling attack\"",
              "Hero: boss_heli damaged, health 4475",
              "BossHelicopter: developer hit on \"boss_heli\"", heli + "state 3 \"Mid fight transition\"",
              heli + "state 4 \"Attack round 2\"", heli + "weapon mode 2", heli + "rocket 1 from pod 0",
              heli + "state 5 \"Helicopter dead-dying\" (health 0;", heli + "sub-state 5 \"Death exploding\"",
              heli + "state 6 \"Helicopter boss finished\"", heli + "requests the video \"cs_l2s8\"",
              "MainGameGameState::EndStage: world 7 ends"});
  // Its time of circling in round 1 over, it makes its fly-over passes at
  // the hero, firing as it comes, leaves on the finish route on the far side
  // of its last pass, and comes up again from below its arc to circle.
  GameRun::expectInOrder(r.log, {heli + "sub-state 1 \"Circling attack\"", heli + "sub-state 2 \"Fly over attack\"",
                                 heli + "fly-over pass on \"FlyOverExit", heli + "mini-guns firing",
                                 heli + "leaves on \"FlyOverFinish", heli + "sub-state 3 \"Random spawn attack\"",
                                 heli + "sub-state 1 \"Circling attack\"", heli + "state 3 \"Mid fight transition\""});
  {
    const size_t leaves = r.log.find(heli + "leaves on \"");
    ASSERT_NE(leaves, std::string::npos);
    const size_t lastPass = r.log.rfind(heli + "fly-over pass on \"FlyOverExit", leaves);
    ASSERT_NE(lastPass, std::string::npos);
    const char exitNumber = r.log[lastPass + heli.size() + std::strlen("fly-over pass on \"FlyOverExit")];
    const std::string finish = r.log.substr(leaves + heli.size() + std::strlen("leaves on \""), 15);
    // Passes from the near side (exits 1 and 2) leave by finish 2, the far side's by finish 1.
    EXPECT_EQ(finish, exitNumber == '1' || exitNumber == '2' ? "FlyOverFinish2\"" : "FlyOverFinish1\"") << r.log;
  }
  // The rounds that miss him chip the concrete roof round him.
  {
    const size_t transition = r.log.find(heli + "state 3 ");
    const size_t hole = r.log.find("Combat: bullet holes 1, the newest at (");
    ASSERT_LT(hole, transition) << r.log;
    float x = 0, y = 1, z = 0;
    ASSERT_EQ(std::sscanf(r.log.c_str() + hole, "Combat: bullet holes 1, the newest at (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_NEAR(y, 0.0f, 1.0f) << "on the roof";
  }
  // The hero's own shots hit it (through the canopy over its nose, which
  // stops no round) before the developer's hits (at least while
  // it holds its first point in front of him; how many more depends on where
  // its drift takes it).
  const size_t firstDeveloperHit = r.log.find("BossHelicopter: developer hit");
  const std::string beforeIt = r.log.substr(0, firstDeveloperHit);
  EXPECT_GE(countOf(beforeIt, "Hero: boss_heli damaged"), 2) << r.log;
  // It fires its guns in round 1, and no rockets.
  const size_t guns = r.log.find(heli + "mini-guns firing");
  const size_t transitionLine = r.log.find(heli + "state 3 ");
  EXPECT_LT(guns, transitionLine) << r.log;
  int rounds = 0, rockets = 0;
  ASSERT_NE(transitionLine, std::string::npos);
  int health = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + r.log.find("(health ", transitionLine), "(health %d; %d rounds, %d rockets",
                        &health, &rounds, &rockets),
            3);
  EXPECT_LT(health, 2250);
  EXPECT_GT(rounds, 20) << "mini-gun rounds in round 1";
  EXPECT_EQ(rockets, 0) << "no rockets in round 1";
  // Its rounds leave its guns where it flies, drawn or not: they reach the
  // hero, as a player meets them, his health going down while it fires, and
  // a round on his body makes him flinch.
  ASSERT_LT(guns, transitionLine);
  const std::string roundOne = r.log.substr(guns, transitionLine - guns);
  EXPECT_GE(countOf(roundOne, "Hero: hit, health"), 3) << r.log;
  EXPECT_NE(roundOne.find("Hero: flinches playing \"p_g_"), std::string::npos) << r.log;

  // In round 1 it hovers in front of the hero, its green body round the crosshair.
  Picture round1;
  ASSERT_TRUE(round1.Read(folder_ + "round1.bmp")) << r.log;
  EXPECT_GT(round1.Count(220, 150, 420, 300, isGreen), 2000) << "the helicopter in the hero's sights";
  // Its rotor's dust rises pale over the roof.
  EXPECT_GT(round1.Count(0, 250, 640, 440, [](int r0, int g, int b) { return r0 > 110 && g > 110 && b > 80; }), 500);
  // The cinematic of the transition: the camera close to it, the bars above and below.
  Picture transition;
  ASSERT_TRUE(transition.Read(folder_ + "transition.bmp")) << r.log;
  EXPECT_GT(transition.Count(0, 40, 640, 440, isBody), 10000) << "seen from close by";
  EXPECT_EQ(transition.Count(0, 0, 640, 30, [](int r0, int g, int b) { return r0 + g + b > 30; }), 0)
      << "the cut-scene bars";
  Picture rocketShot;
  ASSERT_TRUE(rocketShot.Read(folder_ + "rockets.bmp")) << r.log;
  EXPECT_GT(rocketShot.Count(0, 0, 640, 480, isGreen), 500);
  // Its first rocket, three-quarters of a second out, draws its grey smoke
  // trail across the blue sky left of it and below its body.
  EXPECT_GT(rocketShot.Count(160, 210, 240, 270, [](int r0, int g, int b) {
    return r0 > 100 && std::abs(r0 - g) < 20 && std::abs(g - b) < 20;
  }), 60) << "the rocket's smoke trail";
}

}  // namespace
