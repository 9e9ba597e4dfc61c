// Collision meshes at run time: links between sub-meshes, instances that
// share one loaded mesh, placement, models, and the vertex-set queries.
#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

namespace {

// The actor module's own records: a node's matrix is relative to its model
// instance, siblings form a ring.
const ZCollisionModelAccess kActorAccess = {
    [](const ZActorInstance* instance) -> const ZMatrix* { return &instance->world; },
    [](const ZActorInstance* instance) { return instance->nodes; },
    [](const ZNodeInstance* node) -> const ZMatrix* { return &node->matrix; },
    [](const ZNodeInstance* node) { return node->next; },
    [](const ZNodeInstance* node) { return node->firstChild; },
};
// The table is held by value, so zcSetCollisionModelAccess changes it for later calls while
// pointers from zCollisionModelAccess stay valid and see the new members.
ZCollisionModelAccess gModelAccess = kActorAccess;

// The mutable overload returns a reference into the record, so |= and &= on it change the mesh
// itself; the const one returns a copy.
std::uint32_t& Flags(ZCollisionMesh* mesh) { return *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS); }
std::uint32_t Flags(const ZCollisionMesh* mesh) { return *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS); }
std::int32_t Layout(const ZCollisionMesh* mesh) { return mesh->layout; }

// A descriptor-relative link of a sub-mesh; `self` says what 0 means.
ZCollisionMesh* Link(const ZCollisionMesh* mesh, std::uint32_t field, bool zeroIsSelf) {
  // The offset is signed and counts bytes from this descriptor, so a link can point backwards: a
  // mesh at 0x1000 with -0x200 links to 0xE00. It holds only from the descriptor it was written
  // for, not from a copy elsewhere in memory.
  const std::int32_t rel = *zCollisionMeshField<std::int32_t>(mesh, field);
  if (rel == 0) return zeroIsSelf ? const_cast<ZCollisionMesh*>(mesh) : nullptr;
  return reinterpret_cast<ZCollisionMesh*>(const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(mesh)) +
                                           rel);
}

// True when either flag is set. StorePosition and StoreOrientation keep these flags for grid and
// tree meshes, so a mesh put back at the origin without rotation counts as unplaced again.
bool Placed(const ZCollisionMesh* mesh) { return Flags(mesh) & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED); }

// A placement that cannot be inverted (an orientation that is no rotation
// can flatten the mesh) gives no way into the mesh's space: the mesh then
// meets nothing until it is placed again, and says so once.
void RefreshInverse(ZCollisionMesh* mesh) {
  ZMatrix* inverse = zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX);
  // An unplaced mesh skips the inversion and gets the identity below, so it can never be singular.
  const bool singular = Placed(mesh) && !zMatrixInverse(inverse, zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX));
  if (!Placed(mesh)) Identity(inverse);
  // This reads the flag before it is rewritten below. Setting it first would silence the warning
  // for good; as it stands, a mesh warns again only after an invertible or empty placement has
  // cleared the flag.
  if (singular && !(Flags(mesh) & ZCOLLISIONMESH_SINGULAR))
    zkPrintError("zcCollisionMeshSetPlacement: *** WARNING *** a placement that cannot be inverted; the mesh meets "
                 "nothing there\n");
  Flags(mesh) = singular ? Flags(mesh) | ZCOLLISIONMESH_SINGULAR : Flags(mesh) & ~ZCOLLISIONMESH_SINGULAR;
}

// Stores the position and, for grid and tree meshes, the translation row and the flag. The inverse
// is left stale, so the caller must run RefreshInverse afterwards.
void StorePosition(ZCollisionMesh* mesh, const ZVector* position) {
  *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION) = *position;
  // Other layouts keep just the stored field; their matrix and flags are left as they were.
  if (Layout(mesh) != ZCOLLISIONMESH_GRID && Layout(mesh) != ZCOLLISIONMESH_TREE) return;
  ZMatrix* world = zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX);
  world->m[3][0] = position->x;
  world->m[3][1] = position->y;
  world->m[3][2] = position->z;
  // The comparison with zero is exact, so even a tiny offset counts as a placement.
  if (position->x != 0.0f || position->y != 0.0f || position->z != 0.0f)
    Flags(mesh) |= ZCOLLISIONMESH_POSITIONED;
  else
    Flags(mesh) &= ~ZCOLLISIONMESH_POSITIONED;
}

