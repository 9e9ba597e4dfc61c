// The states that hold no cover: None, Idle, FollowPath, FreeRoam, Dying,
// Patrol, Search, Surrender, Animate and ShootDead, and the dispatch of every
// state's enter and update handler.
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aieventboard.h"
#include "game/ai/npcentity.h"
#include "game/ai/npcspeech.h"
#include "game/ai/request.h"
#include "game/characters/accessories.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"

using namespace aiutil;

namespace {

// A character without these properties counts as not taking part.
bool partOfActionMode(const CharacterEntity* character) {
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  return np != nullptr && np->m_partOfActionMode != 0;
}

void postSound(CharacterEntity* character, float loudness, int32_t kind) {
  PostToSoundBoard(character->transform.position, loudness, character, kind, 0);
}

// A zero hash means there is no such animation; without that test it could match a zero from
// GetPlayingAnim.
bool playsEnemyAnim(const CharacterEntity* character, int32_t id) {
  const uint32_t hash = character->GetEnemyAnimHash(id);
  return hash != 0 && character->GetPlayingAnim(ANIM_BODY_CALLBACK) == hash;
}

}  // namespace

void CAIBase::EnterState(int32_t s) {
  switch (s) {
    case AI_NONE: EnterNone(); break;
    case AI_IDLE: EnterIdle(); break;
    case AI_FOLLOWPATH: EnterFollowPath(); break;
    case AI_ACTION: EnterAction(); break;
    case AI_FREEROAM: EnterFreeRoam(); break;
    case AI_DYING: EnterDying(); break;
    case AI_PATROL: EnterPatrol(); break;
    case AI_SEARCH: EnterSearch(); break;
    case AI_SURRENDER: EnterSurrender(); break;
    case AI_HIDE: EnterHide(); break;
    case AI_RELATIVEFOLLOWPATH: EnterRelativeFollowPath(); break;
    case AI_ANIMATE: EnterAnimate(); break;
    case AI_SHOOTDEAD: EnterShootDead(); break;
    default: zkPrintf("*** WARNING *** Unhandles state in CAIBase::ChangeState\n"); break;
  }
}

// The switch reads state once, so when a handler changes state the new state's update does not
// follow from this same switch.
void CAIBase::UpdateState() {
  switch (state) {
    case AI_NONE: UpdateNone(); break;
    case AI_IDLE: UpdateIdle(); break;
    case AI_FOLLOWPATH: UpdateFollowPath(); break;
    case AI_ACTION: UpdateAction(); break;
    case AI_FREEROAM: UpdateFreeRoam(); break;
    case AI_PATROL: UpdatePatrol(); break;
    case AI_SEARCH: UpdateSearch(); break;
    case AI_SURRENDER: UpdateSurrender(); break;
    case AI_HIDE: UpdateHide(); break;
    case AI_RELATIVEFOLLOWPATH: UpdateRelativeFollowPath(); break;
    case AI_ANIMATE: UpdateAnimate(); break;
    case AI_SHOOTDEAD: UpdateShootDead(); break;
    default: break;  // Dying waits for the body; 5, 8, 9 have no handler
  }
}

// --- None --------------------------------------------------------------------

void CAIBase::EnterNone() { urgency = 0; }

// None acts as a waiting room: startState is copied and cleared before the change, so it is used
// once and a later return to None stays there.
void CAIBase::UpdateNone() {
  if (startState == AI_NONE) return;
  const int32_t s = startState;
  startState = AI_NONE;
  ChangeState(s);
}

// --- Idle --------------------------------------------------------------------

void CAIBase::EnterIdle() {
  urgency = 0;
  if (CCharacterRequest* r = Request()) r->RequestIdle();
  ChangeInternalState(AIS_WAITING, 0.0f);
}

void CAIBase::UpdateIdle() {
  CCharacterRequest* r = Request();
  // An AI hero stays idle under fire; others evade the near miss and go searching.
  if ((wasHit || nearMissCount != 0) && !IsAIHero()) {
    if (r != nullptr) r->RequestEvade(wasHit, &nearMissPosition, 143);
    ChangeState(AI_SEARCH);
    QueueSpeechEvent(AISPEECH_ALERT);
    postSound(character, 2.0f, 4);
    return;
  }
  // The turn is requested again on each update until the head, not the body, points the right way.
  // For unit vectors a dot product of 0.8 is an angle of about 37 degrees.
  if (turnToPending) {
    if (r != nullptr) r->RequestTurnToPoint(&turnToPoint, 0.3f);
    ZVector head;
    character->GetHeadForward(&head);
    const ZVector a = FlatUnit(head), b = FlatUnit(Sub(turnToPoint, Position()));
    if (Dot3(a, b) >= 0.8f) turnToPending = 0;
  }
}

