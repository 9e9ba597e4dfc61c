// Fast square root, sine and cosine, the random generator, moments of inertia
// of the geometry kinds, parallel-axis helpers, springs and 2D point velocity.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"

using namespace zmath;

// ---------------------------------------------------------------------------
// Fast functions

float zFastSqrt(float x) {
  // Halve the exponent about that of 1.0. The subtraction is done unsigned so
  // that a negative input (not supported, but possible) wraps instead of overflowing.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  // The exponent sits above the mantissa, so halving the distance from the bits of 1.0 roughly
  // halves the logarithm. 4.0 (0x40800000) gives 0x40000000, exactly 2.0; 2.0 gives 1.5 instead of
  // 1.414, and positive normal inputs come out at most about 6% high. Zero gives about 8.1e-20,
  // not 0, so callers cannot test the result against zero.
  const std::int32_t d = static_cast<std::int32_t>(bits - 0x3F800000u);
  const std::int32_t r = (d >> 1) + 0x3F800000;
  return std::bit_cast<float>(r);
}

// Folds x into -pi/2..pi/2 with sin(x - pi) = -sin(x), then sums the Taylor series up to x^9. The
// fold happens once, so x must already lie within about -pi..pi. For 3.0 the series runs on
// -0.1416 and the negated result is 0.1411.
float zFastSin(float x) {
  bool negate = false;
  if (x > ZMATH_HALF_PI) {
    x -= ZMATH_PI;
    negate = true;
  } else if (x < -ZMATH_HALF_PI) {
    x += ZMATH_PI;
    negate = true;
  }
  const float r = x * x;
  const float x3 = x * r;
  const float x5 = x3 * r;
  const float x7 = x5 * r;
  const float x9 = x7 * r;
  const float s = (((x - 0.16666667f * x3) + 0.008333334f * x5) - 0.0001984127f * x7) + 2.7557319e-6f * x9;
  return negate ? -s : s;
}

// Same single fold as zFastSin, as cos(x - pi) = -cos(x) too, with the even terms up to x^10. For
// 3.0 it evaluates cos(-0.1416) and returns -0.98999.
float zFastCos(float x) {
  bool negate = false;
  if (x > ZMATH_HALF_PI) {
    x -= ZMATH_PI;
    negate = true;
  } else if (x < -ZMATH_HALF_PI) {
    x += ZMATH_PI;
    negate = true;
  }
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x6 = x4 * x2;
  const float x8 = x6 * x2;
  const float x10 = x8 * x2;
  const float c =
      ((((1.0f - 0.5f * x2) + 0.041666668f * x4) - 0.0013888889f * x6) + 0.000024801588f * x8) - 2.755732e-7f * x10;
  return negate ? -c : c;
}

// Only the upper side is wrapped, so the input should lie between -pi and 3 pi, such as the sum of
// a wrapped angle and a positive turn below 2 pi. 5.0 becomes -1.283.
static float WrapOnce(float x) { return x > ZMATH_PI ? x - ZMATH_TWO_PI : x; }

static float WrapAny(float x) {
  // The factor is 1 / (2 pi), so c counts turns. Taking floor rather than truncating keeps the
  // fraction positive for negative angles: -7 is -1.114 turns, fraction 0.886, 5.566 radians, and
  // finally -0.717. Very large angles lose precision because few bits of c are left for the
  // fraction.
  const float c = x * 0.15915494f;
  x = (c - std::floor(c)) * ZMATH_TWO_PI;
  return x > ZMATH_PI ? x - ZMATH_TWO_PI : x;
}

float zFastSinWrapOnce(float x) { return zFastSin(WrapOnce(x)); }
float zFastCosWrapOnce(float x) { return zFastCos(WrapOnce(x)); }
float zFastSinAny(float x) { return zFastSin(WrapAny(x)); }
float zFastCosAny(float x) { return zFastCos(WrapAny(x)); }

// ---------------------------------------------------------------------------
// Random generator

std::uint32_t zRandomSeed = 1;

void zSetRandomSeed(std::uint32_t seed) { zRandomSeed = seed; }

// ---------------------------------------------------------------------------
// Inertia

