// The 2D step and its passes on small scenes: stepping modes, the collision
// pass with its time of impact, contact sets, joints, the constraint solver,
// and whole scenes (a settling stack, pendulums).
#include <cmath>

#include "sim2d_support.h"

namespace {

using Step2D = Sim2DTest;

int gAdvances = 0;
void CountAdvance(ZSimulation2D*) { ++gAdvances; }

TEST_F(Step2D, SteppingModes) {
  ZSimulation2D* s = Make();
  zcSimulation2DSetPostAdvanceCallback(s, CountAdvance);
  AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 10, 1), 1.0f);

  // Variable: one sub-step of the whole frame.
  gAdvances = 0;
  EXPECT_EQ(zcSimulation2DStep(s, 1.0f / 60.0f, 0), 1);
  EXPECT_EQ(gAdvances, 1);
  EXPECT_FLOAT_EQ(s->lastFrameTime, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(s->frameTimeTotal, 0.0f);

  // Fixed 1/240: four sub-steps a frame of 1/60.
  gAdvances = 0;
  EXPECT_EQ(zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP), 4);
  EXPECT_EQ(gAdvances, 4);
  // Frames shorter than a sub-step: one, then none.
  ZSimulation2D* t = zcSimulation2DCreate(nullptr, 10, 0, nullptr, 0, 4, 0, 0, 0);
  EXPECT_EQ(zcSimulation2DStep(t, 1.0f / 480.0f, ZSIM_FIXEDTIMESTEP), 1);
  EXPECT_EQ(zcSimulation2DStep(t, 1.0f / 480.0f, ZSIM_FIXEDTIMESTEP), 0);

  // Adaptive: long frames grow the sub-step, short ones shrink it back to the floor.
  const float base = t->subStep;
  zcSimulation2DStep(t, 1.0f / 60.0f, ZSIM_ADAPTIVETIMESTEP);
  zcSimulation2DStep(t, 1.0f / 25.0f, ZSIM_ADAPTIVETIMESTEP);
  zcSimulation2DStep(t, 1.0f / 20.0f, ZSIM_ADAPTIVETIMESTEP);
  EXPECT_FLOAT_EQ(t->subStep, base + 2.0f * t->subStepAdjust);
  for (float frame : {1.0f / 40.0f, 1.0f / 60.0f, 1.0f / 90.0f, 1.0f / 120.0f, 1.0f / 150.0f})
    zcSimulation2DStep(t, frame, ZSIM_ADAPTIVETIMESTEP);
  EXPECT_FLOAT_EQ(t->subStep, base);
  zcSimulation2DDelete(t);

  // One iteration: every advance covers its whole time.
  zcSimulation2DSetTiming(s, 1.0f / 240.0f, 1.0f / 1920.0f, 1.0f / 60.0f, 1.0f / 30.0f, 1);
  gAdvances = 0;
  EXPECT_EQ(zSimulation2DSubStep(s, 1.0f / 240.0f, 0, 0, 0), 1);
  EXPECT_EQ(gAdvances, 1);
  EXPECT_TRUE(s->flags & ZSIM_FULLMOVEMENT);
}

TEST_F(Step2D, ASweptCollisionStopsTheAdvanceAtItsTime) {
  ZSimulation2D* s = Make();
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  ZBody2D* ball = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 1.5f, 0.5f), 1.0f,
                            ZBODYFLAG_MOVING | ZBODYFLAG_MOVINGCOLLISIONS | ZBODYFLAG_NOGRAVITY);
  const ZPoint2D down = {0, -4};
  zcBody2DSetVelocity(ball, &down, ZBODY2D_WORLDAXES);
  // Over 0.5 s the ball would move 2; it meets the ground after 1, half way.
  const float covered = zSimulation2DAdvance(s, 0.5f, ZSIM_APPLYCOLLISIONIMPULSES, 0, 0);
  EXPECT_NEAR(covered, 0.25f, 1e-4f);
  EXPECT_NEAR(ball->position.y, 0.5f, 1e-3f);
  EXPECT_GT(ball->velocity.y, 0.0f);  // bounced
  ASSERT_EQ(s->collisionCount, 1);
  EXPECT_TRUE(s->collisions[0].flags & ZSIMCOLLISION_ACCEPTED);
  EXPECT_EQ(s->contactCount, 1);

  // A short partial advance is logged.
  ClearLog();
  ball->position = {0, 0.502f};
  ball->velocity = down;
  ball->angularVelocity = 0.0f;
  zcSimulation2DRemoveBody(s, ball);  // drops the contact set
  zcSimulation2DAddBody(s, ball, nullptr);
  EXPECT_NEAR(zSimulation2DAdvance(s, 0.01f, ZSIM_APPLYCOLLISIONIMPULSES, 0, 0), 0.0005f, 1e-4f);
  EXPECT_NE(LogText().find("small timestep of"), std::string::npos);
}

