// Operating-system services for the engine: threads, locks, events, clock,
// memory, process information, the main window with its message queue, the
// message box, the single-instance lock and crash reports.
//
// Backends: SDL2 for the window and message box (headless when there is no
// display, or under SDL's dummy video driver), POSIX for everything else.
// The engine never includes SDL headers; it reaches the window through this
// header only. Every call here may be used from any thread unless it says
// "main thread".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

struct OSThread;
typedef unsigned (*OSThreadFunc)(void* arg);

// Starts a thread running fn(arg); null when the system refuses. The name is
// for debuggers only (at most 15 characters are kept).
OSThread* osCreateThread(OSThreadFunc fn, void* arg, const char* name);
// Asks for the highest scheduling priority the process may use; 1 when granted,
// 0 when the system kept the normal priority (unprivileged processes).
int osSetThreadPriorityHighest(OSThread* thread);
// Waits for the thread to end, frees the handle and returns the thread's result.
unsigned osJoinThread(OSThread* thread);
// Lets the thread run on without anyone joining it; frees the handle.
void osDetachThread(OSThread* thread);
// Identifier of the calling thread (stable for its lifetime).
uint64_t osGetCurrentThreadId();

// ---------------------------------------------------------------------------
// Recursive mutexes: the owning thread may lock again; each lock needs an unlock.
// ---------------------------------------------------------------------------

struct OSMutex;
OSMutex* osCreateMutex();                 // null when out of resources
void osDestroyMutex(OSMutex* mutex);      // null does nothing; must be unlocked
void osLockMutex(OSMutex* mutex);         // waits without time-out
int osTryLockMutex(OSMutex* mutex);       // 1 when taken, 0 when another thread holds it
void osUnlockMutex(OSMutex* mutex);

// ---------------------------------------------------------------------------
// Events: manual-reset (stay signalled until reset) or auto-reset (a successful
// wait clears them and releases one waiter).
// ---------------------------------------------------------------------------

enum : uint32_t {
  OS_INFINITE = 0xFFFFFFFFu,
  OS_WAIT_OBJECT_0 = 0,
  OS_WAIT_TIMEOUT = 0x102,
};

struct OSEvent;
// name is kept for diagnostics only; events are private to the process.
OSEvent* osCreateEvent(int manualReset, int initiallySignalled, const char* name);
void osDestroyEvent(OSEvent* event);      // null does nothing
void osSetEvent(OSEvent* event);
void osResetEvent(OSEvent* event);
// Waits up to timeoutMs (0 tests without waiting, OS_INFINITE forever):
// OS_WAIT_OBJECT_0 when signalled (an auto-reset event is then cleared), else OS_WAIT_TIMEOUT.
uint32_t osWaitEvent(OSEvent* event, uint32_t timeoutMs);
const char* osGetEventName(const OSEvent* event);

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// Gives up the processor for ms milliseconds; 0 only yields the rest of the slice.
void osSleep(uint32_t ms);
// Monotonic clock in nanoseconds (osGetClockFrequency() ticks per second),
// counted from the process's first reading (never 0).
uint64_t osGetClockTicks();
uint64_t osGetClockFrequency();
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t osGetTickCountMs();

struct OSLocalTime {
  int year;         // full year, e.g. 2026
  int month;        // 1-12
  int dayOfWeek;    // 0 Sunday
  int day;          // 1-31
  int hour, minute, second, milliseconds;
};
void osGetLocalTime(OSLocalTime* out);
// Converts seconds since 1970 to local time.
void osLocalTimeFromUnix(int64_t seconds, OSLocalTime* out);

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

struct OSMemoryStatus {
  // Physical memory as a 32-bit system reported it: capped at 0x7FFFFFFF.
  uint32_t totalPhysical;
  uint32_t availablePhysical;
};
// 1 on success; on failure both values are all ones.
int osGetMemoryStatus(OSMemoryStatus* out);

// Reserves read-write memory that is committed when first touched; null on failure.
void* osReserveMemory(size_t size);
// Gives the address range back entirely.
void osReleaseMemory(void* base, size_t size);

// ---------------------------------------------------------------------------
// Process and machine
// ---------------------------------------------------------------------------

