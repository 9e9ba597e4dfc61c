// The log writer: streams, the default stream opened at start-up, time stamps,
// the console echo and alerts.
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel_internal.h"
#include "platform/os/fs.h"
#include "platform/os/os.h"

const char* const zMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int zDebuggerPresent = 0;

namespace {
ZLogStream gDefaultLog = {{0}, 2, nullptr};
ZLogStream* gCurrentLog = &gDefaultLog;
OSMutex* gLogMutex = nullptr;
char gLineBuffer[2048];
ZLOGECHOFUNC gEcho = nullptr;

int formatStamp(char* out) {
  OSLocalTime t;
  osGetLocalTime(&t);
  std::snprintf(out, 32, "%02d/%02d/%02d %02d:%02d:%02d.%03d ", t.day, t.month, (t.year - 2000) % 100, t.hour,
                t.minute, t.second, t.milliseconds);
  return 22;
}
}  // namespace

void zkSetLogEchoHook(ZLOGECHOFUNC echo) { gEcho = echo; }

namespace {
// A whole line written again and again (a frame loop, a retry) goes into the
// file once; the repeats are counted and told in one line when another line
// comes, the stream changes or closes: "<line> (repeated N more times)". The
// on-screen console (a few lines, never growing) still gets every line.
struct RepeatedLine {
  ZLogStream* stream = nullptr;  // where the last whole line went; null: none to compare
  char text[sizeof gLineBuffer];
  long count = 0;                // repeats not yet written
};
RepeatedLine gRepeat;
char gMessage[sizeof gLineBuffer];

void writeLine(ZLogStream* s, const char* text, bool toConsole, bool toFile) {
  int start = 0;
  if (s->flags & ZLOG_TIMESTAMP) start = formatStamp(gLineBuffer);
  std::snprintf(gLineBuffer + start, sizeof gLineBuffer - static_cast<size_t>(start), "%s", text);
  if ((s->flags & ZLOG_CONSOLE) && gEcho && toConsole) gEcho(gLineBuffer);
  if (s->file && toFile) {
    std::fprintf(s->file, "%s", gLineBuffer);
    std::fflush(s->file);
  }
}

// Writes the count of repeats still held back, and forgets the line.
void flushRepeats() {
  ZLogStream* s = gRepeat.stream;
  const long count = gRepeat.count;
  gRepeat.stream = nullptr;
  gRepeat.count = 0;
  if (s == nullptr || count == 0) return;
  char line[sizeof gLineBuffer];
  const size_t length = std::strlen(gRepeat.text);
  std::snprintf(line, sizeof line, "%.*s (repeated %ld more time%s)\n", static_cast<int>(length ? length - 1 : 0),
                gRepeat.text, count, count == 1 ? "" : "s");
  writeLine(s, line, false, true);
}

void lockLog() {
  if (gLogMutex) osLockMutex(gLogMutex);
}
void unlockLog() {
  if (gLogMutex) osUnlockMutex(gLogMutex);
}
}  // namespace

void zkNativePath(const char* path, char* out, unsigned int size) {
  if (!size) return;
  char tmp[1024];
  const char* p = path;
  size_t o = 0;
  if (p[0] && p[1] == ':') {
    // A drive-letter path names a place in the installation: the program folder.
    p += 2;
    while (*p == '\\' || *p == '/') ++p;
    o = static_cast<size_t>(std::snprintf(tmp, sizeof tmp, "%s", zProgramFolder));
    if (o >= sizeof tmp) o = sizeof tmp - 1;
  }
  for (; *p && o + 1 < sizeof tmp; ++p) tmp[o++] = *p == '\\' ? '/' : *p;
  tmp[o] = 0;
  std::snprintf(out, size, "%s", tmp);
}

ZLogStream* zkOpenLog(ZLogStream* stream, const char* path, unsigned int flags) {
  if (!stream) {
    stream = static_cast<ZLogStream*>(zkHeapAlloc(sizeof(ZLogStream), "log", 0, ZHEAPFLAG_MALLOC | ZHEAPCAT_KERNEL));
    if (!stream) return nullptr;
    flags |= ZLOG_ALLOCATED;
  }
  stream->flags = flags;
  stream->file = nullptr;
  stream->path[0] = 0;
  if (path && *path) {
    const char* base = (path[0] == '/' || path[1] == ':') ? "" : zProgramFolder;
    size_t baseLength = std::strlen(base), pathLength = std::strlen(path);
    // A path that does not fit the record gives no file rather than another file.
    if (baseLength + pathLength >= sizeof stream->path) return stream;
    std::memcpy(stream->path, base, baseLength);
    std::memcpy(stream->path + baseLength, path, pathLength + 1);
    char native[1024];
    zkNativePath(stream->path, native, sizeof native);
    // Only a regular file, opened without waiting: a pipe with no reader
    // would hold the start-up here for good, out of reach of the quit
    // signals, and a device is no log. Either gives no file.
    stream->file = osOpenRegularFile(native, (flags & ZLOG_CREATE) ? "w" : "a");
  }
  return stream;
}

void zkCloseLog(ZLogStream* stream) {
  if (!stream) return;
  lockLog();
  if (stream == gRepeat.stream) flushRepeats();
  unlockLog();
  if (stream == gCurrentLog) gCurrentLog = &gDefaultLog;
  if (stream->file) {
    std::fclose(stream->file);
    stream->file = nullptr;
  }
  if (stream->flags & ZLOG_ALLOCATED) zkHeapFree(stream);
}

