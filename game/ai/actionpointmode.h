// ActionPointMode: the level world's cover-combat mode of the controlled hero.
// In it the hero leaves free movement, runs to a hiding point and fights from
// it. Single cover (kind 3) is entered with the action button anywhere; waves
// (kind 2) run an action area's numbered waves of enemies (actionwave.cpp)
// and end by themselves when the last one is gone. With no action mode (kind
// 0) the mode still looks for the best cover ahead of the hero four times a
// second and marks it.
//
// One object per level world: the stage makes it with the world and deletes
// it with the world (TheActionPointMode points at it meanwhile), calls Update
// in the world's frame after the subtitles and Render after the sectors, and
// installs the hooks through which the heroes, the characters and the firing
// ask it (InstallActionPointModeHooks).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class CTWorldNode;
class HidingPointEntity;
class PlayerEntity;
class WorldSectorBaseBase;
struct ZActor;
struct ZActorInstance;
struct ZAnimSegment;

// What the hero's whole-body animation does while in action mode.
enum CoverActivity : int32_t {
  COVER_HOLSTERING = 0,
  COVER_RELOADING = 1,
  COVER_THROWING = 2,
  COVER_FIRING = 3,
  COVER_POPPING = 4,
  COVER_AIMING = 5,
  COVER_RESTING = 6,
};

// Kinds of action mode (1 is never set but counts as waves where asked).
enum ActionModeKind : int32_t { ACTIONMODE_NONE = 0, ACTIONMODE_WAVES_ALT = 1, ACTIONMODE_WAVES = 2, ACTIONMODE_SINGLE = 3 };

// Cover search modes of FindCover.
enum CoverSearchMode : int32_t {
  COVERSEARCH_LEFT = 0,
  COVERSEARCH_RIGHT = 1,
  COVERSEARCH_AHEAD = 4,
  COVERSEARCH_NEAREST = 5,
};

constexpr int32_t kMaxActionWaves = 10;

class ActionPointMode {
 public:
  ActionPointMode();
  virtual ~ActionPointMode();

  // --- Activation ---------------------------------------------------------------
  void Activate(int32_t kind, int32_t waveCount, CTWorldNode* areaNode, uint8_t takeCover, int8_t leaderPathGroup,
                CharacterEntity* boss);
  void Deactivate();
  void Update();
  void Render();

  // --- Cover --------------------------------------------------------------------
  // The free point of the lowest score (kind 2: the area's action points of
  // active waves; else every active sector's cover points); null when none.
  HidingPointEntity* FindCover(int32_t kind, int32_t mode);
  bool IsCoverReachable(const ZVector& pointPosition);
  int32_t StartMoveToCover();
  void UpdateMoveToCover();
  void CheckRollToCover();
  void SetCurrentCover();
  void ResetCover();
  void SetRollDistanceFlag(HidingPointEntity* point);
  // The hero's arrival at the cover (the distance test is the caller's).
  void ArriveAtCover();

  // --- Waves (actionwave.cpp) ------------------------------------------------------
  static void BuildWaveNames();
  void CountWaveEnemies();
  void EnableWavePoints(int32_t wave);
  void ShowWaveCharacters(int32_t wave);
  void DisableWavePoints(int32_t wave, int32_t onlyEnemyPoints);
  void HideWaveCharacters(int32_t wave);
  void StartNextWave();
  void OnEnemyKilled(int32_t wave);
  void ActivateWave(int32_t wave, int32_t deactivateOthers, int32_t hideOthers, int32_t onlyEnemyPoints);
  // The area's ring of action points, or null (logged) without an area sector.
  std::vector<HidingPointEntity*>* GetActionAreaSector();
  // An enemy joins during a wave: counted in the current one.
  void AddJoiningEnemy();
  // The wave grouping node of the area (characters or action points), or null.
  CTWorldNode* FindWaveNode(int32_t wave, bool characters) const;

