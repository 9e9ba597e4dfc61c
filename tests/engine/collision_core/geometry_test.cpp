// Collision geometry: recentring, mass properties by kind, Combined
// geometries, capsule replacement and deletion.
#include <cmath>
#include <cstring>

#include "core_support.h"
#include "engine/kernel/zkernel.h"

namespace {

// Puts the shape on the engine heap, so that a geometry flagged ZCOLGEOMFLAG_DELETEDATAWITHGEOM
// can take it over and free it. A shape on the stack must not be handed over that way. T has to be
// trivially copyable for the memcpy.
template <typename T>
T* HeapCopy(const T& shape) {
  auto* p = static_cast<T*>(zkHeapAlloc(sizeof(T), "test", __LINE__, 0x2001));
  std::memcpy(p, &shape, sizeof(T));
  return p;
}

TEST(Geometry, SphereIsRecentredWithConstantInertia) {
  ZShapeSphere s = {V(1, 2, 3), 2.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &s, 5.0f, 3, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_VEC3(s.centre, 0, 0, 0, 0);  // the caller's record is recentred in place
  EXPECT_VEC3(g->centreOfMass, 1, 2, 3, 0);
  EXPECT_VEC3(g->centreOfGeometry, 1, 2, 3, 0);
  EXPECT_VEC3(g->centreOfRotation, 1, 2, 3, 0);
  EXPECT_EQ(g->radius, 2.0f);
  // The volume is 4/3 pi 2^3 = 33.51. The inertia 2/5 m r^2 = 0.4 * 5 * 4 = 8 is the same about
  // every axis, hence the constant flag, and its inverse is 1/8.
  EXPECT_NEAR(g->volume, 33.51032f, 1e-4f);
  EXPECT_NEAR(g->inertia.m[0][0], 0.4f * 5.0f * 4.0f, 1e-5f);
  EXPECT_TRUE(g->flags & ZCOLGEOMFLAG_MOICONSTANT);
  EXPECT_NEAR(g->inverseInertia.m[1][1], 1.0f / 8.0f, 1e-6f);
  EXPECT_NEAR(g->inverseMass, 0.2f, 1e-7f);
  EXPECT_EQ(g->material, 3);
  // Without ZCOLGEOMFLAG_MAKECOPYOFDATA the geometry refers to the caller's own record, which must
  // therefore outlive it.
  EXPECT_EQ(zcGeometryData(g), &s);
  zcCollisionGeometryDelete(g);
}

TEST(Geometry, ShapesByKind) {
  struct Case {
    const char* name;
    int kind;
    float radius, volume;
    ZVector centre;
  };
  ZShapeAACylinder cylinder = {V(0, 0, 0), 1.0f, 4.0f};
  ZShapeLine line = {V(0, 0, 0), V(0, 2, 0)};
  ZShapeAABox aabox = {V(-1, 0, -2), V(1, 2, 2)};
  ZShapeAACapsule capsule = {V(0, 0, 0), 0.5f, 2.0f};
  // The expected centre lies at half the cone's height, 3 / 2 = 1.5. It is not the centroid of a
  // solid cone, which is a quarter of the height from the base.
  ZShapeAACone cone = {V(0, 0, 0), 1.0f, 3.0f};
  ZShapeTriangle tri = {{V(0, 0, 0), V(3, 0, 0), V(0, 3, 0)}, V(0, 0, 1)};
  // Oriented records carry their quaternion before the sizes.
  ZShapeCylinder cylinderTurned = {V(0, 0, 0), {0, 0, 0.70710677f, 0.70710677f}, 1.0f, 4.0f};
  ZShapeCapsule capsuleTurned = {V(1, 0, 0), {0, 0, 0, 1}, 0.5f, 2.0f};
  ZShapeCone coneTurned = {V(0, 0, 0), {0, 0, 0, 1}, 1.0f, 3.0f};
  const float pi = 3.1415927f;
  // The radius is measured from the centre of the shape: sqrt(1^2 + 2^2) for the cylinder of
  // radius 1 and half height 2. The two capsules differ on purpose: AACapsule is bounded like a
  // cylinder of half height 1.5, sqrt(0.25 + 2.25) = 1.58, while Capsule reaches only to its tip,
  // 1 + 0.5 = 1.5.
  struct Row {
    Case c;
    void* shape;
  } rows[] = {
      {{"AACylinder", ZBODYTYPE_AACYLINDER, std::sqrt(5.0f), 4 * pi, V(0, 2, 0)}, &cylinder},
      {{"Line", ZBODYTYPE_LINE, 1.0f, 0.0f, V(0, 1, 0)}, &line},
      {{"AABox", ZBODYTYPE_AABOX, std::sqrt(1 + 1 + 4.0f), 16.0f, V(0, 1, 0)}, &aabox},
      {{"AACapsule", ZBODYTYPE_AACAPSULE, std::sqrt(0.25f + 1.5f * 1.5f), 4.1887903f * 0.125f + pi * 0.25f * 2,
        V(0, 1, 0)},
       &capsule},
      {{"AACone", ZBODYTYPE_AACONE, std::sqrt(1 + 2.25f), 1.0471976f * 3, V(0, 1.5f, 0)}, &cone},
      {{"Cylinder", ZBODYTYPE_CYLINDER, std::sqrt(5.0f), 4 * pi, V(2, 0, 0)}, &cylinderTurned},
      {{"Capsule", ZBODYTYPE_CAPSULE, 1.5f, 4.1887903f * 0.125f + pi * 0.25f * 2, V(1, 1, 0)}, &capsuleTurned},
      {{"Cone", ZBODYTYPE_CONE, std::sqrt(1 + 2.25f), 1.0471976f * 3, V(0, 1.5f, 0)}, &coneTurned},
      {{"Triangle", ZBODYTYPE_TRIANGLE, std::sqrt(5.0f), 0.0f, V(1, 1, 0)}, &tri},
  };
  // For the turned shapes the centre follows the quaternion. The quarter turn about Z carries the
  // cylinder's axis from +Y to +X, so its centre is expected at (2, 0, 0) where the AACylinder has
  // (0, 2, 0).
  for (Row& r : rows) {
    SCOPED_TRACE(r.c.name);
    ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, r.c.kind, r.shape, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(zcGeometryData(g), r.shape);  // a copy
    EXPECT_NEAR(g->radius, r.c.radius, 1e-5f);
    EXPECT_NEAR(g->volume, r.c.volume, 1e-4f);
    EXPECT_VEC3(g->centreOfMass, r.c.centre.x, r.c.centre.y, r.c.centre.z, 1e-6f);
    zcCollisionGeometryDelete(g);
  }
  EXPECT_VEC3(cylinder.base, 0, 0, 0, 0);  // copies leave the caller's record alone

  // The cylinder's shape data sits below its centre of mass; the upright line turns its inertia.
  ZShapeAACylinder c2 = cylinder;
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_AACYLINDER, &c2, 1.0f, 0, 0);
  EXPECT_VEC3(c2.base, 0, -2, 0, 0);
  zcCollisionGeometryDelete(g);
  ZShapeLine l2 = line;
  g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_LINE, &l2, 3.0f, 0, 0);
  // A line has no thickness, so its inertia about itself would be 0 and have no inverse; a small
  // value is kept there instead. Across the line it is m L^2 / 12 = 3 * 4 / 12 = 1.
  EXPECT_NEAR(g->inertia.m[1][1], 0.0001f, 1e-7f);  // along the line
  EXPECT_NEAR(g->inertia.m[0][0], 3.0f * 4.0f / 12.0f, 1e-6f);
  zcCollisionGeometryDelete(g);
}

