// Rigid bodies and their dynamics: creation flags, reference points, world
// copies, rest and waking, locking, forces, impulses and velocities.
#include <cmath>
#include <cstring>

#include "core_support.h"
#include "engine/kernel/zkernel.h"

// The simulation as the bodies see it: a space, a velocity threshold and drag values.
struct ZSimulation {
  // The engine reads these fields through the three hooks installed in SetUp, each of which
  // receives the simulation and returns or fills in its values.
  ZCollisionSpace* space;
  // zcBodySetVelocity zeroes a component whose size is at or below this value; angular velocity is
  // stored unfiltered.
  float threshold;
  float dragA, dragB;
};

namespace {

// Components run x, y, z, w, so the 1 comes last.
const ZQuaternion kIdentity = {0, 0, 0, 1};

// Gives each test a fresh tree space and a simulation reached through replaced global hooks. Tests
// make geometries with Sphere or Shape, wrap them with Body, and call Join when the body must
// belong to the simulation.
class BodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulation_.space = zcCollisionSpaceCreate(nullptr, ZCOLSPACE_TREE, 0, 0);
    simulation_.threshold = 1e-10f;
    simulation_.dragA = 2.0f;
    simulation_.dragB = 3.0f;
    // The hooks are global, so they are copied before being overwritten; TearDown puts them back
    // for whatever runs next in the process.
    saved_ = zSimulationHooks;
    zSimulationHooks.space = [](ZSimulation* s) { return s->space; };
    zSimulationHooks.velocityThreshold = [](ZSimulation* s) { return s->threshold; };
    zSimulationHooks.materialDrag = [](ZSimulation* s, std::int32_t, float* a, float* b) {
      *a = s->dragA;
      *b = s->dragB;
    };
  }
  void TearDown() override {
    // Bodies go first, while the space and the test hooks still exist, because some tests end with
    // a body still joined to both.
    for (ZBody* b : bodies_) zcBodyDelete(b);
    zcCollisionSpaceDelete(simulation_.space);
    zSimulationHooks = saved_;
  }

  // The shape is allocated on the kernel heap because the geometry takes it over:
  // ZCOLGEOMFLAG_DELETEDATAWITHGEOM frees it together with the geometry.
  ZCollisionGeometry* Sphere(ZVector centre, float radius, float mass) {
    auto* s = static_cast<ZShapeSphere*>(zkHeapAlloc(sizeof(ZShapeSphere), "test", __LINE__, 0x2001));
    *s = {centre, radius};
    return zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, s, mass, 0, ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  }
  // Builds any other kind from a shape passed by value. The data travels as an untyped pointer, so
  // kind must match T; the compiler does not check it.
  template <typename T>
  ZCollisionGeometry* Shape(int kind, T shape, float mass) {
    // The parameter dies when this function returns, so the geometry has to make its own copy.
    return zcCollisionGeometryCreate(nullptr, kind, &shape, mass, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  }
  // The added delete flag makes the body the owner of its geometry. A test that wants to keep a
  // geometry after it leaves the body must clear that flag first.
  ZBody* Body(ZCollisionGeometry* g, ZVector at, std::uint32_t flags = ZBODYFLAG_MOVING) {
    ZBody* b = zcBodyCreate(nullptr, g, nullptr, &at, &kIdentity, flags | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0,
                            nullptr);
    // Registered bodies are deleted by TearDown, so a test must not delete one itself.
    bodies_.push_back(b);
    return b;
  }
  // Puts a body into the test simulation with its node in the space.
  void Join(ZBody* b) {
    // The field holds a reference made by zcRef, not a plain pointer, and 0 means no simulation.
    // With it set, flag changes can find the space through the hook.
    b->simulation = zcRef(&simulation_);
    zcCollisionSpaceInsertNode(simulation_.space, zcBodyNode(b), nullptr);
  }

  ZSimulation simulation_{};
  ZSimulationHooks saved_{};
  std::vector<ZBody*> bodies_;
};

