// Start and stop of the input module; the module itself comes later.
#include "engine/input/zinput.h"

int zInitInputModule(unsigned int) { return 1; }
void zShutdownInputModule() {}
