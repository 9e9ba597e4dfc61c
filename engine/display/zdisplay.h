// Zarnel display module: the public entry points.
#pragma once

// Starts the display module at engine start-up (called by zarInit); 1 on
// success, 0 when it cannot start (zarInit then fails).
int zInitDisplayModule();
// Stops the display module at engine shutdown (called by zarShutdown).
void zShutdownDisplayModule();
