// What the display calls in other parts of the engine.
//
// The actor module sits above the display, so the display reaches the active
// camera, device lights and shader selector (and, for tests, the keyboard)
// through hooks that those modules set at their start-up (each module
// assigns its own fields of zdHooks and clears them at shutdown); a missing
// hook is skipped. The video
// player, the frame-time graphs and the console window belong to the display
// itself and are declared here with their entry points.
#pragma once

#include <cstdint>

struct ZDisplayHooks {
  // Copies the active actor camera into the display's camera; 0 when none.
  int (*applyActiveCamera)();
  // Uploads the device lights again after a device creation.
  void (*restoreDeviceLights)();
  // Creates, releases and empties the vertex-shader selector.
  void (*initShaderSelector)();
  void (*shutdownShaderSelector)();
  void (*flushShaderSelector)();
  // 1 while the key of that keyboard scan code is down; F11 suspends a
  // windowed game. Null reads the input module's keyboard state.
  int (*isKeyDown)(int scanCode);
};

extern ZDisplayHooks zdHooks;
// Replaces every hook at once (copied); null clears them all.
void zdSetDisplayHooks(const ZDisplayHooks* hooks);

// Lights the device takes at once, read from its caps at every device start;
// the actor module's light limit.
extern int32_t zdDeviceLightLimit;

// ---- Display parts of their own (filled in by the video player, the graphs
// and the console window) ----------------------------------------------------

// Pauses a playing video (device loss).
void zdPauseVideo();
// Draws the console window and the time graphs (end of scene).
void zDrawConsoleWindow();
void zDrawTimeGraphs();
// Switches the graphs on or off.
void zdEnableFrameTimeGraph(int enable);
void zdEnableMemoryGraph(int enable, int kind, int unitKB, int baselineKB);
// The name of a device format for the start-up report.
const char* zGetDisplayFormatName(uint32_t format);
