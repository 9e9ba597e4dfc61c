/*
 * Turns requests for a sound, by generic id, name CRC or sample, into engine calls that start a
 * cue if one exists and a plain sample otherwise. PickVariant and FindSound resolve the request,
 * then Play2D or Play3D scales the volume and starts it; a play that fails gives -1. Packages
 * asked for through LoadSoundBankPackage wait in the pending table until Update finds them loaded,
 * loads their bank and frees the slot. Update also plays delayed speech that has come due, while
 * UpdateAmbientSfx separately steps the fades and random repeats of the emitters in the shared
 * list.
 */
#include "game/audio/soundfxmanager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/listener.h"
#include "game/shell/package.h"

SoundFXManager* TheSoundFXManager = nullptr;

CLinkList<AmbientSfxEmitter> AmbientSfxList(1);

namespace {
// The resource type number is used as a bit position, giving the type masks that Reset passes to
// zFreeResourceGroup.
constexpr uint32_t kSampMask = 1u << ZRESOURCETYPE_SAMP;
constexpr uint32_t kSbnkMask = 1u << ZRESOURCETYPE_SBNK;

bool SoundDisabled() { return TheGameConfig.soundDisabled != 0; }

// The game's flags become the engine's: bit 0 refuses a second play of the
// same sample, loop forces looping; nothing else passes.
uint32_t EngineFlags(int32_t flags, int32_t loop) {
  uint32_t out = (flags & 1) ? ZSOUND_REFUSESAME : 0u;
  if (loop) out |= ZSOUND_FORCELOOP;
  return out;
}

ZSample* LoadedSample(uint32_t crc) {
  return reinterpret_cast<ZSample*>(zLoadResourceByCRC(nullptr, crc, ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE));
}
// Cues are looked up under the SPAT type, while the banks are loaded and freed under SBNK.
ZSoundBankSound* LoadedCue(uint32_t crc) {
  return reinterpret_cast<ZSoundBankSound*>(zLoadResourceByCRC(nullptr, crc, ZRESOURCETYPE_SPAT, ZRESOURCE_GROUP_NONE));
}
// Cue id 0 means the cue did not start. It becomes -1 so that callers can test a cue and a voice
// for failure in the same way, voice 0 being a valid result.
int32_t CueResult(uint32_t id) { return id == 0 ? -1 : int32_t(id); }

// A sample or cue the manager remembers lives in a package that may go (a
// sector's package streams out, a bank is freed): before it is used again it
// must still be loaded under the name it was remembered by. Asking the
// resource lists never reads the block itself, which may have been freed.
template <typename T>
bool StillLoaded(int type, T* resource, uint32_t nameCrc) {
  // The order of the tests matters: the header is read only after the resource lists confirm the
  // pointer. The name is compared as well because a different resource may since have been loaded
  // at the same address.
  return resource != nullptr && zIsLoadedResource(type, resource) && resource->header.nameCRC == nameCrc;
}

template <typename F>
void ForEachEmitter(F visit) {
  // The list itself keeps the position of the walk, so a visitor must not call GetFirst or GetNext
  // on AmbientSfxList, or this loop would go on from the wrong place.
  for (AmbientSfxEmitter* e = AmbientSfxList.GetFirst(); e != nullptr; e = AmbientSfxList.GetNext()) visit(e);
}
}  // namespace

SoundFXManager::SoundFXManager() {
  Reset();
  SetReverb(0, 127, 127, 127);
}

// The global is cleared only if it still points here, so destroying one manager does not drop
// another that has taken its place.
SoundFXManager::~SoundFXManager() {
  Reset();
  if (TheSoundFXManager == this) TheSoundFXManager = nullptr;
}

// Returns the manager to its empty state and is run by both the constructor and the destructor.
// Generic sounds have no variants afterwards, so PickVariant fails until BuildGenericTable runs
// again. The reverb values and startVoice are left as they are.
void SoundFXManager::Reset() {
  std::memset(generic, 0, sizeof generic);
  std::memset(stored, 0, sizeof stored);
  storedCount = 0;
  for (CPackage*& p : pending) p = nullptr;
  pendingCount = 0;
  statFiles = 0;
  statMegabytes = 0.0f;
  statLargestBytes = 0;
  statLargestPackage[0] = statLargestFile[0] = 0;
  std::memset(delayed, 0, sizeof delayed);
  // Playback is stopped before the groups are freed, since a playing voice or cue would otherwise
  // still refer to sample or bank data that has gone.
  zsStopAllSamples();
  zsStopAllCues();
  zFreeResourceGroup(kSampMask, ZRESOURCE_GROUP_ANY);
  zFreeResourceGroup(kSbnkMask, ZRESOURCE_GROUP_ANY);
  if (ThePackageManager != nullptr) ThePackageManager->UnloadSoundPackages(0);
}

