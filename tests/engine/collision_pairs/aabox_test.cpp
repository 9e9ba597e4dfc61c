// An axis-aligned box against planes, boxes and oriented boxes, and the swap
// symmetry of the reversed cells through the dispatcher.
#include <vector>

#include "pairs_support.h"

namespace {

const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};
// An axis-aligned box is stored as its minimum and maximum corners, unlike ZShapeBox below, which
// holds a centre, an orientation and half extents.
const ZShapeAABox kCube = {V(-1, -1, -1), V(1, 1, 1)};

TEST(AABoxRoutines, PlaneTakesTheDeepestCornerOrEveryCornerBehindIt) {
  ZContact out[8];
  // A value the routine would not produce, so the check for 0 below proves that a static query
  // writes the field.
  out[0].startOverlap = 7;
  // Four corners tie at depth 1. Where the plane's normal has a zero component the maximum side is
  // taken, which gives (1, -1, 1).
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 8), 1);
  EXPECT_EQ(out[0].startOverlap, 0);
  EXPECT_VEC3(out[0].point, 1, -1, 1, 0);
  EXPECT_VEC3(out[0].normal, 0, 1, 0, 0);
  EXPECT_EQ(out[0].depth, 1.0f);
  EXPECT_VEC3(out[0].secondPoint, -1, -1, -1, 0);  // the box's minimum stands in for the reference

  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr,
                      kAll | ZCOLLIDE_CROSSINGS, out, 8),
            5);
  // The deepest corner leads, then the corners behind the plane follow with x changing fastest and
  // z slowest. The deepest is one of them too, so it appears both first and last: 1 + 4 = 5
  // contacts.
  const ZVector expected[5] = {V(1, -1, 1), V(-1, -1, -1), V(1, -1, -1), V(-1, -1, 1), V(1, -1, 1)};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_VEC3(out[i].point, expected[i].x, expected[i].y, expected[i].z, 0);
    EXPECT_EQ(out[i].depth, 1.0f);
  }
  // The capacity bounds the corners.
  EXPECT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr,
                      kAll | ZCOLLIDE_CROSSINGS, out, 3),
            3);

  const ZShapeAABox high = {V(0, 2, 0), V(1, 3, 1)};
  const ZVector down = V(0, -4, 0, 0);
  // The bottom at y = 2 falls 4 and lands at time 0.5. Both points are given as they stand at that
  // moment: the minimum corner (0, 2, 0) has moved down 2 to (0, 0, 0).
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &high, ZBODYTYPE_PLANE, &kFloor, &down, nullptr, nullptr, kAll, out, 1), 1);
  EXPECT_NEAR(out[0].time, 0.5f, 1e-6f);
  EXPECT_VEC3(out[0].point, 1, 0, 1, 1e-6f);
  EXPECT_VEC3(out[0].secondPoint, 0, 0, 0, 1e-6f);
  // This drop leaves the bottom at y = 1, so the plane is out of reach within the motion.
  const ZVector shortDrop = V(0, -1, 0, 0);
  EXPECT_EQ(zcCollide(ZBODYTYPE_AABOX, &high, ZBODYTYPE_PLANE, &kFloor, &shortDrop, nullptr, nullptr, kAll, out, 1),
            0);
}

// The expected point is the middle of the overlap region, the depth its thinnest extent, and the
// normal points from B towards A along that axis. In the first row the overlap runs from x = 1 to
// 2, giving depth 1 and x = 1.5.
struct BoxPair {
  const char* what;
  ZShapeAABox a, b;
  int hits;
  // Not always of unit length: axes that tie for the thinnest all contribute, so the corner row
  // gives (-1, -1, 0), and a box wholly inside the other gives zero.
  ZVector normal;
  float depth;
  ZVector point;
};

