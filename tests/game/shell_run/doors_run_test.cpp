// The hero below his ledge in the demo stage, played by a script: falling
// past the health pack he is refused it (his health is full), where he lands
// the HUD shows the door prompt with the name of the key that kicks, and the
// action button kicks the door ahead
// open, and walking on through it he takes the clip of pistol rounds lying on
// the floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_doors.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

const std::string kDoorScript = script::Stage("wait Hero: controlled at\nframes 118\n" + script::Shot("ledge.bmp") + script::kOffTheLedge + R"(# a step on, and the action button (left Shift) in front of the door
hold W
frames 4
release W
frames 28
draw on
frames 2
shot door.bmp
draw off
key 42
wait Door [door_kick] opens
# the kick ends before he walks on through the door
frames 60
hold W
frames 25
release W
wait Ammo pickup
frames 20
quit
)");

class DoorsRun : public GameRun {};

TEST_F(DoorsRun, TheHeroIsRefusedHealthTakesAmmunitionAndKicksTheDoorOpen) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kDoorScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Hero: controlled at", "Pickup [health_pack] refused: health already full", "Hero: lands at",
                        "Hero kicks the door", "Door [door_kick] opens", "Ammo pickup: ", "quit",
                        "Resource list is clean"});
  EXPECT_EQ(r.log.find("Pickup [health_pack] taken"), std::string::npos) << "refused at full health";
  // Refused once, not every frame he stands by it.
  const size_t refused = r.log.find("Pickup [health_pack] refused");
  EXPECT_EQ(r.log.find("Pickup [health_pack] refused", refused + 1), std::string::npos);
  // The clip's rounds went to the pistol's reserve, and only once.
  const size_t ammo = r.log.find("Ammo pickup: ");
  ASSERT_NE(ammo, std::string::npos) << r.log;
  int rounds = 0, kind = -1, reserve = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + ammo, "Ammo pickup: %d rounds of ammunition %d taken, %d in reserve", &rounds,
                        &kind, &reserve),
            3);
  EXPECT_EQ(rounds, demodata::DemoDoorsLayout::kAmmoRounds);
  EXPECT_EQ(kind, demodata::DemoDoorsLayout::kAmmoClass);
  EXPECT_GE(reserve, rounds);
  EXPECT_EQ(r.log.find("\nAmmo pickup: ", ammo + 1), std::string::npos);
  // Standing at the kick door the HUD shows the door prompt (its demo texture
  // is a brown label) over the middle of the screen; up on the ledge it does not
  // (the part of a 48 x 48 icon, in 640 x 480 units, that shows it).
  const auto promptShown = [&](const char* file) {
    gamerun::Picture p;
    EXPECT_TRUE(p.Read(folder_ + file)) << file;
    if (p.width == 0) return -1.0f;
    const float w = float(p.width) / 640.0f, h = float(p.height) / 480.0f;
    const int n = p.Count(int(float(p.width) / 2 - 40 * w), 0, int(float(p.width) / 2 + 40 * w), p.height / 3,
                          [](int r0, int g, int b) {
                            return std::abs(r0 - 128) < 12 && std::abs(g - 96) < 12 && std::abs(b - 64) < 12;
                          });
    return float(n) / (48 * w * 48 * h);
  };
  EXPECT_GT(promptShown("door.bmp"), 0.4f) << "the door prompt at the door";
  EXPECT_LT(promptShown("ledge.bmp"), 0.02f) << "no door prompt on the ledge";
  // Under the prompt the name of the key that kicks (the action key, on left
  // Shift in the demo's settings), in white letters.
  const auto keyNameShown = [&](const char* file) {
    gamerun::Picture p;
    EXPECT_TRUE(p.Read(folder_ + file)) << file;
    const float w = float(p.width) / 640.0f, h = float(p.height) / 480.0f;
    return p.Count(int(float(p.width) / 2 - 40 * w), int(128 * h), int(float(p.width) / 2 + 40 * w), int(150 * h),
                   [](int r0, int g, int b) { return r0 > 220 && g > 220 && b > 220; });
  };
  EXPECT_GT(keyNameShown("door.bmp"), 20) << "the kick's key under the door prompt";
  EXPECT_EQ(keyNameShown("ledge.bmp"), 0) << "no key name on the ledge";
  // The automatic door the script opened at the start closes a second later,
  // nobody being near it.
  expectInOrder(r.log, {"play starts", "Door [door_auto] opens", "Door [door_auto] closes"});
  // One kick, one door: the kick door opens once (the script's wait echoes
  // the text, so only whole lines count) and stays open.
  const size_t opened = r.log.find("\nDoor [door_kick] opens");
  ASSERT_NE(opened, std::string::npos);
  EXPECT_EQ(r.log.find("\nDoor [door_kick] opens", opened + 1), std::string::npos);
  EXPECT_EQ(r.log.find("Door [door_kick] closes"), std::string::npos);
}

}  // namespace
