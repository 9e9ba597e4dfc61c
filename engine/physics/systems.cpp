// Simulation systems: the record every system type shares, membership in a
// simulation, placement of the whole group, bounds, flags, the animation
// drive, the setters that act on every member and the per-step hook.
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"
#include "engine/physics/zdebugdraw.h"

using namespace zphys;

// The order must follow the ZSYSTEM_ type values, because a type is the index. An entry missing at
// the end would compile and leave a null pointer.
const char* const zSystemTypeNames[ZSYSTEM_TYPECOUNT] = {
    "Simple [Non system]", "Basic System",    "Biped (Ragdoll)", "Cloth",       "Rope",
    "Particle System",     "Buoyancy System", "Soft Body",       "Force field",
};

namespace zphys {

// Despite the name, the list is not closed: prev of the front and next of the last system are
// null. The result is a reference so that adding and removing can replace the front system through
// it.
ZSimulationSystem*& SystemRingHead(const ZSimulation* s) {
  // The simulation keeps a small zeroed block for its system ring; its first word is the front system.
  return *static_cast<ZSimulationSystem**>(s->systemRing);
}

}  // namespace zphys

namespace {

// Fast springs sit in a system's joint list but are records of another type, so code that walks
// the list must test for them before it uses joint fields or joint functions. Null gives false, so
// callers still need their own null test.
bool IsFastSpring(const ZJoint* j) { return j && j->type == ZJOINT_FASTSPRING; }

const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// The first body in the list is the root from which position and orientation are read. The result
// is also null when slot 0 has not been filled.
ZBody* RootBody(ZSimulationSystem* system) { return system->bodyCount > 0 ? system->bodies[0] : nullptr; }

ZBody* HookRootBody(ZSimulationSystem* system) { return RootBody(system); }
void HookPosition(ZSimulationSystem* system, ZVector* out, std::int32_t reference) {
  zcSystemGetPosition(system, out, reference);
}

// Bodies learn of systems through the collision module's hooks the first time one is made.
void InstallHooks() {
  // This runs at every creation; storing the same two pointers again changes nothing.
  zSimulationHooks.systemRootBody = HookRootBody;
  zSimulationHooks.systemPosition = HookPosition;
}

// The bounds body, if there is one, comes first, although it is not part of bodies or of
// bodyCount. Empty slots are skipped, so f never receives null.
template <typename F>
void ForEachMemberBody(ZSimulationSystem* system, F f) {
  if (system->boundsBody) f(system->boundsBody);
  for (std::int32_t i = 0; i < system->bodyCount; ++i)
    if (system->bodies[i]) f(system->bodies[i]);
}

// Used before a member is placed directly, so that it is enabled and does not bring its earlier
// dynamics along to the new place.
void ResetMotion(ZBody* b) {
  zcBodyEnable(b);
  zBodyClearDynamics(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and deletion

ZSimulationSystem* zSimulationSystemCreate(ZSimulationSystem* record, std::int32_t type, std::int32_t recordSize,
                                           std::int32_t userDataSize, std::int32_t bodyCount,
                                           std::int32_t jointCount, std::int32_t controllerCount) {
  InstallHooks();
  // The member list's size is counted in 64 bits: counts whose list would not
  // fit a heap block are refused rather than wrapped to a small one.
  const std::int64_t memberCount = std::int64_t(bodyCount) + jointCount + controllerCount;
  // recordSize may be larger than the shared record, for types that add fields after it, but never
  // smaller: the memset and the field writes below need at least the shared part.
  if (bodyCount < 0 || jointCount < 0 || controllerCount < 0 || userDataSize < 0 ||
      recordSize < static_cast<std::int32_t>(sizeof *record) ||
      memberCount > std::int64_t(0x7FFFFFFF / sizeof(void*))) {
    zkPrintError("zSimulationSystemCreate: Bad member counts %d %d %d\n", bodyCount, jointCount, controllerCount);
    return nullptr;
  }
  ZSimulationSystem* s = record;
  if (!s) {
    s = static_cast<ZSimulationSystem*>(Alloc(static_cast<unsigned int>(recordSize), __FILE__, __LINE__));
    if (!s) return nullptr;
  }
  std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(recordSize));
  s->type = type;
  // The flag records who owns the memory: zcSystemDelete frees a record allocated here and only
  // marks one that the caller supplied.
  s->flags = record ? std::uint32_t{ZSYSFLAG_USERALLOCATED} : 0u;
  const std::int32_t members = static_cast<std::int32_t>(memberCount);
  void** list = nullptr;
  if (members > 0) {
    // One block holds all three member lists, one after the other. It is zeroed because the rest
    // of the code reads a null slot as a member not yet set.
    list = static_cast<void**>(Alloc(static_cast<unsigned int>(sizeof(void*) * members), __FILE__, __LINE__));
    if (!list) {
      if (!record) zkHeapFree(s);
      return nullptr;
    }
    std::memset(static_cast<void*>(list), 0, sizeof(void*) * static_cast<std::size_t>(members));
  }
  // With 3 bodies, 2 joints and 1 controller, the joints start at slot 3 and the controllers at
  // slot 5. The bodies pointer is also the start of the block, the address that is later resized
  // and freed.
  s->bodies = reinterpret_cast<ZBody**>(list);
  s->joints = reinterpret_cast<ZJoint**>(list ? list + bodyCount : nullptr);
  s->controllers = reinterpret_cast<ZController**>(list ? list + bodyCount + jointCount : nullptr);
  s->bodyCount = bodyCount;
  s->jointCount = jointCount;
  s->controllerCount = controllerCount;
  if (userDataSize > 0) {
    s->userData = Alloc(static_cast<unsigned int>(userDataSize), __FILE__, __LINE__);
    if (!s->userData) {
      // The system's own data (vertices, particles) is part of it: none, no system.
      zkPrintError("zSimulationSystemCreate: No memory for %d bytes of system data\n", userDataSize);
      zkHeapFree(list);
      if (!record) zkHeapFree(s);
      return nullptr;
    }
    std::memset(s->userData, 0, static_cast<std::size_t>(userDataSize));
  }
  s->position = Vec(0.0f, 0.0f, 0.0f);
  s->orientation = kIdentity;
  s->rootNodeOffset = s->rootBodyOffset = s->boundsMin = s->boundsMax = Vec(0.0f, 0.0f, 0.0f);
  // Type 6 is the one zcSystemSetAnimType treats as handing the system to physics.
  s->animType = 6;
  s->followOffset = Vec(0.0f, 0.0f, 0.0f);
  s->followOrientation = kIdentity;
  s->collisionNode = zcCollisionNodeCreate(nullptr, ZCOLNODE_MOVING | ZCOLNODE_NOCALLBACK, nullptr);
  // The node points into the record itself, so it sees each new box that zSystemUpdateBounds
  // writes. The record must therefore stay at its address as long as the node lives.
  if (s->collisionNode) s->collisionNode->box = &s->boundsMin;
  return s;
}

void zcSystemDelete(ZSimulationSystem* s) {
  // The deleted mark makes a second call harmless for a record the caller owns. A record from the
  // heap is gone after the first call, and its pointer must not be used again.
  if (!s || (s->flags & ZSYSFLAG_DELETED)) return;
  zSimulationDebugForget(s);
  // Removal comes first because it walks the joint, body and node lists, which are emptied below.
  // The delete callback then sees a system outside the simulation with its members still in place.
  if (s->simulation) zcSimulationRemoveSystem(s->simulation, s);
  if (s->deleteCallback) s->deleteCallback(s);
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    // A fast spring is a record of its own that the joint module leaves to its owner.
    if (IsFastSpring(s->joints[i])) {
      zkHeapFree(s->joints[i]);
    } else if (s->joints[i]) {
      zcJointDelete(s->joints[i]);
    }
    s->joints[i] = nullptr;
  }
  for (std::int32_t i = 0; i < s->controllerCount; ++i) {
    ZController* c = s->controllers[i];
    if (!c) continue;
    // The controller is detached before it is deleted, while whatever it is attached to still
    // exists: the bodies are released further down.
    zcControllerDetach(c);
    zcControllerDelete(c);
    s->controllers[i] = nullptr;
  }
  auto release = [&](ZBody* b) {
    // A body with an actor link is switched to being driven by the actor, with the other two link
    // flags cleared, before it is deleted.
    if (zcBodyActorLink(b)) {
      zcBodySetActorLinkFlags(b, ZACTORLINK_ACTORDRIVEN | ZACTORLINK_DRIVEACTOR | ZACTORLINK_BLENDEDPHYSICSANIM,
                              ZACTORLINK_ACTORDRIVEN);
      b->flags |= ZBODYFLAG_NODISABLE;
      Wake(b);
    }
    // The pointer back to this system is cleared first, so the body's deletion does not find a
    // system that is half taken apart.
    zcBodySetSystem(b, nullptr);
    zcBodyDelete(b);
  };
  // Last body first: a rope's first particle owns the geometry every particle shares.
  for (std::int32_t i = s->bodyCount - 1; i >= 0; --i) {
    if (s->bodies[i]) release(s->bodies[i]);
    s->bodies[i] = nullptr;
  }
  if (s->boundsBody) release(s->boundsBody);
  s->boundsBody = nullptr;
  if (s->fastConstraints) zcFastConstraintSetDelete(s->fastConstraints);
  s->fastConstraints = nullptr;
  zkHeapFree(s->userData);
  s->userData = nullptr;
  if (s->collisionNode) {
    // The node must leave its space before it is deleted, or the space would keep a pointer to
    // freed memory.
    if (s->collisionNode->space) zcCollisionSpaceRemoveNode(s->collisionNode->space, s->collisionNode);
    zcCollisionNodeDelete(s->collisionNode);
    s->collisionNode = nullptr;
  }
  // This frees the joint and controller lists too, since all three share the block that starts at
  // bodies.
  zkHeapFree(s->bodies);
  s->bodies = nullptr;
  s->joints = nullptr;
  s->controllers = nullptr;
  if (s->flags & ZSYSFLAG_USERALLOCATED) {
    s->flags |= ZSYSFLAG_DELETED;
  } else {
    zkHeapFree(s);
  }
}

// ---------------------------------------------------------------------------
// Simulation membership

ZSimulationSystem* zcSimulationFirstSystem(const ZSimulation* s) { return s ? SystemRingHead(s) : nullptr; }
// The simulation argument is not used; the link is in the system. Null comes back after the last
// system and for a null system.
ZSimulationSystem* zcSimulationNextSystem(const ZSimulation*, const ZSimulationSystem* system) {
  return system ? system->next : nullptr;
}

// Returns 0 only when the function stopped the walk, and 1 when the walk reached the end, also for
// an empty list or a null argument.
std::int32_t zcSimulationForEachSystem(ZSimulation* s, ZSimSystemWalk f, void* user) {
  if (!s || !f) return 1;
  // The next pointer is read before the call, so the function may remove the system it is given,
  // but not the one after it.
  for (ZSimulationSystem* system = SystemRingHead(s); system;) {
    ZSimulationSystem* next = system->next;  // the function may take the system out
    if (!f(s, system, user)) return 0;
    system = next;
  }
  return 1;
}

// New systems go to the front, so when several share a key the one added last is found.
ZSimulationSystem* zcSimulationFindSystem(ZSimulation* s, std::int32_t key) {
  if (!s) return nullptr;
  for (ZSimulationSystem* system = SystemRingHead(s); system; system = system->next)
    if (system->key == key) return system;
  return nullptr;
}

void zSimulationAddSystemMembers(ZSimulation* s, ZSimulationSystem* system, ZBody* parentBody) {
  if (system->bodyCount > 0) {
    // The system's own node goes where the system stands in the space (under
    // the parent body's node, or at the top) and its bodies under it, so the
    // space meets the group through its bounds first.
    ZCollisionNode* parent = parentBody ? zcBodyNode(parentBody) : nullptr;
    ZCollisionNode* node = system->collisionNode;
    // The bounds are brought up to date before the insertion, so the node enters the space with
    // the box its bodies have now. Afterwards it becomes the parent under which the bodies are
    // inserted.
    if (node && s->space && !node->space) {
      zSystemUpdateBounds(system);
      zcCollisionSpaceInsertNode(s->space, node, parent);
      parent = node;
    }
    for (std::int32_t i = 0; i < system->bodyCount; ++i) {
      ZBody* b = system->bodies[i];
      // A body that already belongs to a simulation is left where it is.
      if (b && !zcBodySimulation(b)) zcSimulationAddBodyUnderNode(s, b, parent);
    }
  }
  for (std::int32_t i = 0; i < system->jointCount; ++i) {
    ZJoint* j = system->joints[i];
    // Joints of a system that handles its own are not given to the simulation; the removal below
    // makes the same distinction for fast springs.
    if (!j || (system->flags & ZSYSFLAG_SYSTEMHANDLESJOINTS)) continue;
    // A fast spring gets order 0 because it is a different record, from which ringOrder must not
    // be read.
    zcSimulationAddJoint(s, j, IsFastSpring(j) ? 0 : j->ringOrder);
  }
  system->simulation = s;
}

void zSimulationRemoveSystemMembers(ZSimulation* s, ZSimulationSystem* system) {
  for (std::int32_t i = 0; i < system->jointCount; ++i) {
    ZJoint* j = system->joints[i];
    if (IsFastSpring(j)) {
      if (!(system->flags & ZSYSFLAG_SYSTEMHANDLESJOINTS)) zSimulationRemoveFastSpring(s, reinterpret_cast<ZFastSpring*>(j));
    } else if (j && j->simulation) {
      zcSimulationRemoveJoint(s, j);
    }
  }
  // Joints of others that hang on one of this system's bodies go too.
  auto mine = [&](const ZBody* b) { return b && zcPtr<ZSimulationSystem>(b->system) == system; };
  for (ZJoint* j = s->jointRing->next; j != s->jointRing;) {
    ZJoint* next = j->next;
    if (mine(j->body1) || mine(j->body2)) {
      ZJoint* first = FirstSubJoint(j);
      while (next != s->jointRing && FirstSubJoint(next) == first) next = next->next;
      zcSimulationRemoveJoint(s, first);
    }
    j = next;
  }
  for (std::int32_t i = 0; i < system->bodyCount; ++i) {
    ZBody* b = system->bodies[i];
    // The membership test spares bodies that were never added or that belong to another
    // simulation.
    if (b && zcBodySimulation(b) == s) zcSimulationRemoveBody(s, b);
  }
  if (system->collisionNode && system->collisionNode->space)
    zcCollisionSpaceRemoveNode(system->collisionNode->space, system->collisionNode);
}

void zcSimulationAddSystem(ZSimulation* s, ZSimulationSystem* system, ZBody* parentBody) {
  // A system belongs to one simulation at a time; a call for one that is already placed does
  // nothing.
  if (!s || !system || system->simulation) return;
  ZSimulationSystem*& head = SystemRingHead(s);
  system->prev = nullptr;
  system->next = head;
  if (head) head->prev = system;
  head = system;
  // In this mode the bounds body stands in for the whole group: the bodies and joints stay out of
  // the simulation.
  if ((system->flags & ZSYSFLAG_ACTORBOUNDSONLY) && system->boundsBody) {
    zcBodySetActorLinkFlags(system->boundsBody, 0x100, 0x100);
    zcSimulationAddBody(s, system->boundsBody, parentBody);
    system->simulation = s;
  } else {
    zSimulationAddSystemMembers(s, system, parentBody);
  }
}

void zcSimulationRemoveSystem(ZSimulation* s, ZSimulationSystem* system) {
  if (!s || !system || system->simulation != s) return;
  ZSimulationSystem*& head = SystemRingHead(s);
  if (system->prev) system->prev->next = system->next;
  if (system->next) system->next->prev = system->prev;
  // The head is moved on before the system's own links are cleared, since its next pointer is
  // still needed here.
  if (head == system) head = system->next;
  system->prev = system->next = nullptr;
  // This chooses by the flag as it is now, so the flag must be the same as when the system was
  // added. zcSystemSetFlags keeps to that by removing the system before it stores a change.
  if ((system->flags & ZSYSFLAG_ACTORBOUNDSONLY) && system->boundsBody) {
    zcSimulationRemoveBody(s, system->boundsBody);
  } else {
    zSimulationRemoveSystemMembers(s, system);
  }
  system->simulation = nullptr;
}

void zSimulationDestroySystems(ZSimulation* s) {
  ZSimulationSystem* system = SystemRingHead(s);
  while (system) {
    // Both branches below unlink the system, and the first may free it, so its successor is read
    // beforehand.
    ZSimulationSystem* next = system->next;
    if (system->flags & ZSYSFLAG_DELETEWITHSIMULATION) {
      zcSystemDelete(system);
    } else {
      zcSimulationRemoveSystem(s, system);
    }
    system = next;
  }
  SystemRingHead(s) = nullptr;
}

// ---------------------------------------------------------------------------
// Placement

void zcSystemGetPosition(ZSimulationSystem* s, ZVector* out, std::int32_t reference) {
  // Reference 2 is the stored position, returned without a look at the bodies.
  if (reference == 2) {
    *out = s->position;
    return;
  }
  ZBody* root = ((s->flags & ZSYSFLAG_ACTORBOUNDSONLY) && s->boundsBody) ? s->boundsBody : RootBody(s);
  if (!root) {
    *out = s->position;
    return;
  }
  ZVector p;
  zcBodyGetPosition(root, &p, 0);
  // Example with an unturned actor: root body at height 1.1, rootBodyOffset 0.1 and rootNodeOffset
  // 1.0 up. Reference 1 gives 1.0, the root node; reference 0 gives 0, the actor's origin. Without
  // an actor, reference 1 gives the body's position unchanged. The bounds body has no body offset
  // to take off.
  if (root != s->boundsBody && (reference == 0 || s->actor)) p = Sub(p, ToWorld(root, s->rootBodyOffset));
  if (reference == 0 && s->actor) {
    // The root node's offset turns with the actor, which can face another way
    // than the stored orientation (a rag doll that got up faces its new yaw).
    ZMatrix m;
    zMatrixFromQuaternion(&m, &s->actor->orientation);
    p = Sub(p, Rotate(m, s->rootNodeOffset));
  }
  *out = p;
}

std::int32_t zcSystemSetPosition(ZSimulationSystem* s, const ZVector* position, std::int32_t reference) {
  // The callback can refuse the move by returning 0; then nothing is changed, not even the stored
  // position.
  if (s->setPositionCallback && !s->setPositionCallback(s, position, reference)) return 0;
  if (reference != 2) {
    ZVector target = *position;
    ZVector now;
    zcSystemGetPosition(s, &now, reference);
    // The present position is read with the same reference as the target, so the offsets cancel
    // out. If the system stands at x = 2 and the target is x = 5, each member moves by 3 and the
    // group keeps its shape.
    const ZVector delta = Sub(target, now);
    ForEachMemberBody(s, [&](ZBody* b) {
      ResetMotion(b);
      ZVector p;
      zcBodyGetPosition(b, &p, 3);
      const ZVector moved = Add(p, delta);
      zcBodySetPosition(b, &moved, 3, 1);
    });
    // The actor stands where the system now stands.
    if (ZActorInstance* actor = s->actor) {
      // Placed by its root node (reference 1), the actor's origin lies the
      // root node's offset back from it.
      if (reference == 1) {
        ZMatrix m;
        zMatrixFromQuaternion(&m, &actor->orientation);
        target = Sub(target, Rotate(m, s->rootNodeOffset));
      }
      const ZVector was = actor->position;
      actor->position = Vec(target.x, target.y, target.z);
      // The instance is updated only if the position really changed, which saves the work when a
      // system is set to the same place again.
      if (was.x != target.x || was.y != target.y || was.z != target.z) zaUpdateActorInstance(actor, 1);
    }
    // Every joint with a world end (on either side) takes it along.
    for (std::int32_t i = 0; i < s->jointCount; ++i) {
      ZJoint* j = s->joints[i];
      if (j && !IsFastSpring(j) && (!j->body1 || !j->body2)) zcJointMoveWorldAnchor(j, &delta);
    }
    zSystemUpdateBounds(s);
  }
  // The position is stored as it was given, in the caller's reference, and not as the actor's
  // origin worked out above.
  s->position = *position;
  s->position.w = 1.0f;
  return 1;
}

void zcSystemGetOrientation(ZSimulationSystem* s, ZQuaternion* out, std::int32_t reference) {
  // A negative reference leaves the output untouched, so the caller must not read it without
  // having set it.
  if (reference < 0) return;
  ZBody* root = RootBody(s);
  // Without a root body the stored orientation is the only one there is.
  if (reference == 2 || !root) {
    *out = s->orientation;
    return;
  }
  zcBodyGetOrientation(root, out);
}

std::int32_t zcSystemSetOrientation(ZSimulationSystem* s, const ZQuaternion* orientation, std::int32_t reference) {
  if (s->setOrientationCallback && !s->setOrientationCallback(s, orientation, reference)) return 0;
  ZBody* root = RootBody(s);
  if (reference != 2 && root) {
    ZQuaternion rootQ, conj, q;
    zcBodyGetOrientation(root, &rootQ);
    // For a unit quaternion the conjugate is the inverse. Multiplied by the target it gives the
    // turn q that takes the root exactly to the requested orientation: root times q is root times
    // inverse root times target.
    conj = {-rootQ.x, -rootQ.y, -rootQ.z, rootQ.w};
    zQuaternionMultiply(&q, &conj, orientation);
    ZVector c;
    // The pivot must be read before the loop, because it is derived from the root body, which the
    // loop moves.
    zcSystemGetPosition(s, &c, 0);
    ZMatrix m;
    zMatrixFromQuaternion(&m, &q);
    ForEachMemberBody(s, [&](ZBody* b) {
      ResetMotion(b);
      ZVector p;
      zcBodyGetPosition(b, &p, 3);
      // The body's distance from the pivot is kept and only its direction turned, so the group
      // turns as one rigid shape.
      const ZVector moved = Add(Rotate(m, Sub(p, c)), c);
      zcBodySetPosition(b, &moved, 3, 1);
      ZQuaternion bq, turned;
      zcBodyGetOrientation(b, &bq);
      zQuaternionMultiply(&turned, &bq, &q);
      // Normalising stops rounding errors from building up when a system is turned again and
      // again, as a following system is in every advance.
      zQuaternionNormalise(&turned, &turned);
      zBodySetOrientation(b, &turned, 3);
    });
    if (ZActorInstance* actor = s->actor) {
      const ZQuaternion was = actor->orientation;
      actor->orientation = *orientation;
      if (was.x != orientation->x || was.y != orientation->y || was.z != orientation->z || was.w != orientation->w)
        zaUpdateActorInstance(actor, 1);
    }
    // World ends turn about the system's origin with the bodies.
    for (std::int32_t i = 0; i < s->jointCount; ++i) {
      ZJoint* j = s->joints[i];
      if (!j || IsFastSpring(j)) continue;
      if (!j->body1 || !j->body2) zcJointTransformWorldEnd(j, &q, &c);
      // Every ordinary joint needs this, also one between two bodies, since both of its bodies
      // have just been moved and turned.
      zcJointUpdateWorldFrames(j);
    }
    zSystemUpdateBounds(s);
  }
  s->orientation = *orientation;
  return 1;
}

void zSystemUpdateBounds(ZSimulationSystem* s) {
  if ((s->flags & ZSYSFLAG_ACTORBOUNDSONLY) && s->boundsBody) {
    s->boundsMin = s->boundsBody->boxMin;
    s->boundsMax = s->boundsBody->boxMax;
    return;
  }
  std::int32_t n = 0;
  ZVector centre = Vec(0.0f, 0.0f, 0.0f);
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    if (!s->bodies[i]) continue;
    AddTo(&centre, s->bodies[i]->position);
    ++n;
  }
  // With no bodies the former bounds stay as they were, and the division below is never by zero.
  if (n == 0) return;
  // The centre is the mean of the body positions, not the middle of the box, so the sphere and the
  // box may have different centres.
  centre = Scale(centre, 1.0f / static_cast<float>(n));
  float radius = 0.0f;
  bool first = true;
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZBody* b = s->bodies[i];
    if (!b) continue;
    const ZCollisionGeometry* g = Geometry(b);
    const float r = g ? g->radius : 0.0f;
    // The sphere must reach the far side of each body. Bodies at distances 1 and 2 from the centre
    // with radii 0.5 and 0.25 reach 1.5 and 2.25, so the radius becomes 2.25.
    const float reach = Len(Sub(centre, b->position)) + r;
    if (reach > radius) radius = reach;
    ZVector lo = b->boxMin, hi = b->boxMax;
    if (!first && !(b->flags & ZBODYFLAG_AABOUNDINGBOX)) {
      // A cube of the geometry's radius around the position stands in for a box here; it holds the
      // body's sphere in any orientation. Without a geometry it shrinks to a point.
      lo = Sub(b->position, Vec(r, r, r));
      hi = Add(b->position, Vec(r, r, r));
    }
    if (first) {
      s->boundsMin = lo;
      s->boundsMax = hi;
      first = false;
      continue;
    }
    s->boundsMin = Vec(std::fmin(s->boundsMin.x, lo.x), std::fmin(s->boundsMin.y, lo.y), std::fmin(s->boundsMin.z, lo.z));
    s->boundsMax = Vec(std::fmax(s->boundsMax.x, hi.x), std::fmax(s->boundsMax.y, hi.y), std::fmax(s->boundsMax.z, hi.z));
  }
  if (s->collisionNode) {
    s->collisionNode->centre = centre;
    // End equals centre, so the node describes a sphere at rest with no path to sweep.
    s->collisionNode->end = centre;
    s->collisionNode->radius = radius;
  }
}

