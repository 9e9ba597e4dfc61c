// Zarnel kernel: files, search paths, packages and the background loader.
//
// Data comes from ".pc" packages, where a file is found by the CRC of its
// name (zkStringCRC of the name exactly as written, backslashes and case
// included), or as loose files relative to the program folder and the search
// directories. At the file-system boundary backslashes become '/', drive
// letters mean the program folder and names are found case-insensitively.
//
// Blocks returned by the loaders belong to the caller, who frees them with
// zkHeapFree, except addresses inside a memory-resident package, which belong
// to the package.
#pragma once

#include <cstdint>
#include <cstdio>

// ===========================================================================
// Package records
// ===========================================================================

// The 320-byte package header: the first bytes of every ".pc" file, and the
// package record in memory. The loaders rewrite some words (see below); the
// fields that hold places in memory are 32-bit references resolved by the
// kernel, so read packages through the functions of this header.
struct ZPackage {
    std::uint32_t id;            // bits 0-30 identify the package; bit 31: resident
    std::uint32_t alignment;     // unit of every offset given in units
    std::uint32_t flags;         // bit 0: resident image in a caller's block;
                                 // bit 1: sound banks are copied out of it
    std::uint32_t fileCount;     // index entries; 0 = empty package (refused)
    std::uint32_t index;         // file: index offset in units; memory: reference
    std::uint32_t tagTable;      // file: tag table offset in units; memory: reference
    std::uint32_t source;        // memory: the open stream's handle, or the image's reference
    std::uint32_t tagWords;      // tag table length in 32-bit words, 0 = none
    std::uint32_t reserved32[2];
    std::uint32_t filenameTable; // filename table offset in units, 0 = none
    std::uint32_t filenameBytes; // filename table length in bytes
    std::uint32_t reserved48[4];
    char name[256];              // memory: the package's name (see zkOpenPackage)
};
static_assert(sizeof(ZPackage) == 320, "the package header is 320 bytes");

constexpr std::uint32_t ZPACKAGE_RESIDENT = 0x80000000u; // id bit 31
constexpr std::uint32_t ZPACKAGEFLAG_CALLERBLOCK = 0x1;  // flags bit 0
constexpr std::uint32_t ZPACKAGEFLAG_COPYBANKS = 0x2;    // flags bit 1

// One 32-byte index entry, sorted by unsigned name CRC.
struct ZPackageEntry {
    std::uint32_t start;    // data start, units
    std::uint32_t nameCRC;
    std::uint32_t size;     // bytes
    std::uint32_t nameOffset; // into the filename table
    std::uint32_t tagCount;
    std::uint32_t tagOffset;  // bytes from the tag table's start; low two bits not part of it
    std::uint32_t reserved[2];
};
static_assert(sizeof(ZPackageEntry) == 32, "package index entries are 32 bytes");

// A file's run of type tags inside its package's tag table.
struct ZTagList {
    const std::uint32_t *tags; // null when the file has none
    int count;
};

// ===========================================================================
// Search paths, language, loose files
// ===========================================================================

// mode 0: program folder first, then the directories; 1: directories first;
// other: directories only. The texts are kept by pointer (at most 4).
void zkSetSearchPaths(int mode, int count, ...);
// Sets the current language index (0-17) that string-table names use.
void zkSetLanguage(int language);
int zkGetLanguage();

