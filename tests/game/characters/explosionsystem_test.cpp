// Explosions: the blast's growth at any frame rate within the clamp, its
// removal the frame after it is full, the 2-second re-hit guard, no damage
// during a cut-scene, what an explosion without damage or without an effect
// still does, walls that shelter, the scorch's size, and which of the world's
// sectors a blast searches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/explosionsystem.h"
#include "game/shell/resourceactor.h"
#include "game/entities/props.h"
#include "game/shell/gamestate.h"
#include "game/fx/fx_explosion.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace {

class Crate : public DestructableEntity {
 public:
  explicit Crate(const ZVector& at) : DestructableEntity("crate") {
    m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    transform.position = at;
    for (int a = 0; a < 3; ++a) {
      const float c = a == 0 ? at.x : a == 1 ? at.y : at.z;
      boundsMin[a] = c - 20.0f;
      boundsMax[a] = c + 20.0f;
    }
  }
  int32_t TakeDamage(float amount, int32_t kind, GameEntity* by) override {
    taken.push_back(amount);
    kinds.push_back(kind);
    source = by;
    return 0;
  }
  std::vector<float> taken;
  std::vector<int32_t> kinds;
  GameEntity* source = nullptr;
};

std::vector<GameEntity*> sNear;
float sNow = 100.0f;
int32_t sShakes = 0, sEffects = 0, sLookAts = 0;
std::vector<float> sScorches;
bool sWall = false;

// A world of the test's own: the candidates near the blast, the clock, a wall
// or none, and counts of what the blast does to the view.
struct RecordingWorld final : ExplosionWorld {
  void GatherEntities(const float*, const float*, std::vector<GameEntity*>* out) override {
    out->insert(out->end(), sNear.begin(), sNear.end());
  }
  float GameTime() override { return sNow; }
  bool LineBlocked(const ZVector&, const ZVector&, GameEntity*) override { return sWall; }
  void Shake(float, float) override { ++sShakes; }
  void StartEffect(uint32_t, const ZVector&, float, uint32_t) override { ++sEffects; }
  void AddScorch(const ZVector&, float size) override { sScorches.push_back(size); }
};
struct CountingWatcher final : BlastWatcher {
  void BlastSeen(const ZVector&) override { ++sLookAts; }
};

class Explosions : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExplosionWorld(&world);
    SetBlastWatcher(&watcher);
    sNear.clear();
    ResetCounts();
    sNow = 100.0f;
    sWall = false;
    savedCutscene = CutsceneActive;
    CutsceneActive = 0;
  }
  void TearDown() override {
    SetExplosionWorld(nullptr);
    SetBlastWatcher(nullptr);
    CutsceneActive = savedCutscene;
  }

  static void ResetCounts() {
    sScorches.clear();
    sShakes = sEffects = sLookAts = 0;
  }
  void Boom(GameEntity* source = nullptr, int32_t damage = 50) {
    system.Explode(source, 0x1234u, ZVector{0, 0, 0, 1}, 500.0f, damage, 1.2f, 0, 0);
  }
  // Updates at a frame-time factor until the list is empty; the frames taken.
  int32_t RunOut(float factor) {
    int32_t frames = 0;
    while (system.blasts.Count() > 0 && frames < 1000) {
      system.Update(factor);
      sNow += factor / 60.0f;
      ++frames;
    }
    return frames;
  }

  RecordingWorld world;
  CountingWatcher watcher;
  int32_t savedCutscene = 0;
  ExplosionSystem system;
};

TEST_F(Explosions, BlastGrowsTwentyUnitsASixtiethAndGoesTheFrameAfterItIsFull) {
  struct Case {
    float factor;
    float afterOne;
    int32_t framesToFull;
  };
  // 500 units: 25 sixtieths whatever the frame rate within the clamp.
  for (const Case c : {Case{1.0f, 20.0f, 25}, Case{0.5f, 10.0f, 50}, Case{2.0f, 40.0f, 13}, Case{4.0f, 80.0f, 7}}) {
    SCOPED_TRACE(c.factor);
    Boom();
    ASSERT_EQ(system.blasts.Count(), 1);
    ExplosionBlast* b = system.blasts[0];
    system.Update(c.factor);
    EXPECT_FLOAT_EQ(b->radius, c.afterOne);
    int32_t frames = 1;
    while (b->active) {
      system.Update(c.factor);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesToFull);
    EXPECT_FLOAT_EQ(b->radius, 500.0f);  // never past the maximum
    EXPECT_EQ(system.blasts.Count(), 1);
    system.Update(c.factor);
    EXPECT_EQ(system.blasts.Count(), 0);
  }
}

