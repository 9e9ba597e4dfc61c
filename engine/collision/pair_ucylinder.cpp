// An upright cylinder against the other shapes: mostly separating-axis tests
// that look at the shapes where they stand and report one contact, the plane
// test of its lowest rim point, and the box and mesh frames.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace zcpair {

// Collides an upright cylinder with the other shapes. The separating-axis routines project both
// shapes on one direction after another and pass the intervals to IntervalRule: a 0 ends the
// routine without a contact, otherwise the AxisBest they share keeps the smallest overlap, whose
// size and direction become the contact's depth and normal. Points, lines and spheres go to
// routines written for the opposite order of shapes. Boxes, and meshes that are turned or
// hierarchical, take the cylinder as a ZShapeCylinder instead, so that the oriented cylinder's
// routines can serve them.
int IntervalRule(AxisBest& best, const ZVector& u, float a0, float a1, float b0, float b1) {
  // Intervals that only touch pass this test with an overlap of zero, so shapes in bare contact
  // are still reported as meeting.
  if (b1 < a0 || a1 < b0) return 0;
  float overlap;
  ZVector normal;
  // The upper ends alone decide which way A is pushed. With A at 0..3 and B at 2..6 the overlap is
  // 3 - 2 = 1 and the normal is -u; with A at 4..8 it is 6 - 4 = 2 and the normal is +u.
  if (a1 <= b1) {
    overlap = a1 - b0;
    normal = V(-u.x, -u.y, -u.z);
  } else {
    overlap = b1 - a0;
    normal = V(u.x, u.y, u.z);
  }
  // The comparison is strict, so on a tie the axis tested first keeps the normal. Reordering the
  // tests in a pair routine can therefore change the normal it reports. Callers that only ask
  // about separation treat 1 and 2 alike.
  if (overlap < best.overlap) {
    best.overlap = overlap;
    best.normal = normal;
    return 1;
  }
  return 2;
}

// The two cap centres project to e0 and e1, and each cap disc adds the radius times the horizontal
// length of n on both sides. With the base at the origin, r = 1, h = 2 and n = (0.6, 0.8, 0), the
// centres give 0 and 1.6, s is 0.6, and the interval is -0.6 to 2.2. A direction that is not of
// unit length scales the result with it.
void UprightCylinderInterval(float* lo, float* hi, const ZVector& base, float r, float h, const ZVector& n) {
  const float e0 = Dot(n, base), e1 = e0 + h * n.y;
  const float s = r * std::sqrt(n.x * n.x + n.z * n.z);
  *lo = std::fmin(e0, e1) - s;
  *hi = std::fmax(e0, e1) + s;
}

// Turning both the base and the direction by the inverse orientation leaves their dot product as
// it was and stands the cylinder's axis along y, so the upright formula gives the interval in
// world terms. Turning only one of the two would break this.
void OrientedCylinderInterval(float* lo, float* hi, const ZShapeCylinder* c, const ZVector& n) {
  const ZQuaternion inverse = Conjugate(c->orientation);
  UprightCylinderInterval(lo, hi, Rotate(c->base, inverse), c->radius, c->height, Rotate(n, inverse));
}

}  // namespace zcpair

void zAACylinderProjectOnAxis(float* minimum, float* maximum, const ZShapeAACylinder* c, const ZVector* d) {
  UprightCylinderInterval(minimum, maximum, c->base, c->radius, c->height, *d);
}

// The box covers the whole path, not just its end: a negative motion component lowers the minimum
// and any other raises the maximum. A motion of -3 along x moves box[0].x by -3 and leaves
// box[1].x alone. A null motion gives the box at rest, which zAACylinderBounds relies on.
void zAACylinderSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* c = static_cast<const ZShapeAACylinder*>(shape);
  box[0] = V(c->base.x - c->radius, c->base.y, c->base.z - c->radius);
  box[1] = V(c->base.x + c->radius, c->base.y + c->height, c->base.z + c->radius);
  if (!motionA) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motionA, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

