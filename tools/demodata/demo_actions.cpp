#include "tools/demodata/demo_actions.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_armour.h"
#include "tools/demodata/demo_doors.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoActionsLayout;

// Characters face their local -z: a half turn about y faces them along +z.
constexpr float kFacingPlusZ[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// Hiding points face their local +z: a half turn faces them towards -z.
constexpr float kPointFacingMinusZ[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// A trigger plane's normal is its local y: a quarter turn about x stands it
// across the way along z.
constexpr float kPlaneAcrossZ[4] = {0.70710678f, 0.0f, 0.0f, 0.70710678f};

void place(LevelNode& n, const float at[3], const float rotation[4] = nullptr) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  if (rotation != nullptr)
    for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

LevelNode refpoint(const std::string& name, const float at[3] = nullptr) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  if (at != nullptr) place(n, at);
  return n;
}

// The lines the script shows, by key.
const std::vector<std::pair<std::string, std::string>>& lines() {
  static const std::vector<std::pair<std::string, std::string>> all = {
      {"STR_ACTIONS_COUNTER_SET", "The counter shows five"},
      {"STR_ACTIONS_COUNTER_RESET", "The counter is back to nought"},
      {"STR_ACTIONS_WIDE_VIEW", "The view widens"},
      {"STR_ACTIONS_HANDOVER", "Fenwald takes over"},
      {"STR_ACTIONS_PLANE", "Fenwald crosses the line"},
      {"STR_ACTIONS_ANY_PLANE", "Someone crosses the line"},
      {"STR_ACTIONS_DRESKO_PLANE", "Dresko crosses the line"},
      {"STR_ACTIONS_SPHERE_IN", "Fenwald steps into the ring"},
      {"STR_ACTIONS_ANY_SPHERE_IN", "Someone steps into the ring"},
      {"STR_ACTIONS_INSIDE_SPHERE", "Someone stands in the ring"},
      {"STR_ACTIONS_SPHERE_OUT", "Fenwald leaves the ring"},
      {"STR_ACTIONS_ANY_SPHERE_OUT", "Someone leaves the ring"},
      {"STR_ACTIONS_BOX_OUT", "Fenwald leaves his start"},
      {"STR_ACTIONS_ANY_BOX_OUT", "Someone leaves the start"},
      {"STR_ACTIONS_GAS_MASK", "Fenwald puts on the gas mask"},
      {"STR_ACTIONS_DOOR_OPEN", "The door stands open"},
      {"STR_ACTIONS_CRATES_GONE", "The crates are gone"},
      {"STR_ACTIONS_CRATES_BACK", "The crates are back"},
      {"STR_ACTIONS_ENEMY_OUT", "An enemy comes out"},
      {"STR_ACTIONS_ENEMY_HEALTH", "The enemy is unhurt"},
      {"STR_ACTIONS_ENEMY_AT_POINT", "The enemy is at his point"},
      {"STR_ACTIONS_ENEMY_LEFT_START", "The enemy has left his start"},
      {"STR_ACTIONS_ENEMY_REACHED_POINT", "The enemy has reached his point"},
      {"STR_ACTIONS_ENEMY_AWARE", "The enemy knows of the heroes"},
      {"STR_ACTIONS_ENEMY_SEES", "The enemy sees Fenwald"},
      {"STR_ACTIONS_IN_COVER", "The fight is on"},
      {"STR_ACTIONS_ENEMY_DEAD", "The enemy is down"},
      {"STR_ACTIONS_ANY_ENEMY_DEAD", "An enemy died"},
      {"STR_ACTIONS_DEAD_COUNT", "One of the group is down"},
      {"STR_ACTIONS_ALL_DEAD", "Every enemy is down"},
      {"STR_ACTIONS_SET_PIECE_LOADED", "The set piece is here"},
      {"STR_ACTIONS_SET_PIECE_WAITS", "The set piece waits"},
      {"STR_ACTIONS_SET_PIECE", "The set piece stands"},
      {"STR_ACTIONS_FADED_OUT", "The screen has faded out"},
      {"STR_ACTIONS_FILM_OVER", "The film is over"},
      {"STR_ACTIONS_TIMER_STOPPED", "The clock has stopped"},
      {"STR_ACTIONS_ALL_STILL", "Everything stands still"},
  };
  return all;
}

// The index of a line in the game's string table: the demo stage's strings
// come first, and this yard's close them.
std::string lineIndex(const std::string& key) {
  const auto& all = DemoStageStrings();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].first == key) return std::to_string(i);
  return "0";
}

