// Menu sounds.
#include "game/hud/menusound.h"

#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/shell/latersystems.h"

void PlayMenuSound(int32_t generic) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(generic, 1.0f);
}

// A missing sample gives -1, a number StopMenuVoice ignores, so a caller can keep the result and
// stop it later without checking it; any nonzero loop is passed as 1.
int32_t PlayMenuSampleByName(const char* name, int32_t loop) {
  auto* sample = reinterpret_cast<ZSample*>(zFindResource(ZRESOURCETYPE_SAMP, zkStringCRC(name), 0, 0, 0));
  if (sample == nullptr) return -1;
  return zsPlaySample(sample, 255, 0, 0, loop ? 1u : 0u);
}

void StopMenuVoice(int32_t voice) {
  if (voice >= 0) zsStopVoice(voice);
}
