// Small helpers of the pair-routine tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/pair_internal.h"

// Builds points, motions and turns for the pair tests, and fixes the usual set of requested
// outputs in one mask.
inline ZVector V(float x, float y, float z, float w = 1.0f) { return ZVector{x, y, z, w}; }

// The argument v is evaluated three times and w is never compared, so pass something without side
// effects.
#define EXPECT_VEC3(v, ex, ey, ez, tol)  \
  do {                                   \
    EXPECT_NEAR((v).x, (ex), (tol));     \
    EXPECT_NEAR((v).y, (ey), (tol));     \
    EXPECT_NEAR((v).z, (ez), (tol));     \
  } while (0)

inline constexpr std::uint32_t kAll =
    ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_DEPTH;

inline ZQuaternion TurnY(float angle) {
  ZQuaternion q;
  zQuaternionRotationY(&q, angle);
  return q;
}
inline ZQuaternion TurnZ(float angle) {
  ZQuaternion q;
  zQuaternionRotationZ(&q, angle);
  return q;
}
