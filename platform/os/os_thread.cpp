// Threads, recursive mutexes, events and the clock over POSIX.
#include "platform/os/os.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Wraps pthreads in heap objects for threads, mutexes and events, and adds sleeping and clock
// readings. A thread object carries its function and argument into osThreadStart and the result
// back out; it goes to either osJoinThread or osDetachThread, and both free it. An event is a flag
// guarded by a mutex, with a condition variable to wake those waiting for it. Event timeouts and
// tick counts use the monotonic clock, which setting the system time does not move; osGetLocalTime
// reads the wall clock.
struct OSThread {
  pthread_t thread;
  OSThreadFunc fn;
  void* arg;
  unsigned result;
};

static void* osThreadStart(void* p) {
  OSThread* t = static_cast<OSThread*>(p);
  // Kept in the object for osJoinThread, which reads it after pthread_join has waited for this
  // write.
  t->result = t->fn(t->arg);
  return nullptr;
}

OSThread* osCreateThread(OSThreadFunc fn, void* arg, const char* name) {
  OSThread* t = static_cast<OSThread*>(std::calloc(1, sizeof(OSThread)));
  if (!t) return nullptr;
  t->fn = fn;
  t->arg = arg;
  // The new thread may run before this call returns, so fn and arg have to be in place by now.
  if (pthread_create(&t->thread, nullptr, osThreadStart, t) != 0) {
    std::free(t);
    return nullptr;
  }
  if (name) {
    char shortName[16];
    // Linux refuses thread names longer than 15 characters, so the name is cut:
    // SoundStreamingThread becomes SoundStreamingT.
    std::strncpy(shortName, name, 15);
    shortName[15] = 0;
    pthread_setname_np(t->thread, shortName);
  }
  return t;
}

int osSetThreadPriorityHighest(OSThread* t) {
  if (!t) return 0;
  // Real-time policies need privileges; without them the thread keeps the
  // normal policy, which is what an unprivileged game can have.
  sched_param sp{};
  // The lowest real-time level already comes before threads under the normal policy.
  sp.sched_priority = sched_get_priority_min(SCHED_RR);
  return pthread_setschedparam(t->thread, SCHED_RR, &sp) == 0 ? 1 : 0;
}

unsigned osJoinThread(OSThread* t) {
  if (!t) return 0;
  pthread_join(t->thread, nullptr);
  unsigned r = t->result;
  std::free(t);
  return r;
}

void osDetachThread(OSThread* t) {
  if (!t) return;
  pthread_detach(t->thread);
  std::free(t);
}

// This is the kernel's thread number, as debuggers and /proc show it, not the pthread_t.
uint64_t osGetCurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

// ---------------------------------------------------------------------------

struct OSMutex {
  pthread_mutex_t m;
};

OSMutex* osCreateMutex() {
  OSMutex* m = static_cast<OSMutex*>(std::malloc(sizeof(OSMutex)));
  if (!m) return nullptr;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // The owner may lock again without blocking itself, but needs one unlock for each lock before
  // another thread gets in.
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m->m, &a);
  pthread_mutexattr_destroy(&a);
  return m;
}

void osDestroyMutex(OSMutex* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->m);
  std::free(m);
}

void osLockMutex(OSMutex* m) { pthread_mutex_lock(&m->m); }
// Also succeeds when the calling thread is the owner, and then needs its own unlock.
int osTryLockMutex(OSMutex* m) { return pthread_mutex_trylock(&m->m) == 0 ? 1 : 0; }
void osUnlockMutex(OSMutex* m) { pthread_mutex_unlock(&m->m); }

// ---------------------------------------------------------------------------

struct OSEvent {
  pthread_mutex_t m;
  pthread_cond_t c;
  int manual;
  int signalled;
  char name[64];
};

OSEvent* osCreateEvent(int manualReset, int initiallySignalled, const char* name) {
  OSEvent* e = static_cast<OSEvent*>(std::calloc(1, sizeof(OSEvent)));
  if (!e) return nullptr;
  pthread_mutex_init(&e->m, nullptr);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  // Must match the clock osWaitEvent takes its deadlines from; the default is CLOCK_REALTIME.
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&e->c, &ca);
  pthread_condattr_destroy(&ca);
  e->manual = manualReset ? 1 : 0;
  e->signalled = initiallySignalled ? 1 : 0;
  if (name) {
    // calloc has zeroed the object, so a name cut to 63 characters is still terminated.
    std::strncpy(e->name, name, sizeof(e->name) - 1);
  }
  return e;
}