TEST(Geometry, BoxInertiaFlagsFollowItsOrientation) {
  // The sizes are half extents, so the box measures 2 by 4 by 6. That gives a volume of 48 and,
  // with mass 12, inertias of 52, 40 and 20 about X, Y and Z.
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(1, 2, 3)};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 12.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  // With no turn the tensor is diagonal, which allows the vector form, but its three values
  // differ, which rules out the constant one.
  EXPECT_TRUE(g->flags & ZCOLGEOMFLAG_MOIVECTOR);
  EXPECT_FALSE(g->flags & ZCOLGEOMFLAG_MOICONSTANT);
  EXPECT_NEAR(g->volume, 48.0f, 1e-5f);
  // The diagonal is packed into the first row; the getter restores it.
  EXPECT_EQ(g->inertia.m[0][1], g->inertia.m[1][1]);
  // While ZCOLGEOMFLAG_MOIVECTOR is set, m[0][1] of the stored tensor is a diagonal value and not
  // an off-diagonal one. Code that needs a full matrix has to go through the getters.
  ZMatrix t;
  zcCollisionGeometryGetInertiaTensor(g, &t);
  EXPECT_EQ(t.m[0][1], 0.0f);
  EXPECT_EQ(t.m[0][2], 0.0f);
  EXPECT_NEAR(t.m[0][0], 12.0f * (16 + 36) / 12.0f, 1e-4f);
  EXPECT_NEAR(t.m[1][1], 12.0f * (4 + 36) / 12.0f, 1e-4f);
  zcCollisionGeometryGetInverseInertiaTensor(g, &t);
  EXPECT_EQ(t.m[0][1], 0.0f);
  EXPECT_NEAR(t.m[2][2], 12.0f / (12.0f * (4 + 16)), 1e-6f);
  zcCollisionGeometryDelete(g);

  // A turn about Z mixes the X and Y axes, whose inertias 52 and 40 differ. The tensor then has
  // off-diagonal terms, the packed form cannot hold it, and both flags must be off.
  zQuaternionRotationZ(&box.orientation, 0.5f);
  g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 12.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  EXPECT_FALSE(g->flags & (ZCOLGEOMFLAG_MOIVECTOR | ZCOLGEOMFLAG_MOICONSTANT));
  EXPECT_NE(g->inertia.m[0][1], 0.0f);
  EXPECT_NEAR(g->inertia.m[0][1], g->inertia.m[1][0], 1e-4f);
  // The trace does not change with a turn.
  EXPECT_NEAR(g->inertia.m[0][0] + g->inertia.m[1][1] + g->inertia.m[2][2], 2 * (52 + 40 + 20) / 2.0f, 1e-3f);
  zcCollisionGeometryDelete(g);
}

