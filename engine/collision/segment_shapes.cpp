// Segments against spheres and capsules, and the segment utilities the
// capsule and cylinder routines share.
#include <cmath>
#include <initializer_list>

#include "engine/collision/pair_internal.h"
#include "engine/collision/segment_internal.h"

using namespace zcm;

// Finds where a segment meets a sphere, capsule, cylinder or cone and writes the results as
// contact records, filling the optional fields through the flags. The oriented capsule and
// cylinder tests turn the segment into a frame where the shape stands upright, run the upright
// test there, and turn the contacts back before returning. With ZCOLLIDE_CROSSINGS the tests
// report surface points; otherwise they reduce a hit to a nearest-point or chord contact, though a
// cylinder pierced through both discs keeps both. Only the sphere test sweeps a moving segment
// through time. StaticContact leaves unrequested fields and the start-overlap mark untouched, so
// callers must clear the mark themselves.
void zcm::StaticContact(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float depth,
                        const ZVector* reference) {
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_POINT) c->point = V(point.x, point.y, point.z);
  if (flags & ZCOLLIDE_NORMAL) c->normal = V(normal.x, normal.y, normal.z);
  if ((flags & ZCOLLIDE_SECONDPOINT) && reference) c->secondPoint = V(reference->x, reference->y, reference->z);
  if (flags & ZCOLLIDE_DEPTH) c->depth = depth;
}

