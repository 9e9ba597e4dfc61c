// The configuration record as the game holds it: read once at start-up (its
// key bindings then converted to engine input ids) and never written.
#pragma once

#include "game/config/gameconfig.h"

extern GameConfig TheGameConfig;
