// Voices: 40 players of samples, plain, positioned and tracked.
#include "engine/sound/zsound_internal.h"

#include <cmath>
#include <cstring>

// Plays samples through a fixed table of voices, where each sounding voice holds its own duplicate
// of the sample's device buffer. A start resolves the flags, applies the sample's exclusivity
// rules, picks or takes a voice, duplicates and plays the buffer, and only then fills in the
// voice's fields. Nothing signals the end of a sound: zUpdateVoiceStatus polls the buffer and
// frees the voice, so code that relies on a voice's state calls it first. Tracked voices change
// volume and pan only when zsUpdate3DVoices runs, so it has to be called repeatedly. zInitVoices
// must come before any start.
ZVoice zVoices[ZSOUND_VOICE_STORAGE];

namespace {

// The table is sized by ZSOUND_VOICE_STORAGE, but this test and the loops below go by
// ZSOUND_VOICES.
inline bool ValidVoice(int voice) { return voice >= 0 && voice < ZSOUND_VOICES; }

// Master volume is folded in here and not in the voice's stored volume, so a master change only
// needs the stored values to be sent again.
void SetBufferPanVolume(audio::Buffer* buffer, int volume, int pan) {
  buffer->SetPan(zsDevicePan(pan));
  buffer->SetVolume(zsDeviceVolume(volume, zSound.masterVolume, 256));
}

// Clears what a voice holds once its buffer is gone.
void FreeVoice(ZVoice& v) {
  // Flags stay as they are, so a reserved voice remains reserved after its sound ends. The buffer
  // must already be released, as this does not touch it.
  v.state = ZVOICE_FREE;
  v.sample = nullptr;
}

}  // namespace

int zInitVoices() {
  // This overwrites buffer pointers without releasing them, so voices must be stopped before a
  // second call. A null buffer is enough for zUpdateVoiceStatus to mark the voice free.
  std::memset(zVoices, 0, sizeof(zVoices));
  zInitCuePlayers();
  return 1;
}

// ---- Flags and play rules ------------------------------------------------------------

uint32_t zResolveSoundFlags(const ZSample* sample, uint32_t flags) {
  // The caller's flags toggle the sample's own: ZSOUND_LOOP set in both cancels out, and set in
  // just one it loops. The force flags are read from the caller's flags alone and override that
  // result; ZSOUND_FORCELOOP wins if both are given.
  uint32_t resolved = flags ^ (sample ? sample->flags : 0);
  if (flags & ZSOUND_FORCELOOP)
    resolved |= ZSOUND_LOOP;
  else if (flags & ZSOUND_FORCENOLOOP)
    resolved &= ~ZSOUND_LOOP;
  return resolved;
}

// Returns 1 if the sample may start and 0 if it is refused. The rules are tried in order and the
// first one set decides, so ZSOUND_STOPSAME hides the three below it. Each voice is polled before
// it is compared, so that a sound that has already ended neither blocks the new one nor needs
// stopping. Reserved voices are included.
int zApplySampleExclusivity(ZSample* sample, uint32_t resolved) {
  if (!sample) return 1;
  const uint16_t group = sample->header.group;
  if (resolved & ZSOUND_STOPSAME) {
    for (int i = 0; i < ZSOUND_VOICES; ++i) {
      zUpdateVoiceStatus(i);
      if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample == sample) {
        zStopVoiceBuffer(i);
        FreeVoice(zVoices[i]);
      }
    }
    return 1;
  }
  if (resolved & ZSOUND_REFUSESAME) {
    for (int i = 0; i < ZSOUND_VOICES; ++i) {
      zUpdateVoiceStatus(i);
      if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample == sample) return 0;
    }
    return 1;
  }
  if (resolved & ZSOUND_STOPGROUP) {
    for (int i = 0; i < ZSOUND_VOICES; ++i) {
      zUpdateVoiceStatus(i);
      if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample && zVoices[i].sample->header.group == group) {
        zStopVoiceBuffer(i);
        FreeVoice(zVoices[i]);
      }
    }
    return 1;
  }
  if (resolved & ZSOUND_REFUSEGROUP) {
    // Group 0 counts as no group here; otherwise unrelated samples without a group would refuse
    // each other.
    if (group == 0) return 1;
    for (int i = 0; i < ZSOUND_VOICES; ++i) {
      zUpdateVoiceStatus(i);
      if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample && zVoices[i].sample->header.group == group)
        return 0;
    }
    return 1;
  }
  return 1;
}