TEST_F(Explosions, EntityIsHitOnceThenGuardedForTwoSeconds) {
  Crate crate({100, 0, 0, 1});
  sNear.push_back(&crate);
  GameEntity* thrower = &crate;  // any entity credited with the damage
  Boom(thrower);
  RunOut(1.0f);
  ASSERT_EQ(crate.taken.size(), 1u);  // reached once, not every frame it lies inside
  EXPECT_FLOAT_EQ(crate.taken[0], 50.0f);
  EXPECT_EQ(crate.kinds[0], 1);  // a blast
  EXPECT_EQ(crate.source, thrower);

  // A second explosion one second after the first hit: guarded.
  sNow = system.LastBlastTime(&crate) + 1.0f;
  Boom();
  RunOut(1.0f);
  EXPECT_EQ(crate.taken.size(), 1u);
  // Two seconds after: hit again.
  sNow = system.LastBlastTime(&crate) + 2.0f;
  Boom();
  RunOut(1.0f);
  EXPECT_EQ(crate.taken.size(), 2u);
}

TEST_F(Explosions, BlastSparesWhatItCannotReach) {
  Crate far({900, 0, 0, 1});
  Crate sheltered({100, 0, 0, 1});
  Crate dead({50, 0, 0, 1});
  dead.health = 0.0f;
  sNear = {&far, &dead};
  Boom();
  RunOut(1.0f);
  EXPECT_TRUE(far.taken.empty());
  EXPECT_TRUE(dead.taken.empty());

  sNear = {&sheltered};
  sWall = true;
  Boom();
  RunOut(1.0f);
  EXPECT_TRUE(sheltered.taken.empty());
}

TEST_F(Explosions, NothingIsDamagedWhileACutSceneRuns) {
  Crate crate({100, 0, 0, 1});
  sNear.push_back(&crate);
  CutsceneActive = 1;
  Boom();
  EXPECT_EQ(RunOut(1.0f), 26);  // grows and vanishes as usual
  EXPECT_TRUE(crate.taken.empty());
  EXPECT_LT(system.LastBlastTime(&crate), 0.0f);  // and does not count as a hit
}

TEST_F(Explosions, WhatAnExplosionDoesWithoutDamageOrWithoutEffect) {
  struct Case {
    int32_t damage;
    uint32_t effect;
    int32_t blasts, shakes, effects;
  };
  for (const Case c : {Case{50, 7u, 1, 1, 1}, Case{0, 7u, 0, 0, 1}, Case{50, 0u, 1, 1, 0}}) {
    SCOPED_TRACE(c.damage);
    ResetCounts();
    system.Explode(nullptr, c.effect, ZVector{0, 0, 0, 1}, 500.0f, c.damage, 1.0f, 0, 0);
    EXPECT_EQ(system.blasts.Count(), c.blasts);
    EXPECT_EQ(sShakes, c.shakes);
    EXPECT_EQ(sEffects, c.effects);
    // The scorch and the point of interest come every time.
    EXPECT_EQ(sScorches.size(), 1u);
    EXPECT_EQ(sLookAts, 1);
    RunOut(1.0f);
  }
}

TEST_F(Explosions, ScorchSizeFollowsTheScaleUpToOneAndAHalf) {
  struct Case {
    float scale, size;
  };
  for (const Case c : {Case{1.0f, 200.0f}, Case{1.2f, 240.0f}, Case{1.5f, 300.0f}, Case{3.0f, 300.0f}}) {
    SCOPED_TRACE(c.scale);
    sScorches.clear();
    system.Explode(nullptr, 0, ZVector{0, 0, 0, 1}, 500.0f, 0, c.scale, 0, 0);
    ASSERT_EQ(sScorches.size(), 1u);
    EXPECT_FLOAT_EQ(sScorches[0], c.size);
  }
}

}  // namespace

namespace {

// The flash's light goes, for their next draw, to the models around it that
// are drawn, collide and whose class takes light (any of its three receive
// kinds), and to no other.
// The world's own sectors need the engine the shell's tests start. No world
// of the test's own is handed over: the blast meets the game's (the default),
// with no camera, effect manager or scorch decals about.
class ExplosionsInWorld : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedCutscene = CutsceneActive;
    CutsceneActive = 0;
  }
  void TearDown() override {
    CutsceneActive = savedCutscene;
    ShellTest::TearDown();
  }
  int32_t savedCutscene = 0;
  ExplosionSystem system;
};

