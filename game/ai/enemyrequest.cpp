// The enemy request object: construction, the per-frame overrides, idling,
// aiming, reloading, bursts of fire (whole-body and walking fire), turning,
// looking around, ducking, sidesteps and scripted animations.
#include "game/ai/enemyrequest.h"

#include <cmath>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/enemyrequest_tables.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"

// Drives a character by pairing request methods with update methods. A request checks whether it
// may interrupt, sets animations going, and records itself in currentRequest, lastRequest or both;
// the matching update then watches which animation hash is playing and hands control back or
// chains to the next request, as a reload does into aiming or firing. Whole-body fire is tracked
// by the firing flag rather than by a request of its own, and walking fire adds walkingFire so
// that the legs' request can carry on underneath. Idle, aim, look-around and the stuck check share
// the one counter aimTime, so starting one disturbs the timing of another. SetFlags and restAnim
// tell PostUpdate whether to show turning shuffles and what to play afterwards.
int32_t AnyEnemyDiedFlag = 0;

namespace {

constexpr float kBlend = kAnimDefaultBlend;

// The skill of a gang member by its gang's weight; other kinds leave it unset.
float SkillOfKind(int32_t kind, float unset) {
  // Both ends of each range count, so the order of the kind constants matters: a new kind placed
  // between a gang's light and heavy entries takes that gang's skill.
  if (kind >= CK_DEMON_LIGHT && kind <= CK_DEMON_HEAVY) return 0.3f;
  if (kind >= CK_RUSSIAN_LIGHT && kind <= CK_RUSSIAN_HEAVY) return 0.5f;
  if (kind >= CK_COLOMBIAN_LIGHT && kind <= CK_COLOMBIAN_HEAVY) return 0.7f;
  return unset;
}

}  // namespace

CCharacterRequest* CreateEnemyRequest(CharacterEntity* character) {
  return new (std::nothrow) CCharacterRequestEnemy(character);
}

CCharacterRequestEnemy::CCharacterRequestEnemy(CharacterEntity* owner) : CCharacterRequest(owner) {
  // The base constructor has already run, so the skill it left is passed in as the fallback and
  // survives for kinds outside the three gangs.
  skill = SkillOfKind(character->kind, skill);
  crouched = 0;
  // -1 means that no burst has recorded its rounds yet; RequestFire and StartWalkingFire fill the
  // field only while it holds -1.
  clipAtBurstStart = -1;
  // A random value of 0.5 gives a wait of 2.0 before UpdateFire may break off a burst to evade.
  evadeCooldown = 1.0f + 2.0f * CharacterUnitRandom();
}

// ---------------------------------------------------------------------------
// Conditions
// ---------------------------------------------------------------------------

CAIBase* CCharacterRequestEnemy::AI() const { return character != nullptr ? character->ai : nullptr; }

bool CCharacterRequestEnemy::OutOfAction() const {
  // Either source is enough: the request covers a character without an AI, and the AI state covers
  // one whose current request has already moved on.
  if (currentRequest == Request_Death || currentRequest == Request_Surrender) return true;
  const CAIBase* ai = AI();
  return ai != nullptr && (ai->state == AI_DYING || ai->state == AI_SURRENDER);
}

bool CCharacterRequestEnemy::Plays(int32_t id) const {
  const uint32_t playing = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  // The zero test keeps an empty channel from matching an id whose hash lookup also gives 0.
  return playing != 0 && playing == character->GetEnemyAnimHash(id);
}

bool CCharacterRequestEnemy::PlaysHash(uint32_t hash) const {
  return hash != 0 && character->GetPlayingAnim(ANIM_BODY_CALLBACK) == hash;
}

bool CCharacterRequestEnemy::SeesHero() const {
  const CAIBase* ai = AI();
  return ai != nullptr && (ai->seesControlledHero == 1 || ai->seesOtherHero == 1);
}

float CCharacterRequestEnemy::Attribute(int32_t column) const {
  const CAIBase* ai = AI();
  // The 0 for a missing AI has an effect: RequestSidestep refuses when column 0 reads 0, so a
  // character without an AI does not sidestep.
  return ai != nullptr ? ai->AttributeCell(column) : 0.0f;
}

// ---------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------

void CCharacterRequestEnemy::Update() {
  // The cooldown stands still during an evade and otherwise runs on below zero; UpdateFire tests
  // for zero or less.
  if (currentRequest != Request_Evade) evadeCooldown -= FrameTime;
  if (struckCooldown > 0.0f) struckCooldown -= FrameTime;
  // Copied before the base update and without any height limit, which is why the fire updates
  // clamp aimPoint again every time they run.
  if (CAIBase* ai = AI()) aimPoint = ai->aimPoint;
  CCharacterRequest::Update();
}

