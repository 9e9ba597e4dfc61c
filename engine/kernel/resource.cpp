// Resources: the type table with its handlers, the lists of loaded
// resources, loading by name, CRC and package, lookup, freeing and listing.
//
// The list links inside the 32-byte header are 32-bit references: 1 is the
// sentinel of the all-resources list, 2 + t the sentinel of type t's list,
// and any other value the resource's distance from the engine heap's start
// (heap data never lies closer than 32 bytes to it). A resource outside the
// engine heap therefore cannot be linked, and is refused.
#include <cstring>
#include <utility>

#include "engine/kernel/file_internal.h"
#include "engine/kernel/zkernel_internal.h"

namespace {

struct TypeInfo {
    const char *tag;
    const char *name;
};

constexpr TypeInfo kTypes[ZRESOURCETYPE_COUNT] = {
    {"TEXR", "Texture"},      {"ACTR", "Actor"},       {"SAMP", "Sample"},        {"FONT", "Font"},
    {"STAB", "StringTable"},  {"SPLA", "Splash"},      {"SET ", "Set"},           {"CMES", "CollisionMesh"},
    {"ASTR", "AudioStream"},  {"LIPS", "Lipsync"},     {"TMSH", "TovenarMesh"},   {"TWRL", "TovenarWorld"},
    {"SBNK", "SoundBank"},    {"SPAT", "SoundPatch"},  {"LTMX", "LightMatrix"},   {"SIMD", "SimulationData"},
    {"SUBT", "Subtitles"},
};

constexpr std::uint32_t TagWord(const char *t) {
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}

// The type table. Handlers are registered by the modules that own each
// format; the table is constant-initialised so that registrations made by
// static initialisers are never lost.
std::uint32_t sTags[ZRESOURCETYPE_COUNT];
ZResourceLoadHandler sLoad[ZRESOURCETYPE_COUNT];
ZResourceFreeHandler sFree[ZRESOURCETYPE_COUNT];
ZAudioStreamArrayLoader sStreamArrayLoader;

// Sentinels: [0] the all-resources list, [1 + t] type t's list.
ZResource sSentinel[1 + ZRESOURCETYPE_COUNT];

bool ValidType(int type) { return type >= 0 && type < ZRESOURCETYPE_COUNT; }

ZResource *Sentinel(int listIndex) { return &sSentinel[listIndex]; }

void EmptyList(ZResource *s, bool all) {
    const std::uint32_t ref = zResourceRef(s);
    std::memset(s, 0, sizeof *s);
    if (all)
        s->nextAll = s->prevAll = ref;
    else
        s->nextType = s->prevType = ref;
}

// Walking helpers over the two link pairs.
ZResource *NextAll(const ZResource *r) { return zResourceFromRef(r->nextAll); }
ZResource *NextType(const ZResource *r) { return zResourceFromRef(r->nextType); }

ZResource *FirstAll() {
    ZResource *r = NextAll(Sentinel(0));
    return r == Sentinel(0) ? nullptr : r;
}

void Free(ZResource *r) {
    const int type = r->type;
    zUnlinkResource(r);
    if (ValidType(type) && sFree[type]) sFree[type](r);
}

bool HasTag(const ZTagList &list, std::uint32_t tag) {
    for (int i = 0; i < list.count; ++i)
        if (list.tags[i] == tag) return true;
    return false;
}

// The common tail of the loaders: name CRC and links. A resource that is
// linked already (a second load of the same image inside a resident
// package) is handed back as it is; `fresh` tells the caller which case it was.
ZResource *Adopt(ZResource *r, ZPackage *package, std::uint32_t crc, int type, std::uint16_t group, bool *fresh) {
    *fresh = false;
    // A resource used in place inside a resident image: its header must be
    // aligned and must lie within its file.
    if (package->id & ZPACKAGE_RESIDENT) {
        const ZPackageEntry *entry = zSearchPackageIndex(package, crc);
        if (reinterpret_cast<std::uintptr_t>(r) % 4 ||
            (entry && r == reinterpret_cast<ZResource *>(zPackageResidentData(package, entry)) &&
             entry->size < sizeof(ZResource))) {
            zkPrintf("zLoadResource: *** ERROR *** resource 0x%08x of type %s does not fit its file\n", crc,
                     kTypes[type].name);
            return nullptr;
        }
    }
    if (zResourceIsLinked(r)) return r;
    r->nameCRC = crc;
    if (!zLinkResource(r, package, type, group)) {
        if (sFree[type]) sFree[type](r);
        return nullptr;
    }
    *fresh = true;
    return r;
}

std::uint32_t LanguageCRC(std::uint32_t crc, char separator) {
    crc = zkUpdateCRC(&separator, 1, crc);
    const char *code = zkGetLanguageCode(zkGetLanguage());
    return zkUpdateCRC(code, static_cast<unsigned int>(std::strlen(code)), crc);
}

} // namespace

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

