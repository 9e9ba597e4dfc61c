// What the muzzle flashes and the weapon smoke ask of the weapons and the
// characters that fire them, which live above the effects. The stage hands
// its one over when it installs the effects' links; without one (unit tests,
// the editor) a weapon is of an unknown kind and its flash is not drawn, and
// a shooter is of no particular kind and has no model to light.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CWeapon;
class ResourceActor;

class EffectWeapons {
 public:
  virtual int32_t WeaponKind(const CWeapon* weapon) = 0;
  // The muzzle's world matrix.
  virtual void MuzzleMatrix(CWeapon* weapon, ZMatrix* out) = 0;
  // The weapon's orientation quaternion.
  virtual void WeaponOrientation(const CWeapon* weapon, ZQuaternion* out) = 0;
  // A firing character's CharacterKind, and its model or null.
  virtual int32_t CharacterKind(void* character) = 0;
  virtual ResourceActor* CharacterModel(void* character) = 0;

 protected:
  ~EffectWeapons() = default;
};
void SetEffectWeapons(EffectWeapons* weapons);
EffectWeapons* TheEffectWeapons();
