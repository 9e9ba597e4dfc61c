// Castrel's mounted gun: finding it, turning it towards a hero, firing it,
// the dust it shakes down and the fight's camera. See bosscastrel.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bosscastrel.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/muzzleflashes.h"
#include "game/shell/control.h"
#include "game/shell/resourceactor.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "game/ai/bossai.h"
#include "game/ai/actionpointmode.h"

using namespace aiutil;

namespace {

// Runs the gun as a repeating cycle on one timer: UpdateGun turns the gun a small step per call
// until it faces its target, locks the direction, waits, and hands the stored direction to
// FireGun, which shoots, restarts the timer and drops the lock. FindGun has to succeed first,
// because UpdateGun does no more than count the timer down until a seat is known. The stage number
// decides whether the gun moves, whether it may shoot and which pair the camera frames. The third
// shot at the hero raises the stage and switches the target to the partner.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPivotHeight = 170.0f;
// The dust falls over the gun's room around this spot, from this height.
constexpr float kDustX = 1062.0f, kDustZ = 7889.0f, kDustHeight = 4694.0f;

// Null passes straight through, so FindGun can follow a chain of links, and a break early in the
// chain leaves the later places null too.
GameEntity* linkedEntity(GameEntity* e) {
  return e != nullptr ? EntityOfNode(LinkedNodeOf(e->Node())) : nullptr;
}

// The heading (about y) of a direction, as the gun's rotation takes it.
float headingOf(const ZVector& d) {
  // With x as the first argument, 0 faces +z and a quarter turn faces +x. For (-1, 0, 0) atan2
  // gives -1.571, lifted to 4.712 below, so headings share the range YawOfRotation returns.
  float a = std::atan2(d.x, d.z);
  if (a < 0.0f) a += kTwoPi;
  return a;
}

}  // namespace

// For a pure turn a about y the two atan2 arguments reduce to sin a and cos a, so this undoes the
// rotation UpdateGun writes. With y = -0.7071 and w = 0.7071 atan2 gives -1.571, returned as
// 4.712.
float YawOfRotation(const ZQuaternion& q) {
  float a = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
  if (a < 0.0f) a += kTwoPi;
  return a;
}

namespace {

float wrap(float a) {
  while (a < 0.0f) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  return a;
}

// The shortest signed turn from a to b.
float turnBetween(float a, float b) {
  // From 0.1 to 6.2 the plain difference is 6.1, more than half a turn, so a full turn comes off
  // and the result is -0.18: the gun goes the short way back across zero.
  float d = b - a;
  while (d > 3.1415927f) d -= kTwoPi;
  while (d < -3.1415927f) d += kTwoPi;
  return d;
}

}  // namespace

// Can be tried again until the gun turns up: with no hero, world or match it returns with gun
// still null. Once gun is set the search is skipped, but the links are read again and the partner
// is sent off again.
void CCharacterRequestCastrel::FindGun() {
  CharacterEntity* hero = aiutil::ControlledHero();
  if (hero == nullptr || CurrentWorld == nullptr) return;
  const ZVector& p = hero->transform.position;
  // The box reaches one unit to each side of the hero, so the gun is found once he is in a sector
  // that lists it.
  const float lo[3] = {p.x - 1.0f, p.y - 1.0f, p.z - 1.0f}, hi[3] = {p.x + 1.0f, p.y + 1.0f, p.z + 1.0f};
  // Room for every sector, so the gun is found however many overlap the hero.
  std::vector<int32_t> found(size_t(std::max(CurrentWorld->m_sectorCount, 0)));
  const int32_t n = CurrentWorld->FindSectorsOverlapping(lo, hi, found.data(), int32_t(found.size()));
  for (int32_t i = 0; i < n && gun == nullptr; ++i) {
    WorldSectorBaseBase* s = CurrentWorld->Sector(found[i]);
    if (s == nullptr) continue;
    for (GameEntity* e : s->entities) {
      auto* d = dynamic_cast<DestructableEntity*>(e);
      if (d == nullptr || !d->IsEnabled() || std::strcmp(d->m_name, "castrel gun") != 0) continue;
      gun = d;
      break;
    }
  }
  if (gun == nullptr) {
    if (!reportedNoGun) zkPrintf("CCharacterRequestCastrel: *** WARNING *** no \"castrel gun\" near the hero yet\n");
    reportedNoGun = 1;
    return;
  }
  // The level links these places in one chain: gun, seat, the hero's place, the end place, and
  // after that the place the partner is sent to.
  seatPoint = linkedEntity(gun);
  heroPoint = linkedEntity(seatPoint);
  endPoint = linkedEntity(heroPoint);
  zkPrintf("CCharacterRequestCastrel: the gun is manned%s\n", seatPoint == nullptr ? " (it has no seat)" : "");
  SendPartnerTo(linkedEntity(endPoint));
}

