// Forces, impulses, velocities and inertia of one body. The integration
// itself is the simulation's; these operations work in place and never allocate.
#include <cmath>

#include "engine/collision/body_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Works through locals, so out may be the same vector as a or b. The operand order sets the sign:
// (1,0,0) x (0,1,0) gives (0,0,1), and swapping the two gives (0,0,-1).
void CrossInto(ZVector* out, const ZVector* a, const ZVector* b) {
  const float x = a->y * b->z - a->z * b->y;
  const float y = a->z * b->x - a->x * b->z;
  const float z = a->x * b->y - a->y * b->x;
  out->x = x;
  out->y = y;
  out->z = z;
}

bool Awake(const ZBody* body) { return !(body->state & ZBODYSTATE_DISABLED); }

// v x the body's world inverse inertia (its first element alone for a constant tensor).
void ApplyWorldInverseInertia(const ZBody* body, ZVector* out, const ZVector* v) {
  // A body without geometry takes the matrix path, because there is no flag to say that its tensor
  // is uniform.
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  if (g && (g->flags & ZCOLGEOMFLAG_MOICONSTANT)) {
    const float k = body->worldInverseInertia.m[0][0];
    out->x = v->x * k;
    out->y = v->y * k;
    out->z = v->z * k;
  } else {
    zBodyRotate(out, &body->worldInverseInertia, v);
  }
}

// Builds the product in r, so out may alias a or b. The last row and column come out as identity,
// so a translation in either input is dropped.
void Multiply3(ZMatrix* out, const ZMatrix* a, const ZMatrix* b) {
  ZMatrix r = zZeroMatrix;
  r.m[3][3] = 1.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a->m[i][k] * b->m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
}

}  // namespace

// Row-vector product v M: (1,0,0) yields row 0 of m. Row 3 and w play no part and out->w is not
// written, so callers that need it set it themselves. The locals let out alias v.
void zBodyRotate(ZVector* out, const ZMatrix* m, const ZVector* v) {
  const float x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0];
  const float y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1];
  const float z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2];
  out->x = x;
  out->y = y;
  out->z = z;
}

// Snaps each axis on its own rather than by length: with a threshold of 0.1, (0.05, 2, -0.1)
// becomes (0, 2, 0). Without a simulation or a threshold hook the vector stays as it is.
void zBodyZeroSmallVelocity(ZBody* body, ZVector* v) {
  ZSimulation* simulation = zcBodySimulation(body);
  if (!simulation || !zSimulationHooks.velocityThreshold) return;
  const float t = zSimulationHooks.velocityThreshold(simulation);
  if (v->x >= -t && v->x <= t) v->x = 0.0f;
  if (v->y >= -t && v->y <= t) v->y = 0.0f;
  if (v->z >= -t && v->z <= t) v->z = 0.0f;
}

void zVectorCross(ZVector* out, const ZVector* a, const ZVector* b) { CrossInto(out, a, b); }

void zBodyClearDynamics(ZBody* body) {
  ZVector* fields[] = {&body->force, &body->torque, &body->acceleration, &body->velocity, &body->savedVelocity,
                       &body->angularAcceleration, &body->angularVelocity, &body->savedAngularVelocity};
  for (ZVector* v : fields) VectorSet4(v, 0.0f, 0.0f, 0.0f, 1.0f);
}

void zcBodyAddForce(ZBody* body, const ZVector* force, const ZVector* offset, std::uint32_t c0, std::uint32_t c1,
                    std::uint32_t c2, std::uint32_t c3) {
  // The wake comes before the Awake test, so the test sees the state that the wake leaves. A body
  // still disabled gains no force, but its debug vector is recorded all the same.
  zBodyWake(body);
  if (Awake(body)) {
    body->force.x += force->x;
    body->force.y += force->y;
    body->force.z += force->z;
    if (offset && !(body->flags & ZBODYFLAG_NOROTATION)) {
      ZVector t;
      // Torque is force x offset here, the reverse of the textbook order. zBodyImpulseResponse
      // reverses its second product as well, so the signs agree; changing one of the orders alone
      // would turn bodies the wrong way.
      CrossInto(&t, force, offset);
      body->torque.x += t.x;
      body->torque.y += t.y;
      body->torque.z += t.z;
    }
  }
  zcBodyAddDebugVector(body, offset, force, c0, c1, c2, c3);
}