// ---- Voice status, stop, pause --------------------------------------------------------

void zUpdateVoiceStatus(int voice) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  if (!v.buffer) {
    v.state = ZVOICE_FREE;
    return;
  }
  // A paused buffer has been stopped on the device and would look finished below, so it must be
  // skipped or pausing would lose the voice.
  if (v.state == ZVOICE_PAUSED) return;
  // Starting from 0 means that a status call that writes nothing reads as not playing.
  uint32_t status = 0;
  v.buffer->GetStatus(&status);
  if (status & audio::kStatusPlaying) return;
  // A buffer that has not begun to play yet reads stopped too; give it 100 ms.
  int64_t elapsed = zsGetTicks() - v.startTime;
  // Multiplying avoids a division: at 1000 ticks per second, 100 elapsed ticks keep the voice and
  // 101 free it. A sample shorter than that also holds its voice until the time is up.
  if (elapsed * 10 > zsTicksPerSecond()) {
    audio::ReleaseAll(v.buffer);
    FreeVoice(v);
  }
}

// Leaves the state and sample alone, so callers follow it with FreeVoice.
void zStopVoiceBuffer(int voice) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  if (v.buffer) {
    v.buffer->Stop();
    audio::ReleaseAll(v.buffer);
  }
}

void zPauseVoiceBuffer(int voice, int pause) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  if (!v.buffer) return;
  // Play has to be told about looping again on resume, which is why the start flags are kept in
  // playFlags. The voice's state is changed by zsPauseVoice, not here.
  if (pause)
    v.buffer->Stop();
  else
    v.buffer->Play(0, 0, (v.playFlags & ZSOUND_LOOP) ? uint32_t{audio::kPlayLooping} : 0u);
}

void zApplyVoiceVolumePan(int voice) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  if (v.buffer) SetBufferPanVolume(v.buffer, v.volume, v.pan);
}

// Returns the lowest free voice, or -1 when none is left; a sounding voice is never taken over.
// Polling on the way reclaims voices whose sound has ended. Reserved and cue layer voices are
// passed over even when idle.
int zsFindFreeVoice() {
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    zUpdateVoiceStatus(i);
    if (zVoices[i].state == ZVOICE_FREE && !(zVoices[i].flags & (ZVOICE_RESERVED | ZVOICE_CUELAYER))) return i;
  }
  return -1;
}

// ---- Distance model -----------------------------------------------------------------

void zCalcVoice3D(ZVector* position, int* outVolume, int* outPan, float minimumDistance, float maximumDistance) {
  // Gives a volume from 0 to 255 and a pan from -255 to 255, taking distance in world space and
  // direction in the listener's view space.
  ZSoundListener listener;
  zsGetListener(&listener);
  float dx = position->x - listener.position.x;
  float dy = position->y - listener.position.y;
  float dz = position->z - listener.position.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d > maximumDistance) {
    *outVolume = 0;
    *outPan = 0;
    // Past the maximum distance the result is silent and centred, and position->w is left
    // unwritten.
    return;
  }
  // With w at 1 the matrix's fourth row, its translation, applies in full. This writes to the
  // caller's vector, so callers that must not change the original pass a copy.
  position->w = 1.0f;
  const float(*m)[4] = listener.view.m;
  float cx = position->x * m[0][0] + position->y * m[1][0] + position->z * m[2][0] + position->w * m[3][0];
  float cy = position->x * m[0][1] + position->y * m[1][1] + position->z * m[2][1] + position->w * m[3][1];
  float cz = position->x * m[0][2] + position->y * m[1][2] + position->z * m[2][2] + position->w * m[3][2];
  float length = std::sqrt(cx * cx + cy * cy + cz * cz);
  // The sideways part of the direction: 1 or -1 directly to one side, 0 straight ahead or behind.
  // A length near zero has no direction and is centred instead of divided by.
  float factor = length < 1.1754944e-38f ? 0.0f : cx / length;
  // Close to the listener the sound moves toward the centre.
  float quarter = maximumDistance * 0.25f;
  // With a maximum of 100 the quarter is 25, so a sound directly to the side at 12.5 gets half the
  // factor and a pan of 127 instead of 255.
  if (d < quarter) factor *= d / quarter;
  *outPan = static_cast<int>(factor * 255.0f);
  // Volume falls in a straight line between the two distances. With 10 and 110, a sound at 60 is
  // 50 beyond the minimum, the fall is 127.5, cut to 127, and the volume is 128.
  float range = maximumDistance - minimumDistance;
  float beyond = d - minimumDistance;
  // Inside the minimum distance there is no fall, so the volume stays at 255.
  if (beyond < 0.0f) beyond = 0.0f;
  // A zero range (minimum = maximum) is full volume up to the distance: the
  // division would give infinity or NaN, whose conversion is undefined.
  float fall = range > 0.0f ? beyond * 255.0f / range : (beyond > 0.0f ? 255.0f : 0.0f);
  if (fall > 255.0f) fall = 255.0f;
  *outVolume = 255 - static_cast<int>(fall);
}

