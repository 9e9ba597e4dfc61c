// The heap's owner names, its reports (leaks, dump), retired heaps and dated
// file names.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/kernel/heap_internal.h"
#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

const char* const zHeapCategoryNames[12] = {"External", "User",       "zActor", "zDisplay", "zGUI",    "zInput",
                                            "zKernel",  "zMaths",     "zCollision", "zSound", "tCamera", "tEffects"};

namespace {
// Owner names are kept by pointer; a header holds a 32-bit handle into this
// table. Owners are static texts, so the table stays small.
constexpr uint32_t kOwnerSlots = 4096;
constexpr uint32_t kOwnerHandleBase = 0x10000;
const char* gOwners[kOwnerSlots];
bool gOwnerTableFullLogged = false;

// A heap that was shut down keeps its memory mapped and is never handed out
// again: objects the C++ runtime made in it while the engine ran can still be
// read and destroyed after zarShutdown, and their frees are ignored.
struct Retired {
  uint8_t* raw;
  size_t reserved;  // 0: a caller's buffer
  uint32_t size;
};
constexpr int kMaxRetired = 64;
Retired gRetired[kMaxRetired];
int gRetiredCount = 0;
}  // namespace

ZHEAP_UNCHECKED uint32_t zHeapOwnerHandle(const char* owner) {
  if (owner == ZHEAP_OWNER_DEFAULT) return kOwnerDefault;
  if (!owner) return 0;
  uint32_t h = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(owner) >> 3) * 2654435761u) % kOwnerSlots;
  for (uint32_t i = 0; i < kOwnerSlots; ++i) {
    uint32_t slot = (h + i) % kOwnerSlots;
    if (gOwners[slot] == owner) return kOwnerHandleBase + slot;
    if (!gOwners[slot]) {
      gOwners[slot] = owner;
      return kOwnerHandleBase + slot;
    }
  }
  if (!gOwnerTableFullLogged) {
    gOwnerTableFullLogged = true;
    zkPrintf("zkHeapAllocDebug: owner table full, further owners are shown as 'Default'\n");
  }
  return kOwnerDefault;
}

ZHEAP_UNCHECKED const char* zHeapOwnerName(uint32_t handle) {
  if (handle == kOwnerDefault) return ZHEAP_OWNER_DEFAULT;
  if (handle >= kOwnerHandleBase && handle < kOwnerHandleBase + kOwnerSlots) return gOwners[handle - kOwnerHandleBase];
  return nullptr;
}

ZHEAP_UNCHECKED bool zHeapInRetiredRange(const void* p) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  for (int i = 0; i < gRetiredCount; ++i) {
    const Retired& r = gRetired[i];
    size_t extent = r.reserved ? r.reserved : r.size + 64u;
    if (q >= r.raw && q < r.raw + extent) return true;
  }
  return false;
}

ZHEAP_UNCHECKED void zHeapRetire(uint8_t* raw, size_t reserved, uint32_t size) {
  if (gRetiredCount == kMaxRetired) {
    // Give the oldest range back for good; stale pointers into it are that old.
    if (gRetired[0].reserved) {
      // What the system maps there next starts with clean shadow.
      ZHEAP_UNPOISON(gRetired[0].raw, gRetired[0].reserved);
      osReleaseMemory(gRetired[0].raw, gRetired[0].reserved);
    }
    std::memmove(gRetired, gRetired + 1, sizeof(Retired) * (kMaxRetired - 1));
    --gRetiredCount;
  }
  gRetired[gRetiredCount++] = Retired{raw, reserved, size};
}

ZHEAP_UNCHECKED static const char* ownerText(uint32_t handle) {
  const char* o = zHeapOwnerName(handle);
  if (o == ZHEAP_OWNER_DEFAULT) return "Default";
  return o ? o : "";
}

// The report comes after the log has closed, so it reaches no log file; leaks
// are echoed on stderr as well, where whoever ran the program sees them.
static void leakLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void leakLine(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  zkPrintf("%s", line);
  std::fputs(line, stderr);
}

ZHEAP_UNCHECKED void zHeapLeakReport() {
  ZHeapBlock* s = &zHeap.usedList;
  if (heapBlock(s->listNext) == s) {
    zkPrintf("Heap is clean (usage peaked at %d Kb).\n", static_cast<int>(zHeap.peak >> 10));
    return;
  }
  leakLine("\nMemory leaks detected!\n");
  for (ZHeapBlock* b = heapBlock(s->listNext); b != s; b = heapBlock(b->listNext)) {
    const char* kind = (b->flags & ZHEAPFLAG_MALLOC) ? "Malloc" : (b->flags & ZHEAPFLAG_NEW) ? "New" : "";
    unsigned cat = b->flags & 0xFF;
    const char* catName = cat < 12 ? zHeapCategoryNames[cat] : "Unknown";
    char bytes[32];
    uint32_t usable = b->size - 32u;
    // The report shows the block's first bytes, slack included: the block
    // is left behind at shutdown anyway.
    ZHEAP_UNPOISON(dataOf(b), usable);
    zkCopyPrintable(dataOf(b), usable < 31 ? usable : 31, bytes, sizeof bytes);
    leakLine("%s 0x%08x, %8d bytes [%s %s in %s] '%s'\n", "", static_cast<unsigned>(b->offset + 32),
             static_cast<int>(usable), ownerText(b->owner), kind, catName, bytes);
  }
  leakLine("Heap usage peaked at %d Kb.\n", static_cast<int>(zHeap.peak >> 10));
}

ZHEAP_UNCHECKED void zkHeapDump() {
  std::lock_guard<std::recursive_mutex> l(zHeapLock);
  if (!zHeap.size) return;
  ZHeapBlock* first = reinterpret_cast<ZHeapBlock*>(zHeap.start);
  ZHeapBlock* b = first;
  do {
    if (b->inUse) {
      uint32_t runStart = static_cast<uint32_t>(b->offset + 32);
      uint32_t total = 0;
      do {
        total += b->size;
        b = heapBlock(b->addrNext);
      } while (b != first && b->inUse);
      zkPrintf("0x%08x, %6d Kb (%10d bytes) USED\n", runStart, static_cast<int>(total >> 10),
               static_cast<int>(total));
    } else {
      zkPrintf("0x%08x, %6d Kb (%10d bytes)      FREE\n", static_cast<unsigned>(b->offset + 32),
               static_cast<int>(b->size >> 10), static_cast<int>(b->size));
      b = heapBlock(b->addrNext);
    }
  } while (b != first);
}

ZHEAP_UNCHECKED void zkShowHeap(int) {}

ZHEAP_UNCHECKED char* zkMakeDatedFileName(char* out, const char* prefix, const char* suffix) {
  OSLocalTime t;
  osGetLocalTime(&t);
  std::sprintf(out, "%s%05d_%02d%02d_%02d%02d%02d%s", prefix ? prefix : "",
               static_cast<int>(zkGetDisplayFrameCounter()), t.hour, t.minute, t.day, t.month, t.year % 100,
               suffix ? suffix : "");
  return out;
}