// ---------------------------------------------------------------------------
// Idle
// ---------------------------------------------------------------------------

bool CCharacterRequestEnemy::RequestIdle() {
  // Refusing while already idle keeps repeated calls from restarting the breathing and drawing a
  // new interval. UpdateIdle has to clear currentRequest to get past this test.
  if (currentRequest == Request_Idle || currentRequest == Request_Sidestep || currentRequest == Request_TurnToPoint)
    return false;
  if (Stepping() || Rolling() || OutOfAction()) return false;
  if (SeesHero()) {
    // No null test is needed here, because SeesHero is true only when there is an AI.
    const CAIBase* ai = AI();
    // With a hero in sight idling is refused, except for a free-roaming walker that may attack
    // while walking and is not held by an action point area.
    const bool walkingAttack = ai->state == AI_FREEROAM && currentRequest == Request_GoToPoint &&
                               !(TheActionPointMode != nullptr && TheActionPointMode->areaSector != nullptr) &&
                               ai->attackWhileWalking;
    if (!walkingAttack) return false;
  }
  SetFlags(0x1F);
  restAnim = crouched ? 7 : breatheId;
  restAnimIsHash = 0;
  character->SetChannelLoop(ANIM_BODY_CALLBACK, 0);
  StopWalkingFire();
  firing = 0;
  if (crouched) {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 7, 0, 1, 1.0f, kBlend);
    // A crouched rest is not recorded as Request_Idle, so the standing variations of UpdateIdle
    // are not tied to it and a later RequestIdle is not turned away as a repeat.
    currentRequest = Request_None;
  } else {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, breatheId, 1, 1, 1.0f, kBlend);
    currentRequest = Request_Idle;
    aimTime = 0.0f;
    idleInterval = 10.0f + 30.0f * CharacterUnitRandom();
  }
  turnTarget = {0, 0, 0, 1};
  return true;
}

void CCharacterRequestEnemy::UpdateIdle() {
  if (firstIdle) {
    // The first idle waits for the controlled hero's model: the first rest
    // is played again once everybody is in place.
    CharacterEntity* hero = ControlledHero();
    const bool heroReady = hero != nullptr && hero->model != nullptr && hero->model->loaded;
    if (heroReady) {
      firstIdle = 0;
      // Without this RequestIdle would refuse, since the request is still Request_Idle from the
      // first time.
      currentRequest = Request_None;
      RequestIdle();
    }
    return;
  }
  const CAIBase* ai = AI();
  if (ai != nullptr && ai->state == AI_HIDE) return;
  // A fixed step per call, not frame time, so intervals count updates: a random 0.5 gives an
  // interval of 25, or about 250 calls. Hiding returns above and freezes the count.
  aimTime += 0.1f;
  if (aimTime > idleInterval) {
    const float r = CharacterUnitRandom();
    if (Plays(breatheId)) {
      // For example 0.2 picks 36, 0.5 picks 37 and 0.9 picks 38. The breathing is queued behind
      // the variation so that the body comes back to rest; when something other than breathing
      // plays, the turn is skipped and a new interval is drawn.
      const int32_t variation = r <= 0.3333f ? 36 : (r < 0.6666f ? 37 : 38);
      character->PlayEnemyAnim(ANIM_BODY_CALLBACK, variation, 0, 1, 1.0f, kBlend);
      character->QueueEnemyAnim(ANIM_BODY_CALLBACK, breatheId, 1, 1, 0.8f, 0.04f);
    }
    aimTime = 0.0f;
    idleInterval = 10.0f + 30.0f * CharacterUnitRandom();
  }
}

// ---------------------------------------------------------------------------
// Aim
// ---------------------------------------------------------------------------

bool CCharacterRequestEnemy::RequestAim() {
  // A reload must end first. UpdateReload therefore resets currentRequest before it calls here.
  if (currentRequest == Request_Reload) {
    zkPrintf("Req Aim Fail\n");
    return false;
  }
  if (Stepping() || Rolling() || OutOfAction()) return false;
  SetFlags(0x0B);
  restAnim = aimAnimId;
  restAnimIsHash = 0;
  // Taking the loops off lets the running animations finish, after which the queued rest pose
  // follows instead of cutting in.
  character->SetChannelLoop(ANIM_BODY_CALLBACK, 0);
  character->SetChannelLoop(ANIM_UPPER, 0);
  character->QueueEnemyAnim(ANIM_BODY_CALLBACK, crouched ? 7 : breatheId, 1, 1, 1.0f, 0.01f);
  aimTime = 0.0f;
  currentRequest = Request_Aim;
  return true;
}

