// A glass entity on a generated window model: its panes come from the
// model's child nodes, shots crack and break them, the score and the health
// follow the broken panes, and a sector that leaves and comes back brings
// the cracks back (silently) and leaves broken panes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <memory>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/explosionsystem.h"
#include "game/entities/entityshot.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/entities/shatterentity.h"
#include "game/entities/vehicle.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "floor_fixture.h"
#include "shell_fixture.h"
#include "tools/demodata/demo_glass.h"

namespace {

using worldtest::FloorTest;
int32_t sScore = 0;

// Counts the score; nobody is the controlled hero.
class ScoreCountingBreakage final : public BreakageSurroundings {
 public:
  bool IsControlledHero(const GameEntity*) override { return false; }
  void AddScore(int32_t points) override { sScore += points; }
};
ScoreCountingBreakage sScoreCounting;

class GlassEntityTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameFactor = 1.0f;
    zSetRandomSeed(1);
    sScore = 0;
    SetBreakageSurroundings(&sScoreCounting);
  }
  void TearDown() override {
    SetBreakageSurroundings(nullptr);
    if (window != nullptr) {
      window->m_instance = nullptr;
      window->m_class = nullptr;
      delete window;
    }
    if (instance != nullptr) zaDeleteActorInstance(instance);
    if (block != nullptr) zkHeapFree(block);
    ShellTest::TearDown();
  }
  // A window of `panes` panes worth 30 points, bound as its sector would bind it.
  void Make(int panes) {
    const assetkit::Bytes image = demodata::DemoWindowModel(panes).Build();
    block = zkHeapAlloc(uint32_t(image.size() + 1), "glass test", __LINE__, 0);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
    instance = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block), 1, __FILE__, __LINE__);
    ASSERT_NE(instance, nullptr);
    cls.m_cost = 30;
    cls.m_health = 1;
    cls.m_allowDecals = 1;
    cls.m_visibleWhenDead = 1;
    window = new GlassEntity("window");
    window->m_class = &cls;
    window->m_instance = instance;
    window->maxHealth = 1.0f;
    window->BuildPanes();
  }
  // A shot at pane i from in front, each a little higher than the last (a
  // crack within 2.5 of another is not a new one).
  int32_t Shoot(int i) {
    const float w = demodata::DemoGlassLayout::kPaneHi[0] - demodata::DemoGlassLayout::kPaneLo[0];
    const ZVector at{demodata::DemoGlassLayout::kPaneLo[0] + w * (float(i) + 0.5f), 120.0f + 10.0f * float(shots++), 0, 1};
    return window->ShotPane(nullptr, ZVector{at.x, at.y, -300, 1}, at, i, 0);
  }
  // The sector goes and comes back.
  void Stream() {
    window->DeletePanes();
    window->BuildPanes();
  }

  texp_GlassEntity cls;
  void* block = nullptr;
  ZActorInstance* instance = nullptr;
  GlassEntity* window = nullptr;
  GlassTextureSet set;
  int shots = 0;
};

