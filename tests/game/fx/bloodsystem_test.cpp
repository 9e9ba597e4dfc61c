// The blood system: spurt sizes by count scale, the pool of 20 and which
// emitter a hit takes, who bleeds when (in view, enemies hit by shotguns, the
// generic entities), the streaks' splat test and splats, the emitter's life
// until the render after it finished, and the death burst.
#include <cmath>
#include <set>
#include <vector>

#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/meshdecals.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// Drives a CBloodSystem against a fake world whose answers the tests control: gInView decides
// which entities are visible, and HitEverything stands in for the collision query of the streaks.
// The fixture makes a fresh system for each test, and the tests then spawn emitters directly or
// through AddHitBlood and AddDamageBurst, and read back flags, counts and particles. The globals
// carry state between a test and the world's callbacks, so SetUp empties the view set and the call
// counter, while gActiveSegments is refilled by each collision call. Emitters stay in use until a
// render follows their end, so tests that count them clear the flags between cases.
std::set<GameEntity*> gInView;
int gCollideCalls = 0;
// Holds the indices from the latest collision call only, in ascending order.
std::vector<int32_t> gActiveSegments;

// Every active segment hits the world at its end.
int32_t HitEverything(const float*, const float*, const BloodSegment* segments, int32_t count, float radius,
                      BloodSegmentHit* hits, int32_t capacity) {
  ++gCollideCalls;
  EXPECT_FLOAT_EQ(radius, 5.0f);
  gActiveSegments.clear();
  int32_t n = 0;
  // Stops at capacity so the caller's hit array is never overrun.
  for (int32_t i = 0; i < count && n < capacity; ++i)
    if (segments[i].active) {
      gActiveSegments.push_back(i);
      hits[n++] = BloodSegmentHit{i, segments[i].end};
    }
  return n;
}

// A floor under everything for the splats.
void Floor(const float*, const float*, uint32_t, int32_t, DecalTriangleVisit visit, void* user) {
  // The normal points up. The triangle below lies at y = -5000 and covers the half with z >= x,
  // the origin being on its long edge; the query's own bounds are ignored.
  const ZVector n{0, 1, 0, 0};
  visit(DecalTriangle{{{-1e5f, -5000, -1e5f, 1}, {-1e5f, -5000, 1e5f, 1}, {1e5f, -5000, 1e5f, 1}}, n, nullptr}, user);
}

class BloodTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    gInView.clear();
    gCollideCalls = 0;
    // Visibility is looked up at the time of the call, so a test changes it by inserting a pointer
    // into gInView.
    world.inView = [](GameEntity* e) { return gInView.count(e) != 0; };
    world.height = [](GameEntity*) { return 180.0f; };
    blood = new CBloodSystem;
    blood->Init();
    enemy.kindFlags |= EKF_CHARACTER | EKF_ENEMY;
    hero.kindFlags |= EKF_CHARACTER | EKF_PLAYER;
    // The bird gets neither the character nor the enemy bit, yet the tests expect it to bleed only
    // in view. The crate gets no bits at all and stands for the generic entity.
    bird.kindFlags |= 0x2000000;
    FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    blood->Shutdown();
    delete blood;
    // Swapping with an empty temporary gives the storage back, which clear() on a vector would
    // keep.
    std::set<GameEntity*>().swap(gInView);
    std::vector<int32_t>().swap(gActiveSegments);
    FxTest::TearDown();
  }
  // The last vector faces against shot, which runs along +Z.
  BloodHit hitOn(GameEntity* e) { return BloodHit{e, ZVector{0, 100, 0, 1}, ZVector{0, 0, -1, 0}}; }

  FakeEffectWorld world;
  CBloodSystem* blood = nullptr;
  GameEntity enemy{"enemy"}, hero{"hero"}, bird{"bird"}, crate{"crate"};
  const ZVector shot{0, 0, 1, 0};
};

TEST_F(BloodTest, TheCountScaleSizesTheMistAndTheStreaks) {
  const struct {
    float scale;
    // The expected counts fit 2 + 2 * scale for the mist and 2 + 3 * scale for the streaks, cut to
    // whole numbers, with the scale held at 1. For 0.75 that is 3.5, so 3, and 4.25, so 4; for 3.0
    // it is 4 and 5.
    int32_t mist, streaks;
  } cases[] = {{0.5f, 3, 3}, {0.75f, 3, 4}, {1.0f, 4, 5}, {1.5f, 4, 5}, {3.0f, 4, 5}, {0.0f, 2, 2}};
  for (const auto& c : cases) {
    CBloodEmitter* e = blood->GetFreeEmitter();
    e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}, c.scale, 1.0f);
    EXPECT_EQ(e->mist.count, c.mist) << c.scale;
    EXPECT_EQ(e->streaks.count, c.streaks) << c.scale;
    EXPECT_EQ(e->streaks.particles[0].gravity, 800.0f);
    const float grow = e->mist.particles[0].words[9];
    // The range is 15 plus or minus an eighth, and it is the same for every count scale.
    EXPECT_GE(grow, 13.125f);
    EXPECT_LE(grow, 16.875f);
  }
  EXPECT_EQ(blood->InUseCount(), 6);
}

