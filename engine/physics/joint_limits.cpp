// Joint limits: rotation cones (circular and elliptic), the four rotation
// planes, twist limits, the movement sphere and the per-axis distances. A cone
// or twist limit is a distance limit between two lever points a lever length
// from the anchors; the step's passes enforce what is set up here.
#include <cstring>

#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// Turns limit angles into the data that later passes check: a bound on the distance between two
// lever points for cones and twist, or four plane normals. Cone and planes share one heap block
// per joint, and the twist limit has its own. The setters store an angle or a kind and then run
// the matching setup again, which rewrites the geometry and clears the stored forces. Twist setup
// reads world vectors, so the joint's world frames must be current before it runs.
constexpr float kHalfPi = 1.5707964f;

ZJointRotationLimit* EnsureCone(ZJoint* j) {
  if (!j->rotationLimit) {
    // Room for the larger plane layout, so a later switch can reuse the block.
    const unsigned int size = sizeof(ZJointPlaneLimit) > sizeof(ZJointRotationLimit) ? sizeof(ZJointPlaneLimit)
                                                                                     : sizeof(ZJointRotationLimit);
    j->rotationLimit = Alloc(size, __FILE__, __LINE__);
    // Only a new block is cleared. A reused one keeps whatever the setup does not write, which is
    // why a change of kind frees the block first.
    if (j->rotationLimit) std::memset(j->rotationLimit, 0, size);
  }
  return zJointCone(j);
}

ZJointTwistLimit* EnsureTwist(ZJoint* j) {
  if (!j->twistLimit) {
    j->twistLimit = static_cast<ZJointTwistLimit*>(Alloc(sizeof(ZJointTwistLimit), __FILE__, __LINE__));
    if (j->twistLimit) std::memset(static_cast<void*>(j->twistLimit), 0, sizeof(ZJointTwistLimit));
  }
  return j->twistLimit;
}

// Lever points and chord length of a limit of angle t about the two directions.
void FillDistanceLimit(ZJointRotationLimit* b, const ZJoint* j, const ZVector& dir1, const ZVector& dir2, float t) {
  const float L = zJointLimitLever;
  b->lever2 = Add(j->body2Offset, Scale(dir2, L));
  // Two levers of length L at angle t have their ends 2L sin(t/2) apart, so up to 90 degrees the
  // limit is a largest distance: L = 1 and t = 60 degrees give 1. Beyond that lever1 is flipped,
  // the angle between the levers becomes 180 - t, and the limit turns into a least distance of 2L
  // cos(t/2): 120 degrees gives 1 as well.
  if (t > kHalfPi) {
    b->lever1 = Sub(j->body1Offset, Scale(dir1, L));
    b->maxDistance = 2.0f * L * std::cos(t * 0.5f);
    b->isMaximum = 0;
  } else {
    b->lever1 = Add(j->body1Offset, Scale(dir1, L));
    b->maxDistance = 2.0f * L * std::sin(t * 0.5f);
    b->isMaximum = 1;
  }
  b->lever1.w = b->lever2.w = 1.0f;
  b->maxDistance2 = b->maxDistance * b->maxDistance;
  // Right as it stands only for an end without a body; an end with one still needs its lever
  // turned into world space.
  b->worldLever1 = b->lever1;
  b->worldLever2 = b->lever2;
  SetOrigin(&b->error);
  SetOrigin(&b->direction);
  b->storedForce = b->storedImpulse = 0.0f;
  // Spring values are copied, so later changes to the joint reach the block only when the setup
  // runs again. That also replaces limit factors set separately by zcJointSetSpringFactors.
  b->springForce = j->springForce;
  b->forceFactor = j->forceFactor;
  b->springDamp = j->springDamp;
  b->dampFactor = j->dampFactor;
}

// The part of b at right angles to a, times a's squared length; it is not normalized. For a =
// (0,0,1) and b = (0.6,0,0.8) it gives (0.6,0,0).
ZVector Perpendicular(const ZVector& a, const ZVector& b) { return Cross(a, Cross(b, a)); }

