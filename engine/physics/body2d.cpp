// 2D bodies (placement by reference point, velocities, locking at a pivot,
// impulses and forces), the flat collision space with its nodes, and joints.
#include <cstring>

#include "engine/physics/sim2d_internal.h"

using namespace zphys2d;

namespace {

// The point of the shape data's frame that a reference names.
ZPoint2D ReferencePoint(const ZCollisionGeometry2D* g, std::int32_t reference) {
  if (!g) return P(0.0f, 0.0f);
  switch (reference) {
    case ZBODY2D_ORIGIN: return P(0.0f, 0.0f);
    case ZBODY2D_CENTREOFGEOMETRY: return g->centreOfGeometry;
    case ZBODY2D_CENTREOFMASS: return g->centreOfMass;
    // ZBODY2D_CENTREOFROTATION and any unknown value end here.
    default: return g->centreOfRotation;
  }
}

void PlaceWorldData(ZBody2D* b) {
  if (b->geometry && b->worldData)
    zBody2DSetWorldCollisionGeometry(b, b->geometry, b->worldData, &b->position, b->angle, nullptr);
}

}  // namespace

// Builds a body in the caller's record, or on the heap when record is null. The flag set for a
// caller's record is what later stops zcBody2DDelete from freeing it. Geometry and angle are
// stored before the position, because zcBody2DSetPosition reads both.
ZBody2D* zcBody2DCreate(ZBody2D* record, ZCollisionGeometry2D* geometry, ZRenderGeometry2D* renderGeometry,
                        const ZPoint2D* position, float angle, std::uint32_t flags, std::int32_t material,
                        void* userData) {
  ZBody2D* b = record;
  if (b) {
    std::memset(b, 0, sizeof(*b));
    flags |= ZBODYFLAG_USERALLOCATED;
  } else {
    b = static_cast<ZBody2D*>(Alloc(sizeof(ZBody2D), "body2D", __LINE__));
    if (!b) return nullptr;
  }
  b->state = 0;
  b->geometry = geometry;
  b->renderGeometry = renderGeometry;
  b->material = material;
  b->userData = userData;
  b->flags = flags;
  b->node = zcCollisionNode2DCreate(nullptr, b);
  b->angle = b->newAngle = angle;
  if (geometry) {
    b->worldData = zBody2DCreateWorldCollisionGeometry(geometry);
    zBody2DInitWorldCollisionGeometry(geometry, b->worldData);
  }
  // The given position is where the shape frame's origin goes, while b->position holds the centre
  // of rotation. With that centre at (1, 0), angle 0 and position (5, 5), b->position becomes (6,
  // 5).
  const ZPoint2D origin = position ? *position : P(0.0f, 0.0f);
  zcBody2DSetPosition(b, &origin, ZBODY2D_ORIGIN);
  // zcBody2DSetPosition refreshes the world data of non-moving bodies only, so a moving body needs
  // this call to start with valid data.
  PlaceWorldData(b);
  // A body without geometry or mass cannot be a moving one, so the flag is taken away. The
  // opposite mismatch, mass on a static body, is only reported and the body is still returned.
  if (!geometry || geometry->mass == 0.0f) {
    b->flags &= ~ZBODYFLAG_MOVING;
  } else if (!(b->flags & ZBODYFLAG_MOVING)) {
    zkPrintError("zcBody2DCreate: Object is static, so collision geometry must have no mass\n");
  }
  b->collisionCallback = nullptr;
  b->contactCallback = nullptr;
  b->dragCallback = zBody2DDefaultDrag;
  return b;
}

