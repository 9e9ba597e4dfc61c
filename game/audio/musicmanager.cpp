/*
 * Plays music through two slots and crossfades between them. RequestTrack swaps the slots and
 * starts the new track in the current one while the other fades out; Update, called repeatedly,
 * moves the volumes, closes silent slots and retries a request held back by speech. The tracks'
 * streams are borrowed from packages loaded in the constructor, so the slots must be closed before
 * the packages. The static effectsStream is shared with the callback that runs when a stream
 * stops.
 */
#include "game/audio/musicmanager.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/speechmanager.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamestate.h"
#include "game/shell/videoplayback.h"

MusicManager* TheMusicManager = nullptr;

uint8_t MusicManager::effectsStream = 0;

namespace {
// Limits loading and freeing to stream resources.
constexpr uint32_t kAstrMask = 1u << ZRESOURCETYPE_ASTR;
// Volume change per Update on the 0-255 scale; a full fade from 0 to 255 takes 64 updates.
constexpr float kFadeStep = 4.0f;

// The fixed level serves while no options exist; callers scale it by 255.
float OptionsMusicVolume() { return TheGameOptions != nullptr ? TheGameOptions->musicVolume : 0.35f; }
float OptionsEffectsVolume() { return TheGameOptions != nullptr ? TheGameOptions->sfxVolume : 1.0f; }

// Any music stream's stop ends the effects-level stream; a loop wrap does not.
void OnMusicStreamEnd(ZAudioStream*, int reason, void*) {
  if (reason == 0 && MusicManager::effectsStream) MusicManager::effectsStream = 0;
}

ZPackage* OpenAndLoadStreams(const char* name) {
  ZPackage* package = zkPcOpenPackage(name);
  if (package != nullptr) zLoadPackageResources(package, kAstrMask, ZRESOURCE_GROUP_NONE, 0);
  return package;
}

void CloseStreamsPackage(ZPackage*& package) {
  // Null when the package could not be opened.
  if (package == nullptr) return;
  // Freed before closing, since the id is read from the open package.
  zFreePackageResources(zkGetPackageID(package), kAstrMask);
  zkPcClosePackage(package);
  package = nullptr;
}
}  // namespace

void SetMusicStatus(const char* text) { std::snprintf(MusicStatusLine, sizeof MusicStatusLine, "%s", text); }

MusicManager::MusicManager() {
  musicPackage = OpenAndLoadStreams("general\\music");
  introPackage = OpenAndLoadStreams("pmrintro");
  currentSlot = 0;
  otherSlot = 1;
  ResetSlot(slots[0]);
  ResetSlot(slots[1]);
  rememberedTrack = -1;
  pendingTrack = -1;
  levelEndLock = 0;
  // The slots are reset first, so this finds null streams and just clears the track ids.
  Stop(1);
}

MusicManager::~MusicManager() {
  CloseSlot(slots[0]);
  CloseSlot(slots[1]);
  CloseStreamsPackage(musicPackage);
  CloseStreamsPackage(introPackage);
  if (TheMusicManager == this) TheMusicManager = nullptr;
}

void MusicManager::ResetSlot(MusicTrack& slot) {
  slot.stream = nullptr;
  slot.volume = 1.0f;
  // Fade states: 0 moves to the option volume, 1 to customVolume, 2 fades out and closes, 3 is a
  // preseeked track left alone by Update, 4 is one to be started as soon as it is ready.
  slot.fadeState = 2;
  slot.trackId = -1;
  slot.effectsLevel = 0;
  effectsStream = 0;
}

void MusicManager::CloseSlot(MusicTrack& slot) { CloseAudioStreamHandle(slot.stream); }

