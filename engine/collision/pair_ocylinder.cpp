// An oriented cylinder or cone against the other shapes. Most cells carry the
// pair into the shape's own frame, where it stands upright, and use the
// upright routines; the cone has its own plane and box tests and otherwise
// collides as the cylinder of its size.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace {

// Largest finite float, the start value for the cone's least overlap against a box.
constexpr float kLargest = 3.4028235e38f;

// Serves the cones as well: ZShapeCone and ZShapeCylinder pointers are used interchangeably in
// both directions here, so the two names must stay one type.
const ZShapeCylinder* AsCylinder(const void* a) { return static_cast<const ZShapeCylinder*>(a); }

ZVector Base(const ZShapeCylinder* c) { return V(c->base.x, c->base.y, c->base.z); }

// The upright shape in its own frame: turning about the base keeps the base.
ZShapeAACylinder Upright(const ZShapeCylinder* c) { return ZShapeAACylinder{Base(c), c->radius, c->height}; }

// Contacts found in a shape's frame (turned about `centre` by the conjugate
// of q) carried back: static contacts, the first marking a start overlap.
int BackFromFrame(int count, const ZVector& centre, const ZQuaternion& q, bool aboutCentre, const ZVector& ref,
                  const ZVector* motionA, const ZVector* motionB, std::uint32_t flags, ZContact* contacts) {
  // With no contacts the array is left alone, so callers need not check the count first.
  if (!count) return 0;
  contacts[0].startOverlap = 0;
  // The inner test ran without motions, so the start overlap is decided here from the real ones.
  // If it is marked, a single contact is returned and its point and normal are not carried back.
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  for (int i = 0; i < count; ++i) {
    ZContact* c = &contacts[i];
    // aboutCentre must match how the caller built the frame. For centre (5, 0, 0) and a half turn
    // about y, a frame that kept the centre in place holds the point as (6, 0, 0) and turns it to
    // (4, 0, 0). A frame with the centre at its origin holds the same point as (1, 0, 0), turned
    // to (-1, 0, 0) and shifted to (4, 0, 0).
    if (flags & ZCOLLIDE_POINT)
      c->point = aboutCentre ? RotateAbout(c->point, centre, q) : Add(Rotate(c->point, q), centre);
    if (flags & ZCOLLIDE_NORMAL) c->normal = Rotate(c->normal, q);
    if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
    // Whatever reference the inner test used belonged to the frame, so the world reference is
    // written over it.
    if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = ref;
  }
  return count;
}

// Without a reference from the caller, the shape's own base in world space stands in.
ZVector Reference(const ZVector* reference, const ZShapeCylinder* c) { return reference ? *reference : Base(c); }

void GrowByMotion(ZVector* box, const ZVector* motion) {
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motion, axis);
    // Just the side the motion heads for moves: a span of -5..5 with motion -2 becomes -7..5. The
    // w components are left as they are.
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

}  // namespace

ZC_REVERSE_ROUTINE(zcCollideCylinderPoint, zcCollidePointCylinder, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideConePoint, zcCollidePointCone, 0, 0)

int zcCollideCylinderLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // The work is done by the cell with the classes swapped, line first and cylinder second.
  return ReverseThroughCell(ZCOLCLASS_LINE, ZCOLCLASS_CYLINDER, "Cylinder", "Line", 0, a, b, motionA, motionB,
                            reference, flags, contacts, capacity);
}

int zcCollideConeLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_LINE, ZCOLCLASS_CONE, "Cone", "Line", 0, a, b, motionA, motionB, reference,
                            flags, contacts, capacity);
}

int zcCollideCylinderSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // Next to no radius: test the centre as a point and leave the sphere routine out of it.
  if (sphere->radius < kPairDegenerate)
    return zcCollideCylinderPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereCylinder, 0, 0, a, b, motionA, motionB, reference, flags, contacts,
                          capacity);
}

int zcCollideConeSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // The same cut-off as for the cylinder, with the cone's own point routine.
  if (sphere->radius < kPairDegenerate)
    return zcCollideConePoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereCone, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// The mirror is a static test: the motions only tell that something moves.
ZC_REVERSE_ROUTINE(zcCollideCylinderAACylinder, zcCollideAACylinderCylinder, 0, 0)

