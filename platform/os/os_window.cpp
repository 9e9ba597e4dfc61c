// The main window, its message queue and the message box, over SDL2. Without
// a usable display the window is headless: it keeps a title and a queue, and
// system events simply never arrive.
#include "platform/os/os.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

struct OSWindow {
  SDL_Window* sdl;
  OSWindowProc proc;
  char title[256];
  int width, height;
  int closeRequested;
  int headless;
  bool ownsVideo;
};

namespace {
pthread_mutex_t gQueueLock = PTHREAD_MUTEX_INITIALIZER;
constexpr int kQueueSize = 512;
OSMessage gQueue[kQueueSize];
int gQueueHead = 0, gQueueCount = 0;

pthread_mutex_t gRegLock = PTHREAD_MUTEX_INITIALIZER;
constexpr int kMaxRegistered = 64;
char gRegistered[kMaxRegistered][64];
int gRegisteredCount = 0;

struct RawHook {
  OSRawEventHook hook;
  void* user;
};
RawHook gHooks[8];

OSWindow* gWindow = nullptr;  // the one main window
uint32_t gQuitRequestMsg = 0;
int gForceHeadlessBox = 0;
// The widest line of a message box, in characters: with the box's font about
// 400 pixels, inside the smallest screen the game opens.
constexpr size_t kMessageBoxColumns = 64;

// A termination signal (SIGINT, SIGTERM, and SIGHUP when the terminal that
// started the game closes) only marks the request: whatever the
// program is doing, a wait that checks osQuitSignalled() learns of it at once,
// and the next pump turns it into the quit-request message.
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gQuitSignalPending = 0;
struct sigaction gOldInt, gOldTerm, gOldHup;
bool gSignalsInstalled = false;
bool gHupInstalled = false;

void onQuitSignal(int) {
  gQuitSignal = 1;
  gQuitSignalPending = 1;
}

void installQuitSignals() {
  if (gSignalsInstalled) return;
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &gOldInt);
  sigaction(SIGTERM, &sa, &gOldTerm);
  // A game started with its hang-ups ignored (nohup) keeps ignoring them.
  if (sigaction(SIGHUP, nullptr, &gOldHup) == 0 && gOldHup.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &sa, nullptr);
    gHupInstalled = true;
  }
  gSignalsInstalled = true;
}

void removeQuitSignals() {
  if (!gSignalsInstalled) return;
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
  if (gHupInstalled) sigaction(SIGHUP, &gOldHup, nullptr);
  gHupInstalled = false;
  gSignalsInstalled = false;
}

bool enqueue(OSWindow* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  pthread_mutex_lock(&gQueueLock);
  bool ok = gQueueCount < kQueueSize;
  if (ok) {
    gQueue[(gQueueHead + gQueueCount) % kQueueSize] = OSMessage{w, msg, wp, lp};
    ++gQueueCount;
  }
  pthread_mutex_unlock(&gQueueLock);
  return ok;
}

bool dequeue(OSMessage* out) {
  pthread_mutex_lock(&gQueueLock);
  bool ok = gQueueCount > 0;
  if (ok) {
    *out = gQueue[gQueueHead];
    gQueueHead = (gQueueHead + 1) % kQueueSize;
    --gQueueCount;
  }
  pthread_mutex_unlock(&gQueueLock);
  return ok;
}

bool videoDriverIsDummy() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d && (std::strcmp(d, "dummy") == 0 || std::strcmp(d, "offscreen") == 0);
}

// The display the environment names, unless SDL is told to run without one.
const char* namedDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return nullptr;
  for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return nullptr;
}

void translate(const SDL_Event& e) {
  OSWindow* w = gWindow;
  if (!w) return;
  switch (e.type) {
    case SDL_QUIT:
      // Only the system's request: closing the window does not end in SDL_QUIT
      // (see the hint in osCreateMainWindow).
      enqueue(w, gQuitRequestMsg ? gQuitRequestMsg : static_cast<uint32_t>(OS_WM_CLOSE), 0, 0);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: enqueue(w, OS_WM_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: enqueue(w, OS_WM_ACTIVATEAPP, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: enqueue(w, OS_WM_CLOSE, 0, 0); break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT)
        enqueue(w, OS_WM_LBUTTONUP, 0, static_cast<intptr_t>((e.button.y << 16) | (e.button.x & 0xFFFF)));
      break;
    default:
      break;
  }
}
}  // namespace

