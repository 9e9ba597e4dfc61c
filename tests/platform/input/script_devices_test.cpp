// The device model on the scripted source: enumeration, set-up rules,
// acquisition, state records, properties, plugging and focus, rumble.
#include "script_fixture.h"

#include <cstring>
#include <string>

namespace {

// Drives the device calls against a scripted source and checks the records and result codes they
// give back. Most tests take the keyboard, mouse and pad from the fixture, bring a device through
// create, format, cooperative level and acquire, feed script events in and then read the state.
// The script is global, so a test that installs a new one also changes what the devices already
// open can do. The order of calls is itself under test: format and level must come before acquire,
// and a lost device must be acquired again before it can be read.
constexpr uint32_t kForeExcl = PI_COOP_EXCLUSIVE | PI_COOP_FOREGROUND;
// Differs from the level above in one respect only, which is enough to have rumble refused on an
// acquired pad.
constexpr uint32_t kForeShared = PI_COOP_NONEXCLUSIVE | PI_COOP_FOREGROUND;

// The fixture adds the keyboard before the mouse, so the order expected here comes from the
// enumeration and not from the order of adding.
TEST_F(ScriptedInput, EnumeratesMouseKeyboardThenPadsByClass) {
    auto all = enumerate(PI_CLASS_ALL);
    ASSERT_EQ(all.size(), 3u);
    // The low byte of devType holds the main type; the mask keeps the higher bits out of the
    // comparison.
    EXPECT_EQ(all[0].devType & 0xFF, PI_DEVTYPE_MOUSE);
    EXPECT_EQ(all[1].devType & 0xFF, PI_DEVTYPE_KEYBOARD);
    EXPECT_EQ(all[2].devType & 0xFF, PI_DEVTYPE_GAMEPAD);
    EXPECT_STREQ(all[2].productName, "Test Pad");
    EXPECT_EQ(enumerate(PI_CLASS_POINTER).size(), 1u);
    EXPECT_EQ(enumerate(PI_CLASS_KEYBOARD).size(), 1u);
    EXPECT_EQ(enumerate(PI_CLASS_GAMECTRL).size(), 1u);

    // A pulled-out pad is only listed when all devices are asked for.
    piScriptPadAttach(0, false);
    // The helper asks for attached devices by default, so the pad drops out here and comes back
    // only with the explicit flag.
    EXPECT_EQ(enumerate(PI_CLASS_GAMECTRL).size(), 0u);
    EXPECT_EQ(enumerate(PI_CLASS_GAMECTRL, PI_ENUM_ALLDEVICES).size(), 1u);

    // The callback can stop the walk.
    int calls = 0;
    // The lambda captures nothing, so the counter travels through the context pointer. Returning 0
    // ends the walk after the first device, although both mouse and keyboard are still attached.
    piEnumDevices(input, PI_CLASS_ALL, [](const PIDeviceInstance*, void* c) {
        ++*static_cast<int*>(c);
        return 0;
    }, &calls, 0);
    EXPECT_EQ(calls, 1);
    // An unknown class is an error, not an empty list.
    EXPECT_EQ(piEnumDevices(input, 77, [](const PIDeviceInstance*, void*) { return 1; }, nullptr, 0),
              PI_ERR_INVALIDPARAM);
}

TEST_F(ScriptedInput, HeadlessWithoutScriptedDevicesHasNone) {
    piScriptRemove();
    // Installing again leaves a script without devices, so the ones the fixture added must not
    // show up through the new input object.
    piScriptInstall(); // a script with nothing added
    PIInput* bare = nullptr;
    ASSERT_EQ(piCreate(&bare), PI_OK);
    int count = 0;
    piEnumDevices(bare, PI_CLASS_ALL, [](const PIDeviceInstance*, void* c) {
        ++*static_cast<int*>(c);
        return 1;
    }, &count, 0);
    EXPECT_EQ(count, 0);
    // No device was created from this object, so its single reference is the last one and the
    // count falls to 0.
    EXPECT_EQ(piRelease(bare), 0u);
}

TEST_F(ScriptedInput, SetUpRulesAndErrors) {
    auto list = enumerate(PI_CLASS_KEYBOARD);
    ASSERT_EQ(list.size(), 1u);
    // The device is created by hand because open() would already set the format and level and
    // acquire it, and the first rows need it before those steps.
    PIDevice* kb = nullptr;
    ASSERT_EQ(piCreateDevice(input, list[0].instance, &kb), PI_OK);
    // Handing the device to the fixture lets TearDown release it before the input object.
    devices.push_back(kb);
    uint8_t keys[256];

    struct Case {
        const char* what;
        int result;
        int expected;
    };
    PIGuid unknown{};
    PIDevice* none = nullptr;
    // A braced list is evaluated from top to bottom, so this table is a sequence of calls on one
    // device and each result depends on the rows above it. Moving a row changes its meaning:
    // "acquire" gives PI_OK only after the format and level rows, and the same call one row later
    // gives PI_NOEFFECT.
    Case before[] = {
        {"acquire without a format", piAcquire(kb), PI_ERR_NOTINITIALIZED},
        {"read without acquiring", piGetDeviceState(kb, 256, keys), PI_ERR_NOTACQUIRED},
        {"unknown instance", piCreateDevice(input, unknown, &none), PI_ERR_DEVICENOTREG},
        {"level both exclusive and shared",
         piSetCooperativeLevel(kb, nullptr, PI_COOP_EXCLUSIVE | PI_COOP_NONEXCLUSIVE | PI_COOP_FOREGROUND),
         PI_ERR_INVALIDPARAM},
        {"level without fore- or background", piSetCooperativeLevel(kb, nullptr, PI_COOP_EXCLUSIVE),
         PI_ERR_INVALIDPARAM},
        {"exclusive background keyboard",
         piSetCooperativeLevel(kb, nullptr, PI_COOP_EXCLUSIVE | PI_COOP_BACKGROUND), PI_ERR_UNSUPPORTED},
        {"bad format", piSetDataFormat(kb, static_cast<PIDataFormat>(9)), PI_ERR_INVALIDPARAM},
        {"format", piSetDataFormat(kb, PI_FORMAT_KEYBOARD), PI_OK},
        {"level", piSetCooperativeLevel(kb, nullptr, kForeExcl), PI_OK},
        {"acquire", piAcquire(kb), PI_OK},
        {"acquire again", piAcquire(kb), PI_NOEFFECT},
        {"format while acquired", piSetDataFormat(kb, PI_FORMAT_KEYBOARD), PI_ERR_ACQUIRED},
        {"level while acquired", piSetCooperativeLevel(kb, nullptr, kForeShared), PI_ERR_ACQUIRED},
        {"poll of a device that needs none", piPoll(kb), PI_NOEFFECT},
        {"wrong record size", piGetDeviceState(kb, 255, keys), PI_ERR_INVALIDPARAM},
        {"read", piGetDeviceState(kb, 256, keys), PI_OK},
        {"rumble on a keyboard", piSetRumble(kb, 1, 1, 10), PI_ERR_UNSUPPORTED},
        {"unacquire", piUnacquire(kb), PI_OK},
        {"unacquire again", piUnacquire(kb), PI_NOEFFECT},
        {"read after unacquire", piGetDeviceState(kb, 256, keys), PI_ERR_NOTACQUIRED},
    };
    // The calls have all been made by now; the loop only compares, so one mismatch does not hide
    // the others.
    for (const Case& c : before) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_STREQ(piResultName(PI_ERR_INPUTLOST), "PI_ERR_INPUTLOST");
}

TEST_F(ScriptedInput, ReferenceCountsKeepTheInputObjectAlive) {
    PIDevice* kb = open(PI_DEVTYPE_KEYBOARD, PI_FORMAT_KEYBOARD, kForeExcl);
    ASSERT_NE(kb, nullptr);
    // Both calls return the count after the change: open() left one reference, so this gives 2 and
    // the release goes back to 1.
    EXPECT_EQ(piDeviceAddRef(kb), 2u);
    EXPECT_EQ(piDeviceRelease(kb), 1u);
    // The fixture holds one reference and the open device another, so adding one gives 3. The
    // release below restores 2, which the fixture needs for its own last release to reach 0.
    EXPECT_EQ(piAddRef(input), 3u); // ours, the device's, this one
    EXPECT_EQ(piRelease(input), 2u);
}

TEST_F(ScriptedInput, KeyboardStateByScanCode) {
    PIDevice* kb = open(PI_DEVTYPE_KEYBOARD, PI_FORMAT_KEYBOARD, kForeExcl);
    ASSERT_NE(kb, nullptr);
    piScriptKey(PIK_W, true);
    // Pressed and released before any read, this key is expected up: the scripted keyboard shows
    // the state at the time of the read, not the tap in between.
    piScriptKey(PIK_RCONTROL, true);
    piScriptKey(PIK_RCONTROL, false);
    uint8_t keys[256];
    ASSERT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
    // All 256 entries are compared, so a key reported under a second index would fail too. A key
    // that is down reads 0x80.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(keys[k], k == PIK_W ? 0x80 : 0x00) << k;
}

TEST_F(ScriptedInput, MouseReportsMovementSinceTheLastRead) {
    PIDevice* mouse = open(PI_DEVTYPE_MOUSE, PI_FORMAT_MOUSE, kForeExcl);
    ASSERT_NE(mouse, nullptr);
    // Movements add up until the read: 3 + 2 = 5, -4 + 1 = -3 and 120 + 120 = 240.
    piScriptMouseMove(3, -4, 120);
    piScriptMouseMove(2, 1, 120);
    piScriptMouseButton(1, true);
    PIMouseState m{};
    ASSERT_EQ(piGetDeviceState(mouse, sizeof m, &m), PI_OK);
    EXPECT_EQ(m.x, 5);
    EXPECT_EQ(m.y, -3);
    EXPECT_EQ(m.wheel, 240);
    EXPECT_EQ(m.buttons[0], 0);
    EXPECT_EQ(m.buttons[1], 0x80);
    // The read above used up the movement, so x, y and wheel are 0 now, while the button is a
    // state and stays at 0x80 until it is released.
    ASSERT_EQ(piGetDeviceState(mouse, sizeof m, &m), PI_OK);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.wheel, 0);
    EXPECT_EQ(m.buttons[1], 0x80);