TEST(AABoxRoutines, BoxOverlapTable) {
  const BoxPair cases[] = {
      {"B to the right", {V(0, 0, 0), V(2, 2, 2)}, {V(1, -1, -1), V(3, 3, 3)}, 1, V(-1, 0, 0), 1.0f, V(1.5f, 1, 1)},
      {"B below", {V(0, 0, 0), V(2, 2, 2)}, {V(-1, -1, -1), V(3, 0.5f, 3)}, 1, V(0, 1, 0), 0.5f, V(1, 0.25f, 1)},
      {"B in a corner", {V(0, 0, 0), V(2, 2, 2)}, {V(1.5f, 1.5f, -1), V(3, 3, 3)}, 1, V(-1, -1, 0), 0.5f,
       V(1.75f, 1.75f, 1)},
      {"A inside B", {V(0, 0, 0), V(1, 1, 1)}, {V(-1, -1, -1), V(3, 3, 3)}, 1, V(0, 0, 0), 1.0f, V(0.5f, 0.5f, 0.5f)},
      {"touching faces", {V(0, 0, 0), V(1, 1, 1)}, {V(1, 0, 0), V(2, 1, 1)}, 0, {}, 0, {}},
      {"apart", {V(0, 0, 0), V(1, 1, 1)}, {V(0, 0, 1.5f), V(1, 1, 2)}, 0, {}, 0, {}},
  };
  for (const BoxPair& c : cases) {
    SCOPED_TRACE(c.what);
    ZContact out;
    out.startOverlap = 7;
    const int n = zcCollide(ZBODYTYPE_AABOX, &c.a, ZBODYTYPE_AABOX, &c.b, nullptr, nullptr, nullptr, kAll, &out, 1);
    ASSERT_EQ(n, c.hits);
    // Checked ahead of the early continue on purpose: the mark is cleared to 0 even when the boxes
    // do not meet.
    EXPECT_EQ(out.startOverlap, 0);
    if (!n) continue;
    EXPECT_VEC3(out.normal, c.normal.x, c.normal.y, c.normal.z, 0);
    EXPECT_NEAR(out.depth, c.depth, 1e-6f);
    EXPECT_VEC3(out.point, c.point.x, c.point.y, c.point.z, 1e-6f);
  }
  // Moving boxes that overlap report the start overlap; overlap only stops there.
  const ZVector move = V(1, 0, 0, 0);
  ZContact out;
  // Stays untouched although kAll asks for a depth, which shows that an overlap-only query ends
  // once the start overlap is known.
  out.depth = -42.0f;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &cases[0].a, ZBODYTYPE_AABOX, &cases[0].b, &move, nullptr, nullptr,
                      kAll | ZCOLLIDE_OVERLAPONLY, &out, 1),
            1);
  EXPECT_EQ(out.startOverlap, 1);
  EXPECT_EQ(out.depth, -42.0f);
}