void CCharacterRequestEnemy::UpdateAim() {
  // Aiming does not count while a burst is marked as running, so whoever requests aim must also
  // clear firing, as UpdateFire and UpdateReload do.
  if (firing) return;
  aimTime += 0.1f;
  CWeapon* primary = character->weaponA;
  // A sniping character may start again only while the shots counted on its weapon are below the
  // burst length; the others need just the delay.
  const bool mayStart = !character->startSniping || (primary != nullptr && primary->shots < burstLength);
  // At 0.1 per call the delay lasts about 40 calls.
  if (aimTime > 4.0f && mayStart) {
    aimTime = 0.0f;
    firing = 1;
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 0, 1.0f, kBlend);
    if (primary != nullptr) {
      clipAtBurstStart = primary->rounds;
      primary->shots = 0;
    }
    // Leaving Request_Aim hands the burst to UpdateFire, whose shot count starts from the zero set
    // above.
    currentRequest = Request_None;
    return;
  }
  const CAIBase* ai = AI();
  const ZVector target = ai != nullptr ? ai->aimPoint : aimPoint;
  // A target outside the angle cuts the delay short: from 4.0 the next call reaches 4.1, which
  // passes the test above if a burst may start.
  if (!IsPointWithinAngle(&target, nullptr, 30.0f)) aimTime = 4.0f;
}

// ---------------------------------------------------------------------------
// Reload
// ---------------------------------------------------------------------------

bool CCharacterRequestEnemy::RequestReload() {
  // Only a character with no request running reloads; RequestFire relies on this when it passes an
  // owed reload on and simply returns.
  if (currentRequest != Request_None) return false;
  const CAIBase* ai = AI();
  bool coverReload = false;
  if (ai != nullptr && (ai->state == AI_HIDE || ai->state == AI_ACTION)) {
    const int32_t sub = ai->internalState;
    coverReload = (ai->state == AI_HIDE && sub == AIS_WAITING) ||
                  (ai->state == AI_ACTION && (sub == AIS_UNDERCOVER || sub == AIS_WAITING));
    const CWeapon* w = character->currentWeapon;
    // Applies while hiding or in an action but out of cover: an empty clip with rounds still left
    // is only noted. The flag then makes RequestFire ask for the reload instead of shooting.
    if (!coverReload && w != nullptr && w->clip == 0 && w->rounds > w->clip) {
      // Not yet: the reload is owed until the AI is back in cover.
      reloading = 1;
      return false;
    }
  }
  if (OutOfAction()) return false;
  // The weapon system is called here only for a reload that was owed; a plain request goes
  // straight to the animation.
  if (reloading) {
    reloading = 0;
    if (CWeapon* w = character->currentWeapon) {
      TheWeaponSystem.PrepareReload(w);
      TheWeaponSystem.ReloadWeapon(w);
    }
  }
  // Standing uses 48 in the open and 51 in cover, crouching 50 and 52. UpdateFire and
  // RequestLookAround recognise only 48, the standing one in the open.
  const int32_t anim = crouched ? (coverReload ? 52 : 50) : (coverReload ? 51 : 48);
  if (!character->PlayEnemyAnim(ANIM_BODY_CALLBACK, anim, 0, 1, 1.0f, kBlend)) return false;
  currentRequest = Request_Reload;
  // Read back from the channel after the play call, so UpdateReload compares against the hash
  // actually running.
  phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  SetFlags(coverReload ? 0x1B : 0x0B);
  restAnim = -1;
  return true;
}

void CCharacterRequestEnemy::UpdateReload() {
  if (PlaysHash(phaseAnim)) return;
  currentRequest = Request_None;
  // RequestFire gives up while firing is set, so it must be cleared before the chain below can
  // begin a new burst.
  firing = 0;
  CAIBase* ai = AI();
  if (ai != nullptr && ai->state == AI_HIDE && ai->internalState == AIS_WAITING) {
    // Still waiting in cover: only a pose is queued, and neither aim nor fire is requested.
    character->QueueEnemyAnim(ANIM_BODY_CALLBACK, crouched ? 11 : 10, 1, 1, 1.0f, kBlend);
  } else if (character->CurrentWeaponKind() == WK_SNIPER_PSG) {
    RequestAim();
  } else if (ai != nullptr) {
    RequestFire(ai, false, ai->NextRandom(), true);
  }
}

