#include "game/stage/stagecheckpoint.h"

#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/lightnodes.h"
#include "game/hud/hudmanager.h"
#include "game/shell/gamestats.h"
#include "game/stage/levelactions.h"
#include "game/stage/levelactions_objects.h"
#include "game/tovenar/texp_parms.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

constexpr int32_t kReserveAfterRestart = 500;
constexpr int32_t kRestAnim = 39;

// The stored hero becomes the one the player drives; his partner goes back
// to the AI when control changes hands.
PlayerEntity* takeControl(int32_t index) {
  if (index != 0 && index != 1) return ControlledHero();
  if (PlayerEntity::controlledHero != index) {
    if (PlayerEntity* h = PlayerEntity::heroes[index]) h->aiDriven = 0;
    if (PlayerEntity* other = PlayerEntity::heroes[1 - index]) other->aiDriven = 1;
  }
  PlayerEntity::controlledHero = index;
  return ControlledHero();
}

void playRestAnim(PlayerEntity* hero) {
  hero->PlayPlayerAnim(ANIM_BODY, kRestAnim, 0, 1, 1.0f, kDefaultAnimBlend, 1);
  hero->SetHeroIdleAnim(kRestAnim);
}

void placeAtCheckpoint(PlayerEntity* hero, const CheckpointRecord& c) {
  hero->SetPosition(ZVector{c.position[0], c.position[1], c.position[2], 1.0f});
  const ZQuaternion facing{c.orientation[0], c.orientation[1], c.orientation[2], c.orientation[3]};
  hero->transform.rotation = facing;
  // Where he turns to and looks at from now on, or he would turn back.
  hero->StoreHomeTransform();
  // He looks level along his new facing, as at load: the follow camera takes
  // his aim, which would otherwise still point the way the level started him.
  const ZQuaternion& q = facing;
  const float yaw = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.x * q.x));
  hero->bodyAngles[0] = hero->bodyAngles[2] = hero->bodyAngles[4] = yaw;
  hero->aimAngles[0] = 0.0f;
  hero->aimAngles[1] = yaw;
  if (TheCameraManager != nullptr)
    if (auto* follow = dynamic_cast<FollowCamera*>(TheCameraManager->current)) follow->ResetBehind(facing);
  playRestAnim(hero);
}

// The long-gun slot holds a weapon of the stored kind, or nothing for kind 22.
void restoreLongGun(PlayerEntity* hero, int32_t kind) {
  CWeapon* old = hero->weaponB;
  const bool wasInHand = old != nullptr && hero->currentWeapon == old;
  if (old != nullptr && old->kind != kind) {
    TheWeaponSystem.weapons.Remove(old);
    if (wasInHand) hero->currentWeapon = nullptr;
    hero->weaponB = nullptr;
    delete old;
  }
  if (hero->weaponB == nullptr && kind != kNoWeapon && kind >= 0 && kind < kWeaponKindCount) {
    const auto weaponKind = WeaponKind(kind);
    TheWeaponSystem.LoadWeaponAssets(weaponKind);
    hero->weaponB =
        TheWeaponSystem.CreateWeapon(weaponKind, hero, "rweapon", WeaponStatsTable[kind].ClipSize);
  }
  // The gun deleted was in his hands: its successor takes its place there,
  // or the pistol when none was stored, so that he never holds a deleted gun.
  if (wasInHand && hero->currentWeapon == nullptr) {
    hero->ClearAnimSequence();
    hero->currentWeapon = hero->weaponB != nullptr ? hero->weaponB : hero->weaponA;
    hero->holstered = 0;
    hero->swapping = 0;
    if (CWeapon* drawn = hero->currentWeapon) {
      drawn->holstered = 0;
      drawn->present = 1;
    }
  }
}

void fullReserve(PlayerEntity* hero, CWeapon* weapon) {
  weapon->rounds = kReserveAfterRestart;
  if (weapon->ammoClass <= 3) hero->ammoReserve[weapon->ammoClass] = kReserveAfterRestart;
}

// The weapon in hand is carried and drawn, the other carried and stowed, and
// the long gun's rounds are full.
void restoreWeaponFlags(PlayerEntity* hero) {
  CWeapon* pistol = hero->weaponA;
  CWeapon* longGun = hero->weaponB;
  if (pistol != nullptr && hero->currentWeapon == pistol) {
    pistol->present = 1;
    if (longGun != nullptr) {
      longGun->present = 1;
      longGun->holstered = 1;
      fullReserve(hero, longGun);
    }
  } else {
    if (longGun != nullptr) {
      longGun->present = 1;
      longGun->holstered = 0;
      fullReserve(hero, longGun);
    }
    if (pistol != nullptr) {
      pistol->present = 1;
      pistol->holstered = 1;
    }
  }
  // The hand takes the grip of the weapon it holds.
  const CWeapon* inHand = hero->currentWeapon;
  hero->weaponGripClass =
      uint8_t(WeaponGripClassOf(inHand != nullptr ? int32_t(inHand->kind) : -1, inHand != nullptr && inHand->twin != nullptr));
}

