// The SDL source under the dummy video driver: events pushed into SDL's queue
// reach the keyboard and mouse state; virtual SDL joysticks become pads.
#include "platform/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Runs the same device calls on the SDL source, without a window or real hardware. The fixture
// starts SDL on its dummy video driver and creates the input object; tests then push key, mouse
// and focus events into SDL's queue, or attach virtual joysticks and set their values, and read
// the result back through the opened devices. Devices, input object and virtual joysticks must all
// be gone before SDL shuts down. The tests at the end need no fixture and check only the table
// from SDL keys to scan codes.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver while starting up, so this must come before SDL_Init; the
        // last argument replaces a value already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A script left installed would supply the devices instead of SDL, so it is removed before
        // the input object is created.
        piScriptRemove();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(piCreate(&input), PI_OK);
    }
    void TearDown() override {
        // The order matters: devices before the input object they belong to, and SDL last, since
        // detaching a joystick needs SDL still running.
        for (PIDevice* d : devices) piDeviceRelease(d);
        if (input) piRelease(input);
        for (int id : virtuals) SDL_JoystickDetachVirtual(id);
        SDL_Quit();
    }

    std::vector<PIDeviceInstance> enumerate(uint32_t devClass) {
        std::vector<PIDeviceInstance> found;
        piEnumDevices(input, devClass, [](const PIDeviceInstance* d, void* ctx) {
            static_cast<std::vector<PIDeviceInstance>*>(ctx)->push_back(*d);
            return 1;
        }, &found, PI_ENUM_ATTACHEDONLY);
        return found;
    }

    PIDevice* open(const PIDeviceInstance& d, PIDataFormat format, uint32_t level) {
        PIDevice* device = nullptr;
        EXPECT_EQ(piCreateDevice(input, d.instance, &device), PI_OK);
        if (!device) return nullptr;
        // Recorded before the set-up calls so that TearDown releases the device whatever they
        // return.
        devices.push_back(device);
        EXPECT_EQ(piSetDataFormat(device, format), PI_OK);
        EXPECT_EQ(piSetCooperativeLevel(device, nullptr, level), PI_OK);
        EXPECT_EQ(piAcquire(device), PI_OK);
        return device;
    }

    // Only the scan code is filled in and the key symbol stays 0, so the state must be derived
    // from the scan code. A failed push ends this helper, not the test that called it.
    static void pushKey(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
    }
    static void pushFocus(bool gained) {
        // No window is opened in these tests, so the event carries window ID 0.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
    }
    static void pushButton(uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
    }

    PIInput* input = nullptr;
    std::vector<PIDevice*> devices;
    // Device indexes still attached, for TearDown to detach. A test that detaches one itself has
    // to take it out of this list.
    std::vector<int> virtuals;
};

constexpr uint32_t kLevel = PI_COOP_EXCLUSIVE | PI_COOP_FOREGROUND;

TEST_F(SdlInput, KeyboardAndMouseButNoRealPadsWhenHeadless) {
    EXPECT_EQ(enumerate(PI_CLASS_KEYBOARD).size(), 1u);
    EXPECT_EQ(enumerate(PI_CLASS_POINTER).size(), 1u);
    // This expects no game controller at all before a test attaches a virtual one; the later tests
    // rely on that when they look for exactly one.
    EXPECT_EQ(enumerate(PI_CLASS_GAMECTRL).size(), 0u);
}

TEST_F(SdlInput, PushedKeyEventsReachTheKeyboardState) {
    auto kbs = enumerate(PI_CLASS_KEYBOARD);
    ASSERT_EQ(kbs.size(), 1u);
    PIDevice* kb = open(kbs[0], PI_FORMAT_KEYBOARD, kLevel);
    ASSERT_NE(kb, nullptr);
    // The event names the key by SDL's number, while the record is indexed by the library's scan
    // code, so the read also checks the translation.
    pushKey(SDL_SCANCODE_A, true);
    uint8_t keys[256];
    ASSERT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
    EXPECT_EQ(keys[PIK_A], 0x80);
    EXPECT_EQ(keys[PIK_NUMPADENTER], 0x00);
    // SDL's own keyboard state knows nothing of pushed events.
    EXPECT_EQ(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_A], 0);
    pushKey(SDL_SCANCODE_A, false);
    ASSERT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
    EXPECT_EQ(keys[PIK_A], 0x00);
}

