// Mesh geometries and mesh bodies: sampled mass, the recentred mesh, and the
// body's instance placed in the world.
#include <cmath>
#include <cstring>

#include "core_support.h"
#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/cmes_writer.h"

namespace {

// A closed box from lo to hi with outward faces, prepared as the loader does.
struct BoxMesh {
  std::uint8_t* data = nullptr;
  explicit BoxMesh(float lo, float hi) {
    assetkit::CmesGeometry g;
    for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo});
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
      auto u = [&](int k) { return static_cast<std::uint16_t>(q[k]); };
      g.triangles.push_back({{u(0), u(1), u(2)}, 1, 0});
      g.triangles.push_back({{u(0), u(2), u(3)}, 1, 0});
    }
    const assetkit::Bytes bytes = assetkit::WriteCmesGrid(g, 2, 2, 2);
    data = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(bytes.size()), "test", __LINE__, 0x2001));
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(zCollisionMeshPrepare(data, static_cast<std::uint32_t>(bytes.size())), nullptr);
  }
  ~BoxMesh() { zkHeapFree(data); }
  ZCollisionMesh* mesh() const { return reinterpret_cast<ZCollisionMesh*>(data); }
};

TEST(MeshBody, GridMeshIsSampledAndRecentred) {
  BoxMesh box(0.0f, 2.0f);
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_MESH, box.mesh(), 8.0f, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_VEC3(g->centreOfMass, 0, 0, 0, 0);
  const ZVector* offset = zCollisionMeshField<ZVector>(box.mesh(), ZCMESH_POSITION);
  EXPECT_VEC3(*offset, -1, -1, -1, 0.05f);
  // A solid cube of side 2 and mass 8 has 8 x 8 / 12 about each axis; the grid
  // of samples comes near it.
  EXPECT_NEAR(g->inertia.m[0][0], 8.0f * 8.0f / 12.0f, 1.0f);
  EXPECT_NEAR(g->inertia.m[0][0], g->inertia.m[2][2], 0.05f);
  EXPECT_NEAR(g->radius, std::sqrt(12.0f), 1e-4f);  // the farther box corner

  const ZVector at = V(10, 0, 0);
  const ZQuaternion identity = {0, 0, 0, 1};
  ZBody* body = zcBodyCreate(nullptr, g, nullptr, &at, &identity, 0, 0, nullptr);
  ASSERT_NE(body, nullptr);
  auto* instance = static_cast<ZCollisionMesh*>(zcBodyWorldGeometry(body));
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(instance, box.mesh());
  // The body carries the mesh's centre of mass at its position.
  EXPECT_VEC3(*zCollisionMeshField<ZVector>(instance, ZCMESH_POSITION), 9, -1, -1, 0.05f);
  EXPECT_TRUE(body->flags & ZBODYFLAG_AABOUNDINGBOX);
  EXPECT_NEAR(body->boxMin.x, 9.0f, 0.05f);
  EXPECT_NEAR(body->boxMax.x, 11.0f, 0.05f);
  EXPECT_EQ(*zCollisionMeshField<std::int32_t>(box.mesh(), ZCMESH_USECOUNT), 1);

  // A point probing down through the placed instance finds its top face.
  ZShapePoint above = {V(10, 5, 0)};
  ZContact contacts[4];
  const ZVector down = V(0, -10, 0, 0);
  const std::int32_t n = zcCollide(ZBODYTYPE_POINT, &above, ZBODYTYPE_MESH, instance, &down, nullptr, nullptr,
                                   ZCOLLIDE_TIME | ZCOLLIDE_POINT, contacts, 4);
  ASSERT_GE(n, 1);
  const ZContact* first = &contacts[0];
  for (int i = 1; i < n; ++i)
    if (contacts[i].time < first->time) first = &contacts[i];
  EXPECT_NEAR(first->point.y, 1.0f, 0.05f);
  EXPECT_NEAR(first->time, 0.4f, 0.01f);
  EXPECT_EQ(zcContactMeshB(first), instance);

  zcBodyDelete(body);
  EXPECT_EQ(*zCollisionMeshField<std::int32_t>(box.mesh(), ZCMESH_USECOUNT), 0);
  zcCollisionGeometryDelete(g);
}

TEST(MeshBody, CopiedMeshDataIsAnInstance) {
  BoxMesh box(-1.0f, 1.0f);
  ZCollisionGeometry* g =
      zcCollisionGeometryCreate(nullptr, ZBODYTYPE_MESH, box.mesh(), 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  ASSERT_NE(g, nullptr);
  auto* copy = static_cast<ZCollisionMesh*>(zcGeometryData(g));
  EXPECT_NE(copy, box.mesh());
  EXPECT_EQ(zCollisionMeshArrays(copy), box.mesh());  // shares the source's arrays
  EXPECT_EQ(*zCollisionMeshField<std::int32_t>(box.mesh(), ZCMESH_USECOUNT), 1);
  zcCollisionGeometryDelete(g);
  EXPECT_EQ(*zCollisionMeshField<std::int32_t>(box.mesh(), ZCMESH_USECOUNT), 0);
}

}  // namespace
