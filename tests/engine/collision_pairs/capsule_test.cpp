// An oriented capsule against planes, boxes and capsules.
#include "pairs_support.h"

namespace {

// Collides capsules with planes, boxes, other capsules and a few simple shapes through zcCollide,
// and compares count, normal, depth and point with values worked out by hand. A capsule is given
// by one end centre, a turn, a radius and the distance to its other end centre, so an unturned one
// reaches from base.y - radius to base.y + height + radius. Normals point from the second operand
// towards the first. The last test swaps the operands and checks the two bounds helpers.
const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};
const ZQuaternion kIdentity = {0, 0, 0, 1};

TEST(CapsuleRoutines, EndSpheresOnAPlane) {
  // The end centres lie at y = -0.2 and 0.8. Only the lower one is within the radius of the plane,
  // so one contact comes back, with depth 0.5 + 0.2 = 0.7.
  ZShapeCapsule standing = {V(0, -0.2f, 0), kIdentity, 0.5f, 1.0f};
  ZContact out[2];
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &standing, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 2),
            1);
  EXPECT_VEC3(out[0].point, 0, -0.2f, 0, 1e-6f);  // the end centre lies below the plane
  EXPECT_NEAR(out[0].depth, 0.7f, 1e-6f);
  // Shortening brings the upper end centre down to y = 0.1, inside the radius, so it adds a second
  // contact with depth 0.5 - 0.1 = 0.4.
  standing.height = 0.3f;
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &standing, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 2),
            2);
  EXPECT_VEC3(out[1].point, 0, 0, 0, 1e-6f);  // the upper end centre projected on the plane
  EXPECT_NEAR(out[1].depth, 0.4f, 1e-6f);
  // Both ends still touch, but the capacity of 1 limits the result: the return value counts
  // contacts written, not contacts found.
  EXPECT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &standing, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 1),
            1);
  // A motion only marks the start overlap of each touching end.
  const ZVector move = V(1, 0, 0, 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &standing, ZBODYTYPE_PLANE, &kFloor, &move, nullptr, nullptr, kAll, out, 2), 2);
  EXPECT_EQ(out[0].startOverlap, 1);
  EXPECT_EQ(out[1].startOverlap, 1);
  EXPECT_EQ(out[1].time, 0.0f);
}

TEST(CapsuleRoutines, CapsulesByTheirAxes) {
  struct Case {
    float apart;
    int hits;
    float depth;
  };
  const Case cases[] = {{0.9f, 1, 0.1f}, {1.0f, 1, 0.0f}, {1.01f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    const ZShapeCapsule a = {V(0, 0, 0), kIdentity, 0.5f, 2.0f};
    // The raised base leaves the axes overlapping from y = 0.5 to 2, so their distance is still
    // just c.apart and the depth is 0.5 + 0.5 - c.apart. At 1.0 the surfaces only touch, which
    // still counts as a hit with depth 0.
    const ZShapeCapsule b = {V(c.apart, 0.5f, 0), kIdentity, 0.5f, 2.0f};
    const ZShapeAACapsule upright = {V(c.apart, 0.5f, 0), 0.5f, 2.0f};
    ZContact out;
    ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &a, ZBODYTYPE_CAPSULE, &b, nullptr, nullptr, nullptr, kAll, &out, 1), c.hits);
    if (!c.hits) continue;
    EXPECT_VEC3(out.normal, -1, 0, 0, 1e-6f);
    EXPECT_NEAR(out.depth, c.depth, 1e-6f);
    EXPECT_NEAR(out.point.x, c.apart / 2, 1e-6f);
    ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &a, ZBODYTYPE_AACAPSULE, &upright, nullptr, nullptr, nullptr, kAll, &out, 1),
              1);
    EXPECT_NEAR(out.depth, c.depth, 1e-6f);
  }
  // Crossing axes 0.3 apart: the normal runs along the gap between them.
  const ZShapeCapsule up = {V(0, -1, 0), kIdentity, 0.5f, 2.0f};
  ZShapeCapsule lying = {V(-1, 0, 0.3f), TurnZ(-1.5707963f), 0.25f, 2.0f};
  ZShapeLine axis;
  zAxisLine(&axis, &lying);
  // The axis must span x = -1 to 1 to cross the upright one. If the turn sends it towards -x,
  // starting from the other side gives the same span.
  if (axis.end.x < axis.start.x) lying.base = V(1, 0, 0.3f);
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &up, ZBODYTYPE_CAPSULE, &lying, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 0, -1, 1e-5f);
  // The radii add up to 0.75, less the gap of 0.3. The point is halfway between the two axes, at z
  // = 0.15, although the radii differ.
  EXPECT_NEAR(out.depth, 0.45f, 1e-5f);
  EXPECT_VEC3(out.point, 0, 0, 0.15f, 1e-5f);
}