// --- FollowPath --------------------------------------------------------------

void CAIBase::EnterFollowPath() {
  pathEnded = 0;
  pathParameter = 0.0f;
  // Without an assigned path the urgency of the previous state stays.
  if (SplineEntity* path = AssignedPath()) urgency = PathUrgency(path);
  ChangeInternalState(AIS_MOVING, 0.0f);
  pathOffset = ZVector{0, 0, 0, 1};
}

void CAIBase::UpdateFollowPath() {
  firingOnTheMove = 1;
  SplineEntity* path = AssignedPath();
  if (path == nullptr) return;
  if (target != nullptr) engaged = 1;
  // The choice between attacking and walking is held in attackWhileWalking until the timer runs
  // out, so the character does not waver from frame to frame. Attacking sets urgency to 0.
  if (pathCheckTimer <= 0.0f) {
    attackWhileWalking = ShouldAttackHero() ? 1 : 0;
    urgency = attackWhileWalking ? 0 : PathUrgency(path);
    pathCheckTimer = 1.0f;
  }
  CCharacterRequest* r = Request();
  if (!attackWhileWalking) {
    ZVector nearest;
    // The last parameter is handed in with the position, so pathParameter must carry over between
    // updates; EnterFollowPath resets it to 0.
    pathParameter = path->NearestParameterXZ(&nearest, Position(), pathParameter, 8, 6);
    // The goal lies half a step ahead of the nearest point, so it moves on as the character walks.
    // With a step of 0.5 on 4 segments, parameter 3.8 gives 4.05, which is the end; going
    // backwards, 0.2 gives -0.05, also the end.
    const float half = PathStep(path) * 0.5f;
    const float segments = PathSegments(path);
    float goal;
    bool atEnd;
    if (pathDirection == 1) {
      goal = pathParameter + half;
      atEnd = goal >= segments;
    } else {
      goal = pathParameter - half;
      atEnd = goal <= 0.0f;
    }
    ZVector point;
    path->Evaluate(goal, &point);
    if (r != nullptr) r->RequestGoToPoint(&point);
    if (atEnd) {
      pathEnded = 1;
      OnPathEnd();
    } else {
      pathEnded = 0;
    }
  }
  const int32_t n = NextRandom();
  if (r == nullptr) return;
  // An attacker was given no point to go to above, so it fires without a new walking order. A
  // walker fires on the move only with a weapon hands value of 1 and an urgency other than 1.
  if (attackWhileWalking)
    r->RequestFire(this, false, n, true);
  else if (character->GetWeaponHands() == 1 && urgency != 1)
    r->StartWalkingFire(this, false, n);
}

// Chooses what follows the path: the nearer of its two hiding points if that is close and free,
// otherwise endOfPathState.
void CAIBase::OnPathEnd() {
  SplineEntity* path = AssignedPath();
  if (path == nullptr) return;
  const ZVector me = Position();
  auto* first = dynamic_cast<HidingPointEntity*>(path->startPoint1);
  auto* second = dynamic_cast<HidingPointEntity*>(path->startPoint2);
  // A missing point counts as infinitely far and so loses to a real one. If both are missing, end
  // stays null, and on a tie the first is taken.
  const float d1 = first != nullptr ? DistSq(PointPosition(first), me) : INFINITY;
  const float d2 = second != nullptr ? DistSq(PointPosition(second), me) : INFINITY;
  HidingPointEntity* end = d2 < d1 ? second : first;
  const float d = d2 < d1 ? d2 : d1;
  bool changed = false;
  // 90000 is 300 squared. If the nearer point is occupied the other one is not tried.
  if (end != nullptr && d <= 90000.0f && !end->occupied) {
    OccupyActionPoint(end);
    startState = AI_NONE;
    // Having taken a point, the character must go to Hide or Action, so other end states are
    // replaced by Hide.
    ChangeState(endOfPathState == AI_HIDE || endOfPathState == AI_ACTION ? endOfPathState : AI_HIDE);
    decisionsDirty = 1;
    changed = true;
  }
  // With neither a point nor an end state the character stays in FollowPath.
  if (!changed && endOfPathState != AI_NONE) {
    startState = AI_NONE;
    ChangeState(endOfPathState);
    decisionsDirty = 1;
  }
  // Reached on both branches, so the path is given back even when the state did not change.
  SetPathInUse(path, false);
}

