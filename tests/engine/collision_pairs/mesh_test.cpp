// Spheres and boxes against collision meshes: the mesh's own space, placed
// and turned meshes, and the deepest contact first.
#include "mesh_fixture.h"
#include "pairs_support.h"

namespace {

// The contacts of the single triangles: one lifts A straight off the floor by
// `deepest` (the first when sorted), none is deeper, and none pushes A down.
void ExpectFloorContacts(const ZContact* c, int n, float deepest, bool sorted) {
  bool straightUp = false;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(c[i].normal.y, 0.0f);
    EXPECT_GE(c[i].depth, 0.0f);
    EXPECT_LE(c[i].depth, deepest + 1e-5f);
    if (std::fabs(c[i].normal.y - 1.0f) < 1e-5f && std::fabs(c[i].depth - deepest) < 1e-5f) straightUp = true;
    if (sorted && i) { EXPECT_GE(c[i - 1].depth, c[i].depth); }
  }
  EXPECT_TRUE(straightUp);
  if (sorted && n) { EXPECT_NEAR(c[0].depth, deepest, 1e-5f); }
}

TEST(PairMeshes, SphereOnAFloorInTheMeshSpace) {
  MeshImage floor(assetkit::WriteCmesGrid(Floor(), 2, 1, 2));
  const ZShapeSphere resting = {V(0.3f, 0.3f, 0.6f), 0.5f};
  ZContact c[8] = {};
  const int n = zcCollide(ZBODYTYPE_SPHERE, &resting, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll,
                          c, 8);
  ASSERT_GE(n, 1);
  ExpectFloorContacts(c, n, 0.2f, false);
  EXPECT_EQ(zcContactMeshB(&c[0]), floor.mesh());
  const ZShapeSphere above = {V(0.3f, 0.6f, 0.6f), 0.5f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &above, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 8), 0);

  // Moved away, the floor is found where it now lies and the contacts come back to the world.
  const ZVector away = V(10, 0, 0);
  zcCollisionMeshSetPosition(floor.mesh(), &away);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &resting, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 8),
            0);
  const ZShapeSphere there = {V(10.3f, 0.3f, 0.6f), 0.5f};
  const int m =
      zcCollide(ZBODYTYPE_SPHERE, &there, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 8);
  ASSERT_GE(m, 1);
  ExpectFloorContacts(c, m, 0.2f, false);
  EXPECT_GT(c[0].point.x, 9.5f);
}

TEST(PairMeshes, BoxesOnAFloorDeepestFirst) {
  MeshImage floor(assetkit::WriteCmesGrid(Floor(), 2, 1, 2));
  // Tilted a little, so the contacts differ in depth.
  const ZShapeAABox box = {V(0.2f, -0.1f, 0.2f), V(1.8f, 0.5f, 1.8f)};
  ZContact c[16] = {};
  const int n =
      zcCollide(ZBODYTYPE_AABOX, &box, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16);
  ASSERT_GE(n, 1);
  ExpectFloorContacts(c, n, 0.1f, true);

  const ZShapeBox turned = {V(1, 0.2f, 1), TurnY(0.785398163f), V(0.3f, 0.3f, 0.3f)};
  const int m =
      zcCollide(ZBODYTYPE_BOX, &turned, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16);
  ASSERT_GE(m, 1);
  ExpectFloorContacts(c, m, 0.1f, true);

  // The floor turned about y and lifted: the boxes meet it in its space and come back to the world.
  const ZVector lifted = V(0, 1, 0);
  const ZQuaternion turn = TurnY(0.5235988f);
  zcCollisionMeshSetPlacement(floor.mesh(), &lifted, &turn);
  const ZShapeBox high = {V(1, 1.2f, 1), TurnY(0.785398163f), V(0.3f, 0.3f, 0.3f)};
  const int k = zcCollide(ZBODYTYPE_BOX, &high, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16);
  ASSERT_GE(k, 1);
  ExpectFloorContacts(c, k, 0.1f, true);
  EXPECT_NEAR(c[0].point.y, 1.0f, 0.11f);
  const ZShapeAABox highBox = {V(0.8f, 0.9f, 0.8f), V(1.2f, 1.5f, 1.2f)};
  const int j =
      zcCollide(ZBODYTYPE_AABOX, &highBox, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16);
  ASSERT_GE(j, 1);
  ExpectFloorContacts(c, j, 0.1f, true);
  EXPECT_EQ(zcCollide(ZBODYTYPE_AABOX, &box, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16), 0);
}

}  // namespace

namespace {

// Triangle lists cull by the class's swept box: every row's box entry reaches them.
TEST(PairMeshes, PrimitivesAgainstATriangleList) {
  ZShapeTriangle floor = {{V(-5, 0, -5), V(0, 0, 5), V(5, 0, -5)}, V(0, 1, 0)};
  ZTriangleList list{};
  list.count = 1;
  list.triangles = &floor;
  list.centre = V(0, 0, 0);
  const ZShapeSphere sphere = {V(0, 0.4f, 0), 0.5f};
  const ZShapeAACylinder cylinder = {V(0, -0.1f, 0), 0.5f, 1.0f};
  const ZShapeBox box = {V(0, 0.4f, 0), TurnY(0.3f), V(0.5f, 0.5f, 0.5f)};
  const ZShapeSphere high = {V(0, 3, 0), 0.5f};
  ZContact c[4];
  EXPECT_GE(zcCollide(ZBODYTYPE_SPHERE, &sphere, ZBODYTYPE_TRILIST, &list, nullptr, nullptr, nullptr, kAll, c, 4),
            1);
  EXPECT_GE(
      zcCollide(ZBODYTYPE_AACYLINDER, &cylinder, ZBODYTYPE_TRILIST, &list, nullptr, nullptr, nullptr, kAll, c, 4),
      1);
  EXPECT_GE(zcCollide(ZBODYTYPE_BOX, &box, ZBODYTYPE_TRILIST, &list, nullptr, nullptr, nullptr, kAll, c, 4), 1);
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &high, ZBODYTYPE_TRILIST, &list, nullptr, nullptr, nullptr, kAll, c, 4),
            0);
  EXPECT_EQ(zcSweptBoundsRoutine(ZCOLCLASS_CONE), zConeSweptBounds);
  EXPECT_EQ(zcWorldBoxRoutine(ZCOLCLASS_SPHERE), zSphereBounds);
}

}  // namespace
