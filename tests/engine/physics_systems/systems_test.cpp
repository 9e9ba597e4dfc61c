// Simulation systems built from generated simulation data, and the rope,
// cloth, buoyancy and force-field systems.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "physics_support.h"
#include "engine/collision/mesh_internal.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/simd_writer.h"

namespace {

using assetkit::Bytes;
using assetkit::SimulationDataDesc;

// A heap copy of an image, as the resource loader hands it over (aligned, writable).
struct Image {
  explicit Image(const Bytes& bytes) : words((bytes.size() + 3) / 4), size(static_cast<std::uint32_t>(bytes.size())) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  void* data() { return words.data(); }
  std::vector<std::uint32_t> words;
  std::uint32_t size;
};

// Writes a 32-bit word into a built image (an empty image, not yet built, is left alone).
void PutI32(Bytes& image, std::size_t at, std::int32_t v) {
  if (image.size() >= at + 4) std::memcpy(image.data() + at, &v, 4);
}

// Two spheres 30 apart joined by a ball joint half way; keys 11, 12 and 21.
SimulationDataDesc Pair() {
  SimulationDataDesc d;
  d.name = "pair";
  d.geometry = {assetkit::SimSphere(5.0f, 2.0f)};
  assetkit::SimBody a, b;
  a.position = {0, 100, 0, 1};
  a.key = 11;
  b.position = {30, 100, 0, 1};
  b.key = 12;
  d.bodies = {a, b};
  assetkit::SimJoint j;
  j.type = ZJOINT_BALLANDSOCKET;
  j.body1 = 0;
  j.body2 = 1;
  j.anchor1 = {15, 0, 0, 1};  // from each body
  j.anchor2 = {-15, 0, 0, 1};
  j.key = 21;
  d.joints = {j};
  return d;
}

ZSimulationSystem* Build(Image& image, std::uint32_t flags = 0, float massScale = 1.0f) {
  return zcSystemCreate(nullptr, image.data(), flags, massScale, nullptr, 0, nullptr, image.size);
}

TEST(SimulationSystems, BasicSystemFromGeneratedData) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* s = Build(image, 0, 3.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, ZSYSTEM_BASIC);
  EXPECT_STREQ(zSystemTypeNames[s->type], "Basic System");
  ASSERT_EQ(s->bodyCount, 2);
  ASSERT_EQ(s->jointCount, 1);
  EXPECT_EQ(s->controllerCount, 0);
  EXPECT_EQ(s->animType, 6);
  EXPECT_EQ(zSystemFindBody(s, 12), s->bodies[1]);
  EXPECT_EQ(zSystemFindBody(s, 99), nullptr);
  EXPECT_EQ(zSystemFindJoint(s, 21), s->joints[0]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s->bodies[i]->systemType, ZSYSTEM_BASIC);
    EXPECT_FLOAT_EQ(zcBodyGeometry(s->bodies[i])->mass, 6.0f);  // mass x the mass scale
  }
  EXPECT_TRUE(s->bodies[0]->flags & ZBODYFLAG_SYSTEMROOT);
  EXPECT_FALSE(s->bodies[1]->flags & ZBODYFLAG_SYSTEMROOT);
  EXPECT_EQ(s->joints[0]->body1, s->bodies[0]);
  EXPECT_EQ(s->joints[0]->type, ZJOINT_BALLANDSOCKET);
  // Bounds hold both spheres.
  EXPECT_LE(s->boundsMin.x, -5.0f);
  EXPECT_GE(s->boundsMax.x, 35.0f);

  ZSimulation* sim = GameSimulation();
  AddGround(sim);
  zcSimulationAddSystem(sim, s, nullptr);
  EXPECT_EQ(zcSimulationFirstSystem(sim), s);
  EXPECT_EQ(sim->bodyCount, 3);
  EXPECT_EQ(sim->jointCount, 1);
  StepFrames(sim, 240);
  ASSERT_TRUE(AllFinite(sim));
  // The pair fell, landed and kept its joint: both rest on the ground, still 30 apart.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(s->bodies[i]->position.y, 5.0f, 1.5f);
  const float dx = s->bodies[1]->position.x - s->bodies[0]->position.x;
  const float dz = s->bodies[1]->position.z - s->bodies[0]->position.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 30.0f, 1.0f);
  zcSystemDelete(s);
  EXPECT_EQ(sim->bodyCount, 1);
  EXPECT_EQ(sim->jointCount, 0);
  EXPECT_EQ(zcSimulationFirstSystem(sim), nullptr);
  zcSimulationDestroy(sim);
}

TEST(SimulationSystems, BoundsBodyWeighsTheSystem) {
  SimulationDataDesc d = Pair();
  d.bodies.pop_back();
  d.joints.clear();
  d.boundsBody = true;
  d.geometry.push_back(assetkit::SimSphere(20.0f, 1.0f));
  d.bounds.geometry = 1;
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->bodyCount, 1);
  ASSERT_NE(s->boundsBody, nullptr);
  EXPECT_FLOAT_EQ(zcBodyGeometry(s->boundsBody)->mass, zcBodyGeometry(s->bodies[0])->mass);
  // Its inertia is the bounds sphere's at that mass, not at the record's own.
  {
    ZShapeSphere sphere = {V(0, 0, 0), 20.0f};
    ZCollisionGeometry* same = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere,
                                                         zcBodyGeometry(s->bodies[0])->mass, 0, 7);
    ZMatrix want, got;
    zcCollisionGeometryGetInertiaTensor(same, &want);
    zcBodyGetInertiaTensor(s->boundsBody, &got, 0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.m[r][k], want.m[r][k], 1e-3f * want.m[0][0]) << r << k;
    zcCollisionGeometryDelete(same);
  }
  EXPECT_TRUE(s->boundsBody->flags & ZBODYFLAG_SYSTEMROOT);

  // Bounds-only membership puts exactly the bounds body in the simulation.
  ZSimulation* sim = GameSimulation();
  zcSimulationAddSystem(sim, s, nullptr);
  EXPECT_EQ(sim->bodyCount, 1);
  zcSystemSetFlags(s, ZSYSFLAG_ACTORBOUNDSONLY, ZSYSFLAG_ACTORBOUNDSONLY);
  EXPECT_EQ(sim->bodyCount, 1);
  EXPECT_EQ(zcSimulationFirstBody(sim), s->boundsBody);
  zcSystemSetFlags(s, ZSYSFLAG_ACTORBOUNDSONLY, 0);
  EXPECT_EQ(zcSimulationFirstBody(sim), s->bodies[0]);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// The gearbox words of a description are the block's fields in order, 32 bits
