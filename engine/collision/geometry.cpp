// Collision geometry: shape data recentred on its centre of mass, mass,
// inertia, bounding radius and volume by kind, and Combined geometries built
// from placed sub-geometries.
#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/collision/mesh_internal.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"

namespace {

constexpr unsigned short kRecordFlags = 0x2001;

// The caller hands in its own __LINE__, since using it here would give each block this one line.
void* Alloc(unsigned int size, int line) { return zkHeapAlloc(size, __FILE__, line, kRecordFlags); }

// Bytes of the shape record a kind copies; 0 for kinds without a copyable record.
unsigned int ShapeSize(std::int32_t kind) {
  switch (kind) {
    case ZBODYTYPE_POINT: return sizeof(ZShapePoint);
    case ZBODYTYPE_LINE: return sizeof(ZShapeLine);
    case ZBODYTYPE_TRIANGLE: return sizeof(ZShapeTriangle);
    case ZBODYTYPE_PLANE: return sizeof(ZShapePlane);
    case ZBODYTYPE_MESH: return sizeof(ZCollisionMesh);
    // Cylinders, capsules and cones are copied at the size of the cylinder record, so the upright
    // records must keep one common layout; the same holds for the oriented ones below.
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL: return sizeof(ZShapeAACylinder);
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: return sizeof(ZShapeCylinder);
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: return sizeof(ZShapeAABox);
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL: return sizeof(ZShapeBox);
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: return sizeof(ZShapeSphere);
    case ZBODYTYPE_TRILIST: return sizeof(ZTriangleList);
    default: return 0;
  }
}

// Undoes either way a copy can be made: a mesh marked as an instance goes through the instance
// delete, and other data is a plain heap block. A null copy is ignored.
void FreeShapeCopy(std::int32_t kind, void* data) {
  if (!data) return;
  auto* mesh = static_cast<ZCollisionMesh*>(data);
  if (kind == ZBODYTYPE_MESH &&
      *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_INSTANCEMARK) == ZCMESH_INSTANCE_TAG) {
    zcCollisionMeshInstanceDelete(mesh);
  } else {
    zkHeapFree(data);
  }
}

void Sub(ZVector* v, const ZVector* c) {
  v->x -= c->x;
  v->y -= c->y;
  v->z -= c->z;
}

