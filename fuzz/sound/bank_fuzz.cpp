// The SBNK loader on arbitrary bytes: an accepted bank has every sound played as
// a cue for a few updates, then it is freed.
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "fuzz_sound_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSoundStart();
  void* block = FuzzHeapCopy(data, size);
  if (!block) return 0;
  ZSoundBank* bank = zsPrepareSoundBank(block, static_cast<int>(size), nullptr, 1);
  if (!bank) {
    zkHeapFree(block);
    return 0;
  }
  for (int i = 0; i < static_cast<int>(bank->soundCount) && i < 64; ++i)
    zsPlayCue(zsGetBankSound(bank, i), 255, 0, 0, 0, nullptr, nullptr);
  FuzzSoundRun(8);
  zsStopAllCues();
  zFreeSoundBank(&bank->header);  // frees the block: it was handed over as a copy
  return 0;
}
