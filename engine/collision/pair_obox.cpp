// An oriented box against the other shapes. The box's own frame turns it into
// an axis-aligned box, so the row mostly carries its pair into that frame or
// asks the opposite cell with the operands swapped.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

// Collision routines with an oriented box as the first operand, plus its bounds and its mesh
// callbacks. Some cells forward to the routine for the swapped pair; the plane and box cells carry
// the second shape into the first box's frame, call an axis-aligned routine there and turn the
// contacts back to world space. Results go straight into the caller's contact array, so the
// fix-ups after a call depend on the flags that were requested. The mesh cell hands a table of box
// callbacks to the shared mesh walker.
ZC_REVERSE_ROUTINE(zcCollideBoxPoint, zcCollidePointBox, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideBoxLine, zcCollideLineBox, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideBoxTriangle, zcCollideTriangleBox, 0, 0)

namespace {

// The axis-aligned box that is A in its own frame.
ZShapeAABox FrameBox(const ZShapeBox* box) {
  // The corners stay around the box's world centre, not the origin, so whatever is tested against
  // this box must be turned about that same centre.
  return ZShapeAABox{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
}

}  // namespace

int zcCollideBoxSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere this small is handled as a point at its centre, and the radius drops out of the test.
  if (sphere->radius < kPairDegenerate)
    return zcCollideBoxPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereBox, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideBoxAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  // The mirror is a static test that leaves the start overlap alone.
  contacts[0].startOverlap = 0;
  const auto* box = static_cast<const ZShapeBox*>(a);
  const ZVector* ref = reference ? reference : &box->centre;
  ZContact found[1]{};
  // The overlap-only flag is withheld from the mirror and left to MarkStartOverlap, which gets the
  // caller's full flags and motions.
  std::uint32_t pass = flags & ~ZCOLLIDE_OVERLAPONLY;
  if (!zcCollideAABoxBox(b, a, nullptr, nullptr, ref, pass, found, 1)) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  // The struct copy below overwrites the whole contact, so the overlap value is lifted out first
  // and put back after it.
  const std::int32_t overlap = contacts[0].startOverlap;
  contacts[0] = found[0];
  contacts[0].startOverlap = overlap;
  ZContact* c = &contacts[0];
  // The mirror ran with the operands swapped, so its normal has the opposite sense to the one this
  // cell reports.
  if (flags & ZCOLLIDE_NORMAL) c->normal = V(-c->normal.x, -c->normal.y, -c->normal.z);
  // A static contact: time 0, so the point stays and the second point is the reference.
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(ref->x, ref->y, ref->z);
  return 1;
}

int zcCollideBoxPlane(const void* a, const void* b, const ZVector* motionA, const ZVector*,
                      const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* box = static_cast<const ZShapeBox*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZQuaternion orientation = UnitRotation(box->orientation);
  const ZQuaternion inverse = Conjugate(orientation);
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const ZVector localN = Rotate(n, inverse);
  // The normal times the distance is a point on the plane; turned about the box centre, it gives
  // the distance in the box's frame. For a box at (10, 0, 0) turned 90 degrees about z and the
  // plane x = 12, the point becomes (10, -2, 0), the normal (0, -1, 0) and the distance 2, so the
  // centre is still 2 behind the plane.
  const ZVector onPlane = RotateAbout(Scale(n, plane->distance), box->centre, inverse);
  const ZShapePlane local{{localN.x, localN.y, localN.z}, Dot(localN, onPlane)};
  ZVector turned;
  const ZVector* localMotion = nullptr;
  if (motionA) {
    turned = Rotate(*motionA, inverse);
    localMotion = &turned;
  }
  const ZVector ref = reference ? *reference : V(box->centre.x, box->centre.y, box->centre.z);
  const ZShapeAABox frame = FrameBox(box);
  // A static contact leaves the time unwritten unless asked; it is 0 there.
  constexpr int kMostCorners = 9;
  // The second point below is computed from the time even when the caller did not ask for it. The
  // caller's times are therefore kept here, zeroed for the call and restored at the end; slots
  // keeps both loops inside this array and the caller's.
  float saved[kMostCorners];
  const int slots = capacity < kMostCorners ? capacity : kMostCorners;
  for (int i = 0; i < slots; ++i) {
    saved[i] = contacts[i].time;
    contacts[i].time = 0.0f;
  }
  const int count = zcCollideAABoxPlane(&frame, &local, localMotion, nullptr, &ref, flags, contacts, capacity);
  const Turn turn(orientation);
  // A lone contact that only reports a start overlap is passed on as it is, with no point or
  // normal turned.
  const bool onlyOverlap = count == 1 && (flags & ZCOLLIDE_OVERLAPONLY) && contacts[0].startOverlap;
  for (int i = 0; i < count && !onlyOverlap; ++i) {
    ZContact* c = &contacts[i];
    // Points turn about the box centre, the pivot used on the way in, while normals are directions
    // and only turn.
    if (flags & ZCOLLIDE_POINT) c->point = turn.About(c->point, box->centre);
    if (flags & ZCOLLIDE_NORMAL) c->normal = turn(c->normal);
    // This is rebuilt in world space from the unturned motion, replacing a value made with the
    // local one. A motion of (8, 0, 0) at time 0.25 puts it at ref + (2, 0, 0).
    if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = motionA ? AddScaled(ref, *motionA, c->time) : ref;
  }
  if (!(flags & ZCOLLIDE_TIME))
    for (int i = 0; i < slots; ++i) contacts[i].time = saved[i];
  return count;
}

int zcCollideBoxBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                    const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const auto* A = static_cast<const ZShapeBox*>(a);
  const auto* B = static_cast<const ZShapeBox*>(b);
  const ZQuaternion turnA = UnitRotation(A->orientation), turnB = UnitRotation(B->orientation);
  const Turn turn(turnA);
  // Unlike FrameBox, this box sits at the origin. B is therefore placed by the difference of the
  // centres, and A's centre is added back to each point after turning.
  const ZShapeAABox localA{V(-A->halfExtents.x, -A->halfExtents.y, -A->halfExtents.z),
                           V(A->halfExtents.x, A->halfExtents.y, A->halfExtents.z)};
  ZShapeBox localB;
  localB.centre = turn.Back()(Sub(B->centre, A->centre));
  // B's turn followed by A's undone: zQuaternionMultiply(turnB, conjugate of
  // turnA), its sums in its order, inline (every box pair of every step).
  {
    // This b hides the parameter of the same name inside the block. Equal turns must cancel: with
    // z = 0.6 and w = 0.8 on both sides, w becomes 0.64 + 0.36 = 1 and z becomes -0.48 + 0.48 = 0.
    const ZQuaternion& b = turnB;
    const float x = -turnA.x, y = -turnA.y, z = -turnA.z, w = turnA.w;
    localB.orientation.w = b.w * w - (b.x * x + b.y * y + b.z * z);
    localB.orientation.x = b.w * x + w * b.x + (b.y * z - b.z * y);
    localB.orientation.y = b.w * y + w * b.y + (b.z * x - b.x * z);
    localB.orientation.z = b.w * z + w * b.z + (b.x * y - b.y * x);
  }
  localB.halfExtents = B->halfExtents;
  // Both motions are null, so the boxes are tested where they stand; the real motions reach only
  // MarkStartOverlap, and only after a hit.
  const int count =
      zcCollideAABoxBox(&localA, &localB, nullptr, nullptr, nullptr, flags & ~ZCOLLIDE_OVERLAPONLY, contacts, capacity);
  if (!count) return 0;
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  const ZVector ref = reference ? *reference : V(A->centre.x, A->centre.y, A->centre.z);
  const ZVector origin = V(A->centre.x, A->centre.y, A->centre.z);
  // The contacts are already in the caller's array and are turned in place. A was the first
  // operand in the call as well, so the normal keeps its sign.
  for (int i = 0; i < count; ++i) {
    ZContact* c = &contacts[i];
    if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = ref;
    if (flags & ZCOLLIDE_POINT) c->point = Add(turn(c->point), origin);
    if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
    if (flags & ZCOLLIDE_NORMAL) c->normal = turn(c->normal);
  }
  return count;
}

