// The application frame: main window, window procedure, message pump, OS
// events, mutex wrappers, processor test, command line and language.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

// Ties the engine to the operating system. zarRun creates the main window, drains its messages,
// builds the argument vector and the CRC table, then runs the application's function under the
// crash handler and undoes the last steps when it returns. Meanwhile messages reach
// ZarnelWindowProc through zPumpMessages and end up as flags: zAppRunning for suspend and resume,
// zExternalQuitRequested for a quit, which zkQuitRequested reports. The OS event table, mutex
// wrappers, processor test and language lookup stand beside this path and can be used without it.
OSWindow* zMainWindow = nullptr;
char zProgramFolder[257] = "";
int zAppRunning = 1;
int zSuspendOnDeactivate = 1;
int zExternalQuitRequested = 0;
uint32_t zWindowsQuitMsg = 0;
unsigned int zCPUFeatures = 0;
unsigned int zInitFlags = 0;

unsigned int zkGetInitFlags() { return zInitFlags; }

namespace {
// Holds the caller's pointer, not a copy, so the string has to outlive the window. While it is
// set, setCaption leaves the title alone.
const char* gWindowTitle = nullptr;
int gArgCount = 0;
char** gArgVector = nullptr;  // one block: the pointers, then the texts
char gProgramPath[1024] = "";

struct OSEventEntry {
  OSEvent* event;
  // May be null. Its return value is the number of table slots zPollOSEvents moves on by.
  ZOSEVENTFUNC callback;
  void* user;
};
OSEventEntry gOSEvents[16];
int gOSEventCount = 0;

void setCaption(const char* text) {
  if (zMainWindow && !gWindowTitle) osSetWindowTitle(zMainWindow, text);
}

// Builds the argument vector from the process command line, in a block of the
// standard allocator (the engine heap need not exist).
void buildArguments() {
  static char line[65536];
  osGetCommandLine(line, sizeof line);
  // The first pass, without a vector, just counts; the second fills the block. The line's length
  // plus one is enough for the texts, because the blank in front of each argument pays for its
  // terminator: a.exe x "b c" has 13 characters, and its two arguments need 2 + 6 = 8 bytes.
  int count = zSplitCommandLine(line, nullptr, nullptr);
  size_t bytes = std::strlen(line) + sizeof(char*) * static_cast<size_t>(count) + 1;
  char* block = static_cast<char*>(std::malloc(bytes));
  if (!block) {
    gArgCount = 0;
    gArgVector = nullptr;
    return;
  }
  char** vector = reinterpret_cast<char**>(block);
  gArgCount = zSplitCommandLine(line, vector, block + sizeof(char*) * static_cast<size_t>(count));
  gArgVector = vector;
}

void crashHandler(const OSCrashInfo* info) { zLogExceptionReport(info); }
}  // namespace

const char* zkGetProgramPath() {
  if (!gProgramPath[0]) osGetProgramPath(gProgramPath, sizeof gProgramPath);
  return gProgramPath;
}

void zkInstallCrashHandler() { osSetCrashHandler(crashHandler); }
void zkRemoveCrashHandler() { osSetCrashHandler(nullptr); }

void zarRun(ZMAINFUNC main, void* user) {
  // Registered before the window exists, so that the window procedure can recognise the message
  // from the start.
  zWindowsQuitMsg = osRegisterWindowMessage("zarnelautoquitmsg");
  // Another program asks us to quit through the system (a termination signal).
  osSetQuitRequestMessage(zWindowsQuitMsg);
  zMainWindow = osCreateMainWindow(gWindowTitle ? gWindowTitle : "Zarnel (Running)", 640, 480, ZarnelWindowProc);
  if (!zMainWindow) {
    osMessageBox(nullptr, "Could not create main window", "zarRun()", OS_MB_ICONERROR);
    return;
  }
  zPumpMessages();
  buildArguments();
  zMakeCRCTable();
  // The guard: a crash writes its report, then takes its normal course.
  zkInstallCrashHandler();
  main(user);
  zkRemoveCrashHandler();
  // Pointers obtained through zkGetCommandLine are dead from here on.
  zFreeCommandLine();
}

int zkQuitRequested() {
  return zExternalQuitRequested || osQuitSignalled() || (zMainWindow != nullptr && osWindowCloseRequested(zMainWindow));
}

