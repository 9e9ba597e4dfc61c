// A point against the primitive shapes: the containment tests that the game
// also calls directly as point-in-shape queries, and the sweeps of a moving
// point, which go through the segment routines.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;

namespace zcpair {

// Writes just the fields whose flag bits are set and leaves the others as the caller had them;
// startOverlap is not touched here. Time is zero because the shapes already touch before any
// motion, and the reference goes out unmoved as the second point for the same reason.
void WriteStatic(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float depth,
                 const ZVector& reference) {
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_POINT) c->point = V(point.x, point.y, point.z);
  if (flags & ZCOLLIDE_NORMAL) c->normal = V(normal.x, normal.y, normal.z);
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(reference.x, reference.y, reference.z);
  if (flags & ZCOLLIDE_DEPTH) c->depth = depth;
}

// Records an initial overlap when either shape moves. The return value tells the caller whether to
// stop: true means an overlap-only query is fully answered by startOverlap, false means the
// contact fields still have to be written, even though startOverlap may have been set. It writes
// contacts[0], so capacity must have been checked before.
bool MarkStartOverlap(ZContact* contacts, std::uint32_t flags, const ZVector* motionA, const ZVector* motionB) {
  if (!motionA && !motionB) return false;
  contacts[0].startOverlap = 1;
  return (flags & ZCOLLIDE_OVERLAPONLY) != 0;
}

ZPairRoutine CellRoutine(std::int32_t classA, std::int32_t classB) { return zcPairRoutine(classA, classB); }

