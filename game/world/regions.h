// Regions of the ground plane, outlined by a spline's points.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"

class CTWorldNodeSpline;

class Region {
 public:
  // Replaces the outline with the spline's control points as they stand.
  void BuildFromSpline(const CTWorldNodeSpline* spline);
  void SetPoints(const ZVector* points, int32_t count);
  // 1 inside (x and z only), 0 outside.
  int32_t Contains(const ZVector& q) const;

  ZVector minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  ZVector maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  std::vector<ZVector> points;
};
