// The engine heap: one block of memory carved into blocks with 32-byte
// headers; small requests first-fit from the bottom, large ones from the top.
#include <cstdlib>
#include <cstring>

#include "engine/kernel/heap_internal.h"
#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

// Manages one contiguous range of memory as adjacent blocks under a single lock. Each block is
// linked twice: into a ring that follows addresses across the whole heap, and into either the free
// or the used list, both circular around a sentinel in zHeap. Allocation searches the free list,
// splits the block it finds and moves the allocated part to the used list; freeing moves it back
// and merges it with free ring neighbours. zInitHeap has to run first for this to apply: without a
// heap, requests go to the standard allocator with the same header in front.
ZHeapState zHeap;
// Recursive, because locked functions call one another: zkHeapFreeByOwner calls zkHeapFree, and
// zkHeapRealloc calls both the allocator and zkHeapFree.
std::recursive_mutex zHeapLock;
ZkHeapExtent zkHeapExtent = {nullptr, 0};

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

ZHEAP_UNCHECKED ZHeapBlock* firstBlock() { return reinterpret_cast<ZHeapBlock*>(zHeap.start); }
// The ring wraps, so the last block's successor is the first block. Merging code has to test for
// this, or it would join two blocks from opposite ends of the heap.
ZHEAP_UNCHECKED bool isFirst(const ZHeapBlock* b) { return b->offset == 0; }
ZHEAP_UNCHECKED ZHeapBlock* next(const ZHeapBlock* b) { return heapBlock(b->listNext); }
ZHEAP_UNCHECKED ZHeapBlock* prev(const ZHeapBlock* b) { return heapBlock(b->listPrev); }
ZHEAP_UNCHECKED ZHeapBlock* addrNext(const ZHeapBlock* b) { return heapBlock(b->addrNext); }
ZHEAP_UNCHECKED ZHeapBlock* addrPrev(const ZHeapBlock* b) { return heapBlock(b->addrPrev); }

// Headers are written whole only through here: a header is closed to callers.
ZHEAP_UNCHECKED void clearHeader(ZHeapBlock* b) {
  ZHEAP_UNPOISON(b, sizeof *b);
  std::memset(b, 0, sizeof *b);
  ZHEAP_POISON(b, sizeof *b);
}

// A used block: the caller's `size` bytes open, its header and the slack
// after the request closed.
ZHEAP_UNCHECKED void markUsed(ZHeapBlock* b, uint32_t size) {
  ZHEAP_POISON(b, b->size);
  ZHEAP_UNPOISON(dataOf(b), size);
}

// An empty list is a sentinel pointing at itself, which spares insertion and removal any null
// case.
ZHEAP_UNCHECKED void listInit(ZHeapBlock* sentinel) {
  uint32_t r = heapRef(sentinel);
  sentinel->listNext = sentinel->listPrev = r;
}

ZHEAP_UNCHECKED void listInsertAfter(ZHeapBlock* b, ZHeapBlock* after) {
  ZHeapBlock* n = next(after);
  b->listPrev = heapRef(after);
  b->listNext = heapRef(n);
  n->listPrev = heapRef(b);
  after->listNext = heapRef(b);
}

ZHEAP_UNCHECKED void listInsertBefore(ZHeapBlock* b, ZHeapBlock* before) { listInsertAfter(b, prev(before)); }

ZHEAP_UNCHECKED void listRemove(ZHeapBlock* b) {
  prev(b)->listNext = b->listNext;
  next(b)->listPrev = b->listPrev;
  b->listNext = b->listPrev = kRefNone;
}

ZHEAP_UNCHECKED void freeInsertByAddress(ZHeapBlock* b) {
  ZHeapBlock* s = &zHeap.freeList;
  // When no free block lies higher, the walk ends at the sentinel, and inserting before it appends
  // b to the list.
  ZHeapBlock* p = next(s);
  while (p != s && p->offset < b->offset) p = next(p);
  listInsertBefore(b, p);
}

