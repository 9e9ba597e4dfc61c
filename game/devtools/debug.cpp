/*
 * Draws developer text, rectangles and pages over the game, records console lines and heap samples
 * in rings, and turns debug menu choices into changes of game state. DrawPages is the drawing
 * entry: it runs the overlays that have their own switches, then samples the heap and draws the
 * page that debugMode selects. BuildDebugMenu gives each item an id and registers OnMenuItem with
 * this object as owner, and a choice comes back through it to HandleMenuItem. The ids in those two
 * methods must therefore agree. The free camera's state reaches the camera code through a source
 * object that reads TheDebug at each query.
 */
#include "game/devtools/debug.h"

#include <cstdio>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/devtools/debugmenugui.h"
#include "game/devtools/profiler.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/shell/gamesystems.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"

CDebug* TheDebug = nullptr;

int32_t ConditionOverlaySwitch = 0;
int32_t MusicDebugSwitch = 0;
int32_t DisplayAvDebugSwitch = 0;
uint8_t InsideCamAndRun = 0;
int32_t MipMapping = 1;

namespace {
// Indexed by DebugMode, so the order must follow the enum. The menu also uses 10 + index as the
// item id: the 18 modes take ids 10 to 27, and one more would collide with id 28.
const char* const kDebugModeNames[DEBUGMODE_COUNT] = {
    "Input",     "Memory",         "Heap",      "Timers",  "Timers History", "Frame Time",
    "Packages",  "Pak Fragging",   "GameStates", "Resources", "Resource Stats", "Console",
    "Effects",   "Actors",         "Lights",    "Music Streams", "Sound", "GifSpace"};
const char* const kTimerTypeNames[10] = {"Debug", "Actor", "Collision", "GameState", "Effects",
                                         "Shadows", "AI", "Overlays", "Misc", "Tovenar"};

// A font resource may exist before its data is loaded; giving null for both cases lets the print
// methods test a single pointer.
ZFont* FontOf(ResourceFont* font) { return font != nullptr && font->IsLoaded() ? font->font : nullptr; }
}  // namespace

namespace {

// The camera manager follows the developer's free camera through this.
bool queryDebugCamera(DebugCameraState* state) {
  // With no debug object the query returns false and leaves state untouched. The camera handed
  // over can still be null while the query returns true.
  const CDebug* debug = TheDebug;
  if (debug == nullptr) return false;
  state->camera = debug->debugCamera;
  state->on = debug->debugCameraOn != 0;
  state->fixed = debug->debugCameraFixed != 0;
  return true;
}

class ToolsDebugCamera final : public DebugCameraSource {
 public:
  bool Query(DebugCameraState* state) override { return queryDebugCamera(state); }
};
// Static, so the pointer registered by the constructor stays valid after a CDebug is destroyed;
// the destructor does not unregister it.
ToolsDebugCamera toolsDebugCamera;

}  // namespace

CDebug::CDebug() {
  SetDebugCameraSource(&toolsDebugCamera);
  // All types start switched on, so the filters hide nothing until a menu item clears a word. The
  // two arrays have no initialiser in the class and depend on these loops.
  for (int32_t& f : resourceTypeFilters) f = 1;
  for (int32_t& f : timerTypeFilters) f = 1;
  if (TheGameOptions != nullptr) {
    TheGameOptions->SetSfxVolume(0.75f);
    // Read back from the options so that the volume slider starts at the value they hold.
    globalVolume = TheGameOptions->sfxVolume;
  }
  // The font belongs to the resource manager; without one there is no font.
  if (TheGameResourceManager != nullptr) {
    debugFont = new ResourceFont(zkStringCRC("general\\boot"), "debugfont.ttf");
    if (debugFont != nullptr) TheGameResourceManager->Add(debugFont);
  }
  // Sets the minimums to the present heap state. SampleHeap only ever lowers them, so left at
  // their initial 0 they would never show a real low.
  ResetHeapStats();
}

CDebug::~CDebug() {
  // Another instance may have taken over TheDebug, so the pointer is cleared only when it refers
  // to this one.
  if (TheDebug == this) TheDebug = nullptr;
}

