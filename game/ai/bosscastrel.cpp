// Castrel's request object: the frame, the fight's stages, hits and death.
// See bosscastrel.h.
#include "game/ai/bosscastrel.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "game/characters/weaponsystem.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossai.h"
#include "game/ai/bossgrell.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/entities/props.h"
#include "game/shell/control.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"

using namespace aiutil;

// Each update finds or runs the gun, advances the stage machine in RunStage, lets the base class
// work and then pins the actors and the camera to the fight. The stage is the state everything
// shares: hits, death and the video are handled differently by its value. Its numbers do not run
// in order: after the duel in 0 to 7 it goes 9, 10, 11, 8, 12, 13, 14 and ends in 15.
// RequestStruck feeds back into it in stage 14, where a hit sets fadeStarted and so keeps Castrel
// from winning.
float gunTurnStep = 0.008f;
float gunFireInterval = 2.0f;
float gunAimWait = 2.0f;
int32_t BossGunFlag = 0;

// The order is fixed by the index constants below, and fireAnimId indexes the same table.
const char* const kCastrelAnimNames[11] = {"breathe", "turnbreathe", "hit",   "hitleft", "hitright", "death",
                                           "drawgun", "laugh",       "fire",  "notused", "notused"};

namespace {

enum : int32_t { kBreathe = 0, kHit = 2, kHitLeft = 3, kHitRight = 4, kDeath = 5, kDrawGun = 6, kLaugh = 7, kFire = 8 };
constexpr float kBlend = 0.08f;
// The generic sound of a grenade's blast.
constexpr int32_t kGrenadeExplosionSound = 88;
constexpr const char* kGrenadeThrow = "p_1h_castrel_grenade";
constexpr const char* kGrenadeHide = "p_1h_castrel_grenade_hide";

// Does nothing unless the current camera is a follow camera.
void resetCameraBehind(const GameEntity* point) {
  if (point == nullptr || TheCameraManager == nullptr) return;
  if (auto* follow = dynamic_cast<FollowCamera*>(TheCameraManager->current)) follow->ResetBehind(point->transform.rotation);
}

}  // namespace

void CastrelKillsHero(CharacterEntity* castrel, CharacterEntity* hero) {
  if (hero == nullptr || hero->destroyed) return;
  zkPrintf("CCharacterRequestCastrel: Castrel was quicker; %s falls\n", hero->m_name);
  // The global hit context is borrowed while the hero is destroyed, so that Castrel stands in it
  // as the attacker, and is put back afterwards for any hit still being handled.
  const CharacterHitContext saved = CurrentCharacterHit;
  CurrentCharacterHit.attacker = castrel;
  CurrentCharacterHit.position = hero->transform.position;
  CurrentCharacterHit.record = -1;
  CurrentCharacterHit.kind = 0;
  CurrentCharacterHit.damage = 1000.0f;
  // The class's own health value is zeroed along with the entity's; the type check has to come
  // before the cast.
  if (ClassIs(hero->m_class, texp_DestructableEntity::kInfo.typeId))
    static_cast<texp_DestructableEntity*>(hero->m_class)->m_health = 0;
  hero->health = 0.0f;
  hero->Destroy();
  CurrentCharacterHit = saved;
}

// In stages 0 to 6 a passed threshold is only reported and the stage stays as it is. The
// comparison is strict: in stage 0 a health of 483 reports nothing, 482 reports a hit. Only stage
// 7 moves on, at 15 or less, and it goes to 9 because 8 is the gun's destruction, reached later.
int32_t CastrelStageAfterHealth(int32_t stage, int32_t h, bool* stageHit) {
  *stageHit = false;
  if (stage >= 0 && stage <= 6) {
    *stageHit = h < kCastrelStageThresholds[stage];
    return stage;
  }
  if (stage == 7 && h < kCastrelLastThreshold) {
    *stageHit = true;
    return 9;
  }
  return stage;
}

