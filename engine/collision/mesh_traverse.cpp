// Traversals of collision meshes: the uniform grid, the quantised box tree
// and the sub-mesh hierarchy; the frame every primitive-versus-mesh routine
// shares; and the triangle queries other modules make.
#include <cmath>
#include <cstring>

#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

// ---------------------------------------------------------------------------
// Helpers

namespace zcm {

// Finds the triangles of a collision mesh that lie near a box and hands them to a collide routine,
// a visitor or an output array. zCollisionMeshFrame carries the primitive into the mesh's space,
// bounds its sweep and passes one ZMeshQuery down the traversal for the mesh's layout;
// TestTriangle appends contacts to it, and these are carried back at the end. Sub-meshes repeat
// that round trip with their node's matrix. Count and capacity travel in the query, so a full
// contact array ends the traversal at any depth through a return of 1. Matrices act on row
// vectors, with the translation in the fourth row.
ZVector TransformPoint(const ZMatrix& m, const ZVector& p) {
  return ZVector{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 1.0f};
}

// Leaves out the fourth row, so directions and motions turn with the matrix but are not shifted by
// its translation.
ZVector RotateVector(const ZMatrix& m, const ZVector& v) {
  return ZVector{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                 v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                 v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 1.0f};
}

void Identity(ZMatrix* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

// Touches just the contacts in [first, first + count) and just the fields whose flag is set. Time
// and depth are left as they are.
void TransformContacts(const ZMatrix& m, std::uint32_t flags, ZContact* contacts, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (flags & ZCOLLIDE_POINT) contacts[i].point = TransformPoint(m, contacts[i].point);
    if (flags & ZCOLLIDE_SECONDPOINT) contacts[i].secondPoint = TransformPoint(m, contacts[i].secondPoint);
    if (flags & ZCOLLIDE_NORMAL) contacts[i].normal = RotateVector(m, contacts[i].normal);
  }
}

// Keeps contacts in ascending time and returns the new count. An equal time goes after those
// already there. With capacity 3 and times 0.1, 0.4, 0.7, inserting 0.4 gives at = 2: the 0.7 is
// overwritten and the count stays 3.
int InsertByTime(ZContact* contacts, int count, int capacity, const ZContact& contact) {
  int at = count;
  while (at > 0 && contacts[at - 1].time > contact.time) --at;
  // The array is full and the new contact is no earlier than its last one, so it is dropped.
  if (at >= capacity) return count;
  // When full, the shift starts at the last slot, which discards the latest contact instead of
  // writing past the array.
  const int last = count < capacity ? count : capacity - 1;
  for (int i = last; i > at; --i) contacts[i] = contacts[i - 1];
  contacts[at] = contact;
  return count < capacity ? count + 1 : count;
}

}  // namespace zcm

namespace {

const float* BoxMax(const ZCollisionMesh* mesh) { return zCollisionMeshField<float>(mesh, ZCMESH_BOXMAX); }
std::int32_t TriangleCount(const ZCollisionMesh* mesh) {
  return *zCollisionMeshField<std::int32_t>(mesh, ZCMESH_TRIANGLECOUNT);
}
std::uint32_t Flags(const ZCollisionMesh* mesh) { return *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS); }
bool Placed(const ZCollisionMesh* mesh) { return Flags(mesh) & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED); }

// Inclusive overlap of two boxes on x, y and z.
bool Overlaps(const ZVector& aMin, const ZVector& aMax, const ZVector& bMin, const ZVector& bMax) {
  // Written as a negation so that a comparison with not-a-number, which is false, counts as
  // overlap: such a box is kept for the later tests instead of being dropped here.
  return !(aMax.x < bMin.x || aMin.x > bMax.x || aMax.y < bMin.y || aMin.y > bMax.y || aMax.z < bMin.z ||
           aMin.z > bMax.z);
}

ZVector MeshMin(const ZCollisionMesh* mesh) { return V(mesh->origin[0], mesh->origin[1], mesh->origin[2]); }
ZVector MeshMax(const ZCollisionMesh* mesh) { return V(BoxMax(mesh)[0], BoxMax(mesh)[1], BoxMax(mesh)[2]); }

