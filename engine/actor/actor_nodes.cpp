// Node lookup, flags, visibility and node-space queries.
#include "engine/actor/actor_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Walks an actor instance's node tree to find nodes, change their flags and carry points and
// rotations between node and world space. Siblings form a closed ring through next, and firstChild
// leads into the ring below, so a walk ends when it is back at the node it began with. Flag
// changes share one recursive walker, which can also take a single node without its siblings.
// World-space queries first combine the node matrix with the instance's world matrix, while the
// plain getters read the node matrix as it stands.
template <typename F>
void ForNodes(ZNodeInstance* node, bool withChildren, bool ring, F&& f) {
  if (!node) return;
  ZNodeInstance* n = node;
  do {
    f(n);
    if (withChildren) ForNodes(n->firstChild, true, true, f);
    n = n->next;
  } while (ring && n != node);
}

void WorldOf(const ZActorInstance* inst, const ZNodeInstance* node, ZMatrix* out) {
  zaMatrixThen(out, &node->matrix, &inst->world);
}

}  // namespace

// Searches depth first, a node before its children and those before its next sibling, so among
// equal CRCs the first in that order wins. A leaf's null firstChild ends the recursion.
ZNodeInstance* zaFindNodeByCRC(ZNodeInstance* first, uint32_t nameCRC) {
  if (!first) return nullptr;
  ZNodeInstance* n = first;
  do {
    if (n->modelNode->nameCRC == nameCRC) return n;
    if (ZNodeInstance* found = zaFindNodeByCRC(n->firstChild, nameCRC)) return found;
    n = n->next;
  } while (n != first);
  return nullptr;
}

ZNodeInstance* zaFindNode(ZNodeInstance* first, const char* name) { return zaFindNodeByCRC(first, zkStringCRC(name)); }

// A null node means the instance's whole top ring; a given node is taken without its siblings.
// Bits are cleared before they are set, so a bit in both masks ends up set: flags 5 with set 3 and
// clear 1 give (5 & ~1) | 3 = 7.
void zaSetNodeFlags(ZActorInstance* instance, ZNodeInstance* node, uint16_t set, uint16_t clear, int withChildren) {
  auto apply = [&](ZNodeInstance* n) { n->flags = uint16_t((n->flags & ~clear) | set); };
  if (node) ForNodes(node, withChildren, false, apply);
  else ForNodes(instance->nodes, withChildren, true, apply);
}

void zaSetNodeVisibilityBits(ZNodeInstance* node, int withChildren, uint16_t value) {
  ForNodes(node, withChildren, false, [&](ZNodeInstance* n) {
    // Both sides are masked, so stray bits in value cannot reach the other flags.
    n->flags = uint16_t((n->flags & ~ZNODEFLAG_VISIBILITY) | (value & ZNODEFLAG_VISIBILITY));
  });
}

void zaClearNodeVisibilityBits(ZNodeInstance* node, int withChildren, uint16_t bits) {
  if (!node) return;
  node->flags &= uint16_t(~(bits & ZNODEFLAG_VISIBILITY));
  if (withChildren)
    ForNodes(node->firstChild, true, true, [](ZNodeInstance* n) { n->flags &= uint16_t(~ZNODEFLAG_VISIBILITY); });
}

// With a null point the result is the node's origin, taken from the translation row of the
// combined matrix.
ZVector* zaNodePointToWorld(const ZActorInstance* instance, const ZNodeInstance* node, ZVector* out,
                            const ZVector* point) {
  ZMatrix w;
  WorldOf(instance, node, &w);
  if (point) {
    // Copied first, so that out may be the same vector as point.
    const ZVector p = *point;
    zMatrixTransformVector4(out, &w, &p);
  } else {
    *out = {w.m[3][0], w.m[3][1], w.m[3][2], w.m[3][3]};
  }
  return out;
}

void zaGetNodeWorldQuaternion(const ZActorInstance* instance, const ZNodeInstance* node, ZQuaternion* out) {
  ZMatrix w;
  WorldOf(instance, node, &w);
  zMatrixToQuaternion(out, &w);
}

