// Joint records and the 23 joint types: sub-joints, flags, free axes,
// frames and anchors; the shared setters; limits.
#include <cmath>
#include <vector>

#include "physics_support.h"

namespace {

constexpr float kNone = ZPHYS_NOLIMIT;

// The two boxes stand 100 apart along z. No test here steps the simulation, so they stay where
// they are put and expected positions can be worked out from these numbers.
struct JointFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    // The expected limit distances below are computed from this length of 20, so the two must
    // change together.
    zJointLimitLever = 20.0f;
    a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
    b = AddBox(s, V(0, 100, 100), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  ZSimulation* s;
  ZBody* a;
  ZBody* b;
};

// One row of the table of types. The check reads one entry of dofs for each sub-joint, so dofs
// must hold at least subJoints values. Empty params are passed to the create call as null.
struct TypeCase {
  std::int32_t type;
  std::vector<float> params;
  std::uint32_t flags;
  int subJoints;
  std::vector<int> dofs;
  std::uint32_t firstFlags;  // flags the first sub-joint must carry
};

TEST_F(JointFixture, EveryTypeBuildsItsSubJoints) {
  const float up[4] = {0, 1, 0, 1};
  auto p = [&](std::initializer_list<float> v) { return std::vector<float>(v); };
  // A type is listed twice where its parameters change the number of sub-joints. A wheel with
  // travel from -5 to 5 has four, and with both ends at 0 it has three. The limited and the sprung
  // prismatic each gain one of dof 2 when their angle range is unset.
  const std::vector<TypeCase> cases = {
      {ZJOINT_BALLANDSOCKET, {}, 0, 1, {0}, ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_FASTBALLJOINT},
      {ZJOINT_LIMITEDBALLANDSOCKET, p({0, 0, 1, 1, 0, 0, 1, 1, 0.5f, -0.3f, 0.3f}), 0, 1, {0},
       ZJOINTFLAG_LIMITEDROTATION | ZJOINTFLAG_ROTATIONCONE | ZJOINTFLAG_LIMITEDTWIST},
      {ZJOINT_PERPENDICULAR, {}, 0, 1, {2}, ZJOINTFLAG_RELATIVETOBODY2POS | ZJOINTFLAG_NOCONSTRAINTSOLVER},
      {ZJOINT_FIXEDDIRECTION, {}, 0, 1, {1}, ZJOINTFLAG_RELATIVETOBODY2POS | ZJOINTFLAG_NOCONSTRAINTSOLVER},
      {ZJOINT_FIXEDORIENTATION, {}, 0, 2, {1, 2}, ZJOINTFLAG_RELATIVETOBODY2POS},
      {ZJOINT_HINGE, p({0, 0, 1, 1}), 0, 2, {0, 1}, ZJOINTFLAG_FASTBALLJOINT},
      {ZJOINT_LIMITEDHINGE, p({0, 0, 1, 1, -0.5f, 1.0f}), 0, 2, {0, 1},
       ZJOINTFLAG_LIMITEDROTATION | ZJOINTFLAG_ROTATIONCONE},
      {ZJOINT_SPRUNGHINGE, p({0, 0, 1, 1, -0.5f, 0.5f, 0.2f, 300}), 0, 3, {0, 1, 0}, ZJOINTFLAG_LIMITEDROTATION},
      {ZJOINT_SLIDINGHINGE, p({0, 0, 1, 1, 1, 0, 0, 1, -5, 5, -0.5f, 0.5f}), 0, 2, {1, 0},
       ZJOINTFLAG_LIMITEDROTATION},
      {ZJOINT_TWISTINGHINGE, p({0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0.4f, -0.2f, 0.2f}), 0, 2, {0, 2},
       ZJOINTFLAG_LIMITEDROTATION},
      {ZJOINT_WHEEL, p({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, -5, 5, 1000}), 0, 4, {1, 2, 1, 2}, ZJOINTFLAG_EXTRASPRING},
      {ZJOINT_WHEEL, p({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1000}), 0, 3, {0, 2, 1}, 0},
      {ZJOINT_LINE, p({1, 0, 0, 1, 30}), 0, 1, {1}, 0},
      {ZJOINT_LIMITEDLINE, p({1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 30, 0.5f, kNone, 0.3f}), 0, 1, {1},
       ZJOINTFLAG_LIMITEDROTATION | ZJOINTFLAG_ROTATIONCONE | ZJOINTFLAG_LIMITEDTWIST},
      {ZJOINT_PRISMATIC, p({1, 0, 0, 1}), 0, 3, {1, 1, 2}, 0},
      {ZJOINT_LIMITEDPRISMATIC, p({1, 0, 0, 1, -10, 10, -0.2f, 0.2f}), 0, 2, {1, 1}, ZJOINTFLAG_LIMITEDROTATION},
      {ZJOINT_LIMITEDPRISMATIC, p({1, 0, 0, 1, -10, 10, kNone, kNone}), 0, 3, {1, 1, 2}, 0},
      {ZJOINT_SPRUNGPRISMATIC, p({1, 0, 0, 1, -10, 10, -0.2f, 0.2f, 0, 500}), 0, 3, {1, 1, 0},
       ZJOINTFLAG_LIMITEDROTATION},
      {ZJOINT_SPRUNGPRISMATIC, p({1, 0, 0, 1, -10, 10, kNone, kNone, 0, 500}), 0, 4, {1, 1, 2, 0}, 0},
      {ZJOINT_PLANAR, p({0, 1, 0, 1}), 0, 1, {2}, 0},
      {ZJOINT_TWISTABLEPLANAR, p({0, 1, 0, 1}), 0, 3, {2, 2, 2}, 0},
      {ZJOINT_LIMITEDPLANAR, p({1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 10, 20, 0.5f, -0.3f, 0.3f}), 0, 1, {2},
       ZJOINTFLAG_LIMITEDROTATION | ZJOINTFLAG_WORLDSPACEAXES},
      {ZJOINT_BOX, p({1, 0, 0, 1, 0, 1, 0, 1, 5, 6, 7}), 0, 1, {3}, 0},
      {ZJOINT_FIXED, {}, 0, 3, {0, 1, 2}, ZJOINTFLAG_FASTBALLJOINT},
      {ZJOINT_SPRING, p({100, 5, 10}), 0, 1, {0},
       ZJOINTFLAG_NOCONSTRAINTSOLVER | ZJOINTFLAG_NOAUTOSPRINGFORCE | ZJOINTFLAG_NOAUTOSPRINGDAMPING},
  };
  const ZVector o1 = V(0, 0, 10), o2 = V(0, 0, -10);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(zJointTypeNames[c.type]);
    // These three types take a direction for each body where the others take an anchor offset, so
    // they are given the up axis instead of o1 and o2.
    const bool axes = c.type == ZJOINT_PERPENDICULAR || c.type == ZJOINT_FIXEDDIRECTION ||
                      c.type == ZJOINT_FIXEDORIENTATION;
    const ZVector* x1 = axes ? reinterpret_cast<const ZVector*>(up) : &o1;
    const ZVector* x2 = axes ? reinterpret_cast<const ZVector*>(up) : &o2;
    ZJoint* j = zcJointCreate(nullptr, a, b, x1, x2, ZJOINTFLAG_ACTIVE | c.flags, c.type,
                              c.params.empty() ? nullptr : c.params.data(), nullptr);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(zcJointGetSubJointCount(j), c.subJoints);
    EXPECT_TRUE(j->flags & ZJOINTFLAG_FIRSTJOINTINSET);
    // Only the listed flags are required. Masking first lets the joint carry others without
    // failing the case.
    EXPECT_EQ(j->flags & c.firstFlags, c.firstFlags);
    EXPECT_FALSE(j->flags & ZJOINTFLAG_USERALLOCATED);
    for (int i = 0; i < c.subJoints; ++i) {
      EXPECT_EQ(j[i].type, c.type) << i;
      EXPECT_EQ(j[i].dof, c.dofs[i]) << i;
      if (i > 0) {
        EXPECT_FALSE(j[i].flags & ZJOINTFLAG_FIRSTJOINTINSET) << i;
      }
      // The sub-joints lie next to each other in one array, and the lookup must lead back to its
      // start from whichever one it is given.
      EXPECT_EQ(zcJointGetFirstSubJoint(j + i), j) << i;
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(j[i].worldAxes[k].x)) << i;
    }
    EXPECT_EQ(zcJointGetLastSubJoint(j), j + c.subJoints - 1);
    zcSimulationAddJoint(s, j, 0);
    // The count is of sub-joints, not of joints created: a fixed joint adds 3.
    EXPECT_EQ(s->jointCount, c.subJoints);
    zcJointDelete(j);
    // Deleting also takes every sub-joint out of the simulation, which leaves it empty for the
    // next case.
    EXPECT_EQ(s->jointCount, 0);
  }
}

