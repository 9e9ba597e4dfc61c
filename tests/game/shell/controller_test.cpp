// Controllers over scripted keys: held and released times, lock-outs, the
// sticks' digital fallback, menu repeat, invert; the key-code conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/zinput.h"
#include "game/config/keybinding_input.h"
#include "game/shell/gameconfig.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "platform/input/input.h"
#include "shell_fixture.h"

namespace {

// Drives one controller from scripted keys and mouse moves. ziUpdate takes in the scripted input,
// then Controller::Update turns it into held and released times, lock-outs and stick positions.
// Each frame lasts 1/60 s, so the tests count time in frames. SetUp loads the default bindings
// before converting them, and makes the controller's input map before binding to it.
class ControllerTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    GameConfigSetGameDefaults(&TheGameConfig);
    ConvertKeyBindingsToInputIds(&TheGameConfig);
    c = Controller{};
    CreateMenuInputMap(&c);
    BindControllerInputs(&c, 0);
    FrameTimeUnscaled = FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    // The map is destroyed first, because resetting the controller would lose the pointer to it.
    ziDestroyMap(c.map);
    c = Controller{};
    ShellTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The input goes first, so a key scripted before the call is seen by the controller in the
      // same frame.
      ziUpdate(1.0f / 60.0f);
      c.Update();
    }
  }
  Controller c;
};

TEST_F(ControllerTest, HeldAndReleasedTimes) {
  piScriptKey(PIK_LSHIFT, true);  // Duck, channel 8
  frames(1);
  EXPECT_TRUE(c.Pressed(8));
  frames(29);
  EXPECT_FALSE(c.Pressed(8));
  // 1 + 29 frames at 1/60 s make 0.5 s. The value then stays readable after the release, until the
  // next press.
  EXPECT_NEAR(c.channels[8].heldTime, 0.5f, 1.0f / 60.0f);
  EXPECT_EQ(c.channels[8].releasedTime, 0.0f);
  EXPECT_EQ(c.idle, 0);
  piScriptKey(PIK_LSHIFT, false);
  frames(6);
  EXPECT_FALSE(c.Held(8));
  EXPECT_NEAR(c.channels[8].heldTime, 0.5f, 1.0f / 60.0f);
  EXPECT_NEAR(c.channels[8].releasedTime, 0.1f, 1e-4f);
  piScriptKey(PIK_LSHIFT, true);
  frames(1);
  EXPECT_NEAR(c.channels[8].heldTime, 1.0f / 60.0f, 1e-6f) << "a press starts both times again";
  EXPECT_EQ(c.channels[8].releasedTime, 0.0f);
}

TEST_F(ControllerTest, ALockedChannelReadsReleased) {
  piScriptKey(PIK_LSHIFT, true);
  c.LockOutChannel(8, 0.35f);
  // 0.35 s are 21 frames: after 20 the channel is still locked, after 22 it reads the key.
  frames(20);
  EXPECT_FALSE(c.Held(8));
  EXPECT_EQ(c.channels[8].heldTime, 0.0f);
  EXPECT_EQ(c.channels[8].releasedTime, 0.0f);
  frames(2);
  EXPECT_TRUE(c.Held(8)) << "0.35 s have passed";
}

TEST_F(ControllerTest, TheLeftStickFromKeys) {
  struct Case {
    uint8_t keys[2];
    float x, y;
  };
  const Case cases[] = {
      {{PIK_A, 0}, -1.0f, 0.0f},              // the axis' negative binding
      {{PIK_LEFT, 0}, -1.0f, 0.0f},           // the digital fallback
      {{PIK_LEFT, PIK_RIGHT}, -1.0f, 0.0f},   // left wins
      {{PIK_W, PIK_D}, 0.70710677f, -0.70710677f},
      {{PIK_S, 0}, 0.0f, 1.0f},
  };
  for (const Case& k : cases) {
    for (uint8_t key : k.keys)
      if (key) piScriptKey(key, true);
    frames(1);
    EXPECT_NEAR(c.left.x, k.x, 1e-5f) << int(k.keys[0]);
    EXPECT_NEAR(c.left.y, k.y, 1e-5f) << int(k.keys[0]);
    // Two keys at once do not push the stick further: W and D give 0.7071 on each axis, again a
    // length of 1.
    EXPECT_NEAR(c.left.magnitude, 1.0f, 1e-5f);
    for (uint8_t key : k.keys)
      if (key) piScriptKey(key, false);
    // A frame with the keys up brings the stick to rest before the next case.
    frames(1);
  }
  EXPECT_FALSE(c.Held(21));
  EXPECT_FALSE(c.Held(22));
}

