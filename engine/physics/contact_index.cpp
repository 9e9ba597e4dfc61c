// The look-up beside a simulation's contact storage: which body pairs hold a
// contact set (a hash of the pairs with the number of slots each holds) and
// which slots are free (a bit per slot), and how many slots hold each body as
// the first or the second of its pair. They keep the collision pass linear in
// the number of contacts: finding whether a touching pair already has its
// set, the lowest free slot for a new contact and a body's contact bits after
// a set closes no longer walk every slot.
#include <bit>
#include <cstring>

#include "engine/physics/physics_internal.h"

namespace zphys {

namespace {

struct PairEntry {
  const ZBody* a;  // null: empty
  const ZBody* b;
};

// The pairs' table is searched for every touching pair of every step, so it
// is kept small: two pointers an entry, the slot counts beside it, and at
// least a fifth of it always empty (a pair holds at least one slot).
// A body's share of the pairs in the table: the slots that hold it first and second.
struct BodyEntry {
  const ZBody* body;  // null: empty
  std::int32_t first;
  std::int32_t second;
};

struct Index {
  std::uint32_t mask;  // table size - 1 (a power of two)
  std::uint32_t words;
  PairEntry* table;
  std::int32_t* slots;  // of each entry
  std::uint64_t* used;  // one bit per contact slot
  std::uint32_t bodyMask;  // body table size - 1 (a power of two)
  BodyEntry* bodies;
  std::uint64_t* marks;  // one bit per contact slot, for a pass to mark slots with
};

std::uint32_t TableSize(std::int32_t maxContacts) {
  const std::uint64_t most = static_cast<std::uint64_t>(maxContacts > 0 ? maxContacts : 1);
  std::uint32_t n = 16;
  while (n < most + most / 4 + 1) n <<= 1;
  return n;
}

// Every slot names at most two bodies; at least a fifth of the table stays empty.
std::uint32_t BodyTableSize(std::int32_t maxContacts) {
  const std::uint64_t most = 2 * static_cast<std::uint64_t>(maxContacts > 0 ? maxContacts : 1);
  std::uint32_t n = 16;
  while (n < most + most / 4 + 1) n <<= 1;
  return n;
}

std::size_t Round(std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); }

// The home of (a, b) is a cache line chosen by a, the entry within it by b:
// the broad phase asks for a body's pairs one after the other, so after the
// first look-up of a body the others find their line cached (a table that
// outgrows the caches cost a miss per look-up otherwise).
constexpr std::uint32_t kLineEntries = 64 / sizeof(PairEntry);

std::uint32_t Mix(const ZBody* p, std::uint64_t salt) {
  std::uint64_t h = (reinterpret_cast<std::uintptr_t>(p) ^ salt) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h >> 32);
}

std::uint32_t Hash(const ZBody* a, const ZBody* b) {
  return (Mix(a, 0) & ~(kLineEntries - 1)) | (Mix(b, 0x7F4A7C159E3779B9ull) & (kLineEntries - 1));
}

Index* IndexOf(const ZSimulation* s) { return static_cast<Index*>(s->contactIndex); }

// The entry of (a, b), or the empty entry where it would go.
PairEntry* Find(Index* x, const ZBody* a, const ZBody* b) {
  for (std::uint32_t i = Hash(a, b) & x->mask;; i = (i + 1) & x->mask) {
    PairEntry* e = &x->table[i];
    if (!e->a || (e->a == a && e->b == b)) return e;
  }
}

// Linear probing with backward-shift deletion: no tombstones, so the table
// never fills with pairs that are gone.
void Erase(Index* x, PairEntry* gone) {
  std::uint32_t hole = static_cast<std::uint32_t>(gone - x->table);
  for (std::uint32_t i = (hole + 1) & x->mask;; i = (i + 1) & x->mask) {
    PairEntry* e = &x->table[i];
    if (!e->a) break;
    const std::uint32_t home = Hash(e->a, e->b) & x->mask;
    // Move e into the hole unless its home lies cyclically in (hole, i].
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays) continue;
    x->table[hole] = *e;
    x->slots[hole] = x->slots[i];
    hole = i;
  }
  x->table[hole] = {nullptr, nullptr};
  x->slots[hole] = 0;
}

