// The background loader: a worker thread that reads requested files in
// 128 KB chunks, no faster than the bandwidth limit, makes loaded packages
// resident and raises each request's completion event.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/kernel/bkgload_internal.h"
#include "engine/kernel/file_internal.h"
#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

namespace {

struct ZBkgLoadRequest {
    char path[128];   // the file the worker opens
    char name[128];   // the requester's name: the completion text
    char event[32];   // completion event
    std::uint32_t offset;
    std::uint32_t size; // 0: the whole file
    void *dest;
    int kind;         // -1 free; low byte 0 file, 1 package; 0x100 the requester's block
    std::uint32_t flags;
    std::uint32_t status;
    std::uint32_t hash;
};

constexpr int kFree = -1;
constexpr int kKindPackage = 1;
constexpr int kCallerBlock = 0x100;
constexpr std::uint32_t kCancel = 0x40;

ZBkgLoadRequest sSlots[ZBKGLOAD_SLOTS];
OSMutex *sMutex = nullptr;
OSEvent *sKick = nullptr;
OSEvent *sWake = nullptr; // interrupts the worker's throttling wait
OSThread *sThread = nullptr;
std::atomic<int> sQuit{0};
std::atomic<int> sRunning{0};
std::atomic<std::uint32_t> sLimit{104857600u}; // bytes per second
std::atomic<ZBkgChunkObserver> sObserver{nullptr};

struct Lock {
    Lock() { osLockMutex(sMutex); }
    ~Lock() { osUnlockMutex(sMutex); }
};

bool Fits(char *dst, std::size_t cap, const char *text) {
    const std::size_t n = std::strlen(text);
    if (n >= cap) return false;
    std::memcpy(dst, text, n + 1);
    return true;
}

void Raise(const char *event, const char *text, std::uint32_t status, std::uint32_t hash) {
    const std::uint32_t param[4] = {status, hash, 0, 0};
    zkGenerateEvent(event, text, param, 1);
}

// Fills the first free slot and kicks the worker. False when the request
// cannot be queued (no loader, a text too long for its slot, every slot
// taken): the caller then fails the request instead of promising an event
// that would never come.
bool Queue(const char *who, const char *path, const char *name, const char *event, std::uint32_t offset,
           std::uint32_t size, void *dest, int kind, std::uint32_t hash) {
    if (!sMutex) {
        zkPrintf("%s: *** ERROR *** the background loader is not running; '%s' not queued\n", who, name);
        return false;
    }
    Lock lock;
    ZBkgLoadRequest *slot = nullptr;
    for (auto &s : sSlots)
        if (s.kind == kFree) {
            slot = &s;
            break;
        }
    if (!slot) {
        zkPrintf("%s: *** ERROR *** all %d load requests are in use; '%s' not queued\n", who, ZBKGLOAD_SLOTS, name);
        return false;
    }
    if (!Fits(slot->path, sizeof slot->path, path) || !Fits(slot->name, sizeof slot->name, name) ||
        !Fits(slot->event, sizeof slot->event, event ? event : "")) {
        zkPrintf("%s: *** ERROR *** name too long for a load request; '%s' not queued\n", who, name);
        return false;
    }
    slot->offset = offset;
    slot->size = size;
    slot->dest = dest;
    slot->kind = kind;
    slot->flags = 0;
    slot->status = ZBKGLOAD_OK;
    slot->hash = hash;
    osSetEvent(sKick);
    return true;
}

// A destination for `size` bytes: the caller's (checked) or a new block.
void *Destination(void *dest, std::uint32_t size) {
    if (dest) return zkHeapGetBlockSize(dest) < size ? nullptr : dest;
    return zEnsureAlloc(size, "pcBkgload", __LINE__, "EnsureAllocBkg", 1);
}

void Complete(ZBkgLoadRequest &slot) {
    if (slot.status != ZBKGLOAD_OK && !(slot.kind & kCallerBlock)) {
        zkHeapFree(slot.dest);
        slot.dest = nullptr;
    }
    if (slot.status == ZBKGLOAD_OK && (slot.kind & 0xFF) == kKindPackage) {
        // Named after the request, not the file it was read from: a package
        // read out of its parent's file is still itself.
        if (!zFixupPackage(slot.name, slot.kind, slot.dest, slot.size)) {
            slot.status = ZBKGLOAD_EMPTY;
            if (!(slot.kind & kCallerBlock)) slot.dest = nullptr; // the fix-up freed it
        }
    }
    if ((slot.kind & 0xFF) == kKindPackage)
        if (char *dot = std::strrchr(slot.name, '.')) *dot = 0;
    Raise(slot.event, slot.name, slot.status, slot.hash);
    slot.kind = kFree;
}

// Reads the slot's file; the loader mutex is held on entry and released
// before the transfer. Returns with the mutex released.
void Serve(ZBkgLoadRequest &slot) {
    FILE *f = nullptr;
    if (!zOpenFile(slot.path, &f, nullptr, 0, 0)) {
        zkPrintf("  > zKernelWorkerThread: could not open file '%s' for bkg load\n", slot.path);
        slot.status = ZBKGLOAD_NOT_OPENED;
        osUnlockMutex(sMutex);
        return;
    }
    if (slot.size == 0) {
        const long length = zStreamLength(f);
        slot.size = length > 0 ? static_cast<std::uint32_t>(length) : 0;
    }
    const unsigned int usable = zkHeapGetBlockSize(slot.dest);
    if (usable < slot.size) {
        zkPrintf("zKernelWorkerThread: Load data area too small %d < %d\n", static_cast<int>(usable),
                 static_cast<int>(slot.size));
        slot.status = ZBKGLOAD_TOO_SMALL;
        osUnlockMutex(sMutex);
        std::fclose(f);
        return;
    }
    std::fseek(f, static_cast<long>(slot.offset), SEEK_SET);
    auto *dest = static_cast<std::uint8_t *>(slot.dest);
    const std::uint32_t size = slot.size;
    osUnlockMutex(sMutex);

    const std::uint32_t limit = sLimit.load();
    const std::int64_t perSecond = zkTicksPerSecond > 0 ? zkTicksPerSecond : 1;
    const std::int64_t ticksPerKB = limit ? (perSecond / limit) * 1024 : 0;
    const std::int64_t start = zkGetTicks();
    std::uint32_t done = 0;
    bool cancelled = false;
    while (done < size && !sQuit.load()) {
        const std::uint32_t chunk = size - done < ZBKGLOAD_CHUNK ? size - done : ZBKGLOAD_CHUNK;
        const std::size_t got = std::fread(dest + done, 1, chunk, f);
        if (ZBkgChunkObserver observer = sObserver.load()) observer(slot.name, static_cast<int>(got));
        if (got == 0) {
            // The file ended early: what could not be read stays cleared.
            std::memset(dest + done, 0, size - done);
            break;
        }
        done += static_cast<std::uint32_t>(got);
        const std::int64_t target = static_cast<std::int64_t>(done >> 10) * ticksPerKB;
        // Ahead of the limit: wait until the budget catches up. The wait
        // ends early for a cancel or shutdown, so neither has to sit out a
        // long wait at a low limit.
        for (;;) {
            const std::int64_t elapsed = zkGetElapsedTicks(start, zkGetTicks());
            if (target <= elapsed || sQuit.load()) break;
            // The cancel flag is written under the loader mutex and read
            // here without it.
            if (__atomic_load_n(&slot.flags, __ATOMIC_ACQUIRE) & kCancel) {
                zkPrintf("  > zKernelWorkerThread: cancelled bkg load for '%s'\n", slot.path);
                Lock lock;
                slot.status = ZBKGLOAD_CANCELLED;
                cancelled = true;
                break;
            }
            const std::int64_t ms = (target - elapsed) * 1000 / perSecond;
            if (ms > 0)
                osWaitEvent(sWake, static_cast<std::uint32_t>(ms));
            else
                zkSleep(0);
        }
        if (cancelled) break;
    }
    std::fclose(f);
    // Stopped by shutdown before the end: the data is incomplete, so it is
    // not reported as loaded.
    if (!cancelled && done < size && sQuit.load()) {
        Lock lock;
        slot.status = ZBKGLOAD_CANCELLED;
    }
}

unsigned WorkerThread(void *) {
    sRunning = 1;
    while (!sQuit.load()) {
        osWaitEvent(sKick, OS_INFINITE);
        for (;;) {
            if (sQuit.load()) break;
            osLockMutex(sMutex);
            ZBkgLoadRequest *slot = nullptr;
            for (auto &s : sSlots)
                if (s.kind != kFree) {
                    slot = &s;
                    break;
                }
            if (!slot) {
                osUnlockMutex(sMutex);
                break;
            }
            Serve(*slot); // releases the mutex
            osLockMutex(sMutex);
            Complete(*slot);
            osUnlockMutex(sMutex);
        }
    }
    sRunning = 0;
    return 0;
}

} // namespace

