// Display, sound and control settings.
#include <cstring>

#include "launcher_fixture.h"

namespace {

using DisplaySettings = LauncherTest;
using SoundSettings = LauncherTest;
using ControlSettings = LauncherTest;

// Gives a copy of the list as it is now, so it has to be called again after a command that refills
// the list.
std::vector<std::string> Items(CLauncher& l, int id) { return l.Dialog(DLG_VIDEO_SOUND)[id].items; }

TEST_F(DisplaySettings, OnlyTheFourSizesAtTheChosenDepth) {
  CLauncher& l = Start();
  EXPECT_EQ(Items(l, IDC_ADAPTER), (std::vector<std::string>{"Software Adapter", "Second Adapter"}));
  EXPECT_EQ(Items(l, IDC_RESOLUTION),
            (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768", "1280 x 960"}));
  EXPECT_EQ(l.Dialog(DLG_VIDEO_SOUND)[IDC_RESOLUTION].selected, 0);
  l.OnCommand(DLG_VIDEO_SOUND, IDC_COLOUR16);
  EXPECT_EQ(Items(l, IDC_RESOLUTION), (std::vector<std::string>{"640 x 480", "800 x 600"}));
  EXPECT_EQ(l.Record().colourDepth, 16);
  EXPECT_TRUE(l.Dialog(DLG_VIDEO_SOUND)[IDC_COLOUR16].checked);
  EXPECT_FALSE(l.Dialog(DLG_VIDEO_SOUND)[IDC_COLOUR32].checked);
  // No 24-bit modes at all: nothing to save or run.
  l.OnCommand(DLG_VIDEO_SOUND, IDC_COLOUR24);
  // An empty mode list still has one entry, the text saying so. The number of items therefore
  // cannot tell whether a mode exists.
  EXPECT_EQ(Items(l, IDC_RESOLUTION), (std::vector<std::string>{En(TXT_NO_MODE)}));
  EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_SAVE_QUIT].enabled);
  EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_RUN].enabled);
  // The command is sent although the button is disabled: the launcher itself must refuse to run
  // without a mode.
  l.OnCommand(DLG_MAIN, IDC_RUN);
  EXPECT_FALSE(l.Closed());
  EXPECT_TRUE(started.empty());
  l.OnCommand(DLG_VIDEO_SOUND, IDC_COLOUR32);
  EXPECT_TRUE(l.Dialog(DLG_MAIN)[IDC_SAVE_QUIT].enabled);
  EXPECT_TRUE(l.Dialog(DLG_MAIN)[IDC_RUN].enabled);
}

TEST_F(DisplaySettings, AdapterWithOnlyRejectedModesDisablesSaveAndRun) {
  // 1280 x 1024 shares its width with the accepted 1280 x 960, so a check of the width alone would
  // let it through.
  adapters.adapters = {FakeAdapters::Adapter("Wide", 0x3333, {}, {{1280, 1024}, {1600, 1200}})};
  CLauncher& l = Start();
  EXPECT_EQ(Items(l, IDC_RESOLUTION), (std::vector<std::string>{En(TXT_NO_MODE)}));
  EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_SAVE_QUIT].enabled);
  EXPECT_FALSE(l.Dialog(DLG_MAIN)[IDC_RUN].enabled);
  EXPECT_TRUE(l.Display()->Modes().empty());
}

// Three launchers run one after another on the same install folder. Only the first saves, so the
// second and the third both read its file.
TEST_F(DisplaySettings, RecordModeIsFoundByItsSumAndAdapterByItsIdentifier) {
  Register(OS_HKEY_LOCAL_MACHINE, install);
  CLauncher& first = Make();
  ASSERT_TRUE(first.InitDialogs());
  first.OnSelection(DLG_VIDEO_SOUND, IDC_ADAPTER, 1);
  EXPECT_EQ(first.Record().adapter.data1, 0x2222u);
  EXPECT_EQ(Items(first, IDC_RESOLUTION), (std::vector<std::string>{"1024 x 768"}));
  // The sum is what finds the mode again: 1024 + 768 = 1792. The four sizes give 1120, 1400, 1792
  // and 2240, so no two of them can be confused.
  EXPECT_EQ(first.Record().widthPlusHeight, 1792);
  first.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);

  // The modes come in another order now; the adapter is found by identifier.
  std::swap(adapters.adapters[0], adapters.adapters[1]);
  adapters.adapters[1].modes = {{1280, 960, 22}, {1024, 768, 22}, {640, 480, 22}};
  CLauncher& second = Make();
  ASSERT_TRUE(second.InitDialogs());
  // The adapter was saved while it stood at index 1 and now stands at 0. Restoring by position
  // would have chosen the other one.
  EXPECT_EQ(second.Dialog(DLG_VIDEO_SOUND)[IDC_ADAPTER].selected, 0);
  EXPECT_EQ(second.Record().width, 1024);

  // An adapter that is not there any more: the first one, and its identifier.
  adapters.adapters = {FakeAdapters::Adapter("New", 0x4444, {}, {{640, 480}, {1024, 768}})};
  CLauncher& third = Make();
  ASSERT_TRUE(third.InitDialogs());
  EXPECT_EQ(third.Record().adapter.data1, 0x4444u);
  // The adapter falls back to the first, but the saved size is still looked for on it: the sum
  // 1792 matches 1024 x 768 at index 1, not the first entry.
  EXPECT_EQ(third.Dialog(DLG_VIDEO_SOUND)[IDC_RESOLUTION].selected, 1);
}