ZVector TwistReference(const ZJoint* j) {
  // Projecting body1's up vector onto the plane across body2's limit axis takes the swing out, so
  // only the twist about that axis is left to compare. The result goes back to body1's frame,
  // where lever1 is stored.
  ZVector t = Perpendicular(j->world2LimitAxis, j->world1LimitUp);
  if (j->body1) t = ToBody(j->body1, t);
  return t;
}

bool IsLimitType(const ZJoint* j) {
  // These types each consist of a single record, so the callers need to treat only the first
  // sub-joint.
  return j->type == ZJOINT_LIMITEDBALLANDSOCKET || j->type == ZJOINT_LIMITEDLINE || j->type == ZJOINT_LIMITEDPLANAR;
}

ZVector TurnAbout(const ZVector& v, const ZVector& axis, float angle) {
  ZQuaternion q;
  const ZVector aa = Vec(axis.x, axis.y, axis.z, angle);
  zQuaternionFromAxisAngle(&q, &aa);
  ZMatrix m;
  zMatrixFromQuaternion(&m, &q);
  ZVector r = Rotate(m, v);
  r.w = v.w;
  return r;
}

}  // namespace

void zJointSetupRotationCone(ZJoint* j) {
  // The flag is set even if the allocation then fails, so code that sees it must still check the
  // block for null.
  j->flags |= ZJOINTFLAG_ROTATIONCONE;
  ZJointRotationLimit* b = EnsureCone(j);
  if (!b) return;
  FillDistanceLimit(b, j, j->body1LimitAxis, j->body2LimitAxis, j->maxAngle1);
}

void zJointSetupEllipticCone(ZJoint* j) {
  zJointSetupRotationCone(j);
  ZJointRotationLimit* b = zJointCone(j);
  if (!b) return;
  const float s1 = std::sin(j->maxAngle1);
  // The cone is built from maxAngle1, and the ratio scales it for the second angle: 30 and 90
  // degrees give 1 / 0.5 = 2. A zero sine falls back to a circle.
  b->ellipseRatio = s1 != 0.0f ? std::sin(j->maxAngle2) / s1 : 1.0f;
  // An elliptic cone carries both cone flags, so tests for the kind must look at the elliptic one
  // first.
  j->flags |= ZJOINTFLAG_ELLIPTICROTATIONCONE;
}

void zcJointSetRotationPlanes(ZJoint* j) {
  j->flags |= ZJOINTFLAG_ROTATIONPLANES;
  if (!EnsureCone(j)) return;
  ZJointPlaneLimit* b = zJointPlanes(j);
  // Only reports the angle; the setup goes on with it.
  if (j->maxAngle1 > kHalfPi || j->maxAngle2 > kHalfPi)
    zkPrintError("zcJointSetRotationPlanes: can't use rotation planes if rotation limits (%f,%f) > HALFPI\n",
                 static_cast<double>(j->maxAngle1), static_cast<double>(j->maxAngle2));
  const float L = zJointLimitLever;
  b->lever2 = Add(j->body2Offset, Scale(j->body2LimitAxis, L));
  b->worldLever2 = b->lever2;
  const float angles[2] = {j->maxAngle1, j->maxAngle2};
  const ZVector dirs[2] = {j->body1LimitUp, j->body1LimitSide};
  // Each angle gives two planes, 0 and 1 along the up vector, 2 and 3 along the side vector. For a
  // direction tilted by x towards dirs[k], the dot products are sin(a + x) and sin(a - x), so the
  // allowed side is the positive one: a = 30 and x = 40 degrees give -0.17 on the second plane.
  for (int k = 0; k < 2; ++k) {
    const float sa = std::sin(angles[k]), ca = std::cos(angles[k]);
    b->normals[2 * k] = Add(Scale(j->body1LimitAxis, sa), Scale(dirs[k], ca));
    b->normals[2 * k + 1] = Sub(Scale(j->body1LimitAxis, sa), Scale(dirs[k], ca));
  }
  const ZVector P = j->body1 ? Add(j->body1->position, j->world1Offset) : j->world1Offset;
  for (int k = 0; k < 4; ++k) {
    b->worldPlanes[k] = b->normals[k];
    // w holds the normal's dot product with the anchor P, so a point lies on the plane when its
    // own dot product with the normal equals w.
    b->worldPlanes[k].w = Dot(b->normals[k], P);
    b->storedForce[k] = b->storedImpulse[k] = 0.0f;
    b->active[k] = 0;
    b->violation[k] = 0.0f;
  }
  SetOrigin(&b->leverBody1);
  SetOrigin(&b->leverWorld);
  b->springForce = j->springForce;
  b->forceFactor = j->forceFactor;
  b->springDamp = j->springDamp;
  b->dampFactor = j->dampFactor;
}