// Answers a cell of the pair table by running the routine of the mirrored pair through
// zcCollideReverse. With no mirrored routine it reports no contacts and clears startOverlap, so
// the caller does not read a stale overlap.
int ReverseThroughCell(std::int32_t mirrorRow, std::int32_t mirrorColumn, const char* row, const char* column,
                       std::int32_t nullSecondMotion, const void* a, const void* b, const ZVector* motionA,
                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                       int capacity) {
  if (capacity <= 0) return 0;
  const ZPairRoutine mirror = CellRoutine(mirrorRow, mirrorColumn);
  if (!mirror) {
    contacts[0].startOverlap = 0;
    // Once per cell: a mesh walk would otherwise repeat it for every triangle.
    static bool reported[ZCOLCLASS_COUNT * ZCOLCLASS_STRIDE];
    // One slot per class pair, kept for the life of the program, so the message appears once for a
    // pair however many queries reach it. The index stays in range as long as the column is below
    // ZCOLCLASS_COUNT and the row below ZCOLCLASS_STRIDE.
    bool& once = reported[mirrorColumn * ZCOLCLASS_STRIDE + mirrorRow];
    if (!once) zkPrintError("zcCollide: Unimplemented collision case %s vs %s\n", row, column);
    once = true;
    return 0;
  }
  return zcCollideReverse(mirror, 0, nullSecondMotion, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// Recovers the fraction of the motion at which a point on the path is reached, from the first axis
// that moves. With p.x = 2, v.x = 8 and point.x = 4 the result is 0.25. The point must lie on the
// path, since the other axes are not looked at, and the result is not clamped. A zero motion gives
// 0.
float TimeAlong(const ZVector& point, const ZVector& p, const ZVector& v) {
  if (v.x != 0.0f) return (point.x - p.x) / v.x;
  if (v.y != 0.0f) return (point.y - p.y) / v.y;
  if (v.z != 0.0f) return (point.z - p.z) / v.z;
  return 0.0f;
}

// Turns a moving point into the segment from p to p + v, runs a static segment routine on it, and
// translates the crossings back into sweep contacts. A null routine counts as a miss, so callers
// can hand over a table lookup unchecked. passFlags steer the segment routine, while flags decide
// what is written to the caller's contacts.
int SweepPointThroughSegment(ZPairRoutine line, const void* b, const ZVector& p, const ZVector& v,
                             const ZVector& reference, std::uint32_t flags, std::uint32_t passFlags,
                             ZContact* contacts, int capacity) {
  if (!line || capacity <= 0) return 0;
  const ZShapeLine segment{V(p.x, p.y, p.z), V(p.x + v.x, p.y + v.y, p.z + v.z)};
  // Crossings go into a local buffer of two, whatever the caller's capacity, so that both can be
  // ordered before one is dropped.
  ZContact local[2]{};
  int found = line(&segment, b, nullptr, nullptr, nullptr, passFlags, local, 2);
  if (found <= 0) return 0;
  if (found > 2) found = 2;
  float times[2];
  for (int i = 0; i < found; ++i) {
    ZContact& c = local[i];
    times[i] = TimeAlong(c.point, p, v);
    // A normal that points along the motion is flipped, so both the entry and the exit contact
    // report a normal facing against the movement.
    if (Dot(c.normal, v) > 0.0f) c.normal = V(-c.normal.x, -c.normal.y, -c.normal.z);
  }
  // Puts the earlier crossing first. With times 0.7 and 0.2 the records and their times are
  // swapped together, so a caller with room for one contact receives the one at 0.2. Without
  // ZCOLLIDE_TIME the segment routine's own order is kept.
  if (found == 2 && (flags & ZCOLLIDE_TIME) && times[1] < times[0]) {
    const ZContact swap = local[0];
    local[0] = local[1];
    local[1] = swap;
    const float t = times[0];
    times[0] = times[1];
    times[1] = t;
  }
  const int count = (found == 2 && capacity > 1) ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    ZContact* c = &contacts[i];
    // Cleared in each record written, because Begin resets the first one alone.
    c->startOverlap = 0;
    if (flags & ZCOLLIDE_TIME) c->time = times[i];
    if (flags & ZCOLLIDE_POINT) c->point = V(local[i].point.x, local[i].point.y, local[i].point.z);
    if (flags & ZCOLLIDE_NORMAL) c->normal = V(local[i].normal.x, local[i].normal.y, local[i].normal.z);
    // The reference point travels with the moving point, so it is shifted by the same distance the
    // point covered up to the hit.
    if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = Add(reference, Sub(local[i].point, p));
    if (flags & ZCOLLIDE_DEPTH) c->depth = 0.0f;
  }
  return count;
}

// Runs the face and edge walk with the overlap-only bit removed, then puts the caller's flags
// back, so q->flags is unchanged on return. For an overlap-only query, a start overlap found in
// any contact is folded into contacts[0] and the count cut to one; if none has it, the contacts
// and count stay as the walk left them.
int FacesAndEdges(const ZVector* box, ZPairRoutine segmentRoutine, ZPairRoutine planeRoutine, ZBoxFaceQuery* q) {
  const std::uint32_t flags = q->flags;
  q->flags = flags & ~ZCOLLIDE_OVERLAPONLY;
  zCollideWithAABoxFacesAndEdges(box, segmentRoutine, planeRoutine, q);
  q->flags = flags;
  if ((flags & ZCOLLIDE_OVERLAPONLY) && q->count > 0) {
    for (int i = 0; i < q->count; ++i) {
      if (q->contacts[i].startOverlap) {
        q->contacts[0].startOverlap = 1;
        q->count = 1;
        break;
      }
    }
  }
  return q->count;
}

// The conjugate undoes the rotation provided q has unit length; no division by the length is made
// here.
ZQuaternion Conjugate(const ZQuaternion& q) { return ZQuaternion{-q.x, -q.y, -q.z, q.w}; }

ZVector Rotate(const ZVector& v, const ZQuaternion& q) {
  ZVector r = V(v.x, v.y, v.z);
  zQuaternionRotateVector(&q, &r);
  // The w component is set after the rotation, so the result is a point with w = 1 whatever the
  // rotation routine left there.
  r.w = 1.0f;
  return r;
}

// Composes q followed by m into a single orientation. Each unit axis is rotated by q, then by m,
// and its image becomes the matching row of a matrix that is converted back to a quaternion.
// Swapping the two steps would give a different orientation. Starting from the identity fills the
// entries outside the 3x3 part.
ZQuaternion TurnOrientation(const ZQuaternion& q, const ZMatrix& m) {
  ZMatrix turn;
  Identity(&turn);
  for (int i = 0; i < 3; ++i) {
    ZVector axis = V(0.0f, 0.0f, 0.0f);
    Set(axis, i, 1.0f);
    const ZVector image = RotateVector(m, Rotate(axis, q));
    turn.m[i][0] = image.x;
    turn.m[i][1] = image.y;
    turn.m[i][2] = image.z;
  }
  ZQuaternion turned;
  zMatrixToQuaternion(&turned, &turn);
  return turned;
}

// Rotates the offset from centre and adds the centre back, so centre itself stays fixed.
ZVector RotateAbout(const ZVector& p, const ZVector& centre, const ZQuaternion& q) {
  return Add(Rotate(Sub(p, centre), q), centre);
}

// Same scheme as RotateAbout, with the object's own call operator doing the rotation.
ZVector Turn::About(const ZVector& p, const ZVector& centre) const { return Add((*this)(Sub(p, centre)), centre); }


}  // namespace zcpair

