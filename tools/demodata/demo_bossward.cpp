/*
 * Builds a fight in a ward that is taken away and brought back while the hero stays in the hall.
 * The conditions sit in the global sector, the hero and the two triggers in the hall, and the
 * fighters in the ward. The ward comes in and the fight starts; the away trigger leaves the hall
 * alone; the back trigger restores the ward and starts a timer, which wakes Grell and brings in
 * Tamsk. AddDemoBossWard then packs the files by sector, so the names used in nodes and packages
 * must agree.
 */
#include "tools/demodata/demo_bossward.h"

#include <array>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_audio.h"
#include "tools/demodata/demo_boss.h"
#include "tools/demodata/demo_bossstandoff.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_tamsk.h"
#include "tools/demodata/demo_yard.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoBossWardLayout;

// Characters face their local -z, points their local +z: a half turn about y
// faces a point towards the hero (-z) and the hero towards the ward (+z).
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// The identity quaternion in x, y, z, w order. A character placed with it keeps facing its local
// -z, towards the hero.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char* kHallFloor = "demo_ward_hall_floor";
constexpr const char* kWardFloor = "demo_ward_floor";
constexpr const char* kPlatform = "demo_ward_platform";
constexpr const char* kCrate = "demo_ward_crate";
constexpr const char* kSky = "demo_ward_sky";
// Distance from an action point to the middle of its crate, on the hero's side. The crate is 40
// deep, so its faces lie 60 and 100 from the point.
constexpr float kCrateAhead = 80.0f;
// The head's bone in the characters' skeleton (its node number).
constexpr std::uint8_t kHeadBone = 6;

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

LevelNode group(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

// Both triggers share one local box, so they differ just in name and place.
LevelNode trigger(const char* name, const float at[3]) {
  LevelNode n;
  n.kind = "trigger_box";
  n.name = name;
  n.record = assetkit::TriggerBoxRecord(L::kTriggerLo, L::kTriggerHi);
  place(n, at, kNoTurn);
  return n;
}

// Grell wears shooting goggles: a see-through band across his eyes, bound to
// the head, in a material of the late (see-through) draw class.
void addGoggles(assetkit::ActrSoftSkin& skin) {
  // The band is 16 wide, 4 high and 2 deep. It lies at negative z because characters face that
  // way.
  const float lo[3] = {-8.0f, 163.0f, -11.0f}, hi[3] = {8.0f, 167.0f, -9.0f};
  // A corner number holds one bit per axis: 1 for x, 2 for y, 4 for z, set for the high side.
  // Corner 5 is thus high x, low y, high z, or (8, 163, -9). The corners run so that the
  // right-hand rule gives the outward normal in the table below; reordering them would turn a face
  // inside out.
  constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Taken before the band is added, so that the run can count the new vertices apart from the
  // body's.
  const std::size_t first = skin.vertices.size();
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 1, 2, 0, 2, 3}) {
      // The quad is split into triangles 0-1-2 and 0-2-3. Corners are repeated instead of shared
      // because a vertex carries one normal and the faces need different ones.
      const int c = kFaces[f][k];
      assetkit::ActrSkinVertex v;
      v.x = c & 1 ? hi[0] : lo[0], v.y = c & 2 ? hi[1] : lo[1], v.z = c & 4 ? hi[2] : lo[2];
      v.nx = kNormals[f][0], v.ny = kNormals[f][1], v.nz = kNormals[f][2];
      v.weights = {1, 0, 0};
      // Index 0 points into the run's own bone list, whose single entry is kHeadBone; it is not a
      // skeleton node number. With the full weight on it, the band follows the head rigidly.
      v.bones = {0, 0, 0, 0};
      // The top byte is 0x70, where the solid colours in this stage have 0xFF; that is what lets
      // the eyes show through.
      v.diffuse = 0x7040C060;
      skin.vertices.push_back(v);
    }
  assetkit::ActrRun run;
  // Six faces of six vertices give 36, and so 12 triangles.
  run.vertexCount = std::uint16_t(skin.vertices.size() - first);
  run.primitiveCount = std::uint16_t(run.vertexCount / 3);
  run.bones = {kHeadBone};
  assetkit::ActrMaterial lens;
  lens.runs.push_back(run);
  skin.materials.push_back(lens);
  // Keeps the class's count in step with the material just appended; without it the list would
  // hold one more material than the counts cover.
  skin.classMaterials[2] += 1;
}

