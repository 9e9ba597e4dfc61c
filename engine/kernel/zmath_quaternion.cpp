// Quaternions: matrix conversions, products, interpolation, construction from
// axes, angles and directions, turning toward a target, vector rotation.
#include <cmath>

#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zshapes.h"

using namespace zmath;

namespace {

// The read-only identity that the normalisers fall back to.
constexpr ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// A quaternion and its negation give the same rotation, because every term of RotationOf is a
// product of two components. The interpolators rely on this to swap b for -b and so pick which way
// round to turn.
ZQuaternion Neg(const ZQuaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// Compared with SumSquared to read the sign of the dot product: the sum form minus this one is 4 *
// dot(a, b), so the smaller of the two tells whether a and b or a and -b lie closer.
float DiffSquared(const ZQuaternion& a, const ZQuaternion& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z, w = a.w - b.w;
  return x * x + y * y + z * z + w * w;
}

float SumSquared(const ZQuaternion& a, const ZQuaternion& b) {
  const float x = a.x + b.x, y = a.y + b.y, z = a.z + b.z, w = a.w + b.w;
  return x * x + y * y + z * z + w * w;
}

// The upper 3x3 of M(q).
void RotationOf(float r[3][3], const ZQuaternion& q) {
  // Nothing here normalises, so q must have unit length or the result is not a pure rotation. The
  // layout is for row vectors (v x M): a quarter turn about z has z = w = 0.7071, which makes row
  // 0 equal to (0, -1, 0), so +x goes to -y.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r[0][1] = 2.0f * (x * y - z * w);
  r[0][2] = 2.0f * (x * z + y * w);
  r[1][0] = 2.0f * (x * y + z * w);
  r[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r[1][2] = 2.0f * (y * z - x * w);
  r[2][0] = 2.0f * (x * z - y * w);
  r[2][1] = 2.0f * (y * z + x * w);
  r[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

// The arccosine is taken in double and then narrowed. An argument outside [-1, 1] gives NaN, so
// callers clamp first or branch away from the ends of the range.
float Acos(float c) { return static_cast<float>(std::acos(static_cast<double>(c))); }

}  // namespace

// Writes all sixteen elements, with the last row and column taken from the identity, so a
// translation already held in m is lost. zMatrixSetRotationFromQuaternion is the form that keeps
// it.
void zMatrixFromQuaternion(ZMatrix* m, const ZQuaternion* q) {
  float r[3][3];
  RotationOf(r, *q);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m->m[i][j] = r[i][j];
    m->m[i][3] = 0.0f;
  }
  m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
  m->m[3][3] = 1.0f;
}

// Touches the upper 3x3 alone; row 3 and column 3 keep what the caller had there.
void zMatrixSetRotationFromQuaternion(ZMatrix* m, const ZQuaternion* q) {
  float r[3][3];
  RotationOf(r, *q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[i][j] = r[i][j];
}

// Reads the upper 3x3, which must be orthonormal; scale in the rows would distort the result. Each
// branch takes the square root for one large component and gets the other three by dividing by it,
// so the divisor stays well away from zero.
void zMatrixToQuaternion(ZQuaternion* q, const ZMatrix* m) {
  const auto& M = m->m;
  const float trace = (M[1][1] + M[2][2]) + M[0][0];
  if (trace > 0.0f) {
    // For a unit quaternion trace + 1 is 4w², so s is 2w and f is 1 / (4w). The identity has trace
    // 3, giving s = 2, w = 1 and f = 0.25.
    const float s = std::sqrt(trace + 1.0f);
    const float f = 0.5f / s;
    q->w = s / 2.0f;
    q->x = (M[2][1] - M[1][2]) * f;
    q->y = (M[0][2] - M[2][0]) * f;
    q->z = (M[1][0] - M[0][1]) * f;
    return;
  }
  int axis;
  // With the trace at or below zero, w² is at most 1/4, so the largest of x, y and z has a square
  // of at least 1/4 too. The largest diagonal element marks it; ties go to the lower axis.
  if (M[1][1] > M[0][0])
    axis = M[2][2] > M[1][1] ? 2 : 1;
  else
    axis = M[2][2] > M[0][0] ? 2 : 0;

  if (axis == 0) {
    // The diagonal combination equals 4x², so s is 2|x|. A half turn about x has the diagonal (1,
    // -1, -1): s = 2, x = 1 and w = 0. The other two branches are the same sum with the axes
    // rotated.
    const float s = std::sqrt(M[0][0] - (M[1][1] + M[2][2]) + 1.0f);
    const float f = 0.5f / s;
    q->x = s / 2.0f;
    q->w = (M[2][1] - M[1][2]) * f;
    q->y = (M[1][0] + M[0][1]) * f;
    q->z = (M[2][0] + M[0][2]) * f;
  } else if (axis == 1) {
    const float s = std::sqrt(M[1][1] - (M[2][2] + M[0][0]) + 1.0f);
    const float f = 0.5f / s;
    q->y = s / 2.0f;
    q->w = (M[0][2] - M[2][0]) * f;
    q->z = (M[2][1] + M[1][2]) * f;
    q->x = (M[1][0] + M[0][1]) * f;
  } else {
    const float s = std::sqrt(M[2][2] - (M[1][1] + M[0][0]) + 1.0f);
    const float f = 0.5f / s;
    q->z = s / 2.0f;
    q->w = (M[1][0] - M[0][1]) * f;
    q->x = (M[2][0] + M[0][2]) * f;
    q->y = (M[2][1] + M[1][2]) * f;
  }
}

// This is row 0 of the matrix that RotationOf builds, and the Y and Z versions are rows 1 and 2.
// The formulas are repeated here, so a change of convention has to be made in both places.
void zQuaternionAxisX(ZVector* out, const ZQuaternion* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  *out = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w), 1.0f};
}

void zQuaternionAxisY(ZVector* out, const ZQuaternion* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  *out = {2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w), 1.0f};
}

void zQuaternionAxisZ(ZVector* out, const ZQuaternion* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  *out = {2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y), 1.0f};
}