// The range of cells [first, end) along one axis that [lo, hi] covers.
void CellRange(float lo, float hi, float origin, float size, int count, int* first, int* end) {
  // A size of zero would divide by zero below; the axis is taken as one cell, or as an empty range
  // when it has none.
  if (size == 0.0f) {
    *first = 0;
    *end = count < 1 ? count : 1;
    return;
  }
  // Clamped in float before the conversion, so that far or non-finite
  // queries cannot overflow it.
  auto cell = [&](float v) {
    // With origin 0, size 2 and 4 cells, a query from 3 to 5 gives cells 1 and 2, so first is 1
    // and end is 3.
    const float c = std::floor((v - origin) / size);
    // Not-a-number fails both comparisons and lands in cell 0. Anything below the origin becomes
    // -1, so a query wholly below the mesh gets end = 0 and an empty range.
    if (!(c >= 0.0f)) return c < 0.0f ? -1 : 0;
    if (c > static_cast<float>(count)) return count;
    return static_cast<int>(c);
  };
  *first = cell(lo);
  *end = cell(hi) + 1;
  if (*first < 0) *first = 0;
  // A query that only touches the mesh box's far face starts one past the
  // last cell; that cell's box reaches the face and must still be visited.
  if (*first > count - 1 && count > 0) *first = count - 1;
  if (*end > count) *end = count;
}

// Cell box along one axis.
void CellSpan(const ZCollisionMesh* mesh, int axis, int i, int count, float* lo, float* hi) {
  // The last cell ends at the mesh box's own maximum, not at origin + count * s, so rounding in
  // the cell size cannot leave a strip at the far face outside every cell. It also gives a single
  // cell of size zero its full extent.
  const float s = mesh->cellSize[axis];
  *lo = mesh->origin[axis] + static_cast<float>(i) * s;
  *hi = i == count - 1 ? BoxMax(mesh)[axis] : mesh->origin[axis] + static_cast<float>(i + 1) * s;
}

// Tests one triangle for a query and completes the new contacts.
void TestTriangle(const ZCollisionMesh* mesh, int index, ZCollideRoutine routine, ZMeshQuery* query) {
  // Appends to the query's contacts from query->count on. Callers stop once the count reaches
  // capacity, so there is room for at least one contact on each call.
  ZShapeTriangle triangle;
  zCollisionMeshBuildTriangle(mesh, index, &triangle);
  const ZCollisionMeshTriangle& record = zCollisionMeshTriangles(mesh)[index];
  const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(&record);
  // Byte 9 of the triangle record goes into the top eight bits of the flags, replacing those of
  // the triangle tested before. The low 24 bits stay as the caller gave them.
  query->flags = (query->flags & 0x00FFFFFFu) | (std::uint32_t(raw[9]) << 24);
  const int found = routine(query->primitive, &triangle, query->motionA, query->motionB, query->reference, query->flags,
                            query->contacts + query->count, query->capacity - query->count);
  for (int i = query->count; i < query->count + found; ++i) {
    query->contacts[i].meshB = zcRef(mesh);
    // zCollisionMeshCollideGrid reads this index back to recognise triangles that have already
    // given a contact.
    query->contacts[i].triangleB = index;
    if (query->flags & ZCOLLIDE_MATERIAL) query->contacts[i].materialB = record.material;
  }
  query->count += found;
}

struct NodeBox {
  ZVector minimum, maximum;
};

// The box of one child of a tree node (which: 0 child A, 1 child B).
NodeBox ChildBox(const std::uint8_t* node, const ZVector& pMin, const ZVector& pMax, int which) {
  // Starts from the parent's box; each of the six faces is then pulled in for one child, while the
  // other child keeps the parent's face. Boxes are relative to their parent, so they can be worked
  // out only on the way down from the root.
  NodeBox box{pMin, pMax};
  const std::uint8_t mask = node[0];
  for (int axis = 0; axis < 3; ++axis) {
    const float extent = Get(pMax, axis) - Get(pMin, axis);
    // Bits 2 * axis and 2 * axis + 1 of the mask say which child the stored minimum and maximum
    // belong to: set for A, clear for B. For a parent from 0 to 10 on x, a set bit 0 and node[2] =
    // 51 give A the minimum 51 / 255 * 10 = 2, while B keeps 0.
    const bool minToA = mask & (1u << (axis * 2));
    const bool maxToA = mask & (1u << (axis * 2 + 1));
    if (minToA == (which == 0))
      Set(box.minimum, axis, Get(pMin, axis) + static_cast<float>(node[2 + axis]) / 255.0f * extent);
    if (maxToA == (which == 0))
      Set(box.maximum, axis, Get(pMax, axis) - static_cast<float>(node[5 + axis]) / 255.0f * extent);
  }
  return box;
}

