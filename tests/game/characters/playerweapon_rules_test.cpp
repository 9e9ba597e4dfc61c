// The hero's weapon rules: refire delay, bursts of three and the reserve cap.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/characters/playerweapon_rules.h"

namespace {

TEST(PlayerWeapon, SemiAutomaticFiresOncePerPressAfterTheRefireDelay) {
  // Frames of 1/60 s, FireRate 0.25 s: a held button never fires again, and
  // presses inside the delay are not shots.
  int32_t burst = 3;
  float refire = 0.0f;
  int shots = 0;
  const bool presses[] = {true, false, true, false, false, false, false, false, false, false, false, false,
                          false, false, false, false, true, false};
  for (bool press : presses) {
    refire = StepRefireTimer(refire, 1.0f / 60.0f);
    if (refire != 0.0f) continue;  // the trigger is not read while the delay runs
    TriggerInput in;
    in.pressed = press;
    in.held = true;
    const TriggerResult r = StepTrigger(in, &burst);
    if (r.fires) {
      ++shots;
      refire = 0.25f;
    }
  }
  EXPECT_EQ(shots, 2);
  EXPECT_EQ(StepRefireTimer(0.01f, 0.5f), 0.0f);
}

TEST(PlayerWeapon, HeldAutomaticFiresABurstOfThree) {
  int32_t burst = 3;
  int shots = 0;
  for (int frame = 0; frame < 30; ++frame) {
    TriggerInput in;
    in.automatic = true;
    in.held = true;
    in.pressed = frame == 0;
    const TriggerResult r = StepTrigger(in, &burst);
    if (r.fires) {
      ++shots;
      CountBurstShot(true, &burst);
    }
  }
  EXPECT_EQ(shots, 3);
  EXPECT_EQ(burst, -1);
  // Releasing rearms the burst; the next hold fires three again.
  TriggerInput up;
  up.automatic = true;
  EXPECT_TRUE(StepTrigger(up, &burst).release);
  EXPECT_EQ(burst, 3);
  shots = 0;
  for (int frame = 0; frame < 10; ++frame) {
    TriggerInput in;
    in.automatic = true;
    in.held = true;
    if (StepTrigger(in, &burst).fires) {
      ++shots;
      CountBurstShot(true, &burst);
    }
  }
  EXPECT_EQ(shots, 3);
  // An empty weapon pulls without firing.
  int32_t b = 3;
  TriggerInput empty;
  empty.automatic = true;
  empty.held = true;
  empty.allowed = false;
  const TriggerResult r = StepTrigger(empty, &b);
  EXPECT_TRUE(r.pulled);
  EXPECT_FALSE(r.fires);
}

TEST(PlayerWeapon, ReserveCapAndShotgunShells) {
  struct Row {
    int32_t reserve, rounds, expected;
  };
  const Row rows[] = {{0, 30, 30}, {490, 30, 500}, {500, 1, 500}, {499, 1, 500}, {0, 2147483647, 500}, {10, -20, 0}};
  for (const Row& r : rows) EXPECT_EQ(AddToAmmoReserve(r.reserve, r.rounds), r.expected);
  // 2 shells in a clip of 8 with 4 rounds in all: 2 to load.
  EXPECT_EQ(ShotgunShellsToLoad(8, 2, 4), 2);
  EXPECT_EQ(ShotgunShellsToLoad(8, 2, 20), 6);
  EXPECT_EQ(ShotgunShellsToLoad(8, 8, 20), 0);
  EXPECT_EQ(ShotgunShellsToLoad(8, 2, 2), 0);
  EXPECT_EQ(ShotCountOfKind(5), 6);
  EXPECT_EQ(ShotCountOfKind(0), 1);
}

}  // namespace
