// Rigid bodies: a collision geometry placed in the world with its world copy
// and box, its dynamic state, its collision-space node, waking and rest,
// placement at the four reference points, flags and locking.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/actor/zactor.h"
#include "engine/collision/body_internal.h"
#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

// Places collision geometries in the world as rigid bodies and keeps three views of each body in
// step: its dynamic state, the world copy of its shape with the enclosing box, and its node in the
// collision space. Creation builds the orientation matrices and the node first, then attaches the
// geometry, which makes the world copy and sets the position. Position and orientation changes go
// through zcBodySetPosition, which rebuilds the copy at once for a body that does not move and
// only marks it stale for a moving one. A geometry holds its mass, centres and radius itself, so
// locking or shifting the centre of mass edits the geometry as well as the body.
ZDebugVectorBuffer* zDebugVectors = nullptr;
// The space, removeBody and tessellate hooks start out null, and the code here tests each one
// before calling it, so bodies can be created, placed and deleted with no simulation installed.
ZSimulationHooks zSimulationHooks = {};

namespace {

constexpr unsigned short kRecordFlags = 0x2001;

// The caller passes its own __LINE__, because the macro used in here would give the same line for
// every allocation.
void* Alloc(unsigned int size, int line) { return zkHeapAlloc(size, __FILE__, line, kRecordFlags); }

// Sets w to 1, not 0. The same helper clears velocities, forces and torques, so a cleared vector
// reads (0, 0, 0, 1), and comparisons or lengths must leave w out, as SameXYZ and Len do.
void Origin(ZVector* v) { VectorSet4(v, 0.0f, 0.0f, 0.0f, 1.0f); }

bool SameXYZ(const ZVector* a, const ZVector* b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

ZVector Diff(const ZVector* a, const ZVector* b) { return {a->x - b->x, a->y - b->y, a->z - b->z, 0.0f}; }

float Len(const ZVector* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

// The kind test has to come first: the data pointer is a ZCollisionMesh only for mesh geometries,
// and the short circuit keeps other shapes from being read as one.
bool IsHierarchyMesh(const ZCollisionGeometry* g) {
  return g->kind == ZBODYTYPE_MESH && static_cast<const ZCollisionMesh*>(zcGeometryData(g))->layout ==
                                          ZCOLLISIONMESH_HIERARCHY;
}

bool IsPlacedMesh(const ZCollisionGeometry* g) { return g && g->kind == ZBODYTYPE_MESH && !IsHierarchyMesh(g); }

// Kinds whose exact world box the body keeps (all but the unbounded and composite ones).
bool WantsExactBox(const ZCollisionGeometry* g) {
  // The answer becomes ZBODYFLAG_AABOUNDINGBOX in zcBodySetCollisionGeometry. Kinds refused here
  // get the cube of the bounding radius instead, built at the end of
  // zBodySetWorldCollisionGeometry.
  return g->kind != ZBODYTYPE_PLANE && g->kind != ZBODYTYPE_COMBINED && g->kind != ZBODYTYPE_TRILIST &&
         !IsHierarchyMesh(g);
}

// The local mesh's placement bits follow the body (grid and box-tree meshes).
void SetMeshFlag(ZCollisionGeometry* g, std::uint32_t bit, bool on) {
  if (!IsPlacedMesh(g)) return;
  auto* flags = zCollisionMeshField<std::uint32_t>(static_cast<ZCollisionMesh*>(zcGeometryData(g)), ZCMESH_FLAGS);
  *flags = on ? (*flags | bit) : (*flags & ~bit);
}

// Size of the plain record copied for a kind. Capsules and cones share the cylinder records, so
// three shape families use one size. Zero means the kind has no plain copy: meshes, combined
// geometries and the shared or empty kinds are handled by the callers before they ask, and a zero
// after that is reported as unsupported.
unsigned int WorldCopySize(std::int32_t kind) {
  switch (kind) {
    case ZBODYTYPE_POINT: return sizeof(ZShapePoint);
    case ZBODYTYPE_LINE: return sizeof(ZShapeLine);
    case ZBODYTYPE_TRIANGLE: return sizeof(ZShapeTriangle);
    case ZBODYTYPE_PLANE: return sizeof(ZShapePlane);
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL: return sizeof(ZShapeAACylinder);
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: return sizeof(ZShapeCylinder);
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: return sizeof(ZShapeAABox);
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL: return sizeof(ZShapeBox);
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: return sizeof(ZShapeSphere);
    default: return 0;
  }
}

// For a combined geometry, next leads to the head of a ring, and the head itself is not a
// sub-geometry. A null head or a head linked to itself counts 0. The walk must match ForEachSub,
// since the count sizes an array that ForEachSub indexes.
int CombinedCount(const ZCollisionGeometry* g) {
  const ZCollisionGeometry* head = zcPtr<ZCollisionGeometry>(g->next);
  int n = 0;
  if (head)
    for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;
         s = zcPtr<ZCollisionGeometry>(s->next))
      ++n;
  return n;
}

// Calls f with each sub-geometry and its place in the ring. That index is the only tie between a
// sub-geometry, its slot in the world copy array and its ZCombinedEntry, so the ring's order and
// length must stay the same while a body holds a copy. The next link is read after f returns, so f
// must not unlink or free the sub-geometry it is given.
template <typename F>
void ForEachSub(const ZCollisionGeometry* g, F f) {
  const ZCollisionGeometry* head = zcPtr<ZCollisionGeometry>(g->next);
  if (!head) return;
  int i = 0;
  for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;
       s = zcPtr<ZCollisionGeometry>(s->next), ++i)
    f(s, i);
}

// Null when the body is in no simulation or no hook is set; callers then leave the node out of any
// space.
ZCollisionSpace* SimulationSpace(const ZBody* body) {
  ZSimulation* simulation = zcBodySimulation(body);
  return (simulation && zSimulationHooks.space) ? zSimulationHooks.space(simulation) : nullptr;
}

void SetNodeMotion(ZBody* body) {
  ZCollisionNode* node = zcBodyNode(body);
  if (!node) return;
  zcCollisionNodeSetMotion(node, &body->position, &body->motion,
                           body->motionRadius == -1.0f ? -1.0f : body->motionRadius);
}

// Hands the node its bounding data. A plane has no finite box, so it passes the unbounded marker
// and the world plane itself; other kinds pass the geometry's radius and the box, whose minimum
// and maximum lie side by side from boxMin. Code that changes g->radius calls this afterwards so
// that the node gets the new value.
void SetNodeBounds(ZBody* body) {
  ZCollisionNode* node = zcBodyNode(body);
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!node || !g) return;
  if (g->kind == ZBODYTYPE_PLANE) {
    zcCollisionNodeSetBounds(node, ZCOL_UNBOUNDED, static_cast<ZVector*>(zcBodyWorldGeometry(body)));
  } else {
    zcCollisionNodeSetBounds(node, g->radius, &body->boxMin);
  }
}

void RemoveNodeFromSpace(ZBody* body) {
  ZCollisionNode* node = zcBodyNode(body);
  if (node && node->space) zcCollisionSpaceRemoveNode(node->space, node);
}

// Lets the body's collision geometry go: the caller gets it back, or it is deleted with the body's flag.
ZCollisionGeometry* ReleaseGeometry(ZBody* body) {
  zBodyWake(body);
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!g) return nullptr;
  // The order below matters: the node leaves the space while the body still has its shape, and the
  // world copy goes before the geometry, because deleting the copy reads the geometry's kind and
  // its ring of sub-geometries.
  g->useCount -= 1;
  RemoveNodeFromSpace(body);
  zBodyDeleteWorldCollisionGeometry(g, zcBodyWorldGeometry(body));
  body->worldGeometry = 0;
  body->geometry = 0;
  if (body->flags & ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY) {
    zcCollisionGeometryDelete(g);
    // Null tells the caller there is nothing left to hold, the same answer as for a body that had
    // no geometry.
    return nullptr;
  }
  return g;
}

