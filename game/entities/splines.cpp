/*
 * Gives the runtime's spline nodes the queries a game path needs and builds laser tripwires on
 * them. Resolve works out a path's shape figures and enters it in its sector's list;
 * InitialiseSectorSplines goes through those lists to link paths to start nodes, so the lists of
 * paths and of hiding points must be filled before it runs. Positions come from Evaluate, which
 * the nearest-point searches call over and over to refine a parameter. A laser beam uses just the
 * first two control points, and its `done` field decides whether it still updates and draws.
 */
#include "game/entities/splines.h"

#include <algorithm>
#include <cmath>

#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/props.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "game/tovenar/texp_classes.h"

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
    // Counts the segment ends that touch control point 0. An open path that starts there has one;
    // a second means the path comes back to it, so it is closed.
    uses += (m_segments[i].start == 0) + (m_segments[i].end == 0);
    // The total gives paramPer100, the parameter change for 100 units of average path: 4 segments
    // of 2000 units in all give 4 / 20 = 0.2.
    total += m_segments[i].length;
  }
  closed = m_segmentCount > 0 && m_pointCount > 0 && uses >= 2;
  // A spline of no length has no meaningful rate: it stays 0.
  paramPer100 = total > 0.0f ? float(m_segmentCount) / (total * 0.01f) : 0.0f;
  // Registering on pass 0 alone keeps later passes from listing the path again. Laser beams go to
  // a list of their own.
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

// The whole part of u picks the segment and the fraction the place in it: 2.25 is a quarter of the
// way through segment 2. Without segments the result is the origin.
void SplineEntity::Evaluate(float u, ZVector* out) const {
  *out = ZVector{0, 0, 0, 1};
  if (m_segmentCount <= 0) return;
  if (!(u >= 0.0f)) u = 0.0f;  // negative or not a number
  if (u > float(m_segmentCount)) u = float(m_segmentCount);
  int32_t i = int32_t(u);
  // The very end belongs to the last segment: with 4 segments u = 4 gives i = 4, which becomes 3,
  // and f = 1 lands on that segment's end point.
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
    // Cubic Bezier weights, which add up to 1: f = 0.5 gives 0.125, 0.375, 0.375 and 0.125.
    const float a = g * g * g, b = 3 * f * g * g, c = 3 * f * f * g, d = f * f * f;
    out->x = a * p0.x + b * s.control[0] + c * s.control[3] + d * p1.x;
    out->y = a * p0.y + b * s.control[1] + c * s.control[4] + d * p1.y;
    out->z = a * p0.z + b * s.control[2] + c * s.control[5] + d * p1.z;
  }
  out->w = 1.0f;
}

// On a tie the lower index wins, since only a smaller distance replaces the best. Without points
// it returns 0 and the origin.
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