std::uint32_t zResourceRef(const ZResource *resource) {
    if (!resource) return 0;
    if (resource >= sSentinel && resource < sSentinel + 1 + ZRESOURCETYPE_COUNT)
        return static_cast<std::uint32_t>(resource - sSentinel) + 1;
    return zkHeapRef(resource);
}

ZResource *zResourceFromRef(std::uint32_t ref) {
    if (ref == 0) return nullptr;
    if (ref <= 1 + ZRESOURCETYPE_COUNT) return &sSentinel[ref - 1];
    if (ref % 4) return nullptr; // every resource header is aligned
    auto *r = static_cast<ZResource *>(zkHeapFromRef(ref));
    if (!r || !zkHeapContains(reinterpret_cast<const std::uint8_t *>(r) + sizeof(ZResource) - 1)) return nullptr;
    return r;
}

ZResource *zResourceSentinel(int type) {
    return type == ZRESOURCETYPE_ANY ? Sentinel(0) : ValidType(type) ? Sentinel(1 + type) : nullptr;
}

int zResourceIsLinked(const ZResource *resource) {
    // Decided from the lists alone: the link words of a resource that is not
    // linked are whatever its file held, and following them would read any
    // part of the heap. A linked resource's type byte is the one zLinkResource
    // wrote, so only that type's list needs walking; an unlinked one with a
    // stray type byte is simply not found there.
    if (!resource || !ValidType(resource->type) || sSentinel[0].nextAll == 0) return 0;
    const ZResource *list = Sentinel(1 + resource->type);
    for (const ZResource *r = NextType(list); r && r != list; r = NextType(r))
        if (r == resource) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The type table
// ---------------------------------------------------------------------------

int zkRegisterResourceHandlers(int type, ZResourceLoadHandler load, ZResourceFreeHandler free) {
    if (!ValidType(type)) return 0;
    sLoad[type] = load;
    sFree[type] = free;
    return 1;
}

ZResourceLoadHandler zkGetResourceLoadHandler(int type) { return ValidType(type) ? sLoad[type] : nullptr; }

void zkRegisterAudioStreamArrayLoader(ZAudioStreamArrayLoader loader) { sStreamArrayLoader = loader; }

void zInitResourceTypes() {
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) sTags[t] = TagWord(kTypes[t].tag);
    zkRegisterResourceHandlers(ZRESOURCETYPE_STAB, zLoadStringTable, zFreeStringTable);
}

void zInitResources() {
    if (sTags[0] == 0) zInitResourceTypes();
    EmptyList(Sentinel(0), true);
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) EmptyList(Sentinel(1 + t), false);
}

std::uint32_t zkGetResourceTypeTag(int type) { return ValidType(type) ? TagWord(kTypes[type].tag) : 0; }

const char *zkGetResourceTypeName(int type) { return ValidType(type) ? kTypes[type].name : ""; }

// ---------------------------------------------------------------------------
// Linking
// ---------------------------------------------------------------------------

