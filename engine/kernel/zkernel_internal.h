// Kernel-internal declarations shared by the kernel's own files (never
// included from another module). The file, package, loader and resource code
// of the kernel provides the functions of the second half.
#pragma once

#include <cstdint>

#include "engine/kernel/zkernel.h"

// ---- Start-up helpers of the kernel core ----------------------------------
// The ZINITFLAG word zarInit was given. Kept apart from start-up so that code
// linking zkernel alone does not pull the module entry points in.
extern unsigned int zInitFlags;
int zkInitHeapForStartup(void* buffer, unsigned int size, unsigned int flags);
// The heap size zarInit asks for: with ZINITFLAG_LARGEHEAP at least half the
// physical memory (when known, not all ones), raised to a multiple of 64.
unsigned int zkStartupHeapSize(unsigned int size, unsigned int flags, uint32_t totalPhysical);
void zkInstallCrashHandler();
void zkRemoveCrashHandler();

// ---- Provided by the files / packages / loader / resources code ----------
// Empties the global resource list and the per-type lists.
void zInitResources();
// 1 when no resource is loaded.
int zResourceListIsEmpty();
// Logs one line per resource of the types in the mask.
void zListResources(uint32_t typeMask);
// Unlinks every resource still loaded and calls its type's free handler.
void zFreeAllResources();
// Drops a filename table by package identifier; 0 frees every table. The
// remaining count, or -1 when no table matches.
int zkFreeFilenameTable(uint32_t packageId);
// Starts the background loader (slots, mutex, kick event, thread); 1.
int zStartWorkerThread();
// Stops the background loader and closes its handles; nonzero when the mutex closed.
int zKernelShutdownBkgLoad();

// ---- Shared by the kernel core's files --------------------------------------
// The open display's frame counter (0 without a display).
uint32_t zkGetDisplayFrameCounter();
// 1 when the open display runs windowed.
int zkDisplayIsWindowed();
// The program file's full path, as found at start-up.
const char* zkGetProgramPath();
// A path of the system turned into one for the file system: backslashes become
// '/', a drive-letter path is taken relative to the program folder.
void zkNativePath(const char* path, char* out, unsigned int size);
// The month names "Jan" .. "Dec".
extern const char* const zMonthNames[12];
// Log lines that run while the symbol handler is up.
extern int zSymbolsReady;

// Lets go of the single-instance lock that a failed start keeps (tests run
// several starts in one process).
void zkReleaseInstanceLock();
