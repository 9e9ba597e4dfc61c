// The SDL source: keyboard and mouse from SDL's events, pads through SDL's
// game-controller and joystick interfaces, rumble through SDL.
//
// Keys are taken from the events as SDL queues them (an event watch), not from
// SDL_GetKeyboardState: the watch sees every event whoever pumps the queue,
// and also events pushed by a program under the dummy video driver, where
// SDL's own keyboard state stays empty.
#include "platform/input/input.h"
#include "platform/input/input_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace pinput {

namespace {

bool gJoystickUp = false;
bool gWatching = false;

bool headless() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

uint8_t mouseButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return 0xFF;
    }
}

int SDLCALL watchEvents(void*, SDL_Event* e) {
    System& s = sys();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.source != kSourceSdl) return 1;
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!s.hasKeyboard) break;
        uint8_t scan = piScanCodeFromSdl(e->key.keysym.scancode);
        if (!scan) break;
        // A key the window system repeats is still the one press.
        if (e->type == SDL_KEYDOWN && !s.keys[scan]) ++s.keyPresses[scan];
        s.keys[scan] = e->type == SDL_KEYDOWN ? 0x80 : 0x00;
        break;
    }
    case SDL_MOUSEMOTION:
        if (!s.hasMouse) break;
        s.mouseTotal[0] += e->motion.xrel;
        s.mouseTotal[1] += e->motion.yrel;
        break;
    case SDL_MOUSEWHEEL: {
        if (!s.hasMouse) break;
        int32_t y = e->wheel.y;
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        s.mouseTotal[2] += static_cast<int64_t>(y) * 120; // one notch is 120
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!s.hasMouse) break;
        uint8_t b = mouseButtonIndex(e->button.button);
        if (b >= 4) break;
        if (e->type == SDL_MOUSEBUTTONDOWN && !s.mouseButtons[b]) ++s.buttonPresses[b];
        s.mouseButtons[b] = e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0x00;
        break;
    }
    case SDL_WINDOWEVENT:
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys held while the focus goes would otherwise stay down.
            s.focused = false;
            ++s.focusLosses;
            std::memset(s.keys, 0, sizeof s.keys);
            std::memset(s.mouseButtons, 0, sizeof s.mouseButtons);
        } else if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            s.focused = true;
        }
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        s.padsDirty = true;
        break;
    default:
        break;
    }
    return 1;
}

// A stable instance identifier: the product identifier with the device's
// place (its path, else its ordinal among equal products) folded into the
// last four bytes.
PIGuid instanceGuid(const PIGuid& product, const char* path, int ordinal) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
    if (path && *path) {
        for (const char* p = path; *p; ++p) mix(static_cast<uint8_t>(*p));
    } else {
        for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(ordinal >> (8 * i)));
    }
    PIGuid g = product;
    for (int i = 0; i < 4; ++i) g.bytes[12 + i] ^= static_cast<uint8_t>(h >> (8 * i));
    return g;
}

uint32_t hatToHundredths(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return PI_POV_CENTRED;
    }
}

// Controller buttons in the order they take in the state record; the d-pad
// is hat 0.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2, SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4, SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

void closePad(SysPad& pad) {
    if (pad.controller) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
    else if (pad.joystick) SDL_JoystickClose(static_cast<SDL_Joystick*>(pad.joystick));
    pad.controller = nullptr;
    pad.joystick = nullptr;
    pad.sdlId = -1;
}

// Opens joystick `index` into pad; false when SDL cannot.
bool openPad(int index, SysPad& pad) {
    if (SDL_IsGameController(index)) {
        SDL_GameController* c = SDL_GameControllerOpen(index);
        if (!c) return false;
        pad.controller = c;
        pad.joystick = SDL_GameControllerGetJoystick(c);
        // Sticks on X/Y and Z/Rz as the usual dual-stick pads report them;
        // the triggers on Rx and Ry, at rest in the middle of their range.
        pad.axesMask = 0x3F;
        pad.sliders = 0;
        pad.hats = 1;
        int buttons = 0;
        for (SDL_GameControllerButton b : kPadButtons) {
            if (buttons < 11 || SDL_GameControllerHasButton(c, b)) ++buttons;
        }
        pad.buttons = buttons;
        pad.devType = PI_DEVTYPE_GAMEPAD | (2u << 8) | PI_DEVTYPE_HID;
    } else {
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (!j) return false;
        pad.joystick = j;
        int axes = std::min(SDL_JoystickNumAxes(j), 8);
        pad.axesMask = axes > 0 ? ((1u << std::min(axes, 6)) - 1) : 0;
        pad.sliders = std::max(0, axes - 6);
        pad.hats = std::clamp(SDL_JoystickNumHats(j), 0, 4);
        pad.buttons = std::clamp(SDL_JoystickNumButtons(j), 0, 32);
        pad.devType = PI_DEVTYPE_JOYSTICK | (2u << 8) | PI_DEVTYPE_HID;
    }
    SDL_Joystick* j = static_cast<SDL_Joystick*>(pad.joystick);
    pad.sdlId = SDL_JoystickInstanceID(j);
    pad.polled = true;
    pad.rumble = SDL_JoystickHasRumble(j) == SDL_TRUE;
    pad.attached = true;
    return true;
}

} // namespace

