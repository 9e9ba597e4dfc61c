// Package files (".pc"): opening (index in memory, files read on demand),
// loading whole into memory (used in place), lookup by name CRC and tags.
//
// Package data comes from disk, so every offset and count of the header and
// index is checked against the file's length before it is used; a package
// that does not hold together is refused like an unreadable one.
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/kernel/file_internal.h"

namespace {

// Streams of opened packages, referred to by handle (index + 1) from the
// package record's 32-bit source word.
constexpr int kMaxOpenPackages = 256;
// Slot i belongs to handle i + 1 and a null slot is free, which leaves handle 0 to mean "no
// stream". Access goes through sStreamLock.
FILE *sStreams[kMaxOpenPackages] = {};
std::mutex sStreamLock;

// Takes the lowest free slot and returns its handle. With all 256 slots in use it returns 0 and
// the stream stays the caller's to close.
std::uint32_t AddStream(FILE *f) {
    std::lock_guard<std::mutex> guard(sStreamLock);
    for (int i = 0; i < kMaxOpenPackages; ++i)
        if (!sStreams[i]) {
            sStreams[i] = f;
            return static_cast<std::uint32_t>(i + 1);
        }
    return 0;
}

// Empties the slot under the lock and hands the stream over, so the caller must close it. Taking
// the same handle again gives null until AddStream reuses the slot.
FILE *TakeStream(std::uint32_t handle) {
    std::lock_guard<std::mutex> guard(sStreamLock);
    if (handle == 0 || handle > kMaxOpenPackages) return nullptr;
    FILE *f = sStreams[handle - 1];
    sStreams[handle - 1] = nullptr;
    return f;
}

// Builds "dir\name", or just the name when dir is null or empty: "data" and "level" give
// "data\level". Clearing the field first and filling at most its size less one keeps it
// terminated.
void SetName(ZPackage *package, const char *dir, const char *name) {
    // Names longer than the field are cut (paths are limited to 256 characters).
    std::memset(package->name, 0, sizeof package->name);
    char *p = package->name;
    const std::size_t cap = sizeof package->name - 1;
    std::size_t n = 0;
    // n is shared between the calls, so each piece continues where the last one stopped, and once
    // the field is full further text is dropped.
    auto append = [&](const char *text) {
        for (; *text && n < cap; ++text) p[n++] = *text;
    };
    if (dir && dir[0]) {
        append(dir);
        append("\\");
    }
    append(name);
}

// Checks the header's places against a file of `size` bytes; null when they
// hold, else what is wrong.
const char *CheckHeader(const ZPackage *h, std::uint64_t size) {
    // The header states its table positions in units of this size, so index 3 with unit 2048 means
    // byte 6144. The arithmetic is done in 64 bits so that large products do not wrap and slip
    // under the size limit.
    const std::uint64_t unit = h->alignment;
    if (unit == 0) return "alignment unit 0";
    // The tables follow the header: one that overlapped it would be rewritten
    // when the header's words are (a resident image's id, for one).
    const std::uint64_t index = std::uint64_t(h->index) * unit;
    // The index is accessed as a structure of words, hence the multiple of 4. Ending exactly at
    // the file's length is allowed.
    if (index % 4 || index < sizeof(ZPackage) || index + std::uint64_t(h->fileCount) * sizeof(ZPackageEntry) > size)
        return "index out of range";
    // With no tag words the tagTable position is not checked, so it must not be used;
    // zPackageTagTable tests tagWords first for that reason.
    if (h->tagWords) {
        const std::uint64_t tags = std::uint64_t(h->tagTable) * unit;
        if (tags % 4 || tags < sizeof(ZPackage) || tags + std::uint64_t(h->tagWords) * 4 > size)
            return "tag table out of range";
    }
    // Position 0 means that there is no filename table. The names are bytes, so no alignment is
    // asked for.
    if (h->filenameTable) {
        const std::uint64_t names = std::uint64_t(h->filenameTable) * unit;
        if (names < sizeof(ZPackage) || names + h->filenameBytes > size) return "filename table out of range";
    }
    return nullptr;
}

// Checks every index entry: its data inside the file, its tag list inside
// the tag table.
const char *CheckEntries(const ZPackage *h, const ZPackageEntry *index, std::uint64_t size) {
    const std::uint64_t tagBytes = std::uint64_t(h->tagWords) * 4;
    for (std::uint32_t i = 0; i < h->fileCount; ++i) {
        const ZPackageEntry &e = index[i];
        // start counts alignment units while size counts bytes: start 4, unit 2048 and size 100
        // need a file of at least 8292 bytes.
        if (std::uint64_t(e.start) * h->alignment + e.size > size) return "file data out of range";
        // tagOffset is a byte offset into the tag table whose two low bits are ignored. Offset 10
        // with 2 tags covers bytes 8 to 16, so the table needs at least 16 bytes.
        // zPackageEntryTags masks the same way and relies on this check.
        if (e.tagCount && (e.tagOffset & ~3u) + std::uint64_t(e.tagCount) * 4 > tagBytes)
            return "tag list out of range";
    }
    return nullptr;
}

// In a resident image the resources are used in place and their headers
// are written there: no file's data may overlap the package's own header,
// index, tag table or filename table, nor (unless it starts at the same
// place, and so shares its header) another file's data.
const char *CheckResidentLayout(const ZPackage *h, const ZPackageEntry *index) {
    // Half-open byte range: end is the first byte after the data, so two ranges that merely touch
    // do not overlap.
    struct Range {
        std::uint64_t begin, end;
    };
    const std::uint64_t unit = h->alignment;
    const std::uint32_t n = h->fileCount;
    // Temporary list with room for one range per file; it is released before returning, whatever
    // the outcome.
    auto *files = static_cast<Range *>(zkHeapAlloc(n * static_cast<std::uint32_t>(sizeof(Range)), "package",
                                                   __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL));
    if (!files) return "out of memory checking the layout";
    std::uint32_t count = 0;
    // Empty files occupy no bytes and cannot overlap anything, so they are left out and count may
    // be smaller than n.
    for (std::uint32_t i = 0; i < n; ++i)
        if (index[i].size) files[count++] = Range{index[i].start * unit, index[i].start * unit + index[i].size};

    // The package's own areas: header, index, tag table and filename table. A missing table
    // becomes the empty range 0 to 0, which the test below skips.
    const Range own[4] = {
        {0, sizeof(ZPackage)},
        {h->index * unit, h->index * unit + std::uint64_t(n) * sizeof(ZPackageEntry)},
        {h->tagWords ? h->tagTable * unit : 0, h->tagWords ? h->tagTable * unit + std::uint64_t(h->tagWords) * 4 : 0},
        {h->filenameTable ? h->filenameTable * unit : 0,
         h->filenameTable ? h->filenameTable * unit + h->filenameBytes : 0},
    };
    const char *damage = nullptr;
    for (std::uint32_t i = 0; i < count && !damage; ++i)
        for (const Range &r : own)
            if (r.end > r.begin && files[i].begin < r.end && r.begin < files[i].end) damage = "file data over the index";

    // Sorted by start (a heap sort: no allocation), neighbours must not overlap.
    auto sift = [&](std::uint32_t root, std::uint32_t end) {
        // Moves the entry at root down, swapping it with the larger child until neither child is
        // larger. This restores the heap order of the first end entries, provided that both
        // subtrees were already in order.
        for (;;) {
            std::uint32_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && files[child].begin < files[child + 1].begin) ++child;
            if (!(files[root].begin < files[child].begin)) return;
            std::swap(files[root], files[child]);
            root = child;
        }
    };
    // Builds the heap from the last parent back to the root. The decrement inside the condition
    // lets the unsigned counter reach 0 without wrapping, and with 0 or 1 entries the loop does
    // nothing.
    for (std::uint32_t i = count / 2; i-- > 0;) sift(i, count);
    // Each pass moves the largest remaining start to the end of the shrinking heap, which leaves
    // the list in ascending order.
    for (std::uint32_t end = count; end-- > 1;) {
        std::swap(files[0], files[end]);
        sift(0, end);
    }
    // reach is the furthest end seen so far, not just the previous file's. With 100-400, 100-200
    // and 300-350, the third is caught against 400 although its neighbour ends at 200. lastBegin
    // starts at a value that no file begins at.
    std::uint64_t reach = 0, lastBegin = ~std::uint64_t(0);
    for (std::uint32_t i = 0; i < count && !damage; ++i) {
        // Files with the same start are accepted whatever their sizes; any other start below reach
        // is an overlap.
        if (files[i].begin < reach && files[i].begin != lastBegin) damage = "files overlap";
        if (files[i].begin != lastBegin) lastBegin = files[i].begin;
        if (files[i].end > reach) reach = files[i].end;
    }
    zkHeapFree(files);
    return damage;
}

