// Intervals of the primitive shapes along a direction, the farthest point of
// an oriented cone and the point-near-ray test: the shapes' helper sets, kept
// beside the routines that use their upright forms.
#include <cmath>

#include "engine/collision/pair_internal.h"

using namespace zcm;
using namespace zcpair;

// The projection helpers reduce a shape to the interval its points span when dotted with n: the
// centre or axis ends give the middle, the shape's reach along n gives the margin. The sphere and
// capsule add the bare radius, so they expect a unit n, while the box and cylinder margins scale
// with its length. The cone support and the ray test stand apart from them, and no routine here
// keeps state between calls.
void zSphereProjectOnAxis(float* minimum, float* maximum, const ZShapeSphere* sphere, const ZVector* n) {
  const float m = Dot(*n, sphere->centre);
  *minimum = m - sphere->radius;
  *maximum = m + sphere->radius;
}

void zOrientedBoxProjectOnAxis(float* minimum, float* maximum, const ZShapeBox* box, const ZVector* n) {
  // Turning n into the box's frame lets the absolute terms pick the farthest corner without
  // building any. Half extents (1, 2, 3) and d = (0.6, -0.8, 0) give r = 0.6 + 1.6 = 2.2.
  const ZVector d = Rotate(*n, Conjugate(box->orientation));
  const float m = Dot(*n, box->centre);
  const float r = std::fabs(box->halfExtents.x * d.x) + std::fabs(box->halfExtents.y * d.y) +
                  std::fabs(box->halfExtents.z * d.z);
  *minimum = m - r;
  *maximum = m + r;
}

void zCapsuleProjectOnAxis(float* minimum, float* maximum, const ZShapeCapsule* capsule, const ZVector* n) {
  ZShapeLine axis;
  zAxisLine(&axis, capsule);
  const float a = Dot(*n, axis.start), b = Dot(*n, axis.end);
  *minimum = std::fmin(a, b) - capsule->radius;
  *maximum = std::fmax(a, b) + capsule->radius;
}

void zCylinderProjectOnAxis(float* minimum, float* maximum, const ZShapeCylinder* cylinder, const ZVector* n) {
  ZShapeLine axis;
  zAxisLine(&axis, cylinder);
  const float a = Dot(*n, axis.start), b = Dot(*n, axis.end);
  // The ends widened by the radius times the direction's part across the axis.
  const ZVector u = Rotate(V(0.0f, 1.0f, 0.0f), cylinder->orientation);
  const float along = Dot(*n, u);
  // Rounding can push the difference just below zero when n runs along the axis, and the clamp
  // keeps the root from yielding NaN. For a unit n with along = 0.6, across is 0.8.
  const float across = std::sqrt(std::fmax(0.0f, Dot(*n, *n) - along * along));
  *minimum = std::fmin(a, b) - cylinder->radius * across;
  *maximum = std::fmax(a, b) + cylinder->radius * across;
}

void zConeSupportPoint(ZVector* out, const ZVector* d, const ZShapeCone* cone) {
  const ZVector local = Rotate(*d, Conjugate(cone->orientation));
  // The upright cone has its base at the origin, so the result needs turning first and then moving
  // by the base.
  const ZShapeAACone upright{V(0.0f, 0.0f, 0.0f), cone->radius, cone->height};
  ZVector p;
  zAAConeSupportPoint(&p, &local, &upright);
  *out = Add(Rotate(p, cone->orientation), cone->base);
}

int zPointNearRay(const ZVector* point, const ZVector* start, const ZVector* direction, float length,
                  float radiusSquared) {
  const ZVector offset = Sub(*point, *start);
  if (Dot(offset, offset) <= radiusSquared) return 1;
  const float along = Dot(offset, *direction);
  if (along <= 0.0f) return 0;
  // Pythagoras holds here only if direction has unit length.
  const float across = Dot(offset, offset) - along * along;
  if (across > radiusSquared) return 0;
  if (along <= length) return 1;
  // Past the far end the ray is closed by a round cap. With length 10, radiusSquared 4 and a point
  // 11 along and 1 across, beyond measures 1 + 1 = 2, a hit.
  const ZVector end = AddScaled(*start, *direction, length);
  const ZVector beyond = Sub(*point, end);
  return Dot(beyond, beyond) <= radiusSquared;
}