// A node takes 12 bytes: the mask in byte 0, the minimum insets in bytes 2 to 4, the maximum
// insets in 5 to 7, and two 16-bit children from byte 8.
const std::uint8_t* TreeNode(const ZCollisionMesh* mesh, int index) {
  return zCollisionMeshData<std::uint8_t>(mesh, mesh->cellArray) + 12 * index;
}

// Gives a triangle index when the child's leaf bit is set in the mask, otherwise the index of
// another node; callers must test that bit first.
std::uint16_t Child(const std::uint8_t* node, int which) {
  std::uint16_t v;
  std::memcpy(&v, node + 8 + 2 * which, 2);
  return v;
}

// Goes depth first, child A before child B, and returns 1 as soon as the contacts are full so that
// every level above stops too.
int CollideTreeNode(const ZCollisionMesh* mesh, int index, const ZVector& nMin, const ZVector& nMax,
                    ZMeshBoxCallback boxCallback, ZCollideRoutine routine, ZMeshQuery* query) {
  const std::uint8_t* node = TreeNode(mesh, index);
  for (int which = 0; which < 2; ++which) {
    const NodeBox box = ChildBox(node, nMin, nMax, which);
    if (!Overlaps(box.minimum, box.maximum, query->boxMin, query->boxMax)) continue;
    // A nonzero answer from the callback drops this child and all below it; the other child is
    // still visited.
    if (boxCallback && boxCallback(&box.minimum, &box.maximum, query)) continue;
    // Bit 6 marks child A as a triangle, bit 7 child B.
    if (node[0] & (0x40 << which)) {
      TestTriangle(mesh, Child(node, which), routine, query);
      // Checked after each triangle, since the next one would be tested with no room left.
      if (query->count >= query->capacity) return 1;
    } else if (CollideTreeNode(mesh, Child(node, which), box.minimum, box.maximum, boxCallback, routine, query)) {
      return 1;
    }
  }
  return 0;
}

// Walks the tree without a query box: the box callback alone decides what is skipped. A nonzero
// return from leaf ends the whole walk.
int WalkTreeNode(const ZCollisionMesh* mesh, int index, const ZVector& nMin, const ZVector& nMax,
                 ZMeshBoxCallback boxCallback, ZMeshTriangleCallback leaf, void* user) {
  const std::uint8_t* node = TreeNode(mesh, index);
  for (int which = 0; which < 2; ++which) {
    const NodeBox box = ChildBox(node, nMin, nMax, which);
    if (boxCallback && boxCallback(&box.minimum, &box.maximum, user)) continue;
    if (node[0] & (0x40 << which)) {
      // A null leaf lets a caller visit the boxes alone.
      if (!leaf) continue;
      ZShapeTriangle triangle;
      zCollisionMeshBuildTriangle(mesh, Child(node, which), &triangle);
      if (leaf(&triangle, user, mesh, Child(node, which))) return 1;
    } else if (WalkTreeNode(mesh, Child(node, which), box.minimum, box.maximum, boxCallback, leaf, user)) {
      return 1;
    }
  }
  return 0;
}

// World-space triangle of a placed mesh (normal rotated only when oriented).
void PlaceTriangle(const ZCollisionMesh* mesh, ZShapeTriangle* t) {
  // Callers check Placed first, so the matrix field is read only for a mesh that is positioned or
  // oriented.
  const ZMatrix& world = *zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX);
  for (ZVector& v : t->vertex) v = TransformPoint(world, v);
  if (Flags(mesh) & ZCOLLISIONMESH_ORIENTED) t->normal = RotateVector(world, t->normal);
}

// State of one box query. The box is in mesh space once the position has been taken off. Each
// result fills four vectors of triangles (three corners and the normal) and, where those arrays
// are given, one entry of indices and two of boxes.
struct WithinQuery {
  ZVector boxMin, boxMax;
  int count, capacity;
  ZVector* triangles;
  std::int32_t* indices;
  ZVector* boxes;
};

void TriangleBox(const ZShapeTriangle& t, ZVector* lo, ZVector* hi) {
  *lo = t.vertex[0];
  *hi = t.vertex[0];
  // Corner 0 has already set both ends, so only the other two can widen the box.
  for (int k = 1; k < 3; ++k)
    for (int axis = 0; axis < 3; ++axis) {
      if (Get(t.vertex[k], axis) < Get(*lo, axis)) Set(*lo, axis, Get(t.vertex[k], axis));
      if (Get(t.vertex[k], axis) > Get(*hi, axis)) Set(*hi, axis, Get(t.vertex[k], axis));
    }
}

