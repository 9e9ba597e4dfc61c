// Triangle lists: caller-built triangles tested one by one through the
// per-class triangle routines, culled by the list's sphere and, when given,
// by one box per triangle.
#include <cmath>

#include "engine/collision/dispatch_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Each argument is a minimum and maximum pair. Boxes that merely touch count as overlapping, so a
// contact right at the border is not culled.
bool BoxesOverlap(const ZVector* a, const ZVector* b) {
  return a[0].x <= b[1].x && b[0].x <= a[1].x && a[0].y <= b[1].y && b[0].y <= a[1].y && a[0].z <= b[1].z &&
         b[0].z <= a[1].z;
}

// The sphere is tested as its enclosing cube, which is cheaper and errs towards keeping: a shape
// near a cube corner may pass although it is outside the sphere.
bool OutsideListCube(const ZTriangleList* list, const ZVector* box) {
  const float r = list->radius;
  const ZVector cube[2] = {{list->centre.x - r, list->centre.y - r, list->centre.z - r, 1.0f},
                           {list->centre.x + r, list->centre.y + r, list->centre.z + r, 1.0f}};
  return !BoxesOverlap(box, cube);
}

}  // namespace

// Runs the shape's triangle routine over the list and appends the results to one array. Contacts
// come out in list order, not sorted by time across triangles.
std::int32_t zcCollidePrimTriList(std::int32_t kindA, const void* a, const ZTriangleList* list,
                                  const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  const std::int32_t c = zcGeometryClass(kindA);
  const ZPairRoutine routine = zcPrimitiveTriangleRoutine(c);
  if (!routine) {
    zkPrintError("zcCollidePrimTriList: Unsupported primitive type: %d\n", kindA);
    return 0;
  }
  ZVector box[2];
  // A radius of zero means the list has no usable sphere. With no boxes either, no bounds are
  // computed, so a class without a bounds routine still works on such a list.
  const bool culled = list->boxes || list->radius != 0.0f;
  if (culled) {
    const ZSweptBoundsRoutine bounds = zcSweptBoundsRoutine(c);
    if (!bounds) {
      zkPrintError("zcCollidePrimTriList: Unsupported primitive type (bounds): %d\n", kindA);
      return 0;
    }
    bounds(a, box, motionA, motionB, reference);
    if (list->radius != 0.0f && OutsideListCube(list, box)) return 0;
  }
  // The caller's top eight bits are dropped before the list's edge flags are merged in; the low 24
  // bits pass through.
  const std::uint32_t triangleFlags = (flags & 0x00FFFFFFu) | static_cast<std::uint32_t>(list->edgeFlags);
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < list->count; ++i) {
    // Boxes are stored two vectors per triangle, so triangle 3 uses entries 6 and 7.
    if (list->boxes && !BoxesOverlap(box, &list->boxes[2 * i])) continue;
    // Each call sees only the free tail of the array: with capacity 8 and 5 contacts found, it
    // writes from index 5 and may add 3.
    std::int32_t added = routine(a, &list->triangles[i], motionA, motionB, reference, triangleFlags, contacts + count,
                                 capacity - count);
    // A negative result counts as no contacts, so count never moves backwards over stored ones.
    if (added < 0) added = 0;
    // The routine knows only a lone triangle, so its index in the list is filled in here. A plain
    // list has no sub-meshes, hence mesh 0.
    for (std::int32_t k = count; k < count + added; ++k) {
      contacts[k].meshB = 0;
      contacts[k].triangleB = i;
    }
    count += added;
    // Stopping on a full array leaves the later triangles untested.
    if (count >= capacity) return capacity;
  }
  return count;
}

// Mirror of zcCollidePrimTriList with the list as shape A: the triangle goes first into the
// routine, and the index is stored in triangleA.
std::int32_t zcCollideTriListPrim(std::int32_t kindB, const ZTriangleList* list, const void* b,
                                  const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  const std::int32_t c = zcGeometryClass(kindB);
  const ZPairRoutine routine = zcTrianglePrimitiveRoutine(c);
  if (!routine) {
    zkPrintError("zcCollideTriListPrim: Unsupported primitive type: %d\n", kindB);
    return 0;
  }
  ZVector box[2];
  const bool culled = list->boxes || list->radius != 0.0f;
  if (culled) {
    const ZSweptBoundsRoutine bounds = zcSweptBoundsRoutine(c);
    if (!bounds) {
      zkPrintError("zcCollideTriListPrim: Unsupported primitive type (bounds): %d\n", kindB);
      return 0;
    }
    // B moves against the list by the opposite of A's motion.
    ZVector negated;
    // Stays null when A does not move, so the bounds routine returns the resting box. If A moves 2
    // along x, B's box grows by 2 towards negative x, and the list can be treated as still.
    const ZVector* motion = nullptr;
    if (motionA) {
      VectorSet4(&negated, -motionA->x, -motionA->y, -motionA->z, motionA->w);
      motion = &negated;
    }
    bounds(b, box, motion, motionB, reference);
    if (list->radius != 0.0f && OutsideListCube(list, box)) return 0;
  }
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < list->count; ++i) {
    if (list->boxes && !BoxesOverlap(box, &list->boxes[2 * i])) continue;
    std::int32_t added = routine(&list->triangles[i], b, motionA, motionB, reference, flags, contacts + count,
                                 capacity - count);
    if (added < 0) added = 0;
    for (std::int32_t k = count; k < count + added; ++k) {
      contacts[k].meshA = 0;
      contacts[k].triangleA = i;
    }
    count += added;
    if (count >= capacity) return capacity;
  }
  return count;
}

