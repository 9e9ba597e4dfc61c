// 2D collision geometries: creation with their mass properties, Combined
// geometries made of parts, render geometries, and the world-space copies of
// the shapes that bodies carry.
#include <cstring>

#include "engine/physics/sim2d_internal.h"

using namespace zphys2d;

namespace {

const char* const kTag = "body2D";

// Size of the shape record of a kind's class; 0 for none (Combined and unknown kinds).
unsigned int ShapeSize(std::int32_t kind) {
  // The sizes cover the shape record alone. Strips and polygons keep their vertices outside it, so
  // code that needs room for them adds it on top.
  switch (kind) {
    case ZBODYTYPE2D_POINT: return sizeof(ZShape2DPoint);
    case ZBODYTYPE2D_LINE: return sizeof(ZShape2DLine);
    case ZBODYTYPE2D_CIRCLE:
    case ZBODYTYPE2D_CIRCLE_SHELL: return sizeof(ZShape2DCircle);
    case ZBODYTYPE2D_LINESTRIP: return sizeof(ZShape2DLineStrip);
    case ZBODYTYPE2D_POLYGON:
    case ZBODYTYPE2D_POLYGON_SHELL: return sizeof(ZShape2DPolygon);
    // The zero makes zcCollisionGeometry2DCreate refuse ZCOLGEOMFLAG_MAKECOPYOFDATA for such a
    // kind.
    default: return 0;
  }
}

// Any kind other than a line strip is read as a polygon record, so pass strips and polygons only.
// The count is in points, two floats apiece. The const is cast away because callers also write
// through the result: creation recentres the vertices in place, and the world copies are filled
// this way.
ZPoint2D* Vertices(const void* shape, std::int32_t kind, std::uint32_t* count) {
  if (kind == ZBODYTYPE2D_LINESTRIP) {
    const auto* s = static_cast<const ZShape2DLineStrip*>(shape);
    *count = s->count;
    return reinterpret_cast<ZPoint2D*>(const_cast<float*>(s->vertices));
  }
  const auto* s = static_cast<const ZShape2DPolygon*>(shape);
  *count = s->count;
  return reinterpret_cast<ZPoint2D*>(const_cast<float*>(s->vertices));
}

// The radius (half the diagonal) and centre of the vertices' box.
void BoxBounds(const ZPoint2D* v, std::uint32_t n, float* radius, ZPoint2D* centre) {
  // Without this exit v[0] would be read from an empty array.
  if (n == 0) {
    *radius = 0.0f;
    *centre = P(0.0f, 0.0f);
    return;
  }
  // Starting at the first vertex keeps the origin from being pulled into the box. Vertices (0,0),
  // (4,0), (4,3) give a box of 4 by 3, hence a radius of 2.5 and the centre (2, 1.5).
  ZPoint2D lo = v[0], hi = v[0];
  for (std::uint32_t i = 1; i < n; ++i) {
    lo.x = std::fmin(lo.x, v[i].x);
    lo.y = std::fmin(lo.y, v[i].y);
    hi.x = std::fmax(hi.x, v[i].x);
    hi.y = std::fmax(hi.y, v[i].y);
  }
  *radius = Length(hi - lo) * 0.5f;
  *centre = (lo + hi) * 0.5f;
}

// Strips and polygons: the length-weighted mean of the edge midpoints (the
// closing edge too for polygons), the vertices recentred on it, the box bounds.
void CentreVertices(ZCollisionGeometry2D* g, ZPoint2D* v, std::uint32_t n, bool closed) {
  // A closed shape has one edge per vertex, the last running back to v[0]; an open strip has one
  // fewer. A single vertex has no edge.
  const std::uint32_t edges = n < 2 ? 0 : (closed ? n : n - 1);
  float total = 0.0f;
  ZPoint2D sum = P(0.0f, 0.0f);
  for (std::uint32_t i = 0; i < edges; ++i) {
    // The modulo takes effect only on the closing edge of a polygon; in an open strip i + 1 stays
    // below n.
    const ZPoint2D a = v[i], b = v[(i + 1) % n];
    const float l = Length(b - a);
    total += l;
    // This adds the edge's midpoint times its length. The open strip (0,0), (2,0), (2,4) has
    // lengths 2 and 4 and midpoints (1,0) and (2,2), so the sum is (10,8), the total 6 and the
    // mean about (1.67, 1.33).
    sum = sum + (a + b) * (0.5f * l);
  }
  // Fallback for shapes with no length, where dividing by the total is impossible: the first
  // vertex if there is one, otherwise the origin.
  ZPoint2D com = n ? v[0] : P(0.0f, 0.0f);
  if (total > 0.0f) com = sum * (1.0f / total);
  // This writes into the array the shape points at. That is the caller's own array even when the
  // record was copied, so it holds centred coordinates afterwards.
  for (std::uint32_t i = 0; i < n; ++i) v[i] = v[i] - com;
  g->centreOfMass = com;
  ZPoint2D boxCentre;
  BoxBounds(v, n, &g->radius, &boxCentre);
  // The box was measured on the recentred vertices; adding the centre of mass brings its centre
  // back to the original coordinates.
  g->centreOfGeometry = boxCentre + com;
}

// The two passes sit on either side of the recentring for a reason. Lengths do not change when the
// polygon is moved, so the first may run before it. The second needs midpoints relative to the
// centre of mass, which holds only once CentreVertices has moved that point to the origin.
void CentrePolygon(ZCollisionGeometry2D* g, ZShape2DPolygon* poly) {
  std::uint32_t n = 0;
  ZPoint2D* v = Vertices(poly, ZBODYTYPE2D_POLYGON, &n);
  poly->evenEdges = 1;
  float first = 0.0f, perimeter = 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float l = Length(v[(i + 1) % n] - v[i]);
    // Edges are compared with the first one, not with their neighbour, at a tolerance of a tenth
    // of its length. With a first edge of 10, an edge of 10.9 passes and one of 11.5 clears the
    // flag for good.
    if (i == 0) first = l;
    else if (std::fabs(l - first) > first * 0.1f) poly->evenEdges = 0;
    perimeter += l;
  }
  CentreVertices(g, v, n, true);
  // The vertices no longer tell where the polygon stood, so the record keeps its centre in the
  // original coordinates.
  poly->centroidX = g->centreOfMass.x;
  poly->centroidY = g->centreOfMass.y;
  // A wire frame: each edge a rod of its share of the mass, moved to its midpoint.
  float inertia = 0.0f;
  // A perimeter of zero skips the loop, which would divide by it, and leaves the inertia at 0.
  for (std::uint32_t i = 0; i < n && perimeter > 0.0f; ++i) {
    const ZPoint2D a = v[i], b = v[(i + 1) % n];
    const float l = Length(b - a);
    // Mass is shared out by length: a mass of 6 on edges of 3, 4 and 5 gives 1.5, 2 and 2.5.
    const float m = g->mass * l / perimeter;
    float rod = 0.0f;
    zComputeInertia2D(&rod, 1, m, l);
    const ZPoint2D mid = (a + b) * 0.5f;
    zInertia2DTranslate(&inertia, &mid, rod, m);
  }
  g->inertia = inertia;
}