// M(out) is M(a) x M(b), so with row vectors the rotation a is applied first and b second. The
// components are written one at a time while a and b are still being read, so out must be a
// different object from both.
void zQuaternionMultiply(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b) {
  out->w = a->w * b->w - (a->x * b->x + a->y * b->y + a->z * b->z);
  out->x = a->w * b->x + b->w * a->x + (a->y * b->z - a->z * b->y);
  out->y = a->w * b->y + b->w * a->y + (a->z * b->x - a->x * b->z);
  out->z = a->w * b->z + b->w * a->z + (a->x * b->y - a->y * b->x);
}

// The half angle goes in because the rotation matrix is quadratic in the components. An angle of
// pi about x gives (1, 0, 0, 0).
void zQuaternionRotationX(ZQuaternion* q, float a) { *q = {Sin(a / 2.0f), 0.0f, 0.0f, Cos(a / 2.0f)}; }
void zQuaternionRotationY(ZQuaternion* q, float a) { *q = {0.0f, Sin(a / 2.0f), 0.0f, Cos(a / 2.0f)}; }
void zQuaternionRotationZ(ZQuaternion* q, float a) { *q = {0.0f, 0.0f, Sin(a / 2.0f), Cos(a / 2.0f)}; }

// aa holds the axis in x, y, z and the angle in radians in w. The axis is used as given, so it
// must already have unit length for the result to be a unit quaternion.
void zQuaternionFromAxisAngle(ZQuaternion* q, const ZVector* aa) {
  const float s = Sin(aa->w / 2.0f);
  *q = {s * aa->x, s * aa->y, s * aa->z, Cos(aa->w / 2.0f)};
}

