// The animated backdrop of the front end: flickering noise, sweeping light
// bars, a divider and scrolling colour strips; the overlay shake; and the
// background slide and sub-screen pattern.
#include <initializer_list>
#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resources.h"

// Builds the moving backdrop behind the front end's pages and runs the transitions that slide it
// aside. BuildBackground fills two overlay sets: background2 takes the turning noise and the light
// sweeps, background takes the divider and four scrolling strips. A strip moves its texture
// coordinates in Update while queued colour keys fade it in and out, and the two are tied: its
// scroll may restart only at zero alpha. OpenSubScreen and CloseSubScreen are a pair that move the
// background root, the logo and a menu out and back.
COverlayScroller::COverlayScroller(float x, float y, float width, float height, ResourceTexture* t, float s)
    : texture(t), speed(s) {
  SetProperty(OVP_ROTATION, 0, 0, 0, 1);
  SetProperty(OVP_SCALE, 1, 1, 1, 1);
  SetProperty(OVP_POSITION, x, y, 0, 1);
  SetProperty(OVP_COLOUR, 1, 1, 1, 1);
  halfWidth = width / 2.0f;
  halfHeight = height / 2.0f;
  flags = OVF_BLEND0;
}

// Puts the left edge (u[0], u[1]) at start and the right edge (u[2], u[3]) at end, and keeps both
// as the place to restart from. The constructor does not set u, so this has to run before the
// strip is drawn.
void COverlayScroller::SetScrollRange(float start, float end) {
  rangeStart = start;
  rangeEnd = end;
  u[0] = u[1] = start;
  u[2] = u[3] = end;
}

// The four coordinates move by the same amount, so the span shown keeps its width. A limit passed
// while the strip is visible is not lost: the coordinates stay beyond it and the test succeeds
// again on later updates until the alpha is 0.
void COverlayScroller::Update() {
  COverlay::Update();
  // Speed is counted in steps of 1/60 s. The clamp bounds the step on odd frames: at 10 frames a
  // second the factor 6 becomes 4, at 240 the factor 0.25 becomes 0.5.
  float factor = FrameTime * 60.0f;
  factor = factor < 0.5f ? 0.5f : (factor > 4.0f ? 4.0f : factor);
  bool wrap = false;
  for (float& c : u) {
    c += speed * factor;
    // Forward, the right edge meets its limit first; backward, the left one does. From a range of
    // 0 to 0.64 at 0.0001 a step, that is about 3100 steps, some 52 s at 60 frames a second.
    if (speed < 0.0f ? c < 0.05f : c > 0.95f) wrap = true;
  }
  // The jump back is made only while the strip cannot be seen.
  if (wrap && props[OVP_COLOUR][3] == 0.0f) {
    u[0] = u[1] = rangeStart;
    u[2] = u[3] = rangeEnd;
  }
}

void COverlayScroller::Draw(float alpha, float) {
  const bool textured = texture != nullptr && texture->loaded && texture->texture != nullptr;
  zdSetTexture(0, textured ? texture->texture : nullptr);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  // The vertices go in triangle strip order, left side first, but corner colours are numbered
  // across, so the middle two change places.
  static const int kCorner[4] = {0, 2, 1, 3};
  ZVertex q[4];
  uint32_t colours[4];
  const float xs[4] = {-halfWidth, -halfWidth, halfWidth, halfWidth};
  const float ys[4] = {halfHeight, -halfHeight, halfHeight, -halfHeight};
  for (int i = 0; i < 4; ++i) {
    float c[4];
    // A strip that inherits its colour is multiplied by its parent's, so it must have a parent by
    // then.
    for (int k = 0; k < 4; ++k) c[k] = InheritsColour() ? props[OVP_COLOUR][k] * parent->props[OVP_COLOUR][k]
                                                       : GetCornerColour(k, kCorner[i]);
    colours[i] = OverlayColourWord(c[0], c[1], c[2], c[3] * alpha);
    q[i] = ZVertex{xs[i], ys[i], 0.0f, 0.0f, 0.0f, -1.0f, colours[i], u[i], v[i]};
  }
  // The strips fade out in turn; a faded one is not sent.
  if (!OverlayQuadInvisible(colours)) zdDrawPrimitive(ZPRIM_TRISTRIP, q, 4, ZFVF_VERTEX);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
}

