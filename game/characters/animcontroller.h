// The animation controller of one character model. It splits the body at
// one bone ("bip01 spine" for characters) into the upper body and the rest
// and keeps three channels, each with a queue of up to five animations and an
// idle animation that plays whenever the queue runs dry:
//   channel 0  the upper body alone (played on the split bone)
//   channel 1  the legs, while the upper body keeps its own animation
//   channel 2  the whole body
//   channel 3  channel 2 with its end callback always installed
// The engine's node channels hold the playing positions; the end of every
// engine animation calls back into the controller, which loops the head,
// moves the queue on, rejoins the halves or falls back to the idle.
//
// The character owns its controller: it makes it without a model, gives it
// the model and the split bone at every bind (SetOwner) and takes the model
// away at release (DetachOwner) before the instance goes.
#pragma once

#include <cstdint>

#include "engine/actor/zactor.h"

class ResourceActor;

enum AnimChannel : int32_t {
  ANIMCHANNEL_UPPER = 0,
  ANIMCHANNEL_LEGS = 1,
  ANIMCHANNEL_BODY = 2,
  ANIMCHANNEL_BODY_CALLBACK = 3,
};

// The blend nearly every caller hands the engine.
constexpr float kAnimDefaultBlend = 0.08f;

// Flags of a queue entry.
enum : uint32_t { ANIMENTRY_LOOP = 0x1, ANIMENTRY_FADEIN = 0x2 };

struct CAnimQueueEntry {
  const ZAnimSegment* segment;  // null: empty
  uint32_t flags;               // ANIMENTRY_*
  float blend;                  // handed to the engine as the channel's blend
};

class CAnimController {
 public:
  static constexpr int32_t kQueueLength = 5;
  // The engine's fixed-point rate of speed 1.0, at which every entry plays.
  static constexpr int32_t kUnitRate = 512;
  // Node flag of the split bone while the upper body is separate.
  static constexpr uint16_t kSplitFlag = ZNODEFLAG_EXCLUDED;

  // Constructs with SetOwner (either may be null) and Clear.
  CAnimController(ZNodeInstance* splitBone, ResourceActor* model);
  // Removes the controller's end callbacks from the model's channels.
  virtual ~CAnimController();

  // With a model: drives it, split at the bone; with none: forgets both.
  // Either way the whole-body channel takes over the upper body again.
  void SetOwner(ZNodeInstance* splitBone, ResourceActor* model);
  // Forgets the model and the split bone when the model is this controller's
  // (the model's channels no longer call back into the controller) and
  // empties the queues and idles, whose segments belong to that model.
  void DetachOwner(ResourceActor* model);
  // Separate / rejoin the upper body at the split bone.
  void SplitUpperBody();
  void JoinUpperBody();
  // Moves the split to another bone, keeping the upper body split or joined
  // as it was; answers the old bone.
  ZNodeInstance* SetSplitBone(ZNodeInstance* bone);

  // Queues an animation on a channel: it starts at once when the channel's
  // queue is empty and otherwise waits for those ahead of it. A negative
  // speed plays it backwards from its last frame. installEndCallback matters
  // for channel 2 only (channel 3 always installs it). 1 queued; 0 when the
  // segment is null, the controller has no model or split bone, the channel
  // is above 3 or its queue is full.
  int32_t Queue(int32_t channel, const ZAnimSegment* segment, bool loop, bool fadeIn, float speed, float blend,
                bool installEndCallback);
  // Stops the channel and empties its queue (3 acts as 2); the idle entries stay.
  void StopChannel(int32_t channel);
  // Sets the channel's idle animation (null clears it) and starts it when the
  // channel's queue is empty.
  void SetIdleAnim(int32_t channel, const ZAnimSegment* segment, bool loop, float blend);
  // When channel 0 next runs dry, the upper body rejoins the lower body's
  // animation with the blend, split at the bone from then on.
  void SetRejoin(float blend, ZNodeInstance* bone);
  // Whether channel 2's animations also take over the upper body.
  void SetBodyJoinsUpper(bool flag);

  // Name hash of the channel's queue head, else of its idle, else 0 (also for channels above 3).
  uint32_t GetCurrentAnim(int32_t channel) const;
  // Name of the same animation, "(None)" when there is none.
  const char* GetCurrentAnimName(int32_t channel) const;
  // Sets / reads the loop flag of the channel's queue head (3 acts as 2).
  void SetLoop(int32_t channel, bool loop);
  bool IsLooping(int32_t channel) const;
  // The smallest blend-in weight (0.0-1.0) of the channels that play; 1.0 when settled.
  float GetBlendProgress() const;
  // Once a frame before the model's update: tells the model whether it needs
  // animating this frame (settled static poses skip the evaluation).
  void UpdateSegments();
  // Empties all three queues and idle entries and drops a pending rejoin.
  void Clear();
  // Runs and clears the pending end callbacks of the node's engine channels
  // (with the flush reason), keeping the pose for blending; with recursive,
  // also of every child that is not separate. Nodes with visibility bits are
  // skipped with their subtree. start 0 also resets the node's channel ring.
  static void FlushNodeEvents(ResourceActor* model, ZNodeInstance* node, bool recursive, int32_t start);

  // The engine's end callbacks of the three channels (user: the controller).
  static int OnUpperEnded(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                          void* user);
  static int OnLegsEnded(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                         void* user);
  static int OnBodyEnded(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                         void* user);

  ZNodeInstance* splitBone = nullptr;
  CAnimQueueEntry upperQueue[kQueueLength];
  CAnimQueueEntry upperIdle;
  CAnimQueueEntry legsQueue[kQueueLength];
  CAnimQueueEntry legsIdle;
  CAnimQueueEntry bodyQueue[kQueueLength];
  CAnimQueueEntry bodyIdle;
  ResourceActor* model = nullptr;
  uint8_t rejoinPending = 0;
  uint8_t bodyJoinsUpper = 1;
  float rejoinBlend = 0.0f;
  ZNodeInstance* rejoinBone = nullptr;

 private:
  bool Usable() const;
  CAnimQueueEntry* QueueOf(int32_t channel);
  const CAnimQueueEntry* QueueOf(int32_t channel) const;
  CAnimQueueEntry* IdleOf(int32_t channel);
  const CAnimQueueEntry* IdleOf(int32_t channel) const;
  void StartEntry(int32_t channel, const CAnimQueueEntry& entry, int32_t speed, int32_t start, bool idle,
                  bool callback);
  void OnChannelEnded(int32_t channel);
  void DropHead(CAnimQueueEntry* queue);
  void Rejoin(CAnimQueueEntry* lower);
  void ForgetEngineCallbacks();
};
