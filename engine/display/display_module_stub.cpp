// Start and stop of the display module; the module itself comes later.
#include "engine/display/zdisplay.h"

int zInitDisplayModule() { return 1; }
void zShutdownDisplayModule() {}
