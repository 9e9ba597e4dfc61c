// The controller's frame, its state changes and its timers.
#include "game/ai/aibase.h"

#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/aiattributes.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aiperception.h"
#include "game/ai/aisenses.h"
#include "game/ai/npcentity.h"
#include "game/ai/npcspeech.h"
#include "game/ai/airoletables.h"
#include "game/ai/request.h"
#include "game/ai/thoughtbubble.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/package.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"

using namespace aiutil;

namespace {
// Drives one character's AI frame by frame: Update passes the activity and start delay gates,
// counts timers down, senses, decides, applies a pending state change, aims, and then runs speech
// and the current state. Init must come first, since it creates the perception and sets the first
// pending state. States change through ChangeState, which pairs leaving the old state with
// entering the new one. Action points are shared between characters, so the occupied flag and
// occupant on a point must stay in step with the actionPoint held here.
AIStage* stage = nullptr;
}  // namespace
void SetAIStage(AIStage* s) { stage = s; }
AIStage* TheAIStage() { return stage; }
bool AISniperMode() { return stage != nullptr && stage->SniperMode(); }
int32_t AIPrintDecisions = 0;

const char* const AIStateNames[AI_STATE_COUNT] = {
    "None", "Idle", "FolPath", "Action!", "FreeRm",     "ColWeap", "Dying",   "Patrol",
    "? 8",  "? 9",  "Search",  "Surrend", "Hide", "RelFolPath", "Animate", "ShootDead",
};

const char* AIStateName(int32_t state) {
  return state >= 0 && state < AI_STATE_COUNT ? AIStateNames[state] : "?";
}

namespace {
// States without handlers: 5, 8, 9 and anything outside 0-15.
bool isHandledState(int32_t state) {
  // Used just to decide on a warning; the state change itself goes ahead either way.
  return state >= 0 && state < AI_STATE_COUNT && state != AI_COLLECTWEAPON && state != AI_UNNAMED8 &&
         state != AI_UNNAMED9;
}
}  // namespace

CAIBase::CAIBase(CharacterEntity* owner) : GameEntity("CharAI"), character(owner) {
  urgency = 2;
  bossDamageCount = -1;
  bossDamageLimit = -1;
  // A null owner is tolerated here with kind 0, but Init reads the character without a test and
  // needs a real one.
  const int32_t k = owner != nullptr ? owner->kind : 0;
  kind = k;
  speechSpeaker = LoadSpeakerBankOfKind(k);
  burstTable = AIBurstTableFor(k);
}

CAIBase::~CAIBase() {
  delete thoughtBubble;
  delete perception;
  delete statusIcon;
}

void CAIBase::UpdateStatusIcon() {
  // Update sets iconPending, so the icon is drawn at most once for each update that ran to its
  // end, and not while the character is inactive.
  if (iconPending && statusIcon != nullptr) statusIcon->Render();
  iconPending = 0;
}

void CAIBase::ResetDecisions() {
  // The dirty mark stays set until Update has gone through its decision step, which clears it.
  decisionsDirty = 1;
  hasTarget = 0;
  shootRequested = 0;
  aimPoint = aimTarget = aimError = aimBonePosition = ZVector{0, 0, 0, 1};
  aimSpread = 0.0f;
  aimNode = nullptr;
  target = nullptr;
  hitCount = 0;
  hitAttacker = nullptr;
  hitPosition = hitDirection = ZVector{0, 0, 0, 1};
  hitDamage = 0;
  hitReactTimer = 0.0f;
  nearMissCount = 0;
  nearMissPosition = heardEventPosition = ZVector{0, 0, 0, 1};
  wasHit = seesControlledHero = seesOtherHero = targetVisible = reservedByte = 0;
  reservedFloat = 0.0f;
  sightRecheckTimer = 0.0f;
  ClearDecisionArray();
  speechPending = 0;
  speechGapTimer = 0.0f;
  speechEvent = 0;
  saidNearDeath = 0;
  bossDamageCount = -1;
  bossDamageLimit = -1;
}

float BoundedStartDelay(float seconds) {
  // The frames count the delay down: one that is no number, or so large that
  // a frame's time no longer lowers it, would hold the character (and a wave
  // that counts him) for ever.
  constexpr float kLongestStartDelay = 86400.0f;
  // NaN is the one value that differs from itself, so it becomes 0. A delay of 100000 becomes
  // 86400, while a negative one passes unchanged and counts as no delay in UpdateStartDelay.
  if (!(seconds == seconds)) return 0.0f;
  return seconds > kLongestStartDelay ? kLongestStartDelay : seconds;
}

