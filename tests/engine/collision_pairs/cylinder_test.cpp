// Upright and oriented cylinders and cones: separating axes, planes, boxes
// and triangles, and the cone read as its cylinder where the matrix says so.
#include "pairs_support.h"

namespace {

// Checks upright and oriented cylinders and cones against each other, planes, a triangle and
// boxes, then their bounds. The shapes' base is the centre of the bottom disc, so an unturned one
// fills y from base.y to base.y + height. Most cases sink a shape by a known amount and expect
// that amount as depth, with a normal leading from the second operand to the first. Upright and
// oriented versions of a case are expected to agree, the oriented ones within a small tolerance.
const ZQuaternion kIdentity = {0, 0, 0, 1};
const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};

TEST(CylinderRoutines, UprightCylindersBySeparatingAxes) {
  const ZShapeAACylinder a = {V(0, 0, 0), 1.0f, 2.0f};
  const ZShapeAACylinder touching = {V(2, 0, 0), 1.0f, 2.0f};
  // The next case up from exact touch: 2.000001 is still distinct from 2 in a float, so the
  // comparison may have no slack of its own.
  const ZShapeAACylinder apart = {V(2.000001f, 0, 0), 1.0f, 2.0f};
  // Along y the two overlap by 2 - 1.5 = 0.5, across it by 1 + 0.5 = 1.5. The smaller overlap
  // decides, so the normal is vertical, and it points down because the second cylinder sits
  // higher.
  const ZShapeAACylinder coaxial = {V(0, 1.5f, 0), 0.5f, 2.0f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_AACYLINDER, &touching, nullptr, nullptr, nullptr, kAll,
                      &out, 1),
            1);
  EXPECT_VEC3(out.normal, -1, 0, 0, 0);
  EXPECT_EQ(out.depth, 0.0f);
  EXPECT_VEC3(out.point, 1, 0, 0, 0);
  EXPECT_EQ(
      zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_AACYLINDER, &apart, nullptr, nullptr, nullptr, kAll, &out, 1), 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_AACYLINDER, &coaxial, nullptr, nullptr, nullptr, kAll, &out,
                      1),
            1);
  EXPECT_VEC3(out.normal, 0, -1, 0, 0);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  // A cone there answers as the cylinder of its size.
  ZContact asCone;
  // The same cylinder struct is passed under the cone's kind, which works only while both shapes
  // share one layout.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_AACONE, &coaxial, nullptr, nullptr, nullptr, kAll, &asCone,
                      1),
            1);
  EXPECT_VEC3(asCone.normal, out.normal.x, out.normal.y, out.normal.z, 0);
  EXPECT_EQ(asCone.depth, out.depth);

  // The oriented forms agree with the upright ones when unturned.
  const ZShapeCylinder turnedA = {V(0, 0, 0), kIdentity, 1.0f, 2.0f};
  const ZShapeCylinder turnedB = {V(0, 1.5f, 0), kIdentity, 0.5f, 2.0f};
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_CYLINDER, &turnedA, ZBODYTYPE_CYLINDER, &turnedB, nullptr, nullptr, nullptr, kAll, &out, 1),
      1);
  EXPECT_VEC3(out.normal, 0, -1, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_CYLINDER, &turnedB, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, -1, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  // With the operands exchanged the higher cylinder comes first, so the normal turns to +y while
  // the depth stays.
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_CYLINDER, &turnedB, ZBODYTYPE_AACYLINDER, &a, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
}