// A frame reads the state once: a key or button that went down and came up
// again since the last read (a short tap in a long frame) reads down in that
// one read, and a key the window system repeats while it is held is one
// press, not several.
TEST_F(SdlInput, APressBetweenTwoReadsReadsDownOnce) {
    // at(0) throws on an empty list and so ends the test, where an index would read past the end.
    PIDevice* kb = open(enumerate(PI_CLASS_KEYBOARD).at(0), PI_FORMAT_KEYBOARD, kLevel);
    PIDevice* mouse = open(enumerate(PI_CLASS_POINTER).at(0), PI_FORMAT_MOUSE, kLevel);
    ASSERT_NE(kb, nullptr);
    ASSERT_NE(mouse, nullptr);
    // Each call makes a full read and so uses up what was noted since the last one. Two calls in a
    // row stand for two frames.
    auto key = [&](int scan) {
        uint8_t keys[256];
        EXPECT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
        return keys[scan];
    };
    auto button = [&](int b) {
        PIMouseState m{};
        EXPECT_EQ(piGetDeviceState(mouse, sizeof m, &m), PI_OK);
        return m.buttons[b];
    };
    // A tap between two reads; two taps read as one.
    pushKey(SDL_SCANCODE_DOWN, true);
    pushKey(SDL_SCANCODE_DOWN, false);
    // The key is already up by the time of this read, yet it must show as down once; the next read
    // gives the true state, 0x00.
    EXPECT_EQ(key(PIK_DOWN), 0x80);
    EXPECT_EQ(key(PIK_DOWN), 0x00);
    // Two taps must not be spread over two reads: the first gives 0x80 and the second is already
    // 0x00.
    for (int i = 0; i < 2; ++i) {
        pushKey(SDL_SCANCODE_RETURN, true);
        pushKey(SDL_SCANCODE_RETURN, false);
    }
    EXPECT_EQ(key(PIK_RETURN), 0x80);
    EXPECT_EQ(key(PIK_RETURN), 0x00);
    // A held key with the window system's repeats: down while held, up once
    // released, with no press left over from the repeats.
    pushKey(SDL_SCANCODE_UP, true);
    // The third argument marks the event as a repeat of a key already held.
    pushKey(SDL_SCANCODE_UP, true, true);
    EXPECT_EQ(key(PIK_UP), 0x80);
    pushKey(SDL_SCANCODE_UP, true, true);
    EXPECT_EQ(key(PIK_UP), 0x80);
    pushKey(SDL_SCANCODE_UP, false);
    // Read twice after the release, so that a repeat wrongly kept as a press of its own would show
    // up as 0x80.
    EXPECT_EQ(key(PIK_UP), 0x00);
    EXPECT_EQ(key(PIK_UP), 0x00);
    // A click between two reads.
    pushButton(SDL_BUTTON_LEFT, true);
    // SDL numbers the left button 1, the record holds it at index 0.
    pushButton(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(button(0), 0x80);
    EXPECT_EQ(button(0), 0x00);
    // A tap made before the device is acquired again (the focus went away
    // meanwhile) belongs to no read.
    pushKey(SDL_SCANCODE_ESCAPE, true);
    pushKey(SDL_SCANCODE_ESCAPE, false);
    // The focus is lost and regained before the next read, but the loss still counts: the read
    // reports it, and only acquiring again clears it.
    pushFocus(false);
    pushFocus(true);
    uint8_t keys[256];
    EXPECT_EQ(piGetDeviceState(kb, 256, keys), PI_ERR_INPUTLOST);
    ASSERT_EQ(piAcquire(kb), PI_OK);
    EXPECT_EQ(key(PIK_ESCAPE), 0x00);
}

TEST_F(SdlInput, PushedMouseEventsReachTheMouseState) {
    auto mice = enumerate(PI_CLASS_POINTER);
    ASSERT_EQ(mice.size(), 1u);
    PIDevice* mouse = open(mice[0], PI_FORMAT_MOUSE, kLevel);
    ASSERT_NE(mouse, nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // Only the relative fields are set, so the movement cannot come from the absolute position,
    // which stays 0.
    e.motion.xrel = 7;
    e.motion.yrel = -2;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so without a reset the motion values would remain in the bytes the
    // wheel event reads.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    // One wheel step counts 120 in the record, so -1 gives -120.
    e.wheel.y = -1;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    // The event's state field is left at 0, which is SDL_RELEASED; the expected 0x80 therefore has
    // to come from the event type.
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    PIMouseState m{};
    ASSERT_EQ(piGetDeviceState(mouse, sizeof m, &m), PI_OK);
    EXPECT_EQ(m.x, 7);
    EXPECT_EQ(m.y, -2);
    EXPECT_EQ(m.wheel, -120);
    // The right button is number 3 in SDL but index 1 in the record.
    EXPECT_EQ(m.buttons[1], 0x80);
    EXPECT_EQ(m.buttons[0], 0);
}

TEST_F(SdlInput, FocusLossFromSdlDropsTheKeyboard) {
    auto kbs = enumerate(PI_CLASS_KEYBOARD);
    PIDevice* kb = open(kbs[0], PI_FORMAT_KEYBOARD, kLevel);
    ASSERT_NE(kb, nullptr);
    // No release is ever pushed for this key, so the 0 at the end can only come from the focus
    // loss.
    pushKey(SDL_SCANCODE_W, true);
    pushFocus(false);
    uint8_t keys[256];
    EXPECT_EQ(piGetDeviceState(kb, 256, keys), PI_ERR_INPUTLOST);
    EXPECT_FALSE(piWindowFocused());
    pushFocus(true);
    // There is no read between the returning focus and this call, so acquiring must already take
    // the change into account or it would be refused.
    ASSERT_EQ(piAcquire(kb), PI_OK);
    ASSERT_EQ(piGetDeviceState(kb, 256, keys), PI_OK);
    EXPECT_EQ(keys[PIK_W], 0);
}

// Holds the strengths of the latest rumble call and how many calls there were.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

TEST_F(SdlInput, VirtualJoystickBecomesAPadWithStateAndRumble) {
    // SDL takes a plain function pointer, so the callback cannot capture; it can still use a
    // static. The reset below is needed because a static keeps its counts when the test is
    // repeated in one process.
    static RumbleLog log;
    log = RumbleLog{};
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN; // a plain joystick, no controller mapping
    // One more axis than the record's six: the first six fill the axis array and the seventh
    // becomes slider 0.
    desc.naxes = 7;
    desc.nbuttons = 5;
    desc.nhats = 2;
    desc.name = "Virtual Stick";
    desc.Rumble = [](void*, Uint16 low, Uint16 high) {
        ++log.calls;
        log.low = low;
        log.high = high;
        return 0;
    };
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Noted at once, so the joystick is detached even if a later check ends the test.
    virtuals.push_back(index);

    // The joystick was attached after the input object was created, so enumeration has to find
    // newcomers and not a list made at the start.
    auto pads = enumerate(PI_CLASS_GAMECTRL);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].devType & 0xFF, PI_DEVTYPE_JOYSTICK);
    EXPECT_STREQ(pads[0].productName, "Virtual Stick");
    PIDevice* pad = open(pads[0], PI_FORMAT_JOYSTICK, kLevel);
    ASSERT_NE(pad, nullptr);
    PIDeviceCaps caps{};
    ASSERT_EQ(piGetCapabilities(pad, &caps), PI_OK);
    EXPECT_EQ(caps.axes, 7u);
    EXPECT_EQ(caps.buttons, 5u);
    EXPECT_EQ(caps.povs, 2u);
    EXPECT_TRUE(caps.flags & PI_CAPS_POLLEDDATAFORMAT);

    SDL_Joystick* js = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // SDL finds a joystick by instance ID only while it is open. The test never opens it, so
        // this works only after the pad has been set up above.
        if (SDL_JoystickIsVirtual(i)) js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    }
    ASSERT_NE(js, nullptr);
    // Values set on a virtual joystick take effect at SDL's next joystick update, which is why the
    // poll comes before the read.
    SDL_JoystickSetVirtualAxis(js, 0, -32768);
    SDL_JoystickSetVirtualAxis(js, 5, 32767);
    SDL_JoystickSetVirtualAxis(js, 6, 0); // the slider
    // Left and down together are 225 degrees clockwise from up, read as 22500. The second hat is
    // never set and stays centred.
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_LEFTDOWN);
    SDL_JoystickSetVirtualButton(js, 4, SDL_PRESSED);
    ASSERT_EQ(piPoll(pad), PI_OK);
    PIJoyState j{};
    ASSERT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK);
    EXPECT_EQ(j.axis[0], 0);
    EXPECT_EQ(j.axis[5], 65535);
    EXPECT_EQ(j.slider[0], 32768);
    EXPECT_EQ(j.pov[0], 22500u);
    EXPECT_EQ(j.pov[1], PI_POV_CENTRED);
    EXPECT_EQ(j.buttons[4], 0x80);

    // The strengths must arrive unscaled and in one call. They are checked straight away because
    // SDL calls the callback again with zeros when the time has run out.
    ASSERT_EQ(piSetRumble(pad, 0x4000, 0x8000, 100), PI_OK);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.low, 0x4000);
    EXPECT_EQ(log.high, 0x8000);

    // Pulled out and plugged back in: the same instance, readable again.
    SDL_JoystickDetachVirtual(index);
    // The index is no longer attached, so TearDown must not detach it a second time.
    virtuals.clear();
    // The update lets SDL take in the removal before the pad is polled.
    SDL_JoystickUpdate();
    EXPECT_EQ(piPoll(pad), PI_ERR_INPUTLOST);
    EXPECT_EQ(piAcquire(pad), PI_ERR_UNPLUGGED);
    // SDL gives the returning joystick a new instance ID, yet the old device object must find it
    // again, so the match cannot rest on that ID.
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0);
    virtuals.push_back(index);
    SDL_JoystickUpdate();
    // Still one entry: the returning joystick takes its old place and is not listed as a second
    // pad.
    EXPECT_EQ(enumerate(PI_CLASS_GAMECTRL).size(), 1u);
    EXPECT_EQ(piAcquire(pad), PI_OK);
    EXPECT_EQ(piPoll(pad), PI_OK);
}