void zQuaternionToAxisAngle(ZVector* aa, const ZQuaternion* q) {
  float w = q->w;
  // Rounding can push w slightly past 1, where the arccosine would be NaN.
  if (w > 1.0f) w = 1.0f;
  if (w < -1.0f) w = -1.0f;
  const float theta = Acos(w);
  aa->w = 2.0f * theta;
  const float s = Sin(theta);
  // No rotation means no particular axis, so the y axis is reported to avoid dividing by zero.
  if (s == 0.0f) {
    aa->x = 0.0f;
    aa->y = 1.0f;
    aa->z = 0.0f;
    return;
  }
  ZVector axis = {q->x / s, q->y / s, q->z / s, 0.0f};
  // The axis is normalised again because clamping w or a q that is not quite unit leaves x, y, z
  // divided by the wrong sine. A zero axis is left as it is.
  const float length = Length3(axis);
  if (length != 0.0f) axis = {axis.x / length, axis.y / length, axis.z / length, 0.0f};
  SetXYZ(aa, axis);
}

// Forward is the negated z row, so the identity gives (0, 0, -1). The optional angle is the
// arcsine of matrix element [0][1] and so lies between -pi/2 and pi/2; pass null to skip it.
void zQuaternionToDirection(ZVector* out, const ZQuaternion* q, float* angle) {
  ZVector z;
  zQuaternionAxisZ(&z, q);
  *out = {-z.x, -z.y, -z.z, 1.0f};
  if (angle) {
    // A unit quaternion can overshoot 1 by a rounding step; keep the arcsine defined.
    float s = 2.0f * (q->x * q->y - q->z * q->w);
    if (s > 1.0f) s = 1.0f;
    if (s < -1.0f) s = -1.0f;
    *angle = static_cast<float>(std::asin(static_cast<double>(s)));
  }
}

void zQuaternionFromDirection(ZQuaternion* q, const ZVector* dir, float roll) {
  float yaw = static_cast<float>(std::atan2(static_cast<double>(dir->z), static_cast<double>(dir->x))) +
              ZMATH_HALF_PI;
  while (yaw > ZMATH_PI) yaw -= ZMATH_TWO_PI;
  // For a direction of (0, 0, -1) the arctangent is -pi/2, so yaw becomes 0, in line with the
  // forward of zQuaternionToDirection. For (-1, 0, 0) the sum is 3pi/2, wraps to -pi/2 and is
  // negated to pi/2. Wrapping is needed at the upper end only, since the sum cannot fall below
  // -pi/2.
  yaw = -yaw;
  // The horizontal length is not negative, so pitch stays within a quarter turn of level. Both
  // angles depend on ratios, so dir need not have unit length.
  const float horizontal = std::sqrt(dir->x * dir->x + dir->z * dir->z);
  const float pitch =
      static_cast<float>(std::atan2(static_cast<double>(dir->y), static_cast<double>(horizontal)));
  ZMatrix m;
  zMatrixRotationZXY(&m, pitch, yaw, roll);
  zMatrixToQuaternion(q, &m);
}

void zQuaternionFromDirectionRoll(ZQuaternion* q, const ZVector* dir, float roll) {
  static constexpr ZQuaternion kQuarterX = {0.707107f, 0.0f, 0.0f, 0.707107f};
  ZQuaternion d;
  zQuaternionFromDirection(&d, dir, roll);
  // The quarter turn about x is the first operand, so it acts before the direction's rotation. The
  // separate local d is needed because the product cannot be written over its own operand.
  zQuaternionMultiply(q, &kQuarterX, &d);
}

