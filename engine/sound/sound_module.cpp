// The sound module: device start-up and release, the capability report, the
// speaker mode, the listener record, the clock and the handle table.
#include "engine/sound/zsound_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

// Opens and closes the output device and holds the small services the other sound code leans on:
// volume and pan conversion, the listener, the clock and the handle table. zInitSoundModule opens
// the device through zInitSpecificWave, brings up voices and streams, then registers the resource
// loaders with the kernel. A device that cannot be opened does not fail the start, so code that
// needs one tests zSound.enabled. The device id and the frame clock choice are read when the
// device is opened and must be set before that. The handle table lets records keep pointers as
// 32-bit numbers.
ZSoundModule zSound = {nullptr, nullptr, {}, 0, 0, {}, 255};

namespace {

// Points at a counter owned by whoever called zsSetTestClock and is read afresh on each
// zsGetTicks, so the counter must outlive its use here. Null means no test clock.
const int64_t* gTestClock = nullptr;
int64_t gTestClockRate = 0;

// The frame clock of a scripted run: whether the device was made to play by
// the frames, the output rate it mixes at (0 while it does not), the ticks of
// output not yet a whole sample frame (in units of ticks x rate, below one
// tick rate), and the ticks the frames have played, which are then the
// module's clock: a voice's grace counts the same frames as its sound.
bool gFrameClock = false;
uint32_t gFrameMixRate = 0;
int64_t gFrameMixCarry = 0;
int64_t gFrameTicks = 0;

// Handles: index + 1 into a fixed table. Every playing stream takes at most six
// (package, four buffers, callback), so 32 streams and their packages fit easily.
constexpr int kHandleCount = 1024;
// A null entry is free. Because a handle is the index plus one, 0 is left to mean "no object".
void* gHandles[kHandleCount];
// Counts how often the same object was registered; the entry is emptied when the count falls to
// zero.
int gHandleRefs[kHandleCount];

void LogCaps(const audio::DeviceCaps& c) {
  zkPrintf("\nDirectSound caps:\n");
  zkPrintf("Flags:\n");
  struct Line {
    uint32_t bit;
    const char* text;
  };
  static const Line lines[] = {
      {audio::kCapsCertified, "  This driver has been tested and certified by Microsoft.\n"},
      {audio::kCapsContinuousRate,
       "  The device supports all sample rates between the dwMinSecondarySampleRate and "
       "dwMaxSecondarySampleRate member values. Typically, this means that the actual output rate will be "
       "within +/- 10 hertz (Hz) of the requested frequency.\n"},
      {audio::kCapsEmulatedDriver,
       "  The device does not have a DirectSound driver installed, so it is being emulated through the "
       "waveform-audio functions. Performance degradation should be expected.\n"},
      {audio::kCapsPrimary16Bit, "  The device supports primary sound buffers with 16-bit samples.\n"},
      {audio::kCapsPrimary8Bit, "  The device supports primary buffers with 8-bit samples.\n"},
      {audio::kCapsPrimaryMono, "  The device supports monophonic primary buffers.\n"},
      {audio::kCapsPrimaryStereo, "  The device supports stereo primary buffers.\n"},
      {audio::kCapsSecondary16Bit,
       "  The device supports hardware-mixed secondary sound buffers with 16-bit samples.\n"},
      {audio::kCapsSecondary8Bit, "  The device supports hardware-mixed secondary buffers with 8-bit samples.\n"},
      {audio::kCapsSecondaryMono, "  The device supports hardware-mixed monophonic secondary buffers.\n"},
      {audio::kCapsSecondaryStereo, "  The device supports hardware-mixed stereo secondary buffers.\n"},
  };
  // The flags are a bit set, so several lines may be printed, in the order of the table and not of
  // the bits.
  for (const Line& l : lines)
    if (c.flags & l.bit) zkPrintf("%s", l.text);
  zkPrintf("Min sample rate for secondary buffers = %d Hz\n", static_cast<int>(c.minSecondarySampleRate));
  zkPrintf("Max sample rate for secondary buffers = %d Hz\n", static_cast<int>(c.maxSecondarySampleRate));
  zkPrintf("Max hardware mixing buffers = %d\n", static_cast<int>(c.maxHwMixingAllBuffers));
  zkPrintf("Max static sound buffers = %d\n", static_cast<int>(c.maxHwMixingStaticBuffers));
  zkPrintf("Max streaming sound buffers = %d\n", static_cast<int>(c.maxHwMixingStreamingBuffers));
  zkPrintf("Free hardware mixing buffers = %d\n", static_cast<int>(c.freeHwMixingAllBuffers));
  zkPrintf("Free static hardware mixing buffers = %d\n", static_cast<int>(c.freeHwMixingStaticBuffers));
  zkPrintf("Free streaming hardware mixing buffers = %d\n", static_cast<int>(c.freeHwMixingStreamingBuffers));
  zkPrintf("Max 3D hardware buffers = %d\n", static_cast<int>(c.maxHw3DAllBuffers));
  zkPrintf("Max 3D static hardware buffers = %d\n", static_cast<int>(c.maxHw3DStaticBuffers));
  zkPrintf("Max 3D streaming hardware buffers = %d\n", static_cast<int>(c.maxHw3DStreamingBuffers));
  zkPrintf("Free 3D hardware buffers = %d\n", static_cast<int>(c.freeHw3DAllBuffers));
  zkPrintf("Free 3D static hardware buffers = %d\n", static_cast<int>(c.freeHw3DStaticBuffers));
  zkPrintf("Free 3D streaming hardware buffers = %d\n", static_cast<int>(c.freeHw3DStreamingBuffers));
  // Dividing by 1024.0 keeps the fraction: 1536 bytes are printed as 1.5 Kb.
  zkPrintf("Hardware RAM for static buffers = %.1f Kb\n", c.totalHwMemBytes / 1024.0);
  zkPrintf("Free hardware RAM = %.1f Kb\n", c.freeHwMemBytes / 1024.0);
  zkPrintf("Largest contiguous RAM = %.1f Kb\n", c.maxContigFreeHwMemBytes / 1024.0);
  zkPrintf("Static transfer to hardware rate = %d Kb/sec\n", static_cast<int>(c.unlockTransferRateHwBuffers));
  zkPrintf("Software processor cost = %d%%\n", static_cast<int>(c.playCpuOverheadSwBuffers));
  zkPrintf("\n");
}

}  // namespace

