/*
 * Builds a demo level of enemy behaviours as a tree of level nodes and packs it with the models it
 * needs. Small factories make groups, trigger boxes, cover points, enemies and patrol paths, and
 * aiLifeLevel joins them into two sectors: a global one with the script conditions and the yard
 * itself. Nodes refer to one another by name strings, so a condition, path or set piece works
 * through the same layout constants as the node it means. AddDemoAILife hands the finished level
 * to AddStageLevel along with a callback that fills a sector's package according to its name.
 */
#include "tools/demodata/demo_ailife.h"

#include <array>
#include <cstdio>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoAILifeLayout;

// Characters face their local -z; hiding points their local +z. A half turn
// about y turns either round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// Quaternions are stored x, y, z, w: the identity has w = 1, and the half turn above has y = 1 and
// w = 0.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Each of these names is given both to nodes as their model and to the package as a file, so the
// two uses have to stay the same string.
constexpr const char* kFloorModel = "demo_ailife_floor";
constexpr const char* kCrateModel = "demo_ailife_crate";
constexpr const char* kSkyModel = "demo_ailife_sky";
constexpr const char* kGuardModel = "demo_ailife_guard";
constexpr const char* kWaveModel = "demo_ailife_enemy";

// Without a rotation the node keeps the one it already has; only the position is overwritten.
void place(LevelNode& n, const float at[3], const float rotation[4] = nullptr) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  if (rotation != nullptr)
    for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

LevelNode group(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

LevelNode triggerBox(const std::string& name, const char* className, const float lo[3], const float hi[3],
                     const float at[3]) {
  LevelNode n;
  n.kind = "trigger_box";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, {}};
  // The extent goes into the record and the place into the node's position, so lo and hi are kept
  // apart from at.
  n.record = assetkit::TriggerBoxRecord(lo, hi);
  place(n, at);
  return n;
}

// A low cover point for enemies (whoFor 2), facing the hero's side (-z).
LevelNode coverPoint(const std::string& name, const char* className, const float at[3], int wave) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, {{"m_whoFor", "2"}, {"m_type", "0"}, {"m_leanUp", "1"}}};
  // A negative wave leaves the key out altogether, which is how the runner's cover point is made
  // without belonging to a wave.
  if (wave >= 0) n.cls.values.push_back({"m_actionPointWave", std::to_string(wave)});
  place(n, at, kHalfTurn);
  return n;
}

// An enemy that stands where placed, facing the hero (-z).
LevelNode enemy(const std::string& name, const char* className, const char* model, const float at[3],
                std::vector<std::pair<std::string, std::string>> values) {
  // Health is added to the caller's list here, so callers pass just the values that differ between
  // enemies.
  values.push_back({"m_health", std::to_string(L::kEnemyHealth)});
  LevelNode n = StageProp(name, className, model, std::move(values));
  place(n, at, kNoTurn);
  return n;
}

// A square round about a centre, walked anticlockwise seen from above and
// closed back at its first point.
LevelNode patrolPath(int i) {
  // The corners are the centre plus or minus the half width: centre (100, 0, 200) with half 50
  // would start at (50, 0, 150). The fifth point repeats the first to close the round, and the
  // count given to straightPath must match the array.
  const float* c = L::kPatrolCentres[i];
  const float h = L::kPatrolHalf;
  const float points[5][3] = {{c[0] - h, 0.0f, c[2] - h},
                              {c[0] + h, 0.0f, c[2] - h},
                              {c[0] + h, 0.0f, c[2] + h},
                              {c[0] - h, 0.0f, c[2] + h},
                              {c[0] - h, 0.0f, c[2] - h}};
  LevelNode path = straightPath(L::kPatrolPaths[i], "PatrolPathEntity", points, 5);
  // Assigning replaces the whole value list of the path. The first patrol gets urgency 1, the
  // other 2.
  path.cls.values = {{"m_pathUrgency", i == 0 ? "1" : "2"}};
  return path;
}

