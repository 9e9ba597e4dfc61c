// The pair routines of the primitive rows (point, sphere, boxes, cylinders,
// capsules, cones): their declarations, the helpers they share and the matrix
// cells they fill. Not for use outside engine/collision.
#pragma once

#include <cmath>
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
ZC_DECLARE_PAIR(zcCollideAABoxAACapsule)
ZC_DECLARE_PAIR(zcCollideAABoxAACylinder)
ZC_DECLARE_PAIR(zcCollideAABoxCylinder)
ZC_DECLARE_PAIR(zcCollideAABoxAACone)
ZC_DECLARE_PAIR(zcCollideAABoxCone)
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
// Upright cylinder row (pair_ucylinder.cpp); the upright cone meets most
// shapes as this cylinder.

ZC_DECLARE_PAIR(zcCollideAACylinderPoint)
ZC_DECLARE_PAIR(zcCollideAACylinderLine)
ZC_DECLARE_PAIR(zcCollideAACylinderTriangle)
ZC_DECLARE_PAIR(zcCollideAACylinderPlane)
ZC_DECLARE_PAIR(zcCollideAACylinderMesh)
ZC_DECLARE_PAIR(zcCollideAACylinderAACylinder)
ZC_DECLARE_PAIR(zcCollideAACylinderCylinder)
ZC_DECLARE_PAIR(zcCollideAACylinderAABox)
ZC_DECLARE_PAIR(zcCollideAACylinderBox)
ZC_DECLARE_PAIR(zcCollideAACylinderSphere)
ZC_DECLARE_PAIR(zcCollideAACylinderAACapsule)
ZC_DECLARE_PAIR(zcCollideAACylinderCapsule)
void zAACylinderProjectOnAxis(float* minimum, float* maximum, const ZShapeAACylinder* cylinder,
                              const ZVector* direction);
void zAACylinderSweptBounds(const void* cylinder, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference);
void zAACylinderBounds(const void* cylinder, ZVector* box);

// ---------------------------------------------------------------------------
// Oriented cylinder and cone rows (pair_ocylinder.cpp)

ZC_DECLARE_PAIR(zcCollideCylinderPoint)
ZC_DECLARE_PAIR(zcCollideCylinderLine)
ZC_DECLARE_PAIR(zcCollideCylinderTriangle)
ZC_DECLARE_PAIR(zcCollideCylinderPlane)
ZC_DECLARE_PAIR(zcCollideCylinderMesh)
ZC_DECLARE_PAIR(zcCollideCylinderAACylinder)
ZC_DECLARE_PAIR(zcCollideCylinderCylinder)
ZC_DECLARE_PAIR(zcCollideCylinderAABox)
ZC_DECLARE_PAIR(zcCollideCylinderBox)
ZC_DECLARE_PAIR(zcCollideCylinderSphere)
ZC_DECLARE_PAIR(zcCollideCylinderAACapsule)
ZC_DECLARE_PAIR(zcCollideCylinderCapsule)
ZC_DECLARE_PAIR(zcCollideConePoint)
ZC_DECLARE_PAIR(zcCollideConeLine)
ZC_DECLARE_PAIR(zcCollideConePlane)
ZC_DECLARE_PAIR(zcCollideConeAABox)
ZC_DECLARE_PAIR(zcCollideConeBox)
ZC_DECLARE_PAIR(zcCollideConeSphere)
ZC_DECLARE_PAIR(zcCollideConeAACone)
ZC_DECLARE_PAIR(zcCollideConeCone)
int zCollideCylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user);
// Smallest and largest n . x over the cone.
void zConeInterval(float* minimum, float* maximum, const ZShapeCone* cone, const ZVector* n);
// The upright cone's farthest point along d: apex, base centre or a rim point.
void zAAConeSupportPoint(ZVector* out, const ZVector* d, const ZShapeAACone* cone);
void zCylinderSweptBounds(const void* cylinder, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference);
void zCylinderBounds(const void* cylinder, ZVector* box);
void zConeSweptBounds(const void* cone, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference);
void zConeBounds(const void* cone, ZVector* box);

// ---------------------------------------------------------------------------
// Upright capsule and cone rows (pair_ucapsule.cpp)