// ---- Module start and stop ----------------------------------------------------

int zInitSoundModule() {
  // zInitSpecificWave returns 1 even when it could open nothing and left zSound.enabled at 0.
  // Voices, streams and loaders are therefore set up on a silent machine too.
  if (!zInitSpecificWave()) return 0;
  if (!zInitVoices()) {
    zReleaseSpecificWave();
    return 0;
  }
  // A failure here undoes the earlier steps in reverse, voices first and the device after them, so
  // a return of 0 leaves no device open.
  if (!zInitAudioStreams()) {
    zStopAllVoices();
    zReleaseSpecificWave();
    return 0;
  }
  // Streams and cues are refilled and advanced from the system update, which
  // the kernel calls through the entry points of this module's header.
  zkRegisterResourceHandlers(ZRESOURCETYPE_SAMP, zLoadSampleByCRC, zFreeSample);
  zkRegisterResourceHandlers(ZRESOURCETYPE_SBNK, zLoadSoundBank, zFreeSoundBank);
  zkRegisterResourceHandlers(ZRESOURCETYPE_SPAT, zLoadSoundPatch, zFreeSoundPatch);
  zkRegisterResourceHandlers(ZRESOURCETYPE_ASTR, zLoadAudioStream, zFreeAudioStream);
  zkRegisterResourceHandlers(ZRESOURCETYPE_LIPS, zLoadLipSync, zFreeLipSync);
  // Besides the ASTR files loaded one by one, a package may hold all its stream descriptors in a
  // single array file, which needs a loader of its own.
  zkRegisterAudioStreamArrayLoader(zLoadAudioStreamArray);
  return 1;
}

// The order matters: cues are stopped first, then the cue-layer mark is taken off the voices
// before zStopAllVoices runs, and the device is released last, after everything here that may
// still use it.
void zShutdownSoundModule() {
  zsStopAllCues();
  for (int i = 0; i < ZSOUND_VOICES; ++i) zVoices[i].flags &= ~ZVOICE_CUELAYER;
  zStopAllVoices();
  zReleaseSpecificWave();
}

// Copies the 16-byte id for the next zInitSpecificWave; a device that is already open is not
// changed. Null goes back to the default device, and the old id bytes are then ignored because
// hasDeviceId is tested before they are used.
void zsSetSoundDevice(const void* deviceId16) {
  if (deviceId16) {
    std::memcpy(zSound.deviceId.bytes, deviceId16, 16);
    zSound.hasDeviceId = 1;
  } else {
    zSound.hasDeviceId = 0;
  }
}

