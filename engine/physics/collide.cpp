// The collision pass of the advance: colliding two bodies, refreshing the
// persistent contact sets, placing world geometries after integration, the
// broad-phase pair search into new-collision records, turning accepted
// records into contact sets, and the ray query through the bodies.
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

std::int32_t gTests[ZBODYTYPE_COUNT][ZBODYTYPE_COUNT];
float gTimes[ZBODYTYPE_COUNT][ZBODYTYPE_COUNT];

void CountTest(std::int32_t a, std::int32_t b) {
  if (a >= 0 && a < ZBODYTYPE_COUNT && b >= 0 && b < ZBODYTYPE_COUNT) gTests[a][b] += 1;
}

std::int32_t KindOf(const ZBody* b) {
  const ZCollisionGeometry* g = zcBodyGeometry(b);
  return g ? g->kind : ZBODYTYPE_NOCOLLISION;
}

bool WantsRelativeVelocity(const ZSimulation* s, const ZBody* a, const ZBody* b) {
  return (s->flags & ZSIM_APPLYCONTACTIMPULSES) || a->contactCallback || (b && b->contactCallback);
}

void CallContactCallbacks(ZSimulation* s, ZSimulationContact* c) {
  auto ca = zcFunction<ZBodyContactCallback>(c->bodyA->contactCallback);
  auto cb = c->bodyB ? zcFunction<ZBodyContactCallback>(c->bodyB->contactCallback) : nullptr;
  // The size as the set was made: a callback may close the set (a surface
  // hands its contacts on), which leaves the records' sizes behind.
  const std::int32_t n = c->setSize;
  if (ca) ca(s, c->bodyA, c->bodyB, c, n);
  if (cb && cb != ca) cb(s, c->bodyB, c->bodyA, c, n);
}

bool HasFreeRecord(const ZSimulation* s) { return s->contactCount < s->maxContacts; }

void RecomputeLastSlot(ZSimulation* s) {
  // The index's bits of the slots in use find it without a walk down from the
  // end of the storage (a pile's storage is several times its contacts).
  if (const std::int32_t last = ContactIndexLastUsedSlot(s); last >= -1) {
    s->lastContactSlot = last;
    return;
  }
  s->lastContactSlot = -1;
  for (std::int32_t i = s->maxContacts - 1; i >= 0; --i)
    if (s->contactPairs[i].bodyA) {
      s->lastContactSlot = i;
      return;
    }
}

std::int32_t FreeSlot(const ZSimulation* s) { return ContactIndexFreeSlot(s); }

// Builds a contact set of count contacts of the pair (a, b) in free slots;
// returns its first record. The contacts lie stride bytes apart (the contact
// of each new-collision record, or a plain array).
ZSimulationContact* MakeSet(ZSimulation* s, ZBody* a, ZBody* b, const ZContact* contacts, std::int32_t count,
                            std::uint32_t flags, std::size_t stride = sizeof(ZContact)) {
  ZSimulationContact* first = nullptr;
  ZSimulationContact* prev = nullptr;
  std::int32_t made = 0;
  const bool rel = WantsRelativeVelocity(s, a, b);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t slot = FreeSlot(s);
    if (slot < 0) break;
    ZSimulationContact* c = &s->contacts[slot];
    const std::int32_t keepSlot = c->slot;
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->slot = keepSlot;
    c->contact = *reinterpret_cast<const ZContact*>(reinterpret_cast<const unsigned char*>(contacts) +
                                                    static_cast<std::size_t>(k) * stride);
    c->bodyA = a;
    c->bodyB = b;
    c->flags = flags;
    ContactIndexTake(s, slot, a, b);
    s->contactCount += 1;
    if (slot > s->lastContactSlot) s->lastContactSlot = slot;
    ContactLevers(c);
    if (rel) ComputeRelativeVelocity(s, c);
    if (!first) first = c;
    if (prev) {
      prev->next = c;
      c->prev = prev;
    }
    prev = c;
    ++made;
  }
  if (!first) return nullptr;
  first->prev = prev;
  prev->next = first;
  for (ZSimulationContact* c = first;; c = c->next) {
    c->setSize = made;
    if (c->next == first) break;
  }
  a->flags |= ZBODYFLAG_INCONTACT;
  if (b) {
    b->flags |= ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING;
    if (b->flags & ZBODYFLAG_MOVING) a->flags |= ZBODYFLAG_INCONTACTWITHMOVING;
  }
  return first;
}

}  // namespace

namespace zphys {

void ContactLevers(ZSimulationContact* c) {
  c->leverA = ToBody(c->bodyA, Sub(c->contact.point, c->bodyA->position));
  if (c->bodyB) {
    c->leverB = ToBody(c->bodyB, Sub(c->contact.point, c->bodyB->position));
  } else {
    SetOrigin(&c->leverB);
  }
}

void ComputeRelativeVelocity(ZSimulation* s, ZSimulationContact* c) {
  zSimulationRelativeVelocity(&c->relativeVelocity, s, c->bodyA, c->bodyB, &c->contact.point, &c->contact,
                              &c->contact);
  c->flags |= ZSIMCONTACT_RELVELOCITY;
}

}  // namespace zphys

std::int32_t zSimulationCollisionTests(std::int32_t a, std::int32_t b) {
  if (a < 0 || a >= ZBODYTYPE_COUNT || b < 0 || b >= ZBODYTYPE_COUNT) return 0;
  return gTests[a][b];
}