TEST_F(BloodTest, TheTwentyFirstHitRestartsTheOldestEmitterTheLaterOnEqualAges) {
  for (int i = 0; i < 20; ++i) {
    blood->GetFreeEmitter()->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}, 1.0f, 1.0f);
    // Slots 0, 3, 6 and so on up to 18 tie at age 9, so the pick among equals must be the last of
    // them.
    blood->emitters[i].age = float(i % 3 == 0 ? 9 : 1);
  }
  EXPECT_EQ(blood->GetFreeEmitter(), &blood->emitters[18]) << "the last of the equal oldest";
  blood->emitters[4].age = 10.0f;
  EXPECT_EQ(blood->GetFreeEmitter(), &blood->emitters[4]);
  // Slot 4 is still the oldest at 10, so this shows that an idle slot is preferred to any age.
  blood->emitters[7].flags = 0;
  EXPECT_EQ(blood->GetFreeEmitter(), &blood->emitters[7]) << "an idle one first";
}

TEST_F(BloodTest, WhoBleedsFromAHit) {
  const struct {
    GameEntity* entity;
    bool inView;
    int32_t weaponKind;
    // An enemy in view gets two emitters for kinds 5 and 21 but one for 0 and -1. The crate bleeds
    // even when it is out of view.
    int32_t emitters;
  } cases[] = {
      {&enemy, false, 0, 0},  {&enemy, true, 0, 1},  {&enemy, true, 5, 2},  {&enemy, true, 21, 2},
      {&enemy, true, -1, 1},  {&hero, true, 6, 1},   {&bird, false, 0, 0},  {&bird, true, 0, 1},
      {&crate, false, 0, 1},  {&crate, true, 20, 1},
  };
  for (const auto& c : cases) {
    // Frees the whole pool, so the count after the hit belongs to this case alone.
    for (CBloodEmitter& e : blood->emitters) e.flags = 0;
    gInView.clear();
    if (c.inView) gInView.insert(c.entity);
    const BloodHit hit = hitOn(c.entity);
    blood->AddHitBlood(nullptr, c.weaponKind, shot, &hit);
    EXPECT_EQ(blood->InUseCount(), c.emitters) << c.entity->kindFlags << " kind " << c.weaponKind;
  }
  for (CBloodEmitter& e : blood->emitters) e.flags = 0;
  blood->AddHitBlood(nullptr, 0, shot, nullptr);
  EXPECT_EQ(blood->InUseCount(), 0) << "no hit record";
}

TEST_F(BloodTest, AlternateStreaksFromTheEndOfTheListTakePartInTheSplatTest) {
  world.collideBlood = HitEverything;
  // Scale 1.0 gives five streaks, so counting back from the last takes 4, 2, 0; scale 0.75 gives
  // four, so 3 and 1. The lists are ascending because the fake scans upwards.
  for (const auto& c : {std::pair<float, std::vector<int32_t>>{1.0f, {0, 2, 4}}, {0.75f, {1, 3}}}) {
    CBloodEmitter* e = blood->GetFreeEmitter();
    e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}, c.first, 1.0f);
    // Without a delay the streaks are already moving in the single update below.
    for (int32_t i = 0; i < e->streaks.count; ++i) e->streaks.particles[i].delay = 0.0f;
    e->Update(0.01f);
    EXPECT_EQ(gActiveSegments, c.second) << c.first;
    for (int32_t i : c.second) EXPECT_EQ(e->streaks.particles[i].life, 0.0f) << "a streak that hits always dies";
  }
}

TEST_F(BloodTest, AStreakThatHitsLeavesASplatWhenItsSizeExceeds25) {
  world.collideBlood = HitEverything;
  FakeMarkableSurfaces surfaces;
  surfaces.decalTriangles = Floor;
  CMeshDecalSystem* decals = new CMeshDecalSystem;
  decals->Init();
  int hits = 0;
  for (int k = 0; k < 20; ++k) {
    // Slots are addressed directly, so each pass uses another emitter and none is restarted.
    CBloodEmitter* e = &blood->emitters[k];
    e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, -1, 0, 0}, 1.0f, 1.0f);
    for (int32_t i = 0; i < e->streaks.count; ++i) e->streaks.particles[i].delay = 0.0f;
    e->Update(0.01f);
    hits += int(gActiveSegments.size());
  }
  // Twenty emitters with three of their five streaks tested each.
  EXPECT_EQ(hits, 60);
  // Sizes vary from streak to streak, so the count is only bracketed: three in four of 60 would be
  // 45, midway between the two bounds.
  EXPECT_GT(decals->pool.used, 30) << "about three in four";
  EXPECT_LT(decals->pool.used, 60) << "the small ones leave none";
  for (int32_t i = 0; i < decals->pool.capacity; ++i)
    if (decals->pool.splats[i].inUse) {
      EXPECT_GT(decals->pool.splats[i].size, 25.0f);
      EXPECT_LE(decals->pool.splats[i].size, 55.0f);
      EXPECT_GE(decals->pool.splats[i].red, 24);
      // The halving is a whole-number division: a red of 25 goes with a green of 12.
      EXPECT_EQ(decals->pool.splats[i].green, decals->pool.splats[i].red / 2);
    }
  decals->Shutdown();
  delete decals;
}

