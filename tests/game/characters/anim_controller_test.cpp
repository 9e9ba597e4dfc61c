// The animation controller on a small character skeleton driven by the
// engine's node channels: what a queue refuses, where each channel plays,
// queue order, looping heads, backwards play, the idle fallback, the end
// callbacks, stopping the legs without the upper body, rejoining the halves,
// blend progress, the per-frame animate decision, and a controller that goes
// while its model still plays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim_test_support.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animcontroller.h"

namespace {

using animtest::BoundActor;
using animtest::PosedFrame;
using animtest::SegmentSpec;

class AnimControllers : public animtest::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    model = Adopt(animtest::CharacterSkeleton({{"walk", 0, 20},
                                               {"fire", 30, 40},
                                               {"reload", 50, 70},
                                               {"aim", 80, 81},
                                               {"breathe", 100, 130},
                                               {"body", 140, 180}})
                      .Build());
    ASSERT_NE(model, nullptr);
    actor.reset(new BoundActor(model));
    ASSERT_TRUE(actor->IsLoaded());
    spine = Node("bip01 spine");
    ASSERT_NE(spine, nullptr);
    ctl.reset(new CAnimController(spine, actor.get()));
  }
  void TearDown() override {
    ctl.reset();
    actor.reset();
    AnimTest::TearDown();
  }
  ZNodeInstance* Node(const char* name) { return zaFindNode(actor->instance->nodes, name); }
  const ZAnimSegment* Seg(const char* name) { return zaFindAnimSegmentByName(actor->instance, name); }
  // The node's playing engine channel, null when none.
  static const ZAnimChannel* Playing(const ZNodeInstance* node) {
    const ZAnimChannel* ch = &node->channels[node->currentChannel];
    return ch->active ? ch : nullptr;
  }
  static const ZAnimSegment* PlayingSegment(const ZNodeInstance* node) {
    const ZAnimChannel* ch = Playing(node);
    return ch ? ch->segment : nullptr;
  }
  // Advances the model by whole 1/60 s steps (the callbacks run after each).
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) zaUpdateActorAnimation(actor->instance, actor->instance->nodes, 1.0f, nullptr);
  }
  // Back to a still model and an empty controller (joined first, so that the
  // stop reaches the upper body).
  void Reset() {
    ctl->JoinUpperBody();
    actor->StopAllChannels();
    ctl->Clear();
  }
  bool Split(const ZNodeInstance* n) const { return (n->flags & ZNODEFLAG_EXCLUDED) != 0; }
  int32_t Q(int32_t channel, const char* name, bool loop = false, bool fadeIn = false, float speed = 1.0f) {
    return ctl->Queue(channel, Seg(name), loop, fadeIn, speed, kAnimDefaultBlend, true);
  }

  ZActor* model = nullptr;
  std::unique_ptr<BoundActor> actor;
  std::unique_ptr<CAnimController> ctl;
  ZNodeInstance* spine = nullptr;
};

// Steps for a segment of n frames at speed 1.0 (half a frame a step) to end.
constexpr int StepsToEnd(int frames) { return frames * 2 + 1; }

TEST_F(AnimControllers, QueueRefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    int32_t channel;
    bool nullSegment, noModel, noSplitBone, unloaded;
  };
  const Case cases[] = {
      {"null segment", 0, true, false, false, false},  {"channel 4", 4, false, false, false, false},
      {"channel -1", -1, false, false, false, false},  {"no model", 2, false, true, false, false},
      {"no split bone", 2, false, false, true, false}, {"model without instance", 2, false, false, false, true},
  };
  for (const Case& c : cases) {
    CAnimController fresh(c.noSplitBone ? nullptr : spine, c.noModel ? nullptr : actor.get());
    actor->loaded = c.unloaded ? 0 : 1;
    EXPECT_EQ(fresh.Queue(c.channel, c.nullSegment ? nullptr : Seg("fire"), false, false, 1.0f, 0.08f, true), 0)
        << c.what;
    EXPECT_EQ(fresh.bodyQueue[0].segment, nullptr) << c.what;
    EXPECT_EQ(fresh.upperQueue[0].segment, nullptr) << c.what;
    EXPECT_EQ(Playing(actor->rootNode), nullptr) << c.what;
    actor->loaded = 1;
  }
}