// ---------------------------------------------------------------------------
// State and members

namespace zphys {

// Both flags are passed in the mask whatever their value, so a system flag that has been cleared
// is cleared on the body as well.
void ApplySystemBodyFlags(std::uint32_t flags, ZBody* b) {
  std::uint32_t set = 0;
  if (flags & ZSYSFLAG_NOCOLLISION) set |= ZBODYFLAG_NOCOLLISION;
  if (flags & ZSYSFLAG_NOSELFCOLLISION) set |= ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES;
  zcBodySetFlags(b, ZBODYFLAG_NOCOLLISION | ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, set);
  if (zcBodyActorLink(b)) {
    std::uint32_t link = 0;
    // This one is inverted: the system flag forbids what the link flag allows.
    if (!(flags & ZSYSFLAG_DONTMOVEACTORORIGIN)) link |= ZACTORLINK_MOVEACTORORIGIN;
    if (flags & ZSYSFLAG_IGNOREMOTIONY) link |= ZACTORLINK_IGNOREMOTIONY;
    zcBodySetActorLinkFlags(b, ZACTORLINK_MOVEACTORORIGIN | ZACTORLINK_IGNOREMOTIONY, link);
    zBodyFollowActor(b, 0.0f);
  }
}

}  // namespace zphys

void zcSystemSetFlags(ZSimulationSystem* s, std::uint32_t mask, std::uint32_t values) {
  // Bits outside the mask are kept. With flags 0x5, mask 0x6 and values 0x3 the result is 0x3: bit
  // 0 stays, bit 1 is set, bit 2 is cleared, and bit 0 of values is ignored.
  const std::uint32_t next = (s->flags & ~mask) | (values & mask);
  ZSimulation* sim = s->simulation;
  // Changing this flag changes which bodies stand in the simulation. The system is taken out under
  // the old flags and put back under the new ones, so that each half handles the right set. It
  // returns at the front of the list and without a parent body.
  const bool swap = sim && ((next ^ s->flags) & ZSYSFLAG_ACTORBOUNDSONLY) && s->boundsBody;
  if (swap) zcSimulationRemoveSystem(sim, s);
  ForEachMemberBody(s, [&](ZBody* b) { ApplySystemBodyFlags(next, b); });
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i])
      zcJointSetFlags(s->joints[i], ZJOINTFLAG_STRETCHACTOR, (next & ZSYSFLAG_STRETCHACTOR) ? std::uint32_t{ZJOINTFLAG_STRETCHACTOR} : 0u);
  s->flags = next;
  if (swap) zcSimulationAddSystem(sim, s, nullptr);
}