using namespace zcpair;

namespace {

const ZVector kUp = {0.0f, 0.0f, 1.0f, 1.0f};

// The common frame of the row: what a found static contact does, and whether
// a failed one may still be swept.
struct PointFrame {
  // Start position of the point, with w forced to 1.
  ZVector p;
  // The caller's reference point, or the point itself if none was given, so the second point can
  // be written without a null test.
  ZVector reference;
  // Borrowed from the caller; null means that this shape does not move.
  const ZVector* motionA;
  const ZVector* motionB;
  bool swept;
};

// Copies the point and settles the defaults shared by the tests below. It also clears
// contacts[0].startOverlap, so it must run after the capacity check and before anything marks an
// overlap.
PointFrame Begin(const void* a, const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                 ZContact* contacts) {
  PointFrame f;
  f.p = *static_cast<const ZVector*>(a);
  f.p.w = 1.0f;
  f.reference = reference ? *reference : f.p;
  f.motionA = motionA;
  f.motionB = motionB;
  f.swept = motionA || motionB;
  contacts[0].startOverlap = 0;
  return f;
}

// A static hit: start overlap in a swept test, else the contact. Returns the count.
int Hit(const PointFrame& f, std::uint32_t flags, ZContact* contacts, const ZVector& normal, float depth) {
  // In a swept test that is not overlap-only, the mark is set and the contact is written as well,
  // at time zero.
  if (MarkStartOverlap(contacts, flags, f.motionA, f.motionB)) return 1;
  WriteStatic(&contacts[0], flags, f.p, normal, depth, f.reference);
  return 1;
}

// Only A's motion is swept: a miss with B moving, or with no motion, is final.
bool MaySweep(const PointFrame& f) { return f.motionA && !f.motionB; }

ZVector NormaliseOr(const ZVector& v, const ZVector& fallback) {
  // Just an exactly zero squared length takes the fallback; a very short vector is still
  // normalised.
  const float len2 = Dot(v, v);
  if (len2 == 0.0f) return fallback;
  return Normalise(v);
}

// Flags for the segment routine inside a sweep. Points and normals are requested even if the
// caller wants neither, because times are derived from the points and normals are turned against
// the motion. ZCOLLIDE_INSIDE and ZCOLLIDE_OVERLAPONLY are dropped, since the static test before
// the sweep has dealt with them.
std::uint32_t CrossingFlags(std::uint32_t flags) {
  return ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_CROSSINGS | (flags & ZCOLLIDE_RAWNORMAL);
}

// Point-in-upright-cylinder test; the upright cone uses it unchanged.
int UprightCylinderStatic(const PointFrame& f, const ZShapeAACylinder* c, std::uint32_t flags, ZContact* contacts) {
  const ZVector& p = f.p;
  const float dx = p.x - c->base.x, dz = p.z - c->base.z;
  const float r = c->radius, h = c->height;
  const float d2 = dx * dx + dz * dz;
  // Caps and side belong to the cylinder, so a point exactly on the surface is inside. The radius
  // is compared squared, which leaves the square root to queries that want a normal or depth.
  const bool inside = p.y >= c->base.y && p.y <= c->base.y + h && d2 <= r * r;
  const bool invert = flags & ZCOLLIDE_INSIDE;
  // ZCOLLIDE_INSIDE reverses the question: a point outside the cylinder is then the hit.
  if (inside == invert) return 0;
  if (MarkStartOverlap(contacts, flags, f.motionA, f.motionB)) return 1;
  ZVector normal = kUp;
  float depth = 0.0f;
  if (flags & (ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH)) {
    const float dist = std::sqrt(d2);
    if (!invert) {
      const float radial = r - dist, bottom = p.y - c->base.y, top = c->base.y + h - p.y;
      const float vertical = bottom < top ? bottom : top;
      // The nearest surface gives the way out. With radius 3, height 10, a point 1 from the axis
      // and 0.5 above the base, vertical is 0.5 and radial is 2, so the normal is -y and the depth
      // 0.5. A tie between cap and side goes to the side.
      if (vertical < radial) {
        normal = top > bottom ? V(0.0f, -1.0f, 0.0f) : V(0.0f, 1.0f, 0.0f);
        depth = vertical;
      } else {
        // On the axis the side has no direction: the fixed up vector stands in.
        if (dist > 0.0f)
          normal = (flags & ZCOLLIDE_RAWNORMAL) ? V(dx, 0.0f, dz) : V(dx / dist, 0.0f, dz / dist);
        depth = radial;
      }
    } else {
      // Reversed case, with the point outside: the normal leads back in and the depth is how far
      // out the point lies. Beside the cylinder that is radial, above or below it vertical.
      const float radialExcess = dist - r;
      const float above = p.y - (c->base.y + h);
      const float verticalExcess = above > 0.0f ? above : c->base.y - p.y;
      const bool inBand = p.y >= c->base.y && p.y <= c->base.y + h;
      if (inBand) {
        normal = dist > 0.0f ? V(-dx / dist, 0.0f, -dz / dist) : kUp;
        depth = radialExcess;
      } else if (d2 <= r * r) {
        normal = p.y < c->base.y ? V(0.0f, 1.0f, 0.0f) : V(0.0f, -1.0f, 0.0f);
        depth = verticalExcess;
      } else {
        // Outside both: back towards the middle of the axis.
        const ZVector mid = V(c->base.x, c->base.y + h * 0.5f, c->base.z);
        normal = NormaliseOr(Sub(mid, p), kUp);
        // Combines both excesses as a right triangle, which is the distance to the rim. With
        // radius 3 and height 10, a point 6 from the axis and 14 above the base has excesses 3 and
        // 4, so the depth is 5.
        depth = std::sqrt(verticalExcess * verticalExcess + radialExcess * radialExcess);
      }
    }
  }
  WriteStatic(&contacts[0], flags, p, normal, depth, f.reference);
  return 1;
}

// A static test in the frame of an oriented shape (turned about `centre` by q):
// the upright routine runs on the turned point; its contact is turned back.
int OrientedStatic(ZPairRoutine upright, const void* uprightShape, const ZVector& p, const ZVector& centre,
                   const ZQuaternion& q, const ZVector* motionA, const ZVector* motionB, const ZVector& reference,
                   std::uint32_t flags, ZContact* contacts) {
  // The point is turned by the inverse orientation instead of turning the shape, so the
  // axis-aligned test can be used as it is.
  const ZVector local = RotateAbout(p, centre, Conjugate(q));
  const bool swept = motionA || motionB;
  // An overlap-only sweep needs nothing but the answer.
  const std::uint32_t pass =
      (swept && (flags & ZCOLLIDE_OVERLAPONLY)) ? (flags & ZCOLLIDE_INSIDE) : (flags & ~ZCOLLIDE_OVERLAPONLY);
  // Null motions make the upright routine a purely static test, so it neither sweeps nor marks an
  // overlap. It clears startOverlap on entry, which is why the mark has to follow this call.
  if (!upright(&local, uprightShape, nullptr, nullptr, nullptr, pass, contacts, 1)) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  ZContact* c = &contacts[0];
  // Point and second point were written in the turned frame and are replaced with the untouched
  // world values; the normal is rotated back by q. Depth needs no change, as a rotation keeps
  // lengths.
  if (flags & ZCOLLIDE_POINT) c->point = V(p.x, p.y, p.z);
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) c->normal = Rotate(c->normal, q);
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(reference.x, reference.y, reference.z);
  return 1;
}

}  // namespace

