// Zarnel sound: the sound device, 40 voices that play samples, sound banks
// whose cues play layered sounds and sequences, and audio streams refilled once
// a frame from their package.
//
// Units: volumes 0-255, pans -255 (left) to 255 (right), frequencies in Hz with
// 0 meaning the sound's own rate; voices are numbered 0-39 (-1 none); cue ids
// are never 0. The listener is the display camera, installed by the engine's
// start-up. Everything runs on the main thread (game code and the per-frame
// system update).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"

struct ZPackage;
namespace audio {
class Device;
class Buffer;
}

// ===========================================================================
// Module start and stop (engine start-up and shutdown)
// ===========================================================================

// Opens the device, clears the voices and cue players and the stream slots.
// Returns 1; a device that cannot be opened leaves sound disabled (logged).
int zInitSoundModule();
// Stops every voice and releases the device.
void zShutdownSoundModule();

// The listener of positioned sounds: in the running engine the display camera,
// its position and the view matrix that takes world points into camera space.
struct ZSoundListener {
  ZVector position;  // w = 1
  ZMatrix view;      // world to camera space, row vectors
};
typedef void (*ZSLISTENERFUNC)(ZSoundListener* out);
// Installs where the listener is read from (the engine's start-up installs the
// camera); null: the origin with an identity view.
void zsSetListenerSource(ZSLISTENERFUNC source);
// The device that zInitSoundModule opens: null selects the default output.
// Set before engine start-up; the identifier is copied.
void zsSetSoundDevice(const void* deviceId16);
// Scripted runs on a fixed frame time, set before engine start-up (0: off,
// the default): the device is then made to play by the game's frames rather
// than by the sound card's clock, with its output thrown away, so that which
// voices still play, where a stream's cursor stands and whether a new sound
// finds a free voice come out the same however fast or loaded the machine.
void zsSetFrameClock(int on);
// In such a run, once a frame: plays the output that `ticks` engine ticks
// hold (the fraction of a sample frame is carried to the next call), and the
// module's clock of voice start times moves on as much. Does nothing
// otherwise or with sound off.
void zsMixFrame(std::int64_t ticks);
// The sound module's clock: the engine's, or in such a run the frames'. What
// is timed against the sound (cues, lip movement) reads it, so that it keeps
// pace with what is heard.
std::int64_t zsGetTicks();
std::int64_t zsTicksPerSecond();
// 1 once the device started; while 0 every play fails quietly.
int zsIsSoundEnabled();
// The device object (shared with the video player); null when sound is off.
audio::Device* zsGetSoundDevice();
// The speaker configuration: 0 mono, 1 stereo, 2 surround.
int zsGetSoundMode();

// Entry points kept for callers that use them; no work on this platform.
void zsSoundFlush();
int zsSoundGetError();

// ===========================================================================
// Samples (resource type 2 "SAMP") and voices
// ===========================================================================

// Play flags (a sample's own flags word XOR the caller's).
enum : std::uint32_t {
  ZSOUND_STOPSAME = 0x01,      // stop every voice that plays this sample first
  ZSOUND_REFUSESAME = 0x02,    // refuse while a voice plays this sample
  ZSOUND_STOPGROUP = 0x04,     // stop every voice of the same resource group first
  ZSOUND_REFUSEGROUP = 0x08,   // refuse while a voice plays the same non-zero group
  ZSOUND_LOOP = 0x10,
  ZSOUND_FORCELOOP = 0x20,     // caller only
  ZSOUND_FORCENOLOOP = 0x40,   // caller only
};

// The SAMP resource record (engine heap).
struct ZSample {
  ZResource header;
  std::uint32_t rate;         // Hz
  std::uint32_t flags;        // play flags (zsSetSampleFlags changes them)
  std::uint8_t channels;
  audio::Buffer* buffer;      // the static buffer every play duplicates
};

// Position callback of a tracked voice: fills the voice's position each frame.
typedef void (*ZSOUNDPOSITIONFUNC)(ZVector* position, int argument, void* user);

enum : std::uint32_t {
  ZVOICE_RESERVED = 0x1,   // skipped by the free-voice search
  ZVOICE_TRACKED = 0x2,    // follows its position every frame
  ZVOICE_CUELAYER = 0x8,   // owned by a cue layer player, which applies volume and pan
};
enum : int { ZVOICE_FREE = 0, ZVOICE_PLAYING = 1, ZVOICE_PAUSED = 2 };
constexpr int ZSOUND_VOICES = 40;
constexpr int ZSOUND_VOICE_STORAGE = 48;

