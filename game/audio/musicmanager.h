// MusicManager: one streamed music track at a time with a cross-fade from the
// previous one, through two track slots. It also keeps the request deferred
// while someone talks, the request held back during a cut-scene, the track to
// restore after a video and the lock near a level's end. One long-lived object
// from start-up to shutdown, updated once a frame after the sound effects.
#pragma once

#include <cstdint>

#include "game/audio/audiostream.h"

struct ZPackage;

constexpr int kMusicTrackCount = 46;
constexpr int kMusicTrackStopQuiet = 45;  // fades the music out; its stream is never opened
constexpr int kMusicTrackEffects = 43;    // stops all music and plays at the effects level
constexpr int kMusicTrackMenu = 42;       // the front end's menu music
// Stream names by track id, inside "general\music".
extern const char* const MusicTrackNames[kMusicTrackCount];

struct MusicTrack {
  AudioStreamHandle* stream = nullptr;  // owned; null when the slot is empty
  float volume = 1.0f;                  // last applied, 0-255
  int32_t fadeState = 2;                // 0 to options, 1 to custom, 2 out, 3 preseeked, 4 activation pending
  int32_t trackId = -1;
  float customVolume = 0.0f;
  uint8_t effectsLevel = 0;
};

class MusicManager {
 public:
  MusicManager();
  MusicManager(const MusicManager&) = delete;
  MusicManager& operator=(const MusicManager&) = delete;
  virtual ~MusicManager();

  // 0 when refused for good or deferred (talk, invalid id), 1 otherwise.
  int32_t RequestTrack(int32_t trackId, bool preseek = false, bool force = false, bool effectsLevel = false);
  void RequestPreviousTrack();
  void FadeToVolume(float volume);
  void RestoreVolume();
  void Stop(int32_t atOnce);
  bool IsTrackReady(bool checkOther);
  void ActivatePreseekedTrack();
  void Update();
  void DrawDebugInfo() {}
  // The options' mute and restore hand a volume straight to the current stream.
  void SetTrackVolumeNow(int32_t volume);

  static AudioStreamHandle* FindStream(uint32_t nameCrc, uint32_t packageId, uint16_t group);
  static AudioStreamHandle* LoadStream(ZPackage* package, const char* name, uint16_t group);

  MusicTrack& Current() { return slots[currentSlot]; }
  MusicTrack& Other() { return slots[otherSlot]; }

  ZPackage* musicPackage = nullptr;
  ZPackage* introPackage = nullptr;
  MusicTrack slots[2];
  int32_t currentSlot = 0;
  int32_t otherSlot = 1;
  uint8_t levelEndLock = 0;
  int32_t rememberedTrack = -1;
  int32_t pendingTrack = -1;
  static uint8_t effectsStream;

 private:
  void ResetSlot(MusicTrack& slot);
  void CloseSlot(MusicTrack& slot);
  void StartTrack(MusicTrack& slot, int32_t trackId, bool preseek);
  void FadeStep(MusicTrack& slot, float target);
};

extern MusicManager* TheMusicManager;
// The one line of text each music outcome writes (drawn by the frame loop
// while the debug status flag is set).
void SetMusicStatus(const char* text);
