// ControllerRumble: the game's wrapper of the engine's pad rumble on the
// current controller; one object for the whole run.
#pragma once

#include <cstdint>

class ControllerRumble {
 public:
  virtual ~ControllerRumble() = default;
  // Starts one effect on the current controller; 1 added, 0 refused.
  int32_t Play(int32_t motor, float strength, float duration, int32_t attack, int32_t fade, int32_t value);
  void SetSuspended(int32_t flag);
  void StopAll();
  // The game-event hook of weapon fire, damage and explosions.
  int32_t NotifyGameEvent(int32_t /*code*/, float /*value*/) { return 1; }

  int32_t suspended = 0;
};

extern ControllerRumble* TheControllerRumble;