float Len(const ZVector* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

// Compares exactly. (0,0,0,-1) is the same rotation but fails the test, which costs a needless
// turn of the tensor and changes nothing else.
bool IsIdentity(const ZQuaternion* q) { return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f; }

// Turns a body-frame tensor into the frame in which the body is turned by q.
void RotateTensor(ZMatrix* tensor, const ZQuaternion* q) {
  ZMatrix r;
  zMatrixFromQuaternion(&r, q);
  float t[3][3], out[3][3];
  // t = I R, out = R^T t (row vectors: a local v lies at v R).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += tensor->m[i][k] * r.m[k][j];
      t[i][j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += r.m[k][i] * t[k][j];
      out[i][j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) tensor->m[i][j] = out[i][j];
}

// Radius and height of the cylinder, capsule and cone records: the oriented
// ones carry their quaternion between the base and the sizes.
void RadiusHeight(std::int32_t kind, const void* data, float* r, float* h) {
  switch (kind) {
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      const auto* s = static_cast<const ZShapeCylinder*>(data);
      *r = s->radius;
      *h = s->height;
      return;
    }
    // Reads the upright layout, so besides the oriented kinds above, only upright cylinders,
    // capsules and cones may be passed in.
    default: {
      const auto* s = static_cast<const ZShapeAACylinder*>(data);
      *r = s->radius;
      *h = s->height;
      return;
    }
  }
}

void ClearTensor(ZMatrix* m) {
  *m = zZeroMatrix;
  // The corner 1 keeps the 4x4 matrix invertible whenever its 3x3 block is.
  m->m[3][3] = 1.0f;
}

// The sub-geometries of a Combined geometry in ring order.
ZCollisionGeometry* RingHead(const ZCollisionGeometry* combined) { return zcPtr<ZCollisionGeometry>(combined->next); }

// Counts the sub-geometries, which is also the number of entries in use: entry i belongs to the
// i-th record after the head. A head linked to itself counts 0.
int RingCount(const ZCollisionGeometry* combined) {
  const ZCollisionGeometry* head = RingHead(combined);
  if (!head) return 0;
  int n = 0;
  for (ZCollisionGeometry* g = zcPtr<ZCollisionGeometry>(head->next); g && g != head;
       g = zcPtr<ZCollisionGeometry>(g->next))
    ++n;
  return n;
}

// Undoes the packing of zcCollisionGeometrySetInertiaTensor, which keeps copies of the second and
// third moments in the first row. Left in place, they would read as off-diagonal terms.
void RestoreDiagonal(ZMatrix* m, std::uint32_t flags) {
  if (flags & ZCOLGEOMFLAG_MOIVECTOR) {
    m->m[0][1] = 0.0f;
    m->m[0][2] = 0.0f;
  }
}

// Places the centre of mass c, moves the shape to it and fills the tensor. False for unsupported kinds.
bool PlaceShape(ZCollisionGeometry* g, void* data, ZVector* c, ZMatrix* tensor) {
  const float mass = g->mass;
  VectorSet4(c, 0.0f, 0.0f, 0.0f, 1.0f);
  ClearTensor(tensor);
  const std::int32_t kind = g->kind;
  switch (kind) {
    case ZBODYTYPE_POINT: {
      auto* p = static_cast<ZShapePoint*>(data);
      *c = p->position;
      VectorSet4(&p->position, 0.0f, 0.0f, 0.0f, 1.0f);
      zComputeInertia(tensor, ZBODYTYPE_POINT, mass, 0.0f, 0.0f, 0.0f, 0);
      break;
    }
    case ZBODYTYPE_LINE: {
      auto* l = static_cast<ZShapeLine*>(data);
      const ZVector d = {l->end.x - l->start.x, l->end.y - l->start.y, l->end.z - l->start.z, 0.0f};
      // A line from (0,0,0) to (0,4,0) has its centre at (0,2,0) and afterwards runs from (0,-2,0)
      // to (0,2,0).
      VectorSet4(c, l->start.x + d.x * 0.5f, l->start.y + d.y * 0.5f, l->start.z + d.z * 0.5f, 1.0f);
      Sub(&l->start, c);
      Sub(&l->end, c);
      zComputeInertia(tensor, ZBODYTYPE_LINE, mass, Len(&d), 0.0f, 0.0f, (d.x == 0.0f && d.z == 0.0f) ? 1 : 0);
      break;
    }
    case ZBODYTYPE_TRIANGLE: {
      auto* t = static_cast<ZShapeTriangle*>(data);
      VectorSet4(c, (t->vertex[0].x + t->vertex[1].x + t->vertex[2].x) / 3.0f,
                 (t->vertex[0].y + t->vertex[1].y + t->vertex[2].y) / 3.0f,
                 (t->vertex[0].z + t->vertex[1].z + t->vertex[2].z) / 3.0f, 1.0f);
      float r = 0.0f;
      // Each vertex is moved before it is measured, so r is the distance from the centroid to the
      // farthest one. The triangle then gets the inertia of a sphere of that radius.
      for (ZVector& v : t->vertex) {
        Sub(&v, c);
        r = std::fmax(r, Len(&v));
      }
      zComputeInertia(tensor, ZBODYTYPE_SPHERE, mass, r, 0.0f, 0.0f, 0);
      break;
    }
    case ZBODYTYPE_PLANE:
      *tensor = zZeroMatrix;
      break;
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL: {
      auto* s = static_cast<ZShapeAACylinder*>(data);
      // The centre lies at half the height: base y 1 and height 4 give a centre at y 3 and a base
      // moved to y -2.
      VectorSet4(c, s->base.x, s->base.y + s->height * 0.5f, s->base.z, 1.0f);
      Sub(&s->base, c);
      zComputeInertia(tensor, kind, mass, s->radius, s->height, 0.0f, 1);
      break;
    }
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      auto* s = static_cast<ZShapeCylinder*>(data);
      ZVector axis;
      zQuaternionAxisY(&axis, &s->orientation);
      VectorSet4(c, s->base.x + axis.x * s->height * 0.5f, s->base.y + axis.y * s->height * 0.5f,
                 s->base.z + axis.z * s->height * 0.5f, 1.0f);
      Sub(&s->base, c);
      zComputeInertia(tensor, kind, mass, s->radius, s->height, 0.0f, 1);
      // The tensor is computed with the axis along y, so it has to be turned to the shape's own
      // orientation.
      if (!IsIdentity(&s->orientation)) RotateTensor(tensor, &s->orientation);
      break;
    }
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: {
      auto* b = static_cast<ZShapeAABox*>(data);
      // A box from (0,0,0) to (2,4,6) has its centre at (1,2,3) and becomes (-1,-2,-3) to (1,2,3).
      // The shift leaves its size unchanged, so the inertia can be taken after it.
      VectorSet4(c, (b->minimum.x + b->maximum.x) * 0.5f, (b->minimum.y + b->maximum.y) * 0.5f,
                 (b->minimum.z + b->maximum.z) * 0.5f, 1.0f);
      Sub(&b->minimum, c);
      Sub(&b->maximum, c);
      zComputeInertia(tensor, kind, mass, b->maximum.x - b->minimum.x, b->maximum.y - b->minimum.y,
                      b->maximum.z - b->minimum.z, 0);
      break;
    }
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL: {
      auto* b = static_cast<ZShapeBox*>(data);
      *c = b->centre;
      c->w = 1.0f;
      VectorSet4(&b->centre, 0.0f, 0.0f, 0.0f, 1.0f);
      // The record holds half extents while zComputeInertia is given full sizes, as in the upright
      // box case, hence the doubling.
      zComputeInertia(tensor, kind, mass, 2.0f * b->halfExtents.x, 2.0f * b->halfExtents.y,
                      2.0f * b->halfExtents.z, 0);
      if (!IsIdentity(&b->orientation)) RotateTensor(tensor, &b->orientation);
      break;
    }
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: {
      auto* s = static_cast<ZShapeSphere*>(data);
      *c = s->centre;
      c->w = 1.0f;
      VectorSet4(&s->centre, 0.0f, 0.0f, 0.0f, 1.0f);
      zComputeInertia(tensor, kind, mass, s->radius, 0.0f, 0.0f, 0);
      break;
    }
    case ZBODYTYPE_TRILIST: {
      auto* list = static_cast<ZTriangleList*>(data);
      // A radius of 0 stands for a bounding sphere not worked out yet. The centre c stays at the
      // origin here; zCollisionGeometryUpdateRadius later fills in the list's own centre.
      if (list->radius == 0.0f) zTriListUpdateBoundingSphere(list);
      zComputeInertia(tensor, ZBODYTYPE_SPHERE, mass, list->radius * 0.5f, 0.0f, 0.0f, 0);
      break;
    }
    case ZBODYTYPE_MESH: {
      auto* mesh = static_cast<ZCollisionMesh*>(data);
      if (mesh->layout != ZCOLLISIONMESH_HIERARCHY) {
        // Grid and box-tree meshes: mass where the probes find the inside,
        // and the mesh moved so that its centre of mass is the origin.
        ZVector sampled;
        // Ten divisions make 11 probes along an axis, 1331 in all, and the inertia pass repeats
        // them. Both passes must run before the mesh is moved, because the sampled centre is in
        // the mesh's old position.
        zCollisionMeshSampleCentreOfMass(mesh, &sampled, 10, 0);
        zCollisionMeshSampleInertia(tensor, mesh, &sampled, mass, 10, 0);
        const ZVector offset = {-sampled.x, -sampled.y, -sampled.z, 1.0f};
        zcCollisionMeshSetPosition(mesh, &offset);
      } else {
        // A hierarchy follows its model: sized by the model's box once the
        // sub-meshes stand where the model's nodes put them.
        zcCollisionMeshPlaceFromModel(mesh);
        ZVector size;
        zcCollisionMeshHierarchySize(mesh, &size);
        // Treated as a sphere whose radius is half the box's diagonal: a size of (2,4,4) has
        // length 6 and gives radius 3.
        zComputeInertia(tensor, ZBODYTYPE_SPHERE, mass, Len(&size) * 0.5f, 0.0f, 0.0f, 0);
      }
      break;
    }
    case ZBODYTYPE_USER: {
      auto* u = static_cast<ZShapeUser*>(data);
      *tensor = zZeroMatrix;
      // Without a callback the tensor stays zero, which gives the body no response to torque.
      if (u && u->inertia) u->inertia(u->user, mass, tensor);
      break;
    }
    case ZBODYTYPE_NOCOLLISION:
    case ZBODYTYPE_ALWAYSCOLLIDE:
      zComputeInertia(tensor, ZBODYTYPE_POINT, mass, 0.0f, 0.0f, 0.0f, 0);
      break;
    default:
      // Combined geometries come from attaching.
      zkPrintError("zcCollisionGeometryCreate: Unsupported type: %d\n", kind);
      return false;
  }
  return true;
}

}  // namespace