// Takes effect at the next zInitSpecificWave. Mixing and the clock look at gFrameMixRate, not at
// this flag, so a change while the device is open does nothing yet.
void zsSetFrameClock(int on) { gFrameClock = on != 0; }

void zsMixFrame(int64_t ticks) {
  // gFrameMixRate is non-zero only for a device that runs on the manual clock, so calls in a
  // normal run fall out here. The test of zkTicksPerSecond keeps the division below from dividing
  // by zero.
  if (!zSound.enabled || gFrameMixRate == 0 || ticks <= 0 || zkTicksPerSecond <= 0) return;
  gFrameTicks += ticks;
  // The remainder is carried so that rounding does not drift. With 1000 ticks a second and 22050
  // Hz, 16 ticks give 352800, which is 352 frames and a carry of 800; the next 16 ticks give
  // 353600, which is 353 frames and a carry of 600.
  gFrameMixCarry += ticks * int64_t{gFrameMixRate};
  int64_t frames = gFrameMixCarry / zkTicksPerSecond;
  gFrameMixCarry -= frames * zkTicksPerSecond;
  // Nobody hears the output; it only has to be mixed for the buffers to move on.
  static int16_t scratch[2 * 1024];
  // The scratch array holds 1024 stereo frames, so longer spans are mixed in pieces: 2500 frames
  // go as 1024, 1024 and 452.
  while (frames > 0) {
    const uint32_t n = frames < 1024 ? uint32_t(frames) : 1024u;
    zSound.device->Mix(scratch, n);
    frames -= n;
  }
}

int zsIsSoundEnabled() { return zSound.enabled; }
audio::Device* zsGetSoundDevice() { return zSound.enabled ? zSound.device : nullptr; }

namespace {
// What the system's sound libraries said while the device was opened goes
// into the log, a line at a time, not onto the player's terminal.
void logBackendMessages() {
  const std::string text = audio::TakeBackendMessages();
  size_t at = 0;
  while (at < text.size()) {
    // The text "a", two line breaks, "b" gives two log lines: the empty line has end equal to at
    // and is skipped, and the last line needs no line break because end then becomes the text's
    // size.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) zkPrintf("zInitSpecificWave: sound system: %.*s\n", int(end - at), text.c_str() + at);
    at = end + 1;
  }
}
}  // namespace

