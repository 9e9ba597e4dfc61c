// PostLevelDeBriefGameState: the screens after a stage. The stage-complete
// page reveals the stage's statistics line by line beside the accuracy dummy
// and grants the stage's rewards; at the end of an act the captain's review
// page rates the act and grants the act's rewards; then the save prompt, and
// the next stage or the way back to the state below (the front end).
#pragma once

#include <cstdint>

#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"

class CAccuracyDummy;
class COverlayImage;
class COverlaySet;
class COverlayText;
class ResourceTexture;
class SpeechStream;
struct ZPackage;

// What the debrief uses of the front end and of the save driver, which stand
// beside it. The stage hands its one over when it makes the debrief; without
// one (the default) the stage list is empty, every world is in the data, a
// save counts as done at once and the backdrop has no moving parts.
class DebriefSurroundings {
 public:
  // The campaign's 18 stages in play order, 48 ending an act.
  virtual const int32_t* StageList() = 0;
  // After the story's last stage: the credits run when the front end is back.
  virtual void SetCreditsOnReturn() = 0;
  // The mugshot unlocked last.
  virtual void SetNewMugshotIndex(int32_t index) = 0;
  // Whether the game's data holds a world's level.
  virtual bool StageInData(int32_t world) = 0;
  // The save prompt: opened, run once a frame, idle again once answered and written.
  virtual void BeginSave() = 0;
  virtual void UpdateSave() = 0;
  virtual bool SaveIdle() = 0;
  virtual void RenderSave() = 0;
  virtual void HideSavePrompts() = 0;
  // The debrief goes: pages it had opened for its save go with it.
  virtual void CloseSave() = 0;
  // The front end's backdrop building blocks.
  virtual void AddAnimatedBackdrop(ResourceTexture* texture, COverlaySet* set, COverlayImage** out, float width,
                                   float height) = 0;
  virtual void AddHighlightSweeps(COverlaySet* set, float height) = 0;
  virtual void AddScrollerStripsRight(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y,
                                      float height, float speed) = 0;
  virtual void AddScrollerStripsLeft(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y,
                                     float height) = 0;

 protected:
  ~DebriefSurroundings() = default;
};
void SetDebriefSurroundings(DebriefSurroundings* surroundings);
DebriefSurroundings* TheDebriefSurroundings();

// The debrief's view of the play-mode words (the main game and the front end
// keep them under their own names).
int32_t DebriefStageListEntry(int32_t index);  // -1 outside the list
int32_t& ActRunNextStage();

enum DebriefStep : int32_t { DEBRIEF_PAGES = 0, DEBRIEF_HIDE_AND_SAVE = 1, DEBRIEF_SAVING = 2, DEBRIEF_LEAVE = 3 };
enum ReviewRating : int32_t { RATING_PERFECT_COP = 0, RATING_LAW_MAN = 1, RATING_AVERAGE_COP = 2,
                              RATING_LOOSE_CANNON = 3, RATING_BAD_KEST = 4 };
enum StatRating : int32_t { STAT_AVERAGE = 0, STAT_GOOD = 1, STAT_BAD = 2 };
enum ReviewSpeechPhase : int32_t { SPEECH_STARTING = 0, SPEECH_SPEAKING = 1, SPEECH_TIMED = 2, SPEECH_DONE = 3 };

// The texts of the stage page's six values for a stage record (act and stage
// of act choose how evidence is counted); out holds six texts of 32.
void FormatStageValues(const GameStats& s, int32_t act, int32_t stage, char out[6][32]);
// The five statistic ratings of an act record (damage, disarms, executions,
// evidence, time), the overall rating from the first four, and the value
// texts of the five lines (out holds five texts of 32).
void RateActStats(const GameStats& r, int32_t act, int32_t ratings[5], char values[5][32]);
ReviewRating OverallRating(const int32_t ratings[5]);
// The evidence maximum of an act (8, 12, 12, 7, 12).
int32_t ActEvidenceMaximum(int32_t act);
// Grants the review's rewards into the totals for the act: the best-time
// challenge, the perfect act's and the worst act's mugshot or challenge, and
// cheats 4 and 5 for five perfect or five worst acts. Sets the flags when
// something new was granted; cheatGranted when a cheat was (the notice then
// reads the new-cheat text). A new mugshot's number goes to *newMugshot.
void GrantReviewRewards(GameStats& totals, int32_t act, int32_t timeRating, ReviewRating rating, int32_t* newReward,
                        int32_t* newRange, int32_t* cheatGranted, int32_t* newMugshot);