TEST_F(GlassEntityTest, EachChildNodeIsAPaneThatAShotFinds) {
  Make(3);
  ASSERT_EQ(window->panes.size(), 3u);
  ASSERT_EQ(window->paneRecords.size(), 3u);
  ASSERT_NE(window->glassVolume, nullptr);
  ZContact contacts[4];
  // A ray through the middle pane (x 100 to 300) meets it, named by its index.
  const int32_t n = window->CollideRay(ZVector{200, 150, -100, 1}, ZVector{0, 0, 200, 0}, contacts, 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(contacts[0].triangleB, 1);
  EXPECT_NEAR(contacts[0].point.z, 0.0f, 1e-3f);
  EXPECT_NEAR(contacts[0].time, 0.5f, 1e-3f);
}

TEST_F(GlassEntityTest, ScoreAndHealthFollowTheBrokenPanes) {
  Make(3);
  struct Shot {
    int pane;
    int32_t score, health, destroyed;
  } shots[] = {
      {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 10, 1, 0},   // two cracks, then it breaks
      {1, 10, 1, 0}, {1, 10, 1, 0}, {1, 20, 1, 0},
      {2, 20, 1, 0}, {2, 20, 1, 0}, {2, 30, 0, 1},  // the last pane: health 0, destroyed
  };
  for (const Shot& s : shots) {
    Shoot(s.pane);
    EXPECT_EQ(sScore, s.score) << "pane " << s.pane;
    EXPECT_EQ(cls.m_health, s.health) << "pane " << s.pane;
    EXPECT_EQ(window->destroyed, s.destroyed) << "pane " << s.pane;
  }
  EXPECT_EQ(Shoot(0), 0) << "a dead window takes no more shots";
}

// The score of what breaks goes to the surroundings the stage handed over,
// and without them to the stage's statistics, never to both.
TEST_F(GlassEntityTest, TheBreakageScoreGoesToTheSurroundingsOrElseTheStatistics) {
  const int32_t before = GameStatsRecords[0].words[0];
  AddBreakageScore(7);
  EXPECT_EQ(sScore, 7);
  EXPECT_EQ(GameStatsRecords[0].words[0], before);
  SetBreakageSurroundings(nullptr);
  AddBreakageScore(5);
  EXPECT_EQ(sScore, 7);
  EXPECT_EQ(GameStatsRecords[0].words[0], before + 5);
  GameStatsRecords[0].words[0] = before;
}

TEST_F(GlassEntityTest, AReturningSectorBringsCracksBackAndLeavesBrokenPanesOut) {
  Make(2);
  Shoot(0);
  Shoot(0);
  EXPECT_EQ(window->panes[0]->crackCount, 2);
  Shoot(1), Shoot(1), Shoot(1);
  ASSERT_TRUE(window->panes[1]->broken);
  Stream();
  ASSERT_EQ(window->panes.size(), 1u) << "the broken pane does not come back";
  EXPECT_EQ(window->panes[0]->paneIndex, 0);
  EXPECT_EQ(window->panes[0]->crackCount, 2) << "its cracks are replayed";
  EXPECT_FALSE(window->panes[0]->broken);
  EXPECT_EQ(window->paneRecords.size(), 2u);
  // The next shot breaks it: its record still knows its two cracks.
  Shoot(0);
  EXPECT_TRUE(window->panes[0]->broken);
  EXPECT_EQ(cls.m_health, 0);
}

TEST_F(GlassEntityTest, ABlastBreaksEveryIntactPaneAndLeavesTheHealth) {
  Make(3);
  Shoot(0);
  window->TakeDamage(50.0f, 1, nullptr);
  for (GlassSystem* p : window->panes) EXPECT_TRUE(p->broken);
  for (const GlassPaneRecord& r : window->paneRecords) EXPECT_EQ(r.intact, 0);
  EXPECT_EQ(cls.m_health, 1) << "the blast does not recount the health";
  EXPECT_EQ(sScore, 0);
}

// An explosion reaches the glass by its panes, not by the entity's box: a
// blast that fills the frame's depth in front of the panes leaves them whole;
// one whose sphere touches a pane breaks every intact pane.
TEST_F(GlassEntityTest, ABlastBreaksTheGlassOnlyWhenItsSphereReachesAPane) {
  Make(3);
  // The box of a frame 50 deep on either side of the panes (x -100 to 500, y 80 to 320, z 0).
  const float mn[3] = {-150.0f, 30.0f, -50.0f}, mx[3] = {550.0f, 370.0f, 50.0f};
  std::memcpy(window->boundsMin, mn, sizeof mn);
  std::memcpy(window->boundsMax, mx, sizeof mx);
  window->health = 1.0f;
  window->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;  // shown and switched on, as its sector leaves it
  // The blast meets the window alone, with no walls and nothing drawn.
  struct WindowWorld final : ExplosionWorld {
    void GatherEntities(const float*, const float*, std::vector<GameEntity*>* out) override { out->push_back(window); }
    float GameTime() override { return time; }
    bool LineBlocked(const ZVector&, const ZVector&, GameEntity*) override { return false; }
    void Shake(float, float) override {}
    void StartEffect(uint32_t, const ZVector&, float, uint32_t) override {}
    void AddScorch(const ZVector&, float) override {}
    GameEntity* window = nullptr;
    float time = 100.0f;
  } blastWorld;
  blastWorld.window = window;
  SetExplosionWorld(&blastWorld);
  float& sTime = blastWorld.time;
  {
    ExplosionSystem system;
    const auto boom = [&system, &sTime](float z) {
      system.Explode(nullptr, 0x1234u, ZVector{200.0f, 200.0f, z, 1.0f}, 40.0f, 50, 1.0f, 0, 0);
      for (int i = 0; i < 10 && system.blasts.Count() > 0; ++i) system.Update(1.0f);
      sTime += 5.0f;  // past the guard against a second hit
    };
    boom(-60.0f);  // inside the frame's box, 60 in front of the middle pane
    for (GlassSystem* p : window->panes) EXPECT_FALSE(p->broken) << "the box alone breaks nothing";
    boom(-30.0f);  // the sphere reaches the middle pane
    for (GlassSystem* p : window->panes) EXPECT_TRUE(p->broken) << "one pane reached breaks them all";
    for (const GlassPaneRecord& r : window->paneRecords) EXPECT_EQ(r.intact, 0);
  }
  SetExplosionWorld(nullptr);
  EXPECT_EQ(cls.m_health, 1) << "the blast does not recount the health";
}

// A car whose model has two glass nodes (the window model's panes renamed as
// a windscreen and a side window) beside a plain node that is no glass.
class VehicleGlassTest : public GlassEntityTest {
 protected:
  void TearDown() override {
    if (car != nullptr) {
      car->m_instance = nullptr;
      car->m_class = nullptr;
      delete car;
    }
    GlassEntityTest::TearDown();
  }
  void MakeCar() {
    assetkit::ActrWriter model = demodata::DemoWindowModel(3);
    model.Node(1).name = "windscreen_front";
    model.Node(2).name = "bumper";
    model.Node(3).name = "windoor_left";
    const assetkit::Bytes image = model.Build();
    block = zkHeapAlloc(uint32_t(image.size() + 1), "glass test", __LINE__, 0);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    instance = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block), 1, __FILE__, __LINE__);
    ASSERT_NE(instance, nullptr);
    carClass.m_vehicleType = 0;
    carClass.m_health = 100;
    carClass.m_allowDecals = 1;
    carClass.m_deathPickup.node = nullptr;
    carClass.m_deathEffectName = 0;
    carClass.m_cost = 0;
    car = new VehicleEntity("car");
    car->m_class = &carClass;
    car->m_instance = instance;
    car->health = car->maxHealth = 100.0f;
    car->CreateGlass();
  }
  // A shot on pane i's glass as the world's ray query reports it.
  void ShootGlass(int32_t pane, float y) {
    const float w = demodata::DemoGlassLayout::kPaneHi[0] - demodata::DemoGlassLayout::kPaneLo[0];
    const float x = demodata::DemoGlassLayout::kPaneLo[0] + w * (pane == 0 ? 0.5f : 2.5f);
    WorldHit hit{};
    hit.entity = car;
    hit.volume = car->glassVolume;
    hit.contact.point = ZVector{x, y, 0, 1};
    hit.contact.triangleB = pane;
    const ZVector origin{x, y, -300, 1};
    EntityShotScope scope(&hit, origin);
    car->TakeDamage(25.0f, 0, nullptr);
  }
  texp_VehicleEntity carClass;
  VehicleEntity* car = nullptr;
};

