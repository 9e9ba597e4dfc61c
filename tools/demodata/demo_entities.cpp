/*
 * Builds the bird yard in two halves that meet by name: a level tree of sectors, nodes and
 * scripted conditions, and the packages holding the models and meshes those nodes ask for.
 * birdYardLevel fills the global sector with the script, the yard with the props, and the annex
 * with one window. AddDemoEntities then hands that tree to AddStageLevel with a callback that
 * fills a sector's package by the sector's name. The script runs off one timer started with the
 * game, which moves the annex out and in before the shots land; the scenes wait for a trigger box
 * instead.
 */
#include "tools/demodata/demo_entities.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/ltmx_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_glass.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoEntitiesLayout;

// Characters face their local -z: a half turn about y faces the hero +z.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// Quaternions are written x, y, z, w, so no turn has w at 1. The half turn above has y at 1 and w
// at 0, the sine and cosine of half of 180 degrees.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// These names are used twice, by the nodes in birdYardLevel and as the file names AddDemoEntities
// packs. A model added on one side needs its counterpart on the other, or the node names a file
// that is not there.
constexpr const char* kFloorModel = "demo_birdyard_floor";
constexpr const char* kFloorMesh = "demo_birdyard_floor_mesh";
constexpr const char* kPuddleModel = "demo_birdyard_puddle";
constexpr const char* kScreenModel = "demo_birdyard_screen";
constexpr const char* kAnnexWindowModel = "demo_birdyard_annex_window";
// Shared by the shut door and the automatic one, so a change to its box changes both.
constexpr const char* kDoorModel = "demo_birdyard_door";
constexpr const char* kTargetModel = "demo_birdyard_target";
constexpr const char* kVanModel = "demo_birdyard_van";
constexpr const char* kRigModel = "demo_birdyard_rig";
constexpr const char* kBrokenRigModel = "demo_birdyard_rig_without_camera";
constexpr const char* kPuppetModel = "demo_birdyard_puppet";
constexpr const char* kPistolModel = "demo_birdyard_pistol";
constexpr const char* kHeartModel = "demo_birdyard_heart";
constexpr const char* kGuardModel = "demo_birdyard_guard";
constexpr const char* kPuddleMesh = "demo_birdyard_puddle_mesh";
// The puddle's surface: water.
constexpr std::uint8_t kWater = 10;
// The light the level baked over the puddle.
constexpr const char* kPuddleLight = "lm_birdyard_puddle";
constexpr const char* kSkyModel = "demo_birdyard_sky";
constexpr const char* kPostModel = "demo_birdyard_post";
constexpr const char* kCrateModel = "demo_birdyard_crate";
constexpr const char* kBirdModel = "demo_birdyard_bird";
constexpr const char* kTrafficLightModel = "demo_birdyard_trafficlight";
// The traffic light's model gives its animation segment this name and its node asks for the hash
// of the same name, so both must come from this constant.
constexpr const char* kLampCycle = "lampcycle";

// A cut-scene rig whose moving figure is the yard's puppet. The full one
// also moves a heart-shaped figure and carries a plate of each later draw
// pass (a rig is never drawn: it only says which passes it takes part in).
assetkit::ActrWriter rigModel(bool withCamera) {
  assetkit::ActrWriter w = DemoCutsceneRig(withCamera, true);
  // The moving figure sits one place further on when the rig has a camera: index 3 with it, 2
  // without. A change to the node order in DemoCutsceneRig has to be followed here, or another
  // node gets the puppet's name.
  w.Node(withCamera ? 3 : 2).name = L::kPuppet;
  // The rig without a camera is given up as soon as it starts, so it needs neither the heart nor
  // the plates.
  if (!withCamera) return w;
  assetkit::ActrNode heart;
  // The name ties this node to the heart prop in the yard, and the constant position is the spot
  // where that prop is placed, so the figure does not jump when the scene takes hold of it.
  heart.name = L::kHeartPuppet;
  heart.type = 0;
  heart.position = assetkit::ActrKeyTrack::Constant(300.0f, 0.0f, 500.0f);
  heart.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(heart, 0);
  for (int pass = 2; pass <= 3; ++pass) {
    // Borrows the one box node of a throwaway model built for the given pass. The node is copied
    // out, so it outlives that model; the loop yields plate2 and plate3.
    assetkit::ActrNode plate = assetkit::ShadowBox({-10, 0, -10}, {10, 1, 10}, 0x80808080, pass).Node(0);
    plate.name = "plate" + std::to_string(pass);
    w.AddNode(plate, 0);
  }
  w.SetFlags(0x40 | 0x80);
  return w;
}

