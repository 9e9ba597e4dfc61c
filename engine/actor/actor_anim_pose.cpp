// Key sampling and direct posing of node instances.
#include "engine/actor/actor_internal.h"

namespace {

// Turns quantised key tracks into node poses, either set directly at one time or blended between
// several. Times are fixed point with 10 fraction bits, so frame 3 is 3072. FindKeys picks a key
// pair, Fraction gives the position between them, the zaSample functions decode and interpolate,
// and SampleNode gathers the result for Store, which writes the pose and raises the changed flags.
// Apply carries each operation over one node, a subtree or the roots. zaBlendNodeFromHeldPose
// depends on a held pose and target frame saved earlier by zaHoldNodePose or zaBlendNodeToFrame.
struct PositionKey {
  uint16_t frame, v[3];
};
struct OrientationKey {
  uint16_t frame, v[4];
};
// w and t run in parallel: w[i] is the quantised weight for target t[i], and a target of 0 marks
// an unused slot.
struct MorphKey {
  uint16_t frame, w[3];
  uint8_t t[3], pad;
};
// The samplers lay these structs straight over the track's key data and index them as arrays, so a
// changed size would misread each key after the first.
static_assert(sizeof(PositionKey) == 8 && sizeof(OrientationKey) == 10 && sizeof(MorphKey) == 12);

// The key pair around `time`: k0 == k1 when the time falls on a key, is at
// or past the last key, or before the first.
template <typename Key>
void FindKeys(const Key* keys, int count, int32_t time, int* k0, int* k1) {
  // Needs at least one key and frames in ascending order. The samplers test zaTrackHasKeys first,
  // since a count of 0 would index keys[-1].
  const int last = count - 1;
  if (time >= int32_t(keys[last].frame) << 10) {
    *k0 = *k1 = last;
    return;
  }
  int lo = 0, hi = last;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    const int32_t t = int32_t(keys[mid].frame) << 10;
    if (t == time) {
      *k0 = *k1 = mid;
      return;
    }
    if (t < time) lo = mid + 1;
    else hi = mid - 1;
  }
  // The search ends with hi on the last key before the time. With keys at frames 0, 10 and 20 and
  // time 12288 (frame 12), it ends at hi = 1, giving keys 1 and 2. The early return for the last
  // key keeps hi + 1 inside the array.
  if (hi < 0) *k0 = *k1 = 0;
  else *k0 = hi, *k1 = hi + 1;
}

template <typename Key>
float Fraction(const Key& a, const Key& b, int32_t time) {
  // For frames 10 and 20 at time 12288 this is 2048 / 10240 = 0.2. Equal frames would divide by
  // zero, so callers skip it when both indices match.
  return float(time - (int32_t(a.frame) << 10)) / float((int32_t(b.frame) - int32_t(a.frame)) * 1024);
}

// Applies f to the node, or with null to every root node, and with
// withChildren to the whole subtree of each.
template <typename F>
void Apply(ZActorInstance* inst, ZNodeInstance* node, int withChildren, F&& f);

// Siblings form a circular list, so the walk stops on coming back to the first. Parents are
// visited before their children. f must leave the links alone, because next is read after f has
// run.
template <typename F>
void ApplyRing(ZNodeInstance* first, F& f) {
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    f(n);
    ApplyRing(n->firstChild, f);
    n = n->next;
  } while (n != first);
}

template <typename F>
void Apply(ZActorInstance* inst, ZNodeInstance* node, int withChildren, F&& f) {
  // A given node is handled by itself and not through ApplyRing, which would also visit its
  // siblings.
  if (node) {
    f(node);
    if (withChildren) ApplyRing(node->firstChild, f);
    return;
  }
  ZNodeInstance* first = inst->nodes;
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    f(n);
    if (withChildren) ApplyRing(n->firstChild, f);
    n = n->next;
  } while (n != first);
}

struct Sample {
  ZVector position, scale;
  ZQuaternion orientation;
};

// The node's tracks at a time; tracks without keys give the current pose.
Sample SampleNode(const ZActorInstance* inst, const ZNodeInstance* n, int32_t time) {
  // Starting from the current pose matters to the blends: a part without keys then samples as what
  // the node already shows.
  Sample s{n->pose.position, n->pose.scale, n->pose.orientation};
  if (zaTrackHasKeys(n->positionTrack)) zaSamplePositionKeys(&s.position, inst->model, n->positionTrack, time);
  if (zaTrackHasKeys(n->scaleTrack)) zaSamplePositionKeys(&s.scale, inst->model, n->scaleTrack, time);
  if (zaTrackHasKeys(n->orientationTrack))
    zaSampleOrientationKeys(&s.orientation, inst->model, n->orientationTrack, time);
  return s;
}