// Returns 0 for a request held back by speech or an invalid id and 1 otherwise, even when a
// cutscene or the level end keeps the track from starting.
int32_t MusicManager::RequestTrack(int32_t trackId, bool preseek, bool force, bool effectsLevel) {
  if (TheSpeechManager != nullptr && TheSpeechManager->state != SpeechManager::kIdle) {
    SetMusicStatus("Audio: can't switch characters TALKING");
    // Only the latest held request is kept; Update repeats it with the default arguments.
    pendingTrack = trackId;
    return 0;
  }
  if (trackId == kMusicTrackStopQuiet) {
    SetMusicStatus("Audio: STOP quiet requested");
    Stop(0);
    return 1;
  }
  if (trackId < 0 || trackId >= kMusicTrackCount) {
    SetMusicStatus("Audio: FAILED not a valid stream");
    zkPrintf("%s   Failed - Not valid ID\n", "");
    return 0;
  }
  if (CutsceneActive && !force) {
    SetMusicStatus("Audio: FAILED in a transition");
    // Kept as the other slot's id, where RequestPreviousTrack finds it.
    Other().trackId = trackId;
    zkPrintf("%s   Ignoring - Cutscene playing\n", "");
    return 1;
  }
  if (trackId == kMusicTrackEffects) {
    // The effects track does not crossfade: both slots are closed at once.
    Stop(1);
    effectsStream = 1;
    effectsLevel = true;
  } else {
    zkPrintf("streamId==%d\n", trackId);
  }
  if (levelEndLock) {
    SetMusicStatus("Audio: FAILED to close to level end");
    zkPrintf("Disabling track switching due to level end proximity\n");
    return 1;
  }
  if (trackId == Current().trackId) {
    SetMusicStatus("Audio: FAILED already playing");
    zkPrintf("%s   Already current\n", "");
    // Brings the track back up if it was fading out or held at a custom volume.
    Current().fadeState = 0;
    return 1;
  }
  // The old stream is still open while it fades, so swapping the roles carries on with it instead
  // of starting it again.
  if (trackId == Other().trackId && Other().stream != nullptr) {
    zkPrintf("%s   Fading back to it\n", "");
    std::swap(currentSlot, otherSlot);
    Current().fadeState = 0;
    Other().fadeState = 2;
    return 1;
  }
  // If slot 0 was playing, slot 1 becomes current and slot 0 fades out. Whatever slot 1 still held
  // is cut off by StartTrack.
  std::swap(currentSlot, otherSlot);
  Other().fadeState = 2;
  SetMusicStatus("Audio: STREAM STARTING...");
  zkPrintf("%s   Starting m_cstm %d, (%s)\n", "", currentSlot, MusicTrackNames[trackId]);
  // Must be set before StartTrack, which reads it to choose the starting volume.
  effectsStream = effectsLevel ? 1 : 0;
  StartTrack(Current(), trackId, preseek);
  return 1;
}

// The id must already be a valid index into MusicTrackNames. If the package or stream is not found
// the slot is left without a stream.
void MusicManager::StartTrack(MusicTrack& slot, int32_t trackId, bool preseek) {
  CloseSlot(slot);
  if (musicPackage == nullptr) {
    SetMusicStatus("Audio: FAILED no music package");
    return;
  }
  slot.stream = FindStream(zkStringCRC(MusicTrackNames[trackId]), zkGetPackageID(musicPackage), ZRESOURCE_GROUP_NONE);
  SetMusicStatus(slot.stream != nullptr ? "Audio: STREAM FOUND ok" : "Audio: FAILED couldn't find stream");
  if (slot.stream == nullptr) return;
  // Effects-level tracks start at full option volume; music starts silent and is raised by Update.
  if (effectsStream) {
    slot.volume = OptionsEffectsVolume() * 255.0f;
    slot.effectsLevel = 1;
  } else {
    slot.volume = 0.0f;
    slot.effectsLevel = 0;
  }
  slot.trackId = trackId;
  if (preseek) {
    // Stays paused in this state until ActivatePreseekedTrack is called.
    slot.fadeState = 3;
    const int ok = slot.stream->Play(ZSTREAM_STARTPAUSED, int(slot.volume), 0, 0, OnMusicStreamEnd, nullptr);
    SetMusicStatus(ok ? "Audio: preseeked PLAYING ok" : "Audio: preseeked FAILED to PLAY");
  } else {
    slot.fadeState = 0;
    const int ok = slot.stream->Play(0, int(slot.volume), 0, 0, OnMusicStreamEnd, nullptr);
    SetMusicStatus(ok ? "Audio: PLAYING ok" : "Audio: FAILED to PLAY");
  }
}

void MusicManager::RequestPreviousTrack() {
  // Forced, so it also works during a cutscene; -1 means there is no other track.
  if (Other().trackId != -1) RequestTrack(Other().trackId, false, true, false);
}

void MusicManager::FadeToVolume(float volume) {
  // The volume is on the 0-255 scale. It is stored in any case, but only a track in state 0
  // switches to it, so a fade-out or a preseeked start is not disturbed.
  Current().customVolume = volume;
  if (Current().fadeState == 0) Current().fadeState = 1;
}

