// Fire bombs: the flight at a fixed speed, the burst with its five fires
// (resting on a prop over the ground), a direct hit on the controlled hero,
// the burn chance under a fixed seed, the ninth bomb ending the burning one
// with least time left (never a flying one), a bomb that meets nothing, and
// the world's end stopping every loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/firebomb.h"
#include "game/entities/props.h"
#include "game/fx/effecttransform.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "tests/game/characters/controlled_hero.h"

namespace {

class Person : public DestructableEntity {
 public:
  explicit Person(const ZVector& at) : DestructableEntity("person") {
    m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    kindFlags |= EKF_ENEMY;
    transform.position = at;
  }
  int32_t TakeDamage(float amount, int32_t, GameEntity*) override {
    taken += amount;
    ++hits;
    return 0;
  }
  float taken = 0.0f;
  int32_t hits = 0;
};

// The controlled hero, who counts what he takes.
class Hero : public TestHero {
 public:
  Hero() : TestHero("dresko", CK_DRESKO) {}
  int32_t TakeDamage(float amount, int32_t, GameEntity*) override {
    taken += amount;
    return 0;
  }
  float taken = 0.0f;
};

float sFloor = 0.0f;  // the floor's height; every ray meets it
WorldCollidable* sHitEntity = nullptr;
std::vector<std::string> sEffects;
std::vector<ZVector> sEffectsAt;
std::vector<uint32_t> sSounds;
int32_t sVoices = 0, sStopped = 0, sShutdown = 0;
std::vector<GameEntity*> sNear;

int32_t FloorRay(const ZVector& from, const ZVector& to, GameEntity*, WorldHit* hit) {
  if (!(from.y >= sFloor && to.y < sFloor)) return 0;
  const float t = (from.y - sFloor) / (from.y - to.y);
  *hit = WorldHit{};
  hit->entity = sHitEntity;
  hit->contact.point = ZVector{from.x + (to.x - from.x) * t, sFloor, from.z + (to.z - from.z) * t, 1.0f};
  hit->contact.normal = ZVector{0, 1, 0, 0};
  return 1;
}

constexpr EffectHandle kSomeEffect{0, 1};

// The bombs' world: a floor every ray meets, recorded sounds and effects,
// the floor as the ground (or the world's own ground query) and the
// characters the test puts near.
struct FloorWorld final : FireBombWorld {
  int32_t RayCast(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) override {
    return FloorRay(from, to, ignored, hit);
  }
  int32_t PlaySound(int32_t, uint32_t crc, const ZVector&, int32_t loop) override {
    sSounds.push_back(crc);
    return loop ? ++sVoices : 0;
  }
  void StopVoice(int32_t) override { ++sStopped; }
  EffectHandle StartEffect(const char* name, const ZVector& at, float) override {
    sEffects.push_back(name);
    sEffectsAt.push_back(at);
    return kSomeEffect;
  }
  void ShutdownEffect(EffectHandle) override { ++sShutdown; }
  bool GroundHeight(const ZVector& at, float* h) override {
    if (worldGround) {
      const float ground = FindGroundHeight(at);
      if (ground == -1.0f) return false;
      *h = ground;
      return true;
    }
    *h = sFloor;
    return true;
  }
  void GatherCharacters(const float*, const float*, std::vector<GameEntity*>* out) override {
    out->insert(out->end(), sNear.begin(), sNear.end());
  }
  bool worldGround = false;
};

class FireBombs : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFireBombWorld(&world);
    SeatControlledHero(nullptr);
    sFloor = 0.0f;
    sHitEntity = nullptr;
    sEffects.clear();
    sEffectsAt.clear();
    sSounds.clear();
    sVoices = sStopped = sShutdown = 0;
    sNear.clear();
    savedSeed = zRandomSeed;
  }
  void TearDown() override {
    system.Clear();
    SetFireBombWorld(nullptr);
    SeatControlledHero(nullptr);
    zRandomSeed = savedSeed;
  }

  // A bomb thrown level from 100 units up.
  int32_t Throw(float flightTime = 20.0f) {
    auto* source = new CFixedEffectTransform(ZVector{0, 100, 0, 1});
    return system.Throw(flightTime, source, ZVector{0, 0, 0, 1}, ZVector{1, -7, 0, 0}, nullptr, 0, 0.0f);
  }
  // Until every live bomb burns.
  void LandAll() {
    for (int32_t i = 0; i < 100; ++i) system.Update(1.0f / 60.0f);
  }

  FloorWorld world;
  uint32_t savedSeed = 1;
  CMolatovSystem system;
};