// A combined geometry's nextPart leads to a separate head node, not to its first part. Head and
// parts form a doubly linked ring, and an empty ring is the head linked to itself, so linking and
// unlinking need no special case for the ends.
ZCollisionGeometry2D* RingHead(const ZCollisionGeometry2D* combined) { return combined->nextPart; }

}  // namespace

// With s and c taken from an angle, this turns the vector by minus that angle; callers wanting a
// counterclockwise turn pass the sine and cosine of the negated angle. For 90 degrees that is s =
// -1, c = 0, and (1,0) becomes (0,1). The result is built in a local first, so out and v may be
// the same point.
void zRotate2DBySinCos(ZPoint2D* out, const ZPoint2D* v, float s, float c) {
  const ZPoint2D r = {v->x * c + v->y * s, v->y * c - v->x * s};
  *out = r;
}

// The shape data is rewritten so that the centre of mass lies at its origin, and the former
// position moves into centreOfMass. Unless a copy is asked for, this changes the caller's record.
// A null return means a refused copy or a failed allocation; missing data or an unsupported kind
// is reported, but the geometry is still returned.
ZCollisionGeometry2D* zcCollisionGeometry2DCreate(ZCollisionGeometry2D* record, std::int32_t kind, void* data,
                                                  float mass, std::int32_t creatorWord, std::uint32_t flags) {
  // Tested before anything is allocated or written, so a refusal leaves the caller's record
  // untouched.
  if ((flags & ZCOLGEOMFLAG_MAKECOPYOFDATA) && ShapeSize(kind) == 0) {
    zkPrintError("zcCollisionGeometry2DCreate: Unsupported primitive type for ZCOLGEOMFLAG_MAKECOPYOFDATA: %d\n",
                 kind);
    return nullptr;
  }
  ZCollisionGeometry2D* g = record;
  if (g) {
    std::memset(g, 0, sizeof(*g));
    // The flag tells zcCollisionGeometry2DDelete to mark this record as deleted instead of freeing
    // memory it does not own.
    g->flags = flags | ZCOLGEOMFLAG_USERALLOCATED;
  } else {
    g = static_cast<ZCollisionGeometry2D*>(Alloc(sizeof(ZCollisionGeometry2D), kTag, __LINE__));
    if (!g) return nullptr;
    g->flags = flags;
  }
  if ((flags & ZCOLGEOMFLAG_MAKECOPYOFDATA) && data) {
    // The record is copied; strip and polygon vertices stay shared with the caller.
    // Without data there is nothing to copy: the geometry is left without shape
    // data (reported below) rather than built from an unfilled block.
    const unsigned int size = ShapeSize(kind);
    void* copy = Alloc(size, kTag, __LINE__);
    if (copy) std::memcpy(copy, data, size);
    data = copy;
    // The copy belongs to the geometry, so it has to go when the geometry does.
    g->flags |= ZCOLGEOMFLAG_DELETEDATAWITHGEOM;
  }
  g->creatorWord = creatorWord;
  g->kind = kind;
  g->data = data;
  g->mass = mass;
  // Zero mass gets a zero inverse instead of a division by zero; the inertia below is treated the
  // same way.
  g->inverseMass = mass != 0.0f ? 1.0f / mass : 0.0f;
  g->prevPart = g->nextPart = nullptr;
  if (!data && kind != ZBODYTYPE2D_COMBINED) {
    zkPrintError("zcCollisionGeometry2DCreate: No shape data for type %d\n", kind);
    return g;
  }
  switch (kind) {
    case ZBODYTYPE2D_POINT: {
      auto* p = static_cast<ZShape2DPoint*>(data);
      // The position must be read before the shape's own coordinates are cleared.
      g->centreOfMass = g->centreOfGeometry = P(p->x, p->y);
      p->x = p->y = 0.0f;
      g->radius = 0.0f;
      zComputeInertia2D(&g->inertia, 0, mass, 0.0f);
      break;
    }
    case ZBODYTYPE2D_LINE: {
      auto* l = static_cast<ZShape2DLine*>(data);
      // Both ends are saved first, because the record is overwritten below. A line from (2,0) to
      // (6,0) has its middle at (4,0), is stored as (-2,0) to (2,0) and gets a radius of 2.
      const ZPoint2D a = P(l->x1, l->y1), b = P(l->x2, l->y2);
      const ZPoint2D mid = (a + b) * 0.5f;
      g->centreOfMass = g->centreOfGeometry = mid;
      l->x1 = a.x - mid.x;
      l->y1 = a.y - mid.y;
      l->x2 = b.x - mid.x;
      l->y2 = b.y - mid.y;
      const float length = Length(b - a);
      g->radius = length * 0.5f;
      zComputeInertia2D(&g->inertia, 1, mass, length);
      break;
    }
    case ZBODYTYPE2D_CIRCLE: {
      auto* c = static_cast<ZShape2DCircle*>(data);
      g->centreOfMass = g->centreOfGeometry = P(c->x, c->y);
      c->x = c->y = 0.0f;
      g->radius = c->radius;
      zComputeInertia2D(&g->inertia, 2, mass, c->radius);
      break;
    }
    case ZBODYTYPE2D_LINESTRIP: {
      std::uint32_t n = 0;
      ZPoint2D* v = Vertices(data, kind, &n);
      if (v) CentreVertices(g, v, n, false);
      // Strips carry no inertia, so their inverse inertia comes out as 0 as well.
      g->inertia = 0.0f;
      break;
    }
    case ZBODYTYPE2D_POLYGON:
    case ZBODYTYPE2D_POLYGON_SHELL:
      if (static_cast<ZShape2DPolygon*>(data)->vertices) CentrePolygon(g, static_cast<ZShape2DPolygon*>(data));
      break;
    default:
      zkPrintError("zcCollisionGeometryCreate2D: Unsupported type: %d\n", kind);
      return g;
  }
  g->inverseInertia = g->inertia != 0.0f ? 1.0f / g->inertia : 0.0f;
  // While the two centres agree, zBody2DSetWorldCollisionGeometry adds no shift of its own; it
  // applies their difference once they are moved apart.
  g->centreOfRotation = g->centreOfMass;
  return g;
}