TEST_F(BodyTest, CreationFlagsByKind) {
  // Body asks for MOVING by default, but a mass of 0 overrides the request on both the body and
  // its node.
  ZBody* massless = Body(Sphere(V(0, 0, 0), 1, 0.0f), V(0, 0, 0));
  EXPECT_FALSE(massless->flags & ZBODYFLAG_MOVING);
  EXPECT_FALSE(zcBodyNode(massless)->flags & ZCOLNODE_MOVING);

  ZBody* box = Body(Shape(ZBODYTYPE_BOX, ZShapeBox{V(0, 0, 0), kIdentity, V(1, 1, 1)}, 1), V(0, 0, 0));
  EXPECT_TRUE(box->flags & ZBODYFLAG_ONLYVERTICALDISABLE);
  EXPECT_TRUE(box->flags & ZBODYFLAG_AABOUNDINGBOX);
  EXPECT_TRUE(zcBodyNode(box)->flags & ZCOLNODE_MOVING);

  ZBody* aabox = Body(Shape(ZBODYTYPE_AABOX, ZShapeAABox{V(-1, -1, -1), V(1, 1, 1)}, 1), V(0, 0, 0));
  EXPECT_TRUE(aabox->flags & ZBODYFLAG_NOROTATION);

  ZBody* plane = Body(Shape(ZBODYTYPE_PLANE, ZShapePlane{{0, 1, 0}, 0}, 0), V(0, 0, 0), 0);
  EXPECT_EQ(zcBodyNode(plane)->radius, ZCOL_UNBOUNDED);
  EXPECT_FALSE(plane->flags & ZBODYFLAG_AABOUNDINGBOX);
  // The body holds the one use of its geometry; the count falls back to 0 when the body lets go.
  EXPECT_EQ(zcBodyGeometry(plane)->useCount, 1);
  EXPECT_EQ(zcBodyNode(plane)->owner, plane);
  EXPECT_EQ(zcFunction<ZBodyDragCallback>(plane->dragCallback), &zBodyDefaultDragCallback);
}

TEST_F(BodyTest, ReferencePointZeroIsTheCreationOrigin) {
  // The sphere's centre lies 2 above the creation origin. The body's position is the centre of
  // mass, (0, 2, 0), while reference point 0 still reports (0, 0, 0).
  ZBody* b = Body(Sphere(V(0, 2, 0), 0.5f, 1), V(0, 0, 0), 0);
  EXPECT_VEC3(b->position, 0, 2, 0, 0);
  ZVector p;
  zcBodyGetPosition(b, &p, 0);
  EXPECT_VEC3(p, 0, 0, 0, 1e-6f);
  // The static body's world sphere and exact box follow at once.
  const auto* world = static_cast<const ZShapeSphere*>(zcBodyWorldGeometry(b));
  EXPECT_VEC3(world->centre, 0, 2, 0, 1e-6f);
  EXPECT_VEC3(b->boxMin, -0.5f, 1.5f, -0.5f, 1e-6f);
  EXPECT_VEC3(b->boxMax, 0.5f, 2.5f, 0.5f, 1e-6f);
  const ZVector to = V(3, 0, 0);
  // Moving the origin to (3, 0, 0) carries the centre to (3, 2, 0). The world pointer fetched
  // earlier is read again below, so the copy must be updated in place.
  zcBodySetPosition(b, &to, 0, 0);
  EXPECT_VEC3(world->centre, 3, 2, 0, 1e-6f);
  EXPECT_VEC3(zcBodyNode(b)->end, 3, 2, 0, 1e-6f);
}

TEST_F(BodyTest, BoxTurnedByAScaledQuaternionTakesItsRotation) {
  // A quarter turn's half about Y, handed over at twice unit length: the world
  // box is turned 45 degrees, its bounds reach sqrt(2) along x and z, and a
  // box whose centre lies inside it collides.
  ZBody* b = Body(Shape(ZBODYTYPE_BOX, ZShapeBox{V(0, 0, 0), kIdentity, V(1, 1, 1)}, 1), V(0, 0, 0), 0);
  ZQuaternion q;
  zQuaternionRotationY(&q, 0.785398163f);
  // Scaling all four components by 2 keeps the rotation but makes the squared length 4; the world
  // box must come out with squared length 1.
  const ZQuaternion doubled = {2 * q.x, 2 * q.y, 2 * q.z, 2 * q.w};
  zcBodySetOrientation(b, &doubled, 3);
  zBodyUpdateWorldCollisionGeometry(b, nullptr, nullptr, 0);
  const auto* world = static_cast<const ZShapeBox*>(zcBodyWorldGeometry(b));
  const ZQuaternion& w = world->orientation;
  EXPECT_NEAR(w.x * w.x + w.y * w.y + w.z * w.z + w.w * w.w, 1.0f, 1e-5f);
  // Signs are dropped because a quaternion and its negative describe the same rotation.
  EXPECT_NEAR(std::fabs(w.y), std::fabs(q.y), 1e-5f);
  EXPECT_VEC3(b->boxMin, -std::sqrt(2.0f), -1, -std::sqrt(2.0f), 1e-5f);
  EXPECT_VEC3(b->boxMax, std::sqrt(2.0f), 1, std::sqrt(2.0f), 1e-5f);
  // The centre at x = 1.2 is outside the unturned box, which ends at 1, but inside the turned one,
  // which reaches about 1.414 on that axis.
  const ZShapeBox inside = {V(1.2f, 0, 0), kIdentity, V(0.3f, 0.3f, 0.3f)};
  ZContact out[2];
  EXPECT_EQ(zcCollide(ZBODYTYPE_BOX, world, ZBODYTYPE_BOX, &inside, nullptr, nullptr, nullptr, ZCOLLIDE_DEPTH, out, 2),
            1);
}

