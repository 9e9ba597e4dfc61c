// Animation channels: queueing, the per-update channel handlers, root motion,
// animation events and channel callbacks.
#include <cstdio>
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// A channel callback noted while the nodes are being walked. Notify fills these in and
// zaUpdateActorAnimation runs them after the walk, so a callback can requeue animation without
// changing a channel that a handler is still using.
struct Pending {
  int reason;
  ZActorInstance* instance;
  ZNodeInstance* node;
  const ZAnimSegment* segment;
  void* user;
  ZAnimCallback callback;
};
// The limit holds for one whole update of an instance, not for each node: Notify drops the ninth
// and later ones.
constexpr int kPendingMax = 8;
Pending gPending[kPendingMax];
int gPendingCount = 0;

// Handler runs per node and update: every run but the last ends or converts a
// channel, so a sound queue never needs more; a list that leads back to
// itself would otherwise spin for ever.
constexpr int kMaxRunsPerNode = 64;

// The state of one node's update, handed from handler to handler.
struct Step {
  ZActorInstance* inst;
  ZNodeInstance* node;
  float full;
  // What is left of the step. Consume shrinks it when a channel stops part way, so the channel
  // that follows moves only by the rest.
  float remaining;
  ZVector* out;  // root motion, only on the root-motion node
};

// Notes a callback without running it. Reason 0 is a channel that ended or was replaced, 2 one
// that became current, 3 one that passed a bound and wraps; reason 1 is sent directly by
// zaFlushNodeAnimation.
void Notify(int reason, Step& s, const ZAnimChannel* ch, const ZAnimSegment* seg) {
  if (!ch->callback || (ch->flags & ZCHANNEL_NOCALLBACK)) return;
  if (gPendingCount >= kPendingMax) return;
  // The user pointer and callback are copied out because EndChannel clears the channel right after
  // its notice.
  gPending[gPendingCount++] = {reason, s.inst, s.node, seg, ch->user, ch->callback};
}

// Speed x step truncated toward zero; a product beyond 32 bits (or not a
// number, from a caller's weight speed of 0 on a finished blend) is held at
// the limit rather than left undefined.
int32_t Advance(int32_t speed, float step) {
  const float d = float(speed) * step;
  // Only a NaN differs from itself.
  if (!(d == d)) return 0;
  // 2147483520 is the largest float below 2^31, so a value that gets past both tests fits the
  // cast.
  if (d >= 2147483520.0f) return INT32_MAX;
  if (d <= -2147483648.0f) return INT32_MIN;
  return int32_t(d);
}

// Raises the node's events passed in going from time a to time b. The sign of d gives the
// direction, which a and b alone cannot tell once the time has wrapped; f also counts an event on
// the starting frame, for a channel's first run.
void RaiseEvents(Step& s, int32_t a, int32_t b, int32_t d, bool f, const ZAnimSegment* seg) {
  ZNodeInstance* n = s.node;
  if (!n->events || n->eventCount <= 0) return;
  // Times carry 10 fraction bits and are rounded to the nearest frame: 1535 gives frame 1, 1536
  // gives frame 2.
  const int64_t fa = (int64_t(a) + 512) >> 10, fb = (int64_t(b) + 512) >> 10;
  // The same frame as last time has already raised its events.
  if (fa == fb && !f) return;
  const int64_t s0 = seg->start >> 10, s1 = seg->end >> 10;
  for (int32_t i = 0; i < n->eventCount; ++i) {
    const int64_t e = n->events[i].frame;
    bool hit;
    if (d >= 0) {
      // The start is left out and the end counted, so that successive updates raise an event once:
      // going from frame 3 to 5 raises 4 and 5, and the next update begins after 5.
      if (b >= a) hit = f ? (fa <= e && e <= fb) : (fa < e && e <= fb);
      else hit = s0 <= e && e <= s1 && (f ? (e >= fa || e <= fb) : (e > fa || e <= fb));
    } else {
      // The mirror of the forward case. In a segment of frames 0 to 10, a backward wrap from 2 to
      // 8 raises 0, 1, 8, 9 and 10.
      if (a >= b) hit = f ? (fb <= e && e <= fa) : (fb <= e && e < fa);
      else hit = s0 <= e && e <= s1 && (f ? (e <= fa || e >= fb) : (e < fa || e >= fb));
    }
    if (!hit) continue;
    const ZActor* model = s.inst->model;
    char text[256];
    // The text holds the instance and node references as eight hex digits each, then the event's
    // argument; snprintf cuts it to the buffer.
    std::snprintf(text, sizeof text, "%08x %08x %s", zkHeapRef(s.inst), zkHeapRef(n),
                  zaEventText(model, n->events[i].argument));
    zkGenerateEvent(zaEventText(model, n->events[i].name), text, nullptr, 1);
  }
}

// `out` is set only for the motion node and only when the caller asked for root motion; otherwise
// that node is handled like the rest.
bool IsMotion(const Step& s) { return s.out && s.node == s.inst->motionNode; }

// Starts from the node's present position and applies the position keys at `time`. The pose itself
// changes only when `out` points at it.
void SamplePosition(Step& s, int32_t time, ZVector* out) {
  *out = s.node->pose.position;
  zaSamplePositionKeys(out, s.inst->model, s.node->positionTrack, time);
}