// Null covers a geometry that is not combined, one without a ring and one whose ring holds just
// the head, so a loop over the parts needs no check beforehand.
ZCollisionGeometry2D* zcCollisionGeometry2DFirstPart(const ZCollisionGeometry2D* combined) {
  if (!combined || combined->kind != ZBODYTYPE2D_COMBINED || !RingHead(combined)) return nullptr;
  ZCollisionGeometry2D* head = RingHead(combined);
  return head->nextPart != head ? head->nextPart : nullptr;
}

// Reaching the head ends the walk with null. Nothing is checked here: the geometry must have a
// ring and the part must be linked in it.
ZCollisionGeometry2D* zcCollisionGeometry2DNextPart(const ZCollisionGeometry2D* combined,
                                                    const ZCollisionGeometry2D* part) {
  ZCollisionGeometry2D* head = RingHead(combined);
  return part->nextPart != head ? part->nextPart : nullptr;
}

std::int32_t zcCollisionGeometry2DPartCount(const ZCollisionGeometry2D* combined) {
  std::int32_t n = 0;
  for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(combined); p;
       p = zcCollisionGeometry2DNextPart(combined, p))
    ++n;
  return n;
}

// The part is linked in, not copied, through its own prevPart and nextPart, so it can belong to
// one ring at a time and must outlive its membership. A null combined starts a new one, which
// makes the return value the only way to reach it. Mass, centres, inertia and radius are brought
// up to date on each addition.
ZCollisionGeometry2D* zcCollisionGeometry2DAddToCombined(ZCollisionGeometry2D* combined, ZCollisionGeometry2D* part,
                                                         const ZPoint2D* offset, std::int32_t creatorWord) {
  if (!part) return combined;
  std::int32_t count = 0;
  if (!combined) {
    combined = static_cast<ZCollisionGeometry2D*>(Alloc(sizeof(ZCollisionGeometry2D), kTag, __LINE__));
    auto* head = static_cast<ZCollisionGeometry2D*>(Alloc(sizeof(ZCollisionGeometry2D), kTag, __LINE__));
    if (!combined || !head) {
      // One of the two allocations may have succeeded, so both are released.
      zkHeapFree(combined);
      zkHeapFree(head);
      return nullptr;
    }
    combined->kind = ZBODYTYPE2D_COMBINED;
    combined->creatorWord = creatorWord;
    head->kind = ZBODYTYPE2D_COMBINED;
    head->prevPart = head->nextPart = head;
    combined->nextPart = head;
    combined->data = Alloc(sizeof(ZPoint2D), kTag, __LINE__);
  } else {
    if (combined->kind != ZBODYTYPE2D_COMBINED || !RingHead(combined)) {
      zkPrintError("zcCollisionGeometry2DAddToCombined: Not a combined geometry: %d\n", combined->kind);
      return combined;
    }
    // Counted before the new part is linked, which makes it the index of the new offset too.
    count = zcCollisionGeometry2DPartCount(combined);
    void* grown = Alloc(sizeof(ZPoint2D) * static_cast<unsigned int>(count + 1), kTag, __LINE__);
    // The old array is still in place here, so a failed allocation leaves the combined geometry as
    // it was.
    if (!grown) return combined;
    std::memcpy(grown, combined->data, sizeof(ZPoint2D) * static_cast<std::size_t>(count));
    zkHeapFree(combined->data);
    combined->data = grown;
  }
  ZCollisionGeometry2D* head = RingHead(combined);
  // The part goes in just before the head, at the end of the ring. Offsets are found by position
  // in the ring, so this order must match the new last entry of the array.
  part->prevPart = head->prevPart;
  part->nextPart = head;
  head->prevPart->nextPart = part;
  head->prevPart = part;
  auto* offsets = static_cast<ZPoint2D*>(combined->data);
  // Offsets are kept relative to the combined centre of mass. Without an explicit offset the part
  // stays where its own centre of mass puts it.
  offsets[count] = (offset ? *offset : part->centreOfMass) - combined->centreOfMass;
  ++count;
  combined->mass += part->mass;
  ZPoint2D shift = P(0.0f, 0.0f);
  std::int32_t i = 0;
  // The shift is the mass-weighted mean of the offsets. Take one part of mass 2 at the centre
  // (0,0) and add another of mass 2 at (4,0): the shift is (8,0) / 4 = (2,0), the new centre is
  // (2,0) and the offsets become (-2,0) and (2,0).
  for (ZCollisionGeometry2D* p = head->nextPart; p != head; p = p->nextPart, ++i) shift = shift + offsets[i] * p->mass;
  if (combined->mass != 0.0f) shift = shift * (1.0f / combined->mass);
  else shift = P(0.0f, 0.0f);
  combined->centreOfMass = combined->centreOfMass + shift;
  // Subtracting what the centre gained keeps every part where it was, since centre plus offset is
  // unchanged.
  for (i = 0; i < count; ++i) offsets[i] = offsets[i] - shift;
  combined->centreOfRotation = combined->centreOfMass;
  // The shift changes the offsets of the older parts too, so the inertia is summed afresh instead
  // of being added to.
  combined->inertia = 0.0f;
  ZPoint2D lo = P(0.0f, 0.0f), hi = P(0.0f, 0.0f);
  i = 0;
  for (ZCollisionGeometry2D* p = head->nextPart; p != head; p = p->nextPart, ++i) {
    zInertia2DTranslate(&combined->inertia, &offsets[i], p->inertia, p->mass);
    const ZPoint2D a = offsets[i] - P(p->radius, p->radius), b = offsets[i] + P(p->radius, p->radius);
    // The first part sets the box, so that the starting zeros do not stretch it to the origin.
    if (i == 0) {
      lo = a;
      hi = b;
    }
    lo.x = std::fmin(lo.x, a.x);
    lo.y = std::fmin(lo.y, a.y);
    hi.x = std::fmax(hi.x, b.x);
    hi.y = std::fmax(hi.y, b.y);
  }
  combined->radius = std::fmax(Length(lo), Length(hi));
  combined->centreOfGeometry = (lo + hi) * 0.5f + combined->centreOfRotation;
  combined->inverseMass = combined->mass != 0.0f ? 1.0f / combined->mass : 0.0f;
  combined->inverseInertia = combined->inertia != 0.0f ? 1.0f / combined->inertia : 0.0f;
  return combined;
}

