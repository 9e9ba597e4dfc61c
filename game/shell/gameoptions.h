// GameOptions: the player's options (volumes, subtitles, control options,
// play time). The fifteen fields before the play time are the options block
// of the save payload, in this order.
#pragma once

#include <cstdint>

class GameOptions {
 public:
  virtual ~GameOptions() = default;
  void MuteAll();
  void RestoreVolumes();
  void SetSfxVolume(float volume);
  // Brings options read from outside (a save) into the ranges the option
  // pages can set: volumes and sensitivity 0..1 (a value that is no number
  // takes its default), switches 0 or 1, a known controller layout. The
  // number of options that had to change.
  int32_t ClampToRanges();

  int32_t word0 = 0, word1 = 0;
  float musicVolume = 0.35f, sfxVolume = 1.0f, speechVolume = 0.75f;
  float savedMusicVolume = 0.0f, savedSfxVolume = 0.0f, savedSpeechVolume = 0.0f;
  int32_t optionWord = 1;
  int32_t subtitles = 0;
  int32_t invertY = 0;
  int32_t autoLevel = 0;
  int32_t stickSwap = 0;
  float sensitivity = 0.5f;
  int32_t controllerLayout = 0;
  float playTime = 0.0f;
};

extern GameOptions* TheGameOptions;