TEST_F(AnimControllers, SixthQueuedAnimationIsRefusedAndChangesNothing) {
  for (int32_t channel : {0, 1, 2, 3}) {
    CAnimController fresh(spine, actor.get());
    for (int i = 0; i < 5; ++i) ASSERT_EQ(fresh.Queue(channel, Seg("fire"), false, false, 1.0f, 0.08f, true), 1);
    CAnimController before = fresh;
    EXPECT_EQ(fresh.Queue(channel, Seg("reload"), true, true, 1.0f, 0.5f, true), 0) << channel;
    EXPECT_EQ(std::memcmp(&before.upperQueue, &fresh.upperQueue,
                          reinterpret_cast<const char*>(&fresh.model) - reinterpret_cast<const char*>(&fresh.upperQueue)),
              0)
        << channel;
    Reset();
  }
}

// The head starts at once on its channel's node: the upper body on the
// split bone (split), the legs on the root with the upper body split, the
// whole body on the root with the upper body joined.
TEST_F(AnimControllers, EachChannelPlaysOnItsNode) {
  struct Case {
    int32_t channel;
    bool install;
    bool onSpine, split;
    ZAnimCallback callback;
  };
  const Case cases[] = {
      {0, true, true, true, &CAnimController::OnUpperEnded},   {1, true, false, true, &CAnimController::OnLegsEnded},
      {2, true, false, false, &CAnimController::OnBodyEnded},  {2, false, false, false, nullptr},
      {3, false, false, false, &CAnimController::OnBodyEnded},
  };
  for (const Case& c : cases) {
    Reset();
    ctl->JoinUpperBody();
    ASSERT_EQ(ctl->Queue(c.channel, Seg("fire"), false, false, 1.0f, 0.08f, c.install), 1);
    ZNodeInstance* node = c.onSpine ? spine : actor->rootNode;
    const ZAnimChannel* ch = Playing(node);
    ASSERT_NE(ch, nullptr) << c.channel;
    EXPECT_EQ(ch->segment, Seg("fire")) << c.channel;
    EXPECT_EQ(ch->callback, c.callback) << c.channel;
    EXPECT_EQ(ch->user, ctl.get()) << c.channel;
    EXPECT_EQ(ch->speed, 512) << c.channel;
    EXPECT_EQ(node->frame, Seg("fire")->start) << c.channel;
    EXPECT_EQ(Split(spine), c.split) << c.channel;
    // The upper body follows the root only when joined.
    EXPECT_EQ(Playing(Node("bip01 head")) != nullptr, c.onSpine || !c.split) << c.channel;
    EXPECT_EQ(Playing(Node("bip01 l thigh")) != nullptr, !c.onSpine) << c.channel;
  }
}

TEST_F(AnimControllers, QueuedAnimationsFollowOneAnother) {
  ASSERT_EQ(Q(0, "fire"), 1);
  ASSERT_EQ(Q(0, "reload"), 1);
  EXPECT_EQ(PlayingSegment(spine), Seg("fire"));
  Step(StepsToEnd(10) - 1);
  EXPECT_EQ(PlayingSegment(spine), Seg("fire"));
  Step();
  EXPECT_EQ(PlayingSegment(spine), Seg("reload"));
  EXPECT_EQ(ctl->upperQueue[0].segment, Seg("reload"));
  EXPECT_EQ(ctl->upperQueue[1].segment, nullptr);
  // The entry a dropped head empties at the end keeps a blend of 0.8.
  EXPECT_FLOAT_EQ(ctl->upperQueue[4].blend, 0.8f);
  EXPECT_FLOAT_EQ(ctl->upperQueue[1].blend, 0.0f);
}

TEST_F(AnimControllers, LoopingHeadReplaysAndHoldsBackTheQueue) {
  for (int32_t channel : {0, 2}) {
    Reset();
    ZNodeInstance* node = channel == 0 ? spine : actor->rootNode;
    ASSERT_EQ(Q(channel, "fire", true), 1);
    ASSERT_EQ(Q(channel, "reload"), 1);
    for (int round = 0; round < 4; ++round) {
      Step(StepsToEnd(10));
      EXPECT_EQ(PlayingSegment(node), Seg("fire")) << channel << " round " << round;
    }
    EXPECT_TRUE(ctl->IsLooping(channel));
    ctl->SetLoop(channel, false);
    EXPECT_FALSE(ctl->IsLooping(channel));
    Step(StepsToEnd(10));
    EXPECT_EQ(PlayingSegment(node), Seg("reload")) << channel;
  }
}

TEST_F(AnimControllers, NegativeSpeedPlaysBackwardsFromTheLastFrame) {
  ASSERT_EQ(Q(2, "body", false, false, -1.0f), 1);
  const ZAnimChannel* ch = Playing(actor->rootNode);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->time, Seg("body")->end);
  EXPECT_EQ(ch->speed, -512);
  Step(10);
  EXPECT_EQ(PosedFrame(actor->rootNode), 175);
  ctl->SetIdleAnim(2, Seg("breathe"), false, 0.08f);
  Step(StepsToEnd(40) - 10);
  EXPECT_EQ(PlayingSegment(actor->rootNode), Seg("breathe"));
}