TEST_F(BodyTest, TurningAboutTheCentreOfMassKeepsIt) {
  // A box created off its origin, locked so that its centre of rotation differs from its centre of mass.
  ZBody* b = Body(Shape(ZBODYTYPE_BOX, ZShapeBox{V(1, 0, 0), kIdentity, V(1, 1, 1)}, 1), V(0, 0, 0));
  const ZVector pivot = V(0, 0, 0);
  // After locking, b->position is the pivot at the origin, while the centre of mass stays at (1,
  // 0, 0), one unit away.
  zcBodyLock(b, &pivot, nullptr, 1);
  ZVector before, after;
  // Reference point 2 is the centre of mass, and 3 is b->position itself. They differ only when a
  // lock has separated the two.
  zcBodyGetPosition(b, &before, 2);
  ZQuaternion q;
  zQuaternionRotationY(&q, 1.5707964f);
  zcBodySetOrientation(b, &q, 2);
  zcBodyGetPosition(b, &after, 2);
  EXPECT_VEC3(after, before.x, before.y, before.z, 1e-5f);
  // About the pivot instead, the centre of mass swings round.
  zcBodySetOrientation(b, &kIdentity, 3);
  zcBodyGetPosition(b, &after, 2);
  // Whatever the orientation, the centre of mass stays at the arm's length of 1 from the pivot.
  EXPECT_NEAR(zVectorDistance(&after, &b->position), 1.0f, 1e-5f);
}

TEST_F(BodyTest, LockingAndUnlocking) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 2), V(0, 0, 0));
  // Emptied so that the message found below can only come from this unlock.
  ClearLog();
  const ZVector oldPosition = b->position;
  zcBodyUnlock(b);
  EXPECT_NE(LogText().find("zcBodyUnlock: Body has not been locked"), std::string::npos);
  EXPECT_VEC3(b->position, oldPosition.x, oldPosition.y, oldPosition.z, 0);

  const ZVector pivot = V(0, 1, 0);
  // Read before locking, since the lock enlarges it: the pivot is 1 from the centre, so a sphere
  // of radius 1 needs a bounding radius of 2 about it.
  const float radius = zcBodyGeometry(b)->radius;
  zcBodyLock(b, &pivot, nullptr, 0);
  EXPECT_TRUE(b->state & ZBODYSTATE_LOCKED);
  EXPECT_TRUE(b->flags & ZBODYFLAG_NOINTEGRATE);
  EXPECT_TRUE(b->flags & ZBODYFLAG_NOROTATION);
  EXPECT_VEC3(b->position, 0, 1, 0, 1e-6f);
  EXPECT_NEAR(zcBodyGeometry(b)->radius, radius + 1.0f, 1e-6f);
  // The tensor about the pivot gains m d^2 across the arm.
  ZMatrix t;
  zcCollisionGeometryGetInertiaTensor(zcBodyGeometry(b), &t);
  // A solid sphere has 0.4 m r^2 = 0.8 for mass 2 and radius 1. The pivot is 1 away, which adds 2
  // * 1^2, giving 2.8.
  EXPECT_NEAR(t.m[0][0], 0.4f * 2 + 2.0f, 1e-5f);
  // The arm runs along Y, so the moment about that axis gains nothing.
  EXPECT_NEAR(t.m[1][1], 0.4f * 2, 1e-5f);
  zcBodyUnlock(b);
  EXPECT_FALSE(b->state & ZBODYSTATE_LOCKED);
  EXPECT_FALSE(b->flags & ZBODYFLAG_NOINTEGRATE);
  EXPECT_VEC3(b->position, 0, 0, 0, 1e-6f);
  EXPECT_NEAR(zcBodyGeometry(b)->radius, radius, 1e-6f);
  zcCollisionGeometryGetInertiaTensor(zcBodyGeometry(b), &t);
  EXPECT_NEAR(t.m[0][0], 0.8f, 1e-5f);
}

