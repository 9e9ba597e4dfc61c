// Cells of the Line, Triangle and Mesh rows that lean on other rows' routines.
#include "mesh_fixture.h"
#include "pairs_support.h"

namespace {

// Checks that the pair matrix and its table of codes agree, then exercises cells of the line,
// triangle and mesh rows. The line and triangle tests fetch a routine by row and column and call
// it directly, while the mesh test goes through zcCollide. Many cases run a pair in both orders
// and expect the same contacts with reversed normals. Shapes are passed as untyped pointers, so
// the row or kind given alone decides how their memory is read.
TEST(PairMatrix, EveryPromisedCellHasARoutine) {
  for (int row = 0; row < ZCOLCLASS_COUNT; ++row)
    for (int column = 0; column < ZCOLCLASS_COUNT; ++column) {
      SCOPED_TRACE(testing::Message() << row << " x " << column);
      // The test works both ways: a promised cell without a routine fails, and so does a routine
      // in a cell marked '-'.
      EXPECT_EQ(zcPairRoutine(row, column) != nullptr, zcPairMatrixCodes[row][column] != '-');
    }
}

}  // namespace

namespace {

// Returns -1 for an empty cell, so a missing routine cannot pass for a miss where 0 is expected.
// The default capacity matches the four-contact arrays used by the callers.
int CallCell(int row, int column, const void* a, const void* b, const ZVector* motion, ZContact* out, int capacity = 4) {
  const ZPairRoutine routine = zcPairRoutine(row, column);
  return routine ? routine(a, b, motion, nullptr, nullptr, kAll, out, capacity) : -1;
}

TEST(SegmentAgainstPoint, StaticAndSwept) {
  const ZShapeLine along{V(0, 0, 0), V(2, 0, 0)};
  ZVector on = V(1, 0, 0), off = V(1, 1, 0);
  ZContact c[4];
  ASSERT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_POINT, &along, &on, nullptr, c), 1);
  EXPECT_VEC3(c[0].point, 1, 0, 0, 1e-5f);
  EXPECT_VEC3(c[0].normal, 0, -1, 0, 1e-5f);
  EXPECT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_POINT, &along, &off, nullptr, c), 0);
  // An upright segment moving along x meets the point halfway.
  const ZShapeLine upright{V(0, -1, 0), V(0, 1, 0)};
  const ZVector motion = V(2, 0, 0);
  ASSERT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_POINT, &upright, &on, &motion, c), 1);
  // The segment starts at x = 0 and moves 2 along x, so it reaches the point at x = 1 after half
  // the motion. Times are fractions of the motion, not distances.
  EXPECT_NEAR(c[0].time, 0.5f, 1e-4f);
  EXPECT_VEC3(c[0].point, 1, 0, 0, 1e-4f);
  EXPECT_LT(c[0].normal.x, 0.0f);  // against the motion
  const ZVector away = V(-2, 0, 0);
  EXPECT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_POINT, &upright, &on, &away, c), 0);
}

TEST(SegmentAgainstSphere, SweepFindsSideAndEnds) {
  const ZShapeSphere sphere{V(0, 2, 0), 0.5f};
  const ZVector up = V(0, 4, 0);
  ZContact c[4];
  // Broadside: the segment's side reaches the sphere's bottom.
  const ZShapeLine across{V(-1, 0, 0), V(1, 0, 0)};
  ASSERT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_SPHERE, &across, &sphere, &up, c), 1);
  // The sphere's bottom is at y = 2 - 0.5 = 1.5, and 1.5 of a motion of 4 is 0.375.
  EXPECT_NEAR(c[0].time, 0.375f, 1e-4f);
  EXPECT_VEC3(c[0].point, 0, 1.5f, 0, 1e-4f);
  EXPECT_VEC3(c[0].normal, 0, -1, 0, 1e-4f);
  // End on: the leading end reaches it first.
  const ZShapeLine endOn{V(0, 0, 0), V(0, -1, 0)};
  // The segment's upper end also starts at y = 0, so the time is the same as broadside. More than
  // one contact is allowed, but the first must be the earliest.
  ASSERT_GE(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_SPHERE, &endOn, &sphere, &up, c), 1);
  EXPECT_NEAR(c[0].time, 0.375f, 1e-4f);
  // Passing beside it: nothing.
  const ZShapeLine beside{V(2, 0, 0), V(3, 0, 0)};
  EXPECT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_SPHERE, &beside, &sphere, &up, c), 0);
  // A sphere without size is a point on the segment.
  const ZShapeSphere dot{V(0.5f, 0, 0), 0.0f};
  EXPECT_EQ(CallCell(ZCOLCLASS_LINE, ZCOLCLASS_SPHERE, &across, &dot, nullptr, c), 1);
}

