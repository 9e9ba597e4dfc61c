// The real path: SDL events, queued under the dummy video driver, reach
// bound channels through the input substitute.
#include "input_fixture.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace inputtest {
namespace {

// Does not build on InputTest, whose start() installs the scripted devices; here the module has to
// take its input from SDL's event queue.
class SdlPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its video driver inside SDL_Init(), so the variable must be set before that call.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Takes away any scripted devices so that they cannot stand in for SDL.
    piScriptRemove();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    zMakeCRCTable();
    logPath = testLogPath();
    zkSetLog(zkOpenLog(&stream, logPath.c_str(), ZLOG_CREATE));
    ASSERT_EQ(zInitHeap(nullptr, 8u << 20), 1);
    zInitTimer();
    zInitEvents();
    gNow = 1000 * zkTicksPerSecond;
    ziClock = testClock;
    zInitInputModule(0);
  }
  // SDL goes last, after the input module that reads from it has shut down.
  void TearDown() override {
    zShutdownInputModule();
    zShutdownEvents();
    zShutdownHeap();
    zkCloseLog(&stream);
    zkSetLog(nullptr);
    std::remove(logPath.c_str());
    SDL_Quit();
  }
  void frame() {
    gNow += (zkTicksPerSecond + 59) / 60;
    ziUpdate(1.0f / 60.0f);
  }
  // SDL_PushEvent() returns a negative number on failure and 0 when a filter drops the event. SDL
  // copies the event, so a local one is enough.
  static void push(SDL_Event e) { ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError(); }

  ZLogStream stream{};
  std::string logPath;
};

TEST_F(SdlPath, QueuedKeyPressReachesABoundChannel) {
  EXPECT_EQ(zInputState.devices[ZINPUT_KEYBOARD].flags & ZINPUTDEV_PRESENT, uint32_t{ZINPUTDEV_PRESENT});
  EXPECT_EQ(zInputState.padCount, 0) << "a headless run sees no real pads";
  ZInputMap* map = ziCreateMap(2);
  ZInputChannel* forward = ziCreateChannel(map, "Forward", ZINPUTCHANNEL_DIGITAL, ZINPUTMODE_ONESHOT, 0, 0, 0);
  ZInputChannel* look = ziCreateChannel(map, "Look", ZINPUTCHANNEL_AXIS, 0, 0, 0, 0);
  ziBindInput(forward, ziMakeCode(ZIK_W), 0);
  ziBindInput(look, ziMakeCode(ZIK_MOUSEX), 0);
  frame();
  EXPECT_EQ(forward->value, 0);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  push(e);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = -75;
  push(motion);
  frame();
  EXPECT_EQ(forward->value, 32760);
  // The edge is set in the frame where the press arrives.
  EXPECT_EQ(forward->edge, 1);
  // A motion of -75 reads as -16380, half of the full 32760 with its sign kept.
  EXPECT_EQ(look->value, -16380);

  // The same event is reused, so its scancode still names W and the release matches the press.
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  push(e);
  frame();
  EXPECT_EQ(forward->value, 0);
}

}  // namespace
}  // namespace inputtest
