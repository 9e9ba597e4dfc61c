// What happens to an enemy's body when it is hit, killed or gives up: hit
// reactions by body part and side, an evade instead of a second flinch,
// deaths by body part, the slide of a body thrown back by a shotgun, the
// tilt of a body lying on a slope, its fade-out and removal, and the
// surrender with the stage's arrest and execution counts.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/enemyrequest_tables.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"

namespace {

constexpr float kBlend = kAnimDefaultBlend;
constexpr float kPi = 3.14159265f;
// The current stage's statistics words.
constexpr int32_t kArrestsWord = 3, kExecutionsWord = 4;
// The cheats: heads come off with a head shot; dead bodies explode.
constexpr int32_t kCheatDecapitate = 0, kCheatExplodingBodies = 9;
constexpr float kHeadSprayScale = 2.0f;


float Opacity(const CharacterEntity* c) { return c->model != nullptr ? c->model->opacity : 1.0f; }

void SetOpacity(CharacterEntity* c, float value) {
  if (c->model != nullptr) c->model->SetOpacity(value);
}

ZVector Cross(const ZVector& a, const ZVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

}  // namespace

// ---------------------------------------------------------------------------
// Hits
// ---------------------------------------------------------------------------

int32_t CCharacterRequestEnemy::RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) {
  if (currentRequest == Request_PlayAnim) return 0;
  CAIBase* ai = AI();
  const bool inCover = currentRequest == Request_Pop || currentRequest == Request_Hide ||
                       (ai != nullptr && ai->state == AI_HIDE && ai->internalState == AIS_WAITING);
  if (inCover && ai != nullptr && ai->actionPoint != nullptr) ai->actionPoint->ResetHeroInView();
  if (OutOfAction() || hit == nullptr || lastRequest == Request_Surrender || currentRequest == Request_Struck ||
      Stepping())
    return 0;
  const bool rolling = Rolling();
  const int32_t zone = HitZoneOf(hit);
  if (!rolling && struckCooldown > 0.0f && zone != BODY_LEFT_HAND && zone != BODY_RIGHT_HAND) {
    // Hit again so soon: get out of the line of fire instead of flinching.
    RequestEvade(1, &hit->contact.point, 15);
    return 0;
  }
  struckCooldown = (CharacterUnitRandom() + 0.5f) * 2.5f;
  if (!rolling) {
    SetFlags(0x09);
    restAnim = breatheId;
    restAnimIsHash = 0;
  }
  hitPosition = hit->contact.point;
  if (!rolling) {
    StopWalkingFire();
    firing = 0;
  }
  const bool front = shotOrigin == nullptr || IsPointWithinAngle(shotOrigin, nullptr, 45.0f);
  const int32_t anim = EnemyHitAnim(zone, front, crouched != 0);
  if (!rolling) {
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, anim, 0, 1, 1.0f, kBlend);
    currentRequest = lastRequest = Request_Struck;
    struckAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
  }
  return zone;
}

void CCharacterRequestEnemy::UpdateStruck() {
  if (PlaysHash(struckAnim)) return;
  currentRequest = Request_None;
  StopWalkingFire();
  firing = 0;
  turnTarget = {0, 0, 0, 1};
  if (pendingRequest.set) {
    const EnemyPendingRequest pending = pendingRequest;
    pendingRequest = EnemyPendingRequest{};
    if (pending.id == Request_GoToPoint) RequestGoToPoint(&pending.point);
    if (pending.id == Request_Surrender) RequestSurrender(pending.sector);
    return;
  }
  if (!flinchedOnce) {
    flinchedOnce = 1;
    const ZVector at = hitPosition;
    RequestEvade(1, &at, 15);
    return;
  }
  if (CAIBase* ai = AI()) ai->decisionsDirty = 1;
}

// ---------------------------------------------------------------------------
// Death
// ---------------------------------------------------------------------------

namespace {

// The heading of the model's root node in the world: the body's own heading
// and whatever turn the playing animation gives the root.
float RootHeading(ResourceActor* m) {
  ZQuaternion q;
  zaGetNodeWorldQuaternion(m->instance, m->rootNode, &q);
  return HeadingOfRotation(&q);
}

}  // namespace

