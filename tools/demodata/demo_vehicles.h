// The demo stage's vehicle and physics objects: a car that smokes, burns and
// explodes when shot, and a stack of crates driven by the physics engine
// that a shot pushes over. They stand right of the yard, out of the hero's way.
#pragma once

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoVehicleLayout {
  static constexpr const char* kCarNode = "demo_car";
  static constexpr float kCarAt[3] = {750.0f, 0.0f, 550.0f};
  static constexpr int kCarHealth = 100;
  static constexpr const char* kStackNode = "physics_stack";
  static constexpr int kStackCrates = 3;
  static constexpr float kStackAt[3] = {800.0f, 0.0f, 150.0f};
  static constexpr float kStackCrateSize = 60.0f;
};

// The car and the crate stack into the stage's main sector.
void AddDemoVehicleNodes(assetkit::LevelSector& main);
// Their models and collision meshes into the main sector's package.
void AddDemoVehicleModels(assetkit::PackageWriter& package);

}  // namespace demodata
