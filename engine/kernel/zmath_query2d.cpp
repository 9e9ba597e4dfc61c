// Geometric queries in 2D: closest point on a segment, rays and moving
// circles against circles, segments and closed polygons, orientation.
#include <cmath>

#include "engine/kernel/zmaths.h"

namespace {

// Slack used both for distances along a ray and for Side values, which are scaled by the length of
// the segment behind them.
constexpr float kTol = 0.001f;

// Writes a result field only when its flag is set in q. A null q wants nothing, so the queries
// below can report without checking the pointer themselves.
struct Out2 {
  ZIntersectQuery2D* q;
  bool Wants(int bit) const { return q && (q->flags & bit); }
  void Fraction(float f) const {
    if (Wants(ZQUERY_FRACTION)) q->fraction = f;
  }
  void Normal(float x, float y) const {
    if (Wants(ZQUERY_NORMAL)) {
      q->nx = x;
      q->ny = y;
    }
  }
  void Point(float x, float y) const {
    if (Wants(ZQUERY_POINT)) {
      q->px = x;
      q->py = y;
    }
  }
};

// The line through a segment written as n . p + k with n = (dy, -dx).
struct Line2 {
  float nx, ny, k;
  explicit Line2(const ZSegment2D& s) {
    nx = s.y1 - s.y0;
    ny = -(s.x1 - s.x0);
    k = -(nx * s.x0 + ny * s.y0);
  }
  // n is not normalised, so the result is the signed distance times the segment's length. For
  // (0,0)-(4,0) and the point (1,2) it is -8: distance 2 times length 4, negative to the left of
  // the segment's direction. Signs and ratios of two values from one line are meaningful; a raw
  // value is not a distance.
  float Side(float x, float y) const { return nx * x + ny * y + k; }
};

// Both values on one side of a line, each at least the tolerance away.
bool OneSide(float a, float b) {
  return std::fabs(a) >= kTol && std::fabs(b) >= kTol && ((a > 0.0f) == (b > 0.0f));
}

void SortPair(float a, float b, float* lo, float* hi) {
  *lo = a < b ? a : b;
  *hi = a < b ? b : a;
}

// Overlap of a's range with b's on one axis; false when they cannot overlap.
bool AxisOverlap(float a0, float a1, float b0, float b1, float* overlap) {
  float minA, maxA, minB, maxB;
  SortPair(a0, a1, &minA, &maxA);
  SortPair(b0, b1, &minB, &maxB);
  if (minB > maxA) return false;
  float o;
  if (maxA < maxB)
    o = maxA - minB;
  else if (maxB >= minA && minB < minA)
    o = maxB - minA;
  else
    o = 0.0f;
  if (maxA - minA == 0.0f) o = 0.0f;
  *overlap = o;
  return true;
}

}  // namespace

// Projects the point onto the segment, clamps to the ends and returns the distance. For
// (0,0)-(10,0) and the point (3,4), t is 3, out is (3,0) and the result is sqrt(25 - 9) = 4.
float zClosestPointOnSegment2D(const ZSegment2D* segment, const ZPoint2D* point, ZPoint2D* out) {
  const float dx = segment->x1 - segment->x0, dy = segment->y1 - segment->y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float px = point->x - segment->x0, py = point->y - segment->y0;
  const float pp = px * px + py * py;
  // Too short to divide by its length, so the segment is treated as its first point.
  if (length < ZMATH_SMALLEST) {
    *out = {segment->x0, segment->y0};
    return std::sqrt(pp);
  }
  // Measured in units of length, not 0 to 1, which is why it is compared with length and divided
  // by it again for the point.
  const float t = (px * dx + py * dy) / length;
  if (t <= 0.0f) {
    *out = {segment->x0, segment->y0};
    return std::sqrt(pp);
  }
  if (t >= length) {
    *out = {segment->x1, segment->y1};
    const float ex = point->x - segment->x1, ey = point->y - segment->y1;
    return std::sqrt(ex * ex + ey * ey);
  }
  *out = {segment->x0 + dx * (t / length), segment->y0 + dy * (t / length)};
  const float tt = t * t;
  // Rounding can push tt above pp when the point is on the line; the test keeps a negative value
  // out of sqrt.
  return tt >= pp ? 0.0f : std::sqrt(pp - tt);
}

