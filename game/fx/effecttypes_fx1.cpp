// The factories of the particle emitter types. The manager passes no node,
// model or start delay; code that has them constructs the type itself.
#include "game/fx/effectmanager.h"
#include "game/fx/fx_actorsmoke.h"
#include "game/fx/fx_collsmoke.h"
#include "game/fx/fx_explosion.h"
#include "game/fx/fx_feathers.h"
#include "game/fx/fx_flocking.h"
#include "game/fx/fx_smoke.h"
#include "game/fx/fx_spray.h"
#include "game/fx/fx_weapon.h"

namespace {
template <class T>
CEffect* Make(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t* /*extra*/) {
  return new T(definition, transform, lifetime);
}
// The fourth extra word stands for the caller's text: non-zero asks for the debris.
CEffect* MakeExplosion(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                       const uint32_t* extra) {
  return new CFxExplosion(definition, transform, lifetime, extra != nullptr && extra[3] != 0);
}
// The third extra word names the firing character.
template <class T>
CEffect* MakeWeapon(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t* extra) {
  void* character = extra != nullptr ? FxShooterFromRef(extra[2]) : nullptr;
  return new T(definition, transform, lifetime, character);
}

// A factory installed before (a test's own, say) stays.
void Register(int32_t type, EffectFactory make) {
  if (EffectFactories[type] == nullptr) EffectFactories[type] = make;
}
}  // namespace

void RegisterEffectTypesFx1() {
  Register(EFFECT_SMOKE, Make<CFxSmoke>);
  Register(EFFECT_BULLETTRAIL, Make<CFxBulletTrail>);
  Register(EFFECT_COLLSMOKE, Make<CFxCollisionSmoke>);
  Register(EFFECT_EXPLOSION, MakeExplosion);
  Register(EFFECT_ELECEXPLOSION, Make<CFxElecExplosion>);
  Register(EFFECT_WEAPONPISTOL, MakeWeapon<CFxWeaponPistol>);
  Register(EFFECT_WEAPONSHOTGUN, MakeWeapon<CFxWeaponShotgun>);
  Register(EFFECT_WEAPONMACHINEGUN, MakeWeapon<CFxWeaponMachineGun>);
  Register(EFFECT_FLOCK, Make<CFxFlock>);
  Register(EFFECT_FEATHERS, Make<CFxFeathers>);
  Register(EFFECT_ACTORSMOKE, Make<CFxActorSmoke>);
  Register(EFFECT_SPRAY, Make<CFxSpray>);
  Register(EFFECT_BLOODSPRAY, Make<CFxBloodSpray>);
}