// Claims the first free pending slot, and only once the package manager has accepted the request,
// so a refused request uses none. Null is also returned when all ten slots are waiting. Update
// frees the slot after the package has loaded.
CPackage* SoundFXManager::LoadSoundBankPackage(const char* name, int32_t* slotOut) {
  if (ThePackageManager == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < kPendingSoundPackages; ++i) {
    if (pending[i] != nullptr) continue;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    CPackage* p = ThePackageManager->RequestPackage(buffer, 4, 0, 0);
    if (p == nullptr) return nullptr;
    pending[i] = p;
    ++pendingCount;
    if (slotOut != nullptr) *slotOut = i;
    return p;
  }
  return nullptr;
}

// Adds a package to the debug figures, but only while it is still in the pending table. It
// therefore has to be called before the Update that sees the package loaded and clears its slot;
// later calls find no match and count nothing.
void SoundFXManager::OnPackageLoaded(CPackage* package) {
  for (CPackage* p : pending) {
    if (p == nullptr || p != package) continue;
    // Bytes become megabytes: a package of 3145728 bytes adds 3.0.
    statMegabytes += float(package->size) / 1048576.0f;
    ZPackage* handle = package->handle;
    if (handle == nullptr) return;
    statFiles += int32_t(handle->fileCount);
    // The largest file of the package, named through its filename table.
    const ZPackageEntry* largest = nullptr;
    for (uint32_t i = 0; i < handle->fileCount; ++i) {
      const ZPackageEntry* e = zkGetPackageEntry(handle, int(i));
      if (e != nullptr && (largest == nullptr || e->size > largest->size)) largest = e;
    }
    // The comparison is made in 64 bits because the entry size is unsigned and the stored one
    // signed. A size above 0x7FFFFFFF would otherwise turn negative, and the next line caps it for
    // the same reason. A file of equal size does not replace the recorded one.
    if (largest == nullptr || int64_t(largest->size) <= int64_t(statLargestBytes)) return;
    statLargestBytes = int32_t(largest->size > 0x7FFFFFFFu ? 0x7FFFFFFFu : largest->size);
    std::snprintf(statLargestPackage, sizeof statLargestPackage, "%s", package->name);
    const char* file = zkGetFilenameFromCRC(zkGetPackageID(handle), largest->nameCRC);
    if (file != nullptr)
      std::snprintf(statLargestFile, sizeof statLargestFile, "%s", file);
    else
      std::snprintf(statLargestFile, sizeof statLargestFile, "0x%08x", unsigned(largest->nameCRC));
    return;
  }
}

// Probes numbered file names for each generic sound and keeps what is loaded. Update calls it when
// the generic sound package arrives, because before that the names would find nothing.
void SoundFXManager::BuildGenericTable() {
  char file[96];
  for (int32_t id = 0; id < kGenericSoundCount; ++id) {
    GenericSound& g = generic[id];
    std::memset(&g, 0, sizeof g);
    // Variants beyond the table's ten are not counted.
    int32_t k = 0;
    // Counting ends at the first missing number, so with variants 00, 01 and 03 loaded the count
    // is 2 and 03 is never picked. Variant numbers must run on without a gap from 00.
    for (; k < kGenericVariants; ++k) {
      std::snprintf(file, sizeof file, "%s_%02d.wav", GenericSoundNames[id], k);
      const uint32_t crc = zkStringCRC(file);
      if (LoadedSample(crc) == nullptr && LoadedCue(crc) == nullptr) break;
    }
    g.variantCount = k;
    for (int32_t v = 0; v < k; ++v) {
      std::snprintf(file, sizeof file, "%s_%02d.wav", GenericSoundNames[id], v);
      const uint32_t crc = zkStringCRC(file);
      g.cues[v] = LoadedCue(crc);
      // A variant holds a cue or a sample, not both. RefreshVariant relies on this when it decides
      // which of the two to check.
      g.samples[v] = g.cues[v] != nullptr ? nullptr : LoadedSample(crc);
      g.variantCrcs[v] = crc;
    }
  }
}