// ---------------------------------------------------------------------------
// Fire
// ---------------------------------------------------------------------------

int32_t CCharacterRequestEnemy::RequestFire(CAIBase* record, bool startWithAim, int32_t length, bool playNow) {
  // Every path returns 0, so the result does not tell whether a burst began; the firing flag does.
  if (currentRequest == Request_Aim || currentRequest == Request_Evade || currentRequest == Request_Sidestep ||
      currentRequest == Request_Reload)
    return 0;
  // After a duck the pose must have blended in fully before fire may replace it.
  if (lastRequest == Request_Duck && character->animController != nullptr &&
      character->animController->GetBlendProgress() < 1.0f)
    return 0;
  if (Stepping() || OutOfAction()) return 0;
  // Must come before the firing test below: it clears the flag for a walking burst, which can then
  // be replaced by a whole-body one, while a whole-body burst keeps its flag.
  StopWalkingFire();
  // Has an effect only if a whole-body burst is still running. Such a burst gets the new aim point
  // and is then left alone by the next test.
  if (CAIBase* ai = AI()) SetFireTarget(&ai->aimPoint, 0);
  if (firing || record == nullptr || record->target == nullptr) return 0;
  if (lastRequest == Request_Struck && currentRequest != Request_None) return 0;
  if (lastRequest == Request_Death) return 0;
  // The owed reload takes the place of this burst, and UpdateReload asks for fire again once its
  // animation has ended.
  if (reloading) {
    RequestReload();
    return 0;
  }
  // A random 0.5 gives a playback speed of 0.95.
  const float speed = 0.9f + 0.1f * CharacterUnitRandom();
  aimPoint = record->aimPoint;
  fireTarget = record->target;
  fireCycleFlag = 0;
  character->SetUpperBodyLoop(0);
  burstLength = length;
  if (CWeapon* primary = character->weaponA) {
    primary->shots = 0;
    if (clipAtBurstStart == -1) clipAtBurstStart = primary->rounds;
  }
  firing = 1;
  if (!crouched) {
    aimAnimId = 8;
    fireAnimId = 47;
    fireNow = playNow;
    if (playNow) {
      if (IsStandardPistol(WeaponKind(character->CurrentWeaponKind()))) {
        // The stance flips when the low four bits are all zero, one value in sixteen. breatheId
        // and fireAnimId must change together, because UpdateFire recognises resting and shooting
        // by comparing with them.
        if ((zRandom() & 0xF) == 0) altStance = !altStance;
      } else {
        altStance = 0;
      }
      breatheId = altStance ? 173 : 6;
      fireAnimId = altStance ? 172 : 47;
    }
  } else {
    breatheId = 6;
    altStance = 0;
    aimAnimId = 9;
    fireAnimId = 49;
    fireNow = playNow;
  }
  if (playNow) {
    // After popping out of cover the shots are queued so that the pop animation can finish.
    // lastRequest stays Request_Pop, which also keeps UpdateFire from ending this burst through
    // its shot count.
    if (lastRequest == Request_Pop) {
      if (!startWithAim) {
        character->QueueEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 1, speed, 0.02f);
      } else {
        character->QueueEnemyAnim(ANIM_BODY_CALLBACK, aimAnimId, 0, 1, 1.0f, kBlend);
        character->QueueEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 0, speed, kBlend);
      }
    } else {
      if (!startWithAim) {
        character->PlayEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 1, speed, 0.02f);
      } else {
        character->QueueEnemyAnim(ANIM_BODY_CALLBACK, aimAnimId, 0, 1, 1.0f, kBlend);
        character->QueueEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 0, speed, kBlend);
      }
      currentRequest = Request_None;
      lastRequest = Request_Fire;
    }
  }
  SetFlags(0x0B);
  restAnim = -1;
  fireQueued = 0;
  return 0;
}

int32_t CCharacterRequestEnemy::SetFireTarget(const ZVector* point, int32_t) {
  // Ignored unless a burst is running; the second argument has no effect.
  if (firing && point != nullptr) aimPoint = *point;
  return 0;
}

namespace {

// The aim point stays between 300 units below and 400 units above the character.
void LimitAimHeight(ZVector* aim, float y) {
  // With the character at height 1000 the aim stays between 700 and 1400, so an aim at 1500 is
  // lowered to 1400.
  if (aim->y < y - 300.0f) aim->y = y - 300.0f;
  if (aim->y > y + 400.0f) aim->y = y + 400.0f;
}

}  // namespace