void zAACylinderBounds(const void* shape, ZVector* box) {
  zAACylinderSweptBounds(shape, box, nullptr, nullptr, nullptr);
}

ZC_REVERSE_ROUTINE(zcCollideAACylinderPoint, zcCollidePointAACylinder, 0, 0)

int zcCollideAACylinderLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_LINE, ZCOLCLASS_AACYLINDER, "AACylinder", "Line", 0, a, b, motionA, motionB,
                            reference, flags, contacts, capacity);
}

int zcCollideAACylinderSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // Below kPairDegenerate the sphere is handed on as its centre alone, so its radius no longer
  // counts towards the contact.
  if (sphere->radius < kPairDegenerate)
    return zcCollideAACylinderPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereAACylinder, 0, 0, a, b, motionA, motionB, reference, flags, contacts,
                          capacity);
}

// The plane bounds a half-space: there is a contact when the cylinder's lowest extent along the
// normal lies strictly below the plane's distance, and the depth is the difference. Just touching
// is no contact here, unlike in the interval tests.
int zcCollideAACylinderPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACylinder*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector ref = reference ? *reference : V(c->base.x, c->base.y, c->base.z);
  // This is written before any test, so the field is cleared even when 0 is returned. The capacity
  // check has to stay ahead of it, since there may be no contact to write to.
  contacts[0].startOverlap = 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  float lo, hi;
  UprightCylinderInterval(&lo, &hi, c->base, c->radius, c->height, n);
  if (!(lo < plane->distance)) return 0;
  // When this reports a start overlap the routine returns at once, and the point, normal and depth
  // below are not computed.
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const float q = n.x * n.x + n.z * n.z;
  ZVector point = V(c->base.x, c->base.y, c->base.z);
  // The rim point lies one radius from the axis, against the horizontal part of the normal. For n
  // = (0.6, 0.8, 0) and radius 2, k is 2 / 0.6 and x moves by -2. Under a vertical normal the
  // whole cap is equally low, so the cap's centre stands and the division by zero is avoided.
  if (q > 0.0f) {
    const float k = c->radius / std::sqrt(q);
    point.x -= k * n.x;
    point.z -= k * n.z;
  }
  // With a normal that points downwards the top cap is the one that reaches furthest behind the
  // plane.
  if (n.y < 0.0f) point.y += c->height;
  WriteStatic(&contacts[0], flags, point, n, plane->distance - lo, ref);
  return 1;
}

// Two upright cylinders need only two axes: the vertical, and the horizontal line between their
// centres. Both motions are ignored; the shapes are tested where they stand.
int zcCollideAACylinderAACylinder(const void* a, const void* b, const ZVector*, const ZVector*,
                                  const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAACylinder*>(a);
  const auto* B = static_cast<const ZShapeAACylinder*>(b);
  const ZVector ref = reference ? *reference : V(A->base.x, A->base.y, A->base.z);
  contacts[0].startOverlap = 0;
  AxisBest best;
  if (!IntervalRule(best, V(0, 1, 0), A->base.y, A->base.y + A->height, B->base.y, B->base.y + B->height)) return 0;
  const float dx = A->base.x - B->base.x, dz = A->base.z - B->base.z;
  const float reach = A->radius + B->radius;
  if (dx * dx + dz * dz > reach * reach) return 0;
  // Cylinders on one axis have no direction between them, so x stands in, as any horizontal
  // direction would give the same intervals. The result can be dropped because both intervals are
  // centred on zero and so overlap.
  if (dx == 0.0f && dz == 0.0f) {
    IntervalRule(best, V(1, 0, 0), -A->radius, A->radius, -B->radius, B->radius);
  } else {
    const ZVector u = Normalise(V(dx, 0.0f, dz));
    const float pa = Dot(u, A->base), pb = Dot(u, B->base);
    if (!IntervalRule(best, u, pa - A->radius, pa + A->radius, pb - B->radius, pb + B->radius)) return 0;
  }
  const ZVector point = Scale(Add(A->base, B->base), 0.5f);
  WriteStatic(&contacts[0], flags, point, best.normal, best.overlap, ref);
  return 1;
}

