// The background loader: chunked reads, completion events, packages made
// resident, cancelling, failures, a full request table and shutdown.
// Every wait is a wait on a completion event, never a sleep.
#include <cstring>

#include "engine/kernel/bkgload_internal.h"
#include "files_fixture.h"

using assetkit::Bytes;
using assetkit::PackageWriter;

namespace {

// Chunks are recorded on the loader's worker thread while the test reads them, so gChunks is
// touched under this mutex.
std::mutex gChunkMutex;
std::condition_variable gChunkCv;
std::vector<int> gChunks;

void RecordChunk(const char *, int bytes) {
    std::lock_guard<std::mutex> guard(gChunkMutex);
    gChunks.push_back(bytes);
    gChunkCv.notify_all();
}

// Both files are filled from Pattern with fixed seeds, 1 and 2, so a test can rebuild the expected
// bytes. fileSize sets how long loading takes; b.bin stays at 100 bytes.
PackageWriter SmallPackage(std::uint32_t id, std::size_t fileSize = 4000) {
    PackageWriter w(id);
    w.AddFile("a.bin", Pattern(fileSize, 1));
    w.AddFile("b.bin", Pattern(100, 2));
    return w;
}

} // namespace

class BkgLoadTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        std::lock_guard<std::mutex> guard(gChunkMutex);
        gChunks.clear();
        gChunks.reserve(64);
    }
    void TearDown() override {
        // The observer and the rate belong to the loader, not to the test, so a rate of 1 left
        // behind would slow the following tests.
        zSetBkgLoadChunkObserver(nullptr);
        zkSetBkgLoadRate(102400);
        FilesTest::TearDown();
    }
};

TEST_F(BkgLoadTest, LargeFileIsReadIn128KBChunksAndCompletes) {
    WriteFixture("big.bin", Pattern(300 * 1024, 7));
    zSetBkgLoadChunkObserver(RecordChunk);
    // The waiter is set up before the request, because the worker may finish and send the event
    // before the call below returns.
    CompletionWaiter done("LOADED");
    int size = 0;
    void *dest = zkLoadFileBkg(nullptr, "big.bin", nullptr, &size, nullptr, "LOADED");
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(size, 300 * 1024);
    ASSERT_TRUE(done.Wait(1));
    const Completion c = done.All()[0];
    EXPECT_EQ(c.text, "big.bin");
    EXPECT_EQ(c.status, ZBKGLOAD_OK);
    EXPECT_EQ(c.hash, zkStringCRC("big.bin"));
    {
        std::lock_guard<std::mutex> guard(gChunkMutex);
        // 300 KB is 307200 bytes: two full chunks of 131072 and a rest of 45056.
        EXPECT_EQ(gChunks, (std::vector<int>{131072, 131072, 45056}));
    }
    EXPECT_EQ(std::memcmp(dest, Pattern(300 * 1024, 7).data(), 300 * 1024), 0);
    // With a null destination the loader allocated the block, and it belongs to the caller once
    // the load is done.
    zkHeapFree(dest);

    // A limit of 0 means no limit at all.
    zkSetBkgLoadRate(0);
    dest = zkLoadFileBkg(nullptr, "big.bin", nullptr, nullptr, nullptr, "LOADED");
    // The waiter counts all events since it was made, so the second load is number 2 and sits at
    // index 1.
    ASSERT_TRUE(done.Wait(2));
    EXPECT_EQ(done.All()[1].status, ZBKGLOAD_OK);
    zkHeapFree(dest);
}

TEST_F(BkgLoadTest, FilesOfOpenedAndResidentPackages) {
    WritePackage("pak", SmallPackage(0x31, 200000));
    CompletionWaiter done("GOT");

    ZPackage *opened = zkOpenPackage("pak");
    ASSERT_NE(opened, nullptr);
    int size = 0;
    void *dest = zkLoadFileBkg(opened, "a.bin", nullptr, &size, nullptr, "GOT");
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(size, 200000);
    ASSERT_TRUE(done.Wait(1));
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_OK);
    EXPECT_EQ(done.All()[0].text, "a.bin");
    EXPECT_EQ(std::memcmp(dest, Pattern(200000, 1).data(), 200000), 0);
    zkHeapFree(dest);
    // A name that is not in the package is refused during the call, so no event follows and the
    // count stays at one.
    EXPECT_EQ(zkLoadFileBkg(opened, "absent.bin", nullptr, nullptr, nullptr, "GOT"), nullptr);
    EXPECT_TRUE(LogHas("Could not find 'absent.bin' in package\n"));
    zkClosePackage(opened, 0);

    // A resident package's file completes before the request returns.
    ZPackage *resident = zkLoadPackage(nullptr, "pak", nullptr);
    ASSERT_NE(resident, nullptr);
    void *inPlace = zkLoadFileBkg(resident, "b.bin", nullptr, nullptr, nullptr, "GOT");
    // There is no Wait here: the second event must already be present when the call returns.
    EXPECT_EQ(done.All().size(), 2u);
    // The pointer leads into the resident package itself, the same one zkLoadFile gives. It is
    // therefore not freed on its own and ends with the package.
    EXPECT_EQ(inPlace, zkLoadFile(resident, zkStringCRC("b.bin"), nullptr, nullptr, nullptr, 0));
    zkClosePackage(resident, 0);
}

