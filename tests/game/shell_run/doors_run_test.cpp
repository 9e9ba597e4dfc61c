// The hero below his ledge in the demo stage, played by a script: falling
// past the health pack he is refused it (his health is full), where he lands
// the action button kicks the door ahead open, and walking on through it he
// takes the clip of pistol rounds lying on the floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_doors.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

const char* const kDoorScript = R"(draw off
wait press fire to start
key RETURN
wait play starts
wait Hero: controlled at
frames 120
hold W
frames 50
release W
wait Hero: lands at
frames 30
# a step on, and the action button (left Shift) in front of the door
hold W
frames 4
release W
frames 30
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
)";

class DoorsRun : public GameRun {};

TEST_F(DoorsRun, TheHeroIsRefusedHealthTakesAmmunitionAndKicksTheDoorOpen) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kDoorScript);
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"Hero: controlled at", "Pickup [health_pack] refused: health already full", "Hero: lands at",
                        "Hero kicks the door", "Door [door_kick] opens", "Ammo pickup: ", "quit",
                        "Resource list is clean"});
  EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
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
