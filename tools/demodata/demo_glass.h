// The demo stage's glass: a window the hero can shoot from his ledge (it
// cracks twice, then breaks into shards that rest on the floor and fade),
// high in front of the back wall, past the crates and out of his walk.
#pragma once

#include <cstdint>

#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoGlassLayout {
  static constexpr const char* kWindowNode = "demo_window";
  static constexpr const char* kWindowModel = "demo_window";
  // The window hangs at the height of the hero's aim facing him; its pane spans
  // kPaneLo..kPaneHi in the model (x, y), at z = 0.
  static constexpr float kWindowAt[3] = {-700.0f, 250.0f, 700.0f};
  // What breaking the window costs (the damage counter and the debrief's
  // property damage).
  static constexpr int kWindowCost = 350;
  static constexpr float kPaneLo[2] = {-100.0f, 80.0f};
  static constexpr float kPaneHi[2] = {100.0f, 320.0f};
};

// The window's node in the stage's sector.
void AddDemoGlassNodes(assetkit::LevelSector& sector);
// A window model: a frame (the root bone) and `panes` panes of the layout's
// size side by side along x, each a child node with a triangle stream.
assetkit::ActrWriter DemoWindowModel(int panes);
// Its model, in the sector's package.
void AddDemoGlassModels(assetkit::PackageWriter& package);

}  // namespace demodata
