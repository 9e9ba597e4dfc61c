// The request base: construction, the per-frame dispatcher, the default start
// operations, the aim clock, the slerped turn and the angle helpers. Body
// aiming, crowding, path tests and the alignment are in request_body.cpp; the
// camera framings in request_camera.cpp.
#include "game/ai/request.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"


namespace {

const char* const kRequestNames[Request_Count] = {
    "Request_None",      "Request_Idle",       "Request_Reload",     "Request_Aim",       "Request_Pickup",
    "Request_Fire",      "Request_Struck",     "Request_Death",      "Request_Hide",      "Request_Pop",
    "Request_GoToPoint", "Request_Peak (!)",   "Request_LookAround", "Request_Evade",     "Request_Duck",
    "Request_Surrender", "Request_TurnToPoint", "Request_PlayAnim",  "Request_Enraged",   "Request_Order",
    "Request_Sidestep",
};

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

const char* RequestIdName(int32_t id) {
  if (id < 0 || id >= Request_Count) return "Request_?";
  return kRequestNames[id];
}

int32_t HitZoneOf(const WorldHit* hit) {
  // The character's hit volumes report the struck body part in the
  // contact's triangle field; a record made without a volume carries the
  // zone there directly. Any other volume has no zone.
  if (hit == nullptr) return -1;
  if (hit->volume != nullptr && hit->volume->shapeKind != CVS_HITVOLUMES) return -1;
  return hit->contact.triangleB;
}

void AdvanceModelBetweenPoses(ResourceActor* m, float step) {
  zaUpdateActorInstance(m->instance, 1);
  zaUpdateActorAnimation(m->instance, m->rootNode, step, nullptr);
  zaUpdateActorInstance(m->instance, 1);
}

CCharacterRequest::CCharacterRequest(CharacterEntity* owner) : character(owner) {
  ResolveNodes();
  if (spineNode == nullptr)
    zkPrintf("*** ERROR *** Unable to find body node on '%s'\n", character != nullptr ? character->m_name : "");
  if (character != nullptr && character->Properties() != nullptr) startHealth = character->Properties()->m_health;
}

void CCharacterRequest::ResolveNodes() {
  spineNode = neckNode = nullptr;
  if (character == nullptr) return;
  spineNode = character->FindBone("bip01 spine");
  neckNode = character->FindBone("bip01 neck");
}

// ---------------------------------------------------------------------------
// The dispatcher
// ---------------------------------------------------------------------------

void CCharacterRequest::Update() {
  if (character == nullptr) return;
  // Moving this frame: the collision layer gives the character its response.
  character->collisionFlags |= CF_MOVING;
  if (character->model != nullptr && character->model->opacity < 1.0f && currentRequest != Request_Death &&
      currentRequest != Request_Surrender)
    character->MarkDead();
  if (firing == 1) UpdateFire();
  switch (currentRequest) {
    case Request_Idle: UpdateIdle(); break;
    case Request_Reload: UpdateReload(); break;
    case Request_Aim: UpdateAim(); break;
    case Request_Struck: UpdateStruck(); break;
    case Request_Death: UpdateDeath(); break;
    case Request_Hide: UpdateHide(); break;
    case Request_Pop: UpdatePop(); break;
    case Request_GoToPoint: UpdateGoToPoint(); break;
    case Request_LookAround: UpdateLookAround(); break;
    case Request_Evade: UpdateEvade(); break;
    case Request_Surrender: UpdateSurrender(); break;
    case Request_TurnToPoint: UpdateTurnToPoint(); break;
    case Request_PlayAnim: UpdatePlayAnim(); break;
    case Request_Enraged: UpdateEnraged(); break;
    case Request_Order: OrderUpdate(); break;
    case Request_Sidestep: UpdateSidestep(); break;
    default: break;  // None, Pickup, Fire, Peak, Duck and unknown numbers have no update
  }
  PostUpdate();
}

// ---------------------------------------------------------------------------
// Start operations of the base
// ---------------------------------------------------------------------------

void CCharacterRequest::RequestLastRequestRestart() {
  switch (lastRequest) {
    case Request_Idle: RequestIdle(); break;
    case Request_Reload: RequestReload(); break;
    case Request_Aim: RequestAim(); break;
    case Request_Duck: RequestDuck(); break;
    case Request_None: case Request_Pickup: case Request_Fire: case Request_Struck: case Request_Death:
    case Request_Hide: case Request_Pop: case Request_GoToPoint: case Request_LookAround: case Request_Evade:
    case Request_Surrender:
      break;
    default:
      zkPrintf("*** ERROR *** Unknown last request state in CCharacterRequest::RequestLastRequestRestart\n");
      break;
  }
}

bool CCharacterRequest::RequestIdle() {
  lastRequest = Request_Idle;
  return true;
}

bool CCharacterRequest::RequestReload() {
  if (character != nullptr && character->currentWeapon != nullptr) TheWeaponSystem.ReloadWeapon(character->currentWeapon);
  lastRequest = Request_Reload;
  return true;
}

bool CCharacterRequest::RequestAim() {
  if (character != nullptr) {
    character->SetUpperBodyLoop(0);
    character->QueueEnemyAnim(ANIM_UPPER, aimAnimId, 1, 1, 1.0f, kDefaultAnimBlend);
  }
  aimTime = 0.0f;
  currentRequest = Request_Aim;
  return true;
}

bool CCharacterRequest::RequestPickup(GameEntity* /*pickup*/) { return false; }
int32_t CCharacterRequest::RequestFire(CAIBase* /*targetRecord*/, bool /*startWithAim*/, int32_t /*burstLength*/,
                                       bool /*playNow*/) {
  return 0;
}
int32_t CCharacterRequest::SetFireTarget(const ZVector* /*point*/, int32_t /*value*/) { return 0; }
int32_t CCharacterRequest::RequestStruck(const ZVector* /*shotOrigin*/, const WorldHit* /*hit*/) { return 0; }
bool CCharacterRequest::RequestDeath(WorldSectorBaseBase* /*sector*/, const ZVector* /*shotOrigin*/,
                                     const WorldHit* /*hit*/) {
  return false;
}
bool CCharacterRequest::RequestHide(HidingPointEntity* /*point*/, const ZVector* /*facing*/) { return false; }
bool CCharacterRequest::RequestPop(int32_t /*direction*/) { return false; }
bool CCharacterRequest::RequestGoToPoint(const ZVector* /*point*/) { return false; }
bool CCharacterRequest::RequestStepToPoint(const ZVector* point) { return RequestGoToPoint(point); }
bool CCharacterRequest::RequestLookAround() { return false; }
bool CCharacterRequest::RequestEvade(int32_t /*ignored*/, const ZVector* /*threat*/, int32_t /*flags*/) {
  return false;
}
bool CCharacterRequest::RequestDuck() { return false; }
bool CCharacterRequest::RequestSurrender(WorldSectorBaseBase* /*sector*/) { return false; }
bool CCharacterRequest::RequestPlayAnim(uint32_t /*animation*/, GameEntity* /*source*/) { return false; }

// ---------------------------------------------------------------------------
// Aim clock and the slerped turn
// ---------------------------------------------------------------------------

void CCharacterRequest::UpdateAim() {
  // A fixed step per update, not frame time: the request ends on the 51st.
  aimTime += 0.1f;
  if (aimTime > 5.0f) {
    aimTime = 0.0f;
    if (firing == 1 && character != nullptr)
      character->PlayEnemyAnim(ANIM_UPPER, fireAnimId, 1, 1, 1.0f, kDefaultAnimBlend);
    currentRequest = Request_None;
  }
}

void CCharacterRequest::RequestTurnToPoint(const ZVector* point, float rate) {
  if (character == nullptr || point == nullptr) return;
  if (currentRequest == Request_TurnToPoint || currentRequest == Request_Aim || firing == 1) return;
  ZVector d{point->x - character->transform.position.x, 0.0f, point->z - character->transform.position.z, 1.0f};
  ZVector unit;
  zVectorNormalise(&unit, &d);
  zQuaternionFromDirection(&turnRotation, &unit, 0.0f);
  // The point itself is kept too: PostUpdate aims at it while the turn runs.
  turnTarget = *point;
  turnProgress = 0.0f;
  turnRate = rate;
  lastRequest = currentRequest = Request_TurnToPoint;
}

void CCharacterRequest::UpdateTurnToPoint() {
  if (firing == 1 || character == nullptr) return;
  // Slerping from the orientation reached so far eases the turn out.
  ZQuaternion q;
  zQuaternionSlerp(&q, &character->transform.rotation, &turnRotation, turnProgress);
  character->transform.rotation = q;
  turnProgress += turnRate;
  if (turnProgress >= 1.0f) {
    // Each step slerps only part of what is left, so the last one would
    // stop short of the target: the turn ends facing it.
    character->transform.rotation = turnRotation;
    currentRequest = Request_None;
  }
}

bool CCharacterRequest::IsPointWithinAngle(const ZVector* point, float* angle, float halfAngleDegrees) const {
  if (character == nullptr || point == nullptr) {
    if (angle != nullptr) *angle = 0.0f;
    return false;
  }
  const ZVector v{character->transform.position.x - point->x, character->transform.position.y - point->y,
                  character->transform.position.z - point->z, 1.0f};
  const float a = AngleDifference(-HeadingOfRotation(&character->transform.rotation), -HeadingOfVector(&v));
  if (angle != nullptr) *angle = a;
  const float h = halfAngleDegrees * kDegreesToRadians;
  return -h < a && a < h;
}

void CCharacterRequest::TurnTowardsPoint(const ZVector* point, float step) {
  if (character == nullptr || point == nullptr) return;
  ZVector v{point->x - character->transform.position.x, 0.0f, point->z - character->transform.position.z, 1.0f};
  ZVector unit;
  zVectorNormalise(&unit, &v);
  constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
  float wanted = kPi - HeadingOfVector(&unit);
  if (wanted > kPi) wanted -= kTwoPi;
  const float heading = HeadingOfRotation(&character->transform.rotation);
  float d = AngleDifference(wanted, -heading);
  if (d > step) d = step;
  if (d < -step) d = -step;
  zQuaternionRotationY(&character->transform.rotation, -(d - heading));
}

RequestClass RequestClassOfKind(int32_t kind) {
  switch (kind) {
    case CK_FENWALD: case CK_DRESKO: return REQUESTCLASS_PARTNER;
    case CK_GRELL: case CK_VADRIK: case CK_KASEMBO: case CK_RUVANO: case CK_MIRAVEL: return REQUESTCLASS_BOSS;
    case CK_CUTSCENE: return REQUESTCLASS_NONE;
    default: return REQUESTCLASS_ENEMY;
  }
}
