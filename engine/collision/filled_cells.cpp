// Cells that lean on routines of several rows at once: the segment against a
// point, the triangle against the capsules, the triangle row's reversed
// cylinder cells and the mesh row's reversed primitive cells.
#include <cmath>

#include "engine/collision/pair_internal.h"

using namespace zcm;

namespace {

ZVector Rotated(const ZVector& v, const ZQuaternion& q) {
  ZVector out = v;
  zQuaternionRotateVector(&q, &out);
  return out;
}

}  // namespace

// Tests the starting placement first and sweeps only if that misses. A point already on the
// segment is therefore reported as a static contact, even when motions are given.
int zcCollideLinePoint(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* line = static_cast<const ZShapeLine*>(a);
  ZVector p = *static_cast<const ZVector*>(b);
  p.w = 1.0f;
  const ZVector ref = reference ? *reference : line->start;
  contacts[0].startOverlap = 0;
  const ZVector d = Sub(line->end, line->start);
  // On the segment: inside the box of its ends and on its line within the slack.
  ZShapeAABox box{V(std::fmin(line->start.x, line->end.x), std::fmin(line->start.y, line->end.y),
                    std::fmin(line->start.z, line->end.z)),
                  V(std::fmax(line->start.x, line->end.x), std::fmax(line->start.y, line->end.y),
                    std::fmax(line->start.z, line->end.z))};
  ZContact scratch[2];
  if (zcCollidePointAABox(&p, &box, nullptr, nullptr, nullptr, 0, scratch, 2) > 0) {
    const ZVector w = Sub(p, line->start);
    const float wd = Dot(w, d);
    // The difference equals minus the squared length of w x d, so the slack is on an area and the
    // distance allowed from the line shrinks with length: about 0.316 for a segment of length 1,
    // and 0.0316 for length 10.
    if (std::fabs(wd * wd - Dot(w, w) * Dot(d, d)) <= 0.1f) {
      if (zcpair::MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
      ZVector normal = V(1.0f, 0.0f, 0.0f);
      // The normal is taken perpendicular to both the segment and z. A segment along z would give
      // a zero cross product, so it keeps the x axis. For d = (0,2,0) the raw normal is (2,0,0),
      // or (1,0,0) once normalised.
      if (d.x != 0.0f || d.y != 0.0f) {
        const ZVector raw = Cross(d, V(0.0f, 0.0f, 1.0f));
        normal = (flags & ZCOLLIDE_RAWNORMAL) ? raw : Normalise(raw);
      }
      zcpair::WriteStatic(&contacts[0], flags, p, normal, 0.0f, ref);
      return 1;
    }
  }
  if (!motionA && !motionB) return 0;
  // A moving segment meets the point where the point, moving the other way,
  // meets the segment.
  const ZVector backA = motionA ? V(-motionA->x, -motionA->y, -motionA->z) : V(0, 0, 0);
  const ZVector backB = motionB ? V(-motionB->x, -motionB->y, -motionB->z, motionB->w) : V(0, 0, 0);
  // Asks for time, point and normal whatever the caller's flags, because the loop below uses them
  // to carry each contact back to the original set-up.
  const int count = zcCollidePointLine(&p, line, motionA ? &backA : nullptr, motionB ? &backB : nullptr, &ref,
                                       ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, contacts, capacity);
  for (int i = 0; i < count; ++i) {
    ZContact& c = contacts[i];
    if (motionA) c.point = AddScaled(c.point, *motionA, c.time);
    // The routine was called with the point as first shape, so the normal is turned round to suit
    // the segment as first shape.
    c.normal = V(-c.normal.x, -c.normal.y, -c.normal.z);
    c.secondPoint = motionA ? AddScaled(ref, *motionA, c.time) : V(ref.x, ref.y, ref.z);
    c.depth = 0.0f;
  }
  return count;
}

// Tries three cases in turn and returns the first that holds: the axis pierces the triangle, a cap
// meets its face, or an edge lies within the radius. The motions go only to MarkStartOverlap; the
// shapes are tested where they stand.
int zcCollideTriangleAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* t = static_cast<const ZShapeTriangle*>(a);
  const auto* capsule = static_cast<const ZShapeAACapsule*>(b);
  const ZVector ref = reference ? *reference : t->vertex[0];
  const float r = capsule->radius;
  // The axis runs between the two cap centres, so height leaves out the caps: base y 0, height 4
  // and radius 1 reach from y -1 to 5.
  const ZShapeLine axis{V(capsule->base.x, capsule->base.y, capsule->base.z),
                        V(capsule->base.x, capsule->base.y + capsule->height, capsule->base.z)};
  contacts[0].startOverlap = 0;

  // The axis pierces the triangle.
  ZContact pierce;
  if (zcCollideTriangleLine(t, &axis, nullptr, nullptr, &ref, flags & ~ZCOLLIDE_OVERLAPONLY, &pierce, 1) > 0) {
    if (zcpair::MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
    // The copy of pierce replaces the whole record, so the mark set just above is saved first and
    // put back after it.
    const std::int32_t overlap = contacts[0].startOverlap;
    contacts[0] = pierce;
    contacts[0].startOverlap = overlap;
    return 1;
  }

  // A cap or the axis end reaches the face inside the triangle, from either side.
  const ZVector n = Normalise(t->normal);
  for (float side : {1.0f, -1.0f}) {
    // Both passes describe one plane from opposite sides: a face at y = 2 is (0,1,0) with distance
    // 2, then (0,-1,0) with distance -2.
    const ZShapePlane plane{{side * n.x, side * n.y, side * n.z}, side * Dot(n, t->vertex[0])};
    ZContact faces[2];
    const int found = zcCollideAACapsulePlane(capsule, &plane, nullptr, nullptr, &ref,
                                              ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH, faces, 2);
    for (int i = 0; i < found; ++i) {
      if (!(faces[i].depth < r)) continue;
      ZContact inside[1];
      // The plane has no edges, so a contact with it counts only if its point also lies within the
      // triangle.
      if (zcCollidePointTriangle(&faces[i].point, t, nullptr, nullptr, nullptr, ZCOLLIDE_INPLANE, inside, 1) == 0)
        continue;
      if (zcpair::MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
      zcpair::WriteStatic(&contacts[0], flags, faces[i].point,
                          V(-faces[i].normal.x, -faces[i].normal.y, -faces[i].normal.z), faces[i].depth, ref);
      return 1;
    }
  }

  // An edge within the radius of the axis; the deepest edge wins.
  float bestDepth = -1.0f;
  ZVector bestPoint{}, bestNormal{};
  for (int k = 0; k < 3; ++k) {
    const ZShapeLine edge{t->vertex[k], t->vertex[(k + 1) % 3]};
    ZVector onEdge, onAxis;
    const float distance = zSegmentSegmentClosest(&onEdge, &onAxis, &edge, &axis, r);
    if (distance < 0.0f) continue;
    // With radius 1 and the closest points 0.4 apart, the depth is 0.6 and the contact is placed
    // midway between the edge and the axis.
    const float depth = r - distance;
    if (!(depth > bestDepth)) continue;
    bestDepth = depth;
    bestPoint = Scale(Add(onEdge, onAxis), 0.5f);
    const ZVector raw = Sub(onEdge, onAxis);
    bestNormal = (flags & ZCOLLIDE_RAWNORMAL) ? raw : Normalise(raw);
  }
  if (bestDepth < 0.0f) return 0;
  if (zcpair::MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  zcpair::WriteStatic(&contacts[0], flags, bestPoint, bestNormal, bestDepth, ref);
  return 1;
}

// Turns the triangle into the capsule's upright frame, runs the upright test and turns the
// contacts back. The motions pass through unrotated, as that test does no sweep with them; a sweep
// added there would need them turned first.
int zcCollideTriangleCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* t = static_cast<const ZShapeTriangle*>(a);
  const auto* capsule = static_cast<const ZShapeCapsule*>(b);
  const ZVector ref = reference ? *reference : t->vertex[0];
  const ZVector base = V(capsule->base.x, capsule->base.y, capsule->base.z);
  // Negating x, y and z inverts a quaternion of unit length, which the orientation must therefore
  // have.
  const ZQuaternion inverse{-capsule->orientation.x, -capsule->orientation.y, -capsule->orientation.z,
                            capsule->orientation.w};
  ZShapeTriangle local;
  // Turning about the base leaves the base where it is, so the upright capsule can use the same
  // base point.
  for (int k = 0; k < 3; ++k) local.vertex[k] = Add(Rotated(Sub(t->vertex[k], base), inverse), base);
  local.normal = Rotated(t->normal, inverse);
  const ZShapeAACapsule upright{base, capsule->radius, capsule->height};
  const int count = zcCollideTriangleAACapsule(&local, &upright, motionA, motionB, &ref, flags, contacts, capacity);
  // An overlap-only answer with motion carries no point or normal to turn back.
  if (count == 1 && (flags & ZCOLLIDE_OVERLAPONLY) && (motionA || motionB)) return count;
  for (int i = 0; i < count; ++i) {
    if (flags & ZCOLLIDE_POINT) {
      // The point's w is kept aside, because the rotation and the sums are meant for x, y and z
      // alone.
      const float w = contacts[i].point.w;
      contacts[i].point = Add(Rotated(Sub(contacts[i].point, base), capsule->orientation), base);
      contacts[i].point.w = w;
    }
    if (flags & ZCOLLIDE_NORMAL) zQuaternionRotateVector(&capsule->orientation, &contacts[i].normal);
    // The reference was passed in unturned, so it is written back as it is rather than rotated.
    if (flags & ZCOLLIDE_SECONDPOINT) contacts[i].secondPoint = V(ref.x, ref.y, ref.z);
  }
  return count;
}

// The triangle row's cylinder cells through the cylinders' triangle routines.
ZC_REVERSE_ROUTINE(zcCollideTriangleAACylinder, zcCollideAACylinderTriangle, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideTriangleCylinder, zcCollideCylinderTriangle, 0, 0)

// The mesh row's primitive cells through the primitives' mesh routines.
ZC_REVERSE_ROUTINE(zcCollideMeshAACylinder, zcCollideAACylinderMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshCylinder, zcCollideCylinderMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshAABox, zcCollideAABoxMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshBox, zcCollideBoxMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshAACapsule, zcCollideAACapsuleMesh, 1, 0)
ZC_REVERSE_ROUTINE(zcCollideMeshCapsule, zcCollideCapsuleMesh, 1, 0)

int zcCollideMeshSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere with almost no radius is tested as a point at its centre; larger ones go through the
  // sphere's mesh routine with the roles reversed.
  if (sphere->radius < kPairDegenerate)
    return zcCollideMeshPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereMesh, 1, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}