// each, pointers included; every field reads its own word.
std::uint32_t Word(float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(SimulationSystems, GearboxFieldsFromTheirWords) {
  SimulationDataDesc d = Pair();
  assetkit::SimController c;
  c.type = ZCONTROLLER_GEARBOX;
  c.key = 31;
  for (int i = 0; i < 16; ++i) c.params[i] = Word(static_cast<float>(i + 1));  // the four axes
  c.params[16] = Word(0.25f);   // acceleratorPos
  c.params[17] = 5;             // gearCount
  c.params[18] = 2;             // gear
  c.params[19] = 2;             // gearboxFlags
  c.params[20] = Word(3.5f);    // diffRatio
  c.params[21] = Word(6000.0f); // maxEngineSpeed
  c.params[22] = Word(800.0f);  // minEngineSpeed
  c.params[23] = Word(1000.0f); // engineSpeed
  c.params[24] = 2;             // driven body (1-based)
  c.params[29] = Word(0.75f);   // balanceFactor
  c.params[30] = 1;             // driven bodies
  const float ratios[8] = {-3.0f, 3.2f, 2.1f, 1.4f, 1.0f, 0.8f, 0.7f, 0.6f};
  for (int i = 0; i < 8; ++i) c.params[31 + i] = Word(ratios[i]);
  d.controllers = {c};
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->controllerCount, 1);
  ASSERT_NE(s->controllers[0], nullptr);
  const ZGearboxParams& g = s->controllers[0]->params.gearbox;
  const struct {
    const char* field;
    float got, want;
  } cases[] = {
      {"axis 0 x", g.axis[0].x, 1.0f},          {"axis 3 w", g.axis[3].w, 16.0f},
      {"acceleratorPos", g.acceleratorPos, 0.25f}, {"gearCount", static_cast<float>(g.gearCount), 5.0f},
      {"gear", static_cast<float>(g.gear), 2.0f}, {"gearboxFlags", static_cast<float>(g.gearboxFlags), 2.0f},
      {"diffRatio", g.diffRatio, 3.5f},         {"maxEngineSpeed", g.maxEngineSpeed, 6000.0f},
      {"minEngineSpeed", g.minEngineSpeed, 800.0f}, {"engineSpeed", g.engineSpeed, 1000.0f},
      {"balanceFactor", g.balanceFactor, 0.75f}, {"bodies", static_cast<float>(g.bodies), 1.0f},
      {"gear ratio 0", g.gearRatios[0], -3.0f}, {"gear ratio 3", g.gearRatios[3], 1.4f},
      {"gear ratio 7", g.gearRatios[7], 0.6f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.field;
  EXPECT_EQ(g.drivenBodies[0], s->bodies[1]);
  EXPECT_EQ(g.drivenBodies[1], nullptr);
  EXPECT_NE(g.torqueGraph, nullptr);
  EXPECT_EQ(s->controllers[0]->body, s->bodies[0]);
  zcSystemDelete(s);
}

// A joint whose first end is the world still names a body record: when that
// body's geometry is a Combined chain, the anchor comes off its centre of
// mass; a plain body or a record that builds no body leaves the world point.
TEST(SimulationSystems, WorldEndNamingAChainedBody) {
  SimulationDataDesc d;
  d.name = "world end";
  assetkit::SimGeometry light = assetkit::SimSphere(5.0f, 1.0f), heavy = assetkit::SimSphere(5.0f, 3.0f);
  light.flags = heavy.flags = 0x1;
  light.next = 1;
  heavy.offset = {20, 0, 0, 1};
  d.geometry = {light, heavy, assetkit::SimSphere(5.0f, 2.0f)};
  assetkit::SimBody chained, plain;
  chained.position = {0, 100, 0, 1};
  plain.position = {50, 100, 0, 1};
  plain.geometry = 2;
  d.bodies = {chained, plain};
  assetkit::SimJoint j;
  j.type = ZJOINT_BALLANDSOCKET;
  j.worldFirst = true;
  j.body2 = 1;
  j.anchor1 = {100, 50, 0, 1};
  d.joints = {j};
  const struct {
    const char* name;
    std::int32_t record;  // the body record the world end names
    bool offCentre;
  } cases[] = {{"names the chained body", 1, true}, {"names a plain body", 2, false}, {"names record 0", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = assetkit::BuildSimulationData(d);
    std::int32_t jointTable;
    std::memcpy(&jointTable, bytes.data() + 72, 4);
    PutI32(bytes, static_cast<std::size_t>(jointTable) + sizeof(ZSimulationDataJoint) + 4, c.record);
    Image image(bytes);
    ZSimulationSystem* s = Build(image);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->jointCount, 1);
    ASSERT_NE(s->joints[0], nullptr);
    const ZVector com = zcBodyGeometry(s->bodies[0])->centreOfMass;
    ASSERT_GT(std::fabs(com.x), 1.0f);  // the chain's centre lies off its origin
    ZVector anchor;
    zcJointGetAnchor(s->joints[0], &anchor, 0, 0);
    const ZVector want = c.offCentre ? V(100 - com.x, 50 - com.y, -com.z) : V(100, 50, 0);
    EXPECT_NEAR(anchor.x, want.x, 1e-3f);
    EXPECT_NEAR(anchor.y, want.y, 1e-3f);
    EXPECT_NEAR(anchor.z, want.z, 1e-3f);
    zcSystemDelete(s);
  }
}

TEST(SimulationSystems, FixedJointsRewriteTheDescription) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* first = Build(image, ZSYSFLAG_FIXEDJOINTS);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->joints[0]->type, ZJOINT_FIXED);
  EXPECT_TRUE(first->joints[0]->flags & ZJOINTFLAG_ACTORRIGIDLINK);
  ZSimulationSystem* second = Build(image);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->joints[0]->type, ZJOINT_FIXED);
  zcSystemDelete(first);
  zcSystemDelete(second);
}

// A body of two spheres (a Combined chain) becomes a capsule of the same mass;
// the joint on it keeps its anchor although the centre of mass moves.
TEST(SimulationSystems, CompositeReplacedByACapsule) {
  SimulationDataDesc d = Pair();
  assetkit::SimGeometry left = assetkit::SimSphere(4.0f, 1.5f), right = assetkit::SimSphere(4.0f, 1.5f);
  left.flags = right.flags = 0x1;
  left.next = 2;
  left.offset = {-8, 0, 0, 1};
  right.offset = {8, 0, 0, 1};
  d.geometry.push_back(left);
  d.geometry.push_back(right);
  d.bodies[0].geometry = 1;
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(zcBodyGeometry(s->bodies[0])->kind, ZBODYTYPE_COMBINED);
  const float mass = zcBodyGeometry(s->bodies[0])->mass;
  ZVector before, after;
  zcJointGetAnchor(s->joints[0], &before, 0, 0);
  const ZVector centre = V(5, 0, 0);
  zcSystemReplaceCompositeWithCapsule(s, 4.0f, 16.0f, &centre);
  const ZCollisionGeometry* g = zcBodyGeometry(s->bodies[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, ZBODYTYPE_CAPSULE);
  EXPECT_FLOAT_EQ(g->mass, mass);
  ASSERT_NE(zcBodyRenderGeometry(s->bodies[0]), nullptr);
  EXPECT_EQ(zcBodyRenderGeometry(s->bodies[0])->type, ZRENDERTYPE_CAPSULE);
  zcJointGetAnchor(s->joints[0], &after, 0, 0);
  EXPECT_NEAR(after.x, before.x, 1e-3f);
  EXPECT_NEAR(after.y, before.y, 1e-3f);
  // Only the first composite is replaced; a second call finds none and changes nothing.
  zcSystemReplaceCompositeWithCapsule(s, 1.0f, 1.0f, nullptr);
  EXPECT_EQ(zcBodyGeometry(s->bodies[0]), g);
  zcSystemDelete(s);
}

// A capsule marked to become spheres becomes a row of them; one so long and
// thin that the row would be endless stays a capsule, and the log says so.
TEST(SimulationSystems, CapsuleAsSpheresOnlyWhenTheRowIsShort) {
  struct Case {
    float radius, length;
    std::int32_t kind;
  } cases[] = {
      {2.0f, 8.0f, ZBODYTYPE_COMBINED},
      {0.001f, 1.0e6f, ZBODYTYPE_CAPSULE},
      {0.5f, 1.0e4f, ZBODYTYPE_CAPSULE},
  };
  for (const Case& c : cases) {
    SimulationDataDesc d = Pair();
    assetkit::SimGeometry capsule = assetkit::SimCapsule(c.radius, c.length, 2.0f);
    capsule.flags = 0x2;
    d.geometry.push_back(capsule);
    d.bodies[0].geometry = 1;
    Image image(assetkit::BuildSimulationData(d));
    ClearLog();
    ZSimulationSystem* s = Build(image);
    ASSERT_NE(s, nullptr) << c.length;
    EXPECT_EQ(zcBodyGeometry(s->bodies[0])->kind, c.kind) << c.length;
    EXPECT_EQ(LogText().find("no row of at most 64 spheres") != std::string::npos, c.kind == ZBODYTYPE_CAPSULE)
        << LogText();
    zcSystemDelete(s);
  }
}

TEST(SimulationSystems, UnsupportedTypeBuildsNothing) {
  SimulationDataDesc d = Pair();
  d.type = 3;
  Image image(assetkit::BuildSimulationData(d));
  ClearLog();
  EXPECT_EQ(Build(image), nullptr);
  EXPECT_NE(LogText().find("zcSystemCreate: Unsupported system type: 3"), std::string::npos);
}

// Member lists whose size would wrap past 32 bits, and system data the heap
// cannot give: no system, and the reason in the log.
TEST(SimulationSystems, SizesBeyondTheHeapBuildNothing) {
  struct Case {
    std::int32_t userData, bodies, joints, controllers;
  } cases[] = {{0, 0x20000001, 0, 0}, {0, 0x7FFFFFFF, 0x7FFFFFFF, 2}, {-16, 1, 0, 0}, {0x7FFFFFF0, 1, 0, 0}};
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_EQ(zSimulationSystemCreate(nullptr, ZSYSTEM_SIMPLE, static_cast<std::int32_t>(sizeof(ZSimulationSystem)),
                                      c.userData, c.bodies, c.joints, c.controllers),
              nullptr)
        << c.userData << " " << c.bodies;
    EXPECT_NE(LogText().find("zSimulationSystemCreate"), std::string::npos) << c.userData << " " << c.bodies;
  }
}

