/*
 * Gives the sound fuzz targets a started engine, heap copies of their input and a loop that stands
 * in for the game's frames; FuzzSoundStart must run before the other two, which use its heap and
 * sound device.
 */
#include "fuzz_sound_support.h"

#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "platform/audio/audio.h"

void FuzzSoundStart() {
  static bool started = false;
  if (started) return;
  started = true;
  zMakeCRCTable();
  zkSetLog(zkOpenLog(nullptr, nullptr, 0));  // no file: the loaders' messages go nowhere
  zInitHeap(nullptr, 64u << 20);
  zInitResourceTypes();
  zInitResources();
  audio::SetManualClock(true);
  zInitSoundModule();
}

void* FuzzHeapCopy(const uint8_t* data, size_t size) {
  if (size == 0 || size > (16u << 20)) return nullptr;
  void* block = zkHeapAlloc(static_cast<unsigned int>(size), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
  if (block) std::memcpy(block, data, size);
  return block;
}

void FuzzSoundRun(int steps) {
  // Static, so the cue players see time rise across calls and inputs and do not see it jump back.
  static uint32_t now = 1000;
  static int16_t out[2 * 512];
  audio::Device* device = zsGetSoundDevice();
  for (int i = 0; i < steps; ++i) {
    zsPollAudioStreams();
    if (device) device->Mix(out, 512);
    now += 23;
    zUpdateCuePlayers(now);
    zsUpdate3DVoices(0);
  }
}
