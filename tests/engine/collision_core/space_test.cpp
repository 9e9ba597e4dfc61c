// Collision spaces: insertion rules, removal, refits, the overlap test, pair
// finding in flat and tree spaces, and segment queries.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core_support.h"

namespace {

// A node with its own box, owned by a stand-in body so that it gets callbacks.
struct TestNode {
  ZVector box[2];
  ZCollisionNode* node;
};

ZBody* FakeOwner(int i) { return reinterpret_cast<ZBody*>(static_cast<std::uintptr_t>(0x1000 + 16 * i)); }

class SpaceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ZCollisionSpace* s : spaces_) zcCollisionSpaceDelete(s);
    for (TestNode* n : nodes_) {
      zcCollisionNodeDelete(n->node);
      delete n;
    }
  }
  ZCollisionSpace* Space(int type, std::uint32_t options = 0) {
    spaces_.push_back(zcCollisionSpaceCreate(nullptr, type, options, 0));
    return spaces_.back();
  }
  ZCollisionNode* Node(ZVector centre, float r, std::uint32_t flags, bool owner = true) {
    auto* n = new TestNode;
    n->box[0] = V(centre.x - r, centre.y - r, centre.z - r);
    n->box[1] = V(centre.x + r, centre.y + r, centre.z + r);
    n->node = zcCollisionNodeCreate(nullptr, flags, owner ? FakeOwner(static_cast<int>(nodes_.size())) : nullptr);
    zcCollisionNodeSetBounds(n->node, r, n->box);
    const ZVector still = V(0, 0, 0);
    zcCollisionNodeSetMotion(n->node, &centre, &still, -1.0f);
    nodes_.push_back(n);
    return n->node;
  }
  std::vector<ZCollisionSpace*> spaces_;
  std::vector<TestNode*> nodes_;
};

struct Pairs {
  std::vector<std::pair<ZCollisionNode*, ZCollisionNode*>> seen;
  std::int32_t answer = 1;
  int stopAfter = -1;
};

std::int32_t Collect(ZCollisionSpace*, ZCollisionNode* a, ZCollisionNode* b, void* user) {
  auto* p = static_cast<Pairs*>(user);
  p->seen.emplace_back(a, b);
  if (p->stopAfter >= 0 && static_cast<int>(p->seen.size()) >= p->stopAfter) return -1;
  return p->answer;
}

bool Has(const Pairs& p, ZCollisionNode* a, ZCollisionNode* b) {
  return std::any_of(p.seen.begin(), p.seen.end(), [&](const auto& e) {
    return (e.first == a && e.second == b) || (e.first == b && e.second == a);
  });
}

std::vector<ZCollisionNode*> Ring(ZCollisionNode* head) {
  std::vector<ZCollisionNode*> out;
  for (ZCollisionNode* n = head->next; n != head; n = n->next) out.push_back(n);
  return out;
}