void zSetBkgLoadChunkObserver(ZBkgChunkObserver observer) { sObserver = observer; }

int zStartWorkerThread() {
    if (sThread) return 1;
    for (auto &s : sSlots) {
        std::memset(&s, 0, sizeof s);
        s.kind = kFree;
    }
    sQuit = 0;
    sRunning = 0;
    sMutex = osCreateMutex();
    sKick = osCreateEvent(0, 0, "ZarnelKickWorkerThread");
    sWake = osCreateEvent(0, 0, "ZarnelWakeWorkerThread");
    sThread = sMutex && sKick && sWake ? osCreateThread(WorkerThread, nullptr, "zKernelWorker") : nullptr;
    if (!sThread) {
        zkPrintf("zStartWorkerThread: *** ERROR *** could not start the worker thread\n");
        osDestroyEvent(sKick);
        osDestroyEvent(sWake);
        osDestroyMutex(sMutex);
        sKick = sWake = nullptr;
        sMutex = nullptr;
        return 1;
    }
    osSetThreadPriorityHighest(sThread);
    return 1;
}

int zKernelShutdownBkgLoad() {
    if (!sThread) return 0;
    sQuit = 1;
    zkPrintf("zKernelShutdownBkgLoad: stopping worker thread...\n");
    osSetEvent(sKick);
    osSetEvent(sWake);
    osJoinThread(sThread);
    sThread = nullptr;
    zkPrintf("zKernelShutdownBkgLoad: worker thread stopped\n");
    // Requests still queued never started; give back the blocks the loader
    // allocated for them.
    for (auto &s : sSlots) {
        if (s.kind != kFree && !(s.kind & kCallerBlock)) zkHeapFree(s.dest);
        s.kind = kFree;
    }
    osDestroyEvent(sKick);
    osDestroyEvent(sWake);
    sKick = sWake = nullptr;
    osDestroyMutex(sMutex);
    sMutex = nullptr;
    return 1;
}

