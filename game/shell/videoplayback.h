// The video playback state: plays one full-screen video with its sound and
// optional subtitles over the current state, silencing the game's sound and
// holding back package loads around it; the player may skip it.
#pragma once

#include "game/shell/gamestate.h"

struct ZResource;
struct ZPackage;

class VideoPlaybackGameState : public GameState {
 public:
  VideoPlaybackGameState(const GameStateRequest* request, const char* displayName);
  ~VideoPlaybackGameState() override;
  void Activate() override;
  void Deactivate() override;
  void UpdateManagers() override;
  void Pause() override {}

  // The player's per-frame question: 0 stops the video.
  static int32_t FrameCallback(int32_t reason, int32_t zero, struct ZVideoStreamInfo* info, void* user);

  char videoFile[128] = {};
  char subtitleName[128] = {};
  int32_t inLevel = 0;
  int32_t forcedSubtitles = 0;
  int32_t videoId = 0;
  int32_t endStage = 0;
  int32_t step = 0;
  ZResource* subtitles = nullptr;
  ZPackage* subtitlePackage = nullptr;
  char16_t subtitleText[512] = {};
  int32_t lastResult = -1;

 private:
  void Play();
  void StartSubtitles();
};

extern int32_t VideoOverFlags[47];
// Set while the video playback state plays a video: from its first step until
// the playback has returned.
extern int32_t VideoPlaybackFlag;
// What a video needs of the stage it plays over. The main game state hands
// its one over while it exists; without one (the front end, unit tests) a
// video plays over nothing and these steps are skipped.
class InLevelVideoStage {
 public:
  // Holds the stage's camera still (1) while an in-level video plays, or lets it go (0).
  virtual void FreezeCamera(int32_t frozen) = 0;
  // Puts the controlled hero into its rest pose: the video may have cut in
  // while the hero ran or rolled.
  virtual void HeroAtRest() = 0;
  // Ends the stage (an in-level video with the end-stage flag).
  virtual void EndStage() = 0;
  // After any video: when a level world exists, the stage's picture comes
  // back from black and the spinner turns while the held-back packages arrive.
  virtual void FadeBackIn() = 0;

 protected:
  ~InLevelVideoStage() = default;
};
void SetInLevelVideoStage(InLevelVideoStage* stage);
extern int32_t UseGameClearMask;
extern char VideoStatusLine[128];
extern char MusicStatusLine[128];
// The language index the game runs in (from the configuration record).
extern int32_t LanguageIndex;
