// State shared by the files of the input module.
#pragma once

#include "engine/input/zinput.h"
#include "platform/input/input.h"

#include <cstdint>

// One device record: pads 0-3, the keyboard (4) and the mouse (5).
struct ZInputDevice {
  uint32_t flags;          // ZINPUTDEV_*
  PIGuid guid;
  PIDevice* device;
  int32_t buttons;
  int32_t axes;
  int32_t hats;
  uint32_t axesPresent;    // bit n: axis n (X, Y, Z, Rx, Ry, Rz)
  int32_t axisMin[6];
  int32_t axisMax[6];
  int32_t axisCentre[6];
  int32_t axisHalfRange[6];
  int32_t axisDeadZone[6];
  uint32_t devType;
};

enum : uint32_t { ZINPUTDEV_PRESENT = 0x1, ZINPUTDEV_POLLED = 0x2 };
enum : int { ZINPUT_KEYBOARD = 4, ZINPUT_MOUSE = 5, ZINPUT_DEVICES = 6, ZINPUT_PADS = 4 };

struct ZMouseState {
  int32_t x, y, wheel;
  uint8_t buttons[4];
};

struct ZInputState {
  ZInputDevice devices[ZINPUT_DEVICES];
  uint8_t keyboard[256];
  ZMouseState mouseRaw;
  ZMouseState mouseCurrent;
  uint32_t mouseRefreshMs;
  PIJoyState pads[ZINPUT_PADS];
  int32_t padAxes[ZINPUT_PADS][6];
  int padCount;
  int created;
  int suspended;
  uint32_t keyboardLevel;
  uint32_t mouseLevel;
  const PIGuid* requested[ZINPUT_PADS];
  PIInput* input;
  int padAttached[ZINPUT_PADS];   // as last seen by the poll, for "_PadChange"
};

extern ZInputState zInputState;

// The clock the module reads (repeat timing, mouse refresh, rumble clock):
// the engine clock, replaceable for tests.
extern int64_t (*ziClock)();
uint32_t ziClockMs();

// Logging of found devices.
extern int ziVerbose;

// The key number a code names after the alias tables (0-255).
uint32_t ziResolveAlias(uint32_t key);
// 1 for key numbers that name an input (after aliasing).
int ziIsInputKey(uint32_t key);

// Releases every device and the input object (module shutdown).
void zReleaseInputDevices();
// Clears the rumble records and the rumble clock (module start).
void zClearRumbleState();
// Frees the random generator.
void zFreeRandomInput();
// The random generator's step of the update.
void zUpdateRandomInput();
// A forced value of the random generator for a code, or 0.
int32_t zRandomForcedValue(const ZInputChannel* channel, uint32_t code);

// Clears a pad's joystick state and sets its axis values to the record's centres.
void zResetPadAxes(int pad, ZInputDevice* record);

// Calls visit for every used channel of every map, in list order.
void ziForEachChannel(void (*visit)(ZInputChannel& channel, void* context), void* context);
