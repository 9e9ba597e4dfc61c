// Zarnel kernel core: application frame, start-up and shutdown, name hash,
// engine events, the engine heap, logging, the clock and the context words.
//
// The kernel is the engine's ground floor: it calls no other module. The
// engine's start-up (zarInit, zarShutdown) brings the modules above it up and
// lives in engine/zarnel/zarnel.h, which the game includes; programs link the
// target `zarnel_engine`.
//
// Addresses written into logs as "%08x" are 32-bit references: for engine-heap
// memory the distance from the heap's start (see zkHeapRef).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct OSWindow;
struct OSEvent;
struct OSMutex;

// ===========================================================================
// Start-up and shutdown
// ===========================================================================

// The start flag word (ZINITFLAG) given to zarInit.
enum : unsigned int {
  ZINITFLAG_INPUT = 0x001,       // passed on to the input module
  ZINITFLAG_LARGEHEAP = 0x004,   // heap of at least half the physical memory
  ZINITFLAG_NOLOG = 0x008,       // the default log stream gets no file and no flags
  ZINITFLAG_NOLOGFILE = 0x080,   // the default log stream gets no file
  ZINITFLAG_CONSOLE = 0x100,     // log lines are echoed to the on-screen console
};

// The kernel's half of zarInit (engine/zarnel/zarnel.h): single-instance
// lock, flag word, maths, kernel services, loader thread, heap (heapBuffer
// null: reserved here; a caller's buffer must be 64-byte aligned) and the
// disk-error event. ZKSTART_OK when all started; otherwise what started is
// undone (a lock taken stays held).
enum : int { ZKSTART_OK = 1, ZKSTART_RUNNING = 0, ZKSTART_NOHEAP = -1 };
int zkStartEngineKernel(void* heapBuffer, unsigned int heapSize, unsigned int flags);
// The kernel's half of a stop, after the loader thread and the modules above
// stopped: kernel services and heap; finished 1 (a shutdown, not a failed
// start) also stops the maths, lets the instance lock go and clears the flags.
void zkStopEngineKernel(int finished);
// The 0x40 service of the modules above the kernel; it polls the OS events
// itself, between its own steps. Null: zkUpdateSystem polls only the OS events.
typedef void (*ZKSYSTEMUPDATEFUNC)(unsigned int flags);
void zkSetSystemUpdateHook(ZKSYSTEMUPDATEFUNC hook);
// Per-frame system service (the display's present calls it with 0xFFFF):
// 0x08 pumps window messages; 0x40 runs the system update hook (the running
// engine's refills audio streams, polls OS events and advances the sound cue
// players with the clock in milliseconds).
void zkUpdateSystem(unsigned int flags);
// The kernel services alone (no instance lock, heap or modules). zInitKernel returns 1.
int zInitKernel();
void zShutdownKernel();
// The flag word zarInit was given (0 before).
unsigned int zkGetInitFlags();

// ===========================================================================
// Application frame and platform layer
// ===========================================================================

// The game's main function, called once by zarRun with the user value.
typedef void (*ZMAINFUNC)(void* user);

