// SoundFXManager: the game's one front door to sound effects. Plays generic
// sounds (random variant), sounds by file-name CRC or by sample, in 2D or at a
// position, through plain samples or sound-bank cues; requests sound packages,
// keeps the delayed speech samples and steps the level's ambient emitters.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "game/shell/CLinkList.h"

class CPackage;

constexpr int kGenericSoundCount = 101;
constexpr int kGenericVariants = 10;
constexpr int kStoredSounds = 100;
constexpr int kPendingSoundPackages = 10;
constexpr int kDelayedSamples = 20;
// Base names of the generic sounds; variant k is "%s_%02d.wav".
extern const char* const GenericSoundNames[kGenericSoundCount];

struct GenericSound {
  ZSoundBankSound* cues[kGenericVariants];
  ZSample* samples[kGenericVariants];
  int32_t variantCount;
  uint32_t variantCrcs[kGenericVariants];
};

// A sound found by name: the resources the name found when last looked up
// (each lookup looks again, since the package that held them may have gone).
struct StoredSound {
  ZSoundBankSound* cue;
  ZSample* sample;
  uint32_t nameCrc;
};

struct DelayedSample {
  uint8_t inUse;
  float delay;
  ZVector position;
  ZSample* sample;
  uint32_t sampleCrc;  // its name when queued: it plays only while still loaded under that name
  float volume;
  float frequency;
  int32_t loop;
  int32_t flags;
  float maxDistance;
};

class CTWorldNode;

// One ambient sound emitter of a level (the fields the manager drives).
struct AmbientSfxEmitter {
  int32_t fadeMode = 0;  // 0 steady, 1 fading out, 2 fading in
  float volume = 255.0f;
  float fadeTime = 0.0f;
  float fadeTimer = 0.0f;
  uint8_t fadeInStarted = 0;
  uint32_t sampleCrc = 0;
  ZVector position{0, 0, 0, 1};
  int32_t loop = 0;
  float range = 0.0f;
  int32_t positional = 0;
  int32_t emitterId = -1;  // the placed emitter's id, by which the level's actions find it
  uint8_t active = 0;
  uint8_t pausedByManager = 0;
  int32_t voice = -1;
  float minDelay = 0.0f;
  float maxDelay = 0.0f;
  float delayCountdown = 0.0f;
  CTWorldNode* areaNode = nullptr;     // the level node bounding a non-positional sound
};
// The level's ambient emitters; the list owns them, the level world empties it.
extern CLinkList<AmbientSfxEmitter> AmbientSfxList;

class SoundFXManager {
 public:
  SoundFXManager();
  SoundFXManager(const SoundFXManager&) = delete;
  SoundFXManager& operator=(const SoundFXManager&) = delete;
  virtual ~SoundFXManager();

  void Reset();
  CPackage* LoadSoundBankPackage(const char* name, int32_t* slotOut = nullptr);
  void Update();
  void OnPackageLoaded(CPackage* package);

  int32_t PlaySample(int32_t genericId, float volume = 1.0f, float frequency = 0.0f, float pan = 0.0f,
                     int32_t loop = 0, int32_t flags = 0);
  int32_t PlaySampleByCrc(uint32_t nameCrc, float volume = 1.0f, float frequency = 0.0f, float pan = 0.0f,
                          int32_t loop = 0, int32_t flags = 0);
  int32_t PlaySample3D(int32_t genericId, ZVector* position, float volume, float frequency, int32_t loop,
                       int32_t flags, float maxDistance);
  int32_t PlaySample3DByCrc(uint32_t nameCrc, ZVector* position, float volume, float frequency, int32_t loop,
                            int32_t flags, float maxDistance);
  int32_t PlaySample3DRangeByCrc(uint32_t nameCrc, ZVector* position, ZSOUNDPOSITIONFUNC callback, void* user,
                                 float volume, float frequency, int32_t loop, int32_t flags, float maxDistance);
  int32_t PlaySpeechSample3D(ZSample* sample, ZVector* position, float volume, float frequency, int32_t loop,
                             int32_t flags, float maxDistance);
  int32_t QueueDelayedSpeechSample3D(float delay, ZSample* sample, const ZVector* position, float maxDistance,
                                     float frequency);
  void StopSampleByName(const char* name);
  void StopSampleByCrc(uint32_t nameCrc);
  void StopVoice(int32_t voice) { zsStopVoice(voice); }
  // What a play by name returned (a voice, or a cue's id) is kept by its
  // starter to end a loop later; by then the voice may play another sound.
  // These act only while it still plays the sound of that name.
  bool StartedSoundPlays(uint32_t nameCrc, int32_t started);
  void StopStartedSound(uint32_t nameCrc, int32_t started);
  void SetVoiceVolume(int32_t voice, int32_t volume) { zsSetVoiceVolume(voice, volume); }
  void UpdateAmbientSfx(float frameTime);
  void PauseAmbientSfx(bool pause = true);
  void ResumeAmbientSfx() { PauseAmbientSfx(false); }
  // The level's actions: the first emitter of the id starts (or, already
  // voiced, fades back in) over the fade time; every emitter of the id fades out.
  void EnableAmbientSfx(int32_t emitterId, float fadeTime);
  void DisableAmbientSfx(int32_t emitterId, float fadeTime);
  void SetReverb(int32_t type, int32_t a, int32_t b, int32_t c);
  void GetReverb(int32_t out[4]) const;
  // Stops the sound the main game state started when play began.
  void StopStartVoice();
  // The sound page of the developer pages, a line at a time through the printer.
  using DebugLinePrinter = void (*)(void* user, float x, float y, const char* text);
  void DrawDebugInfo(DebugLinePrinter printLine, void* user);

  // Finds a sound by the CRC of its file name (generic table, stored sounds,
  // then anything loaded); false when neither a cue nor a sample exists.
  bool FindSound(uint32_t nameCrc, ZSoundBankSound** cue, ZSample** sample);
  // Rebuilds the generic table from the loaded samples and cues.
  void BuildGenericTable();
  // A random variant of a generic sound: false when it has none.
  bool PickVariant(int32_t genericId, ZSoundBankSound** cue, ZSample** sample);

  GenericSound generic[kGenericSoundCount];
  StoredSound stored[kStoredSounds];
  int32_t storedCount = 0;
  CPackage* pending[kPendingSoundPackages] = {};
  int32_t pendingCount = 0;
  DelayedSample delayed[kDelayedSamples];
  int32_t statFiles = 0;
  float statMegabytes = 0.0f;
  int32_t statLargestBytes = 0;
  char statLargestPackage[256] = {};
  char statLargestFile[256] = {};
  int32_t reverbType = 0;
  int32_t reverbParams[3] = {127, 127, 127};
  int32_t startVoice = -1;

 private:
  int32_t Play2D(ZSoundBankSound* cue, ZSample* sample, float volume, float frequency, float pan, int32_t loop);
  int32_t Play3D(ZSoundBankSound* cue, ZSample* sample, ZVector* position, float volume, float frequency,
                 int32_t loop, int32_t flags, float maxDistance, bool tracked, ZSOUNDPOSITIONFUNC callback,
                 void* user);
  void UpdateDelayed();
  // Looks variant v up again when what the table holds is no longer loaded.
  void RefreshVariant(GenericSound& g, int32_t v);
};

extern SoundFXManager* TheSoundFXManager;
