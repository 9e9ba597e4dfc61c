// Debug GUI menu navigation, one frame at a time.
#include "engine/gui/gui_internal.h"
#include "engine/input/zinput.h"

namespace {

bool skippedInBar(const ZGuiItem& it) { return (it.flags & (ZGUIITEM_SEPARATOR | ZGUIITEM_HIDDEN)) != 0; }
// In a list the selection passes over items whose flags are exactly one of these.
bool skippedInList(const ZGuiItem& it) { return it.flags == ZGUIITEM_SEPARATOR || it.flags == ZGUIITEM_HIDDEN; }

// The next (step 1) or previous (-1) entry of a bar, wrapping, skipping
// separators and hidden items; the selection itself when nothing else qualifies.
int32_t barStep(const ZGuiMenu* m, int32_t from, int step) {
  if (m->count <= 0) return -1;
  int32_t i = from;
  for (int32_t n = 0; n < m->count; ++n) {
    i = (i + step + m->count) % m->count;
    if (!skippedInBar(m->items[i])) return i;
  }
  return from;
}

int32_t viewSize(const ZGuiMenu* m) {
  int32_t n = m->lastVisible - m->firstVisible;
  return n > 0 ? n : m->count;
}

void enter(ZGuiMenu* sub, int32_t selection) {
  zGui.currentMenu = sub;
  sub->selected = selection;
  sub->firstVisible = 0;
  sub->lastVisible = sub->count;
}

void consume(int which) {
  if (ZInputChannel* c = zGuiGetChannel(which)) ziResetChannel(c);
}

void moveDown(ZGuiMenu* m) {
  const int32_t size = viewSize(m);
  for (int32_t n = 0; n < m->count; ++n) {
    ++m->selected;
    if (m->selected >= m->count) {
      m->selected = 0;
      m->firstVisible = 0;
      m->lastVisible = size < m->count ? size : m->count;
    }
    // The last visible row shows the more-below arrow while rows follow.
    if (m->lastVisible < m->count && m->selected >= m->lastVisible - 1) {
      int32_t shift = m->selected - (m->lastVisible - 1) + 1;
      if (m->lastVisible + shift > m->count) shift = m->count - m->lastVisible;
      m->firstVisible += shift;
      m->lastVisible += shift;
    }
    if (!skippedInList(m->items[m->selected])) break;
  }
}

void moveUp(ZGuiMenu* m) {
  const int32_t size = viewSize(m);
  for (int32_t n = 0; n < m->count; ++n) {
    --m->selected;
    if (m->selected < 0) {
      m->selected = m->count - 1;
      m->lastVisible = m->count;
      m->firstVisible = m->count - size > 0 ? m->count - size : 0;
    }
    if (m->firstVisible > 0 && m->selected <= m->firstVisible) {
      int32_t shift = m->firstVisible - m->selected + 1;
      if (shift > m->firstVisible) shift = m->firstVisible;
      m->firstVisible -= shift;
      m->lastVisible -= shift;
    }
    if (!skippedInList(m->items[m->selected])) break;
  }
}

// "Select" (or "Right" in a list) on an item with a sub-menu.
void openSubMenu(ZGuiItem* it, int32_t selection) {
  zGuiNotify(ZGUIEVENT_SUBMENU, it);
  if (it->subMenu) enter(it->subMenu, selection);
}

}  // namespace

void zGuiUpdate() {
  ZGuiMenu* m = zGui.currentMenu;
  if (!m) return;
  if (zGuiInput(ZGUIINPUT_MOVEGUI)) {
    // The GUI moves every frame the arrows are held, not at their repeat rate.
    if (zGuiHeld(ZGUIINPUT_RIGHT)) zGui.x += 6;
    if (zGuiHeld(ZGUIINPUT_LEFT)) zGui.x -= 6;
    if (zGuiHeld(ZGUIINPUT_DOWN)) zGui.y += 6;
    if (zGuiHeld(ZGUIINPUT_UP)) zGui.y -= 6;
    return;
  }
  if (!m->listStyle) {
    if (zGuiInput(ZGUIINPUT_RIGHT)) m->selected = barStep(m, m->selected, 1);
    else if (zGuiInput(ZGUIINPUT_LEFT)) m->selected = barStep(m, m->selected < 0 ? 0 : m->selected, -1);
    if ((zGuiInput(ZGUIINPUT_DOWN) || zGuiInput(ZGUIINPUT_SELECT)) && m->selected >= 0 &&
        m->selected < m->count && m->items[m->selected].subMenu) {
      ZGuiMenu* sub = m->items[m->selected].subMenu;
      enter(sub, zGuiFirstSelectable(sub));
      consume(ZGUIINPUT_SELECT);
      consume(ZGUIINPUT_DOWN);
      return;
    }
    if (zGuiInput(ZGUIINPUT_RIGHT) || zGuiInput(ZGUIINPUT_LEFT)) return;
  }
  if (m->count > 0 && zGuiInput(ZGUIINPUT_DOWN)) {
    moveDown(m);
    return;
  }
  if (m->count > 0 && zGuiInput(ZGUIINPUT_UP)) {
    moveUp(m);
    return;
  }

  ZGuiItem* it = (m->selected >= 0 && m->selected < m->count) ? &m->items[m->selected] : nullptr;
  const bool enabled = it && !(it->flags & ZGUIITEM_DISABLED);
  if (zGuiInput(ZGUIINPUT_SELECT) && enabled && !it->subMenu) {
    const int32_t data = it->data;
    zGuiNotify(ZGUIEVENT_CHOSEN, it);
    // The item's sliders are edited next; a menu with none stays in navigation.
    bool any = false;
    for (ZGuiSlider* s = zGui.sliders; s; s = s->next)
      if (s->data == data) {
        s->active = 1;
        any = true;
      }
    if (any && zGui.currentMenu == m) m->inputMode = 1;
  } else if (zGuiInput(ZGUIINPUT_SELECT) && enabled && it->subMenu) {
    openSubMenu(it, zGuiFirstSelectable(it->subMenu));
  } else if (zGuiInput(ZGUIINPUT_RIGHT) && m->listStyle && enabled && it->subMenu) {
    openSubMenu(it, it->subMenu->count > 0 ? 0 : -1);
  } else if (zGuiInput(ZGUIINPUT_DESELECT)) {
    if (m->parent) zGui.currentMenu = m->parent;
  } else if (zGuiInput(ZGUIINPUT_LEFT) && m->parent) {
    ZGuiMenu* parent = m->parent;
    if (parent->listStyle) {
      zGui.currentMenu = parent;
    } else {
      parent->selected = barStep(parent, parent->selected < 0 ? 0 : parent->selected, -1);
      ZGuiMenu* sub = parent->selected >= 0 ? parent->items[parent->selected].subMenu : nullptr;
      if (sub) enter(sub, zGuiFirstSelectable(sub));
      else zGui.currentMenu = parent;
    }
  }
}
