// Zarnel maths library: vectors, matrices, rotations, quaternions, geometric
// queries, inertia, fast functions and the engine's random generator.
//
// Conventions shared by every entry point:
// - All scalars are 32-bit floats and every result is stored as one.
// - Row vectors: a vector is transformed as v' = v x M. Rows 0-2 of a matrix
//   are the images of the X, Y and Z axes, row 3 the translation.
// - Rotation builders read their axis letters left to right: that is the
//   matrix product and the order in which the rotations act on a row vector.
//   Angles are always passed as (x, y, z). A quaternion turns the opposite
//   way to the matrix builder of the same angle, and zQuaternionMultiply
//   (out, a, b) acts as a, then b.
// - Every operation works on caller-owned records passed by address; nothing
//   is allocated and no state is kept except the random seed (and the kinds of
//   placement zMatrixInverseOrReport has reported). An output must
//   not be the same record as an input unless the entry says it works in place.
// - "Near zero" means below the smallest normal float, 1.1754944e-38.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Types

// x, y, z and a fourth component w. Three-component operations leave w alone.
struct ZVector {
  float x, y, z, w;
};
static_assert(sizeof(ZVector) == 16);

// x, y, z, w with w the scalar part; the identity is (0, 0, 0, 1).
struct ZQuaternion {
  float x, y, z, w;
};
static_assert(sizeof(ZQuaternion) == 16);

// 16 floats, row-major: m[r][c].
struct ZMatrix {
  float m[4][4];
};
static_assert(sizeof(ZMatrix) == 64);

// A ray by unit direction and length; a hit at distance d has fraction d / length.
struct ZRay {
  ZVector start;
  ZVector direction;  // unit length; w not read
  float length;
};

// A segment from start to start + displacement; fraction t is start + t displacement.
struct ZRaySegment {
  ZVector start;
  ZVector displacement;
};

// A capped cylinder from base along the unit axis for height.
struct ZCappedCylinder {
  ZVector base;
  ZVector axis;  // unit; its w is copied into the normal of a top-cap hit
  float radius;
  float height;
};

// Request bits of ZIntersectQuery::flags.
enum : std::int32_t {
  ZQUERY_FRACTION = 0x01,
  ZQUERY_PARAMETERS = 0x02,
  ZQUERY_NORMAL = 0x04,
  ZQUERY_POINT = 0x08,
  ZQUERY_REASON = 0x10,
  ZQUERY_MATERIAL = 0x20,  // mesh queries: material instead of triangle index
};

// Reason codes (failure) and feature codes (success) in ZIntersectQuery::code.
enum : std::int32_t {
  ZQUERY_BEYOND_END = 256,
  ZQUERY_BEHIND_START = 512,
  ZQUERY_STARTS_INSIDE = 1024,
  ZQUERY_NO_INTERSECTION = 2048,
  ZQUERY_PARALLEL_TO_CAP = 4096,
  ZQUERY_FEATURE_SIDE = 1,
  ZQUERY_FEATURE_BOTTOM_OR_EDGE = 2,
  ZQUERY_FEATURE_TOP = 3,
};

// Result record of the 3D queries. The caller sets flags; a query writes only
// the fields whose request bits are set.
struct ZIntersectQuery {
  std::int32_t flags;
  float fraction;
  float u, v;
  ZVector normal;
  ZVector point;
  std::int32_t code;  // reason on failure, feature on success, triangle/material in mesh queries
};

struct ZPoint2D {
  float x, y;
};

struct ZSegment2D {
  float x0, y0, x1, y1;
};

struct ZCircle2D {
  float x, y, radius;
};

// A closed polygon: edge i runs from point i to point i - 1, edge 0 from point 0 to the last.
struct ZPolygon2D {
  std::int32_t count;
  const ZPoint2D* points;
};

// Result record of the 2D queries (flags: 1 fraction, 4 normal, 8 point, 0x10 edge index).
struct ZIntersectQuery2D {
  float nx, ny;
  float px, py;
  std::int32_t flags;
  float fraction;
  std::int32_t edge;
};