void CCharacterRequestEnemy::PlayBodyAnim(int32_t id, bool hold) {
  ResourceActor* m = character->model;
  if (m == nullptr || !m->loaded || m->instance->model == nullptr || m->rootNode == nullptr) return;
  const float before = RootHeading(m);
  character->RebindAnimSource();
  const int32_t loop = hold ? 1 : 0;
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, id, loop, 0, 1.0f, kBlend);
  // Where the new animation puts the root (with hold, two frames in).
  AdvanceModelBetweenPoses(m, hold ? 2.0f : 0.0f);
  // The body turns by what the root would lose, so that the figure faces
  // the way it did. The turn is measured rather than assumed: models differ
  // in how their root stands against the model's own axes.
  const float turn = AngleDifference(before, RootHeading(m));
  ZQuaternion yaw, turned;
  zQuaternionRotationY(&yaw, turn);
  zQuaternionMultiply(&turned, &character->transform.rotation, &yaw);
  zQuaternionNormalise(&character->transform.rotation, &turned);
  // The instance takes its place from the body at once (its matrix too:
  // the character's model keeps its own world matrix between updates).
  ZActorInstance* instance = m->instance;
  instance->position = character->transform.position;
  instance->orientation = character->transform.rotation;
  instance->scale = character->transform.scale;
  ZMatrix rotation;
  zMatrixFromQuaternion(&rotation, &instance->orientation);
  zMatrixCompose(&instance->world, instance->position.x, instance->position.y, instance->position.z, &rotation,
                 instance->scale.x, instance->scale.y, instance->scale.z);
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, id, loop, 0, 1.0f, kBlend);
  AdvanceModelBetweenPoses(m, 2.0f);
}

namespace {

// A shotgun kill close by throws the body back when a wall is there to stop it.
bool StartDeathSlide(CCharacterRequestEnemy* request, CharacterEntity* c, CAIBase* ai) {
  if (ai == nullptr || ai->hitAttacker == nullptr || !(ai->hitAttacker->kindFlags & EKF_CHARACTER)) return false;
  auto* attacker = static_cast<CharacterEntity*>(ai->hitAttacker);
  if (attacker->weaponGripClass != 1) return false;
  CharacterEntity* hero = ControlledHero();
  const ZVector from = hero != nullptr ? hero->transform.position : attacker->transform.position;
  ZVector slide;
  zVectorSubtract(&slide, &c->transform.position, &from);
  slide.y = 0.0f;
  slide.w = 0.0f;
  if (zVectorLengthSquared(&slide) <= 0.0f) return false;
  zVectorNormalise(&slide, &slide);
  zVectorScale(&slide, &slide, 3.5f * 100.0f);
  slide.w = 0.0f;
  if (zVectorDistanceSquared(&attacker->transform.position, &c->transform.position) >= 400.0f * 400.0f)
    return false;
  const ZVector start{c->transform.position.x, c->transform.position.y + 80.0f, c->transform.position.z, 1.0f};
  const ZShapeSphere sphere{start, 60.0f};
  WorldHit hits[10];
  const int32_t n = SweepVolumeThroughWorld(start, slide, 60.0f, &sphere, ZBODYTYPE_SPHERE,
                                            COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 10, hits, c, 10);
  bool wall = false;
  for (int32_t i = 0; i < n && !wall; ++i) wall = std::fabs(hits[i].contact.normal.y) < 0.25f;
  if (!wall) return false;
  // The world's collision response lets go of the body while it slides; the
  // slide's landing takes it back.
  c->collisionFlags &= ~CF_SWEPT;
  c->collisionFlags |= CF_MOVING;
  request->TurnTowardsPoint(&attacker->transform.position, 2.0f * kPi);
  c->PlayEnemyAnim(ANIM_BODY_CALLBACK, 164, 0, 1, 1.0f, kBlend);
  c->QueueEnemyAnim(ANIM_BODY_CALLBACK, 165, 0, 0, 1.0f, kBlend);
  c->QueueEnemyAnim(ANIM_BODY_CALLBACK, 166, 0, 1, 1.0f, kBlend);
  request->deathSlide = 1;
  return true;
}

// The head-shot spray: it follows where the head was, turned as the body is
// (the head's own matrix is scaled to nothing) and twice its own size.
class HeadSprayTransform : public CActorNodeEffectTransform {
 public:
  explicit HeadSprayTransform(ResourceActor* body)
      : CActorNodeEffectTransform(body, zkStringCRC("bip01 head"), ZVector{0, 0, 0, 1}) {}
  int32_t GetRotation(ZQuaternion* out) override {
    ResolveNode();
    if (node == nullptr || actor->transform == nullptr) return 0;
    zQuaternionNormalise(out, &actor->transform->rotation);
    return 1;
  }
  int32_t GetRotationMatrix(ZMatrix* out) override {
    ZQuaternion q;
    if (!GetRotation(&q)) return 0;
    zMatrixFromQuaternion(out, &q);
    return 1;
  }
  int32_t GetScale(ZVector* out) override {
    *out = ZVector{kHeadSprayScale, kHeadSprayScale, kHeadSprayScale, 1.0f};
    return 1;
  }
  int32_t GetPositionMatrixScale(ZVector* p, ZMatrix* r, ZVector* s) override {
    if (!GetPosition(p) || !GetRotationMatrix(r)) return 0;
    return GetScale(s);
  }
  int32_t GetPositionRotationScale(ZVector* p, ZQuaternion* r, ZVector* s) override {
    if (!GetPosition(p) || !GetRotation(r)) return 0;
    return GetScale(s);
  }
  int32_t GetWorldMatrix(ZMatrix* out) override {
    ZVector p;
    ZMatrix r;
    if (!GetPosition(&p) || !GetRotationMatrix(&r)) return 0;
    zMatrixCompose(out, p.x, p.y, p.z, &r, kHeadSprayScale, kHeadSprayScale, kHeadSprayScale);
    return 1;
  }
};

// The decapitation cheat: the head goes and a spray starts where it was.
EffectHandle LoseHead(CharacterEntity* c, const ZVector* shotOrigin) {
  c->headLost = 1;
  ZNodeInstance* head = c->bones[BONE_HEAD];
  if (head == nullptr || c->model == nullptr || !c->model->loaded) return EffectHandle{};
  // The head and everything below it shrink to nothing (the offset stays
  // applied through every animation update).
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) head->offset.m[r][k] = 0.0f;
  ZVector at{0, 0, 0, 1};
  zaNodePointToWorld(c->model->instance, head, &at, nullptr);
  EffectHandle spray;
  if (ActiveEffectManager != nullptr)
    spray = HandleOf(ActiveEffectManager->StartEffect("headshotspray", new HeadSprayTransform(c->model), -1.0f));
  if (TheBloodSystem != nullptr) {
    CharacterEntity* hero = ControlledHero();
    ZVector direction{0, -1, 0, 0};
    if (shotOrigin != nullptr) {
      zVectorSubtract(&direction, &at, shotOrigin);
      zVectorNormalise(&direction, &direction);
    }
    const BloodHit blood{c, at, ZVector{0, 1, 0, 0}};
    TheBloodSystem->AddHitBlood(hero, hero != nullptr ? hero->CurrentWeaponKind() : -1, direction, &blood);
  }
  return spray;
}

}  // namespace

