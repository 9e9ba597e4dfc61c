// Debug GUI menus and their items.
#include <cstring>

#include "engine/gui/gui_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Keeps the linked list of menus in zGui.menus and the items stored inside each menu. Items live
// in a fixed array, so inserting or removing one shifts those behind it, and item pointers held by
// callers then refer to other entries. Adding an item with a sub-menu also links that sub-menu
// back to its parent, which deletion and shutdown rely on. Freeing a menu clears the references to
// it in the remaining menus and in zGui.
const char kMenuOwner[] = "GUI Menu";
const char kItemOwner[] = "GUI Item";

void setLabel(ZGuiItem* item, const char* label) {
  // strncpy adds no terminator when the label fills the space, so the last byte is set by hand
  // below. A null label becomes empty.
  std::strncpy(item->label, label ? label : "", ZGUI_LABELSIZE - 1);
  item->label[ZGUI_LABELSIZE - 1] = 0;
  // Measured after cutting, because drawMenu uses this stored width and does not measure again.
  item->labelWidth = int16_t(zGuiMeasure(item->label));
}

void fillItem(ZGuiMenu* menu, ZGuiItem* item, const char* label, int32_t data, ZGuiMenu* subMenu,
              uint16_t flags) {
  *item = ZGuiItem{};
  setLabel(item, label);
  item->flags = flags;
  item->subMenu = subMenu;
  item->data = data;
  // The sub-menu takes over the item's data, which is how zGuiFindMenu can find it. It has one
  // parent: the menu it was added to last.
  if (subMenu) {
    subMenu->parent = menu;
    subMenu->data = data;
  }
}

}  // namespace

ZGuiMenu* zGuiCreateMenu(uint32_t flags) {
  auto* menu = static_cast<ZGuiMenu*>(
      zkHeapAllocFillDebug(sizeof(ZGuiMenu), 0, __FILE__, __LINE__, 1 /* user */, kMenuOwner));
  if (!menu) return nullptr;
  menu->flags = flags;
  menu->listStyle = int32_t(flags & ZGUIMENU_LIST);
  menu->selected = -1;
  // Appended to the menu list.
  ZGuiMenu** link = &zGui.menus;
  ZGuiMenu* last = nullptr;
  // link ends on the pointer that must receive the new menu, so an empty list needs no special
  // case.
  while (*link) {
    last = *link;
    link = &(*link)->next;
  }
  *link = menu;
  menu->prev = last;
  return menu;
}

void zGuiFreeMenu(ZGuiMenu* menu) {
  if (!menu) return;
  if (menu->prev) menu->prev->next = menu->next;
  else if (zGui.menus == menu) zGui.menus = menu->next;
  if (menu->next) menu->next->prev = menu->prev;
  // Nothing may keep pointing at a freed menu.
  for (ZGuiMenu* m = zGui.menus; m; m = m->next) {
    for (int32_t i = 0; i < m->count; ++i)
      if (m->items[i].subMenu == menu) m->items[i].subMenu = nullptr;
    if (m->parent == menu) m->parent = nullptr;
  }
  if (zGui.mainMenu == menu) zGui.mainMenu = nullptr;
  // Falls back to the parent, which cannot be a freed menu, as the loop above clears such links.
  if (zGui.currentMenu == menu) zGui.currentMenu = menu->parent;
  zkHeapFree(menu);
}

void zGuiDeleteMenu(ZGuiMenu* menu) {
  if (!menu) return;
  // Sub-menus and sliders are deleted along with the menu only in input mode 0; otherwise just the
  // menu itself goes.
  if (menu->inputMode == 0) {
    for (int32_t i = 0; i < menu->count; ++i) {
      ZGuiItem& it = menu->items[i];
      if (it.subMenu) {
        ZGuiMenu* sub = it.subMenu;
        it.subMenu = nullptr;
        zGuiDeleteMenu(sub);
      } else if (it.flags & ZGUIITEM_BRACKETED) {
        for (ZGuiSlider* s = zGui.sliders; s;) {
          // Read before the slider may be deleted.
          ZGuiSlider* next = s->next;
          if (s->data == it.data) zGuiDeleteSlider(s);
          s = next;
        }
      }
    }
  }
  zGuiFreeMenu(menu);
}

void zGuiSetMainMenu(ZGuiMenu* menu) { zGui.mainMenu = menu; }
ZGuiMenu* zGuiGetMainMenu() { return zGui.mainMenu; }

ZGuiMenu* zGuiFindMenu(int32_t inputMode, int32_t data) {
  for (ZGuiMenu* m = zGui.menus; m; m = m->next)
    if (m->inputMode == inputMode && m->data == data) return m;
  return nullptr;
}

ZGuiItem* zGuiAddItem(ZGuiMenu* menu, const char* label, int32_t data, ZGuiMenu* subMenu, uint16_t flags) {
  if (!menu || menu->count >= ZGUI_MAXITEMS) return nullptr;
  ZGuiItem* item = &menu->items[menu->count++];
  fillItem(menu, item, label, data, subMenu, flags);
  menu->firstVisible = 0;
  menu->lastVisible = menu->count;
  return item;
}

