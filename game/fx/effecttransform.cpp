/*
 * Gives effects their position, rotation and scale through one interface with three sources behind
 * it: values stored in the object, pointers to the caller's variables, or a node in an actor's
 * tree. The first two answer at once and return 1. The node source first binds itself through
 * ResolveNode, builds a world matrix in World and derives position and rotation from that; until a
 * node is bound, its single getters return 0 and leave the output untouched. The combined getters
 * call the single ones.
 */
#include "game/fx/effecttransform.h"

#include "engine/actor/zactor.h"
#include "game/shell/resourceactor.h"


namespace {
constexpr ZQuaternion kIdentityQ{0, 0, 0, 1};
constexpr ZVector kUnit{1, 1, 1, 1};
constexpr ZVector kOrigin{0, 0, 0, 1};
// The world matrix of a transform: rotation, then scale and translation along
// its own axes.
void Compose(ZMatrix* out, const ZQuaternion* q, const ZVector* s, const ZVector* p) {
  // A null part means no change: identity rotation, no scaling, no translation. Linked transforms
  // rely on this when they pass their pointers straight in.
  zMatrixFromQuaternion(out, q != nullptr ? q : &kIdentityQ);
  if (s != nullptr) zMatrixPreScale(out, s->x, s->y, s->z);
  if (p != nullptr) zMatrixPreTranslate(out, p->x, p->y, p->z);
}
}  // namespace

CFixedEffectTransform::CFixedEffectTransform(const ZVector& p) : CFixedEffectTransform(p, kIdentityQ, kUnit) {}
CFixedEffectTransform::CFixedEffectTransform(const ZVector& p, const ZQuaternion& q)
    : CFixedEffectTransform(p, q, kUnit) {}
CFixedEffectTransform::CFixedEffectTransform(const ZVector& p, const ZQuaternion& q, const ZVector& s)
    : position(p), rotation(q), scale(s) {
  // The caller's w is overwritten so that the stored position is a point; rotation and scale are
  // kept as given.
  position.w = 1.0f;
}

int32_t CFixedEffectTransform::GetPosition(ZVector* out) {
  *out = position;
  return 1;
}
int32_t CFixedEffectTransform::GetRotationMatrix(ZMatrix* out) {
  zMatrixFromQuaternion(out, &rotation);
  return 1;
}
int32_t CFixedEffectTransform::GetRotation(ZQuaternion* out) {
  *out = rotation;
  return 1;
}
int32_t CFixedEffectTransform::GetScale(ZVector* out) {
  *out = scale;
  return 1;
}
int32_t CFixedEffectTransform::GetPositionMatrixScale(ZVector* p, ZMatrix* r, ZVector* s) {
  GetPosition(p);
  GetRotationMatrix(r);
  return GetScale(s);
}
int32_t CFixedEffectTransform::GetPositionRotationScale(ZVector* p, ZQuaternion* r, ZVector* s) {
  GetPosition(p);
  GetRotation(r);
  return GetScale(s);
}
int32_t CFixedEffectTransform::GetWorldMatrix(ZMatrix* out) {
  Compose(out, &rotation, &scale, &position);
  return 1;
}

// Only the pointers are kept, so the variables must outlive this object, and a change to them
// shows in the next getter call. Each may be null.
CLinkedEffectTransform::CLinkedEffectTransform(const ZVector* p, const ZQuaternion* q, const ZVector* s)
    : position(p), rotation(q), scale(s) {}

int32_t CLinkedEffectTransform::GetPosition(ZVector* out) {
  *out = position != nullptr ? *position : kOrigin;
  return 1;
}
int32_t CLinkedEffectTransform::GetRotationMatrix(ZMatrix* out) {
  zMatrixFromQuaternion(out, rotation != nullptr ? rotation : &kIdentityQ);
  return 1;
}
int32_t CLinkedEffectTransform::GetRotation(ZQuaternion* out) {
  *out = rotation != nullptr ? *rotation : kIdentityQ;
  return 1;
}
int32_t CLinkedEffectTransform::GetScale(ZVector* out) {
  *out = scale != nullptr ? *scale : kUnit;
  return 1;
}
int32_t CLinkedEffectTransform::GetPositionMatrixScale(ZVector* p, ZMatrix* r, ZVector* s) {
  GetPosition(p);
  GetRotationMatrix(r);
  return GetScale(s);
}
int32_t CLinkedEffectTransform::GetPositionRotationScale(ZVector* p, ZQuaternion* r, ZVector* s) {
  GetPosition(p);
  GetRotation(r);
  return GetScale(s);
}
int32_t CLinkedEffectTransform::GetWorldMatrix(ZMatrix* out) {
  Compose(out, rotation, scale, position);
  return 1;
}

