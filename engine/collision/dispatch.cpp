// The single entry point of pair testing: kinds to classes, the pair matrix,
// the flags zcCollide adds and the post-processing of contacts.
#include <cstring>

#include "engine/collision/dispatch_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Indexed by body kind, so the entries must stay in ZBODYTYPE order. A solid and its shell map to
// one class and therefore reach the same pair routine; zcCollide passes on the difference through
// ZCOLLIDE_SOLIDB.
const std::int32_t kClassOfKind[ZBODYTYPE_COUNT] = {
    ZCOLCLASS_POINT,      ZCOLCLASS_LINE,       ZCOLCLASS_TRIANGLE,  ZCOLCLASS_PLANE,      ZCOLCLASS_MESH,
    ZCOLCLASS_AACYLINDER, ZCOLCLASS_AACYLINDER, ZCOLCLASS_CYLINDER,  ZCOLCLASS_CYLINDER,   ZCOLCLASS_AABOX,
    ZCOLCLASS_AABOX,      ZCOLCLASS_BOX,        ZCOLCLASS_BOX,       ZCOLCLASS_SPHERE,     ZCOLCLASS_SPHERE,
    ZCOLCLASS_AACAPSULE,  ZCOLCLASS_AACAPSULE,  ZCOLCLASS_CAPSULE,   ZCOLCLASS_CAPSULE,    ZCOLCLASS_COMBINED,
    ZCOLCLASS_TRILIST,    ZCOLCLASS_AACONE,     ZCOLCLASS_AACONE,    ZCOLCLASS_CONE,       ZCOLCLASS_CONE,
    ZCOLCLASS_USER,       ZCOLCLASS_NOCOLLISION, ZCOLCLASS_ALWAYSCOLLIDE,
};

const char* const kKindNames[ZBODYTYPE_COUNT] = {
    "Point",       "Line",           "Triangle",         "Plane",         "Mesh",
    "AACylinder",  "AACylinder shell", "Cylinder",       "Cylinder shell", "AABox",
    "AABox shell", "Box",            "Box shell",        "Sphere",        "Sphere shell",
    "AACapsule",   "AACapsule shell", "Capsule",         "Capsule shell", "Combined",
    "Triangle list", "AACone",       "AACone shell",     "Cone",          "Cone shell",
    "User coll type", "No collision", "Always collide",
};

// B lying around A counts as a contact only for the solid volume kinds.
bool IsSolidVolume(std::int32_t kind) {
  switch (kind) {
    case ZBODYTYPE_AACYLINDER:
    case ZBODYTYPE_CYLINDER:
    case ZBODYTYPE_AABOX:
    case ZBODYTYPE_BOX:
    case ZBODYTYPE_SPHERE:
    case ZBODYTYPE_AACAPSULE:
    case ZBODYTYPE_CAPSULE:
    case ZBODYTYPE_AACONE:
    case ZBODYTYPE_CONE:
      return true;
    default:
      return false;
  }
}

bool ClassHasNoTriangleRoutines(std::int32_t c) {
  return c == ZCOLCLASS_COMBINED || c == ZCOLCLASS_USER || c == ZCOLCLASS_NOCOLLISION ||
         c == ZCOLCLASS_ALWAYSCOLLIDE;
}

// Addresses outside the engine heap: a table of handles that lives as long as
// the program. Handles carry bit 31, which no heap offset has (the heap is
// at most 1 GB). An open-addressed hash (twice the capacity, linear probing)
// finds an address's handle without walking the table; its slots hold
// handle + 1, 0 meaning empty.
constexpr std::uint32_t kExternalBit = 0x80000000u;
constexpr std::uint32_t kExternalCapacity = 1u << 16;
// Must be a power of two, because the probe wraps with a mask. At twice the capacity at least half
// the slots stay empty, so a probe always ends.
constexpr std::uint32_t kExternalSlots = kExternalCapacity * 2;
const void* sExternal[kExternalCapacity];
std::uint32_t sExternalSlot[kExternalSlots];
std::uint32_t sExternalCount = 0;

// The mask keeps only the low 17 bits, and aligned addresses differ little there. The shifts and
// the multiplication carry the higher bits down first.
std::uint32_t AddressHash(const void* address) {
  std::uint64_t v = reinterpret_cast<std::uintptr_t>(address);
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  return static_cast<std::uint32_t>(v) & (kExternalSlots - 1);
}

}  // namespace

