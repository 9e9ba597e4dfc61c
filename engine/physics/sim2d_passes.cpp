// The passes of one 2D advance: the collision pass with its time of impact,
// new contact sets, joints, contact spring forces, impulses, the default
// forces, the integrator, the material pair and the relative motion.
#include <cfloat>
#include <initializer_list>

#include "engine/physics/sim2d_internal.h"

using namespace zphys2d;

namespace {

// Carries out the separate passes of an advance on the state held in the simulation. The collision
// pass walks the node pairs and writes collision records, each with the fraction of the advance at
// which the bodies meet; the impact pass picks the time to stop at, commits the bodies and marks
// the records it accepts, and those become linked contact sets. Force passes add to a body's force
// and torque for the integrator, while impulse passes change velocities at once. The integrator
// writes a proposed state and leaves the placement alone, so it can run again for a shorter time
// before the commit.
constexpr float kSmall = 0.002f;

bool HasContact(const ZSimulation2D* s, const ZBody2D* a, const ZBody2D* b) { return PairHasContact(s, a, b, false); }

// The velocity of world point p on the body (offset from its position).
ZPoint2D VelocityAt(const ZBody2D* b, ZPoint2D p) { return PointVelocity(b->velocity, b->angularVelocity, p - b->position); }

// Splits combined shapes by recursion, first those of ga and then those of gb, until two simple
// shapes are left to test. A shape of 2 parts against one of 3 makes up to 6 tests.
std::int32_t CollideParts(const ZCollisionGeometry2D* ga, void* wa, const ZCollisionGeometry2D* gb, void* wb,
                          const ZPoint2D* displacement, float angle, const ZPoint2D* centre, std::uint32_t flags,
                          ZContact* contacts, std::int32_t maximum) {
  if (maximum <= 0 || !wa || !wb) return 0;
  if (ga->kind == ZBODYTYPE2D_COMBINED) {
    // The world data of a combined shape is an array of pointers in part order, so i must step
    // together with p.
    auto** parts = static_cast<void**>(wa);
    std::int32_t total = 0, i = 0;
    // Each part writes behind the contacts found so far and gets just the room that is left; the
    // loop stops once the buffer is full.
    for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(ga); p && total < maximum;
         p = zcCollisionGeometry2DNextPart(ga, p), ++i)
      total += CollideParts(p, parts[i], gb, wb, displacement, angle, centre, flags, contacts + total,
                            maximum - total);
    return total;
  }
  if (gb->kind == ZBODYTYPE2D_COMBINED) {
    auto** parts = static_cast<void**>(wb);
    std::int32_t total = 0, i = 0;
    for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(gb); p && total < maximum;
         p = zcCollisionGeometry2DNextPart(gb, p), ++i)
      total += CollideParts(ga, wa, p, parts[i], displacement, angle, centre, flags, contacts + total,
                            maximum - total);
    return total;
  }
  // The points are passed by the address of x, which relies on y following it directly in
  // ZPoint2D.
  return zcCollide2D(ga->kind, wa, gb->kind, wb, displacement ? &displacement->x : nullptr, angle,
                     centre ? &centre->x : nullptr, flags, contacts, maximum);
}

