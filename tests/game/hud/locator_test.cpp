// The scope's edge arrows: where the arrow of a projected point goes and how
// it turns, behind the camera too; and the target markers' collection of at
// most six points, nearest the world's origin first.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/hudrules.h"
#include "game/hud/locator.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(LocatorRules, TheEdgeArrowSitsOnTheCircleAndPointsAtThePoint) {
  struct Case {
    float x, y, depth;
    bool shown;
    float arrowX, arrowY, rotation;
  } cases[] = {
      {0, 0, 100, false, 0, 0, 0},             // in the middle of the view
      {150, 120, 100, false, 0, 0, 0},         // within about 200 pixels
      {199.99f, 0, 100, false, 0, 0, 0},       // x² + y² + 1 short of 40000
      {200, 0, 100, true, 200, 0, -kPi / 2},   // just beyond
      {250, 0, 100, true, 200, 0, -kPi / 2},   // right: points right
      {-250, 0, 100, true, -200, 0, kPi / 2},  // left
      {0, 300, 100, true, 0, 200, 0},          // above: points up
      {0, -300, 100, true, 0, -200, kPi},      // below
      {250, 0, -50, true, -200, 0, kPi / 2},   // behind the camera: the other way
      {0, 300, 0, true, 0, -200, kPi},         // depth 0 counts as behind
  };
  for (const Case& c : cases) {
    float x = 0, y = 0, r = 0;
    EXPECT_EQ(HudEdgeArrow(c.x, c.y, c.depth, &x, &y, &r), c.shown) << c.x << ", " << c.y;
    if (!c.shown) continue;
    EXPECT_NEAR(x, c.arrowX, 0.01f) << c.x << ", " << c.y;
    EXPECT_NEAR(y, c.arrowY, 0.01f) << c.x << ", " << c.y;
    EXPECT_NEAR(r, c.rotation, 0.01f) << c.x << ", " << c.y;
  }
}

float lengthSquared(const ZVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

TEST(TargetMarkers, OnlyTheFirstSixAreKeptOrderedNearestFirst) {
  CTargetMarkers markers;
  const float xs[7] = {500, 100, 300, 700, 200, 600, 50};
  for (float x : xs) markers.AddTarget(ZVector{x, 0, 0, 1});
  ASSERT_EQ(markers.count, 6);
  const float expected[6] = {100, 200, 300, 500, 600, 700};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(markers.targets[i].x, expected[i]) << i;
  // The seventh met is left out, however near it is.
  for (const ZVector& t : markers.targets) EXPECT_NE(t.x, 50.0f);
}

TEST(TargetMarkers, APointNoNearerThanTheEmptyValueIsNotStored) {
  CTargetMarkers markers;
  EXPECT_FALSE(markers.AddTarget(ZVector{100000, 100000, 100000, 1}));
  EXPECT_FALSE(markers.AddTarget(ZVector{200000, 0, 0, 1}));
  EXPECT_EQ(markers.count, 0);
  EXPECT_TRUE(markers.AddTarget(ZVector{99999, 100000, 100000, 1}));
  EXPECT_EQ(markers.count, 1);
  // The empty slots hold the empty value and sort after every target.
  EXPECT_LT(lengthSquared(markers.targets[0]), lengthSquared(markers.targets[1]));
  EXPECT_EQ(markers.targets[1].x, CTargetMarkers::kEmpty);
}

TEST(TargetMarkers, CollectingWithoutAWorldClearsTheSlots) {
  CTargetMarkers markers;
  markers.AddTarget(ZVector{10, 0, 0, 1});
  markers.CollectTargets();
  EXPECT_EQ(markers.count, 0);
  for (const ZVector& t : markers.targets) EXPECT_EQ(t.x, CTargetMarkers::kEmpty);
}

}  // namespace
