// SpeechStream: one spoken line from a streamed resource, played segment by
// segment (the stream's markers divide it); the stream pauses itself at each
// segment's end until its owner asks for the next, so the owner can show a
// subtitle, hand the turn over or insert a radio click. A lip-sync resource of
// the same line runs alongside.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "game/audio/audiostream.h"

class SpeechStream {
 public:
  SpeechStream();
  SpeechStream(const SpeechStream&) = delete;
  SpeechStream& operator=(const SpeechStream&) = delete;
  virtual ~SpeechStream();
  virtual void Update();

  void Close();
  // False when already open, or when the stream is neither loaded nor in the package.
  bool Open(ZPackage* package, const char* name, const ZVector* speakerPosition);
  void PlayNextSegment();
  void Pause();
  bool HasReachedSegmentEnd();
  void Stop();
  bool LoadLipSync(ZPackage* package, const char* name, float tuning1, float tuning2);
  void ReleaseLipSync();
  void SetVolumeFromPosition(const ZVector* speakerPosition);
  // Ends the loading once the stream is ready, and closes a stream whose stop
  // was asked for; true when the frame's update ends there.
  bool UpdateStartAndStop();

  uint8_t starting = 0;
  uint8_t paused = 1;
  uint8_t open = 0;
  uint8_t stopRequested = 0;
  uint8_t ready = 0;
  uint8_t segmentFinished = 0;
  int32_t sampleRate = 0;
  int32_t length = 0;
  int32_t markerCount = 0;
  const uint32_t* markers = nullptr;
  int32_t currentSegment = -1;
  float playTime = 0.0f;
  float segmentEndTime = 0.0f;
  AudioStreamHandle* stream = nullptr;
  ZLipSync* lipSync = nullptr;
  ZLipSyncPlayer lipSyncPlayer{};
  uint8_t lipSyncBorrowed = 0;
  int32_t volume = 128;
  int32_t pan = 0;
};

// Whether a wave action started with a boss character runs; such fights keep
// distant speech audible. The AI hands its one over with its speech links;
// without one there is no such fight.
class SpeechBossFight {
 public:
  virtual bool WaveRunning() = 0;

 protected:
  ~SpeechBossFight() = default;
};
void SetSpeechBossFight(SpeechBossFight* fight);
SpeechBossFight* TheSpeechBossFight();
