// The 2D simulation object: creation with its storage block, destruction,
// membership of bodies and joints, the settings, and the frame step with its
// sub-steps and the advance of the whole world in its fixed order.
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/physics/sim2d_internal.h"
#include "engine/physics/step_clock.h"

using namespace zphys2d;

namespace {

// Creates and destroys a 2D simulation and moves it through time. One heap block holds the ring
// heads, the contact and collision records and the solver arrays; bodies and joints are separate
// objects linked into circular rings around those heads. A frame is cut into sub-steps, and a
// sub-step into advances that may stop early at an impact. An advance retests the old contacts,
// gathers forces, integrates, collides and takes new contacts, in that order. Contact records must
// be taken and closed through the helpers here, which keep the record count, the last slot and the
// free hint usable for the passes.
std::int32_t ResolveSolverSize(std::int32_t size, std::uint32_t flags, std::int32_t maxJoints,
                               std::int32_t maxContacts) {
  // A size of zero or more is taken as given, even without the solver flag; a negative one asks
  // for a size worked out from the capacities.
  if (size >= 0) return size;
  if (!(flags & ZSIMCREATE_CONSTRAINTSOLVER)) return 0;
  std::int32_t n = 0;
  if (!(flags & ZSIMCREATE_NOCONSTRAINTSOLVERJOINTS)) n += 2 * maxJoints;
  // A contact takes two rows with friction and one without. With 10 joints and 50 contacts that
  // makes 20 + 100 = 120 rows, or 20 + 50 = 70 with the no-friction flag.
  if (!(flags & ZSIMCREATE_NOCONSTRAINTSOLVERCONTACTS))
    n += (flags & ZSIMCREATE_CONSTRAINTSOLVERNOFRICTION) ? maxContacts : 2 * maxContacts;
  return n;
}

// Rounds up to a multiple of 16: 20 gives 32, 32 stays 32, and 0 stays 0, so an empty array takes
// no room.
std::size_t Round16(std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); }

// Hands out the next array and moves the cursor on by its rounded size. The end of the block is
// not checked here, so the calls must add up to the byte total summed in zcSimulation2DCreate.
template <typename T>
T* Carve(unsigned char*& at, std::size_t count) {
  T* p = reinterpret_cast<T*>(at);
  at += Round16(sizeof(T) * count);
  return p;
}

// Times a scope when ZSIM_TIMING is set. The flag is read once, in the constructor, so s->flags
// must already hold the flags of the current advance.
class Timed {
 public:
  Timed(ZSimulation2D* s, int counter) : counter_((s->flags & ZSIM_TIMING) ? &s->profile[counter] : nullptr) {
    if (counter_) zkStartProfileCounter(counter_);
  }
  ~Timed() { Stop(); }
  void Stop() {
    if (counter_) zkStopProfileCounter(counter_, 1);
    // With the pointer cleared, an early Stop and the later one from the destructor count the
    // scope once.
    counter_ = nullptr;
  }

 private:
  ZProfileCounter* counter_;
};

void ClearStored(ZSimulationContact2D* c) { c->normalForce = c->frictionForce = c->normalImpulse = c->frictionImpulse = 0.0f; }

