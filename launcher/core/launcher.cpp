// The launcher object: dialogs, commands, saving and starting the game.
#include "launcher/core/launcher.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "launcher/core/launcher_strings.h"

// Carries a launcher session from an empty record to a saved file and a started game. CreateParts
// makes the configuration first, because its language goes to the other parts, and hands display,
// sound and controls the address of the one record_ they all edit. InitDialogs then needs those
// parts to exist; it fills the record from the file or from defaults and brings the dialog models
// into line. User input is passed on to the part concerned until closed_ is set, and saving or
// running writes the record out.
extern char** environ;

// Each early return releases what was initialised before it. True means that the child was
// created; its exit is not waited for.
bool StartProcess(const std::string& path, const std::string& commandLine) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // Its own session, as a program with a console of its own would have, and
  // its own folder as the working one.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  const size_t slash = path.find_last_of('/');
  // "/opt/game/QWpc" gives "/opt/game". For "/QWpc" the slash is at 0, and taking one character
  // keeps the root "/" instead of an empty name. Without any slash the child inherits the current
  // folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  // argv needs writable characters, so the text is copied; the copy must live until posix_spawn
  // returns.
  std::string args = commandLine;
  // The text is passed as a single argument, not split at spaces; when it is empty, the child gets
  // only its path.
  if (!args.empty()) argv.push_back(args.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns the error number itself, so rc is tested and not errno.
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

CLauncher::CLauncher(LauncherUi* ui, LauncherSources sources, ProcessStarter starter)
    : ui_(ui), sources_(sources), starter_(std::move(starter)) {}

// The resets spell the order out because members left to themselves would go in reverse of their
// declaration, controls first. The null test covers a launcher whose CreateParts was never called.
CLauncher::~CLauncher() {
  // The parts go in the order display, sound, control, configuration.
  display_.reset();
  sound_.reset();
  if (controls_) controls_->Release();
  controls_.reset();
  config_.reset();
}

// Before CreateParts there is no configuration, and texts come out in English.
uint16_t CLauncher::Language() const { return config_ ? config_->Language() : static_cast<uint16_t>(LAUNCHER_ENGLISH); }

std::string CLauncher::Text(int number) const { return LocalisedString(Language(), number); }

// Any number other than the three named here gives the controls page, so the reference is always
// valid.
LauncherDialog& CLauncher::Dialog(int id) {
  switch (id) {
    case DLG_MAIN: return main_;
    case DLG_TABHOST: return tabHost_;
    case DLG_VIDEO_SOUND: return videoSound_;
    default: return controlsPage_;
  }
}

bool CLauncher::CreateParts() {
  std::memset(&record_, 0, sizeof record_);
  config_ = std::make_unique<CLauncherConfig>();
  config_->ReadRegistry();
  // Must follow ReadRegistry; before it the language is still the neutral one.
  const uint16_t lang = config_->Language();
  // The display part gets the address of usingDefaults_, not its value, so it sees the flag that
  // InitDialogs sets later.
  display_ = std::make_unique<CDisplaySettings>(sources_.display, &videoSound_, &main_, &record_, lang, &usingDefaults_);
  sound_ = std::make_unique<CSoundSettings>(sources_.sound, &videoSound_, &record_);
  controls_ = std::make_unique<CControlSettings>(sources_.input, &controlsPage_, &record_, lang, ui_);
  BuildControls();
  return true;
}

bool CLauncher::CheckInstalled() {
  if (config_ && config_->LocationFound()) return true;
  // There is no installer to start: say so.
  ui_->ShowError(Text(TXT_TITLE), Text(TXT_NOT_INSTALLED));
  return false;
}

// Must run before any text or state is set: a dialog answers an unknown number with its spare
// control, so a setting made too early would be lost without an error.
void CLauncher::BuildControls() {
  main_.Add(IDC_SAVE_QUIT, ControlKind::Button).defaultStyle = true;
  main_.Add(IDC_RUN, ControlKind::Button);
  main_.Add(IDC_QUIT_NO_SAVE, ControlKind::Button);
  tabHost_.Add(IDC_TAB, ControlKind::Group);

  LauncherDialog& v = videoSound_;
  for (int id : {IDC_ADAPTER, IDC_RESOLUTION, IDC_SHADOW_DETAIL, IDC_SOUND_DEVICE}) v.Add(id, ControlKind::Combo);
  for (int id : {IDC_COLOUR16, IDC_COLOUR24, IDC_COLOUR32, IDC_Z24, IDC_Z32}) v.Add(id, ControlKind::Radio);
  for (int id : {IDC_ANTIALIASING, IDC_SHADOWS, IDC_SOUND_DISABLE}) v.Add(id, ControlKind::Check);
  for (int id : {IDC_VIDEO_GROUP, IDC_DETAILS_GROUP, IDC_SOUND_GROUP}) v.Add(id, ControlKind::Group);
  for (int id : {IDC_ADAPTER_LABEL, IDC_RESOLUTION_LABEL, IDC_ZDEPTH_LABEL, IDC_SCREENDEPTH_LABEL, IDC_SOUND_LABEL})
    v.Add(id, ControlKind::Label);
  v[IDC_SOUND_DISABLE].visible = false;  // the switch is not used now

  LauncherDialog& c = controlsPage_;
  // Hidden slots get their controls too, only invisible. A label number of 0 means that the slot
  // has no such label.
  for (const ControlSlotInfo& s : kControlSlots) {
    c.Add(s.button, ControlKind::BindingButton).visible = !s.hidden;
    if (s.label) c.Add(s.label, ControlKind::Label).visible = !s.hidden;
    if (s.label2) c.Add(s.label2, ControlKind::Label).visible = !s.hidden;
  }
  c.Add(IDC_PROMPT, ControlKind::Label).visible = false;
  c.Add(IDC_DEFAULTS, ControlKind::Button);
}

void CLauncher::InitTabs() {
  DialogControl& tab = tabHost_[IDC_TAB];
  tab.items = {Text(TXT_TAB_VIDEO_SOUND), Text(TXT_TAB_CONTROLS)};
  ShowTab(0);
}

// Any index but 1, including -1 for no selection, shows the first page.
void CLauncher::ShowTab(int index) {
  currentTab_ = index == 1 ? 1 : 0;
  tabHost_[IDC_TAB].selected = currentTab_;
}

// Each part must start before the record is loaded, since the refresh or default calls below work
// on started parts. The first failure closes the launcher and skips the rest.
bool CLauncher::InitDialogs() {
  InitTabs();
  main_[IDC_SAVE_QUIT].text = Text(TXT_BUTTON_SAVE);
  main_[IDC_RUN].text = Text(TXT_BUTTON_RUN);
  main_[IDC_QUIT_NO_SAVE].text = Text(TXT_BUTTON_QUIT);
  if (!display_->Init()) {
    ui_->ShowError(Text(TXT_DISPLAY_CAPTION), Text(TXT_DISPLAY_FAILED));
    closed_ = true;
    return false;
  }
  if (!sound_->Init()) {
    ui_->ShowError(Text(TXT_SOUND_CAPTION), Text(TXT_SOUND_FAILED));
    closed_ = true;
    return false;
  }
  if (!controls_->Init()) {
    ui_->ShowError(Text(TXT_QUESTION_CAPTION), Text(TXT_CONTROLS_FAILED));
    closed_ = true;
    return false;
  }
  if (config_->Load(&record_, *ui_)) {
    // Values out of range take their defaults, and the player is told which,
    // rather than finding the lists empty and Save and Run disabled.
    const std::vector<int> corrected = CorrectDisplayValues(&record_);
    // The labels are joined with commas, and '&', which marks a shortcut letter in a label, is
    // dropped so that it does not show up in the message.
    if (!corrected.empty()) {
      std::string names;
      for (int text : corrected) {
        if (!names.empty()) names += ", ";
        for (char c : Text(text))
          if (c != '&') names += c;
      }
      ui_->ShowError(Text(TXT_LOAD_CAPTION), FormatText(Text(TXT_VALUES_CORRECTED), {names}));
    }
    // Refreshing comes after the correction, so the pages show the corrected values and not those
    // of the file.
    controls_->Refresh();
    display_->Refresh();
    sound_->Refresh();
  } else {
    // A first run (or a file that did not load) must save or run.
    usingDefaults_ = true;
    controls_->SetDefaults();
    display_->SetDefaults();
    sound_->SetDefaults();
    main_[IDC_QUIT_NO_SAVE].enabled = false;
  }
  // The list depends on the record's colour depth and the selected adapter, so it is filled once
  // both branches have settled them. The flag is cleared only afterwards, because the display part
  // reads it while choosing the resolution.
  display_->FillResolutions();
  usingDefaults_ = false;
  return true;
}

// Asks once at the first unbound key, however many there are. No makes the caller stop before
// anything is written.
bool CLauncher::UnboundCheck() {
  for (uint32_t code : record_.keyBindings) {
    if (code == KEYCODE_NONE) return ui_->AskYesNo(Text(TXT_QUESTION_CAPTION), Text(TXT_ASK_UNBOUND));
  }
  return true;
}

void CLauncher::SaveAndQuit() {
  if (!UnboundCheck()) return;
  config_->Save(&record_, *ui_);
  closed_ = true;
}

void CLauncher::Run() {
  if (!UnboundCheck()) return;
  config_->Save(&record_, *ui_);
  hidden_ = true;
  std::string folder = config_->InstallFolder();
  // Adds a separator only where one is missing: "/opt/game" gives "/opt/game/QWpc", "/" gives
  // "/QWpc", and an empty folder gives the bare program name.
  std::string path = folder.empty() || folder.back() == '/' ? folder + kGameProgramName : folder + "/" + kGameProgramName;
  // A launcher built without a starter reports the same failure as a start that did not work.
  if (!starter_ || !starter_(path, "")) ui_->ShowError(Text(TXT_START_CAPTION), FormatText(Text(TXT_START_FAILED), {path}));
  closed_ = true;
}

void CLauncher::OnCommand(int dialog, int control) {
  if (closed_ || Capturing()) return;  // input during a capture has no effect
  if (dialog == DLG_MAIN) {
    // The model's state is checked here as well as in the window, so a disabled "Exit without
    // Saving" has no effect even if a front end reports it.
    if (!main_[control].enabled) return;
    switch (control) {
      case IDC_QUIT_NO_SAVE: closed_ = true; break;
      case IDC_SAVE_QUIT: SaveAndQuit(); break;
      case IDC_RUN: Run(); break;
      default: break;
    }
  } else if (dialog == DLG_VIDEO_SOUND) {
    switch (control) {
      case IDC_COLOUR16: display_->OnColourDepth(16); break;
      case IDC_COLOUR24: display_->OnColourDepth(24); break;
      case IDC_COLOUR32: display_->OnColourDepth(32); break;
      case IDC_Z24: display_->OnZDepth(24); break;
      case IDC_Z32: display_->OnZDepth(32); break;
      case IDC_ANTIALIASING: display_->OnAntialiasingToggled(); break;
      case IDC_SHADOWS: display_->OnShadowsToggled(); break;
      case IDC_SOUND_DISABLE: sound_->OnDisableToggled(); break;
      default: break;
    }
  } else if (dialog == DLG_CONTROLS) {
    if (control == IDC_DEFAULTS) {
      controls_->OnDefaultsButton();
    } else {
      // A negative slot means that the control is not a binding button, and the press is ignored.
      int slot = CControlSettings::SlotOfButton(control);
      if (slot >= 0) controls_->BeginRebind(slot);
    }
  }
}

void CLauncher::OnSelection(int dialog, int control, int index) {
  if (closed_ || Capturing()) return;
  if (dialog == DLG_TABHOST && control == IDC_TAB) {
    ShowTab(index);
  } else if (dialog == DLG_VIDEO_SOUND) {
    switch (control) {
      case IDC_ADAPTER: display_->OnAdapterChosen(index); break;
      case IDC_RESOLUTION: display_->OnResolutionChosen(index); break;
      case IDC_SHADOW_DETAIL: display_->OnShadowDetailChanged(index); break;
      case IDC_SOUND_DEVICE: sound_->OnDeviceChosen(index); break;
      default: break;
    }
  }
}

// Returns false and keeps waiting until the controls part recognises an input.
bool CLauncher::OnCaptureInput(const uint8_t keyState[256], int mouseEvent) {
  if (!Capturing()) return false;
  const KeyCodeEntry* entry = controls_->CaptureInput(keyState, mouseEvent);
  if (!entry) return false;
  // Copied first, so the binding does not depend on the pointer while FinishRebind changes the
  // controls part.
  KeyCodeEntry copy = *entry;
  controls_->FinishRebind(controls_->CapturingSlot(), copy);
  return true;
}
