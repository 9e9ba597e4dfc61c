// Animation: key sampling, play channels with loops, events and root motion,
// blends, fades, flushing, queueing over the tree.
#include <cinttypes>
#include <cstdio>

#include "actor_test_support.h"
#include "engine/kernel/zkernel.h"

using namespace assetkit;

namespace {

// One callback as the tests see it. The reasons they expect are 0 when a channel ends, 1 when it
// is flushed, 2 when it becomes current and 3 when it wraps.
struct Note {
  int reason;
  uint32_t segment;
};
std::vector<Note> gNotes;
int Callback(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment* segment, void*) {
  gNotes.push_back({reason, segment ? segment->nameCRC : 0});
  return 0;
}

class AnimTest : public atest::ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    gNotes.clear();
  }
  void TearDown() override {
    // The instance uses the model, whose block the base TearDown frees, so it has to go first.
    if (inst_) zaDeleteActorInstance(inst_);
    ActorTest::TearDown();
  }
  // Makes an instance only from an image that passed Adopt's check. The channel count bounds how
  // many animations a node can queue; the queueing test sets it to 2 to fill it quickly.
  void Make(ActrWriter w, int channels = 4) {
    model_ = Adopt(w.Build());
    ASSERT_NE(model_, nullptr);
    inst_ = zaCreateActorInstance(nullptr, model_, channels, __FILE__, __LINE__);
    ASSERT_NE(inst_, nullptr);
  }
  const ZAnimSegment* Seg(const char* name) { return zaFindAnimSegmentByName(inst_, name); }
  ZNodeInstance* Node(const char* name) { return zaFindNode(inst_->nodes, name); }
  ZActor* model_ = nullptr;
  ZActorInstance* inst_ = nullptr;
};

// A walking model: "motion" moves 10 units along x over frames 0-10.
ActrWriter Walker() {
  ActrWriter w = atest::SmallTree();
  // Index 1 is "motion", the second node SmallTree adds. Its constant track is replaced so that an
  // update has root motion to report.
  w.Node(1).position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {10, {10, 0, 0}}});
  return w;
}

TEST_F(AnimTest, SamplingInterpolatesBetweenKeysAndHoldsTheEnds) {
  ActrWriter w = atest::SmallTree();
  // The first key sits at frame 2, so times before it, even negative ones, must give its value.
  // Between keys the mix is linear: frame 3.5 is 0.75 of the way from frame 2 to 4, giving (3, 6,
  // 0).
  w.Node(0).position = ActrKeyTrack::Keys({{2, {0, 0, 0}}, {4, {4, 8, 0}}, {8, {0, 0, 8}}});
  Make(w);
  const ZKeyTrack* track = inst_->nodes->positionTrack;
  const struct {
    int32_t time;
    float x, y, z;
  } cases[] = {
      {0, 0, 0, 0},          {2 << 10, 0, 0, 0},      {3 << 10, 2, 4, 0},       {4 << 10, 4, 8, 0},
      {6 << 10, 2, 4, 4},    {8 << 10, 0, 0, 8},      {100 << 10, 0, 0, 8},     {-5000, 0, 0, 0},
      {(3 << 10) + 512, 3, 6, 0},
  };
  for (const auto& c : cases) {
    ZVector v{};
    zaSamplePositionKeys(&v, model_, track, c.time);
    EXPECT_NEAR(v.x, c.x, 1e-3f) << c.time;
    EXPECT_NEAR(v.y, c.y, 1e-3f) << c.time;
    EXPECT_NEAR(v.z, c.z, 1e-3f) << c.time;
  }
}

TEST_F(AnimTest, MorphSamplingMergesTargetsAndAppliesNoneAfterTheEnd) {
  ActrWriter w = atest::SmallTree();
  ActrNode& n = w.Node(0);
  n.hasMorph = true;
  // Target 3 moves from the first slot to the second between the keys, so sampling has to match
  // weights by target and not by slot. Its weight is full at both keys and stays 1 at frame 5,
  // while target 5 exists only in the second key, with weight 0.
  n.morph.keys = {{0, {65535, 0, 0}, {3, 0, 0}}, {10, {0, 65535, 0}, {5, 3, 0}}};
  Make(w);
  ZNodeInstance* root = inst_->nodes;
  EXPECT_EQ(root->flags & 0xA00, 0xA00);
  float weights[6];
  uint8_t targets[6];
  zaSampleMorphKeys(weights, targets, model_, root->morphTrack, 5 << 10);
  EXPECT_EQ(targets[0], 3);
  EXPECT_NEAR(weights[0], 1.0f, 1e-3f) << "target 3 from 1 toward 1 at k1 (its second slot)";
  EXPECT_EQ(targets[1], 5) << "k1's new target appended after the last one";
  EXPECT_NEAR(weights[1], 0.0f, 1e-3f) << "from 0 toward k1's weight 0 for target 5";
  // On the last key the weights are still filled in, in that key's slot order, but every target
  // becomes 0.
  zaSampleMorphKeys(weights, targets, model_, root->morphTrack, 10 << 10);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(targets[i], 0) << i;
  EXPECT_NEAR(weights[1], 1.0f, 1e-3f);
}