void showStoredPickups(const CheckpointRecord& c) {
  if (TheHUD == nullptr) return;
  if (c.pickups[0] != 0) TheHUD->ShowPickup(1, 0);
  for (int32_t slot = 1; slot <= 3; ++slot)
    if (c.pickups[slot] != 0) TheHUD->ShowPickup(c.pickups[slot], slot);
  TheHUD->RefreshWeapon();
}

// A light region of the global sector that holds the hero lights him at once.
void lightFromRegions(MainGameWorld* world, PlayerEntity* hero) {
  WorldSectorBaseBase* global = world != nullptr ? world->Sector(world->globalSectorIndex) : nullptr;
  if (global == nullptr) return;
  const ZVector at = hero->transform.position;
  ForEachInKindRing(global, CTNODE_CONDITION, [&](CTWorldNode* node) {
    if (const texp_SetLightDirection* region = CLightNodes::LightRegionAt(node, at))
      SetHeroLightDirection(region->light.node);
  });
}

}  // namespace

void SaveCheckpoint(const CTWorldNode* node) {
  CheckpointRecord& c = TheCheckpoint;
  CheckpointActive = 1;
  c.musicTrack = TheMusicManager != nullptr ? TheMusicManager->Current().trackId : -1;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->GetReverb(c.reverb);
  std::memcpy(c.sectors, LastSectorSet, sizeof LastSectorSet);
  if (TheHUD != nullptr) {
    c.pickups[0] = TheHUD->clueFlag;
    for (int32_t i = 0; i < 3; ++i) c.pickups[i + 1] = TheHUD->slotKinds[i];
  }
  c.heroIndex = PlayerEntity::controlledHero;
  if (node != nullptr) {
    c.position[0] = node->m_position.x, c.position[1] = node->m_position.y;
    c.position[2] = node->m_position.z, c.position[3] = 1.0f;
    c.orientation[0] = node->m_rotation.x, c.orientation[1] = node->m_rotation.y;
    c.orientation[2] = node->m_rotation.z, c.orientation[3] = node->m_rotation.w;
  }
  const PlayerEntity* hero = ControlledHero();
  c.longGunKind = hero != nullptr && hero->weaponB != nullptr ? int32_t(hero->weaponB->kind) : int32_t(kNoWeapon);
  c.stats = GameStatsRecords[0];
  zkPrintf("CheckpointReached: hero %d at (%.1f, %.1f, %.1f), long gun kind %d, pickups %d %d %d %d, damage total %d\n",
           int(c.heroIndex), double(c.position[0]), double(c.position[1]), double(c.position[2]), int(c.longGunKind),
           int(c.pickups[0]), int(c.pickups[1]), int(c.pickups[2]), int(c.pickups[3]), int(c.stats.words[0]));
}

void RestoreCheckpointHero(MainGameWorld* world) {
  const CheckpointRecord& c = TheCheckpoint;
  PlayerEntity* hero = takeControl(c.heroIndex);
  if (hero != nullptr) {
    placeAtCheckpoint(hero, c);
    restoreLongGun(hero, c.longGunKind);
    restoreWeaponFlags(hero);
  } else {
    zkPrintf("RestartFromCheckpoint: hero %d is not there; only the HUD and the statistics go back\n",
             int(c.heroIndex));
  }
  showStoredPickups(c);
  if (hero != nullptr) lightFromRegions(world, hero);
  // The statistics go back whether or not the level has light regions.
  GameStatsRecords[0] = c.stats;
  if (TheHUD != nullptr) TheHUD->cashShown = c.stats.words[0];
  if (hero == nullptr) return;
  // What the HUD shows now.
  int32_t shown[4] = {};
  if (TheHUD != nullptr) {
    shown[0] = TheHUD->clueFlag;
    for (int32_t i = 0; i < 3; ++i) shown[i + 1] = TheHUD->slotKinds[i];
  }
  const CWeapon* longGun = hero->weaponB;
  zkPrintf("RestartFromCheckpoint: hero %d at (%.1f, %.1f, %.1f), long gun kind %d, in hand kind %d, pickups %d %d %d "
           "%d, damage total %d\n",
           int(c.heroIndex), double(hero->transform.position.x), double(hero->transform.position.y),
           double(hero->transform.position.z), longGun != nullptr ? int(longGun->kind) : int(kNoWeapon),
           hero->currentWeapon != nullptr ? int(hero->currentWeapon->kind) : -1, int(shown[0]), int(shown[1]),
           int(shown[2]), int(shown[3]), int(GameStatsRecords[0].words[0]));
}

void PutControlledHeroAtRest(float lockFrames) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  playRestAnim(hero);
  hero->SetMoveState(MOVE_STAND, 1, 1);
  hero->inputLockTimer = lockFrames;
}