// Rotation first, then the translation written into row 3, so points are row vectors multiplied
// from the left. The body box code relies on the same layout when it reads row i as the turned
// local axis i.
void BuildTransform(ZMatrix* m, const ZQuaternion* q, const ZVector* t) {
  zMatrixFromQuaternion(m, q);
  m->m[3][0] = t->x;
  m->m[3][1] = t->y;
  m->m[3][2] = t->z;
  m->m[3][3] = 1.0f;
}

void TransformPoint(ZVector* out, const ZMatrix* m, const ZVector* p) {
  // w is forced to 1 on a copy so that the translation row applies in full, whatever w the stored
  // local point carries.
  ZVector v = *p;
  v.w = 1.0f;
  zMatrixTransformVector4(out, m, &v);
  out->w = 1.0f;
}

// The first point replaces whatever the box held before; later points only widen it. Without that
// reset the box would keep covering the places the body has left.
void ExtendBox(ZVector* box, const ZVector* p, bool first) {
  if (first) {
    box[0] = *p;
    box[1] = *p;
    box[0].w = box[1].w = 1.0f;
    return;
  }
  box[0].x = std::fmin(box[0].x, p->x);
  box[0].y = std::fmin(box[0].y, p->y);
  box[0].z = std::fmin(box[0].z, p->z);
  box[1].x = std::fmax(box[1].x, p->x);
  box[1].y = std::fmax(box[1].y, p->y);
  box[1].z = std::fmax(box[1].z, p->z);
}

}  // namespace

// Builds the matrix and its inverse together so they cannot disagree. The inverse comes from the
// conjugate quaternion, which is the inverse rotation only for a quaternion of unit length.
void zBodyBuildOrientationMatrices(ZBody* body) {
  zMatrixFromQuaternion(&body->orientationMatrix, &body->orientation);
  const ZQuaternion conjugate = {-body->orientation.x, -body->orientation.y, -body->orientation.z,
                                 body->orientation.w};
  zMatrixFromQuaternion(&body->inverseOrientationMatrix, &conjugate);
  body->flags |= ZBODYFLAG_VALIDORIENTATIONMATRIX;
}

void zBodyRefreshNode(ZBody* body) {
  SetNodeBounds(body);
  SetNodeMotion(body);
}

// ---------------------------------------------------------------------------
// Waking and rest

void zcBodyEnable(ZBody* body) {
  // Walks the rest links and wakes each body until the list ends or a body already awake turns up.
  // Since each pass clears the disabled bit, links that lead back to an already woken body also
  // end the loop.
  for (ZBody* b = body; b && (b->state & ZBODYSTATE_DISABLED); b = zcBodyRestNext(b)) {
    ZCollisionNode* node = zcBodyNode(b);
    // A sleeping parent is woken before the child, recursively up the node tree. This keeps the
    // rule zcBodyDisable enforces from the other side: a parent does not rest while one of its
    // children is awake.
    if (node && node->parent && node->parent->owner && (node->parent->owner->state & ZBODYSTATE_DISABLED))
      zcBodyEnable(node->parent->owner);
    b->state &= ~(ZBODYSTATE_DISABLED | ZBODYSTATE_READYTODISABLE);
  }
}

