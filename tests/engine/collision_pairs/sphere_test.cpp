// A sphere against the primitive shapes: static contacts with their point,
// normal (from B towards the sphere) and depth; the oriented shapes in their
// frame; sweeps against planes and boxes.
#include "pairs_support.h"

namespace {

// Puts a sphere first in zcCollide and checks contact count, point, normal, depth and time against
// values worked out by hand. A table drives the static cases against upright shapes through one
// loop, while separate tests take shells, tiny radii, cones, turned shapes and sweeps. Every call
// writes to a local contact array and the shared shapes are const, so no test leaves state for the
// next. The expected contact point depends on the pair: it may lie on either surface, between them
// or at the sphere's centre.
struct SphereCase {
  const char* what;
  ZShapeSphere sphere;
  // Has to name the real type behind shape, since zcCollide gets that pointer untyped.
  std::int32_t kind;
  const void* shape;
  int hits;
  // Like the normal and the depth, this is read only for rows that expect a hit.
  ZVector point;
  ZVector normal;
  float depth;
};

const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};
const ZShapeSphere kUnit = {V(0, 0, 0), 1.0f};
// Overlaps the unit sphere at the origin by 1 + 1 - 1.5 = 0.5.
const ZShapeSphere kAside = {V(1.5f, 0, 0), 1.0f};
// The distance equals the sum of the radii, and the table counts that as a miss, whereas a sphere
// just resting on a plane is a hit.
const ZShapeSphere kTwoAway = {V(2, 0, 0), 1.0f};
const ZShapeAABox kCube = {V(-1, -1, -1), V(1, 1, 1)};
// Stands on its position: the base is at y = 0 and the top at y = 2.
const ZShapeAACylinder kDrum = {V(0, 0, 0), 1.0f, 2.0f};
// The axis runs from y = 0 to y = 2, with round caps reaching 0.5 further at both ends.
const ZShapeAACapsule kPill = {V(0, 0, 0), 0.5f, 2.0f};