TEST_F(VehicleGlassTest, AWindowCracksThenBreaksAndStopsTheShotAndStreamingKeepsIt) {
  MakeCar();
  ASSERT_EQ(car->glassPanes.size(), 2u) << "only the glass nodes";
  ASSERT_EQ(car->paneRecords.size(), 2u);
  ASSERT_NE(car->glassVolume, nullptr);
  EXPECT_EQ(car->glassPanes[0]->attachNode->flags & 0x7000, 0x7000) << "the model no longer draws the glass";
  ZContact contacts[4];
  ASSERT_EQ(car->CollideRay(ZVector{-40, 150, -100, 1}, ZVector{0, 0, 200, 0}, contacts, 4), 1);
  EXPECT_EQ(contacts[0].triangleB, 0);

  ShootGlass(0, 120.0f);
  ShootGlass(0, 160.0f);
  EXPECT_EQ(car->glassPanes[0]->crackCount, 2);
  EXPECT_FALSE(car->glassPanes[0]->broken);
  EXPECT_FLOAT_EQ(car->health, 100.0f) << "the glass stops the shot";
  ShootGlass(1, 120.0f), ShootGlass(1, 150.0f), ShootGlass(1, 180.0f);
  EXPECT_TRUE(car->glassPanes[1]->broken);
  EXPECT_EQ(car->paneRecords[1].intact, 0);

  // The sector goes and comes back: the cracked windscreen returns with its
  // cracks, the broken window does not.
  car->DeleteGlass();
  car->CreateGlass();
  ASSERT_EQ(car->glassPanes.size(), 1u);
  EXPECT_EQ(car->glassPanes[0]->paneIndex, 0);
  EXPECT_EQ(car->glassPanes[0]->crackCount, 2);

  // A blast blows the rest out.
  car->TakeDamage(10.0f, 1, nullptr);
  EXPECT_TRUE(car->glassPanes[0]->broken);
  EXPECT_EQ(car->paneRecords[0].intact, 0);
}

// A vehicle's windows are drawn in the third pass: its sector's arrival,
// which sets the passes the model's own meshes need, keeps that pass.
TEST_F(VehicleGlassTest, TheWindowsStayInTheThirdPassWhenTheSectorArrives) {
  MakeCar();
  car->OnSectorActivated();
  ASSERT_FALSE(car->glassPanes.empty());
  EXPECT_NE(car->passBits & 1, 0);
}

