// A sphere, resting or moving, against one triangle: its face, its edges and
// its corners, with the triangle's edge flags switching edges and corners off
// (so that a sphere sliding over a mesh is not caught on inner edges).
#include <cmath>

#include "engine/collision/mesh_internal.h"
#include "engine/collision/triangle_solve.h"

using namespace zcm;

namespace {

ZVector Negated(const ZVector& v) { return V(-v.x, -v.y, -v.z); }

// Writes just the fields whose flag is set and leaves the rest as they were, startOverlap
// included.
void Finish(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float time, float depth,
            const ZVector& second) {
  if (flags & ZCOLLIDE_POINT) c->point = V(point.x, point.y, point.z);
  if (flags & ZCOLLIDE_NORMAL) c->normal = V(normal.x, normal.y, normal.z);
  if (flags & ZCOLLIDE_TIME) c->time = time;
  if (flags & ZCOLLIDE_DEPTH) c->depth = depth;
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(second.x, second.y, second.z);
}

// Projection parameter of p on the edge a-b (0 for a zero-length edge).
float EdgeParameter(const ZVector& p, const ZVector& a, const ZVector& b) {
  // The result isn't clamped: below 0 lies before a, above 1 beyond b, and the callers tell the
  // regions apart by that.
  const ZVector e = Sub(b, a);
  const float len = Dot(e, e);
  return len != 0.0f ? Dot(Sub(p, a), e) / len : 0.0f;
}

// 0 at or before the edge's start, 2 at or beyond its end, 1 between.
int EdgeClass(const ZVector& p, const ZVector& a, const ZVector& b) {
  const float t = EdgeParameter(p, a, b);
  return t <= 0.0f ? 0 : (t >= 1.0f ? 2 : 1);
}

}  // namespace

// Static: a sphere against a point.
int zSphereVertex(const ZShapeSphere* s, const ZVector* p, const ZVector* reference, std::uint32_t flags, ZContact* c) {
  const ZVector d = Sub(s->centre, *p);
  const float q = Dot(d, d);
  // Touching at exactly the radius counts, and the negated test also turns away NaN.
  if (!(q <= s->radius * s->radius)) return 0;
  const float length = std::sqrt(q);
  Finish(c, flags, *p, (flags & ZCOLLIDE_RAWNORMAL) ? d : Normalise(d), 0.0f, s->radius - length, *reference);
  return 1;
}

// Static: a sphere against the line of an edge.
int zSphereSegment(const ZShapeSphere* s, const ZVector* a, const ZVector* b, const ZVector* reference,
                   std::uint32_t flags, ZContact* c) {
  // t isn't clamped to the segment, so the caller picks the edge by region first. o runs from the
  // foot of the perpendicular to the centre.
  const float t = EdgeParameter(s->centre, *a, *b);
  const ZVector o = Sub(Sub(s->centre, *a), Scale(Sub(*b, *a), t));
  const float q = Dot(o, o);
  if (!(q <= s->radius * s->radius)) return 0;
  Finish(c, flags, Sub(s->centre, o), (flags & ZCOLLIDE_RAWNORMAL) ? o : Normalise(o), 0.0f,
         s->radius - std::sqrt(q), *reference);
  return 1;
}

// A moving sphere against a point; a point already inside is not swept.
int zSweptSphereVertex(const ZShapeSphere* s, const ZVector* p, const ZVector* motion, const ZVector* reference,
                       std::uint32_t flags, ZContact* c) {
  const float length = std::sqrt(Dot(*motion, *motion));
  if (!(length > 0.0f)) return 0;
  const ZVector dir = Scale(*motion, 1.0f / length);
  const ZVector toP = Sub(*p, s->centre);
  const float b = Dot(dir, toP);
  if (b < 0.0f) return 0;
  const ZVector f = Sub(toP, Scale(dir, b));
  const float h = s->radius * s->radius - Dot(f, f);
  if (h <= 0.0f) return 0;
  // Distance travelled to first touch. With radius 1, a point 5 ahead on the path and a motion of
  // length 8, b is 5, h is 1, bb is 4 and the time 0.5. A negative bb means the point starts
  // inside.
  const float bb = b - std::sqrt(h);
  if (!(bb >= 0.0f && bb <= length)) return 0;
  const ZVector m = Sub(toP, Scale(dir, bb));
  const float time = bb / length;
  // m is as long as the radius at contact, so dividing by the radius gives a unit normal towards
  // the centre.
  Finish(c, flags, *p, Scale(m, -1.0f / s->radius), time, 0.0f, AddScaled(*reference, *motion, time));
  return 1;
}