void CCharacterRequestEnemy::UpdateFire() {
  // A walking burst lives on the upper channel, so the whole-body tests below must not judge it.
  if (walkingFire) {
    UpdateWalkingFire();
    return;
  }
  if (fireTarget == nullptr) return;
  CWeapon* primary = character->weaponA;
  CAIBase* ai = AI();
  if (primary != nullptr && primary->shots >= burstLength && currentRequest != Request_GoToPoint &&
      lastRequest != Request_Pop) {
    // The burst is spent: aim, and the next burst starts after the aim delay.
    RequestAim();
    // Cleared even if RequestAim refused, and needed when it succeeded, because UpdateAim does
    // nothing while firing is set.
    firing = 0;
    return;
  }
  const float speed = 0.9f + 0.1f * CharacterUnitRandom();
  // An evade may break in only while the fire animation itself is playing and the cooldown has run
  // out.
  if (ai != nullptr && ai->firingOnTheMove && Plays(fireAnimId) && evadeCooldown <= 0.0f) {
    RequestEvade(0, nullptr, 13);
    return;
  }
  LimitAimHeight(&aimPoint, character->transform.position.y);
  CAnimController* controller = character->animController;
  // Nothing is left in the body queue, so the burst is started afresh with a new length from the
  // AI. Clearing firing first is required, or RequestFire would take it for a running burst.
  if (controller != nullptr && controller->bodyQueue[0].segment == nullptr) {
    firing = 0;
    if (ai != nullptr) RequestFire(ai, false, ai->NextRandom(), true);
    return;
  }
  const bool resting = Plays(30) || Plays(31) || Plays(breatheId) || Plays(7) ||
                       character->GetPlayingAnim(ANIM_BODY_CALLBACK) == 0;
  if (Plays(fireAnimId) || Plays(aimAnimId) || Plays(48) || resting) {
    float a = 0.0f;
    const bool inside = IsPointWithinAngle(&aimPoint, &a, 30.0f);
    // Two limits keep the burst from flickering at the edge of the angle. Once fireCycleFlag is
    // set, being inside the wide limit is not enough: the offset must come within about 0.052 of
    // zero. An offset of 0.2 keeps waiting, 0.03 resumes.
    if (inside && !fireCycleFlag) {
      if (resting && currentRequest != Request_Aim)
        character->PlayEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 1, speed, kBlend);
    } else {
      if (currentRequest == Request_None || currentRequest == Request_Aim || crouched) fireCycleFlag = 1;
      if (fireCycleFlag && a > -0.05235988f && a < 0.05235988f) {
        // Facing the target again: the burst goes on.
        fireCycleFlag = 0;
        character->PlayEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 1, speed, kBlend);
      }
    }
  }
  // The latch queues the fire animation once per reload animation; without it every update during
  // 48 would add another entry. It opens again when 48 is over.
  if (!fireQueued && Plays(48)) {
    character->QueueEnemyAnim(ANIM_BODY_CALLBACK, fireAnimId, 1, 0, speed, kBlend);
    fireQueued = 1;
  } else if (fireQueued && !Plays(48)) {
    fireQueued = 0;
  }
}

// ---------------------------------------------------------------------------
// Walking fire: the upper body fires on channel 0 while the legs walk
// ---------------------------------------------------------------------------

void CCharacterRequestEnemy::StartWalkingFire(CAIBase* record, bool startWithAim, int32_t length) {
  if (walkingFire) {
    // A walking burst already under way is not restarted; the call can only end it when the target
    // has left the angle.
    if (!IsPointWithinAngle(&aimPoint, nullptr, 30.0f)) StopWalkingFire();
    return;
  }
  CAnimController* controller = character->animController;
  // The split of the body waits until the running blend is complete and no step is aligning the
  // body.
  if (Stepping() || (controller != nullptr && controller->GetBlendProgress() < 1.0f)) return;
  if (CAIBase* ai = AI()) SetFireTarget(&ai->aimPoint, 0);
  if (!IsPointWithinAngle(&aimPoint, nullptr, 30.0f)) return;
  if (lastRequest == Request_Struck && currentRequest != Request_None) return;
  if (lastRequest == Request_Death || record == nullptr) return;
  const float speed = 0.9f + 0.1f * CharacterUnitRandom();
  aimPoint = record->aimPoint;
  fireTarget = record->target;
  character->SetUpperBodyLoop(0);
  burstLength = length;
  if (CWeapon* primary = character->weaponA) {
    primary->shots = 0;
    if (clipAtBurstStart == -1) clipAtBurstStart = primary->rounds;
  }
  if (controller != nullptr) {
    // From here the upper channel plays on its own, and StopWalkingFire joins it to the body
    // again.
    controller->SetBodyJoinsUpper(false);
    // The arms hang from the neck: the upper body splits there while firing.
    if (neckNode != nullptr) controller->SetSplitBone(neckNode);
  }
  // Emptied first so that the queued aim or fire animation starts at once instead of waiting
  // behind an old one.
  character->StopAnimChannel(ANIM_UPPER);
  const int32_t fire = altStance ? 172 : 47;
  if (startWithAim) {
    character->QueueEnemyAnim(ANIM_UPPER, 8, 0, 1, 1.0f, kBlend);
    character->QueueEnemyAnim(ANIM_UPPER, fire, 1, 0, speed, kBlend);
  } else {
    character->QueueEnemyAnim(ANIM_UPPER, fire, 1, 1, speed, 0.02f);
  }
  // currentRequest is left untouched so the legs go on with their own request. walkingFire sends
  // UpdateFire to the upper-body version, and firing lets SetFireTarget take effect.
  walkingFire = 1;
  firing = 1;
}

