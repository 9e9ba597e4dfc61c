/*
 * Checks that the rasteriser header compiles and a Rasteriser can be constructed.
 */
#include "platform/gfx/raster.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { gfx::Rasteriser r(1); SUCCEED(); }
