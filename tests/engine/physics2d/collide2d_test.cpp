// The 2D contact table: segments, circles, strips and polygons, static and swept.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"

namespace {

constexpr std::uint32_t kAll = ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_SECONDPOINT |
                               ZCOLLIDE2D_DEPTH;

std::string gLog;
void Echo(const char* line) { gLog += line; }

class Collide2D : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static ZLogStream stream;
    zkOpenLog(&stream, "", ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
    zkSetLog(&stream);
  }
  static void TearDownTestSuite() { zkSetLogEchoHook(nullptr); }
  ZContact c[8] = {};
};

TEST_F(Collide2D, CrossingSegmentsMeetAtTheCrossing) {
  const ZShape2DLine a{0, -1, 0, 3}, b{-1, 0, 1, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &a, ZBODYTYPE2D_LINE, &b, nullptr, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 0.0f);
  EXPECT_FLOAT_EQ(c[0].point.y, 0.0f);
  EXPECT_FLOAT_EQ(c[0].depth, 1.0f);
  EXPECT_FLOAT_EQ(c[0].normal.x, 0.0f);
  EXPECT_FLOAT_EQ(c[0].normal.y, 1.0f);  // toward A2, the longer side
  EXPECT_EQ(c[0].startOverlap, 0);       // a static test sets no bit
}

TEST_F(Collide2D, CollinearSegmentsSettleOnAnEndpoint) {
  struct Case {
    ZShape2DLine a, b;
    float x;
  } cases[] = {
      {{0, 0, 2, 0}, {1, 0, 3, 0}, 1.0f},    // at B1
      {{1.5f, 0, 3, 0}, {1, 0, 2, 0}, 1.5f},  // at A1
      {{0, 0, 1, 0}, {1, 0, 2, 0}, 1.0f},    // touching ends
  };
  for (const Case& k : cases) {
    ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &k.a, ZBODYTYPE2D_LINE, &k.b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, c, 1),
              1);
    EXPECT_FLOAT_EQ(c[0].point.x, k.x);
  }
  const ZShape2DLine a{0, 0, 2, 0}, apart{0, 1, 2, 1};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &a, ZBODYTYPE2D_LINE, &apart, nullptr, 0.0f, nullptr, kAll, c, 1), 0);
}

TEST_F(Collide2D, MovingSegmentsOverlapBitAndSweep) {
  const ZShape2DLine a{0, -1, 0, 3}, b{-1, 0, 1, 0};
  const float d[2] = {1, 0};
  c[0].depth = 55.0f;
  ASSERT_EQ(zcCollide2DLineLine(&a, &b, d, 0.0f, nullptr, kAll | ZCOLLIDE2D_OVERLAPONLY, c, 1), 1);
  EXPECT_EQ(c[0].startOverlap & 1, 1);
  EXPECT_FLOAT_EQ(c[0].depth, 55.0f);  // overlap-only writes nothing else
  // A vertical segment swept sideways into another one.
  const ZShape2DLine wall{5, -2, 5, 2};
  const float across[2] = {10, 0};
  ASSERT_GE(zcCollide2D(ZBODYTYPE2D_LINE, &a, ZBODYTYPE2D_LINE, &wall, across, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_NEAR(c[0].time, 0.5f, 1e-5f);
  EXPECT_NEAR(c[0].point.x, 5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(c[0].normal.x, -1.0f);
  EXPECT_NEAR(c[0].secondPoint.x, 5.0f, 1e-4f);
}

TEST_F(Collide2D, SegmentAndCircle) {
  const ZShape2DCircle disc{0, 0, 1};
  // Through with both ends outside: two crossings, F + h u first.
  const ZShape2DLine through{-2, 0, 2, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &through, ZBODYTYPE2D_CIRCLE, &disc, nullptr, 0.0f, nullptr, kAll, c, 4), 2);
  EXPECT_FLOAT_EQ(c[0].point.x, 1.0f);
  EXPECT_FLOAT_EQ(c[1].point.x, -1.0f);
  // Tangent: one.
  const ZShape2DLine tangent{-2, 1, 2, 1};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &tangent, ZBODYTYPE2D_CIRCLE, &disc, nullptr, 0.0f, nullptr, kAll, c, 4), 1);
  // Wholly inside: one contact at the midpoint of a solid disc, none against a shell.
  const ZShape2DLine inside{-0.2f, 0.5f, 0.4f, 0.5f};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &inside, ZBODYTYPE2D_CIRCLE, &disc, nullptr, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 0.1f);
  EXPECT_FLOAT_EQ(c[0].point.y, 0.5f);
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &inside, ZBODYTYPE2D_CIRCLE_SHELL, &disc, nullptr, 0.0f, nullptr, kAll, c, 4),
            0);
}