namespace {

// The actor node a body drives (its link's first node), or null.
ZNodeInstance* LinkNode(const ZBody* b) {
  const ZActorLink* link = b ? zcBodyActorLink(b) : nullptr;
  return link ? static_cast<ZNodeInstance*>(link->node1 ? link->node1 : link->node2) : nullptr;
}

// The body's node is the filter's node or lies below it in the actor's tree.
bool AtOrBelow(const ZBody* b, const ZNodeInstance* top) {
  // The walk goes up through the parents, so its cost is the depth of the node. A body without an
  // actor link is below nothing and gives false.
  for (const ZNodeInstance* n = LinkNode(b); n; n = n->parent)
    if (n == top) return true;
  return false;
}

}  // namespace

void zcSystemSetAnimType(ZSimulationSystem* s, std::int32_t animType, ZBody* filterBody) {
  static const std::uint32_t kJointBits[7] = {0, 0, 0x80101, 0x101, 0x101, 0x101, 0x101};
  static const std::uint32_t kLinkBits[7] = {0x2, 0x12, 0x30, 0x2C, 0x24, 0x28, 0x10};
  // The type indexes both tables, so this range check must come before them.
  if (animType < 0 || animType > 6) {
    zkPrintError("zcSystemSetAnimType: Unsupported type: %d\n", animType);
    return;
  }
  // Handing the whole system to physics: the actor's queued animation ends
  // where it stands, and the actor takes the system's orientation.
  if (animType == 6 && !filterBody && s->actor) {
    zaFlushNodeAnimation(s->actor, s->actor->nodes, 1, 0);
    s->actor->orientation = s->orientation;
  }
  s->animType = animType;
  // With a filter body only the part of the system at or below its node changes.
  const ZNodeInstance* top = filterBody ? LinkNode(filterBody) : nullptr;
  // Without a filter everything is selected. If the filter body has no linked node, nothing is, so
  // a filter never widens to the whole system by accident.
  auto selected = [&](const ZBody* b) { return !filterBody || (b && top && AtOrBelow(b, top)); };
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    ZJoint* j = s->joints[i];
    if (!j || IsFastSpring(j)) continue;
    // A joint is judged by its second body, and by the first only when it has no second.
    if (!selected(j->body2 ? j->body2 : j->body1)) continue;
    // A joint marked ZJOINTFLAG_ACTORRIGIDLINK may be made active or inactive, but its two drive
    // flags are always cleared.
    const std::uint32_t bits = (j->flags & ZJOINTFLAG_ACTORRIGIDLINK) ? (kJointBits[animType] & ZJOINTFLAG_ACTIVE)
                                                                       : kJointBits[animType];
    zcJointSetFlags(j, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DRIVEACTOR | ZJOINTFLAG_ACTORDRIVEN, bits);
  }
  ForEachMemberBody(s, [&](ZBody* b) {
    // The bounds body stands for the whole system and is left out of a change to one part of it.
    if (filterBody && (b == s->boundsBody || !selected(b))) return;
    ZActorLink* link = zcBodyActorLink(b);
    if (!link) return;
    // The old state is read before the flags are replaced, since the comparison below looks for a
    // change in either direction.
    const bool wasDriven = (link->flags & ZACTORLINK_ACTORDRIVEN) != 0;
    zcBodySetActorLinkFlags(b, 0x3E, kLinkBits[animType]);
    if (wasDriven != ((kLinkBits[animType] & ZACTORLINK_ACTORDRIVEN) != 0)) {
      b->flags |= ZBODYFLAG_NODISABLE;
      Wake(b);
    }
    Wake(b);
    zBodyFollowActor(b, 0.0f);
  });
}

