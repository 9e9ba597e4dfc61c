// Surface bodies of cloths and soft bodies: one unmoving triangle-list body
// that meets the world for a mesh of particles and hands its contacts on.
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

namespace zphys {

// Seats a surface body at its triangle list's centre with its motion cleared, and lets contacts on
// that body act on others. PassSurfaceContacts replays each contact through the penetration
// callback, once for each body that take names for the touched triangle.
void PlaceSurface(ZBody* surface, ZTriangleList* list, ZCollisionGeometry* geometry) {
  if (!surface) return;
  zcBodyEnable(surface);
  zBodyClearDynamics(surface);
  zcBodySetPosition(surface, &list->centre, 3, 1);
  zCollisionGeometryUpdateRadius(geometry);
  geometry->centreOfRotation = geometry->centreOfMass;
}

void PassSurfaceContacts(ZSimulation* simulation, ZBody* surface, ZSimulationContact* first, std::int32_t setSize,
                         std::int32_t triangles, float h,
                         std::int32_t (*take)(ZSimulationSystem*, std::int32_t, const ZVector&, ZBody**)) {
  auto* system = zcPtr<ZSimulationSystem>(surface->system);
  if (!system || !first || !simulation) return;
  ZSimulationContact* c = first;
  for (std::int32_t n = 0; n < setSize && c; ++n, c = c->next) {
    const bool isA = c->bodyA == surface;
    const std::int32_t t = isA ? c->contact.triangleA : c->contact.triangleB;
    ZBody* takers[3];
    // A triangle index outside 0 to triangles - 1 gives count 0, so that contact passes nothing
    // on. take may write at most three bodies.
    const std::int32_t count = t >= 0 && t < triangles ? take(system, t, c->contact.point, takers) : 0;
    ZBody*& slot = isA ? c->bodyA : c->bodyB;
    const ZVector leverA = c->leverA, leverB = c->leverB;
    for (std::int32_t k = 0; k < count; ++k) {
      slot = takers[k];
      ContactLevers(c);
      // Cleared for each taker, or the mark would carry over from the body before.
      c->flags &= ~ZSIMCONTACT_RELVELOCITY;
      simulation->penetrationCallback(simulation, c, h);
    }
    // The record must name the surface again, with its saved levers, before the set is closed.
    slot = surface;
    c->leverA = leverA;
    c->leverB = leverB;
    if (c->next == first) break;
  }
  zSimulationCloseContactSet(simulation, first, 1);
}

}  // namespace zphys
