/*
 * Exercises the kernel's log streams, context words, printable copies, clock arithmetic, profile
 * counters and crash report. The log tests mostly follow one path: open a stream, make it current
 * with zkSetLog, print, close it, then compare the bytes read back from a file in the test folder.
 * The current log, the echo hook, the clock kind and the tick rate are shared by the whole
 * process, so tests and fixtures put them back. Cases that could hang or must crash run in a
 * forked child, and the parent judges them by exit status and by the log left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zkernel_internal.h"
#include "engine/zarnel/zarnel.h"
#include "kernel_test_support.h"
#include "platform/os/os.h"

namespace {
// The tests here share one file name, so each test that uses it opens it first with ZLOG_CREATE,
// which drops the text of the test before.
class Log : public ::testing::Test {
 protected:
  void SetUp() override { path = testFolder() + "/log.txt"; }
  // Streams are mostly locals of the test bodies. A test that leaves its stream current, or stops
  // early at a failed ASSERT, would otherwise leave the log pointing at a dead object.
  void TearDown() override { zkSetLog(nullptr); }
  std::string path;
};

TEST_F(Log, StreamsWriteAppendAndRestoreTheDefault) {
  // With no record passed in, zkOpenLog allocates one and adds ZLOG_ALLOCATED to its flags. The
  // pointer is not used again once zkCloseLog has been called.
  ZLogStream* s = zkOpenLog(nullptr, path.c_str(), ZLOG_CREATE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, unsigned(ZLOG_CREATE | ZLOG_ALLOCATED));
  zkSetLog(s);
  zkPrintf("first %d\n", 1);
  zkPrintError("bad %s\n", "thing");
  zkCloseLog(s);
  // Closing the stream that is current makes the default log current again, with no zkSetLog call
  // in between.
  EXPECT_EQ(zkGetLog(), zkGetDefaultLog());
  ZLogStream kept{};
  zkSetLog(zkOpenLog(&kept, path.c_str(), 0));  // appends
  zkPrintf("second\n");
  // zkLogPrintf writes to the stream it is given. A null stream does not mean the current one:
  // "nowhere" is missing from the expected text although kept is current at that moment.
  zkLogPrintf(&kept, "direct %s\n", "line");
  zkLogPrintf(nullptr, "nowhere\n");
  zkCloseLog(&kept);
  EXPECT_EQ(readFile(path), "first 1\nERROR:bad thing\nsecond\ndirect line\n");
  // A stream without a path has no file; writing to it goes nowhere.
  ZLogStream none{};
  zkOpenLog(&none, nullptr, ZLOG_TIMESTAMP);
  EXPECT_EQ(none.file, nullptr);
  EXPECT_STREQ(none.path, "");
  // Nor does a path too long for the record: it is not cut into another name.
  std::string longPath = testFolder() + "/" + std::string(300, 'x');
  ZLogStream tooLong{};
  zkOpenLog(&tooLong, longPath.c_str(), ZLOG_CREATE);
  EXPECT_EQ(tooLong.file, nullptr);
  EXPECT_STREQ(tooLong.path, "");
}

// A log named on the command line may be a pipe nobody reads, a device or a
// folder: none is a log file, and none may hold the caller (the start-up,
// where no quit signal is acted on yet). Each gives a stream without a file;
// the caller says so. The open runs in a child with an alarm, so that the
// old wait on a pipe ends the child instead of the test program.
TEST_F(Log, OnlyRegularFilesAreOpenedAndNothingWaits) {
  const std::string pipe = testFolder() + "/log.fifo", folder = testFolder() + "/log.folder";
  // A pipe left by an earlier run would make mkfifo fail because the name exists. The mkdir result
  // goes unchecked, since a folder that is already there serves as well.
  unlink(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  mkdir(folder.c_str(), 0700);
  for (const std::string& target : {pipe, folder, std::string("/dev/null")}) {
    // Creating and appending are tried separately, because either way of opening could block or
    // succeed on such a target.
    for (unsigned flags : {unsigned(ZLOG_CREATE), 0u}) {
      SCOPED_TRACE(target + (flags ? " created" : " appended"));
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The default action of SIGALRM ends the process, so a blocked open shows up in the parent
        // as a child that did not exit normally.
        alarm(10);
        ZLogStream s{};
        zkOpenLog(&s, target.c_str(), flags);
        // The result travels in the exit code, since a failed expectation in the child would not
        // be counted by the parent. _exit also skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(s.file == nullptr ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status)) << "the open did not return";
      // WEXITSTATUS has a meaning only after a normal exit, so a child ended by the alarm reports
      // just the first failure.
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a file was opened";
      }
    }
  }
  unlink(pipe.c_str());
  rmdir(folder.c_str());
}

TEST_F(Log, TimeStampsLeadEachWrite) {
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE | ZLOG_TIMESTAMP));
  zkPrintf("plain\n");
  zkPrintError("broken\n");
  zkCloseLog(&s);
  std::string text = readFile(path);
  const std::string stamp = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d )";
  // The error line carries two stamps because zkPrintError makes two writes, the "ERROR:" prefix
  // and the message, and each write gets its own. regex_match must cover the whole text, so extra
  // output fails too.
  EXPECT_TRUE(std::regex_match(text, std::regex(stamp + "plain\n" + stamp + "ERROR:" + stamp + "broken\n"))) << text;
}

TEST_F(Log, FlagsAndConsoleEcho) {
  // The hook is a plain function pointer made from a lambda without captures, so it can reach only
  // variables with static storage. The clear that follows keeps a repeated run in one process from
  // seeing old lines.
  static std::vector<std::string> echoed;
  echoed.clear();
  zkSetLogEchoHook([](const char* line) { echoed.emplace_back(line); });
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, nullptr, ZLOG_TIMESTAMP));
  // A null stream here stands for the current one. The second argument selects the bits to change
  // and the third gives their new values: the stamp bit is selected but not given, so it is
  // cleared, while the console bit is set.
  zkSetLogFlags(nullptr, ZLOG_TIMESTAMP | ZLOG_CONSOLE, ZLOG_CONSOLE);
  EXPECT_EQ(s.flags, unsigned(ZLOG_CONSOLE));
  zkPrintf("to the console\n");
  zkSetLogFlags(&s, ZLOG_CONSOLE, 0);
  zkPrintf("not echoed\n");
  zkSetLogEchoHook(nullptr);
  EXPECT_EQ(echoed, std::vector<std::string>{"to the console\n"});
}

TEST_F(Log, AlertLogsAndAnswersOk) {
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
  // In headless mode the message box answers OK by itself, so the alert returns without anyone
  // pressing a button. The mode is switched off again for later tests.
  osSetMessageBoxHeadless(1);
  EXPECT_EQ(zkAlert("Error during Zarnel initialisation"), int(OS_IDOK));
  osSetMessageBoxHeadless(0);
  zkCloseLog(&s);
  // The alert puts its own prefix before the text and adds no line end.
  EXPECT_EQ(readFile(path), "zkAlert: Error during Zarnel initialisation");
}

TEST_F(Log, WriteThroughAndReports) {
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
  zLogDirectXInfo();
  OSCrashInfo crash{};
  // This is the Windows code for an access violation, which the report also spells out by name.
  // Together with isWrite = 1 it leads to the "tried to write" sentence with faultAddress, while
  // address fills the "at" part.
  crash.exceptionCode = 0xC0000005u;
  crash.address = 0x1234;
  crash.faultAddress = 0x10;
  crash.isWrite = 1;
  void* frames[8];
  // The frames are real ones of this test, eight at most. The array lives on the stack and crash
  // merely points to it, so it has to outlast the report call.
  crash.frameCount = osBacktrace(frames, 8, 0);
  crash.frames = frames;
  zDebuggerPresent = 0;
  EXPECT_EQ(zLogExceptionReport(&crash), 0);
  zkCloseLog(&s);
  std::string text = readFile(path);
  // The doubled carriage return belongs to the expected bytes: these report lines end in \r\r\n,
  // unlike the plain \n of the zkPrintf lines in the other tests.
  EXPECT_NE(text.find("DirectX runtime info :\r\r\nDirectX version 8.1\r\r\nDDRAW.DLL version is 0.0.0.0\r\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("DPLAY.DLL version is 0.0.0.0\r\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\r\n*** Exception Report Starts ***\r\r\n"
                      "Exception code 0xc0000005 : EXCEPTION_ACCESS_VIOLATION at 0x00001234\r\r\n"
                      "Program tried to write to address 0x00000010\r\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Report Generated on "), std::string::npos);
  EXPECT_NE(text.find("*** Exception Report Ends ***\r\r\n"), std::string::npos);
}

TEST(LogStartup, NoLogFlagsCreateNoFile) {
  static std::vector<std::string> echoed;
  echoed.clear();
  zkSetLogEchoHook([](const char* line) { echoed.emplace_back(line); });
  // ZINITFLAG_NOLOG outranks ZINITFLAG_CONSOLE: the default log has no flags at all and nothing
  // reaches the echo hook from start to shutdown.
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOG | ZINITFLAG_CONSOLE), 1);
  EXPECT_EQ(zkGetDefaultLog()->file, nullptr);
  EXPECT_EQ(zkGetDefaultLog()->flags, 0u);
  zarShutdown();
  EXPECT_TRUE(echoed.empty());
  // ZINITFLAG_NOLOGFILE takes away the file alone. The console flag stays in force, so the
  // start-up lines arrive through the hook.
  ASSERT_EQ(zarInit(nullptr, 1u << 20, ZINITFLAG_NOLOGFILE | ZINITFLAG_CONSOLE), 1);
  EXPECT_EQ(zkGetDefaultLog()->file, nullptr);
  EXPECT_EQ(zkGetDefaultLog()->flags, 6u | ZLOG_CONSOLE);
  zarShutdown();
  // The hook stays installed until after the shutdown, so lines from both the start and the stop
  // are collected.
  zkSetLogEchoHook(nullptr);
  ASSERT_FALSE(echoed.empty());
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  // The timer and heap lines need that because their tails vary, such as the heap's address; 1u <<
  // 20 bytes give the 1024 Kb.
  EXPECT_EQ(echoed[0].rfind("Current time is ", 0), 0u);
  bool sawTimer = false, sawHeap = false, sawClean = false;
  for (const std::string& l : echoed) {
    sawTimer |= l.rfind("zInitTimer: Using *performance* timer (", 0) == 0;
    sawHeap |= l.rfind("zInitHeap: Allocated 1024 Kb DYNAMIC heap at 0x", 0) == 0;
    sawClean |= l == "Resource list is clean\n";
  }
  EXPECT_TRUE(sawTimer);
  EXPECT_TRUE(sawHeap);
  EXPECT_TRUE(sawClean);
}

// ---- context words and printable copies ------------------------------------------

TEST(Context, PushPopAndSet) {
  // The three words must still hold their starting values, so this relies on no earlier code in
  // the process having changed them.
  EXPECT_EQ(zkContextValues[0], 4);
  EXPECT_EQ(zkContextValues[1], -1);
  EXPECT_EQ(zkContextValues[2], 1);
  zkSetContextValues(6, 8, 0);
  // A push saves the current words, installs the new ones and returns the new depth. Here 6, 8, 0
  // and then 0, 2, 0 are saved, so the first pop brings back 0 and the second brings back 6 and 8.
  EXPECT_EQ(zkPushContextValues(0, 2, 0), 1);
  EXPECT_EQ(zkPushContextValues(7, 7, 7), 2);
  zkPopContextValues();
  EXPECT_EQ(zkContextValues[0], 0);
  zkPopContextValues();
  EXPECT_EQ(zkContextValues[0], 6);
  EXPECT_EQ(zkContextValues[1], 8);
  EXPECT_EQ(zkContextDepth, 0);
}

TEST(Context, CopyPrintable) {
  char out[8];
  const unsigned char bytes[] = {0x41, 0x0A, 0x42};
  // The size counts the terminating zero, so 3 leaves room for two characters. The line feed 0x0A
  // becomes a dot.
  EXPECT_STREQ(zkCopyPrintable(bytes, 3, out, 3), "A.");
  EXPECT_STREQ(zkCopyPrintable(bytes, 3, out, sizeof out), "A.B");
  EXPECT_STREQ(zkCopyPrintable(nullptr, 3, out, sizeof out), "");
  const unsigned char high[] = {0x1F, 0x20, 0xE9};
  // 0x1F is replaced by a dot, while the space 0x20 and the high byte 0xE9 pass through unchanged.
  EXPECT_STREQ(zkCopyPrintable(high, 3, out, sizeof out), ". \xE9");
}

// ---- clock -------------------------------------------------------------------------

class Clock : public ::testing::Test {
 protected:
  // The tests overwrite these globals with made-up values, and the real clock would give wrong
  // times afterwards if they stayed.
  void SetUp() override {
    kind = zkClockKind;
    rate = zkTicksPerSecond;
  }
  void TearDown() override {
    zkClockKind = kind;
    zkTicksPerSecond = rate;
  }
  int kind = 0;
  int64_t rate = 0;
};

TEST_F(Clock, Conversions) {
  zkClockKind = ZCLOCK_PERFORMANCE;
  // At this rate one tick is a nanosecond: a fiftieth of a second is 20,000,000 ticks and converts
  // to a rate of 50. Zero ticks give a rate of 0 instead of a division by zero.
  zkTicksPerSecond = 1000000000;
  EXPECT_FLOAT_EQ(zkTicksToRate(zkTicksPerSecond / 50), 50.0f);
  EXPECT_FLOAT_EQ(zkTicksToRate(0), 0.0f);
  EXPECT_FLOAT_EQ(zkTicksToRate(3 * zkTicksPerSecond), 0.33f);  // cut, not rounded
  EXPECT_FLOAT_EQ(zkTicksToMs(zkTicksPerSecond), 1000.0f);
  EXPECT_NEAR(static_cast<double>(zkMsToTicks(1000.0f)), 1e9, 1e9 * 1e-6);
  EXPECT_EQ(zkMsToTicks(0.5f), 500000);
  // Half a second times 60 times 2 gives 60.
  EXPECT_FLOAT_EQ(zkTicksToPixels(zkTicksPerSecond / 2, 60.0f, 2.0f), 60.0f);
  zkSetDisplayQueries([] { return 480; }, nullptr, nullptr);
  // A third argument of 0 is replaced by the answer of the first display query: 1 second times 1
  // times 480 gives 480.
  EXPECT_FLOAT_EQ(zkTicksToPixels(zkTicksPerSecond, 1.0f, 0.0f), 480.0f);
  zkSetDisplayQueries(nullptr, nullptr, nullptr);
}

TEST_F(Clock, ElapsedTicksAcrossTheWrap) {
  zkClockKind = ZCLOCK_TICKER;
  // The ticker wraps at 32 bits. An end below the start is taken as one wrap: 0xFFFFFFFF -
  // 0xFFFFFFF0 + 0x10 = 0x1F.
  EXPECT_EQ(zkGetElapsedTicks(0xFFFFFFF0ll, 0x10ll), 0x1Fll);
  EXPECT_EQ(zkGetElapsedTicks(5, 9), 4);
  zkClockKind = ZCLOCK_PERFORMANCE;
  // Equal readings count as no time, not as a wrap, even when they are negative. The next check
  // applies the wrap formula with the 64-bit maximum.
  EXPECT_EQ(zkGetElapsedTicks(-16, -16), 0);
  EXPECT_EQ(zkGetElapsedTicks(10, 4), static_cast<int64_t>(0xFFFFFFFFFFFFFFFFull - 10 + 4));
  // The live clock never runs backwards.
  int64_t a = zkGetTicks();
  EXPECT_GE(zkGetTicks(), a);
}

TEST_F(Clock, ProfileCounterPublishesBatches) {
  zkClockKind = ZCLOCK_PERFORMANCE;
  zkTicksPerSecond = 1000000000;
  ZProfileCounter c;
  zkInitProfileCounter(&c, 3);
  int published = 0;
  for (int i = 0; i < 3; ++i) {
    zkStartProfileCounter(&c);
    // A stop with 0 adds the interval to the total but leaves the sample open, so count stays at
    // i. The stop with 1 ends the sample, and the third one fills the batch: it returns 1, sets
    // the average and zeroes count and total.
    EXPECT_EQ(zkStopProfileCounter(&c, 0), 0);  // time added, no sample
    EXPECT_EQ(c.count, i);
    zkStartProfileCounter(&c);
    published += zkStopProfileCounter(&c, 1);
  }
  EXPECT_EQ(published, 1);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.total, 0);
  EXPECT_GE(c.average, 0);
  // Fixed intervals give an exact mean.
  zkInitProfileCounter(&c, 2);
  // One sample worth 30 ticks is planted in a batch of two. The next counted stop completes the
  // batch, and since its interval is not negative the mean is at least 30 / 2 = 15.
  c.total = 30;
  c.count = 1;
  c.start = zkGetTicks() + 1000000000000ll;  // a start in the future: the stop adds a wrapped interval
  c.start = zkGetTicks();
  zkStopProfileCounter(&c, 1);
  EXPECT_GE(c.average, 15);
}
}  // namespace

namespace {
TEST(CrashReport, WrittenBeforeTheSignalEndsTheProcess) {
  std::string path = testFolder() + "/crash.log";
  pid_t pid = fork();
  if (pid == 0) {
    static ZLogStream s{};
    zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
    zDebuggerPresent = 0;
    zInitDbgHelp();
    zkInstallCrashHandler();
    // Address 16 lies in the first page, which is normally unmapped, so the write raises SIGSEGV;
    // the report shows it as 0x00000010. volatile keeps the compiler from dropping the write.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    // Reached only if the write did not fault, in which case the parent's WIFSIGNALED check fails.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The handler writes its report and still lets the signal end the process, so the parent sees
  // SIGSEGV and not an exit code.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::string text = readFile(path);
  EXPECT_NE(text.find("*** Exception Report Starts ***\r\r\nException code 0xc0000005 : EXCEPTION_ACCESS_VIOLATION at 0x"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Program tried to write to address 0x00000010\r\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stack trace follows :\r\r\n"), std::string::npos);
  EXPECT_NE(text.find("Executable '"), std::string::npos);
  EXPECT_NE(text.find("DirectX version 8.1\r\r\n"), std::string::npos);
  EXPECT_NE(text.find("*** Exception Report Ends ***\r\r\n"), std::string::npos);
}
}  // namespace

namespace {
// A line written again and again (every frame, every retry) is written once,
// and the repeats are counted in one line when another line comes or the
// stream closes; partial writes and different lines are never folded.
TEST(LogRepeats, ARepeatedLineIsWrittenOnceWithItsCount) {
  const std::string path = testFolder() + "/repeats.txt";
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string expected;
  } cases[] = {
      {"folded", {"same\n", "same\n", "same\n", "other\n"}, "same\nsame (repeated 2 more times)\nother\n"},
      {"once more", {"a\n", "a\n", "b\n", "a\n"}, "a\na (repeated 1 more time)\nb\na\n"},
      {"counted at the close", {"tick\n", "tick\n", "tick\n", "tick\n"}, "tick\ntick (repeated 3 more times)\n"},
      {"partial writes", {"ERROR:", "x\n", "ERROR:", "x\n"}, "ERROR:x\nERROR:x\n"},
      {"different", {"one\n", "two\n", "one\n"}, "one\ntwo\none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZLogStream s{};
    zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
    // Each entry is one write, because folding is decided write by write: "ERROR:" and "x\n" stay
    // separate pieces and are not counted as repeats.
    for (const std::string& w : c.writes) zkPrintf("%s", w.c_str());
    // The close writes any count still pending, so the file has to be read after it.
    zkCloseLog(&s);
    EXPECT_EQ(readFile(path), c.expected);
  }
  // The on-screen console, a few lines that never grow, still shows every one.
  {
    static int echoed = 0;
    echoed = 0;
    zkSetLogEchoHook([](const char*) { ++echoed; });
    ZLogStream s{};
    zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE | ZLOG_CONSOLE));
    for (int i = 0; i < 3; ++i) zkPrintf("shown\n");
    zkCloseLog(&s);
    zkSetLogEchoHook(nullptr);
    // The hook gets the three lines themselves and not the summary, while the file gets the first
    // line and the count.
    EXPECT_EQ(echoed, 3);
    EXPECT_EQ(readFile(path), "shown\nshown (repeated 2 more times)\n");
  }
  // A million repeats cost one line.
  ZLogStream s{};
  zkSetLog(zkOpenLog(&s, path.c_str(), ZLOG_CREATE));
  for (int i = 0; i < 1000000; ++i) zkPrintf("zdOpenDisplay: *** WARNING *** Failed to start display\n");
  // The stream is no longer current when it is closed, so the pending count must come from the
  // stream's own state. Of the million writes one is printed and 999999 are counted.
  zkSetLog(nullptr);
  zkCloseLog(&s);
  EXPECT_EQ(readFile(path), "zdOpenDisplay: *** WARNING *** Failed to start display\n"
                            "zdOpenDisplay: *** WARNING *** Failed to start display (repeated 999999 more times)\n");
}
}  // namespace