TEST(SimulationSystems, DescriptionRopeHasItsRopeFields) {
  SimulationDataDesc d = Pair();
  d.type = 2;
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, ZSYSTEM_ROPE);
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  EXPECT_EQ(rope->ropeFlags, ZROPE_DRAWACTOR);
  EXPECT_EQ(rope->points, 0);
  EXPECT_EQ(rope->startBody, ZROPE_FREE);
  EXPECT_FLOAT_EQ(rope->airDrag, 11049.725f);
  zcSystemDelete(s);
}

TEST(SimulationSystems, PlacementAndMemberSetters) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  // Reference 2 stores only.
  const ZVector stored = V(7, 8, 9);
  EXPECT_EQ(zcSystemSetPosition(s, &stored, 2), 1);
  ZVector out;
  zcSystemGetPosition(s, &out, 2);
  EXPECT_FLOAT_EQ(out.y, 8.0f);
  EXPECT_FLOAT_EQ(s->bodies[0]->position.y, 100.0f);
  // Reference 0 moves the whole group.
  const ZVector to = V(10, 50, 0);
  EXPECT_EQ(zcSystemSetPosition(s, &to, 0), 1);
  EXPECT_NEAR(s->bodies[0]->position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(s->bodies[1]->position.x, 40.0f, 1e-4f);
  EXPECT_NEAR(s->bodies[1]->position.y, 50.0f, 1e-4f);
  // A half turn about y swings the second body to the other side.
  const ZQuaternion half = {0.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_EQ(zcSystemSetOrientation(s, &half, 0), 1);
  EXPECT_NEAR(s->bodies[1]->position.x, -20.0f, 1e-3f);

  EXPECT_EQ(zcSystemSetJointFriction(s, 0.0f), 1);
  EXPECT_TRUE(s->joints[0]->flags & ZJOINTFLAG_NOFRICTION);
  zcSystemSetJointFriction(s, 2.0f);
  EXPECT_FALSE(s->joints[0]->flags & ZJOINTFLAG_NOFRICTION);
  EXPECT_FLOAT_EQ(s->joints[0]->friction1, 2.0f);

  // Adding a body keeps the joint list.
  ZJoint* joint = s->joints[0];
  ZShapeSphere sphere = {V(0, 0, 0), 1.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere, 1.0f, 0, 7);
  const ZVector p = V(0, 0, 0);
  ZBody* extra = zcBodyCreate(nullptr, g, nullptr, &p, nullptr, ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY,
                              0, nullptr);
  zcSystemAddBody(s, extra);
  EXPECT_EQ(s->bodyCount, 3);
  EXPECT_EQ(s->bodies[2], extra);
  EXPECT_EQ(s->joints[0], joint);
  EXPECT_EQ(extra->systemType, ZSYSTEM_BASIC);

  ClearLog();
  zcSystemSetAnimType(s, 9, nullptr);
  EXPECT_NE(LogText().find("zcSystemSetAnimType: Unsupported type: 9"), std::string::npos);
  EXPECT_EQ(s->animType, 6);
  zcSystemDelete(s);
}

// A system hung from the world: the world end goes with the system when it
// is placed and turns about the system's origin when it is turned.
TEST(SimulationSystems, PlacingAndTurningTakeTheWorldEndsAlong) {
  SimulationDataDesc d = Pair();
  assetkit::SimJoint hang;
  hang.worldFirst = true;
  hang.body2 = 0;
  hang.anchor1 = {0, 130, 0, 1};  // a world point 30 above the first body
  hang.anchor2 = {0, 30, 0, 1};
  d.joints.push_back(hang);
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image, ZSYSFLAG_NOCOMPOSITEOFFSETS);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->jointCount, 2);
  ZJoint* j = s->joints[1];
  ASSERT_EQ(j->body1, nullptr);
  auto worldEnd = [&] {
    ZVector a;
    zcJointGetAnchor(j, &a, 0, 0);
    return a;
  };
  const ZVector to = V(50, 100, 20);  // a move of (50, 0, 20)
  ASSERT_EQ(zcSystemSetPosition(s, &to, 0), 1);
  EXPECT_NEAR(worldEnd().x, 50.0f, 1e-3f);
  EXPECT_NEAR(worldEnd().y, 130.0f, 1e-3f);
  EXPECT_NEAR(worldEnd().z, 20.0f, 1e-3f);
  // A quarter turn about x about the system's origin (the first body): the
  // point 30 above it comes to lie 30 along z.
  const float h = std::sqrt(0.5f);
  const ZQuaternion quarter = {h, 0.0f, 0.0f, h};
  ASSERT_EQ(zcSystemSetOrientation(s, &quarter, 0), 1);
  ZVector origin;
  zcSystemGetPosition(s, &origin, 0);
  EXPECT_NEAR(worldEnd().y - origin.y, 0.0f, 1e-2f);
  EXPECT_NEAR(std::fabs(worldEnd().z - origin.z), 30.0f, 1e-2f);
  zcSystemDelete(s);
}