TEST_F(Collide2D, CircleAgainstSegmentEnds) {
  const ZShape2DLine seg{0, 0, 4, 0};
  // Beyond the second end but within the radius: the end is the point, a - end the normal.
  const ZShape2DCircle beyond{4.6f, 0.8f, 1.0f};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &beyond, ZBODYTYPE2D_LINE, &seg, nullptr, 0.0f, nullptr, kAll, c, 2), 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 4.0f);
  EXPECT_NEAR(c[0].normal.x, 0.6f, 1e-6f);
  EXPECT_NEAR(c[0].normal.y, 0.8f, 1e-6f);
  EXPECT_NEAR(c[0].depth, 0.0f, 1e-6f);  // exactly at distance r still touches
  // Above the middle: the foot is the point, the normal points to the centre.
  const ZShape2DCircle above{2, 0.5f, 1};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &above, ZBODYTYPE2D_LINE, &seg, nullptr, 0.0f, nullptr, kAll, c, 2), 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 2.0f);
  EXPECT_FLOAT_EQ(c[0].point.y, 0.0f);
  EXPECT_FLOAT_EQ(c[0].normal.y, 1.0f);
  EXPECT_FLOAT_EQ(c[0].depth, 0.5f);
}

TEST_F(Collide2D, CircleCases) {
  const ZShape2DCircle b{0, 0, 2};
  struct Case {
    ZShape2DCircle a;
    std::uint32_t flags;
    int count;
    float depth;
  } cases[] = {
      {{3, 0, 1.5f}, kAll, 1, 0.5f},                      // boundaries cross
      {{5, 0, 1}, kAll, 0, 0},                            // apart
      {{0.2f, 0, 0.5f}, kAll, 0, 0},                      // inside, no solid bit
      {{0.2f, 0, 0.5f}, kAll | ZCOLLIDE2D_SOLID, 1, 2.3f},  // inside, solid
  };
  for (const Case& k : cases) {
    ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &k.a, ZBODYTYPE2D_CIRCLE, &b, nullptr, 0.0f, nullptr, k.flags, c, 2),
              k.count);
    if (k.count) {
      EXPECT_NEAR(c[0].depth, k.depth, 1e-5f);
    }
  }
  // Crossing mode gives both crossing points.
  const ZShape2DCircle a{2, 0, 2};
  ASSERT_EQ(zcCollide2DCircleCircle(&a, &b, nullptr, 0.0f, nullptr, kAll | ZCOLLIDE2D_CROSSING, c, 2), 2);
  EXPECT_NEAR(c[0].point.x, 1.0f, 1e-5f);
  EXPECT_NEAR(c[1].point.x, 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(c[0].point.y), std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(c[0].point.y, -c[1].point.y, 1e-5f);
  // A circle thrown at another: the time it first touches and, with room for
  // two, the time it would leave it on the far side.
  const ZShape2DCircle thrown{-10, 0, 1};
  const float d[2] = {20, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &thrown, ZBODYTYPE2D_CIRCLE, &b, d, 0.0f, nullptr, kAll, c, 2), 2);
  EXPECT_NEAR(c[0].time, 7.0f / 20.0f, 1e-5f);
  EXPECT_NEAR(c[0].point.x, -2.0f, 1e-4f);
  EXPECT_NEAR(c[1].time, 13.0f / 20.0f, 1e-5f);
  EXPECT_NEAR(c[1].point.x, 2.0f, 1e-4f);  // on B's rim
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &thrown, ZBODYTYPE2D_CIRCLE, &b, d, 0.0f, nullptr, kAll, c, 1), 1);
  EXPECT_NEAR(c[0].time, 7.0f / 20.0f, 1e-5f);
}

