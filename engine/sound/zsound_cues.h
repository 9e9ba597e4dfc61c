// Cue players (internal to the sound module; tests read them).
#pragma once

#include "engine/sound/zsound.h"

constexpr int ZCUE_PLAYERS = 32;
constexpr int ZCUE_TRACKS = 64;

enum : int32_t { ZCUE_FREE = 0, ZCUE_STARTING = 1, ZCUE_PLAYING = 2, ZCUE_PAUSED = 3, ZCUE_STOPPING = 4 };

struct ZCueLayerPlayer {
  ZCueParams params;
  float startTime, lastTime, elapsed;  // ms
  float sampleTime;                    // elapsed time scaled by the frequency ratio
  float playPosition;                  // fraction of the voice's buffer played
  int32_t baseFrequency, baseVolume, basePan;
  int32_t currentFrequency, currentVolume, currentPan;
  int32_t cueVolume, cuePan, cuePitch;
  uint32_t cueFlags;
  uint32_t id;
  int32_t state;
  ZSoundBankLayer* layer;
  ZSoundBankSound* sound;
  int32_t* liveCounter;
  ZSample* sample;
  int32_t voice;        // -1 none, -2 inaudible, else 0-39
  int32_t startPan;     // the distance model's pan when a positioned voice started
  int32_t startVolume;  // the distance-scaled volume when a positioned voice started
  int32_t counted;      // 1 once the live counter was increased for this player
};

struct ZCueTrackState {
  ZSoundTrack* track;
  ZSoundEvent* event;   // null when the track is done
  int32_t eventIndex;
  int32_t live;         // layers started by this event and still running
  int32_t triggers;
  float eventStart, eventLast, eventPosition, previousEventPosition;
  float delay;
  int32_t started;
};

struct ZLongCuePlayer {
  float startTime, lastTime, position, previousPosition;
  uint32_t id;
  int32_t state;
  ZSoundBankSound* sound;
  ZCueTrackState tracks[ZCUE_TRACKS];
  ZCueParams params;
  int32_t cueVolume, cuePan, cuePitch;
  uint32_t cueFlags;
};

extern ZCueLayerPlayer zCueLayerPlayers[ZCUE_PLAYERS];
extern ZLongCuePlayer zLongCuePlayers[ZCUE_PLAYERS];

// Stops every cue whose sound lies in [begin, end) (a bank going away).
void zsStopCuesInRange(const void* begin, const void* end);
// Stops every cue layer that plays the sample (the sample going away).
void zsStopCuesOfSample(const ZSample* sample);
// Clears the layers of loaded banks that name the sample.
void zsForgetSampleInBanks(ZSample* sample);