TEST(Geometry, UnsupportedRequestsGiveNull) {
  ClearLog();
  // A Combined geometry is not made by this call but by zcCollisionGeometryAttach with null as its
  // first argument.
  EXPECT_EQ(zcCollisionGeometryCreate(nullptr, ZBODYTYPE_COMBINED, nullptr, 1, 0, 0), nullptr);
  EXPECT_NE(LogText().find("zcCollisionGeometryCreate: Unsupported type: 19"), std::string::npos);
  EXPECT_EQ(zcCollisionGeometryCreate(nullptr, 40, nullptr, 1, 0, 0), nullptr);
  ZShapeUser user = {};
  ClearLog();
  EXPECT_EQ(zcCollisionGeometryCreate(nullptr, ZBODYTYPE_USER, &user, 1, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA), nullptr);
  EXPECT_NE(LogText().find("Unsupported primitive type for ZCOLGEOMFLAG_MAKECOPYOFDATA: 25"), std::string::npos);
  // No collision copies nothing and has a point's inertia.
  ZCollisionGeometry* g =
      zcCollisionGeometryCreate(nullptr, ZBODYTYPE_NOCOLLISION, nullptr, 1, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->data, 0u);
  EXPECT_EQ(g->radius, 0.0f);
  zcCollisionGeometryDelete(g);
  g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_ALWAYSCOLLIDE, nullptr, 1, 0, 0);
  // The two special kinds sit at opposite ends: a radius of 0 for no collision, and ZCOL_UNBOUNDED
  // for always-collide.
  EXPECT_EQ(g->radius, ZCOL_UNBOUNDED);
  zcCollisionGeometryDelete(g);
}

