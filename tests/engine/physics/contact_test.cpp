// Contact forces and impulses.
#include <cmath>
#include <cstdint>

#include "physics_support.h"

namespace {

struct ContactFixture : ::testing::Test {
  void SetUp() override {
    s = GameSimulation();
    a = AddBox(s, V(0, 100, 0), 10, 10, 10, 2);
    b = AddBox(s, V(0, 200, 0), 10, 10, 10, 2);
  }
  void TearDown() override { zcSimulationDestroy(s); }
  // A contact record of a set of n between a and b (or a and nothing).
  ZSimulationContact Contact(int n, float depth, ZBody* other) {
    ZSimulationContact c = {};
    c.bodyA = a;
    c.bodyB = other;
    c.setSize = n;
    c.contact.point = V(0, 90, 0);
    c.contact.normal = V(0, 1, 0);
    c.contact.depth = depth;
    c.flags = ZSIMCONTACT_INUSE;
    c.next = c.prev = &c;
    zphysContactLevers(&c);
    return c;
  }
  static void zphysContactLevers(ZSimulationContact* c) {
    c->leverA = V(c->contact.point.x - c->bodyA->position.x, c->contact.point.y - c->bodyA->position.y,
                  c->contact.point.z - c->bodyA->position.z);
    c->leverB = V(0, 0, 0);
  }
  ZSimulation* s;
  ZBody* a;
  ZBody* b;
};

TEST_F(ContactFixture, SpringForceSharedBySetUnlessCompensationOff) {
  s->flags |= ZSIM_NOFRICTION | ZSIM_NODAMPING | ZSIM_NOROLLINGFRICTION;
  ZSimulationContact one = Contact(1, 2.0f, nullptr);
  a->force = V(0, 0, 0);
  zSimulationDefaultPenetrationCallback(s, &one, 0.01f);
  const float single = a->force.y;
  EXPECT_NEAR(single, 2000.0f * 2.0f / 0.5f, 1e-2f);
  ZSimulationContact four = Contact(4, 2.0f, nullptr);
  a->force = V(0, 0, 0);
  zSimulationDefaultPenetrationCallback(s, &four, 0.01f);
  EXPECT_NEAR(a->force.y, single / 4.0f, 1e-2f);
  zcBodySetFlags(a, ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION, ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION);
  a->force = V(0, 0, 0);
  zSimulationDefaultPenetrationCallback(s, &four, 0.01f);
  EXPECT_NEAR(a->force.y, single, 1e-2f);
}

TEST_F(ContactFixture, FrictionBoundByTheLastFrameTime) {
  s->flags |= ZSIM_NODAMPING | ZSIM_NOROLLINGFRICTION;
  zcBodySetFlags(a, ZBODYFLAG_NOROTATION, ZBODYFLAG_NOROTATION);
  a->velocity = V(2, 0, 0);
  ZSimulationContact c = Contact(1, 0.5f, nullptr);
  s->lastFrameTime = 0.0f;
  zSimulationDefaultPenetrationCallback(s, &c, 1.0f / 240.0f);
  EXPECT_NEAR(a->velocity.x, 0.0f, 1e-5f);  // no bound: all sliding cancelled
  EXPECT_TRUE(c.flags & ZSIMCONTACT_FRICTIONDIR);
  s->lastFrameTime = 1.0f / 60.0f;
  a->velocity = V(2, 0, 0);
  ZSimulationContact shallow = Contact(1, 0.05f, nullptr);
  zSimulationDefaultPenetrationCallback(s, &shallow, 1.0f / 240.0f);
  const float f = 2000.0f * 0.05f / 0.5f;
  const float mu = 0.25f;  // wood on wood
  EXPECT_NEAR(2.0f - a->velocity.x, mu * f / 60.0f * 0.5f, 1e-3f);  // impulse bound / mass
}

TEST_F(ContactFixture, CollisionImpulseWithRestitution) {
  // Two rubber-free wood bodies: restitution 0.25 (0.5 x 0.5); a half-bounce pair would give 0.5.
  zcBodySetFlags(a, ZBODYFLAG_NOROTATION, ZBODYFLAG_NOROTATION);
  s->flags |= ZSIM_NOFRICTION;
  ZSimulationCollision r = {};
  r.bodyA = a;
  r.contact.point = V(0, 90, 0);
  r.contact.normal = V(0, 1, 0);
  a->velocity = V(0, -10, 0);
  r.relativeVelocity = a->velocity;
  zSimulationDefaultCollisionImpulse(s, &r, 1.0f);
  EXPECT_NEAR(a->velocity.y, 10.0f * 0.25f, 1e-4f);
  a->velocity = V(0, -10, 0);
  zSimulationDefaultCollisionImpulse(s, &r, 0.5f);
  EXPECT_NEAR(a->velocity.y, -10.0f + 10.0f * 1.25f * 0.5f, 1e-4f);
}

TEST_F(ContactFixture, PairImpulseCancelsAndBounds) {
  zcBodySetFlags(a, ZBODYFLAG_NOROTATION, ZBODYFLAG_NOROTATION);
  zcBodySetFlags(b, ZBODYFLAG_NOROTATION, ZBODYFLAG_NOROTATION);
  a->velocity = V(4, 0, 0);
  b->velocity = V(0, 0, 0);
  const ZVector p = V(0, 150, 0);
  zSimulationApplyPairImpulse(s, a, b, &p, 1.0f, nullptr, 0.0f);
  EXPECT_NEAR(a->velocity.x, b->velocity.x, 1e-5f);
  EXPECT_NEAR(a->velocity.x, 2.0f, 1e-5f);
  a->velocity = V(4, 0, 0);
  b->velocity = V(0, 0, 0);
  zSimulationApplyPairImpulse(s, a, b, &p, 1.0f, nullptr, 1.0f);
  EXPECT_NEAR(a->velocity.x, 3.5f, 1e-5f);  // impulse 1 on a mass of 2
  const ZVector zero = V(0, 0, 0);
  zSimulationApplyPairImpulse(s, a, b, &p, 1.0f, &zero, 0.0f);  // nothing to cancel
  EXPECT_NEAR(a->velocity.x, 3.5f, 1e-5f);
}

// A box of velcro on velcro ground, with a pool of 8 sets of 4 sticky springs.
ZBody* VelcroBoxOnGround(ZSimulation* s) {
  zcSimulationSetStickySprings(s, 4, 8);
  ZBody* ground = AddGround(s);
  ground->material = 13;
  ZBody* box = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  box->material = 13;
  return box;
}

TEST(ContactSets, StickySpringsHoldVelcro) {
  ZSimulation* s = GameSimulation();
  VelcroBoxOnGround(s);
  StepFrames(s, 1);
  EXPECT_GT(s->fastSpringCount, 0);
  EXPECT_LE(s->fastSpringCount, 4);
  zcSimulationSetStickySprings(s, 0, 0);
  EXPECT_EQ(s->stickySprings, nullptr);
  zcSimulationDestroy(s);
}

// A pool replaced or removed while contact sets hold springs from it: the
// sets let go of them (closing a set later would write into the freed pool)
// and take springs afresh from the new pool.
TEST(ContactSets, SetsLetGoOfAStickySpringPoolThatGoes) {
  ZSimulation* s = GameSimulation();
  ZBody* box = VelcroBoxOnGround(s);
  StepFrames(s, 1);
  ASSERT_GT(s->fastSpringCount, 0);
  auto holding = [s] {
    int n = 0;
    for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) n += s->contacts[i].stickySprings != nullptr;
    return n;
  };
  ASSERT_GT(holding(), 0);
  zcSimulationSetStickySprings(s, 4, 8);
  EXPECT_EQ(holding(), 0);
  EXPECT_EQ(s->fastSpringCount, 0);
  StepFrames(s, 2);
  EXPECT_GT(s->fastSpringCount, 0) << "springs taken afresh from the new pool";
  const ZFastSpring* pool = s->stickySprings->springs;
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    const ZFastSpring* f = s->contacts[i].stickySprings;
    if (f) {
      EXPECT_TRUE(f >= pool && f < pool + 32) << i;
    }
  }
  zcSimulationSetStickySprings(s, 0, 0);
  EXPECT_EQ(holding(), 0);
  zcSimulationRemoveBody(s, box);
  StepFrames(s, 2);
  zcBodyDelete(box);
  zcSimulationDestroy(s);
}

