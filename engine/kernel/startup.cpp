// Engine start-up, shutdown and the per-frame system update.
#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel_internal.h"
#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "platform/os/os.h"

#include <cstdio>
#include <cstring>

static const ZKernelModules kRealModules = {
    zInitDisplayModule, zShutdownDisplayModule, zInitInputModule,   zShutdownInputModule, zaInitActorModule,
    zaShutdownActorModule, zInitSoundModule,   zShutdownSoundModule, zsPollAudioStreams,  zUpdateCuePlayers,
};
ZKernelModules zkModules = kRealModules;

void zkResetModules() { zkModules = kRealModules; }

namespace {
OSInstanceLock* gInstanceLock = nullptr;
const char* gInitFailure = "";

void setProgramFolder() {
  const char* exe = zkGetProgramPath();
  const char* slash = std::strrchr(exe, '/');
  size_t n = slash ? static_cast<size_t>(slash - exe + 1) : 0;
  if (n > 256) n = 256;
  std::memcpy(zProgramFolder, exe, n);
  zProgramFolder[n] = 0;
}

}  // namespace

void zkReleaseInstanceLock() {
  osReleaseInstanceLock(gInstanceLock);
  gInstanceLock = nullptr;
}

int zInitKernel() {
  PlatformInfo();
  zInitTimer();
  zInitEvents();
  zInitResources();
  TestCPU();
  setProgramFolder();
  zStartWorkerThread();
  return 1;
}

void zShutdownKernel() {
  zkFreeFilenameTable(0);
  if (zResourceListIsEmpty()) {
    zkPrintf("Resource list is clean\n");
  } else {
    zkPrintf("\n*** RESOURCE LEAKS DETECTED :\n");
    zListResources(0xFFFFFFFFu);
    zkPrintf("\n");
  }
  zFreeAllResources();
  zDeleteDiskErrorEvent();
  zShutdownEvents();
  zShutdownLog();
}

unsigned int zkStartupHeapSize(unsigned int size, unsigned int flags, uint32_t totalPhysical) {
  if ((flags & ZINITFLAG_LARGEHEAP) && totalPhysical != 0xFFFFFFFFu && (totalPhysical >> 1) > size)
    size = totalPhysical >> 1;
  return (size + 63u) & ~63u;
}

int zkInitHeapForStartup(void* buffer, unsigned int size, unsigned int flags) {
  OSMemoryStatus ms;
  ms.totalPhysical = 0xFFFFFFFFu;
  if (flags & ZINITFLAG_LARGEHEAP) osGetMemoryStatus(&ms);
  return zInitHeap(buffer, zkStartupHeapSize(size, flags, ms.totalPhysical));
}

const char* zarGetInitFailure() { return gInitFailure; }

int zarInit(void* heapBuffer, unsigned int heapSize, unsigned int flags) {
  gInitFailure = "";
  int alreadyHeld = 0;
  OSInstanceLock* lock = osAcquireInstanceLock("ZarnelAppInstanceMutex", &alreadyHeld);
  if (!lock && alreadyHeld) {
    zkPrintf("Error: Application is already running\n");
    gInitFailure = "Another copy of the program is already running.";
    return 0;
  }
  if (lock) {
    osReleaseInstanceLock(gInstanceLock);
    gInstanceLock = lock;
  } else if (!gInstanceLock) {
    // No private folder can hold the lock file. That does not stop the game,
    // but it loses the single-instance check, and the log may be off: say so
    // where the player can see it too.
    const char* text =
        "zarInit: *** WARNING *** no private folder can hold the single-instance lock "
        "(tried $XDG_RUNTIME_DIR, $TMPDIR or /tmp, ~/.cache); a second copy would not be stopped\n";
    zkPrintf("%s", text);
    std::fputs(text, stderr);
  }

  zInitFlags = flags;
  zInitMaths();
  zInitKernel();

  if (!zkInitHeapForStartup(heapBuffer, heapSize, flags)) {
    gInitFailure = "There is not enough memory for the engine heap.";
    zKernelShutdownBkgLoad();
    zShutdownKernel();
    return 0;
  }
  zCreateDiskErrorEvent();

  int displayUp = 0, inputUp = 0, actorUp = 0;
  gInitFailure = "The display could not be started.";
  if (zkModules.initDisplay()) {
    displayUp = 1;
    zkModules.initInput(flags);
    inputUp = 1;
    gInitFailure = "The actor module could not be started.";
    if (zkModules.initActor()) {
      actorUp = 1;
      gInitFailure = "The sound could not be started.";
      if (zkModules.initSound()) {
        gInitFailure = "";
        return 1;
      }
    }
  }

  // Failure after the heap exists: undo what started, in shutdown order. The
  // single-instance lock stays held; the caller ends the process.
  zLogDirectXInfo();
  zKernelShutdownBkgLoad();
  if (actorUp) zkModules.shutdownActor();
  if (inputUp) zkModules.shutdownInput();
  if (displayUp) zkModules.shutdownDisplay();
  zShutdownKernel();
  zShutdownHeap();
  return 0;
}

void zarShutdown() {
  zKernelShutdownBkgLoad();
  zkModules.shutdownSound();
  zkModules.shutdownActor();
  zkModules.shutdownInput();
  zkModules.shutdownDisplay();
  zShutdownKernel();
  zShutdownHeap();
  zShutdownMaths();
  zkReleaseInstanceLock();
  zInitFlags = 0;
}

void zkUpdateSystem(unsigned int flags) {
  if (flags & 0x08) zPumpMessages();
  if (flags & 0x40) {
    zkModules.pollAudioStreams();
    zPollOSEvents();
    float ticks = static_cast<float>(zkGetTicks());
    float rate = static_cast<float>(zkTicksPerSecond);
    float ms = ticks * 1000.0f / rate;
    // Truncated to a 32-bit count: the clock in milliseconds wraps like a tick count.
    zkModules.updateCuePlayers(static_cast<uint32_t>(static_cast<int64_t>(ms)));
  }
}