TEST(Geometry, CallerRecordIsOnlyMarkedDeleted) {
  // Left uninitialised on purpose to stand for any memory a caller may pass in, so creation cannot
  // rely on its old contents.
  ZCollisionGeometry record;
  ZShapeSphere s = {V(0, 0, 0), 1.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(&record, ZBODYTYPE_SPHERE, &s, 1, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  ASSERT_EQ(g, &record);
  EXPECT_TRUE(record.flags & ZCOLGEOMFLAG_USERALLOCATED);
  // Read after creation, when the copied shape is already counted. The record itself is on the
  // stack, so a later drop can only come from freeing the copy.
  const unsigned int used = zkHeapGetUsed();
  zcCollisionGeometryDelete(g);
  // Reading the record after the delete is valid only because the caller owns its memory. A
  // geometry created with a null record must not be touched again.
  EXPECT_TRUE(record.flags & ZCOLGEOMFLAG_DELETED);
  EXPECT_LT(zkHeapGetUsed(), used);  // the copied shape went with it
}

TEST(Geometry, CombinedOfTwoSpheres) {
  ZCollisionGeometry* a = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, HeapCopy(ZShapeSphere{V(0, 0, 0), 0.5f}),
                                                    1.0f, 0, ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  ZCollisionGeometry* b = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, HeapCopy(ZShapeSphere{V(0, 0, 0), 0.5f}),
                                                    1.0f, 0, ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  const ZVector left = V(-1, 0, 0), right = V(1, 0, 0);
  // A null first argument starts a new Combined geometry with this sphere as its first part.
  ZCollisionGeometry* c = zcCollisionGeometryAttach(nullptr, a, &left, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, ZBODYTYPE_COMBINED);
  // Attaching to a geometry that is already Combined extends it in place and returns the same
  // pointer.
  EXPECT_EQ(zcCollisionGeometryAttach(c, b, &right, nullptr), c);
  EXPECT_EQ(c->mass, 2.0f);
  EXPECT_EQ(c->inverseMass, 0.5f);
  // Two equal masses at -1 and 1 balance at 0, so the entry positions below equal the offsets
  // passed to the attach calls.
  EXPECT_VEC3(c->centreOfMass, 0, 0, 0, 1e-6f);
  const auto* entries = static_cast<const ZCombinedEntry*>(zcGeometryData(c));
  EXPECT_VEC3(entries[0].position, -1, 0, 0, 1e-6f);
  EXPECT_VEC3(entries[1].position, 1, 0, 0, 1e-6f);
  EXPECT_EQ(entries[1].orientation.w, 1.0f);
  // Goes up when the geometry is attached and back to 0 when it is detached below.
  EXPECT_EQ(a->useCount, 1);
  // The cubes about the spheres reach (1.5, 0.5, 0.5) from the centre.
  EXPECT_NEAR(c->radius, std::sqrt(2.75f), 1e-5f);
  EXPECT_NEAR(c->volume, 2 * 4.1887903f * 0.125f, 1e-5f);
  // Inertia: the spheres' own plus the parallel-axis terms across X.
  EXPECT_NEAR(c->inertia.m[0][0], 2 * 0.4f * 0.25f, 1e-5f);
  // Each sphere has 0.4 * 1 * 0.25 = 0.1 of its own. About Y each also gets m d^2 = 1 * 1^2, for a
  // total of 2.2, while the X axis runs through both centres and stays at 0.2.
  EXPECT_NEAR(c->inertia.m[1][1], 2 * (0.4f * 0.25f + 1.0f), 1e-5f);

  zcCollisionGeometryDetach(c, a);
  EXPECT_EQ(a->useCount, 0);
  EXPECT_EQ(c->mass, 2.0f);  // mass and inertia stay
  zcCollisionGeometryDetach(c, a);  // not attached: nothing happens
  // Taking out the last part brings radius and volume down to 0. They follow the parts, unlike the
  // mass, so a caller who wants another mass after a detach has to set it.
  zcCollisionGeometryDetach(c, b);
  EXPECT_EQ(c->radius, 0.0f);
  EXPECT_EQ(c->volume, 0.0f);
  zcCollisionGeometryDelete(c);
  // The detached spheres are the caller's again and need their own deletes, which free their
  // shapes as well.
  zcCollisionGeometryDelete(a);
  zcCollisionGeometryDelete(b);
}

TEST(Geometry, AttachingToAPlainGeometryWrapsItFirst) {
  ZCollisionGeometry* a = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, HeapCopy(ZShapeSphere{V(0, 0, 0), 1.0f}),
                                                    3.0f, 0, ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  ZCollisionGeometry* b = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, HeapCopy(ZShapeSphere{V(4, 0, 0), 1.0f}),
                                                    1.0f, 0, ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  // A plain sphere cannot hold parts, so a new Combined geometry is returned and the sphere
  // becomes one of them. Go on with the returned pointer, not with the one passed in. With null
  // offsets each sphere keeps its own place, x = 0 and x = 4.
  ZCollisionGeometry* c = zcCollisionGeometryAttach(a, b, nullptr, nullptr);
  ASSERT_NE(c, a);
  EXPECT_EQ(c->kind, ZBODYTYPE_COMBINED);
  EXPECT_VEC3(c->centreOfMass, 1, 0, 0, 1e-5f);  // (3 x 0 + 1 x 4) / 4
  // Has to be set before the delete. This test has no other delete for the two spheres.
  c->flags |= ZCOLGEOMFLAG_DELETEATTACHEDGEOMS;
  const unsigned int before = zkHeapGetUsed();
  zcCollisionGeometryDelete(c);  // takes both spheres and their data with it
  EXPECT_LT(zkHeapGetUsed(), before);
}

TEST(Geometry, CapsuleReplacedBySpheres) {
  ZShapeAACapsule capsule = {V(0, 0, 0), 0.5f, 2.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_AACAPSULE, &capsule, 2.0f, 7, 0);
  // A count of 0 lets the call work out the number of spheres from the capsule's size.
  ZCollisionGeometry* c = zCollisionGeometryReplaceCapsuleWithSpheres(g, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->flags & ZCOLGEOMFLAG_DELETEATTACHEDGEOMS);
  const auto* entries = static_cast<const ZCombinedEntry*>(zcGeometryData(c));
  // The parts form a ring linked through next, and c->next leads to its head. The walk starts one
  // past the head and ends on coming back to it, so the head is not counted as a sphere.
  const ZCollisionGeometry* head = zcPtr<ZCollisionGeometry>(c->next);
  int n = 0;
  for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s != head; s = zcPtr<ZCollisionGeometry>(s->next)) {
    EXPECT_EQ(s->kind, ZBODYTYPE_SPHERE);
    // The capsule's mass of 2 is shared equally among four spheres.
    EXPECT_NEAR(s->mass, 0.5f, 1e-6f);
    EXPECT_EQ(s->material, 7);
    EXPECT_EQ(static_cast<const ZShapeSphere*>(zcGeometryData(s))->radius, 0.5f);
    ++n;
  }
  ASSERT_EQ(n, 4);  // trunc((1 + 2) / 1) + 1
  // The sphere centres span the capsule's height of 2 from end to end, and four spheres leave
  // three gaps of 2/3 each.
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(entries[i].position.y - entries[i - 1].position.y, 2.0f / 3.0f, 1e-5f);
  EXPECT_VEC3(c->centreOfMass, 0, 1, 0, 1e-5f);
  zcCollisionGeometryDelete(c);
  zcCollisionGeometryDelete(g);

  // The row is bounded: a capsule too long for it, or of no size, and a count
  // above the bound are refused with a word in the log.
  struct Bound {
    float radius, height;
    // The bound is 64. A count worked out from the size is trunc((2r + h) / 2r) + 1: height 62.5
    // gives 63 + 1 = 64 and passes, height 63 gives 64 + 1 = 65 and is refused. A radius of 1e-3
    // with height 1e9 would need about 5e11 spheres, too many for 32 bits, and a radius of 0 would
    // divide by zero. The last two rows give the count directly.
    std::int32_t count, spheres;  // spheres 0: refused
  } bounds[] = {
      {0.5f, 62.5f, 0, 64}, {0.5f, 63.0f, 0, 0}, {0.5f, 100.0f, 0, 0}, {1e-3f, 1e9f, 0, 0},
      {0.0f, 1.0f, 0, 0},   {0.5f, 2.0f, 64, 64}, {0.5f, 2.0f, 65, 0},
  };
  for (const Bound& b : bounds) {
    ZShapeAACapsule shape = {V(0, 0, 0), b.radius, b.height};
    ZCollisionGeometry* capsuleGeometry = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_AACAPSULE, &shape, 2.0f, 7, 0);
    ClearLog();
    ZCollisionGeometry* row = zCollisionGeometryReplaceCapsuleWithSpheres(capsuleGeometry, b.count, 0);
    if (b.spheres == 0) {
      EXPECT_EQ(row, nullptr) << b.radius << " " << b.height << " " << b.count;
      EXPECT_NE(LogText().find("zCollisionGeometryReplaceCapsuleWithSpheres"), std::string::npos) << b.height;
    } else {
      ASSERT_NE(row, nullptr) << b.radius << " " << b.height << " " << b.count;
      const ZCollisionGeometry* ring = zcPtr<ZCollisionGeometry>(row->next);
      int made = 0;
      for (ZCollisionGeometry* p = zcPtr<ZCollisionGeometry>(ring->next); p != ring; p = zcPtr<ZCollisionGeometry>(p->next))
        ++made;
      EXPECT_EQ(made, b.spheres) << b.height;
      zcCollisionGeometryDelete(row);
    }
    // The capsule geometry is not used up by the replacement, whether that succeeds or is refused,
    // so it always needs its own delete.
    zcCollisionGeometryDelete(capsuleGeometry);
  }

  ClearLog();
  ZShapeSphere s = {V(0, 0, 0), 1};
  ZCollisionGeometry* sphere = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &s, 1, 0, 0);
  EXPECT_EQ(zCollisionGeometryReplaceCapsuleWithSpheres(sphere, 0, 0), nullptr);
  EXPECT_NE(LogText().find("Body collision geometry is not a capsule"), std::string::npos);
  zcCollisionGeometryDelete(sphere);
}