// The counterpart of StorePosition for the rotation; it too leaves the inverse to the caller.
// zcCollisionMeshSetPlacement writes the translation row first and relies on it surviving the
// matrix call here.
void StoreOrientation(ZCollisionMesh* mesh, const ZQuaternion* q) {
  *zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION) = *q;
  if (Layout(mesh) != ZCOLLISIONMESH_GRID && Layout(mesh) != ZCOLLISIONMESH_TREE) return;
  zMatrixSetRotationFromQuaternion(zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), q);
  // Only exactly (0, 0, 0, 1) counts as unrotated. (0, 0, 0, -1) describes the same rotation but
  // still sets the flag.
  if (q->x != 0.0f || q->y != 0.0f || q->z != 0.0f || q->w != 1.0f)
    Flags(mesh) |= ZCOLLISIONMESH_ORIENTED;
  else
    Flags(mesh) &= ~ZCOLLISIONMESH_ORIENTED;
}

// The node matrix of a sub-mesh followed by its root's model matrix.
bool SubMeshWorldMatrix(const ZCollisionMesh* subMesh, ZMatrix* out) {
  const ZCollisionMesh* root = subMesh;
  // Climbs to the topmost mesh, which is where the model hangs. The bound ends the climb even if
  // damaged parent links form a loop.
  for (int guard = 0; guard < 4096; ++guard) {
    const ZCollisionMesh* parent = zCollisionMeshParent(root);
    if (!parent) break;
    root = parent;
  }
  // The link is read as a node, so the argument has to be a sub-mesh; a hierarchy's top mesh keeps
  // a model in the same field.
  const auto* node = static_cast<const ZNodeInstance*>(zCollisionMeshModelLink(subMesh));
  // Only the hierarchy's root holds a model; a sub-mesh's link is a node.
  const auto* model = root->layout == ZCOLLISIONMESH_HIERARCHY
                          ? static_cast<const ZActorInstance*>(zCollisionMeshModelLink(root))
                          : nullptr;
  const ZCollisionModelAccess* access = zCollisionModelAccess();
  // Members of the access table may be null, so each is tested before the call. A missing accessor
  // has the same effect as a missing node or model.
  const ZMatrix* nodeMatrix = node && access->nodeMatrix ? access->nodeMatrix(node) : nullptr;
  const ZMatrix* modelMatrix = model && access->instanceMatrix ? access->instanceMatrix(model) : nullptr;
  // Without its model or node a sub-mesh has no placement of its own.
  if (!nodeMatrix && !modelMatrix) return false;
  // With both present the node's model-relative matrix is carried into the world; with one, that
  // one is used alone.
  if (nodeMatrix && modelMatrix)
    zMatrixMultiply(out, modelMatrix, nodeMatrix);
  else
    *out = nodeMatrix ? *nodeMatrix : *modelMatrix;
  return true;
}

// Carries the inverse time step through the walk's untyped user pointer, so the division is done
// once and not per sub-mesh.
struct UpdateState {
  float reciprocal;
};

