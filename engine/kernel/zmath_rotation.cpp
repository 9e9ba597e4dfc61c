// Rotations about the axes in every order, pre-rotations, vector rotations,
// Euler extraction, angle wrapping and the small 3x3 solver.
#include <cmath>

#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"

using namespace zmath;

namespace {

// The elementary rotations; with row vectors each turns by +a (right-hand rule).
Mat3 Rx(float c, float s) { return {{{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}}}; }
Mat3 Ry(float c, float s) { return {{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}}; }
Mat3 Rz(float c, float s) { return {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}}; }

// These turn an angle into an elementary matrix, so the builders and pre-rotations below share one
// sign convention.
Mat3 RotX(float a) { return Rx(Cos(a), Sin(a)); }
Mat3 RotY(float a) { return Ry(Cos(a), Sin(a)); }
Mat3 RotZ(float a) { return Rz(Cos(a), Sin(a)); }

// Overwrites m with the rotation r, row 3 and column 3 of the identity.
void Store(ZMatrix* m, const Mat3& r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m->m[i][j] = r.m[i][j];
    m->m[i][3] = 0.0f;
  }
  // The last row is written too, so nothing of the old contents, translation included, survives a
  // builder.
  m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
  m->m[3][3] = 1.0f;
}

// m = r x m for rows 0-2, all four columns; row 3 untouched.
void PreApply(ZMatrix* m, const Mat3& r) {
  // The product is built aside because each new row needs all three old rows; writing straight
  // into m would feed changed rows into the later ones.
  float rows[3][4];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      rows[i][j] = r.m[i][0] * m->m[0][j] + r.m[i][1] * m->m[1][j] + r.m[i][2] * m->m[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m->m[i][j] = rows[i][j];
}

}  // namespace

// Single axis.
void zMatrixRotationX(ZMatrix* m, float a) { Store(m, RotX(a)); }
void zMatrixRotationY(ZMatrix* m, float a) { Store(m, RotY(a)); }
void zMatrixRotationZ(ZMatrix* m, float a) { Store(m, RotZ(a)); }
// Row 3 is not touched by PreApply, so the object turns about its own origin and stays where it
// is.
void zMatrixPreRotateX(ZMatrix* m, float a) { PreApply(m, RotX(a)); }
void zMatrixPreRotateY(ZMatrix* m, float a) { PreApply(m, RotY(a)); }
void zMatrixPreRotateZ(ZMatrix* m, float a) { PreApply(m, RotZ(a)); }

// Two axes: the letters give the product left to right.
void zMatrixRotationYX(ZMatrix* m, float x, float y) { Store(m, Mul3(RotY(y), RotX(x))); }
void zMatrixRotationXY(ZMatrix* m, float x, float y) { Store(m, Mul3(RotX(x), RotY(y))); }
// The parameters stay in x, y, z order whatever the letters say, so here x comes first although Z
// acts first. With both angles at 90 degrees, ZX carries the X axis to Y and then to Z, while XZ
// leaves it alone in the X turn and ends at Y.
void zMatrixRotationZX(ZMatrix* m, float x, float z) { Store(m, Mul3(RotZ(z), RotX(x))); }
void zMatrixRotationXZ(ZMatrix* m, float x, float z) { Store(m, Mul3(RotX(x), RotZ(z))); }
void zMatrixRotationZY(ZMatrix* m, float y, float z) { Store(m, Mul3(RotZ(z), RotY(y))); }
void zMatrixRotationYZ(ZMatrix* m, float y, float z) { Store(m, Mul3(RotY(y), RotZ(z))); }
// The pre-rotations form the same products as the builders, then multiply them in front of the
// existing rows instead of replacing them.
void zMatrixPreRotateYX(ZMatrix* m, float x, float y) { PreApply(m, Mul3(RotY(y), RotX(x))); }
void zMatrixPreRotateXY(ZMatrix* m, float x, float y) { PreApply(m, Mul3(RotX(x), RotY(y))); }
void zMatrixPreRotateZX(ZMatrix* m, float x, float z) { PreApply(m, Mul3(RotZ(z), RotX(x))); }
void zMatrixPreRotateXZ(ZMatrix* m, float x, float z) { PreApply(m, Mul3(RotX(x), RotZ(z))); }
void zMatrixPreRotateZY(ZMatrix* m, float y, float z) { PreApply(m, Mul3(RotZ(z), RotY(y))); }
void zMatrixPreRotateYZ(ZMatrix* m, float y, float z) { PreApply(m, Mul3(RotY(y), RotZ(z))); }

