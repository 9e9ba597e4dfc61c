// Hiding points: reference points where a character can take cover. Cover
// points (enemies and allies) join their sector's ring of hiding points;
// action points (the heroes' action mode) join its action-point list and
// start disabled. Each frame one cover point of the active sectors is checked
// for whether the heroes stand in front of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/entities/nodeentities.h"

class WorldSectorBaseBase;
class texp_HidingPointEntity;

class HidingPointEntity : public NodeFirstEntity<CTWorldNodeRefPoint>, public NodeDebugLines {
 public:
  static constexpr int32_t kMaxCoverSearches = 5;
  static constexpr float kCoverRayLength = 150.0f;
  static constexpr float kRejectMs = 5000.0f;

  explicit HidingPointEntity(int32_t actionPoint);
  void Resolve(CTWorld* world, int pass) override;
  // Fills the point's state from its node and files it with its sector.
  virtual void Register();
  // The surface to hide behind: up to 150 units ahead of the point; false for
  // the offensive kinds and where nothing stands in front.
  bool FindCoverSurface();
  // Whether every hero given stands within 60 degrees of the point's facing.
  // No list (null): the heroes of the current world that exist, stand in an
  // active sector and whose nodes are enabled.
  void UpdateHeroInView(const ZVector* heroes, int32_t heroCount);
  // The developer label's occupancy line: "Occup: <name>", "Occupied by
  // <null>" or "(Free)".
  float DebugLinesAfterName(float top, int32_t alpha) override;
  static void OccupancyText(const HidingPointEntity* point, char* out, size_t capacity);
  // A user turned the point down: it stays out of the check for 5 seconds.
  void ResetHeroInView();
  texp_HidingPointEntity* Properties() const;

  ZVector facing{0, 0, 1, 1};  // w: the latest dot product of the check
  uint8_t available = 1;
  uint8_t occupied = 0;
  uint8_t hasCoverSurface = 0;
  uint8_t coverSearchAbandoned = 0;
  uint8_t heroesInFront = 1;
  int64_t rejectTime = 0;
  ZVector coverPosition{0, 0, 0, 1};
  GameEntity* occupant = nullptr;
  int32_t isActionPoint = 0;
  int32_t listId = -1;
  int32_t coverSearches = 0;
  uint8_t offensive = 0;  // action points whose kind needs no surface
  uint8_t registered = 0;
};

class CoverPointEntity : public HidingPointEntity {
 public:
  CoverPointEntity() : HidingPointEntity(0) { part.kindFlags |= EKF_COVERPOINT; }
};

class ActionPointEntity : public HidingPointEntity {
 public:
  ActionPointEntity() : HidingPointEntity(1) { part.kindFlags |= EKF_ACTIONPOINT; }
};

// The walk that checks one cover point a frame: the sector it is in and the
// point that is checked next (null: the sector's first).
struct HidingPointWalk {
  int32_t sectorIndex = 0;
  HidingPointEntity* current = nullptr;
};
// Moves the walk to the next cover point of the active sectors (sectors in
// table order, wrapping), one a call.
void AdvanceHidingPointWalk(HidingPointWalk* walk, WorldSectorBaseBase* const* sectors, int32_t sectorCount);
