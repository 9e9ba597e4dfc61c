// The pair routines of the primitive rows (point, sphere, boxes, cylinders,
// capsules, cones): their declarations, the helpers they share and the matrix
// cells they fill. Not for use outside engine/collision.
#pragma once

#include <cstdint>

#include "engine/collision/dispatch_internal.h"
#include "engine/collision/mesh_internal.h"

// Shared tolerances: below kPairDegenerate a size counts as nothing (a sphere
// becomes a point), kPairSlack is the slack of the inside and parallel tests.
inline constexpr float kPairDegenerate = 1e-05f;
inline constexpr float kPairSlack = 0.002f;

// ---------------------------------------------------------------------------
// Point row (pair_point.cpp)

ZC_DECLARE_PAIR(zcCollidePointPoint)
ZC_DECLARE_PAIR(zcCollidePointLine)
ZC_DECLARE_PAIR(zcCollidePointPlane)
ZC_DECLARE_PAIR(zcCollidePointSphere)
ZC_DECLARE_PAIR(zcCollidePointAABox)
ZC_DECLARE_PAIR(zcCollidePointBox)
ZC_DECLARE_PAIR(zcCollidePointAACylinder)
ZC_DECLARE_PAIR(zcCollidePointAACone)
ZC_DECLARE_PAIR(zcCollidePointCylinder)
ZC_DECLARE_PAIR(zcCollidePointCone)
ZC_DECLARE_PAIR(zcCollidePointAACapsule)
ZC_DECLARE_PAIR(zcCollidePointCapsule)
void zPointSweptBounds(const void* point, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference);
void zPointBounds(const void* point, ZVector* box);

// ---------------------------------------------------------------------------
// Sphere row (pair_sphere.cpp)

ZC_DECLARE_PAIR(zcCollideSpherePoint)
ZC_DECLARE_PAIR(zcCollideSphereLine)
ZC_DECLARE_PAIR(zcCollideSpherePlane)
ZC_DECLARE_PAIR(zcCollideSphereMesh)
ZC_DECLARE_PAIR(zcCollideSphereSphere)
ZC_DECLARE_PAIR(zcCollideSphereAABox)
ZC_DECLARE_PAIR(zcCollideSphereBox)
ZC_DECLARE_PAIR(zcCollideSphereAACylinder)
ZC_DECLARE_PAIR(zcCollideSphereCylinder)
ZC_DECLARE_PAIR(zcCollideSphereAACone)
ZC_DECLARE_PAIR(zcCollideSphereCone)
ZC_DECLARE_PAIR(zcCollideSphereAACapsule)
ZC_DECLARE_PAIR(zcCollideSphereCapsule)
// The static part of zcCollideSphereAABox.
ZC_DECLARE_PAIR(zSphereAABoxStatic)
void zSphereSweptBounds(const void* sphere, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference);
void zSphereBounds(const void* sphere, ZVector* box);

// ---------------------------------------------------------------------------
// AABox row (pair_aabox.cpp)

ZC_DECLARE_PAIR(zcCollideAABoxPoint)
ZC_DECLARE_PAIR(zcCollideAABoxLine)
ZC_DECLARE_PAIR(zcCollideAABoxTriangle)
ZC_DECLARE_PAIR(zcCollideAABoxPlane)
ZC_DECLARE_PAIR(zcCollideAABoxMesh)
ZC_DECLARE_PAIR(zcCollideAABoxAABox)
ZC_DECLARE_PAIR(zcCollideAABoxBox)
ZC_DECLARE_PAIR(zcCollideAABoxSphere)
ZC_DECLARE_PAIR(zcCollideAABoxCapsule)
void zAABoxSweptBounds(const void* box, ZVector* out, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference);
void zAABoxBounds(const void* box, ZVector* out);
void zAABoxProjectOnAxis(float* minimum, float* maximum, const ZShapeAABox* box, const ZVector* direction);
void zBoxProjectOnAxis(float* minimum, float* maximum, const ZVector* centre, const ZVector* halfExtents,
                       const ZVector* direction);
void zAABoxSupportCorner(ZVector* corner, const ZVector* direction, const ZShapeAABox* box);
void zVectorAddScalar(ZVector* out, const ZVector* v, float s);
void zVectorSubtractScalar(ZVector* out, const ZVector* v, float s);

// ---------------------------------------------------------------------------
// Box row (pair_obox.cpp)