ZNodeInstance* CCharacterRequestCastrel::GunMuzzleNode() const {
  return gun != nullptr && gun->m_instance != nullptr ? zaFindNode(gun->m_instance->nodes, "muzzle") : nullptr;
}

// Without a place the partner is still stopped and put into idle; he is just not sent anywhere.
void CCharacterRequestCastrel::SendPartnerTo(GameEntity* place) {
  CharacterEntity* partner = Partner();
  CCharacterRequest* pr = PartnerRequest();
  if (partner == nullptr || pr == nullptr) return;
  pr->currentRequest = Request_None;
  // His AI rests first: entering Idle asks its request to idle, which would
  // stop the run before its first step if it came after it.
  if (partner->ai != nullptr) partner->ai->ChangeState(AI_IDLE);
  if (place == nullptr) return;
  if (partner->ai != nullptr) partner->ai->actionPoint = dynamic_cast<HidingPointEntity*>(place->Node());
  const ZVector at = place->transform.position;
  pr->RequestGoToPoint(&at);
  pr->turnTarget = at;
}

void CCharacterRequestCastrel::UpdateGun() {
  // Counts down ahead of the seat and stage checks, so a wait keeps running while the gun is held
  // still.
  fireTimer -= FrameSeconds();
  if (seatPoint == nullptr) return;
  ZVector pivot = seatPoint->transform.position;
  gun->transform.position = pivot;
  pivot.y += kPivotHeight;
  // In these stages the gun is kept on its seat but neither turns nor shoots. In stages 10 and 11
  // it still turns, but FireGun returns without resetting aimed, so once locked it stays locked.
  if (stage == 8 || stage == 12 || stage == 13 || stage == 14) return;
  CharacterEntity* aimedAt = targetPartner == 0 ? aiutil::ControlledHero() : Partner();
  if (aimedAt == nullptr) return;
  bool inCover;
  if (targetPartner == 0) {
    inCover = TheActionPointMode != nullptr && TheActionPointMode->inCover != 0 &&
              TheActionPointMode->modeKind != ACTIONMODE_NONE;
  } else {
    inCover = aimedAt->request != nullptr && aimedAt->request->crouched != 0;
  }
  ZVector target = aimedAt->transform.position;
  // A target in cover is aimed at 60 units higher than one in the open.
  target.y += inCover ? 150.0f : 90.0f;
  const ZVector toTarget = Unit3(Sub(target, pivot));
  const float wanted = headingOf(toTarget);
  // Read back as it is written below (a turn about the vertical axis): a
  // reading of the other handedness would undo each step the next frame.
  gunYaw = YawOfRotation(gun->transform.rotation);
  if (aimed) {
    // The shot uses the direction saved when the gun locked, not the target's present place, so
    // someone who moves during the wait is shot at where he was.
    if (fireTimer <= 0.0f) FireGun(aimDirection);
  } else {
    const float d = turnBetween(gunYaw, wanted);
    // gunTurnStep is an angle per call, not per second. Within one step of the target the yaw is
    // left alone, which keeps the gun from swinging to and fro across it.
    if (std::fabs(d) > gunTurnStep) {
      if (moveVoice == -1 && TheSoundFXManager != nullptr) {
        // Both loops are kept, so that both stop when the gun does.
        startVoice = TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_castrelgunstart_loop.wav"), 1.0f, 0.0f, 0.0f, 1);
        moveVoice = TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_castrelgunmove_loop.wav"), 1.0f, 0.0f, 0.0f, 1);
      }
      gunYaw = wrap(gunYaw + (d > 0.0f ? gunTurnStep : -gunTurnStep));
    } else if (fireTimer < 0.0f) {
      StopGunSounds();
      if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_castrelgunstop.wav"), 1.0f);
      aimed = 1;
      // Locking needs the firing interval to have run out, and the aiming wait starts only now, so
      // two shots are at least gunFireInterval plus gunAimWait apart.
      fireTimer = gunAimWait;
      aimDirection = toTarget;
    }
  }
  zQuaternionRotationY(&gun->transform.rotation, gunYaw);
}

