// The boss arena played by the game program, run headless with a script in
// place of the player: Grell holds his act points, pops out and fires at the
// hero, runs from one point to the other (the hero's rounds do not cut his
// run short; he flinches once at his point), loses his health bars one by one
// to the hero's fire and dies; the screen fades out, the cut-scene is asked
// for and the stage ends. The run ends with no error line and nothing left
// on the heap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_boss.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoBossLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

std::string bossScript() {
  std::string s = script::Stage(script::kAimAtTheBoss + script::Shot("boss.bmp"));
  // The hero holds his fire until Grell first runs for his other point: his
  // first hit lands on the way.
  s += "wait AI FolPath\n" + script::Fire(110, 15) + "frames 600\nquit\n";
  return s;
}

class BossRun : public GameRun {};

TEST_F(BossRun, GrellHoldsHisPointsFiresRunsBetweenThemLosesHisBarsAndDies) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(bossScript(), {"--world", std::to_string(DemoBossLayout::kWorld), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);

  // He is the wave's one enemy, takes his first point, fires from it, runs to
  // the other one and fires from there too.
  const std::string grell = std::string("Fight: ") + DemoBossLayout::kGrellNode;
  // (When he moves on is his own choice.)
  GameRun::expectInOrder(r.log, {"ActionPoint Enemy grell is in wave 0", grell + " appears at", grell + " thinks at",
                                 grell + " fires at", ": AI FolPath"});
  // He takes the point behind (z 2620) first, fires from it, and later stands
  // at the one nearer the hero (z 2420).
  const size_t firstShot = r.log.find(grell + " fires at");
  ASSERT_NE(firstShot, std::string::npos) << r.log;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + r.log.find('(', firstShot) + 1, "%f, %f, %f)", &x, &y, &z), 3)
      << r.log.substr(firstShot, 80);
  EXPECT_NEAR(z, 2620.0f, 5.0f) << r.log.substr(firstShot, 80);
  bool nearer = false;
  for (size_t at = r.log.find(grell + " thinks at"); at != std::string::npos;
       at = r.log.find(grell + " thinks at", at + 1))
    nearer = nearer || r.log.substr(at, r.log.find('\n', at) - at).find(", 2420.0)") != std::string::npos;
  EXPECT_TRUE(nearer) << r.log;
  EXPECT_NE(r.log.find("dresko is hit"), std::string::npos) << "his shots reach the hero";

  // The hero's first rounds catch him on his run: he runs on through them
  // and arrives by his run, not by a jump across the room; his one flinch
  // comes once he stands at his point, and when it is played it is over.
  const size_t firstRun = r.log.find(": AI FolPath", r.log.find(grell + " thinks at"));
  ASSERT_NE(firstRun, std::string::npos) << r.log;
  const size_t arrival = r.log.find(": AI Action!", firstRun);
  ASSERT_NE(arrival, std::string::npos) << r.log;
  const std::string onTheWay = r.log.substr(firstRun, arrival - firstRun);
  bool hitOnTheWay = false;
  for (size_t at = onTheWay.find(grell + " is hit at ("); at != std::string::npos;
       at = onTheWay.find(grell + " is hit at (", at + 1)) {
    ASSERT_EQ(std::sscanf(onTheWay.c_str() + onTheWay.find('(', at) + 1, "%f, %f, %f)", &x, &y, &z), 3);
    hitOnTheWay = hitOnTheWay || (z > 2425.0f && z < 2615.0f);
  }
  EXPECT_TRUE(hitOnTheWay) << onTheWay;
  EXPECT_EQ(onTheWay.find("request 6"), std::string::npos) << "no flinch on the run\n" << onTheWay;
  const std::string atHisPoint = grell + " moves at (1380.0, 120.0, 2420.0): request ";
  const size_t flinch = r.log.find(atHisPoint + "6", arrival);
  ASSERT_NE(flinch, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("request 6", arrival), r.log.find("request 6", flinch)) << "his first flinch is at his point";
  const size_t after = r.log.find(grell + " moves at", flinch + 1);
  ASSERT_NE(after, std::string::npos);
  EXPECT_EQ(r.log.compare(after, atHisPoint.size() + 1, atHisPoint + "0"), 0) << r.log.substr(flinch, 400);

  // The hero's fire takes his four bars one by one, then he dies: the fade,
  // the cut-scene of his death and the end of the stage.
  GameRun::expectInOrder(r.log, {"CAIGrell: grell enters phase 1", "CAIGrell: grell enters phase 2",
                                 "CAIGrell: grell enters phase 3", "CCharacterRequestGrell: grell is down",
                                 "Enemies left in Action Wave = 0", "CCharacterRequestGrell: the fade is over; playing video 1",
                                 "MainGameGameState::EndStage: world 37 ends", "Resource list is clean"});

  // Grell (his red jacket) stands over his crate, ahead of the hero.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "boss.bmp")) << r.log;
  const int red = shot.Count(200, 150, 440, 330, [](int r0, int g, int b) { return r0 > 110 && g < 60 && b < 60; });
  EXPECT_GT(red, 30) << "Grell in view";
}

}  // namespace