// Leaves out->w unwritten. Store copies only x, y and z of vectors, so the pose keeps its own w.
void Lerp(ZVector* out, const ZVector& a, const ZVector& b, float w) {
  out->x = a.x + w * (b.x - a.x);
  out->y = a.y + w * (b.y - a.y);
  out->z = a.z + w * (b.z - a.z);
}

// Writes the parts the node animates (unless the instance is off screen) and
// marks them changed.
void Store(ZActorInstance* inst, ZNodeInstance* n, const ZVector* p, const ZVector* s, const ZQuaternion* q) {
  // Only the pose write is skipped. Callers still update frame and blendWeight, and morph sampling
  // does not pass through here.
  if (inst->flags & ZINSTANCEFLAG_OUTSIDE) return;
  // The node flags decide what is written, not the tracks. A flagged part without keys gets a
  // value derived from its current pose and is still marked changed.
  if (n->flags & ZNODEFLAG_POSITION) {
    n->pose.position.x = p->x, n->pose.position.y = p->y, n->pose.position.z = p->z;
    n->flags |= ZNODEFLAG_POSITIONCHANGED;
  }
  if (n->flags & ZNODEFLAG_ORIENTATION) {
    n->pose.orientation = *q;
    n->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
  }
  if (n->flags & ZNODEFLAG_SCALE) {
    n->pose.scale.x = s->x, n->pose.scale.y = s->y, n->pose.scale.z = s->z;
    n->flags |= ZNODEFLAG_SCALECHANGED;
  }
}

void SampleMorph(ZActorInstance* inst, ZNodeInstance* n, int32_t time) {
  if (!(n->flags & ZNODEFLAG_MORPH) || !zaTrackHasKeys(n->morphTrack)) return;
  zaSampleMorphKeys(n->pose.morphWeights, n->pose.morphTargets, inst->model, n->morphTrack, time);
  n->flags |= ZNODEFLAG_MORPHCHANGED;
}

}  // namespace

void zaSamplePositionKeys(ZVector* out, const ZActor* model, const ZKeyTrack* track, int32_t time) {
  if (!zaTrackHasKeys(track)) return;
  const auto* keys = zaImageAt<const PositionKey>(model, track->keys);
  int a, b;
  FindKeys(keys, track->keyCount, time, &a, &b);
  float v0[3], v1[3];
  // Each axis has its own scale and offset. A stored 1000 with scale 0.01 and offset -5 decodes to
  // 5.
  for (int i = 0; i < 3; ++i) {
    v0[i] = float(keys[a].v[i]) * track->scale[i] + track->offset[i];
    v1[i] = float(keys[b].v[i]) * track->scale[i] + track->offset[i];
  }
  // With a single key the frame gap is zero, so Fraction must not run; t = 0 yields v0 exactly.
  const float t = a == b ? 0.0f : Fraction(keys[a], keys[b], time);
  out->x = v0[0] + (v1[0] - v0[0]) * t;
  out->y = v0[1] + (v1[1] - v0[1]) * t;
  out->z = v0[2] + (v1[2] - v0[2]) * t;
  out->w = 1.0f;
}

void zaSampleOrientationKeys(ZQuaternion* out, const ZActor* model, const ZOrientationTrack* track, int32_t time) {
  if (!zaTrackHasKeys(track)) return;
  const auto* keys = zaImageAt<const OrientationKey>(model, track->keys);
  int a, b;
  FindKeys(keys, track->keyCount, time, &a, &b);
  auto decode = [&](int k) {
    const OrientationKey& key = keys[k];
    return ZQuaternion{float(key.v[0]) * track->scale[0] + track->offset[0],
                       float(key.v[1]) * track->scale[1] + track->offset[1],
                       float(key.v[2]) * track->scale[2] + track->offset[2],
                       float(key.v[3]) * track->scale[3] + track->offset[3]};
  };
  const ZQuaternion q0 = decode(a);
  // An exact hit or a clamped time needs no slerp, and Fraction would divide by zero here.
  if (a == b) {
    *out = q0;
    return;
  }
  const ZQuaternion q1 = decode(b);
  zQuaternionSlerp(out, &q0, &q1, Fraction(keys[a], keys[b], time));
}

