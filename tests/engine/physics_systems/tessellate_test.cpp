// Tessellated sphere and capsule meshes: counts, placement and chequering.
#include <cmath>

#include "physics_support.h"

namespace {

TEST(Tessellation, SphereCounts) {
  struct Case {
    std::int32_t segments;
    std::uint32_t flags;
    std::int32_t vertices, primitive;
  } cases[] = {
      {10, 0, 4 * 5 * 11, 6},     // r = 5 rings of n = 11 quads
      {10, 1, 5 * 11, 0},         // points
      {10, 0x10, 4 * 3 * 11, 6},  // the upper rings
      {10, 0x20, 4 * 3 * 11, 6},  // from the middle ring
      {15, 0, 4 * 8 * 16, 6},
  };
  for (const Case& c : cases) {
    ZTessellatedMesh* m = zTessellateSphere(0, 0, 0, 2.0f, c.segments, 0xFF808080u, c.flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, 3);
    EXPECT_EQ(m->vertexCount, c.vertices) << c.segments << " " << c.flags;
    EXPECT_EQ(m->primitive, c.primitive);
    for (std::int32_t i = 0; i < m->vertexCount; ++i) {
      const ZLitVertex& v = m->vertices[i];
      ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-4f);
      ASSERT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-4f);
    }
    zkHeapFree(m);
  }
  EXPECT_EQ(zTessellateSphere(0, 0, 0, 1.0f, 0, 0, 0), nullptr);
}

TEST(Tessellation, CapsuleCountsAndChequer) {
  ZTessellatedMesh* m = zTessellateCapsule(0, 0, 0, 1.0f, 4.0f, 10, 0x7F102030u, 2, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertexCount, 4 * (5 + 1) * 11);  // (r + 1) n quads
  float top = -1e9f, bottom = 1e9f;
  for (std::int32_t i = 0; i < m->vertexCount; ++i) {
    top = std::fmax(top, m->vertices[i].y);
    bottom = std::fmin(bottom, m->vertices[i].y);
  }
  EXPECT_NEAR(top, 5.0f, 1e-4f);     // raised by the length
  EXPECT_NEAR(bottom, -1.0f, 1e-4f);
  // The first quad takes the alternate colour with the given alpha, the next one the given colour.
  EXPECT_EQ(m->vertices[0].colour, 0x7FFFFFFFu);
  EXPECT_EQ(m->vertices[4].colour, 0x7F102030u);
  zkHeapFree(m);
}

}  // namespace
