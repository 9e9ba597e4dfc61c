/*
 * Builds small physics worlds for the tests, steps them and measures the result. A test makes a
 * simulation first, adds bodies to it, steps it, then asks for its energy or whether its values
 * are still finite; both answers come from walking the simulation's own body list. Bodies added
 * here are flagged to be deleted with the simulation, and their geometry with them, so destroying
 * the simulation is the only clean-up they need. The log functions pass straight through to one
 * capture shared by all tests.
 */
#include "physics_support.h"

#include <cmath>

#include "engine/kernel/zkernel.h"
#include "tests/support/log_environment.h"

namespace {

// The constant exists for its initialiser, which registers the log capture at start-up without a
// test having to ask.
const bool kRegistered = testsupport::LogEnvironment::Register(128u << 20);

}  // namespace

std::string LogText() { return testsupport::LogEnvironment::Text(); }

void ClearLog() { testsupport::LogEnvironment::Clear(); }

ZSimulation* GameSimulation(std::int32_t solverSize, std::uint32_t createFlags, std::int32_t contacts,
                            std::int32_t joints) {
  ZSimulation* s = zcSimulationCreate(nullptr, contacts, createFlags, nullptr, 0, 8, joints, 0, solverSize);
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  zcSimulationSetDisableThresholds(s, 2.0f, 4.0f, 400.0f, 40.0f);
  return s;
}

// The height goes into the plane shape while the body itself stays at the origin. Without the
// moving flag, the ground is left out of Energy.
ZBody* AddGround(ZSimulation* s, float height) {
  ZShapePlane plane = {{0.0f, 1.0f, 0.0f}, height};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_PLANE, &plane, 0.0f, 0, 7);
  const ZVector origin = V(0, 0, 0);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &origin, nullptr,
                          ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION, 0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

// The sizes are half extents: a box given 10, 10, 10 is 20 units high and stands on a ground at 0
// with its centre at y = 10. The returned pointer dies with the simulation.
ZBody* AddBox(ZSimulation* s, const ZVector& p, float hx, float hy, float hz, float mass, const ZQuaternion* q) {
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(hx, hy, hz)};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, mass, 0, 7);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &p, q,
                          ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION,
                          0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

ZBody* AddSphere(ZSimulation* s, const ZVector& p, float radius, float mass) {
  ZShapeSphere sphere = {V(0, 0, 0), radius};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere, mass, 0, 7);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &p, nullptr,
                          ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION,
                          0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

void StepFrames(ZSimulation* s, int frames, float frameTime) {
  for (int i = 0; i < frames; ++i) zcSimulationStep(s, frameTime, -1, 0, 0);
}

// Sums motion, spin and height energy over the moving bodies. Height counts from y = 0, so the
// total can be negative, and only gravity along y is included.
double Energy(ZSimulation* s) {
  double e = 0.0;
  for (ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b)) {
    if (!(b->flags & ZBODYFLAG_MOVING)) continue;
    const ZCollisionGeometry* g = zcBodyGeometry(b);
    const double m = g->mass;
    const double v2 = double(b->velocity.x) * b->velocity.x + double(b->velocity.y) * b->velocity.y +
                      double(b->velocity.z) * b->velocity.z;
    ZMatrix inertia;
    zcBodyGetInertiaTensor(b, &inertia, 1);
    const ZVector& w = b->angularVelocity;
    double rot = 0.0;
    // Adds up w * I * w, reading the vector as an array from x on, so x, y and z must stay
    // adjacent floats in ZVector.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rot += (&w.x)[i] * inertia.m[i][j] * (&w.x)[j];
    e += 0.5 * m * v2 + 0.5 * rot - m * double(s->gravity.y) * b->position.y;
  }
  return e;
}

// Unlike Energy, this looks at bodies that do not move too. A simulation without bodies counts as
// finite.
bool AllFinite(ZSimulation* s) {
  for (ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b)) {
    for (const ZVector* v : {&b->position, &b->velocity, &b->angularVelocity})
      if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
    if (!std::isfinite(b->orientation.w)) return false;
  }
  return true;
}

void RestoreLogCapture() { testsupport::LogEnvironment::Restore(); }
