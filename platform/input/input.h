// Input devices for the engine: keyboard by scan code, mouse, up to four pads
// and their rumble motors, in the acquire-and-poll model the engine was
// written against.
//
// One input object enumerates the attached devices; each device object is
// given a data format and a cooperative level, acquired, polled and read into
// a fixed state record. Two sources feed the devices:
//   - SDL: the keyboard and the mouse from SDL's events (watched as they are
//     queued, so that they arrive whoever pumps the queue and also under SDL's
//     dummy video driver), pads through SDL's game-controller and joystick
//     interfaces. Keyboard and mouse exist while SDL's video subsystem is up;
//     in a headless run (the dummy video driver) only virtual SDL joysticks
//     count as pads, so that such runs never depend on what is plugged in.
//   - a script (tests and scripted runs): devices are added and driven by
//     calls; while a script is installed SDL is not consulted at all.
// With neither (no script, no SDL video) there are no devices.
//
// All calls are for the main thread, except that SDL may queue events from
// any thread; the shared device state is locked.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes. Zero and positive values are success.
enum : int {
    PI_OK = 0,
    PI_NOEFFECT = 1,            // the call had nothing to do (Poll of a device that needs none)
    PI_ERR_GENERIC = -1,
    PI_ERR_INVALIDPARAM = -2,   // a null pointer, a wrong size, an unknown identifier
    PI_ERR_NOTINITIALIZED = -3, // no data format set yet
    PI_ERR_NOTACQUIRED = -4,    // read before Acquire, or after Unacquire
    PI_ERR_INPUTLOST = -5,      // acquisition lost (focus left the window, device pulled out)
    PI_ERR_ACQUIRED = -6,       // the call is not allowed while the device is acquired
    PI_ERR_OTHERAPPHASPRIO = -7,// a foreground device cannot be acquired without focus
    PI_ERR_UNPLUGGED = -8,      // the device is not attached
    PI_ERR_DEVICENOTREG = -9,   // no device with that instance identifier
    PI_ERR_OBJECTNOTFOUND = -10,// no object with that identifier on the device
    PI_ERR_UNSUPPORTED = -11,   // the device cannot do that (rumble on a keyboard)
    PI_ERR_OUTOFMEMORY = -12,
};

// A readable name of a result code, for log messages ("PI_ERR_INPUTLOST").
const char* piResultName(int result);

// ---------------------------------------------------------------------------
// Identifiers and device kinds.

struct PIGuid {
    uint8_t bytes[16];
};
bool operator==(const PIGuid& a, const PIGuid& b);
inline bool operator!=(const PIGuid& a, const PIGuid& b) { return !(a == b); }

// Device type word: the kind in the low byte, a subtype in the second byte,
// PI_DEVTYPE_HID set for devices that come from a human-interface driver.
enum : uint32_t {
    PI_DEVTYPE_MOUSE = 0x12,
    PI_DEVTYPE_KEYBOARD = 0x13,
    PI_DEVTYPE_JOYSTICK = 0x14,
    PI_DEVTYPE_GAMEPAD = 0x15,
    PI_DEVTYPE_HID = 0x10000,
};

// Device classes for enumeration.
enum : uint32_t {
    PI_CLASS_ALL = 0,
    PI_CLASS_POINTER = 2,
    PI_CLASS_KEYBOARD = 3,
    PI_CLASS_GAMECTRL = 4,
};

// Enumeration flags.
enum : uint32_t {
    PI_ENUM_ALLDEVICES = 0,
    PI_ENUM_ATTACHEDONLY = 1,
};

// Cooperative level bits: exactly one of exclusive and non-exclusive, and one
// of foreground and background.
enum : uint32_t {
    PI_COOP_EXCLUSIVE = 0x1,
    PI_COOP_NONEXCLUSIVE = 0x2,
    PI_COOP_FOREGROUND = 0x4,
    PI_COOP_BACKGROUND = 0x8,
};