namespace {

// The four axes of an upright cylinder against an oriented shape whose
// interval along a direction `bInterval` gives, with axis segment `bAxis`.
template <typename Interval>
int UprightAgainstOriented(const ZShapeAACylinder* A, const ZShapeLine& bAxis, Interval bInterval,
                           float axisLo, float axisHi, const ZVector* reference, std::uint32_t flags,
                           ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZVector ref = reference ? *reference : V(A->base.x, A->base.y, A->base.z);
  contacts[0].startOverlap = 0;
  AxisBest best;
  float lo, hi, alo, ahi;
  const ZVector up = V(0, 1, 0);
  bInterval(up, &lo, &hi);
  if (!IntervalRule(best, up, A->base.y, A->base.y + A->height, lo, hi)) return 0;
  const ZVector u = Normalise(Sub(bAxis.end, bAxis.start));
  UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, u);
  // The caller measured axisLo and axisHi along its own copy of u, so it must derive u from the
  // same segment in the same way as here, or the two intervals would not be comparable.
  if (!IntervalRule(best, u, alo, ahi, axisLo, axisHi)) return 0;
  // The third axis is the horizontal direction at right angles to both shapes' axes. When the
  // second axis is vertical too, w would have no length, so the test is left out.
  if (u.x != 0.0f || u.z != 0.0f) {
    const ZVector w = Normalise(V(-u.z, 0.0f, u.x));
    UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, w);
    bInterval(w, &lo, &hi);
    if (!IntervalRule(best, w, alo, ahi, lo, hi)) return 0;
  }
  const ZShapeLine aAxis{V(A->base.x, A->base.y, A->base.z), V(A->base.x, A->base.y + A->height, A->base.z)};
  ZVector pa, pb;
  const float distance = zSegmentSegmentClosest(&pa, &pb, &aAxis, &bAxis, 0.0f);
  // The last axis runs between the closest points of the two axis segments, and dividing by their
  // distance gives it unit length. Segments that meet have no such direction; the earlier axes
  // then decide alone.
  if (distance > 0.0f) {
    const ZVector v = Scale(Sub(pb, pa), 1.0f / distance);
    UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, v);
    bInterval(v, &lo, &hi);
    if (!IntervalRule(best, v, alo, ahi, lo, hi)) return 0;
  }
  WriteStatic(&contacts[0], flags, Scale(Add(pa, pb), 0.5f), best.normal, best.overlap, ref);
  return 1;
}

ZShapeLine OrientedAxis(const ZShapeCylinder* c) {
  ZShapeLine axis;
  zAxisLine(&axis, c);
  return axis;
}

}  // namespace

int zcCollideAACylinderCylinder(const void* a, const void* b, const ZVector*, const ZVector*,
                                const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* B = static_cast<const ZShapeCylinder*>(b);
  const ZShapeLine axis = OrientedAxis(B);
  const ZVector u = Normalise(Sub(axis.end, axis.start));
  // The flat caps are square to the axis, so along it the cylinder covers just its height from
  // this value: a start of 5 and a height of 2 give 5 to 7.
  const float start = Dot(u, B->base);
  return UprightAgainstOriented(
      static_cast<const ZShapeAACylinder*>(a), axis,
      [B](const ZVector& n, float* lo, float* hi) { OrientedCylinderInterval(lo, hi, B, n); }, start,
      start + B->height, reference, flags, contacts, capacity);
}