// The field numbers are the positions 0 to 2 of the value array in zSimulation2DGetMaterialPair
// and must keep that order.
float MaterialValue(const ZMaterial& m, int field) {
  switch (field) {
    case 0: return m.restitution;
    case 1: return m.friction;
    default: return m.rollingFriction;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Collision pass

std::int32_t zSimulation2DCollideBodies(ZBody2D* a, ZBody2D* b, const ZPoint2D* displacement, float angle,
                                        const ZPoint2D* centre, std::uint32_t flags, ZContact* contacts,
                                        std::int32_t maximum) {
  const ZCollisionGeometry2D* ga = a->geometry;
  const ZCollisionGeometry2D* gb = b->geometry;
  if (!ga || !gb) return 0;
  // The test reads the world data, so the caller must have placed both bodies with
  // zBody2DSetWorldCollisionGeometry beforehand.
  const std::int32_t n =
      CollideParts(ga, a->worldData, gb, b->worldData, displacement, angle, centre, flags, contacts, maximum);
  if (ga->kind != ZBODYTYPE2D_COMBINED && gb->kind != ZBODYTYPE2D_COMBINED) {
    const ZBody2D* strip = ga->kind == ZBODYTYPE2D_LINESTRIP && gb->kind == ZBODYTYPE2D_CIRCLE   ? a
                           : gb->kind == ZBODYTYPE2D_LINESTRIP && ga->kind == ZBODYTYPE2D_CIRCLE ? b
                                                                                                  : nullptr;
    // ZBODYFLAG_FULLCOLLISION on the strip keeps all of its contacts. Combined bodies do not come
    // here, even when their parts are a circle and a strip.
    if (strip && !(strip->flags & ZBODYFLAG_FULLCOLLISION)) {
      // Only the deepest contact of a circle on a strip counts.
      if (n > 1) zContactsSortByDepth(contacts, n, 1);
      return n > 0 ? 1 : 0;
    }
  }
  return n;
}

void zSimulation2DPrepareCollisions(ZSimulation2D* s) {
  // Clears old accepted marks, so a record reused in this advance cannot pass for one already
  // resolved.
  for (std::int32_t i = 0; i < s->collisionCount; ++i) s->collisions[i].flags = 0;
  s->collisionCount = 0;
  const bool swept = !(s->flags & ZSIM_STATICCOLLISIONS_ONLY);
  ForEachBody(s, [&](ZBody2D* b) {
    if (!Moving(b)) return;
    b->displacementLength = Length(b->displacement);
    // A body that is swept is placed at the start of its move, as its displacement goes into the
    // test. Other moving bodies are placed at the proposed end and tested there.
    if ((b->flags & ZBODYFLAG_MOVINGCOLLISIONS) && swept) {
      zBody2DSetWorldCollisionGeometry(b, b->geometry, b->worldData, &b->position, b->angle, nullptr);
    } else {
      zBody2DSetWorldCollisionGeometry(b, b->geometry, b->worldData, &b->newPosition, b->newAngle, nullptr);
    }
    b->flags &= ~ZBODYFLAG_UPDATED;
  });
  ZCollisionSpace2D* space = s->space;
  if (!space || space->kind != ZCOLLISIONSPACE2D_FLAT) return;
  // Built after the contacts were refreshed and before the pairs are walked, as the test of a pair
  // asks whether it already has a contact.
  BuildPairIndex(s);
  for (ZCollisionNode2D* na = space->head->next; na != space->head; na = na->next) {
    // Starting behind na visits a pair once: 10 nodes give 45 pairs.
    for (ZCollisionNode2D* nb = na->next; nb != space->head; nb = nb->next) {
      ZBody2D* first = na->owner;
      ZBody2D* second = nb->owner;
      if (!first || !second) continue;
      if ((first->flags | second->flags) & ZBODYFLAG_NOCOLLISION) continue;
      if (s->pairFilter && s->pairFilter(first) == 0) continue;
      ZBody2D* a;
      ZBody2D* b;
      // The first body handed on is a moving one, and two still bodies are not tested against each
      // other.
      if (Moving(first)) {
        a = first;
        b = second;
      } else if (Moving(second)) {
        a = second;
        b = first;
      } else {
        continue;
      }
      // -1 says that the collision array is full. The pass ends there, and the records made so far
      // are still resolved.
      if (zSimulation2DCollidePair(s, a, b) == -1) return;
    }
  }
}

std::int32_t zSimulation2DCollidePair(ZSimulation2D* s, ZBody2D* a, ZBody2D* b) {
  std::uint32_t request = ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_DEPTH | ZCOLLIDE2D_CROSSING;
  // A request of zero asks for no contact details. Such a pair returns its count further down
  // without making records or calling callbacks.
  if ((a->flags | b->flags) & ZBODYFLAG_NOCOLLISIONRESPONSE) request = 0;
  if (!a->geometry || !b->geometry) return 0;
  std::int32_t n = 0;
  bool staticTest = true;
  if (!(s->flags & ZSIM_STATICCOLLISIONS_ONLY) && ((a->flags | b->flags) & ZBODYFLAG_MOVINGCOLLISIONS)) {
    // The sweep below moves a, so the body with moving collisions must come first.
    if (!(a->flags & ZBODYFLAG_MOVINGCOLLISIONS)) {
      ZBody2D* t = a;
      a = b;
      b = t;
    }
    // A move below 0.0002 on both axes counts as standing still. If the body also does not turn,
    // the pair falls through to the static test.
    const bool still = std::fabs(a->displacement.x) < 0.0002f && std::fabs(a->displacement.y) < 0.0002f;
    if (!(still && a->angularDisplacement == 0.0f)) {
      staticTest = false;
      const ZPoint2D* displacement = still ? nullptr : &a->displacement;
      const ZPoint2D d = still ? P(0.0f, 0.0f) : a->displacement;
      // A circle around the middle of the path covers the whole move: radii 1 and 0.5 with a move
      // of length 4 reach 1 + 2 + 0.5 = 3.5. Pairs farther apart are dropped before the costlier
      // tests.
      const float reach = a->geometry->radius + Length(d) * 0.5f + b->geometry->radius;
      if (Length(a->position + d * 0.5f - b->newPosition) > reach) return 0;
      // A pair that already has a contact in use is handled through that contact and makes no new
      // collision.
      if (HasContact(s, a, b)) return 0;
      n = zSimulation2DCollideBodies(a, b, displacement, a->angularDisplacement, nullptr, request, s->pairContacts,
                                     s->maxCollisionsPerPair);
    }
  }
  if (staticTest) {
    if (Length(a->newPosition - b->newPosition) > a->geometry->radius + b->geometry->radius) return 0;
    if (HasContact(s, a, b)) return 0;
    n = zSimulation2DCollideBodies(a, b, nullptr, 0.0f, nullptr, request, s->pairContacts, s->maxCollisionsPerPair);
    // The static test looks at the end of the move, so its hits get time 1 and do not shorten the
    // advance.
    for (std::int32_t i = 0; i < n; ++i) s->pairContacts[i].time = 1.0f;
  }
  if (n <= 0) return 0;
  if (request == 0) return n;
  const std::int32_t before = s->collisionCount;
  const bool withVelocity =
      (s->flags & ZSIM_APPLYCOLLISIONIMPULSES) || a->collisionCallback || b->collisionCallback;
  std::int32_t result = 0;
  const float firstTime = s->pairContacts[0].time;
  for (std::int32_t i = 0; i < n; ++i) {
    // Contacts later than the first one are left out: times 0.3, 0.3 and 0.7 make two records.
    if (s->pairContacts[i].time > firstTime) continue;
    if (s->collisionCount >= s->maxContacts) {
      result = -1;
      break;
    }
    ZSimulationCollision2D* r = &s->collisions[s->collisionCount++];
    r->contact = s->pairContacts[i];
    r->bodyA = a;
    r->bodyB = b;
    r->flags = 0;
    r->relativeVelocity = P(0.0f, 0.0f);
    if (withVelocity) {
      const ZPoint2D p = XY(r->contact.point);
      zSimulation2DRelativeVelocity(&r->relativeVelocity, s, a, b, &p);
      r->flags |= ZSIMCOLLISION_RELVELOCITY;
    }
    // The record that fills the array is kept, but -1 is reported at once so that no further pair
    // is tried.
    if (s->collisionCount >= s->maxContacts) result = -1;
  }
  const std::int32_t made = s->collisionCount - before;
  if (made > 0) {
    ZSimulationCollision2D* first = &s->collisions[before];
    if (a->collisionCallback) a->collisionCallback(s, a, b, first, made);
    if (b->collisionCallback && b->collisionCallback != a->collisionCallback) b->collisionCallback(s, b, a, first, made);
  }
  // The callbacks have heard of the collision, but its records are taken back by restoring the
  // count. Returning 0 lets the pass go on even if the array had just filled up.
  if ((a->flags | b->flags) & ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE) {
    s->collisionCount = before;
    return 0;
  }
  return result == -1 ? -1 : made;
}

float zSimulation2DResolveTimeOfImpact(ZSimulation2D* s, float h) {
  const bool full = (s->flags & ZSIM_FULLMOVEMENT) != 0;
  // Starts above 1, the time of a hit at the end of the move, so such a hit is still found.
  float earliest = 2.0f;
  std::int32_t firstAt = -1, lastAt = -1;
  for (std::int32_t i = 0; i < s->collisionCount; ++i) {
    const float t = s->collisions[i].contact.time;
    if (t < earliest) {
      earliest = t;
      firstAt = lastAt = i;
    } else if (t == earliest) {
      lastAt = i;
    }
  }
  // Nothing was hit, so the proposed moves are committed as they are and the whole time is
  // covered.
  if (firstAt < 0) {
    ForEachBody(s, [&](ZBody2D* b) {
      if (!(b->flags & ZBODYFLAG_UPDATED)) Commit(b);
    });
    return h;
  }
  std::int32_t from = 0, to = s->collisionCount - 1;
  float covered = h;
  if (!full) {
    // Contact times are fractions of h. With h = 1/240 and the earliest hit at 0.5, the bodies
    // move for 1/480, and that is the time returned.
    const float part = earliest * h;
    ForEachBody(s, [&](ZBody2D* b) {
      // The current state is not yet committed, so the integration can be repeated from it for the
      // shorter time. At time 1 the proposal for h already fits.
      if (earliest != 1.0f) s->integrateCallback(s, b, part);
      Commit(b);
    });
    from = firstAt;
    to = lastAt;
    covered = earliest == 1.0f ? h : part;
  }
  const bool impulses = (s->flags & ZSIM_APPLYCOLLISIONIMPULSES) != 0;
  for (std::int32_t i = from; i <= to;) {
    ZSimulationCollision2D* r = &s->collisions[i];
    // Records between the first and the last of the earliest time can belong to later hits; they
    // stay unaccepted.
    if (!full && r->contact.time != earliest) {
      ++i;
      continue;
    }
    if (full) {
      for (ZBody2D* b : {r->bodyA, r->bodyB}) {
        // In full movement a body goes to the time of the first record that names it. The updated
        // mark keeps later records, and the closing commit, from moving it again.
        if (!b || (b->flags & ZBODYFLAG_UPDATED)) continue;
        s->integrateCallback(s, b, r->contact.time * h);
        Commit(b);
        b->flags |= ZBODYFLAG_UPDATED;
      }
    }
    // Neighbouring records of the same pair share the impulse: with 4 of them each applies a
    // quarter.
    std::int32_t k = 1;
    while (i + k <= to && s->collisions[i + k].bodyA == r->bodyA && s->collisions[i + k].bodyB == r->bodyB) ++k;
    for (std::int32_t m = 0; m < k; ++m) {
      ZSimulationCollision2D* q = &s->collisions[i + m];
      const ZPoint2D n = XY(q->contact.normal);
      // A pair that is already separating at this point gets no impulse, but its record is still
      // accepted and becomes a contact.
      if (impulses && Dot(q->relativeVelocity, n) < 0.0f) {
        const ZPoint2D p = XY(q->contact.point);
        zSimulation2DCollisionImpulse(s, q->bodyA, q->bodyB, &p, &n, &q->relativeVelocity, 1.0f / static_cast<float>(k));
      }
      q->flags |= ZSIMCOLLISION_ACCEPTED;
    }
    i += k;
  }
  if (full) {
    ForEachBody(s, [&](ZBody2D* b) {
      if (!(b->flags & ZBODYFLAG_UPDATED)) Commit(b);
    });
    return h;
  }
  return covered;
}

void zSimulation2DTakeNewContacts(ZSimulation2D* s) {
  s->freeHint = 0;
  // Closing records does not lower lastContactSlot, so it is found again from the top. A low value
  // keeps the loops over the contacts short.
  auto lastSlot = [&]() {
    s->lastContactSlot = -1;
    for (std::int32_t i = s->maxContacts - 1; i >= 0; --i)
      if (s->contacts[i].flags & ZSIMCONTACT_INUSE) {
        s->lastContactSlot = i;
        break;
      }
  };
  lastSlot();
  for (std::int32_t i = 0; i < s->collisionCount;) {
    ZSimulationCollision2D* r = &s->collisions[i];
    if (!(r->flags & ZSIMCOLLISION_ACCEPTED)) {
      ++i;
      continue;
    }
    std::int32_t k = 1;
    while (i + k < s->collisionCount && (s->collisions[i + k].flags & ZSIMCOLLISION_ACCEPTED) &&
           s->collisions[i + k].bodyA == r->bodyA && s->collisions[i + k].bodyB == r->bodyB)
      ++k;
    // A second set for the same pair would be pushed twice. Records split from an earlier run of
    // their pair are therefore passed over one by one.
    if (PairHasContact(s, r->bodyA, r->bodyB, true)) {
      ++i;
      continue;
    }
    ZSimulationContact2D* first = nullptr;
    ZSimulationContact2D* last = nullptr;
    std::int32_t made = 0;
    for (std::int32_t m = 0; m < k; ++m) {
      ZSimulationContact2D* slot = FreeContact(s);
      if (!slot) break;
      const ZSimulationCollision2D& q = s->collisions[i + m];
      slot->contact = q.contact;
      slot->bodyA = q.bodyA;
      slot->bodyB = q.bodyB;
      // Assigned rather than added to, so no old mark survives. Without the refreshed mark the
      // next advance tests this set again.
      slot->flags = ZSIMCONTACT_INUSE;
      slot->relativeVelocity = q.relativeVelocity;
      TakeContact(s, slot);
      if (!first) first = slot;
      if (last) {
        last->next = slot;
        slot->prev = last;
      }
      last = slot;
      ++made;
    }
    if (first) {
      // The records are closed into a ring with the same size in each, so a pass can start at any
      // of them and walk the whole set by count.
      first->prev = last;
      last->next = first;
      for (ZSimulationContact2D* x = first;; x = x->next) {
        x->setSize = made;
        if (x == last) break;
      }
    }
    i += k;
  }
  lastSlot();
  // The index serves this pass alone; from here on records can close or change, so look-ups walk
  // the records instead.
  DropPairIndex(s);
}

// ---------------------------------------------------------------------------
// Joints

namespace {

// The two anchor points of a joint in world coordinates, with the velocity of the first body
// relative to the second.
struct JointPoints {
  ZPoint2D p1, p2, relativeVelocity;
};

JointPoints JointState(const ZSimulation2D* s, const ZJoint2D* j) {
  JointPoints out;
  const ZBody2D* b1 = j->body1;
  const ZBody2D* b2 = j->body2;
  out.p1 = b1->position + j->leverArm1;
  out.p2 = b2 ? b2->position + j->leverArm2 : j->leverArm2;
  if (s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) {
    out.relativeVelocity = b2 ? b1->velocity - b2->velocity : P(0.0f, 0.0f);
  } else {
    // Both bodies are compared at the one point p2; measuring them at different points would mix
    // their own spin into the result.
    out.relativeVelocity = VelocityAt(b1, out.p2);
    if (b2 && Moving(b2)) out.relativeVelocity = out.relativeVelocity - PointVelocity(b2->velocity, b2->angularVelocity, j->leverArm2);
  }
  return out;
}

}  // namespace

void zSimulation2DUpdateJoints(ZSimulation2D* s) {
  s->freeHint = 0;
  ForEachJoint(s, [&](ZJoint2D* j) {
    if (!(j->flags & ZJOINT2DFLAG_ACTIVE) || !j->body1) return;
    ZBody2D* b1 = j->body1;
    ZBody2D* b2 = j->body2;
    if (s->flags & ZSIM_APPLYJOINTIMPULSES) {
      const JointPoints q = JointState(s, j);
      const float l = Length(q.relativeVelocity);
      // A speed close to zero gets a zero direction instead of a division by it, and the impulse
      // then comes out as zero.
      const ZPoint2D d = l >= 1.1754944e-38f ? q.relativeVelocity * (1.0f / l) : P(0.0f, 0.0f);
      // D is the speed change that a unit impulse along d causes between the anchors, so -l / D
      // stops their relative motion. Inverse masses 0.5 and 0.5 without lever arms and l = 2 give
      // -2, which changes each body's speed by 1.
      float D = InverseMass(b1) + Cross(j->leverArm1, d) * Cross(j->leverArm1, d) * InverseInertia(b1);
      if (b2) D += InverseMass(b2) + Cross(j->leverArm2, d) * Cross(j->leverArm2, d) * InverseInertia(b2);
      // Two bodies that cannot move take no impulse.
      if (D > 0.0f) zSimulation2DApplyImpulsePair(-l / D, b1, b2, &d, nullptr, 0.0f, &j->leverArm1, &j->leverArm2);
    }
    if (j->type == ZJOINT2D_MINDISTANCE && j->parameters) {
      const ZJoint2DMinDistance& m = *j->parameters;
      const ZPoint2D q1 = b1->position + Rotate(m.anchor1, b1->angle);
      const ZPoint2D q2 = b2 ? b2->position + Rotate(m.anchor2, b2->angle) : m.anchor2;
      const float delta = Length(q1 - q2);
      // This return ends the work on this joint, not the walk over the others.
      if (delta >= m.minimum) return;
      ZSimulationContact2D* c = FreeContact(s);
      if (!c) return;
      c->flags = ZSIMCONTACT_INUSE | ZSIMCONTACT2D_TEMPORARY;
      c->bodyA = b1;
      c->bodyB = b2;
      // A ring of one record, so passes that follow next by setSize need no special case.
      c->prev = c->next = c;
      c->setSize = 1;
      c->contact = {};
      const ZPoint2D mid = (q1 + q2) * 0.5f;
      // The normal points from the second anchor to the first, so a push along it on bodyA parts
      // them. Anchors that coincide have no direction, and the x axis is used.
      const ZPoint2D n = delta != 0.0f ? (q1 - q2) * (1.0f / delta) : P(1.0f, 0.0f);
      c->contact.point = {mid.x, mid.y, 0.0f, 1.0f};
      c->contact.normal = {n.x, n.y, 0.0f, 0.0f};
      // The missing distance serves as depth: a minimum of 2 and a distance of 1.5 give 0.5.
      c->contact.depth = m.minimum - delta;
      c->contact.time = 1.0f;
      TakeContact(s, c);
    }
  });
}

void zSimulation2DApplySoftJointForces(ZSimulation2D* s) {
  ForEachJoint(s, [&](ZJoint2D* j) {
    if (!(j->flags & ZJOINT2DFLAG_ACTIVE) || !j->body1) return;
    const JointPoints q = JointState(s, j);
    const ZPoint2D e = q.p2 - q.p1;
    // The force pulls the first body towards p2 and the second the opposite way. With spring 500
    // and damping 2, a gap of 0.1 closing at speed 3 gives 50 - 6 = 44.
    ZPoint2D f = e * s->jointSpring;
    if (!(s->flags & ZSIM_NOJOINTDAMPING)) f = f - q.relativeVelocity * s->jointDamping;
    ZBody2D* b1 = j->body1;
    b1->force = b1->force + f;
    b1->torque += Cross(j->leverArm1, f);
    if (ZBody2D* b2 = j->body2) {
      b2->force = b2->force - f;
      b2->torque -= Cross(j->leverArm2, f);
    }
  });
}

// ---------------------------------------------------------------------------
// Contact forces and impulses

void zSimulation2DApplyPenetrationForces(ZSimulation2D* s) {
  const float K = s->contactSpring;
  const float tau = s->lastFrameTime;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact2D* c = &s->contacts[i];
    if (!(c->flags & ZSIMCONTACT_INUSE) || !c->bodyA) continue;
    ZBody2D* a = c->bodyA;
    ZBody2D* b = c->bodyB;  // null: the world (a minimum-distance joint's contact), which does not move
    const ZPoint2D p = XY(c->contact.point), n = XY(c->contact.normal);
    const float depth = c->contact.depth;
    const float N = c->setSize > 0 ? static_cast<float>(c->setSize) : 1.0f;
    const ZPoint2D rA = p - a->position;
    const ZPoint2D rB = b ? p - b->position : P(0.0f, 0.0f);
    const bool bMoves = Moving(b);
    auto relative = [&]() {
      if (s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) return b ? a->velocity - b->velocity : a->velocity;
      ZPoint2D v = PointVelocity(a->velocity, a->angularVelocity, rA);
      if (bMoves) v = v - PointVelocity(b->velocity, b->angularVelocity, rB);
      return v;
    };
    ZPoint2D v = relative();
    const float vn = Dot(v, n);
    const float masses = InverseMass(a) + InverseMass(b);
    // Bodies that cannot translate take no spring force.
    if (masses <= 0.0f) continue;
    // Divides by the summed inverse masses so that heavy pairs get a stiffer spring. With K = 500,
    // inverse masses 0.5 and 0.5 give 500, while 0.5 against an immovable body gives 1000.
    const float Kp = K / masses;
    // The depth is reduced by the separation expected within half of the last time span. With K =
    // 500, masses = 1, depth 0.01, tau = 1/240, no normal speed and one contact, F is about 4.989
    // instead of 5.
    float F = (Kp / N) * (depth - (depth * K * tau * 0.5f + vn) * tau * 0.5f);
    float e = 0.0f, mu = 0.0f, rho = 1.0f;
    zSimulation2DGetMaterialPair(s, a->material, b ? b->material : a->material, &e, &mu, &rho, nullptr, nullptr);
    if (!(s->flags & ZSIM_NODAMPING)) {
      // Damping acts on approach and is weaker for bouncy pairs: with Kp = 500 and masses = 1, e =
      // 0.6 gives 0.5 * 22.36 = 11.18.
      const float damping = (1.1f - e) * std::sqrt(Kp / masses);
      if (vn < 0.0f) F -= damping * vn;
    }
    ZPoint2D f = n * F;
    if (!(s->flags & ZSIM_NOFRICTION) && tau != 0.0f) {
      v = relative();
      const ZPoint2D t = P(-n.y, n.x);
      const float muF = mu * F;
      float D = InverseMass(a);
      if (!(s->flags & ZSIM_DONTADD_ANGULAREFFECTS)) D += Dot(rA, t) * Dot(rA, t) * InverseInertia(a);
      if (bMoves) {
        D += InverseMass(b);
        if (!(s->flags & ZSIM_DONTADD_ANGULAREFFECTS)) D += Dot(rB, t) * Dot(rB, t) * InverseInertia(b);
      }
      const float vt = Dot(t, v);
      float friction;
      if (D == 0.0f) {
        friction = vt <= 0.0f ? muF / N : -muF / N;
      } else {
        const float denominator = D * muF * tau;
        // The share of the friction limit that would stop the slip within tau, held between -1 and
        // 1. With D = 1, muF = 2 and tau = 0.01, a slip of 0.01 gives -0.5, while a slip of 1
        // gives -50 and takes the full limit.
        const float sv = denominator != 0.0f ? -vt / denominator : (vt <= 0.0f ? 1.0f : -1.0f);
        if (std::fabs(sv) < 1.0f) friction = sv * muF / N;
        else friction = sv >= 0.0f ? muF / N : -muF / N;
      }
      f = f + t * friction;
    }
    a->force = a->force + f;
    a->torque += Cross(rA, f);
    if (bMoves) {
      b->force = b->force - f;
      b->torque -= Cross(rB, f);
    }
    if (!(s->flags & ZSIM_NOROLLINGFRICTION)) {
      // Rolling friction scales the spin directly and is spread over the set: rho = 0.99 with 2
      // contacts gives 0.995 for each, together about 0.99.
      const float factor = 1.0f - (1.0f - rho) / N;
      a->angularVelocity *= factor;
      if (b) b->angularVelocity *= factor;
    }
  }
}

void zSimulation2DApplyContactImpulses(ZSimulation2D* s) {
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) s->contacts[i].flags &= ~ZSIMCONTACT_IMPULSEDONE;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact2D* c = &s->contacts[i];
    if (!(c->flags & ZSIMCONTACT_INUSE) || (c->flags & ZSIMCONTACT_IMPULSEDONE)) continue;
    const std::int32_t N = c->setSize > 0 ? c->setSize : 1;
    ZSimulationContact2D* r = c;
    for (std::int32_t k = 0; k < N && r; ++k, r = r->next) {
      // The mark keeps the outer loop from starting the same set again at its other records, which
      // would apply the impulses more than once.
      r->flags |= ZSIMCONTACT_IMPULSEDONE;
      const ZPoint2D n = XY(r->contact.normal);
      const ZPoint2D p = XY(r->contact.point);
      // The velocity of the start of the advance is stale by now: the forces and
      // earlier impulses of this pass have changed it, and an impulse against an
      // approach that has already turned round would throw the bodies apart.
      if (r->bodyB) zSimulation2DRelativeVelocity(&r->relativeVelocity, s, r->bodyA, r->bodyB, &p);
      // A record without a second body, as from a joint tied to the world, gets no impulse here.
      if (r->bodyB && Dot(r->relativeVelocity, n) < 0.0f) {
        zSimulation2DCollisionImpulse(s, r->bodyA, r->bodyB, &p, &n, &r->relativeVelocity,
                                      1.0f / static_cast<float>(N));
      }
    }
  }
}