TEST(SphereRoutines, StaticTable) {
  // Depth for a centre that is 0.3 away from an edge in two directions: the distance is the root
  // of 0.09 + 0.09, about 0.424, so a radius of 0.5 sinks in by about 0.076. The box edge and both
  // cylinder rims use this same offset.
  const float rim = 0.5f - std::sqrt(0.18f);
  const float diag = std::sqrt(0.5f);
  // With the centre inside a box, depth is the way to the nearest face plus the radius, 0.4 + 0.5
  // = 0.9, and the point is the centre itself. Over a face, edge or rim the point lies on the box
  // or cylinder. For a capsule it is midway between the two surfaces: sphere side at 0.3 and
  // capsule side at 0.5 give x = 0.4.
  const SphereCase cases[] = {
      {"resting on a plane", {V(0, 1, 0), 1.0f}, ZBODYTYPE_PLANE, &kFloor, 1, V(0, 0, 0), V(0, 1, 0), 0.0f},
      {"sunk in a plane", {V(0, 0.5f, 0), 1.0f}, ZBODYTYPE_PLANE, &kFloor, 1, V(0, -0.5f, 0), V(0, 1, 0), 0.5f},
      {"above a plane", {V(0, 1.5f, 0), 1.0f}, ZBODYTYPE_PLANE, &kFloor, 0, {}, {}, 0},
      {"one centre", {V(0, 0, 0), 1.0f}, ZBODYTYPE_SPHERE, &kUnit, 1, V(0, 0, 0), V(0, 0, 1), 2.0f},
      {"overlapping spheres", {V(0, 0, 0), 1.0f}, ZBODYTYPE_SPHERE, &kAside, 1, V(1, 0, 0), V(-1, 0, 0), 0.5f},
      {"touching spheres", {V(0, 0, 0), 1.0f}, ZBODYTYPE_SPHERE, &kTwoAway, 0, {}, {}, 0},
      {"centre inside a box", {V(0.6f, 0, 0), 0.5f}, ZBODYTYPE_AABOX, &kCube, 1, V(0.6f, 0, 0), V(1, 0, 0), 0.9f},
      {"centre inside a box, nearest y", {V(0.1f, -0.8f, 0), 0.5f}, ZBODYTYPE_AABOX, &kCube, 1, V(0.1f, -0.8f, 0),
       V(0, -1, 0), 0.7f},
      {"over a box face", {V(1.4f, 0, 0), 0.5f}, ZBODYTYPE_AABOX, &kCube, 1, V(1, 0, 0), V(1, 0, 0), 0.1f},
      {"over a box edge", {V(1.3f, 1.3f, 0), 0.5f}, ZBODYTYPE_AABOX, &kCube, 1, V(1, 1, 0), V(diag, diag, 0), rim},
      {"beyond a box edge", {V(1.4f, 1.4f, 0), 0.5f}, ZBODYTYPE_AABOX, &kCube, 0, {}, {}, 0},
      {"beside a cylinder", {V(1.3f, 1, 0), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 1, V(1, 1, 0), V(1, 0, 0), 0.2f},
      {"over a cylinder's rim", {V(1.3f, 2.3f, 0), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 1, V(1, 2, 0),
       V(diag, diag, 0), rim},
      {"under a cylinder's rim", {V(0, -0.3f, 1.3f), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 1, V(0, 0, 1),
       V(0, -diag, diag), rim},
      {"inside a cylinder near the bottom", {V(0, 0.2f, 0), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 1, V(0, 0, 0),
       V(0, -1, 0), 0.7f},
      {"on a cylinder's top", {V(0.3f, 2.4f, 0), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 1, V(0.3f, 2, 0), V(0, 1, 0),
       0.1f},
      {"clear of a cylinder", {V(0, 2.6f, 0), 0.5f}, ZBODYTYPE_AACYLINDER, &kDrum, 0, {}, {}, 0},
      {"beside a capsule", {V(0.8f, 1, 0), 0.5f}, ZBODYTYPE_AACAPSULE, &kPill, 1, V(0.4f, 1, 0), V(1, 0, 0), 0.2f},
      {"under a capsule", {V(0, -0.7f, 0), 0.5f}, ZBODYTYPE_AACAPSULE, &kPill, 1, V(0, -0.35f, 0), V(0, -1, 0),
       0.3f},
      {"over a capsule", {V(0, 3.2f, 0), 0.5f}, ZBODYTYPE_AACAPSULE, &kPill, 0, {}, {}, 0},
  };
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZContact out[2];
    // Marked with a value no result uses, so that a miss which fails to clear the flag shows up.
    out[0].startOverlap = 7;
    const int n = zcCollide(ZBODYTYPE_SPHERE, &c.sphere, c.kind, c.shape, nullptr, nullptr, nullptr, kAll, out, 2);
    ASSERT_EQ(n, c.hits);
    EXPECT_EQ(out[0].startOverlap, 0);
    // A miss fills in no contact to compare, so the row ends here.
    if (!n) continue;
    EXPECT_VEC3(out[0].point, c.point.x, c.point.y, c.point.z, 1e-5f);
    EXPECT_VEC3(out[0].normal, c.normal.x, c.normal.y, c.normal.z, 1e-5f);
    EXPECT_NEAR(out[0].depth, c.depth, 1e-5f);
    EXPECT_EQ(out[0].time, 0.0f);
    // The second point is the sphere's centre, copied without arithmetic, hence the zero
    // tolerance.
    EXPECT_VEC3(out[0].secondPoint, c.sphere.centre.x, c.sphere.centre.y, c.sphere.centre.z, 0);
  }
}

TEST(SphereRoutines, AHollowSphereInsideIsNotTouched) {
  const ZShapeSphere big = {V(0, 0, 0), 2.0f};
  // Spans x from 0 to 1, wholly within the big sphere. As a shell it gives no contact, as a solid
  // it does.
  const ZShapeSphere small = {V(0.5f, 0, 0), 0.5f};
  ZContact out;
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &big, ZBODYTYPE_SPHERE_SHELL, &small, nullptr, nullptr, nullptr, kAll, &out, 1),
            0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &big, ZBODYTYPE_SPHERE, &small, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  // Radii less the distance between centres: 2 + 0.5 - 0.5.
  EXPECT_NEAR(out.depth, 2.0f, 1e-6f);
  EXPECT_VEC3(out.normal, -1, 0, 0, 1e-6f);
}

TEST(SphereRoutines, TinySpheresArePoints) {
  const ZShapeSphere speck = {V(0.5f, 0, 0), 1e-06f};
  // At the same place as the other speck; two such points hit only when they coincide, as the pair
  // 0.1 apart below shows.
  const ZShapeSphere otherSpeck = {V(0.5f, 0, 0), 1e-07f};
  ZContact out;
  // A against a point: the point lies inside A, the normal from the point towards A's centre.
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &kUnit, ZBODYTYPE_SPHERE, &speck, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, -1, 0, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &speck, ZBODYTYPE_SPHERE, &otherSpeck, nullptr, nullptr, nullptr, kAll, &out,
                      1),
            1);
  const ZShapeSphere apart = {V(0.6f, 0, 0), 1e-06f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &speck, ZBODYTYPE_SPHERE, &apart, nullptr, nullptr, nullptr, kAll, &out, 1), 0);
}

