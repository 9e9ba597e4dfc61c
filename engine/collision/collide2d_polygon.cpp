// The 2D pair tests with line strips and polygons: walks over the segments
// and edges with the point, segment and circle tests, containment by a ray's
// crossing parity, and the depth mode of crossing polygons.
#include <cmath>

#include "engine/collision/collide2d_internal.h"

using namespace zc2d;

namespace {

// Takes a strip or polygon apart into its edges, hands them one at a time to the simpler pair
// tests, and rewrites what they find as contacts of the whole outline. A routine tests the shapes
// where they stand first; with nothing found and a motion given, it sweeps the edges and merges
// the hits by time, while the circle against a strip does both. Slot 0 of the caller's contacts
// carries the start mark from MarkStart, so it is cleared before the search, and steps that
// overwrite the slot put the mark back. Polygon A is mostly handled by swapping roles and turning
// the contacts round.
struct Outline {
  std::uint32_t count;
  const float* v;
  bool closed;
  // A closed outline of n vertices has n edges, the last running back to vertex 0, and an open one
  // has n - 1. The test on count keeps an empty strip from wrapping 0 - 1 round to a huge unsigned
  // number.
  std::uint32_t edges() const { return closed ? count : (count > 1 ? count - 1 : 0); }
  V2 vertex(std::uint32_t i) const { return {v[2 * i], v[2 * i + 1]}; }
  ZShape2DLine edge(std::uint32_t i) const {
    // The remainder closes the polygon: with 4 vertices, edge 3 runs from vertex 3 to vertex 0. An
    // edge is numbered here by the vertex it starts from, while NearestFeatureOf numbers it by the
    // vertex it ends at.
    const V2 a = vertex(i), b = vertex((i + 1) % count);
    return {a.x, a.y, b.x, b.y};
  }
};

// Points at the caller's vertices without copying them, so the outline is good only while they
// are. A null vertex pointer gives a count of 0, which makes the loops over edges run no times;
// data itself must not be null.
Outline Strip(const void* data) {
  const auto* s = static_cast<const ZShape2DLineStrip*>(data);
  return {s->vertices ? s->count : 0, s->vertices, false};
}
Outline Poly(const void* data) {
  const auto* p = static_cast<const ZShape2DPolygon*>(data);
  return {p->vertices ? p->count : 0, p->vertices, true};
}
// An empty polygon has no vertex 0 to read, so its motion is given the origin as reference point
// instead.
V2 Reference(const Outline& o) { return o.count ? o.vertex(0) : V2{0.0f, 0.0f}; }

// A's feature number goes to meshA and B's to triangleA, with -1 for none. In the unsigned meshA
// that -1 becomes 0xFFFFFFFF, which is why callers that copy the number on cast it back to signed.
void Features(ZContact* c, std::int32_t a, std::int32_t b) {
  c->meshA = static_cast<std::uint32_t>(a);
  c->triangleA = b;
}

bool Inside(V2 p, const void* polygon) {
  const float point[2] = {p.x, p.y};
  return zPolygon2DContainsPoint(point, static_cast<const ZShape2DPolygon*>(polygon)) != 0;
}

// The direction runs from p towards the outline on whichever side p lies: the way out for a point
// inside, the way in for one outside. The distance has no sign, so it must be paired with Inside
// where the side matters.
float Nearest(V2* dir, V2 p, const void* polygon) {
  float out[2] = {0.0f, 0.0f};
  const float point[2] = {p.x, p.y};
  const float d = zPolygon2DNearestFeature(out, point, static_cast<const ZShape2DPolygon*>(polygon));
  *dir = {out[0], out[1]};
  return d;
}

// The motion arguments handed on unchanged.
struct Pass {
  const float* d;
  float angle;
  const float* centre;
};

// Sweep of A against every segment or edge of B's outline; contacts merged by time with B's feature.
std::int32_t SweepOutline(const void* a, const Outline& o, const Pass& p, std::uint32_t inner, std::int32_t innerMax,
                          ZCollide2DRoutine routine, ZContact* contacts, std::int32_t count, std::int32_t max,
                          std::uint32_t flags) {
  for (std::uint32_t i = 0; i < o.edges(); ++i) {
    const ZShape2DLine e = o.edge(i);
    // There is room for two contacts per edge, so innerMax must not be above 2.
    ZContact found[2] = {};
    const std::int32_t n = routine(a, &e, p.d, p.angle, p.centre, inner, found, innerMax);
    for (std::int32_t k = 0; k < n; ++k) {
      // The routine runs on the inner flags and does not see the caller's, so the unit length is
      // settled here.
      if (!(flags & ZCOLLIDE2D_KEEPNORMAL)) {
        const V2 nn = UnitOr({found[k].normal.x, found[k].normal.y});
        found[k].normal = {nn.x, nn.y, 0.0f, 1.0f};
      }
      // The routine knows its B as a lone segment; the number of that segment in the outline has
      // to be put in before merging.
      Features(&found[k], -1, static_cast<std::int32_t>(i));
      count = Merge(contacts, count, max, found[k]);
    }
  }
  return count;
}

}  // namespace