class PostLevelDeBriefGameState : public GameState {
 public:
  PostLevelDeBriefGameState(const GameStateRequest* request, const char* displayName);
  ~PostLevelDeBriefGameState() override;

  void Activate() override;
  void RenderScene() override;
  void UpdateManagers() override;
  bool IsFinished() override { return finished != 0; }

  void BuildStageCompletePage();
  void BuildBackgrounds();
  void RunStagePage();
  // Grants the stage's unlock notices (at once: full scale; else opening over 0.1 s).
  // True when a notice was added.
  bool GrantStageNotices(bool atOnce);
  void UpdateNoticePulse(float upScale, float downScale, bool blinkRatings);
  // One leaving step; true while it took the frame.
  bool RunLeavingStep();
  bool NextStoryStageInData() const;

  // The review page (debrief_review.cpp).
  void BuildReviewPage();
  void FillReviewStats();
  void RevealStats();
  void RevealReviewLine(int32_t line);
  void ShowUnlocks();
  void ShowRewardNotices(bool sound);
  void PlayDamageComment();
  void PlayEvidenceComment();
  void ShowSubtitleText(const char16_t* text, float fadeTime);
  GameStats& ReviewRecord();

  CAccuracyDummy* dummy = nullptr;
  COverlaySet* stageSet = nullptr;       // "Background Set2"
  COverlaySet* blueSet = nullptr;        // "Background Set Blue"
  COverlaySet* orangeSet = nullptr;      // "Background Set Orange"
  COverlaySet* commonSet = nullptr;      // "Common background items"
  COverlaySet* dummySet = nullptr;       // "Dummy and Text Set"
  COverlaySet* foregroundSet = nullptr;  // "foreground Set"
  COverlaySet* reviewSet = nullptr;      // "Pellimore Overlay"
  COverlaySet* reviewPanelSet = nullptr; // "Pellimore Background"
  int32_t returnWord = 0;
  int32_t step = DEBRIEF_PAGES;
  COverlayText* stageLabels[6] = {};
  COverlayText* stageValues[6] = {};
  COverlayText* unlockNotice = nullptr;
  COverlayText* cheatNotice = nullptr;

  // The review page.
  COverlayText* rewardNotice = nullptr;
  COverlayText* rangeNotice = nullptr;
  COverlayText* subtitleBox = nullptr;
  COverlayText* reviewTitle = nullptr;
  COverlayText* reviewLabels[6] = {};
  COverlayText* reviewValues[6] = {};
  COverlayText* ratingTexts[5] = {};
  int32_t overallRating = RATING_AVERAGE_COP;
  int32_t statRatings[5] = {};
  int32_t newRewardFlag = 0, newRangeFlag = 0;
  int32_t revealIndex = 0;
  float reviewTimer = 0.0f;
  int32_t speechPhase = SPEECH_TIMED;
  ZPackage* speechPackage = nullptr;
  SpeechStream* speech = nullptr;
  char subtitleKey[64] = {};
  int32_t subtitleLine = 0;
  float subtitleTimer = 0.0f;
  int32_t subtitleShown = 0;

  int32_t lineCount = 6;
  int32_t nextLine = 0;
  float revealTimer = -2.0f;
  int32_t revealRunning = 1;
  int32_t page = 0;
  int32_t waitingForPackages = 1;
  float pulseTimer = 0.0f;
  int32_t pulseOn = 0;
  int32_t pulseUnlock = 0, pulseCheat = 0;
  int32_t pulsePhase = 0;
  int32_t firingLoopVoice = -1;
};

// The state factory's entry for the debrief.
GameState* CreatePostLevelDeBrief(const GameStateRequest* request, const char* name);
