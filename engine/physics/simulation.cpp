// The simulation object: creation with its storage block, the presets,
// destruction, the setters and callbacks, and the membership of bodies,
// joints and fast springs with the joint groups that membership keeps.
#include <cstring>
#include <new>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

// One value for the whole program rather than one per simulation: the latest zcSimulationConfigure
// call sets it to 0.25 times the scale it was given.
float zJointLimitLever = 0.25f;

namespace {

// The collision module reaches the simulation through these services.
void HookRemoveBody(ZSimulation* s, ZBody* body) { zcSimulationRemoveBody(s, body); }
ZCollisionSpace* HookSpace(ZSimulation* s) { return s->space; }
float HookThreshold(ZSimulation* s) { return s->zeroThreshold; }
// The material is passed as both halves of the pair, so the drag comes from its entry against
// itself. The null arguments are results this hook has no use for.
void HookDrag(ZSimulation* s, std::int32_t material, float* linear, float* angular) {
  zcSimulationGetMaterialPair(s, material, material, nullptr, nullptr, nullptr, linear, angular, nullptr);
}

void* HookTessellate(std::int32_t type, const void* request) {
  return zTessellateRenderGeometry(type, static_cast<const ZRenderGeometryRequest*>(request));
}

// Plain assignments, so running it again at each creation changes nothing. That second run also
// covers a simulation made by another file's static initializer before kHooksInstalled has been
// set, since the order of those is not fixed.
void InstallHooks() {
  zSimulationHooks.removeBody = HookRemoveBody;
  zSimulationHooks.space = HookSpace;
  zSimulationHooks.velocityThreshold = HookThreshold;
  zSimulationHooks.materialDrag = HookDrag;
  zSimulationHooks.tessellate = HookTessellate;
}
// Render geometries may be made before any simulation exists.
const bool kHooksInstalled = (InstallHooks(), true);

// Worked out wide: six rows a joint can pass 32 bits.
std::int64_t ResolveSolverSize(std::int32_t size, std::uint32_t flags, std::int32_t maxJoints,
                               std::int32_t maxContacts) {
  // A size of zero or more is taken as given, even without the solver flag; a negative one asks
  // for it to be worked out. With 10 joints and 100 contacts that is 60 + 200 = 260 rows, or 60 +
  // 100 = 160 without friction.
  if (size >= 0) return size;
  if (!(flags & ZSIMCREATE_CONSTRAINTSOLVER)) return 0;
  std::int64_t n = 0;
  if (!(flags & ZSIMCREATE_NOCONSTRAINTSOLVERJOINTS)) n += 6 * std::int64_t{maxJoints};
  if (!(flags & ZSIMCREATE_NOCONSTRAINTSOLVERCONTACTS))
    n += (flags & ZSIMCREATE_CONSTRAINTSOLVERNOFRICTION) ? std::int64_t{maxContacts} : 2 * std::int64_t{maxContacts};
  return n;
}

// Hands out the next piece of the storage block and moves the cursor on by its size rounded up to
// 16 bytes, so 20 bytes use 32. Nothing here checks the end of the block: each piece carved must
// have its term in StorageSize.
template <typename T>
T* Carve(unsigned char*& at, std::size_t count) {
  T* p = reinterpret_cast<T*>(at);
  at += (sizeof(T) * count + 15) & ~static_cast<std::size_t>(15);
  return p;
}

// Carve on a cache line; StorageSizes counts a line of slack for each.
template <typename T>
T* CarveOnLine(unsigned char*& at, std::size_t count) {
  at = OnCacheLine(at);
  return Carve<T>(at, count);
}

// The ring head is a real ZBody record, so an empty ring needs no case of its own: first is then
// the head itself, and both of its links end up on the new body.
void LinkBodyFront(ZSimulation* s, ZBody* body) {
  ZBody* head = s->bodyRing;
  ZBody* first = RingNext(head);
  body->prev = zcRef(head);
  body->next = zcRef(first);
  first->prev = zcRef(body);
  head->next = zcRef(body);
}

// The links are zeroed afterwards and null neighbours are skipped, so a body that is in no ring
// passes through unchanged.
void UnlinkBody(ZBody* body) {
  ZBody* prev = RingPrev(body);
  ZBody* next = RingNext(body);
  if (prev) prev->next = zcRef(next);
  if (next) next->prev = zcRef(prev);
  body->prev = body->next = 0;
}

// Joint groups: a group that disappears shifts every higher number down by one.
void DropGroup(ZSimulation* s, std::int32_t g) {
  // Group 0 means a body without a group, so it is never dropped. With five groups, dropping 2
  // sends its bodies to 0, turns 3, 4 and 5 into 2, 3 and 4, and leaves a count of 4.
  if (g <= 0) return;
  s->jointGroupCount -= 1;
  ForEachBody(s, [&](ZBody* b) {
    if (b->jointGroup == g) b->jointGroup = 0;
    else if (b->jointGroup > g) b->jointGroup -= 1;
  });
}

// Called once a joint is in the ring, with its two bodies; a null body stands for a fixed end. Two
// ungrouped bodies start a new group, an ungrouped one takes the other's number, and two different
// groups are merged.
void JoinGroups(ZSimulation* s, ZBody* b1, ZBody* b2) {
  if (b1 && b2) {
    const std::int32_t g1 = b1->jointGroup, g2 = b2->jointGroup;
    if (g1 == 0 && g2 == 0) {
      b1->jointGroup = b2->jointGroup = ++s->jointGroupCount;
    } else if (g1 == 0) {
      b1->jointGroup = g2;
    } else if (g2 == 0) {
      b2->jointGroup = g1;
    } else if (g1 != g2) {
      // The lower number survives, so only numbers above the higher one have to move. Merging 2
      // and 4 out of five groups turns 4 into 2 and 5 into 4, and the count falls to 4.
      const std::int32_t lo = g1 < g2 ? g1 : g2, hi = g1 < g2 ? g2 : g1;
      s->jointGroupCount -= 1;
      ForEachBody(s, [&](ZBody* b) {
        if (b->jointGroup == hi) b->jointGroup = lo;
        else if (b->jointGroup > hi) b->jointGroup -= 1;
      });
    }
  } else {
    // A joint with a single body still gives that body a group of its own, unless it already has
    // one.
    ZBody* b = b1 ? b1 : b2;
    if (b && b->jointGroup == 0) b->jointGroup = ++s->jointGroupCount;
  }
}

// Walks the ring and compares addresses without reading the joint's own links, so it also answers
// for a joint that was never added or has already been taken out.
bool JointInRing(ZSimulation* s, const ZJoint* joint) {
  ZJoint* head = s->jointRing;
  for (ZJoint* j = head->next; j != head; j = j->next)
    if (j == joint) return true;
  return false;
}

// A null body touches nothing; without that test it would match each joint that has a null end.
bool Touches(const ZJoint* j, const ZBody* b) { return b && (j->body1 == b || j->body2 == b); }

// After a joint between b1 and b2 left the ring: the groups of both bodies are repaired.
void RepairGroups(ZSimulation* s, ZBody* b1, ZBody* b2) {
  ZBody* ref = b1 ? b1 : b2;
  if (!ref) return;
  // JoinGroups gave both ends of the joint the same number, so either body can stand for the pair.
  const std::int32_t g = ref->jointGroup;
  if (g == 0) return;
  bool t1 = false, t2 = false, both = false;
  ZJoint* head = s->jointRing;
  for (ZJoint* j = head->next; j != head; j = j->next) {
    // A null end does not rule a joint out; only a body with another group number does.
    const bool inGroup = (!j->body1 || j->body1->jointGroup == g) && (!j->body2 || j->body2->jointGroup == g);
    if (!inGroup) continue;
    const bool a = Touches(j, b1), b = Touches(j, b2);
    t1 = t1 || a;
    t2 = t2 || b;
    both = both || (a && b);
    if (t1 && t2) break;
  }
  if (b1 && b2) {
    // Neither body has a joint left in the group, so the removed joint was all that held it and
    // its number is given up. If just one of them is bare, that one goes to 0 and the other keeps
    // the group.
    if (!t1 && !t2) {
      DropGroup(s, g);
      return;
    }
    if (!t1) b1->jointGroup = 0;
    if (!t2) b2->jointGroup = 0;
    if (t1 && t2 && !both) {
      // Spread a new number from body 2 along the joints until nothing changes.
      const std::int32_t fresh = ++s->jointGroupCount;
      // In a chain A-B-C-D that loses B-C, C takes the fresh number and passes it to D, while A
      // and B keep g.
      b2->jointGroup = fresh;
      // Ring order need not follow the chain, so one pass can miss bodies further along. Each
      // repeat follows a pass that moved at least one body from g to fresh, so the loop ends.
      for (bool changed = true; changed;) {
        changed = false;
        for (ZJoint* j = head->next; j != head; j = j->next) {
          ZBody* x = j->body1;
          ZBody* y = j->body2;
          // Joints with a null end are skipped, so two bodies fixed to the world do not count as
          // connected through it.
          if (!x || !y) continue;
          if (x->jointGroup == fresh && y->jointGroup == g) {
            y->jointGroup = fresh;
            changed = true;
          } else if (y->jointGroup == fresh && x->jointGroup == g) {
            x->jointGroup = fresh;
            changed = true;
          }
        }
      }
    }
  } else if (!(b1 ? t1 : t2)) {
    // With a single body there is nothing to split: the group goes when no remaining joint of it
    // touches that body.
    DropGroup(s, g);
  }
}

// Works the joint's spring and damping values out again from the simulation's settings and the
// stored factors, not from the previous results, so repeated calls do not compound. The two NOAUTO
// flags leave the joint's own values alone.
void SetJointSpring(ZSimulation* s, ZJoint* j) {
  if (!(j->flags & ZJOINTFLAG_NOAUTOSPRINGFORCE)) {
    float v = s->jointSpring;
    if (!(s->createFlags & ZSIMCREATE_NOAUTOJOINTSPRINGFORCE)) {
      const float im = InverseMass(j->body1) + InverseMass(j->body2);
      // Dividing by the summed inverse masses makes the spring stronger for heavier bodies:
      // inverse masses of 1 and 1 turn 2000 into 1000, and 0.1 and 0.1 turn it into 10000. A sum
      // of zero keeps the setting undivided.
      v = im != 0.0f ? s->jointSpring / im : s->jointSpring;
    }
    j->springForce = v;
    // A twist limit has a block of its own: it is held with or without a cone.
    if ((j->flags & ZJOINTFLAG_LIMITEDROTATION) && j->rotationLimit) {
      if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
        zJointCone(j)->springForce = v * zJointCone(j)->forceFactor;
      } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
        zJointPlanes(j)->springForce = v * zJointPlanes(j)->forceFactor;
      }
    }
    if ((j->flags & ZJOINTFLAG_LIMITEDROTATION) && (j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit)
      j->twistLimit->springForce = v * j->twistLimit->forceFactor;
    // The joint's own factor comes in last and does not reach the limits, which were worked from v
    // with factors of their own.
    j->springForce *= j->forceFactor;
  }
  if (!(j->flags & ZJOINTFLAG_NOAUTOSPRINGDAMPING)) {
    // Unlike the spring, damping is not divided by the inverse masses.
    j->springDamp = s->jointDamping * j->dampFactor;
    if ((j->flags & ZJOINTFLAG_LIMITEDROTATION) && j->rotationLimit) {
      if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
        zJointCone(j)->springDamp = s->jointDamping * zJointCone(j)->dampFactor;
      } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
        zJointPlanes(j)->springDamp = s->jointDamping * zJointPlanes(j)->dampFactor;
      }
    }
    if ((j->flags & ZJOINTFLAG_LIMITEDROTATION) && (j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit)
      j->twistLimit->springDamp = s->jointDamping * j->twistLimit->dampFactor;
  }
}

