// Grell's request object: hiding, popping out, and the runs between the act
// points of his room. See bossgrell.h.
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossgrell.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"

using namespace aiutil;

namespace {

// Chooses and starts the animations for hiding, popping out and running between the four act
// points. RequestHide stores the cover kind that the next RequestPop branches on, and RequestPop
// stores the side from which the next hide picks its lead-in. RequestGoToPoint only chooses a run
// and sets the state; UpdateGoToPoint starts the animation on a later call. lastRequest links the
// calls, since it is what refuses a repeated hide or pop.
constexpr const char* kActNames[4] = {"Enemy_TV_Act", "Enemy_Sofa_Act", "EnemyAct 4", "Enemy_Stereo_Act"};
constexpr int32_t kRunShotgun = 35;

// The table of runs, from (rows) and to (columns) the four act points;
// kGrellRedirect entries name their redirect below.
constexpr int32_t kRuns[4][4] = {
    {kGrellNoRun, kGrellRedirect, 44, 40},
    {kGrellNoRun, kGrellNoRun, kGrellNoRun, 42},
    {43, kGrellRedirect, kGrellNoRun, kGrellRedirect},
    {39, 41, kGrellNoRun, kGrellNoRun},
};
// Lower case works here because the node lookup hashes the name without case; GrellActOfName
// compares exactly and would not match these strings.
const char* redirectOf(int32_t from) { return from == 0 ? "enemyact 4" : "enemy_tv_act"; }

// A missing point or missing properties counts as type 0, so RequestHide then takes its kind 0
// branch.
int32_t coverType(const HidingPointEntity* point) {
  const texp_HidingPointEntity* p = point != nullptr ? point->Properties() : nullptr;
  return p != nullptr ? p->m_type : 0;
}

}  // namespace

int32_t GrellActOfName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < 4; ++i)
    if (std::strcmp(name, kActNames[i]) == 0) return i;
  return -1;
}

// Clears *redirect first, so a caller never reads an old name. The range check also covers the -1
// that previousAct and currentAct start with. From 3 to 1 gives animation 41.
int32_t GrellRunBetween(int32_t from, int32_t to, const char** redirect) {
  if (redirect != nullptr) *redirect = nullptr;
  if (from < 0 || from > 3 || to < 0 || to > 3) return kGrellNoRun;
  const int32_t run = kRuns[from][to];
  if (run == kGrellRedirect && redirect != nullptr) *redirect = redirectOf(from);
  return run;
}

// --- Hiding and popping out --------------------------------------------------------