int zLinkResource(ZResource *resource, ZPackage *package, int type, std::uint16_t group) {
    if (!resource || !ValidType(type)) return 0;
    if (sSentinel[0].nextAll == 0) zInitResources();
    const std::uint32_t self = zkHeapRef(resource);
    if (!self || !zkHeapContains(reinterpret_cast<const std::uint8_t *>(resource) + sizeof(ZResource) - 1)) {
        zkPrintf("zLinkResource: *** ERROR *** resource 0x%08x of type %s lies outside the engine heap\n",
                 resource->nameCRC, kTypes[type].name);
        return 0;
    }
    resource->packageId = package ? package->id : 0;
    resource->type = static_cast<std::uint8_t>(type);
    resource->context = 0;
    if (group != ZRESOURCE_GROUP_NONE) resource->group = group;

    ZResource *all = Sentinel(0);
    ZResource *tail = zResourceFromRef(all->prevAll);
    resource->nextAll = zResourceRef(all);
    resource->prevAll = zResourceRef(tail);
    tail->nextAll = self;
    all->prevAll = self;

    ZResource *list = Sentinel(1 + type);
    ZResource *typeTail = zResourceFromRef(list->prevType);
    resource->nextType = zResourceRef(list);
    resource->prevType = zResourceRef(typeTail);
    typeTail->nextType = self;
    list->prevType = self;
    return 1;
}

