// Loose files, search paths, whole-file loaders and the stream wrappers.
#include <climits>
#include <cstdarg>
#include <cstring>

#include "engine/kernel/file_internal.h"
#include "platform/os/fs.h"

namespace {

// Order in which zOpenFile tries relative paths: 0 is the program folder and then the directories,
// 1 is the directories first, and other values use the directories alone.
int sSearchMode = 0;
// The caller's pointers are kept, not copies of the text, so the strings must stay valid for as
// long as files are searched for.
const char *sSearchDirs[4] = {};
int sSearchCount = 0;
int sLanguage = 0;

const char kPackageOwner[] = "Package";

bool HasDrive(const char *path) { return path && path[0] && path[1] == ':'; }

// Copies text into a caller's buffer of `capacity` characters, cut to fit.
void CopyOut(char *out, int capacity, const char *text) {
    if (!out || capacity <= 0) return;
    // strncpy writes no terminator when the text is cut, so the next line puts one in the last
    // place.
    std::strncpy(out, text, static_cast<std::size_t>(capacity) - 1);
    out[capacity - 1] = 0;
}

FILE *TryOpen(const char *path) { return osOpenFile(path, "rb", zProgramFolder); }

} // namespace

// Adds no separators of its own; callers pass them as parts, and null parts count as empty. A
// result that does not fit leaves out empty and returns 0, so a cut path is never opened by
// mistake.
int zJoinPath(char *out, const char *a, const char *b, const char *c) {
    int n = std::snprintf(out, ZPATH_MAX, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
    if (n < 0 || n >= ZPATH_MAX) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

FILE *zOpenPathAsGiven(const char *path, const char *mode) { return osOpenFile(path, mode, zProgramFolder); }

// Paths with a drive go through unchanged and others are put behind the program folder. The search
// directories play no part here.
FILE *zOpenProgramPath(const char *path, const char *mode) {
    if (!path) return nullptr;
    if (HasDrive(path)) return osOpenFile(path, mode, zProgramFolder);
    char full[ZPATH_MAX];
    if (!zJoinPath(full, zProgramFolder, path)) return nullptr;
    return osOpenFile(full, mode, zProgramFolder);
}

// Measures by seeking to the end and then returns to the old position, so a stream can be measured
// midway through reading. Lengths above INT_MAX give -1 because callers narrow the result to int.
long zStreamLength(FILE *stream) {
    long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    if (length < 0 || length > INT_MAX) return -1;
    return length;
}

const char *zFileBlockOwner() {
    const char *owner = zkHeapGetOwner();
    // This compares pointers, not text: only the default owner itself is replaced by the package
    // label, and an owner set by the caller is kept.
    return owner == ZHEAP_OWNER_DEFAULT ? kPackageOwner : owner;
}

// Returns null after logging when the heap cannot serve the request. With need 1000, 600 bytes
// free and a largest block of 400, the second message reports 400 more required and 600 short; a
// nonzero brief leaves that message out.
void *zEnsureAlloc(std::uint32_t need, const char *file, int line, const char *who, int brief) {
    void *block = zkHeapAllocDebug(need, file, line, ZFILE_HEAPFLAGS, zFileBlockOwner());
    if (block) return block;
    zkPrintf("%s: *** Out of memory on Zarnel heap for file (need %d bytes) ***\n", who, static_cast<int>(need));
    if (!brief) {
        unsigned int largest = 0;
        unsigned int available = zkHeapGetFree(&largest);
        zkPrintf("%s: (only %d bytes available: %d more required, max %d bytes (%d short)) ***\n", who,
                 static_cast<int>(available), static_cast<int>(need - available), static_cast<int>(largest),
                 static_cast<int>(need - largest));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Search state and language
// ---------------------------------------------------------------------------

void zkSetSearchPaths(int mode, int count, ...) {
    if (count > 4) {
        zkPrintf("zkSetSearchPaths: *** WARNING *** only the first 4 of %d search directories are kept\n", count);
    }
    sSearchMode = mode;
    sSearchCount = 0;
    std::va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char *dir = va_arg(args, const char *);
        // Directories past the fourth are still taken from the argument list but not stored. A
        // null directory keeps its place and is skipped during the search.
        if (i < 4) sSearchDirs[sSearchCount++] = dir;
    }
    va_end(args);
}

void zkSetLanguage(int language) {
    // An index outside the table leaves the previous language in force, so zkGetLanguage stays
    // within range.
    if (language < 0 || language >= ZLANGUAGE_COUNT) {
        zkPrintf("zkSetLanguage: *** WARNING *** language %d is not in the language table; kept %d\n", language,
                 sLanguage);
        return;
    }
    sLanguage = language;
}

int zkGetLanguage() { return sLanguage; }

// ---------------------------------------------------------------------------
// Finding loose files
// ---------------------------------------------------------------------------

int zOpenFile(const char *path, FILE **stream, char *used, int capacity, int flags) {
    // Bit 0 of flags makes used receive the matching search directory instead of the full path. It
    // is emptied up front so that a failed search reads as no directory; without the bit, a
    // failure leaves used untouched.
    if (used && capacity > 0 && (flags & 1)) used[0] = 0;
    if (!path || !stream) return 0;

    char candidate[ZPATH_MAX];
    const char *foundDir = nullptr;
    FILE *f = nullptr;

    // A directory with a drive stands alone, while others sit under the program folder. That case
    // needs four parts and zJoinPath takes three, hence the two joins: "C:\Game\", "Data" and
    // "a.bin" become "C:\Game\Data\a.bin". The lambdas share candidate and f, so the last path
    // tried is the one that opened.
    auto tryDir = [&](const char *dir) {
        char base[ZPATH_MAX];
        int ok = HasDrive(dir) ? zJoinPath(candidate, dir, "\\", path)
                               : (zJoinPath(base, zProgramFolder, dir, "\\") && zJoinPath(candidate, base, path));
        if (ok && (f = TryOpen(candidate))) foundDir = dir;
        return f != nullptr;
    };
    auto tryFolder = [&]() { return zJoinPath(candidate, zProgramFolder, path) && (f = TryOpen(candidate)); };
    auto tryDirs = [&]() {
        for (int i = 0; i < sSearchCount; ++i)
            if (sSearchDirs[i] && tryDir(sSearchDirs[i])) return true;
        return false;
    };

    // A drive path is tried exactly once and a leading backslash limits the lookup to the program
    // folder; only other paths follow the search mode.
    if (HasDrive(path)) {
        if (zJoinPath(candidate, path, nullptr)) f = TryOpen(candidate);
    } else if (path[0] == '\\') {
        tryFolder();
    } else if (sSearchMode == 0) {
        if (!tryFolder()) tryDirs();
    } else if (sSearchMode == 1) {
        if (!tryDirs()) tryFolder();
    } else {
        tryDirs();
    }
    if (!f) return 0;

    *stream = f;
    if (used && capacity > 0) {
        // foundDir is still null when the file came from the program folder or a drive path, and
        // the caller then gets an empty string.
        if (flags & 1)
            CopyOut(used, capacity, foundDir ? foundDir : "");
        else
            CopyOut(used, capacity, candidate);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Whole-file loaders
// ---------------------------------------------------------------------------

void *LoadSingleFile(const char *path, void *dest, int *size, int extra) {
    // With a null dest the block comes from the heap and passes to the caller to free. A given
    // dest must itself be a heap block, since its capacity is asked of the heap. The extra bytes
    // after the file's data are reserved but not written.
    FILE *f = nullptr;
    if (!zOpenFile(path, &f, nullptr, 0, 0)) {
        zkPrintf("LoadSingleFile: *** Could not load file '%s' ***\n", path ? path : "");
        return nullptr;
    }
    long length = zStreamLength(f);
    // The sum is made in 64 bits so that a large length plus extra cannot wrap round to a small
    // allocation. A negative extra is refused here, whereas zkLoadFile treats it as 0.
    if (length < 0 || extra < 0 || static_cast<std::uint64_t>(length) + static_cast<std::uint32_t>(extra) > INT_MAX) {
        std::fclose(f);
        zkPrintf("LoadSingleFile: *** Could not load file '%s' ***\n", path);
        return nullptr;
    }
    const auto need = static_cast<std::uint32_t>(length) + static_cast<std::uint32_t>(extra);
    void *block = dest;
    if (!block) {
        block = zEnsureAlloc(need, "file", __LINE__, "EnsureAlloc", 0);
        if (!block) {
            std::fclose(f);
            return nullptr;
        }
    } else if (zkHeapGetBlockSize(dest) < need) {
        std::fclose(f);
        return nullptr;
    }
    std::size_t got = length > 0 ? std::fread(block, 1, static_cast<std::size_t>(length), f) : 0;
    std::fclose(f);
    // An empty file also ends here and counts as a failure. Only a block allocated above is freed;
    // the caller's dest remains the caller's.
    if (got == 0) {
        if (!dest) zkHeapFree(block);
        return nullptr;
    }
    if (size) *size = static_cast<int>(length);
    zkPrintf("LoadSingleFile: Loaded file '%s' of %d bytes OK\n", path, static_cast<int>(length));
    return block;
}

void *zkLoadFile(ZPackage *package, std::uint32_t nameCRC, void *dest, int *size, ZTagList *tags, int extra) {
    if (!package) return nullptr;
    ZPackageEntry *entry = zkFindPackageEntry(package, nameCRC);
    if (!entry) return nullptr;
    // Size and tags are filled in before any data is fetched, so they can be set even when the
    // call later returns null.
    if (size) *size = static_cast<int>(entry->size);
    if (tags) *tags = zPackageEntryTags(package, entry);
    if (extra < 0) extra = 0;

    const std::uint64_t need64 = std::uint64_t(entry->size) + std::uint32_t(extra);
    if (need64 > INT_MAX) return nullptr;
    const auto need = static_cast<std::uint32_t>(need64);

    if (package->id & ZPACKAGE_RESIDENT) {
        std::uint8_t *data = zPackageResidentData(package, entry);
        // Without a dest the resident data is handed out in place, with no allocation or copy.
        // Unlike the streamed case below, the caller gets no heap block of its own to free.
        if (!dest) return data;
        if (zkHeapGetBlockSize(dest) < need) return nullptr;
        std::memcpy(dest, data, entry->size);
        return dest;
    }

    FILE *f = zPackageStream(package);
    if (!f) return nullptr;
    void *block = dest;
    if (!block) {
        block = zEnsureAlloc(need, "file", __LINE__, "EnsureAlloc", 0);
        if (!block) return nullptr;
    } else if (zkHeapGetBlockSize(dest) < need) {
        return nullptr;
    }
    // Entry starts are counted in alignment units: start 3 with alignment 2048 is byte 6144. The
    // product is 64-bit and checked against LONG_MAX because fseek takes a long, which is 32 bits
    // on some platforms.
    const std::uint64_t at = std::uint64_t(entry->start) * package->alignment;
    // Stays 0 if the offset does not fit or the seek fails; the whole entry is then zeroed and the
    // block still returned, so a non-null result does not prove that data was read.
    std::size_t got = 0;
    if (at <= LONG_MAX && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0)
        got = std::fread(block, 1, entry->size, f);
    // A short read leaves the rest of the block as it was; clear it so that
    // no stale heap bytes pass for file data.
    if (got < entry->size) std::memset(static_cast<std::uint8_t *>(block) + got, 0, entry->size - got);
    return block;
}

void *zkLoadFileByName(ZPackage *package, const char *name, void *dest, int *size, ZTagList *tags, int extra) {
    // Package names are hashed with their case intact, so the spelling must match the one the
    // entry was stored under.
    if (package) return zkLoadFile(package, zkStringCRC(name), dest, size, tags, extra);
    if (tags) *tags = ZTagList{nullptr, 0};
    return LoadSingleFile(name, dest, size, extra);
}

int zkGetLooseFileSize(const char *path, int flags) {
    FILE *f = nullptr;
    // Bit 0 selects the full search of zOpenFile; otherwise the path goes to the platform layer as
    // it stands. A result of 0 can mean a missing file, an empty one or one too long to measure.
    if (flags & 1) {
        if (!zOpenFile(path, &f, nullptr, 0, 0)) return 0;
    } else {
        f = zOpenPathAsGiven(path, "rb");
        if (!f) return 0;
    }
    long length = zStreamLength(f);
    std::fclose(f);
    return length < 0 ? 0 : static_cast<int>(length);
}

int zkGetFileSize(ZPackage *package, const char *name, int flags) {
    if (!package) return zkGetLooseFileSize(name, flags);
    ZPackageEntry *entry = zkFindPackageEntryByName(package, name);
    return entry ? static_cast<int>(entry->size) : 0;
}

// ---------------------------------------------------------------------------
// Stream wrappers
// ---------------------------------------------------------------------------

int zkOpenFileRead(const char *path, FILE **stream) {
    if (!stream) return 0;
    FILE *f = zOpenProgramPath(path, "rb");
    if (!f) return 0;
    *stream = f;
    return 1;
}

int zkOpenFileWrite(const char *path, FILE **stream) {
    if (!stream) return 0;
    // Mode "wb" empties an existing file as soon as it is opened. As in zkOpenFileRead, *stream is
    // written only on success.
    FILE *f = zOpenProgramPath(path, "wb");
    if (!f) return 0;
    *stream = f;
    return 1;
}

// Returns the number of bytes read, which is below count at the end of the file.
int zkReadFile(FILE *stream, void *buffer, int count) {
    if (!stream || !buffer || count <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(count), stream));
}

int zkWriteFile(FILE *stream, const void *buffer, int count) {
    if (!stream || !buffer || count < 0) return 0;
    // fwrite reports 0 items for an empty write, which would look like a failure, so this case is
    // answered first.
    if (count == 0) return 1;
    // The buffer is written as one item of count bytes, so a partial write counts as failure.
    return std::fwrite(buffer, static_cast<std::size_t>(count), 1, stream) == 1 ? 1 : 0;
}

// Returns 0 for success and 1 for failure, the reverse of the open and write wrappers.
int zkSeekFile(FILE *stream, int offset, int origin) {
    if (!stream || origin < 0 || origin > 2) return 1;
    static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return std::fseek(stream, offset, kOrigins[origin]) == 0 ? 0 : 1;
}

int zkTellFile(FILE *stream) { return stream ? static_cast<int>(std::ftell(stream)) : -1; }

void zkCloseFile(FILE *stream) {
    if (stream) std::fclose(stream);
}

// Unlike zkOpenFileRead, this does not prepend the program folder itself.
int zPcOpenFile(const char *path, FILE **stream) {
    if (!stream) return 0;
    FILE *f = zOpenPathAsGiven(path, "rb");
    if (!f) return 0;
    *stream = f;
    return 1;
}

int zPcReadFile(FILE *stream, void *buffer, int count) { return zkReadFile(stream, buffer, count); }
int zPcSeekFile(FILE *stream, int offset, int origin) { return zkSeekFile(stream, offset, origin); }
int zPcTellFile(FILE *stream) { return zkTellFile(stream); }
void zPcCloseFile(FILE *stream) { zkCloseFile(stream); }

int zPcGetFileSize(FILE *stream) {
    if (!stream) return 0;
    long length = zStreamLength(stream);
    return length < 0 ? 0 : static_cast<int>(length);
}

// ---------------------------------------------------------------------------
// Directory listing
// ---------------------------------------------------------------------------

struct ZFindHandle {
    // Owned by this record and released together with it by zkFindClose.
    OSFindHandle *search;
};

namespace {

// Steps the search to the next plain file; 0 when none is left.
int NextPlainFile(OSFindHandle *search, OSFindData *data, bool first) {
    // On the first call data already holds the result of osFindFirstFile, and advancing would lose
    // that file.
    if (!first && !osFindNextFile(search, data)) return 0;
    while (data->attributes & OS_FILE_ATTRIBUTE_DIRECTORY)
        if (!osFindNextFile(search, data)) return 0;
    return 1;
}

} // namespace

int zkFindFirstFile(ZFindHandle **handle, const char *directory, char *name, int capacity) {
    if (!handle) return 0;
    *handle = nullptr;
    if (!directory) return 0;
    char pattern[ZPATH_MAX];
    int ok;
    // "." names the program folder itself; a name such as "Save" is listed from beneath it, and a
    // drive path is used directly.
    if (std::strcmp(directory, ".") == 0)
        ok = zJoinPath(pattern, zProgramFolder, "*.*");
    else if (HasDrive(directory))
        ok = zJoinPath(pattern, directory, "\\*.*");
    else
        ok = zJoinPath(pattern, zProgramFolder, directory, "\\*.*");
    if (!ok) return 0;

    OSFindData data;
    OSFindHandle *search = osFindFirstFile(pattern, zProgramFolder, &data);
    if (!search) return 0;
    auto *h = static_cast<ZFindHandle *>(zkHeapAllocDebug(sizeof(ZFindHandle), "file", __LINE__,
                                                          ZKERNEL_HEAPFLAGS, "File Search"));
    if (!h) {
        // No handle exists yet to own the search, so it is closed directly; once h->search is set,
        // zkFindClose releases both.
        osFindClose(search);
        return 0;
    }
    h->search = search;
    if (!NextPlainFile(search, &data, true)) {
        zkFindClose(h);
        return 0;
    }
    *handle = h;
    CopyOut(name, capacity, data.name);
    return 1;
}

int zkFindNextFile(ZFindHandle *handle, char *name, int capacity) {
    if (!handle || !handle->search) return 0;
    OSFindData data;
    // Running out of files does not close the search; the caller must still pass the handle to
    // zkFindClose.
    if (!NextPlainFile(handle->search, &data, false)) return 0;
    CopyOut(name, capacity, data.name);
    return 1;
}

int zkFindClose(ZFindHandle *handle) {
    if (!handle) return 0;
    osFindClose(handle->search);
    zkHeapFree(handle);
    return 1;
}
