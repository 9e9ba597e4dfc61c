// Start and stop of the actor module; the module itself comes later.
#include "engine/actor/zactor.h"

int zaInitActorModule() { return 1; }
void zaShutdownActorModule() {}