// Three axes.
void zMatrixRotationZYX(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotZ(z), RotY(y)), RotX(x))); }
// The grouping of the two products does not alter the rotation, but the order of the factors does:
// a row vector meets the leftmost one first, here Y, then Z, then X.
void zMatrixRotationYZX(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotY(y), RotZ(z)), RotX(x))); }
void zMatrixRotationZXY(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotZ(z), RotX(x)), RotY(y))); }
void zMatrixRotationXZY(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotX(x), RotZ(z)), RotY(y))); }
void zMatrixRotationYXZ(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotY(y), RotX(x)), RotZ(z))); }
void zMatrixRotationXYZ(ZMatrix* m, float x, float y, float z) { Store(m, Mul3(Mul3(RotX(x), RotY(y)), RotZ(z))); }
void zMatrixPreRotateZYX(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotZ(z), RotY(y)), RotX(x)));
}
void zMatrixPreRotateYZX(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotY(y), RotZ(z)), RotX(x)));
}
void zMatrixPreRotateZXY(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotZ(z), RotX(x)), RotY(y)));
}
void zMatrixPreRotateXZY(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotX(x), RotZ(z)), RotY(y)));
}
void zMatrixPreRotateYXZ(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotY(y), RotX(x)), RotZ(z)));
}
void zMatrixPreRotateXYZ(ZMatrix* m, float x, float y, float z) {
  PreApply(m, Mul3(Mul3(RotX(x), RotY(y)), RotZ(z)));
}

// ---------------------------------------------------------------------------
// Vector rotations. The Z step turns the opposite way to the matrix builder.

namespace {

// Turns y and z as v x Rx(a). The unused x stays in the signature so that all three steps fit the
// Step pointer type.
void StepX(float& x, float& y, float& z, float a) {
  (void)x;
  const float c = Cos(a), s = Sin(a);
  // Both results need the old y and z, so neither is stored until both are computed.
  const float ny = y * c - z * s;
  const float nz = y * s + z * c;
  y = ny;
  z = nz;
}

void StepY(float& x, float& y, float& z, float a) {
  (void)y;
  const float c = Cos(a), s = Sin(a);
  const float nx = x * c + z * s;
  const float nz = z * c - x * s;
  x = nx;
  z = nz;
}

// With a = pi/2, (1, 0, 0) becomes (0, -1, 0), whereas zMatrixRotationZ takes it to (0, 1, 0).
// Angles therefore cannot be swapped between the two families without negating z.
void StepZ(float& x, float& y, float& z, float a) {
  (void)z;
  const float c = Cos(a), s = Sin(a);
  const float nx = x * c + y * s;
  const float ny = y * c - x * s;
  x = nx;
  y = ny;
}

using Step = void (*)(float&, float&, float&, float);

// Applies one to three steps in argument order; a null step is skipped. w is not written, so out
// keeps its own.
void Rotate(ZVector* out, const ZVector* v, Step s1, float a1, Step s2 = nullptr, float a2 = 0.0f,
            Step s3 = nullptr, float a3 = 0.0f) {
  // Working on local copies lets out and v be the same record, which the InPlace functions rely
  // on.
  float x = v->x, y = v->y, z = v->z;
  s1(x, y, z, a1);
  if (s2) s2(x, y, z, a2);
  if (s3) s3(x, y, z, a3);
  out->x = x;
  out->y = y;
  out->z = z;
}

}  // namespace

