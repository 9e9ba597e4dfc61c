// The simulation object: creation defaults, presets, settings, membership
// and the joint groups that membership keeps.
#include <cstring>
#include <vector>

#include "physics_support.h"

namespace {

// A capacity of 50 contacts and 20 joints goes in, and the counts of both start at zero. With no
// create flags the solver gets no rows, so the system matrix stays null.
TEST(SimulationObject, CreationDefaults) {
  ZSimulation* s = zcSimulationCreate(nullptr, 50, 0, nullptr, 0, 8, 20, 7, -1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bodyCount, 0);
  EXPECT_EQ(s->jointCount, 0);
  EXPECT_EQ(s->maxJoints, 20);
  EXPECT_EQ(s->contactCount, 0);
  EXPECT_EQ(s->lastContactSlot, -1);
  EXPECT_FLOAT_EQ(s->gravity.y, -9.8f);
  EXPECT_FLOAT_EQ(s->gravity.w, 1.0f);
  EXPECT_FLOAT_EQ(s->viscosity, 1.81e-5f);
  EXPECT_EQ(s->flags, 0x80100u);
  EXPECT_EQ(s->materialCount, 15);
  EXPECT_EQ(s->creatorWord, 7);
  EXPECT_EQ(s->iterations, 4);
  EXPECT_FLOAT_EQ(s->subStep, 1.0f / 240.0f);
  // The adjustment is an eighth of the sub-step: 1/240 / 8 = 1/1920.
  EXPECT_FLOAT_EQ(s->subStepAdjust, 1.0f / 1920.0f);
  EXPECT_EQ(s->solverSize, 0);
  EXPECT_EQ(s->systemMatrix, nullptr);
  // The bound must match the 50 passed at creation, since the loop reads every contact slot. Each
  // slot starts out holding its own index.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(s->contacts[i].slot, i);
  EXPECT_NE(s->space, nullptr);
  zcSimulationDestroy(s);
}

// The expected rows follow from 50 contacts and 20 joints: two rows per contact, one without
// friction, and six per joint. So 50 * 2 + 20 * 6 = 220, no friction gives 50 + 120 = 170, and
// leaving out joints or contacts gives 100 or 120.
TEST(SimulationObject, AutomaticSolverSize) {
  const struct {
    std::uint32_t flags;
    int rows;
  } cases[] = {
      {0, 0},
      {ZSIMCREATE_CONSTRAINTSOLVER, 220},
      {ZSIMCREATE_CONSTRAINTSOLVER | ZSIMCREATE_CONSTRAINTSOLVERNOFRICTION, 170},
      {ZSIMCREATE_CONSTRAINTSOLVER | ZSIMCREATE_NOCONSTRAINTSOLVERJOINTS, 100},
      {ZSIMCREATE_CONSTRAINTSOLVER | ZSIMCREATE_NOCONSTRAINTSOLVERCONTACTS, 120},
  };
  for (const auto& c : cases) {
    ZSimulation* s = zcSimulationCreate(nullptr, 50, c.flags, nullptr, 0, 8, 20, 0, -1);
    EXPECT_EQ(s->solverSize, c.rows) << c.flags;
    // The matrix exists exactly when there are rows to solve, so a null matrix goes with size 0.
    EXPECT_EQ(s->systemMatrix != nullptr, c.rows != 0);
    zcSimulationDestroy(s);
  }
}

TEST(SimulationObject, PresetZeroAtWorldScale) {
  ZSimulation* s = zcSimulationCreate(nullptr, 50, 0, nullptr, 0, 8, 20, 0, -1);
  // The world scale of 100 multiplies gravity, -9.8 * 100 = -980, and the tolerances. The fields
  // ending in 2 hold squares, so 100 stands for a threshold of 10 and 250000 for one of 500.
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  EXPECT_FLOAT_EQ(s->gravity.y, -980.0f);
  EXPECT_FLOAT_EQ(s->disableVelocity2, 100.0f);
  EXPECT_FLOAT_EQ(s->disableAcceleration2, 250000.0f);
  EXPECT_FLOAT_EQ(s->maxSpeed, 10000.0f);
  EXPECT_FLOAT_EQ(s->maxAngularSpeed, 100.0f);
  EXPECT_FLOAT_EQ(s->subStep, 1.0f / 240.0f);
  EXPECT_FLOAT_EQ(s->subStepAdjust, 1.0f / 1920.0f);
  EXPECT_NEAR(s->jointDamping, 180.0f, 1e-3f);
  EXPECT_NEAR(s->contactDamping, 180.0f, 1e-3f);
  EXPECT_NEAR(s->contactFriction, 180.0f, 1e-3f);
  // The preset replaces the flag word instead of adding to it: the 0x100 bit set at creation is
  // gone, and the fixed time step bit, 2, is added to 0x480000.
  EXPECT_EQ(s->flags, 0x480002u);
  EXPECT_FLOAT_EQ(zJointLimitLever, 25.0f);
  EXPECT_FLOAT_EQ(s->forceTolerance, 10.0f);
  EXPECT_FLOAT_EQ(s->impulseTolerance, 0.1f);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, PresetTableAndUnknownPreset) {
  const std::uint32_t words[5] = {0x480000, 0x4B0000, 0x7B0100, 0x732000, 0x437280};
  for (int p = 0; p < 5; ++p) {
    ZSimulation* s = zcSimulationCreate(nullptr, 10, 0, nullptr, 0, 4, 2, 0, -1);
    // A marker value that shows whether a preset writes the spring: presets 0 to 2 overwrite it
    // with 2000, while 3 and 4 leave the 5.
    s->contactSpring = 5.0f;
    zcSimulationConfigure(s, p, 1.0f, 1.0f, 0.0f, 0.01f);
    EXPECT_EQ(s->flags, words[p] | ZSIM_FIXEDTIMESTEP) << p;
    EXPECT_FLOAT_EQ(s->contactSpring, p <= 2 ? 2000.0f : 5.0f) << p;
    zcSimulationDestroy(s);
  }
  // Preset 7 lies outside the table, so flags and springs keep their values. The fixed step bit,
  // the sub-step and the scaled tolerances still apply: 0.001 * 2 = 0.002.
  ZSimulation* s = zcSimulationCreate(nullptr, 10, 0, nullptr, 0, 4, 2, 0, -1);
  s->flags = 0x1234;
  s->jointSpring = 3.0f;
  zcSimulationConfigure(s, 7, 2.0f, 1.0f, 0.0f, 0.02f);
  EXPECT_EQ(s->flags, 0x1234u | ZSIM_FIXEDTIMESTEP);
  EXPECT_FLOAT_EQ(s->jointSpring, 3.0f);
  EXPECT_FLOAT_EQ(s->subStep, 0.02f);
  EXPECT_FLOAT_EQ(s->impulseTolerance, 0.002f);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, GravitySwitchesNoGravity) {
  ZSimulation* s = zcSimulationCreate(nullptr, 10, 0, nullptr, 0, 4, 2, 0, -1);
  const ZVector zero = V(0, 0, 0), down = V(0, 0, -1);
  zcSimulationSetGravity(s, &zero);
  EXPECT_TRUE(s->flags & ZSIM_NOGRAVITY);
  zcSimulationSetGravity(s, &down);
  EXPECT_FALSE(s->flags & ZSIM_NOGRAVITY);
  // Thresholds go in plain and are stored squared, 2 as 4 and 40 as 1600.
  zcSimulationSetDisableThresholds(s, 2.0f, 4.0f, 400.0f, 40.0f);
  EXPECT_FLOAT_EQ(s->disableVelocity2, 4.0f);
  EXPECT_FLOAT_EQ(s->disableAngularAcceleration2, 1600.0f);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, CallerRecordIsMarkedDeleted) {
  // The record belongs to the caller, so it can still be read after the destroy call, which marks
  // it instead of freeing it.
  ZSimulation record;
  ZSimulation* s = zcSimulationCreate(&record, 10, 0, nullptr, 0, 4, 2, 0, -1);
  EXPECT_EQ(s, &record);
  EXPECT_TRUE(s->createFlags & ZSIMCREATE_USERALLOCATED);
  zcSimulationDestroy(s);
  EXPECT_TRUE(record.createFlags & ZSIMCREATE_DELETED);
}

// A joint of three sub-joints in ring order.
std::vector<ZJoint*> Ring(ZSimulation* s) {
  std::vector<ZJoint*> out;
  // The ring is circular and jointRing is its sentinel, not a joint, so an empty ring yields an
  // empty list.
  for (ZJoint* j = s->jointRing->next; j != s->jointRing; j = j->next) out.push_back(j);
  return out;
}

TEST(SimulationObject, JointRingOrder) {
  ZSimulation* s = GameSimulation();
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 1);
  ZBody* b = AddBox(s, V(50, 100, 0), 10, 10, 10, 1);
  const ZVector o = V(0, 0, 0);
  ZJoint* fixed = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_FIXED, nullptr, nullptr);
  ASSERT_EQ(zcJointGetSubJointCount(fixed), 3);
  // Any sub-joint stands for the whole joint: passing the middle one adds all three, and removing
  // through the last one takes all three out. Order 0 leaves them reversed in the ring.
  zcSimulationAddJoint(s, fixed + 1, 0);
  EXPECT_EQ(s->jointCount, 3);
  EXPECT_EQ(Ring(s), (std::vector<ZJoint*>{fixed + 2, fixed + 1, fixed}));
  zcSimulationRemoveJoint(s, fixed + 2);
  EXPECT_EQ(s->jointCount, 0);
  EXPECT_TRUE(Ring(s).empty());
  // With a nonzero order the sub-joints keep their own sequence, and the order is stored on them.
  zcSimulationAddJoint(s, fixed, 5);
  EXPECT_EQ(Ring(s), (std::vector<ZJoint*>{fixed, fixed + 1, fixed + 2}));
  EXPECT_EQ(fixed[1].ringOrder, 5);
  ZJoint* ball = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  // Order 3 sorts ahead of the 5 already in the ring, so the ball joint comes first although it
  // was added last.
  zcSimulationAddJoint(s, ball, 3);
  EXPECT_EQ(Ring(s).front(), ball);
  EXPECT_EQ(ball->simulation, s);
  // Both joints are still in the simulation here; deleting them takes them out, which the count of
  // 0 confirms.
  zcJointDelete(ball);
  zcJointDelete(fixed);
  EXPECT_EQ(s->jointCount, 0);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, JointGroupsMergeAndSplit) {
  ZSimulation* s = GameSimulation();
  ZBody* body[8];
  for (int i = 0; i < 8; ++i) body[i] = AddBox(s, V(100.0f * i, 100, 0), 10, 10, 10, 1);
  const ZVector o = V(0, 0, 0);
  auto join = [&](int i, int k) {
    ZJoint* j = zcJointCreate(nullptr, body[i], body[k], &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                              ZJOINT_BALLANDSOCKET, nullptr, nullptr);
    zcSimulationAddJoint(s, j, 0);
    return j;
  };
  // Six groups 1..6 of body pairs (0-1 is 1, 2-3 is 2 ... ) would need 12 bodies; build them directly.
  join(0, 1);  // group 1
  join(2, 3);  // group 2
  join(4, 5);  // group 3
  EXPECT_EQ(s->jointGroupCount, 3);
  ZJoint* j67 = join(6, 7);  // group 4
  EXPECT_EQ(body[6]->jointGroup, 4);
  // Joining group 2 and group 4 leaves 1, 2 (with the former 4) and 3.
  ZJoint* bridge = join(3, 6);
  // The merged group keeps the lower number, and body 7 follows although the bridge does not touch
  // it. Group 3 keeps its number.
  EXPECT_EQ(s->jointGroupCount, 3);
  EXPECT_EQ(body[7]->jointGroup, 2);
  EXPECT_EQ(body[4]->jointGroup, 3);
  // Removing the bridge splits the group again: body 6's side gets a new number.
  zcSimulationRemoveJoint(s, bridge);
  EXPECT_NE(body[6]->jointGroup, body[3]->jointGroup);
  EXPECT_EQ(body[6]->jointGroup, body[7]->jointGroup);
  // Removing the last joint of a pair frees its group.
  zcSimulationRemoveJoint(s, j67);
  // Group 0 means the body belongs to no joint group.
  EXPECT_EQ(body[6]->jointGroup, 0);
  EXPECT_EQ(body[7]->jointGroup, 0);
  // Once removed, these two joints are no longer deleted with the simulation, so they are deleted
  // by hand.
  zcJointDelete(bridge);
  zcJointDelete(j67);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, MergeRenumbersHigherGroups) {
  ZSimulation* s = GameSimulation();
  ZBody* body[12];
  for (int i = 0; i < 12; ++i) body[i] = AddBox(s, V(100.0f * i, 100, 0), 10, 10, 10, 1);
  const ZVector o = V(0, 0, 0);
  // Pair g joins bodies 2g and 2g + 1 and gets group g + 1, so body 10 ends up in group 6.
  for (int g = 0; g < 6; ++g) {
    ZJoint* j = zcJointCreate(nullptr, body[2 * g], body[2 * g + 1], &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                              ZJOINT_BALLANDSOCKET, nullptr, nullptr);
    zcSimulationAddJoint(s, j, 0);
  }
  ASSERT_EQ(body[10]->jointGroup, 6);
  // Join groups 2 and 5: 5 merges into 2, the former 6 becomes 5.
  ZJoint* j = zcJointCreate(nullptr, body[2], body[8], &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                            ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, j, 0);
  // Group numbers stay dense from 1 to the count, so the highest group moves into the gap while 3
  // and 4 stay put.
  EXPECT_EQ(s->jointGroupCount, 5);
  EXPECT_EQ(body[8]->jointGroup, 2);
  EXPECT_EQ(body[4]->jointGroup, 3);
  EXPECT_EQ(body[6]->jointGroup, 4);
  EXPECT_EQ(body[10]->jointGroup, 5);
  zcSimulationDestroy(s);
}

