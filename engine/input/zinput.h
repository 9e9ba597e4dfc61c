// Zarnel input module: the public entry points.
#pragma once

// Starts the input module at engine start-up (called by zarInit with the
// ZINITFLAG word); reports its own failures, the result is not acted on.
int zInitInputModule(unsigned int flags);
// Stops the input module at engine shutdown (called by zarShutdown).
void zShutdownInputModule();
