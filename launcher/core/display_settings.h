// The video half of the first page: display adapter, resolution, colour and
// Z depth, antialiasing, shadows and their detail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/config/gameconfig.h"
#include "launcher/core/launcher_dialog.h"

struct DisplayModeInfo {
  uint32_t width, height;
  uint32_t format;  // surface format number (23 R5G6B5, 22 X8R8G8B8, ...)
};

struct DisplayAdapterInfo {
  std::string description;
  ConfigGuid guid;                     // the adapter's device identifier
  std::vector<DisplayModeInfo> modes;  // every mode, in the adapter's order
};

// Where the adapters come from: the graphics substitute, or a test's list.
class DisplayAdapterSource {
 public:
  virtual ~DisplayAdapterSource() = default;
  // False when the graphics system cannot be started.
  virtual bool Enumerate(std::vector<DisplayAdapterInfo>* adapters) = 0;
};
std::unique_ptr<DisplayAdapterSource> CreateGfxAdapterSource();

class CDisplaySettings {
 public:
  static constexpr int kMaxAdapters = 20;
  static constexpr int kMaxModes = 40;
  struct ModeKey {
    int32_t width, height, sum;
  };

  // The page and the main window are the launcher's; usingDefaults tells
  // the resolution list to select 640 x 480 (a first run).
  CDisplaySettings(DisplayAdapterSource* source, LauncherDialog* page, LauncherDialog* mainWindow, GameConfig* record,
                   uint16_t language, const bool* usingDefaults);

  // Lists the adapters (at most 20), the shadow details and the page's
  // labels; false when the graphics system is not there.
  bool Init();
  void SetDefaults();
  void Refresh();
  // Lists the allowed modes of the selected adapter at the record's colour
  // depth and selects the record's; save and run are enabled only when the
  // list holds a mode.
  void FillResolutions();

  // Page commands.
  void OnAdapterChosen(int index);
  void OnResolutionChosen(int index);
  void OnColourDepth(int bits);
  void OnZDepth(int bits);
  void OnAntialiasingToggled();
  void OnShadowsToggled();
  void OnShadowDetailChanged(int index);

  int AdapterCount() const { return static_cast<int>(adapters_.size()); }
  int SelectedAdapter() const { return selectedAdapter_; }
  const std::vector<ModeKey>& Modes() const { return modes_; }

 private:
  DisplayAdapterSource* source_;
  LauncherDialog* page_;
  LauncherDialog* main_;
  GameConfig* record_;
  uint16_t language_;
  const bool* usingDefaults_;
  int selectedAdapter_ = 0;
  std::vector<DisplayAdapterInfo> adapters_;
  std::vector<ModeKey> modes_;
};

// A record read from its file may pass its check and still hold display
// values that no control of the page can set (an all-zero file does): each
// such value takes its default (640 x 480, 32-bit colour and Z, antialiasing
// off, shadows on at low detail). Gives the numbers of the texts that name
// what was changed, in the page's order, for the message that says so.
std::vector<int> CorrectDisplayValues(GameConfig* record);

// Orders modes by width + height (unsigned): -1, 0 or 1.
int CompareModeKey(const CDisplaySettings::ModeKey& a, const CDisplaySettings::ModeKey& b);
