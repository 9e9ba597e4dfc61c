// Material pairs and the mass of a body from its material's density.
#include "engine/physics/physics_internal.h"

// Looks up or mixes the contact values of materials a and b. The order matters: drag in the mixed
// case comes from a alone, and the full table may hold different entries for (a, b) and (b, a).
void zcSimulationGetMaterialPair(const ZSimulation* s, std::int32_t a, std::int32_t b, float* restitution,
                                 float* friction, float* rollingFriction, float* linearDrag, float* angularDrag,
                                 float* stickiness) {
  ZMaterial m;
  const std::int32_t c = s->materialCount;
  if (a >= c || a < 0) {
    // a is tested first, so these values also apply when both indices are out of range.
    m = {0.6f, 0.6f, 0.99f, 0.6f, 500.0f, 0.0f};
  } else if (b >= c || b < 0) {
    m = {0.5f, 0.5f, 0.01f, 0.6f, 500.0f, 0.0f};
  } else if (s->createFlags & ZSIMCREATE_COMPRESSED2DMATERIALTABLE) {
    const std::int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    // Upper triangle stored row by row, diagonal included: with c = 3, the pair (2, 1) gives lo 1,
    // hi 2 and index 3 - 1 + 2 = 4 of 6 entries.
    m = s->materials[lo * c - lo * (lo + 1) / 2 + hi];
  } else if (s->createFlags & ZSIMCREATE_2DMATERIALTABLE) {
    m = s->materials[a + b * c];
  } else {
    const ZMaterial& ma = s->materials[a];
    const ZMaterial& mb = s->materials[b];
    m.restitution = ma.restitution * mb.restitution;
    m.friction = ma.friction * mb.friction;
    // Combines the losses, so 0.01 and 0.05 give 1 - 0.95 * 0.99 = 0.0595.
    m.rollingFriction = 1.0f - (1.0f - mb.rollingFriction) * (1.0f - ma.rollingFriction);
    m.stickiness = ma.stickiness + mb.stickiness;
    m.linearDrag = ma.linearDrag;
    m.angularDrag = ma.angularDrag;
  }
  if (restitution) *restitution = m.restitution;
  if (friction) *friction = m.friction;
  if (rollingFriction) *rollingFriction = m.rollingFriction;
  if (linearDrag) *linearDrag = m.linearDrag;
  if (angularDrag) *angularDrag = m.angularDrag;
  if (stickiness) *stickiness = m.stickiness;
}

void zcSimulationSetBodyMassFromDensity(ZSimulation* s, ZBody* body, std::int32_t rescale) {
  ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!g) return;
  if (!s->densities || body->material < 0 || body->material >= s->materialCount) {
    zkPrintError("zcSimulationSetBodyMassFromDensity: No density for material %d\n", body->material);
    return;
  }
  const float old = g->mass;
  // Volume goes with the cube of length: a worldScale of 2 multiplies the mass by 1/8.
  const float scale = s->worldScale != 0.0f ? 1.0f / (s->worldScale * s->worldScale * s->worldScale) : 1.0f;
  const float mass = s->densities[body->material] * s->densityScale * scale * g->volume;
  g->mass = mass;
  g->inverseMass = mass != 0.0f ? 1.0f / mass : 0.0f;
  // With no old mass there is no ratio, so the tensor stays as it was.
  if (!rescale || old == 0.0f) return;
  // For an unchanged shape, inertia is proportional to mass.
  const float ratio = mass / old;
  ZMatrix t;
  zcCollisionGeometryGetInertiaTensor(g, &t);
  if (g->flags & ZCOLGEOMFLAG_MOIVECTOR) t.m[0][1] = t.m[0][2] = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] *= ratio;
  zcCollisionGeometrySetInertiaTensor(g, &t);
  zBodyUpdateInverseInertia(body);
}
