// CAIBase: the brain of every character the player does not steer (enemies,
// bystanders and police, the hero the player does not control, bosses). It
// keeps the AI state machine (AIState) with its sub-state (AIInternalState),
// the perception record, the target and aim point, the action point it holds,
// the decision array, the hit record, the speech queue and the start delay.
// It never moves the body itself: every bodily action goes out as a request
// to the character's request object, which plays the animations.
//
// The files: aibase.cpp (construction, Init, Update, state changes, timers),
// aidecision.cpp (decision scoring and the point tests), aistate.cpp (the
// states outside cover), aistate_cover.cpp (Action and Hide), aiclasses.cpp
// (CAIBuddy, CAIEnemy, CAINPC), aibrain.cpp (what the character asks of its
// controller, and the maker of controllers and request objects).
//
// The controller calls the AI's own systems (perception, senses, tables, the
// action-point mode, speech) directly; what only the stage knows it asks
// through AIStage (below).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/characters/characterbrain.h"
#include "game/shell/gameentity.h"

class CharacterEntity;
class CCharacterRequest;
class CAIPerception;
class CThoughtBubble;
class CStatusIcon;
class HidingPointEntity;
class SplineEntity;
class CTWorldNode;
class WorldSectorBaseBase;
struct AIBurstTable;

enum AIState : int32_t {
  AI_NONE = 0,
  AI_IDLE = 1,
  AI_FOLLOWPATH = 2,
  AI_ACTION = 3,
  AI_FREEROAM = 4,
  AI_COLLECTWEAPON = 5,
  AI_DYING = 6,
  AI_PATROL = 7,
  AI_UNNAMED8 = 8,
  AI_UNNAMED9 = 9,
  AI_SEARCH = 10,
  AI_SURRENDER = 11,
  AI_HIDE = 12,
  AI_RELATIVEFOLLOWPATH = 13,
  AI_ANIMATE = 14,
  AI_SHOOTDEAD = 15,
  AI_STATE_COUNT = 16,
};
// The debug names of the 16 states ("None", "Idle", "FolPath", ...).
extern const char* const AIStateNames[AI_STATE_COUNT];
// The debug name of any state number ("?" outside 0-15).
const char* AIStateName(int32_t state);
// A level's start delay (seconds) as the AI counts it: no number is none, and
// at most a day, which a frame's time still counts down.
float BoundedStartDelay(float seconds);

enum AIInternalState : int32_t {
  AIS_NONE = 0,
  AIS_UNDERCOVER = 1,
  AIS_SHOOTING = 2,
  AIS_WAITING = 3,
  AIS_MOVING = 4,
  AIS_LOOKING = 5,
  // Stands in the field only for one reload call of the AI-driven hero in Hide.
  AIS_HIDE_RELOAD = 6,
};

// Pop sides of ChoosePopSide.
enum : int32_t { POP_NONE = -1, POP_ANY = 0, POP_LEFT = 1, POP_RIGHT = 2, POP_UP = 3 };

// Speech events the controllers queue.
enum : int32_t {
  AISPEECH_ACTION = 0,
  AISPEECH_ALERT = 3,
  AISPEECH_OFFENSIVE = 5,
  AISPEECH_COVER = 6,
  AISPEECH_CLOSE = 7,
  AISPEECH_DIE = 9,
  AISPEECH_HIT = 10,
  AISPEECH_SEARCH = 14,
  AISPEECH_TAUNT = 15,
};

// Roles by which points are meant for someone (the points' m_whoFor).
enum : int32_t { AIROLE_HERO = 0, AIROLE_NPC = 1, AIROLE_ENEMY = 2, AIROLE_AIHERO = 3, AIROLE_NONE = -1 };

constexpr int32_t kAIMaxPoints = 41;
constexpr int32_t kAIMaxPointPaths = 3;
constexpr int32_t kAIScoreCount = 44;

struct AIPointEntry {
  HidingPointEntity* point = nullptr;
  int32_t pathCount = 0;
  SplineEntity* paths[kAIMaxPointPaths] = {};
};

class CAIBase : public GameEntity, public CharacterBrain {
 public:
  explicit CAIBase(CharacterEntity* character);
  ~CAIBase() override;

