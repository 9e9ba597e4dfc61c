// String tables ("STAB"): the load and free handlers, the identifier hash
// and the lookups.
//
// The entries keep their text and sample-name offsets from the start of the
// image; the accessors resolve them, so a table loaded in place inside a
// resident package can be prepared any number of times. A table comes from
// a data file: every offset is checked against the file before the table
// is accepted.
#include <cstring>

#include "engine/kernel/file_internal.h"

namespace {

constexpr std::uint32_t kPrepared = 1;
constexpr std::uint32_t kHeaderBytes = sizeof(ZStringTable);

std::uint8_t *Image(ZStringTable *t) { return reinterpret_cast<std::uint8_t *>(t); }

ZStringEntry *Entries(ZStringTable *t) { return reinterpret_cast<ZStringEntry *>(Image(t) + kHeaderBytes); }

std::uint32_t *Slots(ZStringTable *t) { return static_cast<std::uint32_t *>(zkHeapFromRef(t->hash)); }

// Null when the image holds together, else what is wrong with it.
const char *Check(const std::uint8_t *image, std::uint32_t size) {
    if (size < kHeaderBytes) return "shorter than its header";
    if (reinterpret_cast<std::uintptr_t>(image) % 4) return "misaligned image";
    std::int32_t count;
    std::memcpy(&count, image + 36, 4);
    if (count < 0 || kHeaderBytes + std::uint64_t(count) * sizeof(ZStringEntry) > size) return "entry count out of range";
    // A text starting at or before the last 0 unit of the file ends at the
    // latest there (and a name at or before the last 0 byte likewise), which
    // checks every entry in one pass over the file.
    std::int64_t lastZeroUnit = -1, lastZeroByte = -1;
    for (std::int64_t k = (std::int64_t(size) - 2) & ~std::int64_t(1); k >= 0 && lastZeroUnit < 0; k -= 2)
        if (image[k] == 0 && image[k + 1] == 0) lastZeroUnit = k;
    for (std::int64_t k = std::int64_t(size) - 1; k >= 0 && lastZeroByte < 0; --k)
        if (image[k] == 0) lastZeroByte = k;
    const auto *entries = reinterpret_cast<const ZStringEntry *>(image + kHeaderBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        const ZStringEntry &e = entries[i];
        if (e.text % 2 || std::int64_t(e.text) > lastZeroUnit) return "text offset out of range";
        if (e.sample && std::int64_t(e.sample) > lastZeroByte) return "sample name out of range";
    }
    return nullptr;
}

} // namespace

ZResource *zLoadStringTable(ZPackage *package, std::uint32_t nameCRC) {
    int size = 0;
    void *image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
    if (!image) return nullptr;
    const bool resident = package && (package->id & ZPACKAGE_RESIDENT);
    auto *table = static_cast<ZStringTable *>(image);

    // A resident table that is loaded and linked already is ready as it is.
    // (Only a whole header is read: a truncated file's header words lie
    // past its end.)
    if (resident && size >= static_cast<int>(kHeaderBytes) && (table->flags & kPrepared) && table->hash &&
        zResourceIsLinked(&table->header))
        return &table->header;

    if (const char *damage = Check(static_cast<std::uint8_t *>(image), static_cast<std::uint32_t>(size))) {
        zkPrintf("zLoadStringTable: *** ERROR *** string table 0x%08x is damaged (%s)\n", nameCRC, damage);
        if (!resident) zkHeapFree(image);
        return nullptr;
    }
    // The flag and hash words of a file (or of a table freed earlier) mean
    // nothing yet: build the hash afresh.
    table->entryTable = kHeaderBytes;
    table->flags &= ~kPrepared;
    table->hash = 0;
    const std::uint32_t n = static_cast<std::uint32_t>(table->count);
    if (n) {
        auto *slots = static_cast<std::uint32_t *>(
            zkHeapAllocDebug(2 * n * 4, "stringtable", __LINE__, ZKERNEL_HEAPFLAGS, zkHeapGetOwner()));
        if (!slots) {
            if (!resident) zkHeapFree(image);
            return nullptr;
        }
        std::memset(slots, 0, 2 * n * 4);
        ZStringEntry *entries = Entries(table);
        for (std::uint32_t i = 0; i < n; ++i) {
            // A later entry with an identifier already present could never be
            // reached (the first one wins); leaving it out keeps a table full
            // of one identifier from taking quadratic time.
            std::uint32_t slot = entries[i].idCRC % (2 * n);
            bool duplicate = false;
            while (slots[slot] && !duplicate) {
                duplicate = entries[slots[slot] - 1].idCRC == entries[i].idCRC;
                slot = (slot + 1) % (2 * n);
            }
            if (!duplicate) slots[slot] = i + 1; // entry number + 1; 0 is an empty slot
        }
        table->hash = zkHeapRef(slots);
    }
    table->flags |= kPrepared;
    return &table->header;
}

