// The device layer under the input maps: opening the keyboard, the mouse and
// up to four pads, reading them once a frame, the pads' dead zones, the value
// of an input code, suspend and resume, and device status.
#include "engine/input/input_internal.h"
#include "engine/kernel/zkernel.h"

#include <cstdlib>
#include <cstring>

// Opens the keyboard, mouse and pads and keeps their records and latest readings in the shared
// zInputState. zInitInput enumerates the devices, and each one that sets up fully is marked
// present in its slot. zPollInputDevices then takes a snapshot once a frame, and zReadInputCode
// answers from that snapshot without touching a device, so polling must come first. Suspending
// clears the snapshot and gives the devices up; resuming restores their cooperative levels and
// acquires them again. zReleaseInputDevices ends it all and zeroes the state.
ZInputState zInputState;
// Controls only the messages about devices found; failures are printed regardless.
int ziVerbose = 1;

static int64_t engineClock() { return zkGetTicks(); }
// A replacement clock must count in the same ticks as zkTicksPerSecond, because ziClockMs divides
// by that rate.
int64_t (*ziClock)() = engineClock;

// Returns the clock that was in use so a caller can put it back; null selects the engine clock.
ZInputClock ziSetClock(ZInputClock clock) {
  const ZInputClock previous = ziClock;
  ziClock = clock != nullptr ? clock : engineClock;
  return previous;
}

uint32_t ziClockMs() {
  // A rate that is not positive counts as 1000 ticks a second, and the inner test keeps the
  // divisor at 1 or more for rates below 1000. At 10000000 ticks a second the divisor is 10000.
  // The 32-bit result wraps after about 49 days, so compare times by unsigned subtraction.
  int64_t perSecond = zkTicksPerSecond > 0 ? zkTicksPerSecond : 1000;
  return static_cast<uint32_t>(ziClock() / (perSecond / 1000 > 0 ? perSecond / 1000 : 1));
}

namespace {

constexpr uint32_t kPadLevel = PI_COOP_EXCLUSIVE | PI_COOP_FOREGROUND;          // 5
constexpr uint32_t kReleasedLevel = PI_COOP_NONEXCLUSIVE | PI_COOP_BACKGROUND;  // 6

// Runs a device's reference count down to zero.
void releaseDevice(PIDevice* device) {
  if (!device) return;
  while (piDeviceRelease(device) > 0) continue;
}

// The pointer must be cleared with the release, because polling, suspending and releasing test it
// before using the device.
void dropDevice(ZInputDevice& record) {
  releaseDevice(record.device);
  record.device = nullptr;
}

// Mouse (kind 0), keyboard (1): the shared set-up steps. 1 when present.
int setUpKeyboardOrMouse(const PIDeviceInstance* instance, int index) {
  // The present flag is set only at the end. A device that fails earlier leaves its slot open, and
  // another of the same kind can still take it during the enumeration.
  ZInputState& s = zInputState;
  ZInputDevice& record = s.devices[index];
  const bool mouse = index == ZINPUT_MOUSE;
  const char* kind = mouse ? "MOUSE" : "KEYBOARD";
  if (ziVerbose)
    zkPrintf("EnumDevicesCallback: Found %s input device '%s' '%s'\n", kind, instance->instanceName,
             instance->productName);
  record.guid = instance->instance;
  int hr = piCreateDevice(s.input, instance->instance, &record.device);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not create %s input device\n", kind);
    record.device = nullptr;
    return 0;
  }
  hr = piSetDataFormat(record.device, mouse ? PI_FORMAT_MOUSE : PI_FORMAT_KEYBOARD);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not set %s data format '%s'\n", kind, piResultName(hr));
    dropDevice(record);
    return 0;
  }
  // The stored level holds only the exclusive or non-exclusive choice made in zInitInput; the
  // foreground bit is added here and again in zResumeInput.
  uint32_t level = (mouse ? s.mouseLevel : s.keyboardLevel) | PI_COOP_FOREGROUND;
  hr = piSetCooperativeLevel(record.device, zMainWindow, level);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not set %s cooperative level '%s'\n", kind, piResultName(hr));
    dropDevice(record);
    return 0;
  }
  PIDeviceCaps caps{};
  hr = piGetCapabilities(record.device, &caps);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not get capabilities for %s device '%s'\n", kind, piResultName(hr));
    dropDevice(record);
    return 0;
  }
  // readDevice polls devices with this flag before each read.
  if (caps.flags & (PI_CAPS_POLLEDDEVICE | PI_CAPS_POLLEDDATAFORMAT)) record.flags |= ZINPUTDEV_POLLED;
  record.buttons = static_cast<int32_t>(caps.buttons);
  record.axes = static_cast<int32_t>(caps.axes);
  record.devType = caps.devType;
  // Data format and cooperative level have to be in place before acquiring. A failure here is only
  // a warning, since readDevice acquires again when a read fails.
  hr = piAcquire(record.device);
  if (hr < 0)
    zkPrintf("EnumDevicesCallback: *** WARNING *** Could not acquire %s device '%s'\n", kind, piResultName(hr));
  record.flags |= ZINPUTDEV_PRESENT;
  return 1;
}

