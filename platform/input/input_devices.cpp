// The input object and the device objects: enumeration, data formats,
// cooperative levels, acquisition, polling and the state records.
#include "platform/input/input.h"
#include "platform/input/input_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

using namespace pinput;

// Hands out keyboards, mice and game pads as reference-counted handles over one shared System
// record, filled either by SDL or by an installed script. A caller creates an input object,
// enumerates, creates a device, sets its data format and, if wanted, level and axis ranges, then
// acquires it and reads states. The shared record is touched under its recursive lock, which is
// given up around callbacks and the SDL calls that must run without it. Each device remembers the
// generation it was created in; a reset raises that number, and older devices then answer
// PI_ERR_INPUTLOST to nearly every call.
struct PIInput {
    uint32_t refs = 1;
    Source source = kSourceNone;
};

namespace {

enum DeviceKind { kKeyboard = 0, kMouse = 1, kPad = 2 };

// Fixed instance identifiers of the system keyboard and mouse.
constexpr PIGuid kKeyboardGuid = {{0x51, 0x57, 0x4B, 0x42, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
constexpr PIGuid kMouseGuid = {{0x51, 0x57, 0x4D, 0x53, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

// The low byte is the device type that classMatches and takeFailure compare; the bits above it
// play no part in those checks.
constexpr uint32_t kKeyboardType = PI_DEVTYPE_KEYBOARD | (4u << 8);
constexpr uint32_t kMouseType = PI_DEVTYPE_MOUSE | (1u << 8);

constexpr int kAxisSlots = 8; // six axes and two sliders

} // namespace

// One handle's private view of a shared device. Several handles may exist for the same mouse or
// pad, each with its own format, level, ranges and read positions, so reading through one does not
// use up movement or presses for another.
struct PIDevice {
    PIInput* input = nullptr;
    uint32_t refs = 1;
    DeviceKind kind = kKeyboard;
    // Index into System::pads, or -1 for keyboard and mouse. An index, not a pointer, and it means
    // something only while generation equals the system's, since a reset empties that list.
    int pad = -1;
    uint32_t generation = 0;
    // Zero means no format has been set, and piAcquire refuses such a device.
    int format = 0;
    uint32_t level = 0;
    bool levelSet = false;
    bool acquired = false;
    // Copy of the system's focus loss counter taken at acquisition. A later difference shows that
    // focus went away in between, even if it has come back since.
    uint32_t focusLosses = 0;
    // Mouse totals (x, y, wheel) at the last read or acquisition. The next read reports the
    // distance from here.
    int64_t mouseRead[3] = {};
    // The press counts of the source at the last read (see System).
    uint32_t keyPressesRead[256] = {};
    uint32_t buttonPressesRead[4] = {};
    // Left without initial values here; piCreateDevice fills all slots with 0 to 65535 before the
    // handle is given out.
    int32_t rangeMin[kAxisSlots];
    int32_t rangeMax[kAxisSlots];
};

bool operator==(const PIGuid& a, const PIGuid& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// Returns string literals, so the caller never frees the result. Codes not in the list give
// "PI_ERR_UNKNOWN", never null.
const char* piResultName(int result) {
    switch (result) {
    case PI_OK: return "PI_OK";
    case PI_NOEFFECT: return "PI_NOEFFECT";
    case PI_ERR_GENERIC: return "PI_ERR_GENERIC";
    case PI_ERR_INVALIDPARAM: return "PI_ERR_INVALIDPARAM";
    case PI_ERR_NOTINITIALIZED: return "PI_ERR_NOTINITIALIZED";
    case PI_ERR_NOTACQUIRED: return "PI_ERR_NOTACQUIRED";
    case PI_ERR_INPUTLOST: return "PI_ERR_INPUTLOST";
    case PI_ERR_ACQUIRED: return "PI_ERR_ACQUIRED";
    case PI_ERR_OTHERAPPHASPRIO: return "PI_ERR_OTHERAPPHASPRIO";
    case PI_ERR_UNPLUGGED: return "PI_ERR_UNPLUGGED";
    case PI_ERR_DEVICENOTREG: return "PI_ERR_DEVICENOTREG";
    case PI_ERR_OBJECTNOTFOUND: return "PI_ERR_OBJECTNOTFOUND";
    case PI_ERR_UNSUPPORTED: return "PI_ERR_UNSUPPORTED";
    case PI_ERR_OUTOFMEMORY: return "PI_ERR_OUTOFMEMORY";
    default: return "PI_ERR_UNKNOWN";
    }
}

namespace pinput {

System& sys() {
    static System* s = NewSystemRecord<System>(); // never destroyed: SDL may call the watch late
    return *s;
}

// Looks for the first planted failure with this device's type byte and this operation letter,
// removes it and returns its result, so one entry fails one call. Zero means none is waiting and
// the caller goes on. It takes no lock itself; the callers here already hold it, which the erase
// needs.
int takeFailure(uint32_t devType, char kind) {
    System& s = sys();
    for (size_t i = 0; i < s.failures.size(); ++i) {
        if (s.failures[i].devTypeLow == (devType & 0xFF) && s.failures[i].kind == kind) {
            int result = s.failures[i].result;
            s.failures.erase(s.failures.begin() + static_cast<std::ptrdiff_t>(i));
            return result;
        }
    }
    return 0;
}

// Takes no lock, so the caller must hold it. Empties the device tables and planted failures and
// returns the input state to its start values, ready for another source to fill.
void resetDevicesLocked() {
    System& s = sys();
    for (SysPad& pad : s.pads) {
        if (pad.controller || pad.joystick) {
            pad.attached = false; // the SDL side closes them
        }
    }
    s.pads.clear();
    s.hasKeyboard = false;
    s.hasMouse = false;
    std::memset(s.keys, 0, sizeof s.keys);
    std::memset(s.mouseTotal, 0, sizeof s.mouseTotal);
    std::memset(s.mouseButtons, 0, sizeof s.mouseButtons);
    s.focused = true;
    s.failures.clear();
    // This is what cuts off existing devices: their stored generation no longer matches, so
    // current() fails and their old pad index is not used on the emptied list.
    ++s.generation;
}

} // namespace pinput

// ---------------------------------------------------------------------------
// The input object.

int piCreate(PIInput** out) {
    if (!out) return PI_ERR_INVALIDPARAM;
    *out = nullptr;
    // The non-throwing form turns lack of memory into a result code, so no exception leaves this
    // interface.
    PIInput* input = new (std::nothrow) PIInput;
    if (!input) return PI_ERR_OUTOFMEMORY;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.scriptInstalled) {
        input->source = kSourceScript;
    } else {
        input->source = kSourceSdl;
        // The first SDL user starts SDL. The count goes up before the lock is dropped, so another
        // thread creating an input object in that gap sees 1 and does not start it a second time.
        if (s.sdlUsers++ == 0) {
            // One unlock frees a recursive mutex only if this thread holds it once, so piCreate
            // must not be called with the lock already held. It is locked again afterwards because
            // the guard will unlock it on return.
            s.lock.unlock();
            sdlStart();
            s.lock.lock();
        }
    }
    *out = input;
    return PI_OK;
}

uint32_t piAddRef(PIInput* input) {
    if (!input) return 0;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    return ++input->refs;
}

// Returns the references left; null gives 0. The last SDL input object to go also stops SDL.
uint32_t piRelease(PIInput* input) {
    if (!input) return 0;
    System& s = sys();
    std::unique_lock<std::recursive_mutex> guard(s.lock);
    uint32_t left = --input->refs;
    if (left == 0) {
        // Decided under the lock and before the delete, since both the source and the user count
        // are needed. sdlStop then runs after the unlock, as sdlStart does in piCreate.
        bool stopSdl = input->source == kSourceSdl && --s.sdlUsers == 0;
        delete input;
        guard.unlock();
        if (stopSdl) sdlStop();
    }
    return left;
}

namespace {

bool classMatches(uint32_t devClass, uint32_t devType) {
    uint32_t low = devType & 0xFF;
    switch (devClass) {
    case PI_CLASS_ALL: return true;
    case PI_CLASS_POINTER: return low == PI_DEVTYPE_MOUSE;
    case PI_CLASS_KEYBOARD: return low == PI_DEVTYPE_KEYBOARD;
    case PI_CLASS_GAMECTRL: return low == PI_DEVTYPE_JOYSTICK || low == PI_DEVTYPE_GAMEPAD;
    default: return false;
    }
}

// Cuts names to 259 characters plus the terminator, so each buffer passed in must hold 260 bytes.
// The "%s" keeps a percent sign in a pad's name from being read as a format.
void copyName(char* to, const char* from) {
    std::snprintf(to, 260, "%s", from);
}

// The devices the input object's source offers, as instances; lock held.
std::vector<PIDeviceInstance> listDevices(const PIInput* input, bool attachedOnly) {
    System& s = sys();
    std::vector<PIDeviceInstance> list;
    // An input object keeps the source it was created with. Once the system has moved to another
    // one it sees no devices at all, and piCreateDevice refuses it in the same way.
    if (input->source != s.source) return list;
    if (s.hasMouse) {
        PIDeviceInstance d{};
        d.instance = kMouseGuid;
        d.product = kMouseGuid;
        d.devType = kMouseType;
        copyName(d.instanceName, "Mouse");
        copyName(d.productName, "Mouse");
        list.push_back(d);
    }
    if (s.hasKeyboard) {
        PIDeviceInstance d{};
        d.instance = kKeyboardGuid;
        d.product = kKeyboardGuid;
        d.devType = kKeyboardType;
        copyName(d.instanceName, "Keyboard");
        copyName(d.productName, "Keyboard");
        list.push_back(d);
    }
    for (const SysPad& pad : s.pads) {
        // Unplugged pads stay in the table and are listed unless the caller asked for attached
        // ones. Keyboard and mouse have no such flag and depend on hasKeyboard and hasMouse alone.
        if (attachedOnly && !pad.attached) continue;
        PIDeviceInstance d{};
        d.instance = pad.instance;
        d.product = pad.product;
        d.devType = pad.devType;
        copyName(d.instanceName, pad.name.c_str());
        copyName(d.productName, pad.name.c_str());
        list.push_back(d);
    }
    return list;
}

// Makes the shared state match the input object's source; lock held.
void refreshSource(const PIInput* input) {
    System& s = sys();
    // A rescan is needed only when the pad list is marked dirty and both the object and the system
    // use SDL. The lock is released around it, so anything read from the system before this call
    // may be out of date after it.
    if (input->source == kSourceSdl && s.source == kSourceSdl && s.padsDirty) {
        s.lock.unlock();
        sdlRescanPads();
        s.lock.lock();
    }
}

} // namespace

// Works on a copy of the list, so devices may come and go while callbacks run. A callback
// returning 0 ends the enumeration early, and the result is still PI_OK.
int piEnumDevices(PIInput* input, uint32_t devClass,
                  int (*callback)(const PIDeviceInstance* instance, void* context),
                  void* context, uint32_t flags) {
    if (!input || !callback) return PI_ERR_INVALIDPARAM;
    if (devClass != PI_CLASS_ALL && devClass != PI_CLASS_POINTER &&
        devClass != PI_CLASS_KEYBOARD && devClass != PI_CLASS_GAMECTRL)
        return PI_ERR_INVALIDPARAM;
    std::vector<PIDeviceInstance> list;
    {
        System& s = sys();
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        refreshSource(input);
        list = listDevices(input, (flags & PI_ENUM_ATTACHEDONLY) != 0);
    }
    // The callback runs without the lock: it creates and sets up devices.
    for (const PIDeviceInstance& d : list) {
        if (!classMatches(devClass, d.devType)) continue;
        if (!callback(&d, context)) break;
    }
    return PI_OK;
}

// Looks the identifier up afresh, since the list seen by an enumeration may be old by now. An
// unplugged pad still in the table can be created; piAcquire is the call that reports
// PI_ERR_UNPLUGGED.
int piCreateDevice(PIInput* input, const PIGuid& instance, PIDevice** out) {
    if (!input || !out) return PI_ERR_INVALIDPARAM;
    *out = nullptr;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (input->source != s.source) return PI_ERR_DEVICENOTREG;
    DeviceKind kind;
    int pad = -1;
    uint32_t devType;
    // If the system has no keyboard, its identifier falls through to the pad search, matches
    // nothing there and ends as PI_ERR_DEVICENOTREG. The mouse identifier behaves alike.
    if (instance == kKeyboardGuid && s.hasKeyboard) {
        kind = kKeyboard;
        devType = kKeyboardType;
    } else if (instance == kMouseGuid && s.hasMouse) {
        kind = kMouse;
        devType = kMouseType;
    } else {
        kind = kPad;
        for (size_t i = 0; i < s.pads.size(); ++i) {
            if (s.pads[i].instance == instance) pad = static_cast<int>(i);
        }
        if (pad < 0) return PI_ERR_DEVICENOTREG;
        devType = s.pads[pad].devType;
    }
    // Comes before the allocation and the added input reference, so a failure here leaves nothing
    // to undo.
    if (int fail = takeFailure(devType, 'c')) return fail;
    PIDevice* device = new (std::nothrow) PIDevice;
    if (!device) return PI_ERR_OUTOFMEMORY;
    device->input = input;
    device->kind = kind;
    device->pad = pad;
    device->generation = s.generation;
    for (int i = 0; i < kAxisSlots; ++i) {
        device->rangeMin[i] = 0;
        device->rangeMax[i] = 65535;
    }
    ++input->refs; // a device keeps its input object alive
    *out = device;
    return PI_OK;
}

// ---------------------------------------------------------------------------
// Device objects.

namespace {

// For a pad this indexes the shared list unchecked, so callers must hold the lock and have tested
// current() first.
uint32_t deviceType(const PIDevice* d) {
    System& s = sys();
    switch (d->kind) {
    case kKeyboard: return kKeyboardType;
    case kMouse: return kMouseType;
    default: return s.pads[d->pad].devType;
    }
}

// Whether the device still belongs to the current source; lock held.
bool current(const PIDevice* d) {
    return d->generation == sys().generation;
}

// Null for keyboard, mouse and devices of an older generation. The pointer leads into the shared
// vector, so it must not be kept once the lock is released.
SysPad* padOf(const PIDevice* d) {
    if (d->kind != kPad || !current(d)) return nullptr;
    return &sys().pads[d->pad];
}

bool attached(const PIDevice* d) {
    if (!current(d)) return false;
    SysPad* pad = padOf(d);
    // Keyboard and mouse have no pad record and count as attached for as long as their generation
    // is current.
    return !pad || pad->attached;
}

bool foreground(const PIDevice* d) {
    return (d->level & PI_COOP_FOREGROUND) != 0;
}

// Drops acquisition that the focus or the device's plug took away; returns
// the error a read should give, or 0.
int checkLost(PIDevice* d) {
    System& s = sys();
    if (!d->acquired) return 0;
    if (!attached(d)) {
        // Clearing the flag means a loss is reported once: this read gives PI_ERR_INPUTLOST, and
        // later ones give PI_ERR_NOTACQUIRED until the caller acquires again.
        d->acquired = false;
        return PI_ERR_INPUTLOST;
    }
    // Comparing counters catches a short focus change between two reads. Acquired at count 3, with
    // focus lost and regained since, the count is 4 and the device is lost although focused is
    // true again.
    if (foreground(d) && (d->focusLosses != s.focusLosses || !s.focused)) {
        d->acquired = false;
        return PI_ERR_INPUTLOST;
    }
    return 0;
}

struct ObjectList {
    std::vector<PIObjectInstance> objects;
    // Builds one record. The offset is the object's place in the state record; the type holds the
    // object kind in its low byte and the object's number from bit 8 up.
    void add(PIObjectKind kind, uint32_t offset, uint32_t type, const char* name) {
        PIObjectInstance o{};
        o.kind = kind;
        o.offset = offset;
        o.type = type;
        copyName(o.name, name);
        objects.push_back(o);
    }
};

const char* const kAxisNames[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

// Every object of the device, in offset order; lock held.
ObjectList objectsOf(const PIDevice* d) {
    ObjectList list;
    char name[64];
    if (d->kind == kKeyboard) {
        // Scan codes without a name are left out. The scan code serves as both offset and number,
        // which matches the keyboard state, where byte k belongs to scan code k.
        for (int scan = 1; scan < 256; ++scan) {
            if (const char* keyName = piKeyName(static_cast<uint8_t>(scan)))
                list.add(PI_OBJ_KEY, static_cast<uint32_t>(scan),
                         PI_OBJTYPE_PSHBUTTON | (static_cast<uint32_t>(scan) << 8), keyName);
        }
    } else if (d->kind == kMouse) {
        list.add(PI_OBJ_XAXIS, 0, PI_OBJTYPE_RELAXIS | (0u << 8), "X Axis");
        list.add(PI_OBJ_YAXIS, 4, PI_OBJTYPE_RELAXIS | (1u << 8), "Y Axis");
        list.add(PI_OBJ_ZAXIS, 8, PI_OBJTYPE_RELAXIS | (2u << 8), "Wheel");
        // The buttons follow three 4-byte axes, so they start at offset 12, one byte each: button
        // 2 is at offset 14.
        for (uint32_t b = 0; b < 4; ++b) {
            std::snprintf(name, sizeof name, "Button %u", b);
            list.add(PI_OBJ_BUTTON, 12 + b, PI_OBJTYPE_PSHBUTTON | (b << 8), name);
        }
    } else if (const SysPad* pad = padOf(d)) {
        for (uint32_t a = 0; a < 6; ++a) {
            // Offsets follow the axis number, not the count of axes present. A mask of 5 (bits 0
            // and 2) gives X at offset 0 and Z at 8, leaving the place of Y empty.
            if (pad->axesMask & (1u << a))
                list.add(static_cast<PIObjectKind>(PI_OBJ_XAXIS + a), 4 * a,
                         PI_OBJTYPE_ABSAXIS | (a << 8), kAxisNames[a]);
        }
        for (int i = 0; i < pad->sliders; ++i) {
            std::snprintf(name, sizeof name, "Slider %d", i);
            // Sliders are absolute axes numbered from 6, so their types cannot be mistaken for
            // those of axes 0 to 5. Slider 1 gets number 7.
            list.add(PI_OBJ_SLIDER, PI_JOFS_SLIDER0 + 4u * i,
                     PI_OBJTYPE_ABSAXIS | ((6u + i) << 8), name);
        }
        for (int i = 0; i < pad->hats; ++i) {
            std::snprintf(name, sizeof name, "Hat %d", i);
            list.add(PI_OBJ_POV, PI_JOFS_POV0 + 4u * i, PI_OBJTYPE_POV | (uint32_t(i) << 8), name);
        }
        for (int i = 0; i < pad->buttons; ++i) {
            std::snprintf(name, sizeof name, "Button %d", i);
            list.add(PI_OBJ_BUTTON, PI_JOFS_BUTTON0 + uint32_t(i),
                     PI_OBJTYPE_PSHBUTTON | (uint32_t(i) << 8), name);
        }
    }
    return list;
}

// The axis slot (0-7) of an absolute axis object type, or -1.
int axisSlot(const PIDevice* d, uint32_t type) {
    if (d->kind != kPad) return -1;
    for (const PIObjectInstance& o : objectsOf(d).objects) {
        // Needs the full type, number included. Axes are 4 bytes apart, so Z at offset 8 gives
        // slot 2; slider 0 lands in slot 6, where the state read expects it, as long as
        // PI_JOFS_SLIDER0 is 24.
        if (o.type == type && (o.type & PI_OBJTYPE_ABSAXIS)) return static_cast<int>(o.offset / 4);
    }
    return -1;
}

// Raw -32768..32767 into the slot's range.
int32_t scaleAxis(const PIDevice* d, int slot, int32_t raw) {
    // 64-bit arithmetic, because a wide range times 65535 does not fit in 32 bits.
    int64_t lo = d->rangeMin[slot], hi = d->rangeMax[slot];
    int64_t v = static_cast<int64_t>(raw) + 32768;
    v = std::clamp<int64_t>(v, 0, 65535);
    // With a range of -1000 to 1000, raw -32768 gives v = 0 and -1000, raw 0 gives v = 32768 and
    // -1000 + 1000 = 0, and raw 32767 gives v = 65535 and exactly 1000. The division drops the
    // fraction.
    return static_cast<int32_t>(lo + v * (hi - lo) / 65535);
}

} // namespace

uint32_t piDeviceAddRef(PIDevice* device) {
    if (!device) return 0;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    return ++device->refs;
}

uint32_t piDeviceRelease(PIDevice* device) {
    if (!device) return 0;
    System& s = sys();
    std::unique_lock<std::recursive_mutex> guard(s.lock);
    uint32_t left = --device->refs;
    if (left == 0) {
        // A device released while acquired must give back the relative mouse mode it switched on.
        // A device of an older generation leaves the mode alone, as the source may have changed.
        if (device->acquired && device->kind == kMouse && (device->level & PI_COOP_EXCLUSIVE) &&
            current(device) && s.source == kSourceSdl)
            sdlSetRelativeMouse(false);
        // Saved before the delete, because the device's own reference on its input object is
        // dropped last. That happens after the unlock, since piRelease may have to stop SDL
        // without the lock.
        PIInput* input = device->input;
        delete device;
        guard.unlock();
        piRelease(input);
    }
    return left;
}

int piSetDataFormat(PIDevice* device, PIDataFormat format) {
    if (!device) return PI_ERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (device->acquired) return PI_ERR_ACQUIRED;
    // Planted failures are taken before the format is checked, so a call with a bad format uses
    // one up too.
    if (int fail = takeFailure(deviceType(device), 'f')) return fail;
    if (format != PI_FORMAT_KEYBOARD && format != PI_FORMAT_MOUSE && format != PI_FORMAT_JOYSTICK)
        return PI_ERR_INVALIDPARAM;
    // The format need not suit the device. A pad read with the keyboard format, for example,
    // returns 256 zero bytes.
    device->format = format;
    return PI_OK;
}

int piSetCooperativeLevel(PIDevice* device, void* window, uint32_t level) {
    (void)window;
    if (!device) return PI_ERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    // The level must stay fixed while acquired: piUnacquire and piDeviceRelease look at it to
    // decide whether relative mouse mode has to be switched off.
    if (device->acquired) return PI_ERR_ACQUIRED;
    if (int fail = takeFailure(deviceType(device), 'l')) return fail;
    bool excl = level & PI_COOP_EXCLUSIVE, nonexcl = level & PI_COOP_NONEXCLUSIVE;
    bool fore = level & PI_COOP_FOREGROUND, back = level & PI_COOP_BACKGROUND;
    // Exactly one flag of each pair is required; equal values mean that both or neither were
    // given. Exclusive with foreground passes, while exclusive alone fails because fore and back
    // are both false.
    if (excl == nonexcl || fore == back) return PI_ERR_INVALIDPARAM;
    // An exclusive background keyboard would take the keyboard from the whole desktop.
    if (device->kind == kKeyboard && excl && back) return PI_ERR_UNSUPPORTED;
    device->level = level;
    device->levelSet = true;
    return PI_OK;
}

int piGetCapabilities(PIDevice* device, PIDeviceCaps* caps) {
    if (!device || !caps) return PI_ERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (int fail = takeFailure(deviceType(device), 'p')) return fail;
    *caps = PIDeviceCaps{};
    caps->devType = deviceType(device);
    // An unplugged pad still answers with its full capabilities, just without this flag.
    caps->flags = attached(device) ? uint32_t(PI_CAPS_ATTACHED) : 0u;
    if (device->kind == kKeyboard) {
        // Counts the keys that have a name, so the number agrees with what piEnumObjects lists.
        caps->buttons = static_cast<uint32_t>(objectsOf(device).objects.size());
    } else if (device->kind == kMouse) {
        caps->axes = 3;
        caps->buttons = 4;
    } else {
        const SysPad& pad = sys().pads[device->pad];
        // Six mask bits stand for the axes, and sliders are added as further axes: mask 0x1B has
        // four bits set, so with one slider the count is 5.
        caps->axes = static_cast<uint32_t>(__builtin_popcount(pad.axesMask & 0x3F) + pad.sliders);
        caps->buttons = static_cast<uint32_t>(pad.buttons);
        caps->povs = static_cast<uint32_t>(pad.hats);
        if (pad.polled) caps->flags |= PI_CAPS_POLLEDDATAFORMAT;
        if (pad.rumble) caps->flags |= PI_CAPS_FORCEFEEDBACK;
    }
    return PI_OK;
}

int piGetDeviceInfo(PIDevice* device, PIDeviceInstance* info) {
    if (!device || !info) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    *info = PIDeviceInstance{};
    info->devType = deviceType(device);
    if (device->kind == kKeyboard) {
        info->instance = info->product = kKeyboardGuid;
        copyName(info->instanceName, "Keyboard");
        copyName(info->productName, "Keyboard");
    } else if (device->kind == kMouse) {
        info->instance = info->product = kMouseGuid;
        copyName(info->instanceName, "Mouse");
        copyName(info->productName, "Mouse");
    } else {
        const SysPad& pad = s.pads[device->pad];
        info->instance = pad.instance;
        info->product = pad.product;
        copyName(info->instanceName, pad.name.c_str());
        copyName(info->productName, pad.name.c_str());
    }
    return PI_OK;
}

int piEnumObjects(PIDevice* device,
                  int (*callback)(const PIObjectInstance* object, void* context),
                  void* context, uint32_t typeMask) {
    if (!device || !callback) return PI_ERR_INVALIDPARAM;
    // Copied under the lock and walked without it, so the callback may call back into this
    // interface.
    ObjectList list;
    {
        std::lock_guard<std::recursive_mutex> guard(sys().lock);
        if (!current(device)) return PI_ERR_INPUTLOST;
        if (int fail = takeFailure(deviceType(device), 'o')) return fail;
        list = objectsOf(device);
    }
    for (const PIObjectInstance& o : list.objects) {
        // Only the low byte, the object kind, is compared. Number bits in the mask have no effect,
        // so one button cannot be picked out this way.
        if (typeMask != PI_OBJTYPE_ALL && !(o.type & typeMask & 0xFF)) continue;
        if (!callback(&o, context)) break;
    }
    return PI_OK;
}

int piGetAxisRange(PIDevice* device, uint32_t objectType, int32_t* min, int32_t* max) {
    if (!device || !min || !max) return PI_ERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (int fail = takeFailure(deviceType(device), 'r')) return fail;
    int slot = axisSlot(device, objectType);
    if (slot < 0) return PI_ERR_OBJECTNOTFOUND;
    *min = device->rangeMin[slot];
    *max = device->rangeMax[slot];
    return PI_OK;
}

int piSetAxisRange(PIDevice* device, uint32_t objectType, int32_t min, int32_t max) {
    // An empty or reversed range is refused, so scaleAxis can count on the maximum being above the
    // minimum.
    if (!device || min >= max) return PI_ERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(sys().lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (device->acquired) return PI_ERR_ACQUIRED;
    // Tested here because the branch for type 0 below never reaches axisSlot, which would
    // otherwise turn other devices away.
    if (device->kind != kPad) return PI_ERR_OBJECTNOTFOUND;
    // Type 0 sets all eight slots at once, including those of axes the pad does not have.
    if (objectType == 0) {
        for (int i = 0; i < kAxisSlots; ++i) {
            device->rangeMin[i] = min;
            device->rangeMax[i] = max;
        }
        return PI_OK;
    }
    int slot = axisSlot(device, objectType);
    if (slot < 0) return PI_ERR_OBJECTNOTFOUND;
    device->rangeMin[slot] = min;
    device->rangeMax[slot] = max;
    return PI_OK;
}

// Starts reading. PI_NOEFFECT means the device was already acquired and still is; in that case the
// read positions are left as they were.
int piAcquire(PIDevice* device) {
    if (!device) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (!device->format) return PI_ERR_NOTINITIALIZED;
    // The result is ignored on purpose: a lost acquisition is only cleared here, so that the call
    // goes on to acquire anew instead of returning PI_NOEFFECT.
    checkLost(device);
    if (device->acquired) return PI_NOEFFECT;
    if (int fail = takeFailure(deviceType(device), 'a')) return fail;
    if (!attached(device)) return PI_ERR_UNPLUGGED;
    if (foreground(device) && !s.focused) return PI_ERR_OTHERAPPHASPRIO;
    device->acquired = true;
    device->focusLosses = s.focusLosses;
    // Movement and presses before the acquisition are not reported.
    std::memcpy(device->mouseRead, s.mouseTotal, sizeof device->mouseRead);
    std::memcpy(device->keyPressesRead, s.keyPresses, sizeof device->keyPressesRead);
    std::memcpy(device->buttonPressesRead, s.buttonPresses, sizeof device->buttonPressesRead);
    if (device->kind == kMouse && (device->level & PI_COOP_EXCLUSIVE) && s.source == kSourceSdl)
        sdlSetRelativeMouse(true);
    return PI_OK;
}

int piUnacquire(PIDevice* device) {
    if (!device) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Comes without a generation check, so a device from before a reset can still be let go. The
    // generation matters only for the mouse mode below.
    if (!device->acquired) return PI_NOEFFECT;
    device->acquired = false;
    if (device->kind == kMouse && (device->level & PI_COOP_EXCLUSIVE) && current(device) &&
        s.source == kSourceSdl)
        sdlSetRelativeMouse(false);
    return PI_OK;
}

// Refreshes the SDL pads and then reports on this device. PI_NOEFFECT means it is acquired but is
// not a pad marked as polled, and state reads work without this call.
int piPoll(PIDevice* device) {
    if (!device) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    bool sdlPad;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (!current(device)) return PI_ERR_INPUTLOST;
        sdlPad = device->kind == kPad && s.source == kSourceSdl;
    }
    if (sdlPad) sdlUpdatePads(); // SDL queues events from here: no lock held
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Checked a second time because a reset may have happened while the lock was free, and the pad
    // index used below would then be wrong.
    if (!current(device)) return PI_ERR_INPUTLOST;
    if (int lost = checkLost(device)) return lost;
    if (!device->acquired) return PI_ERR_NOTACQUIRED;
    if (device->kind != kPad || !s.pads[device->pad].polled) return PI_NOEFFECT;
    return PI_OK;
}

// Fills out in the layout of the chosen format, whose size must match exactly. Reading has an
// effect: mouse movement and the press counts are marked as seen, so the next read starts from
// here.
int piGetDeviceState(PIDevice* device, uint32_t size, void* out) {
    if (!device || !out) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    SysPad* live = padOf(device);
    // Must come before checkLost, so that a pad found missing is reported by this very read.
    if (live && s.source == kSourceSdl) sdlReadPad(*live); // notices a pad pulled out
    if (int lost = checkLost(device)) return lost;
    if (!device->acquired) return PI_ERR_NOTACQUIRED;
    if (int fail = takeFailure(deviceType(device), 's')) return fail;
    switch (device->format) {
    case PI_FORMAT_KEYBOARD: {
        // A wrong size returns before the read marks are updated, so no press is lost to a bad
        // call.
        if (size != 256) return PI_ERR_INVALIDPARAM;
        if (device->kind == kKeyboard) {
            auto* keys = static_cast<uint8_t*>(out);
            // A key pressed and released between two reads still shows once. If its count was 5 at
            // the last read and is 6 now, the byte is 0x80 though the key is up; the next read
            // finds 6 on both sides and returns the live state.
            for (int k = 0; k < 256; ++k)
                keys[k] = s.keyPresses[k] != device->keyPressesRead[k] ? 0x80 : s.keys[k];
            std::memcpy(device->keyPressesRead, s.keyPresses, sizeof device->keyPressesRead);
        } else {
            std::memset(out, 0, 256);
        }
        return PI_OK;
    }
    case PI_FORMAT_MOUSE: {
        if (size != sizeof(PIMouseState)) return PI_ERR_INVALIDPARAM;
        PIMouseState m{};
        if (device->kind == kMouse) {
            // Subtracts in the totals' own width and narrows only the difference. A total of 1500
            // against 1480 at the last read gives 20, and a second read without movement gives 0.
            m.x = static_cast<int32_t>(s.mouseTotal[0] - device->mouseRead[0]);
            m.y = static_cast<int32_t>(s.mouseTotal[1] - device->mouseRead[1]);
            m.wheel = static_cast<int32_t>(s.mouseTotal[2] - device->mouseRead[2]);
            std::memcpy(device->mouseRead, s.mouseTotal, sizeof device->mouseRead);
            for (int b = 0; b < 4; ++b)
                m.buttons[b] = s.buttonPresses[b] != device->buttonPressesRead[b] ? 0x80 : s.mouseButtons[b];
            std::memcpy(device->buttonPressesRead, s.buttonPresses, sizeof device->buttonPressesRead);
        }
        std::memcpy(out, &m, sizeof m);
        return PI_OK;
    }
    case PI_FORMAT_JOYSTICK: {
        if (size != sizeof(PIJoyState)) return PI_ERR_INVALIDPARAM;
        PIJoyState j{};
        // Hats the pad lacks must read as centred, so the zeros from the initializer are replaced
        // first. Missing axes do stay 0, whatever range is set.
        for (uint32_t& pov : j.pov) pov = PI_POV_CENTRED;
        if (SysPad* pad = padOf(device)) {
            for (int a = 0; a < 6; ++a) {
                if (pad->axesMask & (1u << a)) j.axis[a] = scaleAxis(device, a, pad->raw[a]);
            }
            // The caps of 2 sliders, 4 hats and 32 buttons bound the writes into the fixed record.
            // A pad with 40 buttons reports its first 32.
            for (int i = 0; i < pad->sliders && i < 2; ++i)
                j.slider[i] = scaleAxis(device, 6 + i, pad->raw[6 + i]);
            for (int i = 0; i < pad->hats && i < 4; ++i) j.pov[i] = pad->pov[i];
            for (int i = 0; i < pad->buttons && i < 32; ++i) j.buttons[i] = pad->button[i];
        }
        std::memcpy(out, &j, sizeof j);
        return PI_OK;
    }
    default:
        return PI_ERR_NOTINITIALIZED;
    }
}

// Needs a pad with rumble, acquired at the exclusive level. A device without the exclusive flag
// gets PI_ERR_NOTACQUIRED even while it is acquired.
int piSetRumble(PIDevice* device, uint16_t low, uint16_t high, uint32_t durationMs) {
    if (!device) return PI_ERR_INVALIDPARAM;
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!current(device)) return PI_ERR_INPUTLOST;
    SysPad* pad = padOf(device);
    if (!pad || !pad->rumble) return PI_ERR_UNSUPPORTED;
    if (int lost = checkLost(device)) return lost;
    if (!device->acquired) return PI_ERR_NOTACQUIRED;
    if (!(device->level & PI_COOP_EXCLUSIVE)) return PI_ERR_NOTACQUIRED;
    // A duration of 0 means stop, whatever strengths were passed.
    if (durationMs == 0) low = high = 0;
    // Kept in the pad record for both sources. With a script there is no hardware call, and the
    // stored values are the whole effect.
    pad->rumbleLow = low;
    pad->rumbleHigh = high;
    pad->rumbleMs = durationMs;
    if (s.source == kSourceSdl) return sdlRumble(*pad, low, high, durationMs);
    return PI_OK;
}

// Reports the shared flag that foreground devices are checked against. It is true after a reset,
// until something clears it.
bool piWindowFocused() {
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.focused;
}