// Returns 1 on every path; success is told by zSound.enabled, which is set as the last step. The
// device is tried in the order chosen id, default device, null output.
int zInitSpecificWave() {
  zSound.device = nullptr;
  zSound.primary = nullptr;
  std::memset(&zSound.caps, 0, sizeof(zSound.caps));
  zSound.enabled = 0;

  // Tells a silent device that was asked for from one used as a fallback, because the two cases
  // are reported with different messages.
  const bool chosenSilent = zSound.hasDeviceId && zSound.deviceId == audio::NullDeviceId();
  gFrameMixRate = 0;
  gFrameMixCarry = 0;
  gFrameTicks = 0;
  // The manual clock setting is switched on around this one CreateDevice call and then put back to
  // the value it had, so it does not spill over to devices created later.
  const bool wasManual = gFrameClock ? audio::SetManualClock(true) : false;
  audio::Result r = audio::CreateDevice(zSound.hasDeviceId ? &zSound.deviceId : nullptr, &zSound.device);
  if (gFrameClock) audio::SetManualClock(wasManual);
  if (r >= 0 && gFrameClock) zkPrintf("zInitSpecificWave: the sound plays by the frames (a run on a fixed frame time)\n");
  logBackendMessages();
  // A second try makes sense only when a particular device was asked for; without an id the
  // default has just failed.
  if (r < 0 && zSound.hasDeviceId) {
    zkPrintf("zInitSpecificWave: Could not create the chosen DirectSound object '%s', trying the default\n",
             zsErrorText(r));
    r = audio::CreateDevice(nullptr, &zSound.device);
    logBackendMessages();
  }
  if (r < 0) {
    // No sound card (or none free): the null output plays every voice and
    // stream in time and silent, so the game and its videos run as ever.
    zkPrintf("zInitSpecificWave: Could not create DirectSound object '%s' (the game runs silent)\n",
             zsErrorText(r));
    // The same news goes to stderr as well as the log, so that someone who starts the game from a
    // terminal sees why it is silent.
    std::fprintf(stderr, "No sound device could be opened (%s): the game and its videos run silent\n",
                 zsErrorText(r));
    std::fflush(stderr);
    const audio::DeviceId silent = audio::NullDeviceId();
    r = audio::CreateDevice(&silent, &zSound.device);
  } else if (chosenSilent) {
    zkPrintf("zInitSpecificWave: \"No sound output\" chosen (the game runs silent)\n");
    std::fprintf(stderr, "Sound output is off (\"No sound output\" in the launcher): the game and its videos run silent\n");
    std::fflush(stderr);
  }
  // Reached with a failure only when the null output could not be created either. The start still
  // counts as done, with sound disabled.
  if (r < 0) {
    zSound.device = nullptr;
    zkPrintf("zInitSpecificWave: Could not create DirectSound object '%s' (sound has been disabled)\n",
             zsErrorText(r));
    return 1;
  }
  // In DirectSound the priority level is what allows an application to set the primary buffer's
  // format and to compact the device memory, so this comes before both.
  r = zSound.device->SetCooperativeLevel(zMainWindow, audio::kCoopPriority);
  if (r < 0) {
    audio::ReleaseAll(zSound.device);
    zkPrintf("zInitSpecificWave: Could not set DirectSound cooperative level '%s' (sound has been disabled)\n",
             zsErrorText(r));
    return 1;
  }
  // The size has to be filled in before GetCaps, as DirectSound structures require. A failure
  // there is only logged, since the caps serve the report and playing goes on without them.
  zSound.caps.size = sizeof(zSound.caps);
  r = zSound.device->GetCaps(&zSound.caps);
  if (r < 0)
    zkPrintf("zInitSpecificWave: WARNING Could not retrieve device caps '%s'\n", zsErrorText(r));
  else
    LogCaps(zSound.caps);
  zSound.device->Compact();

  // A primary buffer is described without size or format, as DirectSound demands; the format is
  // set afterwards with SetFormat.
  audio::BufferDesc desc{36, audio::kBufferPrimary, 0, 0, nullptr};
  r = zSound.device->CreateSoundBuffer(&desc, &zSound.primary);
  if (r < 0) {
    zSound.primary = nullptr;
    audio::ReleaseAll(zSound.device);
    zkPrintf("zInitSpecificWave: Could not create primary sound buffer '%s' (sound has been disabled)\n",
             zsErrorText(r));
    return 1;
  }
  // The fields depend on each other: 2 channels of 16 bits make 4 bytes a frame, and 22050 frames
  // a second make 88200 bytes a second. Change them together.
  audio::WaveFormat format{audio::kFormatPcm, 2, 22050, 88200, 4, 16, 0};
  r = zSound.primary->SetFormat(&format);
  if (r < 0) {
    audio::ReleaseAll(zSound.primary);
    audio::ReleaseAll(zSound.device);
    zkPrintf("zInitSpecificWave: Could not set format of primary buffer '%s' (sound has been disabled)\n",
             zsErrorText(r));
    return 1;
  }
  // The device itself is asked, because a fallback device was created after the manual clock
  // setting had been put back. A non-zero rate here turns on both zsMixFrame and the frame clock
  // in zsGetTicks.
  if (gFrameClock && zSound.device->IsManualClock()) gFrameMixRate = format.samplesPerSec;
  zSound.enabled = 1;
  zkPrintf("DirectSound initialised OK\n");
  return 1;
}

void zReleaseSpecificWave() {
  // Clearing the rate also returns zsGetTicks to the kernel's clock, unless a test clock is set.
  gFrameMixRate = 0;
  audio::ReleaseAll(zSound.primary);
  audio::ReleaseAll(zSound.device);
  zSound.enabled = 0;
}

// Returns 0 for mono, 1 for stereo and 2 for surround. A missing device, a failed query and an
// unknown layout all count as stereo, and so do quad speakers.
int zsGetSoundMode() {
  if (!zSound.device) return 1;
  uint32_t config = 0;
  if (zSound.device->GetSpeakerConfig(&config) < 0) {
    zkPrintf("zsGetSoundMode: GetSpeakerConfig failed\n");
    return 1;
  }
  // DirectSound keeps the layout in the low byte and the angle between stereo speakers further up,
  // so the rest is masked off.
  switch (config & 0xFF) {
    case audio::kSpeakerMono: return 0;
    case audio::kSpeakerSurround:
    case audio::kSpeaker51:
    case audio::kSpeaker71: return 2;
    case 0:
    case audio::kSpeakerHeadphone:
    case audio::kSpeakerQuad:
    case audio::kSpeakerStereo: return 1;
    default:
      zkPrintf("zsGetSoundMode: GetSpeakerConfig returned unknown value: %d\n", static_cast<int>(config & 0xFF));
      return 1;
  }
}

