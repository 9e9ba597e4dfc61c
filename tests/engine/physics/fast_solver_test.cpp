// The fast constraint solver: rows, pairs, blocks and one solve.
#include <cmath>

#include "physics_support.h"

namespace {
float InverseMassOf(const ZBody* b) { return zcBodyGeometry(b)->inverseMass; }
}  // namespace

namespace {

// Four boxes stand in a column at y = 100, 70, 40 and 10, so neighbours are 30 apart and anchors
// 15 below one and 15 above the next meet at the same point.
struct FastFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    // This setting is global rather than part of the simulation, so it is written before each test
    // instead of relying on what an earlier test left there.
    zJointLimitLever = 20.0f;
    for (int i = 0; i < 4; ++i) body[i] = AddBox(s, V(0, 100.0f - 30.0f * i, 0), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  // The joint is only created, not added to the simulation. A test that needs it in a simulation
  // pass adds it itself, and each test deletes the joints it made.
  ZJoint* Ball(int i, int k, const ZVector& o1, const ZVector& o2) {
    return zcJointCreate(nullptr, body[i], body[k], &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr,
                         nullptr);
  }
  ZSimulation* s;
  ZBody* body[4];
};

TEST_F(FastFixture, RowAndPairCounts) {
  const ZVector dn = V(0, -15, 0), up = V(0, 15, 0);
  // Joint k ties body k to body k + 1, so neighbouring joints share a body while the first and
  // last joints share none.
  ZJoint* chain[3] = {Ball(0, 1, dn, up), Ball(1, 2, dn, up), Ball(2, 3, dn, up)};
  ZFastConstraintSet* one = zJointNoofConstraints(nullptr, chain, 1, 0, 0);
  EXPECT_EQ(one->rowCount, 3);
  EXPECT_EQ(one->pairCount, 0);
  zcFastConstraintSetDelete(one);
  // Three ball joints at three rows each give 9 rows. Only joints 0 and 1 and joints 1 and 2 have
  // a body in common, which gives 2 pairs.
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, chain, 3, 0, 7);
  EXPECT_EQ(set->rowCount, 9);
  EXPECT_EQ(set->pairCount, 2);
  EXPECT_EQ(set->userValue, 7u);
  // Each pair takes two consecutive entries holding joint indices, so these two entries together
  // are the pair (0, 1).
  EXPECT_EQ(set->pairs[0], 0);
  EXPECT_EQ(set->pairs[1], 1);
  // Symmetric, and the uncoupled ends' block is zero.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_FLOAT_EQ(zFastConstraintElement(set, r, c), zFastConstraintElement(set, c, r));
  // Row 0 belongs to the first joint and column 8 to the last. With no common body an impulse on
  // one cannot move the other, hence an exact zero.
  EXPECT_EQ(zFastConstraintElement(set, 0, 8), 0.0f);
  zcFastConstraintSetDelete(set);
  // Compressed rows keep only the coupled span.
  ZFastConstraintSet* cmp = zJointNoofConstraints(nullptr, chain, 3, 1, 0);
  // Row 0 couples with joints 0 and 1 only, columns 0 to 5, so it stores 6 entries. Row 3 belongs
  // to the middle joint, which couples with all three and needs 9. Row 1 therefore starts at entry
  // 6.
  EXPECT_EQ(cmp->cmpRowOffset[0], 0);
  EXPECT_EQ(cmp->cmpRowLength[0], 6);
  EXPECT_EQ(cmp->cmpRowOffset[3], 0);
  EXPECT_EQ(cmp->cmpRowLength[3], 9);
  EXPECT_EQ(cmp->cmpRowStart[1], 6);
  // Column 8 lies outside the stored span of row 0. The lookup has to answer zero by itself,
  // because entry 8 of the storage already belongs to row 1.
  EXPECT_EQ(zFastConstraintElement(cmp, 0, 8), 0.0f);
  zcFastConstraintSetDelete(cmp);
  // Deleting a set leaves its joints alone, which is why the same chain could serve three sets.
  for (ZJoint* j : chain) zcJointDelete(j);
}

TEST_F(FastFixture, HingeAndUnhandledTypes) {
  const float axis[6] = {0, 0, 1, 1, -0.5f, 0.5f};
  const ZVector o = V(0, 0, 0);
  ZJoint* hinge = zcJointCreate(nullptr, body[0], body[1], &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_LIMITEDHINGE, axis,
                                nullptr);
  ZJoint* ball = Ball(1, 2, o, o);
  ZJoint* joints[2] = {hinge, ball};
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, joints, 2, 0, 0);
  // The ball brings 3 of the 8 rows, so the limited hinge brings 5. Both joints hold body[1],
  // which makes the one pair.
  EXPECT_EQ(set->rowCount, 8);
  EXPECT_EQ(set->pairCount, 1);
  zcFastConstraintSetDelete(set);
  const float plain[4] = {0, 0, 1, 1};
  ZJoint* h = zcJointCreate(nullptr, body[2], body[3], &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_HINGE, plain, nullptr);
  ClearLog();
  ZFastConstraintSet* none = zJointNoofConstraints(nullptr, &h, 1, 0, 0);
  EXPECT_EQ(none->rowCount, 0);
  EXPECT_NE(LogText().find("zJointNoofConstraints: unhandled joint type! 5"), std::string::npos);
  // A set without rows must still go through solve and delete without trouble.
  zcFastConstraintSetSolve(none);
  zcFastConstraintSetDelete(none);
  for (ZJoint* j : {hinge, ball, h}) zcJointDelete(j);
}