TEST(ContactSets, CollisionCallbackWithoutResponse) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  static int calls = 0;
  zcBodySetCollisionCallback(box, [](ZSimulation*, ZBody*, ZBody*, ZSimulationCollision*, std::int32_t) -> std::int32_t {
    return ++calls;
  });
  zcBodySetFlags(box, ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE, ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE);
  StepFrames(s, 1);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(s->contactCount, 0);
  zcSimulationDestroy(s);
}

// What the callbacks of a box resting on the ground were given.
struct Seen {
  int calls = 0;
  bool recordsOfThePair = true;  // every record handed over belongs to (body, other) or (other, body)
  bool wholeSet = true;          // the set's ring closes after exactly its size
  std::int32_t lastCount = 0;
  const void* lastFirst = nullptr;
  ZBody* lastBody = nullptr;
};
Seen gCollisions, gContacts;
ZSimulation* gSim = nullptr;

bool OfPair(const ZBody* a, const ZBody* b, const ZBody* body, const ZBody* other) {
  return (a == body && b == other) || (a == other && b == body);
}

std::int32_t SeeCollisions(ZSimulation* s, ZBody* body, ZBody* other, ZSimulationCollision* first,
                           std::int32_t count) {
  Seen& w = gCollisions;
  w.calls += 1;
  w.lastCount = count;
  w.lastFirst = first;
  w.lastBody = body;
  if (s != gSim || !first || count < 1 || first < s->collisions || first + count > s->collisions + s->collisionCount)
    w.recordsOfThePair = false;
  for (std::int32_t k = 0; first && k < count; ++k)
    if (!OfPair(first[k].bodyA, first[k].bodyB, body, other)) w.recordsOfThePair = false;
  return 0;
}
// The ground's own: a pair's second callback is called only when it is another function.
std::int32_t SeeCollisionsToo(ZSimulation* s, ZBody* body, ZBody* other, ZSimulationCollision* first,
                              std::int32_t count) {
  return SeeCollisions(s, body, other, first, count);
}