// ---- Starting ---------------------------------------------------------------------------

int zPlaySample(ZSample* sample, int volume, int pan, int frequency, uint32_t flags, int voice) {
  // Starts the buffer and returns 1, or 0 on failure. It sets only the state, play flags and start
  // time; the calling start functions record sample, volume and pan afterwards.
  if (!zSound.enabled || !zSound.device || !ValidVoice(voice)) return 0;
  if (!sample || !sample->buffer) return 0;
  ZVoice& v = zVoices[voice];
  if (v.buffer) audio::ReleaseAll(v.buffer);  // never leak a stale duplicate
  // A duplicate gives this voice its own pan, volume and rate, leaving sample->buffer as it is.
  audio::Result r = zSound.device->DuplicateSoundBuffer(sample->buffer, &v.buffer);
  if (r < 0) {
    v.buffer = nullptr;
    zkPrintf("zPlaySample: Could not duplicate sound buffer '%s\n", zsErrorText(r));
    return 0;
  }
  // Set before Play so that the sound does not begin at the wrong level.
  SetBufferPanVolume(v.buffer, volume, pan);
  // A rate the device cannot play is refused by the buffer, which then keeps
  // the sample's own rate.
  if (frequency != 0) v.buffer->SetFrequency(static_cast<uint32_t>(frequency));
  v.buffer->Play(0, 0, (flags & ZSOUND_LOOP) ? uint32_t{audio::kPlayLooping} : 0u);
  v.state = ZVOICE_PLAYING;
  v.playFlags = flags;
  // Starts the grace period in zUpdateVoiceStatus. With an old time left here, a buffer that has
  // not begun to play would be released at the next poll.
  v.startTime = zsGetTicks();
  return 1;
}

static int StartPlain(int voice, ZSample* sample, int volume, int pan, int frequency, uint32_t resolved) {
  if (!zPlaySample(sample, volume, pan, frequency, resolved, voice)) return -1;
  ZVoice& v = zVoices[voice];
  v.volume = static_cast<uint16_t>(volume);
  v.baseVolume = static_cast<uint16_t>(volume);
  v.pan = pan;
  v.sample = sample;
  return voice;
}

int zsPlaySample(ZSample* sample, int volume, int pan, int frequency, uint32_t flags) {
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  // Exclusivity comes before the search so that a voice it stops can be used for this start.
  if (!zApplySampleExclusivity(sample, resolved)) return -1;
  int voice = zsFindFreeVoice();
  if (voice < 0) return -1;
  if (StartPlain(voice, sample, volume, pan, frequency, resolved) < 0) return -1;
  // Drops a tracked flag left by the voice's previous sound, which would make zsUpdate3DVoices
  // move this one.
  zVoices[voice].flags = 0;
  return voice;
}

int zsPlaySampleOnVoice(int voice, ZSample* sample, int volume, int pan, int frequency, uint32_t flags) {
  if (!ValidVoice(voice)) return -1;
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  if (!zApplySampleExclusivity(sample, resolved)) return -1;
  if (StartPlain(voice, sample, volume, pan, frequency, resolved) < 0) return -1;
  // Keeps the reservation but clears the tracked and cue layer flags, as the voice now plays a
  // plain sample.
  zVoices[voice].flags &= ZVOICE_RESERVED;
  return voice;
}