// Root motion across a wrap: what the node moved up to the bound it left,
// then it continues from the bound it re-enters.
void WrapMotion(Step& s, int32_t left, int32_t entered) {
  if (!IsMotion(s)) return;
  ZVector p;
  SamplePosition(s, left, &p);
  s.out->x += p.x - s.node->pose.position.x;
  s.out->y += p.y - s.node->pose.position.y;
  s.out->z += p.z - s.node->pose.position.z;
  // Moving the pose to the entered bound keeps the jump out of the sum. With x at 9, a bound left
  // at 10 and one entered at 0, this adds 1, and PoseWithMotion then measures on from 0.
  SamplePosition(s, entered, &s.node->pose.position);
}

// Needs time > end and returns a time within the segment, however many lengths were overrun. For a
// segment of 0 to 1023, len is 1024 and time 1030 gives 0 + 7 = 7. The + 1 keeps len above zero
// for a segment of a single time.
int64_t WrapForward(int64_t time, const ZAnimSegment* seg) {
  const int64_t len = int64_t(seg->end) - seg->start + 1;
  return seg->start + (time - seg->end) % len;
}
// The mirror for time < start: in a segment of 0 to 1023, a time of -5 gives 1023 - 5 = 1018.
int64_t WrapBackward(int64_t time, const ZAnimSegment* seg) {
  const int64_t len = int64_t(seg->end) - seg->start + 1;
  return seg->end - (seg->start - time) % len;
}

// Poses the node for a play or fade; the root-motion node is sampled even
// off screen and its movement is added to the output.
template <typename PoseFn>
void PoseWithMotion(Step& s, PoseFn pose) {
  // Taken after any WrapMotion, so the difference below holds only the movement since the bound
  // that was entered.
  const ZVector before = s.node->pose.position;
  pose();
  if (!IsMotion(s)) return;
  if (s.inst->flags & ZINSTANCEFLAG_OUTSIDE) SamplePosition(s, s.node->frame, &s.node->pose.position);
  s.out->x += s.node->pose.position.x - before.x;
  s.out->y += s.node->pose.position.y - before.y;
  s.out->z += s.node->pose.position.z - before.z;
}

// Clears the current channel and steps to the next slot of the circular queue. The notice must
// come first, since it reads the callback from the channel. previousChannel keeps the old index,
// which is how UpdateNode sees that another channel has taken over.
void EndChannel(Step& s, ZAnimChannel* ch) {
  Notify(0, s, ch, ch->segment);
  ZNodeInstance* n = s.node;
  std::memset(ch, 0, sizeof *ch);
  n->previousChannel = n->currentChannel;
  n->currentChannel = uint8_t((n->currentChannel + 1) % n->channelCount);
}

// A channel that reached a bound of its segment ends; the next one runs on
// with what is left of the step, or the node rests on the bound.
int EndAtBound(Step& s, ZAnimChannel* ch, int32_t bound) {
  EndChannel(s, ch);
  // 0 makes UpdateNode run the next channel in this same update, so a queue plays on without a
  // pause at the joint.
  if (s.node->channels[s.node->currentChannel].active) return 0;
  zaSetNodeAnimationFrame(s.inst, s.node, bound, 0);
  return 1;
}

// The part of this channel's step used up in reaching a bound.
void Consume(Step& s, float fraction) { s.remaining -= s.remaining * fraction; }

// Handlers return 1 when the node is finished for this update and 0 when the current channel must
// be looked up and run again.
int Play(Step& s, ZAnimChannel* ch, bool first) {
  const ZAnimSegment* seg = ch->segment;
  const int32_t t0 = ch->time;
  // Puts the motion node on the segment's starting position first, so the jump from the previous
  // animation's pose is not counted as movement.
  if (first && IsMotion(s)) SamplePosition(s, t0, &s.node->pose.position);
  const int32_t delta = Advance(ch->speed, s.remaining);
  // 64 bits, because start plus delta may pass the 32-bit range before it is wrapped or cut to a
  // bound.
  int64_t time = int64_t(t0) + delta;
  if (ch->flags & ZCHANNEL_LOOP) {
    // A time exactly on a bound is still inside; only passing it wraps or ends the channel.
    if (time > seg->end) {
      Notify(3, s, ch, seg);
      time = WrapForward(time, seg);
      WrapMotion(s, seg->end, seg->start);
    } else if (time < seg->start) {
      Notify(3, s, ch, seg);
      time = WrapBackward(time, seg);
      WrapMotion(s, seg->start, seg->end);
    }
    RaiseEvents(s, t0, int32_t(time), delta, first, seg);
  } else if (time > seg->end) {
    RaiseEvents(s, t0, seg->end, 1, first, seg);
    // loopCount is the number of passes: 3 wraps twice and ends at the third bound, while 0 and 1
    // both play once.
    if (--ch->loopCount > 0) {
      Notify(3, s, ch, seg);
      time = WrapForward(time, seg);
      WrapMotion(s, seg->end, seg->start);
      // The motion node goes on to the common code at the end, where PoseWithMotion adds its
      // travel from the bound it entered.
      if (!IsMotion(s)) {
        ch->time = int32_t(time);
        zaSetNodeAnimationFrame(s.inst, s.node, ch->time, 0);
        return 1;
      }
    } else {
      // The share of the step needed to reach the end: from 900 to 1100 with the end at 1000 it is
      // 100 / 200, which leaves half the step to the next channel.
      Consume(s, float(int64_t(seg->end) - t0) / float(time - t0));
      return EndAtBound(s, ch, seg->end);
    }
  } else if (time < seg->start) {
    RaiseEvents(s, t0, seg->start, -1, first, seg);
    if (--ch->loopCount > 0) {
      Notify(3, s, ch, seg);
      time = WrapBackward(time, seg);
      WrapMotion(s, seg->start, seg->end);
      if (!IsMotion(s)) {
        ch->time = int32_t(time);
        zaSetNodeAnimationFrame(s.inst, s.node, ch->time, 0);
        return 1;
      }
    } else {
      Consume(s, float(int64_t(t0) - seg->start) / float(t0 - time));
      return EndAtBound(s, ch, seg->start);
    }
  } else {
    RaiseEvents(s, t0, int32_t(time), delta, first, seg);
  }
  ch->time = int32_t(time);
  PoseWithMotion(s, [&] { zaSetNodeAnimationFrame(s.inst, s.node, ch->time, 0); });
  return 1;
}