    // Movement while not acquired is not reported later.
    piUnacquire(mouse);
    // If this were kept, the first read after acquiring would give x = 50 instead of 0.
    piScriptMouseMove(50, 50, 0);
    ASSERT_EQ(piAcquire(mouse), PI_OK);
    ASSERT_EQ(piGetDeviceState(mouse, sizeof m, &m), PI_OK);
    EXPECT_EQ(m.x, 0);
}

TEST_F(ScriptedInput, JoystickRecordAxesSlidersHatsAndButtons) {
    PIDevice* pad = open(PI_DEVTYPE_GAMEPAD, PI_FORMAT_JOYSTICK, kForeExcl);
    ASSERT_NE(pad, nullptr);
    PIDeviceCaps caps{};
    ASSERT_EQ(piGetCapabilities(pad, &caps), PI_OK);
    // The slider counts as an axis in the capabilities, though the record keeps it in a separate
    // array.
    EXPECT_EQ(caps.axes, 5u); // four axes and a slider
    EXPECT_EQ(caps.buttons, 12u);
    EXPECT_EQ(caps.povs, 1u);
    EXPECT_TRUE(caps.flags & PI_CAPS_ATTACHED);
    EXPECT_TRUE(caps.flags & PI_CAPS_POLLEDDATAFORMAT);
    EXPECT_TRUE(caps.flags & PI_CAPS_FORCEFEEDBACK);

    // Script values run from -32768 to 32767 and the record's default range from 0 to 65535, so
    // each value moves up by 32768: -32768 gives 0, 0 gives 32768, -1 gives 32767 and the slider's
    // 100 gives 32868.
    piScriptPadAxis(0, 0, -32768);
    piScriptPadAxis(0, 1, 32767);
    piScriptPadAxis(0, 2, 0);
    piScriptPadAxis(0, 3, 1000); // Rx: not on this pad
    piScriptPadAxis(0, 5, -1);
    piScriptPadAxis(0, 6, 100);  // slider 0
    // Hat positions are hundredths of a degree, so 9000 is 90 degrees, to the right.
    piScriptPadHat(0, 0, 9000);
    piScriptPadButton(0, 11, true);
    // With 12 buttons the valid numbers are 0 to 11; a press of number 12 must leave the record
    // untouched.
    piScriptPadButton(0, 12, true); // beyond the pad's buttons
    ASSERT_EQ(piPoll(pad), PI_OK);
    PIJoyState j{};
    ASSERT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK);
    EXPECT_EQ(j.axis[0], 0);
    EXPECT_EQ(j.axis[1], 65535);
    EXPECT_EQ(j.axis[2], 32768);
    // An axis the pad lacks reads 0, not the centre value 32768, even after the script has sent it
    // 1000.
    EXPECT_EQ(j.axis[3], 0);
    EXPECT_EQ(j.axis[4], 0);
    EXPECT_EQ(j.axis[5], 32767);
    EXPECT_EQ(j.slider[0], 32868);
    EXPECT_EQ(j.slider[1], 0);
    EXPECT_EQ(j.pov[0], 9000u);
    // A missing hat reads centred and not 0, since 0 is a real direction, straight up.
    EXPECT_EQ(j.pov[1], PI_POV_CENTRED);
    EXPECT_EQ(j.buttons[11], 0x80);
    EXPECT_EQ(j.buttons[12], 0);
}

