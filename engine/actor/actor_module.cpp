// Start and stop of the actor module.
#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zresource.h"

int zaInitActorModule() {
  zaInitLights();
  zaInitCameras();
  zaInitExtras();
  zaResetAnimationState();
  zdHooks.applyActiveCamera = zaApplyActiveCamera;
  zaInitShaderGenerator();
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, zLoadActorResource, zFreeActorResource);
  return 1;
}

void zaShutdownActorModule() {
  zdHooks.applyActiveCamera = nullptr;
  zaShutdownShaderGenerator();
  zaDeleteAllExtraSystems();
  zaDeleteAllCameras();
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, nullptr, nullptr);
  zaShutdownLights();
}