// Turns a blend or fade into a play channel of `segment` at `time`.
void BecomePlay(ZAnimChannel* ch, const ZAnimSegment* segment, int32_t time, int32_t speed) {
  // The flags, loop count, callback and user pointer stay, so the play goes on under the same
  // request.
  ch->type = ZCHANNEL_PLAY;
  ch->segment = segment;
  ch->time = time;
  ch->speed = speed;
}

// Mixes two segments by a weight that runs from 0 (segment) to 1 (segment2). When the weight
// leaves that range, the side it reached is all that is left, and the channel turns into a play of
// that side or ends.
int Blend(Step& s, ZAnimChannel* ch, bool first) {
  if (first && IsMotion(s)) SamplePosition(s, ch->time2, &s.node->pose.position);
  const float old = ch->weight;
  ch->weight += ch->weightSpeed * s.remaining;
  // A held or repeating blend keeps its slot as a play; any other gives way to the next channel.
  const bool keep = (ch->flags & ZCHANNEL_HOLD) || ch->loopCount > 1;
  if (ch->weight > 1.0f) {
    // Only the part of the step up to weight 1 is used. From 0.75 to 1.25 that is 0.25 / 0.5, so
    // half remains for the run that follows.
    Consume(s, (1.0f - old) / (ch->weight - old));
    if (keep) BecomePlay(ch, ch->segment2, ch->time2, ch->speed2);
    else EndChannel(s, ch);
    return 0;
  }
  // Reached with a negative weight speed: the blend has gone back to the first segment, so that
  // one is kept.
  if (ch->weight < 0.0f) {
    Consume(s, old / (old - ch->weight));
    if (keep) BecomePlay(ch, ch->segment, ch->time, ch->speed);
    else EndChannel(s, ch);
    return 0;
  }
  const ZAnimSegment *a = ch->segment, *b = ch->segment2;
  const int32_t t0 = ch->time, u0 = ch->time2;
  const int32_t d1 = Advance(ch->speed, s.remaining), d2 = Advance(ch->speed2, s.remaining);
  int64_t t = int64_t(t0) + d1, u = int64_t(u0) + d2;
  if (ch->flags & ZCHANNEL_LOOP) {
    if (t > a->end) Notify(3, s, ch, a), t = WrapForward(t, a);
    else if (t < a->start) Notify(3, s, ch, a), t = WrapBackward(t, a);
    if (u > b->end) Notify(3, s, ch, b), u = WrapForward(u, b);
    else if (u < b->start) Notify(3, s, ch, b), u = WrapBackward(u, b);
    // Both segments send wrap notices, but events are raised from segment2 only, the one being
    // blended to.
    RaiseEvents(s, u0, int32_t(u), d2, first, b);
  } else {
    // Without looping, the first segment to run out ends the whole channel, even if the other has
    // time left. `segment` is tested first.
    if (t > a->end || t < a->start) {
      const int32_t bound = t > a->end ? a->end : a->start;
      Consume(s, float(int64_t(bound) - t0) / float(t - t0));
      return EndAtBound(s, ch, bound);
    }
    if (u > b->end || u < b->start) {
      const int32_t bound = u > b->end ? b->end : b->start;
      RaiseEvents(s, u0, bound, u > b->end ? 1 : -1, first, b);
      Consume(s, float(int64_t(bound) - u0) / float(u - u0));
      return EndAtBound(s, ch, bound);
    }
    RaiseEvents(s, u0, int32_t(u), d2, first, b);
  }
  ch->time = int32_t(t);
  ch->time2 = int32_t(u);
  PoseWithMotion(s, [&] { zaBlendNodeFrames(s.inst, s.node, ch->time, ch->time2, ch->weight, 0); });
  return 1;
}