void zJointSetupTwistLimit(ZJoint* j) {
  j->flags |= ZJOINTFLAG_LIMITEDTWIST;
  ZJointTwistLimit* b = EnsureTwist(j);
  if (!b) return;
  // The angle between the reference and body2's up vector is the twist, so it can be limited as a
  // distance, just like the cone.
  FillDistanceLimit(b, j, TwistReference(j), j->body2LimitUp, j->maxTwist);
}

// The reference shifts as the bodies swing, so lever1 has to follow it. Distance, spring values
// and stored forces are kept, which a full setup would reset.
void zJointUpdateTwistLimit(ZJoint* j) {
  ZJointTwistLimit* b = j->twistLimit;
  if (!b) return;
  const ZVector t = TwistReference(j);
  const float L = zJointLimitLever;
  // Must choose the same side as FillDistanceLimit did: flipped when the limit is a least
  // distance.
  b->lever1 = b->isMaximum ? Add(j->body1Offset, Scale(t, L)) : Sub(j->body1Offset, Scale(t, L));
  b->lever1.w = 1.0f;
  if (!j->body1) b->worldLever1 = b->lever1;
}

void zJointRebuildRotationLimit(ZJoint* joint) {
  ZJoint* j = FirstSubJoint(joint);
  // The order matters: an elliptic cone also has the plain cone flag and would otherwise be
  // rebuilt as a circle.
  if (j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE) {
    zJointSetupEllipticCone(j);
  } else if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
    zJointSetupRotationCone(j);
  } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
    zcJointSetRotationPlanes(j);
  }
}

void zcJointSetRotationLimitType(ZJoint* joint, std::uint32_t kind) {
  ZJoint* j = FirstSubJoint(joint);
  if (!IsLimitType(j)) return;
  auto freeBlock = [&]() {
    zkHeapFree(j->rotationLimit);
    j->rotationLimit = nullptr;
  };
  // kind must be exactly one of the three flags; a combination, or the kind already in use,
  // changes nothing.
  if (kind == ZJOINTFLAG_ELLIPTICROTATIONCONE && !(j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE)) {
    freeBlock();
    // With no usable second angle the ellipse starts as a circle, with ratio 1.
    if (j->maxAngle2 == 0.0f || j->maxAngle2 == ZPHYS_NOLIMIT) j->maxAngle2 = j->maxAngle1;
    j->flags &= ~ZJOINTFLAG_ROTATIONPLANES;
    zJointSetupEllipticCone(j);
  } else if (kind == ZJOINTFLAG_ROTATIONCONE &&
             (!(j->flags & ZJOINTFLAG_ROTATIONCONE) || (j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE))) {
    // Also reached from an elliptic cone, which has the plain cone flag already; clearing the
    // elliptic flag is what makes it circular.
    freeBlock();
    j->flags &= ~(ZJOINTFLAG_ELLIPTICROTATIONCONE | ZJOINTFLAG_ROTATIONPLANES);
    zJointSetupRotationCone(j);
  } else if (kind == ZJOINTFLAG_ROTATIONPLANES && !(j->flags & ZJOINTFLAG_ROTATIONPLANES)) {
    freeBlock();
    j->flags &= ~(ZJOINTFLAG_ROTATIONCONE | ZJOINTFLAG_ELLIPTICROTATIONCONE);
    zcJointSetRotationPlanes(j);
  }
}