TEST(SegmentRow, RegisteredShapeCellsAnswer) {
  // Each newly registered cell meets a shape straddling the segment's middle.
  const ZShapeLine segment{V(-2, 1, 0), V(2, 1, 0)};
  // This struct also stands in for the upright capsule and cone in the table, and the turned one
  // for their oriented forms, so these shapes must keep a common layout. The segment crosses their
  // axes at y = 1, half their height.
  const ZShapeAACylinder upright{V(0, 0, 0), 0.5f, 2.0f};
  const ZShapeCylinder turned{V(0, 0, 0), TurnY(0.7f), 0.5f, 2.0f};
  const ZShapeSphere ball{V(0, 1, 0), 0.5f};
  const struct {
    int column;
    const void* shape;
  } cases[] = {{ZCOLCLASS_AACYLINDER, &upright}, {ZCOLCLASS_CYLINDER, &turned},  {ZCOLCLASS_SPHERE, &ball},
               {ZCOLCLASS_AACAPSULE, &upright},  {ZCOLCLASS_CAPSULE, &turned},   {ZCOLCLASS_AACONE, &upright},
               {ZCOLCLASS_CONE, &turned}};
  // At y = 9 the segment is above every shape, including the capsules, whose caps reach 2 + 0.5 =
  // 2.5.
  const ZShapeLine far{V(-2, 9, 0), V(2, 9, 0)};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.column);
    ZContact c[4];
    EXPECT_GE(CallCell(ZCOLCLASS_LINE, k.column, &segment, k.shape, nullptr, c), 1);
    EXPECT_EQ(CallCell(ZCOLCLASS_LINE, k.column, &far, k.shape, nullptr, c), 0);
  }
}

// A large triangle at height y, facing up. At z = 0 it spans x from -2.5 to 2.5, so small shapes
// near the origin meet its face and not its edges.
ZShapeTriangle Flat(float y) {
  return ZShapeTriangle{{V(-5, y, -5), V(0, y, 5), V(5, y, -5)}, V(0, 1, 0)};
}

TEST(TriangleAgainstCapsule, FaceEdgeAxisAndMiss) {
  const ZShapeTriangle floor = Flat(0.0f);
  ZContact c[4];
  // A cap resting in the face.
  const ZShapeAACapsule resting{V(0, 0.3f, 0), 0.5f, 1.0f};
  ASSERT_EQ(CallCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_AACAPSULE, &floor, &resting, nullptr, c), 1);
  EXPECT_VEC3(c[0].point, 0, 0, 0, 1e-4f);
  EXPECT_VEC3(c[0].normal, 0, -1, 0, 1e-4f);
  EXPECT_NEAR(c[0].depth, 0.2f, 1e-4f);
  // The axis through the face.
  const ZShapeAACapsule through{V(0, -0.5f, 0), 0.5f, 1.0f};
  EXPECT_EQ(CallCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_AACAPSULE, &floor, &through, nullptr, c), 1);
  // Only an edge within the radius.
  const ZShapeTriangle ledge{{V(0.3f, 1, -1), V(0.3f, 1, 1), V(3, 1, 0)}, V(0, 1, 0)};
  const ZShapeAACapsule post{V(0, 0, 0), 0.5f, 2.0f};
  ASSERT_EQ(CallCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_AACAPSULE, &ledge, &post, nullptr, c), 1);
  EXPECT_VEC3(c[0].normal, 1, 0, 0, 1e-4f);
  EXPECT_NEAR(c[0].depth, 0.2f, 1e-4f);
  EXPECT_VEC3(c[0].point, 0.15f, 1, 0, 1e-4f);
  const ZShapeAACapsule aside{V(20, 0, 0), 0.5f, 2.0f};
  EXPECT_EQ(CallCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_AACAPSULE, &ledge, &aside, nullptr, c), 0);
  // The oriented capsule lying on its side above the face.
  const ZShapeCapsule lying{V(0, 0.3f, 0), TurnZ(1.5707964f), 0.5f, 1.0f};
  ASSERT_GE(CallCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_CAPSULE, &floor, &lying, nullptr, c), 1);
  EXPECT_VEC3(c[0].normal, 0, -1, 0, 1e-4f);
  EXPECT_NEAR(c[0].point.y, 0.0f, 1e-4f);
  EXPECT_NEAR(c[0].depth, 0.2f, 1e-4f);
  // The reversed cells of the capsule rows now reach these routines.
  ASSERT_EQ(CallCell(ZCOLCLASS_AACAPSULE, ZCOLCLASS_TRIANGLE, &resting, &floor, nullptr, c), 1);
  EXPECT_VEC3(c[0].normal, 0, 1, 0, 1e-4f);
  ASSERT_GE(CallCell(ZCOLCLASS_CAPSULE, ZCOLCLASS_TRIANGLE, &lying, &floor, nullptr, c), 1);
  EXPECT_VEC3(c[0].normal, 0, 1, 0, 1e-4f);
}

