// The video playback state.
#include "game/shell/videoplayback.h"

#include <cstdio>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamesystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"

// Indexed by videoId; Play sets an entry to 1 once an in-level video has returned, whether it
// finished, was skipped or failed.
int32_t VideoOverFlags[47] = {};
int32_t VideoPlaybackFlag = 0;
namespace {
// Borrowed, not owned: it must be set back to null before the stage is destroyed, since Play
// checks for nothing but null.
InLevelVideoStage* theStage = nullptr;
}  // namespace
void SetInLevelVideoStage(InLevelVideoStage* stage) { theStage = stage; }
int32_t UseGameClearMask = 1;
char VideoStatusLine[128] = "unset";
char MusicStatusLine[128] = "unset";
int32_t LanguageIndex = 0;

namespace {
// The result may point into the caller's buffer (parameter 6) or at memory named by the request
// (parameter 5), so it must be used while both exist. For parameter 6, LanguageIndex 3 gives
// trail_s, 4 gives trail_i and any other value trail_f.
const char* videoName(const GameStateRequest* r, char* buffer, size_t size) {
  switch (r->parameter) {
    case 0: return "Korrel";
    case 1: return "Solvane";
    case 2: return "cs_p1";
    case 3: return "Quellwick";
    case 4: return "cs_l1s1";
    case 5: return r->words[0] != 0 ? reinterpret_cast<const char*>(r->words[0]) : "";
    case 6:
      std::snprintf(buffer, size, "trail_%s", LanguageIndex == 3 ? "s" : (LanguageIndex == 4 ? "i" : "f"));
      return buffer;
    default: return "";
  }
}

// Steps 0 to 2 and Play repeat this; step 4 ends the override by setting UseGameClearMask back to
// 1.
void setClearMask() {
  UseGameClearMask = 0;
  zdSetRenderState(ZRENDERSTATE_CLEARMASK, 255, 0);
}

int32_t subtitleCallback(int32_t, ZSubtitleLine* line, void* user);
}  // namespace

VideoPlaybackGameState::VideoPlaybackGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  overlay = 1;
  char buffer[32];
  const char* name = videoName(request, buffer, sizeof buffer);
  inLevel = request->parameter == 5;
  forcedSubtitles = request->parameter == 2;
  if (inLevel) {
    videoId = int32_t(request->words[1]);
    endStage = int32_t(request->words[2]);
  }
  std::snprintf(videoFile, sizeof videoFile, "%s.bik", name);
  // The subtitle name drops the first three characters: cs_l1s1 plays cs_l1s1.bik with the
  // subtitles l1s1.wav. The length check keeps name + 3 inside the string.
  std::snprintf(subtitleName, sizeof subtitleName, "%s.wav", std::strlen(name) > 3 ? name + 3 : "");
}

VideoPlaybackGameState::~VideoPlaybackGameState() {
  VideoPlaybackFlag = 0;
  if (subtitles != nullptr) zFreeResource(subtitles);
  if (subtitlePackage != nullptr) zkPcClosePackage(subtitlePackage);
}

void VideoPlaybackGameState::Activate() {
  if (!overlay) GameState::Activate();
  pauseAllowed = 0;
}

void VideoPlaybackGameState::Deactivate() {
  TheGameSystems->ResumeAmbientSound();
  if (!overlay) {
    GameState::Deactivate();
  } else {
    // Channel 19 is one of the inputs that skip the video in FrameCallback; resetting its edge
    // keeps that press from reaching the state underneath. The mask holds the index to 0 to 3.
    ControllerChannel& pause = Controllers[CurrentController & 3].channels[19];
    if (pause.edge != nullptr) ziResetChannel(pause.edge);
  }
}

// Runs inside zdVideoPlayStream while UpdateManagers is still waiting in Play, so it has to poll
// the input itself, with a fixed step of a sixtieth of a second. Reasons other than 3 are answered
// with 1 and read no input.
int32_t VideoPlaybackGameState::FrameCallback(int32_t reason, int32_t, ZVideoStreamInfo*, void*) {
  if (reason != 3) return 1;
  ziUpdate(0.016666668f);
  for (Controller& c : Controllers) c.Update();
  const Controller& c = Controllers[CurrentController & 3];
  if (c.Pressed(8) || c.Pressed(19) || c.MenuValue(MENU_ESCAPE) != 0) return 0;
  return 1;
}

