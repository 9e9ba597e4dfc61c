// Device set-up, failures, status, suspend and resume, pads coming and
// going, and the module's events.
#include "input_fixture.h"

#include <functional>

namespace inputtest {
namespace {

// Each test starts the module itself, with its own pad count and flags. A test that must break
// device set-up stores the breakage in plan first; start() then reaches it through beforeInit().
class Devices : public InputTest {
 protected:
  // Replaces the fixture's start(2) with nothing. TearDown() still applies, since stop() returns
  // at once when nothing is running.
  void SetUp() override {}
  // start() calls this after the scripted devices are added and before zInitInputModule(), the one
  // point where an armed failure can hit device set-up. The plan stays stored, so a later start()
  // in the same test runs it again.
  void beforeInit() override {
    if (plan) plan();
  }
  // Folds the flag to 0 or 1, so that it compares directly with the expected columns of a case
  // table.
  int present(int device) { return (zInputState.devices[device].flags & ZINPUTDEV_PRESENT) ? 1 : 0; }
  std::function<void()> plan;
};

TEST_F(Devices, TwoPadsTakeTheFirstSlotsAndStatusIsReported) {
  start(2);
  EXPECT_EQ(zInputState.padCount, 2);
  EXPECT_EQ(zInputState.created, 1);
  std::string log = readLog();
  EXPECT_NE(log.find("EnumDevicesCallback: Matching first free device (0)\n"), std::string::npos);
  EXPECT_NE(log.find("EnumDevicesCallback: Matching first free device (1)\n"), std::string::npos);
  EXPECT_NE(log.find("EnumDevicesCallback: Joystick has 12 buttons, 4 axes and 1 pov's\n"), std::string::npos);
  EXPECT_NE(log.find("EnumDevicesCallback: Found KEYBOARD input device 'Keyboard' 'Keyboard'\n"), std::string::npos);
  // The two occupied slots answer 1. Empty slots and numbers out of range, such as -1 and 258,
  // both answer 0, so this call cannot tell them apart.
  const struct {
    int device, status;
  } devices[] = {{256, 7}, {257, 8}, {0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {-1, 0}, {258, 0}};
  for (const auto& d : devices) EXPECT_EQ(ziGetDeviceStatus(d.device), d.status) << d.device;
  // Unlike the device status, the pad status separates an empty slot (2) from a pad number that
  // does not exist (0).
  const struct {
    int pad, status;
  } pads[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {5, 0}, {-1, 0}};
  for (const auto& p : pads) EXPECT_EQ(ziGetPadStatus(p.pad), p.status) << p.pad;
  // The port does not depend on a pad being there: slots 2 and 3 are empty here and still return
  // their own number.
  for (int n = -1; n < 6; ++n) EXPECT_EQ(ziGetPadPort(n), n >= 0 && n < 4 ? n : -1);
  // Exclusive keyboard and mouse unless the start flag asks otherwise.
  EXPECT_EQ(zInputState.keyboardLevel, uint32_t{PI_COOP_EXCLUSIVE});
  // The cooperative levels are chosen while the module starts, so the other flag needs a full stop
  // and start.
  stop();
  start(0, ZINITFLAG_INPUT);
  EXPECT_EQ(zInputState.keyboardLevel, uint32_t{PI_COOP_NONEXCLUSIVE});
  EXPECT_EQ(zInputState.mouseLevel, uint32_t{PI_COOP_NONEXCLUSIVE});
}

TEST_F(Devices, AFifthPadIsIgnored) {
  start(5);
  EXPECT_EQ(zInputState.padCount, 4);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(present(p), 1);
  // Pad 4 is the fifth scripted pad, counting from 0. Its press must not turn up in any of the
  // four slots, as it would if its number were wrapped or clamped.
  piScriptPadButton(4, 0, true);
  frame();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0, p), ZINPUT_READDIGITAL), 0);
}

TEST_F(Devices, HeadlessWithoutDevicesReadsNothing) {
  start(0, 0, false);
  EXPECT_EQ(present(ZINPUT_KEYBOARD), 0);
  EXPECT_EQ(present(ZINPUT_MOUSE), 0);
  EXPECT_EQ(ziGetDeviceStatus(256), 7) << "whatever is attached";
  EXPECT_EQ(ziGetPadStatus(0), 2);
  // A binding to an absent keyboard is still allowed; the channel then updates to 0.
  ZInputMap* map = ziCreateMap(1);
  ZInputChannel* ch = ziCreateChannel(map, "x", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0);
  ziBindInput(ch, ziMakeCode(ZIK_W), 0);
  frame();
  EXPECT_EQ(ch->value, 0);
}

struct FailureCase {
  const char* what;
  uint32_t devType;
  // Selects the set-up step that fails: in the table 'c' is creation, 'f' data format, 'l'
  // cooperative level, 'p' capabilities, 'a' acquisition, 'o' object enumeration and 'r' axis
  // range.
  char call;
  const char* message;
  // What present() and padCount must give once start(2) has met the failure.
  int keyboard, mouse, pad0, pad1, padCount;
};

