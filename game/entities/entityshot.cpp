/*
 * Defines the one shared shot record, which starts without a hit.
 */
#include "game/entities/entityshot.h"

EntityShot CurrentEntityShot;
