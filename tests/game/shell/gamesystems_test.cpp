// The shell reaches the floors above it only through GameSystems: without the
// game's systems its states run bare, with them every state gets its effect
// and overlay managers and the current effect manager follows the active state.
#include <gtest/gtest.h>

#include "game/fx/effectmanager.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/stage/stagesystems.h"
#include "shell_fixture.h"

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

}  // namespace
