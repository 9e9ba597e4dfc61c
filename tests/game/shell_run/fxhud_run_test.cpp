// The effects and the HUD as the player meets them, played in the demo stage
// by the game program, run headless with a script: through the sniper scope,
// while the zoom moves, the frame is drawn through the screen effect, and
// plainly again once the zoom rests.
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

}  // namespace
