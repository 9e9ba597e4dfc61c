// Shared state of the input substitute: what the sources (SDL or the script)
// report and the device objects read. Internal to platform/input.
#pragma once

#include "platform/os/system_alloc.h"
#include "platform/input/input.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pinput {

enum Source { kSourceNone = 0, kSourceSdl = 1, kSourceScript = 2 };

struct SysPad {
    PIGuid instance{};
    PIGuid product{};
    std::string name;
    uint32_t devType = 0;
    uint32_t axesMask = 0;
    int sliders = 0;
    int hats = 0;
    int buttons = 0;
    bool polled = false;
    bool rumble = false;
    bool attached = true;
    int32_t raw[8] = {};     // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1: -32768..32767
    uint32_t pov[4] = {PI_POV_CENTRED, PI_POV_CENTRED, PI_POV_CENTRED, PI_POV_CENTRED};
    uint8_t button[32] = {};
    // The last rumble asked for.
    uint16_t rumbleLow = 0, rumbleHigh = 0;
    uint32_t rumbleMs = 0;
    // SDL handles (null for script pads or while detached).
    void* controller = nullptr;
    void* joystick = nullptr;
    int32_t sdlId = -1;
};

struct Failure {
    uint32_t devTypeLow;
    char kind;
    int result;
};

struct System {
    std::recursive_mutex lock;
    Source source = kSourceNone;
    bool scriptInstalled = false;
    uint32_t generation = 1;    // bumped whenever the source changes
    int sdlUsers = 0;           // live input objects over SDL
    bool padsDirty = true;      // SDL reported joysticks coming or going

    bool hasKeyboard = false;
    bool hasMouse = false;
    uint8_t keys[256] = {};
    int64_t mouseTotal[3] = {}; // x, y, wheel movement since the source started
    uint8_t mouseButtons[4] = {};
    // Presses counted as they arrive (SDL source): a key or button that went
    // down and up again between two reads of the state still reads down once,
    // so that a tap shorter than a frame is not lost.
    uint32_t keyPresses[256] = {};
    uint32_t buttonPresses[4] = {};
    bool focused = true;
    uint32_t focusLosses = 0;

    SystemVector<SysPad> pads;
    SystemVector<Failure> failures;
};

System& sys();

// Takes a failure planned by the script for this call, or returns 0.
int takeFailure(uint32_t devType, char kind);

// Clears what a source reported (keys, mouse, pads); with the lock held.
void resetDevicesLocked();

// The SDL source (input_sdl.cpp).
bool sdlStart();                 // first SDL input object: subsystems and event watch
void sdlStop();                  // last one gone
void sdlRescanPads();            // opens pads SDL reports, marks pulled-out ones
void sdlUpdatePads();            // asks SDL for fresh pad state (no lock held)
void sdlReadPad(SysPad& pad);    // copies SDL's current values (lock held)
int sdlRumble(SysPad& pad, uint16_t low, uint16_t high, uint32_t ms);
void sdlSetRelativeMouse(bool on);
bool sdlHasVideo();

} // namespace pinput