void zBodyAccumulateForce(ZBody* body, float scale, const ZVector* force, const ZVector* offset) {
  if (!Awake(body)) return;
  // The scale enters before the cross product, so it reaches the torque too: force (0,8,0) at
  // scale 0.5 and offset (1,0,0) adds 4 to force.y and -4 to torque.z.
  const ZVector f = {force->x * scale, force->y * scale, force->z * scale, 0.0f};
  body->force.x += f.x;
  body->force.y += f.y;
  body->force.z += f.z;
  if (offset && !(body->flags & ZBODYFLAG_NOROTATION)) {
    ZVector t;
    CrossInto(&t, &f, offset);
    body->torque.x += t.x;
    body->torque.y += t.y;
    body->torque.z += t.z;
  }
}

void zcBodyAddTorque(ZBody* body, const ZVector* torque) {
  zBodyWake(body);
  body->torque.x += torque->x;
  body->torque.y += torque->y;
  body->torque.z += torque->z;
}

void zcBodyAddLocalTorque(ZBody* body, const ZVector* torque) {
  zBodyWake(body);
  ZVector t;
  // The accumulator is in world axes, so a torque given in the body's frame is turned by the
  // orientation before it is added.
  zBodyRotate(&t, &body->orientationMatrix, torque);
  body->torque.x += t.x;
  body->torque.y += t.y;
  body->torque.z += t.z;
}

void zcBodyAddTorqueAtPoint(ZBody* body, const ZVector* force, const ZVector* offset) {
  zBodyWake(body);
  if (Awake(body)) zBodyAddTorqueFromForce(body, force, offset);
}

// Adds the turning part of a force and leaves body->force alone. The offset is read without a
// test, so it must not be null here, unlike in zcBodyAddForce.
void zBodyAddTorqueFromForce(ZBody* body, const ZVector* force, const ZVector* offset) {
  if (!Awake(body)) return;
  ZVector t;
  CrossInto(&t, force, offset);
  body->torque.x += t.x;
  body->torque.y += t.y;
  body->torque.z += t.z;
}

void zBodyApplyImpulse(ZBody* body, float magnitude, const ZVector* direction, const ZVector* offset,
                       std::int32_t saved) {
  if (!Awake(body)) return;
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  // The impulse before mass is divided out: magnitude 10 along (0,1,0) with an inverseMass of 0.5
  // adds 5 to the y velocity. An inverseMass of 0 leaves the linear velocity unmoved.
  const ZVector j = {direction->x * magnitude, direction->y * magnitude, direction->z * magnitude, 0.0f};
  ZVector* v = saved ? &body->savedVelocity : &body->velocity;
  v->x += j.x * g->inverseMass;
  v->y += j.y * g->inverseMass;
  v->z += j.z * g->inverseMass;
  zBodyZeroSmallVelocity(body, &body->velocity);
  if (offset && !(body->flags & ZBODYFLAG_NOROTATION)) {
    ZVector t, w;
    CrossInto(&t, &j, offset);
    ApplyWorldInverseInertia(body, &w, &t);
    ZVector* av = saved ? &body->savedAngularVelocity : &body->angularVelocity;
    av->x += w.x;
    av->y += w.y;
    av->z += w.z;
  }
}

void zBodyApplyDisplacement(ZBody* body, float magnitude, const ZVector* direction, const ZVector* offset) {
  if (!Awake(body)) return;
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  // Moves the position itself instead of a velocity, by the same inverse-mass rule as an impulse.
  // The matrices derived from the orientation are not refreshed here.
  const float k = magnitude * g->inverseMass;
  body->position.x += k * direction->x;
  body->position.y += k * direction->y;
  body->position.z += k * direction->z;
  if (offset && !(body->flags & ZBODYFLAG_NOROTATION)) {
    const ZVector d = {direction->x * magnitude, direction->y * magnitude, direction->z * magnitude, 0.0f};
    ZVector t, a;
    CrossInto(&t, &d, offset);
    ApplyWorldInverseInertia(body, &a, &t);
    const ZQuaternion pure = {a.x, a.y, a.z, 0.0f};
    ZQuaternion dq;
    // First-order turn: q gains half of its product with the small rotation a. The gain is
    // perpendicular to q, so the length grows; for |a| = 0.2 the squared length becomes 1.01,
    // hence the normalise below.
    zQuaternionMultiply(&dq, &body->orientation, &pure);
    body->orientation.x += 0.5f * dq.x;
    body->orientation.y += 0.5f * dq.y;
    body->orientation.z += 0.5f * dq.z;
    body->orientation.w += 0.5f * dq.w;
    ZQuaternion q = body->orientation;
    zQuaternionNormalise(&body->orientation, &q);
  }
}

