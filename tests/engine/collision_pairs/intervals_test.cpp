// The shapes' interval, support and ray helpers.
#include "pairs_support.h"

namespace {

// Checks the helpers that project shapes onto an axis, find a cone's farthest point in a
// direction, and tell whether a point is near a limited ray.
TEST(ShapeHelpers, IntervalsAlongADirection) {
  const ZVector x = V(1, 0, 0, 0);
  float lo, hi;
  const ZShapeSphere sphere = {V(2, 0, 0), 0.5f};
  zSphereProjectOnAxis(&lo, &hi, &sphere, &x);
  EXPECT_EQ(lo, 1.5f);
  EXPECT_EQ(hi, 2.5f);
  const ZShapeBox box = {V(0, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  zOrientedBoxProjectOnAxis(&lo, &hi, &box, &x);
  // Turned by 45 degrees, the half extents along x add up to cos 45 + sin 45 = 1.414.
  EXPECT_NEAR(hi, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(lo, -std::sqrt(2.0f), 1e-5f);
  const ZShapeCapsule upright = {V(0, 0, 0), ZQuaternion{0, 0, 0, 1}, 0.5f, 2.0f};
  const ZVector y = V(0, 1, 0, 0);
  // The axis covers 0 to 2 and the caps add the radius at both ends.
  zCapsuleProjectOnAxis(&lo, &hi, &upright, &y);
  EXPECT_EQ(lo, -0.5f);
  EXPECT_EQ(hi, 2.5f);
  zCylinderProjectOnAxis(&lo, &hi, &upright, &y);  // along the axis: no widening
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 2.0f);
  zCylinderProjectOnAxis(&lo, &hi, &upright, &x);  // across it: the radius
  EXPECT_EQ(lo, -0.5f);
  EXPECT_EQ(hi, 0.5f);
}

TEST(ShapeHelpers, ConeSupportAndPointNearRay) {
  const ZShapeCone cone = {V(1, 0, 0), ZQuaternion{0, 0, 0, 1}, 1.0f, 2.0f};
  ZVector p;
  const ZVector up = V(0, 1, 0, 0), side = V(1, 0.2f, 0, 0);
  zConeSupportPoint(&p, &up, &cone);
  EXPECT_VEC3(p, 1, 2, 0, 1e-6f);
  // For this direction the rim point (2, 0, 0) scores 2 and the apex (1, 2, 0) only 1 + 0.4 = 1.4,
  // so the rim wins.
  zConeSupportPoint(&p, &side, &cone);
  EXPECT_VEC3(p, 2, 0, 0, 1e-6f);

  const ZVector start = V(0, 0, 0), dir = V(1, 0, 0, 0);
  struct Case {
    ZVector p;
    int near;
  };
  for (const Case& c : {Case{V(-0.2f, 0, 0), 1}, Case{V(-0.4f, 0, 0), 0}, Case{V(1, 0.25f, 0), 1},
                        Case{V(1, 0.35f, 0), 0}, Case{V(2.2f, 0, 0), 1}, Case{V(2.4f, 0, 0), 0}}) {
    SCOPED_TRACE(c.p.x);
    // The last argument is a squared distance, 0.3 * 0.3. The ends are rounded: x = 2.2 is 0.2
    // past the length of 2 and still near, 2.4 is not.
    EXPECT_EQ(zPointNearRay(&c.p, &start, &dir, 2.0f, 0.09f), c.near);
  }
}

}  // namespace
