// Tables for the actor module's arithmetic: aiming, the rigid update, N-way
// frame mixes, synced blends, and copying or taking another node's channels.
#include <cmath>
#include <cstring>

#include "actor_test_support.h"
#include "engine/kernel/zmaths.h"

namespace {

constexpr float kPi = 3.14159265f;

class ActorArithmetic : public atest::ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    model = Adopt(atest::SmallTree().Build());
    ASSERT_NE(model, nullptr);
    inst = zaCreateActorInstance(nullptr, model, 4, __FILE__, __LINE__);
    ASSERT_NE(inst, nullptr);
    root = zaFindNode(inst->nodes, "root");
    arm = zaFindNode(inst->nodes, "arm");
    hand = zaFindNode(inst->nodes, "hand");
    ASSERT_TRUE(root && arm && hand);
    zaSetNodeAnimationFrame(inst, root, 0, 1);
    zaUpdateActorInstance(inst, 1);
  }
  void TearDown() override {
    zaDeleteActorInstance(inst);
    ActorTest::TearDown();
  }
  // The node's forward axis (-z) in world space, after its matrix was rebuilt.
  ZVector Forward(const ZNodeInstance* n) const {
    ZMatrix w;
    zaNodeMatrixToWorld(inst, n, &w);
    return {-w.m[2][0], -w.m[2][1], -w.m[2][2], 0};
  }
  ZActor* model = nullptr;
  ZActorInstance* inst = nullptr;
  ZNodeInstance *root = nullptr, *arm = nullptr, *hand = nullptr;
};

ZVector Unit(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  return {x / l, y / l, z / l, 0};
}

TEST_F(ActorArithmetic, AimTurnsTheNodesForwardAxisTowardsTheTarget) {
  struct Case {
    const char* name;
    ZVector direction;  // from the arm (world (0, 0, 2)) to the target
    float min1, max1, offset1, min2, max2, offset2;
    ZVector forward;  // expected
  };
  const float open = 10.0f;
  const Case cases[] = {
      {"ahead", {0, 0, -5, 0}, -open, open, 0, -open, open, 0, {0, 0, -1, 0}},
      {"right", {5, 0, 0, 0}, -open, open, 0, -open, open, 0, Unit(1, 0, 0)},
      {"left and ahead", {-3, 0, -3, 0}, -open, open, 0, -open, open, 0, Unit(-1, 0, -1)},
      {"up and ahead", {0, 4, -4, 0}, -open, open, 0, -open, open, 0, Unit(0, 1, -1)},
      // The yaw is measured against the whole distance, not its level part, so
      // a target off both axes is reached only along one of them.
      {"down and right", {4, -4, 0, 0}, -open, open, 0, -open, open, 0, {0.5f, -std::sqrt(0.5f), -0.5f, 0}},
      {"behind", {0, 0, 7, 0}, -open, open, 0, -open, open, 0, {0, 0, 1, 0}},
      // Pitch limited to 0.5 rad, yaw to a quarter turn.
      {"pitch clamped", {0, 5, 0, 0}, -0.5f, 0.5f, 0, -open, open, 0, {0, std::sin(0.5f), -std::cos(0.5f), 0}},
      {"yaw clamped", {0, 0, 7, 0}, -open, open, 0, -kPi / 2, kPi / 2, 0, Unit(1, 0, 0)},
      // An offset added to the yaw: straight ahead turns by it.
      {"yaw offset", {0, 0, -5, 0}, -open, open, 0, -open, open, kPi / 2, Unit(1, 0, 0)},
  };
  for (const Case& c : cases) {
    arm->pose.orientation = {0, 0, 0, 1};
    const ZVector target{c.direction.x, c.direction.y, c.direction.z + 2.0f, 1};
    zaAimNodeAt(inst, arm, &target, c.min1, c.max1, c.offset1, c.min2, c.max2, c.offset2, 1.0f, 1);
    const ZVector f = Forward(arm);
    EXPECT_NEAR(f.x, c.forward.x, 1e-4f) << c.name;
    EXPECT_NEAR(f.y, c.forward.y, 1e-4f) << c.name;
    EXPECT_NEAR(f.z, c.forward.z, 1e-4f) << c.name;
    EXPECT_NE(arm->flags & ZNODEFLAG_ORIENTATIONCHANGED, 0) << c.name;
  }
  // A half blend turns half way; a target on the node itself changes nothing.
  arm->pose.orientation = {0, 0, 0, 1};
  const ZVector right{5, 0, 2, 1};
  zaAimNodeAt(inst, arm, &right, -open, open, 0, -open, open, 0, 0.5f, 1);
  const ZVector half = Forward(arm);
  EXPECT_NEAR(half.x, std::sin(kPi / 4), 1e-3f);
  EXPECT_NEAR(half.z, -std::cos(kPi / 4), 1e-3f);
  const ZQuaternion before = arm->pose.orientation;
  const ZVector self{0, 0, 2, 1};
  zaAimNodeAt(inst, arm, &self, -open, open, 0, -open, open, 0, 1.0f, 1);
  EXPECT_EQ(std::memcmp(&before, &arm->pose.orientation, sizeof before), 0);
}

