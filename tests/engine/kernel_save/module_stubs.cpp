// The kernel starts the display, input, actor and sound modules; the save
// tests run the kernel alone, so the modules are stand-ins that do nothing.
#include <cstdint>

int zInitDisplayModule() { return 1; }
void zShutdownDisplayModule() {}
int zInitInputModule(unsigned int) { return 1; }
void zShutdownInputModule() {}
int zaInitActorModule() { return 1; }
void zaShutdownActorModule() {}
int zInitSoundModule() { return 1; }
void zShutdownSoundModule() {}
void zsPollAudioStreams() {}
int zUpdateCuePlayers(std::uint32_t) { return 0; }
