#include "game/entities/splines.h"

#include <cmath>

#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

float distanceSquared(const ZVector& a, const ZVector& b, bool groundOnly) {
  const float dx = a.x - b.x, dy = groundOnly ? 0.0f : a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void SplineEntity::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  int32_t uses = 0;
  float total = 0.0f;
  for (int32_t i = 0; i < m_segmentCount; ++i) {
    uses += (m_segments[i].start == 0) + (m_segments[i].end == 0);
    total += m_segments[i].length;
  }
  closed = m_segmentCount > 0 && m_pointCount > 0 && uses >= 2;
  // A spline of no length has no meaningful rate: it stays 0.
  paramPer100 = total > 0.0f ? float(m_segmentCount) / (total * 0.01f) : 0.0f;
  if (pass == 0 && part.sector != nullptr && pathKind != PATH_NONE && pathKind != PATH_RELATIVE &&
      pathKind != PATH_LASERBEAM)
    part.sector->splines.push_back(&part);
}

void SplineEntity::GetControlPoint(int32_t index, ZVector* out) const {
  if (index < 0 || index >= m_pointCount) {
    *out = ZVector{0, 0, 0, 1};
    return;
  }
  *out = ZVector{m_points[index].x, m_points[index].y, m_points[index].z, 1.0f};
}

void SplineEntity::Evaluate(float u, ZVector* out) const {
  *out = ZVector{0, 0, 0, 1};
  if (m_segmentCount <= 0) return;
  if (!(u >= 0.0f)) u = 0.0f;  // negative or not a number
  if (u > float(m_segmentCount)) u = float(m_segmentCount);
  int32_t i = int32_t(u);
  if (i >= m_segmentCount) i = m_segmentCount - 1;
  const float f = u - float(i);
  const CTSplineSegment& s = m_segments[i];
  ZVector p0, p1;
  GetControlPoint(s.start, &p0);
  GetControlPoint(s.end, &p1);
  if (s.type == 0) {
    out->x = (1 - f) * p0.x + f * p1.x;
    out->y = (1 - f) * p0.y + f * p1.y;
    out->z = (1 - f) * p0.z + f * p1.z;
  } else {
    const float g = 1 - f;
    const float a = g * g * g, b = 3 * f * g * g, c = 3 * f * f * g, d = f * f * f;
    out->x = a * p0.x + b * s.control[0] + c * s.control[3] + d * p1.x;
    out->y = a * p0.y + b * s.control[1] + c * s.control[4] + d * p1.y;
    out->z = a * p0.z + b * s.control[2] + c * s.control[5] + d * p1.z;
  }
  out->w = 1.0f;
}

int32_t SplineEntity::NearestControlPointXZ(ZVector* out, const ZVector& point) const {
  int32_t best = 0;
  float bestDist = 3.4028235e38f;
  for (int32_t i = 0; i < m_pointCount; ++i) {
    ZVector p;
    GetControlPoint(i, &p);
    const float d = distanceSquared(p, point, true);
    if (d < bestDist) bestDist = d, best = i;
  }
  GetControlPoint(best, out);
  return best;
}

float SplineEntity::Search(ZVector* out, const ZVector& point, float guess, int32_t iterations, int32_t steps,
                           bool groundOnly) const {
  if (m_segmentCount <= 0) return -1.0f;
  ZVector nearest;
  const int32_t e = NearestControlPointXZ(&nearest, point);
  float best = guess;
  Evaluate(guess, out);
  float bestDist = distanceSquared(*out, point, groundOnly);
  ZVector first;
  GetControlPoint(0, &first);
  if (!(bestDist < distanceSquared(first, point, groundOnly))) {
    *out = nearest;
    best = float(e);
    bestDist = distanceSquared(nearest, point, groundOnly);
  }
  float lo = best - 1.0f, hi = best + 1.0f;
  for (int32_t it = 0; it < iterations; ++it) {
    const float step = (hi - lo) / float(steps > 0 ? steps : 1);
    if (!(step > 0.0f)) break;
    for (float t = lo; t <= hi; t += step) {
      float u = t;
      if (closed) {
        if (u < 0.0f) u += float(m_pointCount);
        if (u > float(m_pointCount)) u -= float(m_pointCount);
      } else {
        if (u < 0.0f) u = 0.0f;
        if (u > float(m_segmentCount)) u = float(m_segmentCount);
      }
      ZVector at;
      Evaluate(u, &at);
      const float d = distanceSquared(at, point, groundOnly);
      if (d < bestDist) *out = at, best = u, bestDist = d;
    }
    lo = best - step;
    hi = best + step;
  }
  return best > float(m_segmentCount) ? float(m_segmentCount) : best;
}

float SplineEntity::NearestParameterXZ(ZVector* out, const ZVector& point, float guess, int32_t iterations,
                                       int32_t steps) const {
  return Search(out, point, guess, iterations, steps, true);
}

float SplineEntity::NearestParameter(ZVector* out, const ZVector& point, float guess, int32_t iterations,
                                     int32_t steps) const {
  return Search(out, point, guess, iterations, steps, false);
}

void InitialiseSectorSplines(MainGameWorld* world) {
  if (world == nullptr) return;
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr) continue;
    for (GameEntity* e : s->splines) {
      auto* spline = dynamic_cast<SplineEntity*>(e->Node());
      if (spline == nullptr) continue;
      CTEntityClass* c = spline->m_class;
      if (spline->pathKind == PATH_ACTIONMODE && c != nullptr &&
          ClassIs(c, texp_ActionModePathEntity::kInfo.typeId)) {
        auto* a = static_cast<texp_ActionModePathEntity*>(c);
        spline->startPoint1 = a->m_pathStart1.node;
        spline->startPoint2 = a->m_pathStart2.node;
        continue;
      }
      // A path ending at cover takes the start points its class names; the
      // search for hiding points near its ends comes with the hiding points.
      auto copyStarts = [spline](auto* p) {
        if (p->m_endsAtCoverPoint && (p->m_nmePathStart1.node != nullptr || p->m_nmePathStart2.node != nullptr)) {
          spline->startPoint1 = p->m_nmePathStart1.node;
          spline->startPoint2 = p->m_nmePathStart2.node;
        }
      };
      if (c == nullptr) continue;
      if (spline->pathKind == PATH_ENEMY && ClassIs(c, texp_EnemyPathEntity::kInfo.typeId))
        copyStarts(static_cast<texp_EnemyPathEntity*>(c));
      else if (spline->pathKind == PATH_EXITACTIONMODE && ClassIs(c, texp_ExitActionModePathEntity::kInfo.typeId))
        copyStarts(static_cast<texp_ExitActionModePathEntity*>(c));
    }
  }
}
