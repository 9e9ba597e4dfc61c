// Projectiles: flight under gravity and drag, the bounce off a floor, the
// fuse that runs only after the first touch, a grenade in water, the slot
// taken when all are busy, the life after the first touch, and the missile's
// drop and thrust. A flat floor at height 0 stands in for the level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/projectile.h"
#include "game/characters/shotimpact.h"
#include "game/entities/props.h"
#include "game/shell/gamesettings.h"
#include "game/world/worldquery.h"

namespace {

int32_t sFloorMaterial = 1;
std::vector<std::string> sEffects;
std::vector<int32_t> sSounds;

// The floor y = 0, facing up.
int32_t FloorRay(const ZVector& from, const ZVector& to, GameEntity*, WorldHit* hit) {
  if (!(from.y >= 0.0f && to.y < 0.0f)) return 0;
  const float t = from.y / (from.y - to.y);
  *hit = WorldHit{};
  hit->contact.point = ZVector{from.x + (to.x - from.x) * t, 0.0f, from.z + (to.z - from.z) * t, 1.0f};
  hit->contact.normal = ZVector{0, 1, 0, 0};
  hit->contact.materialB = sFloorMaterial;
  return 1;
}

// The projectiles' world: the floor (or nothing to hit), recorded sounds and
// effects, and counted grenade comments.
struct FloorWorld final : ProjectileWorld {
  int32_t RayCast(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) override {
    return floor ? FloorRay(from, to, ignored, hit) : 0;
  }
  int32_t PlaySound(int32_t id, uint32_t, const ZVector&, float) override {
    sSounds.push_back(id);
    return 1;
  }
  void StartEffect(const char* name, const ZVector&, float) override { sEffects.push_back(name); }
  void SayGrenadeBad(GameEntity*) override { ++comments; }
  bool floor = true;
  int32_t comments = 0;
};

// The world the grenades' blasts meet: what lies near, the clock, no walls,
// and nothing drawn.
struct BlastWorld final : ExplosionWorld {
  void GatherEntities(const float*, const float*, std::vector<GameEntity*>* out) override {
    out->insert(out->end(), near.begin(), near.end());
  }
  float GameTime() override { return now; }
  bool LineBlocked(const ZVector&, const ZVector&, GameEntity*) override { return false; }
  void Shake(float, float) override {}
  void StartEffect(uint32_t, const ZVector&, float, uint32_t) override {}
  void AddScorch(const ZVector&, float) override {}
  std::vector<GameEntity*> near;
  float now = 0.0f;
};

class Projectiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProjectileWorld(&world);
    SetExplosionWorld(&blastWorld);
    sFloorMaterial = 1;
    sEffects.clear();
    sSounds.clear();
    savedFrameTime = FrameTime;
    FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    SetProjectileWorld(nullptr);
    SetExplosionWorld(nullptr);
    FrameTime = savedFrameTime;
  }

  static CProjectile* Grenade(CProjectileSystem& s, const ZVector& at, const ZVector& v) {
    const ZQuaternion q{0, 0, 0, 1};
    return s.Spawn(PROJECTILE_GRENADE, at, v, q, nullptr, nullptr, 0);
  }

  FloorWorld world;
  BlastWorld blastWorld;
  float savedFrameTime = 0.0f;
  CProjectileSystem system;
  ExplosionSystem explosions;
};

TEST_F(Projectiles, FlightFollowsGravityAndDragPerSixtieth) {
  world.floor = false;
  CProjectile* p = Grenade(system, {0, 1000, 0, 1}, {10, 0, 0, 0});
  // One step of 2 sixtieths: v += a dt, then drag, then p += v dt + a dt^2/2.
  system.Update(2.0f);
  const float k = 1.0f + (1.0f - std::pow(1.005f, 2.0f));
  EXPECT_NEAR(p->velocity.x, 10.0f * k, 1e-4f);
  EXPECT_NEAR(p->velocity.y, -0.6f * k, 1e-4f);
  EXPECT_NEAR(p->position.x, 20.0f * k, 1e-3f);
  EXPECT_NEAR(p->position.y, 1000.0f - 1.2f * k - 0.6f, 1e-3f);
  EXPECT_EQ(p->touched, 0);
  EXPECT_FLOAT_EQ(p->fuse, 50.0f);  // untouched: the fuse waits
}

