// What the minigun boss's files share beside the class.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class PlayerEntity;

namespace tamsk {
// A uniform draw in [0, 1) from the engine's one generator.
float Draw();
PlayerEntity* Hero();
// The controlled hero's position, or the origin without one.
ZVector HeroPosition();
// A voice that never started (-1) or has stopped.
bool VoiceEnded(int32_t voice);
uint32_t Hash(const char* name);
}  // namespace tamsk