void zcBody2DDelete(ZBody2D* b) {
  if (!b) return;
  zSimulationDebugForget(b);  // the debug selection lets go of it
  // World data goes first, since deleting it needs the geometry that the next step may delete.
  if (b->geometry && b->worldData) zBody2DDeleteWorldCollisionGeometry(b->geometry, b->worldData);
  b->worldData = nullptr;
  if ((b->flags & ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY) && b->geometry) {
    zcCollisionGeometry2DDelete(b->geometry);
    b->geometry = nullptr;
  }
  if ((b->flags & ZBODYFLAG_DELETERENDERGEOMWITHBODY) && b->renderGeometry) {
    zcRenderGeometry2DDelete(b->renderGeometry);
    b->renderGeometry = nullptr;
  }
  zcCollisionNode2DDelete(b->node);
  b->node = nullptr;
  if (b->flags & ZBODYFLAG_DELETEUSERDATAWITHBODY) {
    zkHeapFree(b->userData);
    b->userData = nullptr;
  }
  // The caller owns this memory, so the record is only marked as deleted.
  if (b->flags & ZBODYFLAG_USERALLOCATED) {
    b->state |= ZBODYSTATE_DELETED;
  } else {
    zkHeapFree(b);
  }
}

// Starts from b->position, the world place of the centre of rotation, and adds the turned offset
// from there to the wanted point. Without geometry there are no offsets, and every reference gives
// b->position.
void zcBody2DGetPosition(const ZBody2D* b, ZPoint2D* out, std::int32_t reference) {
  const ZCollisionGeometry2D* g = b->geometry;
  if (reference == ZBODY2D_CENTREOFROTATION || !g ||
      (reference == ZBODY2D_CENTREOFMASS && g->centreOfMass == g->centreOfRotation)) {
    *out = b->position;
    return;
  }
  *out = b->position + Rotate(ReferencePoint(g, reference) - g->centreOfRotation, b->angle);
}

// Inverse of zcBody2DGetPosition: subtracts the turned offset, so that the named point lands on
// the given position.
void zcBody2DSetPosition(ZBody2D* b, const ZPoint2D* position, std::int32_t reference) {
  const ZCollisionGeometry2D* g = b->geometry;
  if (reference == ZBODY2D_CENTREOFROTATION || !g) {
    b->position = *position;
  } else {
    b->position = *position - Rotate(ReferencePoint(g, reference) - g->centreOfRotation, b->angle);
  }
  b->newPosition = b->position;
  // A moving body's world data is left as it was; code that needs it current must place it
  // separately.
  if (!(b->flags & ZBODYFLAG_MOVING)) PlaceWorldData(b);
}

void zcBody2DGetAngle(const ZBody2D* b, float* out) { *out = b->angle; }

void zcBody2DSetAngle(ZBody2D* b, float angle, std::int32_t reference) {
  // The range test relies on ZBODY2D_CENTREOFROTATION being the highest reference constant. The
  // point is read under the old angle and set again under the new one: with the centre of rotation
  // at (1, 0) in the shape and (6, 5) in the world, a half turn about the origin at (5, 5) moves
  // b->position to (4, 5).
  if (reference >= ZBODY2D_ORIGIN && reference < ZBODY2D_CENTREOFROTATION) {
    // Keep the reference point where it is while the body turns.
    ZPoint2D keep;
    zcBody2DGetPosition(b, &keep, reference);
    b->angle = angle;
    zcBody2DSetPosition(b, &keep, reference);
  } else if (reference == ZBODY2D_CENTREOFROTATION) {
    b->angle = angle;
  }
  b->newAngle = b->angle;
}

// Any value other than ZBODY2D_WORLDAXES means the body's own axes. The stored velocity is in
// world axes, so zcBody2DGetVelocity turns it back by the negative angle.
void zcBody2DSetVelocity(ZBody2D* b, const ZPoint2D* v, std::int32_t axes) {
  b->velocity = axes == ZBODY2D_WORLDAXES ? *v : Rotate(*v, b->angle);
  b->newVelocity = b->velocity;
}

void zcBody2DGetVelocity(const ZBody2D* b, ZPoint2D* out, std::int32_t axes) {
  *out = axes == ZBODY2D_WORLDAXES ? b->velocity : Rotate(b->velocity, -b->angle);
}

void zcBody2DSetAngularVelocity(ZBody2D* b, float value) { b->angularVelocity = b->newAngularVelocity = value; }

void zcBody2DGetAngularVelocity(const ZBody2D* b, float* out) { *out = b->angularVelocity; }