// The call takes eleven arguments: the clear flag, one sector name and nine filled with "0". With
// "1" the named sector is left alone, with "0" it is added to those already active.
std::vector<std::string> sectorArgs(const char* clear, const char* sector) {
  std::vector<std::string> args{clear, sector};
  for (int i = 0; i < 9; ++i) args.push_back("0");
  return args;
}

assetkit::Level wardLevel() {
  assetkit::Level level = YardLevel(L::kHall);
  // This reference points into level.sectors, so it must not be used once the hall is pushed
  // below, as the vector may move its elements.
  assetkit::LevelSector& global = level.sectors.front();
  {
    // Negated, so the ward is brought in when no checkpoint is active.
    assetkit::LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
    notCheckpoint.negate = 1;
    global.nodes.push_back(
        StageConditionNode("ward_in", StageCondition({notCheckpoint},
                                                     {{"SetSectorsActive", sectorArgs("0", L::kWard)}})));
    LevelNode timer = group(L::kTimer);
    timer.hasClass = true;
    timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
    global.nodes.push_back(timer);
    // The fight is on from the start (Grell's wave as a boss fight, the hero
    // keeping his free control), and the guard falls.
    global.nodes.push_back(StageConditionNode(
        "ward_starts",
        StageCondition({{"FuncOnGameStarted", {}}},
                       {{"ActivateActionPointModeAction", {L::kAreaNode, "1", "0", "0", "0", "1", L::kGrellNode}},
                        {"HitDestructable", {L::kGuardNode, "1000"}},
                        {"PlaySampleAction", {L::kWardSound, ""}}})));
    // While the ward is away the level tells Grell to rest: he takes it up
    // as his model is bound again, standing.
    global.nodes.push_back(StageConditionNode(
        "ward_out", StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {L::kAwayTrigger}}},
                                   {{"SetSectorsActive", sectorArgs("1", L::kHall)},
                                    {"SetCharacterAIStateAction", {"1", L::kGrellNode}}})));
    // The timer starts here and not with play, so the wake and arrival times count from the ward's
    // return, however long it was away.
    global.nodes.push_back(StageConditionNode(
        "ward_returns", StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {L::kBackTrigger}}},
                                       {{"SetSectorsActive", sectorArgs("0", L::kWard)},
                                        {"StartTimer", {L::kTimer, "0", "0"}}})));
    const auto at = [](float seconds) {
      return assetkit::LevelCall{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}};
    };
    // Grell is moved to his first action point, the open one behind a crate, once the ward has
    // been back for kWakeAt seconds. The sound is asked for again because its sample belongs to
    // the ward's package, which went away with the ward.
    global.nodes.push_back(StageConditionNode(
        "ward_grell_wakes",
        StageCondition({at(L::kWakeAt)}, {{"TeleportCharacterToActionPointAction", {L::kGrellNode, L::kActPoints[0]}},
                                           {"PlaySampleAction", {L::kWardSound, ""}}})));
    global.nodes.push_back(StageConditionNode(
        "ward_tamsk_comes", StageCondition({at(L::kTamskComesAt)}, {{"ActivateCharacter", {L::kTamskNode}}})));
  }

  assetkit::LevelSector hall = YardSector(L::kHall, "wardhall", kHallFloor, kSky);
  // Both triggers live in the hall because it stays active throughout; in the ward, the back
  // trigger would vanish along with the sector it is meant to restore.
  hall.nodes.push_back(trigger(L::kAwayTrigger, L::kAwayAt));
  hall.nodes.push_back(trigger(L::kBackTrigger, L::kBackAt));
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "12"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  // Without the half turn the hero would face -z, away from the ward.
  place(hero, L::kHeroAt, kHalfTurn);
  hall.nodes.push_back(hero);
  EndYard(hall);
  level.sectors.push_back(hall);

  assetkit::LevelSector ward;
  ward.name = L::kWard;
  ward.colour1[0] = ward.colour1[1] = ward.colour1[2] = 96;
  // The area node first: the sector is the action area.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
  // At y -400 the box spans -450 to -350. The fight does not wait for someone to enter it: the
  // ward_starts condition activates the area by its node name.
  area.record = assetkit::TriggerBoxRecord(lo, hi);
  const float areaAt[3] = {0.0f, -400.0f, 1200.0f};
  place(area, areaAt, kNoTurn);
  LevelNode points = group(DemoFightLayout::kWavePoints);
  // His first point is open: he stands there behind his crate and fires over it.
  for (int i = 0; i < 2; ++i) {
    // Index 0 gets 2, the open kind, and index 1 gets 0. The group value is added to the copy
    // inside the list, so it has to follow this push directly.
    points.children.push_back(GrellActPoint(L::kActPoints[i], L::kActAt[i], i == 0 ? 2 : 0));
    // Out of the groups Tamsk takes his positions from.
    points.children.back().cls.values.push_back({"m_group", "9"});
  }
  for (int p = 0; p < 5; ++p)
    points.children.push_back(TamskPositionPoint("ward_tamsk_pos_" + std::to_string(p), p, L::kTamskPositions[p]));
  area.children.push_back(points);
  LevelNode characters = group(DemoFightLayout::kWaveCharacters);
  LevelNode grell = StageProp(L::kGrellNode, "GrellEntity", L::kGrellModel,
                              {{"m_partOfActionMode", "1"},
                               {"m_availableOutsideActionMode", "1"},
                               {"m_startState", "3"},
                               {"m_health", std::to_string(L::kGrellHealth)},
                               {"m_numHealthBars", "1"},
                               {"m_sWeap1", "5"},
                               {"m_sWeap2", "22"},
                               {"m_startWeapon", "1"}});
  place(grell, L::kGrellAt, kNoTurn);
  characters.children.push_back(grell);
  area.children.push_back(characters);
  ward.nodes.push_back(area);
  // The path joins the two action points, so names and positions are passed in the same order,
  // first point first.
  ward.nodes.push_back(GrellRunPath(L::kPath, L::kActPoints, L::kActAt[0], L::kActAt[1], 40, 39));
  ward.nodes.push_back(StageSolid("ward_floor", kWardFloor, 0, 0, 0));
  AddEdgeWalls(ward, "wardroom");
  ward.nodes.push_back(StageSolid("ward_platform", kPlatform, 0, 0, 0));
  // Both crates share one model built around its own origin, unlike the floor and platform, which
  // are modelled in place. Using the point's own y keeps a crate level with the man behind it.
  for (int i = 0; i < 2; ++i) {
    const float* at = L::kActAt[i];
    ward.nodes.push_back(
        StageSolid(std::string("ward_crate_") + std::to_string(i), kCrate, at[0], at[1], at[2] - kCrateAhead));
  }
  LevelNode vadrik = StageProp(L::kVadrikNode, "VadrikEntity", L::kVadrikModel,
                               {{"m_health", "100"}, {"m_numHealthBars", "1"}, {"m_sWeap1", "22"}, {"m_sWeap2", "22"}});
  place(vadrik, L::kVadrikAt, kNoTurn);
  ward.nodes.push_back(vadrik);
  LevelNode tamsk = StageProp(L::kTamskNode, "KasemboEntity", L::kTamskModel,
                              {{"m_health", "20000"}, {"m_numHealthBars", "1"}, {"m_sWeap1", "17"}, {"m_sWeap2", "22"},
                               {"m_startWeapon", "1"}});
  // He waits at the last of his five positions, so he is already in place when the timer activates
  // him.
  place(tamsk, L::kTamskPositions[4], kNoTurn);
  // Disabled and hidden until the ward_tamsk_comes condition calls ActivateCharacter on this node
  // name.
  tamsk.enabled = 0;
  tamsk.visible = 0;
  ward.nodes.push_back(tamsk);
  LevelNode guard =
      StageProp(L::kGuardNode, "LightRussianEntity", L::kGuardModel, {{"m_startState", "0"}, {"m_health", "40"}});
  // His health is 40 and the ward_starts condition hits him for 1000, so he falls as the fight
  // begins.
  place(guard, L::kGuardAt, kNoTurn);
  ward.nodes.push_back(guard);
  ward.nodes.push_back(DemoSun("ward_sun"));
  // The push copies the ward, so its nodes must be complete by here.
  level.sectors.push_back(ward);
  return level;
}

