// Overlay sets and the overlay manager.
#include "game/overlay/overlayset.h"

#include <cstring>

#include "engine/display/zdisplay.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"

// Sets and overlays live in circular doubly linked lists whose heads are objects of the same type,
// so linking and unlinking need no null checks. Additions go in at the start and bring-to-front
// moves to the end, which a forward walk draws last. The manager's Update steps each set and then
// its overlays, and Render walks the same lists, choosing blend states before each Draw. Fades
// change only a set's alpha, which Render passes to its overlays. Deleting a set deletes its
// overlays, and deleting the manager deletes its sets.
COverlaySet::COverlaySet(int32_t layerValue, const char* setName, uint32_t f) : layer(layerValue), flags(f) {
  // The name needs room for its terminator, so 31 characters fit and a longer or null name is
  // replaced whole instead of being cut.
  if (setName == nullptr || std::strlen(setName) >= sizeof name) setName = "OverlaySet";
  std::strcpy(name, setName);
  // root must be assigned before AddOverlay, which compares against it to keep the root from
  // becoming its own parent.
  root = new COverlay(0.0f, 0.0f);
  if (root != nullptr) {
    AddOverlay(root);
    root->UpdateMatrix();
  }
}

// Makes a bare list head: no root, an empty ring, and links that point to itself.
COverlaySet::COverlaySet(SentinelTag) {}

// The loop ends only because deleting an overlay takes it out of the ring, so an overlay's
// destructor has to unlink it.
COverlaySet::~COverlaySet() {
  while (ring.next != &ring) delete ring.next;
  // The root is in the ring and has already been deleted by the loop, so the pointer is only
  // cleared.
  root = nullptr;
  Unlink();
}

void COverlaySet::Unlink() {
  prev->next = next;
  next->prev = prev;
  // Pointing at itself makes a second Unlink a no-op, which is why the add methods can call it on
  // a set that is in no list.
  next = prev = this;
}

void COverlaySet::AddOverlay(COverlay* o) {
  if (o == nullptr) return;
  // Taking the overlay out of its old place first lets it move between sets. Adding A and then B
  // gives the order B, A, root, so OSF_REVERSE draws in the order of adding.
  o->Unlink();
  o->next = ring.next;
  o->prev = &ring;
  ring.next->prev = o;
  ring.next = o;
  if (o != root) o->parent = root;
}

// Moves to the end of the list and leaves the parent as it is. In a set with OSF_REVERSE the end
// is drawn first.
void COverlaySet::BringOverlayToFront(COverlay* o) {
  if (o == nullptr || ring.prev == o) return;
  o->Unlink();
  o->prev = ring.prev;
  o->next = &ring;
  ring.prev->next = o;
  ring.prev = o;
}

void COverlaySet::SetVisible(int32_t on) {
  if (on) {
    flags |= OSF_VISIBLE;
    // A set that is partly faded keeps its alpha and its running fade: at 0.4 it stays at 0.4.
    if (alpha <= 0.0f) alpha = alphaTarget = 1.0f;
  } else {
    flags &= ~uint32_t(OSF_VISIBLE);
    if (alpha > 0.0f) alpha = alphaTarget = 0.0f;
  }
}

void COverlaySet::FadeTo(float target, float time, float delay) {
  alphaTarget = target;
  fadeTime = time;
  fadeDelay = delay;
  // An immediate change to 0 leaves the visible flag set; Render skips the set anyway because it
  // tests alpha too.
  if (time == 0.0f && delay == 0.0f) {
    alpha = target;
    if (target > 0.0f) flags |= OSF_VISIBLE;
    return;
  }
  // A hidden set may still hold an alpha from before, so a fade-in starts it from 0. One already
  // visible at 0.4 carries on from there.
  if (target > 0.0f && (!(flags & OSF_VISIBLE) || alpha <= 0.0f)) {
    flags |= OSF_VISIBLE;
    alpha = 0.0f;
  }
}

void COverlaySet::Show(float time, float delay) {
  for (COverlaySet* s = this; s != nullptr; s = s->chain) s->FadeTo(1.0f, time, delay);
}

// The flag is not cleared here. Update does that when alpha arrives at 0, so the set needs
// OSF_UPDATED for the fade to run.
void COverlaySet::Hide(float time, float delay) {
  for (COverlaySet* s = this; s != nullptr; s = s->chain) s->FadeTo(0.0f, time, delay);
}

// Appends at the tail. A set already in the chain must not be added again, since the links would
// then form a loop and these walks would not end.
void COverlaySet::Chain(COverlaySet* set) {
  COverlaySet* s = this;
  while (s->chain != nullptr) s = s->chain;
  s->chain = set;
}

void COverlaySet::StopAnimations() {
  for (COverlay* o = ring.next; o != &ring; o = o->next) o->StopAnimation(-1);
}

void COverlaySet::SetRootProperty(int32_t index, float x, float y, float z, float w) {
  // The root is the parent of the set's other overlays, so changing it is the way to affect the
  // group as a whole. The sentinel has no root, hence the test.
  if (root != nullptr) root->SetProperty(index, x, y, z, w);
}

void COverlaySet::SetRootPropertyComponent(int32_t index, int32_t component, float value) {
  if (root != nullptr) root->SetPropertyComponent(index, component, value);
}

void COverlaySet::AnimateRoot(int32_t index, float x, float y, float z, float w, float time, float delay,
                              int32_t relative, uint32_t easing) {
  if (root != nullptr) root->AnimateProperty(index, x, y, z, w, time, delay, relative, easing);
}