int32_t CDebug::Print(float x, float y, const char* text, int32_t r, int32_t g, int32_t b, ResourceFont* font) {
  ZFont* f = FontOf(font != nullptr ? font : debugFont);
  if (f == nullptr || text == nullptr) return 0;
  char16_t wide[1025];
  char narrow[1025];
  // Cuts the text to 1024 characters, so that the wide buffer of the same length has room for it
  // and its terminator.
  std::snprintf(narrow, sizeof narrow, "%s", text);
  zkNarrowToWide(wide, narrow);
  const int32_t n = zkWideLength(wide);
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  // A black copy one unit right and down serves as a shadow. It goes first and with depth writes
  // off, so it leaves no depth values for the coloured text to be tested against.
  zdPrintText(f, wide, n, x + 1.0f, y - 1.0f, 0, 0, 0, 127, nullptr, nullptr);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  zdPrintText(f, wide, n, x, y, r, g, b, 127, nullptr, nullptr);
  // The pops undo the pushes in reverse order, so each state returns to what it was before the
  // call; a push added above needs its pop at the mirrored place.
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
  return 1;
}

int32_t CDebug::PrintBox(float x, float y, float width, float height, const char* text, int32_t r, int32_t g,
                         int32_t b) {
  // Always uses the debug font. Unlike Print, this method sets no projection mode, matrix or
  // render state of its own and draws no shadow.
  ZFont* f = FontOf(debugFont);
  if (f == nullptr || text == nullptr) return 0;
  char16_t wide[1025];
  char narrow[1025];
  std::snprintf(narrow, sizeof narrow, "%s", text);
  zkNarrowToWide(wide, narrow);
  const ZTextFormat layout{x, y, width, height, 0, 1, 1, 0.0f};
  zdPrintTextFormatted(f, wide, zkWideLength(wide), &layout, r, g, b, 127, nullptr, nullptr);
  return 1;
}

