// The glass, shattering objects and range targets in the stage's world: their
// node kinds, the world's shared glass set and what they ask of the heroes.
#pragma once

#include <cstdint>

class CTWorldNode;

// The object of a glass, shatter or target class; null for other classes.
CTWorldNode* CreateGlassObject(int32_t classId, const char* name);
// The world's glass set (made with the world's objects, gone with them) and the hooks.
void BeginGlassWorld();
void EndGlassWorld();
