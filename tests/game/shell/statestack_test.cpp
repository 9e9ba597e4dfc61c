// The game-state stack: requests, delays, overlays, the depth limit, ending all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "shell_fixture.h"

namespace {

// The order of state callbacks, written as "create 1" or "activate 1" and compared as a whole
// list. It is global because states still write to it while the stack is destroying them.
std::vector<std::string> gEvents;

// A state that records its callbacks. The stack creates it through the factory, so a test can
// steer it only through the request: words[0] equal to 1 makes it an overlay, and words[1] equal
// to 1 makes it end in its first update.
class TestState : public GameState {
 public:
  TestState(const GameStateRequest* r, const char* name) : GameState(r, name) {
    overlay = r->words[0] == 1;
    endAtOnce = r->words[1] == 1;
    gEvents.push_back("create " + std::to_string(stateId));
  }
  ~TestState() override { gEvents.push_back("delete " + std::to_string(stateId)); }
  void Activate() override { gEvents.push_back("activate " + std::to_string(stateId)); }
  void Deactivate() override { gEvents.push_back("deactivate " + std::to_string(stateId)); }
  void Update() override {
    if (endAtOnce) EndState();
  }
  bool endAtOnce = false;
};

// The id indexes the name table unchecked, so the stack must reject ids outside the range before
// calling the factory.
GameState* testFactory(const GameStateRequest* r) { return new TestState(r, GameStateNames[r->stateId]); }

class StateStack : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    gEvents.clear();
    TheGameStateStack = &stack;
    stack.factory = testFactory;
    FrameTime = 0.02f;
  }
  void TearDown() override {
    // The destructor is called by hand so the states go while the engine still runs. The member is
    // destroyed again with the fixture, so a fresh stack must be built in its place.
    stack.~GameStateStack();
    new (&stack) GameStateStack;
    TheGameStateStack = nullptr;
    ShellTest::TearDown();
  }
  void request(int id, bool overlayState = false, bool endAtOnce = false) {
    GameStateRequest r;
    r.stateId = id;
    r.words[0] = overlayState ? 1 : 0;
    r.words[1] = endAtOnce ? 1 : 0;
    stack.RequestState(&r);
  }
  GameStateStack stack;
};

// Both requests arrive before any update. The second Update shows that request 2 was not queued
// behind request 1, since the depth stays at 1.
TEST_F(StateStack, ARequestIsServedBetweenFramesAndASecondOneIsDropped) {
  request(1);
  request(2);
  EXPECT_EQ(stack.current, nullptr);
  stack.Update();
  ASSERT_NE(stack.current, nullptr);
  EXPECT_EQ(stack.current->stateId, 1);
  EXPECT_STREQ(stack.current->name, "Boot [0]");
  stack.Update();
  EXPECT_EQ(stack.depth, 1) << "the second request was dropped";
}

// The event list holds no "deactivate 1" and no second "activate 1". The overlay itself gets no
// Activate either, yet it does get a Deactivate when it ends.
TEST_F(StateStack, AnOverlayLeavesTheStateBelowActive) {
  request(1);
  stack.Update();
  request(9, true);
  stack.Update();
  EXPECT_EQ(stack.depth, 2);
  stack.current->EndState();
  stack.Update();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"create 1", "activate 1", "create 9", "deactivate 9", "delete 9"}));
}

// The new state is constructed before the old one is deactivated, so for a moment both exist with
// the old one still active.
TEST_F(StateStack, ANormalStateDeactivatesTheOneBelowWhichComesBackWhenItEnds) {
  request(1);
  stack.Update();
  request(2, false, true);
  stack.Update();
  stack.current->Update();  // ends itself in its first update
  stack.Update();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"create 1", "activate 1", "create 2", "deactivate 1", "activate 2",
                                               "deactivate 2", "delete 2", "activate 1"}));
}

// State 1 was already deactivated when state 2 came in, and it is deactivated again here with no
// activation in between. A state's Deactivate must therefore tolerate being called twice in a row.
TEST_F(StateStack, APendingRequestIsServedInsteadOfReactivatingTheStateBelow) {
  request(1);
  stack.Update();
  request(2);
  stack.Update();
  stack.current->EndState();
  request(7);
  gEvents.clear();
  stack.Update();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"deactivate 2", "delete 2", "create 7", "deactivate 1", "activate 7"}));
}

// The loop stacks ids 1 to 8. The ninth state is still created by the factory and then deleted, so
// its constructor and destructor run even though it never enters the stack.
TEST_F(StateStack, TheNinthStateIsRefusedAndTheStackStaysAsItWas) {
  for (int i = 0; i < 8; ++i) {
    request(1 + i % 10);
    stack.Update();
  }
  ASSERT_EQ(stack.depth, 8);
  GameState* top = stack.current;
  request(10);
  stack.Update();
  EXPECT_EQ(stack.depth, 8);
  EXPECT_EQ(stack.current, top);
  EXPECT_EQ(gEvents.back(), "delete 10");
  EXPECT_EQ(stack.pendingFlag, 0) << "the request is used up";
}

// Id 10 is accepted in the test above, so 11 is the first one past the range. Nothing is created
// for it.
TEST_F(StateStack, AnIdOutsideTheRangeStaysPending) {
  request(11);
  stack.Update();
  EXPECT_EQ(stack.current, nullptr);
  EXPECT_EQ(stack.pendingFlag, 1);
}