bool sdlHasVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool sdlStart() {
    gJoystickUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    System& s = sys();
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        resetDevicesLocked();
        s.source = kSourceSdl;
        // Keyboard and mouse come with the window layer's video subsystem.
        s.hasKeyboard = s.hasMouse = sdlHasVideo();
        s.focused = true;
        s.padsDirty = true;
    }
    if (!gWatching) {
        SDL_AddEventWatch(watchEvents, nullptr);
        gWatching = true;
    }
    sdlRescanPads();
    return true;
}

void sdlStop() {
    System& s = sys();
    if (gWatching) {
        SDL_DelEventWatch(watchEvents, nullptr);
        gWatching = false;
    }
    SystemVector<SysPad> pads;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.source == kSourceSdl) {
            pads.swap(s.pads);
            resetDevicesLocked();
            s.source = kSourceNone;
        }
    }
    for (SysPad& pad : pads) closePad(pad);
    if (gJoystickUp) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        gJoystickUp = false;
    }
}

void sdlRescanPads() {
    System& s = sys();
    if (!gJoystickUp) return;
    // SDL calls its event watchers (ours takes the input lock) while it holds
    // its joystick lock, so the joystick calls here run without the input
    // lock: the pads are taken out, rescanned and put back. Only this thread
    // opens and closes pads.
    decltype(s.pads) pads;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.source != kSourceSdl) return;
        s.padsDirty = false;
        pads.swap(s.pads);
    }
    // Pads that were pulled out.
    for (SysPad& pad : pads) {
        if (pad.joystick && !SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(pad.joystick))) {
            closePad(pad);
            pad.attached = false;
        }
    }
    // Pads that came (back).
    bool allowReal = !headless();
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool open = false;
        for (const SysPad& pad : pads) open = open || (pad.sdlId == id && pad.joystick);
        if (open) continue;
        if (!allowReal && !SDL_JoystickIsVirtual(i)) continue;
        SDL_JoystickGUID sg = SDL_JoystickGetDeviceGUID(i);
        PIGuid product{};
        std::memcpy(product.bytes, sg.data, 16);
        int ordinal = 0;
        for (int k = 0; k < i; ++k) {
            SDL_JoystickGUID other = SDL_JoystickGetDeviceGUID(k);
            if (std::memcmp(other.data, sg.data, 16) == 0) ++ordinal;
        }
        PIGuid instance = instanceGuid(product, SDL_JoystickPathForIndex(i), ordinal);
        SysPad* slot = nullptr;
        for (SysPad& pad : pads) {
            if (pad.instance == instance && !pad.attached) slot = &pad;
        }
        SysPad fresh;
        SysPad& pad = slot ? *slot : fresh;
        if (!openPad(i, pad)) continue;
        pad.instance = instance;
        pad.product = product;
        const char* name = SDL_JoystickNameForIndex(i);
        pad.name = name ? name : "Game Controller";
        if (!slot) pads.push_back(pad);
    }
    bool keep;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        keep = s.source == kSourceSdl;
        if (keep) s.pads.swap(pads);
    }
    // Stopped meanwhile: the pads are closed here.
    if (!keep)
        for (SysPad& pad : pads) closePad(pad);
}

void sdlUpdatePads() {
    if (!gJoystickUp) return;
    SDL_JoystickUpdate();
    System& s = sys();
    bool dirty;
    SystemVector<void*> joysticks;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        dirty = s.padsDirty;
        for (const SysPad& pad : s.pads)
            if (pad.joystick) joysticks.push_back(pad.joystick);
    }
    // Asked without the input lock (see sdlRescanPads); only this thread
    // closes pads, so the joysticks are still open.
    for (void* joystick : joysticks)
        if (!SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick))) dirty = true;
    if (dirty) sdlRescanPads();
}

void sdlReadPad(SysPad& pad) {
    if (!pad.attached || !pad.joystick) return;
    if (!SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(pad.joystick))) {
        closePad(pad);
        pad.attached = false;
        sys().padsDirty = true;
        return;
    }
    if (pad.controller) {
        auto* c = static_cast<SDL_GameController*>(pad.controller);
        pad.raw[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        pad.raw[1] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        pad.raw[2] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        pad.raw[5] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
        pad.raw[3] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        pad.raw[4] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        uint8_t hat = 0;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        pad.pov[0] = hatToHundredths(hat);
        int n = 0;
        for (SDL_GameControllerButton b : kPadButtons) {
            if (n >= pad.buttons) break;
            pad.button[n++] = SDL_GameControllerGetButton(c, b) ? 0x80 : 0x00;
        }
    } else {
        auto* j = static_cast<SDL_Joystick*>(pad.joystick);
        int axes = std::min(SDL_JoystickNumAxes(j), 8);
        for (int a = 0; a < axes; ++a) pad.raw[a] = SDL_JoystickGetAxis(j, a);
        for (int h = 0; h < pad.hats; ++h) pad.pov[h] = hatToHundredths(SDL_JoystickGetHat(j, h));
        for (int b = 0; b < pad.buttons; ++b)
            pad.button[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0x00;
    }
}

int sdlRumble(SysPad& pad, uint16_t low, uint16_t high, uint32_t ms) {
    if (!pad.joystick || !pad.attached) return PI_ERR_INPUTLOST;
    if (SDL_JoystickRumble(static_cast<SDL_Joystick*>(pad.joystick), low, high, ms) != 0)
        return PI_ERR_GENERIC;
    return PI_OK;
}

void sdlSetRelativeMouse(bool on) {
    // Only a real window can hold the pointer; headless runs have nothing to grab.
    if (headless()) return;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

} // namespace pinput
