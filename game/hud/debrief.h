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
// beside it and are reached only through these links; the stage installs
// them. A null function does nothing (a save then counts as done at once).
struct DebriefLinks {
  const int32_t* stageList = nullptr;  // the campaign's 18 stages in play order, 48 ending an act
  int32_t* creditsOnReturn = nullptr;  // set after the story's last stage
  int32_t* newMugshotIndex = nullptr;  // the mugshot unlocked last
  // Whether the game's data holds a world's level; null: every world is there.
  bool (*stageInData)(int32_t world) = nullptr;
  // The save prompt: opened, run once a frame, idle again once answered and written.
  void (*beginSave)() = nullptr;
  void (*updateSave)() = nullptr;
  bool (*saveIdle)() = nullptr;
  void (*renderSave)() = nullptr;
  void (*hideSavePrompts)() = nullptr;
  // The debrief goes: pages it had opened for its save go with it.
  void (*closeSave)() = nullptr;
  // The front end's backdrop building blocks.
  void (*addAnimatedBackdrop)(ResourceTexture* texture, COverlaySet* set, COverlayImage** out, float width,
                              float height) = nullptr;
  void (*addHighlightSweeps)(COverlaySet* set, float height) = nullptr;
  void (*addScrollerStripsRight)(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height,
                                 float speed) = nullptr;
  void (*addScrollerStripsLeft)(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y,
                                float height) = nullptr;
};
extern DebriefLinks TheDebriefLinks;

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
