// The pair matrix and the per-class tables. Cells whose routine is not written
// yet stay null: zcCollide logs such a pair and reports no contact. The codes
// say what each cell is to hold; a routine is entered by name in Cell below.
#include "engine/collision/dispatch_internal.h"
#include "engine/collision/mesh_internal.h"
#include "engine/collision/pair_internal.h"

// Columns: Point Line Triangle Plane Mesh AACylinder Cylinder AABox Box Sphere
// AACapsule Capsule Combined TriList AACone Cone User NoCollision AlwaysCollide.
const char* const zcPairMatrixCodes[ZCOLCLASS_COUNT] = {
    "OOOOOOOOOOOO-TOO-NA",  // Point
    "OOOOOOOOOOOO-TOO-NA",  // Line
    "RROOORROOOOO-TFF-NA",  // Triangle
    "-------------------",  // Plane
    "RRROORRRRORR-TFF-NA",  // Mesh
    "RROOOOOOOOOO-TFF-NA",  // AACylinder
    "RROOOROOOOOO-TFF-NA",  // Cylinder
    "RRROOOOOOORR-TOR-NA",  // AABox
    "RRROORRROORR-TRR-NA",  // Box
    "RROOOOOOOOOO-TOO-NA",  // Sphere
    "RRROORROOOOO-TFF-NA",  // AACapsule
    "RRROORROOOOO-TFF-NA",  // Capsule
    "-------------------",  // Combined
    "TTTTTTTTTTTT-TTT-NA",  // TriList
    "RRFOFFFOOOFF-TOO-NA",  // AACone
    "RRFOFFFOOOFF-TRO-NA",  // Cone
    "-------------------",  // User
    "NNNNNNNNNNNNNNNNNNN",  // NoCollision
    "AAAAAAAAAAAAAAAAANA",  // AlwaysCollide
};

namespace {

constexpr const char* kCodes[ZCOLCLASS_COUNT] = {
    "OOOOOOOOOOOO-TOO-NA", "OOOOOOOOOOOO-TOO-NA", "RROOORROOOOO-TFF-NA", "-------------------",
    "RRROORRRRORR-TFF-NA", "RROOOOOOOOOO-TFF-NA", "RROOOROOOOOO-TFF-NA", "RRROOOOOOORR-TOR-NA",
    "RRROORRROORR-TRR-NA", "RROOOOOOOOOO-TOO-NA", "RRROORROOOOO-TFF-NA", "RRROORROOOOO-TFF-NA",
    "-------------------", "TTTTTTTTTTTT-TTT-NA", "RRFOFFFOOOFF-TOO-NA", "RRFOFFFOOOFF-TRO-NA",
    "-------------------", "NNNNNNNNNNNNNNNNNNN", "AAAAAAAAAAAAAAAAANA",
};

// The routine written for a cell so far, or null.
constexpr ZPairRoutine Cell(int row, int column) {
  const char code = kCodes[row][column];
  if (code == 'N') return zcCollideNoCollision;
  if (code == 'A') return zcCollideAlwaysCollide;
  if (row == 0 && column == ZCOLCLASS_TRILIST) return zcCollidePointTriList;
  if (row == 1 && column == ZCOLCLASS_TRILIST) return zcCollideLineTriList;
  if (row == 2 && column == ZCOLCLASS_TRILIST) return zcCollideTriangleTriList;
  if (row == 4 && column == ZCOLCLASS_TRILIST) return zcCollideMeshTriList;
  if (row == 5 && column == ZCOLCLASS_TRILIST) return zcCollideAACylinderTriList;
  if (row == 6 && column == ZCOLCLASS_TRILIST) return zcCollideCylinderTriList;
  if (row == 7 && column == ZCOLCLASS_TRILIST) return zcCollideAABoxTriList;
  if (row == 8 && column == ZCOLCLASS_TRILIST) return zcCollideBoxTriList;
  if (row == 9 && column == ZCOLCLASS_TRILIST) return zcCollideSphereTriList;
  if (row == 10 && column == ZCOLCLASS_TRILIST) return zcCollideAACapsuleTriList;
  if (row == 11 && column == ZCOLCLASS_TRILIST) return zcCollideCapsuleTriList;
  if (row == 14 && column == ZCOLCLASS_TRILIST) return zcCollideAAConeTriList;
  if (row == 15 && column == ZCOLCLASS_TRILIST) return zcCollideConeTriList;
  if (row == ZCOLCLASS_TRILIST && column == 0) return zcCollideTriListPoint;
  if (row == ZCOLCLASS_TRILIST && column == 1) return zcCollideTriListLine;
  if (row == ZCOLCLASS_TRILIST && column == 2) return zcCollideTriListTriangle;
  if (row == ZCOLCLASS_TRILIST && column == 3) return zcCollideTriListPlane;
  if (row == ZCOLCLASS_TRILIST && column == 4) return zcCollideTriListMesh;
  if (row == ZCOLCLASS_TRILIST && column == 5) return zcCollideTriListAACylinder;
  if (row == ZCOLCLASS_TRILIST && column == 6) return zcCollideTriListCylinder;
  if (row == ZCOLCLASS_TRILIST && column == 7) return zcCollideTriListAABox;
  if (row == ZCOLCLASS_TRILIST && column == 8) return zcCollideTriListBox;
  if (row == ZCOLCLASS_TRILIST && column == 9) return zcCollideTriListSphere;
  if (row == ZCOLCLASS_TRILIST && column == 10) return zcCollideTriListAACapsule;
  if (row == ZCOLCLASS_TRILIST && column == 11) return zcCollideTriListCapsule;
  if (row == ZCOLCLASS_TRILIST && column == 13) return zcCollideTriListTriList;
  if (row == ZCOLCLASS_TRILIST && column == 14) return zcCollideTriListAACone;
  if (row == ZCOLCLASS_TRILIST && column == 15) return zcCollideTriListCone;
  // Own routines and reverse wrappers written so far; the others join as they are written.
  if (row == ZCOLCLASS_POINT && column == ZCOLCLASS_TRIANGLE) return zcCollidePointTriangle;
  if (row == ZCOLCLASS_POINT && column == ZCOLCLASS_MESH) return zcCollidePointMesh;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_LINE) return zcCollideLineLine;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_TRIANGLE) return zcCollideLineTriangle;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_PLANE) return zcCollideLinePlane;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_MESH) return zcCollideLineMesh;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_AABOX) return zcCollideLineAABox;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_BOX) return zcCollideLineBox;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_POINT) return zcCollideTrianglePoint;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_LINE) return zcCollideTriangleLine;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_TRIANGLE) return zcCollideTriangleTriangle;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_PLANE) return zcCollideTrianglePlane;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_MESH) return zcCollideTriangleMesh;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_AABOX) return zcCollideTriangleAABox;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_BOX) return zcCollideTriangleBox;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_SPHERE) return zcCollideTriangleSphere;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_POINT) return zcCollideMeshPoint;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_LINE) return zcCollideMeshLine;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_TRIANGLE) return zcCollideMeshTriangle;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_PLANE) return zcCollideMeshPlane;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_MESH) return zcCollideMeshMesh;
  if (row == ZCOLCLASS_SPHERE && column == ZCOLCLASS_TRIANGLE) return zcCollideSphereTriangle;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_POINT) return zcCollideLinePoint;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_AACYLINDER) return zcCollideLineAACylinder;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_CYLINDER) return zcCollideLineCylinder;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_SPHERE) return zcCollideLineSphere;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_AACAPSULE) return zcCollideLineAACapsule;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_CAPSULE) return zcCollideLineCapsule;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_AACONE) return zcCollideLineAACone;
  if (row == ZCOLCLASS_LINE && column == ZCOLCLASS_CONE) return zcCollideLineCone;
  // A cone meets a triangle or a mesh as the cylinder of its size.
  if (row == ZCOLCLASS_TRIANGLE && (column == ZCOLCLASS_AACYLINDER || column == ZCOLCLASS_AACONE))
    return zcCollideTriangleAACylinder;
  if (row == ZCOLCLASS_TRIANGLE && (column == ZCOLCLASS_CYLINDER || column == ZCOLCLASS_CONE))
    return zcCollideTriangleCylinder;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_AACAPSULE) return zcCollideTriangleAACapsule;
  if (row == ZCOLCLASS_TRIANGLE && column == ZCOLCLASS_CAPSULE) return zcCollideTriangleCapsule;
  if (row == ZCOLCLASS_MESH && (column == ZCOLCLASS_AACYLINDER || column == ZCOLCLASS_AACONE))
    return zcCollideMeshAACylinder;
  if (row == ZCOLCLASS_MESH && (column == ZCOLCLASS_CYLINDER || column == ZCOLCLASS_CONE))
    return zcCollideMeshCylinder;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_AABOX) return zcCollideMeshAABox;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_BOX) return zcCollideMeshBox;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_SPHERE) return zcCollideMeshSphere;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_AACAPSULE) return zcCollideMeshAACapsule;
  if (row == ZCOLCLASS_MESH && column == ZCOLCLASS_CAPSULE) return zcCollideMeshCapsule;
  // The rows' own table last; it gives null for a cell without a routine. Its
  // result is returned, never compared: a sanitized build does not treat a
  // function's address as a constant it can test.
  return zcPrimitiveRowsCell(row, column);
}