// Finds and opens a loose file for binary reading: drive-letter paths as
// given, a leading backslash behind the program folder, others through the
// search order. `used` (capacity chars, may be null) receives with flag bit 0
// the search directory it was found through, else the whole path. 1 or 0.
int zOpenFile(const char *path, FILE **stream, char *used, int capacity, int flags);
// Loads a whole loose file into `dest` (a heap block that must hold size +
// extra) or a new heap block; null when missing, empty or too big.
void *LoadSingleFile(const char *path, void *dest, int *size, int extra);
// Loads the package's file of that CRC (in place for a resident package
// without a destination). Null when absent or the destination is too small.
void *zkLoadFile(ZPackage *package, std::uint32_t nameCRC, void *dest, int *size, ZTagList *tags, int extra);
// With a package: zkLoadFile by the name's CRC; without: the loose file.
void *zkLoadFileByName(ZPackage *package, const char *name, void *dest, int *size, ZTagList *tags, int extra);
// Size of a loose file, 0 when it cannot be opened (flag bit 0: search as
// zOpenFile does; else the path as given).
int zkGetLooseFileSize(const char *path, int flags);
// With a package: the size in its index (0 when absent); without: loose.
int zkGetFileSize(ZPackage *package, const char *name, int flags);

// ===========================================================================
// Filename tables (names of a package's files, shared by reference count)
// ===========================================================================

// Loads the package's filename table under `name`; 1 when loaded now, 0 when
// the package has none or it was loaded already (a reference is then added).
int zkLoadFilenameTable(ZPackage *package, const char *name);
// The new reference count, 0 when no table is loaded for the identifier.
int zkAddFilenameTableRef(std::uint32_t packageId);
// Drops one reference (frees at zero); the remaining count, -1 when none
// matches. Identifier 0 frees every table.
int zkFreeFilenameTable(std::uint32_t packageId);
// The name of a file (CRC 0: the package's name); identifier 0 searches every
// table. Null when unknown. The text belongs to the table.
const char *zkGetFilenameFromCRC(std::uint32_t packageId, std::uint32_t nameCRC);

// ===========================================================================
// Streams (paths relative to the program folder unless they have a drive letter)
// ===========================================================================

int zkOpenFileRead(const char *path, FILE **stream);   // 1 or 0
int zkOpenFileWrite(const char *path, FILE **stream);  // creates or truncates; 1 or 0
int zkReadFile(FILE *stream, void *buffer, int count); // bytes read
int zkWriteFile(FILE *stream, const void *buffer, int count); // 1 when all written
int zkSeekFile(FILE *stream, int offset, int origin);  // 0 start, 1 current, 2 end; 0 on success
int zkTellFile(FILE *stream);
void zkCloseFile(FILE *stream);
int zPcOpenFile(const char *path, FILE **stream);      // the path exactly as given
int zPcReadFile(FILE *stream, void *buffer, int count);
int zPcSeekFile(FILE *stream, int offset, int origin);
int zPcTellFile(FILE *stream);
void zPcCloseFile(FILE *stream);
int zPcGetFileSize(FILE *stream);                      // keeps the position

// Directory listing of plain files ("." is the program folder).
struct ZFindHandle;
// 1 and the first plain file's name (cut to capacity - 1); 0 when none.
int zkFindFirstFile(ZFindHandle **handle, const char *directory, char *name, int capacity);
int zkFindNextFile(ZFindHandle *handle, char *name, int capacity);
int zkFindClose(ZFindHandle *handle); // 1 on success

// ===========================================================================
// Packages
// ===========================================================================