void zVectorRotateX(ZVector* out, const ZVector* v, float a) { Rotate(out, v, StepX, a); }
void zVectorRotateY(ZVector* out, const ZVector* v, float a) { Rotate(out, v, StepY, a); }
void zVectorRotateZ(ZVector* out, const ZVector* v, float a) { Rotate(out, v, StepZ, a); }
void zVectorRotateXInPlace(ZVector* v, float a) { Rotate(v, v, StepX, a); }
void zVectorRotateYInPlace(ZVector* v, float a) { Rotate(v, v, StepY, a); }
void zVectorRotateZInPlace(ZVector* v, float a) { Rotate(v, v, StepZ, a); }

// Here the angles follow the letters: a1 belongs to the first axis named. This differs from the
// matrix builders, so zVectorRotateZX takes the Z angle first while zMatrixRotationZX takes x
// first.
void zVectorRotateXY(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepX, a1, StepY, a2); }
void zVectorRotateXZ(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepX, a1, StepZ, a2); }
// Order matters: with both angles at 90 degrees, (0, 0, 1) ends at (1, 0, 0) here but at (0, -1,
// 0) through zVectorRotateXY.
void zVectorRotateYX(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepY, a1, StepX, a2); }
void zVectorRotateYZ(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepY, a1, StepZ, a2); }
void zVectorRotateZX(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepZ, a1, StepX, a2); }
void zVectorRotateZY(ZVector* out, const ZVector* v, float a1, float a2) { Rotate(out, v, StepZ, a1, StepY, a2); }
void zVectorRotateXYInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepX, a1, StepY, a2); }
void zVectorRotateXZInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepX, a1, StepZ, a2); }
void zVectorRotateYXInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepY, a1, StepX, a2); }
void zVectorRotateYZInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepY, a1, StepZ, a2); }
void zVectorRotateZXInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepZ, a1, StepX, a2); }
void zVectorRotateZYInPlace(ZVector* v, float a1, float a2) { Rotate(v, v, StepZ, a1, StepY, a2); }

// As with two axes, a1, a2 and a3 go with the first, second and third letter, not with x, y and z.
void zVectorRotateXYZ(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepX, a1, StepY, a2, StepZ, a3);
}
void zVectorRotateXZY(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepX, a1, StepZ, a2, StepY, a3);
}
void zVectorRotateYXZ(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepY, a1, StepX, a2, StepZ, a3);
}
void zVectorRotateYZX(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepY, a1, StepZ, a2, StepX, a3);
}
void zVectorRotateZXY(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepZ, a1, StepX, a2, StepY, a3);
}
void zVectorRotateZYX(ZVector* out, const ZVector* v, float a1, float a2, float a3) {
  Rotate(out, v, StepZ, a1, StepY, a2, StepX, a3);
}
void zVectorRotateXYZInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepX, a1, StepY, a2, StepZ, a3);
}
void zVectorRotateXZYInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepX, a1, StepZ, a2, StepY, a3);
}
void zVectorRotateYXZInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepY, a1, StepX, a2, StepZ, a3);
}
void zVectorRotateYZXInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepY, a1, StepZ, a2, StepX, a3);
}
void zVectorRotateZXYInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepZ, a1, StepX, a2, StepY, a3);
}
void zVectorRotateZYXInPlace(ZVector* v, float a1, float a2, float a3) {
  Rotate(v, v, StepZ, a1, StepY, a2, StepX, a3);
}

// ---------------------------------------------------------------------------
// Euler extraction. The middle letter's angle comes from an arcsine; within
// 0.0005 of +-pi/2 the outer two angles are no longer separable (locked), so
// one of them is set to 0 and the other carries the whole turn.

