// Random churn of allocations, frees and resizes, checking after every step
// that the heap's blocks, lists and counters agree with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/kernel/heap_internal.h"
#include "engine/kernel/zkernel.h"

namespace {
// Block sets kept in the standard allocator: the check must not change the
// heap it walks.
struct BlockSet {
  // Grows by realloc from 1024 entries to 2048 and so on, outside the engine heap.
  const ZHeapBlock** items = nullptr;
  size_t count = 0, capacity = 0;
  ~BlockSet() { std::free(items); }
  void add(const ZHeapBlock* b) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 1024;
      items = static_cast<const ZHeapBlock**>(std::realloc(items, capacity * sizeof *items));
    }
    items[count++] = b;  // the address walk adds them in ascending order
  }
  // The binary search is valid only because add received the addresses in ascending order.
  bool has(const ZHeapBlock* b) const { return std::binary_search(items, items + count, b); }
};

// Returns null when the heap is whole, else what is wrong.
ZHEAP_UNCHECKED const char* checkHeap() {
  // Held for the whole walk, so no other thread can change blocks between two checks.
  std::lock_guard<std::recursive_mutex> l(zHeapLock);
  ZHeapBlock* first = reinterpret_cast<ZHeapBlock*>(zHeap.start);
  uint32_t total = 0, usedBytes = 0;
  BlockSet used, free;
  const ZHeapBlock* b = first;
  int guard = 0;
  // Tests the end after the step, because the walk starts on the block that also ends it.
  do {
    if (b->size % 32 || b->size < 32) return "block size not a multiple of 32";
    // Each offset must equal the sum of the sizes before it: after blocks of 96 and 160 bytes the
    // next starts at 256.
    if (static_cast<uint32_t>(b->offset) != total) return "blocks do not tile the heap";
    const ZHeapBlock* n = heapBlock(b->addrNext);
    if (heapBlock(n->addrPrev) != b) return "address ring broken";
    if (b->inUse) {
      used.add(b);
      usedBytes += b->size;
    } else {
      free.add(b);
      // The last block's successor is the first one, which is not its neighbour in memory, so both
      // may be free.
      if (n != first && !n->inUse) return "two free neighbours";
    }
    total += b->size;
    b = n;
    // Blocks take at least 32 bytes, so the 4 MiB test heap holds at most 131072 and a sound ring
    // ends well before this limit.
    if (++guard > 1000000) return "address ring does not close";
  } while (b != first);
  if (total != zHeap.size) return "blocks do not cover the heap";
  if (usedBytes != zHeap.used) return "used bytes disagree";
  if (zHeap.peak < zHeap.used) return "peak below usage";
  // Below every valid offset, so a free block at offset 0 passes the order check.
  int32_t last = -1;
  size_t count = 0;
  for (const ZHeapBlock* f = heapBlock(zHeap.freeList.listNext); f != &zHeap.freeList; f = heapBlock(f->listNext)) {
    if (!free.has(f)) return "free list holds a block that is not free";
    if (f->offset <= last) return "free list out of address order";
    if (heapBlock(heapBlock(f->listNext)->listPrev) != f) return "free list links broken";
    last = f->offset;
    // More entries than free blocks means the list loops; fewer, checked after the loop, means a
    // free block was left out.
    if (++count > free.count) return "free list does not close";
  }
  if (count != free.count) return "free list misses free blocks";
  count = 0;
  // No address order is asked of this list, only membership, links and count.
  for (const ZHeapBlock* u = heapBlock(zHeap.usedList.listNext); u != &zHeap.usedList; u = heapBlock(u->listNext)) {
    if (!used.has(u)) return "used list holds a block that is not used";
    if (heapBlock(heapBlock(u->listNext)->listPrev) != u) return "used list links broken";
    if (++count > used.count) return "used list does not close";
  }
  if (count != used.count) return "used list misses used blocks";
  return nullptr;
}

struct Held {
  void* p;
  unsigned size;
  // Low byte of the step that allocated the block, so step 300 fills with 44.
  unsigned char fill;
};

TEST(HeapInvariants, RandomChurn) {
  const unsigned heapSize = 4u << 20;
  ASSERT_EQ(zInitHeap(nullptr, heapSize), 1);
  zkHeapSetLargeThreshold(64 * 1024);  // plenty of large requests in a small heap
  std::vector<Held> held;
  // Room for one block per step, so the vector never reallocates during the churn and disturbs the
  // heap under test.
  held.reserve(20000);
  // A fixed seed repeats the same sequence, so a reported step can be reached again.
  unsigned seed = 20061;
  auto rnd = [&seed]() {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int step = 0; step < 20000; ++step) {
    // Half the steps allocate, three in ten free and two in ten resize; with nothing held, the
    // step allocates.
    unsigned op = rnd() % 10;
    if (op < 5 || held.empty()) {
      // About one in 16 requests is large, from 65536 to 196604 bytes, at or above the threshold;
      // the rest run from 0 to 2999.
      unsigned size = (rnd() % 16 == 0) ? 64 * 1024 + rnd() * 4 : rnd() % 3000;
      void* p = zkHeapAlloc(size, "churn", step, ZHEAPFLAG_MALLOC);
      if (p) {
        unsigned char fill = static_cast<unsigned char>(step);
        std::memset(p, fill, size);
        held.push_back({p, size, fill});
      }
    } else if (op < 8) {
      size_t i = rnd() % held.size();
      zkHeapFree(held[i].p);
      // The last entry fills the gap, as order does not matter.
      held[i] = held.back();
      held.pop_back();
    } else {
      size_t i = rnd() % held.size();
      unsigned size = held[i].size + rnd() % 5000;
      void* p = zkHeapRealloc(held[i].p, size);
      if (p) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        // Samples the old size only, since bytes beyond it were never filled.
        for (unsigned k = 0; k < held[i].size; k += 97) ASSERT_EQ(c[k], held[i].fill) << "step " << step;
        // Fills the grown part too, so later checks can cover the new size.
        std::memset(p, held[i].fill, size);
        held[i].p = p;
        held[i].size = size;
      }
    }
    const char* fault = checkHeap();
    ASSERT_EQ(fault, nullptr) << fault << " at step " << step;
  }
  for (const Held& h : held) {
    const unsigned char* c = static_cast<const unsigned char*>(h.p);
    // A block of size 0 has no last byte, and size - 1 would wrap around.
    if (h.size) {
      ASSERT_EQ(c[h.size - 1], h.fill);
    }
    zkHeapFree(h.p);
  }
  // Where operator new uses the engine heap, the vector's storage counts as used, so it must go
  // before usage can be 0.
  std::vector<Held>().swap(held);
  EXPECT_EQ(checkHeap(), nullptr);
  EXPECT_EQ(zkHeapGetUsed(), 0u);
  zkHeapSetLargeThreshold(1048576);
  zShutdownHeap();
}
}  // namespace