  // --- What the character asks of its controller (aibrain.cpp) ----------------
  void Think(int32_t perceive) override;
  void DrawThoughts() override;
  void DrawStatus() override;
  void Rethink() override;
  void SetThinking(int32_t on) override;
  int32_t CurrentState() const override;
  void EnterCombat() override;
  void LeaveCombat() override;
  void FollowPathAgain() override;
  void NoteActionModeStart() override;
  void SendToState(int32_t newState) override;
  void NoteDamage(GameEntity* attacker, const ZVector& position, int32_t record, float damage) override;
  void ForceState(int32_t state) override;
  void PostSpeechEvent(int32_t event) override;
  ZVector AimPoint() const override { return aimPoint; }
  void NoteNearMiss(const ZVector& at) override {
    ++nearMissCount;
    nearMissPosition = at;
  }
  int32_t DebugLines(char (*lines)[160], int32_t capacity) const override;

  // --- Virtual operations, in slot order --------------------------------------
  void Render() override {}
  virtual void UpdateStatusIcon();
  virtual void ResetDecisions();
  virtual void Init(int32_t startState);
  virtual void Update(int32_t perceive);
  virtual void ToggleProvoked();
  virtual void UpdateTimers();
  virtual int32_t ChoosePopSide(HidingPointEntity* point);
  virtual void UpdateFollowPath();
  virtual void UpdateAction();
  virtual void UpdateRelativeFollowPath() {}
  virtual void EnterFollowPath();
  virtual void EnterAction();
  virtual void EnterRelativeFollowPath() {}
  virtual int32_t FindRoutePoint(ZVector* out, const ZVector* from, const ZVector* to, const ZVector* next,
                                 int32_t ignored, int32_t* steps, int32_t endState);
  virtual bool ShouldAttackHero();
  virtual bool CanUseActionPoint(HidingPointEntity* point);
  virtual int32_t SelectTarget() { return 1; }
  virtual bool InActionWaveMode();

  // --- State machine (aibase.cpp) ---------------------------------------------
  void ChangeState(int32_t newState);
  int32_t ChangeInternalState(int32_t subState, float value);
  void ForceDestinationActionPoint(HidingPointEntity* point);
  void SetActionPoint(HidingPointEntity* point);
  bool IsActive();
  // True: go on with this frame; false: the start delay still runs.
  bool UpdateStartDelay();
  void ClearFrameEvents();
  void LoadRoleTable();
  int32_t GetPopFlags(int32_t* outLeft, int32_t* outRight, int32_t* outUp);
  // Sets provoked to a value (toggles when it differs). The speech code's
  // shot step provokes a character shot more than once.
  void SetProvoked(int32_t value);
  // The combat start of the character (the level's start point) and its stop.
  void StartCombat();
  void StopCombat();
  // The character's assigned path was replaced: the walk restarts.
  void RestartPath();
  // The action-point mode disabled the points of a wave.
  void FlagActionModeStart();
  // Releases the action point (occupied flag and occupant) and, with forget, drops it.
  void ReleaseActionPoint(bool forget);
  // Takes a point: it becomes the action point and is marked occupied by the character.
  void OccupyActionPoint(HidingPointEntity* point);

  // --- Decisions (aidecision.cpp) ---------------------------------------------
  bool IsDecisionDue();
  void MakeDecision();
  void MakeWaveDecision();
  void ChooseDecision();
  void AdjustDecisionScores();
  void PickBestOption();
  void ApplyActionDecision(bool pointWon);
  void ApplyFreeRoamDecision(bool pointWon);
  void PrintDecisionArray();
  void ClearDecisionArray();
  int32_t FindConnectingPaths(HidingPointEntity* point, SplineEntity** out);
  bool FindNearbyPath();
  // The role by which points are chosen (AIROLE_*), -1 for none.
  int32_t PointRole() const;
  void CollectCoverPoints(int32_t role);
  void CollectWavePoints(int32_t role);
  void ScorePointsBase();
  void ScoreThreats();
  void ScorePointsByDistance(bool forced);
  void ScoreTargetRequest();
  void ScoreOwnCondition();
  // Applies a role-table row: Shoot += R(r,4), Duck += R(r,5), points += R(r,1) or R(r,3).
  void ApplyRoleRow(int32_t row);
  float& DuckScore() { return scores[pointCount]; }
  float& ShootScore() { return scores[pointCount + 1]; }
  float& RunScore() { return scores[pointCount + 2]; }

  // --- States outside cover (aistate.cpp) -------------------------------------
  void EnterState(int32_t state);
  void LeaveState(int32_t newState);
  void UpdateState();
  void EnterNone();
  void UpdateNone();
  void EnterIdle();
  void UpdateIdle();
  void OnPathEnd();
  void EnterFreeRoam();
  void UpdateFreeRoam();
  void EnterDying();
  void EnterPatrol();
  void UpdatePatrol();
  void EnterSearch();
  void UpdateSearch();
  void EnterSurrender();
  void UpdateSurrender();
  void EnterAnimate();
  void UpdateAnimate();
  void EnterShootDead();
  void UpdateShootDead();