int zcCollideCylinderPlane(const void* a, const void* b, const ZVector* motionA, const ZVector*,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCylinder* c = AsCylinder(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZQuaternion inverse = Conjugate(c->orientation);
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const ZVector localN = Rotate(n, inverse);
  // normal * distance is a point on the plane for a unit normal. It is turned about the base,
  // which keeps the base in place, so the upright shape can use its world base unchanged.
  const ZVector onPlane = RotateAbout(Scale(n, plane->distance), Base(c), inverse);
  // The distance must be taken again after the turn. For normal (0, 1, 0), distance 2, base (0, 5,
  // 0) and a half turn about x, the point (0, 2, 0) goes to (0, 8, 0) and the normal to (0, -1,
  // 0), so the distance is -8. The base stays 3 in front of the plane in both frames.
  const ZShapePlane local{{localN.x, localN.y, localN.z}, Dot(localN, onPlane)};
  ZVector turned;
  // Stays null when a does not move, so the upright routine can tell rest from motion. The turned
  // vector is declared outside the branch because the pointer is used after it.
  const ZVector* localMotion = nullptr;
  if (motionA) {
    turned = Rotate(*motionA, inverse);
    localMotion = &turned;
  }
  const ZVector ref = Reference(reference, c);
  const ZShapeAACylinder upright = Upright(c);
  // Unlike the other framed cells, this one passes the caller's flags and a's motion straight
  // through, so the start overlap is settled inside the upright routine. The second motion is not
  // passed on.
  const int count = zcCollideAACylinderPlane(&upright, &local, localMotion, nullptr, &ref, flags, contacts, capacity);
  // An overlap-only answer carries no point or normal to turn back.
  if (count == 1 && (flags & ZCOLLIDE_OVERLAPONLY) && contacts[0].startOverlap) return 1;
  for (int i = 0; i < count; ++i) {
    ZContact* out = &contacts[i];
    // The reverse of the turn applied to the plane: about the base for points, a plain rotation
    // for normals.
    if (flags & ZCOLLIDE_POINT) out->point = RotateAbout(out->point, Base(c), c->orientation);
    if (flags & ZCOLLIDE_NORMAL) out->normal = Rotate(out->normal, c->orientation);
    // The upright plane test is static: time 0, the reference as it stands.
    if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = ref;
  }
  return count;
}

int zcCollideCylinderTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCylinder* c = AsCylinder(a);
  const auto* t = static_cast<const ZShapeTriangle*>(b);
  const ZQuaternion inverse = Conjugate(c->orientation);
  ZShapeTriangle local;
  // The vertices are turned about the base and not shifted to the origin, which is why
  // BackFromFrame is told true for aboutCentre below.
  for (int i = 0; i < 3; ++i) local.vertex[i] = RotateAbout(t->vertex[i], Base(c), inverse);
  // The normal is a direction, so it is turned without regard to the base.
  local.normal = Rotate(t->normal, inverse);
  const ZShapeAACylinder upright = Upright(c);
  // A static test with the overlap-only flag removed; BackFromFrame then applies the real flags
  // and motions.
  const int count = zcCollideAACylinderTriangle(&upright, &local, nullptr, nullptr, nullptr,
                                                flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  return BackFromFrame(count, Base(c), c->orientation, true, Reference(reference, c), motionA, motionB, flags,
                       contacts);
}

int zcCollideCylinderAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCylinder* c = AsCylinder(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  const ZVector ref = Reference(reference, c);
  contacts[0].startOverlap = 0;
  // This cell stays in world space and tests the box face by face and edge by edge, with the plane
  // and line cells as callbacks. Value-initialising the query starts its contact count at zero.
  ZBoxFaceQuery q{};
  q.motionA = motionA;
  q.motionB = motionB;
  // The query holds a pointer to the local ref, so it must not outlive this call.
  q.reference = &ref;
  q.flags = flags;
  q.contacts = contacts;
  q.capacity = capacity;
  q.other = a;
  // otherBox bounds the cylinder in any orientation: no point of it is farther from the base than
  // radius + height.
  zVectorSubtractScalar(&q.otherBox[0], &c->base, c->radius + c->height);
  zVectorAddScalar(&q.otherBox[1], &c->base, c->radius + c->height);
  // The bounds take in a's motion, so that they also cover the places the cylinder moves through.
  GrowByMotion(q.otherBox, motionA);
  const ZVector corners[2] = {box->minimum, box->maximum};
  return FacesAndEdges(corners, zcCollideCylinderLine, zcCollideCylinderPlane, &q);
}

int zcCollideCylinderBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCylinder* c = AsCylinder(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(box->orientation);
  ZShapeCylinder local = *c;
  // The cylinder is carried into the box's frame, where the box is centred on the origin and its
  // corners are plus and minus the half extents.
  local.base = Rotate(Sub(c->base, box->centre), inverse);
  // The same inverse turn as for the base, so the cylinder's pose relative to the box is kept.
  zQuaternionMultiply(&local.orientation, &c->orientation, &inverse);
  const ZVector corners[2] = {V(-box->halfExtents.x, -box->halfExtents.y, -box->halfExtents.z),
                              V(box->halfExtents.x, box->halfExtents.y, box->halfExtents.z)};
  ZBoxFaceQuery q{};
  // The reference is given in the box's frame, like the rest of this query; BackFromFrame later
  // writes the world one. The motions stay null, which makes the query static.
  q.reference = &local.base;
  q.flags = flags & ~ZCOLLIDE_OVERLAPONLY;
  q.contacts = contacts;
  q.capacity = capacity;
  q.other = &local;
  // Radius and height are the same in both frames, so c's values serve for the local copy too.
  zVectorSubtractScalar(&q.otherBox[0], &local.base, c->radius + c->height);
  zVectorAddScalar(&q.otherBox[1], &local.base, c->radius + c->height);
  zCollideWithAABoxFacesAndEdges(corners, zcCollideCylinderLine, zcCollideCylinderPlane, &q);
  // The routine above leaves its result in q.count. aboutCentre is false because the box centre
  // was moved to the origin.
  return BackFromFrame(q.count, V(box->centre.x, box->centre.y, box->centre.z), box->orientation, false,
                       Reference(reference, c), motionA, motionB, flags, contacts);
}

namespace {

// B's frame: B upright at the origin, A carried in; `upright` tests there.
int InOrientedFrame(ZPairRoutine upright, const ZShapeCylinder* A, const ZShapeCylinder* B, const ZVector* motionA,
                    const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                    int capacity) {
  // Shared by the cylinder and cone pairs; the routine passed in decides how both shapes are read.
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(B->orientation);
  ZShapeCylinder local = *A;
  // B's base becomes the origin and B's axis +y; A keeps its position and turn relative to B.
  local.base = Rotate(Sub(A->base, B->base), inverse);
  zQuaternionMultiply(&local.orientation, &A->orientation, &inverse);
  // For two cones this record reaches the cone routine through an untyped pointer, so upright
  // cylinders and upright cones must keep the same layout.
  const ZShapeAACylinder uprightB{V(0.0f, 0.0f, 0.0f), B->radius, B->height};
  const int count =
      upright(&local, &uprightB, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  // The frame was B's, so B's base and orientation undo it, while the default reference is A's
  // base as in the other cells.
  return BackFromFrame(count, Base(B), B->orientation, false, Reference(reference, A), motionA, motionB, flags,
                       contacts);
}

}  // namespace

int zcCollideCylinderCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Lands in the oriented-against-upright cell, which itself reverses the upright-against-oriented
  // one.
  return InOrientedFrame(zcCollideCylinderAACylinder, AsCylinder(a), AsCylinder(b), motionA, motionB, reference,
                         flags, contacts, capacity);
}

namespace {

// The cylinder's frame: the cylinder upright at the origin, the capsule carried in.
int CylinderCapsuleFrame(const ZShapeCylinder* c, const ZShapeCapsule& capsule, const ZVector* motionA,
                         const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                         int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(c->orientation);
  // A copy, so the caller's capsule is not altered; its radius and height carry over as they are.
  ZShapeCapsule local = capsule;
  local.base = Rotate(Sub(capsule.base, c->base), inverse);
  zQuaternionMultiply(&local.orientation, &capsule.orientation, &inverse);
  const ZShapeAACylinder upright{V(0.0f, 0.0f, 0.0f), c->radius, c->height};
  // The cylinder stays the first shape here, as in the calling cells, so the normals need turning
  // back but no change of sign.
  const int count = zcCollideAACylinderCapsule(&upright, &local, nullptr, nullptr, nullptr,
                                               flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  return BackFromFrame(count, Base(c), c->orientation, false, Reference(reference, c), motionA, motionB, flags,
                       contacts);
}

}  // namespace

int zcCollideCylinderAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* capsule = static_cast<const ZShapeAACapsule*>(b);
  // The identity quaternion leaves +y where it is, so an upright capsule becomes an oriented one
  // and both kinds share the same path.
  const ZShapeCapsule oriented{capsule->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, capsule->radius, capsule->height};
  return CylinderCapsuleFrame(AsCylinder(a), oriented, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideCylinderCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return CylinderCapsuleFrame(AsCylinder(a), *static_cast<const ZShapeCapsule*>(b), motionA, motionB, reference,
                              flags, contacts, capacity);
}

// ---------------------------------------------------------------------------
// Cones

void zAAConeSupportPoint(ZVector* out, const ZVector* d, const ZShapeAACone* cone) {
  // Squared length of the horizontal part of d. Zero means d is vertical and points to no place on
  // the rim, in which case a downward d yields the centre of the base.
  const float q = d->x * d->x + d->z * d->z;
  const ZVector base = V(cone->base.x, cone->base.y, cone->base.z);
  if (d->y > 0.0f && q * cone->radius < d->y * cone->height) {
    *out = V(base.x, base.y + cone->height, base.z);
  } else if (q == 0.0f) {
    *out = base;
  } else {
    // Stretches the horizontal part of d to the radius, giving the rim point on that side. With
    // radius 10 and a horizontal part of (3, 4), k is 10 / 5 = 2 and the offset (6, 8). The zero
    // case has been dealt with above, so the root is not zero.
    const float k = cone->radius / std::sqrt(q);
    *out = V(base.x + k * d->x, base.y, base.z + k * d->z);
  }
}

// Projects the cone on n: the base disc covers u - t to u + t, the apex is one value, and the span
// is the hull of the two. An upright cone at the origin with radius 3 and height 4 gives -3..3 for
// n = (1, 0, 0) and 0..4 for n = (0, 1, 0).
void zConeInterval(float* lo, float* hi, const ZShapeCone* cone, const ZVector* n) {
  const float u = Dot(*n, cone->base);
  const ZVector local = Rotate(*n, Conjugate(cone->orientation));
  // The disc's half width depends on the part of n lying across the cone's axis; along the axis it
  // is zero.
  const float t = cone->radius * std::sqrt(local.x * local.x + local.z * local.z);
  const float apex = u + cone->height * local.y;
  *lo = std::fmin(u - t, apex);
  *hi = std::fmax(u + t, apex);
}

namespace {

// The cone's farthest point along -n.
ZVector ConeDeepest(const ZShapeCone* cone, const ZVector& n) {
  const ZQuaternion inverse = Conjugate(cone->orientation);
  // The support point is sought in the cone's own frame with the base at the origin, then turned
  // and shifted back to the world.
  const ZVector d = Rotate(V(-n.x, -n.y, -n.z), inverse);
  const ZShapeAACone upright{V(0.0f, 0.0f, 0.0f), cone->radius, cone->height};
  ZVector p;
  zAAConeSupportPoint(&p, &d, &upright);
  return Add(Rotate(p, cone->orientation), Base(cone));
}

}  // namespace

int zcCollideConePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCone* cone = AsCylinder(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  contacts[0].startOverlap = 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  float lo, hi;
  zConeInterval(&lo, &hi, cone, &n);
  // The cone must reach strictly behind the plane; a mere touch is no contact, unlike the
  // capsule's plane test. A NaN bound also ends here.
  if (!(lo < plane->distance)) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  // One contact at most, at the deepest point. With lo = -1 and the plane at distance 0 the depth
  // is 1.
  WriteStatic(&contacts[0], flags, ConeDeepest(cone, n), n, plane->distance - lo, Reference(reference, cone));
  return 1;
}

int zcCollideConeAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCone* cone = AsCylinder(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  contacts[0].startOverlap = 0;
  // Box centre and half extents, used to project the box on the cone's slanted axis.
  const ZVector g = Scale(Add(box->minimum, box->maximum), 0.5f);
  const ZVector m = Scale(Sub(box->maximum, box->minimum), 0.5f);
  float best = kLargest;
  ZVector bestNormal = V(0.0f, 0.0f, 1.0f);
  // Each call may end the query: false means a gap on that axis. Otherwise the smallest overlap so
  // far and its direction are kept for the contact.
  auto test = [&](const ZVector& u, float a0, float a1, float b0, float b1, bool first) {
    if (b1 < a0 || a1 < b0) return false;
    float overlap;
    ZVector normal;
    // The normal points the way the cone has to move: +u if the box's span ends below the cone's,
    // otherwise -u. Cone 2..6 against box 0..3 gives +u and 1.
    if (b1 < a1) {
      overlap = b1 - a0;
      normal = V(u.x, u.y, u.z);
    } else {
      overlap = a1 - b0;
      normal = V(-u.x, -u.y, -u.z);
    }
    // The first axis is recorded unconditionally; a later one has to be strictly better, so ties
    // stay with the cone's axis.
    if (first || overlap < best) {
      best = overlap;
      bestNormal = normal;
    }
    return true;
  };
  const ZVector axis = Rotate(V(0.0f, 1.0f, 0.0f), cone->orientation);
  const float start = Dot(axis, cone->base);
  const float mid = Dot(g, axis);
  const float R = std::fabs(axis.x) * m.x + std::fabs(axis.y) * m.y + std::fabs(axis.z) * m.z;
  // The base disc is square to the axis and projects to the single value start, and the apex to
  // start + height, so no radius enters this span.
  if (!test(axis, start, start + cone->height, mid - R, mid + R, true)) return 0;
  for (int j = 0; j < 3; ++j) {
    ZVector e = V(0.0f, 0.0f, 0.0f);
    Set(e, j, 1.0f);
    float lo, hi;
    // Along the box's axes the cone's span is not symmetric about its base, so base disc and apex
    // are projected together.
    zConeInterval(&lo, &hi, cone, &e);
    if (!test(e, lo, hi, Get(box->minimum, j), Get(box->maximum, j), false)) return 0;
  }
  // Comes after every axis has been tested, because a start overlap must not be marked for
  // separated shapes.
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  // The normal of least overlap also picks the point: the cone's farthest point against that
  // normal.
  WriteStatic(&contacts[0], flags, ConeDeepest(cone, bestNormal), bestNormal, best, Reference(reference, cone));
  return 1;
}

int zcCollideConeBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const ZShapeCone* cone = AsCylinder(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(box->orientation);
  // Copying the cone keeps radius and height; the base and orientation are then replaced by those
  // in the box's frame.
  ZShapeCone local = *cone;
  local.base = Rotate(Sub(cone->base, box->centre), inverse);
  zQuaternionMultiply(&local.orientation, &cone->orientation, &inverse);
  const ZShapeAABox frame{V(-box->halfExtents.x, -box->halfExtents.y, -box->halfExtents.z),
                          V(box->halfExtents.x, box->halfExtents.y, box->halfExtents.z)};
  // Static and without the overlap-only flag, so that a full contact comes back to be carried to
  // the world.
  const int count =
      zcCollideConeAABox(&local, &frame, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  // The box centre was the frame's origin, hence false; the default reference is the cone's world
  // base.
  return BackFromFrame(count, V(box->centre.x, box->centre.y, box->centre.z), box->orientation, false,
                       Reference(reference, cone), motionA, motionB, flags, contacts);
}

int zcCollideConeAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_AACONE, ZCOLCLASS_CONE, "Cone", "AACone", 0, a, b, motionA, motionB,
                            reference, flags, contacts, capacity);
}

int zcCollideConeCone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Cone b is stood upright at the origin and the pair goes through the oriented-against-upright
  // cell, just as for two cylinders.
  return InOrientedFrame(zcCollideConeAACone, AsCylinder(a), AsCylinder(b), motionA, motionB, reference, flags,
                         contacts, capacity);
}