TEST_F(SdlInput, GameControllerLayout) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    virtuals.push_back(index);
    // Everything below depends on SDL having a controller mapping for this joystick; without one
    // it would count as a plain joystick.
    ASSERT_TRUE(SDL_IsGameController(index));

    auto pads = enumerate(PI_CLASS_GAMECTRL);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].devType & 0xFF, PI_DEVTYPE_GAMEPAD);
    PIDevice* pad = open(pads[0], PI_FORMAT_JOYSTICK, kLevel);
    ASSERT_NE(pad, nullptr);
    PIDeviceCaps caps{};
    ASSERT_EQ(piGetCapabilities(pad, &caps), PI_OK);
    // The two sticks give four axes and the triggers two more. The description has no hat, so the
    // one reported is made from the d-pad buttons.
    EXPECT_EQ(caps.axes, 6u);
    EXPECT_EQ(caps.povs, 1u);
    // Only a lower limit, enough for the eleven buttons compared at the end.
    EXPECT_GE(caps.buttons, 11u);

    // The index leads to the instance ID and that to the joystick, which SDL returns only because
    // the pad was opened above.
    SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(js, nullptr);
    struct AxisCase {
        SDL_GameControllerAxis sdl;
        int16_t value;
        // Index into the record's axis array, which differs from SDL's axis number: the right
        // stick's X goes to slot 2 and its Y to slot 5.
        int slot;
        int32_t expected;
    };
    // Sticks on X/Y and Z/Rz; the triggers on Rx/Ry. Both triggers are pulled
    // fully: SDL ignores a virtual axis's first value when it sits at the
    // bottom of its range, so a trigger at rest is not a reliable probe.
    const AxisCase axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, 0},     {SDL_CONTROLLER_AXIS_LEFTY, 32767, 1, 65535},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, 2, 65535}, {SDL_CONTROLLER_AXIS_RIGHTY, -32768, 5, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 3, 65535}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 4, 65535},
    };
    // All axes are set first and read with a single poll, so a value landing in another axis's
    // slot shows up as a mismatch.
    for (const AxisCase& a : axes) SDL_JoystickSetVirtualAxis(js, a.sdl, a.value);
    // Down and right together are 135 degrees, read as 13500.
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    ASSERT_EQ(piPoll(pad), PI_OK);
    PIJoyState j{};
    ASSERT_EQ(piGetDeviceState(pad, sizeof j, &j), PI_OK);
    for (const AxisCase& a : axes) EXPECT_EQ(j.axis[a.slot], a.expected) << a.slot;
    EXPECT_EQ(j.pov[0], 13500u);
    // Y is at index 3 and Start at index 7, although SDL numbers Start 6, so the buttons do not
    // simply keep SDL's order. The d-pad presses must not appear among these eleven.
    const bool down[11] = {false, false, false, true, false, false, false, true, false, false, false};
    for (int b = 0; b < 11; ++b) EXPECT_EQ(j.buttons[b] != 0, down[b]) << b;
}

