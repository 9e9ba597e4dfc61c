// The stage's side of the HUD: the main game state makes the HUD and the
// subtitle, scope and goggle managers right after its world (each in its own
// set of the state's overlay manager, hidden at once) with the partner
// locator and the target markers, drives them every frame of play, shows and
// hides them around play, cut-scenes and the pause, and deletes them with the
// world. The hooks through which the hero, the pickups and the speech reach
// them are installed once at start-up.
#pragma once

#include <cstdint>

class CharacterEntity;
class MainGameGameState;
class MainGameWorld;

// Once at start-up (with the stage's handlers).
void InstallStageHud();
// Right after the state has made its world; and before the world goes.
void CreateStageHud(MainGameGameState* state);
void DestroyStageHud();
// Every frame after the world's update (only a running world is driven).
void UpdateStageHud(MainGameWorld* world);
// Shows (play starts) or hides (the stage ends) the HUD and the three sets.
void ShowStageHud(float time);
void HideStageHud(float time);
// A hero's death (either of the two) takes the HUD and its overlays off the
// picture over half a second, once.
void HideStageHudForDeath();
// The HUD's own sets, and the subtitle, scope and goggle sets as a group
// (the developer's "Hide Overlays!" keeps the group off).
void SetStageHudShown(float time, bool show);
void SetStageOverlaysShown(float time, bool show);
// The sniper scope's frame and noise, the gas mask's frame (nothing while the
// stage has none).
void SetStageScopeAlpha(float alpha);
void SetStageGoggleAlpha(float alpha);
// The level's action mode started with a boss: the boss bar with the boss's
// name by its kind.
void ShowStageBossBar(CharacterEntity* boss);
// The world pauses (1) or goes on (0).
void StageHudOnPause(int32_t paused);