TEST_F(DisplaySettings, FirstRunWithoutTheSmallestSizeTakesTheFirstListed) {
  adapters.adapters = {FakeAdapters::Adapter("Big", 0x5555, {}, {{1024, 768}, {800, 600}})};
  CLauncher& l = Start();
  // The adapter names 1024 x 768 first, yet index 0 is 800 x 600: the list is ordered by size, not
  // as the adapter gives it.
  EXPECT_EQ(l.Dialog(DLG_VIDEO_SOUND)[IDC_RESOLUTION].selected, 0);
  EXPECT_EQ(l.Record().width, 800);
  EXPECT_EQ(l.Record().height, 600);
}

TEST_F(DisplaySettings, ShadowDetailFollowsShadows) {
  CLauncher& l = Start();
  // A reference, not a copy, so the checks below see what each command changes in the dialog.
  LauncherDialog& p = l.Dialog(DLG_VIDEO_SOUND);
  EXPECT_EQ(p[IDC_SHADOW_DETAIL].items.size(), 3u);
  EXPECT_TRUE(p[IDC_SHADOW_DETAIL].enabled);
  l.OnSelection(DLG_VIDEO_SOUND, IDC_SHADOW_DETAIL, 2);
  EXPECT_EQ(l.Record().shadowDetail, 2);
  // The command itself flips the setting; the test changes no check box first. Turning shadows off
  // also disables the detail list.
  l.OnCommand(DLG_VIDEO_SOUND, IDC_SHADOWS);
  EXPECT_EQ(l.Record().shadows, 0);
  EXPECT_FALSE(p[IDC_SHADOW_DETAIL].enabled);
}

TEST_F(DisplaySettings, NoGraphicsSystemEndsTheLauncher) {
  adapters.available = false;
  Register(OS_HKEY_LOCAL_MACHINE, install);
  // The launcher is made and initialised step by step, because here the failing result of
  // InitDialogs is what is tested.
  CLauncher& l = Make();
  EXPECT_FALSE(l.InitDialogs());
  EXPECT_TRUE(l.Closed());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, En(TXT_DISPLAY_CAPTION));
  EXPECT_EQ(ui.boxes[0].text, En(TXT_DISPLAY_FAILED));
}

// The debug hook below captures nothing, so the lines it receives need a place outside the test.
std::vector<std::string> gDebugLines;

TEST_F(SoundSettings, OnlyDevicesThatOpenAndAtMostTwenty) {
  sound.devices = {{false, ConfigGuid{}, "Default"}};
  // With "Default" at index 0, the index of a device equals its number, which is what the probe
  // results below rely on. Of the 23 devices two fail to open, leaving 21, one more than the list
  // takes.
  for (uint32_t i = 1; i <= 23; ++i)
    sound.devices.push_back(FakeSound::Device(("Device " + std::to_string(i)).c_str(), i));
  // Probe results are matched to devices by index, so they are sized after the last device has
  // been added.
  sound.probes.assign(sound.devices.size(), SoundDeviceSource::kOpened);
  sound.probes[2] = SoundDeviceSource::kCannotCreate;  // "Device 2"
  sound.probes[3] = SoundDeviceSource::kNoCaps;        // "Device 3"
  gDebugLines.clear();
  SetDebugOutput([](const char* line) { gDebugLines.push_back(line); });
  CLauncher& l = Start();
  // The hook is global and would go on collecting lines from later tests if it were left in place.
  SetDebugOutput(nullptr);
  const std::vector<std::string>& items = Items(l, IDC_SOUND_DEVICE);
  ASSERT_EQ(items.size(), 20u);
  EXPECT_EQ(items[0], "Device 1");
  EXPECT_EQ(items[1], "Device 4");
  // Device 1 and Devices 4 to 22 make 1 + 19 = 20 entries; Device 23 is the one left out.
  EXPECT_EQ(items[19], "Device 22");  // the 21st openable one is not listed
  auto has = [](const std::string& s) {
    return std::find(gDebugLines.begin(), gDebugLines.end(), s) != gDebugLines.end();
  };
  EXPECT_TRUE(has("Too many devices (20)\n"));
  EXPECT_TRUE(has("Failed DSoundCreate9\n"));
  EXPECT_TRUE(has("Failed DSound GetCaps\n"));
}

