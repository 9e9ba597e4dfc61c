// Helpers shared by the simulation-system files.
#pragma once

#include "engine/physics/zphysics.h"

namespace zphys {

// The front system of the simulation's ring (a slot in the simulation's storage).
ZSimulationSystem*& SystemRingHead(const ZSimulation* s);
// The body flags of system flags NOCOLLISION and NOSELFCOLLISION, and the actor-link follow-up.
void ApplySystemBodyFlags(std::uint32_t flags, ZBody* b);

}  // namespace zphys
