// Actor lists: rings of instances kept together by model.
#include <cstdint>

#include "engine/actor/actor_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Keeps actor instances in a ring around a sentinel, with instances of one model next to each
// other by comparing model addresses. The sentinel carries a null instance, so model comparisons
// must stop before reaching it. Lists own their entries but not the instances, which must outlive
// their place in a list. The animate, update and draw calls walk the ring in its current order and
// do not sort it first.
uintptr_t ModelOf(const ZActorListEntry* e) { return reinterpret_cast<uintptr_t>(e->instance->model); }

void InsertBefore(ZActorListEntry* at, ZActorListEntry* e) {
  e->next = at;
  e->previous = at->previous;
  at->previous->next = e;
  at->previous = e;
}

}  // namespace

ZActorList* zaCreateActorList(uint32_t flags) {
  auto* list = static_cast<ZActorList*>(zkHeapAlloc(sizeof(ZActorList), "actor list", __LINE__, ZACTOR_HEAPFLAGS));
  if (!list) return nullptr;
  auto* s = static_cast<ZActorListEntry*>(
      zkHeapAlloc(sizeof(ZActorListEntry), "actor list", __LINE__, ZACTOR_HEAPFLAGS));
  if (!s) {
    zkHeapFree(list);
    return nullptr;
  }
  s->instance = nullptr;
  // A sentinel linked to itself is an empty ring, which spares insertion and removal any special
  // case for the ends.
  s->next = s->previous = s;
  list->sentinel = s;
  // Bit 0 makes zaSortActorList return at once; an empty list starts with it set.
  list->flags = flags | 1u;
  return list;
}

void zaDeleteActorList(ZActorList* list) {
  if (!list) return;
  ZActorListEntry* s = list->sentinel;
  for (ZActorListEntry* e = s->next; e != s;) {
    // The link is read before the entry that holds it is freed.
    ZActorListEntry* next = e->next;
    zkHeapFree(e);
    e = next;
  }
  zkHeapFree(s);
  zkHeapFree(list);
}

void zaAddToActorList(ZActorList* list, ZActorInstance* instance) {
  if (!list || !instance) return;
  auto* e = static_cast<ZActorListEntry*>(
      zkHeapAlloc(sizeof(ZActorListEntry), "actor list", __LINE__, ZACTOR_HEAPFLAGS));
  // When memory runs out the instance is left off the list, and the caller is not told.
  if (!e) return;
  e->instance = instance;
  ZActorListEntry* s = list->sentinel;
  const uintptr_t model = reinterpret_cast<uintptr_t>(instance->model);
  // Inserts before the first larger model address, so equal models keep their order of arrival.
  // With models at 0x100 and 0x300, one at 0x200 goes before 0x300.
  for (ZActorListEntry* at = s->next; at != s; at = at->next)
    if (ModelOf(at) > model) {
      InsertBefore(at, e);
      return;
    }
  InsertBefore(s, e);
  list->flags |= 1u;
}

// Removes the first entry for the instance; one added twice stays listed once. Returns 0 when it
// is not found.
int zaRemoveFromActorList(ZActorList* list, ZActorInstance* instance) {
  if (!list || !instance) return 0;
  ZActorListEntry* s = list->sentinel;
  for (ZActorListEntry* e = s->next; e != s; e = e->next)
    if (e->instance == instance) {
      e->previous->next = e->next;
      e->next->previous = e->previous;
      zkHeapFree(e);
      return 1;
    }
  return 0;
}

void zaSortActorList(ZActorList* list) {
  if (!list || (list->flags & 1u)) return;
  ZActorListEntry* s = list->sentinel;
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Testing e->next as well keeps ModelOf away from the sentinel's null instance. The comparison
    // is strict, since swapping equal models would keep the passes going forever.
    for (ZActorListEntry* e = s->next; e != s && e->next != s; e = e->next)
      if (ModelOf(e) < ModelOf(e->next)) {
        // Swapping the instances keeps the links as they are.
        ZActorInstance* t = e->instance;
        e->instance = e->next->instance;
        e->next->instance = t;
        swapped = true;
      }
  }
  list->flags |= 1u;
}

// The list must not be null here or in the two walks below. Entries share the one rootMotion
// pointer.
int zaAnimateActorList(ZActorList* list, float step, ZVector* rootMotion) {
  int sum = 0;
  for (ZActorListEntry* e = list->sentinel->next; e != list->sentinel; e = e->next)
    sum += zaUpdateActorAnimation(e->instance, e->instance->nodes, step, rootMotion);
  return sum;
}

void zaUpdateActorList(ZActorList* list, unsigned flags) {
  for (ZActorListEntry* e = list->sentinel->next; e != list->sentinel; e = e->next)
    zaUpdateActorInstance(e->instance, flags);
}

int zaDrawActorList(ZActorList* list) {
  int drawn = 0;
  for (ZActorListEntry* e = list->sentinel->next; e != list->sentinel; e = e->next)
    if (zaDrawActorInstance(e->instance, 1, 6)) ++drawn;
  return drawn;
}
