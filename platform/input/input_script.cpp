// The scripted source: devices added and driven by calls, for tests and
// scripted runs. Nothing here touches SDL.
#include "platform/input/input.h"
#include "platform/input/input_internal.h"

#include <algorithm>
#include <cstring>

using namespace pinput;

namespace {

// The lock is handed to the caller's guard, so it stays held until that guard goes out of scope;
// the returned state should be used only while it lives.
System& lockedScript(std::unique_lock<std::recursive_mutex>& guard) {
    System& s = sys();
    guard = std::unique_lock<std::recursive_mutex>(s.lock);
    return s;
}

// Call with the lock held. The pointer goes into the pads vector, so adding a pad can invalidate
// it; null covers both a wrong number and another source being active.
SysPad* scriptPad(System& s, int pad) {
    if (s.source != kSourceScript || pad < 0 || pad >= static_cast<int>(s.pads.size())) return nullptr;
    return &s.pads[pad];
}

} // namespace

void piScriptInstall() {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // Installing again therefore starts from an empty set of devices, and the script must add them
    // anew.
    resetDevicesLocked();
    s.scriptInstalled = true;
    s.source = kSourceScript;
}

void piScriptRemove() {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // Without this test, a stray call would wipe the devices of a running SDL source and switch it
    // off.
    if (!s.scriptInstalled) return;
    resetDevicesLocked();
    s.scriptInstalled = false;
    s.source = kSourceNone;
}

bool piScriptInstalled() {
    std::unique_lock<std::recursive_mutex> guard;
    // The flag is copied into the return value before the guard releases the lock.
    return lockedScript(guard).scriptInstalled;
}

int piScriptAddKeyboard() {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // A second keyboard is refused with -1, as is any call while the script is not the source.
    if (s.source != kSourceScript || s.hasKeyboard) return -1;
    s.hasKeyboard = true;
    return 0;
}

int piScriptAddMouse() {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    if (s.source != kSourceScript || s.hasMouse) return -1;
    s.hasMouse = true;
    return 0;
}

int piScriptAddPad(const PIScriptPad& desc) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    if (s.source != kSourceScript) return -1;
    SysPad pad;
    // The number is the index the new pad will get, so the first is 0; the other pad calls take it
    // as their argument.
    int number = static_cast<int>(s.pads.size());
    pad.name = desc.name ? desc.name : "Scripted Pad";
    // Scripted pads all share the product bytes A0 to AF; only the instance tells them apart. Pad
    // 1 ends in 5C 01.
    for (int i = 0; i < 16; ++i) pad.product.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    pad.instance = pad.product;
    pad.instance.bytes[15] = static_cast<uint8_t>(number);
    pad.instance.bytes[14] = 0x5C;
    pad.devType = (desc.gamepad ? PI_DEVTYPE_GAMEPAD : PI_DEVTYPE_JOYSTICK) | (2u << 8);
    // Keeps the six bits for X to Rz; sliders are counted separately.
    pad.axesMask = desc.axesMask & 0x3F;
    // These limits match the arrays in SysPad: raw[6] and raw[7], pov[4] and button[32]. Asking
    // for 40 buttons gives 32.
    pad.sliders = std::clamp(desc.sliders, 0, 2);
    pad.hats = std::clamp(desc.hats, 0, 4);
    pad.buttons = std::clamp(desc.buttons, 0, 32);
    pad.polled = desc.polled;
    pad.rumble = desc.rumble;
    pad.attached = true;
    s.pads.push_back(pad);
    return number;
}

void piScriptKey(uint8_t scanCode, bool down) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // Only the state changes; unlike the SDL source, keyPresses is not counted.
    if (s.source == kSourceScript && s.hasKeyboard) s.keys[scanCode] = down ? 0x80 : 0x00;
}

void piScriptMouseMove(int32_t dx, int32_t dy, int32_t wheel) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    if (s.source != kSourceScript || !s.hasMouse) return;
    // Movement adds up: 5 and then -2 leaves 3. Wheel values are added unscaled, so one notch as
    // the SDL source reports it is 120.
    s.mouseTotal[0] += dx;
    s.mouseTotal[1] += dy;
    s.mouseTotal[2] += wheel;
}

void piScriptMouseButton(int button, bool down) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    if (s.source != kSourceScript || !s.hasMouse || button < 0 || button > 3) return;
    s.mouseButtons[button] = down ? 0x80 : 0x00;
}

void piScriptPadAxis(int pad, int axis, int32_t raw) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    SysPad* p = scriptPad(s, pad);
    if (!p || axis < 0 || axis > 7) return;
    // Out-of-range values are held at the ends, so 40000 is stored as 32767.
    p->raw[axis] = std::clamp<int32_t>(raw, -32768, 32767);
}

void piScriptPadHat(int pad, int hat, uint32_t hundredths) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    SysPad* p = scriptPad(s, pad);
    if (!p || hat < 0 || hat > 3) return;
    // Stored as given: 9000 is right, and PI_POV_CENTRED lets go.
    p->pov[hat] = hundredths;
}

void piScriptPadButton(int pad, int button, bool down) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    SysPad* p = scriptPad(s, pad);
    if (!p || button < 0 || button > 31) return;
    p->button[button] = down ? 0x80 : 0x00;
}

void piScriptPadAttach(int pad, bool attached) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // The pad keeps its slot, number and last values while detached.
    if (SysPad* p = scriptPad(s, pad)) p->attached = attached;
}

void piScriptFocus(bool focused) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    if (s.source != kSourceScript) return;
    // Only the change from focused to unfocused counts, so repeating the call adds no second loss.
    // Held keys and buttons are released and stay up until the script presses them again.
    if (s.focused && !focused) {
        ++s.focusLosses;
        std::memset(s.keys, 0, sizeof s.keys);
        std::memset(s.mouseButtons, 0, sizeof s.mouseButtons);
    }
    s.focused = focused;
}

void piScriptFailNext(uint32_t devTypeLowByte, char kind, int result) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    // Only negative results are accepted, because takeFailure returns 0 for "nothing planned".
    if (s.source != kSourceScript || result >= 0) return;
    s.failures.push_back(Failure{devTypeLowByte & 0xFF, kind, result});
}

bool piScriptPadRumble(int pad, uint16_t* low, uint16_t* high, uint32_t* durationMs) {
    std::unique_lock<std::recursive_mutex> guard;
    System& s = lockedScript(guard);
    SysPad* p = scriptPad(s, pad);
    // On false the outputs are left untouched; any of the three pointers may be null.
    if (!p) return false;
    if (low) *low = p->rumbleLow;
    if (high) *high = p->rumbleHigh;
    if (durationMs) *durationMs = p->rumbleMs;
    return true;
}