// Capability flags.
enum : uint32_t {
    PI_CAPS_ATTACHED = 0x1,
    PI_CAPS_POLLEDDEVICE = 0x2,
    PI_CAPS_POLLEDDATAFORMAT = 0x8,
    PI_CAPS_FORCEFEEDBACK = 0x100,
};

// Data formats: which state record GetDeviceState fills.
enum PIDataFormat : int {
    PI_FORMAT_KEYBOARD = 1, // 256 bytes, one per scan code, bit 7 = down
    PI_FORMAT_MOUSE = 2,    // PIMouseState
    PI_FORMAT_JOYSTICK = 3, // PIJoyState
};

// Kinds of objects (keys, buttons, axes) that a device reports.
enum PIObjectKind : int {
    PI_OBJ_XAXIS = 0,
    PI_OBJ_YAXIS = 1,
    PI_OBJ_ZAXIS = 2,
    PI_OBJ_RXAXIS = 3,
    PI_OBJ_RYAXIS = 4,
    PI_OBJ_RZAXIS = 5,
    PI_OBJ_SLIDER = 6,
    PI_OBJ_POV = 7,
    PI_OBJ_BUTTON = 8,
    PI_OBJ_KEY = 9,
};

// Object type word: a kind bit and the instance number in bits 8-23.
enum : uint32_t {
    PI_OBJTYPE_RELAXIS = 0x01,
    PI_OBJTYPE_ABSAXIS = 0x02,
    PI_OBJTYPE_PSHBUTTON = 0x04,
    PI_OBJTYPE_POV = 0x10,
    PI_OBJTYPE_AXIS = PI_OBJTYPE_RELAXIS | PI_OBJTYPE_ABSAXIS,
    PI_OBJTYPE_BUTTON = PI_OBJTYPE_PSHBUTTON,
    PI_OBJTYPE_ALL = 0,
};
inline uint32_t piObjectInstance(uint32_t type) { return (type >> 8) & 0xFFFF; }

// Value of a hat that is centred (only the low word is significant).
constexpr uint32_t PI_POV_CENTRED = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Records.

struct PIDeviceInstance {
    PIGuid instance;         // stays the same while the device is plugged into the same place
    PIGuid product;
    uint32_t devType;        // PI_DEVTYPE_*
    char instanceName[260];
    char productName[260];
};

struct PIDeviceCaps {
    uint32_t flags;          // PI_CAPS_*
    uint32_t devType;
    uint32_t axes;           // axes and sliders
    uint32_t buttons;        // buttons or keys
    uint32_t povs;
};

struct PIObjectInstance {
    PIObjectKind kind;
    uint32_t offset;         // byte offset of the object's value in the state record
    uint32_t type;           // PI_OBJTYPE_* | instance << 8: the identifier for properties
    char name[260];
};

struct PIMouseState {
    int32_t x, y, wheel;     // movement since the last read; the wheel in 120 a notch
    uint8_t buttons[4];      // 0 left, 1 right, 2 middle, 3 fourth; bit 7 = down
};
static_assert(sizeof(PIMouseState) == 16, "mouse state record is 16 bytes");

struct PIJoyState {
    int32_t axis[6];         // X, Y, Z, Rx, Ry, Rz, in the axis range (default 0..65535)
    int32_t slider[2];
    uint32_t pov[4];         // hundredths of a degree clockwise from up, or PI_POV_CENTRED
    uint8_t buttons[32];     // bit 7 = down
};
static_assert(sizeof(PIJoyState) == 80, "joystick state record is 80 bytes");

// Offsets of the joystick record's fields, for object offsets.
enum : uint32_t {
    PI_JOFS_X = 0, PI_JOFS_Y = 4, PI_JOFS_Z = 8, PI_JOFS_RX = 12, PI_JOFS_RY = 16, PI_JOFS_RZ = 20,
    PI_JOFS_SLIDER0 = 24, PI_JOFS_SLIDER1 = 28, PI_JOFS_POV0 = 32, PI_JOFS_BUTTON0 = 48,
};