// The refresh of one set at its record c: the pair is tested again at the
// bodies' current placement and the set rewritten or closed.
void RefreshSet(ZSimulation2D* s, ZSimulationContact2D* c) {
  ZBody2D* a = c->bodyA;
  ZBody2D* b = c->bodyB;
  // Temporary records come from minimum-distance joints and last until the next refresh;
  // zSimulation2DUpdateJoints makes a new one in the same advance if the anchors are still too
  // close.
  if (c->flags & ZSIMCONTACT2D_TEMPORARY) {
    CloseContact(s, c, true);
    return;
  }
  if (!a || !b) {
    CloseContact(s, c, true);
    return;
  }
  // The last collision pass may have left the world geometry at the start of a move, or at a
  // proposed end that an impact cut short, so it is rebuilt from the committed placement.
  zBody2DSetWorldCollisionGeometry(a, a->geometry, a->worldData, &a->position, a->angle, nullptr);
  zBody2DSetWorldCollisionGeometry(b, b->geometry, b->worldData, &b->position, b->angle, nullptr);
  const std::int32_t n = zSimulation2DCollideBodies(
      a, b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_DEPTH | ZCOLLIDE2D_SOLID,
      s->pairContacts, s->maxCollisionsPerPair);
  // Close the old set (its stored values kept when the pair still touches).
  const std::int32_t size = c->setSize;
  ZSimulationContact2D* r = c;
  // The records form a ring, so the set size ends the walk. Closing them before the new ones are
  // made frees their slots, so a pair can be refreshed even when the array was full.
  for (std::int32_t k = 0; k < size && r; ++k) {
    ZSimulationContact2D* next = r->next;
    if (r->flags & ZSIMCONTACT_INUSE) CloseContact(s, r, n == 0);
    r = next;
  }
  if (n <= 0) return;
  const bool withVelocity = (s->flags & ZSIM_APPLYCONTACTIMPULSES) || a->contactCallback || b->contactCallback;
  ZSimulationContact2D* first = nullptr;
  ZSimulationContact2D* last = nullptr;
  std::int32_t made = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    ZSimulationContact2D* slot = FreeContact(s);
    if (!slot) break;
    slot->contact = s->pairContacts[i];
    slot->bodyA = a;
    slot->bodyB = b;
    // The refreshed mark keeps RefreshContacts from testing this record again when its loop
    // reaches a higher slot.
    slot->flags |= ZSIMCONTACT_INUSE | ZSIMCONTACT_REFRESHED;
    TakeContact(s, slot);
    if (withVelocity) {
      const ZPoint2D p = XY(slot->contact.point);
      zSimulation2DRelativeVelocity(&slot->relativeVelocity, s, a, b, &p);
      slot->flags |= ZSIMCONTACT_RELVELOCITY;
    }
    if (!first) first = slot;
    if (last) {
      last->next = slot;
      slot->prev = last;
    }
    last = slot;
    ++made;
  }
  if (!first) return;
  first->prev = last;
  last->next = first;
  for (ZSimulationContact2D* r2 = first;; r2 = r2->next) {
    r2->setSize = made;
    if (r2 == last) break;
  }
  // The callbacks run once links and sizes are complete, so they can walk the set. The second
  // body's callback gets the bodies swapped while the records keep a as bodyA; a callback shared
  // by both bodies runs once.
  if (a->contactCallback) a->contactCallback(s, a, b, first, made);
  if (b->contactCallback && b->contactCallback != a->contactCallback) b->contactCallback(s, b, a, first, made);
}

void RefreshContacts(ZSimulation2D* s) {
  s->freeHint = 0;
  DropPairIndex(s);
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) s->contacts[i].flags &= ~ZSIMCONTACT_REFRESHED;
  // The refresh can make records past the old last slot; those are new and marked refreshed.
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact2D* c = &s->contacts[i];
    // RefreshSet deals with a whole set at its first record, so the set's other slots are then
    // free or hold refreshed records. Records marked ZSIMCONTACT_NOREFRESH stay in use with their
    // old values.
    if ((c->flags & ZSIMCONTACT_INUSE) && !(c->flags & (ZSIMCONTACT_REFRESHED | ZSIMCONTACT_NOREFRESH)))
      RefreshSet(s, c);
  }
}

void Drag(ZSimulation2D* s) {
  ForEachBody(s, [&](ZBody2D* b) {
    if (!b->dragCallback) return;
    float k1 = 0.0f, k2 = 0.0f;
    b->dragCallback(s, b, &b->velocity, b->angularVelocity, &k1, &k2);
    // Drag grows linearly with speed: a viscosity of 1.81e-5, k1 = 1000 and a speed of 2 give a
    // force of 0.0362 against the motion.
    b->force = b->force - b->velocity * (s->viscosity * k1);
    b->torque -= s->viscosity * k2 * b->angularVelocity;
  });
}

}  // namespace