void CAIBase::Init(int32_t start) {
  startState = pendingState = start;
  kind = character->kind;
  const texp_CharacterEntity* props = character->Properties();
  attributeRow = props != nullptr ? props->m_characterAttributeType : 0;
  if (const texp_NonPlayableEntity* np = NonPlayableProps(character)) {
    endOfPathState = np->m_endOfFollowPathState;
    const bool partOfAction = np->m_partOfActionMode != 0;
    if (partOfAction) wave = props->m_wave;
    if (partOfAction && !np->m_availableOutsideActionMode && (character->kindFlags & (EKF_NPC | EKF_ENEMY)))
      character->m_flags &= ~uint32_t(CTNODE_ENABLED);
    startDelay = BoundedStartDelay(np->m_timeTillStart);
    // Written as a negated equality so that NaN, which equals nothing, also reaches the warning.
    if (!(startDelay == np->m_timeTillStart))
      zkPrintf("*** WARNING *** %s: start delay %g out of range, %g used\n", character->m_name,
               double(np->m_timeTillStart), double(startDelay));
    // UpdateStartDelay clears these same two bits once the delay has run out. Characters of a wave
    // other than 0 get them even without a delay.
    if ((startDelay > 0.0f && !IsHero()) || (partOfAction && props->m_wave != 0)) character->renderFlags = 3;
    if (partOfAction || start == AI_HIDE) {
      // The cast gives null for an empty reference or another kind of node, and actionPoint is
      // then null too. A real point is reserved at once, so that other characters find it taken
      // before this one has started.
      auto* point = dynamic_cast<HidingPointEntity*>(np->m_startDirectlyInActionPoint.node);
      actionPoint = point;
      if (point != nullptr) {
        point->occupied = 1;
        point->occupant = character;
      }
      if (partOfAction) mayLeavePoint = np->m_stayAtActionPoint ? 0 : 1;
    }
  }
  firstDecision = 1;
  pathDirection = 1;
  pathParameter = 0.0f;
  decisionTimer = 5.0f * Unit();
  // Kept if Init runs again, so the object is created once and deleted in the destructor.
  if (perception == nullptr) perception = new CAIPerception(character);
  // The AI-driven hero sees farther.
  if (IsHero()) perception->viewRange += 500.0f;
  if (character->model != nullptr && thoughtBubble == nullptr) thoughtBubble = new CThoughtBubble(character);
  active = 1;
  sector = character->sector;
  speechGapTimer = 2.0f + 2.0f * Unit();
  LoadRoleTable();
}

void CAIBase::Update(int32_t perceive) {
  // Stored for UpdateTimers, which resets the sight flags only on a frame that also looks.
  perceiveFrame = uint8_t(perceive);
  firingOnTheMove = 0;
  engaged = 0;
  wasEngaged = 0;
  // Must come before IsActive, which refuses to run until the role table counts as loaded.
  LoadRoleTable();
  // An early return leaves timers, pending state and frame events untouched, so the character
  // resumes where it stopped.
  if (!IsActive() || !UpdateStartDelay()) return;
  UpdateTimers();
  // A dying character no longer senses, decides or takes a pending state, but its speech and state
  // handling below still run.
  if (state != AI_DYING) {
    // A disabled target is dropped before the sight test and the aiming can use it, and another is
    // looked for right away.
    if (target != nullptr && !target->IsEnabled()) {
      target = nullptr;
      targetVisible = 0;
      hasTarget = 0;
      RefreshTarget();
    }
    if (perceive) {
      // A half angle of pi covers the full circle, so a sniper sees in all directions. Both values
      // are set before the eye is updated, so they hold for this frame's sight test.
      if (IsStartSniping() && perception != nullptr) {
        perception->viewRange = 100000.0f;
        perception->viewHalfAngle = 3.1415927f;
      }
      if (perception != nullptr) perception->UpdateEye();
      UpdateSight();
    }
    UpdateHearing();
    if (target != nullptr && target->ai != nullptr && target->ai->state == AI_DYING) decisionsDirty = 1;
    // In states other than AI_FREEROAM outside wave mode nothing is decided, yet the target is
    // refreshed and the timer starts again.
    if (IsDecisionDue()) {
      RefreshTarget();
      if (InActionWaveMode())
        MakeWaveDecision();
      else if (state == AI_FREEROAM)
        MakeDecision();
      decisionsDirty = 0;
      decidedOnce = 1;
      decisionTimer = 5.0f * Unit();
    }
    // Applied after the decision and before aiming, so a state left pending by Init or by a
    // postponed change is in force when UpdateState runs below.
    if (pendingState != AI_NONE) ChangeState(pendingState);
    UpdateAimPoint();
    BlendAimPoint(FrameSeconds());
  }
  UpdateSpeech();
  // An enemy that gives up gets the icon that shows its arrest over its head
  // (and its execution, should it be shot afterwards).
  if (statusIcon == nullptr && state == AI_SURRENDER && IsEnemy()) statusIcon = new CStatusIcon(character);
  if (statusIcon != nullptr) statusIcon->Update(state, FrameSeconds());
  UpdateState();
  // Events collected on frames without perception survive until the next perceiving one. In
  // AI_ACTION they are left standing here.
  if (state != AI_ACTION && perceive) ClearFrameEvents();
  if (engaged) wasEngaged = 1;
  iconPending = 1;
}

