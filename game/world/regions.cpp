/*
 * Stores an outline with its bounding box and tells whether a point lies within it on the x-z
 * plane. BuildFromSpline feeds SetPoints, which recomputes the bounds that Contains uses for a
 * quick rejection. An empty outline keeps inverted bounds and so contains nothing.
 */
#include "game/world/regions.h"

#include <algorithm>

#include "runtime/ctnodes.h"

void Region::SetPoints(const ZVector* p, int32_t count) {
  points.assign(p, p + std::max(count, 0));
  minimum = ZVector{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  maximum = ZVector{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  for (ZVector& v : points) {
    v.w = 1.0f;
    minimum.x = std::min(minimum.x, v.x), minimum.y = std::min(minimum.y, v.y), minimum.z = std::min(minimum.z, v.z);
    maximum.x = std::max(maximum.x, v.x), maximum.y = std::max(maximum.y, v.y), maximum.z = std::max(maximum.z, v.z);
  }
}

void Region::BuildFromSpline(const CTWorldNodeSpline* spline) {
  std::vector<ZVector> p;
  // The control points as the level gives them: the outline is not carried
  // through the spline node's placement.
  for (int32_t i = 0; spline != nullptr && i < spline->m_pointCount; ++i)
    p.push_back(ZVector{spline->m_points[i].x, spline->m_points[i].y, spline->m_points[i].z, 1.0f});
  SetPoints(p.data(), int32_t(p.size()));
}

// Counts the edges crossed by a ray towards +x; an odd count is inside. In the square (0,0),
// (4,0), (4,4), (0,4), the point (1,1) crosses only the edge at x = 4, giving 1.
int32_t Region::Contains(const ZVector& q) const {
  if (q.x < minimum.x || q.x > maximum.x || q.z < minimum.z || q.z > maximum.z) return 0;
  const size_t n = points.size();
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const ZVector& pi = points[i];
    const ZVector& pj = points[(i + 1) % n];
    const bool ai = pi.z >= q.z, aj = pj.z >= q.z;
    if (ai == aj) continue;
    if ((pi.x >= q.x) == (pj.x >= q.x)) {
      if (pi.x >= q.x) ++count;
    } else {
      // The edge's ends lie on different sides of q.z, so the divisor cannot be zero.
      const float x = pj.x - (pi.x - pj.x) * (pj.z - q.z) / (pi.z - pj.z);
      if (x >= q.x) ++count;
    }
  }
  return count % 2;
}