void zSimulation2DCollisionImpulse(ZSimulation2D* s, ZBody2D* a, ZBody2D* b, const ZPoint2D* point,
                                   const ZPoint2D* normal, const ZPoint2D* relativeVelocity, float scale) {
  const ZPoint2D rA = *point - a->position;
  const ZPoint2D rB = *point - b->position;
  float e = 0.0f, mu = 0.0f;
  zSimulation2DGetMaterialPair(s, a->material, b->material, &e, &mu, nullptr, nullptr, nullptr);
  const bool useAngular = !(s->flags & ZSIM_DONTUSE_ANGULAREFFECTS);
  const bool addAngular = !(s->flags & ZSIM_DONTADD_ANGULAREFFECTS);
  // The two angular flags act apart: one leaves spin out of the size of the normal impulse, the
  // other keeps the impulse from changing the spin.
  const float IA = useAngular ? InverseInertia(a) : 0.0f;
  const float IB = useAngular ? InverseInertia(b) : 0.0f;
  const float j = zCollisionImpulse2D(relativeVelocity, normal, e, InverseMass(a), InverseMass(b), &rA, &rB, IA, IB) *
                  scale;
  // A null arm tells zSimulation2DApplyImpulsePair to leave that body's angular velocity alone.
  const ZPoint2D* armA = addAngular ? &rA : nullptr;
  const ZPoint2D* armB = addAngular ? &rB : nullptr;
  if (s->flags & ZSIM_NOFRICTION) {
    zSimulation2DApplyImpulsePair(j, a, b, normal, nullptr, 0.0f, armA, armB);
    return;
  }
  const ZPoint2D n = *normal;
  const ZPoint2D t = P(n.y, -n.x);
  float D = InverseMass(a) + (addAngular ? Dot(rA, n) * Dot(rA, n) * InverseInertia(a) : 0.0f);
  if (Moving(b)) D += InverseMass(b) + (addAngular ? Dot(rB, n) * Dot(rB, n) * InverseInertia(b) : 0.0f);
  const float vt = Dot(t, *relativeVelocity);
  ZPoint2D direction;
  const float denominator = D * j * mu;
  if (D != 0.0f && denominator != 0.0f) {
    // The share of the friction limit mu * j that stops the slide, cut to full friction beyond 1.
    // With D = 1, j = 2 and mu = 0.5, a slide of 0.4 gives -0.4 and stops exactly; a slide of 3
    // gets the full 1 against it.
    const float sigma = -vt / denominator;
    if (std::fabs(sigma) < 1.0f) direction = t * sigma;
    else direction = sigma < 0.0f ? -t : t;
  } else {
    // When j or mu is zero this choice has no effect, because the direction is later scaled by j *
    // mu.
    direction = vt > 0.0f ? -t : t;
  }
  zSimulation2DApplyImpulsePair(j, a, b, normal, &direction, mu, armA, armB);
}