// ---------------------------------------------------------------------------
// Bounds and meshes

void zCylinderSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const ZShapeCylinder* c = AsCylinder(shape);
  // A cube about the base that holds for any orientation: with radius 3 and height 4 the farthest
  // rim point is 5 away, and the cube reaches 7. Loose, but it needs no rotation.
  zVectorSubtractScalar(&box[0], &c->base, c->radius + c->height);
  zVectorAddScalar(&box[1], &c->base, c->radius + c->height);
  box[0].w = box[1].w = 1.0f;
  // The growth touches x, y and z alone, so the w of 1 set above survives.
  GrowByMotion(box, motionA);
}

void zConeSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference) {
  // A cone lies inside the cylinder of the same base, radius and height, so that cylinder's bounds
  // cover it.
  zCylinderSweptBounds(shape, box, motionA, motionB, reference);
}

namespace {

// Bounds a set of points given in the shape's frame. The box encloses the shape as long as the
// points' convex hull does.
void BoundsOfCorners(const ZShapeCylinder* c, const ZVector* corners, int count, ZVector* box) {
  for (int i = 0; i < count; ++i) {
    const ZVector p = Add(Rotate(corners[i], c->orientation), Base(c));
    // The first corner starts both ends of the box, so no sentinel values are needed; with a count
    // of zero the box would stay unwritten.
    if (i == 0) {
      box[0] = p;
      box[1] = p;
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) {
      Set(box[0], axis, std::fmin(Get(box[0], axis), Get(p, axis)));
      Set(box[1], axis, std::fmax(Get(box[1], axis), Get(p, axis)));
    }
  }
}

}  // namespace