TEST_F(SoundSettings, NoDeviceDisablesSound) {
  // The "Default" entry alone does not count as a device. Sound is then switched off in the
  // record, and the box that would switch it back on is hidden.
  sound.devices = {{false, ConfigGuid{}, "Default"}};
  CLauncher& l = Start();
  EXPECT_EQ(l.Record().soundDisabled, 1);
  EXPECT_TRUE(IsSameGuid(l.Record().soundDevice, ConfigGuid{}));
  EXPECT_FALSE(l.Dialog(DLG_VIDEO_SOUND)[IDC_SOUND_DEVICE].enabled);
  EXPECT_FALSE(l.Dialog(DLG_VIDEO_SOUND)[IDC_SOUND_DISABLE].enabled);
  EXPECT_FALSE(l.Dialog(DLG_VIDEO_SOUND)[IDC_SOUND_DISABLE].visible);
}

TEST_F(SoundSettings, DeviceThatIsGoneSelectsTheFirst) {
  Register(OS_HKEY_LOCAL_MACHINE, install);
  CLauncher& first = Make();
  ASSERT_TRUE(first.InitDialogs());
  first.OnSelection(DLG_VIDEO_SOUND, IDC_SOUND_DEVICE, 1);
  EXPECT_EQ(first.Record().soundDevice.data1, 0xA2u);
  first.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  sound.devices.pop_back();
  CLauncher& second = Make();
  ASSERT_TRUE(second.InitDialogs());
  // The record takes over the identifier of the device now selected, so the missing one is not
  // kept.
  EXPECT_EQ(second.Record().soundDevice.data1, 0xA1u);
  EXPECT_EQ(second.Dialog(DLG_VIDEO_SOUND)[IDC_SOUND_DEVICE].selected, 0);
}

// One byte for each key, indexed by key number, where 0x80 means held down. All zero stands for no
// key pressed.
const uint8_t kNoKeys[256] = {};

TEST_F(ControlSettings, CodeTableAndNames) {
  CLauncher& l = Start();
  const std::vector<KeyCodeEntry>& t = l.Controls()->Table();
  // The six entries after the keyboard are those for the mouse and, last, the terminator.
  ASSERT_EQ(t.size(), static_cast<size_t>(kStandardKeyboardCount) + 6);
  EXPECT_EQ(t.back().code, KEYCODE_TERMINATOR);
  EXPECT_STREQ(l.Controls()->FindKeyName(0x81000411u), "W");
  EXPECT_STREQ(l.Controls()->FindKeyName(KEYCODE_MOUSEBUTTON2), "Mouse Button 2");
  EXPECT_STREQ(l.Controls()->FindKeyName(KEYCODE_WHEELDOWN), "Mouse Wheel Down");
  EXPECT_EQ(l.Controls()->FindKeyName(0x810004FEu), nullptr);
  LauncherDialog& p = l.Dialog(DLG_CONTROLS);
  EXPECT_EQ(p[kControlSlots[KEYSLOT_FORWARD].button].text, "W");
  EXPECT_EQ(p[kControlSlots[KEYSLOT_FIRE].button].text, "Mouse Button 1");
  EXPECT_EQ(p[1059].text, "Action Mode /");
  EXPECT_EQ(p[1068].text, "Sniper Mode");
  EXPECT_FALSE(p[kControlSlots[KEYSLOT_LOCK_ON].button].visible);
  EXPECT_FALSE(p[kControlSlots[KEYSLOT_SPARE].button].visible);
  EXPECT_FALSE(p[IDC_PROMPT].visible);
  // The hidden slots are never offered.
  l.OnCommand(DLG_CONTROLS, kControlSlots[KEYSLOT_LOCK_ON].button);
  EXPECT_FALSE(l.Capturing());
  // A code that is not in the table shows no name.
  l.Record().keyBindings[KEYSLOT_RELOAD] = 0x810004FEu;
  l.Controls()->Refresh();
  EXPECT_EQ(p[kControlSlots[KEYSLOT_RELOAD].button].text, "");
}