// Writes the current matrix and derives velocities from its difference to the previous one. The
// previous matrix is not advanced here: zCollisionMeshCopyNodeMatrix must store it before the
// model moves, or the velocities span more than one step.
int UpdateSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  const float reciprocal = static_cast<UpdateState*>(user)->reciprocal;
  ZMatrix* world = zCollisionMeshField<ZMatrix>(subMesh, ZCMESH_MATRIX);
  const ZMatrix* previous = zCollisionMeshField<ZMatrix>(subMesh, ZCMESH_PREVMATRIX);
  *world = *matrix;
  ZVector* linear = zCollisionMeshField<ZVector>(subMesh, ZCMESH_LINEARVELOCITY);
  // Distance over time: moving from x = 2 to x = 2.5 in a step of 0.02 gives 0.5 * 50 = 25 units
  // per second.
  linear->x = (matrix->m[3][0] - previous->m[3][0]) * reciprocal;
  linear->y = (matrix->m[3][1] - previous->m[3][1]) * reciprocal;
  linear->z = (matrix->m[3][2] - previous->m[3][2]) * reciprocal;
  linear->w = 1.0f;
  const ZVector z = V(0.0f, 0.0f, 1.0f);
  const ZVector oldAxis = RotateVector(*previous, z);
  const ZVector newAxis = RotateVector(*matrix, z);
  // When the axis has not moved the cross product is about zero and Normalise returns a zero
  // vector, so the angular velocity comes out as zero, not NaN.
  const ZVector axis = Normalise(Cross(newAxis, oldAxis));
  float c = Dot(newAxis, oldAxis);
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN; the
  // clamp keeps it in range.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  // Radians per second: an axis that swings by 90 degrees in 0.02 gives 1.5708 * 50, about 78.5.
  const float angle = std::acos(c) * reciprocal;
  float* angular = zCollisionMeshField<float>(subMesh, ZCMESH_ANGULARVELOCITY);
  angular[0] = axis.x * angle;
  angular[1] = axis.y * angle;
  angular[2] = axis.z * angle;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Links

const ZCollisionModelAccess* zCollisionModelAccess() { return &gModelAccess; }

// Null brings back the actor module's own accessors. The table is copied, so the caller's may go
// out of scope, but the functions it points to must remain callable.
void zcSetCollisionModelAccess(const ZCollisionModelAccess* access) {
  gModelAccess = access ? *access : kActorAccess;
}

ZCollisionMesh* zCollisionMeshFirstSubMesh(const ZCollisionMesh* mesh) {
  // Null here is an ordinary answer: zcCollisionMeshForEachSubMesh then does nothing.
  if (mesh->layout != ZCOLLISIONMESH_HIERARCHY || mesh->cellArray == 0) return nullptr;
  // The offset must be resolved from the mesh that owns the arrays, since an instance's descriptor
  // lies elsewhere. Instances of one mesh therefore reach the same sub-mesh records, and matrices
  // or node links written there are seen by all of them.
  const ZCollisionMesh* owner = zCollisionMeshArrays(mesh);
  return Link(owner, 108, false);
}

// Siblings form a ring, so a loop over them ends on coming back to its start and not on null.
// Child and parent links do end in null.
ZCollisionMesh* zCollisionMeshNextSubMesh(const ZCollisionMesh* subMesh) { return Link(subMesh, ZCMESH_NEXT, true); }
ZCollisionMesh* zCollisionMeshChildSubMesh(const ZCollisionMesh* subMesh) { return Link(subMesh, ZCMESH_CHILD, false); }
ZCollisionMesh* zCollisionMeshParent(const ZCollisionMesh* subMesh) { return Link(subMesh, ZCMESH_PARENT, false); }

void* zCollisionMeshModelLink(const ZCollisionMesh* mesh) {
  void* link;
  // Copying bytes lets the pointer sit in the record at any alignment.
  std::memcpy(&link, zCollisionMeshField<std::uint8_t>(mesh, ZCMESH_MODELPTR), sizeof link);
  return link;
}

// Pointer and heap reference are written together; store links through this function so the two
// cannot disagree.
void zCollisionMeshSetModelLink(ZCollisionMesh* mesh, void* link) {
  std::memcpy(zCollisionMeshField<std::uint8_t>(mesh, ZCMESH_MODELPTR), &link, sizeof link);
  // The 32-bit field keeps the link's heap reference, as the image's record has room for.
  *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_MODELREF) = link ? zkHeapRef(link) : 0u;
}

// ---------------------------------------------------------------------------
// Instances