// ---------------------------------------------------------------------------
// Keyboard scan codes: the index of a key in the 256-byte keyboard state.
// These numbers are stored in configuration files and key tables; they must
// never change.
enum PIKey : uint8_t {
    PIK_ESCAPE = 0x01,
    PIK_1 = 0x02, PIK_2 = 0x03, PIK_3 = 0x04, PIK_4 = 0x05, PIK_5 = 0x06,
    PIK_6 = 0x07, PIK_7 = 0x08, PIK_8 = 0x09, PIK_9 = 0x0A, PIK_0 = 0x0B,
    PIK_MINUS = 0x0C, PIK_EQUALS = 0x0D, PIK_BACK = 0x0E, PIK_TAB = 0x0F,
    PIK_Q = 0x10, PIK_W = 0x11, PIK_E = 0x12, PIK_R = 0x13, PIK_T = 0x14,
    PIK_Y = 0x15, PIK_U = 0x16, PIK_I = 0x17, PIK_O = 0x18, PIK_P = 0x19,
    PIK_LBRACKET = 0x1A, PIK_RBRACKET = 0x1B, PIK_RETURN = 0x1C, PIK_LCONTROL = 0x1D,
    PIK_A = 0x1E, PIK_S = 0x1F, PIK_D = 0x20, PIK_F = 0x21, PIK_G = 0x22,
    PIK_H = 0x23, PIK_J = 0x24, PIK_K = 0x25, PIK_L = 0x26,
    PIK_SEMICOLON = 0x27, PIK_APOSTROPHE = 0x28, PIK_GRAVE = 0x29, PIK_LSHIFT = 0x2A,
    PIK_BACKSLASH = 0x2B,
    PIK_Z = 0x2C, PIK_X = 0x2D, PIK_C = 0x2E, PIK_V = 0x2F, PIK_B = 0x30,
    PIK_N = 0x31, PIK_M = 0x32,
    PIK_COMMA = 0x33, PIK_PERIOD = 0x34, PIK_SLASH = 0x35, PIK_RSHIFT = 0x36,
    PIK_MULTIPLY = 0x37, PIK_LMENU = 0x38, PIK_SPACE = 0x39, PIK_CAPITAL = 0x3A,
    PIK_F1 = 0x3B, PIK_F2 = 0x3C, PIK_F3 = 0x3D, PIK_F4 = 0x3E, PIK_F5 = 0x3F,
    PIK_F6 = 0x40, PIK_F7 = 0x41, PIK_F8 = 0x42, PIK_F9 = 0x43, PIK_F10 = 0x44,
    PIK_NUMLOCK = 0x45, PIK_SCROLL = 0x46,
    PIK_NUMPAD7 = 0x47, PIK_NUMPAD8 = 0x48, PIK_NUMPAD9 = 0x49, PIK_SUBTRACT = 0x4A,
    PIK_NUMPAD4 = 0x4B, PIK_NUMPAD5 = 0x4C, PIK_NUMPAD6 = 0x4D, PIK_ADD = 0x4E,
    PIK_NUMPAD1 = 0x4F, PIK_NUMPAD2 = 0x50, PIK_NUMPAD3 = 0x51, PIK_NUMPAD0 = 0x52,
    PIK_DECIMAL = 0x53, PIK_OEM_102 = 0x56, PIK_F11 = 0x57, PIK_F12 = 0x58,
    PIK_F13 = 0x64, PIK_F14 = 0x65, PIK_F15 = 0x66,
    PIK_KANA = 0x70, PIK_ABNT_C1 = 0x73, PIK_CONVERT = 0x79, PIK_NOCONVERT = 0x7B,
    PIK_YEN = 0x7D, PIK_ABNT_C2 = 0x7E, PIK_NUMPADEQUALS = 0x8D, PIK_PREVTRACK = 0x90,
    PIK_AT = 0x91, PIK_COLON = 0x92, PIK_UNDERLINE = 0x93, PIK_KANJI = 0x94,
    PIK_STOP = 0x95, PIK_AX = 0x96, PIK_UNLABELED = 0x97, PIK_NEXTTRACK = 0x99,
    PIK_NUMPADENTER = 0x9C, PIK_RCONTROL = 0x9D, PIK_MUTE = 0xA0, PIK_CALCULATOR = 0xA1,
    PIK_PLAYPAUSE = 0xA2, PIK_MEDIASTOP = 0xA4, PIK_VOLUMEDOWN = 0xAE, PIK_VOLUMEUP = 0xB0,
    PIK_WEBHOME = 0xB2, PIK_NUMPADCOMMA = 0xB3, PIK_DIVIDE = 0xB5, PIK_SYSRQ = 0xB7,
    PIK_RMENU = 0xB8, PIK_PAUSE = 0xC5, PIK_HOME = 0xC7, PIK_UP = 0xC8, PIK_PRIOR = 0xC9,
    PIK_LEFT = 0xCB, PIK_RIGHT = 0xCD, PIK_END = 0xCF, PIK_DOWN = 0xD0, PIK_NEXT = 0xD1,
    PIK_INSERT = 0xD2, PIK_DELETE = 0xD3, PIK_LWIN = 0xDB, PIK_RWIN = 0xDC, PIK_APPS = 0xDD,
    PIK_POWER = 0xDE, PIK_SLEEP = 0xDF, PIK_WAKE = 0xE3, PIK_WEBSEARCH = 0xE5,
    PIK_WEBFAVORITES = 0xE6, PIK_WEBREFRESH = 0xE7, PIK_WEBSTOP = 0xE8, PIK_WEBFORWARD = 0xE9,
    PIK_WEBBACK = 0xEA, PIK_MYCOMPUTER = 0xEB, PIK_MAIL = 0xEC, PIK_MEDIASELECT = 0xED,
};