// --- FreeRoam ----------------------------------------------------------------

void CAIBase::EnterFreeRoam() {
  if (target != nullptr)
    ChangeInternalState(AIS_SHOOTING, 3.0f);
  else
    ChangeInternalState(AIS_WAITING, 0.0f);
  urgency = 2;
  freeRoamTime = 10.0f + 10.0f * Unit();
  if (IsStartSniping()) sniperLookTimer = 2.0f + 3.0f * Unit();
  // Zero makes the first speech draw due with the first shot instead of after 3 seconds.
  freeRoamCheckTimer = 0.0f;
}

void CAIBase::UpdateFreeRoam() {
  CCharacterRequest* r = Request();
  const bool sniper = IsStartSniping();
  if (!sniper) {
    firingOnTheMove = 1;
  } else {
    engaged = 1;
    if (sniperLookTimer <= 0.0f) {
      sniperLookTimer = 2.0f + 3.0f * Unit();
      if (r != nullptr) r->RequestDuck();
    }
  }
  // Only non-snipers are held back by a blocked line of fire. They sidestep to clear it, or stand
  // idle if attribute 3 is 0 or there is no target.
  if (!sniper && (target == nullptr || !IsLineOfFireClear())) {
    if (target == nullptr || AttributeCell(3) == 0.0f) {
      if (r != nullptr) r->RequestIdle();
    } else {
      if (r != nullptr) r->RequestSidestep(0);
      engaged = 1;
    }
  } else {
    // Sight matters only for hero targets, through the flags kept by AIUpdateSight; another kind
    // of target is taken as seen.
    const bool heroTarget = target != nullptr && target->IsHero();
    const bool seen = target == ControlledHero() ? seesControlledHero != 0
                      : target == OtherHero()    ? seesOtherHero != 0
                                                 : true;
    // A sniper without a target has nothing to shoot at.
    if (target == nullptr || (heroTarget && !seen)) {
      if (r != nullptr) r->RequestIdle();
    } else {
      bool shoot = true;
      // Spaces out a sniper's shots with weapon kind 13. The update that finds the timer run out
      // fires and draws the next wait, between 1.5 and 3 seconds: a draw of 0.5 gives 2.25.
      if (sniper && character->CurrentWeaponKind() == 13) {
        if (sniperRetargetTimer > 0.0f) {
          sniperRetargetTimer -= FrameSeconds();
          if (r != nullptr) r->RequestIdle();
          shoot = false;
        } else {
          sniperRetargetTimer = 1.5f * (1.0f + Unit());
        }
      }
      if (shoot) {
        if (r != nullptr) r->RequestFire(this, false, NextRandom(), true);
        engaged = 1;
        // Counts down only in updates that fire, so the 30 percent chance of a line comes once per
        // 3 seconds of shooting.
        freeRoamCheckTimer -= FrameSeconds();
        if (freeRoamCheckTimer <= 0.0f) {
          freeRoamCheckTimer = 3.0f;
          if (Unit() < 0.3f) QueueSpeechEvent(AISPEECH_ACTION);
        }
      }
    }
  }
  if (nearMissCount != 0 && r != nullptr) r->RequestEvade(wasHit, &nearMissPosition, 143);
  const bool sniperMode = AISniperMode();
  // Seeing either hero disarms the lost-sight wait, so the next loss starts with a fresh one.
  if (seesControlledHero || seesOtherHero || sniperMode) {
    lostSightArmed = 0;
    return;
  }
  if (sniper) return;
  // The first update without sight only arms the wait of 4 to 12. Until it runs out the character
  // looks about; after that it searches.
  if (!lostSightArmed) {
    lostSightArmed = 1;
    lookPhase = 0;
    lostSightTime = 4.0f + 8.0f * Unit();
    return;
  }
  if (lostSightTime <= 0.0f) {
    ChangeState(AI_SEARCH);
    return;
  }
  const bool looking = playsEnemyAnim(character, EnemyAnim::e_1h_s_lookaround);
  // lookPhase is 0 for a fresh start, 1 or 2 for the side last stepped to, and 4 once a look
  // around was asked for. Seeing that animation play sets it back to 0, so a new side is drawn
  // when it ends.
  if (lookPhase == 4 && looking) lookPhase = 0;
  if (looking || r == nullptr || r->currentRequest == Request_Sidestep) return;
  if (lookPhase == 1 || lookPhase == 2) {
    // The way test looks to the side the step goes to.
    const ZVector offset{lookPhase == 1 ? 100.0f : -100.0f, 0.0f, 0.0f, 1.0f};
    // A second step to the same side needs a nonzero attribute 3, a draw above 0.6 and a free way.
    // Otherwise the character looks around, and if that request is refused the phase stays and it
    // is tried again.
    if (AttributeCell(3) != 0.0f && Unit() > 0.6f && r->IsPathBlocked(&offset, 10.0f, true) == 0) {
      r->RequestSidestep(lookPhase);
      return;
    }
    if (r->RequestLookAround()) lookPhase = 4;
  } else if (lookPhase != 4) {
    // The low random bit picks the side: 0 gives phase 1 and 1 gives phase 2.
    lookPhase = 1 + (zRandom() & 1);
    r->RequestSidestep(lookPhase);
  }
}

