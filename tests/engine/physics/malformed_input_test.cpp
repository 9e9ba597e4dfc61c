// Bad input from callers: values that are not numbers, bodies without mass
// in joints, coincident anchors and zero-length axes never crash the step or
// spread into the world.
#include <bit>
#include <cmath>
#include <vector>

#include "physics_support.h"

namespace {

TEST(MalformedInput, NotANumberForceStopsOnlyThatBody) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* bad = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* good = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  ZBody* neighbour = AddBox(s, V(0, 60, 0), 10, 10, 10, 2);
  ClearLog();
  const ZVector nan = V(std::nanf(""), 0, 0);
  zcBodyAddForce(bad, &nan, nullptr, 255, 255, 255, 127);
  StepFrames(s, 30);
  EXPECT_TRUE(AllFinite(s));
  EXPECT_NE(LogText().find("is not a number"), std::string::npos);
  EXPECT_TRUE(bad->state & ZBODYSTATE_DISABLED);
  EXPECT_TRUE(std::isfinite(good->position.y));
  EXPECT_TRUE(std::isfinite(neighbour->position.y));
  // A position that is not a number puts the body back where it last stood.
  bad->position = V(std::nanf(""), 0, 0);
  StepFrames(s, 10);
  EXPECT_TRUE(AllFinite(s));
  zcSimulationDestroy(s);
}

TEST(MalformedInput, DegenerateJoints) {
  ZSimulation* s = zcSimulationCreate(nullptr, 50, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 20, 0, -1);
  zcSimulationConfigure(s, 1, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  zJointLimitLever = 25.0f;
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);  // the same place: coincident anchors
  // A body without mass in a joint: a static body of zero mass.
  ZShapeBox shape = {V(0, 0, 0), {0, 0, 0, 1}, V(5, 5, 5)};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &shape, 0.0f, 0, 7);
  const ZVector at = V(0, 200, 0);
  ZBody* massless = zcBodyCreate(nullptr, g, nullptr, &at, nullptr,
                                 ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                                     ZBODYFLAG_DELETEWITHSIMULATION,
                                 0, nullptr);
  zcSimulationAddBody(s, massless, nullptr);
  const ZVector o = V(0, 0, 0);
  const float zeroAxis[6] = {0, 0, 0, 1, -0.5f, 0.5f};
  ClearLog();
  ZJoint* hinge = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                                ZJOINT_LIMITEDHINGE, zeroAxis, nullptr);
  ASSERT_NE(hinge, nullptr);
  EXPECT_NE(LogText().find("hinge axis is not a usable direction"), std::string::npos);
  zcSimulationAddJoint(s, hinge, 0);
  ZJoint* ball = zcJointCreate(nullptr, massless, a, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                               ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, ball, 0);
  ZJoint* fixed = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                                ZJOINT_FIXED, nullptr, nullptr);
  zcSimulationAddJoint(s, fixed, 0);
  StepFrames(s, 120);
  EXPECT_TRUE(AllFinite(s));
  // The fast solver with a massless body: the rows log and stay finite.
  ZJoint* joints[1] = {ball};
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, joints, 1, 0, 0);
  EXPECT_NE(LogText().find("does not join two moving bodies"), std::string::npos);
  zcFastConstraintSetSolve(set);
  zcFastConstraintSetDelete(set);
  StepFrames(s, 10);
  EXPECT_TRUE(AllFinite(s));
  // Offsets or parameters that are not numbers are refused.
  const ZVector nan = V(std::nanf(""), 0, 0);
  EXPECT_EQ(zcJointCreate(nullptr, a, b, &nan, &o, 0, ZJOINT_BALLANDSOCKET, nullptr, nullptr), nullptr);
  const float badParams[4] = {std::nanf(""), 0, 1, 1};
  EXPECT_EQ(zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_HINGE, badParams, nullptr), nullptr);
  EXPECT_EQ(zcJointCreate(nullptr, a, b, &o, &o, 0, ZJOINT_HINGE, nullptr, nullptr), nullptr);
  zcSimulationDestroy(s);
}

