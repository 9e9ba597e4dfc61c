// The controls page: twelve binding slots, each shown by the name of the key,
// mouse button or wheel direction bound to it; pressing a slot's button waits
// for the next input and binds it, asking before a code another slot holds is
// moved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/config/gameconfig.h"
#include "launcher/core/launcher_dialog.h"

struct KeyboardKey {
  uint8_t scanCode;
  const char* name;
};
// The keys of a standard keyboard in scan-code order, with English names.
extern const KeyboardKey kStandardKeyboard[];
extern const int kStandardKeyboardCount;

// The scan code of a Linux input key number (an X key code less 8); 0 for a
// key without one. And back (0 when none).
uint8_t ScanCodeFromLinuxKey(uint32_t evdev);
uint32_t LinuxKeyFromScanCode(uint8_t scanCode);

struct KeyCodeEntry {
  uint32_t code;     // KeyBindingCode; KEYCODE_TERMINATOR ends the table
  std::string name;  // display name
};

// The keyboard's keys as the user's system names them.
class InputDeviceSource {
 public:
  struct Key {
    uint8_t scanCode;
    std::string name;
  };
  virtual ~InputDeviceSource() = default;
  // False when no keyboard or mouse can be read.
  virtual bool Init() = 0;
  // Every key, in scan-code order.
  virtual std::vector<Key> KeyboardKeys() = 0;
};
// The standard keyboard with its English names.
std::unique_ptr<InputDeviceSource> CreateStandardInputSource();

// One binding slot's controls on the page.
struct ControlSlotInfo {
  int button;      // binding button
  int label;       // its label (0: none)
  int labelText;   // text number
  int label2;      // a second label line (0: none)
  int label2Text;
  bool hidden;     // the two slots the launcher does not offer
};
extern const ControlSlotInfo kControlSlots[KEYSLOT_COUNT];

// What the mouse did while a slot waited.
enum CaptureMouseEvent : int {
  MOUSE_EVENT_NONE = 0,
  MOUSE_EVENT_WHEEL = 1,      // the wheel turned, either way
  MOUSE_EVENT_BUTTON1 = 3,  // the primary button
  MOUSE_EVENT_BUTTON2 = 4,  // the secondary button
  MOUSE_EVENT_BUTTON3 = 5,  // the middle button
};

class CControlSettings {
 public:
  static constexpr int kMaxEntries = 270;

  CControlSettings(InputDeviceSource* source, LauncherDialog* page, GameConfig* record, uint16_t language,
                   LauncherUi* ui);

  // Builds the code table: every key (at most 270 entries), then the three
  // mouse buttons and the two wheel directions while there is room, then the
  // terminator. False when the devices cannot be read.
  bool Init();
  void Release();
  void SetDefaults();
  void Refresh();
  // The name of the first entry with the code; null when none has it.
  const char* FindKeyName(uint32_t code) const;
  // The entry that a polled state selects: a mouse event wins (the first
  // entry that matches it; a wheel turn either way is wheel up, the first
  // wheel entry); otherwise the first key in table order whose
  // state byte has bit 7 set. Null when nothing is pressed.
  const KeyCodeEntry* CaptureInput(const uint8_t keyState[256], int mouseEvent) const;
  // Bit 7 of the key's state byte for a keyboard code; false for any other.
  static bool IsKeyDown(const uint8_t keyState[256], uint32_t code);

  // Rebinding, in the two halves around the wait for input: the button is
  // shown pressed and disabled and the prompt appears; then the captured
  // entry is bound (asking first when another slot holds its code).
  void BeginRebind(int slot);
  void FinishRebind(int slot, const KeyCodeEntry& entry);
  int CapturingSlot() const { return capturingSlot_; }
  // True when no other slot holds the entry's code, or the user agreed to move it.
  bool ConfirmBindingConflict(const KeyCodeEntry& entry, int slot);
  // Empties every other slot holding the entry's code.
  void ClearOtherBindings(const KeyCodeEntry& entry, int slot);
  // The "Defaults" button: asks, and on Yes restores the default bindings.
  void OnDefaultsButton();

  // The slot whose binding button is this control; -1 for none.
  static int SlotOfButton(int button);
  const std::vector<KeyCodeEntry>& Table() const { return table_; }

 private:
  void ShowSlot(int slot);

  InputDeviceSource* source_;
  LauncherDialog* page_;
  GameConfig* record_;
  uint16_t language_;
  LauncherUi* ui_;
  std::vector<KeyCodeEntry> table_;
  int capturingSlot_ = -1;
};
