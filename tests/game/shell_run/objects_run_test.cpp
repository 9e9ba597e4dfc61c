// The demo stage's set piece played by a script: the hero steps back onto the
// rear of his ledge and the level starts its cut-scene (the barrel blows up
// in front of the scene's camera, its flash lighting the boxes beside it,
// and the camera then sweeps across the yard with a
// crate riding along); the scene plays to its end and gives the view back,
// and the script then sends the set-piece helicopter across the yard, its
// miniguns firing, opens the kick door and sets the car alight, which blows
// up a few seconds later.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

const std::string kSetPieceScript = script::Stage(script::kFadedIn + R"(# a step back onto the rear of the ledge
hold S
frames 25
release S
wait loading cutscene actors
frames 12
shot boom.bmp
frames 60
shot cutscene.bmp
wait end main
frames 80
shot heli.bmp
wait has flown its set piece
wait [demo_car] explodes
frames 10
quit
)");

class ObjectsRun : public GameRun {};

TEST_F(ObjectsRun, TheCutscenePlaysAndEndsThenTheHelicopterFliesAndTheCarBlowsUp) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kSetPieceScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Hero: controlled at", "** EGG ** starting scene 7", "ExplodableEntity: [barrel] explodes",
                        "loading cutscene actors", "RunScript: screenshot boom.bmp",
                        "RunScript: screenshot cutscene.bmp", "end main - move camera to next position",
                        "CCutsceneEntity: scene 7 of [demo_rig] ended", "SetPieceHelicopterEntity: [setpiece_heli] flies",
                        "Door [door_kick] opens", "HitDestructable: [demo_car] takes 200",
                        "SetPieceHelicopterEntity: [setpiece_heli] opens fire", "RunScript: screenshot heli.bmp",
                        "SetPieceHelicopterEntity: [setpiece_heli] stops firing after",
                        "SetPieceHelicopterEntity: [setpiece_heli] has flown its set piece",
                        "ExplodableEntity: [demo_car] explodes", "quit", "Resource list is clean"});
  EXPECT_EQ(r.log.find("the scene is ended"), std::string::npos) << "the rig is whole: the scene plays";
  // The scene starts once and ends once.
  const size_t started = r.log.find("** EGG ** starting scene");
  ASSERT_NE(started, std::string::npos);
  EXPECT_EQ(r.log.find("** EGG ** starting scene", started + 1), std::string::npos);
  // The guns took turns for a good while between the flight's two events.
  const size_t stopped = r.log.find("stops firing after ");
  ASSERT_NE(stopped, std::string::npos);
  int rounds = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + stopped, "stops firing after %d rounds", &rounds), 1);
  EXPECT_GT(rounds, 20);

  Picture boom, scene, heli;
  ASSERT_TRUE(boom.Read(folder_ + "boom.bmp")) << r.log;
  ASSERT_TRUE(scene.Read(folder_ + "cutscene.bmp"));
  ASSERT_TRUE(heli.Read(folder_ + "heli.bmp"));
  const auto dark = [](int red, int green, int blue) { return red < 30 && green < 30 && blue < 30; };
  // The scene's letterbox bars.
  EXPECT_GT(boom.Count(0, 0, 640, 30, dark), 640 * 30 * 9 / 10);
  EXPECT_GT(scene.Count(0, 450, 640, 480, dark), 640 * 30 * 9 / 10);
  EXPECT_LT(heli.Count(0, 0, 640, 30, dark), 640 * 30 / 10) << "no bars once the scene is over";
  // The barrel's fireball where the scene's camera looks first (the car is a
  // darker red). The particles are drawn from the game's random numbers, so
  // how much of the fire shows varies from run to run: some of it always does.
  const auto fire = [](int red, int, int blue) { return red >= 136 && red - blue > 60; };
  EXPECT_GT(boom.Count(320, 40, 640, 440, fire), 100);
  // The blast's flash lights the models around it: the side of the brown box
  // that faces the barrel glows orange (a dull brown without the flash), the
  // side facing the camera, away from the blast, stays as it is.
  const auto flashLit = [](int red, int green, int blue) { return red >= 180 && blue < 60 && red - green > 100; };
  EXPECT_GT(boom.Count(330, 150, 405, 205, flashLit), 75 * 55 / 2);
  EXPECT_EQ(boom.Count(285, 160, 320, 200, flashLit), 0);
  // The crate riding with the rig.
  const auto magenta = [](int red, int green, int blue) { return red > 120 && blue > 120 && green < 60; };
  EXPECT_GT(scene.Count(0, 40, 640, 440, magenta), 200);
  // The helicopter above the yard, seen from behind the hero again.
  const auto teal = [](int red, int green, int blue) { return red < 60 && green > 120 && blue > 120; };
  EXPECT_GT(heli.Count(0, 0, 640, 480, teal), 2000);
}

}  // namespace
