// What the game benchmarks share: a demo data folder of their own, and the
// engine's services brought up over it with scripted input, the sound mixer on
// its manual clock and the display open at the given size.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "engine/display/displaystate.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tools/demodata/demodata.h"

namespace benchsupport {

// Fills `folder` (ending in '/') and returns false when any step fails.
inline bool StartEngineOnDemoData(const char* title, int width, int height, std::string* folder) {
  char pattern[] = "/tmp/qwbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  *folder = std::string(pattern) + "/";
  std::string error;
  if (!demodata::Write(*folder, demodata::Options{false, {}}, &error)) return false;
  zMakeCRCTable();
  if (zkHeapGetSize() == 0 && !zInitHeap(nullptr, 64u << 20)) return false;
  zInitTimer();
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", folder->c_str());
  zStartWorkerThread();
  piScriptInstall();
  piScriptAddKeyboard();
  zInitInputModule(0);
  zMainWindow = osCreateMainWindow(title, width, height, osDefWindowProc);
  audio::SetManualClock(true);
  zInitSoundModule();
  // Windowed: the back buffer has the size asked for, which need not be one of
  // the adapter's full-screen modes (1280x720 is not).
  return zInitDisplayModule() && zdOpenDisplay(width, height, 32, 24, ZDISPLAYFLAG_WINDOWED) &&
         zdDisplayState.screenWidth == width && zdDisplayState.screenHeight == height;
}

}  // namespace benchsupport