TEST_F(FloorTest, ShardsComeToRestFlatOnTheFloorThenFade) {
  // A small pane 100 above the floor, broken from in front.
  GlassSystem pane;
  const ZVector c[4] = {{0, 100, 0, 1}, {40, 100, 0, 1}, {40, 140, 0, 1}, {0, 140, 0, 1}};
  for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
    GlassTriangle tri{};
    for (int k = 0; k < 3; ++k) tri.corner[k] = c[t[size_t(k)]], tri.cornerNormal[k] = ZVector{0, 0, 1, 1};
    tri.faceNormal = ZVector{0, 0, 1, 1};
    pane.AddTriangle(tri);
  }
  pane.SetUp(0);
  pane.SetMatrix(ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
  pane.Hit(ZVector{20, 120, 0, 1}, ZVector{0, 0, -1, 0}, 1.0f, 0, 1);
  ASSERT_GT(pane.shardCount, 0);
  int ticks = 0;
  bool allResting = false;
  while (!allResting && ticks < 170) {
    if (pane.state == GlassSystem::RELEASING) pane.ReleaseShards();
    pane.UpdateShards();
    ++ticks;
    allResting = pane.state == GlassSystem::RELEASED;
    for (const GlassShard& s : pane.shards) allResting = allResting && !s.falling;
  }
  ASSERT_TRUE(allResting) << "within " << ticks << " ticks";
  for (const GlassShard& s : pane.shards) {
    EXPECT_NEAR(s.position.y, 15.0f, 1e-3f) << "the shard's radius above the floor";
    for (const ZVector& w : s.worldCorner) EXPECT_NEAR(w.y, 2.0f, 1e-3f) << "lying flat, 2 above the floor";
  }
  // Resting shards stay until their fade is over.
  while (pane.active && ticks < 1000) pane.UpdateShards(), ++ticks;
  EXPECT_FALSE(pane.active);
  EXPECT_GE(ticks, 180 + 120);
}

TEST_F(FloorTest, PiecesRestOnFloorsTwoAboveThem) {
  ShatterEntity bottle("bottle");
  bottle.transform.position = ZVector{0, 60, 0, 1};
  bottle.pieces.assign(3, ShatterPiece{});
  for (size_t i = 0; i < bottle.pieces.size(); ++i) {
    ShatterPiece& p = bottle.pieces[i];
    p.position = ZVector{float(i) * 10.0f - 10.0f, 60.0f, 5.0f, 1.0f};
    p.normal = ZVector{0, 0, 1, 1};
    p.offset[0] = ZVector{-3, -3, 0, 1}, p.offset[1] = ZVector{3, -3, 0, 1}, p.offset[2] = ZVector{0, 3, 0, 1};
  }
  bottle.Burst(2.0f);
  int ticks = 0;
  auto resting = [&] {
    for (const ShatterPiece& p : bottle.pieces)
      if (p.flags & ShatterPiece::FALLING) return false;
    return true;
  };
  while (!resting() && ticks < 200) bottle.UpdatePieces(), ++ticks;
  ASSERT_TRUE(resting());
  for (const ShatterPiece& p : bottle.pieces) {
    EXPECT_NEAR(p.position.y, 2.0f, 1e-3f);
    for (const ZVector& o : p.offset) EXPECT_EQ(o.y, 0.0f) << "flat";
  }
}

// Many pieces that reach the floor in the same update all stop on it: the
// hits of one update used to be cut at a fixed count (256 pieces, 512
// shards), and the pieces past it fell through the floor.
TEST_F(FloorTest, EveryPieceLandingInOneUpdateStopsOnTheFloor) {
  struct Case {
    int pieces;
  } cases[] = {{10}, {300}, {700}};
  for (const Case& c : cases) {
    ShatterEntity bottle("crockery");
    bottle.transform.position = ZVector{0, 1000, 0, 1};
    bottle.pieces.assign(size_t(c.pieces), ShatterPiece{});
    for (int i = 0; i < c.pieces; ++i) {
      ShatterPiece& p = bottle.pieces[size_t(i)];
      // High up: they meet the floor fast, a long way in one update.
      p.position = ZVector{float(i % 30) * 20.0f - 300.0f, 1000.0f, float(i / 30) * 20.0f - 300.0f, 1.0f};
      p.normal = ZVector{0, 0, 1, 1};
      p.offset[0] = ZVector{-3, -3, 0, 1}, p.offset[1] = ZVector{3, -3, 0, 1}, p.offset[2] = ZVector{0, 3, 0, 1};
    }
    bottle.Burst(0.0f);  // no push: they all drop together
    for (int t = 0; t < 200; ++t) bottle.UpdatePieces();
    int resting = 0, below = 0;
    for (const ShatterPiece& p : bottle.pieces) {
      if (!(p.flags & ShatterPiece::FALLING) && std::fabs(p.position.y - 2.0f) < 1e-3f) ++resting;
      if (p.position.y < 0.0f) ++below;
    }
    EXPECT_EQ(resting, c.pieces) << c.pieces << " pieces";
    EXPECT_EQ(below, 0) << c.pieces << " pieces";
  }
}

}  // namespace