void zCylinderBounds(const void* shape, ZVector* box) {
  const ZShapeCylinder* c = AsCylinder(shape);
  const float r = c->radius, h = c->height;
  // The corners of the square prism around the cylinder, so the box can be larger than the
  // tightest one. With radius 1, upright but turned 45 degrees about its own axis, it reaches
  // about 1.414 sideways where the cylinder reaches 1.
  const ZVector corners[8] = {V(-r, 0, -r), V(r, 0, -r), V(-r, h, -r), V(r, h, -r),
                              V(-r, 0, r),  V(r, 0, r),  V(-r, h, r),  V(r, h, r)};
  BoundsOfCorners(c, corners, 8, box);
}

void zConeBounds(const void* shape, ZVector* box) {
  const ZShapeCone* c = AsCylinder(shape);
  const float r = c->radius;
  // The square around the base disc plus the apex: a pyramid that encloses the cone, with fewer
  // points than the full prism.
  const ZVector corners[5] = {V(-r, 0, -r), V(r, 0, -r), V(-r, 0, r), V(r, 0, r), V(0, c->height, 0)};
  BoundsOfCorners(c, corners, 5, box);
}

namespace {

void CylinderTransform(void* out, const void* primitive, const ZMatrix* m) {
  const ZShapeCylinder* c = AsCylinder(primitive);
  // Radius and height stay as they were, whatever scale the matrix holds. Storing the finished
  // copy last lets out and primitive be the same object.
  ZShapeCylinder moved = *c;
  moved.base = TransformPoint(*m, c->base);
  moved.orientation = TurnOrientation(c->orientation, *m);
  *static_cast<ZShapeCylinder*>(out) = moved;
}

// Needed ahead of the table, which points to this function while the function points back to the
// table.
int CylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

// The cylinder's entry for the shared mesh code, with its transform, swept bounds and triangle
// test; the mesh routine itself is part of it.
const ZMeshFrameClass kCylinderClass = {
    "zcCollideCylinderMesh", CylinderTransform, zCylinderSweptBounds, zcCollideCylinderTriangle,
    CylinderSubMesh,         nullptr,           zcCollideCylinderMesh,
};

int CylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  // The user pointer is taken to be a ZMeshQuery without a check, so other data must not be
  // passed.
  return zCollisionMeshFrameSubMesh(&kCylinderClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

// Gives code outside this file a way to the file-local callback; the node is accepted for the
// signature and not used.
int zCollideCylinderSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user) {
  return CylinderSubMesh(matrix, subMesh, node, user);
}

int zcCollideCylinderMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const int count = zCollisionMeshFrame(&kCylinderClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB,
                                        reference, flags, contacts, capacity);
  // Sorting reads the depths, which are requested by this flag, and fewer than two contacts need
  // no order.
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}