struct ZVoice {
  ZVector position;           // world position of a positioned voice
  ZVector startPosition;      // copy taken when a tracked voice starts
  std::int32_t state;         // ZVOICE_FREE / PLAYING / PAUSED
  ZSample* sample;            // null when free
  const ZVector* followed;    // followed position of a tracked voice without callback
  ZSOUNDPOSITIONFUNC callback;
  void* user;
  std::uint32_t flags;        // ZVOICE_*
  std::uint16_t volume;       // effective volume applied
  std::uint16_t baseVolume;   // volume the caller asked for
  std::int32_t pan;
  float maxDistance;
  float minDistance;
  std::uint32_t playFlags;    // resolved flags (bit 4 loop)
  std::uint32_t frequency;    // last set through zsSetVoiceFrequency
  audio::Buffer* buffer;      // the voice's duplicate, null when none
  std::int64_t startTime;     // engine clock at the start
};
// The voice table (the game reads a voice's sample to see what it still plays).
extern ZVoice zVoices[ZSOUND_VOICE_STORAGE];
// Volume in hundredths of a decibel of a 0-255 level.
extern const std::int32_t zVolumeTable[256];

// Resource handlers of type 2.
ZResource* zLoadSampleByCRC(ZPackage* package, std::uint32_t nameCRC);
void zFreeSample(ZResource* sample);
// The same from a SAMP image in memory (the record is new; the image is not kept).
// Null, logged, for a malformed image or when sound is off.
ZSample* zsCreateSampleFromImage(const void* image, int size);

// Play on the first free voice; the voice, or -1 when nothing started.
int zsPlaySample(ZSample* sample, int volume, int pan, int frequency, std::uint32_t flags);
// At a world position (four floats); -2 when it would be inaudible.
int zsPlaySample3D(ZSample* sample, const ZVector* position, int volume, int frequency, std::uint32_t flags,
                   float minimumDistance, float maximumDistance);
// Following a position every frame: the callback fills it, or (null callback)
// the pointer is followed and must stay valid while the voice plays.
int zsPlaySample3DTracked(ZSample* sample, const ZVector* position, int volume, int frequency,
                          std::uint32_t flags, ZSOUNDPOSITIONFUNC callback, void* user,
                          float minimumDistance, float maximumDistance);
// The same on a voice the caller chose (it must not be in use); -1 for a bad index.
int zsPlaySampleOnVoice(int voice, ZSample* sample, int volume, int pan, int frequency, std::uint32_t flags);
int zsPlaySample3DOnVoice(int voice, ZSample* sample, const ZVector* position, int volume, int frequency,
                          std::uint32_t flags, float minimumDistance, float maximumDistance);
int zsPlaySample3DTrackedOnVoice(int voice, ZSample* sample, const ZVector* position, int volume,
                                 int frequency, std::uint32_t flags, ZSOUNDPOSITIONFUNC callback, void* user,
                                 float minimumDistance, float maximumDistance);
// Low-level start on a given voice: 1 or 0 (sound off, duplication failed).
int zPlaySample(ZSample* sample, int volume, int pan, int frequency, std::uint32_t flags, int voice);

// Voice control; an index outside 0-39 is ignored (getters return 0).
void zsStopVoice(int voice);
void zsStopAllSamples();
void zStopAllVoices();
void zsStopSample(ZSample* sample);
void zsStopSampleGroup(int group);             // -1: every voice
void zsPauseVoice(int voice, int pause);
void zsPauseAllVoices(int pause);
void zsPauseSample(ZSample* sample, int pause);
void zsPauseSampleGroup(int group, int pause);
void zsSetVoiceVolume(int voice, int volume);
int zsGetVoiceVolume(int voice);
void zsSetVoicePan(int voice, int pan);
int zsGetVoicePan(int voice);
void zsSetVoiceFrequency(int voice, int frequency);
int zsGetVoiceFrequency(int voice);
void zsSetVoice3DDistances(int voice, float minimumDistance, float maximumDistance);
void zsReserveVoice(int voice, int reserve);
int zsGetVoiceState(int voice);                // after a status update
int zsGetVoiceCount();                         // 40
int zsCountActiveVoices();
void zsSetMasterVolume(int volume);
int zsGetMasterVolume();
void zsSetSampleFlags(ZSample* sample, std::uint32_t mask, std::uint32_t value);
// Once a frame: moves tracked voices (argument goes to the position callbacks).
void zsUpdate3DVoices(int argument);