void zUnlinkResource(ZResource *resource) {
    if (!zResourceIsLinked(resource)) return;
    ZResource *next = zResourceFromRef(resource->nextAll), *prev = zResourceFromRef(resource->prevAll);
    next->prevAll = resource->prevAll;
    prev->nextAll = resource->nextAll;
    ZResource *tnext = zResourceFromRef(resource->nextType), *tprev = zResourceFromRef(resource->prevType);
    if (tnext && tprev) {
        tnext->prevType = resource->prevType;
        tprev->nextType = resource->nextType;
    }
    resource->nextAll = resource->prevAll = resource->nextType = resource->prevType = 0;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

ZResource *zLoadResource(ZPackage *package, const char *name, int type, std::uint16_t group) {
    if (!name || !ValidType(type)) return nullptr;
    std::uint32_t crc = zkStringCRC(name);
    if (type == ZRESOURCETYPE_STAB) crc = zkAddLanguageToCRC(crc);
    // Splash names pass through the splash module's name hook, which keeps them.

    if (!package) {
        for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
            if (r->nameCRC == crc) return r;
        zkPrintf("zLoadResource: Could not find '%s' in memory\n", name);
        return nullptr;
    }
    ZResource *r = sLoad[type] ? sLoad[type](package, crc) : nullptr;
    bool fresh;
    if (r) r = Adopt(r, package, crc, type, group, &fresh);
    if (!r) zkPrintf("zLoadResource: Could not load '%s' from '%s'\n", name, package->name);
    return r;
}

ZResource *zLoadResourceByCRC(ZPackage *package, std::uint32_t nameCRC, int type, std::uint16_t group) {
    if (!ValidType(type)) return nullptr;
    if (!package) {
        for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
            if (r->nameCRC == nameCRC) return r;
        return nullptr;
    }
    ZResource *r = sLoad[type] ? sLoad[type](package, nameCRC) : nullptr;
    bool fresh;
    return r ? Adopt(r, package, nameCRC, type, group, &fresh) : nullptr;
}

int zLoadPackageResources(ZPackage *package, std::uint32_t typeMask, std::uint16_t group, std::uint32_t tagValue) {
    if (!package) return 0;
    const std::uint32_t count = package->fileCount;
    ZPackageEntry *index = zPackageIndex(package);
    const bool resident = (package->id & ZPACKAGE_RESIDENT) != 0;

    // An opened package is read in ascending file offset, so the disk head
    // sweeps forward once per type. The order is fixed once: entries sorted
    // by (start, index position); of entries sharing a start only the first
    // is visited, and the walk then reports that it could not go on.
    std::uint32_t *order = nullptr;
    std::uint32_t steps = count;
    bool reorderFailed = false;
    if (!resident && count) {
        order = static_cast<std::uint32_t *>(
            zkHeapAllocDebug(count * 4, "resources", __LINE__, ZKERNEL_HEAPFLAGS, "Resource Order"));
        if (!order) {
            zkPrintf("zLoadPackageResources: *** ERROR *** out of memory for the load order\n");
            return 0;
        }
        for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
        // Heap sort keeps this free of allocations.
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            return index[a].start != index[b].start ? index[a].start < index[b].start : a < b;
        };
        auto sift = [&](std::uint32_t root, std::uint32_t end) {
            for (;;) {
                std::uint32_t child = 2 * root + 1;
                if (child >= end) return;
                if (child + 1 < end && less(order[child], order[child + 1])) ++child;
                if (!less(order[root], order[child])) return;
                std::swap(order[root], order[child]);
                root = child;
            }
        };
        for (std::uint32_t i = count / 2; i-- > 0;) sift(i, count);
        for (std::uint32_t end = count; end-- > 1;) {
            std::swap(order[0], order[end]);
            sift(0, end);
        }
        std::uint32_t unique = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            if (i == 0 || index[order[i]].start != index[order[unique - 1]].start) order[unique++] = order[i];
        reorderFailed = unique < count;
        steps = unique;
    }

    int loaded = 0;
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) {
        if (!(typeMask & (1u << t))) continue;
        if (t == ZRESOURCETYPE_ASTR && sStreamArrayLoader) {
            const int streams = sStreamArrayLoader(package);
            if (streams) {
                loaded += streams;
                continue;
            }
        }
        const std::uint32_t tag = sTags[t] ? sTags[t] : zkGetResourceTypeTag(t);
        for (std::uint32_t step = 0; step < steps; ++step) {
            const ZPackageEntry &e = index[order ? order[step] : step];
            const ZTagList tags = zPackageEntryTags(package, &e);
            if (!HasTag(tags, tag) || (tagValue && !HasTag(tags, tagValue))) continue;
            ZResource *r = sLoad[t] ? sLoad[t](package, e.nameCRC) : nullptr;
            bool fresh = false;
            if (r) r = Adopt(r, package, e.nameCRC, t, group, &fresh);
            if (fresh) ++loaded;
        }
        if (reorderFailed) zkPrintf("zLoadPackageResources: Re-order search failed\n");
    }
    zkHeapFree(order);
    return loaded;
}

// ---------------------------------------------------------------------------
// Lookup and iteration
// ---------------------------------------------------------------------------

ZResource *zGetNextResource(int type, ZResource *previous) {
    if (type == ZRESOURCETYPE_ANY) return zGetNextAnyResource(previous);
    if (!ValidType(type) || sSentinel[0].nextAll == 0) return nullptr;
    ZResource *list = Sentinel(1 + type);
    if (previous && previous->type != type) return nullptr;
    ZResource *r = NextType(previous ? previous : list);
    return r == list ? nullptr : r;
}

ZResource *zGetNextAnyResource(ZResource *previous) {
    if (sSentinel[0].nextAll == 0) return nullptr;
    ZResource *r = NextAll(previous ? previous : Sentinel(0));
    return r == Sentinel(0) ? nullptr : r;
}

ZResource *zFindResource(int type, std::uint32_t nameCRC, std::uint32_t packageId, std::uint16_t group, int flags) {
    if (type != ZRESOURCETYPE_ANY && !ValidType(type)) return nullptr;
    const int rounds = (flags & 1) ? 1 : 2;
    std::uint32_t crc = nameCRC;
    for (int round = 0; round < rounds; ++round) {
        if (round == 1) crc = LanguageCRC(nameCRC, '_');
        for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
            if (r->nameCRC == crc && ((r->packageId ^ packageId) & 0x7FFFFFFFu) == 0) return r;
        if (flags & 1) continue;
        for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
            if (r->nameCRC == crc && (group == ZRESOURCE_GROUP_ANY || r->group == group)) return r;
        for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
            if (r->nameCRC == crc) return r;
    }
    return nullptr;
}