TEST_F(JointFixture, HingeFrameAndAnchors) {
  const float axis[4] = {0, 0, 1, 1};
  const ZVector o1 = V(0, 0, 50), o2 = V(0, 0, -50);
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_HINGE, axis, nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(j[i].body1Axes[0].x, 1.0f);
    EXPECT_FLOAT_EQ(j[i].body1Axes[1].y, 1.0f);
    EXPECT_FLOAT_EQ(j[i].body1Axes[2].z, 1.0f);
  }
  // A hinge is held at two points on its axis, 10 to either side of the anchor: 50 + 10 = 60 and
  // 50 - 10 = 40 on the first body, and -50 + 10 = -40 on the second. Two held points leave only
  // the turn about the line through them.
  EXPECT_FLOAT_EQ(j[0].body1Offset.z, 60.0f);
  EXPECT_FLOAT_EQ(j[1].body1Offset.z, 40.0f);
  EXPECT_FLOAT_EQ(j[0].body2Offset.z, -40.0f);
  EXPECT_FLOAT_EQ(j[0].torqueAxis.z, 1.0f);
  ZVector anchor;
  zcJointGetAnchor(j, &anchor, 0, 0);
  // The anchor is the hinge point itself in world space, not the shifted point of the first
  // sub-joint, which would give 60. The height of 100 comes from body a.
  EXPECT_FLOAT_EQ(anchor.z, 50.0f);
  EXPECT_FLOAT_EQ(anchor.y, 100.0f);
  zcJointDelete(j);
}