void zSimulationPrintCollisionReport() {
  for (int a = 0; a < ZBODYTYPE_COUNT; ++a) {
    bool named = false;
    for (int b = 0; b < ZBODYTYPE_COUNT; ++b) {
      if (!gTests[a][b]) continue;
      if (!named) zkPrintf("%s vs:\n", zcGeometryKindName(a));
      named = true;
      zkPrintf("\t%s: %d tests = %f\n", zcGeometryKindName(b), gTests[a][b], static_cast<double>(gTimes[a][b]));
    }
  }
}

void zSimulationClearCollisionCounters() {
  std::memset(gTests, 0, sizeof gTests);
  std::memset(gTimes, 0, sizeof gTimes);
}

namespace {

// A combined body's parts against the other body (or its parts), each pair
// by its own routine, until the contacts fill. Out of line: the closures it
// builds cost every pair of plain bodies their setting up otherwise.
__attribute__((noinline)) std::int32_t CollideParts(ZBody* a, ZBody* b, std::int32_t ka, std::int32_t kb, void* wa,
                                                    void* wb, const ZVector* ma, const ZVector* mb,
                                                    const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                                    std::int32_t capacity) {
  std::int32_t total = 0;
  auto againstB = [&](std::int32_t kindA, void* dataA) {
    if (kb == ZBODYTYPE_COMBINED) {
      ForEachPart(b, [&](std::int32_t kindB, void* dataB) {
        if (total >= capacity) return false;
        CountTest(kindA, kindB);
        total += zcCollide(kindA, dataA, kindB, dataB, ma, mb, reference, flags, contacts + total, capacity - total);
        return total < capacity;
      });
    } else {
      CountTest(kindA, kb);
      total += zcCollide(kindA, dataA, kb, wb, ma, mb, reference, flags, contacts + total, capacity - total);
    }
    return total < capacity;
  };
  if (ka == ZBODYTYPE_COMBINED) {
    ForEachPart(a, againstB);
  } else {
    againstB(ka, wa);
  }
  return total;
}

}  // namespace

std::int32_t zSimulationCollideBodies(ZBody* a, ZBody* b, const ZVector* ma, const ZVector* mb,
                                      const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                      std::int32_t capacity) {
  flags |= 0x800000u;
  const std::int32_t ka = KindOf(a), kb = KindOf(b);
  void* wa = zcBodyWorldGeometry(a);
  void* wb = zcBodyWorldGeometry(b);
  if ((ka == ZBODYTYPE_BOX && kb == ZBODYTYPE_PLANE) || (ka == ZBODYTYPE_PLANE && kb == ZBODYTYPE_BOX)) {
    CountTest(ka, kb);
    return zcCollide(ka, wa, kb, wb, ma, mb, reference, flags | ZCOLLIDE_CROSSINGS, contacts, capacity);
  }
  if (ka == ZBODYTYPE_USER || kb == ZBODYTYPE_USER) {
    const ZBody* owner = ka == ZBODYTYPE_USER ? a : b;
    auto* user = static_cast<ZShapeUser*>(zcGeometryData(zcBodyGeometry(owner)));
    CountTest(ka, kb);
    if (!user || !user->collide) return 0;
    return user->collide(a, b, ma, mb, reference, static_cast<std::int32_t>(flags), contacts, capacity);
  }
  if (ka != ZBODYTYPE_COMBINED && kb != ZBODYTYPE_COMBINED) {
    CountTest(ka, kb);
    std::int32_t n = zcCollide(ka, wa, kb, wb, ma, mb, reference, flags, contacts, capacity);
    const ZBody* meshBody = ka == ZBODYTYPE_MESH ? a : kb == ZBODYTYPE_MESH ? b : nullptr;
    if (n > 1 && meshBody && !(meshBody->flags & ZBODYFLAG_FULLCOLLISION)) {
      const std::int32_t other = meshBody == a ? kb : ka;
      if (other == ZBODYTYPE_SPHERE) {
        zContactsSortByDepth(contacts, n, 1);
        n = 1;
      } else if (other == ZBODYTYPE_CAPSULE) {
        zContactsSortByDepth(contacts, n, 1);
        n = 2;
      }
    }
    return n;
  }
  return CollideParts(a, b, ka, kb, wa, wb, ma, mb, reference, flags, contacts, capacity);
}

void zSimulationUpdateContactBits(ZSimulation* s, ZBody* body, ZBody* second) {
  // Without an index, both bodies in one walk over the slots, which ends as
  // soon as both bits of both bodies are known to be set (a body in a pile
  // usually keeps other contacts when one of its sets closes).
  ZBody* of[2] = {body, second && second != body ? second : nullptr};
  ZBody* const bodies[2] = {of[0], of[1]};
  bool in[2] = {false, false}, withMoving[2] = {false, false};
  // The index counts each body's slots: a body held second is in contact with
  // a moving body (the first of a pair always moves), one held nowhere is in
  // no contact, and one held first alone looks at its own pairs to see whether
  // one of its partners moves now. Without an index, the walk over the slots.
  for (int k = 0; k < 2; ++k) {
    std::int32_t asFirst = 0, asSecond = 0;
    if (!of[k] || !ContactIndexBodySlots(s, of[k], &asFirst, &asSecond)) continue;
    in[k] = asFirst > 0 || asSecond > 0;
    withMoving[k] = asSecond > 0;
    // A body held first alone: whether one of its partners moves now is
    // read from its own pairs in the index rather than from every slot.
    if (in[k] && !withMoving[k]) ContactIndexFirstWithMoving(s, of[k], &withMoving[k]);
    of[k] = nullptr;
  }
  int open = (of[0] ? 1 : 0) + (of[1] ? 1 : 0);
  auto look = [&](const ZContactPair& p) {
    for (int k = 0; k < 2; ++k) {
      if (!of[k] || withMoving[k]) continue;
      if (p.bodyA == of[k]) {
        in[k] = true;
        if (Moving(p.bodyB)) withMoving[k] = true;
      } else if (p.bodyB == of[k]) {
        in[k] = true;
        withMoving[k] = true;
      }
      if (withMoving[k]) --open;
    }
  };
  std::int32_t i = 0;
#if defined(__SSE2__)
  // Most slots hold neither body: two slots at a time are compared with both
  // at once, and only a slot that holds one is looked at.
  if (open > 0) {
    const ZBody* one = of[0] ? of[0] : of[1];
    const ZBody* two = of[1] ? of[1] : of[0];
    const __m128i wantOne = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(one)));
    const __m128i wantTwo = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(two)));
    auto holds = [&](const ZContactPair& p) {
      const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p));
      const __m128i a = _mm_cmpeq_epi32(pair, wantOne), b = _mm_cmpeq_epi32(pair, wantTwo);
      // Equal pointers: both 32-bit halves equal.
      const __m128i any = _mm_or_si128(_mm_and_si128(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1))),
                                       _mm_and_si128(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 3, 0, 1))));
      return any;
    };
    for (; i + 1 <= s->lastContactSlot && open > 0; i += 2) {
      const ZContactPair* p = &s->contactPairs[i];
      if (!_mm_movemask_epi8(_mm_or_si128(holds(p[0]), holds(p[1])))) continue;
      if (p[0].bodyA) look(p[0]);
      if (p[1].bodyA && open > 0) look(p[1]);
    }
  }
