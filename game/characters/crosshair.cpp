// The crosshair quad's colour, fade and drawing, and the target-marker set.
#include "game/characters/crosshair.h"

#include <algorithm>
#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameresource.h"
#include "game/shell/resources.h"

// ImageRow refers to these files by index, so the order must stay in step with kImages.
const char* const kCrosshairTextureFiles[kCrosshairTextureCount] = {
    "cross-tri.bmp",         "guncrosshair.bmp",         "guncrosshairloc.bmp",
    "lockon.bmp",            "shotguncrosshair.bmp",     "shotguncrosshairloc.bmp",
    "guncrosshair_sub.bmp",  "lockon_sub.bmp",           "shotguncrosshair_sub.bmp"};

namespace {

constexpr float kFadeStep = 20.0f;  // per sixtieth
constexpr float kHalfSide = 16.0f;

// The images of the set: texture index, colour, overlay flags, square.
struct ImageRow {
  int32_t texture;
  float r, g, b, a;
  uint32_t flags;
  bool square;
};
constexpr float kOrange[3] = {0.9529f, 0.6353f, 0.0f};
// A row's position is also its index in crosshairOverlays, and other methods rely on it: 2 and 6
// are the lock images, 7 to 9 the rings around them, and SetMarkerLook lists its alphas in the
// same order. The rings start with alpha 0 and so are invisible.
constexpr ImageRow kImages[kCrosshairImageCount] = {
    {1, kOrange[0], kOrange[1], kOrange[2], 1.0f, OVF_BLEND1, false},
    {2, kOrange[0], kOrange[1], kOrange[2], 1.0f, OVF_BLEND1, false},
    {3, 0.9804f, 0.0196f, 0.0196f, 1.0f, OVF_BLEND1, false},
    {4, kOrange[0], kOrange[1], kOrange[2], 1.0f, OVF_BLEND1, true},
    {5, kOrange[0], kOrange[1], kOrange[2], 1.0f, OVF_BLEND1, false},
    {6, 1.0f, 1.0f, 1.0f, 1.0f, OVF_BLEND3, false},
    {7, 1.0f, 1.0f, 1.0f, 1.0f, OVF_BLEND3, false},
    {3, 0.0f, 0.0f, 0.0f, 0.0f, OVF_BLEND1, false},
    {3, 0.0f, 0.0f, 0.0f, 0.0f, OVF_BLEND1, false},
    {3, 0.0f, 0.0f, 0.0f, 0.0f, OVF_BLEND1, false},
    {8, 1.0f, 1.0f, 1.0f, 1.0f, OVF_BLEND3, true},
};
// The set takes its images in this order.
constexpr int kAddOrder[kCrosshairImageCount] = {0, 1, 2, 3, 4, 7, 8, 9, 5, 6, 10};

uint32_t packColour(const CrosshairColour& c) {
  // The mask keeps each index inside its table but wraps rather than limits: 256 would become 0.
  // Callers should clamp first, as ChooseCrosshairColour does for alpha.
  return zdColourTableRed[c.r & 255] | zdColourTableGreen[c.g & 255] | zdColourTableBlue[c.b & 255] |
         zdColourTableAlpha[c.a & 255];
}

}  // namespace

CrosshairColour ChooseCrosshairColour(const CrosshairAimState& s) {
  CrosshairColour c;
  // The tests go by priority: cover or a partner under the crosshair wins over a lock, and a lock
  // over a mere candidate.
  if (s.behindCover || s.onPartner) {
    c = {0, 150, 0, 255};
  } else if (s.lockedOn) {
    c = {150, 0, 0, 255};
  } else if (!s.candidate) {
    c = {150, 150, 0, 255};
  } else {
    // The pulse swings alpha between 0 and 254: a markerPulse of 0 gives 127, and one of pi gives
    // 254.
    c = {250, 100, 0, int32_t(127.0f + 127.0f * std::sin(0.5f * s.markerPulse))};
  }
  // markerFade is zero or negative when it comes from FadeCrosshairMarker, so adding it darkens
  // the alpha. A pulse alpha of 127 with a fade of -100 leaves 27, and at -255 nothing is left of
  // any colour; the clamp catches sums below zero.
  c.a += int32_t(s.markerFade);
  c.a = std::clamp(c.a, 0, 255);
  return c;
}

