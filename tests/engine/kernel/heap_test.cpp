#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap_internal.h"
#include "engine/kernel/zkernel.h"
#include "kernel_test_support.h"

namespace {
constexpr unsigned kHeapSize = 8u << 20;
const char kFile[] = "heap_test";

// A fresh heap of its own for each test; the log goes to a file of the test.
class Heap : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath = testFolder() + "/heap.log";
    log = zkOpenLog(&stream, logPath.c_str(), ZLOG_CREATE);
    zkSetLog(log);
    ASSERT_EQ(zInitHeap(nullptr, kHeapSize), 1);
  }
  void TearDown() override {
    if (zkHeapGetSize()) zShutdownHeap();
    zkCloseLog(log);
  }
  static uint32_t offsetOf(const void* p) { return zkHeapRef(p) - ZHEAP_HEADER; }
  void* alloc(unsigned size) { return zkHeapAlloc(size, kFile, __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_USER); }

  ZLogStream stream{};
  ZLogStream* log = nullptr;
  std::string logPath;
};

TEST_F(Heap, BlockSizesFollowTheGranule) {
  struct Case {
    unsigned request, block;
  };
  const Case cases[] = {{1, 96}, {64, 96}, {65, 160}, {0, 32}, {128, 160}};
  for (const Case& c : cases) {
    unsigned before = zkHeapGetUsed();
    void* p = alloc(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zkHeapGetUsed() - before, c.block) << c.request;
    EXPECT_EQ(zkHeapGetBlockSize(p), c.block - 32) << c.request;
    EXPECT_EQ(zkHeapGetPointerStatus(p), 1);
  }
}

TEST_F(Heap, SmallFromTheBottomLargeFromTheTop) {
  void* a = alloc(1);
  void* b = alloc(1);
  void* big = alloc(zkHeapGetLargeThreshold());
  EXPECT_EQ(offsetOf(a), 0u);
  EXPECT_EQ(offsetOf(b), 96u);
  EXPECT_EQ(offsetOf(big) + zkHeapGetBlockSize(big) + 32, kHeapSize);
  // A large request into a heap whose first block is still free also goes to the top.
  zShutdownHeap();
  ASSERT_EQ(zInitHeap(nullptr, kHeapSize), 1);
  void* top = alloc(2u << 20);
  void* low = alloc(10);
  EXPECT_EQ(offsetOf(top) + zkHeapGetBlockSize(top) + 32, kHeapSize);
  EXPECT_EQ(offsetOf(low), 0u);
  zkHeapFree(top);
  zkHeapFree(low);
  unsigned largest = 0;
  zkHeapGetFree(&largest);
  EXPECT_EQ(largest, kHeapSize - 32);
}

TEST_F(Heap, FreesMergeNeighbours) {
  void* a = alloc(1);
  void* b = alloc(1);
  void* c = alloc(1);
  void* guard = alloc(1);
  zkHeapFree(b);
  EXPECT_EQ(zkHeapGetPointerStatus(b), -1);
  zkHeapFree(a);
  // a absorbed b: one free block of 192 bytes, reused whole by a 160-byte block.
  EXPECT_EQ(zkHeapGetPointerStatus(a), -1);
  void* d = alloc(129);  // 192 + 32 needed: does not fit, goes behind guard
  EXPECT_GT(offsetOf(d), offsetOf(guard));
  void* e = alloc(160 - 32);  // a 160-byte block: the 192-byte hole is 32 larger, handed out whole
  EXPECT_EQ(offsetOf(e), 0u);
  EXPECT_EQ(zkHeapGetBlockSize(e), 192u - 32u);
  zkHeapFree(e);
  zkHeapFree(c);
  zkHeapFree(guard);
  zkHeapFree(d);
  unsigned largest = 0;
  zkHeapGetFree(&largest);
  EXPECT_EQ(largest, kHeapSize - 32);
  EXPECT_EQ(zkHeapGetUsed(), 0u);
}