void zcBodyDisable(ZBody* body) {
  // Nothing happens for a body that may not rest, one kept awake, or one already resting; the last
  // case also keeps the disable callback from running twice for one rest.
  if ((body->flags & ZBODYFLAG_NODISABLE) || (body->state & (ZBODYSTATE_DISABLED | ZBODYSTATE_KEEPAWAKE))) return;
  ZCollisionNode* node = zcBodyNode(body);
  if (node && node->children) {
    // children is the head of a ring and carries no child itself, so the walk starts at its next.
    // One child awake is enough to keep the parent awake; children without an owner do not count.
    for (ZCollisionNode* c = node->children->next; c != node->children; c = c->next)
      if (c->owner && !(c->owner->state & ZBODYSTATE_DISABLED)) return;
  }
  body->state |= ZBODYSTATE_DISABLED;
  ZVector* cleared[] = {&body->velocity, &body->angularVelocity, &body->force,
                        &body->torque,   &body->lastForce,       &body->lastTorque};
  for (ZVector* v : cleared) Origin(v);
  // The last placement is made equal to the current one, so a resting body shows no movement
  // between steps.
  body->lastPosition = body->position;
  body->lastOrientation = body->orientation;
  if (ZBodyDisableCallback callback = zcFunction<ZBodyDisableCallback>(body->disableCallback))
    callback(zcBodySimulation(body), body);
  // Tested after the callback, so a moving body that the callback repositions also gets its copy
  // and box rebuilt. A resting body would otherwise keep a stale shape in the world.
  if (body->state & ZBODYSTATE_AABOXNEEDSUPDATE) zBodyUpdateWorldCollisionGeometry(body, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------
// World copies

void* zBodyCreateWorldCollisionGeometry(ZCollisionGeometry* g) {
  switch (g->kind) {
    case ZBODYTYPE_TRILIST:
    case ZBODYTYPE_USER:
      return zcGeometryData(g);
    case ZBODYTYPE_NOCOLLISION:
    case ZBODYTYPE_ALWAYSCOLLIDE:
      return nullptr;
    case ZBODYTYPE_MESH: {
      static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
      static const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
      return zcCollisionMeshInstanceCreate(nullptr, static_cast<ZCollisionMesh*>(zcGeometryData(g)), &kOrigin,
                                           &kIdentity);
    }
    case ZBODYTYPE_COMBINED: {
      const int n = CombinedCount(g);
      // One 32-bit reference per sub-geometry. An empty ring still gets one slot, so that a null
      // result keeps meaning a failed allocation.
      auto* copies = static_cast<std::uint32_t*>(Alloc(static_cast<unsigned int>(sizeof(std::uint32_t) * (n ? n : 1)), __LINE__));
      if (!copies) return nullptr;
      ForEachSub(g, [&](ZCollisionGeometry* s, int i) { copies[i] = zcRef(zBodyCreateWorldCollisionGeometry(s)); });
      return copies;
    }
    default:
      break;
  }
  const unsigned int size = WorldCopySize(g->kind);
  if (!size) {
    zkPrintError("zBodyCreateWorldCollisionGeometry: Unsupported type: %d\n", g->kind);
    return nullptr;
  }
  void* copy = Alloc(size, __LINE__);
  // The full copy also fills the sizes, such as radius and half extents, that placement reads but
  // never writes.
  if (copy) std::memcpy(copy, zcGeometryData(g), size);
  return copy;
}

// Refreshes the parts of the copy that placement leaves alone: radii, heights and half extents.
// Points, lines, triangles and axis-aligned boxes need nothing, because
// zBodySetWorldCollisionGeometry rewrites all their points. Needed again only when the local
// shape's dimensions have changed.
void zBodyInitWorldCollisionGeometry(ZCollisionGeometry* g, void* copy) {
  if (!copy) return;
  const void* local = zcGeometryData(g);
  switch (g->kind) {
    case ZBODYTYPE_PLANE:
      std::memcpy(copy, local, sizeof(ZShapePlane));
      break;
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL: {
      auto* w = static_cast<ZShapeAACylinder*>(copy);
      const auto* l = static_cast<const ZShapeAACylinder*>(local);
      w->radius = l->radius;
      w->height = l->height;
      break;
    }
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      auto* w = static_cast<ZShapeCylinder*>(copy);
      const auto* l = static_cast<const ZShapeCylinder*>(local);
      w->radius = l->radius;
      w->height = l->height;
      break;
    }
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL:
      static_cast<ZShapeBox*>(copy)->halfExtents = static_cast<const ZShapeBox*>(local)->halfExtents;
      break;
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL:
      static_cast<ZShapeSphere*>(copy)->radius = static_cast<const ZShapeSphere*>(local)->radius;
      break;
    case ZBODYTYPE_COMBINED: {
      auto* copies = static_cast<std::uint32_t*>(copy);
      ForEachSub(g, [&](ZCollisionGeometry* s, int i) { zBodyInitWorldCollisionGeometry(s, zcFromRef(copies[i])); });
      break;
    }
    case ZBODYTYPE_POINT: case ZBODYTYPE_LINE: case ZBODYTYPE_TRIANGLE: case ZBODYTYPE_MESH:
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL:
    case ZBODYTYPE_TRILIST: case ZBODYTYPE_USER: case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      break;
    default:
      zkPrintError("zBodyInitWorldCollisionGeometry: Unsupported type: %d\n", g->kind);
      break;
  }
}

// Places the copy and writes the body's box. Local shapes are stored relative to the centre of
// mass, while position is the world place of the centre of rotation; offset and subOrientation are
// given only for a part of a combined geometry.
void zBodySetWorldCollisionGeometry(ZBody* body, ZCollisionGeometry* g, void* copy, const ZVector* position,
                                    const ZQuaternion* orientation, const ZVector* offset,
                                    const ZQuaternion* subOrientation) {
  ZMatrix m;
  BuildTransform(&m, orientation, position);
  // The extra transform is skipped in the common case where both centres coincide. Otherwise the
  // local shape first moves by centre of mass minus centre of rotation: with centres (0, 1, 0) and
  // (0, 0, 0), an unturned body at (5, 0, 0) has its shape's local origin at (5, 1, 0).
  if (!SameXYZ(&g->centreOfMass, &g->centreOfRotation) || offset) {
    static const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
    ZVector t = Diff(&g->centreOfMass, &g->centreOfRotation);
    if (offset) {
      t.x += offset->x;
      t.y += offset->y;
      t.z += offset->z;
    }
    ZMatrix inner, outer = m;
    BuildTransform(&inner, subOrientation ? subOrientation : &kIdentity, &t);
    zMatrixMultiply(&m, &outer, &inner);  // inner, then outer
  }
  // The rotation alone, for shapes that store an orientation. The part's own turn is the first
  // operand and the body's the second, the same order as the matrices above.
  ZQuaternion turn = *orientation;
  if (subOrientation) zQuaternionMultiply(&turn, subOrientation, orientation);
  const void* local = zcGeometryData(g);
  bool boxWritten = false;
  ZVector* box = &body->boxMin;
  switch (g->kind) {
    case ZBODYTYPE_POINT:
      TransformPoint(&static_cast<ZShapePoint*>(copy)->position, &m, &static_cast<const ZShapePoint*>(local)->position);
      break;
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: {
      auto* w = static_cast<ZShapeSphere*>(copy);
      TransformPoint(&w->centre, &m, &static_cast<const ZShapeSphere*>(local)->centre);
      if (body->flags & ZBODYFLAG_AABOUNDINGBOX) {
        // The radius is taken from the world copy, so the copy must have been filled by creation
        // or by zBodyInitWorldCollisionGeometry before it is placed.
        VectorSet4(&box[0], w->centre.x - w->radius, w->centre.y - w->radius, w->centre.z - w->radius, 1.0f);
        VectorSet4(&box[1], w->centre.x + w->radius, w->centre.y + w->radius, w->centre.z + w->radius, 1.0f);
        boxWritten = true;
      }
      break;
    }
    case ZBODYTYPE_LINE: {
      auto* w = static_cast<ZShapeLine*>(copy);
      const auto* l = static_cast<const ZShapeLine*>(local);
      TransformPoint(&w->start, &m, &l->start);
      TransformPoint(&w->end, &m, &l->end);
      break;
    }
    case ZBODYTYPE_TRIANGLE: {
      auto* w = static_cast<ZShapeTriangle*>(copy);
      const auto* l = static_cast<const ZShapeTriangle*>(local);
      for (int i = 0; i < 3; ++i) TransformPoint(&w->vertex[i], &m, &l->vertex[i]);
      zMatrixRotateVector(&w->normal, &m, &l->normal);
      w->normal.w = 1.0f;
      break;
    }
    case ZBODYTYPE_PLANE: {
      auto* w = static_cast<ZShapePlane*>(copy);
      const auto* l = static_cast<const ZShapePlane*>(local);
      const ZVector n = {l->normal[0], l->normal[1], l->normal[2], 0.0f};
      // A plane is moved through a point on it, normal times distance, and the new distance is the
      // turned normal dotted with the moved point. For normal (0, 1, 0), distance 2 and a plain
      // move to (0, 3, 0), the point (0, 2, 0) goes to (0, 5, 0) and the distance becomes 5.
      ZVector rn, p = {n.x * l->distance, n.y * l->distance, n.z * l->distance, 1.0f}, wp;
      zMatrixRotateVector(&rn, &m, &n);
      TransformPoint(&wp, &m, &p);
      w->normal[0] = rn.x;
      w->normal[1] = rn.y;
      w->normal[2] = rn.z;
      w->distance = rn.x * wp.x + rn.y * wp.y + rn.z * wp.z;
      break;
    }
    case ZBODYTYPE_MESH: {
      auto* local = static_cast<const ZCollisionMesh*>(zcGeometryData(g));
      ZVector at;
      TransformPoint(&at, &m, zCollisionMeshField<ZVector>(local, ZCMESH_POSITION));
      ZQuaternion q;
      // A mesh has a placement of its own inside the geometry, so its stored orientation is
      // applied before the body's turn, and its stored position went through the matrix above.
      zQuaternionMultiply(&q, zCollisionMeshField<ZQuaternion>(local, ZCMESH_ORIENTATION), &turn);
      zcCollisionMeshSetPlacement(static_cast<ZCollisionMesh*>(copy), &at, &q);
      break;
    }
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
      // Only the base point moves. The axis of these kinds stays fixed, which is why zcBodyCreate
      // gives their bodies the no-rotation flag.
      TransformPoint(&static_cast<ZShapeAACylinder*>(copy)->base, &m,
                     &static_cast<const ZShapeAACylinder*>(local)->base);
      break;
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      auto* w = static_cast<ZShapeCylinder*>(copy);
      const auto* l = static_cast<const ZShapeCylinder*>(local);
      TransformPoint(&w->base, &m, &l->base);
      zQuaternionMultiply(&w->orientation, &l->orientation, &turn);
      break;
    }
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL: {
      auto* w = static_cast<ZShapeBox*>(copy);
      const auto* l = static_cast<const ZShapeBox*>(local);
      TransformPoint(&w->centre, &m, &l->centre);
      zQuaternionMultiply(&w->orientation, &l->orientation, &turn);
      // A body turned by a quaternion off unit length: its box and bounds take the rotation it stands for.
      w->orientation = zcpair::UnitRotation(w->orientation);
      if (body->flags & ZBODYFLAG_AABOUNDINGBOX) {
        // The corners of the turned box give its exact world box.
        ZMatrix r;
        zMatrixFromQuaternion(&r, &w->orientation);
        for (int k = 0; k < 3; ++k) {
          // Half width of the box along world axis k: the sum of each half extent times the size
          // of its turned axis in that direction. Half extents (1, 2, 3) turned a quarter about z
          // give 2 along x, 1 along y and 3 along z.
          const float e = std::fabs(r.m[0][k]) * w->halfExtents.x + std::fabs(r.m[1][k]) * w->halfExtents.y +
                          std::fabs(r.m[2][k]) * w->halfExtents.z;
          const float c = k == 0 ? w->centre.x : k == 1 ? w->centre.y : w->centre.z;
          (&box[0].x)[k] = c - e;
          (&box[1].x)[k] = c + e;
        }
        box[0].w = box[1].w = 1.0f;
        boxWritten = true;
      }
      break;
    }
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: {
      auto* w = static_cast<ZShapeAABox*>(copy);
      const auto* l = static_cast<const ZShapeAABox*>(local);
      // An axis-aligned box ignores the orientation altogether, so its offsets are added unturned
      // here and the matrix built above is not used.
      ZVector t = Diff(&g->centreOfMass, &g->centreOfRotation);
      t.x += position->x + (offset ? offset->x : 0.0f);
      t.y += position->y + (offset ? offset->y : 0.0f);
      t.z += position->z + (offset ? offset->z : 0.0f);
      VectorSet4(&w->minimum, l->minimum.x + t.x, l->minimum.y + t.y, l->minimum.z + t.z, 1.0f);
      VectorSet4(&w->maximum, l->maximum.x + t.x, l->maximum.y + t.y, l->maximum.z + t.z, 1.0f);
      if (body->flags & ZBODYFLAG_AABOUNDINGBOX) {
        box[0] = w->minimum;
        box[1] = w->maximum;
        boxWritten = true;
      }
      break;
    }
    case ZBODYTYPE_COMBINED: {
      auto* copies = static_cast<std::uint32_t*>(copy);
      const auto* entries = static_cast<const ZCombinedEntry*>(local);
      // Each part is placed with the body's placement plus its own entry. Combined bodies do not
      // have the exact-box flag set by zcBodySetCollisionGeometry, so the parts skip the box code
      // and the outer call writes one cube for the whole body.
      ForEachSub(g, [&](ZCollisionGeometry* s, int i) {
        zBodySetWorldCollisionGeometry(body, s, zcFromRef(copies[i]), position, orientation, &entries[i].position,
                                       &entries[i].orientation);
      });
      break;
    }
    case ZBODYTYPE_TRILIST: case ZBODYTYPE_USER: case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      break;
    default:
      zkPrintError("zBodySetWorldCollisionGeometry: Collision info not updated with position: %d\n", g->kind);
      break;
  }
  if (body->flags & ZBODYFLAG_AABOUNDINGBOX) {
    if (g->kind == ZBODYTYPE_USER) {
      auto* u = static_cast<ZShapeUser*>(zcGeometryData(g));
      // A user shape reports through its own routine whether it wrote the box. With no data, no
      // routine or a zero result, the radius cube below takes over.
      boxWritten = u && u->worldBox && u->worldBox(body, box);
    } else if (!boxWritten) {
      // Kinds that wrote their box during placement do not get here. The rest use the routine
      // registered for their geometry class, if there is one.
      ZWorldBoxRoutine routine = zcWorldBoxRoutine(zcGeometryClass(g->kind));
      if (routine && copy && !IsHierarchyMesh(g)) {
        routine(copy, box);
        boxWritten = true;
      } else if (g->kind == ZBODYTYPE_POINT || g->kind == ZBODYTYPE_LINE || g->kind == ZBODYTYPE_TRIANGLE) {
        // Point-like shapes: the box of their points.
        const ZVector* p = static_cast<const ZVector*>(copy);
        const int n = g->kind == ZBODYTYPE_POINT ? 1 : g->kind == ZBODYTYPE_LINE ? 2 : 3;
        for (int i = 0; i < n; ++i) ExtendBox(box, &p[i], i == 0);
        boxWritten = true;
      }
    }
  }
  // Nested calls for sub-geometries leave the body's box to the outer call.
  if (!boxWritten && !offset) {
    // A cube around the place where the shape's local origin landed, with the bounding radius as
    // half width: radius 2 at (10, 0, 0) gives (8, -2, -2) to (12, 2, 2).
    const float r = g->radius;
    VectorSet4(&box[0], m.m[3][0] - r, m.m[3][1] - r, m.m[3][2] - r, 1.0f);
    VectorSet4(&box[1], m.m[3][0] + r, m.m[3][1] + r, m.m[3][2] + r, 1.0f);
  }
  // Copy and box now match a placement, so zcBodyDisable has no pending update to finish.
  body->state &= ~ZBODYSTATE_AABOXNEEDSUPDATE;
}

