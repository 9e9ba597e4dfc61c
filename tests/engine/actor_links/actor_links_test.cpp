// Bodies linked to animated actors, actor render geometries, hierarchy meshes
// that follow a model, and lip-sync players moving nodes in the running engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actor_test_support.h"
#include "engine/actor/zactor.h"
#include "engine/collision/mesh_internal.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "engine/display/zdisplay.h"
#include "engine/sound/zsound.h"
#include "engine/sound/zsound_internal.h"
#include "engine/zarnel/zarnel.h"
#include "mesh_fixture.h"
#include "tools/assetkit/lips_writer.h"

namespace {

constexpr float kPi = 3.14159265f;

class ActorLinkTest : public atest::ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    model = Adopt(atest::SmallTree().Build());
    ASSERT_NE(model, nullptr);
    instance = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
    ASSERT_NE(instance, nullptr);
    root = zaFindNode(instance->nodes, "root");
    arm = zaFindNode(instance->nodes, "arm");
    hand = zaFindNode(instance->nodes, "hand");
    ASSERT_TRUE(root && arm && hand);
    Pose(0);
    ZShapeSphere sphere{{0, 0, 0, 1}, 0.5f};
    geometry = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
    ASSERT_NE(geometry, nullptr);
    const ZVector at{0, 0, 0, 1};
    body = zcBodyCreate(nullptr, geometry, nullptr, &at, nullptr, ZBODYFLAG_MOVING, 0, nullptr);
    ASSERT_NE(body, nullptr);
  }
  void TearDown() override {
    zcBodyDelete(body);
    zcCollisionGeometryDelete(geometry);
    zaDeleteActorInstance(instance);
    ActorTest::TearDown();
  }
  // The actor at frame f of its walk: the root at x = f.
  void Pose(int frame) {
    zaSetNodeAnimationFrame(instance, root, frame << 10, 1);
    zaUpdateActorInstance(instance, 1);
  }
  // The simulation's start of a step: the body's last placement.
  void StartStep() {
    body->lastPosition = body->position;
    body->lastOrientation = body->orientation;
  }
  static ZVector WorldOf(const ZActorInstance* i, const ZNodeInstance* n) {
    ZVector p;
    zaNodePointToWorld(i, n, &p, nullptr);
    return p;
  }

  ZActor* model = nullptr;
  ZActorInstance* instance = nullptr;
  ZNodeInstance *root = nullptr, *arm = nullptr, *hand = nullptr;
  ZCollisionGeometry* geometry = nullptr;
  ZBody* body = nullptr;
};

TEST_F(ActorLinkTest, LinkFlagsTakeTheNodesKeysAndFreeWithANullInstance) {
  EXPECT_EQ(zcBodySetActorLinkFlags(body, ~0u, 0), 0);  // no link yet
  hand->flags |= ZNODEFLAG_POSITION;
  hand->flags &= uint16_t(~(ZNODEFLAG_ORIENTATION | ZNODEFLAG_SCALE));
  zcBodySetActorLink(body, instance, ZACTORLINK_ACTORDRIVEN, arm, hand);
  ZActorLink* link = zcBodyActorLink(body);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->flags, ZACTORLINK_ACTORDRIVEN | ZACTORLINK_NODEHASPOSKEYS);
  EXPECT_NE(body->flags & ZBODYFLAG_NODISABLE, 0u);
  EXPECT_EQ(link->node1, arm);
  // Driving the actor: node 2's orientation is no longer animated.
  hand->flags |= ZNODEFLAG_ORIENTATION;
  EXPECT_EQ(zcBodySetActorLinkFlags(body, ZACTORLINK_ACTORDRIVEN | ZACTORLINK_DRIVEACTOR, ZACTORLINK_DRIVEACTOR), 1);
  EXPECT_EQ(hand->flags & ZNODEFLAG_ORIENTATION, 0);
  EXPECT_EQ(link->flags & (ZACTORLINK_ACTORDRIVEN | ZACTORLINK_DRIVEACTOR), ZACTORLINK_DRIVEACTOR);
  // Blended with orientation keys: node 2 animates its orientation again.
  link->flags |= ZACTORLINK_NODEHASORIENTKEYS;
  zcBodySetActorLinkFlags(body, ZACTORLINK_BLENDEDPHYSICSANIM, ZACTORLINK_BLENDEDPHYSICSANIM);
  EXPECT_NE(hand->flags & ZNODEFLAG_ORIENTATION, 0);
  zcBodySetActorLink(body, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(zcBodyActorLink(body), nullptr);
}