namespace {

// Where the segment's x-z projection crosses the circle (cx, cz, r): up to two
// segment fractions in order along the segment.
int CircleCrossings(const ZShapeLine& line, float cx, float cz, float r, float t[2]) {
  // Solves |start + t * d - centre|² = r² in x and z only. For a segment from x = -2 to x = 2
  // through the centre of a unit circle, a = 16, b = -16 and c = 3, so the root is 8 and t is 0.25
  // and 0.75.
  const float dx = line.end.x - line.start.x, dz = line.end.z - line.start.z;
  const float fx = line.start.x - cx, fz = line.start.z - cz;
  const float a = dx * dx + dz * dz;
  // A vertical segment projects to a point, and the division by 2a below would have no meaning.
  if (a == 0.0f) return 0;
  const float b = 2.0f * (fx * dx + fz * dz);
  const float c = fx * fx + fz * fz - r * r;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return 0;
  const float root = std::sqrt(disc);
  int n = 0;
  // Since a is positive, the smaller root comes first, which gives the order along the segment. A
  // tangent line yields the same root twice, and it is stored once.
  for (float v : {(-b - root) / (2.0f * a), (-b + root) / (2.0f * a)})
    if (v >= 0.0f && v <= 1.0f && (n == 0 || v != t[0])) t[n++] = v;
  return n;
}

// The crossings of a segment with an upright capsule (base b, radius r, height h).
int CapsuleCrossings(const ZShapeLine& line, const ZShapeAACapsule& capsule, std::uint32_t flags, ZContact* contacts,
                     int capacity) {
  // Point and normal are requested whatever the caller asked for, because the point decides below
  // which half of the sphere a hit belongs to. ZCOLLIDE_SOLIDB is left out, so a segment wholly
  // inside a cap sphere adds no contact.
  const std::uint32_t sub = ZCOLLIDE_CROSSINGS | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL |
                            (flags & (ZCOLLIDE_RAWNORMAL | ZCOLLIDE_DEPTH));
  int count = 0;
  const float bottom = capsule.base.y, top = capsule.base.y + capsule.height;
  ZContact found[2];
  // Contacts come out as bottom cap, top cap, then side, not in order along the segment. When
  // capacity is short, the later groups are the ones dropped.
  for (int cap = 0; cap < 2 && count < capacity; ++cap) {
    ZShapeSphere sphere{capsule.base, capsule.radius};
    if (cap) sphere.centre.y = top;
    const int n = zcCollideLineSphere(&line, &sphere, nullptr, nullptr, nullptr, sub, found, 2);
    for (int i = 0; i < n && count < capacity; ++i) {
      // A full sphere stands in for each cap, so hits on the half buried in the capsule are
      // skipped. The comparison is strict: a hit exactly at the seam height is left to the side
      // test, whose height range includes both ends, and so is not reported twice.
      if (cap == 0 ? !(found[i].point.y < bottom) : !(found[i].point.y > top)) continue;
      // Only what the sphere test wrote: the rest of its records is unset, and
      // the caller's fields (the start-overlap mark) stay as the side
      // crossings below leave them.
      ZContact& c = contacts[count++];
      c.point = found[i].point;
      c.normal = found[i].normal;
      if (flags & ZCOLLIDE_DEPTH) c.depth = found[i].depth;
    }
  }
  const float dx = line.end.x - line.start.x, dz = line.end.z - line.start.z;
  // A segment that moves at most 0.002 in both x and z runs alongside the wall, so just the cap
  // hits count. This also keeps a tiny divisor out of CircleCrossings.
  if (std::fabs(dx) <= 0.002f && std::fabs(dz) <= 0.002f) return count;
  float t[2];
  const int n = CircleCrossings(line, capsule.base.x, capsule.base.z, capsule.radius, t);
  for (int i = 0; i < n && count < capacity; ++i) {
    // CircleCrossings gives fractions of the whole segment, so they scale the unnormalised
    // difference, and the height follows from the same fraction.
    const ZVector p = AddScaled(line.start, Sub(line.end, line.start), t[i]);
    if (p.y < bottom || p.y > top) continue;
    ZVector normal = V(p.x - capsule.base.x, 0.0f, p.z - capsule.base.z);
    if (!(flags & ZCOLLIDE_RAWNORMAL)) normal = Normalise(normal);
    ZContact& c = contacts[count++];
    c.point = p;
    c.normal = normal;
    // Side crossings carry zero depth, while cap crossings keep the depth that the sphere test
    // worked out.
    if (flags & ZCOLLIDE_DEPTH) c.depth = 0.0f;
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Utilities

void zVectorAddScaled(ZVector* out, const ZVector* v, float s, const ZVector* base) {
  // Each output component depends on the same component of the inputs alone, so out may be the
  // same vector as v or base.
  out->x = s * v->x + base->x;
  out->y = s * v->y + base->y;
  out->z = s * v->z + base->z;
}

// The axis is not normalised, so the interval scales with its length: along (0, 2, 0), a segment
// from y = 3 to y = 1 gives 2 to 6.
void zSegmentProjectAxis(float* minimum, float* maximum, const ZShapeLine* segment, const ZVector* axis) {
  const float a = Dot(*axis, segment->start), b = Dot(*axis, segment->end);
  *minimum = a < b ? a : b;
  *maximum = a < b ? b : a;
}

// Measures between the infinite lines through the segments, along their common perpendicular, so
// the ends play no part. The lines must not be parallel, since the cross product then has no
// direction.
float zLineLineDistance(const ZShapeLine* a, const ZShapeLine* b) {
  const ZVector n = Normalise(Cross(Sub(a->end, a->start), Sub(b->end, b->start)));
  return std::fabs(Dot(n, Sub(a->start, b->start)));
}

float zLineLineClosestPoints(ZVector* onA, ZVector* onB, const ZShapeLine* a, const ZShapeLine* b) {
  float distance = 0.0f, s = 0.0f, t = 0.0f;
  zLineLineClosest(&a->start, &a->end, &b->start, &b->end, &distance, &s, &t);
  *onA = AddScaled(a->start, Sub(a->end, a->start), s);
  *onB = AddScaled(b->start, Sub(b->end, b->start), t);
  // The result is measured between the two points just written, so it agrees with them; the
  // distance reported by the helper is not used.
  return std::sqrt(Dot(Sub(*onA, *onB), Sub(*onA, *onB)));
}

// The capsule starts at the segment's start and reaches along it for its full length. The
// orientation combines the inverse of the quaternion for +y with the one for the segment's
// direction, since an unturned capsule stands along +y.
void zCapsuleFromSegment(ZShapeCapsule* out, const ZShapeLine* segment, float radius) {
  const ZVector d = Sub(segment->end, segment->start);
  const ZVector up = V(0.0f, 1.0f, 0.0f);
  ZQuaternion fromUp, toDirection;
  zQuaternionFromDirection(&fromUp, &up, 0.0f);
  zQuaternionFromDirection(&toDirection, &d, 0.0f);
  // The conjugate equals the inverse only for a unit quaternion.
  const ZQuaternion conjugate{-fromUp.x, -fromUp.y, -fromUp.z, fromUp.w};
  out->base = segment->start;
  zQuaternionMultiply(&out->orientation, &conjugate, &toDirection);
  out->radius = radius;
  // A zero-length segment gives height 0, which LineSphereSweep checks before it uses the shape.
  out->height = std::sqrt(Dot(d, d));
}

// ---------------------------------------------------------------------------
// Line against sphere and capsules

namespace {

// A moving segment against a still sphere: its ends as moving points against
// the sphere, and the centre against the open cylinder the segment sweeps
// round itself at the sphere's radius; the earliest first when time is asked.
int LineSphereSweep(const ZShapeLine& line, const ZShapeSphere& sphere, const ZVector& motion,
                    const ZVector& reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Time is always requested, since the hits may have to be ordered by it. The overlap-only and
  // crossing modes are dropped because the sweep looks for a first touch.
  const std::uint32_t sub = (flags & ~(ZCOLLIDE_OVERLAPONLY | ZCOLLIDE_CROSSINGS)) | ZCOLLIDE_TIME;
  ZContact hits[3];
  int found = 0;
  for (const ZVector* end : {&line.start, &line.end}) {
    ZContact hit{};
    // The reference point travels rigidly with the segment, so for each end it is shifted by that
    // end's offset from the start. With the default reference, the far end of a segment from
    // (0,0,0) to (4,0,0) uses (4,0,0).
    const ZVector second = Add(reference, Sub(*end, line.start));
    if (zcCollidePointSphere(end, &sphere, &motion, nullptr, &second, sub, &hit, 1) > 0) hits[found++] = hit;
  }
  ZShapeCylinder side;
  zCapsuleFromSegment(&side, &line, sphere.radius);
  ZContact hit{};
  // The roles are swapped here: a cylinder of the sphere's radius moves round the segment and the
  // sphere's centre is the still point. The discs are left out because the rounded ends are
  // covered by the two point tests above, which also cover a zero-length segment.
  if (side.height > 0.0f &&
      zcCollideCylinderPoint(&side, &sphere.centre, &motion, nullptr, &reference,
                             ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SIDEONLY, &hit, 1) > 0) {
    // Onto the sphere's surface, on the side that faces the segment then.
    ZVector towards = Normalise(hit.normal);
    // The segment's start is moved to the time of the hit to tell on which side of the centre the
    // segment lies. If it is then at (0,2,0) from the centre and the direction is (0,-1,0), the
    // dot product is -2 and the direction is flipped.
    const ZVector startThen = AddScaled(line.start, motion, hit.time);
    if (Dot(towards, Sub(startThen, sphere.centre)) < 0.0f) towards = Scale(towards, -1.0f);
    ZContact c{};
    c.time = hit.time;
    c.point = AddScaled(sphere.centre, towards, sphere.radius);
    c.normal = (flags & ZCOLLIDE_RAWNORMAL) ? hit.normal : Normalise(hit.normal);
    c.secondPoint = AddScaled(reference, motion, hit.time);
    c.depth = 0.0f;
    hits[found++] = c;
  }
  int count = 0;
  for (int i = 0; i < found; ++i) {
    // The sweep runs only after the static test found no overlap, so none of these hits began in
    // contact.
    hits[i].startOverlap = 0;
    if (flags & ZCOLLIDE_TIME) {
      count = InsertByTime(contacts, count, capacity, hits[i]);
    } else if (count < capacity) {
      // Without time, the hits keep the order start, end, side, and those beyond capacity are
      // dropped.
      contacts[count++] = hits[i];
    }
  }
  return count;
}

}  // namespace

// In crossing mode this reports up to two surface points and never sweeps. Otherwise it gives one
// contact at the segment's point nearest the centre, or passes a miss on to LineSphereSweep.
int zcCollideLineSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  if (!reference) reference = &line->start;
  // The mark is cleared before capacity is checked, so contacts must point to at least one record
  // even when capacity is 0.
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector& c = sphere->centre;
  const float r = sphere->radius;
  const ZVector d = Sub(line->end, line->start);
  const float length = std::sqrt(Dot(d, d));
  // A zero-length segment gets a zero direction, which makes t zero and the foot its start, so the
  // rest treats it as a point.
  const ZVector u = length > 0.0f ? Scale(d, 1.0f / length) : V(0.0f, 0.0f, 0.0f);
  const ZVector e0 = Sub(c, line->start);
  // t is a distance along the segment, not a fraction, and is therefore compared with length
  // below.
  const float t = Dot(u, e0);
  const ZVector foot = AddScaled(line->start, u, t);
  const ZVector toCentre = Sub(c, foot);
  // This is the distance from the centre to the infinite line; the ends are taken into account
  // separately.
  const float h = std::sqrt(Dot(toCentre, toCentre));
  // A sphere too small to have a surface is a point.
  if (r < 1e-05f) return zcCollideLinePoint(a, &c, motionA, motionB, reference, flags, contacts, capacity);
  // Distance from the centre to the segment's nearest point.
  const float startDistance = std::sqrt(Dot(e0, e0));
  const ZVector e1 = Sub(c, line->end);
  const float endDistance = std::sqrt(Dot(e1, e1));
  const bool inside = t >= 0.0f && t <= length;
  const float nearest = inside ? h : (startDistance < endDistance ? startDistance : endDistance);
  const float depth = std::fabs(nearest - r);

  if (flags & ZCOLLIDE_CROSSINGS) {
    const bool reaches = h <= r && (inside || nearest <= r);
    // With both ends strictly inside the sphere the segment never meets the surface, though its
    // line does.
    const bool leaves = startDistance >= r || endDistance >= r;
    if (reaches && leaves) {
      // When the line passes through the centre any direction will do, because it is multiplied by
      // h = 0 in the next step.
      const ZVector m = h > 0.0f ? Scale(toCentre, 1.0f / h) : V(0.0f, 0.0f, 1.0f);
      const ZVector f = Sub(c, Scale(m, h));
      // Half the chord by Pythagoras: r = 5 and h = 3 give k = 4. The reaches test ensures h <= r,
      // so the root is not taken of a negative number.
      const float k = std::sqrt(r * r - h * h);
      int count = 0;
      // A tangent line has k = 0 and yields one point; otherwise -k comes first, so the contacts
      // follow the segment's direction.
      for (int side = 0; side < (k > 0.0f ? 2 : 1) && count < capacity; ++side) {
        const ZVector p = AddScaled(f, u, side ? k : -k);
        bool within = true;
        // The point is already on the line, so lying within the segment's bounds on all three axes
        // places it between the ends. The 0.002 margin keeps crossings at an end and lets axes on
        // which the segment does not move pass despite rounding.
        for (int axis = 0; axis < 3; ++axis) {
          const float s = Get(line->start, axis), e = Get(line->end, axis), v = Get(p, axis);
          if (v < (s < e ? s : e) - 0.002f || v > (s < e ? e : s) + 0.002f) within = false;
        }
        if (!within) continue;
        if (count == 0 && MarkOverlap(contacts, flags, motionA, motionB)) return 1;
        // The point lies at distance r from the centre, so dividing by r gives unit length; the
        // raw normal has length r.
        const ZVector normal = (flags & ZCOLLIDE_RAWNORMAL) ? Sub(p, c) : Scale(Sub(p, c), 1.0f / r);
        StaticContact(&contacts[count++], flags, p, normal, depth, reference);
      }
      return count;
    }
    // A start inside the sphere with no exit means that the whole segment is inside. A solid
    // sphere then reports the midpoint, with +z as the normal if the midpoint is the centre
    // itself.
    if ((flags & ZCOLLIDE_SOLIDB) && startDistance < r) {
      if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
      const ZVector mid = Scale(Add(line->start, line->end), 0.5f);
      const ZVector away = Sub(mid, c);
      const bool centred = away.x == 0.0f && away.y == 0.0f && away.z == 0.0f;
      StaticContact(&contacts[0], flags, mid, centred ? V(0.0f, 0.0f, 1.0f) : Normalise(away), depth, reference);
      return 1;
    }
    return 0;
  }
  const ZVector point = t < 0.0f ? line->start : (t > length ? line->end : foot);
  const ZVector away = Sub(point, c);
  const float distance = std::sqrt(Dot(away, away));
  // Touching counts as overlap, as the comparisons include equality.
  if (!(h <= r && t >= -r && t <= length + r) || !(distance <= r)) {
    // A sweep needs the segment to move and the sphere to have no motion of its own; any other
    // miss is final.
    if (!motionA || motionB) return 0;
    return LineSphereSweep(*line, *sphere, *motionA, *reference, flags, contacts, capacity);
  }
  if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
  StaticContact(&contacts[0], flags, point, Normalise(away), r - distance, reference);
  return 1;
}

int zcCollideLineAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* capsule = static_cast<const ZShapeAACapsule*>(b);
  if (!reference) reference = &line->start;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  // The capsule is reduced to its axis, so the test becomes a distance between two segments
  // compared with the radius.
  const ZShapeLine axis{capsule->base, V(capsule->base.x, capsule->base.y + capsule->height, capsule->base.z)};
  ZVector onLine, onAxis;
  const float distance = zSegmentSegmentClosest(&onLine, &onAxis, line, &axis, capsule->radius);
  // A negative result from the helper means no contact.
  if (distance < 0.0f) return 0;
  if (MarkOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector normal = Sub(onLine, onAxis);
  // The contact lies halfway between the nearest points on the segment and the axis. If they are 1
  // apart and the radius is 3, the point is 0.5 from the axis and the depth is 2.
  StaticContact(&contacts[0], flags, Scale(Add(onLine, onAxis), 0.5f),
                (flags & ZCOLLIDE_RAWNORMAL) ? normal : Normalise(normal), capsule->radius - distance, reference);
  return 1;
}

namespace {

// The capsule routine in the capsule's frame; `crossings` allows the crossing test.
int LineCapsule(const ZShapeLine* line, const ZShapeCapsule* capsule, const ZVector* motionA, const ZVector* motionB,
                const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity, bool crossings) {
  // The default must be taken from the untransformed segment; otherwise the upright routine would
  // fall back to the start of the local copy.
  if (!reference) reference = &line->start;
  const UprightFrame frame(capsule->orientation, capsule->base);
  const ZShapeLine local = frame.In(*line);
  // The upright copy keeps the same base, so the frame has to turn about that point and leave it
  // in place.
  const ZShapeAACapsule upright{capsule->base, capsule->radius, capsule->height};
  int count;
  if (crossings && (flags & ZCOLLIDE_CROSSINGS)) {
    // CapsuleCrossings does not touch the mark, so it is cleared here; the other branch clears it
    // itself.
    contacts[0].startOverlap = 0;
    count = capacity > 0 ? CapsuleCrossings(local, upright, flags, contacts, capacity) : 0;
    if (count && MarkOverlap(contacts, flags, motionA, motionB)) return 1;
  } else {
    count = zcCollideLineAACapsule(&local, &upright, motionA, motionB, reference, flags, contacts, capacity);
  }
  frame.Out(contacts, count, flags, *reference);
  // CapsuleCrossings writes no time, so without this loop a caller asking for it would read an
  // unset field.
  if (flags & ZCOLLIDE_TIME)
    for (int i = 0; i < count; ++i) contacts[i].time = 0.0f;
  return count;
}

}  // namespace

int zcCollideLineCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return LineCapsule(static_cast<const ZShapeLine*>(a), static_cast<const ZShapeCapsule*>(b), motionA, motionB,
                     reference, flags, contacts, capacity, true);
}

// Ignores ZCOLLIDE_CROSSINGS, so it gives at most one contact, the nearest-point one, whatever the
// flags say.
int zCollideLineCapsuleClosest(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return LineCapsule(static_cast<const ZShapeLine*>(a), static_cast<const ZShapeCapsule*>(b), motionA, motionB,
                     reference, flags, contacts, capacity, false);
}

// ---------------------------------------------------------------------------
// Line against upright and oriented cylinders (cones are tested as their cylinders)

int zcCollideLineAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* cylinder = static_cast<const ZShapeAACylinder*>(b);
  if (!reference) reference = &line->start;
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector& base = cylinder->base;
  const float r = cylinder->radius, bottom = base.y, top = base.y + cylinder->height;
  // Hits are gathered locally because the chord step below may replace two of them with one before
  // capacity matters.
  ZContact found[4];
  int count = 0;
  int discs = 0;
  if (!(flags & ZCOLLIDE_SIDEONLY)) {
    for (int side = 0; side < 2; ++side) {
      const float y = side == 0 ? top : bottom;
      const float s = line->start.y - y, e = line->end.y - y;
      // The ends must lie strictly on opposite sides of the disc's plane. An end resting in the
      // plane does not count, and s - e below can never be zero.
      if (!((s < 0.0f && e > 0.0f) || (s > 0.0f && e < 0.0f))) continue;
      // A start 3 above the plane and an end 1 below it give 3 / 4, so the crossing is three
      // quarters of the way along.
      const ZVector p = AddScaled(line->start, Sub(line->end, line->start), s / (s - e));
      const float dx = p.x - base.x, dz = p.z - base.z;
      if (!(dx * dx + dz * dz < r * r)) continue;
      found[count].startOverlap = 0;
      // The height is set to the disc's own rather than the interpolated one, so rounding cannot
      // move the point off the plane. The depth is the signed height of the lower end, -1 in the
      // example above.
      StaticContact(&found[count++], flags, V(p.x, y, p.z), V(0.0f, side == 0 ? 1.0f : -1.0f, 0.0f),
                    s < e ? s : e, reference);
      ++discs;
    }
  }
  const float dx = line->end.x - line->start.x, dz = line->end.z - line->start.z;
  // Two discs, or a segment that stays upright, leave the side untested.
  const bool side = discs < 2 && !(std::fabs(dx) <= 0.002f && std::fabs(dz) <= 0.002f);
  if (side) {
    float t[2];
    const int n = CircleCrossings(*line, base.x, base.z, r, t);
    // The chord's depth: how far the segment's line runs inside the circle.
    const float length2 = dx * dx + dz * dz;
    // This cross product divided by the horizontal length is the distance from the axis to the
    // segment's line in x and z. That length is not zero here, because the side is tested only
    // when dx or dz exceeds 0.002.
    const float cross = ((base.x - line->start.x) * dz - (base.z - line->start.z) * dx);
    const float chordDepth = r - std::fabs(cross) / std::sqrt(length2);
    for (int i = 0; i < n; ++i) {
      const ZVector p = AddScaled(line->start, Sub(line->end, line->start), t[i]);
      // Both rims belong to the side, whereas the disc test leaves out points on the circle.
      if (p.y < bottom || p.y > top) continue;
      found[count].startOverlap = 0;
      StaticContact(&found[count++], flags, p, Normalise(V(p.x - base.x, 0.0f, p.z - base.z)), chordDepth, reference);
    }
  }
  if (side && count == 2 && !(flags & ZCOLLIDE_CROSSINGS)) {
    // One contact for the chord between the two: where the circle comes nearest to it.
    const ZVector& p0 = found[0].point;
    const ZVector& p1 = found[1].point;
    const float cx = p1.x - p0.x, cz = p1.z - p0.z;
    const float chord2 = cx * cx + cz * cz;
    ZVector point;
    ZVector normal = V(0.0f, 0.0f, 1.0f);
    float depth = r;
    if (chord2 == 0.0f) {
      point = V(p0.x, base.y + cylinder->height * 0.5f, p0.z);
      const ZVector away = V(p0.x - base.x, 0.0f, p0.z - base.z);
      if (away.x != 0.0f || away.z != 0.0f) normal = Normalise(away);
      depth = r - std::sqrt(away.x * away.x + away.z * away.z);
    } else {
      // Projects the axis onto the chord. With radius 5 round the origin and a chord from (-3, 4)
      // to (3, 4) in x and z, u is 18 / 36 = 0.5, the nearest point is (0, 4) and the depth is 1.
      float u = ((base.x - p0.x) * cx + (base.z - p0.z) * cz) / chord2;
      // A disc crossing can end the chord inside the circle, before the point nearest the axis;
      // clamping keeps the contact between the two hits.
      u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
      const float qx = p0.x + u * cx, qz = p0.z + u * cz;
      // Recovers the fraction along the chord to interpolate the height. As chord2 is not zero, cz
      // is nonzero whenever cx is zero.
      const float f = cx != 0.0f ? (qx - p0.x) / cx : (qz - p0.z) / cz;
      point = V(qx, p0.y + f * (p1.y - p0.y), qz);
      const ZVector away = V(qx - base.x, 0.0f, qz - base.z);
      const float distance = std::sqrt(away.x * away.x + away.z * away.z);
      if (distance > 0.0f) normal = Scale(away, 1.0f / distance);
      depth = r - distance;
    }
    found[0].startOverlap = 0;
    StaticContact(&found[0], flags, point, normal, depth, reference);
    count = 1;
  }
  return HandOverStatic(contacts, found, count, capacity, flags, motionA, motionB);
}

int zcCollideLineCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* line = static_cast<const ZShapeLine*>(a);
  const auto* cylinder = static_cast<const ZShapeCylinder*>(b);
  // Set before the segment is transformed, for the same reason as in LineCapsule.
  if (!reference) reference = &line->start;
  const UprightFrame frame(cylinder->orientation, cylinder->base);
  const ZShapeLine local = frame.In(*line);
  const ZShapeAACylinder upright{cylinder->base, cylinder->radius, cylinder->height};
  const int count = zcCollideLineAACylinder(&local, &upright, motionA, motionB, reference, flags, contacts, capacity);
  // Turns the results back from the upright frame, so a disc normal of (0, 1, 0) ends up along the
  // cylinder's own axis.
  frame.Out(contacts, count, flags, *reference);
  return count;
}

// The cone records have the cylinders' layout: a cone is tested as its cylinder.
int zcCollideLineAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // The callee casts the pointer to ZShapeAACylinder without a check, so the two records must keep
  // the same fields in the same order. The taper is ignored, so a contact may lie outside the
  // cone.
  return zcCollideLineAACylinder(a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideLineCone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // The same layout rule holds for the oriented records, including the place of the orientation.
  return zcCollideLineCylinder(a, b, motionA, motionB, reference, flags, contacts, capacity);
}
