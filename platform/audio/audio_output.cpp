// Output backends: an SDL2 audio device whose callback pulls the mix, and the null
// output that runs the mixer on a timer thread and throws the result away.
#include "platform/audio/audio_internal.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace audio {

namespace {

class SdlOutput final : public OutputBackend {
 public:
  explicit SdlOutput(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {}

  bool Open(const std::string& name) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return false;
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      core_->outputRate = static_cast<uint32_t>(have.freq);
      core_->outputChannels = 2;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  ~SdlOutput() override {
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  // Runs on SDL's audio thread. It takes only the mixer's own mutex, which the
  // engine side holds for a few field updates at a time and never across file
  // reads or other waits, so the callback never waits on the engine's work.
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    uint32_t frames = static_cast<uint32_t>(len) / 4;
    std::lock_guard<std::mutex> lock(self->core_->mutex);
    self->core_->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
  }

  std::shared_ptr<MixerCore> core_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

class NullOutput final : public OutputBackend {
 public:
  explicit NullOutput(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      core_->outputRate = 22050;
      core_->outputChannels = 2;
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~NullOutput() override {
    {
      std::lock_guard<std::mutex> lock(wake_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint64_t done = 0;
    std::vector<int16_t> scratch(2 * 22050);  // never grown: one second at most per step
    std::unique_lock<std::mutex> wait(wake_);
    while (!quit_) {
      cv_.wait_for(wait, std::chrono::milliseconds(10));
      if (quit_) break;
      auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      uint64_t due = static_cast<uint64_t>(elapsed) * 22050 / 1000000;
      if (due <= done) continue;
      uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - done, 22050));
      {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->MixLocked(scratch.data(), frames);
      }
      done += frames;
      if (due > done) done = due;  // after a stall, skip rather than race to catch up
    }
  }

  std::shared_ptr<MixerCore> core_;
  std::mutex wake_;
  std::condition_variable cv_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<OutputBackend> OpenSdlOutput(std::shared_ptr<MixerCore> core, const std::string& name) {
  auto out = std::make_unique<SdlOutput>(std::move(core));
  struct Call {
    SdlOutput* out;
    const std::string* name;
    bool opened;
  } call{out.get(), &name, false};
  RunWithBackendMessagesKept([](void* user) {
    auto* c = static_cast<Call*>(user);
    c->opened = c->out->Open(*c->name);
  }, &call);
  if (!call.opened) return nullptr;
  return out;
}

std::unique_ptr<OutputBackend> OpenNullOutput(std::shared_ptr<MixerCore> core) {
  return std::make_unique<NullOutput>(std::move(core));
}

}  // namespace audio