bool SoundFXManager::PickVariant(int32_t genericId, ZSoundBankSound** cue, ZSample** sample) {
  *cue = nullptr;
  *sample = nullptr;
  if (genericId < 0 || genericId >= kGenericSoundCount) return false;
  const GenericSound& g = generic[genericId];
  if (g.variantCount <= 0) return false;
  // The remainder keeps the index below variantCount: with 3 variants a random 7 gives variant 1.
  // A single variant needs no random number.
  const int32_t v = g.variantCount == 1 ? 0 : zRandom() % g.variantCount;
  RefreshVariant(generic[genericId], v);
  *cue = g.cues[v];
  *sample = g.samples[v];
  return *cue != nullptr || *sample != nullptr;
}

void SoundFXManager::RefreshVariant(GenericSound& g, int32_t v) {
  const uint32_t crc = g.variantCrcs[v];
  // With neither a cue nor a sample held, the sample test fails on null and the name is looked up
  // again. A variant lost with its package thus comes back by itself once a package holding it is
  // loaded.
  if (g.cues[v] != nullptr ? StillLoaded(ZRESOURCETYPE_SPAT, g.cues[v], crc)
                           : StillLoaded(ZRESOURCETYPE_SAMP, g.samples[v], crc))
    return;
  // Gone with its package: another copy loaded now (or none) takes its place.
  g.cues[v] = LoadedCue(crc);
  g.samples[v] = g.cues[v] != nullptr ? nullptr : LoadedSample(crc);
}

// Looks in the generic table first, where a match ends the search even if its resource has gone.
// Otherwise the sample and the cue are both looked up afresh and any stored entry of that name is
// updated. Both may be returned; callers give the cue precedence.
bool SoundFXManager::FindSound(uint32_t nameCrc, ZSoundBankSound** cue, ZSample** sample) {
  *cue = nullptr;
  *sample = nullptr;
  for (GenericSound& g : generic)
    for (int32_t v = 0; v < g.variantCount; ++v)
      if (g.variantCrcs[v] == nameCrc) {
        RefreshVariant(g, v);
        *cue = g.cues[v];
        *sample = g.samples[v];
        return *cue != nullptr || *sample != nullptr;
      }
  ZSample* s = reinterpret_cast<ZSample*>(zFindResource(ZRESOURCETYPE_SAMP, nameCrc, 0, ZRESOURCE_GROUP_ANY, 0));
  ZSoundBankSound* c = LoadedCue(nameCrc);
  // A stored sound is the name remembered, not the resource: what that name
  // finds now is what plays (nothing, once its package has gone).
  bool known = false;
  for (int32_t i = 0; i < storedCount; ++i)
    if (stored[i].nameCrc == nameCrc) {
      stored[i].cue = c;
      stored[i].sample = s;
      known = true;
    }
  *cue = c;
  *sample = s;
  if (s == nullptr && c == nullptr) return false;
  if (known) return true;
  // A full table keeps serving new sounds; it only stops remembering them.
  if (storedCount < kStoredSounds) stored[storedCount++] = StoredSound{c, s, nameCrc};
  return true;
}

// Volume and pan are scaled by 255 and cut to whole numbers, so a volume of 0.5 reaches the engine
// as 127. The result is a cue id or a voice number depending on which was played, so it has to be
// read together with the sound's name, as StartedSoundPlays does.
int32_t SoundFXManager::Play2D(ZSoundBankSound* cue, ZSample* sample, float volume, float frequency, float pan,
                               int32_t loop) {
  if (cue == nullptr && sample == nullptr) return -1;
  if (SoundDisabled()) return -1;
  const uint32_t flags = EngineFlags(0, loop);
  if (cue != nullptr)
    return CueResult(zsPlayCue(cue, int(volume * 255.0f), int(pan * 255.0f), int(frequency), flags, nullptr, nullptr));
  return zsPlaySample(sample, int(volume * 255.0f), int(pan * 255.0f), int(frequency), flags);
}