TEST_F(ControlSettings, TooManyKeysLeaveNoRoomForTheMouse) {
  input.keys.clear();
  // The key number is a single byte and wraps after 255, so the codes repeat; the table takes them
  // all the same.
  for (int i = 0; i < 300; ++i) input.keys.push_back({static_cast<uint8_t>(i), "key"});
  CLauncher& l = Start();
  const std::vector<KeyCodeEntry>& t = l.Controls()->Table();
  // 270 keys and the terminator fill the table. Index 269 is the last key, with number 269 - 256 =
  // 13, and no mouse entry fits after it.
  ASSERT_EQ(t.size(), 271u);
  EXPECT_EQ(t[269].code, KEYCODE_KEYBOARD + 269 % 256);
  EXPECT_EQ(l.Controls()->FindKeyName(KEYCODE_MOUSEBUTTON1), nullptr);
}

// A capture starts with a click on a slot's button and then takes input until something is
// pressed. While it runs, the button is pressed and disabled and the prompt is shown; both are
// undone when it ends, whatever the answer was.
TEST_F(ControlSettings, CaptureBindsTheInputAndAsksBeforeMovingACode) {
  CLauncher& l = Start();
  LauncherDialog& p = l.Dialog(DLG_CONTROLS);
  const int backward = kControlSlots[KEYSLOT_BACKWARD].button;
  l.OnCommand(DLG_CONTROLS, backward);
  ASSERT_TRUE(l.Capturing());
  EXPECT_TRUE(p[backward].pressed);
  EXPECT_FALSE(p[backward].enabled);
  EXPECT_TRUE(p[IDC_PROMPT].visible);
  // Commands during the capture have no effect.
  l.OnCommand(DLG_MAIN, IDC_SAVE_QUIT);
  EXPECT_FALSE(l.Closed());
  EXPECT_FALSE(l.OnCaptureInput(kNoKeys, MOUSE_EVENT_NONE));  // nothing pressed yet

  // W is Forward's: No keeps both as they were.
  uint8_t keys[256] = {};
  // The index becomes the low part of the code: 0x11 gives 0x81000411, which is W.
  keys[0x11] = 0x80;
  ui.answers = {false};
  // True means that the capture is over, not that a key was bound: the answer here is No.
  EXPECT_TRUE(l.OnCaptureInput(keys, MOUSE_EVENT_NONE));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].question);
  EXPECT_EQ(ui.boxes[0].text, "\"W\" is already bound to another action. Bind it here instead?");
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FORWARD], 0x81000411u);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_BACKWARD], 0x8100041Fu);
  EXPECT_FALSE(l.Capturing());
  EXPECT_FALSE(p[backward].pressed);
  EXPECT_TRUE(p[backward].enabled);
  EXPECT_FALSE(p[IDC_PROMPT].visible);

  // Yes moves it and leaves Forward empty.
  l.OnCommand(DLG_CONTROLS, backward);
  ui.answers = {true};
  EXPECT_TRUE(l.OnCaptureInput(keys, MOUSE_EVENT_NONE));
  // A code is held by one slot at a time, so moving it unbinds the slot that had it.
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FORWARD], KEYCODE_NONE);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_BACKWARD], 0x81000411u);
  EXPECT_EQ(p[kControlSlots[KEYSLOT_FORWARD].button].text, En(TXT_UNBOUND));
  EXPECT_EQ(p[backward].text, "W");

  // A free key binds without a question.
  ui.boxes.clear();
  l.OnCommand(DLG_CONTROLS, kControlSlots[KEYSLOT_FORWARD].button);
  uint8_t up[256] = {};
  up[0xC8] = 0x80;
  EXPECT_TRUE(l.OnCaptureInput(up, MOUSE_EVENT_NONE));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FORWARD], 0x810004C8u);
  EXPECT_EQ(p[kControlSlots[KEYSLOT_FORWARD].button].text, "Up");
}