  // --- Fields, in order ---------------------------------------------------------------
  int32_t modeKind = ACTIONMODE_NONE;
  int32_t takeCover = 1;
  ZVector coverPosition{0, 0, 0, 1};
  ZVector coverDirection{0, 0, 0, 1};
  HidingPointEntity* currentCover = nullptr;
  int32_t popSide = 0;
  int32_t coverType = 0;
  int32_t heroPoppedOut = 0;
  uint8_t leanBits = 0;
  HidingPointEntity* targetCover = nullptr;
  uint8_t zoomed = 0;
  float breathePhase = 0.0f;
  const ZAnimSegment* leanSegments[4] = {};
  ZActor* coverMarkerModel = nullptr;
  ZActor* targetMarkerModel = nullptr;
  ZActorInstance* targetMarker = nullptr;
  float searchTimer = 0.0f;
  int32_t bossFight = 0;
  float leanWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float stickMagnitude = 0.0f;
  int32_t movingToCover = 0;
  int32_t heroActivity = COVER_RESTING;
  float timeOut = 0.0f, timeHidden = 0.0f;
  int32_t inCover = 1;
  int32_t waveCount = 0;
  int32_t currentWave = 0;
  int32_t waveEnemies[kMaxActionWaves] = {};
  int32_t totalEnemies = 0;
  int32_t waveActive[kMaxActionWaves] = {};
  CTWorldNode* areaNode = nullptr;
  WorldSectorBaseBase* areaSector = nullptr;
  int32_t rolled = 0;
  int32_t farStart = 0;
  int32_t leaderPathGroup = 0;
  CharacterEntity* bossCharacter = nullptr;
  uint8_t pokeDone = 0;
  int32_t hopSide = 2;
  float timeAtCover = 0.0f;

  // The markers of the points (made on first use, kept with the mode).
  std::vector<std::pair<HidingPointEntity*, ZActorInstance*>> pointMarkers;
  // The characters whose kill was reported (when the AI keeps no flag).
  std::vector<CharacterEntity*> reportedKills;
};

// The current level world's mode (null while no world has one).
extern ActionPointMode* TheActionPointMode;

// The wave name hashes (action points, characters), filled by BuildWaveNames.
extern uint32_t WaveActionPointNames[kMaxActionWaves];
extern uint32_t WaveCharacterNames[kMaxActionWaves];

// Developer settings of the action mode (the main game state's debug pages).
struct ActionModeSettings {
  int32_t invincibleWhenHiding = 0;
  float xInputDamping = 0.3f;
  float yInputDamping = 0.3f;
  float bias = 0.7f;
  float fovLerpSpeed = 0.3f;
  int32_t holdDirToPopOut = 1;
  int32_t usePcAnalogueStick = 0;
  float mouseControlVal = 1.0f;
};
extern ActionModeSettings TheActionModeSettings;

// What the hero-in-cover code, the boss requests and the stage offer the mode
// (each null until its system exists; the mode goes on without it).
struct ActionModeHooks {
  // Ends the hero's pop-out (the hero-in-cover code).
  void (*endPopOut)(ActionPointMode* mode) = nullptr;
  // The boss's phase (its controller's roleVariant) and its request's far-cover flag.
  int32_t (*bossRoleVariant)(CharacterEntity* boss) = nullptr;
  bool (*bossFarCover)(CharacterEntity* boss) = nullptr;
  // The current act and stage (a boss fight never ends in act 1 stage 3 and act 5 stage 2).
  void (*currentActStage)(int32_t* act, int32_t* stage) = nullptr;
  // Whether the overlays are hidden (developer switch) or a cut-scene runs.
  bool (*hideOverlays)() = nullptr;
  bool (*gamePaused)() = nullptr;
  // The AI's killReported flag of a character (null: the mode remembers the
  // characters it was told of itself).
  uint8_t* (*killReportedFlag)(CharacterEntity* character) = nullptr;
};
extern ActionModeHooks TheActionModeHooks;

// Whether the target marker sits at the hero's height (once in cover in an
// action mode) rather than at the point's own height.
bool TargetMarkerAtHeroHeight(int32_t modeKind, int32_t heroRunning);

// The kill or surrender of a character reported to the running waves, once per
// character: only while waves run (kind 1 or 2), for a character that is part
// of the action mode, when killReported (the AI's flag; null: the mode's own
// record) is clear; sets it. The AI's entries into Dying and Surrender call it
// with their flag; a retiring character reaches it through reportWaveKill.
void ReportActionWaveKill(CharacterEntity* character, uint8_t* killReported);

// Fills the heroes', characters' and firing's hooks that ask the mode
// (active, kind, popped out, pop state, standing cover, activation by the
// action button, boss fight, a retired enemy's wave report, waves running).
// The stage calls it once at start-up.
void InstallActionPointModeHooks();