void zcCollisionGeometry2DRemoveFromCombined(ZCollisionGeometry2D* combined, ZCollisionGeometry2D* part) {
  if (!combined || !part || combined->kind != ZBODYTYPE2D_COMBINED || !RingHead(combined)) return;
  ZCollisionGeometry2D* head = RingHead(combined);
  // The count has to be taken while the part is still linked, as the offsets moved below include
  // its own.
  std::int32_t index = 0, count = zcCollisionGeometry2DPartCount(combined);
  ZCollisionGeometry2D* p = head->nextPart;
  for (; p != head && p != part; p = p->nextPart) ++index;
  if (p == head) return;  // not a part of it
  part->prevPart->nextPart = part->nextPart;
  part->nextPart->prevPart = part->prevPart;
  part->prevPart = part->nextPart = nullptr;
  auto* offsets = static_cast<ZPoint2D*>(combined->data);
  // Closing the gap keeps the offsets in step with the ring: with three parts and index 0, entries
  // 1 and 2 move to 0 and 1. The array keeps its size; the next addition allocates a new one from
  // the current count.
  for (std::int32_t i = index; i + 1 < count; ++i) offsets[i] = offsets[i + 1];
}

// A combined geometry owns its offsets and its ring head, while the parts remain with whoever made
// them. For other kinds the shape data is freed only if the geometry was flagged as its owner.
void zcCollisionGeometry2DDelete(ZCollisionGeometry2D* g) {
  if (!g) return;
  if (g->kind == ZBODYTYPE2D_COMBINED) {
    zkHeapFree(g->data);
    if (g->nextPart) {
      // The parts stay; they only leave the ring.
      ZCollisionGeometry2D* head = g->nextPart;
      for (ZCollisionGeometry2D* p = head->nextPart; p && p != head;) {
        // The link is read before it is cleared, or the walk would lose the rest of the ring.
        ZCollisionGeometry2D* next = p->nextPart;
        p->prevPart = p->nextPart = nullptr;
        p = next;
      }
      zkHeapFree(head);
    }
    // A record supplied by the caller survives this call, so it must not keep pointers to freed
    // memory.
    g->data = nullptr;
    g->nextPart = nullptr;
  } else if (g->flags & ZCOLGEOMFLAG_DELETEDATAWITHGEOM) {
    zkHeapFree(g->data);
    g->data = nullptr;
  }
  if (g->flags & ZCOLGEOMFLAG_USERALLOCATED) {
    g->flags |= ZCOLGEOMFLAG_DELETED;
  } else {
    zkHeapFree(g);
  }
}

