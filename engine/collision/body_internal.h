// Body helpers shared by the body, dynamics and geometry files.
#pragma once

#include "engine/collision/zcollision.h"

// Wakes a body at rest (the waking rule of every mutator).
inline void zBodyWake(ZBody* body) {
  if (body->state & ZBODYSTATE_DISABLED) zcBodyEnable(body);
}
// Zeroes linear-velocity components within the simulation's threshold (bodies in a simulation only).
void zBodyZeroSmallVelocity(ZBody* body, ZVector* velocity);
// v x the 3x3 part of m, written to out (out may be v).
void zBodyRotate(ZVector* out, const ZMatrix* m, const ZVector* v);
// Rebuilds both orientation matrices from the orientation.
void zBodyBuildOrientationMatrices(ZBody* body);
// The body's position, node and box after its geometry's radius changed.
void zBodyRefreshNode(ZBody* body);