CCharacterRequestCastrel::CCharacterRequestCastrel(CharacterEntity* c) : CCharacterRequest(c) {
  // The gun's tuning is global and outlives this object, so each new fight sets it back to the
  // starting values. Making a second such object during a fight would reset the tuning of the
  // first.
  gunTurnStep = 0.008f;
  gunFireInterval = 2.0f;
  gunAimWait = 2.0f;
  BossGunFlag = 1;
  aimTime = 0.0f;
  idleInterval = 0.2f;
  if (c != nullptr) {
    c->SetIdleAnimByName(ANIM_BODY_CALLBACK, kCastrelAnimNames[kBreathe], 1);
    startHealth = int32_t(c->health);
  }
}

CCharacterRequestCastrel::~CCharacterRequestCastrel() { StopGunSounds(); }

// A voice of -1 means no loop is playing. Both are set back to it, so a repeated call, such as the
// destructor's after stage 11, stops nothing twice.
void CCharacterRequestCastrel::StopGunSounds() {
  if (TheSoundFXManager != nullptr)
    for (int32_t voice : {startVoice, moveVoice})
      if (voice != -1) TheSoundFXManager->StopVoice(voice);
  startVoice = moveVoice = -1;
}

// The index is not checked here; callers must keep it within 0 to 10.
int32_t CCharacterRequestCastrel::PlayName(int32_t index, int32_t loop, float speed) {
  return character->PlayAnimByName(ANIM_BODY_CALLBACK, kCastrelAnimNames[index], loop, 1, speed, kBlend);
}

bool CCharacterRequestCastrel::PlaysName(int32_t index) const {
  return character->GetPlayingAnim(ANIM_BODY_CALLBACK) == zkStringCRC(kCastrelAnimNames[index]);
}

CharacterEntity* CCharacterRequestCastrel::Partner() const { return OtherHero(); }

CCharacterRequest* CCharacterRequestCastrel::PartnerRequest() const {
  CharacterEntity* p = Partner();
  return p != nullptr ? p->request : nullptr;
}

// --- The frame -------------------------------------------------------------------

void CCharacterRequestCastrel::Update() {
  // In the update that finds the gun it is not yet run; UpdateGun starts with the next one.
  if (gun == nullptr)
    FindGun();
  else
    UpdateGun();
  if (character->model != nullptr && (character->model->flags & (kFireEventFlag | kLeftFireEventFlag)) != 0) {
    CeilingDust();
    ++shotCount;
  }
  RunStage();
  CCharacterRequest::Update();

  PlayerEntity* hero = ::ControlledHero();
  // The pinning comes after RunStage and the base update, so it overrides whatever they did to
  // position and rotation, and a stage change takes effect in the same frame.
  if (stage < 13) {
    zQuaternionRotationY(&character->transform.rotation, gunYaw);
    if (stage != 12) BossShowBuddyHealth();
    if (seatPoint != nullptr) {
      ZVector at = seatPoint->transform.position;
      at.y += 25.0f;
      character->transform.position = at;
    }
  } else {
    zQuaternionRotationY(&character->transform.rotation, 0.0f);
    if (endPoint != nullptr) character->transform.position = endPoint->transform.position;
    if (hero != nullptr && heroPoint != nullptr) {
      hero->transform.position = heroPoint->transform.position;
      // Put there, he finds the floor again.
      hero->groundFlags = uint8_t(hero->groundFlags & ~GF_ONGROUND);
    }
  }

  CCharacterRequest* partner = PartnerRequest();
  // Only a run before stage 9 counts by itself; from stage 8 to 12 the camera is held whatever the
  // partner does.
  const bool partnerRunning = partner != nullptr && partner->currentRequest == Request_GoToPoint && stage < 9;
  GameCamera* camera = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  if (partnerRunning || (stage >= 8 && stage <= 12)) {
    if (hero != nullptr) {
      hero->crosshairEnabled = 0;
      // Through the call, so that the body the arm stood in for comes back.
      hero->SetStuntArmModel(0);
    }
    if (camera != nullptr) {
      camera->frozen = 1;
      cameraHeld = 1;
    }
    PlaceFightCamera();
    if (partnerRunning) fireTimer = gunFireInterval;
  } else if (cameraHeld) {
    // Only our own hold is let go: the action-point mode frames with the same flag.
    if (camera != nullptr) camera->frozen = 0;
    cameraHeld = 0;
    // The view is the player's again, and so is his crosshair: once the gun
    // is gone nothing else gives it back, and without it he cannot see
    // where his answer to Castrel's draw will go.
    if (hero != nullptr) hero->crosshairEnabled = 1;
  }
}