TEST_F(Collide2D, PointsAgainstCircleAndSegment) {
  const ZShape2DCircle disc{0, 0, 1};
  const ZShape2DPoint in{0.5f, 0}, on{1, 0}, out{3, 0};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &in, ZBODYTYPE2D_CIRCLE, &disc, nullptr, 0.0f, nullptr, kAll, c, 1), 1);
  EXPECT_FLOAT_EQ(c[0].depth, 0.5f);
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &in, ZBODYTYPE2D_CIRCLE_SHELL, &disc, nullptr, 0.0f, nullptr, kAll, c, 1), 0);
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &on, ZBODYTYPE2D_CIRCLE_SHELL, &disc, nullptr, 0.0f, nullptr, kAll, c, 1), 1);
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &out, ZBODYTYPE2D_CIRCLE, &disc, nullptr, 0.0f, nullptr, kAll, c, 1), 0);
  // A point falling onto a floor segment.
  const ZShape2DLine floor{-5, 0, 5, 0};
  const ZShape2DPoint drop{1, 4};
  const float d[2] = {0, -8};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &drop, ZBODYTYPE2D_LINE, &floor, d, 0.0f, nullptr, kAll, c, 1), 1);
  EXPECT_FLOAT_EQ(c[0].time, 0.5f);
  EXPECT_FLOAT_EQ(c[0].normal.y, 1.0f);
  EXPECT_FLOAT_EQ(c[0].secondPoint.y, 0.0f);
  // A point swung clockwise about a centre into a ledge: it meets it where its circle does.
  const ZShape2DPoint arm{0, 2};
  const ZShape2DLine ledge{-5, 0.5f, 5, 0.5f};
  const float centre[2] = {-2, 2}, none[2] = {0, 0};
  ASSERT_EQ(zcCollide2DPointLine(&arm, &ledge, none, -3.1415927f, centre, kAll, c, 1), 1);
  const float turn = std::asin(0.75f);  // 2 - 2 sin(turn) = 0.5
  EXPECT_NEAR(c[0].time, turn / 3.1415927f, 0.01f);
  EXPECT_NEAR(c[0].point.x, -2.0f + 2.0f * std::cos(turn), 0.02f);
  EXPECT_NEAR(c[0].point.y, 0.5f, 1e-4f);
}

