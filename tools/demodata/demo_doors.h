// The demo stage's doors, pickups and barrel: on the hero's line below his
// ledge a health pack, a clip of pistol rounds and a door he kicks open (none
// of them stops him or a shot: they have no collision volumes); on the right
// of the yard an automatic door that the script opens at the start and that
// closes again with nobody near, and a barrel that blows up.
#pragma once

#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoDoorsLayout {
  static constexpr const char* kKickDoor = "door_kick";
  // Turned a quarter about y: its face across the hero's line.
  static constexpr float kKickDoorAt[3] = {-700.0f, 0.0f, -60.0f};
  static constexpr float kKickDoorRotation[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
  static constexpr const char* kAutoDoor = "door_auto";
  static constexpr float kAutoDoorAt[3] = {600.0f, 0.0f, 300.0f};
  static constexpr const char* kHealth = "health_pack";
  static constexpr float kHealthAt[3] = {-700.0f, 0.0f, -120.0f};
  static constexpr int kHealthGain = 25;
  static constexpr const char* kAmmo = "ammo_clip";
  static constexpr float kAmmoAt[3] = {-700.0f, 0.0f, 20.0f};
  static constexpr int kAmmoWeapon = 0;   // the hero's pistol
  static constexpr int kAmmoClass = 0;    // its rounds
  static constexpr int kAmmoRounds = 24;
  static constexpr const char* kBarrel = "barrel";
  static constexpr float kBarrelAt[3] = {850.0f, 0.0f, 0.0f};
  static constexpr int kBarrelHealth = 20;
};

// The nodes, for the stage's one sector.
void AddDemoDoorNodes(std::vector<assetkit::LevelNode>& nodes);
// Their models, into the sector's package.
void AddDemoDoorModels(assetkit::PackageWriter& package);

}  // namespace demodata