  // --- Cover combat (aistate_cover.cpp) ----------------------------------------
  bool SnapToActionPoint();
  void CoverToCover(HidingPointEntity* point, SplineEntity* path);
  void ReleaseWavePoint();
  void EnterHide();
  void UpdateHide();
  bool HasPassedPoint(const ZVector& start, const ZVector& point);
  bool IsPointBehind(const ZVector& point, const ZVector& reference, bool forward);
  bool IsBetween(const ZVector& a, const ZVector& b, const ZVector& c);
  bool IsPointNearOrBehind(const ZVector& point);

  // --- Senses, targeting, aiming, speech (aisenses_ai.cpp) --------------------
  void UpdateSight();
  void UpdateHearing();
  void RefreshTarget();
  void UpdateAimPoint();
  void BlendAimPoint(float dt);
  bool IsLineOfFireClear();
  void UpdateSpeech();
  void QueueSpeechEvent(int32_t event);
  int32_t NextRandom();

  // --- Helpers --------------------------------------------------------------
  // The request object of the character (null until it exists).
  CCharacterRequest* Request() const;
  // Role-table cell R(row, column) of the character's kind and attribute cell
  // A(column) of attributeRow (0 without a table).
  float RoleCell(int32_t row, int32_t column) const;
  float AttributeCell(int32_t column) const;
  bool IsEnemy() const;
  bool IsNPC() const;
  bool IsHero() const;
  bool IsBoss() const;
  // The AI-driven hero (a hero that the player does not control).
  bool IsAIHero() const;
  bool IsStartSniping() const;
  // Whether the point is an action point and its open flag (m_type neither 0 nor 1).
  static bool IsActionPointEntity(const HidingPointEntity* point);
  static bool IsOpenPoint(const HidingPointEntity* point);
  static ZVector PointPosition(const HidingPointEntity* point);
  static ZVector PointFacing(const HidingPointEntity* point);
  ZVector Position() const;
  SplineEntity* AssignedPath() const;