TEST_F(Heap, SplitsOnlyWhenTheRestIsMoreThanAHeader) {
  void* a = alloc(128);  // 160-byte block
  void* guard = alloc(1);
  zkHeapFree(a);
  void* b = alloc(64);  // needs 96: the rest of 64 is split off
  EXPECT_EQ(offsetOf(b), 0u);
  EXPECT_EQ(zkHeapGetBlockSize(b), 64u);
  void* c = alloc(0);  // needs 32: takes the 64-byte rest whole
  EXPECT_EQ(offsetOf(c), 96u);
  EXPECT_EQ(zkHeapGetBlockSize(c), 32u);
  EXPECT_LT(offsetOf(c), offsetOf(guard));
}

TEST_F(Heap, ReallocGrowsInPlaceOrMoves) {
  static const char kMover[] = "Mover";
  static const char kLookAlike[] = "Mover";
  void* a = alloc(64);
  void* b = alloc(1000);
  void* guard = alloc(1);
  ASSERT_EQ(zkHeapPushOwner(kMover), 1);
  void* moving = zkHeapAlloc(1, kFile, 1, ZHEAPFLAG_NEW | ZHEAPCAT_SOUND);
  zkHeapPopOwner();
  std::memset(a, 0x5A, 64);
  zkHeapFree(b);
  // Grow a into part of its free successor: the data stays where it is.
  EXPECT_EQ(zkHeapRealloc(a, 500), a);
  EXPECT_EQ(zkHeapGetBlockSize(a), 512u);
  EXPECT_EQ(static_cast<unsigned char*>(a)[63], 0x5A);
  // Smaller requests never shrink.
  EXPECT_EQ(zkHeapRealloc(a, 10), a);
  EXPECT_EQ(zkHeapGetBlockSize(a), 512u);
  // Past the free space: moved, contents kept, old block freed.
  void* moved = zkHeapRealloc(a, 4000);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  EXPECT_EQ(static_cast<unsigned char*>(moved)[0], 0x5A);
  EXPECT_EQ(zkHeapGetPointerStatus(a), -1);
  // A moved block keeps its owner: freeing by owner compares pointers, not text.
  void* m2 = zkHeapRealloc(moving, 100000);
  ASSERT_NE(m2, nullptr);
  EXPECT_NE(m2, moving);
  zkHeapFreeByOwner(kLookAlike);
  EXPECT_EQ(zkHeapGetPointerStatus(m2), 1);
  zkHeapFreeByOwner(kMover);
  EXPECT_EQ(zkHeapGetPointerStatus(m2), -1);
  EXPECT_EQ(zkHeapGetPointerStatus(guard), 1);
  EXPECT_EQ(zkHeapRealloc(moved, 0), nullptr);
  EXPECT_EQ(zkHeapGetPointerStatus(moved), -1);
}

TEST_F(Heap, OwnerStackBoundsAndFreeByOwner) {
  static const char kOwner[] = "Package";
  EXPECT_EQ(zkHeapGetOwner(), ZHEAP_OWNER_DEFAULT);
  EXPECT_EQ(zkHeapPopOwner(), 0);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(zkHeapPushOwner(kOwner), 1) << i;
  EXPECT_EQ(zkHeapPushOwner("one too many"), 0);
  EXPECT_EQ(zkHeapGetOwner(), kOwner);
  void* owned1 = alloc(10);
  void* owned2 = alloc(5000);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(zkHeapPopOwner(), 1);
  EXPECT_EQ(zkHeapPopOwner(), 0);
  void* mine = alloc(10);
  zkHeapFreeByOwner(kOwner);
  EXPECT_EQ(zkHeapGetPointerStatus(owned1), -1);
  EXPECT_EQ(zkHeapGetPointerStatus(owned2), -1);
  EXPECT_EQ(zkHeapGetPointerStatus(mine), 1);
}

TEST_F(Heap, ExhaustionGivesNullAndExplains) {
  void* big = alloc(kHeapSize - 1024);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(alloc(4096), nullptr);
  zShutdownHeap();
  std::string text = readFile(logPath);
  EXPECT_NE(text.find("heap_test("), std::string::npos);
  EXPECT_NE(text.find(": zkHeapAllocDebug: Out of memory (wanted 4096 bytes)\n"), std::string::npos);
  EXPECT_NE(text.find("zkHeapAllocDebug: (only "), std::string::npos);
}

