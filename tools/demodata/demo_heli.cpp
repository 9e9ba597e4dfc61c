#include "tools/demodata/demo_heli.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "game/world/sectorpackage.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_glass.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using L = DemoHeliLayout;
using assetkit::LevelNode;

constexpr const char* kRoofModel = "demo_heli_roof";
constexpr const char* kSkyModel = "demo_heli_sky";
constexpr const char* kHeliModel = "demo_boss_heli";
constexpr const char* kRoofMesh = "demo_heli_roof_mesh";
// The roof is concrete: the rounds that miss the hero chip it.
constexpr std::uint8_t kConcrete = 3;

// The helicopter's nodes (its nose is local -z): name, place in the body,
// and, for the two rotors, the blade's half length and width.
struct HeliNode {
  const char* name;
  float at[3];
  float blade[2];
};
const HeliNode kHeliNodes[] = {
    {"top_rotor", {0.0f, 110.0f, 0.0f}, {450.0f, 25.0f}},
    {"bottom_rotor", {0.0f, 60.0f, 460.0f}, {90.0f, 12.0f}},
    {"left_mini_gun", {-170.0f, -80.0f, -300.0f}, {0, 0}},
    {"right_mini_gun", {170.0f, -80.0f, -300.0f}, {0, 0}},
    {"left_muzzle", {-170.0f, -80.0f, -420.0f}, {0, 0}},
    {"right_muzzle", {170.0f, -80.0f, -420.0f}, {0, 0}},
    {"left_missile_node", {-220.0f, -100.0f, -200.0f}, {0, 0}},
    {"right_missile_node", {220.0f, -100.0f, -200.0f}, {0, 0}},
};

// The body with the rotors as meshes of their own nodes and the guns, muzzles
// and missile rails as plain nodes.
assetkit::ActrWriter heliModel() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-150, -100, -400}, {150, 100, 400}, L::kHeliColour);
  for (const HeliNode& n : kHeliNodes) {
    assetkit::ActrNode node;
    if (n.blade[0] > 0.0f) {
      assetkit::ActrWriter blade = assetkit::ShadowBox({-n.blade[0], 0, -n.blade[1]}, {n.blade[0], 8, n.blade[1]},
                                                       L::kRotorColour);
      node = blade.Node(0);
    } else {
      node.type = 0;
    }
    node.name = n.name;
    node.position = assetkit::ActrKeyTrack::Constant(n.at[0], n.at[1], n.at[2]);
    node.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    w.AddNode(std::move(node), 0);
  }
  // The canopy over the nose: a pane of glass (the game makes it of the node
  // named so) that the hero's rounds pass through to the body.
  assetkit::ActrWriter glass = DemoWindowModel(1);
  assetkit::ActrNode canopy = glass.Node(1);
  canopy.name = "canopy";
  canopy.position = assetkit::ActrKeyTrack::Constant(0.0f, -150.0f, -404.0f);
  canopy.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(std::move(canopy), 0);
  w.SetBounds({-450, -100, -450}, {450, 120, 470});
  return w;
}

LevelNode route(const std::string& name, std::vector<std::array<float, 3>> points) {
  return straightPath(name, "SplineEntity", reinterpret_cast<const float(*)[3]>(points.data()), int(points.size()));
}