void CCharacterRequestCastrel::FireGun(const ZVector& direction) {
  if (!((stage >= 0 && stage <= 7) || stage == 9)) return;
  bool atHero = false;
  if (targetPartner == 0) {
    atHero = true;
    // atHero was taken before targetPartner changes, so the third shot still goes to the hero and
    // later ones to the partner. Going from stage 7 to 8 also brings UpdateGun to a stop.
    if (++heroShots >= 3) {
      stageHit = 0;
      targetPartner = 1;
      heroShots = 0;
      gunTurnStep += 0.001f;
      gunFireInterval -= 0.2f;
      gunAimWait -= 0.15f;
      ++stage;
      zkPrintf("CCharacterRequestCastrel: stage %d, the gun turns faster\n", int(stage));
      if (CAIBase* ai = character->ai) ai->QueueSpeechEvent(AISPEECH_TAUNT);
    }
  }
  CharacterEntity* aimedAt = atHero ? aiutil::ControlledHero() : Partner();
  zkPrintf("CCharacterRequestCastrel: the gun fires at %s (stage %d)\n", aimedAt != nullptr ? aimedAt->m_name : "nobody",
           int(stage));
  ResourceActor* gunActor = gun->m_instance != nullptr ? ResourceActor::FromInstance(gun->m_instance) : nullptr;
  if (gunActor != nullptr) gunActor->PlayAnimationById(zkStringCRC("fire"), 0, 1, 1.0f, 0);
  PlayName(8, 0);
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_castrelfire_00.wav"), 1.0f);
  ZNodeInstance* const muzzleNode = GunMuzzleNode();
  // This point above the gun's origin is the fallback when the model has no muzzle node.
  ZVector muzzle = gun->transform.position;
  muzzle.y += kPivotHeight;
  if (muzzleNode != nullptr && gun->m_instance != nullptr) zaNodePointToWorld(gun->m_instance, muzzleNode, &muzzle, nullptr);
  muzzle.w = 1.0f;
  // The gun is a model placed in the level: the flash follows its instance.
  if (TheMuzzleFlashManager != nullptr && gun->m_instance != nullptr && muzzleNode != nullptr)
    TheMuzzleFlashManager->AddInstanceFlash(gun->m_instance, muzzleNode, nullptr, nullptr, 180.0f, 80.0f, 1.6f, 127,
                                            127, 127, 127);
  // A puff for each shot: it ends by itself (nothing else would end it).
  if (ActiveEffectManager != nullptr)
    ActiveEffectManager->StartEffectOnce("Tavoflintsmoke", new CFixedEffectTransform(muzzle, gun->transform.rotation));
  // Reset before the ray is cast, so a shot that hits nothing still starts the next cycle.
  fireTimer = gunFireInterval;
  aimed = 0;

  // The ray keeps the direction measured from the pivot but starts 150 units ahead of the muzzle,
  // so it runs parallel to the aimed line.
  WorldRay ray{{muzzle.x + direction.x * 150.0f, muzzle.y + direction.y * 150.0f, muzzle.z + direction.z * 150.0f, 1.0f},
               {direction.x * 3000.0f, direction.y * 3000.0f, direction.z * 3000.0f, 1.0f}};
  WorldHit hits[10];
  const int32_t n = RayCastWorld(&ray, ~0u, 0, 10, hits, character);
  if (n <= 0) return;
  const ZVector at = hits[0].contact.point;
  GameEntity* struck = hits[0].entity != nullptr ? hits[0].entity->Entity() : nullptr;
  if (aimedAt != nullptr) {
    const bool controlled = aimedAt->IsControlledHero();
    // A body hit counts directly; otherwise the distance from the impact to the target's position
    // decides. An impact 300 units from the controlled hero is within 350 and costs him 30, one at
    // 400 units costs nothing here.
    float damage = 0.0f;
    if (struck == aimedAt)
      damage = controlled ? 50.0f : 125.0f;
    else if (DistSq(at, aimedAt->transform.position) <= 350.0f * 350.0f)
      damage = controlled ? 30.0f : 150.0f;
    if (damage > 0.0f) aimedAt->TakeDamage(damage, 0, character);
  }
  Explode(character, zkStringCRC("explosion01"), at, 0.0f, 0, 1.2f);
  if (TheSoundFXManager != nullptr) {
    ZVector where = at;
    TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_castrelexplosion.wav"), &where, 1.0f, 0.0f, 0, 0, 8000.0f);
  }
  CeilingDust();
}