ZC_DECLARE_PAIR(zcCollideAACapsulePoint)
ZC_DECLARE_PAIR(zcCollideAACapsuleLine)
ZC_DECLARE_PAIR(zcCollideAACapsuleTriangle)
ZC_DECLARE_PAIR(zcCollideAACapsulePlane)
ZC_DECLARE_PAIR(zcCollideAACapsuleMesh)
ZC_DECLARE_PAIR(zcCollideAACapsuleAACylinder)
ZC_DECLARE_PAIR(zcCollideAACapsuleCylinder)
ZC_DECLARE_PAIR(zcCollideAACapsuleAABox)
ZC_DECLARE_PAIR(zcCollideAACapsuleBox)
ZC_DECLARE_PAIR(zcCollideAACapsuleSphere)
ZC_DECLARE_PAIR(zcCollideAACapsuleAACapsule)
ZC_DECLARE_PAIR(zcCollideAACapsuleCapsule)
ZC_DECLARE_PAIR(zcCollideAAConePoint)
ZC_DECLARE_PAIR(zcCollideAAConeLine)
ZC_DECLARE_PAIR(zcCollideAAConePlane)
ZC_DECLARE_PAIR(zcCollideAAConeAABox)
ZC_DECLARE_PAIR(zcCollideAAConeBox)
ZC_DECLARE_PAIR(zcCollideAAConeSphere)
ZC_DECLARE_PAIR(zcCollideAAConeAACone)
ZC_DECLARE_PAIR(zcCollideAAConeCone)
void zAACapsuleSweptBounds(const void* capsule, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference);
void zAACapsuleBounds(const void* capsule, ZVector* box);
void zAAConeSweptBounds(const void* cone, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference);
void zAAConeBounds(const void* cone, ZVector* box);
void zAACapsuleProjectOnAxis(float* minimum, float* maximum, const ZShapeAACapsule* capsule, const ZVector* n);
void zAACapsuleSupportPoint(ZVector* out, const ZVector* d, const ZShapeAACapsule* capsule);
void zAAConeProjectOnAxis(float* minimum, float* maximum, const ZShapeAACone* cone, const ZVector* n);

// ---------------------------------------------------------------------------
// Shape helpers no pair routine calls (pair_intervals.cpp)

// Smallest and largest n . x over the shape (n need not be unit length).
void zSphereProjectOnAxis(float* minimum, float* maximum, const ZShapeSphere* sphere, const ZVector* n);
void zOrientedBoxProjectOnAxis(float* minimum, float* maximum, const ZShapeBox* box, const ZVector* n);
void zCapsuleProjectOnAxis(float* minimum, float* maximum, const ZShapeCapsule* capsule, const ZVector* n);
void zCylinderProjectOnAxis(float* minimum, float* maximum, const ZShapeCylinder* cylinder, const ZVector* n);
// The oriented cone's farthest point along d.
void zConeSupportPoint(ZVector* out, const ZVector* d, const ZShapeCone* cone);
// 1 when point lies within the radius of the ray start .. start + length x
// direction (direction of unit length), the ends rounded.
int zPointNearRay(const ZVector* point, const ZVector* start, const ZVector* direction, float length,
                  float radiusSquared);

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

// zCollideWithAABoxFacesAndEdges with the overlap-only stop taken after the
// face filter: a face's bare overlap answer carries no point the filter could
// judge, so the faces run with full contacts and the stop follows. Returns the count.
int FacesAndEdges(const ZVector* box, ZPairRoutine segmentRoutine, ZPairRoutine planeRoutine, ZBoxFaceQuery* q);

// The time of `point` along the step p .. p + v, read on the first axis v moves on.
float TimeAlong(const ZVector& point, const ZVector& p, const ZVector& v);