void zkSetLog(ZLogStream* stream) {
  ZLogStream* next = stream ? stream : &gDefaultLog;
  lockLog();
  if (next != gCurrentLog) flushRepeats();
  unlockLog();
  gCurrentLog = next;
}
ZLogStream* zkGetLog() { return gCurrentLog; }
ZLogStream* zkGetDefaultLog() { return &gDefaultLog; }


void zkVPrintf(const char* format, va_list args) {
  OSMutex* m = gLogMutex;
  if (m) osLockMutex(m);
  ZLogStream* s = gCurrentLog;
  std::vsnprintf(gMessage, sizeof gMessage, format, args);
  const size_t length = std::strlen(gMessage);
  const bool whole = length > 0 && gMessage[length - 1] == '\n';
  if (whole && s == gRepeat.stream && std::strcmp(gMessage, gRepeat.text) == 0) {
    ++gRepeat.count;
    writeLine(s, gMessage, true, false);
  } else {
    flushRepeats();
    if (whole) {
      gRepeat.stream = s;
      std::memcpy(gRepeat.text, gMessage, length + 1);
    }
    writeLine(s, gMessage, true, true);
  }
  if (m) osUnlockMutex(m);
}

void zkPrintf(const char* format, ...) {
  va_list a;
  va_start(a, format);
  zkVPrintf(format, a);
  va_end(a);
}

void zkPrintError(const char* format, ...) {
  zkPrintf("ERROR:");
  va_list a;
  va_start(a, format);
  zkVPrintf(format, a);
  va_end(a);
}

void zkLogPrintf(ZLogStream* stream, const char* format, ...) {
  if (!stream) return;
  int start = 0;
  if (stream->flags & ZLOG_TIMESTAMP) start = formatStamp(gLineBuffer);
  va_list a;
  va_start(a, format);
  std::vsnprintf(gLineBuffer + start, sizeof gLineBuffer - static_cast<size_t>(start), format, a);
  va_end(a);
  if (stream->file) {
    std::fprintf(stream->file, "%s", gLineBuffer);
    std::fflush(stream->file);
  }
}

int zkAlert(const char* text) {
  zkPrintf("zkAlert: %s", text);
  return osMessageBox(zMainWindow, text, "Alert", OS_MB_ICONERROR);
}

void PlatformInfo() {
  gLogMutex = osCreateMutex();
  zDebuggerPresent = osIsDebuggerPresent();

  char path[512];
  const char* exe = zkGetProgramPath();
  const char* slash = std::strrchr(exe, '/');
  size_t folder = slash ? static_cast<size_t>(slash - exe + 1) : 0;
  std::snprintf(path, sizeof path, "%.*sdebugLog.txt", static_cast<int>(folder), exe);

  unsigned int init = zkGetInitFlags();
  if (init & ZINITFLAG_NOLOG) {
    zkOpenLog(&gDefaultLog, "", 0);
  } else {
    unsigned int flags = 6 | ((init & ZINITFLAG_CONSOLE) ? ZLOG_CONSOLE : 0u);
    zkOpenLog(&gDefaultLog, (init & ZINITFLAG_NOLOGFILE) ? "" : path, flags);
  }
  zkSetLog(&gDefaultLog);

  OSLocalTime t;
  osGetLocalTime(&t);
  zkPrintf("Current time is %02d:%02d:%02d, %d %s 20%02d\n", t.hour, t.minute, t.second, t.day,
           zMonthNames[(t.month + 11) % 12], t.year % 100);
  zkPrintf("Debugger %s present\n", zDebuggerPresent ? "is" : "is not");

  char computer[16], user[257];
  osGetComputerName(computer, sizeof computer);
  osGetUserName(user, sizeof user);
  OSVersionInfo v;
  osGetVersion(&v);
  const char* os = "Win95";
  if (v.platformId == 1)
    os = v.minor > 0 ? "Win98" : "Win95";
  else if (v.platformId == 2)
    os = v.major == 5 ? "Win2000" : "NT4";
  OSMemoryStatus ms;
  osGetMemoryStatus(&ms);
  uint32_t build = static_cast<uint32_t>(v.build);
  zkPrintf("PlatformInfo: computer '%s', user '%s', OS %s build #%d (v%d.%d), physical memory %d Mb\n", computer,
           user, os, static_cast<int>(build & 0xFFFF), static_cast<int>(build >> 24),
           static_cast<int>((build >> 16) & 0xFF), static_cast<int>(ms.totalPhysical >> 20));
  // Floating-point traps stay masked: an unmasked divide-by-zero would end the
  // process with a signal here instead of raising a reportable exception.
  zInitDbgHelp();
}

void zShutdownLog() {
  flushRepeats();
  zShutdownDbgHelp();
  OSMutex* m = gLogMutex;
  gLogMutex = nullptr;
  osDestroyMutex(m);
  if (gCurrentLog != &gDefaultLog) gCurrentLog = &gDefaultLog;
  if (gDefaultLog.file) {
    std::fclose(gDefaultLog.file);
    gDefaultLog.file = nullptr;
  }
  gDefaultLog.path[0] = 0;
  gDefaultLog.flags = 2;
}
