// Contact forces and impulses: the spring-damper contact model, friction,
// rolling friction, sticky springs, restitution impulses, the pair impulse
// they share and the relative motion of two bodies at a point. Also the
// debug-vector buffer the forces are recorded in.
#include <cstring>

#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// Owns the recorded entries. zDebugVectors points here only while a buffer is allocated, so a null
// zDebugVectors means recording is off.
ZDebugVectorBuffer gDebugBuffer = {nullptr, 0, 0};

// The sub-mesh of a hierarchy mesh that a contact names, when the body is such a mesh.
const ZCollisionMesh* SubMesh(const ZBody* b, const ZContact* record, bool sideB) {
  // A null result tells the caller that no sub-mesh motion has to be added to the body's own. That
  // is the answer for a missing body or record, for a body flagged against animation velocities
  // and for one that is not a hierarchy mesh.
  if (!b || !record || (b->flags & ZBODYFLAG_NOANIMVELOCITIES)) return nullptr;
  if (!IsHierarchyMesh(zcBodyGeometry(b))) return nullptr;
  return sideB ? zcContactMeshB(record) : zcContactMeshA(record);
}

// g: the body's geometry.
std::int32_t MaterialOf(const ZBody* b, const ZCollisionGeometry* g, const ZContact* c, bool sideB) {
  // A mesh can carry several materials, so the contact says which one was touched; other kinds of
  // body have one material for the whole body.
  if (g && g->kind == ZBODYTYPE_MESH) return sideB ? c->materialB : c->materialA;
  return b->material;
}

ZVector WorldLever(const ZBody* b, const ZVector& lever) { return ToWorld(b, lever); }

}  // namespace

// ---------------------------------------------------------------------------
// Debug vectors