// The callback and user pointer reach the engine only when tracked is set; the untracked calls
// drop them.
int32_t SoundFXManager::Play3D(ZSoundBankSound* cue, ZSample* sample, ZVector* position, float volume,
                               float frequency, int32_t loop, int32_t flags, float maxDistance, bool tracked,
                               ZSOUNDPOSITIONFUNC callback, void* user) {
  if (cue == nullptr && sample == nullptr) return -1;
  // This writes into the caller's vector, and does so even when sound is disabled and nothing is
  // played.
  if (position != nullptr) position->w = 1.0f;
  if (SoundDisabled() || position == nullptr) return -1;
  const uint32_t engineFlags = EngineFlags(flags, loop);
  const int vol = int(volume * 255.0f);
  if (cue != nullptr) {
    if (tracked)
      return CueResult(zsPlayCue3DTracked(cue, position, vol, int(frequency), engineFlags, callback, user, 0.0f,
                                          maxDistance));
    return CueResult(zsPlayCue3D(cue, position, vol, int(frequency), engineFlags, 0.0f, maxDistance));
  }
  if (tracked)
    return zsPlaySample3DTracked(sample, position, vol, int(frequency), engineFlags, callback, user, 0.0f,
                                 maxDistance);
  return zsPlaySample3D(sample, position, vol, int(frequency), engineFlags, 0.0f, maxDistance);
}

int32_t SoundFXManager::PlaySample(int32_t genericId, float volume, float frequency, float pan, int32_t loop,
                                   int32_t /*flags*/) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (!PickVariant(genericId, &cue, &sample)) return -1;
  return Play2D(cue, sample, volume, frequency, pan, loop);
}

int32_t SoundFXManager::PlaySampleByCrc(uint32_t nameCrc, float volume, float frequency, float pan, int32_t loop,
                                        int32_t /*flags*/) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (!FindSound(nameCrc, &cue, &sample)) return -1;
  return Play2D(cue, sample, volume, frequency, pan, loop);
}

int32_t SoundFXManager::PlaySample3D(int32_t genericId, ZVector* position, float volume, float frequency,
                                     int32_t loop, int32_t flags, float maxDistance) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (!PickVariant(genericId, &cue, &sample)) return -1;
  return Play3D(cue, sample, position, volume, frequency, loop, flags, maxDistance, false, nullptr, nullptr);
}

int32_t SoundFXManager::PlaySample3DByCrc(uint32_t nameCrc, ZVector* position, float volume, float frequency,
                                          int32_t loop, int32_t flags, float maxDistance) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (!FindSound(nameCrc, &cue, &sample)) return -1;
  return Play3D(cue, sample, position, volume, frequency, loop, flags, maxDistance, false, nullptr, nullptr);
}

int32_t SoundFXManager::PlaySample3DRangeByCrc(uint32_t nameCrc, ZVector* position, ZSOUNDPOSITIONFUNC callback,
                                               void* user, float volume, float frequency, int32_t loop,
                                               int32_t flags, float maxDistance) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (!FindSound(nameCrc, &cue, &sample)) return -1;
  return Play3D(cue, sample, position, volume, frequency, loop, flags, maxDistance, true, callback, user);
}

int32_t SoundFXManager::PlaySpeechSample3D(ZSample* sample, ZVector* position, float volume, float frequency,
                                           int32_t loop, int32_t flags, float maxDistance) {
  if (sample == nullptr) return -1;
  const float speech = TheGameOptions != nullptr ? TheGameOptions->speechVolume : 1.0f;
  return Play3D(nullptr, sample, position, volume * speech, frequency, loop, flags, maxDistance, false, nullptr,
                nullptr);
}

// Copies the position into a free slot, so the caller's vector need not outlive the call. The
// result is 0 when queued and -1 when all twenty slots are taken; it is not a voice number,
// because nothing plays until UpdateDelayed finds the delay used up.
int32_t SoundFXManager::QueueDelayedSpeechSample3D(float delay, ZSample* sample, const ZVector* position,
                                                   float maxDistance, float frequency) {
  for (DelayedSample& d : delayed) {
    if (d.inUse) continue;
    d.inUse = 1;
    d.delay = delay;
    // Without a position the line is placed at the origin.
    d.position = position != nullptr ? *position : ZVector{0, 0, 0, 1};
    d.position.w = 1.0f;
    d.sample = sample;
    // A null sample can be queued under name 0, but StillLoaded rejects it when its time comes and
    // the slot is simply freed.
    d.sampleCrc = sample != nullptr ? sample->header.nameCRC : 0u;
    d.volume = 1.0f;
    d.frequency = frequency;
    d.loop = 0;
    d.flags = 0;
    d.maxDistance = maxDistance;
    return 0;
  }
  zkPrintf("Unable to find free slot in the delayed sample list\n");
  return -1;
}

