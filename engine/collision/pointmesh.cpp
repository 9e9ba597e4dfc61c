// Points against triangles and meshes: the point-triangle test that every
// mesh walk uses for points, the point-mesh query, the vertical probes, the
// convex containment test and the slab test of a segment against a box.
#include <cmath>

#include "engine/collision/mesh_internal.h"
#include "engine/collision/triangle_solve.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

namespace {

bool Placed(const ZCollisionMesh* mesh) {
  return *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED);
}

void PointTransform(void* out, const void* primitive, const ZMatrix* m) {
  *static_cast<ZVector*>(out) = TransformPoint(*m, *static_cast<const ZVector*>(primitive));
}

void PointSweptBounds(const void* primitive, ZVector* box, const ZVector* motion, const ZVector*, const ZVector*) {
  const ZVector& p = *static_cast<const ZVector*>(primitive);
  box[0] = V(p.x, p.y, p.z);
  box[1] = box[0];
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motion, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

// Skips tree boxes that a moving point's path misses.
int PointMeshBoxCallback(const ZVector* minimum, const ZVector* maximum, void* user) {
  const auto* query = static_cast<const ZMeshQuery*>(user);
  if (!query->motionA) return 0;
  const ZVector& m = *query->motionA;
  ZSlabSegment segment{*static_cast<const ZVector*>(query->primitive),
                       V(m.x != 0.0f ? 1.0f / m.x : 0.0f, m.y != 0.0f ? 1.0f / m.y : 0.0f,
                         m.z != 0.0f ? 1.0f / m.z : 0.0f)};
  return !zSegmentHitsAABox(&segment, minimum, maximum);
}

int PointSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kPointClass = {
    "zcCollidePointMesh", PointTransform, PointSweptBounds, zcCollidePointTriangle,
    PointSubMesh,         PointMeshBoxCallback, zcCollidePointMesh,
};

int PointSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kPointClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

// Per-triangle routine of the vertical probe; the motion is (0, dy, 0). The
// in-triangle test is the one every vertical probe shares, so that a probe
// on an edge or vertex that floor triangles share meets the floor once.
int VerticalPointTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector*, const ZVector*,
                          std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0 || !motionA) return 0;
  const ZVector& p = *static_cast<const ZVector*>(a);
  const auto* tri = static_cast<const ZShapeTriangle*>(b);
  const ZVector& n = tri->normal;
  const float dy = motionA->y;
  const float t = Dot(Sub(tri->vertex[0], p), n);
  const float e = n.y * dy;
  if (t >= 0.0f ? !(t < e) : !(t > e)) return 0;
  if (!zVerticalProbeInside(p.x, p.z, *tri)) return 0;
  const float time = t / e;
  ZContact& c = contacts[0];
  c.startOverlap = 0;
  if (flags & ZCOLLIDE_TIME) c.time = time;
  if (flags & ZCOLLIDE_POINT) c.point = V(p.x, p.y + dy * time, p.z);
  if (flags & ZCOLLIDE_DEPTH) c.depth = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) c.normal = t < 0.0f ? V(n.x, n.y, n.z) : V(-n.x, -n.y, -n.z);
  return 1;
}

// A vertical probe carried into a sub-mesh's space stays a vertical probe
// (and keeps its tie rule) unless the sub-mesh is turned off the vertical.
int VerticalPointOrPointMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (motionA && motionA->x == 0.0f && motionA->z == 0.0f)
    return zcCollideVerticalPointMesh(static_cast<const ZVector*>(a), static_cast<const ZCollisionMesh*>(b),
                                      motionA->y, flags, contacts, capacity);
  return zcCollidePointMesh(a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int VerticalPointSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kVerticalPointClass = {
    "zcCollideVerticalPointMesh", PointTransform, PointSweptBounds, zcCollidePointTriangle,
    VerticalPointSubMesh,         nullptr,        VerticalPointOrPointMesh,
};

int VerticalPointSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kVerticalPointClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

// The probe's span through the mesh's height for zVerticalProbeMesh and its
// segment twin, in world space; false when the point lies outside the height
// the flags allow. The box is in mesh space: the point is compared without
// the mesh's position, and the span is then carried back by that position,
// since the mesh query applies the placement once.
bool ProbeSpan(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags, ZVector* start, float* endY) {
  const float minY = mesh->origin[1];
  const float maxY = zCollisionMeshField<float>(mesh, ZCMESH_BOXMAX)[1];
  float shift = 0.0f;
  if (*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & ZCOLLISIONMESH_POSITIONED)
    shift = zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION)->y;
  const float localY = point->y - shift;
  if (localY < minY && !(flags & ZCOLLIDE_PROBEFROMABOVE)) return false;
  if (localY > maxY && !(flags & ZCOLLIDE_PROBEBELOW)) return false;
  *start = *point;
  *endY = minY - 0.0002f * 2.0f;
  if (flags & ZCOLLIDE_PROBEFROMABOVE) {
    start->y = maxY + 0.0002f;
    if (!(flags & ZCOLLIDE_PROBEBELOW)) *endY = localY - 0.0002f;
    start->y += shift;
  }
  *endY += shift;
  return true;
}

