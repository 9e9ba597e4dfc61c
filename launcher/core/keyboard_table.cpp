// The keys of a standard keyboard as the launcher lists them: scan code and
// English name, in scan-code order (the order in which the keyboard reports
// its keys, so the one earlier here wins when two are held).
#include "launcher/core/control_settings.h"

// Lists the nameable keys and translates between Linux input key numbers and the scan codes the
// launcher works with. Both translators pass 1 to 88 through unchanged and look up anything higher
// in one shared table of pairs, so the two directions cannot drift apart. Each listed key above
// 0x58 has a pair there, and a key added in that range needs a row in both tables. A number
// without a counterpart gives 0, which no listed key uses.
const KeyboardKey kStandardKeyboard[] = {
    {0x01, "Esc"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Enter"},
    {0x1D, "Ctrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "Shift"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},
    {0x37, "Num *"},
    {0x38, "Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Num Lock"},
    {0x46, "Scroll Lock"},
    {0x47, "Num 7"},
    {0x48, "Num 8"},
    {0x49, "Num 9"},
    {0x4A, "Num -"},
    {0x4B, "Num 4"},
    {0x4C, "Num 5"},
    {0x4D, "Num 6"},
    {0x4E, "Num +"},
    {0x4F, "Num 1"},
    {0x50, "Num 2"},
    {0x51, "Num 3"},
    {0x52, "Num 0"},
    {0x53, "Num Del"},
    {0x56, "<>"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x9C, "Num Enter"},
    {0x9D, "Right Ctrl"},
    {0xB5, "Num /"},
    {0xB7, "Prnt Scrn"},
    {0xB8, "Right Alt"},
    {0xC5, "Pause"},
    {0xC7, "Home"},
    {0xC8, "Up"},
    {0xC9, "Page Up"},
    {0xCB, "Left"},
    {0xCD, "Right"},
    {0xCF, "End"},
    {0xD0, "Down"},
    {0xD1, "Page Down"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
    {0xDB, "Left Windows"},
    {0xDC, "Right Windows"},
    {0xDD, "Application"},
};
// Taken from the initialiser, so adding or removing a row needs no second edit.
const int kStandardKeyboardCount = static_cast<int>(sizeof kStandardKeyboard / sizeof kStandardKeyboard[0]);

// Linux input key numbers (X key codes less 8) of the keys whose scan codes
// differ; below 89 the two numbers agree.
namespace {
// No number appears twice in either column, so a key translated one way and back returns to its
// start.
const struct {
  uint16_t evdev;
  uint8_t scanCode;
} kExtendedKeys[] = {
    {96, 0x9C},  {97, 0x9D},  {98, 0xB5},  {99, 0xB7},  {100, 0xB8}, {102, 0xC7}, {103, 0xC8},
    {104, 0xC9}, {105, 0xCB}, {106, 0xCD}, {107, 0xCF}, {108, 0xD0}, {109, 0xD1}, {110, 0xD2},
    {111, 0xD3}, {119, 0xC5}, {125, 0xDB}, {126, 0xDC}, {127, 0xDD}, {183, 0x64}, {184, 0x65},
    {185, 0x66},
};
}  // namespace

// Above 88 equal numbers mean different keys: Linux key 100 gives 0xB8 (Right Alt), while scan
// code 100 (0x64, F13) belongs to Linux key 183.
uint8_t ScanCodeFromLinuxKey(uint32_t evdev) {
  if (evdev >= 1 && evdev <= 88) return static_cast<uint8_t>(evdev);
  for (const auto& k : kExtendedKeys)
    if (k.evdev == evdev) return k.scanCode;
  return 0;
}

// The range test does not consult the key list, so 84 comes back as 84 although no key is listed
// under it.
uint32_t LinuxKeyFromScanCode(uint8_t scanCode) {
  if (scanCode >= 1 && scanCode <= 88) return scanCode;
  for (const auto& k : kExtendedKeys)
    if (k.scanCode == scanCode) return k.evdev;
  return 0;
}