void zBodyUpdateWorldCollisionGeometry(ZBody* body, const ZVector* position, const ZQuaternion* orientation,
                                       std::uint32_t options) {
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!g) return;
  // Option bit 0 also refreshes the sizes, and must do so before placement, which derives boxes
  // from them. A position or orientation passed in places the copy there without changing the
  // body's own; null takes the body's.
  if (options & 1) zBodyInitWorldCollisionGeometry(g, zcBodyWorldGeometry(body));
  zBodySetWorldCollisionGeometry(body, g, zcBodyWorldGeometry(body), position ? position : &body->position,
                                 orientation ? orientation : &body->orientation, nullptr, nullptr);
}

// Mirrors the creation: kinds whose copy is null or the geometry's own data return untouched,
// since freeing them would take the data away from the geometry. The geometry must still be alive,
// because its kind chooses the way to delete and, for a combined one, its ring gives the number of
// slots.
void zBodyDeleteWorldCollisionGeometry(ZCollisionGeometry* g, void* copy) {
  switch (g->kind) {
    case ZBODYTYPE_TRILIST: case ZBODYTYPE_USER: case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      return;
    case ZBODYTYPE_MESH:
      zcCollisionMeshInstanceDelete(static_cast<ZCollisionMesh*>(copy));
      return;
    case ZBODYTYPE_COMBINED: {
      auto* copies = static_cast<std::uint32_t*>(copy);
      if (!copies) return;
      // The parts go before the array, which holds the only references to them.
      ForEachSub(g, [&](ZCollisionGeometry* s, int i) { zBodyDeleteWorldCollisionGeometry(s, zcFromRef(copies[i])); });
      zkHeapFree(copies);
      return;
    }
    default:
      if (WorldCopySize(g->kind)) {
        zkHeapFree(copy);
        return;
      }
      zkPrintError(
          "zBodyDeleteWorldCollisionGeometry: Unsupported type: %d: Remember to delete bodies before deleting the "
          "collision geometries\n",
          g->kind);
  }
}

// ---------------------------------------------------------------------------
// Creation and geometry