// Rotation of a quaternion's conjugate: carries world directions into the shape's frame.
ZQuaternion Conjugate(const ZQuaternion& q);
// R(q) (p - centre) + centre.
ZVector RotateAbout(const ZVector& p, const ZVector& centre, const ZQuaternion& q);
ZVector Rotate(const ZVector& v, const ZQuaternion& q);
// The rotation a quaternion stands for, as a unit quaternion. The box
// routines build their rotation with the unit-length formula, which shears
// and stretches a box handed a longer or shorter quaternion (a body turned
// about an axis that was never normalised): such a box seemed to stand apart
// from boxes it plainly cut through. A quaternion within rounding of unit
// length comes back as it stands, to the bit, and so does a zero or
// not-a-number one (there is no rotation in it to recover).
inline ZQuaternion UnitRotation(const ZQuaternion& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(n > 1e-12f) || !(n < 1e30f) || std::fabs(n - 1.0f) <= 1e-4f) return q;
  const float f = 1.0f / std::sqrt(n);
  return ZQuaternion{q.x * f, q.y * f, q.z * f, q.w * f};
}
// A quaternion's rotation worked out once for many vectors: turn(v) and
// turn.About(p, centre) give the bits of Rotate(v, q) and RotateAbout(p,
// centre, q), which build the rotation again for every vector.
// Back() is the turn of the conjugate quaternion, to the same bits.
struct Turn {
  // Inline, the products of zMatrixFromQuaternion term for term: a box pair
  // builds two turns.
  explicit Turn(const ZQuaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[0][1] = 2.0f * (x * y - z * w);
    m.m[0][2] = 2.0f * (x * z + y * w);
    m.m[1][0] = 2.0f * (x * y + z * w);
    m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m.m[1][2] = 2.0f * (y * z - x * w);
    m.m[2][0] = 2.0f * (x * z - y * w);
    m.m[2][1] = 2.0f * (y * z + x * w);
    m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
  }
  // Inline: the box routines turn a dozen vectors a pair.
  ZVector operator()(const ZVector& v) const {
    const float x = v.x, y = v.y, z = v.z;
    return zcm::V(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0], x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1],
                  x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2]);
  }
  ZVector About(const ZVector& p, const ZVector& centre) const;
  // Negating x, y and z of the quaternion swaps the signs of the products
  // with w and keeps the others, so each entry of the conjugate's rotation
  // is, bit for bit, the mirrored entry of this one.
  // Entry by entry (a copy of the whole matrix and a loop over the
  // rotation's entries left both on the stack, every box pair).
  Turn Back() const {
    Turn t;
    t.m.m[0][0] = m.m[0][0];
    t.m.m[0][1] = m.m[1][0];
    t.m.m[0][2] = m.m[2][0];
    t.m.m[1][0] = m.m[0][1];
    t.m.m[1][1] = m.m[1][1];
    t.m.m[1][2] = m.m[2][1];
    t.m.m[2][0] = m.m[0][2];
    t.m.m[2][1] = m.m[1][2];
    t.m.m[2][2] = m.m[2][2];
    t.m.m[0][3] = m.m[0][3];
    t.m.m[1][3] = m.m[1][3];
    t.m.m[2][3] = m.m[2][3];
    t.m.m[3][0] = m.m[3][0];
    t.m.m[3][1] = m.m[3][1];
    t.m.m[3][2] = m.m[3][2];
    t.m.m[3][3] = m.m[3][3];
    return t;
  }
  ZMatrix m;

 private:
  Turn() = default;
};
// The orientation q carried through the rotation part of m.
ZQuaternion TurnOrientation(const ZQuaternion& q, const ZMatrix& m);