// Treats the plane as a solid half-space: a point on it or behind it is a static hit. The depth is
// a true distance if the plane normal has unit length.
int zcCollidePointPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float s = Dot(n, f.p);
  if (s <= plane->distance) return Hit(f, flags, contacts, n, plane->distance - s);
  if (!MaySweep(f)) return 0;
  const ZVector& v = *motionA;
  const float e = plane->distance - s, c = Dot(n, v);
  // Here e is negative, because the point is in front. The motion must bring it at least that far
  // along the normal. With s = 4, distance = 0 and a motion of -10 along the normal, e = -4 and c
  // = -10, giving t = 0.4; a motion of -3 falls short. Passing this test also means c is below
  // zero, so the division is defined and t is at most 1.
  if (c > e) return 0;
  const float t = e / c;
  ZContact* out = &contacts[0];
  if (flags & ZCOLLIDE_TIME) out->time = t;
  if (flags & ZCOLLIDE_POINT) out->point = AddScaled(f.p, v, t);
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = AddScaled(f.reference, v, t);
  if (flags & ZCOLLIDE_NORMAL) out->normal = n;
  if (flags & ZCOLLIDE_DEPTH) out->depth = 0.0f;
  return 1;
}

int zcCollidePointPoint(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const ZVector& q = *static_cast<const ZVector*>(b);
  const ZVector& pa = *static_cast<const ZVector*>(a);
  // A static hit needs exact equality of all four components, w included, with no tolerance. The
  // caller's raw point is compared, not the copy in the frame whose w was set to 1.
  if (pa.x == q.x && pa.y == q.y && pa.z == q.z && pa.w == q.w) return Hit(f, flags, contacts, kUp, 0.0f);
  if (!MaySweep(f)) return 0;
  const ZVector& v = *motionA;
  const ZShapeLine path{f.p, AddScaled(f.p, v, 1.0f)};
  const ZVector target = V(q.x, q.y, q.z);
  ZContact scratch{};
  // Swaps the roles: the fixed point is tested statically against the path of the moving one.
  // Passing null motions matters, because the line test returns to this function for a very short
  // path, and without motion that second call ends at the equality check.
  if (!zcCollidePointLine(&target, &path, nullptr, nullptr, nullptr, 0, &scratch, 1)) return 0;
  ZContact* out = &contacts[0];
  if (flags & ZCOLLIDE_POINT) out->point = target;
  if (flags & ZCOLLIDE_TIME) out->time = TimeAlong(target, f.p, v);
  if (flags & ZCOLLIDE_NORMAL) {
    // Two points have no surface between them, so the normal is the reversed motion, left at the
    // motion's length when a raw normal is asked for.
    const ZVector back = V(-v.x, -v.y, -v.z);
    out->normal = (flags & ZCOLLIDE_RAWNORMAL) ? back : Normalise(back);
  }
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = Add(f.reference, Sub(target, f.p));
  if (flags & ZCOLLIDE_DEPTH) out->depth = 0.0f;
  return 1;
}

int zcCollidePointLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* line = static_cast<const ZShapeLine*>(b);
  const ZVector s = Sub(line->end, line->start);
  // A segment this short has no usable direction for the tests below, so its start stands for the
  // whole.
  if (std::fabs(s.x) < kPairDegenerate && std::fabs(s.y) < kPairDegenerate && std::fabs(s.z) < kPairDegenerate)
    return zcCollidePointPoint(a, &line->start, motionA, motionB, reference, flags, contacts, capacity);
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const ZVector& p = f.p;
  bool within = true;
  // The point must first lie in the segment's bounding box. This limits the hit to the segment's
  // extent, since the direction test below would also accept points further along the infinite
  // line.
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = std::fmin(Get(line->start, axis), Get(line->end, axis));
    const float hi = std::fmax(Get(line->start, axis), Get(line->end, axis));
    if (Get(p, axis) < lo || Get(p, axis) > hi) within = false;
  }
  if (within) {
    const ZVector q = Sub(p, line->start);
    // For parallel vectors the squared dot product equals the product of the squared lengths. With
    // s = (10, 0, 0) and q = (5, 0, 0) both are 2500. The 0.1 percent band tolerates rounding and
    // allows an angle of about 1.8 degrees at the line's start.
    const float e = Dot(s, s) * Dot(q, q), d = Dot(s, q) * Dot(s, q);
    if (0.999f * e < d && d < 1.001f * e) {
      ZVector normal;
      if (s.x == 0.0f && s.y == 0.0f && s.z == 1.0f) {
        normal = V(1.0f, 0.0f, 0.0f);
      } else {
        const ZVector raw = Cross(s, kUp);
        normal = (flags & ZCOLLIDE_RAWNORMAL) ? raw : Normalise(raw);
      }
      return Hit(f, flags, contacts, normal, 0.0f);
    }
  }
  if (!MaySweep(f)) return 0;
  const ZVector& v = *motionA;
  const ZShapeLine path{p, AddScaled(p, v, 1.0f)};
  ZContact hit{};
  // The path of the point is intersected with the line as two static segments; just the crossing
  // point is requested, and time and normal are worked out from it.
  if (!zcCollideLineLine(&path, line, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, &hit, 1)) return 0;
  ZContact* out = &contacts[0];
  out->startOverlap = 0;
  if (flags & ZCOLLIDE_TIME) out->time = TimeAlong(hit.point, p, v);
  if (flags & ZCOLLIDE_POINT) out->point = V(hit.point.x, hit.point.y, hit.point.z);
  if (flags & ZCOLLIDE_NORMAL) {
    // Across the line, against the motion.
    const ZVector raw = Cross(Cross(v, s), s);
    out->normal = (flags & ZCOLLIDE_RAWNORMAL) ? raw : Normalise(raw);
  }
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = Add(f.reference, Sub(hit.point, p));
  if (flags & ZCOLLIDE_DEPTH) out->depth = 0.0f;
  return 1;
}

int zcCollidePointSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere with almost no radius is handled as its centre, so the exact point comparison
  // applies.
  if (sphere->radius < kPairDegenerate)
    return zcCollidePointPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const ZVector d = Sub(f.p, sphere->centre);
  const float d2 = Dot(d, d), r = sphere->radius;
  const bool invert = flags & ZCOLLIDE_INSIDE;
  // The comparison is strict, so a point exactly on the surface is outside, and counts as a hit
  // when ZCOLLIDE_INSIDE is set.
  if ((r * r > d2) != invert) {
    if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
    ZVector normal = kUp;
    float depth = 0.0f;
    if (flags & (ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH)) {
      const float dist = std::sqrt(d2);
      if (d2 > 0.0f) {
        normal = (flags & ZCOLLIDE_RAWNORMAL) ? V(d.x, d.y, d.z) : Scale(d, 1.0f / dist);
        // With the test reversed, the point is outside and the normal leads back to the centre.
        // The depth is likewise the distance beyond the surface: radius 5 and distance 7 give 2.
        if (invert) normal = V(-normal.x, -normal.y, -normal.z);
      }
      depth = invert ? dist - r : r - dist;
    }
    WriteStatic(&contacts[0], flags, f.p, normal, depth, f.reference);
    return 1;
  }
  if (!MaySweep(f)) return 0;
  return SweepPointThroughSegment(zcCollideLineSphere, b, f.p, *motionA, f.reference, flags,
                                  CrossingFlags(flags), contacts, capacity);
}

int zcCollidePointAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  const ZVector& p = f.p;
  // All six faces count as inside, unlike the sphere's surface.
  const bool inside = p.x >= box->minimum.x && p.x <= box->maximum.x && p.y >= box->minimum.y &&
                      p.y <= box->maximum.y && p.z >= box->minimum.z && p.z <= box->maximum.z;
  const bool invert = flags & ZCOLLIDE_INSIDE;
  if (inside != invert) {
    if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
    ZVector normal = kUp;
    float depth = 0.0f;
    if (flags & (ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH)) {
      if (!invert) {
        // The nearest face; on a tie the earlier face of -x, +x, -y, +y, -z, +z stays.
        depth = 3.4028235e38f;
        // Compares the distances to all six faces and keeps the smallest. In a box from 0 to 10 on
        // each axis, the point (1, 5, 8) is 1 from the -x face and 2 from the +z face, so the
        // result is normal -x and depth 1.
        for (int axis = 0; axis < 3; ++axis) {
          const float below = Get(p, axis) - Get(box->minimum, axis);
          const float above = Get(box->maximum, axis) - Get(p, axis);
          if (below < depth) {
            depth = below;
            normal = V(0.0f, 0.0f, 0.0f);
            Set(normal, axis, -1.0f);
          }
          if (above < depth) {
            depth = above;
            normal = V(0.0f, 0.0f, 0.0f);
            Set(normal, axis, 1.0f);
          }
        }
      } else {
        // Outside: back towards the nearest point of the box.
        ZVector nearest = p;
        for (int axis = 0; axis < 3; ++axis) {
          const float v = Get(p, axis);
          // Clamping each coordinate to the box yields its nearest point. For the same box and p =
          // (13, 14, 5) that is (10, 10, 5), so the way back is (-3, -4, 0), the depth 5 and the
          // normal (-0.6, -0.8, 0).
          Set(nearest, axis, std::fmin(std::fmax(v, Get(box->minimum, axis)), Get(box->maximum, axis)));
        }
        const ZVector back = Sub(nearest, p);
        depth = std::sqrt(Dot(back, back));
        normal = NormaliseOr(back, kUp);
      }
    }
    WriteStatic(&contacts[0], flags, p, normal, depth, f.reference);
    return 1;
  }
  if (!MaySweep(f)) return 0;
  return SweepPointThroughSegment(zcCollideLineAABox, b, p, *motionA, f.reference, flags, CrossingFlags(flags),
                                  contacts, capacity);
}

int zcCollidePointBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* box = static_cast<const ZShapeBox*>(b);
  // The box with its orientation left out, still at its world centre. Turning the point about that
  // same centre makes the two match; another pivot would shift the box relative to the point.
  const ZShapeAABox local{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  if (OrientedStatic(zcCollidePointAABox, &local, f.p, box->centre, box->orientation, motionA, motionB, f.reference,
                     flags, contacts))
    return 1;
  if (!MaySweep(f)) return 0;
  // The sweep takes the original oriented box and the world-space path, so its contacts need no
  // turning back.
  return SweepPointThroughSegment(zcCollideLineBox, b, f.p, *motionA, f.reference, flags, CrossingFlags(flags),
                                  contacts, capacity);
}

int zcCollidePointAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  if (UprightCylinderStatic(f, static_cast<const ZShapeAACylinder*>(b), flags, contacts)) return 1;
  if (!MaySweep(f)) return 0;
  // The segment routine comes from the pair table; if the table has no entry, the sweep reports a
  // miss.
  return SweepPointThroughSegment(CellRoutine(ZCOLCLASS_LINE, ZCOLCLASS_AACYLINDER), b, f.p, *motionA, f.reference,
                                  flags, CrossingFlags(flags), contacts, capacity);
}

int zcCollidePointAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  // The cone answers as its bounding cylinder.
  if (UprightCylinderStatic(f, static_cast<const ZShapeAACone*>(b), flags, contacts)) return 1;
  if (!MaySweep(f)) return 0;
  // The static answer came from the cylinder test, whereas the sweep goes to the table entry for
  // the cone class.
  return SweepPointThroughSegment(CellRoutine(ZCOLCLASS_LINE, ZCOLCLASS_AACONE), b, f.p, *motionA, f.reference,
                                  flags, CrossingFlags(flags), contacts, capacity);
}

namespace {

// Shared body for the oriented cylinder, cone and capsule: a static test in the turned frame, then
// a world-space sweep through the given segment routine. The upright routine and the line routine
// must belong to the same kind of shape as b.
int OrientedUpright(ZPairRoutine upright, ZPairRoutine line, const void* a, const void* b,
                    const ZVector* motionA, const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                    ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  // Reads b as a cylinder whichever shape was passed, so cone and capsule must keep the same
  // layout of base, orientation, radius and height.
  const auto* shape = static_cast<const ZShapeCylinder*>(b);
  const ZShapeAACylinder local{shape->base, shape->radius, shape->height};
  // The pivot is the base, not the middle of the shape, because the base is the one point the
  // orientation leaves in place.
  if (OrientedStatic(upright, &local, f.p, shape->base, shape->orientation, motionA, motionB, f.reference, flags,
                     contacts))
    return 1;
  if (!MaySweep(f)) return 0;
  // ZCOLLIDE_SIDEONLY reaches the segment routine during the sweep; the static test receives it
  // too but does not act on it.
  const std::uint32_t pass = CrossingFlags(flags) | (flags & ZCOLLIDE_SIDEONLY);
  return SweepPointThroughSegment(line, b, f.p, *motionA, f.reference, flags, pass,
                                  contacts, capacity);
}

}  // namespace

int zcCollidePointCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return OrientedUpright(zcCollidePointAACylinder, CellRoutine(ZCOLCLASS_LINE, ZCOLCLASS_CYLINDER), a, b, motionA, motionB, reference, flags,
                         contacts, capacity);
}