namespace {

// Which output gets what; indices 0 x, 1 y, 2 z.
struct EulerOut {
  float* out[3];
  void Set(int axis, float value) const {
    // A null pointer means the caller does not want that angle.
    if (out[axis]) *out[axis] = value;
  }
};

// Takes the quadrant from both signs. A positive factor common to both arguments cancels, which is
// why the extractions need not divide by the cosine of the middle angle.
float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

constexpr float kLockLimit = 1.5702964f;

// Rounding can leave a matrix element slightly beyond 1, where the arcsine would be NaN; the clamp
// makes it +-pi/2 instead.
float Asin(float s) {
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  return static_cast<float>(std::asin(static_cast<double>(s)));
}

// The general case writes the two outer angles a1 (axis i1) and a2 (axis i2);
// the locked case writes 0 on axis iz and, on axis il, the angle that carries
// the whole remaining turn at the positive or the negative end.
int Extract(const EulerOut& o, int mid, float s, int i1, float a1, int i2, float a2, int il, float lockedPos,
            float lockedNeg, int iz) {
  // The callers work out both the general and the locked angles beforehand; this only picks which
  // to store. A NaN sine fails both comparisons, so it takes the locked path with lockedNeg and
  // returns 0.
  const float m = Asin(s);
  if (m > -kLockLimit && m < kLockLimit) {
    o.Set(mid, m);
    o.Set(i1, a1);
    o.Set(i2, a2);
    return 1;
  }
  o.Set(mid, m);
  o.Set(iz, 0.0f);
  // The clamp in Asin does not change the sign, so m tells which end was reached. The two ends
  // need different formulas because the outer turns add at one end and subtract at the other.
  o.Set(il, m >= kLockLimit ? lockedPos : lockedNeg);
  return 0;
}

}  // namespace

// Expects a pure rotation in the upper 3x3, since a scale would distort the sine. M[2][0] is sin
// y, and the other elements used are the sines and cosines of x and z times cos y. When locked, z
// is 0 and x carries the rest: x 0.3 and z 0.2 give x 0.5 at y = pi/2 and x 0.1 at y = -pi/2.
int zMatrixToEulerZYX(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 1, M[2][0], 0, Atan2(-M[2][1], M[2][2]), 2, Atan2(-M[1][0], M[0][0]), 0,
                 Atan2(M[0][1], M[1][1]), -Atan2(M[0][1], M[1][1]), 2);
}

// The middle angle is z, with -M[1][0] as its sine. When locked, y is 0 and x receives x - y at
// the positive end, x + y at the negative.
int zMatrixToEulerYZX(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 2, -M[1][0], 0, Atan2(M[1][2], M[1][1]), 1, Atan2(M[2][0], M[0][0]), 0,
                 Atan2(M[0][2], M[2][2]), Atan2(-M[0][2], M[2][2]), 1);
}

// The middle angle is x, with -M[2][1] as its sine. When locked, z is 0 and y receives y - z at
// the positive end, y + z at the negative.
int zMatrixToEulerZXY(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 0, -M[2][1], 1, Atan2(M[2][0], M[2][2]), 2, Atan2(M[0][1], M[1][1]), 1,
                 Atan2(M[1][0], M[0][0]), Atan2(-M[1][0], M[0][0]), 2);
}

// The middle angle is z, with M[0][1] as its sine. When locked, x is 0 and y receives y + x at the
// positive end, y - x at the negative.
int zMatrixToEulerXZY(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 2, M[0][1], 0, Atan2(-M[2][1], M[1][1]), 1, Atan2(-M[0][2], M[0][0]), 1,
                 Atan2(M[1][2], M[2][2]), -Atan2(M[1][2], M[2][2]), 0);
}

// The middle angle is x, with M[1][2] as its sine. When locked, y is 0 and z receives z + y at the
// positive end, z - y at the negative.
int zMatrixToEulerYXZ(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 0, M[1][2], 1, Atan2(-M[0][2], M[2][2]), 2, Atan2(-M[1][0], M[1][1]), 2,
                 Atan2(M[2][0], M[0][0]), -Atan2(M[2][0], M[0][0]), 1);
}