// A channel whose queue runs dry plays its idle (looping in the engine, fading
// in when it loops), or stops without one.
TEST_F(AnimControllers, DryChannelFallsBackToItsIdle) {
  for (int32_t channel : {0, 1, 2}) {
    for (bool withIdle : {true, false}) {
      Reset();
      ZNodeInstance* node = channel == 0 ? spine : actor->rootNode;
      if (withIdle) ctl->SetIdleAnim(channel, Seg("breathe"), true, 0.1f);
      ASSERT_EQ(Q(channel, "fire"), 1);
      EXPECT_EQ(PlayingSegment(node), Seg("fire")) << channel;  // the idle gives way
      Step(StepsToEnd(10));
      EXPECT_EQ(ctl->GetCurrentAnim(channel), withIdle ? Seg("breathe")->nameCRC : 0u) << channel;
      const ZAnimChannel* ch = Playing(node);
      if (!withIdle) {
        EXPECT_EQ(ch, nullptr) << channel;
        continue;
      }
      ASSERT_NE(ch, nullptr) << channel;
      EXPECT_EQ(ch->segment, Seg("breathe")) << channel;
      EXPECT_EQ(ch->type, ZCHANNEL_FADEIN) << channel;
      EXPECT_TRUE(ch->flags & ZCHANNEL_LOOP) << channel;
      Step(200);
      EXPECT_EQ(PlayingSegment(node), Seg("breathe")) << channel;
    }
  }
}

TEST_F(AnimControllers, IdleStartsAtOnceOnAnEmptyChannel) {
  ctl->SetIdleAnim(2, Seg("breathe"), false, 0.1f);
  const ZAnimChannel* ch = Playing(actor->rootNode);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->segment, Seg("breathe"));
  EXPECT_EQ(ch->type, ZCHANNEL_PLAY);  // not looping: no fade-in
  EXPECT_EQ(ctl->bodyIdle.flags, 0u);
  ctl->SetIdleAnim(2, nullptr, true, 0.1f);
  EXPECT_EQ(Playing(actor->rootNode), nullptr);
  EXPECT_EQ(ctl->GetCurrentAnim(2), 0u);
}

TEST_F(AnimControllers, FlushedChannelsDoNotMoveTheQueueOn) {
  ASSERT_EQ(Q(2, "fire"), 1);
  ASSERT_EQ(Q(2, "reload"), 1);
  ctl->SetIdleAnim(2, Seg("breathe"), true, 0.1f);
  ctl->StopChannel(2);
  EXPECT_EQ(Playing(actor->rootNode), nullptr);
  EXPECT_EQ(ctl->bodyQueue[0].segment, nullptr);
  EXPECT_EQ(ctl->bodyIdle.segment, Seg("breathe"));  // the idle stays
  Step(40);
  EXPECT_EQ(Playing(actor->rootNode), nullptr);
}

TEST_F(AnimControllers, StoppingTheLegsKeepsTheUpperBody) {
  ASSERT_EQ(Q(0, "fire"), 1);
  ASSERT_EQ(Q(1, "walk"), 1);
  Step(6);
  ZNodeInstance* thigh = Node("bip01 l thigh");
  const int legsFrame = PosedFrame(thigh);
  EXPECT_EQ(legsFrame, 3);
  ctl->StopChannel(1);
  EXPECT_EQ(Playing(actor->rootNode), nullptr);
  EXPECT_EQ(Playing(thigh), nullptr);
  EXPECT_EQ(ctl->legsQueue[0].segment, nullptr);
  const ZAnimChannel* upper = Playing(spine);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->callback, &CAnimController::OnUpperEnded);
  EXPECT_EQ(spine->flags & ZNODEFLAG_VISIBILITY, 0);
  Step(2);
  EXPECT_EQ(PosedFrame(thigh), legsFrame);  // the legs keep their pose
  // The upper body's end still reaches the controller.
  ASSERT_EQ(Q(0, "reload"), 1);
  Step(StepsToEnd(10) - 8);
  EXPECT_EQ(PlayingSegment(spine), Seg("reload"));
}

