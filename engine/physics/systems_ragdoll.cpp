// Rag dolls: a character's limbs joined by joints that the rag doll solves
// itself with its fast-constraint group, a joint pass that keeps the actor's
// nodes on the bodies and takes spin out of the joints, and the landing test
// of the get-up behaviour.
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

constexpr std::int32_t kRagdollJoints = 9;
constexpr float kJointFriction = 45.0f;

ZRagdollSystem* Ragdoll(ZSimulationSystem* s) { return reinterpret_cast<ZRagdollSystem*>(s); }

float Trace(const ZMatrix& m) { return m.m[0][0] + m.m[1][1] + m.m[2][2]; }

void SetDiagonal(ZCollisionGeometry* g, float value) {
  ZMatrix m;
  std::memset(&m, 0, sizeof m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = value;
  m.m[3][3] = 1.0f;
  zcCollisionGeometrySetInertiaTensor(g, &m);
}

ZVector ZAxis(const ZBody* b) { return ToWorld(b, Vec(0.0f, 0.0f, 1.0f)); }

}  // namespace

void zRagdollInit(ZSimulationSystem* s) {
  const std::int32_t n = s->jointCount < kRagdollJoints ? s->jointCount : kRagdollJoints;
  zcSystemCreateFastConstraints(s, 1);
  s->flags |= ZSYSFLAG_SYSTEMHANDLESJOINTS;
  zcSystemSetJointFriction(s, kJointFriction);
  for (std::int32_t i = 0; i < n; ++i)
    if (s->joints[i])
      zcJointSetFlags(s->joints[i], ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_SYSTEMJOINT, ZJOINTFLAG_SYSTEMJOINT);
  // Waking one limb wakes them all.
  for (std::int32_t i = 0; i < s->bodyCount; ++i)
    if (s->bodies[i]) s->bodies[i]->restNext = zcRef(s->bodies[(i + 1) % s->bodyCount]);
  // Capsules and composites turn as solid spheres of their reach.
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZCollisionGeometry* g = s->bodies[i] ? Geometry(s->bodies[i]) : nullptr;
    if (!g) continue;
    float radius = 0.0f;
    if (g->kind == ZBODYTYPE_CAPSULE || g->kind == ZBODYTYPE_AACAPSULE) {
      const auto* c = static_cast<const ZShapeCylinder*>(zcGeometryData(g));
      radius = g->kind == ZBODYTYPE_CAPSULE ? c->radius + 0.5f * c->height
                                           : static_cast<const ZShapeAACylinder*>(zcGeometryData(g))->radius +
                                                 0.5f * static_cast<const ZShapeAACylinder*>(zcGeometryData(g))->height;
    } else if (g->kind == ZBODYTYPE_COMBINED) {
      radius = g->radius;
    } else {
      continue;
    }
    ZMatrix m;
    zComputeInertia(&m, ZBODYTYPE_SPHERE, g->mass, radius, 0.0f, 0.0f, 0);
    zcCollisionGeometrySetInertiaTensor(g, &m);
  }
  // Jointed neighbours never differ by more than ten to one.
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = s->joints[i];
    if (!j || !j->body1 || !j->body2) continue;
    ZCollisionGeometry *g1 = Geometry(j->body1), *g2 = Geometry(j->body2);
    ZMatrix m1, m2;
    zcCollisionGeometryGetInertiaTensor(g1, &m1);
    zcCollisionGeometryGetInertiaTensor(g2, &m2);
    const float t1 = Trace(m1), t2 = Trace(m2);
    if (t2 * 10.0f < t1) {
      SetDiagonal(g2, t1 / 3.0f / 10.0f);
    } else if (t2 > t1 * 10.0f) {
      SetDiagonal(g1, t2 / 3.0f / 10.0f);
    }
  }
  ZRagdollSystem* r = Ragdoll(s);
  r->getUpState = 0;
  r->getUpTimer = 0.0f;
  r->getUpEnabled = 0;
  r->getUpParams = nullptr;
}