// Builds a geometry in the caller's record, or in a new one when record is null. Returns null on
// failure after freeing what it allocated itself; the caller's shape and record are not freed.
ZCollisionGeometry* zcCollisionGeometryCreate(ZCollisionGeometry* record, std::int32_t kind, void* shape, float mass,
                                              std::int32_t material, std::uint32_t flags) {
  if (kind == ZBODYTYPE_COMBINED || kind < 0 || kind >= ZBODYTYPE_COUNT) {
    zkPrintError("zcCollisionGeometryCreate: Unsupported type: %d\n", kind);
    return nullptr;
  }
  if ((flags & ZCOLGEOMFLAG_MAKECOPYOFDATA) && (kind == ZBODYTYPE_USER)) {
    zkPrintError("zcCollisionGeometryCreate: Unsupported primitive type for ZCOLGEOMFLAG_MAKECOPYOFDATA: %d\n", kind);
    return nullptr;
  }
  void* data = shape;
  if (flags & ZCOLGEOMFLAG_MAKECOPYOFDATA) {
    // Stays null when there is no shape or the kind has no copyable record. The later null test
    // then rejects such a geometry, unless its kind works without data.
    data = nullptr;
    const unsigned int size = ShapeSize(kind);
    if (kind == ZBODYTYPE_MESH && shape) {
      // A mesh's arrays are reached by offsets from the descriptor that owns
      // them, so a bare copy of the descriptor would lose them: the copy is an
      // instance, which shares its source's arrays.
      data = zcCollisionMeshInstanceCreate(nullptr, static_cast<ZCollisionMesh*>(shape), nullptr, nullptr);
      if (!data) return nullptr;
    } else if (size && shape) {
      data = Alloc(size, __LINE__);
      if (!data) return nullptr;
      std::memcpy(data, shape, size);
    }
  }
  ZCollisionGeometry* g = record;
  if (!g) {
    g = static_cast<ZCollisionGeometry*>(Alloc(sizeof *g, __LINE__));
    if (!g) {
      if (data != shape) FreeShapeCopy(kind, data);
      return nullptr;
    }
  }
  std::memset(g, 0, sizeof *g);
  // The flag records that the caller owns the memory, so that zcCollisionGeometryDelete marks the
  // record deleted rather than freeing it.
  g->flags = record ? (flags | ZCOLGEOMFLAG_USERALLOCATED) : flags;
  g->kind = kind;
  g->data = zcRef(data);
  if (data && !g->data) {
    // A shape the record cannot refer to would be lost: no geometry.
    zkPrintError("zcCollisionGeometryCreate: *** ERROR *** the shape cannot be referenced\n");
    if (data != shape) FreeShapeCopy(kind, data);
    if (!record) zkHeapFree(g);
    return nullptr;
  }
  g->material = material;
  g->mass = mass;
  // A mass of 4 gives 0.25. A mass of 0 gives 0 instead of a division by zero, and impulses then
  // leave the linear velocity alone.
  g->inverseMass = mass != 0.0f ? 1.0f / mass : 0.0f;
  ZVector c;
  ZMatrix tensor;
  if (!data && kind != ZBODYTYPE_NOCOLLISION && kind != ZBODYTYPE_ALWAYSCOLLIDE) {
    zkPrintError("zcCollisionGeometryCreate: Unsupported type: %d\n", kind);
    if (!record) zkHeapFree(g);
    return nullptr;
  }
  PlaceShape(g, data, &c, &tensor);
  zcCollisionGeometrySetInertiaTensor(g, &tensor);
  // The centres are set before the radius is worked out, because that step compares them and, for
  // triangle lists and user shapes, may replace them. The volume comes after the radius, since
  // some kinds derive it from that.
  g->centreOfMass = c;
  g->centreOfGeometry = c;
  zCollisionGeometryUpdateRadius(g);
  zCollisionGeometryUpdateVolume(g);
  g->centreOfRotation = c;
  return g;
}

// Stores the tensor with its inverse and sorts it into one of three forms: uniform, diagonal or
// full. Code that multiplies the matrices must read them through the getters, since the diagonal
// form is packed.
void zcCollisionGeometrySetInertiaTensor(ZCollisionGeometry* g, const ZMatrix* tensor) {
  g->inertia = *tensor;
  // A tensor that cannot be inverted gets a zero inverse, meaning no turning response. The inverse
  // is taken before the packing below puts extra values into the first row.
  if (!zMatrixInverse(&g->inverseInertia, tensor)) g->inverseInertia = zZeroMatrix;
  g->flags &= ~(ZCOLGEOMFLAG_MOICONSTANT | ZCOLGEOMFLAG_MOIVECTOR);
  const float(*m)[4] = tensor->m;
  if (m[0][1] == 0.0f && m[0][2] == 0.0f && m[1][0] == 0.0f && m[1][2] == 0.0f && m[2][0] == 0.0f &&
      m[2][1] == 0.0f) {
    // Equal moments need no packing, as element [0][0] alone describes the tensor. An all-zero 3x3
    // block also counts as uniform.
    if (m[0][0] == m[1][1] && m[1][1] == m[2][2]) {
      g->flags |= ZCOLGEOMFLAG_MOICONSTANT;
    } else {
      g->flags |= ZCOLGEOMFLAG_MOIVECTOR;
      // The first row now holds the whole diagonal: diag(2,3,4) is stored with 2, 3, 4 across row
      // 0. The inverse is packed the same way, and the flag tells the getters to clear both
      // copies.
      g->inertia.m[0][1] = g->inertia.m[1][1];
      g->inertia.m[0][2] = g->inertia.m[2][2];
      g->inverseInertia.m[0][1] = g->inverseInertia.m[1][1];
      g->inverseInertia.m[0][2] = g->inverseInertia.m[2][2];
    }
  }
}