// Returns 0 for null, the heap's own reference where there is one, and otherwise a handle. An
// outside address is entered on first sight and never removed, so asking again yields the same
// handle.
std::uint32_t zcRef(const void* address) {
  if (!address) return 0;
  const std::uint32_t heap = zkHeapRef(address);
  if (heap) return heap;
  std::uint32_t slot = AddressHash(address);
  for (; sExternalSlot[slot]; slot = (slot + 1) & (kExternalSlots - 1))
    if (sExternal[sExternalSlot[slot] - 1] == address) return kExternalBit | (sExternalSlot[slot] - 1);
  // Tested only after the probe, so addresses already entered still resolve when the table is
  // full.
  if (sExternalCount == kExternalCapacity) {
    zkPrintError("zcRef: too many records outside the engine heap\n");
    return 0;
  }
  sExternal[sExternalCount] = address;
  // The slot gets index + 1 and the handle gets the index: the first address stores 1 in its slot
  // and returns 0x80000000.
  sExternalSlot[slot] = ++sExternalCount;
  return kExternalBit | (sExternalCount - 1);
}

// The handle bit is masked off, not tested, so a heap reference passed here would be read as a
// table index. An index not yet handed out gives null.
void* zcExternalFromRef(std::uint32_t ref) {
  static_assert(kExternalBit == 0x80000000u, "zcFromRef tests the handle bit inline");
  const std::uint32_t i = ref & ~kExternalBit;
  return i < sExternalCount ? const_cast<void*>(sExternal[i]) : nullptr;
}

std::int32_t zcGeometryClass(std::int32_t kind) {
  return (kind >= 0 && kind < ZBODYTYPE_COUNT) ? kClassOfKind[kind] : ZCOLCLASS_NOCOLLISION;
}

const char* zcGeometryKindName(std::int32_t kind) {
  return (kind >= 0 && kind < ZBODYTYPE_COUNT) ? kKindNames[kind] : nullptr;
}

// Null means either a class out of range or an empty cell. With 32 slots a row, Mesh (4) against
// Sphere (9) is cell 4 * 32 + 9 = 137.
ZPairRoutine zcPairRoutine(std::int32_t classA, std::int32_t classB) {
  if (classA < 0 || classA >= ZCOLCLASS_COUNT || classB < 0 || classB >= ZCOLCLASS_COUNT) return nullptr;
  return zcPairMatrix[classA * ZCOLCLASS_STRIDE + classB];
}

ZPairRoutine zcPrimitiveTriangleRoutine(std::int32_t c) {
  if (c < 0 || c >= ZCOLCLASS_COUNT || ClassHasNoTriangleRoutines(c)) return nullptr;
  // The Plane row of the matrix is empty, so this routine is kept beside it. The opposite order
  // needs no such case, as the Triangle row has a Plane cell.
  if (c == ZCOLCLASS_PLANE) return zcPlaneTriangleRoutine;
  return zcPairMatrix[c * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE];
}

ZPairRoutine zcTrianglePrimitiveRoutine(std::int32_t c) {
  if (c < 0 || c >= ZCOLCLASS_COUNT || ClassHasNoTriangleRoutines(c)) return nullptr;
  return zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + c];
}

ZSweptBoundsRoutine zcSweptBoundsRoutine(std::int32_t c) {
  return (c >= 0 && c < ZCOLCLASS_COUNT) ? zcSweptBoundsTable[c] : nullptr;
}

ZWorldBoxRoutine zcWorldBoxRoutine(std::int32_t c) {
  return (c >= 0 && c < ZCOLCLASS_COUNT) ? zcWorldBoxTable[c] : nullptr;
}

// Takes kinds rather than classes because the solid flag depends on the kind. Returns how many
// entries of contacts are valid, 0 also for a pair that was only logged.
std::int32_t zcCollide(std::int32_t kindA, const void* a, std::int32_t kindB, const void* b, const ZVector* motionA,
                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                       std::int32_t capacity) {
  if (kindA < 0 || kindA >= ZBODYTYPE_COUNT || kindB < 0 || kindB >= ZBODYTYPE_COUNT) {
    zkPrintError("zcCollide: Unimplemented collision case %d vs %d\n", kindA, kindB);
    return 0;
  }
  const ZPairRoutine routine = zcPairMatrix[kClassOfKind[kindA] * ZCOLCLASS_STRIDE + kClassOfKind[kindB]];
  if (!routine) {
    zkPrintError("zcCollide: Unimplemented collision case %s vs %s\n", kKindNames[kindA], kKindNames[kindB]);
    return 0;
  }
  // The flag is only ever added: for a shell or a flat kind, whatever the caller passed stays as
  // it was.
  if (IsSolidVolume(kindB)) flags |= ZCOLLIDE_SOLIDB;
  // A routine can never legitimately report more than it was given room for.
  if (capacity < 0) capacity = 0;
  std::int32_t count = routine(a, b, motionA, motionB, reference, flags, contacts, capacity);
  // Both clamps come before the loops below, which index contacts by count. With room for 4 and a
  // reported 6, only 4 are touched.
  if (count > capacity) count = capacity;
  if (count < 0) count = 0;
  // Times are fractions of the motion, held to 0..1. This runs after the routine, so points moved
  // by zcCollideReverse used the time as the mirror gave it.
  if ((flags & ZCOLLIDE_TIME) && !(flags & ZCOLLIDE_OVERLAPONLY)) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (contacts[i].time > 1.0f) contacts[i].time = 1.0f;
      if (contacts[i].time < 0.0f) contacts[i].time = 0.0f;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // Clears the mesh reference on a side that is no mesh, so callers can read the field whichever
    // routine ran.
    if (kindA != ZBODYTYPE_MESH) contacts[i].meshA = 0;
    if (kindB != ZBODYTYPE_MESH) contacts[i].meshB = 0;
  }
  return count;
}

