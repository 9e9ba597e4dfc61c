#include "tools/demodata/demo_catalogue.h"

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoCatalogueLayout;

// The runtime's own trigger and spline styles come first in the schema; the
// game's classes follow from this type id.
constexpr int kFirstGameClass = 11;

// An argument of the kind given that names nothing: no node, zero, "none".
std::string quietArgument(char kind) { return kind == 's' ? "none" : "0"; }

assetkit::LevelCall quietCall(const assetkit::LevelSchemaEntry& e) {
  assetkit::LevelCall call{e.name, {}};
  for (char kind : e.tokens) call.args.push_back(quietArgument(kind));
  return call;
}

assetkit::Level catalogueLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));

  // Every condition function and-ed, every action after them; the node is
  // off and evaluated by hand only, so it never fires.
  std::vector<assetkit::LevelCall> terms, actions;
  for (const assetkit::LevelSchemaEntry& e : assetkit::LevelSchemaCallList())
    (e.isAction ? actions : terms).push_back(quietCall(e));
  assetkit::LevelCondition calls = StageCondition(std::move(terms), std::move(actions));
  calls.tick = 0;
  LevelNode condition = StageConditionNode(L::kConditionNode, std::move(calls));
  condition.enabled = 0;
  global.nodes.push_back(condition);
  level.sectors.push_back(global);

  assetkit::LevelSector room;
  room.name = L::kSector;
  room.colour1[0] = room.colour1[1] = room.colour1[2] = 96;
  // One marked point of each class, off and hidden, in a row behind the hero.
  float x = -1000.0f;
  for (const assetkit::LevelSchemaEntry& e : assetkit::LevelSchemaClassList()) {
    if (e.type < kFirstGameClass) continue;
    LevelNode n;
    n.kind = "refpoint";
    n.name = std::string(L::kNodePrefix) + e.name;
    n.hasClass = true;
    n.cls = assetkit::LevelClass{e.name, 1, {}};
    n.position[0] = x, n.position[2] = -400.0f;
    x += 15.0f;
    n.enabled = 0;
    n.visible = 0;
    room.nodes.push_back(n);
  }
  room.nodes.push_back(StageSolid("floor", "demo_catalogue_floor", 0, 0, 0));
  AddEdgeWalls(room, "catalogue");
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "12"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  // Facing +z (characters face their local -z).
  hero.rotation[0] = 0.0f, hero.rotation[1] = 1.0f, hero.rotation[2] = 0.0f, hero.rotation[3] = 0.0f;
  room.nodes.push_back(hero);
  room.nodes.push_back(StageProp("sky", "SkyBoxEntity", "demo_catalogue_sky"));
  room.nodes.push_back(DemoSun());
  level.sectors.push_back(room);
  return level;
}

}  // namespace

bool AddDemoCatalogue(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    // The hero's AI, ready for when he is not the one played, reads its role
    // table from the level's global sector.
    if (sector == "globalsector") AddAITableFiles(package);
    if (sector != L::kSector) return;
    AddEdgeWallMeshes(package, "catalogue", {-1200.0f, -20.0f, -600.0f}, {1200.0f, 0.0f, 1200.0f});
    package.AddFile("demo_catalogue_floor", assetkit::ShadowBox({-1200, -20, -600}, {1200, 0, 1200}, 0xFF484850).Build(),
                    {assetkit::Tag("ACTR")});
    package.AddFile("demo_catalogue_sky",
                    assetkit::ShadowBox({-4000, -4000, -4000}, {4000, 4000, 4000}, DemoStageLayout::kSkyColour).Build(),
                    {assetkit::Tag("ACTR")});
    package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                    {assetkit::Tag("ACTR")});
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, catalogueLevel(), fill, error);
}

void AppendCatalogueFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\lv0stg0sound", "lv0stg0sound.bmp", "TEXR"});
}

}  // namespace demodata