TEST_F(Devices, SetUpFailuresDropOnlyTheirDevice) {
  const FailureCase cases[] = {
      {"mouse creation", PI_DEVTYPE_MOUSE, 'c', "EnumDevicesCallback: Could not create MOUSE input device\n", 1, 0, 1,
       1, 2},
      {"mouse format", PI_DEVTYPE_MOUSE, 'f', "EnumDevicesCallback: Could not set MOUSE data format 'PI_ERR_GENERIC'\n",
       1, 0, 1, 1, 2},
      {"keyboard level", PI_DEVTYPE_KEYBOARD, 'l',
       "EnumDevicesCallback: Could not set KEYBOARD cooperative level 'PI_ERR_GENERIC'\n", 0, 1, 1, 1, 2},
      {"keyboard capabilities", PI_DEVTYPE_KEYBOARD, 'p',
       "EnumDevicesCallback: Could not get capabilities for KEYBOARD device 'PI_ERR_GENERIC'\n", 0, 1, 1, 1, 2},
      {"keyboard acquisition only warns", PI_DEVTYPE_KEYBOARD, 'a',
       "EnumDevicesCallback: *** WARNING *** Could not acquire KEYBOARD device 'PI_ERR_GENERIC'\n", 1, 1, 1, 1, 2},
      {"first pad's format: the second takes slot 0", PI_DEVTYPE_GAMEPAD, 'f',
       "EnumDevicesCallback: Could not set JOYSTICK/GAMEPAD data format 'PI_ERR_GENERIC'\n", 1, 1, 1, 0, 1},
      {"pad objects", PI_DEVTYPE_GAMEPAD, 'o',
       "EnumDevicesCallback: Could not enumerate input objects for JOYSTICK/GAMEPAD device 'PI_ERR_GENERIC'\n", 1, 1, 1,
       0, 1},
      {"pad axis range", PI_DEVTYPE_GAMEPAD, 'r',
       "GetAxisRange: Could not retrieve axis range for axis 0 'PI_ERR_GENERIC'\n", 1, 1, 1, 1, 2},
  };
  for (const FailureCase& c : cases) {
    // One failure is armed for each start. With two pads attached, a gamepad failure therefore
    // hits the first one enumerated, and the second sets up normally and moves into slot 0.
    // Capturing c by reference is enough because start() runs the plan within the same pass of the
    // loop.
    plan = [&c] { piScriptFailNext(c.devType, c.call, PI_ERR_GENERIC); };
    start(2);
    // The log has to be read before stop(), which deletes the file. Each start creates it anew, so
    // a message from an earlier case cannot satisfy this check.
    EXPECT_NE(readLog().find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(present(ZINPUT_KEYBOARD), c.keyboard) << c.what;
    EXPECT_EQ(present(ZINPUT_MOUSE), c.mouse) << c.what;
    EXPECT_EQ(present(0), c.pad0) << c.what;
    EXPECT_EQ(present(1), c.pad1) << c.what;
    EXPECT_EQ(zInputState.padCount, c.padCount) << c.what;
    // What is present works.
    piScriptKey(PIK_W, true);
    // Both scripted pads press the same button because either may sit in slot 0: when the first
    // pad fails, the reading of slot 0 comes from the second.
    piScriptPadButton(0, 1, true);
    piScriptPadButton(1, 1, true);
    frame();
    EXPECT_EQ(read(ziMakeCode(ZIK_W), ZINPUT_READDIGITAL), c.keyboard ? 32760 : 0) << c.what;
    EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0 + 1, 0), ZINPUT_READDIGITAL), c.pad0 ? 32760 : 0) << c.what;
    // Ends this case's module so that the next start(2) begins from nothing; after the last case
    // TearDown() finds nothing left to stop.
    stop();
  }
}

// A pad whose range cannot be read is kept and treated as spanning 0 to 65535, which puts its
// centre at 65535 / 2 = 32767, rounded down.
TEST_F(Devices, FailedAxisRangeFallsBackToTheFullRange) {
  plan = [] { piScriptFailNext(PI_DEVTYPE_GAMEPAD, 'r', PI_ERR_GENERIC); };
  start(1);
  const ZInputDevice& pad = zInputState.devices[0];
  EXPECT_EQ(pad.axisMin[0], 0);
  EXPECT_EQ(pad.axisMax[0], 65535);
  EXPECT_EQ(pad.axisCentre[0], 32767);
  // 0x27 sets bits 0, 1, 2 and 5, the axes of the default PadShape. Index 3 is not among them, so
  // its half range stays 0.
  EXPECT_EQ(pad.axesPresent, 0x27u);
  EXPECT_EQ(pad.axisHalfRange[3], 0) << "Rx is not on the pad";
}