// A point turning about a centre without moving meets what its circle crosses,
// exactly: a short segment or a small circle on the circle is not cut off by a
// chord of the turn.
TEST_F(Collide2D, TurningPointsMeetTheCrossingsOfTheirCircle) {
  constexpr float kTurn = 6.2831855f;
  const ZShape2DPoint p{1, 0};
  const float origin[2] = {0, 0};
  // A short radial segment at the top of the unit circle.
  const ZShape2DLine spoke{0, 0.99f, 0, 1.01f};
  struct Case {
    float angle;
    std::int32_t max;
    std::vector<float> times;
  } cases[] = {
      {kTurn, 1, {0.25f}},              // a quarter of a counter-clockwise turn
      {-kTurn, 1, {0.75f}},             // clockwise: three quarters
      {2 * kTurn, 4, {0.125f, 0.625f}},  // once a turn, 2 pi / angle apart
      {-2.5f * kTurn, 4, {0.3f, 0.7f}},
      {kTurn * 0.2f, 1, {}},            // turning short of it
  };
  for (const Case& k : cases) {
    ZContact c[4] = {};
    const std::int32_t n = zcCollide2DPointLine(&p, &spoke, nullptr, k.angle, origin, kAll, c, k.max);
    ASSERT_EQ(n, std::int32_t(k.times.size())) << k.angle;
    for (std::int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(c[i].time, k.times[size_t(i)], 1e-5f) << k.angle;
      EXPECT_NEAR(c[i].point.x, 0.0f, 1e-5f);
      EXPECT_NEAR(c[i].point.y, 1.0f, 1e-5f);
      // Against the point's motion: -x counter-clockwise, +x clockwise.
      EXPECT_FLOAT_EQ(c[i].normal.x, k.angle > 0 ? 1.0f : -1.0f);
      EXPECT_FLOAT_EQ(c[i].secondPoint.x, 0.0f);
      EXPECT_FLOAT_EQ(c[i].depth, 0.0f);
    }
  }
  // Through the dispatcher, the same.
  ZContact c[2] = {};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, ZBODYTYPE2D_LINE, &spoke, nullptr, kTurn, origin, kAll, c, 1), 1);
  EXPECT_NEAR(c[0].time, 0.25f, 1e-5f);

  // A small disc on the circle: the point enters it and, with room for two, leaves it.
  const ZShape2DCircle bead{0, 1, 0.01f};
  ASSERT_EQ(zcCollide2DPointCircle(&p, &bead, nullptr, kTurn, origin, kAll, c, 2), 2);
  const float enter = std::acos(0.01f) / kTurn, leave = (kTurn / 2 - std::acos(0.01f)) / kTurn;
  EXPECT_NEAR(c[0].time, enter, 1e-5f);
  EXPECT_NEAR(c[0].point.x, 0.01f, 1e-4f);
  EXPECT_NEAR(c[0].normal.x, 1.0f, 1e-3f);  // from the disc's centre, against the motion
  EXPECT_NEAR(c[1].time, leave, 1e-5f);
  EXPECT_NEAR(c[1].point.x, -0.01f, 1e-4f);
  EXPECT_NEAR(c[1].normal.x, 1.0f, 1e-3f);  // reversed: X - K points along the motion there
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, ZBODYTYPE2D_CIRCLE, &bead, nullptr, kTurn, origin, kAll, c, 1), 1);
  EXPECT_NEAR(c[0].time, enter, 1e-5f);

  // A point on the circle of another: met where the turn brings it, once a turn.
  const ZShape2DPoint top{0, 1};
  ASSERT_EQ(zcCollide2DPointPoint(&p, &top, nullptr, 2 * kTurn, origin, kAll, c, 2), 2);
  EXPECT_NEAR(c[0].time, 0.125f, 1e-5f);
  EXPECT_NEAR(c[1].time, 0.625f, 1e-5f);
  EXPECT_FLOAT_EQ(c[0].point.y, 1.0f);
  EXPECT_NEAR(c[0].normal.x, 1.0f, 1e-6f);  // against the motion
  const ZShape2DPoint off{0, 1.5f};
  EXPECT_EQ(zcCollide2DPointPoint(&p, &off, nullptr, 2 * kTurn, origin, kAll, c, 2), 0);
  // Turning about itself (no centre: the point's own place) it never moves.
  EXPECT_EQ(zcCollide2DPointLine(&top, &spoke, nullptr, kTurn, nullptr, kAll, c, 2), 1);  // on it already
  EXPECT_EQ(zcCollide2DPointPoint(&p, &top, nullptr, kTurn, nullptr, kAll, c, 2), 0);
  EXPECT_EQ(zcCollide2DPointCircle(&p, &bead, nullptr, kTurn, nullptr, kAll, c, 2), 0);
}