TEST(CylinderRoutines, PlanesMeetTheLowestRim) {
  const ZShapeAACylinder sunk = {V(0, -0.5f, 0), 1.0f, 2.0f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &sunk, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  // The plane's normal runs along the axis, so the radius plays no part and the point is the
  // centre of the bottom disc.
  EXPECT_VEC3(out.point, 0, -0.5f, 0, 0);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  const ZShapePlane wall = {{1.0f, 0.0f, 0.0f}, 0.0f};
  const ZShapeAACylinder near = {V(-0.8f, 0, 0), 1.0f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &near, ZBODYTYPE_PLANE, &wall, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  // Against a wall facing +x the deepest point is on the far side, at x = -0.8 - 1 = -1.8, and the
  // depth is its distance to the wall.
  EXPECT_VEC3(out.point, -1.8f, 0, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 1.8f, 1e-6f);
  // The bottom disc lies exactly in the plane. Here bare touch is no contact, unlike the two
  // touching cylinders above.
  const ZShapeAACylinder above = {V(0, 0, 0), 1.0f, 2.0f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &above, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, &out, 1),
            0);

  // Lying along x, 0.1 into the floor.
  ZShapeCylinder lying = {V(0, 0.4f, 0), TurnZ(-1.5707963f), 0.5f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_CYLINDER, &lying, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-5f);
  // Only the height of the point is checked, since the whole underside of a lying cylinder is
  // equally deep.
  EXPECT_NEAR(out.point.y, -0.1f, 1e-5f);

  // Cones: standing on the base, and against a plane whose solid side is above.
  const ZShapeCone cone = {V(0, -0.1f, 0), kIdentity, 1.0f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_CONE, &cone, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_NEAR(out.depth, 0.1f, 1e-6f);
  EXPECT_NEAR(out.point.y, -0.1f, 1e-6f);
  // A plane holds the points whose dot product with the normal equals the distance, so this one
  // lies at y = 1.5. The apex at y = 2 is the deepest point: -1.5 - (-2) = 0.5.
  const ZShapePlane ceiling = {{0.0f, -1.0f, 0.0f}, -1.5f};
  const ZShapeCone upright = {V(0, 0, 0), kIdentity, 1.0f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_CONE, &upright, ZBODYTYPE_PLANE, &ceiling, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.point, 0, 2, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  float lo, hi;
  const ZVector up = V(0, 1, 0, 0);
  zConeInterval(&lo, &hi, &upright, &up);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 2.0f);
}

TEST(CylinderRoutines, CylinderOnATriangle) {
  const ZShapeTriangle ground = {{V(-5, 0.1f, -5), V(0, 0.1f, 5), V(5, 0.1f, -5)}, V(0, 1, 0)};
  // The bottom disc at y = 0 is 0.1 below the triangle. Leaving upwards by 0.1 is far shorter than
  // leaving downwards by 1.9.
  const ZShapeAACylinder c = {V(0, 0, 0), 0.5f, 2.0f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &c, ZBODYTYPE_TRIANGLE, &ground, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-6f);
  const ZShapeAACylinder high = {V(0, 0.2f, 0), 0.5f, 2.0f};
  EXPECT_EQ(
      zcCollide(ZBODYTYPE_AACYLINDER, &high, ZBODYTYPE_TRIANGLE, &ground, nullptr, nullptr, nullptr, kAll, &out, 1), 0);
  // Turned cylinder lying on the triangle, through its own frame.
  ZShapeCylinder lying = {V(0, 0.5f, 0), TurnZ(-1.5707963f), 0.5f, 2.0f};
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_CYLINDER, &lying, ZBODYTYPE_TRIANGLE, &ground, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-5f);
}

TEST(CylinderRoutines, BoxesAndCones) {
  const ZShapeAABox cube = {V(-1, -1, -1), V(1, 1, 1)};
  const ZShapeCone cone = {V(0, 0.9f, 0), kIdentity, 0.5f, 1.0f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_CONE, &cone, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 0);
  EXPECT_NEAR(out.depth, 0.1f, 1e-6f);
  EXPECT_VEC3(out.point, 0, 0.9f, 0, 1e-6f);
  const ZShapeAACone aaCone = {V(0, 0.9f, 0), 0.5f, 1.0f};
  ZContact back;
  // The upright cone as second operand must give the same depth with the normal reversed.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &cube, ZBODYTYPE_AACONE, &aaCone, nullptr, nullptr, nullptr, kAll, &back, 1), 1);
  EXPECT_VEC3(back.normal, 0, -1, 0, 0);
  EXPECT_NEAR(back.depth, 0.1f, 1e-6f);
  const ZShapeCone clear = {V(0, 1.2f, 0), kIdentity, 0.5f, 1.0f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_CONE, &clear, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, &out, 1), 0);

  // An upright cylinder standing 0.1 into a box top: one contact, from the top face.
  const ZShapeAACylinder c = {V(0, 0.9f, 0), 0.5f, 1.0f};
  ZContact many[8];
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &c, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, many, 8), 1);
  EXPECT_VEC3(many[0].normal, 0, 1, 0, 1e-6f);
  EXPECT_NEAR(many[0].depth, 0.1f, 1e-6f);
  // A turn about y leaves the top face at y = 1, so the count, normal and depth must not change.
  const ZShapeBox turned = {V(0, 0, 0), TurnY(0.3f), V(1, 1, 1)};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &c, ZBODYTYPE_BOX, &turned, nullptr, nullptr, nullptr, kAll, many, 8), 1);
  EXPECT_VEC3(many[0].normal, 0, 1, 0, 1e-5f);
  EXPECT_NEAR(many[0].depth, 0.1f, 1e-5f);
}

TEST(CylinderRoutines, Bounds) {
  const ZShapeAACylinder c = {V(1, 2, 3), 0.5f, 2.0f};
  ZVector box[2];
  zAACylinderBounds(&c, box);
  EXPECT_VEC3(box[0], 0.5f, 2, 2.5f, 0);
  EXPECT_VEC3(box[1], 1.5f, 4, 3.5f, 0);
  const ZShapeCone cone = {V(0, 0, 0), kIdentity, 1.0f, 2.0f};
  zConeBounds(&cone, box);
  EXPECT_VEC3(box[0], -1, 0, -1, 1e-6f);
  EXPECT_VEC3(box[1], 1, 2, 1, 1e-6f);
  const ZVector m = V(0, -1, 0, 0);
  // The swept box reaches radius + height = 3 from the base on every side, whatever the turn. The
  // motion then lowers only the bottom, to -4.
  zCylinderSweptBounds(&cone, box, &m, nullptr, nullptr);
  EXPECT_VEC3(box[0], -3, -4, -3, 1e-6f);
  EXPECT_VEC3(box[1], 3, 3, 3, 1e-6f);
}

}  // namespace
