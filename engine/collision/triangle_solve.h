// The in-triangle test shared by the segment, point and sphere routines:
// the point is solved against two edges in the two coordinates that the
// face normal leaves most open.
#pragma once

#include <cmath>

#include "engine/collision/mesh_internal.h"

// Solves p = u e1 + w e2 in two coordinates, pivoting on the edge whose
// second coordinate is larger. A pivot below 1e-05 fails: always for e1,
// and for e2 too when `pointRule` is set.
inline bool zTriangleSolve2D(float px, float py, float ax, float ay, float bx, float by, bool pointRule, float* u,
                             float* w) {
  if (std::fabs(ay) >= std::fabs(by)) {
    if (std::fabs(ay) < 1e-05f) return false;
    const float r = ax / ay;
    *w = (px - py * r) / (bx - by * r);
    *u = (py - *w * by) / ay;
  } else {
    if (pointRule && std::fabs(by) < 1e-05f) return false;
    const float r = bx / by;
    *u = (px - py * r) / (ax - ay * r);
    *w = (py - *u * ay) / by;
  }
  return true;
}

// Inside with the 0.002 slack (pointRule also bounds u and w alone).
inline bool zTriangleInside(float u, float w, bool pointRule) {
  if (!(u >= -0.002f && w >= -0.002f && u + w <= 1.002f)) return false;
  return !pointRule || (u <= 1.002f && w <= 1.002f);
}

// The axis of the normal's largest component, ties to the later axis.
inline int zTriangleDropAxis(const ZVector& n) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) return 0;
  if (ay > az) return 1;
  return 2;
}

// Barycentric u (along P1 - P0) and w (along P2 - P0) of x in the triangle's plane.
inline bool zTriangleCoordinates(const ZVector& x, const ZShapeTriangle& t, bool pointRule, float* u, float* w) {
  const int drop = zTriangleDropAxis(t.normal);
  const int k0 = drop == 0 ? 1 : 0, k1 = drop == 2 ? 1 : 2;
  const ZVector p = zcm::Sub(x, t.vertex[0]);
  const ZVector e1 = zcm::Sub(t.vertex[1], t.vertex[0]), e2 = zcm::Sub(t.vertex[2], t.vertex[0]);
  return zTriangleSolve2D(zcm::Get(p, k0), zcm::Get(p, k1), zcm::Get(e1, k0), zcm::Get(e1, k1), zcm::Get(e2, k0),
                          zcm::Get(e2, k1), pointRule, u, w);
}

inline bool zTriangleContains(const ZVector& x, const ZShapeTriangle& t, bool pointRule) {
  float u, w;
  return zTriangleCoordinates(x, t, pointRule, &u, &w) && zTriangleInside(u, w, pointRule);
}