namespace zphys2d {

void CloseContact(ZSimulation2D* s, ZSimulationContact2D* c, bool clearStored) {
  if (!(c->flags & ZSIMCONTACT_INUSE)) return;
  // Links, bodies and setSize stay readable, so a caller can go on walking the set.
  // lastContactSlot is not lowered here; it remains an upper bound until
  // zSimulation2DTakeNewContacts scans for it again.
  c->flags = 0;
  s->contactCount -= 1;
  if (clearStored) ClearStored(c);
  const std::int32_t index = static_cast<std::int32_t>(c - s->contacts);
  // The slots below freeHint are in use. A slot freed below it must pull the hint down, or
  // FreeContact would miss it.
  if (index < s->freeHint) s->freeHint = index;
}

// The slot is found but not marked: until the caller sets ZSIMCONTACT_INUSE, another call returns
// the same one. When the array is full the hint rests at maxContacts, and calls return null at
// once until a close lowers it.
ZSimulationContact2D* FreeContact(ZSimulation2D* s) {
  std::int32_t i = s->freeHint < 0 ? 0 : s->freeHint;
  for (; i < s->maxContacts; ++i)
    if (!(s->contacts[i].flags & ZSIMCONTACT_INUSE)) break;
  s->freeHint = i;
  return i < s->maxContacts ? &s->contacts[i] : nullptr;
}

namespace {

std::uint32_t PairHash(const ZBody2D* a, const ZBody2D* b) {
  std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
  // Ordering the addresses gives (a, b) and (b, a) the same hash, which the unordered look-up
  // needs.
  if (x > y) std::swap(x, y);
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(y);
  // The callers keep just the low bits, which differ little between aligned addresses, so the high
  // bits are mixed down into them.
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

void IndexContact(ZSimulation2D* s, ZSimulationContact2D* c) {
  if (s->pairIndexCount < 0) return;
  // With 16 slots the eighth entry is refused, so at most 7 are filled. The empty slots are what
  // ends the probing here and in PairHasContact.
  if (s->pairIndexCount + 1 >= s->pairIndexSize / 2) {
    DropPairIndex(s);  // full: the look-ups walk the records until the next pass
    return;
  }
  const std::uint32_t mask = static_cast<std::uint32_t>(s->pairIndexSize - 1);
  std::uint32_t at = PairHash(c->bodyA, c->bodyB) & mask;
  while (s->pairIndex[at]) at = (at + 1) & mask;
  s->pairIndex[at] = c;
  s->pairIndexCount += 1;
}

bool Joins(const ZSimulationContact2D* c, const ZBody2D* a, const ZBody2D* b, bool ordered) {
  // A closed record can still stand in the index or below lastContactSlot, so its use is checked
  // before its bodies.
  if (!(c->flags & ZSIMCONTACT_INUSE)) return false;
  if (c->bodyA == a && c->bodyB == b) return true;
  return !ordered && c->bodyA == b && c->bodyB == a;
}

}  // namespace

// The bodies must be set before this call, because IndexContact hashes them. One call for each
// record put in use balances the decrement in CloseContact.
void TakeContact(ZSimulation2D* s, ZSimulationContact2D* c) {
  s->contactCount += 1;
  const std::int32_t index = static_cast<std::int32_t>(c - s->contacts);
  if (index > s->lastContactSlot) s->lastContactSlot = index;
  IndexContact(s, c);
}

void BuildPairIndex(ZSimulation2D* s) {
  if (s->pairIndexSize <= 0) return;
  std::memset(s->pairIndex, 0, sizeof(ZSimulationContact2D*) * static_cast<std::size_t>(s->pairIndexSize));
  s->pairIndexCount = 0;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i)
    if (s->contacts[i].flags & ZSIMCONTACT_INUSE) IndexContact(s, &s->contacts[i]);
}

bool PairHasContact(const ZSimulation2D* s, const ZBody2D* a, const ZBody2D* b, bool ordered) {
  if (s->pairIndexCount < 0) {
    for (std::int32_t i = 0; i <= s->lastContactSlot; ++i)
      if (Joins(&s->contacts[i], a, b, ordered)) return true;
    return false;
  }
  const std::uint32_t mask = static_cast<std::uint32_t>(s->pairIndexSize - 1);
  // Different pairs can share a run of filled slots, so the bodies are compared at each entry, and
  // the first empty slot proves the pair absent.
  for (std::uint32_t at = PairHash(a, b) & mask; s->pairIndex[at]; at = (at + 1) & mask)
    if (Joins(s->pairIndex[at], a, b, ordered)) return true;
  return false;
}

}  // namespace zphys2d

