/*
 * Builds the developer menu tree for the current game state, runs the debug GUI over it and hands
 * chosen items back to the code that described them. Update drives it all: a rebuild request
 * closes the old tree, opens an empty one and lets the current state and TheDebug fill it through
 * the builder calls. Those calls find a menu by the CRC of its name, while AddSubMenu and
 * AddSeparator work from lastSlot_, so CreateMenu must come first. Choices come back through
 * GuiCallback to OnGuiEvent. Slots, submenus and bound items sit in fixed tables whose counts Open
 * and Close reset.
 */
#include "game/devtools/debugmenugui.h"

#include <cstdio>

#include "engine/gui/zgui.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "game/devtools/debug.h"
#include "game/shell/control.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"

CDebugMenuGui* TheDebugMenuGui = nullptr;

int32_t DebugMenuSwitch = 0;

namespace {
// zGuiOpen is given this plain function, which reaches the object through the global and answers 0
// once the destructor has cleared it.
int GuiCallback(const ZGuiEvent* e) {
  return TheDebugMenuGui != nullptr ? TheDebugMenuGui->OnGuiEvent(e->event, e->item) : 0;
}
uint32_t Hash(const char* text) { return text != nullptr ? zkStringCRC(text) : 0u; }
}  // namespace

void SetMenuItemTicked(ZGuiItem* item, bool ticked) {
  if (item != nullptr) zGuiSetItem(item, nullptr, 0, nullptr, ticked ? ZGUIITEM_TICKED : 0, ZGUIITEM_TICKED);
}

void SetMenuItemEnabled(ZGuiItem* item, bool enabled) {
  // The engine flag has the opposite sense, so enabling passes 0 and disabling passes the bit.
  if (item != nullptr) zGuiSetItem(item, nullptr, 0, nullptr, enabled ? 0 : ZGUIITEM_DISABLED, ZGUIITEM_DISABLED);
}

CDebugMenuGui::~CDebugMenuGui() {
  // Close returns at once while open is 0, so it is forced on here; rootMenu then decides whether
  // there is any GUI to take down.
  open = 1;
  Close();
  if (TheDebugMenuGui == this) TheDebugMenuGui = nullptr;
}

bool CDebugMenuGui::Building() const { return DebugMenuSwitch != 0 && open != 0 && rootMenu != nullptr; }

void CDebugMenuGui::CreateMenu(const char* name, DebugMenuHandler handler, void* owner) {
  if (!Building() || name == nullptr) return;
  // A known name keeps its slot and menu and only gets a new handler and owner. Either way it
  // becomes the menu that the next AddSubMenu and AddSeparator calls work on.
  DebugMenuSlot* slot = FindMenu(name);
  if (slot == nullptr) {
    if (slotCount >= kMenuSlots) return;
    slot = &slots[slotCount++];
    slot->nameHash = Hash(name);
    slot->menu = zGuiCreateMenu(ZGUIMENU_LIST);
    if (slot->menu != nullptr) zGuiAddItem(rootMenu, name, -1, slot->menu, 0);
  }
  slot->handler = handler;
  slot->owner = owner;
  lastSlot_ = int32_t(slot - slots);
}

void CDebugMenuGui::AddSubMenu(const char* label, const char* parent) {
  if (!Building() || label == nullptr || lastSlot_ < 0 || subMenuCount_ >= kSubMenus) return;
  ZGuiMenu* parentMenu = slots[lastSlot_].menu;
  // Only submenus of the current slot are searched, so equal labels under different menus don't
  // clash. An unknown parent leaves the new submenu at the menu's top level.
  if (parent != nullptr)
    for (int32_t i = 0; i < subMenuCount_; ++i)
      if (subMenus_[i].slot == lastSlot_ && subMenus_[i].labelHash == Hash(parent)) parentMenu = subMenus_[i].menu;
  if (parentMenu == nullptr) return;
  ZGuiMenu* menu = zGuiCreateMenu(ZGUIMENU_LIST);
  if (menu == nullptr) return;
  zGuiAddItem(parentMenu, label, -1, menu, 0);
  subMenus_[subMenuCount_++] = SubMenu{lastSlot_, Hash(label), menu};
}

// An unknown menu gives null and leaves slotOut unwritten. An unknown parent falls back to the
// menu's top level, so the item still appears.
ZGuiMenu* CDebugMenuGui::ParentMenu(const char* menu, const char* parent, int32_t* slotOut) {
  DebugMenuSlot* slot = FindMenu(menu);
  if (slot == nullptr) return nullptr;
  const int32_t index = int32_t(slot - slots);
  *slotOut = index;
  if (parent == nullptr) return slot->menu;
  for (int32_t i = 0; i < subMenuCount_; ++i)
    if (subMenus_[i].slot == index && subMenus_[i].labelHash == Hash(parent)) return subMenus_[i].menu;
  return slot->menu;
}

