// Entry points of the display's video player, time graphs and console window,
// which are not built yet: until they are, they do nothing.
#include "engine/display/display_hooks.h"

#include "platform/gfx/gfx.h"

void zdPauseVideo() {}
void zDrawConsoleWindow() {}
void zDrawTimeGraphs() {}
void zdEnableFrameTimeGraph(int) {}
void zdEnableMemoryGraph(int, int, int, int) {}
const char* zGetDisplayFormatName(uint32_t format) {
  const char* name = gfx::formatName(gfx::Format(format));
  return name ? name : "<Unknown Format>";
}