ZSimulation2D* zcSimulation2DCreate(ZSimulation2D* record, std::int32_t maxContacts, std::uint32_t createFlags,
                                    const ZMaterial* materials, std::int32_t materialCount,
                                    std::int32_t maxCollisionsPerPair, std::int32_t maxJoints,
                                    std::int32_t creatorWord, std::int32_t solverSize) {
  // Capacities beyond a million are refused: the workspace sizes derived from
  // them (twice the joints, twice the contacts) must not overflow.
  if (maxContacts < 0 || maxCollisionsPerPair < 0 || maxJoints < 0 || maxContacts > 1000000 ||
      maxCollisionsPerPair > 1000000 || maxJoints > 1000000) {
    zkPrintError("zcSimulation2DCreate: Bad sizes: %d contacts, %d per pair, %d joints\n", maxContacts,
                 maxCollisionsPerPair, maxJoints);
    return nullptr;
  }
  if (materials && materialCount <= 0) {
    zkPrintError("zcSimulation2DCreate: Material table without entries, the built-in table is used\n");
    materials = nullptr;
  }
  ZSimulation2D* s = record;
  if (s) {
    // The caller's record may hold anything, so it is zeroed. The flag set next tells the failure
    // path and zcSimulation2DDelete not to free it.
    std::memset(s, 0, sizeof(*s));
    s->createFlags = createFlags | ZSIMCREATE_USERALLOCATED;
  } else {
    s = static_cast<ZSimulation2D*>(Alloc(sizeof(ZSimulation2D), "simulation2D", __LINE__));
    if (!s) return nullptr;
    s->createFlags = createFlags;
  }
  const std::int32_t n = ResolveSolverSize(solverSize, s->createFlags, maxJoints, maxContacts);
  const std::size_t nn = static_cast<std::size_t>(n);
  // This sum must match the Carve calls below in type and count; an array added there needs its
  // term here.
  std::size_t bytes = Round16(sizeof(ZBody2D)) + Round16(sizeof(ZJoint2D)) +
                      Round16(sizeof(ZContact) * static_cast<std::size_t>(maxCollisionsPerPair)) +
                      Round16(sizeof(ZSimulationCollision2D) * static_cast<std::size_t>(maxContacts)) +
                      Round16(sizeof(ZSimulationContact2D) * static_cast<std::size_t>(maxContacts));
  // The pair index keeps at least half its slots empty.
  std::int32_t indexSize = 16;
  while (indexSize < 4 * maxContacts) indexSize *= 2;
  // The index size is a power of two of at least four times the contacts: 100 contacts give 512
  // slots, and a million give 4194304.
  bytes += Round16(sizeof(ZSimulationContact2D*) * static_cast<std::size_t>(indexSize));
  // A workspace past 65536 rows is far beyond the block limit below; its square
  // is not computed, so a huge given size cannot wrap into a small block.
  if (n > 65536) bytes = SIZE_MAX;
  else if (n > 0) bytes += 3 * Round16(sizeof(float) * nn * nn) + 12 * Round16(sizeof(float) * nn);
  // A total at or past the limit is not tried and takes the out-of-memory path. For n = 10 the
  // workspace is 3 matrices of 400 bytes and 12 vectors of 48, together 1776 bytes.
  unsigned char* block = bytes < 0x7fffffffu ? static_cast<unsigned char*>(Alloc(static_cast<unsigned int>(bytes),
                                                                                 "simulation2D", __LINE__))
                                             : nullptr;
  if (!block) {
    zkPrintError("zcSimulation2DCreate: Out of memory for %d contacts\n", maxContacts);
    if (!(s->createFlags & ZSIMCREATE_USERALLOCATED)) zkHeapFree(s);
    return nullptr;
  }
  s->block = block;
  unsigned char* at = block;
  s->bodyRing = Carve<ZBody2D>(at, 1);
  s->jointRing = Carve<ZJoint2D>(at, 1);
  s->pairContacts = Carve<ZContact>(at, static_cast<std::size_t>(maxCollisionsPerPair));
  s->collisions = Carve<ZSimulationCollision2D>(at, static_cast<std::size_t>(maxContacts));
  s->contacts = Carve<ZSimulationContact2D>(at, static_cast<std::size_t>(maxContacts));
  s->pairIndex = Carve<ZSimulationContact2D*>(at, static_cast<std::size_t>(indexSize));
  s->pairIndexSize = indexSize;
  s->pairIndexCount = -1;
  s->freeHint = 0;
  if (n > 0) {
    s->systemMatrix = Carve<float>(at, nn * nn);
    s->workMatrix = Carve<float>(at, nn * nn);
    s->reducedMatrix = Carve<float>(at, nn * nn);
    s->rightSide = Carve<float>(at, nn);
    s->forces = Carve<float>(at, nn);
    s->linearSolution = Carve<float>(at, nn);
    s->product = Carve<float>(at, nn);
    s->reducedRightSide = Carve<float>(at, nn);
    s->reducedSolution = Carve<float>(at, nn);
    s->negatedRightSide = Carve<float>(at, nn);
    s->reciprocalDiagonal = Carve<float>(at, nn);
    s->frictionCoefficients = Carve<float>(at, nn);
    s->rowWords = Carve<std::uint32_t>(at, nn);
    s->rowStates = Carve<std::int32_t>(at, nn);
    s->exclusionStates = Carve<std::int32_t>(at, nn);
  }
  s->solverSize = n;
  // An empty ring is a head that points at itself, so linking and unlinking need no test for
  // missing neighbours.
  s->bodyRing->next = s->bodyRing->prev = s->bodyRing;
  s->jointRing->next = s->jointRing->prev = s->jointRing;
  s->bodyCount = s->collisionCount = s->contactCount = s->jointCount = 0;
  s->lastContactSlot = -1;
  s->maxContacts = maxContacts;
  s->maxCollisionsPerPair = maxCollisionsPerPair;
  s->maxJoints = maxJoints;
  s->space = zcCollisionSpace2DCreate(nullptr, ZCOLLISIONSPACE2D_FLAT);
  s->gravity = P(0.0f, -9.8f);
  s->flags = ZSIM_NODAMPING | ZSIM_APPLYPENETRATIONFORCES;
  s->constraintFlags = 0;
  s->contactSpring = 500.0f;
  s->contactDamping = 15.0f;
  s->contactFriction = 0.3f;
  s->jointSpring = 500.0f;
  s->jointDamping = 2.0f;
  // Both start equal, so adaptive stepping can lengthen the sub-step and come back, but does not
  // shrink it from its starting value.
  s->subStep = s->minSubStep = 1.0f / 240.0f;
  s->subStepAdjust = 1.0f / 1920.0f;
  s->iterations = 4;
  s->simulatedTime = s->frameTimeTotal = s->lastFrameTime = 0.0f;
  s->lowFrameTime = 1.0f / 60.0f;
  s->highFrameTime = 1.0f / 30.0f;
  s->integratorType = 0;
  s->viscosity = 1.81e-5f;
  if (materials) {
    s->materials = materials;
    s->materialCount = materialCount;
  } else {
    s->materials = zBuiltinMaterials;
    s->materialCount = ZMATERIAL_BUILTIN_COUNT;
    // The pair-table flags must go with the caller's table: zSimulation2DGetMaterialPair would
    // otherwise compute pair indices that run past the built-in entries.
    s->createFlags &= ~(ZSIMCREATE_2DMATERIALTABLE | ZSIMCREATE_COMPRESSED2DMATERIALTABLE);
  }
  s->forceCallback = zSimulation2DApplyForces;
  s->integrateCallback = zSimulation2DIntegrate;
  s->pairFilter = nullptr;
  s->postAdvanceCallback = nullptr;
  for (ZProfileCounter& p : s->profile) zkInitProfileCounter(&p, 100);
  s->creatorWord = creatorWord;
  return s;
}