void zaSampleMorphKeys(float* weights, uint8_t* targets, const ZActor* model, const ZMorphTrack* track,
                       int32_t time) {
  if (!zaTrackHasKeys(track)) return;
  const auto* keys = zaImageAt<const MorphKey>(model, track->keys);
  const int last = track->keyCount - 1;
  auto w = [&](const MorphKey& k, int i) { return float(k.w[i]) * track->scale[i] + track->offset[i]; };
  // Two keys with three targets each can name six different targets, hence six slots. Clearing
  // them first leaves unused slots with no target and no weight.
  for (int i = 0; i < 6; ++i) weights[i] = 0.0f, targets[i] = 0;
  if (time >= int32_t(keys[last].frame) << 10) {
    // Past the end the weights stay but no target applies.
    for (int i = 0; i < 3; ++i) weights[i] = w(keys[last], i);
    return;
  }
  int a, b;
  FindKeys(keys, track->keyCount, time, &a, &b);
  const MorphKey& k0 = keys[a];
  if (a == b) {
    for (int i = 0; i < 3; ++i) weights[i] = w(k0, i), targets[i] = k0.t[i];
    return;
  }
  // Blends by target, not by slot, since the same target may sit in different slots of the two
  // keys. With k0 targets 5, 7, 0 and k1 targets 7, 9, 0, slot 0 fades 5 out, slot 1 moves 7
  // between its two weights and 9 goes to slot 2. At t = 0.25 a weight of 0.8 for target 5 becomes
  // 0.6.
  const MorphKey& k1 = keys[b];
  float from[6] = {}, to[6] = {};
  for (int i = 0; i < 3; ++i) {
    targets[i] = k0.t[i];
    from[i] = w(k0, i);
    for (int j = 0; j < 3; ++j)
      if (k0.t[i] && k1.t[j] == k0.t[i]) to[i] = w(k1, j);
  }
  // n is one past the last used slot, not a count: targets 0, 7, 0 give 2, so appending cannot
  // overwrite the 7.
  int n = 0;
  for (int i = 0; i < 3; ++i)
    if (targets[i]) n = i + 1;
  for (int j = 0; j < 3 && n < 6; ++j) {
    if (!k1.t[j] || k1.t[j] == k0.t[0] || k1.t[j] == k0.t[1] || k1.t[j] == k0.t[2]) continue;
    targets[n] = k1.t[j];
    to[n] = w(k1, j);
    ++n;
  }
  const float t = Fraction(k0, k1, time);
  for (int i = 0; i < 6; ++i) weights[i] = from[i] + (to[i] - from[i]) * t;
}

// Goes through Store, so position, scale and orientation change only where the node flags allow
// and the instance is not off screen.
void zaSetNodeAnimationFrame(ZActorInstance* inst, ZNodeInstance* node, int32_t time, int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    n->frame = time;
    const Sample s = SampleNode(inst, n, time);
    Store(inst, n, &s.position, &s.scale, &s.orientation);
    SampleMorph(inst, n, time);
    n->blendWeight = 0.0f;
  });
}

// Writes straight into the pose without Store, so neither the off-screen flag nor the node's
// position, scale and orientation flags hold it back. Only tracks with keys are written and
// marked; morphs still need their node flag.
void zaSetNodeTreeAnimationFrame(ZActorInstance* inst, ZNodeInstance* node, int32_t time, int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    n->frame = time;
    if (zaTrackHasKeys(n->positionTrack)) {
      zaSamplePositionKeys(&n->pose.position, inst->model, n->positionTrack, time);
      n->flags |= ZNODEFLAG_POSITIONCHANGED;
    }
    if (zaTrackHasKeys(n->scaleTrack)) {
      zaSamplePositionKeys(&n->pose.scale, inst->model, n->scaleTrack, time);
      n->flags |= ZNODEFLAG_SCALECHANGED;
    }
    if (zaTrackHasKeys(n->orientationTrack)) {
      zaSampleOrientationKeys(&n->pose.orientation, inst->model, n->orientationTrack, time);
      n->flags |= ZNODEFLAG_ORIENTATIONCHANGED;
    }
    SampleMorph(inst, n, time);
    n->blendWeight = 0.0f;
  });
}

// Weight 0 gives the held pose and 1 the sample at n->frame; the weight is not clamped. The held
// pose is left alone, so repeated calls with a rising weight move along one blend.
void zaBlendNodeFromHeldPose(ZActorInstance* inst, ZNodeInstance* node, float weight, int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    const Sample s = SampleNode(inst, n, n->frame);
    ZVector p, sc;
    ZQuaternion q;
    Lerp(&p, n->held.position, s.position, weight);
    Lerp(&sc, n->held.scale, s.scale, weight);
    zQuaternionFastSlerp(&q, &n->held.orientation, &s.orientation, weight);
    Store(inst, n, &p, &sc, &q);
    n->blendWeight = weight;
  });
}

