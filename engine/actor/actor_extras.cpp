// Extra systems: named pools of fixed-size user items with add, remove,
// update and draw callbacks and a transform that may follow an actor node.
#include <cstdarg>
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Keeps item pools on a circular list around gRing, each pool in one heap block with its slot
// flags, live pointers and user area. Adding an item claims a free slot and appends its pointer to
// the live list; the update and draw callbacks receive that list, and removing an item closes the
// gap. Moving a pool only marks it, and the next update rebuilds its world matrix, so update has
// to come before draw. A null system makes update, draw, clear or delete act on the whole ring.
ZExtraSystem gRing;  // sentinel
const char kOwner[] = "Extra System";

bool Ready() { return gRing.next != nullptr; }
void Init() { gRing.next = gRing.previous = &gRing; }

// Rounds up to a multiple of 16: 20 gives 35 & ~15 = 32, while 32 stays 32.
uint32_t Round16(uint32_t v) { return (v + 15u) & ~15u; }

ZExtraSystem* Create(uint32_t nameCRC, ZExtraAddFunc add, ZExtraUpdateFunc update, ZExtraRemoveFunc remove,
                     ZExtraDrawFunc draw, ZExtraSystemFunc system, int itemSize, int capacity, uint32_t flags,
                     int userSize) {
  if (!Ready()) Init();
  // These limits keep the 32-bit arithmetic below from wrapping. Only cap times item can outgrow
  // it, so that product is taken in 64 bits.
  if (itemSize < 0 || capacity < 0 || userSize < 0 || itemSize > 0x100000 || capacity > 0x100000 ||
      userSize > 0x1000000)
    return nullptr;
  // An odd capacity grows by one, so a request for 5 items gives 6 slots.
  const uint32_t cap = uint32_t(capacity + (capacity & 1));
  const uint32_t item = Round16(uint32_t(itemSize));
  const uint32_t user = Round16(uint32_t(userSize));
  const uint64_t header = Round16(sizeof(ZExtraSystem));
  const uint64_t usedAt = header + user;
  // Each part starts at a multiple of 16 from the block's start. With 6 slots the used flags need
  // 24 bytes and take 32.
  const uint64_t liveAt = usedAt + Round16(cap * 4u);
  const uint64_t itemsAt = liveAt + Round16(uint32_t(cap * sizeof(void*)));
  const uint64_t total = itemsAt + uint64_t(cap) * item;
  if (total > 0x7FFFFFFF) return nullptr;
  auto* base = static_cast<uint8_t*>(
      zkHeapAllocFillDebug(uint32_t(total), 0, "extras", __LINE__, 1 /* user category */, kOwner));
  if (!base) return nullptr;
  // Fields not set below, such as liveCount, nextSlot and parentMatrix, rely on the block being
  // filled with zeros.
  auto* s = reinterpret_cast<ZExtraSystem*>(base);
  s->nameCRC = nameCRC;
  s->flags = flags;
  s->capacity = int32_t(cap);
  s->itemSize = int32_t(item);
  s->requestedItemSize = itemSize;
  s->add = add, s->update = update, s->remove = remove, s->draw = draw, s->system = system;
  s->userArea = base + header;
  s->userSize = int32_t(user);
  s->used = reinterpret_cast<int32_t*>(base + usedAt);
  s->live = reinterpret_cast<void**>(base + liveAt);
  s->items = base + itemsAt;
  s->position = {0, 0, 0, 1};
  s->orientation = {0, 0, 0, 1};
  // Linking in just before the sentinel puts the system last, so walks of the ring follow creation
  // order.
  s->previous = gRing.previous;
  s->next = &gRing;
  gRing.previous->next = s;
  gRing.previous = s;
  // The system is linked and usable by now, so the callback may already place it or add items; the
  // transform is built afterwards to pick that up.
  if (system) system(s, 0);
  s->flags |= ZEXTRAFLAG_TRANSFORM;
  zaUpdateExtraSystem(s, nullptr);
  return s;
}

int SlotOf(const ZExtraSystem* s, const void* item) {
  return int((static_cast<const uint8_t*>(item) - s->items) / s->itemSize);
}