// Shape records (engine/kernel/zshapes.h).
struct ZShapeSphere;
struct ZShapeAABox;
struct ZShapeBox;
struct ZShapeLine;
struct ZShapePlane;
struct ZCollisionMesh;

// The smallest normal float; lengths below it count as zero.
inline constexpr float ZMATH_SMALLEST = 1.1754944e-38f;
inline constexpr float ZMATH_PI = 3.1415927f;
inline constexpr float ZMATH_TWO_PI = 6.2831855f;
inline constexpr float ZMATH_HALF_PI = 1.5707964f;

// ---------------------------------------------------------------------------
// Start-up and shutdown (called by engine start-up and shutdown; they do nothing)

void zInitMaths();
void zShutdownMaths();

// ---------------------------------------------------------------------------
// Matrices

// out = b x a: b's transform, then a's. out must differ from a and b.
void zMatrixMultiply(ZMatrix* out, const ZMatrix* a, const ZMatrix* b);
// m = b x m in place; b must not be m.
void zMatrixPreMultiply(ZMatrix* m, const ZMatrix* b);
// Identity with translation row (x, y, z, 1).
void zMatrixTranslation(ZMatrix* m, float x, float y, float z);
// Diagonal (x, y, z, 1).
void zMatrixScale(ZMatrix* m, float x, float y, float z);
// m = T(x, y, z) x m: moves along the matrix's own axes.
void zMatrixPreTranslate(ZMatrix* m, float x, float y, float z);
// m = S(x, y, z) x m: scales rows 0-2.
void zMatrixPreScale(ZMatrix* m, float x, float y, float z);
// Inverse of an affine matrix; returns 1, or 0 (dst untouched) for one that has
// no inverse in floats: singular, with a non-finite element, or whose inverse
// would not be finite.
int zMatrixInverse(ZMatrix* dst, const ZMatrix* src);
// The same in place; returns 1, or 0 with m untouched.
int zMatrixInverseInPlace(ZMatrix* m);
// zMatrixInverse for a placement that must not be used when it has no inverse
// (a volume that tests containment, a light or view taken into local space):
// returns 1 with dst set, or 0 (dst untouched) and, the first time for each
// `what` (the name of the kind of placement, such as "trigger box"; copied),
// one log line with the placement. A caller takes a 0 as a placement that
// contains and affects nothing; a null `what` counts as "placement".
int zMatrixInverseOrReport(ZMatrix* dst, const ZMatrix* src, const char* what);
// Inverse of any 4x4 matrix by cofactors; returns 1, or 0 when the inverse is
// not finite (a singular matrix: out then holds non-finite elements).
int zMatrixInverseGeneral(ZMatrix* out, const ZMatrix* m);
// Full 4x4 determinant.
float zMatrixDeterminant(const ZMatrix* m);
void zMatrixTranspose(ZMatrix* out, const ZMatrix* m);  // out = m transposed; out must differ from m
void zMatrixTransposeInPlace(ZMatrix* m);
// out = v x m, all four components.
void zMatrixTransformVector4(ZVector* out, const ZMatrix* m, const ZVector* v);
// v = v x m, all four components, in place.
void zMatrixTransformVector4InPlace(const ZMatrix* m, ZVector* v);
// out.xyz = v.xyz x (upper 3x3 of m); out.w untouched.
void zMatrixRotateVector(ZVector* out, const ZMatrix* m, const ZVector* v);
// The same in place; v.w untouched.
void zMatrixRotateVectorInPlace(const ZMatrix* m, ZVector* v);
// Translation, per-axis scale (approximate: fast square root) and rotation of an affine matrix.
void zMatrixDecompose(const ZMatrix* m, ZVector* t, ZVector* s, ZQuaternion* q);
// Row i = s_i x row i of rotation r; row 3 = (tx, ty, tz, 1).
void zMatrixCompose(ZMatrix* out, float tx, float ty, float tz, const ZMatrix* r, float sx, float sy,
                    float sz);