// A point turning and moving meets another point only where its path passes it.
TEST_F(Collide2D, ATurningAndMovingPointMeetsAPointOnItsPath) {
  constexpr float kTurn = 6.2831855f;
  const ZShape2DPoint p{1, 0};
  const float origin[2] = {0, 0};
  // A quarter turn while moving up by one: half way through it passes
  // (cos 45, sin 45) + (0, 0.5), and only there.
  const float up[2] = {0, 1};
  const float h = 0.70710678f;
  const ZShape2DPoint passed{h, h + 0.5f}, beside{h + 0.02f * 0.885f, h + 0.5f + 0.02f * 0.466f};
  ASSERT_EQ(zcCollide2DPointPoint(&p, &passed, up, kTurn / 4, origin, kAll, c, 2), 1);
  EXPECT_NEAR(c[0].time, 0.5f, 1e-4f);
  EXPECT_NEAR(c[0].point.x, h, 1e-4f);
  EXPECT_NEAR(c[0].point.y, h + 0.5f, 1e-4f);
  // Against its velocity there: (0, 1) + pi/2 (-sin 45, cos 45).
  const float vx = -1.5707964f * h, vy = 1.0f + 1.5707964f * h, v = std::sqrt(vx * vx + vy * vy);
  EXPECT_NEAR(c[0].normal.x, -vx / v, 1e-4f);
  EXPECT_NEAR(c[0].normal.y, -vy / v, 1e-4f);
  EXPECT_NEAR(c[0].secondPoint.y, 0.5f, 1e-4f);
  EXPECT_EQ(zcCollide2DPointPoint(&p, &beside, up, kTurn / 4, origin, kAll, c, 2), 0);
}

// A moving circle against a circle: touching at the start within the
// tolerance is a contact at the start (not a pass into the other), and a
// circle moving in a hole meets the hole's rim.
TEST_F(Collide2D, MovingCirclesFromTheStartAndInAHole) {
  const ZShape2DCircle b{0, 0, 1};
  const float right[2] = {1, 0};
  const ZShape2DCircle almost{-2.001f, 0, 1};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &almost, ZBODYTYPE2D_CIRCLE, &b, right, 0.0f, nullptr, kAll, c, 2), 1);
  EXPECT_EQ(c[0].startOverlap & 1, 1);
  EXPECT_FLOAT_EQ(c[0].time, 0.0f);
  EXPECT_NEAR(c[0].point.x, -1.001f, 1e-5f);  // on A's rim, toward B
  EXPECT_NEAR(c[0].normal.x, -1.0f, 1e-6f);
  c[0] = {};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &almost, ZBODYTYPE2D_CIRCLE, &b, right, 0.0f, nullptr,
                        kAll | ZCOLLIDE2D_OVERLAPONLY, c, 2),
            1);
  EXPECT_EQ(c[0].startOverlap & 1, 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 0.0f);  // overlap only: nothing else written

  // Radius 1 in a hole of radius 5, moving 8 to the right: the rim at half way.
  const ZShape2DCircle small{0, 0, 1}, hole{0, 0, 5};
  const float far[2] = {8, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &small, ZBODYTYPE2D_CIRCLE, &hole, far, 0.0f, nullptr,
                        kAll | ZCOLLIDE2D_INVERTED, c, 2),
            1);
  EXPECT_NEAR(c[0].time, 0.5f, 1e-6f);
  EXPECT_NEAR(c[0].point.x, 5.0f, 1e-5f);
  EXPECT_NEAR(c[0].point.y, 0.0f, 1e-5f);
  // Without the time asked for, the hit is still found (the time orders the hits).
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &small, ZBODYTYPE2D_CIRCLE, &hole, far, 0.0f, nullptr,
                        ZCOLLIDE2D_POINT | ZCOLLIDE2D_INVERTED, c, 2),
            1);
  EXPECT_NEAR(c[0].point.x, 5.0f, 1e-5f);
}

