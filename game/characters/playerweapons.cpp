// PlayerEntity's weapon handling: the trigger with its refire delay and
// bursts, the fire animations, reloads (a clip at once, or a shotgun shell by
// shell), swapping through the holster and draw events, taking weapons and
// ammunition, and grenades.
#include <cmath>
#include <initializer_list>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/pickups.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/firebomb.h"
#include "game/characters/herocover.h"
#include "game/characters/projectile.h"
#include "game/characters/player.h"
#include "game/characters/playerweapon_rules.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/fx/effecttransform.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/world/hitvolume.h"

namespace {

Controller& pad() { return Controllers[CurrentController]; }


const WeaponStats* statsOf(const CWeapon* w) { return w != nullptr ? StatsOf(w->kind) : nullptr; }

void playNamed(const char* name) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC(name), 1.0f);
}

int32_t popState() { return TheHeroActionMode() != nullptr ? TheHeroActionMode()->PopState() : 5; }
bool standingCover() { return TheHeroActionMode() == nullptr || TheHeroActionMode()->StandingCover(); }
// A cut-scene or the free camera has the view: the hero's hands wait.
bool cameraHeld() { return CutsceneActive || (TheHeroDisplay() != nullptr && TheHeroDisplay()->CameraHeld()); }
bool poppedOut() { return PlayerEntity::PoppedOutOfCover(); }

constexpr std::initializer_list<int32_t> kHolsterDraw = {84, 199, 86, 201, 85, 200, 87, 202};

// The whole-body one-shots of the cover (shots, reloads, holster, draw,
// throws) are played with the channel's end callback: only it moves the queue
// on to what waits behind (the draw behind the holster, the reload behind a
// shot) and, once the queue is empty, lets the rest animation take over.
// Without it a finished one-shot would stay the channel's animation for good
// and hold up everything that waits for it to end.
constexpr int32_t kEndsIntoRest = 1;

// The channel the whole-body sequence queues on the neck.
constexpr uint16_t kNeckChannel = 16;

// Whether the upper body plays a sequence of its own rather than following the
// body. Both marks are asked: a sequence stopped from outside (the cover's
// pose) leaves the neck's flag behind with no sequence to end it.
bool neckPlaysItsOwn(const PlayerEntity* h) {
  const ZNodeInstance* neck = h->bones[BONE_NECK];
  return h->model != nullptr && neck != nullptr && (neck->flags & ZNODEFLAG_EXCLUDED) != 0 &&
         h->GetSequenceHead() != 0;
}

// The upper body drops its sequence and follows the body again.
void rejoinNeck(PlayerEntity* h) {
  h->ClearAnimSequence();
  h->sequenceActive = 0;
  ZNodeInstance* neck = h->bones[BONE_NECK];
  if (neck == nullptr) return;
  ResourceActor* m = h->model;
  const bool bound = m != nullptr && m->loaded && m->instance != nullptr;
  if (bound) m->StopAnimationOnNode(neck, 0.0f, 1);
  neck->flags = uint16_t(neck->flags & ~ZNODEFLAG_EXCLUDED);
  if (bound && m->rootNode != nullptr)
    zaQueueNodeAnimationList(m->instance, neck, m->rootNode, 0.1f, kNeckChannel, nullptr, nullptr);
}

// A power-up of the touch kind within reach is taken, and the taker remarks on
// it (once a level for each kind of thing).
void collectPowerUp(PlayerEntity* h) {
  auto* powerUp = dynamic_cast<PowerUpEntity*>(h->nearestPickup);
  if (powerUp == nullptr || powerUp->pickupType != 2) return;
  if (powerUp->Collect(h) && TheSpeechManager != nullptr) TheSpeechManager->SayPickupItem(h, powerUp->SpeechContents());
}

// The popped-up aim of the weapon in hand, the rest after a shot from cover.
int32_t popupRestAnim(int32_t kind) {
  if (kind == 4) return 75;                 // "p_1h_s_wb_popup_breathe_rev"
  if (kind == 5 || kind == 6) return 187;   // "p_2h_s_wb_popup_shotgun_breathe"
  if (kind == 8 || kind == 9) return 76;    // "p_1h_s_wb_popup_breathe_uzi"
  return 74;                                // "p_1h_s_wb_popup_breathe"
}

}  // namespace