TEST(SdlKeyTable, ScanCodesOfTheStandardKeys) {
    struct Case {
        SDL_Scancode sdl;
        uint8_t scan;
    };
    // Keys that share a base code differ in the top bit: Return is 0x1C and keypad Enter 0x9C,
    // left Ctrl 0x1D and right Ctrl 0x9D. The table is not one to one, since two SDL keys give
    // 0x2B, and 0x00 stands for a key without a scan code.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64},
        {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_UNKNOWN, 0x00}, {SDL_SCANCODE_F24, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(piScanCodeFromSdl(c.sdl), c.scan) << SDL_GetScancodeName(c.sdl);
    }
    // One below and one past SDL's range: both must give 0 and not read outside a table.
    EXPECT_EQ(piScanCodeFromSdl(-1), 0);
    EXPECT_EQ(piScanCodeFromSdl(SDL_NUM_SCANCODES), 0);
}

TEST(SdlKeyTable, EveryLetterAndDigitIsMappedOnceAndNamed) {
    // All 26 letters and 10 digits land on distinct scan codes that carry
    // their own character as name.
    bool seen[256] = {};
    // SDL numbers the letters A to Z and then the digits 1 to 9 and 0 without a gap, so this one
    // loop covers all 36 keys.
    for (int sdl = SDL_SCANCODE_A; sdl <= SDL_SCANCODE_0; ++sdl) {
        uint8_t scan = piScanCodeFromSdl(sdl);
        // An unmapped key ends the test here, before its code 0 is used to look up a name that
        // does not exist.
        ASSERT_NE(scan, 0) << sdl;
        EXPECT_FALSE(seen[scan]) << sdl;
        seen[scan] = true;
        const char* name = piKeyName(scan);
        ASSERT_NE(name, nullptr);
        std::string sdlName = SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
        EXPECT_EQ(std::string(name), sdlName);
    }
    // Codes that belong to no key have a null name, so callers must check before using it as a
    // string.
    EXPECT_EQ(piKeyName(0), nullptr);
    EXPECT_EQ(piKeyName(0xFF), nullptr);
}

} // namespace
