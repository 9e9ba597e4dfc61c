// A rag doll built from generated simulation data and a generated actor's
// named nodes: it falls, lands and settles with its joints holding, its actor
// follows it, and once it lies still the actor gets up.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "physics_support.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/simd_writer.h"

namespace {

struct Limb {
  const char* name;
  int parent;  // index into the table, -1 for the root
  float x, y;  // rest position in actor space
};
// Eleven limbs, ten joints (each limb to its parent).
const Limb kLimbs[] = {
    {"pelvis", -1, 0, 100},  {"chest", 0, 0, 130},    {"head", 1, 0, 160},     {"upperarm_l", 1, -25, 130},
    {"forearm_l", 3, -50, 130}, {"upperarm_r", 1, 25, 130}, {"forearm_r", 5, 50, 130}, {"thigh_l", 0, -10, 70},
    {"shin_l", 7, -10, 35},  {"thigh_r", 0, 10, 70},  {"shin_r", 9, 10, 35},
};
constexpr int kCount = sizeof kLimbs / sizeof kLimbs[0];

float Len2Of(const ZVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
ZVector Diff(const ZVector& a, const ZVector& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }

class RagdollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zMakeCRCTable();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    ASSERT_EQ(zaInitActorModule(), 1);
    assetkit::ActrWriter w;
    int index[kCount];
    for (int i = 0; i < kCount; ++i) {
      assetkit::ActrNode node;
      node.name = kLimbs[i].name;
      const int p = kLimbs[i].parent;
      const float px = p < 0 ? 0.0f : kLimbs[p].x, py = p < 0 ? 0.0f : kLimbs[p].y;
      node.position = assetkit::ActrKeyTrack::Constant(kLimbs[i].x - px, kLimbs[i].y - py, 0);
      index[i] = w.AddNode(node, p < 0 ? -1 : index[p]);
    }
    w.AddSegment({"still", 0, 10 << 10, 0});
    w.AddSegment({"getup_front", 0, 4 << 10, 0});
    w.AddSegment({"getup_back", 2 << 10, 6 << 10, 0});
    w.SetBounds({-60, 0, -20}, {60, 180, 20});
    const assetkit::Bytes image = w.Build();
    block_ = zkHeapAlloc(static_cast<unsigned>(image.size() + 1), "ragdoll test", __LINE__, 0);
    std::memcpy(block_, image.data(), image.size());
    const char* bad = zaCheckActorImage(block_, static_cast<std::uint32_t>(image.size()));
    ASSERT_EQ(bad, nullptr) << bad;
    actor_ = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block_), 2, __FILE__, __LINE__);
    ASSERT_NE(actor_, nullptr);
    actor_->position = V(0, 200.0f, 0);
  }
  void TearDown() override {
    if (actor_) zaDeleteActorInstance(actor_);
    zkHeapFree(block_);
    zaShutdownActorModule();
    zShutdownEvents();
  }

  // The rag doll's description: a sphere per limb at its node, a ball joint at
  // each limb's node, so each bone keeps its length while the limb swings.
  // rootParent: the name CRC of a second node for the pelvis's link, 0 for none.
  static assetkit::Bytes Description(std::uint32_t rootParent = 0) {
    assetkit::SimulationDataDesc d;
    d.type = 1;
    d.name = "biped";
    d.geometry = {assetkit::SimSphere(8.0f, 5.0f)};
    for (const Limb& l : kLimbs) {
      assetkit::SimBody b;
      b.position = {l.x, l.y, 0, 1};
      b.childNode = assetkit::StringCRC(l.name);
      b.key = static_cast<std::int32_t>(&l - kLimbs);
      if (d.bodies.empty()) b.parentNode = rootParent;
      d.bodies.push_back(b);
    }
    for (int i = 1; i < kCount; ++i) {
      const Limb &l = kLimbs[i], &p = kLimbs[l.parent];
      assetkit::SimJoint j;
      j.type = ZJOINT_BALLANDSOCKET;
      j.body1 = l.parent;
      j.body2 = i;
      j.anchor1 = {l.x - p.x, l.y - p.y, 0, 1};
      j.anchor2 = {0, 0, 0, 1};
      j.key = 100 + i;
      d.joints.push_back(j);
    }
    return assetkit::BuildSimulationData(d);
  }

  ZSimulationSystem* Create(bool withActor, std::uint32_t rootParent = 0) {
    const assetkit::Bytes bytes = Description(rootParent);
    image_.assign((bytes.size() + 3) / 4, 0);
    std::memcpy(image_.data(), bytes.data(), bytes.size());
    return zcSystemCreate(nullptr, image_.data(), ZSYSFLAG_NOSELFCOLLISION, 1.0f, withActor ? actor_ : nullptr, 0,
                          nullptr, static_cast<std::uint32_t>(bytes.size()));
  }
  void Run(bool withActor);

  // The largest distance between the two anchor points of a joint.
  static float WorstGap(ZSimulationSystem* s) {
    float gap = 0.0f;
    for (int i = 0; i < s->jointCount; ++i) {
      ZVector a0, a1;
      zcJointGetAnchor(s->joints[i], &a0, 0, 0);
      zcJointGetAnchor(s->joints[i], &a1, 1, 0);
      gap = std::fmax(gap, std::sqrt(Len2Of(Diff(a0, a1))));
    }
    return gap;
  }
  // The largest difference of a bone's length (parent limb to limb) from its rest length.
  static float WorstBone(ZSimulationSystem* s) {
    float worst = 0.0f;
    for (int i = 1; i < kCount; ++i) {
      const Limb &l = kLimbs[i], &p = kLimbs[l.parent];
      const float rest = std::hypot(l.x - p.x, l.y - p.y);
      const float now = std::sqrt(Len2Of(Diff(s->bodies[l.parent]->position, s->bodies[i]->position)));
      worst = std::fmax(worst, std::fabs(now - rest));
    }
    return worst;
  }
  static float Lowest(ZSimulationSystem* s) {
    float lowest = 1e9f;
    for (int i = 0; i < kCount; ++i) lowest = std::fmin(lowest, s->bodies[i]->position.y);
    return lowest;
  }

  void* block_ = nullptr;
  ZActorInstance* actor_ = nullptr;
  std::vector<std::uint32_t> image_;
};

