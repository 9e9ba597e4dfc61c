// A rag doll built from generated simulation data and a generated actor's
// named nodes: it falls, lands and settles, and its actor follows it.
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

  // The rag doll's description: a sphere per limb, a ball joint at the middle of each bone.
  static assetkit::Bytes Description() {
    assetkit::SimulationDataDesc d;
    d.type = 1;
    d.name = "biped";
    d.geometry = {assetkit::SimSphere(8.0f, 5.0f)};
    for (const Limb& l : kLimbs) {
      assetkit::SimBody b;
      b.position = {l.x, l.y, 0, 1};
      b.childNode = assetkit::StringCRC(l.name);
      b.key = static_cast<std::int32_t>(&l - kLimbs);
      d.bodies.push_back(b);
    }
    for (int i = 1; i < kCount; ++i) {
      const Limb &l = kLimbs[i], &p = kLimbs[l.parent];
      assetkit::SimJoint j;
      j.type = ZJOINT_BALLANDSOCKET;
      j.body1 = l.parent;
      j.body2 = i;
      const float mx = 0.5f * (l.x + p.x), my = 0.5f * (l.y + p.y);
      j.anchor1 = {mx - p.x, my - p.y, 0, 1};
      j.anchor2 = {mx - l.x, my - l.y, 0, 1};
      j.key = 100 + i;
      d.joints.push_back(j);
    }
    return assetkit::BuildSimulationData(d);
  }

  void Run(bool withActor);

  void* block_ = nullptr;
  ZActorInstance* actor_ = nullptr;
};

// Without an actor the description alone makes the rag doll.
TEST_F(RagdollTest, FallsLandsAndSettles) { Run(false); }

// From the actor's named nodes: every limb finds its node, and the rag doll stands where the actor stands.
TEST_F(RagdollTest, BuiltOnTheActorsNodes) { Run(true); }

void RagdollTest::Run(bool withActor) {
  const assetkit::Bytes bytes = Description();
  std::vector<std::uint32_t> image((bytes.size() + 3) / 4);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  ClearLog();
  ZSimulationSystem* s = zcSystemCreate(nullptr, image.data(), ZSYSFLAG_NOSELFCOLLISION, 1.0f, withActor ? actor_ : nullptr, 0, nullptr,
                                        static_cast<std::uint32_t>(bytes.size()));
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
  float lowest = 1e9f;
  for (int frame = 0; frame < 360; ++frame) {
    StepFrames(sim, 1);
    lowest = std::fmin(lowest, s->bodies[0]->position.y);
  }
  ASSERT_TRUE(AllFinite(sim));
  // It fell, landed on the ground and came to rest there.
  for (int i = 0; i < kCount; ++i) {
    EXPECT_GT(s->bodies[i]->position.y, 2.0f) << kLimbs[i].name;
    EXPECT_LT(s->bodies[i]->position.y, 60.0f) << kLimbs[i].name;
    EXPECT_LT(Len2Of(s->bodies[i]->velocity), 30.0f * 30.0f) << kLimbs[i].name;
  }
  // The limbs stay close together (the landing still squeezes the soft joints, so
  // only a loose bound holds): no limb is further from its parent than two bones.
  for (int i = 1; i < kCount; ++i) {
    const ZBody *a = s->bodies[kLimbs[i].parent], *b = s->bodies[i];
    const float bone = std::hypot(kLimbs[i].x - kLimbs[kLimbs[i].parent].x, kLimbs[i].y - kLimbs[kLimbs[i].parent].y);
    EXPECT_LT(std::sqrt(Len2Of(Diff(a->position, b->position))), 2.0f * bone) << kLimbs[i].name;
  }
  // With the get-up behaviour on, the resting contact with the ground counts as a landing
  // (a long settling time keeps it lying).
  const ZRagdollGetUpParams getUp = {40.0f, 1.6f, 1.0e6f, 100.0f, 0, 0, 0};
  zcRagdollSetGetUp(s, &getUp);
  EXPECT_EQ(zcSystemEnable(s), kCount);
  StepFrames(sim, 2);
  auto* ragdoll = reinterpret_cast<ZRagdollSystem*>(s);
  EXPECT_EQ(ragdoll->getUpState, 1);  // the landing was noticed
  EXPECT_EQ(s->animType, withActor ? 2 : 6);
  EXPECT_GT(ragdoll->getUpTimer, 90.0f);
  // Once settled it gets up: the actor takes the bodies over.
  zRagdollCheckGetUp(s, 200.0f);
  EXPECT_EQ(ragdoll->getUpState, 2);
  EXPECT_EQ(s->animType, withActor ? 0 : 6);
  if (withActor) {
    EXPECT_TRUE(zcBodyActorLink(s->bodies[3])->flags & ZACTORLINK_ACTORDRIVEN);
  }
  zcSystemDelete(s);
  zcSimulationDestroy(sim);
}

}  // namespace
