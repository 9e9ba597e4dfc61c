// Debug GUI sliders: bound variables of seven numeric types, their menu item
// labels and editing them.
#include <cstdio>
#include <cstring>

#include "engine/gui/gui_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Sliders live in one doubly linked list headed by zGui.sliders, each tied to a caller's variable
// and, through its data value, to a menu item. Navigation marks sliders active and sets the menu's
// input mode to 1. zGuiUpdateSlider then edits one current slider per frame: it changes the
// variable, runs the callback and rewrites the item's label. "Select" clears the marks and hands
// control back to navigation.
const char kSliderOwner[] = "GUI Slider";

// 64 bits hold both the full uint32_t and int32_t ranges, so callers can add a step without
// overflow. Float sliders fall to the default and read as 0.
int64_t readInt(const ZGuiSlider* s) {
  switch (s->type) {
    case ZGUISLIDER_UINT: return *static_cast<const uint32_t*>(s->variable);
    case ZGUISLIDER_INT: return *static_cast<const int32_t*>(s->variable);
    case ZGUISLIDER_USHORT: return *static_cast<const uint16_t*>(s->variable);
    case ZGUISLIDER_SHORT: return *static_cast<const int16_t*>(s->variable);
    case ZGUISLIDER_UCHAR: return *static_cast<const uint8_t*>(s->variable);
    case ZGUISLIDER_CHAR: return *static_cast<const int8_t*>(s->variable);
    default: return 0;
  }
}

// The value is cut to the variable's width without a range check; move clamps before calling.
void writeInt(ZGuiSlider* s, int64_t v) {
  switch (s->type) {
    case ZGUISLIDER_UINT: *static_cast<uint32_t*>(s->variable) = uint32_t(v); break;
    case ZGUISLIDER_INT: *static_cast<int32_t*>(s->variable) = int32_t(v); break;
    case ZGUISLIDER_USHORT: *static_cast<uint16_t*>(s->variable) = uint16_t(v); break;
    case ZGUISLIDER_SHORT: *static_cast<int16_t*>(s->variable) = int16_t(v); break;
    case ZGUISLIDER_UCHAR: *static_cast<uint8_t*>(s->variable) = uint8_t(v); break;
    case ZGUISLIDER_CHAR: *static_cast<int8_t*>(s->variable) = int8_t(v); break;
    default: break;
  }
}

// The value as the label shows it: 16- and 8-bit values read as signed.
int32_t labelInt(const ZGuiSlider* s) {
  // A uint16_t of 65535 therefore shows as -1, and a uint32_t above 2147483647 also shows as
  // negative.
  switch (s->type) {
    case ZGUISLIDER_USHORT: return *static_cast<const int16_t*>(s->variable);
    case ZGUISLIDER_UCHAR: return *static_cast<const int8_t*>(s->variable);
    default: return int32_t(readInt(s));
  }
}

ZGuiSlider* create(int32_t type, int32_t x, int32_t y, int32_t width, float minimum, float maximum,
                   float defaultValue, int32_t steps, void* variable, const char* label1, const char* label2,
                   int32_t data, ZGUISLIDERFUNC callback, void* user) {
  // The fields not set below (active, current, next and the last byte of each label) rely on the
  // block being filled with 0. Without that, a 29-character label would have no terminator.
  auto* s = static_cast<ZGuiSlider*>(
      zkHeapAllocFillDebug(sizeof(ZGuiSlider), 0, __FILE__, __LINE__, 1, kSliderOwner));
  if (!s) return nullptr;
  s->variable = variable;
  s->minimum = minimum;
  s->maximum = maximum;
  s->defaultValue = defaultValue;
  s->steps = steps;
  s->x = x;
  s->y = y;
  s->width = width;
  std::strncpy(s->label1, label1 ? label1 : "", ZGUI_LABELSIZE - 1);
  std::strncpy(s->label2, label2 ? label2 : "", ZGUI_LABELSIZE - 1);
  s->type = type;
  s->data = data;
  s->callback = callback;
  s->user = user;
  // Appending at the tail keeps creation order, which decides the first slider edited and the
  // order "Up" and "Down" follow.
  ZGuiSlider** link = &zGui.sliders;
  ZGuiSlider* last = nullptr;
  while (*link) {
    last = *link;
    link = &(*link)->next;
  }
  *link = s;
  s->prev = last;
  zGuiUpdateSliderLabel(s);
  return s;
}

