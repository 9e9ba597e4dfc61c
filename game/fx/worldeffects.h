// The level world's own effect systems (tracer fire, muzzle flashes, shell
// casings, blood and its mesh decals), made when the world is built and
// gone with it.
// The world calls these in its construction, destruction, update (after the
// sectors' entities, whose shots feed the systems) and its render passes.
#pragma once

// Creates and publishes the systems; a system that cannot be allocated stays
// absent and the shots that would feed it go without.
void CreateWorldEffects();
void DestroyWorldEffects();
// With the published frame time in seconds: the tracers before the level's
// combat systems (a streak fired by a weapon's own update first moves in the
// next frame), the others after them.
void UpdateTracerFire(float frameTime);
void UpdateWorldEffects(float frameTime);
// The world's opaque pass, after the sectors.
void RenderWorldEffectsOpaque();
// The world's second (transparent) pass, before the sectors' fifth pass.
void RenderWorldEffectsSecondPass();
// Before the next scene (the main game state's foreground step): the shadow maps.
void RenderWorldEffectsShadowMaps();
