// Kernel-internal helpers shared by the file, package, loader, resource and
// string-table code (never included from another module).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

// Path buffers of the file layer.
constexpr int ZPATH_MAX = 256;

// Heap flags of the kernel's loader blocks ("Malloc", category User) and of
// its own records ("Malloc", category zKernel).
constexpr unsigned short ZFILE_HEAPFLAGS = ZHEAPFLAG_MALLOC | ZHEAPCAT_USER;
constexpr unsigned short ZKERNEL_HEAPFLAGS = ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL;

// The owner of a file block: the current owner, or "Package" while the owner
// stack holds only the default.
const char *zFileBlockOwner();

// Allocates a block for a file of `need` bytes; on failure logs the two
// out-of-memory lines under `who` ("EnsureAlloc" / "EnsureAllocBkg") and
// returns null.
void *zEnsureAlloc(std::uint32_t need, const char *file, int line, const char *who, int brief);

// Package internals.
// The index of a package (resident: inside the image; opened: its block).
ZPackageEntry *zPackageIndex(const ZPackage *package);
// The tag table, null when the package has none.
const std::uint32_t *zPackageTagTable(const ZPackage *package);
// The open stream of an opened package, null for a resident one.
FILE *zPackageStream(const ZPackage *package);
// The file data of an entry inside a resident image.
std::uint8_t *zPackageResidentData(const ZPackage *package, const ZPackageEntry *entry);
// The tag list of an entry (checked when the package was opened or fixed up).
ZTagList zPackageEntryTags(const ZPackage *package, const ZPackageEntry *entry);
// The entry of a CRC by binary search, or null (no message).
ZPackageEntry *zSearchPackageIndex(const ZPackage *package, std::uint32_t nameCRC);

// Builds "a" + "b" into out (ZPATH_MAX); 0 when it does not fit.
int zJoinPath(char *out, const char *a, const char *b, const char *c = nullptr);

// Opens a path exactly as given (translated at the file-system boundary,
// relative names against the working folder).
FILE *zOpenPathAsGiven(const char *path, const char *mode);
// Opens a path with the program folder rules of zkOpenFileRead/Write.
FILE *zOpenProgramPath(const char *path, const char *mode);
// Length of an open stream (position kept); -1 when it cannot be measured or
// is 2 GB or more.
long zStreamLength(FILE *stream);

// Resource list internals for the snapshot code.
ZResource *zResourceSentinel(int type); // type 0-16, or ZRESOURCETYPE_ANY for the all-list
ZResource *zResourceFromRef(std::uint32_t ref);
std::uint32_t zResourceRef(const ZResource *resource);
// 1 when the resource is linked into the lists now.
int zResourceIsLinked(const ZResource *resource);
// Logs a listing line: `format` takes the number, type name, "Loaded" or
// "Opened", package name, package id, group, file name, name CRC, context.
void zResourceLogLine(const char *format, int number, const ZResource *header);