// Takes at most one step a call: 0 prepares, 1 is one more pass for videoId 14, 2 waits for the
// packages to settle, 3 plays the whole video within a single call, and 4 waits for the packages
// again before ending the state. Video 14 goes 0, 1, 2, 3, 4; the others go 0, 2, 3, 4.
void VideoPlaybackGameState::UpdateManagers() {
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  GameState::UpdateManagers();
  switch (step) {
    case 0:
      setClearMask();
      VideoPlaybackFlag = 1;
      if (inLevel) {
        // Play undoes the in-level steps of this block: it resumes the loads, restores the screen
        // targets, clears CutsceneActive and frees the camera. A step added here needs its
        // counterpart there.
        if (ThePackageManager != nullptr) ThePackageManager->SuspendPendingLoads();
        TheGameSystems->ReleaseScreenTargets();
        CutsceneActive = 1;
        // The stage's camera stays where it is until the video is over.
        if (theStage != nullptr) theStage->FreezeCamera(1);
      }
      TheGameSystems->PauseAmbientSound();
      pauseAllowed = 0;
      step = videoId == 14 ? 1 : 2;
      break;
    case 1:
      setClearMask();
      step = 2;
      break;
    case 2:
      setClearMask();
      if (ThePackageManager == nullptr || ThePackageManager->IsSettled()) step = 3;
      break;
    case 3:
      Play();
      break;
    case 4:
      if (ThePackageManager == nullptr || ThePackageManager->IsSettled()) {
        TheLoadingSpinner.Hide(0);
        EndState();
        UseGameClearMask = 1;
      }
      break;
    default:
      break;
  }
}

void VideoPlaybackGameState::Play() {
  setClearMask();
  std::snprintf(VideoStatusLine, sizeof VideoStatusLine, "%s", "Video: not loaded - not enough memory");
  if (TheGameOptions != nullptr) TheGameOptions->MuteAll();
  zsPauseAllVoices(1);
  TheGameSystems->StopStartVoice();
  zdPresentFrame(0, 0, 0, 0, 1);
  int32_t reverb[4] = {};
  if (TheGameSystems->HasSoundEffects()) {
    TheGameSystems->GetReverb(reverb);
    TheGameSystems->SetReverb(0, 127, 127, 127);
  }
  // The 21 characters of fixed text, at most 100 of the name and the terminator make 122, which
  // fits the 128 of the line.
  std::snprintf(VideoStatusLine, sizeof VideoStatusLine, "Video: going to play %.100s", videoFile);
  TheGameSystems->StopMusic(1);
  StartSubtitles();
  // The player reads from the program folder; point it at the video folder for the call.
  char saved[sizeof zProgramFolder];
  // The whole array is copied, so the global folder is back exactly as it was as soon as the
  // player returns.
  std::memcpy(saved, zProgramFolder, sizeof saved);
  if (TheGameSettings != nullptr && TheGameSettings->videoFolder[0] != 0)
    std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", TheGameSettings->videoFolder);
  lastResult = zdVideoPlayStream(videoFile, 0, &VideoPlaybackGameState::FrameCallback, this, 255);
  std::memcpy(zProgramFolder, saved, sizeof saved);
  static const char* const kResults[7] = {"Video: finished NORMALLY",
                                          "Video: failed, MEM CARD swapped!?!",
                                          "Video: failed, PAD removed/inserted!?!",
                                          "Video: used pressed SKIP button",
                                          "Video: videostream callback returned QUIT",
                                          "Video: videostream callback failed to INITIALISE",
                                          "Video: ERROR not found or no memory"};
  // The result code is the index into kResults; a code outside 0 to 6 leaves the "going to play"
  // text standing.
  if (lastResult >= 0 && lastResult <= 6)
    std::snprintf(VideoStatusLine, sizeof VideoStatusLine, "%s", kResults[lastResult]);
  zkPrintf("VideoPlaybackGameState: %s (%s)\n", VideoStatusLine, videoFile);
  // The resource goes before the package it was loaded from, and both pointers become null so that
  // the destructor does not release them a second time.
  if (subtitles != nullptr) zFreeResource(subtitles);
  subtitles = nullptr;
  if (subtitlePackage != nullptr) zkPcClosePackage(subtitlePackage);
  subtitlePackage = nullptr;
  zdStopVideoSubtitles();
  if (TheGameSystems->HasSoundEffects()) TheGameSystems->SetReverb(reverb[0], reverb[1], reverb[2], reverb[3]);
  if (!zkQuitRequested()) zkSleep(500);
  if (inLevel) {
    if (videoId >= 0 && videoId < 47) VideoOverFlags[videoId] = 1;
    if (ThePackageManager != nullptr) ThePackageManager->ResumePendingLoads();
    CutsceneActive = 0;
    TheGameSystems->ResumeAmbientSound();
    TheGameSystems->RestoreScreenTargets();
    if (PlayActive != 0 && theStage != nullptr) theStage->HeroAtRest();
    if (theStage != nullptr) theStage->FreezeCamera(0);
    if (endStage) {
      if (theStage != nullptr) theStage->EndStage();
      EndState();
    }
  }
  const int32_t remembered = TheGameSystems->RememberedTrack();
  zkPrintf("remembered track %d\n", remembered);
  if (remembered != -1) TheGameSystems->PlayRememberedTrack();
  if (TheGameOptions != nullptr) TheGameOptions->RestoreVolumes();
  zsPauseAllVoices(0);
  step = 4;
  VideoPlaybackFlag = 0;
  // Back in a stage, the picture comes up from black once the game runs on.
  if (theStage != nullptr) theStage->FadeBackIn();
}

