// COverlay: the base of every 2D element of the game's screens. An overlay
// sits in a tree (its parent's matrix and colour apply to it), carries six
// animatable property vectors and a flag word, and rebuilds its matrix only
// while something changed. Overlay space has its origin at the screen centre,
// x to the right, y upwards, in pixels; colours are 0..1 floats.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

enum OverlayProperty : int32_t {
  OVP_ROTATION = 0,
  OVP_SCALE = 1,
  OVP_POSITION = 2,
  OVP_COLOUR = 3,
  OVP_GRADIENT = 4,
  OVP_EXTRA = 5,
  OVP_COUNT = 6,
};

enum OverlayFlags : uint32_t {
  OVF_ANCHOR_LEFT = 0x1,
  OVF_ANCHOR_RIGHT = 0x2,
  OVF_ANCHOR_BOTTOM = 0x4,
  OVF_ANCHOR_TOP = 0x8,
  OVF_GREY_TEXT = 0x10,
  OVF_BLEND0 = 0x20,
  OVF_BLEND1 = 0x40,
  OVF_BLEND3 = 0x80,
  OVF_BLEND2 = 0x100,
  OVF_SECOND_PASS = 0x400,
  OVF_HGRADIENT = 0x800,
  OVF_VGRADIENT = 0x1000,
  OVF_NO_INHERIT = 0x2000,
  OVF_INHERIT_ALPHA = 0x4000,
  OVF_TEXTURE_SCALE = 0x8000,
  OVF_MODEL_FOLLOW = 0x20000,
  OVF_HIDDEN = 0x40000,
  OVF_BLEND6 = 0x80000,
};

enum OverlayKeyFlags : uint32_t {
  OKF_LOOP = 0x1,
  OKF_PINGPONG = 0x2,
  OKF_BACKWARDS = 0x4,
  OKF_APPROACH = 0x8,
  OKF_SIN2_3 = 0x10,
  OKF_EASE_IN = 0x20,
  OKF_SMOOTH = 0x40,
  OKF_EASE_OUT = 0x80,
  OKF_HALF = 0x100,
  OKF_OVERSHOOT = 0x200,
  OKF_ANGLES = 0x400,
  OKF_PULSE = 0x800,
  OKF_CYCLE = 0x1000,
  OKF_X_IN = 0x2000,
  OKF_X_OUT = 0x4000,
  OKF_Y_IN = 0x8000,
  OKF_Y_OUT = 0x10000,
};

// One queued animation of one property.
class COverlayAnimKey {
 public:
  virtual ~COverlayAnimKey();
  // Advances by dt seconds and writes the current values into out (four
  // floats); true when the key has ended (nothing is written then).
  virtual bool Evaluate(float* out, float dt);

  float delay = 0.0f, startDelay = 0.0f;
  float t = 0.0f;
  float duration = 0.0f;
  uint32_t flags = 0;
  float from[4] = {};
  float to[4] = {};
  COverlayAnimKey* next = this;
  COverlayAnimKey* prev = this;
};

// The key queue of one property; the front key runs.
class COverlayAnimator {
 public:
  explicit COverlayAnimator(int32_t index);
  ~COverlayAnimator();
  COverlayAnimator(const COverlayAnimator&) = delete;
  COverlayAnimator& operator=(const COverlayAnimator&) = delete;

  void Append(COverlayAnimKey* key);
  COverlayAnimKey* Front() { return count > 0 ? sentinel.next : nullptr; }
  COverlayAnimKey* Back() { return count > 0 ? sentinel.prev : nullptr; }
  // Runs the front key one step and writes into the property vector.
  void Advance(float* property, float dt);

  int32_t index;
  COverlayAnimKey sentinel;
  int32_t count = 0;
};

class COverlay {
 public:
  struct BareTag {};
  COverlay();
  COverlay(float x, float y);
  explicit COverlay(BareTag);
  COverlay(const COverlay&) = delete;
  COverlay& operator=(const COverlay&) = delete;
  virtual ~COverlay();

  virtual void Update();
  virtual void Draw(float alpha, float second);
  virtual void Hook(int32_t) {}
  virtual bool UpdateMatrix();
  virtual void ApplyPositionMatrix();

  void Init(float x, float y, float width, float height, float r, float g, float b, float a, float er, float eg,
            float eb, uint32_t flags);
  void InitGradient(float x, float y, float width, float height, const float colour[4], const float gradient[4],
                    float er, float eg, float eb, uint32_t flags);
  void SetParent(COverlay* p) { parent = p; }
  void SetSize(float width, float height);
  void SetFlags(uint32_t f) { flags = f; }
  void AddFlags(uint32_t f) { flags |= f; }
  void ClearFlags(uint32_t f) { flags &= ~f; }

  void SetProperty(int32_t index, float x, float y, float z, float w);
  void SetPropertyComponent(int32_t index, int32_t component, float value);
  void GetProperty(int32_t index, float* x, float* y, float* z, float* w) const;
  float GetPropertyComponent(int32_t index, int32_t component) const { return props[index][component]; }
  float GetCornerColour(int32_t component, int32_t corner) const;
  bool InheritsColour() const;

  void AnimateProperty(int32_t index, float x, float y, float z, float w, float time, float delay, int32_t relative,
                       uint32_t easing);
  void AnimatePropertyFrom(int32_t index, float x, float y, float z, float w, float time, float delay,
                           int32_t relative, uint32_t easing);
  void AnimateComponent(int32_t index, int32_t component, float value, float time, float delay, uint32_t easing);
  void AnimateComponentFrom(int32_t index, int32_t component, float value, float time, float delay,
                            uint32_t easing);
  void FinishAnimation(int32_t index);
  void StopAnimation(int32_t index);
  bool IsAnimating(int32_t index) const;

  // Unlinks from the sibling ring (the overlay becomes a ring of itself).
  void Unlink();

  COverlay* next = this;
  COverlay* prev = this;
  COverlay* parent = nullptr;
  ZMatrix matrix{};
  int32_t dirty = 2;
  int32_t visible = 0;
  float props[OVP_COUNT][4] = {};
  COverlayAnimator* animators[OVP_COUNT] = {};
  float halfWidth = 0.0f, halfHeight = 0.0f;
  uint32_t flags = 0;
  float setAlpha = 1.0f;

 protected:
  void SetDefaults(float x, float y);
  void AnchorOffset(float* x, float* y) const;
};

// The engine colour word of a 0..1 colour (each component x 127 through the
// display's colour tables).
uint32_t OverlayColourWord(float r, float g, float b, float a);
// A 0..1 value as a 0..127 engine intensity (truncated, clamped to 0..255).
int32_t OverlayIntensity(float v);
// True while a quad whose vertices all carry alpha 0 leaves no pixel behind:
// the display's alpha test drops pixels of alpha 0 and the first texture
// stage multiplies the vertex alpha in. Overlays faded out or blinking spend
// much of their time there, and their draws are skipped then.
bool OverlayTransparentDrawsNothing();
// True when every colour word of the quad has alpha 0 and such a draw leaves
// nothing (see above).
bool OverlayQuadInvisible(const uint32_t colours[4]);
