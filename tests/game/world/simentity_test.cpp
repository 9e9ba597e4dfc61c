// Physics-driven level objects: a scene whose bodies all sleep is not
// stepped, the step is held to four frames however long the frame was, a
// shot wakes a body (and its joint partner) only as its properties allow and
// pushes it once along the shot, and the level's joint and material tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/entities/entityshot.h"
#include "game/entities/simentity.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "shell_fixture.h"

namespace {

// Runs physics-driven level objects through a real simulation step, without a level file. A test
// makes a marker, which owns a scene, hangs crates under it with the wake properties it wants, and
// fires shots at them by way of an EntityShotScope and TakeDamage. It then reads the result from
// Asleep, from what Step returns and from the body's position or velocity. Raw node pointers are
// collected in the fixture's vectors, and TearDown deletes them, while the property classes stay
// in separate storage that the nodes merely point to.
class SimulationTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
    markerClass.m_createGroundPlane = 1;
  }
  void TearDown() override {
    // Joints name bodies and bodies name a marker as parent, so the nodes are deleted in that
    // order, users first. Each one drops its class pointer beforehand because the class belongs to
    // the fixture or to a test's own stack, not to the node.
    for (SimulationJointEntity* j : jointNodes) {
      j->m_class = nullptr;
      delete j;
    }
    for (SimulationBodyEntity* b : bodyNodes) {
      b->m_class = nullptr;
      delete b;
    }
    for (SimulationEntity* m : markers) {
      m->m_class = nullptr;
      delete m;
    }
    ShellTest::TearDown();
  }
  SimulationEntity* marker() {
    auto* m = new SimulationEntity;
    markers.push_back(m);
    m->m_class = &markerClass;
    m->m_flags |= CTNODE_ENABLED;
    m->Resolve(nullptr, 0);
    return m;
  }
  struct BodySetup {
    uint32_t enableWhenShot = 1, enableWhenDead = 0, startEnabled = 0;
    int16_t health = 100;
    float y = 30.0f;
  };
  // A 20-unit crate of mass 10 under the marker.
  SimulationBodyEntity* crate(SimulationEntity* m, const BodySetup& s) {
    auto props = std::make_unique<texp_SimulationBodyEntity>();
    // No death pickup, effect or cost of its own.
    props->m_deathPickup.node = nullptr;
    props->m_deathEffectName = 0;
    props->m_cost = 0;
    props->m_primType = 1;
    props->m_mass = 10.0f;
    props->m_collision = 1;
    props->m_moving = 1;
    props->m_startEnabled = s.startEnabled;
    props->m_enableWhenShot = s.enableWhenShot;
    props->m_enableWhenDead = s.enableWhenDead;
    props->m_onlyVerticalDisable = 0;
    props->m_material = 0;
    props->m_health = s.health;
    props->m_armour = 0;
    auto* b = new SimulationBodyEntity("crate");
    bodyNodes.push_back(b);
    b->m_class = props.get();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so the raw
    // pointer already stored in m_class stays valid until the fixture goes.
    bodyClasses.push_back(std::move(props));
    b->m_parent = m;
    b->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
    b->health = s.health;
    // The extents are full edge lengths: with the default y of 30 a 20-unit crate spans 20 to 40
    // and hangs clear of the ground, while y = 10 makes it rest there.
    b->transform.position = ZVector{0, s.y, 0, 1};
    const float extents[3] = {20, 20, 20};
    EXPECT_TRUE(b->CreateBody(extents));
    return b;
  }
  // A shot from the left along +x at the crate's side, on a volume of this kind.
  int32_t shoot(SimulationBodyEntity* b, float damage, int32_t volumeKind = CVS_MESH, bool withHit = true) {
    // The volume and the hit live on this stack frame and the scope refers to them, so TakeDamage
    // has to run before the function returns. A null hit stands for damage that came without a
    // shot line.
    CollisionVolume volume;
    volume.shapeKind = volumeKind;
    WorldHit hit{};
    hit.entity = b;
    hit.volume = &volume;
    ZVector centre;
    zcBodyGetPosition(b->body, &centre, 2);
    // The point is on the crate's left face, half an edge (10) from the centre and 5 above it. The
    // shot starts at the same height and depth, so its direction is purely +x.
    hit.contact.point = ZVector{centre.x - 10.0f, centre.y + 5.0f, centre.z, 1};
    EntityShotScope scope(withHit ? &hit : nullptr, ZVector{-500, centre.y + 5.0f, centre.z, 1});
    return b->TakeDamage(damage, 0, nullptr);
  }

  texp_SimulationEntity markerClass;
  std::vector<SimulationEntity*> markers;
  std::vector<SimulationBodyEntity*> bodyNodes;
  std::vector<SimulationJointEntity*> jointNodes;
  std::vector<std::unique_ptr<texp_SimulationBodyEntity>> bodyClasses;
};

