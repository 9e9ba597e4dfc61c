// A hiding point's search for its cover surface on a scripted ray world: the
// floor below it (however deep the level's point was placed above it) and the
// wall ahead of it.
#include <gtest/gtest.h>

#include "game/entities/hidingpoints.h"
#include "pathgrid_world.h"

namespace {

class HidingPointSearch : public pathtest::RayWorld {};

TEST_F(HidingPointSearch, ThePointSettlesOnTheFloorBelowAndFindsTheWallAhead) {
  const struct {
    float floorBelow;  // how far under the placed point the floor lies
    float height;      // the point's height after the search
  } rows[] = {
      {50.0f, -40.0f},     // floor 50 below: 10 above it
      {900.0f, -890.0f},   // a point placed high above its floor
      {3000.0f, -2990.0f},
      {5200.0f, 0.0f},     // no floor within reach: the height stays
  };
  for (const auto& row : rows) {
    clearWorld();
    floor(-row.floorBelow, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
    wall(100.0f, -1000.0f, 1000.0f, COLLIDE_LANDSCAPE);
    HidingPointEntity point(1);
    point.m_position = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
    point.facing = ZVector{1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(point.FindCoverSurface()) << row.floorBelow;
    EXPECT_FLOAT_EQ(point.m_position.y, row.height) << row.floorBelow;
    // The surface: 20 units short of the wall, at the ray's height.
    EXPECT_FLOAT_EQ(point.coverPosition.x, 80.0f) << row.floorBelow;
    EXPECT_FLOAT_EQ(point.coverPosition.y, row.height + 10.0f) << row.floorBelow;
    EXPECT_EQ(point.hasCoverSurface, 1) << row.floorBelow;
  }
  // Nothing ahead: no surface.
  clearWorld();
  floor(-50.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
  HidingPointEntity open(1);
  open.m_position = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  open.facing = ZVector{1.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_FALSE(open.FindCoverSurface());
  EXPECT_EQ(open.hasCoverSurface, 0);
}

}  // namespace