namespace {

// A rotation or twist limit of a rag-doll joint acts as a one-sided spring
// between its two lever tips.
void LimitSpring(ZJoint* j, ZJointRotationLimit* b) {
  ZBody *b1 = j->body1, *b2 = j->body2;
  b->worldLever1 = ToWorld(b1, b->lever1);
  b->worldLever2 = ToWorld(b2, b->lever2);
  const ZVector e = Neg(Add(Sub(Sub(j->world2Offset, j->world1Offset), b->worldLever2), b->worldLever1));
  b->currentDistance2 = Len2(e);
  b->currentDistance = zFastSqrt(b->currentDistance2);
  b->direction = b->currentDistance > 0.0f ? Scale(e, 1.0f / b->currentDistance) : Vec(1.0f, 0.0f, 0.0f);
  b->violation = b->currentDistance - b->maxDistance;
  if ((b->isMaximum != 0) != (b->violation > 0.0f)) {
    b->violation = 0.0f;
    b->error = Vec(0.0f, 0.0f, 0.0f);
    return;
  }
  b->error = Scale(b->direction, b->violation);
  const ZVector f = Scale(b->error, b->springForce), g = Neg(f);
  if (!Disabled(b1)) {
    AddTo(&b1->force, f);
    if (!(b1->flags & ZBODYFLAG_NOROTATION)) zBodyAddTorqueFromForce(b1, &f, &b->worldLever1);
  }
  if (!Disabled(b2)) {
    AddTo(&b2->force, g);
    if (!(b2->flags & ZBODYFLAG_NOROTATION)) zBodyAddTorqueFromForce(b2, &g, &b->worldLever2);
  }
}

// Frames, limit springs, position errors and friction of one sub-joint. The
// position errors are what the fast-constraint solve closes: without them the
// joints only match velocities and every landing leaves them further apart.
void JointPass(ZSimulationSystem* s, ZJoint* j, float stepTime, bool full) {
  ZBody *b1 = j->body1, *b2 = j->body2;
  if (full && (j->flags & ZJOINTFLAG_FIRSTJOINTINSET)) {
    if (j->flags & ZJOINTFLAG_ACTORDRIVEN) zJointDriveActor(j);
    if (s->actor) zRagdollSetNodeRotation(j, s->actor);
  }
  zJointUpdateWorldFrames(j);
  if (!b1 || !b2) return;
  if (full && (j->flags & ZJOINTFLAG_ROTATIONCONE) && j->rotationLimit) LimitSpring(j, zJointCone(j));
  if (full && (j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit) {
    zJointUpdateTwistLimit(j);
    LimitSpring(j, j->twistLimit);
  }
  j->separation = Sub(Sub(Add(j->world2Offset, b2->position), j->world1Offset), b1->position);
  for (int k = 0; k < 3; ++k) j->distance[k] = Dot(j->separation, j->worldAxes[k]);
  if (!full) return;
  // Friction: a part of the relative spin goes every step.
  const ZVector w = Sub(b2->angularVelocity, b1->angularVelocity);
  const float l = Len(w);
  if (l == 0.0f) return;
  const ZVector u = Scale(w, 1.0f / l);
  const ZVector a1 = InverseInertiaApply(b1, u);
  const ZVector a2 = Neg(InverseInertiaApply(b2, u));
  const float d = Dot(Sub(a2, a1), u);
  if (d == 0.0f) return;
  const float f = -(l * j->friction1 * stepTime) / d;
  AddTo(&b1->angularVelocity, Scale(a1, f));
  AddTo(&b2->angularVelocity, Scale(a2, f));
}

}  // namespace

namespace {

// The node a body poses: a soft-skinned model's second node, else its first.
ZNodeInstance* LinkedNode(const ZBody* b, const ZActorInstance* actor) {
  const ZActorLink* link = zcBodyActorLink(b);
  return link ? zcActorLinkPosedNode(link, actor) : nullptr;
}

// The node turned by q relative to the frame r.
void PoseNode(ZNodeInstance* node, const ZQuaternion& q, const ZQuaternion& r) {
  const ZQuaternion c = {-r.x, -r.y, -r.z, r.w};
  zQuaternionMultiply(&node->pose.orientation, &q, &c);
  node->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
}

}  // namespace

void zRagdollSetNodeRotation(ZJoint* joint, ZActorInstance* actor) {
  ZBody *b1 = joint->body1, *b2 = joint->body2;
  if (!b1 || !b2 || !actor) return;
  if (ZNodeInstance* node = LinkedNode(b2, actor)) PoseNode(node, b2->orientation, b1->orientation);
}

void zRagdollStep(ZSimulationSystem* s, float stepTime) {
  // The pass proper covers the first nine joints; every other joint of the
  // fast-constraint group still needs its frames and errors for the solve.
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    ZJoint* joint = s->joints[i];
    if (!joint || joint->type == ZJOINT_FASTSPRING) continue;
    const bool full = i < kRagdollJoints;
    JointPass(s, joint, stepTime, full);
    if (joint->type == ZJOINT_LIMITEDHINGE) JointPass(s, joint + 1, stepTime, full);
  }
  if (s->fastConstraints) zcFastConstraintSetSolve(s->fastConstraints);
  if (ZActorInstance* actor = s->actor) {
    // The joints pose the limbs' nodes relative to their parents; the root
    // node, which no joint reaches, takes the root body's turn in the actor.
    ZBody* root = s->bodyCount > 0 ? s->bodies[0] : nullptr;
    const ZActorLink* link = root ? zcBodyActorLink(root) : nullptr;
    if (link && (link->flags & ZACTORLINK_DRIVEACTOR))
      if (ZNodeInstance* node = LinkedNode(root, actor)) PoseNode(node, root->orientation, actor->orientation);
    zaUpdateActorInstanceRigid(actor, 1);
  }
}