int zcCollideAACylinderCapsule(const void* a, const void* b, const ZVector*, const ZVector*,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* B = static_cast<const ZShapeCapsule*>(b);
  const ZShapeLine axis = OrientedAxis(B);
  const ZVector u = Normalise(Sub(axis.end, axis.start));
  const float start = Dot(u, B->base);
  const float r = B->radius;
  return UprightAgainstOriented(
      static_cast<const ZShapeAACylinder*>(a), axis,
      [axis, r](const ZVector& n, float* lo, float* hi) {
        // A capsule reaches its radius beyond its core segment in whatever direction is asked.
        // Adding a plain r is right only for unit directions, which is what UprightAgainstOriented
        // passes in.
        const float p0 = Dot(n, axis.start), p1 = Dot(n, axis.end);
        *lo = std::fmin(p0, p1) - r;
        *hi = std::fmax(p0, p1) + r;
      },
      start - r, start + B->height + r, reference, flags, contacts, capacity);
}

int zcCollideAACylinderAACapsule(const void* a, const void* b, const ZVector*, const ZVector*,
                                 const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAACylinder*>(a);
  const auto* B = static_cast<const ZShapeAACapsule*>(b);
  const ZVector ref = reference ? *reference : V(A->base.x, A->base.y, A->base.z);
  contacts[0].startOverlap = 0;
  AxisBest best;
  const float rB = B->radius;
  // The capsule's height measures its core only, so the round ends add a radius at each end:
  // height 2 and radius 0.5 span 3.
  if (!IntervalRule(best, V(0, 1, 0), A->base.y, A->base.y + A->height, B->base.y - rB, B->base.y + B->height + rB))
    return 0;
  const ZVector flat = V(B->base.x - A->base.x, 0.0f, B->base.z - A->base.z);
  ZVector u;
  if (Dot(flat, flat) == 0.0f) {
    u = V(1, 0, 0);
    if (!IntervalRule(best, u, -A->radius, A->radius, -rB, rB)) return 0;
  } else {
    u = Normalise(flat);
    const float pa = Dot(u, A->base), pb = Dot(u, B->base);
    if (!IntervalRule(best, u, pa - A->radius, pa + A->radius, pb - rB, pb + rB)) return 0;
  }
  const float top = B->base.y + B->height, cylinderTop = A->base.y + A->height;
  const ZVector pA = V(A->base.x, A->base.y, A->base.z), pB = V(B->base.x, B->base.y, B->base.z);
  ZVector point;
  // Where the cylinder and the capsule's core share some height, the contact sits on the
  // cylinder's side, halfway up the shared part. A cylinder from 0 to 4 and a core from 3 to 7
  // share 3 to 4, so h is 3.5.
  if (A->base.y <= top && B->base.y <= cylinderTop) {
    const float h = (std::fmax(A->base.y, B->base.y) + std::fmin(top, cylinderTop)) * 0.5f;
    point = V(A->base.x + A->radius * u.x, h, A->base.z + A->radius * u.z);
  } else {
    ZVector v;
    // The core now lies wholly above or below the cylinder. If the cylinder's base is not above
    // the core's top, the core must be above, and v runs from the top cap's centre to the core's
    // lower end; otherwise it runs from the base to the core's top. The strict gap in height keeps
    // v from being zero.
    if (A->base.y <= top) {
      v = Sub(pB, V(pA.x, cylinderTop, pA.z));
      point = AddScaled(pB, v, -0.5f);
    } else {
      v = Sub(V(pB.x, top, pB.z), pA);
      point = AddScaled(pA, v, 0.5f);
    }
    v = Normalise(v);
    float alo, ahi;
    UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, v);
    const float e0 = Dot(v, pB), e1 = e0 + B->height * v.y;
    // A round end beside the cap's edge can pass both earlier axes and still be clear, so this
    // slanted axis may yet reject the pair.
    if (!IntervalRule(best, v, alo, ahi, std::fmin(e0, e1) - rB, std::fmax(e0, e1) + rB)) return 0;
  }
  WriteStatic(&contacts[0], flags, point, best.normal, best.overlap, ref);
  return 1;
}