// A point moving straight through a circle crosses its rim twice: in, then out.
TEST_F(Collide2D, APointThroughACircleCrossesItsRimTwice) {
  const ZShape2DPoint p{-3, 0};
  const float d[2] = {6, 0};
  for (std::int32_t kind : {ZBODYTYPE2D_CIRCLE, ZBODYTYPE2D_CIRCLE_SHELL}) {
    const ZShape2DCircle disc{0, 0, 1};
    ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, kind, &disc, d, 0.0f, nullptr, kAll, c, 4), 2) << kind;
    EXPECT_NEAR(c[0].time, 1.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(c[0].point.x, -1.0f);
    EXPECT_FLOAT_EQ(c[0].normal.x, -1.0f);
    EXPECT_NEAR(c[1].time, 2.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(c[1].point.x, 1.0f);
    EXPECT_FLOAT_EQ(c[1].normal.x, -1.0f);  // against the motion
    EXPECT_FLOAT_EQ(c[1].secondPoint.x, 1.0f);
    ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, kind, &disc, d, 0.0f, nullptr, kAll, c, 1), 1);
    EXPECT_FLOAT_EQ(c[0].point.x, -1.0f);
  }
  // Starting on the rim and moving in: the rim at the start is the contact.
  const ZShape2DPoint on{-1, 0};
  const ZShape2DCircle disc{0, 0, 1};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &on, ZBODYTYPE2D_CIRCLE_SHELL, &disc, d, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_FLOAT_EQ(c[0].time, 0.0f);
}

// A circle of no size still gives a normal with a direction, (1, 0).
TEST_F(Collide2D, ACircleOfNoSizeGivesANormal) {
  const ZShape2DCircle dot{0, 0, 0};
  const ZShape2DLine across{-1, 0, 1, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_LINE, &across, ZBODYTYPE2D_CIRCLE, &dot, nullptr, 0.0f, nullptr, kAll, c, 2), 1);
  EXPECT_FLOAT_EQ(c[0].normal.x, 1.0f);
  EXPECT_FLOAT_EQ(c[0].normal.y, 0.0f);
  const ZShape2DPoint centre{0, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &centre, ZBODYTYPE2D_CIRCLE, &dot, nullptr, 0.0f, nullptr, kAll, c, 2), 1);
  EXPECT_FLOAT_EQ(c[0].normal.x, 1.0f);
  EXPECT_FLOAT_EQ(c[0].normal.y, 0.0f);
}

const float kSquare[8] = {0, 0, 4, 0, 4, 4, 0, 4};
const ZShape2DPolygon kBox{4, kSquare, 1, 0, 2, 2};

TEST_F(Collide2D, PolygonContainmentAndNearestFeature) {
  const float in[2] = {1, 2}, out[2] = {5, 5}, far[2] = {3.9f, 3.9f};
  EXPECT_EQ(zPolygon2DContainsPoint(in, &kBox), 1);
  EXPECT_EQ(zPolygon2DContainsPoint(far, &kBox), 1);
  EXPECT_EQ(zPolygon2DContainsPoint(out, &kBox), 0);
  float dir[2];
  EXPECT_FLOAT_EQ(zPolygon2DNearestFeature(dir, in, &kBox), 1.0f);
  EXPECT_FLOAT_EQ(dir[0], -1.0f);
  // A point inside: no contact without the solid bit, one containment contact with it.
  const ZShape2DPoint p{1, 2};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, ZBODYTYPE2D_POLYGON, &kBox, nullptr, 0.0f, nullptr, kAll, c, 2), 0);
  ASSERT_EQ(zcCollide2DPointPolygon(&p, &kBox, nullptr, 0.0f, nullptr, kAll | ZCOLLIDE2D_SOLID, c, 2), 1);
  EXPECT_EQ(c[0].triangleA, -1);
  EXPECT_FLOAT_EQ(c[0].depth, 1.0f);
  EXPECT_FLOAT_EQ(c[0].normal.x, -1.0f);
  // On a vertex: the two edges that meet there, in edge order.
  const ZShape2DPoint corner{4, 0};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &corner, ZBODYTYPE2D_POLYGON, &kBox, nullptr, 0.0f, nullptr, kAll, c, 4), 2);
  EXPECT_EQ(c[0].triangleA, 0);
  EXPECT_EQ(c[1].triangleA, 1);
}

