// Device objects, device enumeration and identifiers.
#include "platform/audio/audio_internal.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

// Creates sound devices and the buffers that belong to them, and lists the outputs to choose from.
// CreateDevice makes a mixer core, wraps it in a DeviceImpl and, unless the manual clock is set,
// attaches an SDL or null backend. The device and its buffers share ownership of the core, so a
// buffer may outlive its device. Identifiers are hashes of device names, so a stored one is found
// again by listing the devices and comparing. While SDL lists them, stderr is diverted and its
// text kept for TakeBackendMessages.
std::atomic<bool> gManualClock{false};

// 64-bit FNV-1a over the text with a given starting value.
uint64_t Fnv1a64(const std::string& text, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

class DeviceImpl final : public Device {
 public:
  explicit DeviceImpl(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {}

  void SetBackend(std::unique_ptr<OutputBackend> backend) { backend_ = std::move(backend); }

  uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
      backend_.reset();  // stops the callback or the timer thread first
      {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Buffers that outlive the device still hold the core. They are marked as stopped here,
        // and the closed flag makes a later Play on them return ErrInvalidCall.
        core_->closed = true;
        for (BufferImpl* b : core_->playing) b->playing_ = false;
        core_->playing.clear();
      }
      delete this;
    }
    return left;
  }

  Result SetCooperativeLevel(void*, uint32_t level) override {
    if (level < kCoopNormal || level > kCoopWritePrimary) return ErrInvalidParam;
    std::lock_guard<std::mutex> lock(core_->mutex);
    // BufferImpl::SetFormat reads this level and refuses to change the output format below
    // kCoopPriority.
    core_->cooperativeLevel = level;
    return Ok;
  }

  Result GetCaps(DeviceCaps* caps) override {
    if (!caps || caps->size != sizeof(DeviceCaps)) return ErrInvalidParam;
    // Clearing the record leaves the hardware counts at 0, but also wipes the size just checked,
    // so that is written again.
    std::memset(caps, 0, sizeof(*caps));
    caps->size = sizeof(DeviceCaps);
    // A software mixer: every primary format and every secondary rate in range,
    // no hardware mixing buffers and no 3D hardware.
    caps->flags = kCapsPrimaryMono | kCapsPrimaryStereo | kCapsPrimary8Bit | kCapsPrimary16Bit |
                  kCapsContinuousRate;
    caps->minSecondarySampleRate = kFrequencyMin;
    caps->maxSecondarySampleRate = kFrequencyMax;
    caps->primaryBuffers = 1;
    return Ok;
  }

  Result Compact() override { return Ok; }

  Result GetSpeakerConfig(uint32_t* config) override {
    if (!config) return ErrInvalidParam;
    *config = kSpeakerStereo;
    return Ok;
  }

  Result CreateSoundBuffer(const BufferDesc* desc, Buffer** out) override {
    if (!desc || !out) return ErrInvalidParam;
    *out = nullptr;
    if (desc->flags & kBufferPrimary) {
      if (desc->bufferBytes != 0 || desc->format) return ErrInvalidParam;
      WaveFormat f;
      {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // The format is copied under the mutex because another thread may be changing it through
        // SetFormat.
        f = core_->primaryFormat;
      }
      *out = new BufferImpl(core_, true, desc->flags, f, nullptr);
      return Ok;
    }
    const WaveFormat* f = desc->format;
    if (!f) return ErrInvalidParam;
    if (f->formatTag != kFormatPcm || (f->channels != 1 && f->channels != 2) ||
        (f->bitsPerSample != 8 && f->bitsPerSample != 16) ||
        f->blockAlign != f->channels * f->bitsPerSample / 8 || f->samplesPerSec < kFrequencyMin ||
        f->samplesPerSec > kFrequencyMax)
      return ErrBadFormat;
    // Buffers are at least a few bytes and hold whole frames; a few megabytes is more
    // than any sound the engine makes, so larger requests are refused as bad input.
    if (desc->bufferBytes < 4 || desc->bufferBytes > 0x4000000 || desc->bufferBytes % f->blockAlign)
      return ErrInvalidParam;
    std::shared_ptr<std::vector<uint8_t>> data;
    try {
      // The fill is silence: unsigned 8-bit samples rest at 0x80, signed 16-bit samples at 0.
      data = std::make_shared<std::vector<uint8_t>>(desc->bufferBytes, f->bitsPerSample == 8 ? 0x80 : 0);
    } catch (...) {
      return ErrOutOfMemory;
    }
    *out = new BufferImpl(core_, false, desc->flags, *f, std::move(data));
    return Ok;
  }

  Result DuplicateSoundBuffer(Buffer* original, Buffer** out) override {
    if (!original || !out) return ErrInvalidParam;
    *out = nullptr;
    // The cast is not checked at run time, so the argument must be a buffer created by this
    // implementation. The next line also requires it to belong to this device's core.
    auto* src = static_cast<BufferImpl*>(original);
    if (src->primary_ || src->core_ != core_) return ErrInvalidCall;
    // Passing data_ on shares the bytes instead of copying them: a write through either buffer is
    // heard in both, and the memory lasts until the last of them is gone.
    auto* dup = new BufferImpl(core_, false, src->flags_, src->format_, src->data_);
    std::lock_guard<std::mutex> lock(core_->mutex);
    dup->volume_ = src->volume_;
    dup->pan_ = src->pan_;
    dup->frequency_ = src->frequency_;
    *out = dup;
    return Ok;
  }

  Result Mix(int16_t* out, uint32_t frames) override {
    if (!core_->manual) return ErrInvalidCall;
    if (!out) return ErrInvalidParam;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->MixLocked(out, frames);
    return Ok;
  }

  uint64_t FramesMixed() override { return core_->framesMixed.load(); }
  bool IsManualClock() override { return core_->manual; }

 private:
  std::shared_ptr<MixerCore> core_;
  std::unique_ptr<OutputBackend> backend_;
  std::atomic<uint32_t> refs_{1};
};

}  // namespace

