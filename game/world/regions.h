// Small services of the level world: regions of the ground plane outlined by
// a spline's points, the set-piece switch between two groups of level nodes,
// and the registry of props whose textures animate in step.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"

class CTWorldNode;
class CTWorldNodeSpline;
struct ZActorInstance;

class Region {
 public:
  // Replaces the outline with the spline's control points (world space).
  void BuildFromSpline(const CTWorldNodeSpline* spline);
  void SetPoints(const ZVector* points, int32_t count);
  // 1 inside (x and z only), 0 outside.
  int32_t Contains(const ZVector& q) const;

  ZVector minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  ZVector maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  std::vector<ZVector> points;
};

class SetPieceManager {
 public:
  SetPieceManager();
  ~SetPieceManager();
  // Ignored when the group to enable is null.
  void StartSetPiece(CTWorldNode* enableGroup, CTWorldNode* disableGroup, int32_t number, int32_t enable);
  // Once a frame right after the level's conditions: applies a pending switch.
  void Update();
  void Render() {}

  int32_t pending = 0;
  CTWorldNode* disableGroup = nullptr;
  CTWorldNode* enableGroup = nullptr;
  uint8_t enableFlag = 0;
};

class AnimatedObjectRegistry {
 public:
  AnimatedObjectRegistry();
  ~AnimatedObjectRegistry();
  void Add(ZActorInstance* model);
  void Remove(ZActorInstance* model);
  // Sets every registered model's texture-animation time to the game's clock.
  void Update();
  std::vector<ZActorInstance*> models;
};

extern SetPieceManager* CurrentSetPieceManager;
extern AnimatedObjectRegistry* CurrentAnimatedObjectRegistry;
