// Controllers and their graphs.
#include <cmath>
#include <cstring>

#include "physics_support.h"

namespace {

// Each test gets its own simulation without gravity, so any force or torque read from the box
// comes from the controller under test. The controllers are deleted in the test bodies, before
// TearDown destroys the simulation.
struct ControllerFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    zcSimulationSetGravity(s, &zero);
    box = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  const ZVector zero = V(0, 0, 0);
  ZSimulation* s;
  ZBody* box;
};

TEST(ControllerGraph, Evaluation) {
  // The points are x, y pairs, (0, 10) and (10, 110), and the last argument scales y. At x = 5 the
  // line gives 60, and 60 * 2 = 120.
  const float points[4] = {0, 10, 10, 110};
  ZControllerGraph* g = zcControllerGraphCreate(nullptr, 2, points, 2.0f);
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(g, 5, 0), 120.0f);
  // Outside the points the last argument decides: 0 gives 0, while 1 holds the nearest end point,
  // so x = -1 gives 10 * 2 = 20 and x = 20 gives 110 * 2 = 220.
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(g, -1, 0), 0.0f);
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(g, -1, 1), 20.0f);
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(g, 20, 0), 0.0f);
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(g, 20, 1), 220.0f);
  // The stored extremes already include the scale: 20 and 220, not 10 and 110.
  EXPECT_FLOAT_EQ(g->minY, 20.0f);
  EXPECT_FLOAT_EQ(g->maxY, 220.0f);
  zcControllerGraphDelete(g);
  ZControllerGraph* f = zcControllerGraphCreateFunction(
      nullptr, [](float x, void*) { return 3.0f * x; }, nullptr, 5.0f);
  EXPECT_FLOAT_EQ(f->firstX, -100.0f);
  f->flags = 1;
  // The result is the callback's own 3 * 2 = 6; the 5 passed at creation does not enter into it.
  EXPECT_FLOAT_EQ(zcControllerGraphEvaluate(f, 2.0f, 0), 6.0f);
  zcControllerGraphDelete(f);
}

