// The set-piece switch of the level world: between two groups of level nodes,
// applied once a frame after the level's conditions.
#pragma once

#include <cstdint>

class CTWorldNode;
class CTWorldSector;

class SetPieceManager {
 public:
  SetPieceManager();
  ~SetPieceManager();
  // Ignored when the group to enable is null. The group's children come on
  // and the group to disable goes off with its siblings at the next update;
  // the line being spoken stops.
  void StartSetPiece(CTWorldNode* enableGroup, CTWorldNode* disableGroup, int32_t number, int32_t enable);
  // The same with a sector as the group to enable: its top-level nodes come on.
  void StartSectorSetPiece(CTWorldSector* enableSector, CTWorldNode* disableGroup, int32_t number, int32_t enable);
  // Once a frame right after the level's conditions: applies a pending switch.
  void Update();
  void Render() {}

  int32_t pending = 0;
  CTWorldNode* disableGroup = nullptr;
  CTWorldNode* enableGroup = nullptr;
  // The first of the sibling ring that comes on (the group's first child).
  CTWorldNode* enableFirst = nullptr;
  uint8_t enableFlag = 0;

 private:
  // Records the switch for the next update and stops the line being spoken.
  void Begin(CTWorldNode* group, CTWorldNode* first, CTWorldNode* disable, int32_t flag);
};

extern SetPieceManager* CurrentSetPieceManager;