void zcCollisionGeometryGetInertiaTensor(const ZCollisionGeometry* g, ZMatrix* out) {
  *out = g->inertia;
  RestoreDiagonal(out, g->flags);
}

void zcCollisionGeometryGetInverseInertiaTensor(const ZCollisionGeometry* g, ZMatrix* out) {
  *out = g->inverseInertia;
  RestoreDiagonal(out, g->flags);
}

// Measures the radius from the centre of mass, so the shape must already be recentred. Cases that
// break go on to the offset correction at the end, while those that return have set the final
// radius themselves.
void zCollisionGeometryUpdateRadius(ZCollisionGeometry* g) {
  void* data = zcGeometryData(g);
  switch (g->kind) {
    case ZBODYTYPE_POINT:
    case ZBODYTYPE_NOCOLLISION:
      g->radius = 0.0f;
      break;
    case ZBODYTYPE_PLANE:
    case ZBODYTYPE_ALWAYSCOLLIDE:
      g->radius = ZCOL_UNBOUNDED;
      break;
    case ZBODYTYPE_LINE: {
      const auto* l = static_cast<const ZShapeLine*>(data);
      // The ends lie at equal distances from the centre, so half the length reaches both.
      g->radius = zVectorDistance(&l->start, &l->end) * 0.5f;
      break;
    }
    case ZBODYTYPE_TRIANGLE: {
      const auto* t = static_cast<const ZShapeTriangle*>(data);
      float r = 0.0f;
      for (const ZVector& v : t->vertex) r = std::fmax(r, Len(&v));
      g->radius = r;
      break;
    }
    case ZBODYTYPE_MESH: {
      const auto* m = static_cast<const ZCollisionMesh*>(data);
      const ZActorInstance* model =
          m->layout == ZCOLLISIONMESH_HIERARCHY ? static_cast<const ZActorInstance*>(zCollisionMeshModelLink(m)) : nullptr;
      if (model) {
        const ZVector lo = {model->boundsMin[0], model->boundsMin[1], model->boundsMin[2], 0.0f};
        const ZVector hi = {model->boundsMax[0], model->boundsMax[1], model->boundsMax[2], 0.0f};
        g->radius = std::fmax(Len(&lo), Len(&hi));
        break;
      }
      const ZVector* lo = zCollisionMeshField<ZVector>(m, ZCMESH_BOXMIN);
      const ZVector* hi = zCollisionMeshField<ZVector>(m, ZCMESH_BOXMAX);
      g->radius = std::fmax(Len(lo), Len(hi));
      break;
    }
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      float r, h;
      RadiusHeight(g->kind, data, &r, &h);
      // The farthest point is on a rim, half the height from the centre: radius 3 and height 8
      // give sqrt(9 + 16) = 5.
      h *= 0.5f;
      g->radius = std::sqrt(r * r + h * h);
      break;
    }
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: {
      const auto* b = static_cast<const ZShapeAABox*>(data);
      g->radius = std::fmax(Len(&b->minimum), Len(&b->maximum));
      break;
    }
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL:
      // The length of the half extents is the distance to a corner, whatever the orientation:
      // (1,2,2) gives 3.
      g->radius = Len(&static_cast<const ZShapeBox*>(data)->halfExtents);
      break;
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL:
      g->radius = static_cast<const ZShapeSphere*>(data)->radius;
      break;
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL: {
      float r, h;
      RadiusHeight(g->kind, data, &r, &h);
      h = h * 0.5f + r;
      g->radius = std::sqrt(r * r + h * h);
      break;
    }
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL: {
      const auto* s = static_cast<const ZShapeCapsule*>(data);
      // The tip of a cap is the farthest point: radius 1 and height 2 give 2.
      g->radius = s->height * 0.5f + s->radius;
      break;
    }
    case ZBODYTYPE_COMBINED: {
      const auto* entries = static_cast<const ZCombinedEntry*>(data);
      const ZCollisionGeometry* head = RingHead(g);
      int i = 0;
      float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
      if (head) {
        for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;
             s = zcPtr<ZCollisionGeometry>(s->next), ++i) {
          const ZVector& p = entries[i].position;
          const float r = s->radius;
          const float a[3] = {p.x - r, p.y - r, p.z - r}, b[3] = {p.x + r, p.y + r, p.z + r};
          for (int k = 0; k < 3; ++k) {
            // The first sphere sets the box outright, so the origin is not drawn into it. Walking
            // the ring and the entries with one index relies on both being in the same order.
            lo[k] = i == 0 ? a[k] : std::fmin(lo[k], a[k]);
            hi[k] = i == 0 ? b[k] : std::fmax(hi[k], b[k]);
          }
        }
      }
      // With no sub-geometries left there is no box to measure, so the radius and the centre of
      // geometry are reset.
      if (i == 0) {
        g->radius = 0.0f;
        VectorSet4(&g->centreOfGeometry, 0.0f, 0.0f, 0.0f, 1.0f);
        return;
      }
      const ZVector mn = {lo[0], lo[1], lo[2], 1.0f}, mx = {hi[0], hi[1], hi[2], 1.0f};
      g->radius = std::fmax(Len(&mn), Len(&mx));
      // Entry positions are relative to the centre of mass, so that centre is added back to the
      // middle of the box. The radius was already measured from it, so the correction at the end
      // is skipped.
      VectorSet4(&g->centreOfGeometry, (lo[0] + hi[0]) * 0.5f + g->centreOfMass.x,
                 (lo[1] + hi[1]) * 0.5f + g->centreOfMass.y, (lo[2] + hi[2]) * 0.5f + g->centreOfMass.z, 1.0f);
      return;
    }
    case ZBODYTYPE_TRILIST: {
      auto* list = static_cast<ZTriangleList*>(data);
      if (list->radius == 0.0f) zTriListUpdateBoundingSphere(list);
      g->centreOfMass = list->centre;
      g->centreOfGeometry = list->centre;
      g->radius = list->radius;
      break;
    }
    case ZBODYTYPE_USER: {
      auto* u = static_cast<ZShapeUser*>(data);
      // A callback that returns true has filled in both centres and the radius, and its values are
      // kept without correction.
      if (u && u->radius && u->radius(u->user, &g->centreOfMass, &g->centreOfGeometry, &g->radius)) return;
      break;
    }
    default:
      zkPrintError("zCollisionGeometryUpdateRadius: Unsupported type: %d\n", g->kind);
      return;
  }
  // A sphere about the centre of geometry must grow to hold the shape when placed about the centre
  // of mass: radius 2 with centres 0.5 apart becomes 2.5.
  if (g->centreOfMass.x != g->centreOfGeometry.x || g->centreOfMass.y != g->centreOfGeometry.y ||
      g->centreOfMass.z != g->centreOfGeometry.z)
    g->radius += zVectorDistance(&g->centreOfMass, &g->centreOfGeometry);
}