void CDebug::DrawRect(float x, float y, float width, float height, int32_t r, int32_t g, int32_t b, int32_t a,
                      ZTexture* texture) {
  // The mask keeps each table index within 0 to 255, so a component wraps instead of clamping: 256
  // becomes 0.
  const uint32_t colour = zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
                          zdColourTableAlpha[a & 255];
  ZVertex v[4] = {};
  // Corners in strip order: top left, bottom left, top right, bottom right. x and y name the
  // top-left corner, and since y points upwards the lower edge is y - height.
  const float xs[4] = {x, x, x + width, x + width};
  const float ys[4] = {y, y - height, y, y - height};
  const float us[4] = {0, 0, 1, 1};
  const float vs[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = 1.0f;
    v[i].diffuse = colour;
    v[i].u = us[i];
    v[i].v = vs[i];
  }
  // The identity world matrix and the texture set below stay in place after the call; only the
  // render states and the projection mode are restored.
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushProjectionMode(0);
  zdSetTexture(0, texture);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  zdPopProjectionMode();
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

void CDebug::FadeScreen(int32_t a) {
  // The origin is the screen centre, so the covering rectangle starts half a screen left and up:
  // for the fallback 640 by 480 that is (-320, 240).
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  DrawRect(-w * 0.5f, h * 0.5f, w, h, 0, 0, 0, a, nullptr);
}

// Stores the line whatever warningLevel is. The severities 1, 2 and 3 are errors, warnings and
// messages.
void CDebug::ConsoleWrite(int32_t severity, const char* format, va_list args) {
  char buffer[131];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  // Trailing newlines are dropped so that a slot holds just the text of one line.
  size_t n = std::strlen(buffer);
  while (n > 0 && buffer[n - 1] == '\n') buffer[--n] = 0;
  // A slot holds 127 characters; longer lines are cut there.
  std::snprintf(consoleLines[consoleNext], kConsoleLineSize, "%s", buffer);
  std::snprintf(lastConsoleLine, kConsoleLineSize, "%s", buffer);
  consoleSeverities[consoleNext] = severity;
  // consoleNext is the slot to be written next. After slot 23 it returns to 0, so once the ring
  // has filled it also marks the oldest line.
  consoleNext = (consoleNext + 1) % kConsoleLines;
}

void CDebug::ConsoleError(const char* format, ...) {
  va_list a;
  va_start(a, format);
  ConsoleWrite(1, format, a);
  va_end(a);
}
void CDebug::ConsoleWarning(const char* format, ...) {
  va_list a;
  va_start(a, format);
  ConsoleWrite(2, format, a);
  va_end(a);
}
void CDebug::ConsoleMessage(const char* format, ...) {
  va_list a;
  va_start(a, format);
  ConsoleWrite(3, format, a);
  va_end(a);
}

void DebugLogLocation(const char* file, int32_t line, const char* text, const char* tag) {
  char prefix[600];
  if (tag != nullptr)
    std::snprintf(prefix, sizeof prefix, "[%s] %s(%d) :", tag, file, line);
  else
    std::snprintf(prefix, sizeof prefix, "%s(%d) :", file, line);
  char padded[33];
  // Filling with spaces first and copying at most 32 characters makes the texts line up in the
  // log: "a.cpp(12) :" has 11 characters and is followed by 21 spaces.
  std::memset(padded, ' ', 32);
  padded[32] = 0;
  const size_t n = std::strlen(prefix);
  std::memcpy(padded, prefix, n < 32 ? n : 32);
  zkPrintf("%s%s", padded, text != nullptr ? text : "");
}

void CDebug::Alert(const char* /*file*/, int32_t /*line*/, int32_t condition, const char* format, ...) {
  // Works like an assertion: a nonzero condition means all is well, and the message is formatted
  // only for zero.
  if (condition != 0) return;
  char message[512];
  va_list a;
  va_start(a, format);
  std::vsnprintf(message, sizeof message, format, a);
  va_end(a);
  // zkAlert is used only while the display is closed and quietAlerts is off; otherwise the message
  // goes to the log.
  const bool displayOpen = TheGameSettings != nullptr && (TheGameSettings->flags & 1u) != 0;
  if (quietAlerts || displayOpen)
    zkPrintf("%s", message);
  else
    zkAlert(message);
}

void CDebug::ResetHeapStats() {
  heapSampleTimer = 2.0f;
  historyIndex = 0;
  unsigned int largest = 0;
  minimumFree = int32_t(zkHeapGetFree(&largest));
  minimumBlock = int32_t(largest);
  const int32_t size = int32_t(zkHeapGetSize());
  // Filling the whole history with present values makes the graphs start flat instead of climbing
  // from zero.
  for (int i = 0; i < kHeapHistory; ++i) {
    freeHistory[i] = minimumFree;
    blockHistory[i] = minimumBlock;
    allPackagesHistory[i] = size;
    neededPackagesHistory[i] = size;
  }
}

void CDebug::SampleHeap() {
  unsigned int largest = 0;
  const int32_t freeBytes = int32_t(zkHeapGetFree(&largest));
  // The minimums are updated on each call, so a short dip between two history samples still shows
  // in them.
  if (freeBytes < minimumFree) minimumFree = freeBytes;
  if (int32_t(largest) < minimumBlock) minimumBlock = int32_t(largest);
  heapSampleTimer -= FrameTime;
  if (heapSampleTimer > 0.0f) return;
  // Adding the period instead of assigning it carries the overshoot along: a timer at -0.1
  // restarts at 1.9, so the samples keep their average spacing. The 90 slots cover 180 units of
  // FrameTime.
  heapSampleTimer += 2.0f;
  historyIndex = (historyIndex + 1) % kHeapHistory;
  const int32_t size = int32_t(zkHeapGetSize());
  freeHistory[historyIndex] = freeBytes;
  blockHistory[historyIndex] = int32_t(largest);
  // Heap size less the loaded packages, and below it less only the needed ones; without a package
  // manager both are the full heap size.
  allPackagesHistory[historyIndex] =
      size - (ThePackageManager != nullptr ? int32_t(ThePackageManager->GetLoadedSize()) : 0);
  neededPackagesHistory[historyIndex] =
      size - (ThePackageManager != nullptr ? int32_t(ThePackageManager->GetNeededLoadedSize()) : 0);
}

void CDebug::DrawPages() {
  // These two overlays depend on their own switches alone and appear even while the pages are
  // hidden.
  if (MusicDebugSwitch && TheMusicManager != nullptr) TheMusicManager->DrawDebugInfo();
  if (ConditionOverlaySwitch) DrawConditionOverlay();
  if (!showPages) {
    if (pakSizeCheck) CheckPakSizes();
    return;
  }
  // The memory page's minimums and graphs follow the heap while the pages
  // are shown; nothing else samples it.
  SampleHeap();
  // The frame-time page is the profiler's own and the sound page the sound
  // manager's; Heap, Lights, Music Streams and GifSpace draw nothing.
  switch (debugMode) {
    case DEBUGMODE_INPUT: DrawInputPage(); break;
    case DEBUGMODE_MEMORY: DrawMemoryPage(); break;
    case DEBUGMODE_PACKAGES: DrawPackagesPage(); break;
    case DEBUGMODE_PAKFRAGGING: DrawPakFraggingPage(); break;
    case DEBUGMODE_GAMESTATES: DrawGameStatesPage(); break;
    case DEBUGMODE_RESOURCES: DrawResourcesPage(); break;
    case DEBUGMODE_RESOURCESTATS: DrawResourceStatsPage(); break;
    case DEBUGMODE_CONSOLE: DrawConsolePage(); break;
    case DEBUGMODE_EFFECTS: DrawEffectsPage(); break;
    case DEBUGMODE_ACTORS: DrawActorsPage(); break;
    default: break;
  }
  if (debugMode == DEBUGMODE_FRAMETIME && TheProfiler != nullptr) TheProfiler->DrawFrameTimePage();
  if (debugMode == DEBUGMODE_SOUND && TheSoundFXManager != nullptr) {
    // The callback captures nothing; this object travels as the void pointer and is cast back, so
    // the sound manager can print without knowing CDebug.
    TheSoundFXManager->DrawDebugInfo(
        [](void* debug, float x, float y, const char* text) {
          static_cast<CDebug*>(debug)->Print(x, y, text, 255, 255, 255, nullptr);
        },
        this);
  }
}

void CDebug::ToggleDebugCamera() {
  // No free-flying camera exists without the camera manager.
  if (debugCamera == nullptr) return;
  debugCameraOn ^= 1;
  // The tick is set on the remembered item, not on a chosen one, because this method receives no
  // menu item and can be called from outside the menu.
  SetMenuItemTicked(cameraItem, debugCameraOn != 0);
}

void CDebug::TeleportPlayer() {
  // Only while the developer flies: the hero lands where the free camera is.
  if (!debugCameraOn || debugCamera == nullptr || CurrentWorld == nullptr) return;
  MainGameWorld::TeleportHero(debugCamera->position);
}

void CDebug::ToggleInsideCamRun() {
  InsideCamAndRun ^= 1;
  SetMenuItemTicked(insideCamItem, InsideCamAndRun != 0);
}

void CDebug::BuildDebugMenu() {
  CDebugMenuGui* m = TheDebugMenuGui;
  if (m == nullptr) return;
  // The ids given below return as item->data in HandleMenuItem. Entries with id -1 need no case
  // there, since they are bound to a variable by its address.
  m->CreateMenu("debug", &CDebug::OnMenuItem, this);
  m->AddSubMenu("Debug", nullptr);
  m->AddItem("PAL Mode", 0, "debug", "Debug", TheGameSettings != nullptr && (TheGameSettings->flags & 2u), true, -1);
  m->AddItem("Show VRam Stats", 1, "debug", "Debug", vramStats != 0, true, -1);
  fullScreenItem = m->AddItem("Full screen", 2, "debug", "Debug", false, true, -1);
  m->AddItem("Show lighting", 4, "debug", "Debug", showLighting != 0, true, -1);
  m->AddItem("Show debug", 5, "debug", "Debug", showPages != 0, true, -1);
  m->AddSubMenu("Warning Level", "Debug");
  const char* levels[4] = {"No Output", "Only Errors", "Errors and Warnings", "All Messages"};
  // warningLevel is the index into levels, so ids 6 to 9 stand for levels 0 to 3. The last
  // argument tells the groups apart: 0 here, 1 for the modes and 2 for the speeds.
  for (int i = 0; i < 4; ++i) m->AddGroupItem(levels[i], 6 + i, "debug", "Warning Level", warningLevel == i, true, 0);
  m->AddSubMenu("Debug Mode", "Debug");
  for (int i = 0; i < DEBUGMODE_COUNT; ++i)
    m->AddGroupItem(kDebugModeNames[i], 10 + i, "debug", "Debug Mode", debugMode == i, true, 1);
  m->AddItem("take snapshot", 28, "debug", "Debug", false, true, -1);
  m->AddItem("compare snapshot", 29, "debug", "Debug", false, true, -1);
  m->AddSubMenu("Game Speed", "Debug");
  const bool drop = TheFrameTimer != nullptr && (TheFrameTimer->flags & FrameTimer::FLAG_STALL);
  const float scale = TheFrameTimer != nullptr ? TheFrameTimer->targetScale : 1.0f;
  // The ticks are derived from the frame timer's state. A set stall flag excludes the three scale
  // tests, so exactly one of the four speed items is ticked.
  m->AddGroupItem("Normal", 31, "debug", "Game Speed", !drop && scale == 1.0f, true, 2);
  m->AddGroupItem("Fast", 32, "debug", "Game Speed", !drop && scale > 1.0f, true, 2);
  m->AddGroupItem("Slow", 33, "debug", "Game Speed", !drop && scale < 1.0f, true, 2);
  m->AddGroupItem("Frame drop", 34, "debug", "Game Speed", drop, true, 2);
  m->AddItem("GameSpeed On Right Stick", 35, "debug", "Debug", gameSpeedOnRightStick != 0, true, -1);
  cameraItem = m->AddItem("Use debug camera", 36, "debug", "Debug", debugCameraOn != 0, true, -1);
  m->AddItem("Fix debug camera", 37, "debug", "Debug", debugCameraFixed != 0, true, -1);
  m->AddItem("Teleport Player", 38, "debug", "Debug", false, true, -1);
  invertYItem = m->AddItem("Invert Y Axis", 40, "debug", "Debug",
                           TheGameOptions != nullptr && TheGameOptions->invertY != 0, true, -1);
  insideCamItem = m->AddItem("Toggle InsideCam + Run", 41, "debug", "Debug", InsideCamAndRun != 0, true, -1);
  m->AddSubMenu("Heap", "Debug");
  m->AddItem("Show Heap", 44, "debug", "Heap", false, true, -1);
  m->AddItem("Heap Stats", 45, "debug", "Heap", false, true, -1);
  m->AddItem("Heap Check", 46, "debug", "Heap", false, true, -1);
  m->AddItem("Show paksize warnings", 47, "debug", "Debug", pakSizeCheck != 0, true, -1);
  m->AddIntSlider("Set debug y offset", -1, "debug", "Debug", &pageYOffset, 1);
  m->AddFloatSlider("Adjust Global Volume", -1, "debug", "Debug", &globalVolume, 0.01f);
  m->AddIntSlider("Timer threshold", -1, "debug", "Debug", &timerThreshold, 1);
  // The Resources page lists only the types whose word is set.
  m->AddSubMenu("Resource Types", "Debug");
  for (int i = 0; i < GRT_COUNT; ++i)
    m->AddTextItem(GameResourceTypeNames[i], -1, "debug", "Resource Types", &resourceTypeFilters[i]);
  m->AddSubMenu("Timer Types", "Debug");
  for (int i = 0; i < 10; ++i) m->AddTextItem(kTimerTypeNames[i], -1, "debug", "Timer Types", &timerTypeFilters[i]);
  m->AddSubMenu("Filters", "Debug");
  m->AddTextItem("Mip Mapping", -1, "debug", "Filters", &MipMapping);
  m->AddTextItem("Display AV Debug", -1, "debug", "Debug", &DisplayAvDebugSwitch);
}

int32_t CDebug::OnMenuItem(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  // The owner is the object passed to CreateMenu; a static function has no this and must get it
  // back from there.
  static_cast<CDebug*>(owner)->HandleMenuItem(item->data, item);
  return 0;
}

int32_t CDebug::HandleMenuItem(int32_t id, ZGuiItem* item) {
  // The slider writes globalVolume directly, so the value is clamped to 0 to 1 and handed to the
  // options here, on any menu choice and before its id is looked at.
  if (globalVolume < 0.0f) globalVolume = 0.0f;
  if (globalVolume > 1.0f) globalVolume = 1.0f;
  if (TheGameOptions != nullptr) TheGameOptions->SetSfxVolume(globalVolume);
  // Sets both the flag and the scale each time, so a speed chosen after "Frame drop" also ends the
  // stall, and "Frame drop" also returns the scale to 1.
  auto setSpeed = [](bool drop, float scale) {
    if (TheFrameTimer == nullptr) return;
    if (drop)
      TheFrameTimer->flags |= FrameTimer::FLAG_STALL;
    else
      TheFrameTimer->flags &= ~uint32_t(FrameTimer::FLAG_STALL);
    TheFrameTimer->SetTimeScale(scale, 0.0f);
  };
  // A toggle item shows its switch's new state.
  auto flip = [item](uint8_t* value) {
    *value ^= 1;
    SetMenuItemTicked(item, *value != 0);
  };
  switch (id) {
    case 0:
      if (TheGameSettings != nullptr) {
        zdPresentFrame(0, 0, 0, 128, 0);
        zdPresentFrame(0, 0, 0, 128, 0);
        // The render targets of the shadows and the screen effect go with the display.
        if (TheGameSystems != nullptr) TheGameSystems->ReleaseScreenTargets();
        // The order matters: the flag flips between closing and opening, so the display closes in
        // its old mode and opens in the new one. The screen targets are released before and
        // restored only once the display exists again.
        TheGameSettings->CloseDisplay();
        zkHeapSetLargeThreshold(0);
        TheGameSettings->flags ^= 2u;
        SetMenuItemTicked(item, (TheGameSettings->flags & 2u) != 0);
        TheGameSettings->OpenDisplay(-1, -1);
        TheGameSettings->ApplyViewport();
        zkHeapSetLargeThreshold(0x4000000);
        if (TheGameSystems != nullptr) TheGameSystems->RestoreScreenTargets();
        zdPresentFrame(0, 0, 0, 128, 0);
        zdPresentFrame(0, 0, 0, 128, 0);
      }
      break;
    case 1: flip(&vramStats); break;
    case 4: flip(&showLighting); break;
    case 5:
      flip(&showPages);
      zkPrintf("CDebug: debug pages %s\n", showPages ? "on" : "off");
      break;
    case 6: case 7: case 8: case 9: warningLevel = id - 6; break;
    case 31: setSpeed(false, 1.0f); break;
    case 32: setSpeed(false, 2.0f); break;
    case 33: setSpeed(false, 0.05f); break;
    case 34: setSpeed(true, 1.0f); break;
    case 35: flip(&gameSpeedOnRightStick); break;
    case 36: ToggleDebugCamera(); break;
    case 37: flip(&debugCameraFixed); break;
    case 38: TeleportPlayer(); break;
    case 40:
      if (TheGameOptions != nullptr) TheGameOptions->invertY = 1 - TheGameOptions->invertY;
      break;
    case 41: ToggleInsideCamRun(); break;
    case 44: zkShowHeap(0xffff); break;
    case 47: flip(&pakSizeCheck); break;
    default:
      // Mode ids are checked against the table's size before use, so id 22 selects mode 12,
      // "Effects", while -1 or an id without a case changes no mode.
      if (id >= 10 && id < 10 + DEBUGMODE_COUNT) {
        debugMode = int8_t(id - 10);
        zkPrintf("CDebug: debug mode \"%s\"\n", kDebugModeNames[debugMode]);
      }
      break;
  }
  return 0;
}