std::int32_t zcSystemEnable(ZSimulationSystem* s) {
  for (std::int32_t i = 0; i < s->bodyCount; ++i) Wake(s->bodies[i]);
  return s->bodyCount;
}

std::int32_t zcSystemDisable(ZSimulationSystem* s) {
  for (std::int32_t i = 0; i < s->bodyCount; ++i)
    if (s->bodies[i]) zcBodyDisable(s->bodies[i]);
  // The result is the number of slots, including empty ones.
  return s->bodyCount;
}

void zcSystemAddBody(ZSimulationSystem* s, ZBody* body) {
  const std::int32_t members = s->bodyCount + s->jointCount + s->controllerCount;
  // The block may move, so pointers taken from the old lists are invalid after this call. On
  // failure the system keeps its old list and counts.
  auto** list = static_cast<void**>(zkHeapRealloc(s->bodies, static_cast<unsigned int>(sizeof(void*) * (members + 1))));
  if (!list) {
    zkPrintError("zcSystemAddBody: No memory for body %d\n", s->bodyCount);
    return;
  }
  // Controllers, then joints, move up one slot.
  std::memmove(list + s->bodyCount + s->jointCount + 1, list + s->bodyCount + s->jointCount,
               sizeof(void*) * static_cast<std::size_t>(s->controllerCount));
  // The controllers had to move first, or the joints would overwrite the first of them. With 2
  // bodies, 2 joints and 1 controller, the controller goes from slot 4 to 5, the joints from 2 and
  // 3 to 3 and 4, and slot 2 is free for the body.
  std::memmove(list + s->bodyCount + 1, list + s->bodyCount, sizeof(void*) * static_cast<std::size_t>(s->jointCount));
  list[s->bodyCount] = body;
  s->bodyCount += 1;
  s->bodies = reinterpret_cast<ZBody**>(list);
  // bodyCount has already grown by one here, so the sums give the shifted starts.
  s->joints = reinterpret_cast<ZJoint**>(list + s->bodyCount);
  s->controllers = reinterpret_cast<ZController**>(list + s->bodyCount + s->jointCount);
  // This makes the body a member only; it is not added to the simulation the system may be in.
  zcBodySetSystem(body, s);
}

