/*
 * Tests the engine's events: raising a name finds the event by a hash that ignores case and hands
 * text and four parameter words to each of its clients. A client is either a callback, run inside
 * the raise, or a queue, which stores a copy until zkPopEvent() takes it. The tests cover names,
 * full queues, order, removal and clients that change the list while it is being served.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "kernel_test_support.h"

namespace {
// Events live in the engine heap; each test has a heap, an event list and a log.
class EngineEvents : public ::testing::Test {
 protected:
  // Order matters: names are hashed through the CRC table, and events take their memory from the
  // heap, so both must be ready before zInitEvents().
  void SetUp() override {
    zMakeCRCTable();
    logPath = testFolder() + "/events.log";
    zkSetLog(zkOpenLog(&stream, logPath.c_str(), ZLOG_CREATE));
    ASSERT_EQ(zInitHeap(nullptr, 4u << 20), 1);
    zInitEvents();
  }
  // The events are released while the heap that holds them still exists, and the log closes last.
  void TearDown() override {
    zShutdownEvents();
    zShutdownHeap();
    zkCloseLog(&stream);
  }
  ZLogStream stream{};
  std::string logPath;
};

// Copies what a callback received, so that it can be checked after the raise. The two flags keep a
// null argument apart from an empty one.
struct Call {
  std::string name, text;
  uint32_t param[4];
  bool hadText, hadParam;
};

void record(const char* name, const char* text, const uint32_t* param, void* user) {
  Call c{name, text ? text : "", {0, 0, 0, 0}, text != nullptr, param != nullptr};
  // Copies all four words, so an event raised with parameters must supply four.
  if (param) std::memcpy(c.param, param, sizeof c.param);
  static_cast<std::vector<Call>*>(user)->push_back(c);
}

TEST_F(EngineEvents, NamesMatchWithoutCase) {
  EXPECT_EQ(zkCreateEvent("ANIMEVENT"), 1);
  // Creating an event that already exists, in whatever case, succeeds and keeps the first one, as
  // the stored name at the end shows.
  EXPECT_EQ(zkCreateEvent("animevent"), 1);
  std::vector<Call> calls;
  ASSERT_NE(zkAddEventCallback("AnimEvent", record, &calls), nullptr);
  EXPECT_EQ(zkGetEventClientCount("ANIMEVENT"), 1u);
  uint32_t param[4] = {1, 2, 3, 4};
  EXPECT_EQ(zkGenerateEvent("aNiMeVeNt", "hello", param, 1), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "aNiMeVeNt");  // the name as raised
  EXPECT_EQ(calls[0].text, "hello");
  EXPECT_EQ(calls[0].param[3], 4u);
  ZEvent* e = zFindEventByCRC(zkStringCRCNoCase("ANIMEVENT"));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(zkGetEventName(e), "ANIMEVENT");
}

TEST_F(EngineEvents, UnknownNamesAndEmptyEvents) {
  std::vector<Call> calls;
  // A raise returns 0 only because the name is unknown; an event without clients, like "quiet"
  // below, still returns 1.
  EXPECT_EQ(zkGenerateEvent("nothing", nullptr, nullptr, 1), 0);
  EXPECT_EQ(zkAddEventCallback("nothing", record, &calls), nullptr);
  EXPECT_EQ(zkAddEventQueue("nothing", 4, 0), nullptr);
  // A capacity whose block would not fit 32 bits (272 bytes an entry) is no
  // queue: its size cut to 32 bits would leave a small block.
  zkCreateEvent("huge");
  // For the first value, 272 * 0x00F0F0F1 is 2^32 + 16, which cut to 32 bits would ask for a mere
  // 16 bytes.
  for (unsigned capacity : {0x00F0F0F1u, 0x0F0F0F10u, 0xFFFFFFFFu})
    EXPECT_EQ(zkAddEventQueue("huge", capacity, 0), nullptr) << capacity;
  // Deleting an unknown event or removing its clients does nothing.
  zkDeleteEvent("nothing");
  zkRemoveEventClients("nothing");
  zkCreateEvent("quiet");
  EXPECT_EQ(zkGenerateEvent("quiet", "x", nullptr, 1), 1);
  // Null text and parameter reach a callback as null.
  zkAddEventCallback("quiet", record, &calls);
  zkGenerateEvent("quiet", nullptr, nullptr, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].hadText);
  EXPECT_FALSE(calls[0].hadParam);
}

TEST_F(EngineEvents, QueueOverflowWithAndWithoutDropping) {
  zkCreateEvent("Q");
  // Both queues hold two entries and get three. The first refuses the newcomer and keeps "one" and
  // "two"; the second gives up its oldest and keeps "two" and "three".
  ZEventClient* keep = zkAddEventQueue("Q", 2, 0);
  ZEventClient* drop = zkAddEventQueue("Q", 2, ZEVENTQUEUE_DROPOLDEST);
  std::vector<Call> calls;
  zkAddEventCallback("Q", record, &calls);  // served after a full queue too
  const char* texts[] = {"one", "two", "three"};
  for (uint32_t i = 0; i < 3; ++i) {
    // The first word holds the bytes of "ABCD" in little-endian order. On the third raise i adds
    // the byte 2 and then a zero, so the log shows the parameters as ABCD followed by \x02.
    uint32_t p[4] = {0x44434241u, i, 0, 0};
    zkGenerateEvent("Q", texts[i], p, 1);
  }
  EXPECT_EQ(calls.size(), 3u);
  char text[256];
  uint32_t p[4];
  ASSERT_EQ(zkPopEvent(keep, text, p), 1);
  EXPECT_STREQ(text, "one");
  ASSERT_EQ(zkPopEvent(keep, text, p), 1);
  EXPECT_STREQ(text, "two");
  EXPECT_EQ(zkPopEvent(keep, text, p), 0);
  ASSERT_EQ(zkPopEvent(drop, text, p), 1);
  EXPECT_STREQ(text, "two");
  // The text pointer may be null when only the parameters are wanted; the word 2 identifies
  // "three".
  ASSERT_EQ(zkPopEvent(drop, nullptr, p), 1);
  EXPECT_EQ(p[1], 2u);
  std::string log = readFile(logPath);
  // Exactly one warning: the plain queue reports its loss, while the one that drops its oldest
  // entry does so silently.
  EXPECT_EQ(countOf(log, "zkGenerateEvent: *** WARNING *** Event 'Q' lost parameters 'three' '"), 1) << log;
  EXPECT_NE(log.find("'three' 'ABCD\x02' due to queue overflow ***\n"), std::string::npos) << log;
}

TEST_F(EngineEvents, FifoAndLifoOrder) {
  zkCreateEvent("order");
  ZEventClient* fifo = zkAddEventQueue("order", 4, 0);
  ZEventClient* lifo = zkAddEventQueue("order", 4, ZEVENTQUEUE_LIFO);
  // Each raise goes into both queues, and popping one leaves the other untouched.
  for (const char* t : {"a", "b", "c"}) zkGenerateEvent("order", t, nullptr, 1);
  EXPECT_EQ(zkGetEventQueueCount(fifo), 3u);
  std::string f, l;
  char text[256];
  while (zkPopEvent(fifo, text, nullptr)) f += text;
  while (zkPopEvent(lifo, text, nullptr)) l += text;
  EXPECT_EQ(f, "abc");
  EXPECT_EQ(l, "cba");
}

TEST_F(EngineEvents, NullTextAndParameterAreStoredEmpty) {
  zkCreateEvent("blank");
  ZEventClient* q = zkAddEventQueue("blank", 1, 0);
  zkGenerateEvent("blank", nullptr, nullptr, 1);
  // The buffers start with junk to prove that the pop writes empty text and zeros. Callbacks, in
  // contrast, receive the nulls themselves.
  char text[256] = "junk";
  uint32_t p[4] = {9, 9, 9, 9};
  ASSERT_EQ(zkPopEvent(q, text, p), 1);
  EXPECT_STREQ(text, "");
  for (uint32_t w : p) EXPECT_EQ(w, 0u);
}

TEST_F(EngineEvents, FlushRemoveAndDelete) {
  zkCreateEvent("one");
  zkCreateEvent("two");
  ZEventClient* q1 = zkAddEventQueue("one", 4, 0);
  ZEventClient* q2 = zkAddEventQueue("two", 4, 0);
  zkGenerateEvent("one", "x", nullptr, 1);
  zkGenerateEvent("two", "y", nullptr, 1);
  zkFlushEvent("ONE");
  EXPECT_EQ(zkGetEventQueueCount(q1), 0u);
  EXPECT_EQ(zkGetEventQueueCount(q2), 1u);
  // A null name flushes the queues of all events, and zkDeleteEvent() below takes null in the same
  // way.
  zkFlushEvent(nullptr);
  EXPECT_EQ(zkGetEventQueueCount(q2), 0u);
  // This deletes the client as well, so q2 must not be used from here on.
  zkRemoveEventClients("two");
  EXPECT_EQ(zkGetEventClientCount("two"), 0u);
  EXPECT_EQ(zkGenerateEvent("two", nullptr, nullptr, 1), 1);  // the event stays
  zkDeleteEventClient(q1);
  EXPECT_EQ(zkGetEventClientCount("one"), 0u);
  zkDeleteEvent(nullptr);
  EXPECT_EQ(zkGenerateEvent("one", nullptr, nullptr, 1), 0);
  EXPECT_EQ(zkGenerateEvent("two", nullptr, nullptr, 1), 0);
  // Everything the events held went back to the heap.
  EXPECT_EQ(zkHeapGetUsed(), 0u);
}

// A callback may raise another event and delete its own client while the
// raiser holds the (re-entrant) event mutex.
struct Chain {
  ZEventClient* self = nullptr;
  int calls = 0;
};
// Raises the second event while the first is still being served, then removes its own client,
// which the raiser must survive when it moves on.
void chainCallback(const char*, const char*, const uint32_t*, void* user) {
  Chain* c = static_cast<Chain*>(user);
  ++c->calls;
  zkGenerateEvent("second", "from first", nullptr, 1);
  zkDeleteEventClient(c->self);
}

TEST_F(EngineEvents, CallbacksMayRaiseAndUnhook) {
  zkCreateEvent("first");
  zkCreateEvent("second");
  Chain chain;
  // The callback needs its own handle to unhook itself, so the handle is stored before the first
  // raise.
  chain.self = zkAddEventCallback("first", chainCallback, &chain);
  ZEventClient* q = zkAddEventQueue("second", 2, 0);
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  // The event remains without its client, so the raise still returns 1, but neither the call count
  // nor the queue grows.
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  EXPECT_EQ(chain.calls, 1);
  EXPECT_EQ(zkGetEventQueueCount(q), 1u);
}

// A callback that deletes the client after its own, then hooks a new one
// (which may take the freed client's memory).
struct Pruner {
  ZEventClient* victim = nullptr;
  std::vector<std::string>* calls = nullptr;
};
// Global because the user pointer of named() already carries the label to record.
std::vector<std::string>* gPruneCalls = nullptr;
void named(const char*, const char*, const uint32_t*, void* user) {
  gPruneCalls->push_back(static_cast<const char*>(user));
}
void pruneNext(const char*, const char*, const uint32_t*, void* user) {
  Pruner* p = static_cast<Pruner*>(user);
  p->calls->push_back("pruner");
  // Lets the deletion and the new hook happen only once: later raises find no victim and stop
  // here.
  if (!p->victim) return;
  zkDeleteEventClient(p->victim);
  p->victim = nullptr;
  zkAddEventCallback("first", named, const_cast<char*>("late"));
}

TEST_F(EngineEvents, ACallbackMayDeleteTheNextClient) {
  zkCreateEvent("first");
  std::vector<std::string> calls;
  gPruneCalls = &calls;
  Pruner pruner{nullptr, &calls};
  zkAddEventCallback("first", pruneNext, &pruner);
  // Clients are served in the order they were hooked, so this one comes straight after the pruner.
  pruner.victim = zkAddEventCallback("first", named, const_cast<char*>("victim"));
  zkAddEventCallback("first", named, const_cast<char*>("third"));
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  // The deleted client is skipped, the one after it still called, and the
  // one hooked during the raise comes last.
  EXPECT_EQ(calls, (std::vector<std::string>{"pruner", "third", "late"}));
  calls.clear();
  // The second raise finds "late" as an ordinary client and adds no other.
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"pruner", "third", "late"}));
  // calls is local to this test, so the global must not keep pointing at it.
  gPruneCalls = nullptr;
}

// Counts the call, then removes all clients of the event being served, its own included.
void removeAll(const char*, const char*, const uint32_t*, void* user) {
  ++*static_cast<int*>(user);
  zkRemoveEventClients("first");
}

TEST_F(EngineEvents, ACallbackMayRemoveEveryClientOfItsEvent) {
  zkCreateEvent("first");
  int calls = 0;
  zkAddEventCallback("first", removeAll, &calls);
  zkAddEventCallback("first", removeAll, &calls);
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  // The second client was removed before its turn, so only the first one ran.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(zkGenerateEvent("first", nullptr, nullptr, 1), 1);
  EXPECT_EQ(calls, 1);
}

TEST_F(EngineEvents, DiskErrorEventAndHeapOwners) {
  zCreateDiskErrorEvent();
  // The repeated creation adds no second event: one deletion is enough to make the name unknown.
  zCreateDiskErrorEvent();
  EXPECT_NE(zFindEventByCRC(zkStringCRCNoCase("_DiskError")), nullptr);
  zDeleteDiskErrorEvent();
  EXPECT_EQ(zFindEventByCRC(zkStringCRCNoCase("_diskerror")), nullptr);
}
}  // namespace
