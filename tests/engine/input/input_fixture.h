// The input module started over a scripted keyboard, mouse and two pads, on
// a clock the test moves.
#pragma once

#include "engine/input/input_internal.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace inputtest {

extern int64_t gNow;
inline int64_t testClock() { return gNow; }

// The log of one test, kept in memory through a file.
std::string testLogPath();
std::string readLog();

struct PadShape {
  uint32_t axesMask = 0x27;  // X, Y, Z, Rz
  int buttons = 12;
  int hats = 1;
  bool gamepad = true;
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { start(2); }
  void TearDown() override { stop(); }

  // Starts the module with the keyboard, the mouse and `pads` pads.
  void start(int pads, unsigned int flags = 0, bool keyboardAndMouse = true) {
    zMakeCRCTable();
    logPath = testLogPath();
    zkSetLog(zkOpenLog(&stream, logPath.c_str(), ZLOG_CREATE));
    ASSERT_EQ(zInitHeap(nullptr, 8u << 20), 1);
    zInitTimer();
    zInitEvents();
    gNow = 1000 * zkTicksPerSecond;
    ziClock = testClock;
    piScriptInstall();
    if (keyboardAndMouse) {
      piScriptAddKeyboard();
      piScriptAddMouse();
    }
    for (int i = 0; i < pads; ++i) addPad(PadShape{});
    beforeInit();
    zInitInputModule(flags);
    started = true;
  }
  virtual void beforeInit() {}
  void stop() {
    if (!started) return;
    zShutdownInputModule();
    zShutdownEvents();
    zShutdownHeap();
    zkCloseLog(&stream);
    zkSetLog(nullptr);
    std::remove(logPath.c_str());
    piScriptRemove();
    started = false;
  }
  int addPad(const PadShape& shape) {
    PIScriptPad p{};
    p.name = "Scripted Pad";
    p.axesMask = shape.axesMask;
    p.buttons = shape.buttons;
    p.hats = shape.hats;
    p.gamepad = shape.gamepad;
    p.polled = true;
    p.rumble = true;
    return piScriptAddPad(p);
  }
  // One frame: the clock moves 1/60 s (rounded up, so that twenty frames are
  // never short of a third of a second) and the maps update.
  void frame() {
    gNow += (zkTicksPerSecond + 59) / 60;
    ziUpdate(1.0f / 60.0f);
  }
  int32_t read(uint32_t code, int type = ZINPUT_READSIGNED) {
    int32_t v = -1;
    zReadInputCode(code, type, &v);
    return v;
  }

  ZLogStream stream{};
  std::string logPath;
  bool started = false;
};

}  // namespace inputtest