// --- Dying -------------------------------------------------------------------

void CAIBase::EnterDying() {
  // killReported is shared with EnterSurrender, so an enemy that surrendered and then dies is
  // counted once for its wave.
  if (!killReported && !IsHero() && WavesRun() && IsEnemy() && partOfActionMode(character)) {
    ReportEnemyKilled(wave);
    killReported = 1;
  }
  ReleaseActionPoint(true);
  // The line being spoken is cut off first, so that the death line does not have to follow it.
  if (TheNPCSpeechSystem != nullptr) TheNPCSpeechSystem->CutOffSpeaker(this);
  QueueSpeechEvent(AISPEECH_DIE);
  postSound(character, 2.5f, 2);
  if (AIStage* s = TheAIStage()) s->AddLookAtPoint(Position(), 3);
}

// --- Patrol ------------------------------------------------------------------

void CAIBase::EnterPatrol() {
  if (SplineEntity* path = AssignedPath()) urgency = PathUrgency(path);
  patrolLookTimer = 6.0f + 10.0f * Unit();
}

void CAIBase::UpdatePatrol() {
  SplineEntity* path = AssignedPath();
  if (path == nullptr) return;
  // Bystanders go to free roam and enemies search. A character that is neither keeps walking its
  // patrol.
  if (wasHit || nearMissCount != 0) {
    if (IsNPC()) {
      ChangeState(AI_FREEROAM);
      return;
    }
    if (IsEnemy()) {
      ChangeState(AI_SEARCH);
      return;
    }
  }
  CCharacterRequest* r = Request();
  // This timer is counted down here, so it stands still in other states; EnterPatrol draws it
  // anew.
  patrolLookTimer -= FrameSeconds();
  if (patrolLookTimer < 0.0f) {
    patrolLookTimer = 6.0f + 10.0f * Unit();
    if (r != nullptr) r->RequestLookAround();
    return;
  }
  // No walking order is given while the look-around plays, as it would compete with the animation.
  if (playsEnemyAnim(character, EnemyAnim::e_1h_s_lookaround)) return;
  ZVector nearest;
  pathParameter = path->NearestParameterXZ(&nearest, Position(), pathParameter, 8, 6);
  // With 4 segments and a step of 0.5, parameter 3.9 gives 4.15, which wraps to 0. Unlike
  // FollowPath, pathDirection is not read.
  float goal = pathParameter + PathStep(path) * 0.5f;
  // A patrol loops forward.
  if (goal >= PathSegments(path)) goal = 0.0f;
  ZVector point;
  path->Evaluate(goal, &point);
  if (r != nullptr) r->RequestGoToPoint(&point);
}

// --- Search ------------------------------------------------------------------