// Without an actor the description alone makes the rag doll.
TEST_F(RagdollTest, FallsLandsAndSettles) { Run(false); }

// From the actor's named nodes: every limb finds its node, and the rag doll stands where the actor stands.
TEST_F(RagdollTest, BuiltOnTheActorsNodes) { Run(true); }

void RagdollTest::Run(bool withActor) {
  ClearLog();
  ZSimulationSystem* s = Create(withActor);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(LogText().find("Unable to match"), std::string::npos) << LogText();
  EXPECT_EQ(s->type, ZSYSTEM_BIPED);
  EXPECT_STREQ(zSystemTypeNames[s->type], "Biped (Ragdoll)");
  ASSERT_EQ(s->bodyCount, kCount);
  ASSERT_EQ(s->jointCount, kCount - 1);
  EXPECT_NE(s->fastConstraints, nullptr);
  EXPECT_TRUE(s->flags & ZSYSFLAG_SYSTEMHANDLESJOINTS);
  EXPECT_TRUE(s->joints[0]->flags & ZJOINTFLAG_NOCONSTRAINTSOLVER);
  EXPECT_TRUE(s->joints[8]->flags & ZJOINTFLAG_SYSTEMJOINT);
  EXPECT_FALSE(s->joints[9]->flags & ZJOINTFLAG_SYSTEMJOINT);
  EXPECT_FLOAT_EQ(s->joints[0]->friction1, 45.0f);
  // The limbs wake together: their rest links make one ring.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(zcBodyRestNext(s->bodies[i]), s->bodies[(i + 1) % kCount]);
  if (withActor) {
    // Placed where the actor stands: the pelvis 100 above the actor's origin at 200.
    EXPECT_NEAR(s->bodies[0]->position.y, 300.0f, 0.5f);
    for (int i = 0; i < kCount; ++i) {
      const ZActorLink* link = zcBodyActorLink(s->bodies[i]);
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(link->node1, zaFindNode(actor_->nodes, kLimbs[i].name)) << kLimbs[i].name;
      EXPECT_TRUE(link->flags & ZACTORLINK_DRIVEACTOR);
    }
    EXPECT_TRUE(zcBodyActorLink(s->bodies[0])->flags & ZACTORLINK_ACTORROOT);
  } else {
    EXPECT_NEAR(s->bodies[0]->position.y, 100.0f, 0.5f);
  }

  ZSimulation* sim = GameSimulation(-1, 0, 100, 40);
  AddGround(sim);
  zcSimulationAddSystem(sim, s, nullptr);
  EXPECT_EQ(sim->jointCount, 0);  // the rag doll solves its own joints
  // Through the fall, the landing (the shins hit the ground at several metres a
  // second) and the collapse the joints give a little and close again.
  float gap = 0.0f, lowest = 1e9f;
  for (int frame = 0; frame < 360; ++frame) {
    StepFrames(sim, 1);
    gap = std::fmax(gap, WorstGap(s));
    lowest = std::fmin(lowest, Lowest(s));
  }
  ASSERT_TRUE(AllFinite(sim));
  EXPECT_LT(gap, 3.0f);
  // The limbs are spheres of radius 8: the landing presses them into the floor
  // (the contacts are springs), none goes through.
  EXPECT_GT(lowest, -8.0f);
  // It came to rest on the ground, all of it asleep at once, with every bone at its length.
  for (int i = 0; i < kCount; ++i) {
    EXPECT_GT(s->bodies[i]->position.y, 6.5f) << kLimbs[i].name;
    EXPECT_LT(s->bodies[i]->position.y, 60.0f) << kLimbs[i].name;
    EXPECT_TRUE(s->bodies[i]->state & ZBODYSTATE_DISABLED) << kLimbs[i].name;
  }
  EXPECT_LT(WorstGap(s), 1.0f);
  EXPECT_LT(WorstBone(s), 1.0f);
  if (withActor) {
    // The actor's limbs went with the bodies: every node is where its body lies.
    zaUpdateActorInstanceRigid(actor_, 1);
    for (int i = 0; i < kCount; ++i) {
      ZVector at;
      zaNodePointToWorld(actor_, zaFindNode(actor_->nodes, kLimbs[i].name), &at, nullptr);
      EXPECT_LT(std::sqrt(Len2Of(Diff(at, s->bodies[i]->position))), 1.0f) << kLimbs[i].name;
    }
  }
  // Woken again it stays where it lies.
  EXPECT_EQ(zcSystemEnable(s), kCount);
  StepFrames(sim, 30);
  EXPECT_LT(WorstGap(s), 1.0f);
  EXPECT_LT(WorstBone(s), 1.0f);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// The system is placed by its root body's node: the first node of its link,
// or the second (the skeleton's bone) when the model is soft-skinned.
TEST_F(RagdollTest, RootOffsetsComeFromThePosedNode) {
  const struct {
    const char* name;
    bool softSkin;
    float nodeY;  // the posed node's height in the actor's rest pose
  } cases[] = {{"rigid model: node 1 (pelvis)", false, 100.0f}, {"soft-skinned model: node 2 (chest)", true, 130.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actor_->model->flags = c.softSkin ? actor_->model->flags | ZACTORFLAG_SOFTSKIN
                                      : actor_->model->flags & ~std::uint32_t{ZACTORFLAG_SOFTSKIN};
    ZSimulationSystem* s = Create(true, assetkit::StringCRC("chest"));
    actor_->model->flags &= ~std::uint32_t{ZACTORFLAG_SOFTSKIN};
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(zcBodyActorLink(s->bodies[0])->node2, zaFindNode(actor_->nodes, "chest"));
    EXPECT_NEAR(s->rootNodeOffset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s->rootNodeOffset.y, c.nodeY, 1e-3f);
    // The pelvis body was built at 100 in the rest pose.
    EXPECT_NEAR(s->rootBodyOffset.y, 100.0f - c.nodeY, 1e-3f);
    zcSystemDelete(s);
  }
}

// The actor's origin lies the root node's offset from its node, turned the way
// the actor faces, which after a get-up need not be the stored orientation.
TEST_F(RagdollTest, OriginTurnsWithTheActor) {
  ZSimulationSystem* s = Create(true);
  ASSERT_NE(s, nullptr);
  ZVector upright;
  zcSystemGetPosition(s, &upright, 0);
  EXPECT_NEAR(upright.y, 200.0f, 0.5f);
  // Turned upside down, the actor's origin is 100 above its pelvis node instead of below.
  actor_->orientation = {1.0f, 0.0f, 0.0f, 0.0f};
  ZVector turned;
  zcSystemGetPosition(s, &turned, 0);
  EXPECT_NEAR(turned.x, upright.x, 1e-3f);
  EXPECT_NEAR(turned.y, upright.y + 2.0f * s->rootNodeOffset.y, 1e-2f);
  EXPECT_NEAR(turned.z, upright.z, 1e-3f);
  actor_->orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  zcSystemDelete(s);
}

// Get-up: a rag doll dropped on its back notices the landing on the floor, and
// once settled the actor turns to face the way the body lies and plays the
// get-up animation for that side; when it ends the rag doll is idle again.
TEST_F(RagdollTest, GetsUpWithTheActorsAnimation) {
  ZSimulationSystem* s = Create(true);
  ASSERT_NE(s, nullptr);
  // Lying on its back: the pelvis's z axis turned to point up, 20 above the floor.
  ZQuaternion back;
  zQuaternionFromAnglesXYZ(&back, 1.5707964f, 0.0f, 0.0f);
  ASSERT_EQ(zcSystemSetOrientation(s, &back, 0), 1);
  ASSERT_GT(s->bodies[0]->orientationMatrix.m[2][1], 0.99f);  // the body's z axis (row vectors)
  ZVector p = s->bodies[0]->position;
  p.y = 20.0f;
  ASSERT_EQ(zcSystemSetPosition(s, &p, 1), 1);
  const ZAnimSegment* front = zaFindAnimSegmentByName(actor_, "getup_front");
  const ZAnimSegment* backUp = zaFindAnimSegmentByName(actor_, "getup_back");
  ASSERT_TRUE(front && backUp);
  const ZRagdollGetUpParams getUp = {40.0f, 0.6f, 1.0e6f, 0.5f, front, backUp, 0};
  zcRagdollSetGetUp(s, &getUp);
  auto* ragdoll = reinterpret_cast<ZRagdollSystem*>(s);
  EXPECT_EQ(ragdoll->getUpEnabled, 1);
  EXPECT_FLOAT_EQ(ragdoll->getUpTimer, 0.5f);

  ZSimulation* sim = GameSimulation(-1, 0, 100, 40);
  AddGround(sim);
  zcSimulationAddSystem(sim, s, nullptr);
  int landed = -1, gotUp = -1;
  for (int frame = 0; frame < 240 && gotUp < 0; ++frame) {
    StepFrames(sim, 1);
    if (landed < 0 && ragdoll->getUpState == 1) {
      landed = frame;
      // On landing the physics still moves the bodies; the actor is posed at the
      // start of the get-up animation for lying on its back.
      EXPECT_EQ(s->animType, 2);
      const ZAnimSegment* current = nullptr;
      EXPECT_EQ(zaGetNodeCurrentAnimation(actor_, actor_->nodes, 0, &current), 0);
    }
    if (ragdoll->getUpState == 2) gotUp = frame;
  }
  ASSERT_GE(landed, 0);
  ASSERT_GE(gotUp, 0);
  // Not before the settling time has run out.
  EXPECT_GE(gotUp - landed, 0.5f * 60.0f - 1.0f);
  EXPECT_EQ(s->animType, 0);
  EXPECT_TRUE(zcBodyActorLink(s->bodies[3])->flags & ZACTORLINK_ACTORDRIVEN);
  EXPECT_FALSE(s->joints[1]->flags & ZJOINTFLAG_ACTIVE);  // the hook no longer steps the rag doll
  // The actor stands turned about the vertical only, playing the back get-up once.
  ZMatrix m;
  zMatrixFromQuaternion(&m, &actor_->orientation);
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-4f);
  const ZAnimSegment* playing = nullptr;
  ASSERT_EQ(zaGetNodeCurrentAnimation(actor_, actor_->nodes, 0, &playing), 1);
  EXPECT_EQ(playing, backUp);
  // A second check while getting up starts nothing again.
  zRagdollCheckGetUp(s, 1.0f);
  EXPECT_EQ(ragdoll->getUpState, 2);
  // The animation runs out: the rag doll is idle, ready for the next fall.
  for (int i = 0; i < 20 && ragdoll->getUpState == 2; ++i) zaUpdateActorAnimation(actor_, actor_->nodes, 1.0f, nullptr);
  EXPECT_EQ(ragdoll->getUpState, 0);
  zcRagdollSetGetUp(s, nullptr);
  EXPECT_EQ(ragdoll->getUpEnabled, 0);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

}  // namespace

namespace {

// Under quick disabling a rag doll that lies still on the ground rests as a
// whole (bodies in a system are never put to rest one by one).
TEST_F(RagdollTest, QuickDisablingRestsTheWholeRagdoll) {
  ZSimulationSystem* s = Create(false);
  ASSERT_NE(s, nullptr);
  ZSimulation* sim = GameSimulation(-1, ZSIMCREATE_QUICKAUTOBODYDISABLING, 100, 40);
  AddGround(sim);
  zcSimulationAddSystem(sim, s, nullptr);
  bool anyAlone = false;
  for (int frame = 0; frame < 600; ++frame) {
    StepFrames(sim, 1);
    int resting = 0;
    for (int i = 0; i < kCount; ++i) resting += (s->bodies[i]->state & ZBODYSTATE_DISABLED) ? 1 : 0;
    anyAlone = anyAlone || (resting != 0 && resting != kCount);
  }
  EXPECT_FALSE(anyAlone);  // all at once or none
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(s->bodies[i]->state & ZBODYSTATE_DISABLED) << kLimbs[i].name;
  zcSimulationRemoveSystem(sim, s);
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

// With a filter body only the limbs at or below its node change their drive.
TEST_F(RagdollTest, AnimationDriveOfOneLimbAndBelow) {
  ZSimulationSystem* s = Create(true);
  ASSERT_NE(s, nullptr);
  ZBody* upperArm = s->bodies[3];  // upperarm_l; forearm_l (4) hangs below it
  zcSystemSetAnimType(s, 0, upperArm);
  for (int i = 0; i < kCount; ++i) {
    const bool below = i == 3 || i == 4;
    const ZActorLink* link = zcBodyActorLink(s->bodies[i]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ((link->flags & ZACTORLINK_ACTORDRIVEN) != 0, below) << kLimbs[i].name;
  }
  for (int i = 0; i < s->jointCount; ++i) {
    const bool below = s->joints[i]->body2 == s->bodies[3] || s->joints[i]->body2 == s->bodies[4];
    EXPECT_EQ((s->joints[i]->flags & ZJOINTFLAG_ACTIVE) == 0, below) << i;
  }
  // Handing everything back to physics: every limb and joint again.
  zcSystemSetAnimType(s, 6, nullptr);
  for (int i = 0; i < kCount; ++i) EXPECT_FALSE(zcBodyActorLink(s->bodies[i])->flags & ZACTORLINK_ACTORDRIVEN);
  for (int i = 0; i < s->jointCount; ++i) EXPECT_TRUE(s->joints[i]->flags & ZJOINTFLAG_ACTIVE) << i;
  zcSystemDelete(s);
}

}  // namespace
