// The engine's key table: the keyboard scan code read for each key number
// 54-160, and the three controller-layout alias tables. Key numbers are
// stored in configuration records; this order must never change.
#include "engine/input/input_internal.h"

namespace {

constexpr uint8_t kKeyScanCodes[ZIK_LASTKEY - ZIK_FIRSTKEY + 1] = {
    0x01,                                                        // 54 Escape
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,  // 55-64 digits 1-9, 0
    0x0C, 0x0D, 0x0E, 0x0F,                                      // 65-68 minus, equals, backspace, tab
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24,  // 69-78 A-J
    0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14,  // 79-88 K-T
    0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                          // 89-94 U-Z
    0x1A, 0x1B, 0x1C, 0x27, 0x28, 0x2B, 0x29,                    // 95-101 [ ] return ; ' \ `
    0x1D, 0x9D, 0x2A, 0x36, 0x38, 0xB8,                          // 102-107 controls, shifts, alts
    0x33, 0x34, 0x35, 0x39,                                      // 108-111 , . / space
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,  // 112-121 F1-F10
    0x57, 0x58, 0x64, 0x65, 0x66,                                // 122-126 F11-F15
    0x45, 0x46, 0x3A,                                            // 127-129 num, scroll, caps lock
    0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49,  // 130-139 keypad 0-9
    0x53, 0x37, 0x4A, 0x4E, 0xB5, 0x9C,                          // 140-145 keypad . * - + / enter
    0xB7, 0xC5, 0xC7, 0xCF, 0xC9, 0xD1, 0xD2, 0xD3,              // 146-153 print .. delete
    0xC8, 0xD0, 0xCB, 0xCD,                                      // 154-157 up, down, left, right
    0xDB, 0xDC, 0xDD,                                            // 158-160 Windows keys, application
};
static_assert(sizeof kKeyScanCodes == 107, "key numbers 54-160");

constexpr uint8_t kAlias1[20] = {25, 23, 22, 24, 42, 43, 44, 47, 12, 10, 11, 13, 16, 14, 21, 17, 15, 20, 18, 19};
constexpr uint8_t kAlias2[20] = {42, 43, 44, 47, 189, 190, 191, 192, 20, 21, 16, 17, 13, 14, 10, 11, 15, 12, 18, 19};
constexpr uint8_t kAlias3[20] = {207, 208, 209, 210, 42, 43, 44, 47, 13, 14, 13, 14, 18, 19, 221, 222, 10, 11, 12, 20};

}  // namespace

uint8_t ziKeyScanCode(uint32_t keyNumber) {
  if (keyNumber < ZIK_FIRSTKEY || keyNumber > ZIK_LASTKEY) return 0;
  return kKeyScanCodes[keyNumber - ZIK_FIRSTKEY];
}

const char* ziInputName(uint32_t code) {
  const uint32_t key = code & ZINPUT_KEYMASK;
  switch (key) {
    case ZIK_MOUSEBUTTON0: return "Mouse Button 1";
    case ZIK_MOUSEBUTTON1: return "Mouse Button 2";
    case ZIK_MOUSEBUTTON2: return "Mouse Button 3";
    case ZIK_MOUSEWHEEL: return "Mouse Wheel";
    default: break;
  }
  const uint8_t scan = ziKeyScanCode(key);
  return scan != 0 ? piKeyName(scan) : nullptr;
}

uint32_t ziKeyNumberFromScanCode(uint8_t scanCode) {
  if (scanCode == 0) return 0;
  for (uint32_t i = 0; i < sizeof kKeyScanCodes; ++i) {
    if (kKeyScanCodes[i] == scanCode) return ZIK_FIRSTKEY + i;
  }
  return 0;
}

uint32_t ziResolveAlias(uint32_t key) {
  key &= ZINPUT_KEYMASK;
  // Each table once, in this order: the second maps into the hat directions,
  // which lie inside its own range and must not be mapped again.
  if (key >= 163 && key <= 182) key = kAlias1[key - 163];
  if (key >= 185 && key <= 204) key = kAlias2[key - 185];
  if (key >= 207 && key <= 226) key = kAlias3[key - 207];
  return key;
}

int ziIsInputKey(uint32_t key) {
  if (key >= 2 && key <= 7) return 1;
  if (key >= 10 && key <= 51) return 1;
  if (key >= ZIK_FIRSTKEY && key <= ZIK_LASTKEY) return 1;
  if (key >= ZIK_HATUP && key <= ZIK_HATRIGHT) return 1;
  return 0;
}
