// Samples: the SAMP resource, one PCM sound in a static device buffer.
#include "engine/kernel/zfiles.h"
#include "engine/sound/zsound_cues.h"
#include "engine/sound/zsound_internal.h"

#include <cstring>

namespace {

struct SampFileHeader {
  int32_t frames;
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
  uint32_t flags;
  uint8_t reserved[16];
};
static_assert(sizeof(SampFileHeader) == 32);

const char kFn[] = "zLoadSampleByCRC";

// Builds the record and its buffer from an image of `size` bytes. The image's
// channel word is changed from 0 to 1 in place, as the file layout expects.
ZSample* BuildSample(uint8_t* image, int size) {
  if (!image || size < static_cast<int>(sizeof(SampFileHeader))) {
    zkPrintError("%s: Sample file is too short (%d bytes)\n", kFn, size);
    return nullptr;
  }
  SampFileHeader h;
  std::memcpy(&h, image, sizeof(h));
  if (h.channels == 0) {
    h.channels = 1;
    std::memcpy(image + 10, &h.channels, 2);
  }

  ZSample* sample = static_cast<ZSample*>(ZS_ALLOC(sizeof(ZSample)));
  if (!sample) return nullptr;
  std::memset(sample, 0, sizeof(*sample));
  sample->rate = h.rate;
  sample->flags = h.flags;
  sample->channels = static_cast<uint8_t>(h.channels);

  zkPrintf("%d Hz, %dbit, %d samples, %s\n", static_cast<int>(h.rate), static_cast<int>(h.bits),
           static_cast<int>(h.frames), h.channels == 1 ? "mono" : "stereo");

  // The data size is computed in 64 bits: a damaged header must not wrap into a
  // small buffer, and the data it names must lie inside the file.
  int64_t bytes = static_cast<int64_t>(h.bits) * h.channels * h.frames / 8;
  int64_t available = static_cast<int64_t>(size) - static_cast<int64_t>(sizeof(SampFileHeader));
  audio::Result r = audio::ErrInvalidParam;
  audio::Buffer* buffer = nullptr;
  if (h.frames > 0 && bytes > 0 && bytes <= available && h.channels <= 2 && (h.bits == 8 || h.bits == 16)) {
    audio::WaveFormat f{};
    f.formatTag = audio::kFormatPcm;
    f.channels = h.channels;
    f.samplesPerSec = h.rate;
    f.bitsPerSample = h.bits;
    f.blockAlign = static_cast<uint16_t>(h.bits * h.channels / 8);
    f.avgBytesPerSec = h.rate * f.blockAlign;
    audio::BufferDesc desc{36, 0xE2, static_cast<uint32_t>(bytes), 0, &f};
    r = zSound.device->CreateSoundBuffer(&desc, &buffer);
  } else if (h.bits != 8 && h.bits != 16) {
    r = audio::ErrBadFormat;
  }
  if (r < 0) {
    zkPrintf("%s: Could not create secondary sound buffer '%s'\n", kFn, zsErrorText(r));
    zkHeapFree(sample);
    return nullptr;
  }
  void* p1 = nullptr;
  uint32_t n1 = 0;
  r = buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, audio::kLockEntireBuffer);
  if (r < 0) {
    zkPrintf("%s: Could not lock buffer '%s'\n", kFn, zsErrorText(r));
    audio::ReleaseAll(buffer);
    zkHeapFree(sample);
    return nullptr;
  }
  std::memcpy(p1, image + sizeof(SampFileHeader), n1);
  buffer->Unlock(p1, n1, nullptr, 0);
  sample->buffer = buffer;
  return sample;
}

}  // namespace

ZSample* zsCreateSampleFromImage(const void* image, int size) {
  if (!zSound.enabled || !image || size < 0) return nullptr;
  // Work on a copy: the caller's image stays as it was.
  uint8_t* copy = static_cast<uint8_t*>(ZS_ALLOC(static_cast<unsigned int>(size > 0 ? size : 1)));
  if (!copy) return nullptr;
  std::memcpy(copy, image, static_cast<size_t>(size));
  ZSample* s = BuildSample(copy, size);
  zkHeapFree(copy);
  return s;
}

ZResource* zLoadSampleByCRC(ZPackage* package, uint32_t nameCRC) {
  if (!zSound.enabled) return nullptr;
  int size = 0;
  uint8_t* image = static_cast<uint8_t*>(zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0));
  if (!image) return nullptr;
  ZSample* s = BuildSample(image, size);
  if (!zkIsPackageResident(package)) zkHeapFree(image);
  return s ? &s->header : nullptr;
}

void zFreeSample(ZResource* resource) {
  if (!resource) return;
  ZSample* s = reinterpret_cast<ZSample*>(resource);
  // Nothing may keep the sample once it is gone: its voices, the cue layers
  // that play it and the bank layers that name it.
  zsStopCuesOfSample(s);
  zsStopSample(s);
  zsForgetSampleInBanks(s);
  audio::ReleaseAll(s->buffer);
  zkHeapFree(s);
}