TEST_F(Step2D, ContactSetsAreRefreshedAndClosed) {
  ZSimulation2D* s = Make();
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  ZBody2D* ball = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0.45f, 0.5f), 1.0f,
                            ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  ASSERT_EQ(s->contactCount, 1);
  EXPECT_EQ(s->collisionCount, 1);
  // While the set exists the pair gets no new-collision record; the refresh rewrites the set.
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(s->collisionCount, 0);
  EXPECT_EQ(s->contactCount, 1);
  EXPECT_TRUE(s->contacts[0].flags & ZSIMCONTACT_REFRESHED);
  EXPECT_NEAR(s->contacts[0].contact.depth, 0.05f, 1e-4f);
  // Lifted clear of the ground, the set closes at the next refresh.
  ball->position.y = 2.0f;
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(s->contactCount, 0);
  EXPECT_EQ(s->lastContactSlot, -1);
}

int gCallbackRecords = 0;
void CountCollision(ZSimulation2D*, ZBody2D*, ZBody2D*, ZSimulationCollision2D*, std::int32_t n) { gCallbackRecords += n; }

TEST_F(Step2D, ResponseFlagsAndTheStripRule) {
  ZSimulation2D* s = Make();
  ZBody2D* strip = AddBody2D(s, ZBODYTYPE2D_LINESTRIP, shapes_.Strip({-2, 1, -0.3f, 0, 0.3f, 0, 2, 1}), 0.0f, 0);
  ZBody2D* ball = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0.4f, 0.5f), 1.0f,
                            ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  // The ball in the strip's notch touches three segments; only the deepest counts.
  ZContact contacts[8];
  EXPECT_EQ(zSimulation2DCollideBodies(ball, strip, nullptr, 0.0f, nullptr, 0x116, contacts, 8), 1);
  strip->flags |= ZBODYFLAG_FULLCOLLISION;
  EXPECT_EQ(zSimulation2DCollideBodies(ball, strip, nullptr, 0.0f, nullptr, 0x116, contacts, 8), 3);

  // Count only: no records.
  ball->flags |= ZBODYFLAG_NOCOLLISIONRESPONSE;
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(s->collisionCount, 0);
  EXPECT_EQ(s->contactCount, 0);
  // The callbacks see the records, which are then dropped.
  ball->flags = (ball->flags & ~ZBODYFLAG_NOCOLLISIONRESPONSE) | ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE;
  zcBody2DSetCollisionCallback(ball, CountCollision);
  gCallbackRecords = 0;
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(gCallbackRecords, 3);
  EXPECT_EQ(s->collisionCount, 0);
  EXPECT_EQ(s->contactCount, 0);
}