// Adds one triangle to the output; `check` looks for it first. 1 when full.
int AddWithin(const ZCollisionMesh* mesh, WithinQuery* q, int index, const ZVector& lo, const ZVector& hi, bool check) {
  // The triangle is written placed in the world, but lo and hi are stored as passed, in the mesh's
  // own space.
  ZShapeTriangle t;
  zCollisionMeshBuildTriangle(mesh, index, &t);
  if (Placed(mesh)) PlaceTriangle(mesh, &t);
  if (check) {
    for (int i = 0; i < q->count; ++i) {
      // Without an index array the stored bytes are compared instead, after placing, so two
      // different triangles with identical corners and normal are then kept once.
      if (q->indices ? q->indices[i] == index : std::memcmp(&q->triangles[4 * i], &t, sizeof t) == 0) return 0;
    }
  }
  std::memcpy(&q->triangles[4 * q->count], &t, sizeof t);
  if (q->indices) q->indices[q->count] = index;
  if (q->boxes) {
    q->boxes[2 * q->count] = lo;
    q->boxes[2 * q->count + 1] = hi;
  }
  ++q->count;
  // Reports full right after the last slot is used, so no call is made with count equal to
  // capacity; the entry point turns away a capacity of zero or less.
  return q->count >= q->capacity;
}

// Takes a triangle when its leaf box meets the query. That box is decoded from bytes and may be
// looser than the triangle's own, so unlike the grid branch this one can return triangles whose
// exact box misses. No search for duplicates is made.
int WithinTreeNode(const ZCollisionMesh* mesh, int index, const ZVector& nMin, const ZVector& nMax, WithinQuery* q) {
  const std::uint8_t* node = TreeNode(mesh, index);
  for (int which = 0; which < 2; ++which) {
    const NodeBox box = ChildBox(node, nMin, nMax, which);
    if (!Overlaps(box.minimum, box.maximum, q->boxMin, q->boxMax)) continue;
    if (node[0] & (0x40 << which)) {
      if (AddWithin(mesh, q, Child(node, which), box.minimum, box.maximum, false)) return 1;
    } else if (WithinTreeNode(mesh, Child(node, which), box.minimum, box.maximum, q)) {
      return 1;
    }
  }
  return 0;
}

// Carries the caller's callback and its user pointer through the single user pointer that a
// sub-mesh callback gets.
struct VisitRecord {
  ZMeshTriangleCallback callback;
  void* user;
};

