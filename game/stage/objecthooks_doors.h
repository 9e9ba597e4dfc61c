// The doors, pickups and small props of a level: their objects for the node
// factory, their world-wide managers for the world's life, and the links to
// the heroes and enemies they answer.
#pragma once

#include <cstdint>

class CTWorldNode;

// The object of a prop of one of these classes; null for any other class.
CTWorldNode* CreateDoorsAndPickupsProp(int32_t classId, const char* name);
// The locked-door marker; null for any other reference point.
CTWorldNode* CreateDoorsRefPoint(int32_t classId);
// The world's start and end: the door manager, the ammunition pickups and the
// links to the characters.
void StartDoorsAndPickups();
void EndDoorsAndPickups();
// Before the sectors update: no door is kicked yet (the world turns its
// context-action latch over before this).
void BeginDoorsFrame();
// After the sectors: the kicked door opens, the locked markers, the ammunition.
void UpdateDoorsAndPickups(float frameTime);
void RenderPickups();
// Hands the pickups and the foliage the stage's objects that reach the
// heroes, the HUD and the weapons (again with every world).
void InstallPickupSurroundings();
// The level's door actions and condition.
void InstallDoorLevelHandlers();
