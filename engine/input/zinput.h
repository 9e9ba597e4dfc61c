// Zarnel input module: input maps of named channels over the keyboard, the
// mouse and up to four pads, and the pads' rumble effects.
//
// Game code never reads keys directly: it creates maps of channels, binds
// input codes to them and reads the channel records after ziUpdate has run
// once a frame. Maps and recordings live in the engine heap; everything here
// is for the main thread.
#pragma once

#include <cstdint>

// ===========================================================================
// Input codes
// ===========================================================================

// An input code: key number in bits 0-7, the negative half in bit 8, the
// device (pad 0-3) in bits 16-19, the scale in percent in bits 21-30 (0 = 100).
enum : uint32_t {
  ZINPUT_KEYMASK = 0xFF,
  ZINPUT_NEGATIVE = 0x100,
  ZINPUT_DEVICESHIFT = 16,
  ZINPUT_DEVICEMASK = 0xF0000,
  ZINPUT_SCALESHIFT = 21,
  ZINPUT_SCALEMASK = 0x7FE00000,
  ZINPUT_PADS01 = 14,        // when binding: the binding is made for pads 0 and 1
  ZINPUT_NODEVICE = 15,      // reads 0 always
};
// Channel and code value at full input.
constexpr int32_t ZINPUT_FULLSCALE = 32760;

// Builds an input code.
constexpr uint32_t ziMakeCode(uint32_t key, uint32_t device = 0, uint32_t scale = 0, bool negative = false) {
  return (key & ZINPUT_KEYMASK) | (negative ? ZINPUT_NEGATIVE : 0u) | ((device & 0xF) << ZINPUT_DEVICESHIFT) |
         ((scale & 0x3FF) << ZINPUT_SCALESHIFT);
}

// Key numbers.
enum : uint32_t {
  ZIK_MOUSEBUTTON0 = 2, ZIK_MOUSEBUTTON1 = 3, ZIK_MOUSEBUTTON2 = 4,
  ZIK_MOUSEX = 5, ZIK_MOUSEY = 6, ZIK_MOUSEWHEEL = 7,
  ZIK_PADBUTTON0 = 10,       // pad buttons 0-31: 10-41
  ZIK_PADX = 42, ZIK_PADY = 43, ZIK_PADZ = 44, ZIK_PADRX = 45, ZIK_PADRY = 46, ZIK_PADRZ = 47,
  ZIK_PADHAT0 = 48,          // hats 0-3: 48-51
  ZIK_FIRSTKEY = 54,         // keyboard keys: 54-160, see ziKeyScanCode
  ZIK_LASTKEY = 160,
  ZIK_ALIAS1 = 163,          // controller layout aliases: 163-182, 185-204, 207-226
  ZIK_ALIAS2 = 185,
  ZIK_ALIAS3 = 207,
  ZIK_HATUP = 189, ZIK_HATDOWN = 190, ZIK_HATLEFT = 191, ZIK_HATRIGHT = 192,
  ZIK_COUNT = 256,
};

