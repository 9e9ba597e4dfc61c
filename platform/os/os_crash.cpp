// Crash reports: signal handlers on an alternate stack, back-traces and the
// dynamic loader's symbol lookup.
#include "platform/os/os.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace {
OSCrashHandler gHandler = nullptr;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
alignas(16) char gAltStack[64 * 1024];
bool gAltStackSet = false;

uint32_t exceptionCodeFor(int sig, int code) {
  switch (sig) {
    case SIGSEGV: return 0xC0000005u;  // access violation
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;  // misalignment, in-page error
    case SIGILL: return code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;  // privileged, illegal
    case SIGTRAP: return code == TRAP_TRACE ? 0x80000004u : 0x80000003u;  // single step, breakpoint
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0xC0000090u;
      }
  }
  return 0;
}

void onSignal(int sig, siginfo_t* si, void* ctx) {
  OSCrashInfo info{};
  info.signal = sig;
  info.signalCode = si ? si->si_code : 0;
  info.exceptionCode = exceptionCodeFor(sig, info.signalCode);
  info.faultAddress = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
#if defined(__x86_64__)
  if (ctx) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(ctx);
    info.address = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    // Page-fault error code bit 1: the access was a write.
    info.isWrite = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
    // A fault right at the stack pointer is the stack running out.
    uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    uintptr_t distance = info.faultAddress > sp ? info.faultAddress - sp : sp - info.faultAddress;
    if (sig == SIGSEGV && distance < 65536) info.exceptionCode = 0xC00000FDu;
  }
#else
  (void)ctx;
#endif
  void* frames[64];
  int n = backtrace(frames, 64);
  info.frames = frames;
  info.frameCount = n;
  OSCrashHandler h = gHandler;
  // Let the signal take its normal course once the report is written: with
  // the default action restored, returning re-runs the faulting instruction
  // (or, for signals raised by a call, raise() below delivers it again).
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (h) h(&info);
  if (si && si->si_code <= 0) raise(sig);
}
}  // namespace

void osSetCrashHandler(OSCrashHandler handler) {
  gHandler = handler;
  if (!gAltStackSet && handler) {
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    sigaltstack(&ss, nullptr);
    gAltStackSet = true;
    // Make sure backtrace's unwinder is loaded before it is needed in a handler.
    void* warm[2];
    backtrace(warm, 2);
  }
  for (int sig : kSignals) {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    if (handler) {
      sa.sa_sigaction = onSignal;
      sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    } else {
      sa.sa_handler = SIG_DFL;
    }
    sigaction(sig, &sa, nullptr);
  }
}

int osDescribeAddress(const void* address, OSSymbol* out) {
  std::memset(out, 0, sizeof *out);
  Dl_info di;
  if (!dladdr(address, &di) || !di.dli_fname) return 0;
  std::strncpy(out->module, di.dli_fname, sizeof out->module - 1);
  if (di.dli_sname) {
    std::strncpy(out->name, di.dli_sname, sizeof out->name - 1);
    out->offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(di.dli_saddr);
  } else {
    out->offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(di.dli_fbase);
  }
  return 1;
}

int osBacktrace(void** frames, int max, int skip) {
  void* all[128];
  int n = backtrace(all, 128);
  int k = 0;
  for (int i = skip + 1; i < n && k < max; ++i) frames[k++] = all[i];
  return k;
}