TEST_F(FastFixture, CentredBallSolvesExactly) {
  // Anchors at the centres have no lever arm, so the turning terms drop out and each diagonal
  // entry is just the sum of the two inverse masses.
  const ZVector o = V(0, 0, 0);
  ZJoint* j = Ball(0, 1, o, o);
  zcSimulationAddJoint(s, j, 0);
  // This must run before the set is built, and the joint must already be in the simulation for it
  // to be reached.
  zSimulationUpdateJointFrames(s);  // separation and distances
  body[0]->force = V(0, 0, 10);
  body[0]->velocity = V(1, 0, 0);
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, &j, 1, 0, 0);
  const float m = InverseMassOf(body[0]) + InverseMassOf(body[1]);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(zFastConstraintElement(set, r, r), m, 1e-6f);
  zcFastConstraintSetSolve(set);
  // The forces leave no relative acceleration of the centres.
  const float a0 = body[0]->force.z * InverseMassOf(body[0]) - body[1]->force.z * InverseMassOf(body[1]);
  // The boxes are alike, so this amounts to both ending with the same z force.
  EXPECT_NEAR(a0, 0.0f, 1e-4f);
  // The impulses leave a relative velocity of twice the position error.
  const float sep = j->distance[1];
  EXPECT_NEAR(body[0]->velocity.y - body[1]->velocity.y, 2.0f * sep, 1e-2f);
  // There is no error along x, so the starting relative velocity of 1 has to be cancelled. Along y
  // the centres are 30 apart, which asks for a relative speed of 60.
  EXPECT_NEAR(body[0]->velocity.x - body[1]->velocity.x, 2.0f * j->distance[0], 1e-3f);
  zcFastConstraintSetPrint(set, 0x1E);
  EXPECT_NE(LogText().find(" Force: "), std::string::npos);
  zcFastConstraintSetDelete(set);
  zcJointDelete(j);
}

}  // namespace

// Every array of the set lies inside its one work block, whatever mix of
// joints with and without rows (and missing joints) it is built from.
TEST(FastSetLayout, ArraysFitTheBlock) {
  ZSimulation* s = GameSimulation();
  constexpr int kBodies = 21;
  ZBody* bodies[kBodies];
  for (int i = 0; i < kBodies; ++i) bodies[i] = AddBox(s, V(0, 300.0f - 20.0f * i, 0), 5, 5, 5, 1);
  const ZVector o = V(0, 0, 0);
  const float plain[4] = {0, 0, 1, 1};
  const float limited[6] = {0, 0, 1, 1, -0.5f, 0.5f};
  ZJoint* joints[kBodies - 1];
  auto make = [&](int i, int type) {
    return zcJointCreate(nullptr, bodies[i], bodies[i + 1], &o, &o, ZJOINTFLAG_ACTIVE, type,
                         type == ZJOINT_LIMITEDHINGE ? limited : type == ZJOINT_HINGE ? plain : nullptr, nullptr);
  };
  struct Case {
    const char* name;
    int (*type)(int i);
    bool missing;  // every fifth joint left out (a joint that failed to build)
  };
  // The mixes vary how many rows the twenty joints yield, down to none at all, so sizes derived
  // from the row count alone would be caught out.
  const Case cases[] = {
      {"twenty plain hinges (no rows)", [](int) { return int(ZJOINT_HINGE); }, false},
      {"hinges and balls", [](int i) { return i % 2 ? int(ZJOINT_HINGE) : int(ZJOINT_BALLANDSOCKET); }, false},
      {"limited hinges and hinges", [](int i) { return i % 3 ? int(ZJOINT_HINGE) : int(ZJOINT_LIMITEDHINGE); }, false},
      {"balls with missing joints", [](int) { return int(ZJOINT_BALLANDSOCKET); }, true},
  };
  for (const Case& c : cases) {
    // With i % 5 == 2 the entries 2, 7, 12 and 17 are null, four of the twenty.
    for (int i = 0; i < kBodies - 1; ++i) joints[i] = (c.missing && i % 5 == 2) ? nullptr : make(i, c.type(i));
    for (std::uint32_t compressed : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ", full"));
      ZFastConstraintSet* set = zJointNoofConstraints(nullptr, joints, kBodies - 1, compressed, 0);
      ASSERT_NE(set, nullptr);
      const auto* begin = reinterpret_cast<const char*>(set->block);
      const char* end = begin + zkHeapGetBlockSize(set->block);
      // Entries are taken as four bytes wide. The end test is inclusive, so an array that finishes
      // exactly at the end of the block passes, as does an empty one placed there.
      auto inside = [&](const void* first, std::size_t entries) {
        const auto* p = static_cast<const char*>(first);
        return p >= begin && p + 4 * entries <= end;
      };
      const auto n = static_cast<std::size_t>(set->rowCount);
      EXPECT_TRUE(inside(set->jointRowStart, static_cast<std::size_t>(set->jointCount)));
      EXPECT_TRUE(inside(set->pairs, 2u * static_cast<std::size_t>(set->pairCount)));
      EXPECT_TRUE(inside(set->inverseDiagonal, n));
      if (compressed) {
        EXPECT_TRUE(inside(set->uncmpRowStart, n));
      }
      zcFastConstraintSetSolve(set);  // a missing joint is skipped, not followed
      zcFastConstraintSetDelete(set);
    }
    // The loop variable is a reference, so the null is written back into the array and no deleted
    // pointer stays behind for the next case.
    for (ZJoint*& j : joints) {
      if (j) zcJointDelete(j);
      j = nullptr;
    }
  }
  zcSimulationDestroy(s);
}