void zSimulation2DApplyImpulsePair(float j, ZBody2D* a, ZBody2D* b, const ZPoint2D* n, const ZPoint2D* f, float mu,
                                   const ZPoint2D* leverA, const ZPoint2D* leverB) {
  // One vector is added to a and subtracted from b, which keeps the momentum of two moving bodies.
  // The local P hides the helper P(x, y) inside this function.
  ZPoint2D P = *n * j;
  if (f) P = P + *f * (j * mu);
  a->velocity = a->velocity + P * InverseMass(a);
  // A null or still b takes nothing. There is no such test for a, so callers put a body that may
  // change first.
  const bool bMoves = Moving(b);
  if (bMoves) b->velocity = b->velocity - P * InverseMass(b);
  if (leverA) a->angularVelocity += InverseInertia(a) * Cross(*leverA, P);
  if (bMoves && leverB) b->angularVelocity -= InverseInertia(b) * Cross(*leverB, P);
}

ZPoint2D* zReflectVelocity2D(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b, const ZPoint2D* n, float e) {
  const ZPoint2D d = *a - *b;
  // Reflects when a approaches b against the normal: a relative velocity of (0, -2) with normal
  // (0, 1) and e = 0.5 gives (0, 1). The result stays relative to b.
  const float dn = Dot(d, *n);
  *out = dn < 0.0f ? d + *n * ((1.0f + e) * -dn) : d;
  return out;
}

