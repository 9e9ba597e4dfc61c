/*
 * Puts scripted surfaces and walls into one active sector as collision entities, so that the
 * game's own ray queries can run against a world made of a few functions and planes. floor is
 * built on surface, and surface and wall both pass through add, which enters the entity in the
 * sector's lists and records it for clearWorld to delete. SetUp must have run before anything is
 * added, since add needs the sector.
 */
#include "pathgrid_world.h"

#include "game/world/collisionvolume.h"

namespace pathtest {
namespace {

constexpr float kFar = 100000.0f;

class Surface : public CollisionEntity {
 public:
  explicit Surface(SurfaceFunction f) : CollisionEntity("surface"), answer(std::move(f)) {}
  int32_t CollideRay(const ZVector& s, const ZVector& v, ZContact* contacts, int32_t capacity) override {
    // Only rays going straight down are answered.
    if (capacity < 1 || v.y >= 0.0f || v.x != 0.0f || v.z != 0.0f) return 0;
    ZVector hit{};
    if (!answer(s.x, s.z, &hit)) return 0;
    // Time is the fraction of v travelled: from y = 10 with v.y = -20, a surface at 0 gives 0.5.
    const float t = (s.y - hit.y) / -v.y;
    if (t < 0.0f || t > 1.0f) return 0;
    contacts[0] = ZContact{};
    contacts[0].time = t;
    // The point is the script's, which may lie beside the ray.
    contacts[0].point = ZVector{hit.x, hit.y, hit.z, 1.0f};
    contacts[0].normal = ZVector{0, 1, 0, 0};
    return 1;
  }
  SurfaceFunction answer;
};

class Wall : public CollisionEntity {
 public:
  Wall(float x, float z0, float z1) : CollisionEntity("wall"), planeX(x), minZ(z0), maxZ(z1) {}
  int32_t CollideRay(const ZVector& s, const ZVector& v, ZContact* contacts, int32_t capacity) override {
    if (capacity < 1 || v.x == 0.0f) return 0;
    const float t = (planeX - s.x) / v.x;
    if (t < 0.0f || t > 1.0f) return 0;
    const float z = s.z + v.z * t;
    if (z < minZ || z > maxZ) return 0;
    contacts[0] = ZContact{};
    contacts[0].time = t;
    contacts[0].point = ZVector{planeX, s.y + v.y * t, z, 1.0f};
    // The normal faces the side the ray came from.
    contacts[0].normal = ZVector{v.x > 0 ? -1.0f : 1.0f, 0, 0, 0};
    return 1;
  }
  float planeX, minZ, maxZ;
};

}  // namespace

void RayWorld::SetUp() {
  ShellTest::SetUp();
  sector_ = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
  sector_->active = 1;
  sectors_[0] = sector_.get();
  SetQuerySectors(sectors_, 1);
}

void RayWorld::TearDown() {
  // The queries let go of the sector before it dies, and clearWorld still needs it.
  SetQuerySectors(nullptr, 0);
  clearWorld();
  sector_.reset();
  ShellTest::TearDown();
}

void RayWorld::clearWorld() {
  for (CollisionEntity* e : entities_) {
    sector_->collision.rayTest.Remove(e);
    sector_->collision.collidable.Remove(e);
    delete e;
  }
  entities_.clear();
}

CollisionEntity* RayWorld::add(CollisionEntity* e, uint32_t kind) {
  e->m_flags |= CTNODE_ENABLED;
  e->categoryMask = kind;
  e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_CUSTOM;
  v->geometryKind = -1;
  // Boxes this large keep box tests from ruling the entity out.
  v->BoxMin() = ZVector{-kFar, -kFar, -kFar, 1};
  v->BoxMax() = ZVector{kFar, kFar, kFar, 1};
  const float mn[3] = {-kFar, -kFar, -kFar}, mx[3] = {kFar, kFar, kFar};
  for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
  v->customOwner = e;
  e->AddVolume(v, true, true);
  sector_->GrowBoxes(mn, mx);
  sector_->collision.rayTest.AddUnique(e);
  sector_->collision.collidable.AddUnique(e);
  entities_.push_back(e);
  return e;
}

void RayWorld::floor(float y, float x0, float x1, float z0, float z1) {
  // Captures by value, because the function outlives this call.
  surface([=](float x, float z, ZVector* hit) {
    if (x < x0 || x > x1 || z < z0 || z > z1) return false;
    *hit = ZVector{x, y, z, 1.0f};
    return true;
  });
}

void RayWorld::surface(SurfaceFunction answer) { add(new Surface(std::move(answer)), COLLIDE_LANDSCAPE); }

void RayWorld::wall(float x, float z0, float z1, uint32_t kind) { add(new Wall(x, z0, z1), kind); }

}  // namespace pathtest
