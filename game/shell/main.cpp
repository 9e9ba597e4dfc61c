// QWpc: starts the engine and opens the display the way the game does, and
// presents frames until the window is closed (or for the number of frames
// given with --frames N).
#include <cstdio>
#include <string>

#include "engine/display/zdisplay.h"
#include "engine/zarnel/zarnel.h"
#include "game/shell/run_options.h"
#include "platform/os/os.h"

namespace {
struct Run {
  RunOptions options;
  int result = 0;
};

void gameMain(void* user) {
  Run* run = static_cast<Run*>(user);
  RunOptions* o = &run->options;
  zkSetWindowTitle("Quellwick 2");
  if (!zarInit(nullptr, 0x3000000, ZINITFLAG_LARGEHEAP | ZINITFLAG_NOLOG)) {
    // The log is off, so the alert itself says why.
    std::string text = std::string("Error during Zarnel initialisation\n\n") + zarGetInitFailure();
    zkAlert(text.c_str());
    run->result = 1;
    return;
  }
  if (!zdOpenDisplay(640, 480, 32, 24, ZDISPLAYFLAG_OPEN)) {
    zkPrintf("QWpc: Could not open the display\n");
    zarShutdown();
    run->result = 1;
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

int main(int argc, char** argv) {
  Run run;
  std::string error;
  if (!parseRunOptions(argc, argv, &run.options, &error)) {
    std::fprintf(stderr, "QWpc: %s\n%s\n", error.c_str(), kRunOptionsUsage);
    return 2;
  }
  zarRun(gameMain, &run);
  return run.result;
}
