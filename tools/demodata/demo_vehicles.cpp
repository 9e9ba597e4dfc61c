/*
 * Supplies a burning car and a stack of physics crates to a stage in two halves that have to be
 * used together. One puts the nodes into a sector, the other puts the models and the crate mesh
 * those nodes name into a package. The shared name constants tie them, and a crate's size feeds
 * its model, its mesh and the spacing of the stack.
 */
#include "tools/demodata/demo_vehicles.h"

#include <array>
#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/demodata/demo_setpiece.h"

namespace demodata {

namespace {

constexpr const char* kCarModel = "demo_car_body";
constexpr const char* kCrateModel = "demo_stack_crate";
constexpr const char* kCrateMesh = "demo_stack_crate_mesh";
constexpr std::uint32_t kCarColour = 0xFF703020;
constexpr std::uint32_t kCrateColour = 0xFF806020;

// Each digit is a corner number whose bits 0, 1 and 2 choose the high x, y and z, so corner 6 is
// low x, high y, high z. The corners of a row run so that the face looks outward.
constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// A box as a collision mesh, so that shots land on a mesh volume.
assetkit::Bytes boxMesh(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
  assetkit::CmesGeometry g;
  for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  for (const auto& face : kFaces) {
    // Two triangles share the diagonal from the first corner to the third: 0, 4, 6, 2 gives 0-4-6
    // and 0-6-2.
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[1]), std::uint16_t(face[2])}});
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[2]), std::uint16_t(face[3])}});
  }
  g.flags = 4;  // convex
  return assetkit::WriteCmesGrid(g, 1, 1, 1);
}

// The crate's origin is the middle of its base, not its centre: a size of 60 gives x and z from
// -30 to 30 and y from 0 to 60.
std::array<float, 3> crateLo() {
  const float h = DemoVehicleLayout::kStackCrateSize * 0.5f;
  return {-h, 0.0f, -h};
}
std::array<float, 3> crateHi() {
  const float h = DemoVehicleLayout::kStackCrateSize * 0.5f;
  return {h, DemoVehicleLayout::kStackCrateSize, h};
}

}  // namespace

void AddDemoVehicleNodes(assetkit::LevelSector& main) {
  // The car: a type that burns, with box volumes around its body.
  assetkit::LevelNode car;
  car.kind = "prop";
  car.name = DemoVehicleLayout::kCarNode;
  car.hasClass = true;
  car.cls = assetkit::LevelClass{"VehicleEntity",
                                 1,
                                 {{"m_vehicleType", "0"},
                                  {"m_effectName", DemoExplosionEffect()},
                                  {"m_explosionRange", "400"},
                                  {"m_explosionStrength", "100"},
                                  {"m_health", std::to_string(DemoVehicleLayout::kCarHealth)},
                                  {"m_collisionPrim", "2"},
                                  {"m_rayTestPrim", "1"}}};
  car.record = assetkit::PropRecord({kCarModel}, "<nomesh>");
  for (int a = 0; a < 3; ++a) car.position[a] = DemoVehicleLayout::kCarAt[a];
  main.nodes.push_back(car);

  // The stack: a simulation with its ground plane, and crates one on another
  // that sleep until shot.
  assetkit::LevelNode stack;
  // The stack node is given no position here; the crates, its children, carry the full kStackAt.
  stack.kind = "refpoint";
  stack.name = DemoVehicleLayout::kStackNode;
  stack.hasClass = true;
  stack.cls = assetkit::LevelClass{"SimulationEntity", 1, {{"m_createGroundPlane", "1"}}};
  for (int i = 0; i < DemoVehicleLayout::kStackCrates; ++i) {
    assetkit::LevelNode crate;
    crate.kind = "prop";
    crate.name = "stack_crate_" + std::to_string(i);
    crate.hasClass = true;
    crate.cls = assetkit::LevelClass{"SimulationBodyEntity",
                                     1,
                                     {{"m_primType", "1"},
                                      {"m_mass", "10"},
                                      {"m_collision", "1"},
                                      {"m_moving", "1"},
                                      {"m_enableWhenShot", "1"},
                                      {"m_health", "-1"},
                                      {"m_collisionPrim", "2"},
                                      {"m_rayTestPrim", "1"}}};
    crate.record = assetkit::PropRecord({kCrateModel}, kCrateMesh);
    crate.position[0] = DemoVehicleLayout::kStackAt[0];
    // As a crate stands on its origin, a step of one size makes them touch without overlapping: 0,
    // 60 and 120 for three crates.
    crate.position[1] = DemoVehicleLayout::kStackAt[1] + float(i) * DemoVehicleLayout::kStackCrateSize;
    crate.position[2] = DemoVehicleLayout::kStackAt[2];
    stack.children.push_back(crate);
  }
  // Pushed after the loop, since the sector copies the stack with the crates it has by then.
  main.nodes.push_back(stack);
}

void AddDemoVehicleModels(assetkit::PackageWriter& package) {
  package.AddFile(kCarModel, assetkit::ShadowBox({-150, 0, -100}, {150, 150, 100}, kCarColour).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(kCrateModel, assetkit::ShadowBox(crateLo(), crateHi(), kCrateColour).Build(), {assetkit::Tag("ACTR")});
  package.AddFile(kCrateMesh, boxMesh(crateLo(), crateHi()), {assetkit::Tag("CMES")});
}

}  // namespace demodata