ZCollisionMesh* zcCollisionMeshInstanceCreate(void* memory, ZCollisionMesh* source, const ZVector* position,
                                              const ZQuaternion* orientation) {
  ZCollisionMeshInstance* instance;
  // An instance of an instance shares the same arrays: it links to the mesh that owns them.
  ZCollisionMesh* owner = const_cast<ZCollisionMesh*>(zCollisionMeshArrays(source));
  // Caller memory must hold a whole ZCollisionMeshInstance, not just a ZCollisionMesh. The flag
  // set here tells zcCollisionMeshInstanceDelete not to free it.
  if (memory) {
    instance = static_cast<ZCollisionMeshInstance*>(memory);
    std::memcpy(&instance->mesh, source, sizeof(ZCollisionMesh));
    Flags(&instance->mesh) |= ZCOLLISIONMESH_CALLERMEMORY;
  } else {
    instance = static_cast<ZCollisionMeshInstance*>(
        zkHeapAlloc(sizeof(ZCollisionMeshInstance), "collMesh", __LINE__, 0x2001));
    // Failing here leaves the owner's use count untouched, so there is nothing to undo.
    if (!instance) return nullptr;
    std::memcpy(&instance->mesh, source, sizeof(ZCollisionMesh));
    // The source may itself be an instance in caller memory, and its flag came along with the
    // copy. Left set, it would keep this heap block from ever being freed.
    Flags(&instance->mesh) &= ~ZCOLLISIONMESH_CALLERMEMORY;
  }
  // Likewise copied from the source; left set, it would make the delete return early and never
  // give the use count back.
  Flags(&instance->mesh) &= ~ZCOLLISIONMESH_DELETED;
  instance->source = owner;
  *zCollisionMeshField<std::uint32_t>(&instance->mesh, ZCMESH_INSTANCEMARK) = ZCMESH_INSTANCE_TAG;
  *zCollisionMeshField<std::int32_t>(owner, ZCMESH_USECOUNT) += 1;
  // A null position or orientation keeps the one copied from the source. The setters also refresh
  // the inverse.
  if (position) zcCollisionMeshSetPosition(&instance->mesh, position);
  if (orientation) zcCollisionMeshSetOrientation(&instance->mesh, orientation);
  return &instance->mesh;
}

void zcCollisionMeshInstanceDelete(ZCollisionMesh* instance) {
  if (!instance) return;
  // The tag is checked before the cast below, since a plain mesh has no source pointer behind its
  // descriptor.
  if (*zCollisionMeshField<std::uint32_t>(instance, ZCMESH_INSTANCEMARK) != ZCMESH_INSTANCE_TAG) {
    zkPrintError("zcCollisionMeshInstanceDelete: not an instance\n");
    return;
  }
  // The cast back works because the mesh is the first member of the record. The owner must still
  // exist at this point, as its use count is written through the source pointer.
  auto* record = reinterpret_cast<ZCollisionMeshInstance*>(instance);
  if (Flags(instance) & ZCOLLISIONMESH_DELETED) return;  // deleted once already: its count is gone
  *zCollisionMeshField<std::int32_t>(record->source, ZCMESH_USECOUNT) -= 1;
  if (Flags(instance) & ZCOLLISIONMESH_CALLERMEMORY) {
    // The tag stays in place, so a second delete still recognises the instance and stops at the
    // flag without lowering the count twice.
    Flags(instance) |= ZCOLLISIONMESH_DELETED;
  } else {
    *zCollisionMeshField<std::uint32_t>(instance, ZCMESH_INSTANCEMARK) = 0;
    zkHeapFree(record);
  }
}

// ---------------------------------------------------------------------------
// Placement

void zcCollisionMeshSetPosition(ZCollisionMesh* mesh, const ZVector* position) {
  StorePosition(mesh, position);
  // The matrix has changed, so the inverse must follow at once; queries would otherwise enter mesh
  // space through the old placement.
  if (Layout(mesh) == ZCOLLISIONMESH_GRID || Layout(mesh) == ZCOLLISIONMESH_TREE) RefreshInverse(mesh);
}

void zcCollisionMeshSetOrientation(ZCollisionMesh* mesh, const ZQuaternion* orientation) {
  StoreOrientation(mesh, orientation);
  if (Layout(mesh) == ZCOLLISIONMESH_GRID || Layout(mesh) == ZCOLLISIONMESH_TREE) RefreshInverse(mesh);
}