void zcSimulation2DDelete(ZSimulation2D* s) {
  if (!s) return;
  zcCollisionSpace2DDelete(s->space);
  s->space = nullptr;
  // Bodies and joints that stay leave the rings, which go with the block.
  ForEachBody(s, [&](ZBody2D* b) {
    // The links are cleared first, so a deleted body belongs to no simulation by then. ForEachBody
    // has already read the next link, so the body may be freed here.
    b->simulation = nullptr;
    b->prev = b->next = nullptr;
    if (b->flags & ZBODYFLAG_DELETEWITHSIMULATION) zcBody2DDelete(b);
  });
  ForEachJoint(s, [&](ZJoint2D* j) {
    j->prev = j->next = nullptr;
    if (j->flags & ZJOINT2DFLAG_DELETEWITHSIMULATION) zcJoint2DDelete(j);
  });
  // The ring heads lie in this block and both walks compare against them, so it is freed after the
  // walks.
  zkHeapFree(s->block);
  s->block = nullptr;
  if (s->createFlags & ZSIMCREATE_USERALLOCATED) {
    s->createFlags |= ZSIMCREATE_DELETED;
  } else {
    zkHeapFree(s);
  }
}

void zcSimulation2DAddBody(ZSimulation2D* s, ZBody2D* body, ZBody2D* attached) {
  if (!s || !body) return;
  if (body->simulation) {
    zkPrintError("zcSimulation2DAddBody: Body is already in a simulation\n");
    return;
  }
  s->bodyCount += 1;
  ZBody2D* head = s->bodyRing;
  // New bodies go directly behind the head, so walks meet the latest first. The old first body's
  // prev must be set before head->next is overwritten.
  body->prev = head;
  body->next = head->next;
  head->next->prev = body;
  head->next = body;
  body->simulation = s;
  // A body without a node still takes forces and moves, but the collision pass walks nodes and
  // does not meet it.
  if (!body->node) return;
  if (body->flags & ZBODYFLAG_NOCOLLISION) {
    body->node->attached = attached ? attached->node : nullptr;
  } else {
    zcCollisionSpace2DAddNode(s->space, body->node);
  }
}