// Selection sort by height, highest first; equal heights keep their order.
void SortHighestFirst(ZContact* contacts, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    int best = i;
    for (int j = i + 1; j < count; ++j)
      if (contacts[j].point.y > contacts[best].point.y) best = j;
    if (best != i) {
      const ZContact keep = contacts[i];
      contacts[i] = contacts[best];
      contacts[best] = keep;
    }
  }
}

}  // namespace

int zcCollidePointTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector*,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const ZVector& p = *static_cast<const ZVector*>(a);
  const auto* tri = static_cast<const ZShapeTriangle*>(b);
  if (!reference) reference = &p;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector& n = tri->normal;
  ZContact& out = contacts[0];
  if (motionA) {
    const ZVector& v = *motionA;
    const float c = Dot(Sub(tri->vertex[0], p), n);
    const float e = Dot(v, n);
    if (c >= 0.0f ? !(c < e) : !(c > e)) return 0;
    // The path passes through the triangle when it passes every edge on the
    // same side. A path along an edge or through a corner passes that edge on
    // neither side and belongs to both triangles that share it: a zero (or a
    // rounding's worth around it) counts with either side. Counting it with
    // one side only opened a crack along every shared edge for paths that
    // meet the triangles from the front, so a ray from outside slipped
    // through a closed mesh and met the back of its far face.
    const ZVector w = Cross(Sub(tri->vertex[0], p), v);
    const float d1 = Dot(w, Sub(tri->vertex[1], tri->vertex[0]));
    const float d2 = Dot(w, Sub(tri->vertex[0], tri->vertex[2]));
    const float d3 = -Dot(Cross(Sub(tri->vertex[1], p), v), Sub(tri->vertex[1], tri->vertex[2]));
    const float slack = 1e-05f * std::fabs(d1 + d2 + d3);
    const bool front = d1 >= -slack && d2 >= -slack && d3 >= -slack;
    const bool back = d1 <= slack && d2 <= slack && d3 <= slack;
    if (!front && !back) return 0;
    const float time = c / e;
    if (flags & (ZCOLLIDE_TIME | ZCOLLIDE_POINT)) out.time = time;
    if (flags & ZCOLLIDE_POINT) out.point = AddScaled(p, v, time);
    if (flags & ZCOLLIDE_DEPTH) out.depth = 0.0f;
    if (flags & ZCOLLIDE_NORMAL) out.normal = c < 0.0f ? V(n.x, n.y, n.z) : V(-n.x, -n.y, -n.z);
    if (flags & ZCOLLIDE_SECONDPOINT) out.secondPoint = AddScaled(*reference, v, time);
    return 1;
  }
  if (!(flags & ZCOLLIDE_INPLANE) && !(std::fabs(Dot(Sub(p, tri->vertex[0]), n)) <= 0.002f)) return 0;
  if (!zTriangleContains(p, *tri, true)) return 0;
  if (flags & ZCOLLIDE_TIME) out.time = 0.0f;
  if (flags & ZCOLLIDE_POINT) out.point = V(p.x, p.y, p.z);
  if (flags & ZCOLLIDE_NORMAL) out.normal = V(n.x, n.y, n.z);
  if (flags & ZCOLLIDE_SECONDPOINT) out.secondPoint = V(reference->x, reference->y, reference->z);
  if (flags & ZCOLLIDE_DEPTH) out.depth = 0.0f;
  return 1;
}

int zcCollidePointMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return zCollisionMeshFrame(&kPointClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB, reference,
                             flags, contacts, capacity);
}