void SeeContacts(ZSimulation* s, ZBody* body, ZBody* other, ZSimulationContact* first, std::int32_t setSize) {
  Seen& w = gContacts;
  w.calls += 1;
  w.lastCount = setSize;
  w.lastFirst = first;
  w.lastBody = body;
  if (s != gSim || !first || setSize < 1 || first->setSize != setSize) {
    w.wholeSet = false;
    return;
  }
  const ZSimulationContact* c = first;
  for (std::int32_t k = 0; k < setSize; ++k, c = c->next) {
    if (!(c->flags & ZSIMCONTACT_INUSE) || !OfPair(c->bodyA, c->bodyB, body, other)) w.recordsOfThePair = false;
    if (k > 0 && c == first) w.wholeSet = false;
  }
  if (c != first) w.wholeSet = false;
}

TEST(ContactSets, CallbacksReceiveTheRecordsAndTheirNumber) {
  ZSimulation* s = GameSimulation();
  gSim = s;
  gCollisions = {};
  gContacts = {};
  ZBody* ground = AddGround(s);
  ZBody* box = AddBox(s, V(0, 9.5f, 0), 10, 10, 10, 2);
  zcBodySetCollisionCallback(box, SeeCollisions);
  zcBodySetCollisionCallback(ground, SeeCollisionsToo);
  zcBodySetContactCallback(box, SeeContacts);
  // One advance: the box's corners in the ground are new collisions, handed
  // to the box's callback and then to the ground's, the same records both times.
  zSimulationAdvance(s, 1.0f / 240.0f, -1, 0, 0);
  ASSERT_EQ(gCollisions.calls, 2);
  EXPECT_TRUE(gCollisions.recordsOfThePair);
  EXPECT_EQ(gCollisions.lastBody, ground);
  EXPECT_EQ(gCollisions.lastFirst, static_cast<const void*>(s->collisions));
  EXPECT_EQ(gCollisions.lastCount, s->collisionCount);
  EXPECT_EQ(gContacts.calls, 0);  // no set yet: it is made from the records
  ASSERT_GT(s->contactCount, 0);
  // The next advance refreshes the set: the contact callback gets its first record and its size.
  zSimulationAdvance(s, 1.0f / 240.0f, -1, 0, 0);
  ASSERT_EQ(gContacts.calls, 1);
  EXPECT_TRUE(gContacts.wholeSet);
  EXPECT_TRUE(gContacts.recordsOfThePair);
  EXPECT_EQ(gContacts.lastBody, box);
  EXPECT_GT(gContacts.lastCount, 1);  // a face on the plane: more than one corner
  zcSimulationDestroy(s);
  gSim = nullptr;
}