TEST(Geometry, PlaneBoundsAndTriangleLists) {
  ZVector box[2];
  const ZShapePlane level = {{0, 1, 0}, 2.0f};
  zcPlaneBounds(&level, box, nullptr, nullptr, nullptr);
  // The level plane bounds everything at or below y = 2: there is no floor, so the minimum is the
  // lowest float, and the top is the plane's distance.
  EXPECT_EQ(box[0].y, -3.4028235e38f);
  EXPECT_EQ(box[1].y, 2.0f);
  // This normal also has length 1 but leans, so the surface rises without limit as x falls. No
  // height can cap it, and the top becomes the largest float.
  const ZShapePlane slope = {{0.6f, 0.8f, 0}, 2.0f};
  zcPlaneBounds(&slope, box, nullptr, nullptr, nullptr);
  EXPECT_EQ(box[1].y, 3.4028235e38f);

  ZShapeTriangle tris[2] = {{{V(0, 0, 0), V(2, 0, 0), V(0, 2, 0)}, V(0, 0, 1)},
                            {{V(2, 0, 0), V(2, 2, 0), V(0, 2, 0)}, V(0, 0, 1)}};
  ZTriangleList list = {2, 0.0f, tris, nullptr, V(0, 0, 0), 0};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_TRILIST, &list, 1, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(list.radius, 0.0f);  // computed on creation
  // The geometry takes its centre and radius from the list's own bounding sphere, so both are
  // compared with no tolerance.
  EXPECT_VEC3(g->centreOfMass, list.centre.x, list.centre.y, 0, 0);
  EXPECT_EQ(g->radius, list.radius);
  zcCollisionGeometryDelete(g);

  // The centre starts at (5, 5, 5) so that its reset to the origin can be seen. With a count of 0
  // the null triangle array must not be read.
  ZTriangleList empty = {0, 0.0f, nullptr, nullptr, V(5, 5, 5), 0};
  zTriListUpdateBoundingSphere(&empty);
  EXPECT_VEC3(empty.centre, 0, 0, 0, 0);
  EXPECT_EQ(empty.radius, 0.0f);
}

}  // namespace
