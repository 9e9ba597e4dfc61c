// Rotation builders, pre-rotations, vector rotations, Euler extraction and angles.
#include <functional>
#include <string>
#include <vector>

#include "maths_test_util.h"

namespace {

// A letter other than X or Y falls through to Z, so callers must pass valid letters.
ZMatrix Elementary(char axis, float a) { return axis == 'X' ? Rx(a) : axis == 'Y' ? Ry(a) : Rz(a); }

// Picks the angle by axis and not by position in the letters: "ZX" still takes its Z turn from the
// third argument.
float AngleFor(char axis, float x, float y, float z) { return axis == 'X' ? x : axis == 'Y' ? y : z; }

// The product that a builder's letters name, read left to right.
ZMatrix Product(const std::string& letters, float x, float y, float z) {
  // Starting from the identity and multiplying on the right puts the first letter leftmost.
  // Vectors are rows here, so the leftmost factor acts on them first.
  ZMatrix r = Identity();
  for (char c : letters) r = Mul(r, Elementary(c, AngleFor(c, x, y, z)));
  return r;
}

using Builder = std::function<void(ZMatrix*, float, float, float)>;

// The two functions differ in what they do with the matrix: the first overwrites it, the second
// combines the rotation with what it already holds.
struct Named {
  std::string letters;
  Builder build;
  Builder pre;
};

// Every builder with its letters; two-angle builders receive the two angles
// they use in x, y, z order.
std::vector<Named> AllBuilders() {
  // The lambdas drop the angles that a builder does not take, so one loop can call them with the
  // same three values. Two-angle functions take their arguments in axis order whatever their
  // letters say: the "ZX" builder receives x, then z.
  return {
      {"X", [](ZMatrix* m, float x, float, float) { zMatrixRotationX(m, x); },
       [](ZMatrix* m, float x, float, float) { zMatrixPreRotateX(m, x); }},
      {"Y", [](ZMatrix* m, float, float y, float) { zMatrixRotationY(m, y); },
       [](ZMatrix* m, float, float y, float) { zMatrixPreRotateY(m, y); }},
      {"Z", [](ZMatrix* m, float, float, float z) { zMatrixRotationZ(m, z); },
       [](ZMatrix* m, float, float, float z) { zMatrixPreRotateZ(m, z); }},
      {"YX", [](ZMatrix* m, float x, float y, float) { zMatrixRotationYX(m, x, y); },
       [](ZMatrix* m, float x, float y, float) { zMatrixPreRotateYX(m, x, y); }},
      {"XY", [](ZMatrix* m, float x, float y, float) { zMatrixRotationXY(m, x, y); },
       [](ZMatrix* m, float x, float y, float) { zMatrixPreRotateXY(m, x, y); }},
      {"ZX", [](ZMatrix* m, float x, float, float z) { zMatrixRotationZX(m, x, z); },
       [](ZMatrix* m, float x, float, float z) { zMatrixPreRotateZX(m, x, z); }},
      {"XZ", [](ZMatrix* m, float x, float, float z) { zMatrixRotationXZ(m, x, z); },
       [](ZMatrix* m, float x, float, float z) { zMatrixPreRotateXZ(m, x, z); }},
      {"ZY", [](ZMatrix* m, float, float y, float z) { zMatrixRotationZY(m, y, z); },
       [](ZMatrix* m, float, float y, float z) { zMatrixPreRotateZY(m, y, z); }},
      {"YZ", [](ZMatrix* m, float, float y, float z) { zMatrixRotationYZ(m, y, z); },
       [](ZMatrix* m, float, float y, float z) { zMatrixPreRotateYZ(m, y, z); }},
      {"ZYX", zMatrixRotationZYX, zMatrixPreRotateZYX},
      {"YZX", zMatrixRotationYZX, zMatrixPreRotateYZX},
      {"ZXY", zMatrixRotationZXY, zMatrixPreRotateZXY},
      {"XZY", zMatrixRotationXZY, zMatrixPreRotateXZY},
      {"YXZ", zMatrixRotationYXZ, zMatrixPreRotateYXZ},
      {"XYZ", zMatrixRotationXYZ, zMatrixPreRotateXYZ},
  };
}

// A quarter turn takes X to Y about Z, Y to Z about X and Z to X about Y. Fixing these directions
// matters because the product test below uses the elementary rotations as its reference.
TEST(Rotation, ElementaryRotationsTurnByTheRightHandRule) {
  ZMatrix m;
  zMatrixRotationZ(&m, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(1, 0, 0, 0), m), V(0, 1, 0)));
  zMatrixRotationX(&m, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(0, 1, 0, 0), m), V(0, 0, 1)));
  zMatrixRotationY(&m, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(0, 0, 1, 0), m), V(1, 0, 0)));

  // The first letter acts first: +X turns to +Y about Z, then to +Z about X.
  zMatrixRotationZX(&m, kPi / 2, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(1, 0, 0, 0), m), V(0, 0, 1)));
  // With X first, +X lies on the axis and does not move, then Z turns it to +Y. The same two
  // angles gave +Z above, so the order is really tested.
  zMatrixRotationXZ(&m, kPi / 2, kPi / 2);
  EXPECT_TRUE(Vec3Near(Apply(V(1, 0, 0, 0), m), V(0, 1, 0)));
}