std::int32_t zPolygon2DContainsPoint(const float* point, const ZShape2DPolygon* polygon) {
  const Outline o = Poly(polygon);
  // The far end lies near 1e11 on both axes with y greater by 98304, so for points near the origin
  // the ray runs close to the diagonal but not quite along it. The polygon must end well short of
  // it for the parity to hold.
  const ZShape2DLine ray{point[0], point[1], 98198241280.0f, 98198339584.0f};
  std::int32_t sum = 0;
  for (std::uint32_t i = 0; i < o.edges(); ++i) {
    const ZShape2DLine e = o.edge(i);
    // One edge may add up to 2. From inside a square the ray leaves through one side and the sum
    // is 1; from outside and through the square it meets two sides, 1 + 1 = 2, which goes back to
    // 0. Taking off 2 leaves the parity unchanged.
    sum += zcCollide2DLineLine(&ray, &e, nullptr, 0.0f, nullptr, 0, gScratch, 2);
    if (sum == 2) sum = 0;
  }
  return sum & 1;
}

namespace {

// The nearest vertex or edge of the outline to p; *edge receives the number
// of that edge (from vertex k - 1 to vertex k), or -1 for a vertex.
float NearestFeatureOf(V2* out, std::int32_t* edge, V2 p, const Outline& o) {
  // Vertices are compared by squared distance, and the root is taken once after their loop. An
  // outline without vertices leaves this start value, whose root is about 1.8e19, so the solid
  // branches check the count before asking for a nearest feature.
  float best = 3.4028235e38f;
  V2 dir{0.0f, 0.0f};
  *edge = -1;
  for (std::uint32_t i = 0; i < o.count; ++i) {
    const V2 d = Sub(o.vertex(i), p);
    if (Dot(d, d) < best) {
      best = Dot(d, d);
      dir = d;
    }
  }
  dir = UnitOr(dir);
  best = std::sqrt(best);
  for (std::uint32_t k = 0; k < o.count; ++k) {
    const V2 a = o.vertex(k == 0 ? o.count - 1 : k - 1), b = o.vertex(k);
    const V2 e = Sub(b, a);
    // An edge counts only if the foot of the perpendicular from p falls between its ends, that is
    // if the ends lie on different sides of p along it. Otherwise one of its vertices is nearer
    // and has been seen already. An edge of no length gives 0 twice and is passed over.
    if ((Dot(Sub(a, p), e) < 0.0f) == (Dot(Sub(b, p), e) < 0.0f)) continue;
    const V2 m = UnitOr({-e.y, e.x});
    const float delta = Dot(m, Sub(b, p));
    // Strictly less, so at equal distance the vertex found before is kept and *edge stays -1.
    if (std::fabs(delta) < best) {
      best = std::fabs(delta);
      // For p (1, 0.25) and an edge from (0, 0) to (2, 0), m is (0, 1) and delta is -0.25, so the
      // direction is (0, -1) at distance 0.25: straight from p to the edge, whichever way the
      // outline winds.
      dir = delta > 0.0f ? m : Neg(m);
      *edge = static_cast<std::int32_t>(k);
    }
  }
  *out = dir;
  return best;
}

}  // namespace

float zPolygon2DNearestFeature(float* out, const float* point, const ZShape2DPolygon* polygon) {
  V2 dir;
  std::int32_t edge;
  // The edge number is dropped, and nothing tells the caller whether the point is inside. The
  // polygon should have at least one vertex for the distance to mean anything.
  const float best = NearestFeatureOf(&dir, &edge, {point[0], point[1]}, Poly(polygon));
  out[0] = dir.x;
  out[1] = dir.y;
  return best;
}

// ---------------------------------------------------------------------------
// A point, segment or circle against a strip or polygon

std::int32_t zcCollide2DPointLineStrip(const void* a, const void* b, const float* d, float angle,
                                       const float* centre, std::uint32_t flags, ZContact* contacts,
                                       std::int32_t max) {
  if (max <= 0) return 0;
  const V2 p = At(a, 0);
  const Motion m = MakeMotion(d, angle, centre, p);
  const Outline o = Strip(b);
  // Cleared before anything else, since the mark is later read back from this slot and the
  // caller's memory may hold old values.
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    if (!zcCollide2DPointLine(a, &e, nullptr, 0.0f, nullptr, 0, gScratch, 1)) continue;
    // Runs before the first contact is written and not again; when it returns true the search ends
    // there with a single contact.
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    if (count > 0) contacts[count].startOverlap = 0;
    // The edge direction turned a quarter to the left: an edge from (0, 0) to (2, 0) gives (0, 2),
    // or (0, 1) at unit length. It depends on the order of the vertices and not on the side the
    // point came from.
    Write(&contacts[count], flags, p, Normalised({e.y1 - e.y2, e.x2 - e.x1}, flags), 0.0f, m.centre, 0.0f);
    Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    ++count;
  }
  // A contact at the start position rules out the sweep, so a result holds either standing
  // contacts or swept ones.
  if (count || !m.moving()) return count;
  return SweepOutline(a, o, {d, angle, centre}, 0x407, 1, zcCollide2DPointLine, contacts, 0, max, flags);
}