LevelCall show(const std::string& key) { return LevelCall{"DisplayOnScreenText", {lineIndex(key)}}; }

LevelCall at(float seconds) { return LevelCall{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}}; }

LevelCall negated(LevelCall c) {
  c.negate = 1;
  return c;
}

std::string text(float v) { return std::to_string(v); }

// The script: once play runs the timer counts up, and each step fires once.
void addScript(assetkit::LevelSector& global) {
  auto add = [&global](const std::string& name, std::vector<LevelCall> terms, std::vector<LevelCall> actions) {
    // Condition nodes are named apart from the nodes they test.
    global.nodes.push_back(StageConditionNode("when_" + name, StageCondition(std::move(terms), std::move(actions))));
  };
  // A condition that never holds heads the ring: the walk of a ring stops
  // for the frame when its first node deletes itself, and the yard's edge
  // conditions (a plane crossed, a sphere entered) hold for one frame only.
  add("act_never", {{"FuncIsBossReached", {}}}, {});
  // At once (not restarted from a checkpoint): the yard and its set piece are wanted.
  assetkit::LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
  notCheckpoint.negate = 1;
  add("act_sectors", {notCheckpoint},
      {{"SetSectorsActive", {"0", L::kSector, L::kPieceSector, "0", "0", "0", "0", "0", "0", "0", "0"}}});
  LevelNode timer = refpoint(L::kTimer);
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  LevelNode counter = refpoint(L::kCounter);
  counter.hasClass = true;
  counter.cls = assetkit::LevelClass{"CounterEntity", 1, {}};
  global.nodes.push_back(counter);

  // The start: the clock runs, the counter is drawn (from five to five).
  add("act_start", {{"FuncOnGameStarted", {}}},
      {{"StartTimer", {L::kTimer, "0", "0"}}, {"RandomiseCounter", {L::kCounter, "5", "5"}}});
  add("act_counter_set", {{"FuncOnGameStarted", {}}, {"FuncCheckCounterEqualTo", {L::kCounter, "5"}}},
      {show("STR_ACTIONS_COUNTER_SET")});
  add("act_counter_reset", {at(0.5f), {"FuncCheckCounter", {L::kCounter, "5"}}}, {{"ResetCounter", {L::kCounter}}});
  add("act_counter_nought", {at(0.8f), {"FuncCheckCounterEqualTo", {L::kCounter, "0"}}},
      {show("STR_ACTIONS_COUNTER_RESET")});
  // The view widens.
  add("act_fov", {at(1.0f)}, {{"SetFOVAction", {text(L::kWideFov), "0"}}, show("STR_ACTIONS_WIDE_VIEW")});
  // The player is handed Fenwald; the camera follows him.
  add("act_handover", {at(2.5f)}, {{"ChangeCharacterTo", {"1", "1"}}, show("STR_ACTIONS_HANDOVER")});
  // Fenwald's way forward, and Dresko's (who stays).
  add("act_plane", {{"FuncOnTriggerPlaneCrossed", {L::kFenwald, L::kPlane}}}, {show("STR_ACTIONS_PLANE")});
  add("act_any_plane", {{"FuncOnAnyEntityTriggerPlaneCrossed", {L::kPlane}}}, {show("STR_ACTIONS_ANY_PLANE")});
  add("act_dresko_plane", {{"FuncOnTriggerPlaneCrossed", {L::kDresko, L::kPlane}}}, {show("STR_ACTIONS_DRESKO_PLANE")});
  add("act_sphere_in", {{"FuncOnTriggerSphereEnter", {L::kFenwald, L::kSphere}}}, {show("STR_ACTIONS_SPHERE_IN")});
  add("act_any_sphere_in", {{"FuncOnAnyEntityTriggerSphereEnter", {L::kSphere}}}, {show("STR_ACTIONS_ANY_SPHERE_IN")});
  add("act_inside_sphere",
      {{"FuncAnyEntityIsInsideTriggerSphere", {L::kSphere}}, {"FuncIsInsideTriggerSphere", {L::kFenwald, L::kSphere}}},
      {show("STR_ACTIONS_INSIDE_SPHERE")});
  add("act_sphere_out", {{"FuncOnTriggerSphereExit", {L::kSphere, L::kFenwald}}}, {show("STR_ACTIONS_SPHERE_OUT")});
  add("act_any_sphere_out", {{"FuncOnAnyEntityTriggerSphereExit", {L::kSphere}}}, {show("STR_ACTIONS_ANY_SPHERE_OUT")});
  add("act_box_out", {{"FuncOnTriggerBoxExit", {L::kFenwald, L::kStartBox}}}, {show("STR_ACTIONS_BOX_OUT")});
  add("act_any_box_out", {{"FuncOnAnyEntityTriggerBoxExit", {L::kStartBox}}}, {show("STR_ACTIONS_ANY_BOX_OUT")});
  // The gas comes; Fenwald finds the mask on his way.
  add("act_gas", {at(3.5f)}, {{"StartGasCountdown", {text(L::kGasSeconds)}}});
  add("act_gas_mask", {{"FuncIsInsideTriggerBox", {L::kFenwald, L::kMaskBox}}}, {show("STR_ACTIONS_GAS_MASK")});
  // The door opens; made one way, the level can shut it again.
  add("act_door_opens", {at(4.0f)}, {{"OpenDoorAction", {L::kDoor}}});
  add("act_door_open", {at(4.0f), {"FuncDoorIsOpen", {L::kDoor}}}, {show("STR_ACTIONS_DOOR_OPEN")});
  add("act_door_closes", {at(6.0f)}, {{"SetDoorOneWayAction", {L::kDoor, "1"}}, {"CloseDoorAction", {L::kDoor}}});
  // The crates go and come back; the effect runs between; a blast far off;
  // the heroes' light is turned and coloured by the yard's light.
  add("act_crates_off", {at(5.0f)},
      {{"DeactivateGroup", {L::kCrates}},
       {"StartEffectAction", {L::kEffect}},
       {"AddExplosion", {L::kBlast, DemoExplosionEffect(), "150", "0", "1", "0", "0"}},
       {"SetLightDirection", {L::kLight}},
       {"SetLightColour", {"200", "180", "160", "255", L::kLight}}});
  add("act_crates_gone", {at(5.5f), negated({"FuncAnyEntityIsInsideTriggerBox", {L::kCrateBox}})},
      {show("STR_ACTIONS_CRATES_GONE")});
  add("act_crates_on", {at(7.0f)}, {{"ActivateGroup", {L::kCrates}}, {"StopEffectAction", {L::kEffect}}});
  add("act_crates_back", {at(7.5f), {"FuncAnyEntityIsInsideTriggerBox", {L::kCrateBox}}},
      {show("STR_ACTIONS_CRATES_BACK")});
  // The gas is over.
  add("act_gas_over", {at(8.9f)},
      {{"StopGasCountDown", {}},
       {"SetAudioReverb", {"2", "40", "20", "10"}},
       {"EnableSprite", {L::kSector, "act_sprite", "1"}}});
  // The enemy: the area's mode starts, he comes out, is sharpened, moved to
  // his point and turned to the hero, shoots, is given Dresko as his target,
  // and is struck down.
  add("act_fight", {at(9.0f)},
      {{"ActivateActionPointModeAction", {L::kArea, "1", "0", "0", "0", "0", "0"}},
       {"ActivateCharacter", {L::kEnemy}},
       {"SetCharacterPerception", {L::kEnemy, "40", "20", "180"}},
       {"ChangeCharacterAttributeType", {L::kEnemy, "2"}},
       {"AllowLethalActionModeAction", {"1"}},
       show("STR_ACTIONS_ENEMY_OUT")});
  add("act_enemy_health", {at(9.0f), {"FuncHealthValueReached", {L::kEnemy, std::to_string(L::kEnemyHealth)}}},
      {show("STR_ACTIONS_ENEMY_HEALTH")});
  // His wave is taken up again where it stands.
  add("act_wave_again", {at(9.5f)}, {{"ActivateNewActionModeWaveAction", {"0", "0", "0"}}});
  add("act_enemy_moves", {at(10.0f)},
      {{"TeleportCharacterToActionPointAction", {L::kEnemy, L::kPoints[1]}},
       {"TurnToFaceCharacterAction", {L::kEnemy}},
       {"DisableActionPointAction", {L::kPoints[0]}},
       {"PauseFollowPathAction", {L::kEnemy}},
       {"UnpauseFollowPathAction", {L::kEnemy}},
       {"PauseOnRelativePathAction", {"1"}}});
  add("act_enemy_at_point",
      {at(10.0f),
       {"FuncIsInsideTriggerSphere", {L::kEnemy, L::kPointSphere}},
       {"FuncIsActionPointFinished", {L::kPoints[1]}}},
      {show("STR_ACTIONS_ENEMY_AT_POINT")});
  add("act_enemy_left_start", {{"FuncOnSectorEnemyTriggerBoxExit", {L::kEnemyStartBox}}},
      {show("STR_ACTIONS_ENEMY_LEFT_START")});
  add("act_enemy_reached_point", {{"FuncOnSectorEnemyTriggerBoxEnter", {L::kEnemyPointBox}}},
      {show("STR_ACTIONS_ENEMY_REACHED_POINT")});
  // Enemies of a wave not yet begun who cross the plane (the yard's has none).
  add("act_enemy_plane", {{"FuncOnEnemyTriggerPlaneCrossedChangeToActionMode", {L::kPlane, L::kWaveEnemies}}}, {});
  add("act_enemy_aware", {at(10.0f), {"FuncAwareOfPlayer", {L::kEnemy, "0"}}}, {show("STR_ACTIONS_ENEMY_AWARE")});
  add("act_enemy_bar", {at(10.0f), {"FuncEnergyBarReached", {L::kEnemy, "0"}}}, {});
  add("act_enemy_sees", {at(10.5f), {"FuncCanEntitySeeEntity", {L::kEnemy, L::kFenwald, "5000", "360", "0"}}},
      {show("STR_ACTIONS_ENEMY_SEES")});
  add("act_in_cover", {at(10.5f), {"FuncIsPlayerInCoverPoint", {"1", "0", ""}}}, {show("STR_ACTIONS_IN_COVER")});
  add("act_enemy_shoots", {at(11.0f)},
      {{"CallAIActionAction", {L::kEnemy, "0", "1"}}, {"SetTargetEntityAction", {L::kEnemy, L::kDresko, "0", "0"}}});
  add("act_enemy_struck", {at(12.0f)}, {{"HitDestructable", {L::kEnemy, "100"}}});
  add("act_enemy_dead", {at(12.0f), {"FuncIsCharacterDead", {L::kEnemy}}}, {show("STR_ACTIONS_ENEMY_DEAD")});
  add("act_any_enemy_dead", {{"FuncOnAnyEnemyDead", {}}}, {show("STR_ACTIONS_ANY_ENEMY_DEAD")});
  add("act_dead_count", {at(12.0f), {"FuncDeadEnemyCount", {L::kWaveEnemies, "2", "1"}}},
      {show("STR_ACTIONS_DEAD_COUNT")});
  add("act_all_dead", {at(12.0f), {"FuncAllEnemiesDead", {}}}, {show("STR_ACTIONS_ALL_DEAD")});
  // Sound: the music changes, a sample plays at the blast's point, the
  // yard's ambient hum comes and goes, and Dresko calls out to Fenwald.
  add("act_sound", {at(13.0f)},
      {{"SetAudioStream", {"42"}},
       {"SetSniperModeAction", {"1"}},
       {"ActivateAudioStream", {}},
       {"PlaySampleAction", {"s_gasmaskcollect_00.wav", L::kBlast}},
       {"EnableAmbientSfx", {L::kHum, "0.5"}},
       {"StartConversation",
        {"5", "1", "0", "0", L::kFenwald, L::kDresko, "s_dreskohurryup1.wav", "dresko_hurryup_1", "0", "100"}}});
  add("act_sound_off", {at(14.0f)}, {{"DisableAmbientSfx", {L::kHum, "0.5"}}});
  add("act_sudden_sound", {at(1.5f)}, {{"EnableAmbientSfx", {L::kSuddenHum, "0"}}});
  add("act_sudden_sound_off", {at(3.0f)}, {{"DisableAmbientSfx", {L::kSuddenHum, "0.25"}}});
  // The set piece: its sector's crate comes on, the old crate goes.
  add("act_set_piece_loaded", {{"FuncSectorLoaded", {L::kPieceSector}}}, {show("STR_ACTIONS_SET_PIECE_LOADED")});
  add("act_set_piece_waits", {{"FuncOnGameStarted", {}}, negated({"FuncAnyEntityIsInsideTriggerBox", {L::kPieceBox}})},
      {show("STR_ACTIONS_SET_PIECE_WAITS")});
  add("act_set_piece", {at(13.5f)}, {{"StartSetPeiceAction", {L::kPieceSector, "0", L::kPieceOld, "1"}}});
  add("act_set_piece_in", {at(13.0f), {"FuncAnyEntityIsInsideTriggerBox", {L::kPieceBox}}},
      {show("STR_ACTIONS_SET_PIECE")});
  // The screen fades to black and back, the hero held still meanwhile.
  add("act_fade_out", {at(12.5f)}, {{"SetFade", {"1"}}});
  add("act_faded_out", {at(12.6f), {"FuncFadingDone", {}}}, {show("STR_ACTIONS_FADED_OUT"), {"SetFade", {"0"}}});
  // A film is shown; the music comes back after it.
  add("act_film", {at(16.0f)}, {{"PlayVideo", {"0", "0", "0", "0"}}});
  add("act_film_over", {{"FuncOnVideoOver", {"0"}}}, {show("STR_ACTIONS_FILM_OVER")});
  // The clock stops; the yard is switched off, and the stage ends.
  add("act_timer_stops", {at(22.0f)},
      {{"StopTimer", {L::kTimer}}, show("STR_ACTIONS_TIMER_STOPPED"), {"DisableAllEnemiesAction", {}}});
  add("act_all_still", {at(22.0f), negated({"FuncAnyEntityIsInsideTriggerBox", {L::kCrateBox}})},
      {show("STR_ACTIONS_ALL_STILL"), {"EndOfStage", {"0"}}});
}

