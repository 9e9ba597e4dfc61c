// The codes of the one context action the player may trigger: the posters
// (doors and door switches) choose them, the HUD shows a prompt for them and
// the hero's action button acts on them.
#pragma once

#include <cstdint>

enum ContextAction : int32_t {
  CONTEXT_NONE = 0,
  CONTEXT_DOOR = 1,  // a door the hero can kick open
  CONTEXT_DOOR_SWITCH = 2,
  CONTEXT_LOCKED_DOOR = 4,
  CONTEXT_PADLOCK_DOOR = 5,
  // The same codes as the HUD names its prompts.
  CONTEXT_DOOR_OPEN = CONTEXT_DOOR,
  CONTEXT_DOOR_LOCKED = CONTEXT_LOCKED_DOOR,
  CONTEXT_DOOR_OTHER = CONTEXT_PADLOCK_DOOR,
};