TEST(TriangleAgainstCylinder, ReversedCellsMirrorTheCylinderRows) {
  const ZShapeTriangle floor = Flat(0.0f);
  const ZShapeAACylinder upright{V(0, -0.2f, 0), 0.5f, 1.0f};
  const ZShapeCylinder turned{V(0, -0.2f, 0), TurnY(0.4f), 0.5f, 1.0f};
  const struct {
    int column;
    const void* shape;
  } cases[] = {{ZCOLCLASS_AACYLINDER, &upright}, {ZCOLCLASS_CYLINDER, &turned},
               {ZCOLCLASS_AACONE, &upright},     {ZCOLCLASS_CONE, &turned}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.column);
    ZContact forward[4], reversed[4];
    const int n = CallCell(k.column, ZCOLCLASS_TRIANGLE, k.shape, &floor, nullptr, forward);
    // This must come before the comparison of counts: if both cells were empty, both calls would
    // return -1 and the counts would match.
    ASSERT_GE(n, 1);
    ASSERT_EQ(CallCell(ZCOLCLASS_TRIANGLE, k.column, &floor, k.shape, nullptr, reversed), n);
    EXPECT_VEC3(reversed[0].normal, -forward[0].normal.x, -forward[0].normal.y, -forward[0].normal.z, 1e-5f);
  }
}

}  // namespace

namespace {

TEST(MeshRow, ReversedCellsMirrorThePrimitiveRows) {
  MeshImage floor(assetkit::WriteCmesGrid(Floor(), 2, 1, 2));
  const ZShapeSphere ball{V(1, 0.3f, 1), 0.5f};
  const ZShapeAABox aabox{V(0.6f, -0.1f, 0.6f), V(1.4f, 0.5f, 1.4f)};
  const ZShapeBox box{V(1, 0.2f, 1), TurnY(0.5f), V(0.3f, 0.3f, 0.3f)};
  const ZShapeAACapsule upright{V(1, 0.3f, 1), 0.5f, 1.0f};
  const ZShapeCapsule turned{V(1, 0.3f, 1), TurnY(0.5f), 0.5f, 1.0f};
  const ZShapeAACylinder post{V(1, -0.2f, 1), 0.5f, 1.0f};
  const ZShapeCylinder turnedPost{V(1, -0.2f, 1), TurnY(0.5f), 0.5f, 1.0f};
  const struct {
    std::int32_t kind;
    const void* shape;
  } cases[] = {{ZBODYTYPE_SPHERE, &ball},         {ZBODYTYPE_AABOX, &aabox},         {ZBODYTYPE_BOX, &box},
               {ZBODYTYPE_AACAPSULE, &upright},   {ZBODYTYPE_CAPSULE, &turned},      {ZBODYTYPE_AACYLINDER, &post},
               {ZBODYTYPE_CYLINDER, &turnedPost}, {ZBODYTYPE_AACONE, &post},         {ZBODYTYPE_CONE, &turnedPost}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    ZContact forward[16] = {}, reversed[16] = {};
    const int n =
        zcCollide(k.kind, k.shape, ZBODYTYPE_MESH, floor.mesh(), nullptr, nullptr, nullptr, kAll, forward, 16);
    ASSERT_GE(n, 1);
    ASSERT_EQ(zcCollide(ZBODYTYPE_MESH, floor.mesh(), k.kind, k.shape, nullptr, nullptr, nullptr, kAll, reversed, 16),
              n);
    // Contacts are compared index by index, so both orders must report them in the same sequence,
    // not just in the same number.
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_VEC3(reversed[i].normal, -forward[i].normal.x, -forward[i].normal.y, -forward[i].normal.z, 1e-5f);
      // The mesh is recorded on the side of its operand. As first operand it is mesh A, and mesh B
      // stays null because the other shape is a primitive.
      EXPECT_EQ(zcContactMeshA(&reversed[i]), floor.mesh());
      EXPECT_EQ(zcContactMeshB(&reversed[i]), nullptr);
    }
    const ZShapeSphere far{V(1, 9, 1), 0.5f};
    EXPECT_EQ(zcCollide(ZBODYTYPE_MESH, floor.mesh(), ZBODYTYPE_SPHERE, &far, nullptr, nullptr, nullptr, kAll,
                        reversed, 16),
              0);
  }
}

}  // namespace