void zcCollisionMeshSetPlacement(ZCollisionMesh* mesh, const ZVector* position, const ZQuaternion* orientation) {
  // Both parts are stored before the one inversion, so no inverse is made, and no warning printed,
  // for a new position paired with the old orientation.
  StorePosition(mesh, position);
  StoreOrientation(mesh, orientation);
  if (Layout(mesh) == ZCOLLISIONMESH_GRID || Layout(mesh) == ZCOLLISIONMESH_TREE) RefreshInverse(mesh);
}

void zcCollisionMeshGetPosition(const ZCollisionMesh* mesh, ZVector* out) {
  ZMatrix world;
  // A sub-mesh takes its place from its node and model, not from its own position field. If it has
  // neither, it reports the origin even when that field is set.
  if (zCollisionMeshParent(mesh)) {
    if (SubMeshWorldMatrix(mesh, &world)) {
      *out = V(world.m[3][0], world.m[3][1], world.m[3][2]);
      return;
    }
  } else if (Flags(mesh) & ZCOLLISIONMESH_POSITIONED) {
    *out = *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION);
    return;
  }
  zVectorSetOrigin(out);
}

void zcCollisionMeshGetOrientation(const ZCollisionMesh* mesh, ZQuaternion* out) {
  ZMatrix world;
  if (zCollisionMeshParent(mesh)) {
    if (SubMeshWorldMatrix(mesh, &world)) {
      // The rotation comes from the combined node and model matrix; without one the function falls
      // through to the identity quaternion.
      zMatrixToQuaternion(out, &world);
      return;
    }
  } else if (Flags(mesh) & ZCOLLISIONMESH_ORIENTED) {
    *out = *zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION);
    return;
  }
  *out = ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
}

// ---------------------------------------------------------------------------
// Models

ZCollisionMesh* zcCollisionMeshAttachModel(ZCollisionMesh* mesh, ZActorInstance* model) {
  zCollisionMeshSetModelLink(mesh, model);
  // With a model attached the mesh's own placement is reset, because the model's matrix supplies
  // it from then on. Detaching with null leaves the placement fields alone. The sub-mesh matrices
  // are not filled here; zcCollisionMeshPlaceFromModel does that.
  if (model) {
    *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION) = V(0.0f, 0.0f, 0.0f);
    *zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION) = ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
    Flags(mesh) &= ~(ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED);
  }
  return mesh;
}

// Besides storing the previous matrix, this ties the sub-mesh to its node, which
// SubMeshWorldMatrix later reads back. A walk without nodes clears the tie.
int zCollisionMeshCopyNodeMatrix(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void*) {
  *zCollisionMeshField<ZMatrix>(subMesh, ZCMESH_PREVMATRIX) = *matrix;
  zCollisionMeshSetModelLink(subMesh, node);
  return 0;
}

void zcCollisionMeshForEachSubMesh(ZCollisionMesh* mesh, ZActorInstance* model, ZCollisionSubMeshCallback callback,
                                   void* user) {
  ZCollisionMesh* first = zCollisionMeshFirstSubMesh(mesh);
  if (!first) return;
  const ZCollisionModelAccess* access = zCollisionModelAccess();
  // Without a model the walk still runs, with a null node, so callbacks must accept one.
  ZNodeInstance* node = model && access->firstNode ? access->firstNode(model) : nullptr;
  zCollisionMeshWalkHierarchy(mesh, first, model, node, callback, user);
}

void zcCollisionMeshPlaceFromModel(ZCollisionMesh* mesh) {
  if (!mesh || mesh->layout != ZCOLLISIONMESH_HIERARCHY) return;
  auto* model = static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh));
  if (!model) return;
  // The update comes before the walks, which would otherwise capture node matrices from before it.
  zaUpdateActorInstance(model, 1);
  zcCollisionMeshForEachSubMesh(mesh, model, zCollisionMeshCopyNodeMatrix, nullptr);
  // The current matrices start where the model's nodes are, so that the
  // first step's velocities are zero.
  zcCollisionMeshForEachSubMesh(
      mesh, model,
      [](const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void*) {
        *zCollisionMeshField<ZMatrix>(subMesh, ZCMESH_MATRIX) = *matrix;
        return 0;
      },
      nullptr);
}