// The common tail of the positioned forms once the voice is chosen.
static int Start3D(int voice, ZSample* sample, const ZVector* position, int volume, int frequency,
                   uint32_t resolved, float minimumDistance, float maximumDistance, bool inaudibleTest) {
  ZVector p = *position;
  int distanceVolume = 0, pan = 0;
  zCalcVoice3D(&p, &distanceVolume, &pan, minimumDistance, maximumDistance);
  // Below 256 the division gives a volume of 0, so no voice is spent and -2 tells this apart from
  // a failure. Volume 1 at distance volume 255 is dropped; 2 at 128 makes 256 and starts at 1.
  if (inaudibleTest && volume * distanceVolume < 256) return -2;
  int start = (volume * distanceVolume) / 256;
  if (!zPlaySample(sample, start, pan, frequency, resolved, voice)) return -1;
  ZVoice& v = zVoices[voice];
  v.pan = pan;
  // The caller's volume is kept apart from the distance-scaled one, so each later update scales
  // from the original and the reductions do not pile up.
  v.baseVolume = static_cast<uint16_t>(volume);
  v.minDistance = minimumDistance;
  v.maxDistance = maximumDistance;
  v.volume = static_cast<uint16_t>(start);
  v.position = p;
  v.sample = sample;
  return voice;
}

int zsPlaySample3D(ZSample* sample, const ZVector* position, int volume, int frequency, uint32_t flags,
                   float minimumDistance, float maximumDistance) {
  if (!position) return -1;
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  if (!zApplySampleExclusivity(sample, resolved)) return -1;
  int voice = zsFindFreeVoice();
  if (voice < 0) return -1;
  int r = Start3D(voice, sample, position, volume, frequency, resolved, minimumDistance, maximumDistance, true);
  if (r >= 0) zVoices[voice].flags = 0;
  return r;
}

int zsPlaySample3DOnVoice(int voice, ZSample* sample, const ZVector* position, int volume, int frequency,
                          uint32_t flags, float minimumDistance, float maximumDistance) {
  if (!ValidVoice(voice) || !position) return -1;
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  zApplySampleExclusivity(sample, resolved);  // applied, but the voice starts even when refused
  int r = Start3D(voice, sample, position, volume, frequency, resolved, minimumDistance, maximumDistance, false);
  if (r >= 0) zVoices[voice].flags &= ZVOICE_RESERVED;
  return r;
}

static int StartTracked(int voice, ZSample* sample, const ZVector* position, int volume, int frequency,
                        uint32_t resolved, ZSOUNDPOSITIONFUNC callback, void* user, float minimumDistance,
                        float maximumDistance) {
  // The inaudible test is off because a tracked sound may start out of range and be heard once it
  // comes closer.
  int r = Start3D(voice, sample, position, volume, frequency, resolved, minimumDistance, maximumDistance, false);
  if (r < 0) return r;
  ZVoice& v = zVoices[voice];
  v.callback = callback;
  v.user = user;
  // With a callback the voice owns a copy of the position for the callback to change. Without one
  // it keeps the caller's pointer, which must stay valid while the voice is tracked, as
  // zsUpdate3DVoices reads through it.
  if (callback) {
    v.position = *position;
    v.followed = nullptr;
  } else {
    v.followed = position;
  }
  v.startPosition = *position;
  return voice;
}

int zsPlaySample3DTracked(ZSample* sample, const ZVector* position, int volume, int frequency, uint32_t flags,
                          ZSOUNDPOSITIONFUNC callback, void* user, float minimumDistance, float maximumDistance) {
  if (!position) return -1;
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  if (!zApplySampleExclusivity(sample, resolved)) return -1;
  int voice = zsFindFreeVoice();
  if (voice < 0) return -1;
  int r = StartTracked(voice, sample, position, volume, frequency, resolved, callback, user, minimumDistance,
                       maximumDistance);
  // Set only after a successful start; this flag is what makes zsUpdate3DVoices handle the voice.
  if (r >= 0) zVoices[voice].flags = ZVOICE_TRACKED;
  return r;
}

