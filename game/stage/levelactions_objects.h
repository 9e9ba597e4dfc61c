// The level script's actions and condition on the world's objects: groups of
// nodes switched on and off, damage and explosions, placed effects started
// and stopped, an object's animation, the controlled hero's light, sector
// sprites, and the in-level cut-scenes ("StartCutscene" and the condition
// that waits for a scene's end). The door actions are the doors' own
// (objecthooks_doors.cpp), the set-piece switch the stage flow's.
// Each does nothing where a reference is missing.
#pragma once

#include <cstdint>

class CCutsceneEntity;
class CEffect;
class CTWorld;
class CTWorldNode;
class CTWorldSector;
class GameEntity;

// Every node below the group (depth first: each child's subtree, then the
// child) is switched on / off; the group node itself is left as it is.
void ActivateGroupRecursive(CTWorldNode* group);
void DeactivateGroupRecursive(CTWorldNode* group);
// Damage from the first hero there is (hero 0, else hero 1) to a destructable
// object; others are left alone.
void HitDestructable(GameEntity* object, int32_t damage);
// A blast and its effect at the node, then the sample (range 8000).
void AddLevelExplosion(CTWorldNode* at, uint32_t effectCrc, float radius, int32_t damage, float scale, uint8_t flag,
                       uint32_t sampleCrc);
// The placed effect of an effect entity node (its class names the effect and
// its time); every start is listed, and a stop kills the oldest listed start
// of that node. A node that is missing or has no class logs
// "Submission failure. Bad EffectNode".
void StartPlacedEffect(CTWorldNode* effectNode);
void StopPlacedEffect(CTWorldNode* effectNode);
// How many starts are listed (all, or of one node).
int32_t StartedEffectCount(const CTWorldNode* effectNode = nullptr);
// The level is over: the list lets go of its records.
void ClearStartedEffects();
// Plays an animation of the object's model from its start.
void PlayObjectAnimation(GameEntity* object, uint32_t animationCrc, int32_t loop);
// The light node's direction and colour for the controlled hero (held for
// 100 frames), or its colour alone (blended).
void SetHeroLightDirection(CTWorldNode* light);
void SetHeroLightColour(CTWorldNode* light);
// The first sprite of the sector with that identifier takes the flag.
void EnableSectorSprite(CTWorldSector* sector, uint32_t spriteCrc, int32_t enabled);
// "StartCutscene": the scene of the cut-scene entity found by its CRC in the
// world (a missing one is logged and ignored).
void StartLevelCutscene(CTWorld* world, uint32_t entityCrc, int32_t scene, int32_t waitFlag, int32_t queueNext,
                        int32_t nextScene, int32_t thirdArgument, int32_t fadeIn);
// True when the entity does not exist, or its scene has been started and has ended.
bool CutsceneOver(CTWorld* world, uint32_t entityCrc);
CCutsceneEntity* FindCutsceneEntity(CTWorld* world, uint32_t entityCrc);

// Registers the handlers with the level runtime.
void InstallObjectLevelActions();
