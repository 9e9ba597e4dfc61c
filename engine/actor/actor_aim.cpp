// Aiming single nodes at world points.
#include <cmath>

#include "engine/actor/actor_internal.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Brings an angle above pi down by whole turns. A caller's offset may be any
// size: the turns are counted, not taken off one at a time (a step of 2 pi
// does not move an angle of 1e9, and an infinite one never comes down).
float Reduce(float a) {
  if (a > kPi) a -= std::ceil((a - kPi) / (2 * kPi)) * (2 * kPi);
  return a;
}
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// asin of a quotient that rounding may carry just past 1.
float SafeAsin(float v) { return std::asin(Clamp(v, -1.0f, 1.0f)); }

void AxisRotation(ZQuaternion* q, const float* axis, float angle) {
  ZVector a{axis[0], axis[1], axis[2], 0};
  const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  if (len <= 0.0f) {
    *q = {0, 0, 0, 1};
    return;
  }
  a = {a.x / len, a.y / len, a.z / len, angle};
  zQuaternionFromAxisAngle(q, &a);
}

float Dot3(const ZVector& v, const float* row) { return v.x * row[0] + v.y * row[1] + v.z * row[2]; }

void Finish(ZActorInstance* inst, ZNodeInstance* node, const ZQuaternion& target, float blend, unsigned flags) {
  ZQuaternion q;
  zQuaternionFastSlerp(&q, &node->pose.orientation, &target, blend);
  node->pose.orientation = q;
  node->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
  if (flags & 1) zaUpdateNodeMatrix(inst, node, (flags & 2) != 0);
}

void AimRelative(ZActorInstance* inst, ZNodeInstance* node, const ZVector* target, bool limited, float min1,
                 float max1, float min2, float max2, float blend, unsigned flags) {
  if (!(node->flags & ZNODEFLAG_ORIENTATIONCHANGED)) return;
  // An instance or parent squashed flat has no inside to aim from: the node
  // is left as it is (and the instance's inverse is not marked valid, so that
  // it is made again once the instance can be inverted).
  if (!(inst->flags & ZINSTANCEFLAG_INVERSEVALID)) {
    if (!zMatrixInverseOrReport(&inst->inverseWorld, &inst->world, "zaAimNodeAt instance")) return;
    inst->flags |= ZINSTANCEFLAG_INVERSEVALID;
  }
  ZVector p{target->x, target->y, target->z, 1};
  zMatrixTransformVector4InPlace(&inst->inverseWorld, &p);
  ZMatrix parentInverse;
  zaMatrixIdentity(&parentInverse);
  if (node->parent && !zMatrixInverseOrReport(&parentInverse, &node->parent->matrix, "zaAimNodeAt parent node"))
    return;
  zMatrixTransformVector4InPlace(&parentInverse, &p);
  const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  const float* r0 = parentInverse.m[0];
  const float* r1 = parentInverse.m[1];
  const float* r2 = parentInverse.m[2];
  ZQuaternion rot1{0, 0, 0, 1}, rot2{0, 0, 0, 1};
  const float p1 = Dot3(p, r1);
  if (p1 != 0.0f && len != 0.0f) {
    float a = Reduce(-SafeAsin(p1 / len));
    if (limited) a = Clamp(a, min1, max1);
    AxisRotation(&rot1, r0, a);
  }
  const float p0 = Dot3(p, r0);
  if (p0 != 0.0f && len != 0.0f) {
    float a = SafeAsin(p0 / len);
    if (-Dot3(p, r2) < 0.0f) a = kPi - a;
    a = Reduce(a);
    if (limited) a = Clamp(a, min2, max2);
    AxisRotation(&rot2, r1, a);
  }
  ZQuaternion relative, aimed;
  zQuaternionMultiply(&relative, &rot1, &rot2);
  zQuaternionMultiply(&aimed, &node->pose.orientation, &relative);
  Finish(inst, node, aimed, blend, flags);
}

}  // namespace

void zaAimNodeAt(ZActorInstance* inst, ZNodeInstance* node, const ZVector* target, float min1, float max1,
                 float offset1, float min2, float max2, float offset2, float blend, unsigned flags) {
  ZMatrix f, w;
  zMatrixTranslation(&f, node->pose.position.x, node->pose.position.y, node->pose.position.z);
  if (node->parent) {
    ZMatrix t = f;
    zaMatrixThen(&f, &t, &node->parent->matrix);
  }
  zaMatrixThen(&w, &f, &inst->world);
  const ZVector origin{w.m[3][0], w.m[3][1], w.m[3][2], 1};
  w.m[3][0] = w.m[3][1] = w.m[3][2] = 0;
  ZMatrix inverse;
  if (!zMatrixInverse(&inverse, &w)) return;
  ZVector d{target->x - origin.x, target->y - origin.y, target->z - origin.z, 0};
  zMatrixTransformVector4InPlace(&inverse, &d);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A target on the node's own origin gives no direction.
  if (len <= 0.0f) return;
  const float a = Dot3(d, f.m[0]), b = Dot3(d, f.m[1]), c = -Dot3(d, f.m[2]);
  const float angle1 = Clamp(Reduce(offset1 - SafeAsin(b / len)), min1, max1);
  float angle2 = SafeAsin(a / len) + offset2;
  if (c < 0.0f) angle2 = kPi - angle2;
  angle2 = Clamp(Reduce(angle2), min2, max2);
  ZQuaternion rot1, rot2, aimed;
  AxisRotation(&rot1, f.m[0], angle1);
  AxisRotation(&rot2, f.m[1], angle2);
  zQuaternionMultiply(&aimed, &rot1, &rot2);
  Finish(inst, node, aimed, blend, flags);
}

void zaAimNodeAtLimited(ZActorInstance* inst, ZNodeInstance* node, const ZVector* target, float min1, float max1,
                        float min2, float max2, float blend, unsigned flags) {
  AimRelative(inst, node, target, true, min1, max1, min2, max2, blend, flags);
}

void zaAimNodeAtUnlimited(ZActorInstance* inst, ZNodeInstance* node, const ZVector* target, float blend,
                          unsigned flags) {
  AimRelative(inst, node, target, false, 0, 0, 0, 0, blend, flags);
}

void zaPointNodeAxisAt(ZActorInstance* inst, ZNodeInstance* node, const ZVector* target, const ZVector* axis,
                       float blend, float angleScale, unsigned flags) {
  ZMatrix w = inst->rotationTranslation;
  if (node->parent) zaMatrixThen(&w, &node->parent->matrix, &inst->rotationTranslation);
  ZMatrix inverse;
  if (!zMatrixInverse(&inverse, &w)) return;
  ZVector t{target->x, target->y, target->z, 1};
  zMatrixTransformVector4InPlace(&inverse, &t);
  ZVector n{t.x - node->pose.position.x, t.y - node->pose.position.y, t.z - node->pose.position.z, 0};
  const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (nl <= 0.0f) return;
  n = {n.x / nl, n.y / nl, n.z / nl, 0};
  const float c[3] = {n.y * axis->z - n.z * axis->y, n.z * axis->x - n.x * axis->z, n.x * axis->y - n.y * axis->x};
  const float angle = std::acos(Clamp(n.x * axis->x + n.y * axis->y + n.z * axis->z, -1.0f, 1.0f)) * angleScale;
  ZQuaternion aimed;
  AxisRotation(&aimed, c, angle);
  Finish(inst, node, aimed, blend, flags);
}
