// Contact utilities and the box face and edge walks.
#include <cmath>
#include <cstring>

#include "core_support.h"

namespace {

ZContact At(ZVector point, ZVector normal, float depth) {
  ZContact c;
  std::memset(&c, 0, sizeof c);
  c.point = point;
  c.normal = normal;
  c.depth = depth;
  return c;
}

TEST(Contacts, MergeAveragesAndNormalises) {
  ZContact cs[2] = {At(V(0, 0, 0), V(1, 0, 0), 0.2f), At(V(2, 0, 0), V(0, 1, 0), 0.4f)};
  ZContact out;
  const std::uint32_t flags = ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH;
  ASSERT_EQ(zContactsMerge(&out, cs, 2, flags), 1);
  EXPECT_VEC3(out.point, 1, 0, 0, 1e-6f);
  EXPECT_NEAR(out.depth, 0.3f, 1e-6f);
  EXPECT_VEC3(out.normal, 0.70710677f, 0.70710677f, 0, 1e-6f);
  // Raw normals stay unnormalised.
  ASSERT_EQ(zContactsMerge(&out, cs, 2, flags | ZCOLLIDE_RAWNORMAL), 1);
  EXPECT_VEC3(out.normal, 0.5f, 0.5f, 0, 1e-6f);
  // Opposite normals cancel to the fixed up vector.
  ZContact opposite[2] = {At(V(0, 0, 0), V(0, 1, 0), 0), At(V(0, 0, 0), V(0, -1, 0), 0)};
  ASSERT_EQ(zContactsMerge(opposite, opposite, 2, ZCOLLIDE_NORMAL), 1);
  EXPECT_VEC3(opposite[0].normal, 0, 0, 1, 0);
  EXPECT_EQ(opposite[0].normal.w, 1.0f);
  // Fewer than two: the count comes back and nothing is written.
  ZContact untouched = At(V(9, 9, 9), V(0, 0, 1), 0);
  EXPECT_EQ(zContactsMerge(&untouched, cs, 1, flags), 1);
  EXPECT_VEC3(untouched.point, 9, 9, 9, 0);
  EXPECT_EQ(zContactsMerge(&untouched, cs, 0, flags), 0);
}

TEST(Contacts, SortByDepthBothWays) {
  struct Case {
    float in[4];
    int descending;
    float out[4];
  };
  const Case cases[] = {
      {{0.1f, 0.3f, 0.2f, 0.0f}, 1, {0.3f, 0.2f, 0.1f, 0.0f}},
      {{0.1f, 0.3f, 0.2f, 0.0f}, 0, {0.0f, 0.1f, 0.2f, 0.3f}},
      {{0.5f, 0.5f, 0.5f, 0.5f}, 1, {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    ZContact cs[4];
    for (int i = 0; i < 4; ++i) {
      cs[i] = At(V(0, 0, 0), V(0, 1, 0), c.in[i]);
      cs[i].triangleA = i;
    }
    zContactsSortByDepth(cs, 4, c.descending);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cs[i].depth, c.out[i]) << i;
  }
  // The first of equal maxima is taken first.
  ZContact ties[3] = {At(V(0, 0, 0), V(0, 1, 0), 0.1f), At(V(0, 0, 0), V(0, 1, 0), 0.5f),
                      At(V(0, 0, 0), V(0, 1, 0), 0.5f)};
  for (int i = 0; i < 3; ++i) ties[i].triangleA = i;
  zContactsSortByDepth(ties, 3, 1);
  EXPECT_EQ(ties[0].triangleA, 1);
}

TEST(Contacts, TransformMovesPointsAndTurnsNormals) {
  ZMatrix m;
  zMatrixRotationY(&m, 1.5707964f);
  m.m[3][0] = 10.0f;
  ZContact cs[2] = {At(V(1, 0, 0, 0), V(1, 0, 0), 0), At(V(1, 0, 0), V(1, 0, 0), 0)};
  cs[0].secondPoint = V(0, 0, 0, 0);
  zContactsTransform(&m, ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT, cs, 0, 1);
  ZVector expected;
  const ZVector unit = V(1, 0, 0);
  zMatrixTransformVector4(&expected, &m, &unit);
  EXPECT_VEC3(cs[0].point, expected.x, expected.y, expected.z, 1e-5f);  // w forced to 1: moved as a point
  EXPECT_VEC3(cs[0].secondPoint, 10, 0, 0, 1e-5f);
  EXPECT_NEAR(cs[0].normal.x * cs[0].normal.x + cs[0].normal.z * cs[0].normal.z, 1.0f, 1e-5f);
  EXPECT_NEAR(cs[0].normal.x, expected.x - 10.0f, 1e-5f);  // a direction: no translation
  EXPECT_VEC3(cs[1].point, 1, 0, 0, 0);                    // outside the range
}

TEST(Contacts, ReflectAndImpulse) {
  const ZVector n = V(0, 1, 0);
  ZVector out;
  const ZVector va = V(1, -2, 0), vb = V(0, 0, 0);
  zReflectVelocity(&out, &va, &vb, &n, 0.5f);
  EXPECT_VEC3(out, 1, 1, 0, 1e-6f);
  const ZVector away = V(0, 3, 0);
  zReflectVelocity(&out, &away, &vb, &n, 0.5f);
  EXPECT_VEC3(out, 0, 3, 0, 0);
  EXPECT_EQ(out.w, 0.0f);
  ZVector v = V(0, -4, 0);
  zReflectVelocityInPlace(&v, &n, 0.0f);
  EXPECT_VEC3(v, 0, 0, 0, 1e-6f);
  // Two unit masses closing at 2 with no arms: j = -(1 + e) v.n / 2.
  const ZVector rel = V(0, -2, 0), arm = V(0, 0, 0);
  EXPECT_NEAR(zCollisionImpulse(&rel, &n, 1.0f, 2.0f, 0.0f, &arm, &arm, nullptr, nullptr), 2.0f, 1e-6f);
  // An arm across the normal on a body with unit inverse inertia adds |r|^2 to the denominator.
  ZMatrix identity = {};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const ZVector lever = V(1, 0, 0);
  EXPECT_NEAR(zCollisionImpulse(&rel, &n, 0.0f, 1.0f, 0.0f, &lever, &arm, &identity, nullptr), 1.0f, 1e-6f);
}

TEST(Contacts, SegmentPlaneAndAxes) {
  const ZShapePlane plane = {{0, 1, 0}, 1.0f};
  ZVector p;
  const ZVector a = V(0, 0, 0), b = V(0, 4, 0), c = V(0, 2, 0);
  ASSERT_EQ(zSegmentPlaneIntersect(&p, &plane, &a, &b), 1);
  EXPECT_VEC3(p, 0, 1, 0, 1e-6f);
  EXPECT_EQ(zSegmentPlaneIntersect(&p, &plane, &c, &b), 0);
  const ZVector onPlane = V(0, 1, 0);
  EXPECT_EQ(zSegmentPlaneIntersect(&p, &plane, &onPlane, &b), 0);  // 0 counts as the positive side

  ZShapeCylinder cyl = {V(1, 0, 0), {0, 0, 0, 1}, 0.5f, 4.0f};
  ZShapeLine axis;
  zAxisLine(&axis, &cyl);
  EXPECT_VEC3(axis.start, 1, 0, 0, 0);
  EXPECT_VEC3(axis.end, 1, 4, 0, 1e-6f);
  zAxisSegmentInset(&axis, &cyl, 1.0f);
  EXPECT_VEC3(axis.start, 1, 0.5f, 0, 1e-6f);
  EXPECT_VEC3(axis.end, 1, 3.5f, 0, 1e-6f);

  ZQuaternion q;
  zQuaternionRotationZ(&q, 1.5707964f);
  const ZVector point = V(2, 1, 0), centre = V(1, 1, 0);
  ZVector turned;
  zPointRotateAboutCentre(&turned, &point, &centre, &q);
  EXPECT_NEAR(zVectorDistance(&turned, &centre), 1.0f, 1e-5f);
  EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
}

// A plane routine that reports one contact at the plane point nearest a fixed spot.
ZVector gSpot;
std::int32_t SpotOnPlane(const void*, const void* b, const ZVector*, const ZVector*, const ZVector*, std::uint32_t,
                         ZContact* contacts, std::int32_t capacity) {
  if (capacity < 1) return 0;
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const float d = plane->normal[0] * gSpot.x + plane->normal[1] * gSpot.y + plane->normal[2] * gSpot.z -
                  plane->distance;
  contacts[0] = At(V(gSpot.x - d * plane->normal[0], gSpot.y - d * plane->normal[1], gSpot.z - d * plane->normal[2]),
                   V(plane->normal[0], plane->normal[1], plane->normal[2]), 0);
  return 1;
}

TEST(Contacts, BoxFacesKeepOnlyContactsOnTheFace) {
  const ZVector box[2] = {V(0, 0, 0), V(2, 2, 2)};
  ZContact contacts[6];
  ZBoxFaceQuery q = {};
  q.contacts = contacts;
  q.capacity = 6;
  q.otherBox[0] = V(-10, -10, -10);
  q.otherBox[1] = V(10, 10, 10);
  gSpot = V(1, 1, 1);  // the centre: every face's foot lies on the face
  EXPECT_EQ(zCollideWithAABoxFaces(box, SpotOnPlane, &q), 1);
  EXPECT_EQ(q.count, 6);
  EXPECT_VEC3(contacts[0].normal, 1, 0, 0, 0);  // +X first
  EXPECT_VEC3(contacts[3].normal, -1, 0, 0, 0);

  // A spot beyond the +X side: feet on the Y and Z faces fall outside them.
  q.count = 0;
  gSpot = V(5, 1, 1);
  EXPECT_EQ(zCollideWithAABoxFaces(box, SpotOnPlane, &q), 0);
  EXPECT_EQ(q.count, 2);  // +X and -X feet

  // A face outside the other shape's box is not tried.
  q.count = 0;
  gSpot = V(1, 1, 1);
  q.otherBox[0] = V(1.5f, -10, -10);
  q.otherBox[1] = V(10, 10, 10);
  EXPECT_EQ(zCollideWithAABoxFaces(box, SpotOnPlane, &q), 0);
  EXPECT_EQ(q.count, 5);

  // With room for one contact the walk stops after the first face that keeps one.
  q.count = 0;
  q.capacity = 1;
  q.otherBox[0] = V(-10, -10, -10);
  EXPECT_EQ(zCollideWithAABoxFaces(box, SpotOnPlane, &q), 1);
  EXPECT_EQ(q.count, 1);
}

std::int32_t InwardOnEdge(const void*, const void* b, const ZVector*, const ZVector*, const ZVector*, std::uint32_t,
                          ZContact* contacts, std::int32_t capacity) {
  if (capacity < 1) return 0;
  const auto* edge = static_cast<const ZShapeLine*>(b);
  // A normal pointing into the box on every axis from the edge's start.
  const float nx = edge->start.x > 1 ? -1.0f : 1.0f, ny = edge->start.y > 1 ? -1.0f : 1.0f,
              nz = edge->start.z > 1 ? -1.0f : 1.0f;
  contacts[0] = At(edge->start, V(nx, ny, nz), 0);
  return 1;
}

TEST(Contacts, BoxEdgesDropContactsFacingIntoTheBox) {
  const ZVector box[2] = {V(0, 0, 0), V(2, 2, 2)};
  ZContact contacts[12];
  ZBoxFaceQuery q = {};
  q.contacts = contacts;
  q.capacity = 12;
  EXPECT_EQ(zCollideWithAABoxEdges(box, InwardOnEdge, &q), 0);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(zCollideWithAABoxFacesAndEdges(box, nullptr, nullptr, &q), 0);
}

}  // namespace
