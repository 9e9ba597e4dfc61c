// Zarnel debug GUI: a small immediate-mode interface for developers, drawn
// over the game with a built-in 12-pixel bitmap font. Cascading menus of up to
// 64 items, sliders bound to numeric variables, its own input map of thirteen
// channels on the keyboard and pad 0, and drawing primitives in screen pixels
// (y downwards).
//
// Order of use: zInitGui once (it binds the keys), build the menus and set the
// main menu; zGuiOpen / zGuiClose alternate; while open, each frame run
// zGuiUpdate when the current menu's input mode is 0 (navigation) or
// zGuiUpdateSlider when it is 1 (slider editing), then draw between
// zGuiLockScreen and zGuiUnlockScreen. zShutdownGui at the end. Main thread only.
#pragma once

#include <cstdint>

struct ZFont;
struct ZGuiMenu;
struct ZInputMap;
struct ZInputChannel;

// ---- Records -----------------------------------------------------------------

enum : uint16_t {
  ZGUIITEM_SEPARATOR = 0x01,
  ZGUIITEM_DISABLED = 0x02,
  ZGUIITEM_TICKED = 0x04,
  ZGUIITEM_HIDDEN = 0x08,
  ZGUIITEM_BRACKETED = 0x10,  // an item that edits sliders: drawn between "[" and "]"
};

enum : uint32_t {
  ZGUIMENU_LIST = 0x01,    // a vertical list; clear: a bar whose entries drop down
  ZGUIMENU_ACTIVE = 0x04,  // set on the main menu when the GUI opens
  ZGUIMENU_HIDDEN = 0x08,  // an item leading here is not selected first
};

constexpr int ZGUI_MAXITEMS = 64;
constexpr int ZGUI_LABELSIZE = 30;  // 29 characters and a terminator

struct ZGuiItem {
  char label[ZGUI_LABELSIZE];
  uint16_t flags;  // ZGUIITEM_*
  ZGuiMenu* subMenu;
  int32_t data;    // the item's identifier
  int32_t spare;
  int16_t labelWidth;  // pixels in the built-in font
  int16_t spare2;
};

struct ZGuiMenu {
  int32_t inputMode;  // 0 navigation, 1 slider editing, more: frames to wait
  uint32_t flags;     // ZGUIMENU_*
  int32_t data;       // the data of the item it hangs under
  int32_t count;      // 0-64
  int32_t listStyle;  // flags bit 0 at creation
  ZGuiItem items[ZGUI_MAXITEMS];
  int32_t selected;   // -1 none
  int32_t firstVisible, lastVisible;  // the view: first and last-plus-one item
  ZGuiMenu* next;
  ZGuiMenu* prev;
  ZGuiMenu* parent;   // the menu whose item leads here; null for a top menu
};

enum : int32_t {
  ZGUISLIDER_FLOAT = 0,
  ZGUISLIDER_UINT = 1,
  ZGUISLIDER_INT = 2,
  ZGUISLIDER_USHORT = 3,
  ZGUISLIDER_SHORT = 4,
  ZGUISLIDER_UCHAR = 5,
  ZGUISLIDER_CHAR = 6,
};

struct ZGuiSlider;
// What a slider callback receives after a change: for float sliders the float
// step (negative for "Left"; the new value after "Deselect"), for the others
// the integer step in intChange.
struct ZGuiSliderEvent {
  int32_t type;  // ZGUISLIDER_*
  int32_t data;
  float change;
  int32_t intChange;
  void* user;
  void* variable;
};
typedef int (*ZGUISLIDERFUNC)(const ZGuiSliderEvent* event);

struct ZGuiSlider {
  void* variable;
  float minimum, maximum, defaultValue;
  int32_t steps;
  int32_t x, y, width;
  char label1[ZGUI_LABELSIZE];
  char label2[ZGUI_LABELSIZE];
  uint8_t active, current;
  int32_t type;  // ZGUISLIDER_*
  int32_t data;  // the identifier of the menu item it belongs to
  ZGUISLIDERFUNC callback;
  void* user;
  ZGuiSlider* next;
  ZGuiSlider* prev;
};

