// The overlay base: properties, key animation and the matrix.
#include "game/overlay/overlay.h"

#include <cmath>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/zdisplay.h"
#include "game/shell/gamesettings.h"
#include "game/shell/util.h"

namespace {

constexpr float kThreeHalfPi = 4.712389f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kFiveEighthsPi = 1.9634955f;
constexpr float kFiveHalvesPi = 7.853982f;

float sinSquared(float x) {
  const float s = std::sin(x);
  return s * s;
}

// The eased value of the x, y and z components for progress t.
void easedFactors(uint32_t f, float t, float m[3]) {
  float shared = 0.0f;
  bool haveShared = true;
  // With several flags set the first match wins. Each curve ends at 1: OKF_SIN2_3 peaks at t = 1/3
  // and drops to 0 at 2/3 on the way, OKF_PULSE peaks at 0.2 and 0.6, and OKF_OVERSHOOT reaches
  // about 1.08 at t = 0.8 before settling.
  if (f & OKF_SIN2_3) shared = sinSquared(t * kThreeHalfPi);
  else if (f & OKF_EASE_IN) shared = 1.0f - std::cos(t * kHalfPi);
  else if (f & OKF_SMOOTH) shared = sinSquared(t * kHalfPi);
  else if (f & OKF_EASE_OUT) shared = std::sin(t * kHalfPi);
  else if (f & OKF_OVERSHOOT) shared = std::sin(t * kFiveEighthsPi) / std::sin(kFiveEighthsPi);
  else if (f & OKF_PULSE) shared = sinSquared(t * kFiveHalvesPi);
  else haveShared = false;
  if (haveShared) {
    m[0] = m[1] = m[2] = shared;
  } else {
    m[0] = (f & OKF_X_OUT) ? std::sin(t * kHalfPi) : (f & OKF_X_IN) ? 1.0f - std::cos(t * kHalfPi) : t;
    m[1] = (f & OKF_Y_OUT) ? std::sin(t * kHalfPi) : (f & OKF_Y_IN) ? 1.0f - std::cos(t * kHalfPi) : t;
    m[2] = t;
  }
  for (int i = 0; i < 3; ++i) {
    if (f & OKF_HALF) m[i] = t + (m[i] - t) / 2.0f;
    if (m[i] == 0.0f) m[i] = t;
  }
}

}  // namespace

uint32_t OverlayColourWord(float r, float g, float b, float a) {
  return zdColourTableRed[OverlayIntensity(r)] | zdColourTableGreen[OverlayIntensity(g)] |
         zdColourTableBlue[OverlayIntensity(b)] | zdColourTableAlpha[OverlayIntensity(a)];
}

int32_t OverlayIntensity(float v) {
  const float s = v * 127.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 255.0f) return 255;
  return int32_t(s);
}

// Alpha 0 draws nothing when the test rejects it and the colour tables still turn intensity 0 into
// alpha 0; a table that lifts it makes this false.
bool OverlayTransparentDrawsNothing() {
  // 5 and 7 are the engine's "greater" and "not equal" tests.
  const ZRenderStatePair& test = zdRenderState.states[ZRENDERSTATE_ALPHATEST];
  return (test.value == 5 || test.value == 7) && test.second == 0 && zdRenderState.doubledAlpha != 0 &&
         (OverlayColourWord(0.0f, 0.0f, 0.0f, 0.0f) >> 24) == 0;
}

bool OverlayQuadInvisible(const uint32_t colours[4]) {
  for (int i = 0; i < 4; ++i)
    if ((colours[i] >> 24) != 0) return false;
  return OverlayTransparentDrawsNothing();
}

// ---- Keys -------------------------------------------------------------------

COverlayAnimKey::~COverlayAnimKey() {
  // Unlinks itself but does not lower the animator's count, so code that deletes a single key must
  // do that.
  prev->next = next;
  next->prev = prev;
}

