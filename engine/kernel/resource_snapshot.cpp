// Resource snapshots: a debugging aid that records the loaded resources and
// later reports what was added and removed since.
#include <cstring>

#include "engine/kernel/file_internal.h"

// Copies the headers of the resources of the chosen types into one heap block, then later walks
// the live lists again and pairs them with those copies. The block holds this fixed part followed
// by the entries, grouped by ascending type, so the per-type counts are enough to locate a group.
// Comparing writes match marks into the block but can be repeated. The caller owns the block until
// it passes it to zkFreeResourceSnapshot.
struct ZResourceSnapshot {
    std::uint32_t counts[ZRESOURCETYPE_COUNT]; // entries recorded per type
    std::uint32_t mask;
    std::uint32_t total;
};
static_assert(sizeof(ZResourceSnapshot) == 76, "snapshot header is 76 bytes");

namespace {

struct SnapshotEntry {
    std::uint32_t address; // the resource's heap reference
    ZResource header;      // its header when recorded
    std::uint32_t matched;
};
static_assert(sizeof(SnapshotEntry) == 40, "snapshot entries are 40 bytes");

SnapshotEntry *Entries(ZResourceSnapshot *s) { return reinterpret_cast<SnapshotEntry *>(s + 1); }

// Bit n selects type n: a mask of 0x5 takes types 0 and 2.
bool InMask(std::uint32_t mask, int type) { return (mask & (1u << type)) != 0; }

const char kAdded[] = "Resource ADDED since snapshot: #%d %13s, %s, PAK \"%s\" (0x%08x), group %d, File \"%s\" "
                      "(0x%08x), context 0x%08x\n";
const char kRemoved[] = "Resource REMOVED since snapshot: #%d %13s, %s, PAK \"%s\" (0x%08x), group %d, File \"%s\" "
                        "(0x%08x), context 0x%08x\n";

} // namespace

ZResourceSnapshot *zkTakeResourceSnapshot(std::uint32_t typeMask) {
    std::uint32_t total = 0;
    // The first walk only counts, to size the block. The second must meet the same resources, or
    // the entries would not fit the space reserved.
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t)
        if (InMask(typeMask, t))
            for (ZResource *r = zGetNextResource(t, nullptr); r; r = zGetNextResource(t, r)) ++total;
    const std::uint64_t bytes = sizeof(ZResourceSnapshot) + std::uint64_t(total) * sizeof(SnapshotEntry);
    auto *s = static_cast<ZResourceSnapshot *>(zkHeapAllocDebug(static_cast<unsigned int>(bytes), "resources",
                                                                __LINE__, ZKERNEL_HEAPFLAGS, zkHeapGetOwner()));
    if (!s) return nullptr;
    std::memset(s, 0, sizeof *s);
    s->mask = typeMask;
    s->total = total;
    SnapshotEntry *e = Entries(s);
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) {
        if (!InMask(typeMask, t)) continue;
        for (ZResource *r = zGetNextResource(t, nullptr); r; r = zGetNextResource(t, r)) {
            e->address = zkHeapRef(r);
            // A copy, not a pointer, so a removed resource can still be reported after its own
            // header is gone.
            e->header = *r;
            e->matched = 0;
            ++e;
            ++s->counts[t];
        }
    }
    return s;
}

void zkFreeResourceSnapshot(ZResourceSnapshot *snapshot) { zkHeapFree(snapshot); }

int zkCompareResourceSnapshot(ZResourceSnapshot *snapshot) {
    if (!snapshot) return 0;
    SnapshotEntry *entries = Entries(snapshot);
    for (std::uint32_t i = 0; i < snapshot->total; ++i) entries[i].matched = 0;
    int added = 0, removed = 0, walked = 0;
    // Index of the current type's first entry: with counts of 3 and 2, the second type's entries
    // are 3 and 4.
    std::uint32_t first = 0;
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) {
        const std::uint32_t count = snapshot->counts[t];
        if (!InMask(snapshot->mask, t)) {
            first += count;
            continue;
        }
        for (ZResource *r = zGetNextResource(t, nullptr); r; r = zGetNextResource(t, r)) {
            ++walked;
            const std::uint32_t ref = zkHeapRef(r);
            bool found = false;
            for (std::uint32_t i = first; i < first + count && !found; ++i) {
                SnapshotEntry &e = entries[i];
                // The address alone is not enough, since another resource may now occupy it; that
                // case is reported as one added and one removed. A matched entry is not used
                // twice.
                if (!e.matched && e.address == ref && e.header.packageId == r->packageId &&
                    e.header.group == r->group && e.header.type == r->type && e.header.nameCRC == r->nameCRC) {
                    e.matched = 1;
                    found = true;
                }
            }
            if (!found) {
                zResourceLogLine(kAdded, walked, r);
                ++added;
            }
        }
        // Entries still unmatched after the whole live list of this type was walked have no
        // counterpart left. Their logged number is the snapshot index, from 0, while added ones
        // show their place in the current walk, from 1.
        for (std::uint32_t i = first; i < first + count; ++i) {
            if (entries[i].matched) continue;
            zResourceLogLine(kRemoved, static_cast<int>(i), &entries[i].header);
            ++removed;
        }
        first += count;
    }
    if (added || removed) {
        zkPrintf("zkCompareResourceSnapshot: %d resources have been added and %d removed since snapshot\n", added,
                 removed);
        return 1;
    }
    return 0;
}