TEST(AABoxRoutines, BoxAgainstAnOrientedBox) {
  ZContact out;
  // Unturned: the shallow world axis.
  const ZShapeBox beside = {V(1.5f, 0, 0), ZQuaternion{0, 0, 0, 1}, V(1, 1, 1)};
  // B reaches from x = 0.5 to 2.5 and the cube ends at 1, so they share 0.5 along x, and the point
  // lies on B's near face.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_BOX, &beside, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, -1, 0, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  EXPECT_NEAR(out.point.x, 0.5f, 1e-6f);

  // Turned 45 degrees about y: an edge of B pokes into the cube's +x face.
  const ZShapeBox diamond = {V(2.2f, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_BOX, &diamond, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, -1, 0, 0, 1e-5f);
  // Turned by 45 degrees, B reaches sqrt(2) = 1.4142 from its centre along x. Its near edge is at
  // 2.2 - 1.4142 = 0.7858, which leaves 0.2142 inside the cube.
  EXPECT_NEAR(out.depth, 1.0f - (2.2f - std::sqrt(2.0f)), 1e-5f);
  // The face axis and the edge axis of B's vertical edge with the cube's z
  // edges tie here; either way the point lies between B's edge and the face.
  EXPECT_GE(out.point.x, 2.2f - std::sqrt(2.0f) - 1e-5f);
  EXPECT_LE(out.point.x, 1.0f + 1e-5f);
  EXPECT_NEAR(out.point.z, 0.0f, 1e-5f);

  // Here the near edge is at 2.5 - 1.4142 = 1.0858, just past the cube's face at x = 1.
  const ZShapeBox clear = {V(2.5f, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  EXPECT_EQ(zcCollide(ZBODYTYPE_AABOX, &kCube, ZBODYTYPE_BOX, &clear, nullptr, nullptr, nullptr, kAll, &out, 1), 0);
}

// A reversed cell gives the mirror's contact with the normal turned round.
TEST(PairSymmetry, SwappedOperandsGiveOppositeNormals) {
  // The kind tells the dispatcher how to read the untyped pointer, so the two must match.
  struct Operand {
    std::int32_t kind;
    const void* shape;
  };
  const ZShapePoint point = {V(0.5f, 0.2f, 0)};
  const ZShapeSphere sphere = {V(1.3f, 0.2f, 0.1f), 0.5f};
  const ZShapeSphere ball = {V(0.4f, 0.1f, 0), 0.7f};
  const ZShapeLine line = {V(-2, 0.3f, 0.2f), V(0.2f, 0.3f, 0.2f)};
  const ZShapeAABox box = kCube;
  // Each pair overlaps with a single contact, so one slot is enough in both orders. The second
  // shape of a pair must also begin with a ZVector, because the loop reads its reference point
  // through a cast: a sphere's centre or a box's minimum.
  const std::vector<std::pair<Operand, Operand>> pairs = {
      {{ZBODYTYPE_POINT, &point}, {ZBODYTYPE_SPHERE, &ball}},
      {{ZBODYTYPE_POINT, &point}, {ZBODYTYPE_AABOX, &box}},
      {{ZBODYTYPE_SPHERE, &sphere}, {ZBODYTYPE_AABOX, &box}},
      {{ZBODYTYPE_LINE, &line}, {ZBODYTYPE_AABOX, &box}},
  };
  for (const auto& [x, y] : pairs) {
    SCOPED_TRACE(testing::Message() << x.kind << " vs " << y.kind);
    ZContact forward, back;
    const int n = zcCollide(x.kind, x.shape, y.kind, y.shape, nullptr, nullptr, nullptr, kAll, &forward, 1);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(zcCollide(y.kind, y.shape, x.kind, x.shape, nullptr, nullptr, nullptr, kAll, &back, 1), n);
    EXPECT_VEC3(back.normal, -forward.normal.x, -forward.normal.y, -forward.normal.z, 1e-6f);
    EXPECT_VEC3(back.point, forward.point.x, forward.point.y, forward.point.z, 1e-6f);
    EXPECT_NEAR(back.depth, forward.depth, 1e-6f);
    // The reversed cell's reference is its own A.
    EXPECT_VEC3(back.secondPoint, static_cast<const ZVector*>(y.shape)->x, static_cast<const ZVector*>(y.shape)->y,
                static_cast<const ZVector*>(y.shape)->z, 0);
  }
  // With A's motion the reversed contact moves with A.
  const ZShapeSphere far = {V(3, 0, 0), 1.0f};
  const ZShapePoint p = {V(0, 0, 0)};
  const ZVector motion = V(4, 0, 0, 0);
  ZContact c;
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &far, ZBODYTYPE_POINT, &p, nullptr, nullptr, nullptr, kAll, &c, 1), 0);
  const ZShapeAABox mover = {V(-4, -0.5f, -0.5f), V(-3, 0.5f, 0.5f)};
  const ZShapePoint target = {V(0, 0, 0)};
  // The box's front at x = -3 covers 3 of its 4 units before it meets the point, hence 0.75. Seen
  // from the box, the point meets the face at (-3, 0, 0); adding the 3 travelled brings that back
  // to the origin, and carries the minimum corner from x = -4 to -1.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &mover, ZBODYTYPE_POINT, &target, &motion, nullptr, nullptr, kAll, &c, 1), 1);
  EXPECT_NEAR(c.time, 0.75f, 1e-6f);
  EXPECT_VEC3(c.normal, -1, 0, 0, 1e-6f);  // from the point towards the box arriving from -x
  EXPECT_VEC3(c.point, 0, 0, 0, 1e-6f);  // the mirror's point moved with the box
  EXPECT_VEC3(c.secondPoint, -1, -0.5f, -0.5f, 1e-6f);
}

TEST(AABoxRoutines, HelpersProjectAndSupport) {
  float lo, hi;
  const ZVector d = V(1, 1, 0, 0);
  // The axis is not normalised, so the range is in units of its length: x + y runs from -2 to 2
  // over the cube.
  zAABoxProjectOnAxis(&lo, &hi, &kCube, &d);
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 2.0f);
  const ZVector centre = V(1, 0, 0), half = V(1, 2, 3);
  // The centre projects to 1 and the half extents to 1 + 2 = 3, giving 1 - 3 = -2 and 1 + 3 = 4.
  zBoxProjectOnAxis(&lo, &hi, &centre, &half, &d);
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 4.0f);
  ZVector corner;
  const ZVector dir = V(1, -1, 0, 0);
  // A zero component of the direction picks the minimum side, here z = -1.
  zAABoxSupportCorner(&corner, &dir, &kCube);
  EXPECT_VEC3(corner, 1, -1, -1, 0);
  ZVector box[2];
  const ZVector m = V(-1, 0, 2, 0);
  // The bounds grow only on the side the box moves towards: the minimum x drops by 1, the maximum
  // z rises by 2, and the other sides stay put.
  zAABoxSweptBounds(&kCube, box, &m, nullptr, nullptr);
  EXPECT_VEC3(box[0], -2, -1, -1, 0);
  EXPECT_VEC3(box[1], 1, 1, 3, 0);
}

}  // namespace
