// The stage's links to the vehicles, helicopters, physics bodies and bosses:
// their classes in the node factory, and the world's start and frame.
#pragma once

#include <cstdint>

class CTWorldNode;

// The world's start: the boss classes join the character factory.
void StartVehicleObjects();
// The objects of exported prop classes 73 (helicopter), 75 (vehicle) and 82
// (physics body); null for other classes.
CTWorldNode* CreateVehicleProp(int32_t classId, const char* name);
// The simulation markers (97 joint, 98 simulation); null for others.
CTWorldNode* CreateSimulationRefPoint(int32_t classId);
// Once a world update, with the sectors' updates: the level's simulations.
void UpdateVehicleObjects();