#endif
  for (; i <= s->lastContactSlot && open > 0; ++i) {
    const ZContactPair& p = s->contactPairs[i];
    if (p.bodyA) look(p);
  }
  for (int k = 0; k < 2; ++k) {
    ZBody* b = bodies[k];
    if (!b) continue;
    b->flags = (b->flags & ~(ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING)) |
               (in[k] ? ZBODYFLAG_INCONTACT : 0u) | (withMoving[k] ? ZBODYFLAG_INCONTACTWITHMOVING : 0u);
  }
}

void zSimulationCloseContactSet(ZSimulation* s, ZSimulationContact* contact, std::int32_t updateBits) {
  ZBody* a = contact->bodyA;
  ZBody* b = contact->bodyB;
  ZFastSpring* springs = contact->stickySprings;
  std::int32_t n = contact->setSize;
  ZSimulationContact* c = contact;
  for (std::int32_t k = 0; k < n && c && (c->flags & ZSIMCONTACT_INUSE); ++k) {
    ZSimulationContact* next = c->next;
    if (c->stickySprings) springs = c->stickySprings;
    c->flags = 0;
    c->stickySprings = nullptr;
    s->contactCount -= 1;
    ContactIndexFree(s, c->slot);
    c = next;
  }
  if (springs && s->stickySprings) {
    for (std::int32_t k = 0; k < s->stickySprings->springsPerSet; ++k) {
      ZFastSpring* f = springs + k;
      if (f->flags & ZFASTSPRING_ACTIVE) zSimulationRemoveFastSpring(s, f);
      f->flags = ZFASTSPRING_FREE;
    }
  }
  if (updateBits) zSimulationUpdateContactBits(s, a, b);
}

void zSimulationRefreshContacts(ZSimulation* s) {
  // Every record up to the last slot starts the pass with its refreshed mark
  // cleared. The marks are cleared as the pass reaches each record rather
  // than in a pass of their own (a pile's records are more than the caches
  // hold): a record the pass has refreshed ahead of its slot (the rest of a
  // set, a set made again) is remembered in `now` and keeps its mark.
  const std::int32_t clearTo = s->lastContactSlot;
  const std::size_t words = static_cast<std::size_t>(clearTo + 1 + 63) / 64;
  // The marks live beside the contact storage: the step allocates nothing
  // (a simulation put together by hand, with no index, gets its own).
  std::vector<std::uint64_t> own;
  std::uint64_t* now = ContactIndexMarks(s);
  if (!now) {
    own.assign(words ? words : 1, 0);
    now = own.data();
  }
  std::memset(now, 0, sizeof(std::uint64_t) * words);
  auto refreshedNow = [&](const ZSimulationContact* r) {
    const auto at = static_cast<std::size_t>(r - s->contacts);
    if (at / 64 < words) now[at / 64] |= 1ull << (at % 64);
  };
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact* c = &s->contacts[i];
    if (i <= clearTo && !(now[static_cast<std::size_t>(i) / 64] >> (i % 64) & 1)) c->flags &= ~ZSIMCONTACT_REFRESHED;
    if (!(c->flags & ZSIMCONTACT_INUSE) || (c->flags & (ZSIMCONTACT_REFRESHED | ZSIMCONTACT_NOREFRESH))) continue;
    ZBody* a = c->bodyA;
    ZBody* b = c->bodyB;
    if (Disabled(a) && (!b || Disabled(b))) {
      zSimulationCloseContactSet(s, c, 1);
      continue;
    }
    const std::int32_t n = zSimulationCollideBodies(a, b, nullptr, nullptr, nullptr, 0x156, s->pairContacts,
                                                    s->maxCollisionsPerPair);
    if (n == 0) {
      zSimulationCloseContactSet(s, c, 1);
      continue;
    }
    ZSimulationContact* first = c;
    if (n == c->setSize) {
      const bool rel = WantsRelativeVelocity(s, a, b);
      ZSimulationContact* r = c;
      for (std::int32_t k = 0; k < n; ++k, r = r->next) {
        r->contact = s->pairContacts[k];
        r->flags = (r->flags & ~(ZSIMCONTACT_RELVELOCITY | ZSIMCONTACT_FRICTIONDIR)) | ZSIMCONTACT_INUSE |
                   ZSIMCONTACT_REFRESHED;
        refreshedNow(r);
        ContactLevers(r);
        if (rel) ComputeRelativeVelocity(s, r);
      }
    } else {
      ZFastSpring* springs = nullptr;
      zSimulationCloseContactSet(s, c, 0);
      (void)springs;
      std::int32_t room = s->maxContacts - s->contactCount;
      first = MakeSet(s, a, b, s->pairContacts, n < room ? n : room, ZSIMCONTACT_INUSE | ZSIMCONTACT_REFRESHED);
      if (!first) {
        zSimulationUpdateContactBits(s, a, b);
        continue;
      }
      for (ZSimulationContact* r = first;; r = r->next) {
        refreshedNow(r);
        if (r->next == first) break;
      }
    }
    CallContactCallbacks(s, first);
  }
}