TEST_F(SimulationTest, ASleepingSceneIsNotSteppedAndAnAwakeOneIs) {
  struct Case {
    const char* what;
    uint32_t startEnabled;
    bool enabledNode;
    bool steps;
  } cases[] = {
      {"every body asleep", 0, true, false},
      {"a body awake", 1, true, true},
      {"the marker's node switched off", 1, false, false},
  };
  for (const Case& c : cases) {
    SimulationEntity* m = marker();
    BodySetup s;
    s.startEnabled = c.startEnabled;
    SimulationBodyEntity* b = crate(m, s);
    // The flag is cleared after the crate exists, so its body is awake and the marker's node alone
    // keeps the scene from stepping.
    if (!c.enabledNode) m->m_flags &= ~uint32_t(CTNODE_ENABLED);
    EXPECT_EQ(b->Asleep(), c.startEnabled == 0) << c.what;
    const float before = b->body->position.y;
    EXPECT_EQ(m->Step(1.0f), c.steps) << c.what;
    // The comparison is exact on purpose: a scene that is not stepped must leave the position
    // untouched, not merely close.
    if (!c.steps) {
      EXPECT_EQ(b->body->position.y, before) << c.what;
    }
  }
  EXPECT_FALSE(marker()->Step(1.0f)) << "a simulation without bodies";
}

TEST_F(SimulationTest, ALongFrameStepsNoMoreThanFourFrames) {
  // Two equal scenes of a falling crate: a frame factor of 10 moves it as far as 4.
  float fallen[2];
  const float factors[2] = {4.0f, 10.0f};
  for (int i = 0; i < 2; ++i) {
    BodySetup s;
    s.startEnabled = 1;
    // A high start keeps the ground out of the measurement. If both crates had landed, they would
    // have fallen equally far whatever the limit on the step was.
    s.y = 300.0f;
    SimulationBodyEntity* b = crate(marker(), s);
    ASSERT_TRUE(b->owner->Step(factors[i]));
    b->Update();
    fallen[i] = 300.0f - b->transform.position.y;
  }
  // Without this check two crates that did not move at all would also pass as equal.
  EXPECT_GT(fallen[0], 0.0f);
  EXPECT_FLOAT_EQ(fallen[0], fallen[1]);
}

TEST_F(SimulationTest, AShotWakesABodyOnlyAsItsPropertiesAllow) {
  struct Case {
    const char* what;
    uint32_t whenShot, whenDead;
    int16_t health;
    float damage;
    int32_t volume;
    bool withHit;
    bool wakes;
  } cases[] = {
      {"woken by any shot", 1, 0, 100, 10, CVS_MESH, true, true},
      {"a skinned mesh counts too", 1, 0, 100, 10, CVS_MESH_INSTANCE, true, true},
      {"not on a box volume", 1, 0, 100, 10, CVS_AABOX, true, false},
      {"a blast carries no hit", 1, 0, 100, 10, CVS_MESH, false, false},
      {"neither property", 0, 0, 100, 200, CVS_MESH, true, false},
      {"when dead: a shot that does not kill", 0, 1, 100, 10, CVS_MESH, true, false},
      {"when dead: the killing shot", 0, 1, 100, 200, CVS_MESH, true, true},
  };
  // Each case has a marker of its own, so the crate just shot is the only body that can make that
  // scene step.
  for (const Case& c : cases) {
    SimulationEntity* m = marker();
    BodySetup s;
    s.enableWhenShot = c.whenShot;
    s.enableWhenDead = c.whenDead;
    s.health = c.health;
    SimulationBodyEntity* b = crate(m, s);
    ASSERT_TRUE(b->Asleep()) << c.what;
    shoot(b, c.damage, c.volume, c.withHit);
    EXPECT_EQ(!b->Asleep(), c.wakes) << c.what;
    EXPECT_EQ(m->Step(1.0f), c.wakes) << c.what;
  }
}

TEST_F(SimulationTest, ABodyKilledEarlierIsNotWokenByLaterShots) {
  BodySetup s;
  s.enableWhenShot = 0;
  s.enableWhenDead = 1;
  s.health = 10;
  SimulationBodyEntity* b = crate(marker(), s);
  // Health is already 0 before the 50 points arrive, so this shot does not take the body from
  // alive to dead. Compare the killing shot above, which takes 100 health with 200 damage and does
  // wake its body.
  b->health = 0.0f;  // killed by a blast, asleep still
  shoot(b, 50);
  EXPECT_TRUE(b->Asleep());
}

