// Internals shared by the device, buffer and mixer files of the audio substitute.
#pragma once

#include "platform/audio/audio.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

class BufferImpl;

// The mixer state of one device. Buffers keep it alive, so a buffer released after
// its device still finds valid state (it just never plays again).
struct MixerCore {
  std::mutex mutex;                   // guards everything below and every buffer's play state
  std::vector<BufferImpl*> playing;   // buffers that are playing now
  WaveFormat primaryFormat{};         // the output format
  uint32_t cooperativeLevel = 0;
  bool closed = false;                // the device object is gone
  bool manual = false;
  // Set by a real output: the rate and channel count the backend consumes. The
  // mixer resamples to them whatever the primary format says; on the manual clock
  // (0 here) the primary format is the output format.
  uint32_t outputRate = 0;
  uint32_t outputChannels = 0;
  std::atomic<uint64_t> framesMixed{0};
  std::vector<float> accumulator;     // scratch of a fixed size, made with the device
  MixerCore() {
    accumulator.resize(2 * 4096);
    playing.reserve(256);
  }

  // Mixes `frames` frames into `out` (primary channel count, signed 16-bit) and
  // advances every playing buffer. The caller holds `mutex`.
  void MixLocked(int16_t* out, uint32_t frames);
  void RemovePlayingLocked(BufferImpl* b);
};

class BufferImpl final : public Buffer {
 public:
  BufferImpl(std::shared_ptr<MixerCore> core, bool primary, uint32_t flags,
             const WaveFormat& format, std::shared_ptr<std::vector<uint8_t>> data);

  uint32_t AddRef() override;
  uint32_t Release() override;
  Result GetCaps(BufferCaps* caps) override;
  Result GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  Result SetCurrentPosition(uint32_t play) override;
  Result GetFormat(WaveFormat* format) override;
  Result SetFormat(const WaveFormat* format) override;
  Result GetStatus(uint32_t* status) override;
  Result GetVolume(int32_t* volume) override;
  Result SetVolume(int32_t volume) override;
  Result GetPan(int32_t* pan) override;
  Result SetPan(int32_t pan) override;
  Result GetFrequency(uint32_t* hz) override;
  Result SetFrequency(uint32_t hz) override;
  Result Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
              uint32_t* bytes2, uint32_t flags) override;
  Result Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
  Result Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
  Result Stop() override;

  // Mixer side (core mutex held).
  // Adds this buffer's next `frames` output frames into `acc` (stereo floats) at the
  // output rate; returns false when the buffer reached its end and stopped.
  bool MixInto(float* acc, uint32_t frames, uint32_t outputRate);

  std::shared_ptr<MixerCore> core_;
  std::shared_ptr<std::vector<uint8_t>> data_;  // shared with duplicates
  WaveFormat format_;
  uint32_t flags_;
  bool primary_;
  uint32_t frameBytes_;
  uint32_t frameCount_;

  // Play state, guarded by core_->mutex.
  bool playing_ = false;
  bool looping_ = false;
  uint64_t position_ = 0;  // frame index in the upper 32 bits, fraction in the lower
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;  // 0 = the format's rate
  bool locked_ = false;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Creates the output backend of a device; null when it cannot be opened.
class OutputBackend {
 public:
  virtual ~OutputBackend() = default;  // stops the output; no callback runs afterwards
};

std::unique_ptr<OutputBackend> OpenSdlOutput(std::shared_ptr<MixerCore> core, const std::string& name);
std::unique_ptr<OutputBackend> OpenNullOutput(std::shared_ptr<MixerCore> core);

// Runs fn with the process's stderr written into a scratch file instead and
// keeps what arrived as the backend's messages (TakeBackendMessages): the
// system's sound libraries print their complaints there themselves (a machine
// without a sound card gets a screenful), which the caller reports in its own
// words.
void RunWithBackendMessagesKept(void (*fn)(void* user), void* user);

// Derives a stable identifier from a device name.
DeviceId DeviceIdFromName(const std::string& name);

}  // namespace audio