// The whole application: creates the main window (640 x 480 client area),
// splits the command line, fills the CRC table and calls main(user) once under
// the crash-report guard. Returns when main returns, or at once when the window
// cannot be made (after a message box).
void zarRun(ZMAINFUNC main, void* user);
// The main window's procedure.
intptr_t ZarnelWindowProc(OSWindow* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Dispatches every pending message; the quit message is dropped.
void zPumpMessages();
// Remembers the title (not copied: the caller keeps it alive) and sets it as
// the caption when the window exists. May be called before zarInit.
void zkSetWindowTitle(const char* title);
// "Zarnel (Running)" unless a title was set; running flag 1.
void zSetTitleRunning();
// "Zarnel (Suspended)" unless a title was set; running flag 0.
void zSetTitleSuspended();

extern OSWindow* zMainWindow;            // null until zarRun made it
extern char zProgramFolder[257];         // program folder with a trailing '/'
extern int zAppRunning;                  // 1 running, 0 suspended
extern int zSuspendOnDeactivate;         // 1: losing activation suspends
extern int zExternalQuitRequested;       // 1 once another program asked us to quit
extern uint32_t zWindowsQuitMsg;         // number of "zarnelautoquitmsg"
// 1 when the program has been asked to end: a termination signal (known at
// once, before any message pump), another program's quit request, or a close
// request of the main window. Every loop that waits checks it.
int zkQuitRequested();

// OS events: up to 16 polled once a frame. The callback returns how far the
// poll advances: 1 normally, 0 to test the same slot again.
typedef int (*ZOSEVENTFUNC)(void* user);
// A new manual-reset, unsignalled event whose callback runs when it is set; null
// when 16 exist already. The handle stays the kernel's; signal it with osSetEvent.
OSEvent* zAddOSEvent(ZOSEVENTFUNC callback, void* user);
// Closes the event and removes its entry; an unknown handle does nothing.
void zRemoveOSEvent(OSEvent* event);
// Runs the callbacks of the signalled OS events (main thread).
void zPollOSEvents();
int zGetOSEventCount();

// Mutex wrappers (re-entrant for the owning thread). The place holds the handle.
typedef OSMutex* ZMUTEX;
ZMUTEX* zkCreateMutex(ZMUTEX* place);    // creates an unowned mutex into place; returns place
int zkLockMutex(ZMUTEX* place);          // waits; 1 on success, 0 for a null handle
int zkUnlockMutex(ZMUTEX* place);        // 1 on success
int zkDestroyMutex(ZMUTEX* place);       // closes and clears the handle; 1 on success

// Processor test: bit 0 MMX, bit 1 SSE present and usable.
enum : unsigned int { ZCPU_MMX = 1, ZCPU_SSE = 2 };
extern unsigned int zCPUFeatures;
void TestCPU();

// Splits a command line: blanks and tabs separate tokens, double quotes switch
// a quoted state and stay in the text; the first token (the program) is not
// stored. With a null vector only counts. Returns the number of arguments.
int zSplitCommandLine(const char* line, char** vector, char* text);
int zParseCommandLine();                 // rebuilds the argument vector; 1
void zFreeCommandLine();
// The arguments (program name excluded); both stay owned by the frame.
void zkGetCommandLine(int* count, char*** vector);

unsigned int zkGetFreePhysicalMemory();  // bytes, capped as a 32-bit system reported
// Language index from the user's locale: 0 uk, 1 f, 2 d, 3 e, 4 it, 5 nl, 6 sw,
// 7 fin, 8 n, 9 dk, 10 us (also when no locale is set), 11 jp, 12 pg, 18 none.
int zkGetSystemLanguage();
// Maps a four-digit hexadecimal language identifier to the index above.
int zLanguageFromLocaleId(const char* id);

// ===========================================================================
// Name hash: CRC-32, polynomial 0x04C11DB7, most significant bit first,
// initial value 0, no final XOR.
// ===========================================================================

void zMakeCRCTable();
uint32_t zkUpdateCRC(const void* bytes, unsigned int count, uint32_t crc);
uint32_t zkStringCRC(const char* text);          // files, resources, string ids
uint32_t zkStringCRCNoCase(const char* text);    // 'A'-'Z' folded to lower case (events)
uint32_t zkStringCRCUpper(const char* text);     // 'a'-'z' folded to upper case
uint32_t zkParseHex32(const char* text);         // exactly eight characters; others count 0

// ===========================================================================
// Engine events
// ===========================================================================

struct ZEvent;
struct ZEventClient;

// Called on the raising thread: (name as raised, text or null, the four
// parameter words or null, the client's user value).
typedef void (*ZEVENTFUNC)(const char* name, const char* text, const uint32_t* param, void* user);

enum : unsigned int {
  ZEVENTQUEUE_LIFO = 1,          // pop the most recent entry first
  ZEVENTQUEUE_DROPOLDEST = 2,    // when full, drop the oldest entry to make room
};
enum : unsigned int { ZEVENT_TEXTSIZE = 256, ZEVENT_PARAMWORDS = 4 };

int zInitEvents();                        // empty list and the event mutex; 1
void zShutdownEvents();                   // deletes every event, closes the mutex
// 1 when an event of that (case-folded) name exists afterwards; 0 heap exhausted.
int zkCreateEvent(const char* name);
// New client, or null when the event is unknown or the heap is exhausted.
ZEventClient* zkAddEventCallback(const char* name, ZEVENTFUNC callback, void* user);
// A queue client of capacity entries (ZEVENTQUEUE_ flags); null as above.
ZEventClient* zkAddEventQueue(const char* name, unsigned int capacity, unsigned int flags);
// Serves every client; param points at four words or is null. lock nonzero takes
// the event mutex. 1 when the event exists, else 0.
int zkGenerateEvent(const char* name, const char* text, const uint32_t* param, int lock);
// Copies out and removes one entry (text needs 256 characters; either place may
// be null); 0 when the queue is empty.
int zkPopEvent(ZEventClient* client, char* text, uint32_t* param);
void zkFlushEventClient(ZEventClient* client, int lock);  // empties a queue client
void zkFlushEvent(const char* name);      // null: every event's queues
void zkDeleteEventClient(ZEventClient* client);  // unlinks and frees; null does nothing
void zkRemoveEventClients(const char* name);      // frees every client, keeps the event
void zkDeleteEvent(const char* name);     // null: every event
ZEvent* zFindEventByCRC(uint32_t hash);           // by zkStringCRCNoCase of the name; null when none
void zDeleteEventRecord(ZEvent* event);           // frees its clients, unlinks and frees it
void zCreateDiskErrorEvent();                     // "_DiskError" (kernel start-up)
void zDeleteDiskErrorEvent();
// Read access for tools and tests.
const char* zkGetEventName(const ZEvent* event);
unsigned int zkGetEventClientCount(const char* name);   // 0 also for an unknown name
unsigned int zkGetEventQueueCount(const ZEventClient* client);
// The event mutex (a callback that raises events may take it again).
void zkLockEvents();
void zkUnlockEvents();

// ===========================================================================
// Engine heap
// ===========================================================================

// ZHEAPFLAG: category (owning module) in the low byte, kind above.
enum : unsigned short {
  ZHEAPCAT_EXTERNAL = 0, ZHEAPCAT_USER = 1, ZHEAPCAT_ACTOR = 2, ZHEAPCAT_DISPLAY = 3,
  ZHEAPCAT_GUI = 4, ZHEAPCAT_INPUT = 5, ZHEAPCAT_KERNEL = 6, ZHEAPCAT_MATHS = 7,
  ZHEAPCAT_COLLISION = 8, ZHEAPCAT_SOUND = 9, ZHEAPCAT_CAMERA = 10, ZHEAPCAT_EFFECTS = 11,
  ZHEAPFLAG_NEW = 0x1000,        // made by a new expression
  ZHEAPFLAG_MALLOC = 0x2000,     // made by a direct call
};
// The bottom entry of the owner stack: printed as "Default".
#define ZHEAP_OWNER_DEFAULT ((const char*)(uintptr_t)0xDEFA)
enum : unsigned int { ZHEAP_HEADER = 32, ZHEAP_GRANULE = 64, ZHEAP_OWNER_STACK = 32 };

// Creates the heap (buffer null: reserved here); 1, or 0 when no memory was obtained.
int zInitHeap(void* buffer, unsigned int size);
void zResetHeap();                        // one free block; empty used list; owner stack reset
void zShutdownHeap();                     // leak report, then release of reserved memory

// Allocation: size rounded up to 64 plus a 32-byte header. Before the heap
// exists the standard allocator serves. Null when the heap is exhausted.
// file is kept by pointer (a literal); owner likewise.
void* zkHeapAllocDebug(unsigned int size, const char* file, int line, unsigned short flags, const char* owner);
void* zkHeapAlloc(unsigned int size, const char* file, int line, unsigned short flags);
void* zkHeapAllocFill(unsigned int size, int fill, const char* file, int line, unsigned short flags);
void* zkHeapAllocFillDebug(unsigned int size, int fill, const char* file, int line, unsigned short flags,
                           const char* owner);
void zkHeapFree(void* data);              // null does nothing
void zkHeapFreeBlock(void* data);
// Null data: a new block; size 0: frees and returns null. Blocks never shrink.
// Null on failure, with the old block untouched.
void* zkHeapRealloc(void* data, unsigned int size);
unsigned int zkHeapGetBlockSize(const void* data);      // usable bytes (block size - 32)
int zkHeapGetPointerStatus(const void* data);          // 1 used, -1 free, 0 not a heap block
void zkHeapFreeByOwner(const char* owner);             // compares owner pointers
unsigned int zkHeapGetFree(unsigned int* largest);     // free bytes; largest free block's usable size
unsigned int zkHeapGetSize();
unsigned int zkHeapGetUsed();                          // bytes of used blocks, headers included
unsigned int zkHeapGetPeak();
const char* zkHeapGetOwner();
int zkHeapPushOwner(const char* owner);  // 0 when 31 names are pushed already
int zkHeapPopOwner();                    // 0 when only the default is left
void zkHeapSetLargeThreshold(unsigned int size);
unsigned int zkHeapGetLargeThreshold();
void zkHeapDump();                       // logs the blocks in address order
void zkShowHeap(int options);            // no heap map on this platform
// prefix, frame number (5 digits), "_HHMM_DDMMYY", suffix; returns out.
char* zkMakeDatedFileName(char* out, const char* prefix, const char* suffix);
// 32-bit reference of an engine-heap address (distance from the heap start);
// 0 for null or an address outside the heap. zkHeapFromRef reverses it.
uint32_t zkHeapRef(const void* address);
// The heap's start and size as zkHeapFromRef reads them (null and 0 while
// there is no heap); the heap keeps them. References are turned back into
// addresses on every step's hottest paths, so the turn is inline.
struct ZkHeapExtent {
  uint8_t* start;
  uint32_t size;
};
extern ZkHeapExtent zkHeapExtent;
inline void* zkHeapFromRef(uint32_t ref) {
  if (!ref || ref >= zkHeapExtent.size) return nullptr;
  return zkHeapExtent.start + ref;
}
// 1 when the address lies inside the current heap.
int zkHeapContains(const void* address);

// The allocation form with source file, line and flags, and its matching delete
// (reached only when a constructor throws). The plain global new/delete are the
// heap's too: file "External Object", line 0, flags 0x1000.
void* operator new(std::size_t size, const char* file, int line, unsigned short flags);
void* operator new[](std::size_t size, const char* file, int line, unsigned short flags);
void operator delete(void* data, const char* file, int line, unsigned short flags) noexcept;
void operator delete[](void* data, const char* file, int line, unsigned short flags) noexcept;
// Zero-filled memory for an object to be built in place and later destroyed
// with the plain delete: from the allocator the new above uses (the engine
// heap, or the sanitizer's in sanitizer builds). Null when exhausted.
void* zkNewZeroed(std::size_t size, const char* file, int line, unsigned short flags);

// ===========================================================================
// Logging, alerts and system reports
// ===========================================================================

enum : unsigned int {
  ZLOG_ALLOCATED = 0x01,   // the record was allocated by zkOpenLog
  ZLOG_CREATE = 0x04,      // open the file from scratch (else append)
  ZLOG_TIMESTAMP = 0x08,   // a time stamp in front of each line
  ZLOG_CONSOLE = 0x10,     // echo each line to the on-screen console
};

struct ZLogStream {
  char path[256];          // empty: no file
  unsigned int flags;
  FILE* file;
};

void PlatformInfo();                      // opens the default log stream and writes the banner
void zShutdownLog();
// Opens a stream (record null: allocated, ZLOG_ALLOCATED added). A null or empty
// path (or one too long for the record) gives no file; an absolute path ('/' or
// a drive letter) is used as it is, any other goes behind zProgramFolder. Only
// a regular file is written, opened without waiting: a pipe, a device or a
// folder gives no file. Null when no record could be allocated.
ZLogStream* zkOpenLog(ZLogStream* stream, const char* path, unsigned int flags);
void zkCloseLog(ZLogStream* stream);      // the default becomes current when it was current
void zkSetLog(ZLogStream* stream);        // null selects the default stream
ZLogStream* zkGetLog();                   // the current stream
ZLogStream* zkGetDefaultLog();            // the static default stream
// One line to the current stream (time stamp, console echo, file), under the
// log mutex; any thread. Lines are cut at 2,048 characters.
void zkPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zkVPrintf(const char* format, va_list args);
// "ERROR:" and the message, as two writes.
void zkPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// To the stream's file only: no echo, no lock (main thread). Null stream: nothing.
void zkLogPrintf(ZLogStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Logs "zkAlert: <text>" and shows a modal error box captioned "Alert"; the box's result.
int zkAlert(const char* text);
// Appends straight to the current stream's file, opened and closed around the write.
void zLogWriteThrough(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zInitDbgHelp();                      // readies the crash report's symbol lookup
void zShutdownDbgHelp();
unsigned int zGetDirectXVersion();        // 0xMMmm of the interfaces our substitutes implement
// A library's file version (both 0: shared objects carry none); result 0.
int zGetFileVersion(const char* file, unsigned int* high, unsigned int* low);
void zLogDirectXInfo();                   // the DirectX report, written through
// The crash report (signal handler of zarRun); result 0: the signal goes on.
struct OSCrashInfo;
int zLogExceptionReport(const OSCrashInfo* info);
extern int zDebuggerPresent;              // a tracer was attached at start-up: no crash report

// The on-screen console's echo (installed by the display module): each line of
// a stream with ZLOG_CONSOLE is handed to it. Null removes it.
typedef void (*ZLOGECHOFUNC)(const char* line);
void zkSetLogEchoHook(ZLOGECHOFUNC echo);
// What the kernel asks of the display (installed by the display module when it
// starts, removed with nulls when it stops): the open display's height in
// pixels, its frame counter, and whether it runs windowed (open flag 0x20).
// Without them the kernel takes 0 for each.
typedef int (*ZDISPLAYHEIGHTFUNC)();
typedef uint32_t (*ZFRAMECOUNTERFUNC)();
typedef int (*ZDISPLAYWINDOWEDFUNC)();
void zkSetDisplayQueries(ZDISPLAYHEIGHTFUNC height, ZFRAMECOUNTERFUNC frameCounter, ZDISPLAYWINDOWEDFUNC windowed);

// ===========================================================================
// Clock, timers and profile counters
// ===========================================================================

enum : int { ZCLOCK_TIMESTAMP = 0, ZCLOCK_PERFORMANCE = 1, ZCLOCK_TICKER = 2 };
extern int zkClockKind;
extern int64_t zkTicksPerSecond;          // 0 before zInitTimer

void zInitTimer();                        // chooses the clock (engine start-up)
int64_t zkGetTicks();                     // the current reading; any thread
int64_t zkGetElapsedTicks(int64_t start, int64_t end);   // handles the counter's wrap
float zkTicksToRate(int64_t interval);    // per second, two decimals cut; 0 for 0
float zkTicksToMs(int64_t ticks);
int64_t zkMsToTicks(float ms);
// ticks in units (unitsPerSecond per second) times scale; scale 0: the display's height.
float zkTicksToPixels(int64_t ticks, float unitsPerSecond, float scale);
void zkSleep(unsigned int ms);            // 0 yields

struct ZProfileCounter {
  int64_t average;     // mean of the last complete batch
  int64_t total;       // ticks of the current batch
  int64_t start;
  int32_t count;       // samples in the current batch
  int32_t batchSize;
};
ZProfileCounter* zkInitProfileCounter(ZProfileCounter* counter, int batchSize);
void zkStartProfileCounter(ZProfileCounter* counter);  // the counter belongs to one thread
// Adds the interval; with sample nonzero counts it and returns 1 when a batch
// completed and a new average was published.
int zkStopProfileCounter(ZProfileCounter* counter, int sample);

// ===========================================================================
// Context words, log flags and printable copies
// ===========================================================================

extern int zkContextValues[3];           // initially 4, -1, 1
extern int zkContextDepth;               // saved triples (at most 5)
void zkSetContextValues(int first, int second, int third);
int zkPushContextValues(int first, int second, int third);  // the new depth
void zkPopContextValues();               // restores the last saved triple; nothing at depth 0
// flags = (flags & ~mask) | (bits & mask); null stream: the current one.
void zkSetLogFlags(ZLogStream* stream, unsigned int mask, unsigned int bits);
// Copies min(length, size - 1) bytes, bytes below 32 as '.', and a terminator;
// a null source gives "". Returns destination.
char* zkCopyPrintable(const void* source, unsigned int length, char* destination, unsigned int size);
