/*
 * Defines the shared HudLink object, whose entries all start null.
 */
#include "game/overlay/hudlink.h"

HudLink TheHudLink;
