// Zarnel actor module: the public entry points.
#pragma once

// Starts the actor module at engine start-up (called by zarInit); 1 on
// success, 0 when it cannot start (zarInit then fails).
int zaInitActorModule();
// Stops the actor module at engine shutdown (called by zarShutdown).
void zaShutdownActorModule();
