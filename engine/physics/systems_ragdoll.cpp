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

void zRagdollStep(ZSimulationSystem* s, float stepTime) {
  const std::int32_t n = s->jointCount < kRagdollJoints ? s->jointCount : kRagdollJoints;
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* joint = s->joints[i];
    if (!joint || joint->type == ZJOINT_FASTSPRING) continue;
    if ((joint->flags & ZJOINTFLAG_ACTORDRIVEN) && (joint->flags & ZJOINTFLAG_FIRSTJOINTINSET)) zJointDriveActor(joint);
    zcJointUpdateWorldFrames(joint);
    ZBody *b1 = joint->body1, *b2 = joint->body2;
    if (!b1 || !b2) continue;
    // Friction: a part of the relative spin goes every step.
    const ZVector w = Sub(b2->angularVelocity, b1->angularVelocity);
    const float l = Len(w);
    if (l == 0.0f) continue;
    const ZVector u = Scale(w, 1.0f / l);
    const ZVector a1 = InverseInertiaApply(b1, u);
    const ZVector a2 = Neg(InverseInertiaApply(b2, u));
    const float d = Dot(Sub(a2, a1), u);
    if (d == 0.0f) continue;
    const float f = -(l * joint->friction1 * stepTime) / d;
    AddTo(&b1->angularVelocity, Scale(a1, f));
    AddTo(&b2->angularVelocity, Scale(a2, f));
  }
  if (s->fastConstraints) zcFastConstraintSetSolve(s->fastConstraints);
  if (s->actor) zaUpdateActorInstanceRigid(s->actor, 1);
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

void zRagdollLandingCallback(ZSimulation*, ZBody* body, ZBody* other, ZContact* contact) {
  auto* s = zcPtr<ZSimulationSystem>(body->system);
  if (!s || s->type != ZSYSTEM_BIPED || !other || !contact) return;
  ZRagdollSystem* r = Ragdoll(s);
  const ZCollisionGeometry* g = Geometry(other);
  if (!g || g->kind != ZBODYTYPE_PLANE || s->animType != 6 || !r->getUpParams) return;
  // Every contact of the set must have its relative velocity and be slow enough.
  auto* first = reinterpret_cast<ZSimulationContact*>(contact);
  ZSimulationContact* c = first;
  for (std::int32_t k = 0; k < first->setSize && c; ++k, c = c->next) {
    if (!(c->flags & ZSIMCONTACT_RELVELOCITY)) return;
    if (Len(c->relativeVelocity) > r->getUpParams->maxLandingSpeed) return;
    if (c->next == first) break;
  }
  if (s->actor) zcSystemSetAnimType(s, 2, nullptr);
  r->getUpState = 1;
}

void zRagdollCheckGetUp(ZSimulationSystem* s, float stepTime) {
  ZRagdollSystem* r = Ragdoll(s);
  if (r->getUpState == 0 || !r->getUpParams || s->bodyCount == 0 || !s->bodies[0]) return;
  r->getUpTimer = stepTime >= r->getUpTimer ? 0.0f : r->getUpTimer - stepTime;
  ZBody* root = s->bodies[0];
  if (r->getUpTimer > 0.0f || root->position.y > r->getUpParams->maxHeight) return;
  if (std::fabs(ZAxis(root).y) < std::cos(r->getUpParams->maxTilt)) return;
  if (r->getUpState != 1) return;
  // The get-up action: the body lets the actor go; the animation is the caller's.
  root->userData = 0;
  if (s->actor) zcSystemSetAnimType(s, 0, nullptr);
  r->getUpState = 2;
}
