// Cloth: the surface body that stands for the sheet in collisions, and the
// strip vertices of its two sides with their colour and textures.
#include <cmath>
#include <string>

#include "engine/display/zdisplay.h"
#include "physics_support.h"

namespace {

ZClothSystem* Cloth(ZSimulationSystem* s) { return reinterpret_cast<ZClothSystem*>(s); }

const ZQuaternion kLevel = {0.70710677f, 0.0f, 0.0f, 0.70710677f};  // the sheet lies level

// With a surface body the particles do not collide: the sheet's triangles
// meet the ball below and hand every contact to the three particles of the
// touched triangle, so the sheet drapes over the ball instead of falling
// through it, and stays there. (One contact set holds at most the
// simulation's collisions per pair: this world keeps 64, enough for every
// triangle on the ball.)
TEST(ClothSurface, DrapesOverABallThroughItsSurface) {
  for (bool surface : {true, false}) {
    ZSimulation* sim = zcSimulationCreate(nullptr, 400, 0, nullptr, 0, 64, 40, 0, -1);
    zcSimulationConfigure(sim, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
    zcSimulationSetDisableThresholds(sim, 2.0f, 4.0f, 400.0f, 40.0f);
    ZBody* ball = AddSphere(sim, V(0, 50, 0), 20.0f, 1.0f);
    zcBodySetFlags(ball, ZBODYFLAG_MOVING, 0);  // held in place
    const ZVector at = V(0, 80, 0);
    ZSimulationSystem* s = zcClothCreate(nullptr, 60.0f, 60.0f, 6, 6, 1.0f, 20.0f, 0, &at, &kLevel,
                                         ZCLOTH_SHEAR | ZCLOTH_NOAIR | (surface ? ZCLOTH_SURFACEBODY : 0u), nullptr);
    ASSERT_NE(s, nullptr);
    ZClothSystem* cloth = Cloth(s);
    const std::int32_t particles = 49;
    if (surface) {
      ASSERT_NE(cloth->surfaceBody, nullptr);
      EXPECT_EQ(s->bodyCount, particles + 1);
      EXPECT_EQ(s->bodies[particles], cloth->surfaceBody);
      EXPECT_EQ(cloth->surfaceMesh.count, 2 * 36);
      EXPECT_TRUE(s->bodies[0]->flags & ZBODYFLAG_NOCOLLISION);
      EXPECT_TRUE(cloth->surfaceBody->flags & ZBODYFLAG_NOINTEGRATE);
      EXPECT_NEAR(cloth->surfaceBody->position.y, 80.0f, 1e-3f);
    } else {
      EXPECT_EQ(s->bodyCount, particles);
      // Without a surface body the particles collide themselves; made not to, the sheet falls through.
      for (std::int32_t i = 0; i < particles; ++i) zcBodySetFlags(s->bodies[i], ZBODYFLAG_NOCOLLISION, ZBODYFLAG_NOCOLLISION);
    }
    zcSimulationAddSystem(sim, s, nullptr);
    StepFrames(sim, 120);
    ASSERT_TRUE(AllFinite(sim));
    // The middle of the sheet lies on top of the ball.
    const float middle = zClothGetParticle(s, 3, 3)->position.y;
    if (surface) {
      EXPECT_GT(middle, 68.0f);
      EXPECT_LT(middle, 73.0f);
      EXPECT_FLOAT_EQ(cloth->surfaceBody->velocity.y, 0.0f);
    } else {
      EXPECT_LT(middle, 20.0f);
    }
    zcSystemDelete(s);
    zcSimulationDestroy(sim);
  }
}

TEST(ClothVertices, BothSidesColourAndTextures) {
  zBuildColourTables(0);
  const ZVector at = V(0, 0, 0);
  ZSimulationSystem* s = zcClothCreate(nullptr, 20.0f, 20.0f, 2, 2, 1.0f, 9.0f, 0, &at, nullptr, 0, nullptr);
  ASSERT_NE(s, nullptr);
  ZClothSystem* cloth = Cloth(s);
  ASSERT_NE(cloth->frontVertices, nullptr);
  ASSERT_NE(cloth->backVertices, nullptr);
  for (std::int32_t k = 0; k < cloth->stripLength; ++k) {
    const std::int32_t index = cloth->stripIndices[k], i = index / 3, j = index % 3;
    const ZVertex &f = cloth->frontVertices[k], &b = cloth->backVertices[k];
    EXPECT_FLOAT_EQ(f.x, s->bodies[index]->position.x);
    EXPECT_FLOAT_EQ(f.u, static_cast<float>(i) / 2.0f);
    EXPECT_FLOAT_EQ(b.u, 1.0f - f.u);
    EXPECT_FLOAT_EQ(f.v, 1.0f - static_cast<float>(j) / 2.0f);
    EXPECT_FLOAT_EQ(f.nz, -1.0f);
    EXPECT_FLOAT_EQ(b.nz, 1.0f);
  }
  // Moved particles: the vertices follow, the back's normal the front's turned over.
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZVector p = s->bodies[i]->position;
    p.y += 5.0f;
    zcBodySetPosition(s->bodies[i], &p, 3, 1);
  }
  zClothUpdateVertices(s);
  for (std::int32_t k = 0; k < cloth->stripLength; ++k) {
    const ZVertex &f = cloth->frontVertices[k], &b = cloth->backVertices[k];
    EXPECT_FLOAT_EQ(f.y, s->bodies[cloth->stripIndices[k]]->position.y);
    EXPECT_FLOAT_EQ(b.y, f.y);
    EXPECT_NEAR(std::fabs(f.nz), 1.0f, 0.05f);  // normalised through the fast square root
    EXPECT_FLOAT_EQ(b.nz, -f.nz);
  }
  zcClothSetColour(s, 0, 255, 0, 126);
  EXPECT_TRUE(cloth->clothFlags & ZCLOTH_TRANSLUCENT);
  EXPECT_EQ(cloth->backVertices[3].diffuse, cloth->frontVertices[0].diffuse);
  zcClothSetColour(s, 0, 255, 0, 127);
  EXPECT_FALSE(cloth->clothFlags & ZCLOTH_TRANSLUCENT);
  int front = 0, back = 0;
  zcClothSetTextures(s, reinterpret_cast<ZTexture*>(&front), reinterpret_cast<ZTexture*>(&back));
  EXPECT_EQ(cloth->frontTexture, reinterpret_cast<ZTexture*>(&front));
  EXPECT_EQ(cloth->backTexture, reinterpret_cast<ZTexture*>(&back));
  zcSystemDelete(s);
  // One-sided: no back.
  s = zcClothCreate(nullptr, 20.0f, 20.0f, 2, 2, 1.0f, 9.0f, 0, &at, nullptr, ZCLOTH_ONESIDED, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Cloth(s)->backVertices, nullptr);
  zcSystemDelete(s);
}

}  // namespace
