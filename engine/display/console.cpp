// The on-screen console window: a ring of 50 lines fed by the log's echo,
// drawn with a font in 2D at the end of the scene.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

CZConsoleWindow* zdConsoleWindow = nullptr;

namespace {

const char kConsoleOwner[] = "ConsoleWindow";
constexpr size_t kTextBytes = 2048;
// The shared formatting buffer.
char gConsoleText[kTextBytes];
// Printing runs in the log writer on any thread, drawing on the main thread:
// the lines, the formatting buffer and the console's life are guarded here.
std::recursive_mutex gConsoleLock;

void echo(const char* line) { zdConsolePrintf("%s", line); }

}  // namespace

CZConsoleWindow::CZConsoleWindow()
    : font(nullptr),
      buffer(nullptr),
      lines{},
      currentLine(0),
      currentColumn(0),
      red(127),
      green(127),
      blue(127),
      alpha(127),
      x(-100),
      y(100),
      width(200),
      height(200),
      shown(1),
      scale(1.0f) {
  const uint32_t bytes = ZCONSOLE_LINES * ZCONSOLE_COLUMNS * sizeof(char16_t);
  buffer = static_cast<char16_t*>(zkHeapAllocDebug(bytes, "consoleWindow", __LINE__,
                                                   ZHEAPFLAG_MALLOC | ZHEAPCAT_USER,
                                                   kConsoleOwner));
  if (!buffer) {
    zkPrintf("zdEnableConsoleWindow: OUT OF MEMORY, console window not enabled\n");
    return;
  }
  std::memset(buffer, 0, bytes);
  for (int32_t i = 0; i < ZCONSOLE_LINES; ++i) lines[i] = buffer + i * ZCONSOLE_COLUMNS;
}

CZConsoleWindow::~CZConsoleWindow() { zkHeapFree(buffer); }

void CZConsoleWindow::Print() {
  if (!buffer) return;
  bool backslash = false;
  for (const char* p = gConsoleText; *p; ++p) {
    const char c = *p;
    if (c == '\\') {
      backslash = true;
      continue;
    }
    if ((c == 'n' && backslash) || c == '\n') {
      lines[currentLine][currentColumn] = 0;
      currentColumn = 0;
      currentLine = (currentLine + 1) % ZCONSOLE_LINES;
    } else if (currentColumn < ZCONSOLE_COLUMNS - 1) {
      // Widened as a signed byte, as the console always has.
      lines[currentLine][currentColumn++] = char16_t(int16_t(static_cast<signed char>(c)));
    }
    backslash = false;
  }
  lines[currentLine][currentColumn] = 0;
}

void CZConsoleWindow::Draw() {
  // The lines are copied under the lock and drawn after it, so that a line
  // logged while drawing (from any thread) cannot wait on the drawing.
  static char16_t shownLines[ZCONSOLE_LINES][ZCONSOLE_COLUMNS];
  int32_t n = 0;
  float s = 1.0f;
  {
    std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
    if (!font || !buffer) return;
    const int32_t lineHeight = int32_t(font->lineHeight);
    // A font less than a pixel high would fit endless lines.
    if (lineHeight <= 0) return;
    s = scale == 0.0f ? 1.0f : scale;
    n = int32_t(float(height) / s) / lineHeight;
    if (n > ZCONSOLE_LINES) n = ZCONSOLE_LINES;
    int32_t line = ((currentLine - n) % ZCONSOLE_LINES + ZCONSOLE_LINES) % ZCONSOLE_LINES;
    for (int32_t i = 0; i < n; ++i) {
      std::memcpy(shownLines[i], lines[line], sizeof shownLines[i]);
      line = (line + 1) % ZCONSOLE_LINES;
    }
  }
  zdPushProjectionMode(0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_WORLDTRANSFORM, 1, 0);
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  ZMatrix world;
  zMatrixScale(&world, s, s, 1.0f);
  zdSetWorldMatrix(&world);
  const float px = float(x) / s;
  float py = float(y) / s;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t* text = shownLines[i];
    if (text[0]) {
      zdPrintText(font, text, zkWideLength(text), px, py, red, green, blue, alpha, nullptr,
                  nullptr);
    }
    py -= font->lineHeight;
  }
  zdPopRenderState(ZRENDERSTATE_WORLDTRANSFORM);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
}

void CZConsoleWindow::Clear() {
  if (buffer) std::memset(buffer, 0, ZCONSOLE_LINES * ZCONSOLE_COLUMNS * sizeof(char16_t));
  currentLine = 0;
  currentColumn = 0;
}

void CZConsoleWindow::SetArea(int32_t x_, int32_t y_, int32_t width_, int32_t height_) {
  if (x_ != -1) x = x_;
  if (y_ != -1) y = y_;
  if (width_ != -1) width = width_;
  if (height_ != -1) height = height_;
}

void CZConsoleWindow::SetFont(ZFont* font_, float scale_, int32_t r, int32_t g, int32_t b,
                              int32_t a) {
  font = font_;
  scale = scale_;
  if (r != -1) red = r;
  if (g != -1) green = g;
  if (b != -1) blue = b;
  if (a != -1) alpha = a;
}

void zdEnableConsoleWindow(int32_t enable) {
  // Enabling and disabling happen on the main thread; the lock is held only
  // around the pointer, never while logging, as the log writer takes it from
  // inside its own lock.
  if ((zdConsoleWindow != nullptr) == (enable != 0)) return;
  if (!enable) {
    zkSetLogEchoHook(nullptr);
    CZConsoleWindow* old;
    {
      std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
      old = zdConsoleWindow;
      zdConsoleWindow = nullptr;
    }
    delete old;
    return;
  }
  CZConsoleWindow* made = new CZConsoleWindow();
  if (!made) return;
  {
    std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
    zdConsoleWindow = made;
  }
  zkSetLogEchoHook(echo);
}

void zdConsoleVPrintf(const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
  if (!zdConsoleWindow || !format) return;
  std::vsnprintf(gConsoleText, sizeof gConsoleText, format, args);
  zdConsoleWindow->Print();
}

void zdConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  zdConsoleVPrintf(format, args);
  va_end(args);
}

void zdClearConsoleWindow() {
  std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
  if (zdConsoleWindow) zdConsoleWindow->Clear();
}

void zdSetConsoleWindowArea(int32_t x, int32_t y, int32_t height) {
  std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
  if (zdConsoleWindow) zdConsoleWindow->SetArea(x, y, -1, height);
}

void zdSetConsoleWindowFont(ZFont* font, float scale, int32_t red, int32_t green, int32_t blue,
                            int32_t alpha) {
  std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
  if (zdConsoleWindow) zdConsoleWindow->SetFont(font, scale, red, green, blue, alpha);
}

void zdShowConsoleWindow(int32_t shown) {
  std::lock_guard<std::recursive_mutex> lock(gConsoleLock);
  if (zdConsoleWindow) zdConsoleWindow->shown = shown;
}

void zDrawConsoleWindow() {
  // Enabling and disabling happen on the main thread, as drawing does.
  if (zdConsoleWindow && zdConsoleWindow->shown) zdConsoleWindow->Draw();
}
