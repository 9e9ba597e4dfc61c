// Per-body forces of the advance, the integrators and the rest rules.
#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// Shortens a vector to length max and keeps its direction; max of zero or less means no limit. For
// (6, 8, 0) and max 5, 100 exceeds 25, k is 0.5 and the result is (3, 4, 0).
void ClampSpeed(ZVector* v, float max) {
  if (max <= 0.0f) return;
  const float l2 = Len2(*v);
  if (l2 > max * max) {
    const float k = max / std::sqrt(l2);
    v->x *= k;
    v->y *= k;
    v->z *= k;
  }
}

// A body whose state is not a number is stopped where it last stood, and reported once.
bool Sane(ZBody* b) {
  if (Finite(b->velocity) && Finite(b->angularVelocity) && Finite(b->force) && Finite(b->torque) &&
      Finite(b->position) && std::isfinite(b->orientation.x) && std::isfinite(b->orientation.y) &&
      std::isfinite(b->orientation.z) && std::isfinite(b->orientation.w))
    return true;
  zkPrintError("zSimulationApplyBodyForces: *** WARNING *** body %08x has a value that is not a number; "
               "it is put to rest at its last position\n",
               zcRef(b));
  ZVector* cleared[] = {&b->velocity, &b->angularVelocity, &b->force, &b->torque, &b->acceleration,
                        &b->angularAcceleration, &b->savedVelocity, &b->savedAngularVelocity, &b->motion};
  for (ZVector* v : cleared) SetOrigin(v);
  if (!Finite(b->position) || !std::isfinite(b->orientation.w)) {
    // Falls back to the last pose, and to the world origin and no rotation if that is not finite
    // either.
    ZVector p = Finite(b->lastPosition) ? b->lastPosition : Vec(0.0f, 0.0f, 0.0f);
    ZQuaternion q = b->lastOrientation;
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))) q = {0, 0, 0, 1};
    b->orientation = q;
    b->savedOrientation = q;
    zMatrixFromQuaternion(&b->orientationMatrix, &q);
    // For a unit quaternion the conjugate is the inverse rotation. Both matrices are rebuilt
    // before the inverse inertia is updated, so that they agree with the restored orientation.
    const ZQuaternion conj = {-q.x, -q.y, -q.z, q.w};
    zMatrixFromQuaternion(&b->inverseOrientationMatrix, &conj);
    zBodyUpdateInverseInertia(b);
    zcBodySetPosition(b, &p, 3, 1);
  }
  // The saved pose is what the integrator writes its results to, so it must match too, or a bad
  // value could return from there.
  b->savedPosition = b->position;
  b->savedOrientation = b->orientation;
  zcBodyDisable(b);
  return false;
}

// Moves the step's totals to lastForce and lastTorque and empties the accumulators, so that a
// force acts for one step unless it is applied again.
void FinishIntegration(ZBody* b) {
  b->lastForce = b->force;
  b->lastTorque = b->torque;
  SetOrigin(&b->force);
  SetOrigin(&b->torque);
}

}  // namespace

std::int32_t zSimulationApplyBodyForces(ZSimulation* s, ZBody* b, float h) {
  // Sane runs before the test for disabled bodies, so a resting body with a bad value is repaired
  // as well.
  if (!Moving(b) || !Sane(b) || Disabled(b)) return 1;
  ClampSpeed(&b->velocity, s->maxSpeed);
  ClampSpeed(&b->angularVelocity, s->maxAngularSpeed);
  // Speeds are clamped first, so the callback and the drag below work with limited velocities.
  s->forceCallback(s, b, h);
  if (!(s->flags & ZSIM_NOAIRRESISTANCE) && !(b->flags & ZBODYFLAG_NOAIRRESISTANCE)) {
    float kl = 0.0f, ka = 0.0f;
    auto drag = zcFunction<ZBodyDragCallback>(b->dragCallback);
    if (drag) drag(s, b, &b->velocity, &b->angularVelocity, &kl, &ka);
    // Drag is proportional to speed and opposes it: viscosity 0.5, coefficient 0.2 and speed 10
    // give a force of 1 against the motion. With no drag callback both coefficients stay zero.
    SubFrom(&b->force, Scale(b->velocity, s->viscosity * kl));
    SubFrom(&b->torque, Scale(b->angularVelocity, s->viscosity * ka));
  }
  // Forces that a caller handed in as not-a-number must not reach the integrator.
  Sane(b);
  return 1;
}

