// Cues: layer players (one per layer of a layered bank sound) and long-cue
// players (sequences that start other bank sounds over time).
#include "engine/sound/zsound_cues.h"
#include "engine/sound/zsound_internal.h"

#include <cmath>
#include <cstring>

// Plays bank sounds from two fixed pools of players, one for single layers and one for sequences.
// Play calls only claim players and queue them as starting; zUpdateCuePlayers, which has to be
// called with a running millisecond clock, starts their voices, applies envelopes and frees them
// when done. Sequences come first in each update and start further sounds under their own id, so
// one id can cover many players in both pools. Each claimed player adds one to its sound's play
// count and takes it off when freed.
ZCueLayerPlayer zCueLayerPlayers[ZCUE_PLAYERS];
ZLongCuePlayer zLongCuePlayers[ZCUE_PLAYERS];

namespace {

int gLayerBusy = 0;
int gLongBusy = 0;
uint32_t gNextId = 1;

// Returns the current id and steps to the next one. After 0xFFFFFFFF comes 1, because 0 means
// "every cue" to zsStopCue and zsPauseCue and "nothing started" as the result of a play call.
uint32_t TakeId() {
  uint32_t id = gNextId;
  gNextId = gNextId + 1 == 0 ? 1 : gNextId + 1;  // never 0
  return id;
}

// 2^(n / 12) for n = -24..24.
struct PitchTable {
  // Index is n + 24, so ratio[24] is 1.0, ratio[36] is 2.0 and ratio[0] is 0.25. zPitchRatio has
  // to clamp to -24..24 before it looks anything up here.
  float ratio[49];
  PitchTable() {
    for (int n = -24; n <= 24; ++n) ratio[n + 24] = static_cast<float>(std::pow(2.0, n / 12.0));
  }
};
const PitchTable kPitch;

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncates a float to int without undefined behaviour for huge or NaN values.
inline int Trunc(float v) {
  // Only NaN differs from itself. 2147483520 is the largest float below 2^31, so any value from
  // there on is pinned before the cast, whose result would be undefined if it did not fit an int.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483520.0f) return -2147483647;
  return static_cast<int>(v);
}

// Random offset d of a range with a sign mode: 2 down, 0 either (by another
// draw's low bit), any other up.
int RandomOffset(int range, int signMode) {
  // The range is inclusive: 10 gives 0 to 10. It must not be negative, as -1 would make the
  // divisor zero. Mode 0 uses up a second random draw, the other modes only one.
  int d = zRandom() % (range + 1);
  if (signMode == 2) return -d;
  if (signMode == 0) return (zRandom() & 1) ? d : -d;
  return d;
}

ZSoundEnvelope* Envelope(const ZCueLayerPlayer& p, int kind) {
  return p.layer ? zsRef<ZSoundEnvelope>(p.layer->envelope[kind]) : nullptr;
}

// Returns a player to the pool and undoes its counts. The live counter goes down only if this
// player had raised it, which happens on its first update, so a cue stopped while still queued
// leaves the counter alone. It does not touch the voice: call StopCueLayer first, or the voice
// index is lost while the voice still sounds.
void FreeLayer(ZCueLayerPlayer& p, bool countPlay) {
  if (p.liveCounter && p.counted) --*p.liveCounter;
  p.counted = 0;
  if (countPlay && p.sound && p.sound->playCount) --p.sound->playCount;
  p.state = ZCUE_FREE;
  p.layer = nullptr;
  p.sound = nullptr;
  p.sample = nullptr;
  p.liveCounter = nullptr;
  p.voice = -1;
  --gLayerBusy;
}

void FreeLong(ZLongCuePlayer& p) {
  if (p.sound && p.sound->playCount) --p.sound->playCount;
  // Layers the sequence started run on after it; they must not count down the
  // live counters of whatever sequence takes this player next.
  for (ZCueLayerPlayer& l : zCueLayerPlayers) {
    // Live counters handed to layers point into the tracks of a sequence player, so an address
    // between this player and the next one identifies the layers this sequence started.
    if (l.liveCounter && reinterpret_cast<char*>(l.liveCounter) >= reinterpret_cast<char*>(&p) &&
        reinterpret_cast<char*>(l.liveCounter) < reinterpret_cast<char*>(&p + 1))
      l.liveCounter = nullptr;
  }
  p.state = ZCUE_FREE;
  p.sound = nullptr;
  --gLongBusy;
}

// Silences the voice and gives up the cue mark on it, but keeps the player claimed. With the index
// back at -1 a second call does nothing.
void StopCueLayer(ZCueLayerPlayer& p) {
  if (p.voice >= 0) {
    zsStopVoice(p.voice);
    zVoices[p.voice].flags &= ~ZVOICE_CUELAYER;
  }
  p.voice = -1;
}

// Draws the base values once per start; the envelopes later work from these and not from the layer
// record. Layer volume 200 with cue volume 128 gives 200 * 128 / 256 = 100 before the random part.
void InitLayerParams(ZCueLayerPlayer& p) {
  const ZSoundBankLayer& L = *p.layer;
  int volume = (L.volume * p.cueVolume) / 256;
  if (L.randomVolume) volume += RandomOffset(L.randomVolume, L.volumeSign);
  p.baseVolume = Clamp(volume, 0, 255);

  // Layer pitch is in tenths of a semitone: 120 means 12 semitones and doubles the base frequency.
  float frequency = zPitchRatio(static_cast<float>(L.baseFrequency), L.pitch / 10.0f);
  if (L.randomPitch) {
    float variation;
    // With bit 0 set the variation is in whole semitones: randomPitch 25 gives 25 / 10 + 1 = 3
    // outcomes, 0, 1 or 2. Otherwise it is drawn in thousandths: 0 to 24 plus 0.00 to 0.99, times
    // 0.1, gives 0 to 2.499 semitones.
    if (L.flags & 1) {
      variation = static_cast<float>(zRandom() % (L.randomPitch / 10 + 1));
    } else {
      int whole = zRandom() % L.randomPitch;
      int hundredths = zRandom() % 100;
      variation = (static_cast<float>(whole) + static_cast<float>(hundredths) * 0.01f) * 0.1f;
    }
    if (L.pitchSign == 2)
      variation = -variation;
    else if (L.pitchSign == 0 && !(zRandom() & 1))
      variation = -variation;
    frequency = zPitchRatio(frequency, variation);
  }
  p.baseFrequency = Trunc(frequency);

  int pan = L.pan;
  if (L.randomPan) pan += RandomOffset(L.randomPan, L.panSign);
  p.basePan = Clamp(pan, -255, 255);
}

// Value of one envelope kind (0 volume, 1 pitch, 2 pan) at a time in ms.
float EvaluateEnvelope(const ZCueLayerPlayer& p, float timeMs, int kind) {
  const float base = kind == 0 ? static_cast<float>(p.baseVolume)
                     : kind == 1 ? static_cast<float>(p.baseFrequency)
                                 : static_cast<float>(p.basePan);
  const ZSoundEnvelope* env = Envelope(p, kind);
  if (!env) return base;

  bool hasBreak = false, hasOsc = false;
  float e = 0.0f, b = 0.0f;
  if (env->flags & 0x1000) {
    const float* points = zsRef<float>(env->breakpoints);
    float x = p.playPosition > 1.0f ? 1.0f : p.playPosition;
    for (int i = 0; points && i + 1 < env->breakpointCount; ++i) {
      float p0 = points[2 * i], v0 = points[2 * i + 1];
      float p1 = points[2 * i + 2], v1 = points[2 * i + 3];
      // Segments include their start but not their end, so a segment of zero length never matches
      // and the division below cannot be by zero. With points (0, 0) and (0.5, 200), position 0.25
      // gives 100. A position outside all segments leaves the base as it is.
      if (p0 <= x && x < p1) {
        e = v0 + (v1 - v0) * (x - p0) / (p1 - p0);
        hasBreak = true;
        break;
      }
    }
  }
  if ((env->flags & 0x800) && timeMs >= env->delay) {
    // Rate is in cycles per second: 750 ms after the delay at rate 2 gives phase 1.5, so f is 0.5,
    // halfway through a cycle.
    float phase = (timeMs - env->delay) * env->rate / 1000.0f;
    float f = phase - std::trunc(phase);
    float direction = (env->flags & 0x100) ? -1.0f : 1.0f;
    float u = direction == -1.0f ? 1.0f - f : f;
    float value = 0.0f;
    hasOsc = true;
    // Each shape yields -1 to 1: sine, square, rising ramp, triangle. The triangle goes 0, 1, 0,
    // -1 at u = 0, 0.25, 0.5, 0.75. An unknown shape turns the oscillator off rather than adding a
    // zero.
    switch (env->flags & 0xFF) {
      case 0: value = std::sin(f * direction * 6.28318f); break;
      case 1: value = std::fabs(f * direction) > 0.5f ? -1.0f : 1.0f; break;
      case 2: value = (u - 0.5f) * 2.0f; break;
      case 3:
        value = u < 0.25f ? 4.0f * u : (u < 0.75f ? (u - 0.5f) * -4.0f : (1.0f - u) * -4.0f);
        break;
      default: hasOsc = false; break;
    }
    if (hasOsc) {
      // The order matters: folding to positive comes before depth and negation, so with a positive
      // depth both flags together give a wave that only dips below the base.
      if (env->flags & 0x400) value = std::fabs(value);
      b = value * env->depth;
      if (env->flags & 0x200) b = -b;
    }
  }
  float range = p.layer ? static_cast<float>(p.layer->envelopePitchRange) : 0.0f;
  float r = base;
  switch (kind) {
    case 0:
      // Volume breakpoints scale the base: a value of 100 on base 128 gives 100 / 255 * 128, about
      // 50. Pitch values are multiplied by the layer's range into semitones, and pan values are
      // added as they are.
      if (hasBreak) r = e / 255.0f * base;
      if (hasOsc) r += b * 255.0f;
      break;
    case 1:
      if (hasBreak) r = zPitchRatio(r, e * range);
      if (hasOsc) r = zPitchRatio(r, b * range);
      break;
    default:
      if (hasBreak) r = e + base;
      if (hasOsc) r += b * 255.0f;
      break;
  }
  return r;
}

// Decides whether a starting layer may play, and may stop others to make room. Modes 1 and 2 look
// for the same layer of the same sound, 3 and 4 for any sound of the same group under another id,
// so layers of one cue do not shut each other out. Odd modes refuse the newcomer, even ones stop
// the older cue. Players still starting are skipped, as they make this check themselves on their
// own update.
bool CheckExclusivity(const ZCueLayerPlayer& me) {
  const ZSoundBankSound* sound = me.sound;
  for (ZCueLayerPlayer& o : zCueLayerPlayers) {
    if (&o == &me || o.state == ZCUE_FREE || o.state == ZCUE_STARTING || !o.sound) continue;
    switch (sound->exclusivity) {
      case 1:
        if (o.sound == sound && o.layer == me.layer) return false;
        break;
      case 2:
        if (o.sound == sound && o.layer == me.layer) zsStopCue(o.id);
        break;
      case 3:
        if (o.sound->header.group == sound->header.group && o.id != me.id) return false;
        break;
      case 4:
        if (o.sound->header.group == sound->header.group && o.id != me.id) zsStopCue(o.id);
        break;
      default: break;
    }
  }
  return true;
}

// Starts the player's voice; the voice index (or -1 / -2).
int StartCueLayerVoice(ZCueLayerPlayer& p) {
  const ZCueParams& q = p.params;
  int voice;
  const bool onVoice = p.voice >= 0;
  switch (q.kind) {
    case 1:
      voice = onVoice ? zsPlaySample3DOnVoice(p.voice, p.sample, &q.position, q.volume, p.currentFrequency, q.flags,
                                              q.minDistance, q.maxDistance)
                      : zsPlaySample3D(p.sample, &q.position, q.volume, p.currentFrequency, q.flags, q.minDistance,
                                       q.maxDistance);
      break;
    case 2: {
      // With a callback the voice gets the address of the player's own copy of the position, which
      // stays valid because the pool is static. Without one it gets the caller's pointer.
      const ZVector* where = q.callback ? &p.params.position : q.followed;
      voice = onVoice ? zsPlaySample3DTrackedOnVoice(p.voice, p.sample, where, q.volume, p.currentFrequency, q.flags,
                                                     q.callback, q.user, q.minDistance, q.maxDistance)
                      : zsPlaySample3DTracked(p.sample, where, q.volume, p.currentFrequency, q.flags, q.callback,
                                              q.user, q.minDistance, q.maxDistance);
      break;
    }
    default:
      voice = onVoice ? zsPlaySampleOnVoice(p.voice, p.sample, p.currentVolume, p.currentPan, p.currentFrequency,
                                            p.cueFlags)
                      : zsPlaySample(p.sample, p.currentVolume, p.currentPan, p.currentFrequency, p.cueFlags);
      break;
  }
  p.voice = voice;
  if (voice >= 0) {
    zVoices[voice].flags |= ZVOICE_CUELAYER;
    // Keeps the pan and volume the voice really started with; for positioned cues ApplyCueLayer
    // uses them as the reference for later changes.
    p.startPan = zVoices[voice].pan;
    p.startVolume = zVoices[voice].volume;
  }
  return voice;
}

// Takes over the voice of the least important player whose priority is not above that of the
// newcomer; among equals the longest running one loses. The index moves to the newcomer before the
// victim is stopped, because StopCueLayer clears it. The caller then starts again, now on that
// given voice.
bool StealVoice(ZCueLayerPlayer& me) {
  ZCueLayerPlayer* victim = nullptr;
  for (ZCueLayerPlayer& o : zCueLayerPlayers) {
    if (&o == &me || o.state == ZCUE_FREE || o.voice < 0 || !o.sound) continue;
    if (o.sound->priority > me.sound->priority) continue;
    if (!victim || o.sound->priority < victim->sound->priority ||
        (o.sound->priority == victim->sound->priority && o.elapsed > victim->elapsed))
      victim = &o;
  }
  if (!victim) return false;
  me.voice = victim->voice;
  StopCueLayer(*victim);
  FreeLayer(*victim, true);
  return true;
}

void ApplyCueLayer(ZCueLayerPlayer& p) {
  int v = p.voice;
  if (v < 0) return;
  ZVoice& voice = zVoices[v];
  switch (p.params.kind) {
    case 1:
      // Scaled from the distance-attenuated start volume, so the cue keeps the
      // distance it started at.
      voice.volume = static_cast<uint16_t>((p.startVolume * p.currentVolume) / 256);
      zsSetVoiceFrequency(v, p.currentFrequency);
      voice.pan = Clamp(p.startPan + p.currentPan, -255, 255);
      zApplyVoiceVolumePan(v);
      break;
    case 2:
      voice.volume = static_cast<uint16_t>((voice.volume * p.currentVolume) / 256);
      zsSetVoiceFrequency(v, p.currentFrequency);
      voice.pan = Clamp(voice.pan + p.currentPan, -255, 255);
      zApplyVoiceVolumePan(v);
      break;
    default: {
      zsSetVoiceVolume(v, (p.cueVolume * p.currentVolume) / 255);
      zsSetVoiceFrequency(v, p.currentFrequency);
      int pan = p.cuePan + p.currentPan;
      zsSetVoicePan(v, pan >= 256 ? 255 : (pan < -255 ? -255 : pan));
      break;
    }
  }
}

// Advances one layer player; 1 when it was applied.
int UpdateLayer(ZCueLayerPlayer& p, float now) {
  switch (p.state) {
    case ZCUE_FREE: return 0;
    // Moving lastTime along keeps the pause out of the elapsed time, so envelopes resume where
    // they stood.
    case ZCUE_PAUSED: p.lastTime = now; return 0;
    // The player is kept until its buffer has really gone quiet, so the end of the sample is not
    // cut off. A player without a buffer is freed at once.
    case ZCUE_STOPPING: {
      uint32_t status = 0;
      audio::Buffer* b = p.voice >= 0 ? zVoices[p.voice].buffer : nullptr;
      if (b) b->GetStatus(&status);
      if (b && (status & audio::kStatusPlaying)) return 0;
      StopCueLayer(p);
      FreeLayer(p, true);
      return 0;
    }
    case ZCUE_STARTING:
      InitLayerParams(p);
      p.startTime = p.lastTime = now;
      p.currentFrequency = p.baseFrequency;
      p.currentVolume = p.baseVolume;
      p.currentPan = p.basePan;
      p.elapsed = p.sampleTime = p.playPosition = 0.0f;
      p.voice = -1;
      // From here on the sequence event that started this layer waits for it. The counted mark
      // makes FreeLayer take the one off again, also when the start fails further down.
      if (p.liveCounter) {
        ++*p.liveCounter;
        p.counted = 1;
      }
      break;
    default: break;
  }

  float dt = now - p.lastTime;
  p.elapsed += dt;
  if (p.layer->baseFrequency) p.sampleTime += p.currentFrequency * dt / static_cast<float>(p.layer->baseFrequency);
  p.lastTime = now;

  if (p.state == ZCUE_PLAYING) {
    audio::Buffer* b = p.voice >= 0 ? zVoices[p.voice].buffer : nullptr;
    if (!b) {
      p.state = ZCUE_STOPPING;
      return 0;
    }
    audio::BufferCaps caps{};
    caps.size = sizeof(caps);
    b->GetCaps(&caps);
    uint32_t cursor = 0;
    if (b->GetCurrentPosition(&cursor, nullptr) < 0) zkPrintf("[*] - error in GetCurrentPosition\n");
    float position = caps.bufferBytes ? static_cast<float>(cursor) / static_cast<float>(caps.bufferBytes) : 1.0f;
    // A cursor back at 0 after the player had moved on is taken as having reached the end, not as
    // a fresh start.
    if (cursor == 0 && p.playPosition > 0.0f) position = 1.0f;
    p.playPosition = position;
    if (p.playPosition >= 1.0f) {
      if (!p.sample || !(p.sample->flags & ZSOUND_LOOP)) {
        p.playPosition = 1.0f;
        p.state = ZCUE_STOPPING;
        return 0;
      }
      // A looping sample starts its clocks anew, so its envelopes and their delays run again with
      // each detected pass.
      p.startTime = p.lastTime = now;
      p.elapsed = p.sampleTime = p.playPosition = 0.0f;
    }
  }

  p.currentVolume = Clamp(Trunc(EvaluateEnvelope(p, p.elapsed, 0)), 0, 255);
  p.currentFrequency = Clamp(Trunc(EvaluateEnvelope(p, p.elapsed, 1)), 100, 100000);
  p.currentPan = Clamp(Trunc(EvaluateEnvelope(p, p.elapsed, 2)), -255, 255);

  if (p.state == ZCUE_PLAYING) {
    ApplyCueLayer(p);
    return 1;
  }
  // Starting.
  bool started = false;
  // The exclusivity check comes before the voice request, so voices of cues it stops are already
  // released when this layer asks for one.
  if (CheckExclusivity(p) && p.sample) {
    int v = StartCueLayerVoice(p);
    if (v >= 0) {
      started = true;
    } else if (v != -2 && StealVoice(p)) {
      started = StartCueLayerVoice(p) >= 0;
    }
  }
  if (started) {
    ApplyCueLayer(p);
    p.state = ZCUE_PLAYING;
    return 1;
  }
  if (p.voice >= 0) zVoices[p.voice].flags &= ~ZVOICE_CUELAYER;
  FreeLayer(p, true);
  return 0;
}

// Delays are drawn in whole milliseconds and the maximum is not reached: 100 to 300 gives 100 to
// 299. With a span under 1 the minimum is used, and a maximum of zero or less means no delay.
float DrawDelay(const ZSoundEvent* ev) {
  if (!(ev->maxDelay > 0.0f)) return 0.0f;
  int span = Trunc(ev->maxDelay - ev->minDelay);
  if (span < 1) return ev->minDelay;
  return static_cast<float>(zRandom() % span) + ev->minDelay;
}

// Where a sequence's clock and an event's clock start: a time at or before it
// (or no number at all) is never passed, so nothing timed there ever fires.
constexpr float kClockStart = -0.001f;

bool Reachable(float time) { return time > kClockStart && std::isfinite(time); }

// An event none of whose entries can ever fire (none at all, or all timed
// before the event's clock starts) has nothing to wait for: it counts as
// triggered, as an empty track counts as done, rather than holding its
// sequence, its player and its sound's play count for good.
bool CanFire(const ZSoundEvent* ev) {
  auto* entry = zsRef<uint8_t>(ev->entries);
  for (uint32_t n = 0; entry && n < ev->entryCount; ++n) {
    auto* head = reinterpret_cast<ZSoundEntry*>(entry);
    if (Reachable(head->time)) return true;
    // Entries vary in length, each head being followed by one 32-bit reference per choice, so they
    // can only be walked in order and not indexed.
    entry += sizeof(ZSoundEntry) + 4u * static_cast<uint32_t>(head->choices);
  }
  return false;
}

void BeginEvent(ZCueTrackState& t, float now) {
  t.eventStart = t.eventLast = now;
  // Starting just below zero lets an entry timed at 0 satisfy "previous < time" on the first
  // update that moves the clock.
  t.eventPosition = kClockStart;
  t.previousEventPosition = 0.0f;
  t.triggers = CanFire(t.event) ? 0 : 1;
  t.live = 0;
  t.delay = DrawDelay(t.event);
}

uint32_t PlayCueWithId(ZSoundBankSound* sound, int volume, int pan, int pitch, uint32_t flags,
                       const ZCueParams* params, int* liveCounter, uint32_t id);

// Advances one sequence. Every track runs its events in order, each with its own clock, and the
// sequence stops once no track has anything left. Freeing it does not stop the layers it started.
void UpdateLong(ZLongCuePlayer& p, float now) {
  switch (p.state) {
    case ZCUE_FREE: return;
    case ZCUE_PAUSED: p.lastTime = now; return;
    case ZCUE_STOPPING: FreeLong(p); return;
    case ZCUE_STARTING:
      p.startTime = p.lastTime = now;
      p.position = kClockStart;
      p.previousPosition = 0.0f;
      for (uint32_t i = 0; i < ZCUE_TRACKS; ++i) {
        ZCueTrackState& t = p.tracks[i];
        std::memset(&t, 0, sizeof(t));
        ZSoundTrack* track = i < p.sound->count ? zsGetSoundTrack(p.sound, static_cast<int>(i)) : nullptr;
        t.track = track;
        t.event = track && track->eventCount ? zsRef<ZSoundEvent>(track->events) : nullptr;
      }
      p.state = ZCUE_PLAYING;
      break;
    default: break;
  }

  p.previousPosition = p.position;
  p.position += now - p.lastTime;
  p.lastTime = now;
  bool allDone = true;
  for (uint32_t i = 0; i < p.sound->count && i < ZCUE_TRACKS; ++i) {
    ZCueTrackState& t = p.tracks[i];
    if (!t.track) continue;
    if (!t.started) {
      // A track without events has nothing to wait for: it counts as done;
      // so does one timed where the sequence's clock never comes.
      if (t.track->eventCount == 0 || !Reachable(t.track->startTime)) continue;
      allDone = false;
      // The window excludes the previous position and includes the current one, so a start time is
      // met exactly once however long the step is: going from 15.999 to 31.999 catches 16 but not
      // 32.
      if (p.previousPosition < t.track->startTime && t.track->startTime <= p.position &&
          static_cast<uint32_t>(t.eventIndex) < t.track->eventCount) {
        t.started = 1;
        BeginEvent(t, now);
      } else {
        continue;
      }
    }
    // The next event begins once something has triggered in this one and no layer it started is
    // still counted as live.
    if (t.event && t.triggers > 0 && t.live == 0) {
      if (static_cast<uint32_t>(t.eventIndex) + 1 < t.track->eventCount) {
        ++t.eventIndex;
        t.event = zsRef<ZSoundEvent>(t.track->events) + t.eventIndex;
        BeginEvent(t, now);
      } else {
        t.event = nullptr;
      }
    }
    if (!t.event) continue;  // done
    allDone = false;
    if (t.delay > 0.0f) {
      t.delay -= now - t.eventLast;
      t.eventLast = now;
      // The event clock stands still during the delay. As eventLast is already now, any overshoot
      // of the delay is dropped and the clock starts moving on the next update.
      if (t.delay >= 0.0f) continue;
      t.delay = 0.0f;
    }
    t.previousEventPosition = t.eventPosition;
    t.eventPosition += now - t.eventLast;
    t.eventLast = now;
    auto* entry = zsRef<uint8_t>(t.event->entries);
    for (uint32_t n = 0; entry && n < t.event->entryCount; ++n) {
      auto* head = reinterpret_cast<ZSoundEntry*>(entry);
      auto* choices = reinterpret_cast<uint32_t*>(head + 1);
      entry += sizeof(ZSoundEntry) + 4u * static_cast<uint32_t>(head->choices);
      if (!(t.previousEventPosition < head->time && head->time <= t.eventPosition)) continue;
      int count = head->choices;
      int index = 0;
      if (count != 1) {
        // Silence acts as extra slots behind the real choices: 3 choices with weight 1 draw from 0
        // to 3, and 3 plays nothing. A single choice is played without a draw, so its weight is
        // not looked at.
        int span = head->silenceWeight + count;
        index = span > 0 ? zRandom() % span : count;
      }
      if (index < count) {
        auto* chosen = zsRef<ZSoundBankSound>(choices[index]);
        if (chosen)
          PlayCueWithId(chosen, (t.track->volume * p.cueVolume) / 256, p.cuePan, p.cuePitch, p.cueFlags,
                        p.params.kind != 0 ? &p.params : nullptr, &t.live, p.id);
      }
      // Counted also when silence was drawn or the chosen reference is empty; otherwise the track
      // would wait for a sound that never comes.
      ++t.triggers;
    }
  }
  if (allDone) p.state = ZCUE_STOPPING;
}

// Claims players without making a sound yet. A sequence takes one long player, a layered sound one
// player per layer. If the pool runs out, the layers that found a place still play, and 0 comes
// back only if none did. A nonzero id is passed on by a sequence so that its sounds are stopped
// and paused with it.
uint32_t PlayCueWithId(ZSoundBankSound* sound, int volume, int pan, int pitch, uint32_t flags,
                       const ZCueParams* params, int* liveCounter, uint32_t id) {
  if (!sound) return 0;
  ZCueParams q{};
  if (params) q = *params;
  if (sound->sequence) {
    for (ZLongCuePlayer& p : zLongCuePlayers) {
      if (p.state != ZCUE_FREE) continue;
      p.sound = sound;
      p.state = ZCUE_STARTING;
      p.id = id ? id : TakeId();
      p.params = q;
      p.cueVolume = volume;
      p.cuePan = pan;
      p.cuePitch = pitch;
      p.cueFlags = flags;
      ++gLongBusy;
      ++sound->playCount;
      return p.id;
    }
    return 0;
  }
  // The next id is only read here, so all layers share it; TakeId below uses it up after the loop.
  uint32_t useId = id ? id : gNextId;
  bool taken = false;
  uint32_t cueFlags = flags;
  // The flag has to go into both copies, because plain voices are started with cueFlags and
  // positioned ones with the flags in the parameters.
  if (sound->flags & 0x100) {
    cueFlags |= 0x200;
    q.flags |= 0x200;
  }
  for (uint32_t l = 0; l < sound->count; ++l) {
    ZCueLayerPlayer* player = nullptr;
    for (ZCueLayerPlayer& p : zCueLayerPlayers)
      if (p.state == ZCUE_FREE) {
        player = &p;
        break;
      }
    if (!player) break;
    ZCueLayerPlayer& p = *player;
    std::memset(&p, 0, sizeof(p));
    p.id = useId;
    p.layer = zsGetSoundLayer(sound, static_cast<int>(l));
    p.state = ZCUE_STARTING;
    p.sound = sound;
    p.liveCounter = liveCounter;
    p.params = q;
    p.cueVolume = volume;
    p.cuePan = pan;
    p.cuePitch = pitch;
    p.cueFlags = cueFlags;
    p.sample = zsGetLayerSample(p.layer);
    p.voice = -1;
    ++gLayerBusy;
    // The play count counts players, so that each player's end takes one off.
    ++sound->playCount;
    taken = true;
  }
  if (!id) TakeId();
  return taken ? useId : 0;
}

}  // namespace