TEST_F(BodyTest, RestAndWaking) {
  ZBody* parent = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0));
  ZBody* child = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 3, 0));
  zcCollisionSpaceInsertNode(simulation_.space, zcBodyNode(parent), nullptr);
  // Hanging the child's node under the parent's is what ties their rest states together; neither
  // body is given a simulation here.
  zcCollisionSpaceInsertNode(simulation_.space, zcBodyNode(child), zcBodyNode(parent));
  // An awake child keeps its parent awake.
  zcBodyDisable(parent);
  EXPECT_FALSE(parent->state & ZBODYSTATE_DISABLED);
  const ZVector v = V(1, 0, 0);
  // A velocity is set first so that the zero checked after disabling proves the body was really
  // stopped.
  zcBodySetVelocity(child, &v, 1);
  zcBodyDisable(child);
  EXPECT_TRUE(child->state & ZBODYSTATE_DISABLED);
  EXPECT_VEC3(child->velocity, 0, 0, 0, 0);
  zcBodyDisable(parent);
  EXPECT_TRUE(parent->state & ZBODYSTATE_DISABLED);
  // Waking the child wakes its sleeping parent first.
  zcBodyEnable(child);
  EXPECT_FALSE(child->state & ZBODYSTATE_DISABLED);
  EXPECT_FALSE(parent->state & ZBODYSTATE_DISABLED);
  // The rest chain wakes along.
  zcBodyDisable(child);
  zcBodyDisable(parent);
  // Cuts any chain starting at the parent, leaving the link set from other below as the one under
  // test.
  parent->restNext = 0;
  ZBody* other = Body(Sphere(V(0, 0, 0), 1, 1), V(9, 0, 0));
  zcBodyDisable(other);
  // The other body has no node in the tree, so the child can be woken only through this link.
  other->restNext = zcRef(child);
  zcBodyEnable(other);
  EXPECT_FALSE(child->state & ZBODYSTATE_DISABLED);
  // Bodies that must stay awake ignore the request.
  zcBodySetFlags(other, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  zcBodyDisable(other);
  EXPECT_FALSE(other->state & ZBODYSTATE_DISABLED);
  // Nodes are taken out by hand, child before parent, because TearDown deletes bodies in creation
  // order and would reach the parent first.
  zcCollisionSpaceRemoveNode(simulation_.space, zcBodyNode(child));
  zcCollisionSpaceRemoveNode(simulation_.space, zcBodyNode(parent));
}

TEST_F(BodyTest, NoCollisionFlagMovesTheNode) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0));
  // Outside a simulation clearing the flag touches no space.
  zcBodySetFlags(b, ZBODYFLAG_NOCOLLISION, ZBODYFLAG_NOCOLLISION);
  // The second argument selects the bits to change and the third gives their new values, so a 0
  // here clears the flag.
  zcBodySetFlags(b, ZBODYFLAG_NOCOLLISION, 0);
  EXPECT_EQ(zcBodyNode(b)->space, nullptr);
  Join(b);
  EXPECT_EQ(zcBodyNode(b)->space, simulation_.space);
  // For a joined body, setting the flag takes the node out of the space, and clearing it below
  // puts the node back into the simulation's space.
  zcBodySetFlags(b, ZBODYFLAG_NOCOLLISION, ZBODYFLAG_NOCOLLISION);
  EXPECT_EQ(zcBodyNode(b)->space, nullptr);
  zcBodySetFlags(b, ZBODYFLAG_NOCOLLISION, 0);
  EXPECT_EQ(zcBodyNode(b)->space, simulation_.space);
  // Switching MOVING off makes the geometry immovable.
  zcBodySetFlags(b, ZBODYFLAG_MOVING, 0);
  // An inverse mass of 0 stands for infinite mass, so impulses cannot move the body. The world
  // inverse inertia must be zeroed with it.
  EXPECT_EQ(zcBodyGeometry(b)->inverseMass, 0.0f);
  EXPECT_EQ(b->worldInverseInertia.m[0][0], 0.0f);
  zcBodySetFlags(b, ZBODYFLAG_MOVING, ZBODYFLAG_MOVING);
  // The mass of 1 survives being switched off, so both inverses return: 1 for the mass and 1 / 0.4
  // = 2.5 for the moment.
  EXPECT_EQ(zcBodyGeometry(b)->inverseMass, 1.0f);
  EXPECT_NEAR(b->worldInverseInertia.m[0][0], 1.0f / 0.4f, 1e-5f);
}

