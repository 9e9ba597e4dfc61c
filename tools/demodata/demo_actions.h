// The demo's script yard (world "tovenar\w_test05quinny_0"): a walled floor
// with both heroes, a door, a group of crates, a placed effect, an ambient
// sound, trigger volumes, a timer, a counter, a set piece's sector, and an
// action area whose one enemy the script drives. The level's script runs a
// timed sequence once play starts: the counter drawn and reset, the field of
// view widened, the player handed the second hero, the gas countdown (the
// second hero walks through a trigger plane and a trigger sphere to the gas
// mask), the door opened and shut one way, the crates switched off and on,
// the effect started and stopped, a blast, the enemy brought out, moved to
// his point, turned, given a target and struck down, the music changed, the
// set piece, a fade, a film, and the stage's end. Every step it takes and
// every condition it sees show a line of text on screen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoActionsLayout {
  static constexpr const char* kLevelFile = "tovenar\\w_test05quinny_0.teb";
  static constexpr const char* kWorldName = "w_test05quinny_0";
  static constexpr int kWorldIndex = 46;
  static constexpr const char* kSector = "scriptyard";
  // The floor's extent.
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1200.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1400.0f};
  // Dresko (controlled at the start) and Fenwald beside him, both facing +z.
  static constexpr const char* kDresko = "act_dresko";
  static constexpr float kDreskoAt[3] = {-300.0f, 0.0f, -700.0f};
  static constexpr const char* kFenwald = "act_fenwald";
  static constexpr float kFenwaldAt[3] = {300.0f, 0.0f, -700.0f};
  // Ahead of Fenwald: a trigger plane across his way, then a trigger sphere.
  static constexpr const char* kPlane = "act_plane";
  static constexpr float kPlaneAt[3] = {300.0f, 0.0f, -500.0f};
  static constexpr const char* kSphere = "act_sphere";
  static constexpr float kSphereAt[3] = {300.0f, 0.0f, -250.0f};
  static constexpr float kSphereRadius = 120.0f;
  // A box round Fenwald's start.
  static constexpr const char* kStartBox = "act_start_box";
  // A gas mask on his way, beyond the sphere, in a box of its own.
  static constexpr const char* kMask = "act_gas_mask";
  static constexpr const char* kMaskBox = "act_mask_box";
  static constexpr float kMaskAt[3] = {300.0f, 0.0f, 300.0f};
  // The door, left of the heroes' way.
  static constexpr const char* kDoor = "act_door";
  static constexpr float kDoorAt[3] = {-700.0f, 0.0f, -200.0f};
  // The crates of a group the script switches off and on, in a box.
  static constexpr const char* kCrates = "act_crates";
  static constexpr const char* kCrateBox = "act_crate_box";
  static constexpr float kCrateAt[2][3] = {{-250.0f, 0.0f, 200.0f}, {0.0f, 0.0f, 200.0f}};
  // The placed effect and the point of the explosion, out of everyone's way.
  static constexpr const char* kEffect = "act_effect";
  static constexpr const char* kBlast = "act_blast";
  static constexpr float kBlastAt[3] = {900.0f, 0.0f, 1100.0f};
  static constexpr const char* kLight = "act_light";
  static constexpr const char* kHum = "act_hum";
  // A second hum the script turns on at once (a fade of no time) and off again.
  static constexpr const char* kSuddenHum = "act_sudden_hum";
  static constexpr const char* kSetPieceVessel = "act_setpiece_vessel";
  static constexpr const char* kActor = "act_actor";
  static constexpr float kActorAt[3] = {-900.0f, 0.0f, -200.0f};
  // The action area (far side), its enemy and his two points, the second
  // inside a trigger sphere.
  static constexpr const char* kArea = "act_area";
  static constexpr const char* kWavePoints = "wave00actionpoints";
  static constexpr const char* kWaveEnemies = "wave00characters";
  static constexpr const char* kEnemy = "act_enemy";
  static constexpr float kEnemyAt[3] = {0.0f, 0.0f, 1100.0f};
  static constexpr int kEnemyHealth = 10;
  static constexpr const char* kPoints[2] = {"act_ap_0", "act_ap_1"};
  static constexpr float kPointAt[2][3] = {{-600.0f, 0.0f, 900.0f}, {600.0f, 0.0f, 900.0f}};
  static constexpr const char* kPointSphere = "act_ap_sphere";
  static constexpr const char* kEnemyStartBox = "act_enemy_start_box";
  static constexpr const char* kEnemyPointBox = "act_enemy_point_box";
  // The set piece: a sector of its own whose crate replaces one of the yard's.
  static constexpr const char* kPieceSector = "scriptyard_piece";
  static constexpr const char* kPieceOld = "act_piece_old";
  static constexpr const char* kPieceBox = "act_piece_box";
  static constexpr float kPieceAt[3] = {800.0f, 0.0f, -300.0f};
  static constexpr const char* kTimer = "act_timer";
  static constexpr const char* kCounter = "act_counter";
  // The horizontal field of view the script sets, in degrees (the stage
  // starts with the settings' narrower one).
  static constexpr float kWideFov = 110.0f;
  // The gas countdown's length, in seconds: it runs out while Fenwald wears
  // the mask he has found.
  static constexpr float kGasSeconds = 5.0f;
};

// With sniper, Dresko carries a sniper rifle in hand (and his pistol).
assetkit::Level DemoActionsLevel(bool sniper = false);
// Adds the level file and its sector packages to allpaks.
bool AddDemoActions(assetkit::PackageWriter& allpaks, std::string* error, bool sniper = false);
// The stage's sound package.
void AppendActionsFiles(std::vector<NeededFile>& files);
// The lines the script shows (key, text); the demo stage's strings end with them.
const std::vector<std::pair<std::string, std::string>>& DemoActionsStrings();
// The text of the script's line `key` (empty when there is none).
std::string DemoActionsText(const std::string& key);

}  // namespace demodata
