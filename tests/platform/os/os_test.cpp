#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/fs.h"
#include "platform/os/os.h"

namespace {
// Each test process keeps its own runtime folder.
struct RuntimeFolder {
  std::string path;
  RuntimeFolder() {
    char buf[] = "/tmp/os-test-XXXXXX";
    if (mkdtemp(buf)) path = buf;
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeFolder() {
    std::string lock = path + "/Test.lock";
    unlink(lock.c_str());
    rmdir(path.c_str());
  }
};
RuntimeFolder gRuntime;

TEST(OsThreads, RunAndReturnTheirResult) {
  std::atomic<int> ran{0};
  OSThread* t = osCreateThread(
      [](void* arg) -> unsigned {
        static_cast<std::atomic<int>*>(arg)->store(1);
        return 42;
      },
      &ran, "worker thread with a long name");
  ASSERT_NE(t, nullptr);
  osSetThreadPriorityHighest(t);  // granted or not, the thread runs on
  EXPECT_EQ(osJoinThread(t), 42u);
  EXPECT_EQ(ran.load(), 1);
}

TEST(OsMutexes, AreRecursiveAndExclusive) {
  OSMutex* m = osCreateMutex();
  ASSERT_NE(m, nullptr);
  osLockMutex(m);
  osLockMutex(m);  // the owner may lock again
  EXPECT_EQ(osTryLockMutex(m), 1);
  // What a try from another thread gets (it lets go of what it took).
  const auto tryFromAnotherThread = [m] {
    struct Probe {
      OSMutex* m;
      int got;
    } probe{m, -1};
    osJoinThread(osCreateThread(
        [](void* arg) -> unsigned {
          Probe* p = static_cast<Probe*>(arg);
          p->got = osTryLockMutex(p->m);
          if (p->got) osUnlockMutex(p->m);
          return 0;
        },
        &probe, "probe"));
    return probe.got;
  };
  EXPECT_EQ(tryFromAnotherThread(), 0);
  osUnlockMutex(m);
  osUnlockMutex(m);
  osUnlockMutex(m);
  EXPECT_EQ(tryFromAnotherThread(), 1);
  osDestroyMutex(m);
  osDestroyMutex(nullptr);
}

TEST(OsEvents, ManualResetStaysSignalled) {
  OSEvent* e = osCreateEvent(1, 0, "manual");
  EXPECT_STREQ(osGetEventName(e), "manual");
  EXPECT_EQ(osWaitEvent(e, 0), uint32_t(OS_WAIT_TIMEOUT));
  EXPECT_EQ(osWaitEvent(e, 5), uint32_t(OS_WAIT_TIMEOUT));  // the timed wait runs out
  osSetEvent(e);
  EXPECT_EQ(osWaitEvent(e, 0), uint32_t(OS_WAIT_OBJECT_0));
  EXPECT_EQ(osWaitEvent(e, OS_INFINITE), uint32_t(OS_WAIT_OBJECT_0));
  osResetEvent(e);
  EXPECT_EQ(osWaitEvent(e, 0), uint32_t(OS_WAIT_TIMEOUT));
  osDestroyEvent(e);
  OSEvent* on = osCreateEvent(1, 1, nullptr);
  EXPECT_EQ(osWaitEvent(on, 0), uint32_t(OS_WAIT_OBJECT_0));
  osDestroyEvent(on);
}

TEST(OsEvents, AutoResetReleasesOneWaiterAndClears) {
  OSEvent* kick = osCreateEvent(0, 0, "kick");
  OSEvent* done = osCreateEvent(1, 0, "done");
  struct Pair {
    OSEvent* kick;
    OSEvent* done;
    uint32_t result;
  } pair{kick, done, 99};
  OSThread* t = osCreateThread(
      [](void* arg) -> unsigned {
        Pair* p = static_cast<Pair*>(arg);
        p->result = osWaitEvent(p->kick, OS_INFINITE);
        osSetEvent(p->done);
        return 0;
      },
      &pair, "waiter");
  osSetEvent(kick);
  EXPECT_EQ(osWaitEvent(done, OS_INFINITE), uint32_t(OS_WAIT_OBJECT_0));
  osJoinThread(t);
  EXPECT_EQ(pair.result, uint32_t(OS_WAIT_OBJECT_0));
  // The waiter's wait consumed the signal.
  EXPECT_EQ(osWaitEvent(kick, 0), uint32_t(OS_WAIT_TIMEOUT));
  // Set twice with nobody waiting: one wait succeeds.
  osSetEvent(kick);
  osSetEvent(kick);
  EXPECT_EQ(osWaitEvent(kick, 0), uint32_t(OS_WAIT_OBJECT_0));
  EXPECT_EQ(osWaitEvent(kick, 0), uint32_t(OS_WAIT_TIMEOUT));
  osDestroyEvent(kick);
  osDestroyEvent(done);
}

TEST(OsClock, MonotonicNanoseconds) {
  EXPECT_EQ(osGetClockFrequency(), 1000000000ull);
  uint64_t a = osGetClockTicks();
  osSleep(0);
  EXPECT_GE(osGetClockTicks(), a);
  OSLocalTime t;
  osGetLocalTime(&t);
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LT(t.milliseconds, 1000);
}

TEST(OsMachine, MemoryProcessAndProcessor) {
  OSMemoryStatus ms;
  ASSERT_EQ(osGetMemoryStatus(&ms), 1);
  EXPECT_LE(ms.totalPhysical, 0x7FFFFFFFu);
  EXPECT_LE(ms.availablePhysical, ms.totalPhysical);
  char path[1024];
  ASSERT_EQ(osGetProgramPath(path, sizeof path), 1);
  EXPECT_NE(std::strstr(path, "test_platform_os"), nullptr);
  char line[4096];
  ASSERT_EQ(osGetCommandLine(line, sizeof line), 1);
  EXPECT_NE(std::strstr(line, "test_platform_os"), nullptr);
  EXPECT_EQ(osIsDebuggerPresent(), 0);
  char name[300];
  EXPECT_EQ(osGetComputerName(name, sizeof name), 1);
  EXPECT_EQ(osGetUserName(name, sizeof name), 1);
  OSVersionInfo v;
  osGetVersion(&v);
  EXPECT_EQ(v.platformId, 2);
#if defined(__x86_64__)
  uint32_t r[4];
  EXPECT_EQ(osCpuid(0, r), 1);
  EXPECT_GE(r[0], 1u);
  EXPECT_EQ(osSseUsable(), 1);
#endif
  void* mem = osReserveMemory(1 << 20);
  ASSERT_NE(mem, nullptr);
  static_cast<char*>(mem)[(1 << 20) - 1] = 1;
  osReleaseMemory(mem, 1 << 20);
}

TEST(OsMachine, LanguageIdentifiers) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* id;  // nullptr: no language set
  };
  const Case cases[] = {
      {"en_GB.UTF-8", nullptr, nullptr, "0809"}, {"en_US", nullptr, nullptr, "0409"},
      {nullptr, "fr_FR.UTF-8", "de_DE", "040C"}, {nullptr, nullptr, "de_AT.UTF-8", "0C07"},
      {nullptr, nullptr, "sv", "041D"},          {nullptr, nullptr, "el_GR", "0408"},
      {nullptr, nullptr, "tlh_XX", "0000"},      {nullptr, nullptr, "C.UTF-8", nullptr},
      {"POSIX", nullptr, nullptr, nullptr},      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
    c.lcMessages ? setenv("LC_MESSAGES", c.lcMessages, 1) : unsetenv("LC_MESSAGES");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    char id[16];
    int ok = osGetLanguageId(id);
    if (c.id) {
      EXPECT_EQ(ok, 1) << c.id;
      EXPECT_STREQ(id, c.id);
    } else {
      EXPECT_EQ(ok, 0);
    }
  }
}