void COverlaySet::AnimateRootComponent(int32_t index, int32_t component, float value, float time, float delay,
                                       uint32_t easing) {
  if (root != nullptr) root->AnimateComponent(index, component, value, time, delay, easing);
}

namespace {
// One fading value towards its target; true when it fell to 0 or below.
bool stepFade(float* value, float target, float time, float* delay, float dt) {
  if (*delay > 0.0f) {
    *delay -= dt;
    // The frame that uses up the delay does not move the value, and time left over is not carried
    // on.
    return false;
  }
  if (*value == target) return false;
  if (time != 0.0f) {
    // time is the length of a full change from 0 to 1, so the rate is fixed: with 0.5 and frames
    // of 0.02 the step is 0.04, about 25 frames from 0 to 1 and half that from 0.5.
    const float step = dt / time;
    if (*value < target) {
      *value += step;
      if (*value > target) *value = target;
      return false;
    }
    *value -= step;
    if (*value <= target) {
      *value = target;
      // True only on the arriving frame; after it the value equals the target and the early test
      // returns false.
      return target <= 0.0f;
    }
    return false;
  }
  // Read before the value is overwritten, or the direction of the jump would be lost. A time of 0
  // comes here and avoids the division above.
  const bool down = target < *value;
  *value = target;
  return down && target <= 0.0f;
}
}  // namespace

void COverlaySet::Update() {
  // Unscaled time keeps fades at their own pace when game time is slowed. The second value steps
  // the same way, but its reaching 0 hides nothing.
  if (stepFade(&alpha, alphaTarget, fadeTime, &fadeDelay, FrameTimeUnscaled)) SetVisible(0);
  stepFade(&second, secondTarget, secondTime, &secondDelay, FrameTimeUnscaled);
}

// ---- The manager ------------------------------------------------------------

COverlayManager::COverlayManager() = default;

COverlayManager::~COverlayManager() { DeleteAllSets(); }

// Each set's destructor unlinks it, which is what moves the loop on to the next.
void COverlayManager::DeleteAllSets() {
  while (sentinel.next != &sentinel) delete sentinel.next;
}

// The manager now owns the set. It goes in at the start and is drawn before the others; layer
// plays no part in the order.
void COverlayManager::AddSet(COverlaySet* set) {
  if (set == nullptr) return;
  set->Unlink();
  set->next = sentinel.next;
  set->prev = &sentinel;
  sentinel.next->prev = set;
  sentinel.next = set;
}

void COverlayManager::BringSetToFront(COverlaySet* set) {
  if (set == nullptr || sentinel.prev == set) return;
  set->Unlink();
  set->prev = sentinel.prev;
  set->next = &sentinel;
  sentinel.prev->next = set;
  sentinel.prev = set;
}

void COverlayManager::Update() {
  const bool paused = owner != nullptr && owner->paused != 0;
  for (COverlaySet* s = sentinel.next; s != &sentinel;) {
    // Taken before Update, because a menu callback may relink s. After BringSetToFront, s->next
    // would be the sentinel and the remaining sets would miss this frame.
    COverlaySet* following = s->next;
    // Visibility is not tested, so hidden sets with OSF_UPDATED go on running.
    if ((s->flags & OSF_UPDATED) && (!paused || (s->flags & OSF_PAUSED_UPDATE))) {
      s->Update();
      for (COverlay* o = s->ring.next; o != &s->ring; o = o->next) o->Update();
    }
    s = following;
  }
}

void COverlayManager::Render() {
  zdSetWorldMatrixIdentity();
  zdPushProjectionMode(0);
  // These pushes are matched by the pops at the end, so drawing leaves the caller's render states
  // as they were.
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdPushRenderState(ZRENDERSTATE_WORLDTRANSFORM, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  for (COverlaySet* s = sentinel.next; s != &sentinel; s = s->next) {
    // Written as a negated comparison so that a NaN alpha is skipped too.
    if (!(s->flags & OSF_VISIBLE) || !(s->alpha > 0.0f)) continue;
    const bool reverse = (s->flags & OSF_REVERSE) != 0;
    for (COverlay* o = reverse ? s->ring.prev : s->ring.next; o != &s->ring; o = reverse ? o->prev : o->next) {
      // Set before UpdateMatrix so that the matrix step already sees this frame's alpha.
      o->setAlpha = s->alpha;
      // UpdateMatrix comes first in the test, so it runs for hidden overlays as well.
      if (!o->UpdateMatrix() || (o->flags & OVF_HIDDEN)) continue;
      const uint32_t f = o->flags;
      if (f & OVF_BLEND3) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, 3, 0);
      } else if (f & OVF_BLEND2) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, 2, 0);
      } else if (f & OVF_BLEND1) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
      } else if ((f & OVF_BLEND0) || s->alpha < 1.0f) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
      } else if (f & OVF_BLEND6) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, 6, 0);
      } else {
        // Blending has to be turned off explicitly, because the previous overlay may have left it
        // on.
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
      }
      o->Draw(s->alpha, s->second);
      // Draws again after ApplyPositionMatrix at half the set's alpha, 0.5 for a full set, with
      // the second value at 0. The blend states chosen above stay in force.
      if (f & OVF_SECOND_PASS) {
        o->ApplyPositionMatrix();
        o->Draw(s->alpha / 2.0f, 0.0f);
      }
    }
  }
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_WORLDTRANSFORM);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopProjectionMode();
  zdSetWorldMatrixIdentity();
}
