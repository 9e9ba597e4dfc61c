/*
 * Builds the demo stage in two matching halves: a level description made of nodes, and the
 * packages holding the models and meshes those nodes refer to. DemoStageLevel assembles the
 * sectors from small node builders, most of them resting on StageProp, and AddDemoStage passes the
 * result with a fill callback to AddStageLevel, which writes the level text and one package per
 * sector. The halves meet only through names: an actor, mesh or sector name used in a node must be
 * spelled the same where its file is added. The global sector goes in first, because the
 * checkpoint code is handed level.sectors[0].
 */
#include "tools/demodata/demostage.h"

#include <algorithm>

#include "game/world/sectorpackage.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_glass.h"
#include "tools/demodata/demo_combat.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_actions.h"
#include "tools/demodata/demo_armour.h"
#include "tools/demodata/demo_checkpoint.h"
#include "tools/demodata/demo_doors.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_vehicles.h"
#include "tools/demodata/demo_litter.h"
#include "tools/demodata/demo_setpiece.h"

namespace demodata {

using assetkit::LevelNode;

// The base of the other prop builders. It leaves the position untouched and names "<nomesh>" as
// the collision mesh, so a caller that wants a mesh replaces the whole record afterwards, as
// StageMeshSolid and AddEdgeWalls do.
LevelNode StageProp(const std::string& name, const std::string& className, const std::string& actor,
                    std::vector<std::pair<std::string, std::string>> values) {
  LevelNode n;
  n.kind = "prop";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, std::move(values)};
  n.record = assetkit::PropRecord({actor}, "<nomesh>");
  return n;
}

// Gives the same colour bytes and turn as the "sun" node that DemoStageLevel builds with its own
// light lambda; a change to one does not reach the other.
LevelNode DemoSun(const std::string& name) {
  LevelNode sun;
  sun.kind = "dynamic_directional";
  sun.name = name;
  for (int v : {0, 0, 128, 120, 100}) sun.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
  // A quaternion with w last, holding half angles: sin(22.5°) = 0.3826834 and cos(22.5°) =
  // 0.9238795, so the node turns by 45 degrees about x, in the negative sense.
  sun.rotation[0] = -0.3826834f, sun.rotation[3] = 0.9238795f;
  return sun;
}

// A vessel is an ordinary prop with a character model, so it is hidden by place alone: y = -500
// lies well under the yard's floor, whose underside is at -20.
LevelNode HiddenVessel(const std::string& name) {
  LevelNode vessel = StageProp(name, "EnemyAnimVessel", DemoCharacterLayout::kVesselModel,
                               {{"m_sWeap1", "22"}, {"m_sWeap2", "22"}});
  vessel.position[1] = -500;
  return vessel;
}

// Floor, walls and crates are destructables that collide and stop rays;
// unless given a health they never break.
LevelNode StageSolid(const std::string& name, const std::string& actor, float x, float y, float z,
                     std::vector<std::pair<std::string, std::string>> values) {
  // Box volumes around their models for collision and for rays.
  values.insert(values.begin(), {{"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}});
  // The unbreakable default goes in only when the caller gave no m_health, so the list never holds
  // two. The wooden crates pass 40 and stay breakable; the red and green crates pass nothing and
  // get -1.
  if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.first == "m_health"; }))
    values.insert(values.begin(), {"m_health", "-1"});
  LevelNode n = StageProp(name, "DestructableEntity", actor, std::move(values));
  n.position[0] = x, n.position[1] = y, n.position[2] = z;
  return n;
}

// Differs from StageSolid in the ray test: m_rayTestPrim 1 tests the named mesh where 2 tests the
// box, while m_collisionPrim stays 2. The health is fixed at -1, so such a solid cannot be made
// breakable through the arguments.
LevelNode StageMeshSolid(const std::string& name, const std::string& actor, const std::string& mesh, float x, float y,
                         float z, const std::string& className) {
  LevelNode n = StageProp(name, className, actor, {{"m_health", "-1"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "1"}});
  n.position[0] = x, n.position[1] = y, n.position[2] = z;
  // Replaces the "<nomesh>" record from StageProp. A CMES file called `mesh` has to be in the
  // package of the same sector; AddDemoStage adds those for floor, wall and ledge.
  n.record = assetkit::PropRecord({actor}, mesh);
  return n;
}

