// Pad rumble on the current controller.
#include "game/shell/controllerrumble.h"

#include "engine/input/zinput.h"
#include "game/shell/control.h"

ControllerRumble* TheControllerRumble = nullptr;

int32_t ControllerRumble::Play(int32_t motor, float strength, float duration, int32_t attack, int32_t fade,
                               int32_t value) {
  if (fade < 0) fade = 0;
  if (fade > 100) fade = 100;
  // Attack and fade are percentages that share 100, and fade has priority: attack 70 with fade 50
  // becomes attack 50.
  if (attack + fade > 100) attack = 100 - fade;
  return ziAddRumble(CurrentController, motor, int32_t(strength), int32_t(duration * 1000.0f), attack, fade, 0,
                     value);
}

void ControllerRumble::SetSuspended(int32_t flag) {
  // A repeated flag is ignored, so the engine gets one pause or resume per change.
  if (flag == suspended) return;
  if (flag != 0)
    ziPauseRumble();
  else
    ziResumeRumble();
  suspended = flag;
}

void ControllerRumble::StopAll() {
  // Resumes first, so no suspension outlasts the clearing.
  SetSuspended(0);
  ziClearRumble(-1);
}