void zSimulationDefaultForceCallback(ZSimulation* s, ZBody* b, float h) {
  if (!(s->flags & ZSIM_NOGRAVITY) && !(b->flags & ZBODYFLAG_NOGRAVITY)) {
    const ZCollisionGeometry* g = Geometry(b);
    // A locked body cannot fall, so gravity reaches it only as a torque about its pivot, and only
    // when the centre of mass lies away from that pivot.
    if (b->state == ZBODYSTATE_LOCKED) {
      if (!(b->flags & ZBODYFLAG_NOROTATION) && g &&
          (g->centreOfMass.x != g->centreOfRotation.x || g->centreOfMass.y != g->centreOfRotation.y ||
           g->centreOfMass.z != g->centreOfRotation.z) &&
          !Disabled(b)) {
        const ZVector d = ToWorld(b, Sub(g->centreOfMass, g->centreOfRotation));
        // Direction of the part of gravity at right angles to the arm, as the part along the arm
        // cannot turn the body. For d = (1, 0, 0) and gravity (0, -10, 0), t is (0, -1, 0); with
        // mass 2 the force ft is (0, -20, 0).
        const ZVector t = Unit(Cross(Cross(d, s->gravity), d));
        const ZVector weight = Scale(s->gravity, g->mass);
        const ZVector ft = Scale(t, Dot(weight, t));
        AddTo(&b->torque, Cross(ft, d));
      }
    } else if (g) {
      // Scaled by mass, which the inverse mass in the integrator cancels, so all free bodies fall
      // alike. Without geometry there is no mass and no weight.
      AddTo(&b->force, Scale(s->gravity, g->mass));
    }
  }
  // Controllers run even when gravity is switched off.
  for (ZController* c = zcBodyFirstController(b); c; c = c->next) zControllerEffect(c, h);
}