// Picks a starting parameter, samples one segment's worth to either side, then narrows the window
// around the best sample. A nearer stretch outside the window can be missed. Without segments
// `out` is left untouched.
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
  // The guess is kept only if it lies nearer than control point 0. Otherwise the search starts
  // from the nearest control point, using its index as the parameter, which counts on control
  // point i lying at parameter i.
  if (!(bestDist < distanceSquared(first, point, groundOnly))) {
    *out = nearest;
    best = float(e);
    bestDist = distanceSquared(nearest, point, groundOnly);
  }
  float lo = best - 1.0f, hi = best + 1.0f;
  const int32_t stepCount = steps > 0 ? steps : 1;
  for (int32_t it = 0; it < iterations; ++it) {
    const float step = (hi - lo) / float(stepCount);
    if (!(step > 0.0f)) break;
    // At most steps + 1 samples a sweep: far along a long path a step
    // smaller than the parameter's precision no longer moves t.
    int32_t sample = 0;
    for (float t = lo; t <= hi && sample <= stepCount; t += step, ++sample) {
      float u = t;
      // A closed path wraps round its joint: with 6 points, t = -0.25 is sampled at 5.75. On an
      // open path, samples beyond an end all fall on that end.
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
    // The next window reaches one step either way. With 8 steps the first sweep covers 2 in steps
    // of 0.25, the second 0.5 in steps of 0.0625. The width shrinks to 2 / steps of what it was,
    // so narrowing takes at least 3 steps.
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

namespace {

// The path's ends: its first and last control points.
bool nearAnEnd(const SplineEntity* spline, const CTWorldNode* point) {
  if (spline->m_pointCount <= 0) return false;
  ZVector ends[2];
  spline->GetControlPoint(0, &ends[0]);
  spline->GetControlPoint(spline->m_pointCount - 1, &ends[1]);
  for (const ZVector& e : ends) {
    const float dx = point->m_position.x - e.x, dy = point->m_position.y - e.y, dz = point->m_position.z - e.z;
    if (dx * dx + dy * dy + dz * dz <= 10000.0f) return true;
  }
  return false;
}

// Links the first two hiding points for `whoFor` (4: anyone) within 100 units
// of either end of the path, in the sector's order; false when none was found.
bool linkHidingPoints(SplineEntity* spline, const WorldSectorBaseBase* sector, int32_t whoFor) {
  int32_t found = 0;
  for (HidingPointEntity* h : sector->hidingPoints) {
    const texp_HidingPointEntity* p = h != nullptr ? h->Properties() : nullptr;
    if (p == nullptr || (whoFor != 4 && p->m_whoFor != whoFor) || !nearAnEnd(spline, h)) continue;
    if (found == 0)
      spline->startPoint1 = h;
    else if (found == 1)
      spline->startPoint2 = h;
    // Matches after the second are counted but not stored. With a single match startPoint2 keeps
    // the value it had.
    ++found;
  }
  return found > 0;
}

// A path that ends at cover takes the hiding points found near its ends:
// enemy paths look for the enemies' points and then the buddy's, the others
// for the enemies' only. Enemy and exit paths take the points their class
// names instead, when it names any; patrols and free-roaming paths always
// search.
template <typename Class>
void linkPathStarts(SplineEntity* spline, const WorldSectorBaseBase* sector, CTEntityClass* c) {
  if (!ClassIs(c, Class::kInfo.typeId)) return;
  const auto* p = static_cast<const Class*>(c);
  if (!p->m_endsAtCoverPoint) return;
  const bool takesNamedPoints = spline->pathKind == PATH_ENEMY || spline->pathKind == PATH_EXITACTIONMODE;
  // One named point is enough to skip the search; the other may then be stored as null.
  if (takesNamedPoints && (p->m_nmePathStart1.node != nullptr || p->m_nmePathStart2.node != nullptr)) {
    spline->startPoint1 = p->m_nmePathStart1.node;
    spline->startPoint2 = p->m_nmePathStart2.node;
    return;
  }
  if (!linkHidingPoints(spline, sector, 2) && spline->pathKind == PATH_ENEMY) linkHidingPoints(spline, sector, 3);
}

}  // namespace

void InitialiseSectorSplines(MainGameWorld* world) {
  if (world == nullptr) return;
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr) continue;
    for (GameEntity* e : s->splines) {
      auto* spline = dynamic_cast<SplineEntity*>(e->Node());
      if (spline == nullptr) continue;
      CTEntityClass* c = spline->m_class;
      if (c == nullptr) continue;
      // Action paths take their class's start points as they are, null included, and do not search
      // for cover.
      if (spline->pathKind == PATH_ACTIONMODE && ClassIs(c, texp_ActionModePathEntity::kInfo.typeId)) {
        auto* a = static_cast<texp_ActionModePathEntity*>(c);
        spline->startPoint1 = a->m_pathStart1.node;
        spline->startPoint2 = a->m_pathStart2.node;
        continue;
      }
      switch (spline->pathKind) {
        case PATH_ENEMY: linkPathStarts<texp_EnemyPathEntity>(spline, s, c); break;
        case PATH_EXITACTIONMODE: linkPathStarts<texp_ExitActionModePathEntity>(spline, s, c); break;
        case PATH_PATROL: linkPathStarts<texp_PatrolPathEntity>(spline, s, c); break;
        case PATH_FREEROAMING: linkPathStarts<texp_FreeRoamingPathEntity>(spline, s, c); break;
        default: break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// LaserBeamEntity
// ---------------------------------------------------------------------------

namespace {

texp_LaserBeamEntity* laserClass(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_LaserBeamEntity::kInfo.typeId) ? static_cast<texp_LaserBeamEntity*>(c) : nullptr;
}

// Gives null for a null node and for anything but a destructable prop, so optional support slots
// can be passed straight in.
DestructableEntity* destructableOf(CTWorldNode* node) {
  if (node == nullptr || node->m_kind != CTNODE_PROP || node->m_gameObject == nullptr) return nullptr;
  auto* e = static_cast<GameEntity*>(node->m_gameObject);
  return (e->kindFlags & EKF_DESTRUCTABLE) ? static_cast<DestructableEntity*>(e) : nullptr;
}

// A missing support does not count as fallen. Health of 0 or less does, except exactly -1: such a
// support has fallen only once `destroyed` is set.
bool fallen(DestructableEntity* support) {
  if (support == nullptr) return false;
  CTEntityClass* c = support->m_class;
  const auto* d = ClassIs(c, texp_DestructableEntity::kInfo.typeId) ? static_cast<texp_DestructableEntity*>(c) : nullptr;
  return support->destroyed != 0 || (d != nullptr && d->m_health <= 0 && d->m_health != -1);
}

}  // namespace

LaserBeamEntity::LaserBeamEntity() : SplineEntity(PATH_LASERBEAM) { part.passBits |= 1; }

// The search through the list keeps a beam that is resolved again from being entered twice.
void LaserBeamEntity::Resolve(CTWorld* world, int pass) {
  SplineEntity::Resolve(world, pass);
  if (pass != 0) return;
  done = 0;
  beamState = ARMED;
  if (part.sector != nullptr &&
      std::find(part.sector->laserBeams.begin(), part.sector->laserBeams.end(), this) == part.sector->laserBeams.end())
    part.sector->laserBeams.push_back(this);
}

// Finds the beam's point nearest to the hero in the ground plane and tests distance and height
// there. For a beam from (0, 50, 0) to (200, 150, 0) and a hero at (100, 0, 10), t is 0.5, the
// distance 0.10 is under 0.17, and the height 100 lies between 0 and 200: it trips.
bool LaserBeamEntity::Trips(const ZVector& hero) const {
  if (m_pointCount < 2) return false;
  ZVector a, b;
  GetControlPoint(0, &a);
  GetControlPoint(1, &b);
  const float dx = b.x - a.x, dz = b.z - a.z, length2 = dx * dx + dz * dz;
  // A vertical beam has no length on the ground, so t stays 0 instead of dividing by zero.
  float t = length2 > 0.0f ? ((hero.x - a.x) * dx + (hero.z - a.z) * dz) / length2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float px = a.x + t * dx - hero.x, pz = a.z + t * dz - hero.z;
  if (std::sqrt(px * px + pz * pz) * 0.01f >= 0.17f) return false;
  // The beam's height where it passes nearest to the hero.
  const float height = a.y + t * (b.y - a.y);
  return height > hero.y && height < hero.y + 200.0f;
}

// Supports are checked before heroes, so a beam that has lost them switches off without tripping.
// m_supportMonitor is how many must be down: 1 for either, 2 for both, 0 for no check.
void LaserBeamEntity::Update() {
  if (done != 0) return;
  texp_LaserBeamEntity* c = laserClass(this);
  if (c != nullptr && c->m_supportMonitor != 0) {
    const int32_t down = int32_t(fallen(destructableOf(c->m_support1.node))) + int32_t(fallen(destructableOf(c->m_support2.node)));
    if (down >= c->m_supportMonitor) {
      beamState = OFF;
      done = 1;
      return;
    }
  }
  if (CurrentWorld == nullptr) return;
  for (GameEntity* hero : CurrentWorld->heroes)
    if (hero != nullptr && Trips(hero->transform.position)) Trip();
}

// The beam is marked as spent before it deals damage, so an Update that follows returns at once.
void LaserBeamEntity::Trip() {
  done = 2;
  beamState = TRIPPED;
  texp_LaserBeamEntity* c = laserClass(this);
  if (c == nullptr) return;
  DestructableEntity* supports[2] = {destructableOf(c->m_support1.node), destructableOf(c->m_support2.node)};
  if (c->m_childKill && m_firstChild != nullptr) {
    CTWorldNode* child = m_firstChild;
    do {
      DestructableEntity* d = destructableOf(child);
      // Supports that are also children are left out here, so that m_supportKill alone decides
      // their fate.
      if (d != nullptr && d != supports[0] && d != supports[1]) d->TakeDamage(32000.0f, 0, nullptr);
      child = child->m_next;
    } while (child != nullptr && child != m_firstChild);
  }
  if (c->m_supportKill)
    for (DestructableEntity* d : supports)
      if (d != nullptr) d->TakeDamage(32000.0f, 0, nullptr);
}

void LaserBeamEntity::RenderPass3() {
  if (done != 0 || m_pointCount < 2) return;
  ZVector a, b;
  GetControlPoint(0, &a);
  GetControlPoint(1, &b);
  const int32_t colour[4] = {255, 64, 0, 127};
  ZScreenVertex strip[8];
  zdSetWorldMatrix(&zdIdentityMatrix);
  // Leaving before the pushes below keeps the render state stack balanced when there is nothing to
  // draw.
  if (zdDrawBeamClipped(&a, 5.0f, 0.0f, colour, &b, 5.0f, 0.0f, colour, nullptr, strip, 0.0f) <= 0) return;
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdSetTexture(0, nullptr);
  zdPushProjectionMode(1);
  zdDrawPrimitive(ZPRIM_TRISTRIP, strip, 8, ZFVF_SCREENVERTEX);
  zdPopProjectionMode();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}
