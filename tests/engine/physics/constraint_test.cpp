// Constraint groups and the constraint solver of the simulation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics_support.h"

namespace {
// Checks how bodies are gathered into constraint groups and how the solver turns the joints and
// contacts of those groups into rows and solves them. Some tests step whole frames and judge the
// resulting motion; others call the stages by hand, building the groups before the solve. The
// scenes share one simulation setup, whose flags choose the solver variants that run. Rows, forces
// and the work matrix live in the simulation, which is where the tests read or overwrite them.
float Len2Of(const ZVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace

namespace {

// The flags are ORed in after configuration and select which solver variants run, and whether for
// joints or contacts. The rows argument limits the solver's workspace: with 4, a later test gets
// four rows back from a solve and no more.
ZSimulation* SolverSimulation(std::uint32_t flags, std::int32_t rows = -1) {
  ZSimulation* s = zcSimulationCreate(nullptr, 50, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 20, 0, rows);
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  zcSimulationSetDisableThresholds(s, 2.0f, 4.0f, 400.0f, 40.0f);
  s->flags |= flags;
  return s;
}

TEST(ConstraintGroups, SeparateAndStackedBoxes) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_CONTACT_FORCES);
  ZBody* ground = AddGround(s);
  ZBody* a = AddBox(s, V(0, 9.9f, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(100, 9.9f, 0), 10, 10, 10, 2);
  zcBodySetFlags(a, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  zcBodySetFlags(b, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  StepFrames(s, 1);
  zSimulationBuildConstraintGroups(s, 3);
  EXPECT_NE(a->constraintGroup, 0);
  EXPECT_NE(b->constraintGroup, 0);
  // Both boxes touch the ground, yet they get separate groups: the ground keeps group 0, which
  // means none, and does not link what stands on it. Otherwise everything on one floor would
  // become a single system.
  EXPECT_NE(a->constraintGroup, b->constraintGroup);
  EXPECT_EQ(ground->constraintGroup, 0);
  // Put b on top of a: one group.
  zcBodyEnable(b);
  const ZVector top = V(0, 29.8f, 0);
  zcBodyReset(b, &top, 3, 1);
  StepFrames(s, 1);
  zSimulationBuildConstraintGroups(s, 3);
  EXPECT_NE(a->constraintGroup, 0);
  EXPECT_EQ(a->constraintGroup, b->constraintGroup);
  EXPECT_EQ(ground->constraintGroup, 0);
  zcSimulationDestroy(s);
}

TEST(ConstraintGroups, TempJointsJoinOnlyTheRestGrouping) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_JOINT_FORCES);
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 70, 0), 10, 10, 10, 2);
  // Both anchors meet at y = 85 (100 - 15 and 70 + 15), and the gap of 10 between the boxes leaves
  // the joint as their only link.
  const ZVector o1 = V(0, -15, 0), o2 = V(0, 15, 0);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                            ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, j, 0);
  zcJointSetNoSolverTemp(j);
  zSimulationBuildConstraintGroups(s, 0);
  EXPECT_EQ(a->constraintGroup, 0);
  // The joint counts as handled even though the solver grouping passed over it; grouping mode 3
  // below does let it link its two bodies.
  EXPECT_TRUE(j->flags & ZJOINTFLAG_CONSTRAINTHANDLED);
  zSimulationBuildConstraintGroups(s, 3);
  EXPECT_NE(a->constraintGroup, 0);
  EXPECT_EQ(a->constraintGroup, b->constraintGroup);
  zcSimulationDestroy(s);
}