TEST_F(Projectiles, BounceMirrorsOutOfTheFloorWithRestitutionAndFriction) {
  CProjectile* p = Grenade(system, {0, 5, 0, 1}, {10, -20, 0, 0});
  p->acceleration = ZVector{0, 0, 0, 0};
  p->drag = 0.0f;
  system.Update(1.0f);
  ASSERT_EQ(p->touched, 1);
  // vn = (0,-20,0), vt = (10,0,0): v - 1.5 vn - 0.3 vt.
  EXPECT_NEAR(p->velocity.x, 7.0f, 1e-4f);
  EXPECT_NEAR(p->velocity.y, 10.0f, 1e-4f);
  // Ended 15 below the floor; mirrored out by (1 + e) x 15.
  EXPECT_NEAR(p->position.y, 7.5f, 1e-4f);
  EXPECT_GT(p->position.y, 0.0f);
  ASSERT_EQ(sSounds.size(), 1u);  // |v|^2 > 25: the bounce is heard
  EXPECT_EQ(sSounds[0], 89);
}

TEST_F(Projectiles, GrenadeExplodesFiftySixtiethsAfterItsFirstTouch) {
  CProjectile* p = Grenade(system, {0, 5, 0, 1}, {0, -10, 0, 0});
  system.Update(1.0f);  // touches the floor
  ASSERT_EQ(p->touched, 1);
  int32_t steps = 0;
  while (p->active && steps < 200) {
    system.Update(1.0f);
    ++steps;
  }
  EXPECT_EQ(steps, 50);
  ASSERT_EQ(explosions.blasts.Count(), 1);
  EXPECT_FLOAT_EQ(explosions.blasts[0]->maxRadius, 500.0f);
  EXPECT_EQ(explosions.blasts[0]->damage, 50);
  EXPECT_EQ(sSounds.back(), 88);
}

TEST_F(Projectiles, GrenadeInWaterSplashesAndNeverExplodes) {
  for (int32_t water : {10, 45}) {
    SCOPED_TRACE(water);
    sFloorMaterial = water;
    sEffects.clear();
    CProjectile* p = Grenade(system, {0, 5, 0, 1}, {0, -10, 0, 0});
    for (int32_t i = 0; i < 80 && p->active; ++i) system.Update(1.0f);
    EXPECT_FALSE(p->active);
    EXPECT_NE(p->flags & PROJ_NO_EXPLOSION, 0u);
    ASSERT_FALSE(sEffects.empty());
    EXPECT_EQ(sEffects[0], "bulletsplash");
    EXPECT_EQ(explosions.blasts.Count(), 0);
  }
}

TEST_F(Projectiles, UnderwaterBulletFreesItsSlotHundredSixtiethsAfterTouching) {
  const ZQuaternion q{0, 0, 0, 1};
  CProjectile* p = system.Spawn(PROJECTILE_UNDERWATER_BULLET, {0, 5, 0, 1}, {0, -10, 0, 0}, q, nullptr, nullptr, 0);
  system.Update(1.0f);
  ASSERT_EQ(p->touched, 1);
  int32_t steps = 0;
  while (p->active && steps < 300) {
    system.Update(1.0f);
    ++steps;
  }
  EXPECT_EQ(steps, 100);
  EXPECT_EQ(explosions.blasts.Count(), 0);
}