// The fade moves between 0, fully shown, and -255, fully hidden. At a frameFactor of 1 the whole
// way takes 13 calls, the last one cut off at the limit. The new value is returned, and the caller
// has to keep it for the next call.
float FadeCrosshairMarker(float markerFade, bool hitSelf, float frameFactor) {
  if (hitSelf) {
    markerFade -= kFadeStep * frameFactor;
    if (markerFade <= -255.0f) markerFade = -255.0f;
  } else if (markerFade < 0.0f) {
    markerFade += kFadeStep * frameFactor;
    if (markerFade >= 0.0f) markerFade = 0.0f;
  }
  return markerFade;
}

bool DrawCrosshairQuad(const ResourceTexture* texture, float x, float y, const CrosshairColour& colour) {
  // Without its texture the quad would be a solid square over the view.
  if (texture == nullptr || texture->texture == nullptr) return false;
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, texture->texture);
  // Over everything, whichever way the scene culls: its depth does not hide it.
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  const uint32_t c = packColour(colour);
  // The corners go top left, top right, bottom left, bottom right, the order a triangle strip
  // needs to fill the square. It is centred on the given point: x = 320 spans 304 to 336.
  const ZVertex v[4] = {
      {x - kHalfSide, y - kHalfSide, 0.0f, 0.0f, 0.0f, 0.0f, c, 0.0f, 0.0f},
      {x + kHalfSide, y - kHalfSide, 0.0f, 0.0f, 0.0f, 0.0f, c, 1.0f, 0.0f},
      {x - kHalfSide, y + kHalfSide, 0.0f, 0.0f, 0.0f, 0.0f, c, 0.0f, 1.0f},
      {x + kHalfSide, y + kHalfSide, 0.0f, 0.0f, 0.0f, 0.0f, c, 1.0f, 1.0f},
  };
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  // Mode 1 is set outright rather than restored from a saved value, so a caller that was drawing
  // in another mode must set it again.
  zdSetProjectionMode(1, 0);
  // The states are popped in the reverse order of the pushes; a push added above needs its pop at
  // the mirrored place here.
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdSetTexture(0, nullptr);
  return true;
}

void CrosshairOverlays::Build(COverlayManager* manager, float screenWidth, float screenHeight) {
  const uint32_t package = zkStringCRC("general\\effects");
  for (int i = 0; i < kCrosshairTextureCount; ++i) {
    auto* t = new ResourceTexture(package, kCrosshairTextureFiles[i]);
    crosshairTextures[i] = t;
    if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  }
  crosshairSet = new COverlaySet(0, "crosshair", 0x0B);
  // Sizes are 32 units of a 640 by 480 screen. At 1280 by 720 that makes w 64 and h 48, so
  // ordinary images stretch with the screen while square rows use w both ways and become 64 by 64.
  const float w = 32.0f * screenWidth / 640.0f, h = 32.0f * screenHeight / 480.0f;
  for (int i = 0; i < kCrosshairImageCount; ++i) {
    const ImageRow& row = kImages[i];
    crosshairOverlays[i] = new COverlayImage(0.0f, 0.0f, w, row.square ? w : h, crosshairTextures[row.texture], row.r,
                                             row.g, row.b, row.a, row.flags, 0);
  }
  if (crosshairSet == nullptr) return;
  // The rings, 7 to 9, go in before images 5, 6 and 10, so the order of adding differs from the
  // index order.
  for (int i : kAddOrder) crosshairSet->AddOverlay(crosshairOverlays[i]);
  if (manager != nullptr) manager->AddSet(crosshairSet);
}

void CrosshairOverlays::HideSet() {
  // Only the root's alpha goes to 0; the images keep their own colours and alphas.
  if (crosshairSet != nullptr) crosshairSet->AnimateRoot(OVP_COLOUR, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0);
}