// The puppet: a block with the right hand's bone its pistol hangs from.
assetkit::ActrWriter puppetModel() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-30, 0, -30}, {30, 180, 30}, 0xFF8050A0);
  assetkit::ActrNode hand;
  // The offset from the puppet's origin is 40 to the side and 120 up. The pistol's starting place
  // in birdYardLevel is worked out from it, so move the two together.
  hand.name = "rweapon";
  hand.type = 0;
  hand.position = assetkit::ActrKeyTrack::Constant(40.0f, 120.0f, 0.0f);
  hand.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(hand, 0);
  return w;
}

// The van: a frame whose four panes are its windows, by the names a
// vehicle's glass goes by.
assetkit::ActrWriter vanModel() {
  assetkit::ActrWriter w = DemoWindowModel(4);
  const char* const windows[4] = {"windscreen_front", "windscreen_back", "windoor_right", "windoor_left"};
  // Node 0 is left alone; the four panes are nodes 1 to 4, so windows[0] names node 1 and
  // windows[3] names node 4.
  for (int i = 0; i < 4; ++i) w.Node(i + 1).name = windows[i];
  // Its body lies behind the windows: a shot meets the glass first.
  w.SetBounds({-100.0f, 0.0f, 10.0f}, {700.0f, 320.0f, 300.0f});
  return w;
}

// Writes a hash as text for a level value, padded to eight digits: 0x1A2B becomes 0x00001A2B. The
// text takes ten characters and its terminator, which fits the sixteen-byte buffer.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
  return text;
}

// Copies a position and a quaternion into the node and leaves its record and class alone. Both
// arguments arrive as plain pointers whatever the sizes in the brackets say, so the caller must
// pass at least three and four floats.
void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// Makes the condition that the yard's timer has reached a time, with the seconds written out as
// text: 3 becomes 3.000000. It depends on the birdyard_start condition, which starts that timer.
LevelCall at(float seconds) { return LevelCall{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}}; }

// Makes a bird from the common prop and then overwrites the first slot of its record, which
// StageProp must already have filled. The sky box serves both as the zone for safe flight and as
// the zone for taking off and landing, so the box node named kSky has to be in the level. The
// wander distance is passed as text, in metres.
LevelNode bird(const char* name, int type, bool perched, const char* wander, const float where[3]) {
  LevelNode n = StageProp(name, "BirdEntity", kBirdModel,
                          {{"m_birdType", std::to_string(type)},
                           {"m_perched", perched ? "1" : "0"},
                           {"m_wanderDistance", wander},
                           {"m_health", "5"},
                           {"m_safeFlyingZone", L::kSky},
                           {"m_takeOffAndLandZone", L::kSky}});
  n.record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node
  place(n, where, kNoTurn);
  return n;
}

// A bird's model: a white block with the animations a bird plays, each a
// stretch of one timeline (the block itself does not move: the bird's
// flight moves its node).
assetkit::ActrWriter birdModel() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-20, 0, -25}, {20, 30, 25}, L::kBirdColour);
  struct Stretch {
    const char* name;
    int start, end;
  };
  static const Stretch kStretches[] = {{"breathe", 0, 20},    {"walk", 21, 40},      {"takeoff", 41, 60},
                                       {"flap", 61, 80},      {"glide", 81, 100},    {"deathground", 101, 130},
                                       {"dead", 131, 140},    {"deathfall", 141, 160}};
  // Times are kept in 1024ths of a frame, hence the shift: walk runs from 21 to 40, stored as
  // 21504 to 40960. A stretch begins one frame after the one before it ends, so no two share a
  // frame.
  for (const Stretch& s : kStretches) w.AddSegment({s.name, s.start << 10, s.end << 10, 0});
  return w;
}