TEST_F(ScriptedInput, ObjectsAndTheAxisRangeProperty) {
    PIDevice* pad = open(PI_DEVTYPE_GAMEPAD, PI_FORMAT_JOYSTICK, kForeExcl);
    ASSERT_NE(pad, nullptr);
    std::vector<PIObjectInstance> axes;
    ASSERT_EQ(piEnumObjects(pad, [](const PIObjectInstance* o, void* c) {
        static_cast<std::vector<PIObjectInstance>*>(c)->push_back(*o);
        return 1;
    }, &axes, PI_OBJTYPE_AXIS), PI_OK);
    // Only the axes present are listed, so Rz is fourth here although it sits at index 5 in the
    // record; the offset, not the list position, tells where the value goes.
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_EQ(axes[0].kind, PI_OBJ_XAXIS);
    EXPECT_EQ(axes[1].kind, PI_OBJ_YAXIS);
    EXPECT_EQ(axes[2].kind, PI_OBJ_ZAXIS);
    EXPECT_EQ(axes[3].kind, PI_OBJ_RZAXIS);
    EXPECT_EQ(axes[3].offset, PI_JOFS_RZ);
    EXPECT_EQ(axes[4].kind, PI_OBJ_SLIDER);

    // Starting from -1 shows that the call really wrote both values, as 0 is one of the expected
    // results.
    int32_t lo = -1, hi = -1;
    ASSERT_EQ(piGetAxisRange(pad, axes[3].type, &lo, &hi), PI_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 65535);
    // open() returns the pad acquired, and the range is locked in that state just as the format
    // and level are.
    EXPECT_EQ(piSetAxisRange(pad, axes[3].type, -1000, 1000), PI_ERR_ACQUIRED);
    piUnacquire(pad);
    EXPECT_EQ(piSetAxisRange(pad, axes[3].type, 1000, -1000), PI_ERR_INVALIDPARAM);
    ASSERT_EQ(piSetAxisRange(pad, axes[3].type, -1000, 1000), PI_OK);
    ASSERT_EQ(piGetAxisRange(pad, axes[3].type, &lo, &hi), PI_OK);
    EXPECT_EQ(lo, -1000);
    EXPECT_EQ(hi, 1000);
    // The identifier must name an axis: a button type finds nothing, nor does axis number 3, held
    // in the bits from 8 up, because the pad has no Rx.
    EXPECT_EQ(piGetAxisRange(pad, PI_OBJTYPE_PSHBUTTON, &lo, &hi), PI_ERR_OBJECTNOTFOUND);
    EXPECT_EQ(piGetAxisRange(pad, PI_OBJTYPE_ABSAXIS | (3u << 8), &lo, &hi), PI_ERR_OBJECTNOTFOUND)
        << "Rx is not on this pad";

    ASSERT_EQ(piAcquire(pad), PI_OK);
    // The top of the script's range must land on the top of the new one, so 32767 reads 1000. Axis
    // 0 was never moved and rests at 32768, the centre of the default range.
    piScriptPadAxis(0, 5, 32767);
    PIJoyState j{};
    ASSERT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK);
    EXPECT_EQ(j.axis[5], 1000);
    EXPECT_EQ(j.axis[0], 32768) << "other axes keep the default range";

    // The keyboard names its keys by scan code.
    PIDevice* kb = open(PI_DEVTYPE_KEYBOARD, PI_FORMAT_KEYBOARD, kForeShared);
    std::vector<PIObjectInstance> keys;
    piEnumObjects(kb, [](const PIObjectInstance* o, void* c) {
        static_cast<std::vector<PIObjectInstance>*>(c)->push_back(*o);
        return 1;
    }, &keys, 0);
    bool sawW = false;
    for (const PIObjectInstance& o : keys) {
        EXPECT_EQ(o.kind, PI_OBJ_KEY);
        // For a key, the offset is its scan code and so its index in the 256-byte record.
        if (o.offset == PIK_W) sawW = std::string(o.name) == "W";
    }
    EXPECT_TRUE(sawW);
}