void CCharacterRequestCastrel::RunStage() {
  // The fraction is cut off before the thresholds are compared: 15.9 becomes 15 and already ends
  // stage 7.
  const int32_t h = int32_t(character->health);
  CharacterEntity* partner = Partner();
  CCharacterRequest* pr = PartnerRequest();
  switch (stage) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
      bool hit = false;
      const int32_t next = CastrelStageAfterHealth(stage, h, &hit);
      if (hit) {
        // From here RequestStruck still plays the flinch but returns 0 and starts no struck
        // request.
        stageHit = 1;
        targetPartner = 0;
      }
      if (next != stage) zkPrintf("CCharacterRequestCastrel: the gun duel is over at health %d\n", int(h));
      stage = next;
      break;
    }
    case 9:
      // The fight waits here until the partner is seen running; stage 10 then waits for that run
      // to end.
      if (pr != nullptr && pr->currentRequest == Request_GoToPoint) stage = 10;
      break;
    case 10:
      // Looked at on every 21st count only; a partner still running at 21 is looked at again at
      // 42. The increment stands first so that it happens whatever the other conditions say.
      if (++stageCounter % 21 == 0 && pr != nullptr && pr->currentRequest != Request_GoToPoint && partner != nullptr) {
        // The hiding pose is made his idle and also queued behind the throw, so he drops back into
        // cover when the throw ends.
        partner->SetIdleAnimByName(ANIM_BODY_CALLBACK, kGrenadeHide, 1);
        pr->currentRequest = Request_None;
        partner->PlayAnimByName(ANIM_BODY_CALLBACK, kGrenadeThrow, 0, 1, 1.0f, kBlend);
        partner->QueueAnimByName(ANIM_BODY_CALLBACK, kGrenadeHide, 1, 1, 1.0f, kBlend);
        stage = 11;
      }
      break;
    case 11:
      // Cleared on each update so that no request of the partner's takes over while the throw
      // plays.
      if (pr != nullptr) pr->currentRequest = Request_None;
      // The counter runs on from stage 10: if that ended at 21, the first look here is at 32,
      // eleven updates later.
      if (++stageCounter % 16 == 0 && partner != nullptr &&
          partner->GetPlayingAnim(ANIM_BODY_CALLBACK) != zkStringCRC(kGrenadeThrow)) {
        StopGunSounds();
        stage = 8;
      }
      break;
    case 8: {
      // This stage lasts a single update, which is why the animation, blast and sound below each
      // start once.
      if (pr != nullptr) pr->currentRequest = Request_None;
      if (partner != nullptr && partner->model != nullptr) partner->model->flags &= ~4u;
      PlayName(kDeath, 0);
      if (gun != nullptr && gun->m_instance != nullptr)
        if (ResourceActor* actor = ResourceActor::FromInstance(gun->m_instance))
          actor->PlayAnimationById(zkStringCRC("destroyed"), 0, 1, 1.0f, 0);
      // The gun goes up; the blast harms nobody.
      Explode(character, zkStringCRC("explosion01"), character->transform.position, 0.0f, 0, 1.2f);
      if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kGrenadeExplosionSound, 1.0f);
      zkPrintf("CCharacterRequestCastrel: the gun is destroyed\n");
      stage = 12;
      break;
    }
    case 12:
      if (partner != nullptr) partner->renderFlags = 2;
      // The cut-scene waits until the death animation started in stage 8 is no longer playing.
      if (!PlaysName(kDeath)) {
        if (TheActionPointMode != nullptr) TheActionPointMode->Deactivate();
        if (!videoRequested) BossPlayVideo(21, 0);
        videoRequested = 1;
        resetCameraBehind(heroPoint);
        stage = 13;
      }
      break;
    case 13:
      // He stands on the floor at his end point from now on.
      character->groundFlags |= GF_ONGROUND;
      stageHit = 0;
      if (partner != nullptr) partner->m_flags &= ~uint32_t(CTNODE_ENABLED);
      // At three quarters of the speed the draw lasts a third longer, and its length is the time
      // the player has to shoot.
      PlayName(kDrawGun, 0, 0.75f);
      resetCameraBehind(heroPoint);
      // The level's health, which the damage counts down, not only its copy:
      // the player's last shot must wound him, not kill him.
      SetHealthProperty(character, 100);
      // The same flag guards the final video; left set from the first cut-scene, it would block
      // that one.
      videoRequested = 0;
      zkPrintf("CCharacterRequestCastrel: Castrel draws\n");
      stage = 14;
      break;
    case 14:
      // The draw has ended and no hit has set fadeStarted, so the player was too late. Stage 15
      // has no case, so the kill runs once.
      if (!PlaysName(kDrawGun) && !fadeStarted && !PlaysName(kLaugh)) {
        PlayName(kLaugh, 0);
        // He was quicker: the controlled hero falls, whatever armour or
        // health he has left (a hit of 1000 would only scratch an armoured hero).
        if (PlayerEntity* hero = ::ControlledHero()) CastrelKillsHero(character, hero);
        stage = 15;
      }
      break;
    default: break;
  }
  // With the controlled hero down, further hits on Castrel outside stage 14 no longer count.
  if (PlayerEntity* hero = ::ControlledHero(); hero != nullptr && hero->health < 1.0f) stageHit = 1;
}