TEST_F(FireBombs, FliesAtFixedSpeedBendingDownThenBurstsIntoFiveFires) {
  sFloor = -1.0e6f;  // nothing in the way for now
  ASSERT_EQ(Throw(), 1);
  CMolatovBomb* b = system.bombs[0];
  // (1, -7 + 7, 0) normalised, then the given upward part 0.
  EXPECT_FLOAT_EQ(b->direction.x, 1.0f);
  EXPECT_FLOAT_EQ(b->direction.y, 0.0f);
  const ZVector before = b->pose.position;
  system.Update(0.1f);
  const ZVector& after = b->pose.position;
  const float moved = std::sqrt((after.x - before.x) * (after.x - before.x) + (after.y - before.y) * (after.y - before.y));
  EXPECT_NEAR(moved, 131.25f, 1e-2f);  // 1312.5 units a second
  EXPECT_LT(after.y, before.y);         // bending down

  sFloor = 0.0f;
  for (int32_t i = 0; i < 100 && b->state == CMolatovBomb::FLYING; ++i) system.Update(0.1f);
  ASSERT_EQ(b->state, CMolatovBomb::BURNING);
  EXPECT_FLOAT_EQ(b->timer, 20.0f);
  int32_t fires = 0, smokes = 0;
  for (const std::string& e : sEffects) fires += e == "Tavofire1", smokes += e == "Tavofiresmoke";
  EXPECT_EQ(fires, 5);
  EXPECT_EQ(smokes, 5);
  EXPECT_EQ(sEffects[0], "molotov");
}

// A wide slab of a collision kind, its top at y = top, in the query sector.
CollisionEntity* Slab(WorldSectorBaseBase* sector, float top, uint32_t kind) {
  auto* e = new CollisionEntity("slab");
  e->m_flags |= CTNODE_ENABLED;
  e->categoryMask = kind;
  e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_AABOX;
  v->geometryKind = ZBODYTYPE_AABOX;
  const float mn[3] = {-10000, top - 20.0f, -10000}, mx[3] = {10000, top, 10000};
  v->BoxMin() = ZVector{mn[0], mn[1], mn[2], 1};
  v->BoxMax() = ZVector{mx[0], mx[1], mx[2], 1};
  for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
  e->AddVolume(v, true, true);
  sector->GrowBoxes(mn, mx);
  sector->collision.rayTest.AddUnique(e);
  sector->collision.collidable.AddUnique(e);
  return e;
}

TEST_F(FireBombs, TheFiresSettleOnAPropOverTheGroundNotThroughIt) {
  // The world's own ground query: a crate's top at the burst's height over
  // the landscape 200 below; the fires rest on the crate.
  world.worldGround = true;
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  sector.active = 1;
  WorldSectorBaseBase* sectors[1] = {&sector};
  SetQuerySectors(sectors, 1);
  CollisionEntity* landscape = Slab(&sector, -200.0f, COLLIDE_LANDSCAPE);
  CollisionEntity* crate = Slab(&sector, 0.0f, COLLIDE_PROPS);
  Throw();
  LandAll();
  ASSERT_EQ(system.bombs[0]->state, CMolatovBomb::BURNING);
  int32_t fires = 0;
  for (size_t i = 0; i < sEffects.size(); ++i) {
    if (sEffects[i] != "Tavofire1") continue;
    ++fires;
    EXPECT_FLOAT_EQ(sEffectsAt[i].y, 0.0f) << i;
  }
  EXPECT_EQ(fires, 5);
  system.Clear();
  SetQuerySectors(nullptr, 0);
  sector.collision.rayTest.Remove(landscape);
  sector.collision.rayTest.Remove(crate);
  sector.collision.collidable.Remove(landscape);
  sector.collision.collidable.Remove(crate);
  delete landscape;
  delete crate;
}