TEST_F(BloodTest, WithoutALevelWorldNothingIsInViewAndNoStreakStrikes) {
  EffectWorld* kept = TheEffectWorld();
  SetEffectWorld(nullptr);
  // The enemy is in the view set, so the missing world alone must account for the empty pool.
  gInView.insert(&enemy);
  const BloodHit hit = hitOn(&enemy);
  blood->AddHitBlood(nullptr, 0, ZVector{0, 0, 1, 0}, &hit);
  blood->AddDamageBurst(&enemy, ZVector{0, 0, -500, 1});
  EXPECT_EQ(blood->InUseCount(), 0) << "no model counts as in view";
  const BloodHit onCrate = hitOn(&crate);
  blood->AddHitBlood(nullptr, 0, ZVector{0, 0, 1, 0}, &onCrate);
  ASSERT_EQ(blood->InUseCount(), 1) << "a crate bleeds unseen";
  // Thirty steps of 0.05 s run the crate's emitter for 1.5 s with no world to ask.
  for (CBloodEmitter& e : blood->emitters)
    if (e.flags & BLOODEMITTER_INUSE)
      for (int i = 0; i < 30; ++i) e.Update(0.05f);
  EXPECT_EQ(gCollideCalls, 0);
  SetEffectWorld(kept);
}

TEST_F(BloodTest, AFinishedEmitterStaysInUseUntilTheNextRender) {
  CBloodEmitter* e = blood->GetFreeEmitter();
  e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}, 1.0f, 1.0f);
  // The limit of 1000 updates, nearly 17 s of frames, keeps the loop finite; the assertion after
  // it tells a real finish from running into the limit.
  int updates = 0;
  while (!(e->flags & BLOODEMITTER_FINISHED) && updates < 1000) blood->Update(), ++updates;
  ASSERT_NE(e->flags & BLOODEMITTER_FINISHED, 0);
  // 180 updates are 3 s, a margin below the 3.75 s, which would be 225 updates.
  EXPECT_GE(updates, 60 * 3) << "streaks live at least 3.75 s";
  EXPECT_EQ(blood->InUseCount(), 1);
  blood->Render();
  EXPECT_EQ(blood->InUseCount(), 0);
}

TEST_F(BloodTest, AKilledCharacterInViewBurstsTenTimes) {
  blood->AddDamageBurst(&enemy, ZVector{0, 0, -500, 1});
  EXPECT_EQ(blood->InUseCount(), 0) << "out of view";
  gInView.insert(&enemy);
  enemy.transform.position = ZVector{0, 0, 0, 1};
  blood->AddDamageBurst(&enemy, ZVector{0, 90, -500, 1});
  EXPECT_EQ(blood->InUseCount(), 10);
  for (int i = 0; i < 10; ++i) {
    const ListParticle& p = blood->emitters[i].mist.particles[0];
    // With the enemy at y = 0 and the fake height of 180, the mist starts between half and full
    // height.
    EXPECT_GE(p.position.y, 90.0f);
    EXPECT_LE(p.position.y, 180.0f);
    EXPECT_GT(p.velocity.z, 0.0f) << "away from the source";
    EXPECT_EQ(blood->emitters[i].mist.count, 4) << "count scale 1.5";
  }
}

TEST_F(BloodTest, TheSpurtIsDrawnWhereItIsAndThePuffsStopGrowingAt400) {
  openDisplay();
  fxview::LookAtOrigin();
  CBloodEmitter* e = blood->GetFreeEmitter();
  e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 0.01f, 0, 0}, 1.0f, 0.0f);  // no speed: the puffs stay put
  for (int32_t i = 0; i < e->mist.count; ++i) e->mist.particles[i].words[3] = 127.0f;
  blood->Update();
  fxview::DrawFrame([&] { blood->Render(); });
  EXPECT_NE(pixel(320, 240), 0u);
  EXPECT_EQ(pixel(20, 20), 0u);
  // No update runs before the next draw, so the size is limited and the growth in words[9] stopped
  // during Render.
  e->mist.particles[0].words[10] = 500.0f;  // past the limit
  fxview::DrawFrame([&] { blood->Render(); });
  const ListParticle& puff = e->mist.particles[0];
  EXPECT_FLOAT_EQ(puff.words[8], 400.0f);
  EXPECT_FLOAT_EQ(puff.words[10], 400.0f);
  EXPECT_FLOAT_EQ(puff.words[9], 0.0f) << "it stops growing";
}

}  // namespace