const char* ErrorText(Result r) {
  switch (r) {
    case Ok: return "no error";
    case ErrGeneric: return "undetermined error inside the sound mixer";
    case ErrInvalidParam: return "an invalid parameter was passed";
    case ErrInvalidCall: return "this call is not valid for the object's current state";
    case ErrOutOfMemory: return "not enough memory";
    case ErrNoDriver: return "no sound output device is available or it could not be opened";
    case ErrBadFormat: return "the wave format is not supported";
    case ErrControlUnavailable: return "the buffer was not created with that control";
    case ErrPriorityLevelNeeded: return "the call needs the priority cooperative level";
    case ErrAllocated: return "the device is already in use";
  }
  return "unknown error";
}

DeviceId DeviceIdFromName(const std::string& name) {
  // Two hashes of the same name with different starting values fill the two 8-byte halves of the
  // identifier.
  uint64_t a = Fnv1a64(name, 0xcbf29ce484222325ull);
  uint64_t b = Fnv1a64(name, 0x84222325cbf29ce4ull ^ 0x5a5a5a5a5a5a5a5aull);
  DeviceId id{};
  for (int i = 0; i < 8; ++i) {
    // Shifting puts the lowest byte first on any machine: a hash of 0x0102 would give 02, 01 and
    // then zeros.
    id.bytes[i] = static_cast<uint8_t>(a >> (8 * i));
    id.bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  // Never all zero (that is the default entry) and never the null device.
  if (id == DeviceId{} || id == NullDeviceId()) id.bytes[0] ^= 0x01;
  return id;
}

const DeviceId& NullDeviceId() {
  static const DeviceId id = {{0x6e, 0x75, 0x6c, 0x6c, 0x2d, 0x61, 0x75, 0x64,
                               0x69, 0x6f, 0x2d, 0x6f, 0x75, 0x74, 0x00, 0x01}};
  return id;
}

bool SetManualClock(bool manual) { return gManualClock.exchange(manual); }

namespace {
std::mutex gMessagesLock;
std::string gBackendMessages;
}  // namespace

std::string TakeBackendMessages() {
  std::lock_guard<std::mutex> lock(gMessagesLock);
  std::string text;
  // Swapping with an empty string hands over the text and clears the store in one step under the
  // lock.
  text.swap(gBackendMessages);
  return text;
}

// Diverts file descriptor 2 itself, so text that C libraries write straight to stderr is caught
// too. The descriptor belongs to the whole process: what other threads print there meanwhile is
// caught as well.
void RunWithBackendMessagesKept(void (*fn)(void* user), void* user) {
  std::fflush(stderr);
  FILE* scratch = std::tmpfile();
  const int saved = scratch ? dup(2) : -1;
  // If the scratch file or the redirection cannot be set up, fn still runs, with stderr left as it
  // was and the stored messages unchanged.
  if (saved < 0 || dup2(fileno(scratch), 2) < 0) {
    if (saved >= 0) close(saved);
    if (scratch) std::fclose(scratch);
    fn(user);
    return;
  }
  fn(user);
  // Flushed before the descriptor is restored, so that buffered text from fn ends up in the
  // scratch file and not on the real stderr.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // The writes left the file position at the end. Reading then stops after 32 chunks of 512 bytes,
  // which limits the text to 16384 bytes.
  std::rewind(scratch);
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, scratch)) > 0 && text.size() < 16384) text.append(chunk, n);
  std::fclose(scratch);
  std::lock_guard<std::mutex> lock(gMessagesLock);
  gBackendMessages = std::move(text);
}

