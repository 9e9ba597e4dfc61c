// CaptainPellimoreStage: the captain's debriefing scene in his office at the
// end of each act. It shows the captain from his face camera, plays five
// speech clips chosen from the act's statistics with lip sync, body animation
// and subtitles, types the act's statistics onto his computer screen, waits
// for the player to confirm and ends the stage. CaptainSpeechStream plays a
// clip's marker segments back to back and reports each new segment.
#pragma once

#include <cstdint>

#include "game/audio/speechstream.h"
#include "game/characters/cutsceneactors.h"
#include "game/shell/gamestats.h"

class CApPellimoreComputerScreen;
class CharacterEntity;
class GameCamera;
class GameState;
struct ZPackage;

class CaptainSpeechStream : public SpeechStream {
 public:
  CaptainSpeechStream() = default;
  ~CaptainSpeechStream() override = default;
  void Update() override;
  int32_t newSegment = 0;
};

// What the scene picks from the act's statistics.
struct CaptainClipChoice {
  int32_t introLevel = 0, introVariant = 0;
  int32_t closingNumber = 0;
  int32_t arrestVariant = 0;
  char arrestWord[16] = {};
  int32_t damageVariant = 0, damageLevel = 0;
  int32_t evidenceVariant = 0;
  char evidenceWord[16] = {};
  int32_t rating = -1;  // 0 good, 1 bad, -1 bland
};

// Chooses the clips for a story position from the story act's record (the
// kill total grows by the act's kills less its executions). Draws from the
// engine's generator in this order: closing number, arrest variant, evidence
// variant.
void ChooseCaptainClips(int32_t storyStageIndex, const GameStats& act, int32_t* killTotal, CaptainClipChoice* out);
// The clip's speech file and subtitle key of a scene state 1-5 (false for others).
bool CaptainClipNames(const CaptainClipChoice& c, int32_t state, char* file, int32_t fileSize, char* key,
                      int32_t keySize);
// The eight statistics lines of the computer screen (8-bit tails after the
// labels): out[n] is the text after the label of line n.
void CaptainStatsTails(const GameStats& act, const GameStats& totals, int32_t killTotal, int32_t rating,
                       char out[8][48]);
extern const char* const CaptainStatsKeys[8];

// What the scene asks of the main game: the end of the office's stage. The
// stage hands its one over when it starts the scene; without one (the
// default) the scene ends and the stage runs on.
class CaptainSceneSurroundings {
 public:
  virtual void EndStage() = 0;

 protected:
  ~CaptainSceneSurroundings() = default;
};
void SetCaptainSceneSurroundings(CaptainSceneSurroundings* surroundings);
CaptainSceneSurroundings* TheCaptainSceneSurroundings();

// The scene hands itself over as the captain's watcher while it lives.
class CaptainPellimoreStage final : public CaptainWatcher {
 public:
  CaptainPellimoreStage();
  virtual ~CaptainPellimoreStage();
  CaptainPellimoreStage(const CaptainPellimoreStage&) = delete;
  CaptainPellimoreStage& operator=(const CaptainPellimoreStage&) = delete;

  void Update();
  void Render();

  void Start();
  void ChooseClips();
  void BuildStatsScreen();
  GameCamera* FindCamera(uint32_t nameCrc);
  void GetClipFileName(char* out, int32_t size);
  void StartClip(int32_t newState);
  void StartClipAnimation();
  void UpdateClipStart();
  void ShowSubtitleLine();
  bool IsClipFinished();
  void AdvanceState();
  // Poses the captain at a frame of the named animation (offset in frames from its first).
  void PoseCaptain(const char* animation, int32_t frameOffset);
  // The captain registers himself once his model is bound.
  void RegisterCaptain(CharacterEntity* captain);
  void CaptainBound(CutsceneItemEntity* captain) override;

  ZPackage* speechPackage = nullptr;
  ZPackage* lipSyncPackage = nullptr;
  // Start has run (the packages may not have opened: the scene then goes on
  // without speech, each clip costing its wait).
  int32_t started = 0;
  CharacterEntity* captain = nullptr;
  int32_t state = 0;
  float waitTimer = 2.0f;
  int32_t animationFlag = 0;
  int32_t clipStarted = 0;
  CaptainSpeechStream* speech = nullptr;
  int32_t subtitleLine = 0;
  CApPellimoreComputerScreen* screen = nullptr;
  int32_t promptFlag = 0;
  CaptainClipChoice clips;
};

// The running scene (null when none), whether it has ended (the level's
// condition reads it), its rating and the program's running kill total.
extern CaptainPellimoreStage* CaptainScene;
extern int32_t CaptainSceneDone;
extern int32_t CaptainRating;
extern int32_t CaptainKillTotal;