int zIsLoadedResource(int type, const void *pointer) {
    for (ZResource *r = zGetNextResource(type, nullptr); r; r = zGetNextResource(type, r))
        if (r == pointer) return 1;
    return 0;
}

int zkCountResources(std::uint32_t typeMask) {
    int n = 0;
    for (ZResource *r = zGetNextAnyResource(nullptr); r; r = zGetNextAnyResource(r))
        if (r->type < ZRESOURCETYPE_COUNT && (typeMask & (1u << r->type))) ++n;
    return n;
}

int zResourceListIsEmpty() { return zGetNextAnyResource(nullptr) ? 0 : 1; }

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------

void zFreeResource(ZResource *resource) {
    if (resource) Free(resource);
}

namespace {

template <typename Match> void FreeMatching(Match match) {
    // Searching again from the head after every free keeps this right even
    // when a free handler frees further resources.
    for (;;) {
        ZResource *r = FirstAll();
        while (r && !match(r)) r = zGetNextAnyResource(r);
        if (!r) return;
        Free(r);
    }
}

bool InMask(const ZResource *r, std::uint32_t mask) { return r->type < 32 && (mask & (1u << r->type)); }

} // namespace

void zFreePackageResources(std::uint32_t packageId, std::uint32_t typeMask) {
    FreeMatching([&](ZResource *r) { return InMask(r, typeMask) && ((r->packageId ^ packageId) & 0x7FFFFFFFu) == 0; });
}

void zFreeResourceGroup(std::uint32_t typeMask, std::uint16_t group) {
    FreeMatching(
        [&](ZResource *r) { return InMask(r, typeMask) && (group == ZRESOURCE_GROUP_ANY || r->group == group); });
}

void zFreeAllResources() {
    FreeMatching([](ZResource *) { return true; });
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

void zResourceLogLine(const char *format, int number, const ZResource *r) {
    const std::uint32_t id = r->packageId & 0x7FFFFFFFu;
    const char *package = zkGetFilenameFromCRC(id, 0);
    const char *file = zkGetFilenameFromCRC(id, r->nameCRC);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    zkPrintf(format, number, zkGetResourceTypeName(r->type),
             (r->packageId & ZRESOURCE_RESIDENT) ? "Loaded" : "Opened", package ? package : "<UNKNOWN>", id,
             static_cast<int>(r->group), file ? file : "<UNKNOWN>", r->nameCRC, r->context);
#pragma GCC diagnostic pop
}

void zListResources(std::uint32_t typeMask) {
    int number = 0;
    for (ZResource *r = zGetNextAnyResource(nullptr); r; r = zGetNextAnyResource(r), ++number)
        if (InMask(r, typeMask))
            zResourceLogLine("Resource #%03d, %13s, %s, PAK \"%s\" (0x%08x), group %d, File \"%s\" (0x%08x), "
                             "context 0x%08x\n",
                             number, r);
}

// ---------------------------------------------------------------------------
// Names and languages
// ---------------------------------------------------------------------------

const char *zkGetLanguageCode(int language) {
    static const char *const kCodes[ZLANGUAGE_COUNT] = {"uk", "f",  "d",  "e",  "it", "nl", "sw", "fin", "n",
                                                        "dk", "us", "jp", "pg", "br", "kr", "ch", "th", "hw"};
    return language >= 0 && language < ZLANGUAGE_COUNT ? kCodes[language] : kCodes[0];
}

std::uint32_t zkAddLanguageToCRC(std::uint32_t crc) { return LanguageCRC(crc, '.'); }

int zIsLowerCaseName(const char *name) {
    for (const char *p = name; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z') return 0;
    return 1;
}