bool CCharacterRequestEnemy::RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin,
                                          const WorldHit* hit) {
  if (lastRequest == Request_Death) return false;
  StopWalkingFire();
  firing = 0;
  slideBlocked = 0;
  deathSlide = 0;
  SetFlags(0x1B);
  restAnim = -1;
  // A body no longer stands in anybody's way.
  character->collisionFlags &= ~CF_COLLIDABLE;
  CAIBase* ai = AI();
  bool done = false;
  if (lastRequest == Request_Surrender) {
    // Shooting a man who gave up is an execution, not an arrest.
    --GameStatsRecords[0].words[kArrestsWord];
    ++GameStatsRecords[0].words[kExecutionsWord];
    if (Plays(34) || Plays(35) || Plays(170)) {
      character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 171, 0, 1, 1.0f, kBlend);
      done = true;
    }
  }
  if (!done && hit != nullptr) done = StartDeathSlide(this, character, ai);
  if (!done) {
    const int32_t zone = hit != nullptr ? HitZoneOf(hit) : (zRandom() & 0xF);
    bool front = true;
    if (EnemyZoneHasRow(zone) && shotOrigin != nullptr) {
      // From the front when the shot came from ahead of the body's facing.
      ZVector v, f;
      zVectorSubtract(&v, shotOrigin, &character->transform.position);
      character->GetForward(&f);
      front = v.x * f.x + v.z * f.z > 0.0f;
    }
    int32_t anim = EnemyDeathAnim(zone, front, crouched != 0);
    if (anim == 157 && (zRandom() & 1)) anim = 158;
    PlayBodyAnim(anim, false);
    if (zone == BODY_HEAD && CharacterCheatOn(kCheatDecapitate)) headSpray = LoseHead(character, shotOrigin);
  }
  // The enemy's locomotion state only: the hero's death animation and its
  // camera are not for enemies.
  character->SetMoveState(MOVE_DEATH, 0, 0);
  currentRequest = lastRequest = Request_Death;
  character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
  deathSector = sector;
  fallTimer = 0.0f;
  groundNormal = character->groundNormal;
  deathFadeDelay = Opacity(character) >= 1.0f ? 5.0f : 1.0f;
  return true;
}