// ---- Public -----------------------------------------------------------------------------

float zPitchRatio(float value, float semitones) {
  if (!(semitones == semitones)) return value;
  if (semitones > 24.0f) semitones = 24.0f;
  if (semitones < -24.0f) semitones = -24.0f;
  int whole = static_cast<int>(semitones);
  float frac = semitones - static_cast<float>(whole);
  float ratio = kPitch.ratio[whole + 24];
  if (whole > -24 && whole < 24 && frac != 0.0f) {
    int next = frac > 0.0f ? whole + 1 : whole - 1;
    ratio += (kPitch.ratio[next + 24] - ratio) * std::fabs(frac);
  }
  return value * ratio;
}

void zInitCuePlayers() {
  // Must come before the clearing, which would otherwise wipe the voice indices and sounds needed
  // to stop voices and lower play counts.
  zsStopCue(0);
  std::memset(zCueLayerPlayers, 0, sizeof(zCueLayerPlayers));
  std::memset(zLongCuePlayers, 0, sizeof(zLongCuePlayers));
  // Zero would be a valid voice index, so -1 has to mark "no voice".
  for (ZCueLayerPlayer& p : zCueLayerPlayers) p.voice = -1;
  gLayerBusy = gLongBusy = 0;
}

uint32_t zsPlayCue(ZSoundBankSound* sound, int volume, int pan, int pitch, uint32_t flags, const ZCueParams* params,
                   int* liveCounter) {
  return PlayCueWithId(sound, volume, pan, pitch, flags, params, liveCounter, 0);
}