TEST_F(JointFixture, WorldJointAndStorage) {
  const ZVector o1 = V(0, 200, 0), o2 = V(0, 10, 0);
  // One record is enough because a ball joint has a single sub-joint. A type with more of them
  // would need an array of that length.
  ZJoint storage;
  ZJoint* j = zcJointCreate(&storage, nullptr, a, &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  EXPECT_EQ(j, &storage);
  EXPECT_TRUE(j->flags & ZJOINTFLAG_USERALLOCATED);
  EXPECT_TRUE(j->flags & ZJOINTFLAG_WORLDSPACEAXES);
  EXPECT_TRUE(j->flags & ZJOINTFLAG_NOFRICTION);
  // Without a first body there is nothing to add the offset to, so it is the world point as given.
  EXPECT_FLOAT_EQ(j->world1Offset.y, 200.0f);
  zcSimulationAddJoint(s, j, 0);
  EXPECT_EQ(a->jointGroup, 1);
  zcJointDelete(j);
  // Storage supplied by the caller is marked as deleted instead of being freed, so its flags may
  // still be read here.
  EXPECT_TRUE(storage.flags & ZJOINTFLAG_DELETED);
  EXPECT_EQ(a->jointGroup, 0);
  // World-space offsets with no first body are a world point; the flag is cleared.
  const ZVector w = V(10, 300, 0);
  ZJoint* k = zcJointCreate(nullptr, nullptr, a, &w, &w, ZJOINTFLAG_WORLDSPACEOFFSETS, ZJOINT_BALLANDSOCKET, nullptr,
                            nullptr);
  EXPECT_FALSE(k->flags & ZJOINTFLAG_WORLDSPACEOFFSETS);
  EXPECT_FLOAT_EQ(k->body1Offset.y, 300.0f);
  zcJointDelete(k);
  // The valid types run from 0 to 22, so 23 is the first value past the end and -1 the first
  // below. Both must give null and build nothing.
  EXPECT_EQ(zcJointCreate(nullptr, a, b, &o1, &o2, 0, 23, nullptr, nullptr), nullptr);
  EXPECT_EQ(zcJointCreate(nullptr, a, b, &o1, &o2, 0, -1, nullptr, nullptr), nullptr);
}

TEST_F(JointFixture, SettersOnEverySubJoint) {
  const ZVector o = V(0, 0, 0);
  // The joint starts with no flags, so ACTIVE is off and setting it further down is a real change.
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_FIXED, nullptr, nullptr);
  // The setter is handed the last sub-joint and must still reach all three, so it cannot simply
  // walk forward from the pointer it gets.
  zcJointSetFriction(j + 2, 0.5f, 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(j[i].flags & ZJOINTFLAG_NOFRICTION);
  zcJointSetFriction(j, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(j[i].flags & ZJOINTFLAG_NOFRICTION);
  zcJointSetSpringFactors(j, 0.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
  for (int i = 0; i < 3; ++i) {
    // The zero passed as the first factor is not stored as zero: the force factor reads 1, while
    // the 2 given for damping is taken as it is.
    EXPECT_FLOAT_EQ(j[i].forceFactor, 1.0f);
    EXPECT_FLOAT_EQ(j[i].dampFactor, 2.0f);
  }
  // Switching ACTIVE wakes both bodies; leaving it as it was wakes nothing.
  zcBodyDisable(a);
  zcBodyDisable(b);
  // Unlike the friction setting, this flag lands on the first sub-joint only. ACTIVE is not
  // touched, so the bodies must stay disabled.
  zcJointSetFlags(j, ZJOINTFLAG_DRIVEACTOR, ZJOINTFLAG_DRIVEACTOR);
  EXPECT_TRUE(a->state & ZBODYSTATE_DISABLED);
  EXPECT_TRUE(j[0].flags & ZJOINTFLAG_DRIVEACTOR);
  EXPECT_FALSE(j[1].flags & ZJOINTFLAG_DRIVEACTOR);
  zcJointSetFlags(j, ZJOINTFLAG_ACTIVE, ZJOINTFLAG_ACTIVE);
  EXPECT_FALSE(a->state & ZBODYSTATE_DISABLED);
  EXPECT_FALSE(b->state & ZBODYSTATE_DISABLED);
  EXPECT_EQ(zcJointBodiesDisabled(j), 0);
  zcJointDelete(j);
}

TEST_F(JointFixture, RotationLimits) {
  const ZVector o = V(0, 0, 0);
  // A cone of exactly a right angle keeps the maximum form; slightly wider the minimum form.
  const float cone[11] = {0, 0, 1, 1, 0, 0, 1, 1, 1.5707964f, kNone, kNone};
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_LIMITEDBALLANDSOCKET, cone, nullptr);
  ASSERT_NE(zJointCone(j), nullptr);
  EXPECT_EQ(zJointCone(j)->isMaximum, 1);
  // Two levers of length 20 opened by an angle t have their tips 2 * 20 * sin(t / 2) apart. For a
  // right angle that is about 28.28, the largest distance the cone allows.
  EXPECT_NEAR(zJointCone(j)->maxDistance, 2.0f * 20.0f * std::sin(0.78539816f), 1e-4f);
  EXPECT_EQ(j->twistLimit, nullptr);
  // A negative value leaves that limit alone, so only the cone angle changes. At 1.6 it is just
  // past a right angle of about 1.5708.
  zcJointSetRotationLimits(j, 1.6f, -1.0f);
  EXPECT_EQ(zJointCone(j)->isMaximum, 0);
  // In the minimum form the first lever points the opposite way. The tips then come closer as the
  // cone opens, so the limit becomes a smallest distance.
  EXPECT_NEAR(zJointCone(j)->lever1.z, -20.0f, 1e-5f);
  // Elliptic with the second angle unset: ratio 1.
  j->maxAngle2 = kNone;
  zcJointSetRotationLimitType(j, ZJOINTFLAG_ELLIPTICROTATIONCONE);
  EXPECT_TRUE(j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE);
  EXPECT_FLOAT_EQ(j->maxAngle2, 1.6f);
  EXPECT_NEAR(zJointCone(j)->ellipseRatio, 1.0f, 1e-6f);
  // Planes above a right angle: logged, built anyway.
  ClearLog();
  // At 2.0 rad the angle is past a right angle, the case that sets off the log message. Choosing a
  // new limit shape also clears the flag of the previous one.
  j->maxAngle1 = 2.0f;
  zcJointSetRotationLimitType(j, ZJOINTFLAG_ROTATIONPLANES);
  EXPECT_TRUE(j->flags & ZJOINTFLAG_ROTATIONPLANES);
  EXPECT_FALSE(j->flags & ZJOINTFLAG_ROTATIONCONE);
  EXPECT_NE(LogText().find("zcJointSetRotationPlanes: can't use rotation planes"), std::string::npos);
  zcJointDelete(j);
  // A cone of no limit builds no block; a twist range with an open end builds no twist.
  const float open[11] = {0, 0, 1, 1, 0, 0, 1, 1, kNone, -0.3f, kNone};
  ZJoint* k = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_LIMITEDBALLANDSOCKET, open, nullptr);
  EXPECT_EQ(k->rotationLimit, nullptr);
  EXPECT_EQ(k->twistLimit, nullptr);
  zcJointDelete(k);
  // A symmetric twist range: mid 0, the twist the half range.
  const float twist[11] = {0, 0, 1, 1, 0, 0, 1, 1, 0.5f, -0.34906584f, 0.34906584f};
  ZJoint* t = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_LIMITEDBALLANDSOCKET, twist, nullptr);
  // Half of the range from -0.349 to 0.349 is 0.349 again, and this half range is what is stored.
  EXPECT_NEAR(t->maxTwist, 0.34906584f, 1e-7f);
  ASSERT_NE(t->twistLimit, nullptr);
  // Here the cone angle is the one left alone. It keeps the 0.5 it was created with, and the twist
  // rises from 0.349 to 0.5.
  zcJointSetRotationLimits(t, -1.0f, 0.5f);
  EXPECT_FLOAT_EQ(t->maxTwist, 0.5f);
  EXPECT_FLOAT_EQ(t->maxAngle1, 0.5f);
  zcJointDelete(t);
}