// Reads the range property of one axis and derives centre, half-range and
// dead zone.
void getAxisRange(ZInputDevice& record, int axis, const PIObjectInstance* object) {
  int32_t lo = 0, hi = 0;
  int hr = piGetAxisRange(record.device, object->type, &lo, &hi);
  // An axis that will not tell its range is treated as 0 to 65535, so the values derived below
  // stay usable.
  if (hr < 0) {
    zkPrintf("GetAxisRange: Could not retrieve axis range for axis %d '%s'\n", axis, piResultName(hr));
    lo = 0;
    hi = 65535;
  }
  record.axisMin[axis] = lo;
  record.axisMax[axis] = hi;
  // The sum is taken in 64 bits so that large limits cannot overflow. For 0 to 65535 the centre is
  // 32767, the half-range 32768 and the dead zone, 35 percent of that, 11468.
  record.axisCentre[axis] = static_cast<int32_t>((static_cast<int64_t>(hi) + lo) >> 1);
  record.axisHalfRange[axis] = hi - record.axisCentre[axis];
  record.axisDeadZone[axis] = static_cast<int32_t>(static_cast<int64_t>(record.axisHalfRange[axis]) * 35 / 100);
}

int enumPadAxes(const PIObjectInstance* object, void* context) {
  ZInputDevice& record = *static_cast<ZInputDevice*>(context);
  // Buttons, hats and other objects are passed over. The axis index is the distance from the X
  // axis, the same numbering zReadInputCode uses for its axis keys.
  if (object->kind >= PI_OBJ_XAXIS && object->kind <= PI_OBJ_RZAXIS) {
    int axis = object->kind - PI_OBJ_XAXIS;
    record.axesPresent |= 1u << axis;
    getAxisRange(record, axis, object);
  }
  return 1;
}

