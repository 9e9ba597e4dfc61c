// QWpc: starts the engine and opens the display the way the game does, and
// presents frames until the window is closed (or for the number of frames
// given with --frames N).
#include <cstdlib>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/os.h"

namespace {
struct RunOptions {
  long frames = -1;  // -1: until the window is closed
  int result = 0;
};

void parseOptions(RunOptions* o) {
  int count = 0;
  char** args = nullptr;
  zkGetCommandLine(&count, &args);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(args[i], "--frames") == 0 && i + 1 < count) {
      o->frames = std::strtol(args[i + 1], nullptr, 10);
      ++i;
    }
  }
}

void gameMain(void* user) {
  RunOptions* o = static_cast<RunOptions*>(user);
  parseOptions(o);
  zkSetWindowTitle("Quellwick 2");
  if (!zarInit(nullptr, 0x3000000, ZINITFLAG_LARGEHEAP | ZINITFLAG_NOLOG)) {
    zkAlert("Error during Zarnel initialisation");
    o->result = 1;
    return;
  }
  if (!zdOpenDisplay(640, 480, 32, 24, ZDISPLAYFLAG_OPEN)) {
    zkPrintf("QWpc: Could not open the display\n");
    zarShutdown();
    o->result = 1;
    return;
  }
  // Frames at the game's cap of 50 a second; the present runs the system update.
  const int64_t frameTicks = zkMsToTicks(20.0f);
  int64_t last = zkGetTicks();
  for (long frame = 0; o->frames < 0 || frame < o->frames; ++frame) {
    zdPresentFrame(0, 0, 0, 128, 1);
    if (osWindowCloseRequested(zMainWindow) || zExternalQuitRequested) break;
    if (zdBeginScene()) zdEndScene();
    while (zkGetElapsedTicks(last, zkGetTicks()) < frameTicks) zkSleep(1);
    last = zkGetTicks();
  }
  // As the game's shutdown: black on the screen once, then the display goes.
  zdClear(0, 0, 0, 128, 1.0f, 0, 0x0F);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdCloseDisplay();
  zarShutdown();
}
}  // namespace

int main() {
  RunOptions options;
  zarRun(gameMain, &options);
  return options.result;
}
