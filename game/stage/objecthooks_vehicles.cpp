#include "game/stage/objecthooks_vehicles.h"

#include "game/ai/bossentity.h"

void StartVehicleObjects() { InstallBossClassHooks(); }
