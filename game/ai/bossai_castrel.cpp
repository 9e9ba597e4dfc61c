// Castrel's controller: Grell's scheme of hiding, popping out and firing,
// paced by the fight stage his request object runs (the mounted gun does
// the real fighting there).
#include "engine/kernel/zkernel.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossai.h"
#include "game/ai/request.h"
#include "game/ai/thoughtbubble.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/world/worldsector.h"

using namespace aiutil;


namespace {
// Update advances timers, aim and speech, copies the fight stage from the request object and, in
// the action state, lets UpdateAction decide what to ask for. That method first brings him to his
// act point, then switches internalState between cover and shooting. subStateTimer and waitCounter
// pace those steps, and the last stage read decides how he leaves cover. In stage 2 he may also
// leave the point, along a path picked by ChooseNextPath.
const uint32_t kShotgunReloadCrc = zkStringCRC("shotgun_reload");
// Counted in calls of UpdateAction, not in seconds: the 151st waiting call asks for cover again.
constexpr int32_t kWaitFrames = 150;
}  // namespace

CAICastrel::CAICastrel(CharacterEntity* c) : CAIPointBoss(c) {}
CAICastrel::~CAICastrel() {
  // His own bubble goes with him (the base would hand it to the hook).
  delete thoughtBubble;
  thoughtBubble = nullptr;
}

void CAICastrel::Init(int32_t start) {
  BossSharedInit(this, start);
  if (thoughtBubble == nullptr) thoughtBubble = new CThoughtBubble(character);
  ChangeState(AI_ACTION);
  endOfPathState = AI_ACTION;
  RefreshTarget();
  FindNearestActionPoint();
  chosenIndex = -1;
  waitCounter = 0;
}

void CAICastrel::Update(int32_t /*perceive*/) {
  if (!character->IsEnabled()) return;
  if (pendingState != AI_NONE && Request() != nullptr) ChangeState(pendingState);
  const float dt = FrameSeconds();
  if (hitReactTimer > 0.0f) hitReactTimer -= dt;
  UpdateTimers();
  UpdateAimPoint();
  BlendAimPoint(dt);
  UpdateSpeech();
  CCharacterRequest* r = Request();
  // Without a request object the last stage read stays in force.
  if (r != nullptr) fightStage = r->FightStage();
  if (state == AI_ACTION) UpdateAction();
}

void CAICastrel::UpdateTimers() {
  // Time runs only under cover, so a wait drawn while he shoots starts in full once he hides.
  if (internalState == AIS_UNDERCOVER) subStateTimer -= FrameSeconds();
}

void CAICastrel::UpdateBossIdle() { BossIdleToAction(this); }

void CAICastrel::FindNearestActionPoint() { BossTakeNearestActionPoint(this); }

void CAICastrel::EnterAction() {
  FindNearestActionPoint();
  atActionPoint = 0;
  internalState = AIS_MOVING;
  subStateTimer = 3.0f + 1.5f * Unit();
  actionEntryPosition = Position();
}

