// The workshop stage played by a script: the hero shoots the barrel in his
// sights and knocks over the jointed stack beside it; the stage's timer
// breaks the things before him one after the other (the pane bursts, the can
// flies off, the painting drops, the crate lets its armour pack out and the
// flock on it scatters, the van's windscreen breaks, the padlock is shot off
// and its door opened and shut again); the hero then walks down the lane,
// through the swaying foliage and a laser beam, which sets off the charge it
// guards, takes the glinting clue, meets the marker of a locked door and
// shoots into the pool ahead.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_objects.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
using L = demodata::DemoObjectsLayout;

// Where the pixels that pass a test lie, on average (-1 when none do).
template <typename Test>
void Centre(const Picture& p, Test&& test, double* x, double* y, int* count) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int j = 0; j < p.height; ++j)
    for (int i = 0; i < p.width; ++i) {
      int c[3];
      p.At(i, j, c);
      if (test(c[0], c[1], c[2])) sx += i, sy += j, ++n;
    }
  *count = n;
  *x = n > 0 ? sx / n : -1.0;
  *y = n > 0 ? sy / n : -1.0;
}

const std::string kWorkshopScript = R"(draw off
wait press fire to start
key RETURN
wait play starts
wait Hero: controlled at
frames 100
draw on
frames 2
shot before.bmp
# a shot holes the barrel of wine in his sights; the aim a little to the
# left, a shot on the jointed stack beside it, and the aim back
key MOUSE1
frames 10
mouse -100 0
frames 2
mouse -100 0
frames 12
key MOUSE1
frames 10
mouse 100 0
frames 2
mouse 100 0
wait HitDestructable: [shatter_pane] takes
frames 6
shot burst.bmp
wait HitDestructable: [can] takes
frames 30
shot can.bmp
draw off
wait HitDestructable: [painting] takes
frames 45
draw on
frames 2
shot painting.bmp
draw off
wait HitDestructable: [van] takes
frames 10
draw on
frames 2
shot van.bmp
draw off
wait Door [padlock_door]: the padlock is off
wait Door [padlock_door] opens
wait Door [padlock_door] closes
hold W
frames 40
release W
frames 20
draw on
frames 2
shot lane.bmp
# down at the pool ahead, and a shot into its water
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
mouse 0 100
frames 2
frames 10
shot down.bmp
key MOUSE1
frames 4
shot splash.bmp
quit
)";

class WorkshopRun : public GameRun {};

