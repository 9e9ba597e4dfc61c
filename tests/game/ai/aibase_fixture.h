// A small world for the controller tests: characters without models placed
// by hand, a request object that records what the controller asks of it, a
// role table and attribute table of cells the test sets, hiding points and the
// action-point mode's answers through the controller's hooks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aiclasses.h"
#include "game/ai/airoletables.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/world/camera.h"
#include "shell_fixture.h"

namespace aitest {

// One call the controller made.
struct Call {
  std::string name;
  int32_t value = 0;     // the side, the flags, the burst
  bool aimFirst = false;  // RequestFire: start with aim
};

class RecordingRequest : public CCharacterRequest {
 public:
  explicit RecordingRequest(CharacterEntity* c) : CCharacterRequest(c) {}
  int32_t FightStage() const override { return fightStage; }
  bool RequestIdle() override { return note("Idle"); }
  bool RequestReload() override { return note("Reload"); }
  int32_t RequestFire(CAIBase*, bool startWithAim, int32_t burst, bool) override {
    calls.push_back({"Fire", burst, startWithAim});
    return 1;
  }
  bool RequestHide(HidingPointEntity*, const ZVector*) override { return note("Hide") && acceptHide; }
  bool RequestPop(int32_t direction) override { return note("Pop", direction); }
  bool RequestGoToPoint(const ZVector* p) override {
    lastPoint = *p;
    return note("GoToPoint");
  }
  bool RequestStepToPoint(const ZVector* p) override {
    lastPoint = *p;
    return note("StepToPoint");
  }
  bool RequestLookAround() override { return note("LookAround"); }
  bool RequestEvade(int32_t, const ZVector*, int32_t flags) override { return note("Evade", flags); }
  bool RequestDuck() override { return note("Duck"); }
  bool RequestSurrender(WorldSectorBaseBase*) override {
    lastRequest = Request_Surrender;
    return note("Surrender");
  }
  void RequestSidestep(int32_t side) override { note("Sidestep", side); }
  void RequestTurnToPoint(const ZVector*, float) override { note("TurnToPoint"); }
  bool RequestPlayAnim(uint32_t, GameEntity*) override { return note("PlayAnim"); }
  void StartWalkingFire(CAIBase*, bool, int32_t) override { note("WalkingFire"); }

  bool note(const char* name, int32_t value = 0) {
    calls.push_back({name, value, false});
    return true;
  }
  bool called(const std::string& name) const {
    for (const Call& c : calls)
      if (c.name == name) return true;
    return false;
  }
  const Call* last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  int32_t fightStage = 0;  // what FightStage answers
  std::vector<Call> calls;
  bool acceptHide = true;
  ZVector lastPoint{0, 0, 0, 1};
};

// What the hooks answer; the test sets it.
struct World {
  bool sniperMode = false;
  std::vector<std::pair<int32_t, int32_t>> speech;  // nothing: the base queue keeps them
  std::vector<std::pair<ZVector, int32_t>> lookAts;  // the stage's look-at points
};
World& TheWorld();

// The stage as the controllers see it: the world's sniper switch and its look-at points.
struct FakeStage final : AIStage {
  bool SniperMode() const override;
  void AddLookAtPoint(const ZVector& at, int32_t kind) override;
  bool OverlaysHidden() const override { return false; }
};

class AIFixture : public shelltest::ShellTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // A character of a role at a place, facing +z, with a recording request object.
  CharacterEntity* person(uint32_t role, ZVector at, int32_t kind = CK_RUSSIAN_LIGHT);
  // The hero the player controls: a person of the heroes' own class, seated
  // as the game holds him (hero 0; a partner already seated stays hero 1).
  CharacterEntity* controlledHero(ZVector at, int32_t kind);
  // The hero the player does not control (a person of the heroes' own class;
  // hero 1 while hero 0 is controlled).
  PlayerEntity* partnerHero(ZVector at, int32_t kind = CK_DRESKO);
  // The controlled hero's share of time out of cover (kept on the seated
  // controlled hero; without one, a hero of no place stands in as hero 0).
  void setExposedShare(float share);
  // The controller of the character's role (as the game makes it), started in a state.
  CAIBase* brain(CharacterEntity* c, int32_t startState = AI_NONE);
  RecordingRequest* req(CharacterEntity* c) { return static_cast<RecordingRequest*>(c->request.get()); }
  // A cover point (or an action point) at a place facing a direction, meant for a role.
  HidingPointEntity* point(ZVector at, ZVector facing, int32_t whoFor, bool actionPoint = false, int32_t type = 0);
  // A path of straight segments through the points (owned by the fixture).
  SplineEntity* path(const std::vector<ZVector>& at, int32_t kind = 3 /* patrol */);
  // One update of the controller with the frame time.
  void step(CAIBase* ai, int32_t perceive = 0, float dt = 1.0f / 60.0f);
  // Gives a new character its role, place, level class and request object.
  CharacterEntity* dress(CharacterEntity* c, uint32_t role, ZVector at);

  std::vector<CharacterEntity*> people;
  std::vector<HidingPointEntity*> points;
  std::vector<SplineEntity*> paths;
  // A cell of every kind's role table.
  void setRoleCell(int32_t row, int32_t column, int32_t value);
  // Only these waves of the action mode are active.
  void activateWaves(std::initializer_list<int32_t> waves);

  WorldSectorBaseBase* sector = nullptr;
  std::unique_ptr<ActionPointMode> mode;
  struct Tables {
    AIRoleTable roles[kAIRoleCount];
    AIAttributeTable attributes;
  };
  std::unique_ptr<Tables> savedRoles;
  FakeStage stage;
  PlayerEntity* record = nullptr;
  int32_t savedControlled = 0;
};

// The main game state current on the state stack with a screen fade of its
// own (the fade the heroes' scenes and the bosses' deaths use); the stack in
// place before is given back when it goes.
struct MainGameFade {
  MainGameFade() : saved(TheGameStateStack), state(nullptr, "Main Game") {
    TheGameStateStack = &stack;
    state.stateId = GAMESTATE_MAINGAME;
    state.screenFade = &fade;
    stack.current = &state;
  }
  ~MainGameFade() {
    stack.current = nullptr;
    state.screenFade = nullptr;
    TheGameStateStack = saved;
  }
  GameStateStack* saved;
  GameStateStack stack;
  GameState state;
  ScreenFade fade;
};

// A plain camera made current for the test; the manager in place before is
// given back when it goes.
struct CurrentCamera {
  CurrentCamera() : saved(TheCameraManager), camera(nullptr) {
    manager.current = &camera;
    TheCameraManager = &manager;
  }
  ~CurrentCamera() {
    manager.current = nullptr;
    TheCameraManager = saved;
  }
  CameraManager* saved;
  CameraManager manager;
  GameCamera camera;
};

}  // namespace aitest
