// Zarnel collision: the 2D tests of the physics module's plane variant, also
// used by the 3D segment tests that reduce to a plane. Included by
// zcollision.h; callers include that.
//
// Shapes are in world coordinates. A is moved over the step by a
// displacement (or none), an angle (counter-clockwise radians) about a centre
// (none: A's reference point, the first coordinate pair of its data); B stands
// still. Contacts are ZContact records using x and y only: startOverlap is
// the 2D flags word (bit 0 overlapping at the start, bit 1 a vertex inside the
// other shape), meshA and triangleA hold A's and B's feature indices (-1 none).
#pragma once

#include <cstdint>

struct ZContact;

enum EZBodyType2D : std::int32_t {
  ZBODYTYPE2D_POINT = 0,
  ZBODYTYPE2D_LINE = 1,
  ZBODYTYPE2D_CIRCLE = 2,
  ZBODYTYPE2D_CIRCLE_SHELL = 3,
  ZBODYTYPE2D_LINESTRIP = 4,
  ZBODYTYPE2D_POLYGON = 5,
  ZBODYTYPE2D_POLYGON_SHELL = 6,
  ZBODYTYPE2D_COMBINED = 7,
  ZBODYTYPE2D_COUNT = 8,
};

// Request flags of every 2D routine.
enum : std::uint32_t {
  ZCOLLIDE2D_TIME = 0x1,
  ZCOLLIDE2D_POINT = 0x2,
  ZCOLLIDE2D_NORMAL = 0x4,
  ZCOLLIDE2D_SECONDPOINT = 0x8,
  ZCOLLIDE2D_DEPTH = 0x10,
  ZCOLLIDE2D_ANGLES = 0x20,
  ZCOLLIDE2D_SOLID = 0x100,
  ZCOLLIDE2D_INVERTED = 0x200,
  ZCOLLIDE2D_KEEPNORMAL = 0x400,
  ZCOLLIDE2D_OVERLAPONLY = 0x800,
  ZCOLLIDE2D_CROSSING = 0x1000,
};

struct ZShape2DPoint {
  float x, y;
};
struct ZShape2DLine {
  float x1, y1, x2, y2;
};
struct ZShape2DCircle {
  float x, y, radius;
};
// An open chain of count - 1 segments.
struct ZShape2DLineStrip {
  std::uint32_t count;
  const float* vertices;  // count (x, y) pairs; not owned
};
// Closed: the last vertex joins the first.
struct ZShape2DPolygon {
  std::uint32_t count;
  const float* vertices;  // count (x, y) pairs; not owned
  std::uint32_t evenEdges;
  std::uint32_t reserved;
  float centroidX, centroidY;
};

// Tests any two 2D geometries; returns the contacts written (0..maxContacts).
std::int32_t zcCollide2D(std::int32_t kindA, const void* dataA, std::int32_t kindB, const void* dataB,
                         const float* displacementA, float angleA, const float* centreA, std::uint32_t flags,
                         ZContact* contacts, std::int32_t maxContacts);

// The pair routines: (A, B, displacement or null, angle, centre or null, flags, contacts, maximum).
typedef std::int32_t (*ZCollide2DRoutine)(const void* a, const void* b, const float* displacement, float angle,
                                          const float* centre, std::uint32_t flags, ZContact* contacts,
                                          std::int32_t maxContacts);
#define ZCOLLIDE2D_DECLARE(name)                                                                          \
  std::int32_t name(const void* a, const void* b, const float* displacement, float angle, const float* centre, \
                    std::uint32_t flags, ZContact* contacts, std::int32_t maxContacts)
ZCOLLIDE2D_DECLARE(zcCollide2DPointPoint);
ZCOLLIDE2D_DECLARE(zcCollide2DPointLine);
ZCOLLIDE2D_DECLARE(zcCollide2DPointCircle);
ZCOLLIDE2D_DECLARE(zcCollide2DPointLineStrip);
ZCOLLIDE2D_DECLARE(zcCollide2DPointPolygon);
ZCOLLIDE2D_DECLARE(zcCollide2DLinePoint);
ZCOLLIDE2D_DECLARE(zcCollide2DLineLine);
ZCOLLIDE2D_DECLARE(zcCollide2DLineCircle);
ZCOLLIDE2D_DECLARE(zcCollide2DLineLineStrip);
ZCOLLIDE2D_DECLARE(zcCollide2DLinePolygon);
ZCOLLIDE2D_DECLARE(zcCollide2DCirclePoint);
ZCOLLIDE2D_DECLARE(zcCollide2DCircleLine);
ZCOLLIDE2D_DECLARE(zcCollide2DCircleCircle);
ZCOLLIDE2D_DECLARE(zcCollide2DCircleLineStrip);
ZCOLLIDE2D_DECLARE(zcCollide2DCirclePolygon);
ZCOLLIDE2D_DECLARE(zcCollide2DPolygonPoint);
ZCOLLIDE2D_DECLARE(zcCollide2DPolygonLine);
ZCOLLIDE2D_DECLARE(zcCollide2DPolygonCircle);
ZCOLLIDE2D_DECLARE(zcCollide2DPolygonLineStrip);
ZCOLLIDE2D_DECLARE(zcCollide2DPolygonPolygon);
#undef ZCOLLIDE2D_DECLARE

// Where a point of A is at fraction t of the step.
void zMovePoint2D(float* out, const float* point, const float* displacement, float angle, const float* centre,
                  float t);
float zVector2DLength(const float* v);
std::int32_t zPolygon2DContainsPoint(const float* point, const ZShape2DPolygon* polygon);
// Distance to the polygon's nearest vertex or edge; out: the unit direction toward it.
float zPolygon2DNearestFeature(float* out, const float* point, const ZShape2DPolygon* polygon);
