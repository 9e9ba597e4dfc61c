// The sound half of the first page: the devices that really open, and the
// (hidden) switch that turns sound off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/config/gameconfig.h"
#include "launcher/core/launcher_dialog.h"

struct SoundDeviceInfo {
  bool hasGuid;  // false for the system's default entry, which is not listed
  ConfigGuid guid;
  std::string description;
};

// Where the devices come from: the audio substitute, or a test's list.
class SoundDeviceSource {
 public:
  enum ProbeResult { kOpened, kCannotCreate, kNoCaps };
  virtual ~SoundDeviceSource() = default;
  // False when the sound system cannot be started.
  virtual bool Load() = 0;
  virtual std::vector<SoundDeviceInfo> Enumerate() = 0;
  // Opens the device, reads its capabilities and releases it again.
  virtual ProbeResult Probe(const SoundDeviceInfo& device) = 0;
};
std::unique_ptr<SoundDeviceSource> CreateAudioDeviceSource();

class CSoundSettings {
 public:
  static constexpr int kMaxDevices = 20;

  CSoundSettings(SoundDeviceSource* source, LauncherDialog* page, GameConfig* record);
  // Lists every device that opens (at most 20); false without a sound system.
  bool Init();
  // One device of the enumeration: skipped without an identifier, past the
  // 20th, or when it cannot be opened or its capabilities read.
  void EnumSoundDevicesCallback(const SoundDeviceInfo& device);
  void SetDefaults();
  void Refresh();

  void OnDeviceChosen(int index);
  void OnDisableToggled();

  int DeviceCount() const { return static_cast<int>(devices_.size()); }
  int Selected() const { return selected_; }

 private:
  SoundDeviceSource* source_;
  LauncherDialog* page_;
  GameConfig* record_;
  std::vector<ConfigGuid> devices_;
  int selected_ = 0;
};