// The ring walk stops when told, and a system is found by its key.
TEST(SimulationSystems, WalkAndFindSystems) {
  ZSimulation* sim = GameSimulation();
  Image image(assetkit::BuildSimulationData(Pair()));
  Image other(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* a = Build(image);
  ZSimulationSystem* b = Build(other);
  ASSERT_TRUE(a && b);
  a->key = 5;
  b->key = 9;
  zcSimulationAddSystem(sim, a, nullptr);
  zcSimulationAddSystem(sim, b, nullptr);
  EXPECT_EQ(zcSimulationFindSystem(sim, 5), a);
  EXPECT_EQ(zcSimulationFindSystem(sim, 9), b);
  EXPECT_EQ(zcSimulationFindSystem(sim, 7), nullptr);
  struct Walk {
    int seen = 0;
    int stopAt = 0;
  } all, first;
  first.stopAt = 1;
  auto count = [](ZSimulation*, ZSimulationSystem*, void* user) -> std::int32_t {
    auto* w = static_cast<Walk*>(user);
    return ++w->seen != w->stopAt;
  };
  EXPECT_EQ(zcSimulationForEachSystem(sim, count, &all), 1);
  EXPECT_EQ(all.seen, 2);
  EXPECT_EQ(zcSimulationForEachSystem(sim, count, &first), 0);
  EXPECT_EQ(first.seen, 1);
  // The system's own node stands in the space, its bodies below it, and its
  // bounds follow the bodies every advance.
  ASSERT_NE(a->collisionNode, nullptr);
  EXPECT_NE(a->collisionNode->space, nullptr);
  EXPECT_EQ(zcBodyNode(a->bodies[0])->parent, a->collisionNode);
  const float before = a->boundsMin.y;
  StepFrames(sim, 30);
  EXPECT_LT(a->boundsMin.y, before - 1.0f);  // it fell
  EXPECT_LE(a->boundsMin.y, std::fmin(a->bodies[0]->position.y, a->bodies[1]->position.y));
  zcSimulationRemoveSystem(sim, a);
  EXPECT_EQ(a->collisionNode->space, nullptr);
  zcSystemDelete(a);
  zcSystemDelete(b);
  zcSimulationDestroy(sim);
}

// With the debug switch on, every advance prints the collision counters.
TEST(SimulationSystems, CollisionReportAfterAnAdvance) {
  ZSimulation* sim = GameSimulation();
  AddGround(sim, 0.0f);
  AddSphere(sim, V(0, 4, 0), 5, 1);
  ClearLog();
  zSimulationDebug.collisionReport = 1;
  StepFrames(sim, 1);
  zSimulationDebug.collisionReport = 0;
  EXPECT_NE(LogText().find("Sphere vs:"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("\tPlane: "), std::string::npos) << LogText();
  ClearLog();
  StepFrames(sim, 1);
  EXPECT_EQ(LogText().find(" vs:"), std::string::npos);
  zcSimulationDestroy(sim);
}

std::int32_t Refuse(ZSimulationSystem*, const ZVector*, std::int32_t) { return 0; }

TEST(SimulationSystems, RefusedMoveChangesNothing) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  s->setPositionCallback = Refuse;
  const ZVector to = V(10, 50, 0);
  EXPECT_EQ(zcSystemSetPosition(s, &to, 0), 0);
  EXPECT_FLOAT_EQ(s->bodies[0]->position.y, 100.0f);
  zcSystemDelete(s);
}

// A description may join two bodies by a fast spring, a record smaller than a
// joint's: it is built, stepped and deleted without a joint's fields written into it.
TEST(SimulationSystems, FastSpringInADescription) {
  SimulationDataDesc d = Pair();
  d.joints[0].type = ZJOINT_FASTSPRING;
  d.joints[0].params = {10.0f, 0.0f, 30.0f};
  d.joints[0].key = 77;
  d.joints[0].order = 3;
  Image image(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->jointCount, 1);
  ASSERT_NE(s->joints[0], nullptr);
  EXPECT_EQ(s->joints[0]->type, ZJOINT_FASTSPRING);
  ZSimulation* sim = GameSimulation();
  zcSimulationAddSystem(sim, s, nullptr);
  StepFrames(sim, 10);
  EXPECT_TRUE(AllFinite(sim));
  zcSimulationRemoveSystem(sim, s);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// A followed body that leaves the simulation (and is then deleted) is let
// go: the system stays where it was and never reads the freed body.
TEST(SimulationSystems, AFollowedBodyThatLeavesIsLetGo) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem* s = Build(image);
  ASSERT_NE(s, nullptr);
  ZSimulation* sim = GameSimulation();
  zcSimulationAddSystem(sim, s, nullptr);
  ZBody* carrier = AddBox(sim, V(0, 300, 0), 10, 10, 10, 2);
  zcSystemFollowBody(s, carrier, nullptr, nullptr);
  StepFrames(sim, 2);
  zcSimulationRemoveBody(sim, carrier);
  zcBodyDelete(carrier);
  EXPECT_EQ(s->followBody, nullptr);
  StepFrames(sim, 2);
  EXPECT_TRUE(AllFinite(sim));
  zcSimulationRemoveSystem(sim, s);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

TEST(SimulationSystems, DestroyingTheSimulationDeletesItsSystems) {
  Image image(assetkit::BuildSimulationData(Pair()));
  ZSimulationSystem record;
  ZSimulationSystem* s = zcSystemCreate(&record, image.data(), ZSYSFLAG_DELETEWITHSIMULATION, 1.0f, nullptr, 0,
                                        nullptr, image.size);
  ASSERT_EQ(s, &record);
  EXPECT_TRUE(record.flags & ZSYSFLAG_USERALLOCATED);
  ZSimulation* sim = GameSimulation();
  zcSimulationAddSystem(sim, s, nullptr);
  zcSimulationDestroy(sim);
  EXPECT_TRUE(record.flags & ZSYSFLAG_DELETED);
}

// ---------------------------------------------------------------------------
// Damaged descriptions

// Edits a description, a built image, or both.
using Spoil = std::function<void(SimulationDataDesc& d, Bytes& image)>;

struct Damage {
  const char* what;
  Spoil spoil;
};

// Adds a gearbox controller hung on system body `body` (0-based) that drives
// the bodies `driven` (1-based, at most four).
Spoil AddGearbox(std::int32_t body, std::vector<std::uint32_t> driven = {}) {
  return [=](SimulationDataDesc& d, Bytes&) {
    assetkit::SimController c;
    c.body = body;
    c.params[30] = static_cast<std::uint32_t>(driven.size());
    for (std::size_t i = 0; i < driven.size(); ++i) c.params[24 + i] = driven[i];
    d.controllers.push_back(c);
  };
}

const Damage kDamage[] = {
    {"body table out of range", [](SimulationDataDesc&, Bytes& b) { PutI32(b, 52, 1000); }},
    {"negative count", [](SimulationDataDesc&, Bytes& b) { PutI32(b, 56, -1); }},
    {"geometry index out of range", [](SimulationDataDesc& d, Bytes&) { d.bodies[1].geometry = 7; }},
    {"joint names a missing body", [](SimulationDataDesc& d, Bytes&) { d.joints[0].body2 = 5; }},
    {"unsupported joint type", [](SimulationDataDesc& d, Bytes&) { d.joints[0].type = 40; }},
    {"geometry chain has a cycle",
     [](SimulationDataDesc& d, Bytes&) {
       d.geometry.push_back(assetkit::SimSphere(1.0f, 1.0f));
       d.geometry[0].flags = 0x1;
       d.geometry[0].next = 1;
       d.geometry[1].flags = 0x1;
       d.geometry[1].next = 0;
     }},
    {"controller names a missing body", AddGearbox(4)},
    {"gearbox names a missing body", AddGearbox(0, {9})},
    // One past the bodies: the controller's own body (0-based) and a driven body (1-based).
    {"controller names a missing body", AddGearbox(2)},
    {"gearbox names a missing body", AddGearbox(0, {1, 3})},
    // The bounds flag with no body records: record 0 would be read from a missing table.
    {"too few body records for the bounds body",
     [](SimulationDataDesc&, Bytes& b) {
       if (b.size() < 80) return;
       b[36] |= 0x2;
       PutI32(b, 52, 0);
       PutI32(b, 56, 0);
     }},
    {"joint anchor is not a number",
     [](SimulationDataDesc& d, Bytes&) { d.joints[0].anchor2 = {NAN, 0, 0, 1}; }},
    {"body placement is not a number",
     [](SimulationDataDesc& d, Bytes&) { d.bodies[0].orientation = {0, 0, 0, INFINITY}; }},
    {"shorter than its header", [](SimulationDataDesc&, Bytes& b) {
       if (!b.empty()) b.resize(60);
     }},
    {"joint table out of range", [](SimulationDataDesc&, Bytes& b) {
       if (!b.empty()) b.resize(b.size() - 4);
     }},
};

TEST(MalformedSimulationData, EveryDamageIsNamedAndBuildsNothing) {
  for (const Damage& damage : kDamage) {
    SCOPED_TRACE(damage.what);
    SimulationDataDesc d = Pair();
    // A spoiler edits the description, the image, or both: the image is built in between.
    Bytes none;
    damage.spoil(d, none);
    Bytes bytes = assetkit::BuildSimulationData(d);
    damage.spoil(d, bytes);
    Image image(bytes);
    ClearLog();
    EXPECT_EQ(Build(image), nullptr);
    EXPECT_NE(LogText().find(damage.what), std::string::npos) << LogText();
  }
}

// An image said to be shorter than the header is refused as such: nothing
// past its end is read (here the type word, which would name a bad type).
TEST(MalformedSimulationData, AnImageShorterThanItsHeaderIsNotReadPastItsEnd) {
  Bytes bytes = assetkit::BuildSimulationData(Pair());
  PutI32(bytes, 32, 7);
  Image image(bytes);
  for (std::uint32_t size : {1u, 8u, 35u}) {
    ClearLog();
    EXPECT_EQ(zcSystemCreate(nullptr, image.data(), 0, 1.0f, nullptr, 0, nullptr, size), nullptr) << size;
    EXPECT_NE(LogText().find("shorter than its header"), std::string::npos) << size << LogText();
    EXPECT_EQ(LogText().find("Unsupported system type"), std::string::npos) << size;
  }
}

// A rag doll of 10,923 ball joints between its two limbs passes the data
// check, but its fast-constraint group would be a matrix of 32,769 rows
// square, more than 4 GB: the rag doll is refused with a line saying why.
TEST(MalformedSimulationData, ARagdollWhoseConstraintGroupCannotBeHeldIsRefused) {
  SimulationDataDesc d = Pair();
  d.type = 1;
  d.joints.assign(10923, d.joints[0]);
  Image image(assetkit::BuildSimulationData(d));
  ASSERT_EQ(zSimulationDataCheck(image.data(), image.size), nullptr);
  ClearLog();
  EXPECT_EQ(Build(image), nullptr);
  EXPECT_NE(LogText().find("zJointNoofConstraints"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("zcSystemCreate"), std::string::npos) << LogText();
  // The same rag doll with a few joints is built.
  d.joints.resize(3);
  Image small(assetkit::BuildSimulationData(d));
  ZSimulationSystem* s = Build(small);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->fastConstraints, nullptr);
  zcSystemDelete(s);
}

TEST(MalformedSimulationData, SoundImagesPassTheCheck) {
  Bytes bytes = assetkit::BuildSimulationData(Pair());
  EXPECT_EQ(zSimulationDataCheck(bytes.data(), static_cast<std::uint32_t>(bytes.size())), nullptr);
  SimulationDataDesc empty;
  Bytes none = assetkit::BuildSimulationData(empty);
  EXPECT_EQ(zSimulationDataCheck(none.data(), static_cast<std::uint32_t>(none.size())), nullptr);
}

// ---------------------------------------------------------------------------
// Rope and cloth

TEST(RopeSystem, ParticleAndJointCounts) {
  const ZVector a = V(0, 100, 0), b = V(40, 100, 0);
  ZSimulationSystem* free = zcRopeCreate(nullptr, ZROPE_FREE, ZROPE_FREE, &a, &b, 4, 1.0f, 5.0f, 0, 0, nullptr);
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->bodyCount, 5);
  EXPECT_EQ(free->jointCount, 4);
  EXPECT_FLOAT_EQ(free->bodies[4]->position.x, 40.0f);
  EXPECT_FLOAT_EQ(zcBodyGeometry(free->bodies[0])->mass, 1.0f);
  EXPECT_EQ(free->joints[0]->type, ZJOINT_SPRING);
  EXPECT_TRUE(free->bodies[0]->flags & ZBODYFLAG_NOROTATION);
  zcSystemDelete(free);

  ZSimulationSystem* pinned = zcRopeCreate(nullptr, nullptr, nullptr, &a, &b, 4, 1.0f, 3.0f, 0, ZROPE_TURNING, nullptr);
  ASSERT_NE(pinned, nullptr);
  EXPECT_EQ(pinned->bodyCount, 3);
  EXPECT_EQ(pinned->jointCount, 4);
  EXPECT_EQ(pinned->joints[0]->type, ZJOINT_BALLANDSOCKET);
  EXPECT_EQ(zRopeGetBody(pinned, 0), nullptr);  // the world
  EXPECT_EQ(zRopeGetBody(pinned, 1), pinned->bodies[0]);
  EXPECT_FLOAT_EQ(pinned->bodies[0]->position.x, 10.0f);
  zcSystemDelete(pinned);

  // Too short to hold a particle between its pinned ends, and so long that
  // its sizes would not fit 32 bits: refused and named.
  for (std::int32_t segments : {1, 300000000, 2147483647}) {
    ClearLog();
    EXPECT_EQ(zcRopeCreate(nullptr, nullptr, nullptr, &a, &b, segments, 1.0f, 1.0f, 0, 0, nullptr), nullptr) << segments;
    EXPECT_NE(LogText().find("zcRopeCreate"), std::string::npos) << segments;
  }
  // A free rope whose member list's size wraps to a few bytes.
  ClearLog();
  EXPECT_EQ(zcRopeCreate(nullptr, ZROPE_FREE, ZROPE_FREE, &a, &b, 268435456, 1.0f, 1.0f, 0, 0, nullptr), nullptr);
  EXPECT_NE(LogText().find("zcRopeCreate"), std::string::npos);
}

// A rope pinned to a world point, or hung from a point off a body's centre,
// hangs from that point, whichever end is attached and whether its particles
// are joined by springs or ball joints.
TEST(RopeSystem, HangsFromThePointItIsAttachedTo) {
  const struct {
    const char* name;
    bool pinStart;
    bool onBody;
    std::uint32_t flags;
  } cases[] = {{"springs, start pinned", true, false, 0u},
               {"springs, end pinned", false, false, 0u},
               {"ball joints, start pinned", true, false, ZROPE_TURNING},
               {"ball joints, end pinned", false, false, ZROPE_TURNING},
               {"springs, start on a body", true, true, 0u},
               {"springs, end on a body", false, true, 0u},
               {"ball joints, start on a body", true, true, ZROPE_TURNING},
               {"ball joints, end on a body", false, true, ZROPE_TURNING}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSimulation* sim = GameSimulation(-1, 0, 50, 40);
    const ZVector pin = V(300, 250, -80), loose = V(380, 250, -80);
    // A fixed beam above the rope whose centre lies well off the point the rope hangs on.
    ZBody* beam = nullptr;
    const ZVector offset = V(60, -20, 0);
    if (c.onBody) {
      ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(70, 5, 5)};
      const ZVector centre = V(pin.x - offset.x, pin.y - offset.y, pin.z - offset.z);
      beam = zcBodyCreate(nullptr, zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 100.0f, 0, 7), nullptr,
                          &centre, nullptr, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION, 0,
                          nullptr);
      zcSimulationAddBody(sim, beam, nullptr);
    }
    ZBody* anchor = c.onBody ? beam : nullptr;
    const ZVector& a = c.pinStart ? (c.onBody ? offset : pin) : loose;
    const ZVector& b = c.pinStart ? loose : (c.onBody ? offset : pin);
    ZSimulationSystem* rope = zcRopeCreate(nullptr, c.pinStart ? anchor : ZROPE_FREE, c.pinStart ? ZROPE_FREE : anchor,
                                           &a, &b, 8, 2.0f, 8.0f, 0, c.flags, nullptr);
    ASSERT_NE(rope, nullptr);
    zcSimulationAddSystem(sim, rope, nullptr);
    StepFrames(sim, 120);
    ASSERT_TRUE(AllFinite(sim));
    // The particle next to the pin stays about a segment (10) from it.
    const ZBody* next = c.pinStart ? rope->bodies[0] : rope->bodies[rope->bodyCount - 1];
    const float gap = std::hypot(next->position.x - pin.x, next->position.y - pin.y, next->position.z - pin.z);
    EXPECT_LT(gap, 20.0f);
    zcSimulationRemoveSystem(sim, rope);
    zcSystemDelete(rope);
    zcSimulationDestroy(sim);
  }
}