TEST_F(Projectiles, LaunchTakesTheFirstFreeSlotElseTheOneWithLeastLife) {
  world.floor = false;
  for (int32_t i = 0; i < CProjectileSystem::kSlots; ++i) Grenade(system, {0, 1000, 0, 1}, {0, 0, 0, 0});
  // All flying and untouched, all lives 1000: the first of equals.
  EXPECT_EQ(Grenade(system, {0, 1000, 0, 1}, {0, 0, 0, 0}), &system.slots[0]);
  system.slots[7].life = 3.0f;
  EXPECT_EQ(system.GetFreeSlot(), &system.slots[7]);
  system.slots[31].active = 0;
  EXPECT_EQ(system.GetFreeSlot(), &system.slots[31]);
  // A kind without a record of its own leaves the slot free at once.
  const ZQuaternion q{0, 0, 0, 1};
  EXPECT_EQ(system.Spawn(PROJECTILE_NONE, {0, 0, 0, 1}, {0, 0, 0, 0}, q, nullptr, nullptr, 0)->active, 0);
}

TEST_F(Projectiles, MissileDropsForHalfASecondThenThrustsAlongItsNose) {
  world.floor = false;
  const ZQuaternion q{0, 0, 0, 1};  // nose along -Z
  CProjectile* p = system.Spawn(PROJECTILE_MISSILE, {0, 1000, 0, 1}, {0, 0, 0, 0}, q, nullptr, nullptr, 1);
  for (int32_t i = 0; i < 29; ++i) system.Update(1.0f);  // not yet half a second
  EXPECT_EQ(p->guidance, 1);
  EXPECT_LT(p->velocity.y, 0.0f);
  for (int32_t i = 0; i < 2 && p->guidance == 1; ++i) system.Update(1.0f);
  EXPECT_EQ(p->guidance, 2);
  EXPECT_FLOAT_EQ(p->velocity.y, 0.0f);  // stopped dead
  system.Update(1.0f);
  system.Update(1.0f);
  EXPECT_LT(p->velocity.z, 0.0f);
  EXPECT_NEAR(p->velocity.y, 0.0f, 1e-6f);
}

}  // namespace

namespace {

class Barrel : public DestructableEntity {
 public:
  Barrel() : DestructableEntity("barrel") {
    m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    for (int a = 0; a < 3; ++a) boundsMin[a] = -20.0f, boundsMax[a] = 20.0f;
    boundsMin[0] += 200.0f, boundsMax[0] += 200.0f;
  }
  int32_t TakeDamage(float amount, int32_t, GameEntity* by) override {
    taken += amount;
    source = by;
    return 0;
  }
  float taken = 0.0f;
  GameEntity* source = nullptr;
};

TEST_F(Projectiles, DetonationBlastsWhatLiesNearAndCreditsTheThrower) {
  Barrel barrel, thrower;
  blastWorld.near = {&barrel};
  blastWorld.now = 10.0f;
  const ZQuaternion q{0, 0, 0, 1};
  CProjectile* p = system.Spawn(PROJECTILE_GRENADE, {0, 5, 0, 1}, {0, -10, 0, 0}, q, &thrower, nullptr, 0);
  for (int32_t i = 0; i < 80 && p->active; ++i) system.Update(1.0f);
  ASSERT_FALSE(p->active);
  for (int32_t i = 0; i < 30; ++i) explosions.Update(1.0f);
  EXPECT_FLOAT_EQ(barrel.taken, 50.0f);
  EXPECT_EQ(barrel.source, &thrower);
}

TEST(ProjectileWorld, EntryPointsMakeTheSystemAndLetBulletsIntoWater) {
  EXPECT_FALSE(SpawnWaterTrail({0, 0, 0, 1}, {0, -10, 0, 0})) << "no system, no trail";
  InitProjectileSystem();
  ASSERT_NE(TheProjectileSystem, nullptr);
  EXPECT_TRUE(SpawnWaterTrail({0, 0, 0, 1}, {0, -10, 0, 0}));
  EXPECT_EQ(TheProjectileSystem->slots[0].kind, PROJECTILE_UNDERWATER_BULLET);
  ShutdownProjectileSystem();
  EXPECT_EQ(TheProjectileSystem, nullptr);
  EXPECT_FALSE(SpawnWaterTrail({0, 0, 0, 1}, {0, -10, 0, 0}));
}

}  // namespace
