// The effects that answer the characters' weapons: muzzle flashes, tracers
// and shell casings live below the characters and reach the weapons, the
// shooter and the world through the links filled in here.
#include "game/stage/effecthooks.h"

#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/lightnodes.h"
#include "game/fx/effectweapons.h"
#include "game/fx/fx_weapon.h"
#include "game/fx/muzzleflashes.h"
#include "game/fx/shellmanager.h"
#include "game/fx/tracerfire.h"
#include "game/shell/gamestate.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"

namespace {

bool ShellPose(CharacterEntity* character, ShellEjectPose* out) {
  CWeapon* w = character->currentWeapon;
  if (w == nullptr) return false;
  out->weaponKind = int32_t(w->kind);
  out->casingKind = w->casingKind;
  out->hasModel = w->attachBone != nullptr || w->ejectBone != nullptr;
  w->GetShellEjectPosition(&out->position);
  out->rotation = w->orientation;
  w->GetMuzzleMatrix(&out->muzzle);
  return true;
}

bool ShellRay(const ZVector& from, const ZVector& to, CharacterEntity* ignore, ShellHit* hit) {
  WorldRay ray{from, ZVector{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f}};
  WorldHit h[1];
  WorldCollidable* skip = ignore != nullptr ? CollidableOf(ignore) : nullptr;
  // Every kind of collidable, so a casing also bounces off the other characters.
  if (RayCastWorld(&ray, 0xFFFFFFFFu, 0, 1, h, skip) <= 0) return false;
  hit->point = h[0].contact.point;
  hit->normal = h[0].contact.normal;
  hit->material = h[0].contact.materialB;
  return true;
}

// The clink and the water sound only for the casings of the hero the player
// controls while he holds one of the standard pistols (the weapons without
// an ammunition count), so an automatic weapon's stream of casings is silent.
bool ControlledHeroWithStandardPistol(CharacterEntity* character) {
  return character != nullptr && character == ControlledHero() &&
         TheWeaponSystem.HasUnlimitedAmmo(character->currentWeapon);
}

// The stage's answers to the muzzle flashes and the weapon smoke. The weapon
// effects name their shooter by a reference in an extra word, always a
// character.
class StageEffectWeapons final : public EffectWeapons {
 public:
  int32_t WeaponKind(const CWeapon* w) override { return int32_t(w->kind); }
  void MuzzleMatrix(CWeapon* w, ZMatrix* out) override { w->GetMuzzleMatrix(out); }
  void WeaponOrientation(const CWeapon* w, ZQuaternion* out) override { *out = w->orientation; }
  int32_t CharacterKind(void* c) override { return static_cast<CharacterEntity*>(c)->kind; }
  ResourceActor* CharacterModel(void* c) override { return static_cast<CharacterEntity*>(c)->model; }
};

StageEffectWeapons stageEffectWeapons;

// The stage's answers to the shell casings.
class StageCasingWorld final : public CasingWorld {
 public:
  bool EjectPose(CharacterEntity* c, ShellEjectPose* out) override { return ShellPose(c, out); }
  bool CastRay(const ZVector& from, const ZVector& to, CharacterEntity* ignore, ShellHit* hit) override {
    return ShellRay(from, to, ignore, hit);
  }
  bool SampleLight(const ZVector& at, int32_t rgb[3]) override {
    return CurrentLightNodes != nullptr && CurrentLightNodes->SampleLightMatrices(at, rgb);
  }
  bool CutsceneRunning() override { return CutsceneActive != 0; }
  bool PlayerWithStandardPistol(CharacterEntity* c) override { return ControlledHeroWithStandardPistol(c); }
  float ImpactSoundDistance() override { return ImpactSoundDistanceScale; }
  ZPackage* WeaponsPackage() override { return TheWeaponSystem.package; }
};

StageCasingWorld stageCasingWorld;

// The weapon effects show the characters' shots.
class StageFiringEffects : public FiringEffects {
 public:
  void MuzzleFlash(const ZVector& at, const ZQuaternion& rotation, CWeapon* weapon,
                   CharacterEntity* character) override {
    FireMuzzleFlash(at, rotation, weapon, character);
  }
  void AddTracer(const ZVector& start, const ZVector& end) override { AddShotTracer(start, end); }
};
StageFiringEffects gFiringEffects;

}  // namespace

void InstallEffectHooks() {
  SetFiringEffects(&gFiringEffects);
  SetEffectWeapons(&stageEffectWeapons);
  SetCasingWorld(&stageCasingWorld);
  InstallShadowHooks();
  InstallWorldEffectHooks();
}