TEST_F(Step2D, FullCollisionRecordsStopThePass) {
  ZSimulation2D* s = Make(2);
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  for (int i = 0; i < 3; ++i)
    AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(3.0f * i, 0.45f, 0.5f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(s->collisionCount, 2);
  EXPECT_EQ(s->contactCount, 2);
}

int gContactRecords = 0;
void CountContacts(ZSimulation2D*, ZBody2D*, ZBody2D*, ZSimulationContact2D* first, std::int32_t n) {
  gContactRecords += n;
  EXPECT_TRUE(first->flags & ZSIMCONTACT_RELVELOCITY);
}

TEST_F(Step2D, CombinedBodiesCollideByTheirParts) {
  ZSimulation2D* s = Make();
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  // A dumb-bell: two discs 2 apart, resting on the ground.
  ZCollisionGeometry2D* left = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(-1, 0.45f, 0.5f), 1.0f, 0, 0);
  ZCollisionGeometry2D* right = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(1, 0.45f, 0.5f), 1.0f, 0, 0);
  ZCollisionGeometry2D* both = zcCollisionGeometry2DAddToCombined(nullptr, left, nullptr, 0);
  zcCollisionGeometry2DAddToCombined(both, right, nullptr, 0);
  const ZPoint2D origin = {0, 0};
  ZBody2D* bell = zcBody2DCreate(nullptr, both, nullptr, &origin, 0.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY, 0, nullptr);
  zcSimulation2DAddBody(s, bell, nullptr);
  EXPECT_FLOAT_EQ(bell->position.x, 0.0f);
  EXPECT_FLOAT_EQ(bell->position.y, 0.45f);
  auto** parts = static_cast<ZShape2DCircle**>(bell->worldData);
  EXPECT_FLOAT_EQ(parts[0]->x, -1.0f);
  EXPECT_FLOAT_EQ(parts[1]->x, 1.0f);
  // Turned a quarter about its centre, the parts stand one above the other.
  zcBody2DSetAngle(bell, 1.5707964f, ZBODY2D_CENTREOFROTATION);
  zBody2DSetWorldCollisionGeometry(bell, both, bell->worldData, &bell->position, bell->angle, nullptr);
  EXPECT_NEAR(parts[0]->y, -0.55f, 1e-5f);
  EXPECT_NEAR(parts[1]->y, 1.45f, 1e-5f);
  zcBody2DSetAngle(bell, 0.0f, ZBODY2D_CENTREOFROTATION);

  zcBody2DSetContactCallback(bell, CountContacts);
  gContactRecords = 0;
  zSimulation2DAdvance(s, 1.0f / 240.0f, ZSIM_APPLYPENETRATIONFORCES, 0, 0);
  EXPECT_EQ(s->contactCount, 2);  // one set with a record per disc
  EXPECT_EQ(s->contacts[0].setSize, 2);
  zSimulation2DAdvance(s, 1.0f / 240.0f, ZSIM_APPLYPENETRATIONFORCES, 0, 0);
  EXPECT_EQ(gContactRecords, 2);  // the refresh reported the set
  EXPECT_GT(bell->velocity.y, 0.0f);  // pushed out of the ground
  EXPECT_NEAR(bell->angularVelocity, 0.0f, 1e-4f);
  zcSimulation2DRemoveBody(s, bell);
  zcBody2DDelete(bell);
  zcCollisionGeometry2DDelete(both);
  zcCollisionGeometry2DDelete(left);
  zcCollisionGeometry2DDelete(right);
}

using Joints2D = Sim2DTest;

