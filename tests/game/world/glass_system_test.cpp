// The glass pane: cracks before the break, the fracture into shards under a
// fixed seed, the release front, the fade of free shards and the box codes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/kernel/zmaths.h"
#include "game/entities/glasssystem.h"
#include "game/shell/gamesettings.h"

namespace {

// A pane of two triangles in the x-y plane, w by h, facing +z.
void AddQuad(GlassSystem* g, float w, float h) {
  const ZVector c[4] = {{0, 0, 0, 1}, {w, 0, 0, 1}, {w, h, 0, 1}, {0, h, 0, 1}};
  const int idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : idx) {
    GlassTriangle tri{};
    for (int k = 0; k < 3; ++k) {
      tri.corner[k] = c[t[k]];
      tri.cornerNormal[k] = ZVector{0, 0, 1, 1};
      tri.uv[k][0] = c[t[k]].x / w, tri.uv[k][1] = c[t[k]].y / h;
    }
    tri.faceNormal = ZVector{0, 0, 1, 1};
    g->AddTriangle(tri);
  }
}

// Half the z part of the cross product of two edges, so it holds for corners lying in the x-y
// plane; the absolute value makes the winding irrelevant. For (0,0), (200,0), (200,250) it gives
// 0.5 * (200 * 250 - 0 * 200) = 25000, half the test pane.
float Area(const ZVector* v) {
  const float ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, bx = v[2].x - v[0].x, by = v[2].y - v[0].y;
  return 0.5f * std::fabs(ax * by - ay * bx);
}

class GlassSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick counts and the shard count expected below hold for this frame factor and this seed.
    FrameFactor = 1.0f;
    zSetRandomSeed(1);
  }
  void TearDown() override { zSetRandomSeed(1); }
  // A pane set up at the origin with the flags given.
  void Make(uint8_t adjustTiling, uint8_t decals, uint8_t outwards, float w = 200.0f, float h = 250.0f) {
    // The flags are in place before SetUp and the matrix comes last. It is the identity, so hits
    // can be given in the pane's own units.
    AddQuad(&pane, w, h);
    pane.SetFlags(adjustTiling, decals, outwards);
    pane.SetUp(0);
    ZMatrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    pane.SetMatrix(m);
  }
  // Declared before the pane, so it is constructed first and destroyed last: the pane counts its
  // shards in set.liveShards although no test hands the set to it.
  GlassTextureSet set;
  GlassSystem pane;
};

const ZVector kInto{0, 0, -1, 0};

