// Links between rigid bodies and animated actor instances: the actor moves
// the body, the body moves the actor, or the two are blended by forces.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/collision/body_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Drops const as well as the type, so functions that hold a const link can still write to its
// nodes, as zBodyDriveActorRoot does.
ZNodeInstance* Node(const void* node) { return static_cast<ZNodeInstance*>(const_cast<void*>(node)); }

// Equals the inverse only for a unit quaternion, so both callers rely on the orientation they pass
// being normalised.
ZQuaternion Conjugate(const ZQuaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The node's world rotation as a normalised quaternion.
ZQuaternion NodeWorldRotation(const ZActorInstance* instance, const ZNodeInstance* node) {
  ZQuaternion q;
  zaGetNodeWorldQuaternion(instance, node, &q);
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero-length quaternion is returned as it came, which avoids a division by zero.
  if (n > 0.0f) q = {q.x / n, q.y / n, q.z / n, q.w / n};
  return q;
}

ZVector NodeWorldPosition(const ZActorInstance* instance, const ZNodeInstance* node) {
  ZVector p;
  zaNodePointToWorld(instance, node, &p, nullptr);
  p.w = 1.0f;
  return p;
}

// Point halfway between the link's two nodes: x values of 2 and 6 give 4. Both nodes must be set;
// the callers check this first.
ZVector Middle(const ZActorInstance* instance, const ZActorLink* link) {
  const ZVector a = NodeWorldPosition(instance, Node(link->node1));
  const ZVector b = NodeWorldPosition(instance, Node(link->node2));
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
}

// The follow-up of a link's flags on the body and on node 2.
void ApplyLinkFlags(ZBody* body, ZActorLink* link) {
  if (link->flags & ZACTORLINK_ACTORDRIVEN) {
    body->flags |= ZBODYFLAG_NODISABLE;
    zBodyWake(body);
  }
  ZNodeInstance* node2 = Node(link->node2);
  if (!node2) return;
  // Outside the actor-driven and blended modes the node loses its orientation flag. Entering one
  // of them gives it back only if the link recorded the flag when it was set up, so that record is
  // what makes the switch reversible.
  if (!(link->flags & (ZACTORLINK_ACTORDRIVEN | ZACTORLINK_BLENDEDPHYSICSANIM)))
    node2->flags &= uint16_t(~ZNODEFLAG_ORIENTATION);
  else if (link->flags & ZACTORLINK_NODEHASORIENTKEYS)
    node2->flags |= ZNODEFLAG_ORIENTATION;
}

// Velocity of the move just made over the step, small components zeroed.
void TakeMotion(ZBody* body, float step) {
  // The new position must already be set and lastPosition must still hold the old one. A move from
  // 1.0 to 1.5 in a step of 0.02 gives a velocity of 25.
  body->motion = {body->position.x - body->lastPosition.x, body->position.y - body->lastPosition.y,
                  body->position.z - body->lastPosition.z, 0.0f};
  body->acceleration = {0.0f, 0.0f, 0.0f, 0.0f};
  // A zero step yields zero velocity instead of a division by zero.
  if (step != 0.0f)
    body->velocity = {body->motion.x / step, body->motion.y / step, body->motion.z / step, 0.0f};
  else
    body->velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  zBodyZeroSmallVelocity(body, &body->velocity);
  // Copied after the small components are zeroed, so both velocities agree.
  body->savedVelocity = body->velocity;
}

}  // namespace

// A null instance frees the link and clears the body's reference. Otherwise an existing link is
// reused and its instance, nodes and flags are all overwritten, so earlier flags do not carry
// over.
void zcBodySetActorLink(ZBody* body, ZActorInstance* instance, std::uint32_t flags, ZNodeInstance* node1,
                        ZNodeInstance* node2) {
  ZActorLink* link = zcBodyActorLink(body);
  if (!instance) {
    zkHeapFree(link);
    body->actorLink = 0;
    return;
  }
  if (!link) {
    link = static_cast<ZActorLink*>(zkHeapAlloc(sizeof(ZActorLink), __FILE__, __LINE__, 0x2001));
    if (!link) return;
    body->actorLink = zcRef(link);
  }
  link->instance = instance;
  link->node1 = node1;
  link->node2 = node2;
  if (node2) {
    // The node's flags have to be read before ApplyLinkFlags runs, because that call may clear the
    // orientation flag being recorded here.
    if (node2->flags & ZNODEFLAG_ORIENTATION) flags |= ZACTORLINK_NODEHASORIENTKEYS;
    if (node2->flags & ZNODEFLAG_POSITION) flags |= ZACTORLINK_NODEHASPOSKEYS;
    if (node2->flags & ZNODEFLAG_SCALE) flags |= ZACTORLINK_NODEHASKEY3;
  }
  link->flags = flags;
  ApplyLinkFlags(body, link);
}