void SoundFXManager::UpdateDelayed() {
  for (DelayedSample& d : delayed) {
    if (!d.inUse) continue;
    // A line plays on the first update that brings its delay to zero or below. With a delay of 0.1
    // and frames of 0.04 the values run 0.06, 0.02, -0.02, so it plays on the third.
    d.delay -= FrameTime;
    if (d.delay > 0.0f) continue;
    // The speaker's bank may have gone while the line waited.
    if (StillLoaded(ZRESOURCETYPE_SAMP, d.sample, d.sampleCrc))
      PlaySpeechSample3D(d.sample, &d.position, d.volume, d.frequency, d.loop, d.flags, d.maxDistance);
    // The slot is freed whether or not the line could be played, so a line whose sample has gone
    // does not hold it.
    d.inUse = 0;
  }
}

// A negative start value, as returned by a failed play, is never playing. The name decides how the
// number is read: as a cue id if a cue is found, otherwise as a voice.
bool SoundFXManager::StartedSoundPlays(uint32_t nameCrc, int32_t started) {
  ZSoundBankSound* cue;
  ZSample* sample;
  if (started < 0 || !FindSound(nameCrc, &cue, &sample)) return false;
  // Cue ids are never given twice; voices are.
  if (cue != nullptr) return zsGetCueState(uint32_t(started)) != 0;
  // The range test comes before the voice table is read. Comparing the sample then catches a voice
  // that has since been given to another sound.
  return started < zsGetVoiceCount() && zsGetVoiceState(started) != ZVOICE_FREE && zVoices[started].sample == sample;
}

void SoundFXManager::StopStartedSound(uint32_t nameCrc, int32_t started) {
  if (!StartedSoundPlays(nameCrc, started)) return;
  ZSoundBankSound* cue;
  ZSample* sample;
  // The sound is looked up a second time because the check above returns only yes or no, and the
  // number must be stopped as a cue or as a voice accordingly.
  FindSound(nameCrc, &cue, &sample);
  if (cue != nullptr)
    zsStopCue(uint32_t(started));
  else
    zsStopVoice(started);
}

void SoundFXManager::StopSampleByName(const char* name) {
  if (name != nullptr) StopSampleByCrc(zkStringCRCNoCase(name));
}

// Acts on plain samples only; a cue of the same name is not looked up here.
void SoundFXManager::StopSampleByCrc(uint32_t nameCrc) {
  ZResource* r = zFindResource(ZRESOURCETYPE_SAMP, nameCrc, 0, ZRESOURCE_GROUP_ANY, 0);
  if (r != nullptr) zsStopSample(reinterpret_cast<ZSample*>(r));
}

void SoundFXManager::Update() {
  if (pendingCount > 0) {
    for (CPackage*& p : pending) {
      if (p == nullptr || !p->IsLoaded()) continue;
      // The bank takes its name from what follows the first backslash: "general\genericsound"
      // loads "genericsound.sbk". A package name without a backslash loads no bank but still gives
      // up its slot.
      const char* slash = std::strchr(p->name, '\\');
      if (slash != nullptr) {
        char bank[160];
        std::snprintf(bank, sizeof bank, "%s.sbk", slash + 1);
        zLoadResource(nullptr, bank, ZRESOURCETYPE_SBNK, ZRESOURCE_GROUP_NONE);
      }
      // This comes after the bank has been loaded, so that BuildGenericTable can find the cues in
      // it as well as the samples.
      if (std::strcmp(p->name, "general\\genericsound") == 0) BuildGenericTable();
      p = nullptr;
      --pendingCount;
    }
  }
  zsUpdate3DVoices(0);
  {
    // Delayed sounds (lines said near the hero) are placed as heard from the
    // hero while he listens from where he stands; otherwise from the camera.
    ZVector player{0, 0, 0, 1};
    const bool listening = PlayerListeningPosition(&player);
    // The listener placement lasts for this block only, so UpdateDelayed has to be called inside
    // it.
    const ListenerAtPoint heard(listening ? &player : nullptr);
    UpdateDelayed();
  }
  // Repeated every frame while sound is disabled, so voices that were already playing or are
  // started elsewhere get paused too.
  if (SoundDisabled()) zsPauseAllVoices(1);
}

