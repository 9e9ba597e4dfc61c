// The game's side of the key bindings: the launcher's KeyBindingCodes become
// the engine's input ids. For the game only (it needs the engine's key table).
#pragma once

#include <cstdint>

#include "engine/input/zinput.h"
#include "game/config/gameconfig.h"

// A keyboard code (0x81000400 + scan code) gives the engine's key number of
// that scan code; a key the engine's table lacks, and any other code, gives
// the first keyboard id (54).
inline uint32_t KeyBindingCodeToInputId(uint32_t code) {
  if ((code & 0xFFFFFF00u) == KEYCODE_KEYBOARD) {
    uint32_t id = ziKeyNumberFromScanCode(static_cast<uint8_t>(code & 0xFF));
    if (id) return id;
  }
  return ZIK_FIRSTKEY;
}

// Converts the 12 slots in place: mouse buttons 1-3 become 2, 3, 4, both
// wheel directions the wheel (7), every other code KeyBindingCodeToInputId.
inline void ConvertKeyBindingsToInputIds(GameConfig* config) {
  for (uint32_t& k : config->keyBindings) {
    switch (k) {
      case KEYCODE_MOUSEBUTTON1: k = ZIK_MOUSEBUTTON0; break;
      case KEYCODE_MOUSEBUTTON2: k = ZIK_MOUSEBUTTON1; break;
      case KEYCODE_MOUSEBUTTON3: k = ZIK_MOUSEBUTTON2; break;
      case KEYCODE_WHEELUP:
      case KEYCODE_WHEELDOWN: k = ZIK_MOUSEWHEEL; break;
      default: k = KeyBindingCodeToInputId(k); break;
    }
  }
}