// Here dir becomes the +z row, while zQuaternionFromDirection aims -z along it. With dir +z and up
// +y the rows come out as the identity.
void zQuaternionFromDirectionUp(ZQuaternion* q, const ZVector* dir, const ZVector* up) {
  ZVector f = Unit3(*dir);
  f.w = 0.0f;
  // up may be of any length and need not be perpendicular to dir, but it must not be parallel to
  // it, as the cross product would then be zero.
  ZVector r = Unit3(Cross3(*up, f));
  ZVector u = Cross3(f, r);
  ZMatrix m;
  // The casts rely on a matrix row and a ZVector both being four consecutive floats.
  zVectorCopy(reinterpret_cast<ZVector*>(m.m[0]), &r);
  zVectorCopy(reinterpret_cast<ZVector*>(m.m[1]), &u);
  zVectorCopy(reinterpret_cast<ZVector*>(m.m[2]), &f);
  zVectorSetOrigin(reinterpret_cast<ZVector*>(m.m[3]));
  zMatrixToQuaternion(q, &m);
}

void zQuaternionNormalise(ZQuaternion* out, const ZQuaternion* q) {
  const float d = Dot4(*q, *q);
  // Written as a negated comparison so that NaN takes the identity path as well as zero.
  if (!(d > 0.0f)) {
    *out = kIdentity;
    return;
  }
  const float length = std::sqrt(d);
  *out = {q->x / length, q->y / length, q->z / length, q->w / length};
}

void zQuaternionFastNormalise(ZQuaternion* out, const ZQuaternion* q) {
  const float d = Dot4(*q, *q);
  if (!(d > 0.0f)) {
    *out = kIdentity;
    return;
  }
  // Differs from zQuaternionNormalise in the square root alone, so the result is as close to unit
  // length as zFastSqrt is accurate.
  const float length = zFastSqrt(d);
  *out = {q->x / length, q->y / length, q->z / length, q->w / length};
}

void zQuaternionAdd(ZQuaternion* a, const ZQuaternion* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
  a->w += b->w;
}

void zQuaternionScale(ZQuaternion* q, float s) {
  q->x *= s;
  q->y *= s;
  q->z *= s;
  q->w *= s;
}

// Gives the cosine of half the rotation angle between a and b along the shorter way. For b = -a
// the dot product is -1, the sum form is 0 and the difference form 4, so the result is 1. Rounding
// may leave it slightly above 1.
float zQuaternionShortArcCos(const ZQuaternion* a, const ZQuaternion* b) {
  const float c = Dot4(*a, *b);
  return SumSquared(*a, *b) > DiffSquared(*a, *b) ? c : -c;
}

static void Slerp(ZQuaternion* out, const ZQuaternion& a, const ZQuaternion& b, float t, bool longArc) {
  // The short arc flips b when the dot product is zero or negative, the long arc when it is
  // positive.
  const bool negate = longArc ? DiffSquared(a, b) < SumSquared(a, b) : DiffSquared(a, b) >= SumSquared(a, b);
  const ZQuaternion bb = negate ? Neg(b) : b;
  const float c = Dot4(a, bb);
  // Near c = -1 the sine of theta approaches zero and could not serve as the divisor below. The
  // short arc keeps c from going negative, so it is the long arc that comes here, for example when
  // a equals b.
  if (c + 1.0f <= 0.00001f) {
    // Opposite ends: turn through a quaternion perpendicular to a.
    const ZQuaternion p = {-a.y, a.x, -a.w, a.z};
    const float s0 = Sin((1.0f - t) * ZMATH_HALF_PI);
    const float s1 = Sin(t * ZMATH_HALF_PI);
    *out = {s0 * a.x + s1 * p.x, s0 * a.y + s1 * p.y, s0 * a.z + s1 * p.z, p.w};
    return;
  }
  float s0, s1;
  // Close to c = 1 the sine is again too small to divide by, and linear weights are near enough.
  // This test also keeps a c that rounding pushed above 1 away from Acos.
  if (1.0f - c > 0.00001f) {
    const float theta = Acos(c);
    const float st = Sin(theta);
    // The weights move the result at constant angular speed: for theta = pi/2 and t = 0.5 both are
    // 0.7071.
    s0 = Sin((1.0f - t) * theta) / st;
    s1 = Sin(t * theta) / st;
  } else {
    s0 = 1.0f - t;
    s1 = t;
  }
  *out = {s0 * a.x + s1 * bb.x, s0 * a.y + s1 * bb.y, s0 * a.z + s1 * bb.z, s0 * a.w + s1 * bb.w};
}

void zQuaternionSlerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t) {
  Slerp(out, *a, *b, t, false);
}

void zQuaternionSlerpLong(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t) {
  Slerp(out, *a, *b, t, true);
}

// Approximates the slerp without trigonometry by halving the arc three times and blending linearly
// over the last eighth. Both inputs are copied first and out is written last, so out may be a or
// b.
void zQuaternionFastSlerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t) {
  ZQuaternion lo = *a;
  ZQuaternion hi = DiffSquared(*a, *b) >= SumSquared(*a, *b) ? Neg(*b) : *b;
  float tlo = 0.0f, thi = 1.0f;
  for (int i = 0; i < 3; ++i) {
    ZQuaternion sum = {lo.x + hi.x, lo.y + hi.y, lo.z + hi.z, lo.w + hi.w};
    // Halving leaves the direction of the sum alone and changes just the length that goes into the
    // normaliser.
    if (i == 2) zQuaternionScale(&sum, 0.5f);
    ZQuaternion mid;
    zQuaternionFastNormalise(&mid, &sum);
    const float tmid = (tlo + thi) * 0.5f;
    if (t > tmid) {
      lo = mid;
      tlo = tmid;
    } else {
      hi = mid;
      thi = tmid;
    }
  }
  // The interval is now 1/8 wide, so multiplying by 8 maps t to 0..1 inside it. For t = 0.3 the
  // steps leave 0.25 to 0.375, and c is 0.4.
  const float c = (t - tlo) * 8.0f;
  ZVector blend;
  zVector4Combine(&blend, reinterpret_cast<const ZVector*>(&lo), 1.0f - c, reinterpret_cast<const ZVector*>(&hi),
                  c);
  const ZQuaternion raw = {blend.x, blend.y, blend.z, blend.w};
  zQuaternionFastNormalise(out, &raw);
}

static void Lerp(ZQuaternion* out, const ZQuaternion& a, const ZQuaternion& b, float t, bool fast) {
  // Negating the weight of b has the same effect as negating b, which keeps the blend on the
  // shorter arc.
  const float u = DiffSquared(a, b) >= SumSquared(a, b) ? -t : t;
  const float s = 1.0f - t;
  // The straight blend does not turn at constant speed: with a and b at right angles as 4D
  // vectors, t = 0.25 gives about 18.4 degrees where a slerp gives 22.5.
  const ZQuaternion raw = {s * a.x + u * b.x, s * a.y + u * b.y, s * a.z + u * b.z, s * a.w + u * b.w};
  if (fast)
    zQuaternionFastNormalise(out, &raw);
  else
    zQuaternionNormalise(out, &raw);
}

void zQuaternionLerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t) {
  Lerp(out, *a, *b, t, false);
}

void zQuaternionFastLerp(ZQuaternion* out, const ZQuaternion* a, const ZQuaternion* b, float t) {
  Lerp(out, *a, *b, t, true);
}

// Returns the full angle that separated the two before the turn, so a result no greater than
// maxAngle tells the caller that out has reached the target.
float zQuaternionTurnToward(ZQuaternion* out, const ZQuaternion* from, const ZQuaternion* to, float maxAngle) {
  float c = zQuaternionShortArcCos(from, to);
  if (c > 1.0f) c = 1.0f;
  // The negated form also turns a NaN into -1, so the arccosine is defined.
  if (!(c > -1.0f)) c = -1.0f;
  const float angle = std::fabs(2.0f * Acos(c));
  // The slerp fraction is the allowed share of the angle: 0.25 of 1.0 radian gives t = 0.25. With
  // maxAngle at zero or above, equal rotations take the copy branch and the division never sees a
  // zero angle.
  if (angle > maxAngle)
    zQuaternionSlerp(out, from, to, maxAngle / angle);
  else
    *out = *to;
  return angle;
}

