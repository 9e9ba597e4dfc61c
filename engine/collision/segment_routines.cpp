// Segments: closest points of two segments, and segments against planes,
// other segments, triangles, boxes and meshes.
#include <cmath>
#include <utility>
#include <initializer_list>

#include "engine/collision/mesh_internal.h"
#include "engine/collision/segment_internal.h"
#include "engine/collision/triangle_solve.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

namespace {

// Largest difference on an axis, exclusive, at which Degenerate still takes two ends as one point.
// The test goes axis by axis, so it needs no root and no division.
constexpr float kDegenerate = 1e-05f;
// Serves two tests of zcCollideLineLine that measure different things: the squared sine of the
// angle between the segments, and the distance between their parallel planes. A change of this
// value moves both.
constexpr float kSlack = 0.002f;

bool Degenerate(const ZVector& a, const ZVector& b) {
  return std::fabs(a.x - b.x) < kDegenerate && std::fabs(a.y - b.y) < kDegenerate && std::fabs(a.z - b.z) < kDegenerate;
}

// Two 2D segments: 1 when they meet (touching counts), with the meeting
// point of the plane variant's segment test.
int Segments2D(const float a0[2], const float a1[2], const float b0[2], const float b1[2], float out[2]) {
  // The two kept coordinates of a 3D segment become x and y here, so out[0] and out[1] come back
  // in the order the caller packed them. On a miss out is left unwritten.
  const ZShape2DLine a{a0[0], a0[1], a1[0], a1[1]}, b{b0[0], b0[1], b1[0], b1[1]};
  ZContact hit{};
  if (!zcCollide2DLineLine(&a, &b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, &hit, 1)) return 0;
  out[0] = hit.point.x;
  out[1] = hit.point.y;
  return 1;
}

void LineTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* line = static_cast<const ZShapeLine*>(primitive);
  auto* moved = static_cast<ZShapeLine*>(out);
  moved->start = TransformPoint(*m, line->start);
  moved->end = TransformPoint(*m, line->end);
}

// Declared ahead because kLineClass and LineSubMesh refer to each other: the table names the
// function, and the function passes the table on for the next mesh down.
int LineSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kLineClass = {
    "zcCollideLineMesh", LineTransform, zLineSweptBounds, zcCollideLineTriangle, LineSubMesh, nullptr, zcCollideLineMesh,
};

int LineSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kLineClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

// A vertical probe carried into a sub-mesh's space stays a vertical probe
// (and keeps its tie rule) unless the sub-mesh is turned off the vertical.
int VerticalLineOrLineMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  // The comparison is exact, so a probe that a sub-mesh's matrix leaves even slightly off the
  // vertical goes to the general routine. The vertical path takes neither motions nor a reference,
  // and both are dropped on it.
  if (line->start.x == line->end.x && line->start.z == line->end.z)
    return zcCollideVerticalLineMesh(line, static_cast<const ZCollisionMesh*>(b), flags, contacts, capacity);
  return zcCollideLineMesh(a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// Differs from kLineClass in the name and the last entry: a sub-mesh entered through this table
// decides afresh, in its own space, whether the line is still vertical.
const ZMeshFrameClass kVerticalLineClass = {
    "zcCollideVerticalLineMesh", LineTransform, zLineSweptBounds, zcCollideLineTriangle, LineSubMesh, nullptr,
    VerticalLineOrLineMesh,
};

int VerticalLineSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kVerticalLineClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

// The per-triangle routine of the vertical probe (A: segment along y).
int VerticalLineTriangle(const void* a, const void* b, const ZVector*, const ZVector*, const ZVector*,
                         std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* t = static_cast<const ZShapeTriangle*>(b);
  const ZVector& n = t->normal;
  const float g = Dot(n, t->vertex[0]);
  const float m0 = Dot(n, line->start) - g;
  const float m1 = Dot(n, line->end) - g;
  // The ends must lie strictly on opposite sides of the plane, so an end exactly on it is no hit,
  // and neither is a NaN. Passing this test also means n.y is not zero for a vertical line, which
  // the division below relies on.
  if (!(m0 * m1 < 0.0f)) return 0;
  if (!zVerticalProbeInside(line->start.x, line->start.z, *t)) return 0;
  ZContact& c = contacts[0];
  // Moving along y by dy changes the plane distance by n.y * dy, so the plane is reached at dy =
  // -m0 / n.y. With a floor at y = 2, normal (0, 1, 0) and a start at y = 5, m0 is 3 and the point
  // lands at 5 - 3 = 2.
  if (flags & ZCOLLIDE_POINT) c.point = V(line->start.x, line->start.y - m0 / n.y, line->start.z);
  if (flags & ZCOLLIDE_TIME) c.time = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) c.normal = V(n.x, n.y, n.z);
  return 1;
}

}  // namespace