// Drops live entry i: its slot becomes free and the gap closes.
void DropLive(ZExtraSystem* s, int i) {
  // The slot has to be freed first, because the move overwrites live[i]. The remaining entries
  // keep their order.
  s->used[SlotOf(s, s->live[i])] = 0;
  std::memmove(&s->live[i], &s->live[i + 1], sizeof(void*) * size_t(s->liveCount - i - 1));
  --s->liveCount;
}

void BuildTransform(ZExtraSystem* s) {
  ZMatrix local;
  zMatrixFromQuaternion(&local, &s->orientation);
  local.m[3][0] = s->position.x, local.m[3][1] = s->position.y, local.m[3][2] = s->position.z;
  if (s->parentMatrix) {
    // The local transform applies first, then the node's matrix, then the parent matrix. Without a
    // parent matrix the node is ignored.
    ZMatrix m = local;
    if (s->parentNode) zaMatrixThen(&m, &local, &s->parentNode->matrix);
    zaMatrixThen(&s->world, &m, s->parentMatrix);
  } else {
    s->world = local;
  }
  s->flags &= ~ZEXTRAFLAG_TRANSFORM;
}

void* NewItem(ZExtraSystem* s) {
  if (s->liveCount == s->capacity) {
    // A zero capacity must leave here, since the slot search below takes a remainder by it.
    if (!s->capacity || !(s->flags & ZEXTRAFLAG_RECYCLE)) return nullptr;
    int victim = -1;
    // The live list is in order of adding, so the oldest item is offered first. A remove callback
    // that returns 0 keeps its item and the next one is tried; if all refuse, nothing is added.
    for (int i = 0; i < s->liveCount && victim < 0; ++i)
      if (!s->remove || s->remove(s, s->live[i])) victim = i;
    if (victim < 0) return nullptr;
    DropLive(s, victim);
  }
  // At least one slot is free here, so the search ends. With capacity 4, nextSlot 3 and slots 3
  // and 0 taken, it tries 3, 0, then 1, and nextSlot becomes 2.
  int slot = s->nextSlot;
  while (s->used[slot]) slot = (slot + 1) % s->capacity;
  // The slot is not cleared, so a reused one still holds the previous item's bytes until the
  // caller or the add callback overwrites them.
  void* item = s->items + size_t(slot) * size_t(s->itemSize);
  s->live[s->liveCount++] = item;
  s->used[slot] = 1;
  if (s->liveCount > s->largestLive) s->largestLive = s->liveCount;
  s->nextSlot = (slot + 1) % s->capacity;
  return item;
}

}  // namespace

ZExtraSystem* zaCreateExtraSystem(const char* name, ZExtraAddFunc add, ZExtraUpdateFunc update,
                                  ZExtraRemoveFunc remove, ZExtraDrawFunc draw, ZExtraSystemFunc system,
                                  int itemSize, int capacity, uint32_t flags, int userSize) {
  return Create(zkStringCRC(name ? name : ""), add, update, remove, draw, system, itemSize, capacity, flags,
                userSize);
}

int zaClearExtraSystem(ZExtraSystem* s) {
  if (!s) {
    if (Ready())
      for (ZExtraSystem* e = gRing.next; e != &gRing; e = e->next) zaClearExtraSystem(e);
    return 0;
  }
  // Runs from the newest item to the oldest and lowers the count before each callback. The
  // callback's result is ignored, so an item cannot refuse as it can in zaRemoveExtraItem.
  while (s->liveCount > 0) {
    --s->liveCount;
    if (s->remove) s->remove(s, s->live[s->liveCount]);
  }
  s->liveCount = 0;
  s->nextSlot = 0;
  std::memset(s->used, 0, sizeof(int32_t) * size_t(s->capacity));
  return 0;
}

void zaDeleteExtraSystem(ZExtraSystem* s) {
  if (!Ready()) return;
  if (!s) {
    while (gRing.next != &gRing) zaDeleteExtraSystem(gRing.next);
    return;
  }
  // Item callbacks come first, then the system callback with 1, both while the system is still
  // linked and its memory valid.
  zaClearExtraSystem(s);
  if (s->system) s->system(s, 1);
  s->previous->next = s->next;
  s->next->previous = s->previous;
  zkHeapFree(s);
}

void zaDeleteAllExtraSystems() { zaDeleteExtraSystem(nullptr); }