void zCollisionGeometryUpdateVolume(ZCollisionGeometry* g) {
  constexpr float kPi = 3.1415927f, kSphere = 4.1887903f, kCone = 1.0471976f;
  const void* data = zcGeometryData(g);
  switch (g->kind) {
    case ZBODYTYPE_POINT: case ZBODYTYPE_LINE: case ZBODYTYPE_TRIANGLE: case ZBODYTYPE_PLANE:
    case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      g->volume = 0.0f;
      break;
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL: {
      float r, h;
      RadiusHeight(g->kind, data, &r, &h);
      g->volume = kPi * r * r * h;
      break;
    }
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL: {
      const auto* b = static_cast<const ZShapeAABox*>(data);
      g->volume = (b->maximum.x - b->minimum.x) * (b->maximum.y - b->minimum.y) * (b->maximum.z - b->minimum.z);
      break;
    }
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL: {
      const auto* b = static_cast<const ZShapeBox*>(data);
      // Each half extent is doubled on its own: (1,2,3) gives 2 x 4 x 6 = 48.
      g->volume = 2.0f * b->halfExtents.x * 2.0f * b->halfExtents.y * 2.0f * b->halfExtents.z;
      break;
    }
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: {
      const float r = static_cast<const ZShapeSphere*>(data)->radius;
      g->volume = kSphere * r * r * r;
      break;
    }
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL: {
      float r, h;
      RadiusHeight(g->kind, data, &r, &h);
      // The two caps make one whole sphere, and the cylinder between them has the full height, as
      // height does not include the caps.
      g->volume = kSphere * r * r * r + kPi * r * r * h;
      break;
    }
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL: {
      float r, h;
      RadiusHeight(g->kind, data, &r, &h);
      g->volume = kCone * r * r * h;
      break;
    }
    case ZBODYTYPE_COMBINED: {
      float v = 0.0f;
      const ZCollisionGeometry* head = RingHead(g);
      if (head)
        for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;
             s = zcPtr<ZCollisionGeometry>(s->next))
          v += s->volume;
      g->volume = v;
      break;
    }
    case ZBODYTYPE_MESH: case ZBODYTYPE_TRILIST: case ZBODYTYPE_USER:
      // Estimated as the volume of the bounding sphere, so the radius must be up to date before
      // this runs.
      g->volume = kSphere * g->radius * g->radius * g->radius;
      break;
    default:
      zkPrintError("zCollisionGeometryUpdateRadius: Unsupported type: %d\n", g->kind);
      break;
  }
}