// Whether a vertical line at (x, z) passes through the triangle seen from
// above, with a tie rule: a line on an edge or a vertex shared by triangles
// goes through exactly one of them, so a probe onto a floor never counts it
// twice and never falls through a seam. Each edge's side test is worked in
// double from its ends in a fixed order (the same numbers for both triangles
// of a shared edge); a line exactly on an edge belongs to the triangle on the
// side a fixed tiny step of the point (towards +z, then -x) would enter.
bool zVerticalProbeInside(float x, float z, const ZShapeTriangle& t) {
  const double px = x, pz = z;
  // Twice the signed area of the triangle projected on the xz plane. Its sign gives the winding
  // seen along y, and the float coordinates are widened before they are subtracted.
  const double area = (double(t.vertex[1].x) - t.vertex[0].x) * (double(t.vertex[2].z) - t.vertex[0].z) -
                      (double(t.vertex[1].z) - t.vertex[0].z) * (double(t.vertex[2].x) - t.vertex[0].x);
  if (!(area != 0.0)) return false;  // seen edge-on from above (or not finite)
  // Folding the winding into the sign lets both windings share one rule: inside is positive
  // towards the triangle's interior for either of them.
  const double turn = area > 0.0 ? 1.0 : -1.0;
  for (int i = 0; i < 3; ++i) {
    const ZVector* from = &t.vertex[i];
    const ZVector* to = &t.vertex[(i + 1) % 3];
    double sign = turn;
    // Orders the ends by x, then by z, so two triangles that run along a shared edge in opposite
    // directions compute an identical side. The sign is turned with the swap to keep the interior
    // positive.
    if (to->x < from->x || (to->x == from->x && to->z < from->z)) {
      std::swap(from, to);
      sign = -sign;
    }
    // For the edge (0,0) to (1,0) in x and z, side is simply pz. A point at (0.25, 0) gives 0 for
    // both neighbours. The triangle with third vertex (0,1) has sign 1 and keeps the point, while
    // the one with (0,-1) has sign -1 and rejects it.
    const double side = (double(to->x) - from->x) * (pz - from->z) - (double(to->z) - from->z) * (px - from->x);
    const double inside = side * sign;
    if (inside < 0.0) return false;
    // On the edge: the triangle on the edge's positive side owns it.
    if (inside == 0.0 && sign < 0.0) return false;
    if (!(inside >= 0.0)) return false;  // not a number
  }
  // Reached when the three edges have each accepted the point, either strictly inside or on an
  // edge this triangle owns.
  return true;
}

// ---------------------------------------------------------------------------
// Utilities

void zLineBounds(const void* segment, ZVector* box) {
  // The caller's box must hold two vectors: box[0] receives the lower corner and box[1] the upper
  // one, whichever way the segment runs.
  const auto* line = static_cast<const ZShapeLine*>(segment);
  for (int axis = 0; axis < 3; ++axis) {
    const float s = Get(line->start, axis), e = Get(line->end, axis);
    Set(box[0], axis, s < e ? s : e);
    Set(box[1], axis, s < e ? e : s);
  }
  box[0].w = box[1].w = 1.0f;
}

