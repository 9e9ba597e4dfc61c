// The glass fracture tree: splits keep the pieces meeting edge to edge, pull
// in their neighbours as needed, and stop at the pool's end and the shard
// budget.
#include "game/fx/glassfracture.h"

#include <gtest/gtest.h>

namespace {

class GlassFractureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.rootCount = 3;
    InitFractureTree(&tree);
    tree.roots = new GlassFractureNode[3]();
    tree.pieceCount = 3;
    tree.built = 1;
  }
  void TearDown() override { FreeFractureTree(&tree); }
  GlassFractureNode& root(int i) { return tree.roots[i]; }
  GlassFractureTree tree{};
  GlassFracturePool pool;
};

TEST_F(GlassFractureTest, ALoneTriangleSplitsIntoTwoFacingChildren) {
  SplitFractureNode(&tree, &root(0), &pool, 0);
  GlassFractureNode* a = root(0).first;
  GlassFractureNode* b = root(0).second;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(tree.pieceCount, 4);
  EXPECT_EQ(a->left, b);
  EXPECT_EQ(b->right, a);
  EXPECT_EQ(a->base, nullptr);
  EXPECT_EQ(a->right, nullptr);
  EXPECT_EQ(b->base, nullptr);
  EXPECT_EQ(b->left, nullptr);
  // A second call on the split node changes nothing.
  SplitFractureNode(&tree, &root(0), &pool, 0);
  EXPECT_EQ(pool.used, 2);
  EXPECT_EQ(tree.pieceCount, 4);
  EXPECT_EQ(root(0).first, a);
}

TEST_F(GlassFractureTest, ADiamondSplitsBothHalvesLinkedAcrossTheEdge) {
  root(0).base = &root(1);
  root(1).base = &root(0);
  SplitFractureNode(&tree, &root(0), &pool, 0);
  GlassFractureNode& t = root(0);
  GlassFractureNode& b = root(1);
  ASSERT_NE(t.first, nullptr);
  ASSERT_NE(b.first, nullptr);
  EXPECT_EQ(tree.pieceCount, 5);
  EXPECT_EQ(b.first->right, t.second);
  EXPECT_EQ(b.second->left, t.first);
  EXPECT_EQ(t.first->right, b.second);
  EXPECT_EQ(t.second->left, b.first);
}

TEST_F(GlassFractureTest, ANeighbourThatIsNoPartnerSplitsFirst) {
  // T's base edge is B's left edge; B forms a diamond with C.
  GlassFractureNode& t = root(0);
  GlassFractureNode& b = root(1);
  GlassFractureNode& c = root(2);
  t.base = &b;
  b.left = &t;
  b.base = &c;
  c.base = &b;
  SplitFractureNode(&tree, &t, &pool, 0);
  ASSERT_NE(b.first, nullptr);
  ASSERT_NE(c.first, nullptr);
  ASSERT_NE(t.first, nullptr);
  // B's first child took B's left edge, faced T as a diamond and was split with it.
  GlassFractureNode* facing = b.first;
  ASSERT_NE(facing->first, nullptr);
  EXPECT_EQ(t.base, facing);
  EXPECT_EQ(tree.pieceCount, 3 + 4);
  EXPECT_EQ(pool.used, 8);
  EXPECT_EQ(t.first->right, facing->second);
  EXPECT_EQ(facing->second->left, t.first);
  EXPECT_EQ(t.second->left, facing->first);
  EXPECT_EQ(facing->first->right, t.second);
}

TEST_F(GlassFractureTest, ThePoolAndTheShardBudgetStopSplits) {
  struct Case {
    const char* what;
    int32_t poolUsed, liveShards;
    bool splits;
  } cases[] = {
      {"two nodes left", 598, 0, true},
      {"one node left", 599, 0, false},
      {"pieces just within the budget", 0, kGlassShardBudget - 3, true},
      {"pieces past the budget", 0, kGlassShardBudget - 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root(0) = GlassFractureNode{};
    tree.pieceCount = 3;
    pool.used = c.poolUsed;
    SplitFractureNode(&tree, &root(0), &pool, c.liveShards);
    EXPECT_EQ(root(0).first != nullptr, c.splits);
    EXPECT_EQ(tree.pieceCount, c.splits ? 4 : 3);
  }
}

TEST_F(GlassFractureTest, FreeingKeepsTheCounts) {
  FreeFractureTree(&tree);
  EXPECT_EQ(tree.roots, nullptr);
  EXPECT_EQ(tree.rootCount, 3);
  EXPECT_EQ(tree.pieceCount, 3);
  EXPECT_EQ(tree.built, 1);
  InitFractureTree(&tree);
  EXPECT_EQ(tree.rootCount, 3);
  EXPECT_EQ(tree.pieceCount, 0);
  EXPECT_EQ(tree.built, 0);
}

}  // namespace