// The middle angle is y, with -M[0][2] as its sine. When locked, x is 0 and z receives z - x at
// the positive end, z + x at the negative.
int zMatrixToEulerXYZ(const ZMatrix* m, float* outX, float* outY, float* outZ) {
  const auto& M = m->m;
  EulerOut o{{outX, outY, outZ}};
  return Extract(o, 1, -M[0][2], 0, Atan2(M[1][2], M[2][2]), 2, Atan2(M[0][1], M[0][0]), 2,
                 Atan2(-M[1][0], M[2][0]), Atan2(-M[1][0], -M[2][0]), 0);
}

// ---------------------------------------------------------------------------
// Angles

float zWrapAngle(float a) {
  if (a > ZMATH_PI) {
    // Adding half a turn before truncating rounds to the nearest whole turn: for a = 10, 13.14 /
    // 6.28 truncates to 2 and the result is about -2.57.
    const float k = std::trunc((a + ZMATH_PI) / ZMATH_TWO_PI);
    return a - k * ZMATH_TWO_PI;
  }
  if (a < -ZMATH_PI) {
    // The mirror case: a = -4 gives k = -1 and a result of about 2.28.
    const float k = std::trunc((a - ZMATH_PI) / ZMATH_TWO_PI);
    return a - k * ZMATH_TWO_PI;
  }
  return a;
}

// Beyond half a turn it returns a full turn minus the gap: 3 and -3 are 6 apart, giving about
// 0.283. Only one turn is corrected, so the inputs must lie within a turn of each other.
float zAngleDistance(float a, float b) {
  const float d = std::fabs(a - b);
  if (d > ZMATH_PI) return a > b ? (b - a) + ZMATH_TWO_PI : (a - b) + ZMATH_TWO_PI;
  return d;
}

// The sign gives the way to turn from a to b: from 3 to -3 it is about +0.283, not -6. An exact
// half turn comes out positive, since -pi is moved up to pi.
float zAngleDifference(float a, float b) {
  const float d = b - a;
  if (d > -ZMATH_PI && d <= ZMATH_PI) return d;
  return d > ZMATH_PI ? d - ZMATH_TWO_PI : d + ZMATH_TWO_PI;
}

float zAngleLerp(float a, float b, float t) {
  const float d = zAngleDifference(a, b);
  const float r = a + d * t;
  if (r == 0.0f) return r;
  // Truncating the size and then restoring the sign brings r within one turn of zero, not into
  // [-pi, pi]. From 6 to 1 with t = 1, the step is about 1.283, r is 7.283 and the result is 1.
  const float k = std::trunc(std::fabs(r) / ZMATH_TWO_PI);
  return r > 0.0f ? r - k * ZMATH_TWO_PI : r + k * ZMATH_TWO_PI;
}

void zSolve3x3GaussSeidel(const ZMatrix* a, ZVector* x, const ZVector* b) {
  const auto& A = a->m;
  // A zero on the diagonal makes its reciprocal infinite and spoils the result, so callers must
  // rule that out.
  const float r0 = 1.0f / A[0][0], r1 = 1.0f / A[1][1], r2 = 1.0f / A[2][2];
  float x0 = r0 * b->x, x1 = r1 * b->y, x2 = r2 * b->z;
  for (int sweep = 0; sweep < 2; ++sweep) {
    // Column 0 supplies this equation because x is a row vector. Each line uses the values just
    // updated above it, so the order is part of the method. With diagonal 4, A[0][1] and A[1][0]
    // 1, other elements 0 and b = (5, 5, 0), x0 goes 1.25, 0.9375, 0.9961 toward the exact 1. A
    // weak diagonal may not converge.
    x0 = r0 * (b->x - A[1][0] * x1 - A[2][0] * x2);
    x1 = r1 * (b->y - A[0][1] * x0 - A[2][1] * x2);
    x2 = r2 * (b->z - A[0][2] * x0 - A[1][2] * x1);
  }
  x->x = x0;
  x->y = x1;
  x->z = x2;
}
