/*
 * Builds a test yard in two halves that are matched by name. fxWorldLevel describes the level as
 * two sectors of nodes, and the callback in AddDemoFxWorld fills each sector's package with the
 * models, meshes and light data that those nodes refer to. AddStageLevel receives both halves. A
 * node's model or mesh name therefore has to match a file the callback adds for that sector, and
 * positions and sizes come mostly from DemoFxWorldLayout so that the halves agree.
 */
#include "tools/demodata/demo_fxworld.h"

#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/ltmx_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoFxWorldLayout;

// The `triggered` flag is used twice: it becomes the node's m_triggered value, and it selects the
// effects that get a start call when play begins.
struct PlacedEffect {
  const char* node;
  const char* effect;
  float at[3];
  bool triggered;
};
// Both the global sector's start calls and the yard's effect nodes are made from this table, so a
// new row needs no other edit. The name "fx_flock" is also tested for below, and "fx_glint" is
// named by the stop action, so renaming either means changing those places too.
const PlacedEffect kPlacedEffects[] = {
    {"fx_flock", "demo_flock", {-250.0f, 280.0f, 300.0f}, false},
    {"fx_muzzle", "demo_muzzleflash", {200.0f, 150.0f, 470.0f}, true},
    {"fx_stain", "demo_bloodstain", {150.0f, 61.0f, 430.0f}, true},
    {"fx_sparks", "demo_sparks", {250.0f, 200.0f, 470.0f}, true},
    {"fx_glint", "sniperglint", {-150.0f, 300.0f, 480.0f}, true},
    {"fx_spray", "demo_spray", {300.0f, 100.0f, 450.0f}, true},
};

// std::to_string writes a float in fixed notation with six decimals, so -800 becomes "-800.000000"
// before it is parsed as an 'f' token.
assetkit::LevelToken FloatToken(float f) { return assetkit::ParseLevelToken('f', std::to_string(f)); }