int zsPlaySample3DTrackedOnVoice(int voice, ZSample* sample, const ZVector* position, int volume, int frequency,
                                 uint32_t flags, ZSOUNDPOSITIONFUNC callback, void* user, float minimumDistance,
                                 float maximumDistance) {
  if (!ValidVoice(voice) || !position) return -1;
  uint32_t resolved = zResolveSoundFlags(sample, flags);
  zApplySampleExclusivity(sample, resolved);
  int r = StartTracked(voice, sample, position, volume, frequency, resolved, callback, user, minimumDistance,
                       maximumDistance);
  if (r >= 0) zVoices[voice].flags = (zVoices[voice].flags & ZVOICE_RESERVED) | ZVOICE_TRACKED;
  return r;
}

// ---- Control ----------------------------------------------------------------------------

void zsStopVoice(int voice) {
  if (!ValidVoice(voice)) return;
  zUpdateVoiceStatus(voice);
  if (zVoices[voice].state != ZVOICE_FREE) {
    zStopVoiceBuffer(voice);
    FreeVoice(zVoices[voice]);
  }
}

void zsStopAllSamples() {
  for (int i = 0; i < ZSOUND_VOICES; ++i) zsStopVoice(i);
}

void zStopAllVoices() { zsStopAllSamples(); }

void zsStopSample(ZSample* sample) {
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    zUpdateVoiceStatus(i);
    if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample == sample) zsStopVoice(i);
  }
}

void zsStopSampleGroup(int group) {
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    zUpdateVoiceStatus(i);
    ZVoice& v = zVoices[i];
    if (v.state == ZVOICE_FREE || !v.sample) continue;
    // A group of -1 matches every active voice that has a sample.
    if (group == -1 || v.sample->header.group == group) zsStopVoice(i);
  }
}

void zsPauseVoice(int voice, int pause) {
  if (!ValidVoice(voice)) return;
  zUpdateVoiceStatus(voice);
  ZVoice& v = zVoices[voice];
  if (v.state == ZVOICE_FREE) return;
  // Checking the current state makes repeated calls harmless: a second pause does nothing, and
  // resuming a voice that is already playing does not call Play again.
  if (pause && v.state == ZVOICE_PLAYING) {
    zPauseVoiceBuffer(voice, 1);
    v.state = ZVOICE_PAUSED;
  } else if (!pause && v.state == ZVOICE_PAUSED) {
    zPauseVoiceBuffer(voice, 0);
    v.state = ZVOICE_PLAYING;
  }
}

void zsPauseAllVoices(int pause) {
  for (int i = 0; i < ZSOUND_VOICES; ++i) zsPauseVoice(i, pause);
}

void zsPauseSample(ZSample* sample, int pause) {
  // No poll is needed before the test, since zsPauseVoice polls the voice itself before acting.
  for (int i = 0; i < ZSOUND_VOICES; ++i)
    if (zVoices[i].state != ZVOICE_FREE && zVoices[i].sample == sample) zsPauseVoice(i, pause);
}

void zsPauseSampleGroup(int group, int pause) {
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    ZVoice& v = zVoices[i];
    if (v.state == ZVOICE_FREE || !v.sample) continue;
    if (group == -1 || v.sample->header.group == group) zsPauseVoice(i, pause);
  }
}

void zsSetVoiceVolume(int voice, int volume) {
  if (!ValidVoice(voice)) return;
  // Replaces any distance scaling for now; on a tracked voice the next zsUpdate3DVoices scales
  // this new base volume again.
  zVoices[voice].baseVolume = static_cast<uint16_t>(volume);
  zVoices[voice].volume = static_cast<uint16_t>(volume);
  zApplyVoiceVolumePan(voice);
}

int zsGetVoiceVolume(int voice) { return ValidVoice(voice) ? zVoices[voice].baseVolume : 0; }

void zsSetVoicePan(int voice, int pan) {
  if (!ValidVoice(voice)) return;
  // On a tracked voice this lasts only until the next zsUpdate3DVoices, which works out the pan
  // afresh.
  zVoices[voice].pan = pan;
  zApplyVoiceVolumePan(voice);
}

