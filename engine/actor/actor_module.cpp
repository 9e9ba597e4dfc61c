// Start and stop of the actor module.
#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zresource.h"

int zaInitActorModule() {
  zaInitLights();
  zaResetAnimationState();
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, zLoadActorResource, zFreeActorResource);
  return 1;
}

void zaShutdownActorModule() {
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, nullptr, nullptr);
  zaShutdownLights();
}