// The storage block's size, or 0 when it would pass the largest block. The
// capacities are checked one by one first, so that no product of them can
// wrap: a contact look-up sized for more than a million contacts, or a
// solver workspace of more than 65,536 rows, is far past that block anyway.
std::size_t StorageSize(std::int32_t maxContacts, std::int32_t perPair, std::int64_t solver) {
  constexpr std::int64_t kMostContacts = 1 << 20, kMostRows = 1 << 16;
  if (maxContacts > kMostContacts || perPair > kMostContacts || solver > kMostRows) return 0;
  // The same rounding as Carve, so that the sum agrees with the carving piece by piece. A new
  // array in zcSimulationCreate needs a term here as well.
  auto r = [](std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); };
  const std::size_t contacts = static_cast<std::size_t>(maxContacts);
  const std::size_t rows = static_cast<std::size_t>(solver);
  std::size_t size = r(sizeof(ZBody)) + r(sizeof(ZJoint)) + r(sizeof(ZFastSpring)) + r(64) +
                     r(sizeof(ZContact) * static_cast<std::size_t>(perPair)) +
                     r(sizeof(ZSimulationCollision) * contacts) + kCacheLine +
                     r(sizeof(ZSimulationContact) * contacts) + kCacheLine + r(sizeof(ZContactPair) * contacts) +
                     kCacheLine + ContactIndexBytes(maxContacts);
  // Three square matrices and twelve vectors: nine of floats and three of 32-bit words, which take
  // the same room. The matrices dominate: at 256 rows they need 3 * 256 * 256 * 4 = 786,432 bytes.
  if (rows) size += 3 * r(sizeof(float) * rows * rows) + 12 * r(sizeof(float) * rows);
  return size > kLargestBlock ? 0 : size;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, configuration, destruction

