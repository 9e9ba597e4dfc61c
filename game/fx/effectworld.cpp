#include "game/fx/effectworld.h"

#include "game/fx/effectweapons.h"

namespace {
EffectWorld* theWorld = nullptr;
EffectWeapons* theWeapons = nullptr;
}  // namespace

void SetEffectWorld(EffectWorld* world) { theWorld = world; }
EffectWorld* TheEffectWorld() { return theWorld; }
void SetEffectWeapons(EffectWeapons* weapons) { theWeapons = weapons; }
EffectWeapons* TheEffectWeapons() { return theWeapons; }