enum : int32_t { ZGUIEVENT_CHOSEN = 0, ZGUIEVENT_CLOSED = 1, ZGUIEVENT_SUBMENU = 2 };
struct ZGuiEvent {
  int32_t event;  // ZGUIEVENT_*
  int32_t data;
  ZGuiItem* item;
};
// The GUI callback; for "chosen" and "sub-menu" a non-zero answer closes the GUI.
typedef int (*ZGUIFUNC)(const ZGuiEvent* event);

// The GUI's input channels, in the order they are made.
enum : int {
  ZGUIINPUT_LEFT, ZGUIINPUT_RIGHT, ZGUIINPUT_UP, ZGUIINPUT_DOWN, ZGUIINPUT_SELECT, ZGUIINPUT_DESELECT,
  ZGUIINPUT_FASTER, ZGUIINPUT_SLOWER, ZGUIINPUT_EXIT, ZGUIINPUT_EXIT2, ZGUIINPUT_MOVEGUI, ZGUIINPUT_USER1,
  ZGUIINPUT_USER2, ZGUIINPUT_COUNT
};

// ---- Start and stop ------------------------------------------------------------

// Defaults, the 13-channel map and its bindings (through zInitGuiHAL), empty lists. 1.
int zInitGui();
// Binds the keys and pad 0's buttons (waiting up to ten input updates for pad 0).
void zInitGuiHAL();
// Deletes every menu and slider and destroys the input map.
void zShutdownGui();
// The GUI's input map and one of its channels (ZGUIINPUT_*); null before zInitGui.
ZInputMap* zGuiGetInputMap();
ZInputChannel* zGuiGetChannel(int which);

// ---- Menus and items -------------------------------------------------------------

// A new empty menu (flags ZGUIMENU_*) at the end of the menu list; null when
// the heap is exhausted.
ZGuiMenu* zGuiCreateMenu(uint32_t flags);
// Unlinks and frees a menu; in navigation mode also its sub-menus and the
// sliders of its bracketed items.
void zGuiDeleteMenu(ZGuiMenu* menu);
void zGuiSetMainMenu(ZGuiMenu* menu);
ZGuiMenu* zGuiGetMainMenu();
ZGuiMenu* zGuiGetCurrentMenu();
// The first menu in the list with this input mode and data, or null.
ZGuiMenu* zGuiFindMenu(int32_t inputMode, int32_t data);
// Appends an item (label cut to 29 characters); null when the menu is full.
ZGuiItem* zGuiAddItem(ZGuiMenu* menu, const char* label, int32_t data, ZGuiMenu* subMenu, uint16_t flags);
// Inserts after `previous` (null: first); null when the menu is full.
ZGuiItem* zGuiInsertItem(ZGuiMenu* menu, ZGuiItem* previous, const char* label, int32_t data, ZGuiMenu* subMenu,
                         uint16_t flags);
// Changes what is given (label null, data 0 and sub-menu null change nothing);
// flags = (flags & ~mask) | (bits & mask). Returns the mask.
uint16_t zGuiSetItem(ZGuiItem* item, const char* label, int32_t data, ZGuiMenu* subMenu, uint16_t bits,
                     uint16_t mask);
void zGuiRemoveItem(ZGuiMenu* menu, ZGuiItem* item);
// Removes the item and returns a heap copy of it (free it or attach it).
ZGuiItem* zGuiDetachItem(ZGuiMenu* menu, ZGuiItem* item);
// Appends a detached copy and frees the copy; null when the menu is full (the copy is kept).
ZGuiItem* zGuiAttachItem(ZGuiMenu* menu, ZGuiItem* copy);
int32_t zGuiGetItemCount(const ZGuiMenu* menu);
ZGuiItem* zGuiGetItem(ZGuiMenu* menu, int32_t n);
// The first item with that data; recursive bit 0: depth-first through sub-menus.
ZGuiItem* zGuiFindItem(ZGuiMenu* menu, int32_t data, int32_t recursive);
// The menu (this one or below it) that holds the item, or null.
ZGuiMenu* zGuiFindItemMenu(ZGuiMenu* menu, const ZGuiItem* item);

// ---- Sliders -----------------------------------------------------------------------