// Brings the node to one segment by weight while that segment already advances. Once the weight
// leaves 0 to 1, the channel becomes a play of the same segment at the same time and runs again
// with the rest of the step.
int FadeIn(Step& s, ZAnimChannel* ch, bool first) {
  const ZAnimSegment* seg = ch->segment;
  if (first && IsMotion(s)) SamplePosition(s, ch->time, &s.node->pose.position);
  const float old = ch->weight;
  ch->weight += ch->weightSpeed * s.remaining;
  if (ch->weight > 1.0f) {
    Consume(s, (1.0f - old) / (ch->weight - old));
    ch->type = ZCHANNEL_PLAY;
    return 0;
  }
  if (ch->weight < 0.0f) {
    Consume(s, old / (old - ch->weight));
    ch->type = ZCHANNEL_PLAY;
    return 0;
  }
  const int32_t t0 = ch->time;
  const int32_t delta = Advance(ch->speed, s.remaining);
  int64_t time = int64_t(t0) + delta;
  if ((ch->flags & ZCHANNEL_LOOP) || ch->loopCount > 1) {
    if (time > seg->end || time < seg->start) {
      const bool forward = time > seg->end;
      Notify(3, s, ch, seg);
      time = forward ? WrapForward(time, seg) : WrapBackward(time, seg);
      WrapMotion(s, forward ? seg->end : seg->start, forward ? seg->start : seg->end);
      // Stops at 1, so the pass in progress is still owed. A count of 2 wraps once here, and the
      // next bound ends the channel unless ZCHANNEL_LOOP is set, which makes two passes as in
      // Play.
      if (ch->loopCount > 1) --ch->loopCount;
    }
    RaiseEvents(s, t0, int32_t(time), delta, first, seg);
  } else if (time > seg->end || time < seg->start) {
    const int32_t bound = time > seg->end ? seg->end : seg->start;
    RaiseEvents(s, t0, bound, time > seg->end ? 1 : -1, first, seg);
    Consume(s, float(int64_t(bound) - t0) / float(time - t0));
    return EndAtBound(s, ch, bound);
  } else {
    RaiseEvents(s, t0, int32_t(time), delta, first, seg);
  }
  ch->time = int32_t(time);
  PoseWithMotion(s, [&] { zaBlendNodeToFrame(s.inst, s.node, ch->time, ch->weight, 0); });
  return 1;
}

// Follows the current channel of another node, blending towards its time, and finally takes over
// that node's queue. It ends at once if the list is null, has no channels or has nothing active.
int List(Step& s, ZAnimChannel* ch) {
  ZNodeInstance* list = ch->list;
  ZNodeInstance* n = s.node;
  ZAnimChannel* lc = list && list->channelCount ? &list->channels[list->currentChannel] : nullptr;
  if (!lc || !lc->active) {
    EndChannel(s, ch);
    return 0;
  }
  // The weight grows by a fixed amount per update here; Blend and FadeIn scale it by the step.
  ch->weight += ch->weightSpeed;
  // Only a play can be followed by segment and time, so a channel of another type is taken over
  // without waiting for the weight.
  if (ch->weight > 1.0f || lc->type != ZCHANNEL_PLAY) {
    // Must come before the copy, which may overwrite `ch`.
    Notify(0, s, ch, ch->segment);
    n->previousChannel = n->currentChannel;
    // The list's queue replaces this one; only as many slots as both hold.
    const int count = n->channelCount < list->channelCount ? n->channelCount : list->channelCount;
    const uint8_t current = list->currentChannel;
    if (list != n) std::memmove(n->channels, list->channels, sizeof(ZAnimChannel) * size_t(count));
    // The list may have more slots than this node; an index that does not exist here falls back to
    // 0.
    n->currentChannel = uint8_t(current < n->channelCount ? current : 0);
    return 0;
  }
  // The followed segment and time are stored in this channel so that zaGetNodeCurrentAnimation and
  // zaGetNodeAnimationFrame report them.
  ch->segment = lc->segment;
  ch->time = lc->time;
  ch->speed = 0;
  zaBlendNodeToFrame(s.inst, n, ch->time, ch->weight, 0);
  return 1;
}

// Runs the node's channels until one says the node is done, none is active or the run limit is
// reached. Returns the number of channel runs, not of nodes.
int UpdateNode(Step& s) {
  ZNodeInstance* n = s.node;
  int visited = 0;
  // Cleared even for a node with nothing to play, so a flag set afterwards belongs to this update.
  // The relative aiming calls, for one, do nothing unless ZNODEFLAG_ORIENTATIONCHANGED is set.
  n->flags &= uint16_t(~(ZNODEFLAG_POSITIONCHANGED | ZNODEFLAG_ORIENTATIONCHANGED | ZNODEFLAG_SCALECHANGED |
                         ZNODEFLAG_MORPHCHANGED));
  for (int run = 0; n->channelCount && run < kMaxRunsPerNode; ++run) {
    ZAnimChannel* ch = &n->channels[n->currentChannel];
    if (!ch->active) break;
    ++visited;
    // Read and removed before the handler runs, so the starting sample and the event on the
    // starting frame happen once per queued channel.
    const bool first = ch->flags & ZCHANNEL_FIRST;
    ch->flags &= uint16_t(~ZCHANNEL_FIRST);
    // A changed index means a new channel has taken over, which is told once. A blend reports the
    // segment it leads to.
    if (n->currentChannel != n->previousChannel) {
      Notify(2, s, ch, ch->type == ZCHANNEL_BLEND ? ch->segment2 : ch->segment);
      n->previousChannel = n->currentChannel;
    }
    int done = 1;
    switch (ch->type) {
      case ZCHANNEL_PLAY: done = Play(s, ch, first); break;
      case ZCHANNEL_BLEND: done = Blend(s, ch, first); break;
      case ZCHANNEL_FADEIN: done = FadeIn(s, ch, first); break;
      case ZCHANNEL_LIST: done = List(s, ch); break;
      default: break;
    }
    if (done) break;
  }
  return visited;
}

