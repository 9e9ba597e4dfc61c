// The minigun boss's hits, the phase change that destroys his minigun, his
// death, his grenades and his drawing.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/bosssection.h"
#include "game/ai/bosstamsk.h"
#include "game/ai/bosstamsk_internal.h"
#include "game/ai/bossvadrik.h"
#include "game/ai/tamskgrenade.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/fx/muzzleflashes.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/world/camera.h"
#include "game/world/collidable.h"
#include "game/world/maingameworld.h"
#include "runtime/ctruntime.h"

using namespace tamsk;

namespace {

constexpr int32_t kSampleGrenadeExplosion = 88;
constexpr int32_t kSpeechAction = 0;
constexpr int32_t kShotgunKind = 21;
constexpr int32_t kDeathVideo = 20;  // "cs_l5s6"

// Zones 3 to 5 and 12 to 15 count as the left side. Everything else does not, so RequestStruck
// answers a hit in zone 6 or 11 with "hit_r".
bool leftHitZone(int32_t zone) { return (zone >= 3 && zone <= 5) || (zone >= 12 && zone <= 15); }

}  // namespace

// ---------------------------------------------------------------------------
// Hits
// ---------------------------------------------------------------------------

int32_t CCharacterRequestTamsk::RequestStruck(const ZVector*, const WorldHit* hit) {
  // A refused hit changes nothing, so the cooldown set next keeps rapid fire from restarting the
  // reaction on every shot.
  if (Busy() || struckCooldown > 0.0f || character == nullptr) return 0;
  struckCooldown = 3.0f;
  const char* name = "hit_l";
  // Steps 1 to 5 of the fire cycle take precedence over the side that was hit. Outside them a null
  // hit keeps the default "hit_l".
  if (cycleStep >= 1 && cycleStep <= 5)
    name = "hit_fire";
  else if (hit != nullptr)
    name = leftHitZone(HitZoneOf(hit)) ? "hit_l" : "hit_r";
  PlayBody(name, false, 1.0f);
  zkPrintf("CCharacterRequestTamsk: hit at position %d plays \"%s\"\n", int(position), name);
  // UpdateStruck polls this hash to learn when the reaction has ended, so it must name the
  // animation just started.
  cycleAnim = Hash(name);
  hitFlag = 1;
  currentRequest = lastRequest = Request_Struck;
  return 0;
}

void CCharacterRequestTamsk::UpdateStruck() {
  // A death or phase change may have replaced the hit meanwhile. Going on would put Request_None
  // over it and restart the fire cycle in the middle of it.
  if (currentRequest == Request_Death || currentRequest == Request_Enraged) return;
  if (BodyPlays(cycleAnim)) return;
  currentRequest = Request_None;
  cycleBusy = 0;
  // The hit broke into the fire cycle, so it is started again at step 8. The shotgun phase makes
  // the same call with step 6.
  cycleStep = 8;
  StartFireCycle();
  hitFlag = 0;
}

// ---------------------------------------------------------------------------
// The phase change
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::RequestEnraged() {
  if (character == nullptr) return;
  // Both are set, so no earlier position is left as the one he came from.
  position = previousPosition = kTamskCentre;
  // Without the new phase's centre point he stays where he is (the origin
  // is no place to put him).
  ZVector centre;
  if (FindPositionPoint(kTamskCentre, &centre)) character->SetPosition(centre);
  needDestination = 1;
  CCharacterRequest::RequestEnraged();
  PlayBody("minigun_destroyed", false, 1.0f);
  // Rays pass him by and the heroes cannot be hurt while the change runs. UpdateEnraged takes both
  // back at its end, so a new way out of this request must do so too.
  character->collisionFlags &= ~uint32_t(CF_RAYTEST);
  PlayerEntity::heroesInvincible = 1;
  if (TheSpeechManager != nullptr) TheSpeechManager->InterruptConversation();
  if (character->ai != nullptr) character->ai->QueueSpeechEvent(kSpeechAction);
  // UpdateEnraged waits for as long as cycleAnim plays, so this has to follow the PlayBody call
  // above.
  TakeCycleAnim();
  firing = 0;
  // Tells UpdateEnraged which of its two animations has ended: 0 means the minigun's destruction,
  // 1 the drawing of the shotgun.
  drawStarted = 0;
  StopChainVoice();
  // His own position stands in when he holds no weapon. The explosion and its sound share this
  // point.
  ZVector muzzle = character->transform.position;
  if (character->currentWeapon != nullptr) TheWeaponSystem.GetMuzzlePosition(character->currentWeapon, &muzzle);
  zkPrintf("CCharacterRequestTamsk: the minigun is destroyed\n");
  Explode(character, zkStringCRC("explosion01"), muzzle, 500.0f, 50, 1.2f);
  if (TheSoundFXManager != nullptr)
    TheSoundFXManager->PlaySample3D(kSampleGrenadeExplosion, &muzzle, 1.0f, 0.0f, 0, 0, 8000.0f);
}