TEST(SimulationObject, RemovingABodyClosesItsContacts) {
  ZSimulation* s = GameSimulation();
  ZBody* ground = AddGround(s);
  ZBody* box = AddBox(s, V(0, 24, 0), 25, 25, 25, 10);
  StepFrames(s, 2);
  // Without contacts at this point the zero count after the removal would prove nothing.
  ASSERT_GT(s->contactCount, 0);
  EXPECT_TRUE(ground->flags & ZBODYFLAG_INCONTACT);
  // Removal also clears the contact flag on the ground, which stays in the simulation. The box is
  // not freed and still has to be deleted.
  zcSimulationRemoveBody(s, box);
  EXPECT_EQ(s->contactCount, 0);
  EXPECT_EQ(s->bodyCount, 1);
  EXPECT_FALSE(ground->flags & ZBODYFLAG_INCONTACT);
  EXPECT_EQ(zcBodySimulation(box), nullptr);
  zcBodyDelete(box);
  // Deleting a body still in a simulation takes it out first.
  ZBody* other = AddBox(s, V(0, 24, 0), 25, 25, 25, 10);
  StepFrames(s, 2);
  zcBodyDelete(other);
  EXPECT_EQ(s->bodyCount, 1);
  EXPECT_EQ(s->contactCount, 0);
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

TEST(SimulationObject, WhatTheCallerKeepsOutlivesTheSimulation) {
  ZSimulation* s = GameSimulation();
  ZShapeBox shape = {V(0, 0, 0), {0, 0, 0, 1}, V(5, 5, 5)};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &shape, 1.0f, 0, 7);
  const ZVector at = V(0, 50, 0), o = V(0, 0, 0);
  // The geometry is deleted with the body, so it needs no call of its own at the end.
  ZBody* kept = zcBodyCreate(nullptr, g, nullptr, &at, nullptr, ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY,
                             0, nullptr);
  zcSimulationAddBody(s, kept, nullptr);
  // Neither the joint nor the body is flagged for deletion with the simulation, so both remain the
  // caller's. The null first body ties the joint to the world.
  ZJoint* j = zcJointCreate(nullptr, nullptr, kept, &at, &o, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, j, 0);
  StepFrames(s, 2);
  zcSimulationDestroy(s);
  // The back pointers must be cleared, because deleting a member takes it out of its simulation,
  // which no longer exists here.
  EXPECT_EQ(j->simulation, nullptr);
  EXPECT_EQ(zcBodySimulation(kept), nullptr);
  zcJointDelete(j);
  zcBodyDelete(kept);
}

}  // namespace
