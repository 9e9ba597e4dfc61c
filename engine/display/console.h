// The on-screen console window: the last log lines of streams that echo to
// it, drawn with a font at the end of every scene. Nothing enables it in the
// game; a developer build may.
#pragma once

#include <cstdarg>
#include <cstdint>

struct ZFont;

constexpr int32_t ZCONSOLE_LINES = 50;
constexpr int32_t ZCONSOLE_COLUMNS = 128;  // 127 characters and the terminator

class CZConsoleWindow {
 public:
  CZConsoleWindow();
  ~CZConsoleWindow();
  // Adds the text of the shared formatting buffer.
  void Print();
  void Draw();
  void Clear();
  // -1 keeps a value.
  void SetArea(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetFont(ZFont* font, float scale, int32_t red, int32_t green, int32_t blue, int32_t alpha);

  ZFont* font;
  char16_t* buffer;  // 50 lines of 128 units; null when it could not be made
  char16_t* lines[ZCONSOLE_LINES];
  int32_t currentLine;
  int32_t currentColumn;
  int32_t red, green, blue, alpha;  // colour-table indices
  int32_t x, y, width, height;      // 2D screen coordinates
  int32_t shown;
  float scale;
};

// The console (null when disabled).
extern CZConsoleWindow* zdConsoleWindow;

// 1 creates the console and echoes log lines into it, 0 deletes it; the same
// state again does nothing.
void zdEnableConsoleWindow(int32_t enable);
// Prints into the console (cut to 2048 bytes); nothing when it is disabled.
// Any thread.
void zdConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zdConsoleVPrintf(const char* format, va_list args);
void zdClearConsoleWindow();
// -1 keeps a value.
void zdSetConsoleWindowArea(int32_t x, int32_t y, int32_t height);
// Font and scale are always set; -1 keeps a colour component. The font stays
// the caller's.
void zdSetConsoleWindowFont(ZFont* font, float scale, int32_t red, int32_t green, int32_t blue,
                            int32_t alpha);
void zdShowConsoleWindow(int32_t shown);
