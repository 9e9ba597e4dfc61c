// Events in the characters' own animations as a player meets them: the hero's
// kick at the demo stage's door knocks (a sound at the event's volume,
// looping, stopped as his leg comes back) and shakes plaster dust loose where
// his foot is; a shot enemy's body thuds where he falls.
#include <string>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

// Off the ledge, a step on, and the action button (left Shift) in front of
// the door.
const std::string kAnimationEventsKick = script::Stage("wait Hero: controlled at\nframes 118\n" + script::kOffTheLedge +
                                                       "hold W\nframes 4\nrelease W\nframes 28\nkey 42\n"
                                                       "wait Door [door_kick] opens\nframes 60\nquit\n");

// Off the ledge, into the arena's action area, and shots at the enemy in
// front of the hero until one falls.
const std::string kAnimationEventsShot = script::Stage(script::kFadedIn + script::kOffTheLedge + script::kIntoTheWave +
                                                       "frames 200\n" + script::Fire(50, 12) + "quit\n");

class AnimationEventsRun : public GameRun {};

TEST_F(AnimationEventsRun, TheHerosKickKnocksAndRaisesDustFromHisAnimation) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kAnimationEventsKick);
  expectClean(r);
  expectInOrder(r.log, {"Hero kicks the door",
                        "ResourceActor: an animation plays the sound \"s_ge_impactgeneric_00.wav\" at volume 0.80, "
                        "looping\n",
                        "StageSystems: an animation starts the effect \"plasterdust\" for 1.5 s, following its node",
                        "Door [door_kick] opens",
                        "GameState: an animation stops the sound \"s_ge_impactgeneric_00.wav\"",
                        "GameShutdown: shutting down", "Resource list is clean"});
  // Once each: the kick plays once.
  const std::string played = "an animation plays the sound";
  EXPECT_EQ(r.log.find(played, r.log.find(played) + 1), std::string::npos) << r.log;
}

TEST_F(AnimationEventsRun, AShotEnemysBodyThudsWhereHeFalls) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kAnimationEventsShot);
  expectClean(r);
  // The thud of his death animation is placed at him, not played flat.
  expectInOrder(r.log, {"ActionPoint wave 0 has 2 enemies", "health 10 -> 0",
                        "ResourceActor: an animation plays the sound \"s_ge_impactgeneric_00.wav\" at volume 0.60, "
                        "where its enemy stands\n",
                        "GameShutdown: shutting down", "Resource list is clean"});
}

}  // namespace
