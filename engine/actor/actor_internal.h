// Shared internals of the actor module.
#pragma once

#include "engine/actor/actor_image.h"
#include "engine/actor/zactor.h"

// Heap flags of the module's own blocks.
constexpr unsigned short ZACTOR_HEAPFLAGS = 2;  // ZHEAPCAT_ACTOR

// out = first's transform, then second's.
void zaMatrixThen(ZMatrix* out, const ZMatrix* first, const ZMatrix* second);
void zaMatrixIdentity(ZMatrix* m);

// Node matrices of a ring under a parent frame and parent scale.
void zaUpdateNodeMatrices(ZActorInstance* instance, ZNodeInstance* first, const ZMatrix* parent,
                          const ZVector* parentScale);
void zaUpdateNodeMatricesRigid(ZActorInstance* instance, ZNodeInstance* first, const ZMatrix* parent);
// The world, rotation and rotation-translation matrices from position,
// orientation and scale.
void zaBuildInstanceTransform(ZActorInstance* instance);
// The view test of the instance's box under its world matrix.
int zaTestInstanceInView(ZActorInstance* instance);

inline bool zaTrackHasKeys(const ZKeyTrack* t) { return t && t->keyCount && t->keys; }
inline bool zaTrackHasKeys(const ZOrientationTrack* t) { return t && t->keyCount > 0 && t->keys; }
inline bool zaTrackHasKeys(const ZMorphTrack* t) { return t && t->keyCount > 0 && t->keys; }

// The module's one light limit, callback queue and so on start empty.
void zaResetAnimationState();

// Empties the extra-system ring (module start).
void zaInitExtras();

// Visits the node instances of a ring and, after each, its subtree, depth first.
template <typename F>
void zaWalkNodes(ZNodeInstance* first, F&& f) {
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    f(n);
    zaWalkNodes(n->firstChild, f);
    n = n->next;
  } while (n != first);
}