void zReflectVelocity2DInPlace(ZPoint2D* v, const ZPoint2D* n, float e) {
  const float vn = Dot(*v, *n);
  if (vn < 0.0f) *v = *v + *n * ((1.0f + e) * -vn);
}

float zCollisionImpulse2D(const ZPoint2D* v, const ZPoint2D* n, float e, float mA, float mB, const ZPoint2D* rA,
                          const ZPoint2D* rB, float IA, float IB) {
  const float vn = Dot(*v, *n);
  // Without inverse inertia the lever arms are not read. With vn = -2, e = 0.5 and inverse masses
  // 0.5 and 0.5, the impulse is 3.
  if (IA == 0.0f && IB == 0.0f) {
    if ((mA == 0.0f && mB == 0.0f) || vn >= 0.0f) return 0.0f;
    return -(1.0f + e) * vn / (mA + mB);
  }
  const float ca = Cross(*rA, *n), cb = Cross(*rB, *n);
  const float d = mA + mB + IA * ca * ca + IB * cb * cb;
  // This branch does not test for approach: a positive vn would give a negative impulse that
  // pulls, so callers check the sign first.
  return d != 0.0f ? -(1.0f + e) * vn / d : 0.0f;
}

// The operators work on copies, so in these four helpers out may be the same point as a or b.
void zVector2DAddScaled(ZPoint2D* out, const ZPoint2D* a, float s, const ZPoint2D* b) { *out = *a + *b * s; }
void zVector2DSubtract(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b) { *out = *a - *b; }
void zVector2DScale(ZPoint2D* out, const ZPoint2D* a, float s) { *out = *a * s; }
void zVector2DAdd(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b) { *out = *a + *b; }