TEST_F(ControlSettings, MouseWinsAndTheWheelAlwaysBindsWheelUp) {
  CLauncher& l = Start();
  uint8_t keys[256] = {};
  keys[0x1E] = 0x80;  // A is held too: the mouse wins
  keys[0x10] = 0x80;
  struct Case {
    int event;
    uint32_t code;
  } cases[] = {{MOUSE_EVENT_WHEEL, KEYCODE_WHEELUP},
               {MOUSE_EVENT_BUTTON3, KEYCODE_MOUSEBUTTON3},
               {MOUSE_EVENT_NONE, 0x81000410u}};  // of two keys, the earlier in the table (Q before A)
  for (const Case& c : cases) {
    // Accepted input ends a capture, so each case has to start its own. All of them bind the same
    // slot, each replacing the code of the case before.
    l.OnCommand(DLG_CONTROLS, kControlSlots[KEYSLOT_RELOAD].button);
    ASSERT_TRUE(l.OnCaptureInput(keys, c.event));
    EXPECT_EQ(l.Record().keyBindings[KEYSLOT_RELOAD], c.code) << c.event;
  }
}

// The game reads both wheel codes as one input, so the wheel is one code here:
// binding it where wheel up is held asks first. Wheel down read from a file
// still shows its name and is kept.
TEST_F(ControlSettings, WheelBindsOneCodeAndWheelDownFromAFileIsKept) {
  CLauncher& l = Start();
  LauncherDialog& p = l.Dialog(DLG_CONTROLS);
  l.Record().keyBindings[KEYSLOT_FIRE] = KEYCODE_WHEELDOWN;
  l.Controls()->Refresh();
  EXPECT_EQ(p[kControlSlots[KEYSLOT_FIRE].button].text, "Mouse Wheel Down");

  l.Record().keyBindings[KEYSLOT_RELOAD] = KEYCODE_WHEELUP;
  l.OnCommand(DLG_CONTROLS, kControlSlots[KEYSLOT_DUCK].button);
  ui.answers = {true};
  ASSERT_TRUE(l.OnCaptureInput(kNoKeys, MOUSE_EVENT_WHEEL));
  // One question only: Fire's wheel down is a different code, so it neither raises a question nor
  // gets cleared.
  EXPECT_EQ(ui.boxes.size(), 1u);  // asked: Reload holds wheel up
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_DUCK], KEYCODE_WHEELUP);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_RELOAD], KEYCODE_NONE);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FIRE], KEYCODE_WHEELDOWN);  // what the file held is kept
}

TEST_F(ControlSettings, DefaultsAskFirst) {
  CLauncher& l = Start();
  l.Record().keyBindings[KEYSLOT_FIRE] = KEYCODE_WHEELUP;
  // The answers are used in the order given: No to the first question, Yes to the second.
  ui.answers = {false, true};
  l.OnCommand(DLG_CONTROLS, IDC_DEFAULTS);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FIRE], KEYCODE_WHEELUP);
  l.OnCommand(DLG_CONTROLS, IDC_DEFAULTS);
  EXPECT_EQ(l.Record().keyBindings[KEYSLOT_FIRE], KEYCODE_MOUSEBUTTON1);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, En(TXT_ASK_DEFAULTS));
}

TEST_F(ControlSettings, UnboundSlotAsksOnceBeforeRunning) {
  CLauncher& l = Start();
  l.Record().keyBindings[KEYSLOT_DUCK] = KEYCODE_NONE;
  l.Record().keyBindings[KEYSLOT_RELOAD] = KEYCODE_NONE;
  ui.answers = {false};
  l.OnCommand(DLG_MAIN, IDC_RUN);
  // Two slots are unbound, but they share one question.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, En(TXT_ASK_UNBOUND));
  EXPECT_FALSE(l.Closed());
  EXPECT_TRUE(started.empty());
  // The question comes before the save, so a No leaves the disk untouched as well as the game
  // unstarted.
  EXPECT_TRUE(FileBytes().empty());  // nothing saved
  ui.answers = {true};
  // A Yes is enough to run with the slots still unbound; the earlier No is not remembered.
  l.OnCommand(DLG_MAIN, IDC_RUN);
  EXPECT_TRUE(l.Closed());
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(ControlSettings, NoInputDevicesEndTheLauncher) {
  // Only the input source is switched off, so this single failure must stop InitDialogs, with one
  // message box.
  input.available = false;
  Register(OS_HKEY_LOCAL_MACHINE, install);
  CLauncher& l = Make();
  EXPECT_FALSE(l.InitDialogs());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, En(TXT_CONTROLS_FAILED));
}

}  // namespace