ZSimulation* zcSimulationCreate(ZSimulation* record, std::int32_t maxContacts, std::uint32_t createFlags,
                                const ZMaterial* materials, std::int32_t materialCount, std::int32_t perPair,
                                std::int32_t maxJoints, std::int32_t creatorWord, std::int32_t solverSize) {
  InstallHooks();
  // Raised to at least 1 so that the arrays hold a record; a negative count would also turn into a
  // huge size in StorageSize.
  if (maxContacts < 1) maxContacts = 1;
  if (perPair < 1) perPair = 1;
  if (maxJoints < 0) maxJoints = 0;
  const std::int64_t rows = ResolveSolverSize(solverSize, createFlags, maxJoints, maxContacts);
  const std::size_t total = StorageSize(maxContacts, perPair, rows);
  if (!total) {
    zkPrintError("zcSimulationCreate: *** ERROR *** storage for %d contacts, %d per pair and %lld solver rows passes "
                 "the largest heap block; no simulation is made\n",
                 maxContacts, perPair, static_cast<long long>(rows));
    return nullptr;
  }
  // Fits in 32 bits, since StorageSize has refused anything above 65,536 rows.
  solverSize = static_cast<std::int32_t>(rows);
  ZSimulation* s = record;
  if (!s) s = static_cast<ZSimulation*>(Alloc(sizeof(ZSimulation), __FILE__, __LINE__));
  if (!s) return nullptr;
  // A caller's record is wiped too. Fields not set below rely on this zero, among them the counts,
  // the pair filter and the sticky-spring pool.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  // Remembers who owns the record: zcSimulationDestroy frees it only without this flag.
  s->createFlags = record ? (createFlags | ZSIMCREATE_USERALLOCATED) : createFlags;
  auto* block = static_cast<unsigned char*>(Alloc(static_cast<unsigned int>(total), __FILE__, __LINE__));
  if (!block) {
    zkPrintError("zcSimulationCreate: No memory for %d contacts\n", maxContacts);
    // A record the caller supplied stays with the caller. Its bodyRing is still null, so a later
    // zcSimulationDestroy returns at once.
    if (!record) zkHeapFree(s);
    return nullptr;
  }
  std::memset(block, 0, total);
  unsigned char* at = block;
  // This must stay the first piece carved: bodyRing then holds the address of the block itself,
  // which is what zcSimulationDestroy frees.
  s->bodyRing = Carve<ZBody>(at, 1);
  s->jointRing = Carve<ZJoint>(at, 1);
  s->fastSpringRing = Carve<ZFastSpring>(at, 1);
  s->systemRing = Carve<unsigned char>(at, 64);
  s->pairContacts = Carve<ZContact>(at, perPair);
  s->collisions = CarveOnLine<ZSimulationCollision>(at, maxContacts);
  s->contacts = CarveOnLine<ZSimulationContact>(at, maxContacts);
  s->contactPairs = CarveOnLine<ZContactPair>(at, maxContacts);
  ContactIndexInit(s, at, maxContacts);
  at += ContactIndexBytes(maxContacts);
  if (solverSize) {
    const std::size_t n = static_cast<std::size_t>(solverSize);
    s->systemMatrix = Carve<float>(at, n * n);
    s->workMatrix = Carve<float>(at, n * n);
    s->reducedMatrix = Carve<float>(at, n * n);
    float** vectors[] = {&s->rightSide,          &s->forces,           &s->linearSolution,
                         &s->product,            &s->reducedRightSide, &s->reducedSolution,
                         &s->negatedRightSide,   &s->reciprocalDiagonal, &s->frictionCoefficients};
    for (float** v : vectors) *v = Carve<float>(at, n);
    s->rowWords = Carve<std::uint32_t>(at, n);
    s->rowStates = Carve<std::int32_t>(at, n);
    s->exclusionStates = Carve<std::int32_t>(at, n);
  }
  s->solverSize = solverSize;
  // An empty ring is a head linked to itself. Bodies link through references made by zcRef, joints
  // and fast springs through plain pointers.
  s->bodyRing->next = s->bodyRing->prev = zcRef(s->bodyRing);
  s->jointRing->next = s->jointRing->prev = s->jointRing;
  s->fastSpringRing->next = s->fastSpringRing->prev = s->fastSpringRing;
  for (std::int32_t i = 0; i < maxContacts; ++i) s->contacts[i].slot = i;
  // No slot is in use yet; loops that run up to and including this index then do nothing.
  s->lastContactSlot = -1;
  s->maxContacts = maxContacts;
  s->maxCollisionsPerPair = perPair;
  s->maxJoints = maxJoints;
  s->creatorWord = creatorWord;
  s->space = zcCollisionSpaceCreate(nullptr, ZCOLSPACE_TREE, 0, 0);
  s->gravity = Vec(0.0f, -9.8f, 0.0f, 1.0f);
  s->flags = ZSIM_NODAMPING | ZSIM_APPLYPENETRATIONFORCES;
  s->contactSpring = 2000.0f;
  s->contactDamping = 40.0f;
  s->contactFriction = 40.0f;
  s->jointSpring = 2000.0f;
  s->jointDamping = 40.0f;
  // The adjustment is an eighth of the substep, the same ratio zcSimulationConfigure uses.
  s->subStep = s->minSubStep = 1.0f / 240.0f;
  s->subStepAdjust = 1.0f / 1920.0f;
  s->iterations = 4;
  s->lowFrameTime = 1.0f / 60.0f;
  s->highFrameTime = 1.0f / 30.0f;
  s->zeroThreshold = 1e-10f;
  s->forceCallback = zSimulationDefaultForceCallback;
  s->integrateCallback = zSimulationIntegrate;
  s->penetrationCallback = zSimulationDefaultPenetrationCallback;
  s->collisionImpulseCallback = zSimulationDefaultCollisionImpulse;
  s->contactImpulseCallback = zSimulationDefaultContactImpulse;
  // The four limits are kept as squares: speeds of 0.1 and 0.5, accelerations of 5 and 40.
  // zcSimulationSetDisableThresholds takes the plain values.
  s->disableVelocity2 = 0.01f;
  s->disableAngularVelocity2 = 0.25f;
  s->disableAcceleration2 = 25.0f;
  s->disableAngularAcceleration2 = 1600.0f;
  s->worldScale = 1.0f;
  s->densityScale = 1.0f;
  s->viscosity = 1.81e-5f;
  s->forceTolerance = 1.0f;
  s->impulseTolerance = 0.1f;
  s->displacementTolerance = 1.0f;
  if (!materials) {
    s->materials = zBuiltinMaterials;
    s->densities = zBuiltinDensities;
    s->materialCount = ZMATERIAL_BUILTIN_COUNT;
    // The built-in table is not a two-dimensional one, so flags that describe the caller's layout
    // must not stay set with it.
    s->createFlags &= ~(ZSIMCREATE_2DMATERIALTABLE | ZSIMCREATE_COMPRESSED2DMATERIALTABLE);
  } else {
    // The table is pointed to, not copied, so it has to live as long as the simulation uses it.
    // The densities stay null until zcSimulationSetDensityTable supplies them.
    s->materials = materials;
    s->materialCount = materialCount;
  }
  for (ZProfileCounter& c : s->profile) zkInitProfileCounter(&c, 1);
  return s;
}