// A user shape that always touches what it is tested against at kUserContacts points.
constexpr std::int32_t kUserContacts = 80;
std::int32_t UserRadius(void*, ZVector*, ZVector*, float* radius) {
  *radius = 10.0f;
  return 1;
}
std::int32_t UserCollide(ZBody* a, ZBody*, const ZVector*, const ZVector*, const ZVector*, std::int32_t,
                         ZContact* contacts, std::int32_t capacity) {
  const std::int32_t n = kUserContacts < capacity ? kUserContacts : capacity;
  for (std::int32_t k = 0; k < n; ++k) {
    contacts[k] = {};
    contacts[k].time = 1.0f;
    contacts[k].point = V(a->position.x + float(k % 9), a->position.y - 5.0f, a->position.z + float(k / 9));
    contacts[k].normal = V(0, 1, 0, 0);
    contacts[k].depth = 0.01f;
  }
  return n;
}

// A pair whose test finds more contacts than some fixed buffer would hold
// keeps them all in its set, as many as the simulation holds for one pair.
TEST(ContactSets, ASetKeepsEveryContactOfItsPair) {
  ZSimulation* s = zcSimulationCreate(nullptr, 200, 0, nullptr, 0, 100, 20, 0, -1);
  ASSERT_NE(s, nullptr);
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  AddGround(s);
  static ZShapeUser user = {};
  user.radius = UserRadius;
  user.collide = UserCollide;
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_USER, &user, 1.0f, 0, 0);
  const ZVector at = V(0, 5, 0);
  ZBody* body = zcBodyCreate(nullptr, g, nullptr, &at, nullptr,
                             ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION,
                             0, nullptr);
  ASSERT_NE(body, nullptr);
  zcSimulationAddBody(s, body, nullptr);
  zSimulationAdvance(s, 1.0f / 240.0f, -1, 0, 0);
  EXPECT_EQ(s->contactCount, kUserContacts);
  std::int32_t first = -1;
  for (std::int32_t i = 0; i <= s->lastContactSlot && first < 0; ++i)
    if (s->contacts[i].flags & ZSIMCONTACT_INUSE) first = i;
  ASSERT_GE(first, 0);
  EXPECT_EQ(s->contacts[first].setSize, kUserContacts);
  zcSimulationDestroy(s);
}

TEST(ContactSets, RayQuery) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 50, 0), 10, 10, 10, 2);
  const ZVector from = V(0, 200, 0), down = V(0, -300, 0);
  static ZBody* hit = nullptr;
  static float when = -1.0f;
  auto nearest = [](ZSimulation*, ZBody* body, const ZVector*, const ZVector*, ZContact* c, std::int32_t,
                    void*) -> std::int32_t {
    hit = body;
    when = c[0].time;
    return 1;
  };
  EXPECT_EQ(zcSimulationCollideRay(s, &from, &down, 0x100 | ZCOLLIDE_TIME | ZCOLLIDE_POINT, nearest, nullptr, 4), 1);
  EXPECT_EQ(hit, box);
  EXPECT_NEAR(when, 140.0f / 300.0f, 1e-3f);
  // Without a callback the bodies along the ray are counted.
  EXPECT_EQ(zcSimulationCollideRay(s, &from, &down, ZCOLLIDE_TIME, nullptr, nullptr, 4), 2);
  // The nearest hit is the nearest also when only the point is asked for.
  static float where = 0.0f;
  auto point = [](ZSimulation*, ZBody* body, const ZVector*, const ZVector*, ZContact* c, std::int32_t,
                  void*) -> std::int32_t {
    hit = body;
    where = c[0].point.y;
    return 1;
  };
  hit = nullptr;
  EXPECT_EQ(zcSimulationCollideRay(s, &from, &down, 0x100 | ZCOLLIDE_POINT, point, nullptr, 4), 1);
  EXPECT_EQ(hit, box);
  EXPECT_NEAR(where, 60.0f, 1e-3f);
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