// --- Requests that count here ----------------------------------------------------

bool CCharacterRequestCastrel::RequestIdle() {
  if (currentRequest == Request_Idle) return false;
  character->SetChannelLoop(ANIM_BODY_CALLBACK, 0);
  ResetBodyAim();
  firing = 0;
  // Crouched, he plays the breathing once and no request stays set, so a later idle request is
  // taken again; standing, it loops and repeated requests are refused above.
  if (crouched) {
    PlayName(kBreathe, 0);
    currentRequest = Request_None;
  } else {
    PlayName(kBreathe, 1);
    currentRequest = Request_Idle;
    aimTime = 0.0f;
    // Gives 10 plus up to 30: a draw of 0.5 makes 25.
    idleInterval = 10.0f + 30.0f * Unit();
  }
  turnRotation = ZQuaternion{0, 0, 0, 1};
  return true;
}

bool CCharacterRequestCastrel::RequestAim() { return GrellRequestAim(this); }

// The wait is counted in calls, at 0.1 each, so firing starts after about 60 of them whatever the
// frame time. An animation index outside the table plays nothing, but firing is set all the same.
void CCharacterRequestCastrel::UpdateAim() {
  if (firing) return;
  aimTime += 0.1f;
  if (aimTime <= 6.0f) return;
  aimTime = 0.0f;
  firing = 1;
  if (fireAnimId >= 0 && fireAnimId < 11) PlayName(fireAnimId, 1);
  CeilingDust();
  currentRequest = Request_None;
}

int32_t CCharacterRequestCastrel::SetFireTarget(const ZVector* point, int32_t length) {
  // weaponA comes first, then the current weapon; with neither, a clip of 0 is passed on.
  const CWeapon* w = character->weaponA != nullptr ? character->weaponA : character->currentWeapon;
  return GrellSetFireTarget(this, point, length, w != nullptr ? w->clip : 0);
}