int32_t PlayerEntity::AddAmmo(int32_t ammoClass, int32_t rounds) {
  if (ammoClass < 0 || ammoClass > 3) return 0;
  ammoReserve[ammoClass] = AddToAmmoReserve(ammoReserve[ammoClass], rounds);
  return ammoReserve[ammoClass];
}

void PlayerEntity::StartRefireDelay() {
  const WeaponStats* s = statsOf(currentWeapon);
  refireTimer = s != nullptr ? s->FireRate : 0.0f;
}

void PlayerEntity::Shoot(int32_t value) {
  if (CutsceneActive) return;
  if (aiDriven) {
    CharacterEntity::Shoot(value);
    return;
  }
  if (refireTimer != 0.0f || currentWeapon == nullptr) return;
  CWeapon* w = currentWeapon;
  const int32_t k = w->kind;
  CharacterEntity::FireWeapon(&fireRay, value);
  // The stage's shots per weapon kind (words 36 on of the statistics).
  if (k >= 0 && k < 15) GameStatsRecords[0].words[36 + k] += ShotCountOfKind(k);
  // The shot itself counts the burst of kind 12 only; the hero's other
  // automatic weapons count theirs here, so that every burst is three shots.
  if (k != WK_RIFLE_STEY) CountBurstShot(w->automatic != 0, &w->burst);
  StartRefireDelay();
}

void PlayerEntity::UpdateFireButton(float dt60) {
  if (gunRaisedTimer > 0.0f) gunRaisedTimer -= dt60;
  CWeapon* w = currentWeapon;
  if (SequenceHeadIs({34, 55, 58, 77, 188, 166})) return;
  if (controlMode == HCM_ACTION && popState() <= 4) return;
  if (grenadeAnimPlaying || grenadeRequested || w == nullptr || refireTimer != 0.0f) return;
  if (w->clip <= 0 && !TheWeaponSystem.autoReload && !CharacterCheatOn(2)) return;
  if (reloadPending) {
    StartReload();
    reloadPending = 0;
    return;
  }
  const Controller& c = pad();
  TriggerInput in;
  in.automatic = w->automatic != 0;
  in.pressed = c.Pressed(TheHeroChannels.fire);
  in.held = c.Held(TheHeroChannels.fire);
  in.allowed = IsStandardPistol(w->kind) || w->kind == 13 || w->rounds > 0 || CharacterCheatOn(2);
  const TriggerResult r = StepTrigger(in, &w->burst);
  if (r.pulled && in.allowed && r.fires) {
    firedThisStep = 1;
    // The partner's trigger-happy remark counts the shots.
    if (TheSpeechManager != nullptr) TheSpeechManager->CountShot(in.automatic);
    if (gunRaisedTimer <= 0.0f) refreshMoveState = 1;
    gunRaisedTimer = kGunRaisedTime;
    if (!in.automatic && shotgunReloading) {
      shotgunReloading = 0;
      shellsToLoad = 0;
      rejoinNeck(this);  // the shell's loop gives way to the shot at once
    }
  } else if (r.pulled && !in.allowed) {
    // Out of rounds: the other weapon when the reserve is empty too.
    const int32_t cls = w->ammoClass;
    if (cls <= 3 && ammoReserve[cls] < 1 && !IsSwappingWeapon()) SwapWeapon(0);
  }
  if (r.release) {
    const WeaponStats* s = statsOf(w);
    if (in.automatic) {
      w->inaccuracy -= s != nullptr ? s->InaccuracyReducer : 0.0f;
      if (w->inaccuracy < 0.0f) w->inaccuracy = 0.0f;
    } else {
      w->inaccuracy = 0.0f;
    }
  }
}