// The data pointer is stored as given and its contents are not looked at. Ownership follows the
// same flags as for collision geometries.
ZRenderGeometry2D* zcRenderGeometry2DCreate(ZRenderGeometry2D* record, std::int32_t type, void* data,
                                            std::int32_t creatorWord, std::uint32_t flags) {
  ZRenderGeometry2D* r = record;
  if (r) {
    flags |= ZCOLGEOMFLAG_USERALLOCATED;
  } else {
    r = static_cast<ZRenderGeometry2D*>(Alloc(sizeof(ZRenderGeometry2D), kTag, __LINE__));
    if (!r) return nullptr;
  }
  r->type = type;
  r->data = data;
  r->creatorWord = creatorWord;
  r->flags = flags;
  return r;
}

void zcRenderGeometry2DDelete(ZRenderGeometry2D* r) {
  if (!r) return;
  // The data has to go first, because the record that holds its pointer may be freed next.
  if (r->flags & ZCOLGEOMFLAG_DELETEDATAWITHGEOM) {
    zkHeapFree(r->data);
    r->data = nullptr;
  }
  if (r->flags & ZCOLGEOMFLAG_USERALLOCATED) {
    r->flags |= ZCOLGEOMFLAG_DELETED;
  } else {
    zkHeapFree(r);
  }
}