// Links b into the address ring right after a.
ZHEAP_UNCHECKED void ringInsertAfter(ZHeapBlock* b, ZHeapBlock* a) {
  ZHeapBlock* n = addrNext(a);
  b->addrPrev = heapRef(a);
  b->addrNext = heapRef(n);
  n->addrPrev = heapRef(b);
  a->addrNext = heapRef(b);
}

ZHEAP_UNCHECKED void ringRemove(ZHeapBlock* b) {
  addrPrev(b)->addrNext = b->addrNext;
  addrNext(b)->addrPrev = b->addrPrev;
}

// a absorbs its address successor b (both free).
ZHEAP_UNCHECKED void absorb(ZHeapBlock* a, ZHeapBlock* b) {
  // b has to be on a list already, since it is unlinked here. Its header is left behind as plain
  // bytes inside a.
  a->size += b->size;
  listRemove(b);
  ringRemove(b);
}

ZHEAP_UNCHECKED void countUsed(uint32_t bytes) {
  zHeap.used += bytes;
  if (zHeap.used > zHeap.peak) zHeap.peak = zHeap.used;
}

ZHEAP_UNCHECKED uint32_t largestFree() {
  uint32_t best = 0;
  for (ZHeapBlock* b = next(&zHeap.freeList); b != &zHeap.freeList; b = next(b))
    if (b->size > best) best = b->size;
  return best;
}

ZHEAP_UNCHECKED void* fallbackAlloc(uint32_t need, unsigned short flags) {
  ZHeapBlock* b = static_cast<ZHeapBlock*>(std::malloc(need));
  if (!b) return nullptr;
  std::memset(b, 0, sizeof *b);
  b->size = need;
  b->inUse = 1;
  b->flags = flags;
  b->owner = kOwnerDefault;
  // Marks the block as one from the standard allocator; zkHeapFree looks for this value before it
  // calls std::free.
  b->addrNext = kRefNone;
  return dataOf(b);
}

// Puts a freshly used block into the used list, keeping address order where it can.
ZHEAP_UNCHECKED void linkUsed(ZHeapBlock* b, bool large) {
  ZHeapBlock* s = &zHeap.usedList;
  if (isFirst(b)) {
    listInsertAfter(b, s);
    return;
  }
  if (!large) {
    ZHeapBlock* p = addrPrev(b);
    if (p->inUse) {
      listInsertAfter(b, p);
      return;
    }
  } else {
    // A large block comes from the top end of a free one, so its successor is in use or is the
    // heap's first block. In the second case the top block lands ahead of the first one, so
    // nothing may rely on the used list being sorted by offset.
    ZHeapBlock* n = addrNext(b);
    if (n->inUse) {
      listInsertBefore(b, n);
      return;
    }
    // The successor is the heap's first block and still free: the block goes
    // in front of everything, where the first block would stand.
    listInsertAfter(b, s);
    return;
  }
  listInsertBefore(b, s);
}
}  // namespace

// ---------------------------------------------------------------------------

ZHEAP_UNCHECKED void zResetHeap() {
  Lock l(zHeapLock);
  listInit(&zHeap.freeList);
  listInit(&zHeap.usedList);
  zHeap.used = zHeap.peak = 0;
  zHeap.ownerTop = 0;
  zHeap.ownerStack[0] = ZHEAP_OWNER_DEFAULT;
  // Everything allocated so far is forgotten without being freed, and old pointers become invalid.
  // The whole range turns into one free block that is its own ring neighbour.
  if (!zHeap.size) return;
  ZHEAP_POISON(zHeap.start, zHeap.size);
  ZHeapBlock* f = firstBlock();
  clearHeader(f);
  f->offset = 0;
  f->size = zHeap.size;
  f->addrNext = f->addrPrev = heapRef(f);
  f->owner = kOwnerDefault;
  listInsertAfter(f, &zHeap.freeList);
}