void zcCollisionMeshHierarchySize(const ZCollisionMesh* mesh, ZVector* size) {
  const auto* model = mesh->layout == ZCOLLISIONMESH_HIERARCHY
                          ? static_cast<const ZActorInstance*>(zCollisionMeshModelLink(mesh))
                          : nullptr;
  // The model's bounds win over the mesh's box. Neither path applies a placement: bounds from -1
  // to 3 on an axis give a size of 4 wherever the mesh stands.
  if (model) {
    *size = {model->boundsMax[0] - model->boundsMin[0], model->boundsMax[1] - model->boundsMin[1],
             model->boundsMax[2] - model->boundsMin[2], 0.0f};
    return;
  }
  const ZVector* lo = zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMIN);
  const ZVector* hi = zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMAX);
  *size = {hi->x - lo->x, hi->y - lo->y, hi->z - lo->z, 0.0f};
}

// Call this before the model moves, then zcCollisionMeshUpdateFromModel after it: the first saves
// the start of the step, the second measures against it.
void zcCollisionMeshCopyNodeMatrices(ZCollisionMesh* mesh) {
  zcCollisionMeshForEachSubMesh(mesh, static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh)),
                                zCollisionMeshCopyNodeMatrix, nullptr);
}

void zcCollisionMeshUpdateFromModel(ZCollisionMesh* mesh, float timeStep, ZCollisionMesh* subMesh) {
  // The time step must not be zero: the reciprocal would be infinite, and a mesh at rest would get
  // 0 times infinity, which is NaN.
  UpdateState state{1.0f / timeStep};
  // Given a sub-mesh, only that one is updated; its children are not visited and the mesh argument
  // is not used.
  if (subMesh) {
    ZMatrix world;
    // Without a node or model matrix the sub-mesh is treated as standing at the origin, and its
    // velocities are measured towards that.
    if (!SubMeshWorldMatrix(subMesh, &world)) Identity(&world);
    UpdateSubMesh(&world, subMesh, static_cast<ZNodeInstance*>(zCollisionMeshModelLink(subMesh)), &state);
    return;
  }
  zcCollisionMeshForEachSubMesh(mesh, static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh)), UpdateSubMesh,
                                &state);
}

// ---------------------------------------------------------------------------
// The vertex set

void zCollisionMeshProjectVertices(float* minimum, float* maximum, const ZCollisionMesh* mesh, const ZVector* axis) {
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  const std::int32_t count = *zCollisionMeshField<std::int32_t>(mesh, ZCMESH_VERTEXCOUNT);
  // Starting at the float limits lets the first vertex set both ends. A mesh without vertices
  // returns them unchanged, with minimum above maximum, so callers can recognise an empty range.
  float lo = 3.4028235e38f, hi = -3.4028235e38f;
  for (std::int32_t i = 0; vertices && i < count; ++i) {
    // Vertices are taken in mesh space and the placement is ignored, so the axis must be given in
    // that space. The results scale with the axis's length.
    const float d = vertices[i].x * axis->x + vertices[i].y * axis->y + vertices[i].z * axis->z;
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  *minimum = lo;
  *maximum = hi;
}

int zCollisionMeshSupportVertex(float* minimum, float* maximum, const ZCollisionMesh* mesh, const ZVector* direction) {
  ZVector d = *direction;
  if (Flags(mesh) & ZCOLLISIONMESH_ORIENTED) {
    const ZQuaternion* q = zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION);
    // For a unit quaternion the conjugate is the inverse. Turning the one direction into mesh
    // space replaces turning every vertex into the world.
    const ZQuaternion conjugate{-q->x, -q->y, -q->z, q->w};
    zQuaternionRotateVector(&conjugate, &d);
  }
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  const std::int32_t count = *zCollisionMeshField<std::int32_t>(mesh, ZCMESH_VERTEXCOUNT);
  float lo = 3.4028235e38f, hi = -3.4028235e38f;
  int best = 0;
  for (std::int32_t i = 0; vertices && i < count; ++i) {
    const float p = vertices[i].x * d.x + vertices[i].y * d.y + vertices[i].z * d.z;
    if (p < lo) lo = p;
    // The strict comparison keeps the lowest index when several vertices lie equally far along the
    // direction.
    if (p > hi) {
      hi = p;
      best = i;
    }
  }
  if (Flags(mesh) & ZCOLLISIONMESH_POSITIONED) {
    // The position is a world offset, so it is projected on the original direction, not the turned
    // one. Vertices spanning -1 to 1 along x with the mesh at x = 5 give 4 to 6; the chosen vertex
    // is unaffected.
    const float shift = Dot(*zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION), *direction);
    lo += shift;
    hi += shift;
  }
  *minimum = lo;
  *maximum = hi;
  // A mesh without vertices has none to give.
  return vertices && count > 0 ? best : -1;
}

