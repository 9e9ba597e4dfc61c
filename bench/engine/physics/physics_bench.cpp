// Simulated steps per wall-clock second (one step = one 1/240 s sub-step) of the
// standard scenes: a 10-box stack, a 100-box pile, a 20-link chain and a
// rag-doll-sized joint group held by the dense constraint solver or by the
// fast constraint solver. Bodies never rest (automatic disabling is off), so
// every step does the scene's whole collision and solver work. Each scene
// reports its moving bodies and its contacts per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphysics.h"

namespace {

constexpr float kStep = 1.0f / 240.0f;

void EnsureHeap() {
  if (zkHeapGetSize() == 0) zInitHeap(nullptr, 256u << 20);
}

ZVector V(float x, float y, float z) { return {x, y, z, 1.0f}; }

// Centimetre world as the game configures it; preset 0 (spring contacts and soft joints) or 1 (solver joints).
ZSimulation* World(int contacts, int joints, int preset) {
  ZSimulation* s = zcSimulationCreate(nullptr, contacts, ZSIMCREATE_NOAUTOBODYDISABLING | ZSIMCREATE_CONSTRAINTSOLVER,
                                      nullptr, 0, 8, joints, 0, -1);
  zcSimulationConfigure(s, preset, 100.0f, 1.0f, 0.0f, kStep);
  return s;
}

ZBody* Body(ZSimulation* s, std::int32_t kind, void* shape, const ZVector& at, float mass) {
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, mass, 0, 7);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &at, nullptr,
                          (mass > 0.0f ? ZBODYFLAG_MOVING : 0u) | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                              ZBODYFLAG_DELETEWITHSIMULATION,
                          0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

ZBody* Box(ZSimulation* s, const ZVector& at, float hx, float hy, float hz, float mass) {
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(hx, hy, hz)};
  return Body(s, ZBODYTYPE_BOX, &box, at, mass);
}

void Ground(ZSimulation* s) {
  ZShapePlane plane = {{0.0f, 1.0f, 0.0f}, 0.0f};
  Body(s, ZBODYTYPE_PLANE, &plane, V(0, 0, 0), 0.0f);
}

ZJoint* Join(ZSimulation* s, ZBody* a, ZBody* b, const ZVector& o1, const ZVector& o2, std::int32_t type,
             const float* params, std::uint32_t extra = 0) {
  ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION | extra, type,
                            params, nullptr);
  zcSimulationAddJoint(s, j, 0);
  return j;
}

int MovingBodies(ZSimulation* s) {
  int n = 0;
  for (ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b))
    if (b->flags & ZBODYFLAG_MOVING) ++n;
  return n;
}

// Steps the scene once per iteration after a warm-up, counting contacts.
void Measure(benchmark::State& state, ZSimulation* s) {
  for (int i = 0; i < 60; ++i) zcSimulationStep(s, kStep, -1, 0, 0);
  double contacts = 0.0;
  for (auto _ : state) {
    zcSimulationStep(s, kStep, -1, s->constraintFlags, 0);
    contacts += s->contactCount;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = MovingBodies(s);
  state.counters["contacts/step"] = state.iterations() ? contacts / static_cast<double>(state.iterations()) : 0.0;
  state.counters["sub-joints"] = s->jointCount;
  zcSimulationDestroy(s);
}

void BM_Stack10(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 0, 0);
  Ground(s);
  for (int i = 0; i < 10; ++i) Box(s, V(0, 50.0f + 100.0f * i, 0), 50, 50, 50, 1);
  Measure(state, s);
}

void BM_Pile100(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(1000, 0, 0);
  Ground(s);
  for (int i = 0; i < 100; ++i) {
    const int x = i % 5, z = (i / 5) % 5, y = i / 25;
    Box(s, V(110.0f * x, 100.0f + 120.0f * y, 110.0f * z), 50, 50, 50, 1);
  }
  Measure(state, s);
}

