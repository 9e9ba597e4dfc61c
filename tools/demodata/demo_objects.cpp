#include "tools/demodata/demo_objects.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_glass.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoObjectsLayout;
using Values = std::vector<std::pair<std::string, std::string>>;

void place(LevelNode& n, const float at[3]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
}

LevelNode prop(const std::string& name, const std::string& className, const std::string& actor, const float at[3],
               Values values) {
  LevelNode n = StageProp(name, className, actor, std::move(values));
  place(n, at);
  return n;
}

LevelNode refpoint(const std::string& name, const std::string& className, const float at[3], Values values = {}) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, std::move(values)};
  place(n, at);
  return n;
}

struct Model {
  const char* actor;
  std::array<float, 3> lo, hi;
  std::uint32_t colour;
  int drawClass = 1;
};

const Model kModels[] = {
    {"demo_ws_floor", {L::kFloorLo[0], L::kFloorLo[1], L::kFloorLo[2]}, {L::kFloorHi[0], L::kFloorHi[1], L::kFloorHi[2]},
     0xFF505050},
    {"demo_ws_can", {-12, 0, -12}, {12, 40, 12}, L::kCanColour},
    {"demo_ws_pool", {-150, 0, -120}, {150, 3, 120}, 0xC0184878},
    {"demo_ws_charge", {-20, 0, -20}, {20, 30, 20}, 0xFF802000},
    {"demo_ws_barrel", {-40, 0, -40}, {40, 400, 40}, 0xFF602020},
    {"demo_ws_painting", {-60, -40, -4}, {60, 40, 0}, L::kPaintingColour},
    {"demo_ws_painting_down", {-40, -30, -4}, {40, 30, 0}, L::kPaintingsColour[0]},
    {"demo_ws_painting_swing", {-40, -30, -4}, {40, 30, 0}, L::kPaintingsColour[1]},
    {"demo_ws_crate", {-40, 0, -40}, {40, 80, 40}, 0xFF705020},
    {"demo_ws_pack", {-15, 0, -10}, {15, 20, 10}, 0xFFA0A0A0},
    {"demo_ws_clue", {-10, 0, -10}, {10, 12, 10}, 0xC0E0E0E0, 3},
    {"demo_ws_foliage", {-40, 0, -40}, {40, 160, 40}, L::kFoliageColour, 3},
    {"demo_ws_light", {-10, 0, -10}, {10, 220, 10}, 0xFF303030},
    {"demo_ws_heli", {-120, -40, -60}, {120, 40, 60}, 0xFF208080, 2},
    {"demo_ws_body", {-25, 0, -25}, {25, 150, 25}, L::kBodyColour},
    {"demo_ws_lock", {-8, 0, -8}, {8, 16, 8}, 0xFFB0B000},
    {"demo_ws_switch", {-10, 0, -10}, {10, 40, 10}, 0xFF2040A0},
};

// A condition of the script: once the workshop's timer has passed `at` seconds.
LevelNode at(const std::string& name, float seconds, std::vector<LevelCall> actions) {
  return StageConditionNode(name, StageCondition({{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}}}, std::move(actions)));
}