namespace {

constexpr float kTwelfth = 0.083333336f;

void Diagonal(ZMatrix* out, float ix, float iy, float iz) {
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = ix;
  out->m[1][1] = iy;
  out->m[2][2] = iz;
  out->m[3][3] = 1.0f;
}

// (P, P, A) about the main axis, or (P, A, P) with the axis turned.
void Axial(ZMatrix* out, float p, float a, bool turned) {
  if (turned)
    Diagonal(out, p, a, p);
  else
    Diagonal(out, p, p, a);
}

// Adds sign x mass P(o) to the upper 3x3 of inertia.
void AddParallelAxis(ZMatrix* inertia, const ZVector& o, float mass, float sign) {
  // P(o) is |o|^2 on the diagonal minus the products of the components, the inertia of a unit
  // point mass at o. Mass 2 at (1, 0, 0) adds nothing about x and 2 about y and z.
  const float x = o.x, y = o.y, z = o.z;
  const float m = sign * mass;
  auto& I = inertia->m;
  I[0][0] += m * (y * y + z * z);
  I[1][1] += m * (x * x + z * z);
  I[2][2] += m * (x * x + y * y);
  I[0][1] += m * -(x * y);
  I[1][0] += m * -(x * y);
  I[0][2] += m * -(x * z);
  I[2][0] += m * -(x * z);
  I[1][2] += m * -(y * z);
  I[2][1] += m * -(y * z);
}

}  // namespace

