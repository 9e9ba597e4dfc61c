// Control bindings: the code table, capture and rebinding.
#include "launcher/core/control_settings.h"

#include "launcher/core/launcher_strings.h"

// Keeps the key bindings of the game's record in step with the controls page. Init builds a table
// of codes and names, ShowSlot and Refresh turn the record's codes into button texts through it,
// and a rebind runs from BeginRebind through CaptureInput to FinishRebind. The record holds the
// bindings and the page only mirrors them, so a change to a code has to be followed by ShowSlot.
// Rows of the slot table below are indexed by slot number, as keyBindings is, so the order of both
// must agree.
const ControlSlotInfo kControlSlots[KEYSLOT_COUNT] = {
    {1029, 1044, 25, 0, 0, false},     // Forward
    {1049, 1045, 26, 0, 0, false},     // Backward
    {1050, 1046, 27, 0, 0, false},     // Strafe Left
    {1051, 1047, 28, 0, 0, false},     // Strafe Right
    {1052, 1063, 32, 0, 0, false},     // Fire
    {1057, 1064, 33, 0, 0, false},     // Reload
    {1053, 1048, 29, 0, 0, false},     // Duck
    {1054, 1065, 34, 0, 0, false},     // Change Weapon
    {1055, 1059, 30, 1068, 67, false}, // Action Mode / Sniper Mode
    {1056, 1066, 35, 0, 0, false},     // Throw Grenade
    {1061, 1062, 31, 0, 0, true},      // Lock On
    {1067, 0, 0, 0, 0, true},          // spare
};

namespace {

class StandardInputSource final : public InputDeviceSource {
 public:
  bool Init() override { return true; }
  std::vector<Key> KeyboardKeys() override {
    std::vector<Key> keys;
    for (int i = 0; i < kStandardKeyboardCount; ++i) keys.push_back({kStandardKeyboard[i].scanCode, kStandardKeyboard[i].name});
    return keys;
  }
};

}  // namespace

std::unique_ptr<InputDeviceSource> CreateStandardInputSource() { return std::make_unique<StandardInputSource>(); }

// Only the pointers are kept, so the source, page, record and user interface must outlive this
// object. The table stays empty until Init runs.
CControlSettings::CControlSettings(InputDeviceSource* source, LauncherDialog* page, GameConfig* record,
                                   uint16_t language, LauncherUi* ui)
    : source_(source), page_(page), record_(record), language_(language), ui_(ui) {}

// May be called again, since the table is rebuilt from nothing. After a failure the table is
// empty, and bound slots then show blank names.
bool CControlSettings::Init() {
  table_.clear();
  if (!source_ || !source_->Init()) {
    DebugPrintf("DirectInput8Create Error\n");
    return false;
  }
  for (const InputDeviceSource::Key& k : source_->KeyboardKeys()) {
    if (static_cast<int>(table_.size()) >= kMaxEntries) {
      DebugPrintf("ERROR: Too many keys in lookup table\n");
      break;
    }
    // The scan code fills the low byte of the code, which is where IsKeyDown finds it again.
    table_.push_back({KEYCODE_KEYBOARD + k.scanCode, k.name});
  }
  const std::string button = LocalisedString(language_, TXT_MOUSE_BUTTON);
  const KeyCodeEntry mouse[] = {
      {KEYCODE_MOUSEBUTTON1, FormatText(button, {"1"})},
      {KEYCODE_MOUSEBUTTON2, FormatText(button, {"2"})},
      {KEYCODE_MOUSEBUTTON3, FormatText(button, {"3"})},
      {KEYCODE_WHEELUP, LocalisedString(language_, TXT_WHEEL_UP)},
      {KEYCODE_WHEELDOWN, LocalisedString(language_, TXT_WHEEL_DOWN)},
  };
  for (const KeyCodeEntry& e : mouse)
    if (static_cast<int>(table_.size()) < kMaxEntries) table_.push_back(e);
  // Added without the room check, so a full table holds 271 entries. The searches stop here, so
  // the terminator itself is not returned.
  table_.push_back({KEYCODE_TERMINATOR, ""});
  return true;
}

void CControlSettings::Release() {
  table_.clear();
  capturingSlot_ = -1;
}

void CControlSettings::SetDefaults() {
  for (int i = 0; i < KEYSLOT_COUNT; ++i) record_->keyBindings[i] = kLauncherDefaultBindings[i];
  Refresh();
}

// The slot is not checked here and must lie below KEYSLOT_COUNT. A code missing from the table
// gives an empty text, unlike an unbound slot, which gets its own wording.
void CControlSettings::ShowSlot(int slot) {
  DialogControl& b = (*page_)[kControlSlots[slot].button];
  uint32_t code = record_->keyBindings[slot];
  if (code == KEYCODE_NONE) {
    b.text = LocalisedString(language_, TXT_UNBOUND);
  } else {
    const char* name = FindKeyName(code);
    b.text = name ? name : "";
  }
  b.defaultStyle = false;
}