TEST_F(FireBombs, DirectHitOnTheControlledHeroHurtsAndStillBursts) {
  Hero hero;
  SeatControlledHero(&hero);
  sHitEntity = &hero;
  Throw();
  LandAll();
  EXPECT_FLOAT_EQ(hero.taken, 30.0f);
  ASSERT_EQ(system.bombs.Count(), 1);
  EXPECT_EQ(system.bombs[0]->state, CMolatovBomb::BURNING);
}

TEST_F(FireBombs, BurnChanceUnderAFixedSeed) {
  Throw();
  LandAll();
  ASSERT_EQ(system.bombs[0]->state, CMolatovBomb::BURNING);
  const ZVector fire = system.bombs[0]->pose.position;
  Person inside({fire.x + 100.0f, fire.y, fire.z, 1});
  Person outside({fire.x + 300.0f, fire.y, fire.z, 1});
  Person dead({fire.x, fire.y, fire.z, 1});
  dead.health = 0.0f;
  sNear = {&inside, &outside, &dead};
  // The draws the burn makes: one per character in reach, r / 32767 < 0.45.
  zSetRandomSeed(1234);
  int32_t expected = 0;
  for (int32_t i = 0; i < 1000; ++i) expected += float(zRandom()) / 32767.0f < 0.45f;
  zSetRandomSeed(1234);
  for (int32_t i = 0; i < 1000; ++i) system.Update(0.001f);
  EXPECT_EQ(inside.hits, expected);
  EXPECT_FLOAT_EQ(inside.taken, 2.0f * float(expected));
  EXPECT_NEAR(inside.taken / 1000.0f, 0.9f, 0.1f);  // about 2 x 0.45 a frame
  EXPECT_EQ(outside.hits, 0);
  EXPECT_EQ(dead.hits, 0);
}

TEST_F(FireBombs, NinthBombEndsTheBurningOneWithLeastTimeLeft) {
  for (int32_t i = 0; i < 8; ++i) {
    Throw();
    LandAll();
  }
  ASSERT_EQ(system.liveBombs, 8);
  // Thrown first, it has the least burn time left; the other seven stay.
  std::vector<CMolatovBomb*> others;
  for (int32_t i = 1; i < 8; ++i) others.push_back(system.bombs[i]);
  const int32_t loops = sVoices;
  Throw();
  EXPECT_EQ(system.liveBombs, 8);
  ASSERT_EQ(system.bombs.Count(), 8);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(system.bombs[i], others[size_t(i)]);
  EXPECT_EQ(system.bombs[7]->state, CMolatovBomb::FLYING);
  EXPECT_EQ(sStopped, 1);       // its burning loop
  EXPECT_EQ(sShutdown, 10);     // its five fires and five smokes
  EXPECT_EQ(loops, 8);
}

TEST_F(FireBombs, NinthBombWhileEightFlyEndsNone) {
  sFloor = -1.0e6f;
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(Throw(), 1);
  EXPECT_EQ(system.liveBombs, 9);
  EXPECT_EQ(system.bombs.Count(), 9);
}

TEST_F(FireBombs, BombThatMeetsNothingVanishesWhenItsFlightTimeRunsOut) {
  sFloor = -1.0e6f;
  Throw(0.45f);
  for (int32_t i = 0; i < 4; ++i) system.Update(0.1f);
  EXPECT_EQ(system.bombs.Count(), 1);
  system.Update(0.1f);
  EXPECT_EQ(system.bombs.Count(), 0);
  EXPECT_EQ(system.liveBombs, 0);
  EXPECT_TRUE(sEffects.empty());  // no burst
}

TEST_F(FireBombs, WorldsEndStopsTheLoopOfEveryBombStillBurning) {
  for (int32_t i = 0; i < 3; ++i) Throw();
  LandAll();
  ASSERT_EQ(sVoices, 3);
  system.Clear();
  EXPECT_EQ(sStopped, 3);
  EXPECT_EQ(sShutdown, 30);
  EXPECT_EQ(system.bombs.Count(), 0);
  EXPECT_EQ(system.liveBombs, 0);
  // The list's storage goes too: the system outlives the engine heap it
  // came from, whose shutdown would find it still held.
  EXPECT_LE(system.bombs.Capacity(), 1);
}

}  // namespace