TEST_F(ControllerTest, HoldingTheStickRepeatsTheMenuDirection) {
  piScriptKey(PIK_D, true);
  int presses = 0, firstAt = -1;
  for (int frame = 1; frame <= 90; ++frame) {
    frames(1);
    if (c.Pressed(1)) {
      ++presses;
      if (firstAt < 0) firstAt = frame;
    }
  }
  EXPECT_EQ(firstAt, 49) << "the first repeat after 0.8 s";
  // 0.8 s are 48 frames and 0.2 s are 12, so the presses fall on frames 49, 61, 73 and 85; the
  // next, on 97, is past the loop's end.
  EXPECT_EQ(presses, 4) << "then one every 0.2 s";
}

TEST_F(ControllerTest, InvertAppliesToTheLookStickInThePlayingMainGameOnly) {
  GameStateStack stack;
  TheGameStateStack = &stack;
  GameOptions options;
  options.invertY = 1;
  TheGameOptions = &options;
  GameStateRequest r;
  r.stateId = GAMESTATE_MAINGAME;
  GameState* state = new GameState(&r, "Main Game");  // makes itself current
  c.channels[7].lockOut = 0.0f;
  piScriptMouseMove(0, 40, 0);
  frames(1);
  const float inverted = c.right.y;
  // Pausing ends the inversion, so the same mouse move must now give the opposite sign.
  state->paused = 1;
  piScriptMouseMove(0, 40, 0);
  frames(1);
  EXPECT_NE(c.right.y, 0.0f);
  EXPECT_EQ(inverted, -c.right.y);
  // The stack lets go of the state before it is deleted.
  stack.current = nullptr;
  delete state;
  TheGameOptions = nullptr;
  TheGameStateStack = nullptr;
}

TEST_F(ControllerTest, ClearInputAndLockOutAll) {
  piScriptKey(PIK_LSHIFT, true);
  frames(2);
  c.ClearInput();
  EXPECT_FALSE(c.Held(8));
  c.LockOutAllChannels(1.0f);
  for (const ControllerChannel& ch : c.channels) EXPECT_EQ(ch.lockOut, 1.0f);
}

TEST_F(ControllerTest, RumbleClampsItsShapeAndPausesTheClockOnce) {
  ControllerRumble rumble;
  CurrentController = 0;
  struct Case {
    int attack, fade, attackEnd, fadeStart;
  };
  // The engine keeps the shape in tenths of a percent: attack end, and the fade's start.
  const Case cases[] = {{80, 50, 500, 0}, {80, -5, 800, 200}, {80, 140, 0, 0}, {20, 30, 200, 500}};
  // The fade is clamped to 0..100 and the attack cut to what it leaves: 80 and 50 become 50 and
  // 50, so 500 and 0. With -5 the fade is 0, and 80 leaves 20, so 800 and 200.
  for (const Case& k : cases) {
    // Earlier effects are cleared so that the new one lands in slot 0.
    ziClearRumble(-1);
    ASSERT_EQ(rumble.Play(0, 32767.0f, 3.0f, k.attack, k.fade, 0), 1);
    const ZPadRumble* pad = ziGetPadRumble(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->effects[0].attackEnd, k.attackEnd) << k.attack << " " << k.fade;
    EXPECT_EQ(pad->effects[0].fadeStart, k.fadeStart) << k.attack << " " << k.fade;
  }
  EXPECT_EQ(rumble.Play(0, 0.0f, 1.0f, 0, 0, 0), 0) << "zero strength is refused";
  EXPECT_EQ(ziGetRumblePauseCount(), 0);
  rumble.SetSuspended(1);
  rumble.SetSuspended(1);
  EXPECT_EQ(ziGetRumblePauseCount(), 1);
  // StopAll also lifts the suspension, so the clock's pause count returns to 0.
  rumble.StopAll();
  EXPECT_EQ(ziGetRumblePauseCount(), 0);
  EXPECT_EQ(rumble.suspended, 0);
}

}  // namespace
