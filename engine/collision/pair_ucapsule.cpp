// An upright capsule or cone against the other shapes. The capsule rests on
// the closest points of segments and on the oriented capsule's routines; the
// cone has its plane and box tests and elsewhere collides as its cylinder.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace {

// Tests an upright capsule or cone, given as shape A, against the other shapes, often by restating
// the pair. Some pairs are reversed so that the other shape's routine does the work; others turn A
// into an oriented shape in a box's frame or reduce capsules to axis segments with radii. What is
// solved here directly is mostly a test of the starting position, where the motions serve to mark
// a start overlap. Heights run along y from the base. kIdentity lets an upright shape be passed as
// an oriented one without turning it.
constexpr ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// Also called with capsules and cones, so those upright types have to convert to ZShapeAACylinder.
ZVector Base(const ZShapeAACylinder* c) { return V(c->base.x, c->base.y, c->base.z); }

// Adds each motion component to the side it points at, so the box covers both ends of the path: 0
// to 2 with a motion of -5 becomes -5 to 2.
void GrowByMotion(ZVector* box, const ZVector* motion) {
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motion, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

// The extent of a cone along n: the base disc reaches s to either side of e0, and the apex
// projects to the single value e1. With the base at the origin, r = 2, h = 5 and n = (0.6, 0.8,
// 0), s is 1.2 and e1 is 4, so the interval is -1.2 to 4. The values are distances only when n has
// unit length.
void UprightConeInterval(float* lo, float* hi, const ZVector& base, float r, float h, const ZVector& n) {
  const float e0 = Dot(n, base), e1 = e0 + h * n.y;
  const float s = r * std::sqrt(n.x * n.x + n.z * n.z);
  *lo = std::fmin(e1, e0 - s);
  *hi = std::fmax(e1, e0 + s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers and bounds

void zAACapsuleSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* c = static_cast<const ZShapeAACapsule*>(shape);
  const float r = c->radius;
  // The base is the centre of the lower round end and the height leaves out both ends, so the
  // radius is added above and below. Base y 0, radius 1 and height 4 span -1 to 5.
  box[0] = V(c->base.x - r, c->base.y - r, c->base.z - r);
  box[1] = V(c->base.x + r, c->base.y + c->height + r, c->base.z + r);
  GrowByMotion(box, motionA);
}

void zAACapsuleBounds(const void* shape, ZVector* box) { zAACapsuleSweptBounds(shape, box, nullptr, nullptr, nullptr); }

void zAAConeSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* c = static_cast<const ZShapeAACone*>(shape);
  // Unlike the capsule, the cone has a flat base and a pointed top, so nothing is added along y.
  box[0] = V(c->base.x - c->radius, c->base.y, c->base.z - c->radius);
  box[1] = V(c->base.x + c->radius, c->base.y + c->height, c->base.z + c->radius);
  GrowByMotion(box, motionA);
}

void zAAConeBounds(const void* shape, ZVector* box) { zAAConeSweptBounds(shape, box, nullptr, nullptr, nullptr); }

// Projects the two end centres and widens the result by the radius, which is right for a unit n.
// Taking the lesser and greater of a and b covers an n that points down. With n = (0,1,0), base y
// 2, height 4 and radius 1, the result is 1 to 7.
void zAACapsuleProjectOnAxis(float* minimum, float* maximum, const ZShapeAACapsule* c, const ZVector* n) {
  const float b = Dot(*n, c->base), a = b + c->height * n->y;
  *minimum = std::fmin(a, b) - c->radius;
  *maximum = std::fmax(a, b) + c->radius;
}

// The capsule's furthest point along d, which should have unit length: a radius along d from the
// end that d favours. When d is within 0.01 of level neither end is clearly further, so the middle
// of the axis is used. Radius 1, height 4 and d = (1,0,0) give base + (1,2,0).
void zAACapsuleSupportPoint(ZVector* out, const ZVector* d, const ZShapeAACapsule* c) {
  ZVector p = Scale(*d, c->radius);
  if (d->y > 0.01f)
    p.y += c->height;
  else if (d->y > -0.01f)
    p.y += c->height * 0.5f;
  *out = Add(p, c->base);
}

void zAAConeProjectOnAxis(float* minimum, float* maximum, const ZShapeAACone* c, const ZVector* n) {
  UprightConeInterval(minimum, maximum, c->base, c->radius, c->height, *n);
}

// ---------------------------------------------------------------------------
// Upright capsule

ZC_REVERSE_ROUTINE(zcCollideAACapsulePoint, zcCollidePointAACapsule, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideAACapsuleLine, zcCollideLineAACapsule, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideAACapsuleAACylinder, zcCollideAACylinderAACapsule, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideAACapsuleCylinder, zcCollideCylinderAACapsule, 0, 0)

int zcCollideAACapsuleTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Goes by the two class codes rather than by a routine named here, with the triangle put first.
  return ReverseThroughCell(ZCOLCLASS_TRIANGLE, ZCOLCLASS_AACAPSULE, "AACapsule", "Triangle", 0, a, b, motionA,
                            motionB, reference, flags, contacts, capacity);
}

int zcCollideAACapsuleSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere this small is treated as a point, which is given as the address of its centre. Larger
  // ones go to the sphere-first routine with the order reversed.
  if (sphere->radius < kPairDegenerate)
    return zcCollideAACapsulePoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereAACapsule, 0, 0, a, b, motionA, motionB, reference, flags, contacts,
                          capacity);
}

// Tests the centres of the two round ends, since a plane meets a capsule first at one of them.
// Each end in reach gives its own contact, so a capsule lying on the plane gives two, if capacity
// allows. The motions only mark the contacts as start overlaps; nothing is swept.
int zcCollideAACapsulePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACapsule*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector ref = reference ? *reference : Base(c);
  contacts[0].startOverlap = 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float d = plane->distance, reach = d + c->radius;
  const bool swept = motionA || motionB;
  const ZVector ends[2] = {Base(c), V(c->base.x, c->base.y + c->height, c->base.z)};
  int count = 0;
  for (int i = 0; i < 2 && count < capacity; ++i) {
    const float s = Dot(n, ends[i]);
    // Touching counts. With n = (0,1,0), d = 0, radius 1, base y 0.5 and height 4, the lower end
    // has s = 0.5 against a reach of 1 and hits with depth 0.5, while the upper end at 4.5 is
    // passed over.
    if (!(s <= reach)) continue;
    // Indexed by count, not by i, so a hit on the upper end alone still lands in contacts[0].
    ZContact* out = &contacts[count];
    out->startOverlap = swept ? 1 : 0;
    if (swept && (flags & ZCOLLIDE_OVERLAPONLY)) return 1;
    // An end centre in front of the plane is dropped onto it; one already behind the plane is
    // itself the point.
    const ZVector point = s > d ? AddScaled(ends[i], n, -(s - d)) : ends[i];
    WriteStatic(out, flags, point, n, reach - s, ref);
    ++count;
  }
  return count;
}