TEST_F(ScriptedInput, PulledOutPadIsLostUntilPluggedBackIn) {
    PIDevice* pad = open(PI_DEVTYPE_GAMEPAD, PI_FORMAT_JOYSTICK, kForeExcl);
    ASSERT_NE(pad, nullptr);
    PIJoyState j{};
    piScriptPadAttach(0, false);
    // The first call after the pad goes reports the loss and leaves the device unacquired, which
    // is why the read that follows gives PI_ERR_NOTACQUIRED and not the loss again.
    EXPECT_EQ(piPoll(pad), PI_ERR_INPUTLOST);
    EXPECT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_ERR_NOTACQUIRED);
    EXPECT_EQ(piAcquire(pad), PI_ERR_UNPLUGGED);
    PIDeviceCaps caps{};
    piGetCapabilities(pad, &caps);
    EXPECT_FALSE(caps.flags & PI_CAPS_ATTACHED);
    piScriptPadAttach(0, true);
    // The same device object works again without a new format or level; both outlive the loss.
    EXPECT_EQ(piAcquire(pad), PI_OK);
    piScriptPadButton(0, 0, true);
    ASSERT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK);
    EXPECT_EQ(j.buttons[0], 0x80);
}

TEST_F(ScriptedInput, FocusLossDropsForegroundDevicesAndReleasesKeys) {
    PIDevice* kb = open(PI_DEVTYPE_KEYBOARD, PI_FORMAT_KEYBOARD, kForeShared);
    // Opened in the background, the pad is the counterpart to the keyboard: the same focus change
    // must not touch it.
    PIDevice* pad = open(PI_DEVTYPE_GAMEPAD, PI_FORMAT_JOYSTICK, PI_COOP_NONEXCLUSIVE | PI_COOP_BACKGROUND);
    ASSERT_TRUE(kb && pad);
    piScriptKey(PIK_SPACE, true);
    piScriptFocus(false);
    uint8_t keys[256];
    PIJoyState j{};
    EXPECT_EQ(piGetDeviceState(kb, 256, keys), PI_ERR_INPUTLOST);
    // Acquiring cannot win the keyboard back while the focus is elsewhere; it works only after the
    // focus returns.
    EXPECT_EQ(piAcquire(kb), PI_ERR_OTHERAPPHASPRIO);
    EXPECT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK) << "background devices go on";
    piScriptFocus(true);
    ASSERT_EQ(piAcquire(kb), PI_OK);
    ASSERT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
    // The script never sends a release for the space key, so the 0 shows that losing the focus
    // cleared it.
    EXPECT_EQ(keys[PIK_SPACE], 0) << "a key held while the focus went must not stay down";
}