void zSimulationIntegrate(ZSimulation* s, ZBody* b, float h) {
  // Leaves before FinishIntegration, so the forces of such a body are not cleared here.
  if (b->flags & ZBODYFLAG_NOINTEGRATE) return;
  const ZCollisionGeometry* g = Geometry(b);
  const float im = g ? g->inverseMass : 0.0f;
  switch (s->integratorType) {
    // Semi-implicit Euler: the new velocity is found first and then moves the body. From rest with
    // acceleration -10 and h = 0.1 the velocity is -1 and the motion -0.1, not 0. Results go to
    // the saved fields; position and velocity keep their old values.
    case 0: {
      b->acceleration = Scale(b->force, im);
      b->savedVelocity = Add(b->velocity, Scale(b->acceleration, h));
      b->motion = Scale(b->savedVelocity, h);
      b->savedPosition = Add(b->position, b->motion);
      if (!(b->flags & ZBODYFLAG_NOROTATION)) {
        b->angularAcceleration = InverseInertiaApply(b, b->torque);
        b->savedAngularVelocity = Add(b->angularVelocity, Scale(b->angularAcceleration, h));
        const ZQuaternion w = {b->savedAngularVelocity.x, b->savedAngularVelocity.y, b->savedAngularVelocity.z, 0.0f};
        ZQuaternion dq;
        // The product with the spin as a pure quaternion, times half the step, is the change of
        // orientation. Adding it alters the length slightly, hence the normalising.
        zQuaternionMultiply(&dq, &b->orientation, &w);
        const float k = 0.5f * h;
        const ZQuaternion q = {b->orientation.x + k * dq.x, b->orientation.y + k * dq.y, b->orientation.z + k * dq.z,
                               b->orientation.w + k * dq.w};
        zQuaternionNormalise(&b->savedOrientation, &q);
      }
      break;
    }
    case 1: {
      // Velocity follows from the force alone, with no memory of the previous velocity: force 10
      // and inverse mass 0.5 give 5, and no force means no linear motion. Spin, in contrast, is
      // still carried over from the last step.
      b->savedVelocity = Scale(b->force, im);
      b->motion = Scale(b->savedVelocity, h);
      b->savedPosition = Add(b->position, b->motion);
      if (!(b->flags & ZBODYFLAG_NOROTATION) && g) {
        ZMatrix inertia, inverse;
        zcCollisionGeometryGetInertiaTensor(g, &inertia);
        zcCollisionGeometryGetInverseInertiaTensor(g, &inverse);
        const ZVector w = b->angularVelocity;
        const ZVector iw = Rotate(inertia, w);
        b->angularAcceleration = Rotate(inverse, Add(b->torque, Cross(w, iw)));
        b->savedAngularVelocity = Add(w, Scale(b->angularAcceleration, h));
        const ZQuaternion wq = {b->savedAngularVelocity.x, b->savedAngularVelocity.y, b->savedAngularVelocity.z, 0.0f};
        ZQuaternion dq;
        // The operands stand the other way round from case 0. That order decides whether the spin
        // is read in the body's frame or the world's, so the two must not be merged.
        zQuaternionMultiply(&dq, &wq, &b->orientation);
        const float k = 0.5f * h;
        const ZQuaternion q = {b->orientation.x + k * dq.x, b->orientation.y + k * dq.y, b->orientation.z + k * dq.z,
                               b->orientation.w + k * dq.w};
        zQuaternionNormalise(&b->savedOrientation, &q);
      }
      break;
    }
    // Position Verlet: here the velocity field holds the previous position, so d must be taken
    // before it is overwritten. With previous 1.0, current 1.2, acceleration -10 and h = 0.1, the
    // new position is 1.2 + 0.2 - 0.1 = 1.3. It is written straight to position, not to the saved
    // fields, and orientation is left alone.
    case 5: {
      const ZVector a = Scale(b->force, im);
      const ZVector d = Sub(b->position, b->velocity);
      b->velocity = b->position;
      b->velocity.w = 1.0f;
      for (float* c : {&b->velocity.x, &b->velocity.y, &b->velocity.z})
        if (*c >= -s->zeroThreshold && *c <= s->zeroThreshold) *c = 0.0f;
      b->position = Add(b->position, Add(d, Scale(a, h * h)));
      break;
    }
    // The types that do nothing still reach FinishIntegration, so their forces do not build up.
    case 2:
      zkPrintError("zSimulationIntegrate: Unknown integrator type: %d\n", s->integratorType);
      break;
    case 3:
    case 4:
      zkPrintError("zSimulationIntegrate: Unimplemented integrator type: %d\n", s->integratorType);
      break;
    default:
      zkPrintError("zSimulationIntegrate: Unknown integrator type: %d\n", s->integratorType);
      break;
  }
  FinishIntegration(b);
}

void zSimulationTestRest(ZSimulation* s, ZBody* b) {
  if (s->createFlags & ZSIMCREATE_NOAUTOBODYDISABLING) return;
  if (b->flags & ZBODYFLAG_NODISABLE) return;
  if (b->flags & ZBODYFLAG_ONLYVERTICALDISABLE) {
    const ZMatrix& m = b->orientationMatrix;
    if (std::fabs(1.0f - std::fabs(m.m[0][1] + m.m[1][1] + m.m[2][1])) > 0.01f) return;
  }
  // Both sides are squares, which avoids the roots. All four values must be below their limits;
  // one that is not withdraws readiness. The body is only marked here, and the disable functions
  // below act on the mark.
  if (Len2(b->velocity) < s->disableVelocity2 && Len2(b->acceleration) < s->disableAcceleration2 &&
      Len2(b->angularVelocity) < s->disableAngularVelocity2 &&
      Len2(b->angularAcceleration) < s->disableAngularAcceleration2) {
    b->state |= ZBODYSTATE_READYTODISABLE;
  } else {
    b->state &= ~ZBODYSTATE_READYTODISABLE;
  }
}

