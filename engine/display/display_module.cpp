// Start and stop of the display module.
#include <cstring>

#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {
// These three read the live state on each call, so they stay right after a mode change.
int displayHeight() { return zdDisplayState.screenHeight; }
uint32_t frameCounter() { return zdFrameCounter; }
int windowed() { return (zdDisplayState.openFlags & ZDISPLAYFLAG_WINDOWED) ? 1 : 0; }
}  // namespace

int zInitDisplayModule() {
  // Overwrites the device pointers without releasing them, so the display must be closed before
  // this runs again.
  zdDisplayState = ZDisplayState{};
  zInitViewState();
  zdFrameCounter = 0;
  zInitBufferLists();
  zInitRenderTargets();
  // Returns before any handler or query is registered, so a failure here leaves none of them
  // behind.
  if (!zInitTextures()) return 0;
  zkRegisterResourceHandlers(ZRESOURCETYPE_TEXR, zLoadTextureResource, zFreeTextureResource);
  zRegisterFontAndLightMatrixHandlers(1);
  zRegisterVideoResourceHandlers(1);
  zdDisplayState.currentRenderTarget = &zdBackBufferTarget;
  zkCreateEvent("_Resume");
  zkSetDisplayQueries(displayHeight, frameCounter, windowed);
  return 1;
}

void zShutdownDisplayModule() {
  zkDeleteEvent("_Resume");
  zdEnableFrameTimeGraph(0);
  zdEnableMemoryGraph(0, 0, 0, 0);
  // The console's echo hook must not outlive the heap block it writes into.
  zdEnableConsoleWindow(0);
  zFreeAllTextures();
  zkRegisterResourceHandlers(ZRESOURCETYPE_TEXR, nullptr, nullptr);
  zRegisterFontAndLightMatrixHandlers(0);
  zRegisterVideoResourceHandlers(0);
  zdDeleteRenderTarget(nullptr);
  zDestroyAllBuffers();
  // Takes back the function pointers given at start, so the kernel no longer asks this module.
  zkSetDisplayQueries(nullptr, nullptr, nullptr);
}