TEST_F(SimulationTest, AShotPushesTheBodyOnceAlongTheShot) {
  SimulationEntity* m = marker();
  BodySetup s;
  s.y = 10.0f;  // resting on the ground
  SimulationBodyEntity* b = crate(m, s);
  shoot(b, 1);
  // TakeDamage merely attaches the push; the velocity comes from the following Step, which also
  // detaches it. Were it left attached, later steps would go on pushing the body.
  EXPECT_EQ(b->attached, 1);
  ASSERT_TRUE(m->Step(1.0f));
  EXPECT_EQ(b->attached, 0) << "the push is given once, in the step";
  EXPECT_EQ(zcBodyFirstController(b->body), nullptr);
  ZVector velocity;
  zcBodyGetVelocity(b->body, &velocity, 1);
  EXPECT_GT(velocity.x, 0.0f) << "pushed along the shot, away from the shooter";
  EXPECT_LT(std::fabs(velocity.z), std::fabs(velocity.x));
}

TEST_F(SimulationTest, AJointCarriesTheWakeToItsPartner) {
  SimulationEntity* m = marker();
  BodySetup s;
  SimulationBodyEntity* a = crate(m, s);
  s.enableWhenShot = 0;
  // The values are enableWhenShot, enableWhenDead, startEnabled, health and y. With all three
  // switches at 0 the partner cannot wake by itself, so the joint is the one way left.
  SimulationBodyEntity* partner = crate(m, BodySetup{0, 0, 0, 100, 60.0f});
  texp_SimulationJointEntity jc;
  jc.m_jointType = 1;
  jc.m_body1 = CTNodeRef{0, a};
  jc.m_body2 = CTNodeRef{0, partner};
  jc.m_frictionScale = 1.0f;
  auto* j = new SimulationJointEntity;
  jointNodes.push_back(j);
  j->m_class = &jc;
  j->m_parent = m;
  j->m_position = ZVector{0, 40, 0, 1};
  j->Resolve(nullptr, 0);
  EXPECT_EQ(j->added, 1);
  ASSERT_TRUE(partner->Asleep());
  shoot(a, 1);
  EXPECT_FALSE(a->Asleep());
  EXPECT_FALSE(partner->Asleep());
  // A body that leaves takes the joint out of the simulation.
  partner->DestroyBody();
  EXPECT_EQ(j->added, 0);
  // The joint node lives on until TearDown, but its class is a local of this test, so the pointer
  // is cleared before that local goes.
  j->m_class = nullptr;
}

// Every kind of joint a level names ties its two bodies together: the engine
// is given what each kind needs (a hinge its axis), so none is refused.
TEST_F(SimulationTest, EveryLevelJointKindJoinsItsBodies) {
  for (int32_t type = 0; type < 8; ++type) {
    SimulationEntity* m = marker();
    SimulationBodyEntity* a = crate(m, BodySetup{});
    SimulationBodyEntity* b = crate(m, BodySetup{1, 0, 0, 100, 60.0f});
    texp_SimulationJointEntity jc;
    jc.m_jointType = type;
    jc.m_body1 = CTNodeRef{0, a};
    jc.m_body2 = CTNodeRef{0, b};
    jc.m_frictionScale = 1.0f;
    auto* j = new SimulationJointEntity;
    jointNodes.push_back(j);
    j->m_class = &jc;
    j->m_parent = m;
    j->m_position = ZVector{0, 45, 0, 1};
    j->Resolve(nullptr, 0);
    EXPECT_NE(j->joint, nullptr) << "kind " << type;
    EXPECT_EQ(j->added, 1) << "kind " << type;
    // Both bodies leave their scene before the class local of this round is destroyed; the nodes
    // themselves wait for TearDown.
    b->DestroyBody();
    a->DestroyBody();
    j->m_class = nullptr;
  }
}

TEST(SimulationTables, LevelJointTypesAndMaterials) {
  const int32_t engine[] = {ZJOINT_FIXED, ZJOINT_BALLANDSOCKET, ZJOINT_PERPENDICULAR, ZJOINT_FIXEDDIRECTION,
                            ZJOINT_FIXEDORIENTATION, ZJOINT_SPRING, ZJOINT_LIMITEDBALLANDSOCKET, ZJOINT_HINGE};
  for (int32_t t = 0; t < 8; ++t) {
    // The pointer starts as a non-null dummy that is not read through. A kind without parameters
    // must therefore overwrite it with null, which a null start could not show.
    const float* params = reinterpret_cast<const float*>(1);
    EXPECT_EQ(SimulationJointEngineType(t, &params), engine[t]) << t;
    EXPECT_EQ(params != nullptr, t == 6 || t == 7) << t;
  }
  // Kinds outside 0 to 7 give -1, and for them the parameter output may be null.
  for (int32_t t : {-1, 8, 100}) EXPECT_EQ(SimulationJointEngineType(t, nullptr), -1) << t;
  // Materials outside the table, here 6 and -2, get the same engine material as 0.
  const int32_t materials[][2] = {{0, 1}, {1, 2}, {2, 6}, {3, 9}, {4, 12}, {5, 18}, {6, 1}, {-2, 1}};
  for (const auto& m : materials) EXPECT_EQ(SimulationBodyMaterial(m[0]), m[1]) << m[0];
}

}  // namespace