// A moving sphere against an edge segment and its ends.
int zSweptSphereSegment(const ZShapeSphere* s, const ZVector* a, const ZVector* b, const ZVector* motion,
                        const ZVector* reference, std::uint32_t flags, ZContact* c) {
  const ZVector end = Add(s->centre, *motion);
  const float s0 = EdgeParameter(s->centre, *a, *b), s1 = EdgeParameter(end, *a, *b);
  // The probes below need a time, which Finish would leave unset if the caller hadn't asked for
  // it.
  const std::uint32_t withTime = flags | ZCOLLIDE_TIME;
  if (s0 < 0.0f && s1 < 0.0f) return zSweptSphereVertex(s, a, motion, reference, flags, c);
  if (s0 > 1.0f && s1 > 1.0f) return zSweptSphereVertex(s, b, motion, reference, flags, c);
  ZContact probe;
  // A corner hit is accepted here if the centre then projects at or past that end; otherwise the
  // line test below decides. The sweep is repeated so that the contact gets the fields the caller
  // asked for.
  if ((s0 < 0.0f || s1 < 0.0f) && zSweptSphereVertex(s, a, motion, reference, withTime, &probe)) {
    if (EdgeParameter(AddScaled(s->centre, *motion, probe.time), *a, *b) <= 0.0f)
      return zSweptSphereVertex(s, a, motion, reference, flags, c);
  }
  if ((s0 > 1.0f || s1 > 1.0f) && zSweptSphereVertex(s, b, motion, reference, withTime, &probe)) {
    if (EdgeParameter(AddScaled(s->centre, *motion, probe.time), *a, *b) >= 1.0f)
      return zSweptSphereVertex(s, b, motion, reference, flags, c);
  }
  float d, sp, tp;
  if (!zLineLineClosest(&s->centre, &end, a, b, &d, &sp, &tp) || d >= s->radius) return 0;
  const ZVector e = Sub(*b, *a);
  // The double cross product is the motion's part across the edge, reversed, so k is minus its
  // length and the step goes back from closest approach. With radius 5, d 3 and 8 units across the
  // edge, t is sp + 4 / -8, half a motion earlier.
  const ZVector n = Normalise(Cross(e, Cross(e, *motion)));
  const float k = Dot(n, *motion);
  if (k == 0.0f) return 0;
  const float t = sp + std::sqrt(s->radius * s->radius - d * d) / k;
  const ZVector ct = AddScaled(s->centre, *motion, t);
  const float mm = Dot(*motion, *motion);
  const float w = mm != 0.0f ? Dot(Sub(ct, s->centre), *motion) / mm : 0.0f;
  // Contact must fall within the motion, and by the u test below also within the segment, not
  // merely on its line.
  if (!(w >= 0.0f && w <= 1.0f)) return 0;
  const float u = EdgeParameter(ct, *a, *b);
  if (!(u >= 0.0f && u <= 1.0f)) return 0;
  const ZVector point = AddScaled(*a, e, u);
  c->point = V(point.x, point.y, point.z);  // always written
  const ZVector normal = Sub(ct, point);
  Finish(c, flags, point, (flags & ZCOLLIDE_RAWNORMAL) ? normal : Normalise(normal), w, 0.0f,
         AddScaled(*reference, *motion, w));
  return 1;
}

