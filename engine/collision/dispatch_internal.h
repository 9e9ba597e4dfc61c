// Collision module internals shared by the dispatch, the triangle-list
// adapters and the pair routines. Not for use outside engine/collision.
#pragma once

#include <array>

#include "engine/collision/zcollision.h"

// The pair matrix: row = class of A, 32 slots a row. A null slot is a pair
// without a routine: zcCollide logs it and reports no contact.
extern std::array<ZPairRoutine, ZCOLCLASS_COUNT * ZCOLCLASS_STRIDE> zcPairMatrix;
// What each cell holds once every routine exists, one letter a cell in column
// order: O own routine, R reverse wrapper, F cylinder routine for a cone,
// T triangle-list adapter, N no collision, A always collide, - nothing.
extern const char* const zcPairMatrixCodes[ZCOLCLASS_COUNT];
// Per-class tables beside the matrix (null: none).
extern ZSweptBoundsRoutine zcSweptBoundsTable[ZCOLCLASS_COUNT];
extern ZWorldBoxRoutine zcWorldBoxTable[ZCOLCLASS_COUNT];
// Plane against a triangle: the Plane class's primitive-versus-triangle routine.
extern ZPairRoutine zcPlaneTriangleRoutine;

// The pair (row, column) through the routine of (column, row): motions and
// normals negated, points moved by A's motion, mesh fields moved to A's side
// for the Mesh row. nullSecondMotion: pass no motion of B to the mirror (the
// AABox row and the cells whose row says so).
std::int32_t zcCollideReverse(ZPairRoutine mirror, std::int32_t meshRow, std::int32_t nullSecondMotion,
                              const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                              std::int32_t capacity);

// Defines the named reverse wrapper of a cell from its mirror.
#define ZC_REVERSE_ROUTINE(name, mirror, meshRow, nullSecondMotion)                                          \
  std::int32_t name(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,             \
                    const ZVector* reference, std::uint32_t flags, ZContact* contacts, std::int32_t capacity) { \
    return zcCollideReverse(mirror, meshRow, nullSecondMotion, a, b, motionA, motionB, reference, flags,      \
                            contacts, capacity);                                                              \
  }

// Triangle-list cells (trilist.cpp).
#define ZC_TRILIST_CELLS(X)                                                                              \
  X(Point, ZBODYTYPE_POINT)                                                                              \
  X(Line, ZBODYTYPE_LINE) X(Triangle, ZBODYTYPE_TRIANGLE) X(AACylinder, ZBODYTYPE_AACYLINDER)            \
  X(Cylinder, ZBODYTYPE_CYLINDER) X(AACone, ZBODYTYPE_AACONE) X(Cone, ZBODYTYPE_CONE)                    \
  X(AABox, ZBODYTYPE_AABOX) X(Box, ZBODYTYPE_BOX) X(Sphere, ZBODYTYPE_SPHERE)                            \
  X(AACapsule, ZBODYTYPE_AACAPSULE) X(Capsule, ZBODYTYPE_CAPSULE) X(Mesh, ZBODYTYPE_MESH)

#define ZC_DECLARE_PAIR(name)                                                                          \
  std::int32_t name(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,     \
                    const ZVector* reference, std::uint32_t flags, ZContact* contacts, std::int32_t capacity);
#define ZC_DECLARE_TRILIST(cls, kind) ZC_DECLARE_PAIR(zcCollide##cls##TriList) ZC_DECLARE_PAIR(zcCollideTriList##cls)
ZC_TRILIST_CELLS(ZC_DECLARE_TRILIST)
ZC_DECLARE_PAIR(zcCollideTriListPlane)
ZC_DECLARE_PAIR(zcCollideTriListTriList)
#undef ZC_DECLARE_TRILIST
