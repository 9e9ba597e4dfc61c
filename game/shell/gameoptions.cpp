// The player's options.
#include "game/shell/gameoptions.h"

#include "engine/sound/zsound.h"
#include "game/shell/gamesystems.h"

GameOptions* TheGameOptions = nullptr;

namespace {
// The playing track takes the integer part of the 0..1 volume at once; the
// music manager's fade then brings it to the volume on its own scale.
void applyMusicVolume(float volume) {
  TheGameSystems->SetMusicVolumeNow(int32_t(volume));
}
}  // namespace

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
  zsSetMasterVolume(int(volume * 255.0f));
}
