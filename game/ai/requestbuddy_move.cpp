// The partner hero's cover, movement, posture changes and body turns.
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aiperception.h"
#include "game/ai/aibase_util.h"
#include "game/ai/requestbuddy.h"
#include "game/ai/bosssection.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"

using namespace BuddyAnim;

namespace {

// The partner's own steps for cover, popping out, walking, posture and turning on the spot. A
// Request method checks whether the step may start, plays or queues its clip and sets
// currentRequest; the matching Update method runs it and puts currentRequest back to Request_None
// when it ends. lastRequest outlives that and blocks a repeat of the same hide or pop. The methods
// share crouched, popDirection and restAnim: a pop leaves its direction for the next hide, and a
// finished body turn goes back to the rest clip that the last step stored.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRunTurnRate = 33.51032f;  // 1920 degrees a second

CAIBase* aiOf(const CharacterEntity* c) { return c != nullptr ? c->ai : nullptr; }

bool bossFightRunning() { return BossFightRuns(); }

bool bossSectionRunning() {
  return BossSectionRunning();
}

// A null point or one without properties answers 0, which RequestHide and RequestPop treat as the
// crouching kind.
int32_t coverKindOf(HidingPointEntity* point) {
  const texp_HidingPointEntity* p = point != nullptr ? point->Properties() : nullptr;
  return p != nullptr ? p->m_type : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cover
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestHide(HidingPointEntity* point, const ZVector* facing) {
  // lastRequest stays Request_Hide after the alignment has ended, so a second hide is refused
  // until some other request has replaced it.
  if (character == nullptr || point == nullptr || lastRequest == Request_Hide) return false;
  firing = 0;
  coverKind = coverKindOf(point);
  ZVector direction{0, 0, 1, 1};
  const CAIBase* ai = aiOf(character);
  // The facing given by the caller wins, then that of the AI's action point, then that of the
  // hiding point.
  if (facing != nullptr)
    direction = *facing;
  else if (ai != nullptr && ai->actionPoint != nullptr)
    direction = ai->actionPoint->facing;
  else
    direction = point->facing;
  currentRequest = Request_None;
  lastRequest = Request_Hide;
  int32_t transition = -1;
  // The way back in mirrors the last pop out. Direction 3 (up) and 0 (none, set by
  // RequestGoToPoint) have no transition, so the rest pose starts directly.
  if (popDirection == 1) transition = PopInLeft;
  if (popDirection == 2) transition = PopInRight;
  int32_t rest = -1;
  switch (coverKind) {
    case 0:
      rest = CrouchCoverBreathe;
      crouched = 1;
      break;
    case 1:
      // crouched is read here before the next line clears it, so these two lines must keep their
      // order.
      rest = transition >= 0 ? StandCoverBreathe : (crouched ? CrouchCoverBreathe : StandCoverBreathe);
      crouched = 0;
      break;
    case 2:
      transition = -1;
      crouched = 0;
      Play(StandCoverBreathe, true);
      break;
    // This kind returns before SetFlags and the alignment: the partner stays where he is, and
    // currentRequest stays Request_None, so there is nothing for UpdateHide to finish.
    case 3:
      crouched = 1;
      Play(CrouchCoverBreathe, true);
      return true;
    default:
      transition = -1;
      break;
  }
  if (rest >= 0) {
    if (transition >= 0) {
      Play(transition, false);
      Queue(rest, true);
    } else {
      // Without a transition clip the pose is blended in over a very short time instead of the
      // default blend.
      Play(rest, true, 1.0f, 0.01f);
    }
  }
  SetFlags(0x08);
  currentRequest = Request_Hide;
  // A point with a cover surface supplies its own standing position; otherwise the point's
  // transform is used.
  const ZVector at = point->hasCoverSurface ? point->coverPosition : point->part.transform.position;
  BeginAnimAlign(&at, &direction);
  return true;
}

// Answers true once the partner is aligned with the cover. Only currentRequest is released;
// lastRequest keeps marking him as hidden.
bool CCharacterRequestBuddy::UpdateHide() {
  const bool done = UpdateAnimAlign();
  if (done) currentRequest = Request_None;
  return done;
}

bool CCharacterRequestBuddy::RequestPop(int32_t direction) {
  if (character == nullptr) return false;
  // During a boss fight he never pops: he is marked as crouched and the request is refused.
  if (bossFightRunning()) {
    crouched = 1;
    return false;
  }
  if (lastRequest == Request_Pop) return false;
  firing = 0;
  // Kept for the next RequestHide, which picks the pop-in clip of the same side.
  popDirection = direction;
  int32_t anim = -1;
  switch (coverKind) {
    case 0:
      crouched = 0;
      anim = direction == 2 ? PopOutRight : direction == 3 ? CoverPopUp : PopOutLeft;
      break;
    case 1:
      crouched = 0;
      if (direction == 2) {
        anim = PopOutRight;
      } else {
        // A standing point has no upward pop: anything but right goes left, and only a direction
        // other than 1 is reported.
        if (direction != 1) zkPrintf("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point\n");
        anim = PopOutLeft;
      }
      break;
    case 2:
      Play(StandCoverBreathe, true);
      anim = StandCoverBreathe;
      crouched = 0;
      break;
    case 3:
      Play(CrouchCoverBreathe, true);
      anim = CrouchCoverBreathe;
      crouched = 1;
      break;
    default:
      break;
  }
  SetFlags(0x08);
  SetRestId(anim);
  // Only the two kinds with real pop clips set lastRequest, so the refusal of a repeated pop above
  // applies to them alone. Kinds 2 and 3 have already started their looping pose in the switch.
  if (coverKind == 0 || coverKind == 1) {
    Play(anim, false);
    lastRequest = Request_Pop;
  }
  // Must follow the Play calls: UpdatePop takes the pop as running for as long as the body channel
  // still plays this clip.
  phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  currentRequest = Request_Pop;
  return true;
}

void CCharacterRequestBuddy::UpdatePop() {
  if (character == nullptr) return;
  CAIBase* ai = aiOf(character);
  if (character->GetPlayingAnim(ANIM_BODY) == phaseAnim) {
    // At most 5 radians a second towards the aim point, which is about 4.8 degrees in a frame of
    // 1/60 s.
    if (ai != nullptr && ai->hasTarget) TurnTowardsPoint(&aimPoint, 5.0f * FrameTime);
    return;
  }
  currentRequest = Request_None;
  if (ai != nullptr) {
    if (ai->perception != nullptr) ai->perception->UpdateEye();
    ai->RefreshTarget();
  }
}

// ---------------------------------------------------------------------------
// Moving
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestGoToPoint(const ZVector* point) {
  if (character == nullptr || point == nullptr) return false;
  if (currentRequest == Request_Struck) {
    // Held until the hit reaction is over.
    pendingRequest.set = 1;
    pendingRequest.id = Request_GoToPoint;
    pendingRequest.point = *point;
    return false;
  }
  if (currentRequest == Request_GoToPoint) {
    const float dx = point->x - turnTarget.x, dy = point->y - turnTarget.y, dz = point->z - turnTarget.z;
    // Only exactly the same point counts as a repeat; any other point restarts the request and its
    // flags.
    if (dx * dx + dy * dy + dz * dz == 0.0f) return false;
  }
  // A burst goes on while he walks unless fireNow is 1.
  if (fireNow == 1) firing = 0;
  crouched = 0;
  // Leaving cover forgets the pop side, so the next hide starts without a pop-in clip.
  popDirection = 0;
  coverFacing = 0;
  turnTarget = *point;
  currentRequest = lastRequest = Request_GoToPoint;
  moveUrgency = 4;
  SetFlags(0x09);
  restAnim = -1, restAnimIsHash = 0;
  return true;
}

// Moves the goal of a running walk without touching its request, flags or rest clip.
void CCharacterRequestBuddy::SetMoveTarget(const ZVector* point) {
  if (point != nullptr) turnTarget = *point;
}

void CCharacterRequestBuddy::UpdateGoToPoint() {
  if (character == nullptr || currentRequest == Request_Evade) return;
  character->collisionFlags |= CF_MOVING;
  // Comes before the choice of clip, because BuddyMoveAnims takes the speedScale computed here.
  UpdateCrowdSpeed(false);
  const float b = aiutil::PathTurningSpeed(character->assignedPath);
  CAIBase* ai = aiOf(character);
  const int32_t urgency = ai != nullptr ? ai->urgency : 0;
  moveUrgency = urgency;
  const BuddyMovePair pair = BuddyMoveAnims(urgency, speedScale);
  if (pair.crouches) {
    crouched = 1;
    // Urgency 0 ends the walk: he crouches, and the turn below is skipped.
    currentRequest = Request_None;
  } else {
    crouched = 0;
  }
  const int32_t anim = character->GetWeaponHands() > 1 ? pair.twoHanded : pair.oneHanded;
  // Started only when it is not playing yet; otherwise the loop would begin again every frame.
  if (!Plays(ANIM_BODY, anim)) Play(anim, true);
  if (urgency != 0) {
    // Urgency 2 turns by time, 32 degrees in a frame of 1/60 s. The others turn by a fixed angle
    // per call that grows with the path's turning speed: b = 1 gives 5 degrees.
    const float step = urgency == 2 ? FrameTime * kRunTurnRate : (2.0f * b + 3.0f) * kDegreesToRadians;
    TurnTowardsPoint(&turnTarget, step);
  }
}

// Takes the general crowding result first, then adapts the pace to a controlled hero in front. The
// argument is ignored and the base class is told false.
void CCharacterRequestBuddy::UpdateCrowdSpeed(bool /*includeHeroes*/) {
  if (character == nullptr) return;
  if (bossSectionRunning()) {
    speedScale = 1.0f;
    return;
  }
  const float s0 = speedScale;
  CCharacterRequest::UpdateCrowdSpeed(false);
  // A slowdown found by the base class stands; the rules below only hold or change a scale that it
  // did not lower.
  if (speedScale < s0) return;
  CharacterEntity* hero = ControlledHero();
  if (hero != nullptr && hero != character) {
    const ZVector& p = character->transform.position;
    const ZVector& h = hero->transform.position;
    ZVector forward;
    character->GetForward(&forward);
    const ZVector end{p.x + forward.x * 350.0f, p.y + forward.y * 350.0f, p.z + forward.z * 350.0f, 1.0f};
    const ZVector to{h.x - p.x, h.y - p.y, h.z - p.z, 1.0f};
    const float d = zSegmentPointDistance(&p, &end, &h, nullptr);
    // The hero counts as in the way within 180 units of a line reaching 350 units ahead, and only
    // on the forward side.
    if (d < 180.0f && forward.x * to.x + forward.y * to.y + forward.z * to.z > 0.0f) {
      // Keep a walking distance behind the controlled hero.
      const float d2 = to.x * to.x + to.y * to.y + to.z * to.z;
      // Both limits grow with the current scale, and the gap between them keeps the pace from
      // flickering. At s0 = 0.5 they are 285 and 330: a hero at 340 units speeds the partner up,
      // one at 280 slows him down, and at 300 the scale stays 0.5.
      const float nearLimit = 230.0f + 110.0f * s0, farLimit = 300.0f + 60.0f * s0;
      if (d2 > farLimit * farLimit)
        speedScale = std::fmin(s0 + 2.0f * FrameTime, 1.0f);
      else if (d2 < nearLimit * nearLimit)
        speedScale = std::fmax(s0 - 5.0f * FrameTime, 0.0f);
      else
        speedScale = s0;
      return;
    }
  }
  // With nobody in the way the scale climbs by 2 a second, from standstill to full in half a
  // second. A rise already made by the base class is not added to.
  if (speedScale == s0) speedScale = std::fmin(speedScale + 2.0f * FrameTime, 1.0f);
}

// ---------------------------------------------------------------------------
// Posture changes
// ---------------------------------------------------------------------------

bool CCharacterRequestBuddy::RequestEvade(int32_t /*ignored*/, const ZVector* /*threat*/, int32_t /*flags*/) {
  if (character == nullptr) return false;
  const CAIBase* ai = aiOf(character);
  CharacterEntity* hero = ControlledHero();
  if (ai != nullptr && ai->target != nullptr && ai->target == hero) return false;
  if (ai != nullptr && ai->state == AI_HIDE) return false;
  // Draws below 0.75 are refused, so most threats bring no reaction.
  if (CharacterUnitRandom() < 0.75f) return false;
  if (!crouched) {
    Play(StandBreathe, false, 1.0f, kDefaultAnimBlend, ANIM_LEGS);
    evadeEndAnim = CrouchBreathe;
    // The posture flag changes at once, before the clips have ended; UpdateEvade picks its final
    // pose by it.
    crouched = 1;
  } else {
    Play(CrouchBreathe, false, 1.0f, kDefaultAnimBlend, ANIM_LEGS);
    evadeEndAnim = StandBreathe;
    crouched = 0;
  }
  currentRequest = lastRequest = Request_Evade;
  SetFlags(0x1F);
  restAnim = -1, restAnimIsHash = 0;
  return true;
}

void CCharacterRequestBuddy::UpdateEvade() {
  if (character == nullptr) return;
  // Waits only while both hold: the body plays the end pose and the legs still have something
  // queued.
  if (Plays(ANIM_BODY, evadeEndAnim) && !QueueEmpty(ANIM_LEGS)) return;
  Play(crouched ? CrouchBreathe : StandBreathe, true);
  currentRequest = Request_None;
}

// A toggle that completes at once: the first call crouches and remembers the body clip, the next
// one stands up and plays that clip again.
bool CCharacterRequestBuddy::RequestDuck() {
  if (character == nullptr) return false;
  if (!crouched) {
    partnerPreDuckAnim = character->GetPlayingAnim(ANIM_BODY);
    Play(CrouchBreathe, true);
    crouched = 1;
    SetFlags(0x0F);
    SetRestId(CrouchBreathe);
  } else {
    character->PlayAnimByHash(ANIM_BODY, partnerPreDuckAnim, 1, 1, 1.0f, kDefaultAnimBlend);
    crouched = 0;
    SetFlags(0x0F);
    // The 0 is only a placeholder that passes the restAnim >= 0 test; restAnimIsHash says that the
    // clip is in restAnimHash.
    restAnim = 0, restAnimIsHash = 1, restAnimHash = partnerPreDuckAnim;
  }
  lastRequest = Request_Duck;
  currentRequest = Request_None;
  return true;
}

// ---------------------------------------------------------------------------
// Body turns
// ---------------------------------------------------------------------------

void CCharacterRequestBuddy::SetFlags(uint32_t flags) {
  // When the turn report is switched off during a looping turn clip, PostUpdate would no longer
  // end that loop, so it is ended here. The old bodyFlags must be tested before the base class
  // receives the new ones.
  if (character != nullptr && !(flags & BODY_TURN_REPORT) && (bodyFlags & BODY_TURN_REPORT) &&
      character->GetPlayingAnim(ANIM_BODY) == turnAnim && character->animController != nullptr &&
      character->animController->IsLooping(ANIM_BODY))
    character->SetChannelLoop(ANIM_BODY, 0);  // the turn runs out
  CCharacterRequest::SetFlags(flags);
}

int32_t CCharacterRequestBuddy::PostUpdate() {
  const int32_t t = CCharacterRequest::PostUpdate();
  if (character == nullptr) return t;
  const int32_t right = crouched ? CrouchTurnRight : TurnRight;
  const int32_t left = crouched ? CrouchTurnLeft : TurnLeft;
  if (t != 0) {
    // A negative answer of the base class is a turn to the right, a positive one to the left.
    const int32_t anim = t < 0 ? right : left;
    if ((bodyFlags & BODY_TURN_REPORT) && !Plays(ANIM_BODY, anim)) {
      Play(anim, true);
      turnAnim = character->GetPlayingAnim(ANIM_BODY);
    }
  } else if ((bodyFlags & BODY_TURN_REPORT) && character->GetPlayingAnim(ANIM_BODY) == turnAnim &&
             character->animController != nullptr && character->animController->IsLooping(ANIM_BODY)) {
    if (restAnim >= 0 || restAnimIsHash)
      ReplayRest();
    else
      character->SetUpperBodyLoop(0);
  }
  return t;
}