// Puts the level together sector by sector: the script first, then the yard, then the annex. A
// sector is filled completely before it is pushed into the level, since the push stores a copy and
// later changes to the local one would be lost.
assetkit::Level birdYardLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(L::kSector));
  {
    // Negated, so the condition holds when no checkpoint is active and the annex is brought in on
    // a fresh start.
    assetkit::LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
    notCheckpoint.negate = 1;
    const std::vector<std::string> none(9, "0");
    // Builds the eleven arguments of SetSectorsActive: the clear flag, one sector's name, and nine
    // zeros for the remaining places. With the flag at 1 the named sector replaces the active
    // ones, which is how naming the yard sends the annex out; with 0 the named sector joins them.
    auto sectors = [&none](const char* clear, const char* sector) {
      std::vector<std::string> args{clear, sector};
      args.insert(args.end(), none.begin(), none.end());
      return args;
    };
    global.nodes.push_back(StageConditionNode(
        "birdyard_annex_in", StageCondition({notCheckpoint}, {{"SetSectorsActive", sectors("0", L::kAnnexSector)}})));
    global.nodes.push_back(StageConditionNode(
        "birdyard_annex_out", StageCondition({at(L::kAnnexOutAt)}, {{"SetSectorsActive", sectors("1", L::kSector)}})));
    global.nodes.push_back(StageConditionNode(
        "birdyard_annex_back",
        StageCondition({at(L::kAnnexBackAt)}, {{"SetSectorsActive", sectors("0", L::kAnnexSector)}})));
  }
  // The timer is a bare reference point with a class on it. Its name is what StartTimer and the
  // calls made by at() refer to.
  LevelNode timer;
  timer.kind = "refpoint";
  timer.name = L::kTimer;
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  // Without this the timer never runs, and the annex steps at one and two seconds and the shots at
  // three would not come.
  global.nodes.push_back(StageConditionNode(
      "birdyard_start", StageCondition({{"FuncOnGameStarted", {}}}, {{"StartTimer", {L::kTimer, "0", "0"}}})));
  // A hit of 100 is well above the health of what it strikes: 5 for the birds, 10 for the crate,
  // the traffic light and the target. The seagull on the right post is left out on purpose of the
  // show: it has to live to take off. Breaking the crate also puts out the beam it props.
  global.nodes.push_back(StageConditionNode(
      "birdyard_shots", StageCondition({at(L::kShotsAt)}, {{"HitDestructable", {L::kWalker, "100"}},
                                                           {"HitDestructable", {L::kFaller, "100"}},
                                                           {"HitDestructable", {L::kCrate, "100"}},
                                                           {"HitDestructable", {L::kTrafficLight, "100"}},
                                                           {"HitDestructable", {L::kTarget, "100"}}})));
  // One step into the box starts both scenes, the rig without a camera first. As that one is given
  // up at once, the full rig can then play, with kNextScene queued behind it.
  global.nodes.push_back(StageConditionNode(
      "birdyard_scenes",
      StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {L::kSceneTrigger}}},
                     {{"StartCutscene", {L::kBrokenRig, std::to_string(L::kScene), "0", "0", "0", "-1", "0"}},
                      {"StartCutscene",
                       {L::kRig, std::to_string(L::kScene), "0", "1", std::to_string(L::kNextScene), "-1", "0"}}})));
  level.sectors.push_back(global);

  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  // The ground a falling bird lands on.
  yard.nodes.push_back(StageMeshSolid("floor", kFloorModel, kFloorMesh, 0, 0, 0, "LandscapeEntity"));
  AddEdgeWalls(yard, "birdyard");
  yard.nodes.push_back(StageProp(L::kScreen, "ShatterEntity", kScreenModel,
                                 {{"m_health", "10"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}}));
  // back() is the node just pushed, so each such call must directly follow its push; a node
  // slipped in between would be moved instead.
  place(yard.nodes.back(), L::kScreenAt, kNoTurn);
  yard.nodes.push_back(StageProp(L::kDoor, "DoorEntity", kDoorModel,
                                 {{"m_health", "-1"}, {"m_doorType", "0"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}}));
  yard.nodes.back().record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node
  // The rotation is 60 degrees about y: 0.5 and 0.8660254 are the sine and cosine of 30, half the
  // angle. It sets the door aslant across the hero's way.
  place(yard.nodes.back(), L::kDoorAt, L::kDoorRotation);
  yard.nodes.push_back(StageProp(L::kTarget, "TargetEntity", kTargetModel,
                                 {{"m_collisionPrim", "2"}, {"m_rayTestPrim", "1"}, {"m_health", "10"}}));
  place(yard.nodes.back(), L::kTargetAt, kHalfTurn);
  yard.nodes.push_back(StageProp(L::kVan, "VehicleEntity", kVanModel,
                                 {{"m_vehicleType", "1"}, {"m_health", "100"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}}));
  // With the van at x -300 and z 600, the bounds set in vanModel cover x -400 to 400 and z 610 to
  // 900, well behind the glass screen at z 300.
  place(yard.nodes.back(), L::kVanAt, kNoTurn);
  {
    yard.nodes.push_back(StageProp(L::kRig, "CutsceneEntity", kRigModel));
    yard.nodes.push_back(StageProp(L::kBrokenRig, "CutsceneEntity", kBrokenRigModel));
    yard.nodes.push_back(StageProp(L::kPuppet, "ScenicEntity", kPuppetModel));
    const float puppetAt[3] = {-300.0f, 0.0f, 500.0f};
    place(yard.nodes.back(), puppetAt, kNoTurn);
    yard.nodes.push_back(StageProp(L::kHeartPuppet, "ScenicEntity", kHeartModel));
    const float heartAt[3] = {300.0f, 0.0f, 500.0f};
    // The same spot as the constant track of the heart node in rigModel.
    place(yard.nodes.back(), heartAt, kNoTurn);
    yard.nodes.push_back(StageProp(L::kCarried, "ScenicEntity", kPistolModel));
    // The puppet's place plus its hand's offset: -300 + 40, 0 + 120 and 500 + 0. The pistol thus
    // lies in the hand before any scene moves it.
    const float pistolAt[3] = {-260.0f, 120.0f, 500.0f};
    place(yard.nodes.back(), pistolAt, kNoTurn);
    LevelNode trigger;
    trigger.kind = "trigger_box";
    trigger.name = L::kSceneTrigger;
    trigger.record = assetkit::TriggerBoxRecord(L::kSceneTriggerLo, L::kSceneTriggerHi);
    place(trigger, L::kSceneTriggerAt, kNoTurn);
    yard.nodes.push_back(trigger);
  }
  // Uses the same values as the shut door but for m_doorType, which is 1 here and makes it open by
  // itself.
  yard.nodes.push_back(StageProp(L::kAutoDoor, "DoorEntity", kDoorModel,
                                 {{"m_health", "-1"}, {"m_doorType", "1"}, {"m_collisionPrim", "2"}, {"m_rayTestPrim", "2"}}));
  yard.nodes.back().record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node
  place(yard.nodes.back(), L::kAutoDoorAt, kNoTurn);
  yard.nodes.push_back(StageProp(L::kGuard, "LightRussianEntity", kGuardModel, {{"m_startState", "0"}, {"m_health", "40"}}));
  place(yard.nodes.back(), L::kGuardAt, L::kGuardRotation);
  // A puddle where the hero stands: the clips he drops fall into water.
  yard.nodes.push_back(StageMeshSolid("puddle", kPuddleModel, kPuddleMesh, L::kHeroAt[0], 0.0f, L::kHeroAt[2],
                                      "LandscapeEntity"));
  {
    // The record holds the low corner and then the high corner of the lit box, in world units:
    // from -300, -20, -1300 to 300, 1000, -700 around the hero. The node's name must be that of
    // the light file packed for the yard, which holds the light itself.
    LevelNode matrix;
    matrix.kind = "light_matrix";
    matrix.name = kPuddleLight;
    for (float f : {L::kHeroAt[0] - 300.0f, -20.0f, L::kHeroAt[2] - 300.0f, L::kHeroAt[0] + 300.0f, 1000.0f,
                    L::kHeroAt[2] + 300.0f})
      matrix.record.push_back(assetkit::ParseLevelToken('f', std::to_string(f)));
    yard.nodes.push_back(matrix);
  }
  yard.nodes.push_back(StageProp("sky", "SkyBoxEntity", kSkyModel));
  yard.nodes.push_back(StageSolid("left_post", kPostModel, L::kLeftPostAt[0], L::kLeftPostAt[1], L::kLeftPostAt[2]));
  yard.nodes.push_back(StageSolid("right_post", kPostModel, L::kRightPostAt[0], L::kRightPostAt[1], L::kRightPostAt[2]));
  yard.nodes.push_back(StageSolid(L::kCrate, kCrateModel, L::kCrateAt[0], L::kCrateAt[1], L::kCrateAt[2],
                                  {{"m_health", "10"},
                                   {"m_visibleWhenDead", "1"},
                                   {"m_fadeWhenDead", "1"},
                                   // A creak now and then while it stands.
                                   {"m_defaultSampleName", hex(assetkit::StringCRC("s_ge_radionoise_00.wav"))},
                                   {"m_loopPositionalSample", "0"},
                                   {"m_minSampleDelay", "0.5"},
                                   {"m_maxSampleDelay", "1.5"}}));
  {
    // Its lamps cycle with its animation; it stands until the shots.
    LevelNode lights = StageProp(L::kTrafficLight, "TrafficLightEntity", kTrafficLightModel,
                                 {{"m_health", "10"}, {"m_defaultAnim", hex(assetkit::StringCRC(kLampCycle))}});
    lights.record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node
    place(lights, L::kTrafficLightAt, kNoTurn);
    yard.nodes.push_back(lights);
  }
  {
    // A laser beam strung between the posts, watching the crate that props
    // it: once the crate is broken the beam goes out.
    const float beamPoints[2][3] = {{L::kLeftPostAt[0] + L::kPostHalf, 200.0f, L::kLeftPostAt[2]},
                                    {L::kRightPostAt[0] - L::kPostHalf, 200.0f, L::kRightPostAt[2]}};
    // The ends lie on the posts' inner faces: -250 + 30 gives -220 and 250 - 30 gives 220. At 200
    // the beam runs below the tops of the posts, which are 300 high.
    LevelNode beam = straightPath(L::kBeam, "LaserBeamEntity", beamPoints, 2);
    // m_support1 names the crate as what the monitor watches, so the crate's node must keep that
    // name. The assignment replaces the whole list of values, so anything straightPath had put
    // there is dropped.
    beam.cls.values = {{"m_supportMonitor", "1"}, {"m_support1", L::kCrate}, {"m_childKill", "0"}, {"m_supportKill", "0"}};
    yard.nodes.push_back(beam);
  }
  {
    LevelNode cover;
    cover.kind = "refpoint";
    cover.name = L::kCover;
    cover.hasClass = true;
    cover.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "2"}, {"m_type", "0"}}};
    place(cover, L::kCoverAt, kHalfTurn);
    yard.nodes.push_back(cover);
    // Both paths end at the cover point, and name none of their own: they
    // take the one they find there.
    const float exitPoints[2][3] = {{L::kCoverAt[0], 0.0f, -300.0f}, {L::kCoverAt[0], 0.0f, L::kCoverAt[2] + 20.0f}};
    // The last point lies at z -580, 20 units short of the cover point at -600, close enough for
    // the path to find it.
    LevelNode exit = straightPath(L::kExitPath, "ExitActionModePathEntity", exitPoints, 2);
    exit.cls.values = {{"m_endsAtCoverPoint", "1"}};
    yard.nodes.push_back(exit);
    const float walkPoints[2][3] = {{L::kCoverAt[0] - 20.0f, 0.0f, L::kCoverAt[2]}, {-600.0f, 0.0f, -600.0f}};
    LevelNode walk = straightPath(L::kWalkPath, "FreeRoamingPathEntity", walkPoints, 2);
    walk.cls.values = {{"m_endsAtCoverPoint", "1"}};
    yard.nodes.push_back(walk);
  }
  {
    // The level's day: a sky cube whose second set of faces fades in over
    // the evening (it is not drawn: the sky model above is the one seen).
    LevelNode cube;
    cube.kind = "skybox";
    cube.name = "birdyard_daysky";
    cube.hasClass = true;
    cube.cls = assetkit::LevelClass{"SkyBoxEntity", 1, {{"m_type", "0"}, {"m_startTime", "12"}, {"m_timeSpeed", "60"}}};
    const int times[4] = {360, 1080, 1200, 300};
    cube.record = assetkit::SkyboxRecord(times, {});
    yard.nodes.push_back(cube);
    // A spot light over the cover point, shining down.
    LevelNode spot;
    spot.kind = "dynamic_spot";
    spot.name = "birdyard_spot";
    // The record is a plain run of tokens, five whole numbers followed by two floats, so the order
    // of these pushes is part of the format.
    for (int v : {0, 0, 120, 120, 90}) spot.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
    spot.record.push_back(assetkit::ParseLevelToken('f', "800"));
    spot.record.push_back(assetkit::ParseLevelToken('f', "40"));
    const float above[3] = {L::kCoverAt[0], 500.0f, L::kCoverAt[2]};
    // Its z axis turned a quarter about x, to point down.
    const float down[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    // The quarter turn about x carries the direction 0, 0, 1 to 0, -1, 0, so from a height of 500
    // the light falls straight on the cover point.
    place(spot, above, down);
    yard.nodes.push_back(spot);
  }
  {
    LevelNode sky;
    sky.kind = "trigger_box";
    sky.name = L::kSky;
    // The corners are relative to the node's place, so the box spans x -800 to 800, y 900 to 1300
    // and z 1600 to 2400. The birds find it by its name.
    sky.record = assetkit::TriggerBoxRecord(L::kSkyLo, L::kSkyHi);
    place(sky, L::kSkyAt, kNoTurn);
    yard.nodes.push_back(sky);
  }
  // Pigeons (type 1) and seagulls (type 0); the walker keeps within half a
  // metre of where it stands.
  yard.nodes.push_back(bird(L::kWalker, 1, false, "0.5", L::kWalkerAt));
  // The perched birds stand at the height of the post model's top, and the bird's block starts at
  // its own y 0, so its underside rests on the post. Both heights come from kPostHeight and change
  // together.
  const float onLeft[3] = {L::kLeftPostAt[0], L::kPostHeight, L::kLeftPostAt[2]};
  const float onRight[3] = {L::kRightPostAt[0], L::kPostHeight, L::kRightPostAt[2]};
  yard.nodes.push_back(bird(L::kFaller, 0, true, "0", onLeft));
  yard.nodes.push_back(bird(L::kFlyer, 0, true, "0", onRight));
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "1000"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "240"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  // The half turn makes the hero face +z, towards the posts, the screen and the van.
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  EndYard(yard);
  {
    // The sun itself, high behind: its lens rings and glare show when the
    // camera looks its way.
    LevelNode sun;
    sun.name = "thesun";
    sun.hasClass = true;
    sun.cls = assetkit::LevelClass{"TheSun", 1, {{"m_colour", "255,230,180,255"}}};
    place(sun, L::kSunAt, kNoTurn);
    yard.nodes.push_back(sun);
  }
  level.sectors.push_back(yard);

  assetkit::LevelSector annex;
  annex.name = L::kAnnexSector;
  // The window is built by hand rather than through StageProp, so its kind, class and record are
  // all set here. The record names the model and gives no collision mesh.
  LevelNode window;
  window.kind = "prop";
  window.name = L::kAnnexWindow;
  window.hasClass = true;
  window.cls = assetkit::LevelClass{"GlassEntity", 1,
                                    {{"m_baseColour", "150 190 255 150"},
                                     {"m_envTexture", "0"},
                                     {"m_allowDecals", "1"},
                                     {"m_adjustTilingWhenShot", "0"},
                                     {"m_visibleWhenDead", "1"},
                                     {"m_cost", "100"}}};
  window.record = assetkit::PropRecord({kAnnexWindowModel}, "<nomesh>");
  place(window, L::kAnnexWindowAt, kNoTurn);
  annex.nodes.push_back(window);
  level.sectors.push_back(annex);
  return level;
}

}  // namespace