// Returns true once the key has finished, and then leaves out unwritten: Advance puts in the exact
// end value. While the delay runs, out is untouched too, and time left over from the delay is not
// carried into the movement.
bool COverlayAnimKey::Evaluate(float* out, float dt) {
  if (delay > 0.0f) {
    delay -= dt;
    return false;
  }
  if (!(flags & OKF_BACKWARDS)) {
    if (flags & OKF_APPROACH) {
      // Here duration is the share of the remaining way covered per call, not seconds, and dt
      // plays no part. With 0.5, t runs 0.5, 0.75, 0.875 and snaps to 1 on the seventh call.
      t = duration <= 1.0f ? t + (1.0f - t) * duration : 1.0f;
      if (t >= 0.99f) t = 1.0f;
    } else {
      t += duration > 0.0f ? dt / duration : 1.0f;
    }
    if (t >= 1.0f) {
      if (flags & OKF_LOOP) {
        t -= 1.0f;
      } else if (flags & OKF_PINGPONG) {
        flags |= OKF_BACKWARDS;
        t = 2.0f - t;
      } else {
        return true;
      }
    }
  } else {
    if (flags & OKF_APPROACH) {
      t = duration <= 1.0f ? t - t * duration : 0.0f;
      if (t <= 0.001f) t = 0.0f;
    } else {
      t -= duration > 0.0f ? dt / duration : 1.0f;
    }
    if (t <= 0.0f) {
      if (flags & OKF_LOOP) {
        t += 1.0f;
      } else if (flags & OKF_PINGPONG) {
        flags &= ~OKF_BACKWARDS;
        t = std::fabs(t);
      } else {
        return true;
      }
    }
  }
  if (flags & OKF_ANGLES) {
    for (int i = 0; i < 4; ++i) {
      const float d = AngleDifference(from[i], to[i]);
      out[i] = WrapAngle(from[i] - d * t);
    }
    return false;
  }
  float m[3];
  easedFactors(flags, t, m);
  for (int i = 0; i < 3; ++i) out[i] = from[i] + (to[i] - from[i]) * m[i];
  // The fourth component, alpha for colours, stays linear whatever the easing curve.
  out[3] = from[3] + (to[3] - from[3]) * t;
  return false;
}

// ---- Animators --------------------------------------------------------------

COverlayAnimator::COverlayAnimator(int32_t i) : index(i) {}

COverlayAnimator::~COverlayAnimator() {
  while (sentinel.next != &sentinel) delete sentinel.next;
}

void COverlayAnimator::Append(COverlayAnimKey* key) {
  key->prev = sentinel.prev;
  key->next = &sentinel;
  sentinel.prev->next = key;
  sentinel.prev = key;
  ++count;
}

// Runs only the front key. When it finishes, the next one starts on the following call.
void COverlayAnimator::Advance(float* property, float dt) {
  COverlayAnimKey* key = Front();
  if (key == nullptr) return;
  if (!key->Evaluate(property, dt)) return;
  const float* end = (key->flags & OKF_BACKWARDS) ? key->from : key->to;
  if (index == OVP_ROTATION) {
    for (int i = 0; i < 3; ++i) property[i] = WrapAngle(end[i]);
  } else {
    std::memcpy(property, end, 4 * sizeof(float));
  }
  // A cycling key goes to the back with its delay restored, and the new front key starts from this
  // key's target, so the sequence repeats without a jump.
  if (key->flags & OKF_CYCLE) {
    float target[4];
    std::memcpy(target, key->to, sizeof target);
    key->prev->next = key->next;
    key->next->prev = key->prev;
    --count;
    key->delay = key->startDelay;
    key->t = 0.0f;
    key->flags &= ~OKF_BACKWARDS;
    Append(key);
    std::memcpy(Front()->from, target, sizeof target);
  } else {
    --count;
    delete key;
  }
}

// ---- The overlay ------------------------------------------------------------

COverlay::COverlay() { SetDefaults(0.0f, 0.0f); }

COverlay::COverlay(float x, float y) { SetDefaults(x, y); }

COverlay::COverlay(BareTag) { zMatrixTranslation(&matrix, 0.0f, 0.0f, 0.0f); }

void COverlay::SetDefaults(float x, float y) {
  zMatrixTranslation(&matrix, 0.0f, 0.0f, 0.0f);
  for (auto& p : props) p[0] = p[1] = p[2] = p[3] = 0.0f;
  props[OVP_SCALE][0] = props[OVP_SCALE][1] = 1.0f;
  props[OVP_POSITION][0] = x;
  props[OVP_POSITION][1] = y;
  for (int i = OVP_COLOUR; i <= OVP_EXTRA; ++i) props[i][0] = props[i][1] = props[i][2] = props[i][3] = 1.0f;
  dirty = 2;
}

COverlay::~COverlay() {
  Unlink();
  for (COverlayAnimator*& a : animators) {
    delete a;
    a = nullptr;
  }
}

