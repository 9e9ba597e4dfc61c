#include "game/fx/effectworld.h"

namespace {
EffectWorld* theWorld = nullptr;
}  // namespace

void SetEffectWorld(EffectWorld* world) { theWorld = world; }
EffectWorld* TheEffectWorld() { return theWorld; }
