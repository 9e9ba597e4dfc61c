/*
 * Passes camera swaps to the actor module and reads an actor's position and the midpoint of its
 * vertical bounds.
 */
#include "engine/effects/effects_actor_seam.h"

#include "engine/actor/zactor.h"

ZCamera* zeSwapActiveCamera(ZCamera* camera) { return zaSetActiveCamera(camera); }

int zeGetActorAnchor(const ZActorInstance* instance, ZVector* position, float* middleHeight) {
  if (!instance) return 0;
  *position = instance->position;
  *middleHeight = (instance->boundsMin[1] + instance->boundsMax[1]) * 0.5f;
  return 1;
}
