// The collision module's records are header-only so far; this unit checks that
// the public header stands on its own.
#include "engine/collision/zcollision.h"
