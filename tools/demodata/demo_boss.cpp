/*
 * Builds the arena of the Grell fight in two forms: a level text that places the nodes, and one
 * package per sector with models and tables. bossLevel makes the level in memory; AddDemoBossStage
 * writes it out and then walks the same sectors to fill their packages, so actor names have to
 * agree between the two. The fight's area, act points and run paths are tied together by name as
 * well, mostly through the constants of DemoBossLayout.
 */
#include "tools/demodata/demo_boss.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/characters/animnames.h"
#include "game/world/sectorpackage.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_speech.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using B = DemoBossLayout;

// Characters face their local -z, points their local +z: a half turn about y
// faces a point towards -z (towards the hero) and the hero towards +z.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Overwrites the rotation as well as the position, so kNoTurn has to be passed where no turn is
// wanted.
void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// A reference point without a class: it serves by its name alone, as the parent of the wave's
// points or characters.
LevelNode group(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

}  // namespace

// An act point for enemies (m_whoFor 2) of the area's wave 0, behind its
// crate: low cover (m_type 0) unless another type is given.
LevelNode GrellActPoint(const char* name, const float at[3], int type) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{"ActionPointEntity",
                               1,
                               {{"m_whoFor", "2"},
                                {"m_type", std::to_string(type)},
                                {"m_leanUp", "1"},
                                {"m_actionPointWave", "0"}}};
  place(n, at, kHalfTurn);
  return n;
}

// An action-mode path between two act points; its run animations (by their
// numbers in the boss table, from the first point and back) tell Grell to
// run it with his own animations instead of walking it.
LevelNode GrellRunPath(const std::string& name, const char* const names[2], const float* a, const float* b,
                       int runThere, int runBack) {
  using assetkit::ParseLevelToken;
  LevelNode n;
  n.kind = "spline";
  n.name = name;
  n.hasClass = true;
  // The act points are given by name and the ends by coordinates, so both have to come in the same
  // order: names[0] stands at a, names[1] at b. The run numbers index the checksum table directly
  // and have to be valid there.
  n.cls = assetkit::LevelClass{"ActionModePathEntity",
                               1,
                               {{"m_pathStart1", names[0]},
                                {"m_pathStart2", names[1]},
                                {"m_usePathAnims", "1"},
                                {"m_animNamePathStart", std::to_string(kBossAnimCRCs[runThere])},
                                {"m_animNamePathEnd", std::to_string(kBossAnimCRCs[runBack])}}};
  // From the TV's point at z 2420 to the one at z 2620, d is (0, 0, 200) and the length 200.
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // ParseLevelToken takes text, so numbers are printed first: a length of 200 goes in as
  // "200.000000" under 'f'.
  auto f = [](float v) { return ParseLevelToken('f', std::to_string(v)); };
  auto i32 = [](int v) { return ParseLevelToken('i', std::to_string(v)); };
  // The tokens carry no names, so the order of the pushes is the format: the length opens the
  // record and closes it, with the two end points and then their difference in between.
  n.record = {f(length), ParseLevelToken('s', "<noentclass>"), ParseLevelToken('s', "<noentclass>"), i32(2)};
  for (const float* p : {a, b})
    for (int k = 0; k < 3; ++k) n.record.push_back(f(p[k]));
  n.record.push_back(i32(1));
  for (int v : {0, 0, 1}) n.record.push_back(i32(v));
  for (float v : d) n.record.push_back(f(v));
  n.record.push_back(f(length));
  return n;
}

namespace {

// With `sofa` the second act point takes the sofa's name but keeps its place, and a third point
// halfway there joins in with a path of its own.
assetkit::Level bossLevel(bool sofa) {
  const char* const names[2] = {B::kActPoints[0], sofa ? B::kSofaPoint : B::kActPoints[1]};
  assetkit::Level level;
  // AddDemoBossStage reads this flag back when it forms the package names.
  level.ownPackages = 1;

  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    global.nodes.push_back(StageStartSectorNode(B::kSector));
    // The fight is on from the start: the area's wave (Grell) as a boss fight,
    // the hero keeping his free control.
    global.nodes.push_back(StageConditionNode(
        "fight_starts", StageCondition({{"FuncOnGameStarted", {}}},
                                       {{"ActivateActionPointModeAction", {B::kAreaNode, "1", "0", "0", "0", "1", B::kGrellNode}}})));
  }
  // The level takes a copy, so a condition added to `global` after this would be lost.
  level.sectors.push_back(global);

