// A point against the primitive shapes: containment with its normal and
// depth, the boundaries that count and those that do not, and sweeps.
#include "pairs_support.h"

namespace {

// Feeds a point to zcCollide as the first shape and checks the contacts that come back. Static
// containment runs from a table in which each row pairs a shape kind with an untyped pointer to
// one of the shared constants, and one loop makes the call and the comparisons. The remaining
// tests cover what a row cannot express: turned shapes, motions, limited output room, overlap-only
// requests and swept bounds. The shared shapes are const, so the tests do not depend on their
// order.
struct Containment {
  const char* what;
  // Tells zcCollide how to read the untyped shape pointer, so it has to match the type that the
  // pointer really refers to.
  std::int32_t kind;
  const void* shape;
  ZVector p;
  // Flags added to kAll for this row; ZCOLLIDE_INSIDE makes the outside of the shape the part that
  // counts.
  std::uint32_t extra;
  int hits;
  // Compared only when hits is not zero, which is why rows that expect a miss leave it empty.
  ZVector normal;
  float depth;
};

const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};
// The table treats this segment as half open: a point on the first end misses, while one on the
// second end hits.
const ZShapeLine kSegment = {V(0, 0, 0), V(2, 0, 0)};
const ZShapeSphere kBall = {V(0, 0, 0), 1.0f};
// The radius is so small that only the centre counts: a point about 5e-7 away is expected to miss
// although it lies within 1e-6.
const ZShapeSphere kSpeck = {V(1, 1, 1), 1e-06f};
const ZShapeAABox kCube = {V(-1, -1, -1), V(1, 1, 1)};
// The position is the middle of the base, not of the body, so the drum fills y from 0 to 2. The
// cone row passes this same shape.
const ZShapeAACylinder kDrum = {V(0, 0, 0), 1.0f, 2.0f};
// The axis runs from y = 0 to y = 2 and the caps add the radius, so the pill reaches from -0.5 to
// 2.5.
const ZShapeAACapsule kPill = {V(0, 0, 0), 0.5f, 2.0f};