TEST_F(BodyTest, ReplacingTheGeometryKeepsTheBodyInItsSpace) {
  ZBody* b = Body(Sphere(V(0, 1, 0), 1, 1), V(0, 0, 0));
  ZBody* other = Body(Sphere(V(0, 0, 0), 1, 1), V(0.5f, 1, 0));
  Join(b);
  Join(other);
  ZCollisionGeometry* old = zcBodyGeometry(b);
  // Without the delete flag the old geometry outlives the replacement, so its use count can be
  // read and it can be deleted by hand. The flag is set again afterwards so that the new sphere
  // goes with the body.
  b->flags &= ~ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
  zcBodyReplaceCollisionGeometry(b, Sphere(V(0, 0, 0), 2, 1));
  b->flags |= ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
  EXPECT_EQ(old->useCount, 0);
  zcCollisionGeometryDelete(old);
  EXPECT_EQ(zcBodyNode(b)->space, simulation_.space);
  EXPECT_EQ(zcBodyNode(b)->radius, 2.0f);
  ZVector origin;
  zcBodyGetPosition(b, &origin, 0);
  EXPECT_VEC3(origin, 0, 0, 0, 1e-6f);  // reference point 0 stays where it was
  // Both nodes are in the ring exactly once.
  int count = 0;
  // The ring is circular and its head is not a body's node, so the walk ends on returning to the
  // head. The limit of 10 stops a damaged ring from looping forever.
  for (ZCollisionNode* n = simulation_.space->ring->next; n != simulation_.space->ring && count < 10; n = n->next)
    ++count;
  EXPECT_EQ(count, 2);
  for (ZBody* body : {b, other}) {
    zcCollisionSpaceRemoveNode(simulation_.space, zcBodyNode(body));
    // With the node removed and the reference cleared, TearDown deletes bodies that no longer
    // belong to any simulation.
    body->simulation = 0;
  }
}

TEST_F(BodyTest, CombinedBodyPlacesEverySubGeometry) {
  ZCollisionGeometry* a = Sphere(V(0, 0, 0), 0.5f, 1);
  ZCollisionGeometry* c = Sphere(V(0, 0, 0), 0.5f, 1);
  const ZVector left = V(-1, 0, 0), right = V(1, 0, 0);
  // Passing no target creates the combined geometry around the first part; the second call adds to
  // that same one.
  ZCollisionGeometry* combined = zcCollisionGeometryAttach(nullptr, a, &left, nullptr);
  zcCollisionGeometryAttach(combined, c, &right, nullptr);
  // Makes the two spheres go with the combined geometry, which in turn goes with the body.
  combined->flags |= ZCOLGEOMFLAG_DELETEATTACHEDGEOMS;
  ZQuaternion q;
  zQuaternionRotationY(&q, 1.5707964f);
  const ZVector at = V(5, 0, 0);
  // Created directly because the Body helper fixes the orientation to identity, so it has to be
  // registered for TearDown by hand.
  ZBody* b = zcBodyCreate(nullptr, combined, nullptr, &at, &q, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
  bodies_.push_back(b);
  // For a combined body the world data is an array of 32-bit references, one per part, which zcPtr
  // turns back into pointers.
  const auto* copies = static_cast<const std::uint32_t*>(zcBodyWorldGeometry(b));
  const auto* s0 = zcPtr<ZShapeSphere>(copies[0]);
  const auto* s1 = zcPtr<ZShapeSphere>(copies[1]);
  EXPECT_NEAR(s0->centre.x, 5.0f, 1e-5f);  // turned a quarter about Y: the pair lies along Z
  EXPECT_NEAR(s1->centre.x, 5.0f, 1e-5f);
  // The offsets -1 and 1 leave the centres 2 apart; the absolute value avoids depending on the
  // direction of the turn.
  EXPECT_NEAR(std::fabs(s0->centre.z - s1->centre.z), 2.0f, 1e-5f);
  EXPECT_EQ(s0->radius, 0.5f);
  // Without an exact box the body's box is its sphere's.
  EXPECT_NEAR(b->boxMax.x - b->boxMin.x, 2 * combined->radius, 1e-5f);
}

TEST_F(BodyTest, CapsuleBodyBecomesSpheres) {
  ZBody* b = Body(Shape(ZBODYTYPE_AACAPSULE, ZShapeAACapsule{V(0, 0, 0), 0.5f, 2.0f}, 2.0f), V(0, 0, 0));
  ZCollisionGeometry* capsule = zcBodyGeometry(b);
  // Cleared so that the capsule survives being replaced and its use count can be checked. Setting
  // the flag again later hands the new combined geometry to the body, and the capsule is then
  // deleted by hand.
  b->flags &= ~ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
  zcBodyReplaceCapsuleWithSpheres(b, 0);
  EXPECT_EQ(zcBodyGeometry(b)->kind, ZBODYTYPE_COMBINED);
  EXPECT_TRUE(b->flags & ZBODYFLAG_NOROTATION);
  EXPECT_EQ(capsule->useCount, 0);
  b->flags |= ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
  zcCollisionGeometryDelete(capsule);
}

TEST_F(BodyTest, CentreOfMassShiftLeavesTheShapeInPlace) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0), 0);
  const ZVector offset = V(0.5f, 0, 0);
  zcBodySetCentreOfMass(b, &offset, -1.0f, nullptr);
  // The position moves by +0.5 and the local centre by -0.5, so they cancel and the world sphere
  // stays at the origin.
  EXPECT_VEC3(b->position, 0.5f, 0, 0, 1e-6f);
  EXPECT_VEC3(static_cast<const ZShapeSphere*>(zcGeometryData(zcBodyGeometry(b)))->centre, -0.5f, 0, 0, 1e-6f);
  zBodyUpdateWorldCollisionGeometry(b, nullptr, nullptr, 0);
  EXPECT_VEC3(static_cast<const ZShapeSphere*>(zcBodyWorldGeometry(b))->centre, 0, 0, 0, 1e-6f);

  ZBody* plane = Body(Shape(ZBODYTYPE_PLANE, ZShapePlane{{0, 1, 0}, 0}, 0), V(0, 0, 0), 0);
  ClearLog();
  zcBodySetCentreOfMass(plane, &offset, -1.0f, nullptr);
  EXPECT_NE(LogText().find("This type is static and cannot shift its mass : 3"), std::string::npos);
  // The refused shift must leave the position exactly as it was, hence the tolerance of 0.
  EXPECT_VEC3(plane->position, 0, 0, 0, 0);
}