ZHEAP_UNCHECKED int zInitHeap(void* buffer, unsigned int size) {
  Lock l(zHeapLock);
  size = (size + 63u) & ~63u;
  // Too small for a heap: refused before anything is reserved.
  if (size < 128) return 0;
  uint8_t* raw = static_cast<uint8_t*>(buffer);
  // Stays 0 for a caller's buffer, which is how zShutdownHeap tells it from reserved memory.
  size_t reserved = 0;
  if (!raw) {
    raw = static_cast<uint8_t*>(osReserveMemory(size));
    reserved = size;
  }
  if (!raw) return 0;
  zkPrintf("zInitHeap: Allocated %d Kb %s heap at 0x%08x\n", static_cast<int>(size >> 10),
           reserved ? "DYNAMIC" : "STATIC", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(raw)));
  uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63));
  // A caller's buffer that is not aligned loses the slack at its end rather
  // than being written past.
  uint32_t slack = static_cast<uint32_t>(aligned - raw);
  zHeap.rawStart = raw;
  zHeap.start = aligned;
  // Aligning skips at most 63 bytes, so giving up 64 keeps the end inside and the size a multiple
  // of 64: with 48 bytes skipped, 1024 becomes 960 and the heap ends at byte 1008.
  zHeap.size = slack ? (size - 64) : size;
  zHeap.reservedSize = reserved;
  zkHeapExtent = {zHeap.start, zHeap.size};
  zResetHeap();
  return 1;
}

ZHEAP_UNCHECKED void zShutdownHeap() {
  Lock l(zHeapLock);
  if (!zHeap.size) return;
  void zHeapLeakReport();
  // The report has to come first, while the lists still describe the blocks.
  zHeapLeakReport();
  // A caller's buffer is the caller's again.
  if (!zHeap.reservedSize) ZHEAP_UNPOISON(zHeap.rawStart, size_t(zHeap.start - zHeap.rawStart) + zHeap.size);
  zHeapRetire(zHeap.rawStart, zHeap.reservedSize, zHeap.size);
  zHeap.rawStart = zHeap.start = nullptr;
  // A size of 0 sends later allocations to the standard allocator.
  zHeap.size = 0;
  zkHeapExtent = {nullptr, 0};
  zHeap.reservedSize = 0;
  zHeap.used = 0;
  listInit(&zHeap.freeList);
  listInit(&zHeap.usedList);
  zHeap.ownerTop = 0;
}