TEST(CapsuleRoutines, CapsuleAgainstBoxesBySeparatingAxes) {
  const ZShapeAABox cube = {V(-1, -1, -1), V(1, 1, 1)};
  // Standing 0.3 into the top of the box: the tip of the lower cap.
  const ZShapeCapsule standing = {V(0, 1.2f, 0), kIdentity, 0.5f, 1.0f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &standing, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-6f);
  // The lower tip is at y = 1.2 - 0.5 = 0.7, which is 0.3 below the top face at y = 1.
  EXPECT_NEAR(out.depth, 0.3f, 1e-6f);
  EXPECT_VEC3(out.point, 0, 0.7f, 0, 1e-6f);
  // The second point is the lower end centre itself, hence the zero tolerance.
  EXPECT_VEC3(out.secondPoint, 0, 1.2f, 0, 0);

  // Lying along x, 0.05 into the top: the middle of the capsule's underside.
  ZShapeCapsule lying = {V(-1, 1.45f, 0), TurnZ(-1.5707963f), 0.5f, 2.0f};
  ZShapeLine axis;
  zAxisLine(&axis, &lying);
  if (axis.end.x < axis.start.x) lying.base = V(1, 1.45f, 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &lying, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.05f, 1e-5f);
  EXPECT_VEC3(out.point, 0, 0.95f, 0, 1e-5f);

  // The nearest side is at x = 1.6 - 0.5 = 1.1, beyond the face at x = 1, so the x axis alone
  // separates the two.
  const ZShapeCapsule clear = {V(1.6f, 1.6f, 0), kIdentity, 0.5f, 1.0f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &clear, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, &out, 1), 0);

  // A box turned a quarter about y answers as the unturned box with x and z exchanged.
  const ZShapeBox turned = {V(0, 0, 0), TurnY(1.5707963f), V(2, 1, 1)};
  const ZShapeAABox swapped = {V(-1, -1, -2), V(1, 1, 2)};
  // The tilt and offset keep the probe off any symmetry, so exchanging the wrong axes would show
  // up in the normal or point.
  const ZShapeCapsule probe = {V(0.8f, 0.9f, 1.7f), TurnZ(0.3f), 0.4f, 1.5f};
  ZContact viaBox, viaAABox;
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &probe, ZBODYTYPE_BOX, &turned, nullptr, nullptr, nullptr, kAll, &viaBox, 1),
            1);
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_CAPSULE, &probe, ZBODYTYPE_AABOX, &swapped, nullptr, nullptr, nullptr, kAll, &viaAABox, 1), 1);
  EXPECT_NEAR(viaBox.depth, viaAABox.depth, 1e-4f);
  EXPECT_VEC3(viaBox.normal, viaAABox.normal.x, viaAABox.normal.y, viaAABox.normal.z, 1e-4f);
  EXPECT_VEC3(viaBox.point, viaAABox.point.x, viaAABox.point.y, viaAABox.point.z, 1e-4f);
}

TEST(CapsuleRoutines, SwappedOperandsAndBounds) {
  const ZShapeCapsule capsule = {V(0, 0, 0), TurnZ(0.4f), 0.5f, 2.0f};
  const ZShapeAABox box = {V(0.2f, 0.5f, -1), V(2, 3, 1)};
  const ZShapeSphere sphere = {V(-0.3f, 1.4f, 0.2f), 0.4f};
  const ZShapePoint point = {V(0.2f, 0.8f, 0.1f)};
  struct Other {
    std::int32_t kind;
    const void* shape;
  };
  for (const Other& o : {Other{ZBODYTYPE_AABOX, &box}, Other{ZBODYTYPE_SPHERE, &sphere}, Other{ZBODYTYPE_POINT, &point}}) {
    SCOPED_TRACE(o.kind);
    ZContact forward, back;
    ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &capsule, o.kind, o.shape, nullptr, nullptr, nullptr, kAll, &forward, 1), 1);
    ASSERT_EQ(zcCollide(o.kind, o.shape, ZBODYTYPE_CAPSULE, &capsule, nullptr, nullptr, nullptr, kAll, &back, 1), 1);
    EXPECT_VEC3(back.normal, -forward.normal.x, -forward.normal.y, -forward.normal.z, 1e-6f);
    EXPECT_NEAR(back.depth, forward.depth, 1e-6f);
  }
  ZVector bounds[2];
  zCapsuleBounds(&capsule, bounds);
  ZShapeLine axis;
  zAxisLine(&axis, &capsule);
  EXPECT_NEAR(bounds[0].x, std::fmin(axis.start.x, axis.end.x) - 0.5f, 1e-6f);
  EXPECT_NEAR(bounds[1].y, std::fmax(axis.start.y, axis.end.y) + 0.5f, 1e-6f);
  const ZVector m = V(0, 0, -1, 0);
  zCapsuleSweptBounds(&capsule, bounds, &m, nullptr, nullptr);
  // The swept box ignores the turn: it reaches height + radius = 2.5 from the base in every
  // direction, then the motion stretches only the low z side to -3.5.
  EXPECT_VEC3(bounds[0], -2.5f, -2.5f, -3.5f, 1e-6f);
  EXPECT_VEC3(bounds[1], 2.5f, 2.5f, 2.5f, 1e-6f);
}

}  // namespace