TEST_F(BodyTest, ForcesAndImpulsesRespectRest) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0));
  zcBodyDisable(b);
  const ZVector up = V(0, 1, 0), force = V(0, 0, 1), offset = V(1, 0, 0);
  // Impulses and accumulated forces are dropped while a body sleeps and do not wake it;
  // zcBodyAddForce below wakes it and then applies its force.
  zBodyApplyImpulse(b, 2.0f, &up, nullptr, 0);
  EXPECT_TRUE(b->state & ZBODYSTATE_DISABLED);
  EXPECT_VEC3(b->velocity, 0, 0, 0, 0);
  zBodyAccumulateForce(b, 1.0f, &force, &offset);
  EXPECT_VEC3(b->force, 0, 0, 0, 0);
  zcBodyAddForce(b, &force, &offset, 255, 0, 0, 255);
  EXPECT_FALSE(b->state & ZBODYSTATE_DISABLED);
  EXPECT_VEC3(b->force, 0, 0, 1, 0);
  EXPECT_VEC3(b->torque, 0, 1, 0, 1e-7f);  // F x r
  zBodyApplyImpulse(b, 2.0f, &up, nullptr, 0);
  EXPECT_VEC3(b->velocity, 0, 2, 0, 1e-6f);
  // A last argument of 1 sends the change to savedVelocity instead of velocity, so the 2 gained
  // above does not appear in it.
  zBodyApplyImpulse(b, 1.0f, &up, nullptr, 1);
  EXPECT_VEC3(b->savedVelocity, 0, 1, 0, 1e-6f);
  // An impulse at an arm turns a sphere by arm x J over its moment.
  zBodyApplyImpulse(b, 1.0f, &force, &offset, 0);
  // The moment is 0.4 for mass 1 and radius 1, so a unit impulse at a unit arm gives a turning
  // rate of 2.5.
  EXPECT_NEAR(b->angularVelocity.y, 1.0f / 0.4f, 1e-5f);
}

TEST_F(BodyTest, VelocitiesAndThresholds) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 0.5f, 1), V(0, 0, 0));
  Join(b);
  const ZVector tiny = V(1e-12f, 5, 0);
  zcBodySetVelocity(b, &tiny, 1);
  EXPECT_EQ(b->velocity.x, 0.0f);
  EXPECT_EQ(b->velocity.y, 5.0f);
  EXPECT_EQ(b->savedVelocity.y, 5.0f);
  const ZVector edge = V(1e-10f, 0, 0);
  zcBodySetVelocity(b, &edge, 1);
  EXPECT_EQ(b->velocity.x, 0.0f);  // the threshold itself counts as small
  zcBodySetAngularVelocity(b, &tiny, 1);
  EXPECT_EQ(b->angularVelocity.x, 1e-12f);
  // Space 2 does nothing.
  const ZVector v = V(7, 7, 7);
  ZVector out = V(-1, -1, -1);
  // With this unknown space value the setter leaves the velocity alone and the getter leaves out
  // at its starting -1.
  zcBodySetVelocity(b, &v, 2);
  zcBodyGetVelocity(b, &out, 2);
  EXPECT_EQ(b->velocity.x, 0.0f);
  EXPECT_EQ(out.x, -1.0f);
  // Body space goes through the orientation.
  ZQuaternion q;
  zQuaternionRotationY(&q, 1.5707964f);
  zcBodySetOrientation(b, &q, 3);
  const ZVector forward = V(0, 0, 2);
  // Space 0 is the body's own frame. After the quarter turn its Z axis lies along world X, so the
  // 2 shows up there, with a sign that depends on the turn's direction.
  zcBodySetVelocity(b, &forward, 0);
  zcBodyGetVelocity(b, &out, 0);
  EXPECT_VEC3(out, 0, 0, 2, 1e-5f);
  EXPECT_NEAR(std::fabs(b->velocity.x), 2.0f, 1e-5f);
  float linear = 0, angular = 0;
  zBodyDefaultDragCallback(&simulation_, b, nullptr, nullptr, &linear, &angular);
  // Both results share one factor, multiplied by the hook's drag values of 2 for linear and 3 for
  // angular motion.
  EXPECT_NEAR(linear, 9.424778f * 2.0f, 1e-4f);
  EXPECT_NEAR(angular, 9.424778f * 3.0f, 1e-4f);
  // The geometry is removed while the body still names its simulation, and only then is that
  // reference cleared.
  zcBodyRemoveCollisionGeometry(b, nullptr);
  b->simulation = 0;
}