TEST_F(Devices, UnreadableDeviceReadsReleasedAndComesBack) {
  start(1);
  piScriptKey(PIK_W, true);
  piScriptPadAxis(0, 0, 32767);
  piScriptPadButton(0, 0, true);
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_W), ZINPUT_READDIGITAL), 32760);
  piScriptFocus(false);  // foreground devices cannot be read or acquired
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_W), ZINPUT_READDIGITAL), 0);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0), ZINPUT_READDIGITAL), 0);
  // An unreadable pad rests at its axis centre, not at raw 0, which can be the far end of an axis
  // whose range starts at 0.
  EXPECT_EQ(zInputState.padAxes[0][0], zInputState.devices[0].axisCentre[0]);
  piScriptFocus(true);
  // Only the key is pressed again. The pad button was never released in the script, so its 32760
  // below shows that the pad itself was acquired again.
  piScriptKey(PIK_W, true);
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_W), ZINPUT_READDIGITAL), 32760) << "the next poll acquires again";
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0), ZINPUT_READDIGITAL), 32760);
}

struct PadEvent {
  uint32_t pad, status;
};

// The user pointer is the test's vector. The parameters are read without a null check, so this
// suits only events raised with a parameter block.
void recordPadChange(const char*, const char*, const uint32_t* param, void* user) {
  static_cast<std::vector<PadEvent>*>(user)->push_back(PadEvent{param[0], param[1]});
}

TEST_F(Devices, PadPulledOutAndPluggedBackRaisesPadChange) {
  start(2);
  std::vector<PadEvent> events;
  ASSERT_NE(zkAddEventCallback("_PadChange", recordPadChange, &events), nullptr);
  piScriptPadButton(1, 4, true);
  frame();
  EXPECT_TRUE(events.empty());
  piScriptPadAttach(1, false);
  // The second frame shows that the event marks the change, not the state: a pad that stays away
  // raises nothing more.
  frame();
  frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].pad, 1u);
  // The event reports 2 for a pad pulled out and 1 for one plugged back in. ziGetPadStatus() still
  // answers 1 in between, because the slot stays taken.
  EXPECT_EQ(events[0].status, 2u);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0 + 4, 1), ZINPUT_READDIGITAL), 0);
  EXPECT_EQ(ziGetPadStatus(1), 1) << "the pad keeps its slot";
  piScriptPadAttach(1, true);
  frame();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].status, 1u);
  // Button 4 was held all along, so it reads as pressed again in the same frame that reports the
  // return.
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0 + 4, 1), ZINPUT_READDIGITAL), 32760);
}

TEST_F(Devices, SuspendAndResume) {
  start(1);
  piScriptKey(PIK_Q, true);
  piScriptPadButton(0, 2, true);
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_Q), ZINPUT_READDIGITAL), 32760);
  zSuspendInput();
  // Suspending is a flag, not a count: after two calls it is still 1, and the single resume below
  // ends it.
  zSuspendInput();
  EXPECT_EQ(zInputState.suspended, 1);
  // The key state is cleared by the suspend call itself, before any frame runs. The next frame
  // must not fill it again, although Q is still held.
  EXPECT_EQ(zInputState.keyboard[PIK_Q], 0);
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_Q), ZINPUT_READDIGITAL), 0);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0 + 2), ZINPUT_READDIGITAL), 0);
  zResumeInput();
  frame();
  EXPECT_EQ(read(ziMakeCode(ZIK_Q), ZINPUT_READDIGITAL), 32760);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADBUTTON0 + 2), ZINPUT_READDIGITAL), 32760);
  std::string log = readLog();
  size_t first = log.find("Suspending input...\n");
  ASSERT_NE(first, std::string::npos);
  // Each call logs; the log file counts the second as a repeat of the first.
  EXPECT_NE(log.find("Suspending input... (repeated 1 more time)\n", first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("Resuming input...\n"), std::string::npos);
}

TEST_F(Devices, ModuleEventsLiveFromStartToShutdown) {
  start(0);
  const char* names[] = {"_Reset", "_PadChange", "_MemCardChange", "_MicrophoneChange", "_HeadphoneChange"};
  for (const char* name : names) EXPECT_NE(zFindEventByCRC(zkStringCRCNoCase(name)), nullptr) << name;
  // The test never destroys this map, which leaves its memory to the shutdown.
  ZInputMap* map = ziCreateMap(2);
  ASSERT_NE(map, nullptr);
  zShutdownInputModule();
  for (const char* name : names) EXPECT_EQ(zFindEventByCRC(zkStringCRCNoCase(name)), nullptr) << name;
  EXPECT_EQ(zInputState.input, nullptr);
  // The engine heap outlives the input module until stop(), so it can still be asked about the old
  // pointer.
  EXPECT_NE(zkHeapGetPointerStatus(map), 1) << "maps are freed at shutdown";
  // started is still true, so stop() will shut the module down once more and needs a running one.
  zInitInputModule(0);  // for stop()
}

}  // namespace
}  // namespace inputtest