BodyEntry* FindBody(Index* x, const ZBody* body) {
  for (std::uint32_t i = Mix(body, 0x2545F4914F6CDD1Dull) & x->bodyMask;; i = (i + 1) & x->bodyMask) {
    BodyEntry* e = &x->bodies[i];
    if (!e->body || e->body == body) return e;
  }
}

void EraseBody(Index* x, BodyEntry* gone) {
  std::uint32_t hole = static_cast<std::uint32_t>(gone - x->bodies);
  for (std::uint32_t i = (hole + 1) & x->bodyMask;; i = (i + 1) & x->bodyMask) {
    BodyEntry* e = &x->bodies[i];
    if (!e->body) break;
    const std::uint32_t home = Mix(e->body, 0x2545F4914F6CDD1Dull) & x->bodyMask;
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays) continue;
    x->bodies[hole] = *e;
    hole = i;
  }
  x->bodies[hole] = {nullptr, 0, 0};
}

void CountBody(Index* x, const ZBody* body, std::int32_t first, std::int32_t second) {
  if (!body) return;
  BodyEntry* e = FindBody(x, body);
  if (!e->body) *e = {body, 0, 0};
  e->first += first;
  e->second += second;
  if (e->first <= 0 && e->second <= 0) EraseBody(x, e);
}

}  // namespace

std::size_t ContactIndexBytes(std::int32_t maxContacts) {
  const std::size_t words = (static_cast<std::size_t>(maxContacts > 0 ? maxContacts : 0) + 63) / 64;
  // (A line more: the table starts on a cache line.)
  return Round(sizeof(Index)) + kCacheLine + Round(sizeof(PairEntry) * TableSize(maxContacts)) +
         Round(sizeof(std::int32_t) * TableSize(maxContacts)) + Round(sizeof(std::uint64_t) * (words ? words : 1)) +
         Round(sizeof(BodyEntry) * BodyTableSize(maxContacts)) + Round(sizeof(std::uint64_t) * (words ? words : 1));
}

void ContactIndexInit(ZSimulation* s, void* memory, std::int32_t maxContacts) {
  auto* at = static_cast<unsigned char*>(memory);
  std::memset(at, 0, ContactIndexBytes(maxContacts));
  auto* x = reinterpret_cast<Index*>(at);
  at += Round(sizeof(Index));
  at = OnCacheLine(at);
  x->mask = TableSize(maxContacts) - 1;
  x->table = reinterpret_cast<PairEntry*>(at);
  at += Round(sizeof(PairEntry) * TableSize(maxContacts));
  x->slots = reinterpret_cast<std::int32_t*>(at);
  at += Round(sizeof(std::int32_t) * TableSize(maxContacts));
  x->used = reinterpret_cast<std::uint64_t*>(at);
  x->words = static_cast<std::uint32_t>((maxContacts + 63) / 64);
  at += Round(sizeof(std::uint64_t) * (x->words ? x->words : 1));
  x->bodyMask = BodyTableSize(maxContacts) - 1;
  x->bodies = reinterpret_cast<BodyEntry*>(at);
  at += Round(sizeof(BodyEntry) * BodyTableSize(maxContacts));
  x->marks = reinterpret_cast<std::uint64_t*>(at);
  s->contactIndex = x;
}

void ContactIndexTake(ZSimulation* s, std::int32_t slot, ZBody* a, ZBody* b) {
  s->contactPairs[slot] = {a, b};
  Index* x = IndexOf(s);
  if (!x) return;
  x->used[slot >> 6] |= 1ull << (slot & 63);
  PairEntry* e = Find(x, a, b);
  std::int32_t& slots = x->slots[e - x->table];
  if (!e->a) *e = {a, b}, slots = 0;
  slots += 1;
  CountBody(x, a, 1, 0);
  CountBody(x, b, 0, 1);
}