uint32_t osRegisterWindowMessage(const char* name) {
  pthread_mutex_lock(&gRegLock);
  uint32_t r = 0;
  for (int i = 0; i < gRegisteredCount; ++i)
    if (SDL_strcasecmp(gRegistered[i], name) == 0) r = OS_WM_REGISTERED_FIRST + static_cast<uint32_t>(i);
  if (!r && gRegisteredCount < kMaxRegistered) {
    std::strncpy(gRegistered[gRegisteredCount], name, 63);
    r = OS_WM_REGISTERED_FIRST + static_cast<uint32_t>(gRegisteredCount++);
  }
  pthread_mutex_unlock(&gRegLock);
  return r;
}

OSWindow* osCreateMainWindow(const char* title, int clientWidth, int clientHeight, OSWindowProc proc) {
  OSWindow* w = static_cast<OSWindow*>(std::calloc(1, sizeof(OSWindow)));
  if (!w) return nullptr;
  w->proc = proc;
  w->width = clientWidth;
  w->height = clientHeight;
  std::strncpy(w->title, title ? title : "", sizeof w->title - 1);
  // SIGINT and SIGTERM become SDL_QUIT, a request to quit; closing the last
  // window stays a close request of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!video) {
    const char* named = namedDisplay();
    if (named != nullptr) {
      std::fprintf(stderr, "The display \"%s\" could not be opened (%s)\n", named, SDL_GetError());
      std::fflush(stderr);
      std::free(w);
      return nullptr;
    }
    // No display to talk to: run headless on the dummy driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (video) {
    w->ownsVideo = true;
    w->headless = videoDriverIsDummy() ? 1 : 0;
    w->sdl = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                              clientHeight, w->headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (!w->sdl && !w->headless) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      std::free(w);
      return nullptr;
    }
    if (w->sdl && !w->headless) SDL_RaiseWindow(w->sdl);
  } else {
    w->headless = 1;
  }
  gWindow = w;
  // Installed after SDL's video start, so the signals come here and not to
  // SDL's own handlers (which are only heard when the events are pumped).
  installQuitSignals();
  // A new window starts in the foreground.
  enqueue(w, OS_WM_ACTIVATEAPP, 1, 0);
  return w;
}

void osDestroyWindow(OSWindow* w) {
  if (!w) return;
  if (gWindow == w) {
    gWindow = nullptr;
    removeQuitSignals();
  }
  // Drop the messages still queued for it.
  pthread_mutex_lock(&gQueueLock);
  int kept = 0;
  OSMessage tmp[kQueueSize];
  for (int i = 0; i < gQueueCount; ++i) {
    const OSMessage& m = gQueue[(gQueueHead + i) % kQueueSize];
    if (m.window != w) tmp[kept++] = m;
  }
  std::memcpy(gQueue, tmp, sizeof(OSMessage) * static_cast<size_t>(kept));
  gQueueHead = 0;
  gQueueCount = kept;
  pthread_mutex_unlock(&gQueueLock);
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  if (w->ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  std::free(w);
}

void osSetWindowTitle(OSWindow* w, const char* title) {
  if (!w) return;
  std::strncpy(w->title, title ? title : "", sizeof w->title - 1);
  w->title[sizeof w->title - 1] = 0;
  if (w->sdl) SDL_SetWindowTitle(w->sdl, w->title);
}

const char* osGetWindowTitle(const OSWindow* w) { return w ? w->title : ""; }
int osIsHeadless(const OSWindow* w) { return w ? w->headless : 1; }
void* osGetNativeWindow(const OSWindow* w) { return (w && !w->headless) ? w->sdl : nullptr; }

void osSetClientSize(OSWindow* w, int width, int height) {
  if (!w || width <= 0 || height <= 0) return;
  w->width = width;
  w->height = height;
  if (w->sdl && !w->headless) {
    SDL_SetWindowSize(w->sdl, width, height);
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(w->sdl);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
      int top = 0;
      SDL_GetWindowBordersSize(w->sdl, &top, nullptr, nullptr, nullptr);
      SDL_SetWindowPosition(w->sdl, usable.x, usable.y + top);
    }
  }
}