  assetkit::LevelSector room;
  room.name = B::kSector;
  room.colour1[0] = room.colour1[1] = room.colour1[2] = 96;
  // The area node first: the sector is the action area.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = B::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  // Once placed, the box covers y -450 to -350, far below the floor's underside at -20: the hero
  // does not touch it by walking about, and the condition fight_starts sets off the fight by the
  // area's name.
  const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
  area.record = assetkit::TriggerBoxRecord(lo, hi);
  const float areaAt[3] = {1380.0f, -400.0f, 2000.0f};
  place(area, areaAt, kNoTurn);
  // The two group names come from DemoFightLayout, as in the Castrel level. Each group has to be
  // filled before it is copied into the area.
  LevelNode points = group(DemoFightLayout::kWavePoints);
  for (int i = 0; i < 2; ++i) points.children.push_back(GrellActPoint(names[i], B::kActAt[i]));
  if (sofa) points.children.push_back(GrellActPoint(B::kBetweenPoint, B::kBetweenAt));
  area.children.push_back(points);
  LevelNode characters = group(DemoFightLayout::kWaveCharacters);
  // fight_starts names this node as its last argument, so both use kGrellNode.
  LevelNode grell = StageProp(B::kGrellNode, "GrellEntity", B::kGrellModel,
                              {{"m_partOfActionMode", "1"},
                               {"m_availableOutsideActionMode", "1"},
                               {"m_startState", "3"},
                               {"m_health", std::to_string(B::kGrellHealth)},
                               {"m_numHealthBars", std::to_string(B::kGrellHealthBars)},
                               {"m_sWeap1", std::to_string(B::kGrellWeapon)},
                               {"m_sWeap2", "22"},
                               {"m_startWeapon", "1"}});
  // Without a turn he faces -z, towards the hero. His y of 110 is the top of the platform, and z
  // 2700 puts him 80 behind the second act point.
  place(grell, B::kGrellAt, kNoTurn);
  characters.children.push_back(grell);
  area.children.push_back(characters);
  room.nodes.push_back(area);
  // The path ends at the second act point under either of its names, since names[1] follows
  // `sofa`; 40 is the run there and 39 the run back.
  room.nodes.push_back(GrellRunPath(B::kPath, names, B::kActAt[0], B::kActAt[1], 40, 39));
  if (sofa) {
    // The TV's way to the point between (run 44) and back (43).
    const char* const between[2] = {B::kActPoints[0], B::kBetweenPoint};
    // This path goes from z 2420 to z 2520, a length of 100, half that of the main one.
    room.nodes.push_back(GrellRunPath(std::string(B::kPath) + "_between", between, B::kActAt[0], B::kBetweenAt, 44, 43));
  }