TEST_F(ContactFixture, CentredCallbackPushesWithoutWaking) {
  s->flags |= ZSIM_NOFRICTION | ZSIM_NODAMPING | ZSIM_NOROLLINGFRICTION | ZSIM_DONTADD_ANGULAREFFECTS;
  ZSimulationContact c = Contact(2, 1.0f, b);
  a->force = b->force = a->torque = V(0, 0, 0);
  zSimulationCentredPenetrationCallback(s, &c, 0.01f);
  const float f = (2000.0f / 2.0f) * 1.0f / (0.5f + 0.5f);
  EXPECT_NEAR(a->force.y, f, 1e-3f);
  EXPECT_NEAR(b->force.y, -f, 1e-3f);
  EXPECT_EQ(a->torque.x, 0.0f);
  EXPECT_EQ(a->torque.z, 0.0f);
}

TEST_F(ContactFixture, OneStickySpringPerContactPoint) {
  zcSimulationSetStickySprings(s, 4, 2);
  // The contact as the simulation keeps it: slot 0 of its storage.
  ZSimulationContact& c = s->contacts[0];
  c = Contact(1, 0.5f, b);
  c.next = c.prev = &c;
  s->contactPairs[0] = {a, b};
  s->contactCount = 1;
  s->lastContactSlot = 0;
  zSimulationMakeStickySprings(s, &c, 1.0f);
  EXPECT_EQ(s->fastSpringCount, 1);
  zSimulationMakeStickySprings(s, &c, 1.0f);  // a spring already holds this point
  EXPECT_EQ(s->fastSpringCount, 1);
  c.leverA.x += 1.0f;
  zSimulationMakeStickySprings(s, &c, 1.0f);
  EXPECT_EQ(s->fastSpringCount, 2);
  zSimulationCloseContactSet(s, &c, 1);
  EXPECT_EQ(s->fastSpringCount, 0);
  EXPECT_EQ(s->contactCount, 0);
}

}  // namespace

// Box pairs the broad phase hands over: whether a collision record is made
// must agree with the full box test at every separation, for turned boxes
// whose faces meet, whose edges meet (no face direction parts them), whose
// turns are not quite unit ones, and whose gap is far below the box size.
namespace {

struct BoxPair {
  ZQuaternion qa, qb;
  ZVector dir;  // unit: the direction box B moves away along
  ZVector halfB;
};

// Box A (50 units each way) at a point far from the origin, box B at distance
// d along the pair's direction: whether the collision pass records a
// collision, and whether the full box test finds one.
struct Outcome {
  bool recorded, touching;
};
Outcome CollideAt(const BoxPair& p, float d) {
  ZSimulation* s = GameSimulation();
  const ZVector pa = V(1000, 500, -300);
  const ZVector pb = V(pa.x + p.dir.x * d, pa.y + p.dir.y * d, pa.z + p.dir.z * d);
  ZBody* a = AddBox(s, pa, 50, 50, 50, 1, &p.qa);
  ZBody* b = AddBox(s, pb, p.halfB.x, p.halfB.y, p.halfB.z, 1, &p.qb);
  zSimulationPrepareCollisions(s);
  ZContact found[8];
  const bool touching = zcCollide(ZBODYTYPE_BOX, zcBodyWorldGeometry(a), ZBODYTYPE_BOX, zcBodyWorldGeometry(b),
                                  nullptr, nullptr, nullptr, 0x57, found, 8) > 0;
  const Outcome o = {s->collisionCount > 0, touching};
  zcSimulationDestroy(s);
  return o;
}

ZQuaternion TurnOf(const ZVector& axisAngle, float lengthSquared = 1.0f) {
  ZQuaternion q;
  zQuaternionFromAxisAngle(&q, &axisAngle);
  const float f = std::sqrt(lengthSquared);
  return {q.x * f, q.y * f, q.z * f, q.w * f};
}

ZVector UnitDir(const ZVector& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return V(v.x / l, v.y / l, v.z / l);
}

// Sweeps B from deep overlap out past the bounding spheres' reach, then
// finely across the distance where the full test stops finding contact
// (found by halving), where an early-out that parts boxes too soon shows.
void ExpectAgreementAcrossTouching(const BoxPair& p) {
  int hits = 0, misses = 0;
  for (float d = 20.0f; d < 250.0f; d += 0.37f) {
    const Outcome o = CollideAt(p, d);
    EXPECT_EQ(o.recorded, o.touching) << "at separation " << d;
    (o.touching ? hits : misses) += 1;
  }
  // Each sweep crosses from touching to apart.
  ASSERT_GT(hits, 0);
  ASSERT_GT(misses, 0);
  float in = 0.0f, out = 250.0f;
  for (int k = 0; k < 40; ++k) {
    const float mid = 0.5f * (in + out);
    (CollideAt(p, mid).touching ? in : out) = mid;
  }
  for (float d = in - 1.0f; d < in + 3.0f; d += 0.01f) {
    const Outcome o = CollideAt(p, d);
    EXPECT_EQ(o.recorded, o.touching) << "at separation " << d << " (touching up to " << in << ")";
  }
}

}  // namespace

