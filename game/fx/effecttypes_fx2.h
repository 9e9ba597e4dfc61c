// Registers the self-drawing effect types SPARKS, MUZZLEFLASH, BLOODSTAIN,
// SPLASH and GLINT in the effect manager's type switch.
#pragma once

void RegisterEffectTypesFx2();
