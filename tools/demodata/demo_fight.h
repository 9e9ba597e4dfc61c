// The demo stage's fight: an arena right of the yard (its own sector) with
// an action area whose one wave brings two enemies out when the hero walks
// into it, cover for both sides, the hero's partner who follows him, a
// bystander, and the AI's tables in the global sector's package. The yard's
// ledge and crates stay as they are: the arena begins where the yard's floor
// ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

// A spline node of the class through the points (world places), in straight segments.
assetkit::LevelNode straightPath(const std::string& name, const char* className, const float (*points)[3], int count);

struct DemoFightLayout {
  static constexpr const char* kSector = "fight";
  // The arena's floor joins the yard's at x = 1000.
  static constexpr float kArenaLo[3] = {1000.0f, -20.0f, -700.0f};
  static constexpr float kArenaHi[3] = {3000.0f, 0.0f, 1000.0f};
  // The action area: a trigger box the hero walks into; its children group
  // the wave's action points and characters.
  static constexpr const char* kAreaNode = "fight_area";
  static constexpr float kAreaAt[3] = {1250.0f, 0.0f, -100.0f};
  static constexpr float kAreaLo[3] = {-150.0f, -50.0f, -550.0f};
  static constexpr float kAreaHi[3] = {150.0f, 250.0f, 550.0f};
  static constexpr const char* kWavePoints = "wave00actionpoints";
  static constexpr const char* kWaveCharacters = "wave00characters";
  // The arena's far side is a raised floor kPlatformHeight high: the hero's
  // level aim from the way in meets the people standing on it.
  static constexpr float kPlatformLo[3] = {1000.0f, 0.0f, 480.0f};
  static constexpr float kPlatformHi[3] = {3000.0f, 60.0f, 1000.0f};
  static constexpr float kPlatformHeight = 60.0f;
  // The wave's two enemies (a light and a medium one), hidden until it
  // starts, on the raised floor facing the hero's way in (-z); the hero
  // walks into the area sideways and faces them.
  static constexpr const char* kEnemies[2] = {"enemy_light", "enemy_medium"};
  static constexpr const char* kEnemyClasses[2] = {"LightRussianEntity", "MediumRussianEntity"};
  static constexpr int kEnemyHealth = 10;
  static constexpr float kEnemyAt[2][3] = {{1390.0f, 60.0f, 950.0f}, {1700.0f, 60.0f, 950.0f}};
  // Low crates: the enemies' cover and the hero's, with the action points
  // behind them (enemies: whoFor 2; the hero: 0; the partner: 3).
  static constexpr float kEnemyCoverAt[2][3] = {{1390.0f, 60.0f, 600.0f}, {1700.0f, 60.0f, 600.0f}};
  static constexpr float kHeroCoverAt[2][3] = {{1390.0f, 0.0f, 150.0f}, {1700.0f, 0.0f, 150.0f}};
  // The partner's point lies at the area's back corner, behind the hero's way
  // in: the wave's enemies go for the nearer hero, so the player meets them
  // first, and from that far back the partner's shots seldom tell; he backs
  // the player up rather than winning the fight alone before the player has
  // found his aim.
  static constexpr float kPartnerPointAt[3] = {1100.0f, 0.0f, -600.0f};
  // A cover point off the wave (single cover), behind its own crate.
  static constexpr float kSpareCoverAt[3] = {2500.0f, 0.0f, 0.0f};
  // The partner (Fenwald, AI-driven) beside the hero on the ledge, and the
  // bystander (a police officer) at the yard's right side.
  // He stands on the floor right of the ledge and walks a relative path
  // (kPartnerPath) along the hero's way to the arena, keeping level with him.
  static constexpr const char* kPartnerNode = "fenwald";
  static constexpr float kPartnerAt[3] = {-380.0f, 0.0f, -520.0f};
  static constexpr const char* kPartnerPath = "fenwald_path";
  static constexpr float kPartnerPathPoints[3][3] = {{-380.0f, 0.0f, -320.0f}, {600.0f, 0.0f, -320.0f}, {1550.0f, 0.0f, -320.0f}};
  // The area's exit path (with Options::partnerExitPath), from beside the
  // partner's point back towards the yard.
  static constexpr const char* kPartnerExitPath = "fenwald_exit";
  static constexpr float kPartnerExitPoints[2][3] = {{1450.0f, 0.0f, -300.0f}, {1000.0f, 0.0f, -300.0f}};
  static constexpr const char* kBystanderNode = "bystander";
  static constexpr float kBystanderAt[3] = {750.0f, 0.0f, -450.0f};
  // Models of the stage's people: one per enemy weight class, the partner's
  // and the bystander's, told apart by their jackets.
  static constexpr const char* kEnemyModels[3] = {"demo_enemy_light", "demo_enemy_medium", "demo_enemy_heavy"};
  static constexpr std::uint32_t kEnemyJackets[3] = {0xFF206020, 0xFF606010, 0xFF601010};
  static constexpr const char* kPartnerModel = "demo_partner";
  static constexpr std::uint32_t kPartnerJacket = 0xFF404070;
  static constexpr const char* kBystanderModel = "demo_bystander";
  static constexpr std::uint32_t kBystanderJacket = 0xFF101050;
  // The AI's tables: the attribute table and one role table per role name
  // (variant 0).
  static constexpr const char* kAttributeFile = "aiattributes";
  static constexpr int kAttributeRows = 21;
  static constexpr int kAttributeValues = 8;
  static constexpr int kRoleRows = 20;
  static constexpr int kRoleValues = 13;
};

// The role names the role tables are named by ("b_" + name + variant).
const std::vector<std::string>& DemoRoleNames();

// A table file as the AI reads it: two words not read, the row and column
// counts, then every cell as 16-bit characters ended by a 0 character, row
// by row (a row with fewer cells is padded with empty ones).
assetkit::Bytes CellTableFile(const std::vector<std::vector<std::string>>& rows);
// The demo's attribute table and the role table of one role.
std::vector<std::vector<std::string>> DemoAttributeRows();
std::vector<std::vector<std::string>> DemoRoleRows(const std::string& role);

// Adds the fight to the level: the partner and the bystander to the yard's
// sector, the arena's sector, and the script's conditions (the partner
// follows, the hero's entry starts the wave, the wave's end ends the stage).
// `crowd` idle enemies outside the wave stand in rows at the arena's far end.
// With `exitPath` the area leads the partner away on its exit path
// (kPartnerExitPath) once the wave is over.
void AddDemoFight(assetkit::Level& level, int crowd = 0, bool exitPath = false);
// The files of the fight's packages: the arena's boxes and the enemies'
// models (the arena's sector), the partner's and bystander's models (the
// yard's), and the AI's tables (the global sector's).
void AddFightSectorFiles(assetkit::PackageWriter& package);
void AddYardPeopleFiles(assetkit::PackageWriter& package);
void AddAITableFiles(assetkit::PackageWriter& package);

}  // namespace demodata
