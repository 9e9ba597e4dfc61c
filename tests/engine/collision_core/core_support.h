// Shared set-up of the collision core tests: an engine heap and a captured log.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/collision/zcollision.h"

std::string LogText();
void ClearLog();

inline ZVector V(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }

#define EXPECT_VEC3(v, ex, ey, ez, tol)  \
  do {                                   \
    EXPECT_NEAR((v).x, (ex), (tol));     \
    EXPECT_NEAR((v).y, (ey), (tol));     \
    EXPECT_NEAR((v).z, (ez), (tol));     \
  } while (0)
