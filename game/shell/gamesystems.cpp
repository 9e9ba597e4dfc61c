/*
 * Passing null to InstallGameSystems puts the do-nothing instance back in place.
 */
#include "game/shell/gamesystems.h"

namespace {
GameSystems sNoSystems;
}  // namespace

GameSystems* TheGameSystems = &sNoSystems;

void InstallGameSystems(GameSystems* systems) { TheGameSystems = systems != nullptr ? systems : &sNoSystems; }