// Sliders bound to a variable of the named type; appended, inactive. The
// labels are copied (29 characters). Null when the heap is exhausted.
ZGuiSlider* zGuiCreateFloatSlider(int32_t x, int32_t y, int32_t width, float minimum, float maximum,
                                  float defaultValue, int32_t steps, float* variable, const char* label1,
                                  const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateUIntSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                 int32_t defaultValue, int32_t steps, uint32_t* variable, const char* label1,
                                 const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateIntSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                int32_t defaultValue, int32_t steps, int32_t* variable, const char* label1,
                                const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateUShortSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                   int32_t defaultValue, int32_t steps, uint16_t* variable, const char* label1,
                                   const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateShortSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                  int32_t defaultValue, int32_t steps, int16_t* variable, const char* label1,
                                  const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateUCharSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                  int32_t defaultValue, int32_t steps, uint8_t* variable, const char* label1,
                                  const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
ZGuiSlider* zGuiCreateCharSlider(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum,
                                 int32_t defaultValue, int32_t steps, int8_t* variable, const char* label1,
                                 const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user);
void zGuiDeleteSlider(ZGuiSlider* slider);
// Writes the slider's value into the label of its menu item (after the last ':').
void zGuiUpdateSliderLabel(ZGuiSlider* slider);
ZGuiSlider* zGuiGetCurrentSlider();

// ---- Open, close, per-frame update --------------------------------------------------

// Opens on the main menu; 0 when no menu exists; the open flag when already open.
int zGuiOpen(ZGUIFUNC callback);
// Closes; the GUI callback's answer to "closed" (0 without a callback).
int zGuiClose();
int zGuiIsOpen();
// One frame of menu navigation on the current menu.
void zGuiUpdate();
// One frame of slider editing.
void zGuiUpdateSlider();

// ---- Drawing (screen pixels, y downwards) ---------------------------------------------

void zGuiLockScreen();
void zGuiUnlockScreen();
void zGuiDrawMenu(ZGuiMenu* menu, int32_t x, int32_t y);
void zGuiDrawSlider(ZGuiSlider* slider);
void zGuiDrawRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
enum : int32_t { ZGUIBEVEL_RAISED = 0, ZGUIBEVEL_SUNKEN = 1, ZGUIBEVEL_OUTLINE = 2, ZGUIBEVEL_DOUBLERAISED = 3,
                 ZGUIBEVEL_DOUBLESUNKEN = 4 };
void zGuiDrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, int32_t r, int32_t g, int32_t b);
void zGuiDrawGroove(int32_t x, int32_t y, int32_t length, int32_t r, int32_t g, int32_t b);
void zGuiDrawVerticalGroove(int32_t x, int32_t y, int32_t length, int32_t r, int32_t g, int32_t b);
enum : int32_t { ZGUIICON_SUBMENU = 0, ZGUIICON_TICK = 1, ZGUIICON_MOREABOVE = 2, ZGUIICON_MOREBELOW = 3 };
void zGuiDrawIcon(int32_t icon, int32_t x, int32_t y);
// font null: the built-in font.
void zGuiDrawText(ZFont* font, int32_t x, int32_t y, const char* text);
void zGuiDrawTextCentred(ZFont* font, int32_t x0, int32_t x1, int32_t y, const char* text);
void zGuiDrawTextRight(ZFont* font, int32_t x, int32_t y, const char* text);
int32_t zGuiGetTextWidth(ZFont* font, const char* text);

// ---- Colours, alpha, position -----------------------------------------------------------

enum : int32_t {
  ZGUICOLOUR_TEXT = 0, ZGUICOLOUR_BACKGROUND = 1, ZGUICOLOUR_MENUTEXT = 2, ZGUICOLOUR_FRAME = 3,
  ZGUICOLOUR_SPARE4 = 4, ZGUICOLOUR_SPARE5 = 5, ZGUICOLOUR_HIGHLIGHTTEXT = 6, ZGUICOLOUR_HIGHLIGHT = 7,
};
// Slot 0-7 (any other slot sets slot 0).
void zGuiSetColour(int32_t slot, int32_t r, int32_t g, int32_t b);
void zGuiGetColour(int32_t slot, int32_t* r, int32_t* g, int32_t* b);
// Each component plus the offset, clamped to 0-255.
void zGuiAdjustColour(int32_t r, int32_t g, int32_t b, int32_t* outR, int32_t* outG, int32_t* outB, int32_t offset);
void zGuiSetAlpha(int32_t alpha);
void zGuiSetPosition(int32_t x, int32_t y);
void zGuiGetPosition(int32_t* x, int32_t* y);
// Transparent text: "0" pixels are not drawn.
void zGuiSetTransparentText(int32_t transparent);