void setUpPad(const PIDeviceInstance* instance) {
  ZInputState& s = zInputState;
  if (ziVerbose)
    zkPrintf("EnumDevicesCallback: Found JOYSTICK/GAMEPAD input device '%s' '%s'\n", instance->instanceName,
             instance->productName);
  int slot = -1;
  for (int p = 0; p < ZINPUT_PADS && slot < 0; ++p) {
    if (s.requested[p] && *s.requested[p] == instance->instance) {
      slot = p;
      zkPrintf("EnumDevicesCallback: Matching requested device (%d)\n", p);
    }
  }
  // Pads take the lowest free slot in enumeration order. One that failed its set-up was never
  // marked present, so its slot goes to the next pad.
  for (int p = 0; p < ZINPUT_PADS && slot < 0; ++p) {
    if (!s.requested[p] && !(s.devices[p].flags & ZINPUTDEV_PRESENT)) {
      slot = p;
      zkPrintf("EnumDevicesCallback: Matching first free device (%d)\n", p);
    }
  }
  if (slot < 0) {
    zkPrintf("EnumDevicesCallback: No devices available\n");
    return;
  }
  ZInputDevice& record = s.devices[slot];
  record.guid = instance->instance;
  int hr = piCreateDevice(s.input, instance->instance, &record.device);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not create JOYSTICK/GAMEPAD input device\n");
    record.device = nullptr;
    return;
  }
  hr = piSetDataFormat(record.device, PI_FORMAT_JOYSTICK);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not set JOYSTICK/GAMEPAD data format '%s'\n", piResultName(hr));
    dropDevice(record);
    return;
  }
  hr = piSetCooperativeLevel(record.device, zMainWindow, kPadLevel);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not set JOYSTICK/GAMEPAD cooperative level '%s'\n", piResultName(hr));
    dropDevice(record);
    return;
  }
  PIDeviceCaps caps{};
  hr = piGetCapabilities(record.device, &caps);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not get capabilities for JOYSTICK/GAMEPAD device '%s'\n",
             piResultName(hr));
    dropDevice(record);
    return;
  }
  if (caps.flags & (PI_CAPS_POLLEDDEVICE | PI_CAPS_POLLEDDATAFORMAT)) record.flags |= ZINPUTDEV_POLLED;
  record.devType = caps.devType;
  record.buttons = static_cast<int32_t>(caps.buttons);
  record.axes = static_cast<int32_t>(caps.axes);
  record.hats = static_cast<int32_t>(caps.povs);
  if (ziVerbose)
    zkPrintf("EnumDevicesCallback: Joystick has %d buttons, %d axes and %d pov's\n", record.buttons, record.axes,
             record.hats);
  // The record is passed as context so that enumPadAxes can fill in the range of each axis the pad
  // has.
  hr = piEnumObjects(record.device, enumPadAxes, &record, PI_OBJTYPE_ALL);
  if (hr < 0) {
    zkPrintf("EnumDevicesCallback: Could not enumerate input objects for JOYSTICK/GAMEPAD device '%s'\n",
             piResultName(hr));
    dropDevice(record);
    // The polled flag and some axis bits may already be set, and the next pad to use this slot
    // must not inherit them.
    record.flags = 0;
    record.axesPresent = 0;
    return;
  }
  hr = piAcquire(record.device);
  if (hr < 0)
    zkPrintf("EnumDevicesCallback: *** WARNING *** Could not acquire JOYSTICK/GAMEPAD device '%s'\n",
             piResultName(hr));
  record.flags |= ZINPUTDEV_PRESENT;
  // Set directly rather than through notePadAttachment, so a pad found at start-up raises no
  // "_PadChange" event.
  s.padAttached[slot] = 1;
  ++s.padCount;
}

int enumDevicesCallback(const PIDeviceInstance* instance, void*) {
  ZInputState& s = zInputState;
  // The low byte of the device type is its category. Once a keyboard or mouse is present, further
  // ones are ignored, and pads stop at ZINPUT_PADS. Returning 1 keeps the enumeration going.
  switch (instance->devType & 0xFF) {
  case PI_DEVTYPE_MOUSE:
    if (!(s.devices[ZINPUT_MOUSE].flags & ZINPUTDEV_PRESENT)) setUpKeyboardOrMouse(instance, ZINPUT_MOUSE);
    break;
  case PI_DEVTYPE_KEYBOARD:
    if (!(s.devices[ZINPUT_KEYBOARD].flags & ZINPUTDEV_PRESENT)) setUpKeyboardOrMouse(instance, ZINPUT_KEYBOARD);
    break;
  case PI_DEVTYPE_JOYSTICK:
  case PI_DEVTYPE_GAMEPAD:
    if (s.padCount < ZINPUT_PADS) setUpPad(instance);
    break;
  default:
    if (ziVerbose)
      zkPrintf("EnumDevicesCallback: Found unknown input device '%s' '%s' (category %d)\n", instance->instanceName,
               instance->productName, static_cast<int>(instance->devType & 0xFF));
    break;
  }
  return 1;
}

// Polls (when needed) and reads a device, acquiring it again once when it
// lost acquisition. The result of the read.
int readDevice(ZInputDevice& record, uint32_t size, void* out) {
  // A failed poll usually means acquisition was lost, so it is regained and the poll repeated; the
  // read below decides the result.
  if (record.flags & ZINPUTDEV_POLLED) {
    if (piPoll(record.device) < 0) {
      piAcquire(record.device);
      piPoll(record.device);
    }
  }
  int hr = piGetDeviceState(record.device, size, out);
  // One retry only. If it fails too, the caller gets the error and must clear its own buffer.
  if (hr < 0) {
    piAcquire(record.device);
    hr = piGetDeviceState(record.device, size, out);
  }
  return hr;
}

void centrePadAxes(int pad) {
  ZInputState& s = zInputState;
  // Rest is each axis's centre, not 0: with a range of 0 to 65535, 0 would mean fully deflected.
  for (int a = 0; a < 6; ++a) s.padAxes[pad][a] = s.devices[pad].axisCentre[a];
}

