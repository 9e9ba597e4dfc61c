// The debug GUI's state: start and stop, input channels, open and close,
// colours and position.
#include <cstring>

#include "engine/gui/gui_internal.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"

// Holds the one state object that the GUI's files share and controls its life. zInitGui creates
// the input map and channels, and zInitGuiHAL binds keys and pad buttons to them. zGuiOpen then
// takes the input focus and starts at the main menu, and zGuiClose gives the focus back and
// reports to the callback. zShutdownGui frees menus, sliders and the map, and resets the state.
ZGuiState zGui;

namespace {

struct ChannelBinding {
  const char* name;
  uint32_t mode;
};
// Created in this order; every channel is driven by the random generator only
// when it asks for such channels.
const ChannelBinding kChannels[ZGUIINPUT_COUNT] = {
    {"Left", ZINPUTMODE_REPEAT},      {"Right", ZINPUTMODE_REPEAT},    {"Up", ZINPUTMODE_REPEAT},
    {"Down", ZINPUTMODE_REPEAT},      {"Select", ZINPUTMODE_REPEAT},   {"Deselect", ZINPUTMODE_ONESHOT},
    {"Faster", 0},                    {"Slower", 0},                   {"Exit", ZINPUTMODE_ONESHOT},
    {"Exit(2nd)", ZINPUTMODE_ONESHOT}, {"MoveGui", 0},                 {"User1", 0},
    {"User2", 0},
};

// Keyboard key numbers and pad 0 key numbers of each channel (0 ends a list).
struct Binding {
  int channel;
  uint32_t keys[2];
  uint32_t pad[2];
};
// Each row names its channel, so row order is free. Escape feeds both "Deselect" and "Exit", and
// "Exit(2nd)" has no row here.
const Binding kBindings[] = {
    {ZGUIINPUT_LEFT, {ZIK_LEFT, 0}, {163, 0}},
    {ZGUIINPUT_RIGHT, {ZIK_RIGHT, 0}, {164, 0}},
    {ZGUIINPUT_UP, {ZIK_UP, 0}, {165, 0}},
    {ZGUIINPUT_DOWN, {ZIK_DOWN, 0}, {166, 0}},
    {ZGUIINPUT_SELECT, {ZIK_RETURN, 0}, {171, 0}},
    {ZGUIINPUT_DESELECT, {ZIK_ESCAPE, 0}, {172, 0}},
    {ZGUIINPUT_FASTER, {ZIK_LSHIFT, ZIK_RSHIFT}, {178, 0}},
    {ZGUIINPUT_SLOWER, {ZIK_LCONTROL, ZIK_RCONTROL}, {175, 0}},
    {ZGUIINPUT_EXIT, {ZIK_F10, ZIK_ESCAPE}, {182, 181}},
    {ZGUIINPUT_MOVEGUI, {ZIK_NUMPAD0, 0}, {173, 0}},
    {ZGUIINPUT_USER1, {ZIK_NUMPAD1, 0}, {176, 0}},
    {ZGUIINPUT_USER2, {ZIK_NUMPAD2, 0}, {179, 0}},
};

}  // namespace

int32_t zGuiInput(int which) {
  ZInputChannel* c = (which >= 0 && which < ZGUIINPUT_COUNT) ? zGui.channels[which] : nullptr;
  return c ? c->value : 0;
}

int32_t zGuiHeld(int which) {
  ZInputChannel* c = (which >= 0 && which < ZGUIINPUT_COUNT) ? zGui.channels[which] : nullptr;
  // Between repeats the value can be 0 while pressCount stays above 0, so both are checked.
  return c && (c->value || c->pressCount > 0) ? 1 : 0;
}

void zGuiSetInput(int which, int32_t value) {
  ZInputChannel* c = (which >= 0 && which < ZGUIINPUT_COUNT) ? zGui.channels[which] : nullptr;
  if (c) c->value = value;
}

