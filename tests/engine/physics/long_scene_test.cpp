// Ten simulated seconds of the standard scenes: finite throughout and no
// energy gained beyond what damping takes away.
#include <cmath>
#include <cstring>
#include <vector>

#include "physics_support.h"

namespace {

constexpr int kTenSeconds = 600;

struct Watch {
  double start = 0.0;
  double peak = 0.0;
  bool finite = true;
};

// Steps ten seconds, watching the energy once a frame.
Watch RunWatched(ZSimulation* s, int frames = kTenSeconds) {
  Watch w;
  w.start = w.peak = Energy(s);
  for (int f = 0; f < frames; ++f) {
    StepFrames(s, 1);
    if (!AllFinite(s)) {
      w.finite = false;
      break;
    }
    w.peak = std::max(w.peak, Energy(s));
  }
  return w;
}

const ZVector kOrigin = V(0, 0, 0);

TEST(LongScenes, Pendulum) {
  // A rod hanging from its end, swung out level: with the soft joint (preset 0)
  // and with the constraint solver holding the joint (preset 1).
  for (int preset : {0, 1}) {
    SCOPED_TRACE(preset);
    ZSimulation* s = zcSimulationCreate(nullptr, 50, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 8, 20, 0, -1);
    zcSimulationConfigure(s, preset, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
    zcSimulationSetDisableThresholds(s, 2.0f, 4.0f, 400.0f, 40.0f);
    ZBody* rod = AddBox(s, V(50, 300, 0), 50, 5, 5, 5);
    const ZVector pivot = V(0, 300, 0), arm = V(-50, 0, 0);
    ZJoint* j = zcJointCreate(nullptr, nullptr, rod, &pivot, &arm,
                              ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr,
                              nullptr);
    zcSimulationAddJoint(s, j, 0);
    const Watch w = RunWatched(s);
    EXPECT_TRUE(w.finite);
    EXPECT_LE(w.peak, w.start + 0.01 * std::fabs(w.start) + 1000.0);
    // Still hanging from its pivot.
    ZVector end;
    zcJointGetAnchor(j, &end, 1, 0);
    EXPECT_LT(std::hypot(end.x, end.y - 300.0f), 10.0f);
    EXPECT_LT(rod->position.y, 300.0f);
    zcSimulationDestroy(s);
  }
}

TEST(LongScenes, ChainOfTenLinks) {
  ZSimulation* s = GameSimulation();
  zJointLimitLever = 25.0f;
  ZBody* link[10];
  for (int i = 0; i < 10; ++i) link[i] = AddBox(s, V(20.0f * i + 10.0f, 500, 0), 10, 3, 3, 1);
  const ZVector left = V(-10, 0, 0), right = V(10, 0, 0), pivot = V(0, 500, 0);
  ZJoint* top = zcJointCreate(nullptr, nullptr, link[0], &pivot, &left,
                              ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  zcSimulationAddJoint(s, top, 0);
  for (int i = 1; i < 10; ++i) {
    ZJoint* j = zcJointCreate(nullptr, link[i - 1], link[i], &right, &left,
                              ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_BALLANDSOCKET, nullptr,
                              nullptr);
    zcSimulationAddJoint(s, j, 0);
  }
  EXPECT_EQ(s->jointGroupCount, 1);
  const Watch w = RunWatched(s);
  EXPECT_TRUE(w.finite);
  EXPECT_LE(w.peak, w.start + 0.02 * std::fabs(w.start) + 1000.0);
  // The chain hangs below its pivot, no longer than itself plus its stretch.
  EXPECT_LT(link[9]->position.y, 500.0f);
  EXPECT_GT(link[9]->position.y, 500.0f - 260.0f);
  zcSimulationDestroy(s);
}

TEST(LongScenes, StackOfTenBoxes) {
  ZSimulation* s = GameSimulation(-1, 0, 200);
  AddGround(s);
  ZBody* box[10];
  for (int i = 0; i < 10; ++i) box[i] = AddBox(s, V(0, 10.0f + 20.0f * i, 0), 10, 10, 10, 2);
  const Watch w = RunWatched(s);
  EXPECT_TRUE(w.finite);
  EXPECT_LE(w.peak, w.start + 0.01 * std::fabs(w.start) + 100.0);
  // Box against box touches at one point (the deepest), so a tall stack of
  // spring contacts may topple; no box may sink through the ground.
  for (int i = 0; i < 10; ++i) EXPECT_GT(box[i]->position.y, 5.0f) << i;
  zcSimulationDestroy(s);
}

struct Vehicle {
  ZBody* chassis;
  ZBody* wheels[4];
  ZJoint* joints[4];
  ZController* gearbox;
  ZController* steering;
  ZControllerGraph* torque;
};

Vehicle BuildVehicle(ZSimulation* s) {
  Vehicle v;
  v.chassis = AddBox(s, V(0, 60, 0), 80, 15, 40, 800);
  const float x[4] = {60, 60, -60, -60}, z[4] = {45, -45, 45, -45};
  for (int i = 0; i < 4; ++i) {
    v.wheels[i] = AddSphere(s, V(x[i], 25, z[i]), 25, 20);
    zcBodySetFlags(v.wheels[i], ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    const ZVector o1 = V(x[i], -35, z[i]), o2 = V(0, 0, 0);
    const float params[13] = {0, 0, 1, 1, 0, 1, 0, 1, 0, 0, -5, 5, 5000};
    v.joints[i] = zcJointCreate(nullptr, v.chassis, v.wheels[i], &o1, &o2,
                                ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION, ZJOINT_WHEEL, params, nullptr);
    zcSimulationAddJoint(s, v.joints[i], 0);
  }
  zcBodySetFlags(v.chassis, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
  v.torque = zcControllerGraphCreate(nullptr, 13, zDefaultTorqueCurve, 13.0f);
  ZGearboxParams g = {};
  for (int i = 0; i < 2; ++i) {
    g.axis[i] = V(0, 0, 1);
    g.drivenBodies[i] = v.wheels[2 + i];
  }
  g.bodies = 2;
  g.gearCount = 5;
  g.gear = 1;
  g.gearboxFlags = 1;
  g.diffRatio = 3.0f;
  g.maxEngineSpeed = 5000;
  g.minEngineSpeed = 1000;
  g.torqueGraph = v.torque;
  g.balanceFactor = 1.0f;
  const float ratios[8] = {-3.0f, 3.5f, 2.5f, 1.8f, 1.2f, 1.0f, 1.0f, 1.0f};
  std::copy(ratios, ratios + 8, g.gearRatios);
  v.gearbox = zcControllerCreate(nullptr, ZCONTROLLER_GEARBOX, &g, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(v.gearbox, v.chassis, nullptr, nullptr);
  ZSteeringParams st = {};
  st.joints = 2;
  st.steeredJoints[0] = v.joints[0];
  st.steeredJoints[1] = v.joints[1];
  st.steerAngleRange = 0.4f;
  st.steerFlags = 1;
  st.steerSpeed = 1.0f;
  v.steering = zcControllerCreate(nullptr, ZCONTROLLER_STEERING, &st, ZCONTROLLER_ACTIVE, nullptr);
  zcControllerAttach(v.steering, v.chassis, nullptr, nullptr);
  return v;
}

void FreeVehicle(Vehicle& v) {
  zcControllerDelete(v.gearbox);
  zcControllerDelete(v.steering);
  zcControllerGraphDelete(v.torque);
}

TEST(LongScenes, VehicleCoastsAndDrives) {
  ZSimulation* s = GameSimulation(-1, 0, 100, 40);
  zJointLimitLever = 25.0f;
  AddGround(s);
  Vehicle v = BuildVehicle(s);
  // Settle, then coast: nothing may add energy.
  StepFrames(s, 60);
  ASSERT_TRUE(AllFinite(s));
  const Watch coast = RunWatched(s, 300);
  EXPECT_TRUE(coast.finite);
  EXPECT_LE(coast.peak, coast.start + 0.01 * std::fabs(coast.start) + 1000.0);
  // Accelerate and steer for the rest of the ten seconds.
  zcControllerSetInput(v.gearbox, 1.0f);
  zcControllerSetInput(v.steering, 0.5f);
  const float x0 = v.chassis->position.x;
  const Watch drive = RunWatched(s, 240);
  EXPECT_TRUE(drive.finite);
  EXPECT_GT(v.chassis->position.x - x0, 10.0f);  // driven forward
  EXPECT_GT(v.chassis->position.y, 0.0f);
  FreeVehicle(v);
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

// Every bit of every body's place, turn and velocity, folded into one number.
std::uint64_t BodyBits(const std::vector<ZBody*>& bodies) {
  std::uint64_t h = 1469598103934665603ull;
  for (const ZBody* b : bodies) {
    for (float f : {b->position.x, b->position.y, b->position.z, b->orientation.x, b->orientation.y,
                    b->orientation.z, b->orientation.w, b->velocity.x, b->velocity.y, b->velocity.z}) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

// The collision and contact passes are tuned for speed in ways that must not
// change a single result: a pile of 150 turned boxes (enough for the broad
// phase's crowded-ring search, box-against-box and box-against-plane sets
// made, refreshed and closed) dropped for two seconds ends on the bits it
// always ended on.
TEST(LongScenes, PileOfTurnedBoxesReplaysToTheSameBits) {
  ZSimulation* s = GameSimulation(-1, 0, 2000);
  AddGround(s);
  std::vector<ZBody*> boxes;
  std::uint32_t seed = 77u;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int y = 0; y < 6; ++y)
    for (int z = 0; z < 5; ++z)
      for (int x = 0; x < 5; ++x) {
        const float ax = next(-1, 1), ay = next(-1, 1), az = next(-1, 1), w = next(-1, 1);
        const float l = std::sqrt(ax * ax + ay * ay + az * az + w * w);
        const ZQuaternion q = {ax / l, ay / l, az / l, w / l};
        boxes.push_back(AddBox(s, V(180.0f * static_cast<float>(x - 2), 200.0f + 180.0f * static_cast<float>(y),
                                    180.0f * static_cast<float>(z - 2)),
                               50, 50, 50, 1, &q));
      }
  StepFrames(s, 60);
  const std::uint64_t atOne = BodyBits(boxes);
  StepFrames(s, 60);
  EXPECT_TRUE(AllFinite(s));
  EXPECT_GT(s->contactCount, 150);
  EXPECT_EQ(atOne, 0xb37fea8c399e8045ull) << std::hex << atOne;
  EXPECT_EQ(BodyBits(boxes), 0xec545d8dc99e4d6dull) << std::hex << BodyBits(boxes);
  zcSimulationDestroy(s);
}
