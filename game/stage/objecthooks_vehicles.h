// The stage's links to the vehicles, helicopters and physics bodies: their
// classes in the node factory, and the world's frame.
#pragma once

#include <cstdint>

class CTWorldNode;

// The objects of exported prop classes 73 (helicopter), 75 (vehicle) and 82
// (physics body); null for other classes.
CTWorldNode* CreateVehicleProp(int32_t classId, const char* name);
// The simulation markers (97 joint, 98 simulation); null for others.
CTWorldNode* CreateSimulationRefPoint(int32_t classId);
// Once a world update, with the sectors' updates: the level's simulations.
void UpdateVehicleObjects();
