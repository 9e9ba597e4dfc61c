// Bodies of collision meshes in the simulation: the deepest-contact rule and
// a sphere coming to rest on a mesh floor.
#include <cstring>
#include <string>

#include "engine/collision/mesh_internal.h"
#include "physics_support.h"
#include "tools/assetkit/cmes_writer.h"

namespace {

// A floor of 4 x 4 squares of 50 units at y = 0, faces up.
assetkit::Bytes FloorImage() {
  assetkit::CmesGeometry g;
  // Vertices go row by row, five to a row, so the one at x, z has index z * 5 + x. The triangles
  // below depend on this order.
  for (int z = 0; z <= 4; ++z)
    for (int x = 0; x <= 4; ++x) g.vertices.push_back({50.0f * x - 100.0f, 0.0f, 50.0f * z - 100.0f});
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 4; ++x) {
      // Here b is the next vertex along x, c the next along z and d the opposite corner. The order
      // a, c, b turns from +z to +x, which makes the face normal point up; b, c, d keeps the same
      // turn.
      const std::uint16_t a = static_cast<std::uint16_t>(z * 5 + x), b = a + 1, c = a + 5, d = a + 6;
      g.triangles.push_back({{a, c, b}, 3, 0});
      g.triangles.push_back({{b, c, d}, 3, 0});
    }
  return assetkit::WriteCmesGrid(g, 4, 1, 4);
}

// Gives each test a fresh simulation with the mesh floor already in it. Teardown undoes the set-up
// backwards, so the image is freed only after the body and geometry made from it are gone.
struct MeshFixture : ::testing::Test {
  void SetUp() override {
    const assetkit::Bytes bytes = FloorImage();
    // The bytes are local to SetUp, while the mesh is used until teardown, hence the copy on the
    // heap.
    image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(bytes.size() + 16), "test", __LINE__, 0x2001));
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(zCollisionMeshPrepare(image, static_cast<std::uint32_t>(bytes.size())), nullptr);
    s = GameSimulation();
    ZCollisionGeometry* g =
        zcCollisionGeometryCreate(nullptr, ZBODYTYPE_MESH, reinterpret_cast<ZCollisionMesh*>(image), 0.0f, 0, 0);
    ASSERT_NE(g, nullptr);
    const ZVector origin = V(0, 0, 0);
    // The floor is not flagged as moving, nor as deleted with the simulation, so TearDown has to
    // remove and delete it itself.
    floor = zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
    zcSimulationAddBody(s, floor, nullptr);
  }
  void TearDown() override {
    zcSimulationRemoveBody(s, floor);
    zcBodyDelete(floor);
    zcSimulationDestroy(s);
    zkHeapFree(image);
  }
  std::uint8_t* image = nullptr;
  ZSimulation* s = nullptr;
  ZBody* floor = nullptr;
};

TEST_F(MeshFixture, SphereOnMeshKeepsTheDeepestContact) {
  // A sphere over a vertex shared by six triangles.
  ZBody* ball = AddSphere(s, V(0, 9.0f, 0), 10, 2);
  zSimulationAdvance(s, 0.0f, -1, 0, 0);  // an advance starts the counters afresh
  const std::int32_t before = zSimulationCollisionTests(ZBODYTYPE_SPHERE, ZBODYTYPE_MESH);
  ZContact contacts[8];
  // The ball's centre is 9 above the floor and its radius is 10, so it dips one unit into several
  // triangles at once. By default only one contact is kept; the full-collision flag set next lets
  // the others through.
  const std::int32_t n = zSimulationCollideBodies(ball, floor, nullptr, nullptr, nullptr, 0x156, contacts, 8);
  EXPECT_EQ(n, 1);
  zcBodySetFlags(floor, ZBODYFLAG_FULLCOLLISION, ZBODYFLAG_FULLCOLLISION);
  const std::int32_t all = zSimulationCollideBodies(ball, floor, nullptr, nullptr, nullptr, 0x156, contacts, 8);
  EXPECT_GT(all, 1);
  const std::int32_t tests = zSimulationCollisionTests(ZBODYTYPE_SPHERE, ZBODYTYPE_MESH);
  // The counter goes up once for each pair of bodies tested, however many contacts come back.
  EXPECT_EQ(tests, before + 2);
  ClearLog();
  zSimulationPrintCollisionReport();
  EXPECT_NE(LogText().find("Sphere vs:\n\tMesh: " + std::to_string(tests) + " tests = 0.000000\n"),
            std::string::npos);
}

TEST_F(MeshFixture, SphereComesToRestOnTheMesh) {
  ZBody* ball = AddSphere(s, V(10, 60, 20), 10, 2);
  // Stops as soon as the ball is put to rest, so the check after the loop tells that from running
  // out of frames.
  for (int f = 0; f < 600 && !(ball->state & ZBODYSTATE_DISABLED); ++f) StepFrames(s, 1);
  EXPECT_TRUE(ball->state & ZBODYSTATE_DISABLED);
  EXPECT_NEAR(ball->position.y, 10.0f, 2.0f);
  EXPECT_TRUE(AllFinite(s));
}

}  // namespace