// Node 2 is chosen for a soft-skinned model that has one, or when node 1 is missing; otherwise
// node 1. The result is null when neither node is set.
ZNodeInstance* zcActorLinkPosedNode(const ZActorLink* link, const ZActorInstance* instance) {
  const bool skinned = instance && instance->model && (instance->model->flags & ZACTORFLAG_SOFTSKIN);
  return Node((skinned && link->node2) || !link->node1 ? link->node2 : link->node1);
}

std::int32_t zcBodySetActorLinkFlags(ZBody* body, std::uint32_t mask, std::uint32_t values) {
  ZActorLink* link = zcBodyActorLink(body);
  if (!link) return 0;
  // Only bits in the mask change: flags 0110 with mask 0011 and values 0101 become 0101. A mask
  // covering the recorded key bits would overwrite that record too.
  link->flags = (link->flags & ~mask) | (mask & values);
  ApplyLinkFlags(body, link);
  return 1;
}

// With one node the body takes that node's position only; with two it takes their midpoint and the
// rotation of node 2.
void zBodyFollowActor(ZBody* body, float step) {
  const ZActorLink* link = zcBodyActorLink(body);
  if (!link || !(link->flags & ZACTORLINK_ACTORDRIVEN) || !link->instance || !link->node1) return;
  const ZActorInstance* instance = link->instance;
  const bool both = link->node2 != nullptr;
  ZVector target = both ? Middle(instance, link) : NodeWorldPosition(instance, Node(link->node1));
  // The body keeps its own height and follows the actor in x and z only.
  if (link->flags & ZACTORLINK_IGNOREMOTIONY) {
    ZVector current;
    zcBodyGetPosition(body, &current, 0);
    target.y = current.y;
  }
  zcBodySetPosition(body, &target, 0, 0);
  if (!both) {
    // When the body also drives the actor, it is still moved here but its velocity is left alone.
    if (!(link->flags & ZACTORLINK_DRIVEACTOR)) TakeMotion(body, step);
    return;
  }
  const ZQuaternion turn = NodeWorldRotation(instance, Node(link->node2));
  if (link->flags & ZACTORLINK_DRIVEACTOR) return;
  TakeMotion(body, step);
  body->motionRadius = std::sqrt(body->motion.x * body->motion.x + body->motion.y * body->motion.y +
                                 body->motion.z * body->motion.z);
  // The orientation is copied straight from the node, so the step carries no rotation and no spin
  // is left over from earlier simulation.
  body->stepRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  body->angularVelocity = body->angularAcceleration = body->savedAngularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
  zBodySetOrientation(body, &turn, 0);
}