// Passes the finished level tree and the callback to AddStageLevel, and returns its result and
// leaves the error text to it.
bool AddDemoEntities(assetkit::PackageWriter& allpaks, std::string* error) {
  // Chooses a package's contents by sector name; a name that matches none of the tests leaves the
  // package as it was. The callback captures nothing and works from constants, so it can be called
  // in any order of sectors.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      const std::array<float, 3> lo{L::kFloorLo[0], L::kFloorLo[1], L::kFloorLo[2]};
      const std::array<float, 3> hi{L::kFloorHi[0], L::kFloorHi[1], L::kFloorHi[2]};
      // The prefix must be the one AddEdgeWalls was given in birdYardLevel, as the wall nodes and
      // their meshes meet by it.
      AddEdgeWallMeshes(package, "birdyard", lo, hi);
      package.AddFile(kFloorModel, assetkit::ShadowBox(lo, hi, 0xFF484850).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kFloorMesh, BoxCollisionMesh(lo, hi), {assetkit::Tag("CMES")});
      package.AddFile(kScreenModel, DemoWindowModel(4).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kVanModel, vanModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kRigModel, rigModel(true).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kBrokenRigModel, rigModel(false).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kPuppetModel, puppetModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kGuardModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kHeartModel, assetkit::ShadowBox({-40, 0, -40}, {40, 80, 40}, 0xFFA02020).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kPistolModel, assetkit::ShadowBox({-5, -5, -20}, {5, 5, 20}, 0xFF202020).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kTargetModel, assetkit::ShadowBox({-40, 0, -5}, {40, 160, 5}, 0xA0C0C040, 2).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kDoorModel, assetkit::ShadowBox({-400, 0, -10}, {400, 300, 10}, 0xFF506070).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kPuddleModel, assetkit::ShadowBox({-120, 0, -120}, {120, 2, 120}, 0xC0184878).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kPuddleMesh, BoxCollisionMesh({-120, 0, -120}, {120, 2, 120}, kWater), {assetkit::Tag("CMES")});
      // A grid of 2 by 2 by 2 needs exactly eight colours, all the same grey here, so the light is
      // even across the box. Its place in the world comes from the light_matrix node of the same
      // name.
      assetkit::AddLightMatrix(package, kPuddleLight,
                               assetkit::BuildDenseLightMatrix(2, 2, 2, std::vector<std::uint32_t>(8, 0x00707070), false));
      package.AddFile(kPostModel,
                      assetkit::ShadowBox({-L::kPostHalf, 0, -L::kPostHalf}, {L::kPostHalf, L::kPostHeight, L::kPostHalf},
                                          L::kPostColour)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kCrateModel,
                      assetkit::ShadowBox({-L::kCrateHalf, 0, -L::kCrateHalf},
                                          {L::kCrateHalf, 2 * L::kCrateHalf, L::kCrateHalf}, L::kCrateColour)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kBirdModel, birdModel().Build(), {assetkit::Tag("ACTR")});
      {
        assetkit::ActrWriter lights = assetkit::ShadowBox({-15, 0, -15}, {15, 350, 15}, L::kPostColour);
        // The segment runs to 200 frames, stored as 204800 in the same 1024ths the bird's
        // stretches use.
        lights.AddSegment({kLampCycle, 0, 200 << 10, 0});
        package.AddFile(kTrafficLightModel, lights.Build(), {assetkit::Tag("ACTR")});
      }
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
    }
    // The window's model goes into the annex's own package and not the yard's, so the annex brings
    // what it needs when it is streamed back in.
    if (sector == L::kAnnexSector)
      package.AddFile(kAnnexWindowModel, DemoWindowModel(1).Build(), {assetkit::Tag("ACTR")});
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, birdYardLevel(), fill, error);
}

}  // namespace demodata