void *LoadSingleFileBkg(const char *path, void *dest, int *size, const char *event, int kind, std::uint32_t nameHash) {
    if (!path) return nullptr;
    std::uint32_t length = 0;
    void *block = dest;
    if (size || !dest) {
        FILE *f = nullptr;
        if (!zOpenFile(path, &f, nullptr, 0, 0)) {
            zkPrintf("LoadSingleFileBkg: *** Could not load file '%s' ***\n", path);
            return nullptr;
        }
        const long measured = zStreamLength(f);
        std::fclose(f);
        if (measured < 0) {
            zkPrintf("LoadSingleFileBkg: *** Could not load file '%s' ***\n", path);
            return nullptr;
        }
        length = static_cast<std::uint32_t>(measured);
        if (!dest) {
            block = zEnsureAlloc(length, "pcBkgload", __LINE__, "EnsureAllocBkg", 1);
            if (!block) return nullptr;
        }
    }
    // A block the requester gave stays the requester's whatever happens.
    kind = dest ? (kind | kCallerBlock) : (kind & ~kCallerBlock);
    if (!Queue("LoadSingleFileBkg", path, path, event, 0, length, block, kind, nameHash)) {
        if (!dest) zkHeapFree(block);
        return nullptr;
    }
    if (size) *size = static_cast<int>(length);
    return block;
}