TEST_F(ScriptedInput, RumbleNeedsAnExclusivelyAcquiredPadWithMotors) {
    PIDevice* pad = open(PI_DEVTYPE_GAMEPAD, PI_FORMAT_JOYSTICK, kForeShared);
    ASSERT_NE(pad, nullptr);
    // The pad is acquired, but at the shared level, and that is refused with the same code as a
    // pad not acquired at all.
    EXPECT_EQ(piSetRumble(pad, 1000, 2000, 50), PI_ERR_NOTACQUIRED);
    // The level cannot change while the pad is acquired, so it is given up first and acquired
    // again after.
    piUnacquire(pad);
    ASSERT_EQ(piSetCooperativeLevel(pad, nullptr, kForeExcl), PI_OK);
    ASSERT_EQ(piAcquire(pad), PI_OK);
    ASSERT_EQ(piSetRumble(pad, 1000, 2000, 50), PI_OK);
    uint16_t low = 0, high = 0;
    uint32_t ms = 0;
    ASSERT_TRUE(piScriptPadRumble(0, &low, &high, &ms));
    EXPECT_EQ(low, 1000);
    EXPECT_EQ(high, 2000);
    EXPECT_EQ(ms, 50u);
    // The strengths are still 1000 and 2000; the time of 0 alone makes this a stop, and the script
    // then shows 0.
    ASSERT_EQ(piSetRumble(pad, 1000, 2000, 0), PI_OK);
    piScriptPadRumble(0, &low, &high, &ms);
    EXPECT_EQ(low, 0) << "a zero time stops the motors";
}