ZSimulation* zcSimulationConfigure(ZSimulation* s, std::int32_t preset, float scale, float densityScale, float,
                                   float h) {
  s->worldScale = scale;
  s->densityScale = densityScale;
  s->disableAngularVelocity2 = 0.25f;
  s->disableAngularAcceleration2 = 1600.0f;
  // Speeds and accelerations grow with the world scale, so their squared limits grow with its
  // square: a scale of 10 turns 0.01 into 1. The angular limits above do not depend on length and
  // stay as they are.
  s->disableVelocity2 = 0.01f * scale * scale;
  s->disableAcceleration2 = 25.0f * scale * scale;
  s->gravity = Vec(0.0f, -9.8f * scale, 0.0f, 1.0f);
  s->flags &= ~ZSIM_NOGRAVITY;
  zJointLimitLever = 0.25f * scale;
  static const std::uint32_t kPresetFlags[5] = {0x480000, 0x4B0000, 0x7B0100, 0x732000, 0x437280};
  // A preset outside 0 to 4 skips this block: flags, springs, damping and speed limits keep their
  // values, while the scaled settings around it still apply.
  if (preset >= 0 && preset <= 4) {
    // Replaces the whole flag word, so flags set earlier are lost. The fixed time step is added
    // back at the end.
    s->flags = kPresetFlags[preset];
    s->jointSpring = 2000.0f;
    if (preset <= 2) s->contactSpring = 2000.0f;
    s->integratorType = 0;
    s->maxAngularSpeed = 100.0f;
    s->maxSpeed = 100.0f * scale;
    // Damping follows the step length: a step of 1/60 gives 0.75 * 60 = 45, and a step of zero
    // gives no damping instead of a division by zero.
    const float d = h != 0.0f ? 0.75f / h : 0.0f;
    s->jointDamping = s->contactDamping = s->contactFriction = d;
  }
  s->displacementTolerance = 0.001f;
  s->impulseTolerance = 0.001f * scale;
  s->forceTolerance = 0.001f * scale * scale;
  s->subStep = s->minSubStep = h;
  s->subStepAdjust = h / 8.0f;
  s->flags |= ZSIM_FIXEDTIMESTEP;
  return s;
}