TEST(Rotation, EveryBuilderIsTheProductItsLettersName) {
  // Three different angles per set, some beyond a quarter turn, so swapped angles or a wrong sign
  // change the matrix.
  const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {2.0f, 0.4f, -2.5f}, {-1.2f, 3.0f, 0.05f}};
  for (const Named& b : AllBuilders()) {
    SCOPED_TRACE(b.letters);
    for (const auto& a : angles) {
      ZMatrix m;
      // Fills the matrix with huge floats first, so an element that the builder fails to write
      // shows up in the comparison.
      std::memset(&m, 0x7f, sizeof(m));
      b.build(&m, a[0], a[1], a[2]);
      EXPECT_TRUE(MatrixNear(m, Product(b.letters, a[0], a[1], a[2])));
    }
  }
}

TEST(Rotation, PreRotationsActInTheMatrixFrameAndKeepTranslation) {
  ZMatrix base;
  zMatrixRotationXYZ(&base, 0.2f, 0.9f, -0.4f);
  // Unequal scales keep the base from being a pure rotation, so multiplying on the wrong side
  // gives a different matrix.
  zMatrixPreScale(&base, 1.0f, 2.0f, 0.5f);
  base.m[0][3] = 0.25f;  // a non-affine column is carried along too
  base.m[3][0] = 5; base.m[3][1] = 6; base.m[3][2] = 7;
  for (const Named& b : AllBuilders()) {
    SCOPED_TRACE(b.letters);
    ZMatrix m = base;
    b.pre(&m, 0.6f, -1.3f, 2.2f);
    // The rotation goes on the left and so acts before the base. Its last row is 0, 0, 0, 1, which
    // is why the base's translation row passes through unchanged and can be compared exactly
    // below.
    ZMatrix expected = Mul(Product(b.letters, 0.6f, -1.3f, 2.2f), base);
    EXPECT_TRUE(MatrixNear(m, expected));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[3][j], base.m[3][j]);
  }
}

using VectorRotation = std::function<void(ZVector*, const ZVector*, float, float, float)>;
using VectorRotationInPlace = std::function<void(ZVector*, float, float, float)>;

// These functions take their angles in the order of the letters, unlike the matrix builders, which
// take them by axis.
struct NamedVectorRotation {
  std::string letters;
  VectorRotation rotate;
  VectorRotationInPlace inPlace;
};

