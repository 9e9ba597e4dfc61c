// Internal declarations of the engine's start-up (never included from another
// module).
#pragma once

#include <cstdint>

// The module entry points zarInit, zarShutdown and the system update call,
// held in a table so that tests can stand in a failing module.
struct ZarnelModules {
  int (*initDisplay)();
  void (*shutdownDisplay)();
  int (*initInput)(unsigned int flags);
  void (*shutdownInput)();
  int (*initActor)();
  void (*shutdownActor)();
  int (*initSound)();
  void (*shutdownSound)();
  void (*pollAudioStreams)();
  int (*updateCuePlayers)(uint32_t nowMs);
};
extern ZarnelModules zarModules;
// Restores the real entry points.
void zarResetModules();