TEST_F(ExplosionsInWorld, BlastSearchesTheActiveSectorsItsBoxMeets) {
  // A blast of 500 at the origin; every crate stands in its reach, so only
  // its sector decides whether it is found.
  struct Case {
    const char* what;
    int32_t active, global;
    float lo, hi;  // the sector's overlap box on every axis
    bool hit;
  };
  const Case cases[] = {
      {"around the blast", 1, 0, -50.0f, 50.0f, true},
      {"touching the full blast's box", 1, 0, 500.0f, 900.0f, true},
      {"just beyond it", 1, 0, 500.5f, 900.0f, false},
      {"inactive", 0, 0, -50.0f, 50.0f, false},
      {"kept wherever it is", 1, 1, 5000.0f, 6000.0f, true},
      {"kept but inactive", 0, 1, 5000.0f, 6000.0f, false},
  };
  MainGameWorld* savedWorld = CurrentWorld;
  MainGameWorld world(nullptr, "w_blast");
  std::vector<std::unique_ptr<WorldSectorBaseBase>> sectors;
  std::vector<WorldSectorBaseBase*> table;
  std::vector<std::unique_ptr<Crate>> crates;
  for (const Case& c : cases) {
    sectors.push_back(std::make_unique<WorldSectorBaseBase>("part", nullptr, nullptr));
    WorldSectorBaseBase& s = *sectors.back();
    const float lo[3] = {c.lo, c.lo, c.lo}, hi[3] = {c.hi, c.hi, c.hi};
    s.GrowBoxes(lo, hi);
    s.active = c.active;
    s.global = c.global;
    crates.push_back(std::make_unique<Crate>(ZVector{100, 0, 0, 1}));
    s.entities.push_back(crates.back().get());
    table.push_back(&s);
  }
  world.m_sectors = reinterpret_cast<CTWorldSector**>(table.data());
  world.m_sectorCount = int32_t(table.size());
  CurrentWorld = &world;
  system.Explode(nullptr, 0x1234u, ZVector{0, 0, 0, 1}, 500.0f, 50, 1.2f, 0, 0);
  for (int32_t frames = 0; system.blasts.Count() > 0 && frames < 1000; ++frames) system.Update(1.0f);
  for (size_t i = 0; i < crates.size(); ++i) EXPECT_EQ(!crates[i]->taken.empty(), cases[i].hit) << cases[i].what;

  for (auto& s : sectors) s->entities.clear();
  world.m_sectors = nullptr;
  world.m_sectorCount = 0;
  CurrentWorld = savedWorld;
}