uint32_t zsPlayCue3D(ZSoundBankSound* sound, const ZVector* position, int volume, int pitch, uint32_t flags,
                     float minimumDistance, float maximumDistance) {
  if (!sound || !position) return 0;
  ZSoundListener listener;
  zsGetListener(&listener);
  float dx = position->x - listener.position.x, dy = position->y - listener.position.y,
        dz = position->z - listener.position.z;
  // Compares squared distances and only at the start: a cue beyond its maximum distance is never
  // queued, even if the listener would come closer later.
  if (dx * dx + dy * dy + dz * dz > maximumDistance * maximumDistance) return 0;
  ZCueParams q{};
  q.position = *position;
  q.minDistance = minimumDistance;
  q.maxDistance = maximumDistance;
  q.flags = flags;
  q.volume = volume;
  q.pitch = pitch;
  q.kind = 1;
  return zsPlayCue(sound, volume, 0, pitch, flags, &q, nullptr);
}

uint32_t zsPlayCue3DTracked(ZSoundBankSound* sound, const ZVector* position, int volume, int pitch, uint32_t flags,
                            ZSOUNDPOSITIONFUNC callback, void* user, float minimumDistance, float maximumDistance) {
  if (!sound || !position) return 0;
  ZCueParams q{};
  q.position = *position;
  // Without a callback this pointer itself is handed to the voice, so the position must outlive
  // the cue. Unlike zsPlayCue3D, distance is not checked here.
  q.followed = position;
  q.minDistance = minimumDistance;
  q.maxDistance = maximumDistance;
  q.flags = flags;
  q.volume = volume;
  q.pitch = pitch;
  q.kind = 2;
  q.callback = callback;
  q.user = user;
  return zsPlayCue(sound, volume, 0, pitch, flags, &q, nullptr);
}