ZBody* zcBodyCreate(ZBody* record, ZCollisionGeometry* geometry, ZRenderGeometry* render, const ZVector* position,
                    const ZQuaternion* orientation, std::uint32_t flags, std::int32_t material, void* userData) {
  // Every record the body refers to must be referable, or the body would
  // hold a null reference where the caller gave one.
  for (const void* linked : {static_cast<const void*>(geometry), static_cast<const void*>(render), static_cast<const void*>(userData)}) {
    if (linked && !zcRef(linked)) {
      zkPrintError("zcBodyCreate: *** ERROR *** a record of the body cannot be referenced\n");
      return nullptr;
    }
  }
  ZBody* body = record;
  if (!body) body = static_cast<ZBody*>(Alloc(sizeof(ZBody), __LINE__));
  if (!body) return nullptr;
  std::memset(body, 0, sizeof *body);
  // A record supplied by the caller is marked so that zcBodyDelete leaves its memory alone and
  // only sets the deleted state.
  flags = record ? (flags | ZBODYFLAG_USERALLOCATED) : flags;
  body->orientation = orientation ? *orientation : ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
  body->lastOrientation = body->orientation;
  body->savedOrientation = body->orientation;
  // Must come before the geometry is attached: zcBodySetPosition turns the centre of rotation by
  // this matrix.
  zBodyBuildOrientationMatrices(body);
  // Set in the local word as well, since the assignment of body->flags further down overwrites the
  // bit that the matrix routine has just set.
  flags |= ZBODYFLAG_VALIDORIENTATIONMATRIX;
  switch (geometry->kind) {
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL: case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL: case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
      flags |= ZBODYFLAG_NOROTATION;
      break;
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL:
      flags |= ZBODYFLAG_ONLYVERTICALDISABLE;
      break;
    default:
      break;
  }
  body->flags = flags;
  body->material = material;
  body->userData = zcRef(userData);
  // Created before the geometry is attached, so a failure here can drop the body without a use
  // count to undo or a world copy to delete.
  ZCollisionNode* node = zcCollisionNodeCreate(nullptr, 0, body);
  if (!node) {
    if (!record) zkHeapFree(body);
    return nullptr;
  }
  body->node = zcRef(node);
  ZVector* zeroed[] = {&body->force, &body->torque, &body->acceleration, &body->angularAcceleration,
                       &body->velocity, &body->angularVelocity, &body->motion, &body->savedVelocity,
                       &body->savedAngularVelocity, &body->lastForce, &body->lastTorque};
  for (ZVector* v : zeroed) Origin(v);
  body->motionRadius = 0.0f;
  body->stepRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  body->dragCallback = zcFunctionRef(&zBodyDefaultDragCallback);
  zcBodySetCollisionGeometry(body, geometry, position);
  if (render) zcBodySetRenderGeometry(body, render);
  SetNodeBounds(body);
  SetNodeMotion(body);
  // The values equal the flags already held, so no change of the moving or collision state is
  // triggered. The call serves to copy the motion bits onto the new node, after a geometry of zero
  // mass has had its chance to clear the moving bit.
  zcBodySetFlags(body, 0xFFFFFFFFu, body->flags);
  return body;
}

// Takes the body apart from the outside in: out of the simulation while it is still complete, then
// the geometries, the node, the user data and last the record.
void zcBodyDelete(ZBody* body) {
  zBodyWake(body);
  if (ZSimulation* simulation = zcBodySimulation(body)) {
    if (zSimulationHooks.removeBody) zSimulationHooks.removeBody(simulation, body);
  }
  ReleaseGeometry(body);
  zcBodyRemoveRenderGeometry(body, nullptr);
  if (ZCollisionNode* node = zcBodyNode(body)) {
    // Releasing the geometry already takes the node out of its space, but it returns early for a
    // body without geometry, so the node is checked again before it is deleted.
    if (node->space) zcCollisionSpaceRemoveNode(node->space, node);
    zcCollisionNodeDelete(node);
  }
  body->node = 0;
  // Only engine-heap data can be freed here; anything else stays with its owner.
  void* userData = zcFromRef(body->userData);
  if ((body->flags & ZBODYFLAG_DELETEUSERDATAWITHBODY) && userData && zkHeapContains(userData)) zkHeapFree(userData);
  body->userData = 0;
  zkHeapFree(zcBodyActorLink(body));
  body->actorLink = 0;
  if (body->flags & ZBODYFLAG_USERALLOCATED) {
    body->state |= ZBODYSTATE_DELETED;
  } else {
    zkHeapFree(body);
  }
}

void zcBodySetCollisionGeometry(ZBody* body, ZCollisionGeometry* g, const ZVector* position) {
  // The geometry and the world copy must both be stored before zcBodySetPosition runs, since that
  // reads the centres from the one and, for a body that does not move, rebuilds the other.
  body->geometry = zcRef(g);
  if (WantsExactBox(g)) {
    body->flags |= ZBODYFLAG_AABOUNDINGBOX;
  } else {
    body->flags &= ~ZBODYFLAG_AABOUNDINGBOX;
  }
  g->useCount += 1;
  void* copy = zBodyCreateWorldCollisionGeometry(g);
  body->worldGeometry = zcRef(copy);
  zBodyInitWorldCollisionGeometry(g, copy);
  // The given position is the geometry's origin (reference 0), not the centre of rotation that
  // body->position holds.
  zcBodySetPosition(body, position, 0, 0);
  body->lastPosition = body->position;
  zBodySetWorldCollisionGeometry(body, g, copy, &body->position, &body->orientation, nullptr, nullptr);
  zBodyUpdateInverseInertia(body);
  SetNodeBounds(body);
  SetNodeMotion(body);
  if (ZCollisionSpace* space = SimulationSpace(body)) {
    ZCollisionNode* node = zcBodyNode(body);
    // A node already in the space would be linked twice and break its ring.
    if (!(body->flags & ZBODYFLAG_NOCOLLISION) && node && !node->space)
      zcCollisionSpaceInsertNode(space, node, node->parent);
  }
  // A body without mass cannot be moved by forces, so it becomes static whatever flags were asked
  // for.
  if (g->mass == 0.0f) body->flags &= ~ZBODYFLAG_MOVING;
}

void zcBodyRemoveCollisionGeometry(ZBody* body, ZCollisionGeometry** out) {
  ZCollisionGeometry* g = ReleaseGeometry(body);
  if (out) *out = g;
}

void zcBodyReplaceCollisionGeometry(ZBody* body, ZCollisionGeometry* g) {
  zBodyWake(body);
  ZVector origin;
  // The origin is read while the old geometry is attached, as it depends on that geometry's centre
  // of rotation. The new shape is then set at the same origin, even if its centres lie elsewhere.
  zcBodyGetPosition(body, &origin, 0);
  ReleaseGeometry(body);
  zcBodySetCollisionGeometry(body, g, &origin);
}

// Either output may be null. Without a geometry the shape is null and the kind is
// ZBODYTYPE_NOCOLLISION; a nonzero world selects the world copy instead of the local data.
ZCollisionGeometry* zcBodyGetCollisionGeometry(ZBody* body, void** shape, std::int32_t* kind, std::int32_t world) {
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if (shape) *shape = g ? (world ? zcBodyWorldGeometry(body) : zcGeometryData(g)) : nullptr;
  if (kind) *kind = g ? g->kind : ZBODYTYPE_NOCOLLISION;
  return g;
}

// ---------------------------------------------------------------------------
// Render geometry

ZRenderGeometry* zcRenderGeometryCreate(ZRenderGeometry* record, std::int32_t type, void* data, void* extra,
                                        std::uint32_t flags) {
  ZRenderGeometry* r = record;
  if (!r) r = static_cast<ZRenderGeometry*>(Alloc(sizeof *r, __LINE__));
  if (!r) return nullptr;
  r->type = type;
  r->data = data;
  r->extra = extra;
  r->flags = record ? (flags | ZRENDERGEOMFLAG_USERALLOCATED) : flags;
  // Starts at 0; each body the geometry is attached to raises the count, and removal lowers it.
  r->useCount = 0;
  if (type == ZRENDERTYPE_ACTOR && data) zaUpdateActorInstance(static_cast<ZActorInstance*>(data), 1);
  // Sphere and capsule render geometries are made from a request; the mesh
  // built from it belongs to the render geometry.
  if (type >= ZRENDERTYPE_SPHERE && type <= ZRENDERTYPE_CAPSULE && data && zSimulationHooks.tessellate) {
    // The request in data is replaced by the built mesh. The ownership bit is set only when a mesh
    // came back, so a failed build leaves null data and nothing to free; without the hook the
    // request itself stays in data.
    r->data = zSimulationHooks.tessellate(type, data);
    if (r->data) r->flags |= ZRENDERGEOMFLAG_DELETEDATAWITHGEOM;
  }
  return r;
}

