// A checkpoint on the demo stage's ledge, for the tests of the restart: a
// clue with money lies a step ahead of the hero, a trigger box just behind
// it stores the checkpoint once play runs, and the checkpoint's own place is
// elsewhere on the ledge, turned a quarter, so that a hero put back there is
// told from one who starts the level.
#pragma once

#include "tools/assetkit/level_writer.h"

namespace demodata {

struct DemoCheckpointLayout {
  static constexpr const char* kClue = "checkpoint_clue";
  static constexpr const char* kBox = "checkpoint_box";
  static constexpr const char* kNode = "checkpoint_1";
  // On the ledge ahead of the hero (he faces +z there): the clue, then the box.
  static constexpr float kClueAt[3] = {-700.0f, 250.0f, -360.0f};
  static constexpr float kBoxAt[3] = {-700.0f, 250.0f, -300.0f};
  static constexpr float kBoxLo[3] = {-100.0f, -50.0f, -20.0f};
  static constexpr float kBoxHi[3] = {100.0f, 200.0f, 20.0f};
  // The checkpoint: the ledge's right part, clear of its other boxes, a quarter turn about y.
  static constexpr float kNodeAt[3] = {-550.0f, 250.0f, -450.0f};
  static constexpr float kNodeRotation[4] = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
};

// The clue, the box and the checkpoint node into the hero's sector, the
// condition that stores the checkpoint into the global sector.
void AddDemoCheckpoint(assetkit::LevelSector& global, assetkit::LevelSector& main);

}  // namespace demodata