namespace {

// The body leaves play once it has faded out.
void RemoveBody(CCharacterRequestEnemy* request, CharacterEntity* c) {
  SetOpacity(c, 0.0f);
  // The level's "any enemy dead" condition hears of every body that goes,
  // a surrendered one that faded out too.
  AnyEnemyDiedFlag = 1;
  if (request->deathSector != nullptr) ForgetSectorCharacter(request->deathSector, c);
  c->RemoveFromWorld();
  if ((c->kindFlags & EKF_NONPLAYABLE) && c->sector != nullptr && c->sector != request->deathSector)
    ForgetSectorCharacter(c->sector, c);
  if (CAIBase* ai = request->AI()) ai->active = 0;
  // The spray where the head was ends with the body (its last drops fall).
  if (ActiveEffectManager != nullptr) ActiveEffectManager->ShutdownEffect(request->headSpray);
  request->headSpray = EffectHandle{};
}

// A body that is no longer opaque draws in the late pass with the other
// fading entities (the first pass leaves it out).
void DrawFading(CharacterEntity* c) {
  if (Opacity(c) < 1.0f) c->passBits |= 1;
}

// Tilts the body's up axis towards the ground's normal, at most half a turn a second.
void TiltTowardsGround(CharacterEntity* c, const ZVector& normal) {
  ZVector up;
  zQuaternionAxisY(&up, &c->transform.rotation);
  float d = zVectorDot(&up, &normal);
  d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
  float a = std::acos(d);
  if (!(a > 0.09f)) return;
  if (a > kPi * FrameTime) a = kPi * FrameTime;
  ZVector axis = Cross(normal, up);
  if (zVectorLengthSquared(&axis) <= 0.0f) return;
  zVectorNormalise(&axis, &axis);
  // Of the two senses of the turn, take the one that brings the up axis nearer the normal.
  ZQuaternion best = c->transform.rotation;
  float bestDot = d;
  for (float sign : {1.0f, -1.0f}) {
    ZQuaternion turn, turned;
    const ZVector aa{axis.x, axis.y, axis.z, sign * a};
    zQuaternionFromAxisAngle(&turn, &aa);
    zQuaternionMultiply(&turned, &c->transform.rotation, &turn);
    ZVector u;
    zQuaternionAxisY(&u, &turned);
    if (zVectorDot(&u, &normal) > bestDot) {
      bestDot = zVectorDot(&u, &normal);
      best = turned;
    }
  }
  zQuaternionNormalise(&c->transform.rotation, &best);
}

// The body's collision sphere follows the head as the body falls.
void FollowHeadWithSphere(CharacterEntity* c) {
  if (c->collisionVolumes.empty() || c->bones[BONE_HEAD] == nullptr || c->model == nullptr || !c->model->loaded)
    return;
  CollisionVolume* sphere = c->collisionVolumes[0];
  ZVector head{0, 0, 0, 1};
  zaNodePointToWorld(c->model->instance, c->bones[BONE_HEAD], &head, nullptr);
  ZVector want{head.x - c->transform.position.x, sphere->offset.y, head.z - c->transform.position.z, 1.0f};
  ZVector step{want.x - sphere->offset.x, 0.0f, want.z - sphere->offset.z, 0.0f};
  const float length = zVectorLength(&step);
  if (length > 10.0f) zVectorSetLengthInPlace(&step, 10.0f);
  ZVector offset = sphere->offset;
  offset.x += step.x;
  offset.z += step.z;
  sphere->SetOffset(offset);
  sphere->Update(c->transform.position);
  for (int k = 0; k < 3; ++k) {
    if (sphere->worldMin[k] < c->boundsMin[k]) c->boundsMin[k] = sphere->worldMin[k];
    if (sphere->worldMax[k] > c->boundsMax[k]) c->boundsMax[k] = sphere->worldMax[k];
  }
  if (length > 2.0f) c->collisionFlags |= CF_MOVING;
}

}  // namespace

