// Soft bodies: the box lattice, the surface body that stands for the mesh in
// collisions, and the render vertices with their flat or smooth normals.
#include <cmath>
#include <string>
#include <vector>

#include "engine/display/zdisplay.h"
#include "physics_support.h"

namespace {

ZSoftBodySystem* Soft(ZSimulationSystem* s) { return reinterpret_cast<ZSoftBodySystem*>(s); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SoftBodyBox, LatticeCounts) {
  struct Case {
    std::int32_t x, y, z;
    std::int32_t particles, triangles, springs;
  } cases[] = {
      // Neighbours, both diagonals of every lattice square, four diagonals a cell.
      {1, 1, 1, 8, 12, 12 + 12 + 4},
      {2, 1, 1, 12, 20, 20 + 22 + 8},
      {2, 2, 2, 27, 48, 54 + 72 + 32},
  };
  for (const Case& c : cases) {
    const std::int32_t divisions[3] = {c.x, c.y, c.z};
    // Edge springs and a centre particle are not for lattices: asking for them changes nothing.
    ZSimulationSystem* s = zcSoftBodyCreateBox(nullptr, divisions, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr,
                                               ZSOFTBODY_EDGESPRINGS | ZSOFTBODY_CENTREPARTICLE, nullptr);
    ASSERT_NE(s, nullptr);
    ZSoftBodySystem* soft = Soft(s);
    EXPECT_EQ(s->bodyCount, c.particles) << c.x << c.y << c.z;
    EXPECT_EQ(soft->triangleCount, c.triangles) << c.x << c.y << c.z;
    EXPECT_EQ(s->jointCount, c.springs) << c.x << c.y << c.z;
    EXPECT_EQ(soft->shapeKind, 2);
    EXPECT_EQ(soft->renderVertexCount, 3 * c.triangles);
    // A closed surface facing outwards over the cube -1..1, the texture laid over each face.
    for (std::int32_t t = 0; t < soft->triangleCount; ++t) {
      ZVector p[3];
      for (int k = 0; k < 3; ++k) p[k] = s->bodies[soft->triangles[3 * t + k]]->position;
      const ZVector e1 = V(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
      const ZVector e2 = V(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z);
      const ZVector n = V(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
      const float out = n.x * (p[0].x + p[1].x + p[2].x) + n.y * (p[0].y + p[1].y + p[2].y) +
                        n.z * (p[0].z + p[1].z + p[2].z);
      EXPECT_GT(out, 0.0f) << "triangle " << t;
      for (const ZVector& q : p)
        EXPECT_NEAR(std::fmax(std::fabs(q.x), std::fmax(std::fabs(q.y), std::fabs(q.z))), 1.0f, 1e-5f);
    }
    for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) {
      EXPECT_GE(soft->renderVertices[k].u, 0.0f);
      EXPECT_LE(soft->renderVertices[k].u, 1.0f);
      EXPECT_GE(soft->renderVertices[k].v, 0.0f);
      EXPECT_LE(soft->renderVertices[k].v, 1.0f);
    }
    zcSystemDelete(s);
  }
  // No lattice at all, and lattices whose vertex count passes the limit (the
  // last one's count does not even fit 32 bits).
  const std::int32_t refused[][3] = {{2, 0, 1}, {64, 64, 64}, {2000, 2000, 2000}, {2147483647, 1, 1}};
  for (const auto& divisions : refused) {
    ClearLog();
    EXPECT_EQ(zcSoftBodyCreateBox(nullptr, divisions, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr, 0, nullptr), nullptr)
        << divisions[0];
    EXPECT_NE(LogText().find("zcSoftBodyCreateBox"), std::string::npos);
  }
}

// With a surface body the particles do not collide: the surface's triangles
// meet the ground and hand each contact to the nearest particle, so the box
// lands and rests on the floor instead of falling through it.
TEST(SoftBodyBox, SurfaceBodyCarriesTheContacts) {
  for (bool surface : {true, false}) {
    ZSimulation* sim = GameSimulation(-1, 0, 100, 40);
    AddGround(sim);
    const std::int32_t divisions[3] = {2, 2, 2};
    const ZVector at = V(0, 60, 0), scale = V(15, 15, 15);
    ZSimulationSystem* s =
        zcSoftBodyCreateBox(nullptr, divisions, 1.0f, 27.0f, 0, &at, nullptr, &scale,
                            ZSOFTBODY_NOJOINTCOLLISION | (surface ? ZSOFTBODY_SURFACEBODY : 0u), nullptr);
    ASSERT_NE(s, nullptr);
    ZSoftBodySystem* soft = Soft(s);
    const std::int32_t particles = 27;
    if (surface) {
      ASSERT_NE(soft->surfaceBody, nullptr);
      EXPECT_EQ(s->bodyCount, particles + 1);
      EXPECT_EQ(s->bodies[particles], soft->surfaceBody);
      EXPECT_TRUE(s->bodies[0]->flags & ZBODYFLAG_NOCOLLISION);
      EXPECT_TRUE(s->bodies[0]->flags & ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION);
      EXPECT_TRUE(soft->surfaceBody->flags & ZBODYFLAG_NOINTEGRATE);
      EXPECT_TRUE(soft->surfaceBody->flags & ZBODYFLAG_NOCHILDCOLLISION);
      EXPECT_EQ(soft->surfaceMesh.count, soft->triangleCount);
      EXPECT_NEAR(soft->surfaceMesh.centre.y, 60.0f, 1e-3f);
      EXPECT_NEAR(soft->surfaceBody->position.y, 60.0f, 1e-3f);
    } else {
      EXPECT_EQ(soft->surfaceBody, nullptr);
      EXPECT_EQ(s->bodyCount, particles);
    }
    zcSimulationAddSystem(sim, s, nullptr);
    StepFrames(sim, 180);
    ASSERT_TRUE(AllFinite(sim));
    float low = 1e9f, high = -1e9f;
    for (std::int32_t i = 0; i < particles; ++i) {
      low = std::fmin(low, s->bodies[i]->position.y);
      high = std::fmax(high, s->bodies[i]->position.y);
    }
    // Either way it lands on the floor and keeps its height.
    EXPECT_GT(low, -3.0f) << surface;
    EXPECT_LT(low, 5.0f) << surface;
    EXPECT_GT(high - low, 20.0f) << surface;
    if (surface) {
      // The surface body follows the particles and never moves by itself.
      EXPECT_NEAR(soft->surfaceBody->position.y, soft->surfaceMesh.centre.y, 1e-3f);
      EXPECT_LT(soft->surfaceBody->position.y, 30.0f);
      EXPECT_FLOAT_EQ(soft->surfaceBody->velocity.y, 0.0f);
    }
    zcSystemDelete(s);
    zcSimulationDestroy(sim);
  }
}

TEST(SoftBodyRender, FlatAndSmoothNormals) {
  // Flat: every vertex of a triangle takes the triangle's normal.
  ZSimulationSystem* s = zcSoftBodyCreatePrimitive(nullptr, 0, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(s, nullptr);
  ZSoftBodySystem* soft = Soft(s);
  EXPECT_EQ(soft->normals, nullptr);
  zcSoftBodyPreRender(s);
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) {
    const ZVertex& v = soft->renderVertices[k];
    // A cube face's normal is the axis along which its corners lie at +-1.
    const float along = v.nx * v.x + v.ny * v.y + v.nz * v.z;
    EXPECT_NEAR(along, 1.0f, 1e-4f) << k;
    EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 2e-3f);
  }
  zcSystemDelete(s);
  // Smooth: the icosahedron's five faces about each corner average to the radial direction.
  s = zcSoftBodyCreatePrimitive(nullptr, 1, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr, 0, ZSOFTBODY_SMOOTH, nullptr);
  ASSERT_NE(s, nullptr);
  soft = Soft(s);
  ASSERT_NE(soft->normals, nullptr);
  ClearLog();
  zcSoftBodyPreRender(s);
  EXPECT_EQ(LogText().find("Too many"), std::string::npos);
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    const ZVector& n = soft->normals[i];
    const ZVector& p = s->bodies[i]->position;
    EXPECT_FLOAT_EQ(n.w, 5.0f);
    const float cosine = (n.x * p.x + n.y * p.y + n.z * p.z) / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    EXPECT_GT(cosine, 0.98f) << i;
  }
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k)
    EXPECT_FLOAT_EQ(soft->renderVertices[k].nx, soft->normals[soft->triangles[k]].x);
  zcSystemDelete(s);
}