void zcSimulation2DRemoveBody(ZSimulation2D* s, ZBody2D* body) {
  if (!s || !body || body->simulation != s) {
    zkPrintError("zcSimulation2DRemoveBody: Body is not in this simulation\n");
    return;
  }
  s->bodyCount -= 1;
  if (body->node && body->node->space) zcCollisionSpace2DRemoveNode(body->node->space, body->node);
  // No record may go on naming the body, since the next refresh would read it through the record.
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact2D* c = &s->contacts[i];
    if (!(c->flags & ZSIMCONTACT_INUSE) || (c->bodyA != body && c->bodyB != body)) continue;
    // Unlinked from its set: the set's other records close with it (they name the same pair).
    if (c->prev && c->next && c->prev != c) {
      c->prev->next = c->next;
      c->next->prev = c->prev;
    }
    c->prev = c->next = nullptr;
    CloseContact(s, c, true);
  }
  body->prev->next = body->next;
  body->next->prev = body->prev;
  body->prev = body->next = nullptr;
  body->simulation = nullptr;
  if (zSimulationDebug.selectedBody2D == body) zSimulationDebug.selectedBody2D = nullptr;
}

void zcSimulation2DAddJoint(ZSimulation2D* s, ZJoint2D* joint) {
  if (!s || !joint) return;
  ZJoint2D* head = s->jointRing;
  joint->prev = head;
  joint->next = head->next;
  head->next->prev = joint;
  head->next = joint;
  s->jointCount += 1;
}

void zcSimulation2DRemoveJoint(ZSimulation2D* s, ZJoint2D* joint) {
  if (!s || !joint) return;
  ZJoint2D* head = s->jointRing;
  // The ring is searched rather than trusting the joint's links, so a joint that is not in it is
  // left alone and jointCount stays right.
  for (ZJoint2D* j = head->next; j != head; j = j->next) {
    if (j != joint) continue;
    j->prev->next = j->next;
    j->next->prev = j->prev;
    j->prev = j->next = nullptr;
    s->jointCount -= 1;
    return;
  }
}

ZBody2D* zcSimulation2DFirstBody(const ZSimulation2D* s) {
  return s->bodyRing->next != s->bodyRing ? s->bodyRing->next : nullptr;
}
// To remove b during a walk, fetch the next body first: removal clears the links of b.
ZBody2D* zcSimulation2DNextBody(const ZSimulation2D* s, const ZBody2D* b) {
  return b->next != s->bodyRing ? b->next : nullptr;
}
ZJoint2D* zcSimulation2DFirstJoint(const ZSimulation2D* s) {
  return s->jointRing->next != s->jointRing ? s->jointRing->next : nullptr;
}
ZJoint2D* zcSimulation2DNextJoint(const ZSimulation2D* s, const ZJoint2D* j) {
  return j->next != s->jointRing ? j->next : nullptr;
}