TEST_F(BodyTest, ImpulseResponseAndTensors) {
  ZBody* flat = Body(Shape(ZBODYTYPE_AABOX, ZShapeAABox{V(-1, -1, -1), V(1, 1, 1)}, 2.0f), V(0, 0, 0));
  const ZVector up = V(0, 1, 0), arm = V(1, 0, 0);
  ZVector out;
  zBodyImpulseResponse(flat, &out, &arm, &up);
  // An axis-aligned box cannot rotate, so the arm adds nothing and the response is just 1 / 2, the
  // inverse mass.
  EXPECT_VEC3(out, 0, 0.5f, 0, 1e-6f);
  EXPECT_NEAR(zBodyPointVelocityChange(flat, &arm, &up), 0.5f, 1e-6f);

  ZBody* ball = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0));
  // 1/m + |r|^2 / I for an arm across the direction.
  EXPECT_NEAR(zBodyPointVelocityChange(ball, &arm, &up), 1.0f + 1.0f / 0.4f, 1e-5f);

  // A box turned a quarter about Y swaps its X and Z moments in world space.
  ZBody* box = Body(Shape(ZBODYTYPE_BOX, ZShapeBox{V(0, 0, 0), kIdentity, V(1, 2, 3)}, 12.0f), V(0, 0, 0));
  ZQuaternion q;
  zQuaternionRotationY(&q, 1.5707964f);
  zcBodySetOrientation(box, &q, 3);
  ZMatrix local, world;
  zcBodyGetInertiaTensor(box, &local, 0);
  zcBodyGetInertiaTensor(box, &world, 1);
  // A uniform box with half extents 1, 2, 3 and mass 12 has moments 4 * (4 + 9) = 52 about X and 4
  // * (1 + 4) = 20 about Z. After the turn, world X carries 20 and world Z carries 52.
  EXPECT_NEAR(world.m[0][0], local.m[2][2], 1e-3f);
  EXPECT_NEAR(world.m[2][2], local.m[0][0], 1e-3f);
  EXPECT_NEAR(box->worldInverseInertia.m[0][0], 1.0f / local.m[2][2], 1e-5f);
  // Setting the world tensor back gives the same body tensor.
  zcBodySetInertiaTensor(box, &world, 1);
  ZMatrix again;
  zcBodyGetInertiaTensor(box, &again, 0);
  EXPECT_NEAR(again.m[0][0], local.m[0][0], 1e-3f);
  EXPECT_NEAR(again.m[2][2], local.m[2][2], 1e-3f);

  ZVector solved;
  const ZVector in = V(1, 1, 1);
  // The ball is paired with itself: the inverse moments add to 2.5 + 2.5 = 5, and solving for 1
  // gives 1 / 5 = 0.2 on each axis.
  zBodyPairAngularSolve(ball, ball, &solved, &in);
  EXPECT_VEC3(solved, 0.2f, 0.2f, 0.2f, 1e-5f);
}

