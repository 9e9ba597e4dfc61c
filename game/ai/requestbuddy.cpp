// The partner hero's requests: construction, rests and idles, aiming and the
// burst, reloads, hits and death. Cover, movement, posture changes and the
// body turns are in requestbuddy_move.cpp.
#include "game/ai/requestbuddy.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aisenses.h"
#include "game/ai/bosssection.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animset.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/world/collidable.h"

using namespace BuddyAnim;

// Runs the partner as a set of requests. A Request method checks whether it may start, plays an
// animation and records currentRequest; the matching Update method watches the animation or a
// timer and moves on. In a fight RequestFire sets up the burst, UpdateFire shoots until the rounds
// are spent and goes to RequestAim, and UpdateAim starts the next burst. UpdateReload leads back
// to RequestFire outside cover. These steps share firing, reloading, burstLength, clipAtBurstStart
// and the aim and fire animation ids, so the order in which they are written matters.
uint32_t CCharacterRequestBuddy::partnerPreDuckAnim = 0;

namespace {

constexpr float kSlowBlend = 0.01f;
constexpr float kBreatheSpeed = 0.8f;

CAIBase* aiOf(const CharacterEntity* c) { return c != nullptr ? c->ai : nullptr; }
bool aiHasTarget(const CAIBase* ai) { return ai != nullptr && ai->hasTarget != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

int32_t BuddyStruckAnim(int32_t zone, bool crouchedPose, bool front, int (*draw)()) {
  // A draw's lowest bit decides the coin flips.
  if (crouchedPose) {
    // Crouching has animations for the two arms only, so other zones pick one of them by a coin
    // flip, and front or back makes no difference.
    if (zone >= 0 && zone <= 5) return CrouchLeftArmHit;
    if (zone >= 6 && zone <= 11) return CrouchRightArmHit;
    return (draw() & 1) ? CrouchLeftArmHit : CrouchRightArmHit;
  }
  if (zone >= 0 && zone <= 5) return front ? LeftArmHitFront : LeftArmHitBack;
  if (zone >= 6 && zone <= 11) return front ? RightArmHitFront : RightArmHitBack;
  if (zone >= 12 && zone <= 15) {
    if (!front) return TorsoHitBack;
    // Half of the frontal torso hits play the centre animation, a quarter the right one and a
    // quarter the left. The second draw is taken only when the first is even.
    if (draw() & 1) return TorsoHitFront;
    return (draw() & 1) ? TorsoHitFrontRight : TorsoHitFrontLeft;
  }
  // Zones outside 0 to 15 end here for a standing partner, even when struck from behind.
  return TorsoHitFront;
}

BuddyMovePair BuddyMoveAnims(int32_t urgency, float speedScale) {
  // The running pair is the default, so urgency 2 and any unlisted value keep it.
  BuddyMovePair pair{Run, TwoHandRun, false};
  switch (urgency) {
    case 0: pair = {CrouchCoverBreathe, TwoHandStandBreathe, true}; break;
    case 1: case 3: pair = {Walk, TwoHandWalk, false}; break;
    case 4: pair = {StandBreathe, TwoHandStandBreathe, false}; break;
    default: break;
  }
  // Held up by someone in the way: a run slows to a walk, then to a stand.
  if (speedScale < 0.5f && pair.oneHanded == Run) pair.oneHanded = Walk, pair.twoHanded = TwoHandWalk;
  // Applies to every urgency and leaves the third member alone. Urgency 2 at a scale of 0.4 gives
  // Walk, and at 0 it passes through Walk to StandBreathe; urgency 1 at 0.4 stays at Walk.
  if (speedScale <= 0.001f) pair.oneHanded = StandBreathe, pair.twoHanded = TwoHandStandBreathe;
  return pair;
}

// ---------------------------------------------------------------------------
// Construction and helpers
// ---------------------------------------------------------------------------

CCharacterRequestBuddy::CCharacterRequestBuddy(CharacterEntity* owner) : CCharacterRequest(owner) {
  crouched = 0;
  // With -1 the burst-spent test cannot succeed before a burst has recorded its starting rounds,
  // as long as rounds and burst length are not negative.
  clipAtBurstStart = -1;
  // Counted in steps of 0.1 per UpdateFire, so 5 to 15 means roughly 50 to 150 updates, not
  // seconds.
  evadeCheckInterval = 5.0f + 10.0f * CharacterUnitRandom();
  headLookTimer = 3.0f + 5.0f * CharacterUnitRandom();
  // The partner plays the hero set (a hero binds it at construction; a
  // character without it gets it here).
  if (character != nullptr && (CAnimSet::PeekShared(ANIMSET_HERO) == nullptr ||
                               character->animSet != CAnimSet::PeekShared(ANIMSET_HERO)))
    character->CreateAnimSet();
}

// Compares hashes, since the channel reports its animation as one. Like Play and Queue it uses
// character without a test, so the caller has to rule out null first.
bool CCharacterRequestBuddy::Plays(int32_t channel, int32_t id) const {
  return character->GetPlayingAnim(channel) == character->GetPlayerAnimHash(id);
}

void CCharacterRequestBuddy::Play(int32_t id, bool loop, float speed, float blend, int32_t channel) {
  character->PlayPlayerAnim(channel, id, loop ? 1 : 0, 1, speed, blend, 1);
}

void CCharacterRequestBuddy::Queue(int32_t id, bool loop, float speed, float blend, int32_t channel) {
  character->QueuePlayerAnim(channel, id, loop ? 1 : 0, 1, speed, blend, 1);
}

// Looks at the first queue slot only. A missing controller counts as empty, and every channel
// other than upper and legs is answered from the body queue.
bool CCharacterRequestBuddy::QueueEmpty(int32_t channel) const {
  const CAnimController* c = character->animController;
  if (c == nullptr) return true;
  switch (channel) {
    case ANIM_UPPER: return c->upperQueue[0].segment == nullptr;
    case ANIM_LEGS: return c->legsQueue[0].segment == nullptr;
    default: return c->bodyQueue[0].segment == nullptr;
  }
}

bool CCharacterRequestBuddy::HoldsShotgun() const {
  // Asks for the weapon in hand, while RequestFire picks its shotgun animations by the kind of
  // weaponA.
  const int32_t k = character->CurrentWeaponKind();
  return k == 5 || k == 6;
}

int32_t CCharacterRequestBuddy::PrimaryRounds() const {
  return character->weaponA != nullptr ? character->weaponA->rounds : 0;
}

int32_t CCharacterRequestBuddy::DrawBurstLength() const {
  // The unit draw is taken whether or not the AI has a burst table.
  const float r = CharacterUnitRandom();
  const CAIBase* ai = aiOf(character);
  if (ai == nullptr || ai->burstTable == nullptr || character->weaponA == nullptr) return 0;
  const int32_t kind = character->weaponA->kind;
  // The kind indexes the table's pairs, so a value outside it gives a length of 0 instead of a
  // read past the array.
  if (kind < 0 || kind >= AIBurstTable::kWeaponKinds) return 0;
  const AIBurstPair& p = ai->burstTable->pairs[kind];
  // Half the base plus a random part of the spread, cut to a whole number: base 8, spread 6 and a
  // draw of 0.5 give 7.
  return int32_t(r * float(p.spread) + float(p.base) * 0.5f);
}

bool CCharacterRequestBuddy::InCover() const {
  const CAIBase* ai = aiOf(character);
  // Both conditions are needed: a partner still on the way to cover is hiding but not yet waiting.
  return ai != nullptr && ai->state == AI_HIDE && ai->internalState == AIS_WAITING;
}

// Puts the whole angle on one node without a limit. Both callers here pass an angle only after the
// point was found within 30 degrees.
void CCharacterRequestBuddy::YawSpineTowards(float angle) {
  if (spineNode == nullptr) return;
  ZQuaternion q, unit;
  zQuaternionFromAnglesXYZ(&q, 0.0f, angle, 0.0f);
  zQuaternionNormalise(&unit, &q);
  zaSetNodeOffsetRotation(spineNode, &unit);
}

void CCharacterRequestBuddy::ReplayRest() {
  if (restAnimIsHash)
    character->PlayAnimByHash(ANIM_BODY, restAnimHash, 1, 1, 1.0f, kDefaultAnimBlend);
  else
    Play(restAnim, true);
}

// ---------------------------------------------------------------------------
// Rest, idles and looking around
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestIdle() {
  if (character == nullptr) return false;
  // A repeated idle request is refused too, so calling this each frame does not restart the
  // breathing.
  if (currentRequest == Request_Idle || currentRequest == Request_Aim || currentRequest == Request_Struck ||
      currentRequest == Request_Evade)
    return false;
  if (aiHasTarget(aiOf(character))) return false;
  firing = 0;
  if (crouched) {
    Play(CrouchBreathe, false);
    SetFlags(0x1F);
    SetRestId(CrouchBreathe);
  } else {
    crouched = 0;
    Play(StandBreathe, true, kBreatheSpeed, kSlowBlend);
    SetFlags(0x1F);
    SetRestId(StandBreathe);
  }
  turnTarget = ZVector{0, 0, 0, 1};
  // The same timer serves idling, looking around and aiming. Each request resets it, or time left
  // from another one would count towards the new wait.
  aimTime = 0.0f;
  currentRequest = Request_Idle;
  idleInterval = 2.0f + 2.0f * CharacterUnitRandom();
  return true;
}

void CCharacterRequestBuddy::UpdateIdle() {
  if (character == nullptr) return;
  // The head looks at whoever it looks at for a while, then away for a pause.
  if (headLookTimer > 0.0f) {
    // Two phases share these timers: while headLookTimer is above zero the look lasts, and
    // afterwards headLookPause runs down. A speaking partner skips the pause and keeps its target
    // for another 5 to 10.
    headLookTimer -= FrameTime;
    if (headLookTimer <= 0.0f) {
      if (character->speaking) {
        headLookTimer = 5.0f * (1.0f + CharacterUnitRandom());
      } else {
        headLookPause = 1.0f + CharacterUnitRandom();
        if (character->headLook != nullptr) character->headLook->target = nullptr;
      }
    }
  } else {
    headLookPause -= FrameTime;
    if (headLookPause <= 0.0f) {
      if (!character->speaking && character->headLook != nullptr) character->headLook->target = nullptr;
      headLookTimer = 5.0f * (1.0f + CharacterUnitRandom());
    }
  }
  // Placed after the head timers so that they keep running during a fight or a hit reaction.
  if (aiHasTarget(aiOf(character)) || currentRequest == Request_Struck) return;
  if (firstIdle) {
    CharacterEntity* hero = ControlledHero();
    if (hero != nullptr && hero->model != nullptr && hero->model->loaded && hero->model->instance->model != nullptr) {
      // Cleared before the request, so this start happens once, even if RequestIdle refuses.
      firstIdle = 0;
      RequestIdle();
      return;
    }
  }
  if (QueueEmpty(ANIM_BODY)) {
    Play(StandBreathe, true, kBreatheSpeed, kSlowBlend);
    return;
  }
  // Time counts only while a breathing pose plays, so the length of an idle animation does not
  // shorten the next wait.
  if (Plays(ANIM_BODY, StandBreathe) || Plays(ANIM_BODY, CrouchBreathe) || Plays(ANIM_BODY, TwoHandStandBreathe) ||
      Plays(ANIM_BODY, TwoHandCrouchBreathe))
    aimTime += FrameTime;
  if (aimTime > idleInterval) {
    // A crouched partner spends the first full interval on standing up; a random idle can come
    // only after another one.
    if (crouched) {
      crouched = 0;
      Play(StandBreathe, true);
    } else if (Plays(ANIM_BODY, StandBreathe) || Plays(ANIM_BODY, TwoHandStandBreathe)) {
      // Adds 0, 1 or 2 to the first id, so the three idle ids have to stay consecutive.
      Play(Idle03 + zRandom() % 3, false);
      Queue(StandBreathe, true, kBreatheSpeed, kSlowBlend);
    }
    aimTime = 0.0f;
    idleInterval = 2.0f + 2.0f * CharacterUnitRandom();
  }
}

bool CCharacterRequestBuddy::RequestLookAround() {
  if (character == nullptr) return false;
  if (BossFightRuns()) return false;
  aimTime = 0.0f;
  idleInterval = 10.0f + 30.0f * CharacterUnitRandom();
  Play(LookAround, false);
  Queue(StandBreathe, true);
  currentRequest = lastRequest = Request_LookAround;
  return true;
}

void CCharacterRequestBuddy::UpdateLookAround() {
  if (character == nullptr) return;
  // A fixed step per update: an interval of 10 to 40 is about 100 to 400 updates, at any frame
  // rate.
  aimTime += 0.1f;
  if (aimTime > idleInterval) {
    if (Plays(ANIM_BODY, StandBreathe) || Plays(ANIM_BODY, TwoHandStandBreathe)) {
      Play(LookAround, false);
      Queue(StandBreathe, true);
    }
    // The wait restarts even when another animation was playing and no look was started.
    aimTime = 0.0f;
    idleInterval = 10.0f + 30.0f * CharacterUnitRandom();
  }
}

// ---------------------------------------------------------------------------
// Aim and the burst
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestAim() {
  if (character == nullptr) return false;
  if (currentRequest == Request_Hide || currentRequest == Request_Pop || currentRequest == Request_Evade) return false;
  Play(aimAnimId, true);
  aimTime = 0.0f;
  currentRequest = Request_Aim;
  SetFlags(0x0F);
  SetRestId(aimAnimId);
  return true;
}

void CCharacterRequestBuddy::UpdateAim() {
  if (character == nullptr) return;
  // A fixed step per update: the burst starts on the 31st.
  aimTime += 0.1f;
  if (aimTime > 3.0f) {
    aimTime = 0.0f;
    firing = 1;
    Play(fireAnimId, true);
    currentRequest = Request_None;
    // Takes a new starting count, from which UpdateFire measures the rounds spent. With the old
    // one the new burst would already look finished.
    clipAtBurstStart = PrimaryRounds();
    return;
  }
  const CAIBase* ai = aiOf(character);
  float a = 0.0f;
  if (ai != nullptr && IsPointWithinAngle(&ai->aimPoint, &a, 30.0f)) YawSpineTowards(a);
}

int32_t CCharacterRequestBuddy::RequestFire(CAIBase* record, bool /*startWithAim*/, int32_t length, bool /*playNow*/) {
  if (character == nullptr) return 0;
  // Besides a running burst, a last request of Request_Fire refuses too, so some other request has
  // to be recorded before the next start.
  if (firing || lastRequest == Request_Fire) return 0;
  if (currentRequest == Request_Aim || currentRequest == Request_Struck || currentRequest == Request_Reload ||
      currentRequest == Request_Pop || currentRequest == Request_Hide)
    return 0;
  // An owed reload comes first; the caller has to ask for fire again later.
  if (reloading) {
    RequestReload();
    return 0;
  }
  CAIBase* ai = aiOf(character);
  const ZVector aim = ai != nullptr ? ai->aimPoint : aimPoint;
  SetFireTarget(&aim, DrawBurstLength());
  if (record != nullptr) {
    aimPoint = record->aimPoint;
    fireTarget = record->target;
  }
  character->SetUpperBodyLoop(0);
  burstLength = length;
  firing = 1;
  clipAtBurstStart = PrimaryRounds();
  fireCycleFlag = 0;
  fireNow = 1;
  if (!crouched) {
    aimAnimId = StandBreathe, fireAnimId = StandFire;
    // After a pop, currentRequest and lastRequest are left as they are for now, so the pop's own
    // animation is not replaced here.
    if (lastRequest != Request_Pop) {
      Play(StandBreathe, true);
      currentRequest = Request_None;
    }
  } else if (lastRequest == Request_Pop) {
    aimAnimId = CrouchBreathe, fireAnimId = CrouchFire;
    Queue(CrouchBreathe, true);
  } else {
    aimAnimId = StandBreathe, fireAnimId = StandFire;
    Play(CrouchBreathe, true);
    currentRequest = Request_None;
  }
  if (lastRequest != Request_Pop) lastRequest = Request_Fire;
  // Has to come after the stance has chosen fireAnimId and before SetRestId below, which would
  // otherwise keep the ordinary fire animation as the rest.
  if (character->weaponA != nullptr && (character->weaponA->kind == 5 || character->weaponA->kind == 6)) {
    if (fireAnimId == CrouchFire) fireAnimId = ShotgunCrouchFire;
    if (fireAnimId == StandFire) fireAnimId = ShotgunStandFire;
  }
  // Without a target the burst set up above is cancelled and the AI is told to decide again.
  if (record == nullptr || !record->hasTarget) {
    firing = 0;
    currentRequest = Request_None;
    if (ai != nullptr) ai->decisionsDirty = 1;
  } else {
    Play(aimAnimId, true);
    firing = 1;
    fireQueued = 0;
    SetFlags(0x0F);
    SetRestId(fireAnimId);
  }
  return 0;
}

int32_t CCharacterRequestBuddy::SetFireTarget(const ZVector* point, int32_t length) {
  if (character == nullptr || firing == 0) return 0;
  if (point != nullptr) aimPoint = *point;
  // The comparison is strict: with 30 rounds at the start and a length of 5, 25 left is still
  // within the burst and 24 ends it. UpdateFire makes the same test first and goes to aiming, so
  // on that path this reload is reached only while a shot is queued behind a reload or the partner
  // is going to a point.
  if (PrimaryRounds() < clipAtBurstStart - burstLength) {
    RequestReload();
    burstLength = length;
    clipAtBurstStart = PrimaryRounds();
  }
  const CWeapon* w = character->weaponA;
  if (w == nullptr || w->kind < 0 || w->kind >= kWeaponKindCount) return 0;
  // The result is the number of rounds missing from the clip; the range test above protects the
  // table index.
  return WeaponStatsTable[w->kind].ClipSize - w->clip;
}

void CCharacterRequestBuddy::UpdateFire() {
  if (character == nullptr || currentRequest == Request_Evade) return;
  CAIBase* ai = aiOf(character);
  if (!aiHasTarget(ai)) {
    firing = 0;
    Play(crouched ? CrouchBreathe : StandBreathe, true);
    return;
  }
  // Aiming is the pause between bursts. Firing is cleared even if RequestAim refuses, so the spent
  // burst does not go on.
  if (PrimaryRounds() < clipAtBurstStart - burstLength && !fireQueued && currentRequest != Request_GoToPoint) {
    RequestAim();
    firing = 0;
    return;
  }
  const ZVector aim = ai->aimPoint;
  SetFireTarget(&aim, DrawBurstLength());
  // Folds the draw into 0 to 0.5 and adds 0.3, giving playback speeds from 0.3 to 0.8: a draw of
  // 0.7 becomes 0.5.
  const float speed = std::fmod(CharacterUnitRandom(), 0.5f) + 0.3f;
  const float y = character->transform.position.y;
  // Has to follow SetFireTarget, which overwrites aimPoint with the AI's own point. For a partner
  // at height 100, a target at 700 is aimed at as 500.
  if (aimPoint.y < y - 300.0f) aimPoint.y = y - 300.0f;
  if (aimPoint.y > y + 400.0f) aimPoint.y = y + 400.0f;
  if (Plays(ANIM_BODY, fireAnimId) || Plays(ANIM_BODY, aimAnimId) || Plays(ANIM_BODY, TwoHandStandBreathe) ||
      Plays(ANIM_BODY, StandBreathe) || Plays(ANIM_BODY, Reload)) {
    float a = 0.0f;
    if (IsPointWithinAngle(&aimPoint, &a, 30.0f) && !fireCycleFlag) {
      YawSpineTowards(a);
      if (Plays(ANIM_BODY, StrafeWest) || Plays(ANIM_BODY, StrafeEast)) {
        if (currentRequest != Request_Aim) Play(fireAnimId, true, speed);
        if (ai->urgency == 0) Play(crouched ? CrouchBreathe : StandBreathe, true);
      } else if (!fireQueued && !Plays(ANIM_BODY, fireAnimId) && !Plays(ANIM_BODY, Reload)) {
        // One shot, then back to the aim pose; the next shot starts once the fire animation no
        // longer plays. The return also skips the evade timer for this update.
        Play(fireAnimId, false, speed);
        Queue(aimAnimId, false);
        return;
      }
    } else if (ai->urgency == 0) {
      // The target left the arc while standing: no further shot this burst.
      fireCycleFlag = 1;
    }
  }
  // fireQueued makes sure the fire animation is queued only once behind a reload. It is released
  // when the reload no longer plays.
  if (!fireQueued && Plays(ANIM_BODY, Reload)) {
    Queue(fireAnimId, true, speed);
    fireQueued = 1;
  } else if (fireQueued && !Plays(ANIM_BODY, Reload)) {
    fireQueued = 0;
  }
  evadeCheckTime += 0.1f;
  if (evadeCheckTime > evadeCheckInterval) {
    RequestEvade(0, nullptr, 0x0F);
    evadeCheckTime = 0.0f;
    evadeCheckInterval = 5.0f + 10.0f * CharacterUnitRandom();
  }
}

// ---------------------------------------------------------------------------
// Reload
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestReload() {
  if (character == nullptr) return false;
  const CAIBase* ai = aiOf(character);
  const bool inCover = InCover();
  CWeapon* w = character->currentWeapon;
  // Applies only with an empty clip and rounds to fill it. Waiting in cover and the AI's own
  // reload state are let through.
  if (ai != nullptr && ai->state == AI_HIDE && ai->internalState != AIS_WAITING &&
      ai->internalState != AIS_HIDE_RELOAD && w != nullptr && w->rounds > 0 && w->clip == 0) {
    // Not while moving in cover: the reload is owed until the AI may take it.
    reloading = 1;
    return false;
  }
  // The weapon system is called here only for an owed reload. The flag is cleared first, so the
  // same debt is not paid twice.
  if (reloading) {
    reloading = 0;
    if (w != nullptr) {
      TheWeaponSystem.PrepareReload(w);
      TheWeaponSystem.ReloadWeapon(w);
    }
  }
  character->SetUpperBodyLoop(0);
  int32_t id;
  // Outside cover the other weapons share one reload animation for both stances; only shotguns
  // have a crouched one there.
  if (HoldsShotgun())
    id = inCover ? (crouched ? ShotgunCrouchCoverReload : ShotgunStandCoverReload)
                 : (crouched ? ShotgunCrouchReload : ShotgunStandReload);
  else
    id = inCover ? (crouched ? CrouchCoverReload : StandCoverReload) : Reload;
  Play(id, false);
  // Read after Play. Taken earlier, it would name the previous animation, and UpdateReload would
  // see the reload itself as a change and end it at once.
  phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  currentRequest = Request_Reload;
  SetFlags(inCover ? 0x1F : 0x0F);
  restAnim = -1, restAnimIsHash = 0;
  return true;
}

void CCharacterRequestBuddy::UpdateReload() {
  if (character == nullptr) return;
  // Any change of animation ends the reload, whether it ran to its end or was replaced.
  if (character->GetPlayingAnim(ANIM_BODY_CALLBACK) == phaseAnim) return;
  // RequestFire refuses while a reload is current or firing is set, so both have to be cleared
  // before it is called below.
  currentRequest = Request_None;
  firing = 0;
  // Cover is checked again rather than remembered, as the AI may have moved on during the
  // animation.
  if (InCover()) {
    const int32_t rest = HoldsShotgun() ? (crouched ? TwoHandCrouchCoverBreathe : TwoHandStandCoverBreathe)
                                        : (crouched ? CrouchCoverBreathe : StandCoverBreathe);
    Queue(rest, true, 1.0f, kDefaultAnimBlend, ANIM_BODY_CALLBACK);
  } else {
    RequestFire(aiOf(character), false, 5, true);
  }
}

// ---------------------------------------------------------------------------
// Hits and death
// ---------------------------------------------------------------------------

int32_t CCharacterRequestBuddy::RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) {
  // A second hit during the reaction is ignored, so rapid fire cannot keep restarting the
  // animation.
  if (character == nullptr || hit == nullptr || currentRequest == Request_Struck) return 0;
  // A record of anything but the body's hit volumes names no body part: the
  // partner takes it as a hit beyond the body's zones.
  constexpr int32_t kBeyondTheBody = 16;
  // A negative zone becomes 16, which is neither arm nor torso: a standing partner then plays
  // TorsoHitFront, a crouched one either arm.
  const int32_t bodyZone = HitZoneOf(hit);
  const int32_t zone = bodyZone >= 0 ? bodyZone : kBeyondTheBody;
  firing = 0;
  if (BossSectionRunning()) HandleBossSectionEnd(&hit->contact.point, 3);
  // Without an origin the hit counts as coming from behind.
  const bool front = shotOrigin != nullptr && IsPointWithinAngle(shotOrigin, nullptr, 45.0f);
  struckAnim = BuddyStruckAnim(zone, crouched != 0, front, zRandom);
  SetFlags(0x09);
  SetRestId(StandCoverBreathe);
  Play(struckAnim, false);
  currentRequest = lastRequest = Request_Struck;
  return zone;
}

void CCharacterRequestBuddy::UpdateStruck() {
  if (character == nullptr) return;
  if (Plays(ANIM_BODY, struckAnim)) return;
  currentRequest = Request_None;
  firing = 0;
  turnTarget = ZVector{0, 0, 0, 1};
  if (pendingRequest.set) {
    // The point is copied and the flag cleared before the call, so a new pending request made
    // inside it would not be wiped afterwards.
    const ZVector point = pendingRequest.point;
    pendingRequest.set = 0;
    RequestGoToPoint(&point);
  } else if (CAIBase* ai = aiOf(character)) {
    // With no move waiting, the AI chooses what follows the hit.
    ai->decisionsDirty = 1;
  }
}

bool CCharacterRequestBuddy::RequestDeath(WorldSectorBaseBase* sector, const ZVector* /*shotOrigin*/,
                                          const WorldHit* /*hit*/) {
  // Tests lastRequest, so death starts once. EnterDeathRequest sets it as well, and after that
  // this method does nothing.
  if (character == nullptr || lastRequest == Request_Death) return false;
  firing = 0;
  slideBlocked = 0;
  SetFlags(0x1F);
  restAnim = -1, restAnimIsHash = 0;
  // Clears this one bit and keeps the other collision flags.
  character->collisionFlags &= ~uint32_t(CF_COLLIDABLE);
  Play((zRandom() & 1) ? Death01 : Death02, false);
  currentRequest = lastRequest = Request_Death;
  character->SetIdleAnim(ANIM_UPPER, nullptr, 0);
  character->SetIdleAnim(ANIM_LEGS, nullptr, 0);
  deathSector = sector;
  // A partner that was partly faded when it died is shown in full again, as UpdateDeath does not
  // restore opacity.
  if (character->model != nullptr) character->model->SetOpacity(1.0f);
  return true;
}

void CCharacterRequestBuddy::UpdateDeath() {
  // The partner's body stays: it is never faded or removed here. A body that
  // something else fades goes to the transparent pass as any fading entity.
  if (character == nullptr || character->model == nullptr) return;
  // The bit is only ever set here; it is not cleared if the opacity returns to 1.
  if (character->model->opacity < 1.0f) character->passBits |= 1;
}
