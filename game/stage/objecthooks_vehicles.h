// The stage's links to the vehicles, helicopters, physics bodies and bosses:
// their classes in the node factory, and the world's start and frame.
#pragma once

#include <cstdint>

class CTWorldNode;

// The world's start: the boss classes join the character factory.
void StartVehicleObjects();