TEST_F(Collide2D, DepthModeOfCrossingShapes) {
  // A segment across the square's corner, neither end inside: the vertex on the minor side.
  const ZShape2DLine cut{2.5f, -1, 5, 1.5f};
  ASSERT_EQ(zcCollide2DLinePolygon(&cut, &kBox, nullptr, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_FLOAT_EQ(c[0].point.x, 4.0f);
  EXPECT_FLOAT_EQ(c[0].point.y, 0.0f);
  EXPECT_NEAR(c[0].depth, 0.5f / std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(c[0].triangleA, 1);
  // Two overlapping squares: A's vertex inside B, the pieces of A's edges inside B, B's vertex inside A.
  const float shifted[8] = {3, 3, 7, 3, 7, 7, 3, 7};
  const ZShape2DPolygon a{4, shifted, 1, 0, 5, 5};
  const std::int32_t n = zcCollide2DPolygonPolygon(&a, &kBox, nullptr, 0.0f, nullptr, kAll, c, 8);
  ASSERT_EQ(n, 4);
  EXPECT_FLOAT_EQ(c[0].point.x, 3.0f);  // A's vertex 0
  EXPECT_EQ(c[0].startOverlap & 2, 2);
  EXPECT_EQ(c[0].meshA, 0u);
  EXPECT_FLOAT_EQ(c[1].point.x, 3.5f);  // midpoint of edge 0's piece inside B
  EXPECT_FLOAT_EQ(c[1].point.y, 3.0f);
  EXPECT_FLOAT_EQ(c[3].point.x, 4.0f);  // B's vertex 2
  EXPECT_EQ(c[3].triangleA, 2);
  EXPECT_NEAR(c[0].depth, 1.0f, 1e-5f);
  // Without the depth bit: the crossing points of the outlines.
  EXPECT_EQ(zcCollide2DPolygonPolygon(&a, &kBox, nullptr, 0.0f, nullptr, 0x6, c, 8), 2);
}

TEST_F(Collide2D, BoxesOfOneWidthRestingOnEachOther) {
  // Two 2 x 2 boxes sharing their side lines, the upper sunk 0.01 into the
  // lower: every corner lies on a side of the other box. The overlap gives one
  // contact, midway along it, pushing A straight out of B; corners and pieces
  // on the shared lines give none, also when the upper box has drifted a
  // little sideways. Placed at several x, as the inside test counts crossings
  // toward a far point and so sees each corner differently.
  struct Case {
    float x, shift, lowY, highY;  // boxes at [x, x + 2] by [lowY, lowY + 2], the upper one shifted
    bool upperIsA;
    float normalY, pointY;
  } cases[] = {
      {0, 0, 0, 1.99f, true, 1, 1.99f},         {0, 0, 0, 1.99f, false, -1, 2},
      {3, 0, 0, 1.99f, true, 1, 1.99f},         {-7, 0, 0, 1.99f, false, -1, 2},
      {100, 0, 0, 1.99f, true, 1, 1.99f},       {100, 0, 0, 1.99f, false, -1, 2},
      {-40, 0, -5, -3.01f, true, 1, -3.01f},    {0, 0.001f, 0, 1.99f, true, 1, 1.99f},
      {0, -0.001f, 0, 1.99f, false, -1, 2},
  };
  for (const Case& k : cases) {
    const float u = k.x + k.shift;
    const float low[8] = {k.x, k.lowY, k.x + 2, k.lowY, k.x + 2, k.lowY + 2, k.x, k.lowY + 2};
    const float high[8] = {u, k.highY, u + 2, k.highY, u + 2, k.highY + 2, u, k.highY + 2};
    const ZShape2DPolygon lower{4, low, 1, 0, k.x + 1, k.lowY + 1}, upper{4, high, 1, 0, u + 1, k.highY + 1};
    const ZShape2DPolygon& a = k.upperIsA ? upper : lower;
    const ZShape2DPolygon& b = k.upperIsA ? lower : upper;
    SCOPED_TRACE(testing::Message() << "x " << k.x << " shift " << k.shift << (k.upperIsA ? " upper" : " lower")
                                    << " is A");
    ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POLYGON, &a, ZBODYTYPE2D_POLYGON, &b, nullptr, 0.0f, nullptr, kAll, c, 8), 1);
    EXPECT_NEAR(c[0].normal.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(c[0].normal.y, k.normalY);
    EXPECT_NEAR(c[0].depth, 0.01f, 1e-5f);
    EXPECT_NEAR(c[0].point.x, k.x + 1 + k.shift / 2, 1e-5f);
    EXPECT_NEAR(c[0].point.y, k.pointY, 1e-5f);
  }
  // Standing side by side, one pushed 0.01 into the other: one contact, sideways.
  const float left[8] = {0, 0, 2, 0, 2, 2, 0, 2}, right[8] = {1.99f, 0, 3.99f, 0, 3.99f, 2, 1.99f, 2};
  const ZShape2DPolygon l{4, left, 1, 0, 1, 1}, r{4, right, 1, 0, 2.99f, 1};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_POLYGON, &l, ZBODYTYPE2D_POLYGON, &r, nullptr, 0.0f, nullptr, kAll, c, 8), 1);
  EXPECT_FLOAT_EQ(c[0].normal.x, -1.0f);
  EXPECT_NEAR(c[0].depth, 0.01f, 1e-5f);
  // Exactly touching: nothing sunk in, no contact of the depth mode.
  const float above[8] = {0, 2, 2, 2, 2, 4, 0, 4};
  const ZShape2DPolygon top{4, above, 1, 0, 1, 3};
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POLYGON, &top, ZBODYTYPE2D_POLYGON, &l, nullptr, 0.0f, nullptr, kAll, c, 8), 0);
}