// Raw axis value into a centred one with the central dead zone stretched out.
int32_t deadZone(int32_t raw, int32_t centre, int32_t half, int32_t zone) {
  // The raw value moves towards the centre by the dead zone, and what remains is stretched to the
  // full half-range, so there is no jump at the zone's edge. With centre 0, half 1000 and zone
  // 350: 300 gives 0, 675 gives 325 * 1000 / 650 = 500, and 1000 gives 1000. The tests on h avoid
  // dividing by zero.
  int64_t s = raw, c = centre, h = half, z = zone;
  int64_t e;
  if (s < c) {
    e = s + z;
    if (e > c) return centre;
    if (h != z && h != 0) return static_cast<int32_t>(c - (c - e) * h / (h - z));
    return static_cast<int32_t>(e);
  }
  e = s - z;
  if (e < c) return centre;
  if (h != z && h != 0) return static_cast<int32_t>(c + (e - c) * h / (h - z));
  return static_cast<int32_t>(e);
}

void notePadAttachment(int pad, int attachedNow) {
  ZInputState& s = zInputState;
  // Events are raised only on a change, not on every poll.
  if (s.padAttached[pad] == attachedNow) return;
  s.padAttached[pad] = attachedNow;
  // Game code learns that a pad was pulled out or came back.
  uint32_t param[ZEVENT_PARAMWORDS] = {static_cast<uint32_t>(pad), attachedNow ? 1u : 2u, 0, 0};
  // The first word is the pad number, the second 1 for attached or 2 for removed.
  zkGenerateEvent("_PadChange", nullptr, param, 1);
}

}  // namespace

void zInitInput(unsigned int flags) {
  // The state is zeroed without releasing anything, so a repeated start must follow
  // zReleaseInputDevices. Bit 0 of the flags asks for non-exclusive keyboard and mouse.
  ZInputState& s = zInputState;
  std::memset(&s, 0, sizeof s);
  s.keyboardLevel = s.mouseLevel = (flags & 1) ? PI_COOP_NONEXCLUSIVE : PI_COOP_EXCLUSIVE;
  for (int p = 0; p < ZINPUT_PADS; ++p) centrePadAxes(p);
  int hr = piCreate(&s.input);
  if (hr < 0) {
    zkPrintf("zInitInput: Could not create DirectInput interface (%s)\n", piResultName(hr));
    s.input = nullptr;
    return;
  }
  hr = piEnumDevices(s.input, PI_CLASS_ALL, enumDevicesCallback, nullptr, PI_ENUM_ATTACHEDONLY);
  if (hr < 0) {
    zkPrintf("zInitInput: Failed to enumerate devices '%s'\n", piResultName(hr));
    while (piRelease(s.input) > 0) continue;
    s.input = nullptr;
    return;
  }
  s.created = 1;
  // Done again because the enumeration has now filled in the real axis centres; the earlier call
  // saw only zeros.
  for (int p = 0; p < ZINPUT_PADS; ++p) centrePadAxes(p);
}

void zReleaseInputDevices() {
  ZInputState& s = zInputState;
  // Each device is unacquired before its cooperative level changes, as DirectInput refuses the
  // change on an acquired device. The devices go before the interface that created them.
  for (ZInputDevice& record : s.devices) {
    if (!record.device) continue;
    piUnacquire(record.device);
    piSetCooperativeLevel(record.device, zMainWindow, kReleasedLevel);
    releaseDevice(record.device);
    record.device = nullptr;
  }
  if (s.input) {
    while (piRelease(s.input) > 0) continue;
  }
  std::memset(&s, 0, sizeof s);
}