// Copies src's 3x3 part with translation (tx, ty, tz); dst may be src (then only the translation is written).
void zMatrixCopyWithTranslation(ZMatrix* dst, float tx, float ty, float tz, const ZMatrix* src);
// World matrix of an object at position whose local +Z axis points toward target, rolled about it.
void zMatrixRotationLookAt(ZMatrix* m, const ZVector* position, const ZVector* target, float roll);
// Writes the matrix as four text lines into buffer of size bytes (always terminated); returns buffer.
char* zMatrixToText(const ZMatrix* m, char* buffer, std::size_t size);

// ---------------------------------------------------------------------------
// Vectors (three components unless the name says Vector4)

void zVectorCopy(ZVector* dst, const ZVector* src);  // all four floats

// Sets all four components; returns v.
inline ZVector* VectorSet4(ZVector* v, float x, float y, float z, float w) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->w = w;
  return v;
}
void zVectorAdd(ZVector* out, const ZVector* a, const ZVector* b);       // out = a + b
void zVectorSubtract(ZVector* out, const ZVector* a, const ZVector* b);  // out = a - b
void zVectorScale(ZVector* out, const ZVector* v, float s);              // out = s v
float zVectorDot(const ZVector* a, const ZVector* b);
float zVectorLengthSquared(const ZVector* v);
float zVectorLength(const ZVector* v);  // full square root
// out = v / |v|, returns |v|; a near-zero v gives out = (0, 0, 0) and 0.
float zVectorNormalise(ZVector* out, const ZVector* v);
// Four components; a near-zero v gives out = (0, 0, 0, 1) and 0.
float zVector4Normalise(ZVector* out, const ZVector* v);
float zVectorDistance(const ZVector* a, const ZVector* b);  // |a - b|
// Distance through zFastSqrt.
float zVectorFastDistance(const ZVector* a, const ZVector* b);
float zVector4Distance(const ZVector* a, const ZVector* b);  // over four components
float zVectorDistanceSquared(const ZVector* a, const ZVector* b);
float zVector4DistanceSquared(const ZVector* a, const ZVector* b);
// out = v scaled to length; a near-zero v is copied unchanged.
void zVectorSetLength(ZVector* out, const ZVector* v, float length);
void zVectorSetLengthInPlace(ZVector* v, float length);
// Four components; a near-zero v is copied whole.
void zVector4SetLength(ZVector* out, const ZVector* v, float length);
void zVector4SetLengthInPlace(ZVector* v, float length);
// out = (1 - t) a + t b.
void zVectorLerp(ZVector* out, const ZVector* a, const ZVector* b, float t);
void zVector4Lerp(ZVector* out, const ZVector* a, const ZVector* b, float t);
// out = sa a + sb b.
void zVectorCombine(ZVector* out, const ZVector* a, float sa, const ZVector* b, float sb);
void zVectorCombineInPlace(ZVector* v, float sa, const ZVector* b, float sb);
void zVector4Combine(ZVector* out, const ZVector* a, float sa, const ZVector* b, float sb);
void zVector4CombineInPlace(ZVector* v, float sa, const ZVector* b, float sb);
// Unit normal of (p1 - p0) x (p2 - p1); (0, 0, 0) for a degenerate triangle.
void zTriangleNormal(ZVector* out, const ZVector* p0, const ZVector* p1, const ZVector* p2);

// ---------------------------------------------------------------------------
// Rotation matrices. Builders overwrite m (row 3 = (0, 0, 0, 1)); pre-rotations
// set m = R x m, turning in the matrix's own frame and keeping its translation.

void zMatrixRotationX(ZMatrix* m, float a);
void zMatrixRotationY(ZMatrix* m, float a);
void zMatrixRotationZ(ZMatrix* m, float a);
void zMatrixPreRotateX(ZMatrix* m, float a);
void zMatrixPreRotateY(ZMatrix* m, float a);
void zMatrixPreRotateZ(ZMatrix* m, float a);