TEST_F(SpaceTest, FlatPairsNeedAMovingNodeAndACallbackWanted) {
  ZCollisionSpace* s = Space(ZCOLSPACE_FLAT);
  ZCollisionNode* still1 = Node(V(0, 0, 0), 1, 0);
  ZCollisionNode* still2 = Node(V(0.5f, 0, 0), 1, 0);
  ZCollisionNode* mover = Node(V(1, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* quiet = Node(V(1, 0.5f, 0), 1, ZCOLNODE_MOVING, false);  // no owner: NOCALLBACK
  ZCollisionNode* far = Node(V(50, 0, 0), 1, ZCOLNODE_MOVING);
  for (ZCollisionNode* n : {still1, still2, mover, quiet, far}) zcCollisionSpaceInsertNode(s, n, nullptr);
  EXPECT_TRUE(quiet->flags & ZCOLNODE_NOCALLBACK);
  Pairs p;
  zcCollisionSpaceFindPairs(s, Collect, &p);
  EXPECT_FALSE(Has(p, still1, still2));
  EXPECT_TRUE(Has(p, still1, mover));
  EXPECT_TRUE(Has(p, still2, mover));
  EXPECT_FALSE(Has(p, mover, quiet));
  EXPECT_FALSE(Has(p, mover, far));
  EXPECT_EQ(p.seen.size(), 2u);
  // -1 ends the search after that pair.
  Pairs once;
  once.stopAfter = 1;
  zcCollisionSpaceFindPairs(s, Collect, &once);
  EXPECT_EQ(once.seen.size(), 1u);
  // ALWAYSCOLLIDE skips the overlap test.
  far->flags |= ZCOLNODE_ALWAYSCOLLIDE;
  Pairs all;
  zcCollisionSpaceFindPairs(s, Collect, &all);
  EXPECT_TRUE(Has(all, still1, far));
}

TEST_F(SpaceTest, OverlapTestOfSpheresBoxesAndPlanes) {
  ZCollisionSpace* s = Space(ZCOLSPACE_FLAT);
  ZCollisionNode* a = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* b = Node(V(1.5f, 0, 0), 1, 0);
  EXPECT_EQ(zcCollisionNodesOverlap(s, a, b), 1);
  // Same spheres, but the second box moved away: the box test separates them.
  nodes_[1]->box[0] = V(1.5f, -1, -1);
  nodes_[1]->box[1] = V(3.5f, 1, 1);
  EXPECT_EQ(zcCollisionNodesOverlap(s, a, b), 0);
  // Touching boxes count.
  nodes_[1]->box[0] = V(1.0f, -1, -1);
  EXPECT_EQ(zcCollisionNodesOverlap(s, a, b), 1);

  // A plane node: its box field holds the plane.
  ZShapePlane ground = {{0, 1, 0}, 0};
  ZCollisionNode* plane = zcCollisionNodeCreate(nullptr, 0, FakeOwner(99));
  zcCollisionNodeSetBounds(plane, ZCOL_UNBOUNDED, reinterpret_cast<ZVector*>(&ground));
  ZCollisionNode* above = Node(V(0, 1.5f, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* touching = Node(V(0, 1.0f, 0), 1, ZCOLNODE_MOVING);
  EXPECT_EQ(zcCollisionNodesOverlap(s, plane, above), 0);
  EXPECT_EQ(zcCollisionNodesOverlap(s, touching, plane), 1);
  EXPECT_EQ(zcCollisionNodesOverlap(s, plane, plane), 1);
  zcCollisionNodeDelete(plane);

  // Swept: a fast node reaches a far one with its motion, and both are marked.
  ZCollisionNode* fast = Node(V(0, 10, 0), 0.5f, ZCOLNODE_MOVING | ZCOLNODE_MOVINGCOLLISION);
  ZCollisionNode* target = Node(V(10, 10, 0), 0.5f, 0);
  const ZVector centre = V(0, 10, 0), motion = V(10, 0, 0);
  zcCollisionNodeSetMotion(fast, &centre, &motion, -1.0f);
  EXPECT_EQ(fast->motionLength, 10.0f);
  EXPECT_VEC3(fast->end, 10, 10, 0, 0);
  EXPECT_EQ(zcCollisionNodesOverlap(s, fast, target), 1);
  EXPECT_TRUE(target->flags & ZCOLNODE_MOVINGCOLLISIONTEST);
  // The same pair in a space without sweeps uses the end spheres and boxes.
  ZCollisionSpace* still = Space(ZCOLSPACE_FLAT, ZCOLSPACE_NOSWEEP);
  EXPECT_EQ(zcCollisionNodesOverlap(still, fast, target), 0);
  EXPECT_FALSE(target->flags & ZCOLNODE_MOVINGCOLLISIONTEST);
}

TEST_F(SpaceTest, TreeInsertionUnderTheRoot) {
  ZCollisionSpace* s = Space(ZCOLSPACE_TREE, ZCOLSPACE_ROOT);
  ASSERT_NE(s->root, nullptr);
  EXPECT_EQ(s->root->flags, ZCOLNODE_NOCHILDCOLLISION | ZCOLNODE_ALWAYSCOLLIDE | ZCOLNODE_NOCALLBACK);
  ZCollisionNode* wall = Node(V(0, 0, 0), 1, 0);
  ZCollisionNode* ball = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  zcCollisionSpaceInsertNode(s, wall, nullptr);
  zcCollisionSpaceInsertNode(s, ball, nullptr);
  EXPECT_EQ(wall->parent, s->root);
  EXPECT_EQ(ball->parent, nullptr);
  EXPECT_EQ(Ring(s->ring), (std::vector<ZCollisionNode*>{s->root, ball}));
  // The moving ball meets the static wall through the root's subtree.
  Pairs p;
  zcCollisionSpaceFindPairs(s, Collect, &p);
  EXPECT_TRUE(Has(p, wall, ball));
  EXPECT_EQ(p.seen.size(), 1u);  // the root pair itself is accepted silently
  // Removing the only child frees the root's ring.
  zcCollisionSpaceRemoveNode(s, wall);
  EXPECT_EQ(s->root->children, nullptr);
  EXPECT_EQ(wall->space, nullptr);
}

TEST_F(SpaceTest, RemovingAParentPutsItsChildrenInItsPlace) {
  ZCollisionSpace* s = Space(ZCOLSPACE_TREE);
  ZCollisionNode* first = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* parent = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* last = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  zcCollisionSpaceInsertNode(s, first, nullptr);
  zcCollisionSpaceInsertNode(s, parent, nullptr);
  zcCollisionSpaceInsertNode(s, last, nullptr);
  ZCollisionNode* kids[3];
  for (auto& k : kids) {
    k = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
    zcCollisionSpaceInsertNode(s, k, parent);
    EXPECT_EQ(k->parent, parent);
  }
  zcCollisionSpaceRemoveNode(s, parent);
  EXPECT_EQ(Ring(s->ring), (std::vector<ZCollisionNode*>{first, kids[0], kids[1], kids[2], last}));
  for (auto* k : kids) EXPECT_EQ(k->parent, nullptr);
  EXPECT_EQ(parent->children, nullptr);
  EXPECT_EQ(parent->next, nullptr);
  // Moving a node under another.
  zcCollisionSpaceMoveNode(kids[1], first);
  EXPECT_EQ(kids[1]->parent, first);
  EXPECT_EQ(Ring(first->children), (std::vector<ZCollisionNode*>{kids[1]}));
  zcCollisionSpaceMoveNode(kids[1], nullptr);
  EXPECT_EQ(first->children, nullptr);
}

TEST_F(SpaceTest, TreePairsOpenSubtreesOnlyWhenAccepted) {
  ZCollisionSpace* s = Space(ZCOLSPACE_TREE);
  ZCollisionNode* a = Node(V(0, 0, 0), 2, ZCOLNODE_MOVING);
  ZCollisionNode* b = Node(V(1, 0, 0), 2, ZCOLNODE_MOVING);
  ZCollisionNode* a1 = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* a2 = Node(V(0.2f, 0, 0), 1, ZCOLNODE_MOVING);
  ZCollisionNode* b1 = Node(V(1, 0, 0), 1, ZCOLNODE_MOVING);
  zcCollisionSpaceInsertNode(s, a, nullptr);
  zcCollisionSpaceInsertNode(s, b, nullptr);
  zcCollisionSpaceInsertNode(s, a1, a);
  zcCollisionSpaceInsertNode(s, a2, a);
  zcCollisionSpaceInsertNode(s, b1, b);
  Pairs accepted;
  zcCollisionSpaceFindPairs(s, Collect, &accepted);
  EXPECT_TRUE(Has(accepted, a1, a2));  // siblings inside a
  EXPECT_TRUE(Has(accepted, a, b));
  EXPECT_TRUE(Has(accepted, a1, b1));  // opened by the accepted pair
  EXPECT_TRUE(Has(accepted, a2, b1));
  Pairs rejected;
  rejected.answer = 0;
  zcCollisionSpaceFindPairs(s, Collect, &rejected);
  EXPECT_TRUE(Has(rejected, a, b));
  EXPECT_FALSE(Has(rejected, a1, b1));
  // NOCHILDCOLLISION keeps a's children from meeting each other.
  a->flags |= ZCOLNODE_NOCHILDCOLLISION;
  Pairs apart;
  zcCollisionSpaceFindPairs(s, Collect, &apart);
  EXPECT_FALSE(Has(apart, a1, a2));
  EXPECT_TRUE(Has(apart, a1, b1));
  for (ZCollisionNode* n : {a1, a2, b1, a, b}) zcCollisionSpaceRemoveNode(s, n);
}

// A crowded tree ring (a pile of bodies) is searched through a grid of cells
// rather than pair by pair: it must call back exactly the pairs, in exactly
// the order, of the plain walk (a in ring order, then every b after it),
// with still, moving, swept, ownerless and plane nodes mixed. Layouts: nodes
// scattered; a pile packed so tightly that most neighbours meet; nodes on
// one line (two axes without spread) with one far away and one with a long
// motion (a reach many cells wide); every node at one point. A ring too small
// for the grid is the control. Rings that no swept test can reach (no swept
// node, or a space that never sweeps) are searched by their boxes: there the
// boxes are tighter than the spheres, off their centres, some inverted or not
// numbers, so that the sphere and the box each reject pairs the other keeps.
TEST_F(SpaceTest, CrowdedTreeRingGivesThePairsOfThePlainWalkInItsOrder) {
  enum class Layout { kScattered, kPacked, kLineWithStrays, kOnePoint };
  const struct {
    int count;
    Layout layout;
    bool swept;         // every seventh node takes the swept test
    std::uint32_t options;
    bool tightBoxes;
  } cases[] = {{20, Layout::kScattered, true, 0, false},
               {300, Layout::kScattered, true, 0, false},
               {1000, Layout::kPacked, true, 0, false},
               {200, Layout::kLineWithStrays, true, 0, false},
               {60, Layout::kOnePoint, true, 0, false},
               {300, Layout::kScattered, false, 0, true},
               {1000, Layout::kPacked, false, 0, true},
               {200, Layout::kLineWithStrays, false, 0, true},
               {60, Layout::kOnePoint, false, 0, true},
               {1000, Layout::kPacked, true, ZCOLSPACE_NOSWEEP, true},
               {300, Layout::kScattered, true, ZCOLSPACE_NOSWEEP, false}};
  ZShapePlane ground = {{0, 1, 0}, 0};
  for (const auto& c : cases) {
    const int count = c.count;
    SCOPED_TRACE(testing::Message() << count << " nodes, layout " << static_cast<int>(c.layout) << " swept "
                                    << c.swept << " options " << c.options << " tight boxes " << c.tightBoxes);
    ZCollisionSpace* s = Space(ZCOLSPACE_TREE, c.options);
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(count);
    auto next = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<ZCollisionNode*> made;
    for (int i = 0; i < count; ++i) {
      const int kind = i % 7;
      const std::uint32_t flags = kind == 0                ? 0u
                                  : kind == 1 && c.swept ? ZCOLNODE_MOVING | ZCOLNODE_MOVINGCOLLISION
                                                         : ZCOLNODE_MOVING;
      ZVector at = V(next(-20, 20), next(0, 8), next(-20, 20));
      float r = next(0.3f, 2.5f);
      ZVector motion = V(next(-6, 6), next(-2, 2), next(-6, 6));
      switch (c.layout) {
        case Layout::kScattered: break;
        case Layout::kPacked:
          at = V(1.7f * static_cast<float>(i % 10) + next(-0.1f, 0.1f), 1.7f * static_cast<float>(i / 100),
                 1.7f * static_cast<float>(i / 10 % 10) + next(-0.1f, 0.1f));
          r = 0.87f;
          motion = V(next(-0.05f, 0.05f), next(-0.05f, 0.05f), next(-0.05f, 0.05f));
          break;
        case Layout::kLineWithStrays:
          at = V(next(-30, 30), 1.0f, 2.0f);
          r = next(0.5f, 1.0f);
          if (i == 5) at = V(1e6f, -3e5f, 2e6f);
          if (i == 8) motion = V(400.0f, -100.0f, 50.0f);
          break;
        case Layout::kOnePoint:
          at = V(3.0f, 4.0f, 5.0f);
          motion = V(0, 0, 0);
          break;
      }
      ZCollisionNode* n = Node(at, r, flags, kind != 2);
      if (kind == 1 || (c.layout == Layout::kLineWithStrays && i == 8))
        zcCollisionNodeSetMotion(n, &n->centre, &motion, -1.0f);
      if (c.tightBoxes) {
        // A box within about the sphere's, shifted off its centre (in the
        // packed pile, by little: neighbours' boxes still meet).
        const float most = c.layout == Layout::kPacked ? 0.15f : 0.8f;
        for (float* k : {&n->box[0].x, &n->box[0].y, &n->box[0].z}) *k += next(0.0f, most) * r;
        for (float* k : {&n->box[1].x, &n->box[1].y, &n->box[1].z}) *k -= next(0.0f, most) * r;
        if (i % 97 == 3) std::swap(n->box[0].y, n->box[1].y);
        if (i % 89 == 4) n->box[1].z = std::nanf("");
      }
      made.push_back(n);
    }
    ZCollisionNode* plane = zcCollisionNodeCreate(nullptr, 0, FakeOwner(999));
    zcCollisionNodeSetBounds(plane, ZCOL_UNBOUNDED, reinterpret_cast<ZVector*>(&ground));
    made.insert(made.begin() + count / 2, plane);
    for (ZCollisionNode* n : made) zcCollisionSpaceInsertNode(s, n, nullptr);

    std::vector<std::pair<ZCollisionNode*, ZCollisionNode*>> expected;
    const std::vector<ZCollisionNode*> ring = Ring(s->ring);
    for (std::size_t i = 0; i < ring.size(); ++i)
      for (std::size_t j = i + 1; j < ring.size(); ++j) {
        const std::uint32_t u = ring[i]->flags | ring[j]->flags;
        if ((u & ZCOLNODE_MOVING) && zcCollisionNodesOverlap(s, ring[i], ring[j]) && !(u & ZCOLNODE_NOCALLBACK))
          expected.emplace_back(ring[i], ring[j]);
      }
    // A swept-test mark left from an earlier search: the plain walk tests
    // every node against a moving one, and where no swept test can happen
    // each test clears the mark of both nodes.
    const bool boxedSearch = !c.swept || (c.options & ZCOLSPACE_NOSWEEP);
    for (std::size_t i = 0; i < made.size(); i += 5) made[i]->flags |= ZCOLNODE_MOVINGCOLLISIONTEST;
    Pairs found;
    zcCollisionSpaceFindPairs(s, Collect, &found);
    EXPECT_GT(expected.size(), static_cast<std::size_t>(count / 8));
    EXPECT_EQ(found.seen, expected);
    if (boxedSearch) {
      for (ZCollisionNode* n : made) EXPECT_FALSE(n->flags & ZCOLNODE_MOVINGCOLLISIONTEST);
    }
    for (ZCollisionNode* n : made) zcCollisionSpaceRemoveNode(s, n);
    zcCollisionNodeDelete(plane);
  }
}

TEST_F(SpaceTest, RefitTakesTheUnionOfTheChildren) {
  ZCollisionSpace* s = Space(ZCOLSPACE_TREE);
  ZCollisionNode* parent = Node(V(0, 0, 0), 0.1f, ZCOLNODE_MOVING | ZCOLNODE_REFIT);
  ZCollisionNode* c1 = Node(V(0.5f, 0.5f, 0.5f), 0.5f, ZCOLNODE_MOVING);
  ZCollisionNode* c2 = Node(V(2.5f, 0.5f, 0.5f), 0.5f, ZCOLNODE_MOVING);
  zcCollisionSpaceInsertNode(s, parent, nullptr);
  zcCollisionSpaceInsertNode(s, c1, parent);
  zcCollisionSpaceInsertNode(s, c2, parent);
  zcCollisionSpaceRefit(s);
  EXPECT_VEC3(parent->centre, 1.5f, 0.5f, 0.5f, 1e-6f);
  EXPECT_NEAR(parent->radius, 1.5f * 1.7320508f, 1e-5f);
  EXPECT_VEC3(nodes_[0]->box[0], 0, 0, 0, 1e-6f);
  EXPECT_VEC3(nodes_[0]->box[1], 3, 1, 1, 1e-6f);
  // A swept child widens the box by its motion.
  c2->flags |= ZCOLNODE_MOVINGCOLLISION;
  const ZVector centre = V(2.5f, 0.5f, 0.5f), down = V(0, -2, 0);
  zcCollisionNodeSetMotion(c2, &centre, &down, -1.0f);
  zcCollisionSpaceRefitNode(s, parent);
  EXPECT_NEAR(nodes_[0]->box[0].y, -2.0f, 1e-6f);
  for (ZCollisionNode* n : {c1, c2, parent}) zcCollisionSpaceRemoveNode(s, n);
}

std::int32_t CountSegment(ZCollisionSpace*, ZCollisionNode*, const ZCollisionSegment*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

ZCollisionSegment Down(ZVector start, float length) {
  return {start, V(0, -1, 0, length), V(0, -1, 0)};
}

TEST_F(SpaceTest, SegmentQueries) {
  ZCollisionSpace* s = Space(ZCOLSPACE_FLAT);
  ZShapePlane ground = {{0, 1, 0}, 0};
  ZCollisionNode* plane = zcCollisionNodeCreate(nullptr, 0, FakeOwner(50));
  zcCollisionNodeSetBounds(plane, ZCOL_UNBOUNDED, reinterpret_cast<ZVector*>(&ground));
  zcCollisionSpaceInsertNode(s, plane, nullptr);
  int hits = 0;
  ZCollisionSegment shortDrop = Down(V(0, 5, 0), 4), longDrop = Down(V(0, 5, 0), 6);
  EXPECT_EQ(zcCollisionSpaceQuerySegment(s, &shortDrop, CountSegment, &hits), 0);
  EXPECT_EQ(zcCollisionSpaceQuerySegment(s, &longDrop, CountSegment, &hits), 1);
  zcCollisionSpaceRemoveNode(s, plane);
  zcCollisionNodeDelete(plane);

  ZCollisionNode* ball = Node(V(3, 0, 0), 1, 0);
  zcCollisionSpaceInsertNode(s, ball, nullptr);
  struct Case {
    ZVector start;
    float length;
    int expected;
  };
  const Case cases[] = {
      {V(3, 5, 0), 10, 1},    // straight through
      {V(3, 5, 0), 3, 0},     // stops short
      {V(3, 5, 0), 4, 1},     // ends on the surface
      {V(3, -5, 0), 10, 0},   // starts past it, going away
      {V(5, 5, 0), 10, 0},    // misses to the side
      {V(3, 0.5f, 0), 0.1f, 1},  // starts inside
  };
  for (const Case& c : cases) {
    ZCollisionSegment seg = Down(c.start, c.length);
    int n = 0;
    EXPECT_EQ(zcCollisionSpaceQuerySegment(s, &seg, CountSegment, &n), c.expected)
        << c.start.x << "," << c.start.y << " length " << c.length;
  }
}

TEST_F(SpaceTest, DeletingASpaceDetachesItsNodes) {
  ZCollisionSpace* s = zcCollisionSpaceCreate(nullptr, ZCOLSPACE_TREE, ZCOLSPACE_ROOT, 7);
  EXPECT_EQ(s->userValue, 7);
  ZCollisionNode* wall = Node(V(0, 0, 0), 1, 0);
  ZCollisionNode* ball = Node(V(0, 0, 0), 1, ZCOLNODE_MOVING);
  zcCollisionSpaceInsertNode(s, wall, nullptr);
  zcCollisionSpaceInsertNode(s, ball, nullptr);
  zcCollisionSpaceDelete(s);
  EXPECT_EQ(wall->space, nullptr);
  EXPECT_EQ(ball->space, nullptr);
}

}  // namespace
