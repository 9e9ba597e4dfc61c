// The launcher: one object for the whole run. It owns the four parts and the
// record being edited, builds the dialogs' controls, and carries out the
// user's commands; the window system shows the dialogs and reports commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/config/gameconfig.h"
#include "launcher/core/control_settings.h"
#include "launcher/core/display_settings.h"
#include "launcher/core/launcher_config.h"
#include "launcher/core/launcher_dialog.h"
#include "launcher/core/sound_settings.h"

// Starts a program with a command line and does not wait for it; false when
// it cannot be started.
using ProcessStarter = std::function<bool(const std::string& path, const std::string& commandLine)>;
// The real one: posix_spawn in a session of its own, in the program's folder.
bool StartProcess(const std::string& path, const std::string& commandLine);

// The game's program in the install folder.
constexpr const char* kGameProgramName = "QWpc";

struct LauncherSources {
  DisplayAdapterSource* display;
  SoundDeviceSource* sound;
  InputDeviceSource* input;
};

class CLauncher {
 public:
  CLauncher(LauncherUi* ui, LauncherSources sources, ProcessStarter starter);
  ~CLauncher();

  // Zeroes the record, reads the registry, makes the parts.
  bool CreateParts();
  // True when an install folder is registered; otherwise tells the user that
  // the game is not installed (the program then ends).
  bool CheckInstalled();
  // The tab host's start: places the tabs and pages, starts the parts in
  // the order display, sound, controls (the first failure is shown and closes
  // the window), loads the file or takes the defaults (and then disables
  // "Exit without Saving"), and fills the resolutions. False when closed.
  bool InitDialogs();
  void InitTabs();
  // 0: the video and sound page, 1: the controls page.
  void ShowTab(int index);
  int CurrentTab() const { return currentTab_; }

  // A button, check box or radio button of a dialog was pressed.
  void OnCommand(int dialog, int control);
  // A list's selection changed.
  void OnSelection(int dialog, int control, int index);
  // While a binding button waits: the input polled; true when it bound.
  bool OnCaptureInput(const uint8_t keyState[256], int mouseEvent);
  bool Capturing() const { return controls_ && controls_->CapturingSlot() >= 0; }

  // The main window was closed (by one of its three buttons or a failure).
  bool Closed() const { return closed_; }
  // The main window was hidden before the game started.
  bool Hidden() const { return hidden_; }
  bool UsingDefaults() const { return usingDefaults_; }

  LauncherDialog& Dialog(int id);
  GameConfig& Record() { return record_; }
  CLauncherConfig* Config() { return config_.get(); }
  CDisplaySettings* Display() { return display_.get(); }
  CSoundSettings* Sound() { return sound_.get(); }
  CControlSettings* Controls() { return controls_.get(); }
  uint16_t Language() const;
  std::string Text(int number) const;

 private:
  void BuildControls();
  bool UnboundCheck();
  void SaveAndQuit();
  void Run();

  LauncherUi* ui_;
  LauncherSources sources_;
  ProcessStarter starter_;
  GameConfig record_{};
  bool usingDefaults_ = false;
  bool closed_ = false;
  bool hidden_ = false;
  int currentTab_ = 0;
  LauncherDialog main_, tabHost_, videoSound_, controlsPage_;
  std::unique_ptr<CLauncherConfig> config_;
  std::unique_ptr<CDisplaySettings> display_;
  std::unique_ptr<CSoundSettings> sound_;
  std::unique_ptr<CControlSettings> controls_;
};