TEST(Rotation, VectorRotationsTurnZTheOtherWay) {
  ZVector out;
  const ZVector x = V(1, 0, 0, 3), y = V(0, 1, 0, 3);
  // A positive quarter turn about Z takes +X to -Y here, the reverse of the matrix builder, while
  // the turn about X below agrees with its builder.
  zVectorRotateZ(&out, &x, kPi / 2);
  EXPECT_TRUE(Vec3Near(out, V(0, -1, 0)));
  zVectorRotateX(&out, &y, kPi / 2);
  EXPECT_TRUE(Vec3Near(out, V(0, 0, 1)));

  const std::vector<NamedVectorRotation> all = {
      {"X", [](ZVector* o, const ZVector* v, float a, float, float) { zVectorRotateX(o, v, a); },
       [](ZVector* v, float a, float, float) { zVectorRotateXInPlace(v, a); }},
      {"Y", [](ZVector* o, const ZVector* v, float a, float, float) { zVectorRotateY(o, v, a); },
       [](ZVector* v, float a, float, float) { zVectorRotateYInPlace(v, a); }},
      {"Z", [](ZVector* o, const ZVector* v, float a, float, float) { zVectorRotateZ(o, v, a); },
       [](ZVector* v, float a, float, float) { zVectorRotateZInPlace(v, a); }},
      {"XY", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateXY(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateXYInPlace(v, a, b); }},
      {"XZ", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateXZ(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateXZInPlace(v, a, b); }},
      {"YX", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateYX(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateYXInPlace(v, a, b); }},
      {"YZ", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateYZ(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateYZInPlace(v, a, b); }},
      {"ZX", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateZX(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateZXInPlace(v, a, b); }},
      {"ZY", [](ZVector* o, const ZVector* v, float a, float b, float) { zVectorRotateZY(o, v, a, b); },
       [](ZVector* v, float a, float b, float) { zVectorRotateZYInPlace(v, a, b); }},
      {"XYZ", zVectorRotateXYZ, zVectorRotateXYZInPlace},
      {"XZY", zVectorRotateXZY, zVectorRotateXZYInPlace},
      {"YXZ", zVectorRotateYXZ, zVectorRotateYXZInPlace},
      {"YZX", zVectorRotateYZX, zVectorRotateYZXInPlace},
      {"ZXY", zVectorRotateZXY, zVectorRotateZXYInPlace},
      {"ZYX", zVectorRotateZYX, zVectorRotateZYXInPlace},
  };
  // The first angle belongs to the first letter: for "ZX" the Z turn uses 0.4 and the X turn uses
  // -1.1.
  const float a[3] = {0.4f, -1.1f, 2.3f};
  const ZVector v = V(0.3f, -2.0f, 1.5f, 9.0f);
  for (const NamedVectorRotation& r : all) {
    SCOPED_TRACE(r.letters);
    // Steps in turn: X and Y as the matrix builders, Z as Rz(-a).
    ZVector expected = v;
    for (size_t i = 0; i < r.letters.size(); ++i) {
      const char c = r.letters[i];
      const ZMatrix step = c == 'X' ? Rx(a[i]) : c == 'Y' ? Ry(a[i]) : Rz(-a[i]);
      // Setting w to 0 makes each step a pure rotation, and each step works on the result of the
      // previous one.
      expected = Apply(ZVector{expected.x, expected.y, expected.z, 0.0f}, step);
    }
    ZVector out = V(0, 0, 0, 5.0f);
    r.rotate(&out, &v, a[0], a[1], a[2]);
    EXPECT_TRUE(Vec3Near(out, expected));
    // The output keeps the w it had, 5, and does not take the 9 from the input vector.
    EXPECT_EQ(out.w, 5.0f);
    ZVector in = v;
    r.inPlace(&in, a[0], a[1], a[2]);
    // Zero tolerance: the in-place form must give the same bits as the other form, and it keeps
    // its own w of 9.
    EXPECT_TRUE(Vec4Near(in, ZVector{out.x, out.y, out.z, 9.0f}, 0));
  }
}

using Extract = int (*)(const ZMatrix*, float*, float*, float*);
using Build3 = void (*)(ZMatrix*, float, float, float);

// Both functions use x, y, z order for their angles, whatever the letters say, so one array can
// serve as input and as output.
struct EulerMember {
  const char* letters;
  Build3 build;
  Extract extract;
  int middle;  // 0 x, 1 y, 2 z
  int zeroed;  // the outer angle set to 0 when locked
};

// The middle axis is the second letter of each name, and the angle set to zero under lock belongs
// to the first letter. A new row has to keep both indices in step with its letters.
const EulerMember kEuler[] = {
    {"ZYX", zMatrixRotationZYX, zMatrixToEulerZYX, 1, 2},
    {"YZX", zMatrixRotationYZX, zMatrixToEulerYZX, 2, 1},
    {"ZXY", zMatrixRotationZXY, zMatrixToEulerZXY, 0, 2},
    {"XZY", zMatrixRotationXZY, zMatrixToEulerXZY, 2, 0},
    {"YXZ", zMatrixRotationYXZ, zMatrixToEulerYXZ, 0, 1},
    {"XYZ", zMatrixRotationXYZ, zMatrixToEulerXYZ, 1, 0},
};

