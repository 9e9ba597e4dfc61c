// Small inline helpers shared by the maths library's files. Not public.
#pragma once

#include <cmath>

#include "engine/kernel/zmaths.h"

namespace zmath {

inline float Dot3(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline float Dot4(const ZVector& a, const ZVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline float Dot4(const ZQuaternion& a, const ZQuaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline ZVector Sub3(const ZVector& a, const ZVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

inline ZVector Add3(const ZVector& a, const ZVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }

inline ZVector Scale3(const ZVector& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }

// a + s b
inline ZVector AddScaled3(const ZVector& a, const ZVector& b, float s) {
  return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, 0.0f};
}

inline ZVector Cross3(const ZVector& a, const ZVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

inline float Length3(const ZVector& a) { return std::sqrt(Dot3(a, a)); }

// a / |a|, or zero when |a| is below the smallest normal float.
inline ZVector Unit3(const ZVector& a) {
  float length = Length3(a);
  if (length < ZMATH_SMALLEST) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {a.x / length, a.y / length, a.z / length, 0.0f};
}

inline void SetXYZ(ZVector* out, const ZVector& v) {
  out->x = v.x;
  out->y = v.y;
  out->z = v.z;
}

inline float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
inline float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

// An upper 3x3 block, used to build rotation products.
struct Mat3 {
  float m[3][3];
};

inline Mat3 Mul3(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

}  // namespace zmath
