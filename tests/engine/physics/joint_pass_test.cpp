// The joint passes of the step: frames, soft forces, fast springs, breaking.
#include <cmath>

#include "physics_support.h"

namespace {

// Gravity and air resistance are switched off so that the forces a test reads come from the joint
// under test. The boxes start 50 apart along z.
struct PassFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    zcSimulationSetGravity(s, &zero);
    s->flags |= ZSIM_NOAIRRESISTANCE;
    zJointLimitLever = 20.0f;
    a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
    b = AddBox(s, V(0, 100, 50), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  const ZVector zero = V(0, 0, 0);
  ZSimulation* s;
  ZBody* a;
  ZBody* b;
};

TEST_F(PassFixture, FastSpringPullsByStretch) {
  const float params[3] = {10.0f, 0.0f, 10.0f};
  const ZVector o = V(0, 0, 0);
  b->position = V(0, 100, 12);
  // A fast spring is a different record from a joint, hence the cast. It also has its own call to
  // add it, and the test releases it with zkHeapFree instead of zcJointDelete.
  auto* f = reinterpret_cast<ZFastSpring*>(
      zcJointCreate(nullptr, a, b, &o, &o, ZFASTSPRING_ACTIVE | ZFASTSPRING_KEEPSTIFFNESS | ZJOINTFLAG_NOAUTOSPRINGDAMPING,
                    ZJOINT_FASTSPRING, params, nullptr));
  zcSimulationAddFastSpring(s, f);
  EXPECT_EQ(s->fastSpringCount, 1);
  a->force = b->force = V(0, 0, 0);
  zSimulationApplyFastSprings(s, 0.01f);
  // The stiffness is 10 and the rest length 10. At a distance of 12 the stretch is 2, so each body
  // is pulled toward the other with 20.
  EXPECT_NEAR(a->force.z, 20.0f, 1e-4f);
  EXPECT_NEAR(b->force.z, -20.0f, 1e-4f);
  // Breakable: a force beyond the limit breaks it.
  f->flags |= ZFASTSPRING_BREAKABLE;
  // The limit is compared with the square of the force: 20 * 20 = 400 exceeds 100, although 20
  // itself does not.
  f->breakForce2 = 100.0f;
  zSimulationApplyFastSprings(s, 0.01f);
  // Breaking takes the spring out of the simulation but does not free it, so its flags can still
  // be read and the test has to release it.
  EXPECT_EQ(s->fastSpringCount, 0);
  EXPECT_FALSE(f->flags & ZFASTSPRING_ACTIVE);
  zkHeapFree(f);
}

TEST_F(PassFixture, StaticPartnerBecomesAWorldAnchorAndComesBack) {
  zcBodySetFlags(b, ZBODYFLAG_MOVING, 0);
  // Both anchors lie at z = 25: 25 ahead of a at 0, and 25 behind b at 50.
  const ZVector o1 = V(0, 0, 25), o2 = V(0, 0, -25);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                            ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, j, 0);
  zSimulationUpdateJointFrames(s);
  EXPECT_EQ(j->body2, nullptr);
  EXPECT_EQ(j->detachedBody, b);
  // While b does not move, the second offset is a world point: 50 - 25 = 25. Once b moves again
  // the offset must return to its body-space value of -25.
  EXPECT_NEAR(j->body2Offset.z, 25.0f, 1e-4f);
  zcBodySetFlags(b, ZBODYFLAG_MOVING, ZBODYFLAG_MOVING);
  zSimulationUpdateJointFrames(s);
  EXPECT_EQ(j->body2, b);
  EXPECT_EQ(j->detachedBody, nullptr);
  EXPECT_NEAR(j->body2Offset.z, -25.0f, 1e-4f);
}

TEST_F(PassFixture, AngleLimitWithoutABlock) {
  // A sub-joint limited to 0.5 rad about its limit axes, opened to 0.6 rad.
  const ZVector o = V(0, 0, 0);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_LIMITEDROTATION |
                                                     ZJOINTFLAG_NOAUTOSPRINGFORCE | ZJOINTFLAG_DELETEWITHSIMULATION,
                            ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  // NOAUTOSPRINGFORCE is set so that this stiffness is the one used, which the expected magnitude
  // depends on.
  j->springForce = 1000.0f;
  j->maxAngle1 = 0.5f;
  j->body1LimitAxis = V(0, 1, 0);
  j->body2LimitAxis = V(std::sin(0.6f), std::cos(0.6f), 0);
  // b stands at z = 50, so this offset puts its anchor on the centre of a. With no separation left
  // to pull on, only the angle limit adds force.
  j->body2Offset = V(0, 0, -50);  // the anchors meet
  zcSimulationAddJoint(s, j, 0);
  s->flags |= ZSIM_NOJOINTDAMPING;
  zSimulationUpdateJointFrames(s);
  a->force = b->force = V(0, 0, 0);
  zSimulationApplySoftJointForces(s, 0.01f);
  const float magnitude = std::sqrt(b->force.x * b->force.x + b->force.y * b->force.y + b->force.z * b->force.z);
  // The angle exceeds its limit by 0.6 - 0.5 = 0.1 rad, and 0.1 * 1000 gives a force of 100.
  EXPECT_NEAR(magnitude, 0.1f * 1000.0f, 0.5f);
  EXPECT_NEAR(a->force.x, -b->force.x, 1e-3f);
  EXPECT_LT(b->force.x, 0.0f);  // back toward the axis
}