void COverlay::Unlink() {
  prev->next = next;
  next->prev = prev;
  // Linking to itself makes a second Unlink harmless, as when the destructor follows an explicit
  // call.
  next = prev = this;
}

void COverlay::Init(float x, float y, float width, float height, float r, float g, float b, float a, float er,
                    float eg, float eb, uint32_t f) {
  const float colour[4] = {r, g, b, a};
  InitGradient(x, y, width, height, colour, colour, er, eg, eb, f);
  // One colour: the extra colour is opaque whatever the colour's alpha.
  SetProperty(OVP_EXTRA, er, eg, eb, 1.0f);
}

void COverlay::InitGradient(float x, float y, float width, float height, const float colour[4],
                            const float gradient[4], float er, float eg, float eb, uint32_t f) {
  SetProperty(OVP_POSITION, x, y, 0.0f, 0.0f);
  SetProperty(OVP_ROTATION, 0.0f, 0.0f, 0.0f, 0.0f);
  SetProperty(OVP_SCALE, 1.0f, 1.0f, 0.0f, 0.0f);
  SetProperty(OVP_COLOUR, colour[0], colour[1], colour[2], colour[3]);
  SetProperty(OVP_GRADIENT, gradient[0], gradient[1], gradient[2], gradient[3]);
  SetProperty(OVP_EXTRA, er, eg, eb, gradient[3]);
  SetSize(width, height);
  flags = f;
  dirty = 2;
}

void COverlay::SetSize(float width, float height) {
  halfWidth = width / 2.0f;
  halfHeight = height / 2.0f;
  dirty = 2;
}

// Drops the property's queued keys, which would otherwise overwrite the new value on a later
// Update.
void COverlay::SetProperty(int32_t index, float x, float y, float z, float w) {
  delete animators[index];
  animators[index] = nullptr;
  props[index][0] = x;
  props[index][1] = y;
  props[index][2] = z;
  props[index][3] = w;
  dirty = 2;
}

// Leaves queued keys in place, so a running key overwrites this value at the next Update; stop the
// animation first if it has to last.
void COverlay::SetPropertyComponent(int32_t index, int32_t component, float value) {
  props[index][component] = value;
  dirty = 2;
}

void COverlay::GetProperty(int32_t index, float* x, float* y, float* z, float* w) const {
  if (x) *x = props[index][0];
  if (y) *y = props[index][1];
  if (z) *z = props[index][2];
  if (w) *w = props[index][3];
}

namespace {
bool isGradientCorner(uint32_t flags, int32_t corner) {
  if (flags & OVF_VGRADIENT) return corner == 2 || corner == 3;
  if (flags & OVF_HGRADIENT) return corner == 1 || corner == 3;
  return false;
}
}  // namespace

// Takes the gradient or the plain colour for the corner and multiplies it by the direct parent's
// own property, so alpha 0.5 under 0.5 gives 0.25. Colours further up the parent chain do not
// count.
float COverlay::GetCornerColour(int32_t component, int32_t corner) const {
  const bool gradient = isGradientCorner(flags, corner);
  float v = props[gradient ? OVP_GRADIENT : OVP_COLOUR][component];
  // OVF_NO_INHERIT blocks the parent's colour, and OVF_INHERIT_ALPHA lets just the alpha through
  // again.
  if (parent != nullptr &&
      (!(flags & OVF_NO_INHERIT) || ((flags & OVF_INHERIT_ALPHA) && component == 3))) {
    v *= parent->props[gradient ? OVP_GRADIENT : OVP_COLOUR][component];
  }
  return v;
}

bool COverlay::InheritsColour() const {
  return parent != nullptr && !(flags & (OVF_HGRADIENT | OVF_VGRADIENT | OVF_NO_INHERIT | OVF_INHERIT_ALPHA));
}

// ---- Animation --------------------------------------------------------------

void COverlay::AnimateProperty(int32_t index, float x, float y, float z, float w, float time, float delay,
                               int32_t relative, uint32_t easing) {
  // Time 0 sets the value at once and drops the queue.
  if (time == 0.0f) {
    SetProperty(index, x, y, z, w);
    return;
  }
  if (animators[index] == nullptr) animators[index] = new COverlayAnimator(index);
  COverlayAnimator* a = animators[index];
  if (a == nullptr) return;
  auto* key = new COverlayAnimKey;
  if (key == nullptr) return;
  const COverlayAnimKey* last = a->Back();
  // Keys chain: a new one starts where the last queued one ends, and from the current value only
  // when the queue is empty. A relative 5 after a key ending at 10 ends at 15.
  std::memcpy(key->from, last ? last->to : props[index], sizeof key->from);
  const float given[4] = {x, y, z, w};
  for (int i = 0; i < 4; ++i) key->to[i] = (relative & 1) ? key->from[i] + given[i] : given[i];
  key->duration = time;
  key->delay = key->startDelay = delay;
  key->flags = easing;
  a->Append(key);
  dirty = 2;
}