  // The floor, wall and platform stand at the origin because kRoomBoxes gives their corners in
  // room coordinates; any other position here would shift them away from the layout's numbers.
  room.nodes.push_back(StageSolid("room_floor", "demo_grell_floor", 0, 0, 0));
  // AddDemoBossStage passes the same name "boss" to AddEdgeWallMeshes; the wall nodes and their
  // meshes have to share it.
  AddEdgeWalls(room, "boss");
  room.nodes.push_back(StageSolid("room_back_wall", "demo_grell_wall", 0, 0, 0));
  room.nodes.push_back(StageSolid("room_platform", "demo_grell_platform", 0, 0, 0));
  for (int i = 0; i < 2; ++i) {
    // The two crates share one actor and get their places from the nodes, 80 nearer to the hero
    // than the points: z 2340 for the point at 2420, z 2540 for the one at 2620.
    const float* at = B::kActAt[i];
    room.nodes.push_back(StageSolid(std::string("room_crate_") + std::to_string(i), "demo_grell_crate", at[0], at[1],
                                    at[2] - B::kCrateAhead));
  }
  {
    LevelNode hero = StageProp(B::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                               {{"m_playerType", "0"},
                                {"m_playerControl", "0"},
                                {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                {"m_sWeap2", std::to_string(DemoStageLayout::kHeroLongGun)},
                                {"m_ammo1", "12"},
                                {"m_ammo2", std::to_string(DemoStageLayout::kHeroLongGunRounds)},
                                {"m_startWeapon", "2"}});
    // The half turn lets him look along +z from z 1570, towards the platform's edge at z 2250.
    place(hero, B::kHeroAt, kHalfTurn);
    room.nodes.push_back(hero);
  }
  {
    room.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  auto light = [](const char* kind, const char* name, bool range) {
    LevelNode n;
    n.kind = kind;
    n.name = name;
    for (int v : {0, 0, 128, 120, 100}) n.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
    if (range) n.record.push_back(assetkit::ParseLevelToken('f', "2500"));
    return n;
  };
  LevelNode sun = light("dynamic_directional", "room_sun", false);
  // A turn of -45 degrees about x: 0.3826834 and 0.9238795 are the sine and cosine of 22.5
  // degrees, as a quaternion holds half the angle.
  sun.rotation[0] = -0.3826834f, sun.rotation[1] = 0, sun.rotation[2] = 0, sun.rotation[3] = 0.9238795f;
  room.nodes.push_back(sun);
  level.sectors.push_back(room);
  return level;
}

// A box mesh of the room, given by two opposite corners in room coordinates and stored under the
// actor name its StageSolid node asks for.
struct RoomBox {
  const char* actor;
  std::array<float, 3> lo, hi;
  std::uint32_t colour;
};
// The wall takes up the last 40 units of the room's depth, z 3130 to 3170, and rises to 400. It is
// worked out from the room's corners, so it moves along when they change.
const RoomBox kRoomBoxes[] = {
    {"demo_grell_floor", {B::kRoomLo[0], B::kRoomLo[1], B::kRoomLo[2]}, {B::kRoomHi[0], B::kRoomHi[1], B::kRoomHi[2]},
     0xFF504838},
    {"demo_grell_platform", {B::kPlatformLo[0], B::kPlatformLo[1], B::kPlatformLo[2]},
     {B::kPlatformHi[0], B::kPlatformHi[1], B::kPlatformHi[2]}, 0xFF605848},
    {"demo_grell_wall", {B::kRoomLo[0], 0.0f, B::kRoomHi[2] - 40.0f}, {B::kRoomHi[0], 400.0f, B::kRoomHi[2]}, 0xFF304060},
};

}  // namespace

// The enemy set keeps its order at the front, and a boss name already in the list is passed over,
// so the boss table adds no double entries.
std::vector<std::string> GrellSegmentNames() {
  std::vector<std::string> names = EnemySegmentNames();
  for (int i = 0; i < kBossAnimCount; ++i)
    if (std::find(names.begin(), names.end(), kBossAnimNames[i]) == names.end()) names.push_back(kBossAnimNames[i]);
  return names;
}

// Stops at the first failure it checks for and takes nothing back: after a false, allpaks may
// already hold the voice bank, the level file or the first sector's package.
bool AddDemoBossStage(assetkit::PackageWriter& allpaks, std::string* error, const Options& options) {
  // Grell's voice: his package of streamed lines is empty, so his hit and
  // death lines are samples of his sound bank.
  if (!AddBossVoiceBank(allpaks, "grellspeech", "grell", {"hit", "die"}, error)) return false;
  // One object gives both the level text and the list of packages, which keeps the sector names
  // the same in both.
  const assetkit::Level level = bossLevel(options.grellSofa);
  if (!allpaks.AddFile(B::kLevelFile, assetkit::WriteLevelText(level))) {
    *error = "cannot add the boss arena's level file";
    return false;
  }
  for (const assetkit::LevelSector& sector : level.sectors) {
    char resource[256], name[300];
    // The resource name has to be made first, as the package name is formed from it.
    FormatSectorResourceName("", B::kWorldName, sector.name.c_str(), level.ownPackages != 0, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    // The mask clears the top bit of the checksum, so the number also fits a signed 32-bit
    // integer: 0x80000001 becomes 1.
    assetkit::PackageWriter package(assetkit::StringCRC(name) & 0x7FFFFFFFu);
    if (sector.name == B::kSector) {
      AddEdgeWallMeshes(package, "boss", {B::kRoomLo[0], B::kRoomLo[1], B::kRoomLo[2]}, {B::kRoomHi[0], B::kRoomHi[1], B::kRoomHi[2]});
      for (const RoomBox& b : kRoomBoxes)
        package.AddFile(b.actor, assetkit::ShadowBox(b.lo, b.hi, b.colour).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(B::kGrellModel, CharacterModel(GrellSegmentNames(), CharacterBody::Whole, B::kGrellJacket).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector.name == "globalsector") AddAITableFiles(package);
    // Keeps a sector with nothing to store from ending up as an empty package.
    if (package.FileCount() == 0) package.AddFile("placeholder.txt", assetkit::Bytes{'-', '\n'});
    if (!allpaks.AddPackage(name, package)) {
      *error = std::string("cannot add package ") + name;
      return false;
    }
  }
  return true;
}

void AppendBossFiles(std::vector<NeededFile>& files) {
  // The arena is act 1, stage 3: its sound package holds no sound yet.
  files.push_back({"general\\lv1stg3sound", "lv1stg3sound.bmp", "TEXR"});
  static const char* const kThoughts[] = {
      "thoughts\\none.bmp",          "thoughts\\idle.bmp",          "thoughts\\followpath.bmp",
      "thoughts\\actionmode.bmp",    "thoughts\\moving.bmp",        "thoughts\\freeroaming.bmp",
      "thoughts\\collectweapon.bmp", "thoughts\\dead.bmp",          "thoughts\\patrol.bmp",
      "thoughts\\followplayer.bmp",  "thoughts\\searching.bmp",     "thoughts\\surrender.bmp",
      "thoughts\\hiding.bmp",        "thoughts\\none_internal.bmp", "thoughts\\shooting_internal.bmp",
      "thoughts\\undercover_internal.bmp", "thoughts\\waiting_internal.bmp", "thoughts\\peeking_internal.bmp",
      "thoughts\\moving_internal.bmp", "thoughts\\looking_internal.bmp", "thoughts\\default.bmp"};
  // The icons carry their subfolder in the file name; the package is the effects one that also
  // takes the blood textures.
  for (const char* t : kThoughts) files.push_back({"general\\effects", t, "TEXR"});
}

}  // namespace demodata
