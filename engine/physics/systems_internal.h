// Helpers shared by the simulation-system files.
#pragma once

#include "engine/physics/zphysics.h"

namespace zphys {

// The front system of the simulation's ring (a slot in the simulation's storage).
ZSimulationSystem*& SystemRingHead(const ZSimulation* s);
// The body flags of system flags NOCOLLISION and NOSELFCOLLISION, and the actor-link follow-up.
void ApplySystemBodyFlags(std::uint32_t flags, ZBody* b);

// Air drag of ropes and cloths (the factor of the material's linear drag).
constexpr float kAirDrag = 11049.725f;
// The particle material's linear-drag pair property x the simulation's viscosity (0 outside a simulation).
float AirFactor(ZSimulationSystem* s, ZBody* particle);
// A spring (or other two-body joint) of rest length rest between a and b.
ZJoint* Spring(ZBody* a, ZBody* b, std::uint32_t flags, std::int32_t type, float rest, const ZVector& o1,
               const ZVector& o2, void* user);

// Surface bodies (cloth, soft body): one triangle-list body stands for a mesh
// of particles in collisions. corners(t, out) names triangle t's three particles.
template <typename Corners>
void BuildSurface(ZTriangleList* list, ZBody* const* bodies, Corners corners) {
  if (!list->triangles) return;
  for (std::int32_t t = 0; t < list->count; ++t) {
    std::int32_t k[3];
    corners(t, k);
    ZShapeTriangle& tri = list->triangles[t];
    for (int c = 0; c < 3; ++c) tri.vertex[c] = bodies[k[c]]->position;
    tri.normal = Unit(Cross(Sub(tri.vertex[1], tri.vertex[0]), Sub(tri.vertex[2], tri.vertex[0])));
    tri.normal.w = 1.0f;
  }
  zTriListUpdateBoundingSphere(list);
}
// Places the surface body at the mean of the corners, unmoving, its reach the mesh's.
void PlaceSurface(ZBody* surface, ZTriangleList* list, ZCollisionGeometry* geometry);
// Hands every contact of the surface body's set to particles and closes the
// set: take(t, point, out) fills out with the particles of touched triangle t
// that take the contact and returns how many; each gets the simulation's
// penetration callback with step h in the surface body's place.
void PassSurfaceContacts(ZSimulation* simulation, ZBody* surface, ZSimulationContact* first, std::int32_t setSize,
                         std::int32_t triangles, float h,
                         std::int32_t (*take)(ZSimulationSystem* system, std::int32_t t, const ZVector& point,
                                              ZBody** out));

}  // namespace zphys