void zQuaternionRotatePoint(ZVector* out, const ZQuaternion* q, const ZVector* v) {
  float r[3][3];
  RotationOf(r, *q);
  // v is copied out before anything is written, so out may be the same vector;
  // zQuaternionRotateVector depends on that.
  const float x = v->x, y = v->y, z = v->z;
  out->x = x * r[0][0] + y * r[1][0] + z * r[2][0];
  out->y = x * r[0][1] + y * r[1][1] + z * r[2][1];
  out->z = x * r[0][2] + y * r[1][2] + z * r[2][2];
  out->w = 1.0f;
}

void zQuaternionRotateVector(const ZQuaternion* q, ZVector* v) {
  // zQuaternionRotatePoint sets w to 1, so the caller's w is saved and put back.
  const float w = v->w;
  zQuaternionRotatePoint(v, q, v);
  v->w = w;
}

// ---------------------------------------------------------------------------
// Angles. Quaternion angles turn opposite to the matrix builders, so each
// product below has the matrix of the reversed-letter builder at the negated
// angles, and the to-angles members negate what the Euler extraction finds.

namespace {

// Applied to a row vector, a acts first, then b, then c. Each product gets its own local because
// zQuaternionMultiply must not write over an operand.
ZQuaternion Mul3Q(const ZQuaternion& a, const ZQuaternion& b, const ZQuaternion& c) {
  ZQuaternion ab, abc;
  zQuaternionMultiply(&ab, &a, &b);
  zQuaternionMultiply(&abc, &ab, &c);
  return abc;
}

struct Axes {
  ZQuaternion x, y, z;
  Axes(float ax, float ay, float az) {
    zQuaternionRotationX(&x, ax);
    zQuaternionRotationY(&y, ay);
    zQuaternionRotationZ(&z, az);
  }
};

using Extractor = int (*)(const ZMatrix*, float*, float*, float*);

int ToAngles(Extractor extract, const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  ZMatrix m;
  zMatrixFromQuaternion(&m, q);
  const int result = extract(&m, outX, outY, outZ);
  // The signs are flipped in place after the extraction, so the three pointers must not share a
  // target, or it would be flipped twice. The extractor's return value is passed on unchanged.
  if (outX) *outX = -*outX;
  if (outY) *outY = -*outY;
  if (outZ) *outZ = -*outZ;
  return result;
}

}  // namespace

// In all six builders the angles arrive in x, y, z order whatever the name says; just the order of
// the product changes. Here z acts first, then x, then y.
void zQuaternionFromAnglesYXZ(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.z, a.x, a.y);
}

void zQuaternionFromAnglesYZX(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.x, a.z, a.y);
}

void zQuaternionFromAnglesXYZ(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.z, a.y, a.x);
}

void zQuaternionFromAnglesXZY(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.y, a.z, a.x);
}

void zQuaternionFromAnglesZXY(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.y, a.x, a.z);
}

void zQuaternionFromAnglesZYX(ZQuaternion* q, float x, float y, float z) {
  Axes a(x, y, z);
  *q = Mul3Q(a.x, a.y, a.z);
}

// Each of these six hands ToAngles the matrix extractor with the same letters, so a null output is
// also passed on to that extractor.
int zQuaternionToAnglesZXY(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerZXY, q, outX, outY, outZ);
}

int zQuaternionToAnglesXZY(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerXZY, q, outX, outY, outZ);
}

int zQuaternionToAnglesZYX(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerZYX, q, outX, outY, outZ);
}

int zQuaternionToAnglesYZX(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerYZX, q, outX, outY, outZ);
}

int zQuaternionToAnglesYXZ(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerYXZ, q, outX, outY, outZ);
}

int zQuaternionToAnglesXYZ(const ZQuaternion* q, float* outX, float* outY, float* outZ) {
  return ToAngles(zMatrixToEulerXYZ, q, outX, outY, outZ);
}