TEST_F(GlassSystemTest, CracksComeBeforeTheBreak) {
  struct Case {
    const char* what;
    uint8_t decals;
    uint8_t mayCrack;
    int hitsToBreak;
    int cracksLeft;
  } cases[] = {
      {"a pane with decals cracks twice and breaks at the third hit", 1, 1, 3, 2},
      {"a pane without decals breaks at the first hit", 0, 1, 1, 0},
      {"a hit that may not crack breaks it at once", 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    GlassSystem g;
    AddQuad(&g, 200, 250);
    g.SetFlags(0, c.decals, 0);
    g.SetUp(0);
    int hits = 0;
    // Hits 40 units apart are too far from each other to be ignored as repeats of an earlier
    // crack. The limit of 5 ends the loop if the pane fails to break.
    for (float x = 40.0f; !g.broken && hits < 5; x += 40.0f) {
      g.Hit(ZVector{x, 100, 0, 1}, kInto, 5.0f, c.mayCrack, 1);
      ++hits;
    }
    EXPECT_EQ(hits, c.hitsToBreak) << c.what;
    EXPECT_EQ(int(g.crackCount), c.cracksLeft) << c.what;
    EXPECT_GT(g.shardCount, 0) << c.what;
  }
}

TEST_F(GlassSystemTest, ASecondCrackNearTheFirstIsIgnored) {
  Make(0, 1, 0);
  pane.Hit(ZVector{100, 100, 0, 1}, kInto, 5, 1, 1);
  pane.Hit(ZVector{102, 100, 0, 1}, kInto, 5, 1, 1);
  EXPECT_EQ(pane.crackCount, 1) << "2 units from the first crack";
  // One unit from the ignored hit but 3 from the crack at 100: the distance is measured to cracks
  // that were kept, so an ignored hit must leave no position behind.
  pane.Hit(ZVector{103, 100, 0, 1}, kInto, 5, 1, 1);
  EXPECT_EQ(pane.crackCount, 2) << "3 units away";
  EXPECT_FALSE(pane.broken);
  EXPECT_GE(pane.cracks[0].size, 30.0f);
  EXPECT_LE(pane.cracks[0].size, 45.0f);
}

TEST_F(GlassSystemTest, TilingFollowsTheCracks) {
  Make(1, 1, 0);
  struct Step {
    int32_t alpha;
    float repeat;  // units per texture repeat along the pane
  } steps[] = {{20, 80.0f}, {40, 55.0f}};
  float x = 50.0f;
  for (const Step& s : steps) {
    pane.Hit(ZVector{x, 100, 0, 1}, kInto, 5, 1, 1);
    x += 60.0f;
    EXPECT_EQ(pane.baseColour[3], s.alpha);
    // A pane facing z projects y then x: the corner at x = 200 lies 200 / repeat repeats along.
    EXPECT_NEAR(pane.triangles[0].uv[1][0], 0.0f, 1e-3f);
    // After the first crack 200 / 80 = 2.5 repeats, after the second 200 / 55, about 3.64: more
    // cracks mean a finer tiling.
    EXPECT_NEAR(pane.triangles[0].uv[1][1], 200.0f / s.repeat, 1e-3f);
  }
}

TEST_F(GlassSystemTest, AFixedSeedGivesTheSameShardsAndTheyCoverThePane) {
  Make(0, 0, 0);
  pane.Hit(ZVector{100, 125, 0, 1}, kInto, 5, 1, 1);
  ASSERT_TRUE(pane.broken);
  const int32_t first = pane.shardCount;
  float area = 0.0f;
  for (int32_t i = 0; i < pane.shardCount; ++i) area += Area(pane.shards[size_t(i)].localCorner);
  EXPECT_NEAR(area, 200.0f * 250.0f, 1.0f) << "the shards tile the pane";
  EXPECT_EQ(set.liveShards, pane.shardCount);
  EXPECT_LE(pane.shardCount, 2 + 300) << "the pool of 600 nodes adds at most 300 leaves";
  EXPECT_LE(set.pool.used, GlassFracturePool::kNodes);

  // The first fracture has used up random numbers, so the seed is set again before the second pane
  // breaks; without this the counts need not agree.
  zSetRandomSeed(1);
  GlassSystem again;
  AddQuad(&again, 200, 250);
  again.SetUp(0);
  again.Hit(ZVector{100, 125, 0, 1}, kInto, 5, 1, 1);
  EXPECT_EQ(again.shardCount, first);
  // This pins the sequence of random draws: a draw added, dropped or moved ahead of the fracture
  // can change the number even if the shards still tile the pane.
  EXPECT_EQ(first, 71) << "the count under seed 1";
}

TEST_F(GlassSystemTest, AFractureBuildsOnlyOnceAndTheBudgetBoundsIt) {
  // Shards of other panes nearly fill the budget: this pane keeps its two triangles.
  set.liveShards = kGlassShardBudget - 1;
  Make(0, 0, 0);
  pane.Hit(ZVector{100, 125, 0, 1}, kInto, 5, 0, 1);
  EXPECT_EQ(pane.shardCount, 2);
  // The two base triangles are counted even past the budget: budget - 1 + 2 = budget + 1.
  EXPECT_EQ(set.liveShards, kGlassShardBudget + 1);
  EXPECT_FALSE(pane.BuildFractureTree()) << "a pane fractures at most once";
}

TEST_F(GlassSystemTest, TheFrontReleasesShardsByDistanceThenTheyFade) {
  Make(0, 0, 0);
  pane.Hit(ZVector{0, 0, 0, 1}, kInto, 5, 0, 1);
  ASSERT_EQ(pane.state, GlassSystem::RELEASING);
  // The farthest shard centre lies within the pane's diagonal (320) of the corner hit.
  int ticks = 0;
  while (pane.state == GlassSystem::RELEASING && ticks < 100) {
    pane.ReleaseShards();
    pane.UpdateShards();
    ++ticks;
  }
  EXPECT_EQ(pane.state, GlassSystem::RELEASED);
  // Integer division gives 320 / 15 = 21, plus one tick: the front must pass the whole pane within
  // 22 ticks, at 15 units a tick.
  EXPECT_LE(ticks, 320 / 15 + 1);
  EXPECT_GE(ticks, 5) << "the far shards wait for the front";
  for (const GlassShard& s : pane.shards) {
    EXPECT_FALSE(s.attached);
    EXPECT_GT(s.velocity.z, 0.0f) << "along the negated hit direction";
  }
  // Each shard fades 180 ticks after its release and is gone 120 ticks later.
  int more = 0;
  while (pane.active && more < 400) {
    pane.UpdateShards();
    ++more;
  }
  EXPECT_FALSE(pane.active);
  // The pane stays active until its last shard is gone. A shard let go on the first tick needs 180
  // + 120 = 300 ticks, and the last one starts at most 22 ticks later, which the slack of 25
  // covers.
  EXPECT_GE(ticks + more, 180 + 120);
  EXPECT_LE(ticks + more, 180 + 120 + 25);
  EXPECT_EQ(set.liveShards, 0);
  EXPECT_EQ(pane.shardCount, 0);
}

TEST_F(GlassSystemTest, ExplodingShardsNeverStartDownwardsAndFlyFaster) {
  float fastest[2] = {0, 0};
  for (uint8_t outwards : {0, 1}) {
    zSetRandomSeed(7);
    GlassSystem g;
    AddQuad(&g, 200, 250);
    g.SetFlags(0, 0, outwards);
    g.SetUp(0);
    g.SetMatrix(ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    g.Hit(ZVector{100, 125, 0, 1}, kInto, 5, 0, 1);
    // Forty steps of the front reach 600 units, well past the corners about 160 units from the
    // hit. UpdateShards is not called, so the velocities read below are those the release gave.
    for (int i = 0; i < 40; ++i) g.ReleaseShards();
    for (const GlassShard& s : g.shards) {
      if (outwards) {
        EXPECT_GE(s.velocity.y, 0.0f);
      }
      fastest[outwards] = std::max(fastest[outwards], std::sqrt(s.velocity.x * s.velocity.x +
                                                                s.velocity.y * s.velocity.y +
                                                                s.velocity.z * s.velocity.z));
    }
  }
  EXPECT_LE(fastest[0], 5.0f + 1e-3f);
  EXPECT_GT(fastest[1], 5.0f);
  EXPECT_LE(fastest[1], 10.0f * 1.2f);
}

TEST_F(GlassSystemTest, QueriesMeetAnIntactPaneOnly) {
  Make(0, 1, 0);
  ZContact c[1];
  EXPECT_EQ(pane.SegmentTest(ZVector{100, 100, 50, 1}, ZVector{0, 0, -100, 0}, 0x7, c), 1);
  EXPECT_NEAR(c[0].point.z, 0.0f, 1e-3f);
  EXPECT_EQ(c[0].materialB, 12);
  EXPECT_EQ(pane.SegmentTest(ZVector{300, 100, 50, 1}, ZVector{0, 0, -100, 0}, 0x7, c), 0) << "beside the pane";
  ZVector at;
  EXPECT_TRUE(pane.SphereTest(ZVector{100, 100, 10, 1}, 20, &at));
  EXPECT_FALSE(pane.SphereTest(ZVector{100, 100, 30, 1}, 20, &at));
  pane.Hit(ZVector{100, 100, 0, 1}, kInto, 5, 0, 1);
  EXPECT_EQ(pane.SegmentTest(ZVector{100, 100, 50, 1}, ZVector{0, 0, -100, 0}, 0x7, c), 0) << "broken";
}

// A pane flattened to nothing (its matrix cannot be inverted) is met by no
// query and broken by no hit: it is not taken to stand at the world's origin.
TEST_F(GlassSystemTest, APaneThatCannotBeInvertedIsMetByNothing) {
  Make(0, 1, 0);
  ZMatrix flat{};
  for (int i = 0; i < 4; ++i) flat.m[i][i] = 1.0f;
  // A zero x scale makes the determinant zero, and the translation puts the flattened pane at x =
  // 1000. The queries below aim near x = 100, where they would meet the pane if a failed inversion
  // were treated as the identity.
  flat.m[0][0] = 0.0f;
  flat.m[3][0] = 1000.0f;
  pane.SetMatrix(flat);
  ZContact c[1];
  EXPECT_EQ(pane.SegmentTest(ZVector{100, 100, 50, 1}, ZVector{0, 0, -100, 0}, 0x7, c), 0);
  EXPECT_EQ(pane.SweptSphereTest(ZVector{100, 100, 50, 1}, 5, ZVector{0, 0, -100, 0}, 0x7, c), 0);
  ZVector at;
  EXPECT_FALSE(pane.SphereTest(ZVector{100, 100, 10, 1}, 20, &at));
  pane.Hit(ZVector{100, 100, 0, 1}, kInto, 5, 0, 1);
  EXPECT_EQ(pane.broken, 0);
}

TEST(GlassBoxOutcode, OneBitPerAxisAndFacesAreInside) {
  // Minimum corner first, then maximum. The bits are 0x1 and 0x2 for above and below in x, 0x4 and
  // 0x8 likewise in y, but in z 0x10 is below and 0x20 above. So (11, -1, 11) gives 0x1 + 0x8 +
  // 0x20 = 0x29.
  const float box[6] = {0, 0, 0, 10, 10, 10};
  struct Case {
    ZVector p;
    int32_t code;
  } cases[] = {
      {{5, 5, 5, 1}, 0},     {{10, 0, 10, 1}, 0},    {{11, 5, 5, 1}, 0x1},   {{-1, 5, 5, 1}, 0x2},
      {{5, 11, 5, 1}, 0x4},  {{5, -1, 5, 1}, 0x8},   {{5, 5, -1, 1}, 0x10},  {{5, 5, 11, 1}, 0x20},
      {{11, -1, 11, 1}, 0x29},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeBoxOutcode(box, c.p), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
}

}  // namespace