void zcBody2DSetFlags(ZBody2D* b, std::uint32_t mask, std::uint32_t values) {
  const std::uint32_t old = b->flags;
  b->flags = (old & ~mask) | (values & mask);
  // The collision space is touched only when the no-collision bit really changed. A body outside a
  // simulation just keeps the new flag.
  if (!(mask & ZBODYFLAG_NOCOLLISION) || ((old ^ b->flags) & ZBODYFLAG_NOCOLLISION) == 0 || !b->node) return;
  if (b->flags & ZBODYFLAG_NOCOLLISION) {
    if (b->node->space) zcCollisionSpace2DRemoveNode(b->node->space, b->node);
  } else if (b->simulation && b->simulation->space && !b->node->space) {
    zcCollisionSpace2DAddNode(b->simulation->space, b->node);
  }
}

// Pins the body at a pivot given in the shape's frame. The pivot becomes the centre of rotation,
// inverse mass drops to zero, and inertia and radius are restated about the pivot. These edits go
// to the geometry itself, so bodies sharing it would all see them.
void zcBody2DLock(ZBody2D* b, const ZPoint2D* pivot, const ZPoint2D* position, std::uint32_t lockFlags) {
  ZCollisionGeometry2D* g = b->geometry;
  if (!g || !pivot) {
    zkPrintError("zcBody2DLock: Body has no collision geometry\n");
    return;
  }
  // A lock elsewhere is undone first, or its inertia and radius changes would pile up. A lock at
  // the centre of mass had a zero arm and changed neither.
  if (g->inverseMass == 0.0f && g->centreOfRotation != g->centreOfMass) zcBody2DUnlock(b);
  g->centreOfRotation = *pivot;
  if (position) {
    b->position = *position;
  } else {
    // With no position given, the pivot stays where it already is in the world, provided
    // b->position stood at the centre of mass.
    b->position = b->position + Rotate(*pivot - g->centreOfMass, b->angle);
  }
  b->newPosition = b->position;
  // Zero is also how zcBody2DUnlock recognises a locked body.
  g->inverseMass = 0.0f;
  if (lockFlags & ZBODY2DLOCK_STOP) {
    b->force = b->velocity = b->newVelocity = P(0.0f, 0.0f);
  }
  if (!(lockFlags & ZBODY2DLOCK_ROTATE)) {
    g->inverseInertia = 0.0f;
    if (lockFlags & ZBODY2DLOCK_STOP) b->torque = b->angularVelocity = b->newAngularVelocity = 0.0f;
  }
  const ZPoint2D arm = *pivot - g->centreOfMass;
  // The last argument is 0 here and 1 in zcBody2DUnlock, which reverses this step; both must use
  // the same arm and mass. The inverse is taken afterwards, from the changed inertia.
  zInertia2DAddPointMass(&g->inertia, &arm, g->mass, 0);
  if (lockFlags & ZBODY2DLOCK_ROTATE) g->inverseInertia = g->inertia != 0.0f ? 1.0f / g->inertia : 0.0f;
  // The radius changes by how much farther the new centre lies from the centre of geometry. With
  // radius 5, centre of mass 1 away and pivot 3 away it becomes 7, and unlocking brings it back to
  // 5.
  g->radius += Length(*pivot - g->centreOfGeometry) - Length(g->centreOfMass - g->centreOfGeometry);
  PlaceWorldData(b);
}

void zcBody2DUnlock(ZBody2D* b) {
  ZCollisionGeometry2D* g = b->geometry;
  if (!g || g->inverseMass != 0.0f) {
    zkPrintError("zcBody2DUnlock: Mass inverse is not zero: body has not been locked\n");
    return;
  }
  // Taken before centreOfRotation is overwritten below; position, inertia and radius are all
  // restored from it.
  const ZPoint2D pivot = g->centreOfRotation;
  const ZPoint2D arm = pivot - g->centreOfMass;
  zInertia2DAddPointMass(&g->inertia, &arm, g->mass, 1);
  b->position = b->position + Rotate(g->centreOfMass - pivot, b->angle);
  b->newPosition = b->position;
  g->inverseMass = g->mass != 0.0f ? 1.0f / g->mass : 0.0f;
  g->inverseInertia = g->inertia != 0.0f ? 1.0f / g->inertia : 0.0f;
  g->radius += Length(g->centreOfMass - g->centreOfGeometry) - Length(pivot - g->centreOfGeometry);
  g->centreOfRotation = g->centreOfMass;
  PlaceWorldData(b);
}