// Updates a circular list of siblings, each node before its children, and adds up the channel
// runs.
int UpdateRing(ZActorInstance* inst, ZNodeInstance* first, float step, ZVector* rootMotion) {
  if (!first) return 0;
  int visited = 0;
  ZNodeInstance* n = first;
  do {
    const bool motion = rootMotion && n == inst->motionNode;
    Step s{inst, n, step, step, motion ? rootMotion : nullptr};
    // Reset only when the motion node is reached, so the caller's vector is left untouched if that
    // node is not in the tree walked.
    if (motion) *rootMotion = {0, 0, 0, 1};
    visited += UpdateNode(s);
    if (motion) {
      // The handlers add up movement in the instance's own space; the instance's rotation and then
      // its scale are applied once the node is finished.
      zMatrixRotateVectorInPlace(&inst->rotation, rootMotion);
      rootMotion->x *= inst->scale.x, rootMotion->y *= inst->scale.y, rootMotion->z *= inst->scale.z;
      rootMotion->w = 1.0f;
    }
    // Runs after this node is posed and before its children are updated.
    if (n->callback) n->callback(inst, n, n->callbackUser);
    visited += UpdateRing(inst, n->firstChild, step, rootMotion);
    n = n->next;
  } while (n != first);
  return visited;
}

// A speed of 0 asks for the segment's own speed, or 1024 if it has none. With 10 fraction bits,
// 1024 is one frame per unit of step.
int32_t DefaultSpeed(int32_t speed, const ZAnimSegment* seg) {
  if (speed) return speed;
  return seg && seg->speed ? seg->speed : 1024;
}

// One queue request, passed unchanged to each node it reaches. A start of -1 stands for the
// segment's own start.
struct QueueArgs {
  int type;
  const ZAnimSegment *segment, *segment2;
  int32_t speed, speed2, start, start2;
  float weightSpeed;
  uint16_t flags;
  ZAnimCallback callback;
  void* user;
  int32_t loopCount;
  ZNodeInstance* list;
};

// Puts the request into the node's first free slot and hands it to its children. A full queue or
// an unusable request adds nothing to this node, but the children are still tried.
void QueueOn(ZActorInstance* inst, ZNodeInstance* n, const QueueArgs& q, uint16_t extraFlags) {
  int type = q.type;
  // With ZCHANNEL_ROOTPLAY the motion node plays the first segment outright while the other nodes
  // blend or fade.
  if (n == inst->motionNode && (q.flags & ZCHANNEL_ROOTPLAY)) type = ZCHANNEL_PLAY;
  const bool usable = type == ZCHANNEL_LIST ? q.list != nullptr
                      : type >= ZCHANNEL_PLAY && type <= ZCHANNEL_FADEIN
                          ? q.segment && (type != ZCHANNEL_BLEND || q.segment2)
                          : false;
  if (usable && n->channelCount) {
    for (int i = 0; i < n->channelCount; ++i) {
      // Slots are searched from the current one onwards, so requests play in the order they were
      // queued.
      ZAnimChannel* ch = &n->channels[(n->currentChannel + i) % n->channelCount];
      if (ch->active) continue;
      std::memset(ch, 0, sizeof *ch);
      ch->active = 1;
      ch->type = type;
      ch->flags = uint16_t(q.flags | extraFlags | ZCHANNEL_FIRST);
      ch->callback = q.callback;
      ch->user = q.user;
      ch->loopCount = q.loopCount;
      if (type == ZCHANNEL_LIST) {
        ch->list = q.list;
        ch->weightSpeed = q.weightSpeed;
      } else {
        ch->segment = q.segment;
        ch->speed = DefaultSpeed(q.speed, q.segment);
        ch->time = q.start == -1 ? q.segment->start : q.start;
        if (type != ZCHANNEL_PLAY) {
          ch->weightSpeed = q.weightSpeed;
          if (type == ZCHANNEL_BLEND) {
            ch->segment2 = q.segment2;
            ch->speed2 = DefaultSpeed(q.speed2, q.segment2);
            ch->time2 = q.start2 == -1 ? q.segment2->start : q.start2;
          }
        }
      }
      break;
    }
  }
  if (ZNodeInstance* first = n->firstChild) {
    ZNodeInstance* c = first;
    do {
      // An excluded child shuts out its whole subtree. ZCHANNEL_NOCALLBACK keeps the callback to
      // the top node; otherwise one request would call back for each node below it.
      if (!(c->flags & ZNODEFLAG_EXCLUDED)) QueueOn(inst, c, q, extraFlags | ZCHANNEL_NOCALLBACK);
      c = c->next;
    } while (c != first);
  }
}

// A null node means each root that is not excluded, and each of those keeps its callback. A node
// named by the caller is queued even if it is excluded.
void Queue(ZActorInstance* inst, ZNodeInstance* node, const QueueArgs& q) {
  if (node) {
    QueueOn(inst, node, q, 0);
    return;
  }
  ZNodeInstance* first = inst->nodes;
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    if (!(n->flags & ZNODEFLAG_EXCLUDED)) QueueOn(inst, n, q, 0);
    n = n->next;
  } while (n != first);
}

