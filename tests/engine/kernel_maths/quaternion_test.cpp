// Quaternions.
#include <functional>

#include "maths_test_util.h"

namespace {

// Components go in x, y, z, w order with the scalar part last, so Q(0, 0, 0, 1) is the identity.
ZQuaternion Q(float x, float y, float z, float w) { return {x, y, z, w}; }

// Tests compare rotations through this matrix because q and -q give the same one, which hides the
// sign a conversion happens to choose.
ZMatrix MatrixOf(const ZQuaternion& q) {
  ZMatrix m;
  zMatrixFromQuaternion(&m, &q);
  return m;
}

// The axis goes in xyz and the angle, in radians, in w. The axis is not normalised here, so the
// result has unit length only as far as the caller's axis does.
ZQuaternion AxisAngle(float x, float y, float z, float angle) {
  ZQuaternion q;
  const ZVector aa = V(x, y, z, angle);
  zQuaternionFromAxisAngle(&q, &aa);
  return q;
}

float Length(const ZQuaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// The same rotation, whichever sign.
::testing::AssertionResult SameRotation(const ZQuaternion& a, const ZQuaternion& b, float tol = 1e-5f) {
  // q and -q are the same rotation, so a match with either b or its negation counts as success.
  ZQuaternion nb = Q(-b.x, -b.y, -b.z, -b.w);
  if (QuatNear(a, b, tol) || QuatNear(a, nb, tol)) return ::testing::AssertionSuccess();
  // Both comparisons failed. Repeating the one against b as given returns its failure message
  // instead of a bare false.
  return QuatNear(a, b, tol);
}

// A quaternion turn by a must equal the matrix builder's turn by -a about the same axis. Mixing
// the two families without flipping the angle turns the wrong way.
TEST(Quaternion, AxisRotationsTurnOppositeToTheMatrixBuilders) {
  for (float a : {0.3f, -1.2f, 2.9f}) {
    ZQuaternion q;
    ZMatrix m;
    zQuaternionRotationX(&q, a);
    zMatrixRotationX(&m, -a);
    EXPECT_TRUE(MatrixNear(MatrixOf(q), m));
    zQuaternionRotationY(&q, a);
    zMatrixRotationY(&m, -a);
    EXPECT_TRUE(MatrixNear(MatrixOf(q), m));
    zQuaternionRotationZ(&q, a);
    zMatrixRotationZ(&m, -a);
    EXPECT_TRUE(MatrixNear(MatrixOf(q), m));
  }
  ZQuaternion q;
  zQuaternionRotationX(&q, 1.0f);
  // The matrix checks above cannot tell q from -q, so this one pins the sign and the half angle: a
  // turn of 1 gives x = sin 0.5 and w = cos 0.5.
  EXPECT_TRUE(QuatNear(q, Q(std::sin(0.5f), 0, 0, std::cos(0.5f))));
}

TEST(Quaternion, ProductActsLeftFirst) {
  // The two axes differ, so the turns do not commute and swapped operands would fail the matrix
  // comparison.
  const ZQuaternion a = AxisAngle(0.6f, 0.0f, 0.8f, 1.1f), b = AxisAngle(0.0f, 1.0f, 0.0f, -0.7f);
  ZQuaternion ab;
  zQuaternionMultiply(&ab, &a, &b);
  EXPECT_TRUE(MatrixNear(MatrixOf(ab), Mul(MatrixOf(a), MatrixOf(b))));
  // The product of unit quaternions stays unit.
  EXPECT_NEAR(Length(ab), 1.0f, 1e-6f);
}

TEST(Quaternion, MatrixConversionsRoundTripOnEveryBranch) {
  struct Case {
    const char* name;
    ZQuaternion q;
  };
  // The trace of a rotation matrix is 4w² - 1. A turn by 3 has w = cos 1.5 = 0.071 and a trace
  // near -0.98; the half turns have w = 0 and a trace of -1. In the last case the axis components
  // are equal in size, so the three diagonal entries tie up to rounding.
  const Case cases[] = {
      {"identity", Q(0, 0, 0, 1)},
      {"small turn", AxisAngle(0.267f, 0.535f, 0.802f, 0.4f)},
      {"about X by 3", AxisAngle(1, 0, 0, 3.0f)},    // trace below 0, X largest
      {"about Y by 3", AxisAngle(0, 1, 0, 3.0f)},    // Y largest
      {"about Z by 3", AxisAngle(0, 0, 1, 3.0f)},    // Z largest
      {"half turn X", Q(1, 0, 0, 0)},
      {"half turn Y", Q(0, 1, 0, 0)},
      {"half turn Z", Q(0, 0, 1, 0)},
      {"general 3", AxisAngle(0.577f, -0.577f, 0.577f, 3.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZQuaternion unit;
    // Literal axes such as 0.577 are unit only to about three digits. Without this step the matrix
    // would not be a pure rotation and the round trip could drift past the tolerance.
    zQuaternionNormalise(&unit, &c.q);
    const ZMatrix m = MatrixOf(unit);
    ZQuaternion back;
    zMatrixToQuaternion(&back, &m);
    EXPECT_TRUE(MatrixNear(MatrixOf(back), m));
    EXPECT_TRUE(SameRotation(back, unit));

    // 5 and 7 are markers outside the upper 3x3 block. The setter must leave them alone and write
    // the same nine values as the full conversion, bit for bit.
    ZMatrix partial = Identity();
    partial.m[3][0] = 5.0f;
    partial.m[0][3] = 7.0f;
    zMatrixSetRotationFromQuaternion(&partial, &unit);
    EXPECT_EQ(partial.m[3][0], 5.0f);
    EXPECT_EQ(partial.m[0][3], 7.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(partial.m[i][j], m.m[i][j]);

    // The axis getters must return rows 0, 1 and 2 of the matrix exactly, with w set to 1.
    ZVector ax, ay, az;
    zQuaternionAxisX(&ax, &unit);
    zQuaternionAxisY(&ay, &unit);
    zQuaternionAxisZ(&az, &unit);
    EXPECT_TRUE(Vec4Near(ax, V(m.m[0][0], m.m[0][1], m.m[0][2], 1), 0));
    EXPECT_TRUE(Vec4Near(ay, V(m.m[1][0], m.m[1][1], m.m[1][2], 1), 0));
    EXPECT_TRUE(Vec4Near(az, V(m.m[2][0], m.m[2][1], m.m[2][2], 1), 0));
  }
}

TEST(Quaternion, AxisAngle) {
  ZVector aa;
  const ZQuaternion identity = Q(0, 0, 0, 1);
  // No turn has no axis of its own; the convention is +Y with angle 0.
  zQuaternionToAxisAngle(&aa, &identity);
  EXPECT_TRUE(Vec4Near(aa, V(0, 1, 0, 0), 0));

  const ZQuaternion q = AxisAngle(0, 0.6f, 0.8f, 1.5f);
  zQuaternionToAxisAngle(&aa, &q);
  EXPECT_TRUE(Vec4Near(aa, V(0, 0.6f, 0.8f, 1.5f)));

  // w = -1: a zero axis and a whole turn.
  const ZQuaternion minus = Q(0, 0, 0, -1);
  zQuaternionToAxisAngle(&aa, &minus);
  EXPECT_TRUE(Vec3Near(aa, V(0, 0, 0), 0));
  EXPECT_FLOAT_EQ(aa.w, ZMATH_TWO_PI);

  // The axis is used as given.
  const ZQuaternion longAxis = AxisAngle(0, 0, 2, kPi / 3);
  // sin(pi/6) = 0.5 times the axis length 2 gives z = 1, while w stays cos(pi/6), so the result is
  // not a unit quaternion.
  EXPECT_TRUE(QuatNear(longAxis, Q(0, 0, 1.0f, std::cos(kPi / 6))));
}

TEST(Quaternion, Directions) {
  ZVector d;
  float angle = 5.0f;
  const ZQuaternion identity = Q(0, 0, 0, 1);
  // The identity faces -Z. The angle starts at 5 so that the 0 read below proves it was written.
  zQuaternionToDirection(&d, &identity, &angle);
  EXPECT_TRUE(Vec4Near(d, V(0, 0, -1, 1), 0));
  EXPECT_EQ(angle, 0.0f);
  // The angle output is optional.
  zQuaternionToDirection(&d, &identity, nullptr);

  // A quaternion a rounding step off unit length still gives a defined angle.
  const ZQuaternion over = Q(0.7072f, 0.7072f, 0, 0);
  // The squares sum to 1.00026, so a value derived as if q were unit can leave [-1, 1], where
  // inverse trigonometric functions return NaN.
  zQuaternionToDirection(&d, &over, &angle);
  EXPECT_FLOAT_EQ(angle, kPi / 2);

  const ZVector dirs[] = {V(1, 0, 0), V(0, 0, -3), V(1, 2, 3), V(-4, -1, 0.5f), V(0.1f, -5, 0.2f)};
  for (const ZVector& dir : dirs) {
    ZVector unit;
    zVectorNormalise(&unit, &dir);
    // Roll turns about the direction itself, so the direction read back must be the same for each
    // roll.
    for (float roll : {0.0f, 0.8f, -2.0f}) {
      ZQuaternion q;
      zQuaternionFromDirection(&q, &dir, roll);
      zQuaternionToDirection(&d, &q, nullptr);
      EXPECT_TRUE(Vec3Near(d, unit, 1e-5f));

      // With the extra quarter turn the local +Y axis faces the direction.
      zQuaternionFromDirectionRoll(&q, &dir, roll);
      ZVector y;
      zQuaternionAxisY(&y, &q);
      EXPECT_TRUE(Vec3Near(y, unit, 2e-5f));
    }

    // Local +Z along dir, local +Y the perpendicular part of up.
    const ZVector up = V(0.2f, 1.0f, 0.1f);
    ZQuaternion q;
    zQuaternionFromDirectionUp(&q, &dir, &up);
    ZVector z, y;
    zQuaternionAxisZ(&z, &q);
    zQuaternionAxisY(&y, &q);
    EXPECT_TRUE(Vec3Near(z, unit, 1e-5f));
    ZVector perp = V(up.x, up.y, up.z);
    // Subtracts from up its part along dir; what remains, normalised, is the expected local +Y.
    // For dir (1, 0, 0) that leaves (0, 1, 0.1) before normalising.
    zVectorCombineInPlace(&perp, 1.0f, &unit, -zVectorDot(&up, &unit));
    zVectorNormalise(&perp, &perp);
    EXPECT_TRUE(Vec3Near(y, perp, 1e-5f));
  }
}

TEST(Quaternion, NormaliseAddScale) {
  struct Case {
    // full is the expected result of zQuaternionNormalise and fast that of
    // zQuaternionFastNormalise. Zero and NaN input must give the identity from both. The fast root
    // of 2 is 1.5, so 1.4142135 becomes 0.9428 rather than 1.
    ZQuaternion in, full, fast;
  };
  const Case cases[] = {
      {Q(0, 0, 0, 0), Q(0, 0, 0, 1), Q(0, 0, 0, 1)},
      {Q(0, 0, 0, 2), Q(0, 0, 0, 1), Q(0, 0, 0, 1)},      // |q|^2 = 4: the fast root is exact
      {Q(1, 1, 1, 1), Q(0.5f, 0.5f, 0.5f, 0.5f), Q(0.5f, 0.5f, 0.5f, 0.5f)},
      {Q(0, 0, 0, 1.4142135f), Q(0, 0, 0, 1), Q(0, 0, 0, 0.94280905f)},  // fast root of 2 is 1.5
      {Q(NAN, 0, 0, 0), Q(0, 0, 0, 1), Q(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    ZQuaternion out;
    zQuaternionNormalise(&out, &c.in);
    EXPECT_TRUE(QuatNear(out, c.full));
    zQuaternionFastNormalise(&out, &c.in);
    EXPECT_TRUE(QuatNear(out, c.fast));
  }
  ZQuaternion a = Q(1, 2, 3, 4);
  const ZQuaternion b = Q(1, 1, 1, 1);
  // Adding and scaling change the first argument in place and do not renormalise it.
  zQuaternionAdd(&a, &b);
  EXPECT_TRUE(QuatNear(a, Q(2, 3, 4, 5), 0));
  zQuaternionScale(&a, 0.5f);
  EXPECT_TRUE(QuatNear(a, Q(1, 1.5f, 2, 2.5f), 0));
}

TEST(Quaternion, SlerpBranches) {
  const ZQuaternion id = Q(0, 0, 0, 1);
  ZQuaternion out;

  // Between a and -a the shorter arc is no turn at all.
  const ZQuaternion a = AxisAngle(0.6f, 0.8f, 0, 0.9f);
  const ZQuaternion na = Q(-a.x, -a.y, -a.z, -a.w);
  zQuaternionSlerp(&out, &a, &na, 0.3f);
  EXPECT_TRUE(QuatNear(out, a));
  // The plain dot product of a and -a is -1; the helper gives the cosine for the shorter arc, 1.
  EXPECT_NEAR(zQuaternionShortArcCos(&a, &na), 1.0f, 1e-6f);

  // Constant angular speed along the shorter arc, also when b is given negated.
  const ZQuaternion x90 = AxisAngle(1, 0, 0, kPi / 2);
  const ZQuaternion nx90 = Q(-x90.x, -x90.y, -x90.z, -x90.w);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    zQuaternionSlerp(&out, &id, &x90, t);
    EXPECT_TRUE(QuatNear(out, AxisAngle(1, 0, 0, t * kPi / 2)));
    zQuaternionSlerp(&out, &id, &nx90, t);
    EXPECT_TRUE(SameRotation(out, AxisAngle(1, 0, 0, t * kPi / 2)));
  }

  // The longer arc between a and a itself runs through the perpendicular branch.
  zQuaternionSlerpLong(&out, &id, &id, 0.5f);
  // This result has length 0.7071, so the perpendicular branch does not return a unit quaternion
  // here.
  EXPECT_TRUE(QuatNear(out, Q(0, 0, -0.70710677f, 0)));

  // The longer arc in general: its midpoint lies opposite the shorter arc's.
  const ZQuaternion b = AxisAngle(1, 0, 0, 1.0f);
  zQuaternionSlerpLong(&out, &id, &b, 0.5f);
  // The longer arc ends at -b, so its midpoint is the normalised sum of id and -b.
  ZQuaternion expected = Q(id.x - b.x, id.y - b.y, id.z - b.z, id.w - b.w);
  zQuaternionNormalise(&expected, &expected);
  EXPECT_TRUE(QuatNear(out, expected));

  // Nearly equal ends blend linearly and are not renormalised.
  const ZQuaternion near = AxisAngle(0, 0, 1, 0.004f);
  zQuaternionSlerp(&out, &id, &near, 0.5f);
  // Exact equality holds only if the weights are exactly 0.5 and no normalising step follows.
  EXPECT_EQ(out.z, 0.5f * near.z);
  EXPECT_EQ(out.w, 0.5f * id.w + 0.5f * near.w);
}

TEST(Quaternion, ApproximateInterpolation) {
  const ZQuaternion a = AxisAngle(0, 1, 0, 0.2f), b = AxisAngle(0.6f, 0.0f, 0.8f, 2.0f);
  const ZQuaternion nb = Q(-b.x, -b.y, -b.z, -b.w);
  for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f}) {
    SCOPED_TRACE(t);
    ZQuaternion exact, fast, lerp, fastLerp;
    zQuaternionSlerp(&exact, &a, &b, t);
    zQuaternionFastSlerp(&fast, &a, &b, t);
    zQuaternionLerp(&lerp, &a, &b, t);
    zQuaternionFastLerp(&fastLerp, &a, &b, t);
    EXPECT_TRUE(QuatNear(fast, exact, 0.08f));
    EXPECT_NEAR(Length(lerp), 1.0f, 1e-6f);
    EXPECT_TRUE(QuatNear(lerp, exact, 0.1f));
    // Only zQuaternionLerp is held to unit length; the fast version may be off by up to 0.07.
    EXPECT_NEAR(Length(fastLerp), 1.0f, 0.07f);
    // Both follow the shorter arc when b comes negated.
    ZQuaternion fastNeg, lerpNeg;
    zQuaternionFastSlerp(&fastNeg, &a, &nb, t);
    zQuaternionLerp(&lerpNeg, &a, &nb, t);
    EXPECT_TRUE(SameRotation(fastNeg, fast, 1e-5f));
    EXPECT_TRUE(SameRotation(lerpNeg, lerp, 1e-5f));
  }
}

TEST(Quaternion, TurnToward) {
  const ZQuaternion id = Q(0, 0, 0, 1);
  const ZQuaternion target = AxisAngle(1, 0, 0, 1.0f);
  ZQuaternion out;
  // The return value is the whole angle between the ends, 1.0, not the 0.25 step taken. The step
  // limits the turn, and its half, 0.125, appears in the quaternion.
  EXPECT_NEAR(zQuaternionTurnToward(&out, &id, &target, 0.25f), 1.0f, 1e-5f);
  EXPECT_TRUE(QuatNear(out, Q(std::sin(0.125f), 0, 0, std::cos(0.125f))));

  // A step longer than the remaining angle does not overshoot: the target is copied exactly.
  EXPECT_NEAR(zQuaternionTurnToward(&out, &id, &target, 2.0f), 1.0f, 1e-5f);
  EXPECT_TRUE(QuatNear(out, target, 0));

  // The negated target is the same rotation: copied as given.
  const ZQuaternion negated = Q(-target.x, -target.y, -target.z, -target.w);
  EXPECT_NEAR(zQuaternionTurnToward(&out, &id, &negated, 2.0f), 1.0f, 1e-5f);
  EXPECT_TRUE(QuatNear(out, negated, 0));

  // With equal ends and a zero step the angle is exactly 0 and the output is still written.
  EXPECT_EQ(zQuaternionTurnToward(&out, &target, &target, 0.0f), 0.0f);
  EXPECT_TRUE(QuatNear(out, target, 0));
}

TEST(Quaternion, RotatesPointsAndVectors) {
  const ZQuaternion q = AxisAngle(0.267f, 0.535f, 0.802f, 1.3f);
  const ZVector v = V(1, -2, 3, 0);
  ZVector out;
  zQuaternionRotatePoint(&out, &q, &v);
  const ZVector expected = Apply(v, MatrixOf(q));
  EXPECT_TRUE(Vec3Near(out, expected));
  // The point version sets w to 1 even though the input had 0, whereas the in-place vector version
  // below keeps its w of 6. Their xyz results must be identical.
  EXPECT_EQ(out.w, 1.0f);
  ZVector inPlace = V(1, -2, 3, 6);
  zQuaternionRotateVector(&q, &inPlace);
  EXPECT_TRUE(Vec4Near(inPlace, V(out.x, out.y, out.z, 6), 0));
}

using FromAngles = void (*)(ZQuaternion*, float, float, float);
using ToAngles = int (*)(const ZQuaternion*, float*, float*, float*);
using Build3 = void (*)(ZMatrix*, float, float, float);

// Links a quaternion builder with its matching matrix builder and its inverse. Angles are passed
// in x, y, z order whatever the name; middle is the index of the name's middle letter in that
// order, so YZX has 2 for Z.
struct AnglesRow {
  const char* name;
  FromAngles from;
  Build3 matrix;
  ToAngles to;
  int middle;
};

TEST(Quaternion, AnglesFollowTheirTable) {
  const AnglesRow rows[] = {
      {"YXZ", zQuaternionFromAnglesYXZ, zMatrixRotationZXY, zQuaternionToAnglesZXY, 0},
      {"YZX", zQuaternionFromAnglesYZX, zMatrixRotationXZY, zQuaternionToAnglesXZY, 2},
      {"XYZ", zQuaternionFromAnglesXYZ, zMatrixRotationZYX, zQuaternionToAnglesZYX, 1},
      {"XZY", zQuaternionFromAnglesXZY, zMatrixRotationYZX, zQuaternionToAnglesYZX, 2},
      {"ZXY", zQuaternionFromAnglesZXY, zMatrixRotationYXZ, zQuaternionToAnglesYXZ, 0},
      {"ZYX", zQuaternionFromAnglesZYX, zMatrixRotationXYZ, zQuaternionToAnglesXYZ, 1},
  };
  const float sets[][3] = {{0.3f, -0.5f, 1.2f}, {-2.0f, 0.9f, 2.8f}, {1.0f, 1.0f, -1.0f}};
  for (const AnglesRow& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& s : sets) {
      float in[3] = {s[0], s[1], s[2]};
      // Only the middle angle is limited, since beyond a quarter turn another set of angles
      // describes the same rotation. The largest value, 2.8, becomes 1.26, below pi/2.
      in[r.middle] = in[r.middle] * 0.9f / 2.0f;  // keep the middle angle inside (-pi/2, pi/2)
      ZQuaternion q;
      r.from(&q, in[0], in[1], in[2]);
      ZMatrix expected;
      // The matrix builder has its letters reversed and takes negated angles, because the
      // quaternion turns run opposite to the matrix ones.
      r.matrix(&expected, -in[0], -in[1], -in[2]);
      EXPECT_TRUE(MatrixNear(MatrixOf(q), expected));
      float out[3] = {9, 9, 9};
      EXPECT_EQ(r.to(&q, &out[0], &out[1], &out[2]), 1);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], in[i], 2e-4f);
      float only = 9;
      // Each output pointer may be left out here except the one wanted; the y angle must not
      // depend on the others being requested.
      r.to(&q, nullptr, &only, nullptr);
      EXPECT_NEAR(only, in[1], 2e-4f);
    }
    // Locked: the result is 0.
    float in[3] = {0.2f, 0.3f, 0.4f};
    // With the middle angle at a quarter turn the two outer axes line up and only a combination of
    // their angles matters, so the original three cannot be recovered.
    in[r.middle] = kPi / 2;
    ZQuaternion q;
    r.from(&q, in[0], in[1], in[2]);
    float out[3];
    EXPECT_EQ(r.to(&q, &out[0], &out[1], &out[2]), 0);
    // The angles found still make the same rotation.
    ZQuaternion again;
    // Compares rotations rather than angles, with a looser tolerance than the unlocked case.
    r.from(&again, out[0], out[1], out[2]);
    EXPECT_TRUE(MatrixNear(MatrixOf(again), MatrixOf(q), 2e-3f));
  }
}

}  // namespace