// Hands out triangles carried through the node and model matrix; the index passed on counts within
// the sub-mesh, not across the hierarchy. A nonzero return passes up and ends the hierarchy walk.
int VisitSubMeshTriangles(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  const auto* visit = static_cast<VisitRecord*>(user);
  const std::int32_t count = TriangleCount(subMesh);
  for (std::int32_t i = 0; i < count; ++i) {
    ZShapeTriangle t;
    zCollisionMeshBuildTriangle(subMesh, i, &t);
    for (ZVector& v : t.vertex) v = TransformPoint(*matrix, v);
    t.normal = RotateVector(*matrix, t.normal);
    if (visit->callback(&t, visit->user, subMesh, i)) return 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Triangles

void zCollisionMeshBuildTriangle(const ZCollisionMesh* mesh, int index, ZShapeTriangle* out) {
  // The index is not checked here, so it must be below the mesh's triangle count. The result is in
  // the mesh's own space; placing it is left to the caller.
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  const ZCollisionMeshTriangle& t = zCollisionMeshTriangles(mesh)[index];
  for (int k = 0; k < 3; ++k) {
    const ZCollisionMeshVertex& v = vertices[t.vertex[k]];
    out->vertex[k] = V(v.x, v.y, v.z);
  }
  std::uint16_t normal;
  // The normal's 16-bit index sits at byte 6 of the record. Normals are packed three floats each,
  // so index 5 starts at float 15.
  std::memcpy(&normal, reinterpret_cast<const std::uint8_t*>(&t) + 6, 2);
  const float* n = zCollisionMeshData<float>(mesh, *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_NORMALS)) + 3 * normal;
  out->normal = V(n[0], n[1], n[2]);
}

// ---------------------------------------------------------------------------
// Traversals

int zCollisionMeshCollideGrid(const ZCollisionMesh* mesh, ZMeshBoxCallback boxCallback, ZCollideRoutine routine,
                              ZMeshQuery* query) {
  // The query box must already be in the mesh's space, as it is compared with the stored box and
  // cells.
  const ZVector meshMin = MeshMin(mesh), meshMax = MeshMax(mesh);
  if (!Overlaps(query->boxMin, query->boxMax, meshMin, meshMax)) return 0;
  // The callback sees the whole mesh box first, and a nonzero answer ends the traversal with no
  // cell visited.
  if (boxCallback && boxCallback(&meshMin, &meshMax, query)) return 0;
  const ZCollisionMeshCell* cells = zCollisionMeshCells(mesh);
  if (!cells) return 0;
  const int counts[3] = {mesh->nx, mesh->ny, mesh->nz};
  int first[3], end[3];
  for (int axis = 0; axis < 3; ++axis)
    CellRange(Get(query->boxMin, axis), Get(query->boxMax, axis), mesh->origin[axis], mesh->cellSize[axis],
              counts[axis], &first[axis], &end[axis]);
  for (int x = first[0]; x < end[0]; ++x) {
    for (int y = first[1]; y < end[1]; ++y) {
      for (int z = first[2]; z < end[2]; ++z) {
        ZVector cMin, cMax;
        const int at[3] = {x, y, z};
        for (int axis = 0; axis < 3; ++axis) {
          float lo, hi;
          CellSpan(mesh, axis, at[axis], counts[axis], &lo, &hi);
          Set(cMin, axis, lo);
          Set(cMax, axis, hi);
        }
        // Set fills x, y and z alone; w is completed here because the callback gets the whole
        // vectors.
        cMin.w = cMax.w = 1.0f;
        // The cell range is rounded and clamped, so the cell's real box decides, before the
        // callback is asked.
        if (!Overlaps(cMin, cMax, query->boxMin, query->boxMax)) continue;
        if (boxCallback && boxCallback(&cMin, &cMax, query)) continue;
        // z runs fastest, then y, then x. With ny = 3 and nz = 2, cell (2, 1, 1) is entry (2 * 3 +
        // 1) * 2 + 1 = 15.
        const ZCollisionMeshCell& cell = cells[(x * mesh->ny + y) * mesh->nz + z];
        const std::uint16_t* list = zCollisionMeshCellList(mesh, &cell);
        for (std::int32_t e = 0; list && e < cell.count; ++e) {
          // List entries are relative to the cell's base, and the sum wraps at 16 bits: an entry
          // of 65530 with base 10 gives triangle 4. Without the cast it would index far past the
          // records.
          const int index = static_cast<std::uint16_t>(list[e] + cell.base);
          // A triangle listed in several cells is tested again only if it gave no contact.
          bool done = false;
          // zCollisionMeshFrame starts its query with no contacts, so an index found here belongs
          // to this mesh and not to another one that uses the same number.
          for (int c = 0; c < query->count && !done; ++c) done = query->contacts[c].triangleB == index;
          if (done) continue;
          TestTriangle(mesh, index, routine, query);
          if (query->count >= query->capacity) return 1;
        }
      }
    }
  }
  return 0;
}

int zCollisionMeshCollideTree(const ZCollisionMesh* mesh, ZMeshBoxCallback boxCallback, ZCollideRoutine routine,
                              ZMeshQuery* query) {
  // Unlike the grid, the mesh box is not offered to the callback; the first boxes it sees are the
  // root's children.
  const ZVector meshMin = MeshMin(mesh), meshMax = MeshMax(mesh);
  if (!Overlaps(query->boxMin, query->boxMax, meshMin, meshMax)) return 0;
  if (mesh->cellArray == 0) return 0;
  // The root is node 1, and its box is the mesh box, from which all the child boxes are decoded.
  return CollideTreeNode(mesh, 1, meshMin, meshMax, boxCallback, routine, query);
}

// Visits a ring of sibling sub-meshes, each followed by its children, and steps through the
// model's nodes in parallel. Where there is no matching node, null is passed on and the sub-mesh
// is still visited. A nonzero callback result ends the walk at every level.
int zCollisionMeshWalkHierarchy(ZCollisionMesh* mesh, ZCollisionMesh* first, ZActorInstance* model,
                                ZNodeInstance* node, ZCollisionSubMeshCallback callback, void* user) {
  const ZCollisionModelAccess* access = zCollisionModelAccess();
  ZCollisionMesh* subMesh = first;
  do {
    ZMatrix matrix;
    const ZMatrix* nodeMatrix = node && access->nodeMatrix ? access->nodeMatrix(node) : nullptr;
    const ZMatrix* modelMatrix = model && access->instanceMatrix ? access->instanceMatrix(model) : nullptr;
    // With both matrices the node's is combined with the model's; with one, that one is used; with
    // neither, the sub-mesh stays in its own space.
    if (nodeMatrix && modelMatrix)
      zMatrixMultiply(&matrix, modelMatrix, nodeMatrix);
    else if (nodeMatrix || modelMatrix)
      matrix = nodeMatrix ? *nodeMatrix : *modelMatrix;
    else
      Identity(&matrix);
    if (callback(&matrix, subMesh, node, user)) return 1;
    if (ZCollisionMesh* child = zCollisionMeshChildSubMesh(subMesh)) {
      ZNodeInstance* childNode = node && access->firstChild ? access->firstChild(node) : nullptr;
      if (zCollisionMeshWalkHierarchy(mesh, child, model, childNode, callback, user)) return 1;
    }
    // The siblings form a closed ring, so the loop ends on coming back to first, whatever the
    // nodes do. A list that did not lead back to first would not end.
    subMesh = zCollisionMeshNextSubMesh(subMesh);
    node = node && access->nextSibling ? access->nextSibling(node) : nullptr;
  } while (subMesh != first);
  return 0;
}

// ---------------------------------------------------------------------------
// Visitors

int zCollisionMeshWalkTreeFromRoot(const ZCollisionMesh* mesh, ZMeshBoxCallback boxCallback, ZMeshTriangleCallback leaf,
                                   void* user) {
  const ZVector meshMin = MeshMin(mesh), meshMax = MeshMax(mesh);
  // Asked before the layout is checked, so the callback gets the mesh box even for a mesh that has
  // no tree.
  if (boxCallback && boxCallback(&meshMin, &meshMax, user)) return 0;
  if (mesh->layout != ZCOLLISIONMESH_TREE || mesh->cellArray == 0) return 0;
  return WalkTreeNode(mesh, 1, meshMin, meshMax, boxCallback, leaf, user);
}

// Returns 1 if the callback stopped the visit, 0 otherwise. Grid and tree triangles come in the
// mesh's own space, even when the mesh is placed; those of a hierarchy come through their node and
// model matrices.
int zCollisionMeshForEachTriangle(ZCollisionMesh* mesh, ZMeshTriangleCallback callback, void* user) {
  if (mesh->layout == ZCOLLISIONMESH_HIERARCHY) {
    VisitRecord visit{callback, user};
    ZCollisionMesh* first = zCollisionMeshFirstSubMesh(mesh);
    if (!first) return 0;
    auto* model = static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh));
    const ZCollisionModelAccess* access = zCollisionModelAccess();
    ZNodeInstance* node = model && access->firstNode ? access->firstNode(model) : nullptr;
    return zCollisionMeshWalkHierarchy(mesh, first, model, node, VisitSubMeshTriangles, &visit);
  }
  if (mesh->layout != ZCOLLISIONMESH_GRID && mesh->layout != ZCOLLISIONMESH_TREE) return 0;
  // Goes through the records by index instead of by cells, so a triangle listed in several cells
  // is visited once.
  const std::int32_t count = TriangleCount(mesh);
  for (std::int32_t i = 0; i < count; ++i) {
    ZShapeTriangle t;
    zCollisionMeshBuildTriangle(mesh, i, &t);
    if (callback(&t, user, mesh, i)) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The frame of the primitive-versus-mesh routines

int zCollisionMeshFrame(const ZMeshFrameClass* cls, const void* primitive, const ZCollisionMesh* mesh,
                        const ZVector* motionA, const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                        ZContact* contacts, int capacity) {
  // Falls back to the first vector of the primitive, so each primitive record used here has to
  // begin with one.
  if (!reference) reference = static_cast<const ZVector*>(primitive);
  // Room for the largest primitive record the routines move (a box: three vectors).
  alignas(16) std::uint8_t moved[128];
  ZVector movedReference, movedMotion;
  ZMeshQuery query{};
  query.motionA = motionA;
  query.motionB = motionB;
  query.reference = reference;
  query.flags = flags;
  query.contacts = contacts;
  query.capacity = capacity;
  query.primitive = primitive;
  const bool placed = Placed(mesh);
  // Has to come before the inverse matrix is read.
  if (placed && Unplaceable(mesh)) return 0;
  if (placed) {
    // The primitive is moved into the mesh's space once, so that the stored boxes, cells and
    // triangles can be used as they are.
    const ZMatrix& inverse = *zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX);
    cls->transform(moved, primitive, &inverse);
    query.primitive = moved;
    movedReference = TransformPoint(inverse, *reference);
    query.reference = &movedReference;
    if (motionA) {
      // Motion is a displacement, so it is turned but not shifted.
      movedMotion = RotateVector(inverse, *motionA);
      query.motionA = &movedMotion;
    }
  }
  if (capacity <= 0) return 0;
  ZVector box[2];
  // Taken from the moved primitive and motion, so it must follow the step above; bounds from the
  // world-space record would select the wrong cells.
  cls->sweptBounds(query.primitive, box, query.motionA, nullptr, nullptr);
  query.boxMin = box[0];
  query.boxMax = box[1];
  switch (mesh->layout) {
    case ZCOLLISIONMESH_GRID:
      // The class's box callback is used for trees alone; a grid is narrowed by its cell ranges.
      zCollisionMeshCollideGrid(mesh, nullptr, cls->triangleRoutine, &query);
      break;
    case ZCOLLISIONMESH_TREE:
      zCollisionMeshCollideTree(mesh, cls->boxCallback, cls->triangleRoutine, &query);
      break;
    case ZCOLLISIONMESH_HIERARCHY:
      if (ZCollisionMesh* first = zCollisionMeshFirstSubMesh(mesh)) {
        auto* model = static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh));
        const ZCollisionModelAccess* access = zCollisionModelAccess();
        ZNodeInstance* node = model && access->firstNode ? access->firstNode(model) : nullptr;
        // The query goes along as the user pointer, and the sub-mesh callback adds its contacts to
        // it.
        zCollisionMeshWalkHierarchy(const_cast<ZCollisionMesh*>(mesh), first, model, node, cls->subMeshCallback,
                                    &query);
      }
      break;
    default:
      // An unknown layout is reported and then gives zero contacts.
      zkPrintError("%s: Unsupported mesh type\n", cls->name);
      break;
  }
  if (placed) {
    // Brings the results back to the space the caller's primitive came in.
    TransformContacts(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), flags, contacts, 0, query.count);
    for (int i = 0; i < query.count; ++i) {
      if (flags & ZCOLLIDE_POINT) contacts[i].point.w = 1.0f;
      if (flags & ZCOLLIDE_SECONDPOINT) contacts[i].secondPoint.w = 1.0f;
    }
  }
  return query.count;
}