// Stops all players with the id, or every player for 0. The result counts players and not cues: a
// sound with three layers gives 3.
int zsStopCue(uint32_t id) {
  int stopped = 0;
  for (ZLongCuePlayer& p : zLongCuePlayers) {
    if (p.state == ZCUE_FREE || (id != 0 && p.id != id)) continue;
    FreeLong(p);
    ++stopped;
  }
  for (ZCueLayerPlayer& p : zCueLayerPlayers) {
    if (p.state == ZCUE_FREE || (id != 0 && p.id != id)) continue;
    StopCueLayer(p);
    FreeLayer(p, true);
    ++stopped;
  }
  return stopped;
}

int zsStopAllCues() { return zsStopCue(0); }

int zsPauseCue(uint32_t id, int pause) {
  int n = 0;
  for (ZLongCuePlayer& p : zLongCuePlayers) {
    // Players that are starting or stopping are left alone, so a cue paused before its first
    // update still starts.
    if ((p.state != ZCUE_PLAYING && p.state != ZCUE_PAUSED) || (id != 0 && p.id != id)) continue;
    p.state = pause ? ZCUE_PAUSED : ZCUE_PLAYING;
    ++n;
  }
  for (ZCueLayerPlayer& p : zCueLayerPlayers) {
    if ((p.state != ZCUE_PLAYING && p.state != ZCUE_PAUSED) || (id != 0 && p.id != id)) continue;
    p.state = pause ? ZCUE_PAUSED : ZCUE_PLAYING;
    if (p.voice >= 0) zsPauseVoice(p.voice, pause ? 1 : 0);
    ++n;
  }
  return n;
}