LevelNode triggerBox(const std::string& name, const float centre[3], float half) {
  LevelNode n;
  n.kind = "trigger_box";
  n.name = name;
  const float lo[3] = {-half, -50.0f, -half}, hi[3] = {half, 250.0f, half};
  n.record = assetkit::TriggerBoxRecord(lo, hi);
  place(n, centre);
  return n;
}

LevelNode triggerSphere(const std::string& name, const float centre[3], float radius) {
  LevelNode n;
  n.kind = "trigger_sphere";
  n.name = name;
  n.record = assetkit::TriggerSphereRecord(radius);
  place(n, centre);
  return n;
}

// The sniper rifle's weapon kind.
constexpr int kSniperRifle = 13;

LevelNode hero(const std::string& name, const char* className, int type, int control, const float at[3],
               bool sniper = false) {
  std::vector<std::pair<std::string, std::string>> values = {{"m_playerType", std::to_string(type)},
                                                              {"m_playerControl", std::to_string(control)},
                                                              {"m_sWeap1", "0"},
                                                              {"m_sWeap2", "22"},
                                                              {"m_ammo1", "24"},
                                                              {"m_startWeapon", "1"},
                                                              {"m_numGrenades", "0"}};
  if (sniper) {
    values[3].second = std::to_string(kSniperRifle);
    values[5].second = "2";
    values.push_back({"m_ammo2", "10"});
  }
  LevelNode n = StageProp(name, className, DemoCharacterLayout::kHeroModel, std::move(values));
  place(n, at, kFacingPlusZ);
  return n;
}