TEST_F(Collide2D, StripsAndSweptPolygons) {
  const float steps[8] = {0, 0, 4, 0, 4, 2, 8, 2};
  const ZShape2DLineStrip strip{4, steps};
  const ZShape2DCircle ball{6, 2.5f, 1};
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &ball, ZBODYTYPE2D_LINESTRIP, &strip, nullptr, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_EQ(c[0].triangleA, 2);
  EXPECT_FLOAT_EQ(c[0].depth, 0.5f);
  // The strip asks each segment for its one nearest contact whatever mode the
  // caller's flags name: crossing mode gives the foot under the centre too.
  ASSERT_EQ(zcCollide2D(ZBODYTYPE2D_CIRCLE, &ball, ZBODYTYPE2D_LINESTRIP, &strip, nullptr, 0.0f, nullptr,
                        kAll | ZCOLLIDE2D_CROSSING, c, 4),
            1);
  EXPECT_FLOAT_EQ(c[0].point.x, 6.0f);
  EXPECT_FLOAT_EQ(c[0].point.y, 2.0f);
  EXPECT_FLOAT_EQ(c[0].depth, 0.5f);
  // A square dropped onto the strip's low step.
  const float high[8] = {0, 5, 2, 5, 2, 7, 0, 7};
  const ZShape2DPolygon falling{4, high, 1, 0, 1, 6};
  const float d[2] = {0, -10};
  ASSERT_GE(zcCollide2D(ZBODYTYPE2D_POLYGON, &falling, ZBODYTYPE2D_LINESTRIP, &strip, d, 0.0f, nullptr, kAll, c, 4), 1);
  EXPECT_NEAR(c[0].time, 0.5f, 1e-5f);
  EXPECT_EQ(c[0].triangleA, 0);
}

TEST_F(Collide2D, UnimplementedPairsAreLogged) {
  const float v[4] = {0, 0, 1, 0};
  const ZShape2DLineStrip strip{2, v};
  const ZShape2DPoint p{0, 0};
  gLog.clear();
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_LINESTRIP, &strip, ZBODYTYPE2D_POINT, &p, nullptr, 0.0f, nullptr, kAll, c, 2), 0);
  EXPECT_NE(gLog.find("zcCollide2D: Unimplemented collision case 4 vs 0"), std::string::npos);
  const ZShape2DPolygon shell = kBox;
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, ZBODYTYPE2D_POLYGON_SHELL, &shell, nullptr, 0.0f, nullptr, kAll, c, 2), 0);
  EXPECT_EQ(zcCollide2D(ZBODYTYPE2D_POINT, &p, ZBODYTYPE2D_POINT, &p, nullptr, 0.0f, nullptr, kAll, c, 0), 0);
}

}  // namespace