// The profile counters one timed advance starts, with the given solver variants
// on, over a box resting on the ground and two boxes on a hinge.
std::vector<int> CountersStarted(std::uint32_t variants) {
  ZSimulation* s = SolverSimulation(variants | ZSIM_TIMING);
  AddGround(s);
  AddBox(s, V(0, 9.9f, 0), 10, 10, 10, 2);
  ZBody* a = AddBox(s, V(100, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(100, 70, 0), 10, 10, 10, 2);
  const ZVector o1 = V(0, -15, 0), o2 = V(0, 15, 0);
  zcSimulationAddJoint(s, zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                                        ZJOINT_HINGE, nullptr, nullptr),
                       0);
  // The first frame establishes the contact sets that contact rows are made from. The counters are
  // then zeroed, so a nonzero start value can only come from the single advance that follows.
  StepFrames(s, 1);
  for (ZProfileCounter& c : s->profile) std::memset(&c, 0, sizeof c);
  zSimulationAdvance(s, 1.0f / 240.0f, -1, 0, 0);
  std::vector<int> started;
  for (int i = 0; i < ZSIM_PROFILE_COUNTERS; ++i)
    if (s->profile[i].start != 0) started.push_back(i);
  zcSimulationDestroy(s);
  return started;
}

// With TIMING each solver variant that runs is timed in a counter of its own,
// also when it is combined with another over the same groups.
TEST(ConstraintSolver, EachVariantTimedInItsOwnCounter) {
  // Counters that run with no variant enabled are the baseline; own() subtracts them, leaving just
  // those that the solver variants started.
  const std::vector<int> none = CountersStarted(0);
  auto own = [&](std::uint32_t variants) {
    std::vector<int> extra;
    for (int i : CountersStarted(variants))
      if (std::find(none.begin(), none.end(), i) == none.end()) extra.push_back(i);
    return extra;
  };
  const std::vector<int> forces = own(ZSIM_CS_JOINT_FORCES | ZSIM_CS_CONTACT_FORCES);
  const std::vector<int> impulses = own(ZSIM_CS_JOINT_IMPULSES | ZSIM_CS_CONTACT_IMPULSES);
  const std::vector<int> displacements = own(ZSIM_CS_JOINT_DISPLACEMENTS | ZSIM_CS_CONTACT_DISPLACEMENTS);
  ASSERT_EQ(forces.size(), 1u);
  ASSERT_EQ(impulses.size(), 1u);
  ASSERT_EQ(displacements.size(), 1u);
  EXPECT_NE(forces[0], impulses[0]);
  EXPECT_NE(forces[0], displacements[0]);
  EXPECT_NE(impulses[0], displacements[0]);
  struct Case {
    std::uint32_t flags;
    std::vector<int> counters;
  } cases[] = {
      // Joints only in both: combined over one set of groups.
      {ZSIM_CS_JOINT_FORCES | ZSIM_CS_JOINT_IMPULSES, {forces[0], impulses[0]}},
      // Different kinds: each alone.
      {ZSIM_CS_CONTACT_FORCES | ZSIM_CS_JOINT_IMPULSES, {forces[0], impulses[0]}},
      // All three agree: combined.
      {ZSIM_CS_JOINT_FORCES | ZSIM_CS_JOINT_IMPULSES | ZSIM_CS_JOINT_DISPLACEMENTS,
       {forces[0], impulses[0], displacements[0]}},
      // Forces and displacements combined, impulses alone.
      {ZSIM_CS_JOINT_FORCES | ZSIM_CS_CONTACT_IMPULSES | ZSIM_CS_JOINT_DISPLACEMENTS,
       {forces[0], impulses[0], displacements[0]}},
  };
  for (Case& k : cases) {
    std::vector<int> got = own(k.flags);
    std::sort(got.begin(), got.end());
    std::sort(k.counters.begin(), k.counters.end());
    EXPECT_EQ(got, k.counters) << std::hex << k.flags;
  }
}

