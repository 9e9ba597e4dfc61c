// The fixed-step clocks shared by the 3D and the 2D simulation steps.
#pragma once

#include <cmath>

namespace zstepclock {

// Both clocks stay floats: their rounding sets the pattern of sub-steps of
// ordinary play (now and then a frame of 3 or 5 where 4 are due). A float
// grows coarse, though: past 65,536 s a sub-step of 1/240 s moves it by a
// whole ulp or none, and past 131,072 s by none at all. So once both clocks
// pass this many seconds the whole seconds they share come off both before
// a frame is added; the subtraction is exact, their difference is kept and
// the pattern goes on as in the first hour of play.
constexpr float kRebaseAfter = 4096.0f;

inline void Rebase(float* simulated, float* total) {
  if (!(*simulated >= kRebaseAfter && *total >= kRebaseAfter)) return;
  const float whole = std::floor(*simulated < *total ? *simulated : *total);
  if (!std::isfinite(whole)) return;
  *simulated -= whole;
  *total -= whole;
}

// The simulated time after one more sub-step. A sub-step too short to move
// the clock at all (a caller's sub-step of microseconds) brings the clock up
// to the frame's end, so that the frame's loop ends.
inline float Advance(float simulated, float subStep, float total) {
  const float next = simulated + subStep;
  return next == simulated ? total : next;
}

}  // namespace zstepclock