TEST_F(Joints2D, JointImpulsesStopTheJointPoint) {
  ZSimulation2D* s = Make();
  ZBody2D* a = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 0.5f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  const ZPoint2D v = {2, 1};
  zcBody2DSetVelocity(a, &v, ZBODY2D_WORLDAXES);
  ZJoint2D* j = zcJoint2DCreate(nullptr, a, nullptr, nullptr, nullptr, ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION,
                                ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  s->flags = ZSIM_APPLYJOINTIMPULSES;
  zSimulation2DUpdateJoints(s);
  EXPECT_NEAR(a->velocity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(a->velocity.y, 0.0f, 1e-6f);
  // An inactive joint does nothing.
  zcBody2DSetVelocity(a, &v, ZBODY2D_WORLDAXES);
  j->flags &= ~ZJOINT2DFLAG_ACTIVE;
  zSimulation2DUpdateJoints(s);
  EXPECT_FLOAT_EQ(a->velocity.x, 2.0f);
}


TEST_F(Joints2D, MinimumDistanceMakesATemporaryContact) {
  ZSimulation2D* s = Make();
  ZBody2D* a = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 0.1f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  ZBody2D* b = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0.5f, 0, 0.1f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  ZJoint2DMinDistance keep = {{0, 0}, {0, 0}, 2.0f};
  ZJoint2D* j = zcJoint2DCreate(nullptr, a, b, nullptr, nullptr, ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION,
                                ZJOINT2D_MINDISTANCE, &keep, 0);
  zcSimulation2DAddJoint(s, j);
  zSimulation2DUpdateJoints(s);
  ASSERT_EQ(s->contactCount, 1);
  const ZSimulationContact2D& c = s->contacts[0];
  EXPECT_EQ(c.flags, ZSIMCONTACT_INUSE | ZSIMCONTACT2D_TEMPORARY);
  EXPECT_FLOAT_EQ(c.contact.depth, 1.5f);
  EXPECT_FLOAT_EQ(c.contact.normal.x, -1.0f);  // from body 2's anchor toward body 1's
  EXPECT_FLOAT_EQ(c.contact.point.x, 0.25f);
  EXPECT_EQ(c.next, &c);
  // The next refresh closes it, and the advance makes a new one while the bodies are close.
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  EXPECT_EQ(s->contactCount, 1);
  // Coinciding anchors: normal (1, 0).
  zSimulation2DAdvance(s, 1.0f / 240.0f, 0, 0, 0);
  b->position = a->position;
  s->contacts[0].flags = 0;
  s->contactCount = 0;
  zSimulation2DUpdateJoints(s);
  EXPECT_FLOAT_EQ(s->contacts[0].contact.normal.x, 1.0f);
  EXPECT_FLOAT_EQ(s->contacts[0].contact.depth, 2.0f);
}

TEST_F(Joints2D, ASoftJointPullsItsBodiesTogether) {
  ZSimulation2D* s = Make();
  ZBody2D* a = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 0.1f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  ZBody2D* b = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(1, 0, 0.1f), 1.0f, ZBODYFLAG_MOVING | ZBODYFLAG_NOGRAVITY);
  ZJoint2D* j = zcJoint2DCreate(nullptr, a, b, nullptr, nullptr, ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION,
                                ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  zSimulation2DApplySoftJointForces(s);
  EXPECT_FLOAT_EQ(a->force.x, 500.0f);  // jointSpring x (P2 - P1)
  EXPECT_FLOAT_EQ(b->force.x, -500.0f);
  for (int f = 0; f < 300; ++f) zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP | ZSIM_APPLYSOFTJOINTFORCES);
  EXPECT_NEAR(b->position.x - a->position.x, 0.0f, 0.01f);
  EXPECT_NEAR(a->position.x + b->position.x, 1.0f, 1e-3f);  // momentum kept
}

using Solver2D = Sim2DTest;

TEST_F(Solver2D, ContactRowsWithAndWithoutFriction) {
  ZSimulation2D* s = Make(40, ZSIMCREATE_CONSTRAINTSOLVER);
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  ZBody2D* box = AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, 0.49f, 0.5f, 0.5f), 1.0f);
  constexpr std::uint32_t flags = ZSIM_FIXEDTIMESTEP | ZSIM_CS_CONTACT_FORCES | ZSIM_CS_CONTACT_IMPULSES;
  zcSimulation2DStep(s, 1.0f / 60.0f, flags);
  const std::int32_t contacts = s->contactCount;
  ASSERT_GT(contacts, 0);

  // Its weight and a push sideways, on a surface with friction 0.25.
  box->force = {1.0f, -9.8f};
  s->flags = flags;
  zConstraintSolver2DForces(s);
  EXPECT_EQ(zConstraintSolver2DBuildSystem(s), 2 * contacts);
  float normal = 0.0f, friction = 0.0f;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    const ZSimulationContact2D& c = s->contacts[i];
    if (!(c.flags & ZSIMCONTACT_INUSE)) continue;
    EXPECT_GE(c.normalForce, 0.0f);
    EXPECT_LE(std::fabs(c.frictionForce), 0.25f * c.normalForce + 1e-3f);
    normal += c.normalForce;
    friction += c.frictionForce;
  }
  EXPECT_NEAR(normal, 9.8f, 0.05f);
  EXPECT_NEAR(std::fabs(friction), 1.0f, 0.05f);  // the push is held
  EXPECT_NEAR(box->force.x, 0.0f, 0.05f);
  EXPECT_NEAR(box->force.y, 0.0f, 0.05f);

  s->flags = flags | ZSIM_NOFRICTION;
  EXPECT_EQ(zConstraintSolver2DBuildSystem(s), contacts);
  EXPECT_EQ(s->rowWords[0], static_cast<std::uint32_t>(ZROW_LAST | ZROW_ONESIDED));
}