bool CCharacterRequestGrell::RequestHide(HidingPointEntity* point, const ZVector* direction) {
  if (lastRequest == Request_Hide) return false;
  coverKind = coverType(point);
  firing = 0;
  ZVector facing{0, 0, 1, 0};
  if (direction != nullptr)
    facing = *direction;
  else if (point != nullptr)
    facing = CAIBase::PointFacing(point);
  // Turns once per approach: the flag stops further turns until a pop or a new run clears it.
  if (!coverFacing) {
    // Face the way the cover faces at once.
    const ZVector& at = character->transform.position;
    // The target keeps his own height, so only the horizontal direction counts. A facing without x
    // and z would give his own position, hence the test below.
    const ZVector ahead{at.x + facing.x * 100.0f, at.y, at.z + facing.z * 100.0f, 1.0f};
    if (facing.x != 0.0f || facing.z != 0.0f) TurnTowardsPoint(&ahead, 7.0f);
    coverFacing = 1;
  }
  // Must come before lastRequest is overwritten on the next line; after a pop, the following hide
  // turns him again.
  if (lastRequest == Request_Pop) coverFacing = 0;
  currentRequest = lastRequest = Request_Hide;
  const int32_t side = popDirection;
  // loopEnd stays -1 for the kinds that start their own animation, which skips the shared playback
  // below.
  int32_t leadIn = -1, rest = -1, loopEnd = -1;
  switch (coverKind) {
    case 0:
      if (!crouched)
        leadIn = side == POP_LEFT ? 16 : side == POP_RIGHT ? 18 : side == POP_UP ? 34 : -1;
      else
        leadIn = side == POP_LEFT ? 16 : side == POP_RIGHT ? 18 : -1;
      // Read before crouched is set, because both the lead-in and the rest pose depend on the
      // posture he comes from. Standing with no matching side plays 26, already crouched plays 29.
      rest = crouched ? 29 : 26;
      loopEnd = 29;
      crouched = 1;
      break;
    case 1:
      if (!crouched)
        leadIn = side == POP_LEFT ? 10 : side == POP_RIGHT ? 14 : -1;
      else
        leadIn = side == POP_LEFT ? 16 : side == POP_RIGHT ? 18 : -1;
      rest = 28;
      loopEnd = 28;
      crouched = 0;
      break;
    case 2:
      crouched = 0;
      Play(3, 1);
      break;
    case 3:
      crouched = 1;
      holdValue = 0;
      return false;
    default:
      Play(6, 1);
      Queue(6, 1);
      break;
  }
  if (loopEnd >= 0) {
    if (leadIn >= 0) {
      Play(leadIn, 0);
      Queue(loopEnd, 1);
    } else {
      // Play passes holdValue as its second flag, so it is 0 for this one call and then goes back
      // to 1.
      holdValue = 0;
      Play(rest, 1);
      holdValue = 1;
    }
  }
  // Without a point he aligns to where he stands, so only the facing changes. UpdateHide carries
  // the alignment on.
  const ZVector at = point != nullptr ? CAIBase::PointPosition(point) : character->transform.position;
  BeginAnimAlign(&at, &facing);
  return true;
}

bool CCharacterRequestGrell::UpdateHide() {
  const bool done = UpdateAnimAlign();
  // lastRequest stays Request_Hide, so a finished hide is still not started again.
  if (done) currentRequest = Request_None;
  return done;
}

bool CCharacterRequestGrell::RequestPop(int32_t side) {
  if (lastRequest == Request_Pop) {
    zkPrintf("We have just popped (%s) - why do it again??\n", character->m_name);
    return false;
  }
  popDirection = side;
  firing = 0;
  // Only cover kinds 0 and 1 use this below; kinds 2 and 3 set a fixed posture.
  popCrouched = Unit() < skill ? 1 : 0;
  int32_t index = -1;
  switch (coverKind) {
    case 0:
      crouched = popCrouched;
      index = side == POP_LEFT ? 15 : side == POP_RIGHT ? 17 : side == POP_UP ? 32 : 15;
      break;
    case 1:
      if (side != POP_LEFT && side != POP_RIGHT) {
        zkPrintf("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point\n");
        index = 15;
      } else if (!popCrouched) {
        crouched = 0;
        index = side == POP_LEFT ? 7 : 11;
      } else {
        crouched = 1;
        index = side == POP_LEFT ? 15 : 17;
      }
      break;
    case 2:
      crouched = 0;
      Play(4, 1);
      currentRequest = Request_None;
      // Returns before lastRequest is set, so the guard at the top does not refuse another pop
      // from this kind of cover.
      return true;
    case 3:
      crouched = 1;
      Play(9, 1);
      currentRequest = Request_None;
      return true;
    default:
      break;
  }
  // The explicit speed 1.0 replaces Grell's own speed, which a negative speed would select.
  if (index >= 0) Play(index, 0, 1.0f);
  lastRequest = Request_Pop;
  currentRequest = Request_None;
  return true;
}

// --- The runs ---------------------------------------------------------------------------