void zGuiWaitForExitRelease() {
  // These are real input updates, so other channels move on as well. Missing channels read 0 and
  // end the wait at once.
  for (int i = 0; i < 60 && (zGuiInput(ZGUIINPUT_EXIT) || zGuiInput(ZGUIINPUT_EXIT2)); ++i)
    ziUpdate(1.0f / 60.0f);
}

ZInputMap* zGuiGetInputMap() { return zGui.map; }
ZInputChannel* zGuiGetChannel(int which) {
  return (which >= 0 && which < ZGUIINPUT_COUNT) ? zGui.channels[which] : nullptr;
}

int zInitGui() {
  // Overwrites the state without freeing anything, so menus and sliders from an earlier run must
  // be shut down first.
  zGui = ZGuiState{};
  zGui.map = ziCreateMap(ZGUIINPUT_COUNT);
  // Without a map the channels stay null; the GUI still starts and its inputs read 0.
  if (zGui.map) {
    for (int i = 0; i < ZGUIINPUT_COUNT; ++i)
      zGui.channels[i] = ziCreateChannel(zGui.map, kChannels[i].name, ZINPUTCHANNEL_DIGITAL,
                                         kChannels[i].mode | ZINPUTMODE_RANDOMOPT, 0, 0, 0);
  }
  zInitGuiHAL();
  return 1;
}

void zInitGuiHAL() {
  zkPrintf("zInitGuiHAL\n");
  int port = ziGetPadPort(0);
  // A port of -1 means no pad was found yet; up to ten input updates give it time to appear.
  for (int test = 0; port == -1 && test < 10; ++test) {
    zkPrintf("zInitGuiHAL: Test pad %d\n", test);
    ziUpdate(1.0f / 60.0f);
    port = ziGetPadPort(0);
  }
  for (const Binding& b : kBindings) {
    ZInputChannel* c = zGui.channels[b.channel];
    if (!c) continue;
    for (uint32_t key : b.keys)
      if (key) ziBindInput(c, ziMakeCode(key), 0);
    // Without pad 0 the pad bindings read nothing.
    uint32_t device = port >= 0 ? uint32_t(port) : uint32_t(ZINPUT_NODEVICE);
    for (uint32_t key : b.pad)
      if (key) ziBindInput(c, ziMakeCode(key, device), 0);
  }
  // Forgets any screen lock still held, so call this outside a lock.
  std::memset(zGui.savedStates, 0, sizeof zGui.savedStates);
  zGui.savedProjection = 0;
  zGui.lockCount = 0;
}

void zShutdownGui() {
  // Top menus take their sub-menus with them; whatever is left is freed alone.
  for (;;) {
    // Starts again from the head each time, since deleting one menu can remove others from the
    // list. Menus whose parents form a loop have no top and are left to the plain loop below.
    ZGuiMenu* top = zGui.menus;
    while (top && top->parent) top = top->next;
    if (!top) break;
    zGuiDeleteMenu(top);
  }
  while (zGui.menus) zGuiFreeMenu(zGui.menus);
  while (zGui.sliders) zGuiDeleteSlider(zGui.sliders);
  ziDestroyMap(zGui.map);
  zGui = ZGuiState{};
}

// Disabled items are not skipped, so one can be the first selection.
int32_t zGuiFirstSelectable(const ZGuiMenu* menu) {
  if (!menu) return -1;
  for (int32_t i = 0; i < menu->count; ++i) {
    const ZGuiItem& it = menu->items[i];
    if (it.flags & (ZGUIITEM_SEPARATOR | ZGUIITEM_HIDDEN)) continue;
    if (it.subMenu && (it.subMenu->flags & ZGUIMENU_HIDDEN)) continue;
    return i;
  }
  return -1;
}

int zGuiNotify(int32_t event, ZGuiItem* item) {
  if (!zGui.callback) return 0;
  ZGuiEvent e{event, item ? item->data : 0, item};
  int answer = zGui.callback(&e);
  // The wait comes first, because it runs until "Exit" reads 0 and would undo a value set before
  // it. The closed event is left out, as the GUI is already closing then.
  if (answer && event != ZGUIEVENT_CLOSED) {
    zGuiWaitForExitRelease();
    zGuiSetInput(ZGUIINPUT_EXIT, 1);
  }
  return answer;
}