// The line is passed in so that the heap is given the place of the request rather than this
// helper's own.
void *AllocRecord(std::uint32_t size, int line) {
    return zkHeapAlloc(size, "package", line, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL);
}

void ReportOutOfMemory(std::uint32_t wanted) {
    unsigned int available = zkHeapGetFree(nullptr);
    zkPrintError("zkOpenPackage: (only %d bytes available: %d more required) ***\n", static_cast<int>(available),
                 static_cast<int>(wanted - available));
}

} // namespace

// ---------------------------------------------------------------------------
// Accessors of the rewritten header words
// ---------------------------------------------------------------------------

ZPackageEntry *zPackageIndex(const ZPackage *package) {
    // In a resident image the index word is still an offset in units; in an opened package
    // zkOpenPackage has replaced it with a heap reference. The flag must be tested before the word
    // is interpreted.
    if (package->id & ZPACKAGE_RESIDENT) {
        auto *image = reinterpret_cast<std::uint8_t *>(const_cast<ZPackage *>(package));
        return reinterpret_cast<ZPackageEntry *>(image + std::uint64_t(package->index) * package->alignment);
    }
    return static_cast<ZPackageEntry *>(zkHeapFromRef(package->index));
}

const std::uint32_t *zPackageTagTable(const ZPackage *package) {
    if (package->tagWords == 0) return nullptr;
    if (package->id & ZPACKAGE_RESIDENT) {
        auto *image = reinterpret_cast<const std::uint8_t *>(package);
        return reinterpret_cast<const std::uint32_t *>(image + std::uint64_t(package->tagTable) * package->alignment);
    }
    return static_cast<const std::uint32_t *>(zkHeapFromRef(package->tagTable));
}