TEST_F(Solver2D, JointRowsSolveWithoutThePivotingSolver) {
  ZSimulation2D* s = Make(40, ZSIMCREATE_CONSTRAINTSOLVER);
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(5, -0.5f, 1, 0.5f), 0.0f, 0);
  AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(5, 0.45f, 0.5f), 1.0f);
  zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP | ZSIM_APPLYPENETRATIONFORCES);
  zcSimulation2DFirstBody(s)->force = {0.0f, -9.8f};
  s->flags = ZSIM_CS_CONTACT_FORCES;
  zConstraintSolver2DForces(s);
  const std::int32_t pivots = zSolverLastIterations();
  ASSERT_GT(pivots, 0);

  // A bob hanging from the world at (0, 0), pulled by gravity and pushed sideways.
  ZBody2D* bob = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(1, -1, 0.1f), 2.0f);
  const ZPoint2D anchor1 = {-1, 1}, pivot = {0, 0};
  ZJoint2D* j = zcJoint2DCreate(nullptr, bob, nullptr, &anchor1, &pivot,
                                ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION, ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  bob->force = {3.0f, -19.6f};
  s->flags = ZSIM_CS_JOINT_FORCES;
  zConstraintSolver2DForces(s);
  EXPECT_EQ(zSolverLastIterations(), pivots);
  EXPECT_EQ(zConstraintSolver2DBuildSystem(s), 2);
  EXPECT_EQ(s->rowWords[0], static_cast<std::uint32_t>(ZROW_AXIS0 | ZROW_JOINT | ZROW_EQUALITY));
  EXPECT_EQ(s->rowWords[1], static_cast<std::uint32_t>(ZROW_LAST | ZROW_AXIS1 | ZROW_JOINT | ZROW_EQUALITY));
  // The joint point gets no acceleration: the bob's centre only turns about it.
  ZPoint2D acc;
  const ZPoint2D at = {0, 0};
  zSimulation2DRelativeAcceleration(&acc, s, bob, nullptr, &at, 1, 0);
  EXPECT_NEAR(acc.x, 0.0f, 1e-3f);
  EXPECT_NEAR(acc.y, 0.0f, 1e-3f);
}

TEST_F(Solver2D, EverySolverModeHoldsAJoint) {
  ZSimulation2D* s = Make(10, ZSIMCREATE_CONSTRAINTSOLVER);
  ZBody2D* bob = AddBody2D(s, ZBODYTYPE2D_LINE, shapes_.Line(0, 0, 0, -1), 1.0f);
  zcBody2DSetAngle(bob, 0.3f, ZBODY2D_ORIGIN);
  const ZPoint2D toPivot = {0, 0.5f}, pivot = {0, 0};
  ZJoint2D* j = zcJoint2DCreate(nullptr, bob, nullptr, &toPivot, &pivot,
                                ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION, ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  const ZPoint2D at = {0, 0};
  for (std::uint32_t mode : {0u, static_cast<std::uint32_t>(ZCS_ITERATIVEMATRIXSOLVER),
                             static_cast<std::uint32_t>(ZCS_INCREMENTALCONSTRAINTSOLVER)}) {
    s->flags = ZSIM_CS_JOINT_FORCES;
    s->constraintFlags = mode;
    // Twice: the incremental mode starts the second solve from the first one's result.
    for (int pass = 0; pass < 2; ++pass) {
      bob->force = {0.0f, -9.8f};
      bob->torque = 0.0f;
      zConstraintSolver2DForces(s);
    }
    ZPoint2D acc;
    zSimulation2DRelativeAcceleration(&acc, s, bob, nullptr, &at, 1, 0);
    EXPECT_NEAR(acc.x, 0.0f, 0.05f) << mode;
    EXPECT_NEAR(acc.y, 0.0f, 0.05f) << mode;
    EXPECT_GT(j->storedForce.y, 0.0f) << mode;
  }
}

// ---------------------------------------------------------------------------
// Scenes

struct StackResult {
  float drift, sink, speed, tilt;
};

// Five boxes on the ground, of alternating widths or all of one width, the
// middle one started `offset` to the side, ten seconds; the last five compared
// with the first five.
StackResult RunStack(ZSimulation2D* s, Shapes2D& shapes, std::uint32_t flags, bool equalWidths = false,
                     float offset = 0.0f) {
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes.Box(0, -0.5f, 10, 0.5f), 0.0f, 0);
  ZBody2D* boxes[5];
  for (int i = 0; i < 5; ++i)
    boxes[i] = AddBody2D(s, ZBODYTYPE2D_POLYGON,
                         shapes.Box(i == 2 ? offset : 0.0f, 0.5f + static_cast<float>(i),
                                    i % 2 && !equalWidths ? 0.35f : 0.5f, 0.5f),
                         1.0f);
  float y5[5] = {};
  StackResult r = {};
  for (int f = 0; f < 600; ++f) {
    zcSimulation2DStep(s, 1.0f / 60.0f, flags);
    if (f == 299)
      for (int i = 0; i < 5; ++i) y5[i] = boxes[i]->position.y;
  }
  for (int i = 0; i < 5; ++i) {
    const ZBody2D* b = boxes[i];
    r.drift = std::fmax(r.drift, std::fabs(b->position.x - (i == 2 ? offset : 0.0f)));
    r.sink = std::fmax(r.sink, std::fabs(b->position.y - y5[i]));
    r.sink = std::fmax(r.sink, std::fabs(b->position.y - (0.5f + static_cast<float>(i))) > 0.2f ? 1.0f : 0.0f);
    r.speed = std::fmax(r.speed, std::hypot(b->velocity.x, b->velocity.y));
    r.tilt = std::fmax(r.tilt, std::fabs(b->angle));
  }
  return r;
}

