// While the controlled hero looks through the sniper scope, arrows at the
// edge of a 200-pixel circle round the screen centre show where the partner
// is (CBuddyLocator, green) and where up to six live enemies are
// (CTargetMarkers, red), whenever they lie well away from the centre of the
// view or behind the camera. The arrows are images of the scope's set, so
// they are seen only while that set is shown.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class COverlayImage;
class MainGameWorld;

// Places an arrow image for a world point (shown: alpha 1, position and
// rotation; else alpha 0); true when shown.
bool PlaceEdgeArrow(const ZVector& point, COverlayImage* arrow);

class CBuddyLocator {
 public:
  CBuddyLocator() = default;
  virtual ~CBuddyLocator() = default;
  void Update();
  void Render() {}

  int32_t shown = 0;
  COverlayImage* marker = nullptr;
};

class CTargetMarkers {
 public:
  static constexpr int32_t kSlots = 6;
  static constexpr float kEmpty = 100000.0f;
  CTargetMarkers();
  virtual ~CTargetMarkers() = default;
  void Update();
  // The first six qualifying enemies of the world's active sectors, ordered
  // by the squared length of their world positions.
  void CollectTargets();
  // Stores one target point (the collection's step 3); false when it is not
  // nearer than the empty slot value or the slots are full.
  bool AddTarget(const ZVector& point);
  static void SwapTargets(void* self, int32_t a, int32_t b);
  static int32_t IsFartherThan(void* self, int32_t a, int32_t b);

  MainGameWorld* world = nullptr;
  ZVector targets[kSlots];
  int32_t count = 0;
  COverlayImage* markers[kSlots] = {};
};

// The running stage's locator and markers (null when none).
extern CBuddyLocator* TheBuddyLocator;
extern CTargetMarkers* TheTargetMarkers;