TEST_F(ActorLinkTest, ActorDrivenBodyFollowsOneNodeWithItsVelocity) {
  zcBodySetActorLink(body, instance, ZACTORLINK_ACTORDRIVEN, hand, nullptr);
  // A time step of 0 places the body but gives no velocity.
  zBodyFollowActor(body, 0.0f);
  ZVector p;
  zcBodyGetPosition(body, &p, 0);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.z, 2.0f);
  EXPECT_EQ(body->velocity.x, 0.0f);

  struct Case {
    int frame;
    float step, x, vx;
  };
  const Case cases[] = {{5, 0.5f, 6.0f, 10.0f}, {6, 0.25f, 7.0f, 4.0f}, {4, 1.0f, 5.0f, -2.0f}};
  for (const Case& c : cases) {
    Pose(c.frame);
    StartStep();
    zBodyFollowActor(body, c.step);
    zcBodyGetPosition(body, &p, 0);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.frame;
    EXPECT_FLOAT_EQ(body->velocity.x, c.vx) << c.frame;
    EXPECT_FLOAT_EQ(body->savedVelocity.x, c.vx) << c.frame;
    EXPECT_FLOAT_EQ(body->motion.x, c.vx * c.step) << c.frame;
  }

  // The actor moving up does not lift a body that ignores vertical motion.
  zcBodySetActorLinkFlags(body, ZACTORLINK_IGNOREMOTIONY, ZACTORLINK_IGNOREMOTIONY);
  instance->position.y = 3.0f;
  zaUpdateActorInstance(instance, 1);
  StartStep();
  zBodyFollowActor(body, 0.5f);
  zcBodyGetPosition(body, &p, 0);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_EQ(body->velocity.y, 0.0f);
}

TEST_F(ActorLinkTest, BodyBetweenTwoNodesTakesTheSecondNodesTurn) {
  // Turn the whole actor a quarter about y.
  zQuaternionFromAnglesXYZ(&instance->orientation, 0.0f, kPi / 2, 0.0f);
  zaUpdateActorInstance(instance, 1);
  zcBodySetActorLink(body, instance, ZACTORLINK_ACTORDRIVEN, arm, hand);
  StartStep();
  zBodyFollowActor(body, 0.5f);
  const ZVector a = WorldOf(instance, arm), h = WorldOf(instance, hand);
  ZVector p;
  zcBodyGetPosition(body, &p, 0);
  EXPECT_NEAR(p.x, (a.x + h.x) / 2, 1e-5f);
  EXPECT_NEAR(p.z, (a.z + h.z) / 2, 1e-5f);
  ZQuaternion turn;
  zaGetNodeWorldQuaternion(instance, hand, &turn);
  EXPECT_NEAR(std::fabs(body->orientation.y), std::fabs(turn.y), 1e-5f);
  EXPECT_NEAR(std::fabs(body->orientation.w), std::fabs(turn.w), 1e-5f);
  EXPECT_EQ(body->angularVelocity.y, 0.0f);
  EXPECT_NEAR(body->motionRadius, std::sqrt(p.x * p.x + p.z * p.z), 1e-4f);
}