// Each active emitter takes one path per frame: fade in, fade out, or, when steady with a maxDelay
// above zero, the random repeat. Repeats therefore wait until a fade has ended.
void SoundFXManager::UpdateAmbientSfx(float frameTime) {
  // The level's emitters wait while no hero is there to hear them.
  if (!PlayerExists()) return;
  ForEachEmitter([&](AmbientSfxEmitter* e) {
    if (!e->active) return;
    // A fade of no length (or of a length that is no number of seconds) is
    // over at once: the fade-in ends at full volume, the fade-out in silence.
    const bool timed = e->fadeTime > 0.0f && std::isfinite(e->fadeTime);
    if (e->fadeMode == 2) {
      e->fadeTimer += frameTime;
      // The timer's share of the fade time gives the volume: 0.5 seconds into a 2 second fade is
      // 63.75, sent to the voice as 63.
      e->volume = timed ? e->fadeTimer * 255.0f / e->fadeTime : 255.0f;
      // Written as a negation so that a volume that is not a number also counts as done, instead
      // of leaving the fade running for good.
      const bool done = !(e->volume < 255.0f);
      // The last step lands on full volume, not on the step before it.
      if (done) e->volume = 255.0f;
      zsSetVoiceVolume(e->voice, int(e->volume));
      if (done) {
        e->fadeMode = 0;
        zkPrintf("SoundFXManager: ambient emitter %d has faded in (voice %d at volume %d)\n", int(e->emitterId),
                 int(e->voice), e->voice >= 0 && e->voice < zsGetVoiceCount() ? int(zVoices[e->voice].volume) : -1);
      }
    } else if (e->fadeMode == 1) {
      e->fadeTimer -= frameTime;
      // The timer runs down here: 0.5 seconds into a 2 second fade 1.5 remain, giving 191.25.
      e->volume = timed ? e->fadeTimer * 255.0f / e->fadeTime : 0.0f;
      if (e->volume > 0.0f) {
        zsSetVoiceVolume(e->voice, int(e->volume));
      } else {
        e->fadeMode = 0;
        e->active = 0;
        zsStopVoice(e->voice);
        // With the voice stopped there is nothing left to fade back up, so the next
        // EnableAmbientSfx must start a new one. Clearing this flag sends it down that path.
        e->fadeInStarted = 0;
        zkPrintf("SoundFXManager: ambient emitter %d has faded out\n", int(e->emitterId));
      }
    } else if (e->maxDelay > 0.0f) {
      if (e->delayCountdown > 0.0f) {
        e->delayCountdown -= FrameTime;
        if (e->delayCountdown <= 0.0f) {
          if (e->positional)
            e->voice = PlaySample3DRangeByCrc(e->sampleCrc, &e->position, nullptr, nullptr, 1.0f, 0.0f, e->loop, 0,
                                              e->range);
          else
            e->voice = PlaySampleByCrc(e->sampleCrc, 1.0f, 0.0f, 0.0f, e->loop);
          // A sound that could not be started switches its emitter off, so it is not tried again
          // until something makes the emitter active.
          if (e->voice == -1) e->active = 0;
        }
      } else if (zsGetVoiceState(e->voice) == 0) {
        const float r = float(zRandom()) / 32767.0f;
        // With a minimum of 4, a maximum of 10 and r at 0.5 the wait is 7 seconds. The absolute
        // difference means the wait is never shorter than minDelay, even when maxDelay is the
        // smaller of the two.
        e->delayCountdown = e->minDelay + r * std::fabs(e->maxDelay - e->minDelay);
        zsStopVoice(e->voice);
      }
    }
  });
}