void PlayerEntity::PlayFireAnimation(float /*dt60*/) {
  if (!firedThisStep || currentWeapon == nullptr || IsSwappingWeapon()) return;
  const int32_t k = currentWeapon->kind;
  const bool crouch = IsCrouched();
  const bool action = controlMode == HCM_ACTION;
  if (action && (popState() <= 4 || !stuntArmShown)) return;
  // An upper-body animation under way (a throw on the move, a reload, the
  // last shot's) plays to its end first.
  if (neckPlaysItsOwn(this)) return;
  int32_t standing, crouching, popout;
  bool skip;
  if (k == 4) {
    skip = PlayingHeroAnim(ANIM_BODY, {108}) || SequenceHeadIs({108});
    standing = 107, crouching = 109, popout = 79;
  } else if (k == 5 || k == 6) {
    skip = SequenceHeadIs({55, 43, 78, 19, 166, 154, 192, 124});
    const bool cheat = CharacterCheatOn(8);
    standing = cheat ? 154 : 168, crouching = cheat ? 124 : 125, popout = cheat ? 154 : 194;
    if (shotgunReloading && !action) {
      AddToAnimSequence(crouch ? 128 : 171);
      shotgunReloading = 0;
      shellsToLoad = 0;
      idleTime = fidgetTime = 0.0f;
      return;
    }
  } else if (k == 8 || k == 9) {
    // From cover neither a reload nor a burst under way is cut short: the
    // burst's animation carries each of its shots.
    skip = SequenceHeadIs({58, 57}) || (action && PlayingHeroAnim(ANIM_BODY, {77, 82, 34}));
    standing = 57, crouching = 20, popout = 82;
    if (!skip) uziBurstTime = 0.0f;
  } else if (k == 13) {
    skip = SequenceHeadIs({166, 154, 124});
    standing = 154, crouching = 124, popout = -1;
  } else {
    skip = SequenceHeadIs({55, 43, 78, 19, 166, 154, 192, 124});
    standing = 43, crouching = 19, popout = 78;
  }
  if (skip) return;
  if (k == 13 && InSniperMode()) {
    // In the scope the body stands still and only the arms take the recoil.
    PlayPlayerAnim(ANIM_BODY, 151, 1, 1, 1.0f, kDefaultAnimBlend, 0);
    PlaySequenceAnim(154, bones[BONE_NECK], 0, 0.1f);
  } else if (action && popout >= 0) {
    PlayPlayerAnim(ANIM_BODY, popout, 0, 1, k == 8 || k == 9 ? 2.0f : 1.0f, kDefaultAnimBlend, kEndsIntoRest);
    SetHeroIdleAnim(popupRestAnim(k));
  } else {
    PlaySequenceAnim(crouch ? crouching : standing, bones[BONE_NECK], 0, 0.1f);
  }
  UpdateUpperBodyLean();
}