void CrosshairOverlays::MoveRoot(float x, float y) {
  // An unchanged position is not sent again, so calling this every frame does not keep restarting
  // the animation. ScaleRoot does the same with its scale.
  if (x == crosshairRootPos[0] && y == crosshairRootPos[1]) return;
  crosshairRootPos[0] = x;
  crosshairRootPos[1] = y;
  if (crosshairSet != nullptr) crosshairSet->AnimateRoot(OVP_POSITION, x, y, 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
}

void CrosshairOverlays::ScaleRoot(float scale) {
  if (scale == overlayScale) return;
  overlayScale = scale;
  if (crosshairSet != nullptr) crosshairSet->AnimateRoot(OVP_SCALE, scale, scale, 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
}

void CrosshairOverlays::PlaceImages(float x, float y) {
  // The images are placed at once, without the animation that MoveRoot uses for the root.
  for (COverlayImage* image : crosshairOverlays)
    if (image != nullptr) image->SetProperty(OVP_POSITION, x, y, 0.0f, 0.0f);
}

void CrosshairOverlays::RecolourLockImages(int32_t kind) {
  COverlayImage* lock = crosshairOverlays[2];
  COverlayImage* sub = crosshairOverlays[6];
  if (kind == 0) {
    for (COverlayImage* image : {lock, sub})
      if (image != nullptr) image->AnimateProperty(OVP_COLOUR, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
    return;
  }
  // Kind 2 is red, and any other kind that is not 0 is green.
  const float r = kind == 2 ? 0.9804f : 0.0196f, g = kind == 2 ? 0.0196f : 0.9804f;
  // This has to be read before the loops below set the lock image's alpha to 1. An invisible lock
  // zooms in; one already showing is just recoloured, so a change of kind does not replay the
  // zoom.
  const bool zoom = lock != nullptr && lock->GetPropertyComponent(OVP_COLOUR, 3) < 0.1f;
  // Each ring starts larger than the one before and ends larger too, at 1.25, 1.5 and 1.75, which
  // leaves them nested around the lock image that shrinks from 4 to 1.
  constexpr float kRingFrom[3] = {4.2f, 4.4f, 4.6f}, kRingTo[3] = {1.25f, 1.5f, 1.75f};
  for (int i = 0; i < 3; ++i) {
    COverlayImage* ring = crosshairOverlays[7 + i];
    if (ring == nullptr) continue;
    ring->SetProperty(OVP_COLOUR, r, g, 0.0196f, 1.0f);
    if (!zoom) continue;
    ring->SetProperty(OVP_SCALE, kRingFrom[i], kRingFrom[i], 0.0f, 0.0f);
    ring->AnimateProperty(OVP_SCALE, kRingTo[i], kRingTo[i], 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
  }
  for (COverlayImage* image : {lock, sub}) {
    if (image == nullptr) continue;
    image->SetProperty(OVP_COLOUR, r, g, 0.0196f, 1.0f);
    if (!zoom) continue;
    image->SetProperty(OVP_SCALE, 4.0f, 4.0f, 0.0f, 0.0f);
    image->AnimateProperty(OVP_SCALE, 1.0f, 1.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
  }
}

void CrosshairOverlays::SetMarkerLook(bool shown, bool alternate) {
  // Shown: the gun and shotgun marks with their sub images; hidden: the
  // location marks only, alternating with the gun mark while blinking.
  const float gun = shown || alternate ? 1.0f : 0.0f;
  const float location = shown ? 0.0f : (alternate ? 0.0f : 1.0f);
  // A value of -1 means the image is left alone: the lock images and rings belong to
  // RecolourLockImages. When hidden, alternate true gives the gun mark 1 and both location marks
  // 0, and alternate false the reverse.
  const float alphas[kCrosshairImageCount] = {gun, location, -1.0f, shown ? 1.0f : 0.0f, location, shown ? 1.0f : 0.0f,
                                              -1.0f,         -1.0f, -1.0f, -1.0f, shown ? 1.0f : 0.0f};
  for (int i = 0; i < kCrosshairImageCount; ++i) {
    if (alphas[i] < 0.0f || crosshairOverlays[i] == nullptr) continue;
    // Only the alpha component is written, so the colours from kImages stay as they are.
    crosshairOverlays[i]->SetPropertyComponent(OVP_COLOUR, 3, alphas[i]);
  }
}
