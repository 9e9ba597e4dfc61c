// Collision meshes inside the collision module: the contact record and the
// shape and query records the mesh, segment, triangle and point routines
// share, the traversals, and small vector helpers.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zmaths.h"

// The contact record, the request flags, ZShapeTriangle and the pair-routine
// type are the module's public ones (zcollision.h).
#ifndef ZCOLLISION_CONTACT_DECLARED
#error "zcollision.h declares the contact record"
#endif

// Checks a mesh image in place and makes its sub-mesh offsets
// descriptor-relative (once); null when it holds together, else what is wrong.
const char* zCollisionMeshPrepare(void* data, std::uint32_t size);

// ---------------------------------------------------------------------------
// Mesh traversals

// One primitive-versus-mesh test on its way through a traversal.
struct ZMeshQuery {
  const ZVector* motionA;
  const ZVector* motionB;
  const ZVector* reference;
  std::uint32_t flags;  // the traversal rewrites the top byte per triangle
  ZContact* contacts;
  std::int32_t capacity;
  const void* primitive;  // in mesh space
  std::int32_t count;
  ZVector boxMin, boxMax;  // the query box, in mesh space
};

// Box callback: non-zero skips the box and everything inside it.
using ZMeshBoxCallback = int (*)(const ZVector* minimum, const ZVector* maximum, void* user);
// Leaf or triangle callback: non-zero stops the walk.
using ZMeshTriangleCallback = int (*)(const ZShapeTriangle* triangle, void* user, const ZCollisionMesh* mesh,
                                      int index);

int zCollisionMeshCollideGrid(const ZCollisionMesh* mesh, ZMeshBoxCallback box, ZCollideRoutine routine,
                              ZMeshQuery* query);
int zCollisionMeshCollideTree(const ZCollisionMesh* mesh, ZMeshBoxCallback box, ZCollideRoutine routine,
                              ZMeshQuery* query);
int zCollisionMeshWalkHierarchy(ZCollisionMesh* mesh, ZCollisionMesh* first, ZActorInstance* model,
                                ZNodeInstance* node, ZCollisionSubMeshCallback callback, void* user);
int zCollisionMeshWalkTreeFromRoot(const ZCollisionMesh* mesh, ZMeshBoxCallback box, ZMeshTriangleCallback leaf,
                                   void* user);
int zCollisionMeshForEachTriangle(ZCollisionMesh* mesh, ZMeshTriangleCallback callback, void* user);

// The first sub-mesh of a hierarchy mesh, or null.
ZCollisionMesh* zCollisionMeshFirstSubMesh(const ZCollisionMesh* mesh);
// The next sub-mesh of a ring (itself for a ring of one), the child ring, the parent.
ZCollisionMesh* zCollisionMeshNextSubMesh(const ZCollisionMesh* subMesh);
ZCollisionMesh* zCollisionMeshChildSubMesh(const ZCollisionMesh* subMesh);
ZCollisionMesh* zCollisionMeshParent(const ZCollisionMesh* subMesh);
// The attached model (top level) or node (sub-mesh); null for none.
void* zCollisionMeshModelLink(const ZCollisionMesh* mesh);
void zCollisionMeshSetModelLink(ZCollisionMesh* mesh, void* link);
// The model access handed in by the actor module (never null; its members may be).
const ZCollisionModelAccess* zCollisionModelAccess();

// Builds triangle `index` of mesh as a shape, in mesh space.
void zCollisionMeshBuildTriangle(const ZCollisionMesh* mesh, int index, ZShapeTriangle* out);

// The frame shared by the primitive-versus-mesh routines: moves the
// primitive into mesh space, builds the query box, dispatches by layout and
// moves the contacts back.
struct ZMeshFrameClass {
  const char* name;  // the routine's name, for the unsupported-layout message
  // Copies the primitive through a matrix (points transformed, directions rotated).
  void (*transform)(void* out, const void* primitive, const ZMatrix* matrix);
  // The primitive's box grown by the motion.
  ZSweptBoundsRoutine sweptBounds;
  ZCollideRoutine triangleRoutine;
  ZCollisionSubMeshCallback subMeshCallback;
  ZMeshBoxCallback boxCallback;  // may be null
  // The routine whose frame this is, for sub-meshes.
  ZCollideRoutine meshRoutine;
};
int zCollisionMeshFrame(const ZMeshFrameClass* cls, const void* primitive, const ZCollisionMesh* mesh,
                        const ZVector* motionA, const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                        ZContact* contacts, int capacity);
// The sub-mesh step of the frame (user: the ZMeshQuery; the class's routine runs on the sub-mesh).
int zCollisionMeshFrameSubMesh(const ZMeshFrameClass* cls, const ZMatrix* matrix, ZCollisionMesh* subMesh,
                               ZMeshQuery* query);

// ---------------------------------------------------------------------------
// Routines of the mesh, segment, triangle and point files

int zcCollideLineTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLinePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideLineCone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zCollideLineCapsuleClosest(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
void zVectorAddScaled(ZVector* out, const ZVector* v, float s, const ZVector* base);
void zSegmentProjectAxis(float* minimum, float* maximum, const ZShapeLine* segment, const ZVector* axis);
float zLineLineDistance(const ZShapeLine* a, const ZShapeLine* b);
float zLineLineClosestPoints(ZVector* onA, ZVector* onB, const ZShapeLine* a, const ZShapeLine* b);
void zCapsuleFromSegment(ZShapeCapsule* out, const ZShapeLine* segment, float radius);
int zcCollideVerticalLineMesh(const ZShapeLine* segment, const ZCollisionMesh* mesh, std::uint32_t flags,
                              ZContact* contacts, int capacity);
// The in-triangle test of every vertical probe (point and segment): whether
// the vertical line at (x, z) passes through the triangle seen from above;
// a line on an edge or vertex shared by triangles passes through exactly one.
bool zVerticalProbeInside(float x, float z, const ZShapeTriangle& triangle);
float zSegmentSegmentClosest(ZVector* onA, ZVector* onB, const ZShapeLine* a, const ZShapeLine* b, float limit);
void zLineSweptBounds(const void* segment, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference);
void zLineBounds(const void* segment, ZVector* box);

int zcCollideTriangleTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTrianglePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollidePlaneTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTriangleAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTriangleBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTriangleMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
void zTriangleSweptBounds(const void* triangle, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference);
void zTriangleBounds(const void* triangle, ZVector* box);
void zTriangleToMeshSpace(const ZMatrix* world, const ZMatrix* inverse, const ZMeshQuery* query, ZShapeTriangle* out,
                          ZVector* motion, ZVector* reference);
void zTriangleProjectAxis(float* minimum, float* maximum, const ZShapeTriangle* triangle, const ZVector* axis);
void zTriangleSupportVertex(ZVector* out, const ZVector* direction, const ZShapeTriangle* triangle);
void zTriangleUpdateNormal(ZShapeTriangle* triangle);
void zVectorDivideScalar(ZVector* out, const ZVector* v, float s);

int zcCollideTriangleSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTrianglePoint(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideTriangleLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideSphereTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);

int zcCollidePointTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollidePointMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideVerticalPointMesh(const ZVector* point, const ZCollisionMesh* mesh, float dy, std::uint32_t flags,
                               ZContact* contacts, int capacity);
int zVerticalProbeMesh(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags, ZContact* contacts,
                       int capacity);
int zPointInsideConvexMesh(const ZVector* point, const ZCollisionMesh* mesh);
// As zVerticalProbeMesh with a segment probe (zcCollideVerticalLineMesh).
int zVerticalLineProbeMesh(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags, ZContact* contacts,
                           int capacity);
// 1 when a downward probe from the point first meets a face from behind.
int zPointInsideClosedMesh(const ZVector* point, const ZCollisionMesh* mesh);
// Carries a point, a reference (may be null) and a motion (may be null) into a sub-mesh's frame;
// 0, with nothing written, when the sub-mesh's matrix cannot be inverted (there is no such frame).
int zPointToSubMeshSpace(const ZMatrix* subMeshMatrix, const ZVector* point, const ZVector* reference,
                         const ZVector* motion, ZVector* outPoint, ZVector* outReference, ZVector* outMotion);
int zSegmentHitsAABox(const ZSlabSegment* segment, const ZVector* minimum, const ZVector* maximum);

int zcCollideMeshPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideMeshMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideMeshPoint(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideMeshLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
int zcCollideMeshTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity);
void zMeshSweptBounds(const void* mesh, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference);
void zMeshBounds(const void* mesh, ZVector* box);
void zCollisionMeshProjectVertices(float* minimum, float* maximum, const ZCollisionMesh* mesh, const ZVector* axis);
// The index of the vertex furthest along the direction, -1 for a mesh without vertices.
int zCollisionMeshSupportVertex(float* minimum, float* maximum, const ZCollisionMesh* mesh, const ZVector* direction);

// ---------------------------------------------------------------------------
// Small helpers

namespace zcm {

// A mesh whose placement cannot be inverted meets nothing.
inline bool Unplaceable(const ZCollisionMesh* mesh) {
  return (*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & ZCOLLISIONMESH_SINGULAR) != 0;
}

inline ZVector V(float x, float y, float z, float w = 1.0f) { return ZVector{x, y, z, w}; }
inline ZVector Sub(const ZVector& a, const ZVector& b) { return ZVector{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
inline ZVector Add(const ZVector& a, const ZVector& b) { return ZVector{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }
inline ZVector Scale(const ZVector& a, float s) { return ZVector{a.x * s, a.y * s, a.z * s, 1.0f}; }
inline ZVector AddScaled(const ZVector& base, const ZVector& v, float s) {
  return ZVector{base.x + v.x * s, base.y + v.y * s, base.z + v.z * s, 1.0f};
}
inline float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline ZVector Cross(const ZVector& a, const ZVector& b) {
  return ZVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}
inline float Get(const ZVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline void Set(ZVector& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }
// Unit vector (w = 1); a vector too short to normalise comes back as zero.
// Inline: the box routines normalise nine edge axes a pair.
inline ZVector Normalise(const ZVector& v) {
  const float q = v.x * v.x + v.y * v.y + v.z * v.z;
  if (!(q >= ZMATH_SMALLEST)) return ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  const float k = 1.0f / std::sqrt(q);
  return ZVector{v.x * k, v.y * k, v.z * k, 1.0f};
}
// Point through a matrix (w taken as 1, result w = 1).
ZVector TransformPoint(const ZMatrix& m, const ZVector& p);
// Direction through the 3x3 part (result w = 1).
ZVector RotateVector(const ZMatrix& m, const ZVector& v);
void Identity(ZMatrix* m);
// Moves `count` contacts from `first` back through m by the requested fields.
void TransformContacts(const ZMatrix& m, std::uint32_t flags, ZContact* contacts, int first, int count);
// Inserts one contact in order of increasing time (after equal times); the
// last falls off a full array. Returns the new count.
int InsertByTime(ZContact* contacts, int count, int capacity, const ZContact& contact);

}  // namespace zcm