TEST(PointRoutines, ContainmentTable) {
  // Depth is the distance to the nearest surface: at (0.9, 1, 0) the drum's side is 0.1 away and
  // its ends 1, so the side wins. With ZCOLLIDE_INSIDE the normal points back towards the shape,
  // and a point 3 from the centre of the unit ball has depth 3 - 1 = 2. Where no direction is
  // nearest, the rows fix the choice: -x at the box centre, +z at a sphere centre or on an axis.
  const Containment cases[] = {
      {"on the plane", ZBODYTYPE_PLANE, &kFloor, V(3, 0, 1), 0, 1, V(0, 1, 0), 0.0f},
      {"below the plane", ZBODYTYPE_PLANE, &kFloor, V(0, -0.25f, 0), 0, 1, V(0, 1, 0), 0.25f},
      {"above the plane", ZBODYTYPE_PLANE, &kFloor, V(0, 0.25f, 0), 0, 0, {}, 0},
      {"first end of a segment", ZBODYTYPE_LINE, &kSegment, V(0, 0, 0), 0, 0, {}, 0},
      {"second end of a segment", ZBODYTYPE_LINE, &kSegment, V(2, 0, 0), 0, 1, V(0, -1, 0), 0.0f},
      {"middle of a segment", ZBODYTYPE_LINE, &kSegment, V(1, 0, 0), 0, 1, V(0, -1, 0), 0.0f},
      {"beside a segment", ZBODYTYPE_LINE, &kSegment, V(1, 0.01f, 0), 0, 0, {}, 0},
      {"inside a sphere", ZBODYTYPE_SPHERE, &kBall, V(0.5f, 0, 0), 0, 1, V(1, 0, 0), 0.5f},
      {"sphere centre", ZBODYTYPE_SPHERE, &kBall, V(0, 0, 0), 0, 1, V(0, 0, 1), 1.0f},
      {"on a sphere's surface", ZBODYTYPE_SPHERE, &kBall, V(0, 1, 0), 0, 0, {}, 0},
      {"outside a sphere, inverted", ZBODYTYPE_SPHERE, &kBall, V(0, 3, 0), ZCOLLIDE_INSIDE, 1, V(0, -1, 0), 2.0f},
      {"inside a sphere, inverted", ZBODYTYPE_SPHERE, &kBall, V(0, 0.5f, 0), ZCOLLIDE_INSIDE, 0, {}, 0},
      {"a tiny sphere is its centre", ZBODYTYPE_SPHERE, &kSpeck, V(1, 1, 1), 0, 1, V(0, 0, 1), 0.0f},
      {"beside a tiny sphere", ZBODYTYPE_SPHERE, &kSpeck, V(1, 1, 1.0000005f), 0, 0, {}, 0},
      {"on a box face", ZBODYTYPE_AABOX, &kCube, V(1, 0.2f, 0.3f), 0, 1, V(1, 0, 0), 0.0f},
      {"box centre takes -x", ZBODYTYPE_AABOX, &kCube, V(0, 0, 0), 0, 1, V(-1, 0, 0), 1.0f},
      {"near the box top", ZBODYTYPE_AABOX, &kCube, V(0.1f, 0.9f, -0.2f), 0, 1, V(0, 1, 0), 0.1f},
      {"outside the box", ZBODYTYPE_AABOX, &kCube, V(1.01f, 0, 0), 0, 0, {}, 0},
      {"outside the box, inverted", ZBODYTYPE_AABOX, &kCube, V(3, 0, 0), ZCOLLIDE_INSIDE, 1, V(-1, 0, 0), 2.0f},
      {"cylinder side", ZBODYTYPE_AACYLINDER, &kDrum, V(0.9f, 1, 0), 0, 1, V(1, 0, 0), 0.1f},
      {"cylinder bottom", ZBODYTYPE_AACYLINDER, &kDrum, V(0.2f, 0.05f, 0), 0, 1, V(0, -1, 0), 0.05f},
      {"cylinder top", ZBODYTYPE_AACYLINDER, &kDrum, V(0, 1.95f, 0.2f), 0, 1, V(0, 1, 0), 0.05f},
      {"cylinder axis", ZBODYTYPE_AACYLINDER, &kDrum, V(0, 1, 0), 0, 1, V(0, 0, 1), 1.0f},
      {"above the cylinder", ZBODYTYPE_AACYLINDER, &kDrum, V(0, 2.01f, 0), 0, 0, {}, 0},
      {"beside the cylinder, inverted", ZBODYTYPE_AACYLINDER, &kDrum, V(0, 1, 3), ZCOLLIDE_INSIDE, 1, V(0, 0, -1),
       2.0f},
      {"under the cylinder, inverted", ZBODYTYPE_AACYLINDER, &kDrum, V(0.5f, -1, 0), ZCOLLIDE_INSIDE, 1, V(0, 1, 0),
       1.0f},
      {"a cone holds its cylinder's top rim", ZBODYTYPE_AACONE, &kDrum, V(0.95f, 1.99f, 0), 0, 1, V(0, 1, 0), 0.01f},
      {"lower cap of a capsule", ZBODYTYPE_AACAPSULE, &kPill, V(0, -0.3f, 0), 0, 1, V(0, -1, 0), 0.2f},
      {"upper cap of a capsule", ZBODYTYPE_AACAPSULE, &kPill, V(0.3f, 2, 0), 0, 1, V(1, 0, 0), 0.2f},
      {"capsule band", ZBODYTYPE_AACAPSULE, &kPill, V(0, 1, -0.4f), 0, 1, V(0, 0, -1), 0.1f},
      {"capsule axis", ZBODYTYPE_AACAPSULE, &kPill, V(0, 1, 0), 0, 1, V(0, 0, 1), 0.5f},
      {"beside a capsule cap", ZBODYTYPE_AACAPSULE, &kPill, V(0.4f, -0.4f, 0), 0, 0, {}, 0},
      {"outside a capsule, inverted", ZBODYTYPE_AACAPSULE, &kPill, V(0, 1, 2), ZCOLLIDE_INSIDE, 1, V(0, 0, -1),
       1.5f},
  };
  for (const Containment& c : cases) {
    SCOPED_TRACE(c.what);
    ZContact out[2];
    // A value no result uses, so the check below proves that zcCollide clears the field even when
    // it returns no contact.
    out[0].startOverlap = 7;
    const ZShapePoint point = {c.p};
    const int n = zcCollide(ZBODYTYPE_POINT, &point, c.kind, c.shape, nullptr, nullptr, nullptr, kAll | c.extra,
                            out, 2);
    ASSERT_EQ(n, c.hits);
    EXPECT_EQ(out[0].startOverlap, 0);
    // After a miss the other members of out[0] were never set by this test, so they must not be
    // read.
    if (!n) continue;
    EXPECT_VEC3(out[0].point, c.p.x, c.p.y, c.p.z, 1e-6f);
    EXPECT_VEC3(out[0].normal, c.normal.x, c.normal.y, c.normal.z, 1e-5f);
    EXPECT_NEAR(out[0].depth, c.depth, 1e-5f);
    EXPECT_EQ(out[0].time, 0.0f);
    // With no motion and no reference point, the second point is the tested point itself.
    EXPECT_VEC3(out[0].secondPoint, c.p.x, c.p.y, c.p.z, 1e-6f);
  }
}

