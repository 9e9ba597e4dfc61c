// Zarnel display module: the public entry points.
//
// Order of use: zarInit calls zInitDisplayModule; the game opens the display
// once with zdOpenDisplay; each frame it calls zdPresentFrame, then
// zdBeginScene, its drawing and zdEndScene; at exit zdCloseDisplay, and
// zarShutdown calls zShutdownDisplayModule. The topic headers included here
// hold the rest of the module's interface: the display's global records and
// colour tables, the view and transforms, render states and fog, vertex
// formats and buffers, textures, render targets and screenshots.
#pragma once

#include <cstdint>

#include "engine/display/display_hooks.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"

// ---- Fonts and text, light matrices, sprites, debug drawing, developer
// overlays ------------------------------------------------------------------
#include "engine/display/console.h"
#include "engine/display/debugdraw.h"
#include "engine/display/font.h"
#include "engine/display/frametimegraph.h"
#include "engine/display/lightmatrix.h"
#include "engine/display/sprite.h"

// ---- Video with subtitles, splash screens (SPLA and SUBT resources) --------
#include "engine/display/video.h"

// ---- The device door: the modules that draw with the device themselves
// (actor meshes and their vertex shaders) send their calls through it ------
#include "engine/display/devseam.h"

// ---- Module start and stop ------------------------------------------------

// Starts the display module at engine start-up (called by zarInit); 1 on
// success, 0 when it cannot start (zarInit then fails).
int zInitDisplayModule();
// Stops the display module at engine shutdown (called by zarShutdown).
void zShutdownDisplayModule();

// ---- The display ------------------------------------------------------------

// Opens the display on the software device, stepping colour depth, Z depth
// and size down until a mode opens; 1 when open, 0 when nothing opened (or it
// was open already). Flags: ZDisplayFlags.
int32_t zdOpenDisplay(int32_t width, int32_t height, int32_t colourBits, int32_t zBits,
                      uint32_t flags);
// Releases the device and keeps its states for a later open.
void zdCloseDisplay();
// Any pointer may be null.
void zdGetDisplayMode(int32_t* width, int32_t* height, int32_t* colourBits, int32_t* zBits);
// The raster scan line, -1 when the device cannot tell.
int32_t zdGetScanLine();
// Always 60.
int32_t zdGetTargetFrameRate();
// A callback the ticker thread calls every 16 ms (on that thread); null removes it. 1.
int32_t zdSetDisplayThreadCallback(void (*callback)(void* argument), void* argument);

// ---- Frames -----------------------------------------------------------------

// Presents the back buffer, recovers a lost device (raising "_Resume"), clears
// for the next frame by render state 9. Flags bit 0: run zkUpdateSystem first.
// The new frame count, 0 without a device.
uint32_t zdPresentFrame(int32_t red, int32_t green, int32_t blue, int32_t alpha, uint32_t flags);
// Clears the current target: mask bits 0-3 colour, bit 4 depth, bit 5 stencil.
int32_t zdClear(int32_t red, int32_t green, int32_t blue, int32_t alpha, float depth,
                uint32_t stencil, uint32_t mask);
// 1, or 0 without a device or when the device refuses.
int32_t zdBeginScene();
void zdEndScene();
// Frames presented since module start.
uint32_t zdGetFrameCounter();

// ---- Font and light-matrix resources ----------------------------------------

// Installs (1) or withdraws (0) the FONT and LTMX resource handlers and the
// save-game messages' text printer; the module's start and shutdown call it.
void zRegisterFontAndLightMatrixHandlers(int install);