void CControlSettings::Refresh() {
  LauncherDialog& p = *page_;
  for (int s = 0; s < KEYSLOT_COUNT; ++s) {
    const ControlSlotInfo& info = kControlSlots[s];
    ShowSlot(s);
    if (info.label) p[info.label].text = LocalisedString(language_, info.labelText);
    if (info.label2) p[info.label2].text = LocalisedString(language_, info.label2Text);
  }
  p[IDC_PROMPT].text = LocalisedString(language_, TXT_PRESS_A_KEY);
  p[IDC_DEFAULTS].text = LocalisedString(language_, TXT_DEFAULTS);
}

// The pointer leads into the table's own string and is good only until the next Init or Release.
const char* CControlSettings::FindKeyName(uint32_t code) const {
  for (const KeyCodeEntry& e : table_) {
    if (e.code == KEYCODE_TERMINATOR) break;
    if (e.code == code) return e.name.c_str();
  }
  return nullptr;
}

bool CControlSettings::IsKeyDown(const uint8_t keyState[256], uint32_t code) {
  // The upper 24 bits tell the device and the low 8 the key, so the index below cannot leave the
  // 256 state bytes.
  if ((code & 0xFFFFFF00u) != KEYCODE_KEYBOARD) return false;
  return (keyState[code & 0xFF] & 0x80) != 0;
}

const KeyCodeEntry* CControlSettings::CaptureInput(const uint8_t keyState[256], int mouseEvent) const {
  // The game reads both wheel codes as the one wheel input, so a turn either
  // way binds wheel up: two slots holding the two directions would fire
  // together on one turn without the conflict question. Wheel down is only
  // ever read from a file. A button event n is mouse button n - 2.
  uint32_t mouseCode = 0;
  switch (mouseEvent) {
    case MOUSE_EVENT_WHEEL: mouseCode = KEYCODE_WHEELUP; break;
    case MOUSE_EVENT_BUTTON1:
    case MOUSE_EVENT_BUTTON2:
    // Relies on events and button codes running in step: events 3, 4 and 5 give 0x8200040D,
    // 0x8200040E and 0x8200040F.
    case MOUSE_EVENT_BUTTON3: mouseCode = 0x8200040Au + static_cast<uint32_t>(mouseEvent); break;
    default: break;
  }
  for (const KeyCodeEntry& e : table_) {
    if (e.code == KEYCODE_TERMINATOR) break;
    // Once a mouse event has set a code, held keys are not looked at, even if the table has no
    // entry for that code.
    if (mouseCode ? e.code == mouseCode : IsKeyDown(keyState, e.code)) return &e;
  }
  return nullptr;
}

int CControlSettings::SlotOfButton(int button) {
  for (int s = 0; s < KEYSLOT_COUNT; ++s)
    if (kControlSlots[s].button == button && !kControlSlots[s].hidden) return s;
  return -1;
}

// Does not wait itself: it records the slot, and the caller polls CaptureInput and then calls
// FinishRebind. A slot out of range, such as the -1 of SlotOfButton, or a hidden one changes
// nothing.
void CControlSettings::BeginRebind(int slot) {
  if (slot < 0 || slot >= KEYSLOT_COUNT || kControlSlots[slot].hidden) return;
  DialogControl& b = (*page_)[kControlSlots[slot].button];
  b.enabled = false;
  b.pressed = true;
  (*page_)[IDC_PROMPT].visible = true;
  capturingSlot_ = slot;
}

bool CControlSettings::ConfirmBindingConflict(const KeyCodeEntry& entry, int slot) {
  for (int s = 0; s < KEYSLOT_COUNT; ++s) {
    if (s == slot || record_->keyBindings[s] != entry.code) continue;
    // The first other holder decides for all: the user is asked once even when several slots share
    // the code.
    return ui_->AskYesNo(LocalisedString(language_, TXT_QUESTION_CAPTION),
                         FormatText(LocalisedString(language_, TXT_BINDING_CONFLICT), {entry.name}));
  }
  return true;
}

// Runs through every slot without stopping early, because a record can hold the same code more
// than once.
void CControlSettings::ClearOtherBindings(const KeyCodeEntry& entry, int slot) {
  for (int s = 0; s < KEYSLOT_COUNT; ++s) {
    if (s == slot || record_->keyBindings[s] != entry.code) continue;
    record_->keyBindings[s] = KEYCODE_NONE;
    ShowSlot(s);
  }
}

// A refusal leaves all bindings as they were, but the steps after the question still run, so the
// button is released and the prompt hidden either way.
void CControlSettings::FinishRebind(int slot, const KeyCodeEntry& entry) {
  if (slot < 0 || slot >= KEYSLOT_COUNT) return;
  if (ConfirmBindingConflict(entry, slot)) {
    ClearOtherBindings(entry, slot);
    record_->keyBindings[slot] = entry.code;
  }
  ShowSlot(slot);
  DialogControl& b = (*page_)[kControlSlots[slot].button];
  b.pressed = false;
  b.enabled = true;
  (*page_)[IDC_PROMPT].visible = false;
  capturingSlot_ = -1;
}

void CControlSettings::OnDefaultsButton() {
  if (ui_->AskYesNo(LocalisedString(language_, TXT_QUESTION_CAPTION), LocalisedString(language_, TXT_ASK_DEFAULTS)))
    SetDefaults();
}