TEST_F(AnimTest, LoopingPlayWrapsRaisesEventsAndSumsRootMotion) {
  Make(Walker());
  atest::EventRecorder events({"ANIMEVENT", "ANIMEFFECT"});
  zaPlayNodeAnimation(inst_, nullptr, Seg("walk"), 1024, -1, ZCHANNEL_LOOP, Callback, nullptr, 1);
  ZVector motion{};
  EXPECT_GT(zaUpdateActorAnimation(inst_, inst_->nodes, 3.0f, &motion), 0);
  EXPECT_NEAR(motion.x, 3.0f, 1e-3f);
  ASSERT_EQ(events.seen.size(), 1u) << "the start frame fires on the first update";
  EXPECT_NE(events.seen[0].find("|"), std::string::npos);

  events.seen.clear();
  // From frame 3, nine units reach 12, which wraps to frame 2, or 2048. The motion is 7 up to the
  // end plus 2 after the start, so 9; subtracting the two positions would give -1.
  zaUpdateActorAnimation(inst_, inst_->nodes, 9.0f, &motion);
  EXPECT_NEAR(motion.x, 9.0f, 1e-2f) << "across the wrap, not a jump back";
  EXPECT_EQ(Node("hand")->channels[Node("hand")->currentChannel].time, 2048);
  ASSERT_EQ(events.seen.size(), 3u) << "after and before the wrap, in table order";
  EXPECT_EQ(events.seen[0].substr(events.seen[0].size() - 5), "start");
  EXPECT_EQ(events.seen[1].substr(events.seen[1].size() - 6), "middle");
  EXPECT_EQ(events.seen[2].rfind("ANIMEFFECT|", 0), 0u);

  // The text carries 32-bit references that lead back to the records.
  unsigned a = 0, b = 0;
  char arg[32];
  // The 10 skips "ANIMEVENT|", and %31s leaves room in arg for the terminator.
  ASSERT_EQ(std::sscanf(events.seen[0].c_str() + 10, "%8x %8x %31s", &a, &b, arg), 3) << events.seen[0];
  EXPECT_EQ(zkHeapFromRef(a), inst_);
  EXPECT_EQ(zkHeapFromRef(b), Node("hand"));
  ASSERT_FALSE(gNotes.empty());
  EXPECT_EQ(gNotes.front().reason, 2) << "became current";
  EXPECT_EQ(gNotes.back().reason, 3) << "wrapped";
}

TEST_F(AnimTest, StartFrameEventFiresOnceWhileTheTimeStaysOnIt) {
  Make(atest::SmallTree());
  atest::EventRecorder events({"ANIMEVENT"});
  zaPlayNodeAnimation(inst_, nullptr, Seg("walk"), 1024, -1, 0, nullptr, nullptr, 1);
  // Each update adds about 102 of the 1024 units in a frame, so both stay within frame 0. The
  // second must not raise the event at that frame again.
  zaUpdateActorAnimation(inst_, inst_->nodes, 0.1f, nullptr);
  zaUpdateActorAnimation(inst_, inst_->nodes, 0.1f, nullptr);
  EXPECT_EQ(events.seen.size(), 1u);
}