TEST_F(ActorArithmetic, LimitedAimActsOnlyOnAnOrientationChangedThisUpdate) {
  arm->pose.orientation = {0, 0, 0, 1};
  arm->flags &= uint16_t(~ZNODEFLAG_ORIENTATIONCHANGED);
  zaUpdateActorInstance(inst, 1);
  const ZVector right{5, 0, 2, 1};
  zaAimNodeAtLimited(inst, arm, &right, -1, 1, -kPi, kPi, 1.0f, 1);
  EXPECT_NEAR(Forward(arm).z, -1.0f, 1e-5f);  // untouched
  struct Case {
    const char* name;
    ZVector target;
    float max2;
    ZVector forward;
  };
  // The target is taken in the parent's space, from the parent's origin (the
  // root, at the world's origin here).
  const Case cases[] = {
      {"right", {5, 0, 0, 1}, kPi, Unit(1, 0, 0)},
      {"right, yaw limited", {5, 0, 0, 1}, kPi / 4, Unit(1, 0, -1)},
      {"ahead", {0, 0, -4, 1}, kPi, Unit(0, 0, -1)},
      {"behind and right", {5, 0, 5, 1}, kPi, Unit(1, 0, 1)},
  };
  for (const Case& c : cases) {
    arm->pose.orientation = {0, 0, 0, 1};
    arm->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
    zaAimNodeAtLimited(inst, arm, &c.target, -1, 1, -c.max2, c.max2, 1.0f, 1);
    const ZVector f = Forward(arm);
    EXPECT_NEAR(f.x, c.forward.x, 1e-4f) << c.name;
    EXPECT_NEAR(f.z, c.forward.z, 1e-4f) << c.name;
  }
}