void AddAnimatedBackdrop(ResourceTexture* texture, COverlaySet* set, COverlayImage** out, float width,
                         float height) {
  auto* image = new COverlayImage(0, 0, width, height, texture, 1, 1, 1, 1, OVF_BLEND3, 0);
  set->AddOverlay(image);
  if (out != nullptr) *out = image;
  // Seven keys turn the image by 45 degrees each, from 45 to 315; an eighth would be a full turn.
  // At 0.01 s a key the steps read as flicker, not as rotation.
  for (int k = 1; k <= 7; ++k)
    image->AnimateProperty(OVP_ROTATION, 0, 0, float(k) * 0.7853982f, 0, 0.01f, 0.0f, 0, OKF_CYCLE);
}

void AddHighlightSweeps(COverlaySet* set, float height) {
  const float sx = FeScaleX();
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  // The turning points lie 150 beyond each screen edge, so a bar leaves the view before it comes
  // back: at a width of 640 they are -470 and 470.
  const float L = -(w / 2.0f + 150.0f), R = w / 2.0f + 150.0f;
  ResourceTexture* t = FeTexture("highlighttexture.bmp");
  struct Key {
    float v, time;
  };
  // The three counts say how many entries of each array are filled. The rest are zero, so a count
  // set too high would queue keys that jump to 0.
  struct Sweep {
    float start;
    float width;
    Key carrier[7];
    int carriers;
    Key x[10];
    int xs;
    Key grey[10];
    int greys;
  };
  const Sweep sweeps[3] = {
      {-200, -40, {{L, 4.5f}, {R, 5.0f}, {L, 3.5f}, {R, 4.0f}, {L, 5.5f}, {R, 4.0f}}, 6,
       {{-15, 0.04f}, {17, 0.03f}, {-12, 1.4f}, {14, 0.02f}, {-16, 0.02f}, {12, 1.3f}}, 6,
       {{0.42f, 0.05f}, {0.7f, 0.02f}, {0.7f, 0.7f}, {0.49f, 0.1f}, {0.7f, 0.07f}, {0.49f, 0.05f}, {0.7f, 0.1f},
        {0.7f, 1.3f}}, 8},
      {-400, -15, {{R, 3.5f}, {L, 4.8f}, {R, 4.2f}, {L, 5.0f}, {R, 3.8f}, {L, 3.6f}, {R, 4.0f}}, 7,
       {{-12, 0.05f}, {12, 0.02f}, {-15, 0.01f}, {17, 0.03f}, {-22, 0.8f}, {14, 0.05f}, {-16, 0.05f}, {12, 0.02f},
        {-8, 0.02f}, {12, 0.9f}}, 10,
       {{0.7f, 0.9f}, {0.49f, 0.1f}, {0.7f, 0.02f}, {0.7f, 1.4f}}, 4},
      {-500, -24, {{R, 4.0f}, {L, 5.0f}, {R, 3.2f}, {L, 4.5f}, {R, 3.8f}, {L, 4.0f}, {R, 3.5f}}, 7,
       {{15, 0.04f}, {-11, 0.06f}, {20, 0.02f}, {-7, 0.05f}, {12, 1.3f}, {-14, 0.05f}, {14, 0.02f}, {-12, 0.02f},
        {16, 0.03f}, {-17, 1.2f}}, 10,
       {{0.49f, 0.05f}, {0.7f, 0.02f}, {0.49f, 0.05f}, {0.7f, 0.05f}, {0.7f, 0.9f}, {0.42f, 0.1f}, {0.7f, 0.07f},
        {0.49f, 0.05f}, {0.7f, 0.1f}, {0.7f, 1.4f}}, 10},
  };
  for (const Sweep& s : sweeps) {
    auto* carrier = new COverlayImage(s.start * sx, 0, 0, 0, nullptr, 1, 1, 1, 1, OVF_ANCHOR_LEFT, 0);
    auto* bar = new COverlayImage(0, 0, s.width * sx, height, t, 0.7f, 0.7f, 0.7f, 1, OVF_BLEND2, 0);
    set->AddOverlay(carrier);
    set->AddOverlay(bar);
    bar->SetParent(carrier);
    // The carrier has no size and only gives the bar its slow travel. Its first key leads from the
    // start position to the first turning point and lacks the cycle flag, so it stays out of the
    // repeating part.
    for (int k = 0; k < s.carriers; ++k)
      carrier->AnimateComponent(OVP_POSITION, 0, s.carrier[k].v, s.carrier[k].time, 0.0f, k == 0 ? 0u : uint32_t(OKF_CYCLE));
    // These small offsets are relative to the carrier, so the jitter adds to the sweep. In the
    // first sweep they last 2.81 s against 2.39 s for the grey keys, so the two patterns drift
    // apart instead of repeating together.
    for (int k = 0; k < s.xs; ++k)
      bar->AnimateProperty(OVP_POSITION, s.x[k].v, 0, 0, 0, s.x[k].time, 0.0f, 0, OKF_CYCLE);
    for (int k = 0; k < s.greys; ++k) {
      const float g = s.grey[k].v;
      bar->AnimateProperty(OVP_COLOUR, g, g, g, 1, s.grey[k].time, 0.0f, 0, OKF_CYCLE);
    }
  }
}