void zsSoundFlush() {}
int zsSoundGetError() { return 0; }

// ---- Volume and pan ---------------------------------------------------------------

int zsDeviceVolume(int volume, int master, int divisor) {
  // With volume 200, master 128 and divisor 255 the index is 25600 / 255 = 100. The divisor must
  // not be zero; the index is held to 0-255, the range used of the table.
  int index = (volume * master) / divisor;
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  return zVolumeTable[index];
}

// Both sides read the same table entry with opposite signs: a pan of -55 gives entry 200 and a pan
// of 55 gives entry 200 negated. The clamp keeps the index within 0-255.
int zsDevicePan(int pan) {
  if (pan < -255) pan = -255;
  if (pan > 255) pan = 255;
  return pan < 0 ? zVolumeTable[255 + pan] : -zVolumeTable[255 - pan];
}

// ---- Listener -------------------------------------------------------------------

namespace {
ZSLISTENERFUNC gListenerSource = nullptr;
}

void zsSetListenerSource(ZSLISTENERFUNC source) { gListenerSource = source; }

void zsGetListener(ZSoundListener* out) {
  // A registered source has to fill in the whole record, since nothing is preset for it. Without
  // one the listener stands at the origin with an identity matrix.
  if (gListenerSource) {
    gListenerSource(out);
    return;
  }
  *out = ZSoundListener{ZVector{0, 0, 0, 1}, ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
}

// ---- Clock ------------------------------------------------------------------------

int64_t zsGetTicks() { return gTestClock ? *gTestClock : gFrameMixRate ? gFrameTicks : zkGetTicks(); }
// Must match the clock zsGetTicks picks: the test clock first, then the frame clock, then the
// kernel's. The frame clock counts kernel ticks, so it shares the kernel's rate and only the test
// clock brings its own.
int64_t zsTicksPerSecond() { return gTestClock ? gTestClockRate : zkTicksPerSecond; }

// Keeps the pointer and not the value, so the caller can advance time by writing to its counter.
// Null returns to the other clocks.
void zsSetTestClock(const int64_t* ticks, int64_t ticksPerSecond) {
  gTestClock = ticks;
  gTestClockRate = ticksPerSecond;
}

// ---- Handles ----------------------------------------------------------------------

uint32_t zsNewHandle(void* object) {
  if (!object) return 0;
  // The first free entry is only remembered while the scan goes on, because the object may already
  // sit further along. It then gets its old handle back with one more reference.
  int empty = -1;
  for (int i = 0; i < kHandleCount; ++i) {
    if (gHandles[i] == object) {
      ++gHandleRefs[i];
      return static_cast<uint32_t>(i + 1);
    }
    if (!gHandles[i] && empty < 0) empty = i;
  }
  // A full table gives handle 0, which callers must treat as a failure.
  if (empty < 0) return 0;
  gHandles[empty] = object;
  gHandleRefs[empty] = 1;
  return static_cast<uint32_t>(empty + 1);
}

// An unused or out-of-range handle gives null. An entry is used again after its release, so a
// number kept past that point may name another object; holders should zero their copy.
void* zsHandleObject(uint32_t handle) {
  if (handle == 0 || handle > static_cast<uint32_t>(kHandleCount)) return nullptr;
  return gHandles[handle - 1];
}

// Drops one reference and leaves the object itself alone. A package registered by two streams
// stays in the table after the first release and leaves it with the second.
void zsFreeHandle(uint32_t handle) {
  if (handle == 0 || handle > static_cast<uint32_t>(kHandleCount)) return;
  if (gHandles[handle - 1] && --gHandleRefs[handle - 1] <= 0) {
    gHandles[handle - 1] = nullptr;
    gHandleRefs[handle - 1] = 0;
  }
}

// Counts distinct objects and not their references.
int zsCountHandles() {
  int n = 0;
  for (void* h : gHandles) n += h != nullptr;
  return n;
}
