// The controlled hero's crosshair: the colour and fade rules of the 32 x 32
// quad drawn over the scene, the quad's drawing, and the overlay set
// "crosshair" of target-marker images (built, placed and recoloured every
// frame, but kept at alpha 0 so that it never shows).
//
// The hero (PlayerEntity) keeps the state and calls these once per frame:
// the quad from its render hook, the overlay upkeep from the world's update.
#pragma once

#include <cstdint>

class COverlayImage;
class COverlayManager;
class COverlaySet;
class ResourceTexture;

// Colour of the quad as the engine's vertex colour inputs (0-255 each).
struct CrosshairColour {
  int32_t r = 0, g = 0, b = 0, a = 0;
};

// What the aim is on this frame, for the quad's colour.
struct CrosshairAimState {
  bool behindCover = false;   // action mode and the hero is not popped out
  bool onPartner = false;     // the last fire ray's first hit is the partner hero
  bool lockedOn = false;      // the lock is held and a target exists
  bool candidate = false;     // a lock-on target can be taken this frame
  float markerPulse = 0.0f;   // sixtieths; drives the candidate's pulse
  float markerFade = 0.0f;    // 0 down to -255; lowers the alpha
};

// The first matching case of the colour table, then the fade added to the
// alpha (truncated towards zero) and the alpha clamped to 0..255.
CrosshairColour ChooseCrosshairColour(const CrosshairAimState& state);

// One frame of the fade behind the hero's own body: falls 20 per sixtieth
// while the fire ray's first hit is the hero, rises 20 per sixtieth
// otherwise; kept in -255..0.
float FadeCrosshairMarker(float markerFade, bool hitSelf, float frameFactor);

// Draws the quad centred on (x, y) (pixels from the screen centre, y up) in
// screen space, and switches the projection back to 3D afterwards. Answers
// false and draws nothing when the texture is missing or not loaded.
bool DrawCrosshairQuad(const ResourceTexture* texture, float x, float y, const CrosshairColour& colour);

// The files of the crosshair textures, in field order (from "general\effects").
extern const char* const kCrosshairTextureFiles[9];
constexpr int kCrosshairTextureCount = 9;
constexpr int kCrosshairImageCount = 11;

// The crosshair textures, the overlay set "crosshair" and its eleven images,
// as the hero keeps them. Every operation skips what is missing.
struct CrosshairOverlays {
  // Makes the nine textures (each handed to the game's resource manager), the
  // set (added to the manager when there is one) and its images sized for a
  // screen of width x height.
  void Build(COverlayManager* manager, float screenWidth, float screenHeight);
  // The root overlay's colour becomes (1, 1, 1, 0) at once.
  void HideSet();
  // The root's position animated to (x, y) over 0.1 s when it differs from
  // the last one given.
  void MoveRoot(float x, float y);
  // The root's scale animated to (scale, scale) over 0.1 s when it differs.
  void ScaleRoot(float scale);
  // Every image at (x, y) at once.
  void PlaceImages(float x, float y);
  // Recolours the lock-on images 2 and 6 and the rings 7-9: kind 0 fades
  // images 2 and 6 out, 1 turns them green (a friend), 2 red (a locked enemy).
  void RecolourLockImages(int32_t kind);
  // Alphas of the gun, gun-location, shotgun and sub images for the shown or
  // hidden marker look.
  void SetMarkerLook(bool shown, bool alternate);

  ResourceTexture* crosshairTextures[kCrosshairTextureCount] = {};
  COverlaySet* crosshairSet = nullptr;
  COverlayImage* crosshairOverlays[kCrosshairImageCount] = {};
  float crosshairRootPos[2] = {0.0f, 0.0f};
  float overlayScale = 0.0f;
};