// The cone meets a sphere through its outline: the slanted side counts, the
// corner of its bounding cylinder does not.
TEST(SphereRoutines, ConesMeetSpheresOnTheirSlantedSide) {
  // The base of radius 1 is at y = 0 and the tip at y = 2. The last call passes the same object as
  // a cylinder, where the numbers mean its radius and height.
  const ZShapeAACone cone = {V(0, 0, 0), 1.0f, 2.0f};
  // The side runs from (1, 0) to (0, 2), so the unit vector square to it is (2, 1) divided by the
  // root of 5.
  const ZVector outward = V(2.0f / std::sqrt(5.0f), 1.0f / std::sqrt(5.0f), 0);
  // Starts from the middle of the slanted side, (0.5, 1), and moves out by 0.4, which leaves 0.1
  // of the radius 0.5 inside.
  const ZShapeSphere onSide = {V(0.5f + 0.4f * outward.x, 1.0f + 0.4f * outward.y, 0), 0.5f};
  // At height 1.8 the cone is only 0.1 wide, so this sphere is about 0.72 from the slanted side,
  // far more than its radius.
  const ZShapeSphere inCorner = {V(0.9f, 1.8f, 0), 0.1f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &onSide, ZBODYTYPE_AACONE, &cone, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  // Compares directions through the dot product; above 0.99 the normal is within about 8 degrees
  // of the expected one.
  EXPECT_GT(out.normal.x * outward.x + out.normal.y * outward.y + out.normal.z * outward.z, 0.99f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-4f);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &inCorner, ZBODYTYPE_AACONE, &cone, nullptr, nullptr, nullptr, kAll, &out, 1),
            0);
  // The same sphere is inside the cylinder of that size.
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &inCorner, ZBODYTYPE_AACYLINDER, &cone, nullptr, nullptr, nullptr, kAll, &out,
                      1),
            1);
}

TEST(SphereRoutines, OrientedShapesAreMetInTheirFrame) {
  const ZShapeBox box = {V(0, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  // The turned box has an edge at x = 1.414 and the sphere reaches in to 1.3, an overlap of about
  // 0.114. An unturned box would end at x = 1 and miss it.
  const ZShapeSphere nearCorner = {V(1.5f, 0, 0), 0.2f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &nearCorner, ZBODYTYPE_BOX, &box, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 1, 0, 0, 1e-4f);
  EXPECT_VEC3(out.point, std::sqrt(2.0f), 0, 0, 1e-4f);
  EXPECT_NEAR(out.depth, 0.2f - (1.5f - std::sqrt(2.0f)), 1e-4f);
  // Out along a turned face's normal by 1.697, which is 0.697 beyond the face and more than the
  // radius of 0.2.
  const ZShapeSphere clear = {V(1.2f, 0, 1.2f), 0.2f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &clear, ZBODYTYPE_BOX, &box, nullptr, nullptr, nullptr, kAll, &out, 1), 0);

  const ZShapeCapsule lying = {V(0, 0, 0), TurnZ(-1.5707963f), 0.5f, 4.0f};
  ZShapeLine axis;
  zAxisLine(&axis, &lying);
  // Takes the side on which the axis really lies, so the test does not rely on the sense of the
  // turn.
  const float along = axis.end.x > 0.0f ? 1.0f : -1.0f;
  // Its lowest point is at y = 0.4 and the lying shapes reach up to 0.5, so both give a depth of
  // 0.1.
  const ZShapeSphere above = {V(2.0f * along, 0.9f, 0), 0.5f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &above, ZBODYTYPE_CAPSULE, &lying, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-4f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-4f);
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &above, ZBODYTYPE_CYLINDER, &lying, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.normal, 0, 1, 0, 1e-4f);
  EXPECT_NEAR(out.depth, 0.1f, 1e-4f);
  // For the cylinder the point is on its surface at y = 0.5; the capsule rule of the table, midway
  // between the surfaces, would give 0.45.
  EXPECT_VEC3(out.point, 2.0f * along, 0.5f, 0, 1e-4f);
}

