// Set-up's planes four at a time (raster_planes_avx.cpp), where the
// processor has the instructions for it.
#pragma once

#include "platform/gfx/pixel.h"

namespace gfx {

// Whether planesFour and planesEight may run here (fixed when the program
// starts).
extern const bool kPlanesFourAtOnce, kPlanesEightAtOnce;

// count planes from three vertices' values, as Rasteriser::Impl::planesFrom
// makes them (scaled: the attributes times each vertex's rhw), to the bit.
void planesFour(bool scaled, const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                double x20, double y20, double inv, Plane* pl);
// The same, eight planes at a time (then one at a time): for eight or more.
void planesEight(bool scaled, const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                 double x20, double y20, double inv, Plane* pl);

}  // namespace gfx