ZC_DECLARE_PAIR(zcCollideBoxPoint)
ZC_DECLARE_PAIR(zcCollideBoxLine)
ZC_DECLARE_PAIR(zcCollideBoxTriangle)
ZC_DECLARE_PAIR(zcCollideBoxPlane)
ZC_DECLARE_PAIR(zcCollideBoxMesh)
ZC_DECLARE_PAIR(zcCollideBoxAACylinder)
ZC_DECLARE_PAIR(zcCollideBoxCylinder)
ZC_DECLARE_PAIR(zcCollideBoxAABox)
ZC_DECLARE_PAIR(zcCollideBoxBox)
ZC_DECLARE_PAIR(zcCollideBoxSphere)
ZC_DECLARE_PAIR(zcCollideBoxAACapsule)
ZC_DECLARE_PAIR(zcCollideBoxCapsule)
ZC_DECLARE_PAIR(zcCollideBoxAACone)
ZC_DECLARE_PAIR(zcCollideBoxCone)
// The sub-mesh callback of zcCollideBoxMesh (user: the mesh query).
int zCollideBoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user);
void zBoxSweptBounds(const void* box, ZVector* out, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference);
void zBoxBounds(const void* box, ZVector* out);

// ---------------------------------------------------------------------------
// Capsule row (pair_ocapsule.cpp)

ZC_DECLARE_PAIR(zcCollideCapsulePoint)
ZC_DECLARE_PAIR(zcCollideCapsuleLine)
ZC_DECLARE_PAIR(zcCollideCapsuleTriangle)
ZC_DECLARE_PAIR(zcCollideCapsulePlane)
ZC_DECLARE_PAIR(zcCollideCapsuleMesh)
ZC_DECLARE_PAIR(zcCollideCapsuleAACylinder)
ZC_DECLARE_PAIR(zcCollideCapsuleCylinder)
ZC_DECLARE_PAIR(zcCollideCapsuleAABox)
ZC_DECLARE_PAIR(zcCollideCapsuleBox)
ZC_DECLARE_PAIR(zcCollideCapsuleSphere)
ZC_DECLARE_PAIR(zcCollideCapsuleAACapsule)
ZC_DECLARE_PAIR(zcCollideCapsuleCapsule)
int zCollideCapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user);
void zCapsuleSweptBounds(const void* capsule, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference);
void zCapsuleBounds(const void* capsule, ZVector* box);

// ---------------------------------------------------------------------------
// Helpers shared by the rows (pair_point.cpp)

namespace zcpair {

// Which contact fields a request asks for.
inline bool Wants(std::uint32_t flags, std::uint32_t field) { return (flags & field) != 0; }

// Writes the fields of a contact found at the start of the step: time 0, the
// reference as second point; each only when requested. startOverlap is the
// caller's.
void WriteStatic(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float depth,
                 const ZVector& reference);

// The start-overlap rule of a swept test that found its static contact:
// marks the first contact and says whether to stop with 1 (overlap only).
bool MarkStartOverlap(ZContact* contacts, std::uint32_t flags, const ZVector* motionA, const ZVector* motionB);

// The routine of a matrix cell at call time, or null while that cell is empty;
// the rows here lean on the segment routines without binding to them early.
ZPairRoutine CellRoutine(std::int32_t classA, std::int32_t classB);

// A reversed cell whose mirror (mirrorRow, mirrorColumn) belongs to a row that
// may not be written yet: the mirror is looked up when called, and a missing
// one is logged as the dispatcher logs an empty cell (row, column: the names).
int ReverseThroughCell(std::int32_t mirrorRow, std::int32_t mirrorColumn, const char* row, const char* column,
                       std::int32_t nullSecondMotion, const void* a, const void* b, const ZVector* motionA,
                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                       int capacity);

// Sweeps the point p along v by testing the segment p .. p + v against b with
// the segment routine `line` (null: no contact). Contacts are rewritten as a
// moving point's: time along v, normal against the motion, second point =
// reference + (contact - p), depth 0; the earlier first when time is asked.
int SweepPointThroughSegment(ZPairRoutine line, const void* b, const ZVector& p, const ZVector& v,
                             const ZVector& reference, std::uint32_t flags, std::uint32_t passFlags,
                             ZContact* contacts, int capacity);

// The time of `point` along the step p .. p + v, read on the first axis v moves on.
float TimeAlong(const ZVector& point, const ZVector& p, const ZVector& v);

// Rotation of a quaternion's conjugate: carries world directions into the shape's frame.
ZQuaternion Conjugate(const ZQuaternion& q);
// R(q) (p - centre) + centre.
ZVector RotateAbout(const ZVector& p, const ZVector& centre, const ZQuaternion& q);
ZVector Rotate(const ZVector& v, const ZQuaternion& q);

}  // namespace zcpair