// ---------------------------------------------------------------------------
// Forces and integration

void zSimulation2DApplyForces(ZSimulation2D* s, ZBody2D* b, float) {
  if ((s->flags & ZSIM_NOGRAVITY) || (b->flags & ZBODYFLAG_NOGRAVITY) || !b->geometry) return;
  const ZCollisionGeometry2D* g = b->geometry;
  // The weight is a force; the integrator multiplies by the inverse mass again, so gravity
  // accelerates bodies alike whatever their mass.
  const ZPoint2D weight = s->gravity * g->mass;
  if (g->centreOfMass != g->centreOfRotation) {
    const ZPoint2D r = Rotate(g->centreOfMass - g->centreOfRotation, b->angle);
    b->torque += Cross(r, weight);
  } else {
    b->force = b->force + weight;
  }
}

void zSimulation2DIntegrate(ZSimulation2D* s, ZBody2D* b, float h) {
  const std::int32_t type = s->integratorType;
  if (type == 0 || type == 2) {
    // A force within 0.002 on both axes counts as none, which keeps resting bodies from creeping.
    // If one axis is above it, the whole force is used.
    const bool pushed = std::fabs(b->force.x) > kSmall || std::fabs(b->force.y) > kSmall;
    if (pushed) {
      b->acceleration = b->force * InverseMass(b);
      b->newVelocity = b->velocity + b->acceleration * h;
    } else {
      b->acceleration = P(0.0f, 0.0f);
      b->newVelocity = b->velocity;
    }
    if (type == 0) {
      // Type 0 moves with the new velocity, type 2 with the old one plus half the acceleration.
      // From rest at -9.8 with h = 0.01, that is -0.00098 against -0.00049.
      b->displacement = b->newVelocity * h;
    } else {
      b->displacement = b->velocity * h;
      if (pushed) b->displacement = b->displacement + b->acceleration * (h * h * 0.5f);
    }
    b->newPosition = b->position + b->displacement;
    if (std::fabs(b->torque) > kSmall) {
      b->angularAcceleration = InverseInertia(b) * b->torque;
      b->newAngularVelocity = b->angularVelocity + h * b->angularAcceleration;
    } else {
      b->newAngularVelocity = b->angularVelocity;
    }
    b->angularDisplacement = h * b->newAngularVelocity;
    b->newAngle = b->angle + b->angularDisplacement;
  } else if (type == 3 || type == 4) {
    zkPrintError("zSimulation2DIntegrate: Unimplemented integrator type: %d\n", type);
  } else {
    zkPrintError("zSimulation2DIntegrate: Unknown integrator type: %d\n", type);
  }
  // The cut is made in the current velocity after the proposal was computed, so it shows when the
  // integration is repeated for a shorter time, not in the proposal just made.
  if (std::fabs(b->velocity.x) < kSmall) b->velocity.x = 0.0f;
  if (std::fabs(b->velocity.y) < kSmall) b->velocity.y = 0.0f;
  if (std::fabs(b->angularVelocity) < kSmall) b->angularVelocity = 0.0f;
}

