// Actor instances: creation and deletion, node trees and their matrices,
// flags and visibility, drawing's alpha rule.
#include <cmath>

#include "actor_test_support.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

using namespace assetkit;

namespace {

// Builds small models in memory, creates instances of them and checks the node trees that result.
// An instance is first created, then posed by sampling or by hand, and zaUpdateActorInstance must
// run before node matrices, positions or skinning rows are read. The later tests cover node flags,
// which can be applied to a node alone or with its descendants, and the alpha and view rules that
// decide whether an instance is drawn.
class InstanceTest : public atest::ActorTest {};

// Ignores w. A failure is reported at a line in this helper, so the text has to tell which call it
// came from.
void ExpectPoint(const ZVector& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-3f) << what;
  EXPECT_NEAR(v.y, y, 1e-3f) << what;
  EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

TEST_F(InstanceTest, CreationMirrorsTheTreeAndDeletionReturnsEveryBlock) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  // Taken after the model is built, so the later comparisons count the instance's blocks alone.
  const unsigned before = zkHeapGetUsed();

  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 4, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->flags, ZINSTANCEFLAG_ALLOCATED);
  EXPECT_EQ(inst->skinning, nullptr) << "no bones, no skinning matrices";
  EXPECT_EQ(inst->alpha, 255);
  EXPECT_EQ(inst->renderMode[0], 1);
  EXPECT_EQ(inst->segmentCount, 2u);
  ZNodeInstance* hand = zaFindNode(inst->nodes, "hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->parent, zaFindNode(inst->nodes, "arm"));
  EXPECT_EQ(hand->parent->parent, inst->nodes);
  EXPECT_EQ(inst->motionNode, zaFindNode(inst->nodes, "motion"));
  EXPECT_EQ(zaFindNode(inst->nodes, "foot"), nullptr);
  EXPECT_EQ(hand->eventCount, 3);
  EXPECT_EQ(hand->previousChannel, 255);
  EXPECT_EQ(hand->channelCount, 4);
  // The children ring: motion, arm, back to motion.
  ZNodeInstance* motion = inst->nodes->firstChild;
  // With just two children, two steps forward return to the start, and next and previous are the
  // same node.
  EXPECT_EQ(motion->next->next, motion);
  EXPECT_EQ(motion->previous, motion->next);
  zaDeleteActorInstance(inst);
  EXPECT_EQ(zkHeapGetUsed(), before);

  // A caller's record: only the node block is allocated.
  ZActorInstance mine;
  ASSERT_EQ(zaCreateActorInstance(&mine, model, 2, __FILE__, __LINE__), &mine);
  EXPECT_EQ(mine.flags, 0);
  // The record lacks ZINSTANCEFLAG_ALLOCATED, so the deletion must give back the node block and
  // leave the record itself to the caller.
  zaDeleteActorInstance(&mine);
  EXPECT_EQ(zkHeapGetUsed(), before);
}