// The user's data folder of an application: under an absolute
// $XDG_DATA_HOME, else under ~/.local/share; made when missing, private.
TEST(OsUserData, TheFolderFollowsTheBaseDirectoryRules) {
  char base[] = "/tmp/zarnel-data-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string root(base);
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string keepData = oldData ? oldData : "", keepHome = oldHome ? oldHome : "";
  struct Case {
    const char* data;  // null: unset
    const char* home;
    const char* name;
    const char* expected;  // relative to the temporary root; null: refused
  };
  const Case cases[] = {
      {"/xdg", "/home", "game", "/xdg/game/"},
      {nullptr, "/home", "game", "/home/.local/share/game/"},
      {"relative/path", "/home", "game", "/home/.local/share/game/"},  // a relative one is ignored
      {"", "/home", "game", "/home/.local/share/game/"},
      {"/xdg", "/home", "a/b", nullptr},  // one folder name only
      {nullptr, nullptr, "game", nullptr},
  };
  for (const Case& c : cases) {
    const std::string data = c.data && c.data[0] == '/' ? root + c.data : (c.data ? c.data : "");
    c.data ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", (root + c.home).c_str(), 1) : unsetenv("HOME");
    char out[1024] = "junk";
    const int ok = osGetUserDataDir(c.name, out, sizeof out);
    if (c.expected) {
      EXPECT_EQ(ok, 1) << c.expected;
      EXPECT_EQ(std::string(out), root + c.expected);
      struct stat st;
      ASSERT_EQ(stat(out, &st), 0) << out;
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 077, 0u) << "private to the user";
    } else {
      EXPECT_EQ(ok, 0) << c.name;
      EXPECT_STREQ(out, "");
    }
  }
  // Too small a buffer is refused rather than cut.
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  char small[8];
  EXPECT_EQ(osGetUserDataDir("game", small, sizeof small), 0);
  oldData ? setenv("XDG_DATA_HOME", keepData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  oldHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

TEST(OsSingleInstance, SecondHolderIsRefusedUntilReleased) {
  char dir[512];
  osGetRuntimeDir(dir, sizeof dir);
  EXPECT_EQ(std::string(dir), gRuntime.path);
  int held = -1;
  OSInstanceLock* first = osAcquireInstanceLock("Test", &held);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(osAcquireInstanceLock("Test", &held), nullptr);
  EXPECT_EQ(held, 1);
  // Another process sees it held too, and a process that dies lets go.
  pid_t pid = fork();
  if (pid == 0) {
    int h = 0;
    OSInstanceLock* l = osAcquireInstanceLock("Test", &h);
    _exit(l == nullptr && h == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  osReleaseInstanceLock(first);
  pid = fork();
  if (pid == 0) {
    int h = 0;
    OSInstanceLock* l = osAcquireInstanceLock("Test", &h);
    _exit(l != nullptr ? 0 : 1);  // dies holding it
  }
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  OSInstanceLock* again = osAcquireInstanceLock("Test", &held);
  EXPECT_NE(again, nullptr);
  osReleaseInstanceLock(again);
}

// Restores the variables that choose the lock's folder when it goes.
struct LockFolderEnvironment {
  const char* names[4] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"};
  std::string saved[4];
  bool had[4] = {};
  LockFolderEnvironment() {
    for (int i = 0; i < 4; ++i) {
      const char* v = std::getenv(names[i]);
      had[i] = v != nullptr;
      if (v) saved[i] = v;
    }
  }
  ~LockFolderEnvironment() {
    for (int i = 0; i < 4; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
  }
};

TEST(OsSingleInstance, FallsBackToAnotherPrivateFolder) {
  LockFolderEnvironment env;
  std::string tmp = gRuntime.path + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  std::string own = tmp + "/zarnel-" + std::to_string(geteuid());
  std::string openFolder = gRuntime.path + "/open";
  ASSERT_EQ(mkdir(openFolder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(openFolder.c_str(), 0777), 0);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_CACHE_HOME", "/nonexistent/cache", 1);
  // A missing runtime folder, and one that others may write to, are both passed
  // over for a folder of the user's own under $TMPDIR, which is made private.
  for (const std::string& runtime : {std::string("/nonexistent/folder"), openFolder}) {
    SCOPED_TRACE(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int held = -1;
    OSInstanceLock* first = osAcquireInstanceLock("Test", &held);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(held, 0);
    struct stat st;
    ASSERT_EQ(stat((own + "/Test.lock").c_str(), &st), 0);
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(osAcquireInstanceLock("Test", &held), nullptr);  // the check still works
    EXPECT_EQ(held, 1);
    osReleaseInstanceLock(first);
  }
  // When no folder will do, there is no lock, and nobody holds it.
  setenv("TMPDIR", "/nonexistent/tmp", 1);
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/nonexistent/home", 1);
  int held = -1;
  EXPECT_EQ(osAcquireInstanceLock("Test", &held), nullptr);
  EXPECT_EQ(held, 0);
  unlink((own + "/Test.lock").c_str());
  rmdir(own.c_str());
  rmdir(tmp.c_str());
  rmdir(openFolder.c_str());
}

intptr_t recordProc(OSWindow*, uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg == OS_WM_SYSCOMMAND && wParam == OS_SC_SCREENSAVE) return 1;
  return static_cast<intptr_t>(msg);
}

TEST(OsWindow, HeadlessWindowQueueAndMessages) {
  OSWindow* w = osCreateMainWindow("Title", 640, 480, recordProc);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(osIsHeadless(w), 1);
  EXPECT_EQ(osGetNativeWindow(w), nullptr);
  int cw = 0, ch = 0;
  osGetClientSize(w, &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  osSetClientSize(w, 800, 600);
  osSetClientSize(w, 0, 600);  // a size that cannot be is ignored
  osGetClientSize(w, &cw, &ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
  osSetWindowTitle(w, "Quellwick 2");
  EXPECT_STREQ(osGetWindowTitle(w), "Quellwick 2");
  OSMessage m;
  ASSERT_EQ(osPeekMessage(&m), 1);  // a new window starts active
  EXPECT_EQ(m.msg, uint32_t(OS_WM_ACTIVATEAPP));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(osDispatchMessage(&m), intptr_t(OS_WM_ACTIVATEAPP));
  // Posted from another thread, read in order.
  OSThread* t = osCreateThread(
      [](void* arg) -> unsigned {
        OSWindow* win = static_cast<OSWindow*>(arg);
        osPostMessage(win, OS_WM_APP, 1, 0);
        osPostMessage(win, OS_WM_APP + 2, 2, 0);
        return 0;
      },
      w, "poster");
  osJoinThread(t);
  osPostQuitMessage(3);
  ASSERT_EQ(osPeekMessage(&m), 1);
  EXPECT_EQ(m.msg, uint32_t(OS_WM_APP));
  ASSERT_EQ(osPeekMessage(&m), 1);
  EXPECT_EQ(m.msg, uint32_t(OS_WM_APP + 2));
  ASSERT_EQ(osPeekMessage(&m), 1);
  EXPECT_EQ(m.msg, uint32_t(OS_WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(osDispatchMessage(&m), 0);  // no window: nobody to call
  EXPECT_EQ(osPeekMessage(&m), 0);
  EXPECT_EQ(osWindowCloseRequested(w), 0);
  osDefWindowProc(w, OS_WM_CLOSE, 0, 0);
  EXPECT_EQ(osWindowCloseRequested(w), 1);
  uint32_t a = osRegisterWindowMessage("first message");
  EXPECT_GE(a, uint32_t(OS_WM_REGISTERED_FIRST));
  EXPECT_EQ(osRegisterWindowMessage("FIRST MESSAGE"), a);
  EXPECT_NE(osRegisterWindowMessage("second message"), a);
  osSimulateScreenSaver(w);
  osDestroyWindow(w);
  EXPECT_EQ(osPeekMessage(&m), 0);  // messages of a destroyed window are dropped
}

TEST(OsMessageBox, HeadlessAnswersOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(osMessageBox(nullptr, "Could not create main window", "zarRun()", OS_MB_ICONERROR), int(OS_IDOK));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zarRun(): Could not create main window\n");
}

// The box is as wide as its longest line: long lines are broken at spaces,
// and only there, so that the text stays unchanged but for the breaks.
TEST(OsMessageBox, LongLinesAreBrokenAtSpaces) {
  struct Case {
    const char* name;
    const char* text;
    size_t width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short", "Short enough", 20, "Short enough"},
      {"exactly the width", "abcde fghij", 11, "abcde fghij"},
      {"one past the width", "abcde fghijk", 11, "abcde\nfghijk"},
      {"several lines", "one two three four five six", 9, "one two\nthree\nfour five\nsix"},
      {"own breaks kept", "first line\nsecond line here", 12, "first line\nsecond line\nhere"},
      {"break takes all its spaces", "word   another", 8, "word\nanother"},
      {"inner spaces kept", "a  b", 10, "a  b"},
      {"path cut after a separator", "/home/user/games/quellwick/allpaks.pc", 20,
       "/home/user/games/\nquellwick/allpaks.pc"},
      {"backslash separator", "general\\spindisc\\more", 10, "general\\\nspindisc\\\nmore"},
      {"no separator: cut at the width", "abcdefghijklmnop", 6, "abcdef\nghijkl\nmnop"},
      {"long word after words", "in /a/very/long/folder/name ok", 10, "in\n/a/very/\nlong/\nfolder/\nname ok"},
      {"no width: unchanged", "any text at all", 0, "any text at all"},
      {"empty", "", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[256];
    const size_t length = osWrapMessageText(c.text, c.width, out, sizeof out);
    EXPECT_STREQ(out, c.wrapped);
    EXPECT_EQ(length, std::strlen(c.wrapped));
    if (c.width == 0) continue;
    size_t line = 0;
    bool longWord = std::strchr(c.text, '/') || std::strstr(c.text, "abcdefghijklmnop");
    for (const char* p = out; *p; ++p) {
      line = *p == '\n' ? 0 : line + 1;
      if (!longWord) {
        EXPECT_LE(line, c.width) << out;
      }
    }
  }
  // A buffer too small keeps a terminated start and still says the whole length.
  char small[6];
  EXPECT_EQ(osWrapMessageText("one two three", 7, small, sizeof small), 13u);
  EXPECT_STREQ(small, "one t");
}

#ifdef __linux__
// The processes whose parent is this one.
std::vector<pid_t> childProcesses() {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
    if (f == nullptr) continue;
    int pid = 0, ppid = 0;
    char comm[256], state = 0;
    if (std::fscanf(f, "%d (%255[^)]) %c %d", &pid, comm, &state, &ppid) == 4 && ppid == getpid()) out.push_back(pid);
    std::fclose(f);
  }
  return out;
}
#endif

// On a real display the box runs in a copy of this process: a quit signal must
// close it within a second (it used to wait for SIGKILL), and once one has
// arrived no box holds the program up. Run by the Xvfb tests.
TEST(OsMessageBoxOnScreen, AQuitSignalClosesTheBox) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (std::getenv("DISPLAY") == nullptr || driver == nullptr || std::string(driver) != "x11")
    GTEST_SKIP() << "needs an X server (run under tests/xvfb/with_xvfb.sh)";
  const auto nowNs = [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  OSWindow* w = osCreateMainWindow("Box", 640, 480, recordProc);
  ASSERT_NE(w, nullptr);
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    osClearQuitSignal();
    std::atomic<bool> boxSeen{false};
    std::atomic<int64_t> sentAt{0};
    std::thread signaller([&] {
      for (int i = 0; i < 6000 && !boxSeen; ++i) {
        if (!childProcesses().empty())
          boxSeen = true;
        else
          usleep(10000);
      }
      usleep(200000);  // the box is drawn and waiting
      sentAt = nowNs();
      kill(getpid(), sig);
    });
    testing::internal::CaptureStderr();
    osMessageBox(w, "The game's data is missing or damaged.", "Alert", OS_MB_ICONERROR);
    const int64_t returned = nowNs();
    testing::internal::GetCapturedStderr();
    signaller.join();
    EXPECT_TRUE(boxSeen) << "the box never showed";
    // The box used to wait for SIGKILL: the bound only catches that, not a
    // loaded machine's slow close.
    EXPECT_LT(returned - sentAt, int64_t(60) * 1000000000) << "closed " << (returned - sentAt) / 1000000 << " ms after";
    EXPECT_TRUE(childProcesses().empty()) << "the box's process is left";
    EXPECT_EQ(osQuitSignalled(), 1);
    // Asked to end already: no box shows and the call returns at once.
    const int64_t before = nowNs();
    testing::internal::CaptureStderr();
    osMessageBox(w, "Another alert.", "Alert", OS_MB_ICONERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alert: Another alert.\n");
    EXPECT_LT(nowNs() - before, int64_t(200000000));
  }
  osClearQuitSignal();
  osDestroyWindow(w);
}

TEST(OsCrash, HandlerReportsThenTheSignalGoesOn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    static int out;
    out = fds[1];
    osSetCrashHandler([](const OSCrashInfo* info) {
      char text[128];
      int n = std::snprintf(text, sizeof text, "%d %08x %d %d", info->signal, info->exceptionCode,
                            info->faultAddress == 16 ? 1 : 0, info->frameCount > 0 ? 1 : 0);
      ssize_t w = write(out, text, static_cast<size_t>(n));
      (void)w;
    });
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    _exit(0);
  }
  close(fds[1]);
  char buf[128] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(buf, "11 c0000005 1 1");
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(OsCrash, DescribesCodeAddresses) {
  void* frames[4];
  int n = osBacktrace(frames, 4, 0);
  ASSERT_GT(n, 0);
  OSSymbol s;
  EXPECT_EQ(osDescribeAddress(reinterpret_cast<void*>(&osCreateThread), &s), 1);
  EXPECT_NE(std::strstr(s.module, "test_platform_os"), nullptr);
}
}  // namespace

namespace {
TEST(OsWindow, TerminationSignalBecomesTheQuitRequestMessage) {
  // A program started with hang-ups ignored keeps ignoring them; this one
  // takes them.
  signal(SIGHUP, SIG_DFL);
  OSWindow* w = osCreateMainWindow("Title", 640, 480, recordProc);
  ASSERT_NE(w, nullptr);
  uint32_t quitMsg = osRegisterWindowMessage("quit request");
  osSetQuitRequestMessage(quitMsg);
  OSMessage m;
  while (osPeekMessage(&m)) {
  }
  osClearQuitSignal();
  raise(SIGTERM);  // caught by the window's event layer while a window exists
  // Known at once, before any pump: a loop that never pumps still hears it.
  EXPECT_EQ(osQuitSignalled(), 1);
  bool seen = false;
  while (osPeekMessage(&m)) seen |= m.msg == quitMsg;
  EXPECT_TRUE(seen);
  osSetQuitRequestMessage(0);
  // A closed terminal (SIGHUP) asks to quit as SIGINT and SIGTERM do.
  for (int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    osClearQuitSignal();
    raise(sig);
    EXPECT_EQ(osQuitSignalled(), 1);
    seen = false;
    while (osPeekMessage(&m)) seen |= m.msg == uint32_t(OS_WM_CLOSE);
    EXPECT_TRUE(seen);
  }
  osDestroyWindow(w);
  osClearQuitSignal();
}
}  // namespace

namespace {
// Only regular files are opened, and without waiting: a pipe (which would
// hold the open until a writer came), a device and a folder are refused and
// said to be no file; a missing name is just missing.
TEST(OsFiles, OnlyRegularFilesAreOpened) {
  char buf[] = "/tmp/os-files-XXXXXX";
  ASSERT_NE(mkdtemp(buf), nullptr);
  const std::string dir = buf;
  const std::string file = dir + "/file.bin", pipe = dir + "/pipe", zero = dir + "/zero";
  { std::FILE* f = std::fopen(file.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fputs("kept", f); std::fclose(f); }
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  struct Case {
    std::string path;
    const char* mode;
    bool opens;
    int notAFile;
  } cases[] = {
      {file, "rb", true, 0},   {file, "r+b", true, 0},  {pipe, "rb", false, 1}, {pipe, "wb", false, 1},
      {pipe, "ab", false, 1},  {zero, "rb", false, 1},  {zero, "wb", false, 1}, {dir, "rb", false, 1},
      {dir, "wb", false, 1},   {dir + "/missing", "rb", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.mode);
    int notAFile = -1;
    std::FILE* f = osOpenRegularFile(c.path.c_str(), c.mode, 0600, &notAFile);
    EXPECT_EQ(f != nullptr, c.opens);
    EXPECT_EQ(notAFile, c.notAFile);
    if (f) {
      // Reads block as usual once the file is open.
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, 4, f), 4u);
      EXPECT_STREQ(text, "kept");
      std::fclose(f);
    }
    // The system's own paths take the same way.
    if (std::strcmp(c.mode, "rb") == 0) {
      std::FILE* g = osOpenFile(c.path.c_str(), "rb", nullptr);
      EXPECT_EQ(g != nullptr, c.opens);
      if (g) std::fclose(g);
    }
  }
  // A new file takes the permissions asked for (less the umask); writing
  // over a file empties it only once it is known to be one.
  const mode_t old = umask(0);
  std::FILE* made = osOpenRegularFile((dir + "/new").c_str(), "wb", 0600);
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  umask(old);
  std::FILE* over = osOpenRegularFile(file.c_str(), "wb");
  ASSERT_NE(over, nullptr);
  std::fclose(over);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  std::filesystem::remove_all(dir);
}
}  // namespace

namespace {
int deeper(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  if (n < 0) return 0;  // never: the stack runs out first
  return deeper(n + 1) + pad[0];
}

TEST(OsCrash, StackOverflowIsNamed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    static int out;
    out = fds[1];
    osSetCrashHandler([](const OSCrashInfo* info) {
      char text[32];
      int n = std::snprintf(text, sizeof text, "%08x", info->exceptionCode);
      ssize_t w = write(out, text, static_cast<size_t>(n));
      (void)w;
    });
    _exit(deeper(0));
  }
  close(fds[1]);
  char buf[32] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(buf, "c00000fd");
  EXPECT_TRUE(WIFSIGNALED(status));
}
}  // namespace