int zcCollideVerticalPointMesh(const ZVector* point, const ZCollisionMesh* mesh, float dy, std::uint32_t flags,
                               ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZVector motion = V(0.0f, dy, 0.0f);
  ZVector p = *point;
  const bool placed = Placed(mesh);
  if (placed && Unplaceable(mesh)) return 0;
  if (placed) p = TransformPoint(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX), p);
  ZMeshQuery query{};
  query.motionA = &motion;
  query.reference = &p;
  query.flags = flags;
  query.contacts = contacts;
  query.capacity = capacity;
  query.primitive = &p;
  ZVector box[2];
  PointSweptBounds(&p, box, &motion, nullptr, nullptr);
  query.boxMin = box[0];
  query.boxMax = box[1];
  switch (mesh->layout) {
    case ZCOLLISIONMESH_GRID:
      zCollisionMeshCollideGrid(mesh, nullptr, VerticalPointTriangle, &query);
      break;
    case ZCOLLISIONMESH_TREE:
      zCollisionMeshCollideTree(mesh, nullptr, VerticalPointTriangle, &query);
      break;
    case ZCOLLISIONMESH_HIERARCHY:
      if (ZCollisionMesh* first = zCollisionMeshFirstSubMesh(mesh)) {
        auto* model = static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh));
        const ZCollisionModelAccess* access = zCollisionModelAccess();
        ZNodeInstance* node = model && access->firstNode ? access->firstNode(model) : nullptr;
        zCollisionMeshWalkHierarchy(const_cast<ZCollisionMesh*>(mesh), first, model, node, VerticalPointSubMesh,
                                    &query);
      }
      break;
    default:
      zkPrintError("zcCollideVerticalPointMesh: Unsupported mesh type\n");
      break;
  }
  if (placed) TransformContacts(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), flags, contacts, 0, query.count);
  return query.count;
}

int zVerticalProbeMesh(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags, ZContact* contacts,
                       int capacity) {
  ZVector start;
  float endY;
  if (!ProbeSpan(point, mesh, flags, &start, &endY)) return 0;
  const int count =
      zcCollideVerticalPointMesh(&start, mesh, endY - start.y, flags | ZCOLLIDE_POINT, contacts, capacity);
  SortHighestFirst(contacts, count);
  return count;
}

int zPointInsideConvexMesh(const ZVector* point, const ZCollisionMesh* mesh) {
  ZVector p = *point;
  if (Placed(mesh) && Unplaceable(mesh)) return 0;
  if (Placed(mesh)) p = TransformPoint(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX), p);
  const std::int32_t count = *zCollisionMeshField<std::int32_t>(mesh, ZCMESH_TRIANGLECOUNT);
  for (std::int32_t i = 0; i < count; ++i) {
    ZShapeTriangle t;
    zCollisionMeshBuildTriangle(mesh, i, &t);
    if (Dot(Sub(p, t.vertex[0]), t.normal) > 0.0f) return 0;
  }
  return 1;
}

int zSegmentHitsAABox(const ZSlabSegment* segment, const ZVector* minimum, const ZVector* maximum) {
  float entry = -3.4028235e38f, exit = 3.4028235e38f;
  for (int axis = 0; axis < 3; ++axis) {
    const float k = Get(segment->reciprocal, axis);
    const float s = Get(segment->start, axis);
    if (k == 0.0f) {
      if (s < Get(*minimum, axis) || s > Get(*maximum, axis)) return 0;
      continue;
    }
    float t0 = k * (Get(*minimum, axis) - s), t1 = k * (Get(*maximum, axis) - s);
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > entry) entry = t0;
    if (t1 < exit) exit = t1;
    if (entry > exit || exit < 0.0f || entry > 1.0f) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Probes offered beside the point queries

int zVerticalLineProbeMesh(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags, ZContact* contacts,
                           int capacity) {
  ZVector start;
  float endY;
  if (!ProbeSpan(point, mesh, flags, &start, &endY)) return 0;
  const ZShapeLine segment{start, V(start.x, endY, start.z)};
  const int count = zcCollideVerticalLineMesh(&segment, mesh, flags | ZCOLLIDE_POINT, contacts, capacity);
  SortHighestFirst(contacts, count);
  return count;
}

int zPointInsideClosedMesh(const ZVector* point, const ZCollisionMesh* mesh) {
  ZContact contacts[3];
  const int count = zVerticalProbeMesh(point, mesh, ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, contacts, 3);
  if (count == 0) return 0;
  // The highest hit's own face normal: a face seen from behind is the inside of the mesh.
  ZVector triangle[4];
  const ZCollisionMesh* owner = zcContactMeshB(&contacts[0]);
  if (!owner || !zcCollisionMeshGetTriangle(owner, static_cast<std::uint32_t>(contacts[0].triangleB), triangle, nullptr,
                                            nullptr, 1))
    return 0;
  return triangle[3].y < 0.0f;
}

int zPointToSubMeshSpace(const ZMatrix* subMeshMatrix, const ZVector* point, const ZVector* reference,
                         const ZVector* motion, ZVector* outPoint, ZVector* outReference, ZVector* outMotion) {
  ZMatrix inverse;
  if (!zMatrixInverse(&inverse, subMeshMatrix)) return 0;
  *outPoint = TransformPoint(inverse, *point);
  if (reference && outReference) *outReference = TransformPoint(inverse, *reference);
  if (motion && outMotion) *outMotion = RotateVector(inverse, *motion);
  return 1;
}