// The oriented shapes answer in their own frame; a point that only the turned
// shape holds tells whether the turn is applied, and the normal comes back turned.
TEST(PointRoutines, OrientedShapesAreTestedInTheirFrame) {
  // Turned 45 degrees, the box has vertical edges on the x axis at about 1.414, so it holds (1.3,
  // 0, 0), which an unturned box would not.
  const ZShapeBox box = {V(0, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  const ZShapePoint corner = {V(1.3f, 0, 0)};
  // Lies at distance 1.414 along a turned face's normal, beyond the half extent of 1, though it
  // sits right on an edge of the unturned box.
  const ZShapePoint outside = {V(1.0f, 0, 1.0f)};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &corner, ZBODYTYPE_BOX, &box, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.point, 1.3f, 0, 0, 1e-6f);
  // Nearest faces are the two that meet at the +x corner: the normal lies in xz, pointing out towards +x.
  EXPECT_NEAR(out.normal.y, 0.0f, 1e-5f);
  // Either of the two faces is equally near, so the sign of z is left open and only the size of x
  // is checked.
  EXPECT_NEAR(std::fabs(out.normal.x), std::sqrt(0.5f), 1e-5f);
  EXPECT_GT(out.normal.x, 0.0f);
  // In the box's frame the point is 1.3 / 1.414 = 0.919 along each of the two axes, which leaves
  // about 0.081 to the face.
  EXPECT_NEAR(out.depth, 1.0f - 1.3f / std::sqrt(2.0f), 1e-4f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &outside, ZBODYTYPE_BOX, &box, nullptr, nullptr, nullptr, kAll, &out, 1), 0);

  // A cylinder lying along +x (the upright one turned a quarter about z).
  const ZShapeCylinder lying = {V(0, 0, 0), TurnZ(-1.5707963f), 0.5f, 4.0f};
  ZShapeLine axis;
  zAxisLine(&axis, &lying);
  // Reads the direction from the computed axis, so the points below are placed correctly whichever
  // way the quarter turn sends it.
  const float along = axis.end.x > 0.0f ? 1.0f : -1.0f;
  ASSERT_NEAR(std::fabs(axis.end.x), 4.0f, 1e-4f);
  // Halfway along the axis and 0.4 off it, so the side at radius 0.5 is 0.1 away and much nearer
  // than the ends.
  const ZShapePoint inCylinder = {V(2.0f * along, 0.4f, 0)};
  const ZShapePoint beyond = {V(2.0f * along, 0.6f, 0)};
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &inCylinder, ZBODYTYPE_CYLINDER, &lying, nullptr, nullptr, nullptr, kAll,
                      &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-5f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &beyond, ZBODYTYPE_CYLINDER, &lying, nullptr, nullptr, nullptr, kAll, &out, 1),
            0);
  ZShapeCapsule pill = lying;
  // It lies 0.3 past the end of the axis: inside the capsule's cap by 0.5 - 0.3 = 0.2, but outside
  // the cylinder, which stops at 4.
  const ZShapePoint pastEnd = {V(4.3f * along, 0, 0)};
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &pastEnd, ZBODYTYPE_CAPSULE, &pill, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, along, 0, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.2f, 1e-5f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &pastEnd, ZBODYTYPE_CYLINDER, &lying, nullptr, nullptr, nullptr, kAll, &out, 1),
            0);
}

TEST(PointRoutines, PointReachesAPlaneAlongItsMotion) {
  const ZShapePoint p = {V(0, 2, 0)};
  const ZVector down = V(1, -4, 0, 0);
  // When a reference point is given, the second point is that point carried along the motion: (5,
  // 5, 5) + 0.5 * (1, -4, 0) = (5.5, 3, 5).
  const ZVector ref = V(5, 5, 5);
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_PLANE, &kFloor, &down, nullptr, &ref, kAll, &out, 1), 1);
  EXPECT_NEAR(out.time, 0.5f, 1e-6f);
  EXPECT_VEC3(out.point, 0.5f, 0, 0, 1e-6f);
  EXPECT_VEC3(out.secondPoint, 5.5f, 3, 5, 1e-6f);
  EXPECT_VEC3(out.normal, 0, 1, 0, 0);
  EXPECT_EQ(out.startOverlap, 0);
  // Ends at y = 1, short of the plane, and a hit beyond the end of the motion does not count.
  const ZVector shortMotion = V(0, -1, 0, 0);
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_PLANE, &kFloor, &shortMotion, nullptr, nullptr, kAll, &out, 1),
            0);
}

