/*
 * Passes once the test program builds and starts, calling no kernel code.
 */
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_EQ(1 + 1, 2); }
