// Bodies and joints tied to animated actors through the step.
#include <cmath>

#include "actor_test_support.h"
#include "physics_support.h"

namespace {

class ActorScene : public atest::ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    model = Adopt(atest::SmallTree().Build());
    ASSERT_NE(model, nullptr);
    instance = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
    ASSERT_NE(instance, nullptr);
    root = zaFindNode(instance->nodes, "root");
    ASSERT_NE(root, nullptr);
    s = GameSimulation();
    const ZVector zero = V(0, 0, 0);
    zcSimulationSetGravity(s, &zero);
  }
  void TearDown() override {
    zcSimulationDestroy(s);
    zaDeleteActorInstance(instance);
    ActorTest::TearDown();
    RestoreLogCapture();
  }
  void Pose(int frame) {
    zaSetNodeAnimationFrame(instance, root, frame << 10, 1);
    zaUpdateActorInstance(instance, 1);
  }
  ZVector NodeWorld() {
    ZVector p;
    zaNodePointToWorld(instance, root, &p, nullptr);
    return p;
  }
  ZActor* model = nullptr;
  ZActorInstance* instance = nullptr;
  ZNodeInstance* root = nullptr;
  ZSimulation* s = nullptr;
};

TEST_F(ActorScene, DrivenBodyFollowsItsNode) {
  ZBody* body = AddSphere(s, V(0, 0, 0), 0.5f, 1.0f);
  zcBodySetActorLink(body, instance, ZACTORLINK_ACTORDRIVEN, root, nullptr);
  for (int frame = 0; frame <= 10; frame += 2) {
    Pose(frame);
    StepFrames(s, 1);
    const ZVector at = NodeWorld();
    // The body stands at the node, at most one sub-step's move ahead of it.
    EXPECT_NEAR(body->position.x, at.x, 0.5f) << frame;
    EXPECT_FALSE(body->state & ZBODYSTATE_DISABLED);
  }
  EXPECT_GT(body->position.x, 5.0f);
}

TEST_F(ActorScene, BodyDrivesTheActorRoot) {
  ZBody* body = AddSphere(s, V(3, 2, 1), 0.5f, 1.0f);
  zcBodySetActorLink(body, instance, ZACTORLINK_ACTORROOT | ZACTORLINK_DRIVEACTOR, root, nullptr);
  zcBodySetFlags(body, ZBODYFLAG_NODISABLE, ZBODYFLAG_NODISABLE);
  const ZVector push = V(10, 0, 0);
  zcBodySetVelocity(body, &push, 1);
  StepFrames(s, 10);
  zaUpdateActorInstance(instance, 1);  // as the frame's drawing does
  const ZVector at = NodeWorld();
  EXPECT_NEAR(at.x, body->position.x, 0.5f);
  EXPECT_GT(at.x, 3.5f);
}

// An actor drawn as a body's render geometry where it already stands is
// rebuilt first when it asks for it (a joint drove a node since), and only then.
TEST_F(ActorScene, DrawingRebuildsAnActorThatAsksForIt) {
  Pose(0);
  const float before = NodeWorld().x;
  zaSetNodeAnimationFrame(instance, root, 10 << 10, 1);  // moved, not yet rebuilt
  const ZVector at = instance->position;
  const ZQuaternion turn = instance->orientation;
  zDrawActorInstanceAt(instance, &at, &turn, nullptr, ZDRAWPASS_OPAQUE);
  EXPECT_FLOAT_EQ(NodeWorld().x, before);  // nothing asked for a rebuild
  instance->flags |= 0x4;                  // as a joint that drives the actor marks it
  zDrawActorInstanceAt(instance, &at, &turn, nullptr, ZDRAWPASS_OPAQUE);
  EXPECT_GT(NodeWorld().x, before + 5.0f);
  EXPECT_FALSE(instance->flags & 0x4);  // rebuilt: nothing is asked for any more
}

}  // namespace