FILE *zPackageStream(const ZPackage *package) {
    // A resident image keeps a heap reference in source, which must not be mistaken for a stream
    // handle.
    if (package->id & ZPACKAGE_RESIDENT) return nullptr;
    // The lock covers reading the slot only. The stream stays owned by the package and is closed
    // by zkClosePackage, so callers must not close it.
    std::lock_guard<std::mutex> guard(sStreamLock);
    const std::uint32_t handle = package->source;
    return handle && handle <= kMaxOpenPackages ? sStreams[handle - 1] : nullptr;
}

// Valid only for a resident package, which the caller must make sure of; in an opened one the data
// is not behind the record.
std::uint8_t *zPackageResidentData(const ZPackage *package, const ZPackageEntry *entry) {
    auto *image = reinterpret_cast<std::uint8_t *>(const_cast<ZPackage *>(package));
    return image + std::uint64_t(entry->start) * package->alignment;
}

// Returns a view into the package's tag table, not a copy, so it ends with the package. Byte
// offset 10 is masked to 8 and becomes word 2 of the table.
ZTagList zPackageEntryTags(const ZPackage *package, const ZPackageEntry *entry) {
    const std::uint32_t *table = zPackageTagTable(package);
    if (!table || entry->tagCount == 0) return ZTagList{nullptr, 0};
    return ZTagList{table + (entry->tagOffset & ~3u) / 4, static_cast<int>(entry->tagCount)};
}

