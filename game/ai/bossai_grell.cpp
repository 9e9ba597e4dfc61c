// Grell's controller: he holds the act points of his room one after the
// other: arrives, hides, pops out and fires, hides again and now and then
// runs on to another act point.
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossai.h"
#include "game/ai/request.h"
#include "game/ai/thoughtbubble.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

using namespace aiutil;

int32_t GrellPopSideForName(const char* name, float r) {
  if (name == nullptr) return POP_NONE;
  if (std::strcmp(name, "Enemy_TV_Act") == 0) return r < 0.51f ? POP_UP : POP_RIGHT;
  if (std::strcmp(name, "Enemy_Sofa_Act") == 0 || std::strcmp(name, "EnemyAct 4") == 0) {
    if (r < 0.35f) return POP_UP;
    if (r < 0.7f) return POP_LEFT;
    return POP_RIGHT;
  }
  if (std::strcmp(name, "Enemy_Stereo_Act") == 0) return POP_LEFT;
  return POP_NONE;
}

namespace {

// The fire-animation name the request object plays for a reload.
const uint32_t kShotgunReloadCrc = zkStringCRC("shotgun_reload");

bool playsReload(const CharacterEntity* c) { return c->GetPlayingAnim(ANIM_BODY_CALLBACK) == kShotgunReloadCrc; }

bool waveSwitchedOn(const HidingPointEntity* point) {
  CTEntityClass* c = point->m_class;
  if (!ClassIs(c, texp_ActionPointEntity::kInfo.typeId)) return false;
  const int32_t wave = static_cast<const texp_ActionPointEntity*>(c)->m_actionPointWave;
  return WaveActive(wave);
}

}  // namespace

CAIGrell::CAIGrell(CharacterEntity* c) : CAIPointBoss(c) {}
CAIGrell::~CAIGrell() = default;

void CAIGrell::Init(int32_t start) {
  BossSharedInit(this, start);
  pathRun = 0;
  moveOnCount = 0;
  ChangeState(AI_ACTION);
  endOfPathState = AI_ACTION;
  RefreshTarget();
  FindNearestActionPoint();
  bossDamageCount = 0;
  bossDamageLimit = int32_t(character->health) / 5;
}

void CAIGrell::Update(int32_t /*perceive*/) {
  if (!character->IsEnabled()) return;
  // A state asked for before the request object existed.
  if (pendingState != AI_NONE && Request() != nullptr) ChangeState(pendingState);
  if (roleVariant != seenPhase) {
    zkPrintf("CAIGrell: %s enters phase %d at health %d\n", character->m_name, int(roleVariant), int(character->health));
    seenPhase = roleVariant;
  }
  const float dt = FrameSeconds();
  if (hitReactTimer > 0.0f) hitReactTimer -= dt;
  UpdateTimers();
  UpdateAimPoint();
  BlendAimPoint(dt);
  UpdateSpeech();
  // A run that ends on its point puts him straight into Action: he starts
  // the point afresh (else the move-on count of the last point would send
  // him on at once, and he would run to and fro without ever firing).
  if (state == AI_ACTION && seenState != AI_ACTION && !enteredAction) EnterAction();
  enteredAction = 0;
  seenState = state;
  switch (state) {
    case AI_IDLE: UpdateBossIdle(); break;
    case AI_FOLLOWPATH: UpdateFollowPath(); break;
    case AI_ACTION: UpdateAction(); break;
    default: break;
  }
}

void CAIGrell::UpdateTimers() {
  if (internalState == AIS_UNDERCOVER) subStateTimer -= FrameSeconds();
}

void CAIGrell::UpdateBossIdle() { BossIdleToAction(this); }

int32_t CAIGrell::ChoosePopSide(HidingPointEntity* point) {
  return GrellPopSideForName(point != nullptr ? point->m_name : nullptr, Unit());
}

void CAIGrell::FindNearestActionPoint() { BossTakeNearestActionPoint(this); }

