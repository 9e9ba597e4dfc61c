#include "tools/demodata/demo_checkyard.h"

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_yard.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoCheckyardLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};

constexpr const char* kFloorModel = "demo_checkyard_floor";
constexpr const char* kSkyModel = "demo_checkyard_sky";
constexpr const char* kPitModel = "demo_checkyard_pit";

LevelNode box(const char* name, const float lo[3], const float hi[3]) {
  LevelNode n;
  n.kind = "trigger_box";
  n.name = name;
  n.record = assetkit::TriggerBoxRecord(lo, hi);
  return n;
}

assetkit::Level checkyardLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector& global = level.sectors.front();
  // The checkpoint as he passes its box; back to it from the pit's edge.
  global.nodes.push_back(StageConditionNode(
      "checkpoint_reached",
      StageCondition({{"FuncOnGameStarted", {}}, {"FuncIsInsideTriggerBox", {DemoStageLayout::kHeroNode, L::kCheckpointBox}}},
                     {{"CheckpointReached", {L::kCheckpointNode}}})));
  // The pit's edge sends him back every time he steps onto it, not only the
  // first: a stage's conditions fire once, and a hero who kept running after
  // the first restart would cross the edge a second time unchecked.
  assetkit::LevelCondition pitEdge =
      StageCondition({{"FuncOnGameStarted", {}}, {"FuncOnTriggerBoxEnter", {DemoStageLayout::kHeroNode, L::kPitBox}}},
                     {{"StartFromCheckpoint", {}}});
  pitEdge.repeatMode = 0;
  pitEdge.deleteWhenDone = 0;
  global.nodes.push_back(StageConditionNode("pit_edge_reached", pitEdge));
  assetkit::LevelSector yard = YardSector(L::kSector, L::kSector, kFloorModel, kSkyModel);
  yard.nodes.push_back(box(L::kCheckpointBox, L::kCheckpointBoxLo, L::kCheckpointBoxHi));
  yard.nodes.push_back(box(L::kPitBox, L::kPitBoxLo, L::kPitBoxHi));
  LevelNode checkpoint;
  checkpoint.kind = "refpoint";
  checkpoint.name = L::kCheckpointNode;
  for (int a = 0; a < 3; ++a) checkpoint.position[a] = L::kCheckpointAt[a];
  for (int a = 0; a < 4; ++a) checkpoint.rotation[a] = kHalfTurn[a];
  yard.nodes.push_back(checkpoint);
  // The pit's edge is marked dark on the floor.
  yard.nodes.push_back(StageSolid("pit_mark", kPitModel, 0, 0, 0));
  LevelNode hero = StageProp(DemoStageLayout::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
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
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoCheckyard(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, L::kSector, L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      package.AddFile(kPitModel,
                      assetkit::ShadowBox({L::kPitBoxLo[0], 0.0f, L::kPitBoxLo[2]}, {L::kPitBoxHi[0], 1.0f, L::kPitBoxHi[2]},
                                          0xFF181818)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      AddYardCharacterFiles(package);
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, checkyardLevel(), fill, error);
}

}  // namespace demodata