// Makes eight corners and twelve triangles. Each of lo's components must be below hi's: the faces
// are wound so that their right-hand normals point outwards, and swapping the bounds on one axis
// would turn them all inwards.
assetkit::Bytes BoxCollisionMesh(const std::array<float, 3>& lo, const std::array<float, 3>& hi, std::uint8_t material) {
  static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  assetkit::CmesGeometry g;
  // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z, set meaning hi. Corner 5
  // (binary 101) is hi x, lo y, hi z. The indices in kFaces rely on this numbering.
  for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  // Splits each four-cornered face along the diagonal from its first to its third corner: face {0,
  // 4, 6, 2} gives the triangles 0-4-6 and 0-6-2. Both keep the winding and carry the same
  // material.
  for (const auto& face : kFaces) {
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[1]), std::uint16_t(face[2])}, material});
    g.triangles.push_back({{std::uint16_t(face[0]), std::uint16_t(face[2]), std::uint16_t(face[3])}, material});
  }
  g.flags = 4;  // convex
  return assetkit::WriteCmesGrid(g, 1, 1, 1);
}

namespace {

// Edge walls stand a little outside the floor and well above a jump.
constexpr float kEdgeThickness = 50.0f, kEdgeHeight = 600.0f;

// The box of one wall, standing outside lo..hi with its inner face on the floor's edge. The two x
// walls reach kEdgeThickness further at both z ends and so close the corners; the z walls span
// only the floor's width. With the ground below, side 0 runs from (-1050, -20, -750) to (-1000,
// 600, 1050).
std::array<std::array<float, 3>, 2> edgeWall(int side, const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
  const float t = kEdgeThickness, top = hi[1] + kEdgeHeight;
  switch (side) {
    case 0: return {{{lo[0] - t, lo[1], lo[2] - t}, {lo[0], top, hi[2] + t}}};  // -x
    case 1: return {{{hi[0], lo[1], lo[2] - t}, {hi[0] + t, top, hi[2] + t}}};  // +x
    case 2: return {{{lo[0], lo[1], lo[2] - t}, {hi[0], top, lo[2]}}};          // -z
    default: return {{{lo[0], lo[1], hi[2]}, {hi[0], top, hi[2] + t}}};         // +z
  }
}

}  // namespace

// Adds the nodes only. AddEdgeWallMeshes must be called with the same prefix for the package of
// the same sector, or the walls name meshes that are not there.
void AddEdgeWalls(assetkit::LevelSector& sector, const std::string& prefix) {
  for (int side = 0; side < 4; ++side) {
    const std::string name = prefix + "_edge_" + std::to_string(side);
    // A solid that never breaks and has no model: characters meet its mesh
    // as they meet any prop, rays test nothing.
    LevelNode n = StageProp(name, "DestructableEntity", "",
                            {{"m_health", "-1"}, {"m_collisionPrim", "1"}, {"m_rayTestPrim", "0"}, {"m_recievesShadows", "0"}});
    // The node's own name doubles as the mesh name, and the actor list is empty so that nothing is
    // drawn. This replaces the record StageProp made from the empty actor name.
    n.record = assetkit::PropRecord({}, name);
    sector.nodes.push_back(n);
  }
}

// The extent is given here and not to AddEdgeWalls, so a wall's place lies entirely in its mesh
// while its node stays at the default position. The side number in the file name must count as it
// does there.
void AddEdgeWallMeshes(assetkit::PackageWriter& package, const std::string& prefix, const std::array<float, 3>& lo,
                       const std::array<float, 3>& hi) {
  for (int side = 0; side < 4; ++side) {
    const auto box = edgeWall(side, lo, hi);
    package.AddFile(prefix + "_edge_" + std::to_string(side), BoxCollisionMesh(box[0], box[1]), {assetkit::Tag("CMES")});
  }
}

