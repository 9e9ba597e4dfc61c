// Loaded filename tables: the names of a package's files, kept for listings
// and reports, shared by reference count between every open and load of the
// same package.
#include <cstring>
#include <mutex>

#include "engine/kernel/file_internal.h"
#include "engine/kernel/zkernel_internal.h"

namespace {

// One heap block per package: this record, then the (CRC, name offset) pairs
// padded to 64 bytes, then a copy of the package's filename table padded to
// 64 bytes (with room for a terminator behind the last name).
struct ZFilenameTable {
    std::uint32_t packageId; // bit 31 ignored when matching
    std::uint32_t prev;      // heap references, 0 = none
    std::uint32_t next;
    std::int32_t refs;
    std::int32_t count;
    char name[256];
};
static_assert(sizeof(ZFilenameTable) == 276, "filename-table record is 276 bytes");

struct NamePair {
    std::uint32_t crc;
    std::uint32_t offset;
};

// The offset of a name that lies outside the package's table.
constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

std::uint32_t sHead = 0, sTail = 0;
// The loader thread loads tables when it makes a package resident.
std::recursive_mutex sLock;

std::uint32_t Round64(std::uint64_t v) { return static_cast<std::uint32_t>((v + 63) & ~std::uint64_t(63)); }

ZFilenameTable *FromRef(std::uint32_t ref) { return static_cast<ZFilenameTable *>(zkHeapFromRef(ref)); }

NamePair *Pairs(ZFilenameTable *t) { return reinterpret_cast<NamePair *>(t + 1); }

char *Names(ZFilenameTable *t) {
    return reinterpret_cast<char *>(t + 1) + Round64(std::uint64_t(t->count) * sizeof(NamePair));
}

std::uint32_t NamesLength(ZFilenameTable *t) {
    // The usable size minus record and pairs leaves the copied bytes plus padding;
    // the copy always ends in a terminator, which bounds every name.
    return zkHeapGetBlockSize(t) - sizeof(ZFilenameTable) - Round64(std::uint64_t(t->count) * sizeof(NamePair));
}

ZFilenameTable *Find(std::uint32_t packageId) {
    for (ZFilenameTable *t = FromRef(sHead); t; t = FromRef(t->next))
        if (((t->packageId ^ packageId) & 0x7FFFFFFFu) == 0) return t;
    return nullptr;
}

void Unlink(ZFilenameTable *t) {
    ZFilenameTable *prev = FromRef(t->prev), *next = FromRef(t->next);
    if (prev) prev->next = t->next; else sHead = t->next;
    if (next) next->prev = t->prev; else sTail = t->prev;
}

const char *NameOf(ZFilenameTable *t, std::uint32_t crc) {
    if (crc == 0) return t->name;
    NamePair *pairs = Pairs(t);
    const std::uint32_t length = NamesLength(t);
    for (int i = 0; i < t->count; ++i)
        if (pairs[i].crc == crc) return pairs[i].offset < length ? Names(t) + pairs[i].offset : nullptr;
    return nullptr;
}

} // namespace

int zkLoadFilenameTable(ZPackage *package, const char *name) {
    if (!package || package->filenameTable == 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(sLock);
    if (ZFilenameTable *t = Find(package->id)) {
        ++t->refs;
        return 0;
    }
    const std::uint32_t count = package->fileCount;
    const std::uint32_t length = package->filenameBytes;
    const std::uint64_t bytes = std::uint64_t(Round64(std::uint64_t(count) * sizeof(NamePair))) +
                                Round64(std::uint64_t(length) + 1) + sizeof(ZFilenameTable);
    auto *t = bytes <= 0x7FFFFFFFu ? static_cast<ZFilenameTable *>(zkHeapAllocDebug(
                                         static_cast<unsigned int>(bytes), "file", __LINE__, ZFILE_HEAPFLAGS,
                                         "Filename Table"))
                                   : nullptr;
    if (!t) {
        zkPrintf("zkLoadFilenameTable: Out of memory!\n");
        return 0;
    }
    t->packageId = package->id;
    t->refs = 1;
    t->count = static_cast<std::int32_t>(count);
    std::memset(t->name, 0, sizeof t->name);
    std::strncpy(t->name, name ? name : "", sizeof t->name - 1);
    const ZPackageEntry *index = zPackageIndex(package);
    NamePair *pairs = Pairs(t);
    // A name must start inside the table: an offset past it would point into the
    // padding or the heap block's slack, where no terminator need follow.
    for (std::uint32_t i = 0; i < count; ++i)
        pairs[i] = NamePair{index[i].nameCRC, index[i].nameOffset < length ? index[i].nameOffset : kNoName};

    char *names = Names(t);
    std::memset(names, 0, Round64(std::uint64_t(length) + 1));
    const std::uint64_t at = std::uint64_t(package->filenameTable) * package->alignment;
    if (package->id & ZPACKAGE_RESIDENT) {
        std::memcpy(names, reinterpret_cast<const std::uint8_t *>(package) + at, length);
    } else if (FILE *f = zPackageStream(package)) {
        if (std::fseek(f, static_cast<long>(at), SEEK_SET) == 0) {
            std::size_t got = std::fread(names, 1, length, f);
            (void)got; // a short read leaves zeros: the names end early
        }
    }

    t->next = 0;
    t->prev = sTail;
    const std::uint32_t ref = zkHeapRef(t);
    if (ZFilenameTable *tail = FromRef(sTail)) tail->next = ref; else sHead = ref;
    sTail = ref;
    return 1;
}

int zkAddFilenameTableRef(std::uint32_t packageId) {
    std::lock_guard<std::recursive_mutex> guard(sLock);
    ZFilenameTable *t = Find(packageId);
    return t ? ++t->refs : 0;
}

int zkFreeFilenameTable(std::uint32_t packageId) {
    std::lock_guard<std::recursive_mutex> guard(sLock);
    if (packageId == 0) {
        while (ZFilenameTable *t = FromRef(sHead)) {
            Unlink(t);
            zkHeapFree(t);
        }
        return 0;
    }
    ZFilenameTable *t = Find(packageId);
    if (!t) return -1;
    if (--t->refs > 0) return t->refs;
    Unlink(t);
    zkHeapFree(t);
    return 0;
}

const char *zkGetFilenameFromCRC(std::uint32_t packageId, std::uint32_t nameCRC) {
    std::lock_guard<std::recursive_mutex> guard(sLock);
    if (packageId != 0) {
        ZFilenameTable *t = Find(packageId);
        return t ? NameOf(t, nameCRC) : nullptr;
    }
    for (ZFilenameTable *t = FromRef(sHead); t; t = FromRef(t->next))
        if (const char *name = NameOf(t, nameCRC)) return name;
    return nullptr;
}
