// Fast functions, the random generator, inertia, springs.
#include "maths_test_util.h"

namespace {

// The series written out again from their definition, for a bit-for-bit check.
float ReferenceSin(float x) {
  bool negate = false;
  // One fold by pi brings the argument into [-pi/2, pi/2], using sin(x - pi) = -sin(x). For x = 2
  // the series runs on -1.14159 and gives about -0.9093, which is negated. A single fold is enough
  // only for inputs within [-pi, pi].
  if (x > 1.5707964f) {
    x -= 3.1415927f;
    negate = true;
  } else if (x < -1.5707964f) {
    x += 3.1415927f;
    negate = true;
  }
  const float r = x * x;
  // The powers are chained in this order because float products round: another grouping could
  // change the last bit and fail the comparison.
  const float x3 = x * r, x5 = x3 * r, x7 = x5 * r, x9 = x7 * r;
  // The factors are 1/3!, 1/5!, 1/7! and 1/9!. The brackets fix the order of the additions for the
  // same reason.
  const float s = (((x - 0.16666667f * x3) + 0.008333334f * x5) - 0.0001984127f * x7) + 2.7557319e-6f * x9;
  return negate ? -s : s;
}

// Same fold as the sine, since cos(x - pi) = -cos(x) as well, then the even powers up to x^10.
float ReferenceCos(float x) {
  bool negate = false;
  if (x > 1.5707964f) {
    x -= 3.1415927f;
    negate = true;
  } else if (x < -1.5707964f) {
    x += 3.1415927f;
    negate = true;
  }
  const float x2 = x * x, x4 = x2 * x2, x6 = x4 * x2, x8 = x6 * x2, x10 = x8 * x2;
  const float c =
      ((((1.0f - 0.5f * x2) + 0.041666668f * x4) - 0.0013888889f * x6) + 0.000024801588f * x8) - 2.755732e-7f * x10;
  return negate ? -c : c;
}

TEST(Fast, SquareRootHalvesTheExponent) {
  struct Case {
    float in;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {4.0f, Bits(2.0f)},       {2.0f, Bits(1.5f)},   {25.0f, Bits(5.125f)}, {16.0f, Bits(4.0f)},
      {0.25f, Bits(0.5f)},      {1.0f, Bits(1.0f)},   {9.0f, Bits(3.125f)},  {0.0f, 0x1FC00000u},
      {1e30f, 0x5864F965u},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(zFastSqrt(c.in)), c.bits) << c.in;
  // Zero is no special case: the result is 1.5 x 2^-64, tiny but not zero.
  EXPECT_NEAR(zFastSqrt(0.0f), 8.131516e-20f, 1e-25f);
  // Within about 6 % everywhere.
  for (float x = 0.01f; x < 1000.0f; x *= 1.37f) EXPECT_NEAR(zFastSqrt(x) / std::sqrt(x), 1.0f, 0.062f) << x;
}

TEST(Fast, SineAndCosineSeries) {
  float worstSin = 0.0f, worstCos = 0.0f;
  // 2001 points across [-pi, pi], the range the unwrapped functions are checked on.
  for (int i = -1000; i <= 1000; ++i) {
    const float x = static_cast<float>(i) * 3.1415927f / 1000.0f;
    ASSERT_EQ(Bits(zFastSin(x)), Bits(ReferenceSin(x))) << x;
    ASSERT_EQ(Bits(zFastCos(x)), Bits(ReferenceCos(x))) << x;
    // The error is measured against the double-precision sine, so the reference adds practically
    // no error of its own.
    worstSin = std::fmax(worstSin, std::fabs(zFastSin(x) - static_cast<float>(std::sin(static_cast<double>(x)))));
    worstCos = std::fmax(worstCos, std::fabs(zFastCos(x) - static_cast<float>(std::cos(static_cast<double>(x)))));
  }
  // The first sine term left out, x^11/11!, is about 3.6e-6 at pi/2, just under this limit.
  EXPECT_LT(worstSin, 4e-6f);
  EXPECT_LT(worstCos, 4e-6f);
  EXPECT_NEAR(zFastSin(kPi / 2), 1.0f, 4e-6f);
  EXPECT_EQ(zFastSin(0.0f), 0.0f);
  EXPECT_EQ(zFastCos(0.0f), 1.0f);
}

TEST(Fast, WrappedForms) {
  // x stays within [-pi, pi], so the plain functions are valid references and the shifted
  // arguments differ from x by whole turns.
  for (float x = -3.1f; x <= 3.1f; x += 0.37f) {
    EXPECT_NEAR(zFastSinAny(x + ZMATH_TWO_PI), zFastSin(x), 2e-6f) << x;
    // The tolerance is wider here because an argument near -19 has coarser float steps, and x
    // loses low bits before the function is called.
    EXPECT_NEAR(zFastCosAny(x - 3 * ZMATH_TWO_PI), zFastCos(x), 1e-5f) << x;
    // One turn is as far as the wrap-once forms are asked to go; 100 and -57 below, many turns
    // out, go to the Any forms.
    EXPECT_NEAR(zFastSinWrapOnce(x + ZMATH_TWO_PI), zFastSin(x), 2e-6f) << x;
    EXPECT_NEAR(zFastCosWrapOnce(x + ZMATH_TWO_PI), zFastCos(x), 2e-6f) << x;
    // Inside [-pi, pi] the wrap-once forms change nothing.
    EXPECT_EQ(Bits(zFastSinWrapOnce(x)), Bits(zFastSin(x)));
  }
  EXPECT_NEAR(zFastSinAny(100.0f), std::sin(100.0f), 2e-5f);
  EXPECT_NEAR(zFastCosAny(-57.0f), std::cos(-57.0f), 2e-5f);
}

TEST(Random, KnownSequence) {
  zSetRandomSeed(1);
  EXPECT_EQ(zRandom(), 41);
  // The seed is the whole state and moves on by one step per draw. From 1 it becomes 2745024,
  // whose bits from 16 upwards give 41, the value just drawn.
  EXPECT_EQ(zRandomSeed, 1u * 214013u + 2531011u);
  const int rest[] = {18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int expected : rest) EXPECT_EQ(zRandom(), expected);

  // Re-seeding repeats the sequence; every draw stays in [0, 32767].
  zSetRandomSeed(0xDEADBEEFu);
  int first[16];
  for (int& v : first) v = zRandom();
  zSetRandomSeed(0xDEADBEEFu);
  for (int v : first) EXPECT_EQ(zRandom(), v);
  for (int i = 0; i < 1000; ++i) {
    const int v = zRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  // The generator state is global, so the test leaves a known seed behind.
  zSetRandomSeed(1);
}

TEST(Inertia, EveryKind) {
  struct Case {
    // Decides what d1 to d3 mean: a length for kind 1, radius and height for kind 5, three full
    // side lengths for kind 9.
    int kind;
    float mass, d1, d2, d3;
    ZVector plain, turned;
  };
  // Worked values: kind 1 is 12 x 2² / 12 = 4 across a rod, with 0.0001 in place of zero along it.
  // Kind 5 has mr²/2 = 1 about its axis, kind 6 mr² = 2. Kind 9 has 12 x (2² + 3²) / 12 = 13 about
  // X. Kind 13 is 2/5 mr² = 7.2, kind 14 2/3 mr² = 2.
  const Case cases[] = {
      {0, 5, 1, 1, 1, V(0.0001f, 0.0001f, 0.0001f), V(0.0001f, 0.0001f, 0.0001f)},
      {1, 12, 2, 0, 0, V(0.0001f, 4, 4), V(4, 0.0001f, 4)},
      {5, 2, 1, 3, 0, V(2, 2, 1), V(2, 1, 2)},
      {7, 2, 1, 3, 0, V(2, 2, 1), V(2, 1, 2)},
      {21, 2, 1, 3, 0, V(2, 2, 1), V(2, 1, 2)},
      {23, 2, 1, 3, 0, V(2, 2, 1), V(2, 1, 2)},
      {6, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {8, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {16, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {18, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {22, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {24, 2, 1, 3, 0, V(2.5f, 2.5f, 2), V(2.5f, 2, 2.5f)},
      {9, 12, 1, 2, 3, V(13, 10, 5), V(13, 5, 10)},
      {10, 12, 1, 2, 3, V(13, 10, 5), V(13, 5, 10)},
      {11, 12, 1, 2, 3, V(13, 10, 5), V(13, 5, 10)},
      {12, 12, 1, 2, 3, V(13, 10, 5), V(13, 5, 10)},
      {13, 2, 3, 0, 0, V(7.2f, 7.2f, 7.2f), V(7.2f, 7.2f, 7.2f)},
      {14, 3, 1, 0, 0, V(2, 2, 2), V(2, 2, 2)},
      // Capsule of radius 1 and core height 2, mass 10: 4 in the caps, 6 in the cylinder.
      {15, 10, 1, 2, 0, V(11.0625f, 11.0625f, 4.6f), V(11.0625f, 4.6f, 11.0625f)},
      {17, 10, 1, 2, 0, V(11.0625f, 11.0625f, 4.6f), V(11.0625f, 4.6f, 11.0625f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Flag 1 makes Y the main axis: the Y and Z entries trade places, or X and Y for the rod of
    // kind 1.
    for (int flags : {0, 1}) {
      ZMatrix m;
      // Junk in all sixteen elements shows up any that the function fails to write, the zeros off
      // the diagonal included.
      std::memset(&m, 0x55, sizeof(m));
      zComputeInertia(&m, c.kind, c.mass, c.d1, c.d2, c.d3, flags);
      const ZVector& want = flags ? c.turned : c.plain;
      ZMatrix expected{};
      expected.m[0][0] = want.x;
      expected.m[1][1] = want.y;
      expected.m[2][2] = want.z;
      expected.m[3][3] = 1.0f;
      EXPECT_TRUE(MatrixNear(m, expected, 2e-6f * std::fmax(1.0f, want.x)));
    }
  }

  // Kinds without a formula leave the output alone.
  for (int kind : {2, 3, 4, 19, 20, 25, 26, 27, -1}) {
    ZMatrix m;
    std::memset(&m, 0x55, sizeof(m));
    ZMatrix before = m;
    zComputeInertia(&m, kind, 1, 1, 1, 1, 0);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0) << kind;
  }
}

TEST(Inertia, ParallelAxis) {
  ZMatrix body;
  zComputeInertia(&body, 9, 12, 1, 2, 3, 0);  // diagonal (13, 10, 5)
  const ZVector offset = V(1, 2, 3);
  ZMatrix total{};
  // Adds the body's inertia moved by the offset to what total already holds: X gains 2 x (2² + 3²)
  // = 26, and the XY element gets -2 x 1 x 2 = -4. Element [3][3] stays 0 here although the body
  // has 1.
  zInertiaTranslate(&total, &offset, &body, 2.0f);
  ZMatrix expected{};
  expected.m[0][0] = 13 + 26; expected.m[1][1] = 10 + 20; expected.m[2][2] = 5 + 10;
  expected.m[0][1] = expected.m[1][0] = -4;
  expected.m[0][2] = expected.m[2][0] = -6;
  expected.m[1][2] = expected.m[2][1] = -12;
  EXPECT_TRUE(MatrixNear(total, expected, 1e-5f));
  EXPECT_EQ(zInertiaRemoveTranslated(&total, &offset, &body, 2.0f), &total);
  EXPECT_TRUE(MatrixNear(total, ZMatrix{}, 1e-5f));

  ZMatrix m = body;
  // Adds only the point's own terms to the matrix given, so the body's diagonal and its [3][3] of
  // 1 remain. The last argument 1 subtracts them again.
  EXPECT_EQ(zInertiaAddPointMass(&m, &offset, 2.0f, 0), &m);
  expected.m[0][0] = 13 + 26; expected.m[1][1] = 10 + 20; expected.m[2][2] = 5 + 10; expected.m[3][3] = 1;
  EXPECT_TRUE(MatrixNear(m, expected, 1e-5f));
  zInertiaAddPointMass(&m, &offset, 2.0f, 1);
  EXPECT_TRUE(MatrixNear(m, body, 1e-5f));
}

TEST(Inertia, TwoDimensional) {
  struct Case {
    int kind;
    float mass, size, expected;
  };
  // Zero, then md²/12 = 4, mr²/2 = 9 and mr² = 18.
  for (const Case& c : {Case{0, 5, 5, 0}, Case{1, 12, 2, 4}, Case{2, 2, 3, 9}, Case{3, 2, 3, 18}}) {
    float out = -1;
    zComputeInertia2D(&out, c.kind, c.mass, c.size);
    EXPECT_FLOAT_EQ(out, c.expected) << c.kind;
  }
  float untouched = -1;
  zComputeInertia2D(&untouched, 4, 1, 1);
  EXPECT_EQ(untouched, -1.0f);

  const ZPoint2D o = {3, 4};
  float i = 0;
  // Inertia 1 and mass 2 at distance 5: 1 + 2 x 25 = 51. Each call adds to or takes from i, so the
  // pairs must keep their order to start from 0. The ByDistance forms take the distance itself,
  // not its square.
  zInertia2DTranslate(&i, &o, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(i, 51.0f);
  EXPECT_EQ(zInertia2DRemoveTranslated(&i, &o, 1.0f, 2.0f), &i);
  EXPECT_FLOAT_EQ(i, 0.0f);
  EXPECT_EQ(zInertia2DTranslateByDistance(&i, 5.0f, 1.0f, 2.0f), &i);
  EXPECT_FLOAT_EQ(i, 51.0f);
  zInertia2DRemoveTranslatedByDistance(&i, 5.0f, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(i, 0.0f);
  zInertia2DAddPointMass(&i, &o, 2.0f, 0);
  EXPECT_FLOAT_EQ(i, 50.0f);
  zInertia2DAddPointMass(&i, &o, 2.0f, 1);
  EXPECT_FLOAT_EQ(i, 0.0f);
  zInertia2DAddPointMassByDistance(&i, 5.0f, 2.0f, 0);
  EXPECT_FLOAT_EQ(i, 50.0f);
  EXPECT_EQ(zInertia2DAddPointMassByDistance(&i, 5.0f, 2.0f, 1), &i);
  EXPECT_FLOAT_EQ(i, 0.0f);

  ZPoint2D v;
  const ZPoint2D linear = {1, 2}, offset = {4, 5};
  // Linear velocity plus the spin's share: 1 - 3 x 5 = -14 and 2 + 3 x 4 = 14.
  zPointVelocity2D(&v, &linear, 3.0f, &offset);
  EXPECT_FLOAT_EQ(v.x, -14.0f);
  EXPECT_FLOAT_EQ(v.y, 14.0f);
}

TEST(Springs, Forces) {
  const ZVector a = V(0, 0, 0), b = V(3, 0, 4), va = V(0, 0, 0), vb = V(1, 0, 0);
  ZVector out = V(9, 9, 9, 8);
  // Stiffness 2, rest length 3: the ends are 5 apart, so the pull is 2 x (5 - 3) = 4 along (0.6,
  // 0, 0.8), from a towards b. The w of 8 must survive.
  EXPECT_EQ(zSpringForce(&out, 2.0f, 3.0f, &a, &b), &out);
  EXPECT_TRUE(Vec4Near(out, V(2.4f, 0, 3.2f, 8)));
  // Damping 5 acts on the speed along the spring only: vb gives 0.6 there, so the pull is 4 + 5 x
  // 0.6 = 7.
  EXPECT_EQ(zDampedSpringForce(&out, 2.0f, 3.0f, 5.0f, &a, &b, &va, &vb), &out);
  EXPECT_TRUE(Vec3Near(out, V(4.2f, 0, 5.6f)));

  // Coincident ends: no direction, no force (rather than a division by zero).
  zSpringForce(&out, 2.0f, 3.0f, &a, &a);
  EXPECT_TRUE(Vec3Near(out, V(0, 0, 0), 0));
  // The ends do move apart here, yet without a direction the damping gives nothing either.
  zDampedSpringForce(&out, 2.0f, 3.0f, 5.0f, &a, &a, &va, &vb);
  EXPECT_TRUE(Vec3Near(out, V(0, 0, 0), 0));
}

}  // namespace