ZExtraSystem* zaFindExtraSystem(const char* name) {
  if (!Ready() || !name) return nullptr;
  const uint32_t crc = zkStringCRC(name);
  // Only checksums are compared. If several systems share a name, the one created first is found.
  for (ZExtraSystem* s = gRing.next; s != &gRing; s = s->next)
    if (s->nameCRC == crc) return s;
  return nullptr;
}

void* zaAddExtraItem(ZExtraSystem* s, ...) {
  void* item = NewItem(s);
  if (!item) return nullptr;
  if (s->add) {
    std::va_list ap;
    va_start(ap, s);
    s->add(s, item, &ap);
    va_end(ap);
  }
  return item;
}

void* zaAddExtraItemCopy(ZExtraSystem* s, const void* source) {
  void* item = NewItem(s);
  if (!item) return nullptr;
  // The source is an item of the size the caller asked for, not the
  // rounded-up slot.
  if (source) std::memcpy(item, source, size_t(s->requestedItemSize));
  // The argument list is null on this path, so an add callback used with both ways of adding has
  // to check for it.
  if (s->add) s->add(s, item, nullptr);
  return item;
}

int zaRemoveExtraItem(ZExtraSystem* s, int liveIndex) {
  if (liveIndex < 0 || liveIndex >= s->liveCount) return 0;
  if (s->remove && !s->remove(s, s->live[liveIndex])) return 0;
  DropLive(s, liveIndex);
  return 1;
}

void zaSetExtraSystemPosition(ZExtraSystem* s, float x, float y, float z) {
  s->position = {x, y, z, 1};
  s->flags |= ZEXTRAFLAG_TRANSFORM;
}

void zaSetExtraSystemOrientation(ZExtraSystem* s, const ZQuaternion* q) {
  s->orientation = *q;
  s->flags |= ZEXTRAFLAG_TRANSFORM;
}

// No transform mark is needed for a new parent matrix, because update rebuilds the world matrix
// each time while one is set. Both pointers are kept, so their targets must outlive the link.
void zaSetExtraSystemParent(ZExtraSystem* s, const ZMatrix* matrix, ZNodeInstance* node) {
  s->parentMatrix = matrix;
  s->parentNode = node;
}

int zaUpdateExtraSystem(ZExtraSystem* s, void* argument) {
  // The walk reads e->next after the callback, so an update callback must not delete its own
  // system. The result is that of the last system, or 0 for an empty ring.
  if (!s) {
    int result = 0;
    if (Ready())
      for (ZExtraSystem* e = gRing.next; e != &gRing; e = e->next) result = zaUpdateExtraSystem(e, argument);
    return result;
  }
  if ((s->flags & ZEXTRAFLAG_TRANSFORM) || s->parentMatrix) BuildTransform(s);
  if (s->update && s->liveCount > 0) return s->update(s, s->liveCount, s->live, argument);
  return 0;
}

void zaDrawExtraSystem(ZExtraSystem* s, void* argument) {
  if (!s) {
    if (Ready())
      for (ZExtraSystem* e = gRing.next; e != &gRing; e = e->next) zaDrawExtraSystem(e, argument);
    return;
  }
  if (!s->draw || s->liveCount <= 0) return;
  zdSetWorldMatrix((s->flags & ZEXTRAFLAG_IDENTITY) ? &zdIdentityMatrix : &s->world);
  s->draw(s, s->liveCount, s->live, argument);
}

ZExtraSystem* zaResizeExtraSystem(ZExtraSystem* s, int capacity) {
  // Everything is copied out first because the delete frees s. Items, user data, position and
  // parent are not carried over, and the caller must use the returned pointer from then on.
  const uint32_t crc = s->nameCRC, flags = s->flags & ~ZEXTRAFLAG_TRANSFORM;
  const ZExtraAddFunc add = s->add;
  const ZExtraUpdateFunc update = s->update;
  const ZExtraRemoveFunc remove = s->remove;
  const ZExtraDrawFunc draw = s->draw;
  const ZExtraSystemFunc system = s->system;
  const int itemSize = s->requestedItemSize, userSize = s->userSize;
  zaDeleteExtraSystem(s);
  return Create(crc, add, update, remove, draw, system, itemSize, capacity, flags, userSize);
}

// Relinks the sentinel to itself without freeing anything, so systems still on the ring must be
// deleted beforehand.
void zaInitExtras() { Init(); }
