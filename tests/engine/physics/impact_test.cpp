// Time of impact and the contact-set bookkeeping of the collision pass.
#include <cmath>

#include "physics_support.h"

namespace {

struct ImpactFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    zcSimulationSetGravity(s, &zero);
    s->flags |= ZSIM_NOAIRRESISTANCE;
    a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
    b = AddBox(s, V(100, 100, 0), 10, 10, 10, 2);
    a->velocity = V(40, 0, 0);
    b->velocity = V(0, 0, 8);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  // One integration of every body over h, as the advance does before collision detection.
  void Integrate(float h) {
    for (ZBody* body : {a, b}) zSimulationIntegrate(s, body, h);
  }
  void Record(float time) {
    ZSimulationCollision& r = s->collisions[s->collisionCount++];
    r = {};
    r.bodyA = a;
    r.bodyB = b;
    r.contact.time = time;
    r.contact.normal = V(-1, 0, 0);
    r.contact.point = V(10, 100, 0);
  }
  const ZVector zero = V(0, 0, 0);
  ZSimulation* s;
  ZBody* a;
  ZBody* b;
};

TEST_F(ImpactFixture, PartialAdvanceStopsAtTheEarliestImpact) {
  const float h = 0.1f;
  Integrate(h);
  s->collisionCount = 0;
  Record(0.5f);
  Record(0.25f);
  Record(0.25f);
  s->flags &= ~ZSIM_FULLMOVEMENT;
  const float advanced = zSimulationResolveTimeOfImpact(s, h);
  EXPECT_FLOAT_EQ(advanced, 0.25f * h);
  // Every body moved by a quarter of the step.
  EXPECT_NEAR(a->position.x, 0.0f + 40.0f * 0.025f, 1e-4f);
  EXPECT_NEAR(b->position.z, 8.0f * 0.025f, 1e-5f);
  // Only the records of the earliest time were accepted.
  EXPECT_FALSE(s->collisions[0].flags & ZSIMCOLLISION_ACCEPTED);
  EXPECT_TRUE(s->collisions[1].flags & ZSIMCOLLISION_ACCEPTED);
  EXPECT_TRUE(s->collisions[2].flags & ZSIMCOLLISION_ACCEPTED);
}

TEST_F(ImpactFixture, FullAdvanceMovesThePairToItsImpactAndTheRestAllTheWay) {
  ZBody* c = AddBox(s, V(0, 300, 0), 10, 10, 10, 2);
  c->velocity = V(0, 10, 0);
  const float h = 0.1f;
  Integrate(h);
  zSimulationIntegrate(s, c, h);
  s->collisionCount = 0;
  Record(0.5f);
  s->flags |= ZSIM_FULLMOVEMENT;
  EXPECT_FLOAT_EQ(zSimulationResolveTimeOfImpact(s, h), h);
  EXPECT_NEAR(a->position.x, 40.0f * 0.05f, 1e-4f);
  EXPECT_NEAR(c->position.y, 300.0f + 1.0f, 1e-4f);
  EXPECT_TRUE(s->collisions[0].flags & ZSIMCOLLISION_ACCEPTED);
}

TEST_F(ImpactFixture, CollisionImpulsesOnlyWhenAskedAndClosing) {
  const float h = 0.01f;
  Integrate(h);
  s->collisionCount = 0;
  Record(1.0f);
  s->collisions[0].relativeVelocity = V(40, 0, 0);  // closing against the normal
  s->collisions[0].flags = ZSIMCOLLISION_RELVELOCITY;
  s->flags |= ZSIM_FULLMOVEMENT;
  zSimulationResolveTimeOfImpact(s, h);
  EXPECT_FLOAT_EQ(a->velocity.x, 40.0f);  // no impulses without APPLYCOLLISIONIMPULSES
  Integrate(h);
  s->collisionCount = 0;
  Record(1.0f);
  s->collisions[0].relativeVelocity = V(40, 0, 0);
  s->collisions[0].flags = ZSIMCOLLISION_RELVELOCITY;
  s->flags |= ZSIM_APPLYCOLLISIONIMPULSES | ZSIM_NOFRICTION;
  zSimulationResolveTimeOfImpact(s, h);
  EXPECT_LT(a->velocity.x, 40.0f);
}

TEST(ContactRefresh, DisabledPairsLoseTheirSet) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  StepFrames(s, 1);
  ASSERT_GT(s->contactCount, 0);
  zcBodyDisable(box);
  zSimulationRefreshContacts(s);
  EXPECT_EQ(s->contactCount, 0);
  EXPECT_FALSE(box->flags & ZBODYFLAG_INCONTACT);
  zcSimulationDestroy(s);
}

// A pass starts with every record's refreshed mark cleared, whatever the
// last pass left: marks left on every record (and on a free one) must not
// keep a set from being worked out again, and the free record loses its mark.
TEST(ContactRefresh, EveryRecordStartsThePassUnmarked) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* boxes[3];
  for (int i = 0; i < 3; ++i) {
    boxes[i] = AddBox(s, V(30.0f * static_cast<float>(i), 9.5f, 0), 10, 10, 10, 2);
    zcBodySetFlags(boxes[i], ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  }
  StepFrames(s, 2);
  ASSERT_GE(s->contactCount, 3);
  constexpr float kStale = -1234.0f;
  int freeSlot = -1;
  for (int i = 0; i <= s->lastContactSlot; ++i) {
    ZSimulationContact& c = s->contacts[i];
    if (c.flags & ZSIMCONTACT_INUSE) {
      c.contact.depth = kStale;
    } else if (freeSlot < 0) {
      freeSlot = i;
    }
    c.flags |= ZSIMCONTACT_REFRESHED;
  }
  zSimulationRefreshContacts(s);
  int inUse = 0;
  for (int i = 0; i <= s->lastContactSlot; ++i) {
    const ZSimulationContact& c = s->contacts[i];
    if (!(c.flags & ZSIMCONTACT_INUSE)) continue;
    ++inUse;
    EXPECT_NE(c.contact.depth, kStale) << "slot " << i;
    EXPECT_TRUE(c.flags & ZSIMCONTACT_REFRESHED) << "slot " << i;
  }
  EXPECT_GE(inUse, 3);
  if (freeSlot >= 0) {
    EXPECT_FALSE(s->contacts[freeSlot].flags & ZSIMCONTACT_REFRESHED);
  }
  zcSimulationDestroy(s);
}

TEST(ContactRefresh, FullStorageDropsContacts) {
  // Room for three contacts: a box on a plane finds four or five.
  ZSimulation* s = GameSimulation(-1, 0, 3);
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  zcBodySetFlags(box, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  for (int f = 0; f < 20; ++f) {
    StepFrames(s, 1);
    ASSERT_LE(s->contactCount, 3);
    ASSERT_LE(s->collisionCount, 3);
  }
  EXPECT_GT(s->contactCount, 0);
  EXPECT_TRUE(AllFinite(s));
  zcSimulationDestroy(s);
}

}  // namespace