TEST(RopeSystem, HangsFromItsPinnedEndAndFeelsTheAir) {
  ZSimulation* sim = GameSimulation(-1, 0, 50, 40);
  const ZVector a = V(0, 200, 0), b = V(80, 200, 0);
  ZSimulationSystem* rope = zcRopeCreate(nullptr, nullptr, ZROPE_FREE, &a, &b, 8, 2.0f, 8.0f, 0, 0, nullptr);
  ASSERT_NE(rope, nullptr);
  zcSimulationAddSystem(sim, rope, nullptr);
  StepFrames(sim, 120);
  ASSERT_TRUE(AllFinite(sim));
  ZBody* last = rope->bodies[rope->bodyCount - 1];
  // It swung down below its anchor and no particle flew off.
  EXPECT_LT(last->position.y, 200.0f);
  for (std::int32_t i = 0; i < rope->bodyCount; ++i) EXPECT_LT(std::fabs(rope->bodies[i]->position.x), 200.0f);
  zRopeUpdateVertices(rope);
  auto* r = reinterpret_cast<ZRopeSystem*>(rope);
  EXPECT_FLOAT_EQ(r->vertices[0].y, 200.0f);
  zcSystemDelete(rope);
  zcSimulationDestroy(sim);
}

TEST(ClothSystem, ParticleAndSpringCounts) {
  const ZVector at = V(0, 100, 0);
  struct Case {
    std::int32_t cx, cy;
    std::uint32_t flags;
    std::int32_t particles, joints;
  } cases[] = {
      {1, 1, 0, 4, 4},
      {1, 1, ZCLOTH_SHEAR, 4, 5},
      {1, 1, ZCLOTH_SHEAR | ZCLOTH_DOUBLESHEAR, 4, 6},
      {3, 2, 0, 12, 17},
  };
  for (const Case& c : cases) {
    ZSimulationSystem* s = zcClothCreate(nullptr, 30.0f, 20.0f, c.cx, c.cy, 1.0f, 12.0f, 0, &at, nullptr, c.flags, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bodyCount, c.particles);
    EXPECT_EQ(s->jointCount, c.joints);
    for (std::int32_t i = 0; i < s->jointCount; ++i) ASSERT_NE(s->joints[i], nullptr);
    auto* cloth = reinterpret_cast<ZClothSystem*>(s);
    EXPECT_EQ(cloth->stripLength, (2 * c.cy + 3) * c.cx - 1);
    zcSystemDelete(s);
  }
  // 1 x 1: a-c, a-b, c-d, d-b, centred on the position.
  ZSimulationSystem* s = zcClothCreate(nullptr, 10.0f, 10.0f, 1, 1, 1.0f, 4.0f, 0, &at, nullptr, 0, nullptr);
  ZBody *a = zClothGetParticle(s, 0, 0), *b = zClothGetParticle(s, 0, 1), *c = zClothGetParticle(s, 1, 0),
        *d = zClothGetParticle(s, 1, 1);
  EXPECT_FLOAT_EQ(a->position.x, -5.0f);
  EXPECT_FLOAT_EQ(d->position.y, 105.0f);
  EXPECT_EQ(s->joints[0]->body1, a);
  EXPECT_EQ(s->joints[0]->body2, c);
  EXPECT_EQ(s->joints[1]->body2, b);
  EXPECT_EQ(s->joints[2]->body1, c);
  EXPECT_EQ(s->joints[2]->body2, d);
  EXPECT_EQ(s->joints[3]->body1, d);
  EXPECT_EQ(s->joints[3]->body2, b);
  EXPECT_EQ(zClothJointKind(s, 0), 1);
  EXPECT_EQ(zClothJointKind(s, 1), 2);
  EXPECT_EQ(zClothJointKind(s, 2), 2);
  EXPECT_EQ(zClothJointKind(s, 3), 1);
  EXPECT_FLOAT_EQ(zcBodyGeometry(a)->mass, 1.0f);
  zcSystemDelete(s);
}