void CAICastrel::UpdateAction() {
  const float r0 = Unit();
  CCharacterRequest* r = Request();
  HidingPointEntity* point = actionPoint;
  if (r == nullptr) return;
  if (!BossHasPoint(this, &reportedNoPoint, "CAICastrel")) return;
  if (!atActionPoint) {
    // Until the snap succeeds the walk is asked for again on each call; the wait drawn in
    // EnterAction begins to run only once he is under cover here.
    if (SnapToActionPoint()) {
      atActionPoint = 1;
      r->RequestHide(point, nullptr);
      internalState = AIS_UNDERCOVER;
    } else {
      const ZVector at = PointPosition(point);
      r->RequestGoToPoint(&at);
    }
    return;
  }
  const bool reloading = character->GetPlayingAnim(ANIM_BODY_CALLBACK) == kShotgunReloadCrc;
  switch (internalState) {
    case AIS_UNDERCOVER:
      if (subStateTimer > 0.0f) {
        if (++waitCounter > kWaitFrames) {
          r->RequestHide(point, nullptr);
          internalState = AIS_UNDERCOVER;
          waitCounter = 0;
        }
        return;
      }
      bossDamageCount = 0;
      waitCounter = 0;
      switch (fightStage) {
        case 0: {
          // One draw split 40/30/30: 0.35 pops up, 0.55 pops right and 0.8 pops left.
          const int32_t side = r0 < 0.4f ? POP_UP : r0 < 0.7f ? POP_RIGHT : POP_LEFT;
          r->RequestPop(side);
          // Four times in five he fires as well. Otherwise he counts as under cover again and a
          // new wait must run out before the next pop.
          if (Unit() >= 0.2f) {
            r->RequestFire(this, true, 1, false);
            internalState = AIS_SHOOTING;
          } else {
            internalState = AIS_UNDERCOVER;
          }
          break;
        }
        case 1:
          r->RequestPop(POP_UP);
          internalState = AIS_UNDERCOVER;
          break;
        case 2:
          // The two draws give 64 percent pop and fire, 16 percent pop only and 20 percent leaving
          // along a path.
          if (Unit() >= 0.2f) {
            r->RequestPop(CAIBase::ChoosePopSide(point));
            if (Unit() >= 0.2f) {
              r->RequestFire(this, true, 1, false);
              internalState = AIS_SHOOTING;
            } else {
              internalState = AIS_UNDERCOVER;
            }
          } else {
            // The path is assigned before the state changes, so the follow-path state starts with
            // the new choice.
            ChooseNextPath();
            ChangeState(AI_FOLLOWPATH);
          }
          break;
        default: break;
      }
      subStateTimer = 3.0f + 1.5f * Unit();
      return;
    case AIS_SHOOTING:
      r->UpdateFire();
      if (r->firing || r->lastRequest == Request_Pop) {
        if (reloading) {
          r->RequestHide(point, nullptr);
          internalState = AIS_UNDERCOVER;
        } else if (++waitCounter > kWaitFrames) {
          r->RequestHide(point, nullptr);
          internalState = AIS_UNDERCOVER;
          waitCounter = 0;
        }
      } else if (!IsOpenPoint(point)) {
        r->RequestHide(point, nullptr);
        internalState = AIS_UNDERCOVER;
      } else {
        ChangeState(AI_FOLLOWPATH);
      }
      // Drawn again on each shooting call, so whichever branch sends him into cover leaves him a
      // fresh wait.
      subStateTimer = 3.0f + 1.5f * Unit();
      return;
    case AIS_MOVING:
      FireOrHideOnArrival(r, point, false);
      return;
    default: return;
  }
}

void CAICastrel::ChooseNextPath() {
  SplineEntity* first = nullptr;
  SplineEntity* last = nullptr;
  int32_t count = 0;
  if (sector != nullptr) {
    const ZVector me = Position();
    for (GameEntity* e : sector->splines) {
      auto* path = e != nullptr ? dynamic_cast<SplineEntity*>(e->Node()) : nullptr;
      // A path without control points is passed over, which keeps the index m_pointCount - 1 below
      // valid.
      if (path == nullptr || path->m_pointCount <= 0) continue;
      ZVector start, end;
      path->GetControlPoint(0, &start);
      path->GetControlPoint(path->m_pointCount - 1, &end);
      // The squared form of 150 units: a start 100 units away gives 10000 and counts as near. A
      // path with neither end in reach is no candidate.
      const bool nearStart = DistSq(start, me) <= 22500.0f;
      if (!nearStart && DistSq(end, me) > 22500.0f) continue;
      pathDirection = nearStart ? 1 : 0;
      if (first == nullptr) first = path;
      last = path;
      ++count;
    }
  }
  // Stays null when no path is in reach, and the null is handed to SetFollowPath as well.
  SplineEntity* chosen = nullptr;
  if (count >= 2)
    chosen = Unit() < 0.5f ? first : last;
  else if (count == 1)
    chosen = first;
  character->SetFollowPath(chosen);
}
