// The demo stage while it is played: frames a second of the main game state's
// update and drawing on the software device (the whole 1280x720 screen, and a
// 640x480 viewport of it) with one thread, two threads and all threads, and
// world ray casts a second against the stage's collision world.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "engine/display/displaystate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/shell/camera.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/latersystems.h"
#include "game/shell/levelactions.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/maingamestate.h"
#include "game/shell/maingameworld.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/worldquery.h"
#include "game/tovenar/tovenar.h"
#include "platform/audio/audio.h"
#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tools/demodata/demodata.h"

namespace {

struct Stage {
  std::string folder;
  bool ok = false;

  Stage() {
    if (!benchsupport::StartEngineOnDemoData("stage bench", 1280, 720, &folder)) return;
    if (!zaInitActorModule() || !TovenarRuntimeInitialise()) return;
    InstallStageHandlers();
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
    TheCameraManager = new CameraManager;
    for (int i = 0; i < 4; ++i) {
      CreateMenuInputMap(&Controllers[i]);
      BindControllerInputs(&Controllers[i], i);
    }
    ThePackageManager->OpenStandardPackages();
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = 1;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    for (int i = 0; i < 5000 && !(CurrentWorld != nullptr && CurrentWorld->state == WORLD_LOADED); ++i) {
      GameFrame();
      zkSleep(1);
    }
    if (CurrentWorld == nullptr) return;
    // The player starts play.
    piScriptKey(0x1C, true);
    for (int i = 0; i < 10 && CurrentWorld->state != WORLD_RUNNING; ++i) GameFrame();
    piScriptKey(0x1C, false);
    ok = CurrentWorld->state == WORLD_RUNNING;
  }
  ~Stage() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

void BM_StageFrame(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ok) {
    state.SkipWithError("the demo stage could not be started");
    return;
  }
  const int32_t width = int32_t(state.range(0)), height = width == 640 ? 480 : 720;
  zdDisplayState.device->setThreadCount(unsigned(state.range(1)));
  zdSetViewport((1280 - width) / 2, (720 - height) / 2, width, height);
  GameState* main = TheGameStateStack->current;
  for (auto _ : state) {
    TheCameraManager->Update();
    TheCameraManager->Apply();
    zdPresentFrame(0, 0, 0, 128, 1);
    main->Update();
    if (zdBeginScene()) {
      main->Render();
      zdEndScene();
    }
  }
  zdSetViewport(0, 0, 1280, 720);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RayCastWorld(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ok) {
    state.SkipWithError("the demo stage could not be started");
    return;
  }
  // Sight lines from the camera's eye fanned across the stage (the engine's generator picks them).
  zSetRandomSeed(12345);
  WorldRay rays[64];
  for (WorldRay& r : rays) {
    const float x = float(zRandom() % 2000) - 1000.0f, y = float(zRandom() % 400);
    r = WorldRay{{0.0f, 200.0f, -800.0f, 1.0f}, {x, y - 200.0f, 1700.0f, 1.0f}};
  }
  WorldHit hits[5];
  int64_t found = 0;
  size_t i = 0;
  for (auto _ : state) {
    WorldRay r = rays[i++ & 63];
    found += RayCastWorld(&r, 0xFFFFFFFF, 0, 5, hits, nullptr);
  }
  state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hits/ray"] = double(found) / double(state.iterations() > 0 ? state.iterations() : 1);
}

}  // namespace

BENCHMARK(BM_StageFrame)
    ->Args({640, 1})
    ->Args({640, 2})
    ->Args({640, 0})
    ->Args({1280, 1})
    ->Args({1280, 2})
    ->Args({1280, 0})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RayCastWorld);
BENCHMARK_MAIN();