bool CAIBase::IsActive() {
  if (!roleTableLoaded) return false;
  // Waits for the attribute table if a loader exists; without a loader there is nothing to wait
  // for.
  if (TheAILevelAttributes != nullptr && !TheAILevelAttributes->loaded) return false;
  if (!active) return false;
  if (CutsceneActive) return false;
  CharacterEntity* hero = ControlledHero();
  if (hero != nullptr) {
    const float far = TheGameSettings != nullptr ? TheGameSettings->farClip : 40000.0f;
    // Squared lengths avoid a square root. With the fallback of 40000, a character farther than
    // that from the controlled hero stands still; without a hero the distance is not tested.
    if (DistSq(Position(), hero->transform.position) > far * far) return false;
  }
  if (const texp_NonPlayableEntity* np = NonPlayableProps(character)) {
    if (np->m_partOfActionMode && !np->m_availableOutsideActionMode &&
        !(WaveActive(wave)))
      return false;
  }
  return true;
}

// Returns true only when no delay was left on entry. With 0.02 left and a frame of 0.03 the delay
// drops to -0.01 and the character is shown, but the result is still false, so it first acts on
// the next update.
bool CAIBase::UpdateStartDelay() {
  if (startDelay <= 0.0f || IsHero()) return true;
  bool counts = true;
  if (const texp_NonPlayableEntity* np = NonPlayableProps(character)) {
    if (np->m_partOfActionMode && !np->m_availableOutsideActionMode) {
      // For a character bound to the action mode the delay counts from the start of its wave, not
      // from the start of the level.
      counts = WavesRun() && WaveActive(wave);
    }
  }
  if (counts) {
    startDelay -= FrameSeconds();
    // Hidden and still until the delay has run out.
    if (startDelay <= 0.0f) character->renderFlags &= uint8_t(~3u);
  }
  return false;
}

void CAIBase::ClearFrameEvents() {
  nearMissCount = 0;
  nearMissPosition = ZVector{0, 0, 0, 1};
  heardEventPosition = ZVector{0, 0, 0, 1};
  wasHit = 0;
  reservedByte = 0;
  reservedFloat = 0.0f;
}

void CAIBase::LoadRoleTable() {
  if (roleTableLoaded) return;
  // The tables come with the level world's global package; outside a level
  // world (unit tests, the editor) there is nothing to wait for.
  if (CurrentWorld != nullptr) {
    CPackage* global = CurrentWorld->globalPackage;
    // Returns without setting the flag, so each update asks again until the global package is in.
    if (global == nullptr || !global->IsLoaded()) return;
    if (TheAIRoleTableSystem != nullptr) TheAIRoleTableSystem->EnsureRoleTable(kind, roleVariant, global->handle);
  }
  roleTableLoaded = 1;
}

void CAIBase::ToggleProvoked() {
  provoked = provoked ? 0 : 1;
  // Enemies can be provoked too, but provokedActive is raised just for heroes and NPCs.
  provokedActive = (provoked == 1 && (IsHero() || IsNPC())) ? 1 : 0;
}

