// Start and stop of the actor module.
#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zresource.h"

// Sets up lights, cameras, extras and the shader generator, and connects the module to the display
// hooks and to the loading of actor models and sets; it returns 1 every time.
int zaInitActorModule() {
  zaInitLights();
  zaInitCameras();
  zaInitExtras();
  zaResetAnimationState();
  zaResetSetDrawCache();
  zdHooks.applyActiveCamera = zaApplyActiveCamera;
  zdHooks.restoreDeviceLights = zaRestoreDeviceLights;
  zaInitShaderGenerator();
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, zLoadActorResource, zFreeActorResource);
  zkRegisterResourceHandlers(ZRESOURCETYPE_SET, zLoadSetResource, zFreeSetResource);
  return 1;
}

// The hooks are cleared first, so the display cannot call into cameras or lights being torn down.
void zaShutdownActorModule() {
  zdHooks.applyActiveCamera = nullptr;
  zdHooks.restoreDeviceLights = nullptr;
  zaShutdownShaderGenerator();
  zaDeleteAllExtraSystems();
  zaDeleteAllCameras();
  zkRegisterResourceHandlers(ZRESOURCETYPE_ACTR, nullptr, nullptr);
  zkRegisterResourceHandlers(ZRESOURCETYPE_SET, nullptr, nullptr);
  zaShutdownLights();
}