int zGuiOpen(ZGUIFUNC callback) {
  if (!zGui.menus) return 0;
  // A second open keeps the first callback and the current selection.
  if (zGui.open) return zGui.open;
  zGui.callback = callback;
  ziSetFocusMap(zGui.map);
  zGui.open = 1;
  // A key still held from opening must not close the GUI at once.
  if (zGui.channels[ZGUIINPUT_EXIT]) ziResetChannel(zGui.channels[ZGUIINPUT_EXIT]);
  if (zGui.channels[ZGUIINPUT_EXIT2]) ziResetChannel(zGui.channels[ZGUIINPUT_EXIT2]);
  zGui.currentMenu = zGui.mainMenu;
  if (zGui.mainMenu) {
    zGui.mainMenu->flags |= ZGUIMENU_ACTIVE;
    // Stays at -1 when the menu has no selectable item.
    zGui.mainMenu->selected = zGuiFirstSelectable(zGui.mainMenu);
  }
  zGuiRefreshSliderLabels();
  return 1;
}

int zGuiClose() {
  // Waits while the GUI's map still has the focus, so the key that closed the GUI is not passed on
  // while held, for up to a second.
  zGuiWaitForExitRelease();
  ziSetFocusMap(nullptr);
  zGui.open = 0;
  for (ZGuiSlider* s = zGui.sliders; s; s = s->next) {
    if (!s->active) continue;
    s->active = 0;
    s->current = 0;
    // An active slider had put the menu in another input mode; 0 returns it to normal, which
    // zGuiDeleteMenu also needs to delete sub-menus.
    if (zGui.currentMenu) zGui.currentMenu->inputMode = 0;
  }
  zGui.currentSlider = nullptr;
  // Sent last, so the callback already sees the GUI as closed.
  return zGuiNotify(ZGUIEVENT_CLOSED, nullptr);
}

int zGuiIsOpen() { return zGui.open; }
ZGuiMenu* zGuiGetCurrentMenu() { return zGui.currentMenu; }

void zGuiSetColour(int32_t slot, int32_t r, int32_t g, int32_t b) {
  // A slot outside 0-7 falls back to slot 0, the text colour. Values are stored as given and
  // clamped when drawn.
  if (slot < 0 || slot > 7) slot = 0;
  zGui.colours[slot][0] = r;
  zGui.colours[slot][1] = g;
  zGui.colours[slot][2] = b;
}

void zGuiGetColour(int32_t slot, int32_t* r, int32_t* g, int32_t* b) {
  if (slot < 0 || slot > 7) slot = 0;
  if (r) *r = zGui.colours[slot][0];
  if (g) *g = zGui.colours[slot][1];
  if (b) *b = zGui.colours[slot][2];
}

void zGuiAdjustColour(int32_t r, int32_t g, int32_t b, int32_t* outR, int32_t* outG, int32_t* outB,
                      int32_t offset) {
  // Same limits as in drawing: 250 + 20 gives 255, and 10 - 20 gives 0.
  auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  if (outR) *outR = clamp(r + offset);
  if (outG) *outG = clamp(g + offset);
  if (outB) *outB = clamp(b + offset);
}

// Affects rectangle fills only; bevels, grooves and text are drawn with alpha 255.
void zGuiSetAlpha(int32_t alpha) { zGui.alpha = alpha; }
void zGuiSetPosition(int32_t x, int32_t y) {
  zGui.x = x;
  zGui.y = y;
}
void zGuiGetPosition(int32_t* x, int32_t* y) {
  if (x) *x = zGui.x;
  if (y) *y = zGui.y;
}
// With 0, built-in text also fills its background from colour slot 1. Menus switch to transparent
// while drawing and then restore this setting.
void zGuiSetTransparentText(int32_t transparent) { zGui.transparentText = transparent; }
