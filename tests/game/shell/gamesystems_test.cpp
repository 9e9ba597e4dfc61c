// The shell reaches the floors above it only through GameSystems: without the
// game's systems its states run bare, with them every state gets its effect
// and overlay managers and the current effect manager follows the active state.
#include <gtest/gtest.h>

#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/stage/stagesystems.h"
#include "shell_fixture.h"
#include "tests/game/fx/scoped_effects.h"

namespace {

class ShellSystems : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TheGameStateStack = &stack;
  }
  void TearDown() override {
    TheGameStateStack = nullptr;
    ShellTest::TearDown();
  }
  // Creates a state, runs it through a frame's update and back out.
  void runState(bool withSystems, bool* hadManagers, bool* effectsFollowed) {
    if (withSystems)
      InstallStageSystems();
    else
      InstallGameSystems(nullptr);
    GameStateRequest r;
    r.stateId = GAMESTATE_BOOT;
    auto* state = new GameState(&r, "plain");
    *hadManagers = state->effectManager != nullptr && state->overlayManager != nullptr;
    state->Activate();
    *effectsFollowed = ActiveEffectManager == state->effectManager;
    state->Update();
    state->Deactivate();
    *effectsFollowed = *effectsFollowed && ActiveEffectManager == nullptr;
    stack.current = nullptr;
    delete state;
  }
  GameStateStack stack;
};

TEST_F(ShellSystems, StatesGetTheirManagersOnlyFromTheGamesSystems) {
  struct Case {
    bool withSystems;
    bool managers;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    bool managers = !c.managers, followed = false;
    runState(c.withSystems, &managers, &followed);
    EXPECT_EQ(managers, c.managers) << "with the systems: " << c.withSystems;
    EXPECT_TRUE(followed) << "with the systems: " << c.withSystems;
  }
}

TEST_F(ShellSystems, WithoutTheSystemsTheFrontEndIsNotAvailableAndTheRunEnds) {
  InstallGameSystems(nullptr);
  GameStateRequest r;
  r.stateId = GAMESTATE_FRONTEND;
  EXPECT_EQ(CreateGameState(&r), nullptr);
  EXPECT_TRUE(logged("state 2 \"FrontEnd\" is not available; ending the run")) << log();
}

// An effect that follows an actor's node reads the actor every frame: when
// the actor is deleted (a character, a cut-scene puppet going with the
// level), the effects that follow it end in every state's manager, and the
// others live on.
TEST_F(ShellSystems, EffectsFollowingAnActorEndWhenItIsDeleted) {
  InstallStageSystems();
  fxtest::ScopedEffects fx("\"follow\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } ", 1);
  ActiveEffectManager = nullptr;  // the states' own managers hold the effects
  GameStateRequest r;
  r.stateId = GAMESTATE_BOOT;
  GameState* states[2] = {new GameState(&r, "below"), new GameState(&r, "above")};
  stack.states[0] = states[0];
  stack.states[1] = states[1];
  stack.depth = 2;
  TransformState place;
  auto* gone = new ResourceActor(zkStringCRC("general\\actors"), "gone.actr", &place, 0, nullptr);
  auto* stays = new ResourceActor(zkStringCRC("general\\actors"), "stays.actr", &place, 0, nullptr);
  for (GameState* s : states)
    for (ResourceActor* a : {gone, gone, stays})
      ASSERT_NE(s->effectManager->StartEffect("follow", new CActorNodeEffectTransform(a, 0, ZVector{0, 0, 0, 1}), -1.0f),
                nullptr);
  delete gone;
  for (GameState* s : states) EXPECT_EQ(s->effectManager->LiveCount(), 1) << s->name;
  delete stays;
  stack.depth = 0;
  stack.states[0] = stack.states[1] = nullptr;
  for (GameState* s : states) delete s;
  InstallGameSystems(nullptr);
}

}  // namespace
