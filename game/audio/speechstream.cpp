/*
 * Plays one speech stream in segments divided by the markers in its audio. Open starts it paused,
 * and Update watches until it is ready; the owner then calls PlayNextSegment for each turn. Update
 * times the segment, pauses at a marker, and requests a stop after the last segment. Closing is
 * deferred: Stop sets a request that a later Update carries out, so the owner must keep calling
 * Update until open is 0. An optional lip-sync track is paused and resumed with the audio.
 */
#include "game/audio/speechstream.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/musicmanager.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/listener.h"

namespace {

SpeechBossFight* theBossFight = nullptr;
float SpeechVolume() { return TheGameOptions != nullptr ? TheGameOptions->speechVolume : 1.0f; }
}  // namespace

void SetSpeechBossFight(SpeechBossFight* fight) { theBossFight = fight; }
SpeechBossFight* TheSpeechBossFight() { return theBossFight; }

SpeechStream::SpeechStream() = default;

SpeechStream::~SpeechStream() { Close(); }

void SpeechStream::Close() {
  CloseAudioStreamHandle(stream);
  // A borrowed track was found among resources already loaded and belongs to whoever loaded them,
  // so only a track loaded from a package here is freed.
  if (lipSync != nullptr && !lipSyncBorrowed) zFreeResource(&lipSync->header);
  lipSync = nullptr;
}

bool SpeechStream::Open(ZPackage* package, const char* name, const ZVector* speakerPosition) {
  if (open) return false;
  if (TheGameConfig.soundDisabled && TheGameOptions != nullptr) TheGameOptions->speechVolume = 0.0f;
  // A Play that fails further down leaves its handle behind with open still 0; it is closed here
  // on the next attempt.
  if (stream != nullptr) {
    zkPrintf("FW - What is this stream doing here?\n");
    CloseAudioStreamHandle(stream);
  }
  // Streams already loaded are searched first, and the line's own package only if that finds
  // nothing.
  stream = MusicManager::LoadStream(nullptr, name, ZRESOURCE_GROUP_NONE);
  if (stream == nullptr && package != nullptr) stream = MusicManager::LoadStream(package, name, ZRESOURCE_GROUP_NONE);
  if (stream == nullptr) return false;
  if (speakerPosition != nullptr) {
    SetVolumeFromPosition(speakerPosition);
  } else {
    volume = 255;
    pan = 0;
  }
  if (!stream->Play(ZSTREAM_STARTPAUSED, int(float(volume) * SpeechVolume()), pan, 0, nullptr, nullptr)) return false;
  int bits = 0, unit = 0;
  stream->GetInfo(&sampleRate, &length, &bits, &unit, &markerCount, &markers);
  currentSegment = -1;
  starting = paused = open = 1;
  ready = segmentFinished = 0;
  return true;
}

// Sets volume and pan from the distance at the moment of the call; Update only reapplies the
// stored values, so a moving speaker does not change them.
void SpeechStream::SetVolumeFromPosition(const ZVector* speakerPosition) {
  ZVector offset{};
  ZVector player{};
  if (PlayerListeningPosition(&player)) {
    offset = ZVector{player.x - speakerPosition->x, player.y - speakerPosition->y, player.z - speakerPosition->z, 0};
  } else {
    zdTransformPointsToView(&offset, speakerPosition, 1);
  }
  const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  if (d < 100.0f) {
    volume = 255;
    pan = 0;
    return;
  }
  // Full volume within 100 units, then a linear fall to silence at 2100. A distance of 1100 leaves
  // 1000, and times 0.1275 that gives 127.
  float v = 2000.0f - (d - 100.0f);
  if (v < 0.0f) v = 0.0f;
  if (v > 2000.0f) v = 2000.0f;
  volume = int32_t(v * 0.1275f);
  // During a boss wave a speaker too far away to hear is raised to 150 instead of staying silent.
  if (volume == 0 && theBossFight != nullptr && theBossFight->WaveRunning()) volume = 150;
  int32_t p = int32_t(offset.x / d * 255.0f);
  pan = p < -255 ? -255 : (p > 255 ? 255 : p);
}

