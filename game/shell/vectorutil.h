// Small vector helpers of the game shell, shared with the engine's callers.
#pragma once

#include "engine/kernel/zmaths.h"

// Copies the four floats of source into destination.
inline void CopyVector4(ZVector* destination, const ZVector* source) {
  destination->x = source->x;
  destination->y = source->y;
  destination->z = source->z;
  destination->w = source->w;
}