void CAIBase::EnterSearch() {
  // Entering again while already looking keeps the running look instead of starting a new one.
  if (internalState != AIS_LOOKING) ChangeInternalState(AIS_LOOKING, 2.0f + 2.0f * Unit());
  // A positive alertTime is kept because AIUpdateHearing sets it just before it enters this state
  // again.
  if (alertTime <= 0.0f) alertTime = 8.0f;
  alertLevel = 3;
  searchLooked = 0;
}

void CAIBase::UpdateSearch() {
  // The search ends when alertLevel reaches 0. Where it goes back to depends on previousState, so
  // that must not be overwritten during the search.
  if (alertLevel == 0) {
    ChangeInternalState(AIS_MOVING, 0.0f);
    if (previousState == AI_FREEROAM) {
      const texp_EnemyEntity* e = EnemyProps(character);
      const bool dropsToIdle = e != nullptr && e->m_dropsToIdle;
      ChangeState(IsEnemy() && !dropsToIdle ? AI_FREEROAM : AI_IDLE);
    } else if (previousState == AI_SEARCH) {
      // A search entered from a search has itself as previous state; going back to that would
      // never end, so it goes idle.
      ChangeState(AI_IDLE);
    } else {
      ChangeState(previousState);
    }
    return;
  }
  // The search alternates between looking, for 2 to 5, and moving, for 2, with a 30 percent chance
  // of a line after each look. The turn to the alert target happens only in the first look, until
  // searchLooked is set.
  if (internalState == AIS_MOVING) {
    if (internalValue <= 0.0f) ChangeInternalState(AIS_LOOKING, 2.0f + 3.0f * Unit());
  } else if (internalState == AIS_LOOKING) {
    if (internalValue <= 0.0f) {
      searchLooked = 1;
      if (Unit() < 0.3f) QueueSpeechEvent(AISPEECH_SEARCH);
      ChangeInternalState(AIS_MOVING, 2.0f);
    } else if (!searchLooked && alertTarget != nullptr) {
      if (CCharacterRequest* r = Request()) r->TurnTowardsPoint(&alertTarget->transform.position, 0.35f);
    }
  }
}

// --- Surrender ---------------------------------------------------------------

void CAIBase::EnterSurrender() {
  if (CCharacterRequest* r = Request()) r->RequestSurrender(character->sector);
  // A surrender counts as a kill for the wave, and killReported keeps a later death from counting
  // again.
  if (WavesRun() && partOfActionMode(character) && !killReported) {
    ReportEnemyKilled(wave);
    killReported = 1;
  }
  QueueSpeechEvent(AISPEECH_HIT);
  surrenderTime = 1.0f;
  surrendering = 1;
  if (AIStage* s = TheAIStage()) s->AddLookAtPoint(Position(), 3);
}

void CAIBase::UpdateSurrender() {
  CCharacterRequest* r = Request();
  // The time runs only while surrender is the last request, so it does not pass before the
  // character has begun to give up. Without a request object it does not run at all.
  if (r != nullptr && r->lastRequest == Request_Surrender) surrenderTime -= FrameSeconds();
  // surrenderTime stays at or below 0 afterwards, so the steps below run again on each later
  // update and must bear repeating.
  if (surrenderTime > 0.0f) return;
  if (statusIcon != nullptr) statusIcon->Arm();
  if (r != nullptr) r->currentRequest = Request_Surrender;
  surrendering = 0;
  KnockOffCharacterAccessories(character);
}

// --- Animate: aistate_animate.cpp ---------------------------------------------

// --- ShootDead ---------------------------------------------------------------

void CAIBase::EnterShootDead() { ChangeInternalState(AIS_SHOOTING, 0.0f); }

void CAIBase::UpdateShootDead() {
  CCharacterRequest* r = Request();
  if (r != nullptr) {
    // The firing mark is dropped before the new request, so while the breathing animation plays
    // the request meets a character that is not firing.
    if (playsEnemyAnim(character, EnemyAnim::e_1h_s_breathe)) r->firing = 0;
    r->RequestFire(this, false, NextRandom(), true);
  }
  // Health below 1 counts as dead, not just 0. A target that has gone null ends the state too, and
  // the null test must come first.
  if (target == nullptr || target->health < 1.0f) ChangeState(shootDeadReturnState);
}
