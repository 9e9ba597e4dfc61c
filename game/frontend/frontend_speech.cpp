// The front end's speech preview: one trash-talk line, prepared paused while
// the front end is active, that the audio page's speech row plays segment by
// segment so that the player hears the speech volume being set.
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/audio/audiostream.h"
#include "game/audio/musicmanager.h"
#include "game/audio/speechstream.h"
#include "game/frontend/frontend.h"
#include "game/shell/gameoptions.h"
#include "game/shell/util.h"

namespace {
constexpr const char* kPreviewPackage = "trash\\tagen_uk";
constexpr const char* kPreviewLine = "s_fenwaldkillgeneric1.wav";

const char* engineStateName(int state) {
  switch (state) {
    case ZSTREAM_PLAYING:
      return "playing";
    case ZSTREAM_PAUSEDSTATE:
      return "paused";
    case ZSTREAM_STARTING:
      return "starting";
    default:
      return "stopped";
  }
}

// Opens the line paused. A stream that could not start (no sound device)
// gives its hold back at once, so that the next try starts clean.
bool openPaused(SpeechStream* stream, ZPackage* package) {
  if (stream->Open(package, kPreviewLine, nullptr)) return true;
  stream->Close();
  return false;
}
}  // namespace

void FrontEndGameState::LoadSpeechPreview() {
  // Already prepared (a second way in before the front end went down).
  if (speechPackage != nullptr) return;
  ZPackage* package = zkPcOpenPackage(kPreviewPackage);
  if (package == nullptr) {
    zkPrintf("FrontEndGameState: *** WARNING *** the speech preview's package \"%s\" did not open; the audio "
             "page's speech row is silent\n",
             kPreviewPackage);
    ErrorBreakpoint();
    return;
  }
  AudioStreamHandle* handle = MusicManager::LoadStream(nullptr, kPreviewLine, ZRESOURCE_GROUP_NONE);
  if (handle == nullptr) handle = MusicManager::LoadStream(package, kPreviewLine, ZRESOURCE_GROUP_NONE);
  if (handle == nullptr) {
    zkPrintf("FrontEndGameState: *** WARNING *** no \"%s\" in \"%s\"; the audio page's speech row is silent\n",
             kPreviewLine, kPreviewPackage);
    ErrorBreakpoint();
    zkPcClosePackage(package);
    return;
  }
  speechPackage = package;
  speechHandle = handle;
  speechPreview = new SpeechStream;
  const bool started = openPaused(speechPreview, speechPackage);
  zkPrintf("FrontEndGameState: speech preview %s %s\n", kPreviewLine, started ? "opened, paused" : "could not start");
}

void FrontEndGameState::ReleaseSpeechPreview() {
  if (speechPreview != nullptr) CloseAudioStreamHandle(speechPreview->stream);
  // The line's own hold last: the stream above may borrow its resource.
  if (speechHandle != nullptr) {
    speechHandle->Release();
    delete speechHandle;
    speechHandle = nullptr;
  }
  delete speechPreview;
  speechPreview = nullptr;
  if (speechPackage != nullptr) zkPcClosePackage(speechPackage);
  speechPackage = nullptr;
}

void FrontEndGameState::UpdateSpeechPreview() {
  if (speechPreview == nullptr) return;
  const bool wasOpen = speechPreview->open != 0, wasLoading = wasOpen && speechPreview->starting;
  speechPreview->Update();
  if (wasLoading && speechPreview->open && !speechPreview->starting)
    zkPrintf("FrontEndGameState: speech preview loaded\n");
  if (wasOpen && !speechPreview->open) zkPrintf("FrontEndGameState: speech preview finished\n");
}

// Each step of the speech row: a closed line opens (paused, heard from the
// next step on); an open one that waits at a segment's end, loaded, plays its
// next segment; while it loads or a segment plays nothing more happens.
void FrontEndGameState::StepSpeechPreview() {
  SpeechStream* stream = speechPreview;
  if (speechPackage == nullptr || stream == nullptr) return;
  if (!stream->open) {
    if (openPaused(stream, speechPackage)) zkPrintf("FrontEndGameState: speech preview reopened, paused\n");
    return;
  }
  if (!stream->paused || stream->starting) return;
  stream->PlayNextSegment();
  const int state = stream->stream != nullptr ? stream->stream->GetStatus(nullptr, nullptr, nullptr, 0) : 0;
  const int total = stream->markerCount > 0 ? stream->markerCount + 1 : 1;
  const int segment = stream->markerCount > 0 ? stream->currentSegment + 1 : 1;
  const float volume = TheGameOptions != nullptr ? TheGameOptions->speechVolume : 1.0f;
  zkPrintf("FrontEndGameState: speech preview plays segment %d of %d at %.0f%%, stream %s\n", segment, total,
           double(volume * 100.0f), engineStateName(state));
}