int32_t CCharacterRequestEnemy::UpdateWalkingFire() {
  if (fireTarget == nullptr) return 0;
  LimitAimHeight(&aimPoint, character->transform.position.y);
  CAnimController* controller = character->animController;
  // The upper queue has run out, so another burst is tried. walkingFire must be cleared by hand,
  // since StartWalkingFire returns early while it is set; if it declines, both flags stay clear.
  if (controller != nullptr && controller->upperQueue[0].segment == nullptr) {
    firing = 0;
    walkingFire = 0;
    if (CAIBase* ai = AI()) StartWalkingFire(ai, false, ai->NextRandom());
  } else if (!IsPointWithinAngle(&aimPoint, nullptr, 30.0f)) {
    StopWalkingFire();
  }
  return 0;
}

void CCharacterRequestEnemy::StopWalkingFire() {
  // Callers may call this at any time: without a walking burst it leaves the firing flag of a
  // whole-body burst alone.
  if (!walkingFire) return;
  walkingFire = 0;
  firing = 0;
  if (CAnimController* controller = character->animController) {
    // Without a spine node the split stays where it is rather than moving to nothing.
    if (spineNode != nullptr) controller->SetRejoin(kBlend, spineNode);
    controller->SetBodyJoinsUpper(true);
  }
  character->SetUpperBodyLoop(0);
}

// ---------------------------------------------------------------------------
// Turning, looking around, ducking, sidesteps, scripted animations
// ---------------------------------------------------------------------------

void CCharacterRequestEnemy::RequestTurnToPoint(const ZVector* point, float) {
  // A new point is ignored while a turn is running; the first one is finished before another is
  // accepted.
  if (currentRequest == Request_TurnToPoint || OutOfAction() || point == nullptr) return;
  turnTarget = *point;
  SetFlags(0x0F);
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, breatheId, 1, 1, 1.0f, kBlend);
  restAnim = breatheId;
  restAnimIsHash = 0;
  lastRequest = currentRequest = Request_TurnToPoint;
}

void CCharacterRequestEnemy::UpdateTurnToPoint() {
  // The turn counts as done within 20, so the body need not face the point exactly.
  if (IsPointWithinAngle(&turnTarget, nullptr, 20.0f)) currentRequest = Request_None;
}

bool CCharacterRequestEnemy::RequestLookAround() {
  if (currentRequest == Request_LookAround || currentRequest == Request_Evade ||
      currentRequest == Request_TurnToPoint)
    return false;
  if (OutOfAction() || SeesHero() || Stepping() || Plays(48)) return false;
  StopWalkingFire();
  firing = 0;
  aimTime = 0.0f;
  // A random 0.5 gives 15, or about 150 counted updates between two looks.
  idleInterval = 10.0f + 10.0f * CharacterUnitRandom();
  const float blend = Plays(3) ? 0.04f : kBlend;
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 29, 0, 1, 1.0f, blend);
  character->QueueEnemyAnim(ANIM_BODY_CALLBACK, breatheId, 1, 0, 1.0f, kBlend);
  SetFlags(0x1F);
  // With -1 PostUpdate falls back to the rest of the current posture after a turn.
  restAnim = -1;
  lastRequest = currentRequest = Request_LookAround;
  return true;
}