void zcDebugVectorsCreate(std::int32_t capacity) {
  // The old buffer goes first, so a second call replaces it and a capacity of 0 or less just turns
  // recording off. zDebugVectors is set again only at the end, so each early return leaves it null
  // rather than pointing at freed entries.
  zkHeapFree(gDebugBuffer.entries);
  gDebugBuffer = {nullptr, 0, 0};
  zDebugVectors = nullptr;
  if (capacity <= 0) return;
  // Worked out wide: a buffer past the largest block is refused, never cut short.
  const std::size_t bytes = sizeof(ZDebugVector) * static_cast<std::size_t>(capacity);
  // The test has to come before the cast to unsigned int in the allocation below, which could
  // otherwise wrap to a small block that is then used with the full capacity.
  if (bytes > kLargestBlock) {
    zkPrintError("zcDebugVectorsInit: *** ERROR *** %d vectors pass the largest heap block; none are kept\n", capacity);
    return;
  }
  gDebugBuffer.entries = static_cast<ZDebugVector*>(Alloc(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  if (!gDebugBuffer.entries) return;
  gDebugBuffer.capacity = capacity;
  zDebugVectors = &gDebugBuffer;
}

void zcDebugVectorsClear() {
  // Only the count is reset; the entries stay allocated and are written over.
  if (zDebugVectors) zDebugVectors->count = 0;
}

void zBodyAddForceVector(ZBody* body, const ZVector* offset, const ZVector* force, std::uint32_t r, std::uint32_t g,
                         std::uint32_t b, std::uint32_t a) {
  zcBodyAddDebugVector(body, offset, force, r, g, b, a);
}

// ---------------------------------------------------------------------------
// Relative motion

void zSimulationRelativeVelocity(ZVector* out, const ZSimulation* s, const ZBody* a, const ZBody* b,
                                 const ZVector* point, const ZContact* recordA, const ZContact* recordB) {
  (void)recordA;
  // Only the second body's sub-mesh counts; the first body's record is ignored.
  const ZCollisionMesh* sub = SubMesh(b, recordB, true);
  ZVector v;
  // Without angular effects the point plays no part: the result is the difference of the linear
  // velocities.
  if (s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) {
    v = Vec(a->velocity.x, a->velocity.y, a->velocity.z);
    if (b) v = Sub(v, b->velocity);
    if (sub) v = Sub(v, *zCollisionMeshField<ZVector>(sub, ZCMESH_LINEARVELOCITY));
  } else {
    v = PointVelocity(a, Sub(*point, a->position));
    if (b) v = Sub(v, PointVelocity(b, Sub(*point, b->position)));
    if (sub && !(s->flags & ZSIM_NOANIMVELOCITIES)) {
      const ZVector lv = *zCollisionMeshField<ZVector>(sub, ZCMESH_LINEARVELOCITY);
      const ZVector av = *zCollisionMeshField<ZVector>(sub, ZCMESH_ANGULARVELOCITY);
      const ZVector origin = *zCollisionMeshField<ZVector>(sub, ZCMESH_POSITION);
      // The sub-mesh moves relative to its body, so its velocity at the point comes off on top of
      // the body's. The cross product is lever x angular velocity, the reverse of the textbook
      // order; the accelerations below and the torques (force x lever) are reversed in the same
      // way, so swapping one alone would flip the spin's sign.
      v = Sub(v, Add(lv, Cross(Sub(*point, origin), av)));
    }
  }
  v.w = 1.0f;
  *out = v;
}

// Acceleration of a minus that of b at the point. With fromAccumulators set it is worked out from
// the force and torque gathered so far; otherwise the accelerations stored in the bodies are used.
// Bodies that may not rotate contribute their linear part only.
void zSimulationRelativeAcceleration(ZVector* out, const ZSimulation* s, const ZBody* a, const ZBody* b,
                                     const ZVector* point, std::int32_t fromAccumulators) {
  auto linear = [&](const ZBody* body) {
    return fromAccumulators ? Scale(body->force, InverseMass(body))
                            : Vec(body->acceleration.x, body->acceleration.y, body->acceleration.z);
  };
  auto of = [&](const ZBody* body) {
    ZVector acc = linear(body);
    if (!(s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) && !(body->flags & ZBODYFLAG_NOROTATION)) {
      const ZVector alpha = fromAccumulators ? InverseInertiaApply(body, body->torque) : body->angularAcceleration;
      acc = Add(acc, Cross(Sub(*point, body->position), alpha));
    }
    return acc;
  };
  ZVector r = of(a);
  if (b) r = Sub(r, of(b));
  r.w = 1.0f;
  *out = r;
}

// ---------------------------------------------------------------------------
// Impulses

void zSimulationApplyPairImpulse(ZSimulation* s, ZBody* a, ZBody* b, const ZVector* point, float factor,
                                 const ZVector* u, float bound) {
  ZVector v;
  // With u given, only the velocity along u is changed, which lets callers treat the normal and
  // the tangential part apart. Without it, the whole relative velocity at the point is measured.
  if (u) {
    v = *u;
  } else if (Moving(a)) {
    zSimulationRelativeVelocity(&v, s, a, b, point, nullptr, nullptr);
  } else if (b) {
    // The first body passed is read without a null test, so b goes first here. The sign is then
    // turned back to keep v as a relative to b.
    zSimulationRelativeVelocity(&v, s, b, a, point, nullptr, nullptr);
    v = Neg(v);
  } else {
    return;
  }
  const float c = Len(v);
  // Written as a negated test so that NaN is refused along with zero, before the division by c.
  if (!(c > 0.0f) || !std::isfinite(c)) return;
  const ZVector n = Scale(v, 1.0f / c);
  float e = 0.0f;
  ZVector ra = {}, rb = {};
  const bool movingA = Moving(a), movingB = Moving(b);
  const ZCollisionGeometry* ga = movingA ? zcBodyGeometry(a) : nullptr;
  const ZCollisionGeometry* gb = movingB ? zcBodyGeometry(b) : nullptr;
  if (movingA) {
    // e gathers how much the relative velocity along n changes per unit of impulse. A body that
    // does not move adds nothing to it and gets no impulse below.
    ra = Sub(*point, a->position);
    e += Dot(ImpulseResponse(a, ga, ra, n), n);
  }
  if (movingB) {
    rb = Sub(*point, b->position);
    e += PointVelocityChange(b, gb, rb, n);
  }
  // Zero here means that neither body can respond, for instance when both are immovable.
  if (!(e != 0.0f) || !std::isfinite(e)) return;
  // The impulse that takes away the given fraction of the speed: with c = 4, e = 2 and factor 1, g
  // is 2, and g * e = 4 cancels all of it. A factor above 1 turns the motion round, which
  // restitution relies on.
  float g = c * factor / e;
  // A bound of 0 means no limit. Otherwise g is held within plus or minus the bound: with a bound
  // of 3, a g of 5 becomes 3.
  if (bound != 0.0f) g = g > bound ? bound : g < -bound ? -bound : g;
  if (movingA) ApplyImpulse(a, ga, -g, n, &ra);
  if (movingB) ApplyImpulse(b, gb, g, n, &rb);
}

// Handles one contact record: sticky springs, then damping and friction as immediate impulses,
// then the spring force into the accumulators, then rolling friction straight on the angular
// velocities. h scales the damping only; friction is limited through the last frame time.
void zSimulationDefaultPenetrationCallback(ZSimulation* s, ZSimulationContact* c, float h) {
  ZBody* a = c->bodyA;
  ZBody* b = c->bodyB;
  const bool friction = !(s->flags & ZSIM_NOFRICTION);
  const bool damping = !(s->flags & ZSIM_NODAMPING);
  const bool rolling = !(s->flags & ZSIM_NOROLLINGFRICTION);
  const bool sticky = !(s->flags & ZSIM_NOSTICKINESS);
  const std::int32_t n = c->setSize > 0 ? c->setSize : 1;
  const ZCollisionGeometry* ga = zcBodyGeometry(a);
  const ZCollisionGeometry* gb = b ? zcBodyGeometry(b) : nullptr;
  float mu = 0.0f;
  if (friction || sticky) {
    const std::int32_t ma = MaterialOf(a, ga, &c->contact, false);
    const std::int32_t mb = b ? MaterialOf(b, gb, &c->contact, true) : ma;
    float stick = 0.0f;
    zcSimulationGetMaterialPair(s, ma, mb, nullptr, &mu, nullptr, nullptr, nullptr, &stick);
    if (sticky && stick > 0.0f) zSimulationMakeStickySprings(s, c, stick);
  }
  const float im = (ga ? ga->inverseMass : 0.0f) + (gb ? gb->inverseMass : 0.0f);
  // Dividing by the summed inverse masses makes the approach acceleration independent of mass.
  // With a spring of 100, a depth of 0.1 and inverse masses of 1 and 1, f is 5; each body
  // accelerates by 5, together 10 = 100 * 0.1.
  float f = im != 0.0f ? s->contactSpring * c->contact.depth / im : 0.0f;
  const bool compensate =
      !((a->flags & ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION) || (b && (b->flags & ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION)));
  // The records of a set share the load: the 5 above becomes 1.25 for each of four contacts.
  // Either body's flag switches this off for the pair.
  if (compensate) f /= static_cast<float>(n);
  const ZVector& normal = c->contact.normal;
  if (damping || friction) {
    if (!(c->flags & ZSIMCONTACT_RELVELOCITY)) ComputeRelativeVelocity(s, c);
    const float vn = Dot(c->relativeVelocity, normal);
    if (friction) {
      ZVector t = Sub(c->relativeVelocity, Scale(normal, vn));
      // Tiny components are cleared so that rounding noise is not normalised into a full-length
      // friction direction.
      for (float* k : {&t.x, &t.y, &t.z})
        if (std::fabs(*k) < 1e-10f) *k = 0.0f;
      const float sl = Len(t);
      t = sl > 0.0f ? Scale(t, 1.0f / sl) : Vec(0.0f, 0.0f, 0.0f);
      c->frictionDirection = t;
      c->flags |= ZSIMCONTACT_FRICTIONDIR;
      // The normal points from b towards a, so a negative vn means the bodies are closing in.
      // Separating bodies are not damped.
      if (damping && vn < 0.0f) {
        const ZVector along = Scale(normal, vn);
        zSimulationApplyPairImpulse(s, a, b, &c->contact.point, h * s->contactDamping, &along, 0.0f);
      }
      if (sl > 0.0f) {
        const ZVector along = Scale(t, sl);
        // Tries to stop the sliding completely (factor 1), but no harder than mu times the normal
        // force over the last frame: Coulomb's limit written as an impulse.
        zSimulationApplyPairImpulse(s, a, b, &c->contact.point, 1.0f, &along, mu * f * s->lastFrameTime);
      }
    } else if (damping && vn < 0.0f) {
      const ZVector along = Scale(normal, vn);
      zSimulationApplyPairImpulse(s, a, b, &c->contact.point, h * s->contactDamping, &along, 0.0f);
    }
  }
  const ZVector F = Scale(normal, f);
  const ZVector leverA = WorldLever(a, c->leverA);
  Wake(a);
  AccumulateForce(a, 1.0f, F, &leverA);
  zBodyAddForceVector(a, &leverA, &F, 255, 0, 0, 127);
  if (Moving(b)) {
    // b is woken before Disabled is asked, so the test sees its state after the wake.
    Wake(b);
    if (!Disabled(b)) {
      const ZVector leverB = WorldLever(b, c->leverB);
      const ZVector mF = Neg(F);
      AccumulateForce(b, 1.0f, mF, &leverB);
      zBodyAddForceVector(b, &leverB, &mF, 255, 0, 0, 127);
    }
  }
  if (rolling) {
    float roll = 0.0f;
    zcSimulationGetMaterialPair(s, a->material, b ? b->material : a->material, nullptr, nullptr, &roll, nullptr,
                                nullptr, nullptr);
    // Each record takes its share of the spin: with roll 0.2 and four contacts k is 0.95, and four
    // such calls leave about 0.81 of it.
    const float k = 1.0f - roll / static_cast<float>(n);
    for (ZBody* body : {a, b}) {
      if (!body || !Moving(body)) continue;
      ZActorLink* link = zcBodyActorLink(body);
      // Bodies driven by their actor keep their angular velocity.
      if (link && (link->flags & ZACTORLINK_ACTORDRIVEN)) continue;
      body->angularVelocity.x *= k;
      body->angularVelocity.y *= k;
      body->angularVelocity.z *= k;
    }
  }
}

// Differs from the default callback in that the spring force acts at the centres of mass and the
// torque is added separately from a reduced lever. Friction takes a fixed fraction of the sliding
// speed without looking at mu, the load is always divided by the set size, and neither body is
// woken here.
void zSimulationCentredPenetrationCallback(ZSimulation* s, ZSimulationContact* c, float h) {
  ZBody* a = c->bodyA;
  ZBody* b = c->bodyB;
  const bool friction = !(s->flags & ZSIM_NOFRICTION);
  const bool damping = !(s->flags & ZSIM_NODAMPING);
  const bool rolling = !(s->flags & ZSIM_NOROLLINGFRICTION);
  const bool angular = !(s->flags & ZSIM_DONTADD_ANGULAREFFECTS);
  const std::int32_t n = c->setSize > 0 ? c->setSize : 1;
  const float im = InverseMass(a) + InverseMass(b);
  const float f = im != 0.0f ? (s->contactSpring / static_cast<float>(n)) * c->contact.depth / im : 0.0f;
  const ZVector& normal = c->contact.normal;
  ZVector t = Vec(0.0f, 0.0f, 0.0f);
  // The angular part needs the relative velocity and the sliding direction too, even with damping
  // and friction both switched off.
  if (damping || friction || angular) {
    if (!(c->flags & ZSIMCONTACT_RELVELOCITY)) ComputeRelativeVelocity(s, c);
    const float vn = Dot(c->relativeVelocity, normal);
    float sl = 0.0f;
    if (friction || angular) {
      t = Sub(c->relativeVelocity, Scale(normal, vn));
      for (float* k : {&t.x, &t.y, &t.z})
        if (std::fabs(*k) < 1e-10f) *k = 0.0f;
      sl = Len(t);
      t = sl > 0.0f ? Scale(t, 1.0f / sl) : Vec(0.0f, 0.0f, 0.0f);
    }
    if (damping && vn < 0.0f) {
      const ZVector along = Scale(normal, vn);
      zSimulationApplyPairImpulse(s, a, b, &c->contact.point, h * s->contactDamping, &along, 0.0f);
    }
    if (friction && sl > 0.0f) {
      const ZVector along = Scale(t, sl);
      zSimulationApplyPairImpulse(s, a, b, &c->contact.point, h * s->contactFriction, &along, 0.0f);
    }
  }
  const ZVector F = Scale(normal, f);
  AddTo(&a->force, F);
  if (Moving(b)) SubFrom(&b->force, F);
  if (angular) {
    const ZVector la = WorldLever(a, c->leverA);
    // Below a relative speed of 1, t becomes the direction of a's lever across the normal. As F
    // lies along the normal, a then gets the full torque of its lever. At higher speeds only the
    // lever's part along the sliding direction counts.
    if (Len2(c->relativeVelocity) < 1.0f) t = Unit(Sub(la, Scale(normal, Dot(la, normal))));
    if (!(a->flags & ZBODYFLAG_NOROTATION) && !Disabled(a)) AddTo(&a->torque, Cross(F, Scale(t, Dot(la, t))));
    if (Moving(b) && !(b->flags & ZBODYFLAG_NOROTATION) && !Disabled(b)) {
      // b's lever is measured along the same t, which at low speed was taken from a's lever.
      const ZVector lb = WorldLever(b, c->leverB);
      AddTo(&b->torque, Cross(Neg(F), Scale(t, Dot(lb, t))));
    }
  }
  if (rolling) {
    float roll = 0.0f;
    zcSimulationGetMaterialPair(s, a->material, b ? b->material : a->material, nullptr, nullptr, &roll, nullptr,
                                nullptr, nullptr);
    const float k = 1.0f - roll / static_cast<float>(n);
    for (ZBody* body : {a, b}) {
      if (!body || !Moving(body)) continue;
      ZActorLink* link = zcBodyActorLink(body);
      if (link && (link->flags & ZACTORLINK_ACTORDRIVEN)) continue;
      body->angularVelocity.x *= k;
      body->angularVelocity.y *= k;
      body->angularVelocity.z *= k;
    }
  }
}

namespace {

// rel is the velocity of a relative to b, and both impulses are worked out from it as passed in.
// The sign of its normal part is not tested here, so the caller has to pass closing pairs only.
void RestitutionImpulse(ZSimulation* s, ZBody* a, ZBody* b, const ZContact* contact, const ZVector& rel,
                        float share) {
  float e = 0.0f, mu = 0.0f;
  zcSimulationGetMaterialPair(s, a->material, b ? b->material : a->material, &e, &mu, nullptr, nullptr, nullptr,
                              nullptr);
  const float vn = Dot(rel, contact->normal);
  const ZVector along = Scale(contact->normal, vn);
  // The factor 1 + e first stops the approach and then returns e of it: with vn = -4, e = 0.5 and
  // a share of 1, the normal speed changes by 6 to +2.
  zSimulationApplyPairImpulse(s, a, b, &contact->point, (1.0f + e) * share, &along, 0.0f);
  if (!(s->flags & ZSIM_NOFRICTION)) {
    const ZVector tangent = Sub(rel, along);
    // Takes away the fraction mu of the sliding velocity; the strength of the normal impulse does
    // not enter.
    zSimulationApplyPairImpulse(s, a, b, &contact->point, mu * share, &tangent, 0.0f);
  }
}

}  // namespace

void zSimulationDefaultCollisionImpulse(ZSimulation* s, ZSimulationCollision* r, float share) {
  RestitutionImpulse(s, r->bodyA, r->bodyB, &r->contact, r->relativeVelocity, share);
}

// The contact's relative velocity must be filled in beforehand, as zSimulationApplyContactImpulses
// does before it calls back.
void zSimulationDefaultContactImpulse(ZSimulation* s, ZSimulationContact* c, float share) {
  RestitutionImpulse(s, c->bodyA, c->bodyB, &c->contact, c->relativeVelocity, share);
}

void zSimulationApplyContactImpulses(ZSimulation* s) {
  // All marks are cleared before the main pass, since a set's records may lie in slots on either
  // side of the one it is first met in.
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) s->contacts[i].flags &= ~ZSIMCONTACT_IMPULSEDONE;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact* c = &s->contacts[i];
    if (!(c->flags & ZSIMCONTACT_INUSE) || (c->flags & ZSIMCONTACT_IMPULSEDONE)) continue;
    const std::int32_t n = c->setSize > 0 ? c->setSize : 1;
    ZSimulationContact* r = c;
    // The whole set is handled from the first of its records met, and the marks keep the outer
    // loop from starting it again at the others. Separating records are marked too but get no
    // impulse. With four records each closing one gets a share of 0.25, even if others are
    // skipped.
    for (std::int32_t k = 0; k < n && r; ++k, r = r->next) {
      r->flags |= ZSIMCONTACT_IMPULSEDONE;
      if (!(r->flags & ZSIMCONTACT_RELVELOCITY)) ComputeRelativeVelocity(s, r);
      if (Dot(r->relativeVelocity, r->contact.normal) < 0.0f)
        s->contactImpulseCallback(s, r, 1.0f / static_cast<float>(n));
    }
  }
}