ZBody* zSystemFindBody(ZSimulationSystem* s, std::int32_t key) {
  // A body's key is kept in its simulationWord field. With equal keys the lowest slot wins.
  for (std::int32_t i = 0; i < s->bodyCount; ++i)
    if (s->bodies[i] && static_cast<std::int32_t>(s->bodies[i]->simulationWord) == key) return s->bodies[i];
  return nullptr;
}

ZJoint* zSystemFindJoint(ZSimulationSystem* s, std::int32_t key) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && s->joints[i]->systemKey == key) return s->joints[i];
  return nullptr;
}

ZController* zSystemFindController(ZSimulationSystem* s, std::int32_t key) {
  for (std::int32_t i = 0; i < s->controllerCount; ++i)
    if (s->controllers[i] && s->controllers[i]->key == key) return s->controllers[i];
  return nullptr;
}

std::int32_t zcSystemSetCollisionCallback(ZSimulationSystem* s, ZBodyCollisionCallback callback) {
  ForEachMemberBody(s, [&](ZBody* b) { zcBodySetCollisionCallback(b, callback); });
  // The bounds body receives the callback too but is not part of this count.
  return s->bodyCount;
}

std::int32_t zcSystemSetContactCallback(ZSimulationSystem* s, ZBodyContactCallback callback) {
  ForEachMemberBody(s, [&](ZBody* b) { zcBodySetContactCallback(b, callback); });
  return s->bodyCount;
}

