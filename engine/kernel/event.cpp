// Engine events: named broadcast points with callback and queue clients.
#include <cstring>

#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

struct ZEventClient {
  ZEventClient* next;
  ZEventClient* prev;
  uint32_t kind;  // 0 callback, 1 queue
  ZEvent* event;
  ZEVENTFUNC callback;  // callback kind
  void* user;           // callback kind
  uint32_t count;       // queue kind: entries held
  uint32_t capacity;    // queue kind
  uint32_t flags;       // queue kind
};

struct ZEventQueueEntry {
  char text[ZEVENT_TEXTSIZE];
  uint32_t param[ZEVENT_PARAMWORDS];
};
static_assert(sizeof(ZEventQueueEntry) == 272, "queue entry is 272 bytes");

struct ZEvent {
  char name[32];
  uint32_t hash;
  ZEvent* next;
  ZEvent* prev;
  // The client ring's sentinel: only its two links are used.
  ZEventClient* clientNext;
  ZEventClient* clientPrev;
};

namespace {
ZEvent gEventList;  // sentinel of the event ring
OSMutex* gEventMutex = nullptr;
const char kOwnerEvent[] = "Event";
const char kOwnerCallback[] = "Event Client (Callback)";
const char kOwnerQueue[] = "Event Client (Queue)";

inline ZEventClient* ringOf(ZEvent* e) { return reinterpret_cast<ZEventClient*>(&e->clientNext); }
// The sentinel pair sits at the start of a client record's layout.
static_assert(offsetof(ZEventClient, next) == 0 && offsetof(ZEventClient, prev) == sizeof(void*),
              "client links lead the record");

inline ZEventQueueEntry* entries(ZEventClient* c) { return reinterpret_cast<ZEventQueueEntry*>(c + 1); }

// A raise in progress on this thread: the client it visits next. Callbacks
// may delete clients (their own or any other) and raise further events, so
// every raise registers its cursor here and deleting a client moves each
// cursor that points at it on to the client after it.
struct RaiseCursor {
  ZEvent* event;
  ZEventClient* next;
  RaiseCursor* outer;
};
thread_local RaiseCursor* tRaises = nullptr;

void stepPastDeleted(ZEventClient* c) {
  for (RaiseCursor* r = tRaises; r; r = r->outer)
    if (r->next == c) r->next = c->next;
}

// Every client of `e` goes: cursors on it end at its sentinel (compared only,
// never read, so the event record itself may go too).
void endRaisesOf(ZEvent* e) {
  for (RaiseCursor* r = tRaises; r; r = r->outer)
    if (r->event == e) r->next = ringOf(e);
}

void ensureList() {
  if (!gEventList.next) {
    gEventList.next = gEventList.prev = &gEventList;
  }
}

void lock() {
  if (gEventMutex) osLockMutex(gEventMutex);
}
void unlock() {
  if (gEventMutex) osUnlockMutex(gEventMutex);
}

ZEvent* findByName(const char* name) { return zFindEventByCRC(zkStringCRCNoCase(name)); }

void freeClients(ZEvent* e) {
  endRaisesOf(e);
  ZEventClient* s = ringOf(e);
  ZEventClient* c = e->clientNext;
  while (c != s) {
    ZEventClient* n = c->next;
    zkHeapFree(c);
    c = n;
  }
  e->clientNext = e->clientPrev = s;
}

ZEventClient* attach(const char* name, size_t bytes, const char* owner) {
  ZEvent* e = findByName(name);
  if (!e) return nullptr;
  // A queue too large for one heap block is refused, not cut to a small
  // block that its capacity would then write past.
  if (bytes > 0x7FFFFFFFu) return nullptr;
  ZEventClient* c = static_cast<ZEventClient*>(
      zkHeapAllocDebug(static_cast<unsigned int>(bytes), "event", 0, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL, owner));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  c->event = e;
  ZEventClient* s = ringOf(e);
  c->next = s;
  c->prev = e->clientPrev;
  e->clientPrev->next = c;
  e->clientPrev = c;
  return c;
}

void appendEntry(ZEventClient* c, const char* text, const uint32_t* param) {
  ZEventQueueEntry& q = entries(c)[c->count];
  if (text) {
    std::strncpy(q.text, text, sizeof q.text - 1);
    q.text[sizeof q.text - 1] = 0;
  } else {
    q.text[0] = 0;
  }
  for (int i = 0; i < 4; ++i) q.param[i] = param ? param[i] : 0;
  ++c->count;
}
}  // namespace

int zInitEvents() {
  gEventList.next = gEventList.prev = &gEventList;
  if (!gEventMutex) gEventMutex = osCreateMutex();
  return 1;
}

void zShutdownEvents() {
  zkDeleteEvent(nullptr);
  OSMutex* m = gEventMutex;
  gEventMutex = nullptr;
  osDestroyMutex(m);
}

void zkLockEvents() { lock(); }
void zkUnlockEvents() { unlock(); }

ZEvent* zFindEventByCRC(uint32_t hash) {
  ensureList();
  for (ZEvent* e = gEventList.next; e != &gEventList; e = e->next)
    if (e->hash == hash) return e;
  return nullptr;
}

