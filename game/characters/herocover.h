// The controlled hero at his cover in action mode: he settles behind the cover
// and breathes there, leans by the move stick within the directions the cover
// allows, pops out to the left, right or over the top when the stick is pushed
// far enough, fights while out (fire, reload, swap, grenades, the weapon zoom)
// and pops back in when the stick lets go; the look stick turns the camera. In
// a boss section the action button held lets him hop to the next cover.
//
// HeroCoverMode is the part of the action-point mode (ActionPointMode, which
// derives from it) that this needs: the cover's state and the per-frame logic
// that PlayerEntity::Update hands to UpdateHeroInCover in control mode 1. The
// mode's own operations it calls (the cover search, the run to a cover, the
// end of action mode) are the mode's and reached through its virtuals.
//
// Files: herocover.cpp (the frame, in cover, out of cover, pop out and in),
// herocover_rules.cpp (the tables and the rules of the stick).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class HidingPointEntity;
class PlayerEntity;
struct ZAnimSegment;

// What the hero's whole-body animation does while in action mode (the hero's
// code calls it the mode's pop state).
enum CoverActivity : int32_t {
  COVER_HOLSTERING = 0,
  COVER_RELOADING = 1,
  COVER_THROWING = 2,
  COVER_FIRING = 3,
  COVER_POPPING = 4,
  COVER_AIMING = 5,
  COVER_RESTING = 6,
};

// Kinds of action mode (1 is never set but counts as waves where asked).
enum ActionModeKind : int32_t { ACTIONMODE_NONE = 0, ACTIONMODE_WAVES_ALT = 1, ACTIONMODE_WAVES = 2, ACTIONMODE_SINGLE = 3 };

// Cover search modes of FindCover.
enum CoverSearchMode : int32_t {
  COVERSEARCH_LEFT = 0,
  COVERSEARCH_RIGHT = 1,
  COVERSEARCH_AHEAD = 4,
  COVERSEARCH_NEAREST = 5,
};

// Sides of a pop-out.
enum CoverPopSide : int32_t { POPSIDE_NONE = 0, POPSIDE_LEFT = 1, POPSIDE_RIGHT = 2, POPSIDE_UP = 3 };

// Developer settings of the action mode (the main game state's debug pages).
struct ActionModeSettings {
  int32_t invincibleWhenHiding = 0;
  float xInputDamping = 0.3f;
  float yInputDamping = 0.3f;
  float bias = 0.7f;
  float fovLerpSpeed = 0.3f;
  int32_t holdDirToPopOut = 1;
  int32_t usePcAnalogueStick = 0;
  float mouseControlVal = 1.0f;
};
extern ActionModeSettings TheActionModeSettings;

// Set on the first frame in cover after a pop-out, when the weapon in hand
// goes back to its world model; cleared by a pop-out.
extern int32_t weaponModelRestored;

// --- The rules (herocover_rules.cpp) ---------------------------------------------

// The weapon zoom while out of cover, by the ammunition class of the weapon in
// hand: the zoomed field of view in degrees and the look divisor.
struct CoverZoom {
  float degrees;
  float lookDivisor;
};
CoverZoom CoverZoomOf(int32_t ammoClass);

// The side a resting hero pops out to for a move stick of this magnitude and
// heading (radians, the controller's convention: 0 straight down, growing
// clockwise), within the cover's lean bits (1 left, 2 right, 4 up); 0 none.
int32_t PopOutSide(float magnitude, float heading, uint8_t leanBits);

// The lean weights (rest, left, right, up) the hero moves towards for a move
// stick, within the cover's lean bits; all rest while the camera re-frames.
void WantedLeanWeights(float x, float y, float magnitude, uint8_t leanBits, bool reframing, float out[4]);

// Whether a popped-out hero goes back in for this move stick: with "Hold Dir
// To PopOut" as soon as the stick eases below 0.9, otherwise when it points
// back against the side he popped out to.
bool StickEndsPopOut(int32_t side, float x, float y, float magnitude, int32_t holdDirToPopOut);

// The camera's look input (yaw, pitch) for the look stick; `zoomedOut` while
// zoomed out of cover (the look divisor of the ammunition class applies).
void CoverLookInput(float magnitude, float x, float y, bool zoomedOut, int32_t ammoClass, float out[2]);

// The hero animations of cover play: the aim while out by weapon kind; the
// pop-in by side, weapon kind and cover type (its speed into *speed); the
// rest of a cover by hands and cover type; the four lean segments' ids (rest,
// left, right, up).
int32_t CoverAimAnim(int32_t weaponKind);
int32_t CoverPopInAnim(int32_t side, int32_t weaponKind, int32_t coverType, float* speed);
int32_t CoverRestAnim(int32_t hands, int32_t coverType);
void CoverLeanAnims(int32_t hands, int32_t coverType, int32_t out[4]);

// Crouched in his cover (not out of it), the hero holds no lock-on while a
// wall or prop crosses the line 135 above his feet from 70 ahead of him to 70
// behind, along his last body yaw: the cover's top is above his eyes. True
// when the lock is to be dropped.
bool LowCoverBlocksLockOn(PlayerEntity* hero);

class HeroCoverMode {
 public:
  virtual ~HeroCoverMode() = default;

  // --- The hero at his cover ----------------------------------------------------
  // Each frame from PlayerEntity::Update in control mode 1, unless he is dead.
  void UpdateHeroInCover();
  void ClassifyHeroActivity();
  void UpdateHidden();
  void UpdatePoppedOut();
  // popSide is set by the caller.
  void StartPopOut();
  void EndPopOut();

  // --- The mode's own operations ---------------------------------------------------
  virtual HidingPointEntity* FindCover(int32_t kind, int32_t mode) = 0;
  virtual int32_t StartMoveToCover() = 0;
  virtual void Deactivate() = 0;

  // --- The cover's state --------------------------------------------------------------
  int32_t modeKind = ACTIONMODE_NONE;
  ZVector coverPosition{0, 0, 0, 1};
  ZVector coverDirection{0, 0, 0, 1};
  HidingPointEntity* currentCover = nullptr;
  int32_t popSide = POPSIDE_NONE;
  int32_t coverType = 0;
  int32_t heroPoppedOut = 0;
  uint8_t leanBits = 0;
  HidingPointEntity* targetCover = nullptr;
  uint8_t zoomed = 0;
  float breathePhase = 0.0f;
  const ZAnimSegment* leanSegments[4] = {};
  int32_t bossFight = 0;
  float leanWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float stickMagnitude = 0.0f;
  int32_t movingToCover = 0;
  int32_t heroActivity = COVER_RESTING;
  float timeOut = 0.0f, timeHidden = 0.0f;
  int32_t inCover = 1;
  uint8_t pokeDone = 0;
  int32_t hopSide = 2;
  float timeAtCover = 0.0f;

 private:
  void PoseLean(PlayerEntity* hero);
  void PokeWeapon(PlayerEntity* hero);
};