// ---------------------------------------------------------------------------
// Collision detection

namespace {

std::int32_t PairCallback(ZCollisionSpace*, ZCollisionNode* n1, ZCollisionNode* n2, void* user, bool filtered) {
  auto* s = static_cast<ZSimulation*>(user);
  ZBody* b1 = n1->owner;
  ZBody* b2 = n2->owner;
  if (!b1 || !b2) return 0;
  if (Disabled(b1) && Disabled(b2)) return 0;
  const bool jointed = filtered ? (b1->flags & ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES) != 0
                                : ((b1->flags | b2->flags) & ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES) != 0;
  if (jointed && b1->jointGroup != 0 && b1->jointGroup == b2->jointGroup) return 0;
  if (b1->systemType != 0 && b1->systemType == b2->systemType) {
    if ((b1->flags | b2->flags) & ZBODYFLAG_NOCOLLISIONWITHSYSTEMTYPE) return 0;
    if (b1->system == b2->system) {
      if ((b1->flags | b2->flags) & ZBODYFLAG_NOCOLLISIONWITHSYSTEM) return 0;
      ZActorLink* l1 = zcBodyActorLink(b1);
      ZActorLink* l2 = zcBodyActorLink(b2);
      if (l1 && l2) {
        if (!filtered && (l1->flags & ZACTORLINK_ACTORDRIVEN) && (l2->flags & ZACTORLINK_ACTORDRIVEN)) return 0;
        const auto* system = zcPtr<const std::uint32_t>(b1->system);
        // The system's flag word follows its type.
        if (system && (system[1] & 0x4) && (l1->node1 == l2->node1 || l1->node1 == l2->node2)) return 0;
      }
    }
  }
  if (filtered && s->pairFilter && !s->pairFilter(b1, b2)) return 0;
  if (Moving(b1)) return zSimulationCollidePair(s, b1, b2);
  if (Moving(b2)) return zSimulationCollidePair(s, b2, b1);
  return 0;
}

std::int32_t PairCallbackPlain(ZCollisionSpace* sp, ZCollisionNode* a, ZCollisionNode* b, void* u) {
  return PairCallback(sp, a, b, u, false);
}
std::int32_t PairCallbackFiltered(ZCollisionSpace* sp, ZCollisionNode* a, ZCollisionNode* b, void* u) {
  return PairCallback(sp, a, b, u, true);
}

}  // namespace

std::int32_t zSimulationPairCallback(ZCollisionSpace* sp, ZCollisionNode* a, ZCollisionNode* b, void* s) {
  return PairCallbackPlain(sp, a, b, s);
}
std::int32_t zSimulationPairCallbackFiltered(ZCollisionSpace* sp, ZCollisionNode* a, ZCollisionNode* b, void* s) {
  return PairCallbackFiltered(sp, a, b, s);
}

void zSimulationPrepareCollisions(ZSimulation* s) {
  const bool staticOnly = (s->flags & ZSIM_STATICCOLLISIONS_ONLY) != 0;
  ForEachBody(s, [&](ZBody* b) {
    if (!Moving(b) || Disabled(b)) return;
    b->lastPosition = b->position;
    b->lastOrientation = b->orientation;
    const bool current = (b->flags & ZBODYFLAG_MOVINGCOLLISIONS) && !staticOnly;
    ZCollisionGeometry* g = Geometry(b);
    if (g && zcBodyWorldGeometry(b))
      zBodySetWorldCollisionGeometry(b, g, zcBodyWorldGeometry(b), current ? &b->position : &b->savedPosition,
                                     current ? &b->orientation : &b->savedOrientation, nullptr, nullptr);
    b->flags &= ~ZBODYFLAG_UPDATED;
    b->state &= ~ZBODYSTATE_KEEPAWAKE;
    if (!(b->flags & (ZBODYFLAG_NOROTATION | ZBODYFLAG_VALIDORIENTATIONMATRIX))) {
      zMatrixFromQuaternion(&b->orientationMatrix, &b->orientation);
      const ZQuaternion conj = {-b->orientation.x, -b->orientation.y, -b->orientation.z, b->orientation.w};
      zMatrixFromQuaternion(&b->inverseOrientationMatrix, &conj);
      b->flags |= ZBODYFLAG_VALIDORIENTATIONMATRIX;
    }
    // The pairs' look-ups of a large pile miss the caches once a body a step
    // (its line of the index was last read a step ago): asked for here, they
    // arrive before the broad phase hands the body's pairs over.
    ContactIndexFetchBody(s, b);
    ZCollisionNode* node = zcBodyNode(b);
    if (!node) return;
    zcCollisionNodeSetMotion(node, &b->position, &b->motion, b->motionRadius == -1.0f ? -1.0f : Len(b->motion));
    if (g && g->kind == ZBODYTYPE_PLANE) {
      zcCollisionNodeSetBounds(node, ZCOL_UNBOUNDED, static_cast<ZVector*>(zcBodyWorldGeometry(b)));
    } else if (g) {
      zcCollisionNodeSetBounds(node, g->radius, &b->boxMin);
    }
    if (node->space) {
      if (staticOnly) node->flags |= ZCOLNODE_MOVINGCOLLISION;
      else node->flags &= ~ZCOLNODE_MOVINGCOLLISION;
    }
  });
  for (ZSimulationSystem* system = zcSimulationFirstSystem(s); system; system = zcSimulationNextSystem(s, system))
    zSystemUpdateBounds(system);
  if (s->space) zcCollisionSpaceRefit(s->space);
  s->collisionCount = 0;
  if (s->space)
    zcCollisionSpaceFindPairs(s->space, s->pairFilter ? PairCallbackFiltered : PairCallbackPlain, s);
}