  // --- Fields, in order -------------------------------------------------------
  ZVector turnToPoint{0, 0, 0, 1};
  uint8_t turnToPending = 0;
  int32_t endOfPathState = AI_NONE;
  ZVector pathOffset{0, 0, 0, 1};
  float pathParameter = 0.0f;
  float pathCheckTimer = 0.0f;
  uint8_t pathEnded = 0;
  uint8_t attackWhileWalking = 0;
  uint8_t pathDirection = 0;
  float shootTime = 0.0f;
  float hideTime = 0.0f;
  float settleTime = 0.0f;
  float waveShootTime = 0.0f;
  uint8_t killReported = 0;
  uint8_t atActionPoint = 0;
  uint8_t mayLeavePoint = 0;
  uint8_t firstDecision = 0;
  int32_t wave = 0;
  ZVector actionEntryPosition{0, 0, 0, 1};
  float sniperLookTimer = 0.0f;
  float freeRoamCheckTimer = 0.0f;
  float freeRoamTime = 0.0f;
  float lostSightTime = 0.0f;
  uint8_t lostSightArmed = 0;
  int32_t lookPhase = 0;
  float patrolLookTimer = 0.0f;
  float relPathTimer = 0.0f;
  int32_t relHeroNear = 0;
  int32_t relHold = 0;
  int32_t relPathEnd = 0;
  int32_t relIdleRequested = 0;
  int32_t followTargetByte = 0;
  float alertTime = 0.0f;
  int32_t alertLevel = 0;
  CharacterEntity* alertTarget = nullptr;
  int32_t searchLooked = 0;
  float hidePeekTimer = 0.0f;
  float previousPointTimer = 0.0f;
  uint8_t shotFromHide = 0;
  float surrenderTime = 0.0f;
  int32_t surrendering = 0;
  int32_t speechPending = 0;
  float speechGapTimer = 0.0f;
  int32_t speechEvent = 0;
  int32_t saidNearDeath = 0;
  const AIBurstTable* burstTable = nullptr;
  HidingPointEntity* actionPoint = nullptr;
  HidingPointEntity* previousActionPoint = nullptr;
  int32_t bossDamageCount = -1;
  int32_t bossDamageLimit = -1;
  int32_t shootDeadReturnState = AI_NONE;
  CharacterEntity* character = nullptr;
  CAIPerception* perception = nullptr;
  int32_t state = AI_NONE;
  int32_t previousState = AI_NONE;
  int32_t startState = AI_NONE;
  int32_t pendingState = AI_NONE;
  int32_t internalState = AIS_NONE;
  float internalValue = 0.0f;
  int32_t urgency = 2;
  int32_t provoked = 0;
  int32_t kind = 0;
  int32_t attributeRow = 0;
  int32_t roleVariant = 0;
  int32_t active = 0;
  int32_t savedCollisionValue = 0;
  float startDelay = 0.0f;
  float decisionTimer = 0.0f;
  uint8_t decidedOnce = 0;
  uint8_t provokedActive = 0;
  uint8_t engaged = 0;
  uint8_t wasEngaged = 0;
  int32_t decisionBonus = 0;
  // The target record (the request objects read it from here on).
  uint8_t hasTarget = 0;
  uint8_t shootRequested = 0;
  ZVector aimPoint{0, 0, 0, 1};
  ZVector aimTarget{0, 0, 0, 1};
  ZVector aimError{0, 0, 0, 1};
  float aimSpread = 0.0f;
  void* aimNode = nullptr;
  ZVector aimBonePosition{0, 0, 0, 1};
  CharacterEntity* target = nullptr;
  // The hit record.
  uint8_t hitCount = 0;
  GameEntity* hitAttacker = nullptr;
  ZVector hitPosition{0, 0, 0, 1};
  ZVector hitDirection{0, 0, 0, 1};
  int32_t hitDamage = 0;
  float hitReactTimer = 0.0f;
  CThoughtBubble* thoughtBubble = nullptr;
  CStatusIcon* statusIcon = nullptr;
  // The per-frame perception record (ClearFrameEvents keeps the sight flags and the recheck timer).
  int32_t nearMissCount = 0;
  ZVector nearMissPosition{0, 0, 0, 1};
  ZVector heardEventPosition{0, 0, 0, 1};
  uint8_t wasHit = 0;
  uint8_t seesControlledHero = 0;
  uint8_t seesOtherHero = 0;
  uint8_t targetVisible = 0;
  uint8_t reservedByte = 0;
  float reservedFloat = 0.0f;
  float sightRecheckTimer = 0.0f;
  // The decision array.
  int32_t pointCount = 0;
  float scores[kAIScoreCount] = {};
  AIPointEntry points[kAIMaxPoints];
  int32_t chosenIndex = 0;
  uint8_t decisionsDirty = 0;
  uint8_t pointsChanged = 0;
  uint8_t perceiveFrame = 0;
  uint8_t firingOnTheMove = 0;
  uint8_t iconPending = 0;
  uint8_t roleTableLoaded = 0;
  HidingPointEntity* forcedActionPoint = nullptr;
  int32_t speechSpeaker = 0;
  ZVector hideStartPosition{0, 0, 0, 1};
  float sniperRetargetTimer = 0.0f;
  int32_t partnerKind = 0;
};

// What the AI asks of the stage: whether the level's sniper mode is on (a
// level action sets it), the camera's look-at point where someone
// dies or gives up, and whether its developer switch hides the overlays. The
// stage hands its one over at start-up (SetAIStage); without one (the
// default: unit tests, the editor) no sniper mode runs, no look-at point is
// added and no overlay is hidden.
class AIStage {
 public:
  virtual bool SniperMode() const = 0;
  virtual void AddLookAtPoint(const ZVector& position, int32_t kind) = 0;
  // The developer's switch that hides the overlays (the action mode's
  // markers with them).
  virtual bool OverlaysHidden() const = 0;

 protected:
  ~AIStage() = default;
};
void SetAIStage(AIStage* stage);
AIStage* TheAIStage();
// The stage's sniper mode (false without a stage).
bool AISniperMode();

// Developer switch: the decisions print their arrays.
extern int32_t AIPrintDecisions;

// The maker of the characters' controllers (by role), request objects (by
// kind) and non-playable people (bosses first, then enemies and NPCs); the
// stage hands it to the characters (SetCharacterControllers) at start-up.
CharacterControllers& AIControllers();
// Whether the level's action mode runs a boss fight (false without a mode;
// actionpointmode.cpp).
bool BossFightRuns();
// A level's start or end: the controllers' shared state of one level (which
// paths are being walked) is forgotten. The stage calls it with the world's
// construction.
void ResetAIControllersForLevel();
