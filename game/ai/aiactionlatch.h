// The one context action the player may trigger: entities near the player
// post an action code during the frame, and from the start of the next
// playing update that code is current (the HUD shows its prompt, the hero acts
// on it when the action button is pressed). The last poster of a frame wins;
// an entity that keeps offering its action posts every frame.
#pragma once

#include <cstdint>

struct ControllerChannel;

// Codes the posters use.
enum ContextActionCode : int32_t {
  CONTEXT_NONE = 0,
  CONTEXT_DOOR_OPEN = 1,
  CONTEXT_DOOR_SWITCH = 2,
  CONTEXT_DOOR_LOCKED = 4,
  CONTEXT_DOOR_OTHER = 5,
};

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