// The helicopter and its routes, all children of its node.
LevelNode helicopter() {
  LevelNode heli = StageProp(L::kHeliNode, "BossHelicopterEntity", kHeliModel,
                             {{"m_vehicleType", "2"},
                              // Whatever the level says, it starts with its own health.
                              {"m_health", "100"},
                              {"m_collisionPrim", "0"},
                              {"m_rayTestPrim", "2"}});
  for (int a = 0; a < 3; ++a) heli.position[a] = L::kHeliStart[a];
  const float* s = L::kHeliStart;
  heli.children.push_back(route("StartSpline", {{s[0], s[1], s[2]}, {0, 900, 7000}, {0, 260, 2400}}));
  std::vector<std::array<float, 3>> arc;
  for (const auto& p : L::kArcPoints) arc.push_back({p[0], p[1], p[2]});
  heli.children.push_back(route("ArcSpline", arc));
  // Each fly-over comes in at the hero and is half-way 5500 units out.
  heli.children.push_back(route("FlyOverExit1", {{0, 1200, 10000}, {0, 900, 5500}, {0, 700, 1500}}));
  heli.children.push_back(route("FlyOverExit2", {{2500, 1200, 9000}, {1200, 900, 5000}, {200, 700, 1500}}));
  heli.children.push_back(route("FlyOverExit3", {{0, 1200, -10000}, {0, 900, -5500}, {0, 700, -1500}}));
  heli.children.push_back(route("FlyOverExit4", {{-2500, 1200, -9000}, {-1200, 900, -5000}, {-200, 700, -1500}}));
  heli.children.push_back(route("FlyOverFinish1", {{0, 1000, 4000}, {2000, 600, 7000}, {3000, 300, 9000}}));
  heli.children.push_back(route("FlyOverFinish2", {{0, 1000, -4000}, {2000, 600, -7000}, {3000, 300, -9000}}));
  heli.children.push_back(route("DeathSpline", {{0, 260, 2400}, {2500, 500, 4500}, {5000, 0, 6000}}));
  const float r = L::kRoofHalf;
  heli.children.push_back(route("RoofTopRegion", {{-r, 0, -r}, {r, 0, -r}, {r, 0, r}, {-r, 0, r}}));
  return heli;
}

assetkit::Level heliLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  level.sectors.push_back(global);

  assetkit::LevelSector roof;
  roof.name = L::kSector;
  roof.colour1[0] = roof.colour1[1] = roof.colour1[2] = 96;
  roof.nodes.push_back(StageMeshSolid("roof", kRoofModel, kRoofMesh, 0, 0, 0, "LandscapeEntity"));
  AddEdgeWalls(roof, "heli");
  roof.nodes.push_back(StageProp("sky", "SkyBoxEntity", kSkyModel));
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", "0"},
                              {"m_sWeap2", std::to_string(L::kHeroRifle)},
                              {"m_ammo1", "12"},
                              {"m_ammo2", std::to_string(L::kHeroRounds)},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  // Turned half way round about y: he faces +z, towards the arc.
  hero.rotation[0] = 0, hero.rotation[1] = 1, hero.rotation[2] = 0, hero.rotation[3] = 0;
  roof.nodes.push_back(hero);
  roof.nodes.push_back(HiddenVessel("enemy_anim_vessel"));
  roof.nodes.push_back(DemoSun());
  roof.nodes.push_back(helicopter());
  {
    // A fuel store on the far roof blows up under the helicopter when the
    // hero steps onto the plate at the roof's side while it hovers over the
    // store: the blast reaches it and leaves it whole, since only direct
    // hits count.
    LevelNode plate;
    plate.kind = "trigger_box";
    plate.name = L::kPlate;
    const float plateLo[3] = {-100.0f, -50.0f, -150.0f}, plateHi[3] = {100.0f, 300.0f, 150.0f};
    plate.record = assetkit::TriggerBoxRecord(plateLo, plateHi);
    for (int a = 0; a < 3; ++a) plate.position[a] = L::kPlateAt[a];
    roof.nodes.push_back(plate);
    LevelNode box;
    box.kind = "trigger_box";
    box.name = L::kBlastBox;
    const float lo[3] = {-400.0f, -250.0f, -900.0f}, hi[3] = {400.0f, 350.0f, 900.0f};
    box.record = assetkit::TriggerBoxRecord(lo, hi);
    for (int a = 0; a < 3; ++a) box.position[a] = L::kBlastAt[a];
    roof.nodes.push_back(box);
    LevelNode at;
    at.kind = "refpoint";
    at.name = L::kBlastNode;
    for (int a = 0; a < 3; ++a) at.position[a] = L::kBlastAt[a];
    roof.nodes.push_back(at);
    char effect[16];
    std::snprintf(effect, sizeof effect, "0x%08x", unsigned(assetkit::StringCRC("explosion01")));
    roof.nodes.push_back(StageConditionNode(
        "heli_store_blast",
        StageCondition({{"FuncIsInsideTriggerBox", {L::kHeroNode, L::kPlate}},
                        {"FuncAnyEntityIsInsideTriggerBox", {L::kBlastBox}}},
                       {{"AddExplosion", {L::kBlastNode, effect, std::to_string(L::kBlastRadius), "200", "1", "0", "0"}}})));
  }
  level.sectors.push_back(roof);
  return level;
}

}  // namespace