// Stopping the walking fire: the upper body rejoins the body's animation
// where it stands, on the whole body, split at the spine again.
TEST_F(AnimControllers, UpperBodyRejoinsTheWholeBody) {
  ASSERT_EQ(Q(2, "body", true), 1);
  ctl->SetBodyJoinsUpper(false);
  ctl->SetSplitBone(Node("bip01 neck"));
  ctl->StopChannel(0);
  ASSERT_EQ(Q(0, "fire"), 1);
  EXPECT_TRUE(Split(Node("bip01 neck")));
  ctl->SetRejoin(0.08f, spine);
  ctl->SetBodyJoinsUpper(true);
  Step(StepsToEnd(10));
  EXPECT_TRUE(Logged("  > PlayerSeg Top: Rejoin\n"));
  EXPECT_EQ(ctl->splitBone, spine);
  EXPECT_FALSE(ctl->rejoinPending);
  EXPECT_FALSE(Split(spine));
  EXPECT_FALSE(Split(Node("bip01 neck")));
  const ZAnimChannel* root = Playing(actor->rootNode);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->segment, Seg("body"));
  EXPECT_EQ(root->type, ZCHANNEL_FADEIN);
  EXPECT_EQ(root->time, Seg("body")->start + StepsToEnd(10) * 512);
  EXPECT_FLOAT_EQ(root->weightSpeed, 0.08f);
  EXPECT_EQ(root->callback, &CAnimController::OnBodyEnded);
  EXPECT_EQ(PlayingSegment(Node("bip01 head")), Seg("body"));
  EXPECT_EQ(ctl->upperQueue[0].segment, Seg("body"));
}

TEST_F(AnimControllers, UpperBodyWithoutRejoinFallsToItsIdleOrStops) {
  ASSERT_EQ(Q(2, "body", true), 1);
  ctl->StopChannel(0);
  ASSERT_EQ(Q(0, "fire"), 1);
  Step(StepsToEnd(10));
  EXPECT_FALSE(Logged("Rejoin"));
  EXPECT_EQ(Playing(spine), nullptr);
  EXPECT_TRUE(Split(spine));
  ASSERT_EQ(Q(0, "fire"), 1);
  ctl->SetIdleAnim(0, Seg("aim"), false, 0.08f);
  Step(StepsToEnd(10));
  EXPECT_EQ(PlayingSegment(spine), Seg("aim"));
  EXPECT_EQ(PlayingSegment(actor->rootNode), Seg("body"));
}

TEST_F(AnimControllers, CurrentAnimationOfAChannel) {
  EXPECT_EQ(ctl->GetCurrentAnim(2), 0u);
  EXPECT_STREQ(ctl->GetCurrentAnimName(2), "(None)");
  ctl->SetIdleAnim(2, Seg("breathe"), true, 0.08f);
  EXPECT_EQ(ctl->GetCurrentAnim(2), zkStringCRC("breathe"));
  EXPECT_EQ(ctl->GetCurrentAnim(3), zkStringCRC("breathe"));
  EXPECT_STREQ(ctl->GetCurrentAnimName(2), "(Not Found)");  // not a character animation
  ASSERT_EQ(ctl->Queue(3, Seg("fire"), true, false, 1.0f, 0.08f, false), 1);
  EXPECT_EQ(ctl->GetCurrentAnim(2), zkStringCRC("fire"));
  EXPECT_TRUE(ctl->IsLooping(2));
  EXPECT_EQ(ctl->GetCurrentAnim(4), 0u);
  EXPECT_EQ(ctl->GetCurrentAnim(-1), 0u);
  EXPECT_FALSE(ctl->IsLooping(4));
}

TEST_F(AnimControllers, BlendProgressFollowsTheFadeIn) {
  EXPECT_FLOAT_EQ(ctl->GetBlendProgress(), 1.0f);
  ASSERT_EQ(ctl->Queue(2, Seg("body"), false, true, 1.0f, 0.1f, true), 1);
  EXPECT_FLOAT_EQ(ctl->GetBlendProgress(), 0.0f);
  Step(4);
  EXPECT_NEAR(ctl->GetBlendProgress(), 0.4f, 1e-5f);
  ctl->StopChannel(0);
  ASSERT_EQ(ctl->Queue(0, Seg("fire"), false, true, 1.0f, 0.5f, true), 1);
  EXPECT_FLOAT_EQ(ctl->GetBlendProgress(), 0.0f);
  Step(1);
  EXPECT_NEAR(ctl->GetBlendProgress(), 0.5f, 1e-5f);
  Step(8);
  EXPECT_FLOAT_EQ(ctl->GetBlendProgress(), 1.0f);
}