TEST(ExplosionWorld, TheFlashLightsTheDrawnReceiversAroundIt) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  auto* receives = static_cast<texp_CollisionEntity*>(CTCreateEntityClass(36));
  auto* receivesThird = static_cast<texp_CollisionEntity*>(CTCreateEntityClass(36));
  auto* takesNone = static_cast<texp_CollisionEntity*>(CTCreateEntityClass(36));
  ASSERT_NE(receives, nullptr);
  receives->m_recievesShadows = 1;
  receivesThird->m_recievesShadows = 4;
  takesNone->m_recievesShadows = 0;
  ZActor actor{};
  ZActorInstance loaded{};
  loaded.model = &actor;
  ZActorInstance empty{};
  struct Case {
    const char* what;
    ZVector at;
    texp_CollisionEntity* cls;
    uint32_t clearFlags;       // node flags taken away
    uint32_t clearCollision;   // collision flags taken away
    ZActorInstance* instance;
    bool lit;
  } cases[] = {
      {"near", {100, 0, 0, 1}, receives, 0, 0, &loaded, true},
      {"the third receive kind", {0, 0, -300, 1}, receivesThird, 0, 0, &loaded, true},
      {"its box reaching into the light's", {515, 0, 0, 1}, receives, 0, 0, &loaded, true},
      {"too far", {600, 0, 0, 1}, receives, 0, 0, &loaded, false},
      {"a class that takes no light", {100, 0, 0, 1}, takesNone, 0, 0, &loaded, false},
      {"not drawn", {100, 0, 0, 1}, receives, CTNODE_VISIBLE, 0, &loaded, false},
      {"switched off", {100, 0, 0, 1}, receives, CTNODE_ENABLED, 0, &loaded, false},
      {"nothing collides with it", {100, 0, 0, 1}, receives, 0, CF_COLLIDABLE, &loaded, false},
      {"no model", {100, 0, 0, 1}, receives, 0, 0, &empty, false},
  };
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  sector.active = 1;
  std::vector<std::unique_ptr<Crate>> crates;
  for (const Case& c : cases) {
    crates.push_back(std::make_unique<Crate>(c.at));
    Crate& crate = *crates.back();
    crate.m_class = c.cls;
    crate.m_flags &= ~c.clearFlags;
    crate.collisionFlags |= CF_COLLIDABLE;
    crate.collisionFlags &= ~c.clearCollision;
    crate.m_instance = c.instance;
    sector.entities.push_back(&crate);
  }
  WorldSectorBaseBase* sectors[1] = {&sector};
  SetQuerySectors(sectors, 1);
  InitExplosionSystem();
  ExplosionSurroundings* lent = TheExplosionSurroundings();
  ASSERT_NE(lent, nullptr) << "the system lends the flash its models";
  // The effects draw with the system's textures, by slot.
  int fireball = 0;
  TheExplosionSystem->textures[EXPLOSIONTEX_FIREBALL] = reinterpret_cast<ZTexture*>(&fireball);
  EXPECT_EQ(lent->Texture(EXPLOSIONTEX_FIREBALL), reinterpret_cast<ZTexture*>(&fireball));
  EXPECT_EQ(lent->Texture(ExplosionSystem::kTextures), nullptr) << "no such slot";
  EXPECT_EQ(lent->Texture(-1), nullptr);
  TheExplosionSystem->textures[EXPLOSIONTEX_FIREBALL] = nullptr;
  const ExplosionLight light{0, {10, 20, 30, 1}, 120, 60, 0, 0.000166667f, 500.0f};
  lent->LightModels(light);
  for (size_t i = 0; i < crates.size(); ++i) {
    const Crate& crate = *crates[i];
    EXPECT_EQ(crate.lightOverridePending != 0, cases[i].lit) << cases[i].what;
    if (!cases[i].lit) continue;
    const ActorLightParameters& p = crate.lightOverride;
    EXPECT_EQ(p.directional, 0) << "a point light";
    EXPECT_EQ(p.position[0], 10.0f);
    EXPECT_EQ(p.position[1], 20.0f);
    EXPECT_EQ(p.position[2], 30.0f);
    EXPECT_EQ(p.position[3], 1.0f);
    EXPECT_EQ(p.red, 120);
    EXPECT_EQ(p.green, 60);
    EXPECT_EQ(p.blue, 0);
    EXPECT_FLOAT_EQ(p.range, 0.000166667f) << "the engine light fades by the attenuation";
  }
  // An inactive sector is not searched.
  for (auto& crate : crates) crate->lightOverridePending = 0;
  sector.active = 0;
  lent->LightModels(light);
  EXPECT_EQ(crates[0]->lightOverridePending, 0);
  ShutdownExplosionSystem();
  EXPECT_EQ(TheExplosionSurroundings(), nullptr);
  SetQuerySectors(nullptr, 0);
  sector.entities.clear();  // the crates go first; the sector would reach back into them
  for (auto& crate : crates) {
    crate->m_instance = nullptr;
    crate->m_class = nullptr;
  }
  crates.clear();
  delete receives;
  delete receivesThird;
  delete takesNone;
  CTRuntimeShutdown();
}

TEST(ExplosionWorld, AnimationEventsExplodeOnlyWhileTheSystemExists) {
  AnimEventExplosions* const savedExplosions = TheAnimEventExplosions();
  SetAnimEventExplosions(nullptr);
  sNear.clear();
  RecordingWorld world;  // nothing near, no scorch decals, no view
  SetExplosionWorld(&world);
  InitExplosionSystem();
  ASSERT_NE(TheExplosionSystem, nullptr);
  ASSERT_NE(TheAnimEventExplosions(), nullptr);
  TheAnimEventExplosions()->Explode(zkStringCRC("explosion01"), ZVector{0, 0, 0, 1}, 500.0f, 100, 1.0f);
  ASSERT_EQ(TheExplosionSystem->blasts.Count(), 1);
  EXPECT_EQ(TheExplosionSystem->blasts[0]->damage, 100);
  ShutdownExplosionSystem();
  EXPECT_EQ(TheExplosionSystem, nullptr);
  EXPECT_EQ(TheAnimEventExplosions(), nullptr);
  // With no system an explosion is simply not made.
  Explode(nullptr, 1u, ZVector{0, 0, 0, 1}, 500.0f, 50, 1.2f);
  SetAnimEventExplosions(savedExplosions);
  SetExplosionWorld(nullptr);
}

}  // namespace