TEST_F(WorkshopRun, TheScriptBreaksTheWorkshopsThingsAndTheHeroWalksItsLane) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kWorkshopScript, {"--world", std::to_string(L::kWorld), "--frames", kFrameCap});
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"Hero: controlled at", "RunScript: screenshot before.bmp",
                        "HitDestructable: [shatter_pane] takes 100", "RunScript: screenshot burst.bmp",
                        "HitDestructable: [can] takes", "RunScript: screenshot can.bmp",
                        "HitDestructable: [painting] takes", "RunScript: screenshot painting.bmp",
                        "HitDestructable: [supply_crate] takes",
                        "EffectEntity::OnWatchedEntityEvent: the flock of crate_flock scatters",
                        "HitDestructable: [van] takes",
                        "HitDestructable: [padlock] takes",
                        "Door [padlock_door]: the padlock is off", "Door [padlock_door] opens",
                        "Door [padlock_door] closes", "Pickup [clue] taken", "RunScript: screenshot lane.bmp",
                        "Resource list is clean"});

  // On his walk: into the sphere round the clue (its condition brushes the
  // foliage), the clue, the laser's beam (the charge it guards goes off),
  // across the plane over the lane (its condition brushes the far foliage).
  expectInOrder(r.log, {"Hero: starts moving", "HitDestructable: [foliage] takes 1", "Pickup [clue] taken",
                        "ExplodableEntity: [laser_charge] explodes", "HitDestructable: [foliage_far] takes 2",
                        "Hero: stops"});

  Picture before, burst, can, painting, van, lane, down, splash;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(burst.Read(folder_ + "burst.bmp"));
  ASSERT_TRUE(can.Read(folder_ + "can.bmp"));
  ASSERT_TRUE(painting.Read(folder_ + "painting.bmp"));
  ASSERT_TRUE(van.Read(folder_ + "van.bmp"));
  ASSERT_TRUE(lane.Read(folder_ + "lane.bmp"));
  ASSERT_TRUE(down.Read(folder_ + "down.bmp"));
  ASSERT_TRUE(splash.Read(folder_ + "splash.bmp"));
  const auto near = [](int a, int b) { return a - b < 12 && b - a < 12; };
  // The hero's body wears the orange variant of its texture, not the grey base.
  const auto orange = [](int red, int green, int blue) { return red > 200 && green > 100 && green < 210 && blue < 60; };
  const auto grey = [&](int red, int green, int blue) { return near(red, green) && near(green, blue) && red > 100; };
  EXPECT_GT(before.Count(280, 280, 360, 480, orange), 4000);
  EXPECT_LT(before.Count(280, 280, 360, 480, grey), 200);
  // The beam across the lane before him.
  const auto beam = [](int red, int green, int blue) { return red > 240 && green > 120 && green < 170 && blue > 60 && blue < 100; };
  EXPECT_GT(before.Count(130, 330, 180, 346, beam), 300);
  // The pane, unseen where it stands, bursts into grey pieces that fly out
  // against the dark beyond the floor.
  EXPECT_EQ(before.Count(90, 140, 260, 270, grey), 0);
  EXPECT_GT(burst.Count(90, 140, 260, 270, grey), 500);
  // The shot knocks the jointed stack over: nothing of it stands up high.
  const auto lilac = [](int red, int green, int blue) { return blue > 120 && red > 80 && red < 150 && green < 110; };
  EXPECT_GT(before.Count(240, 190, 310, 250, lilac), 500);
  EXPECT_LT(burst.Count(240, 190, 310, 250, lilac), 50);
  // The can leaves its place on the floor.
  const auto yellow = [](int red, int green, int blue) { return red > 150 && green > 150 && blue < 60; };
  const int canBefore = before.Count(460, 335, 495, 375, yellow);
  EXPECT_GT(canBefore, 200);
  EXPECT_LT(can.Count(460, 335, 495, 375, yellow), canBefore / 5);
  // The painting drops from its hook to the floor below it.
  const auto purple = [](int red, int green, int blue) { return red > 90 && blue > 150 && green < 40; };
  double x0, y0, x1, y1;
  int n0, n1;
  Centre(before, purple, &x0, &y0, &n0);
  Centre(painting, purple, &x1, &y1, &n1);
  EXPECT_GT(n0, 500);
  EXPECT_GT(n1, 100);
  EXPECT_GT(y1, y0 + 50.0) << "the painting lies lower than it hung";
  // The painting beside the wall drops straight down.
  const auto pink = [](int red, int green, int blue) { return red > 150 && green < 80 && blue > 80 && blue < 180; };
  Centre(before, pink, &x0, &y0, &n0);
  Centre(painting, pink, &x1, &y1, &n1);
  EXPECT_GT(n0, 500);
  EXPECT_GT(n1, 200);
  EXPECT_GT(y1, y0 + 50.0) << "it has dropped from its hook";
  // The helicopter flies its loop overhead.
  const auto teal = [&](int red, int green, int blue) {
    return red < 80 && green > 90 && green < 160 && blue > 90 && near(green, blue);
  };
  Centre(before, teal, &x0, &y0, &n0);
  Centre(can, teal, &x1, &y1, &n1);
  EXPECT_GT(n0, 1000);
  EXPECT_GT(n1, 1000);
  EXPECT_GT(x1 - x0, 100.0) << "it has moved on along its loop";
  // The van's windscreen shows pale blue until the blow on the van breaks it.
  const auto glass = [](int red, int, int blue) { return blue > red + 25 && blue > 60; };
  EXPECT_GT(painting.Count(525, 200, 590, 280, glass), 4000);
  EXPECT_LT(van.Count(525, 200, 590, 280, glass), 1000);
  // The broken crate is gone and the armour pack it held lies where it stood.
  const auto brown = [](int red, int green, int blue) { return red > 90 && red < 140 && green > 60 && green < 100 && blue < 50; };
  const auto pack = [&](int red, int green, int blue) { return grey(red, green, blue) && red > 140; };
  EXPECT_GT(painting.Count(15, 325, 100, 410, brown), 3000);
  EXPECT_LT(van.Count(15, 325, 100, 410, brown), 100);
  EXPECT_EQ(painting.Count(15, 325, 100, 410, pack), 0);
  EXPECT_GT(van.Count(15, 325, 100, 410, pack), 150);
  // On the lane: the notice of the clue he picked up, and the icon of the
  // locked door ahead of him.
  const auto lit = [](int red, int green, int blue) { return red + green + blue > 150; };
  EXPECT_EQ(painting.Count(53, 83, 85, 115, lit), 0);
  EXPECT_GT(lane.Count(53, 83, 85, 115, lit), 500);
  EXPECT_EQ(painting.Count(297, 80, 343, 125, lit), 0);
  EXPECT_GT(lane.Count(297, 80, 343, 125, lit), 1000);
  // The shot into the pool throws up a splash of water over it.
  const auto bright = [](int red, int green, int blue) { return red + green + blue > 450; };
  EXPECT_LT(down.Count(270, 150, 365, 235, bright), 200);
  EXPECT_GT(splash.Count(270, 150, 365, 235, bright), 2000);
}

}  // namespace