// Steps of the module, public for the engine start-up and tests.
int zInitSpecificWave();
void zReleaseSpecificWave();
int zInitVoices();

// ===========================================================================
// Sound banks (type 12 "SBNK") and their sounds (type 13 "SPAT")
// ===========================================================================

// File records. After loading, every offset field holds a 32-bit engine-heap
// reference (zkHeapRef) of what it named; read them through zsBank* below.
struct ZSoundBank {
  ZResource header;           // byte 7 (spare): 1 on a copied bank
  std::uint32_t totalSize;
  std::uint32_t soundCount;
  std::uint32_t reserved40[2];
  std::uint32_t soundTable;
  std::uint32_t tables[3];
};
static_assert(sizeof(ZSoundBank) == 64);

struct ZSoundBankSound {
  ZResource header;           // linked as a SPAT resource; name CRC at 12
  std::uint16_t playCount;    // cue players running the sound
  std::uint16_t sequence;     // 0 layered, else sequence
  std::uint32_t table;        // layers or tracks
  std::uint32_t count;        // layer or track count
  std::uint32_t flags;        // 0x100: layers play with flag 0x200 added
  std::uint16_t exclusivity;  // 0-4
  std::uint16_t priority;
};
static_assert(sizeof(ZSoundBankSound) == 52);

struct ZSoundBankLayer {
  std::uint32_t sample;       // file: SAMP name CRC; loaded: reference of the ZSample, 0 = missing
  std::uint32_t envelope[3];  // volume, pitch, pan
  std::int16_t volume;
  std::int16_t pitch;         // tenths of a semitone
  std::int16_t pan;
  std::uint16_t flags;        // bit 0: random pitch in whole semitones
  std::uint8_t randomVolume, randomPitch, randomPan;
  std::uint8_t volumeSign, pitchSign, panSign;
  std::int16_t envelopePitchRange;  // semitones
  std::uint32_t reserved32;
  std::uint32_t baseFrequency;
};
static_assert(sizeof(ZSoundBankLayer) == 40);

struct ZSoundEnvelope {
  float rate;
  float depth;
  std::uint32_t breakpoints;  // pairs of floats (position 0..1, value)
  float delay;                // ms
  std::uint16_t flags;        // waveform in the low byte; 0x100 .. 0x1000
  std::uint8_t breakpointCount;
  std::uint8_t pad;
};
static_assert(sizeof(ZSoundEnvelope) == 20);

struct ZSoundTrack {
  std::uint32_t events;
  std::uint32_t eventCount;
  float startTime;            // ms
  std::int16_t volume;
  std::int16_t reserved;
};
static_assert(sizeof(ZSoundTrack) == 16);

struct ZSoundEvent {
  std::uint32_t reserved;
  std::uint32_t entryCount;
  std::uint32_t entries;
  float minDelay;             // ms
  float maxDelay;             // ms; 0 or less: no delay
};
static_assert(sizeof(ZSoundEvent) == 20);

struct ZSoundEntry {          // followed by `choices` 32-bit words
  float time;                 // ms within the event
  std::int16_t silenceWeight;
  std::int16_t choices;       // file: sound CRCs; loaded: references, 0 = not found
};
static_assert(sizeof(ZSoundEntry) == 8);

ZResource* zLoadSoundBank(ZPackage* package, std::uint32_t nameCRC);
void zFreeSoundBank(ZResource* bank);
ZResource* zLoadSoundPatch(ZPackage* package, std::uint32_t nameCRC);  // loads nothing: null
void zFreeSoundPatch(ZResource* patch);                                // does nothing
// Prepares a bank image held in an engine-heap block of at least `size` bytes
// (offsets checked, samples and sounds looked up and linked under packageId).
// The bank, or null (logged) when the image is malformed.
ZSoundBank* zsPrepareSoundBank(void* image, int size, ZPackage* package, int copied);
// The sound record `index` of a loaded bank, null outside it.
ZSoundBankSound* zsGetBankSound(ZSoundBank* bank, int index);
ZSoundBankLayer* zsGetSoundLayer(ZSoundBankSound* sound, int index);
ZSoundTrack* zsGetSoundTrack(ZSoundBankSound* sound, int index);
ZSample* zsGetLayerSample(const ZSoundBankLayer* layer);