TEST_F(JointFixture, MovementLimits) {
  const ZVector o = V(0, 0, 0);
  const float line[5] = {1, 0, 0, 1, 30};
  ZJoint* j = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_LINE, line, nullptr);
  zcJointSetMaxDistances(j, 12.0f, 99.0f, 99.0f);
  // A line has one free direction, kept at index 2 whatever its world axis. The first value goes
  // there, the two values of 99 are not used, and the held direction at index 0 stays without a
  // limit.
  EXPECT_FLOAT_EQ(j->maxDist[2], 12.0f);
  EXPECT_EQ(j->maxDist[0], kNone);
  zcJointSetMaxDistances(j, -1.0f, 0.0f, 0.0f);
  // A negative distance is ignored, so the earlier 12 remains.
  EXPECT_FLOAT_EQ(j->maxDist[2], 12.0f);
  zcJointDelete(j);
  const float plane[4] = {0, 1, 0, 1};
  ZJoint* p = zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_PLANAR, plane, nullptr);
  EXPECT_EQ(zcJointSetMovementSphere(p, 0x2, 3.0f, 4.0f), 0x9u);
  // The radii are stored squared, 3 as 9 and 4 as 16, so whatever reads them must compare them
  // with a squared distance.
  EXPECT_FLOAT_EQ(p->sphereRadius1Sq, 9.0f);
  EXPECT_FLOAT_EQ(p->sphereRadius2Sq, 16.0f);
  zcJointDelete(p);
}

