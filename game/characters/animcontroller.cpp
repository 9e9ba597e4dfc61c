// The animation controller: queues, idles, the split of the upper body, the
// engine's end callbacks and the per-frame decision whether to animate.
#include "game/characters/animcontroller.h"

#include <cstring>
#include <initializer_list>

#include "engine/kernel/zkernel.h"
#include "game/characters/animset.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resourceactor.h"

namespace {

// Engine flags of a queued and of an idle channel (idles loop in the engine).
constexpr uint16_t kQueuedFlags = ZCHANNEL_ROOTPLAY;
constexpr uint16_t kIdleFlags = ZCHANNEL_ROOTPLAY | ZCHANNEL_LOOP;
// The fixed-point rate of speed 1.0, used for every entry the callbacks play.
constexpr int32_t kUnitRate = CAnimController::kUnitRate;
// Blend of the entry a dropped head leaves empty at the queue's end.
constexpr float kEmptiedBlend = 0.8f;
// Blend of a looping head that replays itself.
constexpr float kReplayBlend = 1.0f;
// Segments shorter than this many whole frames are static poses.
constexpr int32_t kStaticPoseFrames = 3;

constexpr CAnimQueueEntry kEmpty{nullptr, 0, 0.0f};

ZAnimCallback callbackOf(int32_t channel) {
  if (channel == ANIMCHANNEL_UPPER) return &CAnimController::OnUpperEnded;
  if (channel == ANIMCHANNEL_LEGS) return &CAnimController::OnLegsEnded;
  return &CAnimController::OnBodyEnded;
}

bool isOurCallback(ZAnimCallback cb) {
  return cb == &CAnimController::OnUpperEnded || cb == &CAnimController::OnLegsEnded ||
         cb == &CAnimController::OnBodyEnded;
}

int32_t fixedRate(float speed) {
  const float v = speed * float(kUnitRate);
  if (!(v == v)) return kUnitRate;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

const ZAnimChannel* currentChannel(const ZNodeInstance* node) {
  if (node == nullptr || node->channels == nullptr || node->channelCount == 0) return nullptr;
  const ZAnimChannel* ch = &node->channels[node->currentChannel];
  return ch->active ? ch : nullptr;
}

// The blend-in weight of a channel: a plain play counts as fully in.
float channelWeight(const ZAnimChannel* ch) { return ch->type == ZCHANNEL_PLAY ? 1.0f : ch->weight; }

// A channel plays and is not a fully blended static pose of the channel's head.
bool channelBusy(const ZNodeInstance* node, const CAnimQueueEntry& head) {
  const ZAnimChannel* ch = currentChannel(node);
  if (ch == nullptr) return false;
  if (head.segment != nullptr && (head.segment->end >> 10) - (head.segment->start >> 10) < kStaticPoseFrames &&
      channelWeight(ch) >= 1.0f)
    return false;
  return true;
}

}  // namespace

CAnimController::CAnimController(ZNodeInstance* bone, ResourceActor* owner) {
  SetOwner(bone, owner);
  Clear();
}

CAnimController::~CAnimController() { ForgetEngineCallbacks(); }

void CAnimController::SetOwner(ZNodeInstance* bone, ResourceActor* owner) {
  if (owner != nullptr) {
    model = owner;
    splitBone = bone;
  } else {
    model = nullptr;
    splitBone = nullptr;
  }
  bodyJoinsUpper = 1;
}

void CAnimController::DetachOwner(ResourceActor* owner) {
  if (owner == nullptr || owner != model) return;
  ForgetEngineCallbacks();
  model = nullptr;
  splitBone = nullptr;
  // The entries point into the segment table of the model that goes; kept,
  // they would be read after it is freed and hold back the next bind's queue.
  Clear();
}

// The model's channels must not call into a controller that no longer
// drives it (or no longer exists): its callbacks are taken off them.
void CAnimController::ForgetEngineCallbacks() {
  if (model == nullptr || !model->IsLoaded() || model->instance == nullptr || model->instance->nodes == nullptr)
    return;
  zaForEachNode(
      model->instance->nodes, this,
      [](void* self, ZNodeInstance* node, void*) -> int {
        for (int i = 0; i < node->channelCount; ++i) {
          ZAnimChannel& ch = node->channels[i];
          if (ch.user == self && isOurCallback(ch.callback)) {
            ch.callback = nullptr;
            ch.user = nullptr;
          }
        }
        return 1;
      },
      nullptr);
}

bool CAnimController::Usable() const {
  return model != nullptr && splitBone != nullptr && model->IsLoaded() && model->instance != nullptr &&
         model->instance->model != nullptr && model->rootNode != nullptr;
}

void CAnimController::SplitUpperBody() {
  if (splitBone != nullptr) zaSetNodeFlags(model != nullptr ? model->instance : nullptr, splitBone, kSplitFlag, 0, 0);
}

void CAnimController::JoinUpperBody() {
  if (splitBone != nullptr) zaSetNodeFlags(model != nullptr ? model->instance : nullptr, splitBone, 0, kSplitFlag, 0);
}

ZNodeInstance* CAnimController::SetSplitBone(ZNodeInstance* bone) {
  ZNodeInstance* old = splitBone;
  const bool wasSplit = old != nullptr && (old->flags & kSplitFlag) != 0;
  if (wasSplit) JoinUpperBody();
  splitBone = bone;
  if (wasSplit) SplitUpperBody();
  return old;
}

CAnimQueueEntry* CAnimController::QueueOf(int32_t channel) {
  switch (channel) {
    case ANIMCHANNEL_UPPER: return upperQueue;
    case ANIMCHANNEL_LEGS: return legsQueue;
    case ANIMCHANNEL_BODY:
    case ANIMCHANNEL_BODY_CALLBACK: return bodyQueue;
    default: return nullptr;
  }
}

const CAnimQueueEntry* CAnimController::QueueOf(int32_t channel) const {
  return const_cast<CAnimController*>(this)->QueueOf(channel);
}

CAnimQueueEntry* CAnimController::IdleOf(int32_t channel) {
  switch (channel) {
    case ANIMCHANNEL_UPPER: return &upperIdle;
    case ANIMCHANNEL_LEGS: return &legsIdle;
    case ANIMCHANNEL_BODY:
    case ANIMCHANNEL_BODY_CALLBACK: return &bodyIdle;
    default: return nullptr;
  }
}

const CAnimQueueEntry* CAnimController::IdleOf(int32_t channel) const {
  return const_cast<CAnimController*>(this)->IdleOf(channel);
}

// Hands one entry to the engine on the channel's node: the split bone for
// channel 0, the root for the others. The caller has split or joined.
void CAnimController::StartEntry(int32_t channel, const CAnimQueueEntry& entry, int32_t speed, int32_t start,
                                 bool idle, bool callback) {
  ZNodeInstance* node = channel == ANIMCHANNEL_UPPER ? splitBone : model->rootNode;
  const int type = (entry.flags & ANIMENTRY_FADEIN) ? ZCHANNEL_FADEIN : ZCHANNEL_PLAY;
  zaQueueNodeAnimation(model->instance, node, type, entry.segment, nullptr, speed, speed, start, -1, entry.blend,
                       idle ? kIdleFlags : kQueuedFlags, callback ? callbackOf(channel) : nullptr, this, 1);
  model->flags |= RAF_ANIMATED;
}

int32_t CAnimController::Queue(int32_t channel, const ZAnimSegment* segment, bool loop, bool fadeIn, float speed,
                               float blend, bool installEndCallback) {
  if (segment == nullptr || !Usable() || channel < 0 || channel > ANIMCHANNEL_BODY_CALLBACK) return 0;
  // Backwards from the last frame; forwards from the engine's default start.
  const int32_t start = speed < 0.0f ? segment->end : -1;
  CAnimQueueEntry* queue = QueueOf(channel);
  int32_t slot = 0;
  while (slot < kQueueLength && queue[slot].segment != nullptr) ++slot;
  if (slot == kQueueLength) return 0;
  if (channel == ANIMCHANNEL_UPPER) rejoinPending = 0;
  queue[slot] = CAnimQueueEntry{segment, (loop ? ANIMENTRY_LOOP : 0u) | (fadeIn ? ANIMENTRY_FADEIN : 0u), blend};
  if (slot != 0) return 1;  // waits for those ahead of it
  // The head starts now: what its node still plays (the channel's looping
  // idle, or the whole body's animation on the half now split off) would
  // otherwise hold it back in the engine's queue, for good when it loops.
  const int32_t rate = fixedRate(speed);
  switch (channel) {
    case ANIMCHANNEL_UPPER:
      SplitUpperBody();
      model->StopAnimationOnNode(splitBone, 0.0f, 1);
      StartEntry(channel, queue[0], rate, start, false, true);
      splitBone->frame = segment->start;
      break;
    case ANIMCHANNEL_LEGS:
      SplitUpperBody();
      model->StopAnimationOnNode(model->rootNode, 0.0f, 1);  // the split-off upper body keeps playing
      StartEntry(channel, queue[0], rate, start, false, true);
      model->rootNode->frame = segment->start;
      break;
    default:
      if (bodyJoinsUpper) JoinUpperBody();
      model->StopAnimationOnNode(model->rootNode, 0.0f, 1);
      StartEntry(channel, queue[0], rate, start, false, installEndCallback || channel == ANIMCHANNEL_BODY_CALLBACK);
      model->rootNode->frame = segment->start;
      break;
  }
  return 1;
}

void CAnimController::StopChannel(int32_t channel) {
  if (model == nullptr || channel < 0 || channel > ANIMCHANNEL_BODY_CALLBACK) return;
  CAnimQueueEntry* queue = QueueOf(channel);
  for (int32_t i = 0; i < kQueueLength; ++i) queue[i] = kEmpty;
  switch (channel) {
    case ANIMCHANNEL_UPPER:
      if (splitBone != nullptr) model->StopAnimationOnNode(splitBone, 0.0f, 1);
      break;
    case ANIMCHANNEL_LEGS: {
      if (!Usable()) break;
      // The upper body is hidden from the flush, so that its own animation
      // and its pending callbacks stay; the legs keep their pose.
      const uint16_t visibility = splitBone->flags & ZNODEFLAG_VISIBILITY;
      zaSetNodeVisibilityBits(splitBone, 0, ZNODEFLAG_VISIBILITY);
      FlushNodeEvents(model, model->rootNode, true, 0);
      zaSetNodeVisibilityBits(splitBone, 0, visibility);
      break;
    }
    default:
      model->StopAnimation(0.0f);
      break;
  }
}

void CAnimController::SetIdleAnim(int32_t channel, const ZAnimSegment* segment, bool loop, float blend) {
  CAnimQueueEntry* idle = IdleOf(channel);
  if (idle == nullptr) return;
  *idle = CAnimQueueEntry{segment, loop ? ANIMENTRY_FADEIN : 0u, blend};
  if (channel >= ANIMCHANNEL_BODY) rejoinPending = 0;
  if (QueueOf(channel)[0].segment != nullptr || !Usable()) return;  // the idle waits for the queue
  if (channel == ANIMCHANNEL_UPPER)
    model->StopAnimationOnNode(splitBone, 0.0f, 1);
  else
    model->StopAnimation(0.0f);
  if (segment == nullptr) return;
  if (channel <= ANIMCHANNEL_LEGS) SplitUpperBody();
  StartEntry(channel, *idle, kUnitRate, -1, true, true);
}

void CAnimController::SetRejoin(float blend, ZNodeInstance* bone) {
  rejoinPending = 1;
  rejoinBlend = blend;
  rejoinBone = bone;
}

void CAnimController::SetBodyJoinsUpper(bool flag) { bodyJoinsUpper = flag ? 1 : 0; }

uint32_t CAnimController::GetCurrentAnim(int32_t channel) const {
  const CAnimQueueEntry* queue = QueueOf(channel);
  if (queue == nullptr) return 0;
  if (queue[0].segment != nullptr) return queue[0].segment->nameCRC;
  const CAnimQueueEntry* idle = IdleOf(channel);
  return idle->segment != nullptr ? idle->segment->nameCRC : 0;
}

const char* CAnimController::GetCurrentAnimName(int32_t channel) const {
  const uint32_t hash = GetCurrentAnim(channel);
  return hash != 0 ? CAnimSet::AnimNameFromHash(hash) : "(None)";
}

void CAnimController::SetLoop(int32_t channel, bool loop) {
  CAnimQueueEntry* queue = QueueOf(channel);
  if (queue == nullptr) return;
  queue[0].flags = loop ? (queue[0].flags | ANIMENTRY_LOOP) : (queue[0].flags & ~ANIMENTRY_LOOP);
}

bool CAnimController::IsLooping(int32_t channel) const {
  const CAnimQueueEntry* queue = QueueOf(channel);
  return queue != nullptr && (queue[0].flags & ANIMENTRY_LOOP) != 0;
}

float CAnimController::GetBlendProgress() const {
  float progress = 1.0f;
  if (!Usable()) return progress;
  if (upperQueue[0].segment != nullptr)
    if (const ZAnimChannel* ch = currentChannel(splitBone)) {
      const float w = channelWeight(ch);
      progress = (w < 0.0f || w > 1.0f) ? 1.0f : w;
    }
  for (const CAnimQueueEntry* queue : {legsQueue, bodyQueue})
    if (queue[0].segment != nullptr)
      if (const ZAnimChannel* ch = currentChannel(model->rootNode)) {
        const float w = channelWeight(ch);
        if (w < progress && w >= 0.0f) progress = w;
      }
  return progress;
}

void CAnimController::UpdateSegments() {
  if (!Usable()) return;
  const bool busy = channelBusy(splitBone, upperQueue[0]) || channelBusy(model->rootNode, legsQueue[0]) ||
                    channelBusy(model->rootNode, bodyQueue[0]);
  // The heroes' models always animate.
  const bool hero = TheGameSystems != nullptr && model->user != nullptr && TheGameSystems->IsHero(model->user);
  if (busy || hero)
    model->stateBits |= RAS_PLAYING;
  else
    model->stateBits &= uint8_t(~RAS_PLAYING);
}

void CAnimController::Clear() {
  for (int32_t i = 0; i < kQueueLength; ++i) upperQueue[i] = legsQueue[i] = bodyQueue[i] = kEmpty;
  upperIdle = legsIdle = bodyIdle = kEmpty;
  rejoinPending = 0;
}

void CAnimController::FlushNodeEvents(ResourceActor* owner, ZNodeInstance* node, bool recursive, int32_t start) {
  if (node == nullptr || (node->flags & ZNODEFLAG_VISIBILITY) != 0) return;
  ZActorInstance* instance = owner != nullptr ? owner->instance : nullptr;
  node->held = node->pose;
  for (int i = start; i < node->channelCount; ++i) {
    ZAnimChannel* ch = &node->channels[(node->currentChannel + i) % node->channelCount];
    if (!ch->active) continue;
    if (ch->callback != nullptr && !(ch->flags & ZCHANNEL_NOCALLBACK) && ch->type != ZCHANNEL_LIST)
      ch->callback(1, instance, node, ch->type == ZCHANNEL_BLEND ? ch->segment2 : ch->segment, ch->user);
    std::memset(ch, 0, sizeof *ch);
  }
  if (start == 0) {
    node->previousChannel = 255;
    node->currentChannel = 0;
  }
  if (!recursive || node->firstChild == nullptr) return;
  ZNodeInstance* child = node->firstChild;
  do {
    ZNodeInstance* next = child->next;
    if (!(child->flags & kSplitFlag)) FlushNodeEvents(owner, child, true, start);
    child = next;
  } while (child != node->firstChild);
}

// ---------------------------------------------------------------------------
// End callbacks
// ---------------------------------------------------------------------------

int CAnimController::OnUpperEnded(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment*, void* user) {
  if (reason == 0 && user != nullptr) static_cast<CAnimController*>(user)->OnChannelEnded(ANIMCHANNEL_UPPER);
  return 0;
}

int CAnimController::OnLegsEnded(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment*, void* user) {
  if (reason == 0 && user != nullptr) static_cast<CAnimController*>(user)->OnChannelEnded(ANIMCHANNEL_LEGS);
  return 0;
}

int CAnimController::OnBodyEnded(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment*, void* user) {
  if (reason == 0 && user != nullptr) static_cast<CAnimController*>(user)->OnChannelEnded(ANIMCHANNEL_BODY);
  return 0;
}

void CAnimController::DropHead(CAnimQueueEntry* queue) {
  for (int32_t i = 0; i + 1 < kQueueLength; ++i) queue[i] = queue[i + 1];
  queue[kQueueLength - 1] = CAnimQueueEntry{nullptr, 0, kEmptiedBlend};
}

// The upper body takes up the lower body's animation where it stands: the
// lower head restarts on the whole body from its current frame, fading in
// from the present pose.
void CAnimController::Rejoin(CAnimQueueEntry* lower) {
  rejoinPending = 0;
  SetSplitBone(rejoinBone);
  if (!Usable()) return;
  ZNodeInstance* root = model->rootNode;
  const int32_t frame = zaGetNodeAnimationFrame(model->instance, root);
  upperQueue[0] = *lower;
  JoinUpperBody();
  zaFlushNodeAnimation(model->instance, root, 1, 0);
  zaQueueNodeAnimation(model->instance, root, ZCHANNEL_FADEIN, lower->segment, nullptr, kUnitRate, kUnitRate, frame,
                       -1, rejoinBlend, kQueuedFlags, &CAnimController::OnBodyEnded, this, 1);
  zkPrintf("  > PlayerSeg Top: Rejoin\n");
}

void CAnimController::OnChannelEnded(int32_t channel) {
  if (!Usable()) return;
  CAnimQueueEntry* queue = QueueOf(channel);
  // Every start of the channel separates or joins the upper body as the channel needs.
  auto prepare = [&] {
    if (channel != ANIMCHANNEL_BODY)
      SplitUpperBody();
    else if (bodyJoinsUpper)
      JoinUpperBody();
  };
  if (queue[0].segment != nullptr && (queue[0].flags & ANIMENTRY_LOOP)) {
    prepare();
    StartEntry(channel, CAnimQueueEntry{queue[0].segment, 0, kReplayBlend}, kUnitRate, -1, false, true);
    return;
  }
  DropHead(queue);
  if (queue[0].segment != nullptr) {
    prepare();
    StartEntry(channel, queue[0], kUnitRate, -1, false, true);
    return;
  }
  if (channel == ANIMCHANNEL_UPPER) {
    CAnimQueueEntry* lower = legsQueue[0].segment != nullptr ? legsQueue
                             : bodyQueue[0].segment != nullptr ? bodyQueue
                                                               : nullptr;
    if (rejoinPending && lower != nullptr) {
      Rejoin(lower);
      return;
    }
    rejoinPending = 0;
  }
  const CAnimQueueEntry* idle = IdleOf(channel);
  if (idle->segment != nullptr) {
    prepare();
    StartEntry(channel, *idle, kUnitRate, -1, true, true);
    return;
  }
  switch (channel) {
    case ANIMCHANNEL_UPPER: model->StopAnimationOnNode(splitBone, 0.0f, 1); break;
    case ANIMCHANNEL_LEGS: model->StopAnimation(0.0f); break;
    default: model->StopAnimationOnNode(model->rootNode, 0.0f, 1); break;
  }
}