ZHEAP_UNCHECKED void* zkHeapAllocDebug(unsigned int size, const char* file, int line, unsigned short flags, const char* owner) {
  // Leaves room for the rounding and the header, so that neither sum below can wrap.
  if (size > 0xFFFFFFFFu - 127u) return nullptr;
  // 100 bytes are padded to 128 and need 160 with the header. A request for 0 bytes still gets a
  // block, consisting of the header alone.
  uint32_t padded = (size + 63u) & ~63u;
  uint32_t need = padded + 32u;
  Lock l(zHeapLock);
  if (!zHeap.size) return fallbackAlloc(need, flags);

  // The padded size decides: with a threshold of 1024, a request for 1000 bytes counts as large.
  bool large = padded >= zHeap.threshold;
  ZHeapBlock* s = &zHeap.freeList;
  ZHeapBlock* found = nullptr;
  if (!large) {
    for (ZHeapBlock* b = next(s); b != s; b = next(b))
      if (b->size >= need) {
        found = b;
        break;
      }
  } else {
    // The free list is in address order, so walking it backwards finds the highest block that
    // fits.
    for (ZHeapBlock* b = prev(s); b != s; b = prev(b))
      if (b->size >= need) {
        found = b;
        break;
      }
  }
  if (!found) {
    // This total can be spread over several blocks, so the largest single one is reported beside
    // it.
    uint32_t avail = zHeap.size - zHeap.used - 32u;
    uint32_t biggest = largestFree();
    uint32_t maxUsable = biggest >= 32 ? biggest - 32u : 0;
    zkPrintf("%s(%d) : zkHeapAllocDebug: Out of memory (wanted %d bytes)\n", file ? file : "", line,
             static_cast<int>(padded));
    zkPrintf("zkHeapAllocDebug: (only %d bytes available: %d more required, max %d bytes (%d short)) ***\n",
             static_cast<int>(avail), static_cast<int>(padded - avail), static_cast<int>(maxUsable),
             static_cast<int>(padded - maxUsable));
    return nullptr;
  }

  uint32_t ownerHandle = zHeapOwnerHandle(owner);
  ZHeapBlock* block = found;
  // A remainder of 32 bytes or less could hold no data, so the block keeps it: a need of 160 taken
  // from 192 uses all 192, while 224 leaves a free block of 64.
  if (found->size - need > 32u) {
    if (!large) {
      ZHeapBlock* rest = reinterpret_cast<ZHeapBlock*>(reinterpret_cast<uint8_t*>(found) + need);
      clearHeader(rest);
      rest->offset = found->offset + static_cast<int32_t>(need);
      rest->size = found->size - need;
      rest->owner = ownerHandle;
      found->size = need;
      ringInsertAfter(rest, found);
      listInsertAfter(rest, found);  // right behind found: still address order
      ZHeapBlock* after = addrNext(rest);
      if (!after->inUse && !isFirst(after)) absorb(rest, after);
    } else {
      ZHeapBlock* top = reinterpret_cast<ZHeapBlock*>(reinterpret_cast<uint8_t*>(found) + found->size - need);
      clearHeader(top);
      top->offset = found->offset + static_cast<int32_t>(found->size - need);
      top->size = need;
      ringInsertAfter(top, found);
      // Reduced only now, because the address and offset of top are computed from the old size:
      // 1056 bytes out of a 4096-byte block at offset 0 start at 3040, and the free part keeps
      // 3040.
      found->size -= need;
      found->flags = 0;
      found->owner = ownerHandle;
      // The shrunken block keeps its place in the free list; the new header is
      // the allocation.
      block = top;
      // Put on the free list for a moment, so that the listRemove below serves both kinds of split
      // and the unsplit block alike.
      listInsertAfter(block, found);
    }
  }
  // Counts the real block size, with header and any kept remainder, since zkHeapFree subtracts the
  // same figure.
  countUsed(block->size);
  listRemove(block);
  block->owner = ownerHandle;
  block->inUse = 1;
  block->flags = flags;
  linkUsed(block, large);
  markUsed(block, size);
  return dataOf(block);
}

ZHEAP_UNCHECKED void* zkHeapAlloc(unsigned int size, const char* file, int line, unsigned short flags) {
  return zkHeapAllocDebug(size, file, line, flags, zkHeapGetOwner());
}

ZHEAP_UNCHECKED void* zkHeapAllocFillDebug(unsigned int size, int fill, const char* file, int line, unsigned short flags,
                           const char* owner) {
  void* p = zkHeapAllocDebug(size, file, line, flags, owner);
  if (p) std::memset(p, fill, size);
  return p;
}

ZHEAP_UNCHECKED void* zkHeapAllocFill(unsigned int size, int fill, const char* file, int line, unsigned short flags) {
  return zkHeapAllocFillDebug(size, fill, file, line, flags, zkHeapGetOwner());
}

ZHEAP_UNCHECKED void zkHeapFree(void* data) {
  if (!data) return;
  Lock l(zHeapLock);
  if (!inHeap(data)) {
    // Memory of a heap that is gone is never touched again; anything else
    // outside the heap came from the standard allocator before the heap existed.
    if (zHeapInRetiredRange(data)) return;
    ZHeapBlock* h = headerOf(data);
    if (h->addrNext == kRefNone) std::free(h);
    return;
  }
  ZHeapBlock* b = headerOf(data);
  ZHEAP_POISON(b, b->size);
  zHeap.used -= b->size;
  listRemove(b);
  b->inUse = 0;
  // Has to be on the free list before the merges, because absorb unlinks the block it swallows.
  freeInsertByAddress(b);
  if (!isFirst(b)) {
    ZHeapBlock* p = addrPrev(b);
    if (!p->inUse) {
      absorb(p, b);
      // The predecessor now stands for both, so the forward merge below extends the joined block.
      b = p;
    }
  }
  ZHeapBlock* n = addrNext(b);
  if (!isFirst(n) && !n->inUse) absorb(b, n);
}

