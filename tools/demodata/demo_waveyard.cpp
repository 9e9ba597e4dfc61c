/*
 * Builds a stage whose level script drives the fight. The global sector holds a timer and the
 * conditions that read it; the yard sector holds the action area with its waves, the bystander,
 * the bird and the hero. Script and yard meet through node names, so a renamed node must change in
 * both, which the layout's constants take care of. A flag picks one of two scripts, and
 * AddStageLevel then receives the level and a callback that supplies the files for a sector.
 */
#include "tools/demodata/demo_waveyard.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoWaveYardLayout;

// Characters face their local -z; hiding points their local +z. A half turn
// about y turns either round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char* kFloorModel = "demo_waveyard_floor";
constexpr const char* kSkyModel = "demo_waveyard_sky";
constexpr const char* kGuardModel = "demo_waveyard_guard";
constexpr const char* kWallModel = "demo_waveyard_wall";
constexpr const char* kBirdModel = "demo_waveyard_pigeon";
// One entry a wave, indexed like kWaveEnemies and kWaveColours. If kWaves grows, all of them need
// another entry, as a short list still compiles and leaves null names.
constexpr const char* kWaveModels[L::kWaves] = {"demo_waveyard_wave0", "demo_waveyard_wave1"};

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

LevelNode refpoint(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

// A standing point in the open (type 2) for enemies (whoFor 2), facing the
// hero's side.
LevelNode standingPoint(const std::string& name, const char* className, const float at[3], int wave) {
  LevelNode n = refpoint(name);
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, {{"m_whoFor", "2"}, {"m_type", "2"}}};
  // A negative wave leaves the value out, for a point that belongs to no wave.
  if (wave >= 0) n.cls.values.push_back({"m_actionPointWave", std::to_string(wave)});
  place(n, at, kHalfTurn);
  return n;
}

// Adds the common health to the caller's values, so a caller who passes m_health as well would
// have it in the list twice. Unturned, a guard faces -z, towards the hero.
LevelNode guard(const std::string& name, const char* className, const char* model, const float at[3],
                std::vector<std::pair<std::string, std::string>> values) {
  values.push_back({"m_health", std::to_string(L::kEnemyHealth)});
  LevelNode n = StageProp(name, className, model, std::move(values));
  place(n, at, kNoTurn);
  return n;
}

// A condition on the shared timer. std::to_string writes six decimals, so 2.5 becomes "2.500000".
LevelCall at(float seconds) { return LevelCall{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}}; }