void zLineSweptBounds(const void* segment, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  zLineBounds(segment, box);
  if (!motionA) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motionA, axis);
    // The box grows on the side the motion heads for and keeps the other, so it covers both the
    // start and the end position. A motion of -2 on x lowers the minimum by 2 and leaves the
    // maximum alone.
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

float zSegmentSegmentClosest(ZVector* onA, ZVector* onB, const ZShapeLine* a, const ZShapeLine* b, float limit) {
  const ZVector& a0 = a->start;
  const ZVector& a1 = a->end;
  const ZVector dA = Sub(a1, a0), dB = Sub(b->end, b->start);
  // Squared lengths. In the parallel branch the positions along A are kept in the same unit, as
  // dot products with dA, so A runs from 0 to lenA and a division by lenA waits until a point is
  // needed.
  const float lenA = Dot(dA, dA), lenB = Dot(dB, dB);
  float s = 0.0f, t = 0.0f;
  ZVector pA, pB;
  // Where the lines come closest, not how far apart they are (that costs a
  // root and a division, or a point's distance from a line when parallel).
  if (!zLineLineClosest(&a0, &a1, &b->start, &b->end, nullptr, &s, &t)) {
    // Parallel: B's ends ordered along A, then the middle of the overlap.
    const bool flip = Dot(dB, dA) < 0.0f;
    const ZVector& b0 = flip ? b->end : b->start;
    const ZVector& b1 = flip ? b->start : b->end;
    // e and f are where B's first and last ends fall along A. For A from x = 0 to 4 and B from
    // (2,1) to (6,1), lenA is 16, e is 8 and f is 24.
    const float e = Dot(dA, Sub(b0, a0));
    const float f = e + std::fabs(Dot(dB, dA));
    if (lenA <= e) {
      pA = a1;
      pB = b0;
    } else if (f <= 0.0f) {
      pA = a0;
      pB = b1;
    } else {
      // The overlap runs from max(e, 0) to min(f, lenA). In the example above that is 8 to 16, so
      // m is 12: pA lies 12/16 along A at x = 3, and pB lies (12 - 8)/16 of dA past b0, also at x
      // = 3. The distance is then 1.
      const float m = ((e > 0.0f ? e : 0.0f) + (f < lenA ? f : lenA)) * 0.5f;
      pA = AddScaled(a0, dA, m / lenA);
      pB = AddScaled(b0, dA, (m - e) / lenA);
    }
  } else {
    const bool inA = s >= 0.0f && s <= 1.0f, inB = t >= 0.0f && t <= 1.0f;
    // The end of A nearest to the closest point of the infinite lines when s falls outside 0 to 1.
    // The choice means nothing while s is inside, and clampB follows the same rule for t.
    const ZVector& clampA = s < 0.0f ? a0 : a1;
    const ZVector& otherA = s < 0.0f ? a1 : a0;
    const ZVector& clampB = t < 0.0f ? b->start : b->end;
    const ZVector& otherB = t < 0.0f ? b->end : b->start;
    auto project = [](const ZVector& p0, const ZVector& d, float len, const ZVector& x) {
      return AddScaled(p0, d, len != 0.0f ? Dot(d, Sub(x, p0)) / len : 0.0f);
    };
    // The projection of x on the segment from `from` to `to`, clamped to it.
    auto projectClamped = [](const ZVector& from, const ZVector& to, const ZVector& x) {
      const ZVector d = Sub(to, from);
      const float len = Dot(d, d);
      if (len == 0.0f) return from;
      const float u = Dot(d, Sub(x, from)) / len;
      if (u <= 0.0f) return from;
      if (u >= 1.0f) return to;
      return AddScaled(from, d, u);
    };
    if (inA && inB) {
      pA = AddScaled(a0, dA, s);
      pB = AddScaled(b->start, dB, t);
    } else if (inA) {
      pB = clampB;
      pA = project(a0, dA, lenA, pB);
    } else if (inB) {
      pA = clampA;
      pB = project(b->start, dB, lenB, pA);
    } else {
      // With both parameters outside, the nearer end of each segment is projected on the other. At
      // most one of the projections can land inside its segment, and the other then clamps to its
      // nearer end, so pA and pB form a matching pair.
      pA = projectClamped(otherA, clampA, clampB);
      pB = projectClamped(otherB, clampB, clampA);
    }
  }
  const ZVector gap = Sub(pA, pB);
  const float q = Dot(gap, gap);
  // Either output may be null. The points are written before the limit is looked at, so they are
  // filled in even when -1 is returned.
  if (onA) *onA = V(pA.x, pA.y, pA.z);
  if (onB) *onB = V(pB.x, pB.y, pB.z);
  // A limit of 0 means no limit. Comparing squares spares the root for pairs that are too far
  // apart, and a gap exactly at the limit is still accepted.
  if (limit != 0.0f && q > limit * limit) return -1.0f;
  return std::sqrt(q);
}