void zcRenderGeometryDelete(ZRenderGeometry* r) {
  if (!r) return;
  // The type range is checked besides the flag, so data of other types, such as an actor instance,
  // is left alone even when a caller passed the flag.
  if ((r->flags & ZRENDERGEOMFLAG_DELETEDATAWITHGEOM) && r->type >= ZRENDERTYPE_SPHERE &&
      r->type <= ZRENDERTYPE_CAPSULE) {
    zkHeapFree(r->data);
    r->data = nullptr;
  }
  if (r->flags & ZRENDERGEOMFLAG_USERALLOCATED) {
    r->flags |= ZRENDERGEOMFLAG_DELETED;
  } else {
    zkHeapFree(r);
  }
}

void zcBodySetRenderGeometry(ZBody* body, ZRenderGeometry* r) {
  body->renderGeometry = zcRef(r);
  if (!r) return;
  r->useCount += 1;
  // An actor drawn for the body stands where the body stands.
  if (r->type == ZRENDERTYPE_ACTOR && r->data) {
    auto* instance = static_cast<ZActorInstance*>(r->data);
    instance->position = body->position;
    instance->orientation = body->orientation;
    zaUpdateActorInstance(instance, 1);
  }
}

void zcBodyRemoveRenderGeometry(ZBody* body, ZRenderGeometry** out) {
  ZRenderGeometry* r = zcBodyRenderGeometry(body);
  body->renderGeometry = 0;
  // The output starts as null and receives the geometry only if it still exists, so a caller never
  // gets a pointer to one that the body's flag has just deleted.
  if (out) *out = nullptr;
  if (!r) return;
  r->useCount -= 1;
  if (body->flags & ZBODYFLAG_DELETERENDERGEOMWITHBODY) {
    zcRenderGeometryDelete(r);
  } else if (out) {
    *out = r;
  }
}

// ---------------------------------------------------------------------------
// Placement

void zcBodyGetPosition(const ZBody* body, ZVector* out, std::int32_t reference) {
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  ZVector d;
  switch (reference) {
    case 0:
      zBodyRotate(&d, &body->orientationMatrix, &g->centreOfRotation);
      VectorSet4(out, body->position.x - d.x, body->position.y - d.y, body->position.z - d.z, 1.0f);
      break;
    case 1:
    case 2: {
      const ZVector c = Diff(reference == 1 ? &g->centreOfGeometry : &g->centreOfMass, &g->centreOfRotation);
      zBodyRotate(&d, &body->orientationMatrix, &c);
      VectorSet4(out, body->position.x + d.x, body->position.y + d.y, body->position.z + d.z, 1.0f);
      break;
    }
    case 3:
      *out = body->position;
      break;
    default:
      break;
  }
}

// The inverse of zcBodyGetPosition. With the centre of rotation at (0, 2, 0) and no turn, placing
// the origin at (5, 0, 0) stores (5, 2, 0), and reading reference 0 gives (5, 0, 0) back. An
// unknown reference changes nothing.
void zcBodySetPosition(ZBody* body, const ZVector* p, std::int32_t reference, std::int32_t updateLast) {
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  ZVector d = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (reference) {
    case 0:
      zBodyRotate(&d, &body->orientationMatrix, &g->centreOfRotation);
      break;
    case 1:
    case 2: {
      const ZVector c = Diff(reference == 1 ? &g->centreOfGeometry : &g->centreOfMass, &g->centreOfRotation);
      zBodyRotate(&d, &body->orientationMatrix, &c);
      d.x = -d.x;
      d.y = -d.y;
      d.z = -d.z;
      break;
    }
    case 3:
      break;
    default:
      return;
  }
  VectorSet4(&body->position, p->x + d.x, p->y + d.y, p->z + d.z, 1.0f);
  // The saved position follows, so zBodyRestoreLastState does not throw the body back to where it
  // was before this call.
  body->savedPosition = body->position;
  SetMeshFlag(zcBodyGeometry(body), ZCOLLISIONMESH_POSITIONED,
              body->position.x != 0.0f || body->position.y != 0.0f || body->position.z != 0.0f);
  // A body that does not move gets its copy rebuilt now. The test on the copy keeps a failed
  // allocation from being written through; the four listed kinds pass without a copy of their own
  // because placement does not write to one for them.
  if (!(body->flags & ZBODYFLAG_MOVING)) {
    body->lastPosition = body->position;
    body->lastOrientation = body->orientation;
    if (zcBodyWorldGeometry(body) || g->kind == ZBODYTYPE_TRILIST || g->kind == ZBODYTYPE_USER ||
        g->kind == ZBODYTYPE_NOCOLLISION || g->kind == ZBODYTYPE_ALWAYSCOLLIDE)
      zBodySetWorldCollisionGeometry(body, zcBodyGeometry(body), zcBodyWorldGeometry(body), &body->position,
                                     &body->orientation, nullptr, nullptr);
  } else {
    // A moving body only marks its copy as stale, so several placements in a row cost one rebuild.
    body->state |= ZBODYSTATE_AABOXNEEDSUPDATE;
    if (updateLast) {
      body->lastPosition = body->position;
      body->lastOrientation = body->orientation;
    }
  }
  SetNodeMotion(body);
}

// Stops the body and places it, but keeps its orientation.
void zcBodyReset(ZBody* body, const ZVector* position, std::int32_t reference, std::int32_t updateLast) {
  zBodyWake(body);
  ZVector* cleared[] = {&body->force, &body->torque, &body->acceleration, &body->velocity,
                        &body->angularAcceleration, &body->angularVelocity, &body->savedVelocity,
                        &body->savedAngularVelocity};
  for (ZVector* v : cleared) Origin(v);
  zcBodySetPosition(body, position, reference, updateLast);
}

void zcBodyGetOrientation(const ZBody* body, ZQuaternion* out) { *out = body->orientation; }

// Turns the body about a chosen point. For references 0 to 2 that point is read before the turn
// and put back after it: with the centre of rotation at (1, 0, 0) and the origin at the world's
// zero, a half turn about z moves body->position from (1, 0, 0) to (-1, 0, 0) and leaves the
// origin in place. Other values turn about body->position, which then needs no correction.
void zBodySetOrientation(ZBody* body, const ZQuaternion* q, std::int32_t reference) {
  if (reference >= 0 && reference <= 2) {
    ZVector keep;
    zcBodyGetPosition(body, &keep, reference);
    body->orientation = *q;
    zBodyBuildOrientationMatrices(body);
    zcBodySetPosition(body, &keep, reference, 0);
  } else {
    body->orientation = *q;
    zBodyBuildOrientationMatrices(body);
  }
  body->savedOrientation = *q;
  body->flags |= ZBODYFLAG_VALIDORIENTATIONMATRIX;
  SetMeshFlag(zcBodyGeometry(body), ZCOLLISIONMESH_ORIENTED,
              !(q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f));
  // The world inverse inertia depends on the orientation, so it has to be renewed after the
  // matrices.
  zBodyUpdateInverseInertia(body);
}