void zcBodySetVelocity(ZBody* body, const ZVector* velocity, std::int32_t space) {
  // Space 0 is the body's frame and 1 the world's. Any other value returns before the wake, so a
  // bad call does not disturb a sleeping body.
  if (space != 0 && space != 1) return;
  zBodyWake(body);
  if (space == 0) {
    zBodyRotate(&body->velocity, &body->orientationMatrix, velocity);
  } else {
    body->velocity.x = velocity->x;
    body->velocity.y = velocity->y;
    body->velocity.z = velocity->z;
  }
  body->velocity.w = 1.0f;
  zBodyZeroSmallVelocity(body, &body->velocity);
  // Copied after the small components are zeroed, so the live and saved velocities start out
  // equal.
  body->savedVelocity = body->velocity;
}

// Turns the stored world velocity back into body axes for space 0. For a space other than 0 or 1,
// out is left unwritten.
void zcBodyGetVelocity(const ZBody* body, ZVector* out, std::int32_t space) {
  if (space == 0) {
    zBodyRotate(out, &body->inverseOrientationMatrix, &body->velocity);
    out->w = 1.0f;
  } else if (space == 1) {
    *out = body->velocity;
  }
}

void zcBodySetAngularVelocity(ZBody* body, const ZVector* velocity, std::int32_t space) {
  if (space != 0 && space != 1) return;
  zBodyWake(body);
  if (space == 0) {
    zBodyRotate(&body->angularVelocity, &body->orientationMatrix, velocity);
  } else {
    body->angularVelocity.x = velocity->x;
    body->angularVelocity.y = velocity->y;
    body->angularVelocity.z = velocity->z;
  }
  body->angularVelocity.w = 1.0f;
  body->savedAngularVelocity = body->angularVelocity;
}

void zcBodyGetAngularVelocity(const ZBody* body, ZVector* out, std::int32_t space) {
  if (space == 0) {
    zBodyRotate(out, &body->inverseOrientationMatrix, &body->angularVelocity);
    out->w = 1.0f;
  } else if (space == 1) {
    *out = body->angularVelocity;
  }
}

void zcBodySetInertiaTensor(ZBody* body, const ZMatrix* tensor, std::int32_t space) {
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if (space == 0) {
    zcCollisionGeometrySetInertiaTensor(g, tensor);
  } else if (space == 1) {
    // World to body: R I R^-1 in row-vector terms.
    ZMatrix t, local;
    Multiply3(&t, &body->orientationMatrix, tensor);
    Multiply3(&local, &t, &body->inverseOrientationMatrix);
    zcCollisionGeometrySetInertiaTensor(g, &local);
  } else {
    return;
  }
  // The tensor is stored in the geometry, while worldInverseInertia is the body's own turned copy,
  // so it must be rebuilt after either branch.
  zBodyUpdateInverseInertia(body);
}

void zcBodyGetInertiaTensor(const ZBody* body, ZMatrix* out, std::int32_t space) {
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  if (space == 0) {
    zcCollisionGeometryGetInertiaTensor(g, out);
  } else if (space == 1) {
    ZMatrix local, t;
    zcCollisionGeometryGetInertiaTensor(g, &local);
    // The opposite product to the setter's, R^-1 I R, so a world tensor that was set reads back
    // the same while the orientation stands, apart from rounding.
    Multiply3(&t, &body->inverseOrientationMatrix, &local);
    Multiply3(out, &t, &body->orientationMatrix);
  }
}