using Scene2D = Sim2DTest;

TEST_F(Scene2D, AStackOnContactSpringsSettlesAndStays) {
  ZSimulation2D* s = Make();
  s->contactSpring = 2000.0f;
  const StackResult r = RunStack(s, shapes_, ZSIM_FIXEDTIMESTEP | ZSIM_APPLYPENETRATIONFORCES |
                                                 ZSIM_APPLYCOLLISIONIMPULSES | ZSIM_APPLYCONTACTIMPULSES);
  EXPECT_LT(r.sink, 0.01f);
  EXPECT_LT(r.drift, 0.05f);
  EXPECT_LT(r.speed, 0.02f);
  EXPECT_LT(r.tilt, 0.02f);
}

TEST_F(Scene2D, AStackOnTheConstraintSolverSettlesAndStays) {
  ZSimulation2D* s = Make(100, ZSIMCREATE_CONSTRAINTSOLVER);
  const StackResult r =
      RunStack(s, shapes_, ZSIM_FIXEDTIMESTEP | ZSIM_NODAMPING | ZSIM_CS_CONTACT_FORCES | ZSIM_CS_CONTACT_IMPULSES);
  EXPECT_LT(r.sink, 0.01f);
  EXPECT_LT(r.drift, 0.05f);
  EXPECT_LT(r.speed, 0.02f);
  EXPECT_LT(r.tilt, 0.02f);
}

TEST_F(Scene2D, AStackOfEqualBoxesSettlesAndStays) {
  // Boxes of one width touch along whole edges, each corner on the side line
  // of the box below: the contact under each box must still push it up.
  ZSimulation2D* s = Make(100, ZSIMCREATE_CONSTRAINTSOLVER);
  const StackResult r = RunStack(
      s, shapes_, ZSIM_FIXEDTIMESTEP | ZSIM_NODAMPING | ZSIM_CS_CONTACT_FORCES | ZSIM_CS_CONTACT_IMPULSES, true);
  EXPECT_LT(r.sink, 0.01f);
  EXPECT_LT(r.drift, 0.05f);
  EXPECT_LT(r.speed, 0.02f);
  EXPECT_LT(r.tilt, 0.02f);
}

TEST_F(Scene2D, OffCentreStacksOnTheConstraintSolverSettleAndStay) {
  // The middle box a few millimetres to the side: its contacts above and below
  // come as corners and pieces of side a hair apart with one normal, rows the
  // pivoting cannot tell apart; the stack must still stand still.
  const float offsets[] = {0.0f, 0.001f, 0.003f, 0.007f};
  for (const bool equalWidths : {false, true}) {
    for (const float offset : offsets) {
      Shapes2D shapes;
      ZSimulation2D* s = zcSimulation2DCreate(nullptr, 100, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 10, 0, -1);
      const StackResult r =
          RunStack(s, shapes, ZSIM_FIXEDTIMESTEP | ZSIM_NODAMPING | ZSIM_CS_CONTACT_FORCES | ZSIM_CS_CONTACT_IMPULSES,
                   equalWidths, offset);
      zcSimulation2DDelete(s);
      // A little jitter stays (a few centimetres a second at most); a stack
      // thrown apart moves at metres to kilometres a second.
      EXPECT_LT(r.sink, 0.01f) << equalWidths << " " << offset;
      EXPECT_LT(r.drift, 0.15f) << equalWidths << " " << offset;
      EXPECT_LT(r.speed, 0.06f) << equalWidths << " " << offset;
      EXPECT_LT(r.tilt, 0.02f) << equalWidths << " " << offset;
    }
  }
}