TEST_F(InstanceTest, ChildrenFollowTheirParentsWithoutInheritingScale) {
  ActrWriter w = atest::SmallTree();
  ActrNode rider;
  rider.name = "rider";
  rider.position = ActrKeyTrack::Constant(0, 0, 5);
  w.AddNode(rider, 1);  // under "motion"
  ZActor* model = Adopt(w.Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  ZNodeInstance* arm = zaFindNode(inst->nodes, "arm");
  ZNodeInstance* hand = zaFindNode(inst->nodes, "hand");

  // Frames are fixed point with ten fraction bits, so frame 5 is 5 << 10 = 5120.
  zaSetNodeAnimationFrame(inst, nullptr, 5 << 10, 1);
  // Set after the sampling and before the update, so the matrices are built from this scale.
  arm->pose.scale = {2, 2, 2, 1};
  inst->position = {10, 0, 0, 1};
  inst->scale = {2, 2, 2, 1};
  zaUpdateActorInstance(inst, 0x01);

  ZVector p;
  zaGetNodePosition(inst, inst->nodes, &p);
  ExpectPoint(p, 5, 0, 0, "root sampled at frame 5");
  // The arm stands at (5, 0, 2) and the hand is offset by (1, 0, 0). The arm's scale doubles that
  // offset, giving x = 5 + 2 * 1 = 7, while z stays 2.
  zaGetNodePosition(inst, hand, &p);
  ExpectPoint(p, 7, 0, 2, "the arm's scale moves the hand but does not stretch it");
  EXPECT_NEAR(hand->matrix.m[0][0], 1.0f, 1e-5f);
  // With a null point the node's origin is converted: (7, 0, 2) times the instance scale 2 is (14,
  // 0, 4), and the instance position adds 10 to x.
  zaNodePointToWorld(inst, hand, &p, nullptr);
  ExpectPoint(p, 24, 0, 4, "world: instance scale then translation");
  ZVector local = p;
  // Converts in place, so it works on a copy and p keeps the world position.
  zaWorldPointToNode(inst, hand, &local);
  ExpectPoint(local, 0, 0, 0, "back into the hand's space");

  // The root-motion node's children stand in the identity frame.
  zaGetNodePosition(inst, zaFindNode(inst->nodes, "rider"), &p);
  ExpectPoint(p, 0, 0, 5, "rider ignores the root and motion nodes");
  zaDeleteActorInstance(inst);
}

TEST_F(InstanceTest, SkinBonesFillTheirSkinningSlot) {
  ActrWriter w;
  ActrNode bone;
  bone.name = "bone";
  bone.type = 1;
  bone.boneIndex = 1;
  bone.position = ActrKeyTrack::Constant(3, 4, 5);
  bone.inverseBind[12] = -1;  // bind translation (-1, 0, 0)
  w.AddNode(bone);
  // The count must exceed the highest bone index, here 1, or the model is refused. Slot 0 stays
  // without a bone.
  w.SetBoneCount(2);
  ZActor* model = Adopt(w.Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(inst->skinning, nullptr);
  // The slot combines the inverse bind with the bone's matrix: (-1, 0, 0) and (3, 4, 5) give the
  // translation (2, 4, 5).
  zaUpdateActorInstance(inst, 0x01);
  // Transposed rows: the translation sits in the fourth column.
  EXPECT_NEAR(inst->skinning[1][0][3], 2.0f, 1e-5f);
  EXPECT_NEAR(inst->skinning[1][1][3], 4.0f, 1e-5f);
  EXPECT_NEAR(inst->skinning[1][2][3], 5.0f, 1e-5f);
  EXPECT_NEAR(inst->skinning[1][0][0], 1.0f, 1e-5f);
  zaDeleteActorInstance(inst);
}

TEST_F(InstanceTest, FlagsAndVisibility) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  ZNodeInstance* arm = zaFindNode(inst->nodes, "arm");
  ZNodeInstance* hand = zaFindNode(inst->nodes, "hand");

  // Sets 0x20 and clears 0x1. Masking with 0x21 looks at both bits at once, and the arm's result
  // shows that 0x1 is set from creation.
  zaSetNodeFlags(inst, nullptr, 0x20, 0x1, 0);
  EXPECT_EQ(inst->nodes->flags & 0x21, 0x20) << "null node: the roots";
  EXPECT_EQ(arm->flags & 0x21, 0x1) << "without children the roots only";
  zaSetNodeFlags(inst, arm, 0x20, 0, 1);
  EXPECT_TRUE(hand->flags & 0x20);

  zaSetNodeVisibilityBits(arm, 1, 0x7000);
  EXPECT_EQ(hand->flags & ZNODEFLAG_VISIBILITY, 0x7000);
  // For the arm 0x7000 without 0x1000 leaves 0x6000.
  zaClearNodeVisibilityBits(arm, 1, 0x1000);
  EXPECT_EQ(arm->flags & ZNODEFLAG_VISIBILITY, 0x6000) << "the node loses only the bit asked";
  EXPECT_EQ(hand->flags & ZNODEFLAG_VISIBILITY, 0) << "descendants lose all three";
  zaDeleteActorInstance(inst);
}

TEST_F(InstanceTest, TranslucentInstancesDrawOnlyInTheThirdClass) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  // Marked as in view by hand, so that the alpha value alone decides the next two draws.
  inst->viewResult = 1;
  inst->alpha = 254;
  EXPECT_EQ(zaDrawActorInstance(inst, 0x1, 0), 0);
  EXPECT_EQ(zaDrawActorInstance(inst, 0x4, 0), 1);
  EXPECT_EQ(zaGetGlobalAlpha(), 256) << "the global alpha comes back";
  // Opaque again, so the refusal below comes from the view result, which flag 0x2 makes the draw
  // consult.
  inst->alpha = 255;
  inst->viewResult = 0;
  EXPECT_EQ(zaDrawActorInstance(inst, 0x1, 0x2), 0) << "outside at the last test";
  // Without a device the debug box draws nothing and leaves lighting as it was.
  const uint32_t lighting = zdGetRenderState(3, nullptr);
  zaDrawActorBounds(inst, 255, 0, 0, 128);
  EXPECT_EQ(zdGetRenderState(3, nullptr), lighting);
  zaDeleteActorInstance(inst);
}

}  // namespace