void addYard(assetkit::LevelSector& yard, bool sniper) {
  yard.nodes.push_back(StageSolid("act_floor", "demo_act_floor", 0, 0, 0));
  AddEdgeWalls(yard, "actions");
  yard.nodes.push_back(hero(L::kDresko, "PlayerDreskoEntity", 0, 0, L::kDreskoAt, sniper));
  yard.nodes.push_back(hero(L::kFenwald, "PlayerFenwaldEntity", 1, 1, L::kFenwaldAt));
  {
    yard.nodes.push_back(HiddenVessel("act_vessel"));
  }
  // A set piece's own animation vessel, and a cut-scene actor who stands
  // by the door (the scene poses him; here no scene runs).
  {
    LevelNode vessel = StageProp(L::kSetPieceVessel, "SetPieceEnemyAnimVessel", DemoCharacterLayout::kVesselModel,
                                 {{"m_sWeap1", "22"}, {"m_sWeap2", "22"}});
    vessel.position[1] = -500;
    yard.nodes.push_back(vessel);
    LevelNode actor = StageProp(L::kActor, "CutsceneItemEntity", DemoFightLayout::kEnemyModels[2]);
    place(actor, L::kActorAt, kFacingPlusZ);
    yard.nodes.push_back(actor);
  }
  // Fenwald's way.
  LevelNode plane;
  plane.kind = "trigger_plane";
  plane.name = L::kPlane;
  plane.record = assetkit::TriggerPlaneRecord(400.0f, 400.0f, 1);  // the plane is 400 by 400
  place(plane, L::kPlaneAt, kPlaneAcrossZ);
  yard.nodes.push_back(plane);
  yard.nodes.push_back(triggerSphere(L::kSphere, L::kSphereAt, L::kSphereRadius));
  yard.nodes.push_back(triggerBox(L::kStartBox, L::kFenwaldAt, 100.0f));
  // The gas mask on Fenwald's way, in a box of its own.
  LevelNode mask = StageProp(L::kMask, "PowerUpEntity", DemoArmourLayout::kPackModel,
                             {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_gasMask", "1"}});
  place(mask, L::kMaskAt);
  yard.nodes.push_back(mask);
  yard.nodes.push_back(triggerBox(L::kMaskBox, L::kMaskAt, 60.0f));
  // The door.
  LevelNode door = StageProp(L::kDoor, "DoorEntity", "demo_door", {{"m_health", "-1"}, {"m_doorType", "0"}});
  door.record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node: the swing
  place(door, L::kDoorAt);
  yard.nodes.push_back(door);
  // The crates' group, and the box they stand in.
  LevelNode crates = refpoint(L::kCrates);
  for (int i = 0; i < 2; ++i) {
    const float* c = L::kCrateAt[i];
    crates.children.push_back(StageSolid("act_crate_" + std::to_string(i), "demo_act_crate", c[0], c[1], c[2]));
  }
  yard.nodes.push_back(crates);
  // The crate the set piece replaces: alone in its group (the set piece
  // switches off the node it names and that node's siblings).
  LevelNode old = refpoint("act_piece_old_group");
  old.children.push_back(
      StageSolid(L::kPieceOld, "demo_act_crate", L::kPieceAt[0], L::kPieceAt[1], L::kPieceAt[2] + 200.0f));
  yard.nodes.push_back(old);
  const float boxAt[3] = {-125.0f, 0.0f, 200.0f};
  yard.nodes.push_back(triggerBox(L::kCrateBox, boxAt, 150.0f));
  // The placed effect (the barrels' blast) and the blast's point.
  LevelNode effect = refpoint(L::kEffect, L::kBlastAt);
  effect.hasClass = true;
  effect.cls = assetkit::LevelClass{"EffectEntity", 1, {{"m_effectName", DemoExplosionEffect()}}};
  yard.nodes.push_back(effect);
  yard.nodes.push_back(refpoint(L::kBlast, L::kBlastAt));
  // The yard's ambient hum, off until the script turns it on.
  LevelNode hum = refpoint(L::kHum, L::kBlastAt);
  hum.hasClass = true;
  hum.cls = assetkit::LevelClass{"SfxEntity", 1, {{"m_sfxName", "s_fe_menuconfirm_00.wav"}, {"m_loop", "1"}}};
  yard.nodes.push_back(hum);
  LevelNode sudden = refpoint(L::kSuddenHum, L::kBlastAt);
  sudden.hasClass = true;
  // Heard everywhere alike (not at a place), so that it fades in.
  sudden.cls = assetkit::LevelClass{
      "SfxEntity", 1, {{"m_sfxName", "s_fe_menuselect_00.wav"}, {"m_loop", "1"}, {"m_positional", "0"}}};
  yard.nodes.push_back(sudden);
  // The yard's light, from above and behind.
  LevelNode light;
  light.kind = "dynamic_directional";
  light.name = L::kLight;
  for (int v : {0, 0, 128, 120, 100}) light.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
  light.rotation[0] = -0.3826834f, light.rotation[3] = 0.9238795f;
  yard.nodes.push_back(light);

  // The action area: its points and its enemy, who waits hidden.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kArea;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  const float areaLo[3] = {-900.0f, -50.0f, -250.0f}, areaHi[3] = {900.0f, 250.0f, 250.0f};
  area.record = assetkit::TriggerBoxRecord(areaLo, areaHi);
  const float areaAt[3] = {0.0f, 0.0f, 1000.0f};
  place(area, areaAt);
  LevelNode points = refpoint(L::kWavePoints);
  for (int i = 0; i < 2; ++i) {
    LevelNode p = refpoint(L::kPoints[i]);
    p.hasClass = true;
    p.cls = assetkit::LevelClass{
        "ActionPointEntity", 1, {{"m_whoFor", "2"}, {"m_type", "0"}, {"m_leanUp", "1"}, {"m_actionPointWave", "0"}}};
    place(p, L::kPointAt[i], kPointFacingMinusZ);
    points.children.push_back(p);
  }
  area.children.push_back(points);
  LevelNode enemies = refpoint(L::kWaveEnemies);
  LevelNode enemy =
      StageProp(L::kEnemy, "LightRussianEntity", DemoFightLayout::kEnemyModels[0],
                {{"m_partOfActionMode", "1"}, {"m_startState", "3"}, {"m_health", std::to_string(L::kEnemyHealth)}});
  place(enemy, L::kEnemyAt, kPointFacingMinusZ);
  enemy.enabled = 0;
  enemy.visible = 0;
  enemies.children.push_back(enemy);
  area.children.push_back(enemies);
  yard.nodes.push_back(area);
  yard.nodes.push_back(triggerSphere(L::kPointSphere, L::kPointAt[1], 60.0f));
  // Boxes round the enemy's start and round his point.
  yard.nodes.push_back(triggerBox(L::kEnemyStartBox, L::kEnemyAt, 100.0f));
  yard.nodes.push_back(triggerBox(L::kEnemyPointBox, L::kPointAt[1], 100.0f));
}

}  // namespace

assetkit::Level DemoActionsLevel(bool sniper) {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  addScript(global);
  level.sectors.push_back(global);
  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  addYard(yard, sniper);
  level.sectors.push_back(yard);
  // The set piece's sector: its crate waits switched off, in its box.
  assetkit::LevelSector piece;
  piece.name = L::kPieceSector;
  LevelNode crate = StageSolid("act_piece_crate", "demo_act_crate", L::kPieceAt[0], L::kPieceAt[1], L::kPieceAt[2]);
  crate.enabled = 0;
  crate.visible = 0;
  piece.nodes.push_back(crate);
  piece.nodes.push_back(triggerBox(L::kPieceBox, L::kPieceAt, 100.0f));
  level.sectors.push_back(piece);
  return level;
}

bool AddDemoActions(assetkit::PackageWriter& allpaks, std::string* error, bool sniper) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      const std::array<float, 3> lo = {L::kFloorLo[0], L::kFloorLo[1], L::kFloorLo[2]};
      const std::array<float, 3> hi = {L::kFloorHi[0], L::kFloorHi[1], L::kFloorHi[2]};
      AddEdgeWallMeshes(package, "actions", lo, hi);
      package.AddFile("demo_act_floor", assetkit::ShadowBox(lo, hi, 0xFF505848).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_act_crate", assetkit::ShadowBox({-60, 0, -60}, {60, 120, 60}, 0xFF806020).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel,
                      CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(), {assetkit::Tag("ACTR")});
      AddFightSectorFiles(package);
      AddDemoDoorModels(package);
      AddDemoArmourModels(package);
    }
    if (sector == L::kPieceSector)
      package.AddFile("demo_act_crate", assetkit::ShadowBox({-60, 0, -60}, {60, 120, 60}, 0xFF806020).Build(),
                      {assetkit::Tag("ACTR")});
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, DemoActionsLevel(sniper), fill, error);
}

void AppendActionsFiles(std::vector<NeededFile>& files) {
  // A stage outside the acts asks for the sound package of act 0, stage 0.
  files.push_back({"general\\lv0stg0sound", "lv0stg0sound.bmp", "TEXR"});
}

const std::vector<std::pair<std::string, std::string>>& DemoActionsStrings() { return lines(); }

std::string DemoActionsText(const std::string& key) {
  for (const auto& [k, t] : lines())
    if (k == key) return t;
  return "";
}

}  // namespace demodata