ZGuiItem* CDebugMenuGui::AddItem(const char* label, int32_t id, const char* menu, const char* parent, bool ticked,
                                 bool enabled, int32_t group) {
  if (!Building() || label == nullptr) return nullptr;
  int32_t slot = -1;
  ZGuiMenu* m = ParentMenu(menu, parent, &slot);
  if (m == nullptr) return nullptr;
  if (zGuiGetItemCount(m) >= ZGUI_MAXITEMS) return nullptr;
  uint16_t flags = 0;
  if (ticked) flags |= ZGUIITEM_TICKED;
  if (!enabled) flags |= ZGUIITEM_DISABLED;
  ZGuiItem* item = zGuiAddItem(m, label, id, nullptr, flags);
  // The group is stored plus one because 0 marks an item without a group: group 0 becomes 1 and
  // group -1 becomes 0.
  if (item != nullptr) item->spare = group >= 0 ? group + 1 : 0;
  ++counters[0];
  return item;
}

ZGuiItem* CDebugMenuGui::AddGroupItem(const char* label, int32_t id, const char* menu, const char* parent,
                                      bool ticked, bool enabled, int32_t group) {
  // The base lets a builder number its groups from 0 without meeting earlier ones: with groupBase
  // 10, group 2 becomes 12 and is stored as 13.
  return AddItem(label, id, menu, parent, ticked, enabled, group + groupBase);
}

ZGuiItem* CDebugMenuGui::AddTextItem(const char* label, int32_t id, const char* menu, const char* parent,
                                     int32_t* word) {
  ZGuiItem* item = AddItem(label, id, menu, parent, word != nullptr && *word != 0, true, -1);
  // The raw pointer is written on each choice, so the word must outlive the menus. With 128 items
  // bound, further ones are still added but have no word to flip.
  if (item != nullptr && word != nullptr && boundCount_ < kBoundItems) bound_[boundCount_++] = BoundItem{item, word};
  return item;
}

ZGuiItem* CDebugMenuGui::AddIntSlider(const char* label, int32_t id, const char* menu, const char* parent,
                                      int32_t* variable, int32_t /*step*/) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %d", label != nullptr ? label : "", variable != nullptr ? *variable : 0);
  return AddItem(text, id, menu, parent, false, true, -1);
}

ZGuiItem* CDebugMenuGui::AddFloatSlider(const char* label, int32_t id, const char* menu, const char* parent,
                                        float* variable, float /*step*/) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %.2f", label != nullptr ? label : "",
                variable != nullptr ? double(*variable) : 0.0);
  return AddItem(text, id, menu, parent, false, true, -1);
}

void CDebugMenuGui::AddSeparator(const char* parent) {
  if (!Building() || lastSlot_ < 0) return;
  int32_t slot = -1;
  ZGuiMenu* m = ParentMenu(nullptr, parent, &slot);
  if (m == nullptr) m = slots[lastSlot_].menu;
  if (m != nullptr) zGuiAddItem(m, "", -1, nullptr, ZGUIITEM_SEPARATOR);
}

void CDebugMenuGui::Open() {
  if (open) return;
  open = 1;
  counters[0] = counters[1] = counters[2] = 0;
  groupBase = 0;
  slotCount = 0;
  subMenuCount_ = 0;
  boundCount_ = 0;
  // With -1, AddSubMenu and AddSeparator do nothing until CreateMenu has picked a slot.
  lastSlot_ = -1;
  zInitGui();
  rootMenu = zGuiCreateMenu(0);
  zGuiSetMainMenu(rootMenu);
}

void CDebugMenuGui::Close() {
  if (!open) return;
  // The destructor can get here without a tree; the GUI calls are then skipped.
  const bool started = rootMenu != nullptr;
  if (started) zGuiClose();
  if (CurrentController >= 0 && CurrentController < 4) Controllers[CurrentController].LockOutChannel(18, 0.5f);
  open = 0;
  if (started) {
    zGuiDeleteMenu(rootMenu);
    zShutdownGui();
  }
  rootMenu = nullptr;
  slotCount = 0;
  subMenuCount_ = 0;
  // lastSlot_ may go stale here, since Building refuses builder calls until Open resets it.
  boundCount_ = 0;
}

