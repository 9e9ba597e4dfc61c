/*
 * Exercises the kernel services that tie the game to its platform: command line, OS events, main
 * window, system language and processor check. The calls under test keep their state in
 * process-wide variables and tables, so the fixtures put back in TearDown what their tests
 * register or switch. Event callbacks report through a counter passed as the user pointer, while
 * window tests queue a simulated input or message, run zPumpMessages and then read the flags and
 * caption. Language tests change the environment of the process and restore it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "kernel_test_support.h"
#include "platform/os/os.h"

namespace {
// Calls the splitter twice: with null outputs it only counts, then it fills the pointer array and
// the text buffer, and both passes must give the same count. The arguments are copied into strings
// before the two local buffers go away. A null line is sized like an empty one, and the spare slot
// in vec stays out of the result.
std::vector<std::string> split(const char* line) {
  int n = zSplitCommandLine(line, nullptr, nullptr);
  std::vector<char*> vec(static_cast<size_t>(n) + 1);
  std::string text(std::string(line ? line : "").size() + 1, '\0');
  EXPECT_EQ(zSplitCommandLine(line, vec.data(), text.data()), n);
  return std::vector<std::string>(vec.begin(), vec.begin() + n);
}

TEST(CommandLine, Splitting) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // The first word is the program name and is dropped, even when quoted. Quotes keep blanks
  // together but stay in the argument, so a"b c"d is one argument, and an unclosed quote runs to
  // the end of the line.
  const Case cases[] = {
      {"", {}},
      {"QWpc", {}},
      {"\"C:\\Program Files\\QW2\\QWpc.exe\"", {}},
      {"\"C:\\Program Files\\QW2\\QWpc.exe\" -level \"stage one\"", {"-level", "\"stage one\""}},
      {"  qw \t a   b\t\tc  ", {"a", "b", "c"}},
      {"qw a\"b c\"d e", {"a\"b c\"d", "e"}},
      {"qw \"unterminated quote", {"\"unterminated quote"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
  EXPECT_EQ(zSplitCommandLine(nullptr, nullptr, nullptr), 0);
}

TEST(CommandLine, ProcessArguments) {
  ASSERT_EQ(zParseCommandLine(), 1);
  // Starts at -1 so that a getter which leaves count alone fails the check for 0 or more.
  int count = -1;
  char** vec = nullptr;
  zkGetCommandLine(&count, &vec);
  // This test program runs with its gtest options or none.
  EXPECT_GE(count, 0);
  for (int i = 0; i < count; ++i) EXPECT_NE(vec[i], nullptr);
  zFreeCommandLine();
  zkGetCommandLine(&count, &vec);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vec, nullptr);
}

// ---- OS events -----------------------------------------------------------------

struct Counter {
  int calls = 0;
  // Handed back by countCall to the poll; a test sets it to 0 to have the slot tested again.
  int result = 1;
};
int countCall(void* user) {
  Counter* c = static_cast<Counter*>(user);
  ++c->calls;
  return c->result;
}

// The callback needs its own event handle, which exists only once zAddOSEvent has returned, so the
// test fills in event after registering and before signalling.
struct SelfRemover {
  OSEvent* event = nullptr;
  int calls = 0;
};
int removeSelf(void* user) {
  SelfRemover* r = static_cast<SelfRemover*>(user);
  ++r->calls;
  zRemoveOSEvent(r->event);
  return 0;  // test the same slot again: the next entry moved into it
}

class OSEvents : public ::testing::Test {
 protected:
  void TearDown() override {
    // The table outlives the test, and later tests count its entries, so whatever is still
    // registered goes here. The log is detached before its stream closes, so that the kernel is
    // not left logging to a closed stream.
    for (OSEvent* e : made) zRemoveOSEvent(e);
    zkSetLog(nullptr);
    zkCloseLog(&stream);
  }
  ZLogStream stream{};
  // Events that TearDown still has to remove; a test that removes one itself takes it out of here
  // or never adds it.
  std::vector<OSEvent*> made;
};

TEST_F(OSEvents, TableHoldsSixteen) {
  std::string path = testFolder() + "/osevents.log";
  zkSetLog(zkOpenLog(&stream, path.c_str(), ZLOG_CREATE));
  Counter c;
  for (int i = 0; i < 16; ++i) {
    OSEvent* e = zAddOSEvent(countCall, &c);
    ASSERT_NE(e, nullptr) << i;
    made.push_back(e);
  }
  EXPECT_EQ(zAddOSEvent(countCall, &c), nullptr);
  EXPECT_EQ(zGetOSEventCount(), 16);
  // The log is still open when it is read, so the message must have reached the file by then.
  EXPECT_NE(readFile(path).find("zAddOSEvent: *** INTERNAL ERROR : maximum OS events exceeded ***\n"),
            std::string::npos);
  // Frees one of the 16 slots, so the next add succeeds and the count is 16 again.
  zRemoveOSEvent(made[3]);
  made.erase(made.begin() + 3);
  OSEvent* again = zAddOSEvent(countCall, &c);
  ASSERT_NE(again, nullptr);
  made.push_back(again);
  zRemoveOSEvent(reinterpret_cast<OSEvent*>(&c));  // unknown: nothing happens
  EXPECT_EQ(zGetOSEventCount(), 16);
}

TEST_F(OSEvents, PollCallsSignalledEventsOnce) {
  Counter a, b, zero;
  zero.result = 0;
  OSEvent* ea = zAddOSEvent(countCall, &a);
  OSEvent* eb = zAddOSEvent(countCall, &b);
  OSEvent* ez = zAddOSEvent(countCall, &zero);
  made = {ea, eb, ez};
  // Only the second and third events are signalled; the first shows that the poll leaves an
  // unsignalled event alone.
  osSetEvent(eb);
  osSetEvent(ez);
  zPollOSEvents();
  EXPECT_EQ(a.calls, 0);
  EXPECT_EQ(b.calls, 1);
  // Returning 0 tests the slot again; the event was reset, so once only.
  EXPECT_EQ(zero.calls, 1);
  zPollOSEvents();
  EXPECT_EQ(b.calls, 1);
}

TEST_F(OSEvents, CallbackRemovingItselfSkipsNothing) {
  SelfRemover r;
  Counter after;
  r.event = zAddOSEvent(removeSelf, &r);
  OSEvent* next = zAddOSEvent(countCall, &after);
  // The callback removes r.event, so only next is left for TearDown.
  made = {next};
  osSetEvent(r.event);
  // Both are signalled before a single poll. Once the first entry is gone, next sits in slot 0; a
  // poll that went straight on to slot 1 would miss it and leave after.calls at 0.
  osSetEvent(next);
  zPollOSEvents();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(after.calls, 1);
  EXPECT_EQ(zGetOSEventCount(), 1);
}

// ---- window procedure ----------------------------------------------------------

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    zWindowsQuitMsg = osRegisterWindowMessage("zarnelautoquitmsg");
    window = osCreateMainWindow("Zarnel (Running)", 640, 480, ZarnelWindowProc);
    ASSERT_NE(window, nullptr);
    zMainWindow = window;
    // Handles what creating the window may have queued, so that a test starts from its own
    // messages.
    zPumpMessages();
  }
  void TearDown() override {
    zkSetWindowTitle(nullptr);
    // Cleared before the window is destroyed, so the global does not point to a dead window. The
    // two flags go back to their starting values because tests end with the game suspended or a
    // quit requested.
    zMainWindow = nullptr;
    osDestroyWindow(window);
    zAppRunning = 1;
    zExternalQuitRequested = 0;
  }
  OSWindow* window = nullptr;
};

TEST_F(Window, ActivationSwitchesStateAndCaption) {
  EXPECT_EQ(zAppRunning, 1);
  osSimulateActivation(window, 0);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 0);
  EXPECT_STREQ(osGetWindowTitle(window), "Zarnel (Suspended)");
  osSimulateActivation(window, 1);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 1);
  EXPECT_STREQ(osGetWindowTitle(window), "Zarnel (Running)");
  // With a title of the game's own, only the flag changes.
  zkSetWindowTitle("Quellwick 2");
  osSimulateActivation(window, 0);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 0);
  EXPECT_STREQ(osGetWindowTitle(window), "Quellwick 2");
  // The display's private message suspends too.
  osSimulateActivation(window, 1);
  // The flag was already 0 from the deactivation above, so the window is activated again first;
  // otherwise the 0 read below would prove nothing about this message.
  osPostMessage(window, OS_WM_APP + 2, 0, 0);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 0);
  // Without a windowed display a click does not resume.
  osSimulateLeftButtonUp(window);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 0);
}

int windowedDisplay() { return 1; }

TEST_F(Window, ClickResumesAWindowedDisplay) {
  // The third query says that the display is windowed. With it, the same deactivation and click
  // that leave the game suspended in the test above end with zAppRunning at 1.
  zkSetDisplayQueries(nullptr, nullptr, windowedDisplay);
  osSimulateActivation(window, 0);
  osSimulateLeftButtonUp(window);
  zPumpMessages();
  EXPECT_EQ(zAppRunning, 1);
  // TearDown does not reset the queries, and a leftover one would let a click resume the game in
  // other tests.
  zkSetDisplayQueries(nullptr, nullptr, nullptr);
}

TEST_F(Window, QuitScreenSaverAndAutoQuit) {
  // Called directly because the return value matters: 1 for the screen saver command, 0 for
  // another system command.
  EXPECT_EQ(ZarnelWindowProc(window, OS_WM_SYSCOMMAND, OS_SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(ZarnelWindowProc(window, OS_WM_SYSCOMMAND, 0xF020, 0), 0);
  // WM_APP posts the quit message, which the pump drops.
  osPostMessage(window, OS_WM_APP, 0, 0);
  zPumpMessages();
  OSMessage m;
  EXPECT_EQ(osPeekMessage(&m), 0);
  osPostMessage(window, zWindowsQuitMsg, 0, 0);
  zPumpMessages();
  EXPECT_EQ(zExternalQuitRequested, 1);
  // SetUp registered the name in lower case; the same number here shows that case does not matter.
  EXPECT_EQ(osRegisterWindowMessage("ZarnelAutoQuitMsg"), zWindowsQuitMsg);
  // Closing the window is recorded for the game loop.
  osSimulateCloseRequest(window);
  zPumpMessages();
  EXPECT_EQ(osWindowCloseRequested(window), 1);
}

// ---- language ------------------------------------------------------------------

TEST(Language, FromLocaleIdentifier) {
  struct Case {
    const char* id;
    int index;
  };
  // Hex digits count in either case, as 040C and 040c show. The unknown 0000 gives 18, the same
  // index as 0408.
  const Case cases[] = {{"0809", 0}, {"0409", 10}, {"0C09", 10}, {"040C", 1}, {"040c", 1}, {"0407", 2},
                        {"040A", 3}, {"0410", 4},  {"0413", 5},  {"041D", 6}, {"040B", 7}, {"0414", 8},
                        {"0406", 9}, {"0411", 11}, {"0416", 12}, {"0408", 18}, {"0000", 18}};
  for (const Case& c : cases) EXPECT_EQ(zLanguageFromLocaleId(c.id), c.index) << c.id;
}

TEST(Language, FromEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    int index;
  };
  // LC_ALL goes before LANG: fr_CA with de_DE gives 1, not 2. The plain C locale and no setting at
  // all both give 10.
  const Case cases[] = {{"en_GB.UTF-8", nullptr, 0}, {"en_US.UTF-8", nullptr, 10}, {"el_GR.UTF-8", nullptr, 18},
                        {nullptr, "de_DE.UTF-8", 2},  {nullptr, "C", 10},          {nullptr, nullptr, 10},
                        {"fr_CA", "de_DE", 1},        {"pt_BR.UTF-8", nullptr, 12}};
  std::string saved[3];
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The \x01 string marks a variable that was not set, which an empty value could not do, and the
  // last loop unsets those again.
  for (int i = 0; i < 3; ++i) saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "\x01";
  for (const Case& c : cases) {
    // Cleared for each case, since a value from the caller's environment could decide the language
    // in place of LANG.
    unsetenv("LC_MESSAGES");
    c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(zkGetSystemLanguage(), c.index) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) saved[i] == "\x01" ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
}

TEST(Processor, FeaturesAreLogged) {
  TestCPU();
#if defined(__x86_64__)
  // Compared for equality, so an extra feature bit fails as much as a missing one.
  EXPECT_EQ(zCPUFeatures, unsigned(ZCPU_MMX | ZCPU_SSE));
#endif
  EXPECT_GT(zkGetFreePhysicalMemory(), 0u);
}
}  // namespace