// Swings of a pendulum: the times at which the angle about the pivot changes sign going up.
struct Swing {
  float period;
  float minLength, maxLength;
};

template <typename Angle, typename Length>
Swing Measure(ZSimulation2D* s, std::uint32_t flags, Angle angle, Length length) {
  Swing out = {0.0f, 1e9f, 0.0f};
  float previous = angle(), first = -1.0f, last = -1.0f;
  int crossings = 0;
  for (int f = 0; f < 60 * 12; ++f) {
    zcSimulation2DStep(s, 1.0f / 60.0f, flags);
    const float a = angle();
    const float l = length();
    out.minLength = std::fmin(out.minLength, l);
    out.maxLength = std::fmax(out.maxLength, l);
    if (previous < 0.0f && a >= 0.0f) {
      const float t = (static_cast<float>(f) + previous / (previous - a)) / 60.0f;
      if (first < 0.0f) first = t;
      last = t;
      ++crossings;
    }
    previous = a;
  }
  out.period = crossings > 1 ? (last - first) / static_cast<float>(crossings - 1) : 0.0f;
  return out;
}

TEST_F(Scene2D, APendulumLockedAtAPivotKeepsItsLengthAndPeriod) {
  ZSimulation2D* s = Make();
  ZBody2D* bob = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, -1, 0.1f), 1.0f);
  const ZPoint2D pivot = {0, 0};
  zcBody2DLock(bob, &pivot, nullptr, ZBODY2DLOCK_ROTATE);
  zcBody2DSetAngle(bob, 0.2f, ZBODY2D_CENTREOFROTATION);
  const auto* world = static_cast<const ZShape2DCircle*>(bob->worldData);
  const Swing w = Measure(
      s, ZSIM_FIXEDTIMESTEP | ZSIM_NOAIRRESISTANCE, [&] { return bob->angle; },
      [&] { return std::hypot(world->x, world->y); });
  // Small swings of a disc on a rod: 2 pi sqrt(I / (m g d)), I = m r^2 / 2 + m d^2.
  const float expected = 6.2831855f * std::sqrt((0.005f + 1.0f) / 9.8f);
  EXPECT_NEAR(w.period, expected, 0.01f * expected);
  EXPECT_NEAR(w.minLength, 1.0f, 1e-4f);
  EXPECT_NEAR(w.maxLength, 1.0f, 1e-4f);
  EXPECT_NEAR(bob->position.x, 0.0f, 1e-6f);  // the pivot stays
}

TEST_F(Scene2D, APendulumOnAPinJointKeepsItsLengthAndPeriod) {
  // A rod of length 1 hanging from the world by its upper end, let go at 0.2 rad.
  ZSimulation2D* s = Make(10, ZSIMCREATE_CONSTRAINTSOLVER);
  ZBody2D* rod = AddBody2D(s, ZBODYTYPE2D_LINE, shapes_.Line(0, 0, 0, -1), 1.0f);
  zcBody2DSetAngle(rod, 0.2f, ZBODY2D_ORIGIN);
  const ZPoint2D toPivot = {0, 0.5f}, pivot = {0, 0};
  ZJoint2D* j = zcJoint2DCreate(nullptr, rod, nullptr, &toPivot, &pivot,
                                ZJOINT2DFLAG_ACTIVE | ZJOINT2DFLAG_DELETEWITHSIMULATION, ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  const Swing w = Measure(
      s,
      ZSIM_FIXEDTIMESTEP | ZSIM_NOAIRRESISTANCE | ZSIM_CS_JOINT_FORCES | ZSIM_CS_JOINT_IMPULSES |
          ZSIM_APPLYSOFTJOINTFORCES,
      [&] { return rod->angle; }, [&] { return std::hypot(rod->position.x, rod->position.y); });
  // A rod swinging about its end: 2 pi sqrt(2 L / (3 g)).
  const float expected = 6.2831855f * std::sqrt(2.0f / (3.0f * 9.8f));
  EXPECT_NEAR(w.period, expected, 0.02f * expected);
  EXPECT_NEAR(w.minLength, 0.5f, 0.005f);
  EXPECT_NEAR(w.maxLength, 0.5f, 0.005f);
  // The solver's results are kept on the joint: it carries the rod's weight.
  EXPECT_GT(j->storedForce.y, 0.0f);
}

}  // namespace