TEST_F(BkgLoadTest, PackageRequestsBecomeResidentPackages) {
    PackageWriter inner = SmallPackage(0x41);
    PackageWriter outer(0x40);
    outer.AddPackage("inner", inner);
    WritePackage("outer", outer);
    CompletionWaiter done("PAKLOADED");

    int size = 0;
    auto *loose = static_cast<ZPackage *>(zkLoadPackageBkg(nullptr, "outer", "PAKLOADED", &size, nullptr));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(size, static_cast<int>(outer.Build().size()));
    ASSERT_TRUE(done.Wait(1));
    EXPECT_EQ(done.All()[0].text, "outer") << "the text is the name without its extension";
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_OK);
    EXPECT_EQ(done.All()[0].hash, zkStringCRC("outer"));
    EXPECT_TRUE(zkIsPackageResident(loose));

    // From a resident parent: completes at once, made resident in place.
    auto *nested = static_cast<ZPackage *>(zkLoadPackageBkg(loose, "inner", "PAKLOADED", nullptr, nullptr));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(done.All().size(), 2u);
    EXPECT_EQ(done.All()[1].text, "inner");
    EXPECT_TRUE(zkIsPackageResident(nested));
    EXPECT_NE(zkLoadFile(nested, zkStringCRC("a.bin"), nullptr, nullptr, nullptr, 0), nullptr);
    // The nested package lies inside the outer one's block, so it is closed first.
    zkClosePackage(nested, 0);
    zkClosePackage(loose, 0);

    // From an opened parent: queued, read from the parent's file.
    ZPackage *parent = zkOpenPackage("outer");
    ASSERT_NE(parent, nullptr);
    auto *streamed = static_cast<ZPackage *>(zkLoadPackageBkg(parent, "inner", "PAKLOADED", nullptr, nullptr));
    ASSERT_NE(streamed, nullptr);
    ASSERT_TRUE(done.Wait(3));
    EXPECT_EQ(done.All()[2].status, ZBKGLOAD_OK);
    // The package was written with ID 0x41; once loaded, its ID reads back with bit 31 set.
    EXPECT_EQ(zkGetPackageID(streamed), 0x80000041u);
    EXPECT_STREQ(streamed->name, "inner") << "named after itself, not its parent's file";
    int got = 0;
    void *file = zkLoadFile(streamed, zkStringCRC("b.bin"), nullptr, &got, nullptr, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::memcmp(file, Pattern(100, 2).data(), 100), 0);
    zkClosePackage(streamed, 0);
    zkClosePackage(parent, 0);
}

TEST_F(BkgLoadTest, FailuresComeBackAsStatuses) {
    WritePackage("empty", PackageWriter(0x50));
    WriteFixture("big.bin", Pattern(300 * 1024));
    CompletionWaiter done("DONE");

    // An empty package: status 4 and the destination given back.
    const unsigned int used = zkHeapGetUsed();
    ASSERT_NE(zkLoadPackageBkg(nullptr, "empty", "DONE", nullptr, nullptr), nullptr);
    ASSERT_TRUE(done.Wait(1));
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_EMPTY);
    EXPECT_EQ(done.All()[0].text, "empty");
    EXPECT_EQ(zkHeapGetUsed(), used);

    // A destination that is too small: status 2, the block stays the caller's.
    void *small = zkHeapAlloc(1000, "test", __LINE__, 0x2001);
    EXPECT_EQ(zkLoadFileBkg(nullptr, "big.bin", small, nullptr, nullptr, "DONE"), small);
    ASSERT_TRUE(done.Wait(2));
    EXPECT_EQ(done.All()[1].status, ZBKGLOAD_TOO_SMALL);
    EXPECT_EQ(zkHeapGetPointerStatus(small), 1);
    // The 1000 bytes asked for appear as 1024, because the check uses the size of the heap block,
    // which was rounded up. 307200 is the file's 300 KB.
    EXPECT_TRUE(LogHas("zKernelWorkerThread: Load data area too small 1024 < 307200\n"));

    // A file that is gone when the worker opens it: status 1.
    EXPECT_EQ(zkLoadFileBkg(nullptr, "gone.bin", small, nullptr, nullptr, "DONE"), small);
    ASSERT_TRUE(done.Wait(3));
    EXPECT_EQ(done.All()[2].status, ZBKGLOAD_NOT_OPENED);
    EXPECT_TRUE(LogHas("  > zKernelWorkerThread: could not open file 'gone.bin' for bkg load\n"));
    zkHeapFree(small);

    // Missing files found out at request time are refused at once.
    EXPECT_EQ(zkLoadFileBkg(nullptr, "gone.bin", nullptr, nullptr, nullptr, "DONE"), nullptr);
    EXPECT_TRUE(LogHas("LoadSingleFileBkg: *** Could not load file 'gone.bin' ***\n"));
    EXPECT_EQ(done.All().size(), 3u);
}