void zcSimulation2DSetGravity(ZSimulation2D* s, const ZPoint2D* g) { s->gravity = *g; }

void zcSimulation2DSetTiming(ZSimulation2D* s, float subStep, float adjust, float low, float high,
                             std::int32_t iterations) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(subStep > 0.0f) || iterations < 1) {
    zkPrintError("zcSimulation2DSetTiming: Bad sub-step %f or iterations %d\n", static_cast<double>(subStep),
                 iterations);
    return;
  }
  s->subStep = s->minSubStep = subStep;
  s->subStepAdjust = adjust;
  s->lowFrameTime = low;
  s->highFrameTime = high;
  s->iterations = iterations;
}

void zcSimulation2DSetForceCallback(ZSimulation2D* s, ZSim2DForceCallback f) {
  s->forceCallback = f ? f : zSimulation2DApplyForces;
}
void zcSimulation2DSetIntegrateCallback(ZSimulation2D* s, ZSim2DIntegrateCallback f) {
  s->integrateCallback = f ? f : zSimulation2DIntegrate;
}
void zcSimulation2DSetPairFilter(ZSimulation2D* s, ZSim2DPairFilter f) { s->pairFilter = f; }
void zcSimulation2DSetPostAdvanceCallback(ZSimulation2D* s, ZSim2DPostAdvanceCallback f) {
  s->postAdvanceCallback = f;
}

// ---------------------------------------------------------------------------
// Step

std::int32_t zcSimulation2DStep(ZSimulation2D* s, float t, std::uint32_t flags) {
  if (!std::isfinite(t) || t < 0.0f) {
    zkPrintError("zcSimulation2DStep: Bad frame time %f, step skipped\n", static_cast<double>(t));
    return 0;
  }
  // Without a fixed or adaptive flag the whole frame time is one sub-step, and the two clocks are
  // not touched.
  if (!(flags & (ZSIM_FIXEDTIMESTEP | ZSIM_ADAPTIVETIMESTEP))) {
    if (t <= 0.0f) return 0;
    return zSimulation2DSubStep(s, t, flags, 0, 0);
  }
  if ((flags & ZSIM_ADAPTIVETIMESTEP) && !(flags & ZSIM_FIXEDTIMESTEP)) {
    if (t > s->lastFrameTime && t >= s->highFrameTime) {
      // Frames that are long and still getting longer get larger sub-steps, so fewer are needed.
      // With the defaults, going from a 30 ms frame to a 40 ms one raises the sub-step from 1/240
      // to 9/1920, about 0.0047.
      s->subStep += s->subStepAdjust;
    } else if (t < s->lastFrameTime && t <= s->lowFrameTime && s->subStep > s->minSubStep) {
      s->subStep -= s->subStepAdjust;
    }
  }
  std::int32_t total = 0;
  zstepclock::Rebase(&s->simulatedTime, &s->frameTimeTotal);
  s->frameTimeTotal += t;
  if (s->subStep > 0.0f) {
    while (s->simulatedTime < s->frameTimeTotal) {
      total += zSimulation2DSubStep(s, s->subStep, flags, 0, 0);
      s->simulatedTime = zstepclock::Advance(s->simulatedTime, s->subStep, s->frameTimeTotal);
    }
  }
  // The advances have left the time they covered in lastFrameTime; the frame's own time is put
  // back for the comparison in the next adaptive step.
  s->lastFrameTime = t;
  return total;
}