ZGuiItem* zGuiInsertItem(ZGuiMenu* menu, ZGuiItem* previous, const char* label, int32_t data, ZGuiMenu* subMenu,
                         uint16_t flags) {
  if (!menu || menu->count >= ZGUI_MAXITEMS) return nullptr;
  int32_t at = 0;
  if (previous) {
    at = int32_t(previous - menu->items) + 1;
    // A previous item from outside this menu puts the new one at the end; a null previous puts it
    // at the front.
    if (at < 1 || at > menu->count) at = menu->count;
  }
  if (at >= menu->count) return zGuiAddItem(menu, label, data, subMenu, flags);
  std::memmove(&menu->items[at + 1], &menu->items[at], sizeof(ZGuiItem) * size_t(menu->count - at));
  ++menu->count;
  fillItem(menu, &menu->items[at], label, data, subMenu, flags);
  menu->lastVisible = menu->count;
  // Keeps the same item selected: inserting at 1 with 2 selected moves the selection to 3.
  if (menu->selected >= at) ++menu->selected;
  return &menu->items[at];
}

uint16_t zGuiSetItem(ZGuiItem* item, const char* label, int32_t data, ZGuiMenu* subMenu, uint16_t bits,
                     uint16_t mask) {
  if (!item) return mask;
  if (label) setLabel(item, label);
  // Zero data, like a null label or sub-menu, means "leave as it is", so this call cannot reset
  // them.
  if (data) item->data = data;
  if (subMenu) item->subMenu = subMenu;
  // Only bits in mask change: flags 5 with mask 3 and bits 2 give 4 | 2 = 6.
  item->flags = uint16_t((item->flags & ~mask) | (bits & mask));
  return mask;
}

void zGuiRemoveItem(ZGuiMenu* menu, ZGuiItem* item) {
  if (!menu || !item) return;
  int32_t at = int32_t(item - menu->items);
  if (at < 0 || at >= menu->count) return;
  std::memmove(&menu->items[at], &menu->items[at + 1], sizeof(ZGuiItem) * size_t(menu->count - at - 1));
  --menu->count;
  menu->items[menu->count] = ZGuiItem{};
  // Removing the last remaining item leaves -1, no selection.
  if (menu->selected >= menu->count) menu->selected = menu->count - 1;
  if (menu->lastVisible > menu->count) menu->lastVisible = menu->count;
  if (menu->firstVisible > menu->lastVisible) menu->firstVisible = 0;
}

ZGuiItem* zGuiDetachItem(ZGuiMenu* menu, ZGuiItem* item) {
  if (!menu || !item) return nullptr;
  int32_t at = int32_t(item - menu->items);
  if (at < 0 || at >= menu->count) return nullptr;
  // Copied before removal, which overwrites the slot. If the allocation fails, the menu is
  // unchanged; otherwise the copy is the caller's until zGuiAttachItem frees it.
  auto* copy = static_cast<ZGuiItem*>(zkHeapAllocDebug(sizeof(ZGuiItem), __FILE__, __LINE__, 1, kItemOwner));
  if (!copy) return nullptr;
  *copy = *item;
  zGuiRemoveItem(menu, item);
  return copy;
}

ZGuiItem* zGuiAttachItem(ZGuiMenu* menu, ZGuiItem* copy) {
  // When this returns null, the copy is not freed and stays with the caller.
  if (!menu || !copy || menu->count >= ZGUI_MAXITEMS) return nullptr;
  ZGuiItem* item = zGuiAddItem(menu, copy->label, copy->data, copy->subMenu, copy->flags);
  zkHeapFree(copy);
  return item;
}

int32_t zGuiGetItemCount(const ZGuiMenu* menu) { return menu ? menu->count : 0; }

ZGuiItem* zGuiGetItem(ZGuiMenu* menu, int32_t n) {
  if (!menu || n < 0 || n >= menu->count) return nullptr;
  return &menu->items[n];
}

// Searches depth first: an item's sub-menu is searched before the next item. Only bit 0 of
// recursive counts.
ZGuiItem* zGuiFindItem(ZGuiMenu* menu, int32_t data, int32_t recursive) {
  if (!menu) return nullptr;
  for (int32_t i = 0; i < menu->count; ++i) {
    ZGuiItem* it = &menu->items[i];
    if (it->data == data) return it;
    if ((recursive & 1) && it->subMenu && it->subMenu != menu) {
      if (ZGuiItem* found = zGuiFindItem(it->subMenu, data, recursive)) return found;
    }
  }
  return nullptr;
}

ZGuiMenu* zGuiFindItemMenu(ZGuiMenu* menu, const ZGuiItem* item) {
  if (!menu || !item) return nullptr;
  // Compares addresses, so item must point into a menu's own array; a detached copy is not found.
  if (item >= menu->items && item < menu->items + menu->count) return menu;
  for (int32_t i = 0; i < menu->count; ++i) {
    ZGuiMenu* sub = menu->items[i].subMenu;
    if (sub && sub != menu) {
      if (ZGuiMenu* found = zGuiFindItemMenu(sub, item)) return found;
    }
  }
  return nullptr;
}