assetkit::Level aiLifeLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  // The start sector is named by the same constant as the yard below.
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  // The hero's step into the area starts its waves, take-cover on; the end
  // of the first brings the third out of turn (the second comes by
  // itself), takes the other waves' points from their enemies, and the
  // gunman is told to shoot the hero dead (and to go on in Idle should he
  // ever manage it).
  global.nodes.push_back(StageConditionNode(
      "waves_start",
      StageCondition({{"FuncOnTriggerBoxEnter", {L::kHeroNode, L::kAreaNode}}},
                     {{"ActivateActionPointModeAction", {L::kAreaNode, std::to_string(L::kWaves), "0", "1", "0", "0", "0"}}})));
  // Both conditions are listed together, the second being the death of wave 0's enemy. Waves count
  // from 0, so the "2" in the action is the third wave.
  global.nodes.push_back(StageConditionNode(
      "third_wave_early", StageCondition({{"FuncOnGameStarted", {}}, {"FuncIsCharacterDead", {L::kWaveEnemies[0]}}},
                                         {{"ActivateNewActionModeWaveAction", {"2", "1", "0"}},
                                          {"SetTargetEntityAction", {L::kGunman, L::kHeroNode, "1", "1"}}})));
  level.sectors.push_back(global);

  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  // The area node first: the sector is the action area.
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // The area node sits at the origin, so kAreaLo and kAreaHi read directly as yard coordinates.
  LevelNode area = triggerBox(L::kAreaNode, "ActionModeTriggerBox", L::kAreaLo, L::kAreaHi, origin);
  // Children are stored by copy, so each group must be complete before it is pushed into its
  // parent, and the area before it is pushed into the yard.
  for (int w = 0; w < L::kWaves; ++w) {
    char name[32];
    std::snprintf(name, sizeof name, "wave%02dactionpoints", w);
    LevelNode points = group(name);
    const float* crate = L::kWaveCoverAt[w];
    // The enemy side is +z: a crate at z = 300 would give a cover point at 380 and an enemy
    // standing at 700. The crate model reaches 50 from its centre, which leaves 30 between its
    // face and the point.
    const float at[3] = {crate[0], crate[1], crate[2] + 80.0f};
    LevelNode point = coverPoint("wave_point_" + std::to_string(w), "ActionPointEntity", at, w);
    points.children.push_back(point);
    if (w == 0) {
      LevelNode hero = coverPoint("hero_point", "ActionPointEntity", L::kHeroPointAt, 0);
      // This replaces the list coverPoint filled in, so the wave has to be given again and
      // m_leanUp is dropped.
      hero.cls.values = {{"m_whoFor", "0"}, {"m_type", "2"}, {"m_actionPointWave", "0"}};
      // Undoes the half turn from coverPoint, so the hero's point faces +z, towards the enemies.
      place(hero, L::kHeroPointAt, kNoTurn);
      points.children.push_back(hero);
    }
    area.children.push_back(points);
    std::snprintf(name, sizeof name, "wave%02dcharacters", w);
    LevelNode characters = group(name);
    const float standsAt[3] = {crate[0], 0.0f, crate[2] + 400.0f};
    LevelNode e = enemy(L::kWaveEnemies[w], w == 1 ? "MediumRussianEntity" : "LightRussianEntity", kWaveModel,
                        standsAt, {{"m_partOfActionMode", "1"}, {"m_startState", "3"}, {"m_wave", std::to_string(w)}});
    // He starts disabled and hidden, and comes out with his wave.
    e.enabled = 0;
    e.visible = 0;
    characters.children.push_back(e);
    // The animator sits in the first wave's group but has neither m_partOfActionMode nor m_wave.
    // His vessel is given as a hash that ignores case, his animation as one that doesn't, both
    // written in decimal.
    if (w == 0) {
      // Not one the wave counts: he comes out with it and plays his set piece.
      LevelNode n =
          enemy(L::kAnimator, "LightRussianEntity", kGuardModel, L::kAnimatorAt,
                {{"m_startState", "14"},
                 {"m_setPieceAnimVesselName", std::to_string(assetkit::StringCRCNoCase(L::kSetPieceVessel))},
                 {"m_animName", std::to_string(assetkit::StringCRC(L::kSetPieceAnim))}});
      n.enabled = 0;
      n.visible = 0;
      characters.children.push_back(n);
    }
    area.children.push_back(characters);
  }
  yard.nodes.push_back(area);

  yard.nodes.push_back(StageSolid("floor", kFloorModel, 0, 0, 0));
  AddEdgeWalls(yard, "ailife");
  yard.nodes.push_back(StageProp("sky", "SkyBoxEntity", kSkyModel));
  for (int w = 0; w < L::kWaves; ++w) {
    const float* c = L::kWaveCoverAt[w];
    // Crate, cover point and enemy are placed from the same kWaveCoverAt entry, so moving it moves
    // the three together.
    yard.nodes.push_back(StageSolid("wave_crate_" + std::to_string(w), kCrateModel, c[0], c[1], c[2]));
  }
  // The patrols walk their rounds from their first points.
  for (int i = 0; i < 2; ++i) {
    yard.nodes.push_back(patrolPath(i));
    const float* c = L::kPatrolCentres[i];
    // The same corner as the first point in patrolPath; change the two together.
    const float start[3] = {c[0] - L::kPatrolHalf, 0.0f, c[2] - L::kPatrolHalf};
    yard.nodes.push_back(enemy(L::kPatrols[i], "LightRussianEntity", kGuardModel, start,
                               {{"m_startState", "7"}, {"m_assignedPath", L::kPatrolPaths[i]}}));
  }
  // The runner's path ends at his cover point behind a crate; he starts on it.
  {
    LevelNode path = straightPath(L::kRunnerPath, "EnemyPathEntity", L::kRunnerPoints, 3);
    // m_nmePathStart1 names the cover point node pushed next.
    path.cls.values = {{"m_pathUrgency", "2"}, {"m_endsAtCoverPoint", "1"}, {"m_nmePathStart1", L::kRunnerCover}};
    yard.nodes.push_back(path);
    yard.nodes.push_back(coverPoint(L::kRunnerCover, "CoverPointEntity", L::kRunnerCoverAt, -1));
    const float* c = L::kRunnerCoverAt;
    // Here the crate is placed from the cover point, 80 towards -z, the reverse of how the waves
    // do it.
    yard.nodes.push_back(StageSolid("runner_crate", kCrateModel, c[0], c[1], c[2] - 80.0f));
    yard.nodes.push_back(enemy(L::kRunner, "MediumRussianEntity", kGuardModel, L::kRunnerPoints[0],
                               {{"m_startState", "2"}, {"m_assignedPath", L::kRunnerPath}, {"m_endOfFollowPathState", "12"}}));
  }
  {
    LevelNode vessel = StageProp(L::kSetPieceVessel, "SetPieceEnemyAnimVessel", DemoCharacterLayout::kVesselModel);
    // Only the height is set, well below the y = 0 at which the patrols stand.
    vessel.position[1] = -500;
    yard.nodes.push_back(vessel);
  }
  yard.nodes.push_back(enemy(L::kGunman, "LightRussianEntity", kGuardModel, L::kGunmanAt, {{"m_startState", "1"}}));

  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "12"},
                              {"m_ammo2", std::to_string(L::kHeroShells)},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  // The half turn makes the hero face +z, towards the waves.
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  // This must come before the push below, which stores a copy: later changes to yard would not
  // reach the level.
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoAILife(assetkit::PackageWriter& allpaks, std::string* error) {
  // Called with a sector's name; a name matching neither test adds nothing. Guard and wave models
  // share one shape and differ in colour.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "ailife", L::kFloorLo, L::kFloorHi, kFloorModel);
      package.AddFile(kCrateModel, assetkit::ShadowBox({-80, 0, -50}, {80, 80, 50}, 0xFF705030).Build(),
                      {assetkit::Tag("ACTR")});
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      package.AddFile(kGuardModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kWaveModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF606010).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, aiLifeLevel(), fill, error);
}

// Appends to the caller's list and leaves what is already there.
void AppendAILifeFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\lv0stg0sound", "lv0stg0sound.bmp", "TEXR"});
}

}  // namespace demodata