// Adds sub at the end of a Combined geometry, then works out the mass, centre, inertia and bounds
// of the whole again. The result may be a new record, so callers must go on with the returned
// pointer and not with first.
ZCollisionGeometry* zcCollisionGeometryAttach(ZCollisionGeometry* first, ZCollisionGeometry* sub,
                                              const ZVector* position, const ZQuaternion* orientation) {
  // A plain geometry is first wrapped in a new Combined as its only part, at the origin, and sub
  // is then added to that.
  if (first && first->kind != ZBODYTYPE_COMBINED) {
    static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
    first = zcCollisionGeometryAttach(nullptr, first, &kOrigin, nullptr);
    if (!first) return nullptr;
  }
  ZCollisionGeometry* g = first;
  int count;
  if (!g) {
    g = static_cast<ZCollisionGeometry*>(Alloc(sizeof *g, __LINE__));
    auto* head = static_cast<ZCollisionGeometry*>(Alloc(sizeof *g, __LINE__));
    auto* entries = static_cast<ZCombinedEntry*>(Alloc(sizeof(ZCombinedEntry), __LINE__));
    if (!g || !head || !entries) {
      zkHeapFree(g);
      zkHeapFree(head);
      zkHeapFree(entries);
      return nullptr;
    }
    std::memset(g, 0, sizeof *g);
    std::memset(head, 0, sizeof *head);
    g->kind = ZBODYTYPE_COMBINED;
    // The new record is the engine's own whatever the sub-geometry's record is.
    g->flags = sub->flags & ~(ZCOLGEOMFLAG_USERALLOCATED | ZCOLGEOMFLAG_DELETED);
    VectorSet4(&g->centreOfGeometry, 0.0f, 0.0f, 0.0f, 1.0f);
    g->centreOfMass = g->centreOfGeometry;
    g->centreOfRotation = g->centreOfGeometry;
    // A head that points to itself both ways is an empty ring, so the insertion below needs no
    // special case for the first part.
    const std::uint32_t headRef = zcRef(head);
    head->next = headRef;
    head->prev = headRef;
    g->next = headRef;
    g->data = zcRef(entries);
    count = 0;
  } else {
    count = RingCount(g);
    // Grows the entries by one place before the ring is touched, so the two cannot fall out of
    // step if there is no memory.
    void* grown = zkHeapRealloc(zcGeometryData(g), static_cast<unsigned int>(sizeof(ZCombinedEntry) * (count + 1)));
    if (!grown) return g;
    g->data = zcRef(grown);
  }
  ZCollisionGeometry* head = RingHead(g);
  const std::uint32_t subRef = zcRef(sub);
  // Inserting just before the head puts sub last in the ring, which matches the new entry's index,
  // count.
  ZCollisionGeometry* last = zcPtr<ZCollisionGeometry>(head->prev);
  sub->next = g->next;
  sub->prev = head->prev;
  last->next = subRef;
  head->prev = subRef;
  sub->useCount += 1;

  auto* entries = static_cast<ZCombinedEntry*>(zcGeometryData(g));
  ZCombinedEntry& e = entries[count];
  // A sub-geometry's shape was moved to its own centre of mass at creation, so placing it at that
  // centre puts it back where it was first described.
  e.position = position ? *position : sub->centreOfMass;
  e.position.w = 1.0f;
  if (orientation) {
    e.orientation = *orientation;
  } else {
    e.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  // Entries are kept relative to the Combined's centre of mass, so the new one is brought into
  // that frame before the centre is worked out afresh.
  Sub(&e.position, &g->centreOfMass);
  ++count;

  float mass = 0.0f;
  ZVector m = {0.0f, 0.0f, 0.0f, 1.0f};
  int i = 0;
  // Takes the mass-weighted mean of positions that are relative to the old centre, so m is the
  // shift of the centre: mass 1 at x 0 and mass 3 at x 4 give 12 / 4 = 3.
  for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s != head; s = zcPtr<ZCollisionGeometry>(s->next), ++i) {
    mass += s->mass;
    m.x += entries[i].position.x * s->mass;
    m.y += entries[i].position.y * s->mass;
    m.z += entries[i].position.z * s->mass;
  }
  g->mass = mass;
  // Massless parts leave the centre where it was rather than dividing by zero.
  if (mass != 0.0f) {
    m.x /= mass;
    m.y /= mass;
    m.z /= mass;
  } else {
    m.x = m.y = m.z = 0.0f;
  }
  g->centreOfMass.x += m.x;
  g->centreOfMass.y += m.y;
  g->centreOfMass.z += m.z;
  g->centreOfRotation = g->centreOfMass;
  // The centre moved by m, so the entries move back by it and the parts stay in place: x 0 and 4
  // become -3 and 1. The new entry is included, as count was raised above.
  for (int k = 0; k < count; ++k) Sub(&entries[k].position, &m);

  ZMatrix tensor;
  ClearTensor(&tensor);
  i = 0;
  for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s != head; s = zcPtr<ZCollisionGeometry>(s->next), ++i) {
    ZMatrix own;
    // The getter removes the packed diagonal copies, which would otherwise be added in as
    // off-diagonal terms.
    zcCollisionGeometryGetInertiaTensor(s, &own);
    zInertiaTranslate(&tensor, &entries[i].position, &own, s->mass);
  }
  zcCollisionGeometrySetInertiaTensor(g, &tensor);
  g->centreOfGeometry.x += g->centreOfRotation.x;
  g->centreOfGeometry.y += g->centreOfRotation.y;
  g->centreOfGeometry.z += g->centreOfRotation.z;
  zCollisionGeometryUpdateRadius(g);
  zCollisionGeometryUpdateVolume(g);
  g->inverseMass = mass != 0.0f ? 1.0f / mass : 0.0f;
  return g;
}

// Takes sub out of the ring and closes the gap in the entries. sub itself is not deleted and is
// left to the caller. If it is not in this ring, nothing changes.
void zcCollisionGeometryDetach(ZCollisionGeometry* combined, ZCollisionGeometry* sub) {
  ZCollisionGeometry* head = RingHead(combined);
  if (!head) return;
  int index = 0, count = RingCount(combined);
  ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next);
  for (; s != head && s != sub; s = zcPtr<ZCollisionGeometry>(s->next)) ++index;
  if (s != sub) return;
  zcPtr<ZCollisionGeometry>(sub->prev)->next = sub->next;
  zcPtr<ZCollisionGeometry>(sub->next)->prev = sub->prev;
  sub->prev = 0;
  sub->next = 0;
  auto* entries = static_cast<ZCombinedEntry*>(zcGeometryData(combined));
  // Later entries move down one place to keep entry and ring order equal: removing index 1 of 4
  // moves two entries.
  if (index + 1 < count) std::memmove(&entries[index], &entries[index + 1], sizeof(ZCombinedEntry) * (count - index - 1));
  // The block keeps its room: the heap never shrinks a block in place.
  zCollisionGeometryUpdateRadius(combined);
  zCollisionGeometryUpdateVolume(combined);
  sub->useCount -= 1;
}

// Frees what the geometry owns, then the record itself. A Combined always frees its entries and
// ring head, but deletes its parts only when flagged to do so.
void zcCollisionGeometryDelete(ZCollisionGeometry* g) {
  if (!g) return;
  if (g->kind == ZBODYTYPE_COMBINED) {
    ZCollisionGeometry* head = RingHead(g);
    zkHeapFree(zcGeometryData(g));
    g->data = 0;
    if (head) {
      if (g->flags & ZCOLGEOMFLAG_DELETEATTACHEDGEOMS) {
        for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;) {
          // The next link is read first, because the part's links are cleared and the part deleted
          // before the walk goes on.
          ZCollisionGeometry* next = zcPtr<ZCollisionGeometry>(s->next);
          s->useCount -= 1;
          s->prev = s->next = 0;
          zcCollisionGeometryDelete(s);
          s = next;
        }
      }
      zkHeapFree(head);
      g->next = 0;
    }
  } else if (g->flags & (ZCOLGEOMFLAG_DELETEDATAWITHGEOM | ZCOLGEOMFLAG_MAKECOPYOFDATA)) {
    // A copy made at creation is the geometry's own and goes with it.
    FreeShapeCopy(g->kind, zcGeometryData(g));
    g->data = 0;
  }
  if (g->flags & ZCOLGEOMFLAG_USERALLOCATED) {
    // The memory belongs to the caller, so the record is marked deleted and left in place.
    g->flags |= ZCOLGEOMFLAG_DELETED;
  } else {
    zkHeapFree(g);
  }
}