// ---------------------------------------------------------------------------
// World data

void* zBody2DCreateWorldCollisionGeometry(const ZCollisionGeometry2D* g) {
  void* world = nullptr;
  switch (g->kind) {
    case ZBODYTYPE2D_POINT:
    case ZBODYTYPE2D_LINE:
    case ZBODYTYPE2D_CIRCLE:
      world = Alloc(ShapeSize(g->kind), kTag, __LINE__);
      break;
    case ZBODYTYPE2D_LINESTRIP:
    case ZBODYTYPE2D_POLYGON: {
      std::uint32_t n = 0;
      if (g->data) Vertices(g->data, g->kind, &n);
      // The vertices share one block with their record and follow it directly, so a single free
      // releases both. A polygon of 4 vertices needs its record plus 4 points.
      world = Alloc(ShapeSize(g->kind) + n * static_cast<unsigned int>(sizeof(ZPoint2D)), kTag, __LINE__);
      break;
    }
    case ZBODYTYPE2D_COMBINED: {
      const std::int32_t n = zcCollisionGeometry2DPartCount(g);
      // Asking for at least one slot avoids a request of zero bytes when there are no parts.
      auto** parts = static_cast<void**>(Alloc(sizeof(void*) * static_cast<unsigned int>(n ? n : 1), kTag, __LINE__));
      if (!parts) return nullptr;
      std::int32_t i = 0;
      for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(g); p;
           p = zcCollisionGeometry2DNextPart(g, p))
        parts[i++] = zBody2DCreateWorldCollisionGeometry(p);
      // The recursive calls have already initialised the parts. An entry can be null if its
      // allocation failed; the functions that initialise and place world data skip such entries.
      return parts;
    }
    default:
      zkPrintError("zBody2DCreateWorldCollisionGeometry: Unsupported type: %d\n", g->kind);
      return nullptr;
  }
  // This fills in only what does not depend on the body's position. The coordinates are not valid
  // until zBody2DSetWorldCollisionGeometry has run.
  if (world) zBody2DInitWorldCollisionGeometry(g, world);
  return world;
}