// Keyboard key numbers by name (the keyboard's scan code is ziKeyScanCode).
enum : uint32_t {
  ZIK_ESCAPE = 54, ZIK_1 = 55, ZIK_2, ZIK_3, ZIK_4, ZIK_5, ZIK_6, ZIK_7, ZIK_8, ZIK_9, ZIK_0,
  ZIK_MINUS = 65, ZIK_EQUALS, ZIK_BACK, ZIK_TAB,
  ZIK_A = 69, ZIK_B, ZIK_C, ZIK_D, ZIK_E, ZIK_F, ZIK_G, ZIK_H, ZIK_I, ZIK_J, ZIK_K, ZIK_L, ZIK_M,
  ZIK_N, ZIK_O, ZIK_P, ZIK_Q, ZIK_R, ZIK_S, ZIK_T, ZIK_U, ZIK_V, ZIK_W, ZIK_X, ZIK_Y, ZIK_Z,
  ZIK_LBRACKET = 95, ZIK_RBRACKET, ZIK_RETURN, ZIK_SEMICOLON, ZIK_APOSTROPHE, ZIK_BACKSLASH,
  ZIK_GRAVE, ZIK_LCONTROL, ZIK_RCONTROL, ZIK_LSHIFT, ZIK_RSHIFT, ZIK_LALT, ZIK_RALT,
  ZIK_COMMA, ZIK_PERIOD, ZIK_SLASH, ZIK_SPACE,
  ZIK_F1 = 112, ZIK_F2, ZIK_F3, ZIK_F4, ZIK_F5, ZIK_F6, ZIK_F7, ZIK_F8, ZIK_F9, ZIK_F10,
  ZIK_F11, ZIK_F12, ZIK_F13, ZIK_F14, ZIK_F15,
  ZIK_NUMLOCK = 127, ZIK_SCROLL, ZIK_CAPITAL,
  ZIK_NUMPAD0 = 130, ZIK_NUMPAD1, ZIK_NUMPAD2, ZIK_NUMPAD3, ZIK_NUMPAD4, ZIK_NUMPAD5,
  ZIK_NUMPAD6, ZIK_NUMPAD7, ZIK_NUMPAD8, ZIK_NUMPAD9,
  ZIK_DECIMAL = 140, ZIK_MULTIPLY, ZIK_SUBTRACT, ZIK_ADD, ZIK_DIVIDE, ZIK_NUMPADENTER,
  ZIK_SYSRQ, ZIK_PAUSE, ZIK_HOME, ZIK_END, ZIK_PRIOR, ZIK_NEXT, ZIK_INSERT, ZIK_DELETE,
  ZIK_UP, ZIK_DOWN, ZIK_LEFT, ZIK_RIGHT, ZIK_LWIN, ZIK_RWIN, ZIK_APPS,
};

// The keyboard scan code read for a key number 54-160; 0 for other numbers.
uint8_t ziKeyScanCode(uint32_t keyNumber);
// The key number (54-160) that reads a scan code; 0 when no key number does.
uint32_t ziKeyNumberFromScanCode(uint8_t scanCode);
// The English name of the keyboard key or mouse button an input code reads
// ("Left Shift", "Mouse Button 1"), for telling the player which key to press;
// null for codes that name neither (pads, axes, nothing bound).
const char* ziInputName(uint32_t code);
// 1 while the key of that scan code is down in the keyboard state of the last
// update (bit 7 of the state byte); 0 for other keys, numbers outside 0-255
// and before the module started.
int ziKeyboardKeyDown(int scanCode);

// Reading types for zReadInputCode and zGetBindingValue.
enum : int { ZINPUT_READDIGITAL = 1, ZINPUT_READABSOLUTE = 2, ZINPUT_READSIGNED = 3 };

// ===========================================================================
// Maps and channels
// ===========================================================================

// Channel types.
enum : int32_t {
  ZINPUTCHANNEL_FREE = 0,
  ZINPUTCHANNEL_DIGITAL = 1,
  ZINPUTCHANNEL_ANALOGUE = 2,  // absolute, 0..range
  ZINPUTCHANNEL_AXIS = 3,      // signed
  ZINPUTCHANNEL_AXISHOLD = 4,  // signed, keeps its value during repeat pauses
};

// Channel mode flags.
enum : uint32_t {
  ZINPUTMODE_ONESHOT = 0x01,
  ZINPUTMODE_RECORDED = 0x02,
  ZINPUTMODE_REPEAT = 0x04,
  ZINPUTMODE_SNAPREVERSE = 0x08,  // a two-code axis drops to 0 before it reverses
  ZINPUTMODE_NORANDOM = 0x10,
  ZINPUTMODE_RANDOMOPT = 0x20,    // driven by the random generator only when it asks
};

enum : uint32_t { ZINPUTMAP_DISABLED = 0x01 };

struct ZInputBinding {
  uint32_t codes[6];
  uint32_t count;
};