void zcBodySetOrientation(ZBody* body, const ZQuaternion* q, std::int32_t reference) {
  zBodyWake(body);
  zBodySetOrientation(body, q, reference);
}

// ---------------------------------------------------------------------------
// Flags, locking, saved state

void zcBodySetFlags(ZBody* body, std::uint32_t mask, std::uint32_t values) {
  // The old flags decide which changes really happen: steps with a cost or side effect run on a
  // switch between on and off, and body->flags is written only after them.
  const std::uint32_t old = body->flags;
  ZCollisionNode* node = zcBodyNode(body);
  if (mask & ZBODYFLAG_NOCOLLISION) {
    if (values & ZBODYFLAG_NOCOLLISION) {
      RemoveNodeFromSpace(body);
    } else if (old & ZBODYFLAG_NOCOLLISION) {
      ZCollisionSpace* space = SimulationSpace(body);
      // A node already in a space is not inserted again, and it goes back under the parent it had.
      if (space && node && !node->space) zcCollisionSpaceInsertNode(space, node, node->parent);
    }
  }
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if ((mask & ZBODYFLAG_MOVING) && g) {
    if ((values & ZBODYFLAG_MOVING) && !(old & ZBODYFLAG_MOVING)) {
      // Zero mass maps to zero inverse mass, which avoids the division and makes the body behave
      // as infinitely heavy. The tensor is then read and set again because switching the moving
      // flag off had zeroed the inverse inertia.
      g->inverseMass = g->mass != 0.0f ? 1.0f / g->mass : 0.0f;
      ZMatrix tensor;
      zcCollisionGeometryGetInertiaTensor(g, &tensor);
      zcCollisionGeometrySetInertiaTensor(g, &tensor);
      zBodyUpdateInverseInertia(body);
    } else if (!(values & ZBODYFLAG_MOVING) && (old & ZBODYFLAG_MOVING)) {
      g->inverseMass = 0.0f;
      g->inverseInertia = zZeroMatrix;
      body->worldInverseInertia = zZeroMatrix;
    }
  }
  // Bits outside the mask survive and bits inside it take the new values: old 0110 with mask 0011
  // and values 0001 gives 0101.
  body->flags = (old & ~mask) | (mask & values);
  if (node) {
    // The node holds its own copy of three body flags. They are cleared and set again from the
    // merged word, so a change made directly to body->flags does not reach the node until this
    // runs.
    node->flags &= ~(ZCOLNODE_MOVING | ZCOLNODE_MOVINGCOLLISION | ZCOLNODE_NOCHILDCOLLISION);
    if (body->flags & ZBODYFLAG_MOVING) node->flags |= ZCOLNODE_MOVING;
    if (body->flags & ZBODYFLAG_MOVINGCOLLISIONS) node->flags |= ZCOLNODE_MOVINGCOLLISION;
    if (body->flags & ZBODYFLAG_NOCHILDCOLLISION) node->flags |= ZCOLNODE_NOCHILDCOLLISION;
  }
}

void zcBodyLock(ZBody* body, const ZVector* centre, const ZVector* position, std::uint32_t options) {
  // A second lock first undoes the one in force; otherwise its inertia and radius changes would
  // pile up on the earlier ones and unlocking could not take them back.
  if (body->state & ZBODYSTATE_LOCKED) zcBodyUnlock(body);
  ZCollisionGeometry* g = zcBodyGeometry(body);
  // The distance between the two centres is measured before the centre changes, as the radius is
  // corrected by the difference at the end.
  const ZVector before = Diff(&g->centreOfRotation, &g->centreOfGeometry);
  const float d0 = Len(&before);
  if (centre) {
    g->centreOfRotation = *centre;
    g->centreOfRotation.w = 1.0f;
  }
  const ZVector arm = Diff(&g->centreOfRotation, &g->centreOfMass);
  if (position) {
    body->position = *position;
    body->position.w = 1.0f;
  } else {
    ZVector d;
    // Without a given position the body stays where it is in the world and only the stored point
    // moves along. From a centre of mass at (0, 0, 0) to a lock centre of (0, 1, 0), an unturned
    // body at (5, 5, 0) then stores (5, 6, 0). This counts on body->position being at the centre
    // of mass, where zcBodyUnlock leaves it.
    zBodyRotate(&d, &body->orientationMatrix, &arm);
    body->position.x += d.x;
    body->position.y += d.y;
    body->position.z += d.z;
  }
  body->savedPosition = body->position;
  // Option bit 0 keeps the body free to turn: only the inverse mass is zeroed, so forces no longer
  // push it along. Without the bit, integration and rotation both stop. Bit 1 also clears the
  // motion, and with bit 0 set that means the linear part only.
  if (!(options & 1)) {
    zcBodySetFlags(body, ZBODYFLAG_NOINTEGRATE | ZBODYFLAG_NOROTATION,
                   ZBODYFLAG_NOINTEGRATE | ZBODYFLAG_NOROTATION);
    if (options & 2) {
      ZVector* cleared[] = {&body->force, &body->velocity, &body->savedVelocity, &body->torque,
                            &body->angularVelocity, &body->savedAngularVelocity};
      for (ZVector* v : cleared) Origin(v);
    }
  } else {
    g->inverseMass = 0.0f;
    if (options & 2) {
      Origin(&body->force);
      Origin(&body->velocity);
      Origin(&body->savedVelocity);
    }
  }
  ZMatrix tensor;
  zcCollisionGeometryGetInertiaTensor(g, &tensor);
  // Moves the tensor from the centre of mass to the lock centre. The unlock makes the same call
  // with 1 and an arm computed afresh, so the centres and the mass must not change while the body
  // is locked.
  zInertiaAddPointMass(&tensor, &arm, g->mass, 0);
  zcCollisionGeometrySetInertiaTensor(g, &tensor);
  zBodyUpdateInverseInertia(body);
  const ZVector after = Diff(&g->centreOfRotation, &g->centreOfGeometry);
  // The bounding radius grows by as much as the rotation centre moved away from the centre of
  // geometry. Radius 2 with a distance going from 0 to 1 becomes 3, and the unlock brings it back
  // to 2.
  g->radius += Len(&after) - d0;
  SetNodeBounds(body);
  body->state |= ZBODYSTATE_LOCKED;
}

void zcBodyUnlock(ZBody* body) {
  zBodyWake(body);
  if (!(body->state & ZBODYSTATE_LOCKED)) {
    zkPrintError("zcBodyUnlock: Body has not been locked\n");
    return;
  }
  ZCollisionGeometry* g = zcBodyGeometry(body);
  const ZVector arm = Diff(&g->centreOfRotation, &g->centreOfMass);
  ZMatrix tensor;
  zcCollisionGeometryGetInertiaTensor(g, &tensor);
  zInertiaAddPointMass(&tensor, &arm, g->mass, 1);
  zcCollisionGeometrySetInertiaTensor(g, &tensor);
  zBodyUpdateInverseInertia(body);
  ZVector d;
  zBodyRotate(&d, &body->orientationMatrix, &arm);
  body->position.x -= d.x;
  body->position.y -= d.y;
  body->position.z -= d.z;
  body->savedPosition = body->position;
  // Only an inverse mass that is zero is rebuilt, as the rotating lock leaves it; a massless body
  // keeps zero.
  if (g->inverseMass == 0.0f) g->inverseMass = g->mass != 0.0f ? 1.0f / g->mass : 0.0f;
  const ZVector com = Diff(&g->centreOfMass, &g->centreOfGeometry);
  const ZVector cor = Diff(&g->centreOfRotation, &g->centreOfGeometry);
  g->radius += Len(&com) - Len(&cor);
  // Has to follow the position, tensor and radius steps, which all need the lock centre. From here
  // on both centres coincide again, as the next lock expects.
  g->centreOfRotation = g->centreOfMass;
  SetNodeBounds(body);
  body->flags &= ~ZBODYFLAG_NOINTEGRATE;
  // A lock always ends here, so a later lock starts from the true centre.
  body->state &= ~ZBODYSTATE_LOCKED;
}

