// The mesh row of the pair matrix: a mesh against a plane (by its vertices),
// against another mesh (triangle by triangle, or by support vertices when
// both are convex), and the reversed cells whose mirrors are written.
#include <cmath>

#include "engine/collision/dispatch_internal.h"
#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

namespace {

// Turns a mesh paired with another shape into contact records in the caller's array, filling the
// optional fields as the flags ask and returning a contact count. The plane test carries the plane
// into the mesh's own space, works there and transforms the contacts back, while the convex pair
// test builds its points in world space. Mesh against mesh chooses its method from the mesh flags
// and layouts; the general path queries one triangle at a time and stamps the results with the
// mesh and triangle they came from. Both paths reject an unplaceable mesh before reading its
// geometry.
std::uint32_t Flags(const ZCollisionMesh* mesh) { return *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS); }
bool Placed(const ZCollisionMesh* mesh) { return Flags(mesh) & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED); }

// Material starts at 0, so that is the answer if the lookup leaves it unwritten.
std::int32_t TriangleMaterial(const ZCollisionMesh* mesh, int index) {
  std::int32_t material = 0;
  zcCollisionMeshGetTriangle(mesh, static_cast<std::uint32_t>(index), nullptr, &material, nullptr, 0);
  return material;
}

// A support vertex of a mesh in world space.
ZVector WorldVertex(const ZCollisionMesh* mesh, int index) {
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  ZVector v = vertices ? V(vertices[index].x, vertices[index].y, vertices[index].z) : V(0.0f, 0.0f, 0.0f);
  // Rotation must come before translation, or the position itself would be swung about the origin.
  // With a quarter turn about z and position (5,0,0), vertex (1,0,0) becomes (0,1,0) and then
  // (5,1,0).
  if (Flags(mesh) & ZCOLLISIONMESH_ORIENTED)
    zQuaternionRotateVector(zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION), &v);
  if (Flags(mesh) & ZCOLLISIONMESH_POSITIONED) v = Add(v, *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION));
  return v;
}

// Searches for a separating axis in at most ten tries, starting from the line between the two
// positions. Finding one proves the meshes apart and returns 0; running out of tries counts as
// touching and writes a single contact.
int MeshMeshConvex(const ZCollisionMesh* m1, const ZCollisionMesh* m2, const ZVector* reference, std::uint32_t flags,
                   ZContact* contacts) {
  ZVector p1, p2;
  zcCollisionMeshGetPosition(m1, &p1);
  zcCollisionMeshGetPosition(m2, &p2);
  ZVector d = Sub(p2, p1);
  // Coincident positions give no direction to normalise, so the x axis starts the search.
  d = (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) ? V(1.0f, 0.0f, 0.0f) : Normalise(d);
  ZVector a{}, b{};
  float maxA = 0.0f, minB = 0.0f;
  for (int iteration = 0; iteration < 10; ++iteration) {
    float lo, hi;
    const int i1 = zCollisionMeshSupportVertex(&lo, &maxA, m1, &d);
    const ZVector back = V(-d.x, -d.y, -d.z);
    const int i2 = zCollisionMeshSupportVertex(&lo, &hi, m2, &back);
    // The support of m2 along the reversed axis is the negated minimum along d, hence the sign
    // flip. If m1 reaches 2.0 and m2 begins at 1.5, the overlap is 0.5; if m2 begins at 2.5, the
    // axis separates them.
    minB = -hi;
    // A mesh without vertices meets nothing, wherever it is placed (a
    // placement that is not a number would let the test below pass).
    if (i1 < 0 || i2 < 0 || minB > maxA) return 0;
    a = WorldVertex(m1, i1);
    b = WorldVertex(m2, i2);
    // Leaves before d is turned again, so the normal, depth and both points all belong to the same
    // axis.
    if (iteration == 9) break;
    const ZVector e = Normalise(Sub(b, a));
    // The new axis leans partly toward the line joining the two support points, so the search
    // turns gradually.
    d = Normalise(Add(Scale(d, 0.7f), Scale(e, 0.3f)));
  }
  ZContact& c = contacts[0];
  if (flags & ZCOLLIDE_POINT) c.point = Scale(Add(a, b), 0.5f);
  if (flags & ZCOLLIDE_TIME) c.time = 0.0f;
  // The axis runs from m1 toward m2, so the negated normal points back toward m1.
  if (flags & ZCOLLIDE_NORMAL) c.normal = V(-d.x, -d.y, -d.z);
  if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = V(reference->x, reference->y, reference->z);
  if (flags & ZCOLLIDE_DEPTH) c.depth = maxA - minB;
  c.meshA = zcRef(m1);
  c.meshB = zcRef(m2);
  c.triangleA = c.triangleB = 0;
  if (flags & ZCOLLIDE_MATERIAL) {
    c.materialA = TriangleMaterial(m1, 0);
    c.materialB = TriangleMaterial(m2, 0);
  }
  return 1;
}

}  // namespace

int zcCollideMeshPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
  const auto* mesh = static_cast<const ZCollisionMesh*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  if (!reference) reference = &kOrigin;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const bool moving = motionA || motionB;
  ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  float d = plane->distance;
  ZVector ref = *reference, motion = motionA ? *motionA : V(0.0f, 0.0f, 0.0f);
  const bool placed = Placed(mesh);
  if (placed && Unplaceable(mesh)) return 0;
  if (placed) {
    const ZMatrix& inverse = *zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX);
    // Needs the world normal and distance, so it must run before n is overwritten. Scale(n, d)
    // lies on the plane only for a unit normal. For an unrotated mesh at y = 3 and the plane y =
    // 5, the point becomes y = 2 and so does the local distance.
    const ZVector onPlane = TransformPoint(inverse, Scale(n, d));
    n = RotateVector(inverse, n);
    d = Dot(n, onPlane);
    motion = RotateVector(inverse, motion);
    ref = TransformPoint(inverse, ref);
  }
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  const std::int32_t count = *zCollisionMeshField<std::int32_t>(mesh, ZCMESH_VERTEXCOUNT);
  const std::int32_t material = TriangleMaterial(mesh, 0);
  int found = 0, nearest = -1;
  float nearestS = 0.0f;
  auto meshFields = [&](ZContact& c) {
    c.meshA = zcRef(mesh);
    c.triangleA = 0;
    if (flags & ZCOLLIDE_MATERIAL) c.materialA = material;
  };
  for (std::int32_t i = 0; vertices && i < count && found < capacity; ++i) {
    const ZVector v = V(vertices[i].x, vertices[i].y, vertices[i].z);
    const float s = Dot(n, v);
    // A vertex on the plane counts as touching, with depth 0. Each vertex at or below it takes one
    // contact until capacity is reached.
    if (s <= d) {
      if (moving) {
        contacts[0].startOverlap = 1;
        // Returns a count of 1 with only startOverlap set; no other contact field is filled.
        if (flags & ZCOLLIDE_OVERLAPONLY) return 1;
      }
      ZContact& c = contacts[found++];
      if (flags & ZCOLLIDE_POINT) c.point = v;
      if (flags & ZCOLLIDE_TIME) c.time = 0.0f;
      if (flags & ZCOLLIDE_NORMAL) c.normal = n;
      if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = ref;
      if (flags & ZCOLLIDE_DEPTH) c.depth = d - s;
      meshFields(c);
    } else if (!found && (nearest < 0 || s < nearestS)) {
      nearest = i;
      nearestS = s;
    }
  }
  // The sweep runs only when no vertex touches at the start and the mesh alone moves. The vertex
  // closest to the plane is the first to arrive, so it alone decides the time.
  if (!found && motionA && !motionB && nearest >= 0) {
    const float m = Dot(n, motion);
    const float gap = d - nearestS;
    // The gap is negative here, because nearestS lies above d. With gap -2, a motion of -4 along
    // the normal hits at time 0.5, while -1 falls short. Motion along or away from the plane also
    // leaves here, so the division never meets a zero m.
    if (gap < m) return 0;
    const float time = gap / m;
    ZContact& c = contacts[0];
    const ZVector v = V(vertices[nearest].x, vertices[nearest].y, vertices[nearest].z);
    if (flags & (ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_SECONDPOINT)) c.time = time;
    if (flags & ZCOLLIDE_NORMAL) c.normal = n;
    if (flags & ZCOLLIDE_POINT) c.point = AddScaled(v, motion, time);
    if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = AddScaled(ref, motion, time);
    if (flags & ZCOLLIDE_DEPTH) c.depth = 0.0f;
    meshFields(c);
    found = 1;
  }
  // The contacts were built in mesh space, so the forward matrix must be applied last.
  if (placed) TransformContacts(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), flags, contacts, 0, found);
  return found;
}

int zcCollideMeshMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
  const auto* m1 = static_cast<const ZCollisionMesh*>(a);
  const auto* m2 = static_cast<const ZCollisionMesh*>(b);
  if (!reference) reference = &kOrigin;
  if (capacity <= 0) return 0;
  if ((Placed(m1) && Unplaceable(m1)) || (Placed(m2) && Unplaceable(m2))) return 0;
  // Tested before the layouts, so a convex pair is not bound by the layout limits below. This path
  // ignores both motions.
  if ((Flags(m1) & ZCOLLISIONMESH_CONVEX) && (Flags(m2) & ZCOLLISIONMESH_CONVEX))
    return MeshMeshConvex(m1, m2, reference, flags, contacts);
  if (m1->layout != ZCOLLISIONMESH_GRID) {
    zkPrintError("zcCollideMeshMesh: Unsupported mesh1 type : %d\n", m1->layout);
    return 0;
  }
  if (m2->layout != ZCOLLISIONMESH_GRID && m2->layout != ZCOLLISIONMESH_TREE &&
      m2->layout != ZCOLLISIONMESH_HIERARCHY) {
    zkPrintError("zcCollideMeshMesh: Unsupported mesh2 type : %d\n", m2->layout);
    return 0;
  }
  const std::int32_t triangles = *zCollisionMeshField<std::int32_t>(m1, ZCMESH_TRIANGLECOUNT);
  int count = 0;
  // Each query writes after the contacts already held and gets only the remaining capacity. Once
  // the array is full, the remaining triangles of m1 are not tested.
  for (std::int32_t i = 0; i < triangles && count < capacity; ++i) {
    ZShapeTriangle t;
    zcCollisionMeshGetTriangle(m1, static_cast<std::uint32_t>(i), &t.vertex[0], nullptr, nullptr, 1);
    const int found =
        zcCollideTriangleMesh(&t, m2, motionA, motionB, reference, flags, contacts + count, capacity - count);
    const std::int32_t material = (flags & ZCOLLIDE_MATERIAL) ? TriangleMaterial(m1, i) : 0;
    // The query receives a bare triangle, so m1's reference, triangle index and material must be
    // added here, before count moves past the new entries.
    for (int k = count; k < count + found; ++k) {
      contacts[k].meshA = zcRef(m1);
      contacts[k].meshB = zcRef(m2);
      contacts[k].triangleA = i;
      if (flags & ZCOLLIDE_MATERIAL) contacts[k].materialA = material;
    }
    count += found;
  }
  // Selection sort, deepest first, over the contacts that were kept. Depths 0.1, 0.5, 0.3 become
  // 0.5, 0.1, 0.3 and then 0.5, 0.3, 0.1. Whole records are swapped so each depth stays with its
  // own meshes and triangles.
  if (flags & ZCOLLIDE_DEPTH) {
    for (int i = 0; i + 1 < count; ++i) {
      int best = i;
      for (int j = i + 1; j < count; ++j)
        if (contacts[j].depth > contacts[best].depth) best = j;
      if (best != i) {
        const ZContact keep = contacts[i];
        contacts[i] = contacts[best];
        contacts[best] = keep;
      }
    }
  }
  return count;
}

// Reversed cells of the mesh row whose mirrors are written.
ZC_REVERSE_ROUTINE(zcCollideMeshPoint, zcCollidePointMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshLine, zcCollideLineMesh, 1, 0)

int zcCollideMeshTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // The triangle's own face normal stands for every contact's normal.
  const int count = zcCollideReverse(zcCollideTriangleMesh, 1, 0, a, b, motionA, motionB, reference,
                                     flags & ~std::uint32_t(ZCOLLIDE_NORMAL), contacts, capacity);
  // The normal flag was masked out of the reversed call, so normals are written only here. The
  // value is copied from the triangle as given, so the caller must have filled its normal.
  if (flags & ZCOLLIDE_NORMAL) {
    const ZVector& n = static_cast<const ZShapeTriangle*>(b)->normal;
    for (int i = 0; i < count; ++i) contacts[i].normal = n;
  }
  return count;
}