// ===========================================================================
// Cues: playing bank sounds
// ===========================================================================

// Parameters of a positioned (kind 1) or tracked (kind 2) cue.
struct ZCueParams {
  ZVector position;
  const ZVector* followed;
  float minDistance;
  float maxDistance;
  std::uint32_t flags;
  std::int32_t volume;
  std::int32_t pitch;
  std::int32_t kind;          // 0 2D, 1 positioned, 2 tracked
  ZSOUNDPOSITIONFUNC callback;
  void* user;
};

// Starts a cue; its id, or 0 when nothing started. params null: 2D.
std::uint32_t zsPlayCue(ZSoundBankSound* sound, int volume, int pan, int pitch, std::uint32_t flags,
                        const ZCueParams* params, int* liveCounter);
// 0 when the camera is beyond the maximum distance.
std::uint32_t zsPlayCue3D(ZSoundBankSound* sound, const ZVector* position, int volume, int pitch,
                          std::uint32_t flags, float minimumDistance, float maximumDistance);
std::uint32_t zsPlayCue3DTracked(ZSoundBankSound* sound, const ZVector* position, int volume, int pitch,
                                 std::uint32_t flags, ZSOUNDPOSITIONFUNC callback, void* user,
                                 float minimumDistance, float maximumDistance);
int zsStopCue(std::uint32_t id);              // 0 = all; how many players stopped
int zsStopAllCues();
int zsPauseCue(std::uint32_t id, int pause);  // 0 = all; how many
int zsPauseAllCues(int pause);
int zsGetCueState(std::uint32_t id);          // 0 none, 2 playing, 3 paused
int zsCountLayerPlayers();
int zsCountLongCuePlayers();
int zsGetCuePlayCount(const ZSoundBankSound* sound);
// Once a frame with the clock in milliseconds; the number of layer players applied.
int zUpdateCuePlayers(std::uint32_t nowMs);
void zInitCuePlayers();
// 2^(semitones / 12) x value through the table of -24..24 semitones.
float zPitchRatio(float value, float semitones);

// ===========================================================================
// Audio streams (type 8 "ASTR") and the package's "__audiostreamarray__"
// ===========================================================================

// The descriptor: the file image used in place; run-time words are zero in the
// file. Words that name objects hold 32-bit handles or heap references.
struct ZAudioStream {
  ZResource header;
  std::uint32_t reserved32;
  std::uint32_t rate;
  std::uint32_t bits;
  std::uint32_t fileFlags;      // 1 loop, 2 stereo, 4 ADPCM
  std::uint32_t length;
  std::uint32_t package;        // handle of the package
  std::uint32_t dataStart;      // package alignment units
  std::uint32_t extra;          // handle of an extra interface, 0 none
  std::uint32_t buffers[4];     // handles of the device buffers
  std::uint32_t reserved80;
  std::uint32_t blockCount;
  std::uint32_t nextBlock;
  std::uint32_t fillPart;
  std::uint32_t readBuffers[4]; // heap references of the ADPCM read buffers
  std::int32_t stepSize[4][2];
  std::int32_t stepIndex[4][2];
  std::int32_t predictor[4][2];
  std::int32_t volume[4];
  std::int32_t pan[4];
  std::uint32_t quarter;
  std::uint32_t reserved244;
  std::uint32_t bufferCount;    // 1-4
  std::uint32_t reserved252[4];
  std::uint32_t word268;
  std::uint32_t state;          // 0 stopped, 1 playing, 2 paused, 3 starting
  std::uint32_t frequency;
  std::uint32_t callback;       // handle of the end callback and its user value
  std::uint32_t user;           // not used (the callback's handle carries it)
  std::uint32_t reserved288;
  std::uint32_t flags;          // run-time flags below
  std::uint32_t markerCount;
  std::uint32_t markers;        // offset of the marker table from the descriptor, 0 none
};
static_assert(sizeof(ZAudioStream) == 304);