void zMatrixRotationYX(ZMatrix* m, float x, float y);  // Ry(y) x Rx(x)
void zMatrixRotationXY(ZMatrix* m, float x, float y);  // Rx(x) x Ry(y)
void zMatrixRotationZX(ZMatrix* m, float x, float z);  // Rz(z) x Rx(x)
void zMatrixRotationXZ(ZMatrix* m, float x, float z);  // Rx(x) x Rz(z)
void zMatrixRotationZY(ZMatrix* m, float y, float z);  // Rz(z) x Ry(y)
void zMatrixRotationYZ(ZMatrix* m, float y, float z);  // Ry(y) x Rz(z)
void zMatrixPreRotateYX(ZMatrix* m, float x, float y);
void zMatrixPreRotateXY(ZMatrix* m, float x, float y);
void zMatrixPreRotateZX(ZMatrix* m, float x, float z);
void zMatrixPreRotateXZ(ZMatrix* m, float x, float z);
void zMatrixPreRotateZY(ZMatrix* m, float y, float z);
void zMatrixPreRotateYZ(ZMatrix* m, float y, float z);

void zMatrixRotationZYX(ZMatrix* m, float x, float y, float z);  // Rz x Ry x Rx
void zMatrixRotationYZX(ZMatrix* m, float x, float y, float z);  // Ry x Rz x Rx
void zMatrixRotationZXY(ZMatrix* m, float x, float y, float z);  // Rz x Rx x Ry
void zMatrixRotationXZY(ZMatrix* m, float x, float y, float z);  // Rx x Rz x Ry
void zMatrixRotationYXZ(ZMatrix* m, float x, float y, float z);  // Ry x Rx x Rz
void zMatrixRotationXYZ(ZMatrix* m, float x, float y, float z);  // Rx x Ry x Rz
void zMatrixPreRotateZYX(ZMatrix* m, float x, float y, float z);
void zMatrixPreRotateYZX(ZMatrix* m, float x, float y, float z);
void zMatrixPreRotateZXY(ZMatrix* m, float x, float y, float z);
void zMatrixPreRotateXZY(ZMatrix* m, float x, float y, float z);
void zMatrixPreRotateYXZ(ZMatrix* m, float x, float y, float z);
void zMatrixPreRotateXYZ(ZMatrix* m, float x, float y, float z);