void SpeechStream::PlayNextSegment() {
  if (length == 0 || stream == nullptr) return;
  int32_t start = 0, end = length;
  // Markers split the audio into one more segment than there are markers. With markers 100 and 300
  // and a length of 500, the segments are 0 to 100, 100 to 300 and 300 to 500.
  if (markerCount > 0 && markers != nullptr) {
    ++currentSegment;
    start = currentSegment <= 0 ? 0 : int32_t(markers[currentSegment - 1 < markerCount ? currentSegment - 1 : markerCount - 1]);
    end = currentSegment < markerCount ? int32_t(markers[currentSegment]) : length;
  }
  if (end - start <= 0) zkPrintf("WARNING: sample appears to have a zero length segment .. check the markers!\n");
  playTime = 0.0f;
  paused = segmentFinished = 0;
  // Sample counts become seconds. A rate of 0 gives an end time of 0, so the segment finishes at
  // the next Update.
  segmentEndTime = sampleRate > 0 ? float(end - start) / float(sampleRate) : 0.0f;
  stream->Resume(ZSTREAM_PAUSED);
  stream->SetVolume(int(float(volume) * SpeechVolume()), 0, -1);
  if (lipSync != nullptr) zPauseLipSync(&lipSyncPlayer, 0);
}

void SpeechStream::Pause() {
  paused = 1;
  if (stream != nullptr) {
    stream->Pause(ZSTREAM_PAUSED);
    stream->SetVolume(0, 0, -1);
  }
  if (lipSync != nullptr) zPauseLipSync(&lipSyncPlayer, 1);
}

bool SpeechStream::HasReachedSegmentEnd() {
  if (playTime < segmentEndTime) return false;
  playTime = segmentEndTime;
  return true;
}

void SpeechStream::Stop() {
  if (!open) return;
  currentSegment = -1;
  starting = paused = 0;
  stopRequested = 1;
}

// Replaces the previous track, which is released even if the new one is not found. The player
// starts paused, and PlayNextSegment sets it going with the sound.
bool SpeechStream::LoadLipSync(ZPackage* package, const char* name, float tuning1, float tuning2) {
  ReleaseLipSync();
  lipSync = reinterpret_cast<ZLipSync*>(zLoadResource(nullptr, name, ZRESOURCETYPE_LIPS, ZRESOURCE_GROUP_NONE));
  lipSyncBorrowed = lipSync != nullptr ? 1 : 0;
  if (lipSync == nullptr && package != nullptr)
    lipSync = reinterpret_cast<ZLipSync*>(zLoadResource(package, name, ZRESOURCETYPE_LIPS, ZRESOURCE_GROUP_NONE));
  if (lipSync == nullptr) return false;
  zInitLipSyncPlayerSimple(&lipSyncPlayer, 0, 10, tuning1, tuning2, 0, 1.0f, 0.0f);
  zPauseLipSync(&lipSyncPlayer, 1);
  return true;
}

void SpeechStream::ReleaseLipSync() {
  if (lipSync != nullptr && !lipSyncBorrowed) zFreeResource(&lipSync->header);
  lipSync = nullptr;
}

// True tells Update to do nothing more this frame, because the stream is still starting or has
// just been closed.
bool SpeechStream::UpdateStartAndStop() {
  if (starting) {
    if (stream != nullptr && stream->GetStatus(nullptr, nullptr, nullptr, 0) != int(ZSTREAM_STARTING) &&
        stream->TestFlags(ZSTREAM_PAUSED)) {
      starting = 0;
      ready = 1;
    } else if (stream != nullptr) {
      return true;
    }
  }
  if (!stopRequested) return false;
  if (!starting) {
    CloseAudioStreamHandle(stream);
    open = 0;
    stopRequested = 0;
  }
  return true;
}

void SpeechStream::Update() {
  if (!open) return;
  // Applied every frame so that a changed volume option is heard in the middle of a line.
  if (stream != nullptr) stream->SetVolume(int(float(volume) * SpeechVolume()), pan, -1);
  if (UpdateStartAndStop()) return;
  if (!paused) {
    // The segment end is judged by summed frame time, not by the audio's own position, so Update
    // should run once per frame.
    playTime += FrameTime;
    if (HasReachedSegmentEnd()) {
      // With two markers, segments 0 and 1 end in a pause that waits for the owner, and segment 2
      // ends the stream.
      if (markerCount > 0 && currentSegment < markerCount) {
        Pause();
        segmentFinished = 1;
      } else {
        Stop();
        ReleaseLipSync();
      }
    }
  }
}
