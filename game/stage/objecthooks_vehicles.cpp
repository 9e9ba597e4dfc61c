/*
 * Creates the vehicle, helicopter, physics body and simulation marker objects by class id, and
 * steps the level's simulations once per world update.
 */
#include "game/stage/objecthooks_vehicles.h"

#include "game/entities/simentity.h"
#include "game/entities/vehicle.h"
#include "game/shell/gamesettings.h"

CTWorldNode* CreateVehicleProp(int32_t classId, const char* name) {
  switch (classId) {
    case 73: return new HelicopterEntity(name);
    case 75: return new VehicleEntity(name);
    case 82: return new SimulationBodyEntity(name);
    default: return nullptr;
  }
}

CTWorldNode* CreateSimulationRefPoint(int32_t classId) {
  switch (classId) {
    case 97: return new SimulationJointEntity;
    case 98: return new SimulationEntity;
    default: return nullptr;
  }
}

// FrameFactor is read afresh on each call, so the step follows the current frame.
void UpdateVehicleObjects() { StepLevelSimulations(FrameFactor); }
