// The handle by which an effect is held across frames (the effect manager,
// effectmanager.h, gives and answers it). Small on its own, so that what
// keeps effects need not know the manager.
#pragma once

#include <cstdint>

// How a starter holds a live effect across frames: the slot it was started
// in and the generation the manager gave it, never given again (by any
// manager). An effect that has died or been killed answers to its handle no
// more, even when another effect now lives in its slot or at its address,
// so that a late kill or shutdown through the handle does nothing.
struct EffectHandle {
  int32_t slot = -1;
  uint32_t generation = 0;  // 0: no effect
  bool IsNull() const { return generation == 0; }
};