TEST_F(Heap, LeakReportListsUsedBlocks) {
  static const char kOwner[] = "Texture";
  zkHeapPushOwner(kOwner);
  char* p = static_cast<char*>(zkHeapAlloc(40, kFile, 1, ZHEAPFLAG_MALLOC | ZHEAPCAT_DISPLAY));
  zkHeapPopOwner();
  std::strcpy(p, "leaked\ntext");
  void* q = zkHeapAlloc(64, kFile, 2, ZHEAPFLAG_NEW | ZHEAPCAT_USER);
  std::memset(q, 'x', 64);
  uint32_t ref = zkHeapRef(p);
  testing::internal::CaptureStderr();
  zShutdownHeap();
  std::string err = testing::internal::GetCapturedStderr();
  std::string text = readFile(logPath);
  // At shutdown the log has closed before the heap reports: leaks are seen on stderr too.
  EXPECT_NE(err.find("\nMemory leaks detected!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[Texture Malloc in zDisplay] 'leaked.text"), std::string::npos) << err;
  char line[160];
  std::snprintf(line, sizeof line, " 0x%08x,       64 bytes [Texture Malloc in zDisplay] 'leaked.text", ref);
  EXPECT_NE(text.find("\nMemory leaks detected!\n"), std::string::npos);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find("bytes [Default New in User] 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Heap usage peaked at 0 Kb.\n"), std::string::npos);
}

TEST_F(Heap, CleanReportAndDump) {
  void* a = alloc(3000);
  void* b = alloc(3000);
  zkHeapFree(b);
  zkHeapDump();
  zkHeapFree(a);
  zShutdownHeap();
  std::string text = readFile(logPath);
  EXPECT_NE(text.find("0x00000020,      2 Kb (      3040 bytes) USED\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0x00000c00,   8189 Kb (   8385568 bytes)      FREE\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Heap is clean (usage peaked at 5 Kb).\n"), std::string::npos) << text;
}

// A reference turns back into its address only while its heap lives: the
// heap's extent that the inline turn reads follows the heap through its
// shutdown and a new start, and nothing past the heap's end is given back.
TEST_F(Heap, ReferencesFollowTheHeapThroughShutdownAndRestart) {
  void* p = alloc(100);
  const uint32_t ref = zkHeapRef(p);
  ASSERT_NE(ref, 0u);
  EXPECT_EQ(zkHeapFromRef(ref), p);
  EXPECT_EQ(zkHeapFromRef(0), nullptr);
  EXPECT_EQ(zkHeapFromRef(zkHeapGetSize()), nullptr);
  EXPECT_EQ(zkHeapFromRef(zkHeapGetSize() - 1), static_cast<char*>(p) - ref + (zkHeapGetSize() - 1));
  zkHeapFree(p);
  zShutdownHeap();
  EXPECT_EQ(zkHeapFromRef(ref), nullptr);
  // A caller's buffer this time, so the new heap starts elsewhere.
  const unsigned size = kHeapSize / 2;
  auto* buffer = static_cast<unsigned char*>(std::malloc(size));
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(zInitHeap(buffer, size), 1);
  void* q = alloc(100);
  EXPECT_EQ(zkHeapFromRef(zkHeapRef(q)), q);
  EXPECT_GE(static_cast<unsigned char*>(q), buffer);
  EXPECT_LT(static_cast<unsigned char*>(q), buffer + size);
  EXPECT_EQ(zkHeapFromRef(zkHeapGetSize()), nullptr);
  zkHeapFree(q);
  zShutdownHeap();
  std::free(buffer);
}