TEST_F(PassFixture, SpringRestLength) {
  const float params[3] = {5.0f, 0.0f, 10.0f};
  const ZVector o = V(0, 0, 0);
  b->position = V(0, 100, 12);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_SPRING,
                            params, nullptr);
  zcSimulationAddJoint(s, j, 0);
  s->flags |= ZSIM_NOJOINTDAMPING;
  // The soft pass works from the distances computed here, so the frames must be updated after b
  // was moved.
  zSimulationUpdateJointFrames(s);
  a->force = b->force = V(0, 0, 0);
  zSimulationApplySoftJointForces(s, 0.01f);
  EXPECT_NEAR(a->force.z, 10.0f, 1e-4f);  // 2 units of stretch x 5
  EXPECT_NEAR(b->force.z, -10.0f, 1e-4f);
}

TEST_F(PassFixture, BreakingRemovesAndDeletes) {
  const float line[5] = {0, 0, 1, 1, ZPHYS_NOLIMIT};
  const ZVector o = V(0, 0, 0);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_LINE, line, nullptr);
  zcSimulationAddJoint(s, j, 0);
  // Axis 0 of a line is held: bit 0x2 breaks it once the separation along axis 0 exceeds maxDist[0].
  b->position.x = 10.0f;
  // The line runs along z, so x is a held direction. The offset of 10 along it is twice this
  // limit.
  j->maxDist[0] = 5.0f;
  j->movementSphereFlags = 0x1 | 0x2 | 0x40000 | 0x20000;
  zSimulationUpdateJointFrames(s);
  EXPECT_EQ(zJointBreakLimitExceeded(j), 1);
  // The check above only reports. This call acts on the result and deletes j, so the pointer must
  // not be used afterwards.
  zSimulationBreakJoints(s);
  EXPECT_EQ(s->jointCount, 0);
  // Without the remove and delete bits it only loses ACTIVE.
  ZJoint* k = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_LINE,
                            line, nullptr);
  zcSimulationAddJoint(s, k, 0);
  // b is still displaced by 10 from the first half, so this joint exceeds its limit at once. It
  // stays in the simulation after breaking and is freed along with it.
  k->maxDist[0] = 5.0f;
  k->movementSphereFlags = 0x1 | 0x2;
  zSimulationUpdateJointFrames(s);
  zSimulationBreakJoints(s);
  EXPECT_EQ(s->jointCount, 1);
  EXPECT_FALSE(k->flags & ZJOINTFLAG_ACTIVE);
}

}  // namespace

namespace {

// The relative turn of b against a about the z axis (radians).
float TwistAboutZ(const ZBody* a, const ZBody* b) {
  const ZQuaternion qa = a->orientation, qb = b->orientation;
  // For a unit quaternion the conjugate is the inverse, so the product below is the orientation of
  // b as seen from a.
  const ZQuaternion c = {-qa.x, -qa.y, -qa.z, qa.w};
  ZQuaternion r;
  zQuaternionMultiply(&r, &c, &qb);
  // A turn by t about z has z = sin(t/2) and w = cos(t/2), so twice the arctangent gives t back
  // with its sign.
  return 2.0f * std::atan2(r.z, r.w);
}

}  // namespace

// A twist limit with no cone beside it holds, in the soft pass and with the
// constraint solver's rows, and it has the simulation's spring strength.
TEST_F(PassFixture, TwistLimitWithoutAConeHolds) {
  constexpr float kNone = ZPHYS_NOLIMIT;
  // Two axes of four floats each come first, then the cone angle, then the lower and upper twist.
  // The cone is left without a limit, so the twist limit has to work alone.
  const float params[11] = {0, 0, 1, 1, 0, 0, 1, 1, kNone, -0.3f, 0.3f};
  struct Case {
    const char* name;
    std::uint32_t simFlags;
    std::uint32_t constraintFlags;
  } cases[] = {
      {"soft pass", 0u, 0u},
      {"constraint solver", ZSIM_CS_JOINT_FORCES | ZSIM_CS_JOINT_IMPULSES, ZCS_LIMITJOINTROTATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own simulation, because the flags differ and the bodies must start
    // untwisted. The fixture's simulation is not used here.
    ZSimulation* sim = GameSimulation(-1, ZSIMCREATE_NOAUTOBODYDISABLING);
    zcSimulationSetGravity(sim, &zero);
    sim->flags |= ZSIM_NOAIRRESISTANCE | c.simFlags;
    ZBody* p = AddBox(sim, V(0, 100, 0), 10, 10, 10, 2);
    ZBody* q = AddBox(sim, V(0, 100, 50), 10, 10, 10, 2);
    const ZVector o1 = V(0, 0, 25), o2 = V(0, 0, -25);
    ZJoint* j = zcJointCreate(nullptr, p, q, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                              ZJOINT_LIMITEDBALLANDSOCKET, params, nullptr);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->rotationLimit, nullptr);
    ASSERT_NE(j->twistLimit, nullptr);
    zcSimulationAddJoint(sim, j, 0);
    EXPECT_GT(j->twistLimit->springForce, 0.0f);
    zcBodyEnable(p);
    zcBodyEnable(q);
    // The boxes turn against each other at 3 rad/s, which would add up to 4.5 rad over the 90
    // frames. The limit of 0.3 is reached after about 0.1 s.
    p->angularVelocity = V(0, 0, -1.5f);
    q->angularVelocity = V(0, 0, 1.5f);
    float worst = 0.0f;
    for (int frame = 0; frame < 90; ++frame) {
      zcSimulationStep(sim, 1.0f / 60.0f, -1, c.constraintFlags, 0);
      // The largest twist of the whole run is kept, so a breach that springs back before the last
      // frame still counts.
      worst = std::fmax(worst, std::fabs(TwistAboutZ(p, q)));
    }
    // The bound is the limit plus an equal allowance for overshoot, since the limit gives way a
    // little before it turns the bodies back.
    EXPECT_LT(worst, 0.3f + 0.3f);
    zcSimulationDestroy(sim);
  }
}