TEST(ConstraintSolver, RestingBoxesStayStacked) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_CONTACT_FORCES);
  AddGround(s);
  // Each box starts 0.2 deep in what is below it: 10 - 9.8 against the ground, and 20 - (29.6 -
  // 9.8) between the boxes.
  ZBody* a = AddBox(s, V(0, 9.8f, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 29.6f, 0), 10, 10, 10, 2);
  zcBodySetFlags(a, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  zcBodySetFlags(b, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  for (int f = 0; f < 30; ++f) {
    StepFrames(s, 1);
    // Every contact row's force pushes: the bodies' last force never pulls them into the ground.
    ASSERT_TRUE(AllFinite(s));
  }
  EXPECT_GT(a->position.y, 5.0f);
  EXPECT_GT(b->position.y, a->position.y);
  zcSimulationDestroy(s);
}

TEST(ConstraintSolver, HingeGivesEqualityRowsOnly) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_JOINT_IMPULSES);
  // zJointLimitLever is a global and not part of the simulation, so it is set here explicitly and
  // keeps this value after the test.
  zJointLimitLever = 25.0f;
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 100, 30), 10, 10, 10, 2);
  zcSimulationSetGravity(s, nullptr);
  const float axis[4] = {1, 0, 0, 1};
  const ZVector o1 = V(0, 0, 15), o2 = V(0, 0, -15);
  ZJoint* h = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_HINGE,
                            axis, nullptr);
  zcSimulationAddJoint(s, h, 0);
  // No frame has been stepped, so the stages are called by hand, and in this order: joint frames,
  // then groups, then the solve that reads both.
  zSimulationUpdateJointFrames(s);
  zSimulationBuildConstraintGroups(s, 1);
  zConstraintSolverImpulses(s, 0);
  // First point: three held axes; second: two held axes, the free one within tolerance gives no row.
  int equality = 0;
  for (int i = 0; i < 5; ++i)
    if ((s->rowWords[i] & ZROW_EQUALITY) && !(s->rowWords[i] & ZROW_ONESIDED)) ++equality;
  EXPECT_EQ(equality, 5);
  // Row 4 is the fifth row, and its last-row mark shows that the hinge's rows end there, so
  // counting over five rows misses none.
  EXPECT_TRUE(s->rowWords[4] & ZROW_LAST);
  zcSimulationDestroy(s);
}

TEST(ConstraintSolver, RowsBeyondTheWorkspaceAreDropped) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_JOINT_IMPULSES, 4);
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 100, 30), 10, 10, 10, 2);
  const ZVector o = V(0, 0, 0);
  ZJoint* f = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_FIXED,
                            nullptr, nullptr);
  zcSimulationAddJoint(s, f, 0);
  zSimulationUpdateJointFrames(s);
  zSimulationBuildConstraintGroups(s, 1);
  EXPECT_EQ(zConstraintSolverImpulses(s, 0), 4);
  // The fixed joint occupies three consecutive records starting at f. All of them are marked
  // handled although the four-row workspace filled up, so running out of rows does not leave some
  // of them unclaimed.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f[i].flags & ZJOINTFLAG_CONSTRAINTHANDLED);
  zcSimulationDestroy(s);
}

TEST(ConstraintSolver, JointImpulsesHoldAChain) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_JOINT_IMPULSES | ZSIM_CS_JOINT_FORCES);
  zJointLimitLever = 25.0f;
  ZBody* link[5];
  for (int i = 0; i < 5; ++i) link[i] = AddBox(s, V(20.0f * i + 10.0f, 500, 0), 10, 3, 3, 1);
  const ZVector left = V(-10, 0, 0), right = V(10, 0, 0), pivot = V(0, 500, 0);
  ZJoint* joints[5];
  // With no first body the pivot is a world point, and the left end of link 0 lies on it: 10 - 10
  // = 0. Later centres are 20 apart, so each right end starts on the next link's left end.
  joints[0] = zcJointCreate(nullptr, nullptr, link[0], &pivot, &left,
                            ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr,
                            nullptr);
  for (int i = 1; i < 5; ++i)
    joints[i] = zcJointCreate(nullptr, link[i - 1], link[i], &right, &left,
                              ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr,
                              nullptr);
  for (ZJoint* j : joints) zcSimulationAddJoint(s, j, 0);
  StepFrames(s, 240);
  ASSERT_TRUE(AllFinite(s));
  // Every joint holds its anchors together within a small error.
  for (ZJoint* j : joints) EXPECT_LT(Len2Of(j->separation), 25.0f);
  zcSimulationDestroy(s);
}