void CCharacterRequestEnemy::UpdateLookAround() {
  // Time counts only while the breathing plays, so the length of the look itself is not part of
  // the interval.
  if (!Plays(breatheId)) return;
  aimTime += 0.1f;
  if (aimTime > idleInterval) {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 29, 0, 1, 1.0f, kBlend);
    character->QueueEnemyAnim(ANIM_BODY_CALLBACK, breatheId, 1, 0, 1.0f, kBlend);
    aimTime = 0.0f;
    idleInterval = 10.0f + 10.0f * CharacterUnitRandom();
  }
}

bool CCharacterRequestEnemy::RequestDuck() {
  if (currentRequest == Request_Reload || Stepping() || Rolling() || OutOfAction()) return false;
  // One call toggles the posture: a crouched character stands up again into the animation saved
  // when it went down.
  if (crouched) {
    character->PlayAnimByHash(ANIM_BODY_CALLBACK, preDuckAnim, 1, 1, 1.0f, 0.01f);
    SetFlags(0x0F);
    // The hash is stored in a signed field and cast back in PostUpdate. It may therefore be
    // negative, and only -1 may be read as no animation.
    restAnim = int32_t(preDuckAnim);
    restAnimIsHash = 1;
    crouched = 0;
  } else {
    // Must be read before the crouch animation starts, or standing up would return to the crouch.
    preDuckAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 7, 1, 1, 1.0f, 0.01f);
    SetFlags(0x0F);
    restAnim = 9;
    restAnimIsHash = 0;
    crouched = 1;
  }
  // RequestFire looks at this to wait for the blend, while the cleared currentRequest leaves the
  // way open for other requests.
  lastRequest = Request_Duck;
  currentRequest = Request_None;
  firing = 0;
  return true;
}

namespace {

// Whether an enemy's level properties forbid evading (and sidestepping).
bool EvasionForbidden(CharacterEntity* c) {
  // Characters not flagged as enemies, and classes without these properties, are never forbidden.
  // For the rest a set lowest bit permits evading and a clear one forbids it; the class test must
  // precede the cast.
  if (!(c->kindFlags & EKF_ENEMY)) return false;
  CTEntityClass* cls = c->m_class;
  if (!ClassIs(cls, texp_EnemyEntity::kInfo.typeId)) return false;
  return !(static_cast<texp_EnemyEntity*>(cls)->m_bitsEnemyEntity1 & 1);
}

}  // namespace

void CCharacterRequestEnemy::RequestSidestep(int32_t direction) {
  if (currentRequest == Request_Aim || currentRequest == Request_Evade || currentRequest == Request_Sidestep) return;
  if (OutOfAction() || Attribute(0) == 0.0f || EvasionForbidden(character)) return;
  // An odd random number gives 1 and animation 39, an even one gives 2 and animation 40.
  if (direction == 0) direction = (zRandom() & 1) ? 1 : 2;
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, direction == 1 ? 39 : 40, 0, 1, 1.0f, kBlend);
  oneShotAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  SetFlags(0x0B);
  lastRequest = currentRequest = Request_Sidestep;
}

void CCharacterRequestEnemy::UpdateSidestep() {
  // Any other animation on the body channel ends the sidestep, whether this one finished or was
  // replaced.
  if (!PlaysHash(oneShotAnim)) {
    currentRequest = Request_None;
    return;
  }
  CAIBase* ai = AI();
  // The sidestep keeps the body channel, so shooting during it goes through the upper body.
  if (evadeFire && !walkingFire && ai != nullptr && ai->engaged && SeesHero())
    StartWalkingFire(ai, false, ai->NextRandom());
}

bool CCharacterRequestEnemy::RequestPlayAnim(uint32_t animation, GameEntity* source) {
  // Tests lastRequest, not currentRequest. UpdatePlayAnim does not reset it, so the end of one
  // scripted animation does not by itself admit the next.
  if (lastRequest == Request_PlayAnim) return false;
  auto* other = dynamic_cast<CharacterEntity*>(source);
  ResourceActor* from = other != nullptr ? other->model : nullptr;
  ResourceActor* own = character->model;
  // A source that is null or no character, or a model not yet loaded, merely skips the refresh;
  // the animation is still attempted.
  if (from != nullptr && own != nullptr && from->loaded && own->loaded && from->instance->model != nullptr)
    zaRefreshActorInstance(from->instance->model, own->instance);
  // On failure no request is recorded, so the character carries on with what it was doing.
  if (!character->PlayAnimByHash(ANIM_BODY_CALLBACK, animation, 0, 1, 1.0f, kBlend)) return false;
  oneShotAnim = animation;
  lastRequest = currentRequest = Request_PlayAnim;
  return true;
}

