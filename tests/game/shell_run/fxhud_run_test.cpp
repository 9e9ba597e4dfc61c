// The effects and the HUD as the player meets them, played in the demo stage
// by the game program, run headless with a script: through the sniper scope,
// while the zoom moves, the frame is drawn through the screen effect, and
// plainly again once the zoom rests; an enemy hit gives off a puff of blood.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Along the ledge into the trigger that gives the sniper rifle; the scope
// raised; a picture while the zoom moves in and one after it has rested.
const std::string kScopeScript = script::Stage(script::kFadedIn + R"(hold A
wait Combat: hero holds weapon kind 13
frames 3
release A
wait Hero: stops
frames 20
key SPACE
wait Combat: sniper mode on
frames 20
draw on
frames 2
shot before.bmp
hold W
frames 14
shot zooming.bmp
release W
wait Combat: scope field of view
wait Combat: the picture is drawn plain again
frames 2
shot rested.bmp
draw off
quit
)");

// The scope's view of the arena: its floor's colour as the scope shows it.
bool scopeFloor(int r, int g, int b) { return std::abs(r - 58) <= 3 && std::abs(g - 93) <= 3 && std::abs(b - 104) <= 3; }

int levelAfter(const std::string& log, const std::string& key) {
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

class FxHudRun : public GameRun {};

TEST_F(FxHudRun, TheScopesZoomDrawsThePictureThroughTheScreenEffectUntilItRests) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kScopeScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Combat: sniper mode on", "RunScript: screenshot before.bmp",
                        "Combat: the screen effect takes the picture, level ", "RunScript: screenshot zooming.bmp",
                        "Combat: scope field of view", "Combat: the picture is drawn plain again",
                        "RunScript: screenshot rested.bmp", "quit", "Resource list is clean"});
  // The zoom eases the level from 128 towards 80 while it moves.
  const int lowest = levelAfter(r.log, "its level down to ");
  EXPECT_GT(lowest, 79) << r.log;
  EXPECT_LT(lowest, 90);
  // The frame captured and drawn back still shows the scope's view.
  Picture before, zooming, rested;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(zooming.Read(folder_ + "zooming.bmp"));
  ASSERT_TRUE(rested.Read(folder_ + "rested.bmp"));
  for (const Picture* p : {&before, &zooming, &rested}) EXPECT_GT(p->Count(0, 0, 640, 480, scopeFloor), 100000);
}

// Off the ledge into the arena's wave; the hero fires at the enemy before
// him until one is hit, and the frames after that hit are drawn.
std::string bloodScript() {
  std::string s = script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave + "frames 200\n" + script::Fire(13, 12);
  s += R"(draw on
frames 2
shot aim.bmp
key MOUSE1
wait Fight: enemy_light is hit
frames 4
shot blood.bmp
quit
)";
  return script::Stage(s);
}

// The dark red of the mist against the arena.
bool bloodMist(int r, int g, int b) { return r >= g + 8 && r >= b + 4 && g < 70; }

TEST_F(FxHudRun, AHitEnemyGivesOffAPuffOfBlood) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(bloodScript());
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"RunScript: screenshot aim.bmp", "Fight: enemy_light is hit at",
                        "RunScript: screenshot blood.bmp", "quit", "Resource list is clean"});
  Picture aim, blood;
  ASSERT_TRUE(aim.Read(folder_ + "aim.bmp")) << r.log;
  ASSERT_TRUE(blood.Read(folder_ + "blood.bmp"));
  // Over the far crate, where the enemy stood up to fire.
  EXPECT_LT(aim.Count(455, 225, 525, 295, bloodMist), 100) << "before the hit";
  EXPECT_GT(blood.Count(455, 225, 525, 295, bloodMist), 250) << "the mist of the hit";
}

}  // namespace