ZHEAP_UNCHECKED void zkHeapFreeBlock(void* data) { zkHeapFree(data); }

ZHEAP_UNCHECKED void* zkHeapRealloc(void* data, unsigned int size) {
  if (!data) return zkHeapAllocDebug(size, "heap", 1119, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL, zkHeapGetOwner());
  // Size 0 frees the block and returns null, so null does not signal a failure here.
  if (size == 0) {
    zkHeapFree(data);
    return nullptr;
  }
  if (size > 0xFFFFFFFFu - 127u) return nullptr;
  uint32_t padded = (size + 63u) & ~63u;
  uint32_t need = padded + 32u;
  Lock l(zHeapLock);
  if (!inHeap(data)) {
    if (zHeapInRetiredRange(data)) return nullptr;
    ZHeapBlock* h = headerOf(data);
    // The header travels with the contents, so the mark of a standard-allocator block survives and
    // only the size needs updating. On failure the old block remains valid.
    ZHeapBlock* r = static_cast<ZHeapBlock*>(std::realloc(h, need));
    if (!r) return nullptr;
    r->size = need;
    return dataOf(r);
  }
  ZHeapBlock* b = headerOf(data);
  // A block that is already big enough stays in place and keeps its full size; shrinking gives
  // nothing back to the heap.
  if (b->size >= need) {
    markUsed(b, size);
    return data;
  }
  ZHeapBlock* n = addrNext(b);
  uint32_t missing = need - b->size;
  if (!isFirst(n) && !n->inUse && n->size >= missing) {
    uint32_t combined = b->size + n->size;
    uint32_t growth;
    // Follows the allocator's split rule. Growing a 96-byte block to 200 bytes needs 288; with a
    // free successor of 256 the two make 352, so 64 stay free and the block grows by 192.
    if (combined - need <= 32u) {
      growth = n->size;
      listRemove(n);
      ringRemove(n);
      b->size = combined;
    } else {
      ZHeapBlock* rest = reinterpret_cast<ZHeapBlock*>(reinterpret_cast<uint8_t*>(b) + need);
      uint32_t restSize = combined - need;
      // Remembered before n is unlinked: the remainder takes the place of n behind it, which keeps
      // the free list in address order.
      ZHeapBlock* fp = prev(n);
      ZHeapBlock* nn = addrNext(n);
      listRemove(n);
      ringRemove(n);
      clearHeader(rest);  // may overlap the old header of n: read first
      rest->offset = b->offset + static_cast<int32_t>(need);
      rest->size = restSize;
      rest->owner = 0;
      listInsertAfter(rest, fp);
      ringInsertAfter(rest, b);
      (void)nn;
      growth = need - b->size;
      b->size = need;
    }
    countUsed(growth);
    markUsed(b, size);
    return data;
  }
  // The copy keeps the flags and owner of the old block, not those of the current caller. If it
  // cannot be allocated, the old block is left as it was.
  void* fresh = zkHeapAllocDebug(size, "heap", 1240, b->flags, zHeapOwnerName(b->owner));
  if (!fresh) return nullptr;
  // Past the new size nothing is kept (the new block's slack is closed).
  const uint32_t keep = b->size - 32u < size ? b->size - 32u : size;
  // The copy may reach past the bytes last requested, into slack that is still closed.
  ZHEAP_UNPOISON(data, keep);
  std::memcpy(fresh, data, keep);
  zkHeapFree(data);
  return fresh;
}

// A caller told the block's size may use all of it: the slack is opened.
ZHEAP_UNCHECKED unsigned int zkHeapGetBlockSize(const void* data) {
  if (!data) return 0;
  // Can exceed the request: 100 bytes report 128, or 160 when an unsplit remainder was kept.
  const unsigned int size = headerOf(data)->size - 32u;
  if (ZHEAP_POISONING && inHeap(data) && headerOf(data)->inUse) ZHEAP_UNPOISON(data, size);
  return size;
}