// Captures the pose as it is now, then takes the first blend step. Calling it again midway
// restarts from the partly blended pose, so later steps belong to zaBlendNodeFromHeldPose.
void zaBlendNodeToFrame(ZActorInstance* inst, ZNodeInstance* node, int32_t time, float weight, int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    n->held = n->pose;
    n->frame = time;
  });
  zaBlendNodeFromHeldPose(inst, node, weight, withChildren);
}

// Prepares a blend without changing the visible pose: time is the frame to blend towards, not the
// one being held.
void zaHoldNodePose(ZActorInstance* inst, ZNodeInstance* node, int32_t time, int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    n->frame = time;
    n->held.position = n->pose.position;
    n->held.scale = n->pose.scale;
    n->held.orientation = n->pose.orientation;
  });
}

void zaBlendNodeFrames(ZActorInstance* inst, ZNodeInstance* node, int32_t time1, int32_t time2, float weight,
                       int withChildren) {
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    // Both samples are taken before Store writes, so a position or scale without keys is the same
    // in both and blends to itself.
    const Sample a = SampleNode(inst, n, time1), b = SampleNode(inst, n, time2);
    ZVector p, s;
    ZQuaternion q;
    Lerp(&p, a.position, b.position, weight);
    Lerp(&s, a.scale, b.scale, weight);
    zQuaternionFastSlerp(&q, &a.orientation, &b.orientation, weight);
    Store(inst, n, &p, &s, &q);
    n->frame = time2;
    n->blendWeight = weight;
  });
}

namespace {

// The weights need not add up to 1: 1 and 3 become 0.25 and 0.75. A sum of zero or less changes
// nothing. count may not exceed the four entries of w. Frame and blendWeight stay as they were.
void Mix(ZActorInstance* inst, ZNodeInstance* node, int count, const int32_t* times, const float* weights,
         int withChildren) {
  float sum = 0;
  for (int i = 0; i < count; ++i) sum += weights[i];
  if (sum <= 0.0f) return;
  float w[4];
  for (int i = 0; i < count; ++i) w[i] = sum == 1.0f ? weights[i] : weights[i] / sum;
  Apply(inst, node, withChildren, [&](ZNodeInstance* n) {
    ZVector p{0, 0, 0, 1}, s{0, 0, 0, 1};
    ZQuaternion q{0, 0, 0, 1};
    float accumulated = 0;
    for (int i = 0; i < count; ++i) {
      const Sample x = SampleNode(inst, n, times[i]);
      if (i == 0) {
        if (w[0] > 0) q = x.orientation;
        accumulated = w[0];
      }
      if (w[i] <= 0.0f) continue;
      p.x += w[i] * x.position.x, p.y += w[i] * x.position.y, p.z += w[i] * x.position.z;
      s.x += w[i] * x.scale.x, s.y += w[i] * x.scale.y, s.z += w[i] * x.scale.z;
      if (i > 0) {
        ZQuaternion merged;
        // Each orientation is merged by its share of the weight so far. For weights 0.5, 0.25,
        // 0.25 the running result keeps 2/3 and then 3/4, leaving the first with about 0.5. If the
        // first weight is 0 the factor is 0, so the identity start value drops out.
        zQuaternionFastSlerp(&merged, &x.orientation, &q, 1.0f - w[i] / (w[i] + accumulated));
        q = merged;
        accumulated += w[i];
      }
    }
    Store(inst, n, &p, &s, &q);
  });
}

}  // namespace

// Argument order can affect orientation, because the samples are merged pairwise in sequence,
// while positions and scales are plain weighted sums.
void zaMixNodeFrames4(ZActorInstance* inst, ZNodeInstance* node, int32_t t1, float w1, int32_t t2, float w2,
                      int32_t t3, float w3, int32_t t4, float w4, int withChildren) {
  const int32_t t[4] = {t1, t2, t3, t4};
  const float w[4] = {w1, w2, w3, w4};
  Mix(inst, node, 4, t, w, withChildren);
}

void zaMixNodeFrames3(ZActorInstance* inst, ZNodeInstance* node, int32_t t1, float w1, int32_t t2, float w2,
                      int32_t t3, float w3, int withChildren) {
  const int32_t t[3] = {t1, t2, t3};
  const float w[3] = {w1, w2, w3};
  Mix(inst, node, 3, t, w, withChildren);
}