TEST(SphereRoutines, SphereFallsOntoAPlaneAndABox) {
  const ZShapeSphere s = {V(0, 3, 0), 1.0f};
  const ZVector down = V(0, -4, 0, 0);
  ZContact out[4];
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_PLANE, &kFloor, &down, nullptr, nullptr, kAll, out, 1), 1);
  // The surface, not the centre, has to arrive: the gap is 3 - 1 = 2 and the motion covers 4.
  EXPECT_NEAR(out[0].time, 0.5f, 1e-6f);
  EXPECT_VEC3(out[0].point, 0, 0, 0, 1e-6f);
  // The second point is the centre at the moment of contact, one radius above the plane.
  EXPECT_VEC3(out[0].secondPoint, 0, 1, 0, 1e-6f);
  EXPECT_EQ(out[0].startOverlap, 0);

  const ZShapeSphere small = {V(0, 3, 0), 0.5f};
  // There is room for four contacts, but only the face the sphere lands on is reported, not the
  // way out through the bottom.
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &small, ZBODYTYPE_AABOX, &kCube, &down, nullptr, nullptr, kAll, out, 4), 1);
  // The gap to the top face is 3 - 0.5 - 1 = 1.5, out of a motion of 4.
  EXPECT_NEAR(out[0].time, 0.375f, 1e-6f);
  EXPECT_VEC3(out[0].point, 0, 1, 0, 1e-6f);
  EXPECT_VEC3(out[0].normal, 0, 1, 0, 0);
  // A sphere already in the plane while moving: a start overlap and nothing else.
  const ZShapeSphere sunk = {V(0, 0.5f, 0), 1.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &sunk, ZBODYTYPE_PLANE, &kFloor, &down, nullptr, nullptr,
                      kAll | ZCOLLIDE_OVERLAPONLY, out, 1),
            1);
  EXPECT_EQ(out[0].startOverlap, 1);
}

TEST(SphereRoutines, BoundsCoverTheSweep) {
  const ZShapeSphere s = {V(1, 1, 1), 0.5f};
  const ZVector m = V(0, -2, 3, 0);
  ZVector box[2];
  zSphereSweptBounds(&s, box, &m, nullptr, nullptr);
  // The centre's path is widened by the radius on every side: y runs from 1 to -1, which gives
  // -1.5 to 1.5, and z from 1 to 4, which gives 0.5 to 4.5.
  EXPECT_VEC3(box[0], 0.5f, -1.5f, 0.5f, 0);
  EXPECT_VEC3(box[1], 1.5f, 1.5f, 4.5f, 0);
}

}  // namespace