TEST(PointRoutines, PointMovingThroughABoxEntersAndLeaves) {
  const ZShapePoint p = {V(-3, 0.5f, 0)};
  const ZVector across = V(6, 0, 0, 0);
  ZContact out[2];
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_AABOX, &kCube, &across, nullptr, nullptr, kAll, out, 2), 2);
  // Time is a fraction of the motion: the faces at x = -1 and x = 1 are 2 and 4 away from the
  // start, out of a path of 6.
  EXPECT_NEAR(out[0].time, 2.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(out[1].time, 4.0f / 6.0f, 1e-5f);
  EXPECT_VEC3(out[0].point, -1, 0.5f, 0, 1e-5f);
  // Both normals face against the motion.
  EXPECT_VEC3(out[0].normal, -1, 0, 0, 1e-6f);
  EXPECT_VEC3(out[1].normal, -1, 0, 0, 1e-6f);
  EXPECT_VEC3(out[0].secondPoint, -1, 0.5f, 0, 1e-5f);
  // A crossing found by the sweep lies on the surface, so its depth is exactly zero.
  EXPECT_EQ(out[0].depth, 0.0f);
  // Room for one: only the earlier.
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_AABOX, &kCube, &across, nullptr, nullptr, kAll, out, 1), 1);
  EXPECT_NEAR(out[0].time, 2.0f / 6.0f, 1e-5f);
}

TEST(PointRoutines, OnlyAsMotionIsSwept) {
  const ZVector move = V(0, 0, 5, 0);
  const ZShapePoint inside = {V(0, 0, 0)};
  const ZShapePoint outside = {V(0, 0, -3)};
  ZContact out;
  // Inside a moving B: the start overlap is reported.
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &inside, ZBODYTYPE_SPHERE, &kBall, nullptr, &move, nullptr, kAll, &out, 1), 1);
  EXPECT_EQ(out.startOverlap, 1);
  // Outside a moving B: nothing, whatever A does.
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &outside, ZBODYTYPE_SPHERE, &kBall, nullptr, &move, nullptr, kAll, &out, 1), 0);
  // A's own path from z = -3 to z = 2 would enter the cube at time 0.4, yet giving B a motion as
  // well leaves only the test at the start.
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &outside, ZBODYTYPE_AABOX, &kCube, &move, &move, nullptr, kAll, &out, 1), 0);
  // Overlap only: the answer and nothing else.
  out.depth = -42.0f;
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &inside, ZBODYTYPE_AABOX, &kCube, &move, nullptr, nullptr,
                      kAll | ZCOLLIDE_OVERLAPONLY, &out, 1),
            1);
  EXPECT_EQ(out.startOverlap, 1);
  // Compared exactly, because the marker must still be there: depth is not written even though
  // kAll asks for it.
  EXPECT_EQ(out.depth, -42.0f);
}

TEST(PointRoutines, PointsMeetPointsAndSegmentsOnTheirPath) {
  const ZShapePoint p = {V(0, 0, 0)};
  const ZShapePoint q = {V(0, 3, 0)};
  const ZVector up = V(0, 4, 0, 0);
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_POINT, &q, &up, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_NEAR(out.time, 0.75f, 1e-6f);
  // No tolerance: the contact is expected to be q itself, not a position worked out from the time.
  EXPECT_VEC3(out.point, 0, 3, 0, 0);
  EXPECT_VEC3(out.normal, 0, -1, 0, 1e-6f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_POINT, &p, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  // Coinciding points give no direction, so +z is expected, as at a sphere's centre.
  EXPECT_VEC3(out.normal, 0, 0, 1, 0);

  const ZShapeLine bar = {V(-1, 2, 0), V(1, 2, 0)};
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_LINE, &bar, &up, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_NEAR(out.time, 0.5f, 1e-5f);
  EXPECT_VEC3(out.point, 0, 2, 0, 1e-5f);
  EXPECT_VEC3(out.normal, 0, -1, 0, 1e-5f);  // across the bar, against the motion
}

TEST(PointRoutines, BoundsGrowWithTheMotion) {
  const ZShapePoint p = {V(1, 2, 3)};
  const ZVector m = V(-1, 2, 0, 0);
  ZVector box[2];
  zPointSweptBounds(&p, box, &m, nullptr, nullptr);
  // Each axis covers both ends of the path: x goes from 1 to 0 and y from 2 to 4.
  EXPECT_VEC3(box[0], 0, 2, 3, 0);
  EXPECT_VEC3(box[1], 1, 4, 3, 0);
  zPointBounds(&p, box);
  EXPECT_VEC3(box[0], 1, 2, 3, 0);
  EXPECT_VEC3(box[1], 1, 2, 3, 0);
}

}  // namespace
