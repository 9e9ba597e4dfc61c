// The minigun boss's positions and walks: where he goes next, the action
// point of a position, and the walk there with the minigun firing.
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/bosstamsk.h"
#include "game/ai/bosstamsk_internal.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/hidingpoints.h"
#include "game/tovenar/texp_classes.h"

using namespace tamsk;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kArrivalSq = 100.0f;  // 10 units

// Null both for a missing point and for one of another class, so callers need a single test before
// reading action point fields.
const texp_ActionPointEntity* actionPointProps(const HidingPointEntity* p) {
  texp_HidingPointEntity* c = p != nullptr ? p->Properties() : nullptr;
  return c != nullptr && ClassIs(c, texp_ActionPointEntity::kInfo.typeId) ? static_cast<texp_ActionPointEntity*>(c)
                                                                          : nullptr;
}

}  // namespace

void CCharacterRequestTamsk::ComputeWalkDestination(ZVector* destination) {
  // One draw per move: repeated calls leave the position and the destination alone until an
  // arrival, or a standing fire away from the centre, sets the flag again.
  if (!needDestination) return;
  needDestination = 0;
  const int32_t g = HeroCoverGroup(), p = position;
  const int8_t* cell = TamskPositionTable[Phase()][g][p];
  int32_t drawn = kTamskCentre;
  // Every cell holds a candidate other than none and the current position;
  // the bound only keeps a damaged table from holding the game.
  for (int32_t tries = 0; tries < 1000; ++tries) {
    // Each of the three entries is equally likely, so a position listed twice is drawn twice as
    // often. At position 4, a cell of 9, 2, 4 could only yield 2.
    const int32_t v = cell[zRandom() % 3];
    if (v != -1 && v != kTamskCanShoot && v != p) {
      drawn = v;
      break;
    }
  }
  previousPosition = p;
  // While hitFlag is set, a move from an outer position goes to the centre whatever was drawn.
  position = (hitFlag && p != kTamskCentre) ? kTamskCentre : drawn;
  if (position != kTamskCentre) {
    ++moveCount;
    // Limits the moves among outer positions. Three may pass; when the count reaches 4 on a move
    // from one outer position to another, it becomes a move to the centre. If he is just leaving
    // the centre the move stands and the count is kept, so the next outer move is diverted.
    if (moveCount > 3 && previousPosition != kTamskCentre) {
      moveCount = 0;
      position = kTamskCentre;
    }
  }
  // Without the position's point he stays where he is rather than walk to
  // the world's origin.
  if (!FindPositionPoint(position, destination) && character != nullptr) *destination = character->transform.position;
}

bool CCharacterRequestTamsk::FindPositionPoint(int32_t where, ZVector* out) {
  *out = ZVector{0, 0, 0, 1};
  std::vector<HidingPointEntity*>* points =
      TheActionPointMode != nullptr ? TheActionPointMode->GetActionAreaSector() : nullptr;
  // Each phase has its own five groups in the level: 0 to 4 for the first, 5 to 9 for the second.
  // The centre in phase 1 is group 9.
  const int32_t group = where + 5 * Phase();
  if (points != nullptr) {
    for (HidingPointEntity* point : *points) {
      const texp_ActionPointEntity* a = actionPointProps(point);
      if (a == nullptr || a->m_whoFor != 2 || a->m_group != group) continue;
      // Kept beyond the walk: steps 6 and 13 read the facing and the leaning side from it.
      targetPoint = point;
      *out = point->m_position;
      out->w = 1.0f;
      return true;
    }
  }
  // The arena lacks the point: the walk goes to the origin, as the level
  // asked, and the log says which point is missing.
  const int32_t slot = Phase() * kTamskPositions + (where >= 0 && where < kTamskPositions ? where : 0);
  // One flag per phase and position, so position 3 in phase 1 uses slot 8. A position out of range
  // shares the phase's first slot, which keeps the index inside the array.
  if (!reportedNoPoint[slot]) {
    reportedNoPoint[slot] = 1;
    zkPrintf("CCharacterRequestTamsk: *** WARNING *** no action point of group %d for Tamsk's position %d\n",
             int(group), int(where));
  }
  return false;
}