std::int32_t zcCollide2DPointPolygon(const void* a, const void* b, const float* d, float angle, const float* centre,
                                     std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 p = At(a, 0);
  const Motion m = MakeMotion(d, angle, centre, p);
  const Outline o = Poly(b);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    if (!zcCollide2DPointLine(a, &e, nullptr, 0.0f, nullptr, 0, gScratch, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    if (count > 0) contacts[count].startOverlap = 0;
    V2 n = Normalised({e.y1 - e.y2, e.x2 - e.x1}, flags);
    // On an inverted polygon the solid part is the outside, so the edge normal has to face the
    // other way.
    if (inverted) n = Neg(n);
    Write(&contacts[count], flags, p, n, 0.0f, m.centre, 0.0f);
    Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    ++count;
  }
  if (count) return count;
  // Reached with the point on no edge. A plain polygon takes points inside, an inverted one those
  // outside. The count matters for the inverted case: an empty polygon contains nothing, so
  // without it each point would hit a polygon that has no nearest feature.
  if ((flags & ZCOLLIDE2D_SOLID) && o.count && (Inside(p, b) != inverted)) {
    if (MarkStart(contacts, m, flags)) return 1;
    V2 dir;
    const float depth = Nearest(&dir, p, b);
    Write(&contacts[0], flags, p, dir, 0.0f, m.centre, depth);
    // A point in the interior belongs to no single edge, so neither side gets a feature.
    Features(&contacts[0], -1, -1);
    return 1;
  }
  if (!m.moving()) return 0;
  return SweepOutline(a, o, {d, angle, centre}, 0x407, 1, zcCollide2DPointLine, contacts, 0, max, flags);
}

std::int32_t zcCollide2DLineLineStrip(const void* a, const void* b, const float* d, float angle, const float* centre,
                                      std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const Motion m = MakeMotion(d, angle, centre, At(a, 0));
  const Outline o = Strip(b);
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    // Up to one contact is taken per segment, even where the two run along each other.
    if (!zcCollide2DLineLine(a, &e, nullptr, 0.0f, nullptr, flags & 0x16, &hit, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    // The copy of hit below would wipe out the mark MarkStart left in slot 0, so it is read first
    // and put back after. Later slots start from 0.
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    contacts[count] = hit;
    contacts[count].startOverlap = keep;
    // Point and normal are already in the copied hit, so Write is asked for the time and second
    // point alone and gets empty vectors for the rest.
    Write(&contacts[count], flags & (ZCOLLIDE2D_TIME | ZCOLLIDE2D_SECONDPOINT), {}, {}, 0.0f, m.centre, 0.0f);
    Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    ++count;
  }
  if (count || !m.moving()) return count;
  // KEEPNORMAL is forced on so that SweepOutline passes on the normals of the segment test as they
  // are.
  return SweepOutline(a, o, {d, angle, centre}, 0x7, 2, zcCollide2DLineLine, contacts, 0, max, flags | ZCOLLIDE2D_KEEPNORMAL);
}

namespace {

// Depth mode of a segment A crossing polygon B: the endpoints inside, or the
// vertices of B on the minor side of A's line.
std::int32_t SegmentDepth(V2 a1, V2 a2, const void* b, const Motion& m, std::uint32_t flags, ZContact* contacts,
                          std::int32_t max, bool segmentIsA) {
  const Outline o = Poly(b);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  std::int32_t count = 0;
  for (V2 end : {a1, a2}) {
    // An end counts when it is on the solid side: inside a plain polygon, outside an inverted one.
    if (count >= max || Inside(end, b) == inverted) continue;
    V2 dir;
    const float depth = Nearest(&dir, end, b);
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    // dir leads the end out of the polygon. That is the way for A to move if A is the segment; if
    // A is the polygon it must move the opposite way.
    Write(&contacts[count], flags, end, segmentIsA ? dir : Neg(dir), 0.0f, m.centre, depth);
    contacts[count].startOverlap = keep | (segmentIsA ? 0 : 2);
    Features(&contacts[count], -1, -1);
    ++count;
  }
  // Below is the case of a segment that passes right through, with both ends outside. An inverted
  // polygon would have reported such ends above, so it does not go on.
  if (count || inverted) return count;
  // Perpendicular to the segment and as long as it is, so products with n are distances times ln.
  // A square from (0, 0) to (2, 2) cut by (-1, 0.5) to (3, 0.5) has n (0, -4), ln 4, and products
  // 2, 2, -6, -6.
  const V2 n{a2.y - a1.y, a1.x - a2.x};
  const float ln = Length(n);
  if (ln <= 0.0f) return 0;
  std::uint32_t far = 0;
  float farthest = -1.0f;
  for (std::uint32_t i = 0; i < o.count; ++i) {
    const float s = std::fabs(Dot(Sub(o.vertex(i), a1), n));
    // When vertices on both sides are equally far, this choice settles which side is the minor
    // one: the last such vertex wins for a segment A, the first for a segment B.
    if (segmentIsA ? s >= farthest : s > farthest) {
      farthest = s;
      far = i;
    }
  }
  const float farSide = Dot(Sub(o.vertex(far), a1), n);
  // A segment A is moved away from the far vertex, towards the minor side, which is the shorter
  // way out; a polygon A is moved towards its far vertex. In the square above farSide is -6, so a
  // segment A gets (0, -1).
  V2 normal = segmentIsA ? (farSide < 0.0f ? n : Neg(n)) : (farSide > 0.0f ? n : Neg(n));
  normal = Normalised(normal, flags);
  for (std::uint32_t i = 0; i < o.count && count < max; ++i) {
    const float s = Dot(Sub(o.vertex(i), a1), n);
    // Keeps the vertices strictly on the other side of the line from the far one; a vertex on the
    // line itself has no depth.
    if (!((s < 0.0f && farSide > 0.0f) || (s > 0.0f && farSide < 0.0f))) continue;
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    // Division by ln turns the product back into a distance: 2 / 4 = 0.5 for both lower corners of
    // the square above.
    Write(&contacts[count], flags, o.vertex(i), normal, 0.0f, m.centre, std::fabs(s) / ln);
    contacts[count].startOverlap = keep;
    // The vertex belongs to the polygon, so its number goes into the slot of whichever side the
    // polygon is on.
    if (segmentIsA) {
      Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    } else {
      Features(&contacts[count], static_cast<std::int32_t>(i), -1);
    }
    ++count;
  }
  return count;
}

}  // namespace

std::int32_t zcCollide2DLinePolygon(const void* a, const void* b, const float* d, float angle, const float* centre,
                                    std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 a1 = At(a, 0), a2 = At(a, 1);
  const Motion m = MakeMotion(d, angle, centre, a1);
  const Outline o = Poly(b);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    if (!zcCollide2DLineLine(a, &e, nullptr, 0.0f, nullptr, flags & 0x406, &hit, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    // One crossing is enough to know that the two overlap. SegmentDepth then works from the whole
    // segment and starts again at slot 0, and its count is the result even when it is 0.
    if (flags & ZCOLLIDE2D_DEPTH) return SegmentDepth(a1, a2, b, m, flags, contacts, max, true);
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    contacts[count] = hit;
    contacts[count].startOverlap = keep;
    Write(&contacts[count], flags & (ZCOLLIDE2D_TIME | ZCOLLIDE2D_SECONDPOINT), {}, {}, 0.0f, m.centre, 0.0f);
    Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    ++count;
  }
  if (count) return count;
  // No edge was crossed, so the segment lies wholly on one side and testing one end is enough. The
  // contact is placed at its middle.
  if ((flags & ZCOLLIDE2D_SOLID) && o.count && (Inside(a1, b) != inverted)) {
    if (MarkStart(contacts, m, flags)) return 1;
    const V2 mid = Scale(Add(a1, a2), 0.5f);
    V2 dir;
    const float depth = Nearest(&dir, mid, b);
    Write(&contacts[0], flags, mid, dir, 0.0f, m.centre, depth);
    Features(&contacts[0], -1, -1);
    return 1;
  }
  if (!m.moving()) return 0;
  return SweepOutline(a, o, {d, angle, centre}, 0x7, 2, zcCollide2DLineLine, contacts, 0, max, flags | ZCOLLIDE2D_KEEPNORMAL);
}

std::int32_t zcCollide2DCircleLineStrip(const void* a, const void* b, const float* d, float angle,
                                        const float* centre, std::uint32_t flags, ZContact* contacts,
                                        std::int32_t max) {
  if (max <= 0) return 0;
  const Motion m = MakeMotion(d, angle, centre, At(a, 0));
  const Outline o = Strip(b);
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    if (!zcCollide2DCircleLine(a, &e, nullptr, 0.0f, nullptr, 0x16, &hit, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    contacts[count] = hit;
    // Unlike the segment against a strip, bits that the circle test set in the hit are kept and
    // the start mark is added to them.
    contacts[count].startOverlap |= keep;
    Write(&contacts[count], flags & (ZCOLLIDE2D_TIME | ZCOLLIDE2D_SECONDPOINT), {}, {}, 0.0f, m.centre, 0.0f);
    Features(&contacts[count], -1, static_cast<std::int32_t>(i));
    ++count;
  }
  // Standing contacts do not end the work here: a circle resting on one segment may still run into
  // another, and both are reported.
  if (!m.moving()) return count;
  // Every swept contact goes to the front: the latest found comes first.
  for (std::uint32_t i = 0; i < o.edges(); ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    // A hit at time 0 is a segment touched at the start, which the loop above has dealt with.
    if (!zcCollide2DCircleLine(a, &e, d, angle, centre, 0x7, &hit, 1) || !(hit.time > 0.0f))
      continue;
    // The number of contacts to move down. With max 2 and both slots full it is 1: slot 0 moves to
    // slot 1, the old slot 1 is lost, and count stays 2.
    const std::int32_t keep = count < max ? count : max - 1;
    // Slot 0 must go on carrying the start mark, so its bits are taken over by the new first
    // contact.
    const std::int32_t flags0 = contacts[0].startOverlap;
    for (std::int32_t k = keep; k > 0; --k) contacts[k] = contacts[k - 1];
    contacts[0] = hit;
    contacts[0].startOverlap |= flags0;
    // TIME is left out of the mask, unlike in the standing pass, so that Write is not asked to
    // replace the time of the hit. The centre is moved on to where it is at that time.
    Write(&contacts[0], flags & (ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH), {}, {}, 0.0f,
          Add(m.centre, Scale(m.d, hit.time)), 0.0f);
    Features(&contacts[0], -1, static_cast<std::int32_t>(i));
    if (count < max) ++count;
  }
  return count;
}

std::int32_t zcCollide2DCirclePolygon(const void* a, const void* b, const float* d, float angle, const float* centre,
                                      std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 c = At(a, 0);
  const float r = static_cast<const float*>(a)[2];
  const Motion m = MakeMotion(d, angle, centre, c);
  const Outline o = Poly(b);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit[2] = {};
    // A circle can cut one edge twice, so both points are asked for.
    const std::int32_t n = zcCollide2DCircleLine(a, &e, nullptr, 0.0f, nullptr, 6, hit, 2);
    for (std::int32_t k = 0; k < n && count < max; ++k) {
      if (count == 0 && MarkStart(contacts, m, flags)) return 1;
      float depth = 0.0f;
      if (flags & ZCOLLIDE2D_DEPTH) {
        V2 dir;
        const float f = Nearest(&dir, c, b);
        // The way to bring the whole circle off the solid side. With r 1 and the centre 0.25 from
        // the nearest feature it is 1.25 with the centre on the solid side and 0.75 with it off.
        // It is measured from the centre, so all contacts get the same depth.
        depth = (Inside(c, b) != inverted) ? r + f : r - f;
      }
      if (count > 0) contacts[count].startOverlap = 0;
      Write(&contacts[count], flags, {hit[k].point.x, hit[k].point.y}, {hit[k].normal.x, hit[k].normal.y}, 0.0f,
            m.centre, depth);
      Features(&contacts[count], -1, static_cast<std::int32_t>(i));
      ++count;
    }
  }
  if (count || !m.moving()) return count;
  return SweepOutline(a, o, {d, angle, centre}, 0xF, 1, zcCollide2DCircleLine, contacts, 0, max, flags);
}

// ---------------------------------------------------------------------------
// A polygon against a point, segment, strip, circle or polygon

namespace {

// A point of one polygon found inside the other that lies, to rounding, on
// its outline touches without going in (polygons exactly touching, or a
// corner standing on a corner): its depth is nothing and its normal has no
// direction to speak of.
bool OnOutline(V2 p, float depth) {
  // The tolerance grows with the coordinates, as float rounding does: for a point at (9, 3) it is
  // 5e-7 * 10 = 5e-6.
  return depth <= 5e-7f * (1.0f + std::fmax(std::fabs(p.x), std::fabs(p.y)));
}

// Twice the signed area: its sign tells on which side of its edges the
// polygon's inside lies.
float Winding(const Outline& o) {
  float a = 0.0f;
  for (std::uint32_t i = 0; i < o.count; ++i) {
    const V2 v = o.vertex(i), w = o.vertex((i + 1) % o.count);
    // Counterclockwise outlines come out positive: the unit square from (0, 0) by way of (1, 0)
    // adds 0, 1, 1 and 0 and gives 2.
    a += v.x * w.y - w.x * v.y;
  }
  return a;
}

// Edge k of `of` (from vertex k - 1 to vertex k) and the edge s1 s2 of the
// other polygon run along one line (within the general tolerance) with both
// insides on the same side of it: a side the two share.
bool SharedSide(const Outline& of, float windOf, std::int32_t k, V2 s1, V2 s2, float windOther) {
  // A vertex was the nearest feature, so there is no side to share.
  if (k < 0) return false;
  const V2 b1 = of.vertex(k == 0 ? of.count - 1 : static_cast<std::uint32_t>(k) - 1),
           b2 = of.vertex(static_cast<std::uint32_t>(k));
  const V2 db = Sub(b2, b1), ds = Sub(s2, s1);
  const float lb = Length(db), ls = Length(ds);
  if (lb < kTiny || ls < kTiny) return false;
  // The cross product over both lengths is the sine of the angle between the edges, so the limit
  // does not depend on how long they are.
  if (std::fabs(ds.x * db.y - ds.y * db.x) > kTolerance * ls * lb) return false;
  // With equal winding, edges that run the same way have their insides on the same side. Two
  // counterclockwise boxes side by side have bottom edges that both run to the right and pass; for
  // one box on top of the other, the touching sides run opposite ways and are turned down.
  if (Dot(ds, db) * windOf * windOther <= 0.0f) return false;
  // Distance of s1 from the line of the edge, multiplied out by lb. Whether the edges overlap
  // along that line is not asked.
  return std::fabs(db.x * (s1.y - b1.y) - db.y * (s1.x - b1.x)) <= kTolerance * lb;
}

// The depth of a point of `other` inside `of` and the way out, by the nearest
// feature; -1 when that way out is a side shared with one of the point's own
// edges (numbered from their first vertex). A corner of a box standing on a
// box of one width lies on the shared side line to within the drift between
// them, and so does every piece of its side below the top: moving out through
// a side both insides lie behind separates nothing, and such contacts would
// only thin out the one under the box that carries its weight. (An inverted
// polygon has no shared sides of that kind.)
float DepthInside(V2* dir, V2 p, const Outline& of, float windOf, const Outline& other, float windOther,
                  std::initializer_list<std::uint32_t> own, bool inverted) {
  std::int32_t edge;
  // NearestFeatureOf numbers edges by their end vertex, as SharedSide expects for the first
  // outline, while the numbers in own go to Outline::edge and count from the start vertex. The two
  // must not be mixed.
  const float depth = NearestFeatureOf(dir, &edge, p, of);
  if (inverted) return depth;
  for (std::uint32_t j : own) {
    const ZShape2DLine e = other.edge(j);
    if (SharedSide(of, windOf, edge, {e.x1, e.y1}, {e.x2, e.y2}, windOther)) return -1.0f;
  }
  return depth;
}

// The static contacts of B tested against A, turned round to A's side.
std::int32_t TurnRound(std::int32_t n, const Motion& m, std::uint32_t flags, ZContact* contacts) {
  if (n == 0) return 0;
  // The swapped test ran without motion, so its start bit is taken out and MarkStart sets it
  // afresh for the real motion of A. The other bits stay.
  contacts[0].startOverlap &= ~1;
  if (MarkStart(contacts, m, flags)) return 1;
  for (std::int32_t i = 0; i < n; ++i) {
    if (flags & ZCOLLIDE2D_NORMAL) contacts[i].normal = {-contacts[i].normal.x, -contacts[i].normal.y, 0.0f, 1.0f};
    // The second point depends on A's centre, and the swapped test had B in the place of A.
    Write(&contacts[i], flags & ZCOLLIDE2D_SECONDPOINT, {}, {}, 0.0f, m.centre, 0.0f);
  }
  return n;
}

// Every edge of moving A against B by `routine`, merged by time with A's feature.
std::int32_t SweepEdgesOfA(const Outline& o, const void* b, const Pass& p, std::uint32_t inner,
                           ZCollide2DRoutine routine, ZContact* contacts, std::int32_t max) {
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges(); ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    if (!routine(&e, b, p.d, p.angle, p.centre, inner, &hit, 1)) continue;
    // The routine sees the edge as a lone segment, so its number is filled in as A's feature,
    // while what the routine reported for B is kept.
    Features(&hit, static_cast<std::int32_t>(i), hit.triangleA);
    count = Merge(contacts, count, max, hit);
  }
  return count;
}

}  // namespace

std::int32_t zcCollide2DPolygonPoint(const void* a, const void* b, const float* d, float angle, const float* centre,
                                     std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const Outline o = Poly(a);
  const Motion m = MakeMotion(d, angle, centre, Reference(o));
  // OVERLAPONLY is held back from the swapped test and applied in TurnRound, where MarkStart has
  // A's motion to work with.
  const std::int32_t n = zcCollide2DPointPolygon(b, a, nullptr, 0.0f, nullptr, flags & ~ZCOLLIDE2D_OVERLAPONLY,
                                                 contacts, max);
  // With nothing found and no motion this also covers the empty result, as TurnRound returns 0
  // before it touches a contact.
  if (n || !m.moving()) return TurnRound(n, m, flags, contacts);
  return SweepEdgesOfA(o, b, {d, angle, centre}, 0xF, zcCollide2DLinePoint, contacts, max);
}

std::int32_t zcCollide2DPolygonLine(const void* a, const void* b, const float* d, float angle, const float* centre,
                                    std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const Outline o = Poly(a);
  const Motion m = MakeMotion(d, angle, centre, Reference(o));
  const V2 b1 = At(b, 0), b2 = At(b, 1);
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < o.edges() && count < max; ++i) {
    const ZShape2DLine e = o.edge(i);
    ZContact hit{};
    if (!zcCollide2DLineLine(b, &e, nullptr, 0.0f, nullptr, 6, &hit, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    // The first crossing hands over to SegmentDepth with the roles swapped: the segment is B here,
    // hence the false, which turns the normals round and puts vertex numbers on A's side.
    if (flags & ZCOLLIDE2D_DEPTH) return SegmentDepth(b1, b2, a, m, flags, contacts, max, false);
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    Write(&contacts[count], flags, {hit.point.x, hit.point.y}, {hit.normal.x, hit.normal.y}, 0.0f, m.centre, 0.0f);
    contacts[count].startOverlap = keep | hit.startOverlap;
    Features(&contacts[count], static_cast<std::int32_t>(i), -1);
    ++count;
  }
  if (count) return count;
  if ((flags & ZCOLLIDE2D_SOLID) && o.count) {
    const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
    for (V2 end : {b1, b2}) {
      // Without a crossing both ends lie on the same side of the outline, so a segment on the
      // solid side gives two contacts where max allows.
      if (count >= max || Inside(end, a) == inverted) continue;
      if (count == 0 && MarkStart(contacts, m, flags)) return 1;
      V2 dir;
      const float depth = Nearest(&dir, end, a);
      Write(&contacts[count], flags, end, Neg(dir), 0.0f, m.centre, depth);
      // Read after Write, while slot 0 still has its mark. The 2 is the bit that SegmentDepth also
      // sets for an end of a segment B.
      contacts[count].startOverlap = (count == 0 ? contacts[0].startOverlap : 0) | 2;
      Features(&contacts[count], -1, -1);
      ++count;
    }
    if (count) return count;
  }
  if (!m.moving()) return 0;
  return SweepEdgesOfA(o, b, {d, angle, centre}, 0xF, zcCollide2DLineLine, contacts, max);
}

std::int32_t zcCollide2DPolygonLineStrip(const void* a, const void* b, const float* d, float angle,
                                         const float* centre, std::uint32_t flags, ZContact* contacts,
                                         std::int32_t max) {
  if (max <= 0) return 0;
  const Outline o = Poly(a), s = Strip(b);
  const Motion m = MakeMotion(d, angle, centre, Reference(o));
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < s.edges() && count < max; ++i) {
    const ZShape2DLine e = s.edge(i);
    ZContact hit{};
    // A fixed mask goes in instead of the caller's flags, so no depth is worked out per segment;
    // Write below puts in what the caller asked for, with depth 0.
    if (!zcCollide2DPolygonLine(a, &e, nullptr, 0.0f, nullptr, 6, &hit, 1)) continue;
    if (count == 0 && MarkStart(contacts, m, flags)) return 1;
    const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
    Write(&contacts[count], flags, {hit.point.x, hit.point.y}, {hit.normal.x, hit.normal.y}, 0.0f, m.centre, 0.0f);
    contacts[count].startOverlap = keep | hit.startOverlap;
    // meshA already holds the polygon's edge from the inner call; what is new is the number of the
    // strip's segment.
    Features(&contacts[count], static_cast<std::int32_t>(hit.meshA), static_cast<std::int32_t>(i));
    ++count;
  }
  if (count || !m.moving()) return count;
  for (std::uint32_t i = 0; i < s.edges(); ++i) {
    const ZShape2DLine e = s.edge(i);
    ZContact hit{};
    // No segment touched at the start, so the inner call gets as far as its own sweep and gives
    // one hit for the segment.
    if (!zcCollide2DPolygonLine(a, &e, d, angle, centre, 0x7 | (flags & ZCOLLIDE2D_KEEPNORMAL), &hit, 1)) continue;
    Features(&hit, static_cast<std::int32_t>(hit.meshA), static_cast<std::int32_t>(i));
    count = Merge(contacts, count, max, hit);
  }
  return count;
}

std::int32_t zcCollide2DPolygonCircle(const void* a, const void* b, const float* d, float angle, const float* centre,
                                      std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const Outline o = Poly(a);
  const Motion m = MakeMotion(d, angle, centre, Reference(o));
  // As for the point, OVERLAPONLY waits until MarkStart has been given A's motion below.
  const std::int32_t n = zcCollide2DCirclePolygon(b, a, nullptr, 0.0f, nullptr, flags & ~ZCOLLIDE2D_OVERLAPONLY,
                                                  contacts, max);
  if (n || !m.moving()) {
    if (n == 0) return 0;
    contacts[0].startOverlap &= ~1;
    if (MarkStart(contacts, m, flags)) return 1;
    for (std::int32_t i = 0; i < n; ++i)
      if (flags & ZCOLLIDE2D_NORMAL) contacts[i].normal = {-contacts[i].normal.x, -contacts[i].normal.y, 0.0f, 1.0f};
    return n;
  }
  return SweepEdgesOfA(o, b, {d, angle, centre}, 0xF, zcCollide2DLineCircle, contacts, max);
}

std::int32_t zcCollide2DPolygonPolygon(const void* a, const void* b, const float* d, float angle, const float* centre,
                                       std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const Outline oa = Poly(a), ob = Poly(b);
  const Motion m = MakeMotion(d, angle, centre, Reference(oa));
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  std::int32_t count = 0;
  if (!(flags & ZCOLLIDE2D_DEPTH)) {
    for (std::uint32_t j = 0; j < ob.edges() && count < max; ++j) {
      const ZShape2DLine e = ob.edge(j);
      ZContact hit{};
      if (!zcCollide2DPolygonLine(a, &e, nullptr, 0.0f, nullptr, 6, &hit, 1)) continue;
      if (count == 0 && MarkStart(contacts, m, flags)) return 1;
      if (count > 0) contacts[count].startOverlap = 0;
      Write(&contacts[count], flags, {hit.point.x, hit.point.y}, {hit.normal.x, hit.normal.y}, 0.0f, m.centre, 0.0f);
      Features(&contacts[count], static_cast<std::int32_t>(hit.meshA), static_cast<std::int32_t>(j));
      ++count;
    }
    if (count) return count;
  } else {
    bool touching = false;
    for (std::uint32_t j = 0; j < ob.edges() && !touching; ++j) {
      const ZShape2DLine e = ob.edge(j);
      // With flags 0 the inner test answers for edges that meet and not for one outline lying
      // loose within the other. The contact goes to gScratch because the answer alone is needed.
      touching = zcCollide2DPolygonLine(a, &e, nullptr, 0.0f, nullptr, 0, gScratch, 1) != 0;
    }
    if (touching) {
      if (MarkStart(contacts, m, flags)) return 1;
      auto add = [&](V2 point, V2 normal, float depth, std::int32_t fa, std::int32_t fb, std::int32_t bits) {
        // Drops the -1 that DepthInside gives for a shared side, and points that merely lie on the
        // outline. A dropped contact takes no slot, so the next one still finds the start mark in
        // slot 0.
        if (count >= max || depth < 0.0f || OnOutline(point, depth)) return;
        const std::int32_t keep = count == 0 ? contacts[0].startOverlap : 0;
        Write(&contacts[count], flags, point, normal, 0.0f, m.centre, depth);
        contacts[count].startOverlap = keep | bits;
        Features(&contacts[count], fa, fb);
        ++count;
      };
      const float wa = Winding(oa), wb = Winding(ob);
      for (std::uint32_t i = 0; i < oa.count; ++i) {
        const V2 v = oa.vertex(i);
        if (Inside(v, b) == inverted) continue;
        V2 dir;
        // A corner belongs to two of A's edges, the one ending at it and the one starting from it;
        // either may be the side the polygons share. For corner 0 of 4 these are edges 3 and 0.
        const float depth = DepthInside(&dir, v, ob, wb, oa, wa, {(i + oa.count - 1) % oa.count, i}, inverted);
        add(v, dir, depth, static_cast<std::int32_t>(i), -1, 2);
      }
      for (std::uint32_t i = 0; i < oa.edges(); ++i) {
        const ZShape2DLine e = oa.edge(i);
        const V2 start{e.x1, e.y1}, end{e.x2, e.y2};
        ZContact cuts[4] = {};
        // Up to four crossings are kept. The arrays below hold those and the two ends, so the
        // three sizes must change together.
        const std::int32_t n = zcCollide2DLinePolygon(&e, b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, cuts, 4);
        // The edge's ends and its crossings in order along it. Each piece
        // between two of them lies wholly inside B or wholly outside, so the
        // piece's midpoint tells which. A crossing counted twice (at one of
        // B's corners, or where the edge runs along B's side) would put plain
        // inside/outside alternation out of step and lose the inside piece.
        V2 points[6];
        float along[6];
        const V2 dir = Sub(end, start);
        // Hides the motion m within this loop; add was made before it and still uses the motion's
        // centre.
        std::int32_t m = 0;
        points[m] = start;
        along[m++] = 0.0f;
        for (std::int32_t k = 0; k < n; ++k) {
          points[m] = {cuts[k].point.x, cuts[k].point.y};
          // Left unscaled, as the order is all that counts. For an edge from (0, 0) to (4, 0) a
          // crossing at x 3 gives 12, one at x 1 gives 4, and the end gives 16.
          along[m] = Dot(Sub(points[m], start), dir);
          ++m;
        }
        points[m] = end;
        along[m++] = Dot(dir, dir);
        // Insertion sort of the crossings alone; the edge's start stays first and its end last. In
        // the example 12, 4 becomes 4, 12, leaving pieces from x 0 to 1, 1 to 3 and 3 to 4.
        for (std::int32_t x = 2; x < m - 1; ++x)
          for (std::int32_t y = x; y > 1 && along[y - 1] > along[y]; --y) {
            std::swap(along[y - 1], along[y]);
            std::swap(points[y - 1], points[y]);
          }
        for (std::int32_t k = 0; k + 1 < m; ++k) {
          // Crossings counted twice fall on one place and leave an empty piece between them, which
          // has no midpoint of its own to test.
          if (!(along[k + 1] > along[k])) continue;  // no length
          const V2 mid = Scale(Add(points[k], points[k + 1]), 0.5f);
          if (Inside(mid, b) == inverted) continue;
          V2 toward;
          // The piece belongs to edge i alone, so that is the one side to compare. It is reported
          // without a feature, as it is no corner of either polygon.
          const float depth = DepthInside(&toward, mid, ob, wb, oa, wa, {i}, inverted);
          add(mid, toward, depth, -1, -1, 0);
        }
      }
      for (std::uint32_t j = 0; j < ob.count; ++j) {
        const V2 v = ob.vertex(j);
        if (Inside(v, a) == inverted) continue;
        V2 dir;
        // The same test with the polygons changed over: the depth of B's corner in A, compared
        // with the two edges of B that meet there.
        const float depth = DepthInside(&dir, v, oa, wa, ob, wb, {(j + ob.count - 1) % ob.count, j}, inverted);
        // dir takes B's corner out of A, so A has to go the other way: a corner just within A's
        // right side has dir (1, 0) and gives the normal (-1, 0).
        add(v, Neg(dir), depth, -1, static_cast<std::int32_t>(j), 2);
      }
      // If add dropped everything, the polygons touch without going into each other, and a moving
      // A still gets its sweep below.
      if (count) return count;
    }
  }
  if (!m.moving()) return 0;
  for (std::uint32_t j = 0; j < ob.edges(); ++j) {
    const ZShape2DLine e = ob.edge(j);
    ZContact hit{};
    if (!zcCollide2DPolygonLine(a, &e, d, angle, centre, 0x7 | (flags & ZCOLLIDE2D_KEEPNORMAL), &hit, 1)) continue;
    Features(&hit, static_cast<std::int32_t>(hit.meshA), static_cast<std::int32_t>(j));
    count = Merge(contacts, count, max, hit);
  }
  return count;
}