// Radius 1 and height 4 span 6 / 2 = 3 diameters and give 4 spheres, if the limit allows. 0 means
// that no count fits.
std::int32_t zCapsuleSphereCount(float radius, float height) {
  // Bounded before the conversion: a float beyond int's range has no int.
  const float spans = (2.0f * radius + height) / (2.0f * radius);
  // Written as a negated range so that NaN, as from a radius and height of 0, is refused along
  // with infinity and negative values.
  if (!(spans >= 0.0f && spans < static_cast<float>(ZCAPSULE_MAXSPHERES))) return 0;
  return static_cast<std::int32_t>(spans) + 1;
}

// Builds a Combined row of equal spheres along the capsule's axis. A count of 0 or less asks for
// one derived from the capsule's proportions. The old geometry stays unless deleteOld is set and
// the row was built.
ZCollisionGeometry* zCollisionGeometryReplaceCapsuleWithSpheres(ZCollisionGeometry* g, std::int32_t count,
                                                                std::int32_t deleteOld) {
  if (g->kind != ZBODYTYPE_AACAPSULE && g->kind != ZBODYTYPE_CAPSULE) {
    zkPrintError("zCollisionGeometryReplaceCapsuleWithSpheres: Body collision geometry is not a capsule\n");
    return nullptr;
  }
  // The upright capsule has no orientation between its base and its sizes.
  const void* data = zcGeometryData(g);
  // Both views read the same data. The base comes first in either record, so it can be read
  // through the first view, while radius and height must come from the view that fits the kind.
  const auto* capsule = static_cast<const ZShapeCylinder*>(data);
  const auto* upright = static_cast<const ZShapeAACapsule*>(data);
  const float r = g->kind == ZBODYTYPE_CAPSULE ? capsule->radius : upright->radius;
  const float h = g->kind == ZBODYTYPE_CAPSULE ? capsule->height : upright->height;
  // Each sphere's attach walks all before it: a damaged size must not make
  // millions of them.
  if (count > ZCAPSULE_MAXSPHERES) {
    zkPrintError("zCollisionGeometryReplaceCapsuleWithSpheres: %d spheres asked for, at most %d\n",
                 static_cast<int>(count), ZCAPSULE_MAXSPHERES);
    return nullptr;
  }
  if (count <= 0) count = zCapsuleSphereCount(r, h);
  if (count <= 0) {
    zkPrintError("zCollisionGeometryReplaceCapsuleWithSpheres: a capsule of radius %g and height %g is no row of "
                 "at most %d spheres\n",
                 static_cast<double>(r), static_cast<double>(h), ZCAPSULE_MAXSPHERES);
    return nullptr;
  }
  // The base is stored relative to the centre of mass, so adding that centre gives the original
  // base, where the first sphere goes.
  ZVector centre = {capsule->base.x + g->centreOfMass.x, capsule->base.y + g->centreOfMass.y,
                    capsule->base.z + g->centreOfMass.z, 1.0f};
  ZVector step = {0.0f, 0.0f, 0.0f, 0.0f};
  // A single sphere needs no step, and count - 1 would be 0 in the division below.
  if (count >= 2) {
    ZVector axis = {0.0f, h, 0.0f, 0.0f};
    if (g->kind == ZBODYTYPE_CAPSULE) {
      zQuaternionAxisY(&axis, &capsule->orientation);
      axis.x *= h;
      axis.y *= h;
      axis.z *= h;
    }
    // There is one gap fewer than there are spheres: height 4 and 4 spheres give steps of 4/3,
    // with centres at 0, 1.33, 2.67 and 4 along the axis.
    const float k = 1.0f / static_cast<float>(count - 1);
    VectorSet4(&step, axis.x * k, axis.y * k, axis.z * k, 0.0f);
  }
  auto* sphere = static_cast<ZShapeSphere*>(Alloc(sizeof(ZShapeSphere), __LINE__));
  if (!sphere) return nullptr;
  VectorSet4(&sphere->centre, 0.0f, 0.0f, 0.0f, 1.0f);
  sphere->radius = r;
  ZCollisionGeometry* combined = nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    // The spheres share one shape record, and the first geometry alone is flagged to free it. The
    // mass is split evenly: 8 over 4 spheres is 2 each.
    ZCollisionGeometry* s = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, sphere, g->mass / count, g->material,
                                                      i == 0 ? std::uint32_t{ZCOLGEOMFLAG_DELETEDATAWITHGEOM} : 0u);
    if (!s) break;
    ZCollisionGeometry* next = zcCollisionGeometryAttach(combined, s, &centre, nullptr);
    if (!next) {
      zcCollisionGeometryDelete(s);
      break;
    }
    // The first attach makes the Combined record, so its result has to be carried into the next
    // round.
    combined = next;
    centre.x += step.x;
    centre.y += step.y;
    centre.z += step.z;
  }
  if (!combined) {
    zkHeapFree(sphere);
    return nullptr;
  }
  // The caller receives only the Combined, so the spheres must be deleted along with it.
  combined->flags |= ZCOLGEOMFLAG_DELETEATTACHEDGEOMS;
  if (deleteOld) zcCollisionGeometryDelete(g);
  return combined;
}

// A plane is unbounded, so its box covers the whole float range. An exactly level plane can be cut
// off at its height: normal (0,1,0) with distance 5 gives a top of y = 5.
void zcPlaneBounds(const void* shape, ZVector* box, const ZVector*, const ZVector*, const ZVector*) {
  constexpr float kMax = 3.4028235e38f;
  const auto* plane = static_cast<const ZShapePlane*>(shape);
  VectorSet4(&box[0], -kMax, -kMax, -kMax, 1.0f);
  VectorSet4(&box[1], kMax, kMax, kMax, 1.0f);
  if (plane->normal[0] == 0.0f && plane->normal[2] == 0.0f) box[1].y = plane->distance;
}