void zcSimulationDestroy(ZSimulation* s) {
  // bodyRing is cleared at the end of this function, so a second call on a record the caller holds
  // stops here.
  if (!s || !s->bodyRing) return;
  zSimulationDebugForgetSimulation(s);
  ConstraintSolverForget(s);
  zSimulationDestroySystems(s);
  // Joints first, then the space, then the bodies that belong to the simulation.
  for (ZJoint* j = s->jointRing->next; j != s->jointRing;) {
    ZJoint* next = j->next;
    if (j->flags & ZJOINTFLAG_DELETEWITHSIMULATION) {
      ZJoint* first = FirstSubJoint(j);
      // Step past the joint's own sub-joints before they go.
      while (next != s->jointRing && FirstSubJoint(next) == first) next = next->next;
      // Unlinked while the record still exists, since deleting it first would leave its neighbours
      // pointing into freed memory.
      zcSimulationRemoveJoint(s, first);
      zcJointDelete(first);
    }
    j = next;
  }
  ZCollisionSpace* space = s->space;
  // Cleared before the delete, so that anything asking for the space through HookSpace from here
  // on gets null.
  s->space = nullptr;
  if (space) zcCollisionSpaceDelete(space);
  ForEachBody(s, [&](ZBody* b) {
    if (b->flags & ZBODYFLAG_DELETEWITHSIMULATION) {
      zcSimulationRemoveBody(s, b);
      zcBodyDelete(b);
    }
  });
  // Bodies, joints and springs the caller keeps lose their ring and simulation,
  // so that deleting them later does not reach into the freed storage.
  ForEachBody(s, [&](ZBody* b) {
    UnlinkBody(b);
    b->simulation = 0;
    b->flags &= ~(ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING);
  });
  ForEachJoint(s, [&](ZJoint* j) {
    j->prev = j->next = nullptr;
    j->simulation = nullptr;
  });
  for (ZFastSpring* f = s->fastSpringRing->next; f != s->fastSpringRing;) {
    ZFastSpring* next = f->next;
    // A spring outside a ring links to itself, where joints are given null links.
    f->prev = f->next = f;
    f = next;
  }
  // Freed only after the walk above, because pool springs in use sit in that same ring.
  if (s->stickySprings) {
    zkHeapFree(s->stickySprings->springs);
    zkHeapFree(s->stickySprings);
    s->stickySprings = nullptr;
  }
  // This one call frees all that zcSimulationCreate carved: ring heads, contacts, pairs, the
  // contact index and the solver arrays.
  zkHeapFree(s->bodyRing);
  s->bodyRing = nullptr;
  if (s->createFlags & ZSIMCREATE_USERALLOCATED) {
    s->createFlags |= ZSIMCREATE_DELETED;
  } else {
    zkHeapFree(s);
  }
}

// ---------------------------------------------------------------------------
// Settings

