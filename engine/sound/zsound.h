// Zarnel sound module: the public entry points.
#pragma once

#include <cstdint>

// Starts the sound module at engine start-up (called by zarInit); 1 on
// success, 0 when it cannot start (zarInit then fails).
int zInitSoundModule();
// Stops every voice and releases the device (called by zarShutdown).
void zShutdownSoundModule();
// Per-frame refill of the playing audio streams (called by zkUpdateSystem).
void zsPollAudioStreams();
// Advances the sound-bank cue players to nowMs, the engine clock in
// milliseconds (called by zkUpdateSystem); the number of layer players applied.
int zUpdateCuePlayers(uint32_t nowMs);
