// Start and stop of the sound module and its per-frame services; the module
// itself comes later.
#include "engine/sound/zsound.h"

int zInitSoundModule() { return 1; }
void zShutdownSoundModule() {}
void zsPollAudioStreams() {}
int zUpdateCuePlayers(uint32_t) { return 0; }