// The process's mapped size in kB, from /proc/self/status.
long mappedKb() {
  std::string status = readFile("/proc/self/status");
  size_t at = status.find("VmSize:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 7, nullptr, 10);
}

TEST(HeapStart, ATooSmallHeapReservesNothing) {
  ASSERT_EQ(zkHeapGetSize(), 0u);
  const long before = mappedKb();
  ASSERT_GT(before, 0);
  // Each refused start used to keep its reservation (a page or more).
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(zInitHeap(nullptr, 64), 0);
  EXPECT_LT(mappedKb() - before, 1024) << "refused starts kept memory reserved";
  EXPECT_EQ(zkHeapGetSize(), 0u);
}

// Under the address sanitizer the heap closes what no caller may touch, so
// that faults inside the one big block are reported like any other.
TEST(HeapPoisoning, OverReadsFreedBlocksAndHeadersAreReported) {
  if (!ZHEAP_POISONING) GTEST_SKIP() << "only in address-sanitizer builds";
  ASSERT_EQ(zInitHeap(nullptr, kHeapSize), 1);
  auto* block = static_cast<volatile char*>(zkHeapAlloc(100, kFile, __LINE__, ZHEAPFLAG_MALLOC));
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[99] = 2;  // the whole request is open
  EXPECT_DEATH(block[100] = 3, "use-after-poison");   // slack past the request
  EXPECT_DEATH(block[-8] = 3, "use-after-poison");    // the block's header
  EXPECT_DEATH(block[4096] = 3, "use-after-poison");  // free space
  // Asking for the block's size opens all of it.
  EXPECT_GE(zkHeapGetBlockSize(const_cast<char*>(block)), 128u);
  block[127] = 4;
  auto* grown = static_cast<volatile char*>(zkHeapRealloc(const_cast<char*>(block), 1000));
  ASSERT_NE(grown, nullptr);
  grown[999] = 5;
  EXPECT_DEATH(grown[1000] = 3, "use-after-poison");
  void* other = zkHeapAlloc(10, kFile, __LINE__, ZHEAPFLAG_MALLOC);
  zkHeapFree(const_cast<char*>(grown));
  EXPECT_DEATH(grown[0] = 3, "use-after-poison");  // a freed block
  zkHeapFree(other);
  zShutdownHeap();
}

TEST(HeapFallback, BeforeAndAfterTheHeap) {
  ASSERT_EQ(zkHeapGetSize(), 0u);
  // Before the heap: the standard allocator, outside any heap.
  int* early = new int(7);
  void* raw = zkHeapAlloc(10, kFile, 1, ZHEAPFLAG_MALLOC);
  EXPECT_EQ(zkHeapGetPointerStatus(early), 0);
  ASSERT_EQ(zInitHeap(nullptr, kHeapSize), 1);
  int* inside = new int(8);
  if (zkHeapGetPointerStatus(inside) != 1) {
    // Sanitizer builds keep the sanitizer's own allocation operators.
    delete inside;
    delete early;
    zkHeapFree(raw);
    zShutdownHeap();
    GTEST_SKIP() << "operator new is not the engine heap's in this build";
  }
  std::vector<int>* leftOver = new std::vector<int>(100, 1);
  // A block of the standard allocator is freed there, also while the heap runs.
  delete early;
  raw = zkHeapRealloc(raw, 5000);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(zkHeapGetPointerStatus(raw), 0);
  zkHeapFree(raw);
  delete inside;
  zShutdownHeap();
  // The heap's memory is gone: a late free must not touch it.
  delete leftOver;
  EXPECT_EQ(zkHeapGetPointerStatus(leftOver), 0);
}

TEST(HeapThreads, ConcurrentChurnKeepsTheHeapWhole) {
  ASSERT_EQ(zInitHeap(nullptr, kHeapSize), 1);
  auto churn = [](unsigned seed) {
    void* held[32] = {};
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 214013u + 2531011u;
      unsigned slot = (seed >> 16) & 31;
      if (held[slot]) {
        zkHeapFree(held[slot]);
        held[slot] = nullptr;
      } else {
        held[slot] = zkHeapAlloc((seed >> 8) & 2047, kFile, 1, ZHEAPFLAG_MALLOC);
      }
    }
    for (void* p : held) zkHeapFree(p);
  };
  std::thread t1(churn, 1u), t2(churn, 2u);
  churn(3u);
  t1.join();
  t2.join();
  unsigned largest = 0;
  zkHeapGetFree(&largest);
  EXPECT_EQ(zkHeapGetUsed(), 0u);
  EXPECT_EQ(largest, kHeapSize - 32);
  zShutdownHeap();
}

TEST(HeapNames, DatedFileName) {
  char name[64];
  zkMakeDatedFileName(name, "shot", ".bmp");
  ASSERT_EQ(std::strlen(name), std::strlen("shot00000_HHMM_DDMMYY.bmp"));
  EXPECT_EQ(std::string(name).substr(0, 10), "shot00000_");
  EXPECT_EQ(name[14], '_');
}
}  // namespace