// Applies f to the node (null: every root node) and, when asked, to its
// children that are not excluded.
template <typename F>
void ForNode(ZActorInstance* inst, ZNodeInstance* node, bool withChildren, F&& f);

// Visits a node before its children; an excluded node is skipped together with its subtree.
template <typename F>
void ForChildren(ZNodeInstance* node, F& f) {
  ZNodeInstance* first = node->firstChild;
  if (!first) return;
  ZNodeInstance* c = first;
  do {
    if (!(c->flags & ZNODEFLAG_EXCLUDED)) {
      f(c);
      ForChildren(c, f);
    }
    c = c->next;
  } while (c != first);
}

template <typename F>
void ForNode(ZActorInstance* inst, ZNodeInstance* node, bool withChildren, F&& f) {
  auto one = [&](ZNodeInstance* n) {
    f(n);
    if (withChildren) ForChildren(n, f);
  };
  if (node) {
    one(node);
    return;
  }
  // Callers without an instance pass null, so a null node then does nothing. The roots are visited
  // even when excluded; only ForChildren tests the flag.
  if (!inst || !inst->nodes) return;
  ZNodeInstance* n = inst->nodes;
  do {
    one(n);
    n = n->next;
  } while (n != inst->nodes);
}

}  // namespace

void zaResetAnimationState() { gPendingCount = 0; }

// Updates `first` and its siblings with their subtrees by one step, then runs the noted callbacks,
// which therefore see all of those nodes already posed. Returns the number of channel runs.
int zaUpdateActorAnimation(ZActorInstance* inst, ZNodeInstance* first, float step, ZVector* rootMotion) {
  // UpdateRing turns the root motion with this matrix, so it must be current before the walk.
  zMatrixFromQuaternion(&inst->rotation, &inst->orientation);
  gPendingCount = 0;
  if (inst->flags & ZINSTANCEFLAG_ANIMTRANSFORM) {
    if (!(inst->flags & ZINSTANCEFLAG_FROZEN)) zaBuildInstanceTransform(inst);
    inst->viewResult = int16_t(zaTestInstanceInView(inst));
    // Settled before the walk because PoseWithMotion reads the flag to decide whether the motion
    // node's position must be sampled separately.
    if (inst->viewResult == 0) inst->flags |= ZINSTANCEFLAG_OUTSIDE;
    else inst->flags &= uint16_t(~ZINSTANCEFLAG_OUTSIDE);
  }
  const int visited = UpdateRing(inst, first, step, rootMotion);
  // Copied out first: a callback may update another instance.
  Pending pending[kPendingMax];
  const int count = gPendingCount;
  std::memcpy(pending, gPending, sizeof(Pending) * size_t(count));
  // Cleared before the callbacks run, so that an update started inside one begins with an empty
  // list.
  gPendingCount = 0;
  // A callback that returns nonzero cancels the ones still waiting.
  for (int i = 0; i < count; ++i)
    if (pending[i].callback(pending[i].reason, pending[i].instance, pending[i].node, pending[i].segment,
                            pending[i].user))
      break;
  return visited;
}

void zaQueueNodeAnimation(ZActorInstance* inst, ZNodeInstance* node, int type, const ZAnimSegment* segment,
                          const ZAnimSegment* segment2, int32_t speed, int32_t speed2, int32_t start, int32_t start2,
                          float weightSpeed, uint16_t flags, ZAnimCallback callback, void* user, int32_t loopCount) {
  // Types other than 1-3 queue nothing on a node (QueueOn refuses them).
  Queue(inst, node, {type == ZCHANNEL_LIST ? 0 : type, segment, segment2, speed, speed2, start, start2, weightSpeed,
                     flags, callback, user, loopCount, nullptr});
}

void zaPlayNodeAnimation(ZActorInstance* inst, ZNodeInstance* node, const ZAnimSegment* segment, int32_t speed,
                         int32_t start, uint16_t flags, ZAnimCallback callback, void* user, int32_t loopCount) {
  Queue(inst, node,
        {ZCHANNEL_PLAY, segment, nullptr, speed, 0, start, 0, 0, flags, callback, user, loopCount, nullptr});
}

void zaBlendNodeAnimation(ZActorInstance* inst, ZNodeInstance* node, const ZAnimSegment* segment,
                          const ZAnimSegment* segment2, int32_t speed, int32_t speed2, int32_t start, int32_t start2,
                          float weightSpeed, uint16_t flags, ZAnimCallback callback, void* user, int32_t loopCount) {
  Queue(inst, node, {ZCHANNEL_BLEND, segment, segment2, speed, speed2, start, start2, weightSpeed, flags, callback,
                     user, loopCount, nullptr});
}

void zaFadeInNodeAnimation(ZActorInstance* inst, ZNodeInstance* node, const ZAnimSegment* segment, int32_t speed,
                           int32_t start, float weightSpeed, uint16_t flags, ZAnimCallback callback, void* user,
                           int32_t loopCount) {
  Queue(inst, node, {ZCHANNEL_FADEIN, segment, nullptr, speed, 0, start, 0, weightSpeed, flags, callback, user,
                     loopCount, nullptr});
}