void CAIBase::SetProvoked(int32_t value) {
  // Expects 0 or 1, because a difference flips the flag and does not store the value.
  if (provoked != value) ToggleProvoked();
}

void CAIBase::UpdateTimers() {
  const float dt = FrameSeconds();
  if (hitReactTimer > 0.0f) hitReactTimer -= dt;
  if (state == AI_ACTION) {
    // Shooting time is used up only at the point and only by a character that may leave it; one
    // told to stay keeps its full time. Hide time stands still while shooting.
    if (atActionPoint) {
      if (mayLeavePoint) shootTime -= dt;
      settleTime -= dt;
    }
    if (internalState != AIS_SHOOTING) hideTime -= dt;
  } else if (state == AI_FOLLOWPATH) {
    pathCheckTimer -= dt;
  } else if (state == AI_RELATIVEFOLLOWPATH) {
    relPathTimer -= dt;
  }
  decisionTimer -= dt;
  if (internalValue > 0.0f) internalValue -= dt;
  alertTime -= dt;
  // An alertTime of 3 gives level 2, exactly 2 gives level 1, and 0 or less gives level 0. At 4 or
  // more no branch applies and the level keeps its last value until the time has run down.
  if (alertTime > 2.0f && alertTime < 4.0f)
    alertLevel = 2;
  else if (alertTime > 0.0f && alertTime <= 2.0f)
    alertLevel = 1;
  else if (alertTime <= 0.0f)
    alertLevel = 0;
  speechGapTimer -= dt;
  if (internalState == AIS_SHOOTING && InActionWaveMode()) waveShootTime -= dt;
  if (IsStartSniping()) sniperLookTimer -= dt;
  if (state == AI_HIDE) hidePeekTimer -= dt;
  if (state == AI_FREEROAM) {
    freeRoamTime -= dt;
    if (lostSightArmed) lostSightTime -= dt;
  }
  sightRecheckTimer -= dt;
  // A hero still in view then counts as newly seen by the next sight test.
  if (sightRecheckTimer <= 0.0f && perceiveFrame) seesControlledHero = seesOtherHero = 0;
  previousPointTimer -= dt;
  // The point left last is remembered only for this time, then forgotten.
  if (previousPointTimer <= 0.0f) previousActionPoint = nullptr;
}

bool CAIBase::InActionWaveMode() {
  return WavesRun();
}

void CAIBase::ChangeState(int32_t newState) {
  // Without a character, a request object or the active flag the change is parked, and a later
  // Update tries it again.
  if (character == nullptr || character->request == nullptr || !active) {
    pendingState = newState;
    return;
  }
  // LeaveState switches on the old state, so it must run before the new one is stored. Entering
  // the same state again runs both handlers but keeps previousState.
  LeaveState(newState);
  if (newState != state) previousState = state;
  state = newState;
  EnterState(newState);
  // Cleared last, so anything EnterState writes to pendingState is dropped.
  pendingState = AI_NONE;
}

void CAIBase::LeaveState(int32_t newState) {
  switch (state) {
    case AI_FOLLOWPATH:
      // A later path run starts from the beginning and forwards, and the path is given free.
      pathDirection = 1;
      pathParameter = 0.0f;
      SetPathInUse(AssignedPath(), false);
      break;
    case AI_ACTION:
    case AI_HIDE:
      // AI_ACTION and AI_HIDE share the point, so going from one to the other keeps it. On any
      // other change the reservation is given up, but bosses and heroes still remember which point
      // it was.
      if (actionPoint != nullptr && newState != AI_ACTION && newState != AI_HIDE)
        ReleaseActionPoint(!IsBoss() && !IsHero());
      break;
    case AI_ANIMATE:
      character->collisionFlags = uint32_t(savedCollisionValue);
      // Forced on after restoring, so the character collides again whatever the saved value held.
      character->collisionFlags |= CF_COLLIDABLE | CF_SWEPT;
      break;
    default:
      if (!isHandledState(state)) zkPrintf("*** WARNING *** Unhandles state in CAIBase::ChangeState\n");
      break;
  }
}