void makeCurrent(ZGuiSlider* s) {
  // The old flag is cleared first, so that at most one slider is marked current.
  if (zGui.currentSlider) zGui.currentSlider->current = 0;
  zGui.currentSlider = s;
  if (s) s->current = 1;
}

// A slider's steps; a slider made with none moves in one step.
int32_t stepsOf(const ZGuiSlider* s) { return s->steps > 0 ? s->steps : 1; }

void notify(ZGuiSlider* s, float change, int32_t intChange) {
  // The callback runs after the variable has been written and before the label is, so a value it
  // corrects is the one shown. Its result is ignored.
  if (s->callback) {
    ZGuiSliderEvent e{s->type, s->data, change, intChange, s->user, s->variable};
    s->callback(&e);
  }
  zGuiUpdateSliderLabel(s);
}

// One press of "Right" (sign 1) or "Left" (sign -1).
void move(ZGuiSlider* s, int sign) {
  // "Faster" wins when both modifiers are held.
  const bool faster = zGuiInput(ZGUIINPUT_FASTER) != 0;
  const bool slower = !faster && zGuiInput(ZGUIINPUT_SLOWER) != 0;
  if (s->type == ZGUISLIDER_FLOAT) {
    float step = (s->maximum - s->minimum) / float(stepsOf(s));
    if (faster) step *= 4.0f;
    else if (slower) step /= 4.0f;
    float* v = static_cast<float*>(s->variable);
    if (sign > 0) {
      *v += step;
      if (*v > s->maximum) *v = s->maximum;
    } else {
      *v -= step;
      if (*v < s->minimum) *v = s->minimum;
    }
    // The event carries the full step even when the value stopped at a limit.
    notify(s, sign > 0 ? step : -step, 0);
    return;
  }
  // The 1 added after the modifiers keeps the step from being zero when the span is smaller than
  // the step count. For 0 to 100 in 10 steps: 10 + 1 = 11, faster 40 + 1 = 41, slower 2 + 1 = 3.
  int32_t span = int32_t(s->maximum - s->minimum);
  int32_t step = span / stepsOf(s);
  if (faster) step *= 4;
  else if (slower) step /= 4;
  step += 1;
  int64_t v = readInt(s);
  const int64_t lo = int64_t(s->minimum), hi = int64_t(s->maximum);
  // Unsigned values compare before subtracting, since going below zero would wrap: 5 with step 11
  // and minimum 0 becomes 0.
  if (s->type == ZGUISLIDER_UINT) {
    const uint64_t uhi = uint32_t(int32_t(s->maximum)), ulo = uint32_t(int32_t(s->minimum));
    uint64_t u = uint32_t(v);
    if (sign > 0) u = (u + uint64_t(step) > uhi) ? uhi : u + uint64_t(step);
    else u = (u < ulo + uint64_t(step)) ? ulo : u - uint64_t(step);
    v = int64_t(u);
  } else if (sign > 0) {
    v = v + step > hi ? hi : v + step;
  } else {
    v = v - step < lo ? lo : v - step;
  }
  writeInt(s, v);
  notify(s, 0.0f, sign > 0 ? step : -step);
}

}  // namespace

// Type and Code must agree: the variable is kept as a void pointer, and readInt and writeInt
// choose its width from the code alone.
#define ZGUI_INT_SLIDER(Name, Type, Code)                                                                    \
  ZGuiSlider* Name(int32_t x, int32_t y, int32_t width, int32_t minimum, int32_t maximum, int32_t defaultValue, \
                   int32_t steps, Type* variable, const char* label1, const char* label2, int32_t data,         \
                   ZGUISLIDERFUNC callback, void* user) {                                                        \
    return create(Code, x, y, width, float(minimum), float(maximum), float(defaultValue), steps, variable,      \
                  label1, label2, data, callback, user);                                                         \
  }

ZGuiSlider* zGuiCreateFloatSlider(int32_t x, int32_t y, int32_t width, float minimum, float maximum,
                                  float defaultValue, int32_t steps, float* variable, const char* label1,
                                  const char* label2, int32_t data, ZGUISLIDERFUNC callback, void* user) {
  return create(ZGUISLIDER_FLOAT, x, y, width, minimum, maximum, defaultValue, steps, variable, label1, label2,
                data, callback, user);
}
ZGUI_INT_SLIDER(zGuiCreateUIntSlider, uint32_t, ZGUISLIDER_UINT)
ZGUI_INT_SLIDER(zGuiCreateIntSlider, int32_t, ZGUISLIDER_INT)
ZGUI_INT_SLIDER(zGuiCreateUShortSlider, uint16_t, ZGUISLIDER_USHORT)
ZGUI_INT_SLIDER(zGuiCreateShortSlider, int16_t, ZGUISLIDER_SHORT)
ZGUI_INT_SLIDER(zGuiCreateUCharSlider, uint8_t, ZGUISLIDER_UCHAR)
ZGUI_INT_SLIDER(zGuiCreateCharSlider, int8_t, ZGUISLIDER_CHAR)
#undef ZGUI_INT_SLIDER