TEST_F(AnimTest, LoopCountTwoPlaysTwiceThenTheNextChannelTakesTheRest) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  zaPlayNodeAnimation(inst_, root, Seg("walk"), 1024, -1, 0, Callback, nullptr, 2);
  zaPlayNodeAnimation(inst_, root, Seg("idle"), 0, -1, 0, Callback, nullptr, 1);
  // Twelve units finish the first pass of 10 frames and leave the second at frame 2. The next nine
  // use 8 to finish it, and the last one moves the idle from 2048 by its own speed 2048 to 4096,
  // exactly its end, where it is still current.
  zaUpdateActorAnimation(inst_, root, 12.0f, nullptr);
  EXPECT_EQ(root->channels[root->currentChannel].time, 2048);
  zaUpdateActorAnimation(inst_, root, 9.0f, nullptr);
  const ZAnimChannel& now = root->channels[root->currentChannel];
  EXPECT_EQ(now.segment, Seg("idle"));
  EXPECT_EQ(now.time, 4096) << "one unit left over at the idle's own speed 2048";
  std::vector<int> reasons;
  for (const Note& n : gNotes) reasons.push_back(n.reason);
  EXPECT_EQ(reasons, (std::vector<int>{2, 3, 0, 2}));
  EXPECT_EQ(gNotes[2].segment, Seg("walk")->nameCRC);
  EXPECT_EQ(gNotes[3].segment, Seg("idle")->nameCRC);
}

TEST_F(AnimTest, ChannelsEndingInOneUpdateShareOutTheStepTheyWereGiven) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  // Starting at frame 9 leaves the walk one unit. The idle's two frames at speed 2048 also take
  // one unit.
  zaPlayNodeAnimation(inst_, root, Seg("walk"), 1024, 9 << 10, 0, nullptr, nullptr, 1);
  zaPlayNodeAnimation(inst_, root, Seg("idle"), 2048, -1, 0, nullptr, nullptr, 1);
  zaPlayNodeAnimation(inst_, root, Seg("walk"), 1024, -1, 0, nullptr, nullptr, 1);
  // Walk uses 1 of 3 units, idle 1 of the 2 left; the last walk gets the
  // remaining unit (not what is left after taking the idle's share of the
  // whole step, which would be half a unit).
  zaUpdateActorAnimation(inst_, root, 3.0f, nullptr);
  const ZAnimChannel& now = root->channels[root->currentChannel];
  EXPECT_EQ(now.segment, Seg("walk"));
  EXPECT_EQ(now.time, 1024);
}

TEST_F(AnimTest, BlendEndsOnItsWeightOrHoldsItsTarget) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  zaBlendNodeAnimation(inst_, root, Seg("walk"), Seg("idle"), 1024, 1024, -1, -1, 0.5f, 0, Callback, nullptr, 1);
  // The weight grows by 0.5 a unit, so it is halfway now and passes 1 in the next update. Without
  // the hold flag the channel then ends, and its callback names the first segment, not the target.
  zaUpdateActorAnimation(inst_, root, 1.0f, nullptr);
  EXPECT_NEAR(root->blendWeight, 0.5f, 1e-5f);
  zaUpdateActorAnimation(inst_, root, 3.0f, nullptr);
  EXPECT_FALSE(root->channels[root->currentChannel].active);
  EXPECT_EQ(gNotes.back().reason, 0);
  EXPECT_EQ(gNotes.back().segment, Seg("walk")->nameCRC);

  zaFlushNodeAnimation(inst_, root, 0, 0);
  zaBlendNodeAnimation(inst_, root, Seg("walk"), Seg("idle"), 1024, 1024, -1, -1, 0.5f, ZCHANNEL_HOLD, nullptr,
                       nullptr, 1);
  zaUpdateActorAnimation(inst_, root, 1.0f, nullptr);
  // The first update put the idle at 3072 and the weight at 0.5. One unit of this step completes
  // the weight, and the other half unit adds 512, giving 3584.
  zaUpdateActorAnimation(inst_, root, 1.5f, nullptr);
  const ZAnimChannel& ch = root->channels[root->currentChannel];
  ASSERT_TRUE(ch.active);
  EXPECT_EQ(ch.type, ZCHANNEL_PLAY);
  EXPECT_EQ(ch.segment, Seg("idle"));
  EXPECT_EQ(ch.time, 3584) << "the idle ran on with the half unit left";
}

TEST_F(AnimTest, FadeInBecomesAPlayChannel) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  root->pose.position = {100, 0, 0, 1};
  zaFadeInNodeAnimation(inst_, root, Seg("walk"), 1024, 5 << 10, 0.25f, 0, nullptr, nullptr, 1);
  // The fade starts from the pose set above, and the walk from frame 5. The weight reaches 1 after
  // four units in all, so the next update of 4 is enough to turn the fade into a plain play.
  zaUpdateActorAnimation(inst_, root, 1.0f, nullptr);
  // A quarter of the way from 100 toward the sample at frame 6.
  EXPECT_NEAR(root->pose.position.x, 100.0f + 0.25f * (6.0f - 100.0f), 1e-2f);
  zaUpdateActorAnimation(inst_, root, 4.0f, nullptr);
  EXPECT_EQ(root->channels[root->currentChannel].type, ZCHANNEL_PLAY);
}