namespace {

// A box's axes in the world: the rows of the matrix of its orientation.
inline void BoxAxes(const ZQuaternion& q, float axes[3][3]) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  axes[0][0] = 1.0f - 2.0f * (y * y + z * z);
  axes[0][1] = 2.0f * (x * y - z * w);
  axes[0][2] = 2.0f * (x * z + y * w);
  axes[1][0] = 2.0f * (x * y + z * w);
  axes[1][1] = 1.0f - 2.0f * (x * x + z * z);
  axes[1][2] = 2.0f * (y * z - x * w);
  axes[2][0] = 2.0f * (x * z - y * w);
  axes[2][1] = 2.0f * (y * z + x * w);
  axes[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

inline float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The largest size of a point's coordinates (plain comparisons: a coordinate
// that is not a number leaves every gap test false anyway).
inline float Farthest(const ZVector& c) {
  const float x = std::fabs(c.x), y = std::fabs(c.y), z = std::fabs(c.z);
  const float xy = x > y ? x : y;
  return xy > z ? xy : z;
}

// True when one of the fifteen directions the full box test tries (the six
// face directions, then the nine crossings of an edge of each box) parts the
// two boxes by a clear gap. Most box pairs the broad phase hands over in a
// pile do not touch: a face direction parts nearly all of them, an edge
// crossing most of the rest, at a small part of the cost of the full test,
// which works in the first box's frame and finds the contact too. The gap
// must exceed a margin far above the rounding of either computation, so a
// pair this passes over is one the full test finds apart too; pairs that
// touch or nearly touch go to the full test.
// The margin a gap must clear, or false when the test must be left to the
// full one. Both turns are read as given, where the full test makes a turn a
// unit one when its length is off by more than a hair: past that, leave it
// to the full test. Within it, the margin grows with how far they are off.
inline bool ClearGapMargin(const ZShapeBox& a, const ZShapeBox& b, float* margin) {
  const ZQuaternion& qa = a.orientation;
  const ZQuaternion& qb = b.orientation;
  const float offA = std::fabs(qa.x * qa.x + qa.y * qa.y + qa.z * qa.z + qa.w * qa.w - 1.0f);
  const float offB = std::fabs(qb.x * qb.x + qb.y * qb.y + qb.z * qb.z + qb.w * qb.w - 1.0f);
  if (!(offA <= 1e-4f && offB <= 1e-4f)) return false;
  const float size = a.halfExtents.x + a.halfExtents.y + a.halfExtents.z + b.halfExtents.x + b.halfExtents.y +
                     b.halfExtents.z;
  // The rounding of both tests is a few millionths of the boxes' size; a
  // turn that is not quite a unit one tilts the axes by about its excess,
  // and an edge crossing (kept only when it is at least a tenth long) up to
  // ten times as much.
  *margin = (1e-4f + 64.0f * (offA + offB)) * size + 1e-6f * (Farthest(a.centre) + Farthest(b.centre));
  return true;
}

#if defined(__SSE2__)
// (x[a], y[b], z[c], z[c]): three lanes gathered from three vectors.
#define ZPHYS_GATHER(x, a, y, b, z, c) \
  _mm_shuffle_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(b, b, a, a)), z, _MM_SHUFFLE(c, c, 2, 0))
#define ZPHYS_LANE(v, i) _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i))

// The columns of a box's turn (lane i of column k: axis i's k-th
// coordinate in the world), four lanes at a time. The sums are grouped otherwise than in BoxAxes below
// (2xz + 2yw for 2 (xz + yw)): a rounding apart, far inside the margin of
// the test that reads them. The fourth lanes hold leftovers.
inline void BoxColumns4(const ZQuaternion& q, __m128 column[3]) {
  const __m128 v = _mm_loadu_ps(&q.x);
  const __m128 twice = _mm_add_ps(v, v);
  const __m128 squares = _mm_mul_ps(v, twice);  // 2xx 2yy 2zz
  // The diagonal: 1 - 2yy - 2zz, 1 - 2xx - 2zz, 1 - 2xx - 2yy.
  const __m128 diagonal =
      _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 0, 0, 1))),
                 _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 1, 2, 2)));
  // 2xz 2xy 2yz, and 2wy 2wz 2wx.
  const __m128 products = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 0)),
                                     _mm_shuffle_ps(twice, twice, _MM_SHUFFLE(3, 2, 1, 2)));
  const __m128 withW = _mm_mul_ps(ZPHYS_LANE(twice, 3), _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)));
  const __m128 plus = _mm_add_ps(products, withW), minus = _mm_sub_ps(products, withW);
  column[0] = ZPHYS_GATHER(diagonal, 0, plus, 1, minus, 0);
  column[1] = ZPHYS_GATHER(minus, 1, diagonal, 1, plus, 2);
  column[2] = ZPHYS_GATHER(plus, 0, minus, 2, diagonal, 2);
}