assetkit::Level fxWorldLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  // The placed effects other than the flock start with play.
  {
    // One condition carries a start action for each triggered row, five of the six here; the flock
    // is left out.
    std::vector<assetkit::LevelCall> starts;
    for (const auto& e : kPlacedEffects)
      if (e.triggered) starts.push_back({"StartEffectAction", {e.node}});
    global.nodes.push_back(StageConditionNode("fx_effects_start", StageCondition({{"FuncOnGameStarted", {}}}, starts)));
  }
  // Where the hero steps aside to, the glint goes out, and gas comes in,
  // against which he puts his mask on at once.
  global.nodes.push_back(StageConditionNode(
      "fx_aside_reached", StageCondition({{"FuncOnTriggerBoxEnter", {L::kHeroNode, L::kAsideTrigger}}},
                                         {{"StopEffectAction", {"fx_glint"}},
                                          {"StartGasCountdown", {"30"}},
                                          {"StopGasCountdown", {}}})));
  // The sector is copied into the level, so nodes added to `global` after this point would be
  // lost.
  level.sectors.push_back(global);

  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  // The floor, ledge and wall stand at the origin because their boxes are already built in yard
  // coordinates. Moving one of these nodes would shift it away from the layout's numbers.
  yard.nodes.push_back(StageMeshSolid("fx_floor", "demo_fx_floor", "demo_fx_floor_mesh", 0, 0, 0, "LandscapeEntity"));
  yard.nodes.push_back(StageMeshSolid("fx_ledge", "demo_fx_ledge", "demo_fx_ledge_mesh", 0, 0, 0, "LandscapeEntity"));
  yard.nodes.push_back(StageMeshSolid("fx_wall", "demo_fx_wall", "demo_fx_wall_mesh", 0, 0, 0));
  // The "fxworld" prefix must be the same one given to AddEdgeWallMeshes in the package callback.
  AddEdgeWalls(yard, "fxworld");
  // The hero faces the wall (+z: characters face their local -z).
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_sWeap1", "0"},
                              {"m_sWeap2", "22"},
                              {"m_ammo1", "60"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"},
                              {"m_breathVisible", "1"}});
  // The quaternion (0, 1, 0, 0) is a half turn about y, which swings the local -z front round to
  // +z. Only y and w are written; x and z keep the node's initial values.
  hero.rotation[1] = 1.0f, hero.rotation[3] = 0.0f;
  yard.nodes.push_back(hero);
  // An enemy before the wall, facing the hero: the hero's shots find him
  // first, and his blood falls on the ledge.
  {
    // He gets no rotation, so he looks along -z, back at the hero. His height of 60 is the ledge's
    // top, and z = 440 is midway across its depth of 380 to 500.
    LevelNode enemy = StageProp(L::kEnemyNode, DemoFightLayout::kEnemyClasses[0], DemoFightLayout::kEnemyModels[0],
                                {{"m_partOfActionMode", "0"}, {"m_health", "10"}, {"m_breathVisible", "1"}});
    for (int a = 0; a < 3; ++a) enemy.position[a] = L::kEnemyAt[a];
    yard.nodes.push_back(enemy);
  }
  // A tall crate left of the way in, a flock of birds settled over it (there
  // from the start) that a shot at the crate scatters, and placed effects of
  // the other kinds before the wall.
  {
    LevelNode trigger;
    trigger.kind = "trigger_box";
    trigger.name = L::kAsideTrigger;
    // The corners are offsets from the node: with the node at (-250, 0, -200) the box covers x
    // from -350 to -150 and z from -300 to -100, which leaves the origin outside.
    trigger.record = assetkit::TriggerBoxRecord(L::kAsideLo, L::kAsideHi);
    for (int a = 0; a < 3; ++a) trigger.position[a] = L::kAsideAt[a];
    yard.nodes.push_back(trigger);
  }
  // Low cover there: a wall before the point, which faces it (+z).
  yard.nodes.push_back(StageSolid("fx_cover_wall", "demo_fx_cover_wall", L::kCoverWallAt[0], L::kCoverWallAt[1],
                                  L::kCoverWallAt[2]));
  {
    LevelNode cover;
    cover.kind = "refpoint";
    cover.name = "fx_cover";
    cover.hasClass = true;
    cover.cls = assetkit::LevelClass{"CoverPointEntity",
                                     1,
                                     {{"m_whoFor", "0"}, {"m_type", "0"}, {"m_leanLeft", "1"}, {"m_leanRight", "1"},
                                      {"m_leanUp", "1"}}};
    for (int a = 0; a < 3; ++a) cover.position[a] = L::kAsideAt[a];
    yard.nodes.push_back(cover);
  }
  // The crate is 260 high and the flock's node is at y = 280, so the birds start 20 units above
  // its top.
  yard.nodes.push_back(StageSolid("fx_crate", "demo_fx_crate", L::kCrateAt[0], L::kCrateAt[1], L::kCrateAt[2]));
  for (const auto& e : kPlacedEffects) {
    LevelNode n;
    n.kind = "refpoint";
    n.name = e.node;
    n.hasClass = true;
    n.cls = assetkit::LevelClass{"EffectEntity", 1, {{"m_effectName", e.effect}, {"m_time", "-1"}, {"m_triggered", e.triggered ? "1" : "0"}}};
    // The std::string makes this a comparison of text; comparing the two char pointers directly
    // would compare addresses.
    if (std::string(e.node) == "fx_flock") n.cls.values.push_back({"m_influencingNode", "fx_crate"});
    for (int a = 0; a < 3; ++a) n.position[a] = e.at[a];
    yard.nodes.push_back(n);
  }
  {
    yard.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  {
    yard.nodes.push_back(DemoSun());
  }
  {
    LevelNode sun;
    sun.name = "thesun";
    for (int a = 0; a < 3; ++a) sun.position[a] = L::kSunAt[a];
    yard.nodes.push_back(sun);
  }
  {
    // The record is six floats, the low corner and then the high one. The yard's own top is y = 0,
    // the ground surface, so the height is replaced by 1000 to take in the characters and the
    // wall: (-800, -20, -600) to (800, 1000, 1400).
    LevelNode matrix;
    matrix.kind = "light_matrix";
    matrix.name = L::kLightMatrixNode;
    for (float f : L::kYardLo) matrix.record.push_back(FloatToken(f));
    for (int a = 0; a < 3; ++a) matrix.record.push_back(FloatToken(a == 1 ? 1000.0f : L::kYardHi[a]));
    yard.nodes.push_back(matrix);
  }
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoFxWorld(assetkit::PackageWriter& allpaks, std::string* error) {
  // The callback chooses by sector name, and a name it doesn't know adds nothing. It captures
  // nothing, so everything it uses comes from constants or its arguments.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      const std::array<float, 3> yardLo{L::kYardLo[0], L::kYardLo[1], L::kYardLo[2]};
      const std::array<float, 3> yardHi{L::kYardHi[0], L::kYardHi[1], L::kYardHi[2]};
      const std::array<float, 3> wallLo{L::kWallLo[0], L::kWallLo[1], L::kWallLo[2]};
      const std::array<float, 3> wallHi{L::kWallHi[0], L::kWallHi[1], L::kWallHi[2]};
      AddEdgeWallMeshes(package, "fxworld", yardLo, yardHi);
      package.AddFile("demo_fx_floor", assetkit::ShadowBox(yardLo, yardHi, 0xFF505048).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_fx_floor_mesh", BoxCollisionMesh(yardLo, yardHi), {assetkit::Tag("CMES")});
      const std::array<float, 3> ledgeLo{L::kLedgeLo[0], L::kLedgeLo[1], L::kLedgeLo[2]};
      const std::array<float, 3> ledgeHi{L::kLedgeHi[0], L::kLedgeHi[1], L::kLedgeHi[2]};
      package.AddFile("demo_fx_ledge", assetkit::ShadowBox(ledgeLo, ledgeHi, 0xFF585850).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_fx_ledge_mesh", BoxCollisionMesh(ledgeLo, ledgeHi), {assetkit::Tag("CMES")});
      // Unlike the floor and walls, the crate is modelled round its own base centre and put in
      // place by its node's position.
      const std::array<float, 3> crateLo{-40.0f, 0.0f, -40.0f}, crateHi{40.0f, 260.0f, 40.0f};
      package.AddFile("demo_fx_crate", assetkit::ShadowBox(crateLo, crateHi, 0xFF604020).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_fx_cover_wall", assetkit::ShadowBox({-80, 0, -20}, {80, 110, 20}, 0xFF405040).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("demo_fx_wall", assetkit::ShadowBox(wallLo, wallHi, L::kWallColour).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_fx_wall_mesh", BoxCollisionMesh(wallLo, wallHi, L::kSunSurface), {assetkit::Tag("CMES")});
      package.AddFile("o_lightdecal001", assetkit::ShadowBox({-3, -3, -40}, {3, 3, 40}, L::kShaftColour).Build(),
                      {assetkit::Tag("ACTR")});
      // The grid is 2 x 2 x 2, so the vector must hold eight cells. All have the same colour,
      // which makes the light uniform across the box. The file takes the light matrix node's name.
      assetkit::AddLightMatrix(package, L::kLightMatrixNode,
                               assetkit::BuildDenseLightMatrix(2, 2, 2, std::vector<std::uint32_t>(8, L::kMatrixLight), false));
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoFightLayout::kEnemyModels[0],
                      CharacterModel(EnemySegmentNames(), CharacterBody::Whole, DemoFightLayout::kEnemyJackets[0]).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, fxWorldLevel(), fill, error);
}

// Entries are appended without a check for duplicates, and those already in the list stay as they
// are.
void AppendFxWorldFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\lv0stg0sound", "lv0stg0sound.bmp", "TEXR"});
}

}  // namespace demodata
