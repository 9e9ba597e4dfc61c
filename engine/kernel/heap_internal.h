// The engine heap's block header and state, shared by the heap's own files.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/kernel/zkernel.h"

// Under the address sanitizer the heap marks what no caller may touch: block
// headers, free space and the slack between a request and its block's end.
// The heap's own functions, which walk headers, are left unchecked.
#if defined(__SANITIZE_ADDRESS__)
#define ZHEAP_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZHEAP_POISONING 1
#endif
#endif
#ifdef ZHEAP_POISONING
#include <sanitizer/asan_interface.h>
#define ZHEAP_UNCHECKED __attribute__((no_sanitize_address))
#define ZHEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZHEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZHEAP_POISONING 0
#define ZHEAP_UNCHECKED
#define ZHEAP_POISON(p, n) ((void)(p), (void)(n))
#define ZHEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The header in front of every block. Links are 32-bit references (see
// heapRef/heapBlock) so that the header keeps its 32 bytes on every platform.
struct ZHeapBlock {
  int32_t offset;     // distance from the heap's aligned start
  uint32_t size;      // whole block, header included
  uint16_t inUse;     // 1 used, 0 free
  uint16_t flags;     // ZHEAPFLAG
  uint32_t owner;     // owner handle (see zHeapOwnerHandle); 0xDEFA "Default"
  uint32_t listNext;  // free list (free blocks) or used list (used blocks)
  uint32_t listPrev;
  uint32_t addrNext;  // ring of all blocks in address order; 0: standard allocator's block
  uint32_t addrPrev;
};
static_assert(sizeof(ZHeapBlock) == 32, "the heap header is 32 bytes");

struct ZHeapState {
  uint8_t* rawStart = nullptr;
  uint8_t* start = nullptr;      // aligned to 64
  uint32_t size = 0;             // 0: no heap
  size_t reservedSize = 0;       // bytes reserved by the engine (0: caller's buffer)
  uint32_t used = 0;
  uint32_t peak = 0;
  uint32_t threshold = 1048576;
  ZHeapBlock freeList{};         // sentinels
  ZHeapBlock usedList{};
  const char* ownerStack[ZHEAP_OWNER_STACK] = {ZHEAP_OWNER_DEFAULT};
  int ownerTop = 0;
};

extern ZHeapState zHeap;
extern std::recursive_mutex zHeapLock;

enum : uint32_t { kRefNone = 0, kRefFreeList = 1, kRefUsedList = 2, kRefBase = 64 };
enum : uint32_t { kOwnerDefault = 0xDEFA };

inline ZHeapBlock* heapBlock(uint32_t ref) {
  switch (ref) {
    case kRefNone: return nullptr;
    case kRefFreeList: return &zHeap.freeList;
    case kRefUsedList: return &zHeap.usedList;
    default: return reinterpret_cast<ZHeapBlock*>(zHeap.start + (ref - kRefBase));
  }
}
inline uint32_t heapRef(const ZHeapBlock* b) {
  if (b == &zHeap.freeList) return kRefFreeList;
  if (b == &zHeap.usedList) return kRefUsedList;
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(b) - zHeap.start) + kRefBase;
}
inline ZHeapBlock* headerOf(const void* data) {
  return reinterpret_cast<ZHeapBlock*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) - 32);
}
inline void* dataOf(ZHeapBlock* b) { return reinterpret_cast<uint8_t*>(b) + 32; }
inline bool inHeap(const void* p) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return zHeap.size && q >= zHeap.start + 32 && q < zHeap.start + zHeap.size;
}

uint32_t zHeapOwnerHandle(const char* owner);
const char* zHeapOwnerName(uint32_t handle);
extern const char* const zHeapCategoryNames[12];
// 1 when the address lies in the memory of a heap that has been shut down.
bool zHeapInRetiredRange(const void* p);
void zHeapRetire(uint8_t* raw, size_t reserved, uint32_t size);