ZHEAP_UNCHECKED int zkHeapGetPointerStatus(const void* data) {
  Lock l(zHeapLock);
  if (!data || !inHeap(data)) return 0;
  // Gives 1 for a used block and -1 for a free one. The header is read directly in front of the
  // address, so it has to be the start of a block's data.
  return headerOf(data)->inUse ? 1 : -1;
}

ZHEAP_UNCHECKED void zkHeapFreeByOwner(const char* owner) {
  Lock l(zHeapLock);
  if (!zHeap.size) return;
  uint32_t h = zHeapOwnerHandle(owner);
  ZHeapBlock* s = &zHeap.usedList;
  for (ZHeapBlock* b = next(s); b != s;) {
    // Read before the free, which takes b off the used list and resets or reuses its links.
    ZHeapBlock* n = next(b);
    if (b->owner == h) zkHeapFree(dataOf(b));
    b = n;
  }
}

ZHEAP_UNCHECKED unsigned int zkHeapGetFree(unsigned int* largest) {
  Lock l(zHeapLock);
  if (largest) {
    uint32_t big = largestFree();
    *largest = big >= 32 ? big - 32u : 0;
  }
  if (!zHeap.size) return 0;
  // The total less one header, possibly in pieces; a request of this size can still fail, so the
  // largest single block is the better guide.
  return zHeap.size - zHeap.used - 32u;
}

ZHEAP_UNCHECKED unsigned int zkHeapGetSize() { return zHeap.size; }
ZHEAP_UNCHECKED unsigned int zkHeapGetUsed() { return zHeap.used; }
ZHEAP_UNCHECKED unsigned int zkHeapGetPeak() { return zHeap.peak; }

ZHEAP_UNCHECKED const char* zkHeapGetOwner() {
  Lock l(zHeapLock);
  return zHeap.ownerStack[zHeap.ownerTop];
}

ZHEAP_UNCHECKED int zkHeapPushOwner(const char* owner) {
  Lock l(zHeapLock);
  // Slot 0 holds the default owner. After a refused push the caller must not pop, or it would
  // remove someone else's entry.
  if (zHeap.ownerTop >= static_cast<int>(ZHEAP_OWNER_STACK) - 1) return 0;
  // Stores the pointer alone, so the string has to stay valid while it is on the stack.
  zHeap.ownerStack[++zHeap.ownerTop] = owner;
  return 1;
}

ZHEAP_UNCHECKED int zkHeapPopOwner() {
  Lock l(zHeapLock);
  if (zHeap.ownerTop <= 0) return 0;
  --zHeap.ownerTop;
  return 1;
}

ZHEAP_UNCHECKED void zkHeapSetLargeThreshold(unsigned int size) { zHeap.threshold = size; }
ZHEAP_UNCHECKED unsigned int zkHeapGetLargeThreshold() { return zHeap.threshold; }

ZHEAP_UNCHECKED uint32_t zkHeapRef(const void* address) {
  Lock l(zHeapLock);
  const uint8_t* q = static_cast<const uint8_t*>(address);
  // Addresses outside the heap, standard-allocator blocks among them, give 0. No data pointer has
  // that offset, because the first block's header lies there, so 0 can serve as "none" in stored
  // links.
  if (!address || !zHeap.size || q < zHeap.start || q >= zHeap.start + zHeap.size) return 0;
  return static_cast<uint32_t>(q - zHeap.start);
}

ZHEAP_UNCHECKED int zkHeapContains(const void* address) {
  Lock l(zHeapLock);
  const uint8_t* q = static_cast<const uint8_t*>(address);
  // Tests the range alone: headers and free memory count as contained too.
  return (zHeap.size && q >= zHeap.start && q < zHeap.start + zHeap.size) ? 1 : 0;
}