void PlayerEntity::StartReload() {
  CWeapon* w = currentWeapon;
  if (IsDead() || w == nullptr) return;
  if (controlMode == HCM_ACTION && popState() <= 4) return;
  const WeaponStats* s = statsOf(w);
  if (s == nullptr || w->rounds <= w->clip || CharacterCheatOn(2) || w->clip >= s->ClipSize) return;
  idleTime = fidgetTime = 0.0f;
  const bool crouch = IsCrouched();
  const int32_t k = w->kind;
  const bool action = controlMode == HCM_ACTION;
  if (k == 5 || k == 6) {
    shellsToLoad = ShotgunShellsToLoad(s->ClipSize, w->clip, w->rounds);
    if (shellsToLoad <= 0) {
      shellsToLoad = 0;
      return;
    }
    shotgunReloading = 1;
    if (action)
      QueuePlayerAnim(ANIM_BODY, standingCover() ? 189 : 141, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
    else
      AddToAnimSequence(crouch ? 126 : 169);
    return;
  }
  int32_t id = 55;
  if (k == 4) id = 108;
  else if (k == 8) id = 58;
  if (action) {
    const bool twoHanded = k == 7 || (k >= 10 && k <= 12);
    const int32_t queued = twoHanded ? (standingCover() ? 188 : 145) : (standingCover() ? 77 : 34);
    if (poppedOut())
      QueuePlayerAnim(ANIM_BODY, queued, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
    else
      PlayPlayerAnim(ANIM_BODY, queued, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
    SetHeroIdleAnim(twoHanded ? (standingCover() ? 180 : 137) : (standingCover() ? 67 : 21));
  } else {
    PlaySequenceAnim(id, bones[BONE_NECK], 0, 0.1f);
  }
  TheWeaponSystem.ReloadWeapon(w);
}

void PlayerEntity::UpdateReload() {
  if (IsDead() || cameraHeld()) return;
  const int32_t pop = popState();
  if (controlMode == HCM_ACTION && (pop == 0 || pop == 2 || pop == 3)) return;
  CWeapon* w = currentWeapon;
  if (shotgunReloading && w != nullptr) {
    const bool crouch = IsCrouched();
    if (controlMode != HCM_ACTION) {
      if (!SequenceHeadIs({170, 127})) {
        if (shellsToLoad > 0) {
          AddToAnimSequence(crouch ? 127 : 170);
          ++w->clip;
          --shellsToLoad;
        } else {
          shotgunReloading = 0;
          AddToAnimSequence(crouch ? 128 : 171);
        }
      }
    } else if (pop != 4 && !PlayingHeroAnim(ANIM_BODY, {190, 189, 141, 142})) {
      if (shellsToLoad > 0) {
        QueuePlayerAnim(ANIM_BODY, standingCover() ? 190 : 142, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
        ++w->clip;
        --shellsToLoad;
      } else {
        shotgunReloading = 0;
        QueuePlayerAnim(ANIM_BODY, standingCover() ? 191 : 143, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
        SetHeroIdleAnim(standingCover() ? 180 : 137);
      }
    }
    idleTime = fidgetTime = 0.0f;
  }
  if (pad().Pressed(TheHeroChannels.reload)) StartReload();
}

bool PlayerEntity::IsSwappingWeapon() const {
  return swapping || SequenceHeadIs(kHolsterDraw) || PlayingHeroAnim(ANIM_BODY, kHolsterDraw);
}

int32_t PlayerEntity::SwapWeapon(int32_t force) {
  if (controlMode != HCM_ACTION && TheHeroDisplay() != nullptr && !TheHeroDisplay()->WeaponDisplayUp() &&
      !force)
    return 0;
  if (weaponB == nullptr) return 0;
  const std::initializer_list<int32_t> holsterDraw = {84, 199, 86, 201, 23, 147, 85, 200, 87, 202, 22, 146};
  if (SequenceHeadIs(holsterDraw) || PlayingHeroAnim(ANIM_BODY, holsterDraw)) return 0;
  if (SequenceHeadIs({169, 170, 171, 126, 127, 128})) return 0;
  if (cameraHeld()) return 0;
  if (InSniperMode()) SetSniperMode(0);
  holstered = 1;
  const bool twoHanded = currentWeapon != nullptr && IsTwoHandedKind(currentWeapon->kind);
  if (currentWeapon != nullptr) weaponGripClass = uint8_t(WeaponGripClassOf(currentWeapon->kind, false));
  if (controlMode == HCM_ACTION) {
    int32_t id;
    if (!poppedOut())
      id = standingCover() ? (twoHanded ? 201 : 86) : (twoHanded ? 147 : 23);
    else
      id = twoHanded ? 199 : 84;
    PlayPlayerAnim(ANIM_BODY, id, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
  } else {
    PlaySequenceAnim(twoHanded ? 199 : 84, bones[BONE_NECK], 0, 0.1f);
  }
  fidgetTime = 0.0f;
  fidgetPlayed = 1;
  StartRefireDelay();
  return 1;
}

void PlayerEntity::DropSecondWeapon() {
  CWeapon* second = weaponB;
  if (second == nullptr) return;
  const bool handBusy = currentWeapon == second || IsSwappingWeapon() || holstered;
  TheWeaponSystem.weapons.Remove(second);
  delete second;
  weaponB = nullptr;
  if (!handBusy) return;
  ClearAnimSequence();
  currentWeapon = weaponA;
  holstered = 0;
  swapping = 0;
  if (CWeapon* first = weaponA) {
    first->holstered = 0;
    first->present = 1;
    weaponGripClass = uint8_t(WeaponGripClassOf(first->kind, first->twin != nullptr));
  }
}

void PlayerEntity::OnHolsterEvent() {
  SetRayCollidable(false);
  zkPrintf("Player Holstered %s\n", m_name);
  swapping = 1;
  if (TheSoundFXManager != nullptr)
    TheSoundFXManager->PlaySample3D(85, &transform.position, 1.0f, 0.0f, 0, 0, 100.0f * WeaponSoundRange);
  if (currentWeapon != nullptr) {
    currentWeapon->holstered = 1;
    currentWeapon->present = 1;
  }
  CWeapon* other = currentWeapon == weaponA ? weaponB : weaponA;
  const bool twoHanded = other != nullptr && IsTwoHandedKind(other->kind);
  if (controlMode == HCM_ACTION) {
    // The grip of the weapon coming into the hand, not its kind: the lock-on
    // and the enemies' death reactions read the field before the draw event.
    if (other != nullptr) weaponGripClass = uint8_t(WeaponGripClassOf(other->kind, other->twin != nullptr));
    int32_t id;
    if (!poppedOut())
      id = standingCover() ? (twoHanded ? 202 : 87) : (twoHanded ? 146 : 22);
    else
      id = twoHanded ? 200 : 85;
    QueuePlayerAnim(ANIM_BODY, id, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
  } else {
    PlaySequenceAnim(twoHanded ? 200 : 85, bones[BONE_NECK], 0, 0.1f);
    breatheAnim = twoHanded ? 151 : 39;
    SetHeroIdleAnim(breatheAnim);
  }
  holstered = 0;
}

void PlayerEntity::OnDrawEvent() {
  SetRayCollidable(true);
  zkPrintf("Player Drawn %s\n", m_name);
  CWeapon* other = currentWeapon == weaponA ? weaponB : weaponA;
  if (other != nullptr) {
    currentWeapon = other;
    other->holstered = 0;
    other->present = 1;
    weaponGripClass = uint8_t(WeaponGripClassOf(other->kind, other->twin != nullptr));
  }
  if (controlMode != HCM_ACTION && desiredMoveState != HMS_NONE) SetMoveState(desiredMoveState, 1, 1);
  if (TheHeroDisplay() != nullptr) TheHeroDisplay()->AnimateWeaponIcons();
  if (controlMode == HCM_ACTION && poppedOut()) {
    // Out of cover the gun in hand shows its close model, the other its world
    // model, and the hero holds the new gun up as he aims.
    for (CWeapon* x : {weaponA, weaponB}) {
      if (x == nullptr) continue;
      x->hiRes = x->present;
      const int32_t k = int32_t(x->kind);
      ResourceActor* close = k >= 0 && k < kWeaponKindCount ? TheWeaponSystem.hiResModel[k] : nullptr;
      ResourceActor* world = k >= 0 && k < kWeaponKindCount ? TheWeaponSystem.model[k] : nullptr;
      if (close != nullptr && close->instance != nullptr)
        x->hiResMuzzleBone = zaFindNode(close->instance->nodes, "muzzle");
      else if (world != nullptr && world->instance != nullptr)
        x->muzzleBone = zaFindNode(world->instance->nodes, "muzzle");
    }
    if (currentWeapon != nullptr) {
      const int32_t k = currentWeapon->kind;
      const int32_t aim = k == 9 ? 74 : popupRestAnim(k);
      SetHeroIdleAnim(aim);
      PlayPlayerAnim(ANIM_BODY, aim, 1, 1, 1.0f, kDefaultAnimBlend, 0);
    }
  }
  swapping = 0;
  CWeapon* w = currentWeapon;
  if (w != nullptr && w->clip <= 0 && w->rounds > 0) StartReload();
}

void PlayerEntity::EquipWeapon(CWeapon* weapon) {
  if (weapon == nullptr) return;
  const bool bothPistols = currentWeapon != nullptr && !currentWeapon->longGun && !weapon->longGun;
  if (bothPistols && weaponA != nullptr && !IsStandardPistol(weaponA->kind)) {
    TheWeaponSystem.DropWeapon(weaponA, this, nullptr, nullptr, 0);
    weaponA = weapon;
  } else {
    if (weaponA != nullptr) {
      weaponA->holstered = 1;
      weaponA->present = 0;
      if (weaponA->twin != nullptr) {
        weaponA->twin->holstered = 1;
        weaponA->twin->present = 0;
      }
    }
    if (weaponB != nullptr && weaponB != weapon) {
      CWeapon* old = weaponB;
      TheWeaponSystem.DropWeapon(old, this, nullptr, nullptr, 0);
      if (old->longGun && weapon->longGun) old->owner = nullptr;
    }
    weaponB = weapon;
  }
  weapon->owner = this;
  weapon->present = 1;
  weapon->state = WEAPON_HELD;
  weapon->attachBone = FindBone("rweapon");
  currentWeapon = weapon;
  weapon->rounds = AddAmmo(weapon->ammoClass, weapon->rounds);
  weapon->holstered = 0;
  weaponGripClass = uint8_t(weapon->twin != nullptr ? 5 : WeaponGripClassOf(weapon->kind, false));
  weapon->scale = ZVector{1, 1, 1, 1};
  refreshMoveState = 1;
  const int32_t k = weapon->kind;
  if (k <= 4)
    weapon->holsterBone = FindBone("bip01 r thigh");
  else if (k <= 13 || k == 16 || k == 17 || k == 20)
    weapon->holsterBone = FindBone("bip01 spine1");
  // A weapon taken up from the floor or given by the level was made for
  // someone else (or for no one): the viewer learns of it here.
  MarkWeaponSeen(k);
  if (TheHeroDisplay() != nullptr) TheHeroDisplay()->UpdateWeaponDisplay();
}

void PlayerEntity::UpdateGrenade() {
  const int32_t pop = popState();
  if ((controlMode == HCM_ACTION && (pop == 0 || pop == 1)) || cameraHeld()) return;
  if (grenadeRequested) {
    if (currentWeapon != nullptr) currentWeapon->clipInHand = 0;
    const bool crouch = IsCrouched();
    if (controlMode == HCM_ACTION) {
      // Out of cover the throw pops up from the aim and returns to it.
      if (poppedOut()) {
        PlayPlayerAnim(ANIM_BODY, 121, 0, 1, 1.0f, kDefaultAnimBlend, kEndsIntoRest);
        SetHeroIdleAnim(CoverAimAnim(currentWeapon != nullptr ? currentWeapon->kind : 0));
      }
    } else if (moveDir8 == kNoMoveDirection) {
      PlayPlayerAnim(ANIM_BODY, crouch ? 113 : 122, 0, 1, 1.0f, kDefaultAnimBlend, 0);
    } else {
      PlaySequenceAnim(crouch ? 113 : 122, bones[BONE_NECK], 0, 0.1f);
      SetHeroIdleAnim(crouch ? 18 : 39);
    }
    grenadeThrowing = 1;
  }
  if (grenadeThrowing && pad().Held(TheHeroChannels.grenade)) {
    grenadeCharge += FrameTime;
    zkPrintf("grenade Timer = %f\n", double(grenadeCharge));
  }
  if (model == nullptr || !(model->flags & (RAF_GRENADE | RAF_MOLOTOV))) return;
  const bool grenade = (model->flags & RAF_GRENADE) != 0;
  const bool fireBomb = (model->flags & RAF_MOLOTOV) != 0;
  model->flags &= ~uint32_t(RAF_GRENADE | RAF_MOLOTOV);
  if (!grenadeThrowing) return;
  ZVector start = eyePoint;
  if (handNode != nullptr) {
    const ZVector zero{0, 0, 0, 1};
    model->GetNodeTransform(handNode, &zero, &start);
  }
  if (grenade) {
    // From a cover (a wave's or a single one) the throw goes where the hero
    // faces, twice as hard.
    const int32_t kind = TheHeroActionMode() != nullptr ? TheHeroActionMode()->Kind() : 0;
    const bool fromCover = kind == 2 || kind == 3;
    const ZQuaternion orientation = fromCover ? transform.rotation : aimRotation;
    const float charge = fromCover ? 2.0f * grenadeCharge : grenadeCharge;
    ZVector v = throwDir;
    zQuaternionRotateVector(&orientation, &v);
    const float speed = std::fmax(43.0f * charge, 12.0f);
    v = ZVector{v.x * speed, v.y * speed, v.z * speed, 0.0f};
    // A slight random tumble, up to 0.2 radians about each axis.
    float angles[3];
    for (float& angle : angles) angle = (float(zRandom()) / 32767.0f * 2.0f - 1.0f) * 0.2f;
    ZQuaternion spin{0, 0, 0, 1};
    zQuaternionFromAnglesXYZ(&spin, angles[0], angles[1], angles[2]);
    // A hand inside a wall throws from above the feet instead.
    const ZVector raised{transform.position.x, transform.position.y + 135.0f, transform.position.z, 1.0f};
    WorldRay ray{raised, {start.x - raised.x, start.y - raised.y, start.z - raised.z, 1.0f}};
    if (RayCastWorld(&ray, 6, 0, 1, nullptr, this) > 0) start = raised;
    // The grenade leaves the hand through the thrower's own body.
    if (TheProjectileSystem != nullptr)
      TheProjectileSystem->SpawnOriented(PROJECTILE_GRENADE, start, v, aimRotation, spin, this, this, 0);
  } else if (fireBomb) {
    CharacterEntity* hero = ControlledHero();
    if (hero == nullptr) hero = this;
    const ZQuaternion rotation = hero->transform.rotation;
    ZVector d = throwDir;
    zQuaternionRotateVector(&rotation, &d);
    d = ZVector{d.x * 22.0f, d.y * 22.0f, d.z * 22.0f, 0.0f};
    TheMolatovSystem.Throw(20.0f, new CFixedEffectTransform(start, rotation), start, d, hero, 0, 0.5f);
  }
  grenadeThrowing = 0;
  grenades = CharacterCheatOn(1) ? 10 : grenades - 1;
  if (grenades < 0) grenades = 0;
}

void PlayerEntity::UpdatePickups() {
  nearestPickup = ThePickupEntityList.FindNearest(this);
  nearestDroppedWeapon = TheWeaponSystem.FindNearestDroppedWeapon(this);
  // The controlled hero takes power-ups as he reaches them, in the air too.
  collectPowerUp(this);
  // Ammunition lying on the floor, of a kind the hero carries a reserve of.
  CAmmoPickup* ammo = TheAmmoPickupManager.FindNearest(this, 40.0f);
  if (ammo == nullptr || ammo->ammoType < 0 || ammo->ammoType > 3 || ammoReserve[ammo->ammoType] >= kAmmoReserveCap)
    return;
  playNamed("s_ge_ammocollect_00.wav");
  const int32_t now = AddAmmo(ammo->ammoType, ammo->amount);
  // A weapon's rounds are its class's reserve. Both weapons of the class take
  // it: a second pistol in the long gun's slot shares the first one's class,
  // and an empty one in hand would otherwise never see the rounds.
  for (CWeapon* w : {weaponA, weaponB})
    if (w != nullptr && w->ammoClass == ammo->ammoType) w->rounds = now;
  ammo->active = 0;
  zkPrintf("Ammo pickup: %d rounds of ammunition %d taken, %d in reserve\n", ammo->amount, ammo->ammoType, now);
  if (currentWeapon != nullptr && currentWeapon->clip <= 0 && currentWeapon->rounds > 0) StartReload();
}

void PlayerEntity::HandleUseButton() {
  if (SequenceHeadIs({84, 199, 86, 201, 85, 200, 87, 202}) || PlayingHeroAnim(ANIM_BODY, kHolsterDraw)) return;
  // The partner collects power-ups too (and nothing else here).
  collectPowerUp(this);
  CWeapon* lying = nearestDroppedWeapon;
  const bool usePressed = !aiDriven && pad().Pressed(TheHeroChannels.use);
  if (lying == nullptr) {
    if (usePressed && weaponB != nullptr) SwapWeapon(0);
    return;
  }
  if (aiDriven) return;
  if (IsStandardPistol(lying->kind)) {
    lying->present = 0;
    lying->hidden = 1;
    return;
  }
  if (!usePressed) {
    // Rounds of a weapon of a kind the hero carries are taken as ammunition.
    CWeapon* same = currentWeapon != nullptr && currentWeapon->kind == lying->kind
                        ? currentWeapon
                        : (weaponB != nullptr && weaponB->kind == lying->kind ? weaponB : nullptr);
    if (same == nullptr || same->ammoClass > 3 || ammoReserve[same->ammoClass] >= kAmmoReserveCap) return;
    playNamed("s_ge_ammocollect_00.wav");
    same->rounds = AddAmmo(same->ammoClass, lying->rounds);
    lying->present = 0;
    lying->hidden = 1;
    if (same == currentWeapon && same->clip <= 0 && same->rounds > 0) StartReload();
    return;
  }
  // The press takes the weapon only once the HUD's prompt for it has slid in.
  if (TheHeroDisplay() != nullptr && !TheHeroDisplay()->SwapPromptShown()) return;
  modeFlags |= HMF_WEAPON_TAKEN;
  const int32_t kind = lying->kind;
  EquipWeapon(lying);
  playNamed("s_ge_weaponcollect_00.wav");
  if (TheSpeechManager != nullptr) TheSpeechManager->SayPickupWeapon(kind);
}
