// WorldCollidable: what the world sees of an object that collides. The
// sectors' collision lists hold it; the world's queries pick it by its flags,
// categories and box and test its volumes; the world's frame moves it and the
// developer's collision switches draw it. The collision entities of the
// floors above are collidables; the few things only the object itself knows
// (custom volumes, its move, a teleport) it answers through the virtuals.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"

struct ZContact;
class CollisionVolume;
class GameEntity;

// collisionFlags bits.
enum : uint32_t {
  CF_SWEPT = 0x01,       // its moves are tested against the others (else applied freely)
  CF_COLLIDABLE = 0x02,  // other movers collide with it
  CF_MOVING = 0x04,      // updated each frame; a moving obstacle to others
  CF_RAYTEST = 0x08,
  CF_FORCEMOVE = 0x10,   // the next move is tested even when tiny
  CF_PUSHABLE = 0x20,    // movers push it
  CF_DERIVED = 0x40,     // kept for the characters
  CF_SNAPGROUND = 0x80,  // snap to the ground before the next update
};

class WorldCollidable {
 public:
  virtual ~WorldCollidable() = default;

  // The entity that collides (its kind flags and place); never null.
  virtual GameEntity* Entity() = 0;
  // Whether it takes part at all (its level node is enabled).
  virtual bool CollisionEnabled() const = 0;
  // Custom volumes answer these (glass panes); the base finds nothing.
  virtual int32_t CollideRay(const ZVector& /*start*/, const ZVector& /*vector*/, ZContact* /*contacts*/,
                             int32_t /*capacity*/) {
    return 0;
  }
  virtual int32_t CollideSweep(const ZVector& /*start*/, const ZVector& /*movement*/, float /*radius*/,
                               ZContact* /*contacts*/, int32_t /*capacity*/) {
    return 0;
  }
  // Debug drawing of its volumes.
  virtual void DrawCollision() {}
  // Once a frame while it moves (CF_MOVING): the move its controller wants.
  virtual void UpdateCollision() {}
  // A teleport to the position.
  virtual void SetPosition(const ZVector& position) = 0;
  // How far it reaches, or is reached, around its place in the ground plane
  // (pickups and whoever picks them up); 0 for an object without a size.
  virtual float ReachRadius() const { return 0.0f; }

  // As constructed it belongs to no category (COLLIDE_* of worldquery.h) and
  // meets nothing: each kind says what it is.
  uint32_t categoryMask = 0;
  uint32_t collideMask = 0;
  uint32_t filterMask = 0;
  uint32_t collisionFlags = CF_DERIVED | CF_PUSHABLE | CF_SNAPGROUND;
  // Every volume it owns, and those of them that rays and that movers meet.
  std::vector<CollisionVolume*> allVolumes;
  std::vector<CollisionVolume*> rayTestVolumes;
  std::vector<CollisionVolume*> collisionVolumes;
  float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};
};

// The collidable an entity is: null for an entity without the collision kind
// flag (or one that is not a collidable after all).
WorldCollidable* CollidableOf(GameEntity* entity);
