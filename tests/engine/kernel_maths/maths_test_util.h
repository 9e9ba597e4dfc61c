// Helpers shared by the maths tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/kernel/zmaths.h"

// Gives the maths tests their own reference arithmetic and tolerant comparisons, so the library is
// checked against formulas that do not call it. Vectors are rows multiplied from the left: the
// translation sits in row 3, and in Mul(a, b) a acts first. The Near functions return an
// AssertionResult, which lets EXPECT_TRUE print the values that differ.
inline constexpr float kPi = 3.14159265358979f;

// w defaults to 1, a point; pass 0 for a direction that must ignore translation.
inline ZVector V(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }

inline ZMatrix Identity() {
  ZMatrix m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// Reference product with the left factor acting first on a row vector.
inline ZMatrix Mul(const ZMatrix& a, const ZMatrix& b) {
  ZMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Summed in double and rounded once, so the reference is closer than a float product.
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(s);
    }
  return r;
}

// The elementary rotations, written out independently of the library.
inline ZMatrix Rx(float a) {
  ZMatrix m = Identity();
  float c = std::cos(a), s = std::sin(a);
  // With row vectors a positive angle turns Y towards Z.
  m.m[1][1] = c; m.m[1][2] = s; m.m[2][1] = -s; m.m[2][2] = c;
  return m;
}
inline ZMatrix Ry(float a) {
  ZMatrix m = Identity();
  float c = std::cos(a), s = std::sin(a);
  // The minus sits above the diagonal here, unlike in Rx and Rz: a positive angle turns Z towards
  // X.
  m.m[0][0] = c; m.m[0][2] = -s; m.m[2][0] = s; m.m[2][2] = c;
  return m;
}
inline ZMatrix Rz(float a) {
  ZMatrix m = Identity();
  float c = std::cos(a), s = std::sin(a);
  // Turns X towards Y.
  m.m[0][0] = c; m.m[0][1] = s; m.m[1][0] = -s; m.m[1][1] = c;
  return m;
}

// v x M with all four components.
inline ZVector Apply(const ZVector& v, const ZMatrix& m) {
  ZVector r;
  // Indexes x, y, z and w as an array, so they must stay adjacent floats in that order.
  float* out = &r.x;
  for (int j = 0; j < 4; ++j) out[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
  return r;
}

inline std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The negated <= makes a NaN difference fail, where a plain > would let it pass. A tolerance of 0
// asks for equal values.
inline ::testing::AssertionResult MatrixNear(const ZMatrix& a, const ZMatrix& b, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol))
        return ::testing::AssertionFailure()
               << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs " << b.m[i][j];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vec3Near(const ZVector& a, const ZVector& b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Vec4Near(const ZVector& a, const ZVector& b, float tol = 1e-5f) {
  if (std::fabs(a.w - b.w) > tol)
    return ::testing::AssertionFailure() << "w " << a.w << " vs " << b.w;
  return Vec3Near(a, b, tol);
}

// Compares components, so q and -q count as different although they are the same rotation.
inline ::testing::AssertionResult QuatNear(const ZQuaternion& a, const ZQuaternion& b, float tol = 1e-5f) {
  return Vec4Near(ZVector{a.x, a.y, a.z, a.w}, ZVector{b.x, b.y, b.z, b.w}, tol);
}