void zcSimulationSetGravity(ZSimulation* s, const ZVector* g) {
  // A null vector leaves gravity as it was. The no-gravity flag follows x, y and z only; w is
  // copied but not tested.
  if (!g) return;
  s->gravity = *g;
  if (g->x == 0.0f && g->y == 0.0f && g->z == 0.0f) {
    s->flags |= ZSIM_NOGRAVITY;
  } else {
    s->flags &= ~ZSIM_NOGRAVITY;
  }
}
void zcSimulationSetDensityTable(ZSimulation* s, const float* densities) { s->densities = densities; }
void zcSimulationSetContactSpring(ZSimulation* s, float v) { s->contactSpring = v; }
void zcSimulationSetContactDamping(ZSimulation* s, float v) { s->contactDamping = v; }
void zcSimulationSetContactFriction(ZSimulation* s, float v) { s->contactFriction = v; }
// Joints already in the ring are worked out again at once. Fast springs are not: they take the
// setting when they are added.
void zcSimulationSetJointSpring(ZSimulation* s, float v) {
  s->jointSpring = v;
  ForEachJoint(s, [&](ZJoint* j) { SetJointSpring(s, j); });
}
void zcSimulationSetJointDamping(ZSimulation* s, float v) {
  s->jointDamping = v;
  ForEachJoint(s, [&](ZJoint* j) { SetJointSpring(s, j); });
}
void zcSimulationSetSubSteps(ZSimulation* s, float subStep, float adjust, float low, float high,
                             std::int32_t iterations) {
  s->subStep = s->minSubStep = subStep;
  s->subStepAdjust = adjust;
  s->lowFrameTime = low;
  s->highFrameTime = high;
  s->iterations = iterations;
}
// Takes plain speeds and accelerations and stores their squares, so 0.1 becomes 0.01 and a sign
// makes no difference.
void zcSimulationSetDisableThresholds(ZSimulation* s, float v, float w, float a, float aa) {
  s->disableVelocity2 = v * v;
  s->disableAngularVelocity2 = w * w;
  s->disableAcceleration2 = a * a;
  s->disableAngularAcceleration2 = aa * aa;
}

// Sticky springs in use sit in the simulation's fast-spring ring, and their
// contact sets hold them: both let go before their pool is freed, or the ring
// would lead into freed memory and closing a set would write into it. A set
// takes springs afresh from the next pool.
static void UnlinkStickySprings(ZSimulation* s) {
  ZStickySpringPool* pool = s->stickySprings;
  if (!pool || !pool->springs) return;
  // Slots after lastContactSlot are not visited, so it must cover each set that holds springs.
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) s->contacts[i].stickySprings = nullptr;
  const int n = pool->springsPerSet * pool->sets;
  for (int i = 0; i < n; ++i) {
    ZFastSpring* f = &pool->springs[i];
    // Null or self-links mark a spring that is in no ring; unlinking it would lower the count
    // wrongly.
    if (!f->next || f->next == f) continue;
    f->prev->next = f->next;
    f->next->prev = f->prev;
    f->prev = f->next = f;
    if (s->fastSpringCount > 0) --s->fastSpringCount;
  }
}

// Replaces the pool as a whole, or removes it when either number is zero or negative. The old
// springs are gone even if the new ones cannot be allocated.
void zcSimulationSetStickySprings(ZSimulation* s, std::int32_t springs, std::int32_t sets) {
  UnlinkStickySprings(s);
  if (springs <= 0 || sets <= 0) {
    if (s->stickySprings) {
      zkHeapFree(s->stickySprings->springs);
      zkHeapFree(s->stickySprings);
      s->stickySprings = nullptr;
    }
    return;
  }
  if (!s->stickySprings) {
    s->stickySprings = static_cast<ZStickySpringPool*>(Alloc(sizeof(ZStickySpringPool), __FILE__, __LINE__));
    if (!s->stickySprings) return;
    // The free further down reads this pointer, so a new pool record must not reach it with the
    // field unset.
    s->stickySprings->springs = nullptr;
  }
  ZStickySpringPool* pool = s->stickySprings;
  zkHeapFree(pool->springs);
  pool->springs = nullptr;
  // Counted wide: a pool that would pass the largest block is refused, and
  // the simulation goes on without one.
  const std::uint64_t records = static_cast<std::uint64_t>(springs) * static_cast<std::uint64_t>(sets);
  // 70,000 springs in 70,000 sets make 4,900,000,000 records, which in 32 bits would wrap to
  // 605,032,704.
  if (records > kLargestBlock / sizeof(ZFastSpring)) {
    zkPrintError("zcSimulationSetStickySprings: *** ERROR *** %d springs in each of %d sets pass the largest heap "
                 "block; no sticky springs\n",
                 springs, sets);
    zkHeapFree(pool);
    s->stickySprings = nullptr;
    return;
  }
  const unsigned int n = static_cast<unsigned int>(records);
  pool->springs = static_cast<ZFastSpring*>(Alloc(n * static_cast<unsigned int>(sizeof(ZFastSpring)), __FILE__, __LINE__));
  // If the allocation failed, both sizes become zero, so the pool record never promises springs it
  // does not have.
  pool->springsPerSet = pool->springs ? springs : 0;
  pool->sets = pool->springs ? sets : 0;
  if (!pool->springs) return;
  std::memset(static_cast<void*>(pool->springs), 0, n * sizeof(ZFastSpring));
  for (unsigned int i = 0; i < n; ++i) {
    pool->springs[i].flags = ZFASTSPRING_FREE;
    pool->springs[i].type = ZJOINT_FASTSPRING;
    pool->springs[i].prev = pool->springs[i].next = &pool->springs[i];
  }
}