void BM_Chain20(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(50, 20, 1);
  zJointLimitLever = 25.0f;
  ZBody* prev = nullptr;
  for (int i = 0; i < 20; ++i) {
    ZShapeCapsule capsule = {V(-40, 0, 0), {0, 0, 0.70710678f, 0.70710678f}, 10.0f, 80.0f};
    ZBody* link = Body(s, ZBODYTYPE_CAPSULE, &capsule, V(100.0f * i + 50.0f, 2500, 0), 1);
    zcBodySetFlags(link, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    const ZVector left = V(-50, 0, 0), right = V(50, 0, 0), pivot = V(0, 2500, 0);
    if (prev) Join(s, prev, link, right, left, ZJOINT_BALLANDSOCKET, nullptr);
    else Join(s, nullptr, link, pivot, left, ZJOINT_BALLANDSOCKET, nullptr);
    prev = link;
  }
  s->constraintFlags = 0;
  Measure(state, s);
}

// A 15-body rag doll: pelvis, belly, chest and head, two arms of three and two
// legs (one with a foot), with 9 cone-and-twist joints (limited ball) and 5 limited hinges.
struct RagDoll {
  std::vector<ZJoint*> joints;
};

RagDoll BuildRagDoll(ZSimulation* s, std::uint32_t jointFlags) {
  RagDoll doll;
  zJointLimitLever = 25.0f;
  const float cone[11] = {0, -1, 0, 1, 0, -1, 0, 1, 0.7f, -0.4f, 0.4f};
  const float knee[6] = {1, 0, 0, 1, -1.5f, 0.0f};
  const float elbow[6] = {0, 0, 1, 1, 0.0f, 1.5f};
  ZBody* pelvis = Box(s, V(0, 200, 0), 30, 15, 15, 10);
  ZBody* belly = Box(s, V(0, 235, 0), 28, 15, 14, 8);
  ZBody* chest = Box(s, V(0, 270, 0), 32, 18, 16, 10);
  ZBody* head = Box(s, V(0, 315, 0), 12, 14, 12, 4);
  auto link = [&](ZBody* a, ZBody* b, const ZVector& at, std::int32_t type, const float* p) {
    const ZVector o1 = V(at.x - a->position.x, at.y - a->position.y, at.z - a->position.z);
    const ZVector o2 = V(at.x - b->position.x, at.y - b->position.y, at.z - b->position.z);
    ZJoint* j = Join(s, a, b, o1, o2, type, p, jointFlags);
    doll.joints.push_back(j);
  };
  for (ZBody* b : {pelvis, belly, chest, head})
    zcBodySetFlags(b, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
  link(pelvis, belly, V(0, 218, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  link(belly, chest, V(0, 252, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  link(chest, head, V(0, 298, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
  for (int side = -1; side <= 1; side += 2) {
    ZBody* upper = Box(s, V(side * 55.0f, 280, 0), 20, 6, 6, 2);
    ZBody* lower = Box(s, V(side * 95.0f, 280, 0), 18, 5, 5, 1.5f);
    ZBody* hand = Box(s, V(side * 122.0f, 280, 0), 7, 4, 6, 0.5f);
    ZBody* thigh = Box(s, V(side * 16.0f, 160, 0), 9, 24, 9, 6);
    ZBody* shin = Box(s, V(side * 16.0f, 105, 0), 8, 24, 8, 4);
    ZBody* foot = side < 0 ? Box(s, V(side * 16.0f, 74, 6), 7, 5, 14, 1) : nullptr;
    for (ZBody* b : {upper, lower, hand, thigh, shin})
      zcBodySetFlags(b, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    link(chest, upper, V(side * 35.0f, 280, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(upper, lower, V(side * 76.0f, 280, 0), ZJOINT_LIMITEDHINGE, elbow);
    link(lower, hand, V(side * 114.0f, 280, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(pelvis, thigh, V(side * 16.0f, 185, 0), ZJOINT_LIMITEDBALLANDSOCKET, cone);
    link(thigh, shin, V(side * 16.0f, 132, 0), ZJOINT_LIMITEDHINGE, knee);
    if (foot) {
      zcBodySetFlags(foot, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
      link(shin, foot, V(side * 16.0f, 80, 0), ZJOINT_LIMITEDHINGE, knee);
    }
  }
  return doll;
}

// The fast set runs where a simulation system would: after the forces of every body are in.
ZFastConstraintSet* gFastSet = nullptr;
void FastSetForces(ZSimulation* s, ZBody* body, float step) {
  zSimulationDefaultForceCallback(s, body, step);
  if (zcSimulationNextBody(s, body) == nullptr && gFastSet) {
    zSimulationUpdateJointFrames(s);
    zcFastConstraintSetSolve(gFastSet);
  }
}

void BM_RagDollDenseSolver(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 40, 1);
  Ground(s);
  BuildRagDoll(s, 0);
  s->constraintFlags = 0;
  Measure(state, s);
}

void BM_RagDollFastSolver(benchmark::State& state) {
  EnsureHeap();
  ZSimulation* s = World(200, 40, 0);
  Ground(s);
  RagDoll doll = BuildRagDoll(s, ZJOINTFLAG_NOCONSTRAINTSOLVER);
  gFastSet = zJointNoofConstraints(nullptr, doll.joints.data(), static_cast<std::int32_t>(doll.joints.size()), 1, 0);
  zcSimulationSetForceCallback(s, FastSetForces);
  Measure(state, s);
  zcFastConstraintSetDelete(gFastSet);
  gFastSet = nullptr;
}

// ---------------------------------------------------------------------------
// The peer's scenes (peer_compare.sh runs them beside the peer): the same layouts, step,
// materials and end checks as the peer program, in the game's centimetre world
// with its contact model (contact springs, preset 0); the joint scenes once
// with the dense solver (preset 1, solver joints) and once with the fast
// constraint set the rag doll and rope systems use. The label says whether
// the scene passes the peer's check at the peer's check time ("ok" or
// "FAIL:<what>", with "@<t>s" when the once-a-second structure check first
// saw it broken); the check runs after timing, stepping on untimed to that
// time when the timed steps did not reach it. Where bodies rest on the ground
// the checks allow for the contact springs' depth (GroundSag).

constexpr float kCm = 100.0f;  // world units per metre

// Friction 0.5 on every body (the pair's mu is the product, 0.25), no
// restitution, rolling friction or drag: the peer's materials.
const ZMaterial kPeerMaterial[1] = {{0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f}};

enum class Joints { kNone, kDense, kFast };

ZSimulation* PeerWorld(int contacts, int joints, Joints solver) {
  const std::uint32_t flags =
      ZSIMCREATE_NOAUTOBODYDISABLING | (solver == Joints::kDense ? ZSIMCREATE_CONSTRAINTSOLVER | ZSIMCREATE_NOCONSTRAINTSOLVERCONTACTS : 0u);
  ZSimulation* s = zcSimulationCreate(nullptr, contacts, flags, kPeerMaterial, 1, 8, joints, 0, -1);
  zcSimulationConfigure(s, solver == Joints::kDense ? 1 : 0, kCm, 1.0f, 0.0f, kStep);
  // The peer's bodies move in a vacuum: the air's drag would slow ours and
  // settle them sooner than the peer's.
  s->flags |= ZSIM_NOAIRRESISTANCE;
  if (solver != Joints::kDense) s->constraintFlags = 0;
  // PEER_CONTACT_SPRING=K replaces the preset's contact spring constant (2000):
  // an exploration knob, to see how much of a scene's sag and sinking the
  // contact springs make; the figures to compare with the peer keep the preset.
  if (const char* k = std::getenv("PEER_CONTACT_SPRING")) s->contactSpring = static_cast<float>(std::atof(k));
  return s;
}

// A turn by `angle` about the axis as the peer's quaternions turn a body
// (right-handed). The engine's quaternion of an axis and angle turns a body
// the other way (its matrix is the rotation by -angle), so the angle goes in
// negated.
ZQuaternion AxisAngle(float x, float y, float z, float angle) {
  const float l = std::sqrt(x * x + y * y + z * z);
  const ZVector aa = {x / l, y / l, z / l, -angle};
  ZQuaternion q;
  zQuaternionFromAxisAngle(&q, &aa);
  return q;
}

ZBody* Placed(ZSimulation* s, std::int32_t kind, void* shape, const ZVector& at, const ZQuaternion* turn, float mass) {
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, mass, 0, 7);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &at, turn,
                          (mass > 0.0f ? ZBODYFLAG_MOVING : 0u) | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                              ZBODYFLAG_DELETEWITHSIMULATION,
                          0, nullptr);
  zcSimulationAddBody(s, b, nullptr);
  return b;
}

ZBody* PeerBox(ZSimulation* s, const ZVector& at, const ZQuaternion* turn, const ZVector& half, float mass) {
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, half};
  return Placed(s, ZBODYTYPE_BOX, &box, at, turn, mass);
}

// A capsule along its body's X (alongX) or Y axis; length is end to end.
ZBody* PeerCapsule(ZSimulation* s, const ZVector& at, const ZQuaternion* turn, float radius, float length, bool alongX,
                   float mass) {
  const float h = length - 2.0f * radius;
  ZShapeCapsule c = alongX ? ZShapeCapsule{V(-h / 2, 0, 0), {0, 0, 0.70710678f, 0.70710678f}, radius, h}
                           : ZShapeCapsule{V(0, -h / 2, 0), {0, 0, 0, 1}, radius, h};
  return Placed(s, ZBODYTYPE_CAPSULE, &c, at, turn, mass);
}

void Plane(ZSimulation* s, float nx, float ny, float nz, float d) {
  ZShapePlane plane = {{nx, ny, nz}, d};
  Body(s, ZBODYTYPE_PLANE, &plane, V(0, 0, 0), 0.0f);
}

// The peer's generator: the same layouts on every host.
struct Lcg {
  unsigned long long s;
  explicit Lcg(unsigned long long seed) : s(seed) {}
  double Next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / static_cast<double>(1ULL << 53);
  }
  double Range(double a, double b) { return a + (b - a) * Next(); }
};

// A joint's two anchors, to measure how far the joint has come apart.
struct Pivot {
  ZBody* a;
  ZVector inA;
  ZBody* b;  // null: inB is a world point
  ZVector inB;
};

struct PeerScene {
  ZSimulation* s = nullptr;
  std::vector<ZBody*> moving;  // in the order the peer creates them
  std::vector<Pivot> pivots;
  std::vector<ZJoint*> joints;
  ZFastConstraintSet* fast = nullptr;
};

ZVector WorldPoint(const ZBody* b, const ZVector& local) {
  ZVector x, y, z;
  zQuaternionAxisX(&x, &b->orientation);
  zQuaternionAxisY(&y, &b->orientation);
  zQuaternionAxisZ(&z, &b->orientation);
  return V(b->position.x + local.x * x.x + local.y * y.x + local.z * z.x,
           b->position.y + local.x * x.y + local.y * y.y + local.z * z.y,
           b->position.z + local.x * x.z + local.y * y.z + local.z * z.z);
}

// The peer's end-of-run measurements, in metres.
struct PeerState {
  bool finite = true;
  double maxV = 0, meanV = 0, minY = 1e30, maxY = -1e30, maxXZ = 0, maxPivot = 0, comY = 0;
};

PeerState MeasurePeer(const PeerScene& p) {
  PeerState r;
  double mass = 0;
  for (ZBody* b : p.moving) {
    const ZVector& x = b->position;
    const ZVector& v = b->velocity;
    for (float f : {x.x, x.y, x.z, v.x, v.y, v.z, b->angularVelocity.x, b->angularVelocity.y, b->angularVelocity.z})
      if (!std::isfinite(f)) r.finite = false;
    const double speed = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / kCm;
    r.maxV = std::max(r.maxV, speed);
    r.meanV += speed / static_cast<double>(p.moving.size());
    r.minY = std::min(r.minY, double(x.y) / kCm);
    r.maxY = std::max(r.maxY, double(x.y) / kCm);
    r.maxXZ = std::max(r.maxXZ, std::max(std::fabs(double(x.x)), std::fabs(double(x.z))) / kCm);
    const double m = 1.0 / double(zcBodyGeometry(b)->inverseMass);
    r.comY += m * x.y / kCm;
    mass += m;
  }
  if (mass > 0) r.comY /= mass;
  for (const Pivot& j : p.pivots) {
    const ZVector a = WorldPoint(j.a, j.inA);
    const ZVector b = j.b ? WorldPoint(j.b, j.inB) : j.inB;
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    r.maxPivot = std::max(r.maxPivot, std::sqrt(dx * dx + dy * dy + dz * dz) / kCm);
  }
  return r;
}

// The contact springs hold a resting body up at a depth proportional to its
// load: a ground contact set carrying k bodies of weight m g sinks k g /
// contactSpring (metres, the springs of a set share the load). The peer's
// contacts are stiff and its checks allow a few centimetres of sinking on top
// of almost none; ours allow the same centimetres on top of the depth the
// springs give the scene's mean ground load, and fail when the ground
// contacts sink deeper on average than that load explains.
struct GroundSag {
  double predicted = 0;  // the springs' depth for the mean load of a ground set, metres
  double mean = 0;       // the ground contacts' mean depth, metres
  int contacts = 0;
};

GroundSag MeasureGroundSag(const PeerScene& p) {
  GroundSag g;
  double sets = 0.0, depth = 0.0;
  for (int i = 0; i <= p.s->lastContactSlot; ++i) {
    const ZSimulationContact& c = p.s->contacts[i];
    if (!(c.flags & ZSIMCONTACT_INUSE) || (c.bodyB && (c.bodyB->flags & ZBODYFLAG_MOVING))) continue;
    if (c.contact.normal.y < 0.9f) continue;
    ++g.contacts;
    sets += 1.0 / c.setSize;
    depth += c.contact.depth / kCm;
  }
  if (g.contacts) {
    g.mean = depth / g.contacts;
    g.predicted = double(p.moving.size()) / sets * 9.8 / p.s->contactSpring;
  }
  return g;
}

// "At rest": the fastest body under 0.05 m/s; "settled": the mean speed under it.
void RestCheck(const PeerState& r, bool mean, std::string& fail) {
  if ((mean ? r.meanV : r.maxV) > 0.05 && fail.empty()) fail = mean ? "not-settled" : "not-at-rest";
}

// The peer's stack check, unchanged. With the game's contacts the stack
// cannot pass it: box against box touches at one point, the corner of one
// box deepest in the other, so each box rocks on a corner that moves from
// step to step, and the ten-box stack leans, walks and falls at about 7 s
// (three boxes at about a minute; two stay up). Even standing, its springs
// would sag it about 0.5 m, past the 5% the check allows.
std::string CheckStack(const PeerScene& p, bool rest) {
  const PeerState r = MeasurePeer(p);
  if (!r.finite) return "not-finite";
  const double top = p.moving.back()->position.y / kCm;
  const double height = static_cast<double>(p.moving.size()) - 0.5;
  double lean = 0;
  for (std::size_t i = 1; i < p.moving.size(); ++i) {
    const double dx = (p.moving[i]->position.x - p.moving[i - 1]->position.x) / kCm;
    const double dz = (p.moving[i]->position.z - p.moving[i - 1]->position.z) / kCm;
    lean = std::max(lean, std::sqrt(dx * dx + dz * dz));
  }
  std::string fail;
  if (std::fabs(top - height) > 0.05 * height) fail = "top-y";
  else if (lean > 0.25) fail = "fallen";
  if (rest) RestCheck(r, false, fail);
  return fail;
}

// The below-ground test of the peer's pile and sphere checks (limit: the
// lowest centre the peer allows), with the springs' depth allowed for.
std::string SinkCheck(const PeerScene& p, double minY, double limit, bool rest) {
  const GroundSag g = MeasureGroundSag(p);
  if (minY < limit - g.predicted) return "below-ground";
  // Settled contacts deeper on average than their load explains: the springs
  // do not hold the bodies up as they should (at impacts they may, briefly).
  if (rest && g.contacts && g.mean > 1.25 * g.predicted) return "sinking";
  return "";
}

// The peer's check of its 100-box pile, applied to every pile, with the
// springs' depth allowed for (GroundSag). The ten-high
// columns of the 1000-box layout topple in the peer too (its boxes land on
// edges and corners): built the same way beside the peer, that pile spreads
// about 33 m and is still moving at 10 s, so "scattered" there is the
// layout's, not ours alone. The 400-box pile's columns of four stand on one
// contact a box pair (box against box touches at its deepest corner), so they
// go on toppling one by one for about half a minute: at 10 s it is not yet
// settled.
std::string CheckPile(const PeerScene& p, bool rest) {
  const PeerState r = MeasurePeer(p);
  if (!r.finite) return "not-finite";
  std::string fail = SinkCheck(p, r.minY, 0.4, rest);
  if (fail.empty() && r.maxXZ > 30) fail = "scattered";
  if (rest) RestCheck(r, true, fail);
  return fail;
}

std::string CheckChain(const PeerScene& p, bool) {
  const PeerState r = MeasurePeer(p);
  if (!r.finite) return "not-finite";
  if (r.maxPivot > 0.05) return "joint-gap";
  if (r.comY > 0.05 || r.comY < -10.5) return "com-y";
  return "";
}

std::string CheckRagDoll(const PeerScene& p, bool rest) {
  const PeerState r = MeasurePeer(p);
  if (!r.finite) return "not-finite";
  std::string fail;
  if (r.minY < -0.01) fail = "below-ground";
  else if (r.maxPivot > 0.05) fail = "joint-gap";
  else if (r.maxY > 0.6) fail = "not-lying";
  if (rest) RestCheck(r, false, fail);
  return fail;
}

// The walls are contact springs too: a sphere pressed against one sinks into
// it as into the ground, so the box's bound gets the same allowance.
std::string CheckSpheres(const PeerScene& p, bool rest) {
  const PeerState r = MeasurePeer(p);
  if (!r.finite) return "not-finite";
  std::string fail = SinkCheck(p, r.minY, 0.2, rest);
  if (fail.empty() && r.maxXZ > 2.8 + MeasureGroundSag(p).predicted) fail = "outside-box";
  if (rest) RestCheck(r, true, fail);
  return fail;
}

PeerScene Stack10() {
  PeerScene p;
  p.s = PeerWorld(200, 0, Joints::kNone);
  Plane(p.s, 0, 1, 0, 0);
  // PEER_STACK=N stacks N boxes instead (an exploration knob: how high a
  // stack of the game's contact springs stands, and for how long; the figures
  // to compare with the peer keep 10).
  const char* count = std::getenv("PEER_STACK");
  const int boxes = count && std::atoi(count) > 0 ? std::atoi(count) : 10;
  for (int i = 0; i < boxes; ++i)
    p.moving.push_back(PeerBox(p.s, V(0, kCm * (0.5f + i), 0), nullptr, V(50, 50, 50), 1));
  return p;
}

// n boxes in layers of 5x5 (100) or 10x10 (400, 1000), 1.8 m apart, each turned at random.
PeerScene Pile(int n) {
  PeerScene p;
  p.s = PeerWorld(12 * n, 0, Joints::kNone);
  Plane(p.s, 0, 1, 0, 0);
  Lcg r(static_cast<unsigned long long>(n));
  const int side = n == 100 ? 5 : 10, layers = n / (side * side);
  const float mid = (side - 1) * 0.5f;
  for (int y = 0; y < layers; ++y)
    for (int z = 0; z < side; ++z)
      for (int x = 0; x < side; ++x) {
        float ax = float(r.Range(-1, 1)), ay = float(r.Range(-1, 1)), az = float(r.Range(-1, 1));
        if (ax * ax + ay * ay + az * az < 1e-6f) ax = 0, ay = 1, az = 0;
        const ZQuaternion q = AxisAngle(ax, ay, az, float(r.Range(0, 2 * 3.14159265358979)));
        const ZVector at = V(kCm * 1.8f * (x - mid), kCm * (2 + 1.8f * y), kCm * 1.8f * (z - mid));
        p.moving.push_back(PeerBox(p.s, at, &q, V(50, 50, 50), 1));
      }
  return p;
}

void Link(PeerScene& p, ZBody* a, ZBody* b, const ZVector& inA, const ZVector& inB, std::int32_t type,
          const float* params, Joints solver) {
  const std::uint32_t extra = solver == Joints::kFast ? ZJOINTFLAG_NOCONSTRAINTSOLVER : 0u;
  p.joints.push_back(Join(p.s, a, b, inA, inB, type, params, extra));
  p.pivots.push_back({b, inB, a, inA});
}

// The fast set is solved where a simulation system would solve it.
void PeerFastForces(ZSimulation* s, ZBody* body, float step) {
  zSimulationDefaultForceCallback(s, body, step);
  if (zcSimulationNextBody(s, body) == nullptr && gFastSet) {
    zSimulationUpdateJointFrames(s);
    zcFastConstraintSetSolve(gFastSet);
  }
}

void FinishJoints(PeerScene& p, Joints solver) {
  if (solver != Joints::kFast) return;
  p.fast = zJointNoofConstraints(nullptr, p.joints.data(), static_cast<std::int32_t>(p.joints.size()), 1, 0);
  gFastSet = p.fast;
  zcSimulationSetForceCallback(p.s, PeerFastForces);
}

PeerScene Chain20(Joints solver) {
  PeerScene p;
  p.s = PeerWorld(50, 20, solver);
  ZBody* prev = nullptr;
  for (int i = 0; i < 20; ++i) {
    ZBody* link = PeerCapsule(p.s, V(kCm * (0.5f + i), 0, 0), nullptr, 10, 100, true, 1);
    zcBodySetFlags(link, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
    p.moving.push_back(link);
    const ZVector head = V(-50, 0, 0), tail = V(50, 0, 0);
    // The pin: a world anchor, body 1 absent.
    if (prev) {
      Link(p, prev, link, tail, head, ZJOINT_BALLANDSOCKET, nullptr, solver);
    } else {
      Link(p, nullptr, link, V(0, 0, 0), head, ZJOINT_BALLANDSOCKET, nullptr, solver);
    }
    prev = link;
  }
  FinishJoints(p, solver);
  return p;
}

// The peer's 15-body, 57 kg figure in a T-pose, lifted 1 m and tilted (0.4 rad
// about Z, 0.2 about X): cone-and-twist joints at the spine, neck, shoulders,
// wrists and hips, limited hinges at the elbows, knees and ankles.
PeerScene RagDoll(Joints solver) {
  PeerScene p;
  p.s = PeerWorld(200, 40, solver);
  Plane(p.s, 0, 1, 0, 0);
  const ZQuaternion tz = AxisAngle(0, 0, 1, 0.4f), tx = AxisAngle(1, 0, 0, 0.2f);
  ZQuaternion turn;
  zQuaternionMultiply(&turn, &tx, &tz);  // about X first, then Z, as the peer's product acts
  struct Part {
    ZBody* b;
    ZVector at;  // the centre in the T-pose, metres
  };
  auto place = [&](const ZVector& at) {
    ZBody probe = {};
    probe.orientation = turn;
    probe.position = V(0, kCm, 0);
    return WorldPoint(&probe, V(kCm * at.x, kCm * at.y, kCm * at.z));
  };
  auto box = [&](float hx, float hy, float hz, float mass, const ZVector& at) {
    Part part = {PeerBox(p.s, place(at), &turn, V(kCm * hx, kCm * hy, kCm * hz), mass), at};
    p.moving.push_back(part.b);
    return part;
  };
  auto capsule = [&](float radius, float cylinder, bool alongX, float mass, const ZVector& at) {
    Part part = {PeerCapsule(p.s, place(at), &turn, kCm * radius, kCm * (cylinder + 2 * radius), alongX, mass), at};
    p.moving.push_back(part.b);
    return part;
  };
  auto offset = [](const ZVector& pivot, const Part& part) {
    return V(kCm * (pivot.x - part.at.x), kCm * (pivot.y - part.at.y), kCm * (pivot.z - part.at.z));
  };
  auto cone = [&](const Part& a, const Part& b, const ZVector& pivot, const ZVector& axis, float swing, float twist) {
    const float params[11] = {axis.x, axis.y, axis.z, 1, axis.x, axis.y, axis.z, 1, swing, -twist, twist};
    Link(p, a.b, b.b, offset(pivot, a), offset(pivot, b), ZJOINT_LIMITEDBALLANDSOCKET, params, solver);
  };
  auto hinge = [&](const Part& a, const Part& b, const ZVector& pivot, const ZVector& axis, float lo, float hi) {
    const float params[6] = {axis.x, axis.y, axis.z, 1, lo, hi};
    Link(p, a.b, b.b, offset(pivot, a), offset(pivot, b), ZJOINT_LIMITEDHINGE, params, solver);
  };
  const ZVector up = V(0, 1, 0), down = V(0, -1, 0), along = V(1, 0, 0);
  const Part pelvis = box(0.15f, 0.1f, 0.1f, 8, V(0, 1.0f, 0));
  const Part chest = box(0.17f, 0.2f, 0.1f, 12, V(0, 1.35f, 0));
  const Part head = capsule(0.1f, 0.1f, false, 5, V(0, 1.75f, 0));
  cone(pelvis, chest, V(0, 1.125f, 0), up, 0.5f, 0.4f);
  cone(chest, head, V(0, 1.575f, 0), up, 0.7f, 0.8f);
  for (int side = -1; side <= 1; side += 2) {
    const float sx = float(side);
    const Part ua = capsule(0.05f, 0.2f, true, 2, V(sx * 0.35f, 1.48f, 0));
    const Part fa = capsule(0.045f, 0.2f, true, 1.5f, V(sx * 0.655f, 1.48f, 0));
    const Part ha = box(0.06f, 0.02f, 0.04f, 0.5f, V(sx * 0.87f, 1.48f, 0));
    cone(chest, ua, V(sx * 0.185f, 1.48f, 0), along, 1.2f, 0.6f);
    hinge(ua, fa, V(sx * 0.505f, 1.48f, 0), up, -2.3f, 0.1f);
    cone(fa, ha, V(sx * 0.805f, 1.48f, 0), along, 0.6f, 0.4f);
    const Part th = capsule(0.07f, 0.3f, false, 7, V(sx * 0.1f, 0.67f, 0));
    const Part sh = capsule(0.05f, 0.25f, false, 4, V(sx * 0.1f, 0.265f, 0));
    const Part ft = box(0.05f, 0.03f, 0.1f, 1, V(sx * 0.1f, 0.03f, 0.05f));
    cone(pelvis, th, V(sx * 0.1f, 0.895f, 0), down, 0.8f, 0.3f);
    hinge(th, sh, V(sx * 0.1f, 0.445f, 0), along, -0.1f, 2.3f);
    hinge(sh, ft, V(sx * 0.1f, 0.075f, 0), along, -0.6f, 0.6f);
  }
  // Linked bodies do not collide with each other, as in the peer's set-up.
  for (ZBody* b : p.moving)
    zcBodySetFlags(b, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES, ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES);
  FinishJoints(p, solver);
  return p;
}

// 1000 spheres (radius 0.25 m) in a 10x10x10 grid 0.55 m apart, jittered,
// dropped into a box of the ground and four wall planes 3 m from the centre.
PeerScene Spheres1000() {
  PeerScene p;
  p.s = PeerWorld(8000, 0, Joints::kNone);
  Plane(p.s, 0, 1, 0, 0);
  Plane(p.s, 1, 0, 0, -3 * kCm);
  Plane(p.s, -1, 0, 0, -3 * kCm);
  Plane(p.s, 0, 0, 1, -3 * kCm);
  Plane(p.s, 0, 0, -1, -3 * kCm);
  Lcg r(1000);
  for (int y = 0; y < 10; ++y)
    for (int z = 0; z < 10; ++z)
      for (int x = 0; x < 10; ++x) {
        const float px = float(-2.475 + 0.55 * x + r.Range(-0.02, 0.02));
        const float py = float(0.5 + 0.55 * y);
        const float pz = float(-2.475 + 0.55 * z + r.Range(-0.02, 0.02));
        ZShapeSphere ball = {V(0, 0, 0), 25};
        p.moving.push_back(Placed(p.s, ZBODYTYPE_SPHERE, &ball, V(kCm * px, kCm * py, kCm * pz), nullptr, 1));
      }
  return p;
}

// Steps the scene as the peer does: 60 warm-up steps, the timed steps, then on
// untimed to the check time (settle steps); the label is the check's result.
void MeasurePeerScene(benchmark::State& state, PeerScene p, long settleSteps,
                      std::string (*check)(const PeerScene&, bool)) {
  long steps = 0, brokeAt = -1;
  std::string broke;
  auto step = [&]() {
    zcSimulationStep(p.s, kStep, -1, p.s->constraintFlags, 0);
    ++steps;
  };
  // PEER_TRACE=K prints the scene's state every K steps (outside the timed
  // steps; in the timed part only at whole simulated seconds).
  const char* traceEvery = std::getenv("PEER_TRACE");
  const long trace = traceEvery ? std::atol(traceEvery) : 0;
  auto monitor = [&]() {
    if (trace > 0 && steps % trace == 0) {
      const PeerState t = MeasurePeer(p);
      const GroundSag g = MeasureGroundSag(p);
      if (g.contacts)
        std::fprintf(stderr, "ground contacts=%d mean-depth=%.4f m (weight / spring: %.4f m)\n", g.contacts, g.mean,
                     g.predicted);
      std::fprintf(stderr,
                   "t=%7.2fs min-y=%.4f max-y=%.4f top-y=%.4f com-y=%.4f max|x,z|=%.3f meanv=%.4f maxv=%.4f "
                   "contacts=%d\n",
                   double(steps) / 240.0, t.minY, t.maxY, p.moving.back()->position.y / kCm, t.comY, t.maxXZ, t.meanV,
                   t.maxV, p.s->contactCount);
      // The narrow phase's work in the last advance (the counters restart every advance).
      std::fprintf(stderr, "tests box-box=%d box-plane=%d sphere-sphere=%d sphere-plane=%d\n",
                   zSimulationCollisionTests(ZBODYTYPE_BOX, ZBODYTYPE_BOX),
                   zSimulationCollisionTests(ZBODYTYPE_BOX, ZBODYTYPE_PLANE),
                   zSimulationCollisionTests(ZBODYTYPE_SPHERE, ZBODYTYPE_SPHERE),
                   zSimulationCollisionTests(ZBODYTYPE_SPHERE, ZBODYTYPE_PLANE));
    }
    if (steps % 240 || brokeAt >= 0) return;
    const std::string why = check(p, false);
    if (!why.empty()) brokeAt = steps, broke = why;
  };
  // PEER_DIGEST=1 steps the scene through its settling span first, printing a
  // digest of every moving body's state each simulated second: two builds
  // whose digests agree moved every body to the same bits.
  // PEER_DIGEST=S (S > 1) digests S simulated seconds instead.
  if (const char* digest = std::getenv("PEER_DIGEST"); digest && steps == 0) {
    const long span = std::atol(digest) > 1 ? std::atol(digest) * 240 : settleSteps;
    while (steps < span) {
      step();
      if (steps % 240) continue;
      std::uint64_t h = 1469598103934665603ull;
      for (const ZBody* b : p.moving) {
        const float state[] = {b->position.x,    b->position.y,    b->position.z,    b->orientation.x,
                               b->orientation.y, b->orientation.z, b->orientation.w, b->velocity.x,
                               b->velocity.y,    b->velocity.z};
        for (float f : state) {
          std::uint32_t bits;
          std::memcpy(&bits, &f, sizeof bits);
          h = (h ^ bits) * 1099511628211ull;
        }
      }
      std::fprintf(stderr, "digest bodies=%zu joints=%zu%s span=%ld t=%lds %016llx contacts=%d\n", p.moving.size(),
                   p.joints.size(), p.fast ? " fast" : "", span, steps / 240,
                   static_cast<unsigned long long>(h), p.s->contactCount);
    }
  }
  for (int i = 0; i < 60; ++i) step(), monitor();
  double contacts = 0.0;
  for (auto _ : state) {
    step();
    contacts += p.s->contactCount;
    // The once-a-simulated-second structure check runs through the timed
    // steps too, outside the clock, as the peer's does: without it a scene
    // that broke inside a long timed window was reported as broken at the
    // window's end.
    if (steps % 240 == 0) {
      state.PauseTiming();
      monitor();
      state.ResumeTiming();
    }
  }
  const long timed = steps - 60;
  // PEER_SPAN=S steps on untimed to S simulated seconds before the check
  // (an exploration knob: how a scene fares long after its check time).
  if (const char* span = std::getenv("PEER_SPAN")) settleSteps = std::max(settleSteps, std::atol(span) * 240);
  while (steps < settleSteps || steps % 240) step(), monitor();
  std::string fail = check(p, true);
  if (!fail.empty() && brokeAt >= 0) {
    char at[32];
    std::snprintf(at, sizeof at, "@%.0fs", double(brokeAt) / 240.0);
    fail = broke + at;
  }
  // The figures the peer prints with its check, in metres and metres per second.
  const PeerState end = MeasurePeer(p);
  char detail[200];
  std::snprintf(detail, sizeof detail, " min-y=%.3f max-y=%.3f top-y=%.3f max|x,z|=%.2f meanv=%.3f maxv=%.3f joint-gap=%.4f",
                end.minY, end.maxY, p.moving.back()->position.y / kCm, end.maxXZ, end.meanV, end.maxV, end.maxPivot);
  state.SetLabel((fail.empty() ? "ok" : "FAIL:" + fail) + detail);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = static_cast<double>(p.moving.size());
  state.counters["contacts/step"] = timed ? contacts / static_cast<double>(timed) : 0.0;
  zcSimulationDestroy(p.s);
  if (p.fast) zcFastConstraintSetDelete(p.fast);
  gFastSet = nullptr;
}

void BM_PeerStack10(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, Stack10(), 2400, CheckStack);
}
void BM_PeerPile(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, Pile(static_cast<int>(state.range(0))), 2400, CheckPile);
}
void BM_PeerChain20Dense(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, Chain20(Joints::kDense), 2400, CheckChain);
}
void BM_PeerChain20Fast(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, Chain20(Joints::kFast), 2400, CheckChain);
}
void BM_PeerRagDollDense(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, RagDoll(Joints::kDense), 2400, CheckRagDoll);
}
void BM_PeerRagDollFast(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, RagDoll(Joints::kFast), 2400, CheckRagDoll);
}
void BM_PeerSpheres1000(benchmark::State& state) {
  EnsureHeap();
  MeasurePeerScene(state, Spheres1000(), 3600, CheckSpheres);
}

BENCHMARK(BM_PeerStack10)->Name("peer/stack10")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerPile)->Name("peer/pile")->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The scaling figure: every pile over the same simulated span, the whole 10 s
// the check covers (60 warm-up steps, then 2340 timed ones).
BENCHMARK(BM_PeerPile)
    ->Name("peer/pile-10s")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Iterations(2340)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PeerChain20Dense)->Name("peer/chain20/dense")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerChain20Fast)->Name("peer/chain20/fast")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerRagDollDense)->Name("peer/ragdoll/dense")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerRagDollFast)->Name("peer/ragdoll/fast")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerSpheres1000)->Name("peer/spheres1000")->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_Stack10)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Pile100)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Chain20)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_RagDollDenseSolver)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_RagDollFastSolver)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