std::int32_t zcSystemSetJointFriction(ZSimulationSystem* s, float friction) {
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    ZJoint* j = s->joints[i];
    if (!j || j->type == ZJOINT_FASTSPRING) continue;
    const std::int32_t n = zcJointGetSubJointCount(j);
    ZJoint* first = zcJointGetFirstSubJoint(j);
    for (std::int32_t k = 0; k < n; ++k) {
      // The sub-joints of a joint lie next to each other in memory, so they are reached by index
      // from the first one.
      first[k].friction1 = friction;
      first[k].friction2 = 0.0f;
      // Zero friction is also written as a flag, and any other value takes the flag away again, so
      // the two always agree.
      if (friction == 0.0f) {
        first[k].flags |= ZJOINTFLAG_NOFRICTION;
      } else {
        first[k].flags &= ~ZJOINTFLAG_NOFRICTION;
      }
    }
  }
  return s->jointCount;
}

std::int32_t zcSystemSetJointFactors(ZSimulationSystem* s, float forceFactor, float dampFactor, float coneSpring,
                                     float coneDamping, float twistSpring, float twistDamping) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i] && !IsFastSpring(s->joints[i]))
      zcJointSetSpringFactors(s->joints[i], forceFactor, dampFactor, coneSpring, coneDamping, twistSpring,
                              twistDamping);
  // Counts the whole joint list, including the fast springs and empty slots passed over above.
  return s->jointCount;
}