// Vector rotations: the letters' axes in turn by the angles in turn. X and Y
// steps equal v x Rx(a) and v x Ry(a); a Z step turns the opposite way to
// zMatrixRotationZ (v x Rz(-a)). w is never written.
void zVectorRotateX(ZVector* out, const ZVector* v, float a);
void zVectorRotateY(ZVector* out, const ZVector* v, float a);
void zVectorRotateZ(ZVector* out, const ZVector* v, float a);
void zVectorRotateXInPlace(ZVector* v, float a);
void zVectorRotateYInPlace(ZVector* v, float a);
void zVectorRotateZInPlace(ZVector* v, float a);
void zVectorRotateXY(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateXZ(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateYX(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateYZ(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateZX(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateZY(ZVector* out, const ZVector* v, float a1, float a2);
void zVectorRotateXYInPlace(ZVector* v, float a1, float a2);
void zVectorRotateXZInPlace(ZVector* v, float a1, float a2);
void zVectorRotateYXInPlace(ZVector* v, float a1, float a2);
void zVectorRotateYZInPlace(ZVector* v, float a1, float a2);
void zVectorRotateZXInPlace(ZVector* v, float a1, float a2);
void zVectorRotateZYInPlace(ZVector* v, float a1, float a2);
void zVectorRotateXYZ(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateXZY(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateYXZ(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateYZX(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateZXY(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateZYX(ZVector* out, const ZVector* v, float a1, float a2, float a3);
void zVectorRotateXYZInPlace(ZVector* v, float a1, float a2, float a3);
void zVectorRotateXZYInPlace(ZVector* v, float a1, float a2, float a3);
void zVectorRotateYXZInPlace(ZVector* v, float a1, float a2, float a3);
void zVectorRotateYZXInPlace(ZVector* v, float a1, float a2, float a3);
void zVectorRotateZXYInPlace(ZVector* v, float a1, float a2, float a3);
void zVectorRotateZYXInPlace(ZVector* v, float a1, float a2, float a3);

// Euler angles that the builder of the same letters turns back into m. Each
// output may be null. Returns 1, or 0 when the middle angle is locked at +-pi/2.
int zMatrixToEulerZYX(const ZMatrix* m, float* outX, float* outY, float* outZ);
int zMatrixToEulerYZX(const ZMatrix* m, float* outX, float* outY, float* outZ);
int zMatrixToEulerZXY(const ZMatrix* m, float* outX, float* outY, float* outZ);
int zMatrixToEulerXZY(const ZMatrix* m, float* outX, float* outY, float* outZ);
int zMatrixToEulerYXZ(const ZMatrix* m, float* outX, float* outY, float* outZ);
int zMatrixToEulerXYZ(const ZMatrix* m, float* outX, float* outY, float* outZ);

// a brought into [-pi, pi] by whole turns.
float zWrapAngle(float a);
// Unsigned shortest angle between a and b.
float zAngleDistance(float a, float b);
// b - a brought into (-pi, pi] (one correction).
float zAngleDifference(float a, float b);
// a moved by t times the shortest difference toward b, reduced by whole turns.
float zAngleLerp(float a, float b, float t);
// Solves x x A3 = b approximately (two Gauss-Seidel sweeps); x.w untouched; no zero-diagonal test.
void zSolve3x3GaussSeidel(const ZMatrix* a, ZVector* x, const ZVector* b);

// ---------------------------------------------------------------------------
// Quaternions

void zMatrixFromQuaternion(ZMatrix* m, const ZQuaternion* q);            // full 4x4
void zMatrixSetRotationFromQuaternion(ZMatrix* m, const ZQuaternion* q);  // upper 3x3 only
void zMatrixToQuaternion(ZQuaternion* q, const ZMatrix* m);               // from the upper 3x3
// out = (row 0 / 1 / 2 of M(q), 1): the local axes.
void zQuaternionAxisX(ZVector* out, const ZQuaternion* q);
void zQuaternionAxisY(ZVector* out, const ZQuaternion* q);
void zQuaternionAxisZ(ZVector* out, const ZQuaternion* q);
// out = a (x) b: a acts first, then b. out must differ from a and b.
void zQuaternionMultiply(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b);
// (sin(a/2) on the axis, cos(a/2)): the matrix of zMatrixRotationX(-a), and so on.
void zQuaternionRotationX(ZQuaternion* q, float a);
void zQuaternionRotationY(ZQuaternion* q, float a);
void zQuaternionRotationZ(ZQuaternion* q, float a);
// aa = (axis x, y, z, angle); the axis is not normalised first.
void zQuaternionFromAxisAngle(ZQuaternion* q, const ZVector* aa);
// aa = (unit axis, angle); the identity gives axis (0, 1, 0).
void zQuaternionToAxisAngle(ZVector* aa, const ZQuaternion* q);
// out = direction of the local -Z axis (w = 1); angle (may be null) = asin(2(xy - zw)).
void zQuaternionToDirection(ZVector* out, const ZQuaternion* q, float* angle);
// Orientation whose local -Z axis faces dir, rolled about it.
void zQuaternionFromDirection(ZQuaternion* q, const ZVector* dir, float roll);
// As zQuaternionFromDirection, then a quarter turn about X first, so local +Y faces dir.
void zQuaternionFromDirectionRoll(ZQuaternion* q, const ZVector* dir, float roll);
// Local +Z is dir, local +Y the part of up perpendicular to dir.
void zQuaternionFromDirectionUp(ZQuaternion* q, const ZVector* dir, const ZVector* up);
// out = q / |q|; the identity when q . q is not above 0.
void zQuaternionNormalise(ZQuaternion* out, const ZQuaternion* q);
void zQuaternionFastNormalise(ZQuaternion* out, const ZQuaternion* q);
void zQuaternionAdd(ZQuaternion* a, const ZQuaternion* b);  // a += b
void zQuaternionScale(ZQuaternion* q, float s);             // q *= s
// Cosine of the shorter arc between a and b.
float zQuaternionShortArcCos(const ZQuaternion* a, const ZQuaternion* b);
// Constant angular speed along the shorter / longer arc; not renormalised.
void zQuaternionSlerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t);
void zQuaternionSlerpLong(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t);
// Approximate slerp by three halvings with fast normalisation.
void zQuaternionFastSlerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t);
// Normalised linear blend along the shorter arc.
void zQuaternionLerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t);
void zQuaternionFastLerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t);
// Returns the angle from -> to; out = to, or a step of maxAngle toward it.
float zQuaternionTurnToward(ZQuaternion* out, const ZQuaternion* from, const ZQuaternion* to,
                            float maxAngle);
// out.xyz = v.xyz x M(q), out.w = 1.
void zQuaternionRotatePoint(ZVector* out, const ZQuaternion* q, const ZVector* v);
// v.xyz = v.xyz x M(q) in place; v.w untouched.
void zQuaternionRotateVector(const ZQuaternion* q, ZVector* v);
// Products of the axis quaternions; the matrix of FromAnglesYXZ is zMatrixRotationZXY(-x, -y, -z)
// and so on; each is undone by the to-angles member with the reversed letters.
void zQuaternionFromAnglesYXZ(ZQuaternion* q, float x, float y, float z);
void zQuaternionFromAnglesYZX(ZQuaternion* q, float x, float y, float z);
void zQuaternionFromAnglesXYZ(ZQuaternion* q, float x, float y, float z);
void zQuaternionFromAnglesXZY(ZQuaternion* q, float x, float y, float z);
void zQuaternionFromAnglesZXY(ZQuaternion* q, float x, float y, float z);
void zQuaternionFromAnglesZYX(ZQuaternion* q, float x, float y, float z);
// Angles of q (outputs may be null); returns 1, or 0 in the locked case.
int zQuaternionToAnglesZXY(const ZQuaternion* q, float* outX, float* outY, float* outZ);
int zQuaternionToAnglesXZY(const ZQuaternion* q, float* outX, float* outY, float* outZ);
int zQuaternionToAnglesZYX(const ZQuaternion* q, float* outX, float* outY, float* outZ);
int zQuaternionToAnglesYZX(const ZQuaternion* q, float* outX, float* outY, float* outZ);
int zQuaternionToAnglesYXZ(const ZQuaternion* q, float* outX, float* outY, float* outZ);
int zQuaternionToAnglesXYZ(const ZQuaternion* q, float* outX, float* outY, float* outZ);

// ---------------------------------------------------------------------------
// Geometric queries. They return 1 for a hit and 0 for none unless noted; the
// query record (may be null) receives the requested results and, with
// ZQUERY_REASON, the reason of a miss. Triangles are three consecutive ZVectors.

int zRaySphere(const ZRay* ray, const ZShapeSphere* sphere, ZIntersectQuery* q);
// The segment's displacement must not be zero.
int zRaySphereVector(const ZRaySegment* ray, const ZShapeSphere* sphere, ZIntersectQuery* q);
// The moving sphere along the unit dir for length; the point lies on the target's surface.
int zSweptSphereSphereDir(const ZShapeSphere* moving, const ZShapeSphere* sphere, const ZVector* dir,
                          float length, ZIntersectQuery* q);
// motion must not be zero.
int zSweptSphereSphere(const ZShapeSphere* moving, const ZShapeSphere* sphere, const ZVector* motion,
                       ZIntersectQuery* q);
// Slab tests: a start inside the box is no hit.
int zRayBox(const ZRaySegment* ray, const ZShapeAABox* box, ZIntersectQuery* q);
int zRayOrientedBox(const ZRaySegment* ray, const ZShapeBox* box, ZIntersectQuery* q);
// Face, edge or corner contact of a moving sphere.
int zSweptSphereBox(const ZShapeSphere* sphere, const ZShapeAABox* box, const ZVector* motion,
                    ZIntersectQuery* q);
int zSweptSphereOrientedBox(const ZShapeSphere* sphere, const ZShapeBox* box, const ZVector* motion,
                            ZIntersectQuery* q);
// Either face; the normal faces the start.
int zRayTriangle(const ZRaySegment* ray, const ZVector* triangle, ZIntersectQuery* q);
// The working fraction is left in q->fraction whatever the flags (1 on a miss).
int zSweptSphereTriangle(const ZShapeSphere* sphere, const ZVector* triangle, const ZVector* motion,
                         ZIntersectQuery* q);
// The triangle moves by motion; the normal faces the triangle's side.
int zSweptTriangleSphere(const ZVector* triangle, const ZShapeSphere* sphere, const ZVector* motion,
                         ZIntersectQuery* q);
// First contact of a moving sphere with a segment; motion must not be zero.
int zSweptSphereSegment(const ZShapeSphere* sphere, const ZShapeLine* segment, const ZVector* motion,
                        ZIntersectQuery* q);
// Closest-approach fractions s (of a) and t (of b); returns 0 for parallel lines.
int zLineLineParameters(const ZShapeLine* a, const ZShapeLine* b, float* s, float* t);
// (v . u) / (u . u).
float zProjectParameter(const ZVector* u, const ZVector* v);
// Side (feature 1), bottom cap (2) or top cap (3).
int zRayCylinder(const ZRay* ray, const ZCappedCylinder* cylinder, ZIntersectQuery* q);
// +1 wholly on the positive side, -1 wholly on the negative side, 0 touching or crossing.
int zSweptSpherePlaneSide(const ZShapeSphere* sphere, const ZVector* motion, const ZShapePlane* plane);
int zSegmentPlaneSide(const ZRaySegment* segment, const ZShapePlane* plane);
int zRayPlaneSide(const ZRay* ray, const ZShapePlane* plane);
// 1 when the segment passes within the radius.
int zRaySphereOverlap(const ZRaySegment* ray, const ZShapeSphere* sphere);
int zSegmentSphereOverlap(const ZRay* ray, const ZShapeSphere* sphere);
// Grid-layout collision mesh queries: *count is the capacity on entry and the
// number of hits on return; results are sorted by fraction and the flags of
// results[0] apply to all. Returns 1 if any hit.
int zSweptSphereCollisionMesh(const ZShapeSphere* sphere, const ZCollisionMesh* mesh, const ZVector* motion,
                              int* count, ZIntersectQuery* results);
int zRayCollisionMesh(const ZRaySegment* ray, const ZCollisionMesh* mesh, int* count,
                      ZIntersectQuery* results);
// Distance from point to the segment; out = the closest point.
float zClosestPointOnSegment(const ZShapeLine* segment, const ZVector* point, ZVector* out);
// Distance from point to the infinite line; out = the foot.
float zClosestPointOnLine(const ZShapeLine* segment, const ZVector* point, ZVector* out);
// As zClosestPointOnSegment with the ends passed apart; out may be null.
float zSegmentPointDistance(const ZVector* a, const ZVector* b, const ZVector* point, ZVector* out);
// As zClosestPointOnLine with the points passed apart; out may be null.
float zPointLineDistance(const ZVector* a, const ZVector* b, const ZVector* point, ZVector* out);
// Closest approach of two infinite lines; outputs may be null; 0 for parallel lines
// (distance still written, s and t untouched).
int zLineLineClosest(const ZVector* p1, const ZVector* p2, const ZVector* q1, const ZVector* q2,
                     float* distance, float* s, float* t);

// 2D queries (query may be null).
// Distance from point to the segment; out = the closest point.
float zClosestPointOnSegment2D(const ZSegment2D* segment, const ZPoint2D* point, ZPoint2D* out);
// The segment as a ray against a circle; a start inside the circle is no hit.
int zRayCircle2D(const ZSegment2D* segment, const ZCircle2D* circle, ZIntersectQuery2D* q);
// Crossing of a with b (normal from b, not normalised; along b's line: by overlap).
int zSegmentSegment2D(const ZSegment2D* a, const ZSegment2D* b, ZIntersectQuery2D* q);
// Moving circle against a segment and its ends.
int zSweptCircleSegment2D(const ZCircle2D* circle, const ZSegment2D* segment, const ZPoint2D* motion,
                          ZIntersectQuery2D* q);
// Earliest crossing of any edge; the whole record is replaced except its flags.
int zSegmentPolygon2D(const ZSegment2D* segment, const ZPolygon2D* polygon, ZIntersectQuery2D* q);
int zSweptCirclePolygon2D(const ZCircle2D* circle, const ZPolygon2D* polygon, const ZPoint2D* motion,
                          ZIntersectQuery2D* q);
// +1, -1 or 0 (collinear with p2 between p0 and p1, or at p1).
int zOrientation2D(const ZPoint2D* p0, const ZPoint2D* p1, const ZPoint2D* p2);

// ---------------------------------------------------------------------------
// Fast functions

// Square root by exponent halving: exact for powers of 4, up to about 6 % off.
float zFastSqrt(float x);
// Truncated series; x in [-pi, pi].
float zFastSin(float x);
float zFastCos(float x);
// x in [-pi, 3pi].
float zFastSinWrapOnce(float x);
float zFastCosWrapOnce(float x);
// Any x.
float zFastSinAny(float x);
float zFastCosAny(float x);

// ---------------------------------------------------------------------------
// Random numbers: the engine's one generator, shared by every caller of the
// main thread. The draw order is behaviour, so nobody else may step the seed.

extern std::uint32_t zRandomSeed;  // starts at 1

void zSetRandomSeed(std::uint32_t seed);

// Steps the seed and returns a value in [0, 32767].
inline int zRandom() {
  zRandomSeed = zRandomSeed * 214013u + 2531011u;
  return static_cast<int>((zRandomSeed >> 16) & 0x7FFFu);
}

// ---------------------------------------------------------------------------
// Inertia (geometry kinds are the collision module's numbering 0-24)

// Diagonal inertia of the kind; flags bit 0 turns the main axis. Unsupported kinds leave out untouched.
void zComputeInertia(ZMatrix* out, int kind, float mass, float d1, float d2, float d3, int flags);
// I += body's diagonal + mass P(offset).
void zInertiaTranslate(ZMatrix* inertia, const ZVector* offset, const ZMatrix* body, float mass);
// I -= body's diagonal + mass P(offset); returns inertia.
ZMatrix* zInertiaRemoveTranslated(ZMatrix* inertia, const ZVector* offset, const ZMatrix* body, float mass);
// I += mass P(offset), or -= with flags bit 0; returns inertia.
ZMatrix* zInertiaAddPointMass(ZMatrix* inertia, const ZVector* offset, float mass, int flags);
// 2D moment: 0 none, 1 rod of length size, 2 disc, 3 ring; other kinds leave out untouched.
void zComputeInertia2D(float* out, int kind, float mass, float size);
// The 2D parallel-axis forms: I += or -= mass |offset|^2 (+ the body's own moment);
// AddPointMass subtracts with flags bit 0. Those returning float* return inertia.
void zInertia2DTranslate(float* inertia, const ZPoint2D* offset, float body, float mass);
float* zInertia2DTranslateByDistance(float* inertia, float distance, float body, float mass);
float* zInertia2DRemoveTranslated(float* inertia, const ZPoint2D* offset, float body, float mass);
float* zInertia2DRemoveTranslatedByDistance(float* inertia, float distance, float body, float mass);
float* zInertia2DAddPointMass(float* inertia, const ZPoint2D* offset, float mass, int flags);
float* zInertia2DAddPointMassByDistance(float* inertia, float distance, float mass, int flags);
// out = (vx - w oy, vy + w ox).
void zPointVelocity2D(ZPoint2D* out, const ZPoint2D* linear, float angular, const ZPoint2D* offset);
// Spring force on a's end (toward b when stretched); zero when the ends coincide. Returns out.
ZVector* zSpringForce(ZVector* out, float stiffness, float restLength, const ZVector* a, const ZVector* b);
// As zSpringForce plus damping times the closing speed along b - a.
ZVector* zDampedSpringForce(ZVector* out, float stiffness, float restLength, float damping, const ZVector* a,
                            const ZVector* b, const ZVector* va, const ZVector* vb);