void COverlay::AnimatePropertyFrom(int32_t index, float x, float y, float z, float w, float time, float delay,
                                   int32_t relative, uint32_t easing) {
  if (time == 0.0f) return;
  if (animators[index] == nullptr) animators[index] = new COverlayAnimator(index);
  COverlayAnimator* a = animators[index];
  if (a == nullptr) return;
  auto* key = new COverlayAnimKey;
  if (key == nullptr) return;
  const COverlayAnimKey* last = a->Back();
  std::memcpy(key->to, last ? last->to : props[index], sizeof key->to);
  const float given[4] = {x, y, z, w};
  for (int i = 0; i < 4; ++i) key->from[i] = (relative & 1) ? props[index][i] + given[i] : given[i];
  // The property jumps to the start value now, so it already shows during the delay.
  std::memcpy(props[index], key->from, sizeof key->from);
  key->duration = time;
  key->delay = key->startDelay = delay;
  key->flags = easing;
  a->Append(key);
  dirty = 2;
}

void COverlay::AnimateComponent(int32_t index, int32_t component, float value, float time, float delay,
                                uint32_t easing) {
  // Compares with the current value, not with queued keys, and the other components head for their
  // current values as well.
  if (props[index][component] == value) return;
  float v[4];
  std::memcpy(v, props[index], sizeof v);
  v[component] = value;
  AnimateProperty(index, v[0], v[1], v[2], v[3], time, delay, 0, easing);
}

void COverlay::AnimateComponentFrom(int32_t index, int32_t component, float value, float time, float delay,
                                    uint32_t easing) {
  if (props[index][component] == value) return;
  float v[4];
  std::memcpy(v, props[index], sizeof v);
  v[component] = value;
  AnimatePropertyFrom(index, v[0], v[1], v[2], v[3], time, delay, 0, easing);
}

// Drops all but the last key of each chosen property and puts that one at its end, so that the
// closing Update writes the final value of a key that neither loops nor bounces. That Update also
// advances the other properties by one frame.
void COverlay::FinishAnimation(int32_t index) {
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    if (index != -1 && index != i) continue;
    COverlayAnimator* a = animators[i];
    if (a == nullptr) continue;
    while (a->count > 1) {
      delete a->Front();
      --a->count;
    }
    COverlayAnimKey* key = a->Front();
    if (key == nullptr) continue;
    // With this flag Advance would queue the key again instead of deleting it.
    key->flags &= ~uint32_t(OKF_CYCLE);
    // A finished key is past its delay too.
    key->delay = 0.0f;
    key->t = (key->flags & OKF_BACKWARDS) ? 0.0f : 1.0f;
  }
  Update();
}

// The properties keep the value they have reached, unlike with FinishAnimation.
void COverlay::StopAnimation(int32_t index) {
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    if (index != -1 && index != i) continue;
    delete animators[i];
    animators[i] = nullptr;
  }
}

bool COverlay::IsAnimating(int32_t index) const {
  for (int32_t i = 0; i < OVP_COUNT; ++i)
    if ((index == -1 || index == i) && animators[i] != nullptr) return true;
  return false;
}

// An animator whose keys have run out is deleted one call later, so IsAnimating stays true until
// then.
void COverlay::Update() {
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    COverlayAnimator* a = animators[i];
    if (a == nullptr) continue;
    if (a->count == 0) {
      delete a;
      animators[i] = nullptr;
      continue;
    }
    a->Advance(props[i], FrameTimeUnscaled);
    dirty = 2;
  }
}

void COverlay::Draw(float, float) {}

// ---- The matrix -------------------------------------------------------------

void COverlay::AnchorOffset(float* x, float* y) const {
  *x = 0.0f;
  *y = 0.0f;
  // The position names the anchored edge, so the centre is shifted by half the scaled size: left
  // anchored, width 100 and scale 0.5 move it right by 25.
  if (flags & OVF_ANCHOR_LEFT) *x += halfWidth * props[OVP_SCALE][0];
  if (flags & OVF_ANCHOR_RIGHT) *x -= halfWidth * props[OVP_SCALE][0];
  if (flags & OVF_ANCHOR_BOTTOM) *y += halfHeight * props[OVP_SCALE][1];
  if (flags & OVF_ANCHOR_TOP) *y -= halfHeight * props[OVP_SCALE][1];
}