int zcCollideAACylinderTriangle(const void* a, const void* b, const ZVector*, const ZVector*,
                                const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAACylinder*>(a);
  const auto* t = static_cast<const ZShapeTriangle*>(b);
  const ZVector ref = reference ? *reference : V(A->base.x, A->base.y, A->base.z);
  contacts[0].startOverlap = 0;
  AxisBest best;
  auto triangle = [t](const ZVector& n, float* lo, float* hi) {
    const float p0 = Dot(n, t->vertex[0]), p1 = Dot(n, t->vertex[1]), p2 = Dot(n, t->vertex[2]);
    *lo = std::fmin(p0, std::fmin(p1, p2));
    *hi = std::fmax(p0, std::fmax(p1, p2));
  };
  auto test = [&](const ZVector& axis) {
    float alo, ahi, blo, bhi;
    UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, axis);
    triangle(axis, &blo, &bhi);
    return IntervalRule(best, axis, alo, ahi, blo, bhi) != 0;
  };
  if (!test(V(0, 1, 0))) return 0;
  {
    const ZVector n = V(t->normal.x, t->normal.y, t->normal.z);
    float alo, ahi;
    UprightCylinderInterval(&alo, &ahi, A->base, A->radius, A->height, n);
    const float face = Dot(n, t->vertex[0]);
    // All three corners share one value along the face normal, so the triangle's interval is a
    // single number. With the cylinder at -0.5..3 and the face at 0, the overlap is 0.5 along +n:
    // how far the cylinder reaches behind the face.
    if (!IntervalRule(best, n, alo, ahi, face, face)) return 0;
  }
  const ZVector n = V(t->normal.x, t->normal.y, t->normal.z);
  const ZVector edges[3] = {Sub(t->vertex[0], t->vertex[1]), Sub(t->vertex[0], t->vertex[2]),
                            Sub(t->vertex[2], t->vertex[1])};
  for (const ZVector& e : edges) {
    // Each edge gives a horizontal axis at right angles to it, which a vertical edge does not
    // have, and then one lying in the triangle's plane.
    if (e.x != 0.0f || e.z != 0.0f) {
      if (!test(Normalise(V(-e.z, 0.0f, e.x)))) return 0;
    }
    if (!test(Normalise(Cross(e, n)))) return 0;
  }
  for (int i = 0; i < 3; ++i) {
    ZVector d = Sub(t->vertex[i], A->base);
    // This measures d from the nearest point of the cylinder's axis segment instead of from the
    // base. With a height of 4, a d.y of 6 becomes 2, 3 becomes 0, and -1 stays. A corner on the
    // segment itself leaves no direction and is skipped.
    if (d.y > A->height)
      d.y -= A->height;
    else if (d.y > 0.0f)
      d.y = 0.0f;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) continue;
    if (!test(Normalise(d))) return 0;
  }
  ZVector point = Scale(Add(Add(t->vertex[0], t->vertex[1]), t->vertex[2]), 0.33333f);
  point.w = 0.0f;
  WriteStatic(&contacts[0], flags, point, best.normal, best.overlap, ref);
  if (flags & ZCOLLIDE_POINT) contacts[0].point.w = 0.0f;
  return 1;
}

int zcCollideAACylinderAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACylinder*>(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  // The identity orientation keeps the cylinder upright while giving it the type that the line and
  // plane routines expect. The query holds a pointer to this local, so it must not outlive the
  // call.
  const ZShapeCylinder oriented{c->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, c->radius, c->height};
  contacts[0].startOverlap = 0;
  ZBoxFaceQuery q{};
  q.motionA = motionA;
  q.motionB = motionB;
  q.reference = reference ? reference : &oriented.base;
  q.flags = flags;
  q.contacts = contacts;
  q.capacity = capacity;
  q.other = &oriented;
  // The bound extends radius plus height from the base on every axis, which is loose but holds
  // whichever way the cylinder points. Radius 1 and height 3 give 4 each way.
  zVectorSubtractScalar(&q.otherBox[0], &c->base, c->radius + c->height);
  zVectorAddScalar(&q.otherBox[1], &c->base, c->radius + c->height);
  if (motionA) {
    for (int axis = 0; axis < 3; ++axis) {
      const float m = Get(*motionA, axis);
      if (m < 0.0f)
        Set(q.otherBox[0], axis, Get(q.otherBox[0], axis) + m);
      else
        Set(q.otherBox[1], axis, Get(q.otherBox[1], axis) + m);
    }
  }
  const ZVector corners[2] = {box->minimum, box->maximum};
  return FacesAndEdges(corners, zcCollideCylinderLine, zcCollideCylinderPlane, &q);
}

int zcCollideAACylinderBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACylinder*>(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(box->orientation);
  // Turning the cylinder about the box's centre by the inverse orientation lets the box be treated
  // as axis-aligned where it stands. The upright cylinder then takes that inverse as its own
  // orientation.
  const ZShapeCylinder local{RotateAbout(c->base, box->centre, inverse), inverse, c->radius, c->height};
  const ZVector corners[2] = {Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  ZBoxFaceQuery q{};
  q.reference = &local.base;
  // The overlap-only flag is held back from the query and the motions are not passed in, so this
  // is a test at rest. The start overlap is settled below, with the caller's own flags.
  q.flags = flags & ~ZCOLLIDE_OVERLAPONLY;
  q.contacts = contacts;
  q.capacity = capacity;
  q.other = &local;
  zVectorSubtractScalar(&q.otherBox[0], &local.base, c->radius + c->height);
  zVectorAddScalar(&q.otherBox[1], &local.base, c->radius + c->height);
  zCollideWithAABoxFacesAndEdges(corners, zcCollideCylinderLine, zcCollideCylinderPlane, &q);
  if (!q.count) return 0;
  contacts[0].startOverlap = 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector ref = reference ? *reference : V(c->base.x, c->base.y, c->base.z);
  ZContact* out = &contacts[0];
  // The contact was found in the box's frame. Points go back by turning about the box's centre,
  // while a normal is only turned; the depth is a length and needs no change.
  if (flags & ZCOLLIDE_POINT) out->point = RotateAbout(out->point, box->centre, box->orientation);
  if (flags & ZCOLLIDE_TIME) out->time = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) out->normal = Rotate(out->normal, box->orientation);
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = ref;
  return 1;
}

namespace {

// Only the base is carried over; radius, height and the upright axis stay. That suits a matrix
// that moves without tilting or scaling, which is why zcCollideAACylinderMesh sends turned meshes
// elsewhere. Working on a copy lets out and primitive be the same object.
void AACylinderTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* c = static_cast<const ZShapeAACylinder*>(primitive);
  ZShapeAACylinder moved = *c;
  moved.base = TransformPoint(*m, c->base);
  *static_cast<ZShapeAACylinder*>(out) = moved;
}

// Declared ahead because the class table names this callback and the callback in turn passes the
// table on.
int AACylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kAACylinderClass = {
    "zcCollideAACylinderMesh", AACylinderTransform, zAACylinderSweptBounds, zcCollideAACylinderTriangle,
    AACylinderSubMesh,         nullptr,             zcCollideAACylinderMesh,
};

int AACylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kAACylinderClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

int zcCollideAACylinderMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* c = static_cast<const ZShapeAACylinder*>(a);
  const auto* mesh = static_cast<const ZCollisionMesh*>(b);
  if ((*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & ZCOLLISIONMESH_ORIENTED) ||
      mesh->layout == ZCOLLISIONMESH_HIERARCHY) {
    // Turned meshes and sub-meshes meet the cylinder as an oriented one.
    const ZShapeCylinder oriented{c->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, c->radius, c->height};
    return zcCollideCylinderMesh(&oriented, b, motionA, motionB, reference, flags, contacts, capacity);
  }
  const int count = zCollisionMeshFrame(&kAACylinderClass, a, mesh, motionA, motionB, reference, flags, contacts,
                                        capacity);
  // Depths are sorted on only when the caller asked for them, and fewer than two contacts need no
  // order.
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}