int zRayCircle2D(const ZSegment2D* segment, const ZCircle2D* circle, ZIntersectQuery2D* q) {
  const Out2 o{q};
  const float r = circle->radius;
  const float vx = circle->x - segment->x0, vy = circle->y - segment->y0;
  const float vv = vx * vx + vy * vy;
  // A start strictly inside the circle reports no hit; one exactly on the rim goes on to the tests
  // below.
  if (vv < r * r) return 0;
  const float dx = segment->x1 - segment->x0, dy = segment->y1 - segment->y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length < ZMATH_SMALLEST) return 0;
  const float ux = dx / length, uy = dy / length;
  const float m = vx * ux + vy * uy;
  // m is the distance along the ray to its closest approach to the centre, and disc is the squared
  // half chord there. From (0,0) to (10,0) with a circle at (6,3) of radius 5, m is 6, disc is 25
  // - (45 - 36) = 16, and entry is at t = 6 - 4 = 2, fraction 0.2.
  const float disc = r * r - (vv - m * m);
  if (disc < 0.0f) return 0;
  const float t = m - std::sqrt(disc);
  if (t < -kTol) return 0;
  // Within the tolerance of the rim the start itself is the contact, which avoids a slightly
  // negative fraction.
  if (t < kTol) {
    o.Fraction(0.0f);
    o.Point(segment->x0, segment->y0);
    o.Normal((segment->x0 - circle->x) / r, (segment->y0 - circle->y) / r);
    return 1;
  }
  if (t < length) {
    const float px = segment->x0 + t * ux, py = segment->y0 + t * uy;
    o.Fraction(t / length);
    o.Point(px, py);
    o.Normal((px - circle->x) / r, (py - circle->y) / r);
    return 1;
  }
  return 0;
}

int zSegmentSegment2D(const ZSegment2D* a, const ZSegment2D* b, ZIntersectQuery2D* q) {
  const Out2 o{q};
  const Line2 la(*a), lb(*b);
  const float b0 = la.Side(b->x0, b->y0), b1 = la.Side(b->x1, b->y1);
  const float a0 = lb.Side(a->x0, a->y0), a1 = lb.Side(a->x1, a->y1);
  // Each segment must reach the other's line. Values within the tolerance do not count as
  // separated, so touching ends pass.
  if (OneSide(b0, b1) || OneSide(a0, a1)) return 0;

  const float dx = a->x1 - a->x0, dy = a->y1 - a->y0;
  float fraction;
  if (std::fabs(a0) < kTol && std::fabs(a1) < kTol) {
    // a lies along b's line: the crossing is where their ranges overlap.
    float ox, oy;
    if (!AxisOverlap(a->x0, a->x1, b->x0, b->x1, &ox)) return 0;
    if (!AxisOverlap(a->y0, a->y1, b->y0, b->y1, &oy)) return 0;
    const float length = std::sqrt(dx * dx + dy * dy);
    fraction = std::sqrt(ox * ox + oy * oy) / length;
    o.Fraction(fraction);
    o.Point(a->x0 + fraction * dx, a->y0 + fraction * dy);
    o.Normal(-dx / length, -dy / length);
    return 1;
  }
  // Both distances are to b's line, so their common scale cancels. With a (0,0)-(10,0) and b
  // (4,-1)-(4,3), a0 is -16 and a1 is 24, giving 16 / 40 = 0.4 and the point (4,0).
  fraction = std::fabs(a0) / (std::fabs(a0) + std::fabs(a1));
  o.Fraction(fraction);
  o.Point(a->x0 + fraction * dx, a->y0 + fraction * dy);
  o.Normal(-(b->y1 - b->y0), b->x1 - b->x0);
  return 1;
}

// Reduces the moving circle to its centre's path against a shifted segment. The reported point is
// therefore the centre at contact, not the spot touched on the segment.
int zSweptCircleSegment2D(const ZCircle2D* circle, const ZSegment2D* segment, const ZPoint2D* motion,
                          ZIntersectQuery2D* q) {
  const Out2 o{q};
  const float r = circle->radius;
  const float sx = segment->x1 - segment->x0, sy = segment->y1 - segment->y0;
  const float length = std::sqrt(sx * sx + sy * sy);
  if (length < ZMATH_SMALLEST) return 0;
  const float nx = -sy / length, ny = sx / length;
  // Move the segment by the radius toward the side the circle comes from.
  const float sign = nx * motion->x + ny * motion->y < 0.0f ? r : -r;
  const ZSegment2D moved = {segment->x0 + sign * nx, segment->y0 + sign * ny, segment->x1 + sign * nx,
                            segment->y1 + sign * ny};
  const ZSegment2D path = {circle->x, circle->y, circle->x + motion->x, circle->y + motion->y};

  const Line2 lm(moved), lp(path);
  const float s0 = lm.Side(path.x0, path.y0), s1 = lm.Side(path.x1, path.y1);
  if (OneSide(s0, s1)) return 0;
  const float e0 = lp.Side(moved.x0, moved.y0), e1 = lp.Side(moved.x1, moved.y1);
  if (OneSide(e0, e1)) {
    // The path crosses the line beyond the segment: the circle meets an end first.
    const bool startNearer = std::fabs(e0) <= std::fabs(e1);
    const ZCircle2D end = {startNearer ? segment->x0 : segment->x1, startNearer ? segment->y0 : segment->y1, r};
    return zRayCircle2D(&path, &end, q);
  }
  const float total = std::fabs(s0) + std::fabs(s1);
  // Guards against 0 / 0 when both path ends lie exactly on the shifted line.
  const float fraction = total > 0.0f ? std::fabs(s0) / total : 0.0f;
  o.Fraction(fraction);
  o.Point(circle->x + fraction * motion->x, circle->y + fraction * motion->y);
  o.Normal(nx, ny);
  return 1;
}

