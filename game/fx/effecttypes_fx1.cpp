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
  void* character = extra != nullptr && extra[2] != 0 && FxWeaponHooks.firingCharacter != nullptr
                        ? FxWeaponHooks.firingCharacter(extra[2])
                        : nullptr;
  return new T(definition, transform, lifetime, character);
}
}  // namespace

void RegisterEffectTypesFx1() {
  EffectFactories[EFFECT_SMOKE] = Make<CFxSmoke>;
  EffectFactories[EFFECT_BULLETTRAIL] = Make<CFxBulletTrail>;
  EffectFactories[EFFECT_COLLSMOKE] = Make<CFxCollisionSmoke>;
  EffectFactories[EFFECT_EXPLOSION] = MakeExplosion;
  EffectFactories[EFFECT_ELECEXPLOSION] = Make<CFxElecExplosion>;
  EffectFactories[EFFECT_WEAPONPISTOL] = MakeWeapon<CFxWeaponPistol>;
  EffectFactories[EFFECT_WEAPONSHOTGUN] = MakeWeapon<CFxWeaponShotgun>;
  EffectFactories[EFFECT_WEAPONMACHINEGUN] = MakeWeapon<CFxWeaponMachineGun>;
  EffectFactories[EFFECT_FLOCK] = Make<CFxFlock>;
  EffectFactories[EFFECT_FEATHERS] = Make<CFxFeathers>;
  EffectFactories[EFFECT_ACTORSMOKE] = Make<CFxActorSmoke>;
  EffectFactories[EFFECT_SPRAY] = Make<CFxSpray>;
  EffectFactories[EFFECT_BLOODSPRAY] = Make<CFxBloodSpray>;
}