void MusicManager::RestoreVolume() {
  if (Current().fadeState == 1) Current().fadeState = 0;
}

void MusicManager::Stop(int32_t atOnce) {
  SetMusicStatus("Audio: STOP called");
  if (atOnce) {
    CloseSlot(slots[0]);
    CloseSlot(slots[1]);
  } else {
    // Update goes by the stream, not the id, so the fade finishes although both ids are cleared
    // below.
    Current().fadeState = 2;
  }
  slots[0].trackId = -1;
  slots[1].trackId = -1;
}

// Ready means the current stream is past its starting phase; with checkOther the other one must
// have stopped as well.
bool MusicManager::IsTrackReady(bool checkOther) {
  if (Current().stream != nullptr &&
      Current().stream->GetStatus(nullptr, nullptr, nullptr, 0) == int(ZSTREAM_STARTING))
    return false;
  if (checkOther && Other().stream != nullptr &&
      Other().stream->GetStatus(nullptr, nullptr, nullptr, 0) != int(ZSTREAM_STOPPED))
    return false;
  return true;
}

void MusicManager::ActivatePreseekedTrack() {
  MusicTrack& slot = Current();
  if (slot.stream == nullptr) return;
  // Paused means the stream has filled and can run at once. If it is still starting, state 4 makes
  // Update try again on each pass.
  if (slot.stream->TestFlags(ZSTREAM_PAUSED)) {
    slot.stream->Resume(ZSTREAM_PAUSED);
    slot.fadeState = 0;
  } else if (slot.stream->GetStatus(nullptr, nullptr, nullptr, 0) == int(ZSTREAM_STARTING)) {
    slot.fadeState = 4;
  }
}

// The step is clamped so it does not overshoot: from 250 towards 255 it goes to 254, then 258 is
// cut to 255. At the target it returns without calling the engine.
void MusicManager::FadeStep(MusicTrack& slot, float target) {
  if (slot.volume > target) {
    slot.volume -= kFadeStep;
    if (slot.volume < target) slot.volume = target;
  } else if (slot.volume < target) {
    slot.volume += kFadeStep;
    if (slot.volume > target) slot.volume = target;
  } else {
    return;
  }
  if (slot.stream != nullptr) slot.stream->SetVolume(int(slot.volume), 0, -1);
}

void MusicManager::Update() {
  // While speech goes on, RequestTrack returns 0 and the request stays pending for the next
  // update.
  if (pendingTrack != -1 && RequestTrack(pendingTrack) != 0) pendingTrack = -1;
  for (MusicTrack& slot : slots) {
    if (slot.stream == nullptr) continue;
    switch (slot.fadeState) {
      case 0:
        FadeStep(slot, (slot.effectsLevel ? OptionsEffectsVolume() : OptionsMusicVolume()) * 255.0f);
        break;
      case 1:
        FadeStep(slot, slot.customVolume);
        break;
      case 2:
        // The slot closes on the update after its volume has reached zero.
        if (slot.volume > 0.0f)
          FadeStep(slot, 0.0f);
        else
          CloseSlot(slot);
        break;
      case 4:
        ActivatePreseekedTrack();
        break;
      default:
        break;
    }
  }
}

void MusicManager::SetTrackVolumeNow(int32_t volume) {
  // Leaves slot.volume as it was, so the next fade step that moves replaces this level.
  if (Current().stream != nullptr) Current().stream->SetVolume(volume, 0, -1);
}

AudioStreamHandle* MusicManager::FindStream(uint32_t nameCrc, uint32_t packageId, uint16_t group) {
  ZResource* r = zFindResource(ZRESOURCETYPE_ASTR, nameCrc, packageId, group, 0);
  if (r == nullptr) return nullptr;
  // The caller owns the new handle but not the resource, which stays with its package.
  return new AudioStreamHandle(reinterpret_cast<ZAudioStream*>(r), true);
}

AudioStreamHandle* MusicManager::LoadStream(ZPackage* package, const char* name, uint16_t group) {
  ZResource* r = zLoadResource(package, name, ZRESOURCETYPE_ASTR, group);
  if (r == nullptr) return nullptr;
  // Borrowed only when no package was given; a stream loaded from a package is freed by Release.
  return new AudioStreamHandle(reinterpret_cast<ZAudioStream*>(r), package == nullptr);
}