namespace {

// The back wall answers shots as stone does (a hole and a puff); floor and
// ledge take shadows and splats but no bullet marks.
constexpr std::uint8_t kWallSurface = 3;

// The yard's floor and the arena's beyond it, walled in together.
constexpr std::array<float, 3> kGroundLo = {-1000.0f, -20.0f, -700.0f};
// The far x edge follows the fight layout, so the wall moves with the arena. The other five bounds
// repeat those of demo_floor in kBoxes and have to be changed together with them.
constexpr std::array<float, 3> kGroundHi = {DemoFightLayout::kArenaHi[0], 0.0f, 1000.0f};

// One box model of the main sector. The actor name is also the file name in the package; drawClass
// 3 puts the box in the blended third pass, which the pane uses.
struct Box {
  const char* actor;
  std::array<float, 3> lo, hi;
  std::uint32_t colour;
  int drawClass = 1;
};

const Box kBoxes[] = {
    {"demo_floor", {-1000, -20, -700}, {1000, 0, 1000}, DemoStageLayout::kFloorColour},
    {"demo_wall", {-1000, 0, 0}, {1000, 400, 40}, DemoStageLayout::kWallColour},
    {"demo_crate_red", {-60, 0, -60}, {60, 120, 60}, DemoStageLayout::kRedCrate},
    {"demo_crate_green", {-60, 0, -60}, {60, 120, 60}, DemoStageLayout::kGreenCrate},
    {"demo_crate_lit", {-60, 0, -60}, {60, 120, 60}, DemoStageLayout::kLitCrate},
    // The sky: a large box drawn around the eye without depth.
    {"demo_sky", {-4000, -4000, -4000}, {4000, 4000, 4000}, DemoStageLayout::kSkyColour},
    {"demo_pane", {-100, 0, -5}, {100, 250, 5}, DemoStageLayout::kPaneColour, 3},
    {"demo_ledge",
     {DemoStageLayout::kLedgeLo[0], DemoStageLayout::kLedgeLo[1], DemoStageLayout::kLedgeLo[2]},
     {DemoStageLayout::kLedgeHi[0], DemoStageLayout::kLedgeHi[1], DemoStageLayout::kLedgeHi[2]},
     DemoStageLayout::kLedgeColour},
    {"demo_crate_wood", {-50, 0, -50}, {50, 100, 50}, DemoStageLayout::kWoodCrateColour},
    {"demo_crate_wood_damaged", {-48, 0, -48}, {48, 80, 48}, DemoStageLayout::kDamagedCrateColour},
};

}  // namespace

// Joins the terms so that all must hold before the actions run. Both lists are taken by value and
// moved from, so a caller can pass temporaries or keep its own copies.
assetkit::LevelCondition StageCondition(std::vector<assetkit::LevelCall> terms, std::vector<assetkit::LevelCall> actions) {
  assetkit::LevelCondition c;
  for (assetkit::LevelCall& t : terms) {
    // The flag is read before the term is moved away, then stored on the operand too. A caller
    // therefore only has to set negate on the call itself.
    const int negate = t.negate;
    c.expression.operands.push_back({0, std::move(t), nullptr, negate});
  }
  c.actions = std::move(actions);
  // Each fires once.
  c.repeatMode = 1;
  c.deleteWhenDone = 1;
  return c;
}

LevelNode StageConditionNode(const std::string& name, assetkit::LevelCondition c) {
  LevelNode n;
  n.kind = "condition";
  n.name = name;
  n.hasCondition = true;
  n.condition = std::move(c);
  return n;
}