void zGuiDeleteSlider(ZGuiSlider* slider) {
  if (!slider) return;
  // Only the list head has no prev. The head test leaves the list alone for a slider that is not
  // in it.
  if (slider->prev) slider->prev->next = slider->next;
  else if (zGui.sliders == slider) zGui.sliders = slider->next;
  if (slider->next) slider->next->prev = slider->prev;
  // A stale pointer here would be used by the next zGuiUpdateSlider; with null it looks for
  // another active slider.
  if (zGui.currentSlider == slider) zGui.currentSlider = nullptr;
  zkHeapFree(slider);
}

ZGuiSlider* zGuiGetCurrentSlider() { return zGui.currentSlider; }

void zGuiUpdateSliderLabel(ZGuiSlider* slider) {
  if (!slider || !slider->variable) return;
  ZGuiItem* item = zGuiFindItem(zGui.mainMenu, slider->data, 1);
  if (!item) return;
  // The old value is replaced from the last colon: "Speed:10" becomes "Speed:21". A label without
  // a colon gets the value appended.
  const char* colon = std::strrchr(item->label, ':');
  size_t at = colon ? size_t(colon - item->label) : std::strlen(item->label);
  // Starting at 24 at the latest leaves 6 of the 30 bytes: the colon, four characters and the
  // terminator. Longer values are cut.
  if (at > 24) at = 24;
  if (slider->type == ZGUISLIDER_FLOAT)
    std::snprintf(item->label + at, ZGUI_LABELSIZE - at, ":%.2f", double(*static_cast<float*>(slider->variable)));
  else
    std::snprintf(item->label + at, ZGUI_LABELSIZE - at, ":%d", labelInt(slider));
  item->labelWidth = int16_t(zGuiMeasure(item->label));
}

void zGuiRefreshSliderLabels() {
  // Variables changed by other code do not reach their labels by themselves; this reads every one
  // again.
  for (ZGuiSlider* s = zGui.sliders; s; s = s->next) zGuiUpdateSliderLabel(s);
}

void zGuiUpdateSlider() {
  ZGuiSlider* s = zGui.currentSlider;
  if (!s) {
    // Editing has just begun or the current slider was deleted, so the first active one in the
    // list takes over.
    for (s = zGui.sliders; s && !s->active; s = s->next) {
    }
    if (!s) return;
    makeCurrent(s);
  }
  if (zGuiInput(ZGUIINPUT_RIGHT)) {
    move(s, 1);
  } else if (zGuiInput(ZGUIINPUT_LEFT)) {
    move(s, -1);
  } else if (zGuiInput(ZGUIINPUT_UP) || zGuiInput(ZGUIINPUT_DOWN)) {
    const bool up = zGuiInput(ZGUIINPUT_UP) != 0;
    ZGuiSlider* last = zGui.sliders;
    while (last && last->next) last = last->next;
    ZGuiSlider* t = s;
    // Walks the list, wrapping at both ends, to the next active slider. It stops at s after a full
    // circle, so a lone active slider stays current.
    do {
      t = up ? (t->prev ? t->prev : last) : (t->next ? t->next : zGui.sliders);
    } while (t != s && !t->active);
    makeCurrent(t);
  } else if (zGuiInput(ZGUIINPUT_DESELECT)) {
    if (s->type == ZGUISLIDER_FLOAT) {
      *static_cast<float*>(s->variable) = s->defaultValue;
      notify(s, s->defaultValue, 0);
    } else {
      // The default is written without clamping, and the event reports the value read back, not a
      // step.
      writeInt(s, int64_t(s->defaultValue));
      notify(s, 0.0f, int32_t(readInt(s)));
    }
  } else if (zGuiInput(ZGUIINPUT_SELECT)) {
    for (ZGuiSlider* t = zGui.sliders; t; t = t->next) {
      t->active = 0;
      t->current = 0;
    }
    if (zGui.currentMenu) zGui.currentMenu->inputMode = 0;
    zGui.currentSlider = nullptr;
  }
}
