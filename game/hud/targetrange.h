// CTargetManager: the police target range. The range stage places one
// "TargetManager" spline; its points and segments are the tracks the pop-up
// targets ride. Every target registers with the manager by its kind; the
// manager runs the basic training (training.cpp) or the 13 timed challenges
// chosen from the pause menu's challenge list (targetrange_challenge.cpp),
// deploys targets on routes (targetroute.h), counts hits and deployments,
// shows a counter and hints, grades a finished challenge with a medal, keeps
// the instructor's speech stream and the shared moving-target sound, and
// hides and shows its overlays around a pause.
#pragma once

#include <cstdint>

#include "game/entities/targetrange.h"
#include "game/shell/gameentity.h"
#include "runtime/ctnodes.h"

class COverlayManager;
class COverlaySet;
class COverlayText;
class CWeapon;
class PlayerEntity;
class ResourceTexture;
class SpeechStream;
class TargetEntity;
struct ZPackage;

// What the range asks of the main game above it and of the world's
// subtitle line the stage keeps. The stage hands its one over when it makes
// the range; without one (the default) no subtitle shows, the game never
// pauses for the range's pages (the challenge list is asked again every
// frame) and the training's end leaves the stage running.
class TargetRangeSurroundings {
 public:
  // The world's subtitle: show a text, show the text of a string key (a
  // target's hint), clear it.
  virtual void ShowSubtitle(const char16_t* text) = 0;
  virtual void ShowSubtitleById(const char* key) = 0;
  virtual void ClearSubtitle() = 0;
  // Pauses the main game with the challenge list (0) or the outro page (1);
  // false when the game did not pause (a cut-scene or a black fade refuses).
  virtual bool PauseWithPage(int32_t outro) = 0;
  // Whether the main game allows a pause now.
  virtual bool PauseAllowed() = 0;
  // The end of the training without the challenge list: the stage ends and
  // the front end, when it is back, starts a new game.
  virtual void EndTraining() = 0;

 protected:
  ~TargetRangeSurroundings() = default;
};
void SetTargetRangeSurroundings(TargetRangeSurroundings* surroundings);
TargetRangeSurroundings* TheTargetRangeSurroundings();

class CTargetManager : public CTWorldNodeSpline, public GameEntity, public TargetRange {
 public:
  static constexpr int32_t kListSize = 10;
  enum TargetKind : int32_t { KIND_NORMAL = 0, KIND_CIVILIAN = 1, KIND_GUN = 2, KIND_ACCURACY = 3 };

  // `overlays`: the owning state's manager, which gets the hint and targets
  // sets (null: no overlays); `rangeMode` the front end's choice (0 the
  // training, 1 or 2 the challenge list).
  explicit CTargetManager(COverlayManager* overlays, int32_t rangeMode);
  ~CTargetManager() override;
  CTargetManager(const CTargetManager&) = delete;
  CTargetManager& operator=(const CTargetManager&) = delete;

  // The node's resolve reaches OnLoad; the world reaches Update every frame.
  void Resolve(CTWorld* world, int pass) override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  CTWorldNode* Node() override { return this; }

  // --- What the targets tell it --------------------------------------------
  void AddTarget(TargetEntity* target) override;
  void CountTargetHit(int32_t kind) override;
  void RequestTrainingStep(int32_t clip) override { RequestSpeech(clip); }
  void RequestSpeech(int32_t clip);
  void StartMoveSound() override;
  void StopMoveSound() override;
  void ShowSubtitle(const char* key) override;
  void HideOverlays() override;
  void AbortChallenge() override;
  int32_t LockOnTargets(TargetEntity** out, int32_t capacity) const override;

  // --- Deploying (index in its list, route, turned, direction, scoring) ------
  void DeployTarget(int32_t index, int32_t route, int32_t turned, int32_t direction, int32_t scoring);
  void DeployGunTarget(int32_t index, int32_t route, int32_t turned, int32_t direction, int32_t scoring);
  void DeployCivilianTarget(int32_t index, int32_t route, int32_t turned, int32_t direction, int32_t scoring);
  void DeployAccuracyTarget(int32_t index, int32_t route, int32_t turned, int32_t direction, int32_t scoring);

  // --- The challenge (targetrange_challenge.cpp) ------------------------------
  void RunChallenge();
  void StartWave();
  bool IsWaveRunning() const;
  // Phase 5: the grade and percentage of the run; the stored grade raised.
  void GradeChallenge();

  // --- The training (training.cpp) ----------------------------------------------
  void RunTraining();

