// The SAMP loader on arbitrary bytes; an accepted sample is played for a moment.
#include "engine/sound/zsound.h"
#include "fuzz_sound_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSoundStart();
  ZSample* s = zsCreateSampleFromImage(data, static_cast<int>(size));
  if (!s) return 0;
  zsPlaySample(s, 255, 0, 0, 0);
  zsPlaySample(s, 128, -100, 44100, ZSOUND_FORCELOOP);
  FuzzSoundRun(4);
  zFreeSample(&s->header);
  return 0;
}
