#include "tools/demodata/demo_setpiece.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_audio.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::ActrKeyTrack;
using assetkit::ActrNode;
using assetkit::ActrOrientationTrack;
using assetkit::LevelNode;
using L = DemoSetPieceLayout;

constexpr const char* kRigModel = "demo_cutscene_rig";
constexpr const char* kPuppetModel = "demo_cutscene_crate";
constexpr const char* kHeliModel = "demo_setpiece_heli";

std::array<float, 3> arr(const float v[3]) { return {v[0], v[1], v[2]}; }

// A node moving in a straight line from `from` at frame 0 to `to` at `last`.
ActrNode mover(const std::string& name, const float from[3], const float to[3], int last) {
  ActrNode n;
  n.name = name;
  n.type = 0;
  n.position = ActrKeyTrack::Keys({{0, arr(from)}, {std::uint16_t(last), arr(to)}});
  n.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

ActrNode still(const std::string& name, float x, float y, float z) {
  ActrNode n;
  n.name = name;
  n.type = 0;
  n.position = ActrKeyTrack::Constant(x, y, z);
  n.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

// The mesh node of a box model, renamed and placed under its parent.
ActrNode boxNode(const std::string& name, std::array<float, 3> lo, std::array<float, 3> hi, std::uint32_t colour,
                 float x, float y, float z) {
  ActrNode n = assetkit::ShadowBox(lo, hi, colour).Node(0);
  n.name = name;
  n.position = ActrKeyTrack::Constant(x, y, z);
  n.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

assetkit::ActrWriter DemoCutsceneRig(bool withCamera, bool withTarget) {
  assetkit::ActrWriter w;
  const int root = w.AddNode(still("rig", 0, 0, 0));
  if (withCamera) {
    ActrNode camera = mover("camera", L::kCameraFrom, L::kCameraTo, L::kSceneFrames);
    camera.events.push_back({L::kRigEventFrame, "CUTSCENEMARK", "demo mark"});
    w.AddNode(camera, root);
  }
  if (withTarget) {
    ActrNode target = mover("target", L::kTargetFrom, L::kTarget, L::kTargetSettled);
    target.position = ActrKeyTrack::Keys(
        {{0, arr(L::kTargetFrom)}, {std::uint16_t(L::kTargetSettled), arr(L::kTarget)},
         {std::uint16_t(L::kSceneFrames), arr(L::kTarget)}});
    w.AddNode(target, root);
  }
  w.AddNode(mover(L::kPuppetNode, L::kPuppetFrom, L::kPuppetTo, L::kSceneFrames), root);
  w.AddSegment({"cutscene", 0, L::kSceneFrames << 10, 0});
  w.SetBounds({-700, 0, -1000}, {700, 600, 600});
  w.SetBoneCount(0);
  return w;
}

assetkit::ActrWriter DemoSetPieceHelicopter() {
  assetkit::ActrWriter w;
  const float from[3] = {L::kFlightFromX, L::kFlightHeight, L::kFlightZ};
  const float to[3] = {L::kFlightToX, L::kFlightHeight, L::kFlightZ};
  ActrNode body = boxNode("heli_body", {-150, -50, -60}, {150, 60, 60}, L::kHeliColour, 0, 0, 0);
  body.position = ActrKeyTrack::Keys({{0, arr(from)}, {std::uint16_t(L::kFlightFrames), arr(to)}});
  body.events.push_back({L::kFireStartFrame, "ANIMEVENT", "firestart"});
  body.events.push_back({L::kFireStopFrame, "ANIMEVENT", "firestop"});
  const int b = w.AddNode(body);
  w.AddNode(boxNode("top_rotor", {-200, 0, -10}, {200, 6, 10}, 0xFF303030, 0, 70, 0), b);
  w.AddNode(boxNode("bottom_rotor", {-180, 0, -8}, {180, 5, 8}, 0xFF303030, 0, -60, 0), b);
  // The guns point straight down: their muzzles' -z turned a quarter about x.
  const std::array<float, 4> down{-0.70710677f, 0.0f, 0.0f, 0.70710677f};
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? -80.0f : 80.0f;
    ActrNode gun = boxNode(side == 0 ? "left_mini_gun" : "right_mini_gun", {-8, -8, -30}, {8, 8, 30}, 0xFF202020, x,
                           -55, 0);
    const int g = w.AddNode(gun, b);
    ActrNode muzzle = still(side == 0 ? "left_muzzle" : "right_muzzle", 0, -10, 0);
    muzzle.orientation = ActrOrientationTrack::Keys({{0, down}});
    w.AddNode(muzzle, g);
  }
  w.AddSegment({L::kFlight, 0, L::kFlightFrames << 10, 0});
  w.SetBounds({L::kFlightFromX - 200, L::kFlightHeight - 100, L::kFlightZ - 100},
              {L::kFlightToX + 200, L::kFlightHeight + 100, L::kFlightZ + 100});
  return w;
}

void AddDoorSwing(assetkit::ActrWriter& door) {
  // One timeline: each animation a stretch of it; the door turns about its
  // upright axis by a quarter either way.
  auto turn = [](float degrees) {
    const float h = degrees * 0.0087266463f;
    return std::array<float, 4>{0.0f, std::sin(h), 0.0f, std::cos(h)};
  };
  door.Node(0).orientation = ActrOrientationTrack::Keys({{0, turn(0)},
                                                         {15, turn(45)},
                                                         {30, turn(90)},
                                                         {40, turn(90)},
                                                         {55, turn(45)},
                                                         {70, turn(0)},
                                                         {80, turn(0)},
                                                         {95, turn(-45)},
                                                         {110, turn(-90)},
                                                         {120, turn(-90)},
                                                         {135, turn(-45)},
                                                         {150, turn(0)},
                                                         {160, turn(0)},
                                                         {170, turn(60)},
                                                         {180, turn(90)},
                                                         {190, turn(90)}});
  const struct {
    const char* name;
    int start, end;
  } segments[] = {{"opening", 0, 30},    {"opened", 30, 30},    {"closing", 40, 70},    {"opening2", 80, 110},
                  {"opened2", 110, 110}, {"closing2", 120, 150}, {"smashopen", 160, 180}, {"doorsmashed", 190, 190}};
  for (const auto& s : segments) door.AddSegment({s.name, s.start << 10, s.end << 10, 0});
}

void AddDemoSetPieceNodes(assetkit::LevelSector& main) {
  // The rig (never drawn) and its puppet, which stands where the scene starts it.
  main.nodes.push_back(StageProp(L::kRigNode, "CutsceneEntity", kRigModel));
  LevelNode puppet = StageProp(L::kPuppetNode, "ScenicEntity", kPuppetModel);
  for (int a = 0; a < 3; ++a) puppet.position[a] = L::kPuppetFrom[a];
  main.nodes.push_back(puppet);

  // The helicopter is off until its flight starts (and switches itself off
  // when it ends); it neither collides nor stops rays, and cannot be shot down.
  LevelNode heli =
      StageProp(L::kHeliNode, "SetPieceHelicopterEntity", kHeliModel, {{"m_health", "-1"}, {"m_vehicleType", "2"}});
  heli.record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node
  heli.enabled = 0;  // its flight switches it on
  main.nodes.push_back(heli);

  LevelNode trigger;
  trigger.kind = "trigger_box";
  trigger.name = L::kTrigger;
  trigger.record = assetkit::TriggerBoxRecord(L::kTriggerLo, L::kTriggerHi);
  for (int a = 0; a < 3; ++a) trigger.position[a] = L::kTriggerAt[a];
  main.nodes.push_back(trigger);

  // The hero steps back onto the rear of the ledge: the scene, which first
  // looks at the barrel as it blows up.
  main.nodes.push_back(StageConditionNode(
      "cutscene_start",
      StageCondition({{"FuncOnAnyEntityTriggerBoxEnter", {L::kTrigger}}},
                     {{"StartCutscene", {L::kRigNode, std::to_string(L::kScene), "0", "0", "0", "-1", "0"}},
                      {"HitDestructable", {"barrel", "100"}}})));
  // The scene is over: the helicopter's flight, the kick door, the car.
  main.nodes.push_back(StageConditionNode(
      "after_cutscene",
      StageCondition({{"FuncOnCutsceneOver", {L::kRigNode}}},
                     {{"PlayAnimationAction", {L::kHeliNode, L::kFlight, "0"}},
                      {"OpenDoorAction", {"door_kick"}},
                      {"HitDestructable", {"demo_car", std::to_string(L::kCarDamage)}}})));
}

void AddDemoSetPieceModels(assetkit::PackageWriter& package) {
  package.AddFile(kRigModel, DemoCutsceneRig().Build(), {assetkit::Tag("ACTR")});
  package.AddFile(kPuppetModel, assetkit::ShadowBox({-40, 0, -40}, {40, 80, 40}, L::kPuppetColour).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(kHeliModel, DemoSetPieceHelicopter().Build(), {assetkit::Tag("ACTR")});
  // The helicopter's rotor and gun sounds.
  for (const char* sound : {"s_copter_loop.wav", "s_coptergun_loop.wav", "s_copter_gun_start.wav", "s_copter_gun_stop.wav"})
    package.AddFile(sound, DemoSample(sound), {assetkit::Tag("SAMP")});
}

// The effect the explodable props of the stage blow up with.
std::string DemoExplosionEffect() { return hex(assetkit::StringCRC("explosion")); }

}  // namespace demodata