void zComputeInertia(ZMatrix* out, int kind, float mass, float d1, float d2, float d3, int flags) {
  // Bit 0 of flags lays the main axis along y. Otherwise cylinders, shells and capsules run along
  // z, but a line runs along x. Moments are taken about the centre, and a kind without a case
  // leaves out unwritten.
  const bool turned = (flags & 1) != 0;
  switch (kind) {
    case 0:  // point
      // The small constant, independent of the mass, keeps the tensor invertible where the true
      // moment is zero; the line uses it about its own axis for the same reason.
      Diagonal(out, 0.0001f, 0.0001f, 0.0001f);
      break;
    case 1: {  // line of length d1
      const float i = mass * d1 * d1 * kTwelfth;
      if (turned)
        Diagonal(out, i, 0.0001f, i);
      else
        Diagonal(out, 0.0001f, i, i);
      break;
    }
    case 5:
    case 7:
    case 21:
    case 23: {  // solid cylinders and cones: radius d1, height d2
      // With mass 12, radius 1 and height 2 this gives a = 6 about the axis and p = 12 * (4/12 +
      // 1/4) = 7 across it.
      const float a = mass * d1 * d1 * 0.5f;
      const float p = mass * (d2 * d2 * kTwelfth + d1 * d1 * 0.25f);
      Axial(out, p, a, turned);
      break;
    }
    case 6:
    case 8:
    case 16:
    case 18:
    case 22:
    case 24: {  // shells
      const float a = mass * d1 * d1;
      const float p = mass * (d2 * d2 * kTwelfth + d1 * d1 * 0.5f);
      Axial(out, p, a, turned);
      break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {  // boxes: sizes d1, d2, d3 along x, y, z
      // Mass 12 with sizes 1, 2, 3 gives (13, 10, 5); turned swaps the last two into (13, 5, 10).
      const float ix = mass * (d2 * d2 + d3 * d3) * kTwelfth;
      const float iy = mass * (d1 * d1 + d3 * d3) * kTwelfth;
      const float iz = mass * (d1 * d1 + d2 * d2) * kTwelfth;
      if (turned)
        Diagonal(out, ix, iz, iy);
      else
        Diagonal(out, ix, iy, iz);
      break;
    }
    case 13: {
      const float i = 0.4f * mass * d1 * d1;
      Diagonal(out, i, i, i);
      break;
    }
    case 14: {
      const float i = 0.6666667f * mass * d1 * d1;
      Diagonal(out, i, i, i);
      break;
    }
    case 15:
    case 17: {  // capsules: radius d1, cylinder height d2
      // The two caps form a sphere with the volume of a cylinder of radius d1 and height 4 d1 / 3,
      // so the mass divides in the ratio of caps to d2. Radius 3 and height 4 give caps = 4 and
      // equal halves. d1 and d2 must not both be zero, or the split is 0 / 0.
      const float caps = 4.0f * d1 / 3.0f;
      const float mh = mass * caps / (d2 + caps);
      const float mc = mass * d2 / (d2 + caps);
      // Distance from the capsule's middle to a cap's centre of mass, which lies 3/8 of the radius
      // beyond the end of the cylinder.
      const float e = 0.375f * d1 + 0.5f * d2;
      const float a = d1 * d1 * (0.4f * mh + 0.5f * mc);
      const float p = mh * e * e + mc * (d2 * d2 * kTwelfth + d1 * d1 * 0.25f);
      Axial(out, p, a, turned);
      break;
    }
    default:  // triangles, planes, meshes, combined, triangle lists and unknown kinds
      break;
  }
}

void zInertiaTranslate(ZMatrix* inertia, const ZVector* offset, const ZMatrix* body, float mass) {
  // Only the diagonal of body is taken, so body must be expressed in its principal axes, as
  // zComputeInertia leaves it.
  for (int i = 0; i < 3; ++i) inertia->m[i][i] += body->m[i][i];
  AddParallelAxis(inertia, *offset, mass, 1.0f);
}

// Undoes zInertiaTranslate up to rounding, provided the same offset, body and mass are passed
// again.
ZMatrix* zInertiaRemoveTranslated(ZMatrix* inertia, const ZVector* offset, const ZMatrix* body, float mass) {
  for (int i = 0; i < 3; ++i) inertia->m[i][i] -= body->m[i][i];
  AddParallelAxis(inertia, *offset, mass, -1.0f);
  return inertia;
}

ZMatrix* zInertiaAddPointMass(ZMatrix* inertia, const ZVector* offset, float mass, int flags) {
  AddParallelAxis(inertia, *offset, mass, (flags & 1) ? -1.0f : 1.0f);
  return inertia;
}

void zComputeInertia2D(float* out, int kind, float mass, float size) {
  switch (kind) {
    case 0:
      *out = 0.0f;
      break;
    case 1: {
      // The formula works from the half length: m (L/2)^2 / 3 equals m L^2 / 12. Mass 3 and size 2
      // give 1. Unlisted kinds leave *out as it was.
      const float half = size * 0.5f;
      *out = mass * half * half * 0.33333334f;
      break;
    }
    case 2:
      *out = mass * size * size * 0.5f;
      break;
    case 3:
      *out = mass * size * size;
      break;
    default:
      break;
  }
}

// |o|^2 through the full length, as the physics code has always computed it.
static float OffsetSquared(const ZPoint2D* o) {
  // Returning the sum of squares directly could differ in the last bit, and results would no
  // longer match exactly.
  const float length = std::sqrt(o->x * o->x + o->y * o->y);
  return length * length;
}

// Parallel-axis rule in the plane: a body moment of 1 with mass 2 at offset (3, 4) adds 2 * 25 + 1
// = 51.
void zInertia2DTranslate(float* inertia, const ZPoint2D* offset, float body, float mass) {
  *inertia += mass * OffsetSquared(offset) + body;
}

float* zInertia2DTranslateByDistance(float* inertia, float distance, float body, float mass) {
  *inertia += mass * distance * distance + body;
  return inertia;
}

float* zInertia2DRemoveTranslated(float* inertia, const ZPoint2D* offset, float body, float mass) {
  *inertia -= mass * OffsetSquared(offset) + body;
  return inertia;
}

float* zInertia2DRemoveTranslatedByDistance(float* inertia, float distance, float body, float mass) {
  *inertia -= mass * distance * distance + body;
  return inertia;
}

float* zInertia2DAddPointMass(float* inertia, const ZPoint2D* offset, float mass, int flags) {
  const float d = mass * OffsetSquared(offset);
  if (flags & 1)
    *inertia -= d;
  else
    *inertia += d;
  return inertia;
}

float* zInertia2DAddPointMassByDistance(float* inertia, float distance, float mass, int flags) {
  const float d = mass * distance * distance;
  if (flags & 1)
    *inertia -= d;
  else
    *inertia += d;
  return inertia;
}

void zPointVelocity2D(ZPoint2D* out, const ZPoint2D* linear, float angular, const ZPoint2D* offset) {
  // Both components are computed before either is stored, so out may be linear or offset. Linear
  // (1, 0), angular 2 and offset (0, 3) give (-5, 0).
  const float x = linear->x - angular * offset->y;
  const float y = linear->y + angular * offset->x;
  out->x = x;
  out->y = y;
}

// ---------------------------------------------------------------------------
// Springs. Coincident ends give no direction to push along, so the force is
// zero there rather than a division by zero that would poison the simulation.

ZVector* zSpringForce(ZVector* out, float stiffness, float restLength, const ZVector* a, const ZVector* b) {
  const ZVector d = Sub3(*b, *a);
  const float length = Length3(d);
  if (length < ZMATH_SMALLEST) {
    out->x = out->y = out->z = 0.0f;
    return out;
  }
  // The result is the force on a, towards b when stretched; b takes the opposite. Stiffness 10,
  // rest length 1 and b 3 units along x give 20 along +x. Dividing by length makes d a unit
  // direction.
  SetXYZ(out, Scale3(d, stiffness * (length - restLength) / length));
  return out;
}

ZVector* zDampedSpringForce(ZVector* out, float stiffness, float restLength, float damping, const ZVector* a,
                            const ZVector* b, const ZVector* va, const ZVector* vb) {
  const ZVector d = Sub3(*b, *a);
  const float length = Length3(d);
  if (length < ZMATH_SMALLEST) {
    out->x = out->y = out->z = 0.0f;
    return out;
  }
  // The dot product over length is the speed at which the ends separate, so damping pulls harder
  // while the spring stretches and less while it shrinks. Separating at 4 with damping 0.5 adds 2.
  const float magnitude = stiffness * (length - restLength) + damping * Dot3(d, Sub3(*vb, *va)) / length;
  SetXYZ(out, Scale3(d, magnitude / length));
  return out;
}