// Returns 0 only when going under cover fails because there is no request object or it turns the
// hide down. The sub-state and its value are already stored by then, so a caller must handle the 0
// itself.
int32_t CAIBase::ChangeInternalState(int32_t subState, float value) {
  if (internalState > AIS_LOOKING) zkPrintf("*** WARNING *** Unhandled state in CAIBase::ChangeInternalState\n");
  internalState = subState;
  internalValue = value;
  character->collisionFlags |= CF_MOVING;
  CCharacterRequest* req = Request();
  switch (subState) {
    case AIS_UNDERCOVER:
      // With no point to hide at, the character idles where it stands. The moving flag set above
      // is taken back, and this counts as success.
      if (actionPoint == nullptr) {
        if (req != nullptr) req->RequestIdle();
        character->collisionFlags &= ~uint32_t(CF_MOVING);
        return 1;
      }
      return req != nullptr && req->RequestHide(actionPoint, nullptr) ? 1 : 0;
    case AIS_SHOOTING:
      // This kind keeps its target and its firing flag if it is already firing; others stop and
      // pick a target afresh.
      if (!(kind == CK_SOLENKA && req != nullptr && req->firing)) {
        if (req != nullptr) req->firing = 0;
        RefreshTarget();
      }
      // UpdateTimers counts this down while the character shoots and waves run.
      if (InActionWaveMode()) waveShootTime = 1.5f;
      return 1;
    case AIS_LOOKING:
      if (req != nullptr) req->RequestLookAround();
      return 1;
    case AIS_NONE:
    case AIS_WAITING:
    case AIS_MOVING:
      return 1;
    default:
      zkPrintf("*** WARNING *** Unhandled state in CAIBase::ChangeInternalState\n");
      return 1;
  }
}

void CAIBase::ForceDestinationActionPoint(HidingPointEntity* point) {
  if (point == nullptr) {
    zkPrintf("*** WARNING *** No action point past to CAIBase::ForceDestinationActionPoint\n");
    return;
  }
  // A point marked occupied without an occupant, or by this character, is still accepted. One held
  // by somebody else is refused and nothing changes.
  if (point->occupied && point->occupant != nullptr && point->occupant != character) {
    auto* other = dynamic_cast<CharacterEntity*>(point->occupant);
    zkPrintf("Forced action point [%s] by [%s], already occupied by [%s]\n", point->m_name, character->m_name,
             other != nullptr ? other->m_name : "?");
    return;
  }
  // Only reserves the destination; actionPoint still names the present point until SetActionPoint
  // or OccupyActionPoint replaces it.
  forcedActionPoint = point;
  point->occupied = 1;
  point->occupant = character;
}

// Marks the character as standing at the point, which starts the shoot and settle timers. It does
// not reserve the point, so that must have been done before.
void CAIBase::SetActionPoint(HidingPointEntity* point) {
  const float v = RoleCell(0, 11), w = RoleCell(0, 12);
  // Each time is the table value plus a share of it: a cell of 2 with Unit() at 0.5 gives 3
  // seconds.
  shootTime = v + Unit() * v;
  hideTime = w + Unit() * w;
  previousActionPoint = nullptr;
  forcedActionPoint = nullptr;
  actionPoint = point;
  atActionPoint = 1;
}

int32_t CAIBase::GetPopFlags(int32_t* outLeft, int32_t* outRight, int32_t* outUp) {
  *outLeft = *outRight = *outUp = 0;
  // The lean flags stay 0 unless the character is in cover at a point that has properties. The
  // answer is in the three outputs, as the return value is 0 in every case.
  if (internalState == AIS_UNDERCOVER && (state == AI_ACTION || state == AI_HIDE) && actionPoint != nullptr) {
    if (const texp_HidingPointEntity* p = actionPoint->Properties()) {
      *outLeft = p->m_leanLeft;
      *outRight = p->m_leanRight;
      *outUp = p->m_leanUp;
    }
  }
  return 0;
}

void CAIBase::StartCombat() {
  // A fight already under way is left alone, so its timers and action point are not reset.
  if (state == AI_ACTION) return;
  if (IsHero()) {
    // Must precede the state change: a hero enters the fight without a point, while others take up
    // the one they hold.
    ReleaseActionPoint(true);
    ChangeInternalState(AIS_NONE, 0.0f);
  } else if (actionPoint != nullptr) {
    // The level's start point: the character begins the fight there.
    SetActionPoint(actionPoint);
  }
  ChangeState(AI_ACTION);
}

void CAIBase::StopCombat() {
  if (state == AI_ACTION) ChangeState(AI_IDLE);
}