assetkit::Level objectsLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  global.nodes.push_back(refpoint(L::kTimer, "TimerEntity", L::kHeroAt));
  global.nodes.push_back(StageConditionNode(
      "workshop_starts", StageCondition({{"FuncOnGameStarted", {}}},
                                        {{"StartTimer", {L::kTimer, "0", "0"}},
                                         {"SetDoorOneWayAction", {L::kPadlockDoor, "1"}}})));
  const float t = L::kFirstHit;
  global.nodes.push_back(at("hit_pane", t, {{"HitDestructable", {L::kShatter, "100"}}}));
  global.nodes.push_back(at("hit_can", t + 1, {{"HitDestructable", {L::kCan, "10"}}}));
  global.nodes.push_back(at("hit_painting", t + 2,
                            {{"HitDestructable", {L::kPainting, "100"}},
                             {"HitDestructable", {L::kPaintings[0], "100"}},
                             {"HitDestructable", {L::kPaintings[1], "100"}}}));
  global.nodes.push_back(at("hit_crate", t + 3, {{"HitDestructable", {L::kCrate, "100"}}}));
  global.nodes.push_back(at("hit_van", t + 3.5f, {{"HitDestructable", {L::kVan, "10"}}}));
  global.nodes.push_back(at("hit_padlock", t + 4, {{"HitDestructable", {L::kPadlock, "100"}}}));
  global.nodes.push_back(at("open_padlock_door", t + 5, {{"OpenDoorAction", {L::kPadlockDoor}}}));
  global.nodes.push_back(StageConditionNode("shut_padlock_door",
                                            StageCondition({{"FuncCheckTimer", {L::kTimer, std::to_string(t + 7)}},
                                                            {"FuncDoorIsOpen", {L::kPadlockDoor}}},
                                                           {{"CloseDoorAction", {L::kPadlockDoor}}})));
  // The hero's way down the lane: into the sphere round the clue, across the
  // plane over the lane; each brushes the foliage beside it.
  global.nodes.push_back(StageConditionNode(
      "into_the_sphere", StageCondition({{"FuncOnTriggerSphereEnter", {L::kHeroNode, L::kSphere}}},
                                        {{"HitDestructable", {L::kFoliage, "1"}}})));
  global.nodes.push_back(StageConditionNode(
      "across_the_plane", StageCondition({{"FuncOnTriggerPlaneCrossed", {L::kHeroNode, L::kPlane}}},
                                         {{"HitDestructable", {"foliage_far", "2"}}})));
  level.sectors.push_back(global);

  assetkit::LevelSector ws;
  ws.name = L::kSector;
  ws.colour1[0] = ws.colour1[1] = ws.colour1[2] = 96;
  ws.nodes.push_back(StageMeshSolid("ws_floor", "demo_ws_floor", "demo_ws_floor_mesh", 0, 0, 0, "LandscapeEntity"));
  AddEdgeWalls(ws, "workshop");
  {
    LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                               {{"m_playerType", "0"},
                                {"m_playerControl", "0"},
                                {"m_sWeap1", "0"},
                                {"m_sWeap2", "22"},
                                {"m_ammo1", "12"},
                                {"m_startWeapon", "1"},
                                {"m_armour", "0"}});
    place(hero, L::kHeroAt);
    // Turned half way round about y: characters face their local -z.
    hero.rotation[0] = 0, hero.rotation[1] = 1, hero.rotation[2] = 0, hero.rotation[3] = 0;
    ws.nodes.push_back(hero);
    ws.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  // A shallow pool across the lane ahead of where the hero stops: its
  // surface is water, which a shot splashes and carries on under.
  ws.nodes.push_back(StageMeshSolid(L::kPool, "demo_ws_pool", "demo_ws_pool_mesh", L::kPoolAt[0], L::kPoolAt[1],
                                    L::kPoolAt[2]));
  // A laser beam across the lane at waist height: the hero who walks into it
  // sets off the charge it guards (its child), off to the side.
  {
    static constexpr float kBeam[2][3] = {{-200, 100, L::kLaserZ}, {200, 100, L::kLaserZ}};
    LevelNode beam = straightPath(L::kLaser, "LaserBeamEntity", kBeam, 2);
    beam.cls.values = {{"m_childKill", "1"}, {"m_supportKill", "0"}, {"m_supportMonitor", "0"}};
    const float chargeAt[3] = {450.0f, 0.0f, L::kLaserZ};
    beam.children.push_back(prop(L::kCharge, "ExplodableEntity", "demo_ws_charge", chargeAt,
                                 {{"m_health", "10"},
                                  {"m_collisionPrim", "2"},
                                  {"m_rayTestPrim", "2"},
                                  {"m_effectName", DemoExplosionEffect()},
                                  {"m_visibleWhenDead", "0"},
                                  {"m_explosionRange", "150"},
                                  {"m_explosionStrength", "10"},
                                  {"m_explosionScale", "1"}}));
    ws.nodes.push_back(beam);
  }
  // A pane that bursts into falling pieces.
  ws.nodes.push_back(prop(L::kShatter, "ShatterEntity", DemoGlassLayout::kWindowModel, L::kShatterAt, {}));
  // A van (a kind that does not burn) whose windscreen blows out when it is hit.
  ws.nodes.push_back(prop(L::kVan, "VehicleEntity", "demo_ws_van", L::kVanAt,
                          {{"m_vehicleType", "2"},
                           {"m_health", "200"},
                           {"m_baseColour", "150 190 255 150"},
                           {"m_envTexture", "0"},
                           {"m_collisionPrim", "2"},
                           {"m_rayTestPrim", "1"}}));
  // A barrel of wine on the lane, in the hero's sights: a shot holes it and
  // the wine gushes out until its level falls below the hole.
  ws.nodes.push_back(prop(L::kBarrel, "BarrelEntity", "demo_ws_barrel", L::kBarrelAt,
                          {{"m_health", "-1"}, {"m_liquidAmount", "1"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "1"}}));
  ws.nodes.back().record = assetkit::PropRecord({"demo_ws_barrel"}, "demo_ws_barrel_mesh");
  // A can that flies off when hit, a painting that drops off its hook.
  ws.nodes.push_back(prop(L::kCan, "CanEntity", "demo_ws_can", L::kCanAt, {{"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}}));
  ws.nodes.push_back(prop(L::kPainting, "PaintingEntity", "demo_ws_painting", L::kPaintingAt,
                          {{"m_health", "10"}, {"m_canFallForward", "1"}, {"m_rayTestPrim", "2"}}));
  // Two more paintings beside it: one drops straight down, one swings on its nail.
  const char* const modes[2] = {"m_canFallDown", "m_canSwing"};
  const char* const actors[2] = {"demo_ws_painting_down", "demo_ws_painting_swing"};
  for (int i = 0; i < 2; ++i)
    ws.nodes.push_back(prop(L::kPaintings[i], "PaintingEntity", actors[i], L::kPaintingsAt[i],
                            {{"m_health", "10"}, {modes[i], "1"}, {"m_rayTestPrim", "2"}}));
  // A crate holding an armour pack, which pops out when it breaks.
  ws.nodes.push_back(prop(L::kCrate, "DestructableEntity", "demo_ws_crate", L::kCrateAt,
                          {{"m_health", "20"},
                           {"m_collisionPrim", "2"},
                           {"m_rayTestPrim", "2"},
                           {"m_visibleWhenDead", "0"},
                           {"m_deathPickup", L::kCratePack}}));
  // A flock of birds settled on the crate: the blow on the crate scatters it.
  {
    char effect[16];
    std::snprintf(effect, sizeof effect, "0x%08x", assetkit::StringCRC("demo_flock"));
    const float flockAt[3] = {L::kCrateAt[0], 120.0f, L::kCrateAt[2]};
    ws.nodes.push_back(refpoint(L::kFlock, "EffectEntity", flockAt,
                                {{"m_effectName", effect}, {"m_triggered", "0"}, {"m_time", "-1"},
                                 {"m_influencingNode", L::kCrate}}));
  }
  ws.nodes.push_back(prop(L::kCratePack, "PowerUpEntity", "demo_ws_pack", L::kCrateAt,
                          {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_armourGain", "50"}}));
  // A clue on the lane, glinting (its model is seen through, so it is drawn
  // in the third pass, where the glint is), with a gas mask in it.
  ws.nodes.push_back(prop(L::kClue, "PowerUpEntity", "demo_ws_clue", L::kClueAt,
                          {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_clue", "1"}, {"m_gasMask", "1"}}));
  // Foliage by the lane: it sways, rustles as the hero brushes past and is
  // drawn after the world, farthest first.
  ws.nodes.push_back(prop(L::kFoliage, "LandscapeEntity", "demo_ws_foliage", L::kFoliageAt,
                          {{"m_health", "-1"}, {"m_alphaSortMe", "1"}, {"m_wobbleMe", "1"}, {"m_wobbleAmount", "6"}}));
  {
    const float nearer[3] = {L::kFoliageAt[0] + 180.0f, 0.0f, L::kFoliageAt[2] + 250.0f};
    ws.nodes.push_back(prop("foliage_far", "LandscapeEntity", "demo_ws_foliage", nearer,
                            {{"m_health", "-1"}, {"m_alphaSortMe", "1"}, {"m_wobbleMe", "1"}, {"m_wobbleAmount", "4"},
                             {"m_wobbleOffsetX", "3"}}));
  }
  // Traffic lights either side of the lane: one of them glows on it.
  for (int i = 0; i < 2; ++i) {
    const float where[3] = {i == 0 ? 300.0f : -300.0f, 0.0f, -450.0f};
    ws.nodes.push_back(prop("trafficlights " + std::to_string(i), "TrafficLightEntity", "demo_ws_light", where,
                            {{"m_health", "-1"}}));
  }
  // The padlock door at the lane's end, its padlock its first child; the
  // switch at the hero's start posts its prompt while he stands in its box.
  {
    LevelNode door = prop(L::kPadlockDoor, "DoorEntity", "demo_door", L::kPadlockDoorAt,
                          {{"m_health", "-1"}, {"m_doorType", "2"}, {"m_playerDoor", "1"}});
    door.record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node: the swing
    const float lockAt[3] = {L::kPadlockDoorAt[0] - 10.0f, 30.0f, L::kPadlockDoorAt[2]};
    door.children.push_back(prop(L::kPadlock, "DestructableEntity", "demo_ws_lock", lockAt,
                                 {{"m_health", "10"}, {"m_rayTestPrim", "2"}, {"m_visibleWhenDead", "0"}}));
    ws.nodes.push_back(door);
    const float switchAt[3] = {L::kHeroAt[0] + 80.0f, 0.0f, L::kHeroAt[2]};
    ws.nodes.push_back(prop(L::kDoorSwitch, "DoorSwitchEntity", "demo_ws_switch", switchAt,
                            {{"m_health", "-1"}, {"m_door", L::kPadlockDoor}, {"m_triggerBox", L::kSwitchBox}}));
    LevelNode box;
    box.kind = "trigger_box";
    box.name = L::kSwitchBox;
    const float lo[3] = {-100, -50, -100}, hi[3] = {100, 200, 100};
    box.record = assetkit::TriggerBoxRecord(lo, hi);
    place(box, L::kHeroAt);
    ws.nodes.push_back(box);
  }
  ws.nodes.push_back(refpoint(L::kLockedMarker, "LockedDoorEntity", L::kLockedMarkerAt, {{"m_iconRadius", "1"}}));
  {
    LevelNode sphere;
    sphere.kind = "trigger_sphere";
    sphere.name = L::kSphere;
    sphere.record = assetkit::TriggerSphereRecord(100.0f);
    place(sphere, L::kClueAt);
    ws.nodes.push_back(sphere);
    // Upright across the lane: its own y (the side it tells) along the lane.
    LevelNode plane;
    plane.kind = "trigger_plane";
    plane.name = L::kPlane;
    plane.record = assetkit::TriggerPlaneRecord(400.0f, 400.0f, 1);
    const float planeAt[3] = {0.0f, 0.0f, L::kPlaneZ};
    place(plane, planeAt);
    plane.rotation[0] = 0.7071068f, plane.rotation[1] = 0, plane.rotation[2] = 0, plane.rotation[3] = 0.7071068f;
    ws.nodes.push_back(plane);
  }
  // The helicopter flies a square loop above the far end; its model's mesh is
  // of the second pass.
  {
    const float heliAt[3] = {-400.0f, 500.0f, 700.0f};
    LevelNode heli = prop(L::kHeli, "HelicopterEntity", "demo_ws_heli", heliAt, {{"m_health", "-1"}});
    static constexpr float kLoop[5][3] = {
        {-400, 500, 700}, {400, 500, 700}, {400, 500, 300}, {-400, 500, 300}, {-400, 500, 700}};
    heli.children.push_back(straightPath("heli_loop", "SplineEntity", kLoop, 5));
    ws.nodes.push_back(heli);
  }
  // Two boxes of a simulation, one on the other, held together by a hinge
  // beside the barrel; they sleep until shot.
  {
    const float* simAt = L::kStackAt;
    LevelNode sim = refpoint("ws_simulation", "SimulationEntity", simAt, {{"m_createGroundPlane", "1"}});
    for (int i = 0; i < 2; ++i) {
      const float bodyAt[3] = {simAt[0], float(i) * 150.0f, simAt[2]};
      sim.children.push_back(prop("ws_body_" + std::to_string(i), "SimulationBodyEntity", "demo_ws_body", bodyAt,
                                  {{"m_primType", "1"},
                                   {"m_mass", "1"},
                                   {"m_collision", "1"},
                                   {"m_moving", "1"},
                                   {"m_enableWhenShot", "1"},
                                   {"m_health", "-1"},
                                   {"m_collisionPrim", "2"},
                                   {"m_rayTestPrim", "1"}}));
      sim.children.back().record = assetkit::PropRecord({"demo_ws_body"}, "demo_ws_body_mesh");
    }
    const float jointAt[3] = {simAt[0], 150.0f, simAt[2]};
    sim.children.push_back(refpoint("ws_joint", "SimulationJointEntity", jointAt,
                                    {{"m_jointType", "7"}, {"m_body1", "ws_body_0"}, {"m_body2", "ws_body_1"},
                                     {"m_frictionScale", "1"}}));
    ws.nodes.push_back(sim);
  }
  ws.nodes.push_back(DemoSun());
  level.sectors.push_back(ws);
  return level;
}

// A solid texture.
assetkit::TexrWriter plain(std::uint32_t argb) {
  assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
  t.AddFrame(0, std::vector<std::uint32_t>(64, argb));
  return t;
}

// The workshop's hero: the demo hero's skeleton and poses, the body drawn
// with a base texture that has variants (white vertices, so that the
// texture's colour shows), and morph targets of the head: the eyes shut
// (target 1), expressions and the mouth.
assetkit::ActrWriter heroModel() {
  assetkit::ActrWriter w = CharacterModel(HeroSegmentNames(), CharacterBody::Whole);
  assetkit::ActrSoftSkin& skin = w.SoftSkin();
  for (assetkit::ActrMaterial& m : skin.materials) m.texture0 = assetkit::StringCRC(L::kHeroTexture);
  for (assetkit::ActrSkinVertex& v : skin.vertices) v.diffuse = 0xFF808080u;
  skin.hasMorph = true;
  skin.morph.flags = 0;
  skin.morph.targets = L::kHeroMorphTargets;
  for (std::uint32_t i = 0; i < skin.vertices.size(); ++i) {
    const assetkit::ActrSkinVertex& v = skin.vertices[i];
    if (v.y >= 156.0f) skin.shapes.base.push_back({{v.x, v.y, v.z}, i, {v.nx, v.ny, v.nz}});
  }
  for (int t = 1; t <= L::kHeroMorphTargets; ++t) {
    std::vector<assetkit::ActrMorphRecord> deltas;
    for (const assetkit::ActrMorphRecord& b : skin.shapes.base)
      deltas.push_back({{0.0f, t == 1 ? -2.0f : 0.0f, t == 1 ? 0.0f : 1.0f}, b.vertex, {0, 0, 0}});
    skin.shapes.targets.push_back(deltas);
  }
  return w;
}

}  // namespace

bool AddDemoObjects(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      for (const Model& m : kModels)
        package.AddFile(m.actor, assetkit::ShadowBox(m.lo, m.hi, m.colour, m.drawClass).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_ws_floor_mesh",
                      BoxCollisionMesh({L::kFloorLo[0], L::kFloorLo[1], L::kFloorLo[2]},
                                       {L::kFloorHi[0], L::kFloorHi[1], L::kFloorHi[2]}),
                      {assetkit::Tag("CMES")});
      package.AddFile("demo_ws_pool_mesh", BoxCollisionMesh({-150, 0, -120}, {150, 3, 120}, L::kWaterSurface),
                      {assetkit::Tag("CMES")});
      package.AddFile("demo_ws_barrel_mesh", BoxCollisionMesh({-40, 0, -40}, {40, 400, 40}), {assetkit::Tag("CMES")});
      package.AddFile("demo_ws_body_mesh", BoxCollisionMesh({-25, 0, -25}, {25, 150, 25}), {assetkit::Tag("CMES")});
      AddEdgeWallMeshes(package, "workshop", {L::kFloorLo[0], L::kFloorLo[1], L::kFloorLo[2]},
                        {L::kFloorHi[0], L::kFloorHi[1], L::kFloorHi[2]});
      package.AddFile(DemoGlassLayout::kWindowModel, DemoWindowModel(1).Build(), {assetkit::Tag("ACTR")});
      assetkit::ActrWriter van = DemoWindowModel(1);
      van.Node(1).name = "windscreen_front";
      package.AddFile("demo_ws_van", van.Build(), {assetkit::Tag("ACTR")});
      assetkit::ActrWriter door = assetkit::ShadowBox({-5, 0, -30}, {5, 60, 30}, 0xFF406050, 1);
      AddDoorSwing(door);
      package.AddFile("demo_door", door.Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kHeroModel, heroModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
      assetkit::AddTexture(package, L::kHeroTexture, plain(L::kHeroBase));
      for (int v = 1; v <= 9; ++v)
        assetkit::AddTexture(package, std::string(L::kHeroTexture) + "0" + std::to_string(v), plain(L::kHeroVariant));
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, objectsLevel(), fill, error);
}

void AppendObjectsFiles(std::vector<NeededFile>& files) {
  // The glint a clue, money, a vial or pills sparkles with.
  files.push_back({"general\\effects", "powerupglint.bmp", "TEXR"});
  files.push_back({"general\\lv0stg0sound", "lv0stg0sound.bmp", "TEXR"});
}

}  // namespace demodata