// The tests of the scalar form below, four lanes at a time: the products
// u[i] . v[j] a row of the first box's axes at a time (lane j), the face
// directions of both boxes at once, then the edge crossings of each axis of
// the first box with the three of the second. Only the first three lanes
// count.
bool BoxesClearlyApart(const ZShapeBox& a, const ZShapeBox& b) {
  float margin;
  if (!ClearGapMargin(a, b, &margin)) return false;
  __m128 ut[3], vt[3];
  BoxColumns4(a.orientation, ut);
  BoxColumns4(b.orientation, vt);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 d = _mm_sub_ps(_mm_loadu_ps(&b.centre.x), _mm_loadu_ps(&a.centre.x));
  const __m128 d0 = ZPHYS_LANE(d, 0), d1 = ZPHYS_LANE(d, 1), d2 = ZPHYS_LANE(d, 2);
  const __m128 ha = _mm_loadu_ps(&a.halfExtents.x), hb = _mm_loadu_ps(&b.halfExtents.x);
  const __m128 ha0 = ZPHYS_LANE(ha, 0), ha1 = ZPHYS_LANE(ha, 1), ha2 = ZPHYS_LANE(ha, 2);
  const __m128 hb0 = ZPHYS_LANE(hb, 0), hb1 = ZPHYS_LANE(hb, 1), hb2 = ZPHYS_LANE(hb, 2);
  // R[i] lane j: u[i] . v[j]; r[i]: its size.
#define ZPHYS_ROW(i)                                                                                  \
  _mm_add_ps(_mm_add_ps(_mm_mul_ps(ZPHYS_LANE(ut[0], i), vt[0]), _mm_mul_ps(ZPHYS_LANE(ut[1], i), vt[1])), \
             _mm_mul_ps(ZPHYS_LANE(ut[2], i), vt[2]))
  const __m128 R[3] = {ZPHYS_ROW(0), ZPHYS_ROW(1), ZPHYS_ROW(2)};
#undef ZPHYS_ROW
  const __m128 r[3] = {_mm_and_ps(R[0], sign), _mm_and_ps(R[1], sign), _mm_and_ps(R[2], sign)};
  // t lane i: d . u[i]; s lane j: d . v[j].
  const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, ut[0]), _mm_mul_ps(d1, ut[1])), _mm_mul_ps(d2, ut[2]));
  const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, vt[0]), _mm_mul_ps(d1, vt[1])), _mm_mul_ps(d2, vt[2]));
  const __m128 wide = _mm_set1_ps(margin);
  // The first box's faces read the columns of r (lane i: r[i][j]).
  __m128 c0 = r[0], c1 = r[1], c2 = r[2], c3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  const __m128 reachA = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_add_ps(ha, _mm_mul_ps(hb0, c0)), _mm_mul_ps(hb1, c1)), _mm_mul_ps(hb2, c2)), wide);
  const __m128 reachB = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_add_ps(hb, _mm_mul_ps(ha0, r[0])), _mm_mul_ps(ha1, r[1])), _mm_mul_ps(ha2, r[2])),
      wide);
  const __m128 faces =
      _mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(t, sign), reachA), _mm_cmpgt_ps(_mm_and_ps(s, sign), reachB));
  if (_mm_movemask_ps(faces) & 7) return true;
  // The crossings of u[i] with v[j] (lane j). Lane j of hbNext and hbLast:
  // hb[j + 1] and hb[j + 2], the indices taken round the three.
  const __m128 hbNext = _mm_shuffle_ps(hb, hb, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 hbLast = _mm_shuffle_ps(hb, hb, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 T[3] = {ZPHYS_LANE(t, 0), ZPHYS_LANE(t, 1), ZPHYS_LANE(t, 2)};
  const __m128 H[3] = {ha0, ha1, ha2};
  const __m128 one = _mm_set1_ps(1.0f), least = _mm_set1_ps(1e-2f);
  __m128 edges = _mm_setzero_ps();
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const int i1 = i == 2 ? 0 : i + 1, i2 = i == 0 ? 2 : i - 1;
    const __m128 length2 = _mm_sub_ps(one, _mm_mul_ps(R[i], R[i]));
    const __m128 along = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(T[i2], R[i1]), _mm_mul_ps(T[i1], R[i2])), sign);
    const __m128 rNext = _mm_shuffle_ps(r[i], r[i], _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 rLast = _mm_shuffle_ps(r[i], r[i], _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 ofFirst = _mm_add_ps(_mm_mul_ps(H[i1], r[i2]), _mm_mul_ps(H[i2], r[i1]));
    const __m128 reach = _mm_add_ps(_mm_add_ps(ofFirst, _mm_mul_ps(hbNext, rLast)), _mm_mul_ps(hbLast, rNext));
    // A crossing too short to trust is left out (as is one whose length is
    // not a number: the comparison fails).
    const __m128 kept = _mm_cmpgt_ps(length2, least);
    const __m128 gap = _mm_cmpgt_ps(along, _mm_add_ps(reach, _mm_mul_ps(wide, _mm_sqrt_ps(length2))));
    edges = _mm_or_ps(edges, _mm_and_ps(kept, gap));
  }
  return (_mm_movemask_ps(edges) & 7) != 0;
}
#undef ZPHYS_GATHER
#undef ZPHYS_LANE
#else
bool BoxesClearlyApart(const ZShapeBox& a, const ZShapeBox& b) {
  float margin;
  if (!ClearGapMargin(a, b, &margin)) return false;
  float u[3][3], v[3][3];
  BoxAxes(a.orientation, u);
  BoxAxes(b.orientation, v);
  const float d[3] = {b.centre.x - a.centre.x, b.centre.y - a.centre.y, b.centre.z - a.centre.z};
  const float ha[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
  const float hb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
  // u[i] . v[j] for every pair of axes, and its size, shared by all fifteen
  // directions; the first box's face directions are tried row by row as the
  // rows come.
  float R[3][3], r[3][3], t[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Dot3(u[i], v[j]);
      r[i][j] = std::fabs(R[i][j]);
    }
    t[i] = Dot3(d, u[i]);
    if (std::fabs(t[i]) > ha[i] + hb[0] * r[i][0] + hb[1] * r[i][1] + hb[2] * r[i][2] + margin) return true;
  }
  for (int j = 0; j < 3; ++j)
    if (std::fabs(Dot3(d, v[j])) > hb[j] + ha[0] * r[0][j] + ha[1] * r[1][j] + ha[2] * r[2][j] + margin) return true;
  // The crossing of u[i] and v[j], measured in the first box's axes: its
  // length is sqrt(1 - R[i][j]^2), so the gap along it, unscaled, is checked
  // against the margin scaled by that length. Near-parallel edges are left
  // to the full test (its unit crossing turns with every bit of rounding).
  for (int i = 0; i < 3; ++i) {
    const int i1 = i == 2 ? 0 : i + 1, i2 = i == 0 ? 2 : i - 1;
    for (int j = 0; j < 3; ++j) {
      const int j1 = j == 2 ? 0 : j + 1, j2 = j == 0 ? 2 : j - 1;
      const float length2 = 1.0f - R[i][j] * R[i][j];
      if (!(length2 > 1e-2f)) continue;
      const float along = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      const float reach = ha[i1] * r[i2][j] + ha[i2] * r[i1][j] + hb[j1] * r[i][j2] + hb[j2] * r[i][j1];
      if (along > reach + margin * std::sqrt(length2)) return true;
    }
  }
  return false;
}
#endif

}  // namespace