bool CCharacterRequestTamsk::RequestGoToPoint(const ZVector* point) {
  if (point == nullptr || Busy() || currentRequest == Request_Evade) return false;
  // Asking again for the goal he is already walking to changes nothing; otherwise every repeat
  // would restart the animation, the start sound and the shot count.
  if (currentRequest == Request_GoToPoint && turnTarget.x == point->x && turnTarget.y == point->y &&
      turnTarget.z == point->z)
    return false;
  turnTarget = *point;
  currentRequest = lastRequest = Request_GoToPoint;
  firing = 0;
  PlayPhaseBody("breathe", true);
  const int32_t g = HeroCoverGroup();
  if (Phase() == 0) {
    // The gun spins up for the walk unless the hero's group is the position he is leaving.
    if (g != previousPosition) {
      StopChainVoice();
      gunVoice = startVoice = PlayChainSound("s_chaingunstart.wav", false);
      startSoundPending = 1;
      PlayWeapon("gun_start", false);
    }
    walkDirection = TamskWalkDirection(position, previousPosition, g, walkDirection);
  } else {
    walkDirection = WALK_FORWARD;
    // Lets step 16 begin with the dodge again at the new position.
    fireDownPlayed = 0;
    PlayBody("shotgun_run", true, 1.0f);
  }
  shotsLeft = uint8_t(1 + zRandom() % 4);
  return true;
}

void CCharacterRequestTamsk::UpdateGoToPoint() {
  if (currentRequest != Request_GoToPoint || character == nullptr) return;
  PitchNeckToTarget();
  if (startSoundPending && !drawStarted) {
    CWeapon* w = character->currentWeapon;
    // The weapon's start animation times the change to the loop sound: once it no longer plays, or
    // there is no weapon, the loop takes over.
    if (w == nullptr || w->GetCurrentAnim() != Hash("gun_start")) {
      startSoundPending = 0;
      startVoice = -1;
      StopChainVoice();
      gunVoice = PlayChainSound("s_chaingunloop.wav", true);
    }
  }
  // Lifts the shield from the start sound, so that StopChainVoice below can end it before the loop
  // replaces it.
  startVoice = -1;
  const int32_t phase = Phase();
  if (phase == 0) {
    static const char* const kWalk[5] = {"mini_walk_fire", "mini_strafe_left", "mini_strafe_right", nullptr,
                                         "mini_walkback_fire"};
    // Direction 3 has no animation; it and any value out of range fall back to walking forward, so
    // the null entry is never hashed.
    const int32_t d = walkDirection >= 0 && walkDirection < 5 && kWalk[walkDirection] != nullptr ? walkDirection : 0;
    if (!BodyPlays(Hash(kWalk[d]))) {
      PlayBody(kWalk[d], true, d == WALK_LEFT || d == WALK_RIGHT ? 0.8f : 1.0f);
      PlayWeapon("gun_loop", true);
      StopChainVoice();
      gunVoice = PlayChainSound("s_chaingunloop.wav", true);
    }
    if (d != WALK_FORWARD) {
      // Sideways or backwards: face the goal, then turn the body off it.
      TurnTowardsPoint(&turnTarget, 2.0f * kPi);
      // The offset is relative to the goal, so he has to face the goal anew each frame before it
      // is applied; otherwise the quarter and half turns would add up and spin him.
      const float turn = d == WALK_LEFT ? -kPi / 2 : (d == WALK_RIGHT ? kPi / 2 : kPi);
      ZQuaternion r, q;
      zQuaternionFromAnglesXYZ(&r, 0.0f, turn, 0.0f);
      zQuaternionMultiply(&q, &character->transform.rotation, &r);
      character->transform.rotation = q;
    }
  }
  // The table value is a fraction of pi here, so 0.1 would allow 0.314 radians a frame.
  if ((phase == 0 && walkDirection == WALK_FORWARD) || phase == 1) TurnTowardsPoint(&turnTarget, TamskTurnStep[phase] * kPi);
  const ZVector& at = character->transform.position;
  const float dx = at.x - turnTarget.x, dy = at.y - turnTarget.y, dz = at.z - turnTarget.z;
  // Height counts in the distance, so the action point must lie within 10 units of his own height
  // or he never arrives.
  if (dx * dx + dy * dy + dz * dz > kArrivalSq) return;
  // Arrival allows the next draw of a position, then enters step 6 before the controller's mode
  // changes, so the fire cycle finds a step already begun.
  needDestination = 1;
  cycleStep = 6;
  cycleBusy = 1;
  StartFireCycle();
  SetAIMode(CAITamsk::MODE_FIRE_CYCLE);
}
