// Vectors and matrices.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "maths_test_util.h"

namespace {

// Checks the matrix and vector functions against the reference helpers, against hand-worked values
// and on inputs with no proper answer. Sample gives repeatable general matrices and Filled a
// recognisable constant, which shows whether a failed call touched its output. Many vectors carry
// an odd w for the same purpose, since the three-component functions must leave it alone. Exact
// results are compared with tolerance 0, while those that pass through the fast square root get a
// wide one.
ZMatrix Sample(float seed) {
  ZMatrix m;
  // The sine part stays within -3 to 3 and the diagonal gets 4 more. Column 3 is not that of an
  // affine matrix, so errors in the fourth component show too.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = std::sin(seed + 1.7f * i + 0.9f * j + 0.37f * i * j) * 3.0f + (i == j ? 4.0f : 0.0f);
  return m;
}

ZMatrix Filled(float value) {
  ZMatrix m;
  for (auto& row : m.m)
    for (float& e : row) e = value;
  return m;
}

TEST(Matrix, MultiplyAppliesSecondArgumentFirst) {
  ZMatrix a, b, out;
  zMatrixTranslation(&a, 1.0f, 2.0f, 3.0f);
  zMatrixRotationZ(&b, 0.7f);
  zMatrixMultiply(&out, &a, &b);
  // The origin is unmoved by the rotation b and then shifted by a, giving (1, 2, 3). With the
  // order swapped the shift itself would be rotated.
  EXPECT_TRUE(Vec4Near(Apply(V(0, 0, 0), out), V(1, 2, 3, 1)));
  EXPECT_TRUE(Vec4Near(Apply(V(1, 0, 0), out), V(std::cos(0.7f) + 1.0f, std::sin(0.7f) + 2.0f, 3.0f, 1.0f)));

  // Against a reference product on general matrices.
  for (float seed : {0.0f, 1.0f, 2.5f}) {
    const ZMatrix p = Sample(seed), q = Sample(seed + 10.0f);
    zMatrixMultiply(&out, &p, &q);
    EXPECT_TRUE(MatrixNear(out, Mul(q, p), 1e-4f));
    // The argument of the pre-multiply acts first, so p pre-multiplied by q equals zMatrixMultiply
    // with p and q in that order.
    ZMatrix pre = p;
    zMatrixPreMultiply(&pre, &q);
    EXPECT_TRUE(MatrixNear(pre, Mul(q, p), 1e-4f));
  }
}

TEST(Matrix, BuildersAndPreOperations) {
  ZMatrix m;
  zMatrixTranslation(&m, 4, 5, 6);
  ZMatrix expected = Identity();
  // Translation belongs in row 3; in column 3 it would act on w instead.
  expected.m[3][0] = 4; expected.m[3][1] = 5; expected.m[3][2] = 6;
  EXPECT_TRUE(MatrixNear(m, expected, 0));

  zMatrixScale(&m, 2, 3, 4);
  expected = Identity();
  expected.m[0][0] = 2; expected.m[1][1] = 3; expected.m[2][2] = 4;
  EXPECT_TRUE(MatrixNear(m, expected, 0));

  // Pre-translation moves along the matrix's own axes: X is world Y here.
  zMatrixRotationZ(&m, kPi / 2);
  // Written after the rotation, since the builder sets the whole matrix. The step of 1 along local
  // X then moves the origin from (10, 0, 0) to (10, 1, 0).
  m.m[3][0] = 10.0f;
  zMatrixPreTranslate(&m, 1, 0, 0);
  EXPECT_TRUE(Vec4Near(*reinterpret_cast<ZVector*>(m.m[3]), V(10, 1, 0, 1)));

  const ZMatrix s = Sample(3.0f);
  ZMatrix ps = s, ts = s, ref;
  zMatrixPreScale(&ps, 2, 3, 4);
  ZMatrix scale;
  zMatrixScale(&scale, 2, 3, 4);
  // The scale acts before s, so it multiplies the rows of s rather than its columns.
  EXPECT_TRUE(MatrixNear(ps, Mul(scale, s), 1e-5f));
  zMatrixPreTranslate(&ts, 1, -2, 3);
  zMatrixTranslation(&ref, 1, -2, 3);
  EXPECT_TRUE(MatrixNear(ts, Mul(ref, s), 1e-4f));
}

TEST(Matrix, AffineInverse) {
  ZMatrix m, inv;
  // Rotation, uneven scale and translation together, so a shortcut such as transposing the 3x3
  // part would not pass.
  zMatrixRotationZYX(&m, 0.3f, -1.1f, 2.0f);
  zMatrixPreScale(&m, 2.0f, 0.5f, 3.0f);
  m.m[3][0] = 5; m.m[3][1] = -6; m.m[3][2] = 7;
  ASSERT_EQ(zMatrixInverse(&inv, &m), 1);
  // Checked from both sides, as the translation row enters the two products differently.
  EXPECT_TRUE(MatrixNear(Mul(m, inv), Identity(), 1e-5f));
  EXPECT_TRUE(MatrixNear(Mul(inv, m), Identity(), 1e-5f));

  ZMatrix inPlace = m;
  ASSERT_EQ(zMatrixInverseInPlace(&inPlace), 1);
  // Tolerance 0: working in place must not change the result.
  EXPECT_TRUE(MatrixNear(inPlace, inv, 0));

  // The test is relative: a uniformly small matrix is still invertible.
  zMatrixScale(&m, 1e-3f, 1e-3f, 1e-3f);
  ASSERT_EQ(zMatrixInverse(&inv, &m), 1);
  EXPECT_NEAR(inv.m[0][0], 1000.0f, 1e-2f);
}

TEST(Matrix, SingularAffineInverseLeavesOutputAlone) {
  struct Case {
    const char* name;
    float rows[3][3];
  };
  // In "dependent rows" the third row is twice the first, so the determinant is zero although no
  // element is.
  const Case cases[] = {
      {"zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}},
      {"zero matrix", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"dependent rows", {{0.1f, 0.7f, 0.3f}, {0.9f, 0.2f, 0.45f}, {0.2f, 1.4f, 0.6f}}},
      // Row 2 is exactly half row 0; float products would leave a remainder of
      // 2.4e-7 and pass for invertible, yet the determinant is zero.
      {"dependent rows, float noise",
       {{-1.11202729f, 1.48292923f, -1.17312336f},
        {-1.77927947f, 1.32531142f, -0.545052409f},
        {-0.556013644f, 0.741464615f, -0.58656168f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZMatrix m = Identity();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = c.rows[i][j];
    m.m[3][0] = 1.0f;
    // The caller's matrix must survive a failure, so 42 has to remain in all sixteen elements.
    ZMatrix dst = Filled(42.0f);
    EXPECT_EQ(zMatrixInverse(&dst, &m), 0);
    EXPECT_TRUE(MatrixNear(dst, Filled(42.0f), 0));
    ZMatrix same = m;
    EXPECT_EQ(zMatrixInverseInPlace(&same), 0);
    EXPECT_TRUE(MatrixNear(same, m, 0));
  }
}

// A placement with a non-finite element, or so small or so far out that its
// inverse would not be finite, has no usable inverse either: it must fail as a
// singular one does rather than hand back NaN or infinity as a success.
TEST(Matrix, AffineInverseOfNonFinitePlacementsFails) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float scale;
    float element;  // written at [1][2]
    float tx;
  };
  const Case cases[] = {
      {"NaN element", 1.0f, nan, 0.0f},
      {"infinite element", 1.0f, inf, 0.0f},
      {"NaN translation", 1.0f, 0.0f, nan},
      {"infinite translation", 1.0f, 0.0f, inf},
      // The determinant (1e-90) is no zero in double, yet as a float it is.
      {"scale 1e-30", 1e-30f, 0.0f, 0.0f},
      // Axes of 1e-10 are inverted to 1e10, and a translation of 1e30 then overflows.
      {"small axes far out", 1e-10f, 0.0f, 1e30f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZMatrix m;
    zMatrixScale(&m, c.scale, c.scale, c.scale);
    // Written in all cases; where the case gives 0 it changes nothing.
    m.m[1][2] = c.element;
    // For the last case the inverse needs 1e30 x 1e10 = 1e40, above the float maximum of about
    // 3.4e38.
    m.m[3][0] = c.tx;
    ZMatrix dst = Filled(42.0f);
    EXPECT_EQ(zMatrixInverse(&dst, &m), 0);
    EXPECT_TRUE(MatrixNear(dst, Filled(42.0f), 0));
    ZMatrix same = m;
    EXPECT_EQ(zMatrixInverseInPlace(&same), 0);
    // Compared as bytes, because a NaN never equals itself and MatrixNear would fail on an
    // untouched matrix.
    EXPECT_EQ(std::memcmp(&same, &m, sizeof m), 0);
  }
  // The general inverse says so too.
  ZMatrix singular = Identity(), inv;
  singular.m[2][2] = 0.0f;
  EXPECT_EQ(zMatrixInverseGeneral(&inv, &singular), 0);
  const ZMatrix fine = Sample(0.5f);
  EXPECT_EQ(zMatrixInverseGeneral(&inv, &fine), 1);
}

// The reporting inverse: the same answer, and one log line per kind of
// placement however often it is asked.
TEST(Matrix, InverseOrReportLogsEachKindOnce) {
  // Static because the hook is a plain function pointer: the lambda can capture nothing and
  // reaches only static data. It is cleared in case the test runs more than once in a process.
  static std::vector<std::string> lines;
  lines.clear();
  zkSetLogEchoHook([](const char* line) { lines.emplace_back(line); });
  ZLogStream stream{};
  zkSetLog(zkOpenLog(&stream, nullptr, ZLOG_CONSOLE));

  ZMatrix flat;
  zMatrixScale(&flat, 2.0f, 0.0f, 1.0f);
  flat.m[3][0] = 7.0f;
  ZMatrix dst = Filled(42.0f);
  // Three failures under one name must leave a single line; each call still returns 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(zMatrixInverseOrReport(&dst, &flat, "test flat box"), 0);
  EXPECT_TRUE(MatrixNear(dst, Filled(42.0f), 0));
  EXPECT_EQ(zMatrixInverseOrReport(&dst, &flat, "test other box"), 0);
  // Shows that names are matched by their characters and not by their address.
  const std::string again = "test flat box";  // the same name in another buffer
  EXPECT_EQ(zMatrixInverseOrReport(&dst, &flat, again.c_str()), 0);
  ZMatrix fine;
  zMatrixScale(&fine, 2.0f, 4.0f, 0.5f);
  // A name already reported does not stop a good matrix from being inverted: 1/4 = 0.25.
  EXPECT_EQ(zMatrixInverseOrReport(&dst, &fine, "test flat box"), 1);
  EXPECT_FLOAT_EQ(dst.m[1][1], 0.25f);

  // The log is detached before its local stream is closed, and the hook is removed before the
  // ASSERT below, which could leave the test early with both still set.
  zkSetLog(nullptr);
  zkCloseLog(&stream);
  zkSetLogEchoHook(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 tests for a prefix, so whatever follows the bracket is free to vary.
  EXPECT_EQ(lines[0].rfind("test flat box: a placement that cannot be inverted (axes 2 0 0 / 0 0 0 / 0 0 1, at 7 0 0)", 0),
            0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("test other box:", 0), 0u) << lines[1];
}

TEST(Matrix, GeneralInverseAndDeterminant) {
  ZMatrix d{};
  d.m[0][0] = 2; d.m[1][1] = 3; d.m[2][2] = 4; d.m[3][3] = 5;
  // 2 x 3 x 4 x 5, the product of the diagonal.
  EXPECT_FLOAT_EQ(zMatrixDeterminant(&d), 120.0f);

  const ZMatrix m = Sample(0.5f);
  ZMatrix inv;
  zMatrixInverseGeneral(&inv, &m);
  EXPECT_TRUE(MatrixNear(Mul(m, inv), Identity(), 1e-4f));

  // A projection-like matrix (column 3 not affine).
  ZMatrix p{};
  p.m[0][0] = 1.5f; p.m[1][1] = 2.0f; p.m[2][2] = 1.01f; p.m[2][3] = 1.0f; p.m[3][2] = -0.1f;
  zMatrixInverseGeneral(&inv, &p);
  EXPECT_TRUE(MatrixNear(Mul(p, inv), Identity(), 1e-5f));

  ZMatrix singular = Identity();
  singular.m[1][1] = 0.0f;
  EXPECT_EQ(zMatrixDeterminant(&singular), 0.0f);
  zMatrixInverseGeneral(&inv, &singular);
  // Unlike the affine inverse, this one writes its output even when the matrix is singular, so a
  // caller must check the return value before using it.
  EXPECT_FALSE(std::isfinite(inv.m[1][1]));
}

TEST(Matrix, TransposeAndTransforms) {
  const ZMatrix m = Sample(1.3f);
  ZMatrix t, tt = m;
  zMatrixTranspose(&t, &m);
  zMatrixTransposeInPlace(&tt);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(t.m[i][j], m.m[j][i]);
      EXPECT_EQ(tt.m[i][j], m.m[j][i]);
    }

  ZMatrix tr;
  zMatrixTranslation(&tr, 1, 2, 3);
  ZVector out, point = V(1, 1, 1, 1), dir = V(1, 1, 1, 0);
  // w = 1 picks up the translation row; the direction with w = 0 below does not.
  zMatrixTransformVector4(&out, &tr, &point);
  EXPECT_TRUE(Vec4Near(out, V(2, 3, 4, 1)));
  zMatrixTransformVector4(&out, &tr, &dir);
  EXPECT_TRUE(Vec4Near(out, V(1, 1, 1, 0)));

  ZVector v = V(0.5f, -1.0f, 2.0f, 3.0f);
  // Taken before the call, which overwrites v.
  const ZVector expected = Apply(v, m);
  zMatrixTransformVector4InPlace(&m, &v);
  EXPECT_TRUE(Vec4Near(v, expected, 1e-5f));

  // Rotation only: no translation, w untouched.
  ZMatrix r;
  zMatrixRotationZ(&r, kPi / 2);
  // A translation that would be plain to see if the rotation applied it.
  r.m[3][0] = 100.0f;
  // Only x, y and z are written: the 7 stays and the input's w of 5 is not copied.
  ZVector rv = V(9, 9, 9, 7);
  const ZVector x = V(1, 0, 0, 5);
  zMatrixRotateVector(&rv, &r, &x);
  EXPECT_TRUE(Vec4Near(rv, V(0, 1, 0, 7)));
  ZVector in = V(1, 0, 0, 5);
  zMatrixRotateVectorInPlace(&r, &in);
  EXPECT_TRUE(Vec4Near(in, V(0, 1, 0, 5)));
}

TEST(Matrix, DecomposeUsesTheFastSquareRoot) {
  struct Case {
    float sx, sy, sz;
    ZVector scale;
    ZQuaternion rotation;
    float tol;
  };
  // Row lengths go through the fast square root: 9 gives 3.125, while 4 and 16 are exact. The Y
  // row is then 3 / 3.125 = 0.96 long, so the quaternion's w is sqrt(1 + 1 + 0.96 + 1) / 2 =
  // 0.99499 rather than 1.
  const Case cases[] = {
      {2, 3, 4, V(2, 3.125f, 4, 1), {0, 0, 0, 0.99499f}, 1e-4f},
      // A mirrored basis: all three scales and rows are negated, a half turn about X.
      {-2, 3, 4, V(-2, -3.125f, -4, 1), {0.99499f, 0, 0, 0}, 1e-4f},
  };
  for (const Case& c : cases) {
    ZMatrix m;
    zMatrixScale(&m, c.sx, c.sy, c.sz);
    m.m[3][0] = 5; m.m[3][1] = 6; m.m[3][2] = 7;
    ZVector t, s;
    ZQuaternion q;
    zMatrixDecompose(&m, &t, &s, &q);
    EXPECT_TRUE(Vec4Near(t, V(5, 6, 7, 1), 0));
    EXPECT_TRUE(Vec4Near(s, c.scale, 0));
    EXPECT_TRUE(QuatNear(q, c.rotation, c.tol));
  }

  // A rotation with scales that are powers of 4 comes back exactly enough.
  ZMatrix r, m;
  zMatrixRotationXYZ(&r, 0.4f, -0.3f, 1.2f);
  zMatrixCompose(&m, 1, 2, 3, &r, 4.0f, 1.0f, 0.25f);
  ZVector t, s;
  ZQuaternion q;
  zMatrixDecompose(&m, &t, &s, &q);
  EXPECT_TRUE(Vec4Near(s, V(4, 1, 0.25f, 1), 0.07f));
  ZMatrix back;
  // Turned back into a matrix for the comparison, which avoids the question of the quaternion's
  // sign.
  zMatrixFromQuaternion(&back, &q);
  EXPECT_TRUE(MatrixNear(back, r, 0.06f));
}

TEST(Matrix, ComposeAndCopyWithTranslation) {
  ZMatrix r, out;
  zMatrixRotationY(&r, 0.8f);
  zMatrixCompose(&out, 1, 2, 3, &r, 2, 3, 4);
  ZMatrix s, expected;
  zMatrixScale(&s, 2, 3, 4);
  // The scale acts first, then the rotation; the translation goes in last and is not scaled.
  expected = Mul(s, r);
  expected.m[3][0] = 1; expected.m[3][1] = 2; expected.m[3][2] = 3;
  EXPECT_TRUE(MatrixNear(out, expected, 1e-6f));

  ZMatrix src = Sample(2.0f);
  ZMatrix dst = Filled(9.0f);
  // With a separate destination column 3 becomes 0, 0, 0, 1, although the source holds other
  // values there.
  zMatrixCopyWithTranslation(&dst, 7, 8, 9, &src);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(dst.m[i][j], src.m[i][j]);
    EXPECT_EQ(dst.m[i][3], 0.0f);
  }
  EXPECT_TRUE(Vec4Near(*reinterpret_cast<ZVector*>(dst.m[3]), V(7, 8, 9, 1), 0));

  // In place only the translation's x, y, z change.
  ZMatrix same = src;
  // Source and destination are the same matrix here, and column 3 keeps its old values, so a
  // non-affine input stays non-affine.
  zMatrixCopyWithTranslation(&same, 7, 8, 9, &same);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(same.m[i][j], src.m[i][j]);
  EXPECT_EQ(same.m[3][0], 7.0f);
  EXPECT_EQ(same.m[3][3], src.m[3][3]);
}

TEST(Matrix, LookAtPointsLocalZAtTheTarget) {
  struct Case {
    ZVector position, target;
    float roll, tol;
  };
  // Straight up and straight down have no horizontal part to take a heading from, yet must still
  // give a proper matrix.
  const Case cases[] = {
      {V(1, 2, 3), V(4, 2, 7), 0.0f, 1e-5f},   // level: exact
      {V(1, 2, 3), V(-4, 2, -1), 1.0f, 1e-5f},
      {V(0, 0, 0), V(3, 4, 5), 0.3f, 0.05f},   // pitch through the fast square root
      {V(0, 5, 0), V(0, 0, 0), 0.0f, 1e-5f},   // straight down
      {V(0, 0, 0), V(0, 5, 0), 0.0f, 1e-5f},   // straight up
  };
  for (const Case& c : cases) {
    ZMatrix m;
    zMatrixRotationLookAt(&m, &c.position, &c.target, c.roll);
    ZVector d;
    const ZVector diff = V(c.target.x - c.position.x, c.target.y - c.position.y, c.target.z - c.position.z);
    zVectorNormalise(&d, &diff);
    // w = 0 keeps the position out of the result, leaving only the direction of local Z.
    EXPECT_TRUE(Vec3Near(Apply(V(0, 0, 1, 0), m), d, c.tol));
    EXPECT_TRUE(Vec3Near(*reinterpret_cast<ZVector*>(m.m[3]), c.position, 0));
  }

  // Roll turns about the viewing axis: the local X axis changes, Z does not.
  ZMatrix a, b;
  const ZVector p = V(0, 0, 0), t = V(0, 0, 10);
  zMatrixRotationLookAt(&a, &p, &t, 0.0f);
  zMatrixRotationLookAt(&b, &p, &t, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(0, 0, 1, 0), b), V(0, 0, 1)));
  // After a quarter turn the two X axes are at right angles, so their dot product is 0.
  EXPECT_NEAR(zVectorDot(reinterpret_cast<ZVector*>(a.m[0]), reinterpret_cast<ZVector*>(b.m[0])), 0.0f, 1e-6f);
}

TEST(Matrix, TextForm) {
  ZMatrix m = Identity();
  m.m[3][0] = -12.5f;
  char buffer[256];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(zMatrixToText(&m, buffer, sizeof(buffer)), buffer);
  // Numbers have three decimals and take at least six characters; -12.500 needs seven, so its row
  // is one longer.
  EXPECT_EQ(std::string(buffer),
            "[  1.000  0.000  0.000  0.000 ]\n"
            "[  0.000  1.000  0.000  0.000 ]\n"
            "[  0.000  0.000  1.000  0.000 ]\n"
            "[ -12.500  0.000  0.000  1.000 ]\n");

  // A short buffer is filled and terminated, never overrun.
  char small[20];
  // The array is larger than the size passed, 16, so a stray write would hit a known 'x' at index
  // 16 instead of foreign memory.
  std::memset(small, 'x', sizeof(small));
  char guard = small[sizeof(small) - 1];
  zMatrixToText(&m, small, 16);
  EXPECT_EQ(std::strlen(small), 15u);
  EXPECT_EQ(small[16], 'x');
  EXPECT_EQ(small[sizeof(small) - 1], guard);
}

TEST(Vector, NormaliseAndSetLength) {
  ZVector out = V(9, 9, 9, 7);
  const ZVector v = V(3, 0, 4, 2);
  // Returns the length from before the change; only x, y and z count, and w keeps its old 7.
  EXPECT_FLOAT_EQ(zVectorNormalise(&out, &v), 5.0f);
  EXPECT_TRUE(Vec4Near(out, V(0.6f, 0, 0.8f, 7)));

  const ZVector zero = V(0, 0, 0, 3);
  out = V(9, 9, 9, 7);
  EXPECT_EQ(zVectorNormalise(&out, &zero), 0.0f);
  EXPECT_TRUE(Vec4Near(out, V(0, 0, 0, 7), 0));

  // A length below the smallest normal float counts as zero.
  const ZVector tiny = V(1e-39f, 0, 0, 0);
  EXPECT_EQ(zVectorNormalise(&out, &tiny), 0.0f);
  out = V(0, 0, 0, 0);
  // Four components fall back to (0, 0, 0, 1), still of unit length, where the three-component
  // form gives zeros.
  EXPECT_EQ(zVector4Normalise(&out, &tiny), 0.0f);
  EXPECT_TRUE(Vec4Near(out, V(0, 0, 0, 1), 0));
  // Its square, 1e-36, is still a normal float, so this vector is short but can be normalised.
  const ZVector small = V(1e-18f, 0, 0, 0);
  EXPECT_GT(zVectorNormalise(&out, &small), 0.0f);
  EXPECT_FLOAT_EQ(out.x, 1.0f);

  const ZVector v4 = V(1, 1, 1, 1);
  EXPECT_FLOAT_EQ(zVector4Normalise(&out, &v4), 2.0f);
  EXPECT_TRUE(Vec4Near(out, V(0.5f, 0.5f, 0.5f, 0.5f)));

  zVectorSetLength(&out, &v, 10.0f);
  EXPECT_TRUE(Vec3Near(out, V(6, 0, 8)));
  out = V(5, 5, 5, 5);
  // Too short to scale, so x, y and z are copied as they are instead of being blown up to length
  // 10.
  zVectorSetLength(&out, &tiny, 10.0f);
  EXPECT_TRUE(Vec4Near(out, V(1e-39f, 0, 0, 5), 0));
  ZVector inPlace = v;
  zVectorSetLengthInPlace(&inPlace, 2.5f);
  EXPECT_TRUE(Vec4Near(inPlace, V(1.5f, 0, 2, 2)));

  zVector4SetLength(&out, &v4, 4.0f);
  EXPECT_TRUE(Vec4Near(out, V(2, 2, 2, 2)));
  const ZVector zero4 = V(0, 0, 0, 0);
  out = V(5, 5, 5, 5);
  // A zero vector stays zero here; the fallback of zVector4Normalise does not apply.
  zVector4SetLength(&out, &zero4, 4.0f);
  EXPECT_TRUE(Vec4Near(out, zero4, 0));
  ZVector in4 = v4;
  zVector4SetLengthInPlace(&in4, 1.0f);
  EXPECT_TRUE(Vec4Near(in4, V(0.5f, 0.5f, 0.5f, 0.5f)));
}

TEST(Vector, ArithmeticAndDistances) {
  const ZVector a = V(1, 2, 3, 10), b = V(4, 6, 3, 20);
  // The 99 in w must pass through the three-component calls, and the w values of a and b must not
  // count.
  ZVector out = V(0, 0, 0, 99);
  zVectorAdd(&out, &a, &b);
  EXPECT_TRUE(Vec4Near(out, V(5, 8, 6, 99), 0));
  zVectorSubtract(&out, &b, &a);
  EXPECT_TRUE(Vec4Near(out, V(3, 4, 0, 99), 0));
  zVectorScale(&out, &a, 2);
  EXPECT_TRUE(Vec4Near(out, V(2, 4, 6, 99), 0));
  EXPECT_EQ(zVectorDot(&a, &b), 4 + 12 + 9);
  EXPECT_EQ(zVectorLengthSquared(&a), 14.0f);
  EXPECT_FLOAT_EQ(zVectorLength(&b), std::sqrt(16.0f + 36.0f + 9.0f));

  // The difference is (3, 4, 0), so 5 exactly; the fast form takes the rough root of 25, which is
  // 5.125. The four-component forms add the w difference: 25 + 10² = 125.
  EXPECT_EQ(zVectorDistance(&a, &b), 5.0f);
  EXPECT_EQ(zVectorFastDistance(&a, &b), 5.125f);
  EXPECT_EQ(zVectorDistanceSquared(&a, &b), 25.0f);
  EXPECT_EQ(zVector4DistanceSquared(&a, &b), 125.0f);
  EXPECT_FLOAT_EQ(zVector4Distance(&a, &b), std::sqrt(125.0f));

  zVectorLerp(&out, &a, &b, 0.25f);
  EXPECT_TRUE(Vec4Near(out, V(1.75f, 3, 3, 99)));
  zVector4Lerp(&out, &a, &b, 0.5f);
  EXPECT_TRUE(Vec4Near(out, V(2.5f, 4, 3, 15)));
  zVectorCombine(&out, &a, 2, &b, -1);
  // 2a - b. The w of 15 is left from the lerp before it, so these calls depend on their order.
  EXPECT_TRUE(Vec4Near(out, V(-2, -2, 3, 15)));
  zVector4Combine(&out, &a, 2, &b, -1);
  EXPECT_TRUE(Vec4Near(out, V(-2, -2, 3, 0)));
  ZVector c = a;
  // 3a + b, written back to a's copy; w stays 10 here and becomes 3 x 10 + 20 = 50 in the
  // four-component form.
  zVectorCombineInPlace(&c, 3, &b, 1);
  EXPECT_TRUE(Vec4Near(c, V(7, 12, 12, 10)));
  c = a;
  zVector4CombineInPlace(&c, 3, &b, 1);
  EXPECT_TRUE(Vec4Near(c, V(7, 12, 12, 50)));
  zVectorCopy(&out, &b);
  EXPECT_TRUE(Vec4Near(out, b, 0));
}

TEST(Vector, TriangleNormal) {
  ZVector out = V(9, 9, 9, 4);
  const ZVector p0 = V(0, 0, 0), p1 = V(1, 0, 0), p2 = V(1, 1, 0);
  // Corners running anticlockwise seen from +Z give a normal towards +Z; swapping two of them
  // flips it.
  zTriangleNormal(&out, &p0, &p1, &p2);
  EXPECT_TRUE(Vec4Near(out, V(0, 0, 1, 4)));
  zTriangleNormal(&out, &p0, &p2, &p1);
  EXPECT_TRUE(Vec3Near(out, V(0, 0, -1)));
  // All three corners on one line: the cross product is zero, and the result must be zeros rather
  // than NaN.
  const ZVector q2 = V(2, 0, 0);
  zTriangleNormal(&out, &p0, &p1, &q2);
  EXPECT_TRUE(Vec3Near(out, V(0, 0, 0), 0));
}

}  // namespace
