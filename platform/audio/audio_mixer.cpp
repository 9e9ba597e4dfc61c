// The software mixer: resamples every playing buffer to the output rate with
// linear interpolation and sums them with their volume and pan.
//
// Volume and pan are attenuations in hundredths of a decibel. The pan attenuates
// one side only: a negative pan lowers the right channel by |pan|, a positive pan
// the left channel by pan, and the other side stays at the buffer's volume. The
// two attenuations add, and -10000 (100 dB) or less is silence.
#include "platform/audio/audio_internal.h"

#include <algorithm>
#include <cmath>

namespace audio {

float GainFromHundredthsDb(int32_t attenuation) {
  if (attenuation <= kVolumeMin) return 0.0f;
  if (attenuation >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, attenuation / 2000.0));
}

void MixerCore::RemovePlayingLocked(BufferImpl* b) {
  if (!b->playing_) return;
  b->playing_ = false;
  auto it = std::find(playing.begin(), playing.end(), b);
  if (it != playing.end()) playing.erase(it);
}

namespace {

inline float SampleAt(const uint8_t* data, uint32_t frame, uint32_t channel, uint32_t channels,
                      uint32_t bits) {
  if (bits == 16) {
    const uint8_t* p = data + (static_cast<size_t>(frame) * channels + channel) * 2;
    return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
  }
  return (static_cast<float>(data[static_cast<size_t>(frame) * channels + channel]) - 128.0f) * 256.0f;
}

}  // namespace

bool BufferImpl::MixInto(float* acc, uint32_t frames, uint32_t outputRate) {
  const uint8_t* data = data_->data();
  const uint32_t channels = format_.channels;
  const uint32_t bits = format_.bitsPerSample;
  const uint32_t count = frameCount_;
  const uint32_t rate = frequency_ ? frequency_ : format_.samplesPerSec;
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / outputRate;

  const int32_t leftAtt = volume_ + std::min(0, -pan_);
  const int32_t rightAtt = volume_ + std::min(0, pan_);
  const float gl = GainFromHundredthsDb(leftAtt);
  const float gr = GainFromHundredthsDb(rightAtt);
  const bool silent = gl == 0.0f && gr == 0.0f;

  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t frame = static_cast<uint32_t>(position_ >> 32);
    if (frame >= count) {
      if (looping_) {
        position_ -= static_cast<uint64_t>(count) << 32;
        frame -= count;
        if (frame >= count) {  // a step longer than the buffer
          position_ %= static_cast<uint64_t>(count) << 32;
          frame = static_cast<uint32_t>(position_ >> 32);
        }
      } else {
        position_ = 0;  // a buffer that plays to its end stops there, back at the start
        return false;
      }
    }
    if (!silent) {
      uint32_t next = frame + 1;
      if (next >= count) next = looping_ ? 0 : frame;
      float frac = static_cast<float>(static_cast<uint32_t>(position_)) * (1.0f / 4294967296.0f);
      float l0 = SampleAt(data, frame, 0, channels, bits);
      float l1 = SampleAt(data, next, 0, channels, bits);
      float l = l0 + (l1 - l0) * frac;
      float r = l;
      if (channels == 2) {
        float r0 = SampleAt(data, frame, 1, channels, bits);
        float r1 = SampleAt(data, next, 1, channels, bits);
        r = r0 + (r1 - r0) * frac;
      }
      acc[2 * i] += l * gl;
      acc[2 * i + 1] += r * gr;
    }
    position_ += step;
  }
  // A non-looping buffer whose last frame was just mixed ends now rather than on
  // the next call, so its status reads stopped as soon as its sound has been output.
  if (!looping_ && (position_ >> 32) >= count) {
    position_ = 0;
    return false;
  }
  return true;
}

void MixerCore::MixLocked(int16_t* out, uint32_t frames) {
  const uint32_t channels = outputChannels ? outputChannels : primaryFormat.channels;
  const uint32_t outChannels = channels == 1 ? 1 : 2;
  uint32_t rate = outputRate ? outputRate : primaryFormat.samplesPerSec;
  if (rate == 0) rate = 22050;
  // The accumulator was sized when the device was made: mixing in chunks of it
  // means the output callback never allocates (and so never waits on the heap).
  const uint32_t chunkFrames = static_cast<uint32_t>(accumulator.size() / 2);
  auto clip = [](float v) -> int16_t {
    long s = std::lround(v);
    return static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
  };
  while (frames > 0) {
    const uint32_t n = frames < chunkFrames ? frames : chunkFrames;
    std::fill(accumulator.begin(), accumulator.begin() + static_cast<size_t>(n) * 2, 0.0f);
    for (size_t i = 0; i < playing.size();) {
      BufferImpl* b = playing[i];
      if (!b->MixInto(accumulator.data(), n, rate)) {
        b->playing_ = false;
        playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (outChannels == 2) {
      for (uint32_t i = 0; i < n * 2; ++i) out[i] = clip(accumulator[i]);
    } else {
      for (uint32_t i = 0; i < n; ++i) out[i] = clip((accumulator[2 * i] + accumulator[2 * i + 1]) * 0.5f);
    }
    out += static_cast<size_t>(n) * outChannels;
    frames -= n;
    framesMixed.fetch_add(n);
  }
}

}  // namespace audio