void CCharacterRequestEnemy::UpdatePlayAnim() {
  if (PlaysHash(oneShotAnim)) return;
  currentRequest = Request_None;
  PlayBodyAnim(breatheId, true);
  // The body follows the ground again from where the animation left it.
  character->groundFlags |= GF_FOLLOW;
  character->SetPosition(character->transform.position);
}

// ---------------------------------------------------------------------------
// Turning on the spot
// ---------------------------------------------------------------------------

void CCharacterRequestEnemy::SetFlags(uint32_t flags) {
  // Acts only when turn reporting goes from on to off: a shuffle still looping would otherwise go
  // on with nothing to end it, so its loop is removed. The ids depend on the posture, 30 and 31
  // standing, 32 and 33 crouched.
  if (!(flags & BODY_TURN_REPORT) && (bodyFlags & BODY_TURN_REPORT)) {
    const int32_t shuffle[2] = {crouched ? 32 : 30, crouched ? 33 : 31};
    for (int32_t id : shuffle)
      if (Plays(id) && character->animController != nullptr &&
          character->animController->IsLooping(ANIM_BODY_CALLBACK))
        character->SetChannelLoop(ANIM_BODY_CALLBACK, 0);
  }
  bodyFlags = flags;
}

int32_t CCharacterRequestEnemy::PostUpdate() {
  const int32_t r = CCharacterRequest::PostUpdate();
  const bool report = (bodyFlags & BODY_TURN_REPORT) != 0;
  if (r == -1) {
    const int32_t id = crouched ? 33 : 31;
    // The Plays test keeps the shuffle from being restarted on every update while the turn lasts.
    if (report && !Plays(id)) character->PlayEnemyAnim(ANIM_BODY_CALLBACK, id, 1, 1, 1.0f, kBlend);
  } else if (r == 1) {
    const int32_t id = crouched ? 32 : 30;
    if (report && !Plays(id)) character->PlayEnemyAnim(ANIM_BODY_CALLBACK, id, 1, 1, 1.0f, kBlend);
  } else {
    const bool shuffling = Plays(30) || Plays(31) || Plays(32) || Plays(33);
    const bool looping =
        character->animController != nullptr && character->animController->IsLooping(ANIM_BODY_CALLBACK);
    // The turn is over. A looping shuffle is replaced by the rest animation, but one that no
    // longer loops is left to play out while reporting is on.
    if (shuffling && (!report || looping)) {
      if (restAnim != -1 && restAnimIsHash)
        character->PlayAnimByHash(ANIM_BODY_CALLBACK, uint32_t(restAnim), 1, 1, 1.0f, kBlend);
      else if (restAnim != -1)
        character->PlayEnemyAnim(ANIM_BODY_CALLBACK, restAnim, 1, 1, 1.0f, kBlend);
      else
        character->PlayEnemyAnim(ANIM_BODY_CALLBACK, crouched ? 7 : breatheId, 1, 1, 1.0f, kBlend);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Crowding with a stuck check
// ---------------------------------------------------------------------------

void CCharacterRequestEnemy::UpdateCrowdSpeed(bool) {
  // Runs from the end downwards so that each sample is copied before its place is overwritten.
  for (int i = 9; i > 0; --i) moveSamples[i] = moveSamples[i - 1];
  const ZVector& here = character->transform.position;
  moveSamples[0] = zVectorDistance(&here, &lastSamplePosition);
  lastSamplePosition = here;
  float moved = 10000.0f;
  if (moveSampleCount > 8) {
    moved = 0.0f;
    for (float s : moveSamples) moved += s;
    if (moved < 0.000001f) {
      aimTime += FrameTime;
      if (aimTime > 5.0f) {
        // After standing completely still for long enough the window starts over, so this call and
        // the next nine do not slow the character and it can try to move again.
        moveSampleCount = 0;
        moved = 10000.0f;
      }
    }
  } else {
    ++moveSampleCount;
  }
  const float before = speedScale;
  CCharacterRequest::UpdateCrowdSpeed(false);
  // Steps in only when the base step did not already slow down and the ten samples add up to less
  // than 10 units. It works from the earlier speed, so any gain from the base is dropped: 0.5 with
  // a frame time of 0.02 becomes 0.47.
  if (!(speedScale < before) && moved < 10.0f) {
    // Meant to walk but not getting anywhere: slow down as if crowded.
    speedScale = before - 1.5f * FrameTime;
    if (speedScale < 0.0f) speedScale = 0.0f;
  }
}