TEST_F(ScriptedInput, PlannedFailuresHitOnlyTheirDeviceTypeAndOnlyOnce) {
    // Planned before any device exists, the failure stays pending through enumeration and creation
    // until a format is set on a mouse.
    piScriptFailNext(PI_DEVTYPE_MOUSE, 'f', PI_ERR_GENERIC);
    auto mice = enumerate(PI_CLASS_POINTER);
    auto kbs = enumerate(PI_CLASS_KEYBOARD);
    PIDevice* mouse = nullptr;
    PIDevice* kb = nullptr;
    ASSERT_EQ(piCreateDevice(input, mice[0].instance, &mouse), PI_OK);
    ASSERT_EQ(piCreateDevice(input, kbs[0].instance, &kb), PI_OK);
    devices.push_back(mouse);
    devices.push_back(kb);
    // The keyboard goes first: if the failure were not tied to the mouse, this call would take it.
    // The mouse then fails once, and the identical call after it succeeds.
    EXPECT_EQ(piSetDataFormat(kb, PI_FORMAT_KEYBOARD), PI_OK);
    EXPECT_EQ(piSetDataFormat(mouse, PI_FORMAT_MOUSE), PI_ERR_GENERIC);
    EXPECT_EQ(piSetDataFormat(mouse, PI_FORMAT_MOUSE), PI_OK);
}

TEST_F(ScriptedInput, ChangingTheSourceLosesOldDevices) {
    PIDevice* kb = open(PI_DEVTYPE_KEYBOARD, PI_FORMAT_KEYBOARD, kForeExcl);
    ASSERT_NE(kb, nullptr);
    // The keyboard was created on the earlier script, so acquiring it fails as well. A pad pulled
    // out or a focus lost can be recovered from; this cannot, and the device is only good for
    // releasing.
    piScriptInstall(); // a fresh script
    uint8_t keys[256];
    EXPECT_EQ(piGetDeviceState(kb, 256, keys), PI_ERR_INPUTLOST);
    EXPECT_EQ(piAcquire(kb), PI_ERR_INPUTLOST);
}

} // namespace