int zkCreateEvent(const char* name) {
  ensureList();
  uint32_t hash = zkStringCRCNoCase(name);
  if (zFindEventByCRC(hash)) return 1;
  ZEvent* e = static_cast<ZEvent*>(
      zkHeapAllocDebug(sizeof(ZEvent), "event", 0, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL, kOwnerEvent));
  if (!e) return 0;
  std::memset(e, 0, sizeof *e);
  // Longer names are cut to the record's 31 characters; the hash is of the whole name.
  std::strncpy(e->name, name, sizeof e->name - 1);
  e->hash = hash;
  e->clientNext = e->clientPrev = ringOf(e);
  e->next = &gEventList;
  e->prev = gEventList.prev;
  gEventList.prev->next = e;
  gEventList.prev = e;
  return 1;
}

ZEventClient* zkAddEventCallback(const char* name, ZEVENTFUNC callback, void* user) {
  ZEventClient* c = attach(name, sizeof(ZEventClient), kOwnerCallback);
  if (!c) return nullptr;
  c->kind = 0;
  c->callback = callback;
  c->user = user;
  return c;
}

ZEventClient* zkAddEventQueue(const char* name, unsigned int capacity, unsigned int flags) {
  ZEventClient* c =
      attach(name, sizeof(ZEventClient) + static_cast<size_t>(capacity) * sizeof(ZEventQueueEntry), kOwnerQueue);
  if (!c) return nullptr;
  c->kind = 1;
  c->capacity = capacity;
  c->flags = flags;
  return c;
}

int zkGenerateEvent(const char* name, const char* text, const uint32_t* param, int lockFlag) {
  if (lockFlag) lock();
  ZEvent* e = findByName(name);
  if (!e) {
    if (lockFlag) unlock();
    return 0;
  }
  ZEventClient* s = ringOf(e);
  RaiseCursor cursor{e, nullptr, tRaises};
  tRaises = &cursor;
  for (ZEventClient* c = e->clientNext; c != s;) {
    cursor.next = c->next;  // moved on when a callback deletes that client
    if (c->kind == 0) {
      if (c->callback) c->callback(name, text, param, c->user);
    } else if (c->count < c->capacity) {
      appendEntry(c, text, param);
    } else if ((c->flags & ZEVENTQUEUE_DROPOLDEST) && c->capacity > 0) {
      std::memmove(entries(c), entries(c) + 1, sizeof(ZEventQueueEntry) * (c->capacity - 1));
      --c->count;
      appendEntry(c, text, param);
    } else {
      char paramText[17];
      if (param) {
        std::memcpy(paramText, param, 16);
        paramText[16] = 0;
      }
      zkPrintf("zkGenerateEvent: *** WARNING *** Event '%s' lost parameters '%s' '%s' due to queue overflow ***\n",
               name, text ? text : "[NULL]", param ? paramText : "[NULL]");
    }
    c = cursor.next;
  }
  tRaises = cursor.outer;
  if (lockFlag) unlock();
  return 1;
}

int zkPopEvent(ZEventClient* c, char* text, uint32_t* param) {
  if (!c || c->kind != 1 || c->count == 0) return 0;
  lock();
  if (c->count == 0) {
    unlock();
    return 0;
  }
  ZEventQueueEntry* q = entries(c);
  uint32_t index = (c->flags & ZEVENTQUEUE_LIFO) ? c->count - 1 : 0;
  if (text) std::memcpy(text, q[index].text, sizeof q[index].text);
  if (param) std::memcpy(param, q[index].param, sizeof q[index].param);
  if (index == 0 && c->count > 1) std::memmove(q, q + 1, sizeof(ZEventQueueEntry) * (c->count - 1));
  --c->count;
  unlock();
  return 1;
}

void zkFlushEventClient(ZEventClient* c, int lockFlag) {
  if (!c || c->kind != 1) return;
  if (lockFlag) lock();
  c->count = 0;
  if (lockFlag) unlock();
}

void zkFlushEvent(const char* name) {
  ensureList();
  for (ZEvent* e = gEventList.next; e != &gEventList; e = e->next) {
    if (name && e->hash != zkStringCRCNoCase(name)) continue;
    ZEventClient* s = ringOf(e);
    for (ZEventClient* c = e->clientNext; c != s; c = c->next) zkFlushEventClient(c, 1);
  }
}

void zkDeleteEventClient(ZEventClient* c) {
  if (!c) return;
  lock();
  stepPastDeleted(c);
  c->prev->next = c->next;
  c->next->prev = c->prev;
  unlock();
  zkHeapFree(c);
}

void zkRemoveEventClients(const char* name) {
  ZEvent* e = findByName(name);
  if (!e) return;
  lock();
  freeClients(e);
  unlock();
}

void zDeleteEventRecord(ZEvent* e) {
  if (!e) return;
  lock();
  freeClients(e);
  e->prev->next = e->next;
  e->next->prev = e->prev;
  unlock();
  zkHeapFree(e);
}

void zkDeleteEvent(const char* name) {
  ensureList();
  if (name) {
    zDeleteEventRecord(findByName(name));
    return;
  }
  while (gEventList.next != &gEventList) zDeleteEventRecord(gEventList.next);
}

void zCreateDiskErrorEvent() { zkCreateEvent("_DiskError"); }
void zDeleteDiskErrorEvent() { zkDeleteEvent("_DiskError"); }

const char* zkGetEventName(const ZEvent* e) { return e ? e->name : ""; }

unsigned int zkGetEventClientCount(const char* name) {
  ZEvent* e = findByName(name);
  if (!e) return 0;
  unsigned int n = 0;
  ZEventClient* s = ringOf(e);
  for (ZEventClient* c = e->clientNext; c != s; c = c->next) ++n;
  return n;
}

unsigned int zkGetEventQueueCount(const ZEventClient* c) { return (c && c->kind == 1) ? c->count : 0; }