int zcCollidePointCone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return OrientedUpright(zcCollidePointAACone, CellRoutine(ZCOLCLASS_LINE, ZCOLCLASS_CONE), a, b, motionA, motionB, reference, flags, contacts,
                         capacity);
}

int zcCollidePointAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const PointFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* capsule = static_cast<const ZShapeAACapsule*>(b);
  const ZVector& p = f.p;
  const float r = capsule->radius, h = capsule->height;
  const ZVector base = V(capsule->base.x, capsule->base.y, capsule->base.z);
  const ZVector top = V(base.x, base.y + h, base.z);
  const float dx = p.x - base.x, dz = p.z - base.z;
  const float d2 = dx * dx + dz * dz;
  // First a cylinder that encloses the whole capsule, caps included. The height covers the axis
  // between the cap centres, so the full length is h + 2r.
  bool inside = p.y >= base.y - r && p.y <= top.y + r && d2 <= r * r;
  // Beyond the ends of the axis the round cap decides. With r = 2, a point 1.5 from the axis and
  // 1.8 below the base passes the cylinder test, but 2.25 + 3.24 = 5.49 exceeds 4, so it is
  // outside.
  if (inside && p.y < base.y) inside = Dot(Sub(p, base), Sub(p, base)) <= r * r;
  if (inside && p.y > top.y) inside = Dot(Sub(p, top), Sub(p, top)) <= r * r;
  const bool invert = flags & ZCOLLIDE_INSIDE;
  if (inside != invert) {
    if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
    ZVector normal = kUp;
    float depth = 0.0f;
    if (flags & (ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH)) {
      // The nearest point of the axis.
      const ZVector axisPoint = p.y < base.y ? base : p.y > top.y ? top : V(base.x, p.y, base.z);
      // Measuring from the nearest axis point covers side and caps with one formula: the offset is
      // horizontal beside the axis and radial from the cap centre beyond it.
      const ZVector offset = Sub(p, axisPoint);
      const float dist = std::sqrt(Dot(offset, offset));
      if (!invert) {
        depth = r - dist;
        if (dist > 0.0f) {
          const bool inCap = p.y < base.y || p.y > top.y;
          // The unnormalised offset is handed out just for a point in a cap and when no depth is
          // requested; otherwise the normal has unit length even with ZCOLLIDE_RAWNORMAL set.
          const bool raw = (flags & ZCOLLIDE_RAWNORMAL) && inCap && !(flags & ZCOLLIDE_DEPTH);
          normal = raw ? offset : Scale(offset, 1.0f / dist);
        }
      } else {
        depth = dist - r;
        if (dist > 0.0f) normal = Scale(offset, -1.0f / dist);
      }
    }
    WriteStatic(&contacts[0], flags, p, normal, depth, f.reference);
    return 1;
  }
  if (!MaySweep(f)) return 0;
  // The oriented capsule's segment routine reports where the path enters and leaves.
  const ZShapeCapsule asOriented{capsule->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, r, h};
  return SweepPointThroughSegment(zcCollideLineCapsule, &asOriented, p, *motionA, f.reference, flags,
                                  CrossingFlags(flags), contacts, capacity);
}

int zcCollidePointCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return OrientedUpright(zcCollidePointAACapsule, zcCollideLineCapsule, a, b, motionA, motionB, reference, flags,
                         contacts, capacity);
}

// Without motion both corners coincide with the point, giving a box of zero size.
void zPointBounds(const void* point, ZVector* box) { zPointSweptBounds(point, box, nullptr, nullptr, nullptr); }

// Writes the minimum corner to box[0] and the maximum to box[1], so box must have room for two
// vectors. The second motion and the reference are accepted but do not affect the result.
void zPointSweptBounds(const void* point, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const ZVector& p = *static_cast<const ZVector*>(point);
  box[0] = V(p.x, p.y, p.z);
  box[1] = box[0];
  if (!motionA) return;
  for (int axis = 0; axis < 3; ++axis) {
    // Each axis extends one corner, chosen by the sign of the motion, which keeps the minimum at
    // or below the maximum. A start of 5 with a motion of -3 gives 2 to 5; with +3 it gives 5 to
    // 8.
    const float m = Get(*motionA, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}