void SoundFXManager::EnableAmbientSfx(int32_t emitterId, float fadeTime) {
  AmbientSfxEmitter* e = AmbientSfxList.GetFirst();
  while (e != nullptr && e->emitterId != emitterId) e = AmbientSfxList.GetNext();
  if (e == nullptr) return;
  e->active = 1;
  // The voice of an earlier fade-in is still held, so it is turned back up; starting another would
  // play the sound twice.
  if (e->fadeInStarted) {
    e->fadeMode = 2;
    // The timer is set to the point in the new fade that matches the present volume, so there is
    // no jump. At volume 102 with a 5 second fade it starts at 2.0, which UpdateAmbientSfx turns
    // back into 102.
    e->fadeTimer = e->volume * fadeTime / 255.0f;
    e->fadeTime = fadeTime;
    return;
  }
  // A positional sound starts at full volume and ignores the fade time.
  if (e->positional) {
    e->voice = PlaySample3DRangeByCrc(e->sampleCrc, &e->position, nullptr, nullptr, 1.0f, 0.0f, e->loop, 0, e->range);
    e->fadeMode = 0;
  } else {
    e->voice = PlaySampleByCrc(e->sampleCrc, 1.0f, 0.0f, 0.0f, e->loop);
    // The sound is silenced right after its start because the first fade step comes only with the
    // next UpdateAmbientSfx; until then it would be heard at full volume.
    zsSetVoiceVolume(e->voice, 0);
    e->fadeTime = fadeTime;
    e->fadeTimer = 0.0f;
    e->fadeMode = 2;
    e->fadeInStarted = 1;
  }
}

// Only sets the fade up; UpdateAmbientSfx lowers the volume and stops the voice. Since the timer
// starts at the whole fade time, the fade runs down from full volume. Emitters that are not active
// get the values too but are not stepped.
void SoundFXManager::DisableAmbientSfx(int32_t emitterId, float fadeTime) {
  ForEachEmitter([&](AmbientSfxEmitter* e) {
    if (e->emitterId != emitterId) return;
    e->fadeMode = 1;
    e->fadeTime = fadeTime;
    e->fadeTimer = fadeTime;
  });
}

void SoundFXManager::PauseAmbientSfx(bool pause) {
  ForEachEmitter([&](AmbientSfxEmitter* e) {
    if (pause) {
      if (e->active) {
        zsPauseVoice(e->voice, 1);
        // The mark separates emitters stopped by the pause from those the level had already
        // switched off, so that resuming wakes only the former. Clearing active also freezes their
        // fades and repeat delays.
        e->pausedByManager = 1;
        e->active = 0;
      } else {
        e->pausedByManager = 0;
      }
    } else if (e->pausedByManager) {
      e->active = 1;
      e->pausedByManager = 0;
      zsPauseVoice(e->voice, 0);
    }
  });
}

// Only records the values, which GetReverb returns in the same order.
void SoundFXManager::SetReverb(int32_t type, int32_t a, int32_t b, int32_t c) {
  reverbType = type;
  reverbParams[0] = a;
  reverbParams[1] = b;
  reverbParams[2] = c;
}

void SoundFXManager::GetReverb(int32_t out[4]) const {
  out[0] = reverbType;
  out[1] = reverbParams[0];
  out[2] = reverbParams[1];
  out[3] = reverbParams[2];
}

void SoundFXManager::StopStartVoice() {
  // The value -1 means that no start sound is held, while voice 0 is valid.
  if (startVoice >= 0) zsStopVoice(startVoice);
}

void SoundFXManager::DrawDebugInfo(DebugLinePrinter printLine, void* user) {
  if (printLine == nullptr) return;
  char line[300];
  float y = 200.0f;
  auto print = [&](const char* text) {
    // Lines go downwards in steps of 15 from 200, so the seven printed here end at 110.
    printLine(user, -300.0f, y, text);
    y -= 15.0f;
  };
  print("Sound Debug Info");
  // This figure counts every file of the packages seen by OnPackageLoaded since the last Reset,
  // not samples alone.
  std::snprintf(line, sizeof line, "Num Samples Loaded : %d", statFiles);
  print(line);
  std::snprintf(line, sizeof line, "Num Stored Samples : %d", storedCount);
  print(line);
  std::snprintf(line, sizeof line, "Memory taken by sound : %.02f MB", double(statMegabytes));
  print(line);
  std::snprintf(line, sizeof line, "Largest Sample Loaded : %.02f KB (approx)", double(statLargestBytes) / 1024.0);
  print(line);
  print(statLargestPackage);
  print(statLargestFile);
}
