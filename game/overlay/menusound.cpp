// Menu sounds, through the sound-effects manager when there is one.
#include "game/overlay/menusound.h"

#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"

void PlayMenuSound(int32_t generic) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(generic, 1.0f, 0.0f, 0.0f, 0, 0);
}

// Returns -1 as well when there is no manager, so the result can go to StopMenuVoice unchecked.
int32_t PlayMenuSampleByName(const char* name, int32_t loop) {
  if (TheSoundFXManager == nullptr) return -1;
  return TheSoundFXManager->PlaySampleByCrc(zkStringCRC(name), 1.0f, 0.0f, 0.0f, loop, 0);
}

// Negative voices are skipped, which lets callers keep marks of their own such as -2.
void StopMenuVoice(int32_t voice) {
  if (voice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(voice);
}