void zaNodeMatrixToWorld(const ZActorInstance* instance, const ZNodeInstance* node, ZMatrix* out) {
  WorldOf(instance, node, out);
}

void zaWorldPointToNode(const ZActorInstance* instance, const ZNodeInstance* node, ZVector* point) {
  ZMatrix w, inv;
  WorldOf(instance, node, &w);
  // When the matrix has no inverse the point keeps its world coordinates, and the caller is not
  // told.
  if (zMatrixInverse(&inv, &w)) zMatrixTransformVector4InPlace(&inv, point);
}

void zaGetNodePosition(const ZActorInstance*, const ZNodeInstance* node, ZVector* out) {
  *out = {node->matrix.m[3][0], node->matrix.m[3][1], node->matrix.m[3][2], node->matrix.m[3][3]};
}

void zaGetNodeQuaternion(const ZActorInstance*, const ZNodeInstance* node, ZQuaternion* out) {
  zMatrixToQuaternion(out, &node->matrix);
}

void zaGetNodeMatrix(const ZActorInstance*, const ZNodeInstance* node, ZMatrix* out) { *out = node->matrix; }

void zaSetNodeOffsetTranslation(ZNodeInstance* node, const ZVector* v) {
  node->offset.m[3][0] = v->x, node->offset.m[3][1] = v->y, node->offset.m[3][2] = v->z, node->offset.m[3][3] = v->w;
}

void zaSetNodeOffsetRotation(ZNodeInstance* node, const ZQuaternion* q) {
  ZQuaternion r = *q;
  if (node->modelNode->type & 1) {
    // A bone turns in its bind space: carry the axis there, keep the angle.
    ZVector aa;
    zQuaternionToAxisAngle(&aa, q);
    const float angle = aa.w;
    // w holds the angle and is no coordinate, so it stays out of the matrix step and is put back
    // afterwards.
    aa.w = 0;
    zMatrixRotateVectorInPlace(zaBoneInverseBind(node->modelNode), &aa);
    aa.w = angle;
    zQuaternionFromAxisAngle(&r, &aa);
  }
  zMatrixSetRotationFromQuaternion(&node->offset, &r);
}

void zaSetNodeCallback(ZNodeInstance* node, ZNodeCallback callback, void* user) {
  node->callback = callback;
  node->callbackUser = user;
}

const uint32_t* zaGetNodeMorphData(const ZActorInstance* instance, const ZNodeInstance* node) {
  const ZActor* model = instance->model;
  // A soft-skinned model has one morph block for the whole model, whichever node is asked about.
  const ZMorphData* m = (model->flags & ZACTORFLAG_SOFTSKIN) ? zaImageAt<const ZMorphData>(model, model->morph)
                                                            : zaNodeMorph(model, node->modelNode);
  return m ? &m->targets : nullptr;
}

// Fills count entries, zeroing those past the six a pose holds, and returns the last non-zero
// weight's index plus one. Weights 0, 0.5, 0, 0 give 2; if they are all zero, count itself comes
// back.
int zaGetNodeMorphWeights(void*, const ZNodeInstance* node, int count, uint8_t* targets, float* weights) {
  int used = count;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    targets[i] = i < 6 ? node->pose.morphTargets[i] : 0;
    weights[i] = i < 6 ? node->pose.morphWeights[i] : 0.0f;
    if (weights[i] != 0.0f) last = i;
  }
  if (last >= 0) used = last + 1;
  return used;
}

// Returns 0 as soon as a visit returns 0, and that result unwinds through the outer levels. The
// links are read after the visit, so the visitor must not free the node it is given.
int zaForEachNode(ZNodeInstance* first, void* context, ZNodeVisitor visit, void* user) {
  if (!first) return 1;
  ZNodeInstance* n = first;
  do {
    if (!visit(context, n, user)) return 0;
    if (!zaForEachNode(n->firstChild, context, visit, user)) return 0;
    n = n->next;
  } while (n != first);
  return 1;
}