namespace {
// Any v of 0 or more means black with zero alpha; the value itself is not used.
struct ColourKey {
  float v, time, delay;  // v < 0: brightness
};
void stripKeys(COverlay* o, const ColourKey* keys, int n) {
  const float b = TheGameSettings != nullptr ? TheGameSettings->menuTextScale : 0.8f;
  for (int k = 0; k < n; ++k) {
    const float c = keys[k].v < 0.0f ? b : 0.0f;
    o->AnimateProperty(OVP_COLOUR, c, c, c, keys[k].v < 0.0f ? 1.0f : 0.0f, keys[k].time, keys[k].delay, 0,
                       OKF_CYCLE);
  }
}
// Lays two strips over the same place, so that one can cover while the other is faded out and
// restarts. The key times and delays of both must add up to the same total, or the fades drift out
// of step.
void addStrips(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float x, float y, float height,
               float speed, const float first[2], const float range[2], const ColourKey* k1, int n1,
               const ColourKey* k2, int n2) {
  const float sx = FeScaleX();
  auto* s1 = new COverlayScroller(x * sx, y, 640.0f * sx, height, t1, speed);
  s1->SetScrollRange(first[0], first[1]);
  // Replaces the range SetScrollRange has just stored, so it must come after it. The first strip
  // starts at its own offset but restarts from the shared range.
  s1->rangeStart = range[0];
  s1->rangeEnd = range[1];
  auto* s2 = new COverlayScroller(x * sx, y, 640.0f * sx, height, t2, speed);
  s2->SetScrollRange(range[0], range[1]);
  stripKeys(s1, k1, n1);
  stripKeys(s2, k2, n2);
  set->AddOverlay(s1);
  set->AddOverlay(s2);
}
}  // namespace

// Both key lists last 15 s. The first strip is gone from 6 s to 10 s, while the second is fully up
// from 5 s to 11 s, so the area is never left empty.
void AddScrollerStripsRight(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height,
                            float speed, float x) {
  static const ColourKey k1[] = {{0, 2, 4}, {0, 4, 0}, {-1, 2, 0}, {-1, 3, 0}};
  static const ColourKey k2[] = {{-1, 2, 3}, {0, 2, 6}, {0, 2, 0}};
  const float first[2] = {0.312f, 0.952f}, range[2] = {0.0f, 0.64f};
  addStrips(set, t1, t2, x, y, height, speed, first, range, k1, 4, k2, 3);
}

// The negative speed scrolls the other way, so the restart range lies at the high end. Both lists
// again last 15 s: the first strip is gone from 5 s to 9 s, the second is up from 4 s to 10 s.
void AddScrollerStripsLeft(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height) {
  static const ColourKey k1[] = {{0, 2, 3}, {0, 4, 0}, {-1, 2, 0}, {-1, 4, 0}};
  static const ColourKey k2[] = {{-1, 2, 2}, {0, 2, 6}, {0, 3, 0}};
  const float first[2] = {0.318f, 0.958f}, range[2] = {0.36f, 1.0f};
  addStrips(set, t1, t2, -397.0f, y, height, -0.0001f, first, range, k1, 4, k2, 3);
}

namespace {
// Blends from red-orange at 0 to blue at 1. Values above 1 are held at 1, but negative ones are
// not, so the caller keeps t at 0 or more.
void barColour(float t, float out[3]) {
  const float m = t < 1.0f ? t : 1.0f;
  out[0] = 1.0f - m;
  out[1] = 0.35f;
  out[2] = 0.67f * m;
}
}  // namespace