void osGetClientSize(const OSWindow* w, int* width, int* height) {
  int cw = w ? w->width : 0, ch = w ? w->height : 0;
  if (w && w->sdl && !w->headless) SDL_GetWindowSize(w->sdl, &cw, &ch);
  if (width) *width = cw;
  if (height) *height = ch;
}

int osWindowCloseRequested(const OSWindow* w) { return w ? w->closeRequested : 0; }

int osQuitSignalled() { return gQuitSignal ? 1 : 0; }
void osClearQuitSignal() {
  gQuitSignal = 0;
  gQuitSignalPending = 0;
}

int osPeekMessage(OSMessage* out) {
  if (gQuitSignalPending && gWindow) {
    gQuitSignalPending = 0;
    enqueue(gWindow, gQuitRequestMsg ? gQuitRequestMsg : static_cast<uint32_t>(OS_WM_CLOSE), 0, 0);
  }
  if (gWindow && gWindow->ownsVideo) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      for (const RawHook& h : gHooks)
        if (h.hook) h.hook(&e, h.user);
      translate(e);
    }
  }
  return dequeue(out) ? 1 : 0;
}

intptr_t osDispatchMessage(const OSMessage* m) {
  if (!m || !m->window || !m->window->proc) return 0;
  OSWindow* w = m->window;
  intptr_t r = w->proc(w, m->msg, m->wParam, m->lParam);
  if (m->msg == OS_WM_ACTIVATEAPP && m->wParam == 1) {
    // Ask the window whether the screen saver may start while it is in front.
    intptr_t refused = w->proc(w, OS_WM_SYSCOMMAND, OS_SC_SCREENSAVE, 0);
    if (w->ownsVideo) {
      if (refused)
        SDL_DisableScreenSaver();
      else
        SDL_EnableScreenSaver();
    }
  }
  return r;
}

intptr_t osDefWindowProc(OSWindow* w, uint32_t msg, uintptr_t, intptr_t) {
  if (w && msg == OS_WM_CLOSE) w->closeRequested = 1;
  return 0;
}

int osPostMessage(OSWindow* w, uint32_t msg, uintptr_t wp, intptr_t lp) { return enqueue(w, msg, wp, lp) ? 1 : 0; }

void osSetQuitRequestMessage(uint32_t msg) { gQuitRequestMsg = msg; }