// The scan code of an SDL scancode (an SDL_Scancode value), 0 for keys that
// have none.
uint8_t piScanCodeFromSdl(int sdlScancode);
// The English name of a scan code ("Left Shift"), or null for a code that
// names no key.
const char* piKeyName(uint8_t scanCode);

// ---------------------------------------------------------------------------
// The input object.

struct PIInput;
struct PIDevice;

// Creates the input object; *out receives it (reference count 1). Fails with
// PI_ERR_INVALIDPARAM for a null out.
int piCreate(PIInput** out);
// Reference counting: each returns the count that remains; at 0 the object is
// gone and must not be used again.
uint32_t piAddRef(PIInput* input);
uint32_t piRelease(PIInput* input);

// Calls callback for every device of the class (PI_CLASS_*), in the order
// mouse, keyboard, pads; the callback returns non-zero to go on, 0 to stop.
int piEnumDevices(PIInput* input, uint32_t devClass,
                  int (*callback)(const PIDeviceInstance* instance, void* context),
                  void* context, uint32_t flags);
// Creates a device object for an instance identifier (reference count 1).
int piCreateDevice(PIInput* input, const PIGuid& instance, PIDevice** out);

// ---------------------------------------------------------------------------
// Device objects.

uint32_t piDeviceAddRef(PIDevice* device);
uint32_t piDeviceRelease(PIDevice* device);

// Data format and cooperative level: only while not acquired. The window is
// the application's main window (opaque; may be null for a headless run).
int piSetDataFormat(PIDevice* device, PIDataFormat format);
int piSetCooperativeLevel(PIDevice* device, void* window, uint32_t level);
int piGetCapabilities(PIDevice* device, PIDeviceCaps* caps);
int piGetDeviceInfo(PIDevice* device, PIDeviceInstance* info);
// Calls callback for every object of the device whose type matches typeMask
// (PI_OBJTYPE_*; 0 for all), in offset order; non-zero from the callback goes on.
int piEnumObjects(PIDevice* device,
                  int (*callback)(const PIObjectInstance* object, void* context),
                  void* context, uint32_t typeMask);