// Full path of the program file; 1 on success. The buffer always ends in a zero.
int osGetProgramPath(char* out, size_t size);
// The process command line as one text: the arguments joined by blanks, each
// argument that holds a blank or tab (or is empty) enclosed in double quotes.
// 1 on success; the text is cut to fit.
int osGetCommandLine(char* out, size_t size);
// 1 when a tracer (a debugger) is attached to the process.
int osIsDebuggerPresent();
int osGetComputerName(char* out, size_t size);  // 1 on success
int osGetUserName(char* out, size_t size);      // 1 on success

struct OSVersionInfo {
  int platformId;  // 2: a protected-memory multi-user system
  int major, minor, build;
  char name[64];   // the kernel's own name and release
};
void osGetVersion(OSVersionInfo* out);

// CPUID: fills eax, ebx, ecx, edx of the leaf; 0 when the instruction is not
// available (not an x86 processor), 1 otherwise.
int osCpuid(uint32_t leaf, uint32_t regs[4]);
// 1 when the processor and the system run SSE instructions.
int osSseUsable();

// The user's language as a four-digit hexadecimal language identifier (the
// primary language in the low byte, the sub-language above it, e.g. "0809"
// for English of the United Kingdom), taken from LC_ALL, LC_MESSAGES or LANG;
// 0 when no language is set (or the "C"/"POSIX" locale). Languages without an
// identifier give "0000".
int osGetLanguageId(char out[16]);

// Seconds since 1970 and size of a file; 1 on success.
struct OSFileTimes {
  int64_t created, lastWrite, lastAccess;
  uint64_t size;
};
int osGetFileTimes(const char* path, OSFileTimes* out);

// The folder for per-user runtime files: $XDG_RUNTIME_DIR, else $TMPDIR, else
// "/tmp"; no trailing separator.
void osGetRuntimeDir(char* out, size_t size);

// The user's data folder of an application, `name` (one folder name):
// "$XDG_DATA_HOME/<name>/" when $XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/<name>/", with a trailing '/'; made (mode 0700) when
// missing. 1 when it exists and is writable; 0 (out empty) otherwise.
int osGetUserDataDir(const char* name, char* out, size_t size);

// ---------------------------------------------------------------------------
// Single instance: a lock file "<folder>/<name>.lock" held with flock, so a
// process that dies never blocks the next start. The folder is the first
// private one (this user's own, writable by nobody else) of: $XDG_RUNTIME_DIR,
// "$TMPDIR/zarnel-<uid>" (or under /tmp; made when missing), $XDG_CACHE_HOME
// (or ~/.cache).
// ---------------------------------------------------------------------------

struct OSInstanceLock;
// The lock, or null; *alreadyHeld is 1 when another process holds it (0 when
// no private folder could hold the lock file at all).
OSInstanceLock* osAcquireInstanceLock(const char* name, int* alreadyHeld);
void osReleaseInstanceLock(OSInstanceLock* lock);  // null does nothing

// ---------------------------------------------------------------------------
// The main window and its message queue (main thread, except osPostMessage).
// ---------------------------------------------------------------------------

enum : uint32_t {
  OS_WM_CLOSE = 0x0010,
  OS_WM_QUIT = 0x0012,
  OS_WM_ACTIVATEAPP = 0x001C,
  OS_WM_SYSCOMMAND = 0x0112,
  OS_WM_LBUTTONUP = 0x0202,
  OS_WM_APP = 0x8000,
  OS_WM_REGISTERED_FIRST = 0xC000,
  OS_SC_SCREENSAVE = 0xF140,
};

