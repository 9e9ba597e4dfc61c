// What the debug GUI's files share (never included from another module).
#pragma once

#include <cstdint>

#include "engine/gui/zgui.h"

// A bitmap of the built-in font or an icon: width x 12 characters "0"/"1",
// row by row from the top.
struct ZGuiGlyph {
  int32_t width;
  const char* bits;
};
constexpr int ZGUI_FONTHEIGHT = 12;
extern const ZGuiGlyph zGuiFontGlyphs[95];  // codes 32-126
extern const ZGuiGlyph zGuiIcons[4];

struct ZGuiState {
  int32_t x = 30, y = 30;
  int32_t alpha = 255;
  int32_t colours[8][3] = {{255, 255, 255}, {0, 0, 0},       {0, 0, 0},       {180, 140, 100},
                           {0, 0, 0},       {115, 189, 183}, {255, 255, 255}, {0, 0, 127}};
  int32_t transparentText = 0;
  ZInputMap* map = nullptr;
  ZInputChannel* channels[ZGUIINPUT_COUNT] = {};
  ZGuiMenu* menus = nullptr;  // first of the menu list
  ZGuiMenu* mainMenu = nullptr;
  ZGuiMenu* currentMenu = nullptr;
  ZGuiSlider* sliders = nullptr;
  ZGuiSlider* currentSlider = nullptr;
  int32_t open = 0;
  ZGUIFUNC callback = nullptr;
  uint32_t savedStates[4][2] = {};
  int32_t savedProjection = 0;
  int32_t lockCount = 0;
};
extern ZGuiState zGui;

// The value of one of the GUI's channels (0 before zInitGui).
int32_t zGuiInput(int which);
// 1 while a channel's input is held, between its repeats too.
int32_t zGuiHeld(int which);
// Sets a channel's value (the closing rule sets "Exit").
void zGuiSetInput(int which, int32_t value);
// Runs the input update (1/60 s) until "Exit" and "Exit(2nd)" read 0, for at
// most a second of updates, so that a key held down cannot hang the game.
void zGuiWaitForExitRelease();
// The first item of a menu that is neither separator nor hidden and does not
// lead to a hidden menu; -1 when none.
int32_t zGuiFirstSelectable(const ZGuiMenu* menu);
// Calls the GUI callback with an event; a non-zero answer for "chosen" or
// "sub-menu" closes the GUI (by setting "Exit" once the keys are released).
int zGuiNotify(int32_t event, ZGuiItem* item);
// The label width of a text in the built-in font.
int32_t zGuiMeasure(const char* text);
// Unlinks and frees one menu alone (no sub-menus or sliders), clearing every
// reference to it.
void zGuiFreeMenu(ZGuiMenu* menu);
// Refreshes every slider's label.
void zGuiRefreshSliderLabels();