// The cells these rows fill; dispatch_matrix.cpp asks here before leaving a
// cell empty. Null for every cell these rows do not own.
constexpr ZPairRoutine zcPrimitiveRowsCell(int row, int column) {
  switch (row) {
    case ZCOLCLASS_POINT:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollidePointPoint;
        case ZCOLCLASS_LINE: return zcCollidePointLine;
        case ZCOLCLASS_PLANE: return zcCollidePointPlane;
        case ZCOLCLASS_SPHERE: return zcCollidePointSphere;
        case ZCOLCLASS_AABOX: return zcCollidePointAABox;
        case ZCOLCLASS_BOX: return zcCollidePointBox;
        case ZCOLCLASS_AACYLINDER: return zcCollidePointAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollidePointCylinder;
        case ZCOLCLASS_AACAPSULE: return zcCollidePointAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollidePointCapsule;
        case ZCOLCLASS_AACONE: return zcCollidePointAACone;
        case ZCOLCLASS_CONE: return zcCollidePointCone;
        default: return nullptr;
      }
    case ZCOLCLASS_SPHERE:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideSpherePoint;
        case ZCOLCLASS_LINE: return zcCollideSphereLine;
        case ZCOLCLASS_PLANE: return zcCollideSpherePlane;
        case ZCOLCLASS_MESH: return zcCollideSphereMesh;
        case ZCOLCLASS_SPHERE: return zcCollideSphereSphere;
        case ZCOLCLASS_AABOX: return zcCollideSphereAABox;
        case ZCOLCLASS_BOX: return zcCollideSphereBox;
        case ZCOLCLASS_AACYLINDER: return zcCollideSphereAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideSphereCylinder;
        case ZCOLCLASS_AACAPSULE: return zcCollideSphereAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideSphereCapsule;
        case ZCOLCLASS_AACONE: return zcCollideSphereAACone;
        case ZCOLCLASS_CONE: return zcCollideSphereCone;
        default: return nullptr;
      }
    case ZCOLCLASS_AABOX:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideAABoxPoint;
        case ZCOLCLASS_LINE: return zcCollideAABoxLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideAABoxTriangle;
        case ZCOLCLASS_PLANE: return zcCollideAABoxPlane;
        case ZCOLCLASS_MESH: return zcCollideAABoxMesh;
        case ZCOLCLASS_AABOX: return zcCollideAABoxAABox;
        case ZCOLCLASS_BOX: return zcCollideAABoxBox;
        case ZCOLCLASS_SPHERE: return zcCollideAABoxSphere;
        case ZCOLCLASS_CAPSULE: return zcCollideAABoxCapsule;
        default: return nullptr;
      }
    case ZCOLCLASS_BOX:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideBoxPoint;
        case ZCOLCLASS_LINE: return zcCollideBoxLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideBoxTriangle;
        case ZCOLCLASS_PLANE: return zcCollideBoxPlane;
        case ZCOLCLASS_MESH: return zcCollideBoxMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideBoxAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideBoxCylinder;
        case ZCOLCLASS_AABOX: return zcCollideBoxAABox;
        case ZCOLCLASS_BOX: return zcCollideBoxBox;
        case ZCOLCLASS_SPHERE: return zcCollideBoxSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideBoxAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideBoxCapsule;
        case ZCOLCLASS_AACONE: return zcCollideBoxAACone;
        case ZCOLCLASS_CONE: return zcCollideBoxCone;
        default: return nullptr;
      }
    case ZCOLCLASS_CAPSULE:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideCapsulePoint;
        case ZCOLCLASS_LINE: return zcCollideCapsuleLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideCapsuleTriangle;
        case ZCOLCLASS_PLANE: return zcCollideCapsulePlane;
        case ZCOLCLASS_MESH: return zcCollideCapsuleMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideCapsuleAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideCapsuleCylinder;
        case ZCOLCLASS_AABOX: return zcCollideCapsuleAABox;
        case ZCOLCLASS_BOX: return zcCollideCapsuleBox;
        case ZCOLCLASS_SPHERE: return zcCollideCapsuleSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideCapsuleAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideCapsuleCapsule;
        // A cone meets the capsule as the cylinder of its size.
        case ZCOLCLASS_AACONE: return zcCollideCapsuleAACylinder;
        case ZCOLCLASS_CONE: return zcCollideCapsuleCylinder;
        default: return nullptr;
      }
    default: return nullptr;
  }
}
