/*
 * Builds a yard level in which walking into a box starts a cut-scene with its music track, and
 * packs the models that level names. One function assembles the node tree: the cut-scene rig, the
 * hero, the trigger and the condition joining them. The other hands that tree to AddStageLevel
 * with a callback that supplies files by sector name. Nodes, condition and files are tied together
 * only by matching strings.
 */
#include "tools/demodata/demo_musicscene.h"

#include <array>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoMusicSceneLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};

// Each name is used twice, by a node of the level and by the file the fill callback adds, so both
// must change together.
constexpr const char* kFloorModel = "demo_musicscene_floor";
constexpr const char* kSkyModel = "demo_musicscene_sky";
constexpr const char* kRigModel = "demo_musicscene_rig";

assetkit::Level musicSceneLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector yard = YardSector(L::kSector, L::kSector, kFloorModel, kSkyModel);
  // StartCutscene in the condition below names this node, so the rig has to be in the sector under
  // kRigNode.
  yard.nodes.push_back(StageProp(L::kRigNode, "CutsceneEntity", kRigModel));
  LevelNode hero = StageProp("dresko", "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "48"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  for (int a = 0; a < 3; ++a) hero.position[a] = L::kHeroAt[a];
  for (int a = 0; a < 4; ++a) hero.rotation[a] = kHalfTurn[a];
  yard.nodes.push_back(hero);
  EndYard(yard);
  LevelNode trigger;
  trigger.kind = "trigger_box";
  trigger.name = L::kTrigger;
  // The corners are relative to the node's position: z -45 to 45 about -800 covers -845 to -755,
  // so the hero, starting at -1000, is outside and has 155 units to walk before entering.
  trigger.record = assetkit::TriggerBoxRecord(L::kTriggerLo, L::kTriggerHi);
  for (int a = 0; a < 3; ++a) trigger.position[a] = L::kTriggerAt[a];
  yard.nodes.push_back(trigger);
  // The hero walks into the trigger: the scene, with its music.
  yard.nodes.push_back(StageConditionNode(
      "music_scene_start",
      StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {L::kTrigger}}},
                     {{"StartCutscene", {L::kRigNode, std::to_string(L::kScene), "0", "0", "0",
                                         std::to_string(L::kMusicTrack), "0"}}})));
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoMusicScene(assetkit::PackageWriter& allpaks, std::string* error) {
  // Sector names other than these two add nothing here.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, L::kSector, L::kFloorLo, L::kFloorHi, kFloorModel, 0xFF485048);
      AddYardSkyFile(package, kSkyModel);
      package.AddFile(kRigModel, DemoCutsceneRig().Build(), {assetkit::Tag("ACTR")});
      AddYardCharacterFiles(package);
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, musicSceneLevel(), fill, error);
}

}  // namespace demodata