void zPollInputDevices() {
  ZInputState& s = zInputState;
  ZInputDevice& keyboard = s.devices[ZINPUT_KEYBOARD];
  if ((keyboard.flags & ZINPUTDEV_PRESENT) && keyboard.device) {
    // A failed read counts as no keys held, so a key cannot stay stuck down when the keyboard is
    // lost.
    if (readDevice(keyboard, sizeof s.keyboard, s.keyboard) < 0) std::memset(s.keyboard, 0, sizeof s.keyboard);
  } else {
    std::memset(s.keyboard, 0, sizeof s.keyboard);
  }

  ZInputDevice& mouse = s.devices[ZINPUT_MOUSE];
  PIMouseState raw{};
  if ((mouse.flags & ZINPUTDEV_PRESENT) && mouse.device && readDevice(mouse, sizeof raw, &raw) >= 0) {
    s.mouseRaw.x = raw.x;
    s.mouseRaw.y = raw.y;
    s.mouseRaw.wheel = raw.wheel;
    std::memcpy(s.mouseRaw.buttons, raw.buttons, 4);
  } else {
    s.mouseRaw = ZMouseState{};
  }
  // A still mouse keeps reporting its last movement for a short while, so
  // that frames faster than the mouse's own reports do not stutter. Wheel
  // turns count as movement and the buttons are always current: held back,
  // a notch or a short click between two refreshes would be lost.
  uint32_t now = ziClockMs();
  // After movement at 1000 ms, empty readings up to 1039 ms leave it standing; at 1040 ms the
  // difference is 40 and the zeros are taken over. Unsigned subtraction keeps this right when the
  // clock wraps.
  if (s.mouseRaw.x != 0 || s.mouseRaw.y != 0 || s.mouseRaw.wheel != 0 || now - s.mouseRefreshMs > 39) {
    s.mouseCurrent = s.mouseRaw;
    s.mouseRefreshMs = now;
  }
  std::memcpy(s.mouseCurrent.buttons, s.mouseRaw.buttons, sizeof s.mouseCurrent.buttons);

  for (int p = 0; p < ZINPUT_PADS; ++p) {
    ZInputDevice& record = s.devices[p];
    if (!(record.flags & ZINPUTDEV_PRESENT) || !record.device) {
      std::memset(&s.pads[p], 0, sizeof s.pads[p]);
      centrePadAxes(p);
      continue;
    }
    // A lost pad reads as released and centred. Its capabilities tell a pulled-out pad from a
    // passing read error; if they cannot be read either, the attachment state stays as it was.
    if (readDevice(record, sizeof s.pads[p], &s.pads[p]) < 0) {
      std::memset(&s.pads[p], 0, sizeof s.pads[p]);
      centrePadAxes(p);
      PIDeviceCaps caps{};
      if (piGetCapabilities(record.device, &caps) >= 0) notePadAttachment(p, (caps.flags & PI_CAPS_ATTACHED) ? 1 : 0);
      continue;
    }
    // readDevice tries to acquire a lost pad on every poll, so a pad that returns is noticed here.
    notePadAttachment(p, 1);
    for (int a = 0; a < 6; ++a) {
      // s.pads keeps the raw axes; zReadInputCode uses these corrected ones.
      s.padAxes[p][a] = deadZone(s.pads[p].axis[a], record.axisCentre[a], record.axisHalfRange[a],
                                 record.axisDeadZone[a]);
    }
  }
}

void zResetPadAxes(int pad, ZInputDevice* record) {
  // Puts a pad at rest between polls, taking the centres from the record given. The next poll
  // overwrites the result.
  if (pad < 0 || pad >= ZINPUT_PADS || !record) return;
  ZInputState& s = zInputState;
  std::memset(&s.pads[pad], 0, sizeof s.pads[pad]);
  for (int a = 0; a < 6; ++a) s.padAxes[pad][a] = record->axisCentre[a];
}

namespace {

int32_t scaled(int64_t value, uint32_t code) {
  // The scale field is a percentage, and 0 stands for 100, so a code without a scale passes its
  // value unchanged. A field of 50 halves it.
  uint32_t scale = (code & ZINPUT_SCALEMASK) >> ZINPUT_SCALESHIFT;
  if (scale == 0) scale = 100;
  return static_cast<int32_t>(value * scale / 100);
}

int padPresent(uint32_t device) {
  // The range test comes first because the device number is taken from the input code and indexes
  // the records.
  return device < ZINPUT_PADS && (zInputState.devices[device].flags & ZINPUTDEV_PRESENT);
}

int32_t clampMouse(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32767) return -32767;
  return static_cast<int32_t>(v);
}

}  // namespace

