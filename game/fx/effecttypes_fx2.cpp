#include "game/fx/effecttypes_fx2.h"

#include "game/fx/effectmanager.h"
#include "game/fx/fx_bloodstain.h"
#include "game/fx/fx_glint.h"
#include "game/fx/fx_muzzleflash.h"
#include "game/fx/fx_sparks.h"
#include "game/fx/fx_splash.h"

void RegisterEffectTypesFx2() {
  EffectFactories[EFFECT_SPARKS] = MakeSparks;
  EffectFactories[EFFECT_MUZZLEFLASH] = MakeMuzzleFlash;
  EffectFactories[EFFECT_BLOODSTAIN] = MakeBloodStain;
  EffectFactories[EFFECT_SPLASH] = MakeSplash;
  EffectFactories[EFFECT_GLINT] = MakeGlint;
}
