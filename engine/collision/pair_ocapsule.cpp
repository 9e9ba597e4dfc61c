// An oriented capsule against the other shapes: the plane test of its two end
// spheres, the separating-axis test against boxes, the distance of two axes
// against capsules; the other cells reverse the opposite cell.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace {

// Largest finite float, the starting value for the least overlap; the first axis tested replaces
// it whatever its own overlap is.
constexpr float kLargest = 3.4028235e38f;

const ZShapeCapsule* AsCapsule(const void* a) { return static_cast<const ZShapeCapsule*>(a); }

ZVector Base(const ZShapeCapsule* c) { return V(c->base.x, c->base.y, c->base.z); }

// The second end sphere is found at base + axis * height, and projections on this axis are used as
// distances, so the orientation must be a unit quaternion.
ZVector AxisOf(const ZShapeCapsule* c) { return Rotate(V(0.0f, 1.0f, 0.0f), c->orientation); }

// The capsule's deepest point along -normal: on the end sphere that way, or
// halfway up when the normal lies across the axis.
ZVector DeepestPoint(const ZShapeCapsule* c, const ZVector& normal) {
  // The choice is made in the capsule's own frame, where the axis is +y. With radius 1, height 4
  // and a local normal of (0, -1, 0), p starts at (0, 1, 0), down is 1 and the height is added,
  // giving (0, 5, 0), the tip of the top sphere.
  const ZVector local = Rotate(normal, Conjugate(c->orientation));
  ZVector p = Scale(local, -c->radius);
  const float down = -local.y;
  // Below -0.01 the base sphere is the deep one and p already lies on it. The band between the
  // limits gives a side contact its point at mid-height instead of at whichever end rounding
  // happens to favour.
  if (down > 0.01f)
    p.y += c->height;
  else if (down > -0.01f)
    p.y += c->height * 0.5f;
  return Add(Rotate(p, c->orientation), Base(c));
}

}  // namespace

ZC_REVERSE_ROUTINE(zcCollideCapsulePoint, zcCollidePointCapsule, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideCapsuleLine, zcCollideLineCapsule, 0, 0)

int zcCollideCapsuleTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_CAPSULE, "Capsule", "Triangle", 0, a, b, motionA, motionB,
                            reference, flags, contacts, capacity);
}

int zcCollideCapsuleAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_AACYLINDER, ZCOLCLASS_CAPSULE, "Capsule", "AACylinder", 0, a, b, motionA,
                            motionB, reference, flags, contacts, capacity);
}

int zcCollideCapsuleCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return ReverseThroughCell(ZCOLCLASS_CYLINDER, ZCOLCLASS_CAPSULE, "Capsule", "Cylinder", 0, a, b, motionA, motionB,
                            reference, flags, contacts, capacity);
}

int zcCollideCapsuleSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere with next to no radius is tested as the point at its centre.
  if (sphere->radius < kPairDegenerate)
    return zcCollideCapsulePoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereCapsule, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideCapsulePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZShapeCapsule* c = AsCapsule(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float d = plane->distance, r = c->radius;
  const ZVector ref = reference ? *reference : Base(c);
  const ZVector ends[2] = {Base(c), AddScaled(Base(c), AxisOf(c), c->height)};
  // The motions do not move the end spheres: both are tested where they stand, and a motion merely
  // turns a hit into a start overlap.
  const bool swept = motionA || motionB;
  int count = 0;
  for (int i = 0; i < 2 && count < capacity; ++i) {
    const float s = Dot(n, ends[i]);
    // Touching counts, as s == d + r gives a contact of depth 0. The negated form also skips an
    // end whose projection is NaN.
    if (!(s <= d + r)) continue;
    ZContact* out = &contacts[count];
    out->startOverlap = swept ? 1 : 0;
    // An overlap query is answered by the first end that touches; point, normal and depth stay
    // unwritten.
    if (swept && (flags & ZCOLLIDE_OVERLAPONLY)) return 1;
    // With d = 0 and r = 1, a centre at s = 0.4 is dropped onto the plane and gets depth 0.6. A
    // centre at s = -2 is already behind the plane, so it is the point itself, with depth 3.
    const ZVector point = s <= d ? ends[i] : AddScaled(ends[i], n, -(s - d));
    WriteStatic(out, flags, point, n, d + r - s, ref);
    ++count;
  }
  return count;
}

int zcCollideCapsuleAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZShapeCapsule* c = AsCapsule(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  // g is the box centre and m its half extents, the form boxSpan needs to project the box on a
  // slanted axis.
  const ZVector g = Scale(Add(box->minimum, box->maximum), 0.5f);
  const ZVector m = Scale(Sub(box->maximum, box->minimum), 0.5f);
  const ZVector axis = AxisOf(c);
  const ZVector e0 = Base(c), e1 = AddScaled(e0, axis, c->height);
  const float r = c->radius;
  float best = kLargest;
  ZVector bestNormal = V(0.0f, 0.0f, 1.0f);
  // Spans (a0, a1) of the capsule and (b0, b1) of the box; false when apart.
  auto test = [&](const ZVector& u, float a0, float a1, float b0, float b1, bool first) {
    // One separating axis settles the whole query, so each caller returns 0 on false. Spans that
    // just touch are not apart; they overlap by 0.
    if (b1 < a0 || a1 < b0) return false;
    float overlap;
    ZVector normal;
    // The span that ends higher decides the push. Capsule 2..6 against box 0..3 gives overlap 3 -
    // 2 = 1 with normal +u; capsule 0..3 against box 2..6 gives 3 - 2 = 1 with normal -u.
    if (b1 < a1) {
      overlap = b1 - a0;
      normal = V(u.x, u.y, u.z);
    } else {
      overlap = a1 - b0;
      normal = V(-u.x, -u.y, -u.z);
    }
    // The strict comparison keeps the earlier axis on a tie, so the capsule's own axis wins over
    // the cross products, and those over the box's axes.
    if (first || overlap < best) {
      best = overlap;
      bestNormal = normal;
    }
    return true;
  };
  auto boxSpan = [&](const ZVector& u, float* b0, float* b1) {
    const float mid = Dot(g, u);
    // Half the box's width along u. For u = (0.6, 0.8, 0) and m = (1, 2, 3) it is 0.6 + 1.6 = 2.2.
    const float R = std::fabs(u.x) * m.x + std::fabs(u.y) * m.y + std::fabs(u.z) * m.z;
    *b0 = mid - R;
    *b1 = mid + R;
  };
  float b0, b1;
  boxSpan(axis, &b0, &b1);
  const float start = Dot(axis, e0);
  // Along its own axis the capsule reaches one radius past each end centre. This call passes first
  // = true, so it has to stay the first one made.
  if (!test(axis, start - r, start + c->height + r, b0, b1, true)) return 0;
  for (int i = 0; i < 3; ++i) {
    ZVector e = V(0.0f, 0.0f, 0.0f);
    Set(e, i, 1.0f);
    // The result is square to the capsule's axis, so both end centres project to the same value
    // and the span is just p - r to p + r.
    const ZVector k = Cross(axis, e);
    const float len = std::sqrt(Dot(k, k));
    // The axis runs along this box edge, so the cross product has no usable direction and the
    // division below would blow up.
    if (len < 0.0001f) continue;
    // Unit length makes this overlap a true distance, comparable with those of the other axes.
    const ZVector u = Scale(k, 1.0f / len);
    const float p = Dot(u, e0);
    boxSpan(u, &b0, &b1);
    if (!test(u, p - r, p + r, b0, b1, false)) return 0;
  }
  for (int j = 0; j < 3; ++j) {
    ZVector e = V(0.0f, 0.0f, 0.0f);
    Set(e, j, 1.0f);
    // On a box axis either end of the capsule may be the lower one, hence fmin and fmax; the box's
    // span is read straight from its corners.
    const float p0 = Get(e0, j), p1 = Get(e1, j);
    if (!test(e, std::fmin(p0, p1) - r, std::fmax(p0, p1) + r, Get(box->minimum, j), Get(box->maximum, j), false))
      return 0;
  }
  // Reached once no axis separates the shapes. When this reports true, the contact is left without
  // the point, normal and depth written below.
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector ref = reference ? *reference : Base(c);
  WriteStatic(&contacts[0], flags, DeepestPoint(c, bestNormal), bestNormal, best, ref);
  return 1;
}

int zcCollideCapsuleBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZShapeCapsule* c = AsCapsule(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  // Work in the box's frame, where it is axis-aligned about the origin. The conjugate undoes the
  // box's turn as long as its quaternion has unit length.
  const ZQuaternion inverse = Conjugate(box->orientation);
  ZShapeCapsule local = *c;
  local.base = Rotate(Sub(c->base, box->centre), inverse);
  // The orientation takes the same inverse turn as the base, so the capsule keeps its pose
  // relative to the box.
  zQuaternionMultiply(&local.orientation, &c->orientation, &inverse);
  const ZShapeAABox frame{V(-box->halfExtents.x, -box->halfExtents.y, -box->halfExtents.z),
                          V(box->halfExtents.x, box->halfExtents.y, box->halfExtents.z)};
  // The inner test runs without motions and without the overlap-only flag, so it writes a full
  // static contact in the box's frame. The caller's own flags and motions are applied afterwards.
  const int count =
      zcCollideCapsuleAABox(&local, &frame, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  if (!count) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector ref = reference ? *reference : Base(c);
  const ZVector centre = V(box->centre.x, box->centre.y, box->centre.z);
  for (int i = 0; i < count; ++i) {
    ZContact* out = &contacts[i];
    // The inner call was given no reference and used the capsule's base in the box's frame, so the
    // second point is replaced by the world one.
    if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = ref;
    if (flags & ZCOLLIDE_POINT) out->point = Add(Rotate(out->point, box->orientation), centre);
    if (flags & ZCOLLIDE_TIME) out->time = 0.0f;
    // The normal is a direction: it is turned back but, unlike the point, not shifted by the
    // centre.
    if (flags & ZCOLLIDE_NORMAL) out->normal = Rotate(out->normal, box->orientation);
  }
  return count;
}

namespace {

// Two capsules by the closest points of their axes.
int CapsuleAxes(const ZShapeCapsule* c, const ZShapeLine& other, float otherRadius, const ZVector* motionA,
                const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZShapeLine mine{Base(c), AddScaled(Base(c), AxisOf(c), c->height)};
  const float sum = c->radius + otherRadius;
  ZVector s, o;
  // The sum of the radii goes in as the reach, and a negative result is taken as a miss.
  const float distance = zSegmentSegmentClosest(&s, &o, &mine, &other, sum);
  if (distance < 0.0f) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  // The gap runs from the other capsule's axis to this one's, so the normal points towards shape
  // a.
  const ZVector gap = Sub(s, o);
  ZVector normal = gap;
  // Where the axes cross, the gap is zero and has no direction, so the normal is the zero vector.
  // A raw normal keeps the gap's length.
  if (!(flags & ZCOLLIDE_RAWNORMAL)) normal = Dot(gap, gap) > 0.0f ? Normalise(gap) : V(0.0f, 0.0f, 0.0f);
  const ZVector ref = reference ? *reference : Base(c);
  // The point lies midway between the two axis points, not on either surface. Radii 1 and 2 at
  // distance 2.5 give depth 0.5.
  WriteStatic(&contacts[0], flags, Scale(Add(s, o), 0.5f), normal, sum - distance, ref);
  return 1;
}

}  // namespace

int zcCollideCapsuleAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* other = static_cast<const ZShapeAACapsule*>(b);
  const ZVector base = V(other->base.x, other->base.y, other->base.z);
  // An upright capsule has no orientation; its axis is the world's +y from the base.
  const ZShapeLine axis{base, V(base.x, base.y + other->height, base.z)};
  return CapsuleAxes(AsCapsule(a), axis, other->radius, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideCapsuleCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const ZShapeCapsule* other = AsCapsule(b);
  const ZShapeLine axis{Base(other), AddScaled(Base(other), AxisOf(other), other->height)};
  return CapsuleAxes(AsCapsule(a), axis, other->radius, motionA, motionB, reference, flags, contacts, capacity);
}

void zCapsuleSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const ZShapeCapsule* c = AsCapsule(shape);
  // No point of the capsule is farther from the base than height + radius, so this cube holds for
  // every orientation without a rotation. Radius 1 and height 4 give 5 each way.
  const float l = c->radius + c->height;
  box[0] = V(c->base.x - l, c->base.y - l, c->base.z - l);
  box[1] = V(c->base.x + l, c->base.y + l, c->base.z + l);
  if (!motionA) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float mv = Get(*motionA, axis);
    // Each axis is stretched on the side the motion heads for, so the box covers both the start
    // and the end position. The other motion is ignored here.
    if (mv < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + mv);
    else
      Set(box[1], axis, Get(box[1], axis) + mv);
  }
}

void zCapsuleBounds(const void* shape, ZVector* box) {
  const ZShapeCapsule* c = AsCapsule(shape);
  const ZVector e0 = Base(c), e1 = AddScaled(e0, AxisOf(c), c->height);
  for (int axis = 0; axis < 3; ++axis) {
    // The tight box: the capsule is its axis segment thickened by the radius, so the extremes of
    // the two end centres plus the radius are exact.
    Set(box[0], axis, std::fmin(Get(e0, axis), Get(e1, axis)) - c->radius);
    Set(box[1], axis, std::fmax(Get(e0, axis), Get(e1, axis)) + c->radius);
  }
  box[0].w = box[1].w = 1.0f;
}

namespace {

// The capsule carried through a matrix: base moved, axis turned with it.
void CapsuleTransform(void* out, const void* primitive, const ZMatrix* m) {
  const ZShapeCapsule* c = AsCapsule(primitive);
  // Radius and height are copied unchanged, so a scale in the matrix does not resize the capsule.
  // The result is built aside and stored last, so out may be the primitive itself.
  ZShapeCapsule moved = *c;
  moved.base = TransformPoint(*m, c->base);
  moved.orientation = TurnOrientation(c->orientation, *m);
  *static_cast<ZShapeCapsule*>(out) = moved;
}

// Declared ahead because the table below names this function and the function in turn needs the
// table.
int CapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

// What the shared mesh code needs to know about a capsule: how to move it, bound it and test it
// against one triangle.
const ZMeshFrameClass kCapsuleClass = {
    "zcCollideCapsuleMesh", CapsuleTransform, zCapsuleSweptBounds, zcCollideCapsuleTriangle,
    CapsuleSubMesh,         nullptr,          zcCollideCapsuleMesh,
};

int CapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  // The user pointer must be the ZMeshQuery of the running query; the cast is not checked.
  return zCollisionMeshFrameSubMesh(&kCapsuleClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

int zCollideCapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user) {
  return CapsuleSubMesh(matrix, subMesh, node, user);
}

int zcCollideCapsuleMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const int count = zCollisionMeshFrame(&kCapsuleClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB,
                                        reference, flags, contacts, capacity);
  // The order depends on the depth field, so sorting waits until that field was asked for and
  // there are at least two contacts.
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}