// Returns 0 only when the code names no input key. Suspended input, no device and an absent pad
// all return 1 with a value of 0, so the result alone does not show that a device is there.
int zReadInputCode(uint32_t code, int readingType, int32_t* value) {
  ZInputState& s = zInputState;
  int32_t dummy;
  // Callers that only want to know whether the code is valid may pass null.
  if (!value) value = &dummy;
  *value = 0;
  uint32_t key = ziResolveAlias(code & ZINPUT_KEYMASK);
  if (!ziIsInputKey(key)) return 0;
  uint32_t device = (code & ZINPUT_DEVICEMASK) >> ZINPUT_DEVICESHIFT;
  if (s.suspended || device == ZINPUT_NODEVICE) return 1;
  const bool negative = (code & ZINPUT_NEGATIVE) != 0;

  if (key >= ZIK_FIRSTKEY && key <= ZIK_LASTKEY) {
    *value = scaled((s.keyboard[ziKeyScanCode(key)] & 0x80) ? ZINPUT_FULLSCALE : 0, code);
    return 1;
  }
  if (key >= ZIK_MOUSEBUTTON0 && key <= ZIK_MOUSEBUTTON2) {
    *value = scaled((s.mouseCurrent.buttons[key - ZIK_MOUSEBUTTON0] & 0x80) ? ZINPUT_FULLSCALE : 0, code);
    return 1;
  }
  if (key >= ZIK_MOUSEX && key <= ZIK_MOUSEWHEEL) {
    int64_t movement = key == ZIK_MOUSEX ? s.mouseCurrent.x : key == ZIK_MOUSEY ? s.mouseCurrent.y : s.mouseCurrent.wheel;
    int64_t v;
    // A digital reading needs more than 100 counts in the direction the code names. Otherwise 150
    // counts, or 400 for the wheel, make full scale, so 75 counts across give half. The negative
    // flag matters only to digital readings.
    if (readingType == ZINPUT_READDIGITAL) {
      v = (negative ? movement < -100 : movement > 100) ? ZINPUT_FULLSCALE : 0;
    } else {
      v = movement * ZINPUT_FULLSCALE / (key == ZIK_MOUSEWHEEL ? 400 : 150);
      if (readingType == ZINPUT_READABSOLUTE && v < 0) v = -v;
    }
    *value = clampMouse(scaled(v, code));
    return 1;
  }
  if (!padPresent(device)) return 1;
  const PIJoyState& pad = s.pads[device];
  if (key >= ZIK_PADBUTTON0 && key < ZIK_PADBUTTON0 + 32) {
    *value = scaled((pad.buttons[key - ZIK_PADBUTTON0] & 0x80) ? ZINPUT_FULLSCALE : 0, code);
    return 1;
  }
  if (key >= ZIK_PADX && key <= ZIK_PADRZ) {
    int axis = static_cast<int>(key - ZIK_PADX);
    const ZInputDevice& record = s.devices[device];
    // Deflection is measured from the centre and related to the half-range, so pads with different
    // ranges give the same scale. An axis without a half-range skips the division.
    int64_t offset = static_cast<int64_t>(s.padAxes[device][axis]) - record.axisCentre[axis];
    int64_t half = record.axisHalfRange[axis];
    int64_t v = half != 0 ? offset * ZINPUT_FULLSCALE / half : offset * ZINPUT_FULLSCALE;
    if (readingType == ZINPUT_READDIGITAL) {
      // The sign is turned for negative codes, so one threshold serves both directions.
      v = (negative ? -v : v) >= 8191 ? ZINPUT_FULLSCALE : 0;
    } else if (readingType == ZINPUT_READABSOLUTE && v < 0) {
      v = -v;
    }
    *value = scaled(v, code);
    return 1;
  }
  if (key >= ZIK_PADHAT0 && key < ZIK_PADHAT0 + 4) {
    // Angles are in hundredths of a degree clockwise from up, so right (9000) gives a quarter of
    // full scale and up gives 0. A centred hat gives 32761 for every reading type, which callers
    // must tell apart from a direction. The scale is not applied to hats.
    uint32_t pov = pad.pov[key - ZIK_PADHAT0];
    if ((pov & 0xFFFF) == 0xFFFF) *value = 32761;
    else if (readingType == ZINPUT_READDIGITAL) *value = ZINPUT_FULLSCALE;
    else *value = static_cast<int32_t>(static_cast<int64_t>(pov) * ZINPUT_FULLSCALE / 36000);
    return 1;
  }
  // Hat 0 pointing up, down, left or right, diagonals counting for both.
  static const uint32_t kDirections[4][3] = {
      {31500, 0, 4500}, {13500, 18000, 22500}, {22500, 27000, 31500}, {4500, 9000, 13500}};
  // The table rows must stay in the order of the key codes from ZIK_HATUP. An angle of 4500 is in
  // both the up and right rows, so both keys read as pressed; a centred hat matches no row.
  const uint32_t* accepted = kDirections[key - ZIK_HATUP];
  uint32_t pov = pad.pov[0];
  *value = (pov == accepted[0] || pov == accepted[1] || pov == accepted[2]) ? ZINPUT_FULLSCALE : 0;
  return 1;
}