// One channel: 256 bytes. The owning map is held as a 32-bit heap reference
// (ziChannelMap reads it).
struct ZInputChannel {
  char name[16];
  int32_t type;
  int32_t value;
  int32_t edge;            // 1 in the update in which the channel fired
  uint32_t mode;
  int32_t range;           // value at full input
  int32_t pressCount;      // the repeat state in auto-repeat mode
  int32_t idleUpdates;
  float heldTime;          // seconds
  float idleTime;          // seconds
  int32_t holdOff;         // updates during which the value is forced to 0
  ZInputBinding bindings[6];
  int32_t bindingCount;
  uint32_t mapRef;
  int64_t repeatStart;     // clock ticks
  int32_t repeatDelay;     // clock ticks
  int32_t repeatInterval;  // clock ticks
  int32_t riseStep;        // largest change towards a new target per update; 0 = jump
  int32_t fallStep;        // change towards 0 per update when nothing drives it; 0 = none
};
static_assert(sizeof(ZInputChannel) == 256, "an input channel is 256 bytes");

// A map: this 28-byte header, then (at the next 8-byte boundary) its channels.
struct ZInputMap {
  uint32_t channelsRef;
  int32_t capacity;
  int32_t used;
  uint32_t flags;          // ZINPUTMAP_*
  float shortestIdle;      // seconds: the smallest idle time of its channels
  uint32_t nextRef;        // circular list of all maps (heap references)
  uint32_t prevRef;
};
static_assert(sizeof(ZInputMap) == 28, "an input map header is 28 bytes");

// The channel records of a map (capacity of them).
ZInputChannel* ziMapChannels(ZInputMap* map);
// The map that owns a channel.
ZInputMap* ziChannelMap(const ZInputChannel* channel);

// A map of count zeroed channels, appended to the list of maps; null with a
// logged error when the heap is exhausted. Free with ziDestroyMap.
ZInputMap* ziCreateMap(int count);
void ziDestroyMap(ZInputMap* map);        // unlinks and frees; null does nothing
void ziDestroyAllMaps();
// The first free slot becomes a channel (range 0 means 32760); null when the
// map is full. The name is copied (15 characters at most).
ZInputChannel* ziCreateChannel(ZInputMap* map, const char* name, int32_t type, uint32_t mode, int32_t range,
                               int32_t riseStep, int32_t fallStep);
void ziDeleteChannel(ZInputChannel* channel);
void ziClearChannelBindings(ZInputChannel* channel);
void ziClearMap(ZInputMap* map);          // every slot free and zeroed
// Adds a binding of code (and second code: the negative input of an axis);
// 1, or 0 when the channel has six bindings already.
int ziBindInput(ZInputChannel* channel, uint32_t code, uint32_t secondCode);
// Adds a binding of count codes given as uint32_t arguments (a chord, or an
// input with modifiers); 1, or 0 when the channel is full or count is too large.
int ziBindMultiInput(ZInputChannel* channel, int count, ...);
void ziEnableMap(ZInputMap* map, int enable);
int ziResetMap(ZInputMap* map);           // every value 0; returns the capacity
// Value and edge 0, and no new edge until the input is released.
void ziResetChannel(ZInputChannel* channel);
void ziSuppressChannel(ZInputChannel* channel, int updates);
void ziSetChannelRepeat(ZInputChannel* channel, int delayMs, int intervalMs);
void ziSetChannelRepeatRate(ZInputChannel* channel, int delayMs, int perSecond);
// Name (widened; 16 units) and first codes of channel slot number; 0 when
// number is not below the used count. Outputs may be null.
int ziGetBindingInfo(ZInputMap* map, int number, char16_t* name, uint32_t* firstCode, uint32_t* secondCode);
// While set, only that map is updated (the debug GUI sets it while open);
// null clears it.
void ziSetFocusMap(ZInputMap* map);
ZInputMap* ziGetFocusMap();
// The per-frame update: polls the devices and computes every channel; 0.
int ziUpdate(float elapsedSeconds);
// Reads one code for a channel, with the random generator's forced values;
// the result of zReadInputCode.
int zGetBindingValue(const ZInputChannel* channel, uint32_t code, int readingType, int32_t* value);
// Device bits of every code of every binding of the map's or channel's used
// channels; the number of bindings visited.
int ziSetMapDevice(ZInputMap* map, int device);
int ziSetChannelDevice(ZInputChannel* channel, int device);
int ziSwapMapDevice(ZInputMap* map, int oldDevice, int newDevice);
int ziSwapChannelDevice(ZInputChannel* channel, int oldDevice, int newDevice);
void ziEmptyHook();                       // does nothing

// ===========================================================================
// Random input (soak tests) and recording
// ===========================================================================