// Adds a package whose single file is a placeholder, since the engine refuses an empty one. The id
// is the CRC of the bank name with the top bit cleared, the same rule AddStageLevel uses for
// sector packages. On failure error is written without a null check, so it must point to a string.
bool AddEmptySoundBank(assetkit::PackageWriter& allpaks, const char* bank, std::string* error) {
  assetkit::PackageWriter p(assetkit::StringCRC(bank) & 0x7FFFFFFFu);
  p.AddFile("placeholder.txt", assetkit::Bytes{'e', 'm', 'p', 't', 'y', '\n'});
  if (allpaks.AddPackage(bank, p)) return true;
  *error = std::string("cannot add package ") + bank;
  return false;
}

// The negated term holds only while no checkpoint is active. Sector names start at the second
// argument of SetSectorsActive, and "0" fills the slots that name none, keeping the call at eleven
// arguments.
LevelNode StageStartSectorNode(const std::string& sector) {
  assetkit::LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
  notCheckpoint.negate = 1;
  return StageConditionNode(
      "start_sectors",
      StageCondition({notCheckpoint}, {{"SetSectorsActive", {"0", sector, "0", "0", "0", "0", "0", "0", "0", "0", "0"}}}));
}

// Sectors are filled as local objects and then copied into the level, so anything meant for a
// sector has to be added before its push_back, or through level.sectors afterwards.
assetkit::Level DemoStageLevel(const Options& options) {
  const int heroHealth = options.heroHealth;
  assetkit::Level level;
  level.ownPackages = 1;

  // The global sector: the script and the camera.
  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    // At once (not restarted from a checkpoint): the yard and the arena are wanted.
    assetkit::LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
    notCheckpoint.negate = 1;
    assetkit::LevelCondition start = StageCondition(
        {notCheckpoint},
        {{"SetSectorsActive", {"0", "main", DemoFightLayout::kSector, "0", "0", "0", "0", "0", "0", "0", "0"}}});
    global.nodes.push_back(StageConditionNode("start_sectors", start));
    // Once play runs, a crate standing in the trigger box shows the text.
    assetkit::LevelCondition inside = StageCondition({{"FuncOnGameStarted", {}}, {"FuncAnyEntityIsInsideTriggerBox", {"demo_trigger"}}},
                                                {{"DisplayOnScreenText", {std::to_string(DemoStageLayout::kTriggerTextIndex)}},
                                                 {"IncrementCounter", {"demo_counter", "1"}}});
    // Both terms are needed: the green crate already stands in the box when the level loads, so
    // without FuncOnGameStarted nothing would hold the text back until play runs.
    global.nodes.push_back(StageConditionNode("trigger_text", inside));
    // A crate entering the box counts too.
    assetkit::LevelCondition enter =
        StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {"demo_trigger"}}}, {{"IncrementCounter", {"demo_counter", "10"}}});
    // Adds 10 where the condition above adds 1, so the counter's total tells which of them fired:
    // 1, 10, or 11 for both.
    global.nodes.push_back(StageConditionNode("trigger_enter", enter));
    LevelNode counter;
    counter.kind = "refpoint";
    // The two IncrementCounter actions find the counter by this name.
    counter.name = "demo_counter";
    counter.hasClass = true;
    counter.cls = assetkit::LevelClass{"CounterEntity", 1, {}};
    global.nodes.push_back(counter);
    LevelNode camera;
    camera.kind = "camera";
    camera.name = "demo_camera";
    camera.hasClass = true;
    camera.cls = assetkit::LevelClass{"FixedCamera", 1, {}};
    // 0.8726646 radians is 50 degrees.
    camera.record = assetkit::CameraRecord(0.8726646f);
    camera.position[0] = DemoStageLayout::kEye[0];
    camera.position[1] = DemoStageLayout::kEye[1];
    camera.position[2] = DemoStageLayout::kEye[2];
    // Turned half way round about y: it looks along +z.
    camera.rotation[0] = 0, camera.rotation[1] = 1, camera.rotation[2] = 0, camera.rotation[3] = 0;
    global.nodes.push_back(camera);
  }
  level.sectors.push_back(global);

  // The stage's sector: floor, a wall, three crates, the sky, lights and the trigger.
  assetkit::LevelSector main;
  main.name = "main";
  main.colour1[0] = main.colour1[1] = main.colour1[2] = 96;
  // Floor, wall and ledge take shots, decals and shadows on meshes of their boxes.
  main.nodes.push_back(StageMeshSolid("floor", "demo_floor", "demo_floor_mesh", 0, 0, 0, "LandscapeEntity"));
  main.nodes.push_back(StageMeshSolid("back_wall", "demo_wall", "demo_wall_mesh", 0, 0, 800));
  main.nodes.push_back(StageSolid("crate_red", "demo_crate_red", -250, 0, 200));
  main.nodes.push_back(StageSolid("crate_green", "demo_crate_green", 250, 0, 200));
  const float* lit = DemoStageLayout::kLitCrateAt;
  main.nodes.push_back(StageSolid("crate_lit", "demo_crate_lit", lit[0], lit[1], lit[2], {{"m_lightmapLit", "1"}}));
  // The ledge the hero stands on, and the crates that break in front of it.
  main.nodes.push_back(StageMeshSolid("ledge", "demo_ledge", "demo_ledge_mesh", 0, 0, 0));
  // The swap to the damaged model comes at health 40 / 2 = 20. Passing m_health here is what keeps
  // StageSolid from making the crates unbreakable.
  for (int i = 0; i < 2; ++i) {
    const float* at = DemoStageLayout::kWoodCrateAt[i];
    main.nodes.push_back(StageSolid(DemoStageLayout::kWoodCrates[i], "demo_crate_wood", at[0], at[1], at[2],
                               {{"m_health", std::to_string(DemoStageLayout::kWoodCrateHealth)},
                                {"m_strength", std::to_string(DemoStageLayout::kWoodCrateStrength)},
                                {"m_swapObject1", "demo_crate_wood_damaged 1"},
                                {"m_swapHealth1", std::to_string(DemoStageLayout::kWoodCrateHealth / 2)},
                                {"m_visibleWhenDead", "0"}}));
  }
  // The hero, with his two weapons and the long gun's rounds in reserve.
  {
    // m_startWeapon 2 picks the second slot, m_sWeap2, which holds the long gun.
    LevelNode hero = StageProp(
        DemoStageLayout::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
        {{"m_playerType", "0"},
         {"m_playerControl", "0"},
         {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
         {"m_sWeap2", std::to_string(DemoStageLayout::kHeroLongGun)},
         {"m_ammo1", "12"},
         {"m_ammo2", std::to_string(DemoStageLayout::kHeroLongGunRounds)},
         {"m_startWeapon", "2"},
         {"m_numGrenades", "3"}});
    // A given health wins over armourPack, but the armour is zero in both cases. With neither
    // option no health or armour value is written and the class's own defaults apply.
    if (heroHealth > 0) {
      hero.cls.values.push_back({"m_health", std::to_string(heroHealth)});
      hero.cls.values.push_back({"m_armour", "0"});
    } else if (options.armourPack) {
      hero.cls.values.push_back({"m_armour", "0"});
    }
    for (int a = 0; a < 3; ++a) hero.position[a] = DemoStageLayout::kHeroAt[a];
    for (int a = 0; a < 4; ++a) hero.rotation[a] = DemoStageLayout::kHeroRotation[a];
    main.nodes.push_back(hero);
  }
  // The enemy animation vessel, out of the way under the floor.
  {
    main.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  // No collision or ray values are set here, unlike for the solids.
  LevelNode pane = StageProp("pane", "ScenicEntity", "demo_pane");
  pane.position[0] = DemoStageLayout::kPaneAt[0];
  pane.position[1] = DemoStageLayout::kPaneAt[1];
  pane.position[2] = DemoStageLayout::kPaneAt[2];
  main.nodes.push_back(pane);
  LevelNode sky = StageProp("sky", "SkyBoxEntity", "demo_sky");
  main.nodes.push_back(sky);
  // Lights: five bytes (the game reads 2, 3 and 4 as red, green and blue), then the point light's range.
  auto light = [](const char* kind, const char* name, bool range) {
    LevelNode n;
    n.kind = kind;
    n.name = name;
    for (int v : {0, 0, 128, 120, 100}) n.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
    if (range) n.record.push_back(assetkit::ParseLevelToken('f', "1500"));
    return n;
  };
  // The main light shines from above and behind the camera (its node turned
  // an eighth of a turn about x).
  LevelNode sun = light("dynamic_directional", "sun", false);
  sun.rotation[0] = -0.3826834f, sun.rotation[1] = 0, sun.rotation[2] = 0, sun.rotation[3] = 0.9238795f;
  main.nodes.push_back(sun);
  LevelNode lamp = light("dynamic_point", "lamp", true);
  lamp.position[1] = 300;
  main.nodes.push_back(lamp);
  LevelNode trigger;
  trigger.kind = "trigger_box";
  trigger.name = "demo_trigger";
  // Bounds around the node's position. At (250, 0, 200) the box covers x 150..350, y -50..200 and
  // z 100..300, which encloses the green crate (x 190..310, y 0..120, z 140..260); the red crate
  // at x = -250 is well outside.
  const float lo[3] = {-100, -50, -100}, hi[3] = {100, 200, 100};
  trigger.record = assetkit::TriggerBoxRecord(lo, hi);
  trigger.position[0] = 250, trigger.position[2] = 200;
  main.nodes.push_back(trigger);
  AddDemoGlassNodes(main);
  AddDemoVehicleNodes(main);
  AddDemoDoorNodes(main.nodes);
  if (options.armourPack) AddDemoArmourPack(main.nodes);
  AddDemoLitter(&main);
  AddDemoSetPieceNodes(main);
  // The prefix "yard" must match the one AddDemoStage passes to AddEdgeWallMeshes.
  AddEdgeWalls(main, "yard");
  // Needs the global sector already in the level and main not yet copied into it: the next line
  // copies main, and later changes to the local object would be lost.
  if (options.checkpoint) AddDemoCheckpoint(level.sectors[0], main);
  level.sectors.push_back(main);
  AddDemoFight(level, options.crowd, options.partnerExitPath);
  AddDemoCombat(level);
  return level;
}

// Writes the level file, then the sector packages in level order, and stops at the first failure.
// What was added before that stays in allpaks. fill must hold a function, as calling an empty
// std::function throws.
bool AddStageLevel(assetkit::PackageWriter& allpaks, const char* levelFile, const char* worldName,
                   const assetkit::Level& level, const StageSectorFiles& fill, std::string* error) {
  if (!allpaks.AddFile(levelFile, assetkit::WriteLevelText(level))) {
    *error = std::string("cannot add the level file ") + levelFile;
    return false;
  }
  for (const assetkit::LevelSector& sector : level.sectors) {
    char resource[256], name[300];
    // The package name is made in two steps, first the resource name from world and sector, then
    // the package name from that. The level's ownPackages flag goes into the first step, so it has
    // to be set before the level comes here.
    FormatSectorResourceName("", worldName, sector.name.c_str(), level.ownPackages != 0, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    // Clearing the top bit keeps the id within 31 bits: a CRC of 0x80000001 becomes 1.
    assetkit::PackageWriter package(assetkit::StringCRC(name) & 0x7FFFFFFFu);
    // Called for every sector, including those the callback has no files for; these get the
    // placeholder below.
    fill(sector.name, package);
    // An empty package is refused by the engine; keep one file in it.
    if (package.FileCount() == 0) package.AddFile("placeholder.txt", assetkit::Bytes{'-', '\n'});
    if (!allpaks.AddPackage(name, package)) {
      *error = std::string("cannot add package ") + name;
      return false;
    }
  }
  return true;
}

// The callback picks files by sector name, so renaming a sector in DemoStageLevel without changing
// the test here would leave its package with nothing but the placeholder.
bool AddDemoStage(assetkit::PackageWriter& allpaks, std::string* error, const Options& options) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == "main") {
      for (const Box& b : kBoxes) {
        package.AddFile(b.actor, assetkit::ShadowBox(b.lo, b.hi, b.colour, b.drawClass).Build(), {assetkit::Tag("ACTR")});
        // A std::string, so that the comparisons below look at the text and not at pointers, and
        // "_mesh" can be appended.
        const std::string actor = b.actor;
        // These are the three boxes placed with StageMeshSolid. The crates collide and stop rays
        // by their box volumes and need no mesh file.
        if (actor == "demo_floor" || actor == "demo_wall" || actor == "demo_ledge")
          package.AddFile(actor + "_mesh", BoxCollisionMesh(b.lo, b.hi, actor == "demo_wall" ? kWallSurface : 0), {assetkit::Tag("CMES")});
      }
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
      AddDemoGlassModels(package);
      AddYardPeopleFiles(package);
      AddDemoVehicleModels(package);
      AddDemoDoorModels(package);
      // Added whatever the options say, although the armour pack's node is placed only with
      // options.armourPack.
      AddDemoArmourModels(package);
      AddDemoSetPieceModels(package);
      // The walls belong to the main sector, yet their extent takes in the arena's floor as well,
      // so no wall stands between the two.
      AddEdgeWallMeshes(package, "yard", kGroundLo, kGroundHi);
    }
    if (sector == DemoFightLayout::kSector) {
      AddFightSectorFiles(package);
      AddDemoCombatFiles(package);
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, DemoStageLayout::kLevelFile, DemoStageLayout::kWorldName, DemoStageLevel(options), fill,
                       error);
}