namespace {

// Whether a grid point lies inside the mesh: below a downward-facing first hit
// of a vertical probe, or behind every face of a convex mesh. `outward` is the
// hair (in x and z, away from the box's centre) by which the probe passes
// beside the point: grid points fall exactly on the outline of a mesh that is
// aligned with the grid, where the probe's tie rule gives an edge to one side
// only; probing a hair outwards makes such points count alike on every side,
// so that a symmetric mesh keeps its centre and its inertia.
bool SampleInside(const ZVector* p, const ZCollisionMesh* mesh, std::int32_t convex, const ZVector& centre,
                  const ZVector& outward) {
  if (convex) return zPointInsideConvexMesh(p, mesh) != 0;
  ZVector probe = *p;
  // The direction is away from the centre in x and z separately, and a point level with the centre
  // is moved to the positive side.
  probe.x += p->x < centre.x ? -outward.x : outward.x;
  probe.z += p->z < centre.z ? -outward.z : outward.z;
  ZContact hits[3];
  const std::int32_t n = zVerticalProbeMesh(&probe, mesh, ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, hits, 3);
  if (n <= 0) return false;
  // The probe turns every contact normal towards the point, so the face's own
  // normal is read from the triangle: the highest face below an inside point
  // faces down.
  ZVector triangle[4];
  if (!zcCollisionMeshGetTriangle(mesh, static_cast<std::uint32_t>(hits[0].triangleB), triangle, nullptr, nullptr, 0))
    return false;
  // Element 3 is the triangle's normal. If the first face below points down, the probe leaves the
  // solid there, so the point is inside.
  return triangle[3].y < 0.0f;
}

// Walks an even grid over the mesh's box, calls f for the points found inside and returns how many
// there were. Both samplers use it, so they see the same points when given the same divisions and
// convex flag.
template <typename F>
int ForEachSample(const ZCollisionMesh* mesh, std::int32_t divisions, std::int32_t convex, F f) {
  const ZVector* lo = zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMIN);
  const ZVector* hi = zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMAX);
  // At least one division is needed for the reciprocal below; with one, the samples are the 8
  // corners of the box.
  if (divisions < 1) divisions = 1;
  const float k = 1.0f / static_cast<float>(divisions);
  const ZVector centre = {(lo->x + hi->x) * 0.5f, 0.0f, (lo->z + hi->z) * 0.5f, 1.0f};
  // One ten-thousandth of the box's size: a box 20 wide has its probes moved by 0.002.
  const ZVector outward = {(hi->x - lo->x) * 1e-4f, 0.0f, (hi->z - lo->z) * 1e-4f, 0.0f};
  int inside = 0;
  // The bounds are inclusive so that both faces of the box are sampled, which makes (divisions +
  // 1) cubed points.
  for (int i = 0; i <= divisions; ++i)
    for (int j = 0; j <= divisions; ++j)
      for (int l = 0; l <= divisions; ++l) {
        const ZVector p = {lo->x + (hi->x - lo->x) * (i * k), lo->y + (hi->y - lo->y) * (j * k),
                           lo->z + (hi->z - lo->z) * (l * k), 1.0f};
        if (SampleInside(&p, mesh, convex, centre, outward)) {
          ++inside;
          f(p);
        }
      }
  return inside;
}

}  // namespace

void zCollisionMeshSampleCentreOfMass(const ZCollisionMesh* mesh, ZVector* centre, std::int32_t divisions,
                                      std::int32_t convex) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const int n = ForEachSample(mesh, divisions, convex, [&](const ZVector& p) {
    x += p.x;
    y += p.y;
    z += p.z;
  });
  // No sample inside means no mean to take, so the origin is returned instead of dividing by zero.
  if (n == 0) {
    VectorSet4(centre, 0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }
  VectorSet4(centre, x / n, y / n, z / n, 1.0f);
}

// Treats the inside samples as equal point masses that add up to mass, and sums their moments
// about centre. That centre should come from the same grid, or the tensor is not taken about the
// samples' own mean.
void zCollisionMeshSampleInertia(ZMatrix* tensor, const ZCollisionMesh* mesh, const ZVector* centre, float mass,
                                 std::int32_t divisions, std::int32_t convex) {
  float t[3][3] = {};
  const int n = ForEachSample(mesh, divisions, convex, [&](const ZVector& p) {
    const float dx = p.x - centre->x, dy = p.y - centre->y, dz = p.z - centre->z;
    t[0][0] += dy * dy + dz * dz;
    t[1][1] += dx * dx + dz * dz;
    t[2][2] += dx * dx + dy * dy;
    // Products of inertia enter with a minus sign. Only the upper triangle is summed; the lower
    // one is mirrored from it at the end.
    t[0][1] -= dx * dy;
    t[0][2] -= dx * dz;
    t[1][2] -= dy * dz;
  });
  ClearTensor(tensor);
  if (n == 0) return;
  // The share of one sample: mass 12 over 600 inside points is 0.02 each.
  const float k = mass / static_cast<float>(n);
  for (int i = 0; i < 3; ++i) tensor->m[i][i] = t[i][i] * k;
  tensor->m[0][1] = tensor->m[1][0] = t[0][1] * k;
  tensor->m[0][2] = tensor->m[2][0] = t[0][2] * k;
  tensor->m[1][2] = tensor->m[2][1] = t[1][2] * k;
}

// Links a model to a mesh geometry and sizes the inertia and bounds from it. Other kinds are
// ignored. worldInverseInertia belongs to the body and is not refreshed here.
void zcCollisionGeometryAttachModel(ZCollisionGeometry* g, ZActorInstance* instance) {
  if (!g || g->kind != ZBODYTYPE_MESH) return;
  auto* mesh = static_cast<ZCollisionMesh*>(zcGeometryData(g));
  if (!mesh) return;
  zcCollisionMeshAttachModel(mesh, instance);
  // A null instance is still passed on to the mesh above, but the inertia, radius and volume then
  // keep their earlier values.
  if (!instance) return;
  // The sub-meshes must stand where the model puts them before the size is read, as in PlaceShape.
  zcCollisionMeshPlaceFromModel(mesh);
  ZVector size;
  zcCollisionMeshHierarchySize(mesh, &size);
  ZMatrix tensor;
  zComputeInertia(&tensor, ZBODYTYPE_SPHERE, g->mass, Len(&size) * 0.5f, 0.0f, 0.0f, 0);
  zcCollisionGeometrySetInertiaTensor(g, &tensor);
  // The radius goes first because a mesh's volume is derived from it.
  zCollisionGeometryUpdateRadius(g);
  zCollisionGeometryUpdateVolume(g);
}