std::vector<DeviceInfo> EnumerateDevices() {
  std::vector<DeviceInfo> list;
  list.push_back({true, DeviceId{}, "Default sound output", ""});
  RunWithBackendMessagesKept(
      [](void* user) {
        auto* out = static_cast<std::vector<DeviceInfo>*>(user);
        // If SDL's audio cannot start, the list still has its default and null entries.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
          const char* name = SDL_GetAudioDeviceName(i, 0);
          if (!name) continue;
          out->push_back({false, DeviceIdFromName(name), name, name});
        }
        // SDL counts subsystem starts, so this undoes only the one above and leaves audio running
        // for a device that is already open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      },
      &list);
  list.push_back({false, NullDeviceId(), "No sound output", ""});
  return list;
}

void EnumerateDevices(bool (*callback)(const DeviceInfo& info, void* user), void* user) {
  if (!callback) return;
  // The whole list is built before the first callback, so stderr is back to normal when the
  // callback runs.
  for (const DeviceInfo& d : EnumerateDevices())
    if (!callback(d, user)) break;
}

Result CreateDevice(const DeviceId* id, Device** out) {
  if (!out) return ErrInvalidParam;
  *out = nullptr;
  auto core = std::make_shared<MixerCore>();
  core->primaryFormat = {kFormatPcm, 2, 22050, 22050 * 4, 4, 16, 0};
  // The setting is copied into the core, so a later SetManualClock does not affect this device.
  core->manual = gManualClock.load();
  auto* dev = new DeviceImpl(core);
  if (core->manual) {
    *out = dev;
    return Ok;
  }
  std::unique_ptr<OutputBackend> backend;
  if (id && *id == NullDeviceId()) {
    backend = OpenNullOutput(core);
  } else {
    std::string name;
    if (id && !(*id == DeviceId{})) {
      bool found = false;
      // A hash cannot be turned back into a name, so the devices are listed again to find the one
      // that matches. A device that has since been removed is not found and gives ErrNoDriver.
      for (const DeviceInfo& d : EnumerateDevices()) {
        if (!d.isDefault && !d.module.empty() && d.id == *id) {
          name = d.module;
          found = true;
          break;
        }
      }
      if (!found) {
        dev->Release();
        return ErrNoDriver;
      }
    }
    backend = OpenSdlOutput(core, name);
  }
  if (!backend) {
    // The count starts at 1, so this single Release destroys the device that was never handed out.
    dev->Release();
    return ErrNoDriver;
  }
  dev->SetBackend(std::move(backend));
  *out = dev;
  return Ok;
}

}  // namespace audio