// The range property of an absolute axis or slider, by object type word;
// setting it with objectType 0 sets every axis. Setting needs the device not
// acquired; min must be below max.
int piGetAxisRange(PIDevice* device, uint32_t objectType, int32_t* min, int32_t* max);
int piSetAxisRange(PIDevice* device, uint32_t objectType, int32_t min, int32_t max);

// Acquire starts reading the device; Unacquire stops it (PI_NOEFFECT when the
// call changes nothing). A foreground device cannot be acquired while the
// window lacks focus, and loses acquisition when focus goes.
int piAcquire(PIDevice* device);
int piUnacquire(PIDevice* device);
// Brings a polled device's state up to date (PI_NOEFFECT for devices that
// need no poll).
int piPoll(PIDevice* device);
// Copies the current state into out, whose size must be the format's record
// size (256, sizeof(PIMouseState), sizeof(PIJoyState)). The mouse reports the
// movement since its last read.
int piGetDeviceState(PIDevice* device, uint32_t size, void* out);

// Rumble: sets a pad's low- and high-frequency motors (0..65535) for the
// given time in milliseconds (0 stops them). PI_ERR_UNSUPPORTED for devices
// without motors. Needs the device acquired exclusively.
int piSetRumble(PIDevice* device, uint16_t low, uint16_t high, uint32_t durationMs);

// ---------------------------------------------------------------------------
// The script: a source of devices and input for tests and scripted runs.
// Installing it drops what SDL reported; it stays until removed. Device
// objects made before a change of source report PI_ERR_INPUTLOST.

void piScriptInstall();
void piScriptRemove();
bool piScriptInstalled();

// Adds the keyboard or the mouse (at most one of each). Return 0, or -1 when
// one exists already or no script is installed.
int piScriptAddKeyboard();
int piScriptAddMouse();
// Adds a pad; returns its number (0, 1, ... in the order added) or -1.
// axesMask: bit n for axis n (X, Y, Z, Rx, Ry, Rz); sliders 0-2; hats 0-4;
// buttons 0-32; gamepad chooses the gamepad device type over the joystick one.
struct PIScriptPad {
    const char* name;
    uint32_t axesMask;
    int sliders;
    int hats;
    int buttons;
    bool gamepad;
    bool polled;      // reports PI_CAPS_POLLEDDATAFORMAT
    bool rumble;      // has motors
};
int piScriptAddPad(const PIScriptPad& pad);

// Drive the devices. Axis values are raw, -32768..32767, and reach the state
// record scaled into the axis range; hats in hundredths of a degree or
// PI_POV_CENTRED.
void piScriptKey(uint8_t scanCode, bool down);
void piScriptMouseMove(int32_t dx, int32_t dy, int32_t wheel);
void piScriptMouseButton(int button, bool down);
void piScriptPadAxis(int pad, int axis, int32_t raw);      // axis 0-5, 6-7 the sliders
void piScriptPadHat(int pad, int hat, uint32_t hundredths);
void piScriptPadButton(int pad, int button, bool down);
// Pulls a pad out (reads fail with PI_ERR_INPUTLOST, acquiring with
// PI_ERR_UNPLUGGED) or plugs it back in.
void piScriptPadAttach(int pad, bool attached);
// Moves the window focus (foreground devices lose acquisition without it).
void piScriptFocus(bool focused);
// Makes the next call of the given kind on a device of that type word fail
// with result (once); kind is one of the letters below:
// 'c' create, 'f' data format, 'l' cooperative level, 'p' capabilities,
// 'o' object enumeration, 'r' range property, 'a' acquire, 's' device state.
void piScriptFailNext(uint32_t devTypeLowByte, char kind, int result);
// The last rumble a pad was given (motor speeds and time in milliseconds).
bool piScriptPadRumble(int pad, uint16_t* low, uint16_t* high, uint32_t* durationMs);

// Focus of the real window as SDL last reported it (true when unknown).
bool piWindowFocused();