// ---------------------------------------------------------------------------
// Line row

int zcCollideLinePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  // The reference becomes the contact's second point, and a sweep carries it along with the
  // motion. Without one, the segment's start stands in.
  if (!reference) reference = &line->start;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float s0 = Dot(n, line->start), s1 = Dot(n, line->end);
  int count = 0;
  // The half-space at or below the plane's distance counts as solid, so touching is a contact.
  // Both ends are tried, start first, which gives at most two static contacts, and depth is how
  // far that end lies below the plane.
  if (s0 <= plane->distance) {
    if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
    StaticContact(&contacts[count++], flags, line->start, n, plane->distance - s0, reference);
    if (capacity == 1) return 1;
  }
  if (s1 <= plane->distance) {
    if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
    StaticContact(&contacts[count++], flags, line->end, n, plane->distance - s1, reference);
    return count;
  }
  // The sweep is worked for a moving segment against a resting plane, and then just when neither
  // end already touches.
  if (count || !motionA || motionB) return count;
  const float m = Dot(n, *motionA);
  const float k = s0 < s1 ? s0 : s1;
  // Both ends are above the plane here, so plane->distance - k is negative, and the test demands
  // an approach fast enough to arrive within the motion. With distance 0, ends at 2 and 5 and m =
  // -4, k is 2 and the time is -2 / -4 = 0.5. It also keeps m away from zero before the division.
  if (!(m <= plane->distance - k)) return 0;
  const float time = (plane->distance - k) / m;
  const ZVector& nearer = s1 <= s0 ? line->end : line->start;
  ZContact& c = contacts[0];
  if (flags & (ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_SECONDPOINT)) c.time = time;
  if (flags & ZCOLLIDE_NORMAL) c.normal = n;
  if (flags & ZCOLLIDE_POINT) c.point = AddScaled(nearer, *motionA, time);
  if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = AddScaled(*reference, *motionA, time);
  if (flags & ZCOLLIDE_DEPTH) c.depth = 0.0f;
  return 1;
}

