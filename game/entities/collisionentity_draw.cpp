// The collision entity's debug drawing of its volumes.
#include <algorithm>

#include "engine/display/zdisplay.h"
#include "game/entities/props.h"
#include "game/world/collisionvolume.h"

void CollisionEntity::DrawCollision() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  // The depth bias is set directly instead of being pushed, so the old value is kept here and
  // written back after the drawing.
  const float bias = zdViewState.depthBias;
  zdSetDepthBias(-0.01f);
  for (CollisionVolume* v : collisionVolumes) v->DrawDebug(255, 0, 0, 32);
  // Volumes in both lists are already drawn in red; blue marks those found in rayTestVolumes
  // alone.
  for (CollisionVolume* v : rayTestVolumes)
    if (std::find(collisionVolumes.begin(), collisionVolumes.end(), v) == collisionVolumes.end())
      v->DrawDebug(0, 0, 255, 32);
  zdSetDepthBias(bias);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}