// Filling a cell with this routine instead of null makes the pair report nothing without being
// logged.
std::int32_t zcCollideNoCollision(const void*, const void*, const ZVector*, const ZVector*, const ZVector*,
                                  std::uint32_t, ZContact*, std::int32_t) {
  return 0;
}

// Reports one contact at the origin with a +Z normal at time 0, writing only the fields the flags
// ask for. Without room for a contact it reports none.
std::int32_t zcCollideAlwaysCollide(const void*, const void*, const ZVector*, const ZVector*, const ZVector*,
                                    std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  if (capacity < 1 || !contacts) return 0;
  ZContact* c = contacts;
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_POINT) VectorSet4(&c->point, 0.0f, 0.0f, 0.0f, 1.0f);
  if (flags & ZCOLLIDE_NORMAL) VectorSet4(&c->normal, 0.0f, 0.0f, 1.0f, 1.0f);
  if (flags & ZCOLLIDE_SECONDPOINT) VectorSet4(&c->secondPoint, 0.0f, 0.0f, 0.0f, 1.0f);
  if (flags & ZCOLLIDE_DEPTH) c->depth = 0.0f;
  return 1;
}

// A moving by m against B is the same as B moving by -m against A, so the mirror runs with the
// shapes swapped and the motions negated. Its results hold A still and are then carried back: with
// A moving 10 along x and a hit at time 0.5, a point at x = 3 becomes 8.
std::int32_t zcCollideReverse(ZPairRoutine mirror, std::int32_t meshRow, std::int32_t nullSecondMotion,
                              const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                              std::int32_t capacity) {
  static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
  // Outside the Mesh row the default reference is the start of A's record, which must therefore
  // begin with a ZVector.
  if (!reference) reference = meshRow ? &kOrigin : static_cast<const ZVector*>(a);
  ZVector negatedA, negatedB;
  const ZVector* first = nullptr;
  const ZVector* second = nullptr;
  if (motionA) {
    VectorSet4(&negatedA, -motionA->x, -motionA->y, -motionA->z, motionA->w);
    first = &negatedA;
  }
  if (motionB && !nullSecondMotion) {
    VectorSet4(&negatedB, -motionB->x, -motionB->y, -motionB->z, motionB->w);
    second = &negatedB;
  }
  std::int32_t count = mirror(b, a, first, second, reference, flags, contacts, capacity);
  // Clamped here as well, since the loop rewrites contacts before zcCollide sees the count.
  if (count > capacity) count = capacity;
  for (std::int32_t i = 0; i < count; ++i) {
    ZContact* c = &contacts[i];
    if (flags & ZCOLLIDE_NORMAL) {
      c->normal.x = -c->normal.x;
      c->normal.y = -c->normal.y;
      c->normal.z = -c->normal.z;
    }
    if (motionA) {
      // Read whether or not ZCOLLIDE_TIME is set, so a mirror given a motion has to fill in the
      // time when points are requested.
      const float t = c->time;
      if (flags & ZCOLLIDE_POINT) {
        c->point.x += t * motionA->x;
        c->point.y += t * motionA->y;
        c->point.z += t * motionA->z;
      }
      if (flags & ZCOLLIDE_SECONDPOINT) {
        // Replaced rather than shifted: the second point becomes the reference carried along A's
        // motion to the time of contact.
        VectorSet4(&c->secondPoint, reference->x + t * motionA->x, reference->y + t * motionA->y,
                   reference->z + t * motionA->z, 1.0f);
      }
    }
    // The mirror had the mesh as its B and filled the B fields. Each is copied to A's side before
    // being cleared.
    if (meshRow) {
      c->meshA = zcRef(a);
      c->triangleA = c->triangleB;
      c->meshB = 0;
      c->triangleB = 0;
      if (flags & ZCOLLIDE_MATERIAL) {
        c->materialA = c->materialB;
        c->materialB = 0;
      }
    }
  }
  return count;
}