void ContactIndexFree(ZSimulation* s, std::int32_t slot) {
  const ZContactPair p = s->contactPairs[slot];
  s->contactPairs[slot] = {nullptr, nullptr};
  Index* x = IndexOf(s);
  if (!x || !p.bodyA) return;
  x->used[slot >> 6] &= ~(1ull << (slot & 63));
  PairEntry* e = Find(x, p.bodyA, p.bodyB);
  // A pair written into the slots behind the index's back is not in it.
  if (!e->a) return;
  if (--x->slots[e - x->table] <= 0) Erase(x, e);
  CountBody(x, p.bodyA, -1, 0);
  CountBody(x, p.bodyB, 0, -1);
}

std::uint64_t* ContactIndexMarks(ZSimulation* s) {
  Index* x = IndexOf(s);
  return x ? x->marks : nullptr;
}

bool ContactIndexBodySlots(const ZSimulation* s, const ZBody* body, std::int32_t* first, std::int32_t* second) {
  Index* x = IndexOf(s);
  if (!x) return false;
  const BodyEntry* e = FindBody(x, body);
  *first = e->body ? e->first : 0;
  *second = e->body ? e->second : 0;
  return true;
}

bool ContactIndexFirstWithMoving(const ZSimulation* s, const ZBody* body, bool* withMoving) {
  Index* x = IndexOf(s);
  if (!x) return false;
  // Every pair the body holds first has its home in the body's line: with
  // linear probing each lies between its home and the first empty entry
  // past the line, so the walk reads the line and the run of entries after
  // it, not the table.
  const std::uint32_t line = Mix(body, 0) & ~(kLineEntries - 1) & x->mask;
  *withMoving = false;
  for (std::uint32_t n = 0, i = line;; ++n, i = (i + 1) & x->mask) {
    const PairEntry& e = x->table[i];
    if (!e.a) {
      if (n + 1 >= kLineEntries) return true;
      continue;
    }
    if (e.a == body && Moving(e.b)) {
      *withMoving = true;
      return true;
    }
  }
}

void ContactIndexFetchBody(const ZSimulation* s, const ZBody* body) {
  const Index* x = IndexOf(s);
  if (!x) return;
  __builtin_prefetch(&x->table[Mix(body, 0) & ~(kLineEntries - 1) & x->mask]);
}

bool ContactIndexHasPair(const ZSimulation* s, const ZBody* a, const ZBody* b) {
  Index* x = IndexOf(s);
  if (!x) {
    for (std::int32_t i = 0; i <= s->lastContactSlot; ++i)
      if (s->contactPairs[i].bodyA == a && s->contactPairs[i].bodyB == b) return true;
    return false;
  }
  return Find(x, a, b)->a != nullptr;
}

std::int32_t ContactIndexFreeSlot(const ZSimulation* s) {
  Index* x = IndexOf(s);
  if (!x) {
    for (std::int32_t i = 0; i < s->maxContacts; ++i)
      if (!s->contactPairs[i].bodyA) return i;
    return -1;
  }
  for (std::uint32_t w = 0; w < x->words; ++w) {
    if (x->used[w] == ~0ull) continue;
    const std::int32_t slot = static_cast<std::int32_t>(w * 64 + std::countr_zero(~x->used[w]));
    return slot < s->maxContacts ? slot : -1;
  }
  return -1;
}

std::int32_t ContactIndexLastUsedSlot(const ZSimulation* s) {
  const Index* x = IndexOf(s);
  if (!x) return -2;
  for (std::uint32_t w = x->words; w-- > 0;)
    if (x->used[w]) return static_cast<std::int32_t>(w * 64 + 63 - std::countl_zero(x->used[w]));
  return -1;
}

}  // namespace zphys
