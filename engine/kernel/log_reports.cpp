// The system reports: symbol handler set-up, the DirectX report and the crash
// report written from the signal handler.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

// Writes diagnostic text to the log file, above all a report on a fatal exception with its code,
// stack trace, program file details and DirectX versions. zInitDbgHelp has to run beforehand: it
// keeps the program file's times and size in gExeInfo and sets zSymbolsReady, which lets
// zLogExceptionReport print the trace. The report goes out piece by piece through
// zLogWriteThrough, so the pieces already written survive if a later step fails. Without the
// set-up call a report still appears, but lacks the trace and the file details.
int zSymbolsReady = 0;

namespace {
OSFileTimes gExeInfo;
int gExeInfoKnown = 0;
// Set while a report is being written; a second exception raised by the report code itself then
// returns at once instead of recursing.
volatile int gReportRunning = 0;

struct CodeName {
  uint32_t code;
  const char* name;
};
const CodeName kExceptionNames[] = {
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"}, {0x80000003u, "EXCEPTION_BREAKPOINT"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},           {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"},         {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"}, {0xC0000026u, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"}, {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"}, {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},       {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},      {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"},
};

// Linear search of the table; an unlisted code gives a placeholder, so the result can go straight
// to a %s.
const char* exceptionName(uint32_t code) {
  for (const CodeName& c : kExceptionNames)
    if (c.code == code) return c.name;
  return "<UNKNOWN EXCEPTION>";
}
}  // namespace

void zInitDbgHelp() {
  // The dynamic loader's symbol lookup and the C library's back-trace are
  // always there; only the program file's information can be missing.
  zkPrintf("zInitDbgHelp: symInitialize OK\n");
  if (osGetFileTimes(zkGetProgramPath(), &gExeInfo)) {
    gExeInfoKnown = 1;
  } else {
    // A failure here costs the report only its executable section; zSymbolsReady is still set
    // below, so stack traces stay available.
    gExeInfoKnown = 0;
    zkPrintf("CreateFile for EXE info FAILED (%s)\n", std::strerror(errno));
  }
  zSymbolsReady = 1;
}

void zShutdownDbgHelp() { zSymbolsReady = 0; }

// Formats into a fixed stack buffer, then opens, appends to and closes the log for each call.
// O_SYNC makes write wait for the data to reach the file, so nothing sits in a stdio buffer when
// the process dies.
void zLogWriteThrough(const char* format, ...) {
  char text[1024];
  va_list a;
  va_start(a, format);
  int n = std::vsnprintf(text, sizeof text, format, a);
  va_end(a);
  if (n < 0) return;
  // vsnprintf returns the length the full text would have had. For 1500 characters n becomes 1023,
  // the number really stored before the terminator.
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  ZLogStream* s = zkGetLog();
  // An empty path means there is no log file to append to, and the text is dropped.
  if (!s->path[0]) return;
  char native[1024];
  zkNativePath(s->path, native, sizeof native);
  int fd = open(native, O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = write(fd, text, static_cast<size_t>(n));
  (void)w;
  close(fd);
}

unsigned int zGetDirectXVersion() {
  // The interfaces our platform substitutes implement.
  return 0x801;
}

int zGetFileVersion(const char*, unsigned int* high, unsigned int* low) {
  // Shared objects carry no version resource.
  if (high) *high = 0;
  if (low) *low = 0;
  return 0;
}

// The version word holds the major number in its second byte and the minor in its lowest: 0x801
// prints as 8.1.
void zLogDirectXInfo() {
  unsigned int v = zGetDirectXVersion();
  zLogWriteThrough("DirectX runtime info :\r\r\n");
  zLogWriteThrough("DirectX version %d.%d\r\r\n", (v >> 8) & 0xFF, v & 0xFF);
  static const char* const kLibraries[] = {"DDRAW.DLL", "D3D.DLL",   "D3D8.DLL", "DINPUT.DLL",
                                           "DSOUND.DLL", "DMUSIC.DLL", "DPLAY.DLL"};
  for (const char* lib : kLibraries) {
    unsigned int hi = 0, lo = 0;
    // Each word packs two 16-bit parts, high half first; zGetFileVersion zeroes both, so each
    // library is listed as 0.0.0.0.
    zGetFileVersion(lib, &hi, &lo);
    zLogWriteThrough("%s version is %d.%d.%d.%d\r\r\n", lib, hi >> 16, hi & 0xFFFF, lo >> 16, lo & 0xFFFF);
  }
}

int zLogExceptionReport(const OSCrashInfo* info) {
  // Under a debugger no report is written. The result is 0 on this path and after a full report
  // alike, so callers cannot tell them apart by it.
  if (gReportRunning || zDebuggerPresent) return 0;
  gReportRunning = 1;
  zLogWriteThrough("\r\r\n*** Exception Report Starts ***\r\r\n");
  zLogWriteThrough("Exception code 0x%08x : %s at 0x%08llx\r\r\n", info->exceptionCode,
                   exceptionName(info->exceptionCode), static_cast<unsigned long long>(info->address));
  // Only an access violation carries a meaningful fault address and read or write direction.
  if (info->exceptionCode == 0xC0000005u)
    zLogWriteThrough("Program tried to %s address 0x%08llx\r\r\n", info->isWrite ? "write to" : "read from",
                     static_cast<unsigned long long>(info->faultAddress));
  if (zSymbolsReady) {
    zLogWriteThrough("Stack trace follows :\r\r\n");
    for (int i = 0; i < info->frameCount; ++i) {
      OSSymbol sym;
      // Frames the loader cannot name are skipped, as frames without lines were.
      if (!osDescribeAddress(info->frames[i], &sym) || !sym.name[0]) continue;
      zLogWriteThrough("%s(%d) : %s + %d bytes\r\r\n", sym.module, 0, sym.name, static_cast<int>(sym.offset));
    }
  }
  OSLocalTime t;
  osGetLocalTime(&t);
  zLogWriteThrough("Report Generated on %02d %s %02d, %02d:%02d:%02d.%03d\r\r\n", t.day, zMonthNames[t.month - 1],
                   t.year, t.hour, t.minute, t.second, t.milliseconds);
  // These values were captured by zInitDbgHelp, so the report need not query the program file
  // while crashing.
  if (gExeInfoKnown) {
    OSLocalTime c, w, a;
    osLocalTimeFromUnix(gExeInfo.created, &c);
    osLocalTimeFromUnix(gExeInfo.lastWrite, &w);
    osLocalTimeFromUnix(gExeInfo.lastAccess, &a);
    zLogWriteThrough("Executable '%s' info\r\r\n", zkGetProgramPath());
    zLogWriteThrough("    Creation time : %02d %s %02d, %02d:%02d:%02d\r\r\n", c.day, zMonthNames[c.month - 1], c.year,
                     c.hour, c.minute, c.second);
    zLogWriteThrough("    Last write time : %02d %s %02d, %02d:%02d:%02d\r\r\n", w.day, zMonthNames[w.month - 1],
                     w.year, w.hour, w.minute, w.second);
    zLogWriteThrough("    Last accessed : %02d %s %02d\r\r\n", a.day, zMonthNames[a.month - 1], a.year);
    zLogWriteThrough("    Size %d bytes\r\r\n", static_cast<int>(gExeInfo.size));
  } else {
    zLogWriteThrough("Executable info unavailable\r\r\n");
  }
  zLogDirectXInfo();
  zLogWriteThrough("*** Exception Report Ends ***\r\r\n");
  gReportRunning = 0;
  return 0;
}