assetkit::Level waveYardLevel(bool guardDownEarly) {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  LevelNode timer = refpoint(L::kTimer);
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  // The timer is started by the game's start, and the conditions below read it, so their times
  // count from there.
  global.nodes.push_back(StageConditionNode(
      "waveyard_start",
      StageCondition({{"FuncOnGameStarted", {}}}, {{"StartTimer", {L::kTimer, "0", "0"}}})));
  global.nodes.push_back(StageConditionNode(
      "waveyard_waves",
      StageCondition({at(L::kWavesAt)},
                     {{"ActivateActionPointModeAction", {L::kAreaNode, std::to_string(L::kWaves), "0", "0", "0", "0", "0"}}})));
  // The two scripts differ in this one condition. Struck down early, the guard falls at 1.0,
  // before the waves start at 2.5; otherwise the second wave is called at 6.5, four seconds into
  // the first.
  if (guardDownEarly) {
    // The second wave's guard out before the waves and struck down: his
    // wave has no one left to fight when its turn comes.
    global.nodes.push_back(StageConditionNode(
        "waveyard_down_early", StageCondition({at(L::kDownEarlyAt)}, {{"ActivateCharacter", {L::kWaveEnemies[1]}},
                                                                      {"HitDestructable", {L::kWaveEnemies[1], "1000"}}})));
  } else {
    // The second wave out of turn, the others' characters hidden; the
    // bystander told into Action (3).
    global.nodes.push_back(StageConditionNode(
        "waveyard_out_of_turn",
        StageCondition({at(L::kOutOfTurnAt)}, {{"ActivateNewActionModeWaveAction", {"1", "0", "1"}},
                                               {"SetCharacterAIStateAction", {"3", L::kJoiner}}})));
  }
  // The sector is copied here, so its conditions must all be in place by now.
  level.sectors.push_back(global);

  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  // The area node first: the sector is the action area.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  area.record = assetkit::TriggerBoxRecord(L::kAreaLo, L::kAreaHi);
  for (int w = 0; w < L::kWaves; ++w) {
    char name[32];
    // Two digits with a leading zero: wave 0 gives "wave00actionpoints", which fits the buffer
    // with room to spare. The characters' group below is named the same way.
    std::snprintf(name, sizeof name, "wave%02dactionpoints", w);
    LevelNode points = refpoint(name);
    const float* e = L::kWaveEnemyAt[w];
    // The point lies 60 nearer the hero than the enemy himself: z -700 becomes -760.
    const float pointAt[3] = {e[0], e[1], e[2] - 60.0f};
    points.children.push_back(standingPoint("wave_point_" + std::to_string(w), "ActionPointEntity", pointAt, w));
    area.children.push_back(points);
    std::snprintf(name, sizeof name, "wave%02dcharacters", w);
    LevelNode characters = refpoint(name);
    LevelNode g = guard(L::kWaveEnemies[w], "LightRussianEntity", kWaveModels[w], e,
                        {{"m_partOfActionMode", "1"}, {"m_startState", "3"}, {"m_wave", std::to_string(w)}});
    // Wave guards start switched off and unseen, so that they do not all stand on their one shared
    // spot before their turn.
    g.enabled = 0;
    g.visible = 0;
    characters.children.push_back(g);
    area.children.push_back(characters);
  }
  yard.nodes.push_back(area);

  yard.nodes.push_back(StageSolid("floor", kFloorModel, 0, 0, 0));
  AddEdgeWalls(yard, "waveyard");
  yard.nodes.push_back(StageProp("sky", "SkyBoxEntity", kSkyModel));
  // No offset, since the wall's corners are yard coordinates. Its near face at z -450 is 250
  // behind the wave guards.
  yard.nodes.push_back(StageSolid("wall", kWallModel, 0, 0, 0));
  {
    LevelNode sky;
    sky.kind = "trigger_box";
    sky.name = L::kBirdSky;
    // Unlike the action area's, this box is measured from its node: placed at (0, 900, 2000), it
    // covers y 900 to 1200 and z 1700 to 2300.
    sky.record = assetkit::TriggerBoxRecord(L::kBirdSkyLo, L::kBirdSkyHi);
    place(sky, L::kBirdSkyAt, kNoTurn);
    yard.nodes.push_back(sky);
    LevelNode bird = StageProp(L::kBird, "BirdEntity", kBirdModel,
                               {{"m_birdType", "1"},
                                {"m_perched", "1"},
                                {"m_wanderDistance", "0.5"},
                                {"m_safeFlyingZone", L::kBirdSky},
                                {"m_takeOffAndLandZone", L::kBirdSky}});
    // On top of the wall, whose height is 300, and midway through its thickness, z -450 to -400.
    // Change the wall and the perch must change too.
    place(bird, L::kBirdAt, kNoTurn);
    yard.nodes.push_back(bird);
  }
  // He stands in the yard itself, not under the area, and carries no wave number, so no wave
  // brings him: he is there from the start, and the script has to call him in by name.
  yard.nodes.push_back(guard(L::kJoiner, "LightRussianEntity", kGuardModel, L::kJoinerAt, {{"m_startState", "0"}}));
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "48"},
                              {"m_ammo2", "16"},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "1"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

// guardDownEarly changes the script alone. Both variants have the same level file, world name and
// package files, so they are meant for separate outputs.
bool AddDemoWaveYard(assetkit::PackageWriter& allpaks, std::string* error, bool guardDownEarly) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "waveyard", L::kFloorLo, L::kFloorHi, kFloorModel);
      package.AddFile(kWallModel,
                      assetkit::ShadowBox({L::kWallLo[0], L::kWallLo[1], L::kWallLo[2]},
                                          {L::kWallHi[0], L::kWallHi[1], L::kWallHi[2]}, 0xFF605040)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kBirdModel, assetkit::ShadowBox({-12, 0, -18}, {12, 24, 18}, 0xFFF0F0F0).Build(),
                      {assetkit::Tag("ACTR")});
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      package.AddFile(kGuardModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070).Build(),
                      {assetkit::Tag("ACTR")});
      // Each wave has its own model so that its guard can be told by colour. The bystander's model
      // above has the first wave's colour.
      for (int w = 0; w < L::kWaves; ++w)
        package.AddFile(kWaveModels[w], CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kWaveColours[w]).Build(),
                        {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, waveYardLevel(guardDownEarly), fill, error);
}

}  // namespace demodata