void CDebugMenuGui::AddContinuationMenu(DebugMenuSlot* slot) {
  // Exactly 30000 items still fit; at 30001 a new page is chained, and later AddItem calls for
  // this name land there because the slot now points to it.
  if (slot == nullptr || slot->menu == nullptr || zGuiGetItemCount(slot->menu) <= kContinuationLimit) return;
  ZGuiMenu* more = zGuiCreateMenu(1);
  if (more == nullptr) return;
  zGuiAddItem(slot->menu, "More...", -1, more, 0);
  slot->menu = more;
}

DebugMenuSlot* CDebugMenuGui::FindMenu(const char* name) {
  if (name == nullptr) return nullptr;
  const uint32_t h = Hash(name);
  for (int32_t i = 0; i < slotCount; ++i)
    if (slots[i].nameHash == h) return &slots[i];
  return nullptr;
}

int32_t CDebugMenuGui::OnGuiEvent(int32_t event, ZGuiItem* item) {
  if (event != ZGUIEVENT_CHOSEN || item == nullptr) return 0;
  // Bound words flip before the handler runs, so it sees the new value: 0 becomes 1, and 5 becomes
  // 0.
  for (int32_t i = 0; i < boundCount_; ++i)
    if (bound_[i].item == item) {
      *bound_[i].word = *bound_[i].word != 0 ? 0 : 1;
      SetMenuItemTicked(item, *bound_[i].word != 0);
    }
  for (int32_t s = 0; s < slotCount; ++s) {
    ZGuiMenu* holder = zGuiFindItemMenu(slots[s].menu, item);
    if (holder == nullptr) continue;
    // Grouped items act as radio buttons, but only within the menu that holds the chosen item; the
    // same group number elsewhere is left alone.
    if (item->spare != 0)
      for (int32_t k = 0; k < zGuiGetItemCount(holder); ++k) {
        ZGuiItem* other = zGuiGetItem(holder, k);
        if (other->spare == item->spare) SetMenuItemTicked(other, other == item);
      }
    // Items added with id -1 never reach a handler.
    if (item->data != -1 && slots[s].handler != nullptr) return slots[s].handler(item, slots[s].owner);
    return 0;
  }
  return 0;
}

void CDebugMenuGui::Update() {
  if (rebuild) {
    // Open returns early while a tree exists, so the old one has to go first. With the switch off
    // or no current state, the menus stay closed.
    Close();
    if (DebugMenuSwitch && TheGameStateStack != nullptr && TheGameStateStack->current != nullptr) {
      Open();
      TheGameStateStack->current->BuildDebugMenu();
      if (TheDebug != nullptr) TheDebug->BuildDebugMenu();
    }
    rebuild = 0;
  }
  if (!open || !DebugMenuSwitch) return;
  // Returning after zGuiOpen keeps the press that opened the menus from also meeting the exit test
  // below in the same call.
  if (!zGuiIsOpen()) {
    // Escape shares the GUI's exit channel but is the game's own back and
    // pause key: only the other bindings (F10, the pad's) open the menus.
    ZInputChannel* exitKey = zGuiGetChannel(ZGUIINPUT_EXIT);
    if (exitKey != nullptr && exitKey->edge && exitKey->value != 0 && !ziKeyboardKeyDown(ziKeyScanCode(ZIK_ESCAPE)))
      zGuiOpen(GuiCallback);
    return;
  }
  ZGuiMenu* current = zGuiGetCurrentMenu();
  if (current != nullptr && current->inputMode == 1)
    zGuiUpdateSlider();
  else
    zGuiUpdate();
  // The update above may itself have closed the GUI, so this is asked again before drawing.
  if (!zGuiIsOpen()) return;
  int32_t x = 0, y = 0;
  zGuiGetPosition(&x, &y);
  zGuiLockScreen();
  zGuiDrawMenu(zGuiGetMainMenu(), x, y);
  zGuiUnlockScreen();
  // The exit input (F10, Escape, or an item whose handler asked for it)
  // closes the menus; the game gets its input back.
  ZInputChannel* exitKey = zGuiGetChannel(ZGUIINPUT_EXIT);
  ZInputChannel* exitPad = zGuiGetChannel(ZGUIINPUT_EXIT2);
  if ((exitKey != nullptr && exitKey->value != 0) || (exitPad != nullptr && exitPad->value != 0)) {
    // Only the display ends here: open and rootMenu stay set, so the next opening shows the same
    // tree without a rebuild.
    zGuiClose();
    if (CurrentController >= 0 && CurrentController < 4) Controllers[CurrentController].LockOutAllChannels(0.2f);
    zkPrintf("CDebugMenuGui::Update: menus closed\n");
  }
}
