// Body forces, the integrators and the rest rules.
#include <cmath>

#include "physics_support.h"

namespace {

// Runs the per-body stages of a physics step one call at a time: applying forces, integrating and
// testing for rest. The fixture gives each case a fresh simulation with one box of mass 2, so
// results can be worked out by hand. Two separate tests build their own scenes to check how ready
// flags, contacts and joints decide whether bodies are disabled or stay active.
struct BodyFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    box = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  ZSimulation* s;
  ZBody* box;
};

// The call itself cuts the speed from 20000 to 10000 and still adds gravity as mass times
// acceleration, 2 x 980 downwards. Air resistance is off so that it adds no force of its own.
TEST_F(BodyFixture, SpeedClampBeforeForces) {
  s->flags |= ZSIM_NOAIRRESISTANCE;
  box->velocity = V(20000, 0, 0);
  zSimulationApplyBodyForces(s, box, 1.0f / 240.0f);
  EXPECT_FLOAT_EQ(box->velocity.x, 10000.0f);
  EXPECT_FLOAT_EQ(box->force.y, -980.0f * 2.0f);
}

TEST_F(BodyFixture, AirResistanceFromTheMaterial) {
  box->velocity = V(100, 0, 0);
  box->force = V(0, 0, 0);
  zcSimulationSetGravity(s, nullptr);
  s->flags |= ZSIM_NOGRAVITY;
  zSimulationApplyBodyForces(s, box, 1.0f / 240.0f);
  const float k = 18.849556f * zcBodyGeometry(box)->radius * 1.0f;
  EXPECT_NEAR(box->force.x, -s->viscosity * k * 100.0f, 1e-5f);
}

TEST_F(BodyFixture, LockedBodyWithCentredMassGetsNoGravity) {
  box->state = ZBODYSTATE_LOCKED;
  box->force = V(0, 0, 0);
  box->torque = V(0, 0, 0);
  zSimulationDefaultForceCallback(s, box, 0.01f);
  EXPECT_EQ(box->force.y, 0.0f);
  EXPECT_EQ(box->torque.x, 0.0f);
  EXPECT_EQ(box->torque.z, 0.0f);
  box->state = 0;
}

TEST_F(BodyFixture, Integrators) {
  box->force = V(0, 0, 0);
  box->velocity = V(3, 0, 0);
  s->integratorType = 1;
  zSimulationIntegrate(s, box, 0.1f);
  EXPECT_EQ(box->savedVelocity.x, 0.0f);  // first-order: no force, no motion
  EXPECT_EQ(box->motion.x, 0.0f);
  box->force = V(2, 0, 0);
  s->integratorType = 0;
  zSimulationIntegrate(s, box, 0.5f);
  // Velocity becomes 3 + (2 / 2) x 0.5 = 3.5, and position advances with that new velocity, 3.5 x
  // 0.5 = 1.75; the old velocity would give 1.5. The spent force is kept in lastForce and then
  // cleared.
  EXPECT_FLOAT_EQ(box->savedVelocity.x, 3.5f);
  EXPECT_FLOAT_EQ(box->savedPosition.x, 1.75f);
  EXPECT_FLOAT_EQ(box->lastForce.x, 2.0f);
  EXPECT_EQ(box->force.x, 0.0f);
  // The log is cleared each round so that an earlier message cannot satisfy the check. The force
  // must be cleared even for a refused type, or it would carry over into the next step.
  for (int type : {2, 3, 4, 9}) {
    ClearLog();
    s->integratorType = type;
    box->force = V(1, 0, 0);
    zSimulationIntegrate(s, box, 0.5f);
    EXPECT_NE(LogText().find(type == 3 || type == 4 ? "Unimplemented integrator type" : "Unknown integrator type"),
              std::string::npos)
        << type;
    EXPECT_EQ(box->force.x, 0.0f);
  }
}

TEST_F(BodyFixture, OnlyVerticalDisableNeedsAnUprightBox) {
  ASSERT_TRUE(box->flags & ZBODYFLAG_ONLYVERTICALDISABLE);
  box->velocity = box->acceleration = box->angularVelocity = box->angularAcceleration = V(0, 0, 0);
  zSimulationTestRest(s, box);
  EXPECT_TRUE(box->state & ZBODYSTATE_READYTODISABLE);
  ZQuaternion tilt;
  const ZVector aa = V(1, 0, 0, 0.78539816f);
  zQuaternionFromAxisAngle(&tilt, &aa);
  zcBodySetOrientation(box, &tilt, 3);
  // With the box tipped by 45 degrees the rest test leaves the ready bit as the earlier call set
  // it, so even this high speed does not clear it.
  box->velocity = V(1000, 0, 0);
  zSimulationTestRest(s, box);
  EXPECT_TRUE(box->state & ZBODYSTATE_READYTODISABLE);  // unchanged
}

TEST(BodyRest, TouchingBoxesRestTogether) {
  ZSimulation* s = GameSimulation();
  const ZVector zero = V(0, 0, 0);
  zcSimulationSetGravity(s, &zero);
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 119.5f, 0), 10, 10, 10, 2);
  // One pass of collision detection makes their contact set.
  a->savedPosition = a->position;
  b->savedPosition = b->position;
  zSimulationPrepareCollisions(s);
  zSimulationResolveTimeOfImpact(s, 0.01f);
  zSimulationTakeNewContacts(s);
  ASSERT_GT(s->contactCount, 0);
  a->state |= ZBODYSTATE_READYTODISABLE;
  // One member that is not ready keeps the whole touching group awake; both are disabled only once
  // both are ready.
  b->state &= ~ZBODYSTATE_READYTODISABLE;
  zSimulationDisableGroups(s);
  EXPECT_FALSE(a->state & ZBODYSTATE_DISABLED);
  EXPECT_FALSE(b->state & ZBODYSTATE_DISABLED);
  b->state |= ZBODYSTATE_READYTODISABLE;
  zSimulationDisableGroups(s);
  EXPECT_TRUE(a->state & ZBODYSTATE_DISABLED);
  EXPECT_TRUE(b->state & ZBODYSTATE_DISABLED);
  // Waking one wakes its rest ring.
  zcBodyEnable(a);
  EXPECT_FALSE(b->state & ZBODYSTATE_DISABLED);
  zcSimulationDestroy(s);
}

TEST(BodyRest, QuickDisablingSkipsJointedBodies) {
  ZSimulation* s = GameSimulation(-1, ZSIMCREATE_QUICKAUTOBODYDISABLING);
  const ZVector zero = V(0, 0, 0);
  zcSimulationSetGravity(s, &zero);
  ZBody* free = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* a = AddBox(s, V(100, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(150, 100, 0), 10, 10, 10, 2);
  const ZVector o = V(0, 0, 0);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_SPRING, nullptr, nullptr);
  zcSimulationAddJoint(s, j, 0);
  StepFrames(s, 2);
  // The jointed boxes are just as still as the free one, and 50 units between their centres rule
  // out contact, so the joint alone makes the difference.
  EXPECT_TRUE(free->state & ZBODYSTATE_DISABLED);
  EXPECT_FALSE(a->state & ZBODYSTATE_DISABLED);
  zcSimulationDestroy(s);
}

}  // namespace