// The length of d scales the impulse, as it is not normalised here. With inverse mass 0.5, j = 4
// and d = (1, 0), velocity.x grows by 2. A null arm means no change of spin.
void zcBody2DApplyImpulse(ZBody2D* b, float j, const ZPoint2D* d, const ZPoint2D* arm) {
  b->velocity = b->velocity + *d * (j * InverseMass(b));
  if (arm) b->angularVelocity += InverseInertia(b) * j * Cross(*arm, *d);
}

void zcBody2DAddForce(ZBody2D* b, float f, const ZPoint2D* d, const ZPoint2D* arm) {
  b->force = b->force + *d * f;
  if (arm) b->torque += f * Cross(*arm, *d);
}

void zcBody2DSetCollisionCallback(ZBody2D* b, ZBody2DCollisionCallback callback) { b->collisionCallback = callback; }
void zcBody2DSetContactCallback(ZBody2D* b, ZBody2DContactCallback callback) { b->contactCallback = callback; }
void zcBody2DSetDragCallback(ZBody2D* b, ZBody2DDragCallback callback) {
  // Null restores the default, so dragCallback is never left empty by this setter.
  b->dragCallback = callback ? callback : zBody2DDefaultDrag;
}

// Both coefficients grow with the circumference, 2 pi x radius: radius 0.5 and k1 = 0.1 give about
// 0.314. The body's material is paired with itself, and a body without geometry gets zero.
void zBody2DDefaultDrag(ZSimulation2D* s, ZBody2D* b, const ZPoint2D*, float, float* linear, float* angular) {
  float k1 = 0.0f, k2 = 0.0f;
  zSimulation2DGetMaterialPair(s, b->material, b->material, nullptr, nullptr, nullptr, &k1, &k2);
  const float r = b->geometry ? b->geometry->radius : 0.0f;
  if (linear) *linear = 6.2831855f * r * k1;
  if (angular) *angular = 6.2831855f * r * k2;
}

// ---------------------------------------------------------------------------
// Flat collision space

ZCollisionSpace2D* zcCollisionSpace2DCreate(ZCollisionSpace2D* record, std::int32_t kind) {
  ZCollisionSpace2D* s = record;
  std::uint32_t flags = 0;
  if (s) {
    flags = ZCOLGEOMFLAG_USERALLOCATED;
  } else {
    s = static_cast<ZCollisionSpace2D*>(Alloc(sizeof(ZCollisionSpace2D), "colSpace2D", __LINE__));
    if (!s) return nullptr;
  }
  s->kind = kind;
  s->flags = flags;
  s->head = &s->headNode;
  s->headNode = {};
  // An empty space is a ring of the head node alone, so linking and unlinking need no end cases.
  // The head lies inside the record, which therefore must not be moved or copied bytewise.
  s->headNode.next = s->headNode.prev = &s->headNode;
  return s;
}

void zcCollisionSpace2DDelete(ZCollisionSpace2D* s) {
  if (!s) return;
  if (s->kind == ZCOLLISIONSPACE2D_FLAT) {
    // Nodes are detached, not freed, because their bodies still hold them. The next link is read
    // before it is cleared.
    for (ZCollisionNode2D* n = s->head->next; n != s->head;) {
      ZCollisionNode2D* next = n->next;
      n->space = nullptr;
      n->next = n->prev = nullptr;
      n = next;
    }
    s->head->next = s->head->prev = s->head;
  }
  if (s->flags & ZCOLGEOMFLAG_USERALLOCATED) {
    s->flags |= ZCOLGEOMFLAG_DELETED;
  } else {
    zkHeapFree(s);
  }
}

ZCollisionNode2D* zcCollisionNode2DCreate(ZCollisionNode2D* record, ZBody2D* owner) {
  ZCollisionNode2D* n = record;
  if (!n) n = static_cast<ZCollisionNode2D*>(Alloc(sizeof(ZCollisionNode2D), "colSpace2D", __LINE__));
  if (!n) return nullptr;
  *n = {};
  n->owner = owner;
  return n;
}