// Queues a blend in which both segments, played from start to end, take the same time, with the
// weight reaching 1 just then. `speed` belongs to the shorter segment. With lengths 10240 and
// 20480 and speed 1024, the longer runs at 2048 and the weight grows by 0.1, so all are complete
// after 10 units of step.
void zaBlendNodeAnimationSynced(ZActorInstance* inst, ZNodeInstance* node, const ZAnimSegment* segment,
                                const ZAnimSegment* segment2, int32_t speed, int32_t start, int32_t start2,
                                uint16_t flags, ZAnimCallback callback, void* user, int32_t loopCount) {
  if (!segment || !segment2) return;
  const int64_t len1 = int64_t(segment->end) - segment->start, len2 = int64_t(segment2->end) - segment2->start;
  const bool firstShorter = len1 <= len2;
  const ZAnimSegment* shorter = firstShorter ? segment : segment2;
  const int64_t shortLen = firstShorter ? len1 : len2, longLen = firstShorter ? len2 : len1;
  const int32_t sp = DefaultSpeed(speed, shorter);
  // A segment of a single time completes at once.
  const int32_t longSpeed = shortLen ? Advance(sp, float(longLen) / float(shortLen)) : sp;
  const float weightSpeed = shortLen ? float(sp) / float(shortLen) : 1.0f;
  // The speeds are put back in the caller's order, as the shorter segment may be either one.
  zaBlendNodeAnimation(inst, node, segment, segment2, firstShorter ? sp : longSpeed, firstShorter ? longSpeed : sp,
                       start, start2, weightSpeed, flags, callback, user, loopCount);
}

void zaQueueNodeAnimationList(ZActorInstance* inst, ZNodeInstance* node, ZNodeInstance* list, float weightSpeed,
                              uint16_t flags, ZAnimCallback callback, void* user) {
  Queue(inst, node, {ZCHANNEL_LIST, nullptr, nullptr, 0, 0, 0, 0, weightSpeed, flags, callback, user, 1, list});
}

// Drops queued channels from the slot `start` places after the current one: 0 empties the queue, 1
// lets the current channel finish.
void zaFlushNodeAnimation(ZActorInstance* inst, ZNodeInstance* node, int withChildren, int start) {
  if (!node) return;
  auto flush = [&](ZNodeInstance* n) {
    // Keeps the pose the node had when its animation was cut off.
    n->held = n->pose;
    for (int i = start; i < n->channelCount; ++i) {
      ZAnimChannel* ch = &n->channels[(n->currentChannel + i) % n->channelCount];
      if (!ch->active) continue;
      // Reason 1 is sent straight away, not noted for later, and before the channel is cleared.
      // List channels go without a notice.
      if (ch->type != ZCHANNEL_LIST && ch->callback && !(ch->flags & ZCHANNEL_NOCALLBACK))
        ch->callback(1, inst, n, ch->type == ZCHANNEL_BLEND ? ch->segment2 : ch->segment, ch->user);
      std::memset(ch, 0, sizeof *ch);
    }
    if (start == 0) {
      // 255 differs from slot 0, so the next channel queued there is still announced with reason
      // 2.
      n->previousChannel = 255;
      n->currentChannel = 0;
    }
  };
  ForNode(inst, node, withChildren, flush);
}

// Changes the current channel only. Mask bits 1, 2, 4 and 8 choose speed, speed2, weight speed and
// weight; a speed of 0 again means the default, and fields that the channel's type does not use
// are left alone.
void zaSetNodeAnimationParams(ZNodeInstance* node, int withChildren, int32_t speed, int32_t speed2,
                              float weightSpeed, float weight, unsigned mask) {
  ForNode(nullptr, node, withChildren, [&](ZNodeInstance* n) {
    if (!n->channelCount) return;
    ZAnimChannel* ch = &n->channels[n->currentChannel];
    if (!ch->active || ch->type == ZCHANNEL_LIST) return;
    if (mask & 0x1) ch->speed = DefaultSpeed(speed, ch->segment);
    if ((mask & 0x2) && ch->type == ZCHANNEL_BLEND) ch->speed2 = DefaultSpeed(speed2, ch->segment2);
    if (ch->type == ZCHANNEL_BLEND || ch->type == ZCHANNEL_FADEIN) {
      if (mask & 0x4) ch->weightSpeed = weightSpeed;
      if (mask & 0x8) ch->weight = weight;
    }
  });
}

void zaSetNodeChannelWeight(void*, ZNodeInstance* node, float weight, int withChildren) {
  ForNode(nullptr, node, withChildren, [&](ZNodeInstance* n) {
    if (n->channelCount) n->channels[n->currentChannel].weight = weight;
  });
}

// Mask bit 1 replaces the callback, 2 the user pointer, and 4 extends the change to the children.
// Channels that were queued with ZCHANNEL_NOCALLBACK stay silent whatever is set here.
void zaSetNodeChannelCallback(ZActorInstance* inst, ZNodeInstance* node, ZAnimCallback callback, void* user,
                              unsigned mask, int start) {
  auto set = [&](ZNodeInstance* n, int from) {
    for (int i = from; i < n->channelCount; ++i) {
      ZAnimChannel* ch = &n->channels[(n->currentChannel + i) % n->channelCount];
      if (!ch->active) continue;
      if (mask & 0x1) ch->callback = callback;
      if (mask & 0x2) ch->user = user;
    }
  };
  ForNode(inst, node, false, [&](ZNodeInstance* n) {
    set(n, start);
    if (mask & 0x4) {
      // `start` spares the first channels of the named node only; its children are changed from
      // their current channel on.
      auto children = [&](ZNodeInstance* c) { set(c, 0); };
      ForChildren(n, children);
    }
  });
}