void zcRagdollSetGetUp(ZSimulationSystem* s, const ZRagdollGetUpParams* params) {
  ZRagdollSystem* r = Ragdoll(s);
  ZBody* root = s->bodyCount > 0 ? s->bodies[0] : nullptr;
  if (params) {
    r->getUpState = 0;
    r->getUpEnabled = 1;
    r->getUpParams = params;
    r->getUpTimer = params->settleTime;
    if (root) zcBodySetContactCallback(root, zRagdollLandingCallback);
  } else {
    r->getUpEnabled = 0;
    r->getUpParams = nullptr;
    if (root) zcBodySetContactCallback(root, nullptr);
  }
}

namespace {

ZVector YAxis(const ZBody* b) { return ToWorld(b, Vec(0.0f, 1.0f, 0.0f)); }

const ZAnimSegment* GetUpAnimation(const ZRagdollGetUpParams* p, const ZBody* root) {
  return ZAxis(root).y < 0.0f ? p->animZDown : p->animZUp;
}

}  // namespace

void zRagdollLandingCallback(ZSimulation*, ZBody* body, ZBody* other, ZSimulationContact* first,
                             std::int32_t setSize) {
  auto* s = zcPtr<ZSimulationSystem>(body->system);
  if (!s || s->type != ZSYSTEM_BIPED || !other || !first) return;
  ZRagdollSystem* r = Ragdoll(s);
  const ZCollisionGeometry* g = Geometry(other);
  if (!g || g->kind != ZBODYTYPE_PLANE || s->animType != 6 || !r->getUpParams) return;
  // Every contact of the set must have its relative velocity and be slow enough.
  ZSimulationContact* c = first;
  for (std::int32_t k = 0; k < setSize && c; ++k, c = c->next) {
    if (!(c->flags & ZSIMCONTACT_RELVELOCITY)) return;
    if (Len(c->relativeVelocity) > r->getUpParams->maxLandingSpeed) return;
    if (c->next == first) break;
  }
  if (ZActorInstance* actor = s->actor) {
    // Blended: the bodies keep falling while the actor is posed at the start of its get-up animation.
    zcSystemSetAnimType(s, 2, nullptr);
    zaFlushNodeAnimation(actor, actor->nodes, 1, 0);
    if (const ZAnimSegment* anim = GetUpAnimation(r->getUpParams, body))
      zaSetNodeAnimationFrame(actor, actor->nodes, anim->start, 1);
  }
  r->getUpState = 1;
}

void zRagdollCheckGetUp(ZSimulationSystem* s, float stepTime) {
  ZRagdollSystem* r = Ragdoll(s);
  if (r->getUpState == 0 || !r->getUpParams || s->bodyCount == 0 || !s->bodies[0]) return;
  r->getUpTimer = stepTime >= r->getUpTimer ? 0.0f : r->getUpTimer - stepTime;
  ZBody* root = s->bodies[0];
  if (r->getUpTimer > 0.0f || root->position.y > r->getUpParams->maxHeight) return;
  if (std::fabs(ZAxis(root).y) < std::cos(r->getUpParams->maxTilt)) return;
  if (r->getUpState == 1) zRagdollGetUp(nullptr, root);  // once: getting up already plays the animation
}

void zRagdollGetUp(void*, ZBody* root) {
  auto* s = zcPtr<ZSimulationSystem>(root->system);
  if (!s || s->type != ZSYSTEM_BIPED) return;
  ZRagdollSystem* r = Ragdoll(s);
  root->userData = 0;
  if (ZActorInstance* actor = s->actor) {
    // The actor stands up facing the way the body lies.
    const ZVector y = YAxis(root);
    const float yaw = std::atan2(y.z, y.x);
    const bool down = ZAxis(root).y < 0.0f;
    const float angle = down ? yaw - 1.5707964f : yaw + 1.5707964f;
    const ZAnimSegment* anim = r->getUpParams ? GetUpAnimation(r->getUpParams, root) : nullptr;
    ZQuaternion q;
    zQuaternionFromAnglesXYZ(&q, 0.0f, angle, 0.0f);
    actor->orientation = q;
    zcSystemSetAnimType(s, 0, nullptr);
    zaFlushNodeAnimation(actor, actor->nodes, 1, 0);
    if (anim)
      zaPlayNodeAnimation(actor, actor->nodes, anim, r->getUpParams->blend, -1, 0, zRagdollGetUpEnd, s, 1);
  }
  r->getUpState = 2;
}

int zRagdollGetUpEnd(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment*, void* system) {
  if (reason != 0) return 0;
  if (auto* s = static_cast<ZSimulationSystem*>(system); s && s->type == ZSYSTEM_BIPED) Ragdoll(s)->getUpState = 0;
  return 1;
}