TEST_F(AnimTest, FlushCallsEveryChannelAndKeepsThePoseAsHeld) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  // The walk has speed 0 both here and in its segment, yet x is expected to be 2 after two units,
  // which is one frame a unit.
  zaPlayNodeAnimation(inst_, root, Seg("walk"), 0, -1, 0, Callback, nullptr, 1);
  zaPlayNodeAnimation(inst_, root, Seg("idle"), 0, -1, 0, Callback, nullptr, 1);
  zaUpdateActorAnimation(inst_, root, 2.0f, nullptr);
  // Drops the notes from the update, so the two counted below come from the flush alone: one for
  // the running channel, one for the waiting channel.
  gNotes.clear();
  zaFlushNodeAnimation(inst_, root, 1, 0);
  ASSERT_EQ(gNotes.size(), 2u);
  EXPECT_EQ(gNotes[0].reason, 1);
  EXPECT_EQ(root->previousChannel, 255);
  EXPECT_EQ(root->held.position.x, root->pose.position.x);
  EXPECT_NEAR(root->held.position.x, 2.0f, 1e-3f);
  EXPECT_EQ(zaUpdateActorAnimation(inst_, root, 1.0f, nullptr), 0);
}

TEST_F(AnimTest, QueueingReachesChildrenButNotExcludedOnesAndDropsWhenFull) {
  Make(atest::SmallTree(), 2);
  ZNodeInstance* arm = Node("arm");
  ZNodeInstance* hand = Node("hand");
  // Only the arm is flagged, but the hand below it must stay empty too: exclusion cuts off the
  // whole branch.
  arm->flags |= ZNODEFLAG_EXCLUDED;
  zaPlayNodeAnimation(inst_, nullptr, Seg("walk"), 0, -1, 0, Callback, nullptr, 1);
  EXPECT_TRUE(Node("motion")->channels[0].active);
  EXPECT_TRUE(Node("motion")->channels[0].flags & ZCHANNEL_NOCALLBACK) << "copies on children stay quiet";
  EXPECT_FALSE(arm->channels[0].active);
  EXPECT_FALSE(hand->channels[0].active);

  ZNodeInstance* root = inst_->nodes;
  // The walk holds one of the two channels, so the first idle takes the other and the next two are
  // dropped without replacing either.
  for (int i = 0; i < 3; ++i) zaPlayNodeAnimation(inst_, root, Seg("idle"), 0, -1, 0, nullptr, nullptr, 1);
  EXPECT_EQ(root->channels[0].segment, Seg("walk"));
  EXPECT_EQ(root->channels[1].segment, Seg("idle"));
}

TEST_F(AnimTest, ListChannelFollowsAnotherNodesQueue) {
  Make(atest::SmallTree());
  ZNodeInstance* root = inst_->nodes;
  ZNodeInstance* arm = Node("arm");
  zaPlayNodeAnimation(inst_, arm, Seg("walk"), 0, 3 << 10, 0, nullptr, nullptr, 1);
  zaQueueNodeAnimationList(inst_, root, arm, 0.5f, 0, nullptr, nullptr);
  zaUpdateActorAnimation(inst_, root, 0.0f, nullptr);
  // The list's own node only advances when it is updated; the follower takes
  // its time and blends toward it.
  EXPECT_EQ(root->channels[root->currentChannel].time, 3 << 10);
  // The walk's sample at frame 3 is x = 3, and weight 0.5 from x = 0 gives 1.5.
  EXPECT_NEAR(root->pose.position.x, 1.5f, 1e-3f);
  // These steps have length 0, yet the follower still gets past weight 1: its weight grows by 0.5
  // with each update, not with time.
  zaUpdateActorAnimation(inst_, root, 0.0f, nullptr);
  zaUpdateActorAnimation(inst_, root, 0.0f, nullptr);
  // Past weight 1 the follower takes over the list's queue.
  EXPECT_EQ(root->channels[root->currentChannel].type, ZCHANNEL_PLAY);

  // A list that is its own node's queue cannot spin the update.
  zaFlushNodeAnimation(inst_, root, 0, 0);
  zaQueueNodeAnimationList(inst_, root, root, 2.0f, 0, nullptr, nullptr);
  EXPECT_GT(zaUpdateActorAnimation(inst_, root, 1.0f, nullptr), 0);
}

}  // namespace
