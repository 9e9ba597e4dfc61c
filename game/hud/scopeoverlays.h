// The three small overlay managers of a running stage, each with one set of
// its own in the main game state's overlay manager: the sniper scope (with
// its moving noise layer, and the partner and target markers the locator
// moves), the gas mask's first-person frame, and the one subtitle line, timed
// by its length. What is visible inside the shown sets is decided by the hero
// (the scope's and the goggles' alpha) and the locator (the markers).
#pragma once

#include <cstdint>

#include "game/shell/util.h"
#include "game/overlay/overlayelements.h"

class COverlayImage;
class COverlayManager;
class COverlayModel;
class COverlaySet;
class COverlayText;
class ResourceActor;
class ResourceTexture;

// A model overlay's actor resource and what the overlay draws of it (bound
// once the resource has loaded).
struct HudModel {
  TransformState transform;
  ResourceActor* resource = nullptr;
  OverlayModelSource source;
  // Binds the loaded model's instance to the overlay's source.
  void Bind();
};

// What the three have in common: their own set in the state's overlay
// manager, shown and hidden whole.
class CHudOverlaySet {
 public:
  CHudOverlaySet(COverlayManager* manager, const char* setName);
  virtual ~CHudOverlaySet() = default;
  void Show(float time);
  void Hide(float time);

  COverlayManager* overlayManager = nullptr;
  COverlaySet* set = nullptr;
};

class CSniperScopeManager : public CHudOverlaySet {
 public:
  explicit CSniperScopeManager(COverlayManager* manager);
  ~CSniperScopeManager() override;
  // Binds the scope model once it has loaded (every frame).
  void Update();

  HudModel model;
  COverlayModel* scopeOverlay = nullptr;
  ResourceTexture* noiseTexture = nullptr;
  COverlayImage* noiseLayer = nullptr;
  ResourceTexture* markerTexture = nullptr;
  COverlayImage* partnerMarker = nullptr;
  // Handed to the target markers; the set owns them.
  COverlayImage* targetMarkers[6] = {};
};

class CGoggleManager : public CHudOverlaySet {
 public:
  explicit CGoggleManager(COverlayManager* manager);
  ~CGoggleManager() override;
  void Update();

  HudModel model;
  COverlayModel* goggleOverlay = nullptr;
};

class CSubtitleManager : public CHudOverlaySet {
 public:
  explicit CSubtitleManager(COverlayManager* manager);
  ~CSubtitleManager() override;
  // hold 1: the line stays until it is cleared. Nothing with subtitles off.
  void ShowSubtitle(const char16_t* text, int32_t hold);
  void ShowSubtitleById(const char* key, int32_t hold);
  void ClearSubtitle();
  // The line's time runs with the game frame time.
  void Update();

  int32_t shown = 0;
  float timeLeft = 0.0f;
  int32_t hold = 0;
  COverlayText* text = nullptr;
};

// The managers of the running stage (null when none).
extern CSubtitleManager* TheSubtitles;
extern CSniperScopeManager* TheSniperScope;
extern CGoggleManager* TheGoggles;