TEST(ClothSystem, HangingClothFallsSlowerThanAFreeParticle) {
  ZSimulation* sim = GameSimulation(-1, 0, 50, 40);
  const ZVector at = V(0, 300, 0);
  const ZQuaternion flat = {0.70710677f, 0.0f, 0.0f, 0.70710677f};  // the sheet lies level
  ZSimulationSystem* s = zcClothCreate(nullptr, 40.0f, 40.0f, 3, 3, 1.0f, 16.0f, 0, &at, &flat, ZCLOTH_SHEAR, nullptr);
  ASSERT_NE(s, nullptr);
  zcSimulationAddSystem(sim, s, nullptr);
  StepFrames(sim, 30);
  ASSERT_TRUE(AllFinite(sim));
  const float fallen = 300.0f - s->bodies[5]->position.y;
  // Free fall over half a second at 980 is 122.5; the air holds the level sheet back.
  EXPECT_GT(fallen, 0.0f);
  EXPECT_LT(fallen, 122.0f);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// ---------------------------------------------------------------------------
// Buoyancy and force field

TEST(BuoyancySystem, SubmergedVolumes) {
  const ZShapeSphere sphere = {V(0, 0, 0), 2.0f};
  const ZVector up = V(0, 1, 0);
  ZVector point;
  EXPECT_FLOAT_EQ(zSphereVolumeBelowPlane(&sphere, &up, 5.0f, &point), 4.1887903f * 8.0f);
  EXPECT_NEAR(zSphereVolumeBelowPlane(&sphere, &up, 2.0f, &point), 2.0943952f * 8.0f, 1e-4f);
  EXPECT_FLOAT_EQ(point.y, -1.0f);
  EXPECT_NEAR(zSphereVolumeBelowPlane(&sphere, &up, 4.0f, &point), 4.1887903f * 8.0f, 1e-4f);

  const ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(1, 1, 1)};
  const ZShapePlane level = {{0.0f, 1.0f, 0.0f}, 0.0f};
  EXPECT_FLOAT_EQ(zBoxFractionBelowPlane(&box, &level, 1.0f, &point), 0.6f);
  EXPECT_FLOAT_EQ(point.y, -0.5f);
  const ZShapePlane below = {{0.0f, 1.0f, 0.0f}, -5.0f};
  EXPECT_FLOAT_EQ(zBoxFractionBelowPlane(&box, &below, 0.0f, &point), 0.0f);
  EXPECT_FLOAT_EQ(point.y, 0.0f);
}

TEST(BuoyancySystem, UprightFlagAndFixedLevel) {
  const ZShapeAABox water = {V(-100, -200, -100), V(100, 0, 100)};
  ZSimulationSystem* s = zcBuoyancyCreate(nullptr, ZBODYTYPE_AABOX, &water, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f,
                                          ZBUOYANCY_FIXEDLEVEL, nullptr);
  ASSERT_NE(s, nullptr);
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  EXPECT_TRUE(w->buoyancyFlags & ZBUOYANCY_UPRIGHT);
  const ZQuaternion flipped = {0.0f, 0.0f, 0.0f, -1.0f};
  zcSystemSetOrientation(s, &flipped, 2);
  EXPECT_TRUE(w->buoyancyFlags & ZBUOYANCY_UPRIGHT);
  const ZQuaternion tilted = {0.0f, 0.0001f, 0.0f, 1.0f};
  zcSystemSetOrientation(s, &tilted, 2);
  EXPECT_FALSE(w->buoyancyFlags & ZBUOYANCY_UPRIGHT);
  zcSystemDelete(s);
}

void UnitDrag(ZSimulation*, ZBody*, void*, void*, float* linear, float* angular) {
  *linear = 1.0f;
  *angular = 1.0f;
}