TEST(Euler, ExtractionUndoesTheBuilderOfTheSameLetters) {
  const float outer[][2] = {{0.3f, -0.8f}, {2.9f, -2.5f}, {-3.0f, 1.0f}, {0.0f, 0.0f}};
  // Middle angles stay strictly within a quarter turn of zero and outer angles within half a turn,
  // the range in which a matrix has one set of angles. 1.55 comes within about 0.02 of the limit
  // and must still count as unlocked.
  const float middles[] = {-1.5f, -0.6f, 0.0f, 0.7f, 1.55f};
  for (const EulerMember& e : kEuler) {
    SCOPED_TRACE(e.letters);
    for (const auto& o : outer)
      for (float mid : middles) {
        float in[3];
        int k = 0;
        // Puts the middle angle at its axis and deals the two outer angles to the others in order:
        // with middle axis 1, outer 0.3 and -0.8 and middle 0.7 give 0.3, 0.7, -0.8.
        for (int axis = 0; axis < 3; ++axis) in[axis] = axis == e.middle ? mid : o[k++];
        ZMatrix m;
        e.build(&m, in[0], in[1], in[2]);
        float out[3] = {99, 99, 99};
        EXPECT_EQ(e.extract(&m, &out[0], &out[1], &out[2]), 1);
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(out[axis], in[axis], 2e-4f) << "axis " << axis;
      }
  }
}

TEST(Euler, LockedMiddleAngle) {
  for (const EulerMember& e : kEuler) {
    SCOPED_TRACE(e.letters);
    // At a quarter turn the two outer axes line up and just their combined turn can be recovered.
    // The values 0.0003 away check that the lock covers a small range and not just the exact
    // angle.
    for (float mid : {kPi / 2, -kPi / 2, kPi / 2 - 0.0003f, -(kPi / 2 - 0.0003f)}) {
      float in[3] = {0.4f, -0.9f, 1.3f};
      in[e.middle] = mid;
      ZMatrix m;
      e.build(&m, in[0], in[1], in[2]);
      float out[3] = {99, 99, 99};
      // Return value 0 reports the lock, but the angles are still written and usable.
      EXPECT_EQ(e.extract(&m, &out[0], &out[1], &out[2]), 0);
      EXPECT_EQ(out[e.zeroed], 0.0f);
      // The remaining outer angle carries the whole turn: the same matrix comes back.
      ZMatrix back;
      e.build(&back, out[0], out[1], out[2]);
      // Angles cannot be compared with the input here because many sets give this matrix, so the
      // rebuilt matrix is compared instead. The tolerance is wider since the middle angle may be
      // slightly off the exact lock.
      EXPECT_TRUE(MatrixNear(back, m, 2e-3f));
    }
  }
}

TEST(Euler, NullOutputsAreSkipped) {
  for (const EulerMember& e : kEuler) {
    SCOPED_TRACE(e.letters);
    ZMatrix m;
    e.build(&m, 0.1f, 0.2f, 0.3f);
    const float expected[3] = {0.1f, 0.2f, 0.3f};
    // Requests one angle at a time, so each output has to be correct without relying on the other
    // two pointers.
    for (int keep = 0; keep < 3; ++keep) {
      float value = 99.0f;
      float* outs[3] = {nullptr, nullptr, nullptr};
      outs[keep] = &value;
      EXPECT_EQ(e.extract(&m, outs[0], outs[1], outs[2]), 1);
      EXPECT_NEAR(value, expected[keep], 1e-5f);
    }
  }
}