TEST_F(ActorLinkTest, DriveModeMovesTheActorsRoot) {
  zcBodySetActorLink(body, instance, ZACTORLINK_DRIVEACTOR | ZACTORLINK_ACTORROOT, root, nullptr);
  instance->position = {1, 0, 0, 1};
  zaUpdateActorInstance(instance, 1);
  const ZVector at{3, 4, 5, 1};
  zcBodySetPosition(body, &at, 3, 0);
  zBodyDriveActorRoot(body, 0.0f);
  EXPECT_FLOAT_EQ(root->pose.position.x, 2.0f);
  EXPECT_FLOAT_EQ(root->pose.position.y, 4.0f);
  zaUpdateActorInstance(instance, 1);
  ZVector r = WorldOf(instance, root);
  EXPECT_FLOAT_EQ(r.x, 3.0f);
  EXPECT_FLOAT_EQ(r.y, 4.0f);
  EXPECT_FLOAT_EQ(r.z, 5.0f);

  // Moving the origin instead: the instance moves by the body's step.
  zcBodySetActorLinkFlags(body, ZACTORLINK_MOVEACTORORIGIN, ZACTORLINK_MOVEACTORORIGIN);
  StartStep();
  const ZVector next{4, 4, 5, 1};
  zcBodySetPosition(body, &next, 3, 0);
  zBodyDriveActorRoot(body, 0.0f);
  EXPECT_FLOAT_EQ(instance->position.x, 2.0f);
  EXPECT_FLOAT_EQ(instance->position.y, 0.0f);
}

ZBody* gRootBody = nullptr;

TEST_F(ActorLinkTest, InASystemTheActorOriginComesFromTheSystem) {
  const ZSimulationHooks saved = zSimulationHooks;
  zSimulationHooks.systemRootBody = [](ZSimulationSystem*) { return gRootBody; };
  zSimulationHooks.systemPosition = [](ZSimulationSystem*, ZVector* out, std::int32_t reference) {
    *out = reference == 0 ? ZVector{9, 8, 7, 1} : ZVector{0, 0, 0, 1};
  };
  void* system = zkHeapAlloc(64, __FILE__, __LINE__, 0x2001);
  std::memset(system, 0, 64);
  zcBodySetSystem(body, static_cast<ZSimulationSystem*>(system));
  zcBodySetActorLink(body, instance, ZACTORLINK_DRIVEACTOR | ZACTORLINK_ACTORROOT | ZACTORLINK_MOVEACTORORIGIN, arm,
                     hand);
  zQuaternionFromAnglesXYZ(&body->orientation, 0.0f, kPi / 2, 0.0f);
  struct Case {
    bool skinned;
    ZNodeInstance* turned;
  };
  gRootBody = static_cast<ZBody*>(system);  // another body is the root
  for (const Case& c : {Case{false, arm}, Case{true, hand}}) {
    instance->position = {1, 1, 1, 1};
    arm->pose.orientation = hand->pose.orientation = {0, 0, 0, 1};
    if (c.skinned) model->flags |= ZACTORFLAG_SOFTSKIN;
    zBodyDriveActorRoot(body, 0.0f);
    model->flags &= ~ZACTORFLAG_SOFTSKIN;
    EXPECT_FLOAT_EQ(instance->position.x, 9.0f);
    EXPECT_FLOAT_EQ(instance->position.z, 7.0f);
    EXPECT_NEAR(c.turned->pose.orientation.y, body->orientation.y, 1e-6f) << c.skinned;
    EXPECT_NE(c.turned->flags & ZNODEFLAG_ORIENTATIONCHANGED, 0) << c.skinned;
  }
  // The system's root body moves the origin by its own step instead.
  gRootBody = body;
  instance->position = {1, 1, 1, 1};
  StartStep();
  body->position.x += 2.0f;
  zBodyDriveActorRoot(body, 0.0f);
  EXPECT_FLOAT_EQ(instance->position.x, 3.0f);
  zcBodySetSystem(body, nullptr);
  zkHeapFree(system);
  zSimulationHooks = saved;
}

TEST_F(ActorLinkTest, BlendingPullsTheBodyTowardsItsNodes) {
  zcBodySetActorLink(body, instance, ZACTORLINK_BLENDEDPHYSICSANIM | ZACTORLINK_ACTORAPPLYSFORCES, arm, hand);
  zBodyBlendWithActor(body, 0.0f);
  // Middle of (0, 0, 2) and (1, 0, 2), from the body at the origin.
  EXPECT_FLOAT_EQ(body->force.x, 5000.0f);
  EXPECT_FLOAT_EQ(body->force.z, 20000.0f);
  // The root flag stops the blend.
  zcBodySetActorLinkFlags(body, ZACTORLINK_ACTORROOT, ZACTORLINK_ACTORROOT);
  zBodyBlendWithActor(body, 0.0f);
  EXPECT_FLOAT_EQ(body->force.x, 5000.0f);
}