// Null brings the default back, so the stored callback is never null; the next four setters work
// the same way.
void zcSimulationSetForceCallback(ZSimulation* s, ZSimForceCallback c) {
  s->forceCallback = c ? c : zSimulationDefaultForceCallback;
}
void zcSimulationSetIntegrateCallback(ZSimulation* s, ZSimIntegrateCallback c) {
  s->integrateCallback = c ? c : zSimulationIntegrate;
}
void zcSimulationSetPenetrationCallback(ZSimulation* s, ZSimPenetrationCallback c) {
  s->penetrationCallback = c ? c : zSimulationDefaultPenetrationCallback;
}
void zcSimulationSetCollisionImpulseCallback(ZSimulation* s, ZSimCollisionImpulseCallback c) {
  s->collisionImpulseCallback = c ? c : zSimulationDefaultCollisionImpulse;
}
void zcSimulationSetContactImpulseCallback(ZSimulation* s, ZSimContactImpulseCallback c) {
  s->contactImpulseCallback = c ? c : zSimulationDefaultContactImpulse;
}
// No default stands in here or for the post-advance callback: null is stored as it is, the state
// creation leaves both in.
void zcSimulationSetPairFilter(ZSimulation* s, ZSimPairFilter f) { s->pairFilter = f; }
void zcSimulationSetPostAdvanceCallback(ZSimulation* s, ZSimPostAdvanceCallback c) { s->postAdvanceCallback = c; }

// ---------------------------------------------------------------------------
// Bodies

void zcSimulationAddBodyUnderNode(ZSimulation* s, ZBody* body, ZCollisionNode* parent) {
  s->bodyCount += 1;
  // Overwrites the body's links without looking at them, so a body still in another simulation
  // must be removed from that one first.
  LinkBodyFront(s, body);
  body->simulation = zcRef(s);
  ZCollisionNode* node = zcBodyNode(body);
  if (!node) return;
  // A body without collision only remembers its parent node and stays out of the space. A node
  // that is already in a space is left where it is, and parent is then not used.
  if (body->flags & ZBODYFLAG_NOCOLLISION) {
    node->parent = parent;
  } else if (!node->space) {
    zcCollisionSpaceInsertNode(s->space, node, parent);
  }
}

void zcSimulationAddBody(ZSimulation* s, ZBody* body, ZBody* parent) {
  zcSimulationAddBodyUnderNode(s, body, parent ? zcBodyNode(parent) : nullptr);
}

void zcSimulationRemoveBody(ZSimulation* s, ZBody* body) {
  // Also makes a second removal harmless, since the body's simulation is cleared below.
  if (!s || !body || zcBodySimulation(body) != s) return;
  zSimulationDebugForget(body);
  Wake(body);
  s->bodyCount -= 1;
  ZCollisionNode* node = zcBodyNode(body);
  // Goes by the node's own space, which need not be the simulation's: zcSimulationAddBodyUnderNode
  // leaves a node in the space it came with.
  if (node && node->space) zcCollisionSpaceRemoveNode(node->space, node);
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact* c = &s->contacts[i];
    if ((c->flags & ZSIMCONTACT_INUSE) && (c->bodyA == body || c->bodyB == body))
      zSimulationCloseContactSet(s, c, 1);
  }
  // Records are blanked in place rather than closed up, so collisionCount and the positions of the
  // others hold.
  for (std::int32_t i = 0; i < s->collisionCount; ++i) {
    ZSimulationCollision* c = &s->collisions[i];
    if (c->bodyA == body || c->bodyB == body) c->flags = 0, c->bodyA = c->bodyB = nullptr;
  }
  // Systems that follow the body let go of it as the debug selection does:
  // the body may be deleted next.
  for (ZSimulationSystem* y = SystemRingHead(s); y; y = y->next)
    if (y->followBody == body) y->followBody = nullptr;
  UnlinkBody(body);
  body->simulation = 0;
  body->flags &= ~(ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING);
}

// Only the collision node moves; the body's place in the ring and its joint group stay the same.
void zcSimulationSetBodyParent(ZSimulation*, ZBody* body, ZBody* parent) {
  ZCollisionNode* node = zcBodyNode(body);
  if (node) zcCollisionSpaceMoveNode(node, parent ? zcBodyNode(parent) : nullptr);
}

// ---------------------------------------------------------------------------
// Joints and fast springs

void zcSimulationAddJoint(ZSimulation* s, ZJoint* joint, std::int32_t order) {
  if (!joint) return;
  // A fast spring can arrive through a joint pointer, and type tells them apart. It has to be
  // tested before the sub-joint functions treat the record as a ZJoint.
  if (joint->type == ZJOINT_FASTSPRING) {
    zcSimulationAddFastSpring(s, reinterpret_cast<ZFastSpring*>(joint));
    return;
  }
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  ZJoint* head = s->jointRing;
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = first + i;
    ZJoint* before;
    if (order == 0) {
      // Order 0 goes straight to the front. The sub-joints are added one by one, so a set of three
      // ends up third, second, first.
      before = head->next;
    } else {
      // Stops at the first joint with a higher order, so equal orders keep the sequence they were
      // added in: order 2 added to 1, 2, 2, 5 lands before the 5. Reaching the head means the end
      // of the ring.
      before = head->next;
      while (before != head && before->ringOrder <= order) before = before->next;
    }
    j->next = before;
    j->prev = before->prev;
    before->prev->next = j;
    before->prev = j;
    j->simulation = s;
    j->ringOrder = order;
    SetJointSpring(s, j);
    s->jointCount += 1;
  }
  // Once for the whole set, using the bodies of its first sub-joint.
  JoinGroups(s, first->body1, first->body2);
}

