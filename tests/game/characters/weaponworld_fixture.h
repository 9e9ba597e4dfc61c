// A small synthetic collision world for the weapon tests: planes that rays
// meet, each with the surface material a hit reports.
#pragma once

#include <vector>

#include "game/entities/props.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// A plane the rays meet: y = height (a floor, normal up) or x = height (a
// wall, normal -x), with the surface material a hit reports.
class Plane : public CollisionEntity {
 public:
  Plane(bool wall, float at, int32_t material) : CollisionEntity("plane"), wall(wall), at(at), material(material) {}
  int32_t CollideRay(const ZVector& s, const ZVector& v, ZContact* contacts, int32_t capacity) override {
    const float sv = wall ? s.x : s.y, vv = wall ? v.x : v.y;
    if (capacity < 1 || vv == 0.0f) return 0;
    const float t = (at - sv) / vv;
    if (t < 0.0f || t > 1.0f) return 0;
    contacts[0] = ZContact{};
    contacts[0].time = t;
    contacts[0].point = ZVector{s.x + v.x * t, s.y + v.y * t, s.z + v.z * t, 1.0f};
    contacts[0].normal = wall ? ZVector{-1, 0, 0, 0} : ZVector{0, 1, 0, 0};
    contacts[0].materialB = material;
    return 1;
  }
  bool wall;
  float at;
  int32_t material;
};

// Adds a plane to the sector's collision lists; the list owns it.
inline Plane* AddPlane(WorldSectorBaseBase* sector, std::vector<GameEntity*>* owner, bool wall, float at,
                       int32_t material) {
  auto* e = new Plane(wall, at, material);
  e->m_flags |= CTNODE_ENABLED;
  e->categoryMask = COLLIDE_LANDSCAPE;
  e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_CUSTOM;
  v->customOwner = e;
  const float mn[3] = {-10000, -10000, -10000}, mx[3] = {10000, 10000, 10000};
  for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
  e->AddVolume(v, true, true);
  sector->GrowBoxes(mn, mx);
  sector->collision.rayTest.AddUnique(static_cast<WorldCollidable*>(e));
  sector->collision.collidable.AddUnique(static_cast<WorldCollidable*>(e));
  owner->push_back(e);
  return e;
}