void addBox(assetkit::PackageWriter& package, const char* actor, std::array<float, 3> lo, std::array<float, 3> hi,
            std::uint32_t colour) {
  package.AddFile(actor, assetkit::ShadowBox(lo, hi, colour).Build(), {assetkit::Tag("ACTR")});
}

}  // namespace

bool AddDemoBossWard(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kHall) {
      AddYardFloorFiles(package, "wardhall", L::kHallLo, L::kHallHi, kHallFloor);
      AddYardSkyFile(package, kSky);
      AddYardCharacterFiles(package);
    }
    if (sector == L::kWard) {
      // One pair of corners serves both the edge walls and the floor, which keeps the walls on the
      // floor's edge when the ward is resized.
      const std::array<float, 3> lo{L::kWardLo[0], L::kWardLo[1], L::kWardLo[2]};
      const std::array<float, 3> hi{L::kWardHi[0], L::kWardHi[1], L::kWardHi[2]};
      AddEdgeWallMeshes(package, "wardroom", lo, hi);
      addBox(package, kWardFloor, lo, hi, 0xFF504838);
      addBox(package, kPlatform, {L::kPlatformLo[0], L::kPlatformLo[1], L::kPlatformLo[2]},
             {L::kPlatformHi[0], L::kPlatformHi[1], L::kPlatformHi[2]}, 0xFF605848);
      addBox(package, kCrate, {-60.0f, 0.0f, -20.0f}, {60.0f, 50.0f, 20.0f}, 0xFF704818);
      // The goggles are added to the writer's skin in place, so this has to happen before Build
      // turns it into file data.
      assetkit::ActrWriter grell = CharacterModel(GrellSegmentNames(), CharacterBody::Whole, L::kGrellJacket);
      addGoggles(grell.SoftSkin());
      package.AddFile(L::kGrellModel, grell.Build(), {assetkit::Tag("ACTR")});
      package.AddFile(L::kVadrikModel,
                      CharacterModel(StandoffSegmentNames(), CharacterBody::Whole, L::kVadrikJacket).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kTamskModel, TamskModel().Build(), {assetkit::Tag("ACTR")});
      // Tamsk's grenade and the minigun he drops.
      addBox(package, "grenade.obe", {-5, -5, -5}, {5, 5, 5}, 0xFF203020);
      // The origin is at the bottom near one end: 60 of the 70 length runs towards -z, the way
      // characters face.
      addBox(package, "models\\chaingun.obe", {-10, 0, -60}, {10, 15, 10}, 0xFF303030);
      package.AddFile(L::kGuardModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kWardSound, DemoSample(L::kWardSound), {assetkit::Tag("SAMP")});
    }
    // The AI tables go with the global sector, apart from the ward, whose package comes and goes
    // during play.
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, wardLevel(), fill, error);
}

}  // namespace demodata