// ---------------------------------------------------------------------------
// Bounds

void zMeshSweptBounds(const void* shape, ZVector* box, const ZVector* motion, const ZVector*, const ZVector*) {
  const auto* mesh = static_cast<const ZCollisionMesh*>(shape);
  ZVector* minimum = &box[0];
  ZVector* maximum = &box[1];
  const float* lo = mesh->origin;
  const float* hi = zCollisionMeshField<float>(mesh, ZCMESH_BOXMAX);
  const float r0 = std::sqrt(lo[0] * lo[0] + lo[1] * lo[1] + lo[2] * lo[2]);
  const float r1 = std::sqrt(hi[0] * hi[0] + hi[1] * hi[1] + hi[2] * hi[2]);
  const float r = r0 > r1 ? r0 : r1;
  const ZVector* p = zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION);
  *minimum = V(p->x - r, p->y - r, p->z - r);
  *maximum = V(p->x + r, p->y + r, p->z + r);
  // A null motion means a box at rest. The two unnamed parameters have no influence on the result.
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    // Each axis grows only on the side the mesh moves to: a motion of -2 along x lowers the
    // minimum by 2 and leaves the maximum.
    const float m = Get(*motion, axis);
    if (m < 0.0f)
      Set(*minimum, axis, Get(*minimum, axis) + m);
    else
      Set(*maximum, axis, Get(*maximum, axis) + m);
  }
}

void zMeshBounds(const void* shape, ZVector* box) {
  const auto* mesh = static_cast<const ZCollisionMesh*>(shape);
  ZVector* minimum = &box[0];
  ZVector* maximum = &box[1];
  const ZVector lo = *zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMIN);
  const ZVector hi = *zCollisionMeshField<ZVector>(mesh, ZCMESH_BOXMAX);
  const std::uint32_t flags = Flags(mesh);
  const ZVector p = *zCollisionMeshField<ZVector>(mesh, ZCMESH_POSITION);
  // Turning can make any corner the extreme one, so all eight are transformed. A cube from -1 to 1
  // turned 45 degrees about y reaches about 1.414 along x and z. Without rotation, shifting the
  // two stored corners is enough.
  if (flags & ZCOLLISIONMESH_ORIENTED) {
    ZMatrix m;
    zMatrixFromQuaternion(&m, zCollisionMeshField<ZQuaternion>(mesh, ZCMESH_ORIENTATION));
    // The translation is filled in after the rotation matrix is built, so that building it cannot
    // overwrite these values.
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    for (int i = 0; i < 8; ++i) {
      // The low three bits of i choose the high or low side of x, y and z: i = 5, binary 101,
      // gives hi.x, lo.y, hi.z.
      const ZVector corner = V(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      const ZVector w = TransformPoint(m, corner);
      // The first corner seeds both ends; the output box may hold anything on entry and must not
      // take part in the comparisons.
      if (i == 0) {
        *minimum = w;
        *maximum = w;
        continue;
      }
      for (int axis = 0; axis < 3; ++axis) {
        if (Get(w, axis) < Get(*minimum, axis)) Set(*minimum, axis, Get(w, axis));
        if (Get(w, axis) > Get(*maximum, axis)) Set(*maximum, axis, Get(w, axis));
      }
    }
  } else if (flags & ZCOLLISIONMESH_POSITIONED) {
    *minimum = V(lo.x + p.x, lo.y + p.y, lo.z + p.z, lo.w);
    *maximum = V(hi.x + p.x, hi.y + p.y, hi.z + p.z, hi.w);
  } else {
    *minimum = lo;
    *maximum = hi;
  }
}