void zBody2DInitWorldCollisionGeometry(const ZCollisionGeometry2D* g, void* world) {
  if (!world) return;
  switch (g->kind) {
    case ZBODYTYPE2D_POINT:
    case ZBODYTYPE2D_LINE:
      // These records consist of coordinates, which are written when the body is placed.
      break;
    case ZBODYTYPE2D_CIRCLE:
      static_cast<ZShape2DCircle*>(world)->radius = g->data ? static_cast<const ZShape2DCircle*>(g->data)->radius : 0.0f;
      break;
    case ZBODYTYPE2D_LINESTRIP: {
      auto* w = static_cast<ZShape2DLineStrip*>(world);
      w->count = g->data ? static_cast<const ZShape2DLineStrip*>(g->data)->count : 0;
      // The address just past the record is where the creation reserved room for the vertices.
      // This function allocates nothing, so the block must already be large enough for the count
      // set above.
      w->vertices = reinterpret_cast<const float*>(w + 1);
      break;
    }
    case ZBODYTYPE2D_POLYGON: {
      auto* w = static_cast<ZShape2DPolygon*>(world);
      const auto* d = static_cast<const ZShape2DPolygon*>(g->data);
      w->count = d ? d->count : 0;
      w->vertices = reinterpret_cast<const float*>(w + 1);
      w->evenEdges = d ? d->evenEdges : 0;
      w->reserved = 0;
      w->centroidX = d ? d->centroidX : 0.0f;
      w->centroidY = d ? d->centroidY : 0.0f;
      break;
    }
    case ZBODYTYPE2D_COMBINED: {
      auto** parts = static_cast<void**>(world);
      std::int32_t i = 0;
      for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(g); p;
           p = zcCollisionGeometry2DNextPart(g, p))
        zBody2DInitWorldCollisionGeometry(p, parts[i++]);
      break;
    }
    default:
      zkPrintError("zBody2DInitWorldCollisionGeometry: Unsupported type: %d\n", g->kind);
      break;
  }
}