// Centres the sphere on the mean of all corners and reaches to the furthest one, so it encloses
// the list but need not be the smallest such sphere. Call it again whenever triangles change,
// because the culling trusts the stored values.
void zTriListUpdateBoundingSphere(ZTriangleList* list) {
  // An empty list has no mean: it sits at the origin with no extent.
  if (list->count <= 0) {
    VectorSet4(&list->centre, 0.0f, 0.0f, 0.0f, 1.0f);
    // The zero radius also switches off the sphere test in both list routines.
    list->radius = 0.0f;
    return;
  }
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (std::int32_t i = 0; i < list->count; ++i) {
    for (const ZVector& v : list->triangles[i].vertex) {
      sx += v.x;
      sy += v.y;
      sz += v.z;
    }
  }
  // Corners shared by several triangles are counted once for each, which pulls the centre towards
  // dense areas. Two triangles give six corners and a factor of 1/6.
  const float k = 1.0f / static_cast<float>(3 * list->count);
  VectorSet4(&list->centre, sx * k, sy * k, sz * k, 1.0f);
  float best = 0.0f;
  for (std::int32_t i = 0; i < list->count; ++i) {
    for (const ZVector& v : list->triangles[i].vertex) {
      // Squared distances order the same as plain ones, so a single square root at the end is
      // enough.
      const float d = zVectorDistanceSquared(&v, &list->centre);
      if (d > best) best = d;
    }
  }
  list->radius = std::sqrt(best);
}

// Takes the box from the stored sphere without visiting the triangles, so
// zTriListUpdateBoundingSphere must have run since the last change.
void zcTriListBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const ZTriangleList* list = static_cast<const ZTriangleList*>(shape);
  const float r = list->radius;
  VectorSet4(&box[0], list->centre.x - r, list->centre.y - r, list->centre.z - r, 1.0f);
  VectorSet4(&box[1], list->centre.x + r, list->centre.y + r, list->centre.z + r, 1.0f);
  if (motionA) {
    const float m[3] = {motionA->x, motionA->y, motionA->z};
    float* lo[3] = {&box[0].x, &box[0].y, &box[0].z};
    float* hi[3] = {&box[1].x, &box[1].y, &box[1].z};
    // Only the side the motion heads for is moved: with -3 on an axis the low end drops by 3 and
    // the high end stays.
    for (int k = 0; k < 3; ++k) {
      if (m[k] < 0.0f) {
        *lo[k] += m[k];
      } else {
        *hi[k] += m[k];
      }
    }
  }
}

// The matrix cells of the TriList column and row.
#define ZC_PRIM_TRILIST(cls, kind)                                                                              \
  std::int32_t zcCollide##cls##TriList(const void* a, const void* b, const ZVector* motionA,                    \
                                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags,   \
                                       ZContact* contacts, std::int32_t capacity) {                             \
    return zcCollidePrimTriList(kind, a, static_cast<const ZTriangleList*>(b), motionA, motionB, reference,     \
                                flags, contacts, capacity);                                                     \
  }                                                                                                             \
  std::int32_t zcCollideTriList##cls(const void* a, const void* b, const ZVector* motionA,                      \
                                     const ZVector* motionB, const ZVector* reference, std::uint32_t flags,     \
                                     ZContact* contacts, std::int32_t capacity) {                               \
    return zcCollideTriListPrim(kind, static_cast<const ZTriangleList*>(a), b, motionA, motionB, reference,     \
                                flags, contacts, capacity);                                                     \
  }
// Each entry of the cell list expands to two functions, one with the shape first and one with the
// list first.
ZC_TRILIST_CELLS(ZC_PRIM_TRILIST)

std::int32_t zcCollideTriListPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                   const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                   std::int32_t capacity) {
  // Written out by hand because the macro would generate both argument orders, and only the
  // list-first one is defined here.
  return zcCollideTriListPrim(ZBODYTYPE_PLANE, static_cast<const ZTriangleList*>(a), b, motionA, motionB, reference,
                              flags, contacts, capacity);
}

std::int32_t zcCollideTriListTriList(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                     const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                     std::int32_t capacity) {
  // The second list is passed whole as the primitive, so each triangle of the first is tested
  // against all of it.
  return zcCollideTriListPrim(ZBODYTYPE_TRILIST, static_cast<const ZTriangleList*>(a), b, motionA, motionB, reference,
                              flags, contacts, capacity);
}
