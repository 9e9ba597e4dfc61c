// The demo stage's cover range: a low wall at the arena's far corner with a
// cover point behind it that the hero can lean out of to the left, the right
// and over the top. On the ledge, a trigger at its left edge gives the hero a
// sniper rifle (no cover lies near enough there for the action button to take
// him into cover: the button toggles the scope), and one at its back left
// corner takes him to the wall. The hero carries his grenades from the start.
#pragma once

#include <string>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoCombatLayout {
  // The triggers on the ledge (its top is 250 high): the rifle's along its
  // left edge, left of the hero's start; the way to the wall in its back
  // left corner, behind the first.
  static constexpr const char* kRifleTrigger = "combat_rifle";
  static constexpr float kRifleTriggerAt[3] = {-900.0f, 250.0f, -420.0f};
  static constexpr float kRifleTriggerLo[3] = {-50.0f, -50.0f, -170.0f};
  static constexpr float kRifleTriggerHi[3] = {50.0f, 200.0f, 170.0f};
  static constexpr const char* kWayTrigger = "combat_way";
  static constexpr float kWayTriggerAt[3] = {-900.0f, 250.0f, -620.0f};
  static constexpr float kWayTriggerLo[3] = {-50.0f, -50.0f, -30.0f};
  static constexpr float kWayTriggerHi[3] = {50.0f, 200.0f, 30.0f};
  // Where the hero is put, facing +z towards the wall, in the arena's sector.
  static constexpr const char* kStartNode = "combat_start";
  static constexpr float kStartAt[3] = {2700.0f, 0.0f, -650.0f};
  // The wall (its box about its place) and the cover point behind it.
  static constexpr const char* kWallNode = "combat_cover_wall";
  static constexpr const char* kWallModel = "demo_combat_wall";
  static constexpr float kWallAt[3] = {2700.0f, 0.0f, -420.0f};
  static constexpr float kWallLo[3] = {-80.0f, 0.0f, -20.0f};
  static constexpr float kWallHi[3] = {80.0f, 110.0f, 20.0f};
  static constexpr std::uint32_t kWallColour = 0xFF805800;
  static constexpr const char* kCoverNode = "combat_cover";
  static constexpr float kCoverAt[3] = {2700.0f, 0.0f, -520.0f};
  // The weapon the trigger gives: the sniper rifle.
  static constexpr int kSniperRifle = 13;
};

// Adds the range's nodes to the stage (the arena's sector and the global
// sector's script must be in the level already) and its model to the
// arena's package.
void AddDemoCombat(assetkit::Level& level);
void AddDemoCombatFiles(assetkit::PackageWriter& package);
// The fire bomb's effects in the effect script's text: the flame and smoke
// on the flying bottle, the burst, and the fires with their smoke it leaves.
std::string DemoFireBombEffects();

}  // namespace demodata