void *zkLoadFileBkg(ZPackage *package, const char *name, void *dest, int *size, ZTagList *tags, const char *event) {
    if (!name) return nullptr;
    const std::uint32_t hash = zkStringCRC(name);
    if (!package) return LoadSingleFileBkg(name, dest, size, event, 0, hash);
    ZPackageEntry *entry = zkFindPackageEntry(package, hash);
    if (!entry) {
        zkPrintf("Could not find '%s' in package\n", name);
        return nullptr;
    }
    if (size) *size = static_cast<int>(entry->size);
    if (tags) *tags = zPackageEntryTags(package, entry);
    if (package->id & ZPACKAGE_RESIDENT) {
        Raise(event ? event : "", name, ZBKGLOAD_OK, hash);
        return zPackageResidentData(package, entry);
    }
    void *block = Destination(dest, entry->size);
    if (!block) return nullptr;
    char path[ZPATH_MAX];
    const int kind = dest ? kCallerBlock : 0;
    if (!zJoinPath(path, package->name, ".pc") ||
        !Queue("zkLoadFileBkg", path, name, event, entry->start * package->alignment, entry->size, block, kind, hash)) {
        if (!dest) zkHeapFree(block);
        return nullptr;
    }
    std::printf("zkLoadFileBkg: queued load request to load %s (%d bytes) to 0x%x\n", name,
                static_cast<int>(entry->size), zkHeapRef(block));
    return block;
}

void *zkLoadPackageBkg(ZPackage *parent, const char *name, const char *event, int *size, void *dest) {
    if (!name) return nullptr;
    const std::uint32_t hash = zkStringCRC(name);
    char path[ZPATH_MAX];
    if (!zJoinPath(path, name, ".pc")) return nullptr;
    const int kind = dest ? (kKindPackage | kCallerBlock) : kKindPackage;
    if (!parent) return LoadSingleFileBkg(path, dest, size, event, kind, hash);

    ZPackageEntry *entry = zkFindPackageEntry(parent, zkStringCRC(path));
    if (!entry) {
        zkPrintf("Could not find '%s' in package\n", path);
        return nullptr;
    }
    if (size) *size = static_cast<int>(entry->size);
    if (parent->id & ZPACKAGE_RESIDENT) {
        // Inside a resident parent the package is made resident where it
        // lies; it stays part of the parent's block.
        void *image = zPackageResidentData(parent, entry);
        ZPackage *package = zFixupPackage(name, 0x100, image, entry->size);
        Raise(event ? event : "", name, package ? ZBKGLOAD_OK : ZBKGLOAD_EMPTY, hash);
        return package;
    }
    void *block = Destination(dest, entry->size);
    if (!block) return nullptr;
    char parentPath[ZPATH_MAX];
    if (!zJoinPath(parentPath, parent->name, ".pc") ||
        !Queue("zkLoadPackageBkg", parentPath, name, event, entry->start * parent->alignment, entry->size, block,
               kind, hash)) {
        if (!dest) zkHeapFree(block);
        return nullptr;
    }
    return block;
}

int zkCancelLoadBkg(void *dest) {
    if (!dest || !sMutex) return 0;
    Lock lock;
    for (auto &s : sSlots)
        if (s.kind != kFree && (s.kind & 0xFF) == kKindPackage && s.dest == dest) {
            __atomic_fetch_or(&s.flags, kCancel, __ATOMIC_RELEASE);
            osSetEvent(sWake);
            return 1;
        }
    return 0;
}

void zkSetBkgLoadRate(int kbPerSecond) {
    sLimit = kbPerSecond > 0 ? static_cast<std::uint32_t>(kbPerSecond) * 1024u : 0u;
}

int zkGetBkgLoadPending() {
    if (!sMutex) return 0;
    Lock lock;
    int n = 0;
    for (auto &s : sSlots) n += s.kind != kFree;
    return n;
}

int zkGetDateTime(std::uint8_t out[6]) {
    OSLocalTime t;
    osGetLocalTime(&t);
    out[0] = static_cast<std::uint8_t>(t.second);
    out[1] = static_cast<std::uint8_t>(t.minute);
    out[2] = static_cast<std::uint8_t>(t.hour);
    out[3] = static_cast<std::uint8_t>(t.day);
    out[4] = static_cast<std::uint8_t>(t.month);
    out[5] = static_cast<std::uint8_t>(t.year % 100);
    return 1;
}

int zkGetLastErrorText(char *buffer) {
    const int code = errno;
    if (buffer) {
        std::strncpy(buffer, std::strerror(code), 255);
        buffer[255] = 0;
    }
    return code;
}

void zkEmptyHook(int) {}
