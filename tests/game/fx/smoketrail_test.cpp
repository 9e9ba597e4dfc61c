// The smoke trail: the ring of 15 points, corner spread, the fade from the
// newest point to the oldest, ageing out, and what is drawn when.
#include "game/fx/smoketrail.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/shell/gamesettings.h"

namespace {

// Checks the trail through its public fields. SetUp fixes the frame factor at 1, so that one
// Update is one frame unit, and starts the trail, without which points are refused. Add feeds
// points along the x axis; Update then ages them and builds the two ribbons that Render draws
// inside a scene.
class SmokeTrailTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    FrameFactor = 1.0f;
    trail.Init();
    trail.Start();
  }
  void Add(float x, bool newPoint = true) {
    trail.AddPoint(ZVector{x, 0, 0, 1}, 127, 127, 127, 127, ZVector{1, 0, 0, 0}, 10.0f, newPoint);
  }
  static float Length(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
  CSmokeTrail trail;
};

TEST_F(SmokeTrailTest, TheRingKeepsFifteenPointsWithTheHeadMovingBack) {
  CSmokeTrail idle;
  idle.Init();
  idle.AddPoint(ZVector{0, 0, 0, 1}, 1, 1, 1, 1, ZVector{1, 0, 0, 0}, 10.0f, true);
  EXPECT_EQ(idle.pointCount, 0) << "an inactive trail takes no point";
  // Removing from an empty ring must not take the count below zero.
  idle.RemovePoint();
  EXPECT_EQ(idle.pointCount, 0);
  // Twenty points 10 apart overfill the ring, so the five oldest are overwritten and those from x
  // = 50 to 190 remain. The distance is still counted from the first: 190 units at 0.002 each give
  // u = 0.38.
  for (int i = 0; i < 20; ++i) Add(float(i) * 10.0f);
  EXPECT_EQ(trail.pointCount, 15);
  EXPECT_EQ(trail.head, 12);
  EXPECT_FLOAT_EQ(trail.points[trail.head].position.x, 190.0f);
  EXPECT_NEAR(trail.points[trail.head].u, 19 * 0.02f, 1e-4f) << "u grows with the distance";
  // Moving the newest point adds nothing and gives it no drift.
  Add(195.0f, false);
  EXPECT_EQ(trail.pointCount, 15);
  EXPECT_EQ(trail.points[trail.head].drift.y, 0.0f);
  EXPECT_FLOAT_EQ(trail.points[trail.head].position.x, 195.0f);
  const CSmokeTrailPoint& p = trail.points[trail.head];
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(Length(p.corner[k]), 10.0f, 1e-3f);
    EXPECT_NEAR(p.corner[k].x, 0.0f, 1e-3f) << "corners lie across the trail's axis";
    EXPECT_GE(Length(p.spread[k]), 0.15f - 1e-4f);
    EXPECT_LE(Length(p.spread[k]), 0.40f + 1e-4f);
  }
}

TEST_F(SmokeTrailTest, OneOrTwoPointsAndTheFadeAlongTheRibbons) {
  openDisplay();
  // A ribbon needs two points, so one alone gives no vertices, and it waits without ageing or
  // drifting.
  Add(0.0f);
  const ZVector before = trail.points[trail.head].position;
  EXPECT_EQ(trail.Update(), 1);
  EXPECT_EQ(trail.points[trail.head].life, 1.0f) << "a single point does not age";
  EXPECT_EQ(trail.points[trail.head].position.y, before.y);
  EXPECT_EQ(trail.vertexCount, 0);
  Add(10.0f);
  Add(20.0f);
  EXPECT_EQ(trail.Update(), 1);
  // Each point gives two vertices to a ribbon, so indices 0, 2 and 4 are the newest, middle and
  // oldest point. The middle one is half way along the fade: 127 / 2, cut to 63.
  EXPECT_EQ(trail.vertexCount, 6);
  // Newest opaque (times its life), oldest transparent.
  EXPECT_EQ(trail.ribbonA[0].diffuse & 0xFF000000u, zdColourTableAlpha[127] & 0xFF000000u);
  EXPECT_EQ(trail.ribbonB[1].diffuse & 0xFF000000u, zdColourTableAlpha[127] & 0xFF000000u);
  EXPECT_EQ(trail.ribbonA[2].diffuse & 0xFF000000u, zdColourTableAlpha[63] & 0xFF000000u);
  EXPECT_EQ(trail.ribbonA[4].diffuse & 0xFF000000u, zdColourTableAlpha[0] & 0xFF000000u);
  EXPECT_EQ(trail.ribbonA[0].v, 1.0f);
  EXPECT_EQ(trail.ribbonA[1].v, 0.0f);
  zdBeginScene();
  trail.Render();
  zdEndScene();
}

TEST_F(SmokeTrailTest, ATrailWhosePointsAllDieTurnsInactive) {
  Add(0.0f);
  Add(10.0f);
  // Stops the loop if the trail never dies. Each update takes 1/300 of a life, so 300 updates
  // return 1 and the next one turns the trail off.
  int updates = 0;
  while (trail.Update() == 1 && updates < 1000) ++updates;
  EXPECT_EQ(updates, 300) << "five seconds of 60 frame units; life 0 still counts";
  EXPECT_EQ(trail.active, 0);
  EXPECT_EQ(trail.vertexCount, 0);
  EXPECT_EQ(trail.points[trail.head].life, 0.0f);
}

}  // namespace
