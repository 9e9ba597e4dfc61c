// Castrel's request object: placeholder while the fight is written.
#include "game/ai/bosscastrel.h"
#include "game/ai/bossai.h"
#include "game/characters/characterentity.h"
void RegisterCastrelRequest() {}