// The separating-axis interval rule: A spans (a0, a1) and B (b0, b1) on u.
// 0 when they are apart; otherwise the overlap replaces the best one only
// when strictly smaller (1: it did, 2: it did not).
struct AxisBest {
  float overlap = 3.4028235e38f;
  ZVector normal{0.0f, 0.0f, 1.0f, 1.0f};
};
int IntervalRule(AxisBest& best, const ZVector& u, float a0, float a1, float b0, float b1);
// The upright cylinder's span along n (n need not be unit length).
void UprightCylinderInterval(float* lo, float* hi, const ZVector& base, float r, float h, const ZVector& n);
void OrientedCylinderInterval(float* lo, float* hi, const ZShapeCylinder* c, const ZVector& n);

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
        case ZCOLCLASS_AACAPSULE: return zcCollideAABoxAACapsule;
        case ZCOLCLASS_AACYLINDER: return zcCollideAABoxAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideAABoxCylinder;
        case ZCOLCLASS_AACONE: return zcCollideAABoxAACone;
        case ZCOLCLASS_CONE: return zcCollideAABoxCone;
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
    case ZCOLCLASS_AACYLINDER:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideAACylinderPoint;
        case ZCOLCLASS_LINE: return zcCollideAACylinderLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideAACylinderTriangle;
        case ZCOLCLASS_PLANE: return zcCollideAACylinderPlane;
        case ZCOLCLASS_MESH: return zcCollideAACylinderMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideAACylinderAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideAACylinderCylinder;
        case ZCOLCLASS_AABOX: return zcCollideAACylinderAABox;
        case ZCOLCLASS_BOX: return zcCollideAACylinderBox;
        case ZCOLCLASS_SPHERE: return zcCollideAACylinderSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideAACylinderAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideAACylinderCapsule;
        case ZCOLCLASS_AACONE: return zcCollideAACylinderAACylinder;
        case ZCOLCLASS_CONE: return zcCollideAACylinderCylinder;
        default: return nullptr;
      }
    case ZCOLCLASS_AACAPSULE:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideAACapsulePoint;
        case ZCOLCLASS_LINE: return zcCollideAACapsuleLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideAACapsuleTriangle;
        case ZCOLCLASS_PLANE: return zcCollideAACapsulePlane;
        case ZCOLCLASS_MESH: return zcCollideAACapsuleMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideAACapsuleAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideAACapsuleCylinder;
        case ZCOLCLASS_AABOX: return zcCollideAACapsuleAABox;
        case ZCOLCLASS_BOX: return zcCollideAACapsuleBox;
        case ZCOLCLASS_SPHERE: return zcCollideAACapsuleSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideAACapsuleAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideAACapsuleCapsule;
        case ZCOLCLASS_AACONE: return zcCollideAACapsuleAACylinder;
        case ZCOLCLASS_CONE: return zcCollideAACapsuleCylinder;
        default: return nullptr;
      }
    case ZCOLCLASS_AACONE:
      // The triangle, mesh, cylinder and capsule cells read the cone as its cylinder.
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideAAConePoint;
        case ZCOLCLASS_LINE: return zcCollideAAConeLine;
        case ZCOLCLASS_PLANE: return zcCollideAAConePlane;
        case ZCOLCLASS_AABOX: return zcCollideAAConeAABox;
        case ZCOLCLASS_BOX: return zcCollideAAConeBox;
        case ZCOLCLASS_SPHERE: return zcCollideAAConeSphere;
        case ZCOLCLASS_AACONE: return zcCollideAAConeAACone;
        case ZCOLCLASS_CONE: return zcCollideAAConeCone;
        case ZCOLCLASS_TRIANGLE: return zcCollideAACylinderTriangle;
        case ZCOLCLASS_MESH: return zcCollideAACylinderMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideAACylinderAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideAACylinderCylinder;
        case ZCOLCLASS_AACAPSULE: return zcCollideAACylinderAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideAACylinderCapsule;
        default: return nullptr;
      }
    case ZCOLCLASS_CYLINDER:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideCylinderPoint;
        case ZCOLCLASS_LINE: return zcCollideCylinderLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideCylinderTriangle;
        case ZCOLCLASS_PLANE: return zcCollideCylinderPlane;
        case ZCOLCLASS_MESH: return zcCollideCylinderMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideCylinderAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideCylinderCylinder;
        case ZCOLCLASS_AABOX: return zcCollideCylinderAABox;
        case ZCOLCLASS_BOX: return zcCollideCylinderBox;
        case ZCOLCLASS_SPHERE: return zcCollideCylinderSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideCylinderAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideCylinderCapsule;
        case ZCOLCLASS_AACONE: return zcCollideCylinderAACylinder;
        case ZCOLCLASS_CONE: return zcCollideCylinderCylinder;
        default: return nullptr;
      }
    case ZCOLCLASS_CONE:
      switch (column) {
        case ZCOLCLASS_POINT: return zcCollideConePoint;
        case ZCOLCLASS_LINE: return zcCollideConeLine;
        case ZCOLCLASS_TRIANGLE: return zcCollideCylinderTriangle;
        case ZCOLCLASS_PLANE: return zcCollideConePlane;
        case ZCOLCLASS_MESH: return zcCollideCylinderMesh;
        case ZCOLCLASS_AACYLINDER: return zcCollideCylinderAACylinder;
        case ZCOLCLASS_CYLINDER: return zcCollideCylinderCylinder;
        case ZCOLCLASS_AABOX: return zcCollideConeAABox;
        case ZCOLCLASS_BOX: return zcCollideConeBox;
        case ZCOLCLASS_SPHERE: return zcCollideConeSphere;
        case ZCOLCLASS_AACAPSULE: return zcCollideCylinderAACapsule;
        case ZCOLCLASS_CAPSULE: return zcCollideCylinderCapsule;
        case ZCOLCLASS_AACONE: return zcCollideConeAACone;
        case ZCOLCLASS_CONE: return zcCollideConeCone;
        default: return nullptr;
      }
    default: return nullptr;
  }
}