int zCollisionMeshFrameSubMesh(const ZMeshFrameClass* cls, const ZMatrix* matrix, ZCollisionMesh* subMesh,
                               ZMeshQuery* query) {
  // A sub-mesh whose node is scaled to nothing (a part the model hides)
  // meets nothing: there is no way into its space.
  ZMatrix inverse;
  if (!zMatrixInverse(&inverse, matrix)) return 0;
  alignas(16) std::uint8_t moved[128];
  cls->transform(moved, query->primitive, &inverse);
  ZVector reference, motion;
  // These stay null when the query has no reference or motion, so the mesh routine sees the same
  // absence as its caller.
  const ZVector* referenceArg = nullptr;
  const ZVector* motionArg = nullptr;
  if (query->reference) {
    reference = TransformPoint(inverse, *query->reference);
    referenceArg = &reference;
  }
  if (query->motionA) {
    motion = RotateVector(inverse, *query->motionA);
    motionArg = &motion;
  }
  // The top byte belongs to single triangles, so it is cleared before a new mesh is started. New
  // contacts go after those of earlier sub-meshes, within the room that remains.
  const int found = cls->meshRoutine(moved, subMesh, motionArg, nullptr, referenceArg, query->flags & 0x00FFFFFFu,
                                     query->contacts + query->count, query->capacity - query->count);
  // Moves just the new contacts, since the earlier ones are already back out of their sub-meshes.
  // This must come before the count grows, because the old count is where they start.
  TransformContacts(*matrix, query->flags, query->contacts, query->count, found);
  query->count += found;
  // Nonzero once the contacts are full, which ends the hierarchy walk.
  return query->count >= query->capacity;
}