std::int32_t zSimulation2DSubStep(ZSimulation2D* s, float x, std::uint32_t flags, std::int32_t,
                                  std::uint32_t constraintFlags) {
  std::int32_t partial;
  if (s->iterations == 1) {
    flags |= ZSIM_FULLMOVEMENT;
    partial = 2;
  } else {
    // With 4 iterations, up to 3 advances may stop at an impact. If time is still left after the
    // third, one more with ZSIM_FULLMOVEMENT covers the rest, and it adds nothing to the returned
    // count.
    partial = s->iterations - 1;
  }
  std::int32_t i = 0;
  while (x > 0.0f) {
    x -= zSimulation2DAdvance(s, x, flags, constraintFlags, 0);
    ++i;
    if (i == partial && x > 0.0f) x -= zSimulation2DAdvance(s, x, flags | ZSIM_FULLMOVEMENT, constraintFlags, 0);
    // An advance that covered everything (FULLMOVEMENT) ends the sub-step even with rounding left over.
    if (flags & ZSIM_FULLMOVEMENT) break;
    if (i > partial) break;
  }
  return i;
}

float zSimulation2DAdvance(ZSimulation2D* s, float h, std::uint32_t flags, std::uint32_t constraintFlags,
                           std::int32_t integratorType) {
  // The flags are stored before anything else because Timed and the passes read them from s, not
  // from the arguments.
  s->flags = flags;
  s->constraintFlags = constraintFlags;
  s->integratorType = integratorType;
  Timed whole(s, ZSIM2D_PROFILE_ADVANCE);
  RefreshContacts(s);
  // The lever arms are turned to the current angles before the joint passes read them. Without a
  // second body leverArm2 is left alone, and JointState takes it as a world point.
  ForEachJoint(s, [&](ZJoint2D* j) {
    if (!(j->flags & ZJOINT2DFLAG_ACTIVE)) return;
    j->leverArm1 = Rotate(j->anchor1, j->body1->angle);
    if (j->body2) j->leverArm2 = Rotate(j->anchor2, j->body2->angle);
  });
  ForEachBody(s, [&](ZBody2D* b) { s->forceCallback(s, b, h); });
  if (!(flags & ZSIM_NOAIRRESISTANCE)) Drag(s);
  // This comes before the penetration forces so that the temporary contacts of minimum-distance
  // joints are pushed apart in the same advance.
  zSimulation2DUpdateJoints(s);
  if (flags & ZSIM_APPLYPENETRATIONFORCES) zSimulation2DApplyPenetrationForces(s);
  if (flags & (ZSIM_CS_CONTACT_FORCES | ZSIM_CS_JOINT_FORCES)) {
    Timed t(s, ZSIM2D_PROFILE_FORCES);
    zConstraintSolver2DForces(s);
  }
  if (flags & ZSIM_APPLYSOFTJOINTFORCES) zSimulation2DApplySoftJointForces(s);
  if (flags & (ZSIM_CS_CONTACT_IMPULSES | ZSIM_CS_JOINT_IMPULSES)) {
    Timed t(s, ZSIM2D_PROFILE_IMPULSES);
    zConstraintSolver2DImpulses(s);
  }
  // The integrator proposes a new state beside the current one. The collision pass tests that
  // move, and zSimulation2DResolveTimeOfImpact commits it or a shorter one.
  ForEachBody(s, [&](ZBody2D* b) { s->integrateCallback(s, b, h); });
  float covered;
  {
    Timed collisions(s, ZSIM2D_PROFILE_COLLISIONS);
    zSimulation2DPrepareCollisions(s);
    {
      Timed impact(s, ZSIM2D_PROFILE_IMPACT);
      covered = zSimulation2DResolveTimeOfImpact(s, h);
    }
    // The new collisions are taken as contacts after this call, so they do not get a contact
    // impulse on top of their collision impulse.
    if (flags & ZSIM_APPLYCONTACTIMPULSES) zSimulation2DApplyContactImpulses(s);
    zSimulation2DTakeNewContacts(s);
  }
  if (covered < 0.004f) zkPrintf("small timestep of %f taken \n", static_cast<double>(covered));
  whole.Stop();
  // Forces are summed with += during an advance, so they are cleared at its end; what is added
  // between advances counts in the next one.
  ForEachBody(s, [&](ZBody2D* b) {
    b->force = P(0.0f, 0.0f);
    b->torque = 0.0f;
  });
  // The next advance reads this as its time span in zSimulation2DApplyPenetrationForces.
  s->lastFrameTime = covered;
  if (s->postAdvanceCallback) s->postAdvanceCallback(s);
  return covered;
}