TEST(SoftBodyRender, SevenFacesOnOneParticle) {
  // A fan of seven triangles about a centre vertex (a cone, so every face has a normal).
  std::vector<ZVector> corners = {V(0, 0, 5)};
  std::vector<std::int32_t> triangles;
  for (int i = 0; i < 7; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 7.0f;
    corners.push_back(V(10 * std::cos(a), 10 * std::sin(a), 0));
    triangles.insert(triangles.end(), {0, 1 + i, 1 + (i + 1) % 7});
  }
  ZSoftBodyMesh mesh = {7, 0, 8, triangles.data(), nullptr, corners.data(), nullptr};
  ZSimulationSystem* s =
      zcSoftBodyCreate(nullptr, &mesh, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr, ZSOFTBODY_SMOOTH, nullptr);
  ASSERT_NE(s, nullptr);
  ClearLog();
  zcSoftBodyPreRender(s);
  EXPECT_EQ(Count(LogText(), "zcSoftBodyPreRender: Too many verts linked to the same body 6"), 1u);
  zcSoftBodyPreRender(s);
  EXPECT_EQ(Count(LogText(), "Too many verts"), 2u);
  // The centre keeps the average of its first six faces: tilted, not straight up.
  const ZVector n = Soft(s)->normals[0];
  EXPECT_FLOAT_EQ(n.w, 6.0f);
  EXPECT_GT(std::fabs(n.x) + std::fabs(n.y), 0.01f);
  zcSystemDelete(s);
}

TEST(SoftBodyRender, ColourSetsTranslucency) {
  ZSimulationSystem* s = zcSoftBodyCreatePrimitive(nullptr, 0, 0.5f, 8.0f, 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(s, nullptr);
  ZSoftBodySystem* soft = Soft(s);
  zBuildColourTables(0);
  const std::uint32_t before = soft->renderVertices[0].diffuse;
  zcSoftBodySetColour(s, 255, 0, 0, 126);
  EXPECT_TRUE(soft->softFlags & ZSOFTBODY_TRANSLUCENT);
  const std::uint32_t red = soft->renderVertices[0].diffuse;
  EXPECT_NE(red, before);
  for (std::int32_t k = 0; k < soft->renderVertexCount; ++k) EXPECT_EQ(soft->renderVertices[k].diffuse, red);
  zcSoftBodySetColour(s, 255, 0, 0, 127);
  EXPECT_FALSE(soft->softFlags & ZSOFTBODY_TRANSLUCENT);
  int texture = 0;
  zcSoftBodySetTexture(s, reinterpret_cast<ZTexture*>(&texture));
  EXPECT_EQ(soft->texture, reinterpret_cast<ZTexture*>(&texture));
  zcSystemDelete(s);
}

}  // namespace
