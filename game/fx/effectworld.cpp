/*
 * Keeps the three global links through which effects reach the level, the weapons and the
 * surfaces; each starts null, and the setters only store the pointer, so ownership stays with the
 * caller.
 */
#include "game/fx/effectworld.h"

#include "game/fx/effectweapons.h"
#include "game/fx/markablesurfaces.h"

namespace {
EffectWorld* theWorld = nullptr;
EffectWeapons* theWeapons = nullptr;
MarkableSurfaces* theSurfaces = nullptr;
}  // namespace

void SetEffectWorld(EffectWorld* world) { theWorld = world; }
EffectWorld* TheEffectWorld() { return theWorld; }
void SetEffectWeapons(EffectWeapons* weapons) { theWeapons = weapons; }
EffectWeapons* TheEffectWeapons() { return theWeapons; }
void SetMarkableSurfaces(MarkableSurfaces* surfaces) { theSurfaces = surfaces; }
MarkableSurfaces* TheMarkableSurfaces() { return theSurfaces; }