void osPostQuitMessage(int exitCode) { enqueue(nullptr, OS_WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

int osAddRawEventHook(OSRawEventHook hook, void* user) {
  for (RawHook& h : gHooks)
    if (!h.hook) {
      h.hook = hook;
      h.user = user;
      return 1;
    }
  return 0;
}

void osRemoveRawEventHook(OSRawEventHook hook, void* user) {
  for (RawHook& h : gHooks)
    if (h.hook == hook && h.user == user) h = RawHook{nullptr, nullptr};
}

void osSimulateActivation(OSWindow* w, int active) { enqueue(w, OS_WM_ACTIVATEAPP, active ? 1 : 0, 0); }
void osSimulateLeftButtonUp(OSWindow* w) { enqueue(w, OS_WM_LBUTTONUP, 0, 0); }
void osSimulateScreenSaver(OSWindow* w) { enqueue(w, OS_WM_SYSCOMMAND, OS_SC_SCREENSAVE, 0); }
void osSimulateCloseRequest(OSWindow* w) { enqueue(w, OS_WM_CLOSE, 0, 0); }

// ---------------------------------------------------------------------------

void osSetMessageBoxHeadless(int headless) { gForceHeadlessBox = headless; }

namespace {
std::string wrapText(const char* text, size_t width) {
  std::string out;
  if (text == nullptr) return out;
  if (width == 0) return text;
  // Line by line as the text gives them; within a line, words are added while
  // they fit, the break going where the space was.
  const char* p = text;
  size_t column = 0;
  while (*p != '\0') {
    if (*p == '\n') {
      out += '\n';
      column = 0;
      ++p;
      continue;
    }
    if (*p == ' ') {
      // Spaces stay as they are, except those a break replaces.
      const char* word = p;
      while (*word == ' ') ++word;
      size_t wordLength = 0;
      while (word[wordLength] != '\0' && word[wordLength] != ' ' && word[wordLength] != '\n') ++wordLength;
      const size_t spaces = size_t(word - p);
      if (column > 0 && wordLength > 0 && column + spaces + wordLength > width) {
        out += '\n';
        column = 0;
        p = word;
      } else {
        out.append(p, spaces);
        column += spaces;
        p = word;
      }
      continue;
    }
    // A word: one longer than a whole line (a long path) is cut after the last
    // folder separator that fits, else where the line ends.
    size_t length = 0;
    while (p[length] != '\0' && p[length] != ' ' && p[length] != '\n') ++length;
    while (column + length > width && column == 0) {
      size_t cut = width;
      for (size_t i = width; i > 1; --i)
        if (p[i - 1] == '/' || p[i - 1] == '\\') {
          cut = i;
          break;
        }
      out.append(p, cut);
      out += '\n';
      p += cut;
      length -= cut;
    }
    out.append(p, length);
    column += length;
    p += length;
  }
  return out;
}
}  // namespace

size_t osWrapMessageText(const char* text, size_t width, char* out, size_t outSize) {
  const std::string wrapped = wrapText(text, width);
  if (out != nullptr && outSize > 0) {
    const size_t n = wrapped.size() < outSize - 1 ? wrapped.size() : outSize - 1;
    std::memcpy(out, wrapped.data(), n);
    out[n] = '\0';
  }
  return wrapped.size();
}

namespace {
// SDL shows its box from a copy of this process (fork), which inherits the
// quit-signal handler and so would never end on SIGINT or SIGTERM, and keeps
// this process waiting for it. The copy is made to end: it takes the signals'
// default handling and dies with its parent, and tells its process id through
// a pipe, so that a quit request raised here while the box is up closes it.
volatile sig_atomic_t gBoxShowing = 0;
pthread_t gBoxThread;
int gBoxPipe[2] = {-1, -1};

void boxChildAfterFork() {
  if (!gBoxShowing || !pthread_equal(pthread_self(), gBoxThread)) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGINT, &dfl, nullptr);
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGHUP, &dfl, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const pid_t self = getpid();
  if (gBoxPipe[1] >= 0 && write(gBoxPipe[1], &self, sizeof self) != ssize_t(sizeof self)) _exit(1);
}

// Shows the box from this thread while a watcher ends the box's process once a
// quit signal arrives.
void showBoxEndingOnQuit(Uint32 sdlFlags, const char* caption, const char* text, SDL_Window* parent) {
  static pthread_once_t registered = PTHREAD_ONCE_INIT;
  pthread_once(&registered, [] { pthread_atfork(nullptr, nullptr, boxChildAfterFork); });
  if (pipe2(gBoxPipe, O_CLOEXEC) != 0) gBoxPipe[0] = gBoxPipe[1] = -1;
  std::atomic<bool> shown{false};
  std::thread watcher([&shown] {
    pid_t box = 0;
    bool ended = false;
    while (!shown.load()) {
      if (box == 0 && gBoxPipe[0] >= 0) {
        pollfd pfd{gBoxPipe[0], POLLIN, 0};
        if (poll(&pfd, 1, 0) == 1 && read(gBoxPipe[0], &box, sizeof box) != ssize_t(sizeof box)) box = 0;
      }
      if (!ended && box > 0 && gQuitSignal) {
        kill(box, SIGTERM);
        ended = true;
      }
      usleep(10000);
    }
  });
  gBoxThread = pthread_self();
  gBoxShowing = 1;
  SDL_ShowSimpleMessageBox(sdlFlags, caption, text, parent);
  gBoxShowing = 0;
  shown.store(true);
  watcher.join();
  for (int& fd : gBoxPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
}  // namespace

int osMessageBox(OSWindow* parent, const char* text, const char* caption, uint32_t flags) {
  // The line on stderr comes first and always: a box can fail to show, and
  // whoever started the program from a terminal or a script sees why it ended.
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  bool headless = gForceHeadlessBox || !parent || parent->headless || !parent->sdl;
  // Once the program has been asked to end, no box holds it up.
  if (!headless && !gQuitSignal) {
    Uint32 f = (flags & OS_MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // The box is as wide as its longest line: long texts are broken so that
    // it stays on any screen the game runs on.
    std::string shown(osWrapMessageText(text, kMessageBoxColumns, nullptr, 0) + 1, '\0');
    osWrapMessageText(text, kMessageBoxColumns, shown.data(), shown.size());
    showBoxEndingOnQuit(f, caption ? caption : "", shown.c_str(), parent->sdl);
  }
  return OS_IDOK;
}