enum : std::uint32_t {
  ZSTREAM_LOOP = 0x01, ZSTREAM_STEREO = 0x02, ZSTREAM_ADPCM = 0x04, ZSTREAM_READAHEAD = 0x08,
  ZSTREAM_PAUSED = 0x10, ZSTREAM_STARTPAUSED = 0x20, ZSTREAM_ARRAYMEMBER = 0x800000,
};
enum : std::uint32_t { ZSTREAM_STOPPED = 0, ZSTREAM_PLAYING = 1, ZSTREAM_PAUSEDSTATE = 2, ZSTREAM_STARTING = 3 };
constexpr int ZSOUND_STREAM_SLOTS = 32;

// End callback: reason 1 when the last block was queued on a looping stream,
// 0 when the stream stops.
typedef void (*ZAUDIOSTREAMFUNC)(ZAudioStream* stream, int reason, void* user);

ZResource* zLoadAudioStream(ZPackage* package, std::uint32_t nameCRC);
void zFreeAudioStream(ZResource* stream);
// Links every descriptor of the package's "__audiostreamarray__"; the count (0: none).
int zLoadAudioStreamArray(ZPackage* package);
void zFreeAudioStreamArray(ZResource* terminator);
// Prepares one descriptor image of `size` bytes in place for a package; null
// (logged) when malformed.
ZAudioStream* zsPrepareAudioStream(void* image, int size, ZPackage* package);

// 1 when started, 0 on failure or with sound off.
int zsPlayAudioStream(ZAudioStream* stream, std::uint32_t flags, int volume, int pan, int frequency,
                      ZAUDIOSTREAMFUNC callback, void* user);
int zsStopAudioStream(ZAudioStream* stream);
int zsPauseAudioStream(ZAudioStream* stream, std::uint32_t flags);
int zsResumeAudioStream(ZAudioStream* stream, std::uint32_t flags);
int zsSetAudioStreamVolume(ZAudioStream* stream, int volume, int pan, int buffer);  // buffer -1: all
int zsSetAudioStreamFrequency(ZAudioStream* stream, int frequency);
void zsSetAudioStreamMasterVolume(int volume);
int zsGetAudioStreamMasterVolume();
int zsTestAudioStreamFlags(const ZAudioStream* stream, std::uint32_t mask);
int zsGetAudioStreamPosition(ZAudioStream* stream);
void zsGetAudioStreamInfo(const ZAudioStream* stream, int* rate, int* length, int* bits, int* ratio,
                          int* markerCount, const std::uint32_t** markers);
void zsGetAudioStreamBufferInfo(ZAudioStream* stream, int* blockBytes, int* a, int* partBytes, int* b,
                                int* bytesDone, int* fillOffset, int* cursor, int* word268);
int zsGetAudioStreamChannelInfo(ZAudioStream* stream, int* volume, int* pan, int* frequency, int buffer);
int zsFindAudioStreamMarker(const ZAudioStream* stream, int position);
int zAllocStreamBuffer(ZAudioStream* stream);
int zFreeStreamBuffer(ZAudioStream* stream);
int zInitAudioStreams();
// Once a frame: refills the playing streams.
void zsPollAudioStreams();
// Decodes `count` 4-bit codes of `input` into 16-bit samples every outputStep
// samples of `output`, with the state of [buffer][channel].
void zDecodeAdpcmBlock(ZAudioStream* stream, std::int16_t* output, const std::uint8_t* input, int count,
                       int outputStep, int channel, int buffer);
int zsAudioStreamHook();  // no work on this platform: 0

// ===========================================================================
// Lip sync (type 9 "LIPS") and lip-sync players
// ===========================================================================

struct ZActorInstance;
struct ZNodeInstance;

// The LIPS file image, used as the resource: one mouth shape per 1/60 s, then
// with flag 0x04 a second table of 1 (or, with 0x08, 9) bytes per frame.
struct ZLipSync {
  ZResource header;
  std::uint32_t frameCount;
  std::uint32_t flags;        // ZLIPSYNC_*
  std::uint32_t unused40[2];
  // std::uint8_t shapes[frameCount], then the second table
};
static_assert(sizeof(ZLipSync) == 48);
enum : std::uint32_t { ZLIPSYNC_SECONDTABLE = 0x04, ZLIPSYNC_EXTRABYTES = 0x08 };