void zcBodyGetInverseInertiaTensor(const ZBody* body, ZMatrix* out, std::int32_t space) {
  if (space == 0) {
    zcCollisionGeometryGetInverseInertiaTensor(zcBodyGeometry(body), out);
  } else if (space == 1) {
    *out = body->worldInverseInertia;
  }
}

void zBodyUpdateInverseInertia(ZBody* body) {
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!g) return;
  // A uniform tensor k times identity is the same in every orientation, since R^-1 k R = k, so the
  // two products can be skipped.
  if (g->flags & ZCOLGEOMFLAG_MOICONSTANT) {
    body->worldInverseInertia = g->inverseInertia;
    return;
  }
  // A world vector v turns into body space by v R^-1, meets the inverse
  // tensor, and turns back by R: R^-1 I^-1 R as a row-vector product.
  ZMatrix local, t;
  // Fetched through the getter because the stored matrix may carry diagonal copies in its first
  // row, which the products below would take for real off-diagonal terms.
  zcCollisionGeometryGetInverseInertiaTensor(g, &local);
  Multiply3(&t, &body->inverseOrientationMatrix, &local);
  Multiply3(&body->worldInverseInertia, &t, &body->orientationMatrix);
}

// Velocity change at offset r for a unit impulse along n: the linear part plus r x w. With inverse
// mass 0.5, uniform inverse inertia 0.25, r = (1,0,0) and n = (0,1,0), w is (0,0,-0.25) and the
// result (0,0.75,0).
void zBodyImpulseResponse(const ZBody* body, ZVector* out, const ZVector* r, const ZVector* n) {
  const float im = zcBodyGeometry(body)->inverseMass;
  ZVector result = {im * n->x, im * n->y, im * n->z, 1.0f};
  if (!(body->flags & ZBODYFLAG_NOROTATION)) {
    ZVector t, w, a;
    CrossInto(&t, n, r);
    ApplyWorldInverseInertia(body, &w, &t);
    CrossInto(&a, r, &w);
    result.x += a.x;
    result.y += a.y;
    result.z += a.z;
  }
  out->x = result.x;
  out->y = result.y;
  out->z = result.z;
}

// The response measured along n, which is the inverse mass felt at that point. At 0.75, an impulse
// of 4 along a unit n changes the speed there by 3.
float zBodyPointVelocityChange(const ZBody* body, const ZVector* r, const ZVector* n) {
  if (body->flags & ZBODYFLAG_NOROTATION) {
    return zcBodyGeometry(body)->inverseMass * (n->x * n->x + n->y * n->y + n->z * n->z);
  }
  ZVector v;
  zBodyImpulseResponse(body, &v, r, n);
  return v.x * n->x + v.y * n->y + v.z * n->z;
}

void zBodyPairAngularSolve(const ZBody* a, const ZBody* b, ZVector* out, const ZVector* in) {
  const ZCollisionGeometry* ga = zcBodyGeometry(a);
  const ZCollisionGeometry* gb = zcBodyGeometry(b);
  if ((ga->flags & ZCOLGEOMFLAG_MOICONSTANT) && (gb->flags & ZCOLGEOMFLAG_MOICONSTANT)) {
    // Two uniform tensors reduce the system to one division: 0.25 + 0.25 gives k = 0.5, so (1,0,2)
    // solves to (2,0,4).
    const float k = a->worldInverseInertia.m[0][0] + b->worldInverseInertia.m[0][0];
    out->x = in->x / k;
    out->y = in->y / k;
    out->z = in->z / k;
    return;
  }
  ZMatrix sum = a->worldInverseInertia;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sum.m[i][j] += b->worldInverseInertia.m[i][j];
  zSolve3x3GaussSeidel(&sum, out, in);
}

void zBodyDefaultDragCallback(ZSimulation* simulation, ZBody* body, void*, void*, float* linear, float* angular) {
  const float k = 18.849556f * zcBodyGeometry(body)->radius;
  // Both factors start at zero, so without a simulation or a material hook the drag comes out as
  // zero. Either output pointer may be null.
  float a = 0.0f, b = 0.0f;
  if (simulation && zSimulationHooks.materialDrag) zSimulationHooks.materialDrag(simulation, body->material, &a, &b);
  if (linear) *linear = k * a;
  if (angular) *angular = k * b;
}