// ---------------------------------------------------------------------------
// Material pair and relative motion

void zSimulation2DGetMaterialPair(const ZSimulation2D* s, std::int32_t a, std::int32_t b, float* restitution,
                                  float* friction, float* rollingFriction, float* linearDrag, float* angularDrag) {
  const std::int32_t c = s->materialCount;
  float v[5];
  if (a < 0 || a >= c) {
    v[0] = 0.6f, v[1] = 0.6f, v[2] = 0.99f, v[3] = 0.6f, v[4] = 500.0f;
  } else if (b < 0 || b >= c) {
    v[0] = 0.5f, v[1] = 0.5f, v[2] = 0.99f, v[3] = 0.6f, v[4] = 500.0f;
  } else if (!(s->createFlags & (ZSIMCREATE_2DMATERIALTABLE | ZSIMCREATE_COMPRESSED2DMATERIALTABLE))) {
    const ZMaterial& ma = s->materials[a];
    const ZMaterial& mb = s->materials[b];
    // A plain table has one entry per material and the pair's values are products: frictions 0.5
    // and 0.6 give 0.3. The drag values come from the first material alone.
    for (int k = 0; k < 3; ++k) v[k] = MaterialValue(ma, k) * MaterialValue(mb, k);
    v[3] = ma.linearDrag;
    v[4] = ma.angularDrag;
  } else {
    std::int32_t pair, dragRecord;
    if (s->createFlags & ZSIMCREATE_COMPRESSED2DMATERIALTABLE) {
      const std::int32_t lo = a < b ? a : b, hi = a < b ? b : a;
      // The compressed table stores the pairs with lo <= hi row by row. For 4 materials, lo = 1
      // and hi = 2 give 4 - 1 + 2 = 5, and the last pair (3, 3) gives 9, so 10 records are needed.
      pair = c * lo - lo * (lo + 1) / 2 + hi;
      dragRecord = hi;
    } else {
      // The full table needs materialCount squared records and may hold different values for the
      // two orders of a pair: with 4 materials, a = 2 and b = 1 give 6.
      pair = c * b + a;
      dragRecord = a;
    }
    const ZMaterial& m = s->materials[pair];
    for (int k = 0; k < 3; ++k) v[k] = MaterialValue(m, k);
    // dragRecord lies in the table's first row, so the drag comes from the record that pairs this
    // material with material 0.
    v[3] = s->materials[dragRecord].linearDrag;
    v[4] = s->materials[dragRecord].angularDrag;
  }
  // A null output is skipped, so callers pass null for the values they do not need.
  if (restitution) *restitution = v[0];
  if (friction) *friction = v[1];
  if (rollingFriction) *rollingFriction = v[2];
  if (linearDrag) *linearDrag = v[3];
  if (angularDrag) *angularDrag = v[4];
}

