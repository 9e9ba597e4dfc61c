/*
 * Checks how zarInit brings the program up and how zarShutdown takes it down: module order,
 * undoing a failed start, heap size, per-frame updates and the single-instance lock. The Startup
 * fixture fills zarModules with small functions that append their names to gOrder, so a test can
 * compare the whole call sequence. The lock outlives a failed start and must be released before
 * the next one. The Instance tests run this same program as a second process, where an environment
 * variable wakes the matching InstanceChild test.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zkernel_internal.h"
#include "engine/sound/zsound_internal.h"
#include "engine/zarnel/zarnel.h"
#include "engine/zarnel/zarnel_internal.h"
#include "kernel_test_support.h"
#include "platform/os/os.h"

// POSIX leaves this declaration to the program; runChild copies the variables from it.
extern char** environ;

namespace {
std::vector<std::string> gOrder;

int initDisplayOk() { gOrder.push_back("init display"); return 1; }
// The failing versions record their call as well, so a test can tell a module that was tried and
// failed from one that was not reached.
int initDisplayFails() { gOrder.push_back("init display"); return 0; }
void shutdownDisplay() { gOrder.push_back("stop display"); }
// Returning 0 here does not stop the start: the expected order still goes on to the actor and the
// sound.
int initInput(unsigned int) { gOrder.push_back("init input"); return 0; }
void shutdownInput() { gOrder.push_back("stop input"); }
int initActor() { gOrder.push_back("init actor"); return 1; }
void shutdownActor() { gOrder.push_back("stop actor"); }
int initSoundOk() { gOrder.push_back("init sound"); return 1; }
int initSoundFails() { gOrder.push_back("init sound"); return 0; }
void shutdownSound() { gOrder.push_back("stop sound"); }
void pollStreams() { gOrder.push_back("poll streams"); }
uint32_t gLastCueTime = 0;
int updateCues(uint32_t nowMs) {
  gOrder.push_back("cues");
  gLastCueTime = nowMs;
  return 0;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    gOrder.clear();
    // The functions are matched to the fields by position, so this list must follow the order in
    // which ZarnelModules declares them.
    zarModules = ZarnelModules{initDisplayOk, shutdownDisplay, initInput, shutdownInput, initActor,
                               shutdownActor, initSoundOk,     shutdownSound, pollStreams, updateCues};
  }
  void TearDown() override {
    zarResetModules();
    // A start that failed keeps the lock, and without this release zarInit would be refused in the
    // next test.
    zkReleaseInstanceLock();
  }
  const std::vector<std::string> started{"init display", "init input", "init actor", "init sound"};
};

TEST_F(Startup, StartsAndStopsInOrder) {
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  EXPECT_EQ(gOrder, started);
  EXPECT_EQ(zkHeapGetSize(), 1u << 20);
  EXPECT_EQ(zkGetInitFlags(), unsigned(ZINITFLAG_NOLOG));
  // The kernel's own event is the heap's first block.
  EXPECT_NE(zFindEventByCRC(zkStringCRCNoCase("_DiskError")), nullptr);
  // The heap is already in use right after the start because the event found above lives in it.
  EXPECT_GT(zkHeapGetUsed(), 0u);
  EXPECT_GT(zkTicksPerSecond, 0);
  std::string folder = zProgramFolder;
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  gOrder.clear();
  zarShutdown();
  // The stops run in the exact reverse of the starts.
  const std::vector<std::string> stopped{"stop sound", "stop actor", "stop input", "stop display"};
  EXPECT_EQ(gOrder, stopped);
  EXPECT_EQ(zkHeapGetSize(), 0u);
  // After the shutdown the event no longer exists, so raising it by name returns 0.
  EXPECT_EQ(zkGenerateEvent("_DiskError", nullptr, nullptr, 1), 0);
}

TEST_F(Startup, HeapSizeIsRaisedToTheGranule) {
  ASSERT_EQ(zarInit(nullptr, 48u * 1024 * 1024 + 1, ZINITFLAG_NOLOG), 1);
  // One byte above a multiple of 64 goes up to the next multiple, hence 48 MB + 1 becomes 48 MB +
  // 64.
  EXPECT_EQ(zkHeapGetSize(), 48u * 1024 * 1024 + 64);
  zarShutdown();
}

TEST(StartupHeapSize, LargeHeapFlag) {
  struct Case {
    unsigned size, flags;
    uint32_t memory;
    unsigned expected;
  };
  const unsigned MB = 1024 * 1024;
  // With the large-heap flag the result is the larger of the request and half the memory, raised
  // to a multiple of 64: half of 512 MB beats 48 MB but loses to 300 MB + 1. For 0x7FFFFFFF the
  // half is 0x3FFFFFFF, which rounds up to exactly 1024 MB. Without the flag the memory size is
  // ignored.
  const Case cases[] = {
      {48 * MB, ZINITFLAG_LARGEHEAP, 512 * MB, 256 * MB},
      {300 * MB + 1, ZINITFLAG_LARGEHEAP, 512 * MB, 300 * MB + 64},
      {48 * MB, ZINITFLAG_LARGEHEAP, 0xFFFFFFFFu, 48 * MB},           // memory unknown
      {48 * MB, ZINITFLAG_LARGEHEAP, 0x7FFFFFFFu, 1024 * MB},         // the 2 GB cap: a 1 GB heap
      {48 * MB, 0, 512 * MB, 48 * MB},
      {48 * MB + 1, 0, 512 * MB, 48 * MB + 64},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zkStartupHeapSize(c.size, c.flags, c.memory), c.expected) << c.size << " " << c.memory;
}

TEST_F(Startup, LargeHeapTakesHalfThePhysicalMemory) {
  OSMemoryStatus ms;
  ASSERT_EQ(osGetMemoryStatus(&ms), 1);
  // Memory reported above 2 GB would push half of it past the 1 GB limit checked below.
  ASSERT_LE(ms.totalPhysical, 0x7FFFFFFFu);
  unsigned half = ms.totalPhysical >> 1;
  ASSERT_EQ(zarInit(nullptr, 0x3000000, ZINITFLAG_LARGEHEAP | ZINITFLAG_NOLOG), 1);
  unsigned expected = half > 0x3000000u ? half : 0x3000000u;
  EXPECT_EQ(zkHeapGetSize(), (expected + 63u) & ~63u);
  EXPECT_LE(zkHeapGetSize(), 1u << 30);
  zarShutdown();
}

TEST_F(Startup, FailingDisplayStartsNothingElse) {
  zarModules.initDisplay = initDisplayFails;
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 0);
  // The display that failed is not stopped either, and the heap is already given back when zarInit
  // returns.
  EXPECT_EQ(gOrder, std::vector<std::string>{"init display"});
  EXPECT_EQ(zkHeapGetSize(), 0u);
  EXPECT_STREQ(zarGetInitFailure(), "The display could not be started.");
}

TEST_F(Startup, FailingSoundUndoesTheOthersInShutdownOrder) {
  zarModules.initSound = initSoundFails;
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 0);
  // There is no "stop sound", because a module whose start failed is not shut down; the three that
  // did start are stopped in reverse.
  const std::vector<std::string> expected{"init display", "init input", "init actor", "init sound",
                                          "stop actor",   "stop input", "stop display"};
  EXPECT_EQ(gOrder, expected);
  EXPECT_EQ(zkHeapGetSize(), 0u);
  EXPECT_STREQ(zarGetInitFailure(), "The sound could not be started.");
  // The failed start keeps the instance lock: a second start is refused...
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 0);
  EXPECT_STREQ(zarGetInitFailure(), "Another copy of the program is already running.");
  // ...until it is let go.
  zkReleaseInstanceLock();
  zarModules.initSound = initSoundOk;
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  zarShutdown();
}

TEST_F(Startup, SystemUpdateServesOnlyTheAskedParts) {
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  OSWindow* w = osCreateMainWindow("Zarnel (Running)", 640, 480, ZarnelWindowProc);
  OSWindow* old = zMainWindow;
  zMainWindow = w;
  zPumpMessages();
  ASSERT_EQ(zAppRunning, 1);
  // The deactivation waits in the message queue. The update with 0x40 must leave it there and
  // serve just the streams and cues, while 0x08 pumps the queue, which clears zAppRunning, and
  // calls no module.
  osSimulateActivation(w, 0);
  gOrder.clear();
  zkUpdateSystem(0x40);
  EXPECT_EQ(zAppRunning, 1);  // the queue was not touched
  EXPECT_EQ(gOrder, (std::vector<std::string>{"poll streams", "cues"}));
  // The cue players get the absolute clock in milliseconds.
  uint32_t nowMs = static_cast<uint32_t>(static_cast<int64_t>(zkTicksToMs(zkGetTicks())));
  EXPECT_LE(gLastCueTime, nowMs);
  // The cue time was taken a little before nowMs, so it may lag behind it; one second is the
  // allowance for a slow machine.
  EXPECT_GE(gLastCueTime + 1000, nowMs);
  gOrder.clear();
  zkUpdateSystem(0x08);
  EXPECT_EQ(zAppRunning, 0);
  EXPECT_TRUE(gOrder.empty());
  zkUpdateSystem(0xFF00 & ~0x40 & ~0x08);
  EXPECT_TRUE(gOrder.empty());
  zMainWindow = old;
  osDestroyWindow(w);
  // The deactivation left this at 0, and later tests in the process expect a running program.
  zAppRunning = 1;
  zarShutdown();
}

// The cue players keep the sound module's clock: in a scripted run on a
// fixed frame time the frames', so that a cue's random choices fall on the
// same frames whatever the machine's load.
TEST_F(Startup, CuePlayersKeepTheSoundModulesClock) {
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  const int64_t soundTicks = 12345;
  // At 1000 ticks per second a tick is a millisecond, so 12345 ticks must reach the cue players as
  // 12345.
  zsSetTestClock(&soundTicks, 1000);
  zkUpdateSystem(0x40);
  EXPECT_EQ(gLastCueTime, 12345u);
  zsSetTestClock(nullptr, 0);
  zarShutdown();
}

TEST_F(Startup, SecondStartInOneProcessIsRefused) {
  ZLogStream s{};
  std::string path = testFolder() + "/second.log";
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  // The stream becomes current after the first start, and the refused second start leaves it
  // current, so its error line lands in this file.
  zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 0);
  zkCloseLog(&s);
  EXPECT_NE(readFile(path).find("Error: Application is already running\n"), std::string::npos);
  EXPECT_STREQ(zarGetInitFailure(), "Another copy of the program is already running.");
  zarShutdown();
}

TEST_F(Startup, WithoutAFolderForTheLockItStartsAndSaysSo) {
  const char* names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"};
  std::string saved[4];
  // An unset variable and an empty one are both saved as "", and both come back as unset.
  for (int i = 0; i < 4; ++i) saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "";
  for (const char* n : names) setenv(n, "/nonexistent/zarnel-folder", 1);
  testing::internal::CaptureStderr();
  int started = zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG);
  std::string err = testing::internal::GetCapturedStderr();
  // The environment is restored before the first ASSERT, which could otherwise leave the test with
  // the false folders still set.
  for (int i = 0; i < 4; ++i) saved[i].empty() ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
  ASSERT_EQ(started, 1);
  EXPECT_NE(err.find("zarInit: *** WARNING *** no private folder can hold the single-instance lock"),
            std::string::npos)
      << err;
  EXPECT_STREQ(zarGetInitFailure(), "");
  zarShutdown();
}

// ---- two processes ---------------------------------------------------------

// Runs this test program again, limited to one test, with the same runtime folder.
int runChild(const char* filter, const std::string& logPath) {
  // This link leads to the running program, so the child is the same binary whatever name or
  // folder it was started from.
  std::string exe = "/proc/self/exe";
  std::string filterArg = std::string("--gtest_filter=") + filter;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // Without this variable the child's test skips itself, and a skipped run also exits with 0,
  // which would look like success.
  env.emplace_back("ZARNEL_TEST_CHILD=1");
  env.emplace_back("ZARNEL_TEST_CHILD_LOG=" + logPath);
  // The pointers are taken after env has its last entry, because a growing vector moves its
  // strings and would leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {exe.data(), filterArg.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A failed spawn and a child ended by a signal both give -1, so neither can pass for the test
  // program's 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's half: started by the tests below, skipped otherwise.
TEST(InstanceChild, StartRefused) {
  if (!std::getenv("ZARNEL_TEST_CHILD")) GTEST_SKIP() << "run by Instance tests";
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, std::getenv("ZARNEL_TEST_CHILD_LOG"), ZLOG_CREATE));
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 0);
  zkCloseLog(&s);
}

TEST(InstanceChild, StartAccepted) {
  if (!std::getenv("ZARNEL_TEST_CHILD")) GTEST_SKIP() << "run by Instance tests";
  EXPECT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  zarShutdown();
}

TEST(InstanceChild, StartAndDie) {
  if (!std::getenv("ZARNEL_TEST_CHILD")) GTEST_SKIP() << "run by Instance tests";
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  // _Exit runs no destructors or exit handlers, so nothing in the program lets go of the lock; it
  // has to end with the process itself.
  std::_Exit(0);  // no shutdown: as if the process had crashed
}

TEST(Instance, ADeadCopyDoesNotBlockTheNext) {
  EXPECT_EQ(runChild("InstanceChild.StartAndDie", testFolder() + "/dead.log"), 0);
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  zarShutdown();
}

TEST(Instance, SecondProcessIsRefusedWhileTheFirstRuns) {
  std::string log = testFolder() + "/child.log";
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG), 1);
  // Exit code 0 means that the child's own expectation held, that is, its start was refused while
  // this process has the lock.
  EXPECT_EQ(runChild("InstanceChild.StartRefused", log), 0);
  EXPECT_NE(readFile(log).find("Error: Application is already running\n"), std::string::npos);
  zarShutdown();
  // Once the first copy has stopped, the next one starts.
  EXPECT_EQ(runChild("InstanceChild.StartAccepted", log), 0);
}
}  // namespace