bool AddDemoHeliStage(assetkit::PackageWriter& allpaks, std::string* error) {
  const assetkit::Level level = heliLevel();
  if (!allpaks.AddFile(L::kLevelFile, assetkit::WriteLevelText(level))) {
    *error = "cannot add the helicopter arena's level file";
    return false;
  }
  for (const assetkit::LevelSector& sector : level.sectors) {
    char resource[256], name[300];
    FormatSectorResourceName("", L::kWorldName, sector.name.c_str(), level.ownPackages != 0, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    assetkit::PackageWriter package(assetkit::StringCRC(name) & 0x7FFFFFFFu);
    if (sector.name == L::kSector) {
      AddEdgeWallMeshes(package, "heli", {-L::kRoofHalf, -20.0f, -L::kRoofHalf}, {L::kRoofHalf, 0.0f, L::kRoofHalf});
      const float r = L::kRoofHalf;
      package.AddFile(kRoofModel, assetkit::ShadowBox({-r, -20, -r}, {r, 0, r}, L::kRoofColour).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kRoofMesh, BoxCollisionMesh({-r, -20, -r}, {r, 0, r}, kConcrete), {assetkit::Tag("CMES")});
      package.AddFile(kSkyModel, assetkit::ShadowBox({-40000, -40000, -40000}, {40000, 40000, 40000}, 0xFF406080).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kHeliModel, heliModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector.name == "globalsector") AddAITableFiles(package);
    if (package.FileCount() == 0) package.AddFile("placeholder.txt", assetkit::Bytes{'-', '\n'});
    if (!allpaks.AddPackage(name, package)) {
      *error = std::string("cannot add package ") + name;
      return false;
    }
  }
  return true;
}

void AppendHeliFiles(std::vector<NeededFile>& files) {
  // ("shadow.bmp", which its dust uses too, comes with the characters' shadows.)
  for (const char* t : {"steam01.bmp", "spark4.bmp"}) files.push_back({"general\\effects", t, "TEXR"});
  // The stage's own sound package (act 2, stage 3): it holds no sound yet.
  files.push_back({"general\\lv2stg3sound", "lv2stg3sound.bmp", "TEXR"});
}

std::string DemoHeliEffects() {
  // The helicopter's blasts while it breaks off and goes down, and the smoke
  // that trails from it once hit hard (looping until it is killed).
  return "\"explosion01\" EXPLOSION 1 END 2.0000 TIME\n { 0.000 }\n"
         "\"enginesmoke\" SMOKE 1 LOOP 1.0000 TIME\n { 0.000 24 \"smoke01.bmp\" 0.0 0 1.5 0.3 0.05 2 1.5 0.3 0.1"
         " -0.4 0.3 0.6 0.3 0.2 0.2 0 0.0 0.1 0.5 0.2 0.2 0.2 0.8 0.0 0.0 0.0 -0.4 0.0 0.5 0 0.0 0 }\n";
}

const std::vector<std::pair<std::string, std::string>>& DemoHeliStrings() {
  static const std::vector<std::pair<std::string, std::string>> strings = {
      {"STR_L2S3_HELI_NAME", "Attack helicopter"},
      {"STR_LEVEL_ACT_2", "Act 2"},
      {"STR_FRONTEND_DESC_ACT2_STAGEIII", "The rooftop"},
      {"STR_LEVEL2_MISSIONS_3A", "Bring down the helicopter"},
      {"STR_LEVEL2_MISSIONS_3B", "Stay on the roof"},
      {"STR_LEVEL2_MISSIONS_3C", "Keep firing"},
  };
  return strings;
}

}  // namespace demodata