void zcCollisionNode2DDelete(ZCollisionNode2D* n) {
  if (!n) return;
  // A node still in a space would leave a dangling link behind.
  if (n->space) zcCollisionSpace2DRemoveNode(n->space, n);
  zkHeapFree(n);
}

void zcCollisionSpace2DAddNode(ZCollisionSpace2D* s, ZCollisionNode2D* n) {
  if (!s || !n || s->kind != ZCOLLISIONSPACE2D_FLAT) return;
  if (n->space) {
    zkPrintError("zcCollisionSpace2DAddNode: Node is already in a space\n");
    return;
  }
  n->space = s;
  // Appends at the tail, just before the head. The old tail must be linked to n before head->prev
  // is overwritten.
  n->prev = s->head->prev;
  n->next = s->head;
  s->head->prev->next = n;
  s->head->prev = n;
}

void zcCollisionSpace2DRemoveNode(ZCollisionSpace2D* s, ZCollisionNode2D* n) {
  if (!s || !n || s->kind != ZCOLLISIONSPACE2D_FLAT || n->space != s) return;
  n->space = nullptr;
  if (n->prev && n->next) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
  }
  n->next = n->prev = nullptr;
}

// Visits each unordered pair once, in order of insertion: nodes A, B, C give AB, AC, BC. A result
// of -1 ends the whole walk. The callback must not remove a or b from the space, since their next
// links are read after it returns.
void zcCollisionSpace2DForEachPair(ZCollisionSpace2D* s, ZCollisionSpace2DPairFunction function, void* user) {
  if (!s || !function || s->kind != ZCOLLISIONSPACE2D_FLAT) return;
  for (ZCollisionNode2D* a = s->head->next; a != s->head; a = a->next)
    for (ZCollisionNode2D* b = a->next; b != s->head; b = b->next)
      if (function(s, a, b, user) == -1) return;
}

// ---------------------------------------------------------------------------
// Joints

ZJoint2D* zcJoint2DCreate(ZJoint2D* record, ZBody2D* body1, ZBody2D* body2, const ZPoint2D* anchor1,
                          const ZPoint2D* anchor2, std::uint32_t flags, std::int32_t type,
                          ZJoint2DMinDistance* parameters, std::int32_t creatorWord) {
  // Both checks come before allocation, so a refused joint leaves nothing to release. The second
  // body is optional.
  if (!body1) {
    zkPrintError("zcJoint2DCreate: A joint needs a first body\n");
    return nullptr;
  }
  if (type == ZJOINT2D_MINDISTANCE && !parameters) {
    zkPrintError("zcJoint2DCreate: Minimum-distance joint without parameters\n");
    return nullptr;
  }
  ZJoint2D* j = record;
  if (j) {
    flags |= ZJOINT2DFLAG_USERALLOCATED;
  } else {
    j = static_cast<ZJoint2D*>(Alloc(sizeof(ZJoint2D), "joint2D", __LINE__));
    if (!j) return nullptr;
  }
  *j = {};
  j->body1 = body1;
  j->body2 = body2;
  j->flags = flags;
  j->type = type;
  j->creatorWord = creatorWord;
  j->anchor1 = anchor1 ? *anchor1 : P(0.0f, 0.0f);
  j->anchor2 = anchor2 ? *anchor2 : P(0.0f, 0.0f);
  // Lever arms are the anchors turned by each body's current angle. Without a second body there is
  // no angle, and anchor2 is used as given.
  j->leverArm1 = Rotate(j->anchor1, body1->angle);
  j->leverArm2 = body2 ? Rotate(j->anchor2, body2->angle) : j->anchor2;
  // The pointer is kept, not a copy, so the parameters must outlive the joint; zcJoint2DDelete
  // does not free them.
  if (type == ZJOINT2D_MINDISTANCE) j->parameters = parameters;
  return j;
}

void zcJoint2DDelete(ZJoint2D* j) {
  if (!j) return;
  if (j->flags & ZJOINT2DFLAG_USERALLOCATED) {
    j->flags |= ZJOINT2DFLAG_DELETED;
  } else {
    zkHeapFree(j);
  }
}
