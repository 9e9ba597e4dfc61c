// Litter, bullet holes and dropped clips reach the characters and the weapons
// through the links filled in here, and the level world runs them through
// the per-level and per-frame calls below.
#pragma once

// Fills the links of the three systems and the characters' clip and
// bullet-hole hooks (once, with the stage's other handlers).
void InstallLitterHooks();
// When the stage's world is built: the litter system and the bullet holes
// (with their seven textures), the dropped clips made ready.
void CreateLitterSystems();
// When the stage's world ends.
void DestroyLitterSystems();
// In the world's frame: litter after the sectors' entities, bullet holes
// after the blood and mesh decals, dropped clips after the weapons.
void UpdateLitter(float seconds, float ticks);
void UpdateBulletHoles(float seconds);
void UpdateDroppedClips(float seconds);
// In the world's opaque pass: litter and dropped clips with the weapons, the
// bullet holes over the world's blood and mesh decals.
void RenderLitterSystems();
void RenderBulletHoles();
// In the world's second pass: the light falling through bullet holes.
void RenderBulletHolesSecondPass();