TEST_F(BodyTest, DisplacementSavedStateAndDebugVectors) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 2), V(0, 0, 0));
  const ZVector up = V(0, 1, 0), sideways = V(1, 0, 0);
  // Acts on the position at once rather than on the velocity: 4 / mass 2 moves the body by 2.
  zBodyApplyDisplacement(b, 4.0f, &up, nullptr);
  EXPECT_VEC3(b->position, 0, 2, 0, 1e-6f);  // magnitude x inverse mass
  zBodyApplyDisplacement(b, 1.0f, &up, &sideways);
  EXPECT_NE(b->orientation.z, 0.0f);  // turned about z by the arm
  EXPECT_NEAR(b->orientation.x * b->orientation.x + b->orientation.y * b->orientation.y +
                  b->orientation.z * b->orientation.z + b->orientation.w * b->orientation.w,
              1.0f, 1e-5f);

  // Restoring goes back to what the caller last set.
  const ZVector v = V(0, 3, 0), home = V(5, 5, 5);
  zcBodySetVelocity(b, &v, 1);
  zcBodySetPosition(b, &home, 3, 0);
  // Writing the fields directly bypasses the setters, so the saved state still holds the values
  // set just before.
  b->velocity = V(9, 9, 9);
  b->position = V(-1, -1, -1);
  zBodyRestoreLastState(b);
  EXPECT_VEC3(b->velocity, 0, 3, 0, 0);
  EXPECT_VEC3(b->position, 5, 5, 5, 0);

  ZDebugVector entries[1];
  // Starts with a count of 0 and room for one entry, so the second force below finds it full.
  ZDebugVectorBuffer buffer = {entries, 0, 1};
  zDebugVectors = &buffer;
  zcBodyAddForce(b, &up, &sideways, 1, 2, 3, 4);
  zcBodyAddForce(b, &up, nullptr, 1, 2, 3, 4);  // full: not recorded
  // The pointer is global and the buffer is local, so it must be cleared before this test returns.
  zDebugVectors = nullptr;
  ASSERT_EQ(buffer.count, 1);
  // The entry is placed where the force acts: the body at (5, 5, 5) plus the offset (1, 0, 0).
  EXPECT_VEC3(entries[0].position, 6, 5, 5, 1e-6f);
  EXPECT_EQ(entries[0].colour[3], 4u);

  zcBodySetSystem(b, nullptr);
  EXPECT_EQ(b->systemType, 0);
  // The first 32-bit word of the record is what ends up in systemType.
  std::int32_t system[4] = {7, 0, 0, 0};
  zcBodySetSystem(b, reinterpret_cast<ZSimulationSystem*>(system));
  EXPECT_EQ(b->systemType, 7);

  void* shape = nullptr;
  std::int32_t kind = -1;
  EXPECT_EQ(zcBodyGetCollisionGeometry(b, &shape, &kind, 1), zcBodyGeometry(b));
  EXPECT_EQ(kind, ZBODYTYPE_SPHERE);
  EXPECT_EQ(shape, zcBodyWorldGeometry(b));
}

TEST_F(BodyTest, RenderGeometriesAreCountedAndHandedBack) {
  ZBody* b = Body(Sphere(V(0, 0, 0), 1, 1), V(0, 0, 0));
  ZRenderGeometry* r = zcRenderGeometryCreate(nullptr, ZRENDERTYPE_COLLISION, nullptr, nullptr, 0);
  zcBodySetRenderGeometry(b, r);
  EXPECT_EQ(r->useCount, 1);
  ZRenderGeometry* back = nullptr;
  zcBodyRemoveRenderGeometry(b, &back);
  // Without the delete flag the body hands the render geometry back to the caller, who must delete
  // it, as the last line of this test does.
  EXPECT_EQ(back, r);
  EXPECT_EQ(r->useCount, 0);
  EXPECT_EQ(zcBodyRenderGeometry(b), nullptr);
  ZRenderGeometry record;
  ZRenderGeometry* mine = zcRenderGeometryCreate(&record, ZRENDERTYPE_USER, nullptr, nullptr, 0);
  EXPECT_TRUE(mine->flags & ZRENDERGEOMFLAG_USERALLOCATED);
  zcBodySetRenderGeometry(b, mine);
  // With this flag, removal deletes the geometry, so the output pointer is set to null. The record
  // is the caller's own memory and can still be read to find the deleted mark.
  b->flags |= ZBODYFLAG_DELETERENDERGEOMWITHBODY;
  zcBodyRemoveRenderGeometry(b, &back);
  EXPECT_EQ(back, nullptr);
  EXPECT_TRUE(record.flags & ZRENDERGEOMFLAG_DELETED);
  zcRenderGeometryDelete(r);
}

TEST_F(BodyTest, CallerRecordsAreMarkedDeleted) {
  ZBody record;
  const ZVector at = V(0, 0, 0);
  ZCollisionGeometry* g = Sphere(V(0, 0, 0), 1, 1);
  // Built in the caller's memory and left out of bodies_, since this test deletes it itself. The
  // geometry is not given to the body either, so it survives and is deleted separately.
  ZBody* b = zcBodyCreate(&record, g, nullptr, &at, &kIdentity, ZBODYFLAG_MOVING, 0, nullptr);
  ASSERT_EQ(b, &record);
  EXPECT_EQ(g->useCount, 1);
  zcBodyDelete(b);
  EXPECT_TRUE(record.state & ZBODYSTATE_DELETED);
  EXPECT_EQ(g->useCount, 0);
  zcCollisionGeometryDelete(g);
}

}  // namespace