constexpr std::array<ZPairRoutine, ZCOLCLASS_COUNT * ZCOLCLASS_STRIDE> BuildMatrix() {
  std::array<ZPairRoutine, ZCOLCLASS_COUNT * ZCOLCLASS_STRIDE> m{};
  for (int row = 0; row < ZCOLCLASS_COUNT; ++row)
    for (int column = 0; column < ZCOLCLASS_COUNT; ++column) m[row * ZCOLCLASS_STRIDE + column] = Cell(row, column);
  return m;
}

}  // namespace

constinit std::array<ZPairRoutine, ZCOLCLASS_COUNT * ZCOLCLASS_STRIDE> zcPairMatrix = BuildMatrix();

// Swept bounds of each class; the rows' routines join as they are written.
constinit ZSweptBoundsRoutine zcSweptBoundsTable[ZCOLCLASS_COUNT] = {
    zPointSweptBounds, zLineSweptBounds, zTriangleSweptBounds, zcPlaneBounds, zMeshSweptBounds, zAACylinderSweptBounds,
    zCylinderSweptBounds, zAABoxSweptBounds, zBoxSweptBounds, zSphereSweptBounds, zAACapsuleSweptBounds,
    zCapsuleSweptBounds, nullptr, zcTriListBounds, zAAConeSweptBounds, zConeSweptBounds, nullptr, nullptr, nullptr,
};
// World boxes of each class (none for Plane, TriList, Combined, User, NoCollision, AlwaysCollide).
constinit ZWorldBoxRoutine zcWorldBoxTable[ZCOLCLASS_COUNT] = {
    zPointBounds,  zLineBounds,     zTriangleBounds,  nullptr, zMeshBounds,      zAACylinderBounds,
    zCylinderBounds, zAABoxBounds,  zBoxBounds,       zSphereBounds, zAACapsuleBounds, zCapsuleBounds,
    nullptr,       nullptr,         zAAConeBounds,    zConeBounds,
};
constinit ZPairRoutine zcPlaneTriangleRoutine = zcCollidePlaneTriangle;