TEST_F(ActorLinkTest, ActorRenderGeometryStandsWhereTheBodyStands) {
  ZRenderGeometry* render = zcRenderGeometryCreate(nullptr, ZRENDERTYPE_ACTOR, instance, nullptr, 0);
  ASSERT_NE(render, nullptr);
  const ZVector at{7, 1, -2, 1};
  zcBodySetPosition(body, &at, 3, 0);
  zQuaternionFromAnglesXYZ(&body->orientation, 0.0f, kPi, 0.0f);
  zcBodySetRenderGeometry(body, render);
  EXPECT_EQ(render->useCount, 1);
  EXPECT_FLOAT_EQ(instance->world.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(instance->world.m[3][2], -2.0f);
  // The node matrices were rebuilt too: the hand (1, 0, 2) turned half round.
  const ZVector h = WorldOf(instance, hand);
  EXPECT_NEAR(h.x, 7.0f - 1.0f, 1e-4f);
  EXPECT_NEAR(h.z, -2.0f - 2.0f, 1e-4f);
  ZRenderGeometry* back = nullptr;
  zcBodyRemoveRenderGeometry(body, &back);
  EXPECT_EQ(back, render);
  zcRenderGeometryDelete(render);
}

// A hierarchy of floors shaped like the model's node tree: "root" with the
// children "motion" and "arm".
assetkit::Bytes Hierarchy() {
  assetkit::CmesSubMesh top, motion, arm;
  top.geometry = motion.geometry = arm.geometry = Floor();
  top.children = {motion, arm};
  return assetkit::WriteCmesHierarchy({top});
}

TEST_F(ActorLinkTest, HierarchyMeshGeometryFollowsTheModelsNodes) {
  MeshImage image(Hierarchy());
  ASSERT_EQ(image.damage(), nullptr);
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_MESH, image.mesh(), 2.0f, 0, 0);
  ASSERT_NE(g, nullptr);
  auto* mesh = static_cast<ZCollisionMesh*>(zcGeometryData(g));
  instance->position = {0, 5, 0, 1};
  zcCollisionGeometryAttachModel(g, instance);
  ZCollisionMesh* top = zCollisionMeshFirstSubMesh(mesh);
  ASSERT_NE(top, nullptr);
  ZCollisionMesh* armMesh = zCollisionMeshNextSubMesh(zCollisionMeshChildSubMesh(top));
  ASSERT_NE(armMesh, nullptr);
  EXPECT_EQ(zCollisionMeshModelLink(armMesh), arm);
  EXPECT_FLOAT_EQ(zCollisionMeshField<ZMatrix>(armMesh, ZCMESH_MATRIX)->m[3][1], 5.0f);
  EXPECT_FLOAT_EQ(zCollisionMeshField<ZMatrix>(armMesh, ZCMESH_MATRIX)->m[3][2], 2.0f);
  // Sized by the instance's box (-1..1 on each axis): radius sqrt(3).
  EXPECT_NEAR(g->radius, std::sqrt(3.0f), 1e-5f);
  ZMatrix tensor;
  zcCollisionGeometryGetInertiaTensor(g, &tensor);
  EXPECT_NEAR(tensor.m[0][0], 0.4f * 2.0f * 3.0f, 1e-4f);  // solid sphere of radius |(2, 2, 2)| / 2

  // The walk moves the root to x = 5; a step of half a second follows it.
  Pose(5);
  zcCollisionMeshUpdateFromModel(mesh, 0.5f, nullptr);
  EXPECT_FLOAT_EQ(zCollisionMeshField<ZMatrix>(armMesh, ZCMESH_MATRIX)->m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(zCollisionMeshField<ZVector>(armMesh, ZCMESH_LINEARVELOCITY)->x, 10.0f);
  // A probe finds the arm's floor where the arm now is.
  ZContact c[4] = {};
  const ZShapeLine down{{5.5f, 5.5f, 2.5f, 1}, {5.5f, 4.0f, 2.5f, 1}};
  EXPECT_GE(zcCollideLineMesh(&down, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, c, 4), 1);
  zcCollisionGeometryAttachModel(g, nullptr);
  zcCollisionGeometryDelete(g);
}

// ---- The running engine ---------------------------------------------------------

TEST(RunningEngine, LipSyncMovesAFaceNodeAndTheListenerFollowsTheCamera) {
  // A runtime folder of its own, so that no other test's single-instance lock is met.
  char folder[] = "/tmp/zarnel_links_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_RUNTIME_DIR", folder, 1);
  zMakeCRCTable();  // zarRun's part of the start
  ASSERT_EQ(zarInit(nullptr, 32u << 20, ZINITFLAG_NOLOG), 1);
  std::vector<void*> blocks;
  auto adopt = [&](const assetkit::Bytes& bytes) {
    void* block = zkHeapAlloc(unsigned(bytes.size()), __FILE__, __LINE__, 0);
    std::memcpy(block, bytes.data(), bytes.size());
    blocks.push_back(block);
    return block;
  };
  const assetkit::Bytes image = atest::SmallTree().Build();
  ZActor* model = static_cast<ZActor*>(adopt(image));
  ASSERT_EQ(zaCheckActorImage(model, uint32_t(image.size())), nullptr);
  ZActorInstance* instance = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
  ASSERT_NE(instance, nullptr);
  ZNodeInstance* jaw = zaFindNode(instance->nodes, "hand");
  ASSERT_NE(jaw, nullptr);
  // A second of wide-open mouth after a closed first frame.
  assetkit::LipSyncDesc d;
  d.shapes.assign(60, 250);
  d.shapes[0] = 0;
  auto* data = static_cast<ZLipSync*>(adopt(assetkit::BuildLipSync(d)));
  ZLipSyncPlayer player;
  float angleScale = 1.0f, zero = 0.0f;
  uint32_t a, z;
  std::memcpy(&a, &angleScale, 4);
  std::memcpy(&z, &zero, 4);
  zInitLipSyncPlayer(&player, 0, 0, a, z, z, 0.0f, 0.0f, 0.0f, 25.0f, 1000.0f, 1000.0f);
  zAttachLipSync(data, jaw, &player);
  EXPECT_EQ(jaw->callback, zLipSyncNodeCallback);
  zaUpdateActorAnimation(instance, instance->nodes, 0.0f, nullptr);
  zaUpdateActorInstance(instance, 1);
  ZQuaternion closed;
  zaGetNodeWorldQuaternion(instance, jaw, &closed);
  // Later in the sound the jaw opens about x.
  player.startTime -= zkTicksPerSecond / 2;
  zaUpdateActorAnimation(instance, instance->nodes, 0.0f, nullptr);
  zaUpdateActorInstance(instance, 1);
  ZQuaternion open;
  zaGetNodeWorldQuaternion(instance, jaw, &open);
  EXPECT_NEAR(closed.x, 0.0f, 1e-6f);
  EXPECT_GT(std::fabs(open.x), 0.1f);
  EXPECT_EQ(zDetachLipSync(jaw, &player), 1);
  zaDeleteActorInstance(instance);
  for (void* b : blocks) zkHeapFree(b);

  // The running engine's sound listener stands at the display's camera; once
  // the engine has stopped, at the origin.
  zdViewState.cameraPosition = {1, 2, 3, 1};
  ZSoundListener listener;
  zsGetListener(&listener);
  EXPECT_EQ(listener.position.y, 2.0f);
  zarShutdown();
  zsGetListener(&listener);
  EXPECT_EQ(listener.position.y, 0.0f);
  zdViewState.cameraPosition = {0, 0, 0, 1};
}

}  // namespace
