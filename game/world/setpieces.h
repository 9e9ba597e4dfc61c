// The set-piece switch of the level world: between two groups of level nodes,
// applied once a frame after the level's conditions.
#pragma once

#include <cstdint>

class CTWorldNode;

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

extern SetPieceManager* CurrentSetPieceManager;