// Tries the capsule's axis as a plain line first. If the line meets the box, those contacts are
// the answer; if not, the closest of the twelve box edges within the radius gives a single
// contact.
int zcCollideAACapsuleAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACapsule*>(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  const ZVector ref = reference ? *reference : Base(c);
  const ZShapeLine axis{Base(c), V(c->base.x, c->base.y + c->height, c->base.z)};
  // &ref is passed on so that a missing reference becomes the capsule's base whichever branch
  // answers.
  const int crossings = zcCollideLineAABox(&axis, box, motionA, motionB, &ref, flags, contacts, capacity);
  if (crossings > 0) {
    // The line has no thickness, so the capsule's radius is added to the depth of the first
    // contact.
    if (flags & ZCOLLIDE_DEPTH) contacts[0].depth += c->radius;
    return crossings;
  }
  contacts[0].startOverlap = 0;
  // The axis misses the box: the capsule can still reach an edge within its radius.
  const ZVector& mn = box->minimum;
  const ZVector& mx = box->maximum;
  const ZVector corner[8] = {V(mn.x, mn.y, mn.z), V(mx.x, mn.y, mn.z), V(mx.x, mx.y, mn.z), V(mn.x, mx.y, mn.z),
                             V(mn.x, mn.y, mx.z), V(mx.x, mn.y, mx.z), V(mx.x, mx.y, mx.z), V(mn.x, mx.y, mx.z)};
  // Pairs of indices into `corner`: corners 0 to 3 ring the lower z side and 4 to 7 the upper one
  // in the same order, so {0,4}, {1,5}, {2,6} and {3,7} join the rings. Reordering the corners
  // breaks this table.
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                    {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  // A negative best means no edge has been found yet; a real depth here is never below zero.
  float best = -1.0f;
  ZVector point{}, normal{};
  for (const auto& e : kEdges) {
    const ZShapeLine edge{corner[e[0]], corner[e[1]]};
    // After a hit the search limit shrinks to the distance already reached, so later edges have to
    // come closer. With radius 1, an edge at 0.7 sets best to 0.3 and the next limit to 0.7. A
    // radius of zero leaves no limit and ends the loop at once.
    const float limit = best < 0.0f ? c->radius : c->radius - best;
    if (!(limit > 0.0f)) break;
    ZVector onAxis, onEdge;
    const float dist = zSegmentSegmentClosest(&onAxis, &onEdge, &axis, &edge, limit);
    if (!(dist > 0.0f)) continue;
    const float depth = c->radius - dist;
    // Needs a strictly greater depth, so of two equally close edges the earlier one in the table
    // stays.
    if (best >= 0.0f && !(depth > best)) continue;
    best = depth;
    // The point is midway between axis and edge, and the normal points from the edge to the
    // capsule.
    point = Scale(Add(onAxis, onEdge), 0.5f);
    const ZVector gap = Sub(onAxis, onEdge);
    normal = (flags & ZCOLLIDE_RAWNORMAL) ? gap : Normalise(gap);
  }
  if (best < 0.0f) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  WriteStatic(&contacts[0], flags, point, normal, best, ref);
  return 1;
}

// Works in the box's frame with the box's centre at the origin. Seen from there the upright
// capsule leans by the inverse of the box's turn, so it becomes an oriented capsule against an
// upright box.
int zcCollideAACapsuleBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* c = static_cast<const ZShapeAACapsule*>(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(box->orientation);
  const ZShapeCapsule local{Rotate(Sub(c->base, box->centre), inverse), inverse, c->radius, c->height};
  const ZShapeAABox frame{V(-box->halfExtents.x, -box->halfExtents.y, -box->halfExtents.z),
                          V(box->halfExtents.x, box->halfExtents.y, box->halfExtents.z)};
  // The motions are left out and the overlap-only flag is masked, so this pass gives the full
  // contacts of the starting position. Whether to stop at a bare overlap is decided afterwards,
  // with the real motions.
  const int count = zcCollideCapsuleAABox(&local, &frame, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY,
                                          contacts, capacity);
  if (!count) return 0;
  // The inner call shares this array, so its startOverlap is wiped before the outer decision sets
  // it.
  contacts[0].startOverlap = 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector ref = reference ? *reference : Base(c);
  const ZVector centre = V(box->centre.x, box->centre.y, box->centre.z);
  for (int i = 0; i < count; ++i) {
    ZContact* out = &contacts[i];
    if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = ref;
    // The turn comes before the shift, the reverse of the way in, where the centre was subtracted
    // first. Normals turn without the shift, and the time is zero since the contact is at the
    // start.
    if (flags & ZCOLLIDE_POINT) out->point = Add(Rotate(out->point, box->orientation), centre);
    if (flags & ZCOLLIDE_TIME) out->time = 0.0f;
    if (flags & ZCOLLIDE_NORMAL) out->normal = Rotate(out->normal, box->orientation);
  }
  return count;
}

namespace {

// Two capsules meet when their axis segments come within the sum of the radii. One routine thus
// serves both kinds of B, which differ only in how the axis is found.
int UprightCapsuleAxes(const ZShapeAACapsule* c, const ZShapeLine& other, float otherRadius, const ZVector* motionA,
                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                       int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const ZShapeLine mine{Base(c), V(c->base.x, c->base.y + c->height, c->base.z)};
  const float sum = c->radius + otherRadius;
  ZVector pa, pb;
  const float distance = zSegmentSegmentClosest(&pa, &pb, &mine, &other, sum);
  // A negative distance means the segments are further apart than the limit `sum`. Radii 1 and 2
  // with axes 2.5 apart pass and give a depth of 0.5.
  if (distance < 0.0f) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector gap = Sub(pa, pb);
  const ZVector normal = (flags & ZCOLLIDE_RAWNORMAL) ? gap : Normalise(gap);
  // The point is midway between the two axes, not on a surface, and the normal points from B's
  // axis to A's.
  WriteStatic(&contacts[0], flags, Scale(Add(pa, pb), 0.5f), normal, sum - distance,
              reference ? *reference : Base(c));
  return 1;
}

}  // namespace

int zcCollideAACapsuleAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* other = static_cast<const ZShapeAACapsule*>(b);
  const ZShapeLine axis{Base(other), V(other->base.x, other->base.y + other->height, other->base.z)};
  return UprightCapsuleAxes(static_cast<const ZShapeAACapsule*>(a), axis, other->radius, motionA, motionB, reference,
                            flags, contacts, capacity);
}

int zcCollideAACapsuleCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* other = static_cast<const ZShapeCapsule*>(b);
  ZShapeLine axis;
  // B may lean, so its segment comes from its orientation; the rest is as for two upright
  // capsules.
  zAxisLine(&axis, other);
  return UprightCapsuleAxes(static_cast<const ZShapeAACapsule*>(a), axis, other->radius, motionA, motionB, reference,
                            flags, contacts, capacity);
}

namespace {

// Moves only the base: the capsule stays upright and keeps its size even if the matrix turns or
// scales. zcCollideAACapsuleMesh therefore keeps oriented and hierarchical meshes away from this
// path.
void AACapsuleTransform(void* out, const void* primitive, const ZMatrix* m) {
  ZShapeAACapsule moved = *static_cast<const ZShapeAACapsule*>(primitive);
  moved.base = TransformPoint(*m, moved.base);
  *static_cast<ZShapeAACapsule*>(out) = moved;
}

// The table and this function refer to each other, so one has to be declared before it is defined.
int AACapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kAACapsuleClass = {
    "zcCollideAACapsuleMesh", AACapsuleTransform, zAACapsuleSweptBounds, zcCollideAACapsuleTriangle,
    AACapsuleSubMesh,         nullptr,            zcCollideAACapsuleMesh,
};

int AACapsuleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kAACapsuleClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

int zcCollideAACapsuleMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* c = static_cast<const ZShapeAACapsule*>(a);
  const auto* mesh = static_cast<const ZCollisionMesh*>(b);
  // A mesh that is oriented or built as a hierarchy can turn the capsule on its way into the
  // mesh's frame, and an upright capsule has no field to hold that. It goes on as an oriented
  // capsule that starts out unturned.
  if ((*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & ZCOLLISIONMESH_ORIENTED) ||
      mesh->layout == ZCOLLISIONMESH_HIERARCHY) {
    const ZShapeCapsule oriented{c->base, kIdentity, c->radius, c->height};
    return zcCollideCapsuleMesh(&oriented, b, motionA, motionB, reference, flags, contacts, capacity);
  }
  const int count =
      zCollisionMeshFrame(&kAACapsuleClass, a, mesh, motionA, motionB, reference, flags, contacts, capacity);
  // Sorting reads the depths, so it happens only when they were asked for and there are at least
  // two contacts.
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}

// ---------------------------------------------------------------------------
// Upright cone

ZC_REVERSE_ROUTINE(zcCollideAAConePoint, zcCollidePointAACone, 0, 0)

int zcCollideAAConeLine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Like the capsule's triangle test, this is found by class codes, with the line put first.
  return ReverseThroughCell(ZCOLCLASS_LINE, ZCOLCLASS_AACONE, "AACone", "Line", 0, a, b, motionA, motionB, reference,
                            flags, contacts, capacity);
}

int zcCollideAAConeSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // The same cut-off as for the capsule: below it the sphere is handled as a point.
  if (sphere->radius < kPairDegenerate)
    return zcCollideAAConePoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereAACone, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// Compares the cone's lowest extent along the normal with the plane and gives one contact at the
// cone's deepest point.
int zcCollideAAConePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* cone = static_cast<const ZShapeAACone*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  contacts[0].startOverlap = 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  float lo, hi;
  UprightConeInterval(&lo, &hi, cone->base, cone->radius, cone->height, n);
  // Touching is not a hit here, unlike in the capsule's plane test. With n = (0,1,0), plane
  // distance 0 and base y -1, lo is -1 and the depth is 1.
  if (plane->distance <= lo) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector down = V(-n.x, -n.y, -n.z);
  ZVector point;
  // The support point against the normal is the part of the cone furthest behind the plane.
  zAAConeSupportPoint(&point, &down, cone);
  WriteStatic(&contacts[0], flags, point, n, plane->distance - lo, reference ? *reference : Base(cone));
  return 1;
}

int zcCollideAAConeAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* cone = static_cast<const ZShapeAACone*>(a);
  // Rests on the oriented cone's routine, which also handles the capacity check, as none is made
  // here.
  const ZShapeCone oriented{cone->base, kIdentity, cone->radius, cone->height};
  return zcCollideConeAABox(&oriented, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideAAConeBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* cone = static_cast<const ZShapeAACone*>(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  contacts[0].startOverlap = 0;
  const ZQuaternion inverse = Conjugate(box->orientation);
  // The cone is turned about the box's centre, so the box stays at its place in the world and its
  // frame is simply centre plus and minus half extents. The capsule's box test moves the centre to
  // the origin instead; the two ways back differ to match.
  const ZShapeCone local{RotateAbout(cone->base, box->centre, inverse), inverse, cone->radius, cone->height};
  const ZShapeAABox frame{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  // Run as a resting pair without the overlap-only flag, so that the contact is complete before
  // the real motions are looked at.
  if (!zcCollideConeAABox(&local, &frame, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY, contacts,
                          capacity))
    return 0;
  contacts[0].startOverlap = 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  ZContact* out = &contacts[0];
  // The point turns back about the box's centre, while the normal, being a direction, only turns.
  // One contact is carried back and reported.
  if (flags & ZCOLLIDE_POINT) out->point = RotateAbout(out->point, box->centre, box->orientation);
  if (flags & ZCOLLIDE_TIME) out->time = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) out->normal = Rotate(out->normal, box->orientation);
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = reference ? *reference : Base(cone);
  return 1;
}

int zcCollideAAConeAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Two upright cones meet as their cylinders.
  return zcCollideAACylinderAACylinder(a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// Looks for a direction along which the two cones' extents do not overlap, and returns 0 at the
// first one found. The directions tried are A's axis, B's axis, the one square to both, and the
// line between the closest points of the axes. If none separates them, `best` supplies the normal
// and depth. The motions play no part.
int zcCollideAAConeCone(const void* a, const void* b, const ZVector*, const ZVector*, const ZVector* reference,
                        std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAACone*>(a);
  const auto* B = static_cast<const ZShapeCone*>(b);
  contacts[0].startOverlap = 0;
  AxisBest best;
  auto coneB = [B](const ZVector& n, float* lo, float* hi) { zConeInterval(lo, hi, B, &n); };
  auto coneA = [A](const ZVector& n, float* lo, float* hi) {
    UprightConeInterval(lo, hi, A->base, A->radius, A->height, n);
  };
  float alo, ahi, blo, bhi;
  const ZVector up = V(0, 1, 0);
  coneB(up, &blo, &bhi);
  // Along its own axis a cone reaches exactly from base to apex, so A's interval needs no
  // projection; the same goes for B along u.
  if (!IntervalRule(best, up, A->base.y, A->base.y + A->height, blo, bhi)) return 0;
  ZShapeLine bAxis;
  zAxisLine(&bAxis, B);
  const ZVector u = Normalise(Sub(bAxis.end, bAxis.start));
  const float start = Dot(u, B->base);
  coneA(u, &alo, &ahi);
  if (!IntervalRule(best, u, alo, ahi, start, start + B->height)) return 0;
  // w is level and at right angles to both axes: u = (1,0,0) gives (0,0,1). When B is upright too,
  // there is no such single direction and the vector would have no length to normalise, so the
  // step is skipped.
  if (u.x != 0.0f || u.z != 0.0f) {
    const ZVector w = Normalise(V(-u.z, 0.0f, u.x));
    coneA(w, &alo, &ahi);
    coneB(w, &blo, &bhi);
    if (!IntervalRule(best, w, alo, ahi, blo, bhi)) return 0;
  }
  const ZShapeLine aAxis{Base(A), V(A->base.x, A->base.y + A->height, A->base.z)};
  ZVector pa, pb;
  const float distance = zSegmentSegmentClosest(&pa, &pb, &aAxis, &bAxis, 0.0f);
  // Crossing axes have no gap to take a direction from and would divide by zero. The closest
  // points are still used for the contact, which sits midway between them.
  if (distance > 0.0f) {
    const ZVector v = Scale(Sub(pb, pa), 1.0f / distance);
    coneA(v, &alo, &ahi);
    coneB(v, &blo, &bhi);
    if (!IntervalRule(best, v, alo, ahi, blo, bhi)) return 0;
  }
  WriteStatic(&contacts[0], flags, Scale(Add(pa, pb), 0.5f), best.normal, best.overlap,
              reference ? *reference : Base(A));
  return 1;
}