// Neighbouring pieces share the colour where they meet, so no seam shows: the first runs from c0
// to c1, the second from c1 to cv, and the last is flat. Alpha is left alone, as FadeVolumeBar
// drives it.
void ColourVolumeBar(COverlayImage* const fills[3], float value) {
  const float sx = FeScaleX();
  float c0[3], c1[3], cv[3];
  barColour(0.0f, c0);
  // The share of the bar taken up by its first piece: with sx at 1 it is 16 / 132, about 0.12.
  barColour(16.0f * sx / (32.0f * sx + 100.0f), c1);
  barColour(value, cv);
  const float* colours[3][2] = {{c0, c1}, {c1, cv}, {cv, cv}};
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t i = 0; i < 3; ++i) {
      fills[p]->SetPropertyComponent(OVP_COLOUR, i, colours[p][0][i]);
      fills[p]->SetPropertyComponent(OVP_GRADIENT, i, colours[p][1][i]);
    }
}

void FadeVolumeBar(COverlayImage* const fills[3], COverlayImage* const tracks[3], COverlayText* percent, bool in,
                   float value, float delay) {
  const float alpha = in ? 1.0f : 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    COverlayImage* f = fills[i];
    // An empty bar keeps its fill hidden, while the tracks and the percentage still fade in.
    // Colour and gradient are changed together, or one end of a piece would stay visible.
    if (in && value == 0.0f) {
      f->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
      f->SetPropertyComponent(OVP_GRADIENT, 3, 0.0f);
    } else {
      f->AnimateComponent(OVP_COLOUR, 3, alpha, 0.2f, delay, 0);
      f->AnimateComponent(OVP_GRADIENT, 3, alpha, 0.2f, delay, 0);
    }
    tracks[i]->AnimateComponent(OVP_COLOUR, 3, alpha, 0.2f, delay, 0);
  }
  percent->AnimateComponent(OVP_COLOUR, 3, alpha, 0.2f, delay, 0);
}

// The lists last 0.78 s and 0.74 s, so the two overlays do not shake in step. Either pointer may
// be null.
void ShakeOverlays(COverlay* a, COverlay* b) {
  static const float ka[][3] = {{5, -10, 0.05f}, {-10, 5, 0.1f}, {0, -10, 0.01f}, {-10, 10, 0.03f}, {5, 5, 0.06f},
                                {0, -10, 0.01f}, {0, 10, 0.02f}, {-10, -10, 0.05f}, {5, 5, 0.1f}, {0, -5, 0.04f},
                                {-5, 10, 0.02f}, {10, -10, 0.06f}, {-5, 10, 0.08f}, {7, -3, 0.03f}, {5, 0, 0.04f},
                                {-5, 10, 0.01f}, {4, 1, 0.05f}, {10, -10, 0.02f}};
  static const float kb[][3] = {{5, 10, 0.05f}, {-15, -10, 0.03f}, {10, 5, 0.05f}, {0, -5, 0.02f}, {-5, 0, 0.05f},
                                {0, -10, 0.06f}, {-5, 0, 0.1f}, {5, 0, 0.05f}, {-10, 5, 0.1f}, {0, -10, 0.01f},
                                {-5, 10, 0.1f}, {5, 5, 0.03f}, {0, -10, 0.09f}};
  if (a != nullptr)
    for (const auto& k : ka) a->AnimateProperty(OVP_POSITION, k[0], k[1], 0, 0, k[2], 0.0f, 1, OKF_CYCLE);
  if (b != nullptr)
    for (const auto& k : kb) b->AnimateProperty(OVP_POSITION, k[0], k[1], 0, 0, k[2], 0.0f, 1, OKF_CYCLE);
}

