// The player's options.
#include "game/shell/gameoptions.h"

#include <cmath>
#include <cstring>

#include "engine/sound/zsound.h"
#include "game/shell/gamesystems.h"

// The volumes, switches and layout are plain fields, so code that writes one directly reaches no
// sound call; only the setters here pass a volume on. MuteAll and RestoreVolumes work as a pair
// through the saved fields, and ClampToRanges repairs values read from outside.
GameOptions* TheGameOptions = nullptr;

namespace {
// The playing track takes the integer part of the 0..1 volume at once; the
// music manager's fade then brings it to the volume on its own scale.
void applyMusicVolume(float volume) {
  TheGameSystems->SetMusicVolumeNow(int32_t(volume));
}
}  // namespace

// A second call before RestoreVolumes would save the zeros over the player's volumes.
void GameOptions::MuteAll() {
  savedMusicVolume = musicVolume;
  savedSfxVolume = sfxVolume;
  savedSpeechVolume = speechVolume;
  musicVolume = sfxVolume = speechVolume = 0.0f;
  applyMusicVolume(musicVolume);
}

void GameOptions::RestoreVolumes() {
  musicVolume = savedMusicVolume;
  sfxVolume = savedSfxVolume;
  speechVolume = savedSpeechVolume;
  applyMusicVolume(musicVolume);
}

void GameOptions::SetSfxVolume(float volume) {
  sfxVolume = volume;
  // Scales 0..1 to 0..255 and drops the fraction: 0.5 gives 127.
  zsSetMasterVolume(int(volume * 255.0f));
}

namespace {
int32_t clampUnit(float* value, float fallback) {
  const float before = *value;
  // A NaN fails both range comparisons below, so it needs its own test.
  if (std::isnan(before)) *value = fallback;
  else if (before < 0.0f) *value = 0.0f;
  else if (before > 1.0f) *value = 1.0f;
  // Returns 1 when the value changed, so callers can add the results up: 1.7 becomes 1.0 and
  // counts, 0.35 stays and does not.
  return std::memcmp(&before, value, sizeof before) != 0 ? 1 : 0;
}

int32_t clampSwitch(int32_t* value) {
  // Any other value counts as on: 7 and -3 both become 1.
  if (*value == 0 || *value == 1) return 0;
  *value = 1;
  return 1;
}
}  // namespace

int32_t GameOptions::ClampToRanges() {
  // A fresh object supplies the fallbacks, so they follow the initialisers in the class.
  const GameOptions defaults;
  int32_t changed = clampUnit(&musicVolume, defaults.musicVolume) + clampUnit(&sfxVolume, defaults.sfxVolume) +
                    clampUnit(&speechVolume, defaults.speechVolume) +
                    clampUnit(&savedMusicVolume, defaults.savedMusicVolume) +
                    clampUnit(&savedSfxVolume, defaults.savedSfxVolume) +
                    clampUnit(&savedSpeechVolume, defaults.savedSpeechVolume) +
                    clampUnit(&sensitivity, defaults.sensitivity);
  changed += clampSwitch(&subtitles) + clampSwitch(&invertY) + clampSwitch(&autoLevel) +
             clampSwitch(&stickSwap);
  // An unknown layout has no nearest match, so it returns to the default instead of being clamped.
  if (controllerLayout < 0 || controllerLayout > 2) {
    controllerLayout = defaults.controllerLayout;
    ++changed;
  }
  return changed;
}