// Works in stages: overlap at the start, then the face along the motion, then edges and corners. A
// null motionA asks for the resting test alone. a must point to a ZShapeSphere and b to a
// ZShapeTriangle; the second motion is ignored. Returns 0 or 1, but contacts[0] may be written
// even on 0.
int zcCollideSphereTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector*,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(a);
  const auto* tri = static_cast<const ZShapeTriangle*>(b);
  if (capacity <= 0) return 0;
  if (!reference) reference = &sphere->centre;
  ZContact* out = &contacts[0];
  out->startOverlap = 0;
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = V(reference->x, reference->y, reference->z);
  const ZVector& c = sphere->centre;
  const float r = sphere->radius;
  const ZVector& n = tri->normal;
  const ZVector& p0 = tri->vertex[0];
  const ZVector& p1 = tri->vertex[1];
  const ZVector& p2 = tri->vertex[2];
  // A set bit excludes its edge. A corner drops out just when both edges meeting there are
  // excluded.
  const bool e0 = flags & ZCOLLIDE_EDGE0, e1 = flags & ZCOLLIDE_EDGE1, e2 = flags & ZCOLLIDE_EDGE2;
  const bool allFlagged = e0 && e1 && e2;
  const float dist = Dot(n, c) - Dot(n, p0);
  float u = 0.0f, w = 0.0f;
  ZVector start{};  // where the sphere first meets the plane, projected onto it
  auto overlapped = [&]() {
    if (motionA) out->startOverlap = 1;
    return 1;
  };

  // dist is signed, positive on the normal's side. Within r of the plane the sphere may already
  // overlap, so the centre's projection q is tested before any motion.
  if (std::fabs(dist) <= r) {
    const ZVector q = Sub(c, Scale(n, dist));
    if (!zTriangleCoordinates(q, *tri, true, &u, &w)) return 0;
    if (zTriangleInside(u, w, true)) {
      if (motionA && (flags & ZCOLLIDE_OVERLAPONLY)) return overlapped();
      // One-sided keeps the normal and measures depth from the front: with r 1 and dist -0.25 the
      // depth is 1.25 along n, against 0.75 along the negated normal when two-sided.
      const bool oneSided = flags & ZCOLLIDE_ONESIDED;
      Finish(out, flags, q, (dist < 0.0f && !oneSided) ? Negated(n) : n, 0.0f,
             oneSided ? r - dist : r - std::fabs(dist), *reference);
      return overlapped();
    }
    if (allFlagged) return 0;
    const int a1 = EdgeClass(q, p0, p1), a2 = EdgeClass(q, p0, p2), a3 = EdgeClass(q, p1, p2);
    int hit = 0;
    // q belongs to a corner when it projects past that corner on both edges meeting there. P0
    // starts both of its edges, hence class 0 twice; P1 ends one and starts the other.
    if (a1 == 0 && a2 == 0) {
      if (!(e0 && e2)) hit = zSphereVertex(sphere, &p0, reference, flags, out);
    } else if (a3 == 0 && a1 == 2) {
      if (!(e0 && e1)) hit = zSphereVertex(sphere, &p1, reference, flags, out);
    } else if (a2 == 2 && a3 == 2) {
      if (!(e1 && e2)) hit = zSphereVertex(sphere, &p2, reference, flags, out);
    } else {
      // 0: P0-P1, 1: P1-P2, 2: P0-P2
      int edge;
      // Negative u lies beyond P0-P2, negative w beyond P0-P1. If q projects off that edge's end,
      // the neighbouring edge is taken.
      if (u < 0.0f)
        edge = a2 == 1 ? 2 : (a2 == 2 ? 1 : 0);
      else if (w < 0.0f)
        edge = a1 == 1 ? 0 : 1;
      else
        edge = 1;
      const bool flagged = edge == 0 ? e0 : (edge == 1 ? e1 : e2);
      const ZVector& ea = edge == 1 ? p1 : p0;
      const ZVector& eb = edge == 0 ? p1 : p2;
      if (!flagged) hit = zSphereSegment(sphere, &ea, &eb, reference, flags, out);
    }
    if (hit) {
      if (motionA && (flags & ZCOLLIDE_OVERLAPONLY)) return overlapped();
      return overlapped();
    }
    start = q;
  }
  if (!motionA) return 0;
  const ZVector& v = *motionA;
  const float e = Dot(n, v);
  if (std::fabs(dist) > r) {
    float t;
    ZVector q;
    // The sphere starts clear of the plane and must reach it. Passing the test also means e isn't
    // zero in the division: with r 1, dist 5 and e -8, t is -4 / -8 = 0.5.
    if (dist < 0.0f) {
      if (!(dist + e > -r)) return 0;
      t = -(dist + r) / e;
      q = Add(AddScaled(c, v, t), Scale(n, r));
    } else {
      if (!(dist + e < r)) return 0;
      t = (r - dist) / e;
      q = Sub(AddScaled(c, v, t), Scale(n, r));
    }
    if (!zTriangleCoordinates(q, *tri, true, &u, &w)) return 0;
    if (zTriangleInside(u, w, true)) {
      Finish(out, flags, q, dist > 0.0f ? n : Negated(n), t, 0.0f, AddScaled(*reference, v, t));
      return 1;
    }
    if (allFlagged) return 0;
    start = q;
  }

  // Which edges the path can meet, from the region of the start position.
  enum { kP0P1, kP1P2, kP0P2 };
  auto sweepEdge = [&](int edge, ZContact* into) {
    const bool flagged = edge == kP0P1 ? e0 : (edge == kP1P2 ? e1 : e2);
    if (flagged) return 0;
    const ZVector& ea = edge == kP1P2 ? p1 : p0;
    const ZVector& eb = edge == kP0P1 ? p1 : p2;
    return zSweptSphereSegment(sphere, &ea, &eb, motionA, reference, flags, into);
  };
  int vertex = -1;
  // The face test has failed by now, so this case has w below 0. As examples, (0.7, -0.1) goes to
  // P0-P1, (-0.2, 0.3) to P0-P2, and (1.4, -0.2) to corner P1, where two edges compete.
  if (u + w <= 1.0f && u >= 0.0f) return sweepEdge(kP0P1, out);
  if (u < 0.0f && w >= 0.0f) return sweepEdge(kP0P2, out);
  if (u < 0.0f && w < 0.0f) vertex = 0;
  else if (u + w > 1.0f && u >= 0.0f && w >= 0.0f) return sweepEdge(kP1P2, out);
  else if (u + w > 1.0f && w < 0.0f) vertex = 1;
  else vertex = 2;
  const int edgeA = vertex == 2 ? kP0P2 : kP0P1;
  const int edgeB = vertex == 0 ? kP0P2 : kP1P2;
  auto flaggedEdge = [&](int edge) { return edge == kP0P1 ? e0 : (edge == kP1P2 ? e1 : e2); };
  if (flaggedEdge(edgeA) && flaggedEdge(edgeB)) return 0;

  // Where the centre leaves the slab on the far side, or the motion's end, on the plane.
  float leave = 1.0f;
  // With r 1, dist -3 and e 8, the sphere has passed through the plane at 4 / 8 = 0.5 and can't
  // touch the triangle after that.
  if (dist <= 0.0f && dist + e > r)
    leave = (r - dist) / e;
  else if (dist >= 0.0f && dist + e < -r)
    leave = -(dist + r) / e;
  ZVector end = AddScaled(c, v, leave);
  end = Sub(end, Scale(n, Dot(n, end) - Dot(n, p0)));
  auto within = [&](const ZVector& p, int edge) {
    const ZVector& ea = edge == kP1P2 ? p1 : p0;
    const ZVector& eb = edge == kP0P1 ? p1 : p2;
    return EdgeClass(p, ea, eb) == 1;
  };
  const bool endOutside = !zTriangleContains(end, *tri, true);
  const bool aS = within(start, edgeA), aE = within(end, edgeA);
  const bool bS = within(start, edgeB), bE = within(end, edgeB);
  // These tests return at once, so their order decides which edge is swept. An edge that neither
  // end of the path lies alongside is dropped if the path finishes outside the face.
  if (endOutside && !aS && !aE) return sweepEdge(edgeB, out);
  if (endOutside && !bS && !bE) return sweepEdge(edgeA, out);
  if (bS && bE) return sweepEdge(edgeB, out);
  if (aS && aE) return sweepEdge(edgeA, out);
  // Each sweep fills its own copy, so neither overwrites the other's result or the fields already
  // in out.
  ZContact first = *out, second = *out;
  const int hitA = sweepEdge(edgeA, &first);
  const int hitB = sweepEdge(edgeB, &second);
  if (!hitA && !hitB) return 0;
  // The earlier hit wins and a tie goes to edgeA. Times are compared just when the caller asked
  // for them, since the sweeps don't fill them otherwise.
  if (hitA && (!hitB || !(flags & ZCOLLIDE_TIME) || first.time <= second.time))
    *out = first;
  else
    *out = second;
  out->startOverlap = 0;
  return 1;
}