TEST_F(BkgLoadTest, CancelledPackageLoadReportsSixAndFreesItsBlock) {
    WritePackage("slow", SmallPackage(0x60, 1 << 20));
    CompletionWaiter done("SLOW");
    // The low rate keeps the 1 MB package loading long enough for the cancel to reach it.
    zkSetBkgLoadRate(64);
    const unsigned int used = zkHeapGetUsed();
    void *dest = zkLoadPackageBkg(nullptr, "slow", "SLOW", nullptr, nullptr);
    ASSERT_NE(dest, nullptr);
    int other = 0;
    // An address that is no load's destination, or null, cancels nothing and returns 0; the load
    // in progress goes on.
    EXPECT_EQ(zkCancelLoadBkg(&other), 0);
    EXPECT_EQ(zkCancelLoadBkg(nullptr), 0);
    EXPECT_EQ(zkCancelLoadBkg(dest), 1);
    ASSERT_TRUE(done.Wait(1));
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_CANCELLED);
    EXPECT_EQ(done.All()[0].text, "slow");
    EXPECT_EQ(zkHeapGetUsed(), used) << "the loader's own destination is freed";
    EXPECT_TRUE(LogHas("  > zKernelWorkerThread: cancelled bkg load for 'slow.pc'\n"));
}

TEST_F(BkgLoadTest, FullRequestTableRefusesInsteadOfDropping) {
    WritePackage("hold", SmallPackage(0x70, 1 << 20));
    WritePackage("tiny", SmallPackage(0x71));
    CompletionWaiter done("Q");
    // At this rate the first request occupies the worker, so the others stay in their slots and
    // the table can fill up.
    zkSetBkgLoadRate(1);

    std::vector<void *> dests;
    dests.reserve(ZBKGLOAD_SLOTS);
    dests.push_back(zkLoadPackageBkg(nullptr, "hold", "Q", nullptr, nullptr));
    for (int i = 1; i < ZBKGLOAD_SLOTS; ++i) dests.push_back(zkLoadPackageBkg(nullptr, "tiny", "Q", nullptr, nullptr));
    for (void *d : dests) ASSERT_NE(d, nullptr);
    EXPECT_EQ(zkGetBkgLoadPending(), ZBKGLOAD_SLOTS);

    // Measured once all accepted requests have their blocks, so any growth could come only from
    // the refused one.
    const unsigned int used = zkHeapGetUsed();
    EXPECT_EQ(zkLoadPackageBkg(nullptr, "tiny", "Q", nullptr, nullptr), nullptr);
    EXPECT_EQ(zkHeapGetUsed(), used) << "the refused request keeps no block";
    EXPECT_TRUE(LogHas("all 16 load requests are in use")) << LogText();

    // The destination identifies its request, whether that one is being read or still waiting;
    // both kinds accept the cancel and report the same status.
    for (void *d : dests) EXPECT_EQ(zkCancelLoadBkg(d), 1);
    ASSERT_TRUE(done.Wait(ZBKGLOAD_SLOTS)) << "every accepted request completes";
    for (const Completion &c : done.All()) EXPECT_EQ(c.status, ZBKGLOAD_CANCELLED);
    EXPECT_EQ(zkGetBkgLoadPending(), 0);
}

TEST_F(BkgLoadTest, ShutdownEndsARunningTransferAfterItsChunk) {
    WritePackage("long", SmallPackage(0x80, 1 << 20));
    CompletionWaiter done("LONG");
    zSetBkgLoadChunkObserver(RecordChunk);
    zkSetBkgLoadRate(1);
    ASSERT_NE(zkLoadPackageBkg(nullptr, "long", "LONG", nullptr, nullptr), nullptr);
    {
        std::unique_lock<std::mutex> lock(gChunkMutex);
        // The shutdown has to hit a transfer that is under way, so the test first waits for a
        // chunk. The predicate also covers a chunk recorded before the wait began.
        ASSERT_TRUE(gChunkCv.wait_for(lock, std::chrono::seconds(60), [] { return !gChunks.empty(); }));
    }
    EXPECT_EQ(zKernelShutdownBkgLoad(), 1);
    // No wait is needed: the completion event has been sent by the time the shutdown returns.
    ASSERT_EQ(done.All().size(), 1u);
    EXPECT_EQ(done.All()[0].status, ZBKGLOAD_CANCELLED) << "an unfinished load is not reported as loaded";
    {
        std::lock_guard<std::mutex> guard(gChunkMutex);
        // The chunk count is still one, so the worker stopped without reading another piece of the
        // 1 MB file.
        EXPECT_EQ(gChunks.size(), 1u);
    }
    // The shutdown ended the worker thread, and the tests that follow need it running again.
    EXPECT_EQ(zStartWorkerThread(), 1);
}
