// What the game benchmarks share: a demo data folder of their own, the
// engine's services brought up over it with scripted input, the sound mixer on
// its manual clock and the display open at the given size, the game's
// long-lived objects over them, and the measured frame of a game state.
#pragma once
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/display/displaystate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "platform/audio/audio.h"
#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tools/demodata/demodata.h"

namespace benchsupport {

// Fills `folder` (ending in '/') and returns false when any step fails.
inline bool StartEngineOnDemoData(const char* title, int width, int height, std::string* folder,
                                  const demodata::Options& options = demodata::Options{false, {}}) {
  char pattern[] = "/tmp/qwbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  *folder = std::string(pattern) + "/";
  std::string error;
  if (!demodata::Write(*folder, options, &error)) return false;
  zMakeCRCTable();
  if (zkHeapGetSize() == 0 && !zInitHeap(nullptr, 64u << 20)) return false;
  zInitTimer();
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", folder->c_str());
  zStartWorkerThread();
  piScriptInstall();
  piScriptAddKeyboard();
  piScriptAddMouse();  // the game's look and fire bindings read it
  zInitInputModule(0);
  zMainWindow = osCreateMainWindow(title, width, height, osDefWindowProc);
  audio::SetManualClock(true);
  zInitSoundModule();
  // Windowed: the back buffer has the size asked for, which need not be one of
  // the adapter's full-screen modes (1280x720 is not).
  return zInitDisplayModule() && zdOpenDisplay(width, height, 32, 24, ZDISPLAYFLAG_WINDOWED) &&
         zdDisplayState.screenWidth == width && zdDisplayState.screenHeight == height;
}

// The game's long-lived objects as its start-up makes them, short of those a
// benchmark has no use for: the configuration's defaults and key bindings,
// the settings, the animation events, the package, state and resource
// managers, the loading spinner, the options, the frame timer and the four
// controllers' menu maps.
inline void StartGameObjects() {
  GameConfigSetGameDefaults(&TheGameConfig);
  ConvertKeyBindingsToInputIds(&TheGameConfig);
  TheGameSettings = new GameSettings;
  zkCreateEvent("ANIMEVENT");
  zkCreateEvent("ANIMEFFECT");
  new CPackageManager;
  TheGameStateStack = new GameStateStack;
  new GameResourceManager;
  TheLoadingSpinner.Initialise();
  TheGameOptions = new GameOptions;
  TheFrameTimer = new FrameTimer;
  for (int i = 0; i < 4; ++i) {
    CreateMenuInputMap(&Controllers[i]);
    BindControllerInputs(&Controllers[i], i);
  }
}

// Whether the game still waits for packages it asked for.
inline bool Loading() {
  return ThePackageManager != nullptr && (ThePackageManager->IsBusy() || !ThePackageManager->AreNeededPackagesLoaded());
}

// Runs the game's frames until `reached()` holds; false when the state stack
// has no state, or when the game has had nothing left to load for
// `settledFrames` frames in a row and still has not reached it. How many
// frames the loads take is the machine's affair (the loader thread brings
// packages in its own time, slower on a busy machine), so no count of frames
// or time bounds the wait while they go on. Each frame leaves the loader a
// moment, as the game's frame cap would.
template <typename Reached>
bool FramesUntil(Reached reached, int settledFrames = 1000) {
  for (int settled = 0; settled < settledFrames;) {
    if (TheGameStateStack->current == nullptr) return false;
    GameFrame();
    if (reached()) return true;
    settled = Loading() ? 0 : settled + 1;
    zkSleep(1);
  }
  return false;
}

// A benchmark's game brought up once: its demo data folder, removed at exit,
// whether the set-up reached what the benchmark measures, and whether the game
// is still there (a benchmark that ran before may have left it: the hero
// died, the state ended).
struct DemoGame {
  std::string folder;
  bool ok = false;

  DemoGame() = default;
  DemoGame(const DemoGame&) = delete;
  DemoGame& operator=(const DemoGame&) = delete;
  virtual ~DemoGame() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  virtual bool StillThere() const { return true; }
};

// The benchmark's game, brought up on first use and kept for every benchmark of
// the program; false, with the benchmark skipped for `failure`, when its
// set-up did not reach what is measured or the game has left it since: a
// benchmark that measured something else reports an error, never a figure.
template <typename Game>
bool Started(benchmark::State& state, const char* failure) {
  static Game game;
  if (!game.ok) {
    state.SkipWithError(failure);
    return false;
  }
  if (!game.StillThere()) {
    static std::string left;
    left = std::string(failure) + " (it was reached, then left before this benchmark)";
    state.SkipWithError(left.c_str());
    return false;
  }
  return true;
}

// Frames of the current game state as the game loop runs them (present, update,
// drawing) on the 1280x720 screen, in a viewport of range(0) pixels wide (640
// is a centred 640x480, else the whole screen), with range(1) device threads (0:
// all). `beforeFrame` runs first in every frame.
template <typename BeforeFrame>
void MeasureFrames(benchmark::State& state, BeforeFrame beforeFrame) {
  const int32_t width = int32_t(state.range(0)), height = width == 640 ? 480 : 720;
  zdDisplayState.device->setThreadCount(unsigned(state.range(1)));
  zdSetViewport((1280 - width) / 2, (720 - height) / 2, width, height);
  GameState* current = TheGameStateStack->current;
  for (auto _ : state) {
    beforeFrame();
    zdPresentFrame(0, 0, 0, 128, 1);
    current->Update();
    if (zdBeginScene()) {
      current->Render();
      zdEndScene();
    }
  }
  zdSetViewport(0, 0, 1280, 720);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The lines MeasureFrames reads: 640x480 and the whole screen, each on one
// thread, two threads and all threads, timed in real milliseconds. Use as
// BENCHMARK(...)->Apply(benchsupport::FrameLines).
inline void FrameLines(benchmark::internal::Benchmark* b) {
  for (int width : {640, 1280})
    for (int threads : {1, 2, 0}) b->Args({width, threads});
  b->ArgNames({"width", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace benchsupport