TEST_F(ControllerFixture, ThrustFallsWithSpeed) {
  ZThrustParams t = {V(0, 0, 1, 1), 100.0f};
  ZController* c = zcControllerCreate(nullptr, ZCONTROLLER_THRUST, &t, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(c, box, nullptr, nullptr);
  EXPECT_EQ(zcBodyFirstController(box), c);
  // Force is power over speed, capped at slow speeds: at 4 it is 100 / 4 = 25, while at 0.5 it
  // stays 100 instead of rising to 200.
  const struct {
    float speed, force;
  } cases[] = {{0.5f, 100.0f}, {4.0f, 25.0f}};
  for (const auto& k : cases) {
    box->velocity = V(0, 0, k.speed);
    // Clearing the force first leaves only this step's contribution in the reading.
    box->force = V(0, 0, 0);
    zControllerEffect(c, 0.01f);
    EXPECT_NEAR(box->force.z, k.force, 1e-4f);
  }
  // The second argument picks the bit and the third gives its new value, so this clears the active
  // bit. The box still moves at 4, where an active controller would add 25.
  zcControllerSetFlags(c, ZCONTROLLER_ACTIVE, 0);
  box->force = V(0, 0, 0);
  zControllerEffect(c, 0.01f);
  EXPECT_EQ(box->force.z, 0.0f);
  zcControllerDelete(c);
  EXPECT_EQ(zcBodyFirstController(box), nullptr);
}

TEST_F(ControllerFixture, WorldThrustIgnoresTheBodyTurn) {
  ZQuaternion turned;
  // The w component carries the angle, here a quarter turn about y, which takes the z axis onto
  // the x axis.
  const ZVector aa = V(0, 1, 0, 1.5707964f);
  zQuaternionFromAxisAngle(&turned, &aa);
  zcBodySetOrientation(box, &turned, 3);
  ZThrustParams t = {V(0, 0, 1, 1), 60.0f};
  ZController* world = zcControllerCreate(nullptr, ZCONTROLLER_WORLDTHRUST, &t, ZCONTROLLER_ACTIVE, nullptr);
  ZController* local = zcControllerCreate(nullptr, ZCONTROLLER_THRUST, &t, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(world, box, nullptr, nullptr);
  box->force = V(0, 0, 0);
  zControllerEffect(world, 0.01f);
  EXPECT_NEAR(box->force.z, 60.0f, 1e-4f);
  EXPECT_NEAR(box->force.x, 0.0f, 1e-4f);
  zcControllerAttach(local, box, nullptr, nullptr);
  // The world controller is still attached, but only the local one is run by hand below, so the
  // cleared force holds just its share.
  box->force = V(0, 0, 0);
  zControllerEffect(local, 0.01f);
  // Only the size is checked along x, so the test does not depend on which way a positive angle
  // turns.
  EXPECT_NEAR(std::fabs(box->force.x), 60.0f, 1e-3f);  // turned with the body
  EXPECT_NEAR(box->force.z, 0.0f, 1e-3f);
  zcControllerDelete(world);
  zcControllerDelete(local);
}

TEST_F(ControllerFixture, MotorBrakesWithFullPower) {
  // The power is opposite to the spin of 5 set below. The torque must be the full -50, not the -50
  // / 5 = -10 that dividing by the spin would give.
  ZMotorParams m = {V(0, 1, 0, 1), -50.0f};
  ZController* c = zcControllerCreate(nullptr, ZCONTROLLER_MOTOR, &m, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(c, box, nullptr, nullptr);
  box->angularVelocity = V(0, 5, 0);
  zControllerEffect(c, 0.01f);
  EXPECT_NEAR(box->torque.y, -50.0f, 1e-4f);
  zcControllerDelete(c);
}

TEST_F(ControllerFixture, WingSpeedMultAndLift) {
  // As x, y pairs, lift rises straight from -1 at -2 to 1 at 2, so a positive angle gives positive
  // lift. Drag is a flat 0.1.
  const float lift[4] = {-2, -1, 2, 1};
  const float drag[4] = {-2, 0.1f, 2, 0.1f};
  ZWingParams w = {};
  w.liftGraph = zcControllerGraphCreate(nullptr, 2, lift, 1.0f);
  w.dragGraph = zcControllerGraphCreate(nullptr, 2, drag, 1.0f);
  w.planformArea = 2.0f;
  w.airDensity = 1.2f;
  w.upVector = V(0, 1, 0);
  w.forwardVector = V(0, 0, 1);
  // The delete flag hands both graphs to the controller, so the test must not delete them itself.
  ZController* c = zcControllerCreate(nullptr, ZCONTROLLER_WING, &w, ZCONTROLLER_ACTIVE | ZCONTROLLER_DELETEGRAPHS,
                                      nullptr);
  // The value fits half the air density times the area: 0.5 * 1.2 * 2 = 1.2.
  EXPECT_FLOAT_EQ(c->params.wing.SpeedMult, 1.2f);
  zcControllerAttach(c, box, nullptr, nullptr);
  ZVector l, d;
  EXPECT_EQ(zControllerWingForces(c, &l, &d), 0.0f);  // at rest: nothing
  box->velocity = V(0, -1, 10);  // flying forward, slightly down: air from below
  const float angle = zControllerWingForces(c, &l, &d);
  EXPECT_GT(angle, 0.0f);
  EXPECT_GT(l.y, 0.0f);
  EXPECT_LT(d.z, 0.0f);
  zcControllerDelete(c);  // frees both graphs
}

// A gearbox with automatic shifting driving one wheel about x, shifting up
// above 5000 and down below 1000 revolutions a minute.
ZGearboxParams AutomaticGearbox(ZBody* wheel, ZControllerGraph* torque, std::int32_t gearCount, std::int32_t gear) {
  // Everything not set here stays zero, the gear ratios and the accelerator included, so the
  // callers fill those in before creating a controller.
  ZGearboxParams g = {};
  g.axis[0] = V(1, 0, 0);
  g.gearCount = gearCount;
  g.gear = gear;
  g.gearboxFlags = 1;
  g.diffRatio = 3.0f;
  g.maxEngineSpeed = 5000.0f;
  g.minEngineSpeed = 1000.0f;
  g.drivenBodies[0] = wheel;
  g.torqueGraph = torque;
  g.bodies = 1;
  return g;
}

TEST_F(ControllerFixture, GearboxShiftingRules) {
  ZBody* wheel = AddSphere(s, V(0, 30, 0), 30, 5);
  static const float curve[26] = {};
  ZControllerGraph* torque = zcControllerGraphCreate(nullptr, 13, zDefaultTorqueCurve, 13000.0f);
  (void)curve;
  ZGearboxParams g = AutomaticGearbox(wheel, torque, 5, 0);
  g.balanceFactor = 1.0f;
  // All eight slots are filled, but with five gears only 0 to 4 are in use. Gear 0 is reverse.
  const float ratios[8] = {3.0f, 3.5f, 2.5f, 1.8f, 1.2f, 1.0f, 1.0f, 1.0f};
  std::copy(ratios, ratios + 8, g.gearRatios);
  g.acceleratorPos = 1.0f;
  ZController* c = zcControllerCreate(nullptr, ZCONTROLLER_GEARBOX, &g, ZCONTROLLER_ACTIVE, nullptr);
  // With wheel spin times gear ratio times diffRatio, this is 100 * 3 * 3 = 900 radians a second,
  // about 8600 revolutions a minute. That is well over the upshift limit, yet reverse has to hold.
  wheel->angularVelocity = V(-100, 0, 0);  // fast in reverse
  zControllerEffect(c, 0.01f);
  EXPECT_EQ(c->params.gearbox.gear, 0);  // reverse never shifts
  EXPECT_LT(wheel->torque.x, 0.0f);
  c->params.gearbox.gear = 1;
  wheel->angularVelocity = V(0.001f, 0, 0);
  zControllerEffect(c, 0.01f);
  EXPECT_EQ(c->params.gearbox.gear, 1);  // below the minimum, gear 1 stays
  // One call climbs from gear 1 through to gear 4. Even there 300 * 1.2 * 3 is about 10300
  // revolutions a minute, so only the gear count stops the climb.
  wheel->angularVelocity = V(300, 0, 0);
  zControllerEffect(c, 0.01f);
  EXPECT_EQ(c->params.gearbox.gear, 4);  // up to the top gear, never past it
  // The controller was made without the flag that deletes graphs, so the test frees the torque
  // graph itself, once the controller using it is gone.
  zcControllerDelete(c);
  zcControllerGraphDelete(torque);
}

// Automatic shifting climbs to the last of the eight ratios at most, however
// many gears the count claims (a count past it would read beyond the ratios).
TEST_F(ControllerFixture, GearboxTopGearIsTheLastRatio) {
  ZBody* wheel = AddSphere(s, V(0, 30, 0), 30, 5);
  ZControllerGraph* torque = zcControllerGraphCreate(nullptr, 13, zDefaultTorqueCurve, 13000.0f);
  // The expected top is the smaller of gearCount - 1 and 7: 5 gears give 4, 8 give 7, and 9 or
  // more still give 7.
  const struct {
    std::int32_t gearCount;
    std::int32_t top;
  } cases[] = {{5, 4}, {8, 7}, {9, 7}, {10, 7}, {12, 7}, {1000, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.gearCount);
    ZGearboxParams g = AutomaticGearbox(wheel, torque, k.gearCount, 1);
    // Equal ratios keep the engine speed the same in each gear, about 57000 revolutions a minute
    // at the spin below, so shifting up never brings it under the limit.
    for (float& r : g.gearRatios) r = 2.0f;
    g.acceleratorPos = 1.0f;
    // The controller in storage of our own whose bytes past the eight ratios
    // read as more ratios of 2: a shift past the last ratio would keep going.
    struct Storage {
      ZController controller;
      float beyond[16];
    };
    alignas(ZController) unsigned char storage[sizeof(Storage)];
    // Given an address, the call builds the controller in place. It lives on the stack and is
    // attached to nothing, so it is not passed to zcControllerDelete.
    auto* c = zcControllerCreate(reinterpret_cast<ZController*>(storage), ZCONTROLLER_GEARBOX, &g,
                                 ZCONTROLLER_ACTIVE, nullptr);
    ASSERT_NE(c, nullptr);
    // The fill starts right behind gearRatios[7] and runs to the end of the storage, so it also
    // overwrites any controller field laid out after the ratios.
    const std::size_t past = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(&c->params.gearbox.gearRatios[7]) -
                                                      storage) + sizeof(float);
    for (std::size_t at = past; at + sizeof(float) <= sizeof storage; at += sizeof(float)) {
      const float two = 2.0f;
      std::memcpy(storage + at, &two, sizeof two);
    }
    wheel->angularVelocity = V(1000, 0, 0);
    zControllerEffect(c, 0.01f);
    EXPECT_EQ(c->params.gearbox.gear, k.top);
  }
  zcControllerGraphDelete(torque);
}

TEST_F(ControllerFixture, RateLimitedSteeringAndUser) {
  ZSteeringParams p = {};
  p.steerFlags = 1;
  p.steerSpeed = 5.0f;
  // A range of 1 makes the target angle equal to the wheel position, here 0.01.
  p.steerAngleRange = 1.0f;
  p.steeringWheelPos = 0.01f;
  ZController* c = zcControllerCreate(nullptr, ZCONTROLLER_STEERING, &p, ZCONTROLLER_ACTIVE, nullptr);
  zControllerEffect(c, 0.01f);  // 0.05 a step: a target 0.01 away is not reached
  EXPECT_EQ(c->params.steering.steerAngle, 0.0f);
  EXPECT_FLOAT_EQ(c->params.steering.targetSteerAngle, 0.01f);
  // Now the target is 0.2, further away than one step, so the angle moves by exactly 5 * 0.01 =
  // 0.05.
  zcControllerSetInput(c, 0.2f);
  zControllerEffect(c, 0.01f);
  EXPECT_FLOAT_EQ(c->params.steering.steerAngle, 0.05f);
  zcControllerDelete(c);
  // Static, because a lambda that becomes a plain function pointer cannot capture a local. It is
  // zeroed separately so that a repeated run starts afresh.
  static int calls;
  calls = 0;
  ZUserControllerParams u = {[](ZBody*, std::uint32_t v) { calls += static_cast<int>(v); }, 3};
  ZController* user = zcControllerCreate(nullptr, ZCONTROLLER_USER, &u, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(user, box, nullptr, nullptr);
  zcBodySetFlags(box, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  StepFrames(s, 1);
  // Each call adds the 3 given at creation, so 12 means four calls in the one frame.
  EXPECT_EQ(calls, 12);  // once a sub-step
  zcControllerDelete(user);
  ClearLog();
  // An unknown type is logged, but a controller still comes back. Running it logs a second message
  // under the other function's name.
  ZController* bad = zcControllerCreate(nullptr, 9, &u, ZCONTROLLER_ACTIVE, nullptr);
  EXPECT_NE(LogText().find("zcControllerSetParams: Unsupported controller type 9"), std::string::npos);
  zControllerEffect(bad, 0.01f);
  EXPECT_NE(LogText().find("zControllerEffect: Unsupported controller type 9"), std::string::npos);
  zcControllerDelete(bad);
}

}  // namespace