void CAIGrell::ChooseNextActionPoint() {
  HidingPointEntity* taken = nullptr;
  if (sector != nullptr) {
    for (HidingPointEntity* p : sector->actionPoints) {
      if (p == nullptr || !p->IsEnabled() || !p->available || p == actionPoint) continue;
      if (!waveSwitchedOn(p) || WhoFor(p) != AIROLE_ENEMY) continue;
      SplineEntity* routes[kAIMaxPointPaths] = {};
      if (FindConnectingPaths(p, routes) == 0) continue;
      // The previous point only while nothing else is taken; any later point
      // replaces it, and replaces another with an even chance.
      if (p == previousActionPoint && taken != nullptr) continue;
      if (taken == nullptr || taken == previousActionPoint || Unit() < 0.5f) {
        taken = p;
        if (!IsOpenPoint(p) && !p->hasCoverSurface) p->FindCoverSurface();
        character->SetFollowPath(routes[0]);
      }
    }
  }
  previousActionPoint = actionPoint;
  actionPoint = taken;
}

void CAIGrell::EnterAction() {
  enteredAction = 1;
  atActionPoint = 0;
  internalState = AIS_MOVING;
  moveOnCount = 0;
  subStateTimer = 2.0f + Unit();
  actionEntryPosition = Position();
}

void CAIGrell::UpdateAction() {
  CCharacterRequest* r = Request();
  HidingPointEntity* point = actionPoint;
  if (r == nullptr) return;
  if (!BossHasPoint(this, &reportedNoPoint, "CAIGrell")) return;
  if (!atActionPoint) {
    if (SnapToActionPoint()) {
      atActionPoint = 1;
    } else {
      const ZVector at = PointPosition(point);
      r->RequestGoToPoint(&at);
      return;
    }
  }
  switch (internalState) {
    case AIS_UNDERCOVER:
      if (subStateTimer > 0.0f) return;
      bossDamageCount = 0;
      if (moveOnCount == 0) {
        r->RequestPop(ChoosePopSide(point));
        r->RequestFire(this, true, 1, true);
        internalState = AIS_SHOOTING;
        subStateTimer = 2.0f + Unit();
        if (Unit() > 0.2f) moveOnCount = 1;
      } else {
        ChooseNextActionPoint();
        ChangeState(AI_FOLLOWPATH);
        subStateTimer = 2.0f + Unit();
      }
      return;
    case AIS_SHOOTING:
      if (r->firing || r->lastRequest == Request_Pop) {
        if (playsReload(character)) {
          r->RequestHide(point, nullptr);
          internalState = AIS_UNDERCOVER;
        }
        return;
      }
      if (IsOpenPoint(point)) {
        ChooseNextActionPoint();
        ChangeState(AI_FOLLOWPATH);
        subStateTimer = 2.0f + Unit();
      } else {
        r->RequestHide(point, nullptr);
        internalState = AIS_UNDERCOVER;
      }
      return;
    case AIS_MOVING:
      FireOrHideOnArrival(r, point, true);
      return;
    default: return;
  }
}

void CAIGrell::EnterFollowPath() {
  CAIBase::EnterFollowPath();
  pathRun = 0;
  const SplineEntity* path = AssignedPath();
  if (path == nullptr) return;
  CTEntityClass* c = path->m_class;
  if (!ClassIs(c, texp_ActionModePathEntity::kInfo.typeId)) return;
  const auto* p = static_cast<const texp_ActionModePathEntity*>(c);
  if (!p->m_usePathAnims || path->m_pointCount <= 0) return;
  ZVector first, last;
  path->GetControlPoint(0, &first);
  path->GetControlPoint(path->m_pointCount - 1, &last);
  const ZVector me = Position();
  pathRun = DistSq(me, first) < DistSq(me, last) ? p->m_animNamePathStart : p->m_animNamePathEnd;
}

void CAIGrell::UpdateFollowPath() {
  if (pathRun == 0) {
    CAIBase::UpdateFollowPath();
    return;
  }
  // He runs to the point with the path's animation instead of walking the path.
  CCharacterRequest* r = Request();
  if (r == nullptr) return;
  if (actionPoint == nullptr) {
    ChangeState(AI_ACTION);
    return;
  }
  const ZVector at = PointPosition(actionPoint);
  if (r->currentRequest != Request_GoToPoint) r->RequestGoToPoint(&at);
  if (r->currentRequest == Request_None || DistSqXZ(at, Position()) <= 25.0f) ChangeState(AI_ACTION);
}