void CCharacterRequestCastrel::UpdateFire() {
  if (fireTarget == nullptr) return;
  const float y = character->transform.position.y;
  // The aim height is kept between 300 below and 400 above his own: standing at 100, he aims
  // between -200 and 500. This must precede the angle test and the neck pitch, which work from the
  // limited point.
  if (aimPoint.y < y - 300.0f) aimPoint.y = y - 300.0f;
  if (aimPoint.y > y + 400.0f) aimPoint.y = y + 400.0f;
  float angle = 0.0f;
  if (IsPointWithinAngle(&aimPoint, &angle, 30.0f) && spineNode != nullptr) {
    // A turn about the vertical axis takes the sine and cosine of half the angle, in radians: 0.5
    // gives about 0.247 and 0.969. Outside the 30 degree limit the spine keeps its last offset.
    const ZQuaternion yaw{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
    zaSetNodeOffsetRotation(spineNode, &yaw);
  }
  PitchNeckToTarget();
}

// --- Hits and death --------------------------------------------------------------------

int32_t CCharacterRequestCastrel::RequestStruck(const ZVector* /*hitPoint*/, const WorldHit* hit) {
  if (hit == nullptr) return 0;
  const int32_t zone = HitZoneOf(hit);
  if (stage == 14) {
    // The last shot was the player's: the picture fades to the end.
    if (ScreenFade* fade = HeroScreenFade()) {
      fade->red = fade->green = fade->blue = 0.0f;
      fade->fourth = 1.0f;
      // Running at once: a held fade would be started by the stage with its HUD.
      fade->FadeTo(1.0f, 1.5f, 0, 0.0f);
    }
    // Set even if there was no fade to start, because RunStage reads it to know that the hero must
    // not fall.
    fadeStarted = 1;
    currentRequest = lastRequest = Request_Struck;
    zkPrintf("CCharacterRequestCastrel: the player shot first\n");
    return zone;
  }
  firing = 0;
  // Each of the three flinches is picked about equally often, and one plays even when the hit does
  // not count.
  const int32_t pick = int32_t(zRandom() % 3);
  PlayName(pick == 0 ? kHit : pick == 1 ? kHitLeft : kHitRight, 0);
  if (stageHit) return 0;
  currentRequest = lastRequest = Request_Struck;
  return zone;
}

// Asks for the video once only: it returns true on the call that does so and false before and
// after. UpdateStruck and UpdateDeath both call it, so the flag is what prevents a second request.
bool CCharacterRequestCastrel::PlayFinalVideoWhenFaded() {
  ScreenFade* fade = HeroScreenFade();
  if (fade == nullptr || fade->alpha < 0.65f || videoRequested) return false;
  videoRequested = 1;
  if (CurrentController >= 0 && CurrentController < 4) Controllers[CurrentController].LockOutChannel(8, 1.0f);
  BossPlayVideo(22, 1);
  return true;
}

void CCharacterRequestCastrel::UpdateStruck() {
  if (stage == 14) {
    // In stage 14 he stays struck until the video has been asked for; in other stages the struck
    // request ends with its first update.
    if (PlayFinalVideoWhenFaded()) currentRequest = Request_None;
    return;
  }
  currentRequest = Request_None;
  firing = 0;
  turnRotation = ZQuaternion{0, 0, 0, 1};
  if (CAIBase* ai = character->ai) ai->decisionsDirty = 1;
}

bool CCharacterRequestCastrel::RequestDeath(WorldSectorBaseBase* sector, const ZVector* /*origin*/,
                                            const WorldHit* /*hit*/) {
  firing = 0;
  slideBlocked = 0;
  ResetBodyAim();
  currentRequest = lastRequest = Request_Death;
  PlayName(kHit, 0);
  // With no idle animation to fall back on, the channel becomes empty after the hit animation, and
  // UpdateDeath waits for that before fading him.
  character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
  // The death's sector: the fade-out below takes him out of it.
  deathSector = sector;
  return true;
}

void CCharacterRequestCastrel::UpdateDeath() {
  // A final shot that also killed him still ends the stage with its
  // cut-scene: the death must not swallow the struck step that plays it.
  if (stage == 14 && fadeStarted) PlayFinalVideoWhenFaded();
  ResourceActor* model = character->model;
  // Gone once faded out.
  if (model == nullptr || model->opacity <= 0.0f) return;
  if (character->GetPlayingAnim(ANIM_BODY_CALLBACK) == 0) {
    // From full opacity the fade takes 34 calls, since 33 steps of 0.03 leave 0.01. The check
    // above then returns early, so the removal below happens once.
    model->SetOpacity(model->opacity - 0.03f);
    if (model->opacity <= 0.0f) {
      // Done before RemoveFromWorld, while the character's sector pointer can still be relied on.
      ForgetSectorCharacter(character->sector, character);
      character->RemoveFromWorld();
      character->collisionFlags &= ~2u;
      if (CAIBase* ai = character->ai) ai->active = 0;
    }
  }
}

// --- Making it -------------------------------------------------------------------------

void RegisterCastrelRequest() {
  // Each call of the maker allocates a new object, whose constructor also resets the global gun
  // tuning.
  RegisterBossRequestMaker(CK_RUVANO, [](CharacterEntity* c) -> CCharacterRequest* { return new CCharacterRequestCastrel(c); });
}
