// The shot whose damage an entity is taking: the shooter notes it around its
// TakeDamage call, so that objects which react to where and how they were hit
// (a tyre, a window, a body pushed along the shot) can read it. Null hit
// outside such a call: blasts and scripted damage carry none.
#pragma once

#include "engine/kernel/zmaths.h"

struct WorldHit;

struct EntityShot {
  const WorldHit* hit = nullptr;
  ZVector origin{0, 0, 0, 1};  // where the shot started
};
extern EntityShot CurrentEntityShot;

// Notes the shot for the length of one damage call.
class EntityShotScope {
 public:
  EntityShotScope(const WorldHit* hit, const ZVector& origin) { CurrentEntityShot = EntityShot{hit, origin}; }
  ~EntityShotScope() { CurrentEntityShot = EntityShot{}; }
  EntityShotScope(const EntityShotScope&) = delete;
  EntityShotScope& operator=(const EntityShotScope&) = delete;
};