  void ShowOverlays();
  void OnPause(int32_t paused);
  // "%S %d/%d" with the text of "STR_CHA_TARGETS", the score and the number deployed.
  void WriteCounter();
  // Builds the route table and hands the targets their routes.
  void BuildRouteTable();

  // --- Instructor speech ---------------------------------------------------------
  // Speaks clip c with key s: the subtitle's line 0 shown, the stream opened
  // on the clip, step 26 with the resume step given.
  void Speak(int32_t clip, const char* key, int32_t resume);
  bool InstructorSilent() const;
  // The stream has started and waits for its first segment / stopped at a marker.
  bool InstructorWaitsForFirstSegment() const;
  // The stream has begun to play its clip.
  bool InstructorSpeaks() const;
  bool InstructorAtMarker() const;
  void StopInstructor();
  void ShowSubtitleLine(const char* key, int32_t line);
  void ClearSubtitle();

  // The level node "coverpoint", found by name (kept in coverPoint).
  CTWorldNode* FindCoverPoint();
  // The controlled hero is in action mode.
  static bool HeroInCover();
  // The training's steps that keep the hero in cover lock the action-mode
  // channel out for 0.5 s, renewed every frame.
  static void CoverLock();
  void HideNormalTargets();
  void HideGunTargets();
  // Normal targets 0-4 on routes first..first+4.
  void DeployNormalFive(int32_t firstRoute, int32_t turned);
  void TrainingPointsHint();
  // All five normal targets (or those of a list) are down (state 8).
  bool AllDown(TargetEntity* const* list, int32_t count) const;

  // Fields, in order.
  COverlaySet* hintSet = nullptr;
  int32_t hintSetActive = 0;
  COverlaySet* targetsSet = nullptr;
  int32_t targetsSetActive = 0;
  COverlayText* hintText1 = nullptr;
  COverlayText* hintText2 = nullptr;
  COverlayText* counterText = nullptr;
  TargetEntity* normalTargets[kListSize] = {};
  int32_t normalCount = 0;
  TargetEntity* gunTargets[kListSize] = {};
  int32_t gunCount = 0;
  TargetEntity* civilianTargets[kListSize] = {};
  int32_t civilianCount = 0;
  TargetEntity* accuracyTargets[kListSize] = {};
  int32_t accuracyCount = 0;
  int16_t* routeTable = nullptr;  // 270 x 12
  // state: TargetRange::mode; training step: TargetRange::trainingStep.
  int32_t resumeStep = 0;
  float trainingTimer = 0.0f;
  CTWorldNode* coverPoint = nullptr;
  CWeapon* tutorialWeapon = nullptr;
  CTWorldNode* weaponSpot = nullptr;
  // markQuad and markTexture: TargetRange.
  int32_t inputLockOutPending = 0;
  int32_t wave = 0;
  int32_t score = 0;
  int32_t deployed = 0;
  float savedRayLength = 0.0f;
  ZPackage* speechPackage = nullptr;
  SpeechStream* instructor = nullptr;
  int32_t subtitleLine = 0;
  char subtitleKey[64] = {};
  float pointsHintTimer = -1.0f;
  int32_t moveSoundUsers = 0;
  int32_t moveSoundVoice = -1;
  // hintGiven (TargetRange) is the reminder-given flag.
  int32_t pendingSpeech = 0;
  // The instructor was speaking when the game paused.
  int32_t instructorWasPlaying = 0;
  int32_t loggedTrainingStep = -1;
  // lockOnAllowed: TargetRange.
  // challengeListAvailable, resultPercentage, resultGrade: TargetRange.
  COverlayManager* overlayManager = nullptr;

 private:
  void Deploy(TargetEntity* const* list, int32_t count, int32_t index, int32_t route, int32_t turned,
              int32_t direction, int32_t scoring, bool counted);
  void ReadSpline();
};

// The running manager (null while there is none).
extern CTargetManager* TheTargetManager;

// The instructor's clips by index (0: none).
extern const char* const TrainingClips[21];
// The text of a string key in the current string table (the key widened when
// there is none).
const char16_t* RangeText(const char* key);
// The stored grade of a challenge in the game totals.
int32_t& ChallengeGradeWord(int32_t challenge);

// The hero back to his pistol for a challenge or the training: the long gun
// goes, the pistol is in his hand with a full clip, his reserves are empty,
// and he stands at his home place facing down the range.
void RangeResetToSidearm(PlayerEntity* hero);
// His grenades back to the count his class starts with.
void RangeResetGrenades(PlayerEntity* hero);
