/*
 * Turns an entity into its collidable, checking the kind flag before casting.
 */
#include "game/world/collidable.h"

#include "game/shell/gameentity.h"

WorldCollidable* CollidableOf(GameEntity* entity) {
  if (entity == nullptr || !(entity->kindFlags & EKF_COLLISION)) return nullptr;
  return dynamic_cast<WorldCollidable*>(entity);
}