void osDestroyEvent(OSEvent* e) {
  if (!e) return;
  pthread_cond_destroy(&e->c);
  pthread_mutex_destroy(&e->m);
  std::free(e);
}

void osSetEvent(OSEvent* e) {
  pthread_mutex_lock(&e->m);
  e->signalled = 1;
  // A manual event stays set and lets every waiter through until it is reset. Otherwise one waiter
  // is enough, since the first to get through clears the flag. Setting an event that is already
  // set adds nothing.
  if (e->manual)
    pthread_cond_broadcast(&e->c);
  else
    pthread_cond_signal(&e->c);
  pthread_mutex_unlock(&e->m);
}

void osResetEvent(OSEvent* e) {
  pthread_mutex_lock(&e->m);
  e->signalled = 0;
  pthread_mutex_unlock(&e->m);
}

// A timeout of 0 only polls, and OS_INFINITE waits without a deadline.
uint32_t osWaitEvent(OSEvent* e, uint32_t timeoutMs) {
  pthread_mutex_lock(&e->m);
  if (!e->signalled && timeoutMs != 0) {
    if (timeoutMs == OS_INFINITE) {
      while (!e->signalled) pthread_cond_wait(&e->c, &e->m);
    } else {
      // The deadline is a fixed point in time, so waking early and waiting again does not lengthen
      // the timeout.
      timespec deadline;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += timeoutMs / 1000;
      deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
      // tv_nsec has to stay below one second. 1500 ms from 10.7 s gives 11 s and 1200000000 ns,
      // carried over to 12 s and 200000000 ns.
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
      // A wait can end without a signal, or another thread may have taken it first, so the flag is
      // tested again.
      while (!e->signalled) {
        if (pthread_cond_timedwait(&e->c, &e->m, &deadline) == ETIMEDOUT) break;
      }
    }
  }
  uint32_t r = OS_WAIT_TIMEOUT;
  // The flag decides, not the result of the wait, so a signal that arrives right at the deadline
  // still counts. Clearing it under the mutex gives it to one waiter only.
  if (e->signalled) {
    r = OS_WAIT_OBJECT_0;
    if (!e->manual) e->signalled = 0;
  }
  pthread_mutex_unlock(&e->m);
  return r;
}

const char* osGetEventName(const OSEvent* e) { return e ? e->name : ""; }

// ---------------------------------------------------------------------------

void osSleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left into ts, so a sleep broken off by a signal handler goes on with
  // the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

static uint64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t osGetClockTicks() {
  // Counted from the process's first reading, so that readings stay small
  // enough for the engine's single-precision conversions over long sessions.
  static const uint64_t origin = monotonicNs() - 1;
  // The origin lies one nanosecond before the first reading, so the result is at least 1.
  return monotonicNs() - origin;
}

uint64_t osGetClockFrequency() { return 1000000000ull; }

// Wraps to 0 after 2^32 ms, about 49.7 days. The unsigned difference of two readings stays right
// across one wrap.
uint32_t osGetTickCountMs() { return static_cast<uint32_t>(monotonicNs() / 1000000ull); }

static void fillLocal(const tm& t, int ms, OSLocalTime* out) {
  // tm counts years from 1900 and months from 0, so 100 becomes 2000 and 0 becomes 1. The weekday
  // keeps 0 for Sunday.
  out->year = t.tm_year + 1900;
  out->month = t.tm_mon + 1;
  out->dayOfWeek = t.tm_wday;
  out->day = t.tm_mday;
  out->hour = t.tm_hour;
  out->minute = t.tm_min;
  out->second = t.tm_sec;
  out->milliseconds = ms;
}

void osGetLocalTime(OSLocalTime* out) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  fillLocal(t, static_cast<int>(ts.tv_nsec / 1000000L), out);
}

void osLocalTimeFromUnix(int64_t seconds, OSLocalTime* out) {
  time_t s = static_cast<time_t>(seconds);
  tm t;
  localtime_r(&s, &t);
  fillLocal(t, 0, out);
}
