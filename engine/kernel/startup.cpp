// The kernel's half of the engine's start-up and shutdown, and the per-frame
// system update. The modules above the kernel are started by engine/zarnel.
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel_internal.h"
#include "engine/kernel/zmaths.h"
#include "platform/os/os.h"

#include <cstdio>
#include <cstring>

namespace {
OSInstanceLock* gInstanceLock = nullptr;
ZKSYSTEMUPDATEFUNC gSystemUpdateHook = nullptr;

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

int zkStartEngineKernel(void* heapBuffer, unsigned int heapSize, unsigned int flags) {
  int alreadyHeld = 0;
  OSInstanceLock* lock = osAcquireInstanceLock("ZarnelAppInstanceMutex", &alreadyHeld);
  if (!lock && alreadyHeld) {
    zkPrintf("Error: Application is already running\n");
    return ZKSTART_RUNNING;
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
    zKernelShutdownBkgLoad();
    zShutdownKernel();
    return ZKSTART_NOHEAP;
  }
  zCreateDiskErrorEvent();
  return ZKSTART_OK;
}

void zkStopEngineKernel(int finished) {
  zShutdownKernel();
  zShutdownHeap();
  if (!finished) return;
  zShutdownMaths();
  zkReleaseInstanceLock();
  zInitFlags = 0;
}

void zkSetSystemUpdateHook(ZKSYSTEMUPDATEFUNC hook) { gSystemUpdateHook = hook; }

void zkUpdateSystem(unsigned int flags) {
  if (flags & 0x08) zPumpMessages();
  if (flags & 0x40) {
    // The modules above the kernel refill their streams before the OS events
    // and advance their players after them; the hook does all three in order.
    if (gSystemUpdateHook)
      gSystemUpdateHook(flags);
    else
      zPollOSEvents();
  }
}