void FrontEndGameState::BuildBackground() {
  const float sx = FeScaleX(), sy = FeScaleY();
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  background2 = new COverlaySet(0, "background2", 3);
  background = new COverlaySet(0, "background", 3);
  overlayManager->AddSet(background2);
  overlayManager->AddSet(background);
  ResourceTexture* noise = FeTexture("loading\\darknoise2.bmp", "general\\effects");
  COverlayImage* backdrop = nullptr;
  // The noise is a square of 800, the diagonal of a 640 by 480 screen, so the corners stay covered
  // at every angle.
  AddAnimatedBackdrop(noise, background2, &backdrop, 800.0f * sx, 800.0f * sx);
  if (backdrop != nullptr) backdrop->SetTextureScale(4.0f, 4.0f);
  AddHighlightSweeps(background2, 800.0f * sx);
  background->AddOverlay(new COverlayImage(-77.0f * sx, 0, 1.0f, h, nullptr, 0, 0, 0, 1, 0, 0));
  // Draws two different numbers from 0 to 3, repeating the second draw until it differs, so a
  // colour family does not show the same texture twice.
  const auto pair = [](int32_t* first, int32_t* second) {
    *first = (zRandom() & 3);
    do *second = (zRandom() & 3);
    while (*second == *first);
  };
  int32_t i, j, k, l;
  pair(&i, &j);
  pair(&k, &l);
  char name[32];
  ResourceTexture* orange[4];
  ResourceTexture* blue[4];
  for (int n = 0; n < 4; ++n) {
    orange[n] = nullptr;
    blue[n] = nullptr;
  }
  const auto tex = [&](ResourceTexture** table, const char* family, int32_t index) {
    if (table[index] == nullptr) {
      // The files count from 1: index 2 of orange is orange3.bmp.
      std::snprintf(name, sizeof name, "%s%d.bmp", family, index + 1);
      table[index] = FeTexture(name);
    }
    return table[index];
  };
  ResourceTexture* oi = tex(orange, "orange", i);
  ResourceTexture* oj = tex(orange, "orange", j);
  ResourceTexture* bk = tex(blue, "blue", k);
  ResourceTexture* bl = tex(blue, "blue", l);
  // Either each side mixes orange and blue, or the right is all orange and the left all blue. Both
  // layouts use the four textures chosen.
  if (zRandom() & 1) {
    AddScrollerStripsRight(background, oi, bk, 0.0f, 400.0f * sy, 0.0001f);
    AddScrollerStripsLeft(background, bl, oj, 0.0f, 400.0f * sy);
  } else {
    AddScrollerStripsRight(background, oi, oj, 0.0f, 400.0f * sy, 0.0001f);
    AddScrollerStripsLeft(background, bk, bl, 0.0f, 400.0f * sy);
  }
  background->Hide(0.0f, 0.0f);
  background2->Hide(0.0f, 0.0f);
}

void FrontEndGameState::SlideBackground(float time, float delay) {
  if (background == nullptr) {
    // Without a background the random draw is still made, so the generator advances by one in
    // either case.
    zRandom();
    return;
  }
  const float sx = FeScaleX();
  // The longer way gets half as much time again, which keeps the speeds close: for 0.5 s, 243
  // units in 0.5 s or 397 in 0.75 s.
  if (zRandom() & 1) background->AnimateRoot(OVP_POSITION, -243.0f * sx, 0, 0, 0, time, delay, 0, OKF_EASE_OUT);
  else background->AnimateRoot(OVP_POSITION, 397.0f * sx, 0, 0, 0, time * 1.5f, delay, 0, OKF_EASE_OUT);
}

void FrontEndGameState::LogoToCorner(float time, float delay) {
  if (logo == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  logo->AnimateProperty(OVP_POSITION, -140.0f * sx, 140.0f * sy, 0, 0, time, delay, 0, OKF_EASE_OUT);
  logo->AnimateProperty(OVP_SCALE, 0.9f, 0.9f, 0, 0, time, delay, 0, OKF_EASE_OUT);
}

// Undoes LogoToCorner; the position and scale here are the logo's resting place.
void FrontEndGameState::LogoHome(float time) {
  if (logo == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  logo->AnimateProperty(OVP_POSITION, -135.0f * sx, 130.0f * sy, 0, 0, time, 0.0f, 0, OKF_EASE_OUT);
  logo->AnimateProperty(OVP_SCALE, 1.0f, 1.0f, 0, 0, time, 0.0f, 0, OKF_EASE_OUT);
}

void FrontEndGameState::OpenSubScreen(MenuPage* from, COverlayMenu* menu, float d) {
  ChangePage(from, nullptr, 0.0f);
  SlideBackground(0.5f, d);
  LogoToCorner(0.5f, d);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.3f, d, 0);
  if (menu != nullptr) {
    menu->EnableInput();
    menu->Show(0.5f, d);
  }
}

// The root goes back to 0 whichever side SlideBackground picked, so the choice need not be
// remembered.
void FrontEndGameState::CloseSubScreen(MenuPage* to, COverlayMenu* menu) {
  if (background != nullptr) background->AnimateRoot(OVP_POSITION, 0, 0, 0, 0, 0.5f, 0.0f, 0, OKF_EASE_OUT);
  LogoHome(0.5f);
  if (menu != nullptr) {
    menu->DisableInput();
    menu->Hide(0.5f, 0.0f);
  }
  ChangePage(nullptr, to, 0.5f);
}