TEST(BuoyancySystem, BoxFloatsAtTheDepthItsDensityGives) {
  ZSimulation* sim = GameSimulation();
  const ZShapeAABox water = {V(-200, -300, -200), V(200, 0, 200)};
  // Linear drag near the critical damping of the bobbing cube (mass 4000, spring 980 x 400).
  ZSimulationSystem* s = zcBuoyancyCreate(nullptr, ZBODYTYPE_AABOX, &water, 0.0f, 1.0e6f, 1.0f, 60000.0f, 0.0f,
                                          ZBUOYANCY_FIXEDLEVEL, nullptr);
  ASSERT_NE(s, nullptr);
  zcSimulationAddSystem(sim, s, nullptr);
  // A 20 cm cube of half the water's density: half of it under the surface.
  ZBody* box = AddBox(sim, V(0, 30, 0), 10.0f, 10.0f, 10.0f, 4000.0f);
  zcBodySetDragCallback(box, UnitDrag);
  StepFrames(sim, 600);
  ASSERT_TRUE(AllFinite(sim));
  // The grid of samples measures the submerged part in layers of a quarter of the box.
  EXPECT_NEAR(box->position.y, 0.0f, 5.0f);
  EXPECT_NEAR(box->velocity.y, 0.0f, 5.0f);
  EXPECT_TRUE(box->state & 0x20);  // in water
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// The water may be any solid volume: the surface is the level, the volume
// only says where the water is.
TEST(BuoyancySystem, EveryVolumeKindHoldsWater) {
  const ZShapeAABox aabox = {V(-200, -300, -200), V(200, 0, 200)};
  const ZShapeBox box = {V(0, -150, 0), {0, 0, 0, 1}, V(200, 150, 200)};
  const ZShapeSphere sphere = {V(0, -1000, 0), 1000.0f};
  const ZShapeAACylinder cylinder = {V(0, -300, 0), 300.0f, 300.0f};
  const struct {
    const char* name;
    std::int32_t kind;
    const void* shape;
  } cases[] = {{"axis-aligned box", ZBODYTYPE_AABOX, &aabox},
               {"box", ZBODYTYPE_BOX, &box},
               {"sphere", ZBODYTYPE_SPHERE, &sphere},
               {"axis-aligned cylinder", ZBODYTYPE_AACYLINDER, &cylinder},
               {"axis-aligned capsule", ZBODYTYPE_AACAPSULE, &cylinder}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSimulation* sim = GameSimulation();
    ZSimulationSystem* s = zcBuoyancyCreate(nullptr, c.kind, c.shape, 0.0f, 1.0e6f, 1.0f, 60000.0f, 0.0f,
                                            ZBUOYANCY_FIXEDLEVEL, nullptr);
    ASSERT_NE(s, nullptr);
    zcSimulationAddSystem(sim, s, nullptr);
    ZBody* cube = AddBox(sim, V(0, 30, 0), 10.0f, 10.0f, 10.0f, 4000.0f);
    zcBodySetDragCallback(cube, UnitDrag);
    StepFrames(sim, 600);
    ASSERT_TRUE(AllFinite(sim));
    EXPECT_NEAR(cube->position.y, 0.0f, 5.0f);  // afloat, half under
    zcSystemDelete(s);
    zcSimulationDestroy(sim);
  }
}

std::int32_t Updraught(ZSimulationSystem*, ZBody*, const ZVector*, ZVector* force, ZVector* offset) {
  *force = V(0, 3000, 0);
  *offset = V(0, 0, 0);
  return 1;
}

TEST(ForceFieldSystem, FieldPushesOverlappingBodies) {
  ZSimulation* sim = GameSimulation();
  const ZShapeAABox volume = {V(-50, -50, -50), V(50, 50, 50)};
  ZSimulationSystem* f = zcForceFieldCreate(nullptr, ZBODYTYPE_AABOX, &volume, Updraught, 0, nullptr);
  ASSERT_NE(f, nullptr);
  zcSimulationAddSystem(sim, f, nullptr);
  ZBody* ball = AddSphere(sim, V(0, 0, 0), 5.0f, 1.0f);
  StepFrames(sim, 20);
  EXPECT_GT(ball->position.y, 0.0f);  // 3000 up against 980 down
  zcSystemDelete(f);
  zcSimulationDestroy(sim);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Soft bodies

TEST(SoftBodySystem, TetrahedronEdgesAndCentre) {
  const ZVector corners[4] = {V(0, 0, 0), V(10, 0, 0), V(0, 10, 0), V(0, 0, 10)};
  // The last triangle lists an edge the other way round: still one spring.
  const std::int32_t triangles[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  ZSoftBodyMesh mesh = {4, 0, 4, triangles, nullptr, corners, nullptr};
  ZSimulationSystem* s = zcSoftBodyCreate(nullptr, &mesh, 1.0f, 4.0f, 0, nullptr, nullptr, nullptr,
                                          ZSOFTBODY_EDGESPRINGS, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bodyCount, 4);
  EXPECT_EQ(s->jointCount, 6);
  EXPECT_EQ(mesh.vertexCount, 4);
  zcSystemDelete(s);
  s = zcSoftBodyCreate(nullptr, &mesh, 1.0f, 5.0f, 0, nullptr, nullptr, nullptr,
                       ZSOFTBODY_EDGESPRINGS | ZSOFTBODY_CENTREPARTICLE, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(mesh.vertexCount, 5);  // grown in place
  EXPECT_EQ(s->bodyCount, 5);
  EXPECT_EQ(s->jointCount, 10);
  EXPECT_FLOAT_EQ(zcBodyGeometry(s->bodies[0])->mass, 1.0f);
  zcSystemDelete(s);
  // A triangle naming a missing vertex builds nothing.
  const std::int32_t bad[3] = {0, 1, 9};
  ZSoftBodyMesh broken = {1, 0, 4, bad, nullptr, corners, nullptr};
  ClearLog();
  EXPECT_EQ(zcSoftBodyCreate(nullptr, &broken, 1.0f, 1.0f, 0, nullptr, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_NE(LogText().find("zcSoftBodyCreate"), std::string::npos);
}

TEST(SoftBodySystem, BuiltInShapeCounts) {
  struct Case {
    std::int32_t shape, subdivisions;
    std::int32_t triangles, vertices, edges;
  } cases[] = {
      {0, 0, 12, 8, 18},
      {1, 0, 20, 12, 30},
      {1, 2, 80, 42, 120},
  };
  for (const Case& c : cases) {
    ZSimulationSystem* s = zcSoftBodyCreatePrimitive(nullptr, c.shape, 0.5f, 10.0f, 0, nullptr, nullptr, nullptr,
                                                     c.subdivisions, ZSOFTBODY_SPHERICAL, nullptr);
    ASSERT_NE(s, nullptr);
    auto* soft = reinterpret_cast<ZSoftBodySystem*>(s);
    EXPECT_EQ(soft->triangleCount, c.triangles);
    EXPECT_EQ(s->bodyCount, c.vertices);
    EXPECT_EQ(s->jointCount, c.edges);
    EXPECT_EQ(soft->shapeKind, c.shape);
    zcSystemDelete(s);
  }
}

TEST(SoftBodySystem, BallDropsAndKeepsItsShape) {
  ZSimulation* sim = GameSimulation(-1, 0, 100, 40);
  AddGround(sim);
  const ZVector at = V(0, 60, 0), scale = V(20, 20, 20);
  ZSimulationSystem* s = zcSoftBodyCreatePrimitive(nullptr, 1, 2.0f, 12.0f, 0, &at, nullptr, &scale, 0,
                                                   ZSOFTBODY_CENTREPARTICLE | ZSOFTBODY_NOJOINTCOLLISION, nullptr);
  ASSERT_NE(s, nullptr);
  zcSoftBodySetSpringFactor(s, 4.0f);
  zcSimulationAddSystem(sim, s, nullptr);
  StepFrames(sim, 180);
  ASSERT_TRUE(AllFinite(sim));
  float low = 1e9f, high = -1e9f;
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    low = std::fmin(low, s->bodies[i]->position.y);
    high = std::fmax(high, s->bodies[i]->position.y);
  }
  EXPECT_GT(low, -3.0f);     // on the ground, not through it
  EXPECT_LT(high, 60.0f);    // it fell
  EXPECT_GT(high - low, 15.0f);  // and did not collapse flat
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Particle systems

// A static floor whose top is y = top: two boxes side by side in one Combined geometry.
ZBody* AddCombinedFloor(ZSimulation* sim, float top) {
  ZCollisionGeometry* combined = nullptr;
  for (float x : {-100.0f, 100.0f}) {
    ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(100, 10, 200)};
    ZCollisionGeometry* part = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 0.0f, 0, 7);
    const ZVector at = V(x, 0, 0);
    combined = zcCollisionGeometryAttach(combined, part, &at, nullptr);
  }
  const ZVector at = V(0, top - 10.0f, 0);
  ZBody* b = zcBodyCreate(nullptr, combined, nullptr, &at, nullptr, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
  if (b) zcSimulationAddBody(sim, b, nullptr);
  return b;
}

// A static floor at y = top: a collision mesh of two triangles 400 across (its block in words).
ZBody* AddMeshFloor(ZSimulation* sim, float top, std::vector<std::uint32_t>* words) {
  assetkit::CmesGeometry g;
  // Its diagonal passes beside the fountain, not under it.
  g.vertices = {{-150.0f, top, -200.0f}, {250.0f, top, -200.0f}, {-150.0f, top, 200.0f}, {250.0f, top, 200.0f}};
  g.triangles.push_back({{0, 2, 1}, 3, 0});
  g.triangles.push_back({{1, 2, 3}, 3, 0});
  const Bytes bytes = assetkit::WriteCmesGrid(g, 1, 1, 1);
  words->assign(bytes.size() / 4 + 4, 0);
  std::memcpy(words->data(), bytes.data(), bytes.size());
  if (zCollisionMeshPrepare(words->data(), static_cast<std::uint32_t>(bytes.size()))) return nullptr;
  ZCollisionGeometry* geometry =
      zcCollisionGeometryCreate(nullptr, ZBODYTYPE_MESH, reinterpret_cast<ZCollisionMesh*>(words->data()), 0.0f, 0, 0);
  const ZVector origin = V(0, 0, 0);
  ZBody* b = geometry ? zcBodyCreate(nullptr, geometry, nullptr, &origin, nullptr, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY,
                                     0, nullptr)
                      : nullptr;
  if (b) zcSimulationAddBody(sim, b, nullptr);
  return b;
}

ZSimParticleSystem* Fountain(ZSimulation* sim, float interval, std::int32_t capacity, float life = 10.0f) {
  const ZParticleEmitterParams params = {1.0f, life, V(0, 0, 0), {0.0f, 0.0f, 0.0f}};
  const ZShapeAABox region = {V(-100, -100, -100), V(100, 100, 100)};
  ZSimulationSystem* s =
      zcParticleSystemCreate(nullptr, nullptr, &params, capacity, interval, 0, ZBODYTYPE_AABOX, &region, 0, nullptr);
  if (s && sim) zcSimulationAddSystem(sim, s, nullptr);
  return reinterpret_cast<ZSimParticleSystem*>(s);
}

TEST(ParticleSystem, EmissionAgeingAndAFullPool) {
  ZSimulation* sim = GameSimulation();
  ZSimParticleSystem* none = Fountain(sim, 0.0f, 4);
  ZSimParticleSystem* p = Fountain(sim, 0.1f, 3, 1.0f);
  ASSERT_NE(p, nullptr);
  zParticleSystemStep(&p->system, 0.0f);
  EXPECT_EQ(p->liveCount, 0);  // a step of no time emits nothing
  zParticleSystemStep(&p->system, 0.25f);
  EXPECT_EQ(p->liveCount, 2);  // at 0.1 and 0.2
  EXPECT_FLOAT_EQ(p->lastEmitTime, 0.2f);
  zParticleSystemStep(&p->system, 0.25f);
  EXPECT_EQ(p->liveCount, 3);  // at 0.3; the pool is full at 0.4
  EXPECT_NEAR(p->lastEmitTime, 0.4f, 1e-6f);
  zParticleSystemStep(&p->system, 0.1f);
  EXPECT_NEAR(p->lastEmitTime, 0.4f, 1e-6f);  // a full pool leaves it alone
  zParticleSystemStep(&p->system, 0.5f);
  EXPECT_EQ(p->liveCount, 1);  // the first two died
  zParticleSystemStep(&p->system, 0.1f);
  EXPECT_EQ(p->liveCount, 3);  // the missed intervals emit while free particles last
  zParticleSystemStep(&none->system, 1.0f);
  EXPECT_EQ(none->liveCount, 0);
  zcSystemDelete(&none->system);
  zcSystemDelete(&p->system);
  zcSimulationDestroy(sim);
}

TEST(ParticleSystem, ParticlesFallAndBounceOffTheGround) {
  ZSimulation* sim = GameSimulation();
  AddGround(sim, -50.0f);
  ZSimParticleSystem* p = Fountain(sim, 0.05f, 8);
  ASSERT_NE(p, nullptr);
  p->restitution = 0.0f;
  StepFrames(sim, 120);
  ASSERT_GT(p->liveCount, 0);
  for (std::int32_t i = 0; i < p->capacity; ++i) {
    if (p->lives[i] == 0.0f) continue;
    EXPECT_GE(p->particles[i].position.y, -50.5f) << i;  // none through the ground
    EXPECT_LE(p->particles[i].position.y, 0.0f) << i;
  }
  zcSystemDelete(&p->system);
  zcSimulationDestroy(sim);
}

// Emission ends however small the interval is against the clock: once the
// interval no longer moves the accumulated time on, the pool still fills and
// the step returns.
TEST(ParticleSystem, EmissionEndsWhenTheIntervalIsBelowTheClocksSpacing) {
  const struct {
    float clock;
    float interval;
  } cases[] = {{1000.0f, 1e-5f}, {100000.0f, 1e-4f}, {65536.0f, 1e-9f}, {0.0f, 1e-7f}};
  ZSimulation* sim = GameSimulation();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    ZSimParticleSystem* p = Fountain(sim, c.interval, 6, 1000.0f);
    ASSERT_NE(p, nullptr);
    p->time = c.clock;
    p->lastEmitTime = c.clock;
    zParticleSystemStep(&p->system, 0.02f);
    EXPECT_EQ(p->liveCount, 6);
    EXPECT_LE(p->lastEmitTime, p->time);
    zParticleSystemStep(&p->system, 0.02f);  // full: nothing more, and it returns
    EXPECT_EQ(p->liveCount, 6);
    zcSystemDelete(&p->system);
  }
  zcSimulationDestroy(sim);
}

// Particles falling from a fountain onto a floor made of a Combined geometry
// or a collision mesh land on it, without an error for every particle.
TEST(ParticleSystem, ParticlesLandOnCombinedAndMeshBodies) {
  for (int kind : {int(ZBODYTYPE_COMBINED), int(ZBODYTYPE_MESH)}) {
    SCOPED_TRACE(kind);
    ZSimulation* sim = GameSimulation();
    std::vector<std::uint32_t> mesh;
    ZBody* floor = kind == ZBODYTYPE_COMBINED ? AddCombinedFloor(sim, -50.0f) : AddMeshFloor(sim, -50.0f, &mesh);
    ASSERT_NE(floor, nullptr);
    ZSimParticleSystem* p = Fountain(sim, 0.05f, 8);
    ASSERT_NE(p, nullptr);
    p->restitution = 0.0f;
    ClearLog();
    StepFrames(sim, 120);
    ASSERT_GT(p->liveCount, 0);
    for (std::int32_t i = 0; i < p->capacity; ++i) {
      if (p->lives[i] == 0.0f) continue;
      EXPECT_GE(p->particles[i].position.y, -50.5f) << i;  // none through the floor
    }
    EXPECT_EQ(LogText().find("zcCollide"), std::string::npos) << LogText().substr(0, 400);
    zcSystemDelete(&p->system);
    zcSimulationRemoveBody(sim, floor);
    zcBodyDelete(floor);
    zcSimulationDestroy(sim);
  }
}

TEST(ParticleSystem, BounceByRestitution) {
  ZSimParticleSystem* p = Fountain(nullptr, 0.0f, 1);
  ASSERT_NE(p, nullptr);
  ZSimParticle q{};
  ZContact floor{};
  floor.point = V(0, 0, 0);
  floor.normal = V(0, 1, 0);
  ZBody* ground = p->system.bodies[0];  // any body standing still
  for (float e : {0.0f, 1.0f}) {
    p->restitution = e;
    q.position = V(0, -1, 0);
    q.velocity = V(3, -10, 0);
    zParticleBounce(p, &q, 1.0f, 0, ground, &floor);
    EXPECT_FLOAT_EQ(q.velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(q.velocity.y, e == 0.0f ? 0.0f : 10.0f);
    EXPECT_FLOAT_EQ(q.position.y, e == 0.0f ? 0.0f : 1.0f);
    EXPECT_TRUE(q.particleFlags & 1);
  }
  zcSystemDelete(&p->system);
}

}  // namespace