TEST(ContactSets, BoxPairsCollideExactlyWhenTheBoxTestFindsContact) {
  struct Case {
    const char* what;
    BoxPair pair;
  };
  const Case cases[] = {
      {"face on face", {TurnOf(V(0, 1, 0, 0)), TurnOf(V(0, 1, 0, 0)), V(0, 1, 0), V(50, 50, 50)}},
      {"turned face on face",
       {TurnOf(V(1, 1, 0, 0.3f)), TurnOf(V(1, 1, 0, 0.3f)), UnitDir(V(0.2f, 0.9f, 0.1f)), V(50, 50, 50)}},
      {"edge on edge", {TurnOf(V(1, 0, 0, 0.785398f)), TurnOf(V(0, 0, 1, 0.785398f)), V(0, 1, 0), V(50, 50, 50)}},
      {"edges crossing askew",
       {TurnOf(V(1, 0, 0, 0.785398f)), TurnOf(V(0.2f, 0.1f, 1, 0.6f)), UnitDir(V(0.1f, 1, 0.05f)), V(70, 30, 45)}},
      {"corner on face", {TurnOf(V(1, 1, 1, 0.9553166f)), TurnOf(V(0, 1, 0, 0)), V(0, 1, 0), V(50, 50, 50)}},
      {"random turns",
       {TurnOf(V(0.3f, -0.8f, 0.5f, 2.0f)), TurnOf(V(-0.6f, 0.1f, 0.7f, 4.1f)), UnitDir(V(0.5f, 0.5f, -0.7f)),
        V(40, 60, 20)}},
      // Turns a little off unit length, which the full test reads as given,
      // and further off, which it makes unit first.
      {"edge on edge, turns a hair long",
       {TurnOf(V(1, 0, 0, 0.785398f), 1.00009f), TurnOf(V(0, 0, 1, 0.785398f), 0.99992f), V(0, 1, 0), V(50, 50, 50)}},
      {"edge on edge, turns well off unit",
       {TurnOf(V(1, 0, 0, 0.785398f), 0.5f), TurnOf(V(0, 0, 1, 0.785398f), 1.8f), V(0, 1, 0), V(50, 50, 50)}},
      {"face on face, turn well off unit",
       {TurnOf(V(0, 1, 0, 0.2f), 0.6f), TurnOf(V(0, 1, 0, 0), 1.0f), V(1, 0, 0), V(50, 50, 50)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectAgreementAcrossTouching(c.pair);
  }
}

// The same agreement for boxes of many shapes turned every way, along many
// directions (a fixed sequence of draws, so every run tries the same pairs).
TEST(ContactSets, TurnedBoxPairsCollideExactlyWhenTheBoxTestFindsContact) {
  std::uint32_t seed = 12345u;
  auto draw = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int k = 0; k < 24; ++k) {
    BoxPair p;
    p.qa = TurnOf(V(draw(-1, 1), draw(-1, 1), draw(-1, 1), draw(0, 6.2f)));
    p.qb = TurnOf(V(draw(-1, 1), draw(-1, 1), draw(-1, 1), draw(0, 6.2f)));
    p.dir = UnitDir(V(draw(-1, 1), draw(-1, 1), draw(-1, 1)));
    p.halfB = V(draw(10, 80), draw(10, 80), draw(10, 80));
    SCOPED_TRACE(k);
    ExpectAgreementAcrossTouching(p);
  }
}