// Returns whether the overlay should be drawn, and sets the world matrix if so. With no change
// here or in the parent, the stored matrix and answer are reused.
bool COverlay::UpdateMatrix() {
  if (dirty <= 0 && (parent == nullptr || parent->dirty <= 0)) {
    if (visible) zdSetWorldMatrix(&matrix);
    return visible != 0;
  }
  if (parent != nullptr && parent->dirty > 0) dirty = 2;
  ZMatrix m;
  zMatrixTranslation(&m, 0.0f, 0.0f, 0.0f);
  const float* rot = props[OVP_ROTATION];
  const float* scale = props[OVP_SCALE];
  const float* pos = props[OVP_POSITION];
  float ox, oy;
  AnchorOffset(&ox, &oy);
  ZMatrix step, tmp;
  // Tilts about x and y of up to 0.001 do not cause a turn by themselves, while any z other than
  // exactly 0 does.
  if (rot[2] != 0.0f || std::fabs(rot[0]) > 0.001f || std::fabs(rot[1]) > 0.001f) {
    if (rot[2] == 0.0f) {
      // Turning about x or y pivots on the anchored edge: shift first, and
      // double the position step's offset so the unturned overlay stays put.
      zMatrixTranslation(&m, -ox, -oy, 0.0f);
      ox *= 2.0f;
      oy *= 2.0f;
    }
    zMatrixRotationZYX(&step, WrapAngle(rot[0]), WrapAngle(rot[1]), WrapAngle(rot[2]));
    // Each new step multiplies on the left, as the parent does at the end, so the order is shift,
    // turn, scale, move, parent.
    zMatrixMultiply(&tmp, &step, &m);
    m = tmp;
  }
  if (scale[0] != 1.0f || scale[1] != 1.0f) {
    zMatrixScale(&step, scale[0], scale[1], 1.0f);
    zMatrixMultiply(&tmp, &step, &m);
    m = tmp;
  }
  zMatrixTranslation(&step, pos[0] + ox, pos[1] + oy, pos[2]);
  zMatrixMultiply(&tmp, &step, &m);
  m = tmp;
  bool isVisible = true;
  // Only a child is hidden here; an overlay without a parent counts as visible even at scale or
  // alpha 0. For gradients both end alphas must be 0.
  if (parent != nullptr) {
    if (parent->props[OVP_SCALE][0] == 0.0f || parent->props[OVP_SCALE][1] == 0.0f || scale[0] == 0.0f ||
        scale[1] == 0.0f)
      isVisible = false;
    const float a = props[OVP_COLOUR][3];
    if (flags & (OVF_HGRADIENT | OVF_VGRADIENT)) {
      if (a == 0.0f && props[OVP_GRADIENT][3] == 0.0f) isVisible = false;
    } else if (a == 0.0f) {
      isVisible = false;
    }
  }
  // A change sets dirty to 2 and each rebuild takes one off. A child updated after its parent thus
  // still sees the change in the same pass, and a child updated before it rebuilds again in the
  // next pass with the new parent matrix.
  --dirty;
  if (!isVisible) {
    visible = 0;
    return false;
  }
  if (parent != nullptr) {
    zMatrixMultiply(&tmp, &parent->matrix, &m);
    m = tmp;
  }
  matrix = m;
  zdSetWorldMatrix(&matrix);
  visible = 1;
  return true;
}

// Uses the position and the unscaled anchor alone; rotation, scale and the parent are left out,
// and the stored matrix and dirty stay as they are.
void COverlay::ApplyPositionMatrix() {
  float ox = 0.0f, oy = 0.0f;
  if (flags & OVF_ANCHOR_LEFT) ox += halfWidth;
  if (flags & OVF_ANCHOR_RIGHT) ox -= halfWidth;
  if (flags & OVF_ANCHOR_BOTTOM) oy += halfHeight;
  if (flags & OVF_ANCHOR_TOP) oy -= halfHeight;
  ZMatrix m;
  zMatrixTranslation(&m, props[OVP_POSITION][0] + ox, props[OVP_POSITION][1] + oy, 0.0f);
  zdSetWorldMatrix(&m);
}