TEST(MalformedInput, SingularSystems) {
  // A singular matrix: substitution leaves finite values and flags the dependent rows.
  float a[9] = {1, 2, 3, 2, 4, 6, 0, 0, 0};
  float b[3] = {1, 2, 3};
  float x[3];
  std::int32_t exclusion[3] = {};
  zSolverSetExclusionStates(exclusion);
  zSolverGaussJordan(a, b, x, 3);
  zSolverSetExclusionStates(nullptr);
  for (float v : x) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(exclusion[2], 2);
  float c[4] = {0, 0, 0, 0};
  float d[2] = {1, 1};
  float y[2];
  zSolverGaussJordanPivoting(c, d, y, 2);
  for (float v : y) EXPECT_TRUE(std::isfinite(v));
  // Bad controller input is refused.
  ClearLog();
  ZThrustParams t = {V(0, 0, 1, 1), 1.0f};
  ZController* ctl = zcControllerCreate(nullptr, ZCONTROLLER_THRUST, &t, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerSetInput(ctl, std::nanf(""));
  EXPECT_EQ(ctl->params.thrust.power, 1.0f);
  EXPECT_NE(LogText().find("zcControllerSetInput"), std::string::npos);
  zcControllerDelete(ctl);
}

// Storage whose size in bytes passes 32 bits is refused with a line in the
// log: it is never cut to a small block and then used at its full size.
TEST(MalformedInput, SimulationStorageTooLargeForTheHeapIsRefused) {
  const struct {
    const char* what;
    std::int32_t contacts, perPair, joints, solverSize;
  } cases[] = {
      // 6 rows a joint and 2 a contact: 19,018 rows, three matrices of 4.3 GB together.
      {"3,153 joints", 50, 8, 3153, -1},
      {"a given workspace of 40,000 rows", 50, 8, 20, 40000},
      {"six rows a joint past 32 bits", 50, 8, 400000000, -1},
      {"pair contacts past 32 bits", 50, 0x7fffffff, 20, -1},
      {"contacts whose look-up tables pass 32 bits", 0x7fffffff, 8, 20, -1},
  };
  for (const auto& c : cases) {
    ClearLog();
    EXPECT_EQ(zcSimulationCreate(nullptr, c.contacts, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, c.perPair, c.joints, 0,
                                 c.solverSize),
              nullptr)
        << c.what;
    EXPECT_NE(LogText().find("zcSimulationCreate"), std::string::npos) << c.what;
  }
  // A caller's record is left to the caller, marked as nothing.
  ZSimulation record;
  EXPECT_EQ(zcSimulationCreate(&record, 50, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 3153, 0, -1), nullptr);
  // What fits is still made.
  ZSimulation* s = zcSimulationCreate(nullptr, 50, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 200, 0, -1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->solverSize, 1300);
  zcSimulationDestroy(s);
}

TEST(MalformedInput, StickySpringPoolTooLargeForTheHeapIsRefused) {
  ZSimulation* s = GameSimulation();
  zcSimulationSetStickySprings(s, 4, 8);
  ASSERT_NE(s->stickySprings, nullptr);
  EXPECT_EQ(s->stickySprings->sets, 8);
  // A count whose bytes are a whole multiple of 4 GB: cut to 32 bits it would
  // be a block of nothing, then filled record by record.
  const int zeros = std::countr_zero(sizeof(ZFastSpring));
  const std::int32_t records = std::int32_t{1} << (32 - zeros);
  const struct {
    std::int32_t springs, sets;
  } cases[] = {{256, records / 256}, {65536, 65536}, {0x7fffffff, 2}};
  for (const auto& c : cases) {
    ClearLog();
    zcSimulationSetStickySprings(s, c.springs, c.sets);
    EXPECT_EQ(s->stickySprings, nullptr) << c.springs << " x " << c.sets;
    EXPECT_NE(LogText().find("zcSimulationSetStickySprings"), std::string::npos) << c.springs << " x " << c.sets;
  }
  zcSimulationSetStickySprings(s, 4, 8);
  ASSERT_NE(s->stickySprings, nullptr);
  EXPECT_EQ(s->stickySprings->springsPerSet, 4);
  zcSimulationDestroy(s);
}

// A debug-vector buffer whose bytes are a whole multiple of 4 GB: cut to 32
// bits it would hold nothing, and the first vector would land past it.
TEST(MalformedInput, DebugVectorBufferTooLargeForTheHeapIsRefused) {
  ZSimulation* s = GameSimulation();
  ZBody* box = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  const std::int32_t vectors = std::int32_t{1} << (32 - std::countr_zero(sizeof(ZDebugVector)));
  ClearLog();
  zcDebugVectorsInit(vectors);
  EXPECT_NE(LogText().find("zcDebugVectorsInit"), std::string::npos);
  const ZVector torque = V(0, 1, 0);
  zBodyAddTorqueVector(box, &torque, 255, 0, 0, 127);
  EXPECT_EQ(zDebugVectors, nullptr);
  zcDebugVectorsInit(16);
  zBodyAddTorqueVector(box, &torque, 255, 0, 0, 127);
  ASSERT_NE(zDebugVectors, nullptr);
  EXPECT_EQ(zDebugVectors->count, 1);
  zcDebugVectorsFree();
  zcSimulationDestroy(s);
}

// A fast-constraint group whose matrix passes 4 GB: 10,923 ball joints that
// all join the same two bodies (so every row is coupled with every other,
// compressed or not) make 32,769 rows.
TEST(MalformedInput, FastConstraintGroupTooLargeForTheHeapIsRefused) {
  ZSimulation* s = GameSimulation();
  ZBody* a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  ZBody* b = AddBox(s, V(30, 100, 0), 10, 10, 10, 2);
  const ZVector o = V(0, 0, 0);
  ZJoint* ball = zcJointCreate(nullptr, a, b, &o, &o, ZJOINTFLAG_ACTIVE, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  ASSERT_NE(ball, nullptr);
  std::vector<ZJoint*> joints(10923, ball);
  for (const std::uint32_t compressed : {0u, 1u}) {
    ClearLog();
    EXPECT_EQ(zJointNoofConstraints(nullptr, joints.data(), static_cast<std::int32_t>(joints.size()), compressed, 0),
              nullptr)
        << compressed;
    EXPECT_NE(LogText().find("zJointNoofConstraints"), std::string::npos) << compressed;
  }
  ZFastConstraintSet* set = zJointNoofConstraints(nullptr, joints.data(), 100, 1, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->rowCount, 300);
  zcFastConstraintSetDelete(set);
  zcJointDelete(ball);
  zcSimulationDestroy(s);
}

}  // namespace