void zcSimulationRemoveJoint(ZSimulation* s, ZJoint* joint) {
  if (!joint) return;
  if (joint->type == ZJOINT_FASTSPRING) {
    zSimulationRemoveFastSpring(s, reinterpret_cast<ZFastSpring*>(joint));
    return;
  }
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  bool removed = false;
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = first + i;
    // Sub-joints that are not in this ring are passed over, so repeating a removal neither breaks
    // links nor lowers jointCount.
    if (!JointInRing(s, j)) continue;
    j->prev->next = j->next;
    j->next->prev = j->prev;
    j->prev = j->next = nullptr;
    j->simulation = nullptr;
    Wake(j->body1);
    Wake(j->body2);
    s->jointCount -= 1;
    removed = true;
  }
  // Runs after the whole set is out; a sub-joint still in the ring would make the bodies look
  // connected.
  if (removed) RepairGroups(s, first->body1, first->body2);
}

void zcSimulationAddFastSpring(ZSimulation* s, ZFastSpring* spring) {
  ZFastSpring* head = s->fastSpringRing;
  spring->next = head->next;
  spring->prev = head;
  head->next->prev = spring;
  head->next = spring;
  // A stiffness of zero takes the simulation's joint spring, then is divided by the summed inverse
  // masses: 2000 over 1 + 1 gives 1000. The result overwrites the field, so adding the same spring
  // again divides it again unless KEEPSTIFFNESS is set.
  if (!(spring->flags & ZFASTSPRING_KEEPSTIFFNESS)) {
    if (spring->stiffness == 0.0f) spring->stiffness = s->jointSpring;
    const float im = InverseMass(spring->body1) + InverseMass(spring->body2);
    if (im != 0.0f) spring->stiffness /= im;
  }
  // A fast spring shares the joint flag word's NOAUTOSPRINGDAMPING bit.
  if (!(spring->flags & ZJOINTFLAG_NOAUTOSPRINGDAMPING)) spring->damping = s->jointDamping;
  s->fastSpringCount += 1;
}

// Looks for the spring in the ring first, so one that is not there is left untouched and the count
// stays right.
void zSimulationRemoveFastSpring(ZSimulation* s, ZFastSpring* spring) {
  ZFastSpring* head = s->fastSpringRing;
  for (ZFastSpring* f = head->next; f != head; f = f->next) {
    if (f != spring) continue;
    f->prev->next = f->next;
    f->next->prev = f->prev;
    f->prev = f->next = f;
    Wake(f->body1);
    Wake(f->body2);
    s->fastSpringCount -= 1;
    return;
  }
}

// ---------------------------------------------------------------------------
// Walks and look-ups

ZBody* zcSimulationFirstBody(const ZSimulation* s) {
  // The head is no body of the simulation; reaching it means the ring is empty here, or the walk
  // is over in zcSimulationNextBody.
  ZBody* b = RingNext(s->bodyRing);
  return b == s->bodyRing ? nullptr : b;
}
ZBody* zcSimulationNextBody(const ZSimulation* s, const ZBody* body) {
  ZBody* b = RingNext(body);
  return b == s->bodyRing ? nullptr : b;
}

std::int32_t zcSimulationForEachBody(ZSimulation* s, ZSimBodyWalk f, void* user) {
  ZBody* head = s->bodyRing;
  for (ZBody* b = RingNext(head); b != head;) {
    // Read before the callback so that it may remove or delete b, though not the body saved here.
    // A callback result of zero ends the walk and returns 0; an empty ring returns 1.
    ZBody* next = RingNext(b);
    if (!f(s, b, user)) return 0;
    b = next;
  }
  return 1;
}

std::int32_t zcSimulationForEachJoint(ZSimulation* s, ZSimJointWalk f, void* user) {
  ZJoint* head = s->jointRing;
  for (ZJoint* j = head->next; j != head;) {
    // The callback must not take out the joint saved here. zcSimulationRemoveJoint removes a whole
    // set, and the next joint may be another sub-joint of it.
    ZJoint* next = j->next;
    if (!f(s, j, user)) return 0;
    j = next;
  }
  return 1;
}

// A linear search from the front, where bodies are added, so of several with the same key the
// latest one added is found.
ZBody* zcSimulationFindBody(ZSimulation* s, std::int32_t key) {
  ZBody* head = s->bodyRing;
  for (ZBody* b = RingNext(head); b != head; b = RingNext(b))
    if (static_cast<std::int32_t>(b->simulationWord) == key) return b;
  return nullptr;
}

ZJoint* zcSimulationFindJoint(ZSimulation* s, std::int32_t key) {
  ZJoint* head = s->jointRing;
  // Only the first sub-joint of a set can match, so other sub-joints with the same key are not
  // returned.
  for (ZJoint* j = head->next; j != head; j = j->next)
    if (j->systemKey == key && (j->flags & ZJOINTFLAG_FIRSTJOINTINSET)) return j;
  return nullptr;
}