TEST(Angles, WrapDifferenceDistanceLerp) {
  struct Wrap {
    float in, out;
  };
  // Inputs more than one turn away are brought back too: -20 plus three turns is about -1.1504.
  // Both ends of the range, pi and -pi, stay as they are.
  for (const Wrap& w : {Wrap{3 * kPi / 2, -kPi / 2}, Wrap{-3 * kPi / 2, kPi / 2}, Wrap{ZMATH_PI, ZMATH_PI},
                        Wrap{-ZMATH_PI, -ZMATH_PI}, Wrap{0.5f, 0.5f}, Wrap{5.0f, -1.2832f}, Wrap{-20.0f, -1.1504f}}) {
    EXPECT_NEAR(zWrapAngle(w.in), w.out, 2e-4f) << w.in;
  }
  EXPECT_EQ(zWrapAngle(ZMATH_PI), ZMATH_PI);

  // The difference runs from the first angle to the second: -3 - 3 = -6, and adding a turn gives
  // 0.2832, the short way round. Swapping the arguments flips the sign, which the distance drops.
  EXPECT_NEAR(zAngleDifference(3.0f, -3.0f), 0.2832f, 1e-4f);
  EXPECT_NEAR(zAngleDifference(-3.0f, 3.0f), -0.2832f, 1e-4f);
  EXPECT_NEAR(zAngleDistance(3.0f, -3.0f), 0.2832f, 1e-4f);
  EXPECT_NEAR(zAngleDistance(-3.0f, 3.0f), 0.2832f, 1e-4f);
  EXPECT_FLOAT_EQ(zAngleDifference(1.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(zAngleDistance(2.0f, 1.0f), 1.0f);
  // Exactly pi stays pi; one correction only.
  EXPECT_EQ(zAngleDifference(0.0f, ZMATH_PI), ZMATH_PI);
  // One turn is taken off 10 and leaves about 3.717, still above pi. Arguments further apart than
  // one and a half turns need wrapping beforehand.
  EXPECT_NEAR(zAngleDifference(0.0f, 10.0f), 10.0f - ZMATH_TWO_PI, 1e-5f);

  // Half of the short step 0.2832 is added to 3, which crosses pi instead of passing through 0.
  EXPECT_NEAR(zAngleLerp(3.0f, -3.0f, 0.5f), 3.1416f, 1e-4f);
  EXPECT_NEAR(zAngleLerp(1.0f, 2.0f, 0.25f), 1.25f, 1e-6f);
  EXPECT_EQ(zAngleLerp(0.0f, 0.0f, 0.5f), 0.0f);
  // The sign stays, the magnitude falls below a whole turn.
  EXPECT_NEAR(zAngleLerp(7.0f, 7.0f, 0.5f), 7.0f - ZMATH_TWO_PI, 1e-5f);
  EXPECT_NEAR(zAngleLerp(-7.0f, -7.0f, 0.5f), -7.0f + ZMATH_TWO_PI, 1e-5f);
}

TEST(Solver, GaussSeidel) {
  // The matrix starts at zero and gets just a diagonal, so each unknown is one division: 1 / 2, 2
  // / 4 and 3 / 8. The w of the solution must stay 6.
  ZMatrix a{};
  a.m[0][0] = 2; a.m[1][1] = 4; a.m[2][2] = 8;
  ZVector x = V(0, 0, 0, 6), b = V(1, 2, 3);
  zSolve3x3GaussSeidel(&a, &x, &b);
  EXPECT_EQ(x.x, 0.5f);
  EXPECT_EQ(x.y, 0.5f);
  EXPECT_EQ(x.z, 0.375f);
  EXPECT_EQ(x.w, 6.0f);

  // A diagonally dominant system converges close to the exact answer.
  const float rows[3][3] = {{10, 1, 0.5f}, {1, 8, 1}, {0.5f, 1, 12}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[i][j] = rows[i][j];
  const ZVector want = V(1, -2, 3);
  ZVector rhs = V(0, 0, 0);
  // Treats x, y and z as three floats in a row, which depends on their layout in the vector.
  float* r = &rhs.x;
  // Builds the right side from the known answer, giving 9.5, -12 and 34.5. The matrix is
  // symmetric, so summing by columns or by rows makes no difference.
  for (int j = 0; j < 3; ++j) r[j] = want.x * a.m[0][j] + want.y * a.m[1][j] + want.z * a.m[2][j];
  zSolve3x3GaussSeidel(&a, &x, &rhs);
  // The method approaches the answer step by step, so the tolerance is far wider than for the
  // diagonal case.
  EXPECT_TRUE(Vec3Near(x, want, 0.01f));
}

}  // namespace