intptr_t ZarnelWindowProc(OSWindow* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The test for zero keeps message 0 from counting as a quit request while nothing is registered.
  if (zWindowsQuitMsg && msg == zWindowsQuitMsg) {
    zkPrintf("ZarnelWindowProc() received 'zWindowsQuitMsg' message, 'zExternalQuitRequested' set to TRUE\n");
    zExternalQuitRequested = 1;
    return osDefWindowProc(window, msg, wParam, lParam);
  }
  switch (msg) {
    case OS_WM_ACTIVATEAPP:
      if (wParam == 1) {
        zSetTitleRunning();
      } else if (zSuspendOnDeactivate) {
        zSetTitleSuspended();
      }
      break;
    case OS_WM_APP + 2:
      if (zSuspendOnDeactivate) zSetTitleSuspended();
      break;
    case OS_WM_LBUTTONUP: {
      // A click into a windowed display resumes a suspended application.
      if (zkDisplayIsWindowed() && !zAppRunning) zSetTitleRunning();
      break;
    }
    case OS_WM_SYSCOMMAND:
      // Returning without osDefWindowProc withholds the request from the default handling, which
      // would start the screen saver.
      if (wParam == OS_SC_SCREENSAVE) return 1;
      break;
    case OS_WM_APP:
      osPostQuitMessage(0);
      break;
    default:
      break;
  }
  return osDefWindowProc(window, msg, wParam, lParam);
}

void zPumpMessages() {
  OSMessage m;
  while (osPeekMessage(&m)) {
    // A quit message is dropped without ending the loop, so the messages queued behind it are
    // still dispatched.
    if (m.msg == OS_WM_QUIT) continue;
    osDispatchMessage(&m);
  }
}

void zkSetWindowTitle(const char* title) {
  gWindowTitle = title;
  if (zMainWindow) osSetWindowTitle(zMainWindow, title);
}

void zSetTitleRunning() {
  setCaption("Zarnel (Running)");
  zAppRunning = 1;
}

void zSetTitleSuspended() {
  setCaption("Zarnel (Suspended)");
  zAppRunning = 0;
}

// ---- OS events ---------------------------------------------------------------

OSEvent* zAddOSEvent(ZOSEVENTFUNC callback, void* user) {
  if (gOSEventCount >= 16) {
    zkPrintf("zAddOSEvent: *** INTERNAL ERROR : maximum OS events exceeded ***\n");
    return nullptr;
  }
  // Names only label the event: each call makes a new event, even when an
  // earlier one with the same number still exists.
  char name[32];
  std::snprintf(name, sizeof name, "ZarnelOSEvent_%d", gOSEventCount);
  OSEvent* e = osCreateEvent(1, 0, name);
  if (!e) return nullptr;
  gOSEvents[gOSEventCount++] = OSEventEntry{e, callback, user};
  return e;
}

void zRemoveOSEvent(OSEvent* event) {
  for (int i = 0; i < gOSEventCount; ++i) {
    if (gOSEvents[i].event != event) continue;
    osDestroyEvent(event);
    // Closing the gap keeps the table dense and in order of creation, but it also moves the next
    // entry into slot i, which matters to a poll in progress.
    for (int k = i; k + 1 < gOSEventCount; ++k) gOSEvents[k] = gOSEvents[k + 1];
    --gOSEventCount;
    return;
  }
}

void zPollOSEvents() {
  int i = 0;
  while (i < gOSEventCount) {
    OSEventEntry& e = gOSEvents[i];
    if (osWaitEvent(e.event, 0) != OS_WAIT_OBJECT_0) {
      ++i;
      continue;
    }
    // Reset before the callback runs, so that a signal raised during the callback is kept for a
    // later poll.
    osResetEvent(e.event);
    // A callback that removes its own event has to return 0: with A, B, C in the table and B
    // removing itself, C slides into slot 1 and is polled next, while a return of 1 would skip it
    // in this round.
    i += e.callback ? e.callback(e.user) : 1;
  }
}

int zGetOSEventCount() { return gOSEventCount; }

// ---- mutex wrappers ------------------------------------------------------------

ZMUTEX* zkCreateMutex(ZMUTEX* place) {
  *place = osCreateMutex();
  return place;
}

int zkLockMutex(ZMUTEX* place) {
  if (!place || !*place) return 0;
  osLockMutex(*place);
  return 1;
}

int zkUnlockMutex(ZMUTEX* place) {
  if (!place || !*place) return 0;
  osUnlockMutex(*place);
  return 1;
}

// Clearing the handle makes a second destroy, or a later lock or unlock, return 0 without touching
// the old mutex.
int zkDestroyMutex(ZMUTEX* place) {
  if (!place || !*place) return 0;
  osDestroyMutex(*place);
  *place = nullptr;
  return 1;
}

// ---- processor -----------------------------------------------------------------

