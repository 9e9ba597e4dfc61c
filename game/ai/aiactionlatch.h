// The one context action the player may trigger: entities near the player
// post an action code during the frame, and from the start of the next
// playing update that code is current (the HUD shows its prompt, the hero acts
// on it when the action button is pressed). The last poster of a frame wins;
// an entity that keeps offering its action posts every frame.
#pragma once

#include <cstdint>

#include "game/entities/contextaction.h"

struct ControllerChannel;

class CInputEdgeLatch {
 public:
  // Both codes 0; takes the action channel of the current controller and
  // becomes the latch the posters reach.
  CInputEdgeLatch();
  CInputEdgeLatch(const CInputEdgeLatch&) = delete;
  CInputEdgeLatch& operator=(const CInputEdgeLatch&) = delete;
  virtual ~CInputEdgeLatch();
  // The pending code becomes current.
  void Update();

  int32_t currentCode = 0;
  int32_t pendingCode = 0;
  ControllerChannel* actionChannel = nullptr;
};
// The one latch (null when none exists).
extern CInputEdgeLatch* TheInputEdgeLatch;
// What the posters call: the code offered for the next frame (nothing without a latch).
void PostContextAction(int32_t code);
// The current code (0 without a latch).
int32_t CurrentContextAction();
