// The checkpoint yard: a small stage of its own (world "tovenar\w_animviewer",
// the developer start "--world 49") whose script keeps the hero on its safe
// ground: a few strides ahead of where he starts a checkpoint is stored as
// he passes, and the stretch of floor beyond it is a pit whose edge, once
// he steps onto it, sends him back to the checkpoint.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoCheckyardLayout {
  static constexpr int kWorld = 49;
  static constexpr const char* kLevelFile = "tovenar\\w_animviewer.teb";
  static constexpr const char* kWorldName = "w_animviewer";
  static constexpr const char* kSector = "checkyard";
  static constexpr float kFloorLo[3] = {-1000.0f, -20.0f, -1200.0f};
  static constexpr float kFloorHi[3] = {1000.0f, 0.0f, 1000.0f};
  // He starts facing +z.
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -900.0f};
  // The box he walks through on his way: the checkpoint node stands in it.
  static constexpr const char* kCheckpointBox = "checkpoint_box";
  static constexpr float kCheckpointBoxLo[3] = {-400.0f, -50.0f, -700.0f};
  static constexpr float kCheckpointBoxHi[3] = {400.0f, 300.0f, -500.0f};
  static constexpr const char* kCheckpointNode = "checkpoint_node";
  static constexpr float kCheckpointAt[3] = {0.0f, 0.0f, -600.0f};
  // The pit's edge, further ahead: stepping onto it starts him from the checkpoint.
  static constexpr const char* kPitBox = "pit_edge";
  static constexpr float kPitBoxLo[3] = {-1000.0f, -50.0f, 0.0f};
  static constexpr float kPitBoxHi[3] = {1000.0f, 300.0f, 400.0f};
};

// The level file and the sector packages of the yard.
bool AddDemoCheckyard(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