namespace {

using EdgeTest = int (*)(const void* shape, const ZPoint2D* motion, const ZSegment2D* edge, ZIntersectQuery2D* q);

// Runs one edge test over the closed outline and keeps the earliest hit. shape is passed through
// untyped, so it must match the type that test casts it to.
int PolygonQuery(const void* shape, float sx, float sy, const ZPoint2D* motion, const ZPolygon2D* polygon,
                 EdgeTest test, ZIntersectQuery2D* q) {
  if (!polygon || polygon->count <= 0 || !polygon->points) return 0;
  const std::int32_t flags = q ? q->flags : 0;
  ZIntersectQuery2D best{};
  bool haveBest = false, any = false;
  int bestEdge = 0;
  const int n = polygon->count;
  for (int i = 0; i < n; ++i) {
    const ZPoint2D& p = polygon->points[i];
    const ZPoint2D& prev = polygon->points[i == 0 ? n - 1 : i - 1];
    // Edges wholly behind the start along both axes of the motion cannot be met.
    const bool behindX = (p.x - sx) * motion->x < 0.0f && (prev.x - sx) * motion->x < 0.0f;
    // Zero motion on an axis gives a product of 0, never below it, so purely horizontal or
    // vertical motion skips no edges.
    const bool behindY = (p.y - sy) * motion->y < 0.0f && (prev.y - sy) * motion->y < 0.0f;
    if (behindX && behindY) continue;
    // Runs from the point back to its predecessor. The edge normals follow this direction, so
    // swapping the ends would flip them.
    const ZSegment2D edge = {p.x, p.y, prev.x, prev.y};
    // Starting from the caller's struct keeps its values in fields the test does not write.
    ZIntersectQuery2D local = q ? *q : ZIntersectQuery2D{};
    // The fraction is always requested, because choosing the nearest edge depends on it even if
    // the caller did not ask.
    local.flags = (flags & ~ZQUERY_REASON) | ZQUERY_FRACTION;
    if (!test(shape, motion, &edge, &local)) continue;
    any = true;
    // The strict comparison keeps the lowest edge index on a tie, as when two edges are hit at
    // their shared corner.
    if (local.fraction < 1.0f && (!haveBest || local.fraction < best.fraction)) {
      best = local;
      bestEdge = i;
      haveBest = true;
    }
  }
  if (haveBest && q) {
    // Puts back the caller's own flags, since best carries the altered set used for the edge test.
    best.flags = flags;
    if (flags & ZQUERY_REASON) best.edge = bestEdge;
    *q = best;
  }
  return any ? 1 : 0;
}

// Passes the polygon edge second so that the fraction runs along the query segment, which already
// contains its own motion.
int SegmentEdge(const void* shape, const ZPoint2D*, const ZSegment2D* edge, ZIntersectQuery2D* q) {
  return zSegmentSegment2D(static_cast<const ZSegment2D*>(shape), edge, q);
}

int CircleEdge(const void* shape, const ZPoint2D* motion, const ZSegment2D* edge, ZIntersectQuery2D* q) {
  return zSweptCircleSegment2D(static_cast<const ZCircle2D*>(shape), edge, motion, q);
}

}  // namespace

int zSegmentPolygon2D(const ZSegment2D* segment, const ZPolygon2D* polygon, ZIntersectQuery2D* q) {
  // Only the skipping of edges behind the start uses this; SegmentEdge ignores it.
  const ZPoint2D motion = {segment->x1 - segment->x0, segment->y1 - segment->y0};
  return PolygonQuery(segment, segment->x0, segment->y0, &motion, polygon, SegmentEdge, q);
}

int zSweptCirclePolygon2D(const ZCircle2D* circle, const ZPolygon2D* polygon, const ZPoint2D* motion,
                          ZIntersectQuery2D* q) {
  return PolygonQuery(circle, circle->x, circle->y, motion, polygon, CircleEdge, q);
}

// Compares the two halves of the cross product exactly, with no tolerance. For p0 (0,0) and p1
// (2,0), p2 at (1,-1) gives 1 and at (1,1) gives -1.
int zOrientation2D(const ZPoint2D* p0, const ZPoint2D* p1, const ZPoint2D* p2) {
  const float d1x = p1->x - p0->x, d1y = p1->y - p0->y;
  const float d2x = p2->x - p0->x, d2y = p2->y - p0->y;
  const float a = d1x * d2y, b = d1y * d2x;
  if (a < b) return 1;
  if (a > b) return -1;
  // From here the points are collinear and position decides. With the same p0 and p1, p2 at (-1,0)
  // lies behind p0 and gives -1, (5,0) lies past p1 and gives 1, and (1,0) lies between them and
  // gives 0.
  if (d1x * d2x < 0.0f || d1y * d2y < 0.0f) return -1;
  if (d2x * d2x + d2y * d2y > d1x * d1x + d1y * d1y) return 1;
  return 0;
}