// Frees any generator; with enable makes one with slotCount slots (times in
// seconds; flags bit 0 also drives channels of ZINPUTMODE_RANDOMOPT, bits 1-3
// allow the three alias ranges; deviceMask bit n lets device n be driven).
void ziEnableRandomInput(int enable, uint32_t flags, int slotCount, uint32_t deviceMask, float pressMin,
                         float pressMax, float releaseMin, float releaseMax);

struct ZInputRecording;
// A recording of every channel with ZINPUTMODE_RECORDED, with userSize bytes
// of the caller's per frame; null when no channel is recorded.
ZInputRecording* ziCreateRecording(int userSize);
// Appends a frame (user data may be null: zeros); returns the recording,
// which may have moved. A recording is one engine-heap block (zkHeapFree).
ZInputRecording* ziRecordFrame(ZInputRecording* recording, const void* userData);
unsigned int ziGetRecordingSize(const ZInputRecording* recording);
// Finds the recorded channels by name among all maps and rewinds.
void ziBindRecording(ZInputRecording* recording);
// Writes the next frame into the bound channels; 1 at the end, else 0.
int ziPlayFrame(ZInputRecording* recording, void* userData);

// ===========================================================================
// Devices
// ===========================================================================

// Starts and stops the module at engine start-up and shutdown (zarInit and
// zarShutdown call them with the start flag word; bit 0 makes the keyboard
// and mouse non-exclusive). zInitInputModule returns 1; a missing device is
// logged, not a failure.
int zInitInputModule(unsigned int flags);
void zShutdownInputModule();
// The device layer alone (zInitInputModule calls it).
void zInitInput(unsigned int flags);
// Reads every device once; ziUpdate calls it.
void zPollInputDevices();
// The value of an input code (ZINPUT_READ*); 1 when the code names an input
// (also when it reads 0), 0 when it does not (value 0).
int zReadInputCode(uint32_t code, int readingType, int32_t* value);
// Suspends and resumes all devices (everything reads 0 meanwhile).
void zSuspendInput();
void zResumeInput();
int ziGetPadPort(int pad);                // pad for 0-3, else -1
// 7 for 256 (keyboard), 8 for 257 (mouse), 1 or 0 (present) for pads 0-3, else 0.
int ziGetDeviceStatus(int device);
int ziGetPadStatus(int pad);              // 1 present, 2 not present, 0 no such pad

// Rumble effects, kept per pad against the rumble clock (no motor is driven).
// motor selects the motor the effect is meant for; strength 0 is refused;
// attack -1 shapes the effect from the fade alone. 1 when added.
int ziAddRumble(int pad, int motor, int strength, int durationMs, int attackPercent, int fadePercent,
                int delayMs, int value);
// count records of seven words: motor, strength, duration, attack, fade,
// delay, value; the number added.
int ziAddRumbleList(int pad, int count, const int32_t* records);
void ziPauseRumble();                     // nests
void ziResumeRumble();
void ziClearRumble(int pad);              // -1: every pad
void zUpdateRumbleClock();

struct ZRumbleEffect {
  int32_t strength;        // 0: free
  int32_t motor;
  int64_t duration;        // clock ticks
  int64_t delay;           // clock ticks
  int32_t attackEnd;       // tenths of a percent of the duration
  int32_t fadeStart;       // tenths of a percent of the duration
  int32_t value;           // the caller's
  int32_t spare;
  int64_t start;           // on the rumble clock
};
static_assert(sizeof(ZRumbleEffect) == 48, "a rumble effect is twelve words");

struct ZPadRumble {
  ZRumbleEffect effects[8];
  int32_t count;
  int32_t spare;
};

// The rumble record of a pad 0-3 (null otherwise), and the rumble clock.
const ZPadRumble* ziGetPadRumble(int pad);
int64_t ziGetRumbleClock();
int ziGetRumblePauseCount();

// Replaces the clock the input module reads (key repeats, the still mouse's
// hold, rumble) and returns the one it had; null restores the engine's own.
// A run with a fixed frame time hands it the frame loop's clock so that what
// the input reports depends on the frames, not on the wall clock.
using ZInputClock = int64_t (*)();
ZInputClock ziSetClock(ZInputClock clock);
