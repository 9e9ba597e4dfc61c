// Sound settings over the audio substitute's devices.
#include "launcher/core/sound_settings.h"

#include <cstring>

#include "launcher/core/launcher_strings.h"
#include "platform/audio/audio.h"

namespace {

// Connects the audio library to the launcher's sound controls: one class lists and test-opens the
// devices, the other keeps the device list, the page and the configuration record in step. Init
// has to run before Refresh, because it fills the list against which Refresh checks the recorded
// device. The user's choices then arrive through OnDeviceChosen and OnDisableToggled, which change
// record and page together.
class AudioDeviceSource final : public SoundDeviceSource {
 public:
  bool Load() override { return true; }

  std::vector<SoundDeviceInfo> Enumerate() override {
    std::vector<SoundDeviceInfo> list;
    for (const audio::DeviceInfo& d : audio::EnumerateDevices()) {
      SoundDeviceInfo info;
      info.hasGuid = !d.isDefault;
      info.guid = GuidFromBytes(d.id.bytes);
      info.description = d.description;
      list.push_back(info);
    }
    return list;
  }

  ProbeResult Probe(const SoundDeviceInfo& device) override {
    audio::DeviceId id;
    GuidToBytes(device.guid, id.bytes);
    audio::Device* dev = nullptr;
    if (audio::CreateDevice(&id, &dev) != audio::Ok || !dev) return kCannotCreate;
    audio::DeviceCaps caps;
    std::memset(&caps, 0, sizeof caps);
    // The structure carries its own size, set after the clearing that would otherwise wipe it.
    caps.size = sizeof caps;
    ProbeResult r = dev->GetCaps(&caps) == audio::Ok ? kOpened : kNoCaps;
    // Released whether or not the capabilities could be read.
    dev->Release();
    return r;
  }

};

}  // namespace

std::unique_ptr<SoundDeviceSource> CreateAudioDeviceSource() { return std::make_unique<AudioDeviceSource>(); }

CSoundSettings::CSoundSettings(SoundDeviceSource* source, LauncherDialog* page, GameConfig* record)
    : source_(source), page_(page), record_(record) {}

bool CSoundSettings::Init() {
  devices_.clear();
  if (!source_ || !source_->Load()) return false;
  (*page_)[IDC_SOUND_DEVICE].items.clear();
  for (const SoundDeviceInfo& d : source_->Enumerate()) EnumSoundDevicesCallback(d);
  return true;
}

void CSoundSettings::EnumSoundDevicesCallback(const SoundDeviceInfo& device) {
  if (!device.hasGuid) return;  // the system's default entry
  if (devices_.size() >= kMaxDevices) {
    DebugPrintf("Too many devices (%d)\n", static_cast<int>(devices_.size()));
    return;
  }
  switch (source_->Probe(device)) {
    case SoundDeviceSource::kCannotCreate:
      DebugPrintf("Failed DSoundCreate9\n");
      return;
    case SoundDeviceSource::kNoCaps:
      DebugPrintf("Failed DSound GetCaps\n");
      return;
    case SoundDeviceSource::kOpened:
      break;
  }
  // Identifier and description are appended together, so position i in devices_ is entry i of the
  // list; OnDeviceChosen relies on that.
  devices_.push_back(device.guid);
  (*page_)[IDC_SOUND_DEVICE].items.push_back(device.description);
}

void CSoundSettings::SetDefaults() {
  selected_ = 0;
  record_->soundDevice = ConfigGuid{};
  record_->soundDisabled = 0;
  Refresh();
}

void CSoundSettings::Refresh() {
  LauncherDialog& p = *page_;
  // Without devices the record itself is switched to sound off, before the control states are
  // derived from it.
  if (devices_.empty()) record_->soundDisabled = 1;
  p[IDC_SOUND_DEVICE].enabled = record_->soundDisabled == 0;
  p[IDC_SOUND_DISABLE].checked = record_->soundDisabled != 0;
  p[IDC_SOUND_DISABLE].enabled = !devices_.empty();
  selected_ = -1;
  for (size_t i = 0; i < devices_.size() && selected_ < 0; ++i)
    if (IsSameGuid(devices_[i], record_->soundDevice)) selected_ = static_cast<int>(i);
  // A recorded device that is not listed is replaced in the record by the first one. With an empty
  // list selected_ still ends at 0, while the control gets -1 for no entry.
  if (selected_ < 0) {
    selected_ = 0;
    record_->soundDevice = devices_.empty() ? ConfigGuid{} : devices_[0];
  }
  p[IDC_SOUND_DEVICE].selected = devices_.empty() ? -1 : selected_;
}

void CSoundSettings::OnDeviceChosen(int index) {
  if (index < 0 || index >= static_cast<int>(devices_.size())) return;
  selected_ = index;
  record_->soundDevice = devices_[static_cast<size_t>(index)];
  (*page_)[IDC_SOUND_DEVICE].selected = index;
}

void CSoundSettings::OnDisableToggled() {
  record_->soundDisabled = record_->soundDisabled ? 0 : 1;
  (*page_)[IDC_SOUND_DISABLE].checked = record_->soundDisabled != 0;
  (*page_)[IDC_SOUND_DEVICE].enabled = record_->soundDisabled == 0;
}
