// The demo stage: the level the front end's first story entry starts (world
// "tovenar\w_w1s1"), with its sector packages, and the strings its loading
// screen and script show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

// Where the demo stage puts things (tests check the picture against them).
struct DemoStageLayout {
  static constexpr const char* kLevelFile = "tovenar\\w_w1s1.teb";
  static constexpr const char* kWorldName = "w_w1s1";
  // The camera the level places: eye and the point it looks at.
  static constexpr float kEye[3] = {0.0f, 200.0f, -800.0f};
  // Engine vertex colours (ARGB, 128 = full).
  static constexpr std::uint32_t kFloorColour = 0xFF505050;
  static constexpr std::uint32_t kWallColour = 0xFF202080;
  static constexpr std::uint32_t kRedCrate = 0xFF800000;
  static constexpr std::uint32_t kGreenCrate = 0xFF008000;
  static constexpr std::uint32_t kSkyColour = 0xFF406080;
  // A grey crate lit by the stage's lights (light-map lit), in front of the wall.
  static constexpr std::uint32_t kLitCrate = 0xFF404040;
  static constexpr float kLitCrateAt[3] = {0.0f, 0.0f, 300.0f};
  // A translucent pane (its meshes drawn in the third pass, blended) in front
  // of the wall, left of the crates.
  static constexpr std::uint32_t kPaneColour = 0x60A0E0A0;
  static constexpr float kPaneAt[3] = {-450.0f, 0.0f, 600.0f};
  // The hero (Dresko, controlled by the player) stands on a ledge left of
  // the camera's view, facing +z towards the crates (his node turned half
  // way round about y: characters face their local -z); walking on takes
  // him off its edge, and he falls to the floor.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {-700.0f, 250.0f, -450.0f};
  static constexpr float kHeroRotation[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // His pistol (kind 0) and his long gun (kind 7, in hand at the start) with
  // the rounds that fill his reserve.
  static constexpr int kHeroPistol = 0;
  static constexpr int kHeroLongGun = 7;
  static constexpr int kHeroLongGunRounds = 300;
  // The ledge: a raised floor with collision, its top kLedgeHi[1] high. A
  // walking character follows a drop of up to kLargestStepDown without
  // leaving the ground, and takes a third of a larger drop on its first frame
  // past the edge; what is left must still be larger for coming off the
  // ledge's +z edge to be a fall and a landing.
  static constexpr float kLedgeLo[3] = {-950.0f, 0.0f, -650.0f};
  static constexpr float kLedgeHi[3] = {-450.0f, 250.0f, -250.0f};
  static constexpr float kLargestStepDown = 150.0f;
  static constexpr std::uint32_t kLedgeColour = 0xFF605040;
  // Crates that break: in front of the ledge, on the hero's line. They take
  // kWoodCrateHealth, turn into their damaged model at half of it and vanish
  // when broken; their strength kWoodCrateStrength is at most any pistol's,
  // so every weapon of the hero's breaks them.
  static constexpr const char* kWoodCrates[2] = {"crate_wood_1", "crate_wood_2"};
  static constexpr float kWoodCrateAt[2][3] = {{-700.0f, 0.0f, 250.0f}, {-560.0f, 0.0f, 450.0f}};
  static constexpr int kWoodCrateHealth = 40;
  static constexpr int kWoodCrateStrength = 1;
  static constexpr std::uint32_t kWoodCrateColour = 0xFF704818;
  static constexpr std::uint32_t kDamagedCrateColour = 0xFF402810;
  // The enemy animation vessel: not drawn; its model lends every other
  // character the enemy animations.
  static constexpr const char* kVesselNode = "enemy_anim_vessel";
  // The string-table index of the text the trigger's condition shows.
  static constexpr int kTriggerTextIndex = 0;
};

// Level nodes of the stage: a prop of a class showing one model; a
// destructable that collides and stops rays (unless given a health it never
// breaks); a condition with its terms (and-ed) and actions that fires once.
assetkit::LevelNode StageProp(const std::string& name, const std::string& className, const std::string& actor,
                              std::vector<std::pair<std::string, std::string>> values = {});
// The directional light every demo world has, turned 45 degrees down; the
// set-piece vessel a world keeps out of sight below its floor.
assetkit::LevelNode DemoSun(const std::string& name = "sun");
assetkit::LevelNode HiddenVessel(const std::string& name);
assetkit::LevelNode StageSolid(const std::string& name, const std::string& actor, float x, float y, float z,
                               std::vector<std::pair<std::string, std::string>> values = {});
// A solid whose shots and marks (decals, shadows) land on a collision mesh,
// `mesh`, while characters meet its box. The ground is of the landscape
// class (the ground kind, which explosions scorch); the rest are destructables.
assetkit::LevelNode StageMeshSolid(const std::string& name, const std::string& actor, const std::string& mesh, float x,
                                   float y, float z, const std::string& className = "DestructableEntity");
// A box as a convex collision mesh, every face of the surface type given
// (0: none, which shots pass over without a mark).
assetkit::Bytes BoxCollisionMesh(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                 std::uint8_t material = 0);
assetkit::LevelCondition StageCondition(std::vector<assetkit::LevelCall> terms, std::vector<assetkit::LevelCall> actions);
assetkit::LevelNode StageConditionNode(const std::string& name, assetkit::LevelCondition c);
// A one-sector stage: its sector is made active when play starts, not when a
// checkpoint is restored (the checkpoint brings its own).
assetkit::LevelNode StageStartSectorNode(const std::string& sector);
// Walls round the edges of a floor whose extent is lo..hi, as a level has
// them: the people of the stage meet them and cannot walk off into the void;
// shots and cameras pass (their rays test nothing), and nothing is drawn. The
// nodes go into the sector, their collision meshes (named prefix + "_edge_N")
// into the sector's package.
void AddEdgeWalls(assetkit::LevelSector& sector, const std::string& prefix);
void AddEdgeWallMeshes(assetkit::PackageWriter& package, const std::string& prefix, const std::array<float, 3>& lo,
                       const std::array<float, 3>& hi);
// A speaker's sound bank: his lines are streamed, so the bank holds no samples.
bool AddEmptySoundBank(assetkit::PackageWriter& allpaks, const char* bank, std::string* error);

// The level description of the demo stage.
assetkit::Level DemoStageLevel(const Options& options = Options{});
// Adds the level file and the sector packages to allpaks.
bool AddDemoStage(assetkit::PackageWriter& allpaks, std::string* error, const Options& options = Options{});
// Adds a stage's level file and one package per sector (named as the game
// asks for them) to allpaks; fill puts a sector's files into its package.
// False with a reason in error.
using StageSectorFiles = std::function<void(const std::string& sector, assetkit::PackageWriter& package)>;
bool AddStageLevel(assetkit::PackageWriter& allpaks, const char* levelFile, const char* worldName,
                   const assetkit::Level& level, const StageSectorFiles& fill, std::string* error);
// The textures of the stage's loading screen (placeholders that show their
// names) and the stage's sound package.
void AppendStageFiles(std::vector<NeededFile>& files);
// The strings of the stage (loading screen, script text); index 0 first.
const std::vector<std::pair<std::string, std::string>>& DemoStageStrings();

}  // namespace demodata