// Player flags.
enum : std::uint32_t {
  ZLIPSYNCPLAYER_MORPH = 0x01,       // morph weights, else a jaw rotation and offset
  ZLIPSYNCPLAYER_MORPHNORMALS = 0x02,  // passed on to the morph update
  ZLIPSYNCPLAYER_SECONDVALUE = 0x10, // rotation mode reads the second table
};

typedef void (*ZLipSyncNodeCallback)(ZActorInstance* instance, ZNodeInstance* node, void* user);

// A player, owned by the caller. The game's face code fills data, start time
// and attach count itself, so the field order is part of the interface.
struct ZLipSyncPlayer {
  ZLipSync* data;
  std::uint32_t flags;        // ZLIPSYNCPLAYER_*
  std::int32_t order;         // rotation order 0 XYZ .. 5 ZYX
  std::int32_t attachCount;   // nodes driven; 0 = not started
  union {
    std::uint32_t slot;       // morph mode: morph slot in the low byte (channel 2: 0 = none)
    float angleScale;         // rotation mode
  } channel[3];
  float scale[3];             // morph weight scales, or offset scales in rotation mode
  float threshold[3];
  ZLipSyncNodeCallback savedCallback;
  void* savedUser;
  std::int64_t startTime;     // engine clock
  std::int64_t pausedTime;    // clock ticks spent paused
  std::int64_t pauseStart;    // clock reading; 0 when not paused
};

// Resource handlers of type 9: the checked image (null, logged, when the file
// is missing or its tables do not fit in it), and its release.
ZResource* zLoadLipSync(ZPackage* package, std::uint32_t nameCRC);
void zFreeLipSync(ZResource* data);
// Checks a LIPS image of `size` bytes: 1 when its tables fit, else 0 (logged).
int zsCheckLipSyncImage(const void* image, int size);

// Clears the player and stores the values; not attached.
void zInitLipSyncPlayer(ZLipSyncPlayer* player, std::uint32_t flags, int order, std::uint32_t channel1,
                        std::uint32_t channel2, std::uint32_t channel3, float scale1, float scale2, float scale3,
                        float threshold1, float threshold2, float threshold3);
// Clears the player and sets morph mode with two morph channels (second slot 0: none).
void zInitLipSyncPlayerSimple(ZLipSyncPlayer* player, std::uint32_t flags, int firstSlot, float firstScale,
                              float firstThreshold, int secondSlot, float secondScale, float secondThreshold);
// Starts the player now on the node: its callback and user value are kept and
// replaced by zLipSyncNodeCallback with the player.
void zAttachLipSync(ZLipSync* data, ZNodeInstance* node, ZLipSyncPlayer* player);
// 1 when the node was driven by this player (its pose offset reset, its own
// callback restored), else 0.
int zDetachLipSync(ZNodeInstance* node, ZLipSyncPlayer* player);
// Pauses (1) or resumes (0) the player's timeline; 1.
int zPauseLipSync(ZLipSyncPlayer* player, int pause);
// The start of the current frame in 1/1024 s; -1 when not started or past the data.
int zGetLipSyncPosition(ZLipSyncPlayer* player);
// The frame at `time` (1/1024 s): its mouth shape, its second value x 43 (-1
// without a second table) and its 8 extra bytes; any output may be null. 1
// when the frame lies within the data.
int zGetLipSyncFrame(ZLipSync* data, float time, int* outShape, int* outValue, int* outExtra);
// The node callback that drives a node from its player (the user value).
void zLipSyncNodeCallback(ZActorInstance* instance, ZNodeInstance* node, void* user);

// What lip sync needs of the actor module's nodes. The actor module installs
// it at its start-up (null withdraws it); without it attach, detach and the
// node callback leave nodes alone.
struct ZLipSyncNodeLink {
  ZLipSyncNodeCallback (*getCallback)(ZNodeInstance* node, void** user);
  void (*setCallback)(ZNodeInstance* node, ZLipSyncNodeCallback callback, void* user);
  void (*setOffsetRotation)(ZNodeInstance* node, const ZQuaternion* q);
  void (*setOffsetTranslation)(ZNodeInstance* node, const ZVector* v);
  void (*updateMorph)(ZActorInstance* instance, ZNodeInstance* node, int count, const std::uint8_t* targets,
                      const float* weights, unsigned flags);
};
void zsSetLipSyncNodeLink(const ZLipSyncNodeLink* link);