struct OSWindow;
typedef intptr_t (*OSWindowProc)(OSWindow* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

struct OSMessage {
  OSWindow* window;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// A number for the named message, the same for the same name within the process
// (from OS_WM_REGISTERED_FIRST on); 0 when the table is full.
uint32_t osRegisterWindowMessage(const char* name);

// Creates the main window with a client area of the given size. With no display
// (or SDL's dummy driver) the window is headless: it exists, has a title and a
// message queue, but nothing is shown. Null when a real display refused, or
// when a display is named (DISPLAY, WAYLAND_DISPLAY) but cannot be opened:
// then a line on stderr names it (the player asked for a window, so running
// unseen would only hide the fault).
// The window starts active: an OS_WM_ACTIVATEAPP with wParam 1 is queued.
OSWindow* osCreateMainWindow(const char* title, int clientWidth, int clientHeight, OSWindowProc proc);
void osDestroyWindow(OSWindow* window);
void osSetWindowTitle(OSWindow* window, const char* title);
const char* osGetWindowTitle(const OSWindow* window);
int osIsHeadless(const OSWindow* window);
// The SDL_Window behind a real window (null when headless), for platform/ only.
void* osGetNativeWindow(const OSWindow* window);
void osGetClientSize(const OSWindow* window, int* width, int* height);
// Gives the window a client area of the given size and moves it to the top-left
// corner of the desktop's usable area (headless: only the recorded size changes).
void osSetClientSize(OSWindow* window, int width, int height);
// 1 once the user asked to close the window (its close button or the desktop).
int osWindowCloseRequested(const OSWindow* window);

// Turns pending system events into messages, then removes the oldest message
// into *out; 0 when none is left.
int osPeekMessage(OSMessage* out);
// Calls the window procedure of the message's window; 0 for a window-less message.
intptr_t osDispatchMessage(const OSMessage* msg);
// The default handling of a message: a close request is recorded (see
// osWindowCloseRequested); every other message gives 0.
intptr_t osDefWindowProc(OSWindow* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Queues a message for the window; any thread. 1 on success.
int osPostMessage(OSWindow* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Queues OS_WM_QUIT with the exit code.
void osPostQuitMessage(int exitCode);
// The message the main window gets when the system asks the program to quit
// (SIGINT, SIGTERM, the session ending) while a window exists; 0 (the default)
// makes such a request a close request (OS_WM_CLOSE).
void osSetQuitRequestMessage(uint32_t msg);
// 1 once SIGINT, SIGTERM or SIGHUP arrived while a window existed (set by the signal
// itself, before any pump): loops that wait check it so that they end at once.
int osQuitSignalled();
void osClearQuitSignal();  // tests: forget an earlier signal

// Every SDL event the pump sees is also handed to the hooks (platform/input
// builds keyboard and mouse state from them). event points at an SDL_Event.
typedef void (*OSRawEventHook)(const void* event, void* user);
int osAddRawEventHook(OSRawEventHook hook, void* user);     // 1, or 0 when full (8 hooks)
void osRemoveRawEventHook(OSRawEventHook hook, void* user);

// Headless-test helpers: feed the queue as the desktop would.
void osSimulateActivation(OSWindow* window, int active);
void osSimulateLeftButtonUp(OSWindow* window);
void osSimulateScreenSaver(OSWindow* window);
void osSimulateCloseRequest(OSWindow* window);

// ---------------------------------------------------------------------------
// Message box
// ---------------------------------------------------------------------------

enum : uint32_t {
  OS_MB_OK = 0x00,
  OS_MB_ICONERROR = 0x10,
  OS_IDOK = 1,
};
// Writes "caption: text" to stderr, then shows a modal box with an OK button
// (headless: no box, as if the button had been pressed). SIGINT or SIGTERM
// close the box (and no box shows once one has arrived). Returns OS_IDOK.
int osMessageBox(OSWindow* parent, const char* text, const char* caption, uint32_t flags);
// Forces the headless form (tests); 1 on, 0 back to automatic.
void osSetMessageBoxHeadless(int headless);
// The text as the box shows it: lines longer than `width` characters broken
// at spaces (a word longer than a line, such as a path, after a folder
// separator); nothing else changes. Writes it NUL-terminated into out (cut to
// outSize) and returns its whole length.
size_t osWrapMessageText(const char* text, size_t width, char* out, size_t outSize);

// ---------------------------------------------------------------------------
// Crash reports
// ---------------------------------------------------------------------------

struct OSCrashInfo {
  int signal;            // the POSIX signal
  int signalCode;        // si_code
  uint32_t exceptionCode;// the matching exception code (0xC0000005 access violation, ...)
  uintptr_t address;     // where it happened (instruction pointer), 0 when unknown
  uintptr_t faultAddress;// the address touched, for access faults
  int isWrite;           // 1 when the access fault was a write
  void* const* frames;   // the stack at the fault, innermost first
  int frameCount;
};
typedef void (*OSCrashHandler)(const OSCrashInfo* info);
// Installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP on an
// alternate stack. The handler writes its report; then the signal takes its
// normal course (the default action runs). Null removes them.
void osSetCrashHandler(OSCrashHandler handler);

struct OSSymbol {
  char module[256];      // the program or library file
  char name[256];        // the symbol, "" when unknown
  uintptr_t offset;      // bytes from the symbol's start
};
// Describes a code address with the dynamic loader's symbol lookup; 1 when a
// module was found.
int osDescribeAddress(const void* address, OSSymbol* out);
// The current stack, innermost first (skip frames of the caller dropped).
int osBacktrace(void** frames, int max, int skip);