// A local point is shifted by the offset, turned about the origin and then moved to the position,
// in that order, so offsets turn with the body. With offset (1,0), an angle of 90 degrees and
// position (5,5), a point at the local origin lands on (5,6). The body itself serves only the
// error message.
void zBody2DSetWorldCollisionGeometry(const ZBody2D* body, const ZCollisionGeometry2D* g, void* world,
                                      const ZPoint2D* position, float angle, const ZPoint2D* offset) {
  if (!g || !world) return;
  ZPoint2D o = offset ? *offset : P(0.0f, 0.0f);
  bool haveOffset = offset != nullptr;
  // Shape coordinates are relative to the centre of mass, but the turn is about the centre of
  // rotation, so the difference must be added before rotating.
  if (g->centreOfMass != g->centreOfRotation) {
    o = o + (g->centreOfMass - g->centreOfRotation);
    haveOffset = true;
  }
  // The angle is negated to suit zRotate2DBySinCos, so that a positive angle turns
  // counterclockwise.
  const float s = std::sin(-angle), c = std::cos(-angle);
  const ZPoint2D p = *position;
  auto place = [&](ZPoint2D q) {
    if (haveOffset) q = q + o;
    if (angle != 0.0f) zRotate2DBySinCos(&q, &q, s, c);
    return q + p;
  };
  switch (g->kind) {
    case ZBODYTYPE2D_POINT: {
      const auto* d = static_cast<const ZShape2DPoint*>(g->data);
      const ZPoint2D q = place(P(d->x, d->y));
      auto* w = static_cast<ZShape2DPoint*>(world);
      w->x = q.x;
      w->y = q.y;
      break;
    }
    case ZBODYTYPE2D_LINE: {
      const auto* d = static_cast<const ZShape2DLine*>(g->data);
      const ZPoint2D a = place(P(d->x1, d->y1)), b = place(P(d->x2, d->y2));
      auto* w = static_cast<ZShape2DLine*>(world);
      *w = {a.x, a.y, b.x, b.y};
      break;
    }
    case ZBODYTYPE2D_CIRCLE:
    case ZBODYTYPE2D_CIRCLE_SHELL: {
      const auto* d = static_cast<const ZShape2DCircle*>(g->data);
      const ZPoint2D q = place(P(d->x, d->y));
      auto* w = static_cast<ZShape2DCircle*>(world);
      // The radius is the same at any position and was set by zBody2DInitWorldCollisionGeometry.
      w->x = q.x;
      w->y = q.y;
      break;
    }
    case ZBODYTYPE2D_LINESTRIP:
    case ZBODYTYPE2D_POLYGON: {
      std::uint32_t n = 0, m = 0;
      const ZPoint2D* from = Vertices(g->data, g->kind, &n);
      ZPoint2D* to = Vertices(world, g->kind, &m);
      // The world block was sized for its own count. Taking the smaller of the two keeps the loop
      // inside both arrays if the geometry's count has changed since.
      if (m < n) n = m;
      for (std::uint32_t i = 0; i < n; ++i) to[i] = place(from[i]);
      break;
    }
    case ZBODYTYPE2D_COMBINED: {
      auto** parts = static_cast<void**>(world);
      const ZPoint2D* offsets = zcCollisionGeometry2DPartOffsets(g);
      std::int32_t i = 0;
      for (const ZCollisionGeometry2D* part = zcCollisionGeometry2DFirstPart(g); part;
           part = zcCollisionGeometry2DNextPart(g, part), ++i) {
        // The shift gathered so far is passed down, so nested combined geometries add up their
        // offsets. Offsets, world entries and ring share one order, which is why a single index
        // serves them all.
        const ZPoint2D partOffset = offsets[i] + o;
        zBody2DSetWorldCollisionGeometry(body, part, parts[i], position, angle, &partOffset);
      }
      break;
    }
    default:
      zkPrintError("zBody2DSetWorldCollisionGeometry: Collision info not updated with position: %d\n",
                   body && body->geometry ? body->geometry->kind : g->kind);
      break;
  }
}

// The geometry decides how the world data is taken apart, so it must still exist and hold the same
// parts, in the same order, as when the data was created. Delete bodies before their geometries.
void zBody2DDeleteWorldCollisionGeometry(const ZCollisionGeometry2D* g, void* world) {
  switch (g->kind) {
    case ZBODYTYPE2D_POINT:
    case ZBODYTYPE2D_LINE:
    case ZBODYTYPE2D_CIRCLE:
    case ZBODYTYPE2D_LINESTRIP:
    case ZBODYTYPE2D_POLYGON:
      zkHeapFree(world);
      break;
    case ZBODYTYPE2D_COMBINED: {
      auto** parts = static_cast<void**>(world);
      std::int32_t i = 0;
      for (const ZCollisionGeometry2D* p = zcCollisionGeometry2DFirstPart(g); p && parts;
           p = zcCollisionGeometry2DNextPart(g, p))
        zBody2DDeleteWorldCollisionGeometry(p, parts[i++]);
      // The array goes last, since the loop reads the parts' pointers from it.
      zkHeapFree(parts);
      break;
    }
    default:
      zkPrintError(
          "zBody2DDeleteWorldCollisionGeometry: Unsupported type: %d: Remember to delete bodies before deleting the "
          "collision geometries\n",
          g->kind);
      break;
  }
}
