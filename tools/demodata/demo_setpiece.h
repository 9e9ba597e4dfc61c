// The demo stage's set piece: a short in-level cut-scene (a rig whose camera
// looks at the barrel blowing up, then sweeps across the yard while a crate
// rides along as its puppet), started when the hero steps back to the rear
// of his ledge; when it is over the
// script sends the set-piece helicopter across the yard, its miniguns firing
// down, opens the kick door and sets the car alight (it blows up 8 s later).
// Nothing of it happens unless the hero steps back, so the other runs of the
// stage are untouched.
#pragma once

#include <cstdint>
#include <string>

#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoSetPieceLayout {
  static constexpr const char* kRigNode = "demo_rig";
  static constexpr const char* kPuppetNode = "cutscene_crate";
  static constexpr int kScene = 7;
  // The scene's animation runs from frame 0 to kSceneFrames; it plays from 20.
  static constexpr int kSceneFrames = 200;
  // An event on the rig's camera node at this frame ("cutscenemark").
  static constexpr int kRigEventFrame = 40;
  static constexpr float kCameraFrom[3] = {-600.0f, 500.0f, -900.0f};
  static constexpr float kCameraTo[3] = {600.0f, 500.0f, -900.0f};
  // The camera's target: the barrel at the start (it blows up as the scene
  // starts), then the middle of the yard from kTargetSettled on.
  static constexpr float kTargetFrom[3] = {850.0f, 45.0f, 0.0f};
  static constexpr float kTarget[3] = {0.0f, 50.0f, 400.0f};
  static constexpr int kTargetSettled = 80;
  static constexpr float kPuppetFrom[3] = {-300.0f, 0.0f, 500.0f};
  static constexpr float kPuppetTo[3] = {300.0f, 0.0f, 500.0f};
  static constexpr std::uint32_t kPuppetColour = 0xFFA010A0;
  // The box on the rear of the ledge (the hero's back step enters it).
  static constexpr const char* kTrigger = "cutscene_trigger";
  static constexpr float kTriggerAt[3] = {-700.0f, 250.0f, -605.0f};
  static constexpr float kTriggerLo[3] = {-250.0f, -100.0f, -45.0f};
  static constexpr float kTriggerHi[3] = {250.0f, 200.0f, 45.0f};
  // The helicopter: its flight "flyby" of kFlightFrames crosses the yard at
  // kFlightHeight along z = kFlightZ, firing down between the two events.
  static constexpr const char* kHeliNode = "setpiece_heli";
  static constexpr const char* kFlight = "flyby";
  static constexpr int kFlightFrames = 300;
  static constexpr int kFireStartFrame = 30;
  static constexpr int kFireStopFrame = 200;
  static constexpr float kFlightFromX = -1500.0f, kFlightToX = 1500.0f;
  static constexpr float kFlightHeight = 400.0f, kFlightZ = 250.0f;
  static constexpr std::uint32_t kHeliColour = 0xFF10A0A0;
  // What the script does to the car when the scene is over.
  static constexpr int kCarDamage = 200;
};

// The cut-scene rig: a root "rig" with "camera", "target" and the puppet's
// node, the animation "cutscene" and the event. Without the camera (or the
// target) node when asked, for the tests of a broken rig.
assetkit::ActrWriter DemoCutsceneRig(bool withCamera = true, bool withTarget = true);
// The helicopter: a body with the flight and the fire events, two rotors, two
// miniguns and their muzzles (turned to fire straight down).
assetkit::ActrWriter DemoSetPieceHelicopter();
// The swinging door's animations over a model ("opening", "opened",
// "closing", the reverse ones and the smashed ones).
void AddDoorSwing(assetkit::ActrWriter& door);

// The effect name (as the level file's CRC text) the stage's explodable props
// blow up with.
std::string DemoExplosionEffect();

// The nodes into the stage's main sector, and their models into its package.
void AddDemoSetPieceNodes(assetkit::LevelSector& main);
void AddDemoSetPieceModels(assetkit::PackageWriter& package);

}  // namespace demodata
