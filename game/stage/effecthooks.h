// Links the weapon effects (muzzle flashes, tracers, shell casings) to the
// characters, their weapons and the world.
#pragma once

void InstallEffectHooks();
// The characters' shadow casters and the casters' view of the world (called by InstallEffectHooks).
void InstallShadowHooks();
// Blood, the colliding particles, the emitters and the casings' light (called by InstallEffectHooks).
void InstallWorldEffectHooks();
// Lets go of what the world's effect links keep between calls (the level ends).
void FreeWorldEffectCaches();