void CAIBase::RestartPath() {
  // Without an assigned path the old urgency stays.
  if (SplineEntity* path = AssignedPath()) urgency = PathUrgency(path);
  ChangeInternalState(AIS_MOVING, 0.0f);
  pathOffset = ZVector{0, 0, 0, 1};
}

void CAIBase::FlagActionModeStart() {
  decisionsDirty = 1;
  pointsChanged = 1;
}

void CAIBase::ReleaseActionPoint(bool forget) {
  // A point that another character has taken over meanwhile keeps its reservation. With forget
  // false the pointer stays, so the character still knows the point it no longer holds.
  if (actionPoint != nullptr && (actionPoint->occupant == character || actionPoint->occupant == nullptr)) {
    actionPoint->occupied = 0;
    actionPoint->occupant = nullptr;
  }
  if (forget) actionPoint = nullptr;
}

void CAIBase::OccupyActionPoint(HidingPointEntity* point) {
  // The old point is freed first, while actionPoint still names it; otherwise it would stay
  // occupied with nobody there. A null point just gives up the old one. The new point's occupant
  // is not checked, so the caller must have chosen a free one.
  if (actionPoint != nullptr && actionPoint != point) ReleaseActionPoint(false);
  actionPoint = point;
  if (point != nullptr) {
    point->occupied = 1;
    point->occupant = character;
  }
}

// --- Senses and speech: served by the perception system ------------------------

void CAIBase::UpdateSight() { AIUpdateSight(this); }
void CAIBase::UpdateHearing() { AIUpdateHearing(this); }
void CAIBase::RefreshTarget() { AIRefreshTarget(this); }
void CAIBase::UpdateAimPoint() { AIUpdateAimPoint(this); }
void CAIBase::BlendAimPoint(float dt) { AIBlendAimPoint(this, dt); }
bool CAIBase::IsLineOfFireClear() { return AIIsLineOfFireClear(this); }
void CAIBase::UpdateSpeech() { AIUpdateSpeech(this); }
void CAIBase::QueueSpeechEvent(int32_t event) { AIQueueSpeechEvent(this, event); }
int32_t CAIBase::NextRandom() { return AINextRandom(this); }

// --- Helpers -----------------------------------------------------------------

CCharacterRequest* CAIBase::Request() const { return character != nullptr ? character->request : nullptr; }

float CAIBase::RoleCell(int32_t row, int32_t column) const {
  return float(AIRoleCell(kind, row, column));
}

float CAIBase::AttributeCell(int32_t column) const {
  // A row out of range reads as 0, so a bad level property does no harm here.
  return AIAttribute(attributeRow, column);
}

bool CAIBase::IsEnemy() const { return (character->kindFlags & EKF_ENEMY) != 0; }
bool CAIBase::IsNPC() const { return (character->kindFlags & EKF_NPC) != 0; }
bool CAIBase::IsHero() const { return (character->kindFlags & EKF_PLAYER) != 0; }
bool CAIBase::IsBoss() const { return (character->kindFlags & EKF_BOSS) != 0; }
// True for a hero the player is not steering at the moment, so the answer can change when control
// switches.
bool CAIBase::IsAIHero() const { return IsHero() && !character->IsControlledHero(); }
bool CAIBase::IsStartSniping() const { return character->startSniping != 0; }

bool CAIBase::IsActionPointEntity(const HidingPointEntity* point) {
  return point != nullptr && point->isActionPoint != 0;
}

bool CAIBase::IsOpenPoint(const HidingPointEntity* point) {
  // Also turns away null, so the point can be read below.
  if (!IsActionPointEntity(point)) return false;
  const texp_HidingPointEntity* p = point->Properties();
  // Types 0 and 1 are not open and every other type is. The offensive flag decides only for a
  // point without properties.
  return p != nullptr ? (p->m_type != 0 && p->m_type != 1) : point->offensive != 0;
}

ZVector CAIBase::PointPosition(const HidingPointEntity* point) {
  return ZVector{point->m_position.x, point->m_position.y, point->m_position.z, 1.0f};
}

ZVector CAIBase::PointFacing(const HidingPointEntity* point) {
  return ZVector{point->facing.x, point->facing.y, point->facing.z, 1.0f};
}

ZVector CAIBase::Position() const { return character->transform.position; }

// Null when no path is assigned or the node is not a spline, so test the result before reading
// from it.
SplineEntity* CAIBase::AssignedPath() const { return dynamic_cast<SplineEntity*>(character->assignedPath); }