namespace {

TEST(SphereRoutines, MovingSpheresAndPointsThroughSpheres) {
  const ZShapeSphere b = {V(0, 0, 0), 0.5f};
  const ZShapeSphere a = {V(-3, 0, 0), 0.5f};
  const ZVector motion = V(4, 0, 0, 0);
  ZContact out[2];
  ASSERT_GE(zcCollide(ZBODYTYPE_SPHERE, &a, ZBODYTYPE_SPHERE, &b, &motion, nullptr, nullptr, kAll, out, 1), 1);
  // The spheres meet when their centres are 0.5 + 0.5 = 1 apart, so A travels from -3 to -1, half
  // of its motion.
  EXPECT_NEAR(out[0].time, 0.5f, 1e-5f);
  EXPECT_VEC3(out[0].point, -0.5f, 0, 0, 1e-5f);  // on B's surface
  EXPECT_VEC3(out[0].normal, -1, 0, 0, 1e-5f);
  EXPECT_VEC3(out[0].secondPoint, -1, 0, 0, 1e-5f);
  EXPECT_EQ(out[0].startOverlap, 0);
  // A stops at x = -2, one unit before the spheres would touch.
  const ZVector shortMotion = V(1, 0, 0, 0);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &a, ZBODYTYPE_SPHERE, &b, &shortMotion, nullptr, nullptr, kAll, out, 1), 0);

  // A point through a sphere: in and out, the earlier first.
  const ZShapeSphere unit = {V(0, 0, 0), 1.0f};
  const ZShapePoint p = {V(-3, 0, 0)};
  const ZVector across = V(6, 0, 0, 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_SPHERE, &unit, &across, nullptr, nullptr, kAll, out, 2), 2);
  EXPECT_NEAR(out[0].time, 2.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(out[1].time, 4.0f / 6.0f, 1e-5f);
  EXPECT_VEC3(out[0].normal, -1, 0, 0, 1e-5f);
  // On the way out the normal still faces against the motion, so it is not the sphere's outward
  // direction at that side.
  EXPECT_VEC3(out[1].normal, -1, 0, 0, 1e-5f);
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_SPHERE, &unit, &across, nullptr, nullptr, kAll, out, 1), 1);
  EXPECT_NEAR(out[0].time, 2.0f / 6.0f, 1e-5f);
}

}  // namespace

namespace {

TEST(SphereRoutines, MovingSphereReachesACapsuleSide) {
  const ZShapeAACapsule capsule = {V(0, 0, 0), 0.5f, 2.0f};
  // At height 1 the sphere is level with the middle of the capsule's axis, so it meets the
  // straight side and not a cap.
  const ZShapeSphere s = {V(-3, 1, 0), 0.5f};
  const ZVector motion = V(4, 0, 0, 0);
  ZContact out[2];
  // Only the arrival is expected, although the array has room for a second contact.
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_AACAPSULE, &capsule, &motion, nullptr, nullptr, kAll, out, 2), 1);
  EXPECT_NEAR(out[0].time, 0.5f, 1e-5f);
  EXPECT_VEC3(out[0].normal, -1, 0, 0, 1e-5f);
  EXPECT_VEC3(out[0].point, -0.5f, 1, 0, 1e-5f);  // on the capsule's side
  EXPECT_EQ(out[0].startOverlap, 0);
  // Takes the centre to x = -2, while contact needs x = -1.
  const ZVector shortMotion = V(1, 0, 0, 0);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_AACAPSULE, &capsule, &shortMotion, nullptr, nullptr, kAll, out, 2),
            0);
}

}  // namespace

namespace {

// The back faces of a box hold the sphere in their half-spaces; with the
// overlap-only request that must not pass for an overlap at the start.
TEST(SphereRoutines, OverlapOnlyNearABoxIsNotFooledByItsBackFaces) {
  const ZShapeAABox cube = {V(-1, -1, -1), V(1, 1, 1)};
  const ZShapeSphere above = {V(0, 3, 0), 0.5f};
  const ZVector down = V(0, -4, 0, 0);
  ZContact out[4];
  // Filled beforehand so that the result cannot depend on whatever the array happened to hold.
  for (ZContact& c : out) {
    c.point = V(0, -0.5f, 0);  // a stale point that lies on the bottom face
    c.startOverlap = 0;
  }
  const int n = zcCollide(ZBODYTYPE_SPHERE, &above, ZBODYTYPE_AABOX, &cube, &down, nullptr, nullptr,
                          kAll | ZCOLLIDE_OVERLAPONLY, out, 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0].startOverlap, 0);
  // The overlap-only flag does not stop the sweep when the start is clear: the gap of 1.5 over a
  // motion of 4 still gives a time.
  EXPECT_NEAR(out[0].time, 0.375f, 1e-6f);
  // Really overlapping at the start: the bare answer.
  const ZShapeSphere inside = {V(0, 1.2f, 0), 0.5f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &inside, ZBODYTYPE_AABOX, &cube, &down, nullptr, nullptr,
                      kAll | ZCOLLIDE_OVERLAPONLY, out, 4),
            1);
  EXPECT_EQ(out[0].startOverlap, 1);
}

}  // namespace