void CCharacterRequestEnemy::UpdateDeath() {
  if (CharacterCheatOn(kCheatExplodingBodies) && deathFadeDelay > 0.0f) {
    const ZVector at = character->transform.position;
    Explode(nullptr, zkStringCRC("explosion01"), at, 500.0f, 50, 1.2f);
    if (TheSoundFXManager != nullptr) {
      ZVector where = at;
      TheSoundFXManager->PlaySample3D(88, &where, 1.0f, 1.0f, 0, 0, 8000.0f);
    }
    character->StopAnimChannel(ANIM_BODY_CALLBACK);
    deathFadeDelay = 0.0f;
    SetOpacity(character, 0.0001f);
  }
  if (!deathSlide) {
    PushBodyOutOfWall();
    const float before = fallTimer;
    fallTimer += FrameTime;
    for (float mark : {0.0f, 0.5f, 1.0f})
      if (before <= mark && fallTimer > mark) groundNormal = character->groundNormal;
    TiltTowardsGround(character, groundNormal);
  } else if (Plays(166) && !(character->collisionFlags & CF_SWEPT)) {
    // Landed: the world takes the body again.
    character->collisionFlags |= CF_SWEPT;
    OnSlideBlocked();
  }
  // A body that has faded out is gone; nothing more happens to it.
  if (character->model != nullptr && Opacity(character) <= 0.0f) return;
  if (Opacity(character) < 1.0f || character->GetPlayingAnim(ANIM_BODY_CALLBACK) == 0) {
    deathFadeDelay -= FrameTime;
    if (deathFadeDelay <= 0.0f) {
      const float opacity = Opacity(character) - 0.6f * FrameTime;
      if (opacity <= 0.0f) {
        RemoveBody(this, character);
      } else {
        SetOpacity(character, opacity);
      }
    }
  }
  DrawFading(character);
  FollowHeadWithSphere(character);
}

void CCharacterRequestEnemy::OnSlideBlocked() {
  if (deathFadeDelay > 0.0f) deathFadeDelay = 0.0f;
  if (Opacity(character) >= 1.0f) SetOpacity(character, 0.999f);
}

// ---------------------------------------------------------------------------
// Surrender
// ---------------------------------------------------------------------------

bool CCharacterRequestEnemy::RequestSurrender(WorldSectorBaseBase* sector) {
  if (lastRequest == Request_Surrender || lastRequest == Request_Death || currentRequest == Request_Death ||
      currentRequest == Request_Surrender)
    return false;
  if (currentRequest == Request_Struck || currentRequest == Request_Evade) {
    // Given up once the flinch or the evade is over.
    pendingRequest.set = 1;
    pendingRequest.id = Request_Surrender;
    pendingRequest.sector = sector;
    return false;
  }
  // The next hit kills.
  aiutil::SetHealthProperty(character, 1);
  StopWalkingFire();
  firing = 0;
  slideBlocked = 0;
  SetFlags(0x1B);
  restAnim = -1;
  character->PlayEnemyAnim(ANIM_BODY_CALLBACK, crouched ? 35 : 34, 0, 1, 1.0f, kBlend);
  character->QueueEnemyAnim(ANIM_BODY_CALLBACK, 170, 1, 1, 1.0f, kBlend);
  character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
  lastRequest = Request_Surrender;
  deathSector = sector;
  currentRequest = Request_None;
  ++GameStatsRecords[0].words[kArrestsWord];
  surrenderFadeDelay = 2.0f;
  return true;
}

void CCharacterRequestEnemy::UpdateSurrender() {
  if (!Plays(170)) return;
  if (character->model != nullptr && Opacity(character) <= 0.0f) return;
  if (Opacity(character) < 1.0f) character->collisionFlags &= ~CF_COLLIDABLE;
  surrenderFadeDelay -= FrameTime;
  if (surrenderFadeDelay > 0.0f) return;
  const float opacity = Opacity(character) - 0.6f * FrameTime;
  if (opacity > 0.0f) {
    SetOpacity(character, opacity);
    DrawFading(character);
    return;
  }
  aiutil::SetHealthProperty(character, 0);
  RemoveBody(this, character);
  if (CAIBase* ai = AI()) ai->ReleaseActionPoint(true);
}