void zcSystemFollowBody(ZSimulationSystem* s, ZBody* body, const ZVector* offset, const ZQuaternion* orientation) {
  s->followBody = body;
  // A null body ends the following. The offset and orientation stay stored but are not used until
  // a new body is set, which replaces both.
  if (!body) return;
  s->followOffset = offset ? *offset : Vec(0.0f, 0.0f, 0.0f);
  s->followOrientation = orientation ? *orientation : kIdentity;
}

std::int32_t zcSystemCreateFastConstraints(ZSimulationSystem* s, std::uint32_t mode) {
  if (s->jointCount == 0) return 0;
  // An earlier set is deleted before the new one is built, so repeated calls do not leak it.
  if (s->fastConstraints) zcFastConstraintSetDelete(s->fastConstraints);
  s->fastConstraints = zJointNoofConstraints(nullptr, s->joints, s->jointCount, mode, 0);
  // Without a group the joints stay with the simulation's own solver.
  if (!s->fastConstraints) return 0;
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i]) zcJointSetFlags(s->joints[i], ZJOINTFLAG_NOCONSTRAINTSOLVER, ZJOINTFLAG_NOCONSTRAINTSOLVER);
  return s->jointCount;
}

void zcSystemReplaceCompositeWithCapsule(ZSimulationSystem* s, float radius, float length, const ZVector* centre) {
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZBody* b = s->bodies[i];
    ZCollisionGeometry* old = b ? Geometry(b) : nullptr;
    // Only the first combined body is replaced; the function returns after it.
    if (!old || old->kind != ZBODYTYPE_COMBINED) continue;
    // These values are copied now because the old geometry may be freed when it is removed below.
    const ZVector oldCentre = old->centreOfMass;
    const float mass = old->mass;
    const std::int32_t material = old->material;
    ZVector origin;
    zcBodyGetPosition(b, &origin, 0);
    ZShapeCapsule capsule = {centre ? *centre : Vec(0.0f, 0.0f, 0.0f), kIdentity, radius, length};
    // The capsule is a local variable, so the geometry must copy its data and own the copy.
    ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_CAPSULE, &capsule, mass, material,
                                                      ZCOLGEOMFLAG_MAKECOPYOFDATA | ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
    // Leaving here is possible without harm to the body, since the old geometry has not been
    // touched yet.
    if (!g) return;
    ZRenderGeometry* render = zSystemCreateRenderGeometry(ZSYSFLAG_CREATERENDER, ZBODYTYPE_CAPSULE, &capsule);
    zcBodyEnable(b);
    // The old geometries go as the body's flags say; the new ones are the body's own.
    zcBodyRemoveCollisionGeometry(b, nullptr);
    zcBodyRemoveRenderGeometry(b, nullptr);
    b->flags |= ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETERENDERGEOMWITHBODY;
    if (render) zcBodySetRenderGeometry(b, render);
    zcBodySetCollisionGeometry(b, g, &origin);
    // The anchors stay where they were on the body although its centre of mass moved.
    const ZVector shift = Sub(oldCentre, g->centreOfMass);
    for (std::int32_t k = 0; k < s->jointCount; ++k) {
      ZJoint* j = s->joints[k];
      if (!j || IsFastSpring(j)) continue;
      // Two separate tests, since the body can be either end of a joint and only that end's anchor
      // may move.
      if (j->body1 == b) zcJointTranslate(j, &shift, nullptr);
      if (j->body2 == b) zcJointTranslate(j, nullptr, &shift);
    }
    // The rebuild follows the shift of the anchors, so that the set takes in their new values.
    if (s->type == ZSYSTEM_BIPED && s->fastConstraints) zcFastConstraintSetRebuild(s->fastConstraints);
    zSystemUpdateBounds(s);
    return;
  }
}

