// WEAPONPISTOL, WEAPONSHOTGUN and WEAPONMACHINEGUN: one puff of gun smoke out
// of the muzzle and a short flash of light on the firing character's model,
// from a built-in smoke template (the definition's values are not read).
#pragma once

#include <cstdint>

#include "game/fx/sprite.h"
#include "game/shell/resourceactor.h"

// The shooter of a weapon effect travels in a 32-bit extra word of the effect
// start: a slot of a small ring of recent shooters (a pointer does not fit,
// and an engine-heap reference loses objects made outside the heap). 0 names
// nobody; a slot is reused after 64 newer shooters.
uint32_t FxShooterRef(void* shooter);
void* FxShooterFromRef(uint32_t ref);

struct WeaponSmokeTemplate {
  int32_t count;
  float life, lifeVariation;
  float speed, speedVariation;
  float size, sizeVariation;
  float gravity;
  float drag;
};
extern const WeaponSmokeTemplate kWeaponSmokeTemplate;

class WeaponSmokeList : public CParticleList {
 public:
  WeaponSmokeList(CEffect* owner, const WeaponSmokeTemplate& smoke);
  ~WeaponSmokeList() override;
  bool Update(float dt) override;
  void Fill();
  void Draw();
  CEffect* owner;
  uint8_t started = 0;
  uint8_t finished = 0;
  ZTexture* texture;
  WeaponSmokeTemplate smoke;
};

struct WeaponMuzzleLight {
  CEffectTransform* transform = nullptr;
  ActorLightParameters values{};
  float phase = 0.0f;
  uint8_t active = 1;
  void* character = nullptr;
  int32_t base[3] = {};
  // Still running.
  bool Update();
};

class CFxWeaponSmoke : public CEffect {
 public:
  bool Update(float dt) override;
  void Draw() override;
  WeaponSmokeList smoke;
  WeaponMuzzleLight light;

 protected:
  CFxWeaponSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime, void* character,
                 const WeaponSmokeTemplate& smoke, int32_t red, int32_t green, int32_t blue);
};

class CFxWeaponPistol : public CFxWeaponSmoke {
 public:
  CFxWeaponPistol(EffectDefinition* definition, CEffectTransform* transform, float lifetime, void* character);
};

class CFxWeaponShotgun : public CFxWeaponSmoke {
 public:
  CFxWeaponShotgun(EffectDefinition* definition, CEffectTransform* transform, float lifetime, void* character);
};

class CFxWeaponMachineGun : public CFxWeaponSmoke {
 public:
  CFxWeaponMachineGun(EffectDefinition* definition, CEffectTransform* transform, float lifetime, void* character);
  // The template for a shooter (kind 16 puffs longer and bigger).
  static WeaponSmokeTemplate Template(void* character);
};