void CCharacterRequestTamsk::DrawShotgun() {
  CWeapon* old = character->weaponA;
  // The new gun is made before the old one is touched, so a failure leaves him armed.
  // UpdateEnraged does not look at the outcome and plays the draw either way.
  CWeapon* shotgun = TheWeaponSystem.CreateWeapon(WeaponKind(kShotgunKind), character, "rweapon", 100);
  if (shotgun == nullptr) {
    zkPrintf("CCharacterRequestTamsk: *** WARNING *** the shotgun could not be made; the minigun stays\n");
    return;
  }
  if (TheMuzzleFlashManager != nullptr) TheMuzzleFlashManager->Clear();
  if (old != nullptr) {
    brokenGunModel =
        reinterpret_cast<ZActor*>(zLoadResource(nullptr, "models\\chaingun.obe", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
    if (brokenGunModel != nullptr) {
      // A wreck left from an earlier call is deleted first, as the pointer to it is about to be
      // overwritten.
      if (brokenGunInstance != nullptr) zaDeleteActorInstance(brokenGunInstance);
      brokenGunInstance = zaCreateActorInstance(nullptr, brokenGunModel, 1, __FILE__, __LINE__);
      if (brokenGunInstance != nullptr) {
        // The wreck takes over the place and attitude of the real gun, which must be read before
        // the gun is deleted below.
        brokenGunInstance->position = old->position;
        brokenGunInstance->orientation = old->orientation;
      }
    }
    brokenGunAlpha = 255;
    brokenGunShown = brokenGunInstance != nullptr ? 1 : 0;
    // The gun leaves the weapon system's list and currentWeapon before it is deleted; otherwise
    // both would keep a pointer to freed memory. weaponA is replaced just after.
    TheWeaponSystem.weapons.Remove(old);
    if (character->currentWeapon == old) character->currentWeapon = nullptr;
    delete old;
  }
  character->weaponA = shotgun;
  character->SetCurrentWeapon(shotgun, 0, 0);
}

void CCharacterRequestTamsk::UpdateEnraged() {
  if (character == nullptr) return;
  PlayerEntity* hero = Hero();
  // The change takes three stages over many updates. While either animation plays, the player's
  // controls are held and nothing else happens. The first time none plays, the guns are swapped
  // and the draw starts. The second time, the code at the bottom hands control back and starts the
  // new phase.
  if (BodyPlays(cycleAnim)) {
    if (hero != nullptr) hero->crosshairEnabled = 0;
    // The mask keeps the index within 0 to 3, even for a value of -1, which gives 3. The locks are
    // renewed on every update of the wait, and the end of the change has no call that lifts them.
    Controller& c = Controllers[CurrentController & 3];
    c.LockOutSticks(1.0f);
    c.LockOutChannel(15, 1.0f);
    c.LockOutChannel(10, 1.0f);
    return;
  }
  if (!drawStarted) {
    DrawShotgun();
    PlayBody("shotgun_draw", false, 1.0f);
    drawStarted = 1;
    TakeCycleAnim();
    return;
  }
  // From here on, what was held back during the change is given back: damage to the heroes, the
  // control mode, the follow camera, ray tests against the boss and, last, the crosshair.
  PlayerEntity::heroesInvincible = 0;
  if (hero != nullptr) hero->SetControlMode(1);
  if (TheCameraManager != nullptr && CurrentWorld != nullptr && CurrentWorld->followCamera != nullptr)
    TheCameraManager->SwitchCamera(CurrentWorld->followCamera);
  currentRequest = Request_None;
  if (character->ai != nullptr) character->ai->ChangeState(AI_ACTION);
  character->collisionFlags |= CF_RAYTEST;
  // Scaling by zero collapses these bones to a point, which hides what hangs on them. It cannot be
  // undone by scaling again, since the matrix no longer holds the old size. Bones that the model
  // lacks are skipped.
  for (const char* bone : {"packbone_tip", "packbone04", "packbone01", "packbone02", "packbone03"})
    if (ZNodeInstance* n = character->FindBone(bone)) zMatrixScale(&n->offset, 0.0f, 0.0f, 0.0f);
  if (hero != nullptr) hero->aimRotation = ZQuaternion{0, 0, 0, 1};
  cycleStep = 6;
  StartFireCycle();
  // Cleared after StartFireCycle, so this overwrites whatever that call leaves in it.
  cycleBusy = 0;
  SetAIMode(CAITamsk::MODE_FIRE_CYCLE);
  if (hero != nullptr) hero->crosshairEnabled = 1;
  zkPrintf("CCharacterRequestTamsk: the shotgun phase begins\n");
}

// ---------------------------------------------------------------------------
// Death
// ---------------------------------------------------------------------------

bool CCharacterRequestTamsk::RequestDeath(WorldSectorBaseBase* sector, const ZVector*, const WorldHit*) {
  // Both request fields are set to death below, so a second fatal hit is refused here and the
  // fade, the animation and the last words start once.
  if (lastRequest == Request_Death) return false;
  if (TheMusicManager != nullptr) TheMusicManager->levelEndLock = 1;
  firing = 0;
  ResetBodyAim();
  currentRequest = lastRequest = Request_Death;
  PlayBody("death", false, 1.0f);
  if (character != nullptr) character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
  deathSector = sector;
  // A fade to black. UpdateDeath watches its alpha to time the closing video, so without a fade
  // object the video is not requested either.
  if (ScreenFade* f = HeroScreenFade()) {
    f->blendMode = 0;
    f->red = f->green = f->blue = 0.0f;
    f->fourth = 1.0f;
    f->FadeTo(1.0f, 3.0f, 0, 0.0f);
  }
  const int32_t lastWords =
      TheSoundFXManager != nullptr ? TheSoundFXManager->PlaySampleByCrc(Hash("s_tt_die_kasembo_00"), 1.0f) : -1;
  StopChainVoice();
  zkPrintf("CCharacterRequestTamsk: Tamsk dies; his last words on voice %d\n", int(lastWords));
  return true;
}

void CCharacterRequestTamsk::UpdateDeath() {
  PlayerEntity* hero = Hero();
  // Repeated on every update, so the hero's node stays disabled even if something enables it again
  // during the fade.
  if (hero != nullptr)
    if (CTWorldNode* node = hero->Node()) node->m_flags &= ~uint32_t(CTNODE_ENABLED);
  ScreenFade* f = HeroScreenFade();
  // The video is asked for shortly before the screen is fully black: an alpha of 0.79 still waits,
  // 0.81 goes on.
  if (f == nullptr || f->alpha <= 0.8f || deathVideoPlayed) return;
  // The video once: the stage ends after it.
  deathVideoPlayed = 1;
  zkPrintf("CCharacterRequestTamsk: the closing video %d is requested\n", kDeathVideo);
  BossPlayVideo(kDeathVideo, 1);
}

// ---------------------------------------------------------------------------
// Grenades and drawing
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::ThrowGrenade(bool atOwnPosition) {
  if (grenade == nullptr || character == nullptr) return;
  // The grenade leaves from the left hand bone, or from his own position when the bone or the
  // model is missing.
  ZVector hand = character->transform.position;
  if (ZNodeInstance* b = character->bones[BONE_L_HAND])
    if (character->model != nullptr) zaNodePointToWorld(character->model->instance, b, &hand, nullptr);
  // Gives 3, 4 or 5 bounces; a draw of 7 gives 3 + 1 = 4.
  const int32_t bounces = 3 + zRandom() % 3;
  if (atOwnPosition) {
    zkPrintf("CCharacterRequestTamsk: a grenade at his own feet (%d bounces)\n", int(bounces));
    grenade->Throw(character, &hand, &character->transform.position, true, bounces, true);
    return;
  }
  PlayerEntity* hero = Hero();
  if (hero == nullptr) return;
  ZVector f;
  zQuaternionToDirection(&f, &hero->transform.rotation, nullptr);
  const float lf = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  // A vector of length zero is left as it is, which avoids a division by zero. The same holds for
  // d below.
  if (lf > 0.0f) f.x /= lf, f.y /= lf, f.z /= lf;
  const ZVector& h = hero->transform.position;
  // Points from the hero to the boss, so the target below lies on the boss's side of the hero.
  ZVector d{character->transform.position.x - h.x, character->transform.position.y - h.y,
            character->transform.position.z - h.z, 0.0f};
  const float ld = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (ld > 0.0f) d.x /= ld, d.y /= ld, d.z /= ld;
  // Without an action point mode the value 2 takes the same branch as every hop side other than 1.
  const int32_t hop = TheActionPointMode != nullptr ? TheActionPointMode->hopSide : 2;
  // (-f.z, f.x) is the hero's facing turned a quarter in the horizontal plane, and hop side 1
  // takes the opposite one. The height is not shifted.
  const float sx = hop != 1 ? -f.z * 60.0f : f.z * 60.0f;
  const float sz = hop != 1 ? f.x * 60.0f : -f.x * 60.0f;
  // For a hero at the origin who faces a boss at (1000, 0, 0), d and f are both (1, 0, 0). The
  // target is then (380, 0, 60), or (380, 0, -60) for hop side 1. A boss closer than 380 has the
  // target behind him.
  const ZVector target{h.x + 380.0f * d.x + sx, h.y + 380.0f * d.y, h.z + 380.0f * d.z + sz, 1.0f};
  zkPrintf("CCharacterRequestTamsk: a grenade at the hero (%d bounces) towards (%.0f, %.0f, %.0f)\n", int(bounces),
           double(target.x), double(target.y), double(target.z));
  grenade->Throw(character, &hand, &target, true, bounces, false);
}

void CCharacterRequestTamsk::Render() {
  if (grenade != nullptr) grenade->Render();
  if (!brokenGunShown || brokenGunInstance == nullptr) return;
  // DrawShotgun gave the instance the gun's own position and orientation, so a world matrix left
  // over from another object must not be added to them.
  zdSetWorldMatrixIdentity();
  zaUpdateActorInstance(brokenGunInstance, 7);
  zaDrawActorInstance(brokenGunInstance, 7, 4);
}

// ---------------------------------------------------------------------------
// The boss request table
// ---------------------------------------------------------------------------

void InstallTamskBossRequests() {
  // CK_KASEMBO is the kind that gets the Tamsk request object, although the names differ. Each
  // maker returns a new object and keeps no pointer to it, so whoever calls the maker has to own
  // it.
  RegisterBossRequestMaker(CK_KASEMBO, [](CharacterEntity* c) -> CCharacterRequest* {
    return new CCharacterRequestTamsk(c);
  });
  RegisterBossRequestMaker(CK_VADRIK, [](CharacterEntity* c) -> CCharacterRequest* {
    return new CCharacterRequestVadrik(c);
  });
  RegisterBossRequestMaker(CK_MIRAVEL, [](CharacterEntity* c) -> CCharacterRequest* {
    return new CCharacterRequestMiravel(c);
  });
}