// Appends and leaves earlier entries alone. NeededFile keeps bare pointers, which is fine for
// these string literals but would not be for names built at run time.
void AppendStageFiles(std::vector<NeededFile>& files) {
  for (const char* t : {"loading\\logo.bmp", "loading\\topborder.bmp", "loading\\loaderorange01.bmp",
                        "loading\\loaderorange02.bmp", "loading\\loaderorange03.bmp"})
    files.push_back({"general\\effects", t, "TEXR"});
  // The stage's own sound package (act 1, stage 1): it holds no sound yet.
  files.push_back({"general\\lv1stg1sound", "lv1stg1sound.bmp", "TEXR"});
}

// The position in the list is the index scripts use: the trigger's text must stay first to match
// kTriggerTextIndex. The stage has 13 strings, so the script yard's begin at index 13, and a new
// stage string shifts them all. Both lists are built on the first call, and the returned reference
// stays valid from then on.
const std::vector<std::pair<std::string, std::string>>& DemoStageStrings() {
  static const std::vector<std::pair<std::string, std::string>> strings = {
      {"STR_DEMO_TRIGGER", "The crate is in the box"},
      {"STR_LEVEL_ACT_1", "Act 1"},
      {"STR_FRONTEND_DESC_ACT1_STAGEI", "Demo stage"},
      {"STR_LEVEL1_MISSIONS_1A", "Look around the yard"},
      {"STR_LEVEL1_MISSIONS_1B", "Find the red crate"},
      {"STR_LEVEL1_MISSIONS_1C", "Find the green crate"},
      {"STR_TITLE_LOADING_3", "Loading"},
      {"STR_MENU_FIRE_PC", "Press Enter"},
      {"STR_WHODEAD_FAILURE", "Mission failed"},
      {"STR_WHODEAD_YOU", "You are dead"},
      {"STR_WHODEAD_PARTNER", "Your partner is dead"},
      {"STR_WHODEAD_RESTART", "Restart"},
      {"STR_WHODEAD_QUIT", "Quit"},
  };
  // The script yard's lines close the list: its script shows them by index.
  static const std::vector<std::pair<std::string, std::string>> withYard = [] {
    std::vector<std::pair<std::string, std::string>> all = strings;
    // DemoActionsStrings is called twice, so it has to return a reference to one lasting list;
    // iterators from two separate copies would not form a range.
    all.insert(all.end(), DemoActionsStrings().begin(), DemoActionsStrings().end());
    return all;
  }();
  return withYard;
}

}  // namespace demodata