// Aiming from an instance or a parent squashed flat has no inside to aim
// from: the node is left as it is, the instance's inverse is not marked valid
// (an earlier one would otherwise pass for it), and the log says so once.
TEST_F(ActorArithmetic, AimFromAPlacementWithoutAnInverseLeavesTheNode) {
  const ZVector right{5, 0, 2, 1};
  const ZQuaternion rest{0, 0, 0, 1};
  struct Case {
    const char* name;
    bool squashInstance;  // else the arm's parent
    const char* logged;
  };
  const Case cases[] = {
      {"instance squashed", true, "zaAimNodeAt instance: a placement that cannot be inverted"},
      {"parent squashed", false, "zaAimNodeAt parent node: a placement that cannot be inverted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zaUpdateActorInstance(inst, 1);
    ZNodeInstance* squashed = c.squashInstance ? nullptr : arm->parent;
    for (int repeat = 0; repeat < 2; ++repeat) {
      if (c.squashInstance) {
        inst->world.m[1][0] = inst->world.m[1][1] = inst->world.m[1][2] = 0.0f;
        inst->flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
      } else {
        ASSERT_NE(squashed, nullptr);
        squashed->matrix.m[2][0] = squashed->matrix.m[2][1] = squashed->matrix.m[2][2] = 0.0f;
      }
      arm->pose.orientation = rest;
      arm->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
      zaAimNodeAtLimited(inst, arm, &right, -1, 1, -kPi, kPi, 1.0f, 0);
      EXPECT_EQ(std::memcmp(&arm->pose.orientation, &rest, sizeof rest), 0);
      if (c.squashInstance) {
        EXPECT_FALSE(inst->flags & ZINSTANCEFLAG_INVERSEVALID);
      }
    }
    const size_t first = Log().find(c.logged);
    EXPECT_NE(first, std::string::npos) << Log();
    EXPECT_EQ(Log().find(c.logged, first + 1), std::string::npos) << "logged once";
  }
}

// An offset of any size is brought into range by whole turns: one so large
// that a step of a turn does not move it must still give an aim (it hung).
TEST_F(ActorArithmetic, AimOffsetsOfAnySizeEnd) {
  const ZVector ahead{0, 0, -3, 1};
  for (float offset : {1e9f, 1e30f, -1e30f}) {
    SCOPED_TRACE(offset);
    arm->pose.orientation = {0, 0, 0, 1};
    zaAimNodeAt(inst, arm, &ahead, -kPi, kPi, offset, -kPi, kPi, offset, 1.0f, 1);
    const ZQuaternion& q = arm->pose.orientation;
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  }
}

TEST_F(ActorArithmetic, RigidUpdateLeavesScaleOut) {
  struct Case {
    ZVector position, scale;
    float yaw;
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {1, 1, 1, 0}, 0},
      {{3, -1, 2, 1}, {2, 2, 2, 0}, 0},
      {{0, 5, 0, 1}, {3, 1, 0.5f, 0}, kPi / 2},
  };
  for (const Case& c : cases) {
    inst->position = c.position;
    inst->scale = c.scale;
    zQuaternionFromAnglesXYZ(&inst->orientation, 0, c.yaw, 0);
    zaUpdateActorInstanceRigid(inst, 1);
    ZVector h;
    zaNodePointToWorld(inst, hand, &h, nullptr);
    // The hand at (1, 0, 2) in the model, turned and moved, never scaled.
    ZMatrix turn;
    zMatrixFromQuaternion(&turn, &inst->orientation);
    const ZVector local{1, 0, 2, 1};
    ZVector expected;
    zMatrixTransformVector4(&expected, &turn, &local);
    EXPECT_NEAR(h.x, expected.x + c.position.x, 1e-4f) << c.yaw;
    EXPECT_NEAR(h.y, expected.y + c.position.y, 1e-4f) << c.yaw;
    EXPECT_NEAR(h.z, expected.z + c.position.z, 1e-4f) << c.yaw;
    EXPECT_FLOAT_EQ(inst->world.m[0][0] * inst->world.m[0][0] + inst->world.m[0][2] * inst->world.m[0][2], 1.0f);
  }
  // A frozen instance is left alone; the off-screen flag is cleared.
  inst->flags |= ZINSTANCEFLAG_FROZEN | ZINSTANCEFLAG_OUTSIDE;
  const ZMatrix before = inst->world;
  inst->position = {100, 0, 0, 1};
  zaUpdateActorInstanceRigid(inst, 1);
  EXPECT_EQ(std::memcmp(&before, &inst->world, sizeof before), 0);
  EXPECT_EQ(inst->flags & ZINSTANCEFLAG_OUTSIDE, 0);
  inst->flags &= uint16_t(~ZINSTANCEFLAG_FROZEN);
}

TEST_F(ActorArithmetic, FrameMixesWeighTheSamples) {
  // The root's x is its frame number (frames 0-10).
  struct Case {
    int32_t t[4];
    float w[4];
    float x;
  };
  const Case cases[] = {
      {{2, 4, 6, 8}, {1, 1, 1, 1}, 5.0f},
      {{2, 4, 6, 8}, {0.5f, 0.5f, 0, 0}, 3.0f},
      {{0, 10, 5, 5}, {3, 1, 0, 0}, 2.5f},
      // A negative weight counts in the sum but adds no sample: (2 + 12) / 2.
      {{2, 4, 6, 8}, {1, -1, 2, 0}, 7.0f},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    zaMixNodeFrames4(inst, root, c.t[0] << 10, c.w[0], c.t[1] << 10, c.w[1], c.t[2] << 10, c.w[2], c.t[3] << 10,
                     c.w[3], 0);
    EXPECT_NEAR(root->pose.position.x, c.x, 1e-4f) << i;
  }
  // Three frames; a weight sum of 0 changes nothing.
  zaMixNodeFrames3(inst, root, 1 << 10, 1, 3 << 10, 1, 8 << 10, 2, 0);
  EXPECT_NEAR(root->pose.position.x, 5.0f, 1e-4f);
  zaMixNodeFrames3(inst, root, 9 << 10, 1, 0, -1, 0, 0, 0);
  EXPECT_NEAR(root->pose.position.x, 5.0f, 1e-4f);
}

