// Stand-ins for the kernel steps of the file, package, loader and resource
// code until that code lands; weak, so the real definitions win. Delete this
// file when they exist.
#include "engine/kernel/zkernel_internal.h"

__attribute__((weak)) void zInitResources() {}
__attribute__((weak)) int zResourceListIsEmpty() { return 1; }
__attribute__((weak)) void zListResources(uint32_t) {}
__attribute__((weak)) void zFreeAllResources() {}
__attribute__((weak)) int zkFreeFilenameTable(uint32_t) { return -1; }
__attribute__((weak)) int zStartWorkerThread() { return 1; }
__attribute__((weak)) int zKernelShutdownBkgLoad() { return 1; }
