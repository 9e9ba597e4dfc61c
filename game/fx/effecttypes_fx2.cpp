/*
 * Fills five slots of the shared factory table, indexed by effect type, with the functions that
 * make those effects; only empty slots are written, so running the registration again changes
 * nothing.
 */
#include "game/fx/effecttypes_fx2.h"

#include "game/fx/effectmanager.h"
#include "game/fx/fx_bloodstain.h"
#include "game/fx/fx_glint.h"
#include "game/fx/fx_muzzleflash.h"
#include "game/fx/fx_sparks.h"
#include "game/fx/fx_splash.h"

namespace {
// A factory installed before (a test's own, say) stays.
void Register(int32_t type, EffectFactory make) {
  if (EffectFactories[type] == nullptr) EffectFactories[type] = make;
}
}  // namespace

void RegisterEffectTypesFx2() {
  Register(EFFECT_SPARKS, MakeSparks);
  Register(EFFECT_MUZZLEFLASH, MakeMuzzleFlash);
  Register(EFFECT_BLOODSTAIN, MakeBloodStain);
  Register(EFFECT_SPLASH, MakeSplash);
  Register(EFFECT_GLINT, MakeGlint);
}