TEST_F(ActorArithmetic, SyncedBlendsEndTogether) {
  const ZAnimSegment* walk = zaFindAnimSegmentByName(inst, "walk");  // 10 frames, default speed
  const ZAnimSegment* idle = zaFindAnimSegmentByName(inst, "idle");  // 2 frames, default speed 2048
  ASSERT_TRUE(walk && idle);
  struct Case {
    const ZAnimSegment *first, *second;
    int32_t speed;
    int32_t speed1, speed2;
    float weightSpeed;
  };
  const Case cases[] = {
      {walk, idle, 1024, 5120, 1024, 1024.0f / 2048.0f},
      {idle, walk, 1024, 1024, 5120, 1024.0f / 2048.0f},
      {walk, idle, 0, 10240, 2048, 1.0f},  // the shorter one's default speed
      {idle, walk, 300, 300, 1500, 300.0f / 2048.0f},
  };
  for (const Case& c : cases) {
    zaFlushNodeAnimation(inst, root, 0, 0);
    zaBlendNodeAnimationSynced(inst, root, c.first, c.second, c.speed, 0, 0, 0, nullptr, nullptr, 1);
    ZAnimChannel* ch = &root->channels[root->currentChannel];
    ASSERT_TRUE(ch->active);
    EXPECT_EQ(ch->type, ZCHANNEL_BLEND);
    EXPECT_EQ(ch->speed, c.speed1) << c.speed;
    EXPECT_EQ(ch->speed2, c.speed2) << c.speed;
    EXPECT_FLOAT_EQ(ch->weightSpeed, c.weightSpeed) << c.speed;
  }
}

TEST_F(ActorArithmetic, AnotherInstancesChannelsAreCopiedOrTakenOver) {
  ZActorInstance* other = zaCreateActorInstance(nullptr, model, 4, __FILE__, __LINE__);
  ASSERT_NE(other, nullptr);
  ZNodeInstance* otherRoot = zaFindNode(other->nodes, "root");
  const ZAnimSegment* walk = zaFindAnimSegmentByName(other, "walk");
  zaPlayNodeAnimation(other, otherRoot, walk, 1024, 3 << 10, 0, nullptr, nullptr, 1);
  zaUpdateActorAnimation(other, other->nodes, 0.5f, nullptr);
  ASSERT_GT(otherRoot->pose.position.x, 0.0f);

  // Copy: channels, current index, pose, frame; the old current becomes previous.
  const uint8_t oldCurrent = root->currentChannel;
  zaCopyInstanceAnimation(inst, nullptr, other, nullptr, 1);
  EXPECT_EQ(root->currentChannel, otherRoot->currentChannel);
  EXPECT_EQ(root->previousChannel, oldCurrent);
  EXPECT_EQ(root->frame, otherRoot->frame);
  EXPECT_FLOAT_EQ(root->pose.position.x, otherRoot->pose.position.x);
  EXPECT_EQ(std::memcmp(&root->channels[root->currentChannel], &otherRoot->channels[otherRoot->currentChannel],
                        sizeof(ZAnimChannel)),
            0);
  // Both now run alike.
  zaUpdateActorAnimation(inst, inst->nodes, 0.25f, nullptr);
  zaUpdateActorAnimation(other, other->nodes, 0.25f, nullptr);
  EXPECT_FLOAT_EQ(root->pose.position.x, otherRoot->pose.position.x);

  // Taking fade channels: only from a current fade-in.
  zaFlushNodeAnimation(inst, root, 0, 0);
  const uint8_t before = root->currentChannel;
  zaTakeNodeFadeChannels(root, otherRoot, 0);  // a plain play: nothing taken
  EXPECT_EQ(root->currentChannel, before);
  zaFlushNodeAnimation(other, otherRoot, 0, 0);
  zaFadeInNodeAnimation(other, otherRoot, walk, 1024, 0, 2.0f, 0, nullptr, nullptr, 1);
  ASSERT_EQ(otherRoot->channels[otherRoot->currentChannel].type, ZCHANNEL_FADEIN);
  zaTakeNodeFadeChannels(root, otherRoot, 0);
  EXPECT_EQ(root->currentChannel, otherRoot->currentChannel);
  EXPECT_EQ(root->previousChannel, before);
  EXPECT_EQ(root->channels[root->currentChannel].type, ZCHANNEL_FADEIN);
  zaDeleteActorInstance(other);
}

}  // namespace