void TestCPU() {
  zCPUFeatures = 0;
  uint32_t r[4];
  if (!osCpuid(0, r)) {
    zkPrintf("TestCPU: CPUID not supported, processor information unavailable\n");
    return;
  }
  char vendor[13];
  // CPUID returns the vendor text in EBX, EDX, ECX order, hence the register indexes 1, 3, 2.
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  vendor[12] = 0;
  uint32_t l1[4];
  osCpuid(1, l1);
  uint32_t signature = l1[0];
  if (l1[3] & (1u << 23)) zCPUFeatures |= ZCPU_MMX;
  if (l1[3] & (1u << 25)) zCPUFeatures |= ZCPU_SSE;
  char dashes[99];
  std::memset(dashes, '-', 98);
  dashes[98] = 0;
  zkPrintf("%s\n", dashes);
  zkPrintf("TestCPU: Testing for SIMD support, benign 'illegal instruction' first-chance exception possible...\n");
  // The CPUID bit describes the processor alone; SSE also needs support from the operating system,
  // so a failed test takes the flag back.
  if (!osSseUsable()) zCPUFeatures &= ~ZCPU_SSE;
  zkPrintf("TestCPU: ID '%s', family %d, model %d, stepping %d, %s, %s\n", vendor,
           static_cast<int>((signature >> 8) & 0xF), static_cast<int>((signature >> 4) & 0xF),
           static_cast<int>(signature & 0xF), (zCPUFeatures & ZCPU_MMX) ? "MMX Detected" : "No MMX support",
           (zCPUFeatures & ZCPU_SSE) ? "SIMD Detected" : "No SIMD support");
  zkPrintf("%s\n", dashes);
}

// ---- command line ----------------------------------------------------------------

int zSplitCommandLine(const char* line, char** vector, char* text) {
  if (!line || !*line) return 0;
  int tokens = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    bool quoted = false;
    const char* start = p;
    // Blanks inside quotes do not split. The quotes stay in the token, and an unclosed one runs to
    // the end of the line.
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '"') quoted = !quoted;
      ++p;
    }
    // Token 0 is the program name; it is neither stored nor counted, so token k lands in slot k -
    // 1.
    if (tokens > 0 && vector) {
      size_t n = static_cast<size_t>(p - start);
      std::memcpy(text, start, n);
      text[n] = 0;
      vector[tokens - 1] = text;
      text += n + 1;
    }
    ++tokens;
  }
  return tokens > 0 ? tokens - 1 : 0;
}

int zParseCommandLine() {
  // buildArguments overwrites the vector pointer without freeing it, so the old block has to go
  // first.
  zFreeCommandLine();
  buildArguments();
  return 1;
}

void zFreeCommandLine() {
  if (gArgVector) std::free(gArgVector);
  gArgVector = nullptr;
  gArgCount = 0;
}

void zkGetCommandLine(int* count, char*** vector) {
  if (count) *count = gArgCount;
  if (vector) *vector = gArgVector;
}

// ---- machine ----------------------------------------------------------------------

unsigned int zkGetFreePhysicalMemory() {
  OSMemoryStatus s;
  osGetMemoryStatus(&s);
  return s.availablePhysical;
}

int zLanguageFromLocaleId(const char* id) {
  size_t n = std::strlen(id);
  if (n < 4) return 18;
  // The last two digits of the id are the primary language, the first two the sublanguage: "0c0a"
  // gives "0A" and index 3. Raising the case lets lower-case hex digits match the table.
  char lo[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(id[2]))),
                static_cast<char>(std::toupper(static_cast<unsigned char>(id[3]))), 0};
  char hi[3] = {id[0], id[1], 0};
  struct Map {
    const char* code;
    int index;
  };
  static const Map kMap[] = {{"0C", 1}, {"07", 2}, {"0A", 3},  {"10", 4},  {"13", 5},  {"1D", 6},
                             {"0B", 7}, {"14", 8}, {"06", 9}, {"11", 11}, {"16", 12}};
  // English is the one language split by sublanguage: "0809" gives 0, "0409" and the others give
  // 10.
  if (std::strcmp(lo, "09") == 0) return std::strcmp(hi, "08") == 0 ? 0 : 10;
  for (const Map& m : kMap)
    if (std::strcmp(lo, m.code) == 0) return m.index;
  return 18;
}

int zkGetSystemLanguage() {
  char id[16];
  // An unreadable id counts as index 10, whereas a readable but unlisted one gives 18.
  if (!osGetLanguageId(id)) return 10;
  return zLanguageFromLocaleId(id);
}