// The cells below share one body and differ in the mirror row and column name. The operands are
// handed over in their original order, box first; the swap is left to the helper.
#define ZC_BOX_REVERSE_CELL(name, mirrorRow, column, nullSecond)                                                  \
  int name(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,                        \
           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {                   \
    return ReverseThroughCell(mirrorRow, ZCOLCLASS_BOX, "Box", column, nullSecond, a, b, motionA, motionB,      \
                              reference, flags, contacts, capacity);                                            \
  }

ZC_BOX_REVERSE_CELL(zcCollideBoxAACylinder, ZCOLCLASS_AACYLINDER, "AACylinder", 1)
ZC_BOX_REVERSE_CELL(zcCollideBoxCylinder, ZCOLCLASS_CYLINDER, "Cylinder", 1)
ZC_BOX_REVERSE_CELL(zcCollideBoxAACapsule, ZCOLCLASS_AACAPSULE, "AACapsule", 1)
ZC_BOX_REVERSE_CELL(zcCollideBoxCapsule, ZCOLCLASS_CAPSULE, "Capsule", 1)
ZC_BOX_REVERSE_CELL(zcCollideBoxAACone, ZCOLCLASS_AACONE, "AACone", 1)
ZC_BOX_REVERSE_CELL(zcCollideBoxCone, ZCOLCLASS_CONE, "Cone", 1)

void zBoxSweptBounds(const void* shape, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* b = static_cast<const ZShapeBox*>(shape);
  // Half the diagonal reaches every corner in any orientation, so no rotation is needed, at the
  // price of looser bounds than zBoxBounds gives. Half extents (2, 3, 6) give l = 7.
  const float l = std::sqrt(Dot(b->halfExtents, b->halfExtents));
  box[0] = V(b->centre.x - l, b->centre.y - l, b->centre.z - l);
  box[1] = V(b->centre.x + l, b->centre.y + l, b->centre.z + l);
  if (!motionA) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motionA, axis);
    // Only the side the box moves towards is stretched, so the start position stays covered. With
    // l = 7 around x = 0, a motion of -5 gives -12 to 7.
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

void zBoxBounds(const void* shape, ZVector* box) {
  const auto* b = static_cast<const ZShapeBox*>(shape);
  const ZVector& h = b->halfExtents;
  const ZQuaternion orientation = UnitRotation(b->orientation);
  // The three low bits of i choose the sign on each axis, so i = 5 is the corner (+x, -y, +z)
  // before turning.
  for (int i = 0; i < 8; ++i) {
    const ZVector corner =
        Add(Rotate(V(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z), orientation), b->centre);
    // The first corner seeds both limits, so the minimum and maximum never start from an invented
    // value.
    if (i == 0) {
      box[0] = corner;
      box[1] = corner;
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) {
      Set(box[0], axis, std::fmin(Get(box[0], axis), Get(corner, axis)));
      Set(box[1], axis, std::fmax(Get(box[1], axis), Get(corner, axis)));
    }
  }
}

namespace {

// The box carried through a matrix: centre moved, axes turned with it.
void BoxTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* box = static_cast<const ZShapeBox*>(primitive);
  // The result is built in a local and stored last, so out may be the same object as primitive.
  // The half extents are copied unchanged: a scale in the matrix does not reach them.
  ZShapeBox moved;
  moved.centre = TransformPoint(*m, box->centre);
  moved.orientation = TurnOrientation(box->orientation, *m);
  moved.halfExtents = box->halfExtents;
  *static_cast<ZShapeBox*>(out) = moved;
}

// Declared ahead because the table below points at this callback and the callback's body points at
// the table.
int BoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kBoxClass = {
    "zcCollideBoxMesh", BoxTransform, zBoxSweptBounds, zcCollideBoxTriangle,
    BoxSubMesh,         nullptr,      zcCollideBoxMesh,
};

// The user pointer must be the ZMeshQuery of the running query, since it is cast without a check.
int BoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kBoxClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

// Gives code outside this file a way to the callback, which is local to the unnamed namespace.
int zCollideBoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user) {
  return BoxSubMesh(matrix, subMesh, node, user);
}

int zcCollideBoxMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const int count = zCollisionMeshFrame(&kBoxClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB,
                                        reference, flags, contacts, capacity);
  // Sorting needs the depths to have been requested, and fewer than two contacts are already in
  // order.
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}