bool CCharacterRequestGrell::RequestGoToPoint(const ZVector* point) {
  if (point == nullptr || runState != 0) return false;
  turnTarget = *point;
  // While he is struck or evading, the move is stored as pending instead of cutting into that
  // request.
  if (currentRequest == Request_Struck || currentRequest == Request_Evade) {
    pendingValid = 1;
    pendingId = Request_GoToPoint;
    pendingPoint = *point;
    return false;
  }
  CAIBase* ai = AI();
  HidingPointEntity* here = ai != nullptr ? ai->actionPoint : nullptr;
  if (here != nullptr) {
    const ZVector at = CAIBase::PointPosition(here);
    // The limit is a squared distance: 250 means about 15.8 units from the act point.
    if (DistSq(character->transform.position, at) <= 250.0f) return false;
    if (currentRequest == Request_GoToPoint && point->x == at.x && point->y == at.y && point->z == at.z) return false;
  }
  // The first move looks up no table run, so runState stays 0 and the looping shotgun run is used.
  if (firstMove) {
    firstMove = 0;
  } else {
    HidingPointEntity* previous = ai != nullptr ? ai->previousActionPoint : nullptr;
    if (previous == nullptr) return false;
    if (previous == here) return true;
    const int32_t from = GrellActOfName(previous->m_name);
    const int32_t to = GrellActOfName(here != nullptr ? here->m_name : nullptr);
    // An unknown name gives -1 and leaves the last known act in place.
    if (from >= 0) previousAct = from;
    if (to >= 0) currentAct = to;
    const char* redirect = nullptr;
    const int32_t run = GrellRunBetween(previousAct, currentAct, &redirect);
    if (run == kGrellRedirect) {
      // The room's furniture is in the way: first to the act point between.
      CTWorldNode* node = CurrentWorld != nullptr ? CurrentWorld->FindNodeByCrc(zkStringCRCNoCase(redirect)) : nullptr;
      auto* between = dynamic_cast<HidingPointEntity*>(node);
      if (between != nullptr) {
        zkPrintf("CCharacterRequestGrell: the way from %s to %s is blocked; first to %s\n", kActNames[previousAct],
                 kActNames[currentAct], between->m_name);
        // ai cannot be null here, as a previous point was found through it. The call still returns
        // false, so the run to the new point needs another request.
        ai->actionPoint = between;
      } else {
        zkPrintf("CCharacterRequestGrell::RequestGoToPoint: *** WARNING *** no act point \"%s\"\n", redirect);
      }
      return false;
    }
    if (run >= 0) {
      runAnim = run;
      runState = 1;
    } else if (previousAct != 1) {
      runAnim = -1;
      runState = 0;
    }
  }
  coverFacing = 0;
  if (fireNow == 1) firing = 0;
  crouched = 0;
  popDirection = 0;
  turnTarget = *point;
  // Unless the AI's urgency is itself 4, the first UpdateGoToPoint sees a change and starts the
  // animation.
  moveUrgency = 4;
  currentRequest = lastRequest = Request_GoToPoint;
  return true;
}

void CCharacterRequestGrell::UpdateGoToPoint() {
  const float speedFactor = aiutil::PathTurningSpeed(character->assignedPath);
  CAIBase* ai = AI();
  const int32_t urgency = ai != nullptr ? ai->urgency : 0;
  // Animations start only when the urgency changes; on other frames at most the turning below
  // runs.
  if (urgency != moveUrgency) {
    moveUrgency = urgency;
    if (runState == 1 && runAnim >= 0) {
      holdValue = 0;
      if (!Plays(runAnim)) {
        if (ai != nullptr && ai->actionPoint != nullptr) turnTarget = CAIBase::PointPosition(ai->actionPoint);
        // The run animations are made facing along -z.
        zQuaternionRotationY(&character->transform.rotation, 0.0f);
        runState = 2;
        Play(runAnim, 0);
      }
    } else if (!Plays(kRunShotgun)) {
      PlayFlagged(kRunShotgun, 1, 0);
    }
  }
  // Table runs keep the rotation set at their start, so only the plain run steers. Steps are in
  // radians: urgency 2 allows 30 degrees, and otherwise a speed factor of 1 gives 13 degrees.
  if (runState == 0) {
    const float step = urgency == 2 ? 0.5235988f : (speedFactor * 10.0f + 3.0f) * 0.017453292f;
    TurnTowardsPoint(&turnTarget, step);
  }
}