// State 1 has ended but stays current while the delay runs. It is removed only when the request is
// served, so the depth is 1 afterwards and not 2.
TEST_F(StateStack, ADelayedRequestPopsTheFinishedStateWhenTheDelayRunsOut) {
  request(1);
  stack.Update();
  GameStateRequest r;
  r.stateId = 2;
  stack.RequestStateDelayed(&r, 1.0f);
  stack.current->EndState();
  // Four steps of 0.25 make exactly 1.0, with no rounding in binary, so the delay runs out on the
  // fourth update.
  FrameTime = 0.25f;
  for (int frame = 0; frame < 3; ++frame) stack.Update();
  EXPECT_EQ(stack.current->stateId, 1) << "still waiting after 0.75 s";
  stack.Update();
  ASSERT_NE(stack.current, nullptr);
  EXPECT_EQ(stack.current->stateId, 2);
  EXPECT_EQ(stack.depth, 1);
}

// A run that ends (the window closed mid-stage) empties the stack from the
// top: the states below are taken down, never brought back up on the way (an
// activated front end loaded its screens again after the resource manager
// was gone, and they leaked).
TEST_F(StateStack, EmptyingTheStackAtTheEndActivatesNothingBelow) {
  request(1);
  stack.Update();
  request(2);
  stack.Update();
  gEvents.clear();
  // Run by hand so the events can be read while the test is alive. TearDown will destroy the stack
  // once more, hence the new one built right after.
  stack.~GameStateStack();
  new (&stack) GameStateStack;
  EXPECT_EQ(gEvents, (std::vector<std::string>{"deactivate 2", "delete 2", "deactivate 1", "delete 1"}));
}

TEST_F(StateStack, EndAllStatesEmptiesTheStackInOneUpdate) {
  for (int id : {1, 2, 7}) {
    request(id);
    stack.Update();
  }
  stack.EndAllStates();
  EXPECT_EQ(stack.quitting, 1);
  stack.Update();
  EXPECT_EQ(stack.depth, 0);
  EXPECT_EQ(stack.current, nullptr);
}

TEST_F(StateStack, TheGamesFactoryEndsTheRunForAStateThatIsNotBuilt) {
  // The factory is consulted when Update serves a request, not when the request is made. State 1
  // therefore still comes from testFactory, and only state 8 meets the null factory, which leaves
  // creation to the game's own.
  stack.factory = nullptr;
  request(1);
  stack.factory = testFactory;
  stack.Update();
  stack.factory = nullptr;
  // Every state is built now: without the systems above the shell, the
  // debrief cannot be made.
  InstallGameSystems(nullptr);
  request(8);
  stack.Update();
  EXPECT_TRUE(logged("state 8 \"Post Level DeBrief\" is not available; ending the run"));
  // The refusal only starts the end of the run; the stack is emptied by this next update.
  stack.Update();
  EXPECT_EQ(stack.current, nullptr);
}

}  // namespace

namespace {

// Uses plain GameState objects and sets no factory, so a requested state comes from the game's own
// one.
class PauseAndOverlays : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TheGameStateStack = &stack;
    FrameTime = FrameTimeUnscaled = 0.02f;
  }
  void TearDown() override {
    // The stack owns the pushed state and deletes it below, so the global must stop pointing at it
    // first.
    CurrentMainGameState = nullptr;
    stack.~GameStateStack();
    new (&stack) GameStateStack;
    TheGameStateStack = nullptr;
    ShellTest::TearDown();
  }
  GameStateStack stack;
};

TEST_F(PauseAndOverlays, AVisibleFadeStopsAPauseUnlessItIsRed) {
  GameStateRequest r;
  r.stateId = GAMESTATE_MAINGAME;
  GameState* main = new GameState(&r, "Main Game");
  stack.Push(main);
  CurrentMainGameState = main;
  main->screenFade->alpha = 0.5f;
  main->Pause();
  EXPECT_EQ(main->paused, 0);
  EXPECT_TRUE(logged("FW - Not Pausing: Black Fade\n"));
  main->screenFade->red = 1.0f;
  main->Pause();
  EXPECT_EQ(main->paused, 1);
  EXPECT_GT(Controllers[0].channels[19].lockOut, 0.0f) << "the pause channel is locked";
  main->Unpause(1);
  EXPECT_EQ(main->paused, 0);
  // The fade is still the red one that allowed the pause above, which leaves the cut-scene flag as
  // the reason for this refusal. The flag is global and has to be reset before the test ends.
  CutsceneActive = 1;
  main->Pause();
  EXPECT_EQ(main->paused, 0) << "never during a cut-scene";
  CutsceneActive = 0;
}

TEST_F(PauseAndOverlays, TheNoControllerStateEndsOnAConfirmPress) {
  GameStateRequest r;
  r.stateId = GAMESTATE_BOOT;
  stack.Push(new GameState(&r, "Boot"));
  r.stateId = GAMESTATE_NOCONTROLLER;
  stack.RequestState(&r);
  stack.Update();
  ASSERT_EQ(stack.depth, 2);
  GameState* warning = stack.current;
  EXPECT_EQ(warning->overlay, 1);
  warning->Update();
  EXPECT_FALSE(warning->IsFinished());
  Controllers[0].channels[8].pressed = 1;
  warning->Update();
  EXPECT_TRUE(warning->IsFinished());
  EXPECT_NEAR(Controllers[0].channels[0].lockOut, 1.0f, 1e-6f) << "every channel locked for 1 s";
  stack.Update();
  EXPECT_EQ(stack.depth, 1);
  // The press and the locks live in a global controller and would otherwise carry over into the
  // next test.
  Controllers[0] = Controller{};
}

}  // namespace
