// What sprites, beams and ribbons share.
#pragma once

#include <cstdint>

#include "engine/display/displaystate.h"
#include "engine/display/sprite.h"

namespace zsprite {

inline uint32_t colour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}
inline uint32_t colour(const int32_t* c) { return colour(c[0], c[1], c[2], c[3]); }

// No fog: alpha 255, colour bytes 0.
constexpr uint32_t kNoFog = 0xFF000000u;

// Binds the texture on stage 0 and draws the strip (a device is needed for
// the draw itself).
void drawStrip(ZTexture* texture, const ZScreenVertex* v, uint32_t triangles);

// Screen position (pixels, y down) of a projected point.
void screenOf(const ZVector& projected, float* x, float* y);

}  // namespace zsprite