void zBodyBlendWithActor(ZBody* body, float) {
  const ZActorLink* link = zcBodyActorLink(body);
  if (!link || !(link->flags & ZACTORLINK_BLENDEDPHYSICSANIM) || (link->flags & ZACTORLINK_ACTORROOT) ||
      !link->instance || !link->node1 || !link->node2)
    return;
  const ZActorInstance* instance = link->instance;
  if (link->flags & ZACTORLINK_ACTORAPPLYSFORCES) {
    const ZVector target = Middle(instance, link);
    ZVector at;
    zcBodyGetPosition(body, &at, 3);
    // A spring-like pull that grows with distance: an offset of 0.01 along an axis gives a force
    // of 100.
    const ZVector force = {(target.x - at.x) * 10000.0f, (target.y - at.y) * 10000.0f,
                           (target.z - at.z) * 10000.0f, 0.0f};
    zBodyWake(body);
    zBodyAccumulateForce(body, 1.0f, &force, nullptr);
    zcBodyAddDebugVector(body, nullptr, &force, 255, 255, 0, 127);
  }
  if (link->flags & ZACTORLINK_ORIENTTORQUE) {
    const ZQuaternion goal = NodeWorldRotation(instance, Node(link->node2));
    const ZQuaternion inverse = Conjugate(body->orientation);
    ZQuaternion dq;
    // The difference between goal and current orientation. Its vector part has the length of the
    // sine of half the angle, so it is zero when they match and about 0.707 at 90 degrees.
    zQuaternionMultiply(&dq, &goal, &inverse);
    ZVector v = {dq.x, dq.y, dq.z, 0.0f};
    const ZCollisionGeometry* g = zcBodyGeometry(body);
    // With a constant moment of inertia one diagonal entry serves for every axis, and no change of
    // frame is needed.
    if (g->flags & ZCOLGEOMFLAG_MOICONSTANT) {
      const float k = g->inertia.m[0][0];
      v = {v.x * k, v.y * k, v.z * k, 0.0f};
    } else {
      ZVector local;
      // The inertia tensor is applied in body axes, so the vector is turned into them, scaled,
      // then turned back to world axes.
      zBodyRotate(&local, &body->inverseOrientationMatrix, &v);
      ZVector scaled;
      zBodyRotate(&scaled, &g->inertia, &local);
      zBodyRotate(&v, &body->orientationMatrix, &scaled);
    }
    zBodyWake(body);
    // Added to the torque already gathered, so other contributions survive.
    body->torque.x += v.x * 2000.0f;
    body->torque.y += v.y * 2000.0f;
    body->torque.z += v.z * 2000.0f;
  }
}

// Runs only for a link with both the drive-actor and actor-root flags. Depending on the link and
// the system, the body's movement goes to node 1 or to the instance itself.
void zBodyDriveActorRoot(ZBody* body, float) {
  const ZActorLink* link = zcBodyActorLink(body);
  if (!link || (link->flags & (ZACTORLINK_DRIVEACTOR | ZACTORLINK_ACTORROOT)) !=
                   (ZACTORLINK_DRIVEACTOR | ZACTORLINK_ACTORROOT) ||
      !link->instance)
    return;
  ZActorInstance* instance = link->instance;
  // The instance's matrices are rebuilt from its new placement.
  instance->flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
  ZNodeInstance* node1 = Node(link->node1);
  if (!(link->flags & ZACTORLINK_MOVEACTORORIGIN)) {
    if (!node1) return;
    node1->flags |= ZNODEFLAG_POSITIONCHANGED | ZNODEFLAG_ORIENTATIONCHANGED;
    // The instance stays put and node 1 takes the offset in the instance's own axes. With an
    // unrotated instance at x = 10 and the body at x = 12, the node gets x = 2.
    const ZVector d = {body->position.x - instance->position.x, body->position.y - instance->position.y,
                       body->position.z - instance->position.z, 0.0f};
    ZMatrix rotation{};
    zMatrixSetRotationFromQuaternion(&rotation, &instance->orientation);
    ZMatrix inverse;
    // For a pure rotation the transpose is the inverse.
    zMatrixTranspose(&inverse, &rotation);
    ZVector local;
    zBodyRotate(&local, &inverse, &d);
    node1->pose.position = {local.x, local.y, local.z, 1.0f};
    return;
  }
  ZSimulationSystem* system = zcPtr<ZSimulationSystem>(body->system);
  ZBody* root = system && zSimulationHooks.systemRootBody ? zSimulationHooks.systemRootBody(system) : nullptr;
  // Without a separate root body or a position hook, the instance shifts by the body's last move,
  // which keeps any existing offset between them.
  if (!system || root == body || !root || !zSimulationHooks.systemPosition) {
    instance->position.x += body->position.x - body->lastPosition.x;
    instance->position.y += body->position.y - body->lastPosition.y;
    instance->position.z += body->position.z - body->lastPosition.z;
    return;
  }
  ZVector origin;
  zSimulationHooks.systemPosition(system, &origin, 0);
  instance->position = {origin.x, origin.y, origin.z, 1.0f};
  // A soft-skinned model turns its second node (the skeleton's root bone);
  // any other model its first.
  ZNodeInstance* turned = zcActorLinkPosedNode(link, instance);
  if (!turned) return;
  const ZQuaternion inverse = Conjugate(instance->orientation);
  ZQuaternion local;
  // Removes the instance's own rotation from the body's, so the node does not receive it twice;
  // equal orientations give the identity.
  zQuaternionMultiply(&local, &body->orientation, &inverse);
  turned->pose.orientation = local;
  turned->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
}
