// CDebug: the game's one developer debug object. Puts debug text on the screen
// (Print, PrintBox, DrawRect), keeps the console ring and the heap history,
// draws the page of the current debug mode when the pages are switched on, and
// holds the state behind the "debug" menu (game speed, PAL mode, warning
// level, debug camera).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/kernel/zmaths.h"

class ResourceFont;
class GameCamera;
struct ZGuiItem;
struct ZTexture;

enum DebugMode : int8_t {
  DEBUGMODE_INPUT = 0, DEBUGMODE_MEMORY, DEBUGMODE_HEAP, DEBUGMODE_TIMERS, DEBUGMODE_TIMERSHISTORY,
  DEBUGMODE_FRAMETIME, DEBUGMODE_PACKAGES, DEBUGMODE_PAKFRAGGING, DEBUGMODE_GAMESTATES, DEBUGMODE_RESOURCES,
  DEBUGMODE_RESOURCESTATS, DEBUGMODE_CONSOLE, DEBUGMODE_EFFECTS, DEBUGMODE_ACTORS, DEBUGMODE_LIGHTS,
  DEBUGMODE_MUSICSTREAMS, DEBUGMODE_SOUND, DEBUGMODE_GIFSPACE, DEBUGMODE_COUNT
};

constexpr int kConsoleLines = 24;
constexpr int kConsoleLineSize = 128;
constexpr int kHeapHistory = 90;

class CDebug {
 public:
  CDebug();
  CDebug(const CDebug&) = delete;
  CDebug& operator=(const CDebug&) = delete;
  virtual ~CDebug();

  // 2D screen units, origin at the centre, y upwards; font null: the debug
  // font. 0 and nothing drawn without a font.
  int32_t Print(float x, float y, const char* text, int32_t r, int32_t g, int32_t b, ResourceFont* font);
  int32_t PrintBox(float x, float y, float width, float height, const char* text, int32_t r, int32_t g, int32_t b);
  void DrawRect(float x, float y, float width, float height, int32_t r, int32_t g, int32_t b, int32_t a,
                ZTexture* texture);
  void FadeScreen(int32_t a);
  void ConsoleError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ConsoleWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ConsoleMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Alert(const char* file, int32_t line, int32_t condition, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void ResetHeapStats();
  void SampleHeap();
  void PreDrawPages() {}
  void DrawPages();
  // The pages, one per debug mode (debugpages.cpp).
  void DrawInputPage();
  void DrawMemoryPage();
  void DrawPackagesPage();
  void DrawPakFraggingPage();
  void DrawGameStatesPage();
  void DrawResourcesPage();
  void DrawResourceStatsPage();
  void DrawConsolePage();
  void DrawEffectsPage();
  void DrawActorsPage();
  // Weighs the loaded packages' sizes (sound packages less); draws nothing.
  void CheckPakSizes();
  // The level's condition nodes near the camera (conditionoverlay.cpp).
  void DrawConditionOverlay();
  void ToggleDebugCamera();
  void TeleportPlayer();
  void ToggleInsideCamRun();
  void BuildDebugMenu();
  static int32_t OnMenuItem(ZGuiItem* item, void* owner);
  // item: the chosen menu item, whose tick a toggle updates (null: none).
  int32_t HandleMenuItem(int32_t id, ZGuiItem* item = nullptr);

  GameCamera* debugCamera = nullptr;
  ZGuiItem* cameraItem = nullptr;
  ZGuiItem* fullScreenItem = nullptr;
  ZGuiItem* invertYItem = nullptr;
  ZGuiItem* insideCamItem = nullptr;
  int32_t consoleNext = 0;
  float globalVolume = 0.75f;
  int32_t pageYOffset = 0;
  float heapSampleTimer = 2.0f;
  int32_t minimumFree = 0;
  int32_t minimumBlock = 0;
  int32_t freeHistory[kHeapHistory] = {};
  int32_t blockHistory[kHeapHistory] = {};
  int32_t allPackagesHistory[kHeapHistory] = {};
  int32_t neededPackagesHistory[kHeapHistory] = {};
  int32_t historyIndex = 0;
  char lastConsoleLine[kConsoleLineSize] = {};
  char consoleLines[kConsoleLines][kConsoleLineSize] = {};
  int32_t consoleSeverities[kConsoleLines] = {};
  int32_t resourceTypeFilters[14];
  int32_t timerTypeFilters[10];
  uint8_t showLighting = 1;
  uint8_t showPages = 0;
  uint8_t pakSizeCheck = 0;
  int8_t debugMode = DEBUGMODE_TIMERS;
  uint8_t debugCameraOn = 0;
  uint8_t debugCameraFixed = 0;
  uint8_t quietAlerts = 0;
  uint8_t gameSpeedOnRightStick = 0;
  uint8_t vramStats = 0;
  int32_t warningLevel = 2;
  // The "Timer threshold" slider's value (the Timers pages show nothing).
  int32_t timerThreshold = 0;
  ResourceFont* debugFont = nullptr;
  // Switches the frame loop's two status lines.
  uint32_t statusFlag = 0;
  // A switch of the Boot state's (it clears it).
  int32_t displaySwitch = 0;

 private:
  void ConsoleWrite(int32_t severity, const char* format, va_list args);
};

extern CDebug* TheDebug;
// Switches only debug-menu items of other states are bound to.
extern int32_t ConditionOverlaySwitch;
extern int32_t MusicDebugSwitch;
// The "Display AV Debug" switch of the debug menu.
extern int32_t DisplayAvDebugSwitch;
// Read by the player's control code.
extern uint8_t InsideCamAndRun;
// The global mip-mapping word the level world's render reads.
extern int32_t MipMapping;

// "[tag] file(line) :" (or "file(line) :") padded and cut to 32 characters, then the text.
void DebugLogLocation(const char* file, int32_t line, const char* text, const char* tag);