void zaSetNodeChannelFlags(ZActorInstance* inst, ZNodeInstance* node, uint16_t mask, uint16_t values, int start,
                           int withChildren) {
  bool top = true;
  ForNode(inst, node, withChildren, [&](ZNodeInstance* n) {
    (void)top;
    for (int i = start; i < n->channelCount; ++i) {
      ZAnimChannel* ch = &n->channels[(n->currentChannel + i) % n->channelCount];
      // Bits in the mask come from `values` and the rest stay: flags 5 with mask 3 and values 2
      // become 2 | 4 = 6.
      if (ch->active) ch->flags = uint16_t((values & mask) | (ch->flags & ~mask));
    }
  });
}

namespace {

// Copies as many channel records as both nodes hold.
void CopyChannels(ZNodeInstance* to, const ZNodeInstance* from) {
  const int count = to->channelCount < from->channelCount ? to->channelCount : from->channelCount;
  // memmove allows the two arrays to overlap. Slots beyond the shorter queue keep what they held.
  if (to != from && count) std::memmove(to->channels, from->channels, sizeof(ZAnimChannel) * size_t(count));
}

uint8_t CurrentWithin(const ZNodeInstance* to, uint8_t current) {
  return current < to->channelCount ? current : 0;
}

// Copies the other node's whole queue, but only while its current channel is an active fade;
// otherwise the node keeps its own.
void TakeFade(ZNodeInstance* node, ZNodeInstance* other) {
  if (!other->channelCount || !node->channelCount) return;
  const ZAnimChannel* oc = &other->channels[other->currentChannel];
  if (!oc->active || oc->type != ZCHANNEL_FADEIN) return;
  CopyChannels(node, other);
  node->previousChannel = node->currentChannel;
  node->currentChannel = CurrentWithin(node, other->currentChannel);
}

// `other` stays the same all the way down, so the entire subtree takes its channels from that one
// node.
void TakeFadeTree(ZNodeInstance* node, ZNodeInstance* other) {
  TakeFade(node, other);
  if (ZNodeInstance* first = node->firstChild) {
    ZNodeInstance* c = first;
    do {
      TakeFadeTree(c, other);
      c = c->next;
    } while (c != first);
  }
}

void CopyNode(ZNodeInstance* to, const ZNodeInstance* from) {
  CopyChannels(to, from);
  to->previousChannel = to->currentChannel;
  to->currentChannel = CurrentWithin(to, from->currentChannel);
  to->pose = from->pose;
  to->held = from->held;
  to->blendWeight = from->blendWeight;
  to->frame = from->frame;
}

// Pairs nodes by their place in the two rings and stops when either comes round to its start: with
// 5 and 3 siblings, the first 3 are copied and the other 2 left alone. Copying between different
// skeletons therefore matches by order, not by name.
void CopyRing(ZNodeInstance* to, ZNodeInstance* from, bool withChildren) {
  if (!to || !from) return;
  ZNodeInstance *a = to, *b = from;
  do {
    CopyNode(a, b);
    if (withChildren) CopyRing(a->firstChild, b->firstChild, true);
    a = a->next;
    b = b->next;
  } while (a != to && b != from);
}

}  // namespace

void zaTakeNodeFadeChannels(ZNodeInstance* node, ZNodeInstance* other, int withChildren) {
  if (!node || !other) return;
  if (withChildren) TakeFadeTree(node, other);
  else TakeFade(node, other);
}

void zaCopyInstanceAnimation(ZActorInstance* inst, ZNodeInstance* node, ZActorInstance* other,
                             ZNodeInstance* otherNode, int withChildren) {
  // If either node is missing, the copy covers the root nodes of both instances instead.
  if (!node || !otherNode) {
    CopyRing(inst->nodes, other->nodes, withChildren);
    return;
  }
  CopyNode(node, otherNode);
  if (withChildren) CopyRing(node->firstChild, otherNode->firstChild, true);
}

// Reports the first active channel found, the node's own before its descendants'. On a result of
// 0, `segment` is left unwritten, so the caller must not read it then.
int zaGetNodeCurrentAnimation(ZActorInstance* inst, ZNodeInstance* node, int searchChildren,
                              const ZAnimSegment** segment) {
  if (!node) return 0;
  if (node->channelCount) {
    const ZAnimChannel* ch = &node->channels[node->currentChannel];
    if (ch->active) {
      if (segment) *segment = ch->type == ZCHANNEL_BLEND ? ch->segment2 : ch->segment;
      return 1;
    }
  }
  if (searchChildren && node->firstChild) {
    ZNodeInstance* c = node->firstChild;
    do {
      if (zaGetNodeCurrentAnimation(inst, c, 1, segment)) return 1;
      c = c->next;
    } while (c != node->firstChild);
  }
  return 0;
}

// For a blend this is the time in the first segment, although zaGetNodeCurrentAnimation names the
// second. A node with no active channel gives the frame stored on the node.
int32_t zaGetNodeAnimationFrame(ZActorInstance*, ZNodeInstance* node) {
  if (node->channelCount) {
    const ZAnimChannel* ch = &node->channels[node->currentChannel];
    if (ch->active) return ch->time;
  }
  return node->frame;
}