// ---------------------------------------------------------------------------
// Queries

int zcCollisionMeshGetTriangle(const ZCollisionMesh* mesh, std::uint32_t index, ZVector* triangle,
                               std::int32_t* material, std::uint32_t* edgeFlags, int world) {
  // Compared as unsigned, so a negative index that was converted on the way in is also turned
  // away.
  if (index >= static_cast<std::uint32_t>(TriangleCount(mesh))) return 0;
  const ZCollisionMeshTriangle& record = zCollisionMeshTriangles(mesh)[index];
  if (material) *material = record.material;
  // Put in the top byte, the same place TestTriangle gives it in the flags.
  if (edgeFlags) *edgeFlags = std::uint32_t(reinterpret_cast<const std::uint8_t*>(&record)[9]) << 24;
  // A null triangle lets a caller ask for the material or edge flags alone.
  if (!triangle) return 1;
  ZShapeTriangle t;
  zCollisionMeshBuildTriangle(mesh, static_cast<int>(index), &t);
  if (world == 1 && Placed(mesh)) PlaceTriangle(mesh, &t);
  std::memcpy(triangle, &t, sizeof t);
  return 1;
}

int zcCollisionMeshTrianglesWithinAABox(const ZCollisionMesh* mesh, const ZVector box[2], ZVector* triangles,
                                        int capacity, std::int32_t* indices, ZVector* boxes) {
  WithinQuery q{box[0], box[1], 0, capacity, triangles, indices, boxes};
  if (capacity <= 0) return 0;
  if (Placed(mesh)) {
    // Only the position is taken off: the box stays axis-aligned.
    const ZVector& p = *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION);
    // With the mesh at x = 10, a query from 9 to 12 becomes -1 to 2.
    q.boxMin = V(q.boxMin.x - p.x, q.boxMin.y - p.y, q.boxMin.z - p.z);
    q.boxMax = V(q.boxMax.x - p.x, q.boxMax.y - p.y, q.boxMax.z - p.z);
  }
  const ZVector meshMin = MeshMin(mesh), meshMax = MeshMax(mesh);
  switch (mesh->layout) {
    case ZCOLLISIONMESH_GRID: {
      if (!Overlaps(q.boxMin, q.boxMax, meshMin, meshMax)) return 0;
      const ZCollisionMeshCell* cells = zCollisionMeshCells(mesh);
      if (!cells) return 0;
      const int counts[3] = {mesh->nx, mesh->ny, mesh->nz};
      int first[3], end[3];
      for (int axis = 0; axis < 3; ++axis)
        CellRange(Get(q.boxMin, axis), Get(q.boxMax, axis), mesh->origin[axis], mesh->cellSize[axis], counts[axis],
                  &first[axis], &end[axis]);
      for (int x = first[0]; x < end[0]; ++x)
        for (int y = first[1]; y < end[1]; ++y)
          for (int z = first[2]; z < end[2]; ++z) {
            // The cell's box is not tested here; each triangle's own box decides below.
            const ZCollisionMeshCell& cell = cells[(x * mesh->ny + y) * mesh->nz + z];
            const std::uint16_t* list = zCollisionMeshCellList(mesh, &cell);
            for (std::int32_t e = 0; list && e < cell.count; ++e) {
              const int index = static_cast<std::uint16_t>(list[e] + cell.base);
              ZShapeTriangle t;
              zCollisionMeshBuildTriangle(mesh, index, &t);
              ZVector lo, hi;
              TriangleBox(t, &lo, &hi);
              if (!Overlaps(lo, hi, q.boxMin, q.boxMax)) continue;
              // The last argument asks for the duplicate search, as neighbouring cells can list
              // the same triangle.
              if (AddWithin(mesh, &q, index, lo, hi, true)) return q.count;
            }
          }
      return q.count;
    }
    case ZCOLLISIONMESH_TREE:
      if (!Overlaps(q.boxMin, q.boxMax, meshMin, meshMax) || mesh->cellArray == 0) return 0;
      // The result can be ignored: q.count holds the number written whether the walk finished or
      // stopped when full.
      WithinTreeNode(mesh, 1, meshMin, meshMax, &q);
      return q.count;
    case ZCOLLISIONMESH_HIERARCHY:
      // Sub-meshes are not searched; a hierarchy gives zero triangles, without the message that an
      // unknown layout prints.
      return 0;
    default:
      zkPrintError("zcCollisionMeshTrianglesWithinAABox: Unsupported mesh type\n");
      return 0;
  }
}