void zSuspendInput() {
  ZInputState& s = zInputState;
  zkPrintf("Suspending input...\n");
  if (s.suspended) return;
  // Set even when there is no interface, because zReadInputCode checks it to report everything as
  // released.
  s.suspended = 1;
  if (!s.input) return;
  // Clearing the snapshot keeps keys and movement from before the pause from showing up after it.
  std::memset(s.keyboard, 0, sizeof s.keyboard);
  s.mouseRaw = ZMouseState{};
  s.mouseCurrent = ZMouseState{};
  for (int p = 0; p < ZINPUT_PADS; ++p) {
    std::memset(&s.pads[p], 0, sizeof s.pads[p]);
    centrePadAxes(p);
  }
  if (s.devices[ZINPUT_MOUSE].device) piUnacquire(s.devices[ZINPUT_MOUSE].device);
  if (s.devices[ZINPUT_KEYBOARD].device) piUnacquire(s.devices[ZINPUT_KEYBOARD].device);
  for (ZInputDevice& record : s.devices) {
    if (!(record.flags & ZINPUTDEV_PRESENT) || !record.device) continue;
    // As on release, unacquiring has to come before the level change. The device itself is kept
    // for zResumeInput.
    piUnacquire(record.device);
    piSetCooperativeLevel(record.device, zMainWindow, kReleasedLevel);
  }
}

void zResumeInput() {
  ZInputState& s = zInputState;
  zkPrintf("Resuming input...\n");
  if (!s.suspended) return;
  s.suspended = 0;
  if (!s.input) return;
  ZInputDevice& keyboard = s.devices[ZINPUT_KEYBOARD];
  if ((keyboard.flags & ZINPUTDEV_PRESENT) && keyboard.device) {
    // Brings back the level chosen at start-up, which must happen before acquiring. Failures are
    // not checked here, since readDevice acquires again on a failed read.
    piSetCooperativeLevel(keyboard.device, zMainWindow, s.keyboardLevel | PI_COOP_FOREGROUND);
    piAcquire(keyboard.device);
  }
  ZInputDevice& mouse = s.devices[ZINPUT_MOUSE];
  if ((mouse.flags & ZINPUTDEV_PRESENT) && mouse.device) {
    piSetCooperativeLevel(mouse.device, zMainWindow, s.mouseLevel | PI_COOP_FOREGROUND);
    piAcquire(mouse.device);
  }
  for (int p = 0; p < ZINPUT_PADS; ++p) {
    ZInputDevice& record = s.devices[p];
    if (!(record.flags & ZINPUTDEV_PRESENT) || !record.device) continue;
    piSetCooperativeLevel(record.device, zMainWindow, kPadLevel);
    piAcquire(record.device);
  }
}

// A pad's port is its own number; -1 marks a number out of range.
int ziGetPadPort(int pad) { return pad >= 0 && pad < ZINPUT_PADS ? pad : -1; }

int ziGetDeviceStatus(int device) {
  // These two numbers get fixed answers whether or not such a device was found; only the pads are
  // looked up.
  if (device == 256) return 7;
  if (device == 257) return 8;
  if (device >= 0 && device < ZINPUT_PADS) return (zInputState.devices[device].flags & ZINPUTDEV_PRESENT) ? 1 : 0;
  return 0;
}

int ziGetPadStatus(int pad) {
  if (pad < 0 || pad >= ZINPUT_PADS) return 0;
  // Unlike ziGetDeviceStatus, an absent pad gives 2 here and 0 means a bad number. Polling records
  // unplugging in padAttached and leaves this flag alone, so a pad pulled out later still gives 1.
  return (zInputState.devices[pad].flags & ZINPUTDEV_PRESENT) ? 1 : 2;
}