void zFreeStringTable(ZResource *resource) {
    if (!resource) return;
    auto *table = reinterpret_cast<ZStringTable *>(resource);
    zkHeapFree(Slots(table));
    table->hash = 0;
    if (!(resource->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(table);
}

ZStringEntry *zkGetStringEntry(ZStringTable *table, int index) {
    if (!table || index < 0 || index >= table->count) return nullptr;
    return Entries(table) + index;
}

ZStringEntry *zkFindStringEntry(ZStringTable *table, std::uint32_t idCRC, int offset) {
    if (!table || table->count <= 0) return nullptr;
    const std::uint32_t *slots = Slots(table);
    if (!slots) return nullptr;
    const std::uint32_t n2 = 2 * static_cast<std::uint32_t>(table->count);
    std::uint32_t slot = idCRC % n2;
    for (std::uint32_t probe = 0; probe < n2 && slots[slot]; ++probe, slot = (slot + 1) % n2) {
        const std::uint32_t i = slots[slot] - 1;
        if (Entries(table)[i].idCRC == idCRC) {
            const std::int64_t at = std::int64_t(i) + offset;
            return at >= 0 && at < table->count ? Entries(table) + at : nullptr;
        }
    }
    return nullptr;
}

ZStringEntry *zkFindStringEntryByName(ZStringTable *table, const char *identifier, int offset) {
    return zkFindStringEntry(table, zkStringCRC(identifier ? identifier : ""), offset);
}

const char16_t *zkGetStringText(ZStringTable *table, const ZStringEntry *entry) {
    if (!table || !entry) return nullptr;
    return reinterpret_cast<const char16_t *>(Image(table) + entry->text);
}

const char *zkGetStringSampleName(ZStringTable *table, const ZStringEntry *entry) {
    if (!table || !entry || !entry->sample) return nullptr;
    return reinterpret_cast<const char *>(Image(table) + entry->sample);
}

ZResource *zkGetStringSample(ZStringTable *table, int index) {
    const char *name = zkGetStringSampleName(table, zkGetStringEntry(table, index));
    if (!name) return nullptr;
    const std::uint32_t crc = zkStringCRC(name);
    for (ZResource *r = zGetNextResource(ZRESOURCETYPE_SAMP, nullptr); r; r = zGetNextResource(ZRESOURCETYPE_SAMP, r))
        if (r->nameCRC == crc) return r;
    zkPrintf("zLoadResource: Could not find '%s' in memory\n", name);
    return nullptr;
}

void zkGetStringName(ZStringTable *table, int index, char *dest, int limit) {
    if (!dest) return;
    dest[0] = 0;
    const char *name = zkGetStringSampleName(table, zkGetStringEntry(table, index));
    if (!name || limit <= 0) return;
    std::strncpy(dest, name, static_cast<std::size_t>(limit));
    dest[limit] = 0;
}
