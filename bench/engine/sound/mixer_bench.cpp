// The mixer's cost: 40 voices, each resampled from its own rate, mixed into one
// second of 22050 Hz stereo output, in the chunk size an output callback pulls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/audio.h"

namespace {

struct Voices {
  audio::Device* device = nullptr;
  std::vector<audio::Buffer*> buffers;

  Voices(int count, uint16_t channels) {
    audio::SetManualClock(true);
    audio::CreateDevice(nullptr, &device);
    const uint32_t rates[] = {11025, 16000, 22050, 32000, 44100};
    for (int i = 0; i < count; ++i) {
      uint32_t rate = rates[i % 5];
      audio::WaveFormat f{audio::kFormatPcm, channels, rate, rate * 2u * channels,
                          static_cast<uint16_t>(2 * channels), 16, 0};
      uint32_t frames = rate / 2 + static_cast<uint32_t>(i) * 37;  // half a second, all different
      audio::BufferDesc d{36, audio::kBufferCtrlVolume | audio::kBufferCtrlPan | audio::kBufferCtrlFrequency,
                          frames * f.blockAlign, 0, &f};
      audio::Buffer* b = nullptr;
      device->CreateSoundBuffer(&d, &b);
      void* p = nullptr;
      uint32_t n = 0;
      b->Lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer);
      auto* s = static_cast<int16_t*>(p);
      for (uint32_t k = 0; k < n / 2; ++k) s[k] = static_cast<int16_t>(8000.0 * std::sin(k * 0.05 * (i + 1)));
      b->Unlock(p, n, nullptr, 0);
      b->SetVolume(-100 * (i % 10));
      b->SetPan(-5000 + 250 * i);
      // Off-rate playback, so that no voice steps through its samples one by one.
      b->SetFrequency(rate + 1000 + static_cast<uint32_t>(i) * 13);
      b->Play(0, 0, audio::kPlayLooping);
      buffers.push_back(b);
    }
  }
  ~Voices() {
    for (audio::Buffer*& b : buffers) audio::ReleaseAll(b);
    audio::ReleaseAll(device);
  }
};

void BM_MixOneSecond(benchmark::State& state) {
  Voices voices(static_cast<int>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  std::vector<int16_t> out(2 * 512);
  for (auto _ : state) {
    for (uint32_t done = 0; done < 22050; done += 512) voices.device->Mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 22050);
  state.counters["voices"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MixOneSecond)->Args({40, 1})->Args({40, 2})->Args({8, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