// Opens name + ".pc": reads header, index and tag table; files are read from
// disk on demand. Null (and an error line) on failure or an empty package.
ZPackage *zkOpenPackage(const char *name);
// Loads name + ".pc" whole (from the parent when given) and makes it resident.
// dest: a heap block that must hold the file; the package then never frees it.
ZPackage *zkLoadPackage(ZPackage *parent, const char *name, void *dest);
// Makes a loaded image resident in place; flags 0x100: the image is a
// caller's block. `size` is the image's length (its bytes are checked).
// The package, or null when it is empty or damaged (an image the call owns
// is then freed).
ZPackage *zFixupPackage(const char *name, int flags, void *image, std::uint32_t size);
// Closes an opened or frees a resident package; flags bit 0 keeps its
// resources. Null does nothing.
void zkClosePackage(ZPackage *package, int flags);
ZPackage *zkPcOpenPackage(const char *name);
ZPackage *zkPcLoadPackage(ZPackage *parent, const char *name, void *dest);
void zkPcClosePackage(ZPackage *package);
// Size of the loose file name + ".pc" (flag bit 0: searched), 0 when missing.
int zkGetPackageFileSize(const char *name, int flags);
// Size of name + ".pc" inside the parent, or as a loose file without one.
int zkGetPackageSize(ZPackage *parent, const char *name, int flags);
std::uint32_t zkGetPackageID(const ZPackage *package);
// 1 when the package is memory resident.
int zkIsPackageResident(const ZPackage *package);
// Index entry i (0-based), null outside the index.
ZPackageEntry *zkGetPackageEntry(ZPackage *package, int index);
// The entry of a CRC (binary search), or null after the not-found line.
ZPackageEntry *zkFindPackageEntry(ZPackage *package, std::uint32_t nameCRC);
ZPackageEntry *zkFindPackageEntryByName(ZPackage *package, const char *name);
// The address of a resident package's file data (null for an opened one).
void *zkGetPackageFileData(ZPackage *package, const ZPackageEntry *entry);
// 1 and the file's tag list; 0 after the not-found line.
int zkGetFileTags(ZPackage *package, const char *name, ZTagList *tags);
int zkGetFileTagsByCRC(ZPackage *package, std::uint32_t nameCRC, ZTagList *tags);
// From entry `position` on, the first file holding `tag` (0: any): its CRC
// (and tag list) and the position after it; 0 when none is left.
int zkFindNextFileWithTag(ZPackage *package, int position, std::uint32_t tag, std::uint32_t *nameCRC,
                          ZTagList *tags);

// ===========================================================================
// Background loader
// ===========================================================================

// Completion statuses (parameter word 0 of the completion event; word 1 is
// the name hash).
enum : std::uint32_t {
    ZBKGLOAD_OK = 0,
    ZBKGLOAD_NOT_OPENED = 1,
    ZBKGLOAD_TOO_SMALL = 2,
    ZBKGLOAD_EMPTY = 4,
    ZBKGLOAD_CANCELLED = 6,
};
constexpr int ZBKGLOAD_SLOTS = 16;
constexpr int ZBKGLOAD_CHUNK = 131072;

// Starts / stops the loader thread (engine start-up and shutdown).
int zStartWorkerThread();
int zKernelShutdownBkgLoad();
// Queues a file (loose, or from an opened package) to be read into `dest` or
// a new heap block; the completion event `event` is raised with (status,
// name hash) and the name as text. A resident package's file completes at
// once. The destination, or null when the request was refused (not found,
// no memory, destination too small, request table full).
void *zkLoadFileBkg(ZPackage *package, const char *name, void *dest, int *size, ZTagList *tags,
                    const char *event);
// Queues a whole loose file with a request kind (0 file, 1 package, | 0x100
// caller's block) and name hash. Null when refused.
void *LoadSingleFileBkg(const char *path, void *dest, int *size, const char *event, int kind,
                        std::uint32_t nameHash);
// Queues name + ".pc" (from the parent when given) to be loaded and made
// resident; the completion text is the name. Null when refused.
void *zkLoadPackageBkg(ZPackage *parent, const char *name, const char *event, int *size, void *dest);
// Flags the queued or running package request of that destination for
// cancelling (it completes with status 6); 1 when found.
int zkCancelLoadBkg(void *dest);
// Sets the bandwidth limit in KB per second (0: no limit).
void zkSetBkgLoadRate(int kbPerSecond);
// The local time as second, minute, hour, day, month, year % 100; 1.
int zkGetDateTime(std::uint8_t out[6]);
// The calling thread's last error text into buffer (256 chars); its code.
int zkGetLastErrorText(char *buffer);
// Does nothing on this platform.
void zkEmptyHook(int value);