void zSimulation2DRelativeVelocity(ZPoint2D* out, const ZSimulation2D* s, const ZBody2D* a, const ZBody2D* b,
                                   const ZPoint2D* point) {
  if (s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) {
    *out = b ? a->velocity - b->velocity : a->velocity;
    return;
  }
  ZPoint2D v = VelocityAt(a, *point);
  // A body without the moving flag counts as standing still here, whatever its stored velocity.
  if (Moving(b)) v = v - VelocityAt(b, *point);
  *out = v;
}

void zSimulation2DRelativeAcceleration(ZPoint2D* out, const ZSimulation2D* s, const ZBody2D* a, const ZBody2D* b,
                                       const ZPoint2D* point, std::uint8_t useForces, std::uint8_t centripetal) {
  auto of = [&](const ZBody2D* x) {
    // With useForces the acceleration comes from the forces gathered so far in this advance;
    // otherwise it is the one the integrator stored.
    ZPoint2D acc = useForces ? x->force * InverseMass(x) : x->acceleration;
    if (s->flags & ZSIM_DONTUSE_ANGULAREFFECTS) return acc;
    const ZPoint2D r = *point - x->position;
    const float alpha = useForces ? InverseInertia(x) * x->torque : x->angularAcceleration;
    acc = acc + P(-r.y, r.x) * alpha;
    // The pull towards the body's position from its spin: an offset of (2, 0) at angular velocity
    // 3 adds (-18, 0).
    if (centripetal) acc = acc - r * (x->angularVelocity * x->angularVelocity);
    return acc;
  };
  ZPoint2D v = of(a);
  if (Moving(b)) v = v - of(b);
  *out = v;
}