void zcJointRotateLimitFrame(ZJoint* joint, float angle) {
  ZJoint* j = FirstSubJoint(joint);
  // A circular cone looks the same after any turn about its axis, so only the other two kinds are
  // handled.
  if (!IsLimitType(j) || !(j->flags & (ZJOINTFLAG_ELLIPTICROTATIONCONE | ZJOINTFLAG_ROTATIONPLANES))) return;
  j->body1LimitUp = TurnAbout(j->body1LimitUp, j->body1LimitAxis, angle);
  j->body1LimitSide = TurnAbout(j->body1LimitSide, j->body1LimitAxis, angle);
  j->body2LimitUp = TurnAbout(j->body2LimitUp, j->body2LimitAxis, angle);
  j->world2LimitUp = j->body2LimitUp;
  j->world1LimitUp = j->body1LimitUp;
  j->world1LimitSide = j->body1LimitSide;
  // The plane normals are built from the up and side vectors and must be made anew. The elliptic
  // block holds only levers along the limit axis and a ratio, which this turn leaves unchanged.
  if (j->flags & ZJOINTFLAG_ROTATIONPLANES) zcJointSetRotationPlanes(j);
}

// A value of exactly -1 leaves that limit unchanged. The kind is taken from the first sub-joint
// and applied to each one. maxAngle2 is not touched, so on an elliptic cone a new maxAngle1 also
// changes the ratio.
void zcJointSetRotationLimits(ZJoint* joint, float a, float t) {
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  const std::uint32_t kind = first->flags;
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = first + i;
    if (a != -1.0f) {
      j->maxAngle1 = a;
      if (kind & ZJOINTFLAG_ELLIPTICROTATIONCONE) {
        zJointSetupEllipticCone(j);
      } else if (kind & ZJOINTFLAG_ROTATIONCONE) {
        zJointSetupRotationCone(j);
      } else if (kind & ZJOINTFLAG_ROTATIONPLANES) {
        zcJointSetRotationPlanes(j);
      }
    }
    if (t != -1.0f) {
      j->maxTwist = t;
      // Without the twist flag the angle is only stored, and no limit is created.
      if (kind & ZJOINTFLAG_LIMITEDTWIST) zJointSetupTwistLimit(j);
    }
  }
}

std::uint32_t zcJointSetMovementSphere(ZJoint* joint, std::uint32_t bits, float r1, float r2) {
  ZJoint* j = FirstSubJoint(joint);
  std::uint32_t b = bits;
  // The caller numbers bit pairs from the joint's first free axis, while the stored pairs are
  // aligned to the last, as in zcJointSetMaxDistances. With one degree of freedom 0x6 becomes
  // 0x60, stored as 0x61.
  if (j->dof == 1) {
    b = (b & ~0x6u) | ((b & 0x2) ? 0x20u : 0u) | ((b & 0x4) ? 0x40u : 0u);
  } else if (j->dof == 2) {
    // The upper pair has to move first; otherwise 0x2 would become 0x8 and then be moved on to
    // 0x20. Bits 0xA go to 0x22, then 0x28, and are stored as 0x29.
    std::uint32_t c = (b & ~0x18u) | ((b & 0x8) ? 0x20u : 0u) | ((b & 0x10) ? 0x40u : 0u);
    c = (c & ~0x6u) | ((c & 0x2) ? 0x8u : 0u) | ((c & 0x4) ? 0x10u : 0u);
    b = c;
  }
  j->movementSphereFlags = b | 0x1;
  // Squares are stored, so the sign of a radius is lost.
  j->sphereRadius2Sq = r2 * r2;
  j->sphereRadius1Sq = r1 * r1;
  return j->movementSphereFlags;
}

void zcJointSetMaxDistances(ZJoint* joint, float d1, float d2, float d3) {
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  const float values[3] = {d1, d2, d3};
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = first + i;
    int v = 0;
    // The values fill the last dof entries of maxDist: with dof 2, d1 goes to entry 1, d2 to entry
    // 2, and d3 is ignored. A value of -1 leaves its entry unchanged.
    for (int k = 3 - j->dof; k < 3 && v < 3; ++k, ++v)
      if (values[v] != -1.0f) j->maxDist[k] = values[v];
  }
}