int zsPauseAllCues(int pause) { return zsPauseCue(0, pause); }

// Returns 0 for an id no player holds, 3 for paused and 2 for all else, including cues still
// queued or running out. The first match decides, sequences before layers.
int zsGetCueState(uint32_t id) {
  for (const ZLongCuePlayer& p : zLongCuePlayers)
    if (p.state != ZCUE_FREE && p.id == id) return p.state == ZCUE_PAUSED ? 3 : 2;
  for (const ZCueLayerPlayer& p : zCueLayerPlayers)
    if (p.state != ZCUE_FREE && p.id == id) return p.state == ZCUE_PAUSED ? 3 : 2;
  return 0;
}

int zsCountLayerPlayers() {
  int n = 0;
  for (const ZCueLayerPlayer& p : zCueLayerPlayers) n += p.state != ZCUE_FREE;
  return n;
}

int zsCountLongCuePlayers() {
  int n = 0;
  for (const ZLongCuePlayer& p : zLongCuePlayers) n += p.state != ZCUE_FREE;
  return n;
}

int zsGetCuePlayCount(const ZSoundBankSound* sound) { return sound ? sound->playCount : 0; }

int zUpdateCuePlayers(uint32_t nowMs) {
  float now = static_cast<float>(nowMs);
  // Sequences have to go first: the layers they queue are then started and counted as live in the
  // same pass, before the sequence next checks whether its event has finished.
  for (ZLongCuePlayer& p : zLongCuePlayers) UpdateLong(p, now);
  int applied = 0;
  for (ZCueLayerPlayer& p : zCueLayerPlayers) applied += UpdateLayer(p, now);
  return applied;
}

// Stops whole cues by id, so players of the same cue whose sounds lie outside the range end as
// well. zFreeSoundBank calls this while the bank is still intact, since freeing a player writes to
// its sound's play count.
void zsStopCuesInRange(const void* begin, const void* end) {
  auto inside = [&](const void* s) {
    return s && static_cast<const char*>(s) >= static_cast<const char*>(begin) &&
           static_cast<const char*>(s) < static_cast<const char*>(end);
  };
  for (ZLongCuePlayer& p : zLongCuePlayers)
    if (p.state != ZCUE_FREE && inside(p.sound)) zsStopCue(p.id);
  for (ZCueLayerPlayer& p : zCueLayerPlayers)
    if (p.state != ZCUE_FREE && inside(p.sound)) zsStopCue(p.id);
}

// Ends only the layers that use the sample; other layers of the same cue play on.
void zsStopCuesOfSample(const ZSample* sample) {
  for (ZCueLayerPlayer& p : zCueLayerPlayers)
    if (p.state != ZCUE_FREE && p.sample == sample) {
      StopCueLayer(p);
      FreeLayer(p, true);
    }
}