// The model animates while anything plays, except a fully blended static
// pose (a segment of fewer than three frames) of the channel's head. The
// split bone counts on its own: it follows a joined whole-body pose.
TEST_F(AnimControllers, ModelAnimatesOnlyWhileSomethingMoves) {
  struct Case {
    const char* what;
    int32_t channel;
    const char* segment;  // null: nothing
    bool fadeIn, upperSplit;
    bool animates;
  };
  const Case cases[] = {
      {"nothing", 2, nullptr, false, false, false},
      {"body", 2, "body", false, false, true},
      {"upper", 0, "fire", false, false, true},
      {"legs", 1, "walk", false, false, true},
      {"static pose on the whole body", 2, "aim", false, false, true},
      {"pose fading in", 2, "aim", true, true, true},
      {"upper static pose", 0, "aim", false, false, false},
  };
  for (const Case& c : cases) {
    Reset();
    ctl->SetBodyJoinsUpper(!c.upperSplit);
    if (c.upperSplit) ctl->SplitUpperBody();
    actor->stateBits = c.animates ? 0 : RAS_PLAYING;
    if (c.segment != nullptr) {
      ASSERT_EQ(ctl->Queue(c.channel, Seg(c.segment), false, c.fadeIn, 1.0f, 0.1f, true), 1);
    }
    ctl->UpdateSegments();
    EXPECT_EQ((actor->stateBits & RAS_PLAYING) != 0, c.animates) << c.what;
  }
  CAnimController unsplit(nullptr, actor.get());
  actor->stateBits = RAS_PLAYING;
  unsplit.UpdateSegments();
  EXPECT_EQ(actor->stateBits & RAS_PLAYING, RAS_PLAYING);
}

TEST_F(AnimControllers, SplitBoneMovesKeepingTheSplit) {
  ZNodeInstance* neck = Node("bip01 neck");
  ctl->SplitUpperBody();
  EXPECT_EQ(ctl->SetSplitBone(neck), spine);
  EXPECT_FALSE(Split(spine));
  EXPECT_TRUE(Split(neck));
  ctl->JoinUpperBody();
  EXPECT_EQ(ctl->SetSplitBone(spine), neck);
  EXPECT_FALSE(Split(spine));
  EXPECT_FALSE(Split(neck));
}

TEST_F(AnimControllers, OwnerComesAndGoes) {
  ctl->SetBodyJoinsUpper(false);
  ctl->SetOwner(spine, nullptr);
  EXPECT_EQ(ctl->model, nullptr);
  EXPECT_EQ(ctl->splitBone, nullptr);
  EXPECT_EQ(ctl->bodyJoinsUpper, 1);
  ctl->StopChannel(2);  // nothing without a model
  ctl->SetOwner(spine, actor.get());
  BoundActor other(model);
  ctl->DetachOwner(&other);
  EXPECT_EQ(ctl->model, actor.get());
  ASSERT_EQ(Q(0, "fire"), 1);
  ASSERT_EQ(Q(0, "reload"), 1);
  ctl->SetIdleAnim(2, Seg("breathe"), true, 0.08f);
  ctl->DetachOwner(actor.get());
  EXPECT_EQ(ctl->model, nullptr);
  EXPECT_EQ(ctl->splitBone, nullptr);
  // Nothing of the released model's segments is left to read.
  for (int32_t channel : {0, 1, 2}) EXPECT_EQ(ctl->GetCurrentAnim(channel), 0u) << channel;
  EXPECT_EQ(ctl->upperQueue[1].segment, nullptr);
  // Bound again, the first animation starts at once.
  ctl->SetOwner(spine, actor.get());
  ASSERT_EQ(Q(0, "reload"), 1);
  EXPECT_EQ(PlayingSegment(spine), Seg("reload"));
}

// A model that still plays must not call into a controller that let go of it
// or is gone.
TEST_F(AnimControllers, ModelForgetsAControllerThatGoes) {
  for (bool destroy : {false, true}) {
    Reset();
    auto gone = std::make_unique<CAnimController>(spine, actor.get());
    ASSERT_EQ(gone->Queue(2, Seg("fire"), true, false, 1.0f, 0.08f, true), 1);
    gone->StopChannel(0);
    ASSERT_EQ(gone->Queue(0, Seg("reload"), true, false, 1.0f, 0.08f, true), 1);
    if (destroy)
      gone.reset();
    else
      gone->DetachOwner(actor.get());
    zaForEachNode(
        actor->instance->nodes, nullptr,
        [](void*, ZNodeInstance* node, void*) -> int {
          for (int i = 0; i < node->channelCount; ++i)
            EXPECT_TRUE(node->channels[i].callback == nullptr || node->channels[i].user == nullptr);
          return 1;
        },
        nullptr);
    Step(StepsToEnd(20));  // the animations end without calling back
    EXPECT_EQ(Playing(spine), nullptr);
  }
}

}  // namespace