// The static test of a point on a segment (its sweep belongs to the Point row).
static int LinePointStatic(const ZShapeLine* line, const ZVector& p, const ZVector* reference, std::uint32_t flags,
                           ZContact* contacts) {
  // The point must lie in the segment's bounding box, borders included. This bounds it along the
  // segment, since the test further down looks at the distance from the infinite line alone.
  for (int axis = 0; axis < 3; ++axis) {
    const float s = Get(line->start, axis), e = Get(line->end, axis), v = Get(p, axis);
    if (v < (s < e ? s : e) || v > (s < e ? e : s)) return 0;
  }
  const ZVector d = Sub(line->end, line->start), w = Sub(p, line->start);
  const float wd = Dot(w, d);
  // By Lagrange's identity the difference is the squared length of the cross product of w and d.
  // The tolerance therefore applies to squared distance times squared length, and a longer segment
  // allows less distance.
  if (!(std::fabs(wd * wd - Dot(w, w) * Dot(d, d)) <= 0.1f)) return 0;
  ZVector normal = V(1.0f, 0.0f, 0.0f);
  // Crossing with the z axis gives a normal perpendicular to the segment and lying in the xy
  // plane. For a segment along z that product would be zero, so the x axis is used instead.
  if (d.x != 0.0f || d.y != 0.0f) {
    normal = Cross(d, V(0.0f, 0.0f, 1.0f));
    if (!(flags & ZCOLLIDE_RAWNORMAL)) normal = Normalise(normal);
  }
  StaticContact(&contacts[0], flags, p, normal, 0.0f, reference);
  return 1;
}

int zcCollideLineLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* la = static_cast<const ZShapeLine*>(a);
  const auto* lb = static_cast<const ZShapeLine*>(b);
  if (!reference) reference = &la->start;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  // A point has no direction to cross with, so a second segment shrunk to a point gets the static
  // point test and no sweep.
  if (Degenerate(lb->start, lb->end)) {
    if (!LinePointStatic(la, lb->start, reference, flags, contacts)) return 0;
    if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
    return 1;
  }
  const ZVector dA = Sub(la->end, la->start), dB = Sub(lb->end, lb->start);
  ZVector n = Cross(dA, dB);
  // The quotient is the squared sine of the angle between the segments. Below about 2.6 degrees
  // the cross product is too weak to serve as a normal, and one perpendicular to A alone replaces
  // it.
  if (Dot(n, n) / (Dot(dA, dA) * Dot(dB, dB)) <= kSlack)
    n = (dA.x != 0.0f || dA.y != 0.0f) ? Cross(dA, V(0.0f, 0.0f, 1.0f)) : V(1.0f, 0.0f, 0.0f);
  const ZVector raw = n;
  n = Normalise(n);
  // Signed distance along n from the plane through A to B's start. The planes are taken as one
  // when it is within the slack, or when ZCOLLIDE_INPLANE says the caller has already brought them
  // together.
  const float g = Dot(n, Sub(lb->start, la->start));
  const bool coplanar = (flags & ZCOLLIDE_INPLANE) || std::fabs(g) <= kSlack;
  if (coplanar) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Drops the axis where n is largest, so the projection to 2D flattens the segments least and
    // nd stays well away from zero. For n = (0, 0, 1) z is dropped and k0, k1 are x and y; for (0,
    // 1, 0) they are x and z.
    const int drop = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
    const int k0 = drop == 0 ? 1 : 0, k1 = drop == 2 ? 1 : 2;
    const float a0[2] = {Get(la->start, k0), Get(la->start, k1)}, a1[2] = {Get(la->end, k0), Get(la->end, k1)};
    const float b0[2] = {Get(lb->start, k0), Get(lb->start, k1)}, b1[2] = {Get(lb->end, k0), Get(lb->end, k1)};
    float hit[2];
    if (Segments2D(a0, a1, b0, b1, hit)) {
      ZVector p = la->start;
      Set(p, k0, hit[0]);
      Set(p, k1, hit[1]);
      // The dropped coordinate from n . (p - a0) = 0.
      const float nd = Get(n, drop);
      if (nd != 0.0f)
        Set(p, drop,
            Get(la->start, drop) -
                (Get(n, k0) * (hit[0] - Get(la->start, k0)) + Get(n, k1) * (hit[1] - Get(la->start, k1))) / nd);
      if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
      StaticContact(&contacts[0], flags, p, (flags & ZCOLLIDE_RAWNORMAL) ? raw : n, 0.0f, reference);
      return 1;
    }
  }
  if (!motionA || motionB || g == 0.0f) return 0;
  const float m = Dot(n, *motionA);
  // The motion must head towards B's plane and reach it in time, which puts g / m above 0 and at
  // most 1. With g = 2, m = 4 arrives at 0.5, m = 1 falls short and m = -4 leads away.
  if (!(g * m > 0.0f) || std::fabs(g) > std::fabs(m)) return 0;
  const float time = g / m;
  ZShapeLine moved{AddScaled(la->start, *motionA, time), AddScaled(la->end, *motionA, time)};
  // Tests the segment where the planes meet. ZCOLLIDE_INPLANE keeps rounding in the moved ends
  // from failing the distance test, and the null motions stop the recursion after this one level.
  // The time and second point it writes are those of a static contact and are replaced below.
  if (!zcCollideLineLine(&moved, lb, nullptr, nullptr, reference, flags | ZCOLLIDE_INPLANE, contacts, 1)) return 0;
  ZContact& c = contacts[0];
  // Turns the normal against the motion, as the sign of the cross product depends on which way the
  // two segments happen to run.
  if ((flags & ZCOLLIDE_NORMAL) && Dot(c.normal, *motionA) > 0.0f) c.normal = V(-c.normal.x, -c.normal.y, -c.normal.z);
  if (flags & ZCOLLIDE_TIME) c.time = time;
  if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = AddScaled(*reference, *motionA, time);
  return 1;
}

int zcCollideLineTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* t = static_cast<const ZShapeTriangle*>(b);
  if (!reference) reference = &line->start;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector& n = t->normal;
  // Signed distances of the ends from the triangle's plane, taken relative to a vertex. Opposite
  // signs, or one end on the plane, mean a crossing, which divides the segment in the ratio as0 to
  // as1.
  const float s0 = Dot(n, Sub(line->start, t->vertex[0]));
  const float s1 = Dot(n, Sub(line->end, t->vertex[0]));
  const float as0 = std::fabs(s0), as1 = std::fabs(s1);
  // A segment lying in the plane has no single crossing point.
  if (s0 * s1 <= 0.0f && as0 + as1 > 0.0f) {
    // The crossing as a step from the start: a weighted sum of the ends would
    // overflow for far ends. A segment too long for a float (or not finite)
    // has no crossing point to report.
    const ZVector x = AddScaled(line->start, Sub(line->end, line->start), as0 / (as0 + as1));
    const bool finite = std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z);
    if (finite && zTriangleContains(x, *t, false)) {
      if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
      // The cheapest way out through the face is to pull the nearer end back to the plane. With s0
      // = 1 and s1 = -3 the depth is 1 and the normal is -n, the direction in which the start
      // reaches the plane.
      const float endDepth = as0 < as1 ? as0 : as1;
      const float nearSide = as0 <= as1 ? s0 : s1;
      ZVector normal = nearSide > 0.0f ? V(-n.x, -n.y, -n.z) : V(n.x, n.y, n.z);
      float depth = endDepth;
      // The other way out is sideways over an edge. This is worked out just when a normal or depth
      // is wanted, and ZCOLLIDE_CROSSINGS skips it, leaving the face's normal and depth.
      if (!(flags & ZCOLLIDE_CROSSINGS) && (flags & (ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH))) {
        ZVector d = Sub(line->end, line->start);
        // A very long segment's edge normals would overflow when squared:
        // only its direction matters to them.
        const float longest = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
        if (longest > 1e15f) d = Scale(d, 1.0f / longest);
        // Each entry must be a vertex on the edge of the same index, because the distance to that
        // edge is measured from it.
        const ZVector* points[3] = {&t->vertex[0], &t->vertex[2], &t->vertex[2]};
        const ZVector edges[3] = {Sub(t->vertex[1], t->vertex[0]), Sub(t->vertex[1], t->vertex[2]),
                                  Sub(t->vertex[0], t->vertex[2])};
        float best = 3.4028235e38f;
        ZVector bestK{}, bestRaw{};
        const ZVector* bestPoint = points[0];
        for (int e = 0; e < 3; ++e) {
          const ZVector rawK = Cross(d, edges[e]);
          const ZVector k = Normalise(rawK);
          // Distance between the infinite lines through the segment and the edge, measured along
          // their common perpendicular k.
          const float dist = std::fabs(Dot(k, Sub(line->start, *points[e])));
          if (dist < best) {
            best = dist;
            bestK = k;
            bestRaw = rawK;
            bestPoint = points[e];
          }
        }
        // The face wins a tie. When an edge is nearer, its normal is turned to point from the
        // segment towards that edge, so moving the segment by depth along it brings the two lines
        // together.
        if (!(endDepth <= best)) {
          depth = best;
          normal = (flags & ZCOLLIDE_RAWNORMAL) ? bestRaw : bestK;
          if (Dot(normal, Sub(*bestPoint, line->start)) < 0.0f) normal = V(-normal.x, -normal.y, -normal.z);
        }
      }
      StaticContact(&contacts[0], flags, x, normal, depth, reference);
      return 1;
    }
  }
  if (!motionA || motionB) return 0;
  // Sweep: the ends as moving points, then the segment against each edge.
  const std::uint32_t sub = flags | ZCOLLIDE_TIME;
  int count = 0;
  ZContact hit;
  // First contact can be an end meeting the triangle or the segment meeting an edge. These five
  // sweeps cover both cases, and the merge keeps within the caller's capacity.
  for (const ZVector* p : {&line->start, &line->end}) {
    hit.startOverlap = 0;
    if (zcCollidePointTriangle(p, t, motionA, nullptr, reference, sub, &hit, 1)) {
      count = InsertByTime(contacts, count, capacity, hit);
    }
  }
  const ZShapeLine edges[3] = {{t->vertex[2], t->vertex[0]}, {t->vertex[0], t->vertex[1]}, {t->vertex[1], t->vertex[2]}};
  for (const ZShapeLine& edge : edges) {
    hit.startOverlap = 0;
    if (zcCollideLineLine(line, &edge, motionA, nullptr, reference, sub, &hit, 1))
      count = InsertByTime(contacts, count, capacity, hit);
  }
  contacts[0].startOverlap = 0;
  return count;
}

int zcCollideLineAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  if (!reference) reference = &line->start;
  contacts[0].startOverlap = 0;
  // A segment through two opposite corners can satisfy the test of six faces at once, so both
  // loops stop when this array is full.
  ZContact found[4];
  int count = 0;
  for (int axis = 0; axis < 3 && count < 4; ++axis) {
    for (int side = 0; side < 2 && count < 4; ++side) {
      const float face = Get(side ? box->maximum : box->minimum, axis);
      const float s = Get(line->start, axis) - face, e = Get(line->end, axis) - face;
      // An end exactly on a face does not cross it, and a segment wholly inside the box yields no
      // contact. The strict signs also keep s - e from being zero in the division.
      if (!((s < 0.0f && e > 0.0f) || (s > 0.0f && e < 0.0f))) continue;
      // For a maximum face at x = 1 and a segment from x = 0 to 3, s is -1 and e is 2, so f is 1/3
      // and the crossing lies at x = 1. The inner end is then the start, with a depth of 1.
      const float f = s / (s - e);
      const ZVector p = AddScaled(line->start, Sub(line->end, line->start), f);
      bool within = true;
      for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const float v = Get(p, other);
        if (v < Get(box->minimum, other) || v > Get(box->maximum, other)) within = false;
      }
      if (!within) continue;
      ZVector normal = V(0.0f, 0.0f, 0.0f);
      Set(normal, axis, side ? 1.0f : -1.0f);
      // The inner end lies on the box's side of the face.
      const float inner = side ? (s < 0.0f ? s : e) : (s > 0.0f ? s : e);
      ZVector exact = p;
      // Puts the face's own coordinate in place of the interpolated one, so rounding cannot leave
      // the point off the face.
      Set(exact, axis, face);
      found[count].startOverlap = 0;
      StaticContact(&found[count], flags, exact, normal, std::fabs(inner), reference);
      ++count;
    }
  }
  // Collecting into a local array first lets the caller's capacity be applied in one place, after
  // the search.
  return HandOverStatic(contacts, found, count, capacity, flags, motionA, motionB);
}

int zcCollideLineBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  if (!reference) reference = &line->start;
  const UprightFrame frame(box->orientation, box->centre);
  const ZShapeLine local = frame.In(*line);
  // The box turned about its own centre keeps that centre, so in the upright frame its corners are
  // simply the centre plus and minus the half extents.
  const ZShapeAABox aabox{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  // The motions go in unturned, which holds as long as the upright routine does no more than test
  // them for null. The reference is in the caller's space as well, and Out writes it again
  // untouched.
  const int count = zcCollideLineAABox(&local, &aabox, motionA, motionB, reference, flags, contacts, capacity);
  frame.Out(contacts, count, flags, *reference);
  return count;
}

int zcCollideLineMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return zCollisionMeshFrame(&kLineClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB, reference, flags,
                             contacts, capacity);
}

int zcCollideVerticalLineMesh(const ZShapeLine* segment, const ZCollisionMesh* mesh, std::uint32_t flags,
                              ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  ZShapeLine line = *segment;
  const bool placed =
      *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED);
  // Checked before the inverse matrix is read, so a mesh that cannot be placed reports no contact.
  if (placed && Unplaceable(mesh)) return 0;
  // The probe is moved into the mesh's space rather than the mesh to the probe. The contacts are
  // therefore found in mesh space and must be turned back at the end.
  if (placed) LineTransform(&line, segment, zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX));
  ZMeshQuery query{};
  query.flags = flags;
  query.contacts = contacts;
  query.capacity = capacity;
  query.primitive = &line;
  const float lo = line.start.y < line.end.y ? line.start.y : line.end.y;
  const float hi = line.start.y < line.end.y ? line.end.y : line.start.y;
  // Both corners take x and z from the start, so the query box is a line along y. This relies on
  // the segment being vertical in the mesh's own space.
  query.boxMin = V(line.start.x, lo, line.start.z);
  query.boxMax = V(line.start.x, hi, line.start.z);
  switch (mesh->layout) {
    case ZCOLLISIONMESH_GRID:
      zCollisionMeshCollideGrid(mesh, nullptr, VerticalLineTriangle, &query);
      break;
    case ZCOLLISIONMESH_TREE:
      zCollisionMeshCollideTree(mesh, nullptr, VerticalLineTriangle, &query);
      break;
    case ZCOLLISIONMESH_HIERARCHY:
      if (ZCollisionMesh* first = zCollisionMeshFirstSubMesh(mesh)) {
        auto* model = static_cast<ZActorInstance*>(zCollisionMeshModelLink(mesh));
        const ZCollisionModelAccess* access = zCollisionModelAccess();
        // The node stays null when the mesh has no model linked or no accessor is set, and the
        // walk is then started without one.
        ZNodeInstance* node = model && access->firstNode ? access->firstNode(model) : nullptr;
        zCollisionMeshWalkHierarchy(const_cast<ZCollisionMesh*>(mesh), first, model, node, VerticalLineSubMesh,
                                    &query);
      }
      break;
    default:
      zkPrintError("zcCollideVerticalLineMesh: Unsupported mesh type\n");
      break;
  }
  // Covers the contacts from the first up to query.count, once the search is over. The sub-meshes'
  // results are in this mesh's space by then and take the same step out.
  if (placed) TransformContacts(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), flags, contacts, 0, query.count);
  return query.count;
}