std::int32_t zSimulationCollidePair(ZSimulation* s, ZBody* a, ZBody* b) {
  if (s->collisionCount >= s->maxContacts) return 0;
  const std::uint32_t request =
      (a->flags | b->flags) & ZBODYFLAG_NOCOLLISIONRESPONSE ? 0u : 0x1057u;
  if ((a->flags & ZBODYFLAG_INCONTACT) && (b->flags & ZBODYFLAG_INCONTACT) &&
      (!(Moving(a) && Moving(b)) ||
       ((a->flags & ZBODYFLAG_INCONTACTWITHMOVING) && (b->flags & ZBODYFLAG_INCONTACTWITHMOVING)))) {
    if (ContactIndexHasPair(s, a, b)) return 0;
  }
  ZCollisionNode* node = zcBodyNode(a);
  const bool swept = node && (node->flags & ZCOLNODE_MOVINGCOLLISIONTEST);
  std::int32_t n;
  if (swept) {
    n = zSimulationCollideBodies(a, b, &a->motion, nullptr, nullptr, request, s->pairContacts,
                                 s->maxCollisionsPerPair);
  } else {
    // Two boxes a face direction clearly parts need no full test: it would find nothing.
    if (KindOf(a) == ZBODYTYPE_BOX && KindOf(b) == ZBODYTYPE_BOX) {
      const auto* wa = static_cast<const ZShapeBox*>(zcBodyWorldGeometry(a));
      const auto* wb = static_cast<const ZShapeBox*>(zcBodyWorldGeometry(b));
      if (wa && wb && BoxesClearlyApart(*wa, *wb)) return 0;
    }
    n = zSimulationCollideBodies(a, b, nullptr, nullptr, nullptr, request & ~ZCOLLIDE_TIME, s->pairContacts,
                                 s->maxCollisionsPerPair);
    for (std::int32_t k = 0; k < n; ++k) s->pairContacts[k].time = 1.0f;
  }
  if (n == 0) return 0;
  if (request == 0) return n;
  const std::int32_t start = s->collisionCount;
  const bool rel = swept || (s->flags & ZSIM_APPLYCOLLISIONIMPULSES) || a->collisionCallback || b->collisionCallback;
  std::int32_t result = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (s->pairContacts[k].time > s->pairContacts[0].time) continue;
    if (s->collisionCount >= s->maxContacts) {
      result = -1;
      break;
    }
    ZSimulationCollision* r = &s->collisions[s->collisionCount++];
    r->contact = s->pairContacts[k];
    r->bodyA = a;
    r->bodyB = b;
    r->flags = 0;
    if (!Finite(r->contact.point) || !Finite(r->contact.normal) || !std::isfinite(r->contact.depth)) {
      // A contact that is not a number would spread through every body it touches.
      s->collisionCount -= 1;
      continue;
    }
    if (rel) {
      zSimulationRelativeVelocity(&r->relativeVelocity, s, a, b, &r->contact.point, &r->contact, &r->contact);
      r->flags |= ZSIMCOLLISION_RELVELOCITY;
    }
  }
  const std::int32_t appended = s->collisionCount - start;
  if (appended > 0) {
    auto ca = zcFunction<ZBodyCollisionCallback>(a->collisionCallback);
    auto cb = zcFunction<ZBodyCollisionCallback>(b->collisionCallback);
    ZSimulationCollision* first = &s->collisions[start];
    if (ca) ca(s, a, b, first, appended);
    if (cb && cb != ca) cb(s, b, a, first, appended);
  }
  if ((a->flags | b->flags) & ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE) {
    s->collisionCount = start;
    return 0;
  }
  return result < 0 ? -1 : appended;
}