void CCharacterRequestCastrel::CeilingDust() {
  // With Unit() between 0 and 1 this spreads x over 812 to 1312, and the next line spreads z over
  // 7639 to 8139.
  const float x = kDustX + (Unit() * 2.0f - 1.0f) * 250.0f;
  const float z = kDustZ + (Unit() * 2.0f - 1.0f) * 250.0f;
  const float life = Unit() * 0.5f;
  if (ActiveEffectManager != nullptr)
    ActiveEffectManager->StartEffect("grellfallingplaster", new CFixedEffectTransform(ZVector{x, kDustHeight, z, 1.0f}),
                                     life);
  // The random draw comes before the manager test, so as many values are used whether or not
  // effects exist.
  if (Unit() < 0.2f && ActiveEffectManager != nullptr)
    ActiveEffectManager->StartEffectOnce("grellrisingdust",
                                         new CFixedEffectTransform(ZVector{x, character->transform.position.y, z, 1.0f}));
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) TheCameraManager->current->Shake(400.0f, 0.9f);
}

void CCharacterRequestCastrel::PlaceFightCamera() {
  GameCamera* camera = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  CharacterEntity* partner = Partner();
  CharacterEntity* hero = aiutil::ControlledHero();
  if (camera == nullptr || partner == nullptr || hero == nullptr) return;
  // In stages 0 to 7 the view is taken from behind the hero towards the partner, otherwise from
  // behind the partner towards Castrel.
  const bool duel = stage >= 0 && stage <= 7;
  ZVector look = camera->target;
  ZVector offset;
  if (duel) {
    const ZVector& p = partner->transform.position;
    look = Add(look, ZVector{(p.x - look.x) * 0.2f, (p.y - look.y) * 0.2f, (p.z - look.z) * 0.2f, 1.0f});
    // The offset carries on along the line from partner to hero. With the partner at x = 0 and the
    // hero at x = 400 on level ground, the goal is x = 650, 250 units above the hero.
    const ZVector d = Unit3(Sub(hero->transform.position, p));
    offset = ZVector{d.x * 250.0f, d.y * 250.0f, d.z * 250.0f, 1.0f};
  } else {
    const ZVector& c = character->transform.position;
    look = Add(look, ZVector{(c.x - look.x) * 0.2f, (c.y - look.y) * 0.2f, (c.z - look.z) * 0.2f, 1.0f});
    const ZVector d = Unit3(Sub(partner->transform.position, c));
    offset = ZVector{d.x * 450.0f, d.y * 450.0f, d.z * 450.0f, 1.0f};
  }
  look.y += 10.0f;
  const ZVector& other = duel ? hero->transform.position : partner->transform.position;
  const ZVector goal{other.x + offset.x, other.y + 250.0f + offset.y, other.z + offset.z, 1.0f};
  const ZVector& eye = camera->position;
  // The eye covers a twentieth of the remaining way per call: 1000 units off it moves 50, then
  // 47.5, so it slows as it nears the goal. The step does not depend on frame time.
  const ZVector newEye{eye.x + (goal.x - eye.x) * 0.05f, eye.y + (goal.y - eye.y) * 0.05f, eye.z + (goal.z - eye.z) * 0.05f,
                       1.0f};
  camera->previousPosition = newEye;
  camera->SetView(newEye, look);
  if (CurrentController >= 0 && CurrentController < 4) Controllers[CurrentController].LockOutSticks(1.0f);
}