// Any failure here just lets the video play without subtitles. A package that opened but lacks the
// resource stays in subtitlePackage until Play closes it.
void VideoPlaybackGameState::StartSubtitles() {
  const bool wanted = forcedSubtitles || (TheGameOptions != nullptr && TheGameOptions->subtitles);
  if (!wanted) return;
  subtitlePackage = zkPcOpenPackage("subtitle");
  if (subtitlePackage == nullptr) return;
  subtitles = zLoadResource(subtitlePackage, subtitleName, ZRESOURCETYPE_SUBT, ZRESOURCE_GROUP_NONE);
  if (subtitles == nullptr) return;
  ZFont* font = (GameFont != nullptr) ? GameFont->font : nullptr;
  zdStartVideoSubtitles(reinterpret_cast<ZSubtitles*>(subtitles), font, subtitleCallback, this);
  const float w = float(TheGameConfig.width), h = float(TheGameConfig.height);
  // The left edge at -0.425 and the width of 0.85 centre the box on x = 0: at a width of 640 it
  // starts at -272 and is 544 wide.
  zdSetSubtitleBox(-0.425f * w, -0.3698f * h, 0.85f * w, 0.1042f * h, -1, -1, -1, -1);
  zdSetSubtitleTextColour(100, 100, 100, 127, 1);
}

namespace {
// Turns a line's text into a string table key, so p1_01 is looked up as STR_p1_01, and hands back
// the translated text. It returns 0 for a line without text and 1 once line->show is set.
int32_t subtitleCallback(int32_t, ZSubtitleLine* line, void* user) {
  auto* self = static_cast<VideoPlaybackGameState*>(user);
  if (line == nullptr || line->text1 == nullptr || line->text1[0] == 0) return 0;
  char key[128];
  std::snprintf(key, sizeof key, "STR_%s", line->text1);
  // Without a table the key shows as itself, as a key missing from one does.
  char16_t keyText[128];
  const char16_t* text =
      CurrentStringTable != nullptr ? CurrentStringTable->Lookup(key, 0) : zkNarrowToWide(keyText, key);
  const int length = zkWideLength(text);
  // subtitleText holds 512 units, so 511 are left beside the terminator; a longer text is replaced
  // by a short message instead of being copied.
  if (length > 511) {
    char message[160];
    std::snprintf(message, sizeof message, "%s is too long (%d chars)", line->text1, length);
    zkNarrowToWide(self->subtitleText, message);
  } else {
    zkWideCopy(self->subtitleText, text);
  }
  // This points at a member of the state, not at a local buffer, so the text outlives this call;
  // the next line overwrites it.
  line->show = self->subtitleText;
  return 1;
}
}  // namespace