// Binary search, which relies on the index being in ascending nameCRC order; out of order, entries
// can be missed. If several entries share a CRC, the one returned is whichever the halving meets
// first.
ZPackageEntry *zSearchPackageIndex(const ZPackage *package, std::uint32_t nameCRC) {
    ZPackageEntry *index = zPackageIndex(package);
    if (!index) return nullptr;
    // Signed bounds let high become -1, both for an empty index and when the search runs off the
    // lower end; unsigned ones would wrap and keep the loop going.
    std::int64_t low = 0, high = std::int64_t(package->fileCount) - 1;
    while (low <= high) {
        // With five entries the first probe is 2; a larger CRC then leads to 3 and a smaller one
        // to 0.
        const std::int64_t middle = (low + high) / 2;
        const std::uint32_t crc = index[middle].nameCRC;
        if (crc == nameCRC) return &index[middle];
        if (crc > nameCRC)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

ZPackage *zkOpenPackage(const char *name) {
    if (!name) return nullptr;
    char path[ZPATH_MAX];
    if (!zJoinPath(path, name, ".pc")) {
        zkPrintError("zkOpenPackage: Could not open file '%s.pc'\n", name);
        return nullptr;
    }
    // The record is allocated before the file is opened, so from here on each failure path has to
    // free it, and close the stream as well once that is open.
    auto *package = static_cast<ZPackage *>(AllocRecord(sizeof(ZPackage), __LINE__));
    if (!package) {
        zkPrintError("zkOpenPackage: Out of memory '%s' (%d bytes wanted)\n", name, static_cast<int>(sizeof(ZPackage)));
        ReportOutOfMemory(sizeof(ZPackage));
        return nullptr;
    }
    FILE *f = nullptr;
    char dir[ZPATH_MAX];
    if (!zOpenFile(path, &f, dir, ZPATH_MAX, 1)) {
        zkPrintError("zkOpenPackage: Could not open file '%s'\n", path);
        zkHeapFree(package);
        return nullptr;
    }
    if (std::fread(package, sizeof(ZPackage), 1, f) != 1) {
        zkPrintError("zkOpenPackage: Could not read index from '%s'\n", path);
        std::fclose(f);
        zkHeapFree(package);
        return nullptr;
    }
    // Replaces the name read from the file with the directory zOpenFile filled in and the
    // requested name, without the ".pc".
    SetName(package, dir, name);
    if (package->fileCount == 0) {
        std::fclose(f);
        zkPrintError("zkOpenPackage: Package is empty! '%s'\n", path);
        zkHeapFree(package);
        return nullptr;
    }
    package->id &= ~ZPACKAGE_RESIDENT;
    package->flags &= ~ZPACKAGEFLAG_CALLERBLOCK;

    // The length is the limit for the position checks here and in CheckEntries. A negative value
    // means failure and must be caught before the cast, which would turn it into a huge limit.
    const long length = zStreamLength(f);
    const char *damage = length < 0 ? "unreadable length" : CheckHeader(package, static_cast<std::uint64_t>(length));
    if (damage) {
        zkPrintError("zkOpenPackage: Package is damaged! '%s' (%s)\n", path, damage);
        std::fclose(f);
        zkHeapFree(package);
        return nullptr;
    }

    const std::uint32_t indexBytes = package->fileCount * static_cast<std::uint32_t>(sizeof(ZPackageEntry));
    // The index and tag table get blocks of their own, since only the header is kept in the
    // record; file data is left on disk.
    void *index = AllocRecord(indexBytes, __LINE__);
    if (!index) {
        std::fclose(f);
        zkPrintError("zkOpenPackage: Out of memory for index '%s' (wanted %d bytes)\n", name,
                     static_cast<int>(indexBytes));
        ReportOutOfMemory(indexBytes);
        zkHeapFree(package);
        return nullptr;
    }
    void *tags = nullptr;
    // Reading the index as a single item makes a short read return 0, so a partly filled index is
    // never accepted.
    bool readOk = std::fseek(f, static_cast<long>(std::uint64_t(package->index) * package->alignment), SEEK_SET) == 0 &&
                  std::fread(index, indexBytes, 1, f) == 1;
    if (readOk && package->tagWords) {
        tags = AllocRecord(package->tagWords * 4, __LINE__);
        // A failed allocation is folded into readOk and so ends on the same clean-up path as a
        // failed read.
        readOk = tags &&
                 std::fseek(f, static_cast<long>(std::uint64_t(package->tagTable) * package->alignment), SEEK_SET) == 0 &&
                 std::fread(tags, package->tagWords * 4, 1, f) == 1;
    }
    damage = readOk ? CheckEntries(package, static_cast<ZPackageEntry *>(index), static_cast<std::uint64_t>(length))
                    : "index or tag table unreadable";
    // The stream is registered last of the steps that can fail, so a failure never has to give a
    // slot back and f can be closed directly below.
    const std::uint32_t handle = damage ? 0 : AddStream(f);
    if (damage || !handle) {
        zkPrintError("zkOpenPackage: Package is damaged! '%s' (%s)\n", path, damage ? damage : "too many open packages");
        std::fclose(f);
        zkHeapFree(tags);
        zkHeapFree(index);
        zkHeapFree(package);
        return nullptr;
    }
    package->index = zkHeapRef(index);
    package->tagTable = zkHeapRef(tags);
    package->source = handle;
    // The index, tag and source words have been rewritten by now, so the accessors above already
    // work on this record.
    zkLoadFilenameTable(package, path);
    return package;
}

// ---------------------------------------------------------------------------
// Loading whole packages
// ---------------------------------------------------------------------------

ZPackage *zFixupPackage(const char *name, int flags, void *image, std::uint32_t size) {
    // Turns a whole package file in memory into a usable package without copying: the returned
    // pointer is the image itself. The steps run from checks to ownership flag, resident mark,
    // filename table and name.
    if (!image) return nullptr;
    auto *package = static_cast<ZPackage *>(image);
    // Flag 0x100 says that the block belongs to someone else. It is then freed neither on failure
    // here nor later by zkClosePackage.
    const bool callerBlock = (flags & 0x100) != 0;
    const char *damage = nullptr;
    // The size has to be tested first, because the branches after it read header fields from the
    // image. A block that is not aligned to 4 bytes is refused by the same test.
    if (size < sizeof(ZPackage) || reinterpret_cast<std::uintptr_t>(image) % 4)
        damage = "shorter than its header";
    else if (package->fileCount != 0 && !(damage = CheckHeader(package, size))) {
        // Resolved by hand because the resident mark is not set yet, and without it zPackageIndex
        // would take the offset for a heap reference.
        const auto *index = reinterpret_cast<const ZPackageEntry *>(static_cast<std::uint8_t *>(image) +
                                                                    std::uint64_t(package->index) * package->alignment);
        // The order matters: CheckHeader has placed the index inside the image, which lets
        // CheckEntries read it, and the layout check then works on entries known to lie within the
        // image.
        damage = CheckEntries(package, index, size);
        if (!damage) damage = CheckResidentLayout(package, index);
    }
    if (damage || package->fileCount == 0) {
        if (damage)
            zkPrintError("zFixupPackage: Package is damaged! '%s' (%s)\n", name ? name : "", damage);
        else
            zkPrintError("zFixupPackage: Package is empty! '%s'\n", name ? name : "");
        // On failure the image is gone unless 0x100 was given, so the caller must not touch or
        // free it after a null result.
        if (!callerBlock) zkHeapFree(image);
        return nullptr;
    }
    if (callerBlock)
        package->flags |= ZPACKAGEFLAG_CALLERBLOCK;
    else
        package->flags &= ~ZPACKAGEFLAG_CALLERBLOCK;
    // The index and tag-table words keep their offsets in units: inside a
    // resident image they are resolved against the image itself, which also
    // makes a second fix-up of the same image harmless.
    package->id |= ZPACKAGE_RESIDENT;
    package->source = zkHeapRef(image);
    zkLoadFilenameTable(package, name);
    std::memset(package->name, 0, sizeof package->name);
    std::snprintf(package->name, sizeof package->name, "%s", name ? name : "");
    // Drops the extension, so "level.pc" is stored as "level".
    if (char *dot = std::strrchr(package->name, '.')) *dot = 0;
    return package;
}

ZPackage *zkLoadPackage(ZPackage *parent, const char *name, void *dest) {
    if (!name) return nullptr;
    char path[ZPATH_MAX];
    if (!zJoinPath(path, name, ".pc")) {
        zkPrintError("zkLoadPackage: Could not load file '%s.pc'\n", name);
        return nullptr;
    }
    int size = 0;
    void *image;
    // A block supplied in dest remains the caller's, which 0x100 records for the fix-up and for
    // closing.
    int fixFlags = dest ? 0x100 : 0;
    if (parent) {
        // Inside a parent the file is found by the CRC of its full name, ".pc" included.
        image = zkLoadFile(parent, zkStringCRC(path), dest, &size, nullptr, 0);
        // Used in place inside a resident parent: the block is the parent's,
        // so this package must never free it.
        if (image && !dest && (parent->id & ZPACKAGE_RESIDENT)) fixFlags = 0x100;
    } else {
        image = LoadSingleFile(path, dest, &size, 0);
    }
    if (!image) {
        zkPrintError("zkLoadPackage: Could not load file '%s'\n", path);
        return nullptr;
    }
    // Ownership of the image passes on here: with fixFlags 0 the fix-up frees it if the package is
    // refused, so nothing is left to release in this function. size bounds all of its checks.
    return zFixupPackage(name, fixFlags, image, static_cast<std::uint32_t>(size));
}

// Accepts null. An opened package gives up its stream, index and tag table; a resident one first
// frees its resources unless bit 0 of flags is set. The record or image goes last, since the
// earlier steps still read it.
void zkClosePackage(ZPackage *package, int flags) {
    if (!package) return;
    // The id is cut to its low 31 bits, the same part that zFreePackageResources compares.
    zkFreeFilenameTable(package->id & 0x7FFFFFFFu);
    if (!(package->id & ZPACKAGE_RESIDENT)) {
        // The slot is emptied before the stream is closed, so no lookup can be given a stream that
        // is already closed.
        if (FILE *f = TakeStream(package->source)) std::fclose(f);
        zkHeapFree(zkHeapFromRef(package->index));
        zkHeapFree(zkHeapFromRef(package->tagTable));
        package->index = package->tagTable = package->source = 0;
    } else if (!(flags & 1)) {
        // These resources lie inside the image and are linked into the resource lists, so they
        // must be unlinked before the image is freed. With bit 0 set, that is left to the caller.
        // The full mask selects all types.
        zFreePackageResources(package->id, 0xFFFFFFFFu);
    }
    // A caller's block is left allocated. For a package used in place inside a resident parent,
    // the memory goes when the parent's image does.
    if (!(package->flags & ZPACKAGEFLAG_CALLERBLOCK)) zkHeapFree(package);
}

ZPackage *zkPcOpenPackage(const char *name) { return zkOpenPackage(name); }
ZPackage *zkPcLoadPackage(ZPackage *parent, const char *name, void *dest) { return zkLoadPackage(parent, name, dest); }
// Passes flags 0, so closing a resident package this way also frees its resources.
void zkPcClosePackage(ZPackage *package) { zkClosePackage(package, 0); }

// ---------------------------------------------------------------------------
// Sizes, entries and tags
// ---------------------------------------------------------------------------

int zkGetPackageFileSize(const char *name, int flags) {
    char path[ZPATH_MAX];
    // A null name or a path that cannot be built gives size 0.
    if (!name || !zJoinPath(path, name, ".pc")) return 0;
    return zkGetLooseFileSize(path, flags);
}

// Without a parent the loose file on disk is measured, otherwise the parent's index entry. In the
// second case 0 can mean either a missing entry or an empty file, and flags are not used.
int zkGetPackageSize(ZPackage *parent, const char *name, int flags) {
    if (!parent) return zkGetPackageFileSize(name, flags);
    char path[ZPATH_MAX];
    if (!name || !zJoinPath(path, name, ".pc")) return 0;
    ZPackageEntry *entry = zkFindPackageEntryByName(parent, path);
    return entry ? static_cast<int>(entry->size) : 0;
}

// The id is returned whole, with the resident bit. Mask it to 31 bits before comparing it with the
// id of another form of the same package.
std::uint32_t zkGetPackageID(const ZPackage *package) { return package ? package->id : 0; }

int zkIsPackageResident(const ZPackage *package) { return package && (package->id & ZPACKAGE_RESIDENT) ? 1 : 0; }

ZPackageEntry *zkGetPackageEntry(ZPackage *package, int index) {
    // The negative test must come before the cast, which would turn -1 into a large unsigned
    // number.
    if (!package || index < 0 || static_cast<std::uint32_t>(index) >= package->fileCount) return nullptr;
    return zPackageIndex(package) + index;
}

// A null package is treated like a miss: the line is logged and null returned.
ZPackageEntry *zkFindPackageEntry(ZPackage *package, std::uint32_t nameCRC) {
    ZPackageEntry *entry = package ? zSearchPackageIndex(package, nameCRC) : nullptr;
    if (!entry) zkPrintf("zkLoadFile: Could not find 0x%08x in package\n", nameCRC);
    return entry;
}

// A miss writes two log lines, the CRC from zkFindPackageEntry and then the readable name.
ZPackageEntry *zkFindPackageEntryByName(ZPackage *package, const char *name) {
    ZPackageEntry *entry = zkFindPackageEntry(package, zkStringCRC(name ? name : ""));
    if (!entry) zkPrintf("Could not find '%s' in package\n", name ? name : "");
    return entry;
}

// Returns a pointer into the image, not a copy, so it is valid only as long as the package. Opened
// packages give null because their data is still on disk.
void *zkGetPackageFileData(ZPackage *package, const ZPackageEntry *entry) {
    if (!package || !entry || !(package->id & ZPACKAGE_RESIDENT)) return nullptr;
    return zPackageResidentData(package, entry);
}

// The result tells whether the file exists, not whether it has tags: a file without tags returns 1
// and an empty list. Pass null for tags to test for existence only.
int zkGetFileTagsByCRC(ZPackage *package, std::uint32_t nameCRC, ZTagList *tags) {
    ZPackageEntry *entry = zkFindPackageEntry(package, nameCRC);
    if (!entry) return 0;
    if (tags) *tags = zPackageEntryTags(package, entry);
    return 1;
}

int zkGetFileTags(ZPackage *package, const char *name, ZTagList *tags) {
    return zkGetFileTagsByCRC(package, zkStringCRC(name ? name : ""), tags);
}

int zkFindNextFileWithTag(ZPackage *package, int position, std::uint32_t tag, std::uint32_t *nameCRC,
                          ZTagList *tags) {
    // Start with position 0 and pass each result back in. With matches at entries 2 and 5 of 6,
    // the calls return 3, then 6, then 0, because position 6 is past the end.
    if (!package || position < 0 || static_cast<std::uint32_t>(position) >= package->fileCount) return 0;
    ZPackageEntry *index = zPackageIndex(package);
    for (std::uint32_t i = static_cast<std::uint32_t>(position); i < package->fileCount; ++i) {
        ZTagList list = zPackageEntryTags(package, &index[i]);
        // Tag 0 matches the entry at position itself, so repeated calls step through all files
        // whatever their tags.
        bool match = tag == 0 && i == static_cast<std::uint32_t>(position);
        for (int k = 0; !match && k < list.count; ++k) match = list.tags[k] == tag;
        if (match) {
            if (nameCRC) *nameCRC = index[i].nameCRC;
            if (tags) *tags = list;
            // Returning the index plus one makes the value both the next position to search from
            // and distinct from 0, which means that nothing was found.
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}
