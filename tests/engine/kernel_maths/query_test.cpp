// Geometric queries in 3D and 2D.
#include "engine/collision/zcollision.h"
#include "maths_test_util.h"

namespace {

// The 3D tests start from this mask, so a sentinel that survives a call means the query left that
// field alone even though it was requested. Tests that pass fewer flags check that unrequested
// fields stay untouched.
constexpr int kAll = ZQUERY_FRACTION | ZQUERY_PARAMETERS | ZQUERY_NORMAL | ZQUERY_POINT | ZQUERY_REASON;

// A query record with every field set to a sentinel.
ZIntersectQuery Query(int flags = kAll) {
  // The value -7 lies outside the fraction range 0 to 1 and matches none of the reason codes
  // expected below, so an unwritten field cannot pass for a result. A row that expects code -7
  // therefore asserts that the query wrote no reason.
  ZIntersectQuery q;
  q.flags = flags;
  q.fraction = -7.0f;
  q.u = q.v = -7.0f;
  q.normal = V(-7, -7, -7, -7);
  q.point = V(-7, -7, -7, -7);
  q.code = -7;
  return q;
}

// Normalising the direction makes the length a distance in world units, so an expected fraction is
// the distance to the contact divided by the length. Passing a zero direction would ask for the
// normal of a zero vector, so the zero-length ray further down is filled in by hand.
ZRay Ray(ZVector start, ZVector dir, float length) {
  ZRay r;
  r.start = start;
  zVectorNormalise(&r.direction, &dir);
  r.direction.w = 0.0f;
  r.length = length;
  return r;
}

// The second argument is a displacement, not an end point: fraction 1 means start + displacement.
// The 2D segments later in the tests hold two end points instead.
ZRaySegment Seg(ZVector start, ZVector displacement) { return {start, displacement}; }

ZShapeSphere Sphere(ZVector c, float r) { return {c, r}; }

TEST(QueryRaySphere, Cases) {
  const ZShapeSphere s = Sphere(V(0, 0, 0), 2.0f);
  struct Case {
    const char* name;
    ZVector start, dir;
    float length;
    int hit;
    float fraction;
    ZVector normal, point;
    int code;
  };
  // The ray from x = -5 meets the radius 2 sphere at x = -2, which is 3 units of 10, hence 0.3.
  // With length 2 it stops before the surface and reports 256. A start inside the sphere is a miss
  // with 512, the same code as a sphere that lies behind or off to the side, while a start exactly
  // on the surface is a hit at 0.
  const Case cases[] = {
      {"ahead", V(-5, 0, 0), V(1, 0, 0), 10, 1, 0.3f, V(-1, 0, 0), V(-2, 0, 0), -7},
      {"start on surface", V(-2, 0, 0), V(1, 0, 0), 10, 1, 0.0f, V(-1, 0, 0), V(-2, 0, 0), -7},
      {"miss", V(-5, 3, 0), V(1, 0, 0), 10, 0, 0, {}, {}, 512},
      {"short", V(-5, 0, 0), V(1, 0, 0), 2, 0, 0, {}, {}, 256},
      {"starts inside", V(-1.5f, 0, 0), V(1, 0, 0), 10, 0, 0, {}, {}, 512},
      {"behind", V(5, 0, 0), V(1, 0, 0), 10, 0, 0, {}, {}, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The direction in each row is already a unit vector. The segment form below multiplies that
    // raw direction by the length, so a longer direction would describe a different segment from
    // this ray.
    const ZRay ray = Ray(c.start, c.dir, c.length);
    ZIntersectQuery q = Query();
    EXPECT_EQ(zRaySphere(&ray, &s, &q), c.hit);
    EXPECT_EQ(q.code, c.code);
    if (c.hit) {
      EXPECT_NEAR(q.fraction, c.fraction, 1e-6f);
      EXPECT_TRUE(Vec3Near(q.normal, c.normal));
      EXPECT_TRUE(Vec3Near(q.point, c.point));
    } else {
      // A miss must leave the fraction as it was, although it was requested.
      EXPECT_EQ(q.fraction, -7.0f);
    }
    // The segment form gives the same answer.
    const ZRaySegment seg = Seg(c.start, V(c.dir.x * c.length, c.dir.y * c.length, c.dir.z * c.length));
    ZIntersectQuery q2 = Query();
    EXPECT_EQ(zRaySphereVector(&seg, &s, &q2), c.hit);
    // Exact comparison works for misses too, because both records then still hold the sentinel.
    EXPECT_EQ(q2.fraction, q.fraction);
  }
}

// Requests the fraction alone, so the normal, the point and the reason must keep their sentinels
// on a hit, and the reason must also keep its own on a miss.
TEST(QueryRaySphere, WritesOnlyRequestedFields) {
  const ZShapeSphere s = Sphere(V(0, 0, 0), 2.0f);
  const ZRay ray = Ray(V(-5, 0, 0), V(1, 0, 0), 10);
  ZIntersectQuery q = Query(ZQUERY_FRACTION);
  ASSERT_EQ(zRaySphere(&ray, &s, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.3f);
  EXPECT_TRUE(Vec4Near(q.normal, V(-7, -7, -7, -7), 0));
  EXPECT_TRUE(Vec4Near(q.point, V(-7, -7, -7, -7), 0));
  EXPECT_EQ(q.code, -7);

  const ZRay miss = Ray(V(-5, 3, 0), V(1, 0, 0), 10);
  q = Query(ZQUERY_FRACTION);
  EXPECT_EQ(zRaySphere(&miss, &s, &q), 0);
  EXPECT_EQ(q.code, -7);
  // A null record is accepted when the caller needs just the yes or no answer.
  EXPECT_EQ(zRaySphere(&miss, &s, nullptr), 0);
}

// Contact happens when the centres are 2 apart, the sum of the radii. The moving centre goes from
// -5 to -2, 3 units of 10, giving 0.3. The normal points from the target towards the moving
// sphere.
TEST(QuerySweptSphere, AgainstSphere) {
  const ZShapeSphere moving = Sphere(V(-5, 0, 0), 1.0f), target = Sphere(V(0, 0, 0), 1.0f);
  const ZVector motion = V(10, 0, 0, 0);
  ZIntersectQuery q = Query();
  ASSERT_EQ(zSweptSphereSphere(&moving, &target, &motion, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.3f);
  EXPECT_TRUE(Vec3Near(q.point, V(-1, 0, 0)));  // on the target's surface
  EXPECT_TRUE(Vec3Near(q.normal, V(-1, 0, 0)));

  // Reversing the motion puts the contact behind the start, which gives the same 512 as for a ray.
  const ZVector away = V(-10, 0, 0, 0);
  q = Query();
  EXPECT_EQ(zSweptSphereSphere(&moving, &target, &away, &q), 0);
  EXPECT_EQ(q.code, 512);
}

// The box spans -1 to 1 on each axis. A hit takes its fraction and its normal from the axis whose
// slab is entered last, since the ray is inside the box just when it is inside the three slabs at
// once.
TEST(QueryBox, RayAgainstAxisAlignedBox) {
  const ZShapeAABox box = {V(-1, -1, -1), V(1, 1, 1)};
  struct Case {
    const char* name;
    ZVector start, d;
    int hit;
    float fraction;
    ZVector normal;
    int code;
  };
  // From x = -3 the near face is 2 units away, so a displacement of 4 hits at 0.5, one of 2 hits
  // at exactly 1.0, and one of 1.9 falls short with 256. Unlike the sphere query, a start inside
  // or a box behind the ray gives 2048 here, the same code as passing by.
  const Case cases[] = {
      {"face -x", V(-3, 0, 0), V(4, 0, 0), 1, 0.5f, V(-1, 0, 0, 1), -7},
      {"face +y", V(0.5f, 3, 0.2f), V(0, -4, 0), 1, 0.5f, V(0, 1, 0, 1), -7},
      {"ends on the face", V(-3, 0, 0), V(2, 0, 0), 1, 1.0f, V(-1, 0, 0, 1), -7},
      {"ends short", V(-3, 0, 0), V(1.9f, 0, 0), 0, 0, {}, 256},
      {"from inside", V(0, 0, 0), V(4, 0, 0), 0, 0, {}, 2048},
      {"passes by", V(-3, 5, 0), V(4, 0, 0), 0, 0, {}, 2048},
      {"moving away", V(-3, 0, 0), V(-4, 0, 0), 0, 0, {}, 2048},
      {"diagonal later entry", V(-3, -2, 0), V(4, 2, 0), 1, 0.5f, V(-1, 0, 0, 1), -7},
      // Entering through an edge: equal entries on x and y, the first axis stays.
      {"tie keeps x", V(-3, -3, 0), V(4, 4, 0), 1, 0.5f, V(-1, 0, 0, 1), -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZRaySegment ray = Seg(c.start, c.d);
    ZIntersectQuery q = Query();
    EXPECT_EQ(zRayBox(&ray, &box, &q), c.hit);
    EXPECT_EQ(q.code, c.code);
    if (c.hit) {
      EXPECT_FLOAT_EQ(q.fraction, c.fraction);
      // Zero tolerance on four components: an axis-aligned face normal is written exactly, with 1
      // in w.
      EXPECT_TRUE(Vec4Near(q.normal, c.normal, 0));
      ZVector p = c.start;
      // Rebuilds the contact as start + fraction * displacement, so the reported point has to
      // agree with the reported fraction.
      zVectorCombineInPlace(&p, 1, &c.d, c.fraction);
      EXPECT_TRUE(Vec3Near(q.point, p));
    }
  }
}

// The quarter turn about Z swaps the first two half extents, so in world space the box covers x
// from 8 to 12, y from -1 to 1 and z from -3 to 3. The expected normals and points are in world
// space, which checks that results are turned back from the box's own frame.
TEST(QueryBox, RayAgainstOrientedBox) {
  ZShapeBox box;
  box.centre = V(10, 0, 0);
  zQuaternionRotationZ(&box.orientation, kPi / 2);  // local X is world -Y, local Y world +X
  box.halfExtents = V(1, 2, 3, 0);
  // From x = 5 to the face at x = 8 is 3 units of 10, giving 0.3. Without the swapped extents the
  // face would lie at x = 9 and the fraction would be 0.4.
  const ZRaySegment ray = Seg(V(5, 0, 0), V(10, 0, 0));
  ZIntersectQuery q = Query();
  ASSERT_EQ(zRayOrientedBox(&ray, &box, &q), 1);
  EXPECT_NEAR(q.fraction, 0.3f, 1e-6f);
  EXPECT_TRUE(Vec4Near(q.normal, V(-1, 0, 0, 1)));
  EXPECT_TRUE(Vec3Near(q.point, V(8, 0, 0)));

  // Along y the face is at -1, 4 units from the start of 10, giving 0.4.
  const ZRaySegment side = Seg(V(10, -5, 0), V(0, 10, 0));
  q = Query();
  ASSERT_EQ(zRayOrientedBox(&side, &box, &q), 1);
  EXPECT_NEAR(q.fraction, 0.4f, 1e-6f);
  EXPECT_TRUE(Vec3Near(q.normal, V(0, -1, 0)));

  // At z = 3.5 the ray runs above the half extent of 3, which the rotation about Z leaves
  // unchanged.
  const ZRaySegment miss = Seg(V(5, 0, 3.5f), V(10, 0, 0));
  q = Query();
  EXPECT_EQ(zRayOrientedBox(&miss, &box, &q), 0);
  EXPECT_EQ(q.code, 2048);
}

// The result depends on where the sphere's centre lies when it meets the box grown by the radius:
// facing a side, it is a plain face hit; beside one edge or one corner, the rounded shape there
// decides and the contact comes later.
TEST(QueryBox, SweptSphereFaceEdgeCorner) {
  const ZShapeAABox box = {V(-1, -1, -1), V(1, 1, 1)};
  const ZVector motion = V(4, 0, 0, 0);
  ZIntersectQuery q = Query();

  // The grown face is at x = -1.5, so the centre travels 1.5 of 4, giving 0.375. For a face the
  // reported point is the sphere's centre at contact, half a unit off the box, while the edge case
  // below reports a point on the box itself.
  ZShapeSphere face = Sphere(V(-3, 0, 0), 0.5f);
  ASSERT_EQ(zSweptSphereBox(&face, &box, &motion, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.375f);
  EXPECT_TRUE(Vec4Near(q.normal, V(-1, 0, 0, 1), 0));
  EXPECT_TRUE(Vec3Near(q.point, V(-1.5f, 0, 0)));

  // One coordinate outside at contact: the edge x = -1, y = 1 along z.
  ZShapeSphere edge = Sphere(V(-3, 1.2f, 0), 0.5f);
  q = Query();
  ASSERT_EQ(zSweptSphereBox(&edge, &box, &motion, &q), 1);
  // The centre passes 0.2 above the edge, so at contact it is sqrt(0.5^2 - 0.2^2), about 0.458,
  // short of x = -1. That gives (2 - 0.458) / 4 = 0.3854, and the edge result is then pulled back
  // by a further 0.002.
  const float h = std::sqrt(0.25f - 0.04f);
  EXPECT_NEAR(q.fraction, 0.5f - (h / 4.0f + 0.002f), 1e-5f);
  EXPECT_TRUE(Vec3Near(q.point, V(-1, 1, 0)));
  // The normal is the offset from the contact to the centre divided by the radius 0.5, so its y is
  // 0.2 / 0.5 = 0.4. Because of the 0.002 pull-back the centre is slightly further away than the
  // radius, and the vector comes out a little longer than 1.
  EXPECT_TRUE(Vec3Near(q.normal, V((-3 + 4 * q.fraction + 1) / 0.5f, 0.4f, 0), 1e-5f));

  // Two outside: the corner (-1, 1, 1) as a sphere of the moving radius.
  ZShapeSphere corner = Sphere(V(-3, 1.2f, 1.2f), 0.5f);
  q = Query();
  ASSERT_EQ(zSweptSphereBox(&corner, &box, &motion, &q), 1);
  // The centre misses the corner by 0.2 on both y and z, leaving 0.25 - 0.08 = 0.17 under the root
  // and a fraction near 0.3969. No 0.002 is taken off here, unlike for an edge.
  EXPECT_NEAR(q.fraction, (2.0f - std::sqrt(0.17f)) / 4.0f, 1e-5f);

  // At y = 3 the path stays outside the grown box, whose top is at 1.5.
  ZShapeSphere far = Sphere(V(-3, 3, 0), 0.5f);
  q = Query();
  EXPECT_EQ(zSweptSphereBox(&far, &box, &motion, &q), 0);

  // Contact would need 7.5 units of travel and the motion has 4, so the box lies ahead but out of
  // reach.
  ZShapeSphere shortOf = Sphere(V(-9, 0, 0), 0.5f);
  q = Query();
  EXPECT_EQ(zSweptSphereBox(&shortOf, &box, &motion, &q), 0);
  EXPECT_EQ(q.code, 256);

  // Already overlapping and moving out: no entry ahead.
  ZShapeSphere leaving = Sphere(V(-1.2f, 0, 0), 0.5f);
  const ZVector back = V(-4, 0, 0, 0);
  q = Query();
  EXPECT_EQ(zSweptSphereBox(&leaving, &box, &back, &q), 0);
  EXPECT_EQ(q.code, 2048);
}

// Repeats the face and edge cases with a turned box centred on the origin. The sphere and its
// motion are given in world space, and so are the expected normal and point, even though the edge
// is found in the box's frame.
TEST(QueryBox, SweptSphereOrientedBoxMapsBackToWorld) {
  ZShapeBox box;
  box.centre = V(0, 0, 0);
  zQuaternionRotationZ(&box.orientation, kPi / 2);
  box.halfExtents = V(1, 2, 3, 0);  // world half extents (2, 1, 3)
  const ZVector motion = V(4, 0, 0, 0);

  // The face at x = -2 grown by 0.5 is met at -2.5, which is 2.5 units of 4, or 0.625. The point
  // is again the sphere's centre.
  ZShapeSphere face = Sphere(V(-5, 0, 0), 0.5f);
  ZIntersectQuery q = Query();
  ASSERT_EQ(zSweptSphereOrientedBox(&face, &box, &motion, &q), 1);
  EXPECT_NEAR(q.fraction, 0.625f, 1e-6f);
  EXPECT_TRUE(Vec4Near(q.normal, V(-1, 0, 0, 1), 1e-6f));
  EXPECT_TRUE(Vec3Near(q.point, V(-2.5f, 0, 0)));

  ZShapeSphere edge = Sphere(V(-5, 1.2f, 0), 0.5f);
  q = Query();
  ASSERT_EQ(zSweptSphereOrientedBox(&edge, &box, &motion, &q), 1);
  const float h = std::sqrt(0.25f - 0.04f);
  // The edge is at x = -2, 3 units from the start, so 0.75 replaces the 0.5 of the axis-aligned
  // case and the rest of the formula is unchanged. The turn into the box's frame and back adds
  // rounding, hence the looser tolerances.
  EXPECT_NEAR(q.fraction, 0.75f - (h / 4.0f + 0.002f), 1e-5f);
  EXPECT_TRUE(Vec3Near(q.point, V(-2, 1, 0), 1e-5f));
  EXPECT_TRUE(Vec3Near(q.normal, V((-5 + 4 * q.fraction + 2) / 0.5f, 0.4f, 0), 1e-4f));
}

// The triangle lies in z = 0 and is hit from both sides. The normal is flipped towards the start
// of the ray for a back face hit.
TEST(QueryTriangle, Ray) {
  const ZVector tri[3] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  struct Case {
    const char* name;
    ZVector start, d;
    int hit;
    int code;
    ZVector normal;
  };
  // The hits start 1 unit from the plane and move 2, so they share the fraction 0.5. Starting at z
  // = 3 would need 1.5 times the displacement and gives 256; a plane behind the start gives 512; a
  // parallel ray and a crossing outside the edges both give 2048. On a front hit the normal's w
  // becomes 0, while on a back hit w keeps its sentinel.
  const Case cases[] = {
      {"front", V(0.25f, 0.25f, 1), V(0, 0, -2), 1, -7, V(0, 0, 1, 0)},
      {"back face faces the start", V(0.25f, 0.25f, -1), V(0, 0, 2), 1, -7, V(0, 0, -1, -7)},
      {"parallel", V(0.25f, 0.25f, 0), V(1, 0, 0), 0, 2048, {}},
      {"outside", V(2, 2, 1), V(0, 0, -2), 0, 2048, {}},
      {"behind", V(0.25f, 0.25f, -1), V(0, 0, -2), 0, 512, {}},
      {"short", V(0.25f, 0.25f, 3), V(0, 0, -2), 0, 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZRaySegment ray = Seg(c.start, c.d);
    ZIntersectQuery q = Query();
    EXPECT_EQ(zRayTriangle(&ray, tri, &q), c.hit);
    EXPECT_EQ(q.code, c.code);
    if (c.hit) {
      EXPECT_FLOAT_EQ(q.fraction, 0.5f);
      EXPECT_FLOAT_EQ(q.u, 0.25f);
      EXPECT_FLOAT_EQ(q.v, 0.25f);
      EXPECT_TRUE(Vec4Near(q.point, V(0.25f, 0.25f, 0, 1)));
      EXPECT_TRUE(Vec4Near(q.normal, c.normal, 0));
    }
  }
}

// Sweeps a unit sphere against a segment on the x axis, then checks the line helpers that work on
// the same kind of segment.
TEST(QuerySegment, SweptSphere) {
  const ZShapeLine seg = {V(-5, 0, 0), V(5, 0, 0)};
  struct Case {
    const char* name;
    ZVector centre, motion;
    int hit;
    float fraction;
    int code;
  };
  // Straight down from y = 3 the sphere touches after 2 units of 4, and 0.002 is taken off, giving
  // 0.498. Starting at y = 1.001 the same subtraction would go below zero, so the result is held
  // at 0. At x = 5.6 the centre is 0.6 past the end, so contact comes at height 0.8 and fraction
  // 0.55 - 0.002; at 6.5 it is further than the radius and misses.
  const Case cases[] = {
      {"straight at it", V(0, 3, 0), V(0, -4, 0), 1, 0.498f, -7},
      {"touching at the start", V(0, 1.001f, 0), V(0, -1, 0), 1, 0.0f, -7},
      {"end of the segment", V(5.6f, 3, 0), V(0, -4, 0), 1, 0.75f - (0.8f / 4 + 0.002f), -7},
      {"beside the end", V(6.5f, 3, 0), V(0, -4, 0), 0, 0, 2048},
      {"passes above", V(-9, 3, 0), V(18, 0, 0), 0, 0, 256},
      {"too short", V(0, 9, 0), V(0, -4, 0), 0, 0, 256},
      {"already through", V(0, -3, 0), V(0, -4, 0), 0, 0, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZShapeSphere s = Sphere(c.centre, 1.0f);
    ZIntersectQuery q = Query();
    EXPECT_EQ(zSweptSphereSegment(&s, &seg, &c.motion, &q), c.hit);
    EXPECT_EQ(q.code, c.code);
    if (c.hit) {
      EXPECT_NEAR(q.fraction, c.fraction, 1e-5f);
      // The normal points from the contact to the sphere's centre at contact.
      ZVector at = c.centre;
      zVectorCombineInPlace(&at, 1, &c.motion, q.fraction);
      // No division by the radius is needed because the radius is 1.
      const ZVector n = V((at.x - q.point.x), (at.y - q.point.y), (at.z - q.point.z));
      EXPECT_TRUE(Vec3Near(q.normal, n));
      EXPECT_NEAR(q.point.y, 0.0f, 1e-6f);
      // Expected is the contact's position along the segment as a share of its length: x = 0 on a
      // segment from -5 to 5 gives 0.5.
      EXPECT_NEAR(q.u, (q.point.x + 5) / 10, 1e-5f);
      EXPECT_EQ(q.v, 0.0f);
    }
  }

  // The value 5 acts as a sentinel: parallel lines return 0 and must leave the first output
  // unwritten.
  float s = 5, t = 5;
  const ZShapeLine parallel = {V(0, 1, 0), V(3, 1, 0)};
  EXPECT_EQ(zLineLineParameters(&seg, &parallel, &s, &t), 0);
  EXPECT_EQ(s, 5.0f);
  // This line passes the segment at z = 1 without touching it, so the parameters describe the
  // closest approach. The nearest point is at x = 1, (1 + 5) / 10 = 0.6 along the segment and half
  // way along the other line.
  const ZShapeLine cross = {V(1, -1, 1), V(1, 1, 1)};
  EXPECT_EQ(zLineLineParameters(&seg, &cross, &s, &t), 1);
  EXPECT_FLOAT_EQ(s, 0.6f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  // The dot product 6 divided by the first vector's squared length 4 gives 1.5. The result is in
  // units of the first vector and is not limited to 1.
  const ZVector u = V(2, 0, 0), v = V(3, 4, 0);
  EXPECT_FLOAT_EQ(zProjectParameter(&u, &v), 1.5f);
}

// The face is tried against the plane first and the edges matter when the face is missed. A right
// triangle with legs of 20 units keeps the expected parameters easy to work out.
TEST(QueryTriangle, SweptSphere) {
  const ZVector tri[3] = {V(-10, -10, 0), V(10, -10, 0), V(-10, 10, 0)};
  const ZVector down = V(0, 0, -8, 0);

  // Face: the sphere's lowest point reaches the plane half way, less the skin.
  ZShapeSphere s = Sphere(V(-3, -3, 5), 1.0f);
  ZIntersectQuery q = Query();
  ASSERT_EQ(zSweptSphereTriangle(&s, tri, &down, &q), 1);
  EXPECT_NEAR(q.fraction, 0.498f, 1e-6f);
  // The contact at (-3, -3) is 7 units from the corner along each leg of 20, giving 0.35 twice.
  EXPECT_NEAR(q.u, 0.35f, 1e-6f);
  EXPECT_NEAR(q.v, 0.35f, 1e-6f);
  EXPECT_TRUE(Vec3Near(q.point, V(-3, -3, 0)));
  EXPECT_TRUE(Vec3Near(q.normal, V(0, 0, 1)));
  EXPECT_EQ(q.code, -7);

  // Edge V0-V2 (x = -10): passed within the radius, the face missed.
  s = Sphere(V(-10.5f, 0, 5), 1.0f);
  q = Query();
  ASSERT_EQ(zSweptSphereTriangle(&s, tri, &down, &q), 1);
  // The centre passes 0.5 from the edge, so it is sqrt(1 - 0.25), about 0.866, above it at
  // contact. The drop is 5 - 0.866 of 8, less 0.002.
  EXPECT_NEAR(q.fraction, 0.625f - (std::sqrt(0.75f) / 8 + 0.002f), 1e-5f);
  // An edge hit writes 2 as the reason, while the face hit above leaves the sentinel, so a nonzero
  // reason does not by itself mean a miss.
  EXPECT_EQ(q.code, 2);
  EXPECT_NEAR(q.u, 0.0f, 1e-6f);
  EXPECT_NEAR(q.v, 0.5f, 1e-5f);
  EXPECT_TRUE(Vec3Near(q.point, V(-10, 0, 0), 1e-5f));

  // Edge V1-V2 (the hypotenuse) reports barycentric parameters on that edge.
  s = Sphere(V(0.5f, 0.5f, 5), 1.0f);
  q = Query();
  ASSERT_EQ(zSweptSphereTriangle(&s, tri, &down, &q), 1);
  EXPECT_EQ(q.code, 2);
  // Points on the hypotenuse have parameters that add up to 1. The nearest point to (0.5, 0.5) is
  // the origin, half way along, at a distance of about 0.707 and so within the radius.
  EXPECT_NEAR(q.u + q.v, 1.0f, 1e-5f);
  EXPECT_NEAR(q.v, 0.5f, 1e-3f);

  // Wholly above the plane during the motion: no reason is written.
  s = Sphere(V(0, 0, 5), 1.0f);
  const ZVector up = V(0, 0, 1, 0);
  q = Query();
  EXPECT_EQ(zSweptSphereTriangle(&s, tri, &up, &q), 0);
  EXPECT_EQ(q.code, -7);

  // Crossing the plane outside the triangle: the working fraction 1 stays.
  s = Sphere(V(30, 0, 5), 1.0f);
  // Just the reason is requested here, yet the fraction still changes from -7 to 1. A caller
  // cannot count on the old fraction surviving a miss of this query.
  q = Query(ZQUERY_REASON);
  EXPECT_EQ(zSweptSphereTriangle(&s, tri, &down, &q), 0);
  EXPECT_EQ(q.code, 2048);
  EXPECT_EQ(q.fraction, 1.0f);

  // Just short of reaching the plane (inside the band, so the face test runs).
  s = Sphere(V(-3, -3, 9.0005f), 1.0f);
  q = Query();
  EXPECT_EQ(zSweptSphereTriangle(&s, tri, &down, &q), 0);
  EXPECT_EQ(q.code, 256);

  // The triangle moving up into a resting sphere: the normal faces the triangle.
  s = Sphere(V(-3, -3, 5), 1.0f);
  const ZVector rise = V(0, 0, 8, 0);
  q = Query();
  // The relative motion equals the first case, so the fraction is the same 0.498, but the normal
  // has the opposite sign because the triangle is now the moving shape.
  ASSERT_EQ(zSweptTriangleSphere(tri, &s, &rise, &q), 1);
  EXPECT_NEAR(q.fraction, 0.498f, 1e-6f);
  EXPECT_TRUE(Vec3Near(q.normal, V(0, 0, -1)));
}

// A hit here does write a reason, which names the part that was struck: 1 for the side, 2 for the
// cap at the base and 3 for the far cap.
TEST(QueryCylinder, SideAndCaps) {
  ZCappedCylinder cyl;
  cyl.base = V(0, 0, 0);
  // The 7 in w marks the axis, so the expected top cap normal (0, 1, 0, 7) shows that the axis is
  // carried over with its fourth component.
  cyl.axis = V(0, 1, 0, 7);
  cyl.radius = 1.0f;
  cyl.height = 2.0f;
  struct Case {
    const char* name;
    ZVector start, dir;
    int hit;
    int code;
    float fraction;
    ZVector normal, point;
  };
  // The cylinder stands on y = 0 and ends at y = 2, so a ray along the axis from -3 or from 5
  // travels 3 of 10. The slanted ray covers 2 * sqrt(2), about 2.828, to reach the base at its
  // centre. A start inside gives 1024 and is not a hit.
  const Case cases[] = {
      {"along the axis from inside", V(0, 1, 0), V(0, 1, 0), 0, 1024, 0, {}, {}},
      {"along the axis from below", V(0, -3, 0), V(0, 1, 0), 1, 2, 0.3f, V(0, -1, 0, -7), V(0, 0, 0)},
      {"along the axis from above", V(0, 5, 0), V(0, -1, 0), 1, 3, 0.3f, V(0, 1, 0, 7), V(0, 2, 0)},
      {"parallel outside", V(3, -3, 0), V(0, 1, 0), 0, 2048, 0, {}, {}},
      {"below, pointing away", V(0, -3, 0), V(0, -1, 0), 0, 512, 0, {}, {}},
      {"from the side", V(-5, 1, 0), V(1, 0, 0), 1, 1, 0.4f, V(-1, 0, 0, -7), V(-1, 1, 0)},
      {"side, going away", V(5, 1, 0), V(1, 0, 0), 0, 512, 0, {}, {}},
      {"passes above", V(-5, 5, 0), V(1, 0, 0), 0, 2048, 0, {}, {}},
      {"passes beside", V(-5, 1, 3), V(1, 0, 0), 0, 2048, 0, {}, {}},
      {"slanted into the bottom", V(-2, -2, 0), V(1, 1, 0), 1, 2, 0.28284273f, V(0, -1, 0, -7), V(0, 0, 0)},
      {"short of the side", V(-5, 1, 0), V(1, 0, 0), 0, 256, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length is chosen by the row's name, so renaming that row would give it length 10 and
    // turn it into a hit: the side is 4 units away and 3 is too short.
    const ZRay ray = Ray(c.start, c.dir, std::string(c.name) == "short of the side" ? 3.0f : 10.0f);
    ZIntersectQuery q = Query();
    EXPECT_EQ(zRayCylinder(&ray, &cyl, &q), c.hit);
    EXPECT_EQ(q.code, c.code);
    if (c.hit) {
      EXPECT_NEAR(q.fraction, c.fraction, 1e-6f);
      EXPECT_TRUE(Vec4Near(q.normal, c.normal, 1e-6f));
      EXPECT_TRUE(Vec3Near(q.point, c.point, 1e-5f));
    }
  }
}

// The result is 1 when the whole motion stays on the normal's side, -1 when it stays on the other,
// and 0 when it touches or crosses. A point's signed distance is y - 1.
TEST(QueryPlane, SideTests) {
  const ZShapePlane plane = {{0, 1, 0}, -1};  // y = 1
  struct SphereCase {
    ZVector centre, motion;
    int side;
  };
  // With radius 0.5, a centre at y = 1.4 is 0.4 from the plane and counts as touching. Dropping
  // from 3 to 1.6 leaves 0.6, so the sphere stays on the positive side.
  for (const SphereCase& c : {SphereCase{V(0, 3, 0), V(0, 1, 0), 1}, SphereCase{V(0, 3, 0), V(0, -3, 0), 0},
                              SphereCase{V(0, -3, 0), V(1, 0, 0), -1}, SphereCase{V(0, 1.4f, 0), V(1, 0, 0), 0},
                              SphereCase{V(0, 3, 0), V(0, -1.4f, 0), 1}}) {
    const ZShapeSphere s = Sphere(c.centre, 0.5f);
    EXPECT_EQ(zSweptSpherePlaneSide(&s, &c.motion, &plane), c.side);
  }
  // At 0.0005 above the plane the segment counts as on it, so there is a small tolerance band
  // around the plane.
  const ZRaySegment within = Seg(V(0, 1.0005f, 0), V(1, 0, 0));
  EXPECT_EQ(zSegmentPlaneSide(&within, &plane), 0);
  const ZRaySegment above = Seg(V(0, 2, 0), V(1, 0, 0));
  EXPECT_EQ(zSegmentPlaneSide(&above, &plane), 1);
  const ZRaySegment through = Seg(V(0, 2, 0), V(0, -2, 0));
  EXPECT_EQ(zSegmentPlaneSide(&through, &plane), 0);
  const ZRay below = Ray(V(0, -2, 0), V(0, 1, 0), 2);
  EXPECT_EQ(zRayPlaneSide(&below, &plane), -1);
  // Length 2 ends at y = 0, still below the plane; length 4 ends at y = 2 and crosses it.
  const ZRay reaching = Ray(V(0, -2, 0), V(0, 1, 0), 4);
  EXPECT_EQ(zRayPlaneSide(&reaching, &plane), 0);
}

TEST(QuerySphere, Overlap) {
  const ZShapeSphere s = Sphere(V(0, 0, 0), 1.0f);
  struct Case {
    ZVector start, d;
    int overlap;
  };
  // Overlap differs from the hit queries above, since a start inside the sphere counts. Ending at
  // x = -2 leaves a gap of 1, ending at x = -1 just touches and counts, and a zero displacement is
  // tested as a point.
  for (const Case& c : {Case{V(-5, 0.5f, 0), V(10, 0, 0), 1}, Case{V(-5, 1.5f, 0), V(10, 0, 0), 0},
                        Case{V(-5, 0, 0), V(3, 0, 0), 0}, Case{V(-5, 0, 0), V(4, 0, 0), 1},
                        Case{V(0.5f, 0, 0), V(0, 0, 0), 1}, Case{V(2, 0, 0), V(3, 0, 0), 0}}) {
    const ZRaySegment seg = Seg(c.start, c.d);
    EXPECT_EQ(zRaySphereOverlap(&seg, &s), c.overlap);
  }
  ZRay zero;
  zero.start = V(0, 0.9f, 0);
  zero.direction = V(0, 0, 0, 0);
  zero.length = 0.0f;
  EXPECT_EQ(zSegmentSphereOverlap(&zero, &s), 1);
}

// Compares segment and line versions on the same points. For (-1, 1, 0) the segment version stops
// at the start, sqrt(2) away, while the line version goes on to (-1, 0, 0), 1 away.
TEST(QueryDistance, ClosestPoints) {
  const ZShapeLine seg = {V(0, 0, 0, 1), V(2, 0, 0, 1)};
  struct Case {
    ZVector p;
    float distance;
    ZVector closest, foot;
    float lineDistance;
  };
  const Case cases[] = {
      {V(1, 3, 0), 3.0f, V(1, 0, 0, 1), V(1, 0, 0), 3.0f},
      {V(-1, 1, 0), std::sqrt(2.0f), V(0, 0, 0, 1), V(-1, 0, 0), 1.0f},
      {V(3, 1, 0), std::sqrt(2.0f), V(2, 0, 0, 1), V(3, 0, 0), 1.0f},
      {V(0.5f, 0, 0), 0.0f, V(0.5f, 0, 0, 1), V(0.5f, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    ZVector out = V(9, 9, 9, 9);
    EXPECT_NEAR(zClosestPointOnSegment(&seg, &c.p, &out), c.distance, 1e-6f);
    EXPECT_TRUE(Vec3Near(out, c.closest));
    // This form takes the two end points separately and accepts null when just the distance is
    // wanted.
    EXPECT_NEAR(zSegmentPointDistance(&seg.start, &seg.end, &c.p, nullptr), c.distance, 1e-6f);
    EXPECT_NEAR(zClosestPointOnLine(&seg, &c.p, &out), c.lineDistance, 1e-6f);
    EXPECT_TRUE(Vec3Near(out, c.foot));
    EXPECT_NEAR(zPointLineDistance(&seg.start, &seg.end, &c.p, nullptr), c.lineDistance, 1e-6f);
  }
  // End cases copy all four floats of the end point.
  const ZShapeLine tagged = {V(0, 0, 0, 5), V(2, 0, 0, 6)};
  ZVector out;
  const ZVector beyond = V(4, 0, 0);
  zClosestPointOnSegment(&tagged, &beyond, &out);
  EXPECT_EQ(out.w, 6.0f);

  // A zero-length segment falls back to the start.
  const ZShapeLine dot = {V(1, 1, 1, 1), V(1, 1, 1, 1)};
  const ZVector p = V(1, 4, 5);
  // The offset from the start is (0, 3, 4), so the distance is 5. The line version must fall back
  // in the same way, since a zero-length line has no direction to project on.
  EXPECT_FLOAT_EQ(zClosestPointOnSegment(&dot, &p, &out), 5.0f);
  EXPECT_TRUE(Vec3Near(out, V(1, 1, 1)));
  EXPECT_FLOAT_EQ(zClosestPointOnLine(&dot, &p, &out), 5.0f);
}

// These are infinite lines: the second passes x = 0, y = 0 half its length before its first point,
// so its parameter is -0.5 and is not clamped. The remaining gap is 1 along z.
TEST(QueryDistance, LineLineClosest) {
  const ZVector p1 = V(0, 0, 0), p2 = V(2, 0, 0), q1 = V(0, 1, 1), q2 = V(0, 3, 1);
  float d = 0, s = 9, t = 9;
  EXPECT_EQ(zLineLineClosest(&p1, &p2, &q1, &q2, &d, &s, &t), 1);
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_FLOAT_EQ(t, -0.5f);
  EXPECT_EQ(zLineLineClosest(&p1, &p2, &q1, &q2, nullptr, nullptr, nullptr), 1);

  const ZVector r1 = V(0, 2, 0), r2 = V(5, 2, 0);
  s = t = 9;
  // Parallel lines return 0 but the distance is still written. The two parameters keep their old
  // values because no single closest pair exists.
  EXPECT_EQ(zLineLineClosest(&p1, &p2, &r1, &r2, &d, &s, &t), 0);
  EXPECT_FLOAT_EQ(d, 2.0f);
  EXPECT_EQ(s, 9.0f);
  EXPECT_EQ(t, 9.0f);
}

// ---------------------------------------------------------------------------
// 2D

ZIntersectQuery2D Query2D(int flags = ZQUERY_FRACTION | ZQUERY_NORMAL | ZQUERY_POINT | ZQUERY_REASON) {
  // Same sentinel scheme as the 3D record, with the edge index included.
  ZIntersectQuery2D q;
  q.nx = q.ny = q.px = q.py = -7.0f;
  q.flags = flags;
  q.fraction = -7.0f;
  q.edge = -7;
  return q;
}

TEST(Query2D, ClosestPointOnSegment) {
  const ZSegment2D seg = {0, 0, 2, 0};
  struct Case {
    ZPoint2D p, out;
    float distance;
  };
  // The point (5, 4) lies past the end, so the nearest point is (2, 0) and the offsets 3 and 4
  // give 5.
  for (const Case& c : {Case{{1, 3}, {1, 0}, 3.0f}, Case{{-1, 0}, {0, 0}, 1.0f}, Case{{5, 4}, {2, 0}, 5.0f},
                        Case{{0, 2}, {0, 0}, 2.0f}}) {
    ZPoint2D out;
    EXPECT_FLOAT_EQ(zClosestPointOnSegment2D(&seg, &c.p, &out), c.distance);
    EXPECT_FLOAT_EQ(out.x, c.out.x);
    EXPECT_FLOAT_EQ(out.y, c.out.y);
  }
}

TEST(Query2D, RayCircle) {
  const ZCircle2D circle = {0, 0, 1};
  struct Case {
    ZSegment2D seg;
    int hit;
    float fraction, nx, px;
  };
  // A 2D segment holds two end points, so -5 to 5 is 10 long and the circle at -1 is met at 0.4.
  // As with the sphere, a start on the outline hits at 0 and a start inside misses.
  for (const Case& c : {Case{{-5, 0, 5, 0}, 1, 0.4f, -1, -1}, Case{{-1, 0, 5, 0}, 1, 0.0f, -1, -1},
                        Case{{0.5f, 0, 5, 0}, 0, 0, 0, 0}, Case{{-5, 0, -3, 0}, 0, 0, 0, 0},
                        Case{{-5, 2, 5, 2}, 0, 0, 0, 0}, Case{{5, 0, 9, 0}, 0, 0, 0, 0}}) {
    ZIntersectQuery2D q = Query2D();
    EXPECT_EQ(zRayCircle2D(&c.seg, &circle, &q), c.hit);
    if (c.hit) {
      EXPECT_FLOAT_EQ(q.fraction, c.fraction);
      EXPECT_FLOAT_EQ(q.nx, c.nx);
      EXPECT_FLOAT_EQ(q.px, c.px);
    }
  }
}

TEST(Query2D, SegmentSegment) {
  const ZSegment2D a = {0, 0, 2, 0};
  ZIntersectQuery2D q = Query2D();
  const ZSegment2D crossing = {1, -1, 1, 1};
  ASSERT_EQ(zSegmentSegment2D(&a, &crossing, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.5f);
  EXPECT_FLOAT_EQ(q.px, 1.0f);
  EXPECT_FLOAT_EQ(q.py, 0.0f);
  // The normal has the length of the second segment, 2, and points back towards the start of the
  // first. Callers that need a unit normal must scale it themselves.
  EXPECT_FLOAT_EQ(q.nx, -2.0f);  // not normalised
  EXPECT_FLOAT_EQ(q.ny, 0.0f);

  const ZSegment2D beyond = {3, -1, 3, 1};
  EXPECT_EQ(zSegmentSegment2D(&a, &beyond, &q), 0);
  const ZSegment2D above = {0, 1, 2, 2};
  EXPECT_EQ(zSegmentSegment2D(&a, &above, &q), 0);

  // Along the same line: the overlap measures the crossing.
  const ZSegment2D along = {0, 0, 4, 0}, ahead = {2, 0, 6, 0};
  // The first segment covers 0 to 4 and enters the second at x = 2, giving 0.5. The normal points
  // back along the motion, since a sideways one would say nothing about the entry.
  q = Query2D();
  ASSERT_EQ(zSegmentSegment2D(&along, &ahead, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.5f);
  EXPECT_FLOAT_EQ(q.px, 2.0f);
  EXPECT_FLOAT_EQ(q.nx, -1.0f);
  const ZSegment2D apart = {5, 0, 6, 0};
  EXPECT_EQ(zSegmentSegment2D(&along, &apart, &q), 0);
}

TEST(Query2D, SweptCircleSegment) {
  const ZSegment2D seg = {-5, 0, 5, 0};
  const ZPoint2D down = {0, -10};
  ZIntersectQuery2D q = Query2D();
  ZCircle2D c = {0, 5, 1};
  // The centre drops from 5 to 1, 4 units of 10, with no 0.002 taken off as in 3D. The reported
  // point (0, 1) is the circle's centre at contact, not the point on the segment.
  ASSERT_EQ(zSweptCircleSegment2D(&c, &seg, &down, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.4f);
  EXPECT_FLOAT_EQ(q.px, 0.0f);
  EXPECT_FLOAT_EQ(q.py, 1.0f);
  EXPECT_FLOAT_EQ(q.nx, 0.0f);
  EXPECT_FLOAT_EQ(q.ny, 1.0f);

  // Beyond the end the circle meets the end point.
  c = {5.6f, 5, 1};
  q = Query2D();
  ASSERT_EQ(zSweptCircleSegment2D(&c, &seg, &down, &q), 1);
  // The centre is 0.6 past the end, so it touches at height 0.8 after 4.2 units of 10. The normal
  // (0.6, 0.8) runs from the end point to the centre.
  EXPECT_NEAR(q.fraction, 0.42f, 1e-5f);
  EXPECT_NEAR(q.nx, 0.6f, 1e-5f);
  EXPECT_NEAR(q.ny, 0.8f, 1e-5f);
  c = {6.5f, 5, 1};
  EXPECT_EQ(zSweptCircleSegment2D(&c, &seg, &down, &q), 0);

  // Moving away or stopping short.
  c = {0, 5, 1};
  const ZPoint2D up = {0, 3}, shortDown = {0, -3};
  EXPECT_EQ(zSweptCircleSegment2D(&c, &seg, &up, &q), 0);
  EXPECT_EQ(zSweptCircleSegment2D(&c, &seg, &shortDown, &q), 0);
}

TEST(Query2D, Polygons) {
  const ZPoint2D square[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const ZPolygon2D poly = {4, square};
  ZIntersectQuery2D q = Query2D();

  // Edge 0 runs from point 0 to the last point: the x = 0 side.
  const ZSegment2D in = {-2, 2, 6, 2};
  // The segment crosses the outline twice, at x = 0 and at x = 4. The nearer crossing, 2 units of
  // 8, must win whatever the order of the edges.
  ASSERT_EQ(zSegmentPolygon2D(&in, &poly, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.25f);
  EXPECT_EQ(q.edge, 0);
  // The caller's flags must come back unchanged after the edges have been tested.
  EXPECT_EQ(q.flags, ZQUERY_FRACTION | ZQUERY_NORMAL | ZQUERY_POINT | ZQUERY_REASON);

  const ZSegment2D back = {6, 2, -2, 2};
  q = Query2D();
  ASSERT_EQ(zSegmentPolygon2D(&back, &poly, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.25f);
  // Edge 2 joins points 1 and 2, the x = 4 side, which is now the nearer one.
  EXPECT_EQ(q.edge, 2);

  // Without the edge request the edge field is left as it was.
  q = Query2D(ZQUERY_FRACTION);
  ASSERT_EQ(zSegmentPolygon2D(&back, &poly, &q), 1);
  EXPECT_EQ(q.edge, -7);

  const ZSegment2D outside = {5, 2, 9, 2};
  q = Query2D();
  EXPECT_EQ(zSegmentPolygon2D(&outside, &poly, &q), 0);
  EXPECT_EQ(q.fraction, -7.0f);

  const ZCircle2D circle = {-3, 2, 1};
  const ZPoint2D motion = {4, 0};
  q = Query2D();
  // The circle touches the x = 0 side when its centre reaches -1, after 2 units of 4.
  ASSERT_EQ(zSweptCirclePolygon2D(&circle, &poly, &motion, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.5f);
  EXPECT_FLOAT_EQ(q.nx, -1.0f);
  EXPECT_EQ(q.edge, 0);

  // Through the corner shared by edges 0 and 1: equal fractions, the earlier edge stays.
  const ZSegment2D corner = {-2, -2, 2, 2};
  q = Query2D();
  ASSERT_EQ(zSegmentPolygon2D(&corner, &poly, &q), 1);
  EXPECT_FLOAT_EQ(q.fraction, 0.5f);
  EXPECT_EQ(q.edge, 0);

  // With a count of 0 no edge is tested, so the result is a miss even though the point array is
  // valid.
  const ZPolygon2D empty = {0, square};
  EXPECT_EQ(zSegmentPolygon2D(&in, &empty, &q), 0);
}

TEST(Query2D, Orientation) {
  struct Case {
    ZPoint2D p2;
    int result;
  };
  const ZPoint2D p0 = {0, 0}, p1 = {1, 0};
  // A point to the left of the direction from the first to the second point gives -1, one to the
  // right gives 1. Collinear points are told apart by position: beyond the second point gives 1,
  // behind the first gives -1, and between them or on the second gives 0.
  for (const Case& c : {Case{{0, 1}, -1}, Case{{0, -1}, 1}, Case{{2, 0}, 1}, Case{{0.5f, 0}, 0}, Case{{1, 0}, 0},
                        Case{{-1, 0}, -1}}) {
    EXPECT_EQ(zOrientation2D(&p0, &p1, &c.p2), c.result) << c.p2.x << ", " << c.p2.y;
  }
}

}  // namespace