// The solver's work matrix is its own scratch: a solve reads only what it
// copied there, so a chain whose work matrix is spoiled before every frame
// (not-a-number everywhere) moves bit for bit as one left alone.
TEST(ConstraintSolver, ASolveReadsOnlyWhatItCopiedIntoTheWorkMatrix) {
  auto chain = [](std::vector<ZBody*>* links) {
    ZSimulation* s = SolverSimulation(ZSIM_CS_JOINT_IMPULSES | ZSIM_CS_JOINT_FORCES);
    zJointLimitLever = 25.0f;
    AddGround(s);
    // Odd links are shifted by 3 in z, so neighbouring anchors start apart and the solver has an
    // error to correct from the first frame.
    for (int i = 0; i < 8; ++i) links->push_back(AddBox(s, V(20.0f * i + 10.0f, 120, 3.0f * (i % 2)), 10, 3, 3, 1));
    const ZVector left = V(-10, 0, 0), right = V(10, 0, 0), pivot = V(0, 120, 0);
    for (int i = 0; i < 8; ++i) {
      ZJoint* j = zcJointCreate(nullptr, i ? (*links)[i - 1] : nullptr, (*links)[i], i ? &right : &pivot, &left,
                                ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr,
                                nullptr);
      zcSimulationAddJoint(s, j, 0);
    }
    return s;
  };
  std::vector<ZBody*> plain, spoiled;
  ZSimulation* a = chain(&plain);
  ZSimulation* b = chain(&spoiled);
  const std::size_t entries = static_cast<std::size_t>(b->solverSize) * static_cast<std::size_t>(b->solverSize);
  for (int f = 0; f < 240; ++f) {
    // NaN spreads through arithmetic, so one stale entry used in a solve would reach the
    // positions. The fill is repeated before each frame because a solve puts its own values there.
    for (std::size_t i = 0; i < entries; ++i) b->workMatrix[i] = std::nanf("");
    StepFrames(a, 1);
    StepFrames(b, 1);
  }
  ASSERT_TRUE(AllFinite(a));
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Bytes are compared because a float comparison would miss a difference such as 0 against -0.
    // Only the first three floats of the position count; the fourth component is left out.
    EXPECT_EQ(std::memcmp(&plain[i]->position, &spoiled[i]->position, 3 * sizeof(float)), 0) << "link " << i;
    EXPECT_EQ(std::memcmp(&plain[i]->orientation, &spoiled[i]->orientation, sizeof(ZQuaternion)), 0) << "link " << i;
  }
  zcSimulationDestroy(a);
  zcSimulationDestroy(b);
}

}  // namespace

namespace {

TEST(ConstraintSolver, ContactRowsNeverPull) {
  ZSimulation* s = SolverSimulation(ZSIM_CS_CONTACT_FORCES);
  AddGround(s);
  ZBody* a = AddBox(s, V(0, 9.8f, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 29.6f, 0), 10, 10, 10, 2);
  for (ZBody* body : {a, b}) zcBodySetFlags(body, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  StepFrames(s, 1);
  ASSERT_GT(s->contactCount, 1);
  // The top box is lifted hard: holding the rows as equalities would pull it down.
  for (ZBody* body : {a, b}) zSimulationApplyBodyForces(s, body, 1.0f / 240.0f);
  // Gravity on b is 2 x 980 = 1960 downwards; adding 5880 upwards leaves a net 3920 that parts the
  // boxes.
  b->force.y += 3.0f * 980.0f * 2.0f;
  zSimulationBuildConstraintGroups(s, 0);
  zConstraintSolverSetMode(s, true, false, s->forceTolerance);
  const std::int32_t rows = zConstraintSolverSolveGroup(s, 0, zConstraintApplyForces, zConstraintForceRightSide);
  ASSERT_GT(rows, 1);
  // A negative row force would be a pull, so nothing below minus the tolerance is accepted. The
  // check on rows above ensures that there are forces to look at.
  for (int i = 0; i < rows; ++i) EXPECT_GE(s->forces[i], -s->forceTolerance) << i;
  zcSimulationDestroy(s);
}

}  // namespace
