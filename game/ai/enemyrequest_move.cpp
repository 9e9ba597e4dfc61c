// The enemy's movement and cover: walking or running to a point, short
// steps and rolls to a near point with the body aligned to the arrival,
// taking cover at an action point with a transition, and popping out of
// cover to shoot.
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aiperception.h"
#include "game/ai/aibase_util.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/enemyrequest_tables.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"

namespace {

constexpr float kBlend = kAnimDefaultBlend;
constexpr float kPi = 3.14159265f;

// Without a frame timer, time runs at its normal rate.
float TimeScale() { return TheFrameTimer != nullptr ? TheFrameTimer->currentScale : 1.0f; }

// The walk cheat's exceptions: the sniper stages must be walked as they are.
bool WalkCheatAllowed() {
  if (CurrentAct == 4 && CurrentStage == 1) return false;
  // Here the cheat is barred only while the first hero has the PSG in either weapon slot; the
  // stage above bars it outright.
  if (CurrentAct == 5 && CurrentStage == 1) {
    CharacterEntity* hero = PlayerEntity::heroes[0];
    if (hero != nullptr) {
      const CWeapon* a = hero->weaponA;
      const CWeapon* b = hero->weaponB;
      if ((a != nullptr && a->kind == WK_SNIPER_PSG) || (b != nullptr && b->kind == WK_SNIPER_PSG)) return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Going to a point
// ---------------------------------------------------------------------------

bool CCharacterRequestEnemy::RequestGoToPoint(const ZVector* point) {
  if (point == nullptr) return false;
  // Stored before any refusal, so a call during a walk redirects it even though it returns false.
  // Clearing stepMove likewise turns a step under way into an ordinary walk.
  turnTarget = *point;
  stepMove = 0;
  if (currentRequest == Request_Struck || currentRequest == Request_Evade) {
    // Carried out once the flinch or the evade is over.
    pendingRequest.set = 1;
    // The caller gets false although the walk will follow: UpdateStruck or UpdateEvade carries it
    // out. There is one slot, so a later request replaces the one waiting.
    pendingRequest.id = Request_GoToPoint;
    pendingRequest.point = *point;
    return false;
  }
  if (OutOfAction()) return false;
  // Progress sampling restarts for a new walk only; a redirected one keeps its samples.
  if (currentRequest != Request_GoToPoint) {
    moveSampleCount = 0;
    lastSamplePosition = character->transform.position;
  }
  if (currentRequest == Request_GoToPoint) return false;
  if (fireNow == 1) firing = 0;
  crouched = 0;
  popDirection = 0;
  moveUrgency = 4;
  currentRequest = lastRequest = Request_GoToPoint;
  const CAIBase* ai = AI();
  // Half a turn is enough to reach any heading in one go. On patrol or in a search he is left to
  // come round gradually in UpdateGoToPoint.
  if (ai == nullptr || (ai->state != AI_PATROL && ai->state != AI_SEARCH)) TurnTowardsPoint(point, kPi);
  SetFlags(0x09);
  restAnim = -1;
  aimTime = 0.0f;
  return true;
}

void CCharacterRequestEnemy::UpdateGoToPoint() {
  if (stepMove) {
    if (!UpdateAnimAlign()) return;
    stepMove = 0;
    // The step is over: the walk goes on normally to the same point.
    const ZVector target = turnTarget;
    // The request is still Request_GoToPoint, so this sets the target again and returns false; the
    // walking animation is picked on the next update.
    RequestGoToPoint(&target);
    return;
  }
  UpdateCrowdSpeed(true);
  if (CharacterCheatOn(5)) character->allowWalkCheat = WalkCheatAllowed() ? 1 : 0;
  character->collisionFlags |= CF_MOVING;
  const float b = aiutil::PathTurningSpeed(character->assignedPath);
  const CAIBase* ai = AI();
  moveUrgency = ai != nullptr ? ai->urgency : 0;
  int32_t anim;
  // Urgency 0, which also stands for having no AI, ends the walk: he breathes and the request is
  // cleared.
  if (moveUrgency == 0) {
    anim = breatheId;
    currentRequest = Request_None;
  } else if (moveUrgency == 1 || moveUrgency == 3) {
    anim = 3;
  } else {
    anim = 0;
  }
  // Crowding overrides the urgency. At urgency 2, a speedScale of 0.4 turns animation 0 into 3,
  // and 0.001 or less makes him stand and breathe with the request still on, so he sets off again
  // when the scale rises.
  if (speedScale < 0.5f && anim == 0) anim = 3;
  if (!(speedScale > 0.001f)) anim = breatheId;
  // Started only on a change; restarting it on each update would hold it at its first frames.
  if (!Plays(anim)) character->PlayEnemyAnim(ANIM_BODY_CALLBACK, anim, 1, 1, 1.0f, kBlend);
  // The largest turn for this update, in radians: 15 degrees at urgency 2, otherwise 10 * b + 3
  // degrees. A path turning speed of 0.5 gives 8 degrees, which the time scale then stretches or
  // shrinks.
  const float step = moveUrgency == 2 ? 0.2617994f : (10.0f * b + 3.0f) * 0.017453292f;
  TurnTowardsPoint(&turnTarget, step * TimeScale());
}

// Covers a short distance with a single animation. ChooseEnemyStep decides from the angle, the
// squared distance and the stance, and may hand the whole thing back to an ordinary walk.
bool CCharacterRequestEnemy::RequestStepToPoint(const ZVector* point) {
  if (point == nullptr || OutOfAction()) return false;
  float a = 0.0f;
  // Called for the angle it writes to a; whether the point lies within the 90 degrees is not used.
  IsPointWithinAngle(point, &a, 90.0f);
  ZVector v;
  zVectorSubtract(&v, point, &character->transform.position);
  v.w = 0.0f;
  const float d2 = zVectorLengthSquared(&v);
  const EnemyStepChoice choice = ChooseEnemyStep(a, d2, crouched != 0);
  if (choice.normal) return RequestGoToPoint(point);
  turnTarget = *point;
  zVectorNormalise(&v, &v);
  if (choice.far) {
    StopWalkingFire();
    firing = 0;
  }
  ZVector f = v;
  // The facing he should have on arrival. A sideways step keeps the body square to the travel: for
  // v = (1, 0, 0), a negative side gives (0, 0, 1) and a positive one (0, 0, -1).
  if (choice.side < 0) f = {-v.z, 0.0f, v.x, 0.0f};
  if (choice.side > 0) f = {v.z, 0.0f, -v.x, 0.0f};
  crouched = choice.far ? 1 : 0;
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, choice.anim, 0, 1, 1.0f, kBlend);
  BeginAnimAlign(point, &f);
  SetFlags(choice.far ? 0x1F : 0x09);
  restAnim = -1;
  currentRequest = lastRequest = Request_GoToPoint;
  // The step shares Request_GoToPoint with the walk; this flag makes UpdateGoToPoint wait for the
  // alignment instead of choosing a walking animation.
  stepMove = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Cover
// ---------------------------------------------------------------------------

namespace {

// A missing point or one without properties gives kind 0.
int32_t CoverKindOf(HidingPointEntity* point) {
  texp_HidingPointEntity* p = point != nullptr ? point->Properties() : nullptr;
  return p != nullptr ? p->m_type : 0;
}

}  // namespace

bool CCharacterRequestEnemy::RequestHide(HidingPointEntity* point, const ZVector* facing) {
  // lastRequest outlives the move into cover, so a second hide is refused until some other request
  // has replaced it.
  if (lastRequest == Request_Hide || OutOfAction()) return false;
  StopWalkingFire();
  firing = 0;
  coverKind = CoverKindOf(point);
  CAIBase* ai = AI();
  // The caller's facing comes first, then that of the AI's action point, and failing both the
  // world's z axis.
  ZVector direction{0, 0, 1, 0};
  if (facing != nullptr)
    direction = *facing;
  else if (ai != nullptr && ai->actionPoint != nullptr)
    direction = CAIBase::PointFacing(ai->actionPoint);
  if (lastRequest == Request_Pop) coverFacing = 0;
  currentRequest = Request_None;
  lastRequest = Request_Hide;
  int32_t rest = -1, played = -1;
  if (coverKind == COVERKIND_LOW || coverKind == COVERKIND_STAND_AND_HIDE) {
    rest = EnemyCoverRest(coverKind);
    // Needs the old stance and the side he last popped to, so it must come before crouched is
    // overwritten below.
    const int32_t transition = EnemyHideTransition(coverKind, crouched != 0, popDirection);
    if (transition >= 0) {
      character->PlayEnemyAnim(ANIM_BODY_CALLBACK, transition, 0, 1, 1.0f, kBlend);
      character->QueueEnemyAnim(ANIM_BODY_CALLBACK, rest, 1, 1, 1.0f, kBlend);
    } else {
      // With no transition for this case he goes straight into the looping rest pose, with hardly
      // any blend.
      character->PlayEnemyAnim(ANIM_BODY_CALLBACK, rest, 1, 1, 1.0f, 0.01f);
    }
    crouched = coverKind == COVERKIND_LOW ? 1 : 0;
  } else if (coverKind == COVERKIND_OPEN_STAND) {
    crouched = 0;
    played = 8;
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 8, 1, 1, 1.0f, kBlend);
  } else if (coverKind == COVERKIND_OPEN_CROUCH) {
    crouched = 1;
    played = 11;
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 11, 1, 1, 1.0f, kBlend);
  }
  currentRequest = Request_Hide;
  phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  ZVector at = character->transform.position;
  // The body is drawn to the cover position if the point has a cover surface, else to the point
  // itself; without a point he stays where he stands.
  if (point != nullptr) at = point->hasCoverSurface ? point->coverPosition : CAIBase::PointPosition(point);
  BeginAnimAlign(&at, &direction);
  SetFlags(0x08);
  // The rest pose for the two real cover kinds, 8 or 11 for the open ones, and -1 for any other
  // kind.
  restAnim = rest >= 0 ? rest : played;
  restAnimIsHash = 0;
  return true;
}

// True once the body is aligned. Only currentRequest is cleared, so lastRequest still tells that
// he is in cover.
bool CCharacterRequestEnemy::UpdateHide() {
  const bool done = UpdateAnimAlign();
  if (done) currentRequest = Request_None;
  return done;
}

bool CCharacterRequestEnemy::RequestPop(int32_t direction) {
  if (lastRequest == Request_Pop) {
    zkPrintf("We have just popped (%s) - why do it again??\n", character->m_name);
    return false;
  }
  if (OutOfAction()) return false;
  StopWalkingFire();
  firing = 0;
  // Kept for the way back: RequestHide picks its transition by this direction.
  popDirection = direction;
  CAIBase* ai = AI();
  // Attribute 4 is the chance of popping out crouched: at 0.3, a draw of 0.2 crouches and 0.5
  // stands. The hiding point's own flag can rule crouching out below.
  popCrouched = CharacterUnitRandom() < Attribute(4) ? 1 : 0;
  if (ai != nullptr && ai->actionPoint != nullptr) {
    texp_HidingPointEntity* p = ai->actionPoint->Properties();
    if (p != nullptr && (p->m_bitsHidingPointEntity1 & 4)) popCrouched = 0;
  }
  // Stays as restAnim for the open kinds, which choose no transition of their own.
  int32_t transition = 21;
  if (coverKind == COVERKIND_LOW || coverKind == COVERKIND_STAND_AND_HIDE) {
    bool bad = false;
    transition = EnemyPopTransition(coverKind, popCrouched != 0, direction, &bad);
    if (bad) zkPrintf("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point\n");
    crouched = popCrouched;
    const bool looping =
        character->animController != nullptr && character->animController->IsLooping(ANIM_BODY_CALLBACK);
    if (!(Plays(transition) && looping))
      character->PlayEnemyAnim(ANIM_BODY_CALLBACK, transition, 0, 1, 1.0f, kBlend);
    // The open kinds do not record the pop, so they leave lastRequest as it was.
    lastRequest = Request_Pop;
  } else if (coverKind == COVERKIND_OPEN_STAND) {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 47, 1, 1, 1.0f, kBlend);
    crouched = 0;
  } else if (coverKind == COVERKIND_OPEN_CROUCH) {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 49, 1, 1, 1.0f, kBlend);
    crouched = 1;
  }
  phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  currentRequest = Request_Pop;
  SetFlags(0x08);
  restAnim = transition;
  restAnimIsHash = 0;
  return true;
}

void CCharacterRequestEnemy::UpdatePop() {
  CAIBase* ai = AI();
  if (!PlaysHash(phaseAnim)) {
    // Out of cover: the AI takes a fresh look before it decides.
    if (ai != nullptr) {
      if (ai->perception != nullptr) ai->perception->UpdateEye();
      ai->UpdateSight();
    }
    // lastRequest is left alone, so after a recorded pop another is refused until a different
    // request comes between.
    currentRequest = Request_None;
    return;
  }
  // At most 5 radians a second: a frame of 0.02 seconds allows 0.1 radian, just under 6 degrees.
  if (ai != nullptr && ai->hasTarget) TurnTowardsPoint(&aimPoint, 5.0f * FrameTime);
}