// Puts connected bodies to rest together: a group is disabled only if every awake member is ready.
// If A and B are ready but C still moves, all three stay awake.
void zSimulationDisableGroups(ZSimulation* s) {
  zSimulationBuildConstraintGroups(s, 3);
  ForEachBody(s, [&](ZBody* b) {
    if (!Disabled(b)) b->state |= ZBODYSTATE_DISABLINGNOTCHECKED;
  });
  ZBody* head = s->bodyRing;
  for (ZBody* b = RingNext(head); b != head; b = RingNext(b)) {
    if (!(b->state & ZBODYSTATE_DISABLINGNOTCHECKED)) continue;
    // Group 0 means the body belongs to no group and decides for itself.
    if (b->constraintGroup == 0) {
      if (b->state & ZBODYSTATE_READYTODISABLE) zcBodyDisable(b);
      b->state &= ~ZBODYSTATE_DISABLINGNOTCHECKED;
      continue;
    }
    const std::int32_t group = b->constraintGroup;
    bool ready = (b->state & ZBODYSTATE_READYTODISABLE) != 0;
    ZBody* tail = b;
    // Collects the later members of the ring and chains them through restNext. Clearing their mark
    // keeps the outer loop from handling the group again.
    for (ZBody* o = RingNext(b); o != head; o = RingNext(o)) {
      if (o->constraintGroup != group || !(o->state & ZBODYSTATE_DISABLINGNOTCHECKED)) continue;
      o->state &= ~ZBODYSTATE_DISABLINGNOTCHECKED;
      tail->restNext = zcRef(o);
      tail = o;
      if (!(o->state & ZBODYSTATE_READYTODISABLE)) ready = false;
    }
    tail->restNext = 0;
    if (ready) {
      // The chain is closed into a ring, which for a single member is a link to itself. The walk
      // reads the next link before disabling a body and stops on coming back to b.
      tail->restNext = zcRef(b);
      for (ZBody* o = b;;) {
        ZBody* next = zcBodyRestNext(o);
        zcBodyDisable(o);
        if (!next || next == b) break;
        o = next;
      }
    }
  }
}

void zSimulationDisableQuick(ZSimulation* s) {
  // A rag doll that lies still under physics rests as a whole: every limb ready,
  // none resting yet, touching nothing that moves and in no joint group.
  auto quiet = [](const ZBody* b) {
    // A missing limb counts as not quiet and so keeps its whole system awake.
    return b && !Disabled(b) && (b->state & ZBODYSTATE_READYTODISABLE) &&
           !(b->flags & ZBODYFLAG_INCONTACTWITHMOVING) && b->jointGroup == 0;
  };
  for (ZSimulationSystem* system = zcSimulationFirstSystem(s); system; system = zcSimulationNextSystem(s, system)) {
    if (system->type != ZSYSTEM_BIPED || system->animType != 6 || system->bodyCount == 0) continue;
    bool still = true;
    for (std::int32_t i = 0; i < system->bodyCount && still; ++i) still = quiet(system->bodies[i]);
    if (!still) continue;
    for (std::int32_t i = 1; i < system->bodyCount; ++i) zcBodyDisable(system->bodies[i]);
    zcBodyDisable(system->bodies[0]);
  }
  ForEachBody(s, [&](ZBody* b) {
    // Members of a system are left out, so a limb cannot be put to rest alone by this loop.
    if (Disabled(b) || (b->flags & ZBODYFLAG_INCONTACTWITHMOVING) || b->jointGroup != 0 || b->systemType != 0)
      return;
    if (b->state & ZBODYSTATE_READYTODISABLE) zcBodyDisable(b);
  });
}