void zBodyRestoreLastState(ZBody* body) {
  if (body->state & ZBODYSTATE_DISABLED) return;
  body->velocity = body->savedVelocity;
  zBodyZeroSmallVelocity(body, &body->velocity);
  const ZVector saved = body->savedPosition;
  // Reference 3, because the saved position is a centre of rotation and needs no conversion.
  zcBodySetPosition(body, &saved, 3, 0);
  if (!(body->flags & ZBODYFLAG_NOROTATION)) {
    body->angularVelocity = body->savedAngularVelocity;
    body->orientation = body->savedOrientation;
    zBodyBuildOrientationMatrices(body);
    zBodyUpdateInverseInertia(body);
  }
}

void zcBodyAddDebugVector(ZBody* body, const ZVector* offset, const ZVector* vector, std::uint32_t c0,
                          std::uint32_t c1, std::uint32_t c2, std::uint32_t c3) {
  ZDebugVectorBuffer* buffer = zDebugVectors;
  // The vector is silently dropped when no buffer is installed or it is full, so the count never
  // passes the capacity.
  if (!buffer || !buffer->entries || buffer->count >= buffer->capacity) return;
  ZDebugVector* e = &buffer->entries[buffer->count++];
  e->kind = 0;
  e->position = body->position;
  if (offset) {
    // The offset is added along the world axes; it does not turn with the body.
    e->position.x += offset->x;
    e->position.y += offset->y;
    e->position.z += offset->z;
  }
  e->vector = *vector;
  e->colour[0] = c0;
  e->colour[1] = c1;
  e->colour[2] = c2;
  e->colour[3] = c3;
}

void zcBodySetContactCallback(ZBody* body, ZBodyContactCallback callback) {
  body->contactCallback = zcFunctionRef(callback);
}
void zcBodySetCollisionCallback(ZBody* body, ZBodyCollisionCallback callback) {
  body->collisionCallback = zcFunctionRef(callback);
}
void zcBodySetDisableCallback(ZBody* body, ZBodyDisableCallback callback) {
  body->disableCallback = zcFunctionRef(callback);
}
void zcBodySetDragCallback(ZBody* body, ZBodyDragCallback callback) {
  // Null restores the default drag instead of switching drag off.
  body->dragCallback = zcFunctionRef(callback ? callback : &zBodyDefaultDragCallback);
}

// ---------------------------------------------------------------------------
// Centre of mass and capsule replacement

void zcBodySetCentreOfMass(ZBody* body, const ZVector* offset, float mass, const ZMatrix* tensor) {
  ZCollisionGeometry* g = zcBodyGeometry(body);
  void* data = zcGeometryData(g);
  auto shift = [offset](ZVector* v) {
    v->x -= offset->x;
    v->y -= offset->y;
    v->z -= offset->z;
  };
  switch (g->kind) {
    case ZBODYTYPE_POINT: case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL: case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL:
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL: case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL:
      // Relies on the centre or base point being the first member of each of these shape records.
      shift(static_cast<ZVector*>(data));
      break;
    case ZBODYTYPE_LINE: case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL:
      shift(&static_cast<ZVector*>(data)[0]);
      shift(&static_cast<ZVector*>(data)[1]);
      break;
    case ZBODYTYPE_TRIANGLE:
      for (ZVector& v : static_cast<ZShapeTriangle*>(data)->vertex) shift(&v);
      break;
    case ZBODYTYPE_COMBINED: {
      auto* entries = static_cast<ZCombinedEntry*>(data);
      // Only the entries' placements move; the sub-geometries themselves are not touched.
      ForEachSub(g, [&](ZCollisionGeometry*, int i) { shift(&entries[i].position); });
      break;
    }
    case ZBODYTYPE_MESH: {
      auto* mesh = static_cast<ZCollisionMesh*>(data);
      ZVector at = *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION);
      shift(&at);
      zcCollisionMeshSetPosition(mesh, &at);
      break;
    }
    case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      break;
    case ZBODYTYPE_PLANE: case ZBODYTYPE_TRILIST:
      zkPrintError("zcBodySetCentreOfMass: This type is static and cannot shift its mass : %d\n", g->kind);
      // Leaves before mass, tensor or centres are written, so a refused kind keeps its geometry as
      // it was.
      return;
    default:
      zkPrintError("zcBodySetCentreOfMass: This type is not yet implemented here : %d\n", g->kind);
      return;
  }
  // A mass of -1 keeps the present one. It has to be stored before the tensor step, which uses
  // g->mass.
  if (mass != -1.0f) {
    g->mass = mass;
    g->inverseMass = mass != 0.0f ? 1.0f / mass : 0.0f;
  }
  ZMatrix next;
  if (tensor) {
    // A given tensor is taken as it stands, so it must already be about the new centre; otherwise
    // the present one is moved there by the offset.
    next = *tensor;
  } else {
    ZMatrix old;
    zcCollisionGeometryGetInertiaTensor(g, &old);
    next = zZeroMatrix;
    next.m[3][3] = 1.0f;
    zInertiaTranslate(&next, offset, &old, g->mass);
  }
  zcCollisionGeometrySetInertiaTensor(g, &next);
  zBodyUpdateInverseInertia(body);
  g->centreOfMass.x += offset->x;
  g->centreOfMass.y += offset->y;
  g->centreOfMass.z += offset->z;
  g->centreOfRotation.x += offset->x;
  g->centreOfRotation.y += offset->y;
  g->centreOfRotation.z += offset->z;
  // Follows the shift of shape and centres, and the node gets its bounds afterwards because they
  // include the radius.
  zCollisionGeometryUpdateRadius(g);
  SetNodeBounds(body);
  ZVector d;
  zBodyRotate(&d, &body->orientationMatrix, offset);
  body->position.x += d.x;
  body->position.y += d.y;
  body->position.z += d.z;
  SetNodeMotion(body);
}

void zcBodyReplaceCapsuleWithSpheres(ZBody* body, std::int32_t count) {
  ZCollisionGeometry* old = zcBodyGeometry(body);
  ZCollisionGeometry* combined = zCollisionGeometryReplaceCapsuleWithSpheres(old, count, 0);
  // A failed replacement leaves the body untouched, capsule and all.
  if (!combined) return;
  zBodyWake(body);
  ZVector origin;
  zcBodyGetPosition(body, &origin, 0);
  // Read before the release, which may delete the old geometry. An axis-aligned capsule did not
  // turn, so the spheres that replace it must not turn either.
  const bool upright = old->kind == ZBODYTYPE_AACAPSULE;
  ReleaseGeometry(body);
  zcBodySetCollisionGeometry(body, combined, &origin);
  if (upright) body->flags |= ZBODYFLAG_NOROTATION;
}

void zcBodySetSystem(ZBody* body, ZSimulationSystem* system) {
  body->system = zcRef(system);
  // The system's type is the first word of its record.
  body->systemType = system ? *reinterpret_cast<const std::int32_t*>(system) : 0;
}