// Pins the contact point with a breakable spring unless one of the set's springs already holds it.
// Without a spring pool nothing happens.
void zSimulationMakeStickySprings(ZSimulation* s, ZSimulationContact* c, float k) {
  ZStickySpringPool* pool = s->stickySprings;
  if (!pool || !pool->springs || pool->springsPerSet <= 0) return;
  // The set's springs hang on its first record.
  ZSimulationContact* owner = c;
  for (std::int32_t i = 0; i < c->setSize && !owner->stickySprings; ++i) owner = owner->next;
  ZFastSpring* set = owner->stickySprings;
  if (!set) {
    // The free flag of a set is kept on its first spring: with 4 springs per set, set 2 is judged
    // by springs[8].
    for (std::int32_t i = 0; i < pool->sets && !set; ++i)
      if (pool->springs[i * pool->springsPerSet].flags & ZFASTSPRING_FREE) set = &pool->springs[i * pool->springsPerSet];
    if (!set) set = pool->springs;
    set->flags &= ~ZFASTSPRING_FREE;
    c->stickySprings = set;
  }
  ZFastSpring* spare = nullptr;
  for (std::int32_t i = 0; i < pool->springsPerSet; ++i) {
    ZFastSpring* f = set + i;
    if (f->flags & ZFASTSPRING_ACTIVE) {
      // 0.0025 is 0.05 squared: a spring whose two ends both lie within 0.05 of this contact's
      // levers already holds the spot, so repeated calls do not pile up springs there.
      if (Len2(Sub(f->offset1, c->leverA)) < 0.0025f && Len2(Sub(f->offset2, c->leverB)) < 0.0025f) return;
    } else {
      spare = f;
    }
  }
  // With every spring of the set active, the existing ones are left as they are.
  if (!spare) return;
  const float params[3] = {250.0f * k, 10.0f, 0.0f};
  zcJointCreate(spare, c->bodyA, c->bodyB, &c->leverA, &c->leverB, ZFASTSPRING_ACTIVE | ZFASTSPRING_BREAKABLE,
                ZJOINT_FASTSPRING, params, nullptr);
  // The limit is stored squared: k = 2 gives a breaking force of 250, kept as 62500.
  spare->breakForce2 = (125.0f * k) * (125.0f * k);
  zcSimulationAddFastSpring(s, spare);
}