int zsGetVoicePan(int voice) { return ValidVoice(voice) ? zVoices[voice].pan : 0; }

void zsSetVoiceFrequency(int voice, int frequency) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  v.frequency = static_cast<uint32_t>(frequency);
  if (v.buffer) v.buffer->SetFrequency(static_cast<uint32_t>(frequency));
}

int zsGetVoiceFrequency(int voice) { return ValidVoice(voice) ? static_cast<int>(zVoices[voice].frequency) : 0; }

void zsSetVoice3DDistances(int voice, float minimumDistance, float maximumDistance) {
  if (!ValidVoice(voice)) return;
  ZVoice& v = zVoices[voice];
  v.minDistance = minimumDistance;
  v.maxDistance = maximumDistance;
  // Tracked voices pick up the new distances at the next zsUpdate3DVoices. Others are not
  // recalculated there, so it is done now from the stored position: a base volume of 200 at
  // distance volume 128 gives 100.
  if (!(v.flags & ZVOICE_TRACKED)) {
    int distanceVolume = 0, pan = 0;
    zCalcVoice3D(&v.position, &distanceVolume, &pan, minimumDistance, maximumDistance);
    v.volume = static_cast<uint16_t>((v.baseVolume * distanceVolume) / 256);
    v.pan = pan;
    zApplyVoiceVolumePan(voice);
  }
}

void zsReserveVoice(int voice, int reserve) {
  // Reserving only hides the voice from zsFindFreeVoice. It does not stop a sound, and the
  // functions that take a voice number can still start one on it.
  if (!ValidVoice(voice)) return;
  if (reserve)
    zVoices[voice].flags |= ZVOICE_RESERVED;
  else
    zVoices[voice].flags &= ~ZVOICE_RESERVED;
}

int zsGetVoiceState(int voice) {
  if (!ValidVoice(voice)) return 0;
  zUpdateVoiceStatus(voice);
  return zVoices[voice].state;
}

int zsGetVoiceCount() { return ZSOUND_VOICES; }

int zsCountActiveVoices() {
  int n = 0;
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    zUpdateVoiceStatus(i);
    // Paused voices count as active too.
    n += zVoices[i].state != ZVOICE_FREE;
  }
  return n;
}

void zsSetMasterVolume(int volume) {
  // The stored voice volumes do not change; sending them again is enough, and paused voices are
  // included.
  zSound.masterVolume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
  for (int i = 0; i < ZSOUND_VOICES; ++i)
    if (zVoices[i].state != ZVOICE_FREE) zApplyVoiceVolumePan(i);
}

int zsGetMasterVolume() { return zSound.masterVolume; }

void zsSetSampleFlags(ZSample* sample, uint32_t mask, uint32_t value) {
  // Only bits in mask change: flags 0110 with mask 0011 and value 0001 become 0101. Sounds already
  // started keep the flags they were resolved with.
  if (sample) sample->flags = (sample->flags & ~mask) | (value & mask);
}

void zsUpdate3DVoices(int argument) {
  for (int i = 0; i < ZSOUND_VOICES; ++i) {
    ZVoice& v = zVoices[i];
    if (!(v.flags & ZVOICE_TRACKED)) continue;
    zUpdateVoiceStatus(i);
    if (v.state == ZVOICE_FREE) continue;
    int distanceVolume = 0, pan = 0;
    if (v.callback) {
      // The callback moves the voice's own position in place, so it finds its previous result
      // there on the next update.
      v.callback(&v.position, argument, v.user);
      zCalcVoice3D(&v.position, &distanceVolume, &pan, v.minDistance, v.maxDistance);
    } else if (v.followed) {
      // Copied because zCalcVoice3D writes w, and the followed vector belongs to the caller.
      ZVector p = *v.followed;
      zCalcVoice3D(&p, &distanceVolume, &pan, v.minDistance, v.maxDistance);
    }
    v.volume = static_cast<uint16_t>((v.baseVolume * distanceVolume) / 256);
    v.pan = pan;
    // Cue layer voices get their volume and pan worked out and stored, but not sent to the buffer
    // from here.
    if (!(v.flags & ZVOICE_CUELAYER)) zApplyVoiceVolumePan(i);
  }
}
