// Action waves: an action area runs its enemies in up to ten numbered waves.
// The area is a sector whose action-mode trigger box is the area node; the
// box's children hold one grouping node per wave for the wave's action points
// ("wave03actionpoints") and one for its characters ("wave03characters").
// The wave operations themselves are ActionPointMode's (actionwave.cpp);
// these are the name rules and the level script's ways in.
#pragma once

#include <cstddef>
#include <cstdint>

class CharacterEntity;
class CTWorldNode;
class TriggerPlane;

// The grouping node's name of a wave (0-9): "wave%sactionpoints" or
// "wave%scharacters" with the number written "0%d".
void FormatWaveNodeName(char* out, size_t capacity, int32_t wave, bool characters);
// Whether a node's name, without regard to case, is the wave's grouping name.
bool IsWaveNode(const CTWorldNode* node, int32_t wave, bool characters);
// The wave a character belongs to (its level property; 0 without one).
int32_t CharacterWaveOf(const CharacterEntity* character);
// Whether a character counts for its wave: an enemy that is part of the action mode.
bool CountsForWave(const CharacterEntity* character);

// The level script's ways in (the stage's level actions and conditions call
// them; each does nothing without a mode).
// "ActivateNewActionModeWaveAction": starts a wave out of turn while waves run.
void LevelActivateActionModeWave(int32_t wave, int32_t deactivateOthers, int32_t hideOthers);
// "FuncOnEnemyTriggerPlaneCrossedChangeToActionMode": while waves run, every
// enabled enemy of the plane's sector under the group node, part of the action
// mode and of a wave not yet started, that crossed the plane since its last
// step goes into Action. Never fires: always false.
int32_t EnemyPlaneCrossedChangeToActionMode(TriggerPlane* plane, CTWorldNode* group);