TEST_F(JointFixture, WheelSteeringAndWorldEnd) {
  const ZVector o1 = V(0, -10, 0), o2 = V(0, 0, 0);
  // Both ends of the travel are 0, which gives the three-part wheel whose first sub-joint holds
  // the anchor in all directions.
  const float wheel[13] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_WHEEL, wheel, nullptr);
  ASSERT_EQ(zcJointGetSubJointCount(j), 3);
  EXPECT_EQ(j->dof, 0);
  const ZVector reference = j[2].body1Offset;
  zcJointSetWheelSteering(j, 0.5f);
  EXPECT_GT(std::fabs(j[2].body1Offset.z - reference.z), 1.0f);
  // The angle is absolute. If each call turned the offset as it stood, steering by 0 would leave
  // the earlier 0.5 in place instead of restoring the reference.
  zcJointSetWheelSteering(j, 0.0f);
  EXPECT_NEAR(j[2].body1Offset.x, reference.x, 1e-4f);
  EXPECT_NEAR(j[2].body1Offset.z, reference.z, 1e-4f);
  zcJointDelete(j);  // the shared steering block goes once
  // A world end turns about a pivot; a joint between two bodies does not change.
  const ZVector w = V(100, 0, 0);
  ZJoint* k = zcJointCreate(nullptr, a, nullptr, &o2, &w, 0, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  ZQuaternion half;
  // The fourth component carries the angle, here half a turn about y.
  const ZVector aa = V(0, 1, 0, 3.14159265f);
  zQuaternionFromAxisAngle(&half, &aa);
  zcJointTransformWorldEnd(k, &half, nullptr);
  // With no pivot given the world end turns about the origin, so half a turn takes x = 100 to
  // -100.
  EXPECT_NEAR(k->body2Offset.x, -100.0f, 1e-3f);
  zcJointMoveWorldAnchor(k, &w);
  // The vector is a displacement, not a target: -100 + 100 = 0, where setting the anchor to it
  // would have given 100.
  EXPECT_NEAR(k->body2Offset.x, 0.0f, 1e-3f);
  zcJointDelete(k);
}

}  // namespace