void zSimulationTakeNewContacts(ZSimulation* s) {
  RecomputeLastSlot(s);
  const std::int32_t n = s->collisionCount;
  for (std::int32_t i = 0; i < n;) {
    ZSimulationCollision* r = &s->collisions[i];
    if (!(r->flags & ZSIMCOLLISION_ACCEPTED) || !r->bodyA) {
      ++i;
      continue;
    }
    std::int32_t end = i + 1;
    while (end < n && (s->collisions[end].flags & ZSIMCOLLISION_ACCEPTED) && s->collisions[end].bodyA == r->bodyA &&
           s->collisions[end].bodyB == r->bodyB)
      ++end;
    Wake(r->bodyA);
    Wake(r->bodyB);
    if (!HasFreeRecord(s)) break;
    std::int32_t count = end - i;
    const std::int32_t room = s->maxContacts - s->contactCount;
    if (count > room) count = room;
    MakeSet(s, r->bodyA, r->bodyB, &r->contact, count, ZSIMCONTACT_INUSE, sizeof(ZSimulationCollision));
    i = end;
  }
  RecomputeLastSlot(s);
}

// ---------------------------------------------------------------------------
// Ray query

namespace {

struct RayQuery {
  ZSimulation* simulation;
  ZVector start;
  ZVector vector;
  std::uint32_t flags;
  ZSimRayCallback callback;
  void* user;
  std::int32_t capacity;
  std::int32_t accepted;
  bool stopped;
  ZBody* nearest;
  ZContact nearestContacts[8];
  std::int32_t nearestCount;
  ZCollisionSegment segment;
  float fullLength;
};

std::int32_t RayNode(ZCollisionSpace*, ZCollisionNode* node, const ZCollisionSegment*, void* user) {
  auto* q = static_cast<RayQuery*>(user);
  if (q->stopped || !node->owner) return 0;
  ZBody* body = node->owner;
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  if (!g || g->kind == ZBODYTYPE_USER) return 0;
  ZShapePoint point = {q->segment.start};
  const float length = q->segment.direction.w;
  const ZVector motion = Scale(q->segment.direction, length);
  ZContact contacts[8];
  std::int32_t n = 0;
  // The nearest hit is found by its time, whether or not the caller asked for it.
  const std::uint32_t request = (q->flags & 0xFFu) | ((q->flags & 0x100u) ? ZCOLLIDE_TIME : 0u);
  if (g->kind == ZBODYTYPE_COMBINED) {
    ForEachPart(body, [&](std::int32_t kind, void* data) {
      if (n >= q->capacity) return false;
      n += zcCollide(ZBODYTYPE_POINT, &point, kind, data, &motion, nullptr, nullptr, request, contacts + n, 1);
      return true;
    });
  } else {
    n = zcCollide(ZBODYTYPE_POINT, &point, g->kind, zcBodyWorldGeometry(body), &motion, nullptr, nullptr, request,
                  contacts, 1);
  }
  if (n == 0) return 0;
  if (q->flags & 0x100) {
    // Times along the shortened segment, given back along the whole ray.
    const float part = length / q->fullLength;
    for (std::int32_t k = 0; k < n; ++k) contacts[k].time *= part;
    float t = contacts[0].time / part;
    for (std::int32_t k = 1; k < n; ++k) t = t < contacts[k].time / part ? t : contacts[k].time / part;
    q->nearest = body;
    q->nearestCount = n;
    std::memcpy(q->nearestContacts, contacts, sizeof(ZContact) * static_cast<std::size_t>(n));
    if (t <= 0.0f) {
      q->stopped = true;
      return 1;
    }
    const float newLength = length * t;
    q->segment.direction.w = newLength;
    for (float* c : {&q->segment.reciprocal.x, &q->segment.reciprocal.y, &q->segment.reciprocal.z})
      if (*c != 0.0f) *c /= t;
    return 1;
  }
  if (!q->callback) {
    q->accepted += 1;
    return 1;
  }
  const ZVector scaled = Scale(q->segment.direction, length);
  if (q->callback(q->simulation, body, &q->start, &scaled, contacts, n, q->user)) q->stopped = true;
  q->accepted += 1;
  return 1;
}

}  // namespace

std::int32_t zcSimulationCollideRay(ZSimulation* s, const ZVector* start, const ZVector* vector,
                                    std::uint32_t flags, ZSimRayCallback callback, void* user,
                                    std::int32_t capacity) {
  RayQuery q = {};
  q.simulation = s;
  q.start = *start;
  q.vector = *vector;
  q.flags = callback ? flags : (flags & ~0xFFu);
  q.callback = callback;
  q.user = user;
  q.capacity = capacity < 1 ? 1 : capacity > 8 ? 8 : capacity;
  const float length = Len(*vector);
  if (!s->space || !(length > 0.0f)) return 0;
  q.segment.start = *start;
  q.segment.direction = Scale(*vector, 1.0f / length);
  q.segment.direction.w = length;
  q.fullLength = length;
  q.segment.reciprocal = Vec(vector->x != 0.0f ? 1.0f / vector->x : 0.0f, vector->y != 0.0f ? 1.0f / vector->y : 0.0f,
                             vector->z != 0.0f ? 1.0f / vector->z : 0.0f, 0.0f);
  zcCollisionSpaceQuerySegment(s->space, &q.segment, RayNode, &q);
  if ((flags & 0x100) && q.nearest) {
    if (callback) {
      callback(s, q.nearest, start, vector, q.nearestContacts, q.nearestCount, user);
    }
    return 1;
  }
  return q.accepted;
}
