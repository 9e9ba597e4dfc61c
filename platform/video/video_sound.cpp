// The sound of a video: its first track decoded, converted to 16-bit stereo
// and streamed through a looping ring buffer of the audio device; and the
// pixel conversion of picture rectangles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/video/video_internal.h"

namespace video {

namespace {

constexpr uint32_t kBytesPerFrame = 4;  // 16-bit stereo
// The ring holds a second; a quarter of a second is kept written ahead.
constexpr uint32_t kRingSeconds = 1;
constexpr uint32_t kLeadDivisor = 4;
// Most picture packets read ahead while looking for sound.
constexpr size_t kMaxQueued = 512;

void writeRing(Player* p, const uint8_t* data, uint32_t bytes) {
  void* a = nullptr;
  void* b = nullptr;
  uint32_t na = 0, nb = 0;
  if (p->ring->Lock(p->writePos, bytes, &a, &na, &b, &nb, 0) != audio::Ok) return;
  if (data) {
    std::memcpy(a, data, na);
    if (b) std::memcpy(b, data + na, nb);
  } else {
    std::memset(a, 0, na);
    if (b) std::memset(b, 0, nb);
  }
  p->ring->Unlock(a, na, b, nb);
  p->writePos = (p->writePos + bytes) % p->ringBytes;
  p->queued += bytes;
}

}  // namespace

bool openSound(Player* p, audio::Device* device) {
  if (!device) return false;
  const AVStream* s = p->format->streams[p->soundStream];
  const AVCodec* codec = ff.avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return false;
  p->sound = ff.avcodec_alloc_context3(codec);
  if (!p->sound || ff.avcodec_parameters_to_context(p->sound, s->codecpar) < 0 ||
      ff.avcodec_open2(p->sound, codec, nullptr) < 0)
    return false;
  uint32_t rate = uint32_t(std::max(p->sound->sample_rate, 0));
  if (rate < audio::kFrequencyMin || rate > audio::kFrequencyMax) rate = 22050;
  if (p->sound->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || p->sound->ch_layout.nb_channels <= 0)
    ff.av_channel_layout_default(&p->sound->ch_layout,
                                 std::max(p->sound->ch_layout.nb_channels, 1));
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (ff.swr_alloc_set_opts2(&p->resampler, &stereo, AV_SAMPLE_FMT_S16, int(rate),
                          &p->sound->ch_layout, p->sound->sample_fmt, p->sound->sample_rate, 0,
                          nullptr) < 0 ||
      ff.swr_init(p->resampler) < 0)
    return false;
  p->soundRate = rate;

  audio::WaveFormat wf{};
  wf.formatTag = audio::kFormatPcm;
  wf.channels = 2;
  wf.samplesPerSec = rate;
  wf.bitsPerSample = 16;
  wf.blockAlign = kBytesPerFrame;
  wf.avgBytesPerSec = rate * kBytesPerFrame;
  audio::BufferDesc desc{};
  desc.size = sizeof desc;
  desc.flags = audio::kBufferCtrlVolume | audio::kBufferGetCurrentPosition2;
  desc.bufferBytes = rate * kBytesPerFrame * kRingSeconds;
  desc.format = &wf;
  if (device->CreateSoundBuffer(&desc, &p->ring) != audio::Ok || !p->ring) {
    p->ring = nullptr;
    return false;
  }
  p->ringBytes = desc.bufferBytes;
  applyVolume(p);
  return true;
}

void decodeSound(Player* p, const AVPacket* packet) {
  if (ff.avcodec_send_packet(p->sound, packet) < 0) return;  // a damaged packet is dropped
  AVFrame* f = ff.av_frame_alloc();
  if (!f) return;
  while (ff.avcodec_receive_frame(p->sound, f) == 0) {
    const int most = ff.swr_get_out_samples(p->resampler, f->nb_samples);
    if (most > 0) {
      // Played-out bytes are dropped before the buffer grows.
      if (p->pcmRead > 0 && p->pcmRead >= p->pcm.size() / 2) {
        p->pcm.erase(p->pcm.begin(), p->pcm.begin() + ptrdiff_t(p->pcmRead));
        p->pcmRead = 0;
      }
      const size_t old = p->pcm.size();
      p->pcm.resize(old + size_t(most) * kBytesPerFrame);
      uint8_t* out = p->pcm.data() + old;
      const int got = ff.swr_convert(p->resampler, &out, most,
                                  const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      p->pcm.resize(old + size_t(std::max(got, 0)) * kBytesPerFrame);
    }
    ff.av_frame_unref(f);
  }
  ff.av_frame_free(&f);
}

void pumpSound(Player* p) {
  if (!p->ring || !p->ringPlaying) return;
  uint32_t play = 0;
  if (p->ring->GetCurrentPosition(&play, nullptr) != audio::Ok) return;
  p->queued -= int64_t((play + p->ringBytes - p->lastPlay) % p->ringBytes);
  p->lastPlay = play;
  if (p->queued < 0) {
    // The ring ran dry: carry on from where it plays now.
    p->queued = 0;
    p->writePos = play;
  }
  const int64_t lead = int64_t(p->soundRate / kLeadDivisor) * kBytesPerFrame;
  while (p->queued < lead) {
    const uint32_t want = uint32_t(lead - p->queued);
    while (p->pcm.size() - p->pcmRead < want && !p->demuxEnded &&
           p->pictureQueue.size() < kMaxQueued)
      readPacket(p);
    const uint32_t have = uint32_t(std::min<size_t>(p->pcm.size() - p->pcmRead, want));
    if (have > 0) {
      writeRing(p, p->pcm.data() + p->pcmRead, have);
      p->pcmRead += have;
    } else {
      // Nothing decoded to play: silence, so that the ring never repeats old sound.
      if (!p->demuxEnded && p->queued > 0) break;
      writeRing(p, nullptr, want);
    }
  }
}

void startSound(Player* p) {
  if (!p->ring || !p->soundOn || p->paused || p->ringPlaying) return;
  // A stopped ring keeps its place and what was written ahead of it.
  p->ringPlaying = true;
  pumpSound(p);
  p->ring->Play(0, 0, audio::kPlayLooping);
}

void stopSound(Player* p) {
  if (!p->ring || !p->ringPlaying) return;
  p->ring->Stop();
  // What was written ahead plays again on resume; the rest stays in `pcm`.
  uint32_t play = 0;
  p->ring->GetCurrentPosition(&play, nullptr);
  p->queued -= int64_t((play + p->ringBytes - p->lastPlay) % p->ringBytes);
  p->lastPlay = play;
  if (p->queued < 0) p->queued = 0;
  p->ringPlaying = false;
}

void closeSound(Player* p) {
  if (p->ring) {
    p->ring->Stop();
    audio::ReleaseAll(p->ring);
  }
  p->ringPlaying = false;
}

void applyVolume(Player* p) {
  if (!p->ring) return;
  // 32768 is full volume; the attenuation follows the amplitude's ratio.
  int32_t hundredths = audio::kVolumeMin;
  if (p->volume >= 32768) hundredths = audio::kVolumeMax;
  else if (p->volume > 0)
    hundredths = std::max(audio::kVolumeMin,
                          int32_t(std::lround(2000.0 * std::log10(p->volume / 32768.0))));
  p->ring->SetVolume(hundredths);
}

void convertRow(const uint32_t* src, uint8_t* dst, uint32_t count, uint32_t format) {
  if (format == kPixelR5G6B5) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t c = src[i];
      const uint16_t v = uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
      std::memcpy(dst + i * 2, &v, 2);
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = src[i] | 0xFF000000u;
    std::memcpy(dst + i * 4, &v, 4);
  }
}

}  // namespace video