CActorNodeEffectTransform::CActorNodeEffectTransform(ResourceActor* followed, uint32_t nodeHash,
                                                     const ZVector& nodeOffset)
    : actor(followed), nameHash(nodeHash), offset(nodeOffset) {}

// Starts up to 31 siblings along, then accepts each visited node with a chance of about one in a
// hundred: a draw of 32440 or more passes. A rejected node's children are tried before its next
// sibling. Null is a normal result, so the caller has to repeat the call.
ZNodeInstance* CActorNodeEffectTransform::PickRandomNode(ZNodeInstance* first, int depth) {
  // The depth limit bounds the recursion, at the price of ignoring nodes more than 64 levels below
  // the start.
  if (first == nullptr || depth > 64) return nullptr;
  ZNodeInstance* n = first;
  for (int steps = zRandom() % 32; steps > 0 && n->next != nullptr; --steps) n = n->next;
  for (;;) {
    if (float(zRandom()) / 32767.0f > 0.99f) return n;
    if (n->firstChild != nullptr) {
      ZNodeInstance* found = PickRandomNode(n->firstChild, depth + 1);
      if (found != nullptr) return found;
    }
    n = n->next;
    // The sibling list may end in null or close into a ring; both end the walk.
    if (n == nullptr || n == first) return nullptr;
  }
}

// Keeps a bound node while the actor stays loaded, so a random choice is made once and not per
// frame. After the actor unloads, one call drops the node and returns 1; a later call binds again
// once the actor is loaded.
int32_t CActorNodeEffectTransform::ResolveNode() {
  const bool loaded = actor != nullptr && actor->IsLoaded();
  if (node != nullptr) {
    if (loaded) return 0;
    node = nullptr;
    return 1;
  }
  if (!loaded) return 0;
  if (nameHash != 0) {
    // A failed name lookup leaves the node null, and the next call simply searches again.
    node = actor->FindNodeByCrc(nameHash);
    return 0;
  }
  ZActorInstance* instance = actor->instance;
  if (instance == nullptr || instance->nodes == nullptr) return 0;
  // A tiny tree may take many draws before a node passes; the tries are bounded.
  for (int tries = 0; tries < 1000 && node == nullptr; ++tries) node = PickRandomNode(instance->nodes);
  // If every try fails, the first root node is taken, so a loaded actor with a tree does get a
  // node.
  if (node == nullptr) node = instance->nodes;
  return 0;
}

bool CActorNodeEffectTransform::World(ZMatrix* out) {
  ResolveNode();
  if (node == nullptr) return false;
  ZActorInstance* instance = actor != nullptr ? actor->instance : nullptr;
  if (instance == nullptr) return false;
  // The node's model-space transform first, then the actor's placement
  // (zMatrixMultiply applies its third argument first).
  zMatrixMultiply(out, &instance->world, &node->matrix);
  return true;
}

int32_t CActorNodeEffectTransform::GetPosition(ZVector* out) {
  ZMatrix w;
  if (!World(&w)) return 0;
  // The offset is given in the node's own space, so it turns and moves with the node.
  zMatrixTransformVector4(out, &w, &offset);
  return 1;
}
int32_t CActorNodeEffectTransform::GetRotationMatrix(ZMatrix* out) {
  ZMatrix w;
  if (!World(&w)) return 0;
  // Translation sits in the fourth row; clearing it leaves the upper 3x3 part, including any
  // scaling the node and actor matrices hold.
  w.m[3][0] = w.m[3][1] = w.m[3][2] = 0.0f;
  *out = w;
  return 1;
}
int32_t CActorNodeEffectTransform::GetRotation(ZQuaternion* out) {
  ZMatrix r;
  if (!GetRotationMatrix(&r)) return 0;
  zMatrixToQuaternion(out, &r);
  return 1;
}
// Reports the node's own pose scale only; the actor's placement does not enter into it.
int32_t CActorNodeEffectTransform::GetScale(ZVector* out) {
  ResolveNode();
  if (node == nullptr) return 0;
  *out = node->pose.scale;
  return 1;
}
int32_t CActorNodeEffectTransform::GetPositionMatrixScale(ZVector* p, ZMatrix* r, ZVector* s) {
  // The position acts as the gate: when it fails, the rotation and scale outputs are not touched
  // either.
  if (!GetPosition(p)) return 0;
  GetRotationMatrix(r);
  return GetScale(s);
}
int32_t CActorNodeEffectTransform::GetPositionRotationScale(ZVector* p, ZQuaternion* r, ZVector* s) {
  if (!GetPosition(p)) return 0;
  GetRotation(r);
  return GetScale(s);
}
int32_t CActorNodeEffectTransform::GetWorldMatrix(ZMatrix* out) {
  World(out);
  return 1;
}
