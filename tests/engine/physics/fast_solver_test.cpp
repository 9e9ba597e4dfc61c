// The fast constraint solver: rows, pairs, blocks and one solve.
#include <cmath>

#include "physics_support.h"

namespace {
float InverseMassOf(const ZBody* b) { return zcBodyGeometry(b)->inverseMass; }
}  // namespace

namespace {

struct FastFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    zJointLimitLever = 20.0f;
    for (int i = 0; i < 4; ++i) body[i] = AddBox(s, V(0, 100.0f - 30.0f * i, 0), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  ZJoint* Ball(int i, int k, const ZVector& o1, const ZVector& o2) {
    return zcJointCreate(nullptr, body[i], body[k], &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr,
                         nullptr);
  }
  ZSimulation* s;
  ZBody* body[4];
};

TEST_F(FastFixture, RowAndPairCounts) {
  const ZVector dn = V(0, -15, 0), up = V(0, 15, 0);
  ZJoint* chain[3] = {Ball(0, 1, dn, up), Ball(1, 2, dn, up), Ball(2, 3, dn, up)};
  ZFastConstraintSet* one = zJointNoofConstraints(nullptr, chain, 1, 0, 0);
  EXPECT_EQ(one->rowCount, 3);
  EXPECT_EQ(one->pairCount, 0);
  zcFastConstraintSetDelete(one);
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, chain, 3, 0, 7);
  EXPECT_EQ(set->rowCount, 9);
  EXPECT_EQ(set->pairCount, 2);
  EXPECT_EQ(set->userValue, 7u);
  EXPECT_EQ(set->pairs[0], 0);
  EXPECT_EQ(set->pairs[1], 1);
  // Symmetric, and the uncoupled ends' block is zero.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_FLOAT_EQ(zFastConstraintElement(set, r, c), zFastConstraintElement(set, c, r));
  EXPECT_EQ(zFastConstraintElement(set, 0, 8), 0.0f);
  zcFastConstraintSetDelete(set);
  // Compressed rows keep only the coupled span.
  ZFastConstraintSet* cmp = zJointNoofConstraints(nullptr, chain, 3, 1, 0);
  EXPECT_EQ(cmp->cmpRowOffset[0], 0);
  EXPECT_EQ(cmp->cmpRowLength[0], 6);
  EXPECT_EQ(cmp->cmpRowOffset[3], 0);
  EXPECT_EQ(cmp->cmpRowLength[3], 9);
  EXPECT_EQ(cmp->cmpRowStart[1], 6);
  EXPECT_EQ(zFastConstraintElement(cmp, 0, 8), 0.0f);
  zcFastConstraintSetDelete(cmp);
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
  EXPECT_EQ(set->rowCount, 8);
  EXPECT_EQ(set->pairCount, 1);
  zcFastConstraintSetDelete(set);
  const float plain[4] = {0, 0, 1, 1};
  ZJoint* h = zcJointCreate(nullptr, body[2], body[3], &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_HINGE, plain, nullptr);
  ClearLog();
  ZFastConstraintSet* none = zJointNoofConstraints(nullptr, &h, 1, 0, 0);
  EXPECT_EQ(none->rowCount, 0);
  EXPECT_NE(LogText().find("zJointNoofConstraints: unhandled joint type! 5"), std::string::npos);
  zcFastConstraintSetSolve(none);
  zcFastConstraintSetDelete(none);
  for (ZJoint* j : {hinge, ball, h}) zcJointDelete(j);
}

TEST_F(FastFixture, CentredBallSolvesExactly) {
  const ZVector o = V(0, 0, 0);
  ZJoint* j = Ball(0, 1, o, o);
  zcSimulationAddJoint(s, j, 0);
  zSimulationUpdateJointFrames(s);  // separation and distances
  body[0]->force = V(0, 0, 10);
  body[0]->velocity = V(1, 0, 0);
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, &j, 1, 0, 0);
  const float m = InverseMassOf(body[0]) + InverseMassOf(body[1]);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(zFastConstraintElement(set, r, r), m, 1e-6f);
  zcFastConstraintSetSolve(set);
  // The forces leave no relative acceleration of the centres.
  const float a0 = body[0]->force.z * InverseMassOf(body[0]) - body[1]->force.z * InverseMassOf(body[1]);
  EXPECT_NEAR(a0, 0.0f, 1e-4f);
  // The impulses leave a relative velocity of twice the position error.
  const float sep = j->distance[1];
  EXPECT_NEAR(body[0]->velocity.y - body[1]->velocity.y, 2.0f * sep, 1e-2f);
  EXPECT_NEAR(body[0]->velocity.x - body[1]->velocity.x, 2.0f * j->distance[0], 1e-3f);
  zcFastConstraintSetPrint(set, 0x1E);
  EXPECT_NE(LogText().find(" Force: "), std::string::npos);
  zcFastConstraintSetDelete(set);
  zcJointDelete(j);
}

}  // namespace