// ---------------------------------------------------------------------------
// The per-step hook

void zSimulationStepSystems(ZSimulation* s, float step) {
  // The next system is read after this one's step, so a step must not remove or delete its own
  // system.
  for (ZSimulationSystem* system = SystemRingHead(s); system; system = system->next) {
    if (ZBody* b = system->followBody) {
      ZVector p;
      zcBodyGetPosition(b, &p, 3);
      // The offset is given in the followed body's frame and turns with it. The placement below
      // also resets the motion of every member, so a following system gathers no velocity of its
      // own between advances.
      const ZVector at = Add(p, ToWorld(b, system->followOffset));
      zcSystemSetPosition(system, &at, 0);
      ZQuaternion q;
      zQuaternionMultiply(&q, &b->orientation, &system->followOrientation);
      zcSystemSetOrientation(system, &q, 0);
    }
    switch (system->type) {
      case ZSYSTEM_BIPED:
        // Both joint 1 and body 1 are used, so each count is checked before its slot is read.
        if (system->jointCount > 1 && system->joints[1] && (system->joints[1]->flags & ZJOINTFLAG_ACTIVE) &&
            system->bodyCount > 1 && !Disabled(system->bodies[1])) {
          zRagdollStep(system, step);
          zRagdollCheckGetUp(system, step);
        } else if (reinterpret_cast<ZRagdollSystem*>(system)->getUpState == 1) {
          // A landed rag doll may fall asleep before its settling time has run
          // out; it must still get up.
          zRagdollCheckGetUp(system, step);
        }
        break;
      case ZSYSTEM_CLOTH:
        zClothUpdateNormals(system);
        zClothApplyAir(system);
        break;
      case ZSYSTEM_ROPE:
        zRopeStep(system);
        break;
      case ZSYSTEM_PARTICLES:
        zParticleSystemStep(system, step);
        break;
      case ZSYSTEM_SOFTBODY:
        zSoftBodyStep(system, step);
        break;
      case ZSYSTEM_BUOYANCY:
        // What was displaced last time is measured again by this advance's collisions.
        zBuoyancyResetLevel(system);
        break;
      default:
        break;
    }
    // This runs after the type's own step. Bipeds are left out, so a set belonging to one is not
    // solved here.
    if (system->type != ZSYSTEM_BIPED && system->fastConstraints) zcFastConstraintSetSolve(system->fastConstraints);
  }
}
